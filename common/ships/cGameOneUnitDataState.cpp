// A ship's spray, wake and funnel smoke, and its per-frame damage state: flooding, damage control,
// sinking, and the crews wounded near a burst.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/core/cSysFiles.h"
#include "common/core/coreUtils.h"
#include "common/core/userSettings.h"
#include "common/engine/gameModelLod.h"
#include "common/sea/cEmtSystem.h"
#include "common/ships/cGameHistory.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/gameCalendar.h"
#include "common/ships/gameSide.h"
#include "common/ships/libWeapons.h"
#include "platform/base/CodePage.h"
#include "platform/base/Random.h"

namespace {

// The hole area, m^2, the crew plugs each second, per rating alive at a post. A party of 1904 needed from a
// quarter of an hour to half an hour to get a collision mat or shoring over a heavy shell's hole: a
// battleship's posted ratings (some 250) plug a 12-inch hole (about 0.18 m^2) in some twenty-five minutes,
// a protected cruiser's (some 60) a 6-inch one in as long, a splinter's hole in a minute or three. At a
// ten-thousandth a crew plugged a 12-inch hole in seconds.
constexpr float kPluggingPerMan = 5e-7f;

// The height callback fills in y for the one point it is given. A missing callback, or a
// non-finite answer, gives a sea height of 0.
float seaHeightAt(float x, float z) {
    float point[3] = {x, 0.0f, z};
    if (unitSeaHeights) unitSeaHeights(1, point);
    return std::isfinite(point[1]) ? point[1] : 0.0f;
}

// The game's own messages, kept in the program's code page.
const std::string& sinkingText() {
    // The text is built once on first use and then shared by every log line and history entry.
    static const std::string text = plat::utf8ToCp1251("тонет...");
    return text;
}

const std::string& sunkText() {
    static const std::string text = plat::utf8ToCp1251("затонул");
    return text;
}

// The battle's local time, formatted for the start of a log line.
std::string battleTime() {
    std::string t;
    gameTimeToString(t, battleCalendar.localTime());
    return t;
}

} // namespace

// Nothing is done for a zero, negative or NaN step, for a ship without spray records, or for a
// sinking ship.
void cGameOneUnitData::updateBowSpray(const float* stepPointer) {
    if (!stepPointer || !(*stepPointer > 0.0f) || physics.sprayRecords.empty() || physics.isSinking) return;
    const cUnitPhisic& p = physics;
    const float v = p.speed;
    const float a = p.hullValueA * p.beam;
    // The spray grows with the fraction of top speed: speed 9 with a maximum of 18 gives 0.5, and
    // a zero maximum gives 0 instead of a division.
    const float f = p.maxSpeedAhead > 0.0f ? std::fabs(v) / p.maxSpeedAhead : 0.0f;
    // h carries the sign of the speed, so the push reverses astern; lift uses the absolute speed,
    // so spray always rises.
    const float h = (p.angle3 + 1.0f) * v * 0.2f * a;
    const float lift = (p.sineAngle4 + 1.0f) * std::fabs(v) * a;
    for (std::size_t i = 0; i < physics.sprayRecords.size(); ++i) {
        unitSprayRecord& r = physics.sprayRecords[i];
        if (r.emitter < 0) continue;
        // The first two records are pushed twice as hard as the rest.
        plat::dx::Vector3 d = p.bowWaveDirection * (i < 2 ? 2.0f * h : h);
        plat::dx::Vector3 at = r.position;
        if (v < 0.0f) {
            // Astern the spray is thrown at the stern.
            at.x = -at.x;
            at.z = -at.z;
            if (r.kind == 1) d = d * 2.0f;
        }
        plat::dx::Vector3 w = plat::dx::Vec3TransformCoord(at, worldMatrix);
        float sea = seaHeightAt(w.x, w.z);
        at.y = sea;
        // If the sea at the point lies below the keel or above the hull's height, the point is
        // pulled to 60% of its distance from the centre and the sea is sampled again there.
        if (w.y - p.draught > sea || sea > w.y + p.height) {
            at.x *= 0.6f;
            at.z *= 0.6f;
            at.y = 0.6f * sea;
            w = plat::dx::Vec3TransformCoord(at, worldMatrix);
            at.y = seaHeightAt(w.x, w.z);
        }
        // Each kind scales the random value into its own narrow band. For kind 1, a random value
        // of 16384 gives a factor of 0.15 + 0.05 = 0.2, which is then scaled by (f + 0.1) and a.
        const float random = float(plat::random15());
        float e;
        if (r.kind == 1) {
            e = (random * 3.0517579e-6f + 0.15f) * (f + 0.1f) * a;
            d.x *= 0.1f;
            d.z *= 0.1f;
            // Kind 1 spray is thrown mainly upward, in proportion to lift, with its horizontal
            // push cut to a tenth.
            d.y = lift * 0.010197162f;
        } else if (i < 2) {
            e = (random * 2.1362e-5f + 3.4999502f) * (f + 0.1f) * a;
            d = d * 0.005f;
        } else if (i == 2) {
            e = (random / 65536.0f + 0.7f) * p.beam;
            d = {0, 0, 0};
        } else {
            e = (random * 9.155274e-6f + 1.5f) * p.beam;
            d = {0, 0, 0};
        }
        r.strength = e;
        emtSystem.setEmitter(r.emitter, &at, &d, &e, &e, nullptr);
    }
}

