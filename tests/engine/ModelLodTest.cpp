// Frame-hierarchy models built from the generator's test models: frames, materials, bounds and volumes,
// placement and moving parts, hiding, state levels and hit tests.
#include "ModelTestDevice.h"

#include "common/core/cSysFiles.h"
#include "common/core/userSettings.h"
#include "common/engine/CXFileEntity.h"
#include "common/engine/cHitList.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/gameModelLod.h"
#include "common/engine/libMeshMaterial.h"
#include "common/engine/libTex.h"
#include "common/engine/vertexDecls.h"
#include "platform/base/Paths.h"
#include "platform/base/Random.h"
#include "tests/support/ModelDigest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace {

namespace dx = plat::dx;

// Every model path in this file is appended to this prefix with no separator added, as in kMain +
// "models/", so the macro's value must end in a path separator.
const std::string kMain = TESSARIN_MAIN_DIR;

// Compares each axis on its own against an absolute tolerance. Callers raise it to 1e-3 where a
// point has gone through a placement of 100 m or more.
void expectNear(const dx::Vector3& got, const dx::Vector3& want, float tolerance = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// Depth-first, pre-order search over f, its later siblings and all their descendants. Returns the
// first frame whose ownName matches, or null if none does. This lets a search from a root find a
// frame at any depth in that tree.
gameMeshFrame* findOwn(gameMeshFrame* f, const std::string& ownName) {
    for (; f; f = f->nextSibling) {
        if (f->ownName == ownName) return f;
        if (gameMeshFrame* c = findOwn(f->firstChild, ownName)) return c;
    }
    return nullptr;
}

// Counts f, every later sibling and all of their descendants. For f = null it returns 0, so each
// leaf's empty child list adds nothing.
int countFrames(const gameMeshFrame* f) {
    int n = 0;
    for (; f; f = f->nextSibling)
        n += 1 + countFrames(f->firstChild);
    return n;
}

// Scans only the first drawListLengths[level] entries of that level's list, so anything past the
// length is ignored. level must be 0, 1 or 2, one per tree.
bool inDrawList(const gameModelLod& model, int level, const gameMeshFrame* frame) {
    for (std::uint32_t i = 0; i < model.drawListLengths[level]; ++i)
        if (model.drawLists[level][i] == frame) return true;
    return false;
}

// One device is opened for the whole suite. Each test skips when there is none. The global texture
// folders, UseDecals and the static build variant are saved or pointed at the repo's models for
// each test, and restored afterwards so no test leaks its changes into the next.
class ModelLod : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { gl = enginetest::openModelDevice(); }
    static void TearDownTestSuite() { enginetest::closeModelDevice(gl); }
    void SetUp() override {
        if (!gl->device()) GTEST_SKIP() << "no GL device on this machine";
        // Uses Folders::operator= below, which copies only the four texture folders out of the
        // global sysFiles. This must run before the lines that overwrite them.
        saved = sysFiles;
        const std::string models = kMain + "models/";
        sysFiles.unitTexturesFolder = models + "units/textures/";
        sysFiles.weaponTexturesFolder = models + "weapons/textures/";
        sysFiles.commonTexturesFolder = models + "common/textures/";
        sysFiles.uiTexturesFolder = models + "UI/textures/";
        savedDecals = UseDecals;
    }
    // Returns early when there is no device, because SetUp then skipped before saving anything.
    // Restoring would copy empty strings into the global folders.
    void TearDown() override {
        if (!gl->device()) return;
        UseDecals = savedDecals;
        // buildVariant is static, so it is reset to game after every test, whether or not the test
        // changed it.
        gameModelLod::buildVariant = gameModelLod::BuildVariant::game;
        sysFiles.unitTexturesFolder = saved.unitTexturesFolder;
        sysFiles.weaponTexturesFolder = saved.weaponTexturesFolder;
        sysFiles.commonTexturesFolder = saved.commonTexturesFolder;
        sysFiles.uiTexturesFolder = saved.uiTexturesFolder;
    }
    plat::gfx::Device* device() { return gl->device(); }
    // path is relative to kMain. scheme -1 is what most tests pass;
    // HullFramesAreTypedFromTheirNames passes 2 to pick a paint scheme.
    void build(gameModelLod& model, const std::string& path, std::uint8_t kind, std::int32_t scheme = -1) {
        ASSERT_EQ(model.Create(device(), kMain + path, kind, scheme), plat::S_OK) << path;
    }

    static enginetest::TestDevice* gl;
    // Holds just the texture folders the fixture changes. The assignment from cSysFiles keeps a
    // saved copy without copying the rest of the global settings.
    struct Folders {
        std::string unitTexturesFolder, weaponTexturesFolder, commonTexturesFolder, uiTexturesFolder;
        Folders& operator=(const cSysFiles& f) {
            unitTexturesFolder = f.unitTexturesFolder;
            weaponTexturesFolder = f.weaponTexturesFolder;
            commonTexturesFolder = f.commonTexturesFolder;
            uiTexturesFolder = f.uiTexturesFolder;
            return *this;
        }
    } saved;
    std::uint8_t savedDecals = 0;
};
enginetest::TestDevice* ModelLod::gl = nullptr;

// Each path names the _l1 file. The root names checked below show that Create also fills roots[1]
// and roots[2] from the _l2 and _l3 files beside it.
const char* const kHull = "models/units/models/testhull_l1.x";
const char* const kMount = "models/weapons/models/testmount_l1.x";
const char* const kLight = "models/common/models/testlight_l1.x";

