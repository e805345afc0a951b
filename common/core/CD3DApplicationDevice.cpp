// The device half of the application frame: choice of modes from the enumeration and the stored
// settings, device creation, the idle pass with device loss, reset, clean-up, the full-screen toggle
// and the error boxes.
#include "common/core/CD3DApplication.h"

#include "common/core/cSysFiles.h"
#include "common/core/dxTimer.h"
#include "common/core/userSettings.h"
#include "platform/base/Clock.h"
#include "platform/base/CodePage.h"
#include "platform/window/MessageBox.h"

#include <cstdio>
#include <cstring>

using plat::FAILED;
using plat::SUCCEEDED;

using namespace plat::gfx;

// The two chosen mode halves, windowed and full screen, and the flag that says which one is
// current. The best-mode searches and settingsFromStored fill them; BuildPresentParams and
// createDevice read the current one.
CD3DSettings d3dSettings;
// When set, the next ApplyStoredVideoSettings drops the stored adapter positions, so both halves
// are searched afresh. initialize3DEnvironment sets it after a first failed device creation.
std::uint8_t chooseBestModes = 0;

namespace {

// A best-mode search settles on the first depth-stencil format, multisample type, vertex processing and
// present interval of the combination it chose; an empty list gives 0.
void takeFirstChoices(CD3DModeSettings& m, const CD3DComboEntry& c, bool usesDepthBuffer) {
    // Without a depth buffer the depth-stencil format keeps whatever value it had before.
    if (usesDepthBuffer) m.depthStencilFormat = c.depthStencilFormats.empty() ? 0 : c.depthStencilFormats[0];
    m.multisampleType = c.multisampleTypes.empty() ? 0 : c.multisampleTypes[0];
    // Quality is always 0 here, to match the stored quality position of 0 set by both searches.
    m.multisampleQuality = 0;
    m.vertexProcessingType = std::uint8_t(c.vertexProcessingTypes.empty() ? 0 : c.vertexProcessingTypes[0]);
    m.presentInterval = c.presentIntervals.empty() ? 0 : c.presentIntervals[0];
}

// Maps a frame or platform code to the text of its message box. File-not-found and media-not-found
// share one text, and any code not listed gets the generic text.
const char* errorText(HRESULT code) {
    switch (code) {
    case plat::E_FILENOTFOUND:
    case D3DAPPERR_MEDIANOTFOUND:
        return "Could not load required media.";
    case plat::E_OUTOFMEMORY:
        return "Not enough memory.";
    case D3DAPPERR_NODIRECT3D:
        return "Could not initialize the graphics system. You may\nwant to check that a display is available "
               "and\n"
               "that its driver offers OpenGL 4.5.";
    case D3DAPPERR_NOCOMPATIBLEDEVICES:
        return "Could not find any compatible graphics\ndevices.";
    case D3DAPPERR_NOWINDOWABLEDEVICES:
        return "The game cannot run in a desktop\nwindow with the current display settings.\nPlease change "
               "your "
               "desktop settings to a\n16- or 32-bit display mode and start\nthe game again.";
    case D3DAPPERR_NOHARDWAREDEVICE:
        return "No hardware-accelerated graphics devices\nwere found.";
    case D3DAPPERR_HALNOTCOMPATIBLE:
        return "The game requires functionality that is\nnot available on your graphics\naccelerator.";
    case D3DAPPERR_NOWINDOWEDHAL:
        return "Your graphics accelerator cannot\nrender into a window.";
    case D3DAPPERR_NODESKTOPHAL:
        return "Your graphics accelerator cannot\nrender into a window with the current\ndesktop display "
               "settings.";
    case D3DAPPERR_NOHALTHISMODE:
        return "The game requires functionality that is\nnot available on your graphics\naccelerator with "
               "the "
               "current desktop display\nsettings.";
    case D3DAPPERR_NONZEROREFCOUNT:
        return "A graphics object has a non-zero reference\ncount (meaning things were not properly\ncleaned "
               "up).";
    case D3DAPPERR_RESETFAILED:
        return "Could not reset the graphics device.";
    case D3DAPPERR_NULLREFDEVICE:
        return "Warning: Nothing will be rendered.\nThe reference rendering device was selected, but "
               "it\ncannot draw "
               "on this computer.\n";
    case plat::D3DERR_OUTOFVIDEOMEMORY:
        return "Not enough video memory.";
    case plat::D3DERR_DRIVERINTERNALERROR:
        return "A serious problem occured inside the display driver.";
    default:
        return "Generic application error. Enable\ndebug output for detailed information.";
    }
}

// Turns a vertex processing kind into creation flags. Every kind includes the multithreaded flag,
// and pure hardware adds the pure-device flag on top of hardware processing. An unknown kind gets
// the multithreaded flag alone.
std::uint32_t behaviorOf(std::uint32_t vpKind) {
    switch (vpKind) {
    case kVPSoftware:
        return CREATE_MULTITHREADED | CREATE_SOFTWARE_VERTEXPROCESSING;
    case kVPMixed:
        return CREATE_MULTITHREADED | CREATE_MIXED_VERTEXPROCESSING;
    case kVPHardware:
        return CREATE_MULTITHREADED | CREATE_HARDWARE_VERTEXPROCESSING;
    case kVPPureHardware:
        return CREATE_MULTITHREADED | CREATE_HARDWARE_VERTEXPROCESSING | CREATE_PUREDEVICE;
    default:
        return CREATE_MULTITHREADED;
    }
}

// True only for a valid index of the list. Negative positions, such as the -1 used for "no
// adapter", always fail. For example, position 3 in a list of 3 fails.
template <typename T> bool inList(std::int32_t pos, const std::vector<T>& list) {
    return pos >= 0 && std::size_t(pos) < list.size();
}

} // namespace

