// Battles fought by the game's own tick with no window and no device: two ships steered into each other
// part, damage each other and are logged once; two divisions of one side on crossing courses pass clear by
// the rule of the road; the same seed fights the same battle to the bit; the battle's report is written
// where a person reads it; shells of the catalogue fly to their range and pierce a belt.
#include "common/core/cSysFiles.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/gunnery/cShellsArray.h"
#include "common/sea/cGameEnvironment.h"
#include "common/ships/cGameHistory.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/cUnitPhisic.h"
#include "common/ships/gameSide.h"
#include "common/ships/gameSquad.h"
#include "common/ships/libWeapons.h"
#include "content/src/ScenarioEncoding.h"
#include "game/app/headlessBattle.h"
#include "game/ui/appGlobals.h"
#include "tests/app/BattleState.h"
#include "tests/app/HeadlessBattleFixture.h"
#include "tests/app/ScratchMainFolder.h"
#include "tests/gunnery/ShellsRecorder.h"
#include "tests/ships/LineAhead.h"
#include "tests/support/TestSupport.h"

#include "platform/base/CodePage.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

class HeadlessBattle : public gametest::HeadlessBattleFixture {
  protected:
    HeadlessBattle() : HeadlessBattleFixture("headless-main") {}
};

std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

float distanceBetween(const cGameOneUnitData& a, const cGameOneUnitData& b) {
    return std::hypot(a.position.x - b.position.x, a.position.z - b.position.z);
}

bool hullsMeet(const cGameOneUnitData& a, const cGameOneUnitData& b) {
    unitHullContact ab, ba;
    return a.checkHullCollision(b, ab) || b.checkHullCollision(a, ba);
}

// Hits the hit effects were asked for on ship `hit` by splinters the other ship's ram threw.
int splinterHits(int hit, int rammer) {
    int n = 0;
    for (const shellHitEffectCall& call : gunnerytest::recorded().hitEffectCalls)
        if (call.ship == hit && call.shell.shellType == 0 && call.shell.firerShip == rammer) ++n;
    return n;
}

// A key pressed and released through the game's window messages, Shift held around it when asked.
void press(cAppGame& game, plat::window::Key key, bool shift = false) {
    using plat::window::MessageKind;
    auto send = [&](MessageKind kind, plat::window::Key k) {
        plat::window::Message m;
        m.kind = kind;
        m.key = k;
        game.HandleWindowMessage(m);
    };
    if (shift) send(MessageKind::KeyDown, plat::window::Key::LeftShift);
    send(MessageKind::KeyDown, key);
    send(MessageKind::KeyUp, key);
    if (shift) send(MessageKind::KeyUp, plat::window::Key::LeftShift);
}

float angleBetween(float a, float b) {
    return std::fabs(normalizeAnglePi(a - b, true));
}

namespace dx = plat::dx;

constexpr float kGravity = 9.80665f;
constexpr float kCable = 185.2f; // m
constexpr float kDegree = 0.017453292f;

// The first ship of the scenario of a type (file name) that carries a mount of the weapon; -1 when none.
int shipOfType(const char* type, std::int32_t weapon, int& mount) {
    for (int i = 0; i < gameScenario.unitCount && i < kMaxUnits; ++i) {
        if (gameScenario.units[std::size_t(i)].shipFileName != type || !gameUnits[i].active) continue;
        for (std::size_t m = 0; m < gameUnits[i].weapons.size(); ++m)
            if (gameUnits[i].weapons[m].weaponId == weapon) {
                mount = int(m);
                return i;
            }
    }
    return -1;
}

// Where a shell launched at p with velocity v meets the height y on the way down in a vacuum: the
// horizontal distance and the angle of fall (rad).
void vacuumFall(const dx::Vector3& p, const dx::Vector3& v, float y, float& distance, float& fall) {
    const double vh = std::hypot(double(v.x), double(v.z)), vy = v.y;
    const double t = (vy + std::sqrt(vy * vy + 2.0 * kGravity * (double(p.y) - y))) / kGravity;
    distance = float(vh * t);
    fall = float(std::atan2(kGravity * t - vy, vh));
}

// A battle's penetration lines of the log since a mark.
std::vector<std::string> penetrationLines(const std::string& log) {
    std::vector<std::string> out;
    const std::string pierced = cSysFiles::logText(getUIText(208));
    std::size_t at = 0;
    while ((at = log.find(pierced, at)) != std::string::npos) {
        const std::size_t start = log.rfind('\n', at), end = log.find('\n', at);
        out.push_back(log.substr(start == std::string::npos ? 0 : start + 1,
                                 (end == std::string::npos ? log.size() : end) -
                                     (start == std::string::npos ? 0 : start + 1)));
        at = end == std::string::npos ? log.size() : end;
    }
    return out;
}

} // namespace

// The player selects the squadron's leader and gives her a course and a speed by the keys of the ship
// orders: the squadron takes them for its own, so a minute of the tick later she still holds them and has
// turned onto the course.
TEST_F(HeadlessBattle, OrdersGivenToASquadronLeaderAreTheSquadronsAndHold) {
    headlessBattle battle;
    ASSERT_TRUE(battle.load("1904_08_14_Ulsan", 51u));
    const gameSquad& squad = gameSides[playerSide].squads[0];
    const int leader = squad.leader;
    ASSERT_GE(squad.count, 3);
    ASSERT_EQ(squad.members[0], leader);
    battle.selectUnit(leader);
    if (navigationMode != 0) press(battle, plat::window::Key::F11);
    ASSERT_EQ(navigationMode, 0);
    cGameOneUnitData& u = gameUnits[leader];
    const float oldCourse = squad.course, oldSpeed = squad.speed;

    // Four points to starboard, then two knots less, a frame apart as a player's presses are.
    press(battle, plat::window::Key::Right, true);
    for (int k = 0; k < 2; ++k) {
        battle.step(4.0f);
        press(battle, plat::window::Key::Down);
    }
    const float course = u.physics.courseOrder;
    EXPECT_NEAR(angleBetween(course, oldCourse), 0.7853982f, 1e-3f);
    EXPECT_NEAR(angleBetween(squad.course, course), 0.0f, 1e-4f);
    const float speed = squad.speed;
    EXPECT_LT(speed, oldSpeed - 0.5144445f);
    EXPECT_GT(speed, 0.0f);
    EXPECT_EQ(squad.freeManoeuvre, 0);

    // A minute of game time: the squadron's passes every 5 s keep her orders.
    battle.run(60.0f, 4.0f);
    ASSERT_TRUE(u.active);
    EXPECT_NEAR(angleBetween(u.physics.courseOrder, course), 0.0f, 1e-3f);
    EXPECT_NEAR(angleBetween(squad.course, course), 0.0f, 1e-3f);
    EXPECT_NEAR(squad.speed, speed, 1e-3f);
    // Her telegraph asks for the squadron's speed as her screws make it: her maximum speed is cut by any
    // water in her, her screws' thrust is not.
    const bool ahead = true;
    const float asked = u.devices.engineTelegraph * u.physics.getMaxSpeed(&ahead) *
                        (9.0f - 8.0f * u.physics.floodingFactor());
    EXPECT_NEAR(asked, speed, 0.05f);
    EXPECT_LT(angleBetween(u.physics.heading, course), 0.1f) << "she did not turn onto her course";
}

// The area of every hole in her rooms (m^2).
double holeArea(const cGameOneUnitData& ship) {
    double area = 0.0;
    for (const cUnitCompartment& c : ship.physics.compartments)
        for (const cUnitCompartmentHole& h : c.holes)
            area += h.area;
    return area;
}

