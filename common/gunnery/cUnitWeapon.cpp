// One weapon mount of a ship: set-up, arcs of fire, the loading cycle and traverse, state and damage.
#include "common/gunnery/cUnitWeapon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/engine/gameModelLod.h"
#include "common/gunnery/mountMath.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/libWeapons.h"
#include "common/ships/unitTechData.h"
#include "platform/base/Random.h"

using namespace mountmath;

namespace {

// Recoil and reload figures of a barrel from its weapon: the catalogue gives rounds per minute and
// the calibre; the run-in length and time follow the calibre.
void setUpBarrel(cUnitBarrel& b, const weaponRec& weapon, const barrelRec& barrel, int number,
                 int barrelCount) {
    // Starting from defaults means nothing from an earlier set-up survives. number must be a valid
    // index into weapon.barrelPositions.
    b = cUnitBarrel{};
    b.number = std::uint8_t(number);
    b.weaponId = std::int16_t(weapon.id);
    b.barrelId = std::int16_t(barrel.id);
    const weaponBarrelPosition& at = weapon.barrelPositions[std::size_t(number)];
    b.position[0] = at.x, b.position[1] = at.y, b.position[2] = at.z;
    // The calibre is floored at 1 before scaling to metres. Example: a calibre of 150 gives 0.15
    // m, a run-in of 0.495 m and a recoil of 0.9 s. For kind 1 there is no run-in, and the recoil
    // time scales the raw calibre.
    const float calibre = std::max(barrel.calibre, 1.0f) / 1000.0f; // m
    if (weapon.kind == 1) {
        b.recoilLength = 0.0f;
        b.recoilTime = barrel.calibre * 1e-5f;
    } else {
        b.recoilLength = 3.3f * calibre;
        b.recoilTime = 0.6f + calibre * 2.0f;
    }
    b.halfRecoilTime = b.recoilTime * 0.5f;
    // Rounds per minute to seconds per round: 6 gives 10 s. A zero or negative figure falls back
    // to 60 s.
    b.reloadTime = weapon.weaponValue1 > 0.0f ? 60.0f / weapon.weaponValue1 : 60.0f;
    b.toLoadingElevationAfterFiring = weapon.optionBPresent;
    b.loadingElevation = weapon.optionBPresent ? weapon.optionB : 0.0f;
    b.elevationRate = weapon.elevationRate * (0.9f + float(plat::random15()) * 6.1035157e-6f);
    // The start delay is a random part of the smaller of a tenth of the reload time and
    // delayLimit. Example: a single barrel reloading in 10 s waits up to min(1, 2.5) = 1 s, while
    // a barrel of a multi-barrel mount with barrelFlag 0 waits at most 0.1 s.
    b.delayLimit = barrelCount > 1 && barrel.barrelFlag == 0 ? 0.1f : 2.5f;
    b.startDelay = float(plat::random15()) / 32768.0f * std::min(0.1f * b.reloadTime, b.delayLimit);
    b.wearLimit = barrel.barrelValue3;
}

// Length of the path from a over a signed turn w that lies inside the arc [start, end], counting the
// arc at every turn of 2 pi.
float insideLength(float a, float w, float start, float end) {
    // The path span is summed against copies of the arc shifted by -3 to +3 turns. Example: a = 0,
    // w = 1 and arc [0.5, 2] give 0.5.
    const float lo = std::min(a, a + w), hi = std::max(a, a + w);
    float inside = 0.0f;
    for (int k = -3; k <= 3; ++k) {
        const float s = start + float(k) * kTwoPi, e = end + float(k) * kTwoPi;
        inside += std::max(0.0f, std::min(hi, e) - std::max(lo, s));
    }
    return inside;
}

} // namespace

cUnitWeapon::cUnitWeapon()
    : mountMatrix(plat::dx::MatrixIdentity()), inverseMountMatrix(plat::dx::MatrixIdentity()) {}

cUnitWeapon::~cUnitWeapon() {
    releaseVisual();
}

