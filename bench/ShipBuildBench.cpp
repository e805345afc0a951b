// Building the largest ship type from its technical data and model, in CPU milliseconds per ship; and
// drawing the Yellow Sea scenario's ships (its first 38, and all) in one frame: CPU milliseconds and draw
// calls per pass (colour, reflection, refraction; each with its opaque and transparent halves).
// Types whose model is not in the main folder yet are stood in for by the full-size test hull.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchBrief.h"
#include "BenchDevice.h"
#include "BenchMainFolder.h"
#include "common/core/cSysFiles.h"
#include "common/engine/cEffect.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/effectParameters.h"
#include "common/engine/frameStats.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/libUnitTech.h"
#include "common/ships/unitDrawState.h"
#include "content/src/ShipTechEncoding.h"
#include "platform/gfx/Device.h"

namespace {

// Root of the game's data, effects and models, taken from the build.
const std::string kMain = TESSARIN_MAIN_DIR;
const float kFull[5] = {1, 1, 1, 1, 1};

struct Scene {
    benchsupport::BenchDevice gl{benchsupport::fullOrBrief(1280, 320), benchsupport::fullOrBrief(800, 200),
                                 plat::gfx::CREATE_MULTITHREADED, plat::gfx::PRESENT_INTERVAL_IMMEDIATE};
    plat::gfx::Device* device = nullptr;
    std::string scratch;

    // Returns false only when there is no device. The effects are initialised and their parameters
    // looked up here because ships cannot be drawn without them.
    bool open() {
        device = gl.device();
        if (!device) return false;
        scratch = benchsupport::useScratchFolders("tessarin-shipbench");
        benchsupport::useMainFolderShips();
        sysFiles.effectsFolder = kMain + "effects/";
        sysFiles.uiTexturesFolder = kMain + "models/UI/textures/";
        renderStates.Attach(device);
        effTextured.Init(device, "textured.hlsl", 0);
        effNormalMap.Init(device, "normalmap.hlsl", 0);
        lookUpParameters(effTextured, effEnsignParams);
        lookUpParameters(effNormalMap, effMainMeshParams);
        return true;
    }

    // The type's own file when its model is in the main folder, else the stand-in with its figures.
    std::string typeFile(const std::string& type) {
        std::ifstream in(kMain + "data/" + type + ".dtx");
        if (in) {
            sysFiles.dataFolder = kMain + "data/";
            const unitTechData& d = unitTechLib.get(unitTechLib.getOrLoad(type));
            if (std::filesystem::exists(sysFiles.unitModelsFolder + gameUnitMesh::baseFileName(d.modelName) +
                                        ".x"))
                return type;
        }
        sysFiles.dataFolder = scratch + "data/";
        std::ifstream source(std::string(TESSARIN_SOURCE_DIR) + "content/data/ships/" + type + ".json");
        std::stringstream text;
        text << source.rdbuf();
        // The text is parsed only when the source file opened. A missing source returns an empty
        // name, which callers treat as unbuildable.
        content::json ship = source ? content::json::parse(text.str()) : content::json::object();
        if (!source) return {};
        // The ship keeps its own figures but takes the test hull's model. It is written as
        // "<type>_standin.dtx" in the scratch data folder.
        ship["model"] = "fullhull";
        const std::string standIn = type + "_standin";
        std::ofstream(scratch + "data/" + standIn + ".dtx", std::ios::binary)
            << content::encodeShipTech(ship);
        return standIn;
    }

