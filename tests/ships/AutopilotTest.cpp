// The autopilot: ships on collision courses give way, a faster squadron mate slows for the ship
// ahead, the 5 s decisions, the player's own ship, and the tactic's order list and engagement.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ships/ShipMotionFixture.h"

using namespace shipmotion;

namespace {

class Autopilot : public ::testing::Test {
  protected:
    void SetUp() override { clearBattle(); }
    void TearDown() override { clearBattle(); }
};

void fullAhead(cGameOneUnitData& u, float speed) {
    u.setSpeedOrder(&speed);
}

TEST_F(Autopilot, ShipsOnCollisionCoursesTurnAwayAndNeverTouch) {
    struct Case {
        const char* what;
        float ax, az, ah, bx, bz, bh;
    } cases[] = {
        {"end on", 0, -1500, 0, 0, 1500, kPi},
        {"crossing", 0, -1500, 0, -1500, 0, kPi / 2.0f},
        {"fine on the bow", 0, -1500, 0, -750, 1299, 5.0f * kPi / 6.0f},
    };
    for (const Case& c : cases) {
        clearBattle();
        cGameOneUnitData& a = makeShip(0, c.ax, c.az, c.ah, 0);
        cGameOneUnitData& b = makeShip(1, c.bx, c.bz, c.bh, 1);
        fullAhead(a, 7.0f);
        fullAhead(b, 7.0f);
        run(60.0f); // way on, still far apart
        float closest = distance(a, b);
        bool touched = false;
        bool aTurned = false, bTurned = false;
        for (float t = 0.0f; t < 600.0f; t += kFrame) {
            frame();
            closest = std::min(closest, distance(a, b));
            touched = touched || hullsTouch(a, b);
            aTurned = aTurned || std::fabs(angleDiff(a.physics.heading, c.ah)) > 0.3f;
            bTurned = bTurned || std::fabs(angleDiff(b.physics.heading, c.bh)) > 0.3f;
        }
        EXPECT_FALSE(touched) << c.what << ", closest " << closest;
        EXPECT_TRUE(aTurned && bTurned) << c.what;
        EXPECT_TRUE(std::isfinite(a.physics.courseOrder) && std::isfinite(b.physics.courseOrder));
    }
}

TEST_F(Autopilot, AFasterMateSlowsForTheShipAheadButNotForTheOneAstern) {
    // Three ships of one squadron on one track; the middle one orders more speed than the leader
    // makes. The autopilot's decisions are kept away (power above 0.1 only looks ahead).
    struct Case {
        float gap, telegraph;
    } cases[] = {{80.0f, 0.3f}, {120.0f, 0.7f}, {180.0f, 0.9f}, {260.0f, 1.0f}};
    for (const Case& c : cases) {
        clearBattle();
        cGameOneUnitData& lead = makeShip(0, 0, 0, 0, 0);
        cGameOneUnitData& mid = makeShip(1, 0, -(c.gap + 100.0f), 0, 0);
        cGameOneUnitData& aft = makeShip(2, 0, -(c.gap + 100.0f) - 120.0f, 0, 0);
        gameSides[0].addUnit(0);
        gameSquad& q = gameSides[0].squads[0];
        q.addUnit(1);
        q.addUnit(2);
        q.interval = 200.0f;
        for (cGameOneUnitData* u : {&lead, &mid, &aft}) {
            u->physics.speed = 4.0f;
            u->physics.motionDirection = {0, 0, 1};
        }
        const float full = 1.0f;
        mid.setEngineOrder(&full);
        const bool ahead = true;
        mid.physics.speedOrder = mid.physics.getMaxSpeed(&ahead);
        aft.setEngineOrder(&full);
        aft.physics.speedOrder = mid.physics.speedOrder;
        EXPECT_FALSE(mid.avoidCollisions()) << "a mate's slowing chooses no course";
        EXPECT_NEAR(mid.devices.engineTelegraph, c.telegraph, 1e-6f) << "gap " << c.gap;
        // The ship astern, faster still, is no reason for the middle one to do anything; it slows
        // for the middle one itself.
        aft.avoidCollisions();
        EXPECT_LT(aft.devices.engineTelegraph, 1.0f);
    }
}

TEST_F(Autopilot, DecisionsEveryFiveSecondsAndThePlayersShip) {
    cGameOneUnitData& u = makeShip(0, 0, 0, 0, 0);
    u.autopilotTimer = 12.3f;
    const float none = 0.0f;
    u.autopilot(&none);
    EXPECT_NEAR(u.autopilotTimer, 2.3f, 1e-5f);
    // The player's own ship, leading nothing, is left to the player: no timer, no look-ahead.
    u.selected = 1;
    const float step = 1.0f;
    u.autopilot(&step);
    EXPECT_NEAR(u.autopilotTimer, 2.3f, 1e-5f);
    cGameOneUnitData& other = makeShip(1, 0, 800, kPi, 1);
    u.physics.speed = other.physics.speed = 6.0f;
    u.physics.speedOrder = other.physics.speedOrder = 6.0f;
    EXPECT_FALSE(u.avoidCollisions());
    // Leading a squadron it steers the line, and looks ahead for it.
    makeShip(2, 0, -400, 0, 0);
    gameSides[0].addUnit(0);
    gameSides[0].squads[0].addUnit(2);
    ASSERT_EQ(u.squadLeader, 1);
    EXPECT_TRUE(u.avoidCollisions());
    u.autopilot(&step);
    EXPECT_NEAR(u.autopilotTimer, 2.3f, 1e-5f) << "an avoiding frame leaves the timer";
    // Below 0.1 m/s nothing is avoided.
    u.physics.speed = 0.05f;
    EXPECT_FALSE(u.avoidCollisions());
}

TEST_F(Autopilot, OrderListIsWorkedThrough) {
    cGameOneUnitData& u = makeShip(0, 0, 0, 0, 0);
    u.gunnery.hasGuns = 1;
    makeShip(7, 5000, 0, 0, 1); // an enemy
    makeShip(3, -500, 0, 0, 0); // a ship of her side
    cUnitTactic& t = u.tactic;
    unitOrder o;
    o.kind = 9; // removed at once; the last order takes its place in the same pass
    t.orders.push_back(o);
    o.kind = 1; // kept
    t.orders.push_back(o);
    o.kind = 5; // gun target
    o.argument = 7;
    t.orders.push_back(o);
    t.executeOrders(0);
    EXPECT_EQ(u.fireControl.target, 7);
    ASSERT_EQ(t.orders.size(), 2u);
    EXPECT_EQ(t.orders[0].kind, 5);
    EXPECT_EQ(t.orders[1].kind, 1);
    // A target order naming herself (an argument left at 0), a ship of her side or an empty slot is not
    // taken: she keeps the enemy.
    for (int named : {0, 3, 60}) {
        t.orders.assign(1, o);
        t.orders[0].argument = named;
        t.executeOrders(0);
        EXPECT_EQ(u.fireControl.target, 7) << "order to fire at slot " << named;
    }

    // Steering to a point: a course step towards it; within the ship's length, the final course.
    t.orders.clear();
    o = unitOrder{};
    o.kind = 12;
    o.point = {1000.0f, 0.0f, 10.0f}; // abeam to starboard
    o.finalCourse = 1.0f;
    t.orders.push_back(o);
    t.executeOrders(0);
    EXPECT_NEAR(u.physics.courseOrder, 0.75f * kPi / 16.0f, 1e-5f);
    EXPECT_EQ(t.orders[0].kind, 0);
    t.executeOrders(0);
    EXPECT_TRUE(t.orders.empty());
    o.point = {30.0f, 0.0f, 20.0f};
    t.orders.push_back(o);
    t.executeOrders(0);
    EXPECT_FLOAT_EQ(u.physics.courseOrder, 1.0f);
    // Turning towards a point ahead of a stopped ship leaves a course in [0, 2 pi).
    o.kind = 11;
    o.point = {-500.0f, 0.0f, 500.0f};
    t.orders.assign(1, o);
    t.executeOrders(0);
    EXPECT_NEAR(u.physics.courseOrder, 1.75f * kPi, 1e-5f);
}

TEST(EngageTurn, BringsTheTargetTowardsTheBeamAtTheRange) {
    // d is the reference course minus the target's bearing: positive with the target to port.
    struct Case {
        float dist, d, turn;
    } cases[] = {
        {2500.0f, 0.3f, 0.5f},   // too close, target fine on the port bow: turn away
        {2500.0f, -2.0f, -0.5f}, // too close, on the starboard quarter: still away
        {2500.0f, -2.5f, 0.0f},  // too close but already astern
        {6000.0f, 1.0f, -0.5f},  // too far: towards it
        {6000.0f, 0.5f, 0.0f},   // too far, already fine on the bow
        {4000.0f, 0.2f, 0.5f},   // in range, forward of the beam: open out to the beam
        {4000.0f, -2.5f, 0.5f},  // in range, abaft the starboard beam: back towards it
        {4000.0f, 1.6f, 0.0f},   // on the beam
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(engageTurn(c.dist, 4000.0f, c.d), c.turn) << c.dist << " m, d " << c.d;
}

TEST_F(Autopilot, NoTargetOrNoGunsMeansNoManoeuvre) {
    // An unarmed ship has no range to fight at; it must not turn away from its target for ever.
    cGameOneUnitData& u = makeShip(0, 0, 0, 0, 0);
    makeShip(1, 0, 1500, 0, 1);
    u.fireControl.target = 1;
    u.gunnery.hasGuns = 1; // it had guns; none is usable now
    u.physics.courseOrder = 0.4f;
    const float half = 0.5f;
    u.setEngineOrder(&half);
    for (int i = 0; i < 4; ++i)
        u.tactic.engage(0);
    EXPECT_FLOAT_EQ(u.physics.courseOrder, 0.4f);
    EXPECT_FLOAT_EQ(u.devices.engineTelegraph, 0.5f);
    // A leader without a target still sets its squadron going.
    cGameOneUnitData& l = makeShip(2, 5000, 0, 0, 0);
    makeShip(3, 5000, -300, 0, 0);
    gameSides[0].addUnit(2);
    gameSquad& q = gameSides[0].squads[0];
    q.addUnit(3);
    q.freeManoeuvre = 0;
    q.speed = 4.5f;
    q.course = 1.0f;
    l.tactic.engage(2);
    EXPECT_FLOAT_EQ(l.physics.courseOrder, 1.0f);
    EXPECT_NEAR(l.devices.engineTelegraph * 9.0f, 4.5f, 1e-4f);
}

} // namespace
