// The emitter table: adding and merging fires, the per-frame emission of every emitter kind, and the
// floating-origin shift.
#include "common/sea/cEmtSystem.h"

#include <algorithm>
#include <cmath>

#include "common/engine/cGameCamera.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cGameEnvironment.h"
#include "platform/base/Random.h"

using plat::dx::Vector3;

namespace {

// Standard gravity in m/s², which the ballistic fragments use to bend their direction.
constexpr float kGravity = 9.80665f;

// One random draw as a float; callers scale it by 32768, 65536 or 131072.
float draw() {
    return float(plat::random15());
}

float length(const Vector3& v) {
    return std::sqrt(plat::dx::Vec3LengthSq(v));
}

// A zero-length vector gives the zero vector instead of dividing by zero.
Vector3 unitOf(const Vector3& v) {
    const float l = length(v);
    return l > 0 ? v / l : Vector3();
}

} // namespace

cEmtSystem::cEmtSystem() = default;

float cEmtSystem::surfaceAt(float x, float z) const {
    // Without the bound sea query the surface is taken as height 0.
    return seaHeightAt ? seaHeightAt(x, z) : 0.0f;
}

int cEmtSystem::addEmitter(const int& ownerShip, const std::uint8_t& kind, const float& strength,
                           const Vector3& position, const Vector3& direction, const float& value,
                           const std::uint8_t& subKind, const int& secondOwner, const int& thirdOwner,
                           const std::uint32_t& tag) {
    // The negated test also refuses a NaN strength.
    if (kind == 0 || !(strength >= 0.005f)) return -1;
    if (kind >= 6 && kind <= 8) {
        if (strength < 0.1f) return -1;
        if (!gameCamera.IsPointVisible(position)) return -2;
    }
    // A new fire whose three owners all match a burning fire is merged into that fire if it lies
    // within about 4.47 times the larger of the old strength and twice the new one. For example,
    // an old strength of 2 and a new one of 1 give a strength of 2.83, and the fire moves 0.41 of
    // the way to the new point.
    if (kind == 1 && subKind == 5 && ownerShip >= 0 && secondOwner >= 0 && thirdOwner >= 0) {
        for (cEmitter& e : emitters) {
            if (e.kind != 1 || e.subKind != 5 || e.ownerShip != ownerShip || e.secondOwner != secondOwner ||
                e.thirdOwner != thirdOwner)
                continue;
            const float s2 = (2 * strength) * (2 * strength);
            const float d2 = plat::dx::Vec3LengthSq(position - e.position);
            if (!(0.05f * d2 < e.strength * e.strength || 0.05f * d2 < s2)) continue;
            // The fire grows by the new one, burns on for the new budget plus what the old had used,
            // and moves toward the new place by its share.
            const float m = std::sqrt(s2 + e.strength * e.strength);
            e.strength = m;
            const float burnt = e.startValue - e.value;
            // For example, a fire that started at 10 s and has 4 s left has burnt 6 s; a new value
            // of 8 makes both fields 10.
            e.value = e.startValue = std::sqrt(value * value + burnt * burnt);
            e.position += (position - e.position) * (2 * strength / (m + 2 * strength));
            return -1;
        }
    }
    for (int i = 0; i < kEmitters; ++i) {
        cEmitter& e = emitters[i];
        if (e.kind != 0) continue;
        e.value = e.startValue = value;
        e.strength = strength;
        // Starting previousPoint at the position means the first update measures its gap from
        // here.
        e.position = e.previousPoint = position;
        e.direction = direction;
        e.speed = length(direction);
        e.unitDirection = unitOf(direction);
        e.ownerShip = ownerShip;
        e.secondOwner = secondOwner;
        e.thirdOwner = thirdOwner;
        e.billboardSlot = -1;
        // A freed record kept the last emitter's count: the new one would drop its first puff early.
        e.emissionCounter = 0;
        e.kind = kind;
        e.subKind = subKind;
        // A sinking emitter starts at a random timer, so it reaches the 2 s threshold of
        // updateSinking sooner by a random amount.
        e.timer = kind == 10 ? 2 * draw() / 32768.0f : 0.0f;
        e.tag = tag;
        return i;
    }
    return -1;
}

// Frees the record and, for a non-negative slot, resets that billboard in the particle system; any
// other negative slot is simply cleared.
void cEmtSystem::freeRecord(cEmitter& e) {
    e.kind = 0;
    e.ownerShip = e.secondOwner = e.thirdOwner = -1;
    if (e.billboardSlot != -1) {
        if (e.billboardSlot >= 0) bbdParticles.ResetOne(std::uint32_t(e.billboardSlot));
        e.billboardSlot = -1;
    }
}

