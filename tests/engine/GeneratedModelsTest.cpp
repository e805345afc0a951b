// The generated hull, mount and device models of the main folder built the way the game builds them
// (gameModelLod::Create with the creator's model kind) and read back through the model's own frame queries:
// no warning or error in the log, rooms and devices one to one with each type's technical data, rooms
// that fill the hull, and mounts with their barrels and barrel length where the catalogues put them.
#include "ModelTestDevice.h"

#include "common/core/cSysFiles.h"
#include "common/core/userSettings.h"
#include "common/engine/CXFileEntity.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/gameModelLod.h"
#include "common/engine/libMeshMaterial.h"
#include "common/engine/libTex.h"
#include "common/engine/vertexDecls.h"
#include "platform/base/Paths.h"
#include "tests/support/CaseName.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace {

using json = nlohmann::json;
namespace dx = plat::dx;

const std::string kMain = TESSARIN_MAIN_DIR;
const std::string kData = std::string(TESSARIN_SOURCE_DIR) + "content/data/";

json readJson(const std::string& path) {
    return json::parse(testsupport::readWholeFile(path));
}

// The texture variant a paint-variant byte selects: the lowest set bit of the first five, counted from 1.
int textureVariant(unsigned byte) {
    for (int bit = 0; bit < 5; ++bit)
        if (byte & (1u << bit)) return bit + 1;
    return 0;
}

template <class F> void forEachFrame(gameMeshFrame* f, const F& fn) {
    for (; f; f = f->nextSibling) {
        fn(f);
        forEachFrame(f->firstChild, fn);
    }
}

// Volume enclosed by a closed mesh of the mesh library, carried into model space.
double enclosedVolume(const gameMeshFrame& f) {
    const dx::Mesh* m = sysMeshLib.getSysMesh(f.mesh->sysMeshHandle);
    if (!m) return 0;
    double v = 0;
    for (std::uint32_t face = 0; face < m->faceCount(); ++face) {
        dx::Vector3 p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = dx::Vec3TransformCoord(
                dx::Vector3(m->vertices()[m->indices()[face * 3 + std::uint32_t(k)]].position),
                f.modelMatrix);
        v += double(dx::Vec3Dot(p[0], dx::Vec3Cross(p[1], p[2])));
    }
    return std::fabs(v) / 6;
}

dx::Vector3 translationOf(const dx::Matrix& m) {
    return {m._41, m._42, m._43};
}

// Compartment kinds whose rooms lie below the main deck.
bool belowDeckRoom(int kind) {
    return kind <= 9 || (kind >= 12 && kind <= 16);
}

// Device kinds that stand on the ship as visuals of their own: the sub-type of their place in the hull.
const std::map<int, std::uint8_t> kPlaceOf = {{15, 68}, {16, 67}, {18, 70}, {19, 71},
                                              {23, 69}, {34, 73}, {35, 74}};

class GeneratedModels : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { gl = enginetest::openModelDevice(); }
    static void TearDownTestSuite() { enginetest::closeModelDevice(gl); }
    void SetUp() override {
        if (!gl->device()) GTEST_SKIP() << "no GL device on this machine";
        // A log every line of the building can be read back from (opened once per program).
        if (!sysFiles.isLogOpen()) sysFiles.initFolders(testsupport::makeScratchSubfolder("generatedmodels"));
        ASSERT_TRUE(sysFiles.isLogOpen());
        sysFiles.logPrintf("generated models test\n");
        ASSERT_NE(testsupport::readWholeFile(sysFiles.logFilePath).find("generated models test"),
                  std::string::npos)
            << "the log cannot be read back";
        const std::string models = kMain + "models/";
        sysFiles.unitTexturesFolder = models + "units/textures/";
        sysFiles.weaponTexturesFolder = models + "weapons/textures/";
        sysFiles.commonTexturesFolder = models + "common/textures/";
        sysFiles.uiTexturesFolder = models + "UI/textures/";
    }

    // Builds a model and fails on any log line the building wrote other than the mesh library's note
    // that a file loaded, and on a paint texture ("..._c0.tga") that is not the scheme's own file (the
    // material library quietly falls back to another scheme's).
    void build(gameModelLod& model, const std::string& path, std::uint8_t kind, std::int32_t scheme) {
        const std::size_t before = testsupport::readWholeFile(sysFiles.logFilePath).size();
        ASSERT_EQ(model.Create(gl->device(), path, kind, scheme), plat::S_OK) << path;
        std::istringstream lines(testsupport::readWholeFile(sysFiles.logFilePath).substr(before));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line.find("file successful loaded") == std::string::npos)
                ADD_FAILURE() << path << " logged: " << line;
        int painted = 0;
        for (gameMeshFrame* root : model.roots)
            forEachFrame(root, [&](gameMeshFrame* f) {
                if (!f->mesh || f->mesh->meshKind != kMeshVisible) return;
                for (const std::int32_t handle : f->mesh->materialHandles) {
                    if (handle < 0) continue;
                    const gameMeshMaterial& m = meshMaterialLib.getItem(handle);
                    if (m.schemeParameter < 0 || m.name.find("_c0.") == std::string::npos) continue;
                    std::string base;
                    EXPECT_EQ(m.fileName, schemeTextureNames(m.name, scheme, base).front()) << f->name;
                    ++painted;
                }
            });
        EXPECT_GT(painted, 0) << path << ": no paint texture";
    }

    static enginetest::TestDevice* gl;
};
enginetest::TestDevice* GeneratedModels::gl = nullptr;

} // namespace

