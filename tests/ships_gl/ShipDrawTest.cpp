// Ships built and drawn on the GL device: rooms and flags from a model, the ensign's cloth in front of the
// camera, and (once models are drawn) a column of ships on the sea.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/core/cSysFiles.h"
#include "common/engine/cDynBufferPool.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/gameModelLod.h"
#include "common/sea/cGameEnvironment.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/libDevice.h"
#include "common/ships/libUnitTech.h"
#include "common/ships/libWeapons.h"
#include "common/ships/unitDrawState.h"
#include "content/src/ShipTechEncoding.h"
#include "platform/gfx/Device.h"
#include "tests/ships/ShipFixture.h"
#include "tests/ships_gl/ShipGlFixture.h"

using content::json;
namespace dx = plat::dx;

namespace {

constexpr int kWidth = 320, kHeight = 240;
const std::string kMain = TESSARIN_MAIN_DIR;

using shipsgltest::Pixel;

json fixtureShip(const std::string& model, int nation, int type, bool withMount) {
    json ship = shipstest::fixtureType(model, nation, type, 95.0, withMount);
    ship["devices"] = {shipstest::deviceEntry(3, 0, 2, 3)};
    return ship;
}

class ShipDraw : public shipsgltest::ShipGlFixture {
  protected:
    ShipDraw() : ShipGlFixture(kWidth, kHeight, "shipdraw") {}
    void SetUp() override {
        ShipGlFixture::SetUp();
        if (!device) return;
        gameEnvironment.waveHeight = 0.5f;
    }
    void TearDown() override {
        if (device)
            for (cGameOneUnitData& u : ships)
                u.Clear();
        ShipGlFixture::TearDown();
    }

    cGameOneUnitData& build(const std::string& type, const json& source) {
        writeType(type, source);
        return loadShip(ships[used++], type);
    }

    static std::pair<int, int> screenOf(const dx::Vector3& p) {
        const dx::Vector4 c = dx::Vec3Transform(p, gameCamera.viewProj);
        return {int((c.x / c.w + 1) * 0.5f * kWidth), int((1 - c.y / c.w) * 0.5f * kHeight)};
    }

    static int differing(const std::vector<Pixel>& px, Pixel bg, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(kHeight, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(kWidth, x1); ++x) {
                const Pixel& p = px[std::size_t(y) * kWidth + std::size_t(x)];
                n += std::abs(p.r - bg.r) + std::abs(p.g - bg.g) + std::abs(p.b - bg.b) > 24;
            }
        return n;
    }

    cGameOneUnitData ships[8];
    int used = 0;
};

} // namespace

TEST_F(ShipDraw, TestHullOnTheDeviceGetsRoomsAndFlags) {
    cGameOneUnitData& u = build("drawhull", fixtureShip("testhull", 2, 9, true));
    ASSERT_TRUE(u.active);
    // The test hull's rooms (5,12), (2,3) and (7,4), with their volumes; the engine sits in room (2,3).
    ASSERT_EQ(u.physics.compartments.size(), 3u);
    for (const cUnitCompartment& c : u.physics.compartments)
        EXPECT_GT(c.volume, 0.0f) << int(c.kind);
    const std::int32_t room = u.devices.steamEngines.at(0).compartment;
    ASSERT_GE(room, 0);
    EXPECT_EQ(u.physics.compartments[std::size_t(room)].kind, 2);
    EXPECT_EQ(u.physics.compartments[std::size_t(room)].number, 3);
    // The engine room's object frames are not in the test hull: the engine keeps no health.
    EXPECT_EQ(u.devices.steamEngines[0].health, 0.0f);
    // One "FL" point: an ensign of nation 2 with its texture and buffers, 12 m up.
    ASSERT_EQ(u.flags.size(), 1u);
    const cUnitFlag& f = u.flags[0];
    EXPECT_EQ(f.kind, 1);
    EXPECT_GE(f.texture, 0);
    EXPECT_GE(f.vertexBuffer, 0);
    EXPECT_GE(f.indexBuffer, 0);
    EXPECT_NEAR(f.localPosition.y, 12.0f, 1e-4f);

    // A ship without mounts flies flags only as ship type 12, with the auxiliary's flag.
    cGameOneUnitData& auxiliary = build("drawaux", fixtureShip("testhull", 2, 12, false));
    ASSERT_EQ(auxiliary.flags.size(), 1u);
    EXPECT_EQ(auxiliary.flags[0].kind, 8);
    cGameOneUnitData& unarmed = build("drawunarmed", fixtureShip("testhull", 2, 9, false));
    EXPECT_TRUE(unarmed.flags.empty());

    // The squadron leader's command flag goes on the last flag, and back to the ensign.
    u.nation = 2;
    u.setCommandFlag(device, 1);
    EXPECT_EQ(u.flags[0].kind, 4);
    u.setCommandFlag(device, 0);
    EXPECT_EQ(u.flags[0].kind, 1);

    // The flag's buffers go with the ship.
    const std::int32_t vb = u.flags[0].vertexBuffer, ib = u.flags[0].indexBuffer;
    ASSERT_NE(dynBufferPool.getVB(vb), nullptr);
    u.Clear();
    EXPECT_EQ(dynBufferPool.getVB(vb), nullptr);
    EXPECT_EQ(dynBufferPool.getIB(ib), nullptr);
}

