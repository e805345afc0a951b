// The game application: the frame's virtual slots, the start-up order of its constructor, the device
// objects of the libraries that exist so far, and a frame that clears the window; the battle, the
// screens and the panels grow into it.
#pragma once
#include <cstdint>
#include <memory>

#include "common/core/CD3DApplication.h"
#include "common/core/cIntervalTimer.h"
#include "platform/base/Threads.h"

class XD3DMesh;

// Application globals the frame steps read and set.
extern std::uint8_t deviceObjectsReleased; // set once by the release; from then on the render does nothing
extern std::uint8_t screenshotRequest;     // the next frame is saved as a screenshot
extern std::uint8_t wireframeView;         // the debug fill mode, 0 at start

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
    std::unique_ptr<cIntervalTimer> weatherTimer, originShiftTimer, hudPageTimer, detectionTimer,
        contactsTimer, shortTimer;

  private:
    // The seven meshes in one list, for the steps that treat them all alike.
    template <class F> void forEachMesh(F&& f);
    void shiftOriginIfFar();
    // One battle step of every ship in the battle: damage state, spray and smoke, movement.
    void advanceShips();

    bool firstFrameChecked = false;
    float speedBeforeInvalidate = 1.0f;
};
