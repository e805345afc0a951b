// The game application's start-up, device-object steps and frame.
#include "game/app/cAppGame.h"

#include "common/gunnery/battleOrigin.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/sea/cEmtSystem.h"
#include "common/sea/cBbdSystem.h"
#include "common/ships/gameSide.h"
#include "common/ships/unitEmitterSource.h"

#include "common/core/CD3DDeviceList.h"
#include "common/core/cSysFiles.h"
#include "common/core/dxTimer.h"
#include "common/core/userSettings.h"
#include "common/engine/XD3DMesh.h"
#include "common/engine/cDynBufferPool.h"
#include "common/engine/cEffect.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/effectParameters.h"
#include "common/engine/frameStats.h"
#include "common/engine/gameModelLod.h"
#include "common/engine/libCrew.h"
#include "common/engine/libTex.h"
#include "common/engine/screenshot.h"
#include "common/engine/vertexDecls.h"
#include "common/sea/cGameEnvironment.h"
#include "common/ships/gameCalendar.h"
#include "common/ships/libDevice.h"
#include "common/ships/libWeapons.h"
#include "platform/gfx/Effect.h"

#include <algorithm>
#include <string>

using plat::FAILED;
using plat::SUCCEEDED;

std::uint8_t deviceObjectsReleased = 0;
std::uint8_t screenshotRequest = 0;
std::uint8_t wireframeView = 0;

namespace {

// The application effects: the global, its file, its name in the log, and its handle table.
struct appEffect {
    cEffect& effect;
    const char* file;
    const char* logName;
};

std::int32_t availableTextureMB(plat::gfx::Device* device) {
    return device ? std::int32_t(device->GetAvailableTextureMem() / 1048576u) : 0;
}

} // namespace

