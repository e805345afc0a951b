// What a ship sees of the enemy: its contact table (bearing, distance, range and bearing rates, masked by
// its own side's hulls), sorted with the preferred targets first, and how well the enemy sees the ship.
#include <algorithm>
#include <cmath>
#include <utility>

#include "common/gunnery/mountMath.h"
#include "common/sea/cGameEnvironment.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/libUnitTech.h"

using mountmath::wrapPi;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kDetected = 0.7f;
constexpr float kNearest = 5.0f; // m

std::uint8_t classFlagsOf(const cGameOneUnitData& u) {
    return u.techDataIndex >= 0 ? unitTechLib.get(u.techDataIndex).classFlags : 0;
}

// Preference as a target: the class flags of the ship types grow with the ship, from torpedo boats (2) and
// destroyers (18) through cruisers (48) to battleships (160) and belted cruisers (176).
int targetRank(std::uint8_t flags) {
    return int(flags);
}

// Whether friend j's hull outline, seen from p, covers bearing b: the four corner bearings relative to b
// bracket it, whichever side of the +-pi seam they lie.
bool outlineCovers(const cGameOneUnitData& j, const plat::dx::Vector3& p, float b) {
    const float h = j.physics.heading;
    const float ax = std::sin(h), az = std::cos(h);
    const float L = j.physics.halfLength, B = j.physics.halfBeam;
    float lo = kPi, hi = -kPi;
    for (int k = 0; k < 4; ++k) {
        const float l = (k & 1) ? L : -L, w = (k & 2) ? B : -B;
        const float x = j.position.x + ax * l + az * w - p.x;
        const float z = j.position.z + az * l - ax * w - p.z;
        const float r = wrapPi(std::atan2(x, z) - b);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    return hi - lo <= kPi && lo <= 0.0f && hi >= 0.0f;
}

} // namespace

void cGameOneUnitData::updateContacts() {
    contactCount = 0;
    fireControl.contactAge = 0.0f;
    if (weapons.empty()) return;
    const float V = gameEnvironment.visibility * 22224.0f;
    const plat::dx::Vector3 P = position;
    const float p1x = P.x + physics.velocity.x, p1z = P.z + physics.velocity.z;
    int count = 0;
    for (int i = 0; i < kMaxUnits; ++i) {
        const cGameOneUnitData& other = gameUnits[i];
        if (&other == this || !other.active || other.physics.isSinking || other.side == side) continue;
        if (other.detectionLevel < kDetected) continue;
        const float dx = other.position.x - P.x, dz = other.position.z - P.z;
        const float d = std::sqrt(dx * dx + dz * dz);
        if (d > V || d < kNearest) continue;
        const float b = std::atan2(dx, dz);
        bool masked = false;
        for (int j = 0; j < kMaxUnits && !masked; ++j) {
            const cGameOneUnitData& f = gameUnits[j];
            if (j == i || &f == this || !f.active || f.physics.isSinking || f.side != side) continue;
            // A friend beyond the target hides nothing.
            const float fx = f.position.x - P.x, fz = f.position.z - P.z;
            if (fx * fx + fz * fz >= d * d) continue;
            masked = outlineCovers(f, P, b);
        }
        cUnitContact& c = contacts[std::size_t(count++)];
        c.ship = i;
        c.bearing = b;
        c.distance = d;
        c.masked = masked;
        const float qx = other.position.x + other.physics.velocity.x - p1x;
        const float qz = other.position.z + other.physics.velocity.z - p1z;
        c.rangeRate = std::sqrt(qx * qx + qz * qz) - d;
        // The bearing's rate from the relative motion, so that the mounts lead a crossing target.
        const float vx = other.physics.velocity.x - physics.velocity.x;
        const float vz = other.physics.velocity.z - physics.velocity.z;
        c.bearingRate = (vx * dz - vz * dx) / (d * d);
    }
    contactCount = std::int16_t(count);
    for (int f = 0; f + 1 < count; ++f)
        for (int k = f + 1; k < count; ++k) {
            cUnitContact& a = contacts[std::size_t(f)];
            cUnitContact& e = contacts[std::size_t(k)];
            if (a.ship < 0 || e.ship < 0) continue;
            const int cf = targetRank(classFlagsOf(gameUnits[a.ship]));
            const int ck = targetRank(classFlagsOf(gameUnits[e.ship]));
            bool swap;
            if (ck > cf)
                swap = true;
            else if (ck == cf)
                swap = e.distance < a.distance - 10.0f && !e.masked;
            else
                swap = e.distance <= a.distance + 10.0f && e.distance <= 200000.0f && !e.masked;
            if (swap) std::swap(a, e);
        }
}

void cGameOneUnitData::updateDetectionLevel() {
    const float R = gameEnvironment.visibility * 22224.0f;
    const float R0 = 0.6667f * R;
    const plat::dx::Vector3 h(std::sin(physics.heading), 0.0f, std::cos(physics.heading));
    bool counted = false;
    for (int j = 0; j < kMaxUnits; ++j) {
        const cGameOneUnitData& other = gameUnits[j];
        // A sinking ship's crew keeps no look-out.
        if (&other == this || !other.active || other.physics.isSinking || other.side == side) continue;
        const plat::dx::Vector3 offset = other.position - position;
        const float g = plat::dx::Vec3Length(offset);
        const plat::dx::Vector3 u = g > 0.0f ? offset / g : plat::dx::Vector3(0, 0, 0);
        const float e = g * (0.8f + 0.2f * std::fabs(plat::dx::Vec3Dot(u, h)));
        float candidate;
        if (e < R0)
            candidate = 1.0f;
        else if (e < R)
            candidate = (R - e) / (R - R0);
        else
            continue;
        counted = true;
        detectionLevel = std::max(detectionLevel, candidate);
    }
    if (!counted) detectionLevel = 0.0f;
}
