// Compartments and flooding: holes and their merging, water in and out by depth, water running
// between rooms, the zones, damage control, pumping, counterflooding and the hit-mark filter.
#include <gtest/gtest.h>

#include <cmath>

#include "common/core/cSysFiles.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/ships/cUnitPhisic.h"
#include "tests/ships/ShipsTestSupport.h"

namespace {

constexpr float kPi = 3.1415927f;

// A room box in ship space, x across (+ starboard), y up (0 the waterline), z forward.
void addRoom(cUnitPhisic& p, std::uint8_t kind, std::int32_t number, plat::dx::Vector3 lo,
             plat::dx::Vector3 hi) {
    const plat::dx::Vector3 centre = (lo + hi) * 0.5f;
    const plat::dx::Vector3 size = hi - lo;
    const float area = size.x * size.z, volume = size.x * size.y * size.z, scale = 1.0f / 60.0f;
    p.addCompartment(&kind, &number, &hi, &lo, nullptr, &centre, &area, &volume, &scale);
}

bool hole(cUnitPhisic& p, std::uint8_t kind, std::int32_t number, plat::dx::Vector3 at,
          plat::dx::Vector3 normal, float size, int throughKind = -1, std::int32_t throughNumber = 0) {
    const std::uint8_t kb = std::uint8_t(throughKind < 0 ? 0 : throughKind);
    const bool through = throughKind >= 0;
    return p.addHole(&kind, &number, &kb, &throughNumber, &at, &normal, &through, &size);
}

void flood(cUnitPhisic& p, float seconds, float step = 0.1f) {
    const plat::dx::Matrix world = plat::dx::MatrixIdentity();
    for (float t = 0.0f; t < seconds - 1e-4f; t += step) {
        p.updateFlooding(world, &step);
        p.updateZones();
    }
}

class Flooding : public ::testing::Test {
  protected:
    void SetUp() override { shipstest::mainFolder(); }
    // A hull of two rooms side by side below the waterline and one above.
    cUnitPhisic ship() {
        cUnitPhisic p;
        p.displacement = p.startDisplacement = p.massWithWater = 6000.0;
        addRoom(p, 0, 0, {-6, -6, -10}, {0, 0, 10}); // port, below water
        addRoom(p, 0, 1, {0, -6, -10}, {6, 0, 10});  // starboard, below water
        addRoom(p, 4, 0, {-6, 0, -10}, {6, 3, 10});  // bunker above water
        p.initCompartmentTotals(plat::dx::MatrixIdentity());
        p.buildDamageControlOrder();
        return p;
    }
};

TEST_F(Flooding, SetUpTotalsAndBoxes) {
    cUnitPhisic p = ship();
    ASSERT_EQ(p.compartments.size(), 3u);
    EXPECT_FLOAT_EQ(p.compartments[0].capacity, 720.0f);
    EXPECT_FLOAT_EQ(p.compartments[0].submergedFraction, 1.0f); // top exactly at the waterline
    EXPECT_FLOAT_EQ(p.compartments[2].submergedFraction, 0.0f);
    EXPECT_DOUBLE_EQ(p.reserveVolume, 720.0);
    EXPECT_DOUBLE_EQ(p.submergedVolume, 1440.0);
    EXPECT_TRUE(p.compartments[2].counterfloodable);
    EXPECT_FLOAT_EQ(p.compartments[0].octants[0] + p.compartments[0].octants[1], 1.0f); // all to port, low
    // A flat room gets a height.
    cUnitPhisic q;
    addRoom(q, 1, 0, {0, -2, 0}, {1, -2, 1});
    q.updateCompartmentBoxes(plat::dx::MatrixIdentity());
    EXPECT_NEAR(q.compartments[0].height, 0.01f, 1e-6f);
}

TEST_F(Flooding, HolesMergeWhenCloseAndAlike) {
    cUnitPhisic p = ship();
    EXPECT_TRUE(hole(p, 0, 0, {-6, -3, 0}, {-1, 0, 0}, 0.2f));
    const float first = p.compartments[0].holes[0].area;
    EXPECT_FALSE(hole(p, 0, 0, {-6, -3, 0.5f}, {-1, 0, 0}, 0.2f)); // half a metre away, same plate
    ASSERT_EQ(p.compartments[0].holes.size(), 1u);
    EXPECT_GT(p.compartments[0].holes[0].area, first);
    EXPECT_TRUE(hole(p, 0, 0, {-6, -3, 8}, {-1, 0, 0}, 0.2f)); // far along: its own hole
    EXPECT_TRUE(hole(p, 0, 0, {-5, -6, 1}, {0, -1, 0}, 0.2f)); // another plate
    EXPECT_EQ(p.compartments[0].holes.size(), 3u);
    EXPECT_FALSE(hole(p, 9, 3, {0, 0, 0}, {0, 1, 0}, 0.2f)); // no such room
    // A missing first room hands the hole to the second.
    EXPECT_TRUE(hole(p, 9, 3, {2, -3, 0}, {1, 0, 0}, 0.2f, 0, 1));
    EXPECT_EQ(p.compartments[1].holes.size(), 1u);
}

TEST_F(Flooding, WaterComesInBelowTheSeaOnly) {
    cUnitPhisic p = ship();
    hole(p, 4, 0, {0, 2, -10}, {0, 0, -1}, 0.3f); // above the sea, dry: nothing comes in
    flood(p, 10.0f);
    EXPECT_EQ(p.compartments[2].water, 0.0f);
    hole(p, 0, 0, {-6, -4, 0}, {-1, 0, 0}, 0.3f);
    flood(p, 30.0f);
    EXPECT_GT(p.compartments[0].water, 0.0f);
    EXPECT_LE(p.compartments[0].water, p.compartments[0].capacity);
    EXPECT_EQ(p.compartments[1].water, 0.0f);
    EXPECT_GT(p.totalWater, 0.0);
    EXPECT_DOUBLE_EQ(p.massWithWater, 6000.0 + p.totalWater);
    // The water to port heels the ship to port.
    const float k = 0.1f;
    p.calcKrenDifferentDraftByDamage(&k);
    EXPECT_GT(p.damageHeel, 0.0f);
    EXPECT_LT(p.damageHeel, kPi / 2);
}

TEST_F(Flooding, WaterRunsThroughToTheNeighbourAndLevels) {
    cUnitPhisic p = ship();
    p.compartments[0].water = 600.0f;
    hole(p, 0, 0, {0, -5, 0}, {1, 0, 0}, 0.5f, 0, 1);
    flood(p, 600.0f);
    const float a = p.compartments[0].water, b = p.compartments[1].water;
    EXPECT_NEAR(a + b, 600.0f, 1.0f);
    EXPECT_NEAR(a, b, 30.0f);
}

// Rooms of a hull that narrows to the keel: a V section from 6 m under the waterline to 3 m above it, whose
// share of volume below a height is the square of the share of height. The sea fills such a room only to
// its own level outside, which is four ninths of the room and not the two thirds of a box of its height;
// the reserve above the water counts the wide upper part; and water running through to a box-shaped
// neighbour stands level with the water there, whatever each room holds.
TEST_F(Flooding, ARoomThatNarrowsBelowFillsAndLevelsByItsShape) {
    constexpr int kSteps = cUnitCompartment::kVolumeSteps;
    float vee[kSteps + 1];
    for (int i = 0; i <= kSteps; ++i)
        vee[i] = float(i * i) / float(kSteps * kSteps);
    auto addVee = [&](cUnitPhisic& p, std::int32_t number, float x0, float x1) {
        const std::uint8_t kind = 0;
        const plat::dx::Vector3 lo{x0, -6, -10}, hi{x1, 3, 10}, centre{(x0 + x1) / 2, 0, 0};
        const float area = (x1 - x0) * 20.0f, volume = (x1 - x0) * 9.0f * 20.0f / 2.0f, scale = 1.0f / 60.0f;
        p.addCompartment(&kind, &number, &hi, &lo, nullptr, &centre, &area, &volume, &scale, vee);
    };
    cUnitPhisic p;
    p.displacement = p.startDisplacement = p.massWithWater = 6000.0;
    addVee(p, 0, -6, 6);
    p.initCompartmentTotals(plat::dx::MatrixIdentity());
    p.buildDamageControlOrder();
    const cUnitCompartment& room = p.compartments[0];
    ASSERT_FLOAT_EQ(room.capacity, 1080.0f);
    // Between the sixteen heights the shares are given at, the room's volume rises straight.
    EXPECT_NEAR(room.submergedFraction, 4.0f / 9.0f, 2e-3f);
    EXPECT_NEAR(p.reserveVolume, 1080.0 * 5.0 / 9.0, 2.5);
    hole(p, 0, 0, {0, -5, 0}, {0, -1, 0}, 0.5f);
    flood(p, 1800.0f);
    EXPECT_NEAR(room.water, 480.0f, 5.0f);
    EXPECT_NEAR(room.level, 0.0f, 0.05f) << "level with the sea outside";

    // Through to a box room of the same depth: the levels meet, the V room giving the box its water.
    cUnitPhisic q;
    q.displacement = q.startDisplacement = q.massWithWater = 6000.0;
    addVee(q, 0, -12, 0);
    addRoom(q, 0, 1, {0, -6, -10}, {6, 3, 10});
    q.initCompartmentTotals(plat::dx::MatrixIdentity());
    q.buildDamageControlOrder();
    q.compartments[0].water = 480.0f;
    hole(q, 0, 0, {0, -5.5f, 0}, {1, 0, 0}, 0.5f, 0, 1);
    flood(q, 1800.0f);
    const cUnitCompartment &a = q.compartments[0], &b = q.compartments[1];
    EXPECT_NEAR(a.water + b.water, 480.0f, 1.0f);
    EXPECT_NEAR(a.level, b.level, 0.05f);
    // Both stand a third of the way up: 1080 f^2 + 1080 f = 480 gives f = 1/3, so 120 m^3 and 360 m^3.
    EXPECT_NEAR(a.level, -3.0f, 0.05f);
    EXPECT_NEAR(a.water, 120.0f, 3.0f);
    EXPECT_NEAR(b.water, 360.0f, 3.0f);
}

TEST_F(Flooding, DamageControlPumpingAndTheThirtyPercentRule) {
    cUnitPhisic p = ship();
    hole(p, 0, 0, {-6, -4, 0}, {-1, 0, 0}, 0.3f);
    p.compartments[0].water = 0.5f * p.compartments[0].capacity; // too full to work in
    flood(p, 0.1f);
    bool allowed = false;
    float budget = 100.0f;
    p.damageControl(&budget, &allowed);
    EXPECT_EQ(p.compartments[0].holes[0].plugged, 0);
    p.pumpWater(1000.0f); // a leaking room is never pumped
    EXPECT_GT(p.compartments[0].water, 0.3f * p.compartments[0].capacity);

    p.compartments[0].water = 0.1f * p.compartments[0].capacity;
    p.damageControl(&budget, &allowed);
    EXPECT_EQ(p.compartments[0].holes[0].plugged, 1);
    flood(p, 0.1f); // the plugged hole is counted as such
    p.compartments[0].valveOpen = true;
    p.pumpWater(1000.0f); // a counterflooded room is never pumped
    EXPECT_GT(p.compartments[0].water, 0.0f);
    p.compartments[0].valveOpen = false;
    p.pumpWater(1000.0f);
    EXPECT_EQ(p.compartments[0].water, 0.0f);
}

TEST_F(Flooding, CounterfloodingFillsTheOtherSide) {
    cUnitPhisic p;
    p.displacement = p.startDisplacement = 6000.0;
    addRoom(p, 0, 0, {-6, -6, 0}, {0, 0, 10}); // port fore, flooded through a hole
    addRoom(p, 0, 1, {0, -6, -10}, {6, 0, 0}); // starboard aft, dry and ready
    p.initCompartmentTotals(plat::dx::MatrixIdentity());
    p.buildDamageControlOrder();
    p.compartments[0].water = 300.0f;
    hole(p, 0, 0, {-6, -4, 5}, {-1, 0, 0}, 0.3f);
    flood(p, 0.1f);
    bool allowed = true;
    float budget = 0.0f;
    plat::dx::Vector3 moment = p.damageControl(&budget, &allowed);
    ASSERT_LT(moment.x, 0.0f);
    const float step = 1.0f;
    // The moment is taken afresh at each pass, as the ship's damage update takes it.
    for (int i = 0; i < 200; ++i) {
        moment = p.damageControl(&budget, &allowed);
        p.counterflood(&moment, &step);
        flood(p, 0.1f);
    }
    EXPECT_GT(p.compartments[1].water, 0.0f);
    EXPECT_TRUE(p.compartments[1].valveOpen);
    p.closeCounterflooding();
    EXPECT_FALSE(p.compartments[1].valveOpen);
}

TEST_F(Flooding, EmptyAndDegenerateHullsStayQuiet) {
    cUnitPhisic none;
    flood(none, 1.0f);
    none.pumpWater(10.0f);
    plat::dx::Vector3 m{1, 0, 1};
    const float step = 1.0f;
    none.counterflood(&m, &step);
    for (int z = 0; z < 16; ++z) {
        EXPECT_EQ(none.zoneCapacity[z], 1.0f);
        EXPECT_EQ(none.zoneWater[z], 0.0f);
    }
    // A room of no volume takes no water and puts no NaN anywhere.
    const std::size_t mark = shipstest::logMark();
    cUnitPhisic flat;
    addRoom(flat, 0, 0, {-1, -3, -1}, {1, -3, 1});
    addRoom(flat, 0, 1, {-1, -3, 2}, {1, -3, 3});
    flat.initCompartmentTotals(plat::dx::MatrixIdentity());
    flat.buildDamageControlOrder();
    hole(flat, 0, 0, {0, -3, 0}, {0, -1, 0}, 0.5f);
    flood(flat, 5.0f);
    EXPECT_EQ(flat.compartments[0].water, 0.0f);
    EXPECT_TRUE(std::isfinite(flat.compartments[0].fillRatio));
    const float k = 0.1f;
    flat.calcKrenDifferentDraftByDamage(&k);
    EXPECT_TRUE(std::isfinite(flat.damageSinkage));
    const std::string log = shipstest::logSince(mark);
    EXPECT_NE(log.find("has no volume"), std::string::npos);
    EXPECT_EQ(log.find("has no volume"), log.rfind("has no volume")); // once per ship
}

TEST_F(Flooding, HitMarksAreFiltered) {
    cUnitPhisic p;
    const plat::dx::Vector3 point{1, 2, 3}, second{1, 2, 4}, normal{0, 0, 1};
    const std::uint32_t seed = 7;
    std::int32_t shell = 5, firer = 2;
    std::uint8_t k1 = 1, k2 = 1, k3 = 0, k4 = 0;
    const float value = 1.0f, size = 0.3f;
    p.addHitMark(&point, &second, &normal, &seed, &shell, &k3, &k2, &k4, &k1, &value, &size, nullptr, &firer);
    p.addHitMark(&point, &second, &normal, &seed, &shell, &k3, &k2, &k4, &k1, &value, &size, nullptr, &firer);
    EXPECT_EQ(p.hitMarks.size(), 1u); // the same mark within 1 cm
    EXPECT_FLOAT_EQ(p.hitMarks[0].direction[2], -1.0f);
    const plat::dx::Vector3 elsewhere{3, 2, 3};
    p.addHitMark(&elsewhere, &second, &normal, &seed, &shell, &k3, &k2, &k4, &k1, &value, &size, nullptr,
                 &firer);
    EXPECT_EQ(p.hitMarks.size(), 2u);
    EXPECT_EQ(p.distinctHits.size(), 1u); // same firer, shell and size
    k2 = 0;
    std::int32_t none = 0;
    p.addHitMark(&elsewhere, &second, &normal, &seed, &none, &k3, &k2, &k4, &k1, &value, &size, nullptr,
                 &firer);
    EXPECT_EQ(p.hitMarks.size(), 2u);
    p.clear();
    EXPECT_TRUE(p.hitMarks.empty());
    EXPECT_TRUE(p.compartments.empty());
}

TEST_F(Flooding, InformationTextColoursByFillAndHoles) {
    sysFiles.dataFolder = std::string(TESSARIN_MAIN_DIR) + "data/";
    const std::uint8_t savedLanguage = uiLanguage;
    uiLanguage = 1;
    loadTextTable();
    cUnitCompartment c;
    c.kind = 4;
    c.number = 2;
    c.volume = c.capacity = 100.0f;
    struct Case {
        float fill;
        bool valve;
        std::uint32_t colour;
    };
    for (const Case& k :
         {Case{0.0f, false, 0xFFFFFF00}, Case{0.1f, false, 0xFFFFFF00}, Case{0.3f, false, 0xFFFFD010},
          Case{0.7f, false, 0xFFFF8000}, Case{0.95f, false, 0xFFFFA050}, Case{0.5f, true, 0xFFFFFF00}}) {
        c.fillRatio = k.fill;
        c.valveOpen = k.valve;
        std::uint32_t first = 0, second = 0;
        std::string caption, line1, line2;
        c.getInfoText(first, second, &caption, &line1, &line2);
        EXPECT_EQ(first, k.colour) << k.fill;
        EXPECT_EQ(line1.rfind("Volume, cu. m: 100.0", 0), 0u) << line1;
        EXPECT_TRUE(line2.empty());
        EXPECT_NE(caption.find("No. 3"), std::string::npos) << caption;
    }
    c.holesTouched = 4;
    for (auto [plugged, colour] : {std::pair{0, 0xFFFFA050u}, std::pair{4, 0xFFFFFF00u},
                                   std::pair{3, 0xFFFFD010u}, std::pair{1, 0xFFFF8000u}}) {
        c.holesPlugged = plugged;
        std::uint32_t first = 0, second = 0;
        std::string line2;
        c.getInfoText(first, second, nullptr, nullptr, &line2);
        EXPECT_EQ(second, colour) << plugged;
        EXPECT_EQ(first, 0xFFFFFFFFu);
        EXPECT_EQ(line2.rfind("Holes: 4", 0), 0u) << line2;
    }
    uiLanguage = savedLanguage;
    loadTextTable();
    sysFiles.dataFolder = shipstest::dataFolder();
}

} // namespace
