// Target choice and central fire direction of a ship: the common target and its ranging mounts, the range
// setting corrected by the fall of shot, and the mounts choosing for themselves.
#include <algorithm>
#include <cmath>

#include "common/core/cSysFiles.h"
#include "common/gunnery/mountMath.h"
#include "common/sea/cGameEnvironment.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/gameSquad.h"
#include "common/ships/libUnitTech.h"
#include "common/ships/libWeapons.h"
#include "platform/base/Random.h"

using mountmath::inLoadingCycle;
using mountmath::weaponOf;
using mountmath::wrapPi;

namespace {

constexpr float kStraddle = 46.3f;          // m
constexpr float kCloseRange = 7408.0f;      // m, four nautical miles
constexpr float kHandRangefinder = 1852.0f; // m
// A post holds its target against another contact unless that one is nearer by more than this share of
// the target's range: a shift costs the ranging, so two ships at about the same range do not take turns.
constexpr float kShiftMargin = 0.1f;

// A first range setting for a target at distance d: short-biased and within the rangefinder's error,
// exact at point-blank range.
float estimateRange(float d, float error, float range) {
    const float x = range > 0.0f ? std::clamp(std::pow(d / range, 3.0f), 0.0f, 1.0f) : 1.0f;
    const float u = float(plat::random15()) / 32768.0f;
    return d * (1.0f + error * x * (u - 0.666667f));
}

const cUnitContact* findContact(const cGameOneUnitData& u, std::int32_t ship) {
    const int count = std::clamp<int>(u.contactCount, 0, kMaxUnits);
    for (int i = 0; i < count; ++i)
        if (u.contacts[std::size_t(i)].ship == ship && ship >= 0) return &u.contacts[std::size_t(i)];
    return nullptr;
}

// A contact's distance now: the table was taken some game seconds ago (at game speed 16 a check's
// interval is half a minute of the battle), and the range has moved on by its rate since.
float distanceNow(const cUnitContact& c, float age) {
    const float d = c.distance + c.rangeRate * age;
    return std::isfinite(d) && d > 0.0f ? d : c.distance;
}

// Links a mount to the target with a range setting given for a true distance; the solution is laid for
// that setting (a new target is taken first, then laid again with what it was given).
void linkWithSetting(cGameOneUnitData& u, int mount, std::int32_t target, float setting, float truth) {
    cUnitWeapon& w = u.weapons[std::size_t(mount)];
    u.setWeaponTarget(mount, target);
    if (w.target != target) return;
    w.rangeSetting = setting;
    w.trueDistance = truth;
    u.setWeaponTarget(mount, target);
}

} // namespace

// Weapons free grants the fire of every group that has something left to fire with.
void cGameOneUnitData::upgradeFirePermissions() {
    unitGunneryFlags& g = gunnery;
    if (!g.gunFire && (g.gunsFree || (g.allWeaponsFree && g.usableGuns))) {
        for (int c = 0; c < 3; ++c)
            if (g.usableGunClass[c]) g.gunGroupFire[c] = 1;
        if (g.usableGuns) g.gunFire = 1;
    }
    if (!g.torpedoFire && (g.torpedoesFree || g.allWeaponsFree) && g.usableTubes) g.torpedoFire = 1;
}

bool cGameOneUnitData::findRangingWeapons4CFD(const float* bearing, const float* visibility) {
    cUnitFireControl& fc = fireControl;
    fc.rangingCount = 0;
    for (cUnitWeapon& w : weapons)
        w.onTarget = w.ranging = 0;
    if (weapons.empty() || !bearing || !visibility) return false;
    const float r = wrapPi(*bearing - physics.heading);
    int multi[63], single[63], multiCount = 0, singleCount = 0;
    auto pass = [&](bool classTwoOnly) {
        for (int i = 0; i < int(weapons.size()); ++i) {
            cUnitWeapon& w = weapons[std::size_t(i)];
            if (!w.centrallyDirected || w.outOfAction || w.disabled) continue;
            if (classTwoOnly && w.classByte != 2) continue;
            if (!w.canReach(r, fc.rangeSetting, fc.rangeRate, fc.bearingRate, *visibility)) continue;
            linkWithSetting(*this, i, fc.target, fc.rangeSetting, fc.targetDistance);
            w.onTarget = w.target == fc.target;
            if (!w.onTarget) continue;
            if (weaponOf(w).barrelPositions.size() >= 2) {
                if (multiCount < 63) multi[multiCount++] = i;
            } else if (singleCount < 63) {
                single[singleCount++] = i;
            }
        }
    };
    const unitGunneryFlags& g = gunnery;
    if (g.usableGunClass[0] && g.usableGunClass[1]) pass(true);
    if (multiCount + singleCount == 0) pass(false);
    if (multiCount + singleCount == 0) return false;
    for (int k = 0; k < multiCount && fc.rangingCount < 16; ++k)
        fc.rangingMounts[fc.rangingCount++] = multi[k];
    for (int k = 0; k < singleCount && fc.rangingCount < 16; ++k)
        fc.rangingMounts[fc.rangingCount++] = single[k];
    for (int k = 0; k < fc.rangingCount; ++k)
        weapons[std::size_t(fc.rangingMounts[k])].ranging = 1;
    return true;
}

