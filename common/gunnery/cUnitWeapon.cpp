// One weapon mount of a ship.
#include "common/gunnery/cUnitWeapon.h"

#include <algorithm>
#include <cmath>

#include "common/ships/cGameOneUnitData.h"
#include "common/ships/libWeapons.h"
#include "common/ships/unitTechData.h"
#include "platform/base/Random.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kDegree = kPi / 180.0f;

// Wraps into [-pi, pi).
float wrapPi(float a) {
    return normalizeAnglePi(a, true);
}

// Recoil and reload figures of a barrel from its weapon: the catalogue gives rounds per minute and
// the calibre; the run-in length and time follow the calibre.
void setUpBarrel(cUnitBarrel& b, const weaponRec& weapon, const barrelRec& barrel, int number,
                 int barrelCount) {
    b = cUnitBarrel{};
    b.number = std::uint8_t(number);
    b.weaponId = std::int16_t(weapon.id);
    b.barrelId = std::int16_t(barrel.id);
    const float calibre = std::max(barrel.calibre, 1.0f) / 1000.0f; // m
    if (weapon.kind == 1) {
        b.recoilLength = 0.0f;
        b.recoilTime = barrel.calibre * 1e-5f;
    } else {
        b.recoilLength = 3.3f * calibre;
        b.recoilTime = 0.6f + calibre * 2.0f;
    }
    b.halfRecoilTime = b.recoilTime * 0.5f;
    b.reloadTime = weapon.weaponValue1 > 0.0f ? 60.0f / weapon.weaponValue1 : 60.0f;
    b.toLoadingElevationAfterFiring = weapon.optionBPresent;
    b.loadingElevation = weapon.optionBPresent ? weapon.optionB : 0.0f;
    b.elevationRate = weapon.elevationRate * (0.9f + float(plat::random15()) * 6.1035157e-6f);
    b.delayLimit = barrelCount > 1 && barrel.barrelFlag == 0 ? 0.1f : 2.5f;
    b.startDelay = float(plat::random15()) / 32768.0f * std::min(0.1f * b.reloadTime, b.delayLimit);
    b.wearLimit = barrel.barrelValue3;
}

} // namespace

cUnitWeapon::cUnitWeapon()
    : mountMatrix(plat::dx::MatrixIdentity()), inverseMountMatrix(plat::dx::MatrixIdentity()) {}

cUnitWeapon::~cUnitWeapon() {
    releaseVisual();
}

cUnitWeapon::cUnitWeapon(const cUnitWeapon& other) {
    *this = other;
}

cUnitWeapon& cUnitWeapon::operator=(const cUnitWeapon& other) {
    if (this == &other) return *this;
    releaseVisual();
    gameModelLod* keptModel = model;
    // Every field but the model and its frames, which stay with their one owner.
    nation = other.nation;
    ship = other.ship;
    std::copy(std::begin(other.lodDistances), std::end(other.lodDistances), lodDistances);
    shownDamage = other.shownDamage;
    shownTraverse = other.shownTraverse;
    traverse = other.traverse;
    orderedTraverse = other.orderedTraverse;
    inSecondArc = other.inSecondArc;
    traverseRate = other.traverseRate;
    fired = other.fired;
    hasLoadingPosition = other.hasLoadingPosition;
    loadingTraverse = other.loadingTraverse;
    loading = other.loading;
    toLoadingPosition = other.toLoadingPosition;
    allRound = other.allRound;
    arcsLimited = other.arcsLimited;
    weaponId = other.weaponId;
    barrelId = other.barrelId;
    baseAngle = other.baseAngle;
    restOffset = other.restOffset;
    secondArcPresent = other.secondArcPresent;
    awayFromRest = other.awayFromRest;
    classByte = other.classByte;
    numberInKind = other.numberInKind;
    mountFlag2 = other.mountFlag2;
    magazine = other.magazine;
    loadedShell = other.loadedShell;
    chosenShell = other.chosenShell;
    directionBits = other.directionBits;
    ammunitionClass = other.ammunitionClass;
    ammunitionTotal = other.ammunitionTotal;
    ammunitionFlag = other.ammunitionFlag;
    textureVariant = other.textureVariant;
    mountMatrix = other.mountMatrix;
    inverseMountMatrix = other.inverseMountMatrix;
    std::copy(std::begin(other.position), std::end(other.position), position);
    std::copy(std::begin(other.worldPosition), std::end(other.worldPosition), worldPosition);
    std::copy(std::begin(other.aimPoint), std::end(other.aimPoint), aimPoint);
    std::copy(std::begin(other.elevationLimits), std::end(other.elevationLimits), elevationLimits);
    std::copy(std::begin(other.arcs), std::end(other.arcs), arcs);
    aimTraverse = other.aimTraverse;
    aimElevation = other.aimElevation;
    health = other.health;
    damage = other.damage;
    barrels = other.barrels;
    for (cUnitBarrel& b : barrels)
        b.parts[0] = b.parts[1] = b.parts[2] = nullptr;
    holeMarks = other.holeMarks;
    hitMarks = other.hitMarks;
    ammunitionShare = other.ammunitionShare;
    outOfAction = other.outOfAction;
    disabled = other.disabled;
    hidden = other.hidden;
    centrallyDirected = other.centrallyDirected;
    onTarget = other.onTarget;
    ranging = other.ranging;
    rangingShot = other.rangingShot;
    engaged = other.engaged;
    sectorBits = other.sectorBits;
    target = other.target;
    observedHitShip = other.observedHitShip;
    aimedDistance = other.aimedDistance;
    trueDistance = other.trueDistance;
    observedDistance = other.observedDistance;
    rangeSetting = other.rangeSetting;
    aimOffset = other.aimOffset;
    fallWait = other.fallWait;
    std::copy(std::begin(other.fallPoint), std::end(other.fallPoint), fallPoint);
    shotPending = other.shotPending;
    fallObserved = other.fallObserved;
    aimValid = other.aimValid;
    targetHalfWidth = other.targetHalfWidth;
    std::copy(std::begin(other.projectileVelocity), std::end(other.projectileVelocity), projectileVelocity);
    manned = other.manned;
    crewSlots = other.crewSlots;
    for (cUnitCrewSlot& slot : crewSlots)
        slot.frame = nullptr;
    crewPresent = other.crewPresent;
    crewTraining = other.crewTraining;
    crewExperience = other.crewExperience;
    model = keptModel;
    return *this;
}