// A ship steered into another at full speed and held against her: the blow damages both, once for the
// contact however many frames she is held there and whatever the game speed, the ships part, and the
// ramming is logged once.
TEST_F(HeadlessBattle, TwoShipsSteeredIntoEachOtherTakeOneBlowPartAndAreLoggedOnce) {
    struct blowResult {
        float closingSpeed = 0.0f;
        double holesAfterBlow[2] = {}, holesAfterHold[2] = {}, water[2] = {};
        // The battle record's energy of the blows (J) dealt by the time the splinters had flown, and by
        // the end of the hold.
        double energyOfBlow = 0.0, energyAfterHold = 0.0;
    };
    const float speeds[] = {1.0f, 16.0f};
    blowResult results[2];
    for (int run = 0; run < 2; ++run) {
        const float speed = speeds[run];
        blowResult& result = results[run];
        SCOPED_TRACE(speed);
        headlessBattle battle;
        ASSERT_TRUE(battle.load("1904_08_20_Korsakov", 20u));
        ASSERT_EQ(unitCount, 2);
        const int a = battle.focusedUnit, b = 1 - a;
        ASSERT_GE(a, 0);
        cGameOneUnitData& rammer = gameUnits[a];
        cGameOneUnitData& victim = gameUnits[b];
        // Made friends, so that neither fires on the other: the splinters and holes counted are the
        // ramming's own, and gunfire neither fills the record of hits nor disables the rammer on her way.
        victim.side = rammer.side;
        // What they saw of each other as enemies at the load goes with it.
        rammer.updateContacts();
        victim.updateContacts();
        const std::string logFile = sysFiles.logFilePath;
        const std::size_t mark = testsupport::readWholeFile(logFile).size();
        const std::size_t entries = gameHistory.allEntries().size();

        // She stops; the player's ship is steered at her at full speed, as the helm orders would steer it,
        // at game speed 16 until she is close, then at the speed under test.
        const float stop = 0.0f;
        victim.setSpeedOrder(&stop);
        const float full = rammer.physics.maxSpeedAhead;
        // The widest a frame moves the two apart near and in contact.
        float jump = 0.0f;
        auto stepMeasured = [&] {
            const float before = distanceBetween(rammer, victim);
            battle.step(speed);
            jump = std::max(jump, distanceBetween(rammer, victim) - before);
        };
        auto steerAtHer = [&] {
            const plat::dx::Vector3 to = victim.position - rammer.position;
            rammer.setCourseOrder(cGameEnvironment::wrapAngle(std::atan2(to.x, to.z)));
            rammer.setSpeedOrder(&full);
        };
        int frames = 0;
        while (rammer.collisionPartner != b && frames < 40000 && rammer.active && victim.active) {
            steerAtHer();
            const plat::dx::Vector3 to = victim.position - rammer.position;
            const float along = std::hypot(to.x, to.z);
            const plat::dx::Vector3 closing = rammer.physics.velocity - victim.physics.velocity;
            result.closingSpeed = along > 0.0f ? (closing.x * to.x + closing.z * to.z) / along : 0.0f;
            if (distanceBetween(rammer, victim) > 500.0f)
                battle.step(16.0f);
            else
                stepMeasured();
            ++frames;
        }
        ASSERT_EQ(rammer.collisionPartner, b) << "no contact after " << frames << " frames";
        EXPECT_EQ(victim.collisionPartner, a);
        // A blow at some knots: the rammer ran at her under way.
        EXPECT_GT(result.closingSpeed, 3.0f);
        // The splinters of the blow fly at some 200 m/s: in a second and a half of game time every one has
        // struck or flown past both hulls.
        for (const float start = battleTime; battleTime - start < 1.5f;) {
            steerAtHer();
            stepMeasured();
        }
        result.holesAfterBlow[0] = holeArea(victim);
        result.holesAfterBlow[1] = holeArea(rammer);
        result.energyOfBlow = battle.record.collisions.energy;
        // Held against her for 100 frames: the same contact, however many frames it lasts.
        for (int f = 0; f < 100; ++f) {
            steerAtHer();
            stepMeasured();
        }
        EXPECT_EQ(rammer.collisionPartner, b) << "the contact broke off while she was held against her";
        result.holesAfterHold[0] = holeArea(victim);
        result.holesAfterHold[1] = holeArea(rammer);
        result.energyAfterHold = battle.record.collisions.energy;
        EXPECT_EQ(battle.record.collisions.contacts, 1) << "the contact was counted anew while she was held";
        // Pushed apart by no more than the hulls overlap, which stays within her beam; a push that took
        // the game speed as a factor throws them several beams apart in a frame at game speed 16.
        EXPECT_LT(jump, 2.0f * victim.physics.halfBeam) << "flung apart";
        // Then she backs off and the two part.
        const float astern = rammer.physics.maxSpeedAstern;
        for (int f = 0; f < 20000 && hullsMeet(rammer, victim); ++f) {
            rammer.setSpeedOrder(&astern);
            battle.step(speed);
        }
        EXPECT_FALSE(hullsMeet(rammer, victim)) << "the hulls stay together";
        for (int i : {a, b})
            EXPECT_TRUE(std::isfinite(gameUnits[i].position.x) && std::isfinite(gameUnits[i].position.z));
        // Two minutes on, at one speed for both runs: the water the holes let in.
        rammer.setSpeedOrder(&stop);
        battle.run(120.0f, 4.0f);
        result.water[0] = victim.physics.totalWater;
        result.water[1] = rammer.physics.totalWater;

        // Each threw the other's splinters into her.
        EXPECT_GT(splinterHits(b, a), 0) << "no splinter of the ram struck her";
        EXPECT_GT(splinterHits(a, b), 0) << "no splinter of hers struck the rammer";
        // One ramming in the message log and one line in the log file for the whole contact.
        const std::string log = testsupport::readWholeFile(logFile).substr(mark);
        EXPECT_EQ(countOf(log, "cAppGame::CheckCollision:\t"), 1u) << log;
        EXPECT_NE(log.find(cSysFiles::logText(rammer.name) + " vs " + cSysFiles::logText(victim.name)),
                  std::string::npos)
            << log;
        int rams = 0;
        for (std::size_t e = entries; e < gameHistory.allEntries().size(); ++e) {
            const historyEntry& entry = gameHistory.allEntries()[e];
            if (entry.kind == 3 && entry.text.find(getUIText(229)) != std::string::npos) ++rams;
        }
        EXPECT_EQ(rams, 1);
        // The message log's entry is a line of the log file too, read after the battle.
        std::size_t rammingLines = 0;
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("message log: ", 0) == 0 &&
                line.find(cSysFiles::logText(getUIText(229))) != std::string::npos)
                ++rammingLines;
        EXPECT_EQ(rammingLines, 1u) << log;
        std::printf("game speed %.0f: closing at %.2f m/s; blow %.3f MJ, %.3f MJ after 100 frames held; holes "
                    "after the blow %.3f and %.3f m2, after the hold %.3f and %.3f m2; water two minutes on "
                    "%.1f and %.1f m3 (rammed, rammer)\n",
                    double(speed), double(result.closingSpeed), result.energyOfBlow * 1e-6,
                    result.energyAfterHold * 1e-6, result.holesAfterBlow[0], result.holesAfterBlow[1],
                    result.holesAfterHold[0], result.holesAfterHold[1], result.water[0], result.water[1]);
        gametest::resetBattleState();
    }
    // Both runs met at nearly one closing speed (the approach is the same to 500 m), so one blow each.
    EXPECT_NEAR(results[1].closingSpeed, results[0].closingSpeed, 0.1f * results[0].closingSpeed);
    for (const blowResult& r : results) {
        // The blow holed her; holding them together added nothing to it.
        EXPECT_GT(r.energyOfBlow, 0.0);
        EXPECT_NEAR(r.energyAfterHold, r.energyOfBlow, 0.05 * r.energyOfBlow);
        EXPECT_GT(r.holesAfterBlow[0], 0.0);
        for (int ship = 0; ship < 2; ++ship)
            EXPECT_NEAR(r.holesAfterHold[ship], r.holesAfterBlow[ship], 0.05 * r.holesAfterBlow[ship]);
    }
    // The same blow at game speed 16 as at game speed 1: the energy it dealt (and so the mass of splinters
    // thrown, which carry it) follows the closing speed, far from the hundredfold of a blow a frame. The
    // holes themselves are where a random spray of splinters struck: the generator's draws before the blow
    // differ with the frames of the approach, so their areas are compared with nothing but the hold's.
    const double closing = double(results[1].closingSpeed) / double(results[0].closingSpeed);
    EXPECT_NEAR(results[1].energyAfterHold / results[0].energyAfterHold, closing * closing, 0.05);
}

