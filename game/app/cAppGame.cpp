// The game application's start-up, device objects, shutdown and frame.
#include "game/app/cAppGame.h"

#include "common/core/CD3DDeviceList.h"
#include "common/core/cSysFiles.h"
#include "common/core/dxTimer.h"
#include "common/core/userSettings.h"
#include "game/ui/gameHandWeapon.h"
#include "common/engine/XD3DMesh.h"
#include "common/engine/CXFileEntity.h"
#include "common/engine/cDynBufferPool.h"
#include "common/engine/cEffect.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/cShadowMap.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/effectParameters.h"
#include "common/engine/frameStats.h"
#include "common/engine/gameD3Dfont.h"
#include "common/engine/libCrew.h"
#include "common/engine/libTex.h"
#include "common/engine/screenshot.h"
#include "common/engine/vertexDecls.h"
#include "common/gunnery/cShellsArray.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cEmtSystem.h"
#include "common/sea/cSeaPlane.h"
#include "common/sea/cSkyPlane.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/libDevice.h"
#include "common/ships/libWeapons.h"
#include "common/ships/unitEmitterSource.h"
#include "common/sound/dx_sound.h"
#include "game/ui/gameScreenChooseSet.h"
#include "game/ui/gameScreenLibView.h"
#include "game/ui/gameScreenMainMenu.h"
#include "game/ui/gameScreenScenList.h"
#include "game/ui/uiGlobals.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Effect.h"
#include "platform/gfx/Sprite.h"

#include <algorithm>
#include <new>
#include <string>

using plat::FAILED;
using plat::SUCCEEDED;

namespace {

// The application effects: the global, its file and its name in the log.
struct appEffect {
    // A reference to the global effect, so the loop over the table initialises the globals
    // themselves.
    cEffect& effect;
    const char* file;
    const char* logName;
};

std::int32_t availableTextureMB(plat::gfx::Device* device) {
    // Whole megabytes, rounded down; 0 without a device, which InitDeviceObjects reports as -1.
    return device ? std::int32_t(device->GetAvailableTextureMem() / 1048576u) : 0;
}

// The start of the stopwatch in seconds of the millisecond clock.
double stopwatchStart = 0.0;
// The value of the most recent non-start call.
float stopwatchElapsed = 0.0f;

} // namespace

// With start the reference point becomes now and 0 is returned; otherwise the seconds since the
// last start, with millisecond resolution, e.g. started at 12500 ms and asked at 14750 ms gives
// 2.25.
float stopwatchSeconds(bool start) {
    const double now = double(plat::millisecondsSinceStart()) * 0.001;
    if (start) {
        stopwatchStart = now;
        return 0.0f;
    }
    stopwatchElapsed = float(now - stopwatchStart);
    return stopwatchElapsed;
}