TEST_F(ModelLod, HullFramesAreTypedFromTheirNames) {
    gameModelLod model;
    // Scheme 2 is what makes the hull's paint resolve to testhull_c2.tga in
    // MaterialsBoundsAndVolumes.
    build(model, kHull, kModelHull, 2);
    ASSERT_TRUE(model.roots[0] && model.roots[1] && model.roots[2]);
    EXPECT_EQ(model.roots[0]->name, "testhull_l1HULL");
    EXPECT_EQ(model.roots[1]->name, "testhull_l2HULL");
    EXPECT_EQ(model.roots[2]->name, "testhull_l3HULL");
    EXPECT_EQ(model.roots[0]->type, kFramePlain);
    for (int level = 0; level < 3; ++level) {
        // Frame numbers run depth first from 0 without gaps.
        EXPECT_EQ(model.frameCounts[level], countFrames(model.roots[level]));
        // Draw lists are filled only when the model is placed with SetRootMatrix, as later tests
        // do before calling inDrawList.
        EXPECT_EQ(model.drawListLengths[level], 0u) << "nothing is listed before the model is placed";
    }

    // One expected frame per row. When mesh is false the row expects no mesh at all, and its
    // meshKind of 0 is never read.
    struct Expect {
        const char* own;
        int type, subType, link, compartment;
        bool mesh;
        int meshKind;
    };
    const Expect expected[] = {
        {"MO_0_0", 0, 0, 0, 19, true, kMeshVisible}, {"BXO_21_1", 5, 21, 1, 19, true, kMeshWall},
        {"BXO_8_2", 5, 8, 2, 19, true, kMeshBox},    {"BXO_16_1", 9, 0, -1, 19, false, 0},
        {"MO_16_1", 8, 67, 1, 19, false, 0},         {"ARM_3", 7, 3, -1, 19, true, kMeshArmour},
        {"GZN_1", 2, 0, -1, 19, false, 0},           {"BXZ_1", 3, 0, -1, 19, false, 0},
        {"BXR_5_12", 4, 1, 12, 5, true, kMeshRoom},  {"BXS_4_1", 6, 42, 1, 19, false, 0},
        {"XYZ_FA0_1", 8, 56, 1, 19, false, 0},       {"XYZ_LN0_2", 8, 58, 2, 19, false, 0},
        {"BXS_1_1", 9, 38, -1, 19, false, 0},        {"BXS_3_2", 8, 69, 2, 19, false, 0},
        {"BXS_10_1", 6, 47, 1, 19, false, 0},        {"XYZ_LTS_4", 8, 80, 4, 19, false, 0},
        {"XYZ_GN_1", 8, 62, 1, 19, false, 0},        {"TRANS_0", 0, 87, 0, 19, false, 0},
    };
    // Each row is looked up by own name in tree 0 only. SCOPED_TRACE tags every failure with the
    // row's name.
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.own);
        const gameMeshFrame* f = findOwn(model.roots[0], e.own);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->type, e.type);
        EXPECT_EQ(f->subType, e.subType);
        EXPECT_EQ(f->linkNumber, e.link);
        EXPECT_EQ(f->compartmentKind, e.compartment);
        // ASSERT stops the test here instead of reading through a null mesh in the checks below.
        ASSERT_EQ(f->mesh != nullptr, e.mesh);
        if (e.mesh) {
            EXPECT_EQ(f->mesh->meshKind, e.meshKind);
            // Every mesh kind in the table except kMeshVisible is expected to carry the state
            // flag.
            EXPECT_EQ(f->mesh->stateFlag, e.meshKind != kMeshVisible);
            EXPECT_EQ(f->mesh->frameIndex, f->frameIndex);
        }
    }
    EXPECT_EQ(findOwn(model.roots[0], "EMPTY"), nullptr) << "an empty sibling is passed over";
    // Control points and nonuse frames take neither children nor meshes.
    EXPECT_EQ(findOwn(model.roots[0], "XYZ_GN_1")->firstChild, nullptr);
    // The frame whose mesh kind is kMeshWall is the one expected to carry the wall flag.
    EXPECT_TRUE(findOwn(model.roots[0], "BXO_21_1")->wallFlag);

    // Unnamed children: composed names end in _nnm_, the transparent part's child is transparent, and a
    // room's only mesh child stands for the room.
    const gameMeshFrame* glass = findOwn(model.roots[0], "TRANS_0")->firstChild;
    ASSERT_NE(glass, nullptr);
    // The composed name joins the root's name with each ancestor's own name, then adds _nnm_:
    // "testhull_l1HULL" + "TRANS_0" + "_nnm_".
    EXPECT_EQ(glass->name, "testhull_l1HULLTRANS_0_nnm_");
    EXPECT_EQ(glass->subType, 87);
    const gameMeshFrame* room3 = findOwn(model.roots[0], "BXR_2_3")->firstChild;
    ASSERT_NE(room3, nullptr);
    // The same rule one level deeper shows where this room sits: under BXZ_1, which is under
    // GZN_1, which is under the root.
    EXPECT_EQ(room3->name, "testhull_l1HULLGZN_1BXZ_1BXR_2_3_nnm_");
    EXPECT_EQ(room3->type, kFrameRoom);
    EXPECT_EQ(room3->compartmentKind, 2);
    // The unnamed child takes its parent's numbers, so BXR_2_3 gives compartment 2 and link 3,
    // just as BXR_5_12 gives 5 and 12 in the table.
    EXPECT_EQ(room3->linkNumber, 3);
}

TEST_F(ModelLod, MaterialsBoundsAndVolumes) {
    gameModelLod model;
    build(model, kHull, kModelHull, 2);
    const gameMeshFrame* hull = findOwn(model.roots[0], "MO_0_0");
    ASSERT_TRUE(hull && hull->mesh);
    // A mesh holds handles into meshMaterialLib, not materials. Slot 0 is the only one these tests
    // read.
    const gameMeshMaterial& paint = meshMaterialLib.getItem(hull->mesh->materialHandles[0]);
    EXPECT_EQ(paint.name, "testhull.tga");
    EXPECT_EQ(paint.fileName, "testhull_c2.tga") << "the ship's paint scheme";
    // Kind 0 for the hull, against 1 for the mount's steel and 2 for the light's lamp further
    // down.
    EXPECT_EQ(paint.textureFolderKind, 0);
    const gameMeshFrame* railing = findOwn(model.roots[0], "MO_33_1");
    EXPECT_EQ(meshMaterialLib.getItem(railing->mesh->materialHandles[0]).schemeParameter, -1);

    const gameBiblioMesh* belt = findOwn(model.roots[0], "ARM_3")->mesh.get();
    EXPECT_EQ(belt->armourClass, 3);
    EXPECT_NEAR(belt->armourThickness, 204.0f, 1e-3f);
    const gameMeshMaterial& armour = meshMaterialLib.getItem(belt->materialHandles[0]);
    EXPECT_EQ(armour.name, "armor.tga");
    EXPECT_EQ(armour.materialKind, 1);
    EXPECT_FLOAT_EQ(armour.colours.Diffuse.r, 0.8f);
    const gameBiblioMesh* room = findOwn(model.roots[0], "BXR_5_12")->mesh.get();
    EXPECT_EQ(meshMaterialLib.getItem(room->materialHandles[0]).name, "state_fld.tga");
    EXPECT_EQ(meshMaterialLib.getItem(findOwn(model.roots[0], "BXO_8_2")->mesh->materialHandles[0]).name,
              "state_bbx.tga");

    // A closed 4 x 3 x 2 room: its exact volume and area; the open room falls back on its box.
    float v = 0, a = 0;
    // 4 x 3 x 2 gives 24 for the volume. The area of 52 is 2 x (4x3 + 4x2 + 3x2) = 2 x 26.
    ASSERT_TRUE(model.GetRoomVolume(5, 12, v));
    EXPECT_NEAR(v, 24.0f, 1e-4f);
    ASSERT_TRUE(model.GetVisibleRoomArea(5, 12, a));
    EXPECT_NEAR(a, 52.0f, 1e-4f);
    ASSERT_TRUE(model.GetRoomVolume(2, 3, v));
    EXPECT_NEAR(v, 24.0f, 1e-4f);
    // 8 here is the volume of this room's box, since the room itself is open.
    ASSERT_TRUE(model.GetRoomVolume(7, 4, v));
    EXPECT_NEAR(v, 8.0f, 1e-4f);
    ASSERT_TRUE(model.GetObjectVolume(8, 2, v));
    EXPECT_NEAR(v, 8.0f, 1e-4f);
    // A compartment and link with no room return false, and v is reset from the 8 left by the last
    // call to 0.
    EXPECT_FALSE(model.GetRoomVolume(5, 13, v));
    EXPECT_EQ(v, 0.0f);

    dx::Vector3 mn, mx, centre;
    // The box runs 4 along x, 3 along y and 2 along z, matching the volume above. The centre (0,
    // 1.5, 1) is the midpoint of its corners.
    ASSERT_TRUE(model.GetRoomBox(5, 12, mn, mx));
    expectNear(mn, {-2, 0, 0});
    expectNear(mx, {2, 3, 2});
    ASSERT_TRUE(model.GetRoomPosition(5, 12, centre));
    expectNear(centre, {0, 1.5f, 1});
    // A miss leaves the box inverted, min at FLT_MAX and max at -FLT_MAX, so any later union with
    // a real point would set both.
    EXPECT_FALSE(model.GetRoomBox(1, 1, mn, mx));
    EXPECT_EQ(mn.x, FLT_MAX);
    EXPECT_EQ(mx.x, -FLT_MAX);

    // The root's corners are the whole model's box: hull, antenna top, belt outside the hull.
    expectNear(model.roots[0]->boxCorners[0], {-5, 0, -20});
    // Corner 0 holds every minimum and corner 6 every maximum. Corner 1 differs from corner 0 only
    // in z, which shows the order of the eight corners. x = 5.2 is the belt's outside face.
    expectNear(model.roots[0]->boxCorners[6], {5.2f, 12, 20});
    expectNear(model.roots[0]->boxCorners[1], {-5, 0, 20});
    // Spheres of frames with children take them in.
    const gameMeshFrame* zone = findOwn(model.roots[0], "BXZ_1");
    // Children with radius 0 are skipped. For every other child, its centre's distance from the
    // zone's centre plus its radius must fit within the zone's radius, with 0.01% slack for
    // rounding.
    for (const gameMeshFrame* c = zone->firstChild; c; c = c->nextSibling)
        if (c->sphereRadius > 0) {
            EXPECT_LE(dx::Vec3Length(c->sphereCentre - zone->sphereCentre) + c->sphereRadius,
                      zone->sphereRadius * 1.0001f);
        }
}

