// Battles built from the generated scenarios without a device: ships placed and started as their units
// say, sides and squadrons formed, bad units left out, an abort honoured, the fleet battle sailed for
// half an hour of game time, and a battle loaded again the same to the bit as in a new process.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/CXFileEntity.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/gameModelLod.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameBattleLoader.h"
#include "common/ships/gameSide.h"
#include "common/ships/gameSquad.h"
#include "common/ships/gameUnitMesh.h"
#include "common/ships/libDevice.h"
#include "common/ships/libUnitTech.h"
#include "common/ships/libWeapons.h"
#include "common/gunnery/mountMath.h"
#include "common/ships/shipsStateHash.h"
#include "platform/base/CodePage.h"
#include "platform/base/Paths.h"
#include "platform/base/Random.h"
#include "tests/ships/ShipsTestSupport.h"
#include "tests/ships/LineAhead.h"
#include "tests/support/ModelDigest.h"

namespace {

const std::string kMain = TESSARIN_MAIN_DIR;
constexpr float kPi = 3.1415927f;

const char* const kScenarios[] = {"1904_08_10_YellowSea", "1904_08_14_Ulsan", "1904_08_20_Korsakov",
                                  "1905_05_27_Tsushima"};

class BattleLoad : public ::testing::Test {
  protected:
    void SetUp() override {
        shipstest::mainFolder();
        sysFiles.dataFolder = kMain + "data/";
        shipstest::useMainFolderModels();
        static const bool catalogues =
            weaponLib.LoadData(kMain + "data/") && deviceLib.LoadDevices(kMain + "data/devices.dat");
        ASSERT_TRUE(catalogues);
        loadTextTable();
    }
    void TearDown() override {
        clearSlots();
        sysFiles.dataFolder = shipstest::dataFolder();
    }
    // Other tests read the slots as constructed: a battle's start values do not stay behind.
    static void clearSlots() {
        for (cGameOneUnitData& u : gameUnits) {
            u.~cGameOneUnitData();
            new (&u) cGameOneUnitData();
        }
        gameSide::resetAll();
    }
    // The log's length now; the ship data stays that of the built main folder.
    static std::size_t logMark() {
        const std::size_t mark = shipstest::logMark();
        sysFiles.dataFolder = kMain + "data/";
        return mark;
    }
    static bool readScenario(const std::string& name) {
        return gameScenario.scnLoadDataScnFile(kMain + "scens/" + name + ".scn");
    }
    // The battle of the global scenario, as the loading thread builds it.
    static bool build(gameBattleLoader& loader) {
        gameSide::resetAll();
        return loader.build(gameScenario);
    }
};

const std::string& typeOf(const cGameOneUnitData& s) {
    return unitTechLib.get(s.techDataIndex).className();
}

bool finite(const plat::dx::Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float angleBetween(float a, float b) {
    return std::fabs(normalizeAnglePi(a - b, true));
}

// Two hulls as rectangles of their length and beam on the sea, by the separating-axis test.
bool hullsOverlap(const cGameOneUnitData& a, const cGameOneUnitData& b) {
    struct Box {
        float cx, cz, ax, az, l, w;
    };
    auto box = [](const cGameOneUnitData& s) {
        const float h = s.physics.heading;
        return Box{s.position.x, s.position.z,         std::sin(h),
                   std::cos(h),  s.physics.halfLength, s.physics.halfBeam};
    };
    const Box A = box(a), B = box(b);
    const float dx = B.cx - A.cx, dz = B.cz - A.cz;
    auto radius = [](const Box& q, float nx, float nz) {
        const float along = std::fabs(q.ax * nx + q.az * nz), across = std::fabs(q.az * nx - q.ax * nz);
        return q.l * along + q.w * across;
    };
    const float axes[4][2] = {{A.ax, A.az}, {A.az, -A.ax}, {B.ax, B.az}, {B.az, -B.ax}};
    for (const auto& n : axes)
        if (std::fabs(dx * n[0] + dz * n[1]) > radius(A, n[0], n[1]) + radius(B, n[0], n[1])) return false;
    return true;
}

// Every side-0 and side-1 group of scenario numbers 0..4 with two ships or more is one squadron of its
// side, holding exactly those slots, led by the unit the scenario marks; every other ship is in none.
void expectSquadronsAsScenario(const char* name) {
    std::set<std::int32_t> inSquadron;
    for (int side = 0; side < 2; ++side)
        for (int number = 0; number < kScenarioSquadsFormed; ++number) {
            std::set<std::int32_t> group;
            std::int32_t marked = -1;
            for (int i = 0; i < unitCount; ++i) {
                const cGameScenarioUnit& u = gameScenario.units[std::size_t(i)];
                if (u.side != side || u.squad != number || !gameUnits[i].active) continue;
                group.insert(i);
                if (u.squadFlag) marked = i;
            }
            if (group.size() < 2) continue;
            const gameSquad* q = squadOf(*group.begin());
            ASSERT_NE(q, nullptr) << name << " side " << side << " number " << number;
            std::set<std::int32_t> members;
            for (int k = 0; k < q->count; ++k)
                members.insert(q->members[k]);
            EXPECT_EQ(members, group) << name << " side " << side << " number " << number;
            if (marked >= 0) {
                EXPECT_EQ(q->leader, marked) << name << " side " << side << " number " << number;
                EXPECT_TRUE(gameUnits[marked].squadLeader);
            }
            EXPECT_EQ(q->formation, 1);
            EXPECT_GT(q->interval, 185.2f);
            inSquadron.insert(group.begin(), group.end());
        }
    for (int i = 0; i < unitCount; ++i)
        if (!inSquadron.count(i)) {
            EXPECT_EQ(gameUnits[i].squadIndex, -1) << name << " slot " << i;
            EXPECT_FALSE(gameUnits[i].tactic.inSquad) << name << " slot " << i;
        }
    // The main divisions sail as squadrons: a group of the file that holds a battleship or cruiser (types 1
    // to 5) is formed, unless every number that is formed already holds such a group.
    for (int side = 0; side < 2; ++side) {
        std::set<std::int32_t> heavy;
        for (int i = 0; i < unitCount; ++i) {
            const cGameScenarioUnit& u = gameScenario.units[std::size_t(i)];
            if (u.side != side || u.squad < 0) continue;
            int mates = 0;
            for (int j = 0; j < unitCount; ++j)
                if (j != i && gameScenario.units[std::size_t(j)].side == side &&
                    gameScenario.units[std::size_t(j)].squad == u.squad)
                    ++mates;
            if (mates == 0) continue;
            const int type = unitTechLib.get(gameUnits[i].techDataIndex).shipType;
            if (type >= 1 && type <= 5) heavy.insert(u.squad);
        }
        int heavyFormed = 0;
        for (std::int32_t number : heavy)
            if (number < kScenarioSquadsFormed) ++heavyFormed;
        for (std::int32_t number : heavy) {
            if (number < kScenarioSquadsFormed) continue;
            EXPECT_EQ(heavyFormed, kScenarioSquadsFormed)
                << name << " side " << side << ": a division of large ships, number " << number
                << ", is left unformed while a formed number holds small craft";
        }
    }
}

// The battle's ships to the bit, as the battle runner compares two runs.
std::uint64_t battleHash() {
    stateBitHash h;
    hashShipsState(h);
    return h.value;
}

// What the models decide of the built ships, as one digest: the battle's hash, each ship's rooms and
// weapon strengths, and every hull frame's mesh in every level (the system mesh, its CPU copy, bounds and
// measures).
std::uint64_t shipsAsBuilt() {
    stateBitHash h;
    h.add(battleHash());
    for (int i = 0; i < unitCount; ++i) {
        const cGameOneUnitData& s = gameUnits[i];
        if (!s.active) continue;
        for (const cUnitCompartment& c : s.physics.compartments) {
            for (float v : {c.area, c.capacity, c.volume, c.area2, c.leverage})
                h.add(v);
            h.add(c.octants);
            h.add(c.centre);
        }
        for (const cUnitWeapon& w : s.weapons) {
            h.add(w.health);
            // The mount's own trees, frame by frame.
            h.add(w.model ? testsupport::digestOf(*w.model) : 0u);
        }
        gameMeshFrame* roots[3] = {};
        s.model->model->GetLodRoots(roots[0], roots[1], roots[2]);
        std::vector<const gameMeshFrame*> open(std::begin(roots), std::end(roots));
        while (!open.empty()) {
            const gameMeshFrame* f = open.back();
            open.pop_back();
            if (!f) continue;
            open.push_back(f->nextSibling);
            open.push_back(f->firstChild);
            if (!f->mesh) continue;
            const gameBiblioMesh& m = *f->mesh;
            for (float v : {m.volume, m.area, m.sphereRadius, m.armourThickness})
                h.add(v);
            h.add(m.sphereCentre);
            h.add(m.boxMin);
            h.add(m.boxMax);
            const plat::dx::Mesh* sys = sysMeshLib.getSysMesh(m.sysMeshHandle);
            const cSysD3Dmesh* slot = sysMeshLib.getSlot(m.sysMeshHandle);
            if (!sys || !slot) {
                h.add(-1);
                continue;
            }
            h.add(sys->format());
            for (const plat::dx::MeshVertex& v : sys->vertices())
                h.add(v);
            for (std::uint32_t k : sys->indices())
                h.add(k);
            for (std::uint32_t a : sys->attributes())
                h.add(a);
            for (const sysMeshVertex& v : slot->cpuVertices)
                h.add(v);
            for (std::uint16_t k : slot->cpuIndices)
                h.add(k);
        }
    }
    return h.value;
}

// The battle as the tick steps it headless: each frame the squadrons are checked on their timer of real
// time, then every ship in the battle takes her state and her movement for the frame's game time.
struct HeadlessTick {
    float sinceSquads = 0.0f;
    void frame(float seconds, float speed) {
        const float step = speed * seconds;
        sinceSquads += seconds;
        if (sinceSquads >= 2.1323f) {
            sinceSquads = 0.0f;
            for (gameSide& side : gameSides)
                side.updateSquads();
        }
        for (int i = 0; i < unitCount; ++i)
            if (gameUnits[i].active) gameUnits[i].updateState(&step);
        for (int i = 0; i < unitCount; ++i)
            if (gameUnits[i].active) gameUnits[i].updateMovement(nullptr, &step, &speed);
    }
};

// The battle at game speed 1 on a fixed step.
void sail(int steps, float step) {
    HeadlessTick tick;
    for (int f = 0; f < steps; ++f)
        tick.frame(step, 1.0f);
}

} // namespace

TEST_F(BattleLoad, EveryScenarioPlacesStartsAndFormsItsShips) {
    for (const char* name : kScenarios) {
        ASSERT_TRUE(readScenario(name)) << name;
        const std::size_t mark = logMark();
        gameBattleLoader loader(nullptr, nullptr);
        std::vector<std::int32_t> percents;
        loader.onProgress = [&](const std::string&, std::int32_t p) { percents.push_back(p); };
        ASSERT_TRUE(build(loader)) << name;
        EXPECT_EQ(unitCount, gameScenario.unitCount);
        EXPECT_EQ(loader.loadedCount, unitCount) << name << "\n" << shipstest::logSince(mark);
        ASSERT_FALSE(percents.empty());
        EXPECT_EQ(percents.back(), 100);
        // The first ship of the player's side is the one the player commands.
        ASSERT_EQ(loader.focusedUnit, 0) << name;
        EXPECT_TRUE(gameUnits[0].selected);
        EXPECT_EQ(loader.playerSide, 0);
        EXPECT_EQ(gameSides[0].country, gameScenario.playerCountry);
        EXPECT_EQ(gameSides[1].country, gameScenario.enemyCountry);

        std::set<std::string> names;
        int asOrdered = 0;
        for (int i = 0; i < unitCount; ++i) {
            const cGameScenarioUnit& u = gameScenario.units[std::size_t(i)];
            const cGameOneUnitData& s = gameUnits[i];
            ASSERT_TRUE(s.active) << name << " slot " << i;
            EXPECT_EQ(s.side, u.side);
            EXPECT_EQ(s.nation, u.side == 0 ? gameScenario.playerCountry : gameScenario.enemyCountry);
            // One second under way from the scenario's place, on its course at its speed.
            const float dx = s.position.x - u.x, dz = s.position.z - u.z;
            const float moved = std::sqrt(dx * dx + dz * dz);
            EXPECT_LE(moved, 1.1f * std::fabs(u.speed) + 0.5f) << name << " slot " << i;
            if (moved > 0.5f) {
                EXPECT_LT(angleBetween(std::atan2(dx, dz), u.course), 0.1f) << name << " " << i;
            }
            EXPECT_LT(angleBetween(s.physics.heading, u.course), 0.02f) << name << " slot " << i;
            // Ordered to the scenario's speed, as far as the ship can make it; the first second's look-out
            // may already have slowed a ship that starts close astern of another.
            const float ordered = std::min(u.speed, s.physics.maxSpeedAhead * s.physics.speedFactor);
            EXPECT_LE(s.physics.speedOrder, ordered + 0.01f) << name << " slot " << i;
            if (std::fabs(s.physics.speedOrder - ordered) <= 0.01f + 0.001f * ordered) ++asOrdered;
            // Under way at about its speed: a second of the hull's own drag and the engines' run-up.
            EXPECT_NEAR(s.physics.speed, u.speed, 0.3f * std::fabs(u.speed) + 0.5f) << name << " slot " << i;
            EXPECT_TRUE(finite(s.position) && std::isfinite(s.worldMatrix._42));
            EXPECT_NEAR(s.devices.coalOnBoard,
                        u.condition.fuel * unitTechLib.get(s.techDataIndex).secondCoefficient,
                        0.01f * unitTechLib.get(s.techDataIndex).secondCoefficient + 0.1f);
            // Ships of one type under one name id are told apart by their numbers.
            const std::string key = typeOf(s) + "/" + std::to_string(s.nameId) + "/" + s.name;
            EXPECT_TRUE(names.insert(key).second) << name << ": two ships named " << s.name;
        }
        EXPECT_GE(asOrdered, unitCount * 9 / 10) << name;
        expectSquadronsAsScenario(name);
        if (std::string(name) == "1905_05_27_Tsushima") {
            EXPECT_EQ(unitCount, 128);
            EXPECT_TRUE(loader.focusedLeadsSquad);
            EXPECT_EQ(gameSides[0].squads[0].freeManoeuvre, 0);
        }
    }
}

// A stand-in carries the name of the ship she plays, in the language of the game, in place of her type's
// numbered name: "Rossia" off Ulsan, not a second "Gromoboi"; a boat the records do not name keeps hers.
TEST_F(BattleLoad, StandInsCarryTheNamesOfTheShipsTheyPlayInBothLanguages) {
    const std::uint8_t savedLanguage = uiLanguage;
    for (const char* name : {"1904_08_10_YellowSea", "1904_08_14_Ulsan"}) {
        const nlohmann::json source = nlohmann::json::parse(testsupport::readWholeFile(
            std::string(TESSARIN_SOURCE_DIR) + "content/data/scens/" + name + ".json"));
        for (std::uint8_t language : {std::uint8_t(0), std::uint8_t(1)}) {
            uiLanguage = language;
            loadTextTable();
            ASSERT_TRUE(readScenario(name)) << name;
            gameBattleLoader loader(nullptr, nullptr);
            ASSERT_TRUE(build(loader)) << name;
            int played = 0;
            for (int i = 0; i < unitCount; ++i) {
                const nlohmann::json& unit = source["units"][std::size_t(i)];
                if (!unit.contains("standIn") || !unit["standIn"].contains("names")) continue;
                const std::string wanted =
                    plat::utf8ToCp1251(unit["standIn"]["names"][language].get<std::string>());
                EXPECT_EQ(gameUnits[i].name, "\"" + wanted + "\"") << name << " slot " << i;
                ++played;
            }
            EXPECT_GT(played, 0) << name;
            if (std::string(name) == "1904_08_14_Ulsan") {
                EXPECT_EQ(played, 4) << "Rossia and three Japanese cruisers of the Asama type";
                const char* own[2][3] = {{"Россия", "Громобой", "Рюрик"}, {"Rossia", "Gromoboi", "Rurik"}};
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(gameUnits[k].name, "\"" + plat::utf8ToCp1251(own[language][k]) + "\"") << k;
            }
        }
    }
    uiLanguage = savedLanguage;
    loadTextTable();
}

// Three units: the first ordered to stop, the middle one of a type that does not exist, the last with
// empty bunkers and an order beyond its speed.
TEST_F(BattleLoad, UnitStartsAndAMissingTypeIsLeftOut) {
    ASSERT_TRUE(readScenario("1904_08_20_Korsakov"));
    gameScenario.units.resize(3);
    gameScenario.units[2] = gameScenario.units[1];
    gameScenario.units[1].shipFileName = "NoSuchShip";
    gameScenario.unitCount = 3;
    gameScenario.units[0].speed = 0.0f;
    gameScenario.units[2].condition.fuel = 0.0f;
    gameScenario.units[2].speed = 100.0f;
    const std::size_t mark = logMark();
    gameBattleLoader loader(nullptr, nullptr);
    std::vector<std::int32_t> percents;
    loader.onProgress = [&](const std::string&, std::int32_t p) { percents.push_back(p); };
    ASSERT_TRUE(build(loader));
    const std::string log = shipstest::logSince(mark);

    const cGameOneUnitData& stopped = gameUnits[0];
    ASSERT_TRUE(stopped.active);
    EXPECT_EQ(stopped.devices.engineTelegraph, 0.0f);
    for (const cUnitScrew& screw : stopped.devices.screws)
        EXPECT_EQ(screw.shaftSpeed, 0.0f);
    EXPECT_EQ(stopped.physics.speedOrder, 0.0f);

    EXPECT_FALSE(gameUnits[1].active);
    EXPECT_NE(log.find("unit 1: ship 'NoSuchShip' could not be loaded; the battle starts without it"),
              std::string::npos)
        << log;
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < gameSides[side].shipCount; ++k)
            EXPECT_NE(gameSides[side].ships[k], 1);
    // Loaded ships counted against all units.
    EXPECT_EQ(percents, (std::vector<std::int32_t>{33, 66}));

