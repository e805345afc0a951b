// The emitter table against a fake ship source: adding, refusing and merging fires, what each emitter
// kind starts in the particle and foam systems, the spacing rules, the removal of a ship's emitters and
// the ballistic fragments that end in a splash.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "common/engine/cGameCamera.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cEmtSystem.h"
#include "common/sea/cGameEnvironment.h"
#include "platform/base/Random.h"

using plat::dx::Vector3;

namespace {

class FakeShips : public emtShipSource {
  public:
    bool getShip(int shipIndex, emtShipState& out) const override {
        auto it = ships.find(shipIndex);
        if (it == ships.end()) return false;
        out = it->second;
        return true;
    }
    void place(int index, const Vector3& at, bool inView = true, float draught = 8) {
        emtShipState s;
        s.world = plat::dx::MatrixTranslation(at.x, at.y, at.z);
        s.inView = inView;
        s.draught = draught;
        ships[index] = s;
    }
    std::map<int, emtShipState> ships;
};

class EmtSystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gameCamera.SetView({0, 50, -300}, {0, 0, 0}, {0, 1, 0});
        gameEnvironment.waveHeight = 1.0f;
        for (float& w : gameEnvironment.windVector)
            w = 0;
        emt = std::make_unique<cEmtSystem>();
        emt->shipSource = &ships;
        bbdParticles.Clear();
        bbdFoam.Clear();
        plat::seedRandom(99);
    }
    void TearDown() override {
        bbdParticles.Clear();
        bbdFoam.Clear();
    }
    static std::map<int, int> kinds(const cBbdSystem& sys) {
        std::map<int, int> count;
        for (std::uint32_t i = 0; i < sys.capacity; ++i)
            if (sys.billboards[i].kind) ++count[sys.billboards[i].kind];
        return count;
    }
    static int total(const cBbdSystem& sys) {
        int n = 0;
        for (const auto& [k, c] : kinds(sys))
            n += c;
        return n;
    }
    int add(int ship, std::uint8_t kind, float strength, const Vector3& at, const Vector3& direction,
            float value, std::uint8_t subKind, int second = -1, int third = -1) {
        return emt->addEmitter(ship, kind, strength, at, direction, value, subKind, second, third, 0);
    }
    FakeShips ships;
    std::unique_ptr<cEmtSystem> emt;
};

} // namespace

TEST_F(EmtSystemTest, AddRefusesWeakOnesAndMergesFiresOfOnePlace) {
    EXPECT_EQ(add(0, 0, 1, {}, {}, 1, 0), -1);
    EXPECT_EQ(add(0, 2, 0.004f, {}, {}, 1, 1), -1);
    EXPECT_EQ(add(-1, 6, 0.05f, {0, 5, 0}, {0, 10, 0}, 3, 9), -1);
    EXPECT_EQ(add(-1, 6, 0.5f, {0, 5, -2000}, {0, 10, 0}, 3, 9), -2) << "outside the view";

    const int fire = add(3, 1, 1, {0, 5, 0}, {0, 3, 0}, 150, 5, 7, 8);
    ASSERT_EQ(fire, 0);
    // Strength 1 three metres away with the same owners: merged, strength sqrt(2^2 + 1) = sqrt(5).
    EXPECT_EQ(add(3, 1, 1, {3, 5, 0}, {0, 3, 0}, 150, 5, 7, 8), -1);
    EXPECT_NEAR(emt->emitters[fire].strength, std::sqrt(5.0f), 1e-5f);
    EXPECT_NEAR(emt->emitters[fire].position.x, 3 * 2 / (std::sqrt(5.0f) + 2), 1e-5f);
    EXPECT_NEAR(emt->emitters[fire].value, 150, 1e-3f);
    EXPECT_EQ(emt->emitters[1].kind, 0);
    // Another third owner is another fire.
    EXPECT_EQ(add(3, 1, 1, {3, 5, 0}, {0, 3, 0}, 150, 5, 7, 9), 1);

    // A full table refuses.
    for (int i = 2; i < cEmtSystem::kEmitters; ++i)
        ASSERT_EQ(add(0, 9, 1, {}, {}, 1, 0), i);
    EXPECT_EQ(add(0, 9, 1, {}, {}, 1, 0), -1);
    // The results of refused adds are harmless as indices.
    emt->removeEmitter(-1);
    emt->removeEmitter(-2);
    emt->setEmitter(-1, nullptr, nullptr, nullptr, nullptr, nullptr);
    emt->setPosition(2048, {}, true, {});
}

