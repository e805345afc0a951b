// The consequences of a burst that are not damage to a ship: fragments thrown as new records, the rounds a
// burning magazine or a struck tube throws, shock waves, the burst and splash particles with their sounds,
// and a gun's muzzle blast.
#include <algorithm>
#include <cmath>

#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/gunnery/cShellsArray.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cEmtSystem.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/libWeapons.h"
#include "common/sound/dx_sound.h"
#include "platform/base/Random.h"

namespace dx = plat::dx;

namespace {

// A random horizontal unit direction (x, z); both drawn again while they are both 0.
void horizontalDirection(float& x, float& z) {
    // Draws both components in [-1, 1) and draws again only when both are exactly 0, so the
    // division below never divides by a zero length; for example x = 0.6 and z = -0.8 have length
    // 1 and are kept as they are.
    do {
        x = 2.0f * plat::random01() - 1.0f;
        z = 2.0f * plat::random01() - 1.0f;
    } while (x == 0.0f && z == 0.0f);
    const float length = std::sqrt(x * x + z * z);
    x /= length;
    z /= length;
}

// Checks that the index is in range before gameUnits is read, then that the slot is active; -1 or
// a slot that has since been freed is not known.
bool shipKnown(std::int32_t ship) {
    return ship >= 0 && ship < kMaxUnits && gameUnits[ship].active;
}

} // namespace

// The observer, if any, gets the same kind, place, velocity and size that the sound system gets,
// so both hear every burst, splash and blast alike.
void cShellsArray::sound(std::int32_t kind, const dx::Vector3& position, const dx::Vector3& velocity,
                         float size) {
    if (observer) observer->sound({kind, position, velocity, size});
    const float at[3] = {position.x, position.y, position.z};
    const float motion[3] = {velocity.x, velocity.y, velocity.z};
    gameSound.sfx_Add3DSimple(&kind, at, motion, &size);
}

// The fragment count and each fragment's mass both come from n, while the loop throws floor(n) of
// them. With random15 returning 0 and chargeTerm 1, n is 42.7, so 42 fragments each get 1/42.7 of
// the casing. A fragment of 0.25 kg flies at 1100 / (0.5 + 1), about 733 m/s.
void cShellsArray::AddFragments(std::int32_t sourceIndex, const cOneShell& source, const shellRec& shell,
                                float chargeTerm, bool doubleCasing, const dx::Vector3* bias) {
    const float n = (41.7f + float(plat::random15()) * 0.00030822755f) * chargeTerm + 1.0f;
    const float casing = (shell.weight - shell.charge) * (doubleCasing ? 2.0f : 1.0f);
    const float m = casing / n;
    const float speed =
        source.shellType == -1 ? source.depth + 200.0f : 1100.0f / (std::sqrt(std::max(m, 0.0f)) + 1.0f);
    const int count = int(std::floor(n));
    // If m is 0.05 or less, or is NaN, no fragments are thrown at all.
    if (!(m > 0.05f) || count <= 0) return;
    const float calibre = shell.calibre * 0.001f;
    for (int k = 0; k < count; ++k) {
        dx::Vector3 u;
        // With a bias, each direction is the bias plus up to ±0.5 of jitter on each axis,
        // normalised, so the fragments form a cone around the bias.
        if (bias) {
            const float r1 = plat::random01(), r2 = plat::random01(), r3 = plat::random01();
            u = dx::Vec3Normalize(*bias + dx::Vector3(r1 - 0.5f, r2 - 0.5f, r3 - 0.5f));
        } else {
            // Without a bias this is Marsaglia's method: a point drawn uniformly in the unit disc
            // gives a direction spread evenly over the whole sphere.
            float a = 0.0f, b = 0.0f;
            do {
                a = 2.0f * plat::random01() - 1.0f;
                b = 2.0f * plat::random01() - 1.0f;
            } while (!(a * a + b * b < 1.0f));
            const float root = std::sqrt(1.0f - a * a - b * b);
            u = dx::Vector3(2.0f * a * root, 2.0f * b * root, 1.0f - 2.0f * (a * a + b * b));
        }
        // f spreads the speed and the mass of the fragments upward from three quarters of the
        // nominal values.
        const float f = 0.75f + float(plat::random15()) / 65536.0f;
        const dx::Vector3 velocity = u * (f * speed);
        // The fragment's mass goes to launch in the x component of this vector.
        const dx::Vector3 massCarrier(f * m, 0.0f, 0.0f);
        constexpr std::int32_t fragment = 0, noMount = -1;
        constexpr std::uint8_t notRanging = 0, notTorpedo = 0;
        constexpr float depth = 0.0f;
        dx::Vector3 start = source.pos;
        std::int32_t firer = source.firerShip, carrier = source.carrierShip;
        double range = 1.0;
        float speedFactor = 1.0f;
        // Three kinds of source. An index of 0 or more is a record of this array: its fragments
        // start 1.5 calibres behind it, or 1.5 ahead when biased, plus half a calibre along their
        // own direction. -2 gives fragments with no firer. Any other index gives fragments with no
        // carrier ship.
        if (sourceIndex >= 0) {
            start =
                source.pos + source.dir * (bias ? 1.5f * calibre : -1.5f * calibre) + u * (calibre / 2.0f);
            range = double(f * calibre);
            speedFactor = m;
        } else if (sourceIndex == -2) {
            firer = -1;
            range = 0.0;
            speedFactor = 0.03f * m;
        } else {
            carrier = -1;
        }
        const std::int32_t slot = launch(fragment, start, velocity, massCarrier, firer, noMount, notRanging,
                                         notTorpedo, depth, range, speedFactor, carrier);
        // When no slot is left, the rest of the fragments are dropped along with this one.
        if (slot < 0) return; // no slot left
        // A casing that bursts in the plate it came through throws its fragments out of that plate: its
        // faces were counted once, by the shell.
        if (sourceIndex >= 0) {
            // The thrown fragment takes on the plate state of its source, so the plate's back face
            // is not counted against it a second time.
            cOneShell& thrown = shlnew[slot];
            thrown.plateEntry = source.plateEntry;
            thrown.plateInward = source.plateInward;
            thrown.plateDepth = source.plateDepth;
        }
    }
}