TEST_F(ModelLod, OpenMeshesAreCounted) {
    gameModelLod model;
    build(model, kHull, kModelHull);
    // A mesh's sysMeshHandle leads to the geometry kept in sysMeshLib. Both handles come from tree
    // 0.
    const dx::Mesh* closed = sysMeshLib.getSysMesh(findOwn(model.roots[0], "BXR_5_12")->mesh->sysMeshHandle);
    const dx::Mesh* open = sysMeshLib.getSysMesh(findOwn(model.roots[0], "BXR_7_4")->mesh->sysMeshHandle);
    ASSERT_TRUE(closed && open);
    EXPECT_EQ(openEdgeCount(*closed), 0);
    // The open room has four unmatched edges, where the closed room has none.
    EXPECT_EQ(openEdgeCount(*open), 4);
    // A face wound the wrong way leaves its three edges unmatched as well.
    dx::Mesh flipped = *closed;
    // Swapping the second and third indices reverses the first triangle's winding. Its edges then
    // run the same way as their neighbours' and no longer pair. Only "more than zero" is checked.
    std::swap(flipped.indices()[1], flipped.indices()[2]);
    EXPECT_GT(openEdgeCount(flipped), 0);
}

TEST(OpenEdges, CornerCopiesAHairApartAreOneCorner) {
    // A closed tetrahedron whose faces carry their own copies of the corners, as exporters write them
    // with split normals; one copy of corner 0 is moved by the offset.
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Each directed edge appears once and is matched by its reverse in a neighbouring face; for
    // example 0->2 in the first face and 2->0 in the third. This makes the tetrahedron closed.
    const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    // Builds 12 unshared vertices, three per face. Whether the mesh is closed then depends only on
    // positions matching, not on indices.
    auto tetrahedron = [&](float atX, float movedX) {
        std::vector<dx::MeshVertex> vertices;
        std::vector<std::uint32_t> indices;
        for (const auto& f : faces)
            for (int c : f) {
                dx::MeshVertex v{};
                for (int a = 0; a < 3; ++a)
                    v.position[a] = corners[c][a];
                v.position[0] += atX;
                // Only the first face's copy of corner 0 is replaced, and by an absolute x. Corner
                // 0 sits at x = 0, so movedX is the moved copy's position, and its offset from the
                // other copies is movedX - atX.
                if (c == 0 && &f == &faces[0]) v.position[0] = movedX;
                indices.push_back(std::uint32_t(vertices.size()));
                vertices.push_back(v);
            }
        return dx::Mesh(dx::MESHFMT_XYZ, std::move(vertices), std::move(indices), {});
    };
    // Around 0.15 mm and 0.1 mm, one unit in the last place either way crosses the border of a 0.1 mm
    // cell somewhere; at 1 m the step is larger than at 0.1 mm.
    for (float at : {0.00015f, 0.0001f, 0.00025f, 1.00005f})
        for (int ulps = -3; ulps <= 3; ++ulps) {
            // Walks x by |ulps| representable floats, down towards 0 or up towards 2. This gives
            // seven neighbouring values around each base value.
            float x = at;
            for (int i = 0; i < std::abs(ulps); ++i)
                x = std::nextafter(x, ulps < 0 ? 0.0f : 2.0f);
            for (float toward : {0.0f, 2.0f}) {
                SCOPED_TRACE(::testing::Message() << at << " " << ulps << " ulps, copy toward " << toward);
                // The moved copy is one representable float away from the others, on either side.
                // Each of the 4 x 7 x 2 = 56 cases must still count as closed.
                EXPECT_EQ(openEdgeCount(tetrahedron(x, std::nextafter(x + 0.0f, toward))), 0);
            }
        }
    // Copies within 0.1 mm are one corner; farther apart they leave the face's two edges there open.
    EXPECT_EQ(openEdgeCount(tetrahedron(0.5f, 0.5f + 0.00005f)), 0);
    // Moving the copy breaks 0->2 and 1->0 in the first face, and leaves 2->0 in the third face
    // and 0->1 in the second with no partner. That makes 4.
    EXPECT_EQ(openEdgeCount(tetrahedron(0.5f, 0.5f + 0.0002f)), 4);
}

TEST_F(ModelLod, LevelsAndFailures) {
    gameModelLod model;
    // An empty path and a missing file fail with different codes, E_FAIL and E_INVALIDARG, and
    // callers can tell them apart.
    EXPECT_EQ(model.Create(device(), "", kModelHull, -1), plat::E_FAIL);
    EXPECT_EQ(model.Create(device(), kMain + "models/units/models/nosuch_l1.x", kModelHull, -1),
              plat::E_INVALIDARG);

    // Only levels 2 and 3 exist: the searches use tree 1.
    const std::string folder = testsupport::makeScratchSubfolder("modellod");
    // Copies only the _l2 and _l3 files under the name part_. Asking for part_l1.x then finds no
    // level-1 file but does find the other two.
    for (int level = 2; level <= 3; ++level)
        std::filesystem::copy_file(kMain + "models/units/models/testhull_l" + std::to_string(level) + ".x",
                                   folder + "part_l" + std::to_string(level) + ".x",
                                   std::filesystem::copy_options::overwrite_existing);
    // A model missing its first level still builds. roots[0] stays null while roots[1] is filled.
    ASSERT_EQ(model.Create(device(), folder + "part_l1.x", kModelHull, -1), plat::S_OK);
    EXPECT_EQ(model.roots[0], nullptr);
    ASSERT_NE(model.roots[1], nullptr);
    gameMeshFrame* found = nullptr;
    ASSERT_TRUE(model.FindFrame(kFrameVisual, 21, 1, found));
    EXPECT_EQ(found, findOwn(model.roots[1], "MO_21_1"));
    cHitList hits;
    // Even with tree 1 present, the hit test answers false because tree 0 is missing.
    EXPECT_FALSE(model.HitTest({0, 1, -30}, {0, 0, 1}, 100, hits)) << "hit tests need tree 0";

    // Creating again rebuilds; releasing twice is harmless, and the model builds again afterwards.
    build(model, kHull, kModelHull);
    // Create on a model that is already built replaces its trees. The same object is reused here
    // after the partial build above.
    EXPECT_NE(model.roots[0], nullptr);
    // A second ReleaseAll on an empty model is expected to do nothing. The model must still build
    // afterwards.
    model.ReleaseAll();
    model.ReleaseAll();
    EXPECT_EQ(model.roots[0], nullptr);
    build(model, kHull, kModelHull);
    EXPECT_NE(model.roots[0], nullptr);
}