    const cGameOneUnitData& empty = gameUnits[2];
    ASSERT_TRUE(empty.active);
    EXPECT_EQ(empty.devices.coalOnBoard, 0.0f);
    EXPECT_EQ(empty.physics.variableLoad, 0.0f);
    EXPECT_EQ(empty.physics.displacement, empty.physics.fixedMass);
    EXPECT_EQ(empty.physics.startDisplacement, empty.physics.fixedMass);
    EXPECT_EQ(empty.devices.engineTelegraph, 1.0f) << "an order beyond the ship's speed is full ahead";
}

// Every type of the data set, loaded as a scenario unit with Cardiff coal and ordered beyond its speed:
// once its boilers are up it burns its rated tonnes an hour; stopped, with its fires banked, a tenth.
TEST_F(BattleLoad, EveryTypeBurnsItsRatedCoalAtFullPowerAndATenthAtRest) {
    ASSERT_TRUE(readScenario("1904_08_20_Korsakov"));
    const std::vector<std::string> types = plat::listFiles(kMain + "data/", "*.dtx");
    ASSERT_GE(types.size(), 20u);
    const cGameScenarioUnit model = gameScenario.units[0];
    gameScenario.units.assign(types.size(), model);
    for (std::size_t i = 0; i < types.size(); ++i) {
        cGameScenarioUnit& u = gameScenario.units[i];
        u.shipFileName = types[i].substr(0, types[i].size() - 4);
        u.x = float(i) * 3000.0f;
        u.z = 0.0f;
        u.squad = -1;
        u.speed = 100.0f;
        u.condition.fuelType = 1;
    }
    gameScenario.unitCount = std::int32_t(types.size());
    gameBattleLoader loader(nullptr, nullptr);
    ASSERT_TRUE(build(loader));
    sail(600, 1.0f);
    for (int i = 0; i < unitCount; ++i) {
        const cGameOneUnitData& s = gameUnits[i];
        ASSERT_TRUE(s.active) << types[std::size_t(i)];
        const float rated = unitTechLib.get(s.techDataIndex).driveCoefficient;
        EXPECT_NEAR(s.devices.coalUse, rated, 0.03f * rated) << typeOf(s) << " at full power";
    }
    const float stop = 0.0f;
    for (int i = 0; i < unitCount; ++i)
        gameUnits[i].setEngineOrder(&stop);
    sail(60, 1.0f);
    for (int i = 0; i < unitCount; ++i) {
        const cGameOneUnitData& s = gameUnits[i];
        const float rated = unitTechLib.get(s.techDataIndex).driveCoefficient;
        EXPECT_NEAR(s.devices.coalUse, 0.1f * rated, 0.005f * rated) << typeOf(s) << " stopped";
    }
}

