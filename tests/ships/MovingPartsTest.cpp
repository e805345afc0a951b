// The moving parts of a ship in view, placed every frame by the movement step: the hull's level for the
// camera, gun mounts and device visuals at their frames, flags in the wind, screws and rudders; and a ship
// out of view, for which none of it runs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/engine/cGameCamera.h"
#include "common/engine/gameModelLod.h"
#include "common/ships/libDevice.h"
#include "common/ships/libWeapons.h"
#include "common/ships/unitDrawState.h"
#include "tests/ships/ShipFixture.h"
#include "tests/ships/ShipMotionFixture.h"
#include "tests/ships/ShipsTestSupport.h"

namespace {

namespace dx = plat::dx;
using content::json;

const std::string kMain = TESSARIN_MAIN_DIR;
constexpr int kSlot = 72;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kFull[5] = {1, 1, 1, 1, 1};

// The fixture hull "fixship" with the devices whose frames it carries, a gun mount and a steering wheel.
json fixtureShipWithDevices() {
    using shipstest::deviceEntry;
    json ship = shipstest::fixtureType("fixship", 2, 9, 95.0, true);
    ship["compartments"] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
    ship["devices"] = {deviceEntry(2, 0, 2, 0, {{"links", {{21, 0}, {13, 0}}}, {"links2", {{3, 0}}}}),
                       deviceEntry(3, 0, 3, 0, {{"links2", {{4, 0}}}}),
                       deviceEntry(4, 0, 20, -1, {{"value", 2.5}}),
                       deviceEntry(7, 0, 20, -1),
                       deviceEntry(13, 0, 4, 0, {{"value", 50.0}}),
                       deviceEntry(21, 0, 20, -1, {{"value", 2.0}, {"links2", {{2, 0}}}}),
                       deviceEntry(15, 0, 1, 0, {{"value", 30.0}, {"position", {0.0, 4.0, 16.0}}})};
    return ship;
}

// The cloth grid of a flag as the mesh library lays it out (the library needs a device).
void layGrid(cUnitFlag& flag) {
    cUnitFlag::gridSize(flag.size, flag.columns, flag.rows);
    const int W = flag.columns, H = flag.rows;
    flag.rows1 = H - 1, flag.rows2 = H - 2, flag.columns1 = W - 1, flag.columns2 = W - 2;
    flag.halfCount = W * H;
    flag.vertexCount = 2 * W * H;
    flag.vertices.assign(std::size_t(flag.vertexCount), flagVertex{});
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < H; ++i)
            for (int j = 0; j < W; ++j) {
                flagVertex& v = flag.vertices[std::size_t(side * W * H + i * W + j)];
                v.position[1] = -2.0f * flag.size * float(i) / float(H - 1);
                v.position[2] = -3.0f * flag.size * float(j) / float(W - 1);
                v.normal[0] = side ? 1.0f : -1.0f;
            }
    flag.measureRestLengths();
    flag.gravityFactor = (flag.size + 1.0f) * 0.01f;
}

void expectNear(const dx::Matrix& a, const dx::Matrix& b, float tolerance, const std::string& what) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << what << " [" << r << "][" << c << "]";
}

class MovingParts : public ::testing::Test {
  protected:
    void SetUp() override {
        shipmotion::clearBattle();
        unitDraw = unitDrawState();
        savedEye = gameCamera.eye, savedTarget = gameCamera.target, savedUp = gameCamera.up;
        shipstest::mainFolder();
        for (auto [folder, sub] : {std::pair{&sysFiles.unitModelsFolder, "models/units/models/"},
                                   {&sysFiles.weaponModelsFolder, "models/weapons/models/"},
                                   {&sysFiles.commonModelsFolder, "models/common/models/"}})
            *folder = kMain + sub;
        static const bool loaded =
            weaponLib.LoadData(kMain + "data/") && deviceLib.LoadDevices(kMain + "data/devices.dat");
        ASSERT_TRUE(loaded);
    }
    void TearDown() override {
        shipmotion::clearBattle();
        unitDraw = unitDrawState();
        gameCamera.SetView(savedEye, savedTarget, savedUp);
    }