// A ship laid against two others at once, their hulls into each other: a contact with each, one blow and
// one log line for as long as they stay together; the ship between them is not taken for rammed anew
// each frame as she touches one and then the other.
TEST_F(HeadlessBattle, AShipTouchingTwoAtOnceHasOneContactWithEach) {
    headlessBattle battle;
    ASSERT_TRUE(battle.load("1904_08_14_Ulsan", 51u));
    cGameOneUnitData& a = gameUnits[0];
    cGameOneUnitData& b = gameUnits[1];
    cGameOneUnitData& c = gameUnits[2];
    ASSERT_TRUE(a.active && b.active && c.active);
    const std::string logFile = sysFiles.logFilePath;
    const std::size_t mark = testsupport::readWholeFile(logFile).size();
    // A few metres to either beam of her.
    const float toB[3] = {a.position.x + 3.0f - b.position.x, 0.0f, a.position.z - b.position.z};
    const float toC[3] = {a.position.x - 3.0f - c.position.x, 0.0f, a.position.z - c.position.z};
    b.shiftOrigin(toB);
    c.shiftOrigin(toC);
    for (int f = 0; f < 30; ++f)
        battle.step(16.0f);
    // Hers with each of the two, and theirs with each other when their hulls reached.
    const std::int64_t contacts = battle.record.collisions.contacts;
    EXPECT_GE(contacts, 2);
    EXPECT_LE(contacts, 3);
    const std::string log = testsupport::readWholeFile(logFile).substr(mark);
    EXPECT_EQ(std::int64_t(countOf(log, "cAppGame::CheckCollision:\t")), contacts) << log;
}

// Off Ulsan the squadrons sight each other at about 8 km. Their main and secondary guns are linked to the
// central fire-direction post, which ranges at that distance, and the broadside guns bear on the beam (their
// arcs are taken about the mount's own bearing), so once the player has turned his line to bring the enemy
// abeam (by the squadron's keys) both sides fire and hit within minutes, and every ship of his line ranges on
// the target the squadron shared out to her.
// The player's line turned by the squadron's keys to bring the first enemy on the nearer beam.
void turnTheLineToBringTheEnemyAbeam(headlessBattle& battle) {
    const gameSquad& own = gameSides[playerSide].squads[0];
    ASSERT_GE(own.count, 2);
    battle.selectUnit(own.leader);
    if (navigationMode != 1) press(battle, plat::window::Key::F11);
    ASSERT_EQ(navigationMode, 1);
    int enemy = -1;
    for (int i = 0; i < unitCount && enemy < 0; ++i)
        if (gameUnits[i].active && gameUnits[i].side != playerSide) enemy = i;
    ASSERT_GE(enemy, 0);
    const cGameOneUnitData& lead = gameUnits[own.leader];
    const plat::dx::Vector3 to = gameUnits[enemy].position - lead.position;
    const float relative = normalizeAnglePi(std::atan2(to.x, to.z) - own.course, true);
    // Points of a compass (11.25 degrees) that put him on the nearer beam.
    const float quarter = 1.5707964f;
    const int points =
        int(std::lround((relative < 0.0f ? relative + quarter : relative - quarter) / 0.19634955f));
    const float before = own.course;
    for (int k = 0; k < std::abs(points); ++k)
        press(battle, points > 0 ? plat::window::Key::Right : plat::window::Key::Left);
    EXPECT_NEAR(angleBetween(own.course, before), float(std::abs(points)) * 0.19634955f, 1e-3f);
}

TEST_F(HeadlessBattle, BothSidesFireAndHitInUlsansFirstMinutes) {
    headlessBattle battle;
    ASSERT_TRUE(battle.load("1904_08_14_Ulsan", 19040814u));
    const gameSquad& own = gameSides[playerSide].squads[0];
    ASSERT_NO_FATAL_FAILURE(turnTheLineToBringTheEnemyAbeam(battle));
    std::int64_t fired[2] = {}, hit[2] = {};
    float firstShot[2] = {-1.0f, -1.0f};
    // Every ship of the line ranges on the target the squadron gave her, not only the first to ask for one.
    bool ranging[kMaxUnits] = {};
    while (battleTime < 480.0f && !battle.battleOver) {
        battle.run(30.0f, 16.0f);
        for (int i = 0; i < unitCount; ++i)
            ranging[i] =
                ranging[i] || gameUnits[i].gunnery.centralFireActive || gameUnits[i].gunnery.rangedIn;
        for (int side = 0; side < 2; ++side) {
            fired[side] = hit[side] = 0;
            for (int i = 0; i < unitCount; ++i)
                if (gameUnits[i].side == side) {
                    fired[side] += ShellSys.shellsFiredBy[i];
                    hit[side] += battle.hitsTaken[i];
                }
            if (fired[side] > 0 && firstShot[side] < 0.0f) firstShot[side] = battleTime;
        }
    }
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        EXPECT_GT(fired[side], 0);
        EXPECT_GT(hit[side], 0) << "side " << side << " took no hit";
    }
    for (int k = 0; k < own.count; ++k)
        EXPECT_TRUE(ranging[own.members[k]]) << gameUnits[own.members[k]].name << " never ranged";
    // Both open fire at the range of first sight, not only once the lines have closed to a few km.
    for (float first : firstShot) {
        EXPECT_GE(first, 0.0f);
        EXPECT_LE(first, 120.0f);
    }
}

