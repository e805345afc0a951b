// The power plant: coal to steam, engines to screws, the helm to the rudders, pumps by their power
// source, and the status counts.
#include <gtest/gtest.h>

#include <cmath>

#include "common/ships/cUnitDevices.h"

namespace {

// Two boilers fed from two bunkers through one funnel, two engines on two screws, one rudder, a
// dynamo and two pumps.
cUnitDevices plant() {
    cUnitDevices d;
    d.funnels.resize(1);
    d.funnels[0].health = 10.0f;
    d.funnels[0].boilers = {0, 1};
    d.bunkers.resize(2);
    d.bunkers[0].health = 300.0f;
    d.bunkers[1].health = 100.0f;
    d.boilers.resize(2);
    for (cUnitBoiler& b : d.boilers) {
        b.links = {{0, 0.0f}, {1, 0.0f}};
        b.funnel = 0;
    }
    d.screws.resize(2);
    d.screws[0].position[0] = -2.0f;
    d.screws[1].position[0] = 2.0f;
    for (cUnitScrew& s : d.screws)
        s.fullThrottleSpeed = 12.0f;
    d.steamEngines.resize(2);
    for (int i = 0; i < 2; ++i) {
        d.steamEngines[std::size_t(i)].screws = {i};
        d.steamEngines[std::size_t(i)].maximumOutput = 12.0f;
        d.steamEngines[std::size_t(i)].turningRate = 2.0f;
    }
    d.rudders.resize(1);
    cUnitRudder& r = d.rudders[0];
    r.health = 8.0f;
    r.minimumAngle = -0.6f;
    r.maximumAngle = 0.6f;
    r.turningRate = 0.1f;
    r.position[2] = -60.0f;
    d.dynamos.resize(1);
    d.pumps.resize(2);
    d.pumps[0].capacity = 0.5f;
    d.pumps[0].powerSource = 1; // hand
    d.pumps[1].capacity = 1.0f;
    d.pumps[1].powerSource = 4; // electric
    d.initPowerPlant(400.0f, 800.0f, 4.0f, 1.0f, 1.0f);
    return d;
}

TEST(PowerPlant, CoalIsSharedByBunkerVolume) {
    cUnitDevices d = plant();
    EXPECT_FLOAT_EQ(d.bunkers[0].capacity, 600000.0f);
    EXPECT_DOUBLE_EQ(d.bunkers[1].coal, 100000.0);
    // 4 t an hour of Welsh coal, kept in kilograms a second of coal of 30 MJ/kg.
    EXPECT_FLOAT_EQ(d.boilers[0].consumptionRating, 4.0f / 3.6f * 1.2f / 2.0f);
    EXPECT_FLOAT_EQ(d.fuelDrawFactor, 30.0f);
    EXPECT_FLOAT_EQ(d.smokeFactor, 0.5f);
}

TEST(PowerPlant, FullAheadRaisesSteamAndTurnsTheScrews) {
    cUnitDevices d = plant();
    d.setBoilerLevels(0.2f);
    d.startPowerPlant(1.0f);
    EXPECT_EQ(d.steamAvailable, 1);
    EXPECT_EQ(d.electricPower, 1);
    EXPECT_EQ(d.propulsionLost, 0);
    EXPECT_EQ(d.steeringLost, 0);
    EXPECT_FLOAT_EQ(d.screws[0].shaftSpeed, 12.0f);
    EXPECT_GT(d.powerFactor, 0.0f);
    EXPECT_FLOAT_EQ(d.pumpingCapacity, 1.5f);
    const float coalBefore = d.coalOnBoard;
    for (int i = 0; i < 600; ++i) {
        d.balancePowerPlant();
        d.update(1.0f, plat::dx::MatrixIdentity());
    }
    EXPECT_LT(d.coalOnBoard, coalBefore);
    EXPECT_GT(d.coalUse, 0.0f);
    EXPECT_NEAR(d.screws[1].shaftSpeed, d.steamEngines[1].wantedOutput, 1e-4f);
    EXPECT_GT(d.funnels[0].smoke, 0.0f);
    EXPECT_GT(d.boilerLevel, 0.0f);
    // Stopped: engines run down, and the boilers fall back by 0.001 a second.
    d.setThrottle(0.0f);
    d.balancePowerPlant();
    const float level = d.boilers[0].level;
    d.update(1.0f, plat::dx::MatrixIdentity());
    EXPECT_NEAR(d.boilers[0].level, level - 0.001f, 1e-6f);
    EXPECT_NEAR(d.boilers[0].consumption, 0.1f * d.boilers[0].consumptionRating, 1e-6f);
}

TEST(PowerPlant, CoalBurntFollowsGameTimeNotFrames) {
    // Ten seconds at full power in 10 frames and in 600: the same coal is gone.
    double burnt[2] = {};
    const int frames[2] = {10, 600};
    for (int run = 0; run < 2; ++run) {
        cUnitDevices d = plant();
        d.setBoilerLevels(1.0f);
        d.startPowerPlant(1.0f);
        const double before = d.bunkers[0].coal + d.bunkers[1].coal;
        const float step = 10.0f / float(frames[run]);
        for (int i = 0; i < frames[run]; ++i) {
            d.balancePowerPlant();
            d.update(step, plat::dx::MatrixIdentity());
        }
        burnt[run] = before - (d.bunkers[0].coal + d.bunkers[1].coal);
    }
    EXPECT_GT(burnt[0], 0.0);
    EXPECT_NEAR(burnt[1], burnt[0], 0.01 * burnt[0]);
}

// Coal burnt in an hour of steady running, with a given telegraph, fuel heat and bunker links a boiler.
double coalAnHour(float telegraph, float heat, int linksPerBoiler) {
    cUnitDevices d = plant();
    d.initPowerPlant(400.0f, 800.0f, 4.0f, heat, 1.0f);
    for (cUnitBoiler& b : d.boilers)
        b.links.resize(std::size_t(linksPerBoiler));
    d.setBoilerLevels(telegraph);
    d.startPowerPlant(telegraph);
    for (int i = 0; i < 60; ++i) { // the levels settle
        d.balancePowerPlant();
        d.update(1.0f, plat::dx::MatrixIdentity());
    }
    const double before = d.bunkers[0].coal + d.bunkers[1].coal;
    for (int i = 0; i < 3600; ++i) {
        d.balancePowerPlant();
        d.update(1.0f, plat::dx::MatrixIdentity());
    }
    // What the hour took agrees with the rate the plant reports.
    EXPECT_NEAR(d.coalUse, (before - (d.bunkers[0].coal + d.bunkers[1].coal)) / 1000.0, 0.01);
    return (before - (d.bunkers[0].coal + d.bunkers[1].coal)) / 1000.0;
}

TEST(PowerPlant, CoalRules) {
    // The rated use, in tonnes an hour at full power with Welsh coal (36 MJ/kg).
    EXPECT_NEAR(coalAnHour(1.0f, 36.0f, 2), 4.0, 0.04);
    // Stopped, the fires are banked: a tenth, not the full rate.
    EXPECT_NEAR(coalAnHour(0.0f, 36.0f, 2), 0.4, 0.01);
    // Half ahead burns less than full.
    const double half = coalAnHour(0.5f, 36.0f, 2);
    EXPECT_GT(half, 0.4);
    EXPECT_LT(half, 2.5);
    // A boiler burns the same whether one bunker feeds it or two.
    EXPECT_NEAR(coalAnHour(1.0f, 36.0f, 1), 4.0, 0.04);
    // A poorer coal is burnt in greater weight for the same steam.
    EXPECT_NEAR(coalAnHour(1.0f, 29.3f, 2), 4.0 * 36.0 / 29.3, 0.05);
}

TEST(PowerPlant, EmptyBunkersLeaveNoSteamNoPowerAndNoWay) {
    cUnitDevices d = plant();
    for (cUnitBunker& b : d.bunkers)
        b.coal = 0.0f;
    d.startPowerPlant(1.0f);
    EXPECT_EQ(d.steamAvailable, 0);
    EXPECT_FLOAT_EQ(d.steamLevel, 0.0f);
    EXPECT_FLOAT_EQ(d.powerFactor, 0.0f);
    EXPECT_EQ(d.propulsionLost, 1);
    EXPECT_EQ(d.electricPower, 0);
    EXPECT_FLOAT_EQ(d.pumpingCapacity, 0.5f); // the hand pump still works
    EXPECT_EQ(d.pumps[1].works, 0);
}

TEST(PowerPlant, TheWeakestEngineSetsThePace) {
    cUnitDevices d = plant();
    d.steamEngines[0].damageRatio = 0.4f; // 0.6
    d.steamEngines[1].damageRatio = 0.1f; // 0.9 -> 0.6 + 1 - 0.9 = 0.7
    d.setThrottle(1.0f);
    d.balancePowerPlant();
    const float steam = d.steamLevel;
    EXPECT_NEAR(d.steamEngines[0].availablePower, 0.6f * steam, 1e-5f);
    EXPECT_NEAR(d.steamEngines[1].availablePower, 0.7f * steam, 1e-5f);
}

TEST(PowerPlant, UnequalScrewsTurnTheShip) {
    cUnitDevices d = plant();
    d.startPowerPlant(1.0f);
    d.update(0.0f, plat::dx::MatrixIdentity());
    EXPECT_FLOAT_EQ(d.thrustTurning, 0.0f);
    d.steamEngines[1].wantedOutput = d.steamEngines[1].output = 0.0f;
    d.update(0.0f, plat::dx::MatrixIdentity());
    EXPECT_FLOAT_EQ(std::fabs(d.thrustTurning), 0.75f * 0.6f);
}

TEST(PowerPlant, HelmAndRudders) {
    cUnitDevices d = plant();
    d.helmCommand = 0.5f;
    d.applyHelm();
    EXPECT_FLOAT_EQ(d.rudders[0].wantedAngle, 0.3f);
    d.rudders[0].forwardFacing = 1;
    d.applyHelm();
    EXPECT_FLOAT_EQ(d.rudders[0].wantedAngle, -0.3f);
    d.rudders[0].forwardFacing = 0;
    d.applyHelm();
    d.update(1.0f, plat::dx::MatrixIdentity()); // 0.1 rad a second
    EXPECT_FLOAT_EQ(d.rudders[0].angle, 0.1f);
    EXPECT_FLOAT_EQ(d.rudderMotion, 0.1f);
    EXPECT_NEAR(d.rudderPosition, 0.0f, 1e-6f); // measured before it moved
    d.balancePowerPlant();
    EXPECT_NE(d.rudders[0].across, 0.0f);
    d.rudders[0].outOfAction = 1;
    d.balancePowerPlant();
    EXPECT_EQ(d.steeringLost, 1);
    d.update(1.0f, plat::dx::MatrixIdentity());
    EXPECT_FLOAT_EQ(d.rudderPosition, d.helmCommand);
}

TEST(PowerPlant, StatusCounts) {
    cUnitDevices d = plant();
    d.boilers[0].outOfAction = 1;
    d.screws[1].damageRatio = 0.8f;
    std::int32_t intact = -1, damaged = -1;
    EXPECT_EQ(d.countBoilers(intact, damaged), 2);
    EXPECT_EQ(intact, 1);
    EXPECT_EQ(damaged, 1);
    EXPECT_EQ(d.countPropellers(intact, damaged), 2);
    EXPECT_EQ(damaged, 1);
    d.screws[0].outOfAction = 1; // propellers count by damage only
    d.countPropellers(intact, damaged);
    EXPECT_EQ(damaged, 1);
    EXPECT_EQ(d.countRangefinderPosts(intact, damaged), 0);
    EXPECT_EQ(intact, 0);
    d.release();
    EXPECT_EQ(d.countPumps(intact, damaged), 0);
    EXPECT_TRUE(d.boilers.empty());
}

} // namespace
