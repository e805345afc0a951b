// Ships of the data set at sea: a battleship, a cruiser and a destroyer built from the generated main
// folder float level at their draught, make their rated speed, smoke through the funnels their boilers
// feed, flood through holes and the links between their rooms, pump, counterflood and sink; and a battle
// run gives the same outcome at 60 and 4 frames a second. The rooms' volumes come from their meshes, which
// only a device builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/core/cSysFiles.h"
#include "common/core/nameTables.h"
#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/gunnery/cShellsArray.h"
#include "common/sea/cEmtSystem.h"
#include "common/ships/cGameHistory.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameCalendar.h"
#include "common/ships/gameSide.h"
#include "common/ships/libDevice.h"
#include "common/ships/libUnitTech.h"
#include "common/ships/libWeapons.h"
#include "platform/base/CodePage.h"
#include "platform/base/Random.h"
#include "tests/engine/EngineTestDevice.h"
#include "tests/gunnery/GunneryTestSupport.h"
#include "tests/ships/ShipMotionFixture.h"
#include "tests/ships/ShipsTestSupport.h"
#include "tests/ships_gl/ShipGlFixture.h"
#include "tests/ships_gl/ShipTrials.h"
#include "tests/support/TestSupport.h"

namespace dx = plat::dx;

namespace {

const std::string kMain = TESSARIN_MAIN_DIR;
constexpr float kPi = 3.1415927f;

// One type of each kind, with the size of a hole that floods an engine room well and of one too large
// for the crew to plug.
struct ShipCase {
    const char* type;
    float largeHole, breach;
};
const ShipCase kShips[] = {{"Mikasa", 1.0f, 2.0f}, {"Novik", 0.6f, 1.2f}, {"Buyny", 0.3f, 0.8f}};

int roomIndex(const cUnitPhisic& p, int kind, int number) {
    for (std::size_t i = 0; i < p.compartments.size(); ++i)
        if (p.compartments[i].kind == kind && p.compartments[i].number == number) return int(i);
    return -1;
}

// A shell hole at a point of ship space; with a second room it also goes through the bulkhead to it.
void makeHole(cGameOneUnitData& u, int kind, int number, dx::Vector3 at, dx::Vector3 normal, float size,
              int otherKind = -1, int otherNumber = -1) {
    const std::uint8_t a = std::uint8_t(kind), b = std::uint8_t(std::max(otherKind, 0));
    const std::int32_t na = number, nb = otherNumber;
    const bool through = otherKind >= 0;
    u.physics.addHole(&a, &na, &b, &nb, &at, &normal, &through, &size);
}

// A hole in the port engine room's side, half the draught down.
void holeInPortEngineRoom(cGameOneUnitData& u, float size) {
    const cUnitPhisic& p = u.physics;
    const cUnitCompartment& room = p.compartments[std::size_t(roomIndex(p, 1, 0))];
    makeHole(u, 1, 0, {-0.95f * p.halfBeam, -0.5f * p.draught, room.centre.z}, {-1, 0, 0}, size);
}

// A trial nobody watches: the battle camera looks up into the sky from high above, so the ship is out of
// view and, as in the game, her mounts, flags and screws are not placed for a picture every frame. That
// placing was three quarters of a long trial's time; her hull, engines and flooding are the same.
struct CameraAway {
    cGameCamera saved = gameCamera;
    CameraAway() {
        gameCamera.SetScreenSize(1600, 900);
        gameCamera.SetViewportPreset(0, 0.62831853f, 1.852f, 23150.0f, 1600, 900, 0, 0);
        gameCamera.SetViewPreset(0, false);
        gameCamera.SetView({0.0f, 5000.0f, 0.0f}, {0.0f, 6000.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    }
    ~CameraAway() { gameCamera = saved; }
    CameraAway(const CameraAway&) = delete;
    CameraAway& operator=(const CameraAway&) = delete;
};

// The sea query a test changed goes back to what it was.
struct SeaGuard {
    seaHeightQuery saved = unitSeaHeights;
    ~SeaGuard() { unitSeaHeights = saved; }
};

// A kind's turning trials at full helm: the tactical diameter in ship lengths and the share of the approach
// speed kept in the steady turn.
struct TurnKind {
    float lengths[2];
    float kept[2];
};
constexpr TurnKind kBattleship{{4.0f, 6.0f}, {0.55f, 0.70f}}, kIronclad{{3.5f, 5.5f}, {0.55f, 0.70f}},
    kCruiser{{4.0f, 6.5f}, {0.55f, 0.75f}}, kLiner{{5.0f, 8.0f}, {0.60f, 0.80f}},
    kGunboat{{3.0f, 5.0f}, {0.50f, 0.70f}}, kTorpedoCraft{{4.0f, 7.0f}, {0.65f, 0.80f}};

class DataSetShip : public ::testing::Test {
  protected:
    // Each type from rest to her steady full speed, then round with the helm hard over, out of the camera's
    // view: the share of her speed she keeps and her tactical diameter within her kind's.
    static void expectKindsTurn(std::initializer_list<std::pair<const char*, const TurnKind*>> types) {
        const CameraAway away;
        for (const auto& [type, kind] : types) {
            SCOPED_TRACE(type);
            newBattle();
            cGameOneUnitData& u = launch(0, type, 0.0f, 0.0f, 0.0f);
            ASSERT_TRUE(u.active);
            const float full = 1.0f;
            u.setEngineOrder(&full);
            frame(shiptrials::kStep);
            ASSERT_FALSE(u.inView) << "the camera still sees the trial";
            shiptrials::settle(u, frame);
            const shiptrials::Turn turn = shiptrials::turnCircle(u, frame);
            const float lengths = turn.diameter / u.physics.hullLength;
            EXPECT_GE(turn.speedKept, kind->kept[0]);
            EXPECT_LE(turn.speedKept, kind->kept[1]);
            EXPECT_GE(lengths, kind->lengths[0]);
            EXPECT_LE(lengths, kind->lengths[1]);
            u.Clear();
        }
    }

    static void SetUpTestSuite() {
        testDevice = new enginetest::TestDevice(64, 64);
        device = testDevice->device();
        const std::string scratch = testsupport::makeScratchSubfolder("datasetships");
        std::filesystem::create_directories(scratch + "data/");
        sysFiles.initFolders(scratch);
        shipstest::useMainFolderModels();
        sysFiles.dataFolder = kMain + "data/";
        weaponLib.LoadData(kMain + "data/");
        deviceLib.LoadDevices(kMain + "data/devices.dat");
    }
    static void TearDownTestSuite() {
        for (cGameOneUnitData& u : gameUnits)
            u.Clear();
        delete testDevice;
        testDevice = nullptr;
        device = nullptr;
    }
    void SetUp() override {
        if (!device) GTEST_SKIP() << "no display";
        savedCounterflooding = UseContrflood;
        UseContrflood = 0;
        newBattle();
    }
    void TearDown() override {
        for (cGameOneUnitData& u : gameUnits)
            u.Clear();
        gameHistory.clear();
        UseContrflood = savedCounterflooding;
    }

    static void newBattle() {
        for (cGameOneUnitData& u : gameUnits)
            u.Clear();
        gameSide::resetAll();
        gameHistory.clear();
        battleCalendar.set(8, 2, 1904, 10, 0);
        plat::seedRandom(11);
    }

    // A type into a slot, started as a scenario unit at rest: half its coal (or the share given), Cardiff,
    // full steam.
    static cGameOneUnitData& launch(int slot, const char* type, float x, float z, float course,
                                    float coalShare = 0.5f) {
        return shiptrials::launch(device, slot, type, x, z, course, coalShare);
    }

    // A battle frame: the calendar, every ship's damage state, then every ship's movement.
    static void frame(float step) {
        const float gameSpeed = 1.0f;
        battleCalendar.advance(step);
        for (cGameOneUnitData& u : gameUnits)
            if (u.active) u.updateState(&step);
        for (cGameOneUnitData& u : gameUnits)
            if (u.active) u.updateMovement(nullptr, &step, &gameSpeed);
    }

    static void run(float seconds, float step) {
        const int frames = int(std::lround(seconds / step));
        for (int i = 0; i < frames; ++i)
            frame(step);
    }

    static inline enginetest::TestDevice* testDevice = nullptr;
    static inline plat::gfx::Device* device = nullptr;
    std::uint8_t savedCounterflooding = 0;
};

TEST_F(DataSetShip, RestsLevelAtItsDesignDraughtForAnHour) {
    for (const ShipCase& c : kShips) {
        cGameOneUnitData& u = launch(0, c.type, 100.0f, -200.0f, 0.3f);
        ASSERT_TRUE(u.active) << c.type;
        const cUnitPhisic& p = u.physics;
        const float draught = unitTechLib.get(u.techDataIndex).draught;
        ASSERT_FALSE(p.compartments.empty()) << c.type;
        float worstHeight = 0.0f, worstRoll = 0.0f, worstPitch = 0.0f;
        // A long step is cut into frame-sized pieces by the physics: an hour at 4 frames a second.
        for (int minute = 0; minute < 60; ++minute) {
            run(60.0f, 0.25f);
            worstHeight = std::max(worstHeight, std::fabs(u.position.y));
            worstRoll = std::max(worstRoll, std::fabs(p.roll));
            worstPitch = std::max(worstPitch, std::fabs(p.pitch));
        }
        EXPECT_LT(worstHeight, 0.01f) << c.type;
        EXPECT_LT(worstRoll, 0.001f) << c.type;
        EXPECT_LT(worstPitch, 0.001f) << c.type;
        EXPECT_NEAR(u.position.x, 100.0f, 0.5f) << c.type;
        EXPECT_NEAR(u.position.z, -200.0f, 0.5f) << c.type;
        EXPECT_NEAR(p.heading, 0.3f, 1e-3f) << c.type;
        EXPECT_DOUBLE_EQ(p.totalWater, 0.0) << c.type;
        // The hull's rooms reach down to the keel: in the water it lies at the draught of the data.
        float keel = 0.0f;
        for (const cUnitCompartment& room : p.compartments)
            keel = std::min(keel, room.bottom);
        EXPECT_NEAR(keel, -draught, 0.05f) << c.type;
        // The hour cost coal, not the steam.
        EXPECT_EQ(u.propulsionLost, 0) << c.type;
        EXPECT_EQ(u.devices.steamAvailable, 1) << c.type;
        u.Clear();
    }
}

// Counterflooding takes any room whose centre lies off the centreline for a room of that side.
TEST_F(DataSetShip, RoomsAcrossTheWholeBeamHaveTheirCentreOnTheCentreline) {
    for (const ShipCase& c : kShips) {
        const std::size_t mark = testsupport::readWholeFile(sysFiles.logFilePath).size();
        cGameOneUnitData& u = launch(0, c.type, 0.0f, 0.0f, 0.0f);
        ASSERT_TRUE(u.active) << c.type;
        // Closed meshes: their own volumes, not their boxes'.
        EXPECT_EQ(testsupport::readWholeFile(sysFiles.logFilePath).find("is not closed", mark),
                  std::string::npos)
            << c.type;
        int across = 0;
        for (const cUnitCompartment& room : u.physics.compartments) {
            if (room.corners[0].x != -room.corners[7].x) continue;
            ++across;
            EXPECT_EQ(room.centre.x, 0.0f) << c.type << " room " << int(room.kind) << "/" << room.number;
        }
        EXPECT_GT(across, 3) << c.type;
        // The two engine rooms are mirror images.
        const cUnitCompartment& port = u.physics.compartments[std::size_t(roomIndex(u.physics, 1, 0))];
        const cUnitCompartment& starboard = u.physics.compartments[std::size_t(roomIndex(u.physics, 1, 1))];
        EXPECT_EQ(port.centre.x, -starboard.centre.x) << c.type;
        EXPECT_FLOAT_EQ(port.capacity, starboard.capacity) << c.type;
        u.Clear();
    }
}

// Loaded for battle, every type's rooms hold below her waterline what her hull displaces: the rooms fill the
// hull, and each room's volume stands over its height as its mesh has it. Taken as even over the height,
// the rooms of hulls that narrow towards the keel held a sixth to a fifth more below the waterline than the
// hull displaced, and the reserve above it came out as much short.
TEST_F(DataSetShip, TheRoomsBelowTheWaterlineHoldWhatTheHullDisplaces) {
    const std::filesystem::path folder = std::string(TESSARIN_SOURCE_DIR) + "content/data/ships/";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 20u);
    for (const std::filesystem::path& file : files) {
        const std::string type = file.stem().string();
        SCOPED_TRACE(type);
        newBattle();
        cGameOneUnitData& u = launch(0, type.c_str(), 0.0f, 0.0f, 0.0f);
        ASSERT_TRUE(u.active);
        const double displaced =
            nlohmann::json::parse(testsupport::readWholeFile(file.string())).at("weight").get<double>() /
            1.025;
        const double below = u.physics.submergedVolume;
        EXPECT_NEAR(below / displaced, 1.0, 0.03) << below << " m3 against " << displaced;
        u.Clear();
    }
}

TEST_F(DataSetShip, MakesItsRatedSpeedAtFullPowerAndStopsWhenTheEnginesStop) {
    for (const ShipCase& c : kShips) {
        cGameOneUnitData& u = launch(0, c.type, 0.0f, 0.0f, 0.0f);
        ASSERT_TRUE(u.active) << c.type;
        const cUnitPhisic& p = u.physics;
        const float rated = unitTechLib.get(u.techDataIndex).aheadSpeed1;
        ASSERT_GT(rated, 0.0f) << c.type;
        const float full = 1.0f, stop = 0.0f;
        u.setEngineOrder(&full);
        run(900.0f, 0.25f); // a battleship gathers her way over some eight minutes
        EXPECT_NEAR(p.speed, rated, 0.1f * rated) << c.type;
        // Held, and carried straight ahead along the course.
        const float z0 = u.position.z;
        run(60.0f, 0.25f);
        EXPECT_NEAR(p.speed, rated, 0.1f * rated) << c.type;
        EXPECT_NEAR(u.position.z - z0, 60.0f * rated, 0.1f * 60.0f * rated) << c.type;
        EXPECT_NEAR(u.position.x, 0.0f, 1.0f) << c.type;
        u.setEngineOrder(&stop);
        run(1500.0f, 0.25f); // and carries it for twenty
        EXPECT_LT(std::fabs(p.speed), 0.05f) << c.type;
        const dx::Vector3 stopped = u.position;
        run(60.0f, 0.25f);
        EXPECT_LT(dx::Vec3Length(u.position - stopped), 1.0f) << c.type;
        u.Clear();
    }
}

// Sea trials of each kind of ship: from rest to full speed, and the head reach with the engines stopped at
// full speed, each within the period's trials and records for that kind (the sources are in the types'
// notes). One lag cannot give both ends of those figures: the bounds take the time to full speed near its
// upper end and the head reach near its lower.
TEST_F(DataSetShip, GathersAndCarriesHerWayAsInThePeriodsTrials) {
    struct Trial {
        const char* type;
        float fullMin[2];  // minutes from rest to 90 % of the rated speed
        float reachNmi[2]; // nautical miles run after stopping the engines at full speed
    };
    const Trial trials[] = {
        {"Mikasa", {4.0f, 9.0f}, {0.8f, 2.0f}},  {"Borodino", {4.0f, 9.0f}, {0.8f, 2.0f}},
        {"Asama", {4.0f, 9.0f}, {0.8f, 2.0f}},   {"Novik", {2.0f, 6.0f}, {0.5f, 1.5f}},
        {"Koreets", {2.0f, 6.0f}, {0.3f, 1.0f}}, {"Ural", {3.0f, 8.0f}, {0.4f, 1.5f}},
        {"Buyny", {1.0f, 2.5f}, {0.2f, 0.6f}},   {"Hayabusa", {1.0f, 2.5f}, {0.2f, 0.6f}},
    };
    for (const Trial& c : trials) {
        SCOPED_TRACE(c.type);
        newBattle();
        cGameOneUnitData& u = launch(0, c.type, 0.0f, 0.0f, 0.0f);
        ASSERT_TRUE(u.active);
        const float rated = unitTechLib.get(u.techDataIndex).aheadSpeed1;
        const float toFull = shiptrials::timeToFullSpeed(u, rated, frame) / 60.0f;
        shiptrials::settle(u, frame);
        const shiptrials::HeadReach reach = shiptrials::headReach(u, frame);
        const float nmi = reach.metres / shiptrials::kNauticalMile;
        EXPECT_GE(toFull, c.fullMin[0]);
        EXPECT_LE(toFull, c.fullMin[1]);
        EXPECT_GE(nmi, c.reachNmi[0]);
        EXPECT_LE(nmi, c.reachNmi[1]);
        u.Clear();
    }
}

// Turning trials at full speed with the helm hard over: the tactical diameter in the ship's lengths and the
// steady rate of turn of each kind, within the period's trials (the sources are in the ships' README).
// Torpedo craft were no handier in lengths than a battleship; they turn quicker because they are short and
// fast.
TEST_F(DataSetShip, TurnsInTheTacticalDiameterOfHerClass) {
    struct Trial {
        const char* type;
        float lengths[2];     // tactical diameter, ship lengths
        float degreesPerS[2]; // steady rate of turn
    };
    const Trial trials[] = {
        {"Mikasa", {4.0f, 6.0f}, {1.0f, 2.5f}},    {"Borodino", {4.0f, 6.0f}, {1.0f, 2.5f}},
        {"Chinen", {3.5f, 5.5f}, {1.0f, 3.0f}},    {"Asama", {4.0f, 6.5f}, {1.0f, 3.0f}},
        {"Novik", {4.0f, 6.5f}, {1.5f, 4.0f}},     {"Ural", {5.0f, 8.0f}, {0.7f, 2.0f}},
        {"Koreets", {3.0f, 5.0f}, {1.5f, 4.0f}},   {"Buyny", {4.0f, 7.0f}, {3.0f, 10.0f}},
        {"Hayabusa", {4.0f, 7.0f}, {3.0f, 10.0f}}, {"Ikazuchi", {4.0f, 7.0f}, {3.0f, 10.0f}},
        {"Sokol", {4.0f, 7.0f}, {3.0f, 10.0f}},
    };
    for (const Trial& c : trials) {
        SCOPED_TRACE(c.type);
        newBattle();
        cGameOneUnitData& u = launch(0, c.type, 0.0f, 0.0f, 0.0f);
        ASSERT_TRUE(u.active);
        const float full = 1.0f;
        u.setEngineOrder(&full);
        shiptrials::settle(u, frame);
        const shiptrials::Turn turn = shiptrials::turnCircle(u, frame);
        const float lengths = turn.diameter / u.physics.hullLength;
        EXPECT_GE(lengths, c.lengths[0]);
        EXPECT_LE(lengths, c.lengths[1]);
        EXPECT_GE(turn.rate, c.degreesPerS[0]);
        EXPECT_LE(turn.rate, c.degreesPerS[1]);
        u.Clear();
    }
}

// In a steady turn at full helm a ship settles at a share of her approach speed, her hull's drift costing
// way: a battleship 55-70 % (short, beamy ironclads as much), cruisers 55-75 %, gunboats that turn in the
// fewest lengths 50-70 %, long liners 60-80 %, torpedo craft, fast and fine, 65-80 % (the period's trials;
// the sources are in the ships' README). Every type of the data set, and her tactical diameter stays in
// her kind's lengths. The types are tried in two cases, the heavy kinds and the light, each short enough
// for a busy machine.
TEST_F(DataSetShip, KeepsHerKindsShareOfSpeedInASteadyTurnAtFullHelmAsABattleshipIroncladLinerOrGunboat) {
    expectKindsTurn({
        {"AdmiralUshakov", &kIronclad},
        {"Borodino", &kBattleship},
        {"Chinen", &kIronclad},
        {"Dingyuan", &kIronclad},
        {"Irtysh", &kLiner},
        {"Koreets", &kGunboat},
        {"Majestic", &kBattleship},
        {"Mikasa", &kBattleship},
        {"Navarin", &kBattleship},
        {"Ural", &kLiner},
    });
}

TEST_F(DataSetShip, KeepsHerKindsShareOfSpeedInASteadyTurnAtFullHelmAsACruiserOrTorpedoCraft) {
    expectKindsTurn({
        {"Amur", &kCruiser},
        {"Asama", &kCruiser},
        {"Buyny", &kTorpedoCraft},
        {"Diana", &kCruiser},
        {"Gromoboi", &kCruiser},
        {"Hayabusa", &kTorpedoCraft},
        {"Ikazuchi", &kTorpedoCraft},
        {"Kasuga", &kCruiser},
        {"Naniwa", &kCruiser},
        {"Niitaka", &kCruiser},
        {"Nisshin", &kCruiser},
        {"Novik", &kCruiser},
        {"Rurik", &kCruiser},
        {"Sokol", &kTorpedoCraft},
    });
}

// A column of four battleships at ten knots, closed up to the squadron's interval, the leader turning 90
// degrees to starboard: she comes onto the new course in about the time the turn takes at her rate, and
// each ship behind turns in succession and settles on the course without swinging more than a few degrees
// past it, and the column keeps its spacing.
TEST_F(DataSetShip, AColumnFollowsItsLeadersTurnAndKeepsItsSpacing) {
    const char* types[] = {"Mikasa", "Borodino", "Majestic", "Navarin"};
    constexpr int kShips = 4;
    constexpr float kInterval = 460.0f, kSpeed = 5.0f, kDegree = kPi / 180.0f;
    float z = 0.0f;
    for (int i = 0; i < kShips; ++i) {
        cGameOneUnitData& u = launch(i, types[i], 0.0f, z, 0.0f);
        ASSERT_TRUE(u.active) << types[i];
        z -= kInterval + u.physics.hullLength;
    }
    gameSide& side = gameSides[0];
    side.addUnit(0);
    gameSquad& q = side.squads[0];
    for (int i = 1; i < kShips; ++i)
        q.addUnit(i);
    ASSERT_EQ(q.count, kShips);
    q.freeManoeuvre = 0;
    q.applyOrder(false, 1, 1.0f, 0.0f, kInterval);
    q.speed = kSpeed;
    // The battle's frames, with the sides' squadron passes every 2.1323 s.
    float clock = 0.0f, checkClock = 0.0f;
    auto sail = [&](float seconds, const std::function<void()>& each) {
        for (float t = 0.0f; t < seconds; t += 0.25f) {
            frame(0.25f);
            clock += 0.25f;
            checkClock += 0.25f;
            if (checkClock >= 2.1323f) {
                checkClock -= 2.1323f;
                for (gameSide& g : gameSides)
                    g.updateSquads();
            }
            each();
        }
    };
    auto gap = [&](int i) {
        const cGameOneUnitData &a = gameUnits[q.members[i - 1]], &b = gameUnits[q.members[i]];
        return std::hypot(a.position.x - b.position.x, a.position.z - b.position.z) -
               0.5f * (a.physics.hullLength + b.physics.hullLength);
    };
    auto offCourse = [&](int i, float course) {
        return shipmotion::angleDiff(gameUnits[q.members[i]].physics.heading, course);
    };
    sail(1500.0f, [] {});
    for (int i = 1; i < kShips; ++i) {
        EXPECT_NEAR(gap(i), q.interval, 0.15f * q.interval) << "ship " << i << " before the turn";
        EXPECT_LT(std::fabs(offCourse(i, 0.0f)), 2.0f * kDegree) << "ship " << i << " before the turn";
    }

    const float turnAt = clock;
    q.course = kPi / 2.0f;
    float onCourse[kShips], past[kShips] = {};
    std::fill(std::begin(onCourse), std::end(onCourse), -1.0f);
    sail(1200.0f, [&] {
        for (int i = 0; i < kShips; ++i) {
            const float off = offCourse(i, kPi / 2.0f);
            if (onCourse[i] < 0.0f && std::fabs(off) < kDegree) onCourse[i] = clock - turnAt;
            // Past the new course, the way she turned.
            past[i] = std::max(past[i], off);
        }
    });
    // Mikasa at ten knots turns some three quarters of a degree a second at full helm: two minutes for the
    // quarter turn.
    EXPECT_GT(onCourse[0], 90.0f);
    EXPECT_LT(onCourse[0], 300.0f);
    EXPECT_LT(past[0], 2.0f * kDegree);
    for (int i = 1; i < kShips; ++i) {
        SCOPED_TRACE("ship " + std::to_string(i));
        EXPECT_GT(onCourse[i], onCourse[i - 1]) << "in succession";
        EXPECT_LT(past[i], past[0] + 3.0f * kDegree);
        EXPECT_LT(std::fabs(offCourse(i, kPi / 2.0f)), kDegree);
        EXPECT_NEAR(gap(i), q.interval, 0.15f * q.interval);
        // One line on the new course: each ship abreast of the one ahead's track within a beam or two.
        const cGameOneUnitData &a = gameUnits[q.members[i - 1]], &b = gameUnits[q.members[i]];
        EXPECT_LT(std::fabs(a.position.z - b.position.z), 50.0f);
    }
}

// Reversing engines: an order of the astern speed puts the telegraph at full astern, and the ship
// gathers sternway up to that speed and backs down its course.
TEST_F(DataSetShip, GoesAsternAtItsAsternSpeedWhenOrderedAstern) {
    for (const ShipCase& c : kShips) {
        cGameOneUnitData& u = launch(0, c.type, 0.0f, 0.0f, 0.0f);
        ASSERT_TRUE(u.active) << c.type;
        const cUnitPhisic& p = u.physics;
        ASSERT_TRUE(p.canGoAstern) << c.type;
        const float astern = unitTechLib.get(u.techDataIndex).asternSpeed2;
        ASSERT_LT(astern, 0.0f) << c.type;
        u.setSpeedOrder(&astern);
        EXPECT_FLOAT_EQ(u.devices.engineTelegraph, -1.0f) << c.type;
        run(900.0f, 0.25f);
        EXPECT_LT(p.speedOrder, 0.0f) << c.type;
        EXPECT_NEAR(p.speed, astern, -0.1f * astern) << c.type;
        const float z0 = u.position.z;
        run(60.0f, 0.25f);
        EXPECT_NEAR(u.position.z - z0, 60.0f * astern, -0.1f * 60.0f * astern) << c.type;
        EXPECT_NEAR(u.position.x, 0.0f, 1.0f) << c.type;
        u.Clear();
    }
}

// A scenario unit making sternway starts with its engines astern at the share of its astern speed, and
// its funnels' smoke emitters keep their points in ship space, starting the trail where the funnel stands.
TEST_F(DataSetShip, AScenarioStartAsternRunsTheEnginesAsternWithTheSmokeOnItsFunnels) {
    cGameOneUnitData& u = launch(0, "Mikasa", 3000.0f, -2000.0f, 0.0f);
    ASSERT_TRUE(u.active);
    const float astern = unitTechLib.get(u.techDataIndex).asternSpeed2;
    cGameScenarioUnit unit;
    unit.shipFileName = "Mikasa";
    unit.x = 3000.0f;
    unit.z = -2000.0f;
    unit.speed = 0.5f * astern;
    const std::int32_t side = 0;
    u.initSubsystems(device, &side, &unit);
    EXPECT_NEAR(u.devices.engineTelegraph, -0.5f, 1e-5f);
    ASSERT_FALSE(u.devices.funnels.empty());
    for (const cUnitFunnel& f : u.devices.funnels) {
        ASSERT_GE(f.emitter, 0);
        const cEmitter& e = emtSystem.emitters[std::size_t(f.emitter)];
        const dx::Vector3 local{f.smokePoint[0], f.smokePoint[1], f.smokePoint[2]};
        EXPECT_LT(dx::Vec3Length(e.position - local), 1e-4f);
        EXPECT_LT(dx::Vec3Length(e.previousPoint - dx::Vec3TransformCoord(local, u.worldMatrix)), 1e-3f);
    }
    run(120.0f, 0.25f);
    EXPECT_NEAR(u.physics.speed, unit.speed, -0.1f * unit.speed);
    EXPECT_LT(u.position.z, -2000.0f - 60.0f * -unit.speed);
}

// Every bunker feeds a boiler: at full power the steam lasts until the coal is gone, not while a bunker no
// boiler draws from still holds a third of it. A little coal keeps the run short.
TEST_F(DataSetShip, KeepsSteamAtFullPowerUntilItsCoalIsGone) {
    for (const ShipCase& c : kShips) {
        cGameOneUnitData& u = launch(0, c.type, 0.0f, 0.0f, 0.0f, 0.04f);
        ASSERT_TRUE(u.active) << c.type;
        ASSERT_GT(u.devices.bunkers.size(), 1u) << c.type;
        const float aboard = u.devices.coalOnBoard;
        ASSERT_GT(aboard, 0.0f) << c.type;
        const float full = 1.0f;
        u.setEngineOrder(&full);
        // Twice as long as the coal lasts at the rated use (tonnes an hour of the Cardiff coal aboard).
        const float allowed = 2.0f * 3600.0f * aboard / unitTechLib.get(u.techDataIndex).driveCoefficient;
        float burnt = 0.0f;
        while (u.devices.steamAvailable && burnt < allowed) {
            run(10.0f, 1.0f);
            burnt += 10.0f;
        }
        ASSERT_EQ(u.devices.steamAvailable, 0) << c.type << " still steaming after " << burnt << " s";
        EXPECT_EQ(u.propulsionLost, 1) << c.type;
        EXPECT_LT(u.devices.coalOnBoard, 0.05f * aboard) << c.type << " lost steam after " << burnt << " s";
        u.Clear();
    }
}

// Each boiler smokes through its own funnel only: at full power every funnel smokes, and together they
// smoke what the boilers burn once, not once per funnel.
TEST_F(DataSetShip, TheFunnelsTogetherSmokeWhatTheBoilersBurn) {
    for (const ShipCase& c : kShips) {
        cGameOneUnitData& u = launch(0, c.type, 0.0f, 0.0f, 0.0f);
        ASSERT_TRUE(u.active) << c.type;
        const cUnitDevices& d = u.devices;
        ASSERT_GT(d.funnels.size(), 1u) << c.type;
        const float full = 1.0f;
        u.setEngineOrder(&full);
        run(120.0f, 0.25f);
        float burnt = 0.0f, smoke = 0.0f;
        for (const cUnitBoiler& b : d.boilers)
            burnt += b.consumption;
        ASSERT_GT(burnt, 0.0f) << c.type;
        for (std::size_t i = 0; i < d.funnels.size(); ++i) {
            EXPECT_GT(d.funnels[i].smoke, 0.0f) << c.type << " funnel " << i;
            smoke += d.funnels[i].smoke;
        }
        const float perCoal = d.smokeFactor * d.smokeFactor * 0.25f + 0.025f;
        EXPECT_NEAR(smoke, perCoal * burnt, 1e-3f * perCoal * burnt) << c.type;
        u.Clear();
    }
}

TEST_F(DataSetShip, AHoleBelowTheWaterlineFloodsItsRoomAndTheRoomLinkedToIt) {
    for (const ShipCase& c : kShips) {
        cGameOneUnitData& u = launch(0, c.type, 0.0f, 0.0f, 0.0f);
        ASSERT_TRUE(u.active) << c.type;
        const cUnitPhisic& p = u.physics;
        const int port = roomIndex(p, 1, 0), starboard = roomIndex(p, 1, 1);
        ASSERT_GE(port, 0) << c.type;
        ASSERT_GE(starboard, 0) << c.type;
        holeInPortEngineRoom(u, c.largeHole);
        // A splinter through the centreline bulkhead, low down, links the two engine rooms.
        const cUnitCompartment& room = p.compartments[std::size_t(port)];
        makeHole(u, 1, 0, {0.0f, room.bottom + 0.05f * p.draught, room.centre.z}, {1, 0, 0},
                 0.5f * c.largeHole, 1, 1);
        run(60.0f, 0.25f);
        EXPECT_GT(p.compartments[std::size_t(port)].water, 0.1f * room.capacity) << c.type;
        EXPECT_GT(p.compartments[std::size_t(starboard)].water, 0.0f) << c.type;
        for (std::size_t i = 0; i < p.compartments.size(); ++i) {
            if (int(i) == port || int(i) == starboard) continue;
            EXPECT_FLOAT_EQ(p.compartments[i].water, 0.0f)
                << c.type << " room " << int(p.compartments[i].kind) << "/" << p.compartments[i].number;
        }
        // Water to port heels her to port and settles her.
        EXPECT_GT(p.damageHeel, 0.0f) << c.type;
        EXPECT_GT(p.roll, 0.0f) << c.type;
        EXPECT_LT(u.position.y, 0.0f) << c.type;
        EXPECT_FALSE(p.isSinking) << c.type;
        u.Clear();
    }
}

// Pumps only work a room whose holes are plugged: a splinter's hole is plugged by the crew and its water
// pumped out; a large one fills the room past the depth men can work in, so it stays open and full.
TEST_F(DataSetShip, PumpsKeepASmallHoleInCheckAndLoseToALargeOne) {
    cGameOneUnitData& u = launch(0, "Mikasa", 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(u.active);
    const cUnitPhisic& p = u.physics;
    const cUnitCompartment& room = p.compartments[std::size_t(roomIndex(p, 1, 0))];
    holeInPortEngineRoom(u, 0.05f);
    float most = 0.0f;
    for (int i = 0; i < 60; ++i) {
        run(1.0f, 0.25f);
        most = std::max(most, room.water);
    }
    EXPECT_GT(u.devices.pumpingCapacity, 0.0f);
    EXPECT_GT(most, 0.5f) << "the hole let water in";
    EXPECT_EQ(room.holes[0].plugged, 1);
    run(120.0f, 0.25f);
    EXPECT_LT(room.water, 0.01f) << "pumped out";
    EXPECT_LT(std::fabs(p.damageHeel), 0.001f);

    cGameOneUnitData& v = launch(0, "Mikasa", 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(v.active);
    const cUnitCompartment& flooded = v.physics.compartments[std::size_t(roomIndex(v.physics, 1, 0))];
    holeInPortEngineRoom(v, 2.0f);
    run(120.0f, 0.25f);
    const float after2Minutes = flooded.water;
    EXPECT_GT(after2Minutes, 0.3f * flooded.capacity);
    run(180.0f, 0.25f);
    EXPECT_GT(v.devices.pumpingCapacity, 0.0f);
    EXPECT_EQ(flooded.holes[0].plugged, 0);
    EXPECT_GE(flooded.water, after2Minutes - 0.01f);
}

// Shoring a hole takes the crew time by its size: a splinter's hole is plugged within five minutes, while
// a heavy shell's below the waterline is still open after two, with its room short of the depth at which men
// stop work. A crew of 1904 needed tens of minutes to get a mat or shoring over such a hole.
TEST_F(DataSetShip, TheCrewPlugsASplintersHoleInMinutesAndAHeavyShellsInTensOfMinutes) {
    struct Case {
        float size;
        float seconds;
        bool plugged;
    };
    const Case cases[] = {{0.05f, 300.0f, true}, {0.305f, 120.0f, false}};
    for (const char* type : {"Mikasa", "Novik"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(type) + " hole " + std::to_string(c.size));
            newBattle();
            cGameOneUnitData& u = launch(0, type, 0.0f, 0.0f, 0.0f);
            ASSERT_TRUE(u.active);
            const cUnitPhisic& p = u.physics;
            const cUnitCompartment& room = p.compartments[std::size_t(roomIndex(p, 1, 0))];
            holeInPortEngineRoom(u, c.size);
            run(c.seconds, 0.25f);
            ASSERT_EQ(room.holes.size(), 1u);
            EXPECT_EQ(room.holes[0].plugged, c.plugged ? 1 : 0);
            if (!c.plugged) {
                EXPECT_GT(room.water, 0.0f);
                EXPECT_LT(room.water, 0.3f * room.capacity) << "men can still work there";
            }
            u.Clear();
        }
    }
}

// A hole low in a room that reaches above the waterline: the sea runs in until the water inside stands at
// the sea's level outside, well above the hole's top, as the room's water settles the ship.
TEST_F(DataSetShip, TheSeaFillsAHoledRoomToItsOwnLevelNotToTheHolesTop) {
    for (const ShipCase& c : kShips) {
        SCOPED_TRACE(c.type);
        newBattle();
        cGameOneUnitData& u = launch(0, c.type, 0.0f, 0.0f, 0.0f);
        ASSERT_TRUE(u.active);
        const cUnitPhisic& p = u.physics;
        const int index = roomIndex(p, 1, 0);
        ASSERT_GE(index, 0);
        const cUnitCompartment& room = p.compartments[std::size_t(index)];
        ASSERT_GT(room.corners[7].y, 0.0f) << "the room reaches above the waterline";
        const float y = room.corners[0].y + 0.15f * p.draught;
        makeHole(u, 1, 0, {-0.95f * p.halfBeam, y, room.centre.z}, {-1, 0, 0}, c.largeHole);
        run(1800.0f, 0.25f);
        ASSERT_FALSE(p.isSinking);
        ASSERT_EQ(room.holes.size(), 1u);
        EXPECT_EQ(room.holes[0].plugged, 0);
        // The hole's top and the water inside, both in ship space against the ship's settled waterline.
        const float holeTop = room.holes[0].position[1] + 0.5f * room.holes[0].diameter;
        const float inside = room.level - u.position.y;
        EXPECT_GT(inside, holeTop + 0.25f * p.draught);
        EXPECT_NEAR(room.level, 0.0f, 0.1f * p.draught) << "level with the sea outside";
        u.Clear();
    }
}

// A heavy shell's hole at the waterline, a third of it under water, as the heavy-shell trial makes it: the
// sea comes in through the drowned part alone, by the orifice law summed over its depth, Q = 0.7 sqrt(2 g)
// times the sum of w(y) sqrt(depth) dy, with w the hole's width at each depth. The whole hole's area at the
// head of its drowned part let in three to four times as much.
TEST_F(DataSetShip, AHoleAcrossTheWaterlineLetsInOnlyWhatItsDrownedPartPasses) {
    for (const char* type : {"Mikasa", "Koreets"}) {
        SCOPED_TRACE(type);
        newBattle();
        cGameOneUnitData& u = launch(0, type, 0.0f, 0.0f, 0.0f);
        ASSERT_TRUE(u.active);
        ASSERT_EQ(shiptrials::holeAtWaterline(u, 1, shiptrials::kHeavyShellHole), 1);
        const cUnitCompartment* room = nullptr;
        for (const cUnitCompartment& c : u.physics.compartments)
            if (!c.holes.empty()) room = &c;
        ASSERT_NE(room, nullptr);
        const cUnitCompartmentHole& hole = room->holes[0];
        const double r = 0.5 * hole.diameter, centre = hole.position[1], bottom = centre - r;
        ASSERT_LT(bottom, 0.0);
        ASSERT_GT(centre + r, 0.0) << "the hole crosses the waterline";
        double sum = 0.0;
        const int strips = 4000;
        const double dy = -bottom / strips;
        for (int i = 0; i < strips; ++i) {
            const double y = bottom + (i + 0.5) * dy, fromCentre = y - centre;
            sum += 2.0 * std::sqrt(std::max(r * r - fromCentre * fromCentre, 0.0)) * std::sqrt(-y) * dy;
        }
        const double perSecond = 0.7 * std::sqrt(2.0 * 9.80665) * sum;
        run(20.0f, 0.25f);
        EXPECT_NEAR(room->water, 20.0 * perSecond, 0.1 * 20.0 * perSecond);
        u.Clear();
    }
}

TEST_F(DataSetShip, CounterfloodingReducesTheHeel) {
    for (const ShipCase& c : kShips) {
        float heel[2] = {};
        for (int on = 0; on < 2; ++on) {
            newBattle();
            UseContrflood = std::uint8_t(on);
            cGameOneUnitData& u = launch(0, c.type, 0.0f, 0.0f, 0.0f);
            ASSERT_TRUE(u.active) << c.type;
            holeInPortEngineRoom(u, c.breach);
            run(300.0f, 0.25f);
            EXPECT_EQ(u.counterfloodingOn, on) << c.type;
            EXPECT_FALSE(u.physics.isSinking) << c.type;
            const cUnitCompartment& room = u.physics.compartments[std::size_t(roomIndex(u.physics, 1, 0))];
            EXPECT_EQ(room.holes[0].plugged, 0) << c.type;
            heel[on] = u.physics.damageHeel;
        }
        EXPECT_GT(heel[0], 0.12391838f) << c.type << ": beyond the heel that calls for counterflooding";
        // The destroyer has little to flood on the far side (one small bunker): a smaller gain, about half
        // a degree at the list a ship of her metacentric height takes.
        EXPECT_LT(heel[1], heel[0] - 0.01f) << c.type;
        EXPECT_GT(heel[1], -0.12391838f) << c.type << ": not thrown over to starboard";
    }
}

TEST_F(DataSetShip, EnoughHolesSinkTheShipAndTheSinkingIsReportedOnce) {
    cGameOneUnitData& u = launch(3, "Buyny", 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(u.active);
    const std::string name = u.name;
    const cUnitPhisic& p = u.physics;
    const std::size_t mark = testsupport::readWholeFile(sysFiles.logFilePath).size();
    shiptrials::holeBothSidesBelowWater(u, shiptrials::kSinkingHole);
    bool sinking = false;
    int seconds = 0;
    for (; seconds < 3600 && u.active; ++seconds) {
        run(1.0f, 0.25f);
        sinking = sinking || (u.active && p.isSinking);
    }
    EXPECT_TRUE(sinking);
    EXPECT_FALSE(u.active) << "sunk and gone within the hour";
    int sinkingEntries = 0, sunkEntries = 0;
    for (const historyEntry& e : gameHistory.allEntries()) {
        if (e.kind != 5) continue;
        sinkingEntries += e.text.find(plat::utf8ToCp1251("тонет...")) != std::string::npos;
        sunkEntries += e.text.find(plat::utf8ToCp1251("затонул")) != std::string::npos;
    }
    EXPECT_EQ(sinkingEntries, 1);
    EXPECT_EQ(sunkEntries, 1);
    const std::string log = testsupport::readWholeFile(sysFiles.logFilePath).substr(mark);
    // The ship's own lines, and the lines that copy the message log's entries.
    auto count = [&](const std::string& text, bool messageLog) {
        int n = 0;
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);)
            if ((line.rfind("message log: ", 0) == 0) == messageLog && line.find(text) != std::string::npos)
                ++n;
        return n;
    };
    // The log file is written in UTF-8.
    for (const bool messageLog : {false, true}) {
        EXPECT_EQ(count(name + " тонет...", messageLog), 1) << log;
        EXPECT_EQ(count(name + " затонул", messageLog), 1) << log;
    }
    // A cleared slot reports nothing more (the flooded boilers were reported before she went).
    const std::size_t entries = gameHistory.allEntries().size();
    run(10.0f, 0.25f);
    EXPECT_EQ(gameHistory.allEntries().size(), entries);
}

// A wing engine room breached below the waterline, too large a hole to plug: how fast and how far each class
// lists, against the hydrostatics of a ship of the period. The water w of the room at a lever of a fifth of
// the beam (the lower half-section's centroid) lists a ship of displacement D by atan(w y / (D GM)), GM the
// metacentric height of the class (design figures of the period: battleships about 1.2 m, cruisers of
// Novik's size 0.8 m, destroyers 0.6 m). She cannot list 5 degrees before the water for them has come in
// through the hole at its first rate, Q = 0.7 A sqrt(2 g h), and should not need much longer.
struct ListCase {
    const char* type;
    float breach, metacentricHeight;
};
const ListCase kListCases[] = {{"Mikasa", 2.0f, 1.2f}, {"Novik", 1.2f, 0.8f}, {"Buyny", 0.8f, 0.6f}};

TEST_F(DataSetShip, ABreachedWingRoomListsHerAsFarAndAsFastAsHydrostaticsAllow) {
    const float fiveDegrees = 5.0f * kPi / 180.0f;
    for (const ListCase& c : kListCases) {
        newBattle();
        cGameOneUnitData& u = launch(0, c.type, 0.0f, 0.0f, 0.0f);
        ASSERT_TRUE(u.active) << c.type;
        const cUnitPhisic& p = u.physics;
        const int port = roomIndex(p, 1, 0);
        ASSERT_GE(port, 0) << c.type;
        holeInPortEngineRoom(u, c.breach);
        const cUnitCompartment& room = p.compartments[std::size_t(port)];
        ASSERT_EQ(room.holes.size(), 1u) << c.type;
        const float displacement = float(p.displacement), lever = 0.2f * p.beam;
        const float firstInflow = room.holes[0].area * 0.7f * std::sqrt(2.0f * 9.80665f * 0.5f * p.draught);
        const float waterFor5 = std::tan(fiveDegrees) * displacement * c.metacentricHeight / lever;
        const float earliest = waterFor5 / firstInflow;
        float reached = -1.0f;
        const float step = 0.05f;
        for (int i = 1; i <= int(300.0f / step); ++i) {
            frame(step);
            if (reached < 0.0f && p.roll >= fiveDegrees) reached = float(i) * step;
        }
        ASSERT_GT(reached, 0.0f) << c.type << ": never listed 5 degrees";
        EXPECT_GE(reached, 0.8f * earliest) << c.type << ": listed faster than the water could come in";
        EXPECT_LE(reached, 2.5f * earliest) << c.type;
        EXPECT_FALSE(p.isSinking) << c.type;
        const float list =
            std::atan(room.water * lever / ((displacement + room.water) * c.metacentricHeight));
        EXPECT_NEAR(p.roll, list, 0.35f * list) << c.type << ": settled list against w y / (D GM)";
        u.Clear();
    }
}

// A free roll per class: its period, and what is left of the first swing after two periods. Roll
// extinction trials of the period (bilge-keeled ships) found the swing halved in one to two periods.
struct RollCase {
    const char* type;
    float shortest, longest; // s
};
const RollCase kRollCases[] = {{"Mikasa", 10.0f, 16.0f}, {"Novik", 7.0f, 12.0f}, {"Buyny", 5.0f, 8.0f}};

TEST_F(DataSetShip, AFreeRollDiesAwayOverSeveralPeriods) {
    const SeaGuard guard;
    for (const RollCase& c : kRollCases) {
        newBattle();
        cGameOneUnitData& u = launch(0, c.type, 0.0f, 0.0f, 0.0f);
        ASSERT_TRUE(u.active) << c.type;
        const shiptrials::FreeRoll roll = shiptrials::freeRoll(u, frame);
        ASSERT_GT(std::fabs(roll.start), 0.03f) << c.type << ": heeled by the slope";
        ASSERT_GT(roll.period, 0.0f) << c.type << ": the roll stopped swinging within two periods";
        EXPECT_GE(roll.period, c.shortest) << c.type;
        EXPECT_LE(roll.period, c.longest) << c.type;
        const float left = roll.left;
        EXPECT_GT(left, 0.2f) << c.type << ": the swing died away within two periods";
        EXPECT_LT(left, 0.6f) << c.type << ": the swing hardly died away";
        u.Clear();
    }
}

// Two ships at full speed turn together while one of them floods: 60 frames a second and 4 frames a
// second end in the same place.
TEST_F(DataSetShip, SixtyAndFourFramesASecondEndAlike) {
    struct End {
        dx::Vector3 position[2];
        float heading[2], speed[2], water, heel;
    };
    End end[2];
    const float steps[2] = {1.0f / 60.0f, 0.25f};
    for (int r = 0; r < 2; ++r) {
        newBattle();
        cGameOneUnitData& a = launch(0, "Novik", 0.0f, 0.0f, 0.0f);
        cGameOneUnitData& b = launch(1, "Buyny", 600.0f, 0.0f, 0.0f);
        ASSERT_TRUE(a.active && b.active);
        const float full = 1.0f;
        a.setEngineOrder(&full);
        b.setEngineOrder(&full);
        run(60.0f, steps[r]);
        // Flags in view flutter from the one random generator every frame, so by now the draw that sizes
        // the hole differs with the frame rate: both runs start the flooding from the same hole.
        plat::seedRandom(12);
        holeInPortEngineRoom(a, 0.6f);
        a.setCourseOrder(kPi / 2.0f);
        b.setCourseOrder(kPi / 2.0f);
        run(120.0f, steps[r]);
        for (int s = 0; s < 2; ++s) {
            const cGameOneUnitData& u = gameUnits[s];
            end[r].position[s] = u.position;
            end[r].heading[s] = u.physics.heading;
            end[r].speed[s] = u.physics.speed;
        }
        end[r].water = float(a.physics.totalWater);
        end[r].heel = a.physics.damageHeel;
    }
    for (int s = 0; s < 2; ++s) {
        const float travelled =
            dx::Vec3Length(end[1].position[s] - dx::Vector3(s == 0 ? 0.0f : 600.0f, 0, 0));
        EXPECT_LT(dx::Vec3Length(end[0].position[s] - end[1].position[s]), 0.02f * travelled) << s;
        EXPECT_NEAR(end[0].heading[s], end[1].heading[s], 0.02f) << s;
        EXPECT_NEAR(end[0].speed[s], end[1].speed[s], 0.03f * std::fabs(end[1].speed[s])) << s;
    }
    EXPECT_GT(end[1].water, 0.0f);
    EXPECT_NEAR(end[0].water, end[1].water, 0.05f * end[1].water);
    EXPECT_NEAR(end[0].heel, end[1].heel, 0.05f * std::fabs(end[1].heel) + 0.002f);
}

// A 12-inch shell at the waterline abreast a boiler room, fired through the shell flight at Mikasa's port
// side, meets the wing bunker first: the hole it makes in the side opens the bunker to the sea, and not the
// boiler room. Armour-piercing and common shells, abreast the foremost and the aftmost boiler rooms.
TEST_F(DataSetShip, AHeavyShellAtTheWaterlineAbreastTheBoilersHolesTheBunker) {
    gunnerytest::Catalogue catalogue;
    constexpr std::int32_t kCommon305 = 9311;
    weaponLib.shells[kCommon305] =
        gunnerytest::shell(kCommon305, 5, 305.0f, 385.6f, 3, 39.0f, 0.003f, 1.0f, true);
    for (const std::int32_t shell : {gunnerytest::kAP305, kCommon305})
        for (const int boilerRoom : {0, 2}) {
            SCOPED_TRACE(testing::Message() << "shell " << shell << " abreast boiler room 2_" << boilerRoom);
            newBattle();
            ShellSys.clear();
            plat::seedRandom(12345);
            cGameOneUnitData& u = launch(0, "Mikasa", 0.0f, 0.0f, 0.0f);
            ASSERT_TRUE(u.active);
            const cUnitPhisic& p = u.physics;
            const int boilers = roomIndex(p, 2, boilerRoom);
            ASSERT_GE(boilers, 0);
            const float z = p.compartments[std::size_t(boilers)].centre.z, y = 0.1f;
            const std::int32_t none = -1;
            const dx::Vector3 from(-60.0f, y, z), v(780.0f, 0.0f, 0.0f);
            const std::uint8_t notRanging = 0, notTorpedo = 0;
            const float barrel = 6.0f;
            const double range = 1.0e6;
            ShellSys.AddShell(&shell, &from, &v, &v, &none, &none, &notRanging, &notTorpedo, &barrel, &range,
                              1.0f, &none);
            gunnerytest::flyUntilEnd(1.0f / 60.0f, 20.0f);
            // The hole in the side: the outermost hole to the sea about the shell's line.
            const cUnitCompartment* side = nullptr;
            float sideX = 0.0f;
            for (const cUnitCompartment& room : p.compartments)
                for (const cUnitCompartmentHole& h : room.holes)
                    if (h.other < 0 && std::fabs(h.position[2] - z) < 1.0f &&
                        std::fabs(h.position[1] - y) < 1.0f && (!side || h.position[0] < sideX))
                        side = &room, sideX = h.position[0];
            ASSERT_NE(side, nullptr) << "no hole in the side";
            EXPECT_EQ(int(side->kind), 4) << "holed room " << int(side->kind) << "_" << side->number;
            EXPECT_LT(sideX, p.compartments[std::size_t(boilers)].corners[0].x)
                << "outboard of the boiler room";
            run(60.0f, 0.25f);
            EXPECT_GT(side->water, 1.0f) << "the holed room floods";
        }
    weaponLib.shells.erase(std::uint32_t(kCommon305));
}

// Four heavy shells' holes at the waterline on one side, spread along it as the trial makes them: a
// battleship or an armoured cruiser keeps afloat for three quarters of an hour, and her boiler rooms stay dry
// behind the wing bunkers.
TEST_F(DataSetShip, FourHeavyShellHolesAtTheWaterlineLeaveBattleshipsAndArmouredCruisersAfloat) {
    const CameraAway away;
    for (const char* type : {"Borodino", "Majestic", "Asama", "Rurik"}) {
        SCOPED_TRACE(type);
        newBattle();
        cGameOneUnitData& u = launch(0, type, 0.0f, 0.0f, 0.0f);
        ASSERT_TRUE(u.active);
        const cUnitPhisic& p = u.physics;
        ASSERT_EQ(shiptrials::holeAtWaterline(u, 4, shiptrials::kHeavyShellHole), 4);
        frame(shiptrials::kStep);
        ASSERT_FALSE(u.inView) << "the camera still sees the trial";
        int minutes = 0;
        for (; minutes < 45 && u.active && !p.isSinking; ++minutes)
            run(60.0f, 0.25f);
        ASSERT_TRUE(u.active) << "gone after " << minutes << " min";
        EXPECT_FALSE(p.isSinking) << "sinking after " << minutes << " min";
        for (const cUnitCompartment& room : p.compartments) {
            if (room.kind == 2 || room.kind == 3) {
                EXPECT_EQ(room.water, 0.0f) << "boiler room " << int(room.kind) << "_" << room.number;
            }
        }
    }
}

} // namespace
