// What a projectile does to the world when it strikes or bursts (sounds, bursts and splashes, fragments,
// and on a ship: the history entry, crews, hit marks, holes, damage and the log lines), and the fall of
// shot handed to the mount that fired it. Each call is also recorded for the statistics and the tests.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/core/cSysFiles.h"
#include "common/core/coreUtils.h"
#include "common/core/nameTables.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/gunnery/cBattleRecord.h"
#include "common/gunnery/cShellsArray.h"
#include "common/sea/cEmtSystem.h"
#include "common/ships/cGameHistory.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/gameCalendar.h"
#include "common/ships/gameUnitMesh.h"
#include "common/ships/libWeapons.h"
#include "platform/base/Random.h"

namespace dx = plat::dx;

namespace {

// UI text ids of the hit lines. The distance has a word of its own: "from" stands before the firer.
constexpr std::int32_t kTextOutOfAction = 112, kTextNotPierced = 149, kTextMetresPerSecond = 190,
                       kTextCables = 195, kTextOn = 207, kTextPierced = 208, kTextFrom = 216, kTextInto = 217,
                       kTextDistance = 218;

// Turns the platform's random draw into a float so the hole sizes below can multiply it directly;
// with a draw of 0 every random term below drops out.
float rand15() {
    return float(plat::random15());
}

// Looks up the UI text by id and passes it through the same log conversion as the ship and shell
// names, so all words of a hit line share one encoding.
std::string uiText(std::int32_t id) {
    return cSysFiles::logText(getUIText(id));
}

// Maps the record's filling kind to a charge factor and an explosion kind; any other kind, 0
// included, gives a near-zero factor and kind 1. Example: kind 2 with charge 4 gives Q = 4.48 in
// HitEffects, while an unknown kind with charge 100 gives Q = 0.001.
void fillingOf(std::uint8_t kind, float& factor, std::uint8_t& explosion) {
    switch (kind) {
    case 1:
        factor = 0.35f, explosion = 2;
        return;
    case 2:
        factor = 1.12f, explosion = 3;
        return;
    case 3:
        factor = 1.0f, explosion = 4;
        return;
    case 4:
        factor = 0.7f, explosion = 3;
        return;
    default:
        factor = 0.00001f, explosion = 1;
    }
}

// Hole kind and size by the hole rules; a burst of a torpedo first makes the wide hole of kind 1.
struct holeRule {
    // Handed unchanged to addHole: 2 for a burst, 1 for a torpedo's wide hole or an unarmoured hit
    // that passed, 0 for pierced armour, 3 for anything that held.
    std::uint8_t kind;
    float size;
};

// Fills out with one or two holes and returns how many. Burst holes scale with c4, other holes
// with the calibre d; hull picks the narrower random spread. Example with a draw of 0: a burst
// with c4 = 2 gives one kind-2 hole of size 10, and with calibre 150 a tested plate on the hull
// gives 0.003 * 150 = 0.45.
int holeRules(holeRule out[2], bool burst, bool torpedo, bool armourTested, bool passed, float c4, float d,
              bool hull) {
    // Callers loop k < n, so the second slot is read only when the torpedo rule filled the first.
    int n = 0;
    if (burst) {
        // The wide hole is skipped when a plate was tested; with c4 = 3 and a draw of 0 it is 3,
        // and the kind-2 hole after it is 15.
        if (torpedo && !armourTested) out[n++] = {1, (1.0f + rand15() / 65536.0f) * c4};
        out[n++] = {2, (5.0f + rand15() * 7.6293945e-05f) * c4};
    } else if (armourTested) {
        const float s = hull ? 0.003f + rand15() * 2.2888184e-08f : 0.004f + rand15() * 6.1035159e-08f;
        out[n++] = {std::uint8_t(passed ? 0 : 3), s * d};
    } else {
        // Unarmoured plating off the hull starts from a wider base, 0.006 against 0.004 for
        // armour, and draws a larger random step.
        const float s = hull ? 0.003f + rand15() * 9.1552735e-08f : 0.006f + rand15() * 1.8310547e-07f;
        out[n++] = {std::uint8_t(passed ? 1 : 3), s * d};
    }
    return n;
}

} // namespace

