// The ship-state lines for tests that drive the real program.
#include "game/app/shipStateLog.h"

#include <cstdlib>

#include "common/core/cSysFiles.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"

namespace {

constexpr float kDegrees = 57.29578f;
constexpr float kKnots = 1.9438444f;

float periodFromEnvironment() {
    const char* text = std::getenv("TESSARIN_SHIP_STATE_SECONDS");
    const float v = text ? float(std::atof(text)) : 0.0f;
    return v > 0.0f ? v : 0.0f;
}

} // namespace

// A period of 0 means the variable was unset, unparsable or not positive, and then nothing is ever
// written.
void logShipStates(float battleTime, int playerSide) {
    // Read once, on the first call, so changing the variable later in the run has no effect.
    static const float period = periodFromEnvironment();
    static float next = 0.0f;
    if (period <= 0.0f) return;
    // A new battle starts its clock again.
    if (battleTime + period < next) next = 0.0f;
    if (battleTime < next) return;
    // The next line is due one period after this one: with a period of 5 and a line at 12.3 s, the
    // next comes at the first tick from 17.3 s on.
    next = battleTime + period;
    // Bounded by both counts so a unit count above the array's size cannot read past it.
    for (int i = 0; i < unitCount && i < kMaxUnits; ++i) {
        const cGameOneUnitData& u = gameUnits[i];
        if (!u.active || u.side != playerSide) continue;
        sysFiles.logPrintf(
            "ship state %.1f: %d %s formation %d telegraph %.2f course %.1f heading %.1f speed "
            "%.1f target %d\n",
            double(battleTime), i, u.name.c_str(), int(u.tactic.inSquad), double(u.devices.engineTelegraph),
            double(u.physics.courseOrder * kDegrees), double(u.physics.heading * kDegrees),
            double(u.physics.speed * kKnots), int(u.fireControl.target));
    }
}
