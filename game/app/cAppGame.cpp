// The game application's start-up, device-object slots and frame.
#include "game/app/cAppGame.h"

#include "common/core/CD3DDeviceList.h"
#include "common/core/cSysFiles.h"
#include "common/core/dxTimer.h"
#include "common/core/userSettings.h"
#include "common/ships/libDevice.h"
#include "common/ships/libWeapons.h"

#include <algorithm>
#include <string>

using plat::FAILED;
using plat::SUCCEEDED;

cAppGame::cAppGame() {
    sysFiles.initFolders();
    ArcadeMode = 0;
    sysFiles.logPrintf("application started (%u.%03u) (test)\n", 0u, 5u);
    gameSpeed = gameSpeedSaved = 1.0f;
    frameTimeBase = dxTimer(kTimerAbsolute);
    weaponLib.LoadData();
    deviceLib.LoadDevices();
    loadSettings(kSettingsAll);
    logCurrentSettings();
    d3dDeviceList.usesDepthBuffer = 1;
    if (videoModeSettings.isWindowed) {
        const int w = videoModeSettings.wWindowWidth ? videoModeSettings.wWindowWidth : 1600;
        const int h = videoModeSettings.wWindowHeight ? videoModeSettings.wWindowHeight : 900;
        // The stored size fits the work area; the window is centred on it again.
        int minW = 1600, minH = 900;
        minimumClientSize(minW, minH);
        const plat::window::Rect work = plat::window::workArea(0);
        windowWidth = std::clamp(w, minW, std::max(minW, work.width()));
        windowHeight = std::clamp(h, minH, std::max(minH, work.height()));
        windowX = work.left + (work.width() - windowWidth) / 2;
        windowY = work.top + (work.height() - windowHeight) / 2;
    }
    weatherTimer = std::make_unique<cIntervalTimer>(361.67f);
    originShiftTimer = std::make_unique<cIntervalTimer>(15.326f);
    hudPageTimer = std::make_unique<cIntervalTimer>(0.1196f);
    detectionTimer = std::make_unique<cIntervalTimer>(0.9715f);
    contactsTimer = std::make_unique<cIntervalTimer>(2.1323f);
    shortTimer = std::make_unique<cIntervalTimer>(0.0586f);
}

cAppGame::~cAppGame() {
    // The frame's teardown calls the slots, which belong to this object: run it while it still exists.
    Cleanup3DEnvironment();
}

HRESULT cAppGame::AcceptDeviceCaps(const plat::gfx::Caps& caps, std::uint32_t behaviorFlags,
                                   plat::gfx::Format, plat::gfx::Format) {
    // A pure device needs N-patches wherever it has RT patches.
    const bool rtPatches = caps.devCaps & 0x400000u, nPatches = caps.devCaps & 0x1000000u;
    if ((behaviorFlags & plat::gfx::CREATE_PUREDEVICE) && rtPatches && !nPatches) return plat::E_FAIL;
    return plat::S_OK;
}

HRESULT cAppGame::InitDeviceObjects() {
    std::string report;
    const std::uint32_t bytes = device ? device->GetAvailableTextureMem() : 0;
    describeVideoSettings(report, bytes ? int(bytes / (1024 * 1024)) : -1, device);
    sysFiles.logPrintf("video settings:%s\n", report.c_str());
    return plat::S_OK;
}

HRESULT cAppGame::RestoreDeviceObjects() {
    gameSpeed = speedBeforeInvalidate;
    // The windowed size is kept for the next start when it changed.
    if (windowed && (videoModeSettings.wWindowWidth != std::int32_t(backBufferDesc.width) ||
                     videoModeSettings.wWindowHeight != std::int32_t(backBufferDesc.height))) {
        videoModeSettings.wWindowWidth = std::int32_t(backBufferDesc.width);
        videoModeSettings.wWindowHeight = std::int32_t(backBufferDesc.height);
        saveSettings(kSettingsVideo);
    }
    return plat::S_OK;
}

HRESULT cAppGame::InvalidateDeviceObjects() {
    // The game stands still while its device objects are away; the restore puts the speed back.
    speedBeforeInvalidate = gameSpeed;
    gameSpeed = 0.0f;
    return plat::S_OK;
}

HRESULT cAppGame::ReleaseDeviceObjects() {
    return plat::S_OK;
}

HRESULT cAppGame::FrameMove() {
    const float now = dxTimer(kTimerAbsolute);
    frameTimeNow = now;
    frameTimeRaw = std::max(0.0f, now - frameTimeBase);
    frameTimeBase = now;
    frameTimeSmoothed = (3.0f * frameTimeSmoothed + frameTimeRaw) / 4.0f;
    battleStep = std::min(16.0f, gameSpeed * frameTimeSmoothed);
    if (shortTimer->isDue(now)) {
    }
    return plat::S_OK;
}

HRESULT cAppGame::RenderFrame() {
    if (!device) return plat::E_FAIL;
    HRESULT hr = device->Present();
    if (hr == plat::D3DERR_DEVICELOST) return hr;
    plat::CriticalSectionLock lock(frameLock);
    if (FAILED(hr = device->BeginScene())) return hr;
    device->Clear(0, nullptr, plat::gfx::CLEAR_TARGET | plat::gfx::CLEAR_ZBUFFER, kClearColor, 1.0f, 0);
    device->EndScene();
    UpdateStats(deviceStats);
    if (!firstFrameChecked) {
        // One look at the back buffer tells the log that drawing reaches it.
        firstFrameChecked = true;
        std::vector<std::uint32_t> pixels;
        std::uint32_t w = 0, h = 0;
        if (SUCCEEDED(device->ReadBackBuffer(pixels, w, h)) && !pixels.empty())
            sysFiles.logInfo("cAppGame::RenderFrame", "first frame %ux%u, centre colour %08X", w, h,
                             pixels[std::size_t(h / 2) * w + w / 2]);
    }
    return plat::S_OK;
}

HRESULT cAppGame::ShutdownApp() {
    plat::CriticalSectionLock lock(frameLock);
    deviceLib.Clear();
    weaponLib.Clear();
    sysFiles.logInfo("cAppGame::ShutdownApp", "application closed");
    sysFiles.reset();
    return plat::S_OK;
}

long cAppGame::HandleWindowMessage(const plat::window::Message& msg) {
    if (msg.kind == plat::window::MessageKind::KeyDown && msg.key == plat::window::Key::Escape) {
        plat::window::Message close;
        close.kind = plat::window::MessageKind::Close;
        return CD3DApplication::HandleWindowMessage(close);
    }
    if (msg.kind == plat::window::MessageKind::MouseMove) SetCursorIfChanged(mainCursor.get());
    return CD3DApplication::HandleWindowMessage(msg);
}
