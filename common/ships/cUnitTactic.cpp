// A ship's tactic: the squadron check, the order list and the engage manoeuvre.
#include "common/ships/cUnitTactic.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "common/core/cSysFiles.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/gameSquad.h"
#include "common/ships/libWeapons.h"
#include "common/ships/targetChoice.h"

namespace {

constexpr float kPi = 3.1415927f;

// True for an index into gameUnits, 0 to kMaxUnits - 1; it does not say whether that slot holds an
// active ship.
bool validShip(std::int32_t ship) {
    return ship >= 0 && ship < kMaxUnits;
}

// The bearing is measured from +z towards +x, in (-pi, pi]: a target straight along +z gives 0,
// and one straight along +x gives pi/2.
float bearingTo(const plat::dx::Vector3& from, const plat::dx::Vector3& to) {
    return std::atan2(to.x - from.x, to.z - from.z);
}

} // namespace

// An invalid index and a non-finite product both give 0, so callers that compare against the
// thresholds treat such a ship as crippled.
float unitEfficiency(std::int32_t ship) {
    if (!validShip(ship)) return 0.0f;
    const cGameOneUnitData& u = gameUnits[ship];
    const float e = u.physics.floodingFactor() * u.devices.powerFactor;
    return std::isfinite(e) ? e : 0.0f;
}

// There are three bands around the range. With range 1000, dist 500 and d 1.0 the result is 0.5.
// With dist 2000 and d 1.0 it is -0.5, because d is above pi/4. With dist 1000 and d 1.0 it is
// 0.5, because d is below 0.4pi, about 1.26.
float engageTurn(float dist, float range, float d) {
    if (dist < 0.75f * range) {
        // Too close: the target goes towards the quarter.
        if (d >= 0.0f && d <= kPi / 2.0f) return 0.5f;
        // The close band accepts negative d down to -3pi/4 but positive d only up to pi/2; any
        // other d gives no turn.
        if (d < 0.0f && d >= -3.0f * kPi / 4.0f) return -0.5f;
        return 0.0f;
    }
    if (dist > 1.25f * range) {
        // Too far: towards the bow.
        if (d > kPi / 4.0f) return -0.5f;
        if (d < -kPi / 4.0f) return 0.5f;
        return 0.0f;
    }
    // In range: the target is brought towards the beam.
    if (d >= 0.0f && d < 0.4f * kPi) return 0.5f;
    if (d < 0.0f && d > -0.4f * kPi) return -0.5f;
    // When d is past 0.6pi, about 1.88, the sign flips, so a target aft of the beam is turned back
    // towards it. When d is between 0.4pi and 0.6pi the target is already on the beam and nothing
    // turns.
    if (d > 0.6f * kPi) return -0.5f;
    if (d < -0.6f * kPi) return 0.5f;
    return 0.0f;
}

// Suppose steering is intact. Then e of 0.5 only drops her out of formation, and e of 0.3 takes
// her out of the squadron. If steering is lost and e is at least 0.4 and she is not sinking, she
// also only drops out of formation.
void cUnitTactic::checkSquadron(std::int32_t ship) {
    gameSquad* q = squadOf(ship);
    if (!q) return;
    cGameOneUnitData& s = gameUnits[ship];
    const float e = unitEfficiency(ship);
    if (e >= kDropOutEfficiency && !s.steeringLost && !s.physics.isSinking) return;
    if (e < kLeaveEfficiency || s.physics.isSinking) {
        q->removeShip(ship);
        return;
    }
    inSquad = 0;
    q->repack();
    // A leader that drops out gives up the lead. members[0] takes it only when the squadron has
    // more than one ship and some member is above kDropOutEfficiency. Otherwise the squadron stays
    // leaderless, with leader -1.
    if (q->leader == ship) {
        s.squadLeader = 0;
        q->leader = -1;
        bool able = false;
        for (int i = 0; i < q->count; ++i)
            able = able || (validShip(q->members[i]) && unitEfficiency(q->members[i]) > kDropOutEfficiency);
        if (able && q->count > 1) q->setLeader(q->members[0], false);
    }
}

