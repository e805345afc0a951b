// The mount's reach, fire solutions checked against the flight they give (a round under gravity from the
// mount, a torpedo's straight run), and the ranging record that follows a shot to its fall.
#include "tests/gunnery/GunneryFixture.h"

#include <cmath>
#include <functional>

#include "common/gunnery/cUnitAmmo.h"
#include "common/gunnery/cUnitWeapon.h"

namespace {

using namespace gunnerytest;
namespace dx = plat::dx;

constexpr float kGravity = 9.80665f;

class FireSolution : public MountFixture {
  protected:
    // Own ship 80 at a place and course of its own; the target 81 at a bearing (relative to that course)
    // and range, on its course and speed.
    void setScene(float range, float bearingDeg, float targetSpeed, float targetCourseDeg, float ownSpeed,
                  float roll = 0.0f, float pitch = 0.0f) {
        cGameOneUnitData& own = gameUnits[80];
        cGameOneUnitData& target = gameUnits[81];
        place(own, {100.0f, 0.0f, -200.0f}, kOwnHeading, ownSpeed, pitch, roll);
        const float b = kOwnHeading + bearingDeg * kDeg;
        place(target, own.position + dx::Vector3(std::sin(b), 0.0f, std::cos(b)) * range,
              targetCourseDeg * kDeg, targetSpeed);
    }
    static float rangeRate() {
        const dx::Vector3 p = gameUnits[81].position - gameUnits[80].position;
        const dx::Vector3 v = gameUnits[81].physics.velocity - gameUnits[80].physics.velocity;
        return dx::Vec3Dot(p, v) / dx::Vec3Length(p);
    }
    // Seconds the mount takes to turn onto the target before it fires, and where its aim point then is.
    static float turnTime(const cUnitWeapon& w, dx::Vector3& mountPoint) {
        const cGameOneUnitData& own = gameUnits[80];
        const dx::Vector3 m =
            dx::Vec3TransformCoord(dx::Vector3(w.aimPoint[0], w.aimPoint[1], w.aimPoint[2]), own.worldMatrix);
        const dx::Vector3 t = gameUnits[81].position;
        const float r =
            normalizeAnglePi(std::atan2(t.x - m.x, t.z - m.z) - (w.traverse + own.physics.heading), true);
        const float K = std::fabs(r) / w.traverseRate;
        mountPoint = m + own.physics.velocity * K;
        return K;
    }
    // The point of the target the mount aims at, t seconds on.
    static dx::Vector3 aimedAt(const cUnitWeapon& w, float t) {
        const cGameOneUnitData& target = gameUnits[81];
        const dx::Vector3 along(std::sin(target.physics.heading), 0.0f, std::cos(target.physics.heading));
        return target.position + along * w.aimOffset + target.physics.velocity * t;
    }

