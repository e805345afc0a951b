// Fire direction and the mounts in battles fought by the game's own loader and tick: a lone ship fires, ships
// closing several enemies hold their targets and range in, linked guns fire on a fresh aim at game speed 16,
// a post gone long is brought back, a submerged tube fires, and a listing ship keeps firing.
#include "common/gunnery/cShellsArray.h"
#include "common/gunnery/mountMath.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "game/app/headlessBattle.h"
#include "tests/app/HeadlessBattleFixture.h"
#include "tests/gunnery/ShellsRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

namespace dx = plat::dx;
using mountmath::weaponOf;

class GunneryBattle : public gametest::HeadlessBattleFixture {
  protected:
    GunneryBattle() : HeadlessBattleFixture("gunnery-battle-main") {}
};

// A fall of shot of a gun as a spotter sees it: how far beyond the target (negative short) and how far
// to one side of the line of fire it fell, with what fired it.
struct spottedFall {
    int ship = -1, mount = -1, target = -1;
    bool linked = false; // the mount fought the post's target on its setting
    float over = 0.0f, aside = 0.0f;
};

// The falls of the ships' guns since the last call, measured against each firer's target as it stands.
std::vector<spottedFall> takeFalls() {
    std::vector<spottedFall> out;
    gunnerytest::shellsRecorder& recorder = gunnerytest::recorded();
    for (const shellFallOfShot& f : recorder.fallsOfShot) {
        if (f.firerShip < 0 || f.firerShip >= kMaxUnits || f.firerWeapon < 0 || f.shellType <= 0) continue;
        const cGameOneUnitData& s = gameUnits[f.firerShip];
        if (f.firerWeapon >= int(s.weapons.size())) continue;
        const cUnitWeapon& w = s.weapons[std::size_t(f.firerWeapon)];
        const int t = w.target >= 0 ? w.target : s.fireControl.target;
        if (weaponOf(w).kind != 0 || t < 0 || !gameUnits[t].active) continue;
        const dx::Vector3 line = gameUnits[t].position - s.position, fell = f.point - s.position;
        const float range = std::hypot(line.x, line.z);
        if (!(range > 1.0f)) continue;
        const float ux = line.x / range, uz = line.z / range;
        spottedFall fall;
        fall.ship = f.firerShip;
        fall.mount = f.firerWeapon;
        fall.target = t;
        fall.linked = w.centrallyDirected && w.onTarget && t == s.fireControl.target;
        fall.over = fell.x * ux + fell.z * uz - range;
        fall.aside = std::fabs(fell.x * uz - fell.z * ux);
        out.push_back(fall);
    }
    recorder.cleared();
    return out;
}

float median(std::vector<float> v) {
    if (v.empty()) return 0.0f;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

float mean(const std::vector<float>& v) {
    double sum = 0.0;
    for (float x : v)
        sum += x;
    return v.empty() ? 0.0f : float(sum / double(v.size()));
}

constexpr float kStraddle = 46.3f; // m

} // namespace

// Off Korsakov the player's Novik is the one ship of her file's squadron: in the battle she is in no
// squadron, as a squadron of one is none, but she was given her orders and fights; the fire of the enemy
// cruiser is answered.
TEST_F(GunneryBattle, ALoneShipOfAFilesSquadronOfOneFires) {
    headlessBattle battle;
    ASSERT_TRUE(battle.load("1904_08_20_Korsakov", 20u));
    const int novik = battle.focusedUnit;
    ASSERT_GE(novik, 0);
    ASSERT_EQ(gameScenario.units[std::size_t(novik)].squad, 0) << "the file puts her in a squadron";
    ASSERT_EQ(gameUnits[novik].squadIndex, -1) << "a squadron of one is none in the battle";
    int falls = 0;
    while (battleTime < 1200.0f && !battle.battleOver && falls == 0 && gameUnits[novik].active) {
        battle.run(30.0f, 16.0f);
        for (const spottedFall& f : takeFalls())
            if (f.ship == novik) ++falls;
    }
    EXPECT_GT(ShellSys.shellsFiredBy[novik], 0) << "she never fired in " << battleTime << " s";
    EXPECT_GT(falls, 0) << "none of her shells fell near her target";
}