HRESULT CD3DApplication::displayErrorMessage(HRESULT code, int kind) {
    // After the first fatal report, later calls only log and hand the code back, so at most one
    // fatal box is ever shown.
    if (fatalErrorReported) {
        sysFiles.logString("ERROR s_bFatalErrorReported\n");
        return code;
    }
    char text[512];
    // The text is held in 512 bytes, and each strncat below is limited to the room left after the
    // current length, so the appended lines are cut off rather than overrun the buffer.
    copyTextBounded(text, errorText(code), sizeof text);
    // A driver internal error is treated as fatal whatever kind the caller passed.
    if (kind == kMsgError || code == plat::D3DERR_DRIVERINTERNALERROR) {
        fatalErrorReported = true;
        std::strncat(text, "\n\nThe game will now exit.", sizeof text - std::strlen(text) - 1);
        sysFiles.logPrintf("%s\n", text);
        plat::window::messageBox(window.get(), text, plat::cp1251ToUtf8(title),
                                 plat::window::MessageBoxIcon::Error);
        if (window) {
            // A close message goes through the frame's own handler, so the window closes once the
            // box is dismissed.
            plat::window::Message close;
            close.kind = plat::window::MessageKind::Close;
            HandleWindowMessage(close);
        }
    } else {
        // Only the switched-to-reference kind gets the extra paragraph; a plain warning shows the
        // bare text.
        if (kind == kMsgWarningSwitchedToRef)
            std::strncat(
                text,
                "\n\nSwitching to the reference rasterizer,\na software device that implements the entire\n"
                "feature set, but runs very slowly.",
                sizeof text - std::strlen(text) - 1);
        sysFiles.logPrintf("%s\n", text);
        plat::window::messageBox(window.get(), text, plat::cp1251ToUtf8(title),
                                 plat::window::MessageBoxIcon::Warning);
    }
    // The code comes back unchanged, so callers can write return displayErrorMessage(...).
    return code;
}

// The first full-screen candidate is taken as the best. A later one replaces it when it is HAL and
// the best is not, or when it is HAL on its adapter's desktop format and either the best was not
// on its own desktop format or this one's back buffer equals its adapter format. Only a perfect
// candidate stores its positions in videoModeSettings: HAL, desktop format, and a back buffer
// matching the adapter format.
bool CD3DApplication::FindBestFullscreenMode(bool requireHardware, bool requireReference) {
    const auto& adapters = d3dDeviceList.adapters;
    int bestA = -1, bestD = -1, bestC = -1;
    DisplayMode bestDesktop;
    for (std::size_t ai = 0; ai < adapters.size(); ++ai) {
        const CD3DAdapterEntry& a = adapters[ai];
        DisplayMode desktop;
        // Each adapter's desktop mode is read for that adapter. Without a Direct3D object it stays
        // default-constructed.
        if (d3dDeviceList.direct3d) d3dDeviceList.direct3d->GetAdapterDisplayMode(a.adapterOrdinal, desktop);
        bool perfect = false;
        // A perfect find ends the combination loop by break, this device loop by its condition,
        // and the adapter loop by the check after it.
        for (std::size_t di = 0; di < a.devices.size() && !perfect; ++di) {
            const CD3DDeviceEntry& d = a.devices[di];
            if (requireHardware && d.deviceType != DEVTYPE_HAL) continue;
            if (requireReference && d.deviceType != DEVTYPE_REF) continue;
            for (std::size_t ci = 0; ci < d.combos.size(); ++ci) {
                const CD3DComboEntry& c = d.combos[ci];
                if (c.windowed) continue;
                const bool hal = d.deviceType == DEVTYPE_HAL;
                const bool matchesDesktop = c.adapterFormat == desktop.format;
                const bool bbMatches = c.backBufferFormat == c.adapterFormat;
                bool take = bestA < 0;
                if (!take) {
                    const CD3DDeviceEntry& bd = adapters[std::size_t(bestA)].devices[std::size_t(bestD)];
                    const CD3DComboEntry& bc = bd.combos[std::size_t(bestC)];
                    // For example, if the best so far is a REF combination, any HAL full-screen
                    // combination replaces it. If the best is HAL on its desktop format, a HAL
                    // desktop-format combination replaces it only when its back buffer matches its
                    // adapter format.
                    take = (bd.deviceType != DEVTYPE_HAL && hal) ||
                           (hal && matchesDesktop && (bc.adapterFormat != bestDesktop.format || bbMatches));
                }
                if (!take) continue;
                bestA = int(ai), bestD = int(di), bestC = int(ci);
                bestDesktop = desktop;
                if (hal && matchesDesktop && bbMatches) {
                    videoModeSettings.fsAdapter = bestA;
                    videoModeSettings.fsDevice = bestD;
                    videoModeSettings.fsDevChar = bestC;
                    perfect = true;
                    break;
                }
            }
        }
        if (perfect) break;
    }
    // When nothing qualifies, the full-screen half of d3dSettings is left as it was.
    if (bestA < 0) {
        sysFiles.logError("CD3DApplication::FindBestFullscreenMode", "best fullscreen mode NOT FOUND");
        return false;
    }
    const CD3DAdapterEntry& a = adapters[std::size_t(bestA)];
    const CD3DDeviceEntry& d = a.devices[std::size_t(bestD)];
    const CD3DComboEntry& c = d.combos[std::size_t(bestC)];
    int found = -1;
    // Only modes in the combination's adapter format count. An exact desktop width, height and
    // refresh match wins at once. Otherwise the last mode with the desktop width is kept, or
    // failing that the first mode in the format. For example, with a desktop of 1920x1080 at 60
    // and modes 1280x720, 1920x1080 at 75 and 1920x1200 at 60, the choice is 1920x1200.
    for (std::size_t mi = 0; mi < a.displayModes.size(); ++mi) {
        const DisplayMode& m = a.displayModes[mi];
        if (m.format != c.adapterFormat) continue;
        if (m.width == bestDesktop.width && m.height == bestDesktop.height &&
            m.refreshRate == bestDesktop.refreshRate) {
            found = int(mi);
            break;
        }
        if (m.width == bestDesktop.width || found < 0) found = int(mi);
    }
    if (found < 0) {
        sysFiles.logError("CD3DApplication::FindBestFullscreenMode", "best fullscreen mode NOT FOUND");
        return false;
    }
    // The mode found is stored whichever way it was found.
    videoModeSettings.fsDisplayMode = found;
    CD3DModeSettings& fs = d3dSettings.fullscreen;
    fs.adapter = &a;
    fs.device = &d;
    fs.combo = &c;
    fs.displayMode = a.displayModes[std::size_t(found)];
    // The first entries of each list are taken, and the stored choice positions below are set to 0
    // to point at those same entries.
    takeFirstChoices(fs, c, d3dDeviceList.usesDepthBuffer);
    if (d3dDeviceList.usesDepthBuffer) videoModeSettings.fsDSBFormat = 0;
    videoModeSettings.fsMType = videoModeSettings.fsMQuality = videoModeSettings.fsVProcType =
        videoModeSettings.fsPresentInt = 0;
    return true;
}