// One case per ship type of the data set, so each builds on its own and within its time.
class GeneratedHull : public GeneratedModels, public ::testing::WithParamInterface<std::string> {};

TEST_P(GeneratedHull, BuildsWithItsRoomsAndDevicesOneToOne) {
    const std::string file = GetParam();
    const std::string type = file.substr(0, file.size() - 5);
    SCOPED_TRACE(type);
    const json ship = readJson(kData + "ships/" + file);
    const std::string path = kMain + "models/units/models/" + ship.at("model").get<std::string>();
    // Every paint variant has its own textures; the frames are read from the first.
    const json variants = ship.value("paintVariants", json::array());
    for (std::size_t v = 1; v < variants.size(); ++v) {
        gameModelLod painted;
        build(painted, path + "_l1.x", kModelHull, textureVariant(variants[v].value("byte", 0u)));
    }
    gameModelLod model;
    build(model, path + "_l1.x", kModelHull,
          variants.empty() ? 0 : textureVariant(variants[0].value("byte", 0u)));
    ASSERT_TRUE(model.roots[0] && model.roots[1] && model.roots[2]) << "three levels of detail";
    model.SetRootMatrix(dx::Matrix());

    // Rooms: the compartments of the technical data, each once, as the model classified them.
    std::multiset<std::pair<int, int>> listed, found;
    for (const json& c : ship.at("compartments"))
        listed.insert({c.at(0).get<int>(), c.at(1).get<int>()});
    std::multiset<std::pair<int, int>> objects;
    int nonuse = 0;
    forEachFrame(model.roots[0], [&](gameMeshFrame* f) {
        if (f->type == kFrameRoom && f->mesh) found.insert({f->compartmentKind, f->linkNumber});
        if (f->type == kFrameObject && f->mesh) objects.insert({f->subType, f->linkNumber});
        nonuse += f->type == kFrameNonuse;
    });
    EXPECT_EQ(found, listed);
    EXPECT_EQ(nonuse, 0) << "frames the hull cannot use";

    // Room volumes as the model computes them fill the hull below the main deck.
    double rooms = 0;
    for (const auto& [kind, index] : listed) {
        gameMeshFrame* frame = nullptr;
        ASSERT_TRUE(model.GetRoomFrame(std::uint8_t(kind), index, frame)) << kind << "/" << index;
        ASSERT_NE(frame->mesh, nullptr);
        EXPECT_EQ(frame->mesh->meshKind, kMeshRoom);
        float volume = 0;
        ASSERT_TRUE(model.GetRoomVolume(std::uint8_t(kind), index, volume));
        EXPECT_GT(volume, 1.0f) << "room " << kind << "/" << index;
        if (belowDeckRoom(kind)) rooms += double(volume);
    }
    // Hull (link 0) and superstructure (link 1): visible meshes of visual frames in every tree, which
    // the holes of hits are cut from.
    gameMeshFrame* hullParts[2][3] = {};
    for (int link = 0; link < 2; ++link) {
        SCOPED_TRACE(link == 0 ? "hull" : "superstructure");
        gameMeshFrame*(&f)[3] = hullParts[link];
        model.FindFrameInLods(kFrameVisual, 0, link, f[0], f[1], f[2]);
        for (int level = 0; level < 3; ++level) {
            ASSERT_TRUE(f[level] && f[level]->mesh) << "tree " << level;
            EXPECT_EQ(f[level]->mesh->meshKind, kMeshVisible);
            EXPECT_EQ(f[level]->ownName, "MO_0_" + std::to_string(link));
            EXPECT_EQ(f[level]->wallFlag, 0);
            EXPECT_FALSE(f[level]->hidden);
        }
        const dx::Mesh* m = sysMeshLib.getSysMesh(f[0]->mesh->sysMeshHandle);
        ASSERT_TRUE(m && m->faceCount() > 0);
        // A hole at the part's highest starboard vertex lands on its own frame in the finest tree,
        // and a large one in the middle tree as well.
        const auto& vertices = m->vertices();
        auto score = [](const dx::MeshVertex& v) { return v.position[0] + v.position[1]; };
        const dx::MeshVertex& top = *std::max_element(
            vertices.begin(), vertices.end(),
            [&](const dx::MeshVertex& a, const dx::MeshVertex& b) { return score(a) < score(b); });
        const dx::Vector3 at = dx::Vec3TransformCoord(dx::Vector3(top.position), f[0]->modelMatrix);
        // (The hull's hole may also have reached the superstructure standing on it.)
        const std::int32_t before[2] = {f[0]->holes.decalCount, f[1]->holes.decalCount};
        const std::uint8_t decals = UseDecals, lowLod = UseLowLOD;
        UseDecals = 1;
        UseLowLOD = 0;
        model.AddHole(at, 1.5f, 0);
        UseDecals = decals;
        UseLowLOD = lowLod;
        EXPECT_EQ(f[0]->holes.decalCount, before[0] + 1);
        EXPECT_EQ(f[1]->holes.decalCount, before[1] + 1);
        EXPECT_EQ(f[2]->holes.decalCount, 0) << "the coarsest tree takes no holes";
    }
    gameMeshFrame* skin = hullParts[0][0];
    const double hull = enclosedVolume(*skin);
    ASSERT_GT(hull, 0);
    EXPECT_NEAR(rooms / hull, 1.0, 0.1) << "rooms " << rooms << " m3, hull below the main deck " << hull;

    // Devices: their objects, bunker rooms or places, and every object a device of the data.
    std::multiset<std::pair<int, int>> devices;
    for (const json& d : ship.at("devices")) {
        const int kind = d.at("kind").get<int>(), index = d.at("index").get<int>();
        SCOPED_TRACE("device " + std::to_string(kind) + "/" + std::to_string(index));
        gameMeshFrame *f0 = nullptr, *f1 = nullptr, *f2 = nullptr;
        if (kPlaceOf.count(kind)) {
            EXPECT_TRUE(model.FindFrame(kFrameCtrlPoint, kPlaceOf.at(kind), index, f0)) << "place";
            continue;
        }
        if (kind == 13) {
            float volume = 0;
            EXPECT_TRUE(model.GetRoomVolume(4, index, volume)) << "bunker room";
            continue;
        }
        devices.insert({kind, index});
        float volume = 0;
        EXPECT_TRUE(model.GetObjectVolume(std::uint8_t(kind), index, volume));
        EXPECT_GT(volume, 0.0f);
        if (kind == 21 || kind == 20 || kind == 4 || kind == 7) {
            model.FindFrameInLods(kFrameVisual, std::uint8_t(kind), index, f0, f1, f2);
            EXPECT_TRUE(f0 && f1 && f2) << "visual in every level";
        }
        gameMeshFrame* f = nullptr;
        if (kind == 21) {
            EXPECT_TRUE(model.FindFrame(kFrameSystem, 42, index, f)) << "funnel system";
            f = nullptr;
            EXPECT_TRUE(model.FindFrame(kFrameCtrlPoint, 52, index, f)) << "smoke point";
            float area = 0;
            EXPECT_TRUE(model.GetObjectArea(21, index, area));
        }
        if (kind == 20) {
            EXPECT_TRUE(model.FindFrame(kFrameSystem, 43, index, f)) << "mast system";
        }
        if (kind == 4) {
            EXPECT_TRUE(model.FindFrame(kFrameCtrlPoint, 54, index, f)) << "screw point";
        }
    }
    EXPECT_EQ(objects, devices);

    // Mounts stand at their technical-data places; flags from 0 up; spray and camera points.
    const json mounts = ship.value("mounts", json::array());
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        dx::Matrix m;
        ASSERT_TRUE(model.GetFrameMatrix(55, std::int32_t(i), false, m)) << "mount " << i;
        const dx::Vector3 at = translationOf(m);
        const json& want = mounts[i].at("position");
        EXPECT_NEAR(at.x, want.at(0).get<float>(), 1e-3f) << "mount " << i;
        EXPECT_NEAR(at.y, want.at(1).get<float>(), 1e-3f) << "mount " << i;
        EXPECT_NEAR(at.z, want.at(2).get<float>(), 1e-3f) << "mount " << i;
    }
    dx::Matrix unused;
    EXPECT_FALSE(model.GetFrameMatrix(55, std::int32_t(mounts.size()), false, unused)) << "extra mount";
    EXPECT_TRUE(model.GetFrameMatrix(51, 0, false, unused)) << "ensign";
    EXPECT_TRUE(model.GetFrameMatrix(53, 0, false, unused)) << "bow spray";
    EXPECT_TRUE(model.GetFrameMatrix(75, 0, false, unused)) << "camera point";
}

