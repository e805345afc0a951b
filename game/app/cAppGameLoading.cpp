// The scenario loading thread "loadScen": the battle built from the global scenario behind the loading
// screen, the fades into it, and the main thread's side of the hand-over.
#include "game/app/cAppGame.h"

#include "common/core/cSysFiles.h"
#include "common/core/cThread.h"
#include "common/core/uiTextTable.h"
#include "common/engine/CXFileEntity.h"
#include "common/engine/cGameCamera.h"
#include "common/gunnery/cShellsArray.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cEmtSystem.h"
#include "common/sea/cGameEnvironment.h"
#include "common/sea/cSeaPlane.h"
#include "common/sea/cSkyPlane.h"
#include "common/ships/cGameHistory.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameBattleLoader.h"
#include "common/ships/gameCalendar.h"
#include "common/ships/gameSide.h"
#include "platform/base/Clock.h"
#include "platform/base/Random.h"

#include <cmath>

namespace dx = plat::dx;

namespace {

void seaUnderShips(int count, float* points) {
    seaPlane.HeightsAt(count, points);
}
float seaUnderEmitters(float x, float z) {
    return seaPlane.HeightAt(x, z);
}

} // namespace

void cAppGame::bindBattleSea(bool drawnSea) {
    unitSeaHeights = drawnSea ? seaUnderShips : flatSea;
    emtSystem.seaHeightAt = drawnSea ? seaUnderEmitters : nullptr;
}

