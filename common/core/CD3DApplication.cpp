// The application frame: construction, the create step, the run loop, the message handler and the
// pause count.
#include "common/core/CD3DApplication.h"

#include "common/core/cSysFiles.h"
#include "common/core/dxTimer.h"
#include "common/core/userSettings.h"
#include "platform/base/Clock.h"
#include "platform/base/CodePage.h"
#include "platform/base/Paths.h"
#include "platform/window/MessageBox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using plat::FAILED;
using plat::SUCCEEDED;

using plat::window::Message;
using plat::window::MessageKind;
using plat::window::SizeKind;

// pauseApp sets it to zero and resumeApp puts back gameSpeedSaved.
float gameSpeed = 1.0f;
// Written only when the pause count is zero, so a nested pause never overwrites the player's speed
// with the zero of an earlier one.
float gameSpeedSaved = 1.0f;
// Reset to the timer's absolute time at the end of Create, on the last resume and on power resume.
float frameTimeBase = 0.0f;
// When it is nonzero after Run's loop ends, Run asks the platform to start the program again.
std::uint8_t restartRequested = 0;
// Set by the constructor. The destructor clears it only while it still points at that instance.
CD3DApplication* theApp = nullptr;

namespace {
// One count for the whole file, shared by every instance; pauseCount reads it and Pause alone
// changes it.
int pauseCounter = 0;
const char* const kWindowTitleUtf8 = "Тессарин: вельмар (тест)";
} // namespace

// Copies at most size - 1 bytes and always writes the terminator: "fleet" with size 4 becomes
// "fle". Null pointers or a size below 1 give E_INVALIDARG and touch nothing.
HRESULT copyTextBounded(char* buffer, const char* text, int size) {
    if (!buffer || !text || size < 1) return plat::E_INVALIDARG;
    std::size_t n = std::min<std::size_t>(std::strlen(text), std::size_t(size - 1));
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    return plat::S_OK;
}

// Zeroes the light and gives it a white diffuse with zero alpha. The type is ignored. The
// direction is normalised: (0, 3, 4) becomes (0, 0.6, 0.8). A zero vector leaves the direction at
// zero from the reset.
void initLight(plat::gfx::Light9& light, int type, float x, float y, float z) {
    light = {};
    (void)type;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    const float len = std::sqrt(x * x + y * y + z * z);
    if (len > 0.0f) {
        light.Direction[0] = x / len;
        light.Direction[1] = y / len;
        light.Direction[2] = z / len;
    }
}

// The device list drops its pointer first when it is the same object, so it never keeps the one
// being released.
void CD3DApplication::releaseDirect3D() {
    if (d3dDeviceList.direct3d == direct3d) d3dDeviceList.direct3d = nullptr;
    plat::gfx::safeRelease(direct3d);
}

int CD3DApplication::pauseCount() {
    return pauseCounter;
}

// Overwrites both arguments with the work area clamped to 320 x 240 at least and 1600 x 900 at
// most: 1366 x 768 stays as it is, and 3840 x 2160 gives 1600 x 900.
void CD3DApplication::minimumClientSize(int& width, int& height) const {
    // On a screen smaller than 1600 x 900 the window still fits the work area.
    const plat::window::Rect work = plat::window::workArea(0);
    width = std::min(1600, std::max(work.width(), 320));
    height = std::min(900, std::max(work.height(), 240));
}