void cUnitWeapon::Init(const unitTechMount& mount, std::int32_t shipIndex, std::int32_t magazineIndex) {
    ship = shipIndex;
    weaponId = mount.weaponId;
    nation = shipIndex >= 0 && shipIndex < kMaxUnits ? gameUnits[shipIndex].nation : -1;
    disabled = hidden = 0;
    centrallyDirected = onTarget = mount.mountFlag2;
    mountFlag2 = mount.mountFlag2;
    std::copy(std::begin(mount.position), std::end(mount.position), position);
    magazine = magazineIndex;

    const weaponRec& weapon = weaponLib.getWeapon(std::uint32_t(std::max<std::int32_t>(weaponId, 0)));
    baseAngle = wrapPi(roundToDecimals(mount.bearing, 1) * kDegree);
    restOffset = weapon.traverseClass != 0 ? wrapPi(roundToDecimals(mount.secondAngle, 1) * kDegree) : 0.0f;
    traverse = orderedTraverse = restTraverse();
    shownTraverse = -100000.0f;
    inSecondArc = 0;

    directionBits = 0;
    setSector(arcs, mount.firstSector);
    secondArcPresent = mount.secondSectorPresent;
    if (secondArcPresent)
        setSector(arcs + 2, mount.secondSector);
    else
        arcs[2] = arcs[3] = 0.0f;
    allRound = arcs[0] == arcs[1] && !secondArcPresent && weapon.traverseClass != 0;
    arcsLimited = !allRound && weapon.traverseClass != 0;

    traverseRate = weapon.traverseRate * (float(plat::random15()) * 6.1035157e-6f + 1.0f);
    barrelId = weapon.barrelId;
    const barrelRec& barrel = weaponLib.getBarrel(std::uint32_t(std::max<std::int32_t>(barrelId, 0)));
    const int count = int(weapon.barrelPositions.size());
    barrels.assign(std::size_t(count), cUnitBarrel{});
    for (int i = 0; i < count; ++i)
        setUpBarrel(barrels[std::size_t(i)], weapon, barrel, i, count);

    elevationLimits[0] = weapon.minElevation;
    elevationLimits[1] = weapon.maxElevation;
    loadedShell = chosenShell = -1;
    hasLoadingPosition = weapon.optionAPresent;
    loadingTraverse = hasLoadingPosition ? weapon.optionA + baseAngle : 0.0f;
    holeMarks.clear();
    hitMarks.clear();
    fallPoint[0] = fallPoint[1] = fallPoint[2] = 0.0f;
    placeMount();
}

void cUnitWeapon::setMountPosition(const float p[3]) {
    position[0] = p[0];
    position[1] = p[1];
    position[2] = p[2];
    placeMount();
}

void cUnitWeapon::placeMount() {
    mountMatrix = plat::dx::MatrixRotationY(baseAngle) *
                  plat::dx::MatrixTranslation(position[0], position[1], position[2]);
    inverseMountMatrix = plat::dx::MatrixInverse(mountMatrix);
    float meanHeight = 0.0f;
    const weaponRec& weapon = weaponLib.getWeapon(std::uint32_t(std::max<std::int32_t>(weaponId, 0)));
    if (!weapon.barrelPositions.empty()) {
        for (const weaponBarrelPosition& b : weapon.barrelPositions)
            meanHeight += b.y;
        meanHeight /= float(weapon.barrelPositions.size());
    }
    aimPoint[0] = position[0];
    aimPoint[1] = position[1] + meanHeight;
    aimPoint[2] = position[2];
}

