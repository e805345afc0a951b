// The gunnery's part of the ship record: the weapon summary, the wanted shell type, the broadside
// course and the engage range.
#include <algorithm>
#include <array>
#include <cmath>

#include "common/engine/gameModelLod.h"
#include "common/gunnery/cShellsArray.h"
#include "common/gunnery/mountMath.h"
#include "common/sea/cGameEnvironment.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/libUnitTech.h"
#include "common/ships/libWeapons.h"

using mountmath::gunGroupOf;
using mountmath::inLoadingCycle;
using mountmath::weaponOf;

namespace {

// Builds and keeps up the ship's gunnery flags from her mounts. classifyWeapons fills the "has"
// flags and sets the "usable" ones equal to them, numbers the mounts within their kind, and writes
// each tube's direction bits into its classByte. updateWeaponStates runs each step: it scatters
// shells from burning magazines, shares the magazines' shells among the barrels, updates the
// mounts, then narrows the usable flags to the mounts that are ready and turns off fire switches
// with nothing behind them. setShellType chooses the guns' shells, while getBroadsideCourse and
// getEngageRange read the loaded mounts to steer the ship against her fire-control target.
constexpr float kPi = 3.1415927f;
constexpr float kDeg = kPi / 180.0f;

// Direction bits of a torpedo tube's arc: 0x10 bow, 0x20 port, 0x40 starboard, 0x80 stern.
std::uint8_t tubeDirections(float s, float e) {
    // An arc starting past pi is moved down a whole turn so the start lies in (-pi, pi]. The end
    // moves with it and may still pass pi, which the stern tests allow for.
    if (s > kPi) {
        s -= 2.0f * kPi;
        e -= 2.0f * kPi;
    }
    std::uint8_t bits = 0;
    if (s <= 22.5f * kDeg && e >= -22.5f * kDeg) bits |= 0x10;
    // Example: an arc from 30 to 150 degrees skips the bow test (start above 22.5) and reaches
    // this branch's 45 limit but not 157.5, so it gives 0x40 alone.
    if (s <= -45.0f * kDeg) {
        if (e >= -135.0f * kDeg) bits |= 0x20;
        if (e >= 45.0f * kDeg) bits |= 0x40;
        if (e >= 157.5f * kDeg) bits |= 0x80;
    } else if (s <= 135.0f * kDeg) {
        if (e >= 45.0f * kDeg) bits |= 0x40;
        if (e >= 157.5f * kDeg) bits |= 0x80;
    } else if (s <= 202.5f * kDeg) {
        if (e >= 157.5f * kDeg) bits |= 0x80;
    }
    // Catches a shifted arc that starts far round on the negative side and so wraps across the
    // stern.
    if (s <= -157.5f * kDeg && e >= -202.5f * kDeg) bits |= 0x80;
    return bits;
}

} // namespace

