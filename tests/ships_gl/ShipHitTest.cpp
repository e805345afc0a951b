// Segments against a whole ship built on the GL device (a data-set battleship and the fixture hull): the
// part a hit names, the distance rule, sorting, one record per part, the widened hull box and holes.
#include <gtest/gtest.h>

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/core/cSysFiles.h"
#include "common/core/userSettings.h"
#include "common/engine/cEffect.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/gameModelLod.h"
#include "common/engine/gameModelLodWalk.h"
#include "common/gunnery/cShellsArray.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/unitDrawState.h"
#include "content/src/ShipTechEncoding.h"
#include "platform/gfx/Device.h"
#include "tests/gunnery/GunneryTestSupport.h"
#include "tests/ships/ShipFixture.h"
#include "tests/ships_gl/ShipGlFixture.h"

namespace dx = plat::dx;

namespace {

using shipsgltest::Pixel;
constexpr int kWidth = 320, kHeight = 240;
const std::string kMain = TESSARIN_MAIN_DIR;

class ShipHits : public shipsgltest::ShipGlFixture {
  protected:
    ShipHits() : ShipGlFixture(kWidth, kHeight, "shiphits") {}
    void TearDown() override {
        if (device) ship.Clear();
        ShipGlFixture::TearDown();
    }

    // A type of the data set, or a fixture type written to the scratch data folder; placed at the origin
    // with the bow along +z.
    cGameOneUnitData& load(const std::string& type) {
        sysFiles.dataFolder = kMain + "data/";
        return atOrigin(loadShip(ship, type));
    }

    cGameOneUnitData& loadFixture(const std::string& type, const content::json& source) {
        writeType(type, source);
        return atOrigin(loadShip(ship, type));
    }

    static cGameOneUnitData& atOrigin(cGameOneUnitData& u) {
        u.position = dx::Vector3(0, 0, 0);
        u.worldMatrix = u.inverseWorldMatrix = dx::MatrixIdentity();
        return u;
    }

    // Places the ship at a world position turned by a heading, keeping model and matrices together.
    void place(const dx::Vector3& at, float heading) {
        ship.position = at;
        ship.worldMatrix = dx::MatrixRotationY(heading) * dx::MatrixTranslation(at.x, at.y, at.z);
        ship.inverseWorldMatrix = dx::MatrixInverse(ship.worldMatrix);
        ship.model->placement = dx::MatrixTranslation(at.x, at.y, at.z);
        ship.model->setRotation(0, heading, 0);
        ship.model->updateLod();
    }

    // Draws the ship's opaque and transparent passes on the finest tree, saves the picture under the test's
    // folder and returns its pixels.
    std::vector<Pixel> drawShip(cGameOneUnitData& u, const std::string& name) {
        u.model->updateLod();
        u.model->lod = 1; // the finest tree, which takes every hole
        u.inView = 1;
        const bool opaque = false, transparent = true;
        device->BeginScene();
        device->Clear(0, nullptr, plat::gfx::CLEAR_TARGET | plat::gfx::CLEAR_ZBUFFER, 0xff1e4664u, 1.0f, 0);
        u.Render(device, &opaque);
        u.Render(device, &transparent);
        device->EndScene();
        const std::vector<Pixel> px = readBack();
        save(px, name);
        return px;
    }

    std::vector<hitRecord> ray(dx::Vector3 start, dx::Vector3 direction, float length, bool sort = true,
                               bool keepLocal = false, bool* result = nullptr) {
        cHitList out;
        const bool r = ship.intersectRay(&length, &direction, &start, &out, &sort, &keepLocal);
        if (result) *result = r;
        return std::vector<hitRecord>(out.records, out.records + out.count);
    }

    cGameOneUnitData ship;
};

} // namespace

namespace {

dx::Vector3 mountPoint(const cUnitWeapon& w) {
    return {w.mountMatrix._41, w.mountMatrix._42, w.mountMatrix._43};
}

bool near(const dx::Vector3& a, const dx::Vector3& b, float tolerance) {
    return dx::Vec3Length(a - b) <= tolerance;
}

} // namespace

