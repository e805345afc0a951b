// Shells of the catalogue in a battle loaded by the game's own loader and flown by its tick: a 12-inch/40
// turret's round at its greatest elevation falls at the weapon's range, on the arc its flight velocity gives,
// and a 12-inch armour-piercing shell at 45 cables pierces a loaded cruiser's belt, tested once for the
// plate.
#include "common/core/cSysFiles.h"
#include "common/core/uiTextTable.h"
#include "common/gunnery/cShellsArray.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/cUnitPhisic.h"
#include "common/ships/libWeapons.h"
#include "game/app/headlessBattle.h"
#include "game/ui/appGlobals.h"
#include "tests/app/BattleState.h"
#include "tests/app/ScratchMainFolder.h"
#include "tests/gunnery/ShellsRecorder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace dx = plat::dx;

constexpr float kGravity = 9.80665f;
constexpr float kCable = 185.2f; // m
constexpr float kDegree = 0.017453292f;

class ShellsInBattle : public ::testing::Test {
  protected:
    void SetUp() override {
        mainFolder.emplace("shells-main",
                           std::initializer_list<const char*>{"models", "data", "effects", "scens"});
        loadTextTable();
    }
    void TearDown() override {
        gametest::resetBattleState();
        gameSpeed = gameSpeedSaved = 1.0f;
        mainFolder.reset();
    }
    std::optional<gametest::ScratchMainFolder> mainFolder;
};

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

TEST_F(ShellsInBattle, A12InchShellFliesToItsRangeAndPiercesABeltAt45CablesOnce) {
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