void cGameOneUnitData::classifyWeapons() {
    // With no weapons every flag is cleared, but the two summary words keep what they held.
    const std::int32_t savedWords[2] = {summaryWords[0], summaryWords[1]};
    unitGunneryFlags& g = gunnery;
    g.hasGuns = g.hasTubes = g.bothSpeedSettings = g.hasKind2 = 0;
    std::fill(std::begin(g.hasGunClass), std::end(g.hasGunClass), 0);
    std::fill(std::begin(g.hasTubeDirection), std::end(g.hasTubeDirection), 0);
    std::fill(std::begin(g.tubePresent), std::end(g.tubePresent), 0);
    g.usableGuns = g.usableTubes = g.usableKind2 = 0;
    std::fill(std::begin(g.usableGunClass), std::end(g.usableGunClass), 0);
    std::fill(std::begin(g.usableTubeDirection), std::end(g.usableTubeDirection), 0);
    std::fill(std::begin(g.usableTube), std::end(g.usableTube), 0);
    if (weapons.empty()) {
        summaryWords[0] = savedWords[0];
        summaryWords[1] = savedWords[1];
        return;
    }
    int guns = 0, tubes = 0, kind2 = 0, gunClass[3] = {}, directions[4] = {};
    for (cUnitWeapon& w : weapons) {
        const weaponRec& weapon = weaponOf(w);
        if (weapon.kind == 0) {
            // Guns are numbered from 1 and tubes from 0; only the first ten tubes get a presence
            // flag.
            w.numberInKind = ++guns;
            ++gunClass[gunGroupOf(w.classByte)];
        } else if (weapon.kind == 1) {
            w.numberInKind = tubes;
            if (tubes < 10) g.tubePresent[tubes] = 1;
            ++tubes;
            std::uint8_t bits = tubeDirections(w.arcs[0], w.arcs[1]);
            if (w.secondArcPresent) bits |= tubeDirections(w.arcs[2], w.arcs[3]);
            // The tube's classByte now holds its direction bits, which updateWeaponStates reads
            // back as 0x10 << d.
            w.classByte = bits;
            for (int d = 0; d < 4; ++d)
                if (bits & (0x10 << d)) ++directions[d];
            const barrelRec& barrel = mountmath::barrelOf(w.barrelId);
            // Only the first shell the tube's barrel can use is checked for both run ranges.
            if (!barrel.usableShells.empty() && barrel.usableShells[0] >= 0) {
                const shellRec& shell = weaponLib.getShell(std::uint32_t(barrel.usableShells[0]));
                if (shell.firstRunRange > 0.0f && shell.secondRunRange > 0.0f) g.bothSpeedSettings = 1;
            }
        } else if (weapon.kind == 2) {
            ++kind2;
        }
    }
    // The usable flags start equal to the has flags; updateWeaponStates narrows them each step.
    g.hasGuns = g.usableGuns = guns > 0;
    for (int c = 0; c < 3; ++c)
        g.hasGunClass[c] = g.usableGunClass[c] = gunClass[c] > 0;
    g.hasTubes = g.usableTubes = tubes > 0;
    for (int d = 0; d < 4; ++d)
        g.hasTubeDirection[d] = g.usableTubeDirection[d] = directions[d] > 0;
    std::copy(std::begin(g.tubePresent), std::end(g.tubePresent), g.usableTube);
    g.hasKind2 = g.usableKind2 = kind2 > 0;
    summaryWords[0] = tubes;
    summaryWords[1] = guns;
}

void cGameOneUnitData::setShellType(const std::int32_t* type) {
    if (!type) return;
    // A null pointer changes nothing. Kind-2 mounts and tubes that already have a torpedo chosen
    // keep their shell, and a mount whose magazine index is out of range is skipped.
    wantedShellType = *type;
    for (cUnitWeapon& w : weapons) {
        const std::uint8_t kind = weaponOf(w).kind;
        // The wanted type is the guns'; a tube without a torpedo chosen still needs one to load.
        if (kind != 0 && !(kind == 1 && w.chosenShell < 0)) continue;
        if (w.magazine < 0 || w.magazine >= std::int32_t(magazines.size())) continue;
        const barrelRec& barrel = mountmath::barrelOf(w.barrelId);
        w.chosenShell = magazines[std::size_t(w.magazine)].chooseShell(barrel, wantedShellType);
    }
}

bool cGameOneUnitData::hasValidEnemyTarget() const {
    const std::int32_t t = fireControl.target;
    if (t < 0 || t >= kMaxUnits) return false;
    const cGameOneUnitData& target = gameUnits[t];
    return target.active && !target.physics.isSinking && target.side != side;
}

