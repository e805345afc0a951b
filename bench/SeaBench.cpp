// The sea's costs: the height query ships and shells call hundreds of times a frame, the per-frame blend
// of the wave frames, the projected grid's placement and heights, and the sea's passes drawn at 1600 x 900
// on the machine's GL with each effect switch on and off (against a frame that only clears and reads back).
#include <benchmark/benchmark.h>

#include "BenchBrief.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/core/cSysFiles.h"
#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/libTex.h"
#include "common/engine/renderTargets.h"
#include "common/engine/vertexDecls.h"
#include "common/sea/cGameEnvironment.h"
#include "common/sea/cSeaPlane.h"
#include "common/sea/cSkyPlane.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Direct3D.h"
#include "platform/gfx/Texture.h"
#include "platform/window/Window.h"

using namespace plat::gfx;
using plat::dx::Vector3;

namespace {

// The brief run's screen is a sixteenth of it.
const int W = benchsupport::fullOrBrief(1600, 400), H = benchsupport::fullOrBrief(900, 225);

// Points every folder the sea reads from at the main directory. Both the processor sea and the
// drawing sea call this before anything loads effects, sea data or textures, because the loads
// resolve their paths through these folders.
void useMainFolder() {
    const std::string main = TESSARIN_MAIN_DIR;
    sysFiles.effectsFolder = main + "effects/";
    sysFiles.commonTexturesFolder = main + "models/common/textures/";
    sysFiles.seaDataFolder = main + "datasea/";
    sysFiles.uiTexturesFolder = main + "models/UI/textures/";
}

// Fixes the place, the sun's time, and strong wind and waves. Each value is written together with
// its target, and then UpdateWind is run with a tiny step, so the sea is built from these
// conditions.
void strongWind() {
    cGameEnvironment& e = gameEnvironment;
    e.SetGeoPosition(124.1f, 37.5f);
    e.UpdateSun(gameDateTime{1904, 6, 8, 4, 0, 0});
    e.windSpeed = e.windSpeedTarget = 12;
    e.windDirection = e.windDirectionTarget = 0.8f;
    e.wavePower = e.wavePowerTarget = 9;
    e.waveDirection = e.waveDirectionTarget = 0.8f;
    e.UpdateWind(1e-3f);
}

// Assigning a default camera first discards whatever an earlier benchmark left in the shared
// camera. The eye is 25 m up, looking at a point 15 m up and about 100 m ahead.
void setCamera() {
    gameCamera = cGameCamera();
    gameCamera.SetScreenSize(W, H);
    gameCamera.SetViewportPreset(0, 0.62831855f, 1.852f, 23150.0f, W, H, 0, 0);
    gameCamera.SetViewPreset(0, false);
    gameCamera.SetView(Vector3(0, 25, 0), Vector3(40, 15, 100), Vector3(0, 1, 0));
}

// A sea with the generated wave frames, without a device.
struct CpuSea {
    // The order matters. Folders, weather and camera are set before Reset. gridSizeFor fills
    // columns and rows from the screen size before buildGrids uses them. The wave frames are
    // loaded before the first Update. A null device keeps all of it on the processor.
    CpuSea() {
        useMainFolder();
        strongWind();
        setCamera();
        sea.Reset(nullptr);
        cSeaPlane::gridSizeFor(W, H, false, sea.columns, sea.rows);
        sea.buildGrids(nullptr);
        sea.loadWaveFrames(nullptr);
        sea.Update(nullptr, 0.1f, true);
    }
    // The sea lives in a function-local static, so this runs once, at program exit.
    ~CpuSea() { sea.Destroy(); }
    cSeaPlane sea;
};

// One for every run of the processor benchmarks: generating the wave frames takes seconds under the
// sanitizers, and each benchmark is run more than once.
CpuSea& cpuSea() {
    // Built on the first call only, and shared by every processor benchmark and every repetition
    // of it.
    static CpuSea s;
    return s;
}

// The sample point walks diagonally, 3.7 m in x and 1.3 m in z per call. It is never reset, so
// later iterations query new positions. The running sum goes to DoNotOptimize so the calls cannot
// be dropped. Each iteration makes 1000 calls, which the items count reflects.
void BM_HeightAt(benchmark::State& state) {
    CpuSea& s = cpuSea();
    float x = 0, z = 0, sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            sum += s.sea.HeightAt(x, z);
            x += 3.7f;
            z += 1.3f;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    state.SetLabel("items/s = HeightAt calls per second");
}
BENCHMARK(BM_HeightAt);

// The shared sea's animation carries over between iterations, so each call advances the waves a
// further 0.016 s.
void BM_FieldBlend(benchmark::State& state) {
    CpuSea& s = cpuSea();
    for (auto _ : state)
        s.sea.AnimateWaves(0.016f);
    state.SetLabel("one frame's blend of four 256 x 256 wave frames");
}
BENCHMARK(BM_FieldBlend)->Unit(benchmark::kMicrosecond);

// The camera does not move here, so every iteration places the same grid and recomputes the same
// vertex heights.
void BM_GridPlaceAndHeights(benchmark::State& state) {
    CpuSea& s = cpuSea();
    for (auto _ : state) {
        s.sea.PlaceGrid();
        s.sea.ComputeGridVertices();
    }
    state.SetLabel(std::to_string(s.sea.columns) + " x " + std::to_string(s.sea.rows) + " grid at " +
                   std::to_string(W) + " x " + std::to_string(H));
}
BENCHMARK(BM_GridPlaceAndHeights)->Unit(benchmark::kMicrosecond);

// One window and device for the drawing benchmarks.
struct GpuSea {
    // Each failure returns early with ok still false. BM_SeaDraw checks ok and skips, so no
    // benchmark draws with a missing device or effect.
    GpuSea() {
        if (!plat::window::initVideo()) return;
        d3d = direct3DCreate();
        if (!d3d || !window.Create("sea bench", 0, 0, W, H)) return;
        PresentParameters pp;
        pp.backBufferWidth = W;
        pp.backBufferHeight = H;
        pp.backBufferFormat = FMT_X8R8G8B8;
        pp.windowed = true;
        pp.enableAutoDepthStencil = true;
        pp.autoDepthStencilFormat = FMT_D24S8;
        pp.deviceWindow = &window;
        // Immediate presentation keeps Present from waiting for the display's refresh, so the
        // timing is the GPU's work and not the refresh rate.
        pp.presentationInterval = PRESENT_INTERVAL_IMMEDIATE;
        if (plat::FAILED(d3d->CreateDevice(0, DEVTYPE_HAL, &window,
                                           CREATE_MULTITHREADED | CREATE_HARDWARE_VERTEXPROCESSING, pp,
                                           &device)))
            return;
        useMainFolder();
        strongWind();
        setCamera();
        createVertexDecls(device);
        renderStates.Attach(device);
        seaPlane.Reset(device);
        seaPlane.Init(device, true);
        skyPlane.Init(device, 22224.0f, 1852.0f);
        // Drawing is allowed only when both the sea's and the sky's effects loaded.
        ok = effSea.valid && effSky.valid;
    }
    // Torn down in roughly the reverse order of creation: scene objects first, then the device
    // before the Direct3D object, and the window last.
    ~GpuSea() {
        skyPlane.DeleteD3Dobj();
        seaPlane.Destroy();
        releaseVertexDecls();
        renderStates = cRenderStates();
        safeRelease(device);
        safeRelease(d3d);
        window.Destroy();
    }
    // Clears level 0 of a render-target texture to zero, using the sea's 512 depth surface while
    // it is bound. It does nothing if the texture is missing, has no surface, or cannot be swapped
    // in.
    void clearTarget(int handle) {
        Texture* t = texLib.getTexture(handle);
        Surface *rt = nullptr, *a = nullptr, *b = nullptr;
        if (t) t->GetSurfaceLevel(0, &rt);
        if (rt && swapRenderTarget(device, a, b, rt, seaPlane.depth512)) {
            device->Clear(0, nullptr, CLEAR_TARGET, 0, 1.0f, 0);
            restoreRenderTarget(device, a, b, rt);
        }
    }
    // The sea's part of a battle frame, then a read-back that waits for the GPU to finish it.
    void frame(bool drawSea) {
        device->BeginScene();
        if (drawSea) {
            skyPlane.FollowCamera();
            seaPlane.PlaceGrid();
            seaPlane.Update(device, 0.016f, false);
            seaPlane.RenderDepth(device);
            seaPlane.RenderNormals(device);
            skyPlane.Render(device, 0.016f, true, seaPlane.targets[cSeaPlane::targetSkyReflect],
                            seaPlane.depth512);
            // The reflection and refraction targets are cleared only when reflections are on. The
            // foam target is cleared only when particles are on.
            if (ShowReflection) {
                clearTarget(seaPlane.targets[cSeaPlane::targetReflect]);
                clearTarget(seaPlane.targets[cSeaPlane::targetRefract]);
            }
            if (ShowParticles) clearTarget(seaPlane.targets[cSeaPlane::targetFoam]);
        }
        // The back buffer is cleared after the offscreen passes, which switch render targets. The
        // sky and sea are then drawn into it.
        device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
        if (drawSea) {
            skyPlane.Render(device, 0.016f, false, -1, nullptr);
            seaPlane.Render(device, false);
        }
        device->EndScene();
        device->ReadBackBuffer(pixels, w, h);
    }