cAppGame::cAppGame() {
    deviceObjectsReleased = 0;
    // With nothrow a failed allocation leaves the slot pointers null instead of throwing out of
    // the constructor.
    unitPageText.reset(new (std::nothrow) hudTextSlot[kHudTextSlots]);
    statsPageText.reset(new (std::nothrow) hudTextSlot[kHudTextSlots]);
    // The folders are set up before the first log line is written.
    sysFiles.initFolders();
    ArcadeMode = 0;
    sysFiles.logPrintf("application started (%u.%03u) (test)\n", 0u, 5u);
    uiSprite = nullptr;
    navigationMode = 0;
    unitStateView = 0;
    gameCamera.stateViewMode = 0;

    stopwatchSeconds(true);
    frameTimeBase = dxTimer(kTimerAbsolute);
    frameTimeNow = frameTimeSmoothed = battleStep = battleTime = 0.0f;
    gameSpeed = gameSpeedSaved = 1.0f;
    weatherTimer = std::make_unique<cIntervalTimer>(361.67f);
    originShiftTimer = std::make_unique<cIntervalTimer>(15.326f);
    hudPageTimer = std::make_unique<cIntervalTimer>(0.1196f);
    detectionTimer = std::make_unique<cIntervalTimer>(0.9715f);
    contactsTimer = std::make_unique<cIntervalTimer>(2.1323f);
    shortTimer = std::make_unique<cIntervalTimer>(0.0586f);

    // Set in the constructor, before Create makes any device.
    d3dDeviceList.usesDepthBuffer = 1;
    screenshotRequest = targetPickMode = squadJoinMode = 0;
    // The meshes start empty; their files are loaded in InitDeviceObjects.
    for (auto* mesh :
         {&meshCourseWind, &meshCourse, &meshWakes, &meshHitPlane, &meshHitLine, &meshHitNormal, &meshPoint})
        *mesh = std::make_unique<XD3DMesh>();
    for (cGameOneUnitData& ship : gameUnits)
        ship.initForScenario();
    weaponLib.LoadData();
    deviceLib.LoadDevices();
    bindShipsToEmitters();
    // The settings are read before the window size below, which comes from videoModeSettings.
    loadSettings(kSettingsAll);
    handWeapon.BuildList();
    // The fonts exist from here, but their device objects only after InitDeviceObjects.
    fontSmall = std::make_unique<gameD3Dfont>("Arial Cyr", 10, 0);
    fontSmallBold = std::make_unique<gameD3Dfont>("Arial Cyr", 10, fontBold);
    fontMedium = std::make_unique<gameD3Dfont>("Arial Cyr", 11, fontBold);
    fontLarge = std::make_unique<gameD3Dfont>("Arial Cyr", 18, fontBold);
    logCurrentSettings();
    if (videoModeSettings.isWindowed) {
        // A stored size of zero takes 1600 by 900.
        const int w = videoModeSettings.wWindowWidth ? videoModeSettings.wWindowWidth : 1600;
        const int h = videoModeSettings.wWindowHeight ? videoModeSettings.wWindowHeight : 900;
        // The stored size is kept within the work area; the window is centred on it.
        int minW = 1600, minH = 900;
        minimumClientSize(minW, minH);
        const plat::window::Rect work = plat::window::workArea(0);
        // The upper bound is never below the minimum, so the clamp range is valid even on a small
        // work area; e.g. with a 1600x900 minimum on a 1366x728 work area the window is 1600x900
        // and windowX is work.left - 117.
        windowWidth = std::clamp(w, minW, std::max(minW, work.width()));
        windowHeight = std::clamp(h, minH, std::max(minH, work.height()));
        windowX = work.left + (work.width() - windowWidth) / 2;
        windowY = work.top + (work.height() - windowHeight) / 2;
    }
    clearScenarioName();
    mainMenuScreen = std::make_unique<gameScreenMainMenu>();
    scenarioListScreen = std::make_unique<gameScreenScenList>();
    battleSetupScreen = std::make_unique<gameScreenChooseSet>();
    libraryScreen = std::make_unique<gameScreenLibView>();
}

cAppGame::~cAppGame() {
    // The loading thread works on this object: it must be gone first, device or not.
    stopScenarioLoading();
    // The frame's teardown calls the slots, which belong to this object: run it while it still exists.
    Cleanup3DEnvironment();
}

// Meshes reset by ShutdownApp are null and are skipped.
template <class F> void cAppGame::forEachMesh(F&& f) {
    for (XD3DMesh* m : {meshCourseWind.get(), meshCourse.get(), meshWakes.get(), meshHitPlane.get(),
                        meshHitLine.get(), meshHitNormal.get(), meshPoint.get()})
        if (m) f(*m);
}

// The two formats are ignored; only a pure device with RT patches but without N-patches is
// rejected, every other combination is accepted.
HRESULT cAppGame::AcceptDeviceCaps(const plat::gfx::Caps& caps, std::uint32_t behaviorFlags,
                                   plat::gfx::Format, plat::gfx::Format) {
    // A pure device needs N-patches wherever it has RT patches.
    const bool rtPatches = caps.devCaps & 0x400000u, nPatches = caps.devCaps & 0x1000000u;
    if ((behaviorFlags & plat::gfx::CREATE_PUREDEVICE) && rtPatches && !nPatches) return plat::E_FAIL;
    return plat::S_OK;
}

// All screens share the sprite, the large and medium fonts, the clear colour and the back buffer
// size at the time of the call; only the small font and the picture differ.
void cAppGame::createScreen(gameScreenTemplate& screen, gameD3Dfont* small, const char* picture) {
    screen.Create(device, uiSprite, fontLarge.get(), fontMedium.get(), small, kScreenClearColour,
                  std::int32_t(backBufferDesc.width), std::int32_t(backBufferDesc.height), picture);
}