// The frames held by the barrels, crew slots and marks point into the model, which moves with them.
cUnitWeapon::cUnitWeapon(cUnitWeapon&& other) noexcept = default;
cUnitWeapon& cUnitWeapon::operator=(cUnitWeapon&& other) noexcept = default;

void cUnitWeapon::Init(const unitTechMount& mount, std::int32_t shipIndex, std::int32_t magazineIndex) {
    ship = shipIndex;
    weaponId = mount.weaponId;
    // A ship index outside the unit table leaves the nation at -1.
    nation = shipIndex >= 0 && shipIndex < kMaxUnits ? gameUnits[shipIndex].nation : -1;
    disabled = hidden = 0;
    centrallyDirected = onTarget = mount.mountFlag2;
    std::copy(std::begin(mount.position), std::end(mount.position), position);
    magazine = magazineIndex;

    const weaponRec& weapon = weaponOf(weaponId);
    // The bearing in degrees is rounded to 0.1 before conversion, just as setSector rounds the arc
    // ends, so the mount's axis and its arcs line up.
    baseAngle = wrapPi(roundToDecimals(mount.bearing, 1) * kDegree);
    restOffset = weapon.traverseClass != 0 ? wrapPi(roundToDecimals(mount.secondAngle, 1) * kDegree) : 0.0f;
    traverse = orderedTraverse = restTraverse();
    shownTraverse = -100000.0f;
    inSecondArc = 0;

    // setSector ORs into directionBits, so it is cleared once here and then collects the
    // directions of both arcs.
    directionBits = 0;
    setSector(arcs, mount.firstSector);
    secondArcPresent = mount.secondSectorPresent;
    if (secondArcPresent)
        setSector(arcs + 2, mount.secondSector);
    else
        arcs[2] = arcs[3] = 0.0f;
    // allRound means a turnable mount whose first arc has equal ends and which has no second arc.
    // arcsLimited covers every other turnable mount. With traverseClass 0, neither is set and the
    // mount is fixed.
    allRound = arcs[0] == arcs[1] && !secondArcPresent && weapon.traverseClass != 0;
    arcsLimited = !allRound && weapon.traverseClass != 0;

    traverseRate = weapon.traverseRate * (float(plat::random15()) * 6.1035157e-6f + 1.0f);
    barrelId = weapon.barrelId;
    const barrelRec& barrel = barrelOf(barrelId);
    barrelLength = barrel.barrelLengthFigure;
    barrelHeight = barrel.barrelHeightFigure;
    recoilAxis[0] = recoilAxis[1] = 0.0f;
    recoilAxis[2] = -1.0f;
    hasRecoilAxis = 0;
    const int count = int(weapon.barrelPositions.size());
    barrels.assign(std::size_t(count), cUnitBarrel{});
    for (int i = 0; i < count; ++i)
        setUpBarrel(barrels[std::size_t(i)], weapon, barrel, i, count);

    elevationLimits[0] = weapon.minElevation;
    elevationLimits[1] = weapon.maxElevation;
    loadedShell = chosenShell = -1;
    // A mount that cannot turn has no loading traverse to reach.
    hasLoadingPosition = weapon.optionAPresent && (allRound || arcsLimited);
    loadingTraverse = hasLoadingPosition ? weapon.optionA + baseAngle : 0.0f;
    holeMarks.clear();
    hitMarks.clear();
    fallPoint[0] = fallPoint[1] = fallPoint[2] = 0.0f;
    solutionFaultLogged = 0;
    // placeMount comes last because it needs the base angle, the position and the barrels set up
    // above.
    placeMount();
}

void cUnitWeapon::setMountPosition(const float p[3]) {
    position[0] = p[0];
    position[1] = p[1];
    position[2] = p[2];
    placeMount();
}

// The mount is turned about Y by its base angle, then moved to its position. The aim point lifts
// the mount position by the mean barrel height, or by nothing when there are no barrels.
void cUnitWeapon::placeMount() {
    mountMatrix = plat::dx::MatrixRotationY(baseAngle) *
                  plat::dx::MatrixTranslation(position[0], position[1], position[2]);
    inverseMountMatrix = plat::dx::MatrixInverse(mountMatrix);
    float meanHeight = 0.0f;
    for (const cUnitBarrel& b : barrels)
        meanHeight += b.position[1];
    if (!barrels.empty()) meanHeight /= float(barrels.size());
    aimPoint[0] = position[0];
    aimPoint[1] = position[1] + meanHeight;
    aimPoint[2] = position[2];
}

