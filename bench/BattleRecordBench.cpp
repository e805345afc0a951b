// Every scenario fought by the game's own tick with no window for its first hour of game time at game speed
// 16, on one seed: the wall time it takes, and the battle record it leaves (shells fired and hits per side
// and calibre, the hit rate by range, armour, torpedoes, collisions, the ships sunk and why), printed for a
// person to set beside the period's records. The brief run of the test suite fights the smallest battle
// for a minute.
#include <benchmark/benchmark.h>

#include "BenchBrief.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/core/uiTextTable.h"
#include "common/gunnery/cShellsArray.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "game/app/headlessBattle.h"
#include "game/ui/appGlobals.h"
#include "platform/base/Clock.h"

namespace {

constexpr std::uint32_t kSeed = 1904u;
const float kGameSeconds = benchsupport::fullOrBrief(3600.0f, 60.0f);

void BM_ScenarioFirstHour(benchmark::State& state, const char* scenario) {
    std::filesystem::current_path(TESSARIN_MAIN_DIR);
    loadTextTable();
    for (auto _ : state) {
        auto battle = std::make_unique<headlessBattle>();
        if (!battle->load(scenario, kSeed)) {
            state.SkipWithError("the scenario could not be loaded");
            return;
        }
        const double start = plat::secondsSinceStart();
        const int frames = battle->run(kGameSeconds, 16.0f);
        const double wall = plat::secondsSinceStart() - start;
        const cBattleRecord& r = battle->record;
        std::int64_t hits = 0;
        for (const cBattleRecord::sideRecord& side : r.sides)
            for (const auto& [calibre, count] : side.byCalibre)
                hits += count.hits;
        state.counters["gameSeconds"] = battleTime;
        state.counters["frames"] = frames;
        state.counters["fired"] = double(r.shellsFired);
        state.counters["shellHits"] = double(hits);
        state.counters["sunk"] = double(r.losses.size());
        state.counters["ownSideContacts"] = double(r.collisions.ownSide);
        std::printf("== %s, seed %u, game speed 16: %.0f s of game time in %d frames, %.1f s wall\n%s",
                    scenario, kSeed, double(battleTime), frames, wall, r.text().c_str());
        const std::string report = battle->writeReport();
        if (!report.empty()) std::printf("battle report: %s\n", report.c_str());
        std::fflush(stdout);
    }
}

const char* const kScenarios[] = {"1904_08_14_Ulsan", "1904_08_10_YellowSea", "1905_05_27_Tsushima",
                                  "1904_08_20_Korsakov"};

} // namespace

int main(int argc, char** argv) {
    for (const char* scenario : kScenarios) {
        if (benchsupport::briefRun() && std::string(scenario) != "1904_08_20_Korsakov") continue;
        benchmark::RegisterBenchmark("BM_ScenarioFirstHour", BM_ScenarioFirstHour, scenario)
            ->Name(std::string("BM_ScenarioFirstHour/") + scenario)
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