    plat::window::Window window;
    Direct3D* d3d = nullptr;
    Device* device = nullptr;
    bool ok = false;
    std::vector<std::uint32_t> pixels;
    std::uint32_t w = 0, h = 0;
};

// Created on the first drawing benchmark only, so the processor benchmarks never open a window.
GpuSea* gpu() {
    static std::unique_ptr<GpuSea> g = std::make_unique<GpuSea>();
    return g.get();
}

// Argument: bit 0 "ShowReflection", bit 1 "ShowParticles", bit 2 "ShowSubheight"; -1 clears and reads
// back only.
void BM_SeaDraw(benchmark::State& state) {
    GpuSea* g = gpu();
    if (!g->ok) {
        state.SkipWithError("no display or the sea's effects did not load");
        return;
    }
    // Decoding examples: -1 turns off all three switches and draws nothing but the clear and
    // read-back. 3 turns on reflection and particles. 7 turns on all three.
    const int mode = int(state.range(0));
    ShowReflection = mode >= 0 && (mode & 1);
    ShowParticles = mode >= 0 && (mode & 2);
    ShowSubheight = mode >= 0 && (mode & 4);
    // One untimed frame with the new switches keeps the first draw after a change out of the
    // measurement.
    g->frame(mode >= 0);
    for (auto _ : state)
        g->frame(mode >= 0);
    state.SetLabel(mode < 0 ? "clear and read-back only (baseline)"
                            : std::string(cSeaPlane::finalTechnique(ShowParticles, ShowReflection)) +
                                  (ShowSubheight ? " and sub-height" : "") + ", with read-back");
}
BENCHMARK(BM_SeaDraw)
    ->Arg(-1)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(7)
    ->Unit(benchmark::kMillisecond)
    // The brief run draws each once.
    ->Apply([](benchmark::internal::Benchmark* b) {
        // The full run takes at least 2 s per setting. The brief run keeps the library's default.
        if (!benchsupport::briefRun()) b->MinTime(2.0);
    });

} // namespace

BENCHMARK_MAIN();