// In a battle from the set-up screen a ship of the player's that the scenario put in no squadron waits for
// his word to open fire; one that is alone in her file's squadron (no squadron in the battle) fights as
// ordered, and so does every enemy.
TEST_F(BattleLoad, OnlyAShipTheScenarioLeftOutOfEverySquadronHoldsHerFire) {
    const struct {
        std::int32_t squad;
        bool holds;
    } cases[] = {{0, false}, {-1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.squad);
        ASSERT_TRUE(readScenario("1904_08_20_Korsakov"));
        ASSERT_EQ(gameScenario.scenarioFlag0, 1);
        gameScenario.units[0].squad = c.squad;
        gameBattleLoader loader(nullptr, nullptr);
        ASSERT_TRUE(build(loader));
        for (int i = 0; i < unitCount; ++i) {
            const cGameOneUnitData& s = gameUnits[i];
            ASSERT_TRUE(s.active);
            EXPECT_EQ(s.squadIndex, -1) << "a squadron of one is none in the battle";
            const bool held = c.holds && s.side == loader.playerSide;
            const unitGunneryFlags& g = s.gunnery;
            EXPECT_EQ(s.ownTargetChoice, held ? 0 : 1) << s.name;
            EXPECT_EQ(g.allWeaponsFree, held ? 0 : 1) << s.name;
            EXPECT_EQ(g.gunFire, held ? 0 : 1) << s.name;
            EXPECT_EQ(g.torpedoesFree, held ? 0 : 1) << s.name;
        }
        clearSlots();
    }
}