HRESULT cAppGame::InitDeviceObjects() {
    const std::uint32_t width = backBufferDesc.width, height = backBufferDesc.height;
    // A device made anew (a change of adapter or video mode goes through the release) draws again.
    deviceObjectsReleased = 0;
    // The free texture memory right after device creation is kept as the start figure; the report
    // gets -1 when it is 0.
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
    // Preset 6 is an inset viewport: on a 1600x900 back buffer it starts at 200,30 and is 1370 by
    // 840 pixels.
    gameCamera.SetViewportPreset(6, 0.6283185f, 1.852f, 1852.0f, 200, 30, width - 230, height - 60);

    // A sprite of an earlier device is released before the new one is made, and uiSprite follows
    // the new one.
    spriteObject.reset();
    spriteObject = std::make_unique<plat::gfx::Sprite>(device);
    uiSprite = spriteObject.get();
    for (gameD3Dfont* font : {fontSmall.get(), fontSmallBold.get(), fontMedium.get(), fontLarge.get()})
        font->InitD3Dobj(device);
    createScreen(splashScreen, fontSmall.get(), "splash.tga");

    const appEffect effects[] = {{effTextured, "textured.hlsl", "effEnsign"},
                                 {effNormalMap, "normalmap.hlsl", "effMainMesh"},
                                 {effSimple, "simple.hlsl", "effColorOnly"}};
    // A failed effect is logged and the start goes on; its parameters are still looked up, and
    // users test valid, as RestoreDeviceObjects does.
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
    // course.x is loaded into two meshes, one without a texture and one with wind.tga.
    const meshFile meshes[] = {{meshCourse, "course.x", ""},  {meshCourseWind, "course.x", "wind.tga"},
                               {meshWakes, "wakes3.x", ""},   {meshHitPlane, "hitpln.x", ""},
                               {meshHitLine, "hitlin.x", ""}, {meshHitNormal, "hitnrm.x", ""}};
    for (const meshFile& m : meshes) {
        // A mesh reset by ShutdownApp is made again before its file is loaded.
        if (!m.mesh) m.mesh = std::make_unique<XD3DMesh>();
        m.mesh->Create(device, m.file, 0, false, m.texture);
    }
    // hit1.tga to hit8.tga go to hitTextures[0] to hitTextures[7]; ReleaseDeviceObjects sets all
    // eight back to -1.
    for (int i = 0; i < 8; ++i) {
        const std::string name = "hit" + std::to_string(i + 1) + ".tga";
        texLib.AddTex(device, name.c_str(), hitTextures[i], 3, 0, false, true, 0);
    }
    if (!meshPoint) meshPoint = std::make_unique<XD3DMesh>();
    meshPoint->Create(device, "point.x", 0, false, "");
    // Each ship learns its own slot index.
    for (int i = 0; i < kMaxUnits; ++i)
        gameUnits[i].ownIndex = i;
    cShadowMap::InitEffect(device);
    // startSound returns at once when the service already runs, so a device made anew keeps the
    // music playing.
    startSound();

    selectionFrame.InitFrame(device);
    fogOverlay.SetTextureQuad(device, "fonfog.tga", 3);
    fogOverlay.SetSize(float(width), float(height));
    dimOverlay.SetColourQuad(device, 0x70000000u);
    dimOverlay.SetSize(float(width), float(height));
    fadeRect.SetColourQuad(device, 0x00000000u);
    fadeRect.SetSize(float(width), float(height));
    // The fade and the binoculars start off with each new device.
    fadeVisible = 0;
    binocularMask.SetTextureQuad(device, "binocular.tga", 3);
    binocularMask.SetRect({0.0f, 0.0f}, {float(width), float(height)}, true);
    binocularOn = 0;
    createPanels();
    // S_OK whatever the effects or meshes did.
    return plat::S_OK;
}

void cAppGame::startSound() {
    // The sound does not live on the graphics device: a device made anew (a video mode change) keeps the
    // service and the track it plays.
    if (gameSound.initialised()) return;
    // The service's start may change the sound settings; the player's stored ones are kept.
    const std::uint8_t off = soundOff;
    const float effects = sfxVolume, music = musicVolume;
    const HRESULT hr = gameSound.ds_Init(window.get());
    soundOff = off;
    sfxVolume = effects;
    musicVolume = music;
    // On failure the music is neither listed nor started.
    if (FAILED(hr)) return;
    gameSound.sfx_ListMusic();
    gameSound.sfx_PlayMusByName("music11march.wav");
}