void cUnitWeapon::setSector(float out[2], const float in[2]) {
    float start = in[0], end = in[1];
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
    for (int k = 0; k < 8; ++k) {
        const float a = float(k) * 45.0f * kDegree;
        for (float candidate : {a, a - kTwoPi, a + kTwoPi})
            if (candidate >= start - 1e-5f && candidate <= end + 1e-5f)
                directionBits |= std::uint8_t(1u << k);
    }
}

bool cUnitWeapon::isOutsideSector(float& angle, bool markArc) {
    if (allRound) return false;
    angle = wrapPi(angle);
    if (!arcsLimited) return angle != 0.0f;
    if (markArc) inSecondArc = 0;
    auto inside = [&](float start, float end) {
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

void cUnitWeapon::setTarget(std::int32_t newTarget) {
    // Taking a ship as target needs the fire solution (ballistics, arcs against the target's
    // motion), which belongs to the gunnery's aiming: until it exists a mount only rests.
    if (newTarget < 0) clearTarget();
}

void cUnitWeapon::clearTarget() {
    aimValid = 0;
    aimedDistance = FLT_MAX;
    target = -1;
    aimTraverse = FLT_MAX;
    inSecondArc = 0;
    orderedTraverse = restTraverse();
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

void cUnitWeapon::Update(float dt) {
    if (outOfAction) return;
    const float s = (2.0f - crewTraining) * dt;
    for (cUnitBarrel& b : barrels)
        if (b.usable) b.update(dt, s);

    if (toLoadingPosition) {
        if (hasLoadingPosition && traverse != loadingTraverse) {
            orderedTraverse = loadingTraverse;
            traverseStep(s);
            return;
        }
        toLoadingPosition = 0;
        bool allReady = true;
        for (const cUnitBarrel& b : barrels)
            if (b.usable && !b.readyForLoading) allReady = false;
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
        if (!anyLoaded && anyUsable()) toLoadingPosition = 1;
    }

    if (loading) {
        const bool busy = std::any_of(barrels.begin(), barrels.end(), [](const cUnitBarrel& b) {
            return b.usable && (!b.loaded || b.reloading);
        });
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

void cUnitWeapon::traverseStep(float s) {
    if (traverse == orderedTraverse || !std::isfinite(orderedTraverse)) return;
    if (secondArcPresent && std::fabs(orderedTraverse - traverse) > kPi)
        traverse += traverse > 0.0f ? -kTwoPi : kTwoPi;
    const float step = s * traverseRate;
    const float difference = std::fabs(orderedTraverse - traverse);
    if (step > difference) {
        traverse = orderedTraverse;
        return;
    }
    const bool negative =
        (traverse > orderedTraverse && difference < kPi) || (orderedTraverse > traverse && difference > kPi);
    float order = orderedTraverse;
    if (aimValid && aimTraverse != FLT_MAX && std::min(traverse, order) < aimTraverse &&
        aimTraverse < std::max(traverse, order))
        order = aimTraverse;
    const float moved = traverse + (negative ? -step : step);
    // Stops at the order rather than passing it.
    if ((negative && moved < order && traverse >= order) || (!negative && moved > order && traverse <= order))
        traverse = order;
    else
        traverse = moved;
}

void cUnitWeapon::updateState(const plat::dx::Matrix& shipMatrix) {
    if (health > 0.0f) damage = std::min(damage, health);
    if (!anyUsable()) outOfAction = 1;
    if (outOfAction || crewSlots.empty()) {
        awayFromRest = 0;
        engaged = 0;
        return;
    }
    awayFromRest = traverse != restTraverse();
    engaged = awayFromRest;
    crewPresent = 0;
    for (const cUnitCrewSlot& slot : crewSlots)
        if (slot.member >= 0) ++crewPresent;
    (void)shipMatrix;
}

void cUnitWeapon::checkDestroyed() {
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
    if (barrel == -1) {
        float most = 0.0f;
        for (const cUnitBarrel& b : barrels)
            if (b.usable) most = std::max(most, valueOf(b));
        return most;
    }
    if (barrel < 0 || barrel >= int(barrels.size()) || !barrels[std::size_t(barrel)].usable) return FLT_MAX;
    return valueOf(barrels[std::size_t(barrel)]);
}

void cUnitWeapon::releaseVisual() {
    turretParts[0] = turretParts[1] = turretParts[2] = nullptr;
    objectFrame = nullptr;
    shipFrame = nullptr;
}