// A short battle off Ulsan: the summary counts the shells that struck each ship, once however many plates
// and walls each crossed, as the message log names each hit; and the battle record's figures add up: the
// shells it counts fired are those the summary counts and those that flew (ended or still in flight), and
// its hits by range band and by calibre are its hits.
TEST_F(HeadlessBattle, TheSummaryCountsShellsThatStruckAndTheRecordAddsUp) {
    headlessBattle battle;
    ASSERT_TRUE(battle.load("1904_08_14_Ulsan", 19040814u));
    const std::size_t entries = gameHistory.allEntries().size();
    ASSERT_NO_FATAL_FAILURE(turnTheLineToBringTheEnemyAbeam(battle));
    const cBattleRecord& record = battle.record;
    auto hitsTaken = [&] {
        std::int64_t n = 0;
        for (int i = 0; i < unitCount; ++i)
            n += battle.hitsTaken[i];
        return n;
    };
    while (battleTime < 900.0f && !battle.battleOver && hitsTaken() < 20)
        battle.run(30.0f, 16.0f);
    ASSERT_GE(hitsTaken(), 20) << "too few hits to count";

    // The message log names each shell that struck a ship once, with the ship that fired it.
    std::int64_t logged = 0;
    const std::string struck = getUIText(232), from = getUIText(216);
    for (std::size_t e = entries; e < gameHistory.allEntries().size(); ++e) {
        const historyEntry& entry = gameHistory.allEntries()[e];
        if (entry.kind == 3 && entry.text.find(struck) != std::string::npos &&
            entry.text.find(from) != std::string::npos)
            ++logged;
    }
    EXPECT_EQ(hitsTaken(), logged);
    std::int64_t summaryFired = 0;
    for (int i = 0; i < unitCount; ++i)
        summaryFired += ShellSys.shellsFiredBy[i];

    std::int64_t fired = 0, hits = 0;
    for (const cBattleRecord::sideRecord& side : record.sides) {
        std::int64_t calibreFired = 0, calibreHits = 0, bandFired = 0, bandHits = 0;
        for (const auto& [calibre, count] : side.byCalibre) {
            calibreFired += count.fired;
            calibreHits += count.hits;
            EXPECT_LE(count.hits, count.fired) << calibre << " mm";
        }
        for (const cBattleRecord::fireCount& band : side.bands) {
            bandFired += band.fired;
            bandHits += band.hits;
        }
        EXPECT_EQ(bandFired, calibreFired);
        EXPECT_EQ(bandHits, calibreHits);
        fired += calibreFired + side.torpedoes.fired;
        hits += calibreHits + side.torpedoes.hits;
    }
    EXPECT_GT(fired, 0);
    EXPECT_EQ(fired, summaryFired);
    EXPECT_EQ(record.shellsFired, fired);
    EXPECT_EQ(hits, hitsTaken());
    // Every shell fired has ended or flies still.
    std::int64_t flying = 0;
    for (const shellSlots<cOneShell>* list : {&ShellSys.shl, &ShellSys.shlnew})
        for (std::int32_t k = 0; k < list->count; ++k)
            flying += (*list)[k].shellType > 0 && (*list)[k].recordTag > 0 ? 1 : 0;
    EXPECT_EQ(record.shellsEnded + flying, fired);
    // A shell on a plate is one armour test, and a plate can only be pierced by what tested it.
    for (const auto& [thickness, plate] : record.plates)
        EXPECT_LE(plate.pierced, plate.tests) << thickness << " mm";
    std::printf("%s", record.text().c_str());
}

// Every scenario starts with no ship aiming at anything, whatever battle the game fought before it: the
// squadron that held the same place in the last battle kept its target slot, which at Tsushima named a
// ship of the Russian flagship's own line, and the first share-out aimed the line at her: her page read
// «Цель: "Князь Суворов" (---)». Ulsan is fought first, its Russian line given the head of the Japanese
// line as a player gives it; the others follow in the order that leaves each a stale squadron.
TEST_F(HeadlessBattle, EveryBattleStartsWithNoShipAimingAtAnything) {
    struct languageGuard {
        std::uint8_t saved = uiLanguage;
        ~languageGuard() {
            uiLanguage = saved;
            loadTextTable();
        }
    } language;
    std::int32_t staleSlot = -1;
    for (const char* name :
         {"1904_08_14_Ulsan", "1905_05_27_Tsushima", "1904_08_10_YellowSea", "1904_08_20_Korsakov"}) {
        SCOPED_TRACE(name);
        const bool tsushima = std::strcmp(name, "1905_05_27_Tsushima") == 0;
        headlessBattle battle;
        // Tsushima's page is read in Russian, as the player read it (0 is Russian), chosen after the game
        // has read its settings, as the main menu's flag chooses it.
        uiLanguage = tsushima ? 0 : 1;
        loadTextTable();
        ASSERT_TRUE(battle.load(name, 5u));
        // At the start, before any fire-direction check: no target, none picked by hand, none shared out.
        for (int i = 0; i < unitCount; ++i) {
            const cGameOneUnitData& u = gameUnits[i];
            EXPECT_EQ(u.fireControl.target, -1) << i << " " << u.name;
            EXPECT_EQ(u.fireControl.playerTarget, -1) << i << " " << u.name;
        }
        for (const gameSide& side : gameSides)
            for (int q = 0; q < side.squadCount; ++q) {
                EXPECT_EQ(side.squads[q].targetShip, -1);
                for (std::int16_t t : side.squads[q].targets)
                    EXPECT_EQ(t, -1);
            }
        if (tsushima) {
            // The slot Ulsan's line aimed at holds a ship of the flagship's line here.
            ASSERT_GE(staleSlot, 0);
            const int flagship = battle.focusedUnit;
            ASSERT_EQ(flagship, 0);
            ASSERT_EQ(gameUnits[staleSlot].side, gameUnits[flagship].side);
            ASSERT_EQ(squadOf(staleSlot), squadOf(flagship));
            // Her page, as the timers build it, names no target. With no device there is no screen: the
            // page and the order windows below it are laid out on one of the tests' server's size.
            battle.backBufferDesc.width = 1920;
            battle.backBufferDesc.height = 1080;
            const float w = 1920.0f, h = 1080.0f;
            battle.unitControl.Layout(&w, &h);
            battle.squadCommand.Layout(&w, &h);
            battle.buildUnitInfoText();
            const std::string label = " " + getUIText(131) + ":";
            int row = -1;
            std::string page;
            for (int k = 0; k + 1 < kHudTextSlots && battle.unitPageText[k].used; ++k) {
                if (battle.unitPageText[k].text == label) row = k;
                page += battle.unitPageText[k].text + "\n";
            }
            ASSERT_GE(row, 0) << "no target line on the page:\n" << page;
            // The page's texts are in the UI's code page.
            EXPECT_EQ(battle.unitPageText[0].text, plat::utf8ToCp1251("\"Князь Суворов\""));
            EXPECT_EQ(label, plat::utf8ToCp1251(" Цель:"));
            EXPECT_EQ(battle.unitPageText[row + 1].text, plat::utf8ToCp1251("нет цели"))
                << "the page names a target";
        }
        if (std::strcmp(name, "1904_08_14_Ulsan") == 0) {
            // The player gives the Russian leader the Japanese line's leader and the line fires as one at
            // the head of the enemy's line, as the squadron's target buttons share it out.
            gameSquad& line = gameSides[playerSide].squads[0];
            const int enemyLeader = gameSides[1 - playerSide].squads[0].leader;
            ASSERT_GE(enemyLeader, 0);
            battle.selectUnit(line.leader);
            battle.setUnitTarget(line.leader, enemyLeader);
            line.mode = 2;
            line.distributeTargets();
            staleSlot = line.targetShip;
            ASSERT_GE(staleSlot, 0);
            for (int k = 0; k < line.count; ++k)
                EXPECT_EQ(gameUnits[line.members[k]].fireControl.target, staleSlot);
        }
        // Every ship's target, after the first fire-direction checks (one each 2.1 s of the frames' clock,
        // 34 s of game time at game speed 16), is a ship of the other side.
        battle.run(40.0f, 16.0f);
        for (int i = 0; i < unitCount; ++i) {
            const int t = gameUnits[i].fireControl.target;
            if (t < 0) continue;
            EXPECT_NE(gameUnits[t].side, gameUnits[i].side)
                << gameUnits[i].name << " aims at " << gameUnits[t].name;
        }
    }
}