TEST_F(ModelLod, LongFrameNamesAreCut) {
    const std::string folder = testsupport::makeScratchSubfolder("modellod-names");
    // An own name of 408 characters, 8 of them the leading BXR_5_12, so it is well over the limit.
    const std::string longName = "BXR_5_12" + std::string(400, 'Q');
    testsupport::writeWholeFile(folder + "long.x", "xof 0303txt 0032\nFrame " + longName +
                                                       " {\n FrameTransformMatrix { 1,0,0,0,0,1,0,0,0,0,1,0,"
                                                       "0,0,0,1;; }\n}\n");
    gameModelLod model;
    // Kind 2 is passed as a bare number, the same kind the light model is built with further down.
    ASSERT_EQ(model.Create(device(), folder + "long.x", 2, -1), plat::S_OK);
    // The name is cut to exactly kFrameNameMax. The type and compartment still come from its
    // leading part, room and 5.
    EXPECT_EQ(model.roots[0]->ownName.size(), kFrameNameMax);
    EXPECT_EQ(model.roots[0]->type, kFrameRoom);
    EXPECT_EQ(model.roots[0]->compartmentKind, 5);
}

TEST_F(ModelLod, ViewerVariantGivesControlPointsMeshes) {
    // Static, so it affects every build that follows. TearDown sets it back to game.
    gameModelLod::buildVariant = gameModelLod::BuildVariant::modelViewer;
    gameModelLod model;
    build(model, kHull, kModelHull);
    const gameMeshFrame* gun = findOwn(model.roots[0], "XYZ_GN_1");
    // In the game variant this control point has no child, as HullFramesAreTypedFromTheirNames
    // checks.
    ASSERT_NE(gun->firstChild, nullptr);
    const gameMeshFrame* rangefinder = findOwn(model.roots[0], "MO_16_1");
    ASSERT_NE(rangefinder->mesh, nullptr);
    // In the game variant MO_16_1 has no mesh, per the table. The viewer variant gives it a
    // control mesh with the yellow.tga material.
    EXPECT_EQ(rangefinder->mesh->meshKind, kMeshControl);
    EXPECT_EQ(meshMaterialLib.getItem(rangefinder->mesh->materialHandles[0]).name, "yellow.tga");
    EXPECT_EQ(findOwn(model.roots[0], "BXO_16_1")->mesh, nullptr) << "nonuse frames stay empty";
}

TEST_F(ModelLod, PlacementKeepsEveryMatrixConsistent) {
    gameModelLod model;
    build(model, kMount, kModelMount);
    // The rotation comes before the translation in the product, so the frame turns first and is
    // then moved, in the row-vector order the checks below also use.
    const dx::Matrix place = dx::MatrixRotationY(0.7f) * dx::MatrixTranslation(100, 2, 50);
    gameMeshFrame *barrel[3], *mount[3];
    // Fills the matching frame in each of the three trees. mount is only required in tree 0.
    model.FindFrameInLods(kFrameSystem, 41, 1, barrel[0], barrel[1], barrel[2]);
    model.FindFrameInLods(kFrameSystem, 40, 1, mount[0], mount[1], mount[2]);
    ASSERT_TRUE(barrel[0] && barrel[1] && barrel[2] && mount[0]);

    // Placed, then a part turned and placed again: the kept inverses must follow.
    for (int step = 0; step < 3; ++step) {
        // Step 0 places only. Step 1 also raises the barrel in all trees. Step 2 also trains mount
        // 1. Each step is followed by a new placement.
        if (step == 1) model.RotatePartX(-0.4f, barrel[0], barrel[1], barrel[2]);
        if (step == 2) model.RotatePartY(1.1f, 1);
        model.SetRootMatrix(place);
        // Rebuilds each frame's matrices by hand from its local and part matrices and its parent's
        // model matrix, then compares them with the stored ones and their kept inverses.
        std::function<void(const gameMeshFrame*, dx::Matrix)> check = [&](const gameMeshFrame* f,
                                                                          dx::Matrix parentModel) {
            for (; f; f = f->nextSibling) {
                const bool root = f == model.roots[0];
                // The root's model matrix is expected to be the identity, and its world matrix its
                // local times its part matrix. Every other frame's model matrix chains local x
                // part x parent, so its world matrix is that times the root's world matrix.
                const dx::Matrix model0 = root ? dx::Matrix() : f->localMatrix * f->partMatrix * parentModel;
                const dx::Matrix world =
                    root ? f->localMatrix * f->partMatrix : model0 * model.roots[0]->worldMatrix;
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c) {
                        // World entries carry translations of 100 and more, so they get a looser
                        // tolerance than the model-space entries.
                        EXPECT_NEAR(f->modelMatrix(r, c), model0(r, c), 1e-4f) << f->name;
                        EXPECT_NEAR(f->worldMatrix(r, c), world(r, c), 1e-3f) << f->name;
                        const float id = r == c ? 1.0f : 0.0f;
                        // A matrix times its stored inverse must give the identity. An inverse
                        // left over from before a turn or placement would fail here.
                        EXPECT_NEAR((f->modelMatrix * f->invModelMatrix)(r, c), id, 1e-4f) << f->name;
                        EXPECT_NEAR((f->worldMatrix * f->invWorldMatrix)(r, c), id, 1e-4f) << f->name;
                    }
                check(f->firstChild, model0);
            }
        };
        // Only tree 0 is walked; the other trees are not checked here.
        check(model.roots[0], dx::Matrix());
    }
}

