// The cost of the shells' flight: 10,000 records flown ten steps of 1/60 s through a battle of four
// battleships in line ahead, with the collision mesh list and the sea, in seconds per record and step (the
// "record_steps" rate, inverted). Either spread over the battle, as most shells and fragments are, or all
// closing on the ships within a few hundred metres.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "BenchBrief.h"
#include "BenchDevice.h"
#include "BenchMainFolder.h"
#include "common/gunnery/cShellsArray.h"
#include "common/ships/cGameOneUnitData.h"
#include "platform/base/Random.h"
#include "platform/gfx/Device.h"

namespace {

namespace dx = plat::dx;

const float kFull[5] = {1, 1, 1, 1, 1};
constexpr int kShips = 4, kSteps = 10;
// The brief run flies a tenth of them.
const int kRecords = benchsupport::fullOrBrief(10000, 1000);

struct Battle {
    benchsupport::BenchDevice gl{320, 240};
    plat::gfx::Device* device = nullptr;
    std::int32_t shell = -1;

    bool open() {
        device = gl.device();
        if (!device) return false;
        benchsupport::useScratchFolders("tessarin-shellflightbench");
        if (!benchsupport::useMainFolderShips() || weaponLib.shells.empty()) return false;
        // The heaviest shell of the catalogue.
        float heaviest = 0.0f;
        for (const auto& [id, rec] : weaponLib.shells)
            if (rec.kind < 7 && rec.weight > heaviest) {
                heaviest = rec.weight;
                shell = std::int32_t(id);
            }
        for (int k = 0; k < kShips; ++k) {
            cGameOneUnitData& u = gameUnits[k];
            u.shipFileName = "Mikasa";
            u.nameId = -1;
            u.LoadXmodel(device, kFull);
            if (!u.active) return false;
            u.position = dx::Vector3(0, 0, 250.0f * float(k));
            u.worldMatrix = dx::MatrixTranslation(u.position.x, u.position.y, u.position.z);
            u.inverseWorldMatrix = dx::MatrixInverse(u.worldMatrix);
        }
        return shell > 0;
    }
};

Battle& battle() {
    static Battle b;
    static const bool opened = b.open();
    if (!opened) b.device = nullptr;
    return b;
}

float random01() {
    return float(plat::random15()) / 32768.0f;
}

// Records on their way to the line: from a few kilometres all round, or from a few hundred metres.
void launch(const Battle& b, bool close) {
    for (int n = 0; n < kRecords; ++n) {
        const float range = close ? 100.0f + 300.0f * random01() : 300.0f + 6000.0f * random01();
        const float bearing = 6.2831853f * random01();
        const dx::Vector3 aim(0.0f, 3.0f, 750.0f * random01());
        const dx::Vector3 from = aim + dx::Vector3(range * std::sin(bearing), 2.0f + 20.0f * random01(),
                                                   range * std::cos(bearing));
        const dx::Vector3 v =
            dx::Vec3Normalize(aim - from) * 600.0f + dx::Vector3(0, 4.9f * range / 600.0f, 0);
        const std::int32_t firer = -1, mount = -1, carrier = -1;
        const std::uint8_t ranging = 0, torpedo = 0;
        const float barrel = 10.0f;
        const double weaponRange = 12000.0;
        ShellSys.AddShell(&b.shell, &from, &v, &v, &firer, &mount, &ranging, &torpedo, &barrel, &weaponRange,
                          1.0f, &carrier);
    }
}

// Counts the hits the hit effects are asked for.
struct hitCount final : shellsObserver {
    void hitEffect(const shellHitEffectCall&) override { ++hits; }
    std::int64_t hits = 0;
};

// 0: spread over the battle; 1: all closing on the ships.
void BM_ShellFlight(benchmark::State& state) {
    Battle& b = battle();
    if (!b.device) {
        state.SkipWithError("no display, no ship or no shells");
        return;
    }
    const float dt = 1.0f / 60.0f;
    std::int64_t recordSteps = 0;
    hitCount counted;
    shellsObserver* const before = cShellsArray::observer;
    cShellsArray::observer = &counted;
    for (auto _ : state) {
        state.PauseTiming();
        ShellSys.clear();
        plat::seedRandom(1);
        launch(b, state.range(0) == 1);
        state.ResumeTiming();
        for (int k = 0; k < kSteps; ++k) {
            const std::size_t flying = ShellSys.inFlight();
            ShellSys.Update(&dt);
            recordSteps += std::int64_t(flying);
        }
    }
    cShellsArray::observer = before;
    const std::int64_t hits = counted.hits;
    state.counters["record_steps"] =
        benchmark::Counter(double(recordSteps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["hits_per_run"] = double(hits) / double(state.iterations());
    ShellSys.clear();
}
BENCHMARK(BM_ShellFlight)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
int main(int argc, char** argv) {
    return benchsupport::runThenClearShips(argc, argv);
}
