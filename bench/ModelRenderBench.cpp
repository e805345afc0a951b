// Model drawing on Mesa: one frame of 20 full-size hulls with four gun mounts each in both colour passes,
// and the shadow pass of the same ships into a 2048 map. Times are the CPU's for submitting the frame;
// the "with finish" variants also wait until Mesa has drawn it.
#include "BenchDevice.h"
#include "common/engine/CXFileEntity.h"
#include "common/engine/cEffect.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/cShadowMap.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/frameStats.h"
#include "common/engine/gameModelLod.h"
#include "common/engine/libMeshMaterial.h"
#include "common/engine/libTex.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

namespace dx = plat::dx;
namespace gfx = plat::gfx;

constexpr int kShips = 20;
// That makes 80 mounts, and 100 models in all.
constexpr int kMountsPerShip = 4;
constexpr int kWidth = 640, kHeight = 360;

// Twenty ships in two columns, 300 m apart, each with mounts fore and aft, seen from above the first.
struct Fleet {
    // The first member, so the device exists before the constructor body runs.
    benchsupport::BenchDevice gl{kWidth, kHeight};
    std::vector<std::unique_ptr<gameModelLod>> hulls, mounts;
    // Set only after every step has succeeded; any early return leaves it false, and the
    // benchmarks skip.
    bool ready = false;

    Fleet() {
        gfx::Device* device = gl.device();
        if (!device) return;
        renderStates.Attach(device);
        effNormalMap.Init(device, "normalmap.hlsl");
        cShadowMap::InitEffect(device);
        if (!effNormalMap.valid || !effShadow.valid) return;
        const std::string hull = benchsupport::kMain + "models/units/models/fullhull_l1.x";
        const std::string mount = benchsupport::kMain + "models/weapons/models/testmount_l1.x";
        for (int i = 0; i < kShips; ++i) {
            // Even ships are at x = 0 and odd ships at x = 60, in rows 300 apart. For example,
            // ship 5 is at (60, 0, 600).
            const dx::Matrix place = dx::MatrixTranslation(float(i % 2) * 60.0f, 0, float(i / 2) * 300.0f);
            auto h = std::make_unique<gameModelLod>();
            if (h->Create(device, hull, kModelHull, 0) != plat::S_OK) return;
            h->SetRootMatrix(place);
            hulls.push_back(std::move(h));
            for (int k = 0; k < kMountsPerShip; ++k) {
                auto m = std::make_unique<gameModelLod>();
                if (m->Create(device, mount, kModelMount, -1) != plat::S_OK) return;
                // Mounts sit 10 above their hull at z = −45, −15, 15 and 45, then take the ship's
                // placement.
                m->SetRootMatrix(dx::MatrixTranslation(0, 10, -45.0f + 30.0f * float(k)) * place);
                mounts.push_back(std::move(m));
            }
        }
        gameCamera.SetScreenSize(kWidth, kHeight);
        gameCamera.SetViewportPreset(0, 0.9f, 1.0f, 4000.0f, kWidth, kHeight, 0, 0);
        gameCamera.SetViewPreset(0, true);
        gameCamera.SetView({-150, 120, -200}, {30, 0, 600}, {0, 1, 0});
        shadowMap.RestoreD3Dobj(device, kWidth, kHeight);
        std::vector<dx::Vector3> points;
        // The origin of each hull's root frame in the world, that is, the ship's position. The
        // light frustum is fitted around these points.
        for (const auto& h : hulls)
            points.push_back(dx::Vec3TransformCoord(dx::Vector3(), h->roots[0]->worldMatrix));
        shadowMap.FitLightFrustum(dx::Vec3Normalize(dx::Vector3(1, -1.5f, 1)), gameCamera.target,
                                  gameCamera.eye, 1.0f, 4000.0f, 0.9f, float(kWidth) / kHeight,
                                  gameCamera.projection, int(points.size()), points.data());
        ready = true;
    }
    ~Fleet() {
        // The models are released before the shadow map, the effect and the libraries are emptied.
        hulls.clear();
        mounts.clear();
        shadowMap.Destroy();
        effNormalMap.Release();
        meshMaterialLib.Clear();
        sysMeshLib.Clear();
        xFileEntityLib.Clear();
        texLib.Reset();
    }

    void colourPasses() {
        gfx::Device* device = gl.device();
        device->Clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xff406080, 1.0f, 0);
        device->BeginScene();
        // Every hull and mount is drawn in the opaque pass, then all of them again in the
        // non-opaque pass.
        for (bool opaque : {true, false}) {
            for (auto& h : hulls)
                h->Render(device, 1, false, opaque, true, true, true, false);
            for (auto& m : mounts)
                m->Render(device, 1, false, opaque, true, true, true, false);
        }
        device->EndScene();
    }
    void shadowPass() {
        gfx::Device* device = gl.device();
        // If BeginCasters fails, the pass draws nothing.
        if (!shadowMap.BeginCasters(device)) return;
        for (auto& h : hulls)
            h->RenderLod(device, 1, false, true, true);
        for (auto& m : mounts)
            m->RenderLod(device, 1, false, true, true);
        shadowMap.EndCasters(device);
    }
    // Waits until the device has drawn everything sent (reading the back buffer back).
    void finish() {
        std::vector<std::uint32_t> pixels;
        std::uint32_t w = 0, h = 0;
        gl.device()->ReadBackBuffer(pixels, w, h);
    }
};

Fleet& fleet() {
    // Built on the first benchmark's call and shared by both; it is destroyed after main returns.
    static Fleet f;
    return f;
}

void report(benchmark::State& state, std::uint32_t calls, std::uint32_t triangles) {
    state.counters["draw calls"] = double(calls);
    state.counters["triangles"] = double(triangles);
}

void BM_ColourPassesOf20Ships(benchmark::State& state) {
    Fleet& f = fleet();
    if (!f.ready) return state.SkipWithError("no GL device or models");
    const bool waitForMesa = state.range(0) != 0;
    std::uint32_t calls = 0, triangles = 0;
    for (auto _ : state) {
        // The counters are reset every frame, so the counts reported are those of the last frame.
        frameDrawCalls = 0;
        frameTriangles = 0;
        f.colourPasses();
        calls = frameDrawCalls;
        triangles = frameTriangles;
        // Read after the counts were taken, but inside the timing, so the "with finish" times
        // include Mesa's drawing.
        if (waitForMesa) f.finish();
    }
    report(state, calls, triangles);
}
BENCHMARK(BM_ColourPassesOf20Ships)->ArgName("with finish")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ShadowPassOf20Ships(benchmark::State& state) {
    Fleet& f = fleet();
    if (!f.ready) return state.SkipWithError("no GL device or models");
    const bool waitForMesa = state.range(0) != 0;
    for (auto _ : state) {
        f.shadowPass();
        if (waitForMesa) f.finish();
    }
    // The hulls cast shaped shadows (alpha flag set), which the statistics do not count; the same pass
    // without it counts the draws.
    frameDrawCalls = 0;
    // The counted pass runs after the timing loop, so it adds nothing to the times.
    frameTriangles = 0;
    for (auto& h : f.hulls)
        h->RenderLod(f.gl.device(), 1, false, true, false);
    for (auto& m : f.mounts)
        m->RenderLod(f.gl.device(), 1, false, true, false);
    state.counters["map size"] = double(shadowMap.mapSize);
    report(state, frameDrawCalls, frameTriangles);
}
BENCHMARK(BM_ShadowPassOf20Ships)->ArgName("with finish")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

// The benchmark run alone; the fleet and its libraries are released by the static's destructor.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