// The battle step places a model for the hit tests only: tree 0 follows at once, the other trees when a
// draw chooses one of them, and then they stand where tree 0 does, with the parts turned since.
TEST_F(ModelLod, PlacedForTheStepTheOtherTreesFollowWhenDrawn) {
    // This test checks that tree 0 is placed at once by PlaceForStep, while trees 1 and 2 are
    // placed only when a draw chooses them.
    gameModelLod model;
    build(model, kMount, kModelMount);
    gameMeshFrame* barrel[3];
    model.FindFrameInLods(kFrameSystem, 41, 1, barrel[0], barrel[1], barrel[2]);
    ASSERT_TRUE(barrel[0] && barrel[1] && barrel[2]);
    gameMeshFrame* tips[3];
    for (int level = 0; level < 3; ++level)
        ASSERT_NE(tips[level] = findOwn(model.roots[level], "XYZ_GF_1"), nullptr) << level;
    // A first full placement at x = -40. It gives tree 1 a known position to compare against.
    model.SetRootMatrix(dx::MatrixTranslation(-40, 0, 0));
    // The barrel tip's world position in tree 1 before the turns and the step placement.
    const dx::Vector3 before = dx::Vec3TransformCoord({0, 0, 0}, tips[1]->worldMatrix);

    model.RotatePartX(-0.5f, barrel[0], barrel[1], barrel[2]);
    model.RotatePartY(0.8f, 1);
    // Only tree 0 takes this placement now. Its tip moves from near x = -40 to near x = 100, hence
    // more than 100 m in the check below.
    model.PlaceForStep(dx::MatrixRotationY(0.3f) * dx::MatrixTranslation(100, 0, 50));
    const dx::Vector3 tip0 = dx::Vec3TransformCoord({0, 0, 0}, tips[0]->worldMatrix);
    // Tree 1 still stands where the last SetRootMatrix left it, despite the turns made since.
    expectNear(dx::Vec3TransformCoord({0, 0, 0}, tips[1]->worldMatrix), before);
    EXPECT_GT(dx::Vec3Length(tip0 - before), 100.0f);
    // The draws of levels 2 and 3 choose trees 1 and 2, which are built then.
    for (int level = 1; level < 3; ++level) {
        SCOPED_TRACE(level);
        // Draw levels 2 and 3 choose trees 1 and 2. The call brings that tree up to tree 0's
        // placement and part turns, and fills its draw list.
        ASSERT_EQ(model.chooseTree(level + 1, true), level);
        expectNear(dx::Vec3TransformCoord({0, 0, 0}, tips[level]->worldMatrix), tip0, 1e-3f);
        EXPECT_GT(model.drawListLengths[level], 0u);
    }
}

TEST_F(ModelLod, BarrelTipFollowsTrainingAndElevation) {
    gameModelLod model;
    build(model, kMount, kModelMount);
    gameMeshFrame* barrel[3];
    model.FindFrameInLods(kFrameSystem, 41, 1, barrel[0], barrel[1], barrel[2]);
    ASSERT_TRUE(barrel[0] && barrel[1] && barrel[2]);
    // A negative angle about x raises the barrel, here by 30 degrees. Training by pi/2 turns the
    // mount 90 degrees.
    const float elevation = -dx::kPi / 6, training = dx::kPi / 2;
    model.RotatePartX(elevation, barrel[0], barrel[1], barrel[2]);
    model.RotatePartY(training, 1);
    model.SetRootMatrix(dx::MatrixTranslation(100, 0, 50));

    // By hand: the tip 6 m along the barrel, raised 30 degrees, the barrel's trunnions 1 m up and 1.5 m
    // forward of the mount centre, turned 90 degrees to starboard, the mount 1 m above the deck.
    const float up = 6 * std::sin(dx::kPi / 6), along = 6 * std::cos(dx::kPi / 6) + 1.5f;
    // up = 6 sin 30 = 3 and along = 6 cos 30 + 1.5 ≈ 6.696, so the tip is at about (106.696, 5,
    // 50) after the placement at (100, 0, 50).
    const dx::Vector3 want(along + 100, up + 1 + 1, 50);
    for (int level = 0; level < 3; ++level) {
        SCOPED_TRACE(level);
        gameMeshFrame* tip = findOwn(model.roots[level], "XYZ_GF_1");
        ASSERT_NE(tip, nullptr);
        // The tip frame has subType 60, which is the number GetFrameMatrix looks it up by below.
        EXPECT_EQ(tip->subType, 60);
        expectNear(dx::Vec3TransformCoord({0, 0, 0}, tip->worldMatrix), want);
        dx::Matrix m;
        if (level == 0) {
            // true asks for the world matrix and false for the model-space one. The translation
            // sits in the fourth row, _41 to _43, so the two differ by the placement (100, 0, 50).
            ASSERT_TRUE(model.GetFrameMatrix(60, 1, true, m));
            expectNear({m._41, m._42, m._43}, want);
            ASSERT_TRUE(model.GetFrameMatrix(60, 1, false, m));
            expectNear({m._41, m._42, m._43}, want - dx::Vector3(100, 0, 50));
        }
    }

    // Mount textures come from the weapon textures.
    const gameMeshMaterial& steel =
        meshMaterialLib.getItem(findOwn(model.roots[0], "MO_8_1")->mesh->materialHandles[0]);
    // Kind 1 for mount materials, as the comment above says they come from the weapon textures.
    EXPECT_EQ(steel.textureFolderKind, 1);
    EXPECT_EQ(steel.fileName, "testmount.tga");

    // Setting the same matrices again changes nothing; other model kinds do not turn.
    const dx::Matrix before = findOwn(model.roots[0], "MO_9_1")->partMatrix;
    model.RotatePartX(elevation, barrel[0], barrel[1], barrel[2]);
    EXPECT_TRUE(findOwn(model.roots[0], "MO_9_1")->partMatrix == before);
    gameModelLod hull;
    build(hull, kHull, kModelHull);
    gameMeshFrame* funnel = findOwn(hull.roots[0], "BXS_4_1");
    // On a hull, RotatePartX is expected to leave the funnel's child unturned, as the identity
    // check at the end confirms.
    hull.RotatePartX(1.0f, funnel, nullptr, nullptr);
    const dx::Matrix trained = findOwn(model.roots[0], "MO_8_1")->partMatrix;
    // A training for a mount number the model lacks must leave mount 1's matrix exactly as it was.
    model.RotatePartY(0.5f, 2); // mount 2 is not in this model: mount 1 keeps its training
    EXPECT_TRUE(findOwn(model.roots[0], "MO_8_1")->partMatrix == trained);
    EXPECT_TRUE(dx::MatrixIsIdentity(funnel->firstChild->partMatrix));
}