// The splash is not covered here (callers handle it apart), and loading is checked before the
// battle set-up, unlike in shownScreen.
gameScreenTemplate* cAppGame::shownMenuScreen(gameD3Dfont** small) {
    // Each screen gets back the small font it was created with (the battle set-up its regular one too).
    *small = fontSmall.get();
    if (showMainMenu) return mainMenuScreen.get();
    if (showScenarioList) return scenarioListScreen.get();
    if (showLoading) {
        *small = fontSmallBold.get();
        return &loadingScreen;
    }
    if (showBattleSetup) return battleSetupScreen.get();
    if (showLibrary) return libraryScreen.get();
    return nullptr;
}

HRESULT cAppGame::RestoreDeviceObjects() {
    using namespace plat::gfx;
    const std::uint32_t width = backBufferDesc.width, height = backBufferDesc.height;
    renderStates.Attach(device);
    // These device states are set again on every restore, together with the wireframe state below.
    device->SetRenderState(RS_DITHERENABLE, 1);
    renderStates.SetLighting(true);
    renderStates.SetZ(true, true);
    renderStates.SetCull(CULL_CCW);
    device->SetRenderState(RS_AMBIENT, 0xFF808080u);
    device->SetSamplerState(0, SAMP_MINFILTER, TEXF_LINEAR);
    device->SetSamplerState(0, SAMP_MAGFILTER, TEXF_LINEAR);

    // effShadow is reset with the others although it is made by cShadowMap::InitEffect.
    for (cEffect* e : {&effTextured, &effNormalMap, &effSimple, &effShadow})
        e->OnResetDevice();
    // The material is set only when the main mesh effect compiled, since its parameter handles are
    // otherwise empty.
    if (effNormalMap.valid) {
        const float diffuse[4] = {0.75f, 0.75f, 0.75f, 1.0f}, ambient[4] = {0.5f, 0.5f, 0.5f, 1.0f},
                    specular[4] = {0.4f, 0.4f, 0.4f, 1.0f};
        effNormalMap.effect->SetVector(effMainMeshParams.fvDiffuse, diffuse);
        effNormalMap.effect->SetVector(effMainMeshParams.fvAmbient, ambient);
        effNormalMap.effect->SetVector(effMainMeshParams.fvSpecular, specular);
        effNormalMap.effect->SetFloat(effMainMeshParams.fSpecularPower, 5.0f);
    }
    // A screen buffer that cannot be made leaves the handle at -1.
    if (FAILED(
            texLib.AddTexAsTarget(device, "screenbuffer", int(width), int(height), false, screenBufferTex)))
        screenBufferTex = -1;

    gameCamera.SetScreenSize(width, height);
    // The view keeps its mode over a reset, each with its own projection: the unit-state view, binoculars
    // (on board or not) and follow mode; the free camera otherwise.
    const int preset = unitStateView            ? 4
                       : gameCamera.binocularMode ? (gameCamera.followMode ? 3 : 1)
                       : gameCamera.followMode    ? 2
                                                  : 0;
    gameCamera.SetViewPreset(preset, true);
    // An open message box comes back centred on the new size.
    if (messageBox.isOpen()) {
        // The text is copied first, so the reopen does not read from the box it is rebuilding.
        const std::string text = messageBox.text;
        openMessageBox(text, messageBox.kind, messageBox.purpose);
    }
    // The transforms are set after the preset, so they carry the new projection.
    device->SetTransform(TS_VIEW, &gameCamera.view);
    device->SetTransform(TS_PROJECTION, &gameCamera.projection);

    for (gameD3Dfont* font : {fontSmall.get(), fontSmallBold.get(), fontMedium.get(), fontLarge.get()})
        font->RestoreD3Dobj(device);
    // Only the splash and the shown menu screen are restored, matching what
    // InvalidateDeviceObjects invalidated; the two must change together.
    if (showSplash) {
        splashScreen.RestoreDeviceObjects(device, uiSprite, fontLarge.get(), fontMedium.get(),
                                          fontSmall.get());
        splashScreen.Resize(std::int32_t(width), std::int32_t(height));
    }
    gameD3Dfont* small = nullptr;
    if (gameScreenTemplate* screen = shownMenuScreen(&small)) {
        screen->RestoreDeviceObjects(device, uiSprite, fontLarge.get(), fontMedium.get(), small);
        screen->Resize(std::int32_t(width), std::int32_t(height));
    }

    renderStates.SetWireframe(wireframeView != 0);
    forEachMesh([this](XD3DMesh& m) { m.RestoreD3Dobj(device); });
    // Only the first unitCount ships are restored, the count kept within 0 and kMaxUnits, while
    // InvalidateDeviceObjects touches every slot.
    for (int i = 0; i < std::clamp(unitCount, 0, kMaxUnits); ++i)
        gameUnits[i].RestoreDeviceObjects(device);
    ShellSys.RestoreDeviceObjects(device);
    // The sea's targets come back only when the sea exists, and the shadow map only while
    // ShowShadow is on.
    if (seaPlane.initialised) seaPlane.CreateTargets(device);
    skyPlane.RestoreD3Dobj(device);
    if (ShowShadow) shadowMap.RestoreD3Dobj(device, int(width), int(height));
    for (cBbdSystem* system : {&bbdParticles, &bbdFoam, &bbdMarkers})
        system->RestoreD3Dobj(device);

    selectionFrame.RestoreD3Dobj(device);
    binocularMask.RestoreD3Dobj(device);
    binocularMask.SetRect({0.0f, 0.0f}, {float(width), float(height)}, true);
    for (cGameDXrect2D* rect : {&fogOverlay, &dimOverlay, &fadeRect}) {
        rect->RestoreD3Dobj(device);
        rect->SetSize(float(width), float(height));
    }
    crewLib.Restore(device);
    restorePanels();

    // The speed the player had before the reset comes back: a reset never un-pauses a paused battle.
    gameSpeed = speedBeforeInvalidate;
    // A battle being built goes on from where it was held.
    releaseLoader();
    // The windowed size is kept for the next start when it changed.
    if (windowed && (videoModeSettings.wWindowWidth != std::int32_t(width) ||
                     videoModeSettings.wWindowHeight != std::int32_t(height))) {
        // Only in windowed mode and only when the size differs from the stored one.
        videoModeSettings.wWindowWidth = std::int32_t(width);
        videoModeSettings.wWindowHeight = std::int32_t(height);
        saveSettings(kSettingsVideo);
    }
    return plat::S_OK;
}

