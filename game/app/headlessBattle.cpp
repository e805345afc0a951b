// The battle tick with no window and no device, on a fixed frame and a seeded generator, and the report of
// a battle fought in it.
#include "game/app/headlessBattle.h"

#include "common/core/cSysFiles.h"
#include "common/gunnery/cShellsArray.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cEmtSystem.h"
#include "common/ships/cGameHistory.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameSide.h"
#include "common/ships/shipsStateHash.h"
#include "game/ui/appGlobals.h"
#include "platform/base/Clock.h"
#include "platform/base/Random.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

const char* stateOf(const cGameOneUnitData& ship) {
    if (!ship.active) return "sunk";
    if (ship.physics.isSinking) return "sinking";
    if (ship.steeringLost || ship.propulsionLost) return "disabled";
    return "afloat";
}

} // namespace

headlessBattle::headlessBattle(float frameSeconds)
    : frameSeconds(frameSeconds > 0.0f ? frameSeconds : 1.0f / 60.0f) {
    // One battle runs at a time, as the shells array is one.
    previousRecord = ShellSys.record;
    ShellSys.record = &record;
}

headlessBattle::~headlessBattle() {
    stopScenarioLoading();
    // The next battle of this process starts from nothing of this one.
    if (battleReady) endBattle();
    ShutdownApp();
    if (ShellSys.record == &record) ShellSys.record = previousRecord;
}

void headlessBattle::measureFrameTime() {
    // While a battle loads the clock stands: how many frames the load takes is the wall clock's.
    if (!clockHeld) clockSeconds += double(frameSeconds);
    frameTimeNow = float(clockSeconds);
    frameTimeBase = frameTimeNow;
    frameTimeSmoothed = frameSeconds;
    rawStep = gameSpeed * frameSeconds;
}

bool headlessBattle::load(const std::string& scenario, std::uint32_t seedValue, double timeoutSeconds) {
    if (!showSplash) return false;
    seed = seedValue;
    // What an earlier battle of this process left in flight or in the air is not this battle's.
    ShellSys.clear();
    emtSystem.clear();
    for (cBbdSystem* system : {&bbdParticles, &bbdMarkers, &bbdFoam})
        system->Clear();
    std::fill(std::begin(hitsTaken), std::end(hitsTaken), 0);
    record.reset();
    plat::seedRandom(seed);
    // Held still while the thread hands the battle over: how many frames that takes is the wall clock's.
    gameSpeed = 0.0f;
    // The timers started on the wall clock, a whole earlier battle ago in this process: on the held clock
    // none falls due while the battle loads, so no contact or fire-direction check runs before its start.
    restartTimers();
    clockHeld = true;
    startScenario = scenario;
    leaveSplash();
    if (!showLoading) {
        clockHeld = false;
        return false;
    }
    // leaveSplash read it only as a plain name of the scenarios folder.
    scenarioName = scenario;
    const double begin = plat::secondsSinceStart(), end = begin + timeoutSeconds;
    shownAfterSeconds = 0.0;
    while (showLoading || loaderRunning() || fadeState != 0) {
        if (!showLoading && shownAfterSeconds == 0.0) shownAfterSeconds = plat::secondsSinceStart() - begin;
        if (plat::secondsSinceStart() > end) {
            stopScenarioLoading();
            clockHeld = false;
            return false;
        }
        FrameMove();
        plat::sleepMilliseconds(1);
    }
    clockHeld = false;
    if (!battleReady) return false;
    // From here on nothing depends on the wall clock: the generator and the timers start afresh.
    plat::seedRandom(seed);
    restartTimers();
    battleTime = 0.0f;
    ShellSys.clear();
    record.reset();
    std::fill(std::begin(hitsTaken), std::end(hitsTaken), 0);
    return true;
}

void headlessBattle::restartTimers() {
    for (cIntervalTimer* timer : {weatherTimer.get(), originShiftTimer.get(), detectionTimer.get(),
                                  contactsTimer.get(), hudPageTimer.get(), shortTimer.get()})
        if (timer) timer->last = float(clockSeconds);
}

