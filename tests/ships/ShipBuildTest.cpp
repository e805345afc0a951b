// A ship slot filled from technical data and its model: hull shape, rudders, magazines, the model's
// frames, flags and their cloth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <utility>

#include "common/engine/cGameCamera.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/libDevice.h"
#include "common/ships/libUnitTech.h"
#include "common/ships/libWeapons.h"
#include "content/src/ShipTechEncoding.h"
#include "tests/ships/ShipFixture.h"
#include "tests/ships/ShipsTestSupport.h"

using content::json;

namespace {

const std::string kMain = TESSARIN_MAIN_DIR;

// The scratch data folder for fixture types; models, textures and catalogues from the built main folder.
void useMainFolderModelsAndCatalogues() {
    shipstest::mainFolder();
    shipstest::useMainFolderModels();
    static const bool loaded =
        weaponLib.LoadData(kMain + "data/") && deviceLib.LoadDevices(kMain + "data/devices.dat");
    (void)loaded;
}

json fixtureShip(const std::string& model, double bowAngle) {
    using shipstest::deviceEntry;
    json ship = shipstest::fixtureType(model, 2, 9, bowAngle, true);
    ship["devices"] = {deviceEntry(7, 1, 20, -1), deviceEntry(7, 2, 20, -1),
                       deviceEntry(3, 0, 2, 3, {{"links2", {{4, 0}, {4, 7}}}}),
                       deviceEntry(4, 0, 20, -1, {{"value", 2.0}})};
    return ship;
}

// The cloth grid of a flag as the mesh library lays it out (the library needs a device).
void layGrid(cUnitFlag& flag, float size) {
    flag.size = size;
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
                v.position[1] = -2.0f * size * float(i) / float(H - 1);
                v.position[2] = -3.0f * size * float(j) / float(W - 1);
                v.normal[0] = side ? 1.0f : -1.0f;
            }
    flag.measureRestLengths();
    flag.gravityFactor = (size + 1.0f) * 0.01f;
}

const float kHalfAmmunition[5] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f};

// A record of its own: the global slots keep their constructed state for the record tests.
cGameOneUnitData& freshSlot(const std::string& type) {
    static auto slot = std::make_unique<cGameOneUnitData>();
    cGameOneUnitData& u = *slot;
    u.Clear();
    u.shipFileName = type;
    u.nameId = 0;
    u.paintVariant = 0;
    return u;
}

} // namespace

TEST(ShipSetUp, HullShapeIsClosedAndFollowsTheBow) {
    useMainFolderModelsAndCatalogues();
    struct Case {
        double bowAngle;
        float keelBowHeightOfDraught;
    };
    // angle 4 = 90 degrees (cosine 0): keel bow at half the draught, both bow points at the full length.
    for (const Case c : {Case{90.0, -0.5f}, Case{120.0, -1.0f}}) {
        const std::string type = "hullshape" + std::to_string(int(c.bowAngle));
        shipstest::writeDataFile(type + ".dtx", content::encodeShipTech(fixtureShip("testhull", c.bowAngle)));
        cGameOneUnitData& u = freshSlot(type);
        u.initFromTechData(type, kHalfAmmunition);
        const unitHullShape& h = u.hullShape;
        EXPECT_NEAR(h.templateVertices[8].y, c.keelBowHeightOfDraught * u.physics.draught, 1e-4f)
            << c.bowAngle;
        EXPECT_NEAR(h.templateVertices[4].z, -u.physics.halfLength, 1e-4f);
        if (c.bowAngle == 90.0) {
            EXPECT_NEAR(h.templateVertices[0].z, u.physics.halfLength, 1e-4f);
            EXPECT_NEAR(h.templateVertices[8].z, u.physics.halfLength, 1e-4f);
        }
        // Every edge is used by exactly two triangles, once in each direction: a closed, consistent hull.
        std::map<std::pair<int, int>, int> used;
        for (const auto& t : h.triangles)
            for (int k = 0; k < 3; ++k)
                ++used[{t[k], t[(k + 1) % 3]}];
        for (const auto& e : h.edges) {
            EXPECT_EQ((used[{e[0], e[1]}]), 1) << e[0] << "-" << e[1];
            EXPECT_EQ((used[{e[1], e[0]}]), 1) << e[1] << "-" << e[0];
        }
        EXPECT_EQ(used.size(), 84u);
    }
}