void cGameOneUnitData::CheckTargetingCentralDirection() {
    if (weapons.empty() || position.y < -physics.height) return;
    unitGunneryFlags& g = gunnery;
    cUnitFireControl& fc = fireControl;
    upgradeFirePermissions();
    // Herself or a ship of her side is never her target, whoever wrote it: a squadron whose ships keep
    // their own targets (mode 1) would hold it on.
    if (fc.target >= 0 && (fc.target >= kMaxUnits || gameUnits[fc.target].side == side)) fc.target = -1;
    const std::int32_t T0 = fc.target;
    const float V = gameEnvironment.visibility;

    auto validEnemy = [&](std::int32_t t) {
        if (t < 0 || t >= kMaxUnits) return false;
        const cGameOneUnitData& o = gameUnits[t];
        return o.active && !o.physics.isSinking && o.side != side && o.detectionLevel > 0.0f;
    };
    const std::int32_t firstFree = findNextTarget(-1, FLT_MAX);
    std::int32_t b = -1;
    // The player's pick holds over her own choice and the squadron's share-out while the ship is afloat.
    std::int32_t& picked = fc.playerTarget;
    if (picked >= 0 && (picked >= kMaxUnits || !gameUnits[picked].active ||
                        gameUnits[picked].physics.isSinking || gameUnits[picked].side == side))
        picked = -1;
    if (picked >= 0) {
        b = picked;
    } else if (ownTargetChoice) {
        // The target's range is read from the same table as the others', so like is compared with like: a
        // range a refresh older made every other contact look nearer while the ships closed.
        if (validEnemy(T0)) {
            const cUnitContact* held = findContact(*this, T0);
            b = findNextTarget(T0, held ? held->distance * (1.0f - kShiftMargin) : FLT_MAX);
        } else {
            b = firstFree;
        }
    } else if (gameSquad* q = squadOf(ownIndex)) {
        if (q->mode == 0) {
            g.allWeaponsFree = g.gunsFree = 0;
            g.gunGroupFire[0] = g.gunGroupFire[1] = 0;
            b = -1;
        } else if (q->mode == 1) {
            b = T0;
        } else {
            auto squadTarget = [&]() -> std::int32_t {
                const std::int32_t p = tactic.positionInSquad;
                if (p >= 0 && p < gameSquad::kMaxMembers && q->targets[p] >= 0) return q->targets[p];
                return q->targetShip;
            };
            b = squadTarget();
            if (b < 0) {
                q->distributeTargets();
                b = squadTarget();
            }
            if (b < 0) {
                q->mode = 1;
                b = T0;
            }
        }
    } else {
        b = T0 >= 0 ? T0 : firstFree;
    }

    if (b < 0) {
        fc.target = -1;
        for (cUnitWeapon& w : weapons)
            if (!w.outOfAction) w.onTarget = 0;
        return;
    }

    bool reRange = false;
    if (const cUnitContact* c = findContact(*this, b)) {
        // A target the post never took up (written by the squadron's share-out, the player or a tactic
        // since the last check, or no mount could bear when it came) is taken up afresh at each check until
        // a mount ranges on it: the range and corrections found on another ship do not carry over.
        const bool takenUp =
            fc.distanceOf == b && (g.centralFireActive || g.rangedIn || fc.rangingCount > 0);
        const bool isNew = b != T0 || !takenUp;
        const float distance = distanceNow(*c, fc.contactAge);
        // The range clock ran the setting on since the last check; the fresh range corrects its rate.
        if (!isNew && fc.targetDistance > 0.0f) fc.rangeSetting += distance - fc.targetDistance;
        fc.targetDistance = distance;
        fc.distanceOf = b;
        fc.bearing = c->bearing;
        fc.bearingRate = c->bearingRate;
        fc.rangeRate = c->rangeRate;
        if (isNew) {
            fc.target = b;
            g.centralFireActive = 1;
            g.rangedIn = 0;
            fc.observedDistance = 0.0f;
            fc.observedHitShip = -2;
            fc.rangingCount = 0;
            fc.rangeSetting = estimateRange(fc.targetDistance, fc.rangefinderError, fc.rangefinderRange);
            reRange = true;
        }
    }
    const std::int32_t target = fc.target;
    if (target < 0) return;

    auto observationPending = [&]() { return fc.observedDistance > 0.0f && fc.observedHitShip > -2; };
    auto clearObservation = [&]() {
        fc.observedDistance = 0.0f;
        fc.observedHitShip = -2;
    };
    auto linkRangingMounts = [&]() {
        for (int k = 0; k < fc.rangingCount; ++k) {
            const std::int32_t i = fc.rangingMounts[k];
            if (i < 0 || i >= std::int32_t(weapons.size())) continue;
            linkWithSetting(*this, i, target, fc.rangeSetting, fc.targetDistance);
        }
    };

    if (g.centralFireActive) {
        if (fc.rangingCount == 0) {
            float bearing = fc.bearing, visibility = V;
            if (!findRangingWeapons4CFD(&bearing, &visibility)) g.centralFireActive = 0;
        } else {
            for (int k = 0; k < fc.rangingCount; ++k) {
                const std::int32_t i = fc.rangingMounts[k];
                if (i < 0 || i >= std::int32_t(weapons.size())) {
                    sysFiles.logError("cGameOneUnitData::CheckTargetingCentralDirection",
                                      "ERROR %s : wrong uwp id %i (uwcnt %i)", name.c_str(), i,
                                      int(weapons.size()));
                    continue;
                }
                cUnitWeapon& w = weapons[std::size_t(i)];
                if (inLoadingCycle(w)) continue;
                linkWithSetting(*this, i, target, fc.rangeSetting, fc.targetDistance);
                w.onTarget = w.target == target;
                if (!w.onTarget) {
                    fc.rangingCount = 0;
                    break;
                }
            }
        }
        if (observationPending()) {
            if (fc.observedHitShip == target ||
                std::fabs(fc.observedDistance - fc.targetDistance) < kStraddle) {
                g.centralFireActive = 0;
                g.rangedIn = 1;
            } else if (correctRangeSetting(fc.rangeSetting, fc.observedDistance, fc.targetDistance)) {
                linkRangingMounts();
            } else {
                reRange = true;
            }
            clearObservation();
        }
    } else if (observationPending()) {
        // The miss of the observed fall itself: the mean of the ranging mounts' falls is one fall already.
        // A fall is judged once: one about the target is done with, so the falls after it are judged in turn
        // (a hit left pending would take no later miss, and a post gone long would never be told).
        const float m = fc.targetDistance - fc.observedDistance;
        const float half = gameUnits[target].physics.halfLength;
        if (m > 3.0f * half || m < -2.0f * half) reRange = true;
        clearObservation();
    }

    if (reRange) {
        const std::uint8_t flags = gameUnits[target].techDataIndex >= 0
                                       ? unitTechLib.get(gameUnits[target].techDataIndex).classFlags
                                       : 0;
        if (g.allWeaponsFree && (flags & 0x80) && fc.targetDistance < kCloseRange) {
            const std::int32_t type = 3;
            setShellType(&type);
        }
        float bearing = fc.bearing, visibility = V;
        if (fc.rangingCount == 0 || !findRangingWeapons4CFD(&bearing, &visibility)) {
            g.centralFireActive = 0;
        } else {
            g.centralFireActive = 1;
            fc.rangeSetting = estimateRange(fc.targetDistance, fc.rangefinderError, fc.rangefinderRange);
            linkRangingMounts();
        }
    }

    const float r = wrapPi(fc.bearing - physics.heading);
    for (int i = 0; i < int(weapons.size()); ++i) {
        cUnitWeapon& w = weapons[std::size_t(i)];
        if (g.centralFireActive && w.ranging) continue;
        if (!w.centrallyDirected || w.outOfAction || w.disabled) continue;
        w.onTarget = w.canReach(r, fc.rangeSetting, fc.rangeRate, fc.bearingRate, V);
        if (w.onTarget) linkWithSetting(*this, i, target, fc.rangeSetting, fc.targetDistance);
    }
}

