// The application frame the game application derives from: the window, the Direct3D object and the
// device, the run loop with its pause count, and the device choice, creation, loss and reset.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/core/CD3DSettings.h"
#include "platform/base/Result.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Direct3D.h"
#include "platform/gfx/ResourceTypes.h"
#include "platform/window/Cursor.h"
#include "platform/window/Window.h"

using plat::HRESULT;

// Error codes of the frame (shown by displayErrorMessage).
constexpr HRESULT D3DAPPERR_NODIRECT3D = HRESULT(0x82000001);
constexpr HRESULT D3DAPPERR_NOCOMPATIBLEDEVICES = HRESULT(0x82000003);
constexpr HRESULT D3DAPPERR_NOWINDOWABLEDEVICES = HRESULT(0x82000004);
constexpr HRESULT D3DAPPERR_NOHARDWAREDEVICE = HRESULT(0x82000005);
constexpr HRESULT D3DAPPERR_HALNOTCOMPATIBLE = HRESULT(0x82000006);
constexpr HRESULT D3DAPPERR_NOWINDOWEDHAL = HRESULT(0x82000007);
constexpr HRESULT D3DAPPERR_NODESKTOPHAL = HRESULT(0x82000008);
constexpr HRESULT D3DAPPERR_NOHALTHISMODE = HRESULT(0x82000009);
constexpr HRESULT D3DAPPERR_NONZEROREFCOUNT = HRESULT(0x8200000A);
constexpr HRESULT D3DAPPERR_MEDIANOTFOUND = HRESULT(0x8200000B);
constexpr HRESULT D3DAPPERR_RESETFAILED = HRESULT(0x8200000C);
constexpr HRESULT D3DAPPERR_NULLREFDEVICE = HRESULT(0x8200000D);
// No video mode at all: the program ends with exit code 1 after its message box.
constexpr HRESULT D3DAPPERR_NOVIDEOMODE = HRESULT(0x8200000E);

// Kinds of displayErrorMessage.
enum : int { kMsgWarning = 0, kMsgError = 1, kMsgWarningSwitchedToRef = 2 };

// The accelerator command of Alt+Enter.
constexpr int kCommandToggleFullscreen = 40007;

// Application values the frame changes when it pauses and resumes (the game reads them every frame).
extern float gameSpeed;      // the game speed multiplier, 1 at start
extern float gameSpeedSaved; // its copy while paused
extern float frameTimeBase;  // absolute time of the last frame
extern std::uint8_t restartRequested;

class CD3DApplication {
  public:
    CD3DApplication();
    virtual ~CD3DApplication();
    CD3DApplication(const CD3DApplication&) = delete;
    CD3DApplication& operator=(const CD3DApplication&) = delete;

    virtual HRESULT AdjustWindowForMode();
    virtual void UpdateStats(const char* text);
    virtual HRESULT AcceptDeviceCaps(const plat::gfx::Caps& caps, std::uint32_t behaviorFlags,
                                     plat::gfx::Format adapterFormat, plat::gfx::Format backBufferFormat);
    virtual HRESULT OneTimeInit() { return plat::S_OK; }
    virtual HRESULT InitDeviceObjects() { return plat::S_OK; }
    virtual HRESULT RestoreDeviceObjects() { return plat::S_OK; }
    virtual HRESULT FrameMove() { return plat::S_OK; }
    virtual HRESULT RenderFrame() { return plat::S_OK; }
    virtual HRESULT InvalidateDeviceObjects() { return plat::S_OK; }
    virtual HRESULT ReleaseDeviceObjects() { return plat::S_OK; }
    virtual HRESULT ShutdownApp() { return plat::S_OK; }
    virtual HRESULT Create();
    virtual int Run();
    // Handles one message; the game's handler passes what it does not consume here.
    virtual long HandleWindowMessage(const plat::window::Message& msg);
    virtual void Pause(bool pause);

