// The damage update on a ship built on the fixture hull: its 0.04 s clock, boiler blasts, funnels and
// masts knocked off and falling until they are gone, conditions on the frames, visuals destroyed and
// unmanned, the rangefinder post and the flags.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>

#include "common/core/coreUtils.h"
#include "common/core/nameTables.h"
#include "common/core/userSettings.h"
#include "common/engine/gameModelLod.h"
#include "common/gunnery/cShellsArray.h"
#include "tests/gunnery/ShellsRecorder.h"
#include "common/ships/cGameHistory.h"
#include "common/ships/finiteChecks.h"
#include "common/ships/unitDrawState.h"
#include "platform/base/Random.h"
#include "tests/ships/ShipMotionFixture.h"
#include "tests/ships/ShipsTestSupport.h"

namespace {

namespace dx = plat::dx;

const std::string kMain = TESSARIN_MAIN_DIR;
constexpr int kSlot = 70;
constexpr float kPi = 3.1415927f;

// The fixture hull "fixship": boiler, engine, screw, rudder, funnel, pump and mast objects, the funnel's
// system frame (42, 0) with its top point, mast systems (43) on frames 0, 1 and 3, two flag points.
bool loadFixtureHull(gameUnitMesh& mesh) {
    shipstest::mainFolder();
    sysFiles.unitModelsFolder = kMain + "models/units/models/";
    return plat::SUCCEEDED(mesh.Create(nullptr, "fixship", 0)) && mesh.model;
}

gameMeshFrame* findFrame(const cGameOneUnitData& u, std::uint8_t type, std::uint8_t subType,
                         std::int32_t link) {
    gameMeshFrame* f = nullptr;
    u.model->model->FindFrame(type, subType, link, f);
    return f;
}

// Meshes are built on a device only: a frame that is to show a condition gets a blank one.
gameBiblioMesh& meshOf(gameMeshFrame* f) {
    if (!f->mesh) f->mesh = std::make_unique<gameBiblioMesh>();
    return *f->mesh;
}

void update(cGameOneUnitData& u, float step) {
    u.updateDamage(nullptr, &step);
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Device-lost entries of the battle log: second 0 a funnel, 1 a mast, -1 another device.
int battleEntries(std::int32_t second) {
    int n = 0;
    for (const historyEntry& e : gameHistory.allEntries())
        n += e.kind == 4 && e.second == second ? 1 : 0;
    return n;
}

// No tree lock of the model is held once the update has returned (asked from another thread, as the
// locks are recursive).
bool locksFree(gameModelLod& m) {
    bool free = true;
    std::thread probe([&] {
        for (plat::CriticalSection& lock : m.locks) {
            if (!lock.TryEnter()) {
                free = false;
                continue;
            }
            lock.Leave();
        }
    });
    probe.join();
    return free;
}

class DamageUpdate : public ::testing::Test {
  protected:
    void SetUp() override {
        gameHistory.clear();
        unitDraw.unitStateView = 0;
        UseDecals = 0;
    }
    void TearDown() override {
        gameUnits[kSlot].Clear();
        gameHistory.clear();
        unitDraw.unitStateView = 0;
        UseDecals = savedDecals;
    }

    // An afloat ship on the fixture hull at the origin, with no devices yet.
    cGameOneUnitData& ship() {
        cGameOneUnitData& u = gameUnits[kSlot];
        u.Clear();
        u.leaveSquad();
        u.leaderShown = 0;
        u.physics = cUnitPhisic{};
        u.name = "\"Diana\"";
        u.side = 0;
        u.worldMatrix = dx::MatrixIdentity();
        u.rotationAngles = {0, 0, 0};
        u.fireControl = cUnitFireControl{};
        u.damageClock = 0.0f;
        u.model = std::make_unique<gameUnitMesh>();
        EXPECT_TRUE(loadFixtureHull(*u.model));
        u.active = 1;
        return u;
    }

    // A crew of members at station 3; those listed with figures have one.
    static void crewOf(cGameOneUnitData& u, int count, std::initializer_list<int> withFigures) {
        u.crew.members.assign(32, unitCrewMember{});
        u.crew.capacity = 32;
        u.crew.count = count;
        for (int i = 0; i < count; ++i)
            u.crew.members[std::size_t(i)].stationLink = 3;
        for (int i : withFigures)
            u.crew.members[std::size_t(i)].figure = 7;
    }

    std::uint8_t savedDecals = UseDecals;
};

TEST_F(DamageUpdate, RunsOnceFortyMillisecondsAreGathered) {
    cGameOneUnitData& u = ship();
    ASSERT_TRUE(u.model->model);
    u.devices.rangefinderPosts.resize(1);
    u.devices.rangefinderPosts[0].restBearing = 1.0f; // a hand rangefinder: 2.5 rad/s
    struct Case {
        float step;
        float clockAfter, bearingAfter;
    };
    const Case cases[] = {
        {0.03f, 0.03f, 0.0f},           {0.0f, 0.03f, 0.0f},
        {-1.0f, 0.03f, 0.0f},           {std::numeric_limits<float>::quiet_NaN(), 0.03f, 0.0f},
        {0.02f, 0.0f, 2.5f * 0.05f}, // runs with the 0.05 s gathered
        {0.039f, 0.039f, 2.5f * 0.05f},
    };
    for (const Case& c : cases) {
        update(u, c.step);
        EXPECT_NEAR(u.damageClock, c.clockAfter, 1e-6f) << c.step;
        EXPECT_NEAR(u.devices.rangefinderPosts[0].bearing, c.bearingAfter, 1e-6f) << c.step;
    }
    u.active = 0;
    update(u, 1.0f);
    EXPECT_NEAR(u.damageClock, 0.039f, 1e-6f);
}

// The movement step runs the damage update every frame with the game step.
TEST_F(DamageUpdate, TheMovementStepRunsIt) {
    shipmotion::clearBattle();
    cGameOneUnitData& u = shipmotion::makeShip(kSlot, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(loadFixtureHull(*u.model));
    u.devices.rangefinderPosts.resize(1);
    u.devices.rangefinderPosts[0].restBearing = 1.0f;
    u.damageClock = 0.0f;
    const float speed = 1.0f;
    for (const float step : {0.03f, 0.02f}) {
        u.updateMovement(nullptr, &step, &speed);
        EXPECT_NEAR(u.devices.rangefinderPosts[0].bearing, step == 0.03f ? 0.0f : 0.125f, 1e-5f);
    }
    EXPECT_FLOAT_EQ(u.damageClock, 0.0f);
    shipmotion::clearBattle();
}

TEST_F(DamageUpdate, ABoilerBlastIsLoggedBurstsAndWoundsItsCrew) {
    struct Case {
        bool sinking;
        float level, wantedLevel;
        int entries;
        float q; // (level / wanted level + 2) x health x 0.02
    };
    const Case cases[] = {
        {false, 0.5f, 1.0f, 1, 2.5f * 1.2f * 0.02f},
        {true, 0.5f, 1.0f, 0, 2.5f * 1.2f * 0.02f},
        // Not fired: no wanted level, and no division by it.
        {false, 0.0f, 0.0f, 1, 2.0f * 1.2f * 0.02f},
    };
    for (const Case& c : cases) {
        cGameOneUnitData& u = ship();
        gameHistory.clear();
        u.physics.isSinking = c.sinking;
        u.worldMatrix = dx::MatrixTranslation(100.0f, 0.0f, 50.0f);
        crewOf(u, 4, {0, 1});
        u.devices.boilers.resize(1);
        cUnitBoiler& b = u.devices.boilers[0];
        b.health = 1.2f;
        b.boilerType = 3;
        b.level = c.level;
        b.wantedLevel = c.wantedLevel;
        b.position[0] = 0, b.position[1] = 2, b.position[2] = -4;
        b.crew = {0, 1, 2}; // member 3 stands elsewhere
        u.devices.applyDamage(2, 0, 1.0f);
        ASSERT_EQ(b.exploded, 1);
        const std::int32_t bursts = gunnerytest::recorded().effectsRequested;
        update(u, 0.05f);
        EXPECT_EQ(battleEntries(-1), c.entries) << c.sinking;
        ASSERT_EQ(gunnerytest::recorded().effectsRequested, bursts + 1);
        const cExplosionEffect& e = gunnerytest::recorded().lastEffect;
        EXPECT_EQ(e.kind, 6);
        EXPECT_EQ(e.waterBurst, 0);
        EXPECT_EQ(e.shockWave, 1);
        EXPECT_EQ(e.first, 1);
        EXPECT_EQ(e.second, 0);
        EXPECT_NEAR(e.charge, getBoilerBlastFactor(3) * std::sqrt(c.q), 1e-5f) << c.wantedLevel;
        EXPECT_NEAR(e.point.x, 100.0f, 1e-4f);
        EXPECT_NEAR(e.point.y, 2.0f, 1e-4f);
        EXPECT_NEAR(e.point.z, 46.0f, 1e-4f);
        EXPECT_EQ(b.exploded, 0);
        // Each of the boiler's three takes health / 3; those with figures leave their station.
        for (int m = 0; m < 3; ++m)
            EXPECT_NEAR(u.crew.member(m)->health, 0.6f, 1e-5f) << m;
        EXPECT_EQ(u.crew.member(0)->stationLink, -1);
        EXPECT_EQ(u.crew.member(1)->stationLink, -1);
        EXPECT_EQ(u.crew.member(2)->stationLink, 3);
        EXPECT_FLOAT_EQ(u.crew.member(3)->health, 1.0f);
        // The mark is consumed: the next updates neither log nor burst again.
        update(u, 0.05f);
        EXPECT_EQ(battleEntries(-1), c.entries);
        EXPECT_EQ(gunnerytest::recorded().effectsRequested, bursts + 1);
        EXPECT_NEAR(u.crew.member(0)->health, 0.6f, 1e-5f);
    }
}

// A funnel shot off at any frame time falls until it is gone: its frames hidden, out of action, smoke from
// its base, reported once in the battle log and once in the log file, every value finite on the way. One
// without health (its frame had no area) is knocked off by the first blow and goes the same way.
TEST_F(DamageUpdate, AFunnelFallsUntilItIsGoneAtAnyFrameTime) {
    const std::string line =
        std::string("\tна \"Diana\" сбита ") + cSysFiles::logText(getDeviceKindName(21)) + " №1\n";
    struct Case {
        float step, health;
    };
    const Case cases[] = {{0.001f, 50.0f}, {0.016f, 50.0f}, {0.04f, 50.0f}, {0.1f, 50.0f},
                          {1.0f, 50.0f},   {16.0f, 50.0f},  {0.001f, 0.0f}, {16.0f, 0.0f}};
    for (const Case& c : cases) {
        const float step = c.step;
        cGameOneUnitData& u = ship();
        ASSERT_TRUE(u.model->model);
        gameModelLod& m = *u.model->model;
        gameHistory.clear();
        plat::seedRandom(11);
        u.devices.funnels.resize(1);
        cUnitFunnel& f = u.devices.funnels[0];
        m.FindFramesAllLods(21, 0, f.frames[3], f.frames[0], f.frames[1], f.frames[2]);
        f.frame = f.frames[3];
        f.health = c.health;
        f.topPoint[1] = f.smokePoint[1] = 9.0f;
        f.basePoint[1] = 4.0f;
        gameMeshFrame* system = findFrame(u, kFrameSystem, 42, 0);
        ASSERT_TRUE(system);
        const dx::Matrix start = system->localMatrix;
        const std::size_t mark = shipstest::logMark();

        u.devices.applyDamage(21, 0, 50.0f);
        bool finiteAll = true, moved = false;
        int updates = 0;
        for (float t = 0.0f; t < 600.0f && !f.outOfAction; t += step) {
            update(u, step);
            finiteAll =
                finiteAll && finite(f) && finite(system->localMatrix) && std::isfinite(f.smokePoint[1]);
            moved = moved || !(system->localMatrix == start);
            ++updates;
        }
        EXPECT_TRUE(finiteAll) << step;
        EXPECT_TRUE(moved) << step;
        EXPECT_EQ(f.outOfAction, 1) << step << " after " << updates;
        EXPECT_EQ(f.falling, 0) << step;
        EXPECT_TRUE(system->hidden) << step;
        EXPECT_FLOAT_EQ(f.smokePoint[1], 4.0f) << step;
        EXPECT_EQ(battleEntries(0), 1) << step;
        EXPECT_EQ(countOf(shipstest::logSince(mark), line), 1) << step << shipstest::logSince(mark);
        EXPECT_TRUE(locksFree(m)) << step;
        // Gone for good: nothing more happens to it.
        update(u, 1.0f);
        EXPECT_EQ(battleEntries(0), 1);
    }
}

// A ventilator cowl goes as a funnel does, but unreported.
TEST_F(DamageUpdate, ACowlFallsUntilItIsGoneUnreported) {
    cGameOneUnitData& u = ship();
    ASSERT_TRUE(u.model->model);
    u.devices.deflectors.resize(2);
    for (cUnitDeflector& d : u.devices.deflectors) {
        d.health = 20.0f;
        d.position[1] = 5.0f;
    }
    const std::size_t mark = shipstest::logMark();
    u.devices.deflectors[0].damage = 20.0f;
    u.devices.deflectors[0].damageRatio = 1.0f; // ruined without a blow that knocked it off
    update(u, 0.05f);
    cUnitDeflector& d = u.devices.deflectors[0];
    EXPECT_EQ(d.falling, 1);
    EXPECT_FLOAT_EQ(d.velocity[1], 9.80665f);
    EXPECT_FLOAT_EQ(d.angularRates[0], 0.5f);
    EXPECT_FLOAT_EQ(d.angularRates[2], 0.5f);
    for (int n = 0; n < 2000 && !d.outOfAction; ++n) {
        update(u, 0.05f);
        ASSERT_TRUE(finite(d)) << n;
    }
    EXPECT_EQ(d.outOfAction, 1);
    EXPECT_EQ(d.falling, 0);
    EXPECT_EQ(u.devices.deflectors[1].falling, 0);
    EXPECT_EQ(u.devices.deflectors[1].outOfAction, 0);
    EXPECT_TRUE(gameHistory.allEntries().empty());
    EXPECT_EQ(shipstest::logSince(mark).find("\tна \"Diana\""), std::string::npos);
}

TEST_F(DamageUpdate, AKnockedOffMastFallsAloneAndIsReportedOnce) {
    cGameOneUnitData& u = ship();
    ASSERT_TRUE(u.model->model);
    plat::seedRandom(4);
    u.devices.masts.resize(2);
    for (int i = 0; i < 2; ++i) {
        cUnitMast& mast = u.devices.masts[std::size_t(i)];
        mast.visualOrFrame = i;
        mast.health = 40.0f;
        mast.position[1] = 4.0f;
    }
    gameMeshFrame* first = findFrame(u, kFrameSystem, 43, 0);
    gameMeshFrame* second = findFrame(u, kFrameSystem, 43, 1);
    ASSERT_TRUE(first && second);
    const dx::Matrix standing = second->localMatrix;
    const std::size_t mark = shipstest::logMark();
    u.devices.applyDamage(20, 0, 40.0f);
    for (int n = 0; n < 2000 && !u.devices.masts[0].outOfAction; ++n) {
        update(u, 0.05f);
        ASSERT_TRUE(finite(u.devices.masts[0]) && finite(first->localMatrix)) << n;
    }
    EXPECT_EQ(u.devices.masts[0].outOfAction, 1);
    EXPECT_TRUE(first->hidden);
    EXPECT_EQ(u.devices.masts[1].falling, 0);
    EXPECT_FALSE(second->hidden);
    EXPECT_TRUE(second->localMatrix == standing);
    EXPECT_EQ(battleEntries(1), 1);
    EXPECT_EQ(countOf(shipstest::logSince(mark), "\tна \"Diana\" сбит рангоут\n"), 1);
    EXPECT_TRUE(locksFree(*u.model->model));
}

// A step that would throw a falling part to infinity writes nothing to its frames: the part is taken away.
TEST_F(DamageUpdate, AFallThatIsNoLongerANumberIsNeverWritten) {
    for (const float step : {1e30f, std::numeric_limits<float>::infinity()}) {
        cGameOneUnitData& u = ship();
        ASSERT_TRUE(u.model->model);
        u.devices.masts.resize(1);
        cUnitMast& mast = u.devices.masts[0];
        mast.visualOrFrame = 0;
        mast.health = 40.0f;
        mast.position[1] = 4.0f;
        plat::seedRandom(8);
        u.devices.applyDamage(20, 0, 40.0f);
        gameMeshFrame* system = findFrame(u, kFrameSystem, 43, 0);
        ASSERT_TRUE(system);
        const dx::Matrix standing = system->localMatrix;
        update(u, step);
        EXPECT_TRUE(system->localMatrix == standing) << step;
        EXPECT_TRUE(system->hidden) << step;
        EXPECT_EQ(mast.outOfAction, 1) << step;
        EXPECT_EQ(mast.falling, 0) << step;
        EXPECT_TRUE(finite(mast)) << step;
        EXPECT_FLOAT_EQ(u.damageClock, 0.0f);
    }
}

TEST_F(DamageUpdate, ConditionsReachTheFramesOnlyWhenTheyChange) {
    cGameOneUnitData& u = ship();
    ASSERT_TRUE(u.model->model);
    gameModelLod& m = *u.model->model;
    cUnitDevices& d = u.devices;
    d.boilers.resize(1);
    d.boilers[0].frame = findFrame(u, kFrameObject, 2, 0);
    d.boilers[0].health = 100.0f;
    d.boilers[0].damage = 50.0f;
    d.pumps.resize(1); // no health: shown whole, not as a division by zero
    d.pumps[0].frame = findFrame(u, kFrameObject, 22, 0);
    d.screws.resize(1);
    m.FindFramesAllLods(4, 0, d.screws[0].frames[3], d.screws[0].frames[0], d.screws[0].frames[1],
                        d.screws[0].frames[2]);
    d.screws[0].health = 100.0f;
    d.screws[0].damage = 25.0f;
    d.masts.resize(1);
    d.masts[0].visualOrFrame = 0;
    d.masts[0].health = 40.0f;
    d.masts[0].damage = 10.0f;
    ASSERT_TRUE(d.boilers[0].frame && d.pumps[0].frame && d.screws[0].frames[3]);
    gameBiblioMesh& boiler = meshOf(d.boilers[0].frame);
    gameBiblioMesh& pump = meshOf(d.pumps[0].frame);
    gameBiblioMesh& screw = meshOf(d.screws[0].frames[3]);
    gameBiblioMesh& mast = meshOf(findFrame(u, kFrameObject, 20, 0));
    pump.stateLevel = 0.5f;

    // Outside the unit-state view the devices inside the hull are left alone.
    update(u, 0.05f);
    EXPECT_FLOAT_EQ(boiler.stateLevel, 0.99f);
    EXPECT_FLOAT_EQ(d.boilers[0].condition, 1.0f);
    EXPECT_FLOAT_EQ(pump.stateLevel, 0.5f);
    EXPECT_FLOAT_EQ(screw.stateLevel, 0.745f);
    EXPECT_FLOAT_EQ(mast.stateLevel, 0.745f);

    unitDraw.unitStateView = 1;
    update(u, 0.05f);
    EXPECT_FLOAT_EQ(boiler.stateLevel, 0.5f);
    EXPECT_FLOAT_EQ(d.boilers[0].condition, 0.5f);
    EXPECT_FLOAT_EQ(pump.stateLevel, 0.99f);
    EXPECT_FLOAT_EQ(d.pumps[0].condition, 0.99f);

    // Nothing changed: nothing is written again.
    for (gameBiblioMesh* mesh : {&boiler, &pump, &screw, &mast})
        mesh->stateLevel = 0.3f;
    update(u, 0.05f);
    for (gameBiblioMesh* mesh : {&boiler, &pump, &screw, &mast})
        EXPECT_FLOAT_EQ(mesh->stateLevel, 0.3f);
    d.applyDamage(4, 0, 25.0f);
    update(u, 0.05f);
    EXPECT_FLOAT_EQ(screw.stateLevel, 0.5f);
    EXPECT_FLOAT_EQ(boiler.stateLevel, 0.3f);
}

TEST_F(DamageUpdate, DeckVisualsShowTheirDevice) {
    cGameOneUnitData& u = ship();
    ASSERT_TRUE(u.model->model);
    cUnitDevices& d = u.devices;
    d.boats.resize(2);
    d.compasses.resize(1);
    d.searchlights.resize(1);
    u.deviceVisuals.resize(4);
    d.boats[0].visualOrFrame = 0;
    d.boats[1].visualOrFrame = 7; // no such visual
    d.compasses[0].visualOrFrame = 1;
    d.searchlights[0].visualOrFrame = 2;
    d.boats[0].health = d.boats[1].health = d.compasses[0].health = d.searchlights[0].health = 10.0f;
    gameMeshFrame* place = findFrame(u, kFrameCtrlPoint, 51, 1);
    ASSERT_TRUE(place);
    u.deviceVisuals[2].placementFrame = place;
    u.deviceVisuals[3].placementFrame = place; // a visual no device names is not touched

    d.applyDamage(18, 0, 10.0f);
    d.applyDamage(35, 0, 5.0f);
    update(u, 0.05f);
    EXPECT_EQ(u.deviceVisuals[0].destroyed, 1);
    EXPECT_NEAR(u.deviceVisuals[0].condition, 0.01f, 1e-6f);
    EXPECT_EQ(u.deviceVisuals[1].destroyed, 0);
    EXPECT_FLOAT_EQ(u.deviceVisuals[1].condition, 0.5f);
    EXPECT_EQ(u.deviceVisuals[2].destroyed, 0);

    // The searchlight's place on the hull is shot away.
    place->hidden = 1;
    update(u, 0.05f);
    EXPECT_EQ(u.deviceVisuals[2].destroyed, 1);
    EXPECT_EQ(u.deviceVisuals[2].hidden, 1); // or it would be placed, frameless, where it last stood
    EXPECT_EQ(d.searchlights[0].outOfAction, 1);
    EXPECT_EQ(u.deviceVisuals[2].placementFrame, nullptr);
    EXPECT_EQ(u.deviceVisuals[3].destroyed, 0);
}

TEST_F(DamageUpdate, VisualsWithoutFiguresAreUnmanned) {
    cGameOneUnitData& u = ship();
    crewOf(u, 2, {1});
    u.deviceVisuals.resize(4);
    u.deviceVisuals[1].crewSlots.resize(1);
    u.deviceVisuals[1].crewSlots[0].member = 0; // no figure
    u.deviceVisuals[2].crewSlots.resize(2);
    u.deviceVisuals[2].crewSlots[0].member = 0;
    u.deviceVisuals[2].crewSlots[1].member = 1; // with a figure
    u.deviceVisuals[3].crewSlots.resize(1);
    u.deviceVisuals[3].crewSlots[0].member = 9; // no such member
    // The test runs before the model is asked for: a ship without one gets it too.
    u.model->Release();
    update(u, 0.05f);
    const std::uint8_t expected[4] = {1, 1, 0, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(u.deviceVisuals[std::size_t(i)].unmanned, expected[i]) << i;
}

TEST_F(DamageUpdate, TheBestRangefinderIsUsedUntilItIsShotAway) {
    cGameOneUnitData& u = ship();
    ASSERT_TRUE(u.model->model);
    cUnitDevices& d = u.devices;
    d.rangefinderPosts.resize(3);
    u.deviceVisuals.resize(3);
    const std::int32_t kinds[3] = {1, 3, 0};
    for (int i = 0; i < 3; ++i) {
        d.rangefinderPosts[std::size_t(i)].rangefinderKind = kinds[i];
        d.rangefinderPosts[std::size_t(i)].health = 10.0f;
        d.rangefinderPosts[std::size_t(i)].visualOrFrame = i;
    }
    auto expectFigures = [&](std::uint8_t kind, const char* when) {
        EXPECT_FLOAT_EQ(u.fireControl.rangefinderError, getRangefinderError(kind)) << when;
        EXPECT_FLOAT_EQ(u.fireControl.rangefinderRange, getRangefinderRange(kind)) << when;
        const double r = getRangefinderRange(kind);
        EXPECT_NEAR(u.fireControl.inverseRangeCube, 1.0 / (r * r * r), 1e-3 / (r * r * r)) << when;
    };
    update(u, 0.05f);
    EXPECT_EQ(u.fireControl.rangefinderDevice, 1);
    expectFigures(0, "none chosen yet");
    update(u, 0.05f);
    expectFigures(3, "the best post");

    d.applyDamage(16, 1, 10.0f);
    update(u, 0.05f);
    EXPECT_EQ(u.deviceVisuals[1].destroyed, 1);
    EXPECT_EQ(u.fireControl.rangefinderDevice, 0);
    update(u, 0.05f);
    expectFigures(1, "the next best");

    d.applyDamage(16, 0, 10.0f);
    d.applyDamage(16, 2, 10.0f);
    update(u, 0.05f);
    update(u, 0.05f);
    EXPECT_EQ(u.fireControl.rangefinderDevice, -1);
    expectFigures(0, "all shot away");
    EXPECT_FLOAT_EQ(u.fireControl.rangefinderRange, 1852.0f);
    for (const cUnitDeviceVisual& v : u.deviceVisuals)
        EXPECT_EQ(v.destroyed, 1);
}

TEST_F(DamageUpdate, RangefinderPostsTrainOnTheTargetsBearing) {
    struct Case {
        float targetBearing, heading;
        std::int32_t target;
        float wanted;
    };
    const Case cases[] = {
        {1.0f, 0.25f, 5, 0.75f},
        {3.0f, -1.0f, 5, 4.0f - 2.0f * kPi}, // over the stern: the short way round
        {1.0f, 0.25f, -1, 0.6f},             // no target: the rest bearing
    };
    for (const Case& c : cases) {
        cGameOneUnitData& u = ship();
        ASSERT_TRUE(u.model->model);
        u.fireControl.target = c.target;
        u.fireControl.bearing = c.targetBearing;
        u.rotationAngles.x = c.heading;
        u.devices.rangefinderPosts.resize(2);
        u.deviceVisuals.resize(1);
        cUnitRangefinderPost& hand = u.devices.rangefinderPosts[0];
        cUnitRangefinderPost& optical = u.devices.rangefinderPosts[1];
        optical.rangefinderKind = 3;
        hand.visualOrFrame = 0;
        optical.visualOrFrame = -1;
        for (cUnitRangefinderPost* p : {&hand, &optical}) {
            p->restBearing = 0.6f;
            p->onTarget = 1;
        }
        update(u, 0.1f);
        for (cUnitRangefinderPost* p : {&hand, &optical}) {
            EXPECT_NEAR(p->wantedBearing, c.wanted, 1e-5f) << c.targetBearing;
            EXPECT_EQ(p->onTarget, 0);
            EXPECT_EQ(p->target, c.target);
        }
        const float sign = c.wanted > 0.0f ? 1.0f : -1.0f;
        EXPECT_NEAR(hand.bearing, sign * 0.25f, 1e-5f) << "five times as fast";
        EXPECT_NEAR(optical.bearing, sign * 0.05f, 1e-5f);
        EXPECT_FLOAT_EQ(u.deviceVisuals[0].bearing, hand.bearing);
        // A post on target keeps its mark while the bearing does not change.
        hand.onTarget = 1;
        update(u, 0.1f);
        EXPECT_EQ(hand.onTarget, 1);
    }
}

TEST_F(DamageUpdate, FlagsFollowTheirFramesAndTheLeaderFlag) {
    cGameOneUnitData& u = ship();
    ASSERT_TRUE(u.model->model);
    u.flags.resize(3);
    gameMeshFrame* fore = findFrame(u, kFrameCtrlPoint, 51, 0);
    gameMeshFrame* aft = findFrame(u, kFrameCtrlPoint, 51, 1);
    ASSERT_TRUE(fore && aft);
    fore->modelMatrix =
        dx::MatrixRotationYawPitchRoll(0.5f, 0.2f, 0.0f) * dx::MatrixTranslation(1.0f, 14.0f, 10.0f);
    aft->hidden = 1; // shot away with its mast
    u.flags[0].size = 1.0f;
    u.flags[0].frame = fore;
    u.flags[1].size = 1.0f;
    u.flags[1].frame = aft;
    u.flags[2].size = 0.0f; // a flag no longer flown stays where it is
    u.flags[2].frame = fore;
    update(u, 0.05f);
    EXPECT_NEAR(u.flags[0].localPosition.x, 1.0f, 1e-4f);
    EXPECT_NEAR(u.flags[0].localPosition.y, 14.0f, 1e-4f);
    EXPECT_NEAR(u.flags[0].localPosition.z, 10.0f, 1e-4f);
    EXPECT_NEAR(u.flags[0].pitch, 0.2f, 1e-4f);
    EXPECT_FLOAT_EQ(u.flags[0].yaw, 0.0f);
    EXPECT_FLOAT_EQ(u.flags[1].size, 0.0f);
    EXPECT_EQ(u.flags[1].frame, nullptr);
    EXPECT_FLOAT_EQ(u.flags[2].localPosition.y, 0.0f);

    // The leader flag is chosen again whenever the ship's lead changes (the flags' textures need a device,
    // so this ship flies none).
    u.flags.clear();
    u.squadLeader = 1;
    update(u, 0.05f);
    EXPECT_EQ(u.leaderShown, 1);
    u.squadLeader = 0;
    update(u, 0.05f);
    EXPECT_EQ(u.leaderShown, 0);
}

} // namespace
