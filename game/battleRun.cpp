// A battle fought by the game's own tick with no window, from the command line: for long runs (the soak) and
// for tests that fight two battles at once in two processes.
//
//   tessarin_battle SCENARIO SEED SPEED [--minutes M] [--sample MINUTES] [--folder MAIN_FOLDER]
//
// Fights until the battle is over or M minutes of game time have passed (default 600), checking every
// ship finite after each frame; every MINUTES of game time it prints a sample line (wall time, resident
// memory, ships afloat, shells in flight). At the end it prints the result, the summary, the battle record
// (shells fired and hits per side and calibre, hit rate by range, armour, torpedoes, collisions, ships sunk)
// and the path of the report written to the main folder's logs. Exit status: 0 fought, 1 not loaded, 2 a ship
// not finite.
#include "common/core/uiTextTable.h"
#include "common/gunnery/cShellsArray.h"
#include "common/sea/cGameEnvironment.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "game/app/headlessBattle.h"
#include "game/ui/appGlobals.h"
#include "platform/base/Clock.h"

#include <algorithm>
#include <cfloat>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Resident memory of this process in KiB, from /proc; 0 where it cannot be read.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

int usage() {
    std::fprintf(stderr, "usage: tessarin_battle SCENARIO SEED SPEED [--minutes M] [--sample MINUTES] "
                         "[--folder MAIN_FOLDER]\n");
    return 64;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    const std::string scenario = argv[1];
    const auto seed = std::uint32_t(std::strtoul(argv[2], nullptr, 10));
    const float speed = std::strtof(argv[3], nullptr);
    double minutes = 600.0, sample = 0.0;
    for (int i = 4; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--minutes"))
            minutes = std::strtod(argv[i + 1], nullptr);
        else if (!std::strcmp(argv[i], "--sample"))
            sample = std::strtod(argv[i + 1], nullptr);
        else if (!std::strcmp(argv[i], "--folder"))
            std::filesystem::current_path(argv[i + 1]);
        else
            return usage();
    }
    if (!(speed > 0.0f) || !(minutes > 0.0)) return usage();
    // No sound card is needed to fight a battle.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    loadTextTable();

    const double wallStart = plat::secondsSinceStart();
    headlessBattle battle;
    if (!battle.load(scenario, seed)) {
        std::fprintf(stderr, "tessarin_battle: %s could not be loaded\n", scenario.c_str());
        return 1;
    }
    std::printf("loaded %s, seed %u, %d ships, %.1f s wall (shown after %.2f s), rss %ld KiB\n",
                scenario.c_str(), seed, unitCount, plat::secondsSinceStart() - wallStart,
                battle.shownAfterSeconds, residentKiB());
    std::fflush(stdout);

    const double limit = minutes * 60.0;
    // Far more frames than the time needs: a guard against a clock that stands still.
    const long maxFrames = long(limit / (double(speed) / 60.0)) * 4 + 16;
    double nextSample = sample > 0.0 ? sample * 60.0 : -1.0;
    long frames = 0;
    int bad = -1;
    while (battleTime < limit && !battle.battleOver && frames < maxFrames) {
        battle.step(speed);
        ++frames;
        if ((bad = battle.firstNonFiniteShip()) >= 0) break;
        if (nextSample > 0.0 && battleTime >= nextSample) {
            int afloat = 0;
            // The nearest enemy to the player's side: the battle ends beyond twice the visibility.
            float nearest = FLT_MAX;
            for (int i = 0; i < unitCount; ++i) {
                const cGameOneUnitData& a = gameUnits[i];
                if (!a.active) continue;
                ++afloat;
                if (a.side != playerSide) continue;
                for (int j = 0; j < unitCount; ++j)
                    if (gameUnits[j].active && gameUnits[j].side != playerSide)
                        nearest = std::min(nearest, plat::dx::Vec3Length(gameUnits[j].position - a.position));
            }
            std::printf("sample %.1f game min, %.1f s wall, rss %ld KiB, %d afloat, %zu in flight, nearest "
                        "enemy %.1f km (ends beyond %.1f km)\n",
                        double(battleTime) / 60.0, plat::secondsSinceStart() - wallStart, residentKiB(),
                        afloat, ShellSys.inFlight(), double(nearest) / 1000.0,
                        2.0 * double(gameEnvironment.visibilityDistance) / 1000.0);
            std::fflush(stdout);
            nextSample += sample * 60.0;
        }
    }
    if (bad >= 0) {
        std::printf("NOT FINITE: ship %d (%s) at %.1f s of game time\n", bad, gameUnits[bad].name.c_str(),
                    double(battleTime));
        std::fflush(stdout);
    }

    long fired = 0, hits = 0;
    int sunk = 0;
    for (int i = 0; i < unitCount; ++i) {
        fired += ShellSys.shellsFiredBy[i];
        hits += battle.hitsTaken[i];
        sunk += gameUnits[i].active ? 0 : 1;
    }
    std::printf("== result\nover %d, own side gone %d, enemy side gone %d, %.3f s of game time, %ld frames\n"
                "fired %ld, hits %ld, sunk %d, state %016" PRIx64 "\n%s== record\n%s== end\n",
                int(battle.battleOver), int(battle.ownSideGone), int(battle.enemySideGone),
                double(battleTime), frames, fired, hits, sunk, battle.stateHash(),
                battle.summaryText().c_str(), battle.record.text().c_str());
    std::printf("wall %.1f s, rss %ld KiB\n", plat::secondsSinceStart() - wallStart, residentKiB());
    const std::string report = battle.writeReport();
    std::printf("report %s\n", report.empty() ? "(not written)" : report.c_str());
    return bad >= 0 ? 2 : 0;
}
