// Gun mounts: set-up from the technical data, arcs of fire, the loading cycle and traverse, the
// reload wait and copies that never share a model.
#include <gtest/gtest.h>

#include <cmath>

#include "common/gunnery/cUnitWeapon.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/libWeapons.h"
#include "common/ships/unitTechData.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kDeg = kPi / 180.0f;
constexpr std::uint32_t kWeapon = 9001, kBarrel = 9002;

class Mount : public ::testing::Test {
  protected:
    void SetUp() override {
        weaponRec w;
        w.id = kWeapon;
        w.kind = 0;
        w.traverseClass = 2;
        w.weaponValue1 = 2.0f; // rounds per minute
        w.traverseRate = 2.0f * kDeg;
        w.elevationRate = 5.0f * kDeg;
        w.minElevation = -5 * kDeg;
        w.maxElevation = 15 * kDeg;
        w.barrelId = kBarrel;
        w.barrelPositions = {{-1.0f, 2.0f, 6.0f}, {1.0f, 2.0f, 6.0f}};
        weaponLib.weapons[kWeapon] = w;
        barrelRec b;
        b.id = kBarrel;
        b.calibre = 305.0f;
        weaponLib.barrels[kBarrel] = b;
        gameUnits[30].nation = 2;
    }
    void TearDown() override {
        weaponLib.weapons.erase(kWeapon);
        weaponLib.barrels.erase(kBarrel);
        gameUnits[30].Clear();
    }
    static unitTechMount mountEntry(float bearing, float start, float end) {
        unitTechMount m;
        m.weaponId = std::int16_t(kWeapon);
        m.position[0] = 0.0f;
        m.position[1] = 8.0f;
        m.position[2] = 40.0f;
        m.bearing = bearing;
        m.firstSector[0] = start;
        m.firstSector[1] = end;
        return m;
    }
};

TEST_F(Mount, InitSetsTheMountUpFromItsEntry) {
    cUnitWeapon w;
    w.Init(mountEntry(0.0f, -135.0f, 135.0f), 30, 1);
    EXPECT_EQ(w.ship, 30);
    EXPECT_EQ(w.nation, 2);
    EXPECT_EQ(w.magazine, 1);
    EXPECT_EQ(w.barrelId, std::int32_t(kBarrel));
    ASSERT_EQ(w.barrels.size(), 2u);
    EXPECT_EQ(w.barrels[1].number, 1);
    EXPECT_FLOAT_EQ(w.barrels[0].reloadTime, 30.0f);
    EXPECT_EQ(w.loadedShell, -1);
    EXPECT_EQ(w.chosenShell, -1);
    EXPECT_FLOAT_EQ(w.shownTraverse, -100000.0f);
    EXPECT_NEAR(w.arcs[0], -135 * kDeg, 1e-5f);
    EXPECT_NEAR(w.arcs[1], 135 * kDeg, 1e-5f);
    EXPECT_TRUE(w.arcsLimited);
    EXPECT_FALSE(w.allRound);
    // Ahead, both beams, not astern.
    EXPECT_EQ(w.directionBits, 0x01 | 0x02 | 0x04 | 0x08 | 0x40 | 0x20 | 0x80);
    EXPECT_FLOAT_EQ(w.aimPoint[1], 8.0f + 2.0f);
    EXPECT_GE(w.traverseRate, 2.0f * kDeg);
    EXPECT_LE(w.traverseRate, 2.0f * kDeg * 1.2f);
}

TEST_F(Mount, ArcsAcrossTheBowAndAStern) {
    cUnitWeapon w;
    w.Init(mountEntry(0.0f, 300.0f, 60.0f), 30, 0); // 300..420 before the base angle
    EXPECT_NEAR(w.arcs[1] - w.arcs[0], 120 * kDeg, 1e-4f);
    float a = 0.0f;
    EXPECT_FALSE(w.isOutsideSector(a, true)); // dead ahead, via a turn of 2 pi
    a = 50 * kDeg;
    EXPECT_FALSE(w.isOutsideSector(a, true));
    a = 90 * kDeg;
    EXPECT_TRUE(w.isOutsideSector(a, true));
    cUnitWeapon stern;
    stern.Init(mountEntry(180.0f, -120.0f, 120.0f), 30, 0);
    a = kPi - 0.01f;
    EXPECT_FALSE(stern.isOutsideSector(a, true));
    a = 0.0f;
    EXPECT_TRUE(stern.isOutsideSector(a, true));
}

