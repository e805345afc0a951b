// Squadrons and sides: membership, speed and station keeping, target distribution, ships dropping
// out and leaders replaced, and a squadron of eight sailing in column and in line of bearing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "tests/ships/ShipMotionFixture.h"

using namespace shipmotion;

namespace {

class Squadron : public ::testing::Test {
  protected:
    void SetUp() override { clearBattle(); }
    void TearDown() override { clearBattle(); }

    // Ships first .. first + n - 1 in one new squadron of the side, in a column heading north, one
    // interval plus a length apart.
    gameSquad& column(int side, int first, int n, float x = 0.0f, float spacing = 377.8f) {
        gameSide& s = gameSides[side];
        for (int i = 0; i < n; ++i)
            makeShip(first + i, x, -spacing * float(i), 0.0f, side);
        const int index = s.squadCount;
        s.addUnit(first);
        gameSquad& q = s.squads[index];
        for (int i = 1; i < n; ++i)
            q.addUnit(first + i);
        return q;
    }
};

TEST_F(Squadron, MembershipLimitsAndDissolving) {
    gameSquad& q = column(0, 0, 16);
    EXPECT_EQ(q.count, 16);
    EXPECT_EQ(q.leader, 0);
    EXPECT_EQ(gameUnits[0].squadLeader, 1);
    makeShip(16, 0, 1000, 0, 0);
    EXPECT_EQ(q.addUnit(16), -1);
    EXPECT_EQ(q.setLeader(16, true), -1);
    EXPECT_EQ(gameUnits[16].squadIndex, -1);
    // A new leader by the side: the member that was added again takes the lead.
    gameSides[0].addUnit(5);
    EXPECT_EQ(q.leader, 5);
    EXPECT_EQ(gameUnits[0].squadLeader, 0);
    EXPECT_EQ(gameUnits[5].squadLeader, 1);
    EXPECT_EQ(gameSides[0].squadCount, 1);

    gameSquad& three = column(1, 20, 3, 5000);
    three.removeShip(21);
    EXPECT_EQ(three.count, 2);
    EXPECT_EQ(gameUnits[22].tactic.positionInSquad, 1);
    EXPECT_EQ(gameUnits[21].squadIndex, -1);
    three.removeShip(99); // not a member
    EXPECT_EQ(three.count, 2);
    three.removeShip(20);
    EXPECT_EQ(three.count, 0);
    EXPECT_EQ(three.leader, -1);
    for (int s : {20, 22})
        EXPECT_EQ(gameUnits[s].squadIndex, -1) << s;
}

TEST_F(Squadron, ReorderingTheLine) {
    gameSquad& q = column(0, 0, 4);
    q.sortMembers();
    EXPECT_EQ(q.members[0], 3);
    EXPECT_EQ(gameUnits[3].tactic.positionInSquad, 0);
    EXPECT_EQ(gameUnits[0].tactic.positionInSquad, 3);
    std::int32_t position = 0;
    q.moveMember(position, true);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(q.members[1], 3);
    position = 3;
    q.moveMember(position, true); // the end of the line
    EXPECT_EQ(position, 3);
    // A member out of formation goes to the rear without a place.
    gameUnits[2].tactic.inSquad = 0;
    q.repack();
    EXPECT_EQ(q.members[3], 2);
    EXPECT_EQ(gameUnits[2].tactic.positionInSquad, -1);
}

TEST_F(Squadron, SquadronSpeedIsCappedBySlowestMemberAndKeepsItsSign) {
    gameSquad& q = column(0, 0, 3);
    for (int i = 0; i < 3; ++i)
        gameUnits[i].physics.maxSpeedAhead = i == 1 ? 8.5f : 12.0f;
    gameUnits[1].physics.maxSpeedAstern = -3.0f;
    q.freeManoeuvre = 0;
    q.speed = 8.0f;
    q.updateUnitsDirVel();
    EXPECT_NEAR(q.speed, 7.65f, 1e-4f);
    q.freeManoeuvre = 1;
    q.speed = 3.0f;
    q.updateUnitsDirVel();
    EXPECT_NEAR(q.speed, 7.65f, 1e-4f);
    q.speed = -4.0f;
    q.updateUnitsDirVel();
    EXPECT_NEAR(q.speed, -2.7f, 1e-4f);
    EXPECT_LT(gameUnits[0].devices.engineTelegraph, 0.0f);
}

TEST_F(Squadron, StationKeepingSpeeds) {
    // Column: a follower two intervals short of its station makes sqrt(2) times the squadron speed.
    gameSquad& q = column(0, 0, 2, 0.0f, 100.0f + 2.0f * 277.8f);
    q.interval = 277.8f;
    q.speed = 4.0f;
    q.updateOneUnitDirVel(0);
    const bool ahead = true;
    const float max1 = gameUnits[1].physics.getMaxSpeed(&ahead);
    EXPECT_NEAR(gameUnits[1].devices.engineTelegraph * max1, 4.0f * std::sqrt(2.0f), 0.01f);
    EXPECT_NEAR(gameUnits[1].physics.courseOrder, 0.0f, 1e-4f);

    // Line of bearing 90 degrees to starboard: the follower's station is one interval east of the
    // first ship and 25 s of squadron speed (the lead, 100 m) ahead; on it, the follower backs at
    // half speed; one lead short it makes the squadron speed, two leads short twice that.
    gameSquad& b = column(1, 10, 2, 5000.0f, 0.0f);
    b.applyOrder(false, 1, 3.0f, 0.0f, 300.0f);
    b.speed = 4.0f;
    struct Case {
        float behind, speed;
    } cases[] = {
        {0.0f, -2.0f}, {100.0f, 4.0f}, {175.0f, 4.0f + 0.75f * 0.75f * 0.75f * 4.0f}, {200.0f, 8.0f}};
    for (const Case& c : cases) {
        gameUnits[10].position = {5000.0f, 0.0f, 0.0f};
        gameUnits[11].position = {5300.0f, 0.0f, 100.0f - c.behind};
        b.updateOneUnitDirVel(10);
        const bool ahead = gameUnits[11].devices.engineTelegraph >= 0.0f;
        const float v = gameUnits[11].devices.engineTelegraph * gameUnits[11].physics.getMaxSpeed(&ahead);
        EXPECT_NEAR(v, c.speed, 0.01f) << c.behind << " m short";
    }
}

TEST_F(Squadron, TargetsAreSharedOut) {
    // Mode 4: every enemy ship gets its share, none gets two more than another.
    struct Case {
        int own, enemy;
    } cases[] = {{7, 3}, {8, 3}, {3, 5}, {4, 4}, {16, 6}};
    for (const Case& c : cases) {
        clearBattle();
        gameSquad& us = column(0, 0, c.own);
        column(1, 40, c.enemy, 20000.0f);
        us.mode = 4;
        gameUnits[0].fireControl.target = 40;
        us.distributeTargets();
        std::map<int, int> shares;
        for (int i = 0; i < c.own; ++i)
            ++shares[gameUnits[i].fireControl.target];
        int least = 99, most = 0;
        for (int e = 0; e < c.enemy; ++e) {
            least = std::min(least, shares[40 + e]);
            most = std::max(most, shares[40 + e]);
        }
        if (c.own >= c.enemy) {
            EXPECT_GE(least, 1) << c.own << " vs " << c.enemy;
        }
        EXPECT_LE(most - least, 1) << c.own << " vs " << c.enemy;
        for (int i = 0; i < c.own; ++i)
            EXPECT_EQ(gameUnits[i].ownTargetChoice, 0);
    }
    // 7 against 3, in line order: 0-2, 3-4, 5-6.
    clearBattle();
    gameSquad& us = column(0, 0, 7);
    column(1, 40, 3, 20000.0f);
    us.mode = 4;
    gameUnits[0].fireControl.target = 41;
    us.distributeTargets();
    const int expected[7] = {40, 40, 40, 41, 41, 42, 42};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(gameUnits[i].fireControl.target, expected[i]) << i;

    // Modes 2 and 3 aim at the head or the tail of the enemy line, by its formation.
    struct Aim {
        std::int8_t mode;
        std::int32_t formation;
        int aimed;
    } aims[] = {{2, 1, 40}, {2, 5, 42}, {3, 1, 42}, {3, 5, 40}};
    for (const Aim& a : aims) {
        gameSides[1].squads[0].formation = a.formation;
        us.mode = a.mode;
        us.targetShip = -1;
        us.distributeTargets();
        EXPECT_EQ(us.targetShip, a.aimed) << int(a.mode) << "/" << a.formation;
        EXPECT_EQ(gameUnits[6].fireControl.target, a.aimed);
    }
    // A target that sails alone is everybody's target.
    makeShip(60, 30000, 0, 0, 1);
    us.mode = 4;
    us.targetShip = -1;
    gameUnits[0].fireControl.target = 60;
    us.distributeTargets();
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(gameUnits[i].fireControl.target, 60);
}

TEST_F(Squadron, DamagedShipsDropOutAndLeaveAndTheLeadPasses) {
    gameSquad& q = column(0, 0, 4);
    q.interval = 1000.0f;
    // Efficiency 0.55: out of formation, still a member; 0.35: out of the squadron.
    gameUnits[2].devices.powerFactor = 0.55f;
    q.checkMembers();
    EXPECT_EQ(q.count, 4);
    EXPECT_EQ(gameUnits[2].tactic.inSquad, 0);
    EXPECT_EQ(q.members[3], 2);
    EXPECT_FLOAT_EQ(q.interval, 200.0f); // twice the longest hull in formation
    gameUnits[2].devices.powerFactor = 0.35f;
    q.checkMembers();
    EXPECT_EQ(q.count, 3);
    EXPECT_EQ(gameUnits[2].squadIndex, -1);
    // The leader sinks: the next ship leads.
    gameUnits[0].physics.isSinking = true;
    q.checkMembers();
    EXPECT_EQ(q.count, 2);
    EXPECT_EQ(q.leader, 1);
    EXPECT_EQ(gameUnits[1].squadLeader, 1);
    EXPECT_EQ(gameUnits[0].squadIndex, -1);

    // Damage in battle: the screws of the second ship are shot away and its own check drops it.
    gameSquad& r = column(1, 10, 3, 5000.0f);
    for (cUnitScrew& s : gameUnits[11].devices.screws)
        s.damageRatio = 0.7f;
    frame();
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(gameUnits[11].squadIndex, -1);
    EXPECT_EQ(r.findMember(11), -1);
    // A leader at half strength gives the lead to the first member that can still keep up.
    gameSquad& s = column(2, 20, 3, 10000.0f);
    for (cUnitScrew& sc : gameUnits[20].devices.screws)
        sc.damageRatio = 0.5f;
    frame();
    EXPECT_EQ(gameUnits[20].tactic.inSquad, 0);
    EXPECT_EQ(gameUnits[20].squadLeader, 0);
    EXPECT_EQ(s.leader, 21);
    EXPECT_EQ(s.members[0], 21);
}

TEST_F(Squadron, NoFormationOrderGivesANaNCourseOrSpeed) {
    struct Case {
        const char* what;
        std::int32_t formation;
        float speed, course, interval;
        bool samePlace;
    } cases[] = {
        {"column on one spot", 1, 5.0f, 0.0f, 200.0f, true},
        {"bearing on one spot", 3, 5.0f, 0.0f, 200.0f, true},
        {"interval 0", 1, 5.0f, 0.0f, 0.0f, false},
        {"speed not a number", 7, NAN, 1.0f, 200.0f, false},
        {"infinite speed", 1, INFINITY, 1.0f, 200.0f, false},
        {"course not a number", 2, 5.0f, NAN, 200.0f, false},
        {"stopped line of bearing", 4, 0.0f, 0.0f, 200.0f, false},
    };
    for (const Case& c : cases) {
        clearBattle();
        gameSquad& q = column(0, 0, 3, 0.0f, c.samePlace ? 0.0f : 300.0f);
        q.formation = c.formation;
        q.speed = c.speed;
        q.course = c.course;
        q.interval = c.interval;
        q.freeManoeuvre = 0;
        q.updateUnitsDirVel();
        run(6.0f);
        for (int i = 0; i < 3; ++i) {
            const cGameOneUnitData& u = gameUnits[i];
            EXPECT_TRUE(std::isfinite(u.physics.courseOrder)) << c.what << " ship " << i;
            EXPECT_TRUE(std::isfinite(u.physics.speedOrder)) << c.what << " ship " << i;
            EXPECT_TRUE(std::isfinite(u.devices.engineTelegraph)) << c.what << " ship " << i;
            EXPECT_TRUE(std::isfinite(u.position.x) && std::isfinite(u.position.z))
                << c.what << " ship " << i;
        }
        EXPECT_TRUE(std::isfinite(q.speed) && std::isfinite(q.course)) << c.what;
    }
}

TEST_F(Squadron, SidesAreClaimedOnce) {
    EXPECT_EQ(gameSides[1].claim(1, 2, 1), 1);
    EXPECT_EQ(gameSides[1].claim(1, 2, 0), 1);
    EXPECT_EQ(gameSides[1].claim(1, 3, 0), -1);
    EXPECT_EQ(gameSides[0].claim(7, 3, 0), -1);
    EXPECT_EQ(gameSides[1].player, 1);
    gameSides[1].addToList(5);
    EXPECT_EQ(gameSides[1].addToList(5), 0);
    gameSide::resetAll();
    EXPECT_EQ(gameSides[1].country, 0);
    EXPECT_EQ(gameSides[1].shipCount, 0);
}

// How far each follower lies from its column station behind the ship ahead: along the leader's
// track (the gap beyond the ideal) and across it.
struct ColumnError {
    float along = 0.0f, across = 0.0f, heading = 0.0f;
};

ColumnError columnError(const gameSquad& q, float course) {
    ColumnError worst;
    const float fx = std::sin(course), fz = std::cos(course);
    for (int i = 1; i < q.count; ++i) {
        const cGameOneUnitData& p = gameUnits[q.members[i - 1]];
        const cGameOneUnitData& f = gameUnits[q.members[i]];
        const float dx = p.position.x - f.position.x, dz = p.position.z - f.position.z;
        const float along = dx * fx + dz * fz, across = dx * fz - dz * fx;
        worst.along = std::max(worst.along, std::fabs(along - (q.interval + 100.0f)));
        worst.across = std::max(worst.across, std::fabs(across));
        worst.heading = std::max(worst.heading, std::fabs(angleDiff(f.physics.heading, course)));
    }
    return worst;
}

TEST_F(Squadron, EightShipsFormAColumnAndTurnInSuccessionAndTogether) {
    // Eight ships behind the leader, up to 90 m off its track and 80 m out of their places.
    gameSquad& q = column(0, 0, 8, 0.0f, 300.0f);
    for (int i = 1; i < 8; ++i) {
        const float dx = (i % 2 ? 1.0f : -1.0f) * 30.0f * float(i % 4);
        gameUnits[i].position.x += dx;
        gameUnits[i].model->placement._41 += dx;
    }
    q.freeManoeuvre = 0;
    q.applyOrder(false, 1, 1.0f, 0.0f, 200.0f);
    q.speed = 5.0f;
    // Ships gather and lose way over minutes: a squadron takes some twenty-five to close up.
    run(1500.0f);
    ColumnError e = columnError(q, 0.0f);
    EXPECT_LT(e.along, 80.0f);
    EXPECT_LT(e.across, 20.0f);
    EXPECT_LT(e.heading, 0.05f);

    // In succession: the leader turns 90 degrees to starboard; the last ship holds on northwards
    // until it reaches the turning point, and the line ends up one line on the new course.
    q.course = kPi / 2.0f;
    float waited = 0.0f;
    while (angleDiff(gameUnits[0].physics.heading, kPi / 2.0f) < -0.1f && waited < 300.0f) {
        run(5.0f);
        waited += 5.0f;
    }
    EXPECT_LT(waited, 300.0f) << "the leader turned";
    EXPECT_LT(std::fabs(angleDiff(gameUnits[7].physics.heading, 0.0f)), 0.1f)
        << "the last ship still runs north";
    run(2400.0f);
    e = columnError(q, kPi / 2.0f);
    // The rear closes up slowly after a turn: each turn costs the ships behind a little way.
    EXPECT_LT(e.along, 220.0f);
    EXPECT_LT(e.across, 20.0f);
    EXPECT_LT(e.heading, 0.05f);
    for (int i = 1; i < 8; ++i)
        EXPECT_LT(gameUnits[q.members[i]].position.x, gameUnits[q.members[i - 1]].position.x - 200.0f) << i;

    // Together: a line of bearing at right angles to starboard of a course south. Every ship turns
    // at once, and each ends one interval further west (on the bearing) from the first.
    float before[8];
    for (int i = 0; i < 8; ++i)
        before[i] = gameUnits[i].physics.heading;
    q.applyOrder(false, 1, 3.0f, kPi, 300.0f);
    run(30.0f);
    for (int i = 0; i < 8; ++i)
        EXPECT_GT(angleDiff(gameUnits[i].physics.heading, before[i]), 0.05f) << "ship " << i << " turning";
    run(2400.0f);
    const cGameOneUnitData& head = gameUnits[q.members[0]];
    for (int i = 1; i < 8; ++i) {
        const cGameOneUnitData& u = gameUnits[q.members[i]];
        const float east = u.position.x - head.position.x, north = u.position.z - head.position.z;
        EXPECT_NEAR(east, -float(i) * q.interval, 40.0f) << "ship " << i;
        EXPECT_NEAR(north, 0.0f, 60.0f) << "ship " << i;
        EXPECT_LT(std::fabs(angleDiff(u.physics.heading, kPi)), 0.05f) << "ship " << i;
    }
}

TEST_F(Squadron, AColumnFollowingALeaderThatYawsDoesNotWeaveWiderThanHer) {
    // A leader steering a zigzag of six degrees either side of north, a leg every two minutes: the ships
    // behind follow her wake; none may swing much further off north than she does, the rear no more than
    // the van.
    gameSquad& q = column(0, 0, 8, 0.0f, 300.0f);
    q.freeManoeuvre = 0;
    q.applyOrder(false, 1, 1.0f, 0.0f, 200.0f);
    q.speed = 5.0f;
    run(900.0f);
    constexpr float kLeg = 0.1f;
    float swing[8] = {};
    for (int leg = 0; leg < 16; ++leg) {
        q.course = leg % 2 ? -kLeg : kLeg;
        for (int k = 0; k < 24; ++k) {
            run(5.0f);
            if (leg < 6) continue; // settled after a few legs
            for (int i = 0; i < 8; ++i)
                swing[i] =
                    std::max(swing[i], std::fabs(angleDiff(gameUnits[q.members[i]].physics.heading, 0.0f)));
        }
    }
    ASSERT_GT(swing[0], 0.5f * kLeg) << "the leader zigzags";
    for (int i = 1; i < 8; ++i)
        EXPECT_LT(swing[i], swing[0] + 0.05f)
            << "ship " << i << " swings " << swing[i] << ", the leader " << swing[0];
}

} // namespace