float cGameOneUnitData::getBroadsideCourse() const {
    const float order = physics.courseOrder;
    // With no live enemy target, or nothing usable, the ordered course stands.
    if (!hasValidEnemyTarget() || !(gunnery.usableGuns || gunnery.usableTubes)) return order;
    float a = 0.0f, b = 0.0f;
    for (const cUnitWeapon& w : weapons) {
        if (w.outOfAction || !w.manned || w.loadedShell < 0) continue;
        if (inLoadingCycle(w) && weaponOf(w).kind == 1) continue;
        const float weight = weaponLib.getShell(std::uint32_t(w.loadedShell)).weight;
        // Loaded weight is summed per side. Bits 0x01 and 0x10 count for both sides; a tube still
        // loading is left out, but a gun in its loading cycle still counts.
        if (w.directionBits & (0x01 | 0x10)) {
            a += weight;
            b += weight;
        }
        if (w.directionBits & (0x02 | 0x04 | 0x08)) a += weight;
        if (w.directionBits & (0x20 | 0x40 | 0x80)) b += weight;
    }
    const float r = normalizeAnglePi(fireControl.bearing - order, true);
    // The course turns 90 degrees only when the side facing the target carries less than three
    // quarters of the other side's weight. Example: a = 3000 kg and b = 2000 kg with the target at
    // a negative relative bearing gives 2000 < 2250, so the result is the order plus a quarter
    // turn.
    if (r < 0.0f && b < 0.75f * a) return normalizeAnglePi(order + kPi / 2.0f, true);
    if (r > 0.0f && a < 0.75f * b) return normalizeAnglePi(order - kPi / 2.0f, true);
    return order;
}

float cGameOneUnitData::getEngageRange() const {
    // No live target gives -FLT_MAX, and a ship with nothing usable gives FLT_MAX.
    if (!hasValidEnemyTarget()) return -FLT_MAX;
    if (!gunnery.usableGuns && !gunnery.usableTubes) return FLT_MAX;
    const float k = gameEnvironment.visibility * 0.85f;
    const std::uint8_t type = techDataIndex >= 0 ? unitTechLib.get(techDataIndex).shipType : 0;
    const bool torpedoCraft = type == 9 || type == 10;
    // c is the farthest reach: a loaded tube counts 0.3 of its second run range, not scaled by
    // visibility, and any other mount counts 0.75 of its extended range times k.
    float c = 0.0f;
    for (const cUnitWeapon& w : weapons) {
        if (w.outOfAction) continue;
        const weaponRec& weapon = weaponOf(w);
        if (weapon.kind == 1) {
            if (inLoadingCycle(w) || w.loadedShell < 0) continue;
            c = std::max(c, weaponLib.getShell(std::uint32_t(w.loadedShell)).secondRunRange * 0.3f);
        } else {
            c = std::max(c, float(weapon.extendedRange) * 0.75f * k);
        }
    }
    float bands[5] = {};
    for (const cUnitWeapon& w : weapons) {
        if (w.outOfAction || !w.manned || w.loadedShell < 1) continue;
        const weaponRec& weapon = weaponOf(w);
        const shellRec& shell = weaponLib.getShell(std::uint32_t(w.loadedShell));
        // Firepower: the shell's weight carrying its burst charge.
        const float m = (shell.charge + 0.001f) * shell.weight;
        float o;
        if (weapon.kind == 1) {
            if (!torpedoCraft || inLoadingCycle(w)) continue;
            o = shell.secondRunRange * 0.4f * k;
        } else if (weapon.kind == 0) {
            o = k * float(weapon.traverseClass >= 2 ? weapon.extendedRange : weapon.reducedRange);
        } else {
            o = k * float(weapon.extendedRange) * 0.1f;
        }
        // Each mount's reach falls into a fifth of c. Example: c = 10000 and o = 7000 fails the
        // 0.6 test but passes the 0.8 one, so it goes to band 3.
        const int band = o <= 0.2f * c ? 0 : o <= 0.4f * c ? 1 : o <= 0.6f * c ? 2 : o <= 0.8f * c ? 3 : 4;
        bands[band] += m;
    }
    const float b1 = std::max(bands[0], 0.0f);
    // The band with the most firepower gives the result, as its upper fraction of c. Comparisons
    // are strict, so a tie goes to the nearer band; with no firepower at all the result is 0.
    if (bands[4] > bands[0] && bands[4] > bands[1] && bands[4] > bands[2] && bands[4] > bands[3]) return c;
    if (bands[3] > b1 && bands[3] > bands[1] && bands[3] > bands[2]) return 0.8f * c;
    if (bands[2] > b1 && bands[2] > bands[1]) return 0.6f * c;
    if (bands[1] > b1) return 0.4f * c;
    if (bands[0] > 0.0f) return 0.2f * c;
    return 0.0f;
}