INSTANTIATE_TEST_SUITE_P(DataSet, GeneratedHull,
                         ::testing::ValuesIn(plat::listFiles(kData + "ships/", "*.json")),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return testsupport::caseName(info.param.substr(0, info.param.size() - 5));
                         });

TEST_F(GeneratedModels, EveryTypeHasItsHullAndEveryHullAType) {
    const std::vector<std::string> files = plat::listFiles(kData + "ships/", "*.json");
    ASSERT_FALSE(files.empty());
    std::set<std::string> hullFiles;
    for (const std::string& file : files)
        hullFiles.insert(readJson(kData + "ships/" + file).at("model").get<std::string>());
    // The types of the main folder are those checked, and every hull model there belongs to one.
    std::set<std::string> types, technicalData;
    for (const std::string& file : files)
        types.insert(file.substr(0, file.size() - 5));
    for (const std::string& f : plat::listFiles(kMain + "data/", "*.dtx"))
        technicalData.insert(f.substr(0, f.size() - 4));
    EXPECT_EQ(technicalData, types);
    for (const std::string& f : plat::listFiles(kMain + "models/units/models/", "*_l1.x")) {
        const std::string base = f.substr(0, f.size() - 5);
        // The engine's and the ships' own test models.
        if (base.rfind("test", 0) == 0 || base.rfind("fullhull", 0) == 0 || base.rfind("fix", 0) == 0)
            continue;
        EXPECT_TRUE(hullFiles.count(base)) << f << " has no ship type";
    }
}

