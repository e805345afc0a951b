// The flooding and physics step of 128 ships, each with 40 compartments and a few holes, per frame
// at game speed 1 (one step of 1/60 s) and 16 (the step cut into 16 frame-sized pieces).
#include <benchmark/benchmark.h>

#include <vector>

#include "common/ships/cUnitPhisic.h"

namespace {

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
        for (int i = 0; i < 40; ++i) {
            const std::uint8_t kind = std::uint8_t(i % 17);
            const std::int32_t number = i / 17;
            const float z = -55.0f + float(i / 2) * 5.5f, x = (i % 2) ? 0.0f : -9.0f;
            const plat::dx::Vector3 lo{x, -8, z}, hi{x + 9.0f, 2, z + 5.5f}, centre = (lo + hi) * 0.5f;
            const float area = 9.0f * 5.5f, volume = area * 10.0f, scale = 1.0f / 60.0f;
            p.addCompartment(&kind, &number, &hi, &lo, nullptr, &centre, &area, &volume, &scale);
        }
        p.initCompartmentTotals(plat::dx::MatrixIdentity());
        p.buildDamageControlOrder();
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t kind = std::uint8_t(i);
            const std::int32_t number = 0;
            const plat::dx::Vector3 at{-9, -4, -50.0f + 10.0f * float(i)}, normal{-1, 0, 0};
            const float size = 0.3f;
            const bool through = false;
            p.addHole(&kind, &number, &kind, &number, &at, &normal, &through, &size);
        }
    }
    return ships;
}

void frame(benchmark::State& state, float gameSpeed) {
    std::vector<cUnitPhisic> ships = fleet();
    const plat::dx::Matrix world = plat::dx::MatrixIdentity();
    const plat::dx::Vector3 at{0, 0, 0};
    const float step = gameSpeed / 60.0f;
    for (auto _ : state) {
        for (cUnitPhisic& p : ships) {
            p.updateCompartmentBoxes(world);
            p.updateFlooding(world, &step);
            p.updateZones();
            p.step(&step, &gameSpeed, &at);
        }
        benchmark::ClobberMemory();
    }
    state.counters["ships"] = 128;
}

void BM_FloodingAndPhysics128Ships(benchmark::State& state) {
    frame(state, float(state.range(0)));
}
BENCHMARK(BM_FloodingAndPhysics128Ships)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