    // The fixture ship built without a device (frames, no meshes), turned to a heading, set at a place and
    // looked at from the side at the given distance; levels change at 100 m and 400 m.
    cGameOneUnitData& ship(float heading = 0.7f, dx::Vector3 at = {300, 0, -200}) {
        shipstest::FixtureCatalogue catalogue;
        shipstest::writeDataFile("movingparts.dtx", content::encodeShipTech(fixtureShipWithDevices()));
        cGameOneUnitData& u = gameUnits[kSlot];
        u.Clear();
        u.shipFileName = "movingparts";
        u.nameId = 0;
        u.LoadXmodel(nullptr, kFull);
        EXPECT_TRUE(u.active);
        u.ownIndex = kSlot;
        u.side = 0;
        u.physics.heading = u.physics.courseOrder = heading;
        u.model->placement = dx::MatrixTranslation(at.x, at.y, at.z);
        u.model->centre = at;
        u.position = at;
        for (float& t : u.model->lodThresholds)
            t = 0.0f;
        u.model->lodThresholds[0] = u.model->lodThresholds[2] = 100.0f * 100.0f;
        u.model->lodThresholds[1] = u.model->lodThresholds[3] = 400.0f * 400.0f;
        lookFrom(u, 60.0f);
        return u;
    }

    static void lookFrom(const cGameOneUnitData& u, float distance) {
        gameCamera.SetView(u.position + dx::Vector3(distance, 0, 0), u.position, {0, 1, 0});
    }
    static void lookAway(const cGameOneUnitData& u) {
        // The culling eye stands 185.2 m behind the eye.
        gameCamera.SetView(u.position + dx::Vector3(300, 0, 0), u.position + dx::Vector3(500, 0, 0),
                           {0, 1, 0});
    }

    static void step(cGameOneUnitData& u, float h = 1.0f / 30.0f, float speed = 1.0f) {
        u.updateMovement(nullptr, &h, &speed);
    }

    dx::Vector3 savedEye, savedTarget, savedUp;
};

} // namespace

TEST_F(MovingParts, TheHullLevelFollowsTheCameraThroughTheMovementStep) {
    cGameOneUnitData& u = ship();
    ASSERT_TRUE(u.model && u.model->model);
    struct Case {
        float distance;
        bool telescope;
        std::int32_t level;
    };
    const Case cases[] = {{60, false, 1}, {250, false, 2}, {1000, false, 3}, {60, false, 1}, {250, true, 2}};
    for (const Case& c : cases) {
        lookFrom(u, c.distance);
        gameCamera.binocularMode = c.telescope;
        step(u);
        EXPECT_EQ(u.inView, 1) << c.distance;
        EXPECT_EQ(u.model->lod, c.level) << c.distance;
        // The trees are placed where the ship now is.
        expectNear(u.model->model->roots[0]->partMatrix, u.model->worldMatrix(), 1e-4f, "root");
        expectNear(u.model->worldMatrix(), u.worldMatrix, 1e-3f, "world");
    }
    gameCamera.binocularMode = 0;
}

