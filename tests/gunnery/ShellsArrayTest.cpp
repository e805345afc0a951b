// The shells array's launch for every kind of firer, its storage and growth, the floating-origin shift of
// everything in flight, and the collision mesh list's segment test.
#include <gtest/gtest.h>

#include <cmath>

#include "common/core/userSettings.h"
#include "common/engine/XD3DMesh.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cHitList.h"
#include "common/gunnery/battleOrigin.h"
#include "common/gunnery/cShellsArray.h"
#include "common/gunnery/gameCollisionList.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/sound/dx_sound.h"
#include "tests/gunnery/GunneryTestSupport.h"
#include "tests/support/ScopedSoundService.h"

namespace dx = plat::dx;
using namespace gunnerytest;

namespace {

// Each case launches one record into a cleared array and checks it in shlnew, where AddShell
// leaves new records until allocateShl merges them into shl. The gun cases expect a clearance of
// the barrel length plus one metre (6 gives 7, 4 gives 5), an inverse range of 1/range, and the AP
// case a fuse time of 0.01 divided by its 0.9 speed factor.
TEST(ShellsArray, EveryFirerLaunchesTheRecordItsShellAsks) {
    Catalogue catalogue;
    struct Case {
        const char* firer;
        std::int32_t shell;
        dx::Vector3 run;
        std::uint8_t torpedo;
        float depth;
        double range;
        float speedFactor;
        // Passed as AddShell's last argument; only the 1 kg fragment's carrier of 3 expects
        // carrierDrift to be set.
        std::int32_t carrier;
        // expected
        double clearance, travelled, invRange;
        std::uint8_t inert, dropping, drift;
        float mass, fragSize, fuseTime;
    };
    // The same velocity for every case: its length, about 600.75, is the expected speed0, and its
    // 30 m/s climb gives a pitch of atan2(-30, 600), about -0.05, so a climbing shot has a
    // negative pitch.
    const dx::Vector3 v(0, 30, 600);
    const Case cases[] = {
        {"a gun with a 6 m barrel", kAP305, v, 0, 6.0f, 12000.0, 0.9f, -1, 7.0, 0.0, 1.0 / 12000.0, 0, 0, 0,
         0, 0, 0.01f / 0.9f},
        {"a gun firing solid shot", kSolid, v, 0, 4.0f, 8000.0, 1.0f, -1, 5.0, 0.0, 1.0 / 8000.0, 1, 0, 0, 0,
         0, 0},
        {"a torpedo tube", kTorpedo, v + dx::Vector3(3, 0, 0), 1, -2.5f, 1800.0, 1.0f, -1, 12.0, 1800.0, 1.0,
         0, 1, 0, 0, 0, 0.05f},
        {"a fragment of 1 kg",
         0,
         {1, 0, 0},
         0,
         0,
         0.03,
         0.5f,
         3,
         0.06485863,
         0.0,
         0.1 / 0.06485863,
         1,
         0,
         1,
         1,
         0.06485863f,
         1.0f},
        {"a fragment of no mass", 0, {0, 0, 0}, 0, 0, 1.0, 1.0f, -1, 0.0, 0.0, 1.0, 1, 0, 0, 0, 0, 1.0f},
    };
    // The array is cleared each time so the one new record is always at index 0.
    for (const Case& c : cases) {
        ShellSys.clear();
        const dx::Vector3 at(1, 2, 3);
        // The firer, mount and ranging flag are the same for every case; a ranging flag of 1 is
        // expected back as rangingMark 1.
        const std::int32_t firer = 5, mount = 1;
        const std::uint8_t ranging = 1;
        ShellSys.AddShell(&c.shell, &at, &v, &c.run, &firer, &mount, &ranging, &c.torpedo, &c.depth, &c.range,
                          c.speedFactor, &c.carrier);
        ASSERT_EQ(ShellSys.shlnew.count, 1) << c.firer;
        const cOneShell& s = ShellSys.shlnew[0];
        EXPECT_EQ(s.shellType, c.shell) << c.firer;
        EXPECT_EQ(s.launchPos, at);
        EXPECT_NEAR(s.clearance, c.clearance, 1e-6) << c.firer;
        EXPECT_NEAR(s.travelled, c.travelled, 1e-9) << c.firer;
        EXPECT_NEAR(s.invRange, c.invRange, 1e-6) << c.firer;
        EXPECT_EQ(s.inert, c.inert) << c.firer;
        EXPECT_EQ(s.dropping, c.dropping) << c.firer;
        EXPECT_EQ(s.carrierDrift, c.drift) << c.firer;
        EXPECT_NEAR(s.mass, c.mass, 1e-6f) << c.firer;
        EXPECT_NEAR(s.fragSize, c.fragSize, 1e-6f) << c.firer;
        EXPECT_NEAR(s.fuseTime, c.fuseTime, 1e-6f) << c.firer;
        EXPECT_EQ(s.fuseLit, 0);
        EXPECT_EQ(s.historyDone, 0);
        EXPECT_EQ(s.rangingMark, 1);
        EXPECT_NEAR(s.speed0, dx::Vec3Length(v), 1e-3f);
        EXPECT_NEAR(s.pitch, std::atan2(-30.0f, 600.0f), 1e-6f);
        // Shell id 0 marks a fragment; any positive id is a catalogue shell, with a seed in [0,
        // 30000) and the run velocity kept as given.
        if (c.shell > 0) {
            EXPECT_GE(s.seed, 0);
            EXPECT_LT(s.seed, 30000);
            EXPECT_EQ(s.runVel, c.run);
        } else {
            // A fragment keeps the speed factor given as a tenth in its run velocity.
            EXPECT_EQ(s.runVel, dx::Vector3(0, c.speedFactor * 0.1f, 0));
            // The fragment's own speed factor is reset to 1, so the 0.5 case gives a runVel of (0,
            // 0.05, 0) and a speedFactor of 1.
            EXPECT_EQ(s.speedFactor, 1.0f);
        }
    }
}

// After FreeArrays, 257 launches, one past 256, leave a capacity of 512 with the earlier records
// copied across.
TEST(ShellsArray, ArraysGrowByDoublingAndAFailedGrowthLosesOnlyTheNewRecord) {
    Catalogue catalogue;
    ShellSys.FreeArrays();
    for (int k = 0; k < 257; ++k)
        fireGun(kHE152, {float(k), 10, 0}, 500, 0);
    EXPECT_EQ(ShellSys.shlnew.capacity(), 512u);
    EXPECT_EQ(ShellSys.shlnew.count, 257);
    EXPECT_EQ(ShellSys.shlnew[3].pos.x, 3.0f) << "the earlier records kept";

    const std::size_t mark = logMark();
    // Growth is capped at 512: the 513th launch needs 1024 slots, the allocation fails and is
    // logged, and only that record is lost.
    ShellSys.capacityLimit = 512;
    for (int k = 257; k < 513; ++k)
        fireGun(kHE152, {float(k), 10, 0}, 500, 0);
    // Restored to 1048576 so the array can grow in the steps that follow.
    ShellSys.capacityLimit = 1u << 20;
    EXPECT_EQ(ShellSys.shlnew.count, 512) << "only the one that found no room is lost";
    EXPECT_NE(logSince(mark).find(
                  "cShellsArray::allocateShlnew:\tERROR: can't allocate array with elem count 1024"),
              std::string::npos);
    // Merged into the records in flight, in order.
    ShellSys.allocateShl();
    EXPECT_EQ(ShellSys.shl.count, 512);
    EXPECT_EQ(ShellSys.shlnew.count, 0);
    // The last merged record still holds x = 511, so the merge keeps launch order.
    EXPECT_EQ(ShellSys.shl[511].pos.x, 511.0f);
    // An ended record's slot is the next one used; trailing free slots are cut by the update.
    ShellSys.KillShell(7, -1);
    EXPECT_EQ(ShellSys.shl[7].shellType, -1);
    // The next launch takes freed slot 7, so the count stays at 512 rather than growing to 513.
    fireGun(kHE152, {-1, 10, 0}, 500, 0);
    ShellSys.allocateShl();
    EXPECT_EQ(ShellSys.shl[7].pos.x, -1.0f);
    EXPECT_EQ(ShellSys.shl.count, 512);
    ShellSys.KillShell(511, -1);
    const float dt = 0.01f;
    // A short step trims the freed slot at the end, taking the count from 512 to 511.
    ShellSys.Update(&dt);
    EXPECT_EQ(ShellSys.shl.count, 511);
    // FreeArrays releases the storage itself, not only the count.
    ShellSys.FreeArrays();
    EXPECT_EQ(ShellSys.shl.capacity(), 0u);
}

// formatBuffer512 returns the characters written, 6 for "hits 3", or -1 when the output does not
// fit; a 600-character string is then cut to 511 characters plus the terminator.
TEST(ShellsArray, FormattingKeepsToTheCallersBuffer) {
    char buffer[512];
    EXPECT_EQ(formatBuffer512(buffer, "%s %d", "hits", 3), 6);
    EXPECT_STREQ(buffer, "hits 3");
    const std::string long600(600, 'x');
    EXPECT_EQ(formatBuffer512(buffer, "%s", long600.c_str()), -1);
    EXPECT_EQ(std::string(buffer), long600.substr(0, 511)) << "cut, still terminated";
}

// The falls of shot of a salvo flown without a shift are compared with those of the same salvo
// shifted mid-flight, which must differ by exactly the shift.
TEST(ShellsArray, TheOriginShiftKeepsEveryRecordsPlaceInTheWorld) {
    Catalogue catalogue;
    // The same salvo flown twice, once with the battle shifted under it half-way.
    auto fly = [](bool shift) {
        ShellSys.clear();
        for (int k = 0; k < 3; ++k)
            fireGun(kHE152, {9400.0f + float(k), 20, 100}, 600, 0.04f, 0.3f * float(k));
        const float dt = 1.0f / 30.0f;
        for (int k = 0; k < 30; ++k)
            ShellSys.Update(&dt);
        // One more launched and waiting when the shift comes.
        fireGun(kHE152, {9500, 20, 100}, 600, 0.04f, 1.0f);
        // A shift of (-9260, 0, 9260) moves the three shells in flight and the one still waiting
        // in shlnew, so all four falls move by -9260 in x and +9260 in z.
        if (shift) ShellSys.ShiftOrigin({-9260, 0, 9260});
        flyUntilEnd(dt, 60.0f);
    };
    fly(false);
    const std::vector<shellFallOfShot> still = gunnerytest::recorded().fallsOfShot;
    fly(true);
    ASSERT_EQ(still.size(), 4u);
    ASSERT_EQ(gunnerytest::recorded().fallsOfShot.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        const dx::Vector3 moved = gunnerytest::recorded().fallsOfShot[k].point;
        EXPECT_NEAR(moved.x, still[k].point.x - 9260.0f, 0.1f) << k;
        EXPECT_NEAR(moved.y, still[k].point.y, 1e-3f) << k << ": heights stay";
        EXPECT_NEAR(moved.z, still[k].point.z + 9260.0f, 0.1f) << k;
    }
}

// A coordinate of magnitude above 9260 gives one shift of 9260 back toward zero on that axis;
// exactly 9260 gives none, y is never shifted, and even -20000 gives a single step of 9260, not
// two.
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