// Mikasa away from the origin and turned: each segment names the part it meets first, with the part's
// values, and the point and normal come back in world space.
TEST_F(ShipHits, HitsNameThePlateTheDeckAndTheMount) {
    cGameOneUnitData& u = load("Mikasa");
    ASSERT_TRUE(u.active);
    ASSERT_FALSE(u.weapons.empty());
    ASSERT_TRUE(u.weapons[0].model);
    place({2000, 0, -700}, 0.7f);
    struct Case {
        const char* what;
        dx::Vector3 start, direction; // ship space
        std::uint8_t frameType;
        std::int32_t mount;
        float thickness;    // mm
        dx::Vector3 normal; // ship space
        bool nearest;       // the very first record
    };
    const dx::Vector3 turret = mountPoint(u.weapons[0]);
    const Case cases[] = {
        // The main belt: 229 mm amidships, its outside face in front of the hull side.
        {"belt", {60, 0, 0}, {-1, 0, 0}, kFrameArmour, -1, 229, {1, 0, 0}, true},
        // The armoured deck under the superstructure: 76 mm, facing up.
        {"deck", {0, 40, 5}, {0, -1, 0}, kFrameArmour, -1, 76, {0, 1, 0}, false},
        // The fore turret from above: its mount's object box.
        {"turret", turret + dx::Vector3(0, 30, 0), {0, -1, 0}, kFrameObject, 0, 0, {0, 1, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const dx::Vector3 start = dx::Vec3TransformCoord(c.start, u.worldMatrix);
        const dx::Vector3 direction = dx::Vec3TransformNormal(c.direction, u.worldMatrix);
        const std::vector<hitRecord> hits = ray(start, direction, 100);
        ASSERT_FALSE(hits.empty());
        for (std::size_t i = 1; i < hits.size(); ++i)
            EXPECT_LE(hits[i - 1].distance, hits[i].distance);
        const hitRecord* found = nullptr;
        for (const hitRecord& h : hits)
            if (h.frameType == c.frameType && h.mountIndex == c.mount) {
                found = &h;
                break;
            }
        ASSERT_NE(found, nullptr);
        if (c.nearest) {
            EXPECT_EQ(found, &hits[0]);
        }
        EXPECT_EQ(found->visualIndex, -1);
        EXPECT_NEAR(found->armourThickness, c.thickness, 0.5f);
        EXPECT_TRUE(near(found->normal, dx::Vec3TransformNormal(c.normal, u.worldMatrix), 0.05f));
        // The point lies on the segment, at its distance from the start.
        EXPECT_NEAR(dx::Vec3Length(found->point - start), found->distance, 1e-2f);
        EXPECT_LT(dx::Vec3Length(dx::Vec3Cross(found->point - start, direction)), 1e-2f);
        if (c.mount >= 0) {
            EXPECT_EQ(found->subType, 8) << "the turret's object box";
        }
    }

    // Kept local, hull points stay in ship space and mount points in the mount's space.
    const bool sort = true, local = true;
    const float length = 100;
    const dx::Vector3 start = dx::Vec3TransformCoord(turret + dx::Vector3(0, 30, 0), u.worldMatrix);
    const dx::Vector3 down = dx::Vec3TransformNormal({0, -1, 0}, u.worldMatrix);
    cHitList out;
    ASSERT_TRUE(u.intersectRay(&length, &down, &start, &out, &sort, &local));
    for (int i = 0; i < out.count; ++i) {
        const dx::Vector3 shipPoint = out[i].mountIndex == 0
                                          ? dx::Vec3TransformCoord(out[i].point, u.weapons[0].mountMatrix)
                                          : out[i].point;
        EXPECT_NEAR(shipPoint.x, turret.x, 1e-2f) << i;
        EXPECT_NEAR(shipPoint.z, turret.z, 1e-2f) << i;
    }
}

// The fore turret trained round off the bow and its guns elevated, as the gunnery step orders them and the
// moving parts place them: a shell's segment through any face of the mount's state meshes, wherever the
// move took it, meets that face. A bound of the mount kept from its rest position would pass the turned
// parts by.
TEST_F(ShipHits, ATrainedTurretAndElevatedGunsAreHitWhereTheyNowStand) {
    cGameOneUnitData& u = load("Mikasa");
    ASSERT_TRUE(u.active);
    ASSERT_FALSE(u.weapons.empty());
    cUnitWeapon& w = u.weapons[0];
    ASSERT_TRUE(w.model);
    ASSERT_FALSE(w.barrels.empty());
    ASSERT_TRUE(w.barrels[0].parts[0]);
    place({-1500, 0, 800}, 2.1f);
    // The moving parts in tree 0 as well, which the hit tests read; put back however the test ends.
    struct fullDetailScope {
        fullDetailScope() { unitDraw.fullDetail = 1; }
        ~fullDetailScope() { unitDraw.fullDetail = 0; }
    } fullDetail;
    const float step = 0.1f, speed = 1.0f;
    u.updateMovingParts(device, &step, &speed);
    const dx::Matrix barrelAtRest = w.barrels[0].parts[0]->modelMatrix;

    w.orderedTraverse = w.restTraverse() + 1.2f;
    for (cUnitBarrel& b : w.barrels)
        b.orderedElevation = 0.25f;
    // A heavy turret trains a few degrees a second.
    for (int i = 0; i < 600 && (w.traverse != w.orderedTraverse || w.barrels[0].elevation != 0.25f); ++i)
        w.Update(1.0f);
    ASSERT_EQ(w.traverse, w.orderedTraverse);
    ASSERT_EQ(w.barrels[0].elevation, 0.25f);
    u.updateMovingParts(device, &step, &speed);
    const dx::Vector3 barrelShift(w.barrels[0].parts[0]->modelMatrix._41 - barrelAtRest._41,
                                  w.barrels[0].parts[0]->modelMatrix._42 - barrelAtRest._42,
                                  w.barrels[0].parts[0]->modelMatrix._43 - barrelAtRest._43);
    ASSERT_GT(dx::Vec3Length(barrelShift), 1.0f) << "the turret's turn carries the guns round";

    int faces = 0;
    std::vector<gameMeshFrame*> stateFrames;
    findInTree(w.model->roots[0], [&](gameMeshFrame* f) {
        if (f->mesh && f->mesh->meshKind >= kMeshArmour && f->mesh->meshKind <= kMeshWall && !f->hidden)
            stateFrames.push_back(f);
        return false;
    });
    ASSERT_FALSE(stateFrames.empty());
    const dx::Matrix mountToWorld = w.mountMatrix * u.worldMatrix;
    for (const gameMeshFrame* f : stateFrames) {
        const dx::Mesh* mesh = sysMeshLib.getSysMesh(f->mesh->sysMeshHandle);
        ASSERT_NE(mesh, nullptr) << f->name;
        const auto& vertices = mesh->vertices();
        const auto& indices = mesh->indices();
        const dx::Matrix toWorld = f->modelMatrix * mountToWorld;
        // A spread of faces of each mesh, each hit square on at its middle from 30 m out.
        const std::size_t count = indices.size() / 3, stride = std::max<std::size_t>(1, count / 12);
        for (std::size_t k = 0; k < count; k += stride) {
            const std::uint32_t* c = &indices[k * 3];
            const dx::Vector3 p0 = dx::Vec3TransformCoord(dx::Vector3(vertices[c[0]].position), toWorld);
            const dx::Vector3 p1 = dx::Vec3TransformCoord(dx::Vector3(vertices[c[1]].position), toWorld);
            const dx::Vector3 p2 = dx::Vec3TransformCoord(dx::Vector3(vertices[c[2]].position), toWorld);
            const dx::Vector3 cross = dx::Vec3Cross(p1 - p0, p2 - p0);
            if (dx::Vec3Length(cross) < 1e-4f) continue;
            const dx::Vector3 normal = dx::Vec3Normalize(cross);
            const dx::Vector3 middle = (p0 + p1 + p2) / 3.0f;
            const dx::Vector3 start = middle + normal * 30.0f, direction = -normal;
            const float length = 31;
            const bool sort = false, keepLocal = false;
            cHitList out;
            u.intersectRay(&length, &direction, &start, &out, &sort, &keepLocal, true);
            bool met = false;
            for (int i = 0; i < out.count && !met; ++i)
                met = out[i].mountIndex == 0 && std::fabs(out[i].distance - 30.0f) < 1e-2f &&
                      near(out[i].point, middle, 1e-2f);
            EXPECT_TRUE(met) << f->name << " face " << k;
            ++faces;
        }
    }
    EXPECT_GT(faces, 20) << "too few faces to speak for the mount";
}

// Whether a segment is tested at all, and the result when it meets nothing.
TEST_F(ShipHits, DistanceRuleAndStartInTheHullBox) {
    cGameOneUnitData& u = load("Mikasa");
    ASSERT_TRUE(u.active);
    // The hull box as the movement step sets it.
    u.physics.hullBoxMin = {-u.physics.beam / 2, -u.physics.draught, -u.physics.hullLength / 2};
    u.physics.hullBoxMax = {u.physics.beam / 2, 5 * u.physics.height, u.physics.hullLength / 2};
    const dx::Vector3& boxMax = u.physics.hullBoxMax;
    struct Case {
        const char* what;
        dx::Vector3 start, direction;
        float length;
        bool result, records;
    };
    const Case cases[] = {
        // 400 m off the stern, aimed along the keel: beyond 1.5 x 100 m and the ship's 131.7 m.
        {"far start, short segment", {0, 0, -400}, {0, 0, 1}, 100, false, false},
        {"far start, long segment", {0, 0, -400}, {0, 0, 1}, 300, true, true},
        {"within the ship's length", {0, 0, -120}, {0, 0, 1}, 10, true, true},
        // Inside the hull box, high over the bow's corner, looking out to starboard: nothing there.
        {"in the box, nothing met",
         {boxMax.x - 0.5f, boxMax.y - 0.5f, boxMax.z - 0.5f},
         {1, 0, 0},
         10,
         true,
         false},
        {"out of the box, nothing met",
         {boxMax.x + 0.5f, boxMax.y - 0.5f, boxMax.z - 0.5f},
         {1, 0, 0},
         10,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool result = !c.result;
        const std::vector<hitRecord> hits = ray(c.start, c.direction, c.length, true, false, &result);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(!hits.empty(), c.records);
        for (const cHitList& scratch : u.hitLists)
            EXPECT_EQ(scratch.count, 0);
    }
}

// From 20 km every record lies beyond 10 km: sorting drops the single farthest one, unsorted keeps all.
TEST_F(ShipHits, SortingDropsOnlyTheFarthestRecordBeyondTenKilometres) {
    cGameOneUnitData& u = load("Mikasa");
    ASSERT_TRUE(u.active);
    const dx::Vector3 start(0, 0, -20000), along(0, 0, 1);
    const std::vector<hitRecord> all = ray(start, along, 1e6f, false);
    const std::vector<hitRecord> sorted = ray(start, along, 1e6f, true);
    ASSERT_GT(all.size(), 2u);
    ASSERT_EQ(sorted.size(), all.size() - 1);
    float farthest = 0;
    for (const hitRecord& h : all)
        farthest = std::max(farthest, h.distance);
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        EXPECT_GT(sorted[i].distance, 10000.0f);
        EXPECT_LT(sorted[i].distance, farthest);
        if (i > 0) {
            EXPECT_LE(sorted[i - 1].distance, sorted[i].distance);
        }
    }
}

// A ship whose hull model is gone is not tested at all: no mount hits are left behind in the scratch
// lists for the next call.
TEST_F(ShipHits, NoHullModelLeavesNothingBehind) {
    cGameOneUnitData& u = load("Mikasa");
    ASSERT_TRUE(u.active);
    ASSERT_TRUE(u.weapons[0].model);
    const dx::Vector3 start = mountPoint(u.weapons[0]) + dx::Vector3(0, 30, 0);
    ASSERT_FALSE(ray(start, {0, -1, 0}, 100).empty());
    u.model->Release();
    bool result = true;
    EXPECT_TRUE(ray(start, {0, -1, 0}, 100, true, false, &result).empty());
    EXPECT_FALSE(result);
    for (const cHitList& scratch : u.hitLists)
        EXPECT_EQ(scratch.count, 0);
}

namespace {

// The fixture type with its mount of the fixture mount model and its steering wheel visual.
content::json fixtureShipWithWheel() {
    content::json ship = shipstest::fixtureType("fixship", 2, 9, 95.0, true);
    ship["compartments"] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
    ship["devices"] = {
        shipstest::deviceEntry(15, 0, 1, 0, {{"value", 30.0}, {"position", {0.0, 4.0, 16.0}}})};
    return ship;
}

} // namespace

// The parts test on the fixture hull: one record per mount, per device visual and per room or object,
// each in the frame of the part it hit.
TEST_F(ShipHits, PartsGiveOneRecordPerPart) {
    shipstest::FixtureCatalogue catalogue;
    ASSERT_NE(catalogue.weapon, nullptr);
    cGameOneUnitData& u = loadFixture("hitparts", fixtureShipWithWheel());
    ASSERT_TRUE(u.active);
    ASSERT_EQ(u.weapons.size(), 1u);
    ASSERT_TRUE(u.weapons[0].model);
    ASSERT_EQ(u.deviceVisuals.size(), 1u);
    ASSERT_TRUE(u.deviceVisuals[0].model);
    place({300, 0, 300}, -0.4f);

    struct Case {
        const char* what;
        dx::Vector3 start, direction; // ship space
        bool visuals, mountsOnly, mountsAll;
        int mountRecords, visualRecords; // -1: more than one
        bool hullRecords;
    };
    const dx::Vector3 mount = mountPoint(u.weapons[0]);
    const dx::Vector3 keel(0, 1.5f, -30), ahead(0, 0, 1), down(0, -1, 0);
    const Case cases[] = {
        // Along the keel through the five rooms and two machinery boxes, each met twice.
        {"rooms", keel, ahead, false, false, false, 0, 0, true},
        {"mount and hull", mount + dx::Vector3(0, 20, 0), down, false, false, false, 0, 0, true},
        {"mount only", mount + dx::Vector3(0, 20, 0), down, false, true, false, 1, 0, false},
        {"every mount hit", mount + dx::Vector3(0, 20, 0), down, false, false, true, -1, 0, true},
        {"the wheel", {0, 20, 16.1f}, down, true, false, false, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const dx::Vector3 start = dx::Vec3TransformCoord(c.start, u.worldMatrix);
        const dx::Vector3 direction = dx::Vec3TransformNormal(c.direction, u.worldMatrix);
        const float length = 100;
        cHitList out;
        const bool result =
            u.intersectRayParts(&length, &direction, &start, &out, &c.visuals, &c.mountsOnly, &c.mountsAll);
        EXPECT_EQ(result, out.count > 0);
        int mounts = 0, visuals = 0, hull = 0;
        std::vector<std::pair<int, int>> parts;
        for (int i = 0; i < out.count; ++i) {
            const hitRecord& h = out[i];
            if (i > 0) {
                EXPECT_LE(out[i - 1].distance, h.distance);
            }
            mounts += h.mountIndex == 0;
            visuals += h.visualIndex == 0;
            if (h.mountIndex >= 0 || h.visualIndex >= 0) continue;
            ++hull;
            // Rooms by compartment kind, objects by sub-type: never twice.
            const int key = h.frameType == kFrameRoom ? h.compartmentKind : h.subType;
            if (h.frameType == kFrameRoom || h.frameType == kFrameObject) {
                EXPECT_EQ(std::count(parts.begin(), parts.end(), std::pair{int(h.frameType), key}), 0)
                    << int(h.frameType) << " " << key;
                parts.push_back({h.frameType, key});
            }
            // Hull points in ship space.
            EXPECT_LT(std::fabs(h.point.x), 5.01f);
            EXPECT_LT(std::fabs(h.point.z), 30.01f);
        }
        if (c.mountRecords >= 0)
            EXPECT_EQ(mounts, c.mountRecords);
        else
            EXPECT_GT(mounts, 1);
        if (c.visualRecords >= 0)
            EXPECT_EQ(visuals, c.visualRecords);
        else
            EXPECT_GT(visuals, 1);
        EXPECT_EQ(hull > 0, c.hullRecords);
        if (std::string(c.what) == "rooms") {
            EXPECT_EQ(parts.size(), 7u) << "five rooms and two boxes";
        }
    }
    // The plain segment test reports the mount's every crossing.
    const dx::Vector3 start = dx::Vec3TransformCoord(mount + dx::Vector3(0, 20, 0), u.worldMatrix);
    int mountHits = 0;
    for (const hitRecord& h : ray(start, dx::Vec3TransformNormal(down, u.worldMatrix), 100))
        mountHits += h.mountIndex == 0;
    EXPECT_GT(mountHits, 1);
}

// The hull model's box widened by 5 m: inside on its faces, and the step out along the nearest face.
TEST_F(ShipHits, PointsInTheWidenedHullBox) {
    cGameOneUnitData& u = load("Mikasa");
    ASSERT_TRUE(u.active);
    const gameMeshFrame* root = u.model->model->roots[0];
    const dx::Vector3 lo = root->boxCorners[0] - dx::Vector3(5, 5, 5);
    const dx::Vector3 hi = root->boxCorners[6] + dx::Vector3(5, 5, 5);
    ASSERT_LT(lo.y, 0.0f);
    struct Case {
        const char* what;
        dx::Vector3 point;
        bool inside;
        dx::Vector3 out;
    };
    const Case cases[] = {
        // Nearest the port face: out along x, y follows by a hundredth.
        {"near the port face", {lo.x + 1, hi.y - 3, 0}, true, {1, -0.03f, 0}},
        // Near the bottom: out along y, x follows by a hundredth.
        {"near the bottom", {0, lo.y + 0.5f, 1}, true, {-hi.x * 0.01f, 0.5f, 0}},
        // On the starboard face itself: counts as inside; that face gives the largest float, so the
        // step goes out through the nearest other face (the top).
        {"on the starboard face", {hi.x, hi.y - 1, 0}, true, {0, -1, -hi.z * 0.01f}},
        {"on the top face", {0, hi.y, 1}, true, {-hi.x, 0, (1 - hi.z) * 0.01f}},
        {"just beyond the bow", {0, 1, hi.z + 0.01f}, false, {7, 7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dx::Vector3 out(7, 7, 7);
        EXPECT_EQ(u.isPointInHullBox(&c.point, &out), c.inside);
        EXPECT_TRUE(near(out, c.out, 1e-3f)) << out.x << " " << out.y << " " << out.z;
    }
    // A turned ship gives the step in world directions.
    place({100, 0, 50}, 1.5707963f);
    const dx::Vector3 world = dx::Vec3TransformCoord(cases[0].point, u.worldMatrix);
    dx::Vector3 out;
    ASSERT_TRUE(u.isPointInHullBox(&world, &out));
    EXPECT_TRUE(near(out, dx::Vec3TransformNormal(cases[0].out, u.worldMatrix), 1e-3f));
}

namespace {

int decalsOf(const gameMeshFrame* f) {
    int n = 0;
    for (; f; f = f->nextSibling)
        n += f->holes.decalCount + decalsOf(f->firstChild);
    return n;
}

// The camera at `eye` looking at `target`, lit by a sun shining along `sunDirection`.
void viewLitBy(const dx::Vector3& eye, const dx::Vector3& target, const dx::Vector3& sunDirection) {
    gameCamera.SetView(eye, target, {0, 1, 0});
    modelScene = gameModelScene();
    modelScene.intensity = 0.9f;
    modelScene.ambientFactor = 0.35f;
    const float sun[4] = {sunDirection.x, sunDirection.y, sunDirection.z, 0},
                eyeAt[4] = {eye.x, eye.y, eye.z, 1};
    effNormalMap.effect->SetVector(effNormalMap.GetParameter("fvSunDirection"), sun);
    effNormalMap.effect->SetVector(effNormalMap.GetParameter("fvEyePosition"), eyeAt);
}

// Pixels that changed between two pictures, within `reach` pixels of a world point's place on the screen
// and elsewhere.
struct Changes {
    int nearPoint = 0, elsewhere = 0, x = 0, y = 0;
};
Changes changesAround(const std::vector<Pixel>& before, const std::vector<Pixel>& after,
                      const dx::Vector3& point, int reach) {
    Changes out;
    const dx::Vector4 c = dx::Vec3Transform(point, gameCamera.viewProj);
    out.x = int((c.x / c.w + 1) * 0.5f * kWidth), out.y = int((1 - c.y / c.w) * 0.5f * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Pixel& a = before[std::size_t(y) * kWidth + std::size_t(x)];
            const Pixel& b = after[std::size_t(y) * kWidth + std::size_t(x)];
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) <= 24) continue;
            (std::abs(x - out.x) < reach && std::abs(y - out.y) < reach ? out.nearPoint : out.elsewhere)++;
        }
    return out;
}

} // namespace

// A shell's hole at the belt hit of the test hull: the hull model takes its decals and the ship drawn from
// abeam shows it where the hit point projects, and nowhere else.
TEST_F(ShipHits, AHoleAtAHitShowsOnTheHull) {
    content::json source = shipstest::fixtureType("testhull", 2, 9, 95.0, false);
    source["devices"] = {shipstest::deviceEntry(3, 0, 2, 3)};
    cGameOneUnitData& u = loadFixture("hithole", source);
    ASSERT_TRUE(u.active);
    place({0, 0, 0}, 0);
    UseDecals = 1;
    UseLowLOD = 0;
    const dx::Vector3 start(30, 2, -6), along(-1, 0, 0);
    const float length = 100;
    const bool sort = true, local = true;
    cHitList out;
    ASSERT_TRUE(u.intersectRay(&length, &along, &start, &out, &sort, &local));
    const hitRecord hit = out[0];
    ASSERT_EQ(hit.frameType, kFrameArmour) << "the belt plate on the starboard side";

    // Seen from starboard and a little above, the sun behind the camera.
    viewLitBy({22, 6, -3}, {0, 2, -6}, {-0.8f, -0.5f, -0.2f});
    const std::vector<Pixel> before = drawShip(u, "before");
    const int decals = decalsOf(u.model->model->roots[0]);
    const float size = 2.0f;
    const std::uint8_t kind = 0;
    u.addHole(&hit.point, &hit.normal, &size, &kind);
    EXPECT_GT(decalsOf(u.model->model->roots[0]), decals);
    const std::vector<Pixel> after = drawShip(u, "after");

    const Changes changed = changesAround(before, after, hit.point, 40);
    EXPECT_GT(changed.nearPoint, 50) << "hole at " << changed.x << "," << changed.y;
    EXPECT_EQ(changed.elsewhere, 0);
}

// Mikasa away from the origin and turned: a shell through the belt leaves its hole on the painted hull
// where it struck (the point kept in ship space, as holes take it), in the finest and the middle tree.
TEST_F(ShipHits, AHoleAtABeltHitShowsOnAGeneratedHull) {
    cGameOneUnitData& u = load("Mikasa");
    ASSERT_TRUE(u.active);
    place({2000, 0, -700}, 0.7f);
    UseDecals = 1;
    UseLowLOD = 0;
    const dx::Vector3 start = dx::Vec3TransformCoord({60, 0.3f, -10}, u.worldMatrix);
    const dx::Vector3 along = dx::Vec3TransformNormal({-1, 0, 0}, u.worldMatrix);
    const float length = 100;
    const bool sort = true, local = true;
    cHitList out;
    ASSERT_TRUE(u.intersectRay(&length, &along, &start, &out, &sort, &local));
    ASSERT_GT(out.count, 0);
    const hitRecord hit = out[0];
    ASSERT_EQ(hit.frameType, kFrameArmour) << "the belt first";
    EXPECT_NEAR(hit.armourThickness, 229, 0.5f);
    ASSERT_NEAR(hit.point.z, -10, 1e-2f) << "kept in ship space";

    // From starboard, ahead and a little above the hit.
    const dx::Vector3 target = dx::Vec3TransformCoord(hit.point, u.worldMatrix);
    viewLitBy(dx::Vec3TransformCoord(hit.point + dx::Vector3(20, 5, 6), u.worldMatrix), target,
              dx::Vec3TransformNormal({-0.8f, -0.5f, -0.2f}, u.worldMatrix));
    const std::vector<Pixel> before = drawShip(u, "before");
    const float size = 1.5f;
    const std::uint8_t kind = 0;
    u.addHole(&hit.point, &hit.normal, &size, &kind);
    gameMeshFrame *hull0 = nullptr, *hull1 = nullptr, *hull2 = nullptr;
    u.model->model->FindFrameInLods(kFrameVisual, 0, 0, hull0, hull1, hull2);
    ASSERT_TRUE(hull0 && hull1 && hull2);
    EXPECT_EQ(hull0->holes.decalCount, 1) << "the hull skin takes the hole";
    EXPECT_EQ(hull1->holes.decalCount, 1) << "and so does the middle tree's, the hole being above 1 m";
    EXPECT_EQ(decalsOf(u.model->model->roots[0]), 1) << "nothing else within reach is cut";
    const std::vector<Pixel> after = drawShip(u, "after");

    const Changes changed = changesAround(before, after, target, 40);
    EXPECT_GT(changed.nearPoint, 50) << "hole at " << changed.x << "," << changed.y;
    EXPECT_EQ(changed.elsewhere, 0);
}

// A plate whose vertex normals cancel has no face normal: in world space its hit keeps a zero normal
// rather than one of NaNs.
TEST_F(ShipHits, AZeroNormalStaysZeroInWorldSpace) {
    content::json source = shipstest::fixtureType("testhull", 2, 9, 95.0, false);
    source["devices"] = {shipstest::deviceEntry(3, 0, 2, 3)};
    cGameOneUnitData& u = loadFixture("hitnormal", source);
    ASSERT_TRUE(u.active);
    place({-300, 0, 800}, 2.0f);
    const gameMeshFrame* f = u.model->model->roots[0];
    for (f = f ? f->firstChild : nullptr; f; f = f->nextSibling)
        if (f->ownName == "ARM_3") break;
    ASSERT_NE(f, nullptr);
    dx::Mesh* mesh = sysMeshLib.getSysMesh(f->mesh->sysMeshHandle);
    ASSERT_NE(mesh, nullptr);
    // The library shares the mesh: it is put back for whoever loads the test hull next.
    const std::vector<dx::MeshVertex> saved = mesh->vertices();
    for (dx::MeshVertex& v : mesh->vertices())
        v.normal[0] = v.normal[1] = v.normal[2] = 0;
    const dx::Vector3 start = dx::Vec3TransformCoord({30, 2, 0}, u.worldMatrix);
    const std::vector<hitRecord> hits = ray(start, dx::Vec3TransformNormal({-1, 0, 0}, u.worldMatrix), 100);
    mesh->vertices() = saved;
    ASSERT_FALSE(hits.empty());
    ASSERT_EQ(hits[0].frameType, kFrameArmour);
    EXPECT_EQ(hits[0].normal, dx::Vector3(0, 0, 0));
    for (const hitRecord& h : hits)
        EXPECT_TRUE(std::isfinite(h.normal.x) && std::isfinite(h.normal.y) && std::isfinite(h.normal.z));
}

namespace {

constexpr int kShellTarget = 20;

// The shell target's slot and the shells array are emptied however the test ends.
struct ShellTargetGuard {
    ~ShellTargetGuard() {
        ShellSys.clear();
        gameUnits[kShellTarget].Clear();
    }
};

} // namespace

// A 12-inch shell fired at Mikasa's belt through the shell flight: where it went through, the drawn hull
// shows its hole, and the hull keeps the hit's mark at that point.
TEST_F(ShipHits, AShellThroughTheBeltLeavesItsHoleAndMarkOnTheDrawnHull) {
    ShellTargetGuard guard;
    gunnerytest::Catalogue catalogue;
    sysFiles.dataFolder = kMain + "data/";
    cGameOneUnitData& u = atOrigin(loadShip(gameUnits[kShellTarget], "Mikasa"));
    ASSERT_TRUE(u.active);
    UseDecals = 1;
    UseLowLOD = 0;
    const dx::Vector3 aim(0, 0.3f, -10);
    viewLitBy({24, 5, -4}, {4, 0.3f, -10}, {-0.8f, -0.5f, -0.2f});
    const std::vector<Pixel> before = drawShip(u, "Mikasa_belt_before");

    const std::int32_t shell = gunnerytest::kAP305, none = -1;
    const dx::Vector3 from(60, 0.3f, -10), v = dx::Vec3Normalize(aim - from) * 780.0f;
    const std::uint8_t notRanging = 0, notTorpedo = 0;
    const float barrel = 6.0f;
    const double range = 1.0e6;
    ShellSys.AddShell(&shell, &from, &v, &v, &none, &none, &notRanging, &notTorpedo, &barrel, &range, 1.0f,
                      &none);
    gunnerytest::flyUntilEnd(1.0f / 60.0f, 20.0f);

    ASSERT_FALSE(u.physics.hitMarks.empty());
    const cUnitHitMark& mark = u.physics.hitMarks.front();
    EXPECT_EQ(mark.armourStruck, 1) << "the belt";
    EXPECT_EQ(mark.shellType, shell);
    const dx::Vector3 at(mark.point[0], mark.point[1], mark.point[2]);
    EXPECT_NEAR(at.y, 0.3f, 0.05f);
    EXPECT_NEAR(at.z, -10.0f, 0.05f);
    EXPECT_GT(decalsOf(u.model->model->roots[0]), 0) << "the hull is holed";
    const std::vector<Pixel> after = drawShip(u, "Mikasa_belt_hit");
    const Changes changed = changesAround(before, after, at, 30);
    EXPECT_GT(changed.nearPoint, 50) << "hole at " << changed.x << "," << changed.y;
}
