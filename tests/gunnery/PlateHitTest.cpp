// Plate hits: penetration, deflection or a stop by striking speed, angle, thickness and make; the slowing
// in rooms; the fuse rules; the penetration line of the log; and the merge and order of the candidates.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "common/gunnery/cShellsArray.h"
#include "tests/gunnery/GunneryTestSupport.h"

namespace dx = plat::dx;
using namespace gunnerytest;

namespace {

// A 12-inch shell flying along +z at the given speed and elevation, having flown the given share of its
// weapon's range; its catalogue record has no random factors.
cOneShell& shellInFlight(float speed, double rangeShare, float elevation = 0.0f) {
    ShellSys.clear();
    // The shell flies ten steps of 0.05 s, half a second, so it covers about speed * 0.5 metres;
    // the range is set so that this is the wanted share of it. For example, 600 m/s at share 1.0
    // gives flown 300 and range 300, and share 5.0 gives range 60.
    const double flown = speed * 0.5;
    const double range = rangeShare > 0.0 ? flown / rangeShare : 10000.0;
    fireGun(kAP305, {0, 2000, 0}, speed, elevation, 0.0f, range);
    // At share 0 the step is zero, so the loop never runs and the plate is met at the muzzle with
    // the full launch speed.
    const float dt = rangeShare > 0.0 ? 0.05f : 0.0f;
    for (int k = 0; k < 10 && dt > 0.0f; ++k)
        ShellSys.Update(&dt);
    ShellSys.allocateShl();
    return ShellSys.shl[0];
}

// A plate ahead of the shell, met at the given cosine: its normal turned against the flight. A deck's normal
// is straight up.
hitRecord plateAhead(const cOneShell& s, std::uint8_t meshKind, std::uint8_t make, float thickness,
                     float cosine, bool deck = false) {
    hitRecord c;
    c.distance = 1.0f;
    c.meshKind = meshKind;
    // Armour (mesh kind 1) gets frame type 7 and anything else 4; frame type 4 is the one the
    // rooms test shows putting the shell in a room.
    c.frameType = meshKind == 1 ? 7 : 4;
    c.armourClass = make;
    c.armourThickness = thickness;
    c.cosine = cosine;
    // Tilted about x so that the flight along +z meets it at that cosine.
    const float sine = std::sqrt(1.0f - cosine * cosine);
    c.normal = deck ? dx::Vector3(0, 1, 0) : dx::Vector3(0, sine, -cosine);
    // One unit ahead along the flight; the through and turned-away positions below are measured
    // from this point.
    c.point = s.pos + s.dir;
    // Ship 7 is checked later, both as the shell's carrier ship and as the ship of the recorded
    // hit effect.
    c.shipIndex = 7;
    c.compartmentKind = 1;
    c.linkNumber = 2;
    return c;
}

TEST(PlateHit, PlatesPassDeflectOrStopAsThePenetrationFormulaSays) {
    Catalogue catalogue;
    struct Case {
        const char* what;
        std::uint8_t meshKind, make;
        float thickness, cosine, speed;
        double rangeShare;
        // For a deck the shell is fired this many degrees below level, so it descends onto the
        // upward normal.
        float descent;     // degrees down onto a deck; 0 for an upright plate
        float penetration; // mm, from the formula
        bool passes, armourTested;
    };
    // A worked case: the Krupp belt head on, 229 mm against 401.2, passes and keeps 1 -
    // (229/401.2)^2 ≈ 0.674 of its speed. Turned away at cosine 0.5, it keeps 1 - 0.81 * 0.25 =
    // 0.7975.
    const Case cases[] = {
        {"krupp belt, head on", 1, 7, 229, 1.0f, 600, 0, 0, 401.2f, true, true},
        {"krupp belt, 60 degrees off", 1, 7, 229, 0.5f, 600, 0, 0, 91.0f, false, true},
        {"glancing blow on a compound deck", 1, 4, 50, 0.17364818f, 600, 0, 10, 25.94f, false, true},
        {"steeper on the same deck", 1, 4, 50, 0.5f, 600, 0, 30, 249.4f, true, true},
        {"harvey plate", 1, 6, 300, 0.9f, 450, 0, 0, 347.8f, true, true},
        {"make 0 is plating whatever its thickness", 1, 0, 300, 1.0f, 600, 0, 0, 1426.4f, true, false},
        {"room wall", 3, 0, 0, 1.0f, 600, 0, 0, 1426.4f, true, false},
        {"at its weapon's range it strikes at half speed", 1, 7, 229, 1.0f, 600, 1.0, 0, 149.0f, false, true},
        {"the same through thinner plate", 1, 7, 120, 1.0f, 600, 1.0, 0, 149.0f, true, true},
        {"beyond four ranges it strikes at no speed", 1, 1, 10, 1.0f, 600, 5.0, 0, 0.0f, false, true},
        {"beyond four ranges plating stops it too", 3, 0, 0, 1.0f, 600, 5.0, 0, 0.0f, false, false},
    };
    for (const Case& c : cases) {
        cOneShell& s = shellInFlight(c.speed, c.rangeShare, -c.descent * kPi / 180.0f);
        const dx::Vector3 v0 = s.vel;
        const hitRecord plate = plateAhead(s, c.meshKind, c.make, c.thickness, c.cosine, c.descent > 0.0f);
        // Both outputs start at 9, so the checks prove that PlateHit wrote them.
        std::uint8_t tested = 9, passed = 9;
        ASSERT_FALSE(ShellSys.PlateHit(0, s, plate, 0.01f, tested, passed)) << c.what;
        EXPECT_EQ(passed, c.passes ? 1 : 0) << c.what;
        EXPECT_EQ(tested, c.armourTested ? 1 : 0) << c.what;
        ASSERT_TRUE(std::isfinite(s.vel.x) && std::isfinite(s.vel.y) && std::isfinite(s.vel.z)) << c.what;
        const float ratio = dx::Vec3Length(s.vel) / dx::Vec3Length(v0);
        if (c.passes) {
            // Plating that is not tested as armour counts as 15 mm. The room factor matches
            // compartment kind 1, set by plateAhead, which slows by k = 0.1 over 60 in the rooms
            // test.
            const float plateShare = (c.armourTested ? c.thickness : 15.0f) / c.penetration;
            const float room = c.meshKind == 3 ? 1.0f - 0.1f / 60.0f : 1.0f;
            EXPECT_NEAR(ratio, (1.0f - plateShare * plateShare) * room, 2e-3f) << c.what;
            EXPECT_GT(dx::Vec3Dot(s.dir, dx::Vec3Normalize(v0)), 0.9999f) << c.what << ": straight on";
        } else {
            // A shot that does not pass keeps 1 - 0.81 cos^2 of its speed, so a head-on stop keeps
            // 19 % and a grazing one nearly all.
            EXPECT_NEAR(ratio, 1.0f - 0.81f * c.cosine * c.cosine, 1e-3f) << c.what;
            // Mirrored in the plate: the component along the normal turns round.
            const dx::Vector3 u0 = dx::Vec3Normalize(v0);
            const dx::Vector3 mirrored = u0 - plate.normal * (2.0f * dx::Vec3Dot(u0, plate.normal));
            EXPECT_NEAR(dx::Vec3Length(s.dir - mirrored), 0.0f, 1e-4f) << c.what;
        }
        // Through: one calibre beyond the surface along its course. Turned away: a millimetre off the face
        // on its own side, so that no face near by is passed over.
        const dx::Vector3 expected =
            c.passes ? plate.point + s.dir * 0.305f : plate.point + plate.normal * 0.001f;
        EXPECT_NEAR(dx::Vec3Length(s.pos - expected), 0.0f, 1e-4f) << c.what;
        EXPECT_EQ(s.carrierShip, 7);
        // Every plate hit, passed or not, leaves one hit-effect call carrying the same tested and
        // passed flags; no burst happens at the plate.
        ASSERT_FALSE(gunnerytest::recorded().hitEffectCalls.empty());
        const shellHitEffectCall& call = gunnerytest::recorded().hitEffectCalls.back();
        EXPECT_EQ(call.passed, passed);
        EXPECT_EQ(call.armourTested, tested);
        EXPECT_EQ(call.burst, 0);
        EXPECT_EQ(call.ship, 7);
    }
}

TEST(PlateHit, APenetrationIsLoggedWithWholeNumbers) {
    Catalogue catalogue;
    cOneShell& s = shellInFlight(600, 0);
    const std::size_t mark = logMark();
    std::uint8_t tested = 0, passed = 0;
    // A head-on pass through 229 mm of make 7 at 600 m/s. The log line must show the thickness,
    // the penetration rounded to 401, the speed, the calibre and the mass 386.0.
    ShellSys.PlateHit(0, s, plateAhead(s, 1, 7, 229, 1.0f), 0.01f, tested, passed);
    ASSERT_EQ(passed, 1);
    const std::string line = logSince(mark);
    EXPECT_NE(line.find(" 229 "), std::string::npos) << line;
    EXPECT_NE(line.find("< 401 "), std::string::npos) << line;
    EXPECT_NE(line.find("600.0"), std::string::npos) << line;
    EXPECT_NE(line.find("снаряд 305 "), std::string::npos) << line;
    EXPECT_NE(line.find("386.0"), std::string::npos) << line;
    EXPECT_NE(line.find(" 90, "), std::string::npos)
        << "the angle from the plate: a head-on blow is 90 degrees";
}

TEST(PlateHit, RoomsAndDevicesSlowAShellAlikeHoweverLongTheStep) {
    Catalogue catalogue;
    struct Case {
        std::uint8_t frameType, group, subType;
        float k;
    };
    // Frame type 4 is a room picked by its group, and 5 a device picked by its subtype; k is the
    // slowing each gives. For example, k = 0.9 keeps 1 - 0.9/60 = 0.985 of the speed.
    const Case cases[] = {{4, 4, 0, 0.9f},  {4, 5, 0, 0.9f},   {4, 14, 0, 0.8f}, {4, 1, 0, 0.1f},
                          {5, 19, 3, 0.9f}, {5, 19, 25, 0.8f}, {5, 19, 40, 0.5f}};
    for (const Case& c : cases)
        for (const float remaining : {0.5f, 0.004f}) {
            cOneShell& s = shellInFlight(600, 0);
            const dx::Vector3 v0 = s.vel;
            hitRecord wall = plateAhead(s, 3, 0, 0, 1.0f);
            wall.frameType = c.frameType;
            wall.compartmentKind = c.group;
            wall.subType = c.subType;
            wall.linkNumber = 3;
            std::uint8_t tested = 0, passed = 0;
            ShellSys.PlateHit(0, s, wall, remaining, tested, passed);
            ASSERT_EQ(passed, 1);
            // Plating counts as 15 mm against 1426.4 mm, the plating penetration of this shell at
            // 600 m/s from the first test.
            const float share = 15.0f / 1426.4f;
            EXPECT_NEAR(dx::Vec3Length(s.vel) / dx::Vec3Length(v0),
                        (1.0f - share * share) * (1.0f - c.k / 60.0f), 1e-4f)
                << int(c.group) << " " << int(c.subType) << " " << remaining;
            // Only a room frame (type 4) marks the shell as inside, with the room's group and link
            // number.
            EXPECT_EQ(s.inRoom, c.frameType == 4 ? 1 : 0);
            if (c.frameType == 4) {
                EXPECT_EQ(s.roomGroup, c.group);
                EXPECT_EQ(s.roomNumber, 3);
            }
        }
}

TEST(PlateHit, FusesStartByWhatTheShellMetAndHowReliableTheyAre) {
    Catalogue catalogue;
    struct Case {
        const char* what;
        std::int32_t shell;
        std::uint8_t meshKind, make;
        float thickness, cosine, reliability;
        std::uint8_t lit, inert;
    };
    const Case cases[] = {
        {"a plate far thinner than the shell's power sets it off", kAP305, 1, 7, 40, 1.0f, 1.0f, 1, 0},
        {"a plate that takes much of the blow leaves it unlit", kAP305, 1, 7, 229, 1.0f, 1.0f, 0, 0},
        {"plating does", kAP305, 3, 0, 0, 1.0f, 1.0f, 1, 0},
        {"a shot turned away does not", kAP305, 1, 7, 229, 0.3f, 1.0f, 0, 0},
        {"a common shell turned away does", kHE152, 1, 7, 229, 0.3f, 1.0f, 1, 0},
        {"a fuse that fails leaves the shell inert", kAP305, 3, 0, 0, 1.0f, 0.0f, 0, 1},
    };
    for (const Case& c : cases) {
        // The fuse reliability is set for each case and put back at the end, because weaponLib is
        // shared with every later test.
        weaponLib.shells[std::uint32_t(c.shell)].fuseFactor = c.reliability;
        ShellSys.clear();
        fireGun(c.shell, {0, 2000, 0}, 600, 0.0f);
        ShellSys.allocateShl();
        cOneShell& s = ShellSys.shl[0];
        // The delay given at launch is noted here, so the check below can show that the hit leaves
        // it unchanged.
        const float delay = s.fuseTime;
        std::uint8_t tested = 0, passed = 0;
        ShellSys.PlateHit(0, s, plateAhead(s, c.meshKind, c.make, c.thickness, c.cosine), 0.01f, tested,
                          passed);
        EXPECT_EQ(s.fuseLit, c.lit) << c.what;
        EXPECT_EQ(s.inert, c.inert) << c.what;
        EXPECT_EQ(s.fuseTime, delay) << c.what << ": the delay given at launch runs from now";
        weaponLib.shells[std::uint32_t(c.shell)].fuseFactor = 1.0f;
    }
}

TEST(PlateHit, AShellThroughAThickBeltLightsItsFuseInThePlatingBehindIt) {
    Catalogue catalogue;
    ShellSys.clear();
    fireGun(kAP305, {0, 2000, 0}, 600, 0.0f);
    ShellSys.allocateShl();
    cOneShell& s = ShellSys.shl[0];
    std::uint8_t tested = 0, passed = 0;
    // The belt takes much of the blow, so the fuse stays unlit, as in the fuse test's second case.
    ShellSys.PlateHit(0, s, plateAhead(s, 1, 7, 229, 1.0f), 0.01f, tested, passed);
    ASSERT_EQ(passed, 1) << "the belt is pierced";
    EXPECT_EQ(s.fuseLit, 0);
    // The next plating behind the belt is what lights it.
    ShellSys.PlateHit(0, s, plateAhead(s, 3, 0, 0, 1.0f), 0.01f, tested, passed);
    ASSERT_EQ(passed, 1);
    EXPECT_EQ(s.fuseLit, 1) << "the shell bursts inside the ship, not beyond it";
    EXPECT_EQ(s.inert, 0);
}

TEST(PlateHit, RandomFactorsCutPenetrationWhereTheShellHasNoFlags) {
    // With the last two arguments 1 the result is exact; the mass enters as its square root and
    // the calibre as 305^-0.75.
    const float exact = ShellSys.Penetration(1.0f, 600, 7, std::sqrt(386.0f), std::pow(305.0f, -0.75f), 1, 1);
    EXPECT_NEAR(exact, 401.2f, 0.5f);
    float low = FLT_MAX, high = 0.0f;
    // Over 2000 random draws the result must stay within 0.275 to 0.56 of the exact figure and
    // come near both ends.
    for (int k = 0; k < 2000; ++k) {
        const float p = ShellSys.Penetration(1.0f, 600, 7, std::sqrt(386.0f), std::pow(305.0f, -0.75f), 0, 0);
        low = std::min(low, p);
        high = std::max(high, p);
    }
    EXPECT_GE(low, 0.275f * exact - 0.01f);
    EXPECT_LE(high, 0.56f * exact + 0.01f);
    EXPECT_LT(low, 0.29f * exact);
    EXPECT_GT(high, 0.54f * exact);
    // No mass or no calibre term: nothing gets through.
    EXPECT_EQ(ShellSys.Penetration(1.0f, 600, 7, 0.0f, 0.0137f, 1, 1), 0.0f);
    EXPECT_EQ(ShellSys.Penetration(1.0f, 600, 7, 19.6f, 0.0f, 1, 1), 0.0f);
}

TEST(PlateHit, ATorpedoBouncesAtFullSpeedAndLightsItsFuse) {
    Catalogue catalogue;
    // A torpedo running 2 m down at 15 m/s along +z, over a run of 2000.
    const dx::Vector3 from(0, -2, 0), v(0, 0, 15);
    const std::int32_t id = kTorpedo, none = -1;
    const std::uint8_t zero = 0, one = 1;
    const float depth = -2.0f;
    const double run = 2000.0;
    ShellSys.AddShell(&id, &from, &v, &v, &none, &none, &zero, &one, &depth, &run, 1.0f, &none);
    ShellSys.allocateShl();
    cOneShell& s = ShellSys.shl[0];
    std::uint8_t tested = 0, passed = 0;
    // It bounces off the plating, keeps all 15 m/s and lights its fuse, without recording any hit
    // effect.
    EXPECT_FALSE(ShellSys.PlateHit(0, s, plateAhead(s, 3, 0, 0, 0.8f), 0.01f, tested, passed));
    EXPECT_EQ(passed, 0);
    EXPECT_NEAR(dx::Vec3Length(s.vel), 15.0f, 1e-4f);
    EXPECT_EQ(s.fuseLit, 1);
    EXPECT_TRUE(gunnerytest::recorded().hitEffectCalls.empty())
        << "a torpedo's blow on a hull is no hit of its own";
}

TEST(PlateHit, RoomWallsMetAtOnePlaceMergeAndWhatLiesBehindArmourComesAfterIt) {
    cHitList list;
    auto add = [&](float distance, std::uint8_t frame, std::uint8_t mesh, std::uint8_t group,
                   std::int32_t number, dx::Vector3 normal, std::int32_t ship) {
        hitRecord r;
        r.distance = distance;
        r.frameType = frame;
        r.meshKind = mesh;
        r.compartmentKind = group;
        r.linkNumber = number;
        r.normal = normal;
        r.shipIndex = ship;
        list.add(&r);
    };
    // Walls of two rooms at 5.0 and 5.0002, within the 0.0003 tolerance, with nearly opposite
    // normals: the first keeps its own kind and takes the second's group and number.
    add(5.0f, 4, 3, 1, 0, {1, 0, 0}, 3);              // a machine room's wall ...
    add(5.0002f, 4, 3, 4, 2, {-0.999f, 0.04f, 0}, 3); // ... and a bunker's, back to back
    add(5.0001f, 4, 3, 4, 3, {0, 1, 0}, 3);           // a deck of another room: not parallel
    add(8.0f, 4, 3, 2, 0, {1, 0, 0}, 3);              // a room just in front of the belt ...
    add(8.0f, 7, 1, 19, -1, {1, 0, 0}, 3);            // ... is met behind it
    // At the same distance, but the ship differs, so it is never merged and sorts just behind the
    // first wall.
    add(5.0f, 4, 3, 5, 1, {1, 0, 0}, 4);              // another ship's room: left alone
    ShellSys.MergeHitCandidates(list, 0.0003f);
    // Merging keeps the count: the merged-away wall stays in the list at distance FLT_MAX, so it
    // sorts last.
    ASSERT_EQ(list.count, 6);
    EXPECT_EQ(list[0].compartmentKind, 1);
    EXPECT_EQ(list[0].mergedFlag, 1);
    EXPECT_EQ(list[0].mergedGroup, 4);
    EXPECT_EQ(list[0].mergedNumber, 2);
    EXPECT_EQ(list[1].shipIndex, 4);
    EXPECT_EQ(list[1].mergedFlag, 0);
    EXPECT_EQ(list[2].linkNumber, 3) << "the deck stays a candidate of its own";
    EXPECT_EQ(list[3].meshKind, 1);
    // The room level with the belt is pushed to 8.01, so it is met after the armour in front of
    // it.
    EXPECT_FLOAT_EQ(list[4].distance, 8.01f);
    EXPECT_EQ(list[5].distance, FLT_MAX) << "the merged wall goes last";
}

} // namespace