// Only windowed combinations whose adapter format equals the desktop format of adapter ordinal 0
// are candidates, whichever adapter they belong to. A HAL candidate with a matching back buffer is
// perfect and stops the search. Otherwise a HAL candidate replaces a non-HAL best, and the first
// candidate found is kept.
bool CD3DApplication::FindBestWindowedMode(bool requireHardware, bool requireReference) {
    const auto& adapters = d3dDeviceList.adapters;
    DisplayMode desktop;
    if (d3dDeviceList.direct3d) d3dDeviceList.direct3d->GetAdapterDisplayMode(0, desktop);
    int bestA = -1, bestD = -1, bestC = -1;
    bool perfect = false;
    for (std::size_t ai = 0; ai < adapters.size() && !perfect; ++ai) {
        const CD3DAdapterEntry& a = adapters[ai];
        for (std::size_t di = 0; di < a.devices.size() && !perfect; ++di) {
            const CD3DDeviceEntry& d = a.devices[di];
            if (requireHardware && d.deviceType != DEVTYPE_HAL) continue;
            if (requireReference && d.deviceType != DEVTYPE_REF) continue;
            for (std::size_t ci = 0; ci < d.combos.size(); ++ci) {
                const CD3DComboEntry& c = d.combos[ci];
                if (!c.windowed || c.adapterFormat != desktop.format) continue;
                const bool hal = d.deviceType == DEVTYPE_HAL;
                const bool bbMatches = c.backBufferFormat == c.adapterFormat;
                // The hal && bbMatches case is always also perfect, so taking it ends the search
                // just below.
                bool take = bestA < 0 || (hal && bbMatches);
                if (!take)
                    take =
                        adapters[std::size_t(bestA)].devices[std::size_t(bestD)].deviceType != DEVTYPE_HAL &&
                        hal;
                if (!take) continue;
                bestA = int(ai), bestD = int(di), bestC = int(ci);
                if (hal && bbMatches) {
                    videoModeSettings.wAdapter = bestA;
                    videoModeSettings.wDevice = bestD;
                    videoModeSettings.wDevChar = bestC;
                    perfect = true;
                    break;
                }
            }
        }
    }
    if (bestA < 0) {
        sysFiles.logError("CD3DApplication::FindBestWindowedMode", "best windowed mode NOT FOUND");
        return false;
    }
    const CD3DAdapterEntry& a = adapters[std::size_t(bestA)];
    const CD3DDeviceEntry& d = a.devices[std::size_t(bestD)];
    const CD3DComboEntry& c = d.combos[std::size_t(bestC)];
    CD3DModeSettings& w = d3dSettings.windowed;
    w.adapter = &a;
    w.device = &d;
    w.combo = &c;
    w.displayMode = desktop;
    // The desktop mode's position is stored only if the adapter lists that exact mode; otherwise
    // the previous wDisplayMode stays.
    for (std::size_t mi = 0; mi < a.displayModes.size(); ++mi)
        if (a.displayModes[mi] == desktop) {
            videoModeSettings.wDisplayMode = int(mi);
            break;
        }
    // The window size comes from the current client area when it is positive, otherwise from
    // windowWidth and windowHeight (1600 x 900 by default).
    w.width = clientRect.width() > 0 ? clientRect.width() : windowWidth;
    w.height = clientRect.height() > 0 ? clientRect.height() : windowHeight;
    videoModeSettings.wWindowWidth = w.width;
    videoModeSettings.wWindowHeight = w.height;
    takeFirstChoices(w, c, d3dDeviceList.usesDepthBuffer);
    if (d3dDeviceList.usesDepthBuffer) videoModeSettings.wDSBFormat = 0;
    videoModeSettings.wMType = videoModeSettings.wMQuality = videoModeSettings.wVProcType =
        videoModeSettings.wPresentInt = 0;
    return true;
}

