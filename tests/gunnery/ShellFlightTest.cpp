// The flight of shells and torpedoes over open sea: where a shot meets the water against the closed-form
// arc, the same shot at any step length and game speed, the end at the sea, the torpedo's run with its
// wake, records that go bad, and an update that is left by an exception.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "common/gunnery/cShellsArray.h"
#include "common/sea/cBbdSystem.h"
#include "tests/gunnery/GunneryTestSupport.h"

namespace dx = plat::dx;
using namespace gunnerytest;

namespace {

// The point where a gun shot from (0, h, 0) along +z meets a flat sea, drag-free.
float closedFormRange(float speed, float elevation, float height) {
    const float vy = speed * std::sin(elevation);
    const float time = (vy + std::sqrt(vy * vy + 2.0f * kGravity * height)) / kGravity;
    return speed * std::cos(elevation) * time;
}

TEST(ShellFlight, ShotsMeetTheSeaWhereTheClosedFormArcDoes) {
    Catalogue catalogue;
    struct Shot {
        float speed, elevationDegrees, height;
    };
    const Shot shots[] = {{800, 5, 0}, {800, 15, 10}, {450, 30, 5}, {250, 45, 0}, {700, 1, 8}, {300, -2, 25}};
    for (const Shot& shot : shots) {
        ShellSys.clear();
        const float elevation = shot.elevationDegrees * kPi / 180.0f;
        fireGun(kSolid, {0, shot.height, 0}, shot.speed, elevation);
        flyUntilEnd(1.0f / 60.0f, 120.0f);
        const std::vector<shellHitEffectCall> water = waterHits();
        ASSERT_EQ(water.size(), 1u) << shot.speed << " " << shot.elevationDegrees;
        const float expected = closedFormRange(shot.speed, elevation, shot.height);
        EXPECT_NEAR(water[0].hit.point.z, expected, 0.5f) << shot.speed << " " << shot.elevationDegrees;
        EXPECT_NEAR(water[0].hit.point.x, 0.0f, 1e-3f);
        EXPECT_NEAR(water[0].hit.point.y, 0.0f, 0.1f);
        EXPECT_EQ(water[0].ship, -1);
        EXPECT_EQ(water[0].burst, 0) << "a solid shot only splashes";
        EXPECT_EQ(water[0].underWater, 1);
        EXPECT_EQ(ShellSys.inFlight(), 0u);
    }
}

TEST(ShellFlight, TheSameShotLandsAlikeAtEveryStepLengthAndGameSpeed) {
    Catalogue catalogue;
    // 60, 15 and 4 steps a second, and game speed 16 at 60 frames a second.
    const float steps[] = {1.0f / 60.0f, 1.0f / 15.0f, 0.25f, 16.0f / 60.0f};
    std::vector<dx::Vector3> meets, falls;
    for (float dt : steps) {
        ShellSys.clear();
        fireGun(kHE152, {0, 8, 0}, 790.0f, 8.0f * kPi / 180.0f, 0.6f);
        flyUntilEnd(dt, 120.0f);
        ASSERT_EQ(waterHits().size(), 1u) << dt;
        ASSERT_EQ(gunnerytest::recorded().fallsOfShot.size(), 1u) << dt;
        meets.push_back(waterHits()[0].hit.point);
        falls.push_back(gunnerytest::recorded().fallsOfShot[0].point);
        EXPECT_EQ(gunnerytest::recorded().fallsOfShot[0].ship, -1) << "the sea";
    }
    for (std::size_t k = 1; k < meets.size(); ++k) {
        EXPECT_LT(dx::Vec3Length(meets[k] - meets[0]), 1.0f) << steps[k];
        EXPECT_LT(dx::Vec3Length(falls[k] - falls[0]), 1.0f) << steps[k];
    }
    // The record ends a splash radius past where it met the sea, on its way down.
    EXPECT_GT(dx::Vec3Length(falls[0] - meets[0]), 1.0f);
    EXPECT_LT(falls[0].y, meets[0].y);
}

TEST(ShellFlight, ALevelShellMovesAtItsSpeedAndFallsAsGravityPulls) {
    Catalogue catalogue;
    const float dt = 0.05f;
    fireGun(kSolid, {0, 50, 0}, 800.0f, 0.0f);
    for (int k = 1; k <= 3; ++k) {
        ShellSys.Update(&dt);
        ASSERT_EQ(ShellSys.shl.count, 1);
        const cOneShell& s = ShellSys.shl[0];
        const float t = dt * float(k);
        EXPECT_NEAR(s.pos.z, 800.0f * t, 1e-2f);
        EXPECT_NEAR(s.pos.y, 50.0f - 0.5f * kGravity * t * t, 1e-3f);
        EXPECT_NEAR(s.vel.y, -kGravity * t, 1e-4f);
        EXPECT_NEAR(s.travelled, 800.0 * double(t), 0.05);
    }
    EXPECT_EQ(ShellSys.shellsAlive, 1);
    // Nothing happens in a step of no length.
    const float none = 0.0f;
    const dx::Vector3 before = ShellSys.shl[0].pos;
    ShellSys.Update(&none);
    EXPECT_EQ(ShellSys.shl[0].pos, before);
}

TEST(ShellFlight, AShellThatMeetsTheSeaBurstsThereUnlessItHasNoCharge) {
    Catalogue catalogue;
    struct Case {
        std::int32_t shell;
        std::uint8_t burst;
    };
    for (const Case& c : {Case{kHE152, 1}, Case{kSolid, 0}}) {
        ShellSys.clear();
        fireGun(c.shell, {0, 20, 0}, 500.0f, -0.1f);
        flyUntilEnd(1.0f / 30.0f, 10.0f);
        ASSERT_EQ(roundHits().size(), 1u);
        const shellHitEffectCall hit = roundHits()[0];
        EXPECT_EQ(hit.burst, c.burst);
        EXPECT_EQ(hit.underWater, 1);
        EXPECT_EQ(hit.armourTested, 0);
        EXPECT_EQ(hit.passed, 0);
        EXPECT_EQ(hit.hit.meshKind, 7);
        EXPECT_EQ(hit.hit.frameType, 9);
        EXPECT_EQ(hit.hit.normal, dx::Vector3(0, 1, 0));
        EXPECT_EQ(ShellSys.shl[0].shellType, -1) << "the slot is free again";
        ASSERT_EQ(gunnerytest::recorded().fallsOfShot.size(), 1u);
        EXPECT_EQ(gunnerytest::recorded().fallsOfShot[0].ship, -1);
    }
}

// A torpedo of the catalogue for a run of 600 m: its own velocity, and the one it leaves its tube with. Its
// running depth.
float launchTorpedo(const dx::Vector3& from, const dx::Vector3& v, const dx::Vector3& leaving) {
    const std::int32_t id = kTorpedo, ship = -1, mount = -1;
    const std::uint8_t ranging = 0, torpedo = 1;
    const float depth = -2.5f;
    const double run = 600.0;
    ShellSys.AddShell(&id, &from, &v, &leaving, &ship, &mount, &ranging, &torpedo, &depth, &run, 1.0f, &ship);
    return depth;
}

TEST(ShellFlight, ATorpedoDropsRunsAtItsDepthLeavesAWakeAndEndsWithASplash) {
    Catalogue catalogue;
    const std::size_t foam = billboardsOfKind(bbdFoam, 31, 31),
                      spray = billboardsOfKind(bbdParticles, 19, 24);
    const float depth = launchTorpedo({0, 3, 0}, {0, 0, 15.4f}, {0, 0, 15.4f});
    const float dt = 1.0f / 30.0f;
    float time = 0.0f, lowest = 0.0f;
    bool entered = false;
    while (ShellSys.inFlight() > 0 && time < 60.0f) {
        ShellSys.Update(&dt);
        time += dt;
        const cOneShell& s = ShellSys.shl[0];
        if (s.shellType == -1) break;
        if (time < 0.75f) {
            EXPECT_FLOAT_EQ(s.pos.y, 3.0f) << "no gravity for its first 12 m";
        }
        if (!s.dropping) entered = true;
        lowest = std::min(lowest, s.pos.y);
        if (time > 20.0f) {
            EXPECT_EQ(s.vel.y, 0.0f) << "level at its depth";
        }
    }
    EXPECT_TRUE(entered);
    EXPECT_NEAR(time, 600.0f / 15.4f, 0.5f);
    EXPECT_LT(lowest, depth);
    EXPECT_GT(lowest, depth - 1.0f);
    // The run's end: a splash of the filling's kind, 600 m on.
    EXPECT_EQ(gunnerytest::recorded().lastEffect.waterBurst, 1);
    EXPECT_EQ(gunnerytest::recorded().lastEffect.kind, 4);
    EXPECT_NEAR(gunnerytest::recorded().lastEffect.charge, 0.025f * std::sqrt(90.0f) + 450.0f * 0.00025f,
                1e-4f);
    EXPECT_NEAR(gunnerytest::recorded().lastEffect.point.z, 600.0f, 3.0f);
    // Spray where it entered the water, and a wake of bubbles every 0.9 m of its run below the surface.
    EXPECT_EQ(billboardsOfKind(bbdParticles, 19, 24) - spray, 10u);
    const std::size_t bubbles = billboardsOfKind(bbdFoam, 31, 31) - foam;
    EXPECT_GT(bubbles, std::size_t(560 / 0.9f));
    EXPECT_LT(bubbles, std::size_t(600 / 0.9f) + 2);
    bbdFoam.Clear();
    bbdParticles.Clear();
}

// From a submerged tube: it leaves at the tube's launch speed and, clear of the tube, runs its course at its
// own speed and depth, with no spray.
TEST(ShellFlight, ATorpedoFromASubmergedTubeRunsAtItsOwnSpeed) {
    Catalogue catalogue;
    const std::size_t spray = billboardsOfKind(bbdParticles, 19, 24);
    launchTorpedo({0, -3, 0}, {0, 0, 15.4f}, {0, 0, 10.0f});
    const float dt = 1.0f / 30.0f;
    float time = 0.0f;
    while (ShellSys.inFlight() > 0 && time < 90.0f) {
        ShellSys.Update(&dt);
        time += dt;
        if (ShellSys.shl[0].shellType == -1) break;
        EXPECT_NEAR(ShellSys.shl[0].pos.y, -3.0f, 1e-3f) << "level at the tube's depth";
    }
    EXPECT_NEAR(time, 12.0f / 10.0f + 588.0f / 15.4f, 0.5f);
    EXPECT_EQ(billboardsOfKind(bbdParticles, 19, 24), spray);
    bbdFoam.Clear();
}

TEST(ShellFlight, ARecordThatGoesBadEndsAndIsReportedOnce) {
    Catalogue catalogue;
    const std::size_t mark = logMark();
    const float nan = std::nanf("");
    for (int k = 0; k < 2; ++k) {
        const dx::Vector3 from(0, 10, 0), v(nan, 0, 100);
        const std::int32_t id = kHE152, none = -1;
        const std::uint8_t zero = 0;
        const float barrel = 1.0f;
        const double range = 5000.0;
        ShellSys.AddShell(&id, &from, &v, &v, &none, &none, &zero, &zero, &barrel, &range, 1.0f, &none);
    }
    fireGun(kHE152, {0, 10, 0}, 100.0f, 0.0f);
    const float dt = 0.1f;
    ShellSys.Update(&dt);
    EXPECT_EQ(ShellSys.shl[0].shellType, -1);
    EXPECT_EQ(ShellSys.shl[1].shellType, -1);
    EXPECT_EQ(ShellSys.shl[2].shellType, kHE152) << "a sound record flies on";
    EXPECT_EQ(occurrences(logSince(mark), "!_isnan(pshl.vel.x)"), 1u);
}

// Tells of hit effects by throwing, as a fault of the hit effects would.
void throwingObserver(const shellHitEffectCall&) {
    throw std::out_of_range("barrel");
}

void reenteringObserver(const shellHitEffectCall&) {
    const float dt = 0.5f;
    ShellSys.Update(&dt);
}

TEST(ShellFlight, AnUpdateLeftByAnExceptionLeavesTheArrayFreeAndANestedOneDoesNothing) {
    Catalogue catalogue;
    fireGun(kSolid, {0, 1, 0}, 300.0f, -0.5f); // meets the sea at once
    fireGun(kSolid, {0, 100, 0}, 300.0f, 0.0f);
    const float dt = 0.1f;
    {
        const hitEffectsHook failing(throwingObserver);
        EXPECT_THROW(ShellSys.Update(&dt), std::out_of_range);
    }
    EXPECT_EQ(ShellSys.busy, 0);
    bool free = false;
    std::thread other([&] {
        free = ShellSys.lock.try_lock();
        if (free) ShellSys.lock.unlock();
    });
    other.join();
    EXPECT_TRUE(free);
    // The shells fly on in the next update.
    const float before = ShellSys.shl[1].pos.z;
    ShellSys.Update(&dt);
    EXPECT_NEAR(ShellSys.shl[1].pos.z, before + 30.0f, 1e-3f);

    // An update started from inside one returns at once: the second shell moves one step, not two.
    ShellSys.clear();
    fireGun(kSolid, {0, 1, 0}, 300.0f, -0.5f);
    fireGun(kSolid, {0, 100, 0}, 300.0f, 0.0f);
    {
        const hitEffectsHook reentering(reenteringObserver);
        ShellSys.Update(&dt);
    }
    EXPECT_NEAR(ShellSys.shl[1].pos.z, 30.0f, 1e-3f);
}

} // namespace