// Puts a live round into shlnew at once, with a lit fuse that has no time left on it. It returns
// false only when no slot is free.
bool cShellsArray::launchScattered(std::int32_t shellId, const dx::Vector3& position, std::int32_t ship,
                                   std::int32_t mount, std::uint8_t roomGroup, std::int16_t roomNumber) {
    const std::int32_t slot = allocateShlnew();
    if (slot < 0) return false;
    const shellRec& rec = weaponLib.getShell(std::uint32_t(shellId));
    cOneShell s = shellTemplate;
    s.shellType = shellId;
    s.torpedo = rec.kind >= 7 ? 1 : 0;
    s.pos = position;
    // Each velocity component falls in [-100, -50) or [50, 100): r = 0.3 gives -70 and r = 0.8
    // gives 80, so no axis is ever slow.
    auto component = [] {
        const float r = plat::random01();
        return r < 0.5f ? r * 100.0f - 100.0f : r * 100.0f;
    };
    s.vel.x = component();
    s.vel.y = component();
    s.vel.z = component();
    // runVel is always the exact opposite of the random velocity.
    s.runVel = -s.vel;
    s.dir = dx::Vec3Normalize(s.vel);
    s.firerShip = s.carrierShip = ship;
    s.firerWeapon = mount;
    s.fuseLit = 1;
    s.fuseTime = 0.0f;
    s.inert = 0;
    s.inRoom = 1;
    s.roomGroup = roomGroup;
    s.roomNumber = roomNumber;
    s.rangingMark = 0;
    s.wakeRun = 10.0f;
    s.speed0 = dx::Vec3Length(s.vel);
    s.calibre = rec.calibre * 0.001f;
    s.mass = 0.0f;
    s.clearance = 0.0;
    s.invRange = 1.0;
    s.speedFactor = 1.0f;
    shlnew[slot] = s;
    return true;
}

