// The per-frame placement of a large ship of the data set in view, on its frames alone (built without a
// device): the hull's level and trees, every mount and deck device placed at its frame, screws and rudders.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchMainFolder.h"
#include "common/engine/cGameCamera.h"
#include "common/ships/cGameOneUnitData.h"

namespace {

const float kFull[5] = {1, 1, 1, 1, 1};

void BM_MovingPartsOfOneShip(benchmark::State& state) {
    benchsupport::useScratchFolders("tessarin-movingparts");
    benchsupport::useMainFolderShips();
    cGameOneUnitData& u = gameUnits[0];
    u.Clear();
    u.shipFileName = "Mikasa";
    u.nameId = 0;
    u.LoadXmodel(nullptr, kFull);
    if (!u.active) {
        state.SkipWithError("Mikasa did not load");
        return;
    }
    u.inView = 1;
    gameCamera.SetView({-110, 45, 75}, {0, 4, 0}, {0, 1, 0});
    for (cUnitScrew& s : u.devices.screws)
        s.shaftSpeed = 10.0f;
    const float step = 1.0f / 60.0f, speed = 1.0f;
    for (auto _ : state) {
        u.updateMovingParts(nullptr, &step, &speed);
        benchmark::ClobberMemory();
    }
    state.counters["mounts"] = double(u.weapons.size());
    state.counters["visuals"] = double(u.deviceVisuals.size());
    u.Clear();
}
BENCHMARK(BM_MovingPartsOfOneShip)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
