// The ships' state hashed field by field (never whole records: their padding holds no state).
#include "common/ships/shipsStateHash.h"

#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"

// The order of the adds below is part of the value: two runs give the same hash only when they
// hash the same fields in this same order.
void hashShipsState(stateBitHash& h) {
    h.add(unitCount);
    for (int i = 0; i < kMaxUnits; ++i) {
        const cGameOneUnitData& s = gameUnits[i];
        // The active flag goes in for every slot, so a slot turning on or off changes the hash
        // even though an inactive slot adds nothing more.
        h.add(s.active);
        if (!s.active) continue;
        h.add(s.position);
        h.add(s.worldMatrix);
        const cUnitPhisic& p = s.physics;
        // Each float enters by its bytes, so 0.0 and -0.0, or two NaNs with different bits, give
        // different hashes.
        for (float v : {p.speed, p.speedOrder, p.heading, p.courseOrder, p.yawStep, p.screwYawRate, p.pitch,
                        p.heave, p.roll, p.pitchRate, p.heaveRate, p.rollRate, p.variableLoad, p.flooding})
            h.add(v);
        h.add(p.velocity);
        h.add(p.displacement);
        h.add(p.totalWater);
        h.add(p.isSinking);
        h.add(s.steeringLost);
        h.add(s.propulsionLost);
        h.add(s.collisionPartner);
        const cUnitDevices& d = s.devices;
        for (float v :
             {d.pumpingCapacity, d.engineLoad, d.coalOnBoard, d.coalUse, d.steamLevel, d.screwCondition,
              d.powerFactor, d.engineTelegraph, d.helmCommand, d.rudderPosition, d.rudderRate, d.rudderMotion,
              d.thrustTurning, d.boilerRaiseFactor, d.fuelDrawFactor, d.smokeFactor, d.boilerLevel})
            h.add(v);
        // Every element each container holds is hashed in slot order, so a changed count of
        // boilers, bunkers, engines, screws or rudders also changes the value.
        for (const cUnitBoiler& b : d.boilers)
            for (float v : {b.consumption, b.wantedLevel, b.level})
                h.add(v);
        for (const cUnitBunker& b : d.bunkers)
            h.add(b.coal);
        for (const cUnitSteamEngine& e : d.steamEngines)
            for (float v : {e.output, e.wantedOutput, e.availablePower})
                h.add(v);
        for (const cUnitScrew& sc : d.screws)
            h.add(sc.shaftSpeed);
        for (const cUnitRudder& r : d.rudders)
            for (float v : {r.wantedAngle, r.angle})
                h.add(v);
    }
}