TEST_F(GeneratedModels, EveryMountHasItsBarrelsAndBarrelLength) {
    std::map<int, json> barrels;
    const json barrelList = readJson(kData + "catalogues/barrels.json").at("barrels");
    for (const json& b : barrelList)
        barrels[b.at("id").get<int>()] = b;
    int built = 0;
    const json weapons = readJson(kData + "catalogues/weapons.json").at("weapons");
    for (const json& w : weapons) {
        const std::string name = w.value("model", std::string("none"));
        if (name == "none" || name.empty()) continue;
        SCOPED_TRACE(name);
        gameModelLod model;
        build(model, kMain + "models/weapons/models/" + name + ".x", kModelMount, 0);
        model.SetRootMatrix(dx::Matrix());
        ++built;
        const bool tube = w.at("kind").get<int>() == 1;
        gameMeshFrame* f = nullptr;
        EXPECT_TRUE(model.FindFrame(kFrameSystem, 40, 0, f)) << "turning part";
        float volume = 0;
        EXPECT_TRUE(model.GetObjectVolume(8, 0, volume)) << "mount object";
        EXPECT_GT(volume, 0.0f);
        // One barrel part, visual and object per barrel of the record, and no more.
        const int count = w.value("barrels", 1);
        std::vector<dx::Vector3> at;
        for (int j = 0; j <= count; ++j) {
            const bool want = j < count;
            gameMeshFrame *part = nullptr, *visual = nullptr;
            EXPECT_EQ(model.FindFrame(kFrameSystem, 41, j, part), want) << "barrel " << j;
            EXPECT_EQ(model.FindFrame(kFrameVisual, tube ? 11 : 9, j, visual), want) << "barrel " << j;
            float barrelVolume = 0;
            EXPECT_EQ(model.GetObjectVolume(9, j, barrelVolume), want) << "barrel object " << j;
            dx::Matrix m;
            if (want && model.GetFrameMatrix(41, j, false, m)) at.push_back(translationOf(m));
        }
        ASSERT_EQ(at.size(), std::size_t(count));
        // Side by side: one height, one trunnion line, evenly spaced about the mount's axis.
        float meanX = 0;
        for (std::size_t j = 0; j < at.size(); ++j) {
            EXPECT_NEAR(at[j].y, at[0].y, 1e-4f);
            EXPECT_NEAR(at[j].z, at[0].z, 1e-4f);
            if (j > 0) {
                EXPECT_GT(at[j].x, at[j - 1].x) << "barrel " << j;
            }
            meanX += at[j].x / float(at.size());
        }
        EXPECT_NEAR(meanX, 0.0f, 1e-4f);
        // The barrel length as the mount reads it from the muzzle point.
        dx::Matrix muzzle;
        ASSERT_TRUE(model.GetFrameMatrix(60, 0, false, muzzle)) << "barrel-length point";
        const float length = barrels.at(w.at("barrel").get<int>()).value("lengthFigure", 0.0f);
        if (length > 0) {
            EXPECT_NEAR(std::fabs(muzzle._43) - at[0].z, length, 0.01f);
        }
        EXPECT_NEAR(std::fabs(muzzle._42) - at[0].y, 0.0f, 0.01f);
        EXPECT_TRUE(model.GetFrameMatrix(62, 0, false, muzzle)) << "gun crew place";
    }
    EXPECT_GT(built, 10);
}

