// The gun mount's shots and their fall: barrel bookkeeping after a shot, waiting for and measuring the
// fall of a ranging shot, and what the mount makes of it.
#include <cmath>

#include "common/gunnery/cUnitAmmo.h"
#include "common/gunnery/cUnitWeapon.h"
#include "common/gunnery/mountMath.h"
#include "platform/base/Random.h"

using namespace mountmath;

void cUnitWeapon::emptied(cUnitAmmo* fromMagazine, std::int32_t wantedType) {
    toLoadingPosition = 1;
    aimOffset = FLT_MAX; // a new aim point along the target for the next salvo
    // The next rounds come out of the magazine: a shell the catalogue lacks, or one the magazine has run
    // out of, gives way to a new choice.
    const bool known = findShell(chosenShell) != nullptr;
    bool inStock = false;
    if (fromMagazine && !fromMagazine->flooded) {
        const auto it = fromMagazine->stock.find(chosenShell);
        inStock = it != fromMagazine->stock.end() && it->second.rounds > 0;
    }
    if (!known || !inStock)
        chosenShell = fromMagazine ? fromMagazine->chooseShell(barrelOf(barrelId), wantedType) : -1;
    loadedShell = chosenShell;
}

void cUnitWeapon::fireBarrel(cUnitAmmo* fromMagazine, int barrel, std::int32_t wantedType) {
    cUnitBarrel& b = barrels.at(std::size_t(barrel));
    b.loadedShell = -1;
    b.loaded = 0;
    b.recoilTimer = b.recoilTime;
    b.recoilRunning = 1;
    b.startDelay = float(plat::random15()) / 32768.0f * std::min(0.1f * b.reloadTime, b.delayLimit);
    fired = 1;
    const bool stillLoaded = std::any_of(barrels.begin(), barrels.end(),
                                         [](const cUnitBarrel& c) { return c.usable && c.loaded; });
    if (!stillLoaded) emptied(fromMagazine, wantedType);
    const float v = projectileVelocity[2];
    if (v != 0.0f) fallWait = 10.0f * rangeSetting / v;
}

bool cUnitWeapon::takeShot(cGameOneUnitData& ownShip, int barrel, float dt, mountShot& shot) {
    cUnitBarrel& b = barrels.at(std::size_t(barrel));
    if (!b.usable || !b.loaded || loadedShell < 0) return false;
    const weaponRec& weapon = weaponOf(weaponId);
    if (weapon.kind > 1) return false;
    const bool gun = weapon.kind == 0;
    if (gun && roundToDecimals(b.elevation - b.orderedElevation, 4) != 0.0f &&
        roundToDecimals(b.elevation - aimElevation, 4) != 0.0f)
        return false;

    // The round leaves from its barrel's place as the mount is trained, along the barrel as it is laid.
    const plat::dx::Matrix turned = plat::dx::MatrixRotationY(traverse);
    const plat::dx::Matrix laid =
        plat::dx::MatrixRotationYawPitchRoll(traverse, gun ? -b.elevation : 0.0f, 0.0f);
    const plat::dx::Vector3 along = plat::dx::Vec3TransformNormal({0.0f, 0.0f, 1.0f}, laid);
    const plat::dx::Vector3 mountAt(position[0], position[1], position[2]);
    const plat::dx::Vector3 barrelAt =
        plat::dx::Vec3TransformNormal({b.position[0], b.position[1], b.position[2]}, turned);
    shot.start = plat::dx::Vec3TransformCoord(mountAt + barrelAt, ownShip.worldMatrix);
    shot.muzzle =
        plat::dx::Vec3TransformCoord(mountAt + barrelAt + along * barrelLength, ownShip.worldMatrix);
    if (gun && shot.start.y < 0.0f) return false;
    // The first barrel of a salvo waits out its start delay; the others fire as they are ready.
    if (barrel == 0 && b.startDelay > dt) {
        b.startDelay -= dt;
        return false;
    }

    cUnitAmmo* fromMagazine = magazine >= 0 && magazine < std::int32_t(ownShip.magazines.size())
                                  ? &ownShip.magazines[std::size_t(magazine)]
                                  : nullptr;
    if (!fromMagazine || !fromMagazine->take(loadedShell, 1)) {
        // No round to fire: the barrel is cleared and the mount loads what the magazine still holds.
        b.loaded = 0;
        b.loadedShell = -1;
        b.readyForLoading = 1;
        const bool stillLoaded = std::any_of(barrels.begin(), barrels.end(),
                                             [](const cUnitBarrel& c) { return c.usable && c.loaded; });
        if (!stillLoaded) emptied(fromMagazine, ownShip.wantedShellType);
        return false;
    }

    const barrelRec& barrelRecord = barrelOf(barrelId);
    const float r = float(plat::random15()) / 32768.0f;
    const float spread = 0.12f * (r - 0.5f) * (r - 0.5f);
    const float u = barrelRecord.flightVelocity() * (r < 0.5f ? 0.98f - spread : 0.98f + spread);
    const plat::dx::Vector3 velocity = plat::dx::Vec3TransformNormal(along * u, ownShip.worldMatrix);
    shot.shell = loadedShell;
    shot.blastKind = barrelRecord.barrelByte == 2 ? 3 : 2;
    shot.blast = barrelRecord.barrelValue1;
    if (gun) {
        observedHitShip = -2;
        if (rangingShot && !shotPending) {
            shotPending = 1;
            observedDistance = 0.0f;
        }
        shot.torpedo = 0;
        shot.rangingMark = shotPending;
        shot.velocity = shot.runVelocity = velocity;
        shot.depth = barrelLength;
        shot.range = weapon.range;
        shot.speedFactor = barrelRecord.strikeFactor();
    } else {
        const shellRec* torpedo = findShell(loadedShell);
        const unitGunneryFlags& g = ownShip.gunnery;
        const float speed =
            torpedo ? (g.torpedoSpeedSetting ? torpedo->secondRunSpeed : torpedo->firstRunSpeed) : 0.0f;
        shot.torpedo = 1;
        shot.rangingMark = 0;
        shot.velocity = (u > 0.0f ? velocity / u : velocity) * speed;
        shot.runVelocity = velocity + ownShip.physics.velocity;
        shot.depth = -(0.5f + float(plat::random15()) / 65536.0f);
        if (!g.torpedoDepthSetting) shot.depth -= 1.5f + float(plat::random15()) / 32768.0f;
        shot.range =
            torpedo ? (g.torpedoSpeedSetting ? torpedo->secondRunRange : torpedo->firstRunRange) : 0.0f;
        shot.speedFactor = 1.0f;
    }
    fireBarrel(fromMagazine, barrel, ownShip.wantedShellType);
    return true;
}

