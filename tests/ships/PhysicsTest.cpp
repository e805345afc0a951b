// Ship physics: speed and thrust, turning, impulses, heel, trim and sinkage from flooding, the sea
// under the hull, and a step that stays finite and steady whatever its length.
#include <gtest/gtest.h>

#include <cmath>

#include "common/ships/cUnitPhisic.h"

namespace {

constexpr float kPi = 3.1415927f;

// A 120 m cruiser with one screw on the centre line.
cUnitPhisic cruiser() {
    cUnitPhisic p;
    p.length = p.hullLength = 120.0f;
    p.beam = 15.0f;
    p.draught = 6.0f;
    p.height = 8.0f;
    p.halfLength = 60.0f;
    p.halfBeam = 7.5f;
    p.fixedMass = p.displacement = p.startDisplacement = p.massWithWater = 6000.0;
    p.initDerived(10.0f, -4.0f, 10.0f, -4.0f);
    p.screwCount = 1;
    p.screwPositions[0] = {0, -4, -55};
    return p;
}

void run(cUnitPhisic& p, float seconds, float step, float gameSpeed = 1.0f) {
    const plat::dx::Vector3 at{0, 0, 0};
    for (float t = 0.0f; t < seconds - 1e-4f; t += step)
        p.step(&step, &gameSpeed, &at);
}

TEST(Physics, AStepOfZeroChangesNothing) {
    cUnitPhisic p = cruiser();
    p.speed = 3.0f;
    const float zero = 0.0f, negative = -1.0f, speed = 1.0f;
    const plat::dx::Vector3 at{0, 0, 0};
    p.step(&zero, &speed, &at);
    p.step(&negative, &speed, &at);
    EXPECT_FLOAT_EQ(p.speed, 3.0f);
    EXPECT_FLOAT_EQ(p.heading, 0.0f);
}

TEST(Physics, SpeedOrdersAndThrust) {
    cUnitPhisic p = cruiser();
    p.speedOrder = 0.0005f;
    run(p, 0.1f, 0.1f);
    EXPECT_EQ(p.speedOrder, 0.0f);
    p.speedOrder = 5.0f;
    p.isSinking = true;
    run(p, 0.1f, 0.1f);
    EXPECT_EQ(p.speedOrder, 0.0f);

    // Full ahead on one screw settles at the top speed; a dry ship's speed factor is its power factor.
    cUnitPhisic q = cruiser();
    q.screwThrust[0] = 1.0f;
    run(q, 600.0f, 0.1f);
    EXPECT_NEAR(q.speed, 10.0f, 0.1f);
    EXPECT_FLOAT_EQ(q.flooding, 1.0f);
    EXPECT_FLOAT_EQ(q.speedFactor, 1.0f);
    EXPECT_NEAR(q.accelerationFactor, q.massFactor, 1e-6f);
    // Screws whose z sum to 0 give the summed thrust and leave the yaw rate alone.
    cUnitPhisic r = cruiser();
    r.screwCount = 2;
    r.screwPositions[0] = {-3, -4, 10};
    r.screwPositions[1] = {3, -4, -10};
    r.screwThrust[0] = r.screwThrust[1] = 1.0f;
    r.screwYawRate = 0.01f;
    run(r, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(r.screwYawRate, 0.01f);
    EXPECT_GT(r.speed, 0.0f);
}

TEST(Physics, HalfFloodedLowZonesSlowTheShip) {
    cUnitPhisic p = cruiser();
    for (int z = 8; z < 16; ++z) {
        p.zoneCapacity[z] = 100.0f;
        p.zoneWater[z] = 50.0f;
    }
    run(p, 0.1f, 0.1f);
    EXPECT_NEAR(p.flooding, 0.0f, 1e-6f);
    EXPECT_NEAR(p.speedFactor, p.powerFactor / 9.0f, 1e-6f);
    EXPECT_NEAR(p.accelerationFactor, 4.0f * p.massFactor, 1e-6f);
}

TEST(Physics, HeadingWrapsAndTurningHeels) {
    cUnitPhisic p = cruiser();
    p.heading = 2.0f * kPi - 0.01f;
    p.screwCount = 0; // the yaw rate then stays as it is
    p.screwYawRate = 0.05f;
    run(p, 1.0f, 1.0f);
    EXPECT_GE(p.heading, 0.0f);
    EXPECT_LT(p.heading, 0.1f);
    cUnitPhisic q = cruiser();
    q.heading = 0.01f;
    q.screwCount = 0;
    q.screwYawRate = -0.05f;
    run(q, 1.0f, 1.0f);
    EXPECT_GT(q.heading, 6.0f);
    EXPECT_LE(q.heading, 2.0f * kPi);
    // Rudder over at speed: the ship turns and heels into it.
    cUnitPhisic t = cruiser();
    t.speed = 8.0f;
    t.screwThrust[0] = 1.0f;
    t.rudderCount = 1;
    t.rudderForces[0] = 0.001f;
    run(t, 10.0f, 0.05f);
    EXPECT_GT(t.heading, 0.0f);
    EXPECT_GT(t.turnHeel, 0.0f);
}

TEST(Physics, ImpulsesAreAveragedAndCanPushAstern) {
    cUnitPhisic one = cruiser(), two = cruiser();
    const plat::dx::Vector3 point{0, 0, 0}, back{0, 0, -2};
    const float divisor = 1.0f, magnitude = 1.0f, step = 1.0f;
    one.addImpulse(&point, &back, &divisor, &magnitude, &step);
    two.addImpulse(&point, &back, &divisor, &magnitude, &step);
    two.addImpulse(&point, &back, &divisor, &magnitude, &step);
    run(one, 0.5f, 0.5f);
    run(two, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(one.impulseVelocity.z, two.impulseVelocity.z);
    EXPECT_LT(one.speed, 0.0f);
    EXPECT_TRUE(one.impulses.empty());
    // Stopped: the heading is the direction of motion.
    cUnitPhisic still = cruiser();
    still.heading = kPi / 2;
    run(still, 0.5f, 0.5f);
    EXPECT_NEAR(still.motionDirection.x, 1.0f, 1e-5f);
}

TEST(Physics, FloodingHeelsTrimsAndCapsizesWhenSinking) {
    cUnitPhisic p = cruiser();
    for (int z = 8; z < 16; ++z)
        p.zoneCapacity[z] = 100.0f;
    // Water forward only, afloat: a trim ratio of 1 is pi/16.
    p.zoneWater[8 + 1] = p.zoneWater[8 + 2] = p.zoneWater[8 + 5] = p.zoneWater[8 + 6] = 100.0f;
    const float k = 0.1f;
    p.calcKrenDifferentDraftByDamage(&k);
    EXPECT_NEAR(p.damageTrim, kPi / 16.0f, 1e-5f);
    EXPECT_NEAR(p.damageHeel, 0.0f, 1e-6f);
    // Afloat, the list's tangent goes with the water to one side: small lists by the ratio, and one side's
    // rooms full (a ratio of 1) list her to atan 1.3, 52 degrees, not 1.3 rad (74).
    cUnitPhisic h = cruiser();
    for (int z = 8; z < 16; ++z)
        h.zoneCapacity[z] = 100.0f;
    for (const float ratio : {0.05f, 1.0f}) {
        SCOPED_TRACE(ratio);
        h.zoneWater[8] = h.zoneWater[8 + 1] = h.zoneWater[8 + 4] = h.zoneWater[8 + 5] = 100.0f * ratio;
        h.calcKrenDifferentDraftByDamage(&k);
        EXPECT_NEAR(std::tan(h.damageHeel), 1.3f * ratio, 1e-4f);
    }

    cUnitPhisic s = cruiser();
    s.isSinking = true;
    for (int z = 8; z < 16; ++z)
        s.zoneCapacity[z] = 100.0f;
    s.zoneWater[8] = 20.0f; // a little more to port: A = 2 * 20 / 800 = 0.05
    s.calcKrenDifferentDraftByDamage(&k);
    EXPECT_NEAR(s.damageHeel, kPi * 0.05f, 1e-5f);
    s.zoneWater[8] = 60.0f; // pi * 0.15 is beyond ten degrees: over she goes
    s.calcKrenDifferentDraftByDamage(&k);
    EXPECT_FLOAT_EQ(s.damageHeel, kPi);
    EXPECT_TRUE(std::isfinite(s.damageSinkage));
    EXPECT_LT(s.damageSinkage, 0.0f);
}

TEST(Physics, TheSeaUnderTheHull) {
    cUnitPhisic calm = cruiser();
    const plat::dx::Vector3 at{0, 0, 0};
    const float k = 0.1f;
    calm.sampleSea(&at, &k);
    EXPECT_NEAR(calm.waveHeave, 0.0f, 1e-5f);
    EXPECT_NEAR(calm.waveRoll, 0.0f, 1e-5f);
    EXPECT_NEAR(calm.wavePitch, 0.0f, 1e-5f);

    // A sea rising to starboard (+x) rolls the ship; one rising ahead pitches it.
    const seaHeightQuery saved = unitSeaHeights;
    unitSeaHeights = [](int count, float* points) {
        for (int i = 0; i < count; ++i)
            points[i * 3 + 1] = 0.1f * points[i * 3];
    };
    cUnitPhisic rolled = cruiser();
    rolled.sampleSea(&at, &k);
    EXPECT_NE(rolled.waveRoll, 0.0f);
    EXPECT_NEAR(rolled.wavePitch, 0.0f, 1e-5f);
    unitSeaHeights = [](int count, float* points) {
        for (int i = 0; i < count; ++i)
            points[i * 3 + 1] = 0.05f * points[i * 3 + 2];
    };
    cUnitPhisic pitched = cruiser();
    pitched.sampleSea(&at, &k);
    EXPECT_NE(pitched.wavePitch, 0.0f);
    EXPECT_NEAR(pitched.waveRoll, 0.0f, 1e-4f);
    unitSeaHeights = saved;
}

TEST(Physics, FastArcTangentFollowsTheExactOne) {
    for (float y : {-2.0f, -0.3f, 0.0f, 0.4f, 3.0f})
        for (float x : {-5.0f, -0.5f, 0.5f, 4.0f})
            EXPECT_NEAR(fastAtan2(y, x), std::atan2(y, x), 0.011f) << y << " " << x;
}

TEST(Physics, StaysFiniteAndSteadyForEveryStepLength) {
    struct Result {
        float speed, heading;
    };
    auto voyage = [](float step, float gameSpeed) {
        cUnitPhisic p = cruiser();
        p.screwThrust[0] = 1.0f;
        p.rudderCount = 1;
        p.rudderForces[0] = 0.0002f;
        const plat::dx::Vector3 at{0, 0, 0};
        for (float t = 0.0f; t < 600.0f; t += step) {
            p.step(&step, &gameSpeed, &at);
            for (float v :
                 {p.speed, p.heading, p.heave, p.pitch, p.roll, p.motionMatrix._41, p.motionMatrix._43})
                if (!std::isfinite(v)) return Result{NAN, NAN};
        }
        return Result{p.speed, p.heading};
    };
    const Result reference = voyage(1.0f / 60.0f, 1.0f);
    ASSERT_TRUE(std::isfinite(reference.speed));
    for (auto [step, speed] :
         {std::pair{0.001f, 1.0f}, std::pair{0.25f, 1.0f}, std::pair{16.0f / 60.0f, 16.0f},
          std::pair{1.0f, 16.0f}, std::pair{16.0f, 16.0f}}) {
        const Result r = voyage(step, speed);
        EXPECT_TRUE(std::isfinite(r.speed) && std::isfinite(r.heading)) << step;
        EXPECT_NEAR(r.speed, reference.speed, 0.05f * std::fabs(reference.speed) + 0.05f) << step;
    }
}

} // namespace
