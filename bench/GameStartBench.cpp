// The game as a player starts it, on a 1600x900 window: from the game object's creation (window, device,
// fonts, effects, screens) to its main menu drawn, and the fleet battle of Tsushima chosen from the menus
// and built by the loading thread with its models on the device (wall time to the battle's first frame,
// the process's peak resident memory).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <filesystem>
#include <memory>

#include "BenchBrief.h"
#include "BenchDevice.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/gameSide.h"
#include "game/app/cAppGame.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"
#include "platform/window/Window.h"
#include "tests/app/GameWithBattle.h"

namespace gfx = plat::gfx;

namespace {

// The brief run starts the game in a small window and loads the smallest battle.
const int kWidth = benchsupport::fullOrBrief(1600, 640), kHeight = benchsupport::fullOrBrief(900, 360);
const char* const kScenario = benchsupport::fullOrBrief("1905_05_27_Tsushima", "1904_08_20_Korsakov");

bool videoReady() {
    static const bool ready = [] {
        if (!plat::window::initVideo()) return false;
        std::filesystem::current_path(TESSARIN_MAIN_DIR);
        return true;
    }();
    return ready;
}

// Processor seconds of every thread of the process so far: the loading thread's, the drawing's and the
// rasterizer's.
double processSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// First, so that the peak is the battle's and not what the other benchmark left.
void BM_LoadTsushimaInTheGame(benchmark::State& state) {
    if (!videoReady()) {
        state.SkipWithError("no display");
        return;
    }
    int ships = 0;
    double processor = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<cAppGame> app = gametest::startGame(kWidth, kHeight);
        if (!app) {
            state.SkipWithError("the game could not start");
            break;
        }
        app->Render3DEnvironment();
        // The brief run starts the game once: the way past the splash to the main menu is taken here.
        if (benchsupport::briefRun()) {
            app->leaveSplash();
            app->Render3DEnvironment();
            if (!app->showMainMenu) {
                gametest::closeGame(app);
                state.SkipWithError("no main menu");
                break;
            }
        }
        const double processorBefore = processSeconds();
        state.ResumeTiming();
        bool loaded = gametest::chooseScenario(*app, kScenario);
        const double end = plat::secondsSinceStart() + 900.0;
        while (loaded && (app->showLoading || app->loaderRunning())) {
            if (plat::secondsSinceStart() > end) loaded = false;
            app->Render3DEnvironment();
        }
        // The battle's first frame, drawn.
        if (loaded) app->Render3DEnvironment();
        benchsupport::finish(app->device);
        state.PauseTiming();
        processor += processSeconds() - processorBefore;
        ships = unitCount;
        gametest::closeGame(app);
        gameSide::resetAll();
        state.ResumeTiming();
        if (!loaded) {
            state.SkipWithError("the battle did not load");
            break;
        }
    }
    state.counters["ships"] = ships;
    state.counters["processorS"] = processor / double(state.iterations());
    state.counters["peakMB"] = peakMegabytes();
}
BENCHMARK(BM_LoadTsushimaInTheGame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_StartToMainMenu(benchmark::State& state) {
    if (!videoReady()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<cAppGame> app = gametest::startGame(kWidth, kHeight);
        if (!app) {
            state.SkipWithError("the game could not start");
            break;
        }
        // The splash's frame, then the player's way past it to the menu's frame.
        app->Render3DEnvironment();
        app->leaveSplash();
        app->Render3DEnvironment();
        benchsupport::finish(app->device);
        const bool menu = app->showMainMenu != 0;
        state.PauseTiming();
        gametest::closeGame(app);
        state.ResumeTiming();
        if (!menu) {
            state.SkipWithError("no main menu");
            break;
        }
    }
}
// Not in the brief run, whose one start passes the main menu in the benchmark above.
[[maybe_unused]] const bool startToMainMenu =
    !benchsupport::briefRun() && benchmark::RegisterBenchmark("BM_StartToMainMenu", BM_StartToMainMenu)
                                         ->Unit(benchmark::kMillisecond)
                                         ->UseRealTime() != nullptr;

} // namespace

BENCHMARK_MAIN();
