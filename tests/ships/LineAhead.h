// The check that a squadron steams in line ahead, for the tests that sail battles.
#pragma once
#include <cmath>

#include <gtest/gtest.h>

#include "common/ships/cGameOneUnitData.h"
#include "common/ships/gameSquad.h"

namespace shipstest {

// In line ahead each ship of the squadron keeps her station astern of the one before her; the number of
// stations checked.
inline int expectLineAhead(const gameSquad& q) {
    int checked = 0;
    for (int k = 1; k < q.count; ++k) {
        const cGameOneUnitData& ahead = gameUnits[q.members[k - 1]];
        const cGameOneUnitData& me = gameUnits[q.members[k]];
        if (!ahead.tactic.inSquad || !me.tactic.inSquad) continue;
        const float station = ahead.physics.halfLength + me.physics.halfLength + q.interval;
        const float dx = me.position.x - ahead.position.x, dz = me.position.z - ahead.position.z;
        EXPECT_NEAR(std::hypot(dx, dz), station, 0.5f * station) << me.name << " behind " << ahead.name;
        // Within 45 degrees of dead astern, and a line that is turning bends: a ship that has not yet come
        // to the point where the one before her turned lies off her new course by as much as she turned.
        const float turned = std::fabs(normalizeAnglePi(me.physics.heading - ahead.physics.heading, true));
        EXPECT_LT(std::fabs(normalizeAnglePi(std::atan2(-dx, -dz) - ahead.physics.heading, true)),
                  0.7853982f + turned)
            << me.name << " is not astern of " << ahead.name << " (headings " << me.physics.heading << " and "
            << ahead.physics.heading << ", " << std::hypot(dx, dz) << " m apart)";
        ++checked;
    }
    return checked;
}

} // namespace shipstest