void cGameOneUnitData::finishReloads() {
    // Zeroes every barrel's reload timer on the manned, in-action mounts of an active ship.
    if (!active) return;
    for (cUnitWeapon& w : weapons) {
        if (w.outOfAction || !w.manned) continue;
        for (cUnitBarrel& b : w.barrels)
            b.reloadTimer = 0.0f;
    }
}

void cGameOneUnitData::updateWeaponStates(const float* stepPointer) {
    if (!active) return;
    const float step = stepPointer ? *stepPointer : 0.0f;

    // Burning magazines throw out one batch of live shells a step; inert ones are lost.
    for (cUnitAmmo& magazine : magazines) {
        if (!magazine.burning) continue;
        std::int32_t count = 0, shell = cUnitAmmo::kNone;
        // Batches are drawn until one whose shell has explosiveKind 0 comes or the magazine runs
        // dry or stops burning; batches drawn before it are dropped.
        while (magazine.burning) {
            shell = magazine.drawShells(count);
            if (shell == cUnitAmmo::kNone || weaponLib.getShell(std::uint32_t(shell)).explosiveKind != 0)
                break;
        }
        if (shell == cUnitAmmo::kNone || count <= 0) continue;
        // The batch is scattered from each compartment matching the magazine's kind and number, at
        // the compartment's centre in world space.
        for (const cUnitCompartment& c : physics.compartments) {
            if (c.kind != magazine.compartmentKind || c.number != magazine.compartmentIndex) continue;
            const plat::dx::Vector3 point = plat::dx::Vec3TransformCoord(c.centre, worldMatrix);
            // The ship is the rounds' carrier, so they burst in her and follow her frame; mount -1 paces them.
            const std::int32_t none = -1, self = ownIndex, number = c.number;
            const std::uint8_t kind = c.kind;
            const std::int16_t room = std::int16_t(number);
            ShellSys.AddScatteredShells(&shell, &point, &self, &none, &kind, &room, &count);
        }
    }

    unitGunneryFlags& g = gunnery;
    g.centralFireAvailable = 0;

    // Shells per barrel for each barrel type (ids below 1024, at most 256 types), from every magazine.
    // A ship carries a handful of types: a short list on the stack, not two tables of 1024 a step.
    struct BarrelShare {
        std::int32_t id, barrels, shells;
    };
    // Mounts whose barrel id is out of range, or beyond the 256th distinct id, get no entry and so
    // an ammunition share of 0.
    std::array<BarrelShare, 256> shares;
    std::size_t shareCount = 0;
    auto shareOf = [&](std::int32_t id) -> BarrelShare* {
        for (std::size_t i = 0; i < shareCount; ++i)
            if (shares[i].id == id) return &shares[i];
        return nullptr;
    };
    for (const cUnitWeapon& w : weapons) {
        if (w.outOfAction || w.barrelId < 0 || w.barrelId >= 1024) continue;
        BarrelShare* share = shareOf(w.barrelId);
        if (!share) {
            if (shareCount == shares.size()) continue;
            share = &shares[shareCount++];
            *share = {w.barrelId, 0, 0};
        }
        share->barrels += std::int32_t(w.barrels.size());
    }
    for (std::size_t i = 0; i < shareCount; ++i) {
        BarrelShare& share = shares[i];
        if (share.barrels <= 0) continue;
        const barrelRec& barrel = weaponLib.getBarrel(std::uint32_t(share.id));
        std::int64_t total = 0;
        for (const cUnitAmmo& m : magazines)
            total += m.countShells(barrel);
        // Integer division. Example: two mounts of two barrels of one id, with 410 shells in all
        // magazines, give 410 / 4 = 102 per barrel, so each mount's share is 2 * 102 = 204.
        share.shells = std::int32_t(total / share.barrels);
    }

    // Every mount is updated before readiness is judged below.
    for (cUnitWeapon& w : weapons)
        w.Update(step);

    int gunGroups[3] = {}, tubeGroups[4] = {}, guns = 0, tubes = 0, kind2 = 0, tubePlace = 0;
    std::uint8_t tubeSwitches[10] = {}, tubeUsable[10] = {};
    const std::uint8_t shipType = techDataIndex >= 0 ? unitTechLib.get(techDataIndex).shipType : 0;
    for (cUnitWeapon& w : weapons) {
        if (inView) w.updateState(worldMatrix);
        const BarrelShare* share = shareOf(w.barrelId);
        w.ammunitionShare = share ? std::int32_t(w.barrels.size()) * share->shells : 0;
        // Clearing the frame keeps a shot-away mount from being tested again.
        if (w.shipFrame && !gameMeshFrame::MatrixOf(w.shipFrame, false)) {
            // The part of the hull that carried the mount has been shot away.
            w.outOfAction = 1;
            w.hidden = 1;
            w.shipFrame = nullptr;
        }
        // A mount with no living member at one of its posts is disabled until the crew moves up.
        const bool crewed = std::any_of(w.crewSlots.begin(), w.crewSlots.end(), [&](const cUnitCrewSlot& s) {
            const unitCrewMember* m = s.visible ? crew.member(s.member) : nullptr;
            return m && !m->killed && m->health > 0.0f;
        });
        // A mount with no crew slots at all also counts as uncrewed, and nothing here clears the
        // flag.
        if (!crewed) w.disabled = 1;
        const std::uint8_t kind = weaponOf(w).kind;
        const bool ready = !w.outOfAction && !w.disabled && w.manned;
        if (kind == 0) {
            if (!ready) continue;
            ++guns;
            ++gunGroups[gunGroupOf(w.classByte)];
            if (w.centrallyDirected) g.centralFireAvailable = 1;
        } else if (kind == 1) {
            // The place counts every tube, ready or not, so it matches the tube numbering from
            // classifyWeapons.
            const int place = tubePlace++;
            if (!ready || inLoadingCycle(w)) continue;
            ++tubes;
            if (place < 10) tubeUsable[place] = 1;
            // A ready tube's switch is on if the fire switch of any sector it covers is on.
            std::uint8_t switches = 0;
            for (int d = 0; d < 4; ++d)
                if (w.classByte & (0x10 << d)) {
                    ++tubeGroups[d];
                    switches |= g.torpedoSectorFire[d];
                }
            if (place < 10) tubeSwitches[place] = switches;
            // On ship types 9 and 10, a ready tube covering any direction also makes central fire
            // available.
            if ((w.classByte & 0xF0) && (shipType == 9 || shipType == 10)) g.centralFireAvailable = 1;
        } else if (kind == 2) {
            ++kind2;
        }
    }

    // Usable flags now count only mounts that are in action, not disabled, manned and, for tubes,
    // not loading; the has flags from classifyWeapons are left alone.
    g.usableGuns = guns > 0;
    for (int c = 0; c < 3; ++c)
        g.usableGunClass[c] = gunGroups[c] > 0;
    g.usableTubes = tubes > 0;
    for (int d = 0; d < 4; ++d)
        g.usableTubeDirection[d] = tubeGroups[d] > 0;
    std::copy(std::begin(tubeUsable), std::end(tubeUsable), g.usableTube);
    std::copy(std::begin(tubeSwitches), std::end(tubeSwitches), g.tubeFire);
    g.usableKind2 = kind2 > 0;

    // Switches with nothing left behind them go off.
    for (int c = 0; c < 3; ++c)
        if (!gunGroups[c]) g.gunGroupFire[c] = 0;
    // Gun fire stays on only while some gun group is still switched on; torpedo fire follows the
    // same rule for its sectors.
    if (!g.gunGroupFire[0] && !g.gunGroupFire[1] && !g.gunGroupFire[2]) g.gunFire = 0;
    for (int d = 0; d < 4; ++d)
        if (!tubeGroups[d]) g.torpedoSectorFire[d] = 0;
    if (!g.torpedoSectorFire[0] && !g.torpedoSectorFire[1] && !g.torpedoSectorFire[2] &&
        !g.torpedoSectorFire[3])
        g.torpedoFire = 0;
}
