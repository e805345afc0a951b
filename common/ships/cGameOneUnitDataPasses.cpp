// The levels of detail a ship's parts are drawn at in each pass.
#include "common/ships/cGameOneUnitData.h"

int cGameOneUnitData::mountDrawLevel(int hullLevel, bool selectedOnBoard, bool weaponsMode,
                                     std::uint8_t passKind) {
    int level = selectedOnBoard || weaponsMode ? 1 : hullLevel;
    // The reflection shows mounts one level coarser and drops those already at the coarsest.
    if (passKind == 1) {
        if (level >= 3) return 0;
        ++level;
    }
    return level;
}

int cGameOneUnitData::visualDrawLevel(int hullLevel, bool selectedOnBoard, std::uint8_t passKind) {
    int level = selectedOnBoard ? 0 : hullLevel;
    if (passKind == 1) {
        if (level > 2) return -1;
        ++level;
    }
    return level;
}