// Every stored position of one half lies inside its list (an adapter of -1 never does).
bool CD3DApplication::storedPositionsValid(bool fullscreen) const {
    const cVideoModeSettings& v = videoModeSettings;
    const std::int32_t ap = fullscreen ? v.fsAdapter : v.wAdapter;
    const auto& adapters = d3dDeviceList.adapters;
    // Each level is checked inside the list of the level above it: adapter, then device, then
    // combination.
    if (!inList(ap, adapters)) return false;
    const CD3DAdapterEntry& a = adapters[std::size_t(ap)];
    const std::int32_t dp = fullscreen ? v.fsDevice : v.wDevice;
    if (!inList(dp, a.devices)) return false;
    const CD3DDeviceEntry& d = a.devices[std::size_t(dp)];
    const std::int32_t cp = fullscreen ? v.fsDevChar : v.wDevChar;
    if (!inList(cp, d.combos)) return false;
    const CD3DComboEntry& c = d.combos[std::size_t(cp)];
    // A combination for the other mode cannot serve this one.
    if ((c.windowed != 0) == fullscreen) return false;
    // Only full screen stores a display mode, and it must be in the combination's adapter format.
    // The windowed half uses the desktop instead.
    if (fullscreen && !inList(v.fsDisplayMode, a.displayModes)) return false;
    if (fullscreen && a.displayModes[std::size_t(v.fsDisplayMode)].format != c.adapterFormat) return false;
    if (d3dDeviceList.usesDepthBuffer &&
        !inList(fullscreen ? v.fsDSBFormat : v.wDSBFormat, c.depthStencilFormats))
        return false;
    // An empty choice list makes every stored position fail, so a combination without, for
    // example, any present intervals can never be restored from the store.
    return inList(fullscreen ? v.fsMType : v.wMType, c.multisampleTypes) &&
           inList(fullscreen ? v.fsMQuality : v.wMQuality, c.multisampleQualities) &&
           inList(fullscreen ? v.fsVProcType : v.wVProcType, c.vertexProcessingTypes) &&
           inList(fullscreen ? v.fsPresentInt : v.wPresentInt, c.presentIntervals);
}

// Fills one half of d3dSettings from the stored positions. When they are not valid it returns
// false and leaves that half unchanged.
bool CD3DApplication::settingsFromStored(bool fullscreen) {
    if (!storedPositionsValid(fullscreen)) return false;
    const cVideoModeSettings& v = videoModeSettings;
    const CD3DAdapterEntry& a = d3dDeviceList.adapters[std::size_t(fullscreen ? v.fsAdapter : v.wAdapter)];
    const CD3DDeviceEntry& d = a.devices[std::size_t(fullscreen ? v.fsDevice : v.wDevice)];
    const CD3DComboEntry& c = d.combos[std::size_t(fullscreen ? v.fsDevChar : v.wDevChar)];
    CD3DModeSettings& m = fullscreen ? d3dSettings.fullscreen : d3dSettings.windowed;
    m.adapter = &a;
    m.device = &d;
    m.combo = &c;
    if (fullscreen) {
        m.displayMode = a.displayModes[std::size_t(v.fsDisplayMode)];
    } else {
        // The windowed half follows that adapter's current desktop mode rather than a stored one.
        if (d3dDeviceList.direct3d)
            d3dDeviceList.direct3d->GetAdapterDisplayMode(a.adapterOrdinal, m.displayMode);
        // A stored size of 0 falls back to 1600 x 900.
        m.width = v.wWindowWidth ? v.wWindowWidth : 1600;
        m.height = v.wWindowHeight ? v.wWindowHeight : 900;
    }
    const std::int32_t ds = fullscreen ? v.fsDSBFormat : v.wDSBFormat;
    m.depthStencilFormat = d3dDeviceList.usesDepthBuffer ? c.depthStencilFormats[std::size_t(ds)] : 0;
    m.multisampleType = c.multisampleTypes[std::size_t(fullscreen ? v.fsMType : v.wMType)];
    // The quality list holds counts, so the quality used is one less than the count. For example,
    // a count of 4 gives quality 3, and a count of 0 gives 0.
    const std::uint32_t count = c.multisampleQualities[std::size_t(fullscreen ? v.fsMQuality : v.wMQuality)];
    m.multisampleQuality = count ? count - 1 : 0;
    m.vertexProcessingType =
        std::uint8_t(c.vertexProcessingTypes[std::size_t(fullscreen ? v.fsVProcType : v.wVProcType)]);
    m.presentInterval = c.presentIntervals[std::size_t(fullscreen ? v.fsPresentInt : v.wPresentInt)];
    return true;
}