// Off Ulsan an armoured cruiser of the enemy line, holed below the waterline on her port side once she is in
// action, lists as her room fills. Her guns are laid for the heel (the solution is turned into her frame) and
// only the roll about it would move the sights: listing 3 degrees and more, steady, with an enemy in the arcs
// and reach of her guns, she fights on.
TEST_F(GunneryBattle, AShipWithASteadyListFires) {
    headlessBattle battle;
    ASSERT_TRUE(battle.load("1904_08_14_Ulsan", 19040814u));
    int cruiser = -1;
    for (int i = 0; i < unitCount && cruiser < 0; ++i)
        if (gameScenario.units[std::size_t(i)].shipFileName == "Asama") cruiser = i;
    ASSERT_GE(cruiser, 0);
    cGameOneUnitData& ship = gameUnits[cruiser];
    cUnitPhisic& p = ship.physics;
    while (ShellSys.shellsFiredBy[cruiser] == 0 && battleTime < 600.0f) {
        battle.run(10.0f, 8.0f);
        takeFalls();
    }
    ASSERT_GT(ShellSys.shellsFiredBy[cruiser], 0) << "she is not in action";

    // Her smallest room below the waterline on the port side, holed as a shell at the waterline holes it.
    const cUnitCompartment* room = nullptr;
    auto volume = [](const cUnitCompartment& r) {
        const dx::Vector3 d = r.corners[7] - r.corners[0];
        return d.x * d.y * d.z;
    };
    for (const cUnitCompartment& r : p.compartments)
        if (r.corners[0].y < -0.5f && r.corners[7].x <= 0.01f && (!room || volume(r) < volume(*room)))
            room = &r;
    ASSERT_NE(room, nullptr);
    const std::uint8_t kind = room->kind, none = 0;
    const std::int32_t number = room->number, noNumber = -1;
    const bool through = false;
    const float size = 0.3f;
    const dx::Vector3 at{room->corners[0].x, 0.5f * room->corners[0].y, room->centre.z};
    const dx::Vector3 normal{-1.0f, 0.0f, 0.0f};
    ASSERT_TRUE(p.addHole(&kind, &number, &none, &noNumber, &at, &normal, &through, &size));

    // While the list stands at 3 to 6 degrees, the hull barely rolls about it and a gun of hers holds an
    // enemy in its arcs and reach, her guns keep firing.
    constexpr float kDegree = 0.017453292f;
    int listedShots = 0;
    float listedSeconds = 0.0f, most = 0.0f;
    while (battleTime < 2400.0f && ship.active && std::fabs(p.damageHeel) < 6.0f * kDegree) {
        const int before = ShellSys.shellsFiredBy[cruiser];
        const float start = battleTime;
        battle.step(8.0f);
        takeFalls();
        const float list = std::fabs(p.damageHeel);
        const float motion = std::fabs(p.roll - p.damageHeel - p.turnHeel);
        const bool engaged = std::any_of(ship.weapons.begin(), ship.weapons.end(), [](const cUnitWeapon& w) {
            return weaponOf(w).kind == 0 && !w.outOfAction && w.target >= 0;
        });
        if (list >= 3.0f * kDegree && motion < 0.25f * kDegree && engaged) {
            listedShots += ShellSys.shellsFiredBy[cruiser] - before;
            listedSeconds += battleTime - start;
            most = std::max(most, list);
        }
    }
    std::printf("%s listed 3 to %.1f degrees with an enemy in reach for %.0f s: %d rounds fired\n",
                ship.name.c_str(), double(most / kDegree), double(listedSeconds), listedShots);
    ASSERT_GT(listedSeconds, 60.0f) << "she never listed steadily by 3 degrees with an enemy in reach";
    EXPECT_GT(listedShots, 0) << "silent for " << listedSeconds << " s at a list of up to " << most / kDegree
                              << " degrees";
}