// A mount stands at its frame of the hull on the turned and moved ship; the level handed to its animation
// is the hull's, or the finest while the unit-state view asks for full detail; a mount whose frame is shot
// away goes out of action and out of sight.
TEST_F(MovingParts, MountsStandAtTheirFrameOnTheMovingShip) {
    cGameOneUnitData& u = ship();
    ASSERT_EQ(u.weapons.size(), 1u);
    cUnitWeapon& w = u.weapons[0];
    ASSERT_TRUE(w.model && w.shipFrame);
    for (int n = 0; n < 3; ++n)
        step(u);
    const dx::Matrix expected = w.shipFrame->modelMatrix * u.worldMatrix;
    expectNear(w.model->roots[0]->partMatrix, expected, 1e-4f, "mount");
    EXPECT_NEAR(w.worldPosition[0], expected._41, 1e-3f);
    EXPECT_NEAR(w.worldPosition[2], expected._43, 1e-3f);
    // The frame stands 14 m forward of the hull's origin: the mount is 14 m along the heading.
    EXPECT_NEAR(expected._41 - u.position.x, 14.0f * std::sin(0.7f), 0.05f);
    EXPECT_NEAR(expected._43 - u.position.z, 14.0f * std::cos(0.7f), 0.05f);

    ASSERT_FALSE(w.barrels.empty());
    cUnitBarrel& b = w.barrels[0];
    struct Case {
        float distance;
        std::uint8_t fullDetail;
        int movedTree;
    };
    const Case cases[] = {{1000, 0, 2}, {250, 0, 1}, {1000, 1, 0}};
    float elevation = 0.1f;
    for (const Case& c : cases) {
        lookFrom(u, c.distance);
        unitDraw.fullDetail = c.fullDetail;
        dx::Matrix before[3];
        for (int t = 0; t < 3; ++t) {
            ASSERT_TRUE(b.parts[t] && b.parts[t]->firstChild) << t;
            before[t] = b.parts[t]->firstChild->partMatrix;
        }
        b.elevation = elevation += 0.1f;
        step(u);
        for (int t = 0; t < 3; ++t)
            EXPECT_EQ(!(b.parts[t]->firstChild->partMatrix == before[t]), t == c.movedTree)
                << c.distance << " full detail " << int(c.fullDetail) << " tree " << t;
    }
    unitDraw.fullDetail = 0;

    const dx::Matrix placed = w.model->roots[0]->partMatrix;
    w.shipFrame->hidden = 1;
    step(u);
    EXPECT_EQ(w.outOfAction, 1);
    EXPECT_EQ(w.hidden, 1);
    step(u);
    EXPECT_TRUE(w.model->roots[0]->partMatrix == placed);
}

// The steering wheel follows its place on the hull; when that place is shot away it is destroyed and
// hidden on the next frame and never placed again. A visual the hull has no place for stands at its own.
TEST_F(MovingParts, AVisualFollowsItsPlacementFrameUntilTheFrameIsLost) {
    cGameOneUnitData& u = ship();
    ASSERT_EQ(u.deviceVisuals.size(), 1u);
    cUnitDeviceVisual& v = u.deviceVisuals[0];
    ASSERT_TRUE(v.model && v.placementFrame);
    step(u);
    expectNear(v.localMatrix, v.placementFrame->modelMatrix, 1e-5f, "local");
    expectNear(v.localMatrix * v.inverseLocalMatrix, dx::MatrixIdentity(), 1e-5f, "inverse");
    expectNear(v.model->roots[0]->partMatrix, v.localMatrix * u.worldMatrix, 1e-4f, "visual");

    // The place moves (a frame of the hull laid over): the wheel goes with it from the next frame on.
    v.placementFrame->localMatrix = dx::MatrixRotationY(0.5f) * v.placementFrame->localMatrix;
    step(u);
    expectNear(v.localMatrix, v.placementFrame->modelMatrix, 1e-5f, "moved local");
    expectNear(v.model->roots[0]->partMatrix, v.localMatrix * u.worldMatrix, 1e-4f, "moved visual");

    const dx::Matrix placed = v.model->roots[0]->partMatrix;
    v.placementFrame->hidden = 1;
    step(u);
    EXPECT_EQ(v.destroyed, 1);
    EXPECT_EQ(v.hidden, 1);
    step(u);
    EXPECT_TRUE(v.model->roots[0]->partMatrix == placed);

    // Without a place on the hull: at its own place in the ship.
    v.hidden = v.destroyed = 0;
    v.placementFrame = nullptr;
    v.localMatrix = dx::MatrixTranslation(1, 5, -3);
    step(u);
    expectNear(v.model->roots[0]->partMatrix, v.localMatrix * u.worldMatrix, 1e-4f, "frameless");
}