HRESULT CD3DApplication::ApplyStoredVideoSettings() {
    // The adapters are set to -1 before loading, so a store that lacks them leaves them invalid,
    // and the search below runs.
    videoModeSettings.fsAdapter = -1;
    videoModeSettings.wAdapter = -1;
    loadSettings(kSettingsAll);
    if (chooseBestModes) {
        videoModeSettings.fsAdapter = -1;
        videoModeSettings.wAdapter = -1;
        // Used once: later applications of the video options take what the player stored.
        chooseBestModes = 0;
    }
    // Both halves must be valid for the stored settings to be used. If either one fails, both are
    // searched again.
    if (storedPositionsValid(true) && storedPositionsValid(false)) {
        settingsFromStored(true);
        settingsFromStored(false);
        d3dSettings.modeWindowed = videoModeSettings.isWindowed ? 1 : 0;
        return plat::S_OK;
    }
    // Both searches ask for hardware devices only.
    const bool fs = FindBestFullscreenMode(true, false);
    const bool w = FindBestWindowedMode(true, false);
    // With neither half usable the player gets a box, and this code goes back to
    // initialize3DEnvironment, which returns it at once. The header states that the program then
    // ends with exit code 1.
    if (!fs && !w) {
        sysFiles.logError("CD3DApplication::ApplyStoredVideoSettings", "no video mode can be chosen");
        plat::window::messageBox(window.get(), "Невозможно подобрать графический режим!", "",
                                 plat::window::MessageBoxIcon::Warning);
        return D3DAPPERR_NOVIDEOMODE;
    }
    // Without a usable half the other one is taken, whatever was stored.
    if (!w) videoModeSettings.isWindowed = 0;
    if (!fs) videoModeSettings.isWindowed = 1;
    // The searched choices are saved and the whole store is read back with the adapters cleared,
    // so memory holds what was stored.
    saveSettings(kSettingsVideo);
    videoModeSettings.fsAdapter = -1;
    videoModeSettings.wAdapter = -1;
    loadSettings(kSettingsAll);
    d3dSettings.modeWindowed = videoModeSettings.isWindowed ? 1 : 0;
    // A half whose search failed overrides the stored windowed flag, so the device is made in the
    // half that has a mode.
    if (!fs) d3dSettings.modeWindowed = 1;
    if (!w) d3dSettings.modeWindowed = 0;
    // A half whose choice was perfect was stored and comes back from the store; the other keeps what
    // the search filled in.
    if (fs) settingsFromStored(true);
    if (w) settingsFromStored(false);
    return plat::S_OK;
}

// Callers set windowed from modeWindowed first (initialize3DEnvironment, ToggleFullscreen),
// because the windowed flag written into presentParams comes from d3dSettings while the size
// branch below reads the member.
void CD3DApplication::BuildPresentParams() {
    const CD3DModeSettings& m = d3dSettings.current();
    // Starting from defaults keeps nothing from an earlier build, such as the depth-stencil flag
    // when no depth buffer is used.
    presentParams = {};
    presentParams.windowed = d3dSettings.modeWindowed != 0;
    presentParams.backBufferCount = 1;
    presentParams.multiSampleType = m.multisampleType;
    presentParams.multiSampleQuality = m.multisampleQuality;
    presentParams.swapEffect = SWAPEFFECT_DISCARD;
    presentParams.enableAutoDepthStencil = d3dDeviceList.usesDepthBuffer != 0;
    if (d3dDeviceList.usesDepthBuffer) {
        presentParams.flags = PRESENTFLAG_DISCARD_DEPTHSTENCIL;
        presentParams.autoDepthStencilFormat = m.depthStencilFormat;
    }
    presentParams.deviceWindow = window.get();
    if (windowed) {
        // The size is at least 1 x 1; a client area of 0 x 0, as when minimized, gives a 1 x 1
        // back buffer.
        presentParams.backBufferWidth = std::uint32_t(std::max(clientRect.width(), 1));
        presentParams.backBufferHeight = std::uint32_t(std::max(clientRect.height(), 1));
        presentParams.fullScreenRefreshRate = 0;
    } else {
        presentParams.backBufferWidth = m.displayMode.width;
        presentParams.backBufferHeight = m.displayMode.height;
        // The refresh rate is taken from the full-screen half, which is also the current half in
        // this branch.
        presentParams.fullScreenRefreshRate = d3dSettings.fullscreen.displayMode.refreshRate;
    }
    // Without a combination the back buffer falls back to X8R8G8B8.
    presentParams.backBufferFormat = m.combo ? m.combo->backBufferFormat : FMT_X8R8G8B8;
    presentParams.presentationInterval = m.presentInterval;
}