HRESULT cAppGame::InvalidateDeviceObjects() {
    // A reset while the battle is being built: the thread waits between two ships until the restore is
    // done, and then goes on.
    holdLoader();
    // Everything bound to the device's memory is invalidated here; what survives (meshes' data,
    // libraries) is restored by RestoreDeviceObjects.
    messageBox.Invalidate();
    texLib.Release(screenBufferTex);
    for (gameD3Dfont* font : {fontSmall.get(), fontSmallBold.get(), fontMedium.get(), fontLarge.get()})
        font->InvalidateD3Dobj();
    if (showSplash) splashScreen.InvalidateDeviceObjects();
    gameD3Dfont* small = nullptr;
    if (gameScreenTemplate* screen = shownMenuScreen(&small)) screen->InvalidateDeviceObjects();
    forEachMesh([](XD3DMesh& m) { m.InvalidateD3Dobj(); });
    for (cGameOneUnitData& ship : gameUnits)
        ship.InvalidateDeviceObjects();
    for (cEffect* e : {&effTextured, &effNormalMap, &effSimple, &effShadow})
        e->OnLostDevice();
    shadowMap.InvalidateD3Dobj();
    seaPlane.Invalidate();
    skyPlane.InvalidateD3Dobj();
    ShellSys.InvalidateDeviceObjects();
    for (cBbdSystem* system : {&bbdParticles, &bbdFoam, &bbdMarkers})
        system->ReleaseBuffers();
    for (cGameDX2DbaseElement* e : std::initializer_list<cGameDX2DbaseElement*>{
             &selectionFrame, &binocularMask, &fogOverlay, &dimOverlay, &fadeRect})
        e->InvalidateD3Dobj();
    crewLib.Invalidate();
    invalidatePanels();
    // The game stands still while its device objects are away; the restore puts the speed back.
    speedBeforeInvalidate = gameSpeed;
    gameSpeed = 0.0f;
    return plat::S_OK;
}

