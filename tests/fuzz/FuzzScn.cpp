// A ".scn" file, read for a battle and for the scenario list's description.
#include "tests/fuzz/FuzzTarget.h"

#include "common/ships/cGameScenario.h"

TESSARIN_FUZZ_TARGET(scn) {
    fuzzsupport::loadGeneratedCatalogues();
    const std::string path = fuzzsupport::writeInput("scens/fuzz.scn", data, size);
    cGameScenario battle;
    battle.scnLoadDataScnFile(path);
    cGameScenario listed;
    listed.scnLoadInfo(path);
    listed.title();
    listed.description();
}
