// The flooding and physics step of 128 ships, each with 40 compartments and a few holes, per frame
// at game speed 1 (one step of 1/60 s) and 16 (the step cut into 16 frame-sized pieces).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchHull.h"
#include "common/ships/cUnitPhisic.h"

namespace {

// Builds 128 identical ships: a 120-unit hull, 18 beam, 8 draught and a mass of 12000, two screws
// at the stern and one rudder. initDerived runs once the dimensions and masses are set, and the
// compartments are added last. The vector is returned whole, so each benchmark run starts from a
// fresh fleet.
std::vector<cUnitPhisic> fleet() {
    std::vector<cUnitPhisic> ships(128);
    for (cUnitPhisic& p : ships) {
        p.length = p.hullLength = 120.0f;
        p.beam = 18.0f;
        p.draught = 8.0f;
        p.height = 8.0f;
        p.fixedMass = p.displacement = p.startDisplacement = 12000.0;
        p.initDerived(9.0f, -4.0f, 9.0f, -4.0f);
        p.screwCount = 2;
        p.screwPositions[0] = {-3, -6, -55};
        p.screwPositions[1] = {3, -6, -55};
        p.screwThrust[0] = p.screwThrust[1] = 1.0f;
        p.rudderCount = 1;
        p.rudderForces[0] = 0.0002f;
        benchhull::addCompartments(p, 9.0f, 5.5f, -8.0f, 0.3f);
    }
    return ships;
}

void frame(benchmark::State& state, float gameSpeed) {
    std::vector<cUnitPhisic> ships = fleet();
    const plat::dx::Matrix world = plat::dx::MatrixIdentity();
    const plat::dx::Vector3 at{0, 0, 0};
    // One step per frame: at game speed 1 it is 1/60 s, and at 16 it is 16/60, about 0.267 s.
    const float step = gameSpeed / 60.0f;
    for (auto _ : state) {
        // Each ship's order is the same: compartment boxes under the identity world, then
        // flooding, zones and the physics step. Every ship shares that world and the origin as its
        // position.
        for (cUnitPhisic& p : ships) {
            p.updateCompartmentBoxes(world);
            p.updateFlooding(world, &step);
            p.updateZones();
            p.step(&step, &gameSpeed, &at);
        }
        benchmark::ClobberMemory();
    }
    // A fixed count, matching the 128 ships fleet builds.
    state.counters["ships"] = 128;
}

void BM_FloodingAndPhysics128Ships(benchmark::State& state) {
    frame(state, float(state.range(0)));
}
BENCHMARK(BM_FloodingAndPhysics128Ships)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