// The first hour of the Yellow Sea battle at game speed 16: the squadrons keep their lines and the flotillas
// close the enemy and fight it out among the lines, ships are disabled and fall out, and no ship runs into
// another of her own side, as their captains kept clear of each other. Lines ran up into a disabled ship that
// had fallen out ahead of them, a ship slowed by her telegraph but still carrying her way ran on into the
// next ahead, torpedo boats circled in each other's way, and two met bow to bow turned the same way.
TEST_F(HeadlessBattle, ShipsOfOneSideKeepClearOfEachOtherInTheFirstHourOfABattle) {
    headlessBattle battle;
    ASSERT_TRUE(battle.load("1904_08_10_YellowSea", 1904u));
    auto nearestEnemy = [] {
        float d = FLT_MAX;
        for (int i = 0; i < unitCount; ++i)
            for (int j = 0; j < unitCount; ++j)
                if (gameUnits[i].active && gameUnits[j].active && gameUnits[i].side != gameUnits[j].side)
                    d = std::min(d, distanceBetween(gameUnits[i], gameUnits[j]));
        return d;
    };
    const float nearestAtStart = nearestEnemy();
    float nearest = nearestAtStart;
    // Every contact between two ships of one side as it begins (the collision check keeps a contact's blow
    // until the two are apart again), with the game time.
    std::vector<std::string> contacts;
    std::vector<char> touching(std::size_t(kMaxUnits) * kMaxUnits, 0);
    constexpr float kHour = 3600.0f, kSpeed = 16.0f;
    // Far more frames than the hour needs at the battle's frame: a guard, never the end of a sound run.
    const long limit = long(kHour / (kSpeed / 60.0f)) * 4;
    long frames = 0;
    while (battleTime < kHour && !battle.battleOver && frames < limit) {
        battle.step(kSpeed);
        ++frames;
        for (int i = 0; i < unitCount; ++i)
            for (int j = i + 1; j < unitCount; ++j) {
                const cGameOneUnitData &a = gameUnits[i], &b = gameUnits[j];
                char& was = touching[std::size_t(i) * kMaxUnits + std::size_t(j)];
                const bool now =
                    a.active && b.active && a.side == b.side && a.contactBlows[std::size_t(j)] >= 0.0f;
                if (now && !was) {
                    char line[160];
                    std::snprintf(line, sizeof line, "%.0f s: %s (slot %d) and %s (slot %d)",
                                  double(battleTime), cSysFiles::logText(a.name).c_str(), i,
                                  cSysFiles::logText(b.name).c_str(), j);
                    contacts.push_back(line);
                }
                was = now;
            }
        nearest = std::min(nearest, nearestEnemy());
    }
    std::string list;
    for (const std::string& c : contacts)
        list += c + "\n";
    EXPECT_GE(battleTime, kHour) << "the battle ended after " << battleTime << " s, in " << frames
                                 << " frames";
    // The sides have closed: the ships are under way and manoeuvring against each other.
    EXPECT_LT(nearest, nearestAtStart - 1852.0f);
    EXPECT_TRUE(contacts.empty()) << "ships of one side in contact:\n" << list;
    EXPECT_EQ(battle.record.collisions.ownSide, 0) << battle.record.text();
}

// Ulsan's two Japanese divisions (four armoured cruisers, two protected) closed up on courses that cross at
// right angles, at one speed, their leaders 30 and 28 cables from the crossing (on their courses the second
// line's leader runs into the first's third ship), the Russians far off: the division that has the
// other on her starboard side turns away and crosses in the other's wake, the other standing on, and the
// game's collision check finds no contact between them; half an hour on both steam in line ahead again.
TEST_F(HeadlessBattle, TwoDivisionsOfOneSideOnCrossingCoursesPassClearAndKeepFormation) {
    struct crossing {
        const char* what;
        const char* scenario;
        double cruisersCourse; // degrees; the protected cruisers steer north
        bool cruisersGiveWay;
    };
    const crossing cases[] = {{"the cruisers steer east, the others on their starboard bow",
                               "1904_08_14_UlsanCrossingEast", 90.0, true},
                              {"the cruisers steer west, on the others' starboard bow",
                               "1904_08_14_UlsanCrossingWest", 270.0, false}};
    // The scenarios are Ulsan's source changed and written by the generator's own encoder, into a scens
    // folder of this main folder's own.
    const std::string scens = mainFolder->folder + "scens/";
    std::filesystem::remove(std::filesystem::path(mainFolder->folder + "scens"));
    std::filesystem::create_directories(scens);
    const std::string source = std::string(TESSARIN_SOURCE_DIR) + "content/data/";
    const nlohmann::json ulsan =
        nlohmann::json::parse(testsupport::readWholeFile(source + "scens/1904_08_14_Ulsan.json"));
    ASSERT_EQ(ulsan.at("units").size(), 9u);
    for (const crossing& c : cases) {
        nlohmann::json scenario = ulsan;
        nlohmann::json& units = scenario.at("units");
        // The Russian line stopped 145 cables south of the crossing, astern of the line steering north and
        // abeam of the other: over 100 cables from any Japanese ship throughout, out of sight and range,
        // yet near enough that the battle goes on (it ends once the sides are far apart).
        for (int i = 0; i < 3; ++i) {
            nlohmann::json& u = units[std::size_t(i)];
            u["z"] = u["z"].get<double>() - 145.0;
            u["speed"] = 0.0;
        }
        // Each line closed up, two cables from ship to ship, at 15 knots (positions in cables).
        auto line = [&](int first, int last, double course, double lead) {
            const double a = course * 3.141592653589793 / 180.0;
            for (int i = first; i <= last; ++i) {
                nlohmann::json& u = units[std::size_t(i)];
                const double back = lead + 2.0 * (i - first);
                u["x"] = -std::sin(a) * back;
                u["z"] = -std::cos(a) * back;
                u["course"] = course;
                u["speed"] = 15.0;
            }
        };
        line(3, 6, c.cruisersCourse, 30.0);
        line(7, 8, 0.0, 28.0);
        testsupport::writeWholeFile(scens + c.scenario + ".scn",
                                    content::encodeScenario(scenario, source + "ships/"));
    }

    for (const crossing& c : cases) {
        SCOPED_TRACE(c.what);
        headlessBattle battle;
        ASSERT_TRUE(battle.load(c.scenario, 27u));
        const std::string logFile = sysFiles.logFilePath;
        const std::size_t mark = testsupport::readWholeFile(logFile).size();
        const gameSquad& cruisers = gameSides[1].squads[0];
        const gameSquad& others = gameSides[1].squads[1];
        ASSERT_EQ(cruisers.count, 4);
        ASSERT_EQ(others.count, 2);
        const gameSquad& standsOn = c.cruisersGiveWay ? others : cruisers;
        const gameSquad& givesWay = c.cruisersGiveWay ? cruisers : others;
        const cGameOneUnitData& standOnLeader = gameUnits[standsOn.members[0]];
        const float standOnCourse = standOnLeader.physics.courseOrder;
        const float giveWayCourse = gameUnits[givesWay.members[0]].physics.courseOrder;

        // Half an hour of game time at game speed 16.
        float nearest = FLT_MAX, turned = 0.0f, standOnTurned = 0.0f;
        while (battleTime < 1800.0f && !battle.battleOver) {
            battle.step(16.0f);
            for (int a = 0; a < cruisers.count; ++a)
                for (int b = 0; b < others.count; ++b)
                    nearest = std::min(nearest, distanceBetween(gameUnits[cruisers.members[a]],
                                                                gameUnits[others.members[b]]));
            for (int k = 0; k < givesWay.count; ++k)
                turned = std::max(
                    turned, angleBetween(gameUnits[givesWay.members[k]].physics.heading, giveWayCourse));
            standOnTurned =
                std::max(standOnTurned, angleBetween(standOnLeader.physics.heading, standOnCourse));
        }
        std::printf(
            "%s: the lines passed %.0f m apart at the nearest; the line that gave way turned up to %.0f "
            "degrees, the stand-on leader's heading varied by %.1f degrees\n",
            c.what, double(nearest), double(turned / kDegree), double(standOnTurned / kDegree));
        EXPECT_GE(battleTime, 1800.0f);
        std::int64_t fired = 0;
        for (int i = 0; i < unitCount; ++i)
            fired += ShellSys.shellsFiredBy[i];
        EXPECT_EQ(fired, 0) << "the Russians came within range";
        // No contact at all, as the game's collision check saw it.
        EXPECT_EQ(battle.record.collisions.contacts, 0) << battle.record.text();
        EXPECT_EQ(battle.record.collisions.ownSide, 0);
        const std::string log = testsupport::readWholeFile(logFile).substr(mark);
        EXPECT_EQ(log.find("cAppGame::CheckCollision:"), std::string::npos) << log;
        EXPECT_GT(turned, 10.0f * kDegree) << "the line that gives way did not alter course";
        EXPECT_LT(angleBetween(standOnLeader.physics.courseOrder, standOnCourse), 1e-3f)
            << "the stand-on line altered course";
        EXPECT_LT(standOnTurned, 3.0f * kDegree) << "the stand-on leader swung off her course";
        for (const gameSquad* q : {&cruisers, &others}) {
            EXPECT_EQ(q->count, q == &cruisers ? 4 : 2);
            for (int k = 0; k < q->count; ++k)
                EXPECT_TRUE(gameUnits[q->members[k]].tactic.inSquad) << gameUnits[q->members[k]].name;
            EXPECT_EQ(shipstest::expectLineAhead(*q), q->count - 1);
        }
        gametest::resetBattleState();
    }
}