// Registers the instance as theApp, then sizes the window and centres it in the work area. The
// instance starts paused: one count that Create gives back on success, or the destructor
// otherwise.
CD3DApplication::CD3DApplication() {
    theApp = this;
    direct3DFactory = [] { return plat::gfx::direct3DCreate(); };
    title = plat::utf8ToCp1251(kWindowTitleUtf8);
    plat::window::initVideo();
    setScreenDpiSource([] { return float(plat::window::logicalDpi(0)); });
    setVideoSettingsReport([] {
        std::string report;
        describeVideoSettings(report, -1, nullptr);
        return report;
    });
    int minW = 1600, minH = 900;
    minimumClientSize(minW, minH);
    windowWidth = minW;
    windowHeight = minH;
    const plat::window::Rect work = plat::window::workArea(0);
    // Integer halves toward minus infinity, as the work area may be narrower than the window.
    auto floorHalf = [](int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
    // For example, a 300-pixel-wide work area and a 320-pixel window give -20, so the window
    // starts 10 pixels left of the work area.
    windowX = work.left + floorHalf(work.width() - windowWidth);
    windowY = work.top + floorHalf(work.height() - windowHeight);
    Pause(true);
    pausedAtConstruction = true;
}

// Each pause flag still set gives back its one pause, so the shared count loses exactly what this
// instance added.
CD3DApplication::~CD3DApplication() {
    // A frame that never ran its close step still lets go of what it holds.
    Cleanup3DEnvironment();
    releaseDirect3D();
    if (pausedAtConstruction) {
        pausedAtConstruction = false;
        Pause(false);
    }
    if (pausedForSizeMove) Pause(false);
    if (pausedForSuspend) Pause(false);
    if (minimized) Pause(false);
    freeCursors();
    window.reset();
    if (theApp == this) theApp = nullptr;
}

// Counting pause: the timer stops only when the count goes from 0 to 1, and starts only when it
// goes from 1 to 0, both only while frameMoving. The instance is active only at zero.
void CD3DApplication::Pause(bool pause) {
    if (pause) {
        ++pauseCounter;
        if (pauseCounter == 1 && frameMoving) dxTimer(kTimerStop);
    } else {
        // A resume without its pause changes nothing.
        if (pauseCounter == 0) return;
        --pauseCounter;
        if (pauseCounter == 0 && frameMoving) dxTimer(kTimerStart);
    }
    active = pauseCounter == 0;
}

// The first pause saves the game speed; every pause then holds it at zero until the matching
// resumeApp.
void CD3DApplication::pauseApp() {
    if (pauseCounter == 0) gameSpeedSaved = gameSpeed;
    Pause(true);
    gameSpeed = 0.0f;
}

// The saved speed returns only when the last pause is released. Earlier resumes leave the game
// speed at zero.
void CD3DApplication::resumeApp() {
    Pause(false);
    if (pauseCounter == 0) {
        gameSpeed = gameSpeedSaved;
        // Time spent paused never reaches the game as one long frame.
        frameTimeBase = dxTimer(kTimerAbsolute);
    }
}

// Accepts every combination of caps and formats.
HRESULT CD3DApplication::AcceptDeviceCaps(const plat::gfx::Caps&, std::uint32_t, plat::gfx::Format,
                                          plat::gfx::Format) {
    return plat::S_OK;
}

// Windowed mode gets back the style saved on the last size notice; full screen uses a style with
// both flags off.
HRESULT CD3DApplication::AdjustWindowForMode() {
    if (!window) return plat::S_OK;
    if (windowed)
        window->SetStyle(windowStyle);
    else
        window->SetStyle({false, false});
    return plat::S_OK;
}

// The rate is averaged over at least one second: 75 frames in 1.25 s give 60. frameStats changes
// at most once a second, while modeStats is rebuilt on every call with non-empty text.
void CD3DApplication::UpdateStats(const char* text) {
    ++framesSinceStats;
    const double now = dxTimerDouble(kTimerAbsolute);
    if (now - lastStatsTime >= 1.0) {
        fps = float(framesSinceStats / (now - lastStatsTime));
        framesSinceStats = 0;
        lastStatsTime = now;
        std::snprintf(frameStats, sizeof frameStats, "fps:%0.01f", double(fps));
    }
    if (text && *text) {
        const CD3DModeSettings& m = d3dSettings.current();
        std::snprintf(modeStats, sizeof modeStats, "%ux%u %s (depth bits: %u)\n %s", backBufferDesc.width,
                      backBufferDesc.height, d3dFormatName(m.displayMode.format),
                      d3dDepthBits(m.depthStencilFormat), d3dMultisampleTypeName(m.multisampleType));
    }
}

// Returns false for a null cursor or the one already shown, so callers can tell whether anything
// changed.
bool CD3DApplication::SetCursorIfChanged(plat::window::Cursor* cursor) {
    if (!cursor || cursor == plat::window::currentCursor()) return false;
    plat::window::setCursor(cursor);
    return true;
}

// Loads five cursors from the UI cursor folder. Any that fails is logged and replaced by its
// system cursor, so every slot is filled afterwards.
void CD3DApplication::loadCursors() {
    struct Want {
        std::unique_ptr<plat::window::Cursor>* slot;
        const char* file;
        int size;
        plat::window::SystemCursor fallback;
    };
    const Want wants[] = {
        {&busyCursor, "steering.ani", 32, plat::window::SystemCursor::Wait},
        {&mainCursor, "main.cur", 32, plat::window::SystemCursor::Arrow},
        {&targetCursor, "target.cur", 0, plat::window::SystemCursor::Cross},
        {&friendCursor, "friend.cur", 0, plat::window::SystemCursor::No},
        {&shiftCursor, "shift.cur", 32, plat::window::SystemCursor::SizeAll},
    };
    for (const Want& w : wants) {
        std::string error;
        const std::string path = plat::resolveFile(sysFiles.uiCursorsFolder, w.file);
        *w.slot = plat::window::Cursor::fromFile(path, w.size, error);
        if (!*w.slot) {
            sysFiles.logError("CD3DApplication::Create", "cursor '%s': %s; the system cursor is used",
                              path.c_str(), error.c_str());
            *w.slot = plat::window::Cursor::fromSystem(w.fallback);
        }
    }
}

void CD3DApplication::freeCursors() {
    busyCursor.reset();
    mainCursor.reset();
    targetCursor.reset();
    friendCursor.reset();
    shiftCursor.reset();
}

// The order: cursors, the window (only when none exists), Direct3D, enumeration, mode choice, the
// timer, OneTimeInit, then Initialize3DEnvironment. Each failure releases Direct3D before it
// returns.
HRESULT CD3DApplication::Create() {
    loadCursors();
    if (!window) {
        window = std::make_unique<plat::window::Window>();
        if (!window->Create(plat::cp1251ToUtf8(title), windowX, windowY, windowWidth, windowHeight)) {
            window.reset();
            sysFiles.logError("CD3DApplication::Create", "the window cannot be created: %s",
                              plat::window::videoInitError());
            return displayErrorMessage(D3DAPPERR_NODIRECT3D, kMsgError);
        }
        int minW = 1600, minH = 900;
        minimumClientSize(minW, minH);
        window->SetMinimumClientSize(minW, minH);
        // The window icon, from the main folder.
        std::string error;
        plat::window::CursorImage icon;
        const std::string iconPath = plat::resolveFile(sysFiles.mainFolder, "tessarin.ico");
        FILE* f = std::fopen(iconPath.c_str(), "rb");
        if (f) {
            std::string bytes;
            char buf[4096];
            std::size_t n;
            // Reading stops once the bytes reach 1 MiB, so the last chunk can take them past it by
            // up to 4096 bytes.
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() < (1u << 20))
                bytes.append(buf, n);
            std::fclose(f);
            if (plat::window::readCursorFile(bytes, icon, error, 48))
                window->SetIcon(icon.width, icon.height, icon.pixels.data());
            else
                sysFiles.logError("CD3DApplication::Create", "icon '%s': %s", iconPath.c_str(),
                                  error.c_str());
        }
        // The busy cursor shows while the rest of Create runs; the main cursor replaces it at the
        // end.
        SetCursorIfChanged(busyCursor.get());
    }

    direct3d = direct3DFactory ? direct3DFactory() : nullptr;
    if (!direct3d) return displayErrorMessage(D3DAPPERR_NODIRECT3D, kMsgError);

    HRESULT hr = d3dDeviceList.Enumerate(direct3d);
    if (FAILED(hr)) {
        releaseDirect3D();
        return displayErrorMessage(hr, kMsgError);
    }

    // The main window becomes the focus window unless one is already set.
    if (!focusWindow) focusWindow = window.get();
    windowStyle = window->GetStyle();
    windowRect = window->GetWindowRect();
    clientRect = window->GetClientRect();

    // The initial choice: the best modes on a hardware device.
    {
        // Both searches run. A windowed mode is kept when one exists; with only a full-screen
        // mode, modeWindowed is set to 0; with neither, Create fails.
        const bool haveFullscreen = FindBestFullscreenMode(true, false);
        const bool haveWindowed = FindBestWindowedMode(true, false);
        if (!haveWindowed) {
            if (!haveFullscreen) {
                sysFiles.logError("CD3DApplication::ChooseInitialD3DSettings",
                                  "ERROR: NO ONE VIDEO MODE WAS FOUND!");
                releaseDirect3D();
                return displayErrorMessage(D3DAPPERR_NOCOMPATIBLEDEVICES, kMsgError);
            }
            d3dSettings.modeWindowed = 0;
        }
    }

    dxTimer(kTimerStart);

    hr = OneTimeInit();
    if (SUCCEEDED(hr)) hr = Initialize3DEnvironment();
    if (FAILED(hr)) {
        releaseDirect3D();
        // No video mode at all was already told in its own box.
        if (hr == D3DAPPERR_NOVIDEOMODE) {
            exitCode = 1;
            closeWindow();
            return hr;
        }
        return displayErrorMessage(hr, kMsgError);
    }

    // Released only after a successful start, so a failed Create leaves the instance paused until
    // the destructor.
    if (pausedAtConstruction) {
        pausedAtConstruction = false;
        Pause(false);
    }
    frameTimeBase = dxTimer(kTimerAbsolute);
    SetCursorIfChanged(mainCursor.get());
    return plat::S_OK;
}

