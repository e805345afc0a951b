// Frame-hierarchy models: building a full-size hull in three levels of detail, and placing it every frame
// (SetRootMatrix) beside the plain rebuild that inverts two matrices per frame.
#include "BenchDevice.h"
#include "common/engine/CXFileEntity.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/gameModelLod.h"
#include "common/engine/libMeshMaterial.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

namespace dx = plat::dx;

const std::string kHull = benchsupport::kMain + "models/units/models/fullhull_l1.x";

// One hidden window and device for the whole run: building a model makes the meshes' device copies.
struct BenchDevice {
    benchsupport::BenchDevice gl{64, 64};
    plat::gfx::Device* device = gl.device();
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