void cUnitWeapon::setSector(float out[2], const float in[2]) {
    float start = in[0], end = in[1];
    // Non-finite ends become a zero-width arc on the mount's axis.
    if (!std::isfinite(start) || !std::isfinite(end)) start = end = 0.0f;
    // Finite input ends these loops: each turn moves end by 360 towards the window.
    if (start > end) end += std::ceil((start - end) / 360.0f) * 360.0f;
    if (end - start > 360.0f) end -= std::ceil((end - start - 360.0f) / 360.0f) * 360.0f;
    const float base = baseAngle / kDegree;
    start = roundToDecimals(start + base, 1) * kDegree;
    end = roundToDecimals(end + base, 1) * kDegree;
    while (start < -kTwoPi) {
        start += kTwoPi;
        end += kTwoPi;
    }
    while (end > kTwoPi) {
        start -= kTwoPi;
        end -= kTwoPi;
    }
    out[0] = start;
    out[1] = end;
    // Direction k (k × 45 degrees) sets bit k when it, or its copy one turn away, lies in the arc
    // within 1e-5 rad.
    for (int k = 0; k < 8; ++k) {
        const float a = float(k) * 45.0f * kDegree;
        for (float candidate : {a, a - kTwoPi, a + kTwoPi})
            if (candidate >= start - 1e-5f && candidate <= end + 1e-5f)
                directionBits |= std::uint8_t(1u << k);
    }
}

bool cUnitWeapon::isOutsideSector(float& angle, bool markArc) {
    // An all-round mount allows any angle and leaves it unwrapped.
    if (allRound) return false;
    angle = wrapPi(angle);
    if (!arcsLimited) {
        // A fixed mount bears along its own axis, give or take a degree: the angle is that axis.
        if (std::fabs(wrapPi(angle - restTraverse())) > kFixedTolerance) return true;
        angle = restTraverse();
        return false;
    }
    // The first arc wins when both arcs contain the angle, so inSecondArc is set only when the
    // first misses.
    if (markArc) inSecondArc = 0;
    auto inside = [&](float start, float end) {
        // Arcs may run past ±pi, so the angle is tried as it is and one turn either way, and it is
        // rewritten to the form that fits. Example: with arc [3, 4], -3 is rewritten to 3.28.
        for (float candidate : {angle, angle + kTwoPi, angle - kTwoPi}) {
            if (candidate >= start && candidate <= end) {
                angle = candidate;
                return true;
            }
        }
        return false;
    };
    if (inside(arcs[0], arcs[1])) return false;
    if (!secondArcPresent) return true;
    if (inside(arcs[2], arcs[3])) {
        if (markArc) inSecondArc = 1;
        return false;
    }
    return true;
}

void cUnitWeapon::leaveTarget() {
    target = -1;
    inSecondArc = 0;
    orderedTraverse = restTraverse();
}

void cUnitWeapon::clearTarget() {
    aimValid = 0;
    // FLT_MAX in aimTraverse is the "no solution" mark that followAim and traverseStep test for.
    aimedDistance = FLT_MAX;
    aimTraverse = FLT_MAX;
    leaveTarget();
    for (cUnitBarrel& b : barrels)
        b.orderedElevation = 0.0f;
}

void cUnitWeapon::resetRanging() {
    shotPending = fallObserved = 0;
    observedDistance = 0.0f;
    observedHitShip = -2;
    fallPoint[0] = fallPoint[1] = fallPoint[2] = 0.0f;
    fallWait = 0.0f;
}

bool cUnitWeapon::anyUsable() const {
    return std::any_of(barrels.begin(), barrels.end(), [](const cUnitBarrel& b) { return b.usable != 0; });
}

