// Gun mounts built by the ship set-up: arcs of fire across their seams, traverse and elevation at their
// rates and within their limits, and the loading cycle of trained and untrained crews.
#include "tests/gunnery/GunneryFixture.h"

#include <cmath>
#include <type_traits>

#include "common/gunnery/cUnitAmmo.h"
#include "common/gunnery/cUnitWeapon.h"

namespace {

using namespace gunnerytest;
namespace dx = plat::dx;

class Mount : public MountFixture {};

// Steps the mount until its traverse reaches the order; the seconds it took (a cap well past any turn).
float turnUntilSettled(cUnitWeapon& w, float dt, float* largestStep = nullptr, float* leastAngle = nullptr,
                       float* mostAngle = nullptr) {
    float t = 0.0f;
    for (int i = 0; i < 20000 && w.traverse != w.orderedTraverse; ++i) {
        const float before = w.traverse;
        w.Update(dt);
        t += dt;
        const float step = std::fabs(normalizeAnglePi(w.traverse - before, true));
        if (largestStep) *largestStep = std::max(*largestStep, step);
        // Measured from the mount's axis: the arc is whole there.
        const float a = normalizeAnglePi(w.traverse - w.baseAngle, true);
        if (leastAngle) *leastAngle = std::min(*leastAngle, a);
        if (mostAngle) *mostAngle = std::max(*mostAngle, a);
    }
    return t;
}

TEST_F(Mount, SetUpFromTheTechnicalData) {
    cGameOneUnitData& u = buildShip(70, "mountsetup", json::array({mount(kGun, 0.0, -150.0, 150.0, 2)}));
    ASSERT_EQ(u.weapons.size(), 1u);
    const cUnitWeapon& w = u.weapons[0];
    EXPECT_EQ(w.ship, 70);
    EXPECT_EQ(w.classByte, 2);
    EXPECT_EQ(w.manned, 1);
    ASSERT_GE(w.magazine, 0);
    const cUnitAmmo& m = u.magazines.at(std::size_t(w.magazine));
    EXPECT_EQ(m.stock.at(kAP).rounds, 80); // 40 a barrel, two barrels
    ASSERT_EQ(w.barrels.size(), 2u);
    EXPECT_NEAR(w.barrels[1].reloadTime, 60.0f / 0.7f, 1e-3f);
    EXPECT_FLOAT_EQ(w.barrels[0].delayLimit, 0.1f); // twin barrels sharing one cradle drill
    EXPECT_FLOAT_EQ(w.barrelLength, 12.2f);
    EXPECT_NEAR(w.arcs[0], -150 * kDeg, 1e-5f);
    EXPECT_NEAR(w.arcs[1], 150 * kDeg, 1e-5f);
    EXPECT_TRUE(w.arcsLimited);
    EXPECT_FALSE(w.allRound);
    EXPECT_EQ(w.loadedShell, -1);
    EXPECT_GE(w.traverseRate, 1.2f * kDeg);
    EXPECT_LE(w.traverseRate, 1.2f * kDeg * 1.2f);
    for (const cUnitBarrel& b : w.barrels) {
        EXPECT_GE(b.elevationRate, 1.5f * kDeg * 0.9f);
        EXPECT_LE(b.elevationRate, 1.5f * kDeg * 1.1f);
    }
    // Everything but astern.
    EXPECT_EQ(w.directionBits, 0xEF);
}

TEST_F(Mount, ArcsAcrossTheirSeams) {
    json second = mount(kGun, 0.0, -150.0, -30.0);
    second["sector2"] = {30.0, 150.0};
    cGameOneUnitData& u = buildShip(70, "mountarcs",
                                    json::array({mount(kGun, 0.0, 300.0, 60.0),     // across the bow
                                                 mount(kGun, 180.0, -120.0, 120.0), // across the stern: +-pi
                                                 second,                            // two beams
                                                 mount(kFixedGun, 90.0, 0.0, 0.0)}));
    ASSERT_EQ(u.weapons.size(), 4u);
    EXPECT_NEAR(u.weapons[0].arcs[1] - u.weapons[0].arcs[0], 120 * kDeg, 1e-4f); // 300..420
    EXPECT_EQ(u.weapons[1].directionBits, 0x7C); // 90 to 270 degrees, kept as -300 to -60
    EXPECT_FALSE(u.weapons[3].arcsLimited);
    EXPECT_FALSE(u.weapons[3].allRound);

    struct Case {
        int mount;
        float angle; // degrees, relative to the heading
        bool allowed;
        float becomes; // the angle in the arc's own turn (degrees), where allowed
        bool second;
    };
    const Case cases[] = {
        {0, 0.0f, true, 0.0f, false},      {0, 59.0f, true, 59.0f, false},
        {0, -59.0f, true, -59.0f, false},  {0, 90.0f, false, 0.0f, false},
        {1, 179.0f, true, -181.0f, false}, {1, -179.0f, true, -179.0f, false},
        {1, -61.0f, true, -61.0f, false},  {1, 61.0f, true, -299.0f, false},
        {1, 0.0f, false, 0.0f, false},     {1, 59.0f, false, 0.0f, false},
        {2, 90.0f, true, 90.0f, true},     {2, -90.0f, true, -90.0f, false},
        {2, 0.0f, false, 0.0f, false},     {2, 180.0f, false, 0.0f, false},
        {3, 90.5f, true, 90.0f, false},    {3, 89.2f, true, 90.0f, false},
        {3, 92.0f, false, 0.0f, false},    {3, 0.0f, false, 0.0f, false},
    };
    for (const Case& c : cases) {
        cUnitWeapon& w = u.weapons[std::size_t(c.mount)];
        float a = c.angle * kDeg;
        const bool outside = w.isOutsideSector(a, true);
        EXPECT_EQ(!outside, c.allowed) << c.mount << " at " << c.angle;
        if (!c.allowed) continue;
        EXPECT_NEAR(a, c.becomes * kDeg, 1e-4f) << c.mount << " at " << c.angle;
        EXPECT_EQ(w.inSecondArc, c.second) << c.mount << " at " << c.angle;
    }
}

TEST_F(Mount, TurnsAtItsRateTheWayInsideItsArc) {
    cGameOneUnitData& u = buildShip(
        70, "mountturn", json::array({mount(kGun, 0.0, -150.0, 150.0), mount(kGun, 180.0, -120.0, 120.0)}));
    cGameOneUnitData& target = buildShip(71, "mountturntarget", json::array());
    place(u, {0, 0, 0}, 0.0f, 0.0f);
    auto targetAt = [&](float bearingDeg) {
        place(target, dx::Vector3(std::sin(bearingDeg * kDeg), 0, std::cos(bearingDeg * kDeg)) * 8000.0f,
              0.0f, 0.0f);
    };
    struct Case {
        int mount;
        float from, to;    // bearings of the target, degrees
        float least, most; // the traverse must stay within these, degrees from the mount's axis
        float turn;        // degrees turned on the way
    };
    // The bow turret turns back past the bow rather than through its blind arc astern; the stern turret
    // turns through the seam at +-180 degrees, the short way, which lies inside its arc.
    const Case cases[] = {{0, 140.0f, -140.0f, -150.0f, 150.0f, 280.0f},
                          {1, 150.0f, -150.0f, -120.0f, 120.0f, 60.0f}};
    for (const Case& c : cases) {
        cUnitWeapon& w = u.weapons[std::size_t(c.mount)];
        targetAt(c.from);
        w.setTarget(71, 0.0f, false);
        ASSERT_EQ(w.target, 71) << c.mount;
        turnUntilSettled(w, 0.5f);
        ASSERT_EQ(w.traverse, w.aimTraverse);
        const float start = w.traverse;
        targetAt(c.to);
        w.setTarget(71, 0.0f, false);
        ASSERT_EQ(w.aimValid, 1);
        float largest = 0.0f, least = 10.0f, most = -10.0f;
        const float seconds = turnUntilSettled(w, 0.5f, &largest, &least, &most);
        EXPECT_EQ(w.traverse, w.aimTraverse);
        EXPECT_LE(largest, w.traverseRate * 0.5f + 1e-5f) << "a jump of " << largest / kDeg << " degrees";
        EXPECT_GE(least, c.least * kDeg - 1e-4f) << c.mount;
        EXPECT_LE(most, c.most * kDeg + 1e-4f) << c.mount;
        const float turned = std::fabs(normalizeAnglePi(w.traverse - start, true));
        const float way = c.turn > 180.0f ? 2 * kPi - turned : turned;
        EXPECT_NEAR(way, c.turn * kDeg, 2 * kDeg) << c.mount;
        EXPECT_NEAR(seconds, way / w.traverseRate, 0.5f) << c.mount;
    }

    // Elevation at the barrel's own rate, up to the order of the solution: a target farther out on the
    // same bearing needs the barrels raised by some degrees more.
    cUnitWeapon& w = u.weapons[0];
    place(target, dx::Vector3(std::sin(-140 * kDeg), 0, std::cos(-140 * kDeg)) * 14000.0f, 0.0f, 0.0f);
    w.setTarget(71, 0.0f, false);
    cUnitBarrel& b = w.barrels[0];
    const float from = b.elevation;
    ASSERT_GT(b.orderedElevation - from, 2.0f * kDeg);
    float seconds = 0.0f;
    while (b.elevation != b.orderedElevation && seconds < 100.0f) {
        const float before = b.elevation;
        w.Update(0.25f);
        seconds += 0.25f;
        EXPECT_LE(b.elevation - before, b.elevationRate * 0.25f + 1e-6f);
    }
    EXPECT_EQ(b.elevation, w.aimElevation);
    EXPECT_NEAR(seconds, (w.aimElevation - from) / b.elevationRate, 0.25f);
}

TEST_F(Mount, LoadingCycleForTrainedAndUntrainedCrews) {
    struct Case {
        float training;
        float reloads; // reload times the loading takes
    };
    for (const Case c : {Case{1.0f, 1.0f}, Case{0.5f, 1.5f}, Case{0.0f, 2.0f}}) {
        cGameOneUnitData& u = buildShip(70, "mountcycle", json::array({mount(kGun, 0.0, -150.0, 150.0)}));
        cUnitWeapon& w = u.weapons[0];
        w.crewTraining = c.training;
        // High explosive wanted: a sparse shell id is a shell all the same, and stays chosen.
        std::int32_t type = 5;
        u.setShellType(&type);
        ASSERT_EQ(w.chosenShell, kHE);
        w.loadedShell = w.chosenShell;
        cUnitAmmo& magazine = u.magazines.at(std::size_t(w.magazine));
        w.fireBarrel(&magazine, 0, u.wantedShellType);
        EXPECT_EQ(w.toLoadingPosition, 0); // barrel 1 still holds a round
        w.fireBarrel(&magazine, 1, u.wantedShellType);
        EXPECT_EQ(w.toLoadingPosition, 1);
        EXPECT_EQ(w.loadedShell, kHE);
        EXPECT_EQ(w.aimOffset, FLT_MAX); // the next salvo draws a new aim point

        const float dt = 0.05f, recoil = w.barrels[0].recoilTime, reload = w.barrels[0].reloadTime;
        float t = 0.0f;
        bool loadingSeen = false;
        while (t < 400.0f && (w.toLoadingPosition || w.loading || !w.barrels[0].loaded)) {
            w.Update(dt);
            t += dt;
            if (w.loading && !loadingSeen) {
                loadingSeen = true;
                EXPECT_NEAR(t, recoil, 2 * dt) << c.training; // the recoil runs on the clock
                EXPECT_NEAR(w.getReloadWait(-1), reload, 1e-3f);
            }
        }
        EXPECT_TRUE(loadingSeen);
        EXPECT_NEAR(t, recoil + c.reloads * reload, 3 * dt) << "training " << c.training;
        for (const cUnitBarrel& b : w.barrels) {
            EXPECT_EQ(b.loaded, 1);
            EXPECT_EQ(b.loadedShell, kHE);
        }
        EXPECT_FLOAT_EQ(w.getReloadWait(-1), 0.0f);
        EXPECT_EQ(w.getReloadWait(7), FLT_MAX);
    }
}

TEST_F(Mount, TheNextRoundsComeOutOfTheMagazine) {
    cGameOneUnitData& u = buildShip(70, "mountmagazine", json::array({mount(kGun, 0.0, -150.0, 150.0)}));
    cUnitWeapon& w = u.weapons[0];
    cUnitAmmo& magazine = u.magazines.at(std::size_t(w.magazine));
    std::int32_t type = 3;
    u.setShellType(&type);
    w.loadedShell = w.chosenShell;
    ASSERT_EQ(w.loadedShell, kAP);
    // Armour-piercing used up: the mount loads what is left, high explosive.
    ASSERT_TRUE(magazine.take(kAP, magazine.stock.at(kAP).rounds));
    w.fireBarrel(&magazine, 0, type);
    w.fireBarrel(&magazine, 1, type);
    EXPECT_EQ(w.loadedShell, kHE);
    // Nothing left at all: no round is loaded, so the mount has nothing to fire.
    ASSERT_TRUE(magazine.take(kHE, magazine.stock.at(kHE).rounds));
    for (int i = 0; i < 20000 && (w.toLoadingPosition || w.loading); ++i)
        w.Update(0.1f);
    w.fireBarrel(&magazine, 0, type);
    w.fireBarrel(&magazine, 1, type);
    EXPECT_EQ(w.loadedShell, -1);
    EXPECT_EQ(w.chosenShell, -1);
    for (int i = 0; i < 20000 && (w.toLoadingPosition || w.loading); ++i)
        w.Update(0.1f);
    for (const cUnitBarrel& b : w.barrels)
        EXPECT_EQ(b.loadedShell, -1);
}

TEST_F(Mount, DestroyedWhenDamageReachesHealthOrNoBarrelIsLeft) {
    cGameOneUnitData& u = buildShip(
        70, "mountdamage", json::array({mount(kGun, 0.0, -150.0, 150.0), mount(kGun, 0.0, -150.0, 150.0)}));
    cUnitWeapon& w = u.weapons[0];
    w.LoadModel(nullptr); // no model ("none"): the health a mount of its calibre has
    EXPECT_GT(w.health, 1000.0f);
    w.damage = w.health + 5.0f;
    w.checkDestroyed();
    EXPECT_EQ(w.outOfAction, 1);
    EXPECT_FLOAT_EQ(w.damage, w.health);
    cUnitWeapon& v = u.weapons[1];
    v.checkDestroyed();
    EXPECT_EQ(v.outOfAction, 0);
    for (cUnitBarrel& b : v.barrels)
        b.wear = b.wearLimit = 1.0f; // worn to their limit: the next step takes them out
    v.Update(0.1f);
    v.checkDestroyed();
    EXPECT_EQ(v.outOfAction, 1);
}

TEST_F(Mount, HitMarksInTheFrameTheyStruck) {
    cGameOneUnitData& u = buildShip(70, "mountmarks", json::array({mount(kGun, 0.0, -150.0, 150.0)}));
    cUnitWeapon& w = u.weapons[0];
    w.traverse = 90 * kDeg; // trained abeam
    w.barrels[1].elevation = 10 * kDeg;
    w.barrels[1].position[0] = 1.0f;
    const dx::Vector3 down(0, -1, 0), up(0, 1, 0);
    // On the turret roof, 2 m ahead of its axis: abeam that is 2 m to starboard of the mount.
    w.addHitMark({2.0f, 9.0f, 20.0f}, down, up, 1, kAP, true, true, false, false, 5.0f, 0.3f, 600.0f, false,
                 -1);
    ASSERT_EQ(w.hitMarks.size(), 1u);
    EXPECT_NEAR(w.hitMarks[0].point[0], 0.0f, 1e-4f);
    EXPECT_NEAR(w.hitMarks[0].point[1], 3.0f, 1e-4f);
    EXPECT_NEAR(w.hitMarks[0].point[2], 2.0f, 1e-4f);
    EXPECT_EQ(w.holeMarks.size(), 1u);
    // The same hit again, 0.3 m off: no second mark.
    w.addHitMark({2.3f, 9.0f, 20.0f}, down, up, 1, kAP, true, true, false, false, 5.0f, 0.3f, 600.0f, false,
                 -1);
    EXPECT_EQ(w.hitMarks.size(), 1u);
    // On barrel 1, 4 m along its elevated axis: the mark sits on that barrel's axis.
    const float e = 10 * kDeg;
    // Barrel 1 sits 1 m to the turret's right, which abeam is 1 m aft; its axis points to starboard.
    const dx::Vector3 onBarrel(4.0f * std::cos(e), 6.0f + 4.0f * std::sin(e), 19.0f);
    w.addHitMark(onBarrel, down, up, 1, kAP, false, false, false, true, 1.0f, 0.3f, 600.0f, true, 1);
    ASSERT_EQ(w.hitMarks.size(), 2u);
    EXPECT_NEAR(w.hitMarks[1].point[0], 0.0f, 1e-3f);
    EXPECT_NEAR(w.hitMarks[1].point[1], 0.0f, 1e-3f);
    EXPECT_NEAR(w.hitMarks[1].point[2], 4.0f, 1e-3f);
    EXPECT_EQ(w.hitMarks[1].first, 1);
    EXPECT_EQ(w.hitMarks[1].second, 1);
    EXPECT_EQ(w.holeMarks.size(), 1u); // it did not go through
    // Trained ahead, that barrel raised to 30 degrees and the first left level: the mark is drawn where the
    // struck barrel now is, 4 m out along its axis from its own trunnion 1 m right of the turret's middle.
    w.traverse = 0.0f;
    w.barrels[1].elevation = 30 * kDeg;
    w.barrels[0].elevation = 0.0f;
    const cUnitHitMark& m = w.hitMarks[1];
    const dx::Vector3 now =
        dx::Vec3TransformCoord({m.point[0], m.point[1], m.point[2]}, w.markFrame(m.first > 0, m.second));
    EXPECT_NEAR(now.x, 1.0f, 1e-3f);
    EXPECT_NEAR(now.y, 6.0f + 4.0f * std::sin(30 * kDeg), 1e-3f);
    EXPECT_NEAR(now.z, 20.0f + 4.0f * std::cos(30 * kDeg), 1e-3f);
}

TEST_F(Mount, MovesNeverCopies) {
    static_assert(!std::is_copy_constructible_v<cUnitWeapon>, "a mount owns its model");
    static_assert(std::is_nothrow_move_constructible_v<cUnitWeapon>);
    cGameOneUnitData& u = buildShip(70, "mountmove", json::array({mount(kGun, 30.0, -150.0, 150.0, 1)}));
    cUnitWeapon& w = u.weapons[0];
    w.hitMarks.resize(2);
    cUnitWeapon moved(std::move(w));
    EXPECT_EQ(moved.classByte, 1);
    EXPECT_EQ(moved.manned, 1);
    EXPECT_EQ(moved.barrels.size(), 2u);
    EXPECT_EQ(moved.hitMarks.size(), 2u);
    EXPECT_NEAR(moved.baseAngle, 30 * kDeg, 1e-5f);
}

} // namespace