// Every pointer must be non-null and the count must be positive, or nothing happens. A mount of 0
// or more means a struck tube; any negative mount means a magazine.
void cShellsArray::AddScatteredShells(const std::int32_t* shellId, const dx::Vector3* position,
                                      const std::int32_t* ship, const std::int32_t* mount,
                                      const std::uint8_t* roomGroup, const std::int16_t* roomNumber,
                                      const std::int32_t* count) {
    if (!shellId || !position || !ship || !mount || !roomGroup || !roomNumber || !count || *count <= 0)
        return;
    if (*mount >= 0) {
        // A struck tube's torpedo goes off at once.
        for (std::int32_t k = 0; k < *count; ++k)
            if (!launchScattered(*shellId, *position, *ship, *mount, *roomGroup, *roomNumber)) return;
        return;
    }
    // A burning magazine hands over a batch every step: its rounds wait here and cook off at a pace of
    // their own, so a long step does not throw fewer of them a second nor a short one more.
    const bool known = shipKnown(*ship);
    const dx::Vector3 point =
        known ? dx::Vec3TransformCoord(*position, gameUnits[*ship].inverseWorldMatrix) : *position;
    // A batch for the same ship, shell and room joins the waiting entry: its count is added and
    // the latest point replaces the old one.
    for (shellCookOff& c : cookOffs)
        if (c.ship == *ship && c.shellId == *shellId && c.roomGroup == *roomGroup &&
            c.roomNumber == *roomNumber) {
            c.pending += *count;
            c.point = point;
            return;
        }
    shellCookOff c;
    c.shellId = *shellId;
    c.ship = *ship;
    c.pending = *count;
    c.roomGroup = *roomGroup;
    c.roomNumber = *roomNumber;
    c.point = point;
    cookOffs.push_back(c);
}

// Each entry gains step times the rate in budget, and each round launched costs one unit. A budget
// of 0.6 plus 0.5 reaches 1.1, which launches one round and leaves 0.1 for the next step.
void cShellsArray::updateCookOffs(float step) {
    // k only moves on when nothing is erased, so the entry that slides into place k is not
    // skipped.
    for (std::size_t k = 0; k < cookOffs.size();) {
        shellCookOff& c = cookOffs[k];
        const bool known = shipKnown(c.ship);
        // Only entries for a real ship index are cleared here. Entries with ship -1 keep their
        // world point and go on throwing rounds.
        if (c.ship >= 0 && !known) c.pending = 0; // the ship is gone, and its magazine with it
        c.budget += step * kCookOffRoundsPerSecond;
        while (c.pending > 0 && c.budget >= 1.0f) {
            const dx::Vector3 at =
                known ? dx::Vec3TransformCoord(c.point, gameUnits[c.ship].worldMatrix) : c.point;
            // When the array is full, both the pending rounds and the budget stay as they are for
            // the next update.
            if (!launchScattered(c.shellId, at, c.ship, -1, c.roomGroup, c.roomNumber)) break;
            --c.pending;
            c.budget -= 1.0f;
        }
        if (c.pending <= 0) {
            cookOffs.erase(cookOffs.begin() + std::ptrdiff_t(k));
            continue;
        }
        ++k;
    }
}

// The wave starts at a tenth of its strength in radius, and strength0 keeps the starting strength.
// When no slot is free the wave is dropped.
void cShellsArray::AddShockWave(const dx::Vector3& position, float strength) {
    const std::int32_t slot = allocateShkW();
    if (slot < 0) return;
    cShockWave& w = shkW[slot];
    w.strength = w.strength0 = strength;
    w.radius = strength * 0.1f;
    w.position = position;
}