TEST(ShipSetUp, DevicesMagazinesAndMountsFromTheData) {
    useMainFolderModelsAndCatalogues();
    shipstest::writeDataFile("setup.dtx", content::encodeShipTech(fixtureShip("testhull", 90.0)));
    cGameOneUnitData& u = freshSlot("setup");
    u.initFromTechData("setup", kHalfAmmunition);
    // Rudders numbered 1 and 2 (none numbered 0): two records, never one past the array.
    ASSERT_EQ(u.devices.rudders.size(), 2u);
    EXPECT_EQ(u.devices.rudders[0].minimumAngle, u.devices.rudders[1].minimumAngle);
    EXPECT_EQ(u.devices.rudders[0].turningRate, u.devices.rudders[1].turningRate);
    EXPECT_NE(u.devices.rudders[0].techEntry, u.devices.rudders[1].techEntry);
    // The engine's second link names screw 7, which does not exist: it is dropped.
    ASSERT_EQ(u.devices.steamEngines.size(), 1u);
    EXPECT_EQ(u.devices.steamEngines[0].screws, std::vector<std::int32_t>{0});
    EXPECT_EQ(u.devices.steamEngines[0].maximumOutput, u.devices.screws[0].fullThrottleSpeed);
    EXPECT_EQ(u.devices.steamEngines[0].compartment, 0);
    // No ammunition room in the list: the mount gets one default magazine with class-2 rounds at half.
    ASSERT_EQ(u.weapons.size(), 1u);
    ASSERT_EQ(u.magazines.size(), 1u);
    const cUnitWeapon& w = u.weapons[0];
    EXPECT_EQ(w.classByte, 2);
    EXPECT_EQ(u.magazines[0].stock.at(1).rounds, std::int32_t(100 * w.barrels.size() * 0.5f));
    EXPECT_EQ(w.manned, 1);
    EXPECT_EQ(u.crew.officers, 5);
    EXPECT_EQ(u.crew.ratings, 60);
}

// Links to devices the type does not have are dropped, each kind with its line in the log, and the links
// that are good stay.
TEST(ShipSetUp, BadLinksAreDroppedWithALogLine) {
    using shipstest::deviceEntry;
    useMainFolderModelsAndCatalogues();
    json ship = fixtureShip("testhull", 90.0);
    // Boiler 0 names funnel 3 and bunkers 0 and 4; the one funnel names boilers 0 and 2; the engine already
    // names screws 0 and 7.
    ship["devices"].push_back(deviceEntry(2, 0, 2, 3, {{"links", {{21, 3}, {13, 0}, {13, 4}}}}));
    ship["devices"].push_back(deviceEntry(13, 0, 7, 4));
    ship["devices"].push_back(deviceEntry(21, 0, 20, -1, {{"value", 2.0}, {"links2", {{2, 0}, {2, 2}}}}));
    shipstest::writeDataFile("badlinks.dtx", content::encodeShipTech(ship));
    const std::size_t mark = shipstest::logMark();
    cGameOneUnitData& u = freshSlot("badlinks");
    u.initFromTechData("badlinks", kHalfAmmunition);
    const std::string log = shipstest::logSince(mark);

    ASSERT_EQ(u.devices.boilers.size(), 1u);
    EXPECT_EQ(u.devices.boilers[0].funnel, -1);
    ASSERT_EQ(u.devices.boilers[0].links.size(), 1u);
    EXPECT_EQ(u.devices.boilers[0].links[0].bunker, 0);
    ASSERT_EQ(u.devices.funnels.size(), 1u);
    EXPECT_EQ(u.devices.funnels[0].boilers, std::vector<std::int32_t>{0});
    EXPECT_EQ(u.devices.steamEngines[0].screws, std::vector<std::int32_t>{0});
    for (const char* what : {"boiler's funnel", "boiler's bunker", "funnel", "engine"})
        EXPECT_NE(
            log.find("'badlinks': " + std::string(what) + " link to a device that does not exist dropped"),
            std::string::npos)
            << what << "\n"
            << log;
}