HRESULT CD3DApplication::Initialize3DEnvironment() {
    return initialize3DEnvironment(true);
}

// Needs presentParams already built from the current half. It returns NOCOMPATIBLEDEVICES when the
// current half lacks an adapter, device or combination, or when there is no Direct3D object.
HRESULT CD3DApplication::createDevice() {
    const CD3DModeSettings& m = d3dSettings.current();
    if (!m.adapter || !m.device || !m.combo || !direct3d) return D3DAPPERR_NOCOMPATIBLEDEVICES;
    // A null reference device is only warned about; creation goes on.
    if (m.device->caps.primitiveMiscCaps & PMISCCAPS_NULLREFERENCE)
        displayErrorMessage(D3DAPPERR_NULLREFDEVICE, kMsgWarning);
    const std::uint32_t flags = behaviorOf(m.vertexProcessingType);
    HRESULT hr = direct3d->CreateDevice(m.adapter->adapterOrdinal, m.device->deviceType, focusWindow, flags,
                                        presentParams, &device);
    if (FAILED(hr)) {
        sysFiles.logDxError("CD3DApplication::Initialize3DEnvironment", hr, "CreateDevice failed\n");
        return hr;
    }
    // In windowed mode the window is put back to the saved rectangle after creation.
    if (windowed && window) window->SetWindowRect(windowRect);
    clipCursorForMode();
    device->GetDeviceCaps(deviceCaps);
    behaviorFlags = flags;
    const DeviceType type = m.device->deviceType;
    // For example, a HAL device with hardware vertex processing reads "HAL (HW VP): " followed by
    // the adapter description, cut to 89 characters when copied into deviceStats.
    std::string stats = type == DEVTYPE_HAL   ? "HAL"
                        : type == DEVTYPE_REF ? "REF"
                        : type == DEVTYPE_SW  ? "SW"
                                              : "";
    const bool hal = type == DEVTYPE_HAL;
    switch (m.vertexProcessingType) {
    case kVPSoftware:
        stats += " (SW VP)";
        break;
    case kVPMixed:
        stats += hal ? " (MIXED VP)" : " (simulated MIXED VP)";
        break;
    case kVPHardware:
        stats += hal ? " (HW VP)" : " (simulated HW VP)";
        break;
    case kVPPureHardware:
        stats += hal ? " (PURE HW VP)" : " (simulated PURE HW VP)";
        break;
    default:
        break;
    }
    if (hal) {
        copyTextBounded(adapterDescription, m.adapter->identifier.description.c_str(),
                        sizeof adapterDescription);
        stats += ": ";
        stats += adapterDescription;
    }
    copyTextBounded(deviceStats, stats.c_str(), sizeof deviceStats);
    device->GetBackBufferDesc(backBufferDesc);
    sysFiles.logInfo("CD3DApplication::Initialize3DEnvironment", "device: %s", deviceStats);
    sysFiles.logInfo(
        "CD3DApplication::Initialize3DEnvironment", "back buffer: %ux%u %s, %s, depth bits %u, %s",
        backBufferDesc.width, backBufferDesc.height, d3dFormatName(backBufferDesc.format),
        windowed ? "windowed" : "full screen", d3dDepthBits(presentParams.autoDepthStencilFormat),
        d3dMultisampleTypeName(presentParams.multiSampleType));

    // Each flag is set only after its step succeeds, so Cleanup3DEnvironment undoes only the steps
    // that were done. The device itself stays; the caller's clean-up releases it.
    hr = InitDeviceObjects();
    if (FAILED(hr)) {
        ReleaseDeviceObjects();
        return hr;
    }
    deviceObjectsInited = 1;
    hr = RestoreDeviceObjects();
    if (FAILED(hr)) {
        InvalidateDeviceObjects();
        return hr;
    }
    deviceObjectsRestored = 1;
    return plat::S_OK;
}

// Makes up to three tries. The first uses the stored settings (or none when applyStored is false),
// the second the best hardware modes, and the third the reference device in a window, tried only
// if the failed device was HAL. Between tries the failed device is cleaned up.
HRESULT CD3DApplication::initialize3DEnvironment(bool applyStored) {
    bool triedBestModes = false, triedReference = false;
    bool apply = applyStored;
    for (;;) {
        if (apply) {
            const HRESULT a = ApplyStoredVideoSettings();
            if (FAILED(a)) return a;
        }
        // Later passes apply the store again, now with chooseBestModes forcing a search, except
        // after the switch to reference. That pass keeps what FindBestWindowedMode filled in.
        apply = true;
        windowed = d3dSettings.modeWindowed;
        AdjustWindowForMode();
        BuildPresentParams();
        HRESULT hr = createDevice();
        if (SUCCEEDED(hr)) return hr;
        // The failed device type is read before the clean-up, because it decides whether the
        // reference try is made.
        const DeviceType failedType =
            d3dSettings.current().device ? d3dSettings.current().device->deviceType : 0;
        Cleanup3DEnvironment();
        if (!triedBestModes) {
            // Once with the best modes instead of the stored ones.
            triedBestModes = true;
            chooseBestModes = 1;
            continue;
        }
        if (!triedReference && failedType == DEVTYPE_HAL && FindBestWindowedMode(false, true)) {
            triedReference = true;
            windowed = 1;
            d3dSettings.modeWindowed = 1;
            AdjustWindowForMode();
            if (window) window->SetWindowRect(windowRect);
            // The player is warned before the slow reference device is tried.
            displayErrorMessage(hr, kMsgWarningSwitchedToRef);
            apply = false;
            continue;
        }
        // The last failure code is returned to the caller.
        return hr;
    }
}