TEST_F(GeneratedModels, EveryDeviceVisualBuildsAsItsKind) {
    // Catalogue kind -> the ship's device kind the visual stands for, and the model class it is built as.
    struct Kind {
        int part;
        std::uint8_t modelClass;
        int crewSubType, crew;
        bool turning;
    };
    const std::map<int, Kind> kinds = {{0, {18, 5, 0, 0, false}}, {1, {16, 2, 64, 3, true}},
                                       {2, {23, 4, 0, 0, true}},  {3, {15, 3, 66, 2, false}},
                                       {4, {34, 7, 0, 0, false}}, {6, {35, 7, 0, 0, false}},
                                       {7, {19, 5, 0, 0, false}}};
    int built = 0;
    const json devices = readJson(kData + "catalogues/devices.json").at("devices");
    for (const json& d : devices) {
        const std::string name = d.value("model", std::string());
        if (name.empty()) continue;
        SCOPED_TRACE(name);
        ASSERT_TRUE(kinds.count(d.at("kind").get<int>()));
        const Kind& k = kinds.at(d.at("kind").get<int>());
        gameModelLod model;
        build(model, kMain + "models/common/models/" + name + ".x", k.modelClass, 1);
        model.SetRootMatrix(dx::Matrix());
        ++built;
        float volume = 0;
        EXPECT_TRUE(model.GetObjectVolume(std::uint8_t(k.part), 0, volume)) << "object frame";
        EXPECT_GT(volume, 0.0f);
        gameMeshFrame* f = nullptr;
        EXPECT_EQ(model.FindFrame(kFrameSystem, 40, 0, f), k.turning) << "turning part";
        int crew = 0;
        forEachFrame(model.roots[0], [&](gameMeshFrame* frame) {
            crew += frame->type == kFrameCtrlPoint && k.crew > 0 && frame->subType == k.crewSubType;
        });
        EXPECT_EQ(crew, k.crew);
    }
    EXPECT_GT(built, 5);
}