TEST_F(Mount, AFixedMountBearsOnlyDeadAhead) {
    weaponLib.weapons[kWeapon].traverseClass = 0;
    cUnitWeapon w;
    w.Init(mountEntry(90.0f, 0.0f, 0.0f), 30, 0);
    EXPECT_FALSE(w.arcsLimited);
    EXPECT_FALSE(w.allRound);
    float a = 0.0f;
    EXPECT_FALSE(w.isOutsideSector(a, false));
    a = 0.001f;
    EXPECT_TRUE(w.isOutsideSector(a, false));
}

TEST_F(Mount, EmptyBarrelsGoThroughTheLoadingCycle) {
    cUnitWeapon w;
    w.Init(mountEntry(0.0f, -135.0f, 135.0f), 30, 0);
    // Both barrels have just fired.
    for (cUnitBarrel& b : w.barrels) {
        b.loaded = 0;
        b.recoilRunning = 1;
        b.recoilTimer = b.recoilTime;
    }
    w.loadedShell = 5;
    w.Update(0.1f); // nothing loaded: to the loading position
    EXPECT_EQ(w.toLoadingPosition, 1);
    for (int i = 0; i < 100 && !w.loading; ++i)
        w.Update(0.1f); // the recoil ends, and with no loading elevation loading begins
    EXPECT_EQ(w.loading, 1);
    EXPECT_NEAR(w.getReloadWait(-1), 30.0f, 1e-3f);
    EXPECT_EQ(w.getReloadWait(5), FLT_MAX);
    for (int i = 0; i < 400 && w.loading; ++i)
        w.Update(0.1f);
    EXPECT_EQ(w.loading, 0);
    for (const cUnitBarrel& b : w.barrels) {
        EXPECT_EQ(b.loaded, 1);
        EXPECT_EQ(b.loadedShell, 5);
    }
    EXPECT_FLOAT_EQ(w.getReloadWait(-1), 0.0f);
}

TEST_F(Mount, TraversesTowardItsOrderAndStops) {
    cUnitWeapon w;
    w.Init(mountEntry(0.0f, -135.0f, 135.0f), 30, 0);
    w.orderedTraverse = 0.3f;
    for (int i = 0; i < 10000 && w.traverse != w.orderedTraverse; ++i)
        w.Update(0.05f);
    EXPECT_FLOAT_EQ(w.traverse, 0.3f);
    w.clearTarget();
    EXPECT_FLOAT_EQ(w.orderedTraverse, w.restTraverse());
    EXPECT_EQ(w.target, -1);
    EXPECT_EQ(w.aimTraverse, FLT_MAX);
}

TEST_F(Mount, DestroyedWhenDamageReachesHealthOrNoBarrelIsLeft) {
    cUnitWeapon w;
    w.Init(mountEntry(0.0f, -135.0f, 135.0f), 30, 0);
    w.health = 10.0f;
    w.damage = 12.0f;
    w.checkDestroyed();
    EXPECT_EQ(w.outOfAction, 1);
    EXPECT_FLOAT_EQ(w.damage, 10.0f);
    cUnitWeapon v;
    v.Init(mountEntry(0.0f, -135.0f, 135.0f), 30, 0);
    v.checkDestroyed();
    EXPECT_EQ(v.outOfAction, 0);
    for (cUnitBarrel& b : v.barrels)
        b.usable = 0;
    v.checkDestroyed();
    EXPECT_EQ(v.outOfAction, 1);
}

TEST_F(Mount, CopiesTakeBarrelsButNeverTheModel) {
    cUnitWeapon w;
    w.Init(mountEntry(0.0f, -135.0f, 135.0f), 30, 0);
    w.hitMarks.resize(2);
    w.crewSlots.resize(3);
    w.crewSlots[0].frame = reinterpret_cast<gameMeshFrame*>(&w);
    const cUnitWeapon copy(w);
    EXPECT_EQ(copy.barrels.size(), 2u);
    EXPECT_EQ(copy.hitMarks.size(), 2u);
    EXPECT_EQ(copy.crewSlots.size(), 3u);
    EXPECT_EQ(copy.model, nullptr);
    EXPECT_EQ(copy.crewSlots[0].frame, nullptr);
    EXPECT_EQ(copy.weaponId, w.weaponId);
    w.crewSlots[0].frame = nullptr;
}

} // namespace