void cGameOneUnitData::emitFunnelSmoke(const float* stepPointer) {
    if (!stepPointer || !(*stepPointer > 0.0f) || !physics.canGoAstern) return;
    for (cUnitFunnel& f : devices.funnels) {
        if (f.emitter < 0) continue;
        // A funnel whose smoke is 0 emits nothing. Otherwise, smokeLevel 0.5 and size 2 give (0.35
        // + 0.3) × 2 = 1.3.
        const float s = f.smoke == 0.0f ? 0.0f : (0.7f * f.smokeLevel + 0.3f) * f.size;
        const plat::dx::Vector3 at{f.smokePoint[0], f.smokePoint[1], f.smokePoint[2]};
        // The smoke drifts with the ship's horizontal velocity and rises at twice its strength,
        // scaled by the funnel's draught efficiency.
        const plat::dx::Vector3 direction{physics.velocity.x, 2.0f * s * f.draughtEfficiency,
                                          physics.velocity.z};
        // The added 0.01 keeps the particle size above zero when smoke is 0.
        const float size = f.smoke + 0.01f;
        emtSystem.setEmitter(f.emitter, &at, &direction, &s, &size, nullptr);
    }
}

void cGameOneUnitData::applyFloodDamage() {
    for (std::size_t c = 0; c < physics.compartments.size(); ++c) {
        cUnitCompartment& room = physics.compartments[c];
        const float v = room.capacity, w = room.water;
        // The room's mesh is searched for only when its level changes, not every step of every room.
        const float shown = v > 0.0f ? 0.99f - 0.98f * w / v : 0.0f;
        if (model && room.roomFrame && shown != room.shownLevel) {
            setStateLevelInTrees(room.roomFrame, nullptr, nullptr, 0, room.kind, room.number, shown);
            room.shownLevel = shown;
        }
        // A room of no capacity counts as full.
        const bool threeQuarters = w >= 0.75f * v, quarter = w >= 0.25f * v;
        const std::int32_t index = std::int32_t(c);
        // Each device in this room that is not yet destroyed takes its remaining health as damage,
        // so a device already at full damage is passed over on later steps.
        auto ruin = [&](auto& records, std::uint8_t kind, bool skipOut) {
            for (std::size_t i = 0; i < records.size(); ++i) {
                auto& d = records[i];
                if (d.compartment != index || d.damage >= d.health || (skipOut && d.outOfAction)) continue;
                devices.applyDamage(kind, std::int32_t(i), d.health - d.damage);
            }
        };
        // Engine rooms (kinds 1 and 3) ruin their engines at three quarters full; boiler rooms
        // (kinds 2 and 3) ruin their boilers at a quarter.
        if ((room.kind == 1 || room.kind == 3) && threeQuarters) ruin(devices.steamEngines, 3, false);
        if ((room.kind == 2 || room.kind == 3) && quarter) {
            ruin(devices.boilers, 2, false);
            // The stokers of every boiler room are scalded.
            for (cUnitBoiler& b : devices.boilers) {
                if (b.crew.empty()) continue;
                // Each boiler's health is split evenly among its crew; health 60 with 4 stokers
                // gives 15 each. This is applied on every step the room stays above a quarter.
                const float dose = b.health / float(b.crew.size());
                for (std::int32_t member : b.crew)
                    crew.wound(member, dose);
            }
        }
        if (room.kind == 4 && threeQuarters) ruin(devices.bunkers, 13, false);
        // In any kind of room, three quarters full ruins steering engines, rudder posts and
        // dynamos that are still in action.
        if (threeQuarters) {
            ruin(devices.steeringEngines, 6, true);
            ruin(devices.rudderPosts, 15, true);
            ruin(devices.dynamos, 5, true);
        }
    }
}