// A copy of a built model is the model Create builds, on frames of its own: turning, tinting, holing or
// hiding one copy leaves the other and its source as built, and each holds its own references to the shared
// meshes and materials, so the copies outlive their source and give every reference back.
TEST_F(ModelLod, ACopyIsTheBuildOnItsOwnFramesAndHoldsItsOwnReferences) {
    // Decals are on so that AddHole records holes, and the random seed is fixed so that two builds
    // digest alike.
    UseDecals = 1;
    plat::seedRandom(51u);
    auto source = std::make_unique<gameModelLod>();
    build(*source, kMount, kModelMount);
    const std::uint64_t built = testsupport::digestOf(*source);
    {
        // Builds the same file a second time. This shows the digest depends only on the build, so
        // the copies can be compared against it.
        gameModelLod again;
        build(again, kMount, kModelMount);
        ASSERT_EQ(testsupport::digestOf(again), built) << "two builds of one file digest alike";
    }
    // How often the model holds each mesh and material.
    std::map<int, int> meshUses, materialUses;
    // Walks all three trees of the source with an explicit stack. It records every frame pointer,
    // and counts how many frames hold each mesh handle and each material handle, skipping material
    // slots of -1.
    std::set<const gameMeshFrame*> sourceFrames;
    for (gameMeshFrame* root : source->roots)
        for (std::vector<const gameMeshFrame*> open{root}; !open.empty();) {
            const gameMeshFrame* f = open.back();
            open.pop_back();
            if (!f) continue;
            sourceFrames.insert(f);
            open.push_back(f->nextSibling);
            open.push_back(f->firstChild);
            if (!f->mesh) continue;
            ++meshUses[f->mesh->sysMeshHandle];
            for (int h : f->mesh->materialHandles)
                if (h != -1) ++materialUses[h];
        }
    ASSERT_FALSE(meshUses.empty());
    ASSERT_FALSE(materialUses.empty());
    // Reads the current reference count of every mesh and material the source uses. Material
    // handle h is keyed as -2 - h (0 becomes -2, 3 becomes -5), so both kinds fit in one map
    // without sharing keys with the mesh handles used here.
    auto references = [&] {
        std::map<int, int> held;
        for (const auto& [h, uses] : meshUses)
            held[h] = sysMeshLib.getRefCount(h);
        for (const auto& [h, uses] : materialUses)
            held[-2 - h] = meshMaterialLib.getItem(h).references;
        return held;
    };
    const std::map<int, int> before = references();

    // Two copies of one source. Each must match the source's digest and share none of its frame
    // objects.
    auto a = std::make_unique<gameModelLod>(), b = std::make_unique<gameModelLod>();
    ASSERT_EQ(a->CreateCopy(device(), *source), plat::S_OK);
    ASSERT_EQ(b->CreateCopy(device(), *source), plat::S_OK);
    EXPECT_EQ(testsupport::digestOf(*a), built);
    EXPECT_EQ(testsupport::digestOf(*b), built);
    // Walks every frame of both copies. None may be a frame the source owns.
    for (gameModelLod* copy : {a.get(), b.get()})
        for (gameMeshFrame* root : copy->roots)
            for (std::vector<const gameMeshFrame*> open{root}; !open.empty();) {
                const gameMeshFrame* f = open.back();
                open.pop_back();
                if (!f) continue;
                EXPECT_EQ(sourceFrames.count(f), 0u) << f->name << " is the source's frame";
                open.push_back(f->nextSibling);
                open.push_back(f->firstChild);
            }
    const std::map<int, int> withCopies = references();
    for (const auto& [h, uses] : meshUses)
        EXPECT_EQ(withCopies.at(h), before.at(h) + 2 * uses) << "mesh " << h;
    for (const auto& [h, uses] : materialUses)
        EXPECT_EQ(withCopies.at(-2 - h), before.at(-2 - h) + 2 * uses) << "material " << h;

    // What the battle does to one mount.
    a->RotatePartY(0.7f, 1);
    // Changes made only to copy a: a state level, a hole of 1.5 m, a hidden part, a turn and a
    // placement. Copy b and the source must keep the built digest.
    a->SetStateLevel(8, 19, 1, 0.3f);
    a->AddHole({0, 2, 0}, 1.5f, 0);
    a->HideFramesLocked(9, 1, 1, false);
    a->SetRootMatrix(dx::MatrixTranslation(40, 0, 10));
    // Counts decals separately in trees 0 and 1 of copy a, to show the hole reached both.
    std::int32_t holes[2] = {};
    for (int level = 0; level < 2; ++level)
        for (std::vector<const gameMeshFrame*> open{a->roots[level]}; !open.empty();) {
            const gameMeshFrame* f = open.back();
            open.pop_back();
            if (!f) continue;
            holes[level] += f->holes.decalCount;
            open.push_back(f->nextSibling);
            open.push_back(f->firstChild);
        }
    EXPECT_GT(holes[0], 0);
    EXPECT_GT(holes[1], 0) << "a hole of 1.5 m is cut into tree 1 too";
    EXPECT_NE(testsupport::digestOf(*a), built);
    EXPECT_EQ(testsupport::digestOf(*b), built) << "the other copy is untouched";
    EXPECT_EQ(testsupport::digestOf(*source), built) << "the source is untouched";

    // The copies outlive their source, and answer from the meshes they hold.
    source.reset();
    // Releasing the source gives back its own uses. Each mesh now stands at before + uses, one
    // share per copy minus the source's.
    for (const auto& [h, uses] : meshUses)
        EXPECT_EQ(sysMeshLib.getRefCount(h), before.at(h) + uses) << "mesh " << h;
    ASSERT_NE(sysMeshLib.getSysMesh(meshUses.begin()->first), nullptr);
    float volume = 0;
    ASSERT_TRUE(b->GetObjectVolume(8, 1, volume));
    // 3 x 2 x 4 = 24, answered by copy b after its source has gone.
    EXPECT_NEAR(volume, 3.0f * 2.0f * 4.0f, 1e-3f);
    // An identity placement puts model space and world space together, so the ray below can be
    // given in model coordinates.
    b->SetRootMatrix(dx::Matrix());
    cHitList hits;
    EXPECT_TRUE(b->HitTest({0, 2, -10}, {0, 0, 1}, 20, hits)) << "through the turret's box";

    a.reset();
    b.reset();
    // before included the source's own uses. With all three models gone, each count ends at before
    // - uses.
    for (const auto& [h, uses] : meshUses)
        EXPECT_EQ(sysMeshLib.getRefCount(h), before.at(h) - uses) << "mesh " << h << " given back";
    for (const auto& [h, uses] : materialUses)
        EXPECT_EQ(meshMaterialLib.getItem(h).references, before.at(-2 - h) - uses) << "material " << h;
}

