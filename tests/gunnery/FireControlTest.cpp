// What a ship sees and how it fights it: contact tables for positions, aspects and visibilities, the common
// target and its ranging mounts under central fire direction, ranging that walks the fall of shot onto a
// moving target, and guns that hold their fire while the hull rolls past what their crew can lay through.
#include "tests/gunnery/GunneryFixture.h"

#include <cmath>
#include <map>
#include <set>

#include "common/gunnery/cShellsArray.h"
#include "tests/gunnery/ShellsRecorder.h"
#include "common/sea/cGameEnvironment.h"
#include "platform/base/Random.h"

namespace {

using namespace gunnerytest;
namespace dx = plat::dx;

constexpr int kOwn = 80;

class FireControl : public MountFixture {
  protected:
    void SetUp() override {
        MountFixture::SetUp();
        savedVisibility = gameEnvironment.visibility;
        gameEnvironment.visibility = 0.5f; // 11112 m
        ShellSys.clear();
        plat::seedRandom(4401);
    }
    void TearDown() override {
        ShellSys.clear();
        gameEnvironment.visibility = savedVisibility;
        MountFixture::TearDown();
    }
    // A centrally directed twin turret of the fixture's gun.
    static json turret(double bearing = 0.0) {
        json m = mount(kGun, bearing, -150.0, 150.0);
        m["flag2"] = 1;
        return m;
    }
    cGameOneUnitData& ship(int slot, int side, json mounts, int type = 9, double length = 40.0) {
        // The technical data is kept by file name: one name for each make of ship.
        const std::string name = "fc" + std::to_string(type) + "_" + std::to_string(int(length)) + "_" +
                                 std::to_string(std::hash<std::string>()(mounts.dump()) % 100000);
        cGameOneUnitData& u = buildShip(slot, name, std::move(mounts), type, length);
        u.side = side;
        return u;
    }
    // A ship at a bearing (degrees from north) and distance from a point, on a course and speed.
    static void placeAt(cGameOneUnitData& u, const dx::Vector3& from, float bearingDeg, float distance,
                        float courseDeg = 0.0f, float speed = 0.0f) {
        const float b = bearingDeg * kDeg;
        place(u, from + dx::Vector3(std::sin(b), 0.0f, std::cos(b)) * distance, courseDeg * kDeg, speed);
    }
    // Detection levels, then contacts, of every ship of the test: as the battle refreshes them.
    void refresh() {
        for (int s : used)
            gameUnits[s].updateDetectionLevel();
        for (int s : used)
            gameUnits[s].updateContacts();
    }
    // One battle step of the test's ships as the battle tick takes them: on the contacts timer the central
    // fire-direction check and then the contacts, every step the mounts' own step, the weapons update and
    // the shells in flight; ships sail on at their course and speed.
    void step(float dt) {
        clock += dt;
        for (int s : ships()) {
            cGameOneUnitData& u = gameUnits[s];
            place(u, u.position + u.physics.velocity * dt, u.physics.heading, u.physics.speed,
                  u.physics.pitch, u.physics.roll);
        }
        if (clock >= nextCheck) {
            nextCheck += 2.1323f;
            for (int s : ships())
                gameUnits[s].updateDetectionLevel();
            for (int s : ships()) {
                cGameOneUnitData& u = gameUnits[s];
                if (std::any_of(u.weapons.begin(), u.weapons.end(),
                                [](const cUnitWeapon& w) { return w.centrallyDirected != 0; }))
                    u.CheckTargetingCentralDirection();
                u.updateContacts();
            }
        }
        for (int s : ships()) {
            cGameOneUnitData& u = gameUnits[s];
            for (cUnitWeapon& w : u.weapons)
                w.Update(dt);
            u.updateWeapons(&dt);
        }
        ShellSys.Update(&dt);
    }
    std::set<int> ships() const {
        std::set<int> s;
        for (int slot : used)
            if (gameUnits[slot].active) s.insert(slot);
        return s;
    }
    // Rounds of a ship that have fallen so far, by mount.
    static std::map<int, int> fallenBy(int ship) {
        std::map<int, int> n;
        for (const shellFallOfShot& f : gunnerytest::recorded().fallsOfShot)
            if (f.firerShip == ship) ++n[f.firerWeapon];
        return n;
    }
    float clock = 0.0f, nextCheck = 0.0f;
    float savedVisibility = 0.0f;
};

TEST_F(FireControl, ContactTablesForPositionsAspectsAndVisibilities) {
    struct Other {
        int type;
        int side; // 0 own, 1 enemy
        float bearingDeg, distance, courseDeg, speed;
    };
    struct Case {
        const char* what;
        float visibility;
        std::vector<Other> others;
        std::vector<int> expected; // contacts in table order, as indices into others (slots 81..)
        std::vector<int> masked;   // of those, the masked ones
    };
    const Case cases[] = {
        {"one enemy in sight", 0.5f, {{9, 1, 40, 5000, 0, 0}}, {0}, {}},
        {"beyond visibility", 0.2f, {{9, 1, 40, 5000, 0, 0}}, {}, {}},
        {"no visibility", 0.0f, {{9, 1, 40, 500, 0, 0}}, {}, {}},
        {"exactly 5 m", 0.5f, {{9, 1, 90, 5, 0, 0}}, {0}, {}},
        {"4.9 m", 0.5f, {{9, 1, 90, 4.9f, 0, 0}}, {}, {}},
        {"a friend is no contact", 0.5f, {{9, 0, 40, 3000, 0, 0}}, {}, {}},
        {"the bigger ship first though farther",
         0.5f,
         {{10, 1, 10, 3000, 0, 0}, {1, 1, 200, 8000, 0, 0}},
         {1, 0},
         {}},
        {"same kind 11 m apart: the nearer first",
         0.5f,
         {{9, 1, 10, 3011, 0, 0}, {9, 1, 100, 3000, 0, 0}},
         {1, 0},
         {}},
        {"same kind 5 m apart: table order",
         0.5f,
         {{9, 1, 10, 3005, 0, 0}, {9, 1, 100, 3000, 0, 0}},
         {0, 1},
         {}},
        {"a friend in between masks", 0.5f, {{9, 1, 30, 6000, 0, 0}, {9, 0, 30, 2000, 120, 0}}, {0}, {0}},
        {"a friend beyond the target hides nothing",
         0.5f,
         {{9, 1, 30, 2000, 0, 0}, {9, 0, 30, 6000, 120, 0}},
         {0},
         {}},
        {"masked across the seam", 0.5f, {{9, 1, -178.8f, 6000, 0, 0}, {9, 0, 180, 2000, 90, 0}}, {0}, {0}},
        {"masked across the seam, other side",
         0.5f,
         {{9, 1, 178.8f, 6000, 0, 0}, {9, 0, 180, 2000, 90, 0}},
         {0},
         {0}},
    };
    for (const Case& c : cases) {
        gameEnvironment.visibility = c.visibility;
        cGameOneUnitData& own = ship(kOwn, 0, json::array({turret()}));
        place(own, {1000.0f, 0.0f, -500.0f}, 0.3f, 0.0f);
        for (std::size_t k = 0; k < c.others.size(); ++k) {
            const Other& o = c.others[k];
            cGameOneUnitData& u = ship(81 + int(k), o.side, json::array(), o.type, 100.0);
            placeAt(u, own.position, o.bearingDeg, o.distance, o.courseDeg, o.speed);
        }
        refresh();
        ASSERT_EQ(int(own.contactCount), int(c.expected.size())) << c.what;
        for (std::size_t k = 0; k < c.expected.size(); ++k) {
            const cUnitContact& e = own.contacts[k];
            const int slot = 81 + c.expected[k];
            EXPECT_EQ(e.ship, slot) << c.what;
            const dx::Vector3 d = gameUnits[slot].position - own.position;
            EXPECT_NEAR(e.distance, std::hypot(d.x, d.z), 1e-2f) << c.what;
            EXPECT_NEAR(e.bearing, std::atan2(d.x, d.z), 1e-5f) << c.what;
            const bool masked = std::count(c.masked.begin(), c.masked.end(), c.expected[k]) > 0;
            EXPECT_EQ(e.masked != 0, masked) << c.what;
        }
        for (int s : used)
            if (s != kOwn) gameUnits[s].Clear();
    }

    // A ship without mounts keeps no table, whatever is near.
    gameEnvironment.visibility = 0.5f;
    cGameOneUnitData& unarmed = ship(kOwn, 0, json::array());
    place(unarmed, {0, 0, 0}, 0.0f, 0.0f);
    cGameOneUnitData& enemy = ship(81, 1, json::array());
    placeAt(enemy, unarmed.position, 10, 1000);
    refresh();
    EXPECT_EQ(unarmed.contactCount, 0);
}

TEST_F(FireControl, DetectionByDistanceAndAspectAndTheRatesOfAContact) {
    const float R = 0.5f * 22224.0f;
    cGameOneUnitData& own = ship(kOwn, 0, json::array({turret()}));
    cGameOneUnitData& enemy = ship(81, 1, json::array({turret()}));
    place(own, {0, 0, 0}, 0.0f, 0.0f);
    // Within 0.6667 R the ship is seen fully.
    placeAt(enemy, own.position, 0, 0.6f * R);
    own.updateDetectionLevel();
    EXPECT_FLOAT_EQ(own.detectionLevel, 1.0f);
    // Farther off, broadside on it is seen better than end on.
    float endOn = 0.0f, broadside = 0.0f;
    for (float bearing : {0.0f, 90.0f}) {
        own.detectionLevel = 0.0f;
        placeAt(enemy, own.position, bearing, 0.9f * R);
        own.updateDetectionLevel();
        (bearing == 0.0f ? endOn : broadside) = own.detectionLevel;
    }
    const float R0 = 0.6667f * R;
    EXPECT_NEAR(endOn, (R - 0.9f * R) / (R - R0), 1e-4f);
    EXPECT_NEAR(broadside, (R - 0.72f * R) / (R - R0), 1e-4f); // seen as if at 0.72 R
    // Never lowered while an enemy counts; gone at once when none does.
    placeAt(enemy, own.position, 0, 0.95f * R);
    own.updateDetectionLevel();
    EXPECT_NEAR(own.detectionLevel, broadside, 1e-6f);
    placeAt(enemy, own.position, 0, 1.2f * R);
    own.updateDetectionLevel();
    EXPECT_EQ(own.detectionLevel, 0.0f);
    // An enemy seen at 0.69 is no contact even at close range.
    placeAt(enemy, own.position, 0, 0.9f * R);
    enemy.updateDetectionLevel();
    EXPECT_LT(enemy.detectionLevel, 0.7f);
    own.updateContacts();
    EXPECT_EQ(own.contactCount, 0);

    // A target crossing ahead from port to starboard at 10 m/s, 2000 m off: the bearing grows at v / d and
    // the range opens at almost nothing; one running away opens at its speed.
    placeAt(enemy, own.position, 0, 2000, 90, 10);
    refresh();
    ASSERT_EQ(own.contactCount, 1);
    EXPECT_NEAR(own.contacts[0].bearingRate, 10.0f / 2000.0f, 1e-5f);
    EXPECT_NEAR(own.contacts[0].rangeRate, 0.025f, 0.01f);
    placeAt(enemy, own.position, 0, 2000, 0, 10);
    refresh();
    EXPECT_NEAR(own.contacts[0].bearingRate, 0.0f, 1e-6f);
    EXPECT_NEAR(own.contacts[0].rangeRate, 10.0f, 1e-2f);
}

TEST_F(FireControl, TheCommonTargetRangedByTheFewAndThenFoughtByAll) {
    // Two twin turrets of the main class and one of the second class, all on the central post, and a
    // turret that chooses for itself.
    json mounts = json::array({turret(), turret(), turret(), mount(kGun, 0.0, -150.0, 150.0)});
    mounts[0]["class"] = 1;
    mounts[1]["class"] = 1;
    cGameOneUnitData& own = ship(kOwn, 0, mounts, 1, 120.0);
    place(own, {0, 0, 0}, 0.0f, 0.0f);
    // A battleship and, farther off, a torpedo boat: the battleship is the common target and stays it.
    cGameOneUnitData& boat = ship(81, 1, json::array(), 10, 40.0);
    placeAt(boat, own.position, 60, 5000);
    cGameOneUnitData& battleship = ship(82, 1, json::array(), 1, 120.0);
    placeAt(battleship, own.position, 100, 3500, 190, 0);
    refresh();
    ASSERT_EQ(own.contactCount, 2);
    own.CheckTargetingCentralDirection();
    const cUnitFireControl& fc = own.fireControl;
    EXPECT_EQ(fc.target, 82);
    EXPECT_EQ(own.gunnery.centralFireActive, 1);
    // With guns of both classes the second class ranges; the main guns are linked and wait.
    ASSERT_EQ(fc.rangingCount, 1);
    EXPECT_EQ(fc.rangingMounts[0], 2);
    EXPECT_EQ(own.weapons[2].ranging, 1);
    for (int i : {0, 1}) {
        EXPECT_EQ(own.weapons[std::size_t(i)].ranging, 0) << i;
        EXPECT_EQ(own.weapons[std::size_t(i)].onTarget, 1) << i;
        EXPECT_EQ(own.weapons[std::size_t(i)].target, 82) << i;
    }
    // The mount on its own takes the nearest it can reach.
    const std::int32_t alone = 3;
    EXPECT_EQ(own.chooseWeaponTarget(&alone), 82);

    // Until ranging ends only the ranging turret (and the one choosing alone) fires.
    nextCheck = 2.1323f;
    int checks = 0;
    while (!own.gunnery.rangedIn && clock < 900.0f) {
        const float before = nextCheck;
        step(0.1f);
        if (nextCheck != before) ++checks;
        if (!own.gunnery.rangedIn) {
            const std::map<int, int> fallen = fallenBy(kOwn);
            ASSERT_EQ(fallen.count(0) + fallen.count(1), 0u) << "main guns fired while ranging, t " << clock;
        }
        ASSERT_EQ(fc.target, 82) << "the target does not change, t " << clock;
    }
    ASSERT_EQ(own.gunnery.rangedIn, 1);
    EXPECT_GT(fallenBy(kOwn)[2], 0);
    // Ranged in, every linked turret fires.
    for (float t = clock + 200.0f; clock < t;)
        step(0.1f);
    const std::map<int, int> fallen = fallenBy(kOwn);
    EXPECT_GT(fallen.count(0) ? fallen.at(0) : 0, 0);
    EXPECT_GT(fallen.count(1) ? fallen.at(1) : 0, 0);
    EXPECT_EQ(fc.target, 82);
}

// A target written from outside the post (the player's pick, the squadron's share-out, a tactic's order)
// is ranged afresh: the range and the corrections found on the last target are not carried to her.
TEST_F(FireControl, ATargetPickedFromOutsideThePostIsRangedAfresh) {
    json mounts = json::array({turret(), turret(), turret()});
    mounts[0]["class"] = 1;
    mounts[1]["class"] = 1;
    cGameOneUnitData& own = ship(kOwn, 0, mounts, 1, 120.0);
    place(own, {0, 0, 0}, 0.0f, 0.0f);
    cGameOneUnitData& first = ship(81, 1, json::array(), 1, 120.0);
    placeAt(first, own.position, 100, 3500);
    cGameOneUnitData& second = ship(82, 1, json::array(), 1, 120.0);
    placeAt(second, own.position, 30, 6500);
    refresh();
    const cUnitFireControl& fc = own.fireControl;
    own.CheckTargetingCentralDirection();
    ASSERT_EQ(fc.target, 81);
    nextCheck = 2.1323f;
    while (!own.gunnery.rangedIn && clock < 900.0f)
        step(0.1f);
    ASSERT_EQ(own.gunnery.rangedIn, 1);

    // As the squadron's share-out gives a member her target: written, and her own choice off.
    own.fireControl.target = 82;
    own.ownTargetChoice = 0;
    const float pickedAt = clock;
    while (clock < pickedAt + 2.2f)
        step(0.1f);
    ASSERT_EQ(fc.target, 82);
    EXPECT_EQ(fc.distanceOf, 82);
    EXPECT_EQ(own.gunnery.rangedIn, 0) << "ranged in on a target never ranged";
    EXPECT_EQ(own.gunnery.centralFireActive, 1);
    EXPECT_GT(fc.rangingCount, 0);
    // Until the new target is ranged the main turrets wait (rounds fired at the first have fallen by the
    // half minute); then they fight her.
    auto mainFalls = [] {
        const std::map<int, int> n = fallenBy(kOwn);
        return (n.count(0) ? n.at(0) : 0) + (n.count(1) ? n.at(1) : 0);
    };
    while (clock < pickedAt + 30.0f)
        step(0.1f);
    const int fallenBefore = mainFalls();
    while (!own.gunnery.rangedIn && clock < pickedAt + 900.0f) {
        step(0.1f);
        ASSERT_EQ(mainFalls(), fallenBefore)
            << "main guns fired while ranging on the new target, t " << clock;
    }
    EXPECT_EQ(own.gunnery.rangedIn, 1) << "ranged in on the new target by " << clock;
    EXPECT_EQ(fc.target, 82);
}

TEST_F(FireControl, EquidistantContactsDoNotTakeTurnsAsTheTarget) {
    cGameOneUnitData& own = ship(kOwn, 0, json::array({turret(), mount(kGun, 0.0, -150.0, 150.0)}));
    place(own, {0, 0, 0}, 0.0f, 0.0f);
    cGameOneUnitData& a = ship(81, 1, json::array(), 9, 60.0);
    cGameOneUnitData& b = ship(82, 1, json::array(), 9, 60.0);
    placeAt(a, own.position, 40, 3000);
    placeAt(b, own.position, 80, 3000);
    refresh();
    std::set<int> targets, alone;
    for (int k = 0; k < 8; ++k) {
        own.CheckTargetingCentralDirection();
        targets.insert(own.fireControl.target);
        const std::int32_t mount = 1;
        alone.insert(own.chooseWeaponTarget(&mount));
        own.updateContacts();
    }
    EXPECT_EQ(targets, std::set<int>({81}));
    // The mount choosing alone takes the first in table order and keeps it against an equal one.
    EXPECT_EQ(alone, std::set<int>({own.contacts[0].ship}));
    // Another contact is taken only when she is nearer by more than a tenth of the target's range: at
    // 2800 m against 3000 the post keeps its target and its ranging, at 2000 m it shifts.
    placeAt(b, own.position, 80, 2800);
    own.updateContacts();
    own.CheckTargetingCentralDirection();
    EXPECT_EQ(own.fireControl.target, 81);
    placeAt(b, own.position, 80, 2000);
    own.updateContacts();
    own.CheckTargetingCentralDirection();
    EXPECT_EQ(own.fireControl.target, 82);
}

TEST_F(FireControl, RangingWalksTheFallOntoAMovingTargetAndStaysThere) {
    weaponLib.weapons[kGun].weaponValue1 = 3.0f; // 20 s a round: a quicker ranging
    cGameOneUnitData& own = ship(kOwn, 0, json::array({turret(), turret()}), 1, 120.0);
    place(own, {0, 0, 0}, 0.0f, 4.0f);
    cGameOneUnitData& target = ship(81, 1, json::array(), 1, 120.0);
    placeAt(target, own.position, 70, 3500, 150, 6.0f);
    refresh();
    const cUnitFireControl& fc = own.fireControl;
    own.CheckTargetingCentralDirection();
    ASSERT_EQ(fc.target, 81);
    ASSERT_EQ(fc.rangingCount, 2);
    // The first setting is an estimate off by more than a straddle.
    const float firstError = std::fabs(fc.rangeSetting - fc.targetDistance);
    EXPECT_GT(firstError, 46.3f);
    nextCheck = 2.1323f;
    // Each correction the fire control makes moves the common setting between two checks.
    int corrections = 0;
    while (!own.gunnery.rangedIn && clock < 1200.0f) {
        const float setting = fc.rangeSetting, distance = fc.targetDistance;
        step(0.1f);
        const float moved = (fc.rangeSetting - setting) - (fc.targetDistance - distance);
        if (std::fabs(moved) > 1.0f) ++corrections;
    }
    ASSERT_EQ(own.gunnery.rangedIn, 1) << "ranged in after " << clock << " s";
    EXPECT_GE(corrections, 1) << "the estimate is walked in by the falls, not found at once";
    // Fire for effect: the falls lie about the target, not where the estimate put them.
    float sum = 0.0f;
    int n = 0;
    for (float t = clock + 300.0f; clock < t;) {
        const std::size_t before = gunnerytest::recorded().fallsOfShot.size();
        step(0.1f);
        EXPECT_EQ(fc.target, 81);
        for (std::size_t k = before; k < gunnerytest::recorded().fallsOfShot.size(); ++k) {
            const shellFallOfShot& f = gunnerytest::recorded().fallsOfShot[k];
            if (f.firerShip != kOwn) continue;
            const dx::Vector3 d = f.point - own.position;
            const dx::Vector3 e = target.position - own.position;
            sum += std::hypot(d.x, d.z) - std::hypot(e.x, e.z);
            ++n;
        }
    }
    ASSERT_GT(n, 4);
    EXPECT_LT(std::fabs(sum / float(n)), 46.3f) << "mean miss over " << n << " rounds";
    EXPECT_LT(std::fabs(fc.rangeSetting - fc.targetDistance), firstError);
}

TEST_F(FireControl, AGunOnARollingShipFiresOnlyInsideItsTiltLimit) {
    struct Case {
        float training, roll;
        bool fires;
    };
    // 0.0005 rad for a crew without training, 0.05 rad for the best.
    const Case cases[] = {{1.0f, 0.02f, true},  {0.0f, 0.02f, false}, {0.0f, 0.0004f, true},
                          {1.0f, 0.06f, false}, {0.5f, 0.02f, true},  {0.5f, 0.03f, false}};
    for (const Case& c : cases) {
        ShellSys.clear();
        clock = 0.0f;
        nextCheck = 0.0f;
        cGameOneUnitData& own = ship(kOwn, 0, json::array({mount(kGun, 0.0, -150.0, 150.0)}));
        place(own, {0, 0, 0}, 0.0f, 0.0f, 0.0f, c.roll);
        own.weapons[0].crewTraining = c.training;
        cGameOneUnitData& target = ship(81, 1, json::array(), 9, 60.0);
        placeAt(target, own.position, 50, 3000);
        // Long enough for an untrained crew to train the turret round and lay it.
        for (int k = 0; k < 2000; ++k)
            step(0.1f);
        EXPECT_EQ(own.weapons[0].target, 81) << c.training << " " << c.roll;
        EXPECT_EQ(fallenBy(kOwn).count(0) > 0, c.fires) << c.training << " " << c.roll;
    }
}

} // namespace
