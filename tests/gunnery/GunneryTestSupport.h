// Shared set-up of the shell tests: the log (of the ship tests' scratch main folder), a few catalogue shells
// of known make, launches as the gun mounts and tubes make them, the flight run step by step until nothing
// flies, and the particles it left.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/gunnery/cShellsArray.h"
#include "common/sea/cBbdSystem.h"
#include "common/ships/libWeapons.h"
#include "platform/base/Random.h"
#include "tests/gunnery/ShellsRecorder.h"
#include "tests/ships/ShipsTestSupport.h"

namespace gunnerytest {

constexpr float kGravity = 9.80665f;
constexpr float kPi = 3.14159265f;
// Catalogue shells of the tests: an armour-piercing 12-inch shell and a 6-inch common shell without the
// random factors of the penetration, a solid shot, and an 18-inch torpedo.
constexpr std::int32_t kAP305 = 9301, kHE152 = 9302, kSolid = 9303, kTorpedo = 9304;

using shipstest::logMark;
using shipstest::logSince;

inline std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A catalogue record with the derived values the catalogue reader computes.
inline shellRec shell(std::int32_t id, std::uint8_t kind, float calibre, float weight, std::uint8_t filling,
                      float charge, float fuseDelay, float fuseReliability, bool exactPenetration) {
    shellRec s;
    s.id = id;
    s.kind = kind;
    s.calibre = calibre;
    s.weight = weight;
    s.explosiveKind = filling;
    s.charge = charge;
    s.fuseValue = fuseDelay;
    s.fuseFactor = fuseReliability;
    s.option0 = s.option1 = exactPenetration ? 1 : 0;
    s.weightRoot = std::sqrt(weight);
    s.calibreTerm = 1.0f / std::pow(calibre, 0.75f);
    return s;
}

// The test shells in the catalogue for the life of the object; the shells array emptied before and after.
struct Catalogue {
    Catalogue() {
        weaponLib.shells[kAP305] = shell(kAP305, 3, 305.0f, 386.0f, 1, 11.0f, 0.01f, 1.0f, true);
        weaponLib.shells[kHE152] = shell(kHE152, 5, 152.0f, 45.4f, 2, 3.0f, 0.005f, 1.0f, true);
        weaponLib.shells[kSolid] = shell(kSolid, 1, 152.0f, 45.4f, 0, 0.0f, 0.0f, 1.0f, true);
        weaponLib.shells[kTorpedo] = shell(kTorpedo, 9, 450.0f, 530.0f, 3, 90.0f, 0.05f, 1.0f, true);
        ShellSys.clear();
        plat::seedRandom(12345);
    }
    ~Catalogue() {
        ShellSys.clear();
        for (std::int32_t id : {kAP305, kHE152, kSolid, kTorpedo})
            weaponLib.shells.erase(std::uint32_t(id));
    }
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;
};

// A gun's launch as the mount makes it: along a heading (radians from +z toward +x) at an elevation, from a
// barrel of the given length, ship -1 unless given.
inline void fireGun(std::int32_t id, const plat::dx::Vector3& from, float speed, float elevation,
                    float heading = 0, double range = 10000.0, float massFactor = 1.0f,
                    std::int32_t ship = -1, float barrel = 6.0f) {
    const plat::dx::Vector3 v(speed * std::cos(elevation) * std::sin(heading), speed * std::sin(elevation),
                              speed * std::cos(elevation) * std::cos(heading));
    const std::int32_t mount = ship >= 0 ? 0 : -1, carrier = -1;
    const std::uint8_t ranging = 0, notTorpedo = 0;
    ShellSys.AddShell(&id, &from, &v, &v, &ship, &mount, &ranging, &notTorpedo, &barrel, &range, massFactor,
                      &carrier);
}

// Updates of dt seconds until nothing is launched or in flight, or the time runs out; the time flown.
inline float flyUntilEnd(float dt, float limit) {
    float t = 0.0f;
    while (t < limit && ShellSys.inFlight() > 0) {
        ShellSys.Update(&dt);
        t += dt;
    }
    return t;
}

// Billboards of the kinds low to high in a billboard system.
inline int billboardsOfKind(const cBbdSystem& system, int low, int high) {
    int n = 0;
    for (std::uint32_t i = 0; i < system.capacity; ++i)
        n += system.billboards[i].kind >= low && system.billboards[i].kind <= high ? 1 : 0;
    return n;
}

// The hit-effect calls of the rounds themselves so far: the fragments their bursts threw are left out.
inline std::vector<shellHitEffectCall> roundHits() {
    std::vector<shellHitEffectCall> out;
    for (const shellHitEffectCall& c : gunnerytest::recorded().hitEffectCalls)
        if (c.shell.shellType != 0) out.push_back(c);
    return out;
}

// The rounds' own hit-effect calls on the sea (mesh kind 7) so far.
inline std::vector<shellHitEffectCall> waterHits() {
    std::vector<shellHitEffectCall> out;
    for (const shellHitEffectCall& c : roundHits())
        if (c.hit.meshKind == 7) out.push_back(c);
    return out;
}

// Rounds (not fragments) launched or in flight.
inline int roundsInFlight() {
    int n = 0;
    for (const auto* a : {&ShellSys.shl, &ShellSys.shlnew})
        for (std::int32_t k = 0; k < a->count; ++k)
            n += (*a)[k].shellType > 0 ? 1 : 0;
    return n;
}

// Fragments launched or in flight.
inline int fragmentsInFlight() {
    int n = 0;
    for (const auto* a : {&ShellSys.shl, &ShellSys.shlnew})
        for (std::int32_t k = 0; k < a->count; ++k)
            n += (*a)[k].shellType == 0 ? 1 : 0;
    return n;
}

} // namespace gunnerytest