// While active it polls messages and renders when none is waiting. While inactive it waits up to
// 250 ms for each message. The result starts as exitCode and becomes the Quit message's code.
int CD3DApplication::Run() {
    Message msg;
    int result = exitCode;
    for (;;) {
        bool got = active ? plat::window::peekMessage(msg) : plat::window::waitMessage(msg, 250);
        if (got) {
            if (msg.kind == MessageKind::Quit) {
                result = msg.exitCode;
                break;
            }
            // The accelerator table: Alt+Enter becomes the full-screen toggle and goes no further.
            if (msg.kind == MessageKind::KeyDown && !msg.repeat &&
                (msg.key == plat::window::Key::Return || msg.key == plat::window::Key::NumpadEnter) &&
                (msg.modifiers & plat::window::kModAlt)) {
                Message cmd;
                cmd.kind = MessageKind::Command;
                cmd.command = kCommandToggleFullscreen;
                HandleWindowMessage(cmd);
                continue;
            }
            HandleWindowMessage(msg);
        } else if (active && window) {
            const HRESULT hr = Render3DEnvironment();
            // A lost device is not fatal: rendering is tried again on the next idle pass. Any
            // other failure closes the window through the message handler.
            if (FAILED(hr) && hr != plat::D3DERR_DEVICELOST) {
                Message close;
                close.kind = MessageKind::Close;
                HandleWindowMessage(close);
            }
        } else if (!window && closing) {
            // The window is gone and the quit message is on its way.
            continue;
        } else {
            // Not drawing, but a size change still settles.
            settleSizeChange();
        }
    }
    // Cursors go before the restart request is acted on, and a restart that cannot start is only
    // logged.
    freeCursors();
    if (restartRequested) {
        if (!plat::window::restartProgram())
            sysFiles.logError("CD3DApplication::Run", "the game could not be started again");
    }
    return result;
}

