// The small gunnery records a ship holds: its contact table entries, its fire-control record and the
// hit marks of its mounts and hull.
#pragma once
#include <cfloat>
#include <cstdint>

struct cUnitContact {
    std::int32_t ship = -1;
    float bearing = 0.0f;     // rad, atan2(dx, dz)
    float bearingRate = 0.0f; // rad/s
    float rangeRate = 0.0f;   // m/s, positive when opening
    float distance = FLT_MAX; // m
    std::uint8_t masked = 0;  // a ship of the own side covers the bearing
};

struct cUnitFireControl {
    std::int32_t target = -1;
    // The target the player gave her by hand: held until the player changes it or the ship is gone.
    std::int32_t playerTarget = -1;
    std::int32_t rangingCount = 0;
    std::int32_t rangefinderDevice = -1;
    std::int32_t observedHitShip = 0; // -1 a miss, -2 nothing pending
    std::int32_t rangingMounts[16] = {};
    float bearing = 0.0f;
    float bearingRate = 0.0f;
    float rangefinderError = 0.3f;
    float rangefinderRange = 1852.0f; // m
    float inverseRangeCube = 0.09f;   // replaced by the damage update
    float targetDistance = 0.0f;      // m
    std::int32_t distanceOf = -1;  // the ship targetDistance was taken of: a target picked since has none yet
    float rangeSetting = 0.0f;     // m
    float observedDistance = 0.0f; // m, 0 none
    float rangeRate = 0.0f;        // m/s
    float contactAge = 0.0f;       // s of game time since the contact table was taken
};

// One hit recorded on a hull or a mount: where it struck (in the model's frame), how, and by what.
struct cUnitHitMark {
    float point[3] = {};
    float secondPoint[3] = {};
    float direction[3] = {}; // the negated normal on a hull; angles on a mount
    float normal[2] = {};    // a mount's normal angles, stored negated
    std::uint8_t armourStruck = 0, wentThrough = 0, burst = 0, room = 0; // kinds 1 to 4
    std::int32_t counter = 0;
    std::int32_t shellType = 0; // 0 for a fragment
    std::uint32_t seed = 0;
    std::int32_t first = -1, second = -1; // on a mount: the on-barrel flag and the barrel number
    std::int32_t firingShip = -1;
    float damage = 0.0f;
    float size = 0.0f;
    float speed = 0.0f;
    struct gameMeshFrame* frame = nullptr; // the frame struck; not owned
};

// The ship's gunnery switches and the summary of its mounts. The permissions start open; the summary
// and the usable flags are set when the ship's model is loaded and kept by the weapon-state update.
struct unitGunneryFlags {
    std::uint8_t centralFireAvailable = 0; // a usable gun (torpedo craft: also a tube) is centrally directed
    std::uint8_t allWeaponsFree = 1, gunsFree = 1, torpedoesFree = 1, thirdGroupFree = 1;
    std::uint8_t gunFire = 1;
    std::uint8_t gunGroupFire[3] = {1, 1, 1}; // gun classes 1, 2 and other
    std::uint8_t torpedoFire = 1;
    std::uint8_t torpedoSectorFire[4] = {}; // bow, port, starboard, stern
    std::uint8_t centralFireActive = 0;
    std::uint8_t rangedIn = 0;
    std::uint8_t torpedoSpeedSetting = 0;
    std::uint8_t torpedoDepthSetting = 0; // set: shallow running
    std::uint8_t tubeFire[10] = {};
    std::uint8_t thirdGroupSwitch = 0;
    // summary of the mounts
    std::uint8_t hasGuns = 0;
    std::uint8_t hasGunClass[3] = {};
    std::uint8_t hasTubes = 0;
    std::uint8_t hasTubeDirection[4] = {};
    std::uint8_t tubePresent[10] = {};
    std::uint8_t bothSpeedSettings = 0;
    std::uint8_t hasKind2 = 0;
    // usable now
    std::uint8_t usableGuns = 0;
    std::uint8_t usableGunClass[3] = {};
    std::uint8_t usableTubes = 0;
    std::uint8_t usableTubeDirection[4] = {};
    std::uint8_t usableTube[10] = {};
    std::uint8_t usableKind2 = 0;
};