TEST_F(ModelLod, HiddenPartsLeaveDrawListsAndHits) {
    UseDecals = 1;
    gameModelLod model;
    build(model, kHull, kModelHull);
    // Placing fills the draw lists that the checks below read.
    model.SetRootMatrix(dx::Matrix());
    gameMeshFrame *funnel[3], *box = nullptr;
    model.FindFrameInLods(kFrameVisual, 21, 1, funnel[0], funnel[1], funnel[2]);
    ASSERT_TRUE(model.FindFrame(kFrameObject, 21, 1, box));
    for (int level = 0; level < 3; ++level)
        ASSERT_TRUE(inDrawList(model, level, funnel[level]));
    cHitList hits;
    // Aims at z = +1 through the funnel's object box, starting 30 m behind it.
    const dx::Vector3 through(0, 6, -30), along(0, 0, 1); // through the funnel's object box
    ASSERT_TRUE(model.HitTest(through, along, 100, hits));

    // Gives the box one hole by hand and clears the dirty mark. This lets the hide that follows
    // show both that the holes are cleared and that the mark is set again.
    box->holes.decals.resize(1);
    box->holes.decalCount = 1;
    model.holesDirty[0] = 0;
    // The third argument 1 hides and 0 shows again, as the calls further down use it.
    model.HideFramesLocked(21, 1, 1, true);
    // Draw lists change only when the model is placed again. Without this call they would still
    // hold the hidden funnel.
    model.SetRootMatrix(dx::Matrix());
    for (int level = 0; level < 3; ++level)
        EXPECT_FALSE(inDrawList(model, level, funnel[level])) << level;
    EXPECT_TRUE(box->hidden);
    EXPECT_TRUE(box->holesCleared) << "its holes go";
    EXPECT_TRUE(model.holesDirty[0]) << "and the tree's hole buffer is rebuilt";
    hits.clear();
    EXPECT_FALSE(model.HitTest(through, along, 100, hits));
    model.HideFramesLocked(21, 1, 0, true);
    model.SetRootMatrix(dx::Matrix());
    for (int level = 0; level < 3; ++level)
        EXPECT_TRUE(inDrawList(model, level, funnel[level]));
    // The unlocked form hides too, and also marks the hole buffer.
    box->holesCleared = 0;
    // Clears the marks again so the unlocked HideFrames has to set them itself.
    model.holesDirty[0] = 0;
    model.HideFrames(21, 1, true);
    EXPECT_TRUE(box->hidden && box->holesCleared && model.holesDirty[0]);
    model.HideFramesLocked(21, 1, 0, true);

    // A hidden object box has no placement matrix.
    gameMeshFrame* magazine = nullptr;
    // The object box with keys 8 and 2 is visible at first, so it has a placement matrix.
    ASSERT_TRUE(model.FindFrame(kFrameObject, 8, 2, magazine));
    dx::Matrix m;
    EXPECT_TRUE(gameMeshFrame::GetMatrix(magazine, false, m));
    model.HideFramesLocked(8, 2, 1, true);
    EXPECT_FALSE(gameMeshFrame::GetMatrix(magazine, false, m));
    // On failure the matrix is set to the identity rather than left as it was.
    EXPECT_TRUE(dx::MatrixIsIdentity(m));
    EXPECT_FALSE(model.GetFrameMatrix(8, 2, false, m));
    model.HideFramesLocked(8, 2, 0, true);
    // Showing the frame again brings back its placement matrix.
    EXPECT_TRUE(model.GetFrameMatrix(8, 2, false, m));

    // The funnel system's group: antenna 1 and linked part 2, in every tree.
    model.HideGroup(42, 1);
    // Placed again so the draw lists drop the hidden group. MO_0_0 must stay listed in every tree.
    model.SetRootMatrix(dx::Matrix());
    for (int level = 0; level < 3; ++level) {
        gameMeshFrame* antenna = findOwn(model.roots[level], "ANTEN_1_1");
        gameMeshFrame* stay = findOwn(model.roots[level], "LINKE_1_2");
        EXPECT_TRUE(antenna->hidden && stay->hidden) << level;
        EXPECT_FALSE(inDrawList(model, level, antenna));
        EXPECT_TRUE(inDrawList(model, level, findOwn(model.roots[level], "MO_0_0")));
    }
}

TEST_F(ModelLod, DrawListsSortOpaqueFirstByMaterial) {
    gameModelLod model;
    // Kind 2, the same bare number used for the long-name model.
    build(model, kLight, 2);
    // The lens material is made transparent by hand: it must go last.
    gameMeshFrame* lens = findOwn(model.roots[0], "TRANS_1");
    ASSERT_TRUE(lens && lens->mesh);
    lens->mesh->transparent = 1;
    // The draw list is sorted again after the transparency change, because the model was already
    // sorted and built before it.
    model.SortFrames();
    const std::uint32_t n = model.drawListLengths[0];
    // The light's tree 0 has exactly three listed frames, with the lens last.
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(model.drawLists[0][n - 1], lens);
    // Checks the opaque entries in non-decreasing order of their first material handle. With n = 3
    // this compares entries 0 and 1 only.
    for (std::uint32_t i = 1; i + 1 < n; ++i)
        EXPECT_LE(model.drawLists[0][i - 1]->mesh->materialHandles[0],
                  model.drawLists[0][i]->mesh->materialHandles[0]);
    EXPECT_EQ(model.roots[0]->subType, 46) << "a searchlight system";
    // Device visuals take their textures from the common textures.
    const gameMeshMaterial& lamp =
        meshMaterialLib.getItem(findOwn(model.roots[0], "MO_23_1")->mesh->materialHandles[0]);
    // Kind 2 for the light's lamp, the common textures, as the comment above says.
    EXPECT_EQ(lamp.textureFolderKind, 2);
    EXPECT_EQ(lamp.fileName, "testlight.tga");
}

TEST_F(ModelLod, StateLevels) {
    gameModelLod model;
    build(model, kHull, kModelHull);
    const gameBiblioMesh* room = findOwn(model.roots[0], "BXR_5_12")->mesh.get();
    const gameBiblioMesh* room3 = findOwn(model.roots[0], "BXR_2_3")->firstChild->mesh.get();
    // First argument 0, followed by compartment and link, reaches rooms. The unnamed child of
    // BXR_2_3 is reached through its parent's numbers 2 and 3.
    model.SetStateLevel(0, 5, 12, 0.4f);
    EXPECT_FLOAT_EQ(room->stateLevel, 0.4f);
    model.SetStateLevel(0, 2, 3, 0.3f);
    EXPECT_FLOAT_EQ(room3->stateLevel, 0.3f);
    // Compartment 19 with link 12 matches no room, so room 5, 12 keeps 0.4.
    model.SetStateLevel(0, 19, 12, 0.1f);
    EXPECT_FLOAT_EQ(room->stateLevel, 0.4f) << "no key sets nothing";

    UseDecals = 0;
    // With decals off, one call sets the object box in tree 0 and the visual MO_21_1 in all three
    // trees.
    model.SetStateLevel(21, 19, 1, 0.25f);
    EXPECT_FLOAT_EQ(findOwn(model.roots[0], "BXO_21_1")->mesh->stateLevel, 0.25f);
    for (int level = 0; level < 3; ++level)
        EXPECT_FLOAT_EQ(findOwn(model.roots[level], "MO_21_1")->mesh->stateLevel, 0.25f) << level;
    UseDecals = 1;
    model.SetStateLevel(21, 19, 1, 0.5f);
    // With decals on, the visual in tree 1 keeps its earlier 0.25 rather than taking the new 0.5.
    EXPECT_FLOAT_EQ(findOwn(model.roots[1], "MO_21_1")->mesh->stateLevel, 0.25f) << "decals show the damage";
    // Given the room frame BXR_2_3, SetLeafFlags reaches its unnamed child's mesh.
    model.SetLeafFlags(findOwn(model.roots[0], "BXR_2_3"), 0.8f);
    EXPECT_FLOAT_EQ(room3->stateLevel, 0.8f);
}

// meshKind, compartment and link are expected of every hit in the case. A compartment or link
// below 0 skips that check. No distances means no hit is expected.
struct RayCase {
    const char* what;
    dx::Vector3 origin, direction;
    std::vector<float> distances; // of every record, nearest first
    int meshKind, compartment, link;
};

