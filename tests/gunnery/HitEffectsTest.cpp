// What shells and torpedoes do to the ships of a battle the loader built: rooms holed and flooded, devices
// and mounts damaged, crews wounded, hit marks kept within bounds, one log line per shell, and the fall of
// shot reported to the mount that fired the ranging shot only.
#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>

#include "common/core/cSysFiles.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/gunnery/cShellsArray.h"
#include "common/ships/cGameHistory.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameBattleLoader.h"
#include "common/ships/gameSide.h"
#include "common/ships/libDevice.h"
#include "common/ships/libWeapons.h"
#include "tests/gunnery/GunneryTestSupport.h"
#include "tests/ships/ShipsTestSupport.h"

namespace dx = plat::dx;
using namespace gunnerytest;

namespace {

// A folder path given as a macro; "data/" and "scens/..." are appended straight to it, so it has
// to end with a separator.
const std::string kMain = TESSARIN_MAIN_DIR;
// The compartment kind that the engine-room test looks for.
constexpr std::uint8_t kMachineRoom = 1;
constexpr std::uint8_t kSteamEngine = 3;

// Each test gets a whole battle built from one scenario with the shipped catalogues, so ships,
// rooms, mounts and crews come from real technical data.
class HitEffectsBattle : public ::testing::Test {
  protected:
    // The ship tests' scratch main folder is set up first; the data folder is then pointed at the
    // main folder's real data. A failed ASSERT here stops the test before its body runs.
    void SetUp() override {
        shipstest::mainFolder();
        // TearDown puts back the scratch data folder, so later tests do not read the shipped data.
        sysFiles.dataFolder = kMain + "data/";
        shipstest::useMainFolderModels();
        ASSERT_TRUE(weaponLib.LoadData(kMain + "data/") && deviceLib.LoadDevices(kMain + "data/devices.dat"));
        loadTextTable();
        ASSERT_TRUE(gameScenario.scnLoadDataScnFile(kMain + "scens/1904_08_10_YellowSea.scn"));
        // Sides and history are cleared before the build, so the history only holds what this
        // battle and this test add; hitEvents relies on that.
        gameSide::resetAll();
        gameHistory.clear();
        // Builds the scenario's ships into gameUnits; every ship the tests pick is taken from
        // there.
        gameBattleLoader loader(nullptr, nullptr);
        ASSERT_TRUE(loader.build(gameScenario));
        // Set for this battle; TearDown leaves it as it is.
        UseDecals = 1;
    }
    // Shells are cleared first, so no shell outlives the ships it was launched at.
    void TearDown() override {
        ShellSys.clear();
        gameHistory.clear();
        // Each slot is destroyed and constructed again in place, which leaves it exactly as a
        // fresh default object, whatever the loader built into it.
        for (cGameOneUnitData& u : gameUnits) {
            u.~cGameOneUnitData();
            new (&u) cGameOneUnitData();
        }
        gameSide::resetAll();
        // Restores the scratch data folder that the ship tests' set-up points to.
        sysFiles.dataFolder = shipstest::dataFolder();
    }
};

// A ship-space point to world space; the coord transform applies the ship's translation as well as
// its turn.
dx::Vector3 toWorld(const cGameOneUnitData& u, const dx::Vector3& local) {
    return dx::Vec3TransformCoord(local, u.worldMatrix);
}

// A round on its way from a ship-space point to another at the given speed, as a mount launches it.
void fireAt(std::int32_t shell, const cGameOneUnitData& u, const dx::Vector3& fromLocal,
            const dx::Vector3& toLocal, float speed, std::int32_t firer = -1, std::int32_t mount = -1,
            std::uint8_t ranging = 0, double range = 1.0e6) {
    // Both ends are taken to world space before the direction is formed, so the round follows the
    // ship's heading and list.
    const dx::Vector3 from = toWorld(u, fromLocal);
    // The unit direction times the speed; for example, speed 760 along +x gives (760, 0, 0).
    const dx::Vector3 v = dx::Vec3Normalize(toWorld(u, toLocal) - from) * speed;
    // As in fireGun, the same velocity fills both velocity arguments of AddShell, and there is no
    // carrier.
    const std::int32_t carrier = -1;
    const std::uint8_t notTorpedo = 0;
    // The barrel length that fireGun uses by default.
    const float barrel = 6.0f;
    ShellSys.AddShell(&shell, &from, &v, &v, &firer, &mount, &ranging, &notTorpedo, &barrel, &range, 1.0f,
                      &carrier);
}

// Counts kind-3 history entries whose text holds the ship's name; the tests expect exactly one for
// each shell that strikes.
int hitEvents(std::int32_t ship) {
    int n = 0;
    for (const historyEntry& e : gameHistory.allEntries())
        n += e.kind == 3 && e.text.find(gameUnits[ship].name) != std::string::npos ? 1 : 0;
    return n;
}

// The sum of every crew member's health; a lower sum after a hit means someone was wounded. With
// no crew it is zero.
float crewHealth(const cGameOneUnitData& u) {
    float h = 0.0f;
    for (int k = 0; k < u.crew.count; ++k)
        h += u.crew.member(k)->health;
    return h;
}

// The first line of the log since the mark that holds the text, and how many do.
std::size_t linesWith(const std::string& log, const std::string& text, std::string* first = nullptr) {
    std::size_t n = 0, at = 0;
    while ((at = log.find(text, at)) != std::string::npos) {
        // Only the first match fills *first. Its line runs from just past the newline before it to
        // the newline after it. For "a\nxhit\n" and "hit", at=3, start=1 and end=6 give substr(2,
        // 4) = "xhit".
        if (n == 0 && first) {
            // When there is no newline before the match, start is npos: the start becomes 0, and
            // end - npos - 1 wraps to end.
            const std::size_t start = log.rfind('\n', at);
            const std::size_t end = log.find('\n', at);
            *first = log.substr(start == std::string::npos ? 0 : start + 1,
                                end == std::string::npos ? std::string::npos : end - start - 1);
        }
        ++n;
        at += text.size();
    }
    return n;
}

// The text that opens a hit on this ship in the log: UI text 217, the ship's name and a tab, each
// passed through logText the same way the log writes them.
std::string hitOn(const cGameOneUnitData& u) {
    return cSysFiles::logText(getUIText(217)) + " " + cSysFiles::logText(u.name) + " \t";
}

TEST_F(HitEffectsBattle, AShellIntoTheEngineRoomHolesAndFloodsItAndDamagesItsEngines) {
    // The test shells are in the catalogue until the end of the test, and the shells array is
    // empty at both ends.
    Catalogue catalogue;
    // The first ship with a machine room and steam engines.
    int ship = -1, room = -1;
    // The outer loop stops as soon as a ship is found; the inner break only ends the search of
    // that ship's rooms.
    for (int i = 0; i < unitCount && ship < 0; ++i) {
        const cGameOneUnitData& u = gameUnits[i];
        if (u.devices.steamEngines.empty()) continue;
        for (std::size_t k = 0; k < u.physics.compartments.size(); ++k)
            if (u.physics.compartments[k].kind == kMachineRoom) {
                ship = i;
                room = int(k);
                break;
            }
    }
    ASSERT_GE(ship, 0);
    cGameOneUnitData& u = gameUnits[ship];
    const cUnitCompartment& machines = u.physics.compartments[std::size_t(room)];
    // Holes and engine damage are taken before the shot, so the checks below compare with this
    // ship's own start state.
    const std::size_t holesBefore = machines.holes.size();
    float engineDamage = 0.0f;
    for (const auto& e : u.devices.steamEngines)
        engineDamage += e.damage;

    // Plunging in from the beam above the water line, toward the room's middle below it.
    const dx::Vector3 target(0.0f, std::min(machines.centre.y, -1.0f), machines.centre.z);
    // 30 m outboard of the side and 14 m up, at the room's z: the shell comes down into the hull
    // rather than along it.
    const dx::Vector3 from(u.physics.halfBeam + 30.0f, 14.0f, machines.centre.z);
    // The mark is taken just before the shot, so logSince holds only this shell's lines.
    const std::size_t mark = logMark();
    fireAt(kAP305, u, from, target, 760.0f);
    // Steps of 1/60 s, for at most 20 s, until no round or fragment is left.
    flyUntilEnd(1.0f / 60.0f, 20.0f);

    EXPECT_GT(machines.holes.size(), holesBefore) << "the room is holed";
    float after = 0.0f;
    for (const auto& e : u.devices.steamEngines)
        after += e.damage;
    EXPECT_GT(after, engineDamage) << "its engines are damaged";
    // Holes below the water line let the sea in.
    const float step = 1.0f;
    // Thirty one-second flooding steps; a hole alone puts no water in the room until the flooding
    // update runs.
    for (int k = 0; k < 30; ++k)
        u.physics.updateFlooding(u.worldMatrix, &step);
    EXPECT_GT(machines.water, 0.0f) << "the room floods";
    // One history entry and one log line for the shell, however many plates and fragments followed.
    EXPECT_EQ(hitEvents(ship), 1);
    std::string line;
    // Exactly one hit line, however many plates and fragments followed. That line must carry the
    // shell's name and UI texts 218, 195 and 190.
    EXPECT_EQ(linesWith(logSince(mark), hitOn(u), &line), 1u);
    EXPECT_NE(line.find(cSysFiles::logText(weaponLib.getShell(std::uint32_t(kAP305)).name())),
              std::string::npos)
        << line;
    EXPECT_NE(line.find(cSysFiles::logText(getUIText(218))), std::string::npos) << line;
    EXPECT_NE(line.find(cSysFiles::logText(getUIText(195))), std::string::npos) << line;
    EXPECT_NE(line.find(cSysFiles::logText(getUIText(190))), std::string::npos) << line;
}

TEST_F(HitEffectsBattle, ShellsIntoATurretPutItOutOfActionAndSaySoOnce) {
    Catalogue catalogue;
    // The gun mount with the least health, struck from its own side.
    int ship = -1, mount = -1;
    float least = 0.0f;
    // Gun mounts only (weapon kind 0) that have a model and health left. The weakest is chosen, so
    // the fewest shells put it out of action.
    for (int i = 0; i < unitCount; ++i)
        for (std::size_t n = 0; n < gameUnits[i].weapons.size(); ++n) {
            const cUnitWeapon& w = gameUnits[i].weapons[n];
            if (w.model && w.health > 0.0f && weaponLib.getWeapon(std::uint32_t(w.weaponId)).kind == 0 &&
                (ship < 0 || w.health < least)) {
                ship = i;
                mount = int(n);
                least = w.health;
            }
        }
    ASSERT_GE(ship, 0);
    cGameOneUnitData& u = gameUnits[ship];
    cUnitWeapon& w = u.weapons[std::size_t(mount)];
    // The translation row of the mount matrix is the mount's place in ship space; the aim is half
    // a metre above it.
    const dx::Vector3 at(w.mountMatrix._41, w.mountMatrix._42 + 0.5f, w.mountMatrix._43);
    // The shot comes from outboard on the mount's own side, so it meets the mount before the far
    // side of the hull.
    const float side = w.mountMatrix._41 < 0.0f ? -1.0f : 1.0f;
    const std::size_t mark = logMark();
    int shells = 0;
    // Each shell flies to its end before the next one is fired, so their effects do not overlap.
    // There are at most 20 shells.
    while (!w.outOfAction && shells < 20) {
        fireAt(kAP305, u, at + dx::Vector3(side * (u.physics.halfBeam + 30.0f), 0, 0), at, 780.0f);
        flyUntilEnd(1.0f / 60.0f, 20.0f);
        ++shells;
    }
    // On failure, prints the damage reached and the first 3000 characters of the log.
    ASSERT_EQ(w.outOfAction, 1) << "after " << shells << " shells, damage " << w.damage << " of " << w.health
                                << "\n"
                                << logSince(mark).substr(0, 3000);
    EXPECT_FALSE(w.hitMarks.empty());
    // The out-of-action line: UI text 207, the ship's name, UI text 112 and a tab. It must appear
    // once, naming the weapon, even if more shells struck after the first.
    const std::string lost = cSysFiles::logText(getUIText(207)) + " " + cSysFiles::logText(u.name) + " " +
                             cSysFiles::logText(getUIText(112)) + " \t";
    std::string line;
    EXPECT_EQ(linesWith(logSince(mark), lost, &line), 1u);
    EXPECT_NE(line.find(cSysFiles::logText(weaponLib.getWeapon(std::uint32_t(w.weaponId)).name())),
              std::string::npos)
        << line;
    // Each shell entered the log once, naming the mount it struck by its second name.
    EXPECT_EQ(linesWith(logSince(mark), hitOn(u)), std::size_t(shells));
    EXPECT_GE(linesWith(logSince(mark),
                        cSysFiles::logText(getUIText(217)) + " " +
                            cSysFiles::logText(weaponLib.getWeapon(std::uint32_t(w.weaponId)).shortName())),
              1u);
}

TEST_F(HitEffectsBattle, ABurstOnDeckWoundsTheCrewStandingNear) {
    Catalogue catalogue;
    // A manned device on deck, its crew where the moving parts put them.
    int ship = -1;
    dx::Vector3 post;
    const float dt = 0.1f, speed = 1.0f;
    // Each ship scanned is set in view and has its moving parts updated, which places the crew
    // slots; the first manned slot is used.
    for (int i = 0; i < unitCount && ship < 0; ++i) {
        cGameOneUnitData& u = gameUnits[i];
        u.inView = 1;
        u.updateMovingParts(nullptr, &dt, &speed);
        for (const cUnitDeviceVisual& v : u.deviceVisuals)
            for (const cUnitCrewSlot& s : v.crewSlots)
                if (s.member >= 0 && ship < 0) {
                    ship = i;
                    // The translation part of the slot's matrix. The check below and the inverse
                    // transform treat it as a world-space point.
                    post = dx::Vector3(s.matrix[12], s.matrix[13], s.matrix[14]);
                }
    }
    ASSERT_GE(ship, 0);
    cGameOneUnitData& u = gameUnits[ship];
    // Guards against a slot matrix that is not in world space: the post must lie within one ship
    // length of the ship's position.
    ASSERT_LT(dx::Vec3Length(post - u.position), u.physics.length) << "the post stands on the ship";
    const dx::Vector3 local = dx::Vec3TransformCoord(post, u.inverseWorldMatrix);
    const float health = crewHealth(u);
    const std::size_t mark = logMark();
    // A common shell falling steeply onto the deck beside the post.
    fireAt(kHE152, u, local + dx::Vector3(20.0f, 25.0f, 0.0f), local + dx::Vector3(0.5f, -1.0f, 0.0f),
           600.0f);
    flyUntilEnd(1.0f / 60.0f, 20.0f);
    EXPECT_LT(crewHealth(u), health) << "the burst wounds the crew";
    // One history entry and one log line for the shell, as in the engine-room test.
    EXPECT_EQ(hitEvents(ship), 1);
    EXPECT_EQ(linesWith(logSince(mark), hitOn(u)), 1u);
}

TEST_F(HitEffectsBattle, ATorpedoBurstingInTheHullFloodsItAndWoundsItsCrew) {
    Catalogue catalogue;
    // Unit 0 of the built battle. The loop below keeps the last manned slot it meets; with no
    // manned slot, the torpedo runs at z 0 from the +x side.
    cGameOneUnitData& u = gameUnits[0];
    ASSERT_TRUE(u.active);
    const float dt = 0.1f, speed = 1.0f;
    u.inView = 1;
    u.updateMovingParts(nullptr, &dt, &speed);
    // Abreast of a manned device on deck.
    float along = 0.0f, side = 1.0f;
    for (const cUnitDeviceVisual& d : u.deviceVisuals)
        for (const cUnitCrewSlot& s : d.crewSlots)
            if (s.member >= 0) {
                const dx::Vector3 p =
                    dx::Vec3TransformCoord({s.matrix[12], s.matrix[13], s.matrix[14]}, u.inverseWorldMatrix);
                along = p.z;
                side = p.x < 0.0f ? -1.0f : 1.0f;
            }
    const float health = crewHealth(u);
    float water = 0.0f;
    for (const cUnitCompartment& c : u.physics.compartments)
        water += c.water;
    const std::size_t mark = logMark();
    // Running at 2 m below the surface toward the beam.
    const dx::Vector3 from = toWorld(u, {side * (u.physics.halfBeam + 20.0f), -2.0f, along});
    // 15 m/s toward the hull. The normal transform only turns the vector, so the ship's position
    // does not enter the velocity.
    const dx::Vector3 v = dx::Vec3TransformNormal({-side * 15.0f, 0.0f, 0.0f}, u.worldMatrix);
    // Launched directly with the torpedo flag set. The depth goes where a gun's barrel length
    // goes, and the run is 1000 m. No firer, mount or carrier.
    const std::int32_t torpedo = kTorpedo, none = -1;
    const std::uint8_t notRanging = 0, isTorpedo = 1;
    const float depth = -2.0f;
    const double run = 1000.0;
    ShellSys.AddShell(&torpedo, &from, &v, &v, &none, &none, &notRanging, &isTorpedo, &depth, &run, 1.0f,
                      &none);
    // 30 s at most; at 15 m/s the 20 m gap closes in under 2 s.
    flyUntilEnd(1.0f / 60.0f, 30.0f);

    // Holes are summed over every room, since the burst may hole rooms on either side of the
    // slot's z.
    int holes = 0;
    for (const cUnitCompartment& c : u.physics.compartments)
        holes += int(c.holes.size());
    EXPECT_GT(holes, 0) << "the burst holes the rooms beside it";
    const float step = 1.0f;
    for (int k = 0; k < 30; ++k)
        u.physics.updateFlooding(u.worldMatrix, &step);
    float after = 0.0f;
    for (const cUnitCompartment& c : u.physics.compartments)
        after += c.water;
    EXPECT_GT(after, water) << "and the sea comes in";
    EXPECT_LT(crewHealth(u), health) << "the torpedo's burst wounds the crew as a shell's does";
    EXPECT_EQ(hitEvents(0), 1);
    EXPECT_EQ(linesWith(logSince(mark), hitOn(u)), 1u);
}

// Unit 0 fires with mount 0 at unit 1. The mount's record of the fall is taken before any shot.
TEST_F(HitEffectsBattle, TheFallOfShotReachesTheMountOfTheRangingShotOnly) {
    Catalogue catalogue;
    cGameOneUnitData& firer = gameUnits[0];
    cGameOneUnitData& other = gameUnits[1];
    ASSERT_TRUE(firer.active && other.active);
    ASSERT_FALSE(firer.weapons.empty());
    cUnitWeapon& w = firer.weapons[0];
    const std::int32_t mount = 0;
    const std::int32_t observedBefore = w.observedHitShip;
    // Only x and z are compared after the first shot; after a ranging shot all three must match
    // the recorded fall.
    const float fallBefore[3] = {w.fallPoint[0], w.fallPoint[1], w.fallPoint[2]};
    // Into the sea abeam, not the ranging shot: the mount sees nothing.
    const dx::Vector3 muzzle(firer.physics.halfBeam + 2.0f, 8.0f, 0.0f);
    // The muzzle is 2 m outboard and 8 m up; the aim is 200 m further out and 10 m down, into the
    // sea. The last argument, 0, makes it not a ranging shot.
    fireAt(kAP305, firer, muzzle, {firer.physics.halfBeam + 200.0f, -10.0f, 0.0f}, 700.0f, 0, mount, 0);
    flyUntilEnd(1.0f / 60.0f, 20.0f);
    // The recorder notes the fall whatever the ranging flag; only the mount's record depends on
    // it.
    ASSERT_EQ(gunnerytest::recorded().fallsOfShot.size(), 1u);
    EXPECT_EQ(w.observedHitShip, observedBefore);
    EXPECT_EQ(w.fallPoint[0], fallBefore[0]);
    EXPECT_EQ(w.fallPoint[2], fallBefore[2]);

    // The ranging shot: its fall point and the sea.
    fireAt(kAP305, firer, muzzle, {firer.physics.halfBeam + 200.0f, -10.0f, 0.0f}, 700.0f, 0, mount, 1);
    flyUntilEnd(1.0f / 60.0f, 20.0f);
    ASSERT_EQ(gunnerytest::recorded().fallsOfShot.size(), 2u);
    const dx::Vector3 fell = gunnerytest::recorded().fallsOfShot[1].point;
    // A fall into the sea sets the observed ship to -1.
    EXPECT_EQ(w.observedHitShip, -1);
    EXPECT_FLOAT_EQ(w.fallPoint[0], fell.x);
    EXPECT_FLOAT_EQ(w.fallPoint[1], fell.y);
    EXPECT_FLOAT_EQ(w.fallPoint[2], fell.z);

    // A ranging shot into another ship names that ship.
    const dx::Vector3 aim = dx::Vec3TransformCoord(toWorld(other, {0, 3, 0}), firer.inverseWorldMatrix);
    // The shot starts 60 m short of the aim, on the line back toward the muzzle, so the flight is
    // short.
    const dx::Vector3 start = aim + dx::Vec3Normalize(muzzle - aim) * 60.0f;
    fireAt(kAP305, firer, start, aim, 700.0f, 0, mount, 1);
    flyUntilEnd(1.0f / 60.0f, 20.0f);
    // 1 is the index of the other ship.
    EXPECT_EQ(w.observedHitShip, 1);
    // Nor does another mount's record change.
    for (std::size_t n = 1; n < firer.weapons.size(); ++n)
        EXPECT_NE(firer.weapons[n].observedHitShip, 1) << n;

    // A firer that has sunk observes nothing more.
    firer.physics.isSinking = true;
    fireAt(kAP305, firer, muzzle, {firer.physics.halfBeam + 200.0f, -10.0f, 0.0f}, 700.0f, 0, mount, 1);
    flyUntilEnd(1.0f / 60.0f, 20.0f);
    EXPECT_EQ(w.observedHitShip, 1);
}

TEST_F(HitEffectsBattle, AShellFarBeyondItsRangeStrikesWithNoImpactLeft) {
    Catalogue catalogue;
    cGameOneUnitData& u = gameUnits[0];
    const dx::Vector3 target(0.0f, 3.0f, 0.0f), from(u.physics.halfBeam + 40.0f, 3.0f, 0.0f);
    // Near its gun: the blow carries the impact of its speed. Flown eight times its weapon's range: none.
    struct Case {
        double range;
        bool impact;
    };
    for (const Case c : {Case{1.0e6, true}, Case{5.0, false}}) {
        // Cleared each time, so the front mark is this case's shot.
        u.physics.hitMarks.clear();
        fireAt(kAP305, u, from, target, 780.0f, -1, -1, 0, c.range);
        flyUntilEnd(1.0f / 60.0f, 20.0f);
        ASSERT_FALSE(u.physics.hitMarks.empty()) << c.range;
        const cUnitHitMark& m = u.physics.hitMarks.front();
        const shellRec& rec = weaponLib.getShell(std::uint32_t(kAP305));
        // The part of the damage that comes from the charge. For kAP305's charge of 11: 0.35 × 11
        // = 3.85, and its fourth root is about 1.40. So the near shot must exceed about 2.40.
        const float c4 = std::sqrt(std::sqrt(0.35f * rec.charge));
        if (c.impact)
            EXPECT_GT(m.damage, c4 + 1.0f) << "the impact of a shell near its gun";
        else
            EXPECT_NEAR(m.damage, m.wentThrough ? 0.0f : c4, 1e-3f) << "no impact beyond four ranges";
    }
}

TEST_F(HitEffectsBattle, HullHitMarksStayBoundedThroughALongBattle) {
    // No Catalogue: the marks are added directly, with no flight.
    cGameOneUnitData& u = gameUnits[0];
    const std::uint32_t seed = 1;
    const std::int32_t shell = kAP305, firer = 1;
    const std::uint8_t burst = 1, passed = 0, room = 0, armour = 0;
    const float damage = 1.0f, size = 0.9f;
    const dx::Vector3 angles(0, 0, 0), normal(1, 0, 0);
    // 500 more marks than the cap, so the cap is reached and then 500 of the oldest must go.
    const int hits = int(cUnitPhisic::kMaxHitMarks) + 500;
    for (int k = 0; k < hits; ++k) {
        // z steps 0.05 m per mark, so each mark's z gives its order; y repeats every 300 marks.
        const dx::Vector3 at(5.0f, 0.01f * float(k % 300), 0.05f * float(k));
        u.physics.addHitMark(&at, &angles, &normal, &seed, &shell, &burst, &passed, &room, &armour, &damage,
                             &size, nullptr, &firer);
    }
    ASSERT_EQ(u.physics.hitMarks.size(), cUnitPhisic::kMaxHitMarks);
    EXPECT_FLOAT_EQ(u.physics.hitMarks.back().point[2], 0.05f * float(hits - 1)) << "the newest is kept";
    // With 500 over the cap, the oldest kept is mark 500, at z = 0.05 × 500 = 25.
    EXPECT_FLOAT_EQ(u.physics.hitMarks.front().point[2], 0.05f * float(hits - int(cUnitPhisic::kMaxHitMarks)))
        << "the oldest went first";
    // Every mark carries the same seed, shell and firer, and together they make one distinct hit.
    EXPECT_EQ(u.physics.distinctHits.size(), 1u);
}

TEST_F(HitEffectsBattle, ABarrelTheMountLacksIsLoggedAndTheHitGoesOn) {
    Catalogue catalogue;
    int ship = -1, mount = -1;
    // The first mount with a model and at least one barrel. The break ends the inner loop, and the
    // outer condition ends the search.
    for (int i = 0; i < unitCount && ship < 0; ++i)
        for (std::size_t n = 0; n < gameUnits[i].weapons.size(); ++n)
            if (gameUnits[i].weapons[n].model && !gameUnits[i].weapons[n].barrels.empty()) {
                ship = i;
                mount = int(n);
                break;
            }
    ASSERT_GE(ship, 0);
    cGameOneUnitData& u = gameUnits[ship];
    cUnitWeapon& w = u.weapons[std::size_t(mount)];
    // The record of a real segment through the mount, naming a barrel number past its barrels.
    const dx::Vector3 at = toWorld(u, {w.mountMatrix._41, w.mountMatrix._42 + 1.0f, w.mountMatrix._43});
    const dx::Vector3 start = at + dx::Vec3TransformNormal({30, 0, 0}, u.worldMatrix);
    const dx::Vector3 along = dx::Vec3TransformNormal({-1, 0, 0}, u.worldMatrix);
    const float length = 60.0f;
    const bool sort = true, local = false;
    cHitList out;
    ASSERT_TRUE(u.intersectRay(&length, &along, &start, &out, &sort, &local));
    hitRecord hit = out[0];
    for (int k = 0; k < out.count; ++k)
        if (out[k].mountIndex == mount) {
            hit = out[k];
            break;
        }
    ASSERT_EQ(hit.mountIndex, mount);
    hit.subType = 9;
    // Two past the last barrel index, so no barrel of the mount matches the number.
    hit.linkNumber = std::int32_t(w.barrels.size()) + 2;
    // After allocateShl the launch sits at index 0 of shl, which is the round HitEffects is
    // handed.
    fireAt(kAP305, u, {40, 0, 0}, {0, 0, 0}, 700.0f);
    ShellSys.allocateShl();
    ASSERT_EQ(ShellSys.shl.count, 1);
    const std::int32_t index = 0, shipIndex = ship;
    const std::uint8_t off = 0, on = 1;
    const float damage = w.damage;
    const std::size_t mark = logMark();
    // A burst on the mount, as the flight reports one.
    EXPECT_NO_THROW(ShellSys.HitEffects(&index, &shipIndex, &off, &off, &on, &off, &hit));
    // The missing barrel is logged, no exception is thrown, and the mount still takes damage and a
    // mark.
    EXPECT_NE(logSince(mark).find("has no barrel"), std::string::npos);
    EXPECT_GT(w.damage, damage) << "the hit counts on the mount itself";
    EXPECT_FALSE(w.hitMarks.empty());
}

// A shell into a trained tube sets off the torpedo in it where the tube lies: at the barrel's place turned
// with the mount, not where the tube would lie trained fore and aft.
TEST_F(HitEffectsBattle, AStruckTubeSetsOffItsTorpedoWhereTheTurnedTubeLies) {
    Catalogue catalogue;
    int ship = -1, mount = -1;
    for (int i = 0; i < unitCount && ship < 0; ++i)
        for (std::size_t n = 0; n < gameUnits[i].weapons.size(); ++n) {
            const cUnitWeapon& w = gameUnits[i].weapons[n];
            // Torpedo tubes only (weapon kind 1), with a model and barrels.
            if (!w.model || w.barrels.empty() || weaponLib.getWeapon(std::uint32_t(w.weaponId)).kind != 1)
                continue;
            const float* b = w.barrels[0].position;
            if (b[0] * b[0] + b[2] * b[2] < 1.0f) continue; // a muzzle away from the pivot
            ship = i;
            mount = int(n);
            break;
        }
    ASSERT_GE(ship, 0) << "no tube with its muzzle away from its pivot";
    cGameOneUnitData& u = gameUnits[ship];
    cUnitWeapon& w = u.weapons[std::size_t(mount)];
    // Trained a radian off its rest, loaded and manned.
    w.traverse = w.restTraverse() + 1.0f;
    // Loaded, manned and unworn, so the hit sets the torpedo off. A zero wear limit is raised so
    // the wreck check below means something.
    w.loading = w.toLoadingPosition = 0;
    w.manned = 1;
    if (w.loadedShell <= 0) w.loadedShell = kTorpedo;
    cUnitBarrel& barrel = w.barrels[0];
    barrel.wear = 0.0f;
    if (barrel.wearLimit <= 0.0f) barrel.wearLimit = 100.0f;

    const dx::Vector3 at = toWorld(u, {w.mountMatrix._41, w.mountMatrix._42 + 0.5f, w.mountMatrix._43});
    const dx::Vector3 start = at + dx::Vec3TransformNormal({30, 0, 0}, u.worldMatrix);
    const dx::Vector3 along = dx::Vec3TransformNormal({-1, 0, 0}, u.worldMatrix);
    const float length = 60.0f;
    const bool sort = true, local = false;
    cHitList out;
    ASSERT_TRUE(u.intersectRay(&length, &along, &start, &out, &sort, &local));
    hitRecord hit = out[0];
    for (int k = 0; k < out.count; ++k)
        if (out[k].mountIndex == mount) {
            hit = out[k];
            break;
        }
    ASSERT_EQ(hit.mountIndex, mount);
    // Zero is a valid barrel index, so this hit names a barrel the tube has.
    hit.subType = 11; // the tube itself
    hit.linkNumber = 0;
    fireAt(kAP305, u, {40, 0, 0}, {0, 0, 0}, 700.0f);
    ShellSys.allocateShl();
    ASSERT_EQ(ShellSys.shl.count, 1);
    const std::int32_t index = 0, shipIndex = ship;
    const std::uint8_t off = 0, on = 1;
    ShellSys.HitEffects(&index, &shipIndex, &off, &off, &on, &off, &hit);
    // A second allocateShl moves the torpedo the hit launched into shl, where the search below
    // looks.
    ShellSys.allocateShl();

    const float* b = barrel.position;
    const dx::Vector3 pivot(w.position[0], w.position[1], w.position[2]);
    // The barrel offset turned about y by the traverse and added to the pivot, in ship space;
    // unturned is the same offset with no turn.
    const dx::Vector3 turned =
        pivot + dx::Vec3TransformNormal({b[0], b[1], b[2]}, dx::MatrixRotationY(w.traverse));
    const dx::Vector3 unturned = pivot + dx::Vector3(b[0], b[1], b[2]);
    const cOneShell* torpedo = nullptr;
    for (int k = 0; k < ShellSys.shl.count; ++k)
        if (ShellSys.shl[k].torpedo && ShellSys.shl[k].firerWeapon == mount) torpedo = &ShellSys.shl[k];
    ASSERT_NE(torpedo, nullptr) << "the tube's torpedo went off";
    EXPECT_LT(dx::Vec3Length(torpedo->pos - toWorld(u, turned)), 0.05f);
    EXPECT_GT(dx::Vec3Length(torpedo->pos - toWorld(u, unturned)), 0.5f);
    // The tube's barrel ends at or past its wear limit.
    EXPECT_GE(barrel.wear, barrel.wearLimit) << "the tube is wrecked";
}

} // namespace
