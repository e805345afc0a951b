// The physics record of one ship.
#include "common/ships/cUnitPhisic.h"

void cUnitPhisic::reset() {
    canGoAstern = isSinking = false;
    powerFactor = 1.0f;
    maxSpeedAhead = 10.0f;
    maxSpeedAstern = -5.0f;
    speed = speedOrder = 0.0f;
    heading = courseOrder = 0.0f;
    velocity[0] = velocity[1] = velocity[2] = 0.0f;
    pitch = heave = roll = 0.0f;
}

void cUnitPhisic::clear() {
    velocity[0] = velocity[1] = velocity[2] = 0.0f;
    speed = speedOrder = 0.0f;
}