// Each idle pass runs the same order: a settled size change, then handling of a lost device, then
// the timers, FrameMove when the scene moves, and RenderFrame.
HRESULT CD3DApplication::Render3DEnvironment() {
    if (!device) return D3DAPPERR_NOCOMPATIBLEDEVICES;
    // While the device is lost, a pending size change waits until it comes back.
    if (!deviceLost) {
        // A failed reset has been told and has closed the window; this pass then draws nothing.
        if (FAILED(settleSizeChange()) || !device) return plat::S_OK;
    }
    if (deviceLost) {
        // Each pass while lost sleeps 100 ms, so the device is polled about ten times a second.
        plat::sleepMilliseconds(100);
        HRESULT hr = device->TestCooperativeLevel();
        if (FAILED(hr)) {
            // The device is still lost; the next pass tries again.
            if (hr == plat::D3DERR_DEVICELOST) {
                sysFiles.logString("D3DERR_DEVICELOST\n");
                return hr;
            }
            if (hr == plat::D3DERR_DEVICENOTRESET) {
                sysFiles.logString("D3DERR_DEVICENOTRESET\n");
                // The desktop format may have changed while the device was lost, so a windowed
                // back buffer takes the current one.
                if (windowed) {
                    CD3DModeSettings& m = d3dSettings.current();
                    if (m.adapter && direct3d)
                        direct3d->GetAdapterDisplayMode(m.adapter->adapterOrdinal, m.displayMode);
                    presentParams.backBufferFormat = m.displayMode.format;
                }
                hr = Reset3DEnvironment();
                if (FAILED(hr)) {
                    sysFiles.logPrintf("FAIL Reset3DEnvironment = %i\n", int(hr));
                    // The user is told before the window closes.
                    displayErrorMessage(hr == plat::D3DERR_OUTOFVIDEOMEMORY ? hr : D3DAPPERR_RESETFAILED,
                                        kMsgError);
                }
                // A successful reset leaves deviceLost set; the next pass's cooperative-level
                // check clears it.
                return hr;
            }
            return hr;
        }
        deviceLost = 0;
    }
    const float appTime = dxTimer(kTimerApplication);
    const float elapsed = dxTimer(kTimerElapsed);
    // With no time passed since the last frame, a moving scene skips this pass entirely.
    if (elapsed == 0.0f && frameMoving) return plat::S_OK;
    // singleStep lets one FrameMove run while frame moving is off. It is cleared only when
    // FrameMove succeeds.
    if (frameMoving || singleStep) {
        time = appTime;
        elapsedTime = elapsed;
        HRESULT hr = FrameMove();
        if (FAILED(hr)) return hr;
        singleStep = 0;
    }
    HRESULT hr = RenderFrame();
    if (SUCCEEDED(hr)) return plat::S_OK;
    // A device lost while drawing switches the following passes to polling.
    if (hr == plat::D3DERR_DEVICELOST) deviceLost = 1;
    return hr;
}

// Runs in this order: invalidate, reset, read the back buffer again, clip the cursor, restore. The
// restored flag is cleared first, so a failure midway leaves it off.
HRESULT CD3DApplication::Reset3DEnvironment() {
    if (!device) return D3DAPPERR_RESETFAILED;
    deviceObjectsRestored = 0;
    HRESULT hr = InvalidateDeviceObjects();
    if (FAILED(hr)) {
        sysFiles.logDxError("CD3DApplication::Reset3DEnvironment", hr, "INVALIDATE ERROR\n");
        return hr;
    }
    // Reset is called up to 11 times, once plus ten retries 125 ms apart, so at most about 1.25 s
    // is spent waiting.
    int attemptsLeft = 10;
    while (FAILED(hr = device->Reset(presentParams))) {
        sysFiles.logDxError("CD3DApplication::Reset3DEnvironment", hr, "RESET ERROR (%i atmpts left)\n",
                            attemptsLeft);
        if (attemptsLeft == 0) return hr;
        --attemptsLeft;
        plat::sleepMilliseconds(125);
    }
    hr = device->GetBackBufferDesc(backBufferDesc);
    if (FAILED(hr)) {
        sysFiles.logDxError("CD3DApplication::Reset3DEnvironment", hr, "GETBACKBUFFER ERROR\n");
        return hr;
    }
    clipCursorForMode();
    hr = RestoreDeviceObjects();
    if (FAILED(hr)) {
        InvalidateDeviceObjects();
        return hr;
    }
    deviceObjectsRestored = 1;
    // Frame moving is off, so the restored objects would otherwise never show. The timer is
    // started and stopped around the single step.
    if (!frameMoving) {
        // The paused scene is drawn once with the new objects.
        singleStep = 1;
        dxTimer(kTimerStart);
        dxTimer(kTimerStop);
    }
    return plat::S_OK;
}

