// Blows to devices by kind, falling funnels, masts and cowls, and the rangefinder posts' training.
#include <gtest/gtest.h>

#include <cmath>

#include "common/ships/cUnitDevices.h"
#include "platform/base/Random.h"

namespace {

// Kind 2 addresses the boilers. A blow of 30 adds to the damage (10 → 40), while a single blow of
// 31 bursts the boiler even though 40 + 31 is below its health of 100. A burst sets the damage to
// full health and the ratio to 1.
TEST(DeviceDamage, BoilersBurstUnderAHeavyBlow) {
    cUnitDevices d;
    d.boilers.resize(1);
    cUnitBoiler& b = d.boilers[0];
    b.health = 100.0f;
    b.damage = 10.0f;
    d.applyDamage(2, 0, 30.0f);
    EXPECT_FLOAT_EQ(b.damage, 40.0f);
    EXPECT_EQ(b.exploded, 0);
    d.applyDamage(2, 0, 31.0f);
    EXPECT_EQ(b.exploded, 1);
    EXPECT_FLOAT_EQ(b.damage, 100.0f);
    EXPECT_FLOAT_EQ(b.damageRatio, 1.0f);
    // exploded is cleared by hand so that a second burst would show. It stays 0 because a ruined
    // boiler ignores blows.
    b.exploded = 0;
    d.applyDamage(2, 0, 50.0f); // already ruined: ignored
    EXPECT_EQ(b.exploded, 0);
    d.applyDamage(2, 7, 50.0f);  // no such boiler
    d.applyDamage(24, 0, 50.0f); // a bridge has no array
    // A kind beyond those handled must also do nothing.
    d.applyDamage(40, 0, 50.0f);
}

TEST(DeviceDamage, SimpleDevicesGoOutOfActionAtTheirHealth) {
    cUnitDevices d;
    d.dynamos.resize(1);
    d.dynamos[0].health = 10.0f;
    d.applyDamage(5, 0, 4.0f);
    EXPECT_EQ(d.dynamos[0].outOfAction, 0);
    // 4 + 6 reaches the health of 10, so the dynamo is out of action. Later blows leave the damage
    // clamped at 10.
    d.applyDamage(5, 0, 6.0f);
    EXPECT_EQ(d.dynamos[0].outOfAction, 1);
    EXPECT_FLOAT_EQ(d.dynamos[0].damage, 10.0f);
    d.applyDamage(5, 0, 6.0f);
    EXPECT_FLOAT_EQ(d.dynamos[0].damage, 10.0f);
    EXPECT_FLOAT_EQ(d.dynamos[0].damageRatio, 0.0f); // this kind keeps no ratio
    // A device of no health: no division anywhere.
    d.screws.resize(1);
    // Kind 4 addresses the screws. This screw has default, zero health.
    d.applyDamage(4, 0, 1.0f);
    EXPECT_TRUE(std::isfinite(d.screws[0].damageRatio));
    // At 5 of 10 damage the condition is 0.5. With zero health it is 0.99 rather than a division.
    EXPECT_FLOAT_EQ(deviceCondition(0.0f, 0.0f), 0.99f);
    EXPECT_FLOAT_EQ(deviceCondition(5.0f, 10.0f), 0.5f);
}

TEST(DeviceDamage, FunnelsFallKickedOnlyByHeavyBlows) {
    // A fixed seed keeps the random fall the same on every run.
    plat::seedRandom(3);
    struct Case {
        float blow;
        bool kicked;
    };
    for (const Case& c : {Case{30.0f, false}, Case{40.0f, true}}) {
        cUnitDevices d;
        d.funnels.resize(1);
        cUnitFunnel& f = d.funnels[0];
        f.health = 100.0f;
        // The damage is set so that each blow brings it to exactly 100. Only the blow of 40 gives
        // the funnel an upward kick.
        f.damage = 100.0f - c.blow;
        f.topPoint[1] = 20.0f;
        f.basePoint[1] = 8.0f;
        d.applyDamage(21, 0, c.blow);
        EXPECT_EQ(f.falling, 1);
        EXPECT_EQ(f.notYetReported, 1);
        EXPECT_EQ(f.velocity[1] > 0.0f, c.kicked) << c.blow;
        d.applyDamage(21, 0, 5.0f); // falling already: smoke from the base
        EXPECT_FLOAT_EQ(f.smokePoint[1], 8.0f);
    }
    cUnitDevices whole;
    whole.funnels.resize(1);
    whole.funnels[0].health = 100.0f;
    whole.funnels[0].topPoint[1] = 20.0f;
    // An undamaged funnel smokes from its top point.
    whole.applyDamage(21, 0, 10.0f);
    EXPECT_FLOAT_EQ(whole.funnels[0].smokePoint[1], 20.0f);
    EXPECT_EQ(whole.funnels[0].falling, 0);
}

TEST(DeviceDamage, MastsOnOneFrameFallTogether) {
    plat::seedRandom(5);
    cUnitDevices d;
    d.masts.resize(3);
    for (cUnitMast& m : d.masts) {
        m.health = 100.0f;
        m.visualOrFrame = 4;
    }
    d.masts[2].visualOrFrame = 5;
    d.masts[0].damage = 95.0f;
    // Index 4 picks every mast whose visualOrFrame is 4. Mast 2 is on frame 5 and is untouched.
    d.applyDamage(20, 4, 1.0f); // 96 %: nearly gone, falls; the other at 1 % stays
    EXPECT_EQ(d.masts[0].falling, 1);
    EXPECT_EQ(d.masts[1].falling, 0);
    EXPECT_EQ(d.masts[2].falling, 0);
    EXPECT_FLOAT_EQ(d.masts[0].velocity[1], 0.0f); // a light blow: no kick
    // Mast 1 goes from 1 to 100 under a heavy blow, so it falls and is kicked upward.
    d.applyDamage(20, 4, 99.0f);
    EXPECT_EQ(d.masts[1].falling, 1);
    EXPECT_GT(d.masts[1].velocity[1], 0.0f);
    EXPECT_FLOAT_EQ(d.masts[1].damage, 100.0f);
}

TEST(DeviceDamage, AFallingFunnelStaysFiniteForAnyStep) {
    for (float step : {0.001f, 0.04f, 1.0f, 16.0f}) {
        unitFallingPart part;
        plat::seedRandom(9);
        part.startFalling(50.0f, 100.0f, 3.92266f);
        float t = 0.0f;
        int steps = 0;
        // The loop is bounded by time, step count, tilt and sinking, so a stuck fall still ends
        // and fails the check below.
        while (t < 64.0f && !part.tilted() && part.displacement[1] > -10.0f && steps < 100000) {
            const plat::dx::Matrix m = part.fallStep(step, 100.0f);
            for (float v : {m._41, m._42, m._43, m._11})
                ASSERT_TRUE(std::isfinite(v)) << step;
            t += step;
            ++steps;
        }
        // It ends: below the deck or over on its side.
        EXPECT_TRUE(part.tilted() || part.displacement[1] <= -10.0f) << step;
    }
}

TEST(DeviceDamage, RangefinderPostsTrainByTheirKind) {
    cUnitRangefinderPost hand, optical;
    optical.rangefinderKind = 3;
    for (cUnitRangefinderPost* p : {&hand, &optical})
        p->wantedBearing = 1.0f;
    hand.train(0.1f);
    optical.train(0.1f);
    // Over 0.1 s, the default kind turns 0.25 and kind 3 turns 0.05.
    EXPECT_FLOAT_EQ(hand.bearing, 0.25f);
    EXPECT_FLOAT_EQ(optical.bearing, 0.05f);
    hand.train(10.0f);
    EXPECT_FLOAT_EQ(hand.bearing, 1.0f); // never past it
    optical.onTarget = 1;
    // A new target clears onTarget.
    optical.setTarget(12);
    EXPECT_EQ(optical.target, 12);
    EXPECT_EQ(optical.onTarget, 0);
    optical.busy = 1;
    // A busy post keeps its target.
    optical.setTarget(13);
    EXPECT_EQ(optical.target, 12);
}

} // namespace
