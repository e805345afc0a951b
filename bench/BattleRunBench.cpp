// The fleet battle (128 ships) fought by the game's own tick with no window and no device: the cost of one
// battle step at game speed 16 on one core, with whatever the tick runs (movement, collisions, shells, and
// the gunnery as it is built), and the shares of it the contacts, the fire direction, the shells and the
// ships' physics took.
#include <benchmark/benchmark.h>

#include "BenchBrief.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/core/uiTextTable.h"
#include "common/gunnery/cShellsArray.h"
#include "common/sea/cBbdSystem.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "game/app/headlessBattle.h"
#include "game/ui/appGlobals.h"
#include "platform/base/Clock.h"

namespace {

std::unique_ptr<headlessBattle> battle;
// The brief run fights the smallest battle.
const char* const kScenario = benchsupport::fullOrBrief("1905_05_27_Tsushima", "1904_08_20_Korsakov");

// The Tsushima battle loaded in the main folder; false when it cannot be.
bool fleetLoaded() {
    static const bool ready = [] {
        std::filesystem::current_path(TESSARIN_MAIN_DIR);
        battle = std::make_unique<headlessBattle>();
        if (!battle->load(kScenario, 19050527u) || unitCount != gameScenario.unitCount) return false;
#if !defined(__SANITIZE_ADDRESS__)
        // Ten game minutes fought first: the fleets are in range and hundreds of shells fly, as a step of the
        // battle costs then. Under the sanitizers (the test run starts it once, briefly) that would take many
        // minutes.
        const double start = plat::secondsSinceStart();
        const int frames = battle->run(600.0f, 16.0f);
        const double seconds = plat::secondsSinceStart() - start;
        // The same frames fought by two builds: their costs compare without the drift of the measured steps.
        std::printf("ten game minutes: %d steps in %.2f s, %.2f ms a step\n", frames, seconds,
                    frames > 0 ? 1000.0 * seconds / frames : 0.0);
        // The same build and seed give the same figure: a change meant to cost less must leave it as it was.
        std::printf("state hash after ten game minutes: %016llx\n", (unsigned long long)battle->stateHash());
#endif
        return true;
    }();
    return ready;
}

void BM_FleetBattleStep(benchmark::State& state) {
    if (!fleetLoaded()) {
        state.SkipWithError("the Tsushima battle could not be loaded");
        return;
    }
    const float speed = float(state.range(0));
    // The parts of the step, timed by the tick itself while it is pointed at them.
    cAppGame::battleStepTimes parts;
    battle->stepTimes = &parts;
    const double start = plat::secondsSinceStart();
    for (auto _ : state) {
        battle->step(speed);
        benchmark::ClobberMemory();
    }
    const double total = plat::secondsSinceStart() - start;
    battle->stepTimes = nullptr;
    // Shares of the step's wall time, in per cent.
    const double percent = total > 0.0 ? 100.0 / total : 0.0;
    state.counters["contacts%"] = parts.contacts * percent;
    state.counters["fireDir%"] = parts.fireDirection * percent;
    state.counters["shells%"] = parts.shells * percent;
    state.counters["physics%"] = parts.physics * percent;
    int active = 0;
    for (int i = 0; i < unitCount; ++i)
        active += gameUnits[i].active ? 1 : 0;
    state.counters["ships"] = active;
    state.counters["inFlight"] = double(ShellSys.inFlight());
    state.counters["gameSeconds"] = battleTime;
    // What the billboard update walks each step.
    state.counters["particles"] = bbdParticles.activeCount;
    state.counters["foam"] = bbdFoam.activeCount;
}
BENCHMARK(BM_FleetBattleStep)->Arg(16)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    // The battle as far as the benchmark fought it, for a person to read.
    if (battle && battle->battleReady) {
        const std::string report = battle->writeReport();
        if (!report.empty()) std::printf("battle report: %s\n", report.c_str());
    }
    battle.reset();
    return 0;
}