TEST_F(HeadlessBattle, TheSameSeedFightsTheSameBattleToTheBit) {
    const std::string logs = mainFolder->folder + "logs/";
    auto fight = [](std::uint32_t seed, std::string* report) {
        headlessBattle battle;
        if (!battle.load("1904_08_14_Ulsan", seed)) return std::uint64_t(0);
        // Five minutes of game time at game speed 16.
        const int frames = battle.run(300.0f, 16.0f);
        EXPECT_GT(frames, 1000);
        EXPECT_GE(battleTime, 300.0f);
        if (report) *report = battle.writeReport();
        return battle.stateHash();
    };
    std::string reportPath;
    const std::uint64_t first = fight(19040814u, &reportPath);
    ASSERT_NE(first, 0u) << "Ulsan did not load";
    EXPECT_EQ(fight(19040814u, nullptr), first) << "a second battle with the same seed";

    // The report is in the main folder's logs, with every ship of the battle and her state.
    ASSERT_FALSE(reportPath.empty());
    EXPECT_EQ(reportPath.rfind(logs + "battle_1904_08_14_Ulsan_seed19040814", 0), 0u) << reportPath;
    const std::string report = testsupport::readWholeFile(reportPath);
    EXPECT_NE(report.find("Message log"), std::string::npos);
    EXPECT_NE(report.find("fired"), std::string::npos);
    EXPECT_NE(report.find("afloat"), std::string::npos) << report;
    // A second report of the same battle does not overwrite the first.
    headlessBattle again;
    ASSERT_TRUE(again.load("1904_08_14_Ulsan", 19040814u));
    for (int i = 0; i < unitCount; ++i)
        EXPECT_NE(report.find(cSysFiles::logText(gameUnits[i].name)), std::string::npos) << i;
    const std::string second = again.writeReport();
    EXPECT_NE(second, reportPath);
    EXPECT_EQ(testsupport::readWholeFile(reportPath), report);
}

// Two hulls of no mass (a type whose data gives none) that touch: the shares of the push are equal and
// nothing becomes a NaN, whatever the two masses that sum to no positive number.
TEST_F(HeadlessBattle, ShipsWhoseMassesSumToNoPositiveNumberPartEquallyWithoutNaN) {
    headlessBattle battle;
    ASSERT_TRUE(battle.load("1904_08_20_Korsakov", 20u));
    ASSERT_EQ(unitCount, 2);
    cGameOneUnitData& a = gameUnits[0];
    cGameOneUnitData& b = gameUnits[1];
    // The mass the tick takes is the fixed mass of the type and the load she carries.
    const double massA = a.physics.fixedMass, massB = b.physics.fixedMass;
    const float loadA = a.physics.variableLoad, loadB = b.physics.variableLoad;
    const struct { double a, b; } masses[] = {{0.0, 0.0}, {-3000.0, 3000.0}, {-10.0, -10.0}, {0.0, -0.0}};
    for (const auto& m : masses) {
        SCOPED_TRACE(testing::Message() << m.a << " t and " << m.b << " t");
        a.physics.fixedMass = m.a;
        b.physics.fixedMass = m.b;
        a.physics.variableLoad = b.physics.variableLoad = 0.0f;
        // She is laid a few metres abeam of the other, the hulls well into each other, and the tick runs one
        // frame so short that neither sails a measurable way: what moves them is the collision.
        const float shift[3] = {a.position.x + 3.0f - b.position.x, 0.0f, a.position.z - b.position.z};
        b.shiftOrigin(shift);
        const plat::dx::Vector3 beforeA = a.position, beforeB = b.position;
        battle.step(0.001f);
        for (const cGameOneUnitData* s : {&a, &b})
            ASSERT_TRUE(std::isfinite(s->position.x) && std::isfinite(s->position.z) &&
                        std::isfinite(s->worldMatrix._41) && std::isfinite(s->worldMatrix._43));
        EXPECT_EQ(a.collisionPartner, 1) << "no contact";
        const float movedA = std::hypot(a.position.x - beforeA.x, a.position.z - beforeA.z);
        const float movedB = std::hypot(b.position.x - beforeB.x, b.position.z - beforeB.z);
        EXPECT_GT(movedA, 0.1f);
        EXPECT_NEAR(movedA, movedB, 1e-2f * (movedA + movedB)) << "not parted equally";
        // The pushes it gave them, flown through the next frames by hulls of their true mass, leave both on
        // finite courses.
        a.physics.fixedMass = massA;
        b.physics.fixedMass = massB;
        a.physics.variableLoad = loadA;
        b.physics.variableLoad = loadB;
        for (int f = 0; f < 30; ++f)
            battle.step(1.0f);
        EXPECT_EQ(battle.firstNonFiniteShip(), -1);
    }
}

