// The physics record of one ship: its dimensions, motion and attitude. The set-up fills the
// dimensions from the technical data; the movement step advances the rest.
#pragma once
#include <cstdint>

class cUnitPhisic {
  public:
    cUnitPhisic() { reset(); }

    void reset();
    // The battle state a cleared slot must not keep: what the hull took in and what it queued.
    void clear();

    bool canGoAstern = false;
    bool isSinking = false;
    float powerFactor = 1.0f;
    float maxSpeedAhead = 10.0f, maxSpeedAstern = -5.0f; // m/s
    float speed = 0.0f, speedOrder = 0.0f;               // m/s
    float heading = 0.0f, courseOrder = 0.0f;            // rad, 0 = +z towards +x
    float velocity[3] = {};
    double displacement = 1000.0, fixedMass = 1000.0;                                      // t
    float length = 75.0f, hullLength = 75.0f, beam = 10.0f, draught = 4.0f, height = 5.0f; // m
    float halfLength = 37.5f, halfBeam = 5.0f;                                             // m
    float pitch = 0.0f, heave = 0.0f, roll = 0.0f;
};