std::int32_t cGameOneUnitData::chooseWeaponTarget(const std::int32_t* mountIndex) {
    cUnitWeapon& w = weapons.at(std::size_t(mountIndex ? *mountIndex : -1));
    const int mount = *mountIndex;
    const float V = gameEnvironment.visibility * 0.5f;
    const int count = std::clamp<int>(contactCount, 0, kMaxUnits);
    auto reachable = [&](const cUnitContact& c) {
        return c.ship >= 0 && !c.masked &&
               w.canReach(wrapPi(c.bearing - physics.heading), c.distance, c.rangeRate, c.bearingRate, V);
    };
    const cUnitContact* chosen = nullptr;
    if (w.target >= 0)
        if (const cUnitContact* c = findContact(*this, w.target); c && reachable(*c)) chosen = c;
    if (!chosen) w.setTargetIndex(-1);
    // The nearest other reachable contact replaces it only when strictly nearer: the held target wins a tie.
    for (int i = 0; i < count; ++i) {
        const cUnitContact& c = contacts[std::size_t(i)];
        if (chosen && (c.ship == chosen->ship || !(c.distance < chosen->distance))) continue;
        if (reachable(c)) chosen = &c;
    }
    const std::int32_t candidate = chosen ? chosen->ship : -1;
    if (candidate != w.target) w.setTargetIndex(-1);
    if (candidate < 0) {
        w.clearTarget();
        return -1;
    }
    const float distance = distanceNow(*chosen, fireControl.contactAge);
    if (candidate == w.target) {
        // The setting runs on with the range, keeping its error until the fall of shot corrects it.
        if (w.trueDistance > 0.0f) w.rangeSetting += distance - w.trueDistance;
        w.trueDistance = distance;
        setWeaponTarget(mount, candidate);
        return candidate;
    }
    // A mount choosing alone estimates with the hand rangefinder.
    linkWithSetting(*this, mount, candidate, estimateRange(distance, 0.3f, kHandRangefinder), distance);
    return candidate;
}
