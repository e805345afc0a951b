// The weapons update of a ship, every battle step: each mount loaded, given its target (the common one of
// central fire direction or its own), ranging kept going, laid, and fired when it is steady and permitted.
#include <algorithm>
#include <cmath>

#include "common/gunnery/cUnitAmmo.h"
#include "common/gunnery/mountMath.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/libWeapons.h"

using mountmath::gunGroupOf;
using mountmath::inLoadingCycle;
using mountmath::weaponOf;

namespace {

// The post's range clock: between two checks the target's range, the common setting and a pending fall of
// shot all run on at the range rate, so the setting keeps its error against the range and a fall keeps its
// miss, whatever game time the check's interval spans.
void runRangeClock(cUnitFireControl& fc, float dt) {
    fc.contactAge += dt;
    if (fc.target < 0 || !(fc.targetDistance > 0.0f) || !std::isfinite(fc.rangeRate)) return;
    const float run = fc.rangeRate * dt;
    fc.targetDistance = std::max(fc.targetDistance + run, 1.0f);
    fc.rangeSetting += run;
    if (fc.observedDistance > 0.0f) fc.observedDistance = std::max(fc.observedDistance + run, 1.0f);
}

} // namespace

void cGameOneUnitData::updateWeapons(const float* dtPointer) {
    const float dt = dtPointer ? *dtPointer : 0.0f;
    if (!(dt > 0.0f) || weapons.empty()) return;
    unitGunneryFlags& g = gunnery;
    cUnitFireControl& fc = fireControl;
    if (!g.centralFireAvailable) upgradeFirePermissions();
    runRangeClock(fc, dt);
    // Guns are laid for the ship's steady heel and trim (the solution is turned into her frame); only the
    // roll and pitch about them move the sights off the target while the layers fire.
    const float a1 = physics.pitch - physics.damageTrim;
    const float a2 = physics.roll - (physics.damageHeel + physics.turnHeel);
    const float shipAt[3] = {position.x, position.y, position.z};

    for (int i = 0; i < int(weapons.size()); ++i) {
        cUnitWeapon& w = weapons[std::size_t(i)];
        if (w.outOfAction) continue;
        const weaponRec& weapon = weaponOf(w);
        if (w.loadedShell == -1) {
            if (weapon.kind == 0 && w.chosenShell == -1 && w.magazine >= 0 &&
                w.magazine < std::int32_t(magazines.size()))
                w.chosenShell = magazines[std::size_t(w.magazine)].chooseShell(
                    mountmath::barrelOf(w.barrelId), wantedShellType);
            w.loadedShell = w.chosenShell;
            if (w.loadedShell == -1) continue;
        }
        if ((weapon.traverseClass == 4 && !availability[0]) ||
            (weapon.traverseClass == 3 && !availability[1]))
            continue;
        if (w.updateFallOfShot(dt, shipAt)) continue;

        std::int32_t T;
        if (w.onTarget && w.target >= 0 && w.target == fc.target) {
            T = fc.target;
            const bool rangingNow = g.centralFireActive && w.ranging;
            w.rangeSetting = fc.rangeSetting;
            w.trueDistance = fc.targetDistance;
            // Under ranging only the ranging mounts fire.
            if (g.centralFireActive && !rangingNow) continue;
            if (rangingNow) w.rangingShot = 1;
            // Laid again on the setting as it stands this step: a solution from the last check is half a
            // minute of the battle old at game speed 16.
            setWeaponTarget(i, T);
        } else {
            const std::int32_t index = i;
            T = chooseWeaponTarget(&index);
        }
        if (weapon.kind == 0 && !g.gunGroupFire[gunGroupOf(w.classByte)]) {
            T = -1;
            w.setTargetIndex(-1);
        }

        if (T >= 0 && T == w.target) {
            if (w.evaluateRanging(T, fc)) {
                setWeaponTarget(i, T);
                w.resetRanging();
            }
        } else if (T < 0) {
            w.clearTarget();
        }
        w.setTargetIndex(T);
        if (T >= 0 && w.aimTraverse == FLT_MAX) setWeaponTarget(i, T);
        const bool aimValid = T >= 0 && w.aimValid;
        if (!aimValid) {
            if (w.target == -1) w.clearTarget();
            continue;
        }
        if (inLoadingCycle(w)) continue;
        if (std::none_of(w.barrels.begin(), w.barrels.end(),
                         [](const cUnitBarrel& b) { return b.usable != 0; }))
            continue;
        if (weapon.kind == 0 ? !g.gunFire : weapon.kind == 1 ? !g.torpedoFire : false) continue;
        w.followAim(dt);

        bool settled;
        if (weapon.kind == 1) {
            settled = roundToDecimals(w.orderedTraverse - w.traverse, 2) == 0.0f &&
                      roundToDecimals(w.aimTraverse - w.traverse, 2) == 0.0f;
        } else {
            // A trained crew lays and fires through a heavier roll: 0.0005 rad untrained, 0.05 rad at best.
            const float training =
                std::isfinite(w.crewTraining) ? std::clamp(w.crewTraining, 0.0f, 1.0f) : 0.0f;
            const float limit = training * 0.0495f + 0.0005f;
            const int k = weapon.kind == 0 && weapon.traverseClass >= 2 ? 6 : 2;
            settled = std::fabs(a1) <= limit && std::fabs(a2) <= limit &&
                      roundToDecimals(w.aimTraverse - w.traverse, k) == 0.0f &&
                      roundToDecimals(w.orderedTraverse - w.traverse, k) == 0.0f;
        }
        if (!settled) continue;
        w.fire(*this, i, dt);
    }
}
