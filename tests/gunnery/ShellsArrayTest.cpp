// The shells array's storage and origin shift, and the collision mesh list's segment test.
#include <gtest/gtest.h>

#include <cmath>

#include "common/engine/cHitList.h"
#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/gunnery/battleOrigin.h"
#include "common/gunnery/cShellsArray.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/sound/dx_sound.h"
#include "common/gunnery/gameCollisionList.h"

namespace {

// A unit cube's two faces at z = +-0.5, as the collision test sees them.
std::shared_ptr<const plat::dx::Mesh> slab() {
    std::vector<plat::dx::MeshVertex> v(8);
    const float p[8][3] = {{-1, -1, -0.5f}, {1, -1, -0.5f}, {1, 1, -0.5f}, {-1, 1, -0.5f},
                           {-1, -1, 0.5f},  {1, -1, 0.5f},  {1, 1, 0.5f},  {-1, 1, 0.5f}};
    for (int i = 0; i < 8; ++i) {
        std::copy(p[i], p[i] + 3, v[std::size_t(i)].position);
        v[std::size_t(i)].normal[2] = i < 4 ? -1.0f : 1.0f;
    }
    std::vector<std::uint32_t> idx = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7};
    return std::make_shared<plat::dx::Mesh>(plat::dx::MESHFMT_XYZ | plat::dx::MESHFMT_NORMAL, v, idx);
}

TEST(CollisionList, EmptyListAddsNothing) {
    gameCollisionList list;
    cHitList hits;
    EXPECT_FALSE(list.testSegment({0, 0, -10}, {0, 0, 10}, hits));
    EXPECT_EQ(hits.count, 0);
}

TEST(CollisionList, SegmentsFindTheMeshWhereItStands) {
    gameCollisionList list;
    list.add(slab(), plat::dx::MatrixTranslation(100, 0, 0));
    cHitList hits;
    // Through both faces, off the faces' diagonals.
    EXPECT_TRUE(list.testSegment({100.5f, -0.3f, -10}, {100.5f, -0.3f, 10}, hits));
    ASSERT_EQ(hits.count, 2);
    EXPECT_NEAR(hits[0].point.x, 100.5f, 1e-4f);
    EXPECT_NEAR(std::fabs(hits[0].normal.z), 1.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(hits[0].point.z), 0.5f, 1e-4f);
    EXPECT_EQ(hits[0].meshKind, 6);
    EXPECT_EQ(hits[0].frameType, 9);
    // Ends short of it: nothing.
    cHitList shortHits;
    EXPECT_FALSE(list.testSegment({100.5f, -0.3f, -10}, {100.5f, -0.3f, -5}, shortHits));
    // Behind the start: rejected.
    cHitList behind;
    EXPECT_FALSE(list.testSegment({100.5f, -0.3f, 10}, {100.5f, -0.3f, 20}, behind));
    // A point segment keeps every hit along its (zero) ray: none.
    cHitList point;
    EXPECT_FALSE(list.testSegment({100.5f, -0.3f, -10}, {100.5f, -0.3f, -10}, point));
    // Missed aside.
    cHitList aside;
    EXPECT_FALSE(list.testSegment({0, 0, -10}, {0, 0, 10}, aside));
}

TEST(ShellsArray, OriginShiftMovesOnlyWhatFlies) {
    cShellsArray shells;
    cOneShell flying;
    flying.shellType = 3;
    flying.pos = {10, 5, 10};
    flying.launchPos = {0, 5, 0};
    shells.shl = {flying, cOneShell{}};
    cShockWave wave;
    wave.strength = 1.0f;
    wave.position = {1, 0, 1};
    shells.shkW = {wave, cShockWave{}};
    shells.ShiftOrigin({-9260, 7, 9260});
    EXPECT_FLOAT_EQ(shells.shl[0].pos.x, 10 - 9260.0f);
    EXPECT_FLOAT_EQ(shells.shl[0].pos.y, 5.0f);
    EXPECT_FLOAT_EQ(shells.shl[0].launchPos.z, 0.0f); // launch points stay
    EXPECT_FLOAT_EQ(shells.shl[1].pos.x, 0.0f);       // a free slot stays
    EXPECT_FLOAT_EQ(shells.shkW[0].position.z, 9261.0f);
    EXPECT_FLOAT_EQ(shells.shkW[1].position.z, 0.0f);
    EXPECT_EQ(shells.inFlight(), 1u);
    shells.clear();
    EXPECT_EQ(shells.inFlight(), 0u);
    // The template of a free slot can never burst.
    EXPECT_EQ(shells.shellTemplate.shellType, -1);
    EXPECT_EQ(shells.shellTemplate.inert, 1);
    EXPECT_DOUBLE_EQ(shells.shellTemplate.clearance, 8.0);
}

TEST(BattleOrigin, ShiftsOnlyBeyondTheStepAndMovesEverythingOnce) {
    struct Case {
        float x, z, shiftX, shiftZ;
    };
    for (const Case& c : {Case{9260, 0, 0, 0}, Case{9261, 0, -9260, 0}, Case{-9261, 9300, 9260, -9260},
                          Case{0, -20000, 0, 9260}}) {
        const plat::dx::Vector3 s = originShiftFor({c.x, 500, c.z});
        EXPECT_FLOAT_EQ(s.x, c.shiftX);
        EXPECT_FLOAT_EQ(s.y, 0.0f);
        EXPECT_FLOAT_EQ(s.z, c.shiftZ);
    }

    const plat::dx::Vector3 savedEye = gameCamera.eye, savedTarget = gameCamera.target;
    const std::uint8_t savedOff = soundOff;
    const float savedVolume = sfxVolume;
    soundOff = 0;
    sfxVolume = 1.0f;
    cGameOneUnitData& ship = gameUnits[50];
    ship.active = 1;
    ship.position = {9500, 0, 100};
    std::int32_t handle = -1;
    const std::int32_t engine = 8;
    const float at[3] = {9500, 0, 100};
    gameSound.sfx_Add3D(&engine, at, nullptr, nullptr, &handle);
    cOneShell shell;
    shell.shellType = 2;
    shell.pos = {9400, 20, 0};
    ShellSys.shl.push_back(shell);

    gameCamera.eye = {9600, 300, 0};
    gameCamera.target = {9500, 0, 100};
    const plat::dx::Vector3 shift = shiftBattleOrigin(kMaxUnits);
    EXPECT_FLOAT_EQ(shift.x, -9260.0f);
    EXPECT_FLOAT_EQ(ship.position.x, 240.0f);
    EXPECT_FLOAT_EQ(gameSound.slot(handle).position[0], 240.0f);
    EXPECT_FLOAT_EQ(ShellSys.shl.back().pos.x, 140.0f);
    EXPECT_FLOAT_EQ(gameCamera.eye.x, 340.0f);
    EXPECT_FLOAT_EQ(gameCamera.target.x, 240.0f);
    // Now within bounds: a second call moves nothing.
    EXPECT_FLOAT_EQ(shiftBattleOrigin(kMaxUnits).x, 0.0f);
    EXPECT_FLOAT_EQ(ship.position.x, 240.0f);

    ship.Clear();
    ShellSys.clear();
    gameCamera.eye = savedEye;
    gameCamera.target = savedTarget;
    soundOff = savedOff;
    sfxVolume = savedVolume;
}

} // namespace