void cShellsArray::AddExplosionEffects(const dx::Vector3* point, const std::uint8_t* water,
                                       const std::uint8_t* fireball, const std::uint8_t* kindPointer,
                                       const float* sizePointer, const std::uint8_t* smoke,
                                       const std::uint8_t* near) {
    // Point, kind and size are required. Each missing flag counts as 0.
    if (!point || !kindPointer || !sizePointer) return;
    const std::uint8_t isWater = water ? *water : 0, hasFireball = fireball ? *fireball : 0;
    const std::uint8_t hasSmoke = smoke ? *smoke : 0, isNear = near ? *near : 0;
    const std::uint8_t kind = *kindPointer;
    const float size = *sizePointer;
    cExplosionEffect e;
    e.point = *point;
    e.waterBurst = isWater;
    e.shockWave = hasFireball;
    e.kind = kind;
    e.charge = size;
    e.first = hasSmoke;
    e.second = isNear;
    // The observer gets every burst, including those whose kind is above 120, which draw no
    // particles and make no sound.
    if (observer) observer->explosionEffect(e);
    if (kind > 120) return;
    const dx::Vector3& p = *point;
    const bool visible = gameCamera.IsPointVisible(p);

    if (!isWater) {
        const float q = size > 0.0f ? std::sqrt(size) : 0.0f;
        // Bursts far away or out of sight get the smaller share of particles.
        const float scale = visible && isNear ? 10.0f : 5.0f;
        // For size 4, q is 2, so a near and visible burst gets floor(2·10·2.333 + 10) = 56
        // particles and any other gets 28.
        const int n = int(std::floor(q * scale * 2.333f + scale));
        // Kinds 2 and 6 halve the shock wave and kind 4 strengthens it by a tenth.
        const float f = kind == 2 || kind == 6 ? 0.5f : (kind == 4 ? 1.1f : 1.0f);
        if (ShowShockWave && hasFireball)
            AddShockWave(p, kind == 6 ? std::sqrt(q) * f : std::sqrt(q) * f * 6.66667f);
        dx::Vector3 v(0, 0, 0);
        for (int i = 0; i < n; ++i) {
            // t runs from 0 towards 1 over the particles and staggers their start times.
            const float t = float(i) / float(n);
            const float s = (0.5355f + float(plat::random15()) * 9.2605595e-05f) * (q + 0.01f);
            float x = 0.0f, z = 0.0f;
            horizontalDirection(x, z);
            const float lift = plat::random01();
            // The vertical part of the direction runs from -0.5 to 3.75 before it is normalised,
            // so most particles rise.
            const dx::Vector3 d = dx::Vec3Normalize(dx::Vector3(x, 4.25f * lift - 0.5f, z));
            // v is kept after the loop: the last particle's velocity is what the burst sound below
            // travels with.
            v = d * (s * 7.333f);
            const dx::Vector3 parameters(s, float(kind), 1.5f);
            if (hasFireball) {
                if (kind == 6)
                    bbdParticles.Add(p, v, parameters, 6, -0.5f * t);
                else
                    bbdParticles.Add(p, v * (lift + 0.01f), parameters, 14, -0.1f * q * t);
                if (isNear && visible && kind != 6) {
                    const int owner = -1, none = -1;
                    const std::uint8_t emitterKind = 6;
                    const float strength = 0.1f * s, value = 0.4f * s + 1.0f;
                    const dx::Vector3 direction(0.25f * v.x, 0.43f * v.y, 0.25f * v.z);
                    const std::uint32_t scaleTag = 1;
                    emtSystem.addEmitter(owner, emitterKind, strength, p, direction, value, kind, none, none,
                                         scaleTag);
                }
            }
            if (hasSmoke && visible) {
                const std::uint8_t smokeKind = std::uint8_t(39 + int(float(plat::random15()) * 0.000151062f));
                dx::Vector3 drift = dx::Vector3(0.3f * v.x, 0.5f * v.y, 0.3f * v.z) * (s / 2.0f);
                // Smoke from a burst with a fireball drifts at only 15% of its usual speed.
                if (hasFireball) drift *= 0.15f;
                bbdParticles.Add(p, drift, dx::Vector3(0.15f * s, 0.15f * float(kind), 0.225f), smokeKind,
                                 0.1f * t);
            }
        }
        // Only bursts with a fireball and a nonzero kind make a sound, and kind 6 sounds at a
        // fifth of the size.
        if (hasFireball && kind != 0) sound(3, p, v, kind == 6 ? 0.2f * q : q);
        return;
    }

    // A splash: the column, its crown, the foam ring and the sound.
    const float g = size > 0.0f ? 0.125f * std::sqrt(size) : 0.0f;
    const float n = 15.0f * (g + 1.0f);
    // Because the count is compared as a float, a fractional n rounds up: n = 30.5 gives 31 column
    // particles.
    for (int i = 0; float(i) < n; ++i) {
        const float t = float(i) / n;
        const float w = (1.0f - t) * g;
        const float r0 = plat::random01();
        auto offset = [] {
            const float r = plat::random01();
            // Each offset falls in [-1, -0.5) or [0.5, 1), which spreads the column particles into
            // a ring and keeps them off the centre.
            return r < 0.5f ? r - 1.0f : r;
        };
        const float ox = offset(), oz = offset();
        // The column particles start between the sea level of 0 and half of g above it.
        const dx::Vector3 at(p.x + ox * 1.5f * g,
                             0.5f * g *
                                 std::sqrt(std::max(0.0f, 1.0f - r0 * float(plat::random15()) / 65536.0f)),
                             p.z + oz * 1.5f * g);
        float a = 0.0f, b = 0.0f;
        horizontalDirection(a, b);
        const float big = (62.5f * w + 187.5f * g) * (1.4f - r0);
        bbdParticles.Add(at, dx::Vector3(7.5f * w * a, 65.0f * g * t, 7.5f * w * b),
                         dx::Vector3(big, 50.0f * big + 1.0f, 1.2f * g * (0.9999f * t + 0.0001f)), 25,
                         0.01f * t);
    }
    const std::uint8_t crownKind = std::uint8_t(26 + int(float(plat::random15()) * 9.002686e-05f));
    const float crown = g * (2.8f - float(plat::random15()) / 16384.0f);
    bbdParticles.Add(p, dx::Vector3(7.5f * g, 55.0f * g, 7.5f * g),
                     dx::Vector3(crown, 2.5f * g, 5.0f * crown + 1.0f), crownKind, 0.001f);
    // A splash of no size leaves no foam.
    if (g > 0.0f) {
        float p0 = 200.0f * g, p1 = 0.85f * g;
        // Each pass lays a foam ring of kind 34, then a smaller one of kind 33, each shrunk to
        // about three quarters. Later passes start later.
        for (int k = 0; float(k) < 0.01f * n; ++k) {
            const float p2 = (1500.0f + float(plat::random15()) * 0.030517578f) * g + 100.0f;
            bbdFoam.Add(p, dx::Vector3(0, 0, 0), dx::Vector3(p0, p1, p2), 34,
                        2.0f * (1.0f + plat::random01()) * float(k) * p1);
            p0 *= 0.75f + float(plat::random15()) * 3.0517577e-07f;
            p1 *= 0.75f + float(plat::random15()) * 1.5258789e-06f;
            bbdFoam.Add(p, dx::Vector3(0, 0, 0), dx::Vector3(p0, p1, p2), 33,
                        2.0f * (1.0f + plat::random01()) * float(k) * p1);
        }
    }
    // Even a splash of zero size makes a sound, at size 0.
    sound(4, p, dx::Vector3(0, 0, 0), 10.0f * g);
}