TEST_F(BattleLoad, ASecondBattleInTheSameSlotsStartsFresh) {
    ASSERT_TRUE(readScenario("1904_08_14_Ulsan"));
    gameBattleLoader first(nullptr, nullptr);
    ASSERT_TRUE(build(first));
    cGameOneUnitData& s = gameUnits[0];
    const std::size_t weapons = s.weapons.size(), flags = s.flags.size(),
                      compartments = s.physics.compartments.size();
    const std::int32_t crew = s.crew.count;
    const plat::dx::Vector3 at = s.position;
    // The first battle leaves its marks on the slot.
    s.damageClock = 7.0f;
    s.physics.isSinking = true;
    s.fireControl.target = 3;
    s.contactCount = 2;
    s.steeringLost = 1;
    s.gunnery.gunsFree = 0;

    gameBattleLoader second(nullptr, nullptr);
    ASSERT_TRUE(build(second));
    ASSERT_TRUE(s.active);
    EXPECT_EQ(s.weapons.size(), weapons);
    EXPECT_EQ(s.flags.size(), flags);
    EXPECT_EQ(s.physics.compartments.size(), compartments);
    EXPECT_EQ(s.crew.count, crew);
    // Placed where the scenario puts it, one second under way.
    EXPECT_NEAR(s.position.x, at.x, 0.5f);
    EXPECT_NEAR(s.position.z, at.z, 0.5f);
    EXPECT_EQ(s.damageClock, 0.0f);
    EXPECT_FALSE(s.physics.isSinking);
    EXPECT_EQ(s.fireControl.target, -1);
    EXPECT_EQ(s.contactCount, 0);
    EXPECT_EQ(s.steeringLost, 0);
    EXPECT_EQ(s.gunnery.gunsFree, 1);
    expectSquadronsAsScenario("Ulsan twice");
    // The three cruisers of one class that stand in for others carry the names of the ships they play,
    // afresh in the second battle (no number of the first battle's count is added to them).
    std::vector<std::string> standIns;
    for (int i = 0; i < unitCount; ++i)
        if (typeOf(gameUnits[i]) == "Asama" && gameUnits[i].nameId < 0) standIns.push_back(gameUnits[i].name);
    EXPECT_EQ(standIns, (std::vector<std::string>{"\"Izumo\"", "\"Azuma\"", "\"Iwate\""}));
}

