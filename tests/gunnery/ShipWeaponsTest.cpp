// The gunnery's part of the ship record: the weapon summary, the shell choice for every gun, the
// broadside course and the engage range.
#include <gtest/gtest.h>

#include "common/sea/cGameEnvironment.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/libWeapons.h"

namespace {

// TearDown erases exactly these ids from the shared weapon library, so every record SetUp adds
// must use one of them.
constexpr float kPi = 3.1415927f;
constexpr std::uint32_t kGun = 9101, kTube = 9102, kGunBarrel = 903, kTubeBarrel = 904;
constexpr std::uint32_t kShellAP = 9105, kShellHE = 9106, kTorpedo = 9107;

// Every test here works on globals (weaponLib, gameUnits slots 40 and 41,
// gameEnvironment.visibility), so SetUp writes the records each test needs and TearDown takes them
// away again.
class ShipWeapons : public ::testing::Test {
  protected:
    void SetUp() override {
        weaponRec gun;
        gun.id = kGun;
        gun.kind = 0;
        gun.traverseClass = 2;
        gun.barrelId = kGunBarrel;
        gun.range = 10000.0;
        gun.extendedRange = 11000.0;
        gun.reducedRange = 6600.0;
        weaponLib.weapons[kGun] = gun;
        // The tube is the gun's record with id, kind and barrel changed, so both share the
        // traverse class and the three ranges.
        weaponRec tube = gun;
        tube.id = kTube;
        tube.kind = 1;
        tube.barrelId = kTubeBarrel;
        weaponLib.weapons[kTube] = tube;
        barrelRec gb;
        gb.id = kGunBarrel;
        // The gun barrel can take the AP and HE shells and the tube barrel only the torpedo;
        // setShellType picks among these.
        gb.usableShells = {std::int32_t(kShellAP), std::int32_t(kShellHE)};
        weaponLib.barrels[kGunBarrel] = gb;
        barrelRec tb;
        tb.id = kTubeBarrel;
        tb.usableShells = {std::int32_t(kTorpedo)};
        weaponLib.barrels[kTubeBarrel] = tb;
        shellRec ap, he, torpedo;
        ap.id = kShellAP;
        ap.kind = 3;
        ap.weight = 386.0f;
        ap.charge = 6.0f;
        // HE is a copy of AP that differs only in id and kind, so weight and charge are the same.
        he = ap;
        he.id = kShellHE;
        he.kind = 5;
        torpedo.id = kTorpedo;
        torpedo.kind = 9;
        torpedo.firstRunRange = 600.0f;
        torpedo.secondRunRange = 2000.0f;
        torpedo.weight = 430.0f;
        torpedo.charge = 64.0f;
        weaponLib.shells[kShellAP] = ap;
        weaponLib.shells[kShellHE] = he;
        weaponLib.shells[kTorpedo] = torpedo;
        // A slot's gunnery flags live across clears until a scenario prepares it again.
        gameUnits[40].gunnery = unitGunneryFlags{};
        // Saved so TearDown can put back the global value the test overwrites.
        savedVisibility = gameEnvironment.visibility;
        gameEnvironment.visibility = 1.0f;
    }
    void TearDown() override {
        for (std::uint32_t id : {kGun, kTube})
            weaponLib.weapons.erase(id);
        for (std::uint32_t id : {kGunBarrel, kTubeBarrel})
            weaponLib.barrels.erase(id);
        for (std::uint32_t id : {kShellAP, kShellHE, kTorpedo})
            weaponLib.shells.erase(id);
        // Both slots are cleared because the tests change both.
        for (int i : {40, 41})
            gameUnits[i].Clear();
        gameEnvironment.visibility = savedVisibility;
    }
    // Builds a manned mount and pushes it onto the unit. The reference it returns holds only until
    // the next addMount, since push_back may move the elements.
    static cUnitWeapon& addMount(cGameOneUnitData& u, std::uint32_t weapon, std::uint8_t bits,
                                 float arcStart = 0, float arcEnd = 0) {
        cUnitWeapon w;
        w.weaponId = std::int32_t(weapon);
        // Any weapon other than kGun gets the tube barrel.
        w.barrelId = std::int32_t(weapon == kGun ? kGunBarrel : kTubeBarrel);
        w.directionBits = bits;
        w.arcs[0] = arcStart;
        w.arcs[1] = arcEnd;
        w.manned = 1;
        w.magazine = 0;
        u.weapons.push_back(std::move(w));
        return u.weapons.back();
    }
    // Ship 40 of side 0 with a target, ship 41 of side 1, ahead.
    void targetAhead() {
        // Only side, activity and target are set; the broadside test sets fireControl.bearing
        // itself.
        gameUnits[40].active = gameUnits[41].active = 1;
        gameUnits[40].side = 0;
        gameUnits[41].side = 1;
        gameUnits[40].fireControl.target = 41;
    }
    float savedVisibility = 0.0f;
};

TEST_F(ShipWeapons, ClassifyCountsGunsAndTubesByDirection) {
    cGameOneUnitData& u = gameUnits[40];
    // The two guns get class bytes 1 and 2; their direction comes from directionBits, while the
    // tubes below have bits 0 and are placed by their arcs in radians.
    addMount(u, kGun, 0x01).classByte = 1;
    addMount(u, kGun, 0x04).classByte = 2;
    addMount(u, kTube, 0, -0.2f, 0.2f);                     // bow
    addMount(u, kTube, 0, 60 * kPi / 180, 120 * kPi / 180); // starboard
    u.classifyWeapons();
    EXPECT_EQ(u.summaryWords[0], 2);
    EXPECT_EQ(u.summaryWords[1], 2);
    // Numbering is per kind: the guns come out as 1 and 2 and the tubes as 0 and 1.
    EXPECT_EQ(u.weapons[0].numberInKind, 1);
    EXPECT_EQ(u.weapons[1].numberInKind, 2);
    EXPECT_EQ(u.weapons[2].numberInKind, 0);
    EXPECT_EQ(u.weapons[3].numberInKind, 1);
    // The class bytes of the tubes are derived from their arcs, since classifyWeapons overwrites
    // them.
    EXPECT_EQ(u.weapons[2].classByte, 0x10);
    EXPECT_EQ(u.weapons[3].classByte, 0x40);
    // Gun class byte 1 sets index 0 and class byte 2 sets index 1; the bow tube sets direction 0
    // and the starboard tube sets direction 2.
    EXPECT_EQ(u.gunnery.hasGunClass[0], 1);
    EXPECT_EQ(u.gunnery.hasGunClass[1], 1);
    EXPECT_EQ(u.gunnery.hasGunClass[2], 0);
    EXPECT_EQ(u.gunnery.hasTubeDirection[0], 1);
    EXPECT_EQ(u.gunnery.hasTubeDirection[1], 0);
    EXPECT_EQ(u.gunnery.hasTubeDirection[2], 1);
    EXPECT_EQ(u.gunnery.tubePresent[1], 1);
    // It is 1 with two guns mounted, so it is checked as a flag, not a count.
    EXPECT_EQ(u.gunnery.usableGuns, 1);
    EXPECT_EQ(u.gunnery.bothSpeedSettings, 1);
    // No mounts: everything cleared, the counts kept.
    cGameOneUnitData& bare = gameUnits[41];
    // These values are preset so the test shows that a ship with no mounts has its flags reset
    // while its summary words stay as they were.
    bare.summaryWords[1] = 7;
    bare.gunnery.hasGuns = 1;
    bare.classifyWeapons();
    EXPECT_EQ(bare.gunnery.hasGuns, 0);
    EXPECT_EQ(bare.summaryWords[1], 7);
}

TEST_F(ShipWeapons, SetShellTypeLetsEveryGunChoose) {
    cGameOneUnitData& u = gameUnits[40];
    u.magazines.resize(1);
    // The second argument matches each shell's kind (3 for AP, 5 for HE), and that kind is what
    // the wanted type selects.
    u.magazines[0].add(std::int32_t(kShellAP), 3, 50);
    u.magazines[0].add(std::int32_t(kShellHE), 5, 50);
    addMount(u, kGun, 0x01);
    addMount(u, kTube, 0x01);
    std::int32_t type = 3;
    u.setShellType(&type);
    EXPECT_EQ(u.wantedShellType, 3);
    EXPECT_EQ(u.weapons[0].chosenShell, std::int32_t(kShellAP));
    EXPECT_EQ(u.weapons[1].chosenShell, 0); // tubes keep theirs
    type = 5;
    u.setShellType(&type);
    EXPECT_EQ(u.weapons[0].chosenShell, std::int32_t(kShellHE));
    // With the only magazine flooded, no shell of the wanted kind can be reached, so the gun's
    // choice becomes -1.
    u.magazines[0].flooded = 1;
    u.setShellType(&type);
    EXPECT_EQ(u.weapons[0].chosenShell, -1);
}

TEST_F(ShipWeapons, BroadsideTurnsTheStrongerSideToTheTarget) {
    cGameOneUnitData& u = gameUnits[40];
    targetAhead();
    u.physics.courseOrder = 1.0f;
    // With no mounts the course order comes back unchanged.
    EXPECT_FLOAT_EQ(u.getBroadsideCourse(), 1.0f); // no usable weapons
    for (int i = 0; i < 3; ++i)
        addMount(u, kGun, 0x04).loadedShell = std::int32_t(kShellAP); // starboard battery
    addMount(u, kGun, 0x40).loadedShell = std::int32_t(kShellAP);
    u.classifyWeapons();
    // Course 1.0 and bearing 0.5 give a relative bearing of -0.5 rad, so the expected course is
    // 1.0 + pi/2, about 2.5708; at bearing 1.5 the relative bearing is +0.5.
    u.fireControl.bearing = 0.5f; // to port of the course: r < 0
    EXPECT_NEAR(u.getBroadsideCourse(), 1.0f + kPi / 2, 1e-5f);
    u.fireControl.bearing = 1.5f; // to starboard: the starboard battery already bears
    EXPECT_FLOAT_EQ(u.getBroadsideCourse(), 1.0f);
    gameUnits[41].side = 0; // a friend is no target
    EXPECT_FLOAT_EQ(u.getBroadsideCourse(), 1.0f);
}

TEST_F(ShipWeapons, EngageRange) {
    cGameOneUnitData& u = gameUnits[40];
    // The three cases are tried in order: no target gives -FLT_MAX, a target with no weapons gives
    // FLT_MAX, and tubes alone give 0.
    EXPECT_EQ(u.getEngageRange(), -FLT_MAX); // no target
    targetAhead();
    EXPECT_EQ(u.getEngageRange(), FLT_MAX); // nothing to fight with
    // Torpedo tubes only, on a ship that is not a torpedo craft: nothing to engage.
    addMount(u, kTube, 0x01, -0.2f, 0.2f).loadedShell = std::int32_t(kTorpedo);
    u.classifyWeapons();
    EXPECT_EQ(u.getEngageRange(), 0.0f);
    // A turret gun reaches out to the longest range.
    addMount(u, kGun, 0x01).loadedShell = std::int32_t(kShellAP);
    u.classifyWeapons();
    // 11000 (the extended range) times 0.75 times 0.85 is 7012.5, checked to within 1.
    EXPECT_NEAR(u.getEngageRange(), 11000.0f * 0.75f * 0.85f, 1.0f);
}

TEST_F(ShipWeapons, WeaponStatesShareShellsAndClearEmptySwitches) {
    cGameOneUnitData& u = gameUnits[40];
    u.active = 1;
    // 60 AP rounds plus 30 HE rounds give the 90 rounds that are shared out below.
    u.magazines.resize(2);
    u.magazines[0].add(std::int32_t(kShellAP), 3, 60);
    u.magazines[1].add(std::int32_t(kShellHE), 5, 30);
    // Each mount gets one crew slot pointing at member 0, whom crew.add creates; a mount with no
    // slot counts as unmanned.
    auto crewed = [&](cUnitWeapon& w) {
        w.crewSlots.resize(1);
        w.crewSlots[0].member = 0;
        w.crewSlots[0].visible = 1;
        return &w;
    };
    u.crew.ratings = u.crew.ratingsToPlace = 5;
    const float none[8] = {};
    u.crew.add(nullptr, 10, -1, 1, none, false);
    cUnitWeapon* twin = crewed(addMount(u, kGun, 0x01));
    twin->barrels.resize(2);
    twin->classByte = 1;
    cUnitWeapon* single = crewed(addMount(u, kGun, 0x01));
    single->barrels.resize(1);
    single->classByte = 2;
    // The idle mount's barrel still counts in the share (4 barrels in all), even though the mount
    // is disabled; the twin gets 2 × 22 = 44.
    cUnitWeapon* idle = &addMount(u, kGun, 0x01); // no crew: disabled
    idle->barrels.resize(1);
    idle->classByte = 4;
    const float step = 0.1f;
    u.updateWeaponStates(&step);
    // 90 rounds for 4 barrels: 22 a barrel.
    EXPECT_EQ(u.weapons[0].ammunitionShare, 44);
    EXPECT_EQ(u.weapons[1].ammunitionShare, 22);
    EXPECT_EQ(u.weapons[2].disabled, 1);
    EXPECT_EQ(u.gunnery.usableGuns, 1);
    EXPECT_EQ(u.gunnery.usableGunClass[0], 1);
    EXPECT_EQ(u.gunnery.usableGunClass[1], 1);
    EXPECT_EQ(u.gunnery.usableGunClass[2], 0);
    // Group index 2 holds only the idle gun with class byte 4.
    EXPECT_EQ(u.gunnery.gunGroupFire[2], 0); // nothing left to fire in the third group
    EXPECT_EQ(u.gunnery.gunFire, 1);
    // Every gun out of action: the switches go off.
    for (cUnitWeapon& w : u.weapons)
        w.outOfAction = 1;
    u.updateWeaponStates(&step);
    EXPECT_EQ(u.gunnery.usableGuns, 0);
    EXPECT_EQ(u.gunnery.gunFire, 0);
    EXPECT_EQ(u.weapons[0].ammunitionShare, 0);
}

TEST_F(ShipWeapons, TubesReloadingAndCentralDirectionInTheWeaponStates) {
    cGameOneUnitData& u = gameUnits[40];
    u.active = 1;
    u.magazines.resize(1);
    u.crew.ratings = u.crew.ratingsToPlace = 5;
    const float none[8] = {};
    u.crew.add(nullptr, 10, -1, 1, none, false);
    auto crewed = [&](cUnitWeapon& w) {
        w.crewSlots.resize(1);
        w.crewSlots[0].member = 0;
        w.crewSlots[0].visible = 1;
        w.barrels.resize(1);
        return &w;
    };
    cUnitWeapon* gun = crewed(addMount(u, kGun, 0x01));
    gun->classByte = 1;
    gun->centrallyDirected = 1;
    // The tube pointer is the back element and no mount is added after it, so it stays valid; the
    // gun pointer has to be taken again.
    cUnitWeapon* tube = crewed(addMount(u, kTube, 0, 60 * kPi / 180, 120 * kPi / 180));
    gun = &u.weapons[0]; // the second mount moved the first
    u.classifyWeapons();
    const float step = 0.1f;
    u.updateWeaponStates(&step);
    EXPECT_EQ(u.gunnery.centralFireAvailable, 1);
    EXPECT_EQ(u.gunnery.usableTubeDirection[2], 1);
    EXPECT_EQ(u.gunnery.usableTube[0], 1);
    // A tube on its way to be loaded again is no usable tube until it is.
    tube->fireBarrel(&u.magazines[0], 0, 3);
    u.updateWeaponStates(&step);
    EXPECT_EQ(u.gunnery.usableTubes, 0);
    EXPECT_EQ(u.gunnery.usableTubeDirection[2], 0);
    EXPECT_EQ(u.gunnery.usableTube[0], 0);
    // A gun under central direction no longer crewed takes central fire direction away.
    gun->crewSlots[0].visible = 0;
    u.updateWeaponStates(&step);
    EXPECT_EQ(u.weapons[0].disabled, 1);
    EXPECT_EQ(u.gunnery.centralFireAvailable, 0);
}

TEST_F(ShipWeapons, ABurningMagazineOfInertShellsBurnsOutAtOnce) {
    cGameOneUnitData& u = gameUnits[40];
    u.active = 1;
    // This changes the shared library record; TearDown erases it and SetUp writes it again, so the
    // next test is not affected.
    weaponLib.shells[kShellAP].explosiveKind = 0;
    u.magazines.resize(1);
    u.magazines[0].add(std::int32_t(kShellAP), 3, 200);
    u.magazines[0].burning = 1;
    const float step = 0.1f;
    // A single step of 0.1 is enough: a burning magazine of shells with explosiveKind 0 goes out
    // and its stock falls to 0 at once.
    u.updateWeaponStates(&step);
    EXPECT_EQ(u.magazines[0].burning, 0);
    EXPECT_EQ(u.magazines[0].stock[std::int32_t(kShellAP)].rounds, 0);
}

} // namespace
