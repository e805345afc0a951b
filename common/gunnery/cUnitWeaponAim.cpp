// The gun mount's reach, fire solution and target: ballistic elevation against a moving target, torpedo
// lead, and a torpedo tube trained ahead toward a target it cannot yet reach.
#include <cmath>

#include "common/core/cSysFiles.h"
#include "common/gunnery/cUnitWeapon.h"
#include "common/gunnery/mountMath.h"
#include "platform/base/Random.h"

using namespace mountmath;
namespace dx = plat::dx;

namespace {

// The flat root of x^2 + p x + q = 0 (the smaller magnitude, the second on a tie), in double: the
// textbook form loses the flat root to cancellation when p is large. False without a real root.
bool flatRoot(double p, double q, double& root) {
    const double d = p * p - 4.0 * q;
    if (!(d >= 0.0)) return false;
    const double big = -0.5 * (p + (p < 0.0 ? -std::sqrt(d) : std::sqrt(d)));
    if (big == 0.0) {
        root = 0.0;
        return true;
    }
    const double small = q / big;
    root = std::fabs(small) <= std::fabs(big) ? small : big;
    return true;
}

dx::Vector3 headingVector(float heading) {
    return {std::sin(heading), 0.0f, std::cos(heading)};
}

} // namespace

void cUnitWeapon::logSolutionFault(const char* what, float value) {
    if (solutionFaultLogged) return;
    solutionFaultLogged = 1;
    const char* shipName = ship >= 0 && ship < kMaxUnits ? gameUnits[ship].name.c_str() : "";
    sysFiles.logError("cUnitWeapon::computeAim", "%s: weapon %d has %s %g; it gets no fire solution",
                      shipName, int(weaponId), what, double(value));
}

bool cUnitWeapon::canReach(float bearing, float distance, float rangeRate, float bearingRate,
                           float visibility) {
    if (outOfAction || !manned) return false;
    const weaponRec& weapon = weaponOf(weaponId);
    // Where the mount is now: the model's animation keeps it only for ships in view.
    if (ship >= 0 && ship < kMaxUnits) {
        const dx::Vector3 at = dx::Vec3TransformCoord(dx::Vector3(position[0], position[1], position[2]),
                                                      gameUnits[ship].worldMatrix);
        worldPosition[0] = at.x, worldPosition[1] = at.y, worldPosition[2] = at.z;
    }
    if (weapon.kind == 0 && worldPosition[1] < 0.0f) return false;
    double reach = 0.0;
    if (centrallyDirected) {
        reach = weapon.extendedRange;
    } else {
        const float f = weapon.elevationClass == 1 || weapon.traverseClass == 1 ? 1.0f : 0.5f;
        reach = weapon.reducedRange * double(crewTraining * f + 1.0f);
    }
    if (!(double(distance) <= reach) || !(distance <= visibility * 22224.0f)) return false;
    const float v = barrelOf(barrelId).flightVelocity();
    if (!(v > 0.0f)) {
        logSolutionFault("muzzle velocity", v);
        return false;
    }
    const float b = wrapPi(bearing);
    const float u = wrapPi(b - traverse);
    // Seconds of flight and of turning, both positive: the lead grows with either.
    const float flight = (1.0f / v) * (rangeRate / v + 1.0f) * distance;
    const float turning = traverseRate > 0.0f ? std::fabs(u) / traverseRate : 0.0f;
    float a = b + (turning + flight) * bearingRate;
    return !isOutsideSector(a, false);
}