    // Device choice, creation, loss and reset.
    HRESULT displayErrorMessage(HRESULT code, int kind);
    bool FindBestFullscreenMode(bool requireHardware, bool requireReference);
    bool FindBestWindowedMode(bool requireHardware, bool requireReference);
    HRESULT ApplyStoredVideoSettings();
    void BuildPresentParams();
    HRESULT Initialize3DEnvironment();
    HRESULT Render3DEnvironment();
    HRESULT Reset3DEnvironment();
    void Cleanup3DEnvironment();
    HRESULT HandlePossibleSizeChange();
    // A window dragged to a new size sends a size notice per step; the device is reset (and the size
    // stored) once, when no notice has come for sizeSettleSeconds, or at once when the drag ends.
    void noteSizeChange();
    // Acts on a size change that has settled; every idle pass of the run loop calls it.
    HRESULT settleSizeChange();
    double sizeSettleSeconds = 0.25;
    bool sizeChangePending = false;
    double sizeChangeDueAt = 0;
    HRESULT ToggleFullscreen();

    bool SetCursorIfChanged(plat::window::Cursor* cursor);

    // The program-wide pause count (every pause needs its own resume; it never goes below 0).
    static int pauseCount();

    // Where Create gets its Direct3D object; tests put made-up adapters here.
    std::function<plat::gfx::Direct3D*()> direct3DFactory;

    std::uint8_t windowed = 1;
    std::uint8_t active = 0;
    std::uint8_t deviceLost = 0;
    std::uint8_t minimized = 0;
    std::uint8_t maximized = 0;
    std::uint8_t ignoreSizeChange = 0;
    std::uint8_t deviceObjectsInited = 0;
    std::uint8_t deviceObjectsRestored = 0;
    std::uint8_t frameMoving = 1;
    std::uint8_t singleStep = 0;
    plat::gfx::PresentParameters presentParams;
    std::unique_ptr<plat::window::Window> window;
    plat::window::Window* focusWindow = nullptr;
    plat::gfx::Direct3D* direct3d = nullptr;
    plat::gfx::Device* device = nullptr;
    plat::gfx::Caps deviceCaps;
    plat::gfx::SurfaceDesc backBufferDesc;
    std::uint32_t behaviorFlags = 0;
    plat::window::WindowStyle windowStyle;
    plat::window::Rect windowRect;
    plat::window::Rect clientRect;
    float time = 0;
    float elapsedTime = 0;
    float fps = 0;
    char deviceStats[90] = {};
    char frameStats[90] = {};
    char adapterDescription[90] = {};
    char modeStats[90] = {};
    std::string title; // CP1251
    std::int32_t windowWidth = 1600;
    std::int32_t windowHeight = 900;
    std::int32_t windowX = 0;
    std::int32_t windowY = 0;
    std::uint8_t clipCursorWhenFullscreen = 1;
    std::unique_ptr<plat::window::Cursor> busyCursor, mainCursor, targetCursor, friendCursor, shiftCursor;
    // The exit code Run returns when the program ends on its own (1 after "no video mode").
    int exitCode = 0;

  protected:
    // Pausing for the frame's own reasons: the game speed is saved and set to 0 when the count leaves
    // 0, and put back, with a fresh time base, when it returns to 0.
    void pauseApp();
    void resumeApp();
    // The window's smallest client size: 1600 x 900, or the work area when the screen is smaller.
    void minimumClientSize(int& width, int& height) const;

  private:
    HRESULT createDevice();
    HRESULT initialize3DEnvironment(bool applyStored);
    bool storedPositionsValid(bool fullscreen) const;
    bool settingsFromStored(bool fullscreen);
    void loadCursors();
    void freeCursors();
    void closeWindow();
    // Releases the Direct3D object; the enumeration's copy of the pointer goes with it.
    void releaseDirect3D();
    void clipCursorForMode();

    bool fatalErrorReported = false;
    bool closing = false;
    // Which pauses of the frame are outstanding, so that each resume ends its own pause only.
    bool pausedForSizeMove = false;
    bool pausedForSuspend = false;
    bool pausedAtConstruction = false;
    double lastStatsTime = 0;
    int framesSinceStats = 0;
};

// The one application object; the message pump hands every message to it.
extern CD3DApplication* theApp;

// A light of the fixed drawing: diffuse white (alpha 0) along the normalised (x, y, z). The record
// holds directional lights only, so the type is kept to the directional kind (3).
void initLight(plat::gfx::Light9& light, int type, float x, float y, float z);

// Copies at most size - 1 characters and terminates; E_INVALIDARG for a null buffer or text or size < 1.
HRESULT copyTextBounded(char* buffer, const char* text, int size);