TEST_F(ModelLod, RayTests) {
    gameModelLod model;
    build(model, kHull, kModelHull);
    // Rays and expected points below are in model coordinates, even though the model is placed at
    // (500, 0, 500).
    model.SetRootMatrix(dx::MatrixTranslation(500, 0, 500)); // placement does not move model space
    // Plate cases start at x = 20: the outside face at 5.2 is 14.8 away and the inside face at 5.0
    // is 15. The ray from inside room 5, 12 at z = 1 leaves through z = 2, 1 m away. The ray
    // through two rooms meets four faces, at z = -4, -2, 0 and 2.
    const RayCase cases[] = {
        // The belt plate, 0.2 m thick, outside face at x = 5.2.
        {"through a plate", {20, 2, 5}, {-1, 0, 0}, {14.8f, 15}, kMeshArmour, 19, -1},
        // Across the diagonal that splits the outside face in two triangles: one crossing, not two or none.
        {"on a face's diagonal, exactly", {20, 1.25f, -5}, {-2, 0, 0}, {14.8f, 15}, kMeshArmour, 19, -1},
        {"on a face's diagonal, rounded", {20, 2.9f, 6}, {-1, 0, 0}, {14.8f, 15}, kMeshArmour, 19, -1},
        {"along the plate's top edge", {20, 3.5f, 5}, {-1, 0, 0}, {14.8f, 15}, kMeshArmour, 19, -1},
        {"above the plate by a hair", {20, 3.5001f, 5}, {-1, 0, 0}, {}, 0, 0, 0},
        {"from inside a room", {0, 2.5f, 1}, {0, 0, 1}, {1}, kMeshRoom, 5, 12},
        {"through two rooms", {0, 2.5f, -10}, {0, 0, 1}, {6, 8, 10, 12}, kMeshRoom, -1, -1},
        {"only visible hull", {0, 3.9f, 30}, {0, 0, -1}, {}, 0, 0, 0},
        {"away from everything", {0, 20, 0}, {0, 1, 0}, {}, 0, 0, 0},
    };
    // Each case runs with a fresh hit list and a 100 m range.
    for (const RayCase& c : cases) {
        SCOPED_TRACE(c.what);
        cHitList hits;
        // The return value must be true exactly when at least one record is expected.
        EXPECT_EQ(model.HitTest(c.origin, c.direction, 100, hits), !c.distances.empty());
        ASSERT_EQ(hits.count, int(c.distances.size()));
        std::vector<float> got;
        for (int i = 0; i < hits.count; ++i)
            got.push_back(hits[i].distance);
        // Distances are compared after sorting, so the order of the records is not assumed.
        std::sort(got.begin(), got.end());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.distances[i], 1e-3f);
        for (int i = 0; i < hits.count; ++i) {
            const hitRecord& h = hits[i];
            EXPECT_EQ(h.meshKind, c.meshKind);
            if (c.compartment >= 0) {
                EXPECT_EQ(h.compartmentKind, c.compartment);
            }
            if (c.link >= 0) {
                EXPECT_EQ(h.linkNumber, c.link);
            }
            // The normal faces back along the ray; the point lies on the ray.
            EXPECT_LT(dx::Vec3Dot(h.normal, c.direction), 0.0f);
            // Every ray in the table meets its faces head on, so each cosine must be 1. The second
            // case's unnormalised direction (-2, 0, 0) gives the same distances, because points
            // are measured along the normalised direction.
            EXPECT_NEAR(h.cosine, 1.0f, 1e-4f);
            expectNear(h.point, c.origin + dx::Vec3Normalize(c.direction) * h.distance, 1e-3f);
            EXPECT_EQ(h.mountIndex, -1);
            // Every hit on this hull carries mount -1 and group 19.
            EXPECT_EQ(h.mergedGroup, 19);
            if (h.meshKind == kMeshArmour) {
                EXPECT_EQ(h.armourClass, 3);
                EXPECT_NEAR(h.armourThickness, 204.0f, 1e-3f);
            }
        }
    }
}

// Radius and distance are both squared. A case that does not touch expects FLT_MAX as the squared
// distance and leaves point unused.
struct ContactCase {
    const char* what;
    dx::Vector3 centre;
    float squaredRadius;
    bool touches;
    dx::Vector3 point;
    float squaredDistance;
};

TEST(ModelHitHelpers, TriangleSphereContact) {
    // The triangle (0,0,0), (4,0,0), (0,0,4) in the plane y = 0.
    const dx::Vector3 a(0, 0, 0), b(4, 0, 0), t(0, 0, 4);
    // Beyond the long edge, (3,0,3) is nearest (2,0,2) at 1 + 1 = 2, which is within 2.5. A corner
    // at exactly r touches, so the test is inclusive. Far above gives 25 against 1, so no touch.
    const ContactCase cases[] = {
        {"above the inside", {1, 0.5f, 1}, 1, true, {1, 0, 1}, 0.25f},
        {"above a corner at exactly r", {0, 1, 0}, 1, true, {0, 0, 0}, 1},
        {"above a corner a hair beyond r", {0, 1, 0}, 0.999f, false, {}, FLT_MAX},
        {"beside an edge, in the plane", {2, 0, -0.5f}, 1, true, {2, 0, 0}, 0.25f},
        {"beside an edge, too far", {2, 0, -1.5f}, 1, false, {}, FLT_MAX},
        {"beyond the long edge", {3, 0, 3}, 2.5f, true, {2, 0, 2}, 2},
        {"far above", {1, 5, 1}, 1, false, {}, FLT_MAX},
    };
    for (const ContactCase& c : cases) {
        SCOPED_TRACE(c.what);
        dx::Vector3 point, normal;
        // Starts at -1 so the check below shows that the call writes the distance on a miss too,
        // as FLT_MAX.
        float d2 = -1;
        EXPECT_EQ(triangleSphereContact(a, b, t, c.squaredRadius, c.centre, point, normal, d2), c.touches);
        EXPECT_NEAR(d2, c.squaredDistance, 1e-4f);
        if (c.touches) expectNear(point, c.point);
    }
    // The normal turns towards the side the centre is on.
    dx::Vector3 point, n1, n2;
    float d2;
    // Centres half a metre above and below the plane give normals along y of opposite sign.
    ASSERT_TRUE(triangleSphereContact(a, b, t, 1, {1, 0.5f, 1}, point, n1, d2));
    ASSERT_TRUE(triangleSphereContact(a, b, t, 1, {1, -0.5f, 1}, point, n2, d2));
    EXPECT_NEAR(std::fabs(n1.y), 1.0f, 1e-6f);
    EXPECT_NEAR(n1.y, -n2.y, 1e-6f);

    dx::Vector3 n;
    float d;
    // A triangle in the plane y = 2. Any point of that plane, such as (5, 2, 7), must satisfy n·p
    // + d = 0.
    trianglePlane({0, 2, 0}, {1, 2, 0}, {0, 2, 1}, n, d);
    EXPECT_NEAR(std::fabs(n.y), 1.0f, 1e-6f);
    EXPECT_NEAR(dx::Vec3Dot(n, {5, 2, 7}) + d, 0.0f, 1e-6f);
    dx::Vector3 closest;
    // Returns the squared distance. (1,3,0) drops onto (1,0,0) at 3² = 9, and (6,0,0) lies past
    // the end, so it clamps to (4,0,0) at 2² = 4.
    EXPECT_NEAR(pointSegmentDistance({0, 0, 0}, {4, 0, 0}, {1, 3, 0}, closest), 9.0f, 1e-5f);
    expectNear(closest, {1, 0, 0});
    EXPECT_NEAR(pointSegmentDistance({0, 0, 0}, {4, 0, 0}, {6, 0, 0}, closest), 4.0f, 1e-5f);
    expectNear(closest, {4, 0, 0});
}

} // namespace