// Off Ulsan at game speed 16 the two lines close, each ship with several enemies at much the same range. A
// check's interval is half a minute of the battle, so any contact looks nearer than a range taken a check
// earlier: each ship holds her target, ranges on it and fights it. The guns linked to the post are laid on
// the setting in the step they fire, and their falls lie as close to the line of fire as those of a gun
// laying for itself.
TEST_F(GunneryBattle, ShipsClosingSeveralEnemiesHoldTheirTargetsRangeInAndFireOnAFreshAim) {
    // The range inside which the armoured cruisers' guns fought off Ulsan.
    constexpr float kFightingRange = 8000.0f;
    headlessBattle battle;
    ASSERT_TRUE(battle.load("1904_08_14_Ulsan", 19040814u));
    int changes[kMaxUnits] = {}, last[kMaxUnits], enemies[kMaxUnits] = {};
    bool rangedIn[kMaxUnits] = {};
    std::fill(std::begin(last), std::end(last), -1);
    std::vector<float> linkedAside, aloneAside;
    while (battleTime < 900.0f && !battle.battleOver) {
        battle.step(16.0f);
        for (int i = 0; i < unitCount; ++i) {
            const cGameOneUnitData& u = gameUnits[i];
            if (!u.active) continue;
            const int t = u.fireControl.target;
            if (t >= 0 && last[i] >= 0 && t != last[i]) ++changes[i];
            if (t >= 0) last[i] = t;
            rangedIn[i] = rangedIn[i] || u.gunnery.rangedIn;
            int near = 0;
            for (int k = 0; k < u.contactCount; ++k)
                if (u.contacts[std::size_t(k)].distance < kFightingRange) ++near;
            enemies[i] = std::max(enemies[i], near);
        }
        for (const spottedFall& f : takeFalls())
            (f.linked ? linkedAside : aloneAside).push_back(f.aside);
    }
    int closing = 0;
    for (int i = 0; i < unitCount; ++i) {
        const cGameOneUnitData& u = gameUnits[i];
        if (!u.ownTargetChoice || enemies[i] < 2 || !u.centralFireDirection) continue;
        ++closing;
        SCOPED_TRACE(u.name);
        std::printf("%s: %d enemies within 8 km, target changed %d times, ranged in %d\n", u.name.c_str(),
                    enemies[i], changes[i], int(rangedIn[i]));
        EXPECT_LE(changes[i], 2) << "her target changed at " << changes[i] << " checks";
        EXPECT_TRUE(rangedIn[i]) << "never ranged in";
    }
    EXPECT_GE(closing, 4);
    ASSERT_GT(linkedAside.size(), 50u);
    ASSERT_GT(aloneAside.size(), 50u);
    const float linked = median(linkedAside), alone = median(aloneAside);
    std::printf("falls aside of the line of fire, median: linked %.0f m (%zu), laying alone %.0f m (%zu)\n",
                double(linked), linkedAside.size(), double(alone), aloneAside.size());
    EXPECT_LT(linked, 2.0f * alone + 10.0f);
}

// A post that has ranged in and then gone 700 m long (its setting run out by a bad rate) sees its falls over
// by much more than the target's length: it ranges again, and brings its falls back to straddle the target.
TEST_F(GunneryBattle, APostRangedIn700mLongIsBroughtBackWithinTheStraddle) {
    headlessBattle battle;
    ASSERT_TRUE(battle.load("1904_08_14_Ulsan", 19040814u));
    int post = -1;
    while (post < 0 && battleTime < 900.0f && !battle.battleOver) {
        battle.run(5.0f, 16.0f);
        takeFalls();
        for (int i = 0; i < unitCount && post < 0; ++i)
            if (gameUnits[i].active && gameUnits[i].gunnery.rangedIn && gameUnits[i].side != playerSide)
                post = i;
    }
    ASSERT_GE(post, 0) << "no post ranged in";
    cGameOneUnitData& ship = gameUnits[post];
    cUnitFireControl& fc = ship.fireControl;
    const int target = fc.target;
    fc.rangeSetting += 700.0f;

    // The falls of her linked guns on that target, by the minute.
    std::vector<std::vector<float>> overByMinute(1);
    bool rangedAgain = false, reRanged = false;
    int longFalls = 0;
    const float start = battleTime;
    while (battleTime - start < 600.0f && ship.active && gameUnits[target].active && fc.target == target) {
        battle.step(16.0f);
        reRanged = reRanged || ship.gunnery.centralFireActive;
        rangedAgain = rangedAgain || (reRanged && !ship.gunnery.centralFireActive && ship.gunnery.rangedIn);
        const std::size_t minute = std::size_t((battleTime - start) / 60.0f);
        if (overByMinute.size() <= minute) overByMinute.resize(minute + 1);
        for (const spottedFall& f : takeFalls()) {
            if (f.ship != post || !f.linked || f.target != target) continue;
            overByMinute[minute].push_back(f.over);
            if (f.over > 500.0f) ++longFalls;
        }
    }
    for (std::size_t m = 0; m < overByMinute.size(); ++m)
        std::printf("minute %zu: %zu falls, mean %.0f m over\n", m, overByMinute[m].size(),
                    double(mean(overByMinute[m])));
    ASSERT_GE(overByMinute.size(), 5u) << "the fight ended after " << battleTime - start << " s";
    EXPECT_GT(longFalls, 0) << "no fall was long";
    EXPECT_TRUE(reRanged) << "the post did not range again";
    EXPECT_TRUE(rangedAgain) << "the post did not range in again";
    // The last minutes' falls straddle the target again, some short and some over, and lie about it within
    // what the post lets pass without ranging afresh: three half lengths short, two over.
    std::vector<float> late;
    for (std::size_t m = overByMinute.size() - 3; m < overByMinute.size(); ++m)
        late.insert(late.end(), overByMinute[m].begin(), overByMinute[m].end());
    ASSERT_GT(late.size(), 4u);
    EXPECT_LT(*std::min_element(late.begin(), late.end()), 0.0f) << "none short";
    EXPECT_GT(*std::max_element(late.begin(), late.end()), 0.0f) << "none over";
    const float half = gameUnits[target].physics.halfLength;
    EXPECT_GT(mean(late), -3.0f * half);
    EXPECT_LT(mean(late), 2.0f * half);
}

