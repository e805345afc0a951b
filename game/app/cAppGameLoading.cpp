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
#include <exception>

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
    SetCursorIfChanged(busyCursor.get());
    loadingScreen.setProgressLine(getUIText(73));
    // The battle's own text: its description, or its title when it has none (a set-up battle).
    std::string title = gameScenario.descriptionLines.empty() ? "" : gameScenario.description();
    if (title.empty() && !gameScenario.titleLines.empty()) title = gameScenario.title();
    if (!title.empty()) loadingScreen.setTitleLine(title);
    loadingScreen.setProgress(0.0f);
    abortLoading = 0;
    loaderReport = loaderBusy;
    loadFailureText.clear();
    {
        std::lock_guard<std::mutex> lock(loaderGate);
        loaderHeld = loaderWaiting = false;
    }
    loadStage = loadState::loading;
    cThread record("loadScen");
    record.setMethod(this, &cAppGame::OneTimeScenarioInit);
    record.threadHandle = startThread(threadTrampoline, &record);
    if (record.threadHandle < 0) {
        loadStage = loadState::failed;
        loadFailed(getUIText(300) + "\n" + gameScenario.fileName + "\n" + getUIText(313));
        return false;
    }
    record.waitStarted();
    return true;
}

void cAppGame::stopScenarioLoading() {
    if (loadStage != loadState::loading) return;
    abortLoading = 1;
    std::unique_lock<std::mutex> lock(loaderGate);
    // A worker held for a device reset is let go to stop.
    loaderHeld = false;
    loaderGateChanged.notify_all();
    loaderGateChanged.wait(lock, [this] { return loaderReport != loaderBusy; });
    lock.unlock();
    loaderReport = loaderBusy;
    loadStage = loadState::idle;
    xFileEntityLib.Clear();
}

void cAppGame::holdLoader() {
    if (loadStage != loadState::loading) return;
    std::unique_lock<std::mutex> lock(loaderGate);
    loaderHeld = true;
    loaderGateChanged.wait(lock, [this] { return loaderWaiting || loaderReport != loaderBusy; });
}

void cAppGame::releaseLoader() {
    std::lock_guard<std::mutex> lock(loaderGate);
    if (!loaderHeld) return;
    loaderHeld = false;
    loaderGateChanged.notify_all();
}

bool cAppGame::loaderCheckpoint() {
    std::unique_lock<std::mutex> lock(loaderGate);
    if (loaderHeld) {
        loaderWaiting = true;
        loaderGateChanged.notify_all();
        loaderGateChanged.wait(lock, [this] { return !loaderHeld; });
        loaderWaiting = false;
    }
    return abortLoading != 0;
}

void cAppGame::startFade(float from, float rate, std::uint8_t state) {
    fadeValue = from;
    fadeRate = rate;
    fadeVisible = 1;
    fadeState = state;
    fadeRect.SetAlpha(from);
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
    std::uint8_t report = loaderFailed;
    try {
        const bool built = buildBattle();
        loaderFinishing();
        report = built ? loaderBuilt : abortLoading ? loaderStopped : loaderFailed;
    } catch (const std::exception& e) {
        // A fault in the build fails the load as any other failure would.
        sysFiles.logError("cAppGame::OneTimeScenarioInit", "the battle could not be built: %s", e.what());
        loadFailureText = getUIText(300) + "\n" + gameScenario.fileName + "\n" + getUIText(312);
    } catch (...) {
        sysFiles.logError("cAppGame::OneTimeScenarioInit", "the battle could not be built");
        loadFailureText = getUIText(300) + "\n" + gameScenario.fileName + "\n" + getUIText(312);
    }
    // The one hand-over: everything the thread wrote is there before the report, and the thread writes
    // nothing after it.
    std::lock_guard<std::mutex> lock(loaderGate);
    loaderReport = report;
    loaderGateChanged.notify_all();
}

