// The game application's start-up, device-object steps and frame.
#include "game/app/cAppGame.h"

#include "common/core/cThread.h"
#include "common/core/uiTextTable.h"
#include "common/engine/CXFileEntity.h"
#include "common/gunnery/battleOrigin.h"
#include "common/sea/cSeaPlane.h"
#include "common/sea/cSkyPlane.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameBattleLoader.h"
#include "platform/base/Clock.h"
#include "platform/base/Random.h"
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
#include "common/engine/cShadowMap.h"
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
#include <cmath>
#include <string>

using plat::FAILED;
using plat::SUCCEEDED;
namespace dx = plat::dx;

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
    // The loading thread works on this object: it must be gone first, device or not.
    stopScenarioLoading();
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
    // A battle's world comes back with the device; while the loading thread builds it, it does that.
    if (!loaderRunning) {
        if (seaPlane.initialised) seaPlane.CreateTargets(device);
        skyPlane.RestoreD3Dobj(device);
        for (cBbdSystem* system : {&bbdParticles, &bbdFoam, &bbdMarkers})
            system->RestoreD3Dobj(device);
        for (cGameOneUnitData& ship : gameUnits)
            ship.RestoreDeviceObjects(device);
    }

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
    // The loading thread builds ships, sea and sky on this device: a reset stops it first.
    stopScenarioLoading();
    texLib.Release(screenBufferTex);
    forEachMesh([](XD3DMesh& m) { m.InvalidateD3Dobj(); });
    for (cEffect* e : {&effTextured, &effNormalMap, &effSimple, &effShadow})
        e->OnLostDevice();
    crewLib.Invalidate();
    seaPlane.Invalidate();
    skyPlane.InvalidateD3Dobj();
    for (cBbdSystem* system : {&bbdParticles, &bbdFoam, &bbdMarkers})
        system->ReleaseBuffers();
    shadowMap.InvalidateD3Dobj();
    for (cGameOneUnitData& ship : gameUnits)
        ship.InvalidateDeviceObjects();
    // The game stands still while its device objects are away; the restore puts the speed back.
    speedBeforeInvalidate = gameSpeed;
    gameSpeed = 0.0f;
    return plat::S_OK;
}

