// The ship benchmarks' folders: the system's folders laid out in a scratch folder of the benchmark's own,
// the ship models, their textures and the data set read from the main folder.
#pragma once
#include <benchmark/benchmark.h>

#include "common/core/cSysFiles.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/libDevice.h"
#include "common/ships/libWeapons.h"

#include <filesystem>
#include <string>
#include <tuple>

namespace benchsupport {

// The scratch folder (ending with '/') under the system's temporary folder, with its data sub-folder.
inline std::string useScratchFolders(const std::string& name) {
    const std::string scratch = std::filesystem::temp_directory_path().string() + "/" + name + "/";
    std::filesystem::create_directories(scratch + "data/");
    sysFiles.initFolders(scratch);
    return scratch;
}

// Points the data, model and texture folders at the main folder and loads the weapon and device
// catalogues; false when either cannot be read.
inline bool useMainFolderShips() {
    const std::string mainDir = TESSARIN_MAIN_DIR;
    sysFiles.dataFolder = mainDir + "data/";
    for (auto [models, textures, kind] :
         {std::tuple{&sysFiles.unitModelsFolder, &sysFiles.unitTexturesFolder, "units"},
          {&sysFiles.weaponModelsFolder, &sysFiles.weaponTexturesFolder, "weapons"},
          {&sysFiles.commonModelsFolder, &sysFiles.commonTexturesFolder, "common"}}) {
        *models = mainDir + "models/" + kind + "/models/";
        *textures = mainDir + "models/" + kind + "/textures/";
    }
    const bool weapons = weaponLib.LoadData(mainDir + "data/");
    const bool devices = deviceLib.LoadDevices(mainDir + "data/devices.dat");
    return weapons && devices;
}

// The benchmarks' main for those that load ships into the battle's slots: the ships give their meshes
// back while the mesh library and the device still exist, as the game's shutdown does.
inline int runThenClearShips(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    for (cGameOneUnitData& s : gameUnits)
        s.Clear();
    return 0;
}

} // namespace benchsupport