// Kinds 1 to 3 are kept untouched. Kinds 4, 11 and 12 act once and are then set to kind 0. Kind 0
// and any unknown kind fall to the default case and are removed, so a one-shot order leaves the
// list on the next call.
void cUnitTactic::executeOrders(std::int32_t ship) {
    if (!validShip(ship)) return;
    cGameOneUnitData& s = gameUnits[ship];
    std::size_t i = 0;
    // Every pass over an order either keeps it (and moves on) or removes it; the list only shrinks.
    while (i < orders.size()) {
        unitOrder& o = orders[i];
        bool remove = false;
        switch (o.kind) {
        case 1:
        case 2:
        case 3:
            break;
        case 4:
            o.kind = 0;
            break;
        case 5:
        case 7: {
            // Kind 5 aims the guns and kind 7 aims the tubes. The target changes only if she
            // carries that weapon and mayTarget accepts the argument.
            const bool has = o.kind == 5 ? s.gunnery.hasGuns : s.gunnery.hasTubes;
            // An order's argument defaults to slot 0: never herself nor a ship of her side.
            if (has && mayTarget(s, o.argument)) s.fireControl.target = o.argument;
            break;
        }
        case 6:
            // An argument of 1 or more turns fire on; a ship without guns always has fire turned
            // off.
            s.gunnery.gunFire = s.gunnery.hasGuns ? std::uint8_t(o.argument >= 1) : 0;
            break;
        case 8:
            s.gunnery.torpedoFire = s.gunnery.hasTubes ? std::uint8_t(o.argument >= 1) : 0;
            break;
        // Inside the run of five times the speed, the correction is scaled by dist/run. For
        // example, speed 4 gives run 20, and with dist 10 and e 0.4 the course moves by 0.2. A
        // point past the beam is folded first, so e of 2.5 becomes pi - 2.5, about 0.64. At speed
        // 0 the course is set straight to the bearing; at dist 0 nothing changes.
        case 11: {
            const float dx = o.point.x - s.position.x, dz = o.point.z - s.position.z;
            const float dist = std::sqrt(dx * dx + dz * dz);
            const float run = 5.0f * std::fabs(s.physics.speed);
            if (dist < run && run > 0.0f) {
                float e = normalizeAnglePi(std::atan2(dx, dz) - s.physics.courseOrder, true);
                if (std::fabs(e) > kPi / 2.0f) e = e > 0.0f ? kPi - e : -kPi - e;
                s.setCourseOrder(s.physics.courseOrder + e * dist / run);
            } else if (dist > 0.0f) {
                s.setCourseOrder(std::atan2(dx, dz));
            }
            o.kind = 0;
            break;
        }
        case 12: {
            const float dx = o.point.x - s.position.x, dz = o.point.z - s.position.z;
            const float dist = std::sqrt(dx * dx + dz * dz);
            // Within one hull length of the point she takes the final course. Otherwise she steps
            // towards the point's bearing.
            if (s.physics.length > dist) {
                s.setCourseOrder(o.finalCourse);
            } else {
                const float m = normalizeAnglePi(std::atan2(dx, dz) - s.physics.courseOrder, true);
                const float a = std::fabs(m);
                if (a >= kPi / 800.0f) {
                    float step = 1.0f;
                    // The step grows with the error, and its sign follows m. For example, m of
                    // 0.5, between pi/8 and pi/4, gives a step of 0.25. Any error of pi/2 or more
                    // gives 1. An error under pi/800 gives no step at all.
                    if (a > 3.0f * kPi / 4.0f)
                        step = 1.0f;
                    else if (a < kPi / 8.0f)
                        step = 0.1f;
                    else if (a < kPi / 4.0f)
                        step = 0.25f;
                    else if (a < kPi / 3.0f)
                        step = 0.5f;
                    else if (a < kPi / 2.0f)
                        step = 0.75f;
                    const float steps = m < 0.0f ? -step : step;
                    s.stepCourseOrder(&steps);
                }
            }
            o.kind = 0;
            break;
        }
        default:
            remove = true;
            break;
        }
        if (remove) {
            // Removal swaps in the last order and does not advance i, so the moved order is
            // checked next. The order of the list is not kept.
            if (orders.size() == 1) {
                orders.clear();
                break;
            }
            orders[i] = orders.back();
            orders.pop_back();
            continue;
        }
        ++i;
    }
}