bool cUnitWeapon::updateFallOfShot(float dt, const float shipPosition[3]) {
    if (!shotPending) return false;
    if (observedHitShip == -2) {
        if (fallWait > dt) {
            fallWait -= dt;
            return true;
        }
        // A shot whose fall is never reported is forgotten.
        resetRanging();
        return false;
    }
    const float dx = fallPoint[0] - shipPosition[0], dy = fallPoint[1] - shipPosition[1],
                dz = fallPoint[2] - shipPosition[2];
    observedDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
    fallObserved = 1;
    return false;
}

bool cUnitWeapon::evaluateRanging(std::int32_t targetShip, cUnitFireControl& fireControl) {
    if (!rangingShot) {
        if (shotPending && fallObserved) {
            const bool strayed = observedHitShip != targetShip ||
                                 std::fabs(observedDistance - trueDistance) > 0.1f * trueDistance;
            if (strayed) {
                target = -1;
                rangingShot = 1;
            }
            resetRanging();
        } else if (!shotPending && observedHitShip != -2 && observedDistance > 0.0f) {
            // Only a fall that was measured counts: a cleared record (no fall, distance 0) is no miss.
            if (observedHitShip != targetShip && std::fabs(trueDistance - observedDistance) > 100.0f) {
                target = -1;
                rangingShot = 1;
            }
            resetRanging();
        }
        return false;
    }
    if (!shotPending) return false;
    if (!fallObserved) {
        aimValid = 0; // holds fire until the ranging shot has fallen
        return false;
    }
    bool relink = false;
    if (observedHitShip == targetShip) {
        if (trueDistance != rangeSetting) rangeSetting = (trueDistance + rangeSetting) / 2.0f;
        if (ranging && onTarget) {
            fireControl.observedDistance = fireControl.observedHitShip != -2
                                               ? (observedDistance + fireControl.observedDistance) / 2.0f
                                               : observedDistance;
            fireControl.observedHitShip = targetShip;
        } else {
            rangingShot = 0;
        }
    } else if (ranging && onTarget) {
        if (fireControl.observedHitShip == -2) {
            fireControl.observedHitShip = observedHitShip;
            fireControl.observedDistance = observedDistance;
        } else if (fireControl.observedHitShip == -1) {
            const float w = fireControl.rangingCount < 2 ? 1.0f : 1.0f / float(fireControl.rangingCount);
            fireControl.observedDistance = (w * observedDistance + fireControl.observedDistance) / (w + 1.0f);
        }
    } else {
        relink = correctRangeSetting(rangeSetting, observedDistance, trueDistance);
    }
    resetRanging();
    return relink;
}