cAppGame::cAppGame() {
    deviceObjectsReleased = 0;
    sysFiles.initFolders();
    ArcadeMode = 0;
    sysFiles.logPrintf("application started (%u.%03u) (test)\n", 0u, 5u);
    gameSpeed = gameSpeedSaved = 1.0f;
    frameTimeBase = dxTimer(kTimerAbsolute);
    weaponLib.LoadData();
    deviceLib.LoadDevices();
    bindShipsToEmitters();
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

template <class F> void cAppGame::forEachMesh(F&& f) {
    for (XD3DMesh* m : {meshCourseWind.get(), meshCourse.get(), meshWakes.get(), meshHitPlane.get(),
                        meshHitLine.get(), meshHitNormal.get(), meshPoint.get()})
        if (m) f(*m);
}

HRESULT cAppGame::AcceptDeviceCaps(const plat::gfx::Caps& caps, std::uint32_t behaviorFlags,
                                   plat::gfx::Format, plat::gfx::Format) {
    // A pure device needs N-patches wherever it has RT patches.
    const bool rtPatches = caps.devCaps & 0x400000u, nPatches = caps.devCaps & 0x1000000u;
    if ((behaviorFlags & plat::gfx::CREATE_PUREDEVICE) && rtPatches && !nPatches) return plat::E_FAIL;
    return plat::S_OK;
}

HRESULT cAppGame::InitDeviceObjects() {
    const std::uint32_t width = backBufferDesc.width, height = backBufferDesc.height;
    // A device made anew (a change of adapter or video mode goes through the release) draws again.
    deviceObjectsReleased = 0;
    texMemStartMB = availableTextureMB(device);
    std::string report;
    describeVideoSettings(report, texMemStartMB ? texMemStartMB : -1, device);
    if (!report.empty()) sysFiles.logPrintf("video settings:%s\n", report.c_str());

    createVertexDecls(device);
    renderStates.Attach(device);
    gameCamera.SetScreenSize(width, height);
    // Field of view (radians), near and far plane (metres); sizes 0 take the whole back buffer.
    gameCamera.SetViewportPreset(0, 0.6283185f, 1.852f, 23150.0f, 0, 0, 0, 0);
    gameCamera.SetViewportPreset(1, 0.05235988f, 92.6f, 23150.0f, 0, 0, 0, 0);
    gameCamera.SetViewportPreset(2, 0.6283185f, 0.01852f, 23150.0f, 0, 0, 0, 0);
    gameCamera.SetViewportPreset(3, 0.05235988f, 18.52f, 23150.0f, 0, 0, 0, 0);
    gameCamera.SetViewportPreset(4, 0.6283185f, 1.852f, 1852.0f, 0, 0, 0, 0);
    gameCamera.SetViewportPreset(6, 0.6283185f, 1.852f, 1852.0f, 200, 30, width - 230, height - 60);

    const appEffect effects[] = {{effTextured, "textured.hlsl", "effEnsign"},
                                 {effNormalMap, "normalmap.hlsl", "effMainMesh"},
                                 {effSimple, "simple.hlsl", "effColorOnly"}};
    for (const appEffect& e : effects) {
        e.effect.Init(device, e.file, 0);
        if (!e.effect.valid)
            sysFiles.logError("cAppGame::InitDeviceObjects", "ERROR: %s NOT created", e.logName);
    }
    lookUpParameters(effTextured, effEnsignParams);
    lookUpParameters(effNormalMap, effMainMeshParams);
    lookUpParameters(effSimple, effColorOnlyParams);

    struct meshFile {
        std::unique_ptr<XD3DMesh>& mesh;
        const char* file;
        const char* texture;
    };
    const meshFile meshes[] = {{meshCourse, "course.x", ""},  {meshCourseWind, "course.x", "wind.tga"},
                               {meshWakes, "wakes3.x", ""},   {meshHitPlane, "hitpln.x", ""},
                               {meshHitLine, "hitlin.x", ""}, {meshHitNormal, "hitnrm.x", ""}};
    for (const meshFile& m : meshes) {
        if (!m.mesh) m.mesh = std::make_unique<XD3DMesh>();
        m.mesh->Create(device, m.file, 0, false, m.texture);
    }
    for (int i = 0; i < 8; ++i) {
        const std::string name = "hit" + std::to_string(i + 1) + ".tga";
        texLib.AddTex(device, name.c_str(), hitTextures[i], 3, 0, false, true, 0);
    }
    if (!meshPoint) meshPoint = std::make_unique<XD3DMesh>();
    meshPoint->Create(device, "point.x", 0, false, "");

    // The shadow map's effect, loaded here until the shadow map itself takes it over.
    effShadow.Init(device, "shadow.hlsl", 0);
    return plat::S_OK;
}

HRESULT cAppGame::RestoreDeviceObjects() {
    using namespace plat::gfx;
    const std::uint32_t width = backBufferDesc.width, height = backBufferDesc.height;
    renderStates.Attach(device);
    device->SetRenderState(RS_DITHERENABLE, 1);
    renderStates.SetLighting(true);
    renderStates.SetZ(true, true);
    renderStates.SetCull(CULL_CCW);
    device->SetRenderState(RS_AMBIENT, 0xFF808080u);
    device->SetSamplerState(0, SAMP_MINFILTER, TEXF_LINEAR);
    device->SetSamplerState(0, SAMP_MAGFILTER, TEXF_LINEAR);

    for (cEffect* e : {&effTextured, &effNormalMap, &effSimple, &effShadow})
        e->OnResetDevice();
    if (effNormalMap.valid) {
        const float diffuse[4] = {0.75f, 0.75f, 0.75f, 1.0f}, ambient[4] = {0.5f, 0.5f, 0.5f, 1.0f},
                    specular[4] = {0.4f, 0.4f, 0.4f, 1.0f};
        effNormalMap.effect->SetVector(effMainMeshParams.fvDiffuse, diffuse);
        effNormalMap.effect->SetVector(effMainMeshParams.fvAmbient, ambient);
        effNormalMap.effect->SetVector(effMainMeshParams.fvSpecular, specular);
        effNormalMap.effect->SetFloat(effMainMeshParams.fSpecularPower, 5.0f);
    }

    if (FAILED(
            texLib.AddTexAsTarget(device, "screenbuffer", int(width), int(height), false, screenBufferTex)))
        screenBufferTex = -1;

    gameCamera.SetScreenSize(width, height);
    gameCamera.SetViewPreset(0, true);
    device->SetTransform(TS_VIEW, &gameCamera.view);
    device->SetTransform(TS_PROJECTION, &gameCamera.projection);

    renderStates.SetWireframe(wireframeView != 0);
    forEachMesh([this](XD3DMesh& m) { m.RestoreD3Dobj(device); });
    crewLib.Restore(device);

    // The speed the player had before the reset comes back (never a paused battle un-paused).
    gameSpeed = speedBeforeInvalidate;
    // The windowed size is kept for the next start when it changed.
    if (windowed && (videoModeSettings.wWindowWidth != std::int32_t(width) ||
                     videoModeSettings.wWindowHeight != std::int32_t(height))) {
        videoModeSettings.wWindowWidth = std::int32_t(width);
        videoModeSettings.wWindowHeight = std::int32_t(height);
        saveSettings(kSettingsVideo);
    }
    return plat::S_OK;
}

HRESULT cAppGame::InvalidateDeviceObjects() {
    texLib.Release(screenBufferTex);
    forEachMesh([](XD3DMesh& m) { m.InvalidateD3Dobj(); });
    for (cEffect* e : {&effTextured, &effNormalMap, &effSimple, &effShadow})
        e->OnLostDevice();
    crewLib.Invalidate();
    // The game stands still while its device objects are away; the restore puts the speed back.
    speedBeforeInvalidate = gameSpeed;
    gameSpeed = 0.0f;
    return plat::S_OK;
}

HRESULT cAppGame::ReleaseDeviceObjects() {
    plat::CriticalSectionLock lock(frameLock);
    deviceObjectsReleased = 1;
    for (cEffect* e : {&effTextured, &effNormalMap, &effSimple, &effShadow})
        e->Release();
    effEnsignParams = {};
    effMainMeshParams = {};
    effColorOnlyParams = {};
    releaseVertexDecls();
    texLib.Release(screenBufferTex);
    forEachMesh([](XD3DMesh& m) { m.DeleteD3Dobj(); });
    // The crew figures give their meshes back before the mesh library empties.
    crewLib.Clear();
    sysMeshLib.Clear();
    dynBufferPool.clearDynBuffers();
    texLib.Reset();
    for (int& h : hitTextures)
        h = -1;
    return plat::S_OK;
}

void cAppGame::advanceShips() {
    const float step = battleStep, speed = gameSpeed;
    if (step > 0.0f)
        for (cGameOneUnitData& ship : gameUnits)
            if (ship.active) ship.updateState(&step);
    if (ShowParticles)
        for (cGameOneUnitData& ship : gameUnits)
            if (ship.active) {
                ship.updateBowSpray(&step);
                ship.emitFunnelSmoke(&step);
            }
    for (cGameOneUnitData& ship : gameUnits)
        if (ship.active) ship.updateMovement(device, &step, &speed);
}

void cAppGame::shiftOriginIfFar() {
    shiftBattleOrigin(kMaxUnits);
}

HRESULT cAppGame::FrameMove() {
    const float now = dxTimer(kTimerAbsolute);
    frameTimeNow = now;
    frameTimeRaw = std::max(0.0f, now - frameTimeBase);
    frameTimeBase = now;
    frameTimeSmoothed =
        frameTimeSmoothed == 0.0f ? frameTimeRaw : (3.0f * frameTimeSmoothed + frameTimeRaw) * 0.25f;
    battleStep = std::min(16.0f, gameSpeed * frameTimeSmoothed);
    if (battleStep > 0.0f) battleCalendar.advance(battleStep);
    battleTime += battleStep;

    if (shortTimer->isDue(now)) {
    }
    if (hudPageTimer->isDue(now)) {
    }
    if (detectionTimer->isDue(now)) {
        texMemFreeMB = availableTextureMB(device);
        texMemUsedMB = texMemStartMB - texMemFreeMB;
    }
    if (contactsTimer->isDue(now)) {
        for (gameSide& side : gameSides)
            side.updateSquads();
    }
    if (originShiftTimer->isDue(now)) {
        shiftOriginIfFar();
        gameEnvironment.UpdateSun(battleCalendar.universalTime());
    }
    if (weatherTimer->isDue(now)) gameEnvironment.ChangeWindTarget();

    advanceShips();

    gameEnvironment.UpdateWind(battleStep);
    emtSystem.update(battleStep);
    if (ShowParticles) {
        const plat::dx::Vector3 wind{gameEnvironment.windVector[0], gameEnvironment.windVector[1],
                                     gameEnvironment.windVector[2]};
        const plat::dx::Vector3 eye = gameCamera.eye;
        for (cBbdSystem* system : {&bbdParticles, &bbdMarkers, &bbdFoam})
            system->Update(battleStep, wind, gameCamera.forward, eye);
    }
    // The models' light and switches come from the environment and the game each frame.
    for (int i = 0; i < 3; ++i)
        modelScene.sunColor[i] = gameEnvironment.sunColor[i];
    modelScene.intensity = gameEnvironment.lightLevel;
    modelScene.ambientFactor = gameEnvironment.ambientTerm;
    modelScene.wireframe = wireframeView;
    gameCamera.visibilityFactor = gameEnvironment.visibility;
    gameCamera.Update(frameTimeSmoothed, false, gameEnvironment.waveHeight);
    if (device) device->SetTransform(plat::gfx::TS_VIEW, &gameCamera.view);
    return plat::S_OK;
}

HRESULT cAppGame::RenderFrame() {
    if (!device) return plat::E_FAIL;
    if (deviceObjectsReleased) return plat::S_OK;
    // The counters hold what the previous frame drew; this frame counts from 0.
    lastFrameDrawCalls = frameDrawCalls.exchange(0);
    lastFrameTriangles = frameTriangles.exchange(0);
    HRESULT hr = device->Present();
    if (hr == plat::D3DERR_DEVICELOST) return hr;
    {
        plat::CriticalSectionLock lock(frameLock);
        if (FAILED(hr = device->BeginScene())) return hr;
        device->Clear(0, nullptr, plat::gfx::CLEAR_TARGET | plat::gfx::CLEAR_ZBUFFER, kClearColor, 1.0f, 0);
        device->EndScene();
    }
    if (screenshotRequest) {
        screenshotRequest = 0;
        cSysFiles::createFolder(sysFiles.screenshotsFolder);
        lastScreenshot = saveScreenshot(device, sysFiles.screenshotsFolder.c_str(), "ingame", 1);
    }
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
    meshCourseWind.reset();
    meshCourse.reset();
    meshWakes.reset();
    meshHitPlane.reset();
    meshHitLine.reset();
    meshHitNormal.reset();
    meshPoint.reset();
    weatherTimer.reset();
    originShiftTimer.reset();
    hudPageTimer.reset();
    detectionTimer.reset();
    contactsTimer.reset();
    shortTimer.reset();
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
