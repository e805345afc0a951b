// Sea trials of a ship already launched into a battle slot, run through the battle's frames: time from
// rest to full speed, head reach after stopping the engines at full speed, and the tactical diameter, rate
// of turn and share of the speed kept at full speed with the helm hard over. Used by the data-set tests and
// the trials benchmark.
#pragma once
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "common/core/nameTables.h"
#include "common/core/userSettings.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/libUnitTech.h"

namespace shiptrials {

// A type into a battle slot, started as a scenario unit at rest: the share of its coal given, Cardiff,
// full steam.
inline cGameOneUnitData& launch(plat::gfx::Device* device, int slot, const char* type, float x, float z,
                                float course, float coalShare = 0.5f) {
    namespace dx = plat::dx;
    static const float kFull[5] = {1, 1, 1, 1, 1};
    cGameOneUnitData& u = gameUnits[slot];
    u.Clear();
    u.model = std::make_unique<gameUnitMesh>();
    u.ownIndex = slot;
    u.shipFileName = type;
    u.nameId = 0;
    u.side = 0;
    // What the scenario's slot preparation clears, and Clear does not.
    u.counterfloodingAllowed = UseContrflood;
    u.counterfloodingOn = 0;
    u.steeringLost = u.propulsionLost = 0;
    u.selected = 0;
    u.damageClock = 0.0f;
    u.model->placement = dx::MatrixTranslation(x, 0, z);
    u.model->centre = {x, 0, z};
    u.position = {x, 0, z};
    u.worldMatrix = dx::MatrixTranslation(x, 0, z);
    u.physics.heading = u.physics.courseOrder = course;
    u.LoadXmodel(device, kFull);
    if (!u.active) return u;
    cUnitPhisic& p = u.physics;
    const unitTechData& D = unitTechLib.get(u.techDataIndex);
    const std::uint8_t cardiff = 1;
    p.variableLoad = coalShare * D.secondCoefficient;
    p.heading = p.courseOrder = course;
    u.devices.initPowerPlant(p.variableLoad, D.secondCoefficient, D.driveCoefficient,
                             getFuelHeatValue(cardiff), getFuelFactor(cardiff));
    u.devices.startPowerPlant(0.0f);
    u.devices.setBoilerLevels(1.0f);
    u.devices.update(1.0f, u.worldMatrix);
    p.displacement = p.startDisplacement = p.massWithWater = double(p.variableLoad) + p.fixedMass;
    const float one = 1.0f;
    u.updateMovement(nullptr, &one, &one);
    return u;
}

// One battle frame of every ship, of the given step in seconds.
using Frame = std::function<void(float)>;

constexpr float kStep = 0.25f;
constexpr float kPi = 3.1415927f;
constexpr float kKnot = 0.5144445f;
constexpr float kNauticalMile = 1852.0f;

// Seconds from rest at full ahead until the ship makes 90 % of the rated speed (m/s); -1 when it does not
// within the limit.
inline float timeToFullSpeed(cGameOneUnitData& u, float rated, const Frame& frame, float limit = 1800.0f) {
    const float full = 1.0f;
    u.setEngineOrder(&full);
    for (float t = 0.0f; t < limit; t += kStep) {
        if (u.physics.speed >= 0.9f * rated) return t;
        frame(kStep);
    }
    return -1.0f;
}

// Runs on at the orders given until the speed holds within 0.1 % over a minute.
inline void settle(cGameOneUnitData& u, const Frame& frame, float limit = 3600.0f) {
    for (float t = 0.0f; t < limit; t += 60.0f) {
        const float before = u.physics.speed;
        for (int i = 0; i < int(60.0f / kStep); ++i)
            frame(kStep);
        if (std::fabs(u.physics.speed - before) <= 0.001f * std::fabs(before)) return;
    }
}

struct HeadReach {
    float metres = -1.0f, seconds = -1.0f;
};

// Engines stopped from the speed the ship makes: the way run until she is down to half a knot.
inline HeadReach headReach(cGameOneUnitData& u, const Frame& frame, float limit = 3600.0f) {
    const float stop = 0.0f;
    u.setEngineOrder(&stop);
    HeadReach r;
    const plat::dx::Vector3 from = u.position;
    for (float t = 0.0f; t < limit; t += kStep) {
        if (std::fabs(u.physics.speed) < 0.5f * kKnot) {
            r.seconds = t;
            r.metres = plat::dx::Vec3Length(u.position - from);
            return r;
        }
        frame(kStep);
    }
    return r;
}

struct Turn {
    float diameter = -1.0f;  // tactical diameter, m: the offset across the first course after 180 degrees
    float rate = -1.0f;      // degrees a second, steady, between 90 and 270 degrees of turn
    float speedKept = -1.0f; // share of the approach speed kept once the turn's speed holds
};

// A turn to port with the helm kept hard over: the course ordered is always most of a half turn ahead, so
// the helm does not ease for a quick turner that would reach a nearer course before the rudder came back.
inline Turn turnCircle(cGameOneUnitData& u, const Frame& frame, float limit = 1800.0f) {
    Turn r;
    const plat::dx::Vector3 from = u.position;
    const float first = u.physics.heading, approach = u.physics.speed;
    const plat::dx::Vector3 across{std::cos(first), 0.0f, -std::sin(first)}; // to starboard
    float turned = 0.0f, last = first, at90 = -1.0f;
    for (float t = 0.0f; t < limit && turned < 1.5f * kPi; t += kStep) {
        u.setCourseOrder(u.physics.heading - 0.9f * kPi);
        frame(kStep);
        float d = u.physics.heading - last;
        if (d > kPi) d -= 2.0f * kPi;
        if (d < -kPi) d += 2.0f * kPi;
        last = u.physics.heading;
        turned -= d;
        if (at90 < 0.0f && turned >= 0.5f * kPi) at90 = t;
        if (r.diameter < 0.0f && turned >= kPi)
            r.diameter = std::fabs(plat::dx::Vec3Dot(u.position - from, across));
        if (turned >= 1.5f * kPi && at90 >= 0.0f) r.rate = 180.0f / (t - at90);
    }
    // On round with the helm hard over until the speed holds within 0.1 % over a minute: a big ship is
    // still losing way when she has turned half a circle.
    for (float t = 0.0f; t < limit; t += 60.0f) {
        const float before = u.physics.speed;
        for (int i = 0; i < int(60.0f / kStep); ++i) {
            u.setCourseOrder(u.physics.heading - 0.9f * kPi);
            frame(kStep);
        }
        if (std::fabs(u.physics.speed - before) <= 0.001f * std::fabs(before)) break;
    }
    r.speedKept = approach > 0.0f ? u.physics.speed / approach : 0.0f;
    return r;
}

// A sea rising across the hull to starboard at the slope given: the ship heels to it.
inline float crossSlope = 0.0f;
inline void slopingSea(int count, float* points) {
    for (int i = 0; i < count; ++i)
        points[i * 3 + 1] = crossSlope * points[i * 3];
}

struct FreeRoll {
    float start = 0.0f;   // rad, the heel let go
    float period = -1.0f; // s, between the second and the fourth turning point
    float left = -1.0f;   // share of the heel left at the fourth turning point, two periods on
};

// A ship at rest heeled for two minutes by a sea sloping across her, then let go on flat water: her free
// roll, read from its turning points one frame apart at 60 frames a second. The sea query is flat after.
inline FreeRoll freeRoll(cGameOneUnitData& u, const Frame& frame, float slope = 0.05f, float limit = 60.0f) {
    FreeRoll r;
    crossSlope = slope;
    unitSeaHeights = slopingSea;
    for (int i = 0; i < int(120.0f / kStep); ++i)
        frame(kStep);
    r.start = u.physics.roll;
    unitSeaHeights = flatSea;
    float turns[4][2] = {};
    int found = 0;
    const float step = 1.0f / 60.0f;
    float before = u.physics.roll, change = 0.0f;
    for (int i = 1; i <= int(limit / step) && found < 4; ++i) {
        frame(step);
        const float d = u.physics.roll - before;
        if (change != 0.0f && (d < 0.0f) != (change < 0.0f)) {
            turns[found][0] = float(i - 1) * step;
            turns[found][1] = before;
            ++found;
        }
        if (d != 0.0f) change = d;
        before = u.physics.roll;
    }
    if (found == 4 && r.start != 0.0f) {
        r.period = turns[3][0] - turns[1][0];
        r.left = turns[3][1] / r.start;
    }
    return r;
}

// The holes of the sinking trial: both sides of every room below the waterline, half its depth down. A wing
// room's inner side is the centreline bulkhead, which no shell opens to the sea: it is left whole.
constexpr float kSinkingHole = 0.6f;

inline void holeBothSidesBelowWater(cGameOneUnitData& u, float size) {
    cUnitPhisic& p = u.physics;
    for (std::size_t i = 0; i < p.compartments.size(); ++i) {
        const cUnitCompartment& room = p.compartments[i];
        if (room.corners[0].y >= 0.0f) continue;
        const float y = 0.5f * room.corners[0].y;
        const std::uint8_t kind = room.kind, none = 0;
        const std::int32_t number = room.number, noNumber = -1;
        const bool through = false;
        for (int side = 0; side < 2; ++side) {
            const plat::dx::Vector3 at{room.corners[side == 0 ? 0 : 7].x, y, room.centre.z};
            if (std::fabs(at.x) < 0.05f * p.halfBeam) continue;
            const plat::dx::Vector3 normal{side == 0 ? -1.0f : 1.0f, 0.0f, 0.0f};
            p.addHole(&kind, &number, &none, &noNumber, &at, &normal, &through, &size);
        }
    }
}

// The holes of heavy shells at the waterline on the port side, a third of each hole below the water: one in
// the middle of each of `holes` equal lengths of the hull, as hits along the engaged side fall, each in the
// outermost room there, as a shell meets the wing bunker before the boiler room inside it. The records'
// "tens of minutes to hours" are for a few such holes.
constexpr float kHeavyShellHole = 0.305f;

inline int holeAtWaterline(cGameOneUnitData& u, int holes, float size) {
    cUnitPhisic& p = u.physics;
    int made = 0;
    for (int i = 0; i < holes; ++i) {
        const float z = (1.0f - float(2 * i + 1) / float(holes)) * p.halfLength;
        const cUnitCompartment* outer = nullptr;
        for (const cUnitCompartment& room : p.compartments)
            if (room.corners[0].y < 0.0f && room.corners[7].y > 0.0f && room.corners[0].z <= z &&
                room.corners[7].z >= z && (!outer || room.corners[0].x < outer->corners[0].x))
                outer = &room;
        if (!outer) continue;
        const std::uint8_t kind = outer->kind, none = 0;
        const std::int32_t number = outer->number, noNumber = -1;
        const bool through = false;
        const plat::dx::Vector3 at{outer->corners[0].x, 0.2f * size, z}, normal{-1.0f, 0.0f, 0.0f};
        made += p.addHole(&kind, &number, &none, &noNumber, &at, &normal, &through, &size) ? 1 : 0;
    }
    return made;
}

// Seconds from the holes until the ship is gone from her slot; -1 when she still floats at the limit.
inline float timeToSink(cGameOneUnitData& u, const Frame& frame, float limit = 4.0f * 3600.0f) {
    for (float t = 0.0f; t < limit; t += 1.0f) {
        if (!u.active) return t;
        for (int i = 0; i < int(1.0f / kStep); ++i)
            frame(kStep);
    }
    return -1.0f;
}

} // namespace shiptrials