// A battle loaded a second time in one process is the battle a new process loads, to the bit: nothing of
// the battle before it (its power plants, helms, pumps, or ships in slots the new battle does not use)
// carries over. The new process is this program again, asked for the first battle's hash only.
TEST_F(BattleLoad, TheSameBattleAgainInOneProcessIsTheBattleOfANewProcess) {
    auto ulsan = [&] {
        plat::seedRandom(19040814u);
        if (!readScenario("1904_08_14_Ulsan")) return std::uint64_t(0);
        gameBattleLoader loader(nullptr, nullptr);
        if (!build(loader)) return std::uint64_t(0);
        sail(600, 0.1f);
        return battleHash();
    };
    const std::uint64_t first = ulsan();
    ASSERT_NE(first, 0u);
    if (const char* out = std::getenv("TESSARIN_BATTLE_HASH_FILE")) {
        testsupport::writeWholeFile(out, std::to_string(first));
        return;
    }

    // A bigger battle in between, under way for some minutes.
    plat::seedRandom(19050527u);
    ASSERT_TRUE(readScenario("1905_05_27_Tsushima"));
    gameBattleLoader between(nullptr, nullptr);
    ASSERT_TRUE(build(between));
    ASSERT_GT(unitCount, 20);
    sail(400, 0.25f);
    EXPECT_EQ(ulsan(), first) << "the second load of Ulsan in this process";

    const std::string file = testsupport::makeScratchSubfolder("battlehash") + "hash.txt";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) +
                               "." + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string output;
    const int status = testsupport::runCapturing("TESSARIN_BATTLE_HASH_FILE='" + file + "' '" + self +
                                                     "' --gtest_brief=1 --gtest_filter=" + filter + " 2>&1",
                                                 output);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(testsupport::readWholeFile(file), std::to_string(first)) << "a new process loads Ulsan";
}