// The closing flag makes this run once. The 3D environment and Direct3D go before ShutdownApp, and
// the window is destroyed before the quit is posted with exitCode. Run then loops on the missing
// window until that quit arrives.
void CD3DApplication::closeWindow() {
    if (closing) return;
    closing = true;
    Cleanup3DEnvironment();
    releaseDirect3D();
    ShutdownApp();
    if (window) {
        window->ClipCursor(false);
        window->Destroy();
    }
    plat::window::postQuitMessage(exitCode);
    window.reset();
    focusWindow = nullptr;
}

void CD3DApplication::clipCursorForMode() {
    // The cursor is confined only in full screen with clipCursorWhenFullscreen set; otherwise it
    // is freed.
    if (window) window->ClipCursor(!windowed && clipCursorWhenFullscreen);
}

// Minimise, size-move and suspend each pause through their own flag, so repeated notices pause
// once and resume once. Power messages return 1; every other message returns 0.
long CD3DApplication::HandleWindowMessage(const Message& msg) {
    switch (msg.kind) {
    case MessageKind::Size:
        if (windowed && window) windowStyle = window->GetStyle();
        if (msg.sizeKind == SizeKind::Minimized) {
            // A minimised full-screen window lets the cursor go.
            if (!windowed && clipCursorWhenFullscreen && window) window->ClipCursor(false);
            // Repeated minimise notices pause once.
            if (!minimized) pauseApp();
            minimized = 1;
            maximized = 0;
        } else if (msg.sizeKind == SizeKind::Maximized) {
            if (minimized) {
                minimized = 0;
                resumeApp();
            }
            maximized = 1;
            noteSizeChange();
        } else {
            // Minimized and maximized are never both set, so leaving maximised has no pause to
            // give back.
            if (maximized) {
                maximized = 0;
            } else if (minimized) {
                minimized = 0;
                resumeApp();
            }
            noteSizeChange();
        }
        return 0;
    case MessageKind::Close:
        closeWindow();
        return 0;
    case MessageKind::Command:
        if (msg.command == kCommandToggleFullscreen) {
            // The toggle runs paused, with the game speed at zero. Its failure is shown as a reset
            // failure.
            pauseApp();
            if (FAILED(ToggleFullscreen())) displayErrorMessage(D3DAPPERR_RESETFAILED, kMsgError);
            resumeApp();
            return 0;
        }
        return 0;
    case MessageKind::PowerSuspend:
        if (!pausedForSuspend) {
            pausedForSuspend = true;
            pauseApp();
        }
        return 1;
    case MessageKind::PowerResume:
        // Out of video memory is reported as it is; any other reset failure is reported as a reset
        // failure.
        if (device) {
            const HRESULT hr = Reset3DEnvironment();
            if (FAILED(hr))
                displayErrorMessage(hr == plat::D3DERR_OUTOFVIDEOMEMORY ? hr : D3DAPPERR_RESETFAILED,
                                    kMsgError);
        }
        // Set even without a suspend pause, so the time asleep never arrives as one frame.
        frameTimeBase = dxTimer(kTimerAbsolute);
        // The speed the player had before the suspend comes back: a paused battle stays paused.
        if (pausedForSuspend) {
            pausedForSuspend = false;
            resumeApp();
        }
        return 1;
    case MessageKind::EnterSizeMove:
        if (!pausedForSizeMove) {
            pausedForSizeMove = true;
            pauseApp();
        }
        return 0;
    case MessageKind::ExitSizeMove:
        if (pausedForSizeMove) {
            pausedForSizeMove = false;
            resumeApp();
        }
        // The drag is over: its size is final.
        sizeChangePending = false;
        // With the pending mark cleared, this handles the final size at once.
        HandlePossibleSizeChange();
        return 0;
    default:
        return 0;
    }
}
