// The ship record: clearing and re-filling slots, the origin shift, the camera's aim point, the
// contact walk, and the angle and rounding helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/sea/cEmtSystem.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/unitEmitterSource.h"
#include "common/sound/dx_sound.h"
#include "tests/support/ScopedSoundService.h"

namespace {

// Approximate pi as a float; the angle tests widen their tolerances where multiples of it pile up
// rounding.
constexpr float kPi = 3.1415927f;

// Puts a slot into the state a battle leaves behind.
void fillForBattle(cGameOneUnitData& u) {
    u.active = 1;
    u.name = "\"Borodino\"";
    u.side = 1;
    u.model = std::make_unique<gameUnitMesh>();
    // Each container gets a non-zero size so the test that calls this can watch Clear empty every
    // one of them.
    u.magazines.resize(3);
    u.magazines[0].add(4, 3, 40);
    u.weapons.resize(2);
    u.deviceVisuals.resize(2);
    u.flags.resize(1);
    u.devices.boilers.resize(5);
    u.devices.funnels.resize(2);
    u.tactic.orders.resize(3);
    u.crew.ratings = u.crew.ratingsToPlace = 10;
    const float none[8] = {};
    // One crew member is added so that crew.count is no longer zero and its reset by Clear can be
    // seen.
    u.crew.add(nullptr, 35, -1, 1, none, false);
    const std::int32_t engine = 8;
    const float p[3] = {1, 2, 3}, v[3] = {0, 0, 5};
    // The engine sound's handle is written into soundHandles[0], which lets the caller check that
    // a sound was created and later freed.
    gameSound.sfx_Add3D(&engine, p, v, nullptr, &u.soundHandles[0]);
}

TEST(ShipRecord, ConstructedSlotsKnowTheirIndexAndDefaults) {
    // ownIndex matches the slot's position in gameUnits, checked at both ends of the 128-slot
    // array.
    EXPECT_EQ(gameUnits[0].ownIndex, 0);
    EXPECT_EQ(gameUnits[127].ownIndex, 127);
    const cGameOneUnitData& u = gameUnits[5];
    EXPECT_EQ(u.soundHandles[0], -1);
    EXPECT_EQ(u.side, -1);
    // The last contact entry starts empty: no ship (-1) and the largest float as its distance.
    EXPECT_EQ(u.contacts[127].ship, -1);
    EXPECT_EQ(u.contacts[127].distance, FLT_MAX);
    EXPECT_EQ(u.gunnery.centralFireAvailable, 0);
    EXPECT_EQ(u.gunnery.allWeaponsFree, 1);
    EXPECT_EQ(u.gunnery.gunFire, 1);
    EXPECT_EQ(u.gunnery.gunGroupFire[2], 1);
    EXPECT_EQ(u.gunnery.torpedoFire, 1);
    EXPECT_EQ(u.gunnery.torpedoSectorFire[0], 0);
    EXPECT_EQ(u.gunnery.hasGuns, 0);
    EXPECT_EQ(u.fireControl.target, -1);
    EXPECT_FLOAT_EQ(u.fireControl.rangefinderError, 0.3f);
    EXPECT_FLOAT_EQ(u.fireControl.rangefinderRange, 1852.0f);
    EXPECT_FLOAT_EQ(u.crew.factors[7], 0.01f);
    EXPECT_EQ(u.ownTargetChoice, 1);
    EXPECT_EQ(u.counterfloodingAllowed, 1);
}

TEST(ShipRecord, ClearOnAnEmptySlotOnlyDeactivates) {
    cGameOneUnitData& u = gameUnits[6];
    // Nothing is loaded in this slot, so Clear has only the active flag to reset; the handle stays
    // -1 and no model appears.
    u.active = 1;
    u.Clear();
    EXPECT_EQ(u.active, 0);
    EXPECT_EQ(u.soundHandles[0], -1);
    EXPECT_FALSE(u.model);
}

TEST(ShipRecord, ASecondBattleFindsTheSlotAsNew) {
    // The sound service must be started before filling the slot, since the fill needs a real sound
    // handle.
    testsupport::ScopedSoundService sound;
    ASSERT_TRUE(sound.started);
    cGameOneUnitData& u = gameUnits[7];
    // The second pass fills a slot that Clear has already emptied, so any state Clear missed would
    // show up here.
    for (int battle = 0; battle < 2; ++battle) {
        const int soundsBefore = gameSound.createdCount();
        fillForBattle(u);
        ASSERT_NE(u.soundHandles[0], -1);
        EXPECT_EQ(gameSound.createdCount(), soundsBefore + 1);
        u.Clear();
        EXPECT_EQ(u.active, 0);
        EXPECT_FALSE(u.model);
        EXPECT_TRUE(u.magazines.empty());
        EXPECT_TRUE(u.weapons.empty());
        EXPECT_TRUE(u.deviceVisuals.empty());
        EXPECT_TRUE(u.flags.empty());
        EXPECT_TRUE(u.devices.boilers.empty());
        EXPECT_TRUE(u.devices.funnels.empty());
        EXPECT_TRUE(u.tactic.orders.empty());
        EXPECT_EQ(u.crew.count, 0);
        EXPECT_EQ(u.soundHandles[0], -1);
        EXPECT_EQ(gameSound.createdCount(), soundsBefore); // the engine sound was freed
    }
}

TEST(ShipRecord, LeaveSquad) {
    cGameOneUnitData& u = gameUnits[8];
    // Each field is first set to a value other than its reset value, so each of the four resets is
    // visible.
    u.tactic.inSquad = 1;
    u.tactic.positionInSquad = 3;
    u.squadIndex = 2;
    u.squadLeader = 1;
    u.leaveSquad();
    EXPECT_EQ(u.tactic.inSquad, 0);
    EXPECT_EQ(u.tactic.positionInSquad, -1);
    EXPECT_EQ(u.squadIndex, -1);
    EXPECT_EQ(u.squadLeader, 0);
}

TEST(ShipRecord, OriginShiftMovesAnActiveShipOnce) {
    cGameOneUnitData& u = gameUnits[9];
    u.model = std::make_unique<gameUnitMesh>();
    u.model->placement = plat::dx::MatrixTranslation(100, 2, 200);
    u.position = {100, 2, 200};
    const float shift[3] = {-9260, 5, -9260};
    // The shift is ignored while the slot is inactive.
    u.shiftOrigin(shift); // inactive: nothing
    EXPECT_FLOAT_EQ(u.position.x, 100);
    u.active = 1;
    // Once active, x and z move by the shift: 100 - 9260 = -9160 and 200 - 9260 = -9060. The
    // shift's y of 5 is dropped.
    u.shiftOrigin(shift);
    EXPECT_FLOAT_EQ(u.position.x, 100 - 9260);
    EXPECT_FLOAT_EQ(u.position.y, 2); // the height stays the sea's
    EXPECT_FLOAT_EQ(u.position.z, 200 - 9260);
    EXPECT_FLOAT_EQ(u.worldMatrix._41, 100 - 9260);
    EXPECT_FLOAT_EQ(u.worldMatrix._43, 200 - 9260);
    // After the shift the stored inverse must still undo the world matrix; the 1e-2 allows for
    // float rounding at coordinates near 9000.
    const plat::dx::Matrix back = u.worldMatrix * u.inverseWorldMatrix;
    EXPECT_NEAR(back._41, 0.0f, 1e-2f);
    EXPECT_NEAR(back._11, 1.0f, 1e-5f);
    u.Clear();
}

TEST(ShipRecord, CameraTargetRunsAlongTheHull) {
    cGameOneUnitData& u = gameUnits[10];
    u.position = {0, 0, 0};
    u.physics.heading = 0.0f;
    u.physics.halfLength = 60.0f;
    u.physics.height = 8.0f;
    // gameCamera is global, so its eye is saved here and put back at the end for the tests that
    // follow.
    const plat::dx::Vector3 savedEye = gameCamera.eye;
    float out[3];
    // Astern and level: the aim point moves 0.8 L towards the stern.
    gameCamera.eye = {0, 0, -500};
    u.getCameraTarget(out);
    EXPECT_NEAR(out[2], -0.8f * 60.0f, 1e-3f);
    EXPECT_NEAR(out[1], 10.0f, 1e-5f);
    // Ahead: towards the bow.
    gameCamera.eye = {0, 0, 500};
    u.getCameraTarget(out);
    EXPECT_NEAR(out[2], 0.8f * 60.0f, 1e-3f);
    // Straight above: no run along the hull.
    gameCamera.eye = {0, 500, 0};
    u.getCameraTarget(out);
    EXPECT_NEAR(out[2], 0.0f, 1e-3f);
    // The eye on the ship: zero direction kept, a = 0, k = 1.
    gameCamera.eye = {0, 0, 0};
    u.getCameraTarget(out);
    EXPECT_TRUE(std::isfinite(out[0]) && std::isfinite(out[2]));
    EXPECT_NEAR(out[2], -0.8f * 60.0f, 1e-3f);
    // A sinking ship is looked at on the water line.
    u.position.y = -3.0f;
    u.physics.isSinking = true;
    u.getCameraTarget(out);
    EXPECT_FLOAT_EQ(out[1], 0.0f);
    u.physics.isSinking = false;
    gameCamera.eye = savedEye;
}

TEST(ShipRecord, FindNextTargetWalksTheContacts) {
    cGameOneUnitData& self = gameUnits[20];
    // With no contacts the target passed in (33) comes back unchanged.
    EXPECT_EQ(self.findNextTarget(33, 10000.0f), 33); // empty table
    for (int i : {21, 22, 23, 24})
        gameUnits[i].active = 1;
    gameUnits[22].physics.isSinking = true;
    // The last field is the mask; 23 is masked and 22 is sinking, so the walk must skip both.
    self.contacts[0] = {21, 0, 0, 0, 5000.0f, 0};
    self.contacts[1] = {22, 0, 0, 0, 1000.0f, 0}; // sinking
    self.contacts[2] = {23, 0, 0, 0, 1000.0f, 1}; // masked
    self.contacts[3] = {24, 0, 0, 0, 3000.0f, 0};
    self.contactCount = 4;
    // Starting from -1, the first usable contact is 21; from 21 the next usable one is 24.
    EXPECT_EQ(self.findNextTarget(-1, 10000.0f), 21);
    EXPECT_EQ(self.findNextTarget(21, 10000.0f), 24);
    // At 2000 m neither 21 (5000) nor 24 (3000) is in range, so the current target 21 is kept.
    EXPECT_EQ(self.findNextTarget(21, 2000.0f), 21); // nothing in range
    // gameUnits is shared by every test, so the slots used here are cleared and the sinking flag
    // is reset.
    for (int i : {21, 22, 23, 24})
        gameUnits[i].Clear();
    gameUnits[22].physics.isSinking = false;
    self.contactCount = 0;
}

TEST(ShipRecord, AngleAndRoundingHelpers) {
    // The flag decides whether pi itself maps to -pi or stays pi.
    EXPECT_FLOAT_EQ(normalizeAnglePi(kPi, true), -kPi);
    EXPECT_FLOAT_EQ(normalizeAnglePi(kPi, false), kPi);
    EXPECT_FLOAT_EQ(normalizeAnglePi(0.5f, true), 0.5f);
    EXPECT_NEAR(normalizeAnglePi(3 * kPi / 2, true), -kPi / 2, 1e-5f);
    EXPECT_NEAR(normalizeAnglePi(-7 * kPi / 2, true), kPi / 2, 1e-4f);
    // 1001 times a float pi builds up error, hence the looser 2e-3.
    EXPECT_NEAR(normalizeAnglePi(1001 * kPi, true), -kPi, 2e-3f);
    EXPECT_EQ(normalizeAnglePi(NAN, true), 0.0f);
    struct Case {
        float value;
        int decimals;
        float expected;
    };
    // Ties round upwards: 2.5 gives 3, -2.5 gives -2, and 1.25 gives 1.3.
    for (const Case& c : {Case{2.5f, 0, 3.0f}, Case{-2.5f, 0, -2.0f}, Case{-2.7f, 0, -3.0f},
                          Case{1.24f, 1, 1.2f}, Case{1.25f, 1, 1.3f}, Case{45.0f, 1, 45.0f}})
        EXPECT_NEAR(roundToDecimals(c.value, c.decimals), c.expected, 1e-5f) << c.value;
}

TEST(ShipRecord, MatrixToAnglesStaysFiniteAtAVerticalPitch) {
    float t[3], a[3], s[3];
    matrixToAngles(plat::dx::MatrixRotationYawPitchRoll(0.3f, 0.2f, -0.1f) *
                       plat::dx::MatrixTranslation(1, 2, 3),
                   t, a, s);
    // The angles come back as pitch, yaw, roll: 0.2, 0.3 and -0.1 from yaw 0.3, pitch 0.2, roll
    // -0.1.
    EXPECT_NEAR(a[0], 0.2f, 1e-4f);
    EXPECT_NEAR(a[1], 0.3f, 1e-4f);
    EXPECT_NEAR(a[2], -0.1f, 1e-4f);
    EXPECT_FLOAT_EQ(t[1], 2.0f);
    EXPECT_NEAR(s[0], 1.0f, 1e-5f);
    // Pitch of exactly pi/2 lines the yaw and roll axes up; the angles must stay finite and the
    // pitch must still come out.
    matrixToAngles(plat::dx::MatrixRotationX(kPi / 2), t, a, s);
    for (float v : a)
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(a[0], kPi / 2, 2e-3f);
}

TEST(ShipRecord, EmittersNeverOutliveTheirShip) {
    // This links the emitter system's ship source to gameUnits, so getShip reads live slots.
    bindShipsToEmitters();
    cGameOneUnitData& u = gameUnits[11];
    u.active = 1;
    u.model = std::make_unique<gameUnitMesh>();
    u.physics.draught = 6.5f;
    emtShipState state;
    ASSERT_TRUE(emtSystem.shipSource->getShip(11, state));
    EXPECT_FLOAT_EQ(state.draught, 6.5f);
    // Slot 12 is inactive and -1 is no slot, so getShip refuses both.
    EXPECT_FALSE(emtSystem.shipSource->getShip(12, state)); // not in the battle
    EXPECT_FALSE(emtSystem.shipSource->getShip(-1, state));
    u.devices.funnels.resize(1);
    const plat::dx::Vector3 at{0, 20, 0}, up{0, 1, 0};
    const std::uint8_t smoke = 2, sub = 0;
    const float strength = 1.0f, value = 0.0f;
    const int owner = 11, none = -1;
    const std::uint32_t tag = 0;
    const int funnel = emtSystem.addEmitter(owner, smoke, strength, at, up, value, sub, none, none, tag);
    ASSERT_GE(funnel, 0);
    u.devices.funnels[0].emitter = funnel;
    // This second emitter is tied to no funnel, so its removal shows that Clear also finds
    // emitters by their owner.
    const int other = emtSystem.addEmitter(owner, smoke, strength, at, up, value, sub, none, none, tag);
    ASSERT_GE(other, 0);
    u.Clear();
    EXPECT_EQ(emtSystem.emitters[funnel].kind, 0);
    EXPECT_EQ(emtSystem.emitters[other].kind, 0);
    EXPECT_FALSE(emtSystem.shipSource->getShip(11, state));
}

} // namespace