    Catalogue catalogue;
    // The camera is global, so it is saved here and restored at the end for later tests.
    const plat::dx::Vector3 savedEye = gameCamera.eye, savedTarget = gameCamera.target;
    // A running sound service is needed so a 3D sound slot exists whose position the shift must
    // also move.
    testsupport::ScopedSoundService sound;
    ASSERT_TRUE(sound.started);
    cGameOneUnitData& ship = gameUnits[50];
    ship.active = 1;
    ship.position = {9500, 0, 100};
    std::int32_t handle = -1;
    const std::int32_t engine = 8;
    const float at[3] = {9500, 0, 100};
    gameSound.sfx_Add3D(&engine, at, nullptr, nullptr, &handle);
    ASSERT_NE(handle, -1);
    fireGun(kHE152, {9400, 20, 0}, 600, 0.1f);
    // The first shell is merged into shl and the second is left in shlnew, so the shift is checked
    // on both arrays.
    ShellSys.allocateShl();
    fireGun(kHE152, {9450, 20, 0}, 600, 0.1f);
    ShellSys.AddShockWave({9300, 0, 50}, 5.0f);

    gameCamera.eye = {9600, 300, 0};
    gameCamera.target = {9500, 0, 100};
    // Everything moves by -9260 in x: the ship from 9500 to 240, the shells from 9400 and 9450 to
    // 140 and 190, the shock wave from 9300 to 40, and the eye from 9600 to 340.
    const plat::dx::Vector3 shift = shiftBattleOrigin(kMaxUnits);
    EXPECT_FLOAT_EQ(shift.x, -9260.0f);
    EXPECT_FLOAT_EQ(ship.position.x, 240.0f);
    EXPECT_FLOAT_EQ(gameSound.slot(handle).position[0], 240.0f);
    EXPECT_FLOAT_EQ(ShellSys.shl[0].pos.x, 140.0f);
    EXPECT_FLOAT_EQ(ShellSys.shlnew[0].pos.x, 190.0f);
    EXPECT_FLOAT_EQ(ShellSys.shl[0].launchPos.x, 9400.0f) << "launch points stay";
    EXPECT_FLOAT_EQ(ShellSys.shkW[0].position.x, 40.0f);
    EXPECT_FLOAT_EQ(gameCamera.eye.x, 340.0f);
    EXPECT_FLOAT_EQ(gameCamera.target.x, 240.0f);
    // Now within bounds: a second call moves nothing.
    EXPECT_FLOAT_EQ(shiftBattleOrigin(kMaxUnits).x, 0.0f);
    EXPECT_FLOAT_EQ(ship.position.x, 240.0f);