void cGameOneUnitData::updateState(const float* stepPointer) {
    // A cleared slot (a ship already sunk) is never reported again.
    if (!active) return;
    // A null step counts as zero: flooding is still updated, but device damage, zones and damage
    // control are not.
    const float step = stepPointer ? *stepPointer : 0.0f;
    physics.updateFlooding(worldMatrix, &step);
    if (step > 0.0f) {
        applyFloodDamage();
        physics.updateZones();
    }
    const gameDateTime now = battleCalendar.localTime();
    if (physics.isSinking) {
        // A 100 m ship counts as sunk once it is below -75 m. After that the slot is cleared, and
        // the active check above keeps it from being reported again.
        if (position.y < -0.75f * physics.length) {
            sysFiles.logString(battleTime() + "\t" + name + " " + sunkText() + "\n");
            gameHistory.addSinkingEvent(sunkText().c_str(), ownIndex, now);
            physics.removeSpray();
            Clear();
        }
        return;
    }
    // Sinking begins once the water aboard exceeds half the reserve volume.
    if (physics.totalWater > 0.5 * physics.reserveVolume && !physics.compartments.empty()) {
        gameHistory.addSinkingEvent(sinkingText().c_str(), ownIndex, now);
        sysFiles.logString(battleTime() + "\t" + name + " " + sinkingText() + "...\n");
        physics.isSinking = true;
        selected = 0;
        for (cUnitWeapon& w : weapons)
            w.outOfAction = 1;
        physics.removeSpray();
        // There is one emitter per 5 m of hull, plus one. A 120 m hull gives 25 emitters spaced
        // 4.08 m apart along the middle 85% of the ship, each shifted along by up to half a
        // spacing and across by up to 0.375 beam.
        const int n = int(0.2f * physics.hullLength) + 1;
        const float spacing = 0.85f * physics.hullLength / float(n);
        for (int i = 0; i < n; ++i) {
            const float r = float(plat::random15()) / 32768.0f - 0.5f;
            const plat::dx::Vector3 at{0.75f * physics.beam * r, 0.0f,
                                       (float(i) + r) * spacing - 0.85f * physics.halfLength};
            const plat::dx::Vector3 none{0, 0, 0};
            const std::uint8_t kind = 10, subKind = 30;
            const float strength = physics.beam, size = 0.5f;
            const int noOwner = -1;
            const std::uint32_t tag = 0;
            const int emitter = emtSystem.addEmitter(ownIndex, kind, strength, at, none, size, subKind,
                                                     noOwner, noOwner, tag);
            // A failed add returns a negative index and is not recorded.
            if (emitter >= 0) physics.sprayRecords.push_back({emitter, at, none, strength, 0});
        }
        for (cUnitFunnel& f : devices.funnels)
            if (f.emitter != -1) {
                emtSystem.removeEmitter(f.emitter);
                f.emitter = -1;
            }
        return;
    }
    if (physics.compartments.empty() || !(step > 0.0f)) return;
    // With 250 ratings and a 1 s step, the crew can plug 1.25e-4 m² in that step.
    const float budget = float(crew.ratingsAlive) * step * kPluggingPerMan;
    const bool allowed = UseContrflood && counterfloodingAllowed;
    plat::dx::Vector3 moment = physics.damageControl(&budget, &allowed);
    // With no water aboard, there is no counterflooding and no pumping.
    if (physics.totalWater == 0.0) return;
    if (UseContrflood) {
        // A ship may start counterflooding on its own in a squadron that manoeuvres freely, or sailing
        // alone by its side's player flag.
        if (!counterfloodingAllowed && side >= 0 && side < gameSide::kSides) {
            const gameSide& s = gameSides[side];
            if (squadIndex >= 0 && squadIndex < gameSide::kMaxSquads)
                counterfloodingAllowed = s.squads[squadIndex].freeManoeuvre != 0;
            else
                counterfloodingAllowed = s.player == 0 || s.player == 1;
        }
        if (!counterfloodingOn) {
            // Counterflooding starts on a heel or trim past its threshold, when less than three
            // quarters of the reserve is flooded and damage control returned a horizontal moment.
            // It stops, and its valves close, once water passes three quarters.
            const bool heeled = physics.damageHeel > 0.12391838f || physics.damageTrim > 0.036651913f;
            if (counterfloodingAllowed && heeled && physics.totalWater < 0.75 * physics.reserveVolume &&
                (moment.x != 0.0f || moment.z != 0.0f))
                counterfloodingOn = 1;
        } else if (physics.totalWater > 0.75 * physics.reserveVolume) {
            counterfloodingOn = 0;
            physics.closeCounterflooding();
        }
        if (counterfloodingOn) {
            // Only the horizontal parts of the moment are passed on.
            plat::dx::Vector3 m{moment.x, 0.0f, moment.z};
            physics.counterflood(&m, &step);
        }
    }
    physics.pumpWater(devices.getPumpedVolume(step));

    // Gun crews move to the engaged mounts that lost men.
    for (std::size_t mi = 0; mi < weapons.size(); ++mi) {
        cUnitWeapon& m = weapons[mi];
        // Only mounts that are in action and away from rest get their empty slots refilled.
        if (m.outOfAction || !m.awayFromRest) continue;
        for (std::size_t si = 0; si < m.crewSlots.size(); ++si) {
            cUnitCrewSlot& s = m.crewSlots[si];
            if (s.visible) continue;
            bool filled = false;
            // A later slot in the same mount with the same post gives its man first. Only later
            // slots are searched, so the men shift toward the front.
            for (std::size_t ti = si + 1; ti < m.crewSlots.size() && !filled; ++ti) {
                cUnitCrewSlot& t = m.crewSlots[ti];
                if (t.post != s.post || !t.visible) continue;
                crew.swapMembers(s.member, t.member);
                t.visible = 0;
                s.visible = 1;
                filled = true;
            }
            // Failing that, a man comes from another mount of the same class that is at rest and
            // still crewed; that mount loses one from its count, and this mount is no longer
            // disabled.
            for (std::size_t ni = 0; ni < weapons.size() && !filled; ++ni) {
                cUnitWeapon& other = weapons[ni];
                if (ni == mi || other.crewPresent <= 0 || other.awayFromRest ||
                    other.classByte != m.classByte)
                    continue;
                for (cUnitCrewSlot& u : other.crewSlots) {
                    if (u.post != s.post || !u.visible) continue;
                    crew.swapMembers(s.member, u.member);
                    s.visible = 1;
                    u.visible = 0;
                    --other.crewPresent;
                    m.disabled = 0;
                    filled = true;
                    break;
                }
            }
        }
    }
}