TEST(ShipModel, BaseFileNames) {
    const std::pair<const char*, const char*> cases[] = {{"hull_l2", "hull_l1"},
                                                         {"hull", "hull_l1"},
                                                         {"_lx", "_lx_l1"},
                                                         {"cruiser_large", "cruiser_large_l1"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(gameUnitMesh::baseFileName(in), out) << in;
}

TEST(ShipModel, TestHullBuildsCompartmentsMountsAndFlags) {
    useMainFolderModelsAndCatalogues();
    shipstest::writeDataFile("onhull.dtx", content::encodeShipTech(fixtureShip("testhull", 90.0)));
    cGameOneUnitData& u = freshSlot("onhull");
    u.LoadXmodel(nullptr, kHalfAmmunition);
    ASSERT_TRUE(u.active);
    ASSERT_TRUE(u.model && u.model->model);
    EXPECT_EQ(u.name, "\"First\"");
    // Room and object meshes are built on a device: without one the frames are there but hold no
    // meshes, so only what the frames alone give is checked here.
    EXPECT_EQ(u.weapons.size(), 1u);
    EXPECT_EQ(u.devices.rudders.size(), 2u);
    for (const cUnitFlag& f : u.flags)
        EXPECT_NEAR(f.localPosition.y, 12.0f, 1e-4f);
    u.Clear();
    EXPECT_FALSE(u.active);
    EXPECT_FALSE(u.model);
}

TEST(ShipModel, AMissingModelLeavesTheSlotOut) {
    useMainFolderModelsAndCatalogues();
    shipstest::writeDataFile("nomodel.dtx", content::encodeShipTech(fixtureShip("nosuchhull", 90.0)));
    cGameOneUnitData& u = freshSlot("nomodel");
    const std::size_t mark = shipstest::logMark();
    u.LoadXmodel(nullptr, kHalfAmmunition);
    EXPECT_FALSE(u.active);
    // Nothing of the ship stays in the slot.
    EXPECT_TRUE(u.weapons.empty());
    EXPECT_TRUE(u.magazines.empty());
    EXPECT_TRUE(u.devices.rudders.empty());
    EXPECT_FALSE(u.model);
    const std::string log = shipstest::logSince(mark);
    EXPECT_NE(log.find("nosuchhull_l1.x"), std::string::npos) << log;
    EXPECT_NE(log.find("FAILED load model 'nosuchhull' of file 'nomodel'"), std::string::npos) << log;
    u.Clear();
}

TEST(ShipFlag, NamesAndGridSizes) {
    const std::tuple<std::uint8_t, std::uint8_t, const char*> names[] = {
        {1, 3, "flag030.dds"}, {8, 3, "flag03M.dds"}, {7, 3, "flag000.dds"}, {4, 12, "flag123.dds"},
        {5, 2, "flag025.dds"}, {6, 2, "flag024.dds"}, {9, 1, "flag01M.dds"}};
    for (const auto& [kind, country, file] : names)
        EXPECT_EQ(cUnitFlag::textureName(kind, country), file) << int(kind);
    const std::tuple<float, int, int> sizes[] = {
        {0.5f, 9, 7}, {1.0f, 13, 9}, {2.0f, 21, 15}, {1e9f, 147, 105}};
    for (const auto& [size, columns, rows] : sizes) {
        std::int32_t w = 0, h = 0;
        cUnitFlag::gridSize(size, w, h);
        EXPECT_EQ(w, columns) << size;
        EXPECT_EQ(h, rows) << size;
    }
}

// The cloth under calm, fresh and the strongest wind and every step from 1 ms to 16 s (an hour of game
// time from 0.1 s up; a minute at 1 ms and ten at 16 ms, which the sanitised build would take long
// over): the hoist stays put, every vertex stays finite and within the flag's reach of it.
TEST(ShipFlag, ClothStaysFiniteAndAttachedForAnHour) {
    struct Case {
        float step;
        float seconds;
    };
    const Case steps[] = {
        {0.001f, 60.0f}, {0.016f, 600.0f}, {0.1f, 3600.0f}, {1.0f, 3600.0f}, {16.0f, 3600.0f}};
    for (const float wind : {0.0f, 10.0f, 27.0f}) {
        for (const Case c : steps) {
            cUnitFlag flag;
            layGrid(flag, 0.5f);
            flag.setLocalPosition(std::array<float, 3>{0, 12, 0}.data());
            const std::vector<flagVertex> start = flag.vertices;
            const float speed = 1.0f;
            const int count = int(c.seconds / c.step);
            const float reach = 3.0f * flag.size * 2.0f;
            for (int n = 0; n < count; ++n) {
                // The ship steams ahead and turns slowly; the wind veers.
                const float heading = float(n) * c.step * 0.01f;
                const float windAt[3] = {wind * std::sin(heading * 3.0f), 0.0f,
                                         wind * std::cos(heading * 3.0f)};
                flag.setWorldMatrix(
                    plat::dx::MatrixRotationY(heading) *
                    plat::dx::MatrixTranslation(std::sin(heading) * 8.0f * float(n) * c.step, 0,
                                                std::cos(heading) * 8.0f * float(n) * c.step));
                flag.simulate(windAt, &c.step, &speed);
            }
            bool finite = true, attached = true, near = true;
            for (int k = 0; k < flag.halfCount; ++k) {
                const flagVertex& v = flag.vertices[std::size_t(k)];
                for (float p : v.position)
                    finite = finite && std::isfinite(p);
                for (float p : v.normal)
                    finite = finite && std::isfinite(p);
                if (k % flag.columns == 0)
                    attached =
                        attached && std::equal(v.position, v.position + 3, start[std::size_t(k)].position);
                near = near && std::hypot(v.position[0], v.position[1], v.position[2]) < reach;
            }
            EXPECT_TRUE(finite) << "wind " << wind << " step " << c.step;
            EXPECT_TRUE(attached) << "wind " << wind << " step " << c.step;
            EXPECT_TRUE(near) << "wind " << wind << " step " << c.step;
            flag.Release();
        }
    }
}

TEST(ShipFlag, GravityAloneHangsTheClothAndSpeedZeroFreezesIt) {
    cUnitFlag flag;
    layGrid(flag, 1.0f);
    flag.setLocalPosition(std::array<float, 3>{0, 0, 0}.data());
    flag.setWorldMatrix(plat::dx::Matrix());
    const std::vector<flagVertex> start = flag.vertices;
    const float calm[3] = {0, 0, 0}, step = 0.02f, stopped = 0.0f, running = 1.0f;
    flag.simulate(calm, &step, &stopped);
    EXPECT_EQ(0, std::memcmp(start.data(), flag.vertices.data(), start.size() * sizeof(flagVertex)));
    for (int n = 0; n < 2000; ++n)
        flag.simulate(calm, &step, &running);
    // The fly end has dropped below where it started and hangs under the hoist.
    const flagVertex& fly = flag.vertices[std::size_t(flag.columns - 1)];
    EXPECT_LT(fly.position[1], start[std::size_t(flag.columns - 1)].position[1] - 0.5f);
    flag.Release();
}

TEST(ShipModel, PlacementFollowsMotionAndOriginShifts) {
    gameUnitMesh m;
    m.placement = plat::dx::MatrixTranslation(10, 0.5f, 5);
    // The motion moves the hull on; its height is the motion's own, not added to the old one.
    m.applyMotion(plat::dx::MatrixTranslation(1, 3, 2));
    EXPECT_FLOAT_EQ(m.placement._41, 11.0f);
    EXPECT_FLOAT_EQ(m.placement._42, 3.0f);
    EXPECT_FLOAT_EQ(m.placement._43, 7.0f);
    EXPECT_FLOAT_EQ(m.centre.y, 3.0f);
    const float shift[3] = {-100, 0, 50};
    m.shiftOrigin(shift);
    EXPECT_FLOAT_EQ(m.placement._41, -89.0f);
    EXPECT_FLOAT_EQ(m.centre.x, -89.0f);
    EXPECT_FLOAT_EQ(m.centre.z, 57.0f);
    // A heading of 90 degrees turns the bow (+z) to +x.
    m.setRotation(0, 1.5707963f, 0);
    const plat::dx::Vector3 bow = plat::dx::Vec3TransformNormal(plat::dx::Vector3(0, 0, 1), m.worldMatrix());
    EXPECT_NEAR(bow.x, 1.0f, 1e-5f);
    EXPECT_NEAR(bow.z, 0.0f, 1e-5f);
}

// Levels of the parts by pass: kind 1 is the reflection.
TEST(ShipDrawLevels, MountsAndVisualsByPass) {
    struct Case {
        int hull;
        bool onBoard, weapons;
        std::uint8_t pass;
        int mount, visual;
    };
    const Case cases[] = {
        {1, false, false, 0, 1, 1},
        {3, false, false, 0, 3, 3},
        // The reflection: a level coarser, and parts at the coarsest are skipped.
        {2, false, false, 1, 3, 3},
        {3, false, false, 1, 0, -1},
        // The selected ship seen from on board: mounts at level 1 (2 in the reflection), visuals at 0.
        {3, true, false, 0, 1, 0},
        {3, true, false, 1, 2, 1},
        // The weapons view draws mounts finest whatever the hull's level.
        {3, false, true, 0, 1, 3},
        {3, false, true, 2, 1, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(cGameOneUnitData::mountDrawLevel(c.hull, c.onBoard, c.weapons, c.pass), c.mount)
            << c.hull << c.onBoard << c.weapons << int(c.pass);
        EXPECT_EQ(cGameOneUnitData::visualDrawLevel(c.hull, c.onBoard, c.pass), c.visual)
            << c.hull << c.onBoard << int(c.pass);
    }
}

TEST(ShipDrawLevels, MountLevelByDistanceUnlessDark) {
    cUnitWeapon w;
    const float distances[4] = {100, 400, 1000, 4000};
    std::copy(distances, distances + 4, w.lodDistances);
    struct Case {
        int level;
        float d;
        bool dark, telescope;
        int drawn;
    };
    const Case cases[] = {{1, 50, false, false, 1},  {1, 200, false, false, 2}, {1, 500, false, false, 3},
                          {2, 50, false, false, 2},  {1, 500, true, false, 1},  {1, 500, false, true, 1},
                          {1, 5000, false, true, 3}, {0, 0, false, false, 1}};
    for (const Case& c : cases) {
        gameCamera.binocularMode = c.telescope;
        EXPECT_EQ(w.drawLevel(c.level, c.d, c.dark), c.drawn)
            << c.level << " " << c.d << c.dark << c.telescope;
    }
    gameCamera.binocularMode = 0;
}