// Every ship type of the data set whose model the main folder holds is built with its rooms, mounts,
// devices and flags.
TEST_F(ShipDraw, EveryShipTypeOfTheDataSet) {
    int built = 0, withoutModel = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kMain + "data/")) {
        if (entry.path().extension() != ".dtx") continue;
        const std::string type = entry.path().stem().string();
        sysFiles.dataFolder = kMain + "data/";
        const unitTechData& d = unitTechLib.get(unitTechLib.getOrLoad(type));
        if (!std::filesystem::exists(sysFiles.unitModelsFolder + gameUnitMesh::baseFileName(d.modelName) +
                                     ".x")) {
            ++withoutModel;
            continue;
        }
        cGameOneUnitData& u = loadShip(ships[0], type);
        ASSERT_TRUE(u.active) << type;
        EXPECT_FALSE(u.physics.compartments.empty()) << type;
        EXPECT_EQ(u.weapons.size(), std::size_t(d.mountCount)) << type;
        for (const cUnitWeapon& w : u.weapons) {
            // A weapon the catalogue draws with no model ("none") has none.
            const weaponRec* rec = weaponLib.findWeapon(std::uint32_t(w.weaponId));
            const bool drawn = rec && !rec->modelName.empty() && rec->modelName != "none";
            EXPECT_EQ(w.model != nullptr, drawn) << type << " mount model of weapon " << w.weaponId;
        }
        EXPECT_FALSE(u.devices.boilers.empty() && u.devices.steamEngines.empty()) << type;
        for (const cUnitDeviceVisual& v : u.deviceVisuals)
            EXPECT_NE(v.model, nullptr) << type << " device visual of kind " << v.deviceKind;
        ASSERT_FALSE(u.flags.empty()) << type;
        for (const cUnitFlag& f : u.flags)
            EXPECT_GE(f.texture, 0) << type;
        u.Clear();
        ++built;
    }
    if (built == 0) GTEST_SKIP() << withoutModel << " ship types, none with its model in the main folder yet";
}

TEST_F(ShipDraw, FlagTextureFallsBackKindByKind) {
    struct Case {
        std::uint8_t kind, country;
        bool loaded;
        std::uint8_t endKind;
    };
    // Country 99 has no flags: its auxiliary's flag falls back to the neutral one, its ensign to none.
    const Case cases[] = {
        {4, 2, true, 4}, {8, 2, true, 8}, {8, 99, true, 7}, {1, 99, false, 0}, {0, 2, false, 0}};
    for (const Case& c : cases) {
        cUnitFlag flag;
        std::uint8_t kind = c.kind;
        EXPECT_EQ(flag.chooseTexture(device, &kind, &c.country), c.loaded)
            << int(c.kind) << " " << int(c.country);
        EXPECT_EQ(kind, c.endKind) << int(c.kind) << " " << int(c.country);
        EXPECT_EQ(flag.texture >= 0, c.loaded);
        flag.Release();
    }
}