bool cUnitWeapon::computeAim(std::int32_t ownShip, std::int32_t targetShip, float rangeRate) {
    if (ownShip < 0 || targetShip < 0 || ownShip >= kMaxUnits || targetShip >= kMaxUnits) return false;
    if (outOfAction || disabled || !manned) return false;
    const cGameOneUnitData& own = gameUnits[ownShip];
    const cGameOneUnitData& other = gameUnits[targetShip];
    const float d = dx::Vec3Length(other.position - own.position);
    aimValid = 0;

    const weaponRec& weapon = weaponOf(weaponId);
    const unitGunneryFlags& g = own.gunnery;
    float v = 0.0f;
    if (weapon.kind == 0) {
        if (!g.gunGroupFire[0] && !g.gunGroupFire[1] && !g.gunGroupFire[2]) return false;
        if (!g.usableGunClass[gunGroupOf(classByte)]) return false;
        v = barrelOf(barrelId).flightVelocity();
    } else if (weapon.kind == 1) {
        bool anySector = false, ownSector = false;
        for (int k = 0; k < 4; ++k) {
            anySector = anySector || g.torpedoSectorFire[k];
            ownSector = ownSector || ((classByte & (0x10 << k)) && g.torpedoSectorFire[k]);
        }
        if (!anySector || !ownSector) return false;
        if (numberInKind < 0 || numberInKind >= 10 || !g.tubeFire[numberInKind]) return false;
        const shellRec* torpedo = findShell(loadedShell);
        if (!torpedo || torpedo->kind != 9) return false;
        v = g.torpedoSpeedSetting ? torpedo->secondRunSpeed : torpedo->firstRunSpeed;
    } else {
        return false;
    }
    if (!(v > 0.0f) || !std::isfinite(v)) {
        logSolutionFault(weapon.kind == 0 ? "muzzle velocity" : "torpedo speed", v);
        return false;
    }
    if (!(d > 0.0f) || !std::isfinite(d)) {
        logSolutionFault("target distance", d);
        return false;
    }

    const float heading = own.physics.heading;
    dx::Vector3 m =
        dx::Vec3TransformCoord(dx::Vector3(aimPoint[0], aimPoint[1], aimPoint[2]), own.worldMatrix);
    const float r = wrapPi(std::atan2(other.position.x - m.x, other.position.z - m.z) - (traverse + heading));
    // Seconds the mount needs to turn onto the target, whichever way it turns; a fixed mount does not.
    const float K = (allRound || arcsLimited) && traverseRate > 0.0f ? std::fabs(r) / traverseRate : 0.0f;
    // The range when the round arrives, from the contact's range rate (m/s).
    const float R = d + (d / v + K) * rangeRate;
    if (!(R > 0.0f) || !std::isfinite(R)) {
        logSolutionFault("predicted range", R);
        return false;
    }
    float N = R / v;
    m += own.physics.velocity * K;

    if (aimOffset == FLT_MAX)
        aimOffset = (float(plat::random15()) / 32768.0f - 0.5f) * other.physics.hullLength *
                    (weapon.kind == 0 ? 0.75f : 0.25f);
    const dx::Vector3 along = headingVector(other.physics.heading);
    const dx::Vector3 A = other.position + along * aimOffset;

    // Once the mount holds a range setting for this target, the guns are laid for it and not for the true
    // range: the setting's error against the distance it was given with carries into the fall of shot.
    const bool held = target == targetShip && trueDistance > 0.0f && rangeSetting > 0.0f &&
                      std::isfinite(rangeSetting) && std::isfinite(trueDistance);
    const double settingError = held ? double(rangeSetting) - double(trueDistance) : 0.0;
    float E = 0.0f, T = 0.0f;
    if (weapon.kind == 0) {
        // The target's place when the round arrives sets the range, and the range sets the flight time:
        // a few rounds of both settle it to well under a metre.
        const double vv = double(v) * v;
        double tanE = 0.0;
        dx::Vector3 P = A;
        for (int round = 0; round < 4; ++round) {
            P = A + other.physics.velocity * (N + K);
            const double dxz = std::max(std::hypot(double(P.x - m.x), double(P.z - m.z)) + settingError, 1.0);
            if (!(dxz > 0.0)) {
                logSolutionFault("horizontal range", float(dxz));
                return false;
            }
            const double k = kTwoOverG * vv / dxz;
            if (!flatRoot(-k, 1.0 + k * double(P.y - m.y) / dxz, tanE)) return false;
            const float flight = float(dxz * std::sqrt(1.0 + tanE * tanE) / double(v));
            const bool settled = std::fabs(flight - N) < 1e-4f * std::max(N, 1.0f);
            N = flight;
            if (settled) break;
        }
        const double e = std::atan(tanE);
        const float B = std::atan2(P.x - m.x, P.z - m.z);
        const dx::Vector3 world(float(std::sin(B) * std::cos(e)), float(std::sin(e)),
                                float(std::cos(B) * std::cos(e)));
        // Into the ship's frame: heel and trim change both the elevation and the traverse the gun needs.
        const dx::Vector3 local = dx::Vec3TransformNormal(world, own.inverseWorldMatrix);
        E = std::atan2(local.y, std::hypot(local.x, local.z));
        if (E < elevationLimits[0] || E > elevationLimits[1]) return false;
        T = wrapPi(std::atan2(local.x, local.z));
        if (isOutsideSector(T, true)) return false;
    } else {
        // The run to the target's place when the torpedo gets there sets the running time in turn.
        dx::Vector3 P = A;
        for (int round = 0; round < 6; ++round) {
            P = A + other.physics.velocity * (N + K);
            const float run = std::hypot(P.x - m.x, P.z - m.z) / v;
            const bool settled = std::fabs(run - N) < 1e-4f * std::max(N, 1.0f);
            N = run;
            if (settled) break;
        }
        const float B = std::atan2(P.x - m.x, P.z - m.z);
        const dx::Vector3 end = P + along * (0.5f * other.physics.hullLength);
        targetHalfWidth = std::fabs(wrapPi(std::atan2(end.x - m.x, end.z - m.z) - B));
        T = wrapPi(B - heading);
        if (isOutsideSector(T, true)) return false;
        E = 0.0f;
    }
    aimElevation = E;
    aimTraverse = T;
    projectileVelocity[0] = projectileVelocity[1] = 0.0f;
    projectileVelocity[2] = v;
    if (!held) rangeSetting = d;
    aimValid = 1;
    return true;
}