float cShellsArray::strikingSpeed(const cOneShell& s) {
    float v = dx::Vec3Length(s.vel) * s.speedFactor;
    if (s.shellType > 0 && !s.torpedo) {
        // A shell that has flown its weapon's range strikes at half its speed; beyond four ranges at none.
        const double flown = s.invRange * s.travelled;
        if (flown > 0.0) v *= float(std::max(0.0, 1.0 - 0.5 * std::sqrt(flown)));
    }
    return v;
}

void cShellsArray::HitEffects(const std::int32_t* index, const std::int32_t* shipPointer,
                              const std::uint8_t* armourTestedPointer, const std::uint8_t* passedPointer,
                              const std::uint8_t* burstPointer, const std::uint8_t* underWaterPointer,
                              const hitRecord* hit) {
    // A null pointer drops the call before the observer and the record see it.
    if (!index || !shipPointer || !armourTestedPointer || !passedPointer || !burstPointer ||
        !underWaterPointer || !hit)
        return;
    // The call is filled and reported before the index check, so the observer and the record also
    // see indices outside the array, with the shell left as default-constructed.
    shellHitEffectCall call;
    call.index = *index;
    call.ship = *shipPointer;
    call.armourTested = *armourTestedPointer;
    call.passed = *passedPointer;
    call.burst = *burstPointer;
    call.underWater = *underWaterPointer;
    call.hit = *hit;
    if (*index >= 0 && *index < shl.count) call.shell = shl[*index];
    if (observer) observer->hitEffect(call);
    if (record) record->struck(call);
    // Everything below works on the live shell, so an out-of-range index stops once it is
    // recorded.
    if (*index < 0 || *index >= shl.count) return;

    cOneShell& s = shl[*index];
    const std::int32_t ship = *shipPointer;
    const bool armourTested = *armourTestedPointer != 0, passed = *passedPointer != 0;
    const bool burst = *burstPointer != 0, underWater = *underWaterPointer != 0;
    // Type 0 marks a fragment and a positive type a catalogue shell; a negative type is neither,
    // so the catalogue-only branches below skip it.
    const bool fragment = s.shellType == 0, catalogueShell = s.shellType > 0;
    const bool torpedo = s.torpedo != 0;
    const shellRec& rec = shellRecord(s.shellType);

    // The values of the blow.
    float factor = 0.0f;
    std::uint8_t explosionKind = 1;
    fillingOf(rec.explosiveKind, factor, explosionKind);
    // A fragment carries its charge in runVel.y, while a shell's charge is its filling factor
    // times the record's charge. Fragments get c = c4 = 0. Example: Q = 16 gives c = 4 and c4 = 2.
    const float Q = fragment ? s.runVel.y : factor * rec.charge;
    const float c = !fragment && Q > 0.0f ? std::sqrt(Q) : 0.0f;
    const float c4 = c > 0.0f ? std::sqrt(c) : 0.0f;
    const float massRoot = fragment ? (s.mass > 0.0f ? std::sqrt(s.mass) : 0.0f) : rec.weightRoot;
    // The speed it struck with (a plate hit keeps the speed before the plate took its share), never the
    // launch speed: what earlier plates took is lost to the blow.
    const float v = (burst ? strikingSpeed(s) : s.strikeSpeed) * 0.001f;
    const float K = 5.0f * v * v * massRoot;
    const float blast = K + c4;
    // E is the blow used for the crews, the marks and the damage: kinetic only for fragments and
    // for shells that went through without bursting, otherwise kinetic plus c4.
    const float E = fragment || (passed && !burst) ? K : blast;

    // The ring of the armour.
    if (armourTested && catalogueShell) sound(2, s.pos, s.vel, K);

    // A ship index can be non-negative but unknown (out of range or inactive); its effects still
    // play below, but the ship section returns.
    const bool shipKnown = ship >= 0 && ship < kMaxUnits && gameUnits[ship].active;
    const std::uint8_t on = 1, off = 0;
    // True for a unit whose model is loaded at lod 1 or 2; it switches on smoke and lifts a
    // torpedo's burst to the surface.
    auto nearByModel = [&](std::int32_t k) {
        const cGameOneUnitData& u = gameUnits[k];
        return u.model && u.model->model && (u.model->lod == 1 || u.model->lod == 2);
    };

    // Bursts and splashes.
    if (passed && !burst) {
        // A shell passing through without bursting and without a ship leaves nothing to draw or
        // damage.
        if (ship < 0) return;
        if (shipKnown && fragment && !torpedo && !armourTested && hit->mountIndex < 0 &&
            hit->visualIndex < 0 && s.mass > 0.0f && hit->frameType == 5 &&
            (hit->subType == 32 || (hit->subType >= 24 && hit->subType <= 28))) {
            // A fragment through a house or a bridge starts a fire there.
            const cGameOneUnitData& u = gameUnits[ship];
            // The emitter's position goes into the ship's own frame, so the fire moves with the
            // ship; its upward speed and value both grow with the root of the fragment's charge.
            const float q = Q > 0.0f ? std::sqrt(Q) : 0.0f;
            const int owner = ship, first = hit->subType, second = hit->linkNumber;
            const std::uint8_t kind = 1, subKind = 5;
            const float value = 150.0f * q;
            const std::uint32_t scale = 1;
            emtSystem.addEmitter(owner, kind, q, dx::Vec3TransformCoord(s.pos, u.inverseWorldMatrix),
                                 dx::Vector3(0, 3.0f * q, 0), value, subKind, first, second, scale);
        }
    } else if (torpedo) {
        // A torpedo below the surface adds an effect of size 2c besides the burst below.
        if (s.pos.y < 0.0f) {
            const float size = 2.0f * c;
            AddExplosionEffects(&s.pos, &on, &off, &explosionKind, &size, &off, &off);
        }
        if (ship >= 0) {
            const bool near = shipKnown && nearByModel(ship);
            // Near a drawn model the burst is flattened to the water surface (y = 0) and smokes.
            const dx::Vector3 at = near ? dx::Vector3(s.pos.x, 0.0f, s.pos.z) : s.pos;
            const std::uint8_t smoke = near ? 1 : 0;
            AddExplosionEffects(&at, &off, &on, &explosionKind, &c, &smoke, &smoke);
            const dx::Vector3 bias = hit->normal;
            // Fragments are biased along the hit normal only when a plate was tested.
            AddFragments(*index, s, rec, c, true, armourTested ? &bias : nullptr);
        } else {
            AddExplosionEffects(&s.pos, &off, &on, &explosionKind, &c, &off, &off);
            AddFragments(*index, s, rec, c, true, nullptr);
        }
    } else if (catalogueShell && ship < 0) {
        // Without a ship: a burst under water draws an effect of size blast plus a small one of
        // 0.1 * c4, a shell under water that did not burst draws one of size K, and a burst in the
        // air draws one of size c; a shell above water that did not burst draws nothing.
        if (underWater && burst) {
            const float small = 0.1f * c4;
            AddExplosionEffects(&s.pos, &on, &off, &explosionKind, &blast, &off, &off);
            AddExplosionEffects(&s.pos, &off, &on, &explosionKind, &small, &off, &off);
            AddFragments(*index, s, rec, c, false, nullptr);
        } else if (underWater) {
            AddExplosionEffects(&s.pos, &on, &off, &explosionKind, &K, &off, &off);
        } else if (burst) {
            AddExplosionEffects(&s.pos, &off, &on, &explosionKind, &c, &off, &off);
            AddFragments(*index, s, rec, c, false, nullptr);
        }
    } else if (catalogueShell && burst) {
        const std::uint8_t smoke = shipKnown && nearByModel(ship) ? 1 : 0;
        AddExplosionEffects(&s.pos, &off, &on, &explosionKind, &c, &smoke, &smoke);
        const dx::Vector3 bias = hit->normal;
        AddFragments(*index, s, rec, c, false, armourTested ? &bias : nullptr);
    }

    // The ship: history, crews, marks and holes.
    if (!shipKnown) return;
    cGameOneUnitData& u = gameUnits[ship];
    // A fragment too weak and too small leaves no history, mark, hole or damage.
    if (fragment && E < 0.01f && s.fragSize < 0.01f) return;
    // Point, normal and direction go into the ship's frame so that marks and holes stay on the
    // hull as it moves.
    const dx::Vector3 L = dx::Vec3TransformCoord(hit->point, u.inverseWorldMatrix);
    const dx::Vector3 N = dx::Vec3TransformNormal(hit->normal, u.inverseWorldMatrix);
    const dx::Vector3 D = dx::Vec3TransformNormal(s.dir, u.inverseWorldMatrix);

    const gameDateTime now = battleCalendar.localTime();
    bool firstContact = false;
    // historyDone is set on the first call, so later plates of the same shell add no event and
    // write no first-contact log line.
    if (catalogueShell && !s.historyDone) {
        s.historyDone = 1;
        firstContact = true;
        gameHistory.addHitEvent(s.shellType, s.firerShip, ship, now);
    }
    // Every burst in a ship wounds its crews, the first contact too: a torpedo strikes no plate before it
    // bursts, so its burst is always its first contact.
    if (burst && !armourTested) {
        const float strength = 5.0f * E;
        u.applyCrewCasualties(&s.pos, &strength);
    }

    // Example: calibre 150 gives a mark of 0.45; a fragment's mark is twice its fragment size.
    const float markSize = fragment ? 2.0f * s.fragSize : rec.calibre * 0.003f;
    const float d = rec.calibre;
    // Only catalogue shells leave holes, and only when decals are on; fragments leave marks alone.
    const bool decals = UseDecals && catalogueShell;
    holeRule holes[2];
    // A valid mount wins: the device visual is looked at only when there is no mount, and with
    // neither the hull takes the hit.
    cUnitWeapon* mount = hit->mountIndex >= 0 && hit->mountIndex < std::int32_t(u.weapons.size())
                             ? &u.weapons[std::size_t(hit->mountIndex)]
                             : nullptr;
    cUnitDeviceVisual* visual =
        !mount && hit->visualIndex >= 0 && hit->visualIndex < std::int32_t(u.deviceVisuals.size())
            ? &u.deviceVisuals[std::size_t(hit->visualIndex)]
            : nullptr;
    bool barrelHit = false;
    int barrel = -1;
    if (mount) {
        // Only sub types 9 and 11 with a non-negative link count as barrel hits.
        barrelHit = (hit->subType == 9 || hit->subType == 11) && hit->linkNumber >= 0;
        barrel = hit->linkNumber;
        if (barrelHit && barrel >= std::int32_t(mount->barrels.size())) {
            // A model naming a barrel the mount lacks: the hit counts on the mount itself.
            sysFiles.logPrintf("hit effects: %s mount %d has no barrel %d\n",
                               cSysFiles::logText(u.name).c_str(), int(hit->mountIndex), barrel);
            barrelHit = false;
            barrel = -1;
        }
        // A blow that went through is marked three times as strong.
        mount->addHitMark(L, D, N, s.firerShip, s.shellType, burst, passed, false, armourTested,
                          passed ? E * 3.0f : E, markSize, s.speed0, barrelHit, barrelHit ? barrel : -1);
        if (decals) {
            const int n = holeRules(holes, burst, torpedo, armourTested, passed, c4, d, false);
            for (int k = 0; k < n; ++k)
                mount->addHole(L, N, holes[k].size, holes[k].kind, barrelHit, barrel);
        }
    } else if (visual) {
        if (decals) {
            const int n = holeRules(holes, burst, torpedo, armourTested, passed, c4, d, false);
            for (int k = 0; k < n; ++k)
                visual->addHole(L, N, holes[k].size, holes[k].kind);
        }
    } else {
        if (decals) {
            const int n = holeRules(holes, burst, torpedo, armourTested, passed, c4, d, true);
            for (int k = 0; k < n; ++k)
                u.addHole(&L, &N, &holes[k].size, &holes[k].kind);
        }
        // The mark keeps the normal as a vector (the drawing turns the mark by it) and the flight's
        // direction as angles.
        const dx::Vector3 angles(std::atan2(-D.y, std::hypot(D.x, D.z)), std::atan2(D.x, D.z), 0.0f);
        const std::uint8_t room = !armourTested && hit->frameType == 4 ? 1 : 0;
        const std::uint8_t armour = armourTested ? 1 : 0, wasBurst = burst ? 1 : 0, went = passed ? 1 : 0;
        const std::uint32_t seed = std::uint32_t(s.seed);
        const std::int32_t shellType = s.shellType, firer = s.firerShip;
        // The speed is written only when addHitMark reports a new mark, so back() is that mark.
        if (u.physics.addHitMark(&L, &angles, &N, &seed, &shellType, &wasBurst, &went, &room, &armour, &E,
                                 &markSize, nullptr, &firer))
            u.physics.hitMarks.back().speed = s.speed0;
    }

    // Damage; a plate that held takes the blow on itself.
    bool knockedOut = false;
    if (!(armourTested && !passed)) {
        if (mount) {
            // Taken before the damage so that checkDestroyed runs only for a mount still in
            // action, and knockedOut reports only the change into being out, which writes the log
            // line once.
            const bool wasOut = mount->outOfAction != 0;
            if (barrelHit) {
                cUnitBarrel& b = mount->barrels[std::size_t(barrel)];
                b.wear += E;
                // The tube goes off only when it is loaded and ready: the mount is manned, neither
                // loading nor moving to load, and the barrel is not yet worn out.
                if (hit->subType == 11 && !mount->loading && !mount->toLoadingPosition && mount->manned &&
                    b.wear < b.wearLimit) {
                    // The torpedo in the struck tube goes off where the tube lies, as the mount is trained.
                    const dx::Vector3 mountAt(mount->position[0], mount->position[1], mount->position[2]);
                    // The tube's offset is turned by the mount's traverse about the vertical axis,
                    // added to the mount's position and taken into the world.
                    const dx::Vector3 tubeAt = dx::Vec3TransformNormal(
                        {b.position[0], b.position[1], b.position[2]}, dx::MatrixRotationY(mount->traverse));
                    const dx::Vector3 at = dx::Vec3TransformCoord(mountAt + tubeAt, u.worldMatrix);
                    const std::int32_t shell = mount->loadedShell, mountIndex = hit->mountIndex, count = 1;
                    const std::uint8_t noGroup = 0xff;
                    const std::int16_t noRoom = -1;
                    AddScatteredShells(&shell, &at, &ship, &mountIndex, &noGroup, &noRoom, &count);
                    // Setting wear to its limit fails the wear test above, so the same tube cannot
                    // go off twice.
                    b.wear = b.wearLimit;
                }
            } else {
                mount->damage += E;
            }
            if (!wasOut) {
                mount->checkDestroyed();
                knockedOut = mount->outOfAction != 0;
            }
        } else if (visual) {
            const std::int32_t k = visual->deviceKind;
            // Only these device kinds take damage through a visual; a hit on any other visual does
            // no damage.
            if (k == 15 || k == 16 || k == 18 || k == 19 || k == 23)
                u.devices.applyDamage(std::uint8_t(k), visual->indexInKind, E);
        } else if (hit->frameType == 4) {
            if (passed) {
                // Example: calibre 150 gives a compartment hole of 0.15; the hole's normal points
                // into the ship.
                const float size = fragment ? s.fragSize : rec.calibre * 0.001f;
                const dx::Vector3 inward = -N;
                const bool merged = hit->mergedFlag != 0;
                const std::uint8_t group = hit->compartmentKind, mergedGroup = hit->mergedGroup;
                const std::int32_t number = hit->linkNumber, mergedNumber = hit->mergedNumber;
                u.physics.addHole(&group, &number, &mergedGroup, &mergedNumber, &L, &inward, &merged, &size);
            }
        } else if (hit->frameType == 5) {
            // Devices hit through a type-5 frame take triple the blow when it went through.
            u.devices.applyDamage(hit->subType, hit->linkNumber, passed ? E * 3.0f : E);
        }
    }

    // The log lines.
    char buffer[512];
    const std::string shipName = cSysFiles::logText(u.name);
    if (firstContact) {
        std::string time;
        gameTimeToString(time, now);
        std::string line;
        formatBuffer512(buffer, "%s\t%s %s \t%s", time.c_str(), uiText(kTextInto).c_str(), shipName.c_str(),
                        cSysFiles::logText(rec.name()).c_str());
        line += buffer;
        if (s.firerShip >= 0 && s.firerShip < kMaxUnits) {
            formatBuffer512(buffer, " \t%s %s", uiText(kTextFrom).c_str(),
                            cSysFiles::logText(gameUnits[s.firerShip].name).c_str());
            line += buffer;
        }
        const dx::Vector3 local = dx::Vec3TransformCoord(s.pos, u.inverseWorldMatrix);
        // Distance from the launch point times a fixed scale, printed with the cables word; the
        // speed printed is the current velocity's length, not the strike speed.
        formatBuffer512(
            buffer, " \t%s %0.1f %s\t[%0.1f %s]\t(%0.3f, %0.3f, %0.3f)", uiText(kTextDistance).c_str(),
            double(dx::Vec3Length(s.pos - s.launchPos) * 0.005399568f), uiText(kTextCables).c_str(),
            double(dx::Vec3Length(s.vel)), uiText(kTextMetresPerSecond).c_str(), double(local.x),
            double(local.y), double(local.z));
        line += buffer;
        if (mount) {
            formatBuffer512(
                buffer, " \t%s %s", uiText(kTextInto).c_str(),
                cSysFiles::logText(weaponLib.getWeapon(std::uint32_t(mount->weaponId)).shortName()).c_str());
            line += buffer;
        }
        if (armourTested) {
            formatBuffer512(buffer, " \t%s \t", uiText(passed ? kTextPierced : kTextNotPierced).c_str());
            line += buffer;
            formatBuffer512(buffer, "%s %d мм\n",
                            cSysFiles::logText(getArmorMakeName(hit->armourClass)).c_str(),
                            int(hit->armourThickness));
            line += buffer;
        } else {
            line += "\n";
        }
        sysFiles.logString(line);
    }
    // knockedOut is set only in the mount branch, so the mount is present here.
    if (knockedOut) {
        std::string time;
        gameTimeToString(time, now);
        formatBuffer512(buffer, "%s \t%s %s %s \t", time.c_str(), uiText(kTextOn).c_str(), shipName.c_str(),
                        uiText(kTextOutOfAction).c_str());
        std::string line = buffer;
        line += cSysFiles::logText(weaponLib.getWeapon(std::uint32_t(mount->weaponId)).name());
        line += "\n";
        sysFiles.logString(line);
    }
}

