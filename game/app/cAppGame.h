// The game application: the frame's virtual slots, the start-up order of its constructor, the device
// objects of the libraries that exist so far, and a frame that clears the window; the battle, the
// screens and the panels grow into it.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/core/CD3DApplication.h"
#include "common/core/cIntervalTimer.h"
#include "platform/base/Threads.h"

class XD3DMesh;

// Application globals the frame steps read and set.
extern std::uint8_t deviceObjectsReleased; // set once by the release; from then on the render does nothing
extern std::uint8_t screenshotRequest;     // the next frame is saved as a screenshot
extern std::uint8_t wireframeView;         // the debug fill mode, 0 at start
extern std::uint8_t renderPass;            // the pass being drawn: 0 main, 1 reflection, 2 refraction,
                                           // 3 shadow map, 4 sea depth and wakes
extern std::uint8_t seaVisible;            // the sea's passes and the sea itself are drawn

class cAppGame : public CD3DApplication {
  public:
    cAppGame();
    ~cAppGame() override;

    HRESULT AcceptDeviceCaps(const plat::gfx::Caps& caps, std::uint32_t behaviorFlags,
                             plat::gfx::Format adapterFormat, plat::gfx::Format backBufferFormat) override;
    HRESULT InitDeviceObjects() override;
    HRESULT RestoreDeviceObjects() override;
    HRESULT FrameMove() override;
    HRESULT RenderFrame() override;
    HRESULT InvalidateDeviceObjects() override;
    HRESULT ReleaseDeviceObjects() override;
    HRESULT ShutdownApp() override;
    long HandleWindowMessage(const plat::window::Message& msg) override;

    // The scenario loading thread's body: the battle of the global scenario built behind the loading
    // screen, then the fades into it.
    void OneTimeScenarioInit();
    // Starts the loading thread "loadScen"; when none can be started the loading screen is dropped
    // (nothing may wait for a worker that never runs) and false is returned.
    bool startScenarioLoading();
    // Asks a loading thread to stop and waits until it has ended; nothing when none runs.
    void stopScenarioLoading();
    // The loading screen's two text lines, written by the loading thread while the screen draws them.
    void setLoadingLine(int line, const std::string& text);
    std::string loadingLine(int line) const;

    // The colour every frame is cleared to.
    static constexpr plat::gfx::Color kClearColor = plat::gfx::colorXrgb(0x1E, 0x3A, 0x5F);
    // Beyond this distance from the origin on x or z the world is shifted back by it (metres).

    // Frame times: the raw time since the last frame, its smoothed form, the game step and the battle's
    // running time (seconds).
    float frameTimeNow = 0;
    float frameTimeRaw = 0;
    float frameTimeSmoothed = 0;
    float battleStep = 0;
    float battleTime = 0;

    // Texture memory in MB: when the device objects were made, now (sampled every 0.9715 s), and used.
    std::int32_t texMemStartMB = 0, texMemFreeMB = 0, texMemUsedMB = 0;

    // The application's own meshes: the course arrow (also with the wind texture), the wakes and the hit
    // markers.
    std::unique_ptr<XD3DMesh> meshCourseWind, meshCourse, meshWakes, meshHitPlane, meshHitLine, meshHitNormal,
        meshPoint;
    int hitTextures[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // The "screenbuffer" render target of the back buffer's size; -1 when none.
    int screenBufferTex = -1;

    // The draw calls and triangles of the last finished frame (the counters restart every frame).
    std::uint32_t lastFrameDrawCalls = 0, lastFrameTriangles = 0;
    // The file the last requested screenshot was written to; empty when none was.
    std::string lastScreenshot;

    plat::CriticalSection frameLock;

    // Shared with the loading thread: the loading screen is up, the thread runs, it must stop.
    std::atomic<std::uint8_t> showLoading{0}, loaderRunning{0}, abortLoading{0};
    // A battle has been built and not torn down: the frame draws its scene.
    std::atomic<std::uint8_t> battleReady{0};
    std::atomic<std::int32_t> loadingPercent{0};
    // The screen fade: state 1 to black, 2 back from black, 0 none; the tick runs it, the loading
    // thread starts it and waits for it.
    std::atomic<std::int32_t> fadeState{0};
    std::atomic<float> fadeValue{0.0f}, fadeRate{0.0f};
    std::atomic<std::uint8_t> fadeVisible{0};
    // The player's ship and side (-1 none), and whether the player steers a squadron (1) or a ship (0).
    std::atomic<std::int32_t> focusedUnit{-1}, playerSide{-1};
    std::atomic<std::uint8_t> navigationMode{0};
    std::unique_ptr<cIntervalTimer> weatherTimer, originShiftTimer, hudPageTimer, detectionTimer,
        contactsTimer, shortTimer;

    // The battle scene and its passes; the scene is drawn once a battle's sea is built.
    bool battleSceneReady() const;
    HRESULT renderBattleScene();
    void renderShadow(plat::gfx::Device* device);
    void renderSubheight();
    void renderReflection();
    void renderRefraction(plat::gfx::Device* device);
    void renderFoam();
    void renderCourseMarkers();
    void renderUnits(plat::gfx::Device* device);
    void renderParticles(plat::gfx::Device* device);
    std::int32_t unitsDrawn = 0; // ships drawn by the last ship pass

  private:
    // The seven meshes in one list, for the steps that treat them all alike.
    template <class F> void forEachMesh(F&& f);
    void shiftOriginIfFar();
    // One battle step of every ship in the battle: damage state, spray and smoke, movement.
    void advanceShips();

    // The fade's step of the tick.
    void runFade();
    // The camera behind the focused ship, looking at its first contact or down the sun.
    void setInitialCamera();
    // Starts the fade in the given state (1 to black, 2 back), then sleeps a millisecond at a time until the
    // frame ends that state or an abort is asked.
    void fadeAndWait(float from, float rate, std::int32_t state);

    bool firstFrameChecked = false;
    // Set from the thread's start until the last thing it does, so a release waits for it to be gone.
    std::atomic<std::uint8_t> loaderThreadAlive{0};
    mutable std::mutex loadingTextLock;
    std::string loadingLines[2];
    float speedBeforeInvalidate = 1.0f;
};