void cEmtSystem::removeEmitter(int index) {
    // -1 and -2 are what a refused add returns; callers may store them.
    if (index < 0 || index >= kEmitters) return;
    freeRecord(emitters[index]);
}

// A negative owner matches nothing, so the unowned emitters are kept.
void cEmtSystem::removeShipEmitters(int ownerShip) {
    if (ownerShip < 0) return;
    for (cEmitter& e : emitters)
        if (e.kind != 0 && e.ownerShip == ownerShip) freeRecord(e);
}

void cEmtSystem::clear() {
    for (cEmitter& e : emitters)
        freeRecord(e);
}

// Only the fields with a non-null pointer change. A new direction also renews unitDirection.
void cEmtSystem::setEmitter(int index, const Vector3* position, const Vector3* direction,
                            const float* strength, const float* value, const std::uint32_t* tag) {
    if (index < 0 || index >= kEmitters) return;
    cEmitter& e = emitters[index];
    if (position) e.position = *position;
    if (direction) {
        e.direction = *direction;
        e.unitDirection = unitOf(*direction);
    }
    if (strength) e.strength = *strength;
    if (value) e.value = *value;
    if (tag) e.tag = *tag;
}

void cEmtSystem::setPosition(int index, const Vector3& point, bool usePoint, const Vector3& alternative) {
    if (index < 0 || index >= kEmitters) return;
    cEmitter& e = emitters[index];
    e.position = usePoint ? point : alternative;
    // previousPoint always takes the point, even when the position takes the alternative.
    e.previousPoint = point;
}

// Only kinds 6-8 keep world-space positions, so only they move. The others are in ship space and
// are transformed by the ship's matrix on each update, but all of them keep a world-space
// previousPoint.
void cEmtSystem::shiftAll(const Vector3& d) {
    for (cEmitter& e : emitters) {
        if (e.kind == 0) continue;
        e.previousPoint += d;
        if (e.kind >= 6 && e.kind <= 8) e.position += d;
    }
}

void cEmtSystem::update(float step) {
    if (!(step > 0)) return;
    // A long frame is handled as at most 5 s.
    const float dt = std::min(step, 5.0f);
    const float H = gameEnvironment.waveHeight;
    for (cEmitter& e : emitters) {
        switch (e.kind) {
        case 1:
            // For kind 1, value is the burn time left; the fire frees itself when it runs out.
            e.value -= dt;
            if (e.value <= 0) {
                freeRecord(e);
                break;
            }
            updateTrail(e, dt, H);
            break;
        case 2:
        case 3:
        case 4:
        case 9:
            updateTrail(e, dt, H);
            break;
        case 5:
            updateWake(e, dt);
            break;
        case 6:
        case 7:
        case 8:
            updateBallistic(e, dt, H);
            break;
        case 10:
            updateSinking(e, dt);
            break;
        default:
            break;
        }
    }
}

