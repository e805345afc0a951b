// Shared set-up of the ship data tests: a scratch main folder with its log, fixture files in its data
// folder (written by the content generator's own encoders), and the log text written since a mark.
#pragma once
#include <string>
#include <utility>

#include "common/core/cSysFiles.h"
#include "platform/base/Paths.h"
#include "tests/support/TestSupport.h"

namespace shipstest {

// The scratch main folder; the first call points sysFiles at it and opens its log.
inline const std::string& mainFolder() {
    static const std::string folder = [] {
        std::string f = testsupport::makeScratchSubfolder("shipsmain");
        plat::createFolder(f + "data/");
        sysFiles.initFolders(f);
        return sysFiles.mainFolder;
    }();
    sysFiles.dataFolder = folder + "data/";
    return folder;
}

// The built main folder's unit, weapon and common models with their textures, and the UI textures.
inline void useMainFolderModels() {
    const std::string main = TESSARIN_MAIN_DIR;
    for (auto [folder, sub] : {std::pair{&sysFiles.unitModelsFolder, "models/units/models/"},
                               {&sysFiles.unitTexturesFolder, "models/units/textures/"},
                               {&sysFiles.weaponModelsFolder, "models/weapons/models/"},
                               {&sysFiles.weaponTexturesFolder, "models/weapons/textures/"},
                               {&sysFiles.commonModelsFolder, "models/common/models/"},
                               {&sysFiles.commonTexturesFolder, "models/common/textures/"},
                               {&sysFiles.uiTexturesFolder, "models/UI/textures/"}})
        *folder = main + sub;
}

inline std::string dataFolder() {
    return mainFolder() + "data/";
}

inline void writeDataFile(const std::string& name, const std::string& bytes) {
    testsupport::writeWholeFile(dataFolder() + name, bytes);
}

inline std::size_t logMark() {
    mainFolder();
    return testsupport::readWholeFile(sysFiles.logFilePath).size();
}

inline std::string logSince(std::size_t mark) {
    const std::string all = testsupport::readWholeFile(sysFiles.logFilePath);
    return mark < all.size() ? all.substr(mark) : std::string();
}

} // namespace shipstest
