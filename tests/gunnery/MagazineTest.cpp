// Magazines and barrels: the shell choice by preference, counting and taking rounds, cook-off of a
// burning magazine, and a barrel's recoil and wear.
#include <gtest/gtest.h>

#include <cmath>

#include "common/gunnery/cUnitAmmo.h"
#include "common/gunnery/cUnitBarrel.h"
#include "common/ships/libWeapons.h"
#include "platform/base/Random.h"

namespace {

barrelRec barrelFiring(std::vector<std::int32_t> shells) {
    barrelRec b;
    b.usableShells = std::move(shells);
    return b;
}

TEST(Magazine, ChoosesByPreferenceTheLaterOnATie) {
    struct Case {
        std::vector<std::pair<std::int32_t, std::uint8_t>> stock; // id, kind
        std::vector<std::int32_t> barrel;
        std::int32_t wanted, expected;
    };
    const Case cases[] = {
        {{{0, 0}, {1, 3}}, {0, 1}, 3, 1},            // kind 3 (priority 0) beats kind 0 (2)
        {{{0, 0}, {1, 3}}, {1, 0}, 3, 1},            // ... also when the worse one comes later in the list
        {{{4, 1}, {5, 9}, {6, 2}}, {4, 5, 6}, 5, 5}, // the best so far holds against every later worse one
        {{{0, 5}, {7, 5}}, {0, 7}, 3, 7},            // same kind: the later id of the barrel's list
        {{{0, 5}, {7, 5}}, {7, 0}, 3, 0},
        {{{2, 6}, {3, 3}}, {2, 3}, 6, 2}, // wanted 6 prefers kind 6
        {{{2, 6}, {3, 5}}, {2, 3}, 5, 3}, // any other wanted type prefers kind 5
        {{{4, 3}}, {-1, 9}, 3, -1},       // nothing of the barrel's in stock
        {{{0, 3}}, {0}, 3, 0},            // shell 0 is a shell, not "none"
    };
    for (const Case& c : cases) {
        cUnitAmmo m;
        for (auto [id, kind] : c.stock)
            m.add(id, kind, 10);
        EXPECT_EQ(m.chooseShell(barrelFiring(c.barrel), c.wanted), c.expected);
    }
}

TEST(Magazine, EmptyAndFloodedGiveNothing) {
    cUnitAmmo m;
    const barrelRec b = barrelFiring({0, 1});
    EXPECT_EQ(m.chooseShell(b, 3), cUnitAmmo::kNone);
    EXPECT_EQ(m.countShells(b), 0);
    m.add(0, 3, 20);
    m.add(1, 5, 30);
    m.add(1, 5, 5);
    EXPECT_EQ(m.stock[1].rounds, 35);
    EXPECT_EQ(m.stock[1].roundsAtStart, 35);
    EXPECT_EQ(m.countShells(b), 55);
    EXPECT_EQ(m.countShells(barrelFiring({1, -1})), 35);
    EXPECT_TRUE(m.take(0, 20));
    EXPECT_FALSE(m.take(0, 1));
    EXPECT_FALSE(m.take(-1, 1));
    EXPECT_FALSE(m.take(9, 1));
    m.flooded = 1;
    EXPECT_EQ(m.chooseShell(b, 3), cUnitAmmo::kNone);
    EXPECT_EQ(m.countShells(b), 0);
    EXPECT_FALSE(m.take(1, 1));
    EXPECT_EQ(m.stock[1].rounds, 35); // kept under water
}

TEST(Magazine, BurningThrowsItsStockInBatchesAndEnds) {
    plat::seedRandom(7);
    cUnitAmmo m;
    std::int32_t count = -5;
    m.add(3, 5, 7);
    m.add(8, 3, 100);
    EXPECT_EQ(m.drawShells(count), cUnitAmmo::kNone); // not burning
    m.burning = 1;
    EXPECT_EQ(m.drawShells(count), 3); // 7 left of the lowest id: all of it, half thrown
    EXPECT_EQ(count, 3);
    EXPECT_EQ(m.stock[3].rounds, 0);
    int thrown = 0, batches = 0;
    while (m.burning && batches < 100) {
        const std::int32_t id = m.drawShells(count);
        if (id == cUnitAmmo::kNone) break;
        EXPECT_EQ(id, 8);
        EXPECT_GE(count, 0);
        EXPECT_LE(count, 22);
        thrown += count;
        ++batches;
    }
    EXPECT_EQ(m.burning, 0);
    EXPECT_EQ(m.stock[8].rounds, 0);
    EXPECT_LE(thrown, 50); // never more than half of what it held
    EXPECT_GE(batches, 3);
    // A flooded magazine stops burning at once.
    cUnitAmmo wet;
    wet.add(0, 3, 50);
    wet.burning = wet.flooded = 1;
    EXPECT_EQ(wet.drawShells(count), cUnitAmmo::kNone);
    EXPECT_EQ(wet.burning, 0);
}

TEST(Barrel, RecoilRunsInAndOutAndWearEndsIt) {
    cUnitBarrel b;
    b.recoilLength = 1.0f;
    b.recoilTime = 1.0f;
    b.recoilTimer = 1.0f;
    b.recoilRunning = 1;
    b.loaded = 0;
    b.update(0.0f, 0.0f);
    EXPECT_NEAR(b.recoilDisplacement, 0.0f, 1e-6f);
    const float half = std::pow(0.5f, 0.2f); // 2 t^5 = 1
    b.update(1.0f - half, 0.0f);
    EXPECT_NEAR(b.recoilDisplacement, 1.0f, 1e-4f);
    b.update(1.0f, 0.0f);
    EXPECT_EQ(b.recoilRunning, 0);
    EXPECT_NEAR(b.recoilDisplacement, 0.0f, 1e-6f);
    EXPECT_EQ(b.readyForLoading, 1);

    cUnitBarrel worn;
    worn.wearLimit = 10.0f;
    worn.wear = 10.0f;
    worn.update(0.1f, 0.1f);
    EXPECT_EQ(worn.usable, 0);
    EXPECT_EQ(worn.reloading, 0);
}

TEST(Barrel, GoesToItsLoadingElevationAndLoads) {
    cUnitBarrel b;
    b.toLoadingElevationAfterFiring = 1;
    b.loadingElevation = 0.1f;
    b.elevation = 0.3f;
    b.elevationRate = 0.1f;
    b.recoilTime = 0.5f;
    b.recoilTimer = 0.5f;
    b.recoilRunning = 1;
    b.loaded = 0;
    b.update(1.0f, 1.0f); // recoil ends, the order is the loading elevation
    EXPECT_EQ(b.toLoadingElevation, 1);
    for (int i = 0; i < 5 && !b.readyForLoading; ++i)
        b.update(1.0f, 1.0f);
    EXPECT_NEAR(b.elevation, 0.1f, 1e-6f);
    EXPECT_EQ(b.readyForLoading, 1);
    b.reloading = 1;
    b.reloadTimer = 2.0f;
    b.shellBeingLoaded = 4;
    b.update(1.0f, 1.0f);
    EXPECT_EQ(b.loaded, 0);
    b.update(1.0f, 1.0f);
    EXPECT_EQ(b.loaded, 1);
    EXPECT_EQ(b.loadedShell, 4);
    EXPECT_EQ(b.reloading, 0);
}

} // namespace