// Emits puffs along the path from the last emission point to the emitter's current world point
// once that path, plus the drift of direction against the wind over the elapsed time, reaches the
// spacing. The spacing is 0.75 times the strength, doubled out of view and scaled by 0.05 for
// fires. For example, a strength of 2 in view gives 1.5.
void cEmtSystem::updateTrail(cEmitter& e, float dt, float H) {
    emtShipState ship;
    if (!(e.strength > 0) || !shipSource || !shipSource->getShip(e.ownerShip, ship)) return;
    float spacing = 0.75f * e.strength;
    if (!ship.inView) spacing *= 2;
    if (e.kind == 1) spacing *= 0.05f;
    e.timer += dt;
    Vector3 Q = plat::dx::Vec3TransformCoord(e.position, ship.world);
    if (e.kind == 4) {
        Q.y = surfaceAt(Q.x, Q.z);
        spacing *= float(std::clamp(ship.modelLod, 1, 3));
    }
    const float X = draw() / 65536.0f + 0.5f;
    const Vector3 wind(gameEnvironment.windVector);
    const Vector3 gap = (Q - e.previousPoint) + (e.direction - wind) * e.timer;
    const float gapLength = length(gap);
    if (!(gapLength >= spacing)) return;
    // Bounded before the conversion: a jump of the ship gives a ratio past any int.
    const int n = int(std::min(gapLength / spacing, 15.0f));
    e.timer = 0;
    // The points step back from Q toward the previous point in n equal parts; the drift term
    // counts only for deciding whether to emit.
    const Vector3 S = (Q - e.previousPoint) / float(n);
    e.previousPoint = Q;

    Vector3 G = e.direction * X;
    // The lifetime term scales with the remaining value. For kind 1 the size shrinks toward 0.2 of
    // its full value as the fire burns down.
    Vector3 J(X * e.strength, 450 * X * e.value, X - 0.3f);
    Vector3 N;
    if (e.kind == 4) {
        J.y *= 0.001f;
        J.z *= 0.73f;
    } else if (e.kind == 1) {
        J.x *= e.startValue > 0 ? 0.8f * e.value / e.startValue + 0.2f : 1.0f;
        const float g = draw() / 32768.0f;
        N = Vector3(J.x, (5 + 5 * g) * (J.x + 1), J.z);
        G = e.direction * (X + 1);
        G.y *= std::sqrt(std::max(J.x, 0.0f));
    }
    // Points at or below the negative wave height are skipped.
    for (int i = 0; i < n; ++i) {
        const Vector3 P = Q - S * float(i);
        if (!(P.y > -H)) continue;
        switch (e.kind) {
        case 1: {
            // Starting from 0, the counter passes 16 on the 17th point, so a fire adds one extra
            // kind-5 billboard every 17 points.
            if (++e.emissionCounter > 16) {
                bbdParticles.Add(P, G, N, 5, 0);
                e.emissionCounter = 0;
            }
            const float g = draw() / 32768.0f;
            // For g below 1 the kind ranges from 8 to 12.
            bbdParticles.Add(P, G, Vector3((0.2f + g) * std::sqrt(std::max(J.x, 0.0f)), -1, 1),
                             std::uint8_t(8 + int(4.4f * g)), 0);
            break;
        }
        case 2:
            bbdParticles.Add(P, G, J, 1, 0);
            break;
        case 3:
            bbdParticles.Add(P, G, J, 25, 0);
            break;
        // Two billboards per point, the second with its horizontal direction mirrored, each of
        // kind 19 to 24 for draws below 1.
        case 4: {
            const float g = draw() / 32768.0f, g2 = draw() / 32768.0f;
            bbdParticles.Add(P, G, J, std::uint8_t(19 + int(5.4f * g)), 0);
            bbdParticles.Add(P, Vector3(-G.x, G.y, -G.z), J, std::uint8_t(19 + int(5.4f * g2)), 0);
            break;
        }
        default:
            break;
        }
    }
}

// Lays foam at sea level 0 along the ship's path. The spacing depends on the strength, the view, a
// model LOD above 2 and sub-kind 30. Sub-kinds 30 and 32 get their own size and lifetime factors;
// sub-kind 31 adds a mirrored copy of each point.
void cEmtSystem::updateWake(cEmitter& e, float dt) {
    emtShipState ship;
    if (!(e.strength > 0) || !shipSource || !shipSource->getShip(e.ownerShip, ship)) return;
    float spacing = e.strength * (ship.inView ? 0.1f : 0.25f);
    if (ship.modelLod > 2) spacing *= 2;
    if (e.subKind == 30) spacing *= 2;
    e.timer += dt;
    Vector3 Q = plat::dx::Vec3TransformCoord(e.position, ship.world);
    Q.y = 0;
    const Vector3 gap = Q - e.previousPoint;
    const float gapLength = length(gap);
    if (!(gapLength >= spacing)) return;
    const int n = int(std::min(gapLength / spacing, 1e6f));
    // The new point is kept even for a jump, so the next step measures from here.
    e.previousPoint = Q;
    // A ship that jumped (a new placement, a long pause) leaves no wake across the jump.
    if (n > 30) return;
    e.timer = 0;
    const Vector3 S = gap / float(n);
    const float X = 0.75f + draw() / 131072.0f;
    const Vector3 G = e.direction * X;
    const float k1 = e.subKind == 30 ? 0.07f : e.subKind == 32 ? 0.05f : 0.03f;
    const float k2 = e.subKind == 30 ? 800.0f : e.subKind == 32 ? 500.0f : 300.0f;
    const Vector3 J(X * e.strength, X * e.value * k1, k2 * X);
    for (int i = 0; i < n; ++i) {
        const Vector3 P = Q - S * float(i);
        bbdFoam.Add(P, G, J, e.subKind, 0);
        if (e.subKind == 31) bbdFoam.Add(P, -G, J, e.subKind, 0);
    }
}