HRESULT cAppGame::ReleaseDeviceObjects() {
    // The loading thread builds ships, sea and sky on this device: it stops before anything is released.
    stopScenarioLoading();
    plat::CriticalSectionLock lock(frameLock);
    deviceObjectsReleased = 1;
    battleReady = 0;
    seaPlane.Release();
    skyPlane.DeleteD3Dobj();
    for (cBbdSystem* system : {&bbdParticles, &bbdFoam, &bbdMarkers})
        system->InvalidateD3Dobj();
    for (cEffect* e : {&effTextured, &effNormalMap, &effSimple, &effShadow})
        e->Release();
    effEnsignParams = {};
    effMainMeshParams = {};
    effColorOnlyParams = {};
    releaseVertexDecls();
    texLib.Release(screenBufferTex);
    forEachMesh([](XD3DMesh& m) { m.DeleteD3Dobj(); });
    shadowMap.InvalidateD3Dobj();
    emtSystem.clear();
    // The ships and the crew figures give their meshes back before the mesh library empties.
    for (cGameOneUnitData& ship : gameUnits)
        ship.DeleteDeviceObjects();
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
    runFade();
    // While the loading screen is up the loading thread owns the battle: the tick only starts it.
    if (showLoading) {
        if (loaderRunning)
            plat::sleepMilliseconds(1);
        else
            startScenarioLoading();
        return plat::S_OK;
    }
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
    if (seaVisible && seaPlane.initialised) {
        seaPlane.PlaceGrid();
        seaPlane.Update(device, battleStep, false);
    }
    if (seaPlane.initialised) skyPlane.FollowCamera();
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
        renderPass = 0;
        if (battleSceneReady())
            renderBattleScene();
        else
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
    battleReady = 0;
    for (cGameOneUnitData& ship : gameUnits)
        ship.Clear();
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

void cAppGame::setLoadingLine(int line, const std::string& text) {
    if (line < 0 || line > 1) return;
    std::lock_guard<std::mutex> guard(loadingTextLock);
    loadingLines[line] = text;
}

std::string cAppGame::loadingLine(int line) const {
    if (line < 0 || line > 1) return {};
    std::lock_guard<std::mutex> guard(loadingTextLock);
    return loadingLines[line];
}

void cAppGame::runFade() {
    const float dt = frameTimeSmoothed;
    switch (fadeState.load()) {
    case 1: {
        const float v = fadeValue + fadeRate * dt;
        fadeValue = std::min(v, 1.0f);
        if (v > 1.0f) fadeState = 2;
        break;
    }
    case 2: {
        const float v = fadeValue - fadeRate * dt;
        fadeValue = std::max(v, 0.0f);
        if (v < 0.0f) {
            fadeState = 0;
            fadeVisible = 0;
        }
        break;
    }
    default:
        break;
    }
}

bool cAppGame::startScenarioLoading() {
    // A worker of the previous battle may still be waiting for its fade-in.
    stopScenarioLoading();
    if (busyCursor) SetCursorIfChanged(busyCursor.get());
    setLoadingLine(0, getUIText(73));
    setLoadingLine(1, gameScenario.descriptionLines.empty() ? std::string() : gameScenario.description());
    loadingPercent = 0;
    abortLoading = 0;
    loaderRunning = 1;
    loaderThreadAlive = 1;
    cThread record("loadScen");
    record.setMethod(this, &cAppGame::OneTimeScenarioInit);
    record.threadHandle = startThread(threadTrampoline, &record);
    if (record.threadHandle < 0) {
        loaderThreadAlive = 0;
        loaderRunning = 0;
        showLoading = 0;
        sysFiles.logError("cAppGame::startScenarioLoading",
                          "the scenario could not be loaded: no loading thread");
        return false;
    }
    record.waitStarted();
    return true;
}

void cAppGame::stopScenarioLoading() {
    if (!loaderThreadAlive) return;
    abortLoading = 1;
    while (loaderThreadAlive)
        plat::sleepMilliseconds(10);
}

void cAppGame::fadeAndWait(float from, float rate, std::int32_t state) {
    fadeValue = from;
    fadeRate = rate;
    fadeVisible = 1;
    fadeState = state;
    while (fadeState == state && !abortLoading)
        plat::sleepMilliseconds(1);
}

void cAppGame::setInitialCamera() {
    const std::int32_t f = focusedUnit;
    if (f < 0 || f >= kMaxUnits) return;
    const cGameOneUnitData& F = gameUnits[f];
    const dx::Vector3 P = F.position;
    dx::Vector3 eye, target;
    const std::int32_t k = F.contactCount > 0 ? F.contacts[0].ship : -1;
    if (k < 0 || k >= kMaxUnits) {
        dx::Vector3 d{gameEnvironment.sunDirection[0], 0.0f, gameEnvironment.sunDirection[2]};
        const float length = std::sqrt(d.x * d.x + d.z * d.z);
        if (length > 0.0f) d = d * (1.0f / length);
        const float a = float(plat::random15()) * 4.79369e-05f - 0.7853982f;
        d = {d.x * std::cos(a) + d.z * std::sin(a), 0.0f, -d.x * std::sin(a) + d.z * std::cos(a)};
        target = P + d * 10000.0f;
        eye = P - d * F.physics.hullLength;
        eye.y += 4.0f * F.physics.height;
    } else {
        const cGameOneUnitData& K = gameUnits[k];
        dx::Vector3 d = K.position - P;
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (length > 0.0f) d = d * (1.0f / length);
        eye = P - d * 350.0f;
        eye.y = 25.0f;
        eye += dx::Vector3{d.z, 0.0f, -d.x} * 100.0f;
        target = {K.position.x, K.physics.height, K.position.z};
    }
    gameCamera.SetView(eye, target, dx::Vector3{0.0f, 1.0f, 0.0f});
    gameCamera.SetTargetAtDistance(P);
}

void cAppGame::OneTimeScenarioInit() {
    battleReady = 0;
    sysFiles.logPrintf("Start of loading scenario data thread\n");
    // Sea, sky and billboards are device objects: a run without a device builds the ships only.
    if (device) {
        skyPlane.Init(device, 22224.0f, 1852.0f);
        seaPlane.Reset(device);
        seaPlane.Init(device, true);
        for (cBbdSystem* system : {&bbdParticles, &bbdMarkers, &bbdFoam})
            system->InitBbd(device, 1024);
    }
    gameSide::resetAll();
    focusedUnit = -1;
    playerSide = -1;
    setLoadingLine(0, getUIText(1));

    if (!abortLoading) {
        gameBattleLoader loader(device, &abortLoading);
        loader.onProgress = [this](const std::string& line, std::int32_t percent) {
            setLoadingLine(0, line);
            loadingPercent = percent;
        };
        const bool built = loader.build(gameScenario);
        focusedUnit = loader.focusedUnit;
        playerSide = loader.playerSide;
        if (built) {
            navigationMode = 0;
            gameEnvironment.ChangeWindTarget();
            gameEnvironment.UpdateWind(1.0f);
            frameTimeNow = dxTimer(kTimerAbsolute);
            frameTimeBase = frameTimeNow;
            gameEnvironment.UpdateSun(battleCalendar.universalTime());
            if (!abortLoading) {
                setInitialCamera();
                battleReady = 1;
                if (loader.focusedLeadsSquad) navigationMode = 1;
                sysFiles.logPrintf("%s\n", getUIText(72).c_str());
            }
        }
    }

    xFileEntityLib.Clear();
    if (!abortLoading) fadeAndWait(0.0f, 1.0f, 1);
    showLoading = 0;
    loaderRunning = 0;
    if (!abortLoading) fadeAndWait(1.0f, 0.33333334f, 2);
    loaderThreadAlive = 0;
}
