// The per-frame placement of a large ship of the data set in view, on its frames alone (built without a
// device): the hull's level and trees, every mount and deck device placed at its frame, screws and rudders.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "common/core/cSysFiles.h"
#include "common/engine/cGameCamera.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/libDevice.h"
#include "common/ships/libWeapons.h"

namespace {

const std::string kMain = TESSARIN_MAIN_DIR;
const float kFull[5] = {1, 1, 1, 1, 1};

void BM_MovingPartsOfOneShip(benchmark::State& state) {
    const std::string scratch = std::filesystem::temp_directory_path().string() + "/tessarin-movingparts/";
    std::filesystem::create_directories(scratch + "data/");
    sysFiles.initFolders(scratch);
    sysFiles.dataFolder = kMain + "data/";
    sysFiles.unitModelsFolder = kMain + "models/units/models/";
    sysFiles.weaponModelsFolder = kMain + "models/weapons/models/";
    sysFiles.commonModelsFolder = kMain + "models/common/models/";
    weaponLib.LoadData(kMain + "data/");
    deviceLib.LoadDevices(kMain + "data/devices.dat");
    cGameOneUnitData& u = gameUnits[0];
    u.Clear();
    u.shipFileName = "Mikasa";
    u.nameId = 0;
    u.LoadXmodel(nullptr, kFull);
    if (!u.active) {
        state.SkipWithError("Mikasa did not load");
        return;
    }
    u.inView = 1;
    gameCamera.SetView({-110, 45, 75}, {0, 4, 0}, {0, 1, 0});
    for (cUnitScrew& s : u.devices.screws)
        s.shaftSpeed = 10.0f;
    const float step = 1.0f / 60.0f, speed = 1.0f;
    for (auto _ : state) {
        u.updateMovingParts(nullptr, &step, &speed);
        benchmark::ClobberMemory();
    }
    state.counters["mounts"] = double(u.weapons.size());
    state.counters["visuals"] = double(u.deviceVisuals.size());
    u.Clear();
}
BENCHMARK(BM_MovingPartsOfOneShip)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
