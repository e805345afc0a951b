// What a projectile does to the world when it strikes or bursts, and the fall of shot handed to its mount.
// The flight and the plate hits call these two at every hit and every end; what a hit does to a ship (its
// damage, holes, crews, fires, log lines) and to the mount's ranging is not built yet, so for now each call
// is recorded for the statistics and the tests.
#include "common/gunnery/cShellsArray.h"
#include "common/ships/cGameOneUnitData.h"

void cShellsArray::HitEffects(const std::int32_t* index, const std::int32_t* ship,
                              const std::uint8_t* armourTested, const std::uint8_t* passed,
                              const std::uint8_t* burst, const std::uint8_t* underWater,
                              const hitRecord* hit) {
    if (!index || !ship || !armourTested || !passed || !burst || !underWater || !hit) return;
    shellHitEffectCall call;
    call.index = *index;
    call.ship = *ship;
    call.armourTested = *armourTested;
    call.passed = *passed;
    call.burst = *burst;
    call.underWater = *underWater;
    call.hit = *hit;
    if (*index >= 0 && *index < shl.count) call.shell = shl[*index];
    if (hitEffectCalls.size() < kRecorded) hitEffectCalls.push_back(call);
    if (hitEffectsObserver) hitEffectsObserver(call);
}

void cShellsArray::ReportFallOfShot(const std::int32_t* index, const std::int32_t* ship) {
    if (!index || !ship || *index < 0 || *index >= shl.count) return;
    const cOneShell& s = shl[*index];
    if (s.shellType > 0 && s.firerShip >= 0 && s.firerShip < kMaxUnits && s.firerWeapon >= 0) {
        cGameOneUnitData& firer = gameUnits[s.firerShip];
        if (firer.active && !firer.physics.isSinking && s.firerWeapon < std::int32_t(firer.weapons.size())) {
            cUnitWeapon& w = firer.weapons[std::size_t(s.firerWeapon)];
            w.fallPoint[0] = s.pos.x;
            w.fallPoint[1] = s.pos.y;
            w.fallPoint[2] = s.pos.z;
            w.observedHitShip = *ship;
        }
    }
    if (fallsOfShot.size() < kRecorded)
        fallsOfShot.push_back({*index, *ship, s.firerShip, s.firerWeapon, s.shellType, s.pos});
}
