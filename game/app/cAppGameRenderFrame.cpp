// The frame: present the previous one, draw the shown screen or the battle, the message box, the fade and
// the frame-rate text, then save a requested screenshot before the next present and flush.
#include "game/app/cAppGame.h"

#include <cstdio>
#include <vector>

#include "common/core/cSysFiles.h"
#include "common/core/dxTimer.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/frameStats.h"
#include "common/engine/gameD3Dfont.h"
#include "common/engine/screenshot.h"
#include "game/app/frameRateText.h"
#include "game/ui/uiGlobals.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Buffers.h"
#include "platform/gfx/Device.h"

namespace gfx = plat::gfx;

std::uint32_t frameRateColour(float fps) {
    if (fps > 15.0f) return 0xff80ffffu;
    if (fps > 10.0f) return 0xffffffffu;
    if (fps > 5.0f) return 0xffffff00u;
    if (fps > 2.0f) return 0xffffd010u;
    return 0xff800000u;
}

void cAppGame::saveRequestedScreenshot() {
    if (!screenshotRequest) return;
    screenshotRequest = 0;
    const double start = plat::secondsSinceStart();
    cSysFiles::createFolder(sysFiles.screenshotsFolder);
    // The camera's line comes first: whoever finds the picture finds the line with it.
    if (!shownScreen() && battleSceneReady()) logCameraView();
    lastScreenshot = saveScreenshot(device, sysFiles.screenshotsFolder.c_str(), "ingame", 1);
    // The seconds the save took are not game time: the next frame's step starts after it.
    frameTimeBase += float(plat::secondsSinceStart() - start);
}

void cAppGame::flushCommands() {
    // The event query makes the driver start on the frame now, so the processor does not run ahead.
    gfx::Query* query = nullptr;
    if (plat::FAILED(device->CreateQuery(gfx::QUERYTYPE_EVENT, &query)) || !query) return;
    if (plat::SUCCEEDED(query->Issue(gfx::ISSUE_END))) query->GetData(nullptr, 0, gfx::GETDATA_FLUSH);
    query->Release();
}

HRESULT cAppGame::RenderFrame() {
    if (!device) return plat::E_FAIL;
    if (deviceObjectsReleased) return plat::S_OK;
    // The counters hold what the previous frame drew; this frame counts from 0.
    lastFrameDrawCalls = frameDrawCalls.exchange(0);
    lastFrameTriangles = frameTriangles.exchange(0);
    HRESULT hr = device->Present();
    if (hr == plat::D3DERR_DEVICELOST || plat::FAILED(hr)) return hr;
    renderStates.SetCull(gfx::CULL_CCW);
    renderPass = 0;
    if (plat::FAILED(hr = device->BeginScene())) return hr;
    {
        plat::CriticalSectionLock lock(frameLock);
        sceneInProgress = 1;
        const double submitStart = plat::secondsSinceStart();
        if (gameScreenTemplate* screen = shownScreen()) {
            screen->Render(device);
            if (showSplash && fontSmall) {
                char version[32];
                std::snprintf(version, sizeof version, "ver: %u.%03u", 0u, 5u);
                fontSmall->DrawText(10.0f, 10.0f, 0xFFFFFFFFu, version, 0, 0xFF101010u, 1.0f);
            }
        } else if (battleSceneReady()) {
            renderBattleScene();
            renderOverlay();
        } else {
            device->Clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, kClearColor, 1.0f, 0);
        }
        if (messageBox.isOpen() && fontMedium) messageBox.Render(device, fontMedium.get(), nullptr, uiSprite);
        if (fadeState != 0 && fadeVisible) fadeRect.Render(device, true);
        if (fontSmall)
            fontSmall->DrawText(float(backBufferDesc.width) * 0.5f - 101.0f, 5.0f, frameRateColour(fps),
                                frameStats, fontRight, 0xFF101010u, 1.0f);
        device->EndScene();
        lastFrameSubmitSeconds = plat::secondsSinceStart() - submitStart;
        sceneInProgress = 0;
        UpdateStats(statsPageShown ? deviceStats : nullptr);
    }
    // The back buffer is read before the next present, which leaves it undefined.
    saveRequestedScreenshot();
    if (!firstFrameChecked) {
        // One look at the back buffer tells the log that drawing reaches it.
        firstFrameChecked = true;
        std::vector<std::uint32_t> pixels;
        std::uint32_t w = 0, h = 0;
        if (plat::SUCCEEDED(device->ReadBackBuffer(pixels, w, h)) && !pixels.empty())
            sysFiles.logInfo("cAppGame::RenderFrame", "first frame %ux%u, centre colour %08X", w, h,
                             pixels[std::size_t(h / 2) * w + w / 2]);
    }
    flushCommands();
    // The loading thread gets processor time while it builds the battle: the loading screen is drawn some
    // twenty times a second, as the software rasterizer's threads would otherwise take most of the cores.
    if (loaderRunning()) plat::sleepMilliseconds(50);
    return plat::S_OK;
}
