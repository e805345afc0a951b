// Bursts: the fragments a casing breaks into, shock waves and their ageing, the particles and sounds of
// bursts, splashes and muzzle blasts, and the rounds of a burning magazine or a struck tube.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/gunnery/cShellsArray.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cEmtSystem.h"
#include "common/ships/cGameOneUnitData.h"
#include "tests/gunnery/GunneryTestSupport.h"

namespace dx = plat::dx;
using namespace gunnerytest;

namespace {

void clearParticles() {
    bbdParticles.Clear();
    bbdFoam.Clear();
}

// A shell of the catalogue in flight along +z, merged into the array.
const cOneShell& sourceShell(std::int32_t id, std::int32_t firer) {
    fireGun(id, {10, 5, 20}, 600.0f, 0.0f, 0.0f, 10000.0, 1.0f, firer);
    ShellSys.allocateShl();
    return ShellSys.shl[0];
}

TEST(Bursts, ACasingBreaksIntoFragmentsByItsChargeAndMass) {
    Catalogue catalogue;
    // A casing of 100 kg and a charge term of 2: 84 to 104 fragments of about 1 kg at 550 m/s each way.
    shellRec casing = shell(9399, 5, 203.0f, 110.0f, 1, 10.0f, 0.0f, 1.0f, true);
    const cOneShell& source = sourceShell(kHE152, 4);
    ShellSys.AddFragments(0, source, casing, 2.0f, false, nullptr);
    const std::int32_t n = ShellSys.shlnew.count;
    ASSERT_GE(n, 84);
    ASSERT_LE(n, 104);
    const float m = 100.0f / float(n); // within a fragment's share of the whole
    dx::Vector3 mean(0, 0, 0);
    float speedPerKg = 0.0f;
    for (std::int32_t k = 0; k < n; ++k) {
        const cOneShell& f = ShellSys.shlnew[k];
        EXPECT_EQ(f.shellType, 0);
        EXPECT_EQ(f.inert, 1);
        EXPECT_EQ(f.firerShip, 4);
        EXPECT_EQ(f.firerWeapon, -1);
        const float speed = dx::Vec3Length(f.vel);
        EXPECT_GE(f.mass, 0.75f * 100.0f / float(n + 1) - 1e-4f);
        EXPECT_LE(f.mass, 1.25f * m + 1e-4f);
        EXPECT_GT(speed, 0.75f * 500.0f);
        EXPECT_LT(speed, 1.25f * 560.0f);
        // One draw sets both: the heavier share flies the faster.
        if (k == 0) speedPerKg = speed / f.mass;
        EXPECT_NEAR(speed / f.mass, speedPerKg, speedPerKg * 1e-4f);
        EXPECT_NEAR(f.fragSize, 0.06485863f * std::cbrt(f.mass), 1e-6f);
        EXPECT_NEAR(dx::Vec3Length(f.pos - (source.pos - source.dir * (1.5f * 0.203f))), 0.1015f, 1e-3f);
        mean += f.vel / speed;
    }
    EXPECT_LT(dx::Vec3Length(mean / float(n)), 0.2f) << "thrown every way";

    // Thrown off a struck plate: all of them away from it.
    ShellSys.shlnew.count = 0;
    const dx::Vector3 up(0, 1, 0);
    ShellSys.AddFragments(0, source, casing, 2.0f, false, &up);
    for (std::int32_t k = 0; k < ShellSys.shlnew.count; ++k)
        EXPECT_GT(ShellSys.shlnew[k].vel.y, 0.0f);

    // A shell whose mass does not exceed its charge has no casing to throw.
    ShellSys.shlnew.count = 0;
    shellRec allCharge = shell(9398, 5, 203.0f, 10.0f, 1, 10.0f, 0.0f, 1.0f, true);
    ShellSys.AddFragments(0, source, allCharge, 2.0f, true, nullptr);
    EXPECT_EQ(ShellSys.shlnew.count, 0);
}

TEST(Bursts, AShockWaveGrowsAndDiesAtItsRatesWhateverTheSteps) {
    Catalogue catalogue;
    for (const float dt : {1.0f / 60.0f, 0.25f}) {
        ShellSys.clear();
        ShellSys.AddShockWave({0, 0, 0}, 10.0f);
        ASSERT_EQ(ShellSys.shkW.count, 1);
        EXPECT_FLOAT_EQ(ShellSys.shkW[0].radius, 1.0f);
        float t = 0.0f;
        while (t < 0.5f - 1e-4f) {
            ShellSys.Update(&dt);
            t += dt;
        }
        // Strength falls by 17 a second; the radius grows by 25 times the strength a second.
        EXPECT_NEAR(ShellSys.shkW[0].strength, 10.0f - 17.0f * 0.5f, 1e-3f) << dt;
        EXPECT_NEAR(ShellSys.shkW[0].radius, 1.0f + 25.0f * (10.0f * 0.5f - 8.5f * 0.25f), 1e-2f) << dt;
        while (t < 0.6f) {
            ShellSys.Update(&dt);
            t += dt;
        }
        EXPECT_EQ(ShellSys.shkW.count, 0) << "dead at 10/17 s";
        EXPECT_NEAR(ShellSys.shkW[0].radius, 1.0f + 25.0f * 100.0f / 34.0f, 1e-2f) << dt;
    }
}

TEST(Bursts, BurstsAndSplashesMakeTheirParticlesShockWavesAndSounds) {
    Catalogue catalogue;
    const std::uint8_t savedShock = ShowShockWave;
    ShowShockWave = 1;
    const dx::Vector3 savedEye = gameCamera.eye, savedTarget = gameCamera.target;
    gameCamera.SetView({0, 50, -400}, {0, 0, 0}, {0, 1, 0});
    const dx::Vector3 inView(0, 5, 0), behind(0, 5, -2000);
    ASSERT_TRUE(gameCamera.IsPointVisible(inView));
    ASSERT_FALSE(gameCamera.IsPointVisible(behind));

    struct Case {
        dx::Vector3 at;
        std::uint8_t kind, near;
        int particles;
        float shock, sound;
    };
    // Size 16: q = 4. Near and in view, ten particles a unit of the scale; otherwise five.
    const Case cases[] = {{inView, 3, 1, 103, 2.0f * 6.66667f, 4.0f},
                          {inView, 3, 0, 51, 2.0f * 6.66667f, 4.0f},
                          {behind, 4, 1, 51, 2.0f * 1.1f * 6.66667f, 4.0f},
                          {inView, 6, 1, 103, 1.0f, 0.8f}};
    for (const Case& c : cases) {
        ShellSys.clear();
        clearParticles();
        const std::uint8_t water = 0, fireball = 1, smoke = 0;
        const float size = 16.0f;
        ShellSys.AddExplosionEffects(&c.at, &water, &fireball, &c.kind, &size, &smoke, &c.near);
        EXPECT_EQ(billboardsOfKind(bbdParticles, c.kind == 6 ? 6 : 14, c.kind == 6 ? 6 : 14), c.particles)
            << int(c.kind) << " " << int(c.near);
        ASSERT_EQ(ShellSys.shkW.count, 1);
        EXPECT_NEAR(ShellSys.shkW[0].strength0, c.shock, 1e-3f);
        ASSERT_EQ(gunnerytest::recorded().soundCalls.size(), 1u);
        EXPECT_EQ(gunnerytest::recorded().soundCalls[0].kind, 3);
        EXPECT_NEAR(gunnerytest::recorded().soundCalls[0].size, c.sound, 1e-4f);
    }

    // A splash of no size: fifteen particles of the column, one crown, no foam; a larger one has foam.
    struct Splash {
        float size;
        int column, foam;
    };
    for (const Splash& s : {Splash{0.0f, 15, 0}, Splash{64.0f, 30, 2}}) {
        ShellSys.clear();
        clearParticles();
        const std::uint8_t water = 1, off = 0, kind = 2;
        ShellSys.AddExplosionEffects(&inView, &water, &off, &kind, &s.size, &off, &off);
        EXPECT_EQ(billboardsOfKind(bbdParticles, 25, 25), s.column) << s.size;
        EXPECT_EQ(billboardsOfKind(bbdParticles, 26, 28), 1) << s.size;
        EXPECT_EQ(billboardsOfKind(bbdFoam, 33, 34), s.foam) << s.size;
        ASSERT_EQ(gunnerytest::recorded().soundCalls.size(), 1u);
        EXPECT_EQ(gunnerytest::recorded().soundCalls[0].kind, 4);
        EXPECT_EQ(ShellSys.shkW.count, 0);
    }

    // The muzzle blast of a gun with a blast value of 8: R = 10, 23 puffs, and the report.
    ShellSys.clear();
    clearParticles();
    const dx::Vector3 muzzle(3, 10, 4), shot(0, 50, 780);
    const std::uint8_t gun = 2, off = 0;
    const float blast = 8.0f, base = 0.0f;
    ShellSys.AddExplosion(&muzzle, &shot, &gun, &blast, &base, &off);
    EXPECT_EQ(billboardsOfKind(bbdParticles, 17, 17), 23);
    ASSERT_EQ(gunnerytest::recorded().soundCalls.size(), 1u);
    EXPECT_EQ(gunnerytest::recorded().soundCalls[0].kind, 1);
    EXPECT_EQ(gunnerytest::recorded().soundCalls[0].position, muzzle);
    EXPECT_EQ(gunnerytest::recorded().soundCalls[0].velocity, shot);
    EXPECT_EQ(gunnerytest::recorded().soundCalls[0].size, 8.0f);

    clearParticles();
    emtSystem.clear();
    ShowShockWave = savedShock;
    gameCamera.SetView(savedEye, savedTarget, {0, 1, 0});
}

TEST(Bursts, AStruckTubesTorpedoBurstsWhereItLiesInItsNextUpdate) {
    Catalogue catalogue;
    const std::int32_t id = kTorpedo, ship = 9, mount = 2, one = 1;
    const dx::Vector3 at(4, 2, -7);
    const std::uint8_t group = 13;
    const std::int16_t room = 1;
    ShellSys.AddScatteredShells(&id, &at, &ship, &mount, &group, &room, &one);
    ASSERT_EQ(ShellSys.shlnew.count, 1);
    const float dt = 1.0f / 60.0f;
    ShellSys.Update(&dt);
    ASSERT_EQ(roundHits().size(), 1u);
    const shellHitEffectCall c = roundHits()[0];
    EXPECT_EQ(c.burst, 1);
    EXPECT_EQ(c.ship, 9);
    EXPECT_EQ(c.hit.point, at);
    EXPECT_EQ(c.hit.frameType, 4) << "inside its room";
    EXPECT_EQ(c.hit.compartmentKind, 13);
    EXPECT_EQ(c.hit.linkNumber, 1);
    EXPECT_EQ(c.shell.firerWeapon, 2);
    EXPECT_EQ(roundsInFlight(), 0);
    EXPECT_GT(fragmentsInFlight(), 0) << "the burst throws the torpedo's casing";
}

// Rounds thrown out of a burning magazine in a second of battle at a number of steps a second.
std::size_t cookedOff(float stepsPerSecond, float seconds) {
    ShellSys.clear();
    cGameOneUnitData& u = gameUnits[60];
    u.Clear();
    u.active = 1;
    u.worldMatrix = u.inverseWorldMatrix = dx::MatrixIdentity();
    u.physics.compartments.resize(1);
    u.physics.compartments[0].kind = 5;
    u.physics.compartments[0].number = 0;
    u.physics.compartments[0].centre = dx::Vector3(0, 2, 10);
    u.magazines.resize(1);
    u.magazines[0].add(kHE152, 5, 1000);
    u.magazines[0].burning = 1;
    const float dt = 1.0f / stepsPerSecond;
    for (float t = 0.0f; t < seconds - 1e-4f; t += dt) {
        u.updateWeaponStates(&dt);
        ShellSys.Update(&dt);
    }
    std::size_t bursts = 0;
    for (const shellHitEffectCall& c : roundHits()) {
        EXPECT_EQ(c.burst, 1);
        EXPECT_EQ(c.hit.frameType, 4);
        EXPECT_EQ(c.hit.compartmentKind, 5);
        EXPECT_NEAR(dx::Vec3Length(c.hit.point - dx::Vector3(0, 2, 10)), 0.0f, 1e-3f);
        ++bursts;
    }
    u.Clear();
    return bursts;
}

TEST(Bursts, ABurningMagazineThrowsItsRoundsAtAPaceOfTheirOwn) {
    Catalogue catalogue;
    const std::size_t fast = cookedOff(60.0f, 4.0f), slow = cookedOff(4.0f, 4.0f);
    // The first at once, then five a second, however many steps the seconds are cut into.
    EXPECT_GE(fast, 20u);
    EXPECT_LE(fast, 21u);
    EXPECT_LE(slow > fast ? slow - fast : fast - slow, 1u);
}

} // namespace