bool cAppGame::startScenarioLoading() {
    // A worker of the previous battle may still be waiting for its fade-in.
    stopScenarioLoading();
    if (invalidatedDuringLoading) {
        invalidatedDuringLoading = false;
        sysFiles.logInfo("cAppGame::startScenarioLoading",
                         "the device was reset while the battle loaded: the load starts again");
    }
    SetCursorIfChanged(busyCursor.get());
    loaderRunning = 1;
    loadingScreen.setProgressLine(getUIText(73));
    const std::string description = gameScenario.descriptionLines.empty() ? "" : gameScenario.description();
    if (!description.empty()) loadingScreen.setTitleLine(description);
    loadingScreen.setProgress(0.0f);
    abortLoading = 0;
    loaderThreadAlive = 1;
    cThread record("loadScen");
    record.setMethod(this, &cAppGame::OneTimeScenarioInit);
    record.threadHandle = startThread(threadTrampoline, &record);
    if (record.threadHandle < 0) {
        loaderThreadAlive = 0;
        loaderRunning = 0;
        loadFailed("no loading thread could be started");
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

void cAppGame::fadeAndWait(float from, float rate, std::uint8_t state) {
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
    const std::int32_t k = F.getFirstContact();
    if (k < 0 || k >= kMaxUnits) {
        // No contact: behind the ship, looking down the sun within 45 degrees either side.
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
    // The battle opens on the player's ship: the camera keeps it in view and moves along with it.
    gameCamera.lookAtFocused = 1;
    gameCamera.moveWithShip = 1;
    gameCamera.lookAtTarget = 0;
}

void cAppGame::OneTimeScenarioInit() {
    battleReady = 0;
    sysFiles.logPrintf("Start of loading scenario data thread\n");
    buildStatsText();
    // Sea, sky and billboards are device objects: a run without a device builds the ships only.
    if (device) {
        skyPlane.Init(device, 22224.0f, 1852.0f);
        seaPlane.Reset(device);
        seaPlane.Init(device, true);
        ShellSys.LoadMeshes(device);
        ShellSys.RestoreDeviceObjects(device);
        for (cBbdSystem* system : {&bbdParticles, &bbdFoam, &bbdMarkers})
            system->InitBbd(device, 1024);
    }
    // The ships heave, pitch and roll on the waves that are drawn, and their spray and screws meet the same
    // surface. Without a device no sea is built for this battle (a field left from an earlier one is not
    // this battle's sea): nothing is drawn, and flat water is the right sea for the ships.
    bindBattleSea(device != nullptr);
    gameSide::resetAll();
    // A new battle's message log starts empty, whatever way the last battle was left.
    gameHistory.clear();
    focusedUnit = -1;
    playerSide = -1;
    loadingScreen.setProgressLine(getUIText(1));

    bool failed = false;
    if (!abortLoading) {
        gameBattleLoader loader(device, &abortLoading);
        loader.onProgress = [this](const std::string& line, std::int32_t percent) {
            loadingScreen.setProgressLine(line);
            loadingScreen.setProgress(float(percent));
            // The statistics page counts what each ship built adds (textures, meshes).
            buildStatsText();
        };
        const bool built = loader.build(gameScenario);
        focusedUnit = loader.focusedUnit;
        playerSide = std::int8_t(loader.playerSide);
        // Ships were asked for and not one of them could be loaded: there is no battle to show.
        failed = built && unitCount > 0 && loader.loadedCount == 0;
        if (built && !failed) {
            navigationMode = 0;
            gameEnvironment.ChangeWindTarget();
            gameEnvironment.UpdateWind(1.0f);
            // The frame's own clock goes on ticking behind the loading screen, so the first battle frame
            // is one frame long; the thread leaves the frame times to the main thread.
            gameEnvironment.UpdateSun(battleCalendar.universalTime());
            if (!abortLoading) {
                gameCamera.lookAtTarget = 0;
                gameCamera.lookAtFocused = 1;
                gameCamera.moveWithShip = 1;
                gameCamera.stateViewMode = 0;
                // Detection levels first, for the contacts read them; the weapon states were taken by
                // the loader.
                for (cGameOneUnitData& ship : gameUnits)
                    if (ship.active) ship.updateDetectionLevel();
                for (cGameOneUnitData& ship : gameUnits)
                    if (ship.active) ship.updateContacts();
                setInitialCamera();
                miniMap.FitRange(focusedUnit);
                if (loader.focusedLeadsSquad) navigationMode = 1;
                sysFiles.logPrintf("%s\n", getUIText(72).c_str());
                battleReady = 1;
            }
        }
    }

    xFileEntityLib.Clear();
    if (failed && !abortLoading) {
        loadFailureText = getUIText(300) + "\n" + gameScenario.fileName;
        sysFiles.logError("cAppGame::OneTimeScenarioInit", "no ship of the scenario '%s' could be loaded",
                          gameScenario.fileName.c_str());
        // The flag goes first: the tick must not see the thread stopped and start it again.
        loadFailedFlag = 1;
        loaderRunning = 0;
        loaderThreadAlive = 0;
        return;
    }
    if (!abortLoading) fadeAndWait(0.0f, 1.0f, 1);
    // The main thread releases the loading screen and puts the cursor back when it sees these fall.
    showLoading = 0;
    loaderRunning = 0;
    if (!abortLoading) {
        fadeAndWait(1.0f, 0.33333334f, 2);
        // The battle in full view: what the program tests wait for before they picture it.
        sysFiles.logInfo("cAppGame", "fade into the battle: done");
    }
    loaderThreadAlive = 0;
}

void cAppGame::finishLoadingHandOver() {
    if (loadFailedFlag.exchange(0)) {
        // The thread has ended; its text was written before the flag.
        showLoading = 0;
        loadFailed(loadFailureText);
        return;
    }
    if (!loadingScreenCreated || showLoading || loaderRunning) return;
    loadingScreen.ReleaseDeviceObjects();
    loadingScreenCreated = false;
    if (battleReady) battleOver = enemySideGone = ownSideGone = 0;
    logScreen("battle");
    plat::window::showCursor(false);
    SetCursorIfChanged(mainCursor.get());
    plat::window::showCursor(true);
}

void cAppGame::loadFailed(const std::string& reason) {
    showLoading = 0;
    if (loadingScreenCreated) {
        loadingScreen.ReleaseDeviceObjects();
        loadingScreenCreated = false;
    }
    battleReady = 0;
    clearScenarioName();
    createScreen(*scenarioListScreen, fontSmall.get(), "back_menus.tga");
    showScenarioList = 1;
    SetCursorIfChanged(mainCursor.get());
    logScreen("scenario list");
    reportLoadFailure(reason);
}

void cAppGame::reportLoadFailure(const std::string& text) {
    sysFiles.logError("cAppGame::loadFailed", "%s", cSysFiles::logText(text).c_str());
    openMessageBox(text, kMessageBoxOneButton, messageBoxNotice);
}
