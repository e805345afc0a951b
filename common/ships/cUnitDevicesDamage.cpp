// Blows to a ship's devices by the rules of their kinds, the falls of knocked-off funnels, masts and
// cowls, and the training of the rangefinder posts.
#include <algorithm>
#include <cmath>

#include "common/core/coreUtils.h"
#include "common/ships/cUnitDevices.h"
#include "platform/base/Random.h"

namespace {

// kPi bounds the angles tilted tests, and kGravity scales the random part of a falling part's
// upward kick.
constexpr float kPi = 3.1415927f;
constexpr float kGravity = 9.80665f;
// These are the base upward kicks damageMasts and damageDeflector pass to startFalling: 0.3 g for
// a part just destroyed, 0.4 g for one past nine tenths of its health.
constexpr float kKickComplete = 2.9419951f; // 0.3 g
constexpr float kKickNearly = 3.92266f;     // 0.4 g

// If random15 stays below 32768, this lies in [-0.5, 0.5) and randomUnit in [0, 1).
float randomCentred() {
    return float(plat::random15()) / 32768.0f - 0.5f;
}

float randomUnit() {
    return float(plat::random15()) / 32768.0f;
}

// Any index outside the vector, negative ones included, gives null, so applyDamage silently
// ignores a hit on a device that does not exist.
template <class Record> Record* at(std::vector<Record>& records, std::int32_t index) {
    return index >= 0 && index < std::int32_t(records.size()) ? &records[std::size_t(index)] : nullptr;
}

// Damage up to the health, the ratio kept.
void addWithRatio(unitDeviceHead& d, float blow) {
    d.damage = std::min(d.damage + blow, d.health);
    // A device with no health counts as wholly damaged. Example: health 80, damage 60 and a blow
    // of 30 end at damage 80, ratio 1.
    d.damageRatio = d.health > 0.0f ? d.damage / d.health : 1.0f;
}

// Kinds that only go out of action; their ratio is not kept.
void addOutOfAction(unitDeviceHead& d, float blow) {
    // Once out of action the device takes no more damage; below its health the damage simply
    // accumulates.
    if (d.outOfAction) return;
    d.damage += blow;
    if (d.damage >= d.health) {
        d.damage = d.health;
        d.outOfAction = 1;
    }
}

} // namespace

// Maps no damage to 0.99 and full damage to 0.01 in a straight line, so damage 50 of health 100
// gives 0.99 - 0.49 = 0.5. A device without health reads 0.99.
float deviceCondition(float damage, float health) {
    return health > 0.0f ? 0.99f - 0.98f * damage / health : 0.99f;
}

// Gives random pitch and roll rates but no yaw. The part rises only on a blow above 30 % of
// health: health 100, blow 50 and base 2.94 give an upward speed from 1.47 to just under 6.37.
void unitFallingPart::startFalling(float blow, float health, float baseKick) {
    falling = 1;
    angularRates[0] = randomCentred();
    angularRates[1] = 0.0f;
    angularRates[2] = randomCentred();
    velocity[0] = velocity[1] = velocity[2] = 0.0f;
    if (health > 0.0f && blow > 0.3f * health)
        velocity[1] = (baseKick + randomUnit() * kGravity) * blow / health;
}

// The angular rates grow by a tenth of themselves per unit of step, and the vertical speed drops
// by health times 0.0098 per unit. The returned matrix is only this step's increment; the running
// pose is kept in angles and displacement.
plat::dx::Matrix unitFallingPart::fallStep(float step, float health) {
    for (int i = 0; i < 3; ++i) {
        angularRates[i] += angularRates[i] * 0.1f * step;
        angles[i] += angularRates[i] * step;
    }
    velocity[1] -= health * 0.009806651f * step;
    for (int i = 0; i < 3; ++i)
        displacement[i] += velocity[i] * step;
    return plat::dx::MatrixRotationYawPitchRoll(angularRates[1] * step, angularRates[0] * step,
                                                angularRates[2] * step) *
           plat::dx::MatrixTranslation(velocity[0] * step, velocity[1] * step, velocity[2] * step);
}

// True once the accumulated pitch or roll has passed half a turn either way; the yaw angle is not
// checked.
bool unitFallingPart::tilted() const {
    return angles[0] < -kPi || angles[0] > kPi || angles[2] < -kPi || angles[2] > kPi;
}

