// The fleet battle (128 ships) without a device: loading it as the loading thread does (wall time, with
// the thread's 1 ms pauses; peak memory of the process as a counter), and one battle step of all its
// ships on one core at game speed 1 and 16 (updateState and updateMovement per ship, no gunnery).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <string>

#include "BenchBrief.h"
#include "BenchMainFolder.h"
#include "common/core/uiTextTable.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameBattleLoader.h"
#include "common/ships/gameSide.h"

namespace {

const std::string kMain = TESSARIN_MAIN_DIR;
// The brief run loads the smallest battle, once.
const char* const kScenario = benchsupport::fullOrBrief("1905_05_27_Tsushima", "1904_08_20_Korsakov");

bool prepare() {
    static const bool ready = [] {
        benchsupport::useScratchFolders("tessarin-battlebench");
        const bool catalogues = benchsupport::useMainFolderShips();
        loadTextTable();
        return catalogues && gameScenario.scnLoadDataScnFile(kMain + "scens/" + kScenario + ".scn");
    }();
    return ready;
}

gameBattleLoader::phaseSeconds lastPhases;

bool loadFleet() {
    gameSide::resetAll();
    gameBattleLoader loader(nullptr, nullptr);
    const bool whole = loader.build(gameScenario) && loader.loadedCount == gameScenario.unitCount;
    lastPhases = loader.phases;
    return whole;
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_LoadFleetBattle(benchmark::State& state) {
    if (!prepare()) {
        state.SkipWithError("the main folder's fleet battle cannot be read");
        return;
    }
    const cGameOneUnitData::modelSeconds before = cGameOneUnitData::loadSeconds;
    for (auto _ : state)
        if (!loadFleet()) state.SkipWithError("the fleet battle did not load whole");
    // Seconds per load by phase: the last load's, and the parts of the models averaged over the loads.
    const double loads = double(state.iterations());
    const cGameOneUnitData::modelSeconds& after = cGameOneUnitData::loadSeconds;
    state.counters["readAheadS"] = lastPhases.readAhead;
    state.counters["modelsS"] = lastPhases.models;
    state.counters["hullsS"] = (after.hull - before.hull) / loads;
    state.counters["roomsS"] = (after.rooms - before.rooms) / loads;
    state.counters["mountsS"] = (after.mounts - before.mounts) / loads;
    state.counters["visualsS"] = (after.visuals - before.visuals) / loads;
    state.counters["startS"] = lastPhases.start;
    state.counters["pausesS"] = lastPhases.pauses;
    state.counters["squadronsS"] = lastPhases.squadrons;
    state.counters["ships"] = gameScenario.unitCount;
    state.counters["peakMB"] = peakMegabytes();
}
BENCHMARK(BM_LoadFleetBattle)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(benchsupport::fullOrBrief(3, 1));

void BM_FleetStep(benchmark::State& state) {
    if (!prepare() || !loadFleet()) {
        state.SkipWithError("the fleet battle did not load");
        return;
    }
    const float speed = float(state.range(0)), step = speed / 60.0f;
    for (auto _ : state) {
        for (cGameOneUnitData& s : gameUnits)
            if (s.active) s.updateState(&step);
        for (cGameOneUnitData& s : gameUnits)
            if (s.active) s.updateMovement(nullptr, &step, &speed);
        benchmark::ClobberMemory();
    }
    state.counters["ships"] = gameScenario.unitCount;
}
BENCHMARK(BM_FleetStep)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchsupport::runThenClearShips(argc, argv);
}