HRESULT cAppGame::ReleaseDeviceObjects() {
    // The loading thread builds ships, sea and sky on this device: it stops before anything is released.
    if (loaderRunning()) {
        stopScenarioLoading();
        plat::CriticalSectionLock lock(frameLock);
        InvalidateDeviceObjects();
    }
    // frameLock is held for the whole release; ShutdownApp takes the same lock.
    plat::CriticalSectionLock lock(frameLock);
    // InitDeviceObjects clears this again when a device is made anew.
    deviceObjectsReleased = 1;
    battleReady = 0;
    for (cEffect* e : {&effTextured, &effNormalMap, &effSimple, &effShadow})
        e->Release();
    // The parameter handles belong to the released effects and are cleared with them.
    effEnsignParams = {};
    effMainMeshParams = {};
    effColorOnlyParams = {};
    releaseVertexDecls();
    messageBox.Release();
    uiSprite = nullptr;
    spriteObject.reset();
    releasePanels();
    texLib.Release(screenBufferTex);
    for (gameD3Dfont* font : {fontSmall.get(), fontSmallBold.get(), fontMedium.get(), fontLarge.get()})
        font->DeleteD3Dobj();
    for (gameScreenTemplate* screen :
         {static_cast<gameScreenTemplate*>(&splashScreen), mainMenuScreen.get(), scenarioListScreen.get(),
          static_cast<gameScreenTemplate*>(&loadingScreen), battleSetupScreen.get(), libraryScreen.get()})
        screen->ReleaseDeviceObjects();
    // The loading screen's flag goes back with its device objects.
    loadingScreenCreated = false;
    forEachMesh([](XD3DMesh& m) { m.DeleteD3Dobj(); });
    for (cBbdSystem* system : {&bbdParticles, &bbdFoam, &bbdMarkers})
        system->InvalidateD3Dobj();
    emtSystem.clear();
    ShellSys.DeleteDeviceObjects();
    // The ships and the crew figures give their meshes back before the mesh library empties.
    for (cGameOneUnitData& ship : gameUnits)
        ship.DeleteDeviceObjects();
    seaPlane.Release();
    skyPlane.DeleteD3Dobj();
    shadowMap.InvalidateD3Dobj();
    for (cGameDX2DbaseElement* e : std::initializer_list<cGameDX2DbaseElement*>{
             &selectionFrame, &binocularMask, &fogOverlay, &dimOverlay, &fadeRect})
        e->Release();
    crewLib.Clear();
    // The system mesh library empties only after the ships and crew figures gave their meshes
    // back.
    sysMeshLib.Clear();
    dynBufferPool.clearDynBuffers();
    texLib.Reset();
    // Every hit texture handle is invalid after texLib.Reset.
    for (int& h : hitTextures)
        h = -1;
    return plat::S_OK;
}

HRESULT cAppGame::ShutdownApp() {
    // The shutdown runs under frameLock, as the release does.
    plat::CriticalSectionLock lock(frameLock);
    dxTimer(kTimerStop);
    // After these resets forEachMesh skips the meshes, and InitDeviceObjects would make them
    // again.
    meshCourseWind.reset();
    meshCourse.reset();
    meshWakes.reset();
    meshHitPlane.reset();
    meshHitLine.reset();
    meshHitNormal.reset();
    meshPoint.reset();
    battleReady = 0;
    for (cGameOneUnitData& ship : gameUnits)
        ship.Clear();
    // The sea outlives the game object as a global; the ships' queries go back to flat water with it.
    bindBattleSea(false);
    fontSmall.reset();
    fontSmallBold.reset();
    fontMedium.reset();
    fontLarge.reset();
    weatherTimer.reset();
    originShiftTimer.reset();
    hudPageTimer.reset();
    detectionTimer.reset();
    contactsTimer.reset();
    shortTimer.reset();
    deviceLib.Clear();
    weaponLib.Clear();
    gameSound.ds_Free();
    sysFiles.logInfo("cAppGame::ShutdownApp", "application closed");
    // The closing line is written before sysFiles is reset.
    sysFiles.reset();
    unitPageText.reset();
    statsPageText.reset();
    return plat::S_OK;
}

gameScreenTemplate* cAppGame::shownScreen() {
    // The splash comes before every other screen; when several flags are set this order decides
    // the one returned, and nullptr means none is shown.
    if (showSplash) return &splashScreen;
    if (showMainMenu) return mainMenuScreen.get();
    if (showScenarioList) return scenarioListScreen.get();
    if (showBattleSetup) return battleSetupScreen.get();
    if (showLoading) return &loadingScreen;
    if (showLibrary) return libraryScreen.get();
    return nullptr;
}