TEST_F(EmtSystemTest, FiresBurnDownEmittingFlamesAndSmoke) {
    ships.place(0, {0, 0, 0});
    const int fire = add(0, 1, 1, {0, 5, 0}, {0, 3, 0}, 10, 5, 1, 1);
    ASSERT_GE(fire, 0);
    // Nothing for a step of 0 or less.
    const cEmitter before = emt->emitters[fire];
    emt->update(0);
    emt->update(-1);
    EXPECT_EQ(emt->emitters[fire].value, before.value);
    EXPECT_EQ(total(bbdParticles), 0);
    for (int i = 0; i < 60; ++i)
        emt->update(0.05f);
    const auto k = kinds(bbdParticles);
    int flames = 0;
    for (int kind = 8; kind <= 12; ++kind)
        flames += k.count(kind) ? k.at(kind) : 0;
    EXPECT_GT(flames, 20);
    EXPECT_GT(k.count(5) ? k.at(5) : 0, 0) << "smoke every 17th trail point";
    EXPECT_NEAR(emt->emitters[fire].value, 7, 1e-3f);
    // A step of 8 s counts as 5.
    emt->update(8);
    EXPECT_NEAR(emt->emitters[fire].value, 2, 1e-3f);
    emt->update(3);
    EXPECT_EQ(emt->emitters[fire].kind, 0);
    EXPECT_EQ(emt->emitters[fire].ownerShip, -1);
}

TEST_F(EmtSystemTest, FunnelSmokeWithoutSteamIsShortLived) {
    ships.place(1, {0, 0, 0});
    const int funnel = add(1, 2, 2, {0, 20, 0}, {0, 5, 0}, 0, 1);
    ASSERT_GE(funnel, 0);
    for (int i = 0; i < 40; ++i)
        emt->update(0.05f);
    int puffs = 0;
    for (std::uint32_t i = 0; i < bbdParticles.capacity; ++i) {
        const cBbdBillboard& b = bbdParticles.billboards[i];
        if (b.kind != 1) continue;
        ++puffs;
        EXPECT_LT(b.lifetime, 1.01f);
        EXPECT_NEAR(b.position.y, 20, 1e-3f);
    }
    EXPECT_GT(puffs, 0);
    // With steam the puffs live for seconds.
    emt->emitters[funnel].value = 1;
    bbdParticles.Clear();
    for (int i = 0; i < 40; ++i)
        emt->update(0.05f);
    float longest = 0;
    for (std::uint32_t i = 0; i < bbdParticles.capacity; ++i)
        if (bbdParticles.billboards[i].kind == 1)
            longest = std::max(longest, bbdParticles.billboards[i].lifetime);
    EXPECT_GT(longest, 50);
}

TEST_F(EmtSystemTest, SmokeAcrossAJumpPastAnyCountDrawsItsFifteenPoints) {
    ships.place(3, {0, 0, 0});
    const int funnel = add(3, 2, 2, {0, 20, 0}, {0, 5, 0}, 1, 1);
    ASSERT_GE(funnel, 0);
    emt->update(0.05f);
    bbdParticles.Clear();
    // A jump of 10^12 m is more spacings than an int counts: still the most a trail draws at once.
    ships.place(3, {1e12f, 0, 0});
    emt->update(0.05f);
    EXPECT_EQ(kinds(bbdParticles)[1], 15);
}

TEST_F(EmtSystemTest, WakeSkipsAJumpButCatchesUp) {
    ships.place(2, {0, 0, 0});
    const int wake = add(2, 5, 4, {0, 0, -50}, {0, 0, 0}, 100, 30);
    ASSERT_GE(wake, 0);
    emt->setPosition(wake, {0, 0, -50}, true, {});
    // Spacing 4 x 0.1 x 2 (sub-kind 30) = 0.8 m; 10 m of travel is 12 points.
    ships.place(2, {0, 0, 10});
    emt->update(0.5f);
    EXPECT_EQ(total(bbdFoam), 12);
    EXPECT_EQ(total(bbdParticles), 0);
    // A jump of 100 m (125 spacings) leaves nothing but moves the previous point.
    ships.place(2, {0, 0, 110});
    emt->update(0.5f);
    EXPECT_EQ(total(bbdFoam), 12);
    EXPECT_FLOAT_EQ(emt->emitters[wake].previousPoint.z, 60);
    ships.place(2, {0, 0, 111.7f});
    emt->update(0.5f);
    EXPECT_EQ(total(bbdFoam), 14);
}

TEST_F(EmtSystemTest, SinkingShipBubblesEveryTwoSecondsBelowTheDraught) {
    ships.place(4, {0, 0, 0}, true, 5);
    const int bubbles = add(4, 10, 12, {0, 2, 0}, {0, 0, 0}, 0.5f, 30);
    ASSERT_GE(bubbles, 0);
    emt->emitters[bubbles].timer = 0;
    int emitted = 0;
    for (int i = 1; i <= 100; ++i) {
        emt->update(0.1f);
        if (total(bbdFoam) > emitted) {
            ++emitted;
            EXPECT_EQ(i % 20, 0) << "at " << i * 0.1f << " s";
        }
    }
    EXPECT_EQ(emitted, 5);
    EXPECT_EQ(kinds(bbdParticles).count(18), 1u);
    // Above the draught: nothing.
    ships.place(4, {0, 10, 0}, true, 5);
    for (int i = 0; i < 50; ++i)
        emt->update(0.1f);
    EXPECT_EQ(total(bbdFoam), 5);
}

