// Particles: the per-frame update and far-to-near sort of the three billboard systems with 1024 live
// billboards each, the update and the draw's sort alone over a battle's worth of smoke, the emitter table
// with a squadron's smoke and fires, and the particle system's draw on the GL device (Mesa in the test
// set-up), 1024 billboards in one pass.
#include <benchmark/benchmark.h>

#include "BenchBrief.h"

#include <cmath>
#include <memory>
#include <utility>

#include "common/core/cSysFiles.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/frameStats.h"
#include "common/engine/vertexDecls.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cEffectBbds.h"
#include "common/sea/cEmtSystem.h"
#include "common/sea/cGameEnvironment.h"
#include "platform/base/Random.h"
#include "platform/gfx/Device.h"
#include "tests/engine/EngineTestDevice.h"

using plat::dx::Vector3;

namespace {

// 1024 long-lived billboards of mixed kinds spread over a square kilometre.
void fill(cBbdSystem& sys, int firstKind, int kinds) {
    plat::seedRandom(5);
    for (int i = 0; i < 1024; ++i) {
        const Vector3 at(float(plat::random15() % 1000) - 500, float(plat::random15() % 60),
                         float(plat::random15() % 1000) - 500);
        const auto kind = std::uint8_t(firstKind + i % kinds);
        if (kind >= 45)
            sys.AddAt(at, 3, kind);
        else
            sys.Add(at, {0.5f, 2, 0.3f}, {2, 50, 0.5f}, kind, 0);
    }
    for (std::uint32_t i = 0; i < sys.capacity; ++i)
        if (sys.billboards[i].kind) sys.billboards[i].lifetime = 1e9f;
}

void BM_UpdateAndSort3x1024(benchmark::State& state) {
    cBbdSystem particles(0), foam(1), markers(2);
    fill(particles, 2, 5);
    fill(foam, 30, 3);
    fill(markers, 45, 10);
    const Vector3 wind(3, 0, 1);
    float t = 0;
    for (auto _ : state) {
        t += 1.0f / 60;
        // The eye circles, so the order changes every frame.
        const Vector3 eye(600 * std::cos(t * 0.2f), 40, 600 * std::sin(t * 0.2f));
        for (cBbdSystem* s : {&particles, &markers, &foam}) {
            s->Update(1.0f / 60, wind, {0, 0, 1}, eye);
            // As the draw step sorts them.
            s->SortForDraw();
        }
        benchmark::DoNotOptimize(particles.sortList[0].key);
    }
    state.SetItemsProcessed(state.iterations() * 3 * 1024);
    state.counters["billboards"] = double(particles.sortCount + foam.sortCount + markers.sortCount);
}
BENCHMARK(BM_UpdateAndSort3x1024)->Unit(benchmark::kMicrosecond);

// A battle's worth of smoke (131072 billboards; the brief run 4096) scattered over 8 km of sea, none of it
// ageing away; each billboard's velocity and kind from its index.
template <class VelocityAndKind> void scatterSmoke(cBbdSystem& smoke, unsigned seed, VelocityAndKind of) {
    plat::seedRandom(seed);
    const int count = benchsupport::fullOrBrief(131072, 4096);
    for (int i = 0; i < count; ++i) {
        const Vector3 at(float(plat::random15() % 8000) - 4000, float(plat::random15() % 200),
                         float(plat::random15() % 8000) - 4000);
        const auto [velocity, kind] = of(i);
        smoke.Add(at, velocity, {2, 50, 0.5f}, kind, 0);
    }
    for (std::uint32_t i = 0; i < smoke.capacity; ++i)
        if (smoke.billboards[i].kind) smoke.billboards[i].lifetime = 1e9f;
}

// The draw's far-to-near sort alone over a battle's worth of smoke (131072 billboards; the brief run 4096)
// while the eye goes round at the given speed (m/s): a ship's, and a fast turn of the camera.
void BM_SortForDraw131072(benchmark::State& state) {
    cBbdSystem smoke(0);
    scatterSmoke(smoke, 9, [](int i) {
        return std::pair<Vector3, std::uint8_t>({0.5f, 2, 0.3f}, std::uint8_t(2 + i % 5));
    });
    const float radius = 3000, turnRate = float(state.range(0)) / radius;
    float t = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t += 1.0f / 60;
        const Vector3 eye(radius * std::cos(t * turnRate), 40, radius * std::sin(t * turnRate));
        smoke.Update(1.0f / 60, {3, 0, 1}, {0, 0, 1}, eye);
        state.ResumeTiming();
        smoke.SortForDraw();
        benchmark::DoNotOptimize(smoke.sortList[0].key);
    }
    state.SetItemsProcessed(state.iterations() * smoke.sortCount);
}
BENCHMARK(BM_SortForDraw131072)->Arg(8)->Arg(600)->Unit(benchmark::kMillisecond);