// Position, velocity, kind and blast are required, and a missing base starts the particles at time
// 0.
void cShellsArray::AddExplosion(const dx::Vector3* position, const dx::Vector3* velocity,
                                const std::uint8_t* kind, const float* blast, const float* base,
                                const std::uint8_t* flag) {
    if (!position || !velocity || !kind || !blast) return;
    (void)flag; // the gun mounts always pass it clear
    const float c = *blast;
    const float start = base ? *base : 0.0f;
    const dx::Vector3 v = *velocity * 0.033f;
    // A blast of 8 gives r = 10 and floor(11 × 2.13) = 23 particles. A blast of 0 or less still
    // gives 2.
    const float r = c > 0.0f ? 5.0f * std::cbrt(c) : 0.0f;
    const int n = int(std::floor((r + 1.0f) * 2.13f));
    for (int i = 0; i < n; ++i) {
        const float t = float(i) / float(n);
        // The particles grow with t squared and are laid further along the scaled velocity, so the
        // later ones lead the blast.
        const float size = ((0.09f + float(plat::random15()) * 2.4719237e-05f) * t * t + 0.1f) * (r + 0.001f);
        bbdParticles.Add(*position + v * (t * t), v, dx::Vector3(size, float(*kind), 0.0f),
                         *kind == 3 ? 16 : 17, start + 0.003f * r * t);
    }
    sound(1, *position, *velocity, c);
}
