// Frame-hierarchy models: building a full-size hull in three levels of detail, and placing it every frame
// (SetRootMatrix) beside the plain rebuild that inverts two matrices per frame.
#include "common/core/cSysFiles.h"
#include "common/engine/CXFileEntity.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/gameModelLod.h"
#include "common/engine/libMeshMaterial.h"
#include "common/engine/vertexDecls.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Direct3D.h"
#include "platform/window/Window.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

namespace dx = plat::dx;

const std::string kMain = TESSARIN_MAIN_DIR;
const std::string kHull = kMain + "models/units/models/fullhull_l1.x";

// One hidden window and device for the whole run: building a model makes the meshes' device copies.
struct BenchDevice {
    BenchDevice() {
        const std::string models = kMain + "models/";
        sysFiles.unitTexturesFolder = models + "units/textures/";
        sysFiles.commonTexturesFolder = models + "common/textures/";
        sysFiles.uiTexturesFolder = models + "UI/textures/";
        if (!window.Create("model bench", 0, 0, 64, 64)) return;
        d3d = plat::gfx::direct3DCreate();
        if (!d3d) return;
        plat::gfx::PresentParameters pp;
        pp.backBufferWidth = pp.backBufferHeight = 64;
        pp.backBufferFormat = plat::gfx::FMT_X8R8G8B8;
        pp.deviceWindow = &window;
        pp.windowed = true;
        pp.enableAutoDepthStencil = true;
        pp.autoDepthStencilFormat = plat::gfx::FMT_D24S8;
        if (plat::FAILED(d3d->CreateDevice(0, plat::gfx::DEVTYPE_HAL, &window,
                                           plat::gfx::CREATE_HARDWARE_VERTEXPROCESSING, pp, &device)))
            device = nullptr;
        if (device) createVertexDecls(device);
    }
    plat::window::Window window;
    plat::gfx::Direct3D* d3d = nullptr;
    plat::gfx::Device* device = nullptr;
};

BenchDevice& bench() {
    static BenchDevice b;
    return b;
}

int frameCount(const gameModelLod& m) {
    return m.frameCounts[0] + m.frameCounts[1] + m.frameCounts[2];
}

// Creating the hull from files already read (the .x list keeps them, as for the second ship of a class):
// frames, system meshes, materials, volumes, device copies.
void BM_BuildFullHull(benchmark::State& state) {
    if (!bench().device) return state.SkipWithError("no GL device");
    int frames = 0;
    for (auto _ : state) {
        gameModelLod model;
        if (model.Create(bench().device, kHull, kModelHull, 0) != plat::S_OK)
            return state.SkipWithError("fullhull_l1.x did not build");
        frames = frameCount(model);
    }
    state.counters["frames"] = frames;
}
BENCHMARK(BM_BuildFullHull)->Unit(benchmark::kMillisecond);

// Placing one hull: the matrices and draw lists of all three trees.
void BM_SetRootMatrix(benchmark::State& state) {
    if (!bench().device) return state.SkipWithError("no GL device");
    gameModelLod model;
    if (model.Create(bench().device, kHull, kModelHull, 0) != plat::S_OK)
        return state.SkipWithError("fullhull_l1.x did not build");
    float angle = 0;
    for (auto _ : state) {
        angle += 0.001f;
        model.SetRootMatrix(dx::MatrixRotationY(angle) * dx::MatrixTranslation(angle, 0, 2 * angle));
        benchmark::DoNotOptimize(model.drawListLengths[0]);
    }
    state.counters["frames"] = frameCount(model);
    state.counters["placements of 128 ships/s"] =
        benchmark::Counter(double(state.iterations()) / 128.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SetRootMatrix)->Unit(benchmark::kMicrosecond);

// The same placement with both inverses taken afresh for every frame, for the ratio to the kept ones.
void placeWithInverses(gameMeshFrame* f, const gameMeshFrame* parent) {
    for (; f; f = f->nextSibling) {
        if (!parent) {
            f->worldMatrix = f->localMatrix * f->partMatrix;
            f->modelMatrix = dx::Matrix();
        } else {
            const dx::Matrix l = f->localMatrix * f->partMatrix;
            f->modelMatrix = l * parent->modelMatrix;
            f->worldMatrix = l * parent->worldMatrix;
        }
        f->invModelMatrix = dx::MatrixInverse(f->modelMatrix);
        f->invWorldMatrix = dx::MatrixInverse(f->worldMatrix);
        f->worldSphereCentre = dx::Vec3TransformCoord(f->sphereCentre, f->worldMatrix);
        placeWithInverses(f->firstChild, f);
    }
}

void BM_SetRootMatrixInvertingAll(benchmark::State& state) {
    if (!bench().device) return state.SkipWithError("no GL device");
    gameModelLod model;
    if (model.Create(bench().device, kHull, kModelHull, 0) != plat::S_OK)
        return state.SkipWithError("fullhull_l1.x did not build");
    float angle = 0;
    for (auto _ : state) {
        angle += 0.001f;
        const dx::Matrix m = dx::MatrixRotationY(angle) * dx::MatrixTranslation(angle, 0, 2 * angle);
        for (gameMeshFrame* root : model.roots)
            if (root) {
                root->partMatrix = m;
                placeWithInverses(root, nullptr);
            }
        benchmark::DoNotOptimize(model.roots[0]->worldMatrix);
    }
    state.counters["frames"] = frameCount(model);
}
BENCHMARK(BM_SetRootMatrixInvertingAll)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    meshMaterialLib.Clear();
    sysMeshLib.Clear();
    xFileEntityLib.Clear();
    return 0;
}