TEST_F(EmtSystemTest, EmittersOfAGoneShipEmitNothingAndAreRemovedWithIt) {
    ships.place(5, {0, 0, 0});
    const int funnel = add(5, 2, 2, {0, 20, 0}, {0, 5, 0}, 1, 1);
    const int wake = add(5, 5, 3, {0, 0, 0}, {}, 100, 31);
    const int other = add(6, 2, 2, {0, 20, 0}, {0, 5, 0}, 1, 1);
    emt->emitters[funnel].billboardSlot = bbdParticles.Add({0, 5, 0}, {}, {1, 5, 0.5f}, 3, 0);
    // The ship record is gone: its emitters stay but read nothing.
    ships.ships.erase(5);
    for (int i = 0; i < 10; ++i)
        emt->update(0.1f);
    EXPECT_EQ(total(bbdFoam), 0);
    EXPECT_EQ(total(bbdParticles), 1);
    // Clearing the ship removes every emitter it owns, with the billboard an emitter held.
    emt->removeShipEmitters(5);
    EXPECT_EQ(emt->emitters[funnel].kind, 0);
    EXPECT_EQ(emt->emitters[wake].kind, 0);
    EXPECT_EQ(emt->emitters[other].kind, 2);
    EXPECT_EQ(total(bbdParticles), 0);
    // Without any ship source nothing is read either.
    emt->shipSource = nullptr;
    emt->update(0.1f);
    EXPECT_EQ(total(bbdParticles), 0);
}

TEST_F(EmtSystemTest, FragmentStepDrawsItsWholeSpacingsUpToTwentyFive) {
    // Kind 7 trails billboards of kind 5, spaced by half its strength scaled by the value left.
    const struct {
        float spacings; // the step's length in spacings
        int points;
    } cases[] = {{0.5f, 0}, {1.5f, 1}, {24.5f, 24}, {25.5f, 25}, {26.5f, 0}, {1e9f, 0}};
    const float dt = 0.02f, strength = 1.0f, value = 4.0f;
    const float spacing = 0.5f * (value - dt) * strength / value;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spacings);
        bbdParticles.Clear();
        const int f = add(-1, 7, strength, {0, 10, 0}, {c.spacings * spacing / dt, 0, 0}, value, 0);
        ASSERT_GE(f, 0);
        emt->update(dt);
        EXPECT_EQ(total(bbdParticles), c.points);
        emt->removeEmitter(f);
    }
}

TEST_F(EmtSystemTest, FragmentsTrailSmokeAndEndInASplash) {
    const int fragment = add(-1, 6, 0.5f, {0, 10, 0}, {6, 8, 2}, 4, 9);
    ASSERT_GE(fragment, 0);
    bool splashed = false;
    for (int i = 0; i < 200 && emt->emitters[fragment].kind != 0; ++i) {
        emt->update(0.02f);
        if (emt->emitters[fragment].kind == 0) splashed = true;
    }
    ASSERT_TRUE(splashed);
    const auto trail = kinds(bbdParticles);
    EXPECT_GT(trail.count(7) ? trail.at(7) : 0, 5);
    int columns = 0;
    for (int k = 26; k <= 29; ++k)
        columns += trail.count(k) ? trail.at(k) : 0;
    EXPECT_EQ(columns, 1) << "one water column where it hit the sea";
    EXPECT_EQ(kinds(bbdFoam).count(30), 1u);
    for (std::uint32_t i = 0; i < bbdParticles.capacity; ++i) {
        if (bbdParticles.billboards[i].kind != 7) continue;
        EXPECT_EQ(bbdParticles.billboards[i].nextKind, 9);
    }

    // The floating-origin shift moves world-space fragments, not ship-space points.
    const int f2 = add(-1, 7, 0.5f, {0, 10, 0}, {6, 8, 2}, 4, 0);
    ships.place(0, {});
    const int smoke = add(0, 2, 1, {0, 20, 0}, {0, 5, 0}, 1, 1);
    emt->shiftAll({100, 0, 0});
    EXPECT_FLOAT_EQ(emt->emitters[f2].position.x, 100);
    EXPECT_FLOAT_EQ(emt->emitters[smoke].position.x, 0);
    EXPECT_FLOAT_EQ(emt->emitters[smoke].previousPoint.x, 100);
}

// A fire made in a record a put-out fire left (a new battle's load clears them all) emits as a fresh one: the
// smoke puff of every 17th trail point counts from its own first point.
TEST_F(EmtSystemTest, AFireInAFreedRecordEmitsAsAFreshOne) {
    ships.place(0, {0, 0, 0});
    auto burn = [&](int steps) {
        plat::seedRandom(99);
        bbdParticles.Clear();
        const int fire = add(0, 1, 1, {0, 5, 0}, {0, 3, 0}, 10, 5, 1, 1);
        for (int i = 0; i < steps; ++i)
            emt->update(0.05f);
        return std::make_pair(fire, kinds(bbdParticles));
    };
    const auto fresh = burn(60);
    ASSERT_GE(fresh.first, 0);
    emt->clear();
    // Put out part way through its count.
    burn(7);
    emt->clear();
    const auto again = burn(60);
    EXPECT_EQ(again.first, fresh.first);
    EXPECT_EQ(again.second, fresh.second);
}