TEST_F(ShipDraw, EnsignWavesInTheWindInFrontOfTheCamera) {
    cGameOneUnitData& u = build("drawflag", fixtureShip("testhull", 2, 9, true));
    ASSERT_EQ(u.flags.size(), 1u);
    u.worldMatrix = dx::MatrixRotationY(1.5707963f); // the bow to +x: the flag flies towards -x
    gameCamera.SetView({-0.6f, 11.8f, -3.5f}, {-0.6f, 11.8f, 0}, {0, 1, 0});
    const float wind[3] = {-8.0f, 0.0f, 0.0f};
    const float step = 1.0f / 30.0f, speed = 1.0f;
    for (int n = 0; n < 300; ++n) {
        u.flags[0].setWorldMatrix(u.worldMatrix);
        u.flags[0].simulate(wind, &step, &speed);
    }
    const Pixel sky{90, 140, 200};
    device->BeginScene();
    device->Clear(0, nullptr, plat::gfx::CLEAR_TARGET | plat::gfx::CLEAR_ZBUFFER, 0xff5a8cc8u, 1.0f, 0);
    u.renderFlags(device);
    device->EndScene();
    const std::vector<Pixel> px = readBack();
    save(px, "ensign_nation2_wind");
    // The cloth hangs from the hoist towards -x, down wind.
    const auto [hx, hy] = screenOf(u.flags[0].worldPoint);
    EXPECT_GT(differing(px, sky, hx - 120, hy - 20, hx, hy + 100), 2000);
    EXPECT_LT(differing(px, sky, hx + 15, hy - 20, hx + 120, hy + 100), 20) << "nothing up wind of the hoist";
    // Nation 2's ensign is white with a red disc.
    int red = 0;
    for (const Pixel& p : px)
        red += p.r > 120 && p.g < 90 && p.b < 90;
    EXPECT_GT(red, 30);
}

// A column of ships of two types on a calm sea seen from the side: each ship's pixels lie where its
// position projects.
TEST_F(ShipDraw, ColumnOfShipsOnTheSea) {
    const char* models[] = {"testhull", "fullhull", "testhull", "fullhull"};
    std::vector<cGameOneUnitData*> column;
    for (int i = 0; i < 4; ++i) {
        cGameOneUnitData& u = build("column" + std::to_string(i), fixtureShip(models[i], 2, 9, true));
        ASSERT_TRUE(u.active) << models[i];
        u.position = dx::Vector3(0, 0, float(i) * 120.0f);
        u.model->placement = dx::MatrixTranslation(u.position.x, 0, u.position.z);
        u.model->centre = u.position;
        u.worldMatrix = u.model->worldMatrix();
        u.inView = 1;
        for (cUnitFlag& f : u.flags)
            f.setWorldMatrix(u.worldMatrix);
        column.push_back(&u);
    }
    gameCamera.SetView({-640, 60, 180}, {0, 5, 180}, {0, 1, 0});
    for (cGameOneUnitData* u : column)
        u->model->updateLod();
    const Pixel sea{30, 70, 100};
    device->BeginScene();
    device->Clear(0, nullptr, plat::gfx::CLEAR_TARGET | plat::gfx::CLEAR_ZBUFFER, 0xff1e4664u, 1.0f, 0);
    const bool opaque = false, transparent = true;
    for (cGameOneUnitData* u : column)
        u->Render(device, &opaque);
    for (cGameOneUnitData* u : column)
        u->Render(device, &transparent);
    device->EndScene();
    const std::vector<Pixel> px = readBack();
    save(px, "column_side");
    for (cGameOneUnitData* u : column) {
        const auto [x, y] = screenOf(u->position + dx::Vector3(0, 2, 0));
        EXPECT_GT(differing(px, sea, x - 6, y - 6, x + 6, y + 6), 20)
            << "ship at z " << u->position.z << " screen " << x << "," << y;
    }
}