// The models are read and their meshes prepared ahead on worker threads: on one thread or on several, the
// ships come out the same to the bit, and so does a load that finds the files read by the battle before.
TEST_F(BattleLoad, ShipsAreTheSameWhateverTheThreadsThatReadTheirModelsAhead) {
    auto yellowSea = [&](unsigned threads, bool readAgain) {
        clearSlots();
        if (readAgain) xFileEntityLib.Clear();
        plat::seedRandom(19040810u);
        if (!readScenario("1904_08_10_YellowSea")) return std::uint64_t(0);
        gameBattleLoader loader(nullptr, nullptr);
        loader.readThreads = threads;
        if (!build(loader) || loader.loadedCount < 10) return std::uint64_t(0);
        return shipsAsBuilt();
    };
    // The first battle of a process starts with its ships' motion a little apart from every later one's
    // (with any thread count); the comparison is between later ones.
    ASSERT_NE(yellowSea(2, true), 0u);
    const std::uint64_t one = yellowSea(1, true);
    ASSERT_NE(one, 0u);
    EXPECT_EQ(yellowSea(4, true), one) << "read ahead on four threads";
    EXPECT_EQ(yellowSea(3, false), one) << "loaded again, the files already read";
}

// A battle builds each hull, mount and device model (its file, kind and paint) from the file once: every
// ship, mount and device holds a copy of her own, and a mount's copy is the model built alone from its file.
TEST_F(BattleLoad, EachModelTypeIsBuiltFromItsFileOnceAndEveryModelOfItIsACopyOfItsOwn) {
    auto treesOf = [](const gameModelLod* model) {
        std::uint64_t n = 0;
        for (int level = 0; model && level < gameModelLod::kLevels; ++level)
            n += model->roots[level] != nullptr;
        return n;
    };
    plat::seedRandom(19040814u);
    ASSERT_TRUE(readScenario("1904_08_14_Ulsan"));
    const std::uint64_t treesBefore = gameModelLod::treesBuiltFromFiles;
    gameBattleLoader loader(nullptr, nullptr);
    ASSERT_TRUE(build(loader));
    ASSERT_EQ(loader.loadedCount, gameScenario.unitCount);
    // Trees per type: hulls by model and paint byte, mounts by weapon model and paint, devices by model,
    // kind and paint.
    std::map<std::tuple<int, std::string, std::int32_t, std::int32_t>, std::uint64_t> types;
    std::uint64_t models = 0;
    std::vector<const cUnitWeapon*> mounts;
    for (int i = 0; i < unitCount; ++i) {
        const cGameOneUnitData& s = gameUnits[i];
        if (!s.active) continue;
        const unitTechData& D = unitTechLib.get(s.techDataIndex);
        const std::int32_t paint = s.paintVariant >= 0 && s.paintVariant < unitTechData::kMaxVariants
                                       ? D.variantBytes[s.paintVariant]
                                       : 0;
        types[{0, D.modelName, paint, 0}] = treesOf(s.model->model);
        ++models;
        for (const cUnitWeapon& w : s.weapons) {
            if (!w.model) continue;
            mounts.push_back(&w);
            types[{1, mountmath::weaponOf(w.weaponId).modelName, w.textureVariant, 0}] =
                treesOf(w.model.get());
            ++models;
        }
        for (const cUnitDeviceVisual& v : s.deviceVisuals) {
            if (!v.model) continue;
            types[{2, deviceLib.getDevice(std::uint32_t(v.catalogueId)).modelName, v.deviceKind,
                   v.paintVariant}] = treesOf(v.model);
            ++models;
        }
    }
    ASSERT_GT(mounts.size(), 2 * types.size()) << "most models share a type";
    std::uint64_t typeTrees = 0;
    for (const auto& [type, trees] : types)
        typeTrees += trees;
    EXPECT_EQ(gameModelLod::treesBuiltFromFiles - treesBefore, typeTrees)
        << models << " models of " << types.size() << " types";

    for (const cUnitWeapon* w : mounts) {
        const std::string name = mountmath::weaponOf(w->weaponId).modelName;
        SCOPED_TRACE(name + " paint " + std::to_string(w->textureVariant));
        gameModelLod alone;
        ASSERT_EQ(
            alone.Create(nullptr, sysFiles.weaponModelsFolder + name + ".x", kModelMount, w->textureVariant),
            plat::S_OK);
        EXPECT_EQ(testsupport::digestOf(*w->model, true), testsupport::digestOf(alone, true));
    }
}