void headlessBattle::step(float speed) {
    gameSpeed = speed;
    FrameMove();
    record.frameDone(battleTime);
    std::copy(std::begin(record.hitsOn), std::begin(record.hitsOn) + kMaxUnits, std::begin(hitsTaken));
}

int headlessBattle::run(float gameSeconds, float speed) {
    if (!battleReady || !(speed > 0.0f)) return 0;
    const float start = battleTime;
    // Far more frames than the time needs at the smallest step: a guard, never the end of a sound run.
    const long limit = long(gameSeconds / (speed * frameSeconds)) * 4 + 16;
    int frames = 0;
    while (battleTime - start < gameSeconds && !battleOver && frames < limit) {
        step(speed);
        ++frames;
    }
    return frames;
}

std::string headlessBattle::messageLogText() const {
    std::string out;
    for (const historyEntry& entry : gameHistory.allEntries()) {
        out += cSysFiles::logText(entry.text);
        out += '\n';
    }
    return out;
}

std::string headlessBattle::summaryText() const {
    char line[512];
    std::snprintf(line, sizeof line, "%-4s %-28s %4s %6s %6s %10s %9s  %s\n", "slot", "ship", "side", "fired",
                  "hits", "water m3", "flooding", "state");
    std::string out = line;
    for (int i = 0; i < std::min(unitCount, kMaxUnits); ++i) {
        const cGameOneUnitData& ship = gameUnits[i];
        if (ship.name.empty() && !ship.active) continue;
        std::snprintf(line, sizeof line, "%-4d %-28s %4d %6d %6d %10.1f %9.3f  %s\n", i,
                      cSysFiles::logText(ship.name).c_str(), int(ship.side), int(ShellSys.shellsFiredBy[i]),
                      int(hitsTaken[i]), ship.physics.totalWater, double(ship.physics.flooding),
                      stateOf(ship));
        out += line;
    }
    return out;
}

std::string headlessBattle::writeReport() const {
    const std::string folder = sysFiles.mainFolder + "logs/";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string stem = folder + "battle_" + scenarioName + "_seed" + std::to_string(seed);
    // A report never overwrites an earlier run's.
    std::string path = stem + ".txt";
    for (int n = 2; std::filesystem::exists(path, error); ++n)
        path = stem + "_" + std::to_string(n) + ".txt";
    std::ofstream file(path, std::ios::binary);
    if (!file) return {};
    char head[256];
    std::snprintf(head, sizeof head, "Battle %s, seed %u, %.1f s of game time\n\n", scenarioName.c_str(),
                  seed, double(battleTime));
    file << head << summaryText()
         << "(fired: shells and torpedoes launched; hits: shells and torpedoes that struck her, each once; "
            "flooding: 1 dry, 0 with half her lower hull full)\n\nBattle record\n"
         << record.text() << "\nMessage log\n"
         << messageLogText();
    return file.good() ? path : std::string();
}

std::uint64_t headlessBattle::stateHash() const {
    stateBitHash h;
    h.add(battleTime);
    hashShipsState(h);
    for (std::int32_t i = 0; i < ShellSys.shl.count; ++i) {
        h.add(ShellSys.shl[i].shellType);
        h.add(ShellSys.shl[i].pos);
    }
    for (const historyEntry& e : gameHistory.allEntries())
        h.add(e.text);
    return h.value;
}

int headlessBattle::firstNonFiniteShip() const {
    for (int i = 0; i < std::min(unitCount, kMaxUnits); ++i) {
        const cGameOneUnitData& s = gameUnits[i];
        if (!s.active) continue;
        const cUnitPhisic& p = s.physics;
        const float values[] = {s.position.x, s.position.y, s.position.z,       p.velocity.x, p.velocity.y,
                                p.velocity.z, p.speed,      p.heading,          p.pitch,      p.heave,
                                p.roll,       p.flooding,   float(p.totalWater)};
        for (float v : values)
            if (!std::isfinite(v)) return i;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                if (!std::isfinite(s.worldMatrix.m[r][c])) return i;
    }
    return -1;
}