// Tells the observer of every valid index, then stores the fall point and the struck ship on the
// firing weapon, but only for a catalogue shell from a known weapon on an active firer that is not
// sinking.
void cShellsArray::ReportFallOfShot(const std::int32_t* index, const std::int32_t* ship) {
    if (!index || !ship || *index < 0 || *index >= shl.count) return;
    const cOneShell& s = shl[*index];
    if (observer) observer->fallOfShot({*index, *ship, s.firerShip, s.firerWeapon, s.shellType, s.pos});
    if (s.shellType == -1 || s.shellType == 0 || s.firerWeapon < 0 || s.firerShip < 0 ||
        s.firerShip >= kMaxUnits)
        return;
    // Only the ranging shot is observed: a shell of an earlier salvo still in flight, or a struck tube's
    // torpedo, must not stand in for its fall.
    if (!s.rangingMark) return;
    cGameOneUnitData& firer = gameUnits[s.firerShip];
    // The weapon index is checked against the firer's own weapons, since the shell can outlive
    // changes to them.
    if (!firer.active || firer.physics.isSinking || s.firerWeapon >= std::int32_t(firer.weapons.size()))
        return;
    cUnitWeapon& w = firer.weapons[std::size_t(s.firerWeapon)];
    w.fallPoint[0] = s.pos.x;
    w.fallPoint[1] = s.pos.y;
    w.fallPoint[2] = s.pos.z;
    // Stores the ship number as reported, negative values included.
    w.observedHitShip = *ship;
}
