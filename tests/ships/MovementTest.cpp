// Course, speed and engine orders, and the per-frame movement: the ship answers its helm and
// telegraph, its screws give thrust by their immersion, and it reports lost and restored propulsion.
#include <gtest/gtest.h>

#include <cmath>

#include "common/core/cSysFiles.h"
#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/sound/dx_sound.h"
#include "tests/support/ScopedSoundService.h"
#include "common/ships/cGameHistory.h"
#include "tests/ships/ShipMotionFixture.h"
#include "tests/ships/ShipsTestSupport.h"

using namespace shipmotion;

namespace {

class Movement : public ::testing::Test {
  protected:
    void SetUp() override { clearBattle(); }
    void TearDown() override {
        clearBattle();
        unitSeaHeights = saved;
    }
    seaHeightQuery saved = unitSeaHeights;
};

TEST_F(Movement, CourseOrdersWrapAndAreRefusedWithoutSteering) {
    cGameOneUnitData& u = makeShip(0, 0, 0, 0);
    struct Case {
        float start, steps, expected;
    } cases[] = {
        {0.0f, -1.0f, 2.0f * kPi - kPi / 16.0f},
        {1.0f, 0.0f, 1.0f},
        {2.0f * kPi - 0.1f, 2.0f, 2.0f * kPi - 0.1f + kPi / 8.0f - 2.0f * kPi},
        {0.5f, NAN, 0.5f},
    };
    for (const Case& c : cases) {
        u.physics.courseOrder = c.start;
        u.stepCourseOrder(&c.steps);
        EXPECT_NEAR(u.physics.courseOrder, c.expected, 1e-5f) << c.start << " + " << c.steps;
    }
    u.setCourseOrder(2.0f * kPi);
    EXPECT_FLOAT_EQ(u.physics.courseOrder, 0.0f);
    u.setCourseOrder(-kPi / 2.0f);
    EXPECT_NEAR(u.physics.courseOrder, 1.5f * kPi, 1e-5f);
    u.setCourseOrder(NAN);
    EXPECT_NEAR(u.physics.courseOrder, 1.5f * kPi, 1e-5f);
    u.steeringLost = 1;
    u.setCourseOrder(1.0f);
    const float one = 1.0f;
    u.stepCourseOrder(&one);
    EXPECT_NEAR(u.physics.courseOrder, 1.5f * kPi, 1e-5f);
}

TEST_F(Movement, SpeedOrdersSetTheTelegraph) {
    cGameOneUnitData& u = makeShip(0, 0, 0, 0);
    const float max = u.physics.getMaxSpeed(&(const bool&)true);
    ASSERT_GT(max, 0.0f);
    float v = max / 2.0f;
    u.setSpeedOrder(&v);
    EXPECT_FLOAT_EQ(u.devices.engineTelegraph, 0.5f);
    v = 10.0f * max;
    u.setSpeedOrder(&v);
    EXPECT_FLOAT_EQ(u.devices.engineTelegraph, 1.0f);
    for (float bad : {NAN, INFINITY}) {
        u.setSpeedOrder(&bad);
        EXPECT_FLOAT_EQ(u.devices.engineTelegraph, 0.0f) << bad;
    }
    // A step of exactly 0 clears the speed order and leaves the telegraph for the next frame.
    u.devices.setThrottle(0.5f);
    u.physics.speedOrder = 3.0f;
    const float zero = 0.0f;
    u.changeSpeedOrder(&zero);
    EXPECT_FLOAT_EQ(u.physics.speedOrder, 0.0f);
    EXPECT_FLOAT_EQ(u.devices.engineTelegraph, 0.5f);
    frame();
    EXPECT_NEAR(u.physics.speedOrder, 0.5f * u.physics.getMaxSpeed(&(const bool&)true), 1e-4f);
    // Astern on a ship without astern power: the limit becomes 0 and so does the telegraph.
    u.physics.canGoAstern = false;
    v = -2.0f;
    u.setSpeedOrder(&v);
    EXPECT_FLOAT_EQ(u.physics.maxSpeedAstern, 0.0f);
    EXPECT_FLOAT_EQ(u.devices.engineTelegraph, 0.0f);
}

TEST_F(Movement, ReachesTheOrderedCourseAndSpeedAndHoldsThem) {
    cGameOneUnitData& u = makeShip(0, 0, 0, 0);
    const float wanted = 6.0f;
    u.setSpeedOrder(&wanted);
    u.setCourseOrder(kPi / 2.0f);
    // From rest a ship gathers her way over minutes, and turns only as fast as she runs.
    run(900.0f);
    EXPECT_NEAR(angleDiff(u.physics.heading, kPi / 2.0f), 0.0f, 0.02f);
    EXPECT_NEAR(u.physics.speed, wanted, 0.3f);
    // The ship went the way it was ordered: the model carried it east.
    EXPECT_GT(u.position.x, 600.0f);
    EXPECT_FLOAT_EQ(u.model->placement._41, u.position.x);
    float worstHeading = 0.0f, worstSpeed = 0.0f;
    for (int i = 0; i < 60; ++i) {
        run(1.0f);
        worstHeading = std::max(worstHeading, std::fabs(angleDiff(u.physics.heading, kPi / 2.0f)));
        worstSpeed = std::max(worstSpeed, std::fabs(u.physics.speed - wanted));
    }
    EXPECT_LT(worstHeading, 0.02f);
    EXPECT_LT(worstSpeed, 0.3f);
    // A turn the other way, across north, takes the short way round.
    u.setCourseOrder(-kPi / 4.0f);
    run(30.0f);
    EXPECT_LT(angleDiff(u.physics.heading, kPi / 2.0f), -0.3f) << "turned to port";
    run(150.0f);
    EXPECT_NEAR(angleDiff(u.physics.heading, 1.75f * kPi), 0.0f, 0.03f);
}

TEST_F(Movement, HelmRulesOnAndNearTheCourse) {
    cGameOneUnitData& a = makeShip(0, 0, 0, 1.0f);
    cGameOneUnitData& b = makeShip(1, 5000, 0, 1.0f);
    ASSERT_GT(a.devices.rudderRate, 0.0f);
    // Exactly on course: the helm is cleared.
    a.devices.helmCommand = 0.4f;
    a.physics.courseOrder = a.physics.heading;
    frame();
    EXPECT_FLOAT_EQ(a.devices.helmCommand, 0.0f);
    // Within the dead band, also across north: the helm is left alone.
    a.physics.heading = 2.0f * kPi - 0.001f;
    a.physics.courseOrder = 0.0005f;
    a.devices.helmCommand = 0.3f;
    const float zeroStep = 1e-6f, pause = 0.0f;
    a.updateMovement(nullptr, &zeroStep, &pause);
    EXPECT_NEAR(a.devices.helmCommand, 0.3f, 1e-6f);
    // Two like ships under way, one of them leading a squadron, ordered the same small turn: they put the
    // helm over alike; in the last seconds of the turn at the rate they have, both ease it and the leader
    // twice as hard.
    const float full = 1.0f;
    for (cGameOneUnitData* u : {&a, &b}) {
        u->physics.heading = u->physics.courseOrder = 1.0f;
        u->devices.helmCommand = 0.0f;
        u->setEngineOrder(&full);
    }
    run(120.0f);
    ASSERT_GT(a.physics.speed, 3.0f);
    a.setCourseOrder(1.2f);
    b.setCourseOrder(1.2f);
    b.squadLeader = 1;
    frame();
    ASSERT_LT(a.devices.helmCommand, 0.0f);
    EXPECT_FLOAT_EQ(b.devices.helmCommand, a.devices.helmCommand) << "short of the last seconds";
    b.squadLeader = 0;
    float left = 1e9f;
    for (int i = 0; i < 3000 && left >= 5.0f; ++i) {
        frame();
        // The rate of the last of the pieces the physics cut the frame into.
        const float piece = kFrame / std::ceil(kFrame / cUnitPhisic::kLongestStep);
        const float rate = std::fabs(a.physics.yawStep) / piece;
        left = rate > 0.0f ? std::fabs(angleDiff(1.2f, a.physics.heading)) / rate : 1e9f;
    }
    ASSERT_LT(left, 5.0f) << "she turns";
    ASSERT_FLOAT_EQ(b.physics.heading, a.physics.heading);
    b.squadLeader = 1;
    frame();
    ASSERT_LT(a.devices.helmCommand, 0.0f);
    EXPECT_NEAR(b.devices.helmCommand, a.devices.helmCommand / 2.0f, 1e-6f);
}

TEST_F(Movement, ScrewsThrustByTheirImmersion) {
    cGameOneUnitData& u = makeShip(0, 0, 0, 0);
    const float full = 1.0f;
    u.setEngineOrder(&full);
    run(30.0f);
    static float seaLevel;
    unitSeaHeights = [](int count, float* points) {
        for (int i = 0; i < count; ++i)
            points[i * 3 + 1] = seaLevel;
    };
    // The screws' axis lies 4 m down (their diameter is 3 m).
    struct Case {
        float sea, immersed;
    } cases[] = {{-10.0f, 0.0f}, {-4.0f, 0.5f}, {5.0f, 1.0f}};
    for (const Case& c : cases) {
        seaLevel = c.sea;
        u.physics.heave = 0.0f;
        u.updateMovement(nullptr, &(const float&)kFrame, &full);
        for (int i = 0; i < 2; ++i) {
            const cUnitScrew& s = u.devices.screws[std::size_t(i)];
            EXPECT_NEAR(s.immersed, c.immersed, 0.05f) << "sea " << c.sea;
            EXPECT_NEAR(u.physics.screwThrust[i], c.immersed * s.shaftSpeed / s.fullThrottleSpeed, 0.05f);
        }
    }
}

TEST_F(Movement, LostAndRestoredPropulsionIsReported) {
    cGameOneUnitData& u = makeShip(0, 0, 0, 0);
    const std::size_t entries = gameHistory.allEntries().size();
    const std::size_t mark = shipstest::logMark();
    for (cUnitScrew& s : u.devices.screws)
        s.damageRatio = 1.0f;
    frame();
    EXPECT_EQ(u.propulsionLost, 1);
    ASSERT_EQ(gameHistory.allEntries().size(), entries + 1);
    for (cUnitScrew& s : u.devices.screws)
        s.damageRatio = 0.0f;
    frame();
    EXPECT_EQ(u.propulsionLost, 0);
    ASSERT_EQ(gameHistory.allEntries().size(), entries + 2);
    const std::string log = shipstest::logSince(mark);
    EXPECT_NE(log.find(u.name + " - " + "ход восстановлен"), std::string::npos) << log;
    EXPECT_NE(log.find(u.name + " - " + "потеря хода"), std::string::npos) << log;
    // A sinking ship changes its flags without a word.
    u.physics.isSinking = true;
    for (cUnitScrew& s : u.devices.screws)
        s.damageRatio = 1.0f;
    frame();
    EXPECT_EQ(u.propulsionLost, 1);
    EXPECT_EQ(gameHistory.allEntries().size(), entries + 2);
}

TEST_F(Movement, ShipsWithoutScrewsRudderOrPowerStayFinite) {
    cGameOneUnitData& bare = makeShip(0, 0, 0, 0.5f);
    bare.devices.release();
    bare.devices.init();
    cGameOneUnitData& dead = makeShip(1, 3000, 0, 0.5f);
    for (cUnitBunker& b : dead.devices.bunkers)
        b.coal = 0.0f;
    for (cGameOneUnitData* u : {&bare, &dead}) {
        float v = 5.0f;
        u->setSpeedOrder(&v);
        u->setCourseOrder(2.0f);
    }
    run(30.0f);
    for (const cGameOneUnitData* u : {&bare, &dead}) {
        EXPECT_TRUE(std::isfinite(u->position.x) && std::isfinite(u->position.z)) << u->name;
        EXPECT_TRUE(std::isfinite(u->physics.heading) && std::isfinite(u->physics.speedOrder)) << u->name;
        EXPECT_NEAR(u->physics.speed, 0.0f, 0.01f) << u->name;
    }
    EXPECT_FLOAT_EQ(dead.devices.powerFactor, 0.0f);
}

TEST_F(Movement, EngineAndWashAreHeardNearby) {
    const plat::dx::Vector3 savedEye = gameCamera.eye;
    testsupport::ScopedSoundService sound;
    ASSERT_TRUE(sound.started);
    cGameOneUnitData& u = makeShip(0, 0, 0, 0);
    const float half = 0.5f;
    u.setEngineOrder(&half);
    gameCamera.eye = {0, 50, -300};
    run(10.0f);
    ASSERT_GT(u.devices.engineLoad, 0.0f);
    EXPECT_NE(u.soundHandles[0], -1);
    EXPECT_NE(u.soundHandles[1], -1);
    if (u.soundHandles[0] != -1) {
        EXPECT_EQ(gameSound.slot(u.soundHandles[0]).kind, 8);
    }
    // Out of hearing (the wash reaches 800 m, the engine 600 m), both stop.
    gameCamera.eye = {0, 50, -700};
    frame();
    EXPECT_EQ(u.soundHandles[0], -1);
    EXPECT_NE(u.soundHandles[1], -1);
    gameCamera.eye = {0, 50, -2000};
    frame();
    EXPECT_EQ(u.soundHandles[1], -1);
    gameCamera.eye = savedEye;
}

// A ship at full speed that has held its rudder hard over for a while (prepared alike at 60 frames a
// second), ready for frames of another length.
cGameOneUnitData& shipInAHardTurn(int turnSeconds = 20) {
    cGameOneUnitData& u = makeShip(0, 0, 0, 0);
    const float full = 9.0f;
    u.setSpeedOrder(&full);
    const float step = 1.0f / 60.0f;
    for (int i = 0; i < 60 * 60; ++i)
        frame(step);
    for (int i = 0; i < turnSeconds * 60; ++i) {
        u.setCourseOrder(u.physics.heading + 3.0f);
        frame(step);
    }
    return u;
}

struct FrameRate {
    float fps, gameSpeed;
};

TEST_F(Movement, AHardTurnEndsInTheSamePlaceAtEveryFrameRateAndGameSpeed) {
    struct Track {
        plat::dx::Vector3 end;
        float path;
    };
    auto turn = [](FrameRate r) {
        cGameOneUnitData& u = shipInAHardTurn();
        const float step = r.gameSpeed / r.fps;
        const int frames = int(std::lround(120.0f / step));
        Track t{u.position, 0.0f};
        for (int i = 0; i < frames; ++i) {
            u.setCourseOrder(u.physics.heading + 3.0f);
            const plat::dx::Vector3 before = u.position;
            frame(step, r.gameSpeed);
            t.path += plat::dx::Vec3Length(u.position - before);
        }
        t.end = u.position;
        clearBattle();
        return t;
    };
    const Track reference = turn({60.0f, 1.0f});
    ASSERT_GT(reference.path, 500.0f);
    for (FrameRate r : {FrameRate{4, 1}, FrameRate{240, 1}, FrameRate{4, 4}, FrameRate{60, 4},
                        FrameRate{240, 4}, FrameRate{4, 16}, FrameRate{60, 16}, FrameRate{240, 16}}) {
        const Track t = turn(r);
        EXPECT_LT(plat::dx::Vec3Length(t.end - reference.end), 0.01f * reference.path)
            << r.fps << " frames a second at game speed " << r.gameSpeed;
    }
}

TEST_F(Movement, TheRollPeriodIsTheSameAtEveryFrameRateAndGameSpeed) {
    // The rudder goes hard over from a straight run and the ship rolls about the heel of the turn; the
    // period is taken from the crossings of that heel, placed between frames.
    auto period = [](FrameRate r) {
        cGameOneUnitData& u = shipInAHardTurn(0);
        const float step = r.gameSpeed / r.fps;
        const int frames = int(std::lround(45.0f / step));
        float t = 0.0f, last = 0.0f, first = -1.0f, latest = -1.0f;
        int crossings = 0;
        for (int i = 0; i < frames; ++i) {
            u.setCourseOrder(u.physics.heading + 3.0f);
            frame(step, r.gameSpeed);
            t += step;
            const float off = u.physics.roll - u.physics.turnHeel;
            if (t > 6.0f && (off < 0.0f) != (last < 0.0f) && off != last) {
                const float at = t - step * off / (off - last);
                if (crossings++ == 0) first = at;
                latest = at;
            }
            last = off;
        }
        clearBattle();
        return crossings >= 3 ? 2.0f * (latest - first) / float(crossings - 1) : -1.0f;
    };
    const float reference = period({60.0f, 1.0f});
    ASSERT_GT(reference, 2.0f);
    for (FrameRate r : {FrameRate{240, 1}, FrameRate{60, 4}, FrameRate{240, 4}, FrameRate{240, 16}}) {
        EXPECT_NEAR(period(r), reference, 0.03f * reference)
            << r.fps << " frames a second at game speed " << r.gameSpeed;
    }
}

} // namespace