// Each of a screw's frames turns about the fore-and-aft axis by shaft speed x step, the other way for a
// screw that turns reversed; a shaft speed or step that is no number leaves them as they are.
TEST_F(MovingParts, ScrewsTurnByShaftSpeedAndStep) {
    cGameOneUnitData& u = ship();
    ASSERT_EQ(u.devices.screws.size(), 1u);
    cUnitScrew& s = u.devices.screws[0];
    ASSERT_TRUE(s.frames[3]);
    struct Case {
        float shaftSpeed;
        std::uint8_t reversed;
        float step, angle;
    };
    const Case cases[] = {{3.0f, 0, 0.1f, 0.3f},   {3.0f, 1, 0.1f, -0.3f}, {-2.0f, 0, 0.05f, -0.1f},
                          {-2.0f, 1, 0.05f, 0.1f}, {0.0f, 0, 0.1f, 0.0f},  {kNaN, 0, 0.1f, 0.0f},
                          {kInf, 0, 0.1f, 0.0f},   {3.0f, 0, kNaN, 0.0f}};
    const float speed = 1.0f;
    u.inView = 1;
    for (const Case& c : cases) {
        s.shaftSpeed = c.shaftSpeed;
        s.reversed = c.reversed;
        dx::Matrix before[4];
        for (int k = 0; k < 4; ++k)
            if (s.frames[k]) before[k] = s.frames[k]->localMatrix;
        u.updateMovingParts(nullptr, &c.step, &speed);
        for (int k = 0; k < 4; ++k)
            if (s.frames[k])
                expectNear(s.frames[k]->localMatrix, dx::MatrixRotationZ(c.angle) * before[k], 1e-5f,
                           "screw " + std::to_string(c.shaftSpeed) + " frame " + std::to_string(k));
    }
    // Ahead the turn is positive about the bow's axis: a quarter turn takes the top of the disc to -x.
    s.shaftSpeed = 1.0f, s.reversed = 0;
    s.frames[3]->localMatrix = dx::MatrixIdentity();
    const float quarter = 0.5f * shipmotion::kPi;
    u.updateMovingParts(nullptr, &quarter, &speed);
    const dx::Vector3 top = dx::Vec3TransformCoord(dx::Vector3(0, 1, 0), s.frames[3]->localMatrix);
    EXPECT_NEAR(top.x, -1.0f, 1e-5f);
    EXPECT_NEAR(top.y, 0.0f, 1e-5f);
}