// Only a squadron's leader or a ship with no squadron manoeuvres here; any other member returns at
// once.
void cUnitTactic::engage(std::int32_t ship) {
    if (!validShip(ship)) return;
    cGameOneUnitData& s = gameUnits[ship];
    gameSquad* q = squadOf(ship);
    const bool leads = q && q->leader == ship;
    if (q && !leads) return;
    const float R = s.getEngageRange();
    // No target (R <= 0) or nothing to fight with (no finite range): no manoeuvre of its own.
    if (!(R > 0.0f) || R >= FLT_MAX || !std::isfinite(R)) {
        if (leads) q->updateUnitsDirVel();
        return;
    }
    float t = 0.0f;
    // A leader turns only when the squadron is free to manoeuvre. The turn is worked out only for
    // a valid target index, and then the engine order is 0.8 even when the turn is 0.
    const bool turn = !leads || q->freeManoeuvre;
    const std::int32_t target = s.fireControl.target;
    if (turn && validShip(target)) {
        // The reference course is the squadron's course for a leader and her own ordered course
        // otherwise.
        const float c = leads ? q->course : s.physics.courseOrder;
        const cGameOneUnitData& other = gameUnits[target];
        const float dx = other.position.x - s.position.x, dz = other.position.z - s.position.z;
        const float dist = std::sqrt(dx * dx + dz * dz);
        const float b = normalizeAnglePi(bearingTo(s.position, other.position), true);
        const float d = normalizeAnglePi(c - b, true);
        t = engageTurn(dist, R, d);
        const float order = 0.8f;
        s.setEngineOrder(&order);
    }
    if (leads) {
        if (q->freeManoeuvre) {
            // The squadron's speed becomes 0.9 of the slowest positive maximum speed among its
            // members, taken in its current direction. For example, maxima of 10 and 8 going ahead
            // give 7.2. If no member reports a positive maximum, the speed is left unchanged.
            const bool ahead = q->speed >= 0.0f;
            float slowest = -1.0f;
            for (int i = 0; i < q->count; ++i) {
                if (!validShip(q->members[i])) continue;
                const float m = gameUnits[q->members[i]].physics.getMaxSpeed(&ahead);
                if (m > 0.0f && (slowest < 0.0f || m < slowest)) slowest = m;
            }
            if (slowest > 0.0f) q->speed = (ahead ? 0.9f : -0.9f) * slowest;
            // The squadron's course moves by half the turn, so a turn of 0.5 adds 0.25 rad before
            // updateUnitsDirVel passes it on to the members.
            if (t != 0.0f) q->course = normalizeAnglePi(q->course + 0.5f * t, true);
        }
        q->updateUnitsDirVel();
    } else if (t != 0.0f) {
        s.stepCourseOrder(&t);
    }
}

// If the weapon is not in the catalogue, the call logs and stops. An out-of-range, inactive or
// sinking target clears the mount's target. Any other target is looked up among the first
// contactCount contacts, with the count clamped to 0 to kMaxUnits, and is set with that contact's
// range rate. A target that is not among the contacts leaves the mount unchanged.
void cGameOneUnitData::setWeaponTarget(std::int32_t mount, std::int32_t target) {
    if (mount < 0 || mount >= std::int32_t(weapons.size())) return;
    cUnitWeapon& w = weapons[std::size_t(mount)];
    // The catalogue is keyed by id, with gaps: a mount's weapon is known when the catalogue has it.
    if (w.weaponId < 0 || !weaponLib.findWeapon(std::uint32_t(w.weaponId))) {
        sysFiles.logError("cGameOneUnitData::setWeaponTarget", "ERROR %s : wrong wp type %i", name.c_str(),
                          w.weaponId);
        return;
    }
    if (target < 0 || target >= kMaxUnits || !gameUnits[target].active ||
        gameUnits[target].physics.isSinking) {
        w.setTargetIndex(-1);
        return;
    }
    const int count = std::clamp<int>(contactCount, 0, kMaxUnits);
    for (int i = 0; i < count; ++i)
        if (contacts[std::size_t(i)].ship == target) {
            w.setTarget(target, contacts[std::size_t(i)].rangeRate, !selected);
            return;
        }
}