// A ship of the data set under way, drawn after a few movement steps with nothing placed by hand: its
// mounts and deck devices are drawn where their frames on the hull are, and nowhere else.
TEST_F(ShipDraw, MovingPartsStandAtTheirPlacesAfterTheMovementStep) {
    sysFiles.dataFolder = kMain + "data/";
    cGameOneUnitData& u = gameUnits[kMaxUnits - 1];
    // The slot lets go of its device objects before the device goes, however the test ends.
    struct ClearAtEnd {
        cGameOneUnitData& u;
        ~ClearAtEnd() { u.Clear(); }
    } clearAtEnd{u};
    loadShip(u, "Mikasa");
    ASSERT_TRUE(u.active);
    u.ownIndex = kMaxUnits - 1;
    u.physics.heading = u.physics.courseOrder = 0.6f;
    u.position = u.model->centre = dx::Vector3(400, 0, 250);
    u.model->placement = dx::MatrixTranslation(400, 0, 250);
    const float ahead = 0.5f;
    u.setEngineOrder(&ahead);
    // From abeam to port and above, far enough to take in the whole ship.
    const dx::Vector3 eye(-110, 45, 75), look(0, 4, 0);
    gameCamera.SetView(u.position + eye, u.position + look, {0, 1, 0});
    const float step = 1.0f / 30.0f, speed = 1.0f;
    for (int n = 0; n < 10; ++n)
        u.updateMovement(device, &step, &speed);
    ASSERT_EQ(u.inView, 1);
    gameCamera.SetView(u.position + eye, u.position + look, {0, 1, 0});
    u.updateMovement(device, &step, &speed);

    // Each part's place from its frame on the hull, with the reach of its model.
    struct Place {
        dx::Vector3 at;
        float reach;
    };
    std::vector<Place> places;
    auto reachOf = [](const gameModelLod* m) { return m->roots[0] ? m->roots[0]->sphereRadius : 0.0f; };
    for (const cUnitWeapon& w : u.weapons)
        if (w.model && !w.hidden && w.shipFrame)
            places.push_back({dx::Vec3TransformCoord({0, 0, 0}, w.shipFrame->modelMatrix * u.worldMatrix),
                              reachOf(w.model.get())});
    const std::size_t mounts = places.size();
    for (const cUnitDeviceVisual& v : u.deviceVisuals)
        if (v.model && !v.hidden && v.placementFrame)
            places.push_back(
                {dx::Vec3TransformCoord({0, 0, 0}, v.placementFrame->modelMatrix * u.worldMatrix),
                 reachOf(v.model)});
    ASSERT_GT(mounts, 0u);
    ASSERT_GT(places.size(), mounts) << "no deck device drawn";

    auto draw = [&](bool parts) {
        unitDraw.showMounts = parts;
        for (cUnitDeviceVisual& v : u.deviceVisuals)
            v.hidden = !parts;
        device->BeginScene();
        device->Clear(0, nullptr, plat::gfx::CLEAR_TARGET | plat::gfx::CLEAR_ZBUFFER, 0xff1e4664u, 1.0f, 0);
        const bool opaque = false, transparent = true;
        u.Render(device, &opaque);
        u.Render(device, &transparent);
        device->EndScene();
        return readBack();
    };
    const std::vector<Pixel> bare = draw(false), full = draw(true);
    unitDraw.showMounts = 1;
    save(full, "mikasa_under_way");
    save(bare, "mikasa_without_parts");

    // Where the two pictures differ is where the parts were drawn: near the places, not elsewhere.
    std::vector<std::uint8_t> near(bare.size(), 0);
    for (const Place& p : places) {
        const auto [x, y] = screenOf(p.at);
        const auto [xr, yr] = screenOf(p.at + gameCamera.right * p.reach);
        const int r = int(std::hypot(float(xr - x), float(yr - y))) + 2;
        for (int yy = std::max(0, y - r); yy < std::min(kHeight, y + r); ++yy)
            for (int xx = std::max(0, x - r); xx < std::min(kWidth, x + r); ++xx)
                near[std::size_t(yy) * kWidth + std::size_t(xx)] = 1;
    }
    int inside = 0, outside = 0;
    std::vector<Pixel> marked = bare;
    for (std::size_t i = 0; i < bare.size(); ++i) {
        const Pixel &a = bare[i], &b = full[i];
        const bool differs = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 24;
        (near[i] ? inside : outside) += differs;
        if (differs)
            marked[i] = near[i] ? Pixel{255, 255, 0} : Pixel{255, 0, 0};
        else if (near[i])
            marked[i] = {marked[i].r / 2 + 60, marked[i].g / 2 + 60, marked[i].b / 2};
    }
    save(marked, "parts_drawn"); // yellow: drawn near a place; red: drawn elsewhere
    EXPECT_GT(inside, 200);
    EXPECT_LT(outside, inside / 20) << "parts drawn away from their places";
}

