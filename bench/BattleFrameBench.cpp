// The battle frame of the game itself: the Yellow Sea battle at 1600x900, seen from 700 m abeam of the
// Russian line, drawn by the game's frame (tick, every pass, present). Reports the processor's submission
// time per frame and the frames per second, and what each pass costs when it is drawn alone and waited for.
// The game's clock runs a fixed 1/30 s a frame: on the wall clock a slow machine's frames would carry whole
// seconds of battle each, pile up smoke and foam, and so measure a heavier scene the slower it draws.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "BenchBrief.h"
#include "BenchDevice.h"
#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/frameStats.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cSeaPlane.h"
#include "common/sea/cSkyPlane.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "game/app/cAppGame.h"
#include "platform/base/Clock.h"
#include "platform/base/Random.h"
#include "platform/gfx/Device.h"
#include "platform/window/MessageBox.h"
#include "tests/app/GameWithBattle.h"

namespace dx = plat::dx;
namespace gfx = plat::gfx;

namespace {

std::unique_ptr<cAppGame> app;

constexpr float kFrameSeconds = 1.0f / 30.0f;
// The loading screen's and the fades' frames are no measure: a longer step takes the fade into the battle
// (three seconds) in six frames, not ninety whole battle frames, which were most of the brief run's time.
constexpr float kLoadingFrameSeconds = 0.5f;

// The game on a clock that advances a fixed step a frame, whatever the frame took.
class fixedClockGame : public cAppGame {
  public:
    float step = kLoadingFrameSeconds;

  protected:
    void measureFrameTime() override {
        clockSeconds += step;
        frameTimeNow = float(clockSeconds);
        frameTimeBase = frameTimeNow;
        frameTimeSmoothed = step;
        rawStep = gameSpeed * step;
    }

  private:
    double clockSeconds = 0.0;
};

// The brief run draws the nine ships off Ulsan in a small window.
const char* const kScenario = benchsupport::fullOrBrief("1904_08_10_YellowSea", "1904_08_14_Ulsan");

// The game started in the main folder with the battle loaded; false when it cannot be.
bool battleLoaded() {
    static const bool ready = [] {
        if (!plat::window::initVideo()) return false;
        std::filesystem::current_path(TESSARIN_MAIN_DIR);
        plat::seedRandom(1);
        app = gametest::startGame<fixedClockGame>(benchsupport::fullOrBrief(1600, 640),
                                                  benchsupport::fullOrBrief(900, 360));
        if (!app) return false;
        ShowFog = ShowParticles = ShowReflection = ShowShadow = ShowSubheight = 1;
        if (!gametest::loadBattle(*app, kScenario, 900.0)) return false;
        static_cast<fixedClockGame&>(*app).step = kFrameSeconds;
        // The free camera: the view stays where the bench puts it.
        gameCamera.lookAtFocused = 0;
        return seaPlane.initialised && unitCount > benchsupport::fullOrBrief(30, 2);
    }();
    return ready;
}

// The camera 700 m abeam of the line's third ship, 25 m up, looking at it.
void cameraNearTheLine() {
    const cGameOneUnitData& mid = gameUnits[2];
    const float course = mid.physics.heading;
    const dx::Vector3 across{std::cos(course), 0, -std::sin(course)};
    gameCamera.SetView(mid.position + across * 700.0f + dx::Vector3(0, 25, 0),
                       mid.position + dx::Vector3(0, 5, 0), {0, 1, 0});
}

void BM_BattleFrame(benchmark::State& state) {
    if (!battleLoaded()) {
        state.SkipWithError("the Yellow Sea battle could not be loaded");
        return;
    }
    gameSpeed = 1.0f;
    // A minute of battle (the brief run: two seconds) ticked undrawn, so smoke trails and wakes have grown,
    // then a few frames drawn. Once: the library calls this again when one run was too short to time, and
    // a second minute would leave half as much smoke again for the measured frames.
    static bool warmedUp = false;
    if (!warmedUp) {
        warmedUp = true;
        for (int i = 0, warmUp = benchsupport::fullOrBrief(1800, 60); i < warmUp; ++i) {
            cameraNearTheLine();
            app->FrameMove();
        }
        for (int i = 0; i < 3; ++i) {
            cameraNearTheLine();
            app->FrameMove();
            app->RenderFrame();
        }
    }
    double submit = 0;
    std::uint32_t draws = 0;
    for (auto _ : state) {
        cameraNearTheLine();
        app->FrameMove();
        app->RenderFrame();
        submit += app->lastFrameSubmitSeconds;
        draws = app->lastFrameDrawCalls;
    }
    const double frames = double(state.iterations());
    state.counters["submitMs"] = 1000.0 * submit / frames;
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["drawCalls"] = double(draws);
    state.counters["triangles"] = double(app->lastFrameTriangles);
    state.counters["billboards"] = double(bbdParticles.drawnCount + bbdFoam.drawnCount);
    // Live particles, drawn or not: the smoke behind the camera too.
    state.counters["particlesLive"] = double(bbdParticles.activeCount);
    state.counters["shipsDrawn"] = double(app->unitsDrawn);
}
BENCHMARK(BM_BattleFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each pass alone, drawn and waited for: processor and rasterizer together.
void BM_BattlePass(benchmark::State& state) {
    if (!battleLoaded()) {
        state.SkipWithError("the Yellow Sea battle could not be loaded");
        return;
    }
    gameSpeed = 0.0f;
    cameraNearTheLine();
    app->FrameMove();
    app->RenderFrame();
    gfx::Device* device = app->device;
    // The frame drawn for the set-up is finished before the clock starts: it is no pass's cost.
    benchsupport::finish(device);
    const int pass = int(state.range(0));
    const char* const names[] = {"shadow",     "sea depth",  "sea normals", "sky reflection",
                                 "reflection", "refraction", "foam",        "sky",
                                 "sea",        "ships",      "particles"};
    state.SetLabel(names[pass]);
    std::uint32_t passDraws = 0, passTriangles = 0;
    for (auto _ : state) {
        device->BeginScene();
        renderPass = 0;
        frameDrawCalls = 0;
        frameTriangles = 0;
        bbdParticles.drawnCount = 0;
        switch (pass) {
        case 0:
            app->renderShadow(device);
            break;
        case 1:
            seaPlane.RenderDepth(device);
            break;
        case 2:
            seaPlane.RenderNormals(device);
            break;
        case 3:
            skyPlane.Render(device, 0.0f, true, seaPlane.targets[cSeaPlane::targetSkyReflect],
                            seaPlane.depth512);
            break;
        case 4:
            app->renderReflection();
            break;
        case 5:
            app->renderRefraction(device);
            break;
        case 6:
            app->renderFoam();
            break;
        case 7:
            skyPlane.Render(device, 0.0f, false, -1, nullptr);
            break;
        case 8:
            seaPlane.Render(device, false);
            break;
        case 9:
            app->renderUnits(device);
            break;
        default:
            app->renderParticles(device);
            break;
        }
        renderPass = 0;
        passDraws = frameDrawCalls;
        passTriangles = frameTriangles;
        device->EndScene();
        benchsupport::finish(device);
    }
    state.counters["drawCalls"] = double(passDraws);
    state.counters["triangles"] = double(passTriangles);
    state.counters["billboards"] = double(bbdParticles.drawnCount);
}
BENCHMARK(BM_BattlePass)->DenseRange(0, 10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    gametest::closeGame(app);
    return 0;
}
