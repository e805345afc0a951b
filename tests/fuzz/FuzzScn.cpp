// A ".scn" file, read for a battle and for the scenario list's description.
#include "tests/fuzz/FuzzTarget.h"

#include "common/ships/cGameScenario.h"
#include "common/ships/libDevice.h"
#include "common/ships/libWeapons.h"

TESSARIN_FUZZ_TARGET(scn) {
    static const bool catalogues = [] {
        fuzzsupport::mainFolder();
        deviceLib.LoadDevices();
        weaponLib.LoadData();
        return true;
    }();
    (void)catalogues;
    const std::string path = fuzzsupport::writeInput("scens/fuzz.scn", data, size);
    cGameScenario battle;
    battle.scnLoadDataScnFile(path);
    cGameScenario listed;
    listed.scnLoadInfo(path);
    listed.title();
    listed.description();
}