namespace {

// The fixture ship: every device kind the model building completes from the fixture hull's frames.
json fixtureShipWithDevices() {
    json ship = fixtureShip("fixship", 2, 9, true);
    ship["compartments"] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
    using shipstest::deviceEntry;
    ship["devices"] = {deviceEntry(2, 0, 2, 0, {{"links", {{21, 0}, {13, 0}}}, {"links2", {{3, 0}}}}),
                       deviceEntry(3, 0, 3, 0, {{"links2", {{4, 0}}}}),
                       deviceEntry(4, 0, 20, -1, {{"value", 2.5}}),
                       deviceEntry(7, 0, 20, -1),
                       deviceEntry(13, 0, 4, 0, {{"value", 50.0}}),
                       deviceEntry(21, 0, 20, -1, {{"value", 2.0}, {"links2", {{2, 0}}}}),
                       deviceEntry(22, 0, 1, 0, {{"value", 360.0}}),
                       deviceEntry(15, 0, 1, 0, {{"value", 30.0}, {"position", {0.0, 4.0, 16.0}}})};
    return ship;
}

} // namespace

TEST_F(ShipDraw, FixtureHullGivesEveryPartItsFrame) {
    shipstest::FixtureCatalogue catalogue;
    ASSERT_NE(catalogue.weapon, nullptr);
    cGameOneUnitData& u = build("fixship", fixtureShipWithDevices());
    ASSERT_TRUE(u.active);

    EXPECT_EQ(u.physics.compartments.size(), 5u);
    EXPECT_EQ(u.cameraPointCount, 2);
    EXPECT_NEAR(u.cameraPoints[0].z, 16.0f, 1e-4f);

    // The mount: its place, its model with turret, health from the mount's object box, the crew places
    // (the officer's first), and the barrel length the model gives the mount.
    ASSERT_EQ(u.weapons.size(), 1u);
    cUnitWeapon& w = u.weapons[0];
    EXPECT_NEAR(w.position[2], 14.0f, 1e-4f);
    ASSERT_NE(w.model, nullptr);
    EXPECT_NE(w.turretParts[0], nullptr);
    EXPECT_NEAR(w.health, 30.0f * 24.0f, 0.5f);
    ASSERT_EQ(w.crewSlots.size(), 3u);
    EXPECT_EQ(w.crewSlots[0].post, 45);
    EXPECT_EQ(w.crewSlots[1].post, 10);
    EXPECT_EQ(w.crewSlots[2].post, 11);
    EXPECT_NEAR(w.barrelLength, 6.0f, 1e-3f);

    // The gun crew turn with the turret: a traverse of 1 rad carries a crew place round the mount's axis.
    const dx::Matrix world = dx::MatrixTranslation(100, 0, 0);
    w.traverse = w.baseAngle + 1.0f;
    w.animateModel(world, -1);
    w.updateState(world);
    const dx::Vector3 expected =
        dx::Vec3TransformCoord(dx::Vector3(-1, 3, -1), dx::MatrixRotationY(1.0f) * world);
    EXPECT_NEAR(w.crewSlots[1].matrix[12], expected.x, 1e-3f);
    EXPECT_NEAR(w.crewSlots[1].matrix[14], expected.z, 1e-3f);

    // Machinery sized from its object boxes; the engine crewed; compartments mapped onto the ship's rooms.
    ASSERT_EQ(u.devices.steamEngines.size(), 1u);
    const cUnitSteamEngine& e = u.devices.steamEngines[0];
    EXPECT_NEAR(e.health, 5.0f * 8.0f, 0.1f);
    EXPECT_FALSE(e.crew.empty());
    EXPECT_NEAR(u.devices.enginePoint.z, -9.0f, 1e-3f);
    EXPECT_EQ(u.physics.compartments.at(std::size_t(e.compartment)).kind, 3);
    EXPECT_GT(u.devices.boilers.at(0).health, 0.0f);
    EXPECT_GT(u.devices.bunkers.at(0).health, 0.0f);
    EXPECT_GT(u.devices.screws.at(0).health, 0.0f);
    EXPECT_GT(u.devices.rudders.at(0).health, 0.0f);
    // The funnel: top and base from its points, smoke from the top.
    const cUnitFunnel& f = u.devices.funnels.at(0);
    EXPECT_NEAR(f.topPoint[1], 9.0f, 1e-4f);
    EXPECT_NEAR(f.basePoint[1], 4.0f, 1e-4f);
    EXPECT_GT(f.health, 0.0f);
    // The pump serves every room once, nearest first.
    const cUnitPump& p = u.devices.pumps.at(0);
    ASSERT_EQ(p.compartments.size(), 5u);
    EXPECT_NEAR(p.capacity, 0.1f, 1e-6f);
    for (std::size_t k = 1; k < p.compartments.size(); ++k)
        EXPECT_LE(dx::Vec3LengthSq(u.physics.compartments[std::size_t(p.compartments[k - 1])].centre),
                  dx::Vec3LengthSq(u.physics.compartments[std::size_t(p.compartments[k])].centre));
    // Masts 0, 1 and 3: three records, the last keeping its number.
    ASSERT_EQ(u.devices.masts.size(), 3u);
    EXPECT_EQ(u.devices.masts[2].visualOrFrame, 3);

    // The steering wheel stands at its place with two steersmen; its health from its own object box.
    ASSERT_EQ(u.deviceVisuals.size(), 1u);
    const cUnitDeviceVisual& v = u.deviceVisuals[0];
    EXPECT_NE(v.model, nullptr);
    EXPECT_NE(v.placementFrame, nullptr);
    ASSERT_EQ(v.crewSlots.size(), 2u);
    EXPECT_EQ(v.crewSlots[0].post, 37);
    EXPECT_NEAR(v.health, 10.0f * 0.72f, 1e-3f);
    EXPECT_EQ(u.devices.rudderPosts.at(0).visualOrFrame, 0);
    EXPECT_NEAR(u.devices.rudderPosts[0].health, v.health, 1e-6f);

    // Two flags, the first three times the size of the second; spray points from the water-line points.
    ASSERT_EQ(u.flags.size(), 2u);
    EXPECT_NEAR(u.flags[0].size, 1.0f, 1e-3f);
    EXPECT_NEAR(u.flags[1].size, 1.0f / 3.0f, 1e-3f);
    EXPECT_NEAR(u.physics.sprayPoints[0].z, 19.0f, 1e-4f);
    EXPECT_NEAR(u.physics.sprayPoints[2].z, 19.0f - 3.85f, 1e-3f);
    EXPECT_NEAR(u.physics.sprayPoints[3].z, -19.5f + 3.85f, 1e-3f);

    // Clearing frees the models of the mount and the wheel with the hull.
    u.Clear();
    EXPECT_TRUE(u.weapons.empty());
    EXPECT_TRUE(u.deviceVisuals.empty());
    EXPECT_FALSE(u.model);
}
