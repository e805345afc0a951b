// The whole ship step of a battle: 128 ships in 16 squadrons of eight on four sides, placed by
// hand, each with 40 compartments and a few holes. One frame is every ship's damage state (flooding,
// damage control, pumping) and movement (helm, power plant, physics, autopilot and collision
// look-ahead, squadron check), and the sides' squadron check every 2.1323 s; at game speed 1 (a
// step of 1/60 s) and 8.
#include <benchmark/benchmark.h>

#include "bench/BenchHull.h"
#include "tests/ships/ShipMotionFixture.h"

namespace {

using namespace shipmotion;

// Sides 0 and 2 steam north in columns side by side; sides 1 and 3 come south to meet them.
void placeFleet() {
    clearBattle();
    for (int side = 0; side < 4; ++side) {
        const bool north = side % 2 == 0;
        for (int squad = 0; squad < 4; ++squad)
            for (int k = 0; k < 8; ++k) {
                const int slot = side * 32 + squad * 8 + k;
                const float x = float(side / 2) * 5000.0f + float(squad) * 1200.0f + (north ? 0.0f : 600.0f);
                const float z = north ? -300.0f * float(k) : 12000.0f + 300.0f * float(k);
                cGameOneUnitData& u = makeShip(slot, x, z, north ? 0.0f : kPi, side);
                benchhull::addCompartments(u.physics, 7.5f, 5.0f, -6.0f, 0.2f);
            }
        gameSide& s = gameSides[side];
        for (int squad = 0; squad < 4; ++squad) {
            const int first = side * 32 + squad * 8;
            s.addUnit(first);
            gameSquad& q = s.squads[squad];
            for (int k = 1; k < 8; ++k)
                q.addUnit(first + k);
            q.freeManoeuvre = 0;
            q.applyOrder(false, 1, 1.0f, north ? 0.0f : kPi, 200.0f);
            q.speed = 5.0f;
        }
    }
    run(10.0f, 1.0f / 60.0f);
}

void BM_ShipStep128ShipsInSquadrons(benchmark::State& state) {
    placeFleet();
    const float gameSpeed = float(state.range(0));
    const float step = gameSpeed / 60.0f;
    float checkClock = 0.0f;
    for (auto _ : state) {
        // The battle's order: every ship's damage state (flooding, damage control, pumping),
        // then every ship's movement.
        for (cGameOneUnitData& u : gameUnits)
            u.updateState(&step);
        for (cGameOneUnitData& u : gameUnits)
            u.updateMovement(nullptr, &step, &gameSpeed);
        checkClock += step;
        if (checkClock >= 2.1323f) {
            checkClock -= 2.1323f;
            for (gameSide& s : gameSides)
                s.updateSquads();
        }
        benchmark::ClobberMemory();
    }
    int active = 0;
    for (const cGameOneUnitData& u : gameUnits)
        active += u.active;
    state.counters["ships"] = active;
    clearBattle();
}
BENCHMARK(BM_ShipStep128ShipsInSquadrons)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