void cUnitWeapon::setTarget(std::int32_t newTarget, float rangeRate, bool notSelected) {
    if (newTarget < 0) {
        clearTarget();
        return;
    }
    if (computeAim(ship, newTarget, rangeRate)) {
        if (newTarget != target) {
            target = newTarget;
            shotPending = fallObserved = 0;
            rangingShot = 1;
            observedHitShip = -2;
            observedDistance = FLT_MAX;
            fallPoint[0] = fallPoint[1] = fallPoint[2] = 0.0f;
            trueDistance = rangeSetting;
        }
        aimValid = 1;
        aimedDistance = rangeSetting;
        if (!(loading && hasLoadingPosition)) orderedTraverse = aimTraverse;
        if (!loading)
            for (cUnitBarrel& b : barrels)
                if (b.usable && b.loaded && !b.readyForLoading && !b.toLoadingElevation)
                    b.orderedElevation = aimElevation;
        return;
    }
    // No solution is held: a solution that failed is never used again by mistake.
    aimValid = 0;
    aimTraverse = FLT_MAX;
    if (fired) return;
    if (!(classByte & 0xF0) || weaponOf(weaponId).kind != 1) {
        leaveTarget();
    } else {
        preTrainTube(newTarget, notSelected);
    }
    for (cUnitBarrel& b : barrels)
        if (b.usable) b.orderedElevation = 0.0f;
}

void cUnitWeapon::preTrainTube(std::int32_t targetShip, bool notSelected) {
    if (ship < 0 || ship >= kMaxUnits || targetShip >= kMaxUnits) return;
    cGameOneUnitData& own = gameUnits[ship];
    const cGameOneUnitData& other = gameUnits[targetShip];
    unitGunneryFlags& g = own.gunnery;
    const float f = wrapPi(std::atan2(other.position.x - own.position.x, other.position.z - own.position.z) -
                           own.physics.heading);

    if (notSelected) {
        // The ship's own officers set the torpedoes: the long-running setting when the torpedoes have
        // both, shallow against a small draught, every usable tube, and the broadside facing the target.
        g.torpedoSpeedSetting = g.bothSpeedSettings;
        g.torpedoDepthSetting = other.physics.draught < 2.5f;
        for (int i = 0; i < 10; ++i)
            g.tubeFire[i] = g.tubePresent[i] && g.usableTube[i];
        if (f > 0.0f) {
            g.torpedoSectorFire[2] = g.usableTubeDirection[2];
            g.torpedoSectorFire[1] = g.usableTubeDirection[1] && !g.usableTubeDirection[2];
        } else if (f < 0.0f) {
            g.torpedoSectorFire[1] = g.usableTubeDirection[1];
            g.torpedoSectorFire[2] = g.usableTubeDirection[2] && !g.usableTubeDirection[1];
        }
        if (f > -kPi / 4.0f && f < kPi / 4.0f) g.torpedoSectorFire[0] = g.usableTubeDirection[0];
        if (f < -3.0f * kPi / 4.0f || f > 3.0f * kPi / 4.0f)
            g.torpedoSectorFire[3] = g.usableTubeDirection[3];
        g.torpedoFire = g.torpedoSectorFire[0] || g.torpedoSectorFire[1] || g.torpedoSectorFire[2] ||
                        g.torpedoSectorFire[3];
    }

    if (numberInKind < 0 || numberInKind >= 10 || !g.tubeFire[numberInKind]) {
        leaveTarget();
        return;
    }
    target = targetShip;
    // The bearing seen from an arc: f moved by whole turns to lie nearest the arc's middle.
    auto nearArc = [&](int arc) {
        const float middle = 0.5f * (arcs[2 * arc] + arcs[2 * arc + 1]);
        return middle + wrapPi(f - middle);
    };
    // The nearer end of an arc when f lies outside it; inside, the given angle (or the nearer end).
    auto trainIn = [&](int arc, float insideAngle, bool nearerEndInside) {
        const float s = arcs[2 * arc], e = arcs[2 * arc + 1], a = nearArc(arc);
        if (a < s) return s;
        if (a > e) return e;
        if (nearerEndInside) return a < 0.5f * (s + e) ? s : e;
        return insideAngle;
    };
    const int sideArc = secondArcPresent ? 1 : 0;
    const struct {
        std::uint8_t bit;
        int sector;
    } groups[4] = {{0x10, 0}, {0x20, 1}, {0x40, 2}, {0x80, 3}};
    for (const auto& group : groups) {
        if (!(classByte & group.bit) || !g.torpedoSectorFire[group.sector]) continue;
        switch (group.bit) {
        case 0x10:
            orderedTraverse = trainIn(0, 0.0f, false);
            break;
        case 0x20:
            orderedTraverse = trainIn(0, 0.0f, true);
            break;
        case 0x40:
            orderedTraverse = trainIn(sideArc, kPi / 2.0f, false);
            break;
        default:
            orderedTraverse = trainIn(0, kPi, false);
            break;
        }
        return;
    }
    inSecondArc = 0;
    orderedTraverse = restTraverse();
}