// Shells fired through the tick at a ship in the long steps of game speed 16 (213 m a step at 800 m/s),
// from ranges that put the hull at several places in a step: each strikes her hull where its flight line
// first meets it, and one that falls into the sea short of her, on a line that would go on into her hull
// under water, is a fall in the sea: it names no ship to the gun that fired it, and she takes no hit.
TEST_F(HeadlessBattle, ShellsStrikeTheHullWhereTheirFlightMeetsItAndOneShortOfItFallsInTheSea) {
    namespace dx = plat::dx;
    headlessBattle battle;
    ASSERT_TRUE(battle.load("1904_08_20_Korsakov", 20u));
    const std::int32_t shell = gametest::firstGunShell();
    ASSERT_GE(shell, 0) << "the battle's catalogue has a gun shell";
    const int target = 0;
    const cGameOneUnitData& ship = gameUnits[target];
    ASSERT_TRUE(ship.active);
    const float halfLength = 0.5f * ship.physics.hullLength, halfBeam = 0.5f * ship.physics.beam;
    const std::int32_t none = -1;
    const std::uint8_t no = 0;
    const float depth = 0.0f;
    const double range = 20000.0;
    // A shell at 800 m/s from `from` metres back along the line through the point of her (ship space).
    auto fire = [&](const dx::Vector3& aim, const dx::Vector3& along, float from) {
        // The fragments of the shot before are gone first.
        for (int frame = 0; frame < 60 && ShellSys.inFlight() > 0; ++frame)
            battle.step(16.0f);
        const dx::Vector3 direction = dx::Vec3Normalize(dx::Vec3TransformNormal(along, ship.worldMatrix));
        const dx::Vector3 start = dx::Vec3TransformCoord(aim, ship.worldMatrix) - direction * from;
        const dx::Vector3 v = direction * 800.0f;
        gunnerytest::recorded().hitEffectCalls.clear();
        gunnerytest::recorded().fallsOfShot.clear();
        ShellSys.AddShell(&shell, &start, &v, &v, &none, &none, &no, &no, &depth, &range, 1.0f, &none);
        for (int frame = 0; frame < 8 && gunnerytest::recorded().fallsOfShot.empty(); ++frame)
            battle.step(16.0f);
    };

    struct Shot {
        const char* what;
        float along, height, from; // fore (+) or aft of amidships in half lengths; above the waterline, m
        dx::Vector3 direction;     // ship space: x to starboard, z ahead
    };
    const Shot shots[] = {
        {"from starboard, close", 0.0f, 3.0f, 60.0f, {-1, 0, 0}},
        {"from starboard, at the end of the first step", 0.05f, 3.0f, 205.0f, {-1, 0, 0}},
        {"from starboard, at the start of the second step", -0.05f, 3.0f, 230.0f, {-1, -0.01f, 0}},
        {"from starboard, across two steps", 0.1f, 3.0f, 470.0f, {-1, -0.01f, 0.1f}},
        {"from starboard, in the middle of the second step", -0.1f, 3.0f, 330.0f, {-1, -0.005f, -0.1f}},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.what);
        fire({0.0f, shot.height, shot.along * halfLength}, shot.direction, shot.from);
        ASSERT_FALSE(gunnerytest::recorded().hitEffectCalls.empty()) << "no hit";
        const shellHitEffectCall first = gunnerytest::recorded().hitEffectCalls.front();
        ASSERT_EQ(first.shell.shellType, shell) << "a fragment";
        EXPECT_EQ(first.ship, target)
            << "struck at " << first.hit.point.x << ", " << first.hit.point.y << ", " << first.hit.point.z
            << "; she is at " << ship.position.x << ", " << ship.position.y << ", " << ship.position.z;
        EXPECT_NE(first.hit.meshKind, 7) << "in the sea";
        // Nothing of her lies on the shell's line before the point it struck: the whole line, looked along
        // from 30 m short of that point, meets her first there.
        const dx::Vector3 back = first.hit.point - first.shell.dir * 30.0f;
        const float length = 100.0f;
        const bool sort = true, keepLocal = false;
        cHitList line(256);
        ASSERT_TRUE(
            gameUnits[target].intersectRay(&length, &first.shell.dir, &back, &line, &sort, &keepLocal));
        ASSERT_GT(line.count, 0);
        EXPECT_NEAR(line[0].distance, 30.0f, 0.05f);
    }

    // Into the sea 20 m short of her side, the line going on into her hull 3 m under water amidships.
    const float run = halfBeam + 20.0f;
    const dx::Vector3 aim{0.0f, -3.0f, 0.0f};
    fire(aim, {-run, -3.0f, 0.0f}, 120.0f);
    ASSERT_EQ(gunnerytest::recorded().fallsOfShot.size(), 1u);
    EXPECT_EQ(gunnerytest::recorded().fallsOfShot[0].ship, -1) << "reported as a fall on a ship";
    EXPECT_LT(gunnerytest::recorded().fallsOfShot[0].point.y, 1.0f);
    for (const shellHitEffectCall& call : gunnerytest::recorded().hitEffectCalls)
        EXPECT_NE(call.ship, target) << "she was struck";
}