    // The unit and camera are reset so later tests see the globals as they found them.
    ship.Clear();
    gameCamera.eye = savedEye;
    gameCamera.target = savedTarget;
}

// ---- the collision mesh list

// A 2 x 2 x 1 box's two faces at z = +-0.5, as the collision test sees them.
std::shared_ptr<const dx::Mesh> slab() {
    std::vector<dx::MeshVertex> v(8);
    const float p[8][3] = {{-1, -1, -0.5f}, {1, -1, -0.5f}, {1, 1, -0.5f}, {-1, 1, -0.5f},
                           {-1, -1, 0.5f},  {1, -1, 0.5f},  {1, 1, 0.5f},  {-1, 1, 0.5f}};
    for (int i = 0; i < 8; ++i) {
        std::copy(p[i], p[i] + 3, v[std::size_t(i)].position);
        v[std::size_t(i)].normal[2] = i < 4 ? -1.0f : 1.0f;
    }
    // Only the z = -0.5 and z = +0.5 faces are built, as two triangles each, so a segment running
    // through the box's sides meets only these two faces.
    std::vector<std::uint32_t> idx = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7};
    return std::make_shared<dx::Mesh>(dx::MESHFMT_XYZ | dx::MESHFMT_NORMAL, v, idx);
}

TEST(CollisionList, SegmentsFindTheMeshWhereItStands) {
    gameCollisionList list;
    cHitList none;
    // An empty list returns false and adds nothing to the hit list.
    EXPECT_FALSE(list.testSegment({0, 0, -10}, {0, 0, 10}, none)) << "an empty list";
    EXPECT_EQ(none.count, 0);

    // Translated, the slab spans x 99 to 101, y -1 to 1 and z -0.5 to 0.5.
    list.add(slab(), dx::MatrixTranslation(100, 0, 0));
    struct Case {
        const char* what;
        dx::Vector3 from, to;
        int hits;
    };
    const Case cases[] = {
        {"through both faces", {100.5f, -0.3f, -10}, {100.5f, -0.3f, 10}, 2},
        {"ending short of it", {100.5f, -0.3f, -10}, {100.5f, -0.3f, -5}, 0},
        {"behind the start", {100.5f, -0.3f, 10}, {100.5f, -0.3f, 20}, 0},
        {"a segment of no length", {100.5f, -0.3f, -10}, {100.5f, -0.3f, -10}, 0},
        {"aside", {0, 0, -10}, {0, 0, 10}, 0},
        // Along the planes of the box's slabs: the x = 101 side and the y = 1 top.
        {"along a side's plane", {101, 0.2f, -10}, {101, 0.2f, 10}, 2},
        {"along the top's plane", {100.2f, 1, -10}, {100.2f, 1, 10}, 2},
    };
    for (const Case& c : cases) {
        cHitList hits;
        // The return value is true exactly when at least one hit is recorded.
        EXPECT_EQ(list.testSegment(c.from, c.to, hits), c.hits > 0) << c.what;
        ASSERT_EQ(hits.count, c.hits) << c.what;
        for (int k = 0; k < hits.count; ++k) {
            EXPECT_TRUE(std::isfinite(hits[k].distance)) << c.what;
            EXPECT_NEAR(std::fabs(hits[k].point.z), 0.5f, 1e-4f) << c.what;
            // Distance is measured from the segment's start: going through both faces from z = -10
            // gives 9.5 and 10.5.
            EXPECT_NEAR(hits[k].distance, dx::Vec3Length(hits[k].point - c.from), 1e-3f);
            EXPECT_NEAR(std::fabs(hits[k].normal.z), 1.0f, 1e-4f);
            // A mesh from the collision list reports kind 6, where a meeting with the sea reports
            // 7.
            EXPECT_EQ(hits[k].meshKind, 6);
            EXPECT_EQ(hits[k].frameType, 9);
        }
    }
}

