// Angles and catalogue look-ups shared by the gun mount's files.
#pragma once
#include <algorithm>
#include <cstdint>

#include "common/ships/cGameOneUnitData.h"
#include "common/ships/libWeapons.h"

namespace mountmath {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kDegree = kPi / 180.0f;
// 2 / 9.80665: twice the inverse of gravity, s^2/m.
constexpr double kTwoOverG = 0.20394324;
constexpr double kGravity = 9.80665;

// Wraps into [-pi, pi).
inline float wrapPi(float a) {
    return normalizeAnglePi(a, true);
}

inline const weaponRec& weaponOf(std::int32_t id) {
    return weaponLib.getWeapon(std::uint32_t(std::max<std::int32_t>(id, 0)));
}

inline const barrelRec& barrelOf(std::int32_t id) {
    return weaponLib.getBarrel(std::uint32_t(std::max<std::int32_t>(id, 0)));
}

inline const weaponRec& weaponOf(const cUnitWeapon& w) {
    return weaponOf(w.weaponId);
}

// A mount turning to, or standing at, its loading position while its barrels load.
inline bool inLoadingCycle(const cUnitWeapon& w) {
    return w.loading || w.toLoadingPosition;
}

// The fire group of a gun by its class byte: 0 for class 1, 1 for class 2, 2 for every other (class 4).
inline int gunGroupOf(std::uint8_t classByte) {
    return (classByte & 0x01) ? 0 : (classByte & 0x02) ? 1 : 2;
}

// The catalogue's shell of that id; null for -1 and for ids the catalogue does not hold.
inline const shellRec* findShell(std::int32_t id) {
    if (id < 0) return nullptr;
    auto it = weaponLib.shells.find(std::uint32_t(id));
    return it == weaponLib.shells.end() ? nullptr : &it->second;
}

} // namespace mountmath
