// A ship type's ".dtx" file, read whole for a battle and in short for the lists.
#include "tests/fuzz/FuzzTarget.h"

#include "common/ships/libDevice.h"
#include "common/ships/libWeapons.h"
#include "common/ships/unitTechData.h"

TESSARIN_FUZZ_TARGET(dtx) {
    static const bool catalogues = [] {
        fuzzsupport::mainFolder();
        deviceLib.LoadDevices();
        weaponLib.LoadData();
        return true;
    }();
    (void)catalogues;
    fuzzsupport::writeInput("data/fuzz.dtx", data, size);
    unitTechData whole;
    whole.LoadData("fuzz.dtx");
    unitTechData info;
    info.LoadInfo("fuzz.dtx");
    info.shipName(0);
    info.shipName(3);
}
