// Which ships a ship may take as her fire-control target, asked by every writer of the target.
#pragma once
#include <cstdint>

#include "common/ships/cGameOneUnitData.h"

// A ship in the battle, not herself, of another side.
inline bool mayTarget(const cGameOneUnitData& ship, std::int32_t target) {
    if (target < 0 || target >= kMaxUnits) return false;
    const cGameOneUnitData& other = gameUnits[target];
    return &other != &ship && other.active && other.side != ship.side;
}