TEST_F(BattleLoad, AnAbortStopsBeforeTheNextUnit) {
    ASSERT_TRUE(readScenario("1904_08_10_YellowSea"));
    std::atomic<std::uint8_t> abortFlag{0};
    gameBattleLoader loader(nullptr, &abortFlag);
    loader.onProgress = [&](const std::string&, std::int32_t) {
        if (loader.loadedCount == 3) abortFlag = 1;
    };
    EXPECT_FALSE(build(loader));
    EXPECT_EQ(loader.loadedCount, 3);
    for (int i = 3; i < unitCount; ++i)
        EXPECT_FALSE(gameUnits[i].active) << i;
    // No squadron was formed from the three ships.
    for (int side = 0; side < 2; ++side)
        EXPECT_EQ(gameSides[side].squadCount, 0);
}

// A funnel whose frame had no area has no health: the first blow knocks it off, and the ship's steps, the
// power plant's among them, let it fall until it is gone and reported.
TEST_F(BattleLoad, AFunnelWithoutHealthFallsAtItsFirstBlow) {
    ASSERT_TRUE(readScenario("1904_08_20_Korsakov"));
    gameBattleLoader loader(nullptr, nullptr);
    ASSERT_TRUE(build(loader));
    cGameOneUnitData* ship = nullptr;
    for (int i = 0; i < unitCount && !ship; ++i)
        if (gameUnits[i].active && !gameUnits[i].devices.funnels.empty()) ship = &gameUnits[i];
    ASSERT_NE(ship, nullptr);
    cUnitFunnel& f = ship->devices.funnels[0];
    f.health = 0.0f;
    const std::size_t mark = logMark();
    ship->devices.applyDamage(21, 0, 1.0f);
    const float step = 0.05f, speed = 1.0f;
    bool fell = false;
    for (int n = 0; n < 6000 && !f.outOfAction; ++n) {
        ship->updateMovement(nullptr, &step, &speed);
        fell = fell || f.falling;
    }
    EXPECT_TRUE(fell);
    EXPECT_EQ(f.outOfAction, 1);
    const std::string log = shipstest::logSince(mark);
    EXPECT_NE(log.find(cSysFiles::logText(ship->name) + " сбита "), std::string::npos) << log;
}