// Undoes the steps in reverse order, each only if its flag is set. The device pointer is cleared
// before Release, and a reference count above zero after it is reported as fatal.
void CD3DApplication::Cleanup3DEnvironment() {
    if (!device) return;
    if (deviceObjectsRestored) {
        deviceObjectsRestored = 0;
        InvalidateDeviceObjects();
    }
    if (deviceObjectsInited) {
        deviceObjectsInited = 0;
        ReleaseDeviceObjects();
    }
    Device* d = device;
    device = nullptr;
    if (d->Release() > 0) displayErrorMessage(D3DAPPERR_NONZEROREFCOUNT, kMsgError);
}

void CD3DApplication::noteSizeChange() {
    sizeChangePending = true;
    // Each notice pushes the deadline back. For example, notices at 1.00 s and 1.10 s with the
    // default 0.25 s make the change due at 1.35 s.
    sizeChangeDueAt = plat::secondsSinceStart() + sizeSettleSeconds;
}

HRESULT CD3DApplication::settleSizeChange() {
    // Nothing happens before the deadline; the pending flag stays set for a later pass.
    if (!sizeChangePending || plat::secondsSinceStart() < sizeChangeDueAt) return plat::S_OK;
    sizeChangePending = false;
    return HandlePossibleSizeChange();
}

HRESULT CD3DApplication::HandlePossibleSizeChange() {
    // ToggleFullscreen sets ignoreSizeChange, so the window changes it makes do not start a second
    // reset.
    if (ignoreSizeChange || !window) return plat::S_OK;
    const plat::window::Rect oldClient = clientRect;
    const plat::window::Rect newClient = window->GetClientRect();
    // In full screen the stored rectangles are left untouched, keeping the windowed placement for
    // the way back.
    if (!windowed) {
        // In full screen the back buffer follows the display mode, not the window.
        return plat::S_OK;
    }
    windowRect = window->GetWindowRect();
    clientRect = newClient;
    // The rectangles are updated even when the size is the same, but no reset is done then.
    if (oldClient.width() == newClient.width() && oldClient.height() == newClient.height()) return plat::S_OK;
    // An empty client area, as when minimized, gets no reset.
    if (newClient.width() <= 0 || newClient.height() <= 0) return plat::S_OK;
    HRESULT hr = plat::S_OK;
    // The game is paused around the reset so game speed is 0 while objects are rebuilt. The resume
    // below balances it even when the reset fails.
    pauseApp();
    presentParams.backBufferWidth = std::uint32_t(newClient.width());
    presentParams.backBufferHeight = std::uint32_t(newClient.height());
    if (device) {
        hr = Reset3DEnvironment();
        if (FAILED(hr))
            displayErrorMessage(hr == plat::D3DERR_OUTOFVIDEOMEMORY ? hr : D3DAPPERR_RESETFAILED, kMsgError);
    }
    resumeApp();
    return hr;
}

HRESULT CD3DApplication::ToggleFullscreen() {
    // The old adapter and device type are read before switching, to choose between a plain reset
    // and a full rebuild.
    const CD3DModeSettings& before = d3dSettings.current();
    const std::uint32_t oldAdapter = before.adapter ? before.adapter->adapterOrdinal : 0;
    const DeviceType oldType = before.device ? before.device->deviceType : 0;
    // The windowed placement is saved before leaving the window, so it can be put back on return.
    if (windowed && window) {
        windowRect = window->GetWindowRect();
        clientRect = window->GetClientRect();
    }
    pauseApp();
    ignoreSizeChange = 1;
    windowed = !windowed;
    d3dSettings.modeWindowed = windowed;
    AdjustWindowForMode();
    HRESULT hr;
    const CD3DModeSettings& after = d3dSettings.current();
    // The same adapter and device type allow a reset with new present parameters. Anything else
    // needs the device torn down and made again.
    if (device && after.adapter && after.device && after.adapter->adapterOrdinal == oldAdapter &&
        after.device->deviceType == oldType) {
        BuildPresentParams();
        hr = Reset3DEnvironment();
    } else {
        Cleanup3DEnvironment();
        // The stored settings are not applied again: they would undo the toggle.
        hr = initialize3DEnvironment(false);
    }
    ignoreSizeChange = 0;
    sysFiles.logInfo("CD3DApplication::ToggleFullscreen", "%s: %s",
                     windowed ? "to a window" : "to full screen",
                     SUCCEEDED(hr) ? "done" : plat::resultName(hr));
    if (SUCCEEDED(hr)) {
        if (windowed && window) window->SetWindowRect(windowRect);
        resumeApp();
        return plat::S_OK;
    }
    // A failed switch to full screen falls back to the saved window before the fatal box. The
    // box's code is what the caller gets.
    if (!windowed) {
        windowed = 1;
        d3dSettings.modeWindowed = 1;
        AdjustWindowForMode();
        if (window) window->SetWindowRect(windowRect);
    }
    resumeApp();
    return displayErrorMessage(hr == plat::D3DERR_OUTOFVIDEOMEMORY ? hr : D3DAPPERR_RESETFAILED, kMsgError);
}