void cGameOneUnitData::applyCrewCasualties(const plat::dx::Vector3* point, const float* strengthPointer) {
    if (!point || !strengthPointer) return;
    // The dose falls with squared distance. For example, strength 10 at 2 m from an open mount (g
    // = 1) gives 100 / 200.0005, or about 0.5, which is the wounding threshold; only the excess
    // above 0.5 is passed to wound.
    const float s2 = *strengthPointer * *strengthPointer;
    auto standingAt = [](const cUnitCrewSlot& slot) {
        return plat::dx::Vector3{slot.matrix[12], slot.matrix[13], slot.matrix[14]};
    };
    for (cUnitWeapon& w : weapons) {
        if (w.outOfAction || !w.awayFromRest || w.crewPresent <= 0) continue;
        float g = 1.0f;
        const weaponRec& weapon = weaponLib.getWeapon(std::uint32_t(std::max<std::int32_t>(w.weaponId, 0)));
        // Gun records (kind 0) protect their crews by mount kind: kind 3 cuts the dose to a fifth,
        // kind 0 leaves it whole, and other kinds cut it to 0.6. Records of other kinds keep 1.
        if (weapon.kind == 0) g = weapon.mountKind == 3 ? 0.2f : (weapon.mountKind == 0 ? 1.0f : 0.6f);
        for (cUnitCrewSlot& slot : w.crewSlots) {
            if (slot.member < 0 || !slot.visible || !slot.frame) continue;
            const float d2 = plat::dx::Vec3LengthSq(standingAt(slot) - *point);
            const float dose = g * s2 / (50.0f * d2 + 0.0005f);
            // When wound returns true, the man is no longer shown at his slot, and the mount
            // counts one fewer present.
            if (dose >= 0.5f && crew.wound(slot.member, dose - 0.5f)) {
                slot.visible = 0;
                --w.crewPresent;
            }
        }
    }
    // Device crews get no protection factor: strength 10 at 10 m gives 100 / 200 = 0.5.
    for (cUnitDeviceVisual& v : deviceVisuals) {
        for (cUnitCrewSlot& slot : v.crewSlots) {
            if (slot.member < 0) continue;
            const float d2 = plat::dx::Vec3LengthSq(standingAt(slot) - *point);
            // The same place as the burst gives the largest finite dose, not a division by zero.
            const float dose = s2 / std::max(2.0f * d2, 1e-6f);
            if (dose >= 0.5f && crew.wound(slot.member, dose - 0.5f)) slot.visible = 0;
        }
    }
}