bool cAppGame::buildBattle() {
    sysFiles.logPrintf("Start of loading scenario data thread\n");
    if (loaderCheckpoint()) return false;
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
    if (loaderCheckpoint()) return false;

    gameBattleLoader loader(device, &abortLoading);
    loader.atCheckpoint = [this] { loaderCheckpoint(); };
    loader.onProgress = [this](const std::string& line, std::int32_t percent) {
        loadingScreen.setProgressLine(line);
        loadingScreen.setProgress(float(percent));
        // The statistics page counts what each ship built adds (textures, meshes).
        buildStatsText();
    };
    // The weapons start below, after the detection levels under this battle's sun.
    const bool built = loader.build(gameScenario, false);
    focusedUnit = loader.focusedUnit;
    playerSide = std::int8_t(loader.playerSide);
    if (!built) return false;
    // Ships were asked for and not one of them could be loaded: there is no battle to show.
    if (unitCount > 0 && loader.loadedCount == 0) {
        sysFiles.logError("cAppGame::OneTimeScenarioInit", "no ship of the scenario '%s' could be loaded",
                          gameScenario.fileName.c_str());
        loadFailureText = getUIText(300) + "\n" + gameScenario.fileName + "\n" + getUIText(311);
        return false;
    }
    if (loaderCheckpoint()) return false;
    navigationMode = 0;
    gameEnvironment.ChangeWindTarget();
    gameEnvironment.UpdateWind(1.0f);
    // The frame's own clock goes on ticking behind the loading screen, so the first battle frame is one
    // frame long; the thread leaves the frame times to the main thread.
    gameEnvironment.UpdateSun(battleCalendar.universalTime());
    gameCamera.lookAtTarget = 0;
    gameCamera.lookAtFocused = 1;
    gameCamera.moveWithShip = 1;
    gameCamera.stateViewMode = 0;
    loader.startWeapons();
    for (cGameOneUnitData& ship : gameUnits)
        if (ship.active) ship.updateContacts();
    setInitialCamera();
    miniMap.FitRange(focusedUnit);
    if (loader.focusedLeadsSquad) navigationMode = 1;
    sysFiles.logPrintf("%s\n", getUIText(72).c_str());
    return true;
}

void cAppGame::finishLoadingHandOver() {
    if (loadStage == loadState::loading) {
        const std::uint8_t report = loaderReport;
        if (report == loaderBusy) return;
        // The worker reports under the gate and touches nothing of this object after it lets the gate go:
        // taking the gate once waits for that, so the game may be torn down from here on.
        { std::lock_guard<std::mutex> workerOut(loaderGate); }
        loaderReport = loaderBusy;
        // The worker has ended; what it built is the main thread's from here on.
        xFileEntityLib.Clear();
        if (report == loaderBuilt) {
            loadStage = loadState::ready;
            startFade(0.0f, 1.0f, 1);
        } else if (report == loaderStopped) {
            loadStage = loadState::idle;
        } else {
            loadStage = loadState::failed;
            loadFailed(loadFailureText.empty() ? getUIText(300) + "\n" + gameScenario.fileName
                                               : loadFailureText);
            return;
        }
    }
    // Out of the loading screen once it is black, and into the battle.
    if (loadStage != loadState::ready || fadeState == 1) return;
    loadStage = loadState::idle;
    dropLoadingScreen();
    battleReady = 1;
    battleOver = enemySideGone = ownSideGone = 0;
    // The loading screen's frames are no measure of the battle's: smoothed into its first steps they would
    // move the world on by seconds at once. The battle's own frames start the smoothing afresh.
    frameTimeSmoothed = 0.0f;
    startFade(1.0f, 0.33333334f, 2);
    const gameCalendar& c = battleCalendar;
    sysFiles.logInfo("cAppGame", "battle at %02d.%02d.%04d %02d:%02d", int(c.localDay), int(c.localMonth),
                     int(c.localYear), int(c.localHour), int(c.localMinute));
    logScreen("battle");
    plat::window::showCursor(false);
    SetCursorIfChanged(mainCursor.get());
    plat::window::showCursor(true);
}

void cAppGame::dropLoadingScreen() {
    showLoading = 0;
    if (!loadingScreenCreated) return;
    loadingScreen.ReleaseDeviceObjects();
    loadingScreenCreated = false;
}

void cAppGame::loadFailed(const std::string& reason) {
    loadStage = loadState::idle;
    dropLoadingScreen();
    battleReady = 0;
    fadeState = fadeVisible = 0;
    clearScenarioName();
    SetCursorIfChanged(mainCursor.get());
    returnToLoadSource();
    reportLoadFailure(reason);
}

void cAppGame::reportLoadFailure(const std::string& text) {
    sysFiles.logError("cAppGame::loadFailed", "%s", cSysFiles::logText(text).c_str());
    openMessageBox(text, kMessageBoxOneButton, messageBoxNotice);
}
