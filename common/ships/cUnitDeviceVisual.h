// The visible model of one device of a ship (a boat, a searchlight, a funnel) with its crew slots.
#pragma once
#include <cstdint>
#include <vector>

#include "common/ships/cUnitCrew.h"

class cUnitDeviceVisual {
  public:
    void releaseVisual() {}

    std::int32_t device = -1;
    std::vector<cUnitCrewSlot> crewSlots;
};