// A 12-inch/40 turret's round at its greatest elevation falls at the weapon's range, on the arc its flight
// velocity gives; a 12-inch armour-piercing shell at 45 cables pierces a loaded cruiser's belt and the plate
// is tested once.
TEST_F(HeadlessBattle, A12InchShellFliesToItsRangeAndPiercesABeltAt45CablesOnce) {
    headlessBattle battle;
    ASSERT_TRUE(battle.load("1904_08_10_YellowSea", 11u));
    int mount = -1, asamaMount = -1;
    const int firer = shipOfType("Borodino", 1, mount);
    const int asama = shipOfType("Asama", 22, asamaMount);
    ASSERT_GE(firer, 0) << "a ship with a 12-inch/40 turret";
    ASSERT_GE(asama, 0) << "a cruiser with Asama's belt";
    cGameOneUnitData& ship = gameUnits[firer];
    cUnitWeapon& turret = ship.weapons[std::size_t(mount)];
    const weaponRec& weapon = weaponLib.getWeapon(std::uint32_t(turret.weaponId));
    const barrelRec& barrel = weaponLib.getBarrel(std::uint32_t(weapon.barrelId));
    ASSERT_NEAR(barrel.muzzleVelocity, 792.0f, 1.0f) << "the 12-inch/40's catalogue record";

    // ---- The turret's round at its greatest elevation, as the mount launches it.
    for (int frame = 0; frame < 600 && turret.loadedShell < 0; ++frame)
        battle.step(1.0f);
    ASSERT_GE(turret.loadedShell, 0) << "the turret is loaded";
    gunnerytest::recorded().cleared();
    for (cUnitBarrel& b : turret.barrels)
        b.elevation = b.orderedElevation = weapon.maxElevation;
    const std::int32_t before = ShellSys.shlnew.count;
    ASSERT_GE(turret.fire(ship, mount, 10.0f), 1) << "the laid turret fires";
    std::vector<cOneShell> rounds;
    for (std::int32_t k = before; k < ShellSys.shlnew.count; ++k)
        if (ShellSys.shlnew[k].firerShip == firer && ShellSys.shlnew[k].firerWeapon == mount)
            rounds.push_back(ShellSys.shlnew[k]);
    ASSERT_FALSE(rounds.empty());
    // The speed whose vacuum arc reaches the weapon's range at its greatest elevation.
    const float flight = std::sqrt(float(weapon.range) * kGravity / std::sin(2.0f * weapon.maxElevation));
    auto fallen = [&](std::int32_t ship, std::int32_t weaponIndex) {
        std::size_t n = 0;
        for (const shellFallOfShot& f : gunnerytest::recorded().fallsOfShot)
            n += f.firerShip == ship && f.firerWeapon == weaponIndex ? 1 : 0;
        return n;
    };
    for (int frame = 0; frame < 400 && fallen(firer, mount) < rounds.size(); ++frame)
        battle.step(16.0f);
    for (const cOneShell& round : rounds) {
        const float speed = dx::Vec3Length(round.vel);
        // The mount's spread of a round's speed: 0.95 to 1.01 of its flight velocity.
        EXPECT_GT(speed, 0.949f * flight);
        EXPECT_LT(speed, 1.011f * flight);
        const shellHitEffectCall* sea = nullptr;
        for (const shellHitEffectCall& c : gunnerytest::recorded().hitEffectCalls)
            if (c.shell.launchPos == round.launchPos && c.shell.shellType == round.shellType &&
                c.hit.meshKind == 7)
                sea = &c;
        ASSERT_NE(sea, nullptr) << "the round falls into the sea";
        const dx::Vector3 fell = sea->hit.point;
        const float range = std::hypot(fell.x - round.launchPos.x, fell.z - round.launchPos.z);
        const dx::Vector3 v = sea->shell.vel;
        const float angle = std::atan2(-v.y, std::hypot(v.x, v.z));
        float arcRange = 0.0f, arcAngle = 0.0f;
        vacuumFall(round.launchPos, round.vel, fell.y, arcRange, arcAngle);
        std::printf("12-inch/40 at %.1f deg: %.0f m/s, falls at %.0f m (catalogue %.0f m) at %.2f deg\n",
                    double(weapon.maxElevation / kDegree), double(speed), double(range), weapon.range,
                    double(angle / kDegree));
        // On the vacuum arc of its speed, and at the catalogue's range for the flight velocity.
        EXPECT_NEAR(range, arcRange, 0.003f * arcRange);
        EXPECT_NEAR(angle, arcAngle, 0.1f * kDegree);
        const float scaled = range * (flight / speed) * (flight / speed);
        EXPECT_NEAR(scaled, float(weapon.range), 0.01f * float(weapon.range));
        EXPECT_NEAR(angle, weapon.maxElevation, 0.5f * kDegree);
    }

    // ---- A 12-inch armour-piercing shell at 45 cables, square on Asama's belt amidships.
    const std::int32_t ap = 1;
    const shellRec& apShell = weaponLib.getShell(ap);
    ASSERT_EQ(apShell.kind, 3);
    ASSERT_NEAR(apShell.calibre, 305.0f, 0.1f);
    const cGameOneUnitData& target = gameUnits[asama];
    const float distance = 45.0f * kCable, muzzleHeight = 10.0f;
    // Where the belt will be when the shell gets there: she holds her course and speed meanwhile. The flat
    // arc from a muzzle 10 m up to 0.6 m above her waterline.
    const float heading = target.physics.heading;
    const dx::Vector3 side = dx::Vec3TransformNormal({1, 0, 0}, target.worldMatrix);
    const dx::Vector3 beam = dx::Vec3Normalize({side.x, 0.0f, side.z});
    const dx::Vector3 here =
        dx::Vec3TransformCoord({0.5f * target.physics.beam, 0.6f, 0.0f}, target.worldMatrix);
    const float a = kGravity * distance * distance / (2.0f * flight * flight);
    const float drop = muzzleHeight - here.y;
    const float slope = (distance - std::sqrt(distance * distance - 4.0f * a * (a - drop))) / (2.0f * a);
    const float elevation = std::atan(slope);
    const float time = distance / (flight * std::cos(elevation));
    const dx::Vector3 belt = here + target.physics.velocity * time;
    const dx::Vector3 from(belt.x + beam.x * distance, muzzleHeight, belt.z + beam.z * distance);
    const dx::Vector3 velocity =
        (-beam * std::cos(elevation) + dx::Vector3(0, std::sin(elevation), 0)) * flight;
    const std::int32_t none = -1;
    const std::uint8_t no = 0;
    const float barrelLength = 12.0f;
    const double weaponRange = weapon.range;
    for (int frame = 0; frame < 200 && ShellSys.inFlight() > 0; ++frame)
        battle.step(16.0f);
    gunnerytest::recorded().cleared();
    const std::size_t mark = testsupport::readWholeFile(sysFiles.logFilePath).size();
    ShellSys.AddShell(&ap, &from, &velocity, &velocity, &none, &none, &no, &no, &barrelLength, &weaponRange,
                      barrel.strikeFactor(), &none);
    for (int frame = 0; frame < 200 && fallen(-1, -1) == 0; ++frame)
        battle.step(16.0f);
    EXPECT_LT(std::fabs(normalizeAnglePi(target.physics.heading - heading, true)), 1.0f * kDegree)
        << "she held her course while the shell flew";

    std::vector<shellHitEffectCall> hits;
    for (const shellHitEffectCall& c : gunnerytest::recorded().hitEffectCalls)
        if (c.shell.shellType == ap && c.shell.firerShip == -1) hits.push_back(c);
    ASSERT_FALSE(hits.empty()) << "the shell struck nothing";
    const shellHitEffectCall& first = hits.front();
    ASSERT_EQ(first.ship, asama) << "first struck at " << first.hit.point.x << ", " << first.hit.point.y
                                 << ", " << first.hit.point.z;
    ASSERT_EQ(first.hit.meshKind, 1) << "the belt";
    EXPECT_EQ(std::lround(first.hit.armourThickness), 178);
    // Square across her beam: the angle to the plate is the hull's slope there and the shell's fall.
    EXPECT_GT(first.hit.cosine, 0.7f);
    EXPECT_EQ(first.armourTested, 1);
    EXPECT_EQ(first.passed, 1) << "pierced";
    // The plate is tested once: the shell's next blows are inside her, none on that plate again.
    int beltTests = 0;
    for (const shellHitEffectCall& c : hits)
        beltTests += c.armourTested && c.ship == asama && std::lround(c.hit.armourThickness) == 178 ? 1 : 0;
    EXPECT_EQ(beltTests, 1);
    ASSERT_GE(hits.size(), 2u);
    EXPECT_EQ(hits[1].ship, asama) << "on into her";
    EXPECT_EQ(hits[1].armourTested, 0);

    // It strikes at the muzzle velocity less the share its range takes, and pierces what the formula gives.
    const float strike = first.shell.strikeSpeed;
    const float expected = barrel.muzzleVelocity * (1.0f - 0.5f * std::sqrt(distance / float(weapon.range)));
    EXPECT_NEAR(strike, expected, 0.02f * expected);
    const float p =
        cShellsArray::Penetration(first.hit.cosine, strike, first.hit.armourClass, apShell.weightRoot,
                                  apShell.calibreTerm, apShell.option0, apShell.option1);
    EXPECT_EQ(apShell.option0, 1) << "a forged steel shell";
    EXPECT_EQ(apShell.option1, 1) << "capped";
    EXPECT_GT(p, 178.0f);
    // Its own lines among those of the battle's guns: by its striking speed.
    char speedText[32];
    std::snprintf(speedText, sizeof speedText, "%0.1f ", double(strike));
    std::vector<std::string> lines;
    for (const std::string& line :
         penetrationLines(testsupport::readWholeFile(sysFiles.logFilePath).substr(mark)))
        if (line.find(speedText) != std::string::npos) lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u) << "one penetration line for the one plate";
    std::printf(
        "at 45 cables: strikes at %.0f m/s, falls at %.2f deg, pierces up to %.0f mm\n%s\n", double(strike),
        double(std::atan2(-first.shell.vel.y, std::hypot(first.shell.vel.x, first.shell.vel.z)) / kDegree),
        double(p), lines[0].c_str());
    char figure[32];
    std::snprintf(figure, sizeof figure, "< %d ", int(p));
    EXPECT_NE(lines[0].find(figure), std::string::npos) << lines[0];
    for (const int id : {219, 220, 197}) {
        const std::string text = cSysFiles::logText(getUIText(id));
        EXPECT_FALSE(text.empty()) << id;
        EXPECT_NE(lines[0].find(text), std::string::npos) << id << ": " << lines[0];
    }
}
