// Whole ships for the movement, squadron and autopilot tests and the ship-step benchmark: a 100 m
// twin-screw ship with two boilers, two engines and one rudder in a slot of the ship array, placed by
// hand through its model, and the frame loop of a battle over all slots.
#pragma once
#include <cmath>
#include <memory>
#include <string>

#include "common/ships/cGameOneUnitData.h"
#include "common/ships/gameSide.h"

namespace shipmotion {

constexpr float kPi = 3.1415927f;
constexpr float kFrame = 1.0f / 30.0f;

// Every slot inactive and cleared, every side reset.
inline void clearBattle() {
    gameSide::resetAll();
    for (cGameOneUnitData& u : gameUnits) {
        u.Clear();
        u.leaveSquad();
        u.side = -1;
        u.selected = 0;
        u.autopilotTimer = 0.0f;
        u.steeringLost = u.propulsionLost = 0;
        u.fireControl.target = -1;
        u.contactCount = 0;
        u.gunnery = unitGunneryFlags{};
        u.techDataIndex = -1;
    }
}

inline cGameOneUnitData& makeShip(int slot, float x, float z, float heading, int side = 0) {
    cGameOneUnitData& u = gameUnits[slot];
    u.Clear();
    u.leaveSquad();
    u.name = "Ship " + std::to_string(slot);
    u.side = side;
    cUnitPhisic& p = u.physics;
    p.reset();
    p.length = p.hullLength = 100.0f;
    p.halfLength = 50.0f;
    p.beam = 15.0f;
    p.halfBeam = 7.5f;
    p.draught = 6.0f;
    p.height = 7.0f;
    p.fixedMass = p.displacement = p.startDisplacement = p.massWithWater = 8000.0;
    p.canGoAstern = true;
    p.initDerived(9.0f, -4.0f, 9.0f, -4.0f);
    p.heading = p.courseOrder = heading;

    cUnitDevices& d = u.devices;
    d.release();
    d.init();
    d.funnels.resize(1);
    d.funnels[0].health = 10.0f;
    d.funnels[0].boilers = {0, 1};
    d.bunkers.resize(2);
    for (cUnitBunker& b : d.bunkers)
        b.health = 200.0f;
    d.boilers.resize(2);
    for (cUnitBoiler& b : d.boilers) {
        b.links = {{0, 0.0f}, {1, 0.0f}};
        b.funnel = 0;
    }
    d.screws.resize(2);
    d.steamEngines.resize(2);
    for (int i = 0; i < 2; ++i) {
        cUnitScrew& s = d.screws[std::size_t(i)];
        s.position[0] = i == 0 ? -3.0f : 3.0f;
        s.position[1] = -4.0f;
        s.position[2] = -45.0f;
        s.diameter = 3.0f;
        s.fullThrottleSpeed = 12.0f;
        cUnitSteamEngine& e = d.steamEngines[std::size_t(i)];
        e.screws = {i};
        e.maximumOutput = 12.0f;
        e.turningRate = 3.0f;
    }
    d.rudders.resize(1);
    cUnitRudder& r = d.rudders[0];
    // Five times the rudder's area: some 30 m^2, as the generated models give the data set's ships of this
    // size, so the ship turns in the lengths they do.
    r.health = 150.0f;
    r.minimumAngle = -0.6f;
    r.maximumAngle = 0.6f;
    r.turningRate = 0.15f;
    r.position[2] = -48.0f;
    r.local = plat::dx::MatrixIdentity();
    d.dynamos.resize(1);
    d.initPowerPlant(4000.0f, 8000.0f, 4.0f, 30.0f, 1.0f);
    d.setBoilerLevels(1.0f);
    d.startPowerPlant(0.0f);

    u.model = std::make_unique<gameUnitMesh>();
    u.model->placement = plat::dx::MatrixTranslation(x, 0.0f, z);
    u.position = {x, 0.0f, z};
    u.worldMatrix =
        plat::dx::MatrixRotationYawPitchRoll(heading, 0, 0) * plat::dx::MatrixTranslation(x, 0, z);
    u.active = 1;
    // The scenario start's first update makes matrices and device states valid.
    const float one = 1.0f;
    u.updateMovement(nullptr, &one, &one);
    // Stopped with steam up: the plant's power as the next frame will find it.
    d.balancePowerPlant();
    p.powerFactor = d.powerFactor;
    u.autopilotTimer = 0.0f;
    return u;
}

// One battle frame for every slot, as the battle tick runs it.
inline void frame(float step = kFrame, float gameSpeed = 1.0f) {
    for (cGameOneUnitData& u : gameUnits)
        u.updateMovement(nullptr, &step, &gameSpeed);
}

// Frames for a span of game time, with the sides' squadron check every 2.1323 s.
inline void run(float seconds, float step = kFrame) {
    static float checkClock = 0.0f;
    for (float t = 0.0f; t < seconds; t += step) {
        frame(step);
        checkClock += step;
        if (checkClock >= 2.1323f) {
            checkClock -= 2.1323f;
            for (gameSide& s : gameSides)
                s.updateSquads();
        }
    }
}

inline float angleDiff(float a, float b) {
    float d = std::fmod(a - b, 2.0f * kPi);
    if (d >= kPi) d -= 2.0f * kPi;
    if (d < -kPi) d += 2.0f * kPi;
    return d;
}

inline float distance(const cGameOneUnitData& a, const cGameOneUnitData& b) {
    const float dx = a.position.x - b.position.x, dz = a.position.z - b.position.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Whether the two hulls' waterline rectangles (length x beam around the heading) overlap.
inline bool hullsTouch(const cGameOneUnitData& a, const cGameOneUnitData& b) {
    const cGameOneUnitData* s[2] = {&a, &b};
    float axes[4][2];
    for (int i = 0; i < 2; ++i) {
        const float h = s[i]->physics.heading;
        axes[i * 2][0] = std::sin(h);
        axes[i * 2][1] = std::cos(h);
        axes[i * 2 + 1][0] = std::cos(h);
        axes[i * 2 + 1][1] = -std::sin(h);
    }
    for (const auto& axis : axes) {
        float lo[2], hi[2];
        for (int i = 0; i < 2; ++i) {
            const float h = s[i]->physics.heading;
            const float c = s[i]->position.x * axis[0] + s[i]->position.z * axis[1];
            const float along = std::fabs(std::sin(h) * axis[0] + std::cos(h) * axis[1]);
            const float across = std::fabs(std::cos(h) * axis[0] - std::sin(h) * axis[1]);
            const float r = along * s[i]->physics.halfLength + across * s[i]->physics.halfBeam;
            lo[i] = c - r;
            hi[i] = c + r;
        }
        if (hi[0] < lo[1] || hi[1] < lo[0]) return false;
    }
    return true;
}

} // namespace shipmotion