// A landing fragment of kind 6 in view leaves a sub-kind 30 foam patch and a kind 26-29 particle.
// Every fragment is then freed by setting its kind to 0.
void cEmtSystem::endBallistic(cEmitter& e) {
    if (e.kind == 6 && gameCamera.IsPointVisible(e.position)) {
        const float r2 = draw(), g1 = draw() / 32768.0f;
        bbdFoam.Add(e.position, Vector3(), Vector3(25 * e.strength, e.strength * r2 / 65536.0f, 600 * g1), 30,
                    0);
        const float g3 = draw() / 32768.0f, g4 = draw() / 32768.0f, g5 = draw() / 32768.0f;
        bbdParticles.Add(e.position, Vector3(1.5f, 2.5f, 1.5f),
                         Vector3(2 * e.strength, 2 * e.strength * g5, 750 * g4),
                         std::uint8_t(26 + int(3.9f * g3)), 0);
    }
    e.value = 0;
    e.kind = 0;
}

void cEmtSystem::updateBallistic(cEmitter& e, float dt, float H) {
    // A fragment already at the sea, or one whose remaining time is shorter than this step, ends
    // with its splash now.
    if (e.position.y <= -H || dt >= e.value) {
        endBallistic(e);
        return;
    }
    if (!gameCamera.IsPointVisible(e.position)) {
        e.kind = 0;
        return;
    }
    e.value -= dt;
    if (e.value <= 0) {
        e.kind = 0;
        return;
    }
    // The puff size falls linearly with the remaining time, from the full strength down to 0.
    const float R = e.startValue > 0 ? e.value * e.strength / e.startValue : 0.0f;
    e.direction.y -= kGravity * dt;
    // Gravity bends the direction, which is then rescaled to the speed from the add, so the speed
    // stays the same.
    e.direction = unitOf(e.direction) * e.speed;
    const Vector3 D = e.direction * dt;
    const float step = length(D);
    const float spacing = 0.5f * R;
    // The points this step makes: the whole spacings in it, at most 25 (a longer step draws none).
    const int n = spacing > 0 ? int(std::min(step / spacing, 26.0f)) : 0;
    if (step >= spacing && spacing > 0 && n <= 25) {
        const Vector3 S = D / float(n);
        float a = draw() / 65536.0f + 0.5f;
        float c = 0.2f + 0.3f * (draw() / 32768.0f);
        for (int i = 0; i < n; ++i) {
            const Vector3 P = e.position + S * float(i);
            if (!(P.y > -H)) continue;
            // The size factor is multiplied by R at each point. Kind 6 then takes square roots,
            // which pulls its size and its third term toward 1.
            a *= R;
            const float b = float(e.subKind);
            if (e.kind == 6) {
                a = std::sqrt(a) + 0.3f;
                c = std::sqrt(c);
                bbdParticles.Add(P, Vector3(), Vector3(a, b, c), 7, 0);
            } else if (e.kind == 7) {
                bbdParticles.Add(P, Vector3(), Vector3(a, b, c), 5, 0);
            } else {
                bbdParticles.Add(P, Vector3(), Vector3(a, b, c), e.subKind, 0);
            }
        }
    }
    const Vector3 from = e.position;
    e.position += D;
    // A fragment that reaches the sea during this step ends there in a splash.
    if (e.position.y <= -H) {
        // For example, starting at y = 1 with H = 2 and D.y = -6 gives t = 0.5, which puts the
        // splash at y = -2, the level where the fragment crossed.
        const float t = from.y > -H && D.y < 0 ? (from.y + H) / -D.y : 1.0f;
        e.position = from + D * std::clamp(t, 0.0f, 1.0f);
        endBallistic(e);
    }
}

// After 2 s, and only while the emitter's world point is at or below the ship's draught, a sinking
// emitter adds a foam patch at y = 0 and a rising kind-18 particle at the sea surface. If the
// point is above the draught, the timer is left below 0.1 s, so the next check waits almost 2 s
// more.
void cEmtSystem::updateSinking(cEmitter& e, float dt) {
    emtShipState ship;
    if (!(e.strength > 0) || !shipSource || !shipSource->getShip(e.ownerShip, ship)) return;
    e.timer += dt;
    if (e.timer < 2) return;
    e.timer = std::fmod(e.timer, 0.1f);
    Vector3 Q = plat::dx::Vec3TransformCoord(e.position, ship.world);
    if (Q.y > ship.draught) return;
    Q.y = 0;
    e.previousPoint = Q;
    e.timer = 0;
    const float X = draw() / 65536.0f + 0.5f;
    const float g2 = draw() / 32768.0f;
    bbdFoam.Add(Q, Vector3(), Vector3(X * e.strength, X * e.value, 250 + 1000 * g2), e.subKind, 0);
    Q.y = surfaceAt(Q.x, Q.z);
    const float r3 = draw();
    bbdParticles.Add(Q, Vector3(0, (2 + r3 / 65536.0f) * 0.1f * X * e.strength, 0),
                     Vector3(0.1f * X * e.strength, X * e.value, 0.25f + g2), 18, 0);
}