float cUnitWeapon::crewStep(float dt) const {
    // Training 1 works the guns at the catalogue's rates; training 0 takes twice as long.
    const float training = std::isfinite(crewTraining) ? std::clamp(crewTraining, 0.0f, 1.0f) : 0.0f;
    // Training 1 gives s = dt, 0.5 gives dt/1.5, and 0 or a non-finite value gives dt/2.
    return dt / (2.0f - training);
}

void cUnitWeapon::Update(float dt) {
    if (outOfAction) return;
    const float s = crewStep(dt);
    // The barrels move first, so the cycle below sees this step's recoil, loading and elevation
    // results.
    for (cUnitBarrel& b : barrels)
        if (b.usable) b.update(dt, s);

    // The mount first turns to its loading traverse, returning each step until it is there
    // (traverseStep snaps onto the exact value). It then waits until every usable barrel is ready
    // for loading, and only then starts each one's reload with the mount's loadedShell.
    if (toLoadingPosition) {
        if (hasLoadingPosition && traverse != loadingTraverse) {
            orderedTraverse = loadingTraverse;
            traverseStep(s);
            return;
        }
        toLoadingPosition = 0;
        const bool allReady = std::all_of(barrels.begin(), barrels.end(), [](const cUnitBarrel& b) {
            return !b.usable || b.readyForLoading;
        });
        if (!allReady) {
            toLoadingPosition = 1;
        } else {
            loading = 1;
            for (cUnitBarrel& b : barrels) {
                if (!b.usable) continue;
                b.reloadTimer = b.reloadTime;
                b.shellBeingLoaded = loadedShell;
                b.reloading = 1;
                b.readyForLoading = 0;
            }
        }
    } else if (!loading) {
        const bool anyLoaded = std::any_of(barrels.begin(), barrels.end(),
                                           [](const cUnitBarrel& b) { return b.usable && b.loaded; });
        // The cycle starts only when no usable barrel holds a round and at least one barrel is
        // still usable.
        if (!anyLoaded && anyUsable()) toLoadingPosition = 1;
    }

    if (loading) {
        const bool busy = std::any_of(barrels.begin(), barrels.end(), [](const cUnitBarrel& b) {
            return b.usable && (!b.loaded || b.reloading);
        });
        // Traverse stays frozen until every usable barrel is loaded and has finished reloading.
        // After that, the mount returns to its solution, or to rest if it has none.
        if (busy) return;
        loading = 0;
        if (aimValid) {
            for (cUnitBarrel& b : barrels)
                b.orderedElevation = aimElevation;
            orderedTraverse = aimTraverse;
        } else {
            for (cUnitBarrel& b : barrels)
                b.orderedElevation = 0.0f;
            inSecondArc = 0;
            orderedTraverse = restTraverse();
        }
    }
    traverseStep(s);
}

void cUnitWeapon::followAim(float dt) {
    // Nothing is snapped during the loading cycle, without a solution, or on a zero or NaN step.
    if (!aimValid || aimTraverse == FLT_MAX || loading || toLoadingPosition || !(dt > 0.0f)) return;
    const float s = crewStep(dt);
    if ((allRound || arcsLimited) && traverse != aimTraverse &&
        std::fabs(wrapPi(aimTraverse - traverse)) <= s * traverseRate)
        traverse = orderedTraverse = aimTraverse;
    for (cUnitBarrel& b : barrels) {
        // Barrels that are empty, or that are busy with the loading elevation, keep their own
        // orders.
        if (!b.usable || !b.loaded || b.readyForLoading || b.toLoadingElevation) continue;
        if (std::fabs(aimElevation - b.elevation) <= s * b.elevationRate)
            b.elevation = b.orderedElevation = aimElevation;
    }
}