// A submerged tube has no model and so no crew place: its crew stands below decks, unseen. With an enemy
// cruiser on the beam within the tube's reach, the second Gromoboi off Ulsan sends a torpedo from one.
TEST_F(GunneryBattle, ASubmergedTubeOfGromoboiFiresATorpedo) {
    headlessBattle battle;
    ASSERT_TRUE(battle.load("1904_08_14_Ulsan", 19040814u));
    int gromoboi = -1, enemy = -1;
    for (int i = 0; i < unitCount; ++i) {
        const std::string& type = gameScenario.units[std::size_t(i)].shipFileName;
        // Not the player's flagship: the ship's own officers set her torpedoes.
        if (type == "Gromoboi" && i != battle.focusedUnit && gromoboi < 0) gromoboi = i;
        if (type == "Asama" && enemy < 0) enemy = i;
    }
    ASSERT_GE(gromoboi, 0);
    ASSERT_GE(enemy, 0);
    cGameOneUnitData& ship = gameUnits[gromoboi];
    std::vector<int> tubes;
    for (std::size_t k = 0; k < ship.weapons.size(); ++k)
        if (weaponOf(ship.weapons[k]).kind == 1 && !ship.weapons[k].model) tubes.push_back(int(k));
    ASSERT_FALSE(tubes.empty()) << "she has no submerged tube";
    for (int k : tubes) {
        EXPECT_FALSE(ship.weapons[std::size_t(k)].crewSlots.empty()) << "tube " << k << " has no crew";
        EXPECT_EQ(ship.weapons[std::size_t(k)].disabled, 0) << "tube " << k;
    }

    // The enemy cruiser laid 500 m on her starboard beam, on her course.
    const float h = ship.physics.heading;
    const dx::Vector3 beam{std::cos(h), 0.0f, -std::sin(h)};
    const dx::Vector3 to = ship.position + beam * 500.0f - gameUnits[enemy].position;
    const float shift[3] = {to.x, 0.0f, to.z};
    gameUnits[enemy].shiftOrigin(shift);
    bool inWater = false;
    while (!inWater && battleTime < 600.0f && ship.active && !battle.battleOver) {
        battle.step(2.0f);
        takeFalls();
        for (std::int32_t s = 0; s < ShellSys.shl.count && !inWater; ++s) {
            const cOneShell& shell = ShellSys.shl[s];
            inWater = shell.shellType > 0 && shell.torpedo && shell.firerShip == gromoboi &&
                      std::find(tubes.begin(), tubes.end(), shell.firerWeapon) != tubes.end();
        }
    }
    EXPECT_TRUE(inWater) << "no torpedo from a submerged tube in " << battleTime << " s";
}