// The update alone over a battle's worth of funnel and fire smoke (131072 billboards; the brief run 4096),
// far beyond the cache as in a battle.
void BM_UpdateSmoke131072(benchmark::State& state) {
    cBbdSystem smoke(0);
    scatterSmoke(smoke, 11, [](int i) {
        const Vector3 velocity(float(plat::random15() % 9) - 4, float(plat::random15() % 9), 0);
        return std::pair<Vector3, std::uint8_t>(velocity, std::uint8_t(i % 4 == 3 ? 2 + i % 5 : 1));
    });
    for (auto _ : state) {
        smoke.Update(16.0f / 60, {3, 0, 1}, {0, 0, 1}, {0, 40, -3000});
        benchmark::DoNotOptimize(smoke.sortList[0].key);
    }
    state.SetItemsProcessed(state.iterations() * smoke.sortCount);
}
BENCHMARK(BM_UpdateSmoke131072)->Unit(benchmark::kMillisecond);

class Squadron : public emtShipSource {
  public:
    bool getShip(int shipIndex, emtShipState& out) const override {
        if (shipIndex < 0 || shipIndex >= 16) return false;
        out.world = plat::dx::MatrixTranslation(float(shipIndex) * 300 - 2400, 0, position);
        out.inView = true;
        out.modelLod = 1;
        return true;
    }
    float position = 0;
};

void BM_EmitterTable16Ships(benchmark::State& state) {
    gameCamera.SetView({0, 50, -600}, {0, 0, 0}, {0, 1, 0});
    Squadron ships;
    cEmtSystem table;
    table.shipSource = &ships;
    for (int s = 0; s < 16; ++s) {
        for (int f = 0; f < 3; ++f)
            table.addEmitter(s, 2, 3, {0, 18, float(f) * 12 - 12}, {0, 5, 0}, 1, 1, -1, -1, 0);
        table.addEmitter(s, 5, 8, {0, 0, 60}, {}, 100, 31, -1, -1, 0);
        table.addEmitter(s, 1, 1.5f, {2, 6, -20}, {0, 4.5f, 0}, 1e6f, 5, s, 1, 1);
    }
    bbdParticles.Clear();
    bbdFoam.Clear();
    for (auto _ : state) {
        ships.position += 8.0f / 60; // 8 m/s, about 16 knots
        table.update(1.0f / 60);
        state.PauseTiming();
        // The billboard systems age their part as the frame would; that is measured above.
        bbdParticles.Update(1.0f / 60, {3, 0, 1}, {0, 0, 1}, {0, 50, -600});
        bbdFoam.Update(1.0f / 60, {3, 0, 1}, {0, 0, 1}, {0, 50, -600});
        state.ResumeTiming();
    }
    state.counters["particles"] = double(bbdParticles.sortCount);
    bbdParticles.Release();
    bbdFoam.Release();
}
BENCHMARK(BM_EmitterTable16Ships)->Unit(benchmark::kMicrosecond);

void BM_Draw1024(benchmark::State& state) {
    auto testDevice = std::make_unique<enginetest::TestDevice>(1600, 900);
    plat::gfx::Device* device = testDevice->device();
    if (!device) {
        state.SkipWithError("no display");
        return;
    }
    const std::string main = TESSARIN_MAIN_DIR;
    sysFiles.effectsFolder = main + "effects/";
    sysFiles.uiTexturesFolder = main + "models/UI/textures/";
    sysFiles.seaDataFolder = main + "datasea/";
    createVertexDecls(device);
    renderStates.Attach(device);
    gameCamera.SetView({0, 60, -700}, {0, 0, 0}, {0, 1, 0});
    gameEnvironment.applySunAngles(180, 40);
    bbdParticles.InitBbd(device, 1024);
    fill(bbdParticles, 2, 5);
    bbdParticles.Update(1.0f / 60, {}, gameCamera.forward, gameCamera.eye);
    std::uint32_t draws = 0;
    for (auto _ : state) {
        device->BeginScene();
        device->Clear(0, nullptr, plat::gfx::CLEAR_TARGET | plat::gfx::CLEAR_ZBUFFER, 0xff8098c0u, 1.0f, 0);
        const std::uint32_t before = frameDrawCalls;
        bbdParticles.Render(device, false, false);
        draws = frameDrawCalls - before;
        device->EndScene();
        device->Present();
    }
    state.counters["drawn"] = double(bbdParticles.drawnCount);
    state.counters["draws"] = double(draws);
    state.SetItemsProcessed(state.iterations() * bbdParticles.drawnCount);
    bbdParticles.Release();
    releaseVertexDecls();
    renderStates = cRenderStates();
}
BENCHMARK(BM_Draw1024)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