    static constexpr float kOwnHeading = 0.3f;
};

// The least distance between two moving points over [0, limit] s: a scan, then a golden-section search.
float closestApproach(const std::function<float(float)>& distance, float limit) {
    float best = 0.0f;
    for (float t = 0.0f; t <= limit; t += 0.02f)
        if (distance(t) < distance(best)) best = t;
    float a = std::max(0.0f, best - 0.02f), b = best + 0.02f;
    const float g = 0.618034f;
    for (int i = 0; i < 60; ++i) {
        const float c = b - g * (b - a), d = a + g * (b - a);
        if (distance(c) < distance(d))
            b = d;
        else
            a = c;
    }
    return distance(0.5f * (a + b));
}

TEST_F(FireSolution, GunRoundsMeetTheirTarget) {
    cGameOneUnitData& own = buildShip(80, "solutiongun", json::array({mount(kGun, 0.0, -150.0, 150.0)}));
    buildShip(81, "solutiontarget", json::array());
    cUnitWeapon& w = own.weapons[0];
    struct Case {
        float range, bearing, targetSpeed, targetCourse, ownSpeed, roll, pitch;
    };
    const Case cases[] = {
        {1500.0f, 40.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {6000.0f, 100.0f, 9.0f, 0.0f, 8.0f, 0.0f, 0.0f},
        {12000.0f, -60.0f, 10.0f, 90.0f, 8.0f, 0.0f, 0.0f},
        {9000.0f, 30.0f, 8.0f, 200.0f, 0.0f, 0.08f, 0.02f},
        {14000.0f, 120.0f, 7.0f, 300.0f, 10.0f, -0.05f, 0.0f},
        {3000.0f, -135.0f, 12.0f, 45.0f, 6.0f, 0.03f, -0.03f},
    };
    for (const Case& c : cases) {
        setScene(c.range, c.bearing, c.targetSpeed, c.targetCourse, c.ownSpeed, c.roll, c.pitch);
        w.aimOffset = FLT_MAX; // a new point along the target for each
        ASSERT_TRUE(w.computeAim(80, 81, rangeRate())) << c.range << " m at " << c.bearing;
        EXPECT_EQ(w.aimValid, 1);
        EXPECT_NEAR(std::fabs(w.aimOffset), 0.0f, 0.375f * 39.0f + 1e-3f);
        EXPECT_GE(w.aimElevation, w.elevationLimits[0]);
        EXPECT_LE(w.aimElevation, w.elevationLimits[1]);
        EXPECT_FLOAT_EQ(w.projectileVelocity[2], kMuzzleVelocity);

        // The gun laid in the ship's frame (heeled and trimmed as it is) fires after its turn; the round
        // flies under gravity alone.
        dx::Vector3 m0;
        const float K = turnTime(w, m0);
        const dx::Vector3 laid(std::sin(w.aimTraverse) * std::cos(w.aimElevation), std::sin(w.aimElevation),
                               std::cos(w.aimTraverse) * std::cos(w.aimElevation));
        const dx::Vector3 dir = dx::Vec3Normalize(dx::Vec3TransformNormal(laid, own.worldMatrix));
        auto miss = [&](float t) {
            const dx::Vector3 round =
                m0 + dir * (kMuzzleVelocity * t) + dx::Vector3(0, -0.5f * kGravity * t * t, 0);
            return dx::Vec3Length(round - aimedAt(w, K + t));
        };
        EXPECT_LT(closestApproach(miss, 60.0f), 1.0f)
            << c.range << " m at " << c.bearing << " roll " << c.roll;
    }
}

TEST_F(FireSolution, NoSolutionBeyondItsElevationItsReachOrItsArc) {
    cGameOneUnitData& own =
        buildShip(80, "solutionlimits",
                  json::array({mount(kGun, 0.0, -150.0, 150.0), mount(kFixedGun, 90.0, 0.0, 0.0)}));
    buildShip(81, "solutionlimitstarget", json::array());
    cUnitWeapon& w = own.weapons[0];
    cUnitWeapon& fixed = own.weapons[1];
    struct Case {
        cUnitWeapon* mount;
        float range, bearing;
        bool solved;
    };
    const Case cases[] = {
        {&w, 40000.0f, 30.0f, false},    // reachable only above the 15 degrees the mount allows
        {&w, 80000.0f, 30.0f, false},    // beyond any elevation at 792 m/s: no real root
        {&w, 8000.0f, 175.0f, false},    // in the blind arc astern
        {&w, 8000.0f, 149.0f, true},     //
        {&fixed, 5000.0f, 90.5f, true},  // a fixed gun bears within a degree of its own axis...
        {&fixed, 5000.0f, 95.0f, false}, // ...and no farther
    };
    for (const Case& c : cases) {
        setScene(c.range, c.bearing, 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(c.mount->computeAim(80, 81, 0.0f), c.solved) << c.range << " m at " << c.bearing;
        if (c.solved && c.mount == &fixed) {
            EXPECT_FLOAT_EQ(fixed.aimTraverse, fixed.restTraverse());
        }
    }
    // A gun whose set-up gave it no rounds is not manned: it never reaches nor aims.
    cGameOneUnitData& dry =
        buildShip(82, "solutiondry", json::array({mount(kGun, 0.0, -150.0, 150.0, 2, json::array())}));
    EXPECT_EQ(dry.weapons[0].manned, 0);
    place(dry, gameUnits[80].position, kOwnHeading, 0.0f);
    EXPECT_FALSE(dry.weapons[0].computeAim(82, 81, 0.0f));
    EXPECT_FALSE(dry.weapons[0].canReach(0.5f, 8000.0f, 0.0f, 0.0f, 1.0f));
}

TEST_F(FireSolution, AZeroSpeedOrRangeGivesNoSolutionLoggedOnce) {
    cGameOneUnitData& own = buildShip(
        80, "solutionzero", json::array({mount(kGun, 0.0, -150.0, 150.0), mount(kGun, 0.0, -150.0, 150.0)}));
    buildShip(81, "solutionzerotarget", json::array());
    setScene(8000.0f, 30.0f, 0.0f, 0.0f, 0.0f);
    const std::size_t mark = shipstest::logMark();
    weaponLib.barrels[kGunBarrel].muzzleVelocity = 0.0f;
    EXPECT_FALSE(own.weapons[0].computeAim(80, 81, 0.0f));
    EXPECT_FALSE(own.weapons[0].computeAim(80, 81, 0.0f));
    EXPECT_FALSE(own.weapons[0].canReach(0.5f, 8000.0f, 0.0f, 0.0f, 1.0f));
    weaponLib.barrels[kGunBarrel].muzzleVelocity = kMuzzleVelocity;
    place(gameUnits[81], gameUnits[80].position, 0.0f, 0.0f); // the target on top of the ship
    EXPECT_FALSE(own.weapons[1].computeAim(80, 81, 0.0f));
    EXPECT_FALSE(own.weapons[1].computeAim(80, 81, 0.0f));
    // An opening rate that would carry the range below zero by the time the round arrives.
    setScene(100.0f, 30.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(own.weapons[1].computeAim(80, 81, -2000.0f));
    const std::string log = shipstest::logSince(mark);
    auto count = [&](const char* what) {
        std::size_t n = 0;
        for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("muzzle velocity"), 1u) << log;
    EXPECT_EQ(count("target distance"), 1u) << log;
    EXPECT_EQ(count("predicted range"), 0u) << log; // that mount has had its line already
}

TEST_F(FireSolution, ReachByCrewCentralDirectionVisibilityAndLead) {
    json central = mount(kGun, 0.0, -150.0, 150.0);
    central["flag2"] = 1;
    cGameOneUnitData& own =
        buildShip(80, "solutionreach", json::array({mount(kGun, 0.0, -150.0, 150.0), central}));
    cUnitWeapon& w = own.weapons[0];
    EXPECT_EQ(own.weapons[1].centrallyDirected, 1);
    struct Case {
        int mount;
        float training, bearing, distance, bearingRate, visibility;
        bool reached;
    };
    // Short range 14800 x 0.66 = 9768 m, x 1.5 for a trained crew of a powered mount; 16280 m under
    // central direction; 22224 m x the visibility.
    const Case cases[] = {
        {0, 1.0f, 0.5f, 14000.0f, 0.0f, 1.0f, true},   {0, 1.0f, 0.5f, 15000.0f, 0.0f, 1.0f, false},
        {0, 0.0f, 0.5f, 9500.0f, 0.0f, 1.0f, true},    {0, 0.0f, 0.5f, 10000.0f, 0.0f, 1.0f, false},
        {1, 0.0f, 0.5f, 16000.0f, 0.0f, 1.0f, true},   {1, 0.0f, 0.5f, 12000.0f, 0.0f, 0.5f, false},
        {0, 1.0f, 2.6f, 8000.0f, 0.0f, 1.0f, true},    {0, 1.0f, 2.6f, 8000.0f, 0.002f, 1.0f, false},
        {0, 1.0f, -2.6f, 8000.0f, 0.002f, 1.0f, true}, {0, 1.0f, 3.0f, 8000.0f, 0.0f, 1.0f, false},
    };
    for (const Case& c : cases) {
        cUnitWeapon& m = own.weapons[std::size_t(c.mount)];
        m.crewTraining = c.training;
        EXPECT_EQ(m.canReach(c.bearing, c.distance, 0.0f, c.bearingRate, c.visibility), c.reached)
            << c.mount << " training " << c.training << " at " << c.bearing << ", " << c.distance << " m";
    }
    // A gun whose mount the ship has settled below the water reaches nothing, wherever its model was
    // last drawn.
    place(own, {0.0f, -(w.position[1] + 0.5f), 0.0f}, 0.0f, 0.0f);
    EXPECT_FALSE(w.canReach(0.5f, 8000.0f, 0.0f, 0.0f, 1.0f));
    place(own, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f);
    EXPECT_TRUE(w.canReach(0.5f, 8000.0f, 0.0f, 0.0f, 1.0f));
}

TEST_F(FireSolution, ATorpedoTubeTrainsAheadThenLeadsItsTarget) {
    json tube = mount(kTube, 90.0, -60.0, 60.0, 0, json::array({{kTorpedo, 2}}));
    cGameOneUnitData& own = buildShip(80, "solutiontube", json::array({tube}));
    buildShip(81, "solutiontubetarget", json::array());
    cUnitWeapon& w = own.weapons[0];
    EXPECT_EQ(w.classByte, 0x40); // a starboard tube
    std::int32_t type = 5;
    own.setShellType(&type); // the model load gives the tube its torpedo
    ASSERT_EQ(w.chosenShell, kTorpedo);
    w.loadedShell = w.chosenShell;
    // Abaft the starboard beam, crossing ahead of the ship at 9 m/s.
    setScene(700.0f, 110.0f, 9.0f, 0.0f, 4.0f);
    const float f = normalizeAnglePi(
        std::atan2(gameUnits[81].position.x - own.position.x, gameUnits[81].position.z - own.position.z) -
            own.physics.heading,
        true);
    ASSERT_GT(f, 0.0f);

    // No torpedo switch is on yet: no solution; the ship's officers set the torpedoes and the tube trains.
    w.setTarget(81, rangeRate(), true);
    EXPECT_EQ(w.aimValid, 0);
    EXPECT_EQ(w.target, 81);
    const unitGunneryFlags& g = own.gunnery;
    EXPECT_EQ(g.torpedoSectorFire[2], 1);
    EXPECT_EQ(g.torpedoSectorFire[1], 0);
    EXPECT_EQ(g.tubeFire[0], 1);
    EXPECT_EQ(g.torpedoFire, 1);
    EXPECT_EQ(g.torpedoSpeedSetting, 1); // both settings: the long run
    EXPECT_EQ(g.torpedoDepthSetting, 0); // a 3 m draught: deep
    EXPECT_NEAR(w.orderedTraverse, kPi / 2, 1e-5f);

    w.setTarget(81, rangeRate(), true);
    ASSERT_EQ(w.aimValid, 1);
    EXPECT_FLOAT_EQ(w.aimElevation, 0.0f);
    EXPECT_FLOAT_EQ(w.projectileVelocity[2], 12.09f);
    EXPECT_GT(w.targetHalfWidth, 0.0f);
    dx::Vector3 m0;
    const float K = turnTime(w, m0);
    const float B = w.aimTraverse + own.physics.heading;
    const dx::Vector3 run(std::sin(B), 0.0f, std::cos(B));
    auto miss = [&](float t) {
        const dx::Vector3 torpedo = m0 + run * (12.09f * t);
        dx::Vector3 d = torpedo - aimedAt(w, K + t);
        d.y = 0.0f;
        return dx::Vec3Length(d);
    };
    EXPECT_LT(closestApproach(miss, 200.0f), 2.0f);
}

TEST_F(FireSolution, RangingFollowsAShotToItsFall) {
    cGameOneUnitData& own = buildShip(80, "ranging", json::array({mount(kGun, 0.0, -150.0, 150.0)}));
    buildShip(81, "rangingtarget", json::array());
    cUnitWeapon& w = own.weapons[0];
    setScene(8000.0f, 40.0f, 0.0f, 0.0f, 0.0f);
    w.setTarget(81, 0.0f, false);
    ASSERT_EQ(w.target, 81);
    EXPECT_EQ(w.rangingShot, 1);
    EXPECT_EQ(w.observedHitShip, -2);
    EXPECT_NEAR(w.trueDistance, 8000.0f, 1.0f);
    EXPECT_EQ(w.orderedTraverse, w.aimTraverse);
    for (const cUnitBarrel& b : w.barrels)
        EXPECT_EQ(b.orderedElevation, w.aimElevation);

    // The weapons update launches a ranging salvo; the fall is waited for 10 x range / speed at most.
    cUnitAmmo& magazine = own.magazines.at(std::size_t(w.magazine));
    w.shotPending = 1;
    w.fireBarrel(&magazine, 0, 3);
    w.fireBarrel(&magazine, 1, 3);
    const float wait = 10.0f * w.rangeSetting / kMuzzleVelocity;
    EXPECT_NEAR(w.fallWait, wait, 1e-3f);
    const float ship[3] = {own.position.x, own.position.y, own.position.z};
    float waited = 0.0f;
    while (w.updateFallOfShot(1.0f, ship) && waited < 1000.0f)
        waited += 1.0f;
    EXPECT_NEAR(waited, wait, 1.0f);
    EXPECT_EQ(w.shotPending, 0); // never reported: forgotten

    // A reported fall is measured from the ship.
    struct Case {
        const char* what;
        bool rangingShot, ranging, onTarget;
        std::int32_t hit; // -1 water
        float fallRange;  // from the ship
        bool relink;      // the caller links the target again
        bool keepsTarget, stillRanging;
    };
    const Case cases[] = {
        {"ranging hit", true, false, false, 81, 8000.0f, false, true, false},
        {"ranging miss, corrected", true, false, false, -1, 7400.0f, true, true, true},
        {"ranging mount's miss, handed on", true, true, true, -1, 7600.0f, false, true, true},
        {"fire for effect, 10 % short", false, false, false, -1, 7000.0f, false, false, true},
        {"fire for effect on the target", false, false, false, 81, 7900.0f, false, true, false},
    };
    for (const Case& c : cases) {
        w.setTarget(81, 0.0f, false);
        w.target = 81;
        w.trueDistance = w.rangeSetting = 8000.0f;
        w.rangingShot = c.rangingShot;
        w.ranging = c.ranging;
        w.onTarget = c.onTarget;
        cUnitFireControl fc;
        fc.observedHitShip = -2;
        fc.rangingCount = 2;
        w.resetRanging();
        w.shotPending = 1;
        const float b = kOwnHeading + 40.0f * kDeg;
        // What the shells array reports of the fall.
        w.fallPoint[0] = ship[0] + std::sin(b) * c.fallRange;
        w.fallPoint[1] = 0.0f;
        w.fallPoint[2] = ship[2] + std::cos(b) * c.fallRange;
        w.observedHitShip = c.hit;
        EXPECT_FALSE(w.updateFallOfShot(0.1f, ship)) << c.what;
        EXPECT_EQ(w.fallObserved, 1) << c.what;
        EXPECT_NEAR(w.observedDistance, c.fallRange, 0.5f) << c.what;
        EXPECT_EQ(w.evaluateRanging(81, fc), c.relink) << c.what;
        EXPECT_EQ(w.target == 81, c.keepsTarget) << c.what;
        EXPECT_EQ(w.rangingShot == 1, c.stillRanging) << c.what;
        EXPECT_EQ(w.shotPending, 0) << c.what;
        if (c.ranging) {
            EXPECT_EQ(fc.observedHitShip, -1) << c.what;
            EXPECT_NEAR(fc.observedDistance, c.fallRange, 0.5f) << c.what;
        }
        if (c.relink) {
            EXPECT_GT(w.rangeSetting, 8000.0f) << c.what; // short: the range goes up
        }
    }

    // A ranging shot still in the air holds the mount's fire.
    w.rangingShot = w.shotPending = 1;
    w.observedHitShip = -2;
    w.fallObserved = 0;
    w.aimValid = 1;
    cUnitFireControl fc;
    EXPECT_FALSE(w.evaluateRanging(81, fc));
    EXPECT_EQ(w.aimValid, 0);
    // A record cleared after its last fall holds no miss: the mount keeps its target.
    w.resetRanging();
    w.rangingShot = 0;
    w.target = 81;
    EXPECT_FALSE(w.evaluateRanging(81, fc));
    EXPECT_EQ(w.target, 81);
    EXPECT_EQ(w.rangingShot, 0);
}

TEST_F(FireSolution, LaidBarrelsFireTheRoundsTheMagazineGives) {
    // The turret with its model (as the model building loads it): its barrels have places of their own.
    shipstest::useMainFolderModels();
    weaponLib.weapons[kGun].modelName = "mnt_305x2_ru";
    cGameOneUnitData& own = buildShip(80, "shotgun", json::array({mount(kGun, 0.0, -150.0, 150.0)}));
    buildShip(81, "shottarget", json::array());
    cUnitWeapon& w = own.weapons[0];
    w.LoadModel(nullptr);
    ASSERT_TRUE(w.model);
    const float at[3] = {0.0f, 6.0f, 20.0f};
    w.setMountPosition(at);
    ASSERT_GT(std::fabs(w.barrels[0].position[0] - w.barrels[1].position[0]), 0.5f);
    std::int32_t type = 3;
    own.setShellType(&type);
    w.loadedShell = w.chosenShell;
    cUnitAmmo& magazine = own.magazines.at(std::size_t(w.magazine));
    const std::int32_t before = magazine.stock.at(kAP).rounds;

    // Abeam to starboard, trained and laid.
    setScene(8000.0f, 90.0f, 0.0f, 0.0f, 5.0f);
    w.setTarget(81, 0.0f, false);
    for (int i = 0; i < 2000 && (w.traverse != w.orderedTraverse ||
                                 w.barrels[1].elevation != w.barrels[1].orderedElevation);
         ++i)
        w.Update(0.1f);
    ASSERT_EQ(w.traverse, w.aimTraverse);
    mountShot shots[2];
    // The second barrel fires at once; the first waits out its start delay.
    ASSERT_TRUE(w.takeShot(own, 1, 0.01f, shots[1]));
    int waited = 0;
    while (!w.takeShot(own, 0, 0.01f, shots[0]) && waited < 100)
        ++waited;
    EXPECT_LE(waited, 10);
    EXPECT_EQ(magazine.stock.at(kAP).rounds, before - 2);
    EXPECT_EQ(w.toLoadingPosition, 1);
    for (const mountShot& s : shots) {
        EXPECT_EQ(s.shell, kAP);
        EXPECT_EQ(s.torpedo, 0);
        EXPECT_EQ(s.rangingMark, 1); // the first salvo at a new target ranges
        EXPECT_FLOAT_EQ(s.depth, w.barrelLength);
        EXPECT_DOUBLE_EQ(s.range, 14800.0);
        const float speed = dx::Vec3Length(s.velocity);
        EXPECT_GE(speed, 0.95f * kMuzzleVelocity - 0.01f);
        EXPECT_LE(speed, 1.01f * kMuzzleVelocity + 0.01f);
        // From the trunnion along the barrel as laid: the muzzle a barrel's length out, on the line of fire.
        const dx::Vector3 bore = s.muzzle - s.start;
        EXPECT_NEAR(dx::Vec3Length(bore), w.barrelLength, 1e-3f);
        EXPECT_NEAR(dx::Vec3Dot(dx::Vec3Normalize(bore), s.velocity / speed), 1.0f, 1e-5f);
        EXPECT_NEAR(std::asin(s.velocity.y / speed), w.aimElevation, 1e-4f);
    }
    // Trained abeam, the twin barrels stand one behind the other along the ship, not across the line of fire.
    const dx::Vector3 apart = shots[0].start - shots[1].start;
    const dx::Vector3 line = dx::Vec3Normalize(dx::Vector3(shots[0].velocity.x, 0.0f, shots[0].velocity.z));
    EXPECT_NEAR(dx::Vec3Dot(apart, line), 0.0f, 1e-2f);
    EXPECT_GT(dx::Vec3Length(apart), 0.5f);

    // Loaded again, but the magazine has been emptied meanwhile: nothing is fired and nothing is loaded next.
    for (int i = 0; i < 20000 && (w.toLoadingPosition || w.loading); ++i)
        w.Update(0.1f);
    ASSERT_EQ(w.barrels[0].loaded, 1);
    ASSERT_TRUE(magazine.take(kAP, magazine.stock.at(kAP).rounds));
    ASSERT_TRUE(magazine.take(kHE, magazine.stock.at(kHE).rounds));
    mountShot none;
    w.barrels[0].startDelay = 0.0f;
    EXPECT_FALSE(w.takeShot(own, 0, 0.1f, none));
    EXPECT_FALSE(w.takeShot(own, 1, 0.1f, none));
    EXPECT_EQ(w.barrels[0].loaded, 0);
    EXPECT_EQ(w.loadedShell, -1);
    EXPECT_EQ(w.barrels[0].recoilRunning, 0); // no round, no recoil

    // A gun whose muzzle lies under the water does not fire.
    magazine.add(kAP, 3, 10);
    own.setShellType(&type);
    w.loadedShell = w.chosenShell;
    for (int i = 0; i < 20000 && (w.toLoadingPosition || w.loading); ++i)
        w.Update(0.1f);
    place(own, {100.0f, -30.0f, -200.0f}, kOwnHeading, 0.0f);
    w.barrels[1].startDelay = 0.0f;
    EXPECT_FALSE(w.takeShot(own, 1, 0.1f, none));
    EXPECT_EQ(magazine.stock.at(kAP).rounds, 10);
}

TEST_F(FireSolution, ATubeLaunchesItsTorpedoAtTheSettingsDepthAndRun) {
    json tube = mount(kTube, 90.0, -60.0, 60.0, 0, json::array({{kTorpedo, 2}}));
    cGameOneUnitData& own = buildShip(80, "shottube", json::array({tube}));
    buildShip(81, "shottubetarget", json::array());
    cUnitWeapon& w = own.weapons[0];
    std::int32_t type = 3;
    own.setShellType(&type);
    w.loadedShell = w.chosenShell;
    setScene(700.0f, 100.0f, 0.0f, 0.0f, 6.0f);
    own.gunnery.torpedoSpeedSetting = 0; // the player's settings: the short, fast run, running shallow
    own.gunnery.torpedoDepthSetting = 1;
    w.barrels[0].startDelay = 0.0f;
    mountShot shot;
    ASSERT_TRUE(w.takeShot(own, 0, 0.1f, shot));
    EXPECT_EQ(shot.torpedo, 1);
    EXPECT_EQ(shot.shell, kTorpedo);
    EXPECT_NEAR(dx::Vec3Length(shot.velocity), 14.66f, 1e-3f);
    EXPECT_GE(shot.depth, -1.0f);
    EXPECT_LE(shot.depth, -0.5f);
    EXPECT_NEAR(shot.range, 555.6, 1e-3);
    // While it drops from the tube it keeps the ship's way.
    const dx::Vector3 launched = shot.runVelocity - own.physics.velocity;
    EXPECT_NEAR(dx::Vec3Length(launched), 10.0f * 0.98f, 0.4f);
}

} // namespace