// Through the movement step, with the engines working up to an order ahead and then astern: every frame
// the screw turns by the shaft speed the power plant gave it in that frame.
TEST_F(MovingParts, ScrewsTurnWithTheEnginesThroughTheMovementStep) {
    cGameOneUnitData& u = shipmotion::makeShip(kSlot, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(plat::SUCCEEDED(u.model->Create(nullptr, "fixship", 0)) && u.model->model);
    cUnitScrew& s = u.devices.screws.at(0);
    u.model->model->FindFramesAllLods(4, 0, s.frames[3], s.frames[0], s.frames[1], s.frames[2]);
    ASSERT_TRUE(s.frames[3]);
    lookFrom(u, 60.0f);
    const float h = 1.0f / 30.0f;
    bool turnedAhead = false, turnedAstern = false;
    for (const float order : {1.0f, -1.0f}) {
        u.setEngineOrder(&order);
        for (int n = 0; n < 150; ++n) {
            const dx::Matrix before = s.frames[3]->localMatrix;
            step(u, h);
            ASSERT_EQ(u.inView, 1);
            expectNear(s.frames[3]->localMatrix, dx::MatrixRotationZ(s.shaftSpeed * h) * before, 1e-5f,
                       "frame " + std::to_string(n));
            turnedAhead = turnedAhead || s.shaftSpeed > 0.0f;
            turnedAstern = turnedAstern || s.shaftSpeed < 0.0f;
        }
    }
    EXPECT_TRUE(turnedAhead);
    EXPECT_TRUE(turnedAstern);
}

// A rudder's frames take a turn about the vertical axis by its angle in place of their rotation, keeping
// their place; the same angle twice gives the same matrix, and an angle that is no number is not written.
TEST_F(MovingParts, RuddersTakeTheirAngle) {
    cGameOneUnitData& u = ship();
    ASSERT_EQ(u.devices.rudders.size(), 1u);
    cUnitRudder& r = u.devices.rudders[0];
    // Without a device the rudder's object has no area and the building leaves its frames unset.
    u.model->model->FindFramesAllLods(7, 0, r.frames[3], r.frames[0], r.frames[1], r.frames[2]);
    ASSERT_TRUE(r.frames[3]);
    r.frames[3]->localMatrix = dx::MatrixRotationX(0.2f) * dx::MatrixTranslation(0, -0.5f, -19.75f);
    const float h = 1.0f / 30.0f, speed = 1.0f;
    u.inView = 1;
    for (const float angle : {0.4f, 0.4f, -0.25f, kNaN, kInf}) {
        r.angle = angle;
        const dx::Matrix before = r.frames[3]->localMatrix;
        u.updateMovingParts(nullptr, &h, &speed);
        const dx::Matrix expected =
            std::isfinite(angle) ? dx::MatrixRotationY(angle) * dx::MatrixTranslation(0, -0.5f, -19.75f)
                                 : before;
        expectNear(r.frames[3]->localMatrix, expected, 1e-6f, "rudder " + std::to_string(angle));
    }
}

// Out of view the flags still go with the ship, but the cloth, the level, the mounts and the visuals are
// left alone; in view the cloth moves.
TEST_F(MovingParts, AShipOutOfViewSkipsThePlacement) {
    cGameOneUnitData& u = ship();
    ASSERT_FALSE(u.flags.empty());
    for (cUnitFlag& f : u.flags)
        layGrid(f);
    step(u);
    ASSERT_EQ(u.model->lod, 1);
    lookAway(u);
    step(u);
    ASSERT_EQ(u.inView, 0);

    cUnitWeapon& w = u.weapons.at(0);
    cUnitDeviceVisual& v = u.deviceVisuals.at(0);
    const dx::Matrix mount = w.model->roots[0]->partMatrix, visual = v.model->roots[0]->partMatrix;
    const std::vector<flagVertex> cloth = u.flags[0].vertices;
    // Moved 500 m further behind the eye: beyond the level's thresholds.
    u.model->placement._41 -= 500.0f;
    u.model->centre.x -= 500.0f;
    step(u);
    ASSERT_EQ(u.inView, 0);
    EXPECT_EQ(u.model->lod, 1);
    EXPECT_TRUE(w.model->roots[0]->partMatrix == mount);
    EXPECT_TRUE(v.model->roots[0]->partMatrix == visual);
    for (const cUnitFlag& f : u.flags) {
        const dx::Vector3 at = dx::Vec3TransformCoord(f.localPosition, u.worldMatrix);
        EXPECT_NEAR(f.worldPoint.x, at.x, 1e-3f);
        EXPECT_NEAR(f.worldPoint.z, at.z, 1e-3f);
    }
    bool still = true;
    for (std::size_t i = 0; i < cloth.size(); ++i)
        for (int k = 0; k < 3; ++k)
            still = still && cloth[i].position[k] == u.flags[0].vertices[i].position[k];
    EXPECT_TRUE(still);

    lookFrom(u, 60.0f);
    step(u);
    ASSERT_EQ(u.inView, 1);
    bool moved = false;
    for (std::size_t i = 0; i < cloth.size(); ++i)
        for (int k = 0; k < 3; ++k)
            moved = moved || cloth[i].position[k] != u.flags[0].vertices[i].position[k];
    EXPECT_TRUE(moved);
    EXPECT_TRUE(u.flags[0].previousWorldPoint == u.flags[0].worldPoint);
}
