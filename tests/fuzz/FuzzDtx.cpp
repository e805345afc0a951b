// A ship type's ".dtx" file, read whole for a battle and in short for the lists.
#include "tests/fuzz/FuzzTarget.h"

#include "common/ships/unitTechData.h"

TESSARIN_FUZZ_TARGET(dtx) {
    fuzzsupport::loadGeneratedCatalogues();
    fuzzsupport::writeInput("data/fuzz.dtx", data, size);
    unitTechData whole;
    whole.LoadData("fuzz");
    unitTechData info;
    info.LoadInfo("fuzz");
    info.shipName(0);
    info.shipName(3);
}
