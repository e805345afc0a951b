// The cost of one shell step against a ship: cGameOneUnitData::intersectRay on the data set's Mikasa, a
// 20 m segment through the belt amidships, one from above through the fore turret, and one that misses
// abeam; the hull-against-hull test of two such ships crossing, in microseconds per call.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BenchDevice.h"
#include "BenchMainFolder.h"
#include "common/ships/cGameOneUnitData.h"
#include "platform/gfx/Device.h"

namespace {

namespace dx = plat::dx;

const float kFull[5] = {1, 1, 1, 1, 1};

struct Scene {
    benchsupport::BenchDevice gl{320, 240};
    plat::gfx::Device* device = nullptr;
    std::unique_ptr<cGameOneUnitData> ship = std::make_unique<cGameOneUnitData>();

    bool open() {
        device = gl.device();
        if (!device) return false;
        benchsupport::useScratchFolders("tessarin-shiphitbench");
        benchsupport::useMainFolderShips();
        ship->shipFileName = "Mikasa";
        ship->nameId = -1;
        ship->LoadXmodel(device, kFull);
        ship->position = dx::Vector3(0, 0, 0);
        ship->worldMatrix = ship->inverseWorldMatrix = dx::MatrixIdentity();
        return ship->active;
    }
};

Scene& scene() {
    static Scene s;
    static const bool opened = s.open();
    if (!opened) s.device = nullptr;
    return s;
}

// 0: through the belt, 1: down through the fore turret, 2: past the ship.
void BM_IntersectRay(benchmark::State& state) {
    Scene& s = scene();
    if (!s.device) {
        state.SkipWithError("no display or no ship");
        return;
    }
    cGameOneUnitData& u = *s.ship;
    dx::Vector3 start(20, 0, 0), direction(-1, 0, 0);
    if (state.range(0) == 1 && !u.weapons.empty()) {
        const dx::Matrix& m = u.weapons[0].mountMatrix;
        start = dx::Vector3(m._41, m._42 + 10, m._43);
        direction = dx::Vector3(0, -1, 0);
    } else if (state.range(0) == 2) {
        start = dx::Vector3(40, 0, 0);
        direction = dx::Vector3(0, 0, 1);
    }
    const float length = 20;
    const bool sort = false, keepLocal = false;
    cHitList out;
    std::int64_t hits = 0;
    for (auto _ : state) {
        out.count = 0;
        benchmark::DoNotOptimize(u.intersectRay(&length, &direction, &start, &out, &sort, &keepLocal));
        hits += out.count;
    }
    state.counters["records"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_IntersectRay)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Two hull shapes of the ship crossing bow into side: the 42 x 28 segment-triangle tests of one order.
void BM_CheckHullCollision(benchmark::State& state) {
    Scene& s = scene();
    if (!s.device) {
        state.SkipWithError("no display or no ship");
        return;
    }
    cGameOneUnitData& a = *s.ship;
    auto b = std::make_unique<cGameOneUnitData>();
    b->hullShape = a.hullShape;
    const dx::Matrix m = dx::MatrixRotationY(-1.5707963f) *
                         dx::MatrixTranslation(a.physics.halfBeam * 0.5f + a.physics.halfLength, 0, 0);
    for (int i = 0; i < 16; ++i)
        b->hullShape.vertices[i] = dx::Vec3TransformCoord(a.hullShape.templateVertices[i], m);
    for (auto _ : state) {
        unitHullContact contact;
        benchmark::DoNotOptimize(b->checkHullCollision(a, contact));
        benchmark::DoNotOptimize(contact.count);
    }
}
BENCHMARK(BM_CheckHullCollision)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