void cUnitWeapon::traverseStep(float s) {
    if (traverse == orderedTraverse || !std::isfinite(orderedTraverse) || !std::isfinite(traverse)) return;
    // A fixed mount keeps its axis.
    if (!allRound && !arcsLimited) return;
    const float step = s * traverseRate;
    if (!(step > 0.0f)) return;

    // The two ways round; an arcs-limited mount takes the one that crosses the least of what lies
    // outside its arcs (so it never swings through a blind arc to reach the other side), then the shorter.
    const float shortWay = wrapPi(orderedTraverse - traverse);
    const float longWay = shortWay >= 0.0f ? shortWay - kTwoPi : shortWay + kTwoPi;
    float way = shortWay;
    if (arcsLimited) {
        auto outside = [&](float w) {
            float inside = insideLength(traverse, w, arcs[0], arcs[1]);
            if (secondArcPresent) inside += insideLength(traverse, w, arcs[2], arcs[3]);
            return std::max(0.0f, std::fabs(w) - inside);
        };
        const float a = outside(shortWay), b = outside(longWay);
        // The margin of 1e-4 keeps the short way on near-ties.
        if (b + 1e-4f < a) way = longWay;
    }
    const float distance = std::fabs(way);
    const float direction = way < 0.0f ? -1.0f : 1.0f;

    // Passing the aim traverse within the step, the mount stops on it.
    if (aimValid && aimTraverse != FLT_MAX && aimTraverse != orderedTraverse) {
        // along is the distance to the aim traverse in the chosen direction, reduced into [0,
        // 2pi). The mount stops on it only when it comes before the ordered traverse and within
        // this step.
        float along = direction * (aimTraverse - traverse);
        along -= std::floor(along / kTwoPi) * kTwoPi;
        if (along > 0.0f && along < distance && along <= step) {
            traverse = aimTraverse;
            return;
        }
    }
    if (step >= distance) {
        traverse = orderedTraverse;
        return;
    }
    traverse += direction * step;
    // traverse is kept within one turn of zero, the same range setSector keeps the arcs in.
    if (traverse > kTwoPi) traverse -= kTwoPi;
    if (traverse < -kTwoPi) traverse += kTwoPi;
}

void cUnitWeapon::updateState(const plat::dx::Matrix& shipMatrix) {
    (void)shipMatrix;
    // A health of 0 leaves damage uncapped. A mount with no usable barrel goes out of action.
    if (health > 0.0f) damage = std::min(damage, health);
    if (!anyUsable()) outOfAction = 1;
    if (outOfAction || crewSlots.empty()) {
        awayFromRest = 0;
        return;
    }
    awayFromRest = traverse != restTraverse();
    // A post is taken while a member stands at it: a casualty leaves it empty until the crew moves up.
    crewPresent = 0;
    // Only slots with a member that are visible count toward crewPresent and have their matrix
    // copied from the model frame.
    for (cUnitCrewSlot& slot : crewSlots) {
        if (slot.member < 0 || !slot.visible) continue;
        ++crewPresent;
        // Figures stand where their model frame is now: the turret turns them with it.
        if (const plat::dx::Matrix* m = slot.frame ? gameMeshFrame::MatrixOf(slot.frame, true) : nullptr)
            std::memcpy(slot.matrix, m, sizeof slot.matrix);
    }
}

void cUnitWeapon::checkDestroyed() {
    // Damage that reaches a positive health caps at it and puts the mount out of action.
    if (health > 0.0f && damage >= health) {
        damage = health;
        outOfAction = 1;
    } else if (!anyUsable()) {
        outOfAction = 1;
    }
}

float cUnitWeapon::getReloadWait(int barrel) const {
    auto valueOf = [](const cUnitBarrel& b) {
        if (b.reloading) return b.reloadTimer;
        if (b.toLoadingElevation) return b.reloadTime;
        return 0.0f;
    };
    // -1 asks for the longest wait among usable barrels, which is 0 if none is usable. A barrel
    // still going to its loading elevation reports its full reload time, since its timer has not
    // started. A bad or unusable index gives FLT_MAX.
    if (barrel == -1) {
        float most = 0.0f;
        for (const cUnitBarrel& b : barrels)
            if (b.usable) most = std::max(most, valueOf(b));
        return most;
    }
    if (barrel < 0 || barrel >= int(barrels.size()) || !barrels[std::size_t(barrel)].usable) return FLT_MAX;
    return valueOf(barrels[std::size_t(barrel)]);
}