// The fleet battle at game speed 16 for 30 minutes of game time, without gunnery: the ship updates in
// the battle's order each frame, the squadron check on the battle's 2.1323 s timer of real time.
TEST_F(BattleLoad, FleetBattleSailsHalfAnHourInFormation) {
    ASSERT_TRUE(readScenario("1905_05_27_Tsushima"));
    gameBattleLoader loader(nullptr, nullptr);
    ASSERT_TRUE(build(loader));
    ASSERT_EQ(unitCount, 128);
    const float frame = 1.0f / 60.0f, speed = 16.0f, step = speed * frame;
    const int frames = int(std::lround(1800.0f / step));
    HeadlessTick tick;
    const std::size_t mark = logMark();
    for (int f = 0; f < frames; ++f)
        tick.frame(frame, speed);

    for (int i = 0; i < unitCount; ++i) {
        const cGameOneUnitData& s = gameUnits[i];
        ASSERT_TRUE(s.active) << i;
        EXPECT_TRUE(finite(s.position) && std::isfinite(s.physics.heading) && std::isfinite(s.physics.speed))
            << s.name;
        for (int k = 0; k < 16; ++k)
            EXPECT_TRUE(std::isfinite(s.worldMatrix.data()[k])) << s.name;
    }
    // On the calm sea the hulls come to rest without a value sinking into the subnormal range.
    EXPECT_EQ(shipstest::logSince(mark).find("check failed"), std::string::npos);
    int checked = 0;
    for (int side = 0; side < 2; ++side)
        for (int n = 0; n < gameSides[side].squadCount; ++n) {
            const gameSquad& q = gameSides[side].squads[n];
            for (int a = 0; a < q.count; ++a)
                for (int b = a + 1; b < q.count; ++b)
                    EXPECT_FALSE(hullsOverlap(gameUnits[q.members[a]], gameUnits[q.members[b]]))
                        << gameUnits[q.members[a]].name << " and " << gameUnits[q.members[b]].name;
            checked += shipstest::expectLineAhead(q);
        }
    EXPECT_GT(checked, 20);
}

// Ulsan's Russian cruisers in column, steered by the battle's own steps without gunnery: their leader holed
// in her engine room floods and the squadron slows to what she can make, as the squadron's speed rule has
// it. Through a turn and twenty minutes on, the line steams at that speed and each follower stays within
// two cables of her station; a flooded leader that ran on at the speed of a dry one left them miles astern.
TEST_F(BattleLoad, AColumnWhoseLeaderFloodsSlowsToHerSpeedAndKeepsStation) {
    ASSERT_TRUE(readScenario("1904_08_14_Ulsan"));
    plat::seedRandom(19040814u);
    gameBattleLoader loader(nullptr, nullptr);
    ASSERT_TRUE(build(loader));
    gameSquad& q = gameSides[0].squads[0];
    ASSERT_GE(q.count, 3);
    cGameOneUnitData& leader = gameUnits[q.members[0]];
    // A hole the crew cannot plug, half the draught down in the port engine room.
    const cUnitPhisic& p = leader.physics;
    int room = -1;
    for (std::size_t i = 0; i < p.compartments.size() && room < 0; ++i)
        if (p.compartments[i].kind == 1 && p.compartments[i].number == 0) room = int(i);
    ASSERT_GE(room, 0);
    const cUnitCompartment& engines = p.compartments[std::size_t(room)];
    const plat::dx::Vector3 at{-0.95f * p.halfBeam, -0.5f * p.draught, engines.centre.z};
    const plat::dx::Vector3 normal{-1.0f, 0.0f, 0.0f};
    const float size = 2.0f;
    const std::uint8_t kind = 1, none = 0;
    const std::int32_t number = 0, other = -1;
    const bool through = false;
    leader.physics.addHole(&kind, &number, &none, &other, &at, &normal, &through, &size);

    const float frame = 1.0f / 60.0f, speed = 16.0f, step = speed * frame;
    HeadlessTick tick;
    float time = 0.0f, worst = 0.0f, off = 0.0f;
    for (int f = 0; time < 1800.0f; ++f) {
        if (f == int(std::lround(900.0f / step))) q.course = normalizeAnglePi(q.course + kPi / 3.0f, true);
        tick.frame(frame, speed);
        time += step;
        if (f % 60 || time < 600.0f) continue;
        for (int k = 1; k < q.count; ++k) {
            const cGameOneUnitData& ahead = gameUnits[q.members[k - 1]];
            const cGameOneUnitData& me = gameUnits[q.members[k]];
            const float back = ahead.physics.halfLength + me.physics.halfLength + q.interval;
            const float sx = ahead.position.x - std::sin(ahead.physics.heading) * back;
            const float sz = ahead.position.z - std::cos(ahead.physics.heading) * back;
            worst = std::max(worst, std::hypot(me.position.x - sx, me.position.z - sz));
        }
        off = std::max(off, std::fabs(leader.physics.speed / q.speed - 1.0f));
    }
    ASSERT_EQ(q.count, 3);
    ASSERT_EQ(q.members[0], leader.ownIndex);
    EXPECT_LT(p.floodingFactor(), 0.9f) << "she did not flood";
    // The squadron's speed is 0.9 of her maximum, cut by the water in her; she makes it and no more.
    const bool ahead = true;
    EXPECT_NEAR(q.speed, 0.9f * p.getMaxSpeed(&ahead), 0.05f);
    EXPECT_LT(q.speed, 0.6f * p.maxSpeedAhead) << "the water did not slow her";
    EXPECT_LT(off, 0.25f) << "she did not steam at her squadron's speed";
    EXPECT_LT(worst, 2.0f * 185.2f) << "a follower fell astern of her station";
}