TEST(CollisionList, AScaledMeshIsMeasuredInTheWorld) {
    gameCollisionList list;
    // Ten times the size: faces at z = +-5 around z = 50.
    list.add(slab(), dx::MatrixScaling(10, 10, 10) * dx::MatrixTranslation(0, 0, 50));
    cHitList hits;
    EXPECT_TRUE(list.testSegment({2, 3, 0}, {2, 3, 50}, hits));
    ASSERT_EQ(hits.count, 1) << "the far face lies beyond the segment's 50 m";
    EXPECT_NEAR(hits[0].distance, 45.0f, 1e-3f);
    EXPECT_NEAR(hits[0].point.z, 45.0f, 1e-3f);
}

TEST(CollisionList, AShellEndsOnAPlacedMesh) {
    Catalogue catalogue;
    // Scaled by 20 and centred at (0, 10, 300), the slab spans y -10 to 30 and has its near face
    // at z = 290, which the level shot at a height of 12 strikes.
    collisionList.add(slab(), dx::MatrixScaling(20, 20, 20) * dx::MatrixTranslation(0, 10, 300));
    fireGun(kHE152, {0, 12, 0}, 600, 0.0f);
    flyUntilEnd(1.0f / 60.0f, 5.0f);
    // The global list is emptied straight after the flight so later tests fly over open sea.
    collisionList.entries.clear();
    ASSERT_EQ(roundHits().size(), 1u);
    const shellHitEffectCall c = roundHits()[0];
    EXPECT_EQ(c.hit.meshKind, 6);
    EXPECT_EQ(c.burst, 1);
    EXPECT_EQ(c.ship, -1);
    EXPECT_NEAR(c.hit.point.z, 290.0f, 1e-2f);
    EXPECT_EQ(roundsInFlight(), 0);
}

} // namespace