void cUnitDevices::applyDamage(std::uint8_t kind, std::int32_t index, float blow) {
    // Kinds outside 2..35 and non-finite blows are dropped; kinds inside the range with no case
    // fall to the default and do nothing.
    if (kind < 2 || kind > 35 || !std::isfinite(blow)) return;
    switch (kind) {
    case 2:
        // A boiler already at its health ignores further hits, so exploded can only be set by a
        // blow that lands while some health is left.
        if (cUnitBoiler* b = at(boilers, index); b && b->damage < b->health) {
            // A heavy blow at once bursts the boiler.
            if (blow > 0.3f * b->health) {
                b->exploded = 1;
                // Example: health 100, damage 20 and a blow of 40, which exceeds 30, turn the blow
                // into 80, leaving the boiler at damage 100, ratio 1, exploded.
                blow = b->health - b->damage;
            }
            addWithRatio(*b, blow);
        }
        return;
    case 3:
        if (cUnitSteamEngine* e = at(steamEngines, index)) addWithRatio(*e, blow);
        return;
    case 4:
        if (cUnitScrew* s = at(screws, index)) addWithRatio(*s, blow);
        return;
    case 13:
        if (cUnitBunker* b = at(bunkers, index)) addWithRatio(*b, blow);
        return;
    case 21:
        if (cUnitFunnel* f = at(funnels, index)) {
            addWithRatio(*f, blow);
            // A funnel with no health goes no further. Below its health the smoke rises from its
            // top point, and once it is falling the smoke comes from its base. The hit that first
            // brings it to its health instead marks it for report and starts its fall with the 0.4
            // g kick.
            if (f->health <= 0.0f) return;
            if (f->damage < f->health) {
                std::copy(std::begin(f->topPoint), std::end(f->topPoint), f->smokePoint);
            } else if (f->falling) {
                std::copy(std::begin(f->basePoint), std::end(f->basePoint), f->smokePoint);
            } else {
                f->notYetReported = 1;
                f->startFalling(blow, f->health, 3.92266f);
            }
        }
        return;
    case 20:
        // Here the index is matched against each mast's visualOrFrame, so one blow can reach
        // several masts.
        damageMasts(index, blow);
        return;
    case 31:
        damageDeflector(index, blow);
        return;
    case 5:
        if (auto* d = at(dynamos, index)) addOutOfAction(*d, blow);
        return;
    case 6:
        if (auto* d = at(steeringEngines, index)) addOutOfAction(*d, blow);
        return;
    case 7:
        if (auto* d = at(rudders, index)) addOutOfAction(*d, blow);
        return;
    case 14:
        if (auto* d = at(radioTelegraphs, index)) addOutOfAction(*d, blow);
        return;
    case 15:
        if (auto* d = at(rudderPosts, index)) addOutOfAction(*d, blow);
        return;
    case 16:
        if (auto* d = at(rangefinderPosts, index)) addOutOfAction(*d, blow);
        return;
    case 18:
        if (auto* d = at(boats, index)) addOutOfAction(*d, blow);
        return;
    case 19:
        if (auto* d = at(launches, index)) addOutOfAction(*d, blow);
        return;
    case 22:
        if (auto* d = at(pumps, index)) addOutOfAction(*d, blow);
        return;
    case 23:
        if (auto* d = at(searchlights, index)) addOutOfAction(*d, blow);
        return;
    case 33:
        if (auto* d = at(coolers, index)) addOutOfAction(*d, blow);
        return;
    case 34:
        if (auto* d = at(engineTelegraphs, index)) addOutOfAction(*d, blow);
        return;
    case 35:
        if (auto* d = at(compasses, index)) addOutOfAction(*d, blow);
        return;
    default:
        return;
    }
}

void cUnitDevices::damageMasts(std::int32_t frameIndex, float blow) {
    for (cUnitMast& m : masts) {
        // Every matching mast takes the whole blow. Its damage is capped only on reaching the
        // health, and one at nine tenths or below just keeps it. A mast already falling is not
        // started again.
        if (m.visualOrFrame != frameIndex) continue;
        m.damage += blow;
        float kick;
        if (m.damage >= m.health) {
            m.damage = m.health;
            kick = kKickComplete;
        } else if (m.health > 0.0f && m.damage / m.health > 0.9f) {
            kick = kKickNearly;
        } else {
            continue;
        }
        if (m.falling) continue;
        m.notYetReported = 1;
        m.startFalling(blow, m.health, kick);
    }
}

void cUnitDevices::damageDeflector(std::int32_t index, float blow) {
    cUnitDeflector* d = at(deflectors, index);
    // The ratio is kept as in addWithRatio, but the deflector starts falling once past nine tenths
    // or on reaching its health.
    if (!d || d->outOfAction) return;
    d->damage += blow;
    float kick;
    if (d->damage >= d->health) {
        d->damage = d->health;
        d->damageRatio = 1.0f;
        kick = kKickComplete;
    } else {
        d->damageRatio = d->health > 0.0f ? d->damage / d->health : 1.0f;
        if (d->damageRatio > 0.9f)
            kick = kKickNearly;
        else
            return;
    }
    if (d->falling) return;
    d->startFalling(blow, d->health, kick);
}

void cUnitRangefinderPost::setTarget(std::int32_t ship) {
    // Naming the current target again keeps onTarget, while any other ship clears it until the
    // post is on again.
    if (outOfAction || busy || ship == target) return;
    onTarget = 0;
    target = ship;
}

void cUnitRangefinderPost::train(float step) {
    // A zero, negative or NaN step leaves the bearing as it is.
    if (outOfAction || !(step > 0.0f)) return;
    // Kind 0 trains five times as fast: a step of 0.2 turns 0.5, against 0.1 for other kinds. From
    // bearing 0, a wanted 0.3 is reached at once, while a wanted 2 only gets to 0.5. The
    // difference is taken directly, with no wrapping of angles.
    const float turn = 0.5f * step * (rangefinderKind == 0 ? 5.0f : 1.0f);
    const float difference = wantedBearing - bearing;
    bearing = std::fabs(difference) <= turn ? wantedBearing : bearing + (difference > 0.0f ? turn : -turn);
}