    bool build(cGameOneUnitData& u, const std::string& file) {
        // The folder is chosen from the name, matching where typeFile put the file.
        sysFiles.dataFolder =
            file.find("_standin") != std::string::npos ? scratch + "data/" : kMain + "data/";
        // Clearing first lets one unit object be rebuilt again and again.
        u.Clear();
        u.shipFileName = file;
        u.nameId = -1;
        u.LoadXmodel(device, kFull);
        return u.active;
    }
};

Scene& scene() {
    static Scene s;
    // open runs once per process. A failed open leaves device null, and each benchmark checks for
    // that.
    static const bool opened = s.open();
    (void)opened;
    return s;
}

void BM_BuildLargestShipType(benchmark::State& state) {
    Scene& s = scene();
    if (!s.device) {
        state.SkipWithError("no display");
        return;
    }
    // The largest type by full displacement.
    std::string largest;
    // Starting at -1 lets any type with a non-negative full displacement win. On equal weights,
    // the first one met in directory order stays.
    double weight = -1;
    for (const auto& e : std::filesystem::directory_iterator(kMain + "data/")) {
        if (e.path().extension() != ".dtx") continue;
        sysFiles.dataFolder = kMain + "data/";
        const unitTechData& d = unitTechLib.get(unitTechLib.getOrLoad(e.path().stem().string()));
        if (d.weightFull > weight) weight = d.weightFull, largest = e.path().stem().string();
    }
    const std::string file = s.typeFile(largest);
    auto u = std::make_unique<cGameOneUnitData>();
    for (auto _ : state) {
        if (!s.build(*u, file)) {
            state.SkipWithError("the ship did not build");
            return;
        }
        // Cleared inside the loop so each iteration builds the ship from nothing.
        u->Clear();
    }
    state.SetLabel(largest + (file == largest ? "" : " (stand-in hull)"));
}
BENCHMARK(BM_BuildLargestShipType)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawYellowSeaShips(benchmark::State& state) {
    Scene& s = scene();
    if (!s.device) {
        state.SkipWithError("no display");
        return;
    }
    std::ifstream scenario(std::string(TESSARIN_SOURCE_DIR) + "content/data/scens/1904_08_10_YellowSea.json");
    std::stringstream text;
    text << scenario.rdbuf();
    const std::string all = text.str();
    std::vector<std::string> types;
    // The scenario is scanned as text, not parsed. Each occurrence of exactly this key with this
    // spacing yields the characters up to the next quote. For example, "type": "Mikasa" gives
    // Mikasa. Searching again from at + 1 moves past the current match.
    const std::string key = "\"type\": \"";
    for (std::size_t at = all.find(key); at != std::string::npos; at = all.find(key, at + 1)) {
        const std::size_t start = at + key.size(), end = all.find('"', start);
        if (end != std::string::npos) types.push_back(all.substr(start, end - start));
    }
    // The first ships of the scenario, or all of them for 0.
    const std::size_t wanted =
        state.range(0) > 0 ? std::min(types.size(), std::size_t(state.range(0))) : types.size();
    std::vector<std::unique_ptr<cGameOneUnitData>> ships;
    for (std::size_t i = 0; i < wanted; ++i) {
        auto u = std::make_unique<cGameOneUnitData>();
        const std::string file = s.typeFile(types[i]);
        // A skipped ship still uses up its index, so the remaining ships keep their 300 m slots.
        if (file.empty() || !s.build(*u, file)) continue;
        // A column 300 m apart, bows to +z, seen from abeam at 1.5 km.
        u->position = plat::dx::Vector3(0, 0, float(i) * 300.0f);
        u->model->placement = plat::dx::MatrixTranslation(0, 0, u->position.z);
        u->model->centre = u->position;
        u->worldMatrix = u->model->worldMatrix();
        u->inView = 1;
        for (cUnitFlag& f : u->flags)
            f.setWorldMatrix(u->worldMatrix);
        ships.push_back(std::move(u));
    }
    // A 38-ship column runs from 0 to 11100 m, so z = 5600 is near its middle, seen from 1500 m
    // off the side.
    gameCamera.SetView({-1500, 60, 5600}, {0, 0, 5600}, {0, 1, 0});
    for (auto& u : ships)
        u->model->updateLod();
    // Render takes a pointer to a flag. false draws the opaque half and true draws the transparent
    // half.
    const bool opaque = false, transparent = true;
    std::uint32_t calls[4] = {};
    for (auto _ : state) {
        s.device->BeginScene();
        s.device->Clear(0, nullptr, plat::gfx::CLEAR_TARGET | plat::gfx::CLEAR_ZBUFFER, 0xff1e4664u, 1.0f, 0);
        const std::uint8_t passes[3] = {0, 1, 2};
        int pass = 0;
        for (std::uint8_t kind : passes) {
            unitDraw.passKind = kind;
            const std::uint32_t before = frameDrawCalls;
            for (auto& u : ships)
                u->Render(s.device, &opaque);
            for (auto& u : ships)
                u->Render(s.device, &transparent);
            // The draw-call counter is read before and after each pass. The counters reported
            // below therefore hold the last frame's figures.
            calls[pass++] = frameDrawCalls - before;
        }
        // Reset to the colour pass so later drawing is unaffected.
        unitDraw.passKind = 0;
        s.device->EndScene();
        s.device->Present();
    }
    state.counters["ships"] = double(ships.size());
    state.counters["calls_colour"] = double(calls[0]);
    state.counters["calls_reflection"] = double(calls[1]);
    state.counters["calls_refraction"] = double(calls[2]);
    // Releases each ship's model and data before the unit objects are destroyed.
    for (auto& u : ships)
        u->Clear();
}
// The brief run draws the first two ships in a small window.
BENCHMARK(BM_DrawYellowSeaShips)
    ->Apply([](benchmark::internal::Benchmark* b) {
        // In the full run, 38 draws the first 38 ships and 0 draws every ship in the scenario.
        if (benchsupport::briefRun())
            b->Arg(2);
        else
            b->Arg(38)->Arg(0);
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
