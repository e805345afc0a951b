// The system-mesh library and the .x entity cache: loading, sharing, default textures, grids, device copies.
#include "EngineTestDevice.h"

#include "common/core/cSysFiles.h"
#include "common/engine/CXFileEntity.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/libCrew.h"
#include "common/engine/vertexDecls.h"
#include "platform/base/Paths.h"
#include "platform/gfx/Buffers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

const std::string kFixtures = std::string(TESSARIN_FIXTURES_DIR) + "x/";
const std::string kMain = TESSARIN_MAIN_DIR;

// One triangle with a material whose texture and power tell the copies apart.
std::string triangleX(const char* texture, float power) {
    return std::string("xof 0303txt 0032\nMesh t { 3; 0;0;0;, 0;0;1;, 1;0;0;; 1; 3;0,1,2;;\n"
                       " MeshNormals { 1; 0;1;0;; 1; 3;0,0,0;; }\n"
                       " MeshTextureCoords { 3; 0;0;, 0;1;, 1;0;; }\n"
                       " MeshMaterialList { 1; 1; 0;; Material { 0.2;0.3;0.4;1.0;; ") +
           std::to_string(power) + "; 0.1;0.1;0.1;; 0.25;0.0;0.0;; TextureFilename { \"" + texture +
           "\"; } } } }\n";
}

class MeshLibrary : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        gl = new enginetest::TestDevice();
        if (gl->device()) createVertexDecls(gl->device());
    }
    static void TearDownTestSuite() {
        sysMeshLib.Clear();
        xFileEntityLib.Clear();
        releaseVertexDecls();
        delete gl;
        gl = nullptr;
    }
    void SetUp() override {
        if (!gl->device()) GTEST_SKIP() << "no GL device on this machine";
        saved[0] = sysFiles.uiModelsFolder;
        saved[1] = sysFiles.commonModelsFolder;
        saved[2] = sysFiles.unitModelsFolder;
        root = testsupport::makeScratchSubfolder("meshlib");
        sysFiles.uiModelsFolder = root + "ui/";
        sysFiles.commonModelsFolder = root + "common/";
        sysFiles.unitModelsFolder = root + "units/";
        plat::createFolder(sysFiles.uiModelsFolder);
        plat::createFolder(sysFiles.commonModelsFolder);
        testsupport::writeWholeFile(sysFiles.uiModelsFolder + "mark.x", triangleX("ui.tga", 7));
        testsupport::writeWholeFile(sysFiles.commonModelsFolder + "mark.x", triangleX("common.tga", 9));
    }
    void TearDown() override {
        if (!gl->device()) return;
        sysMeshLib.Clear();
        xFileEntityLib.Clear();
        sysFiles.uiModelsFolder = saved[0];
        sysFiles.commonModelsFolder = saved[1];
        sysFiles.unitModelsFolder = saved[2];
    }
    plat::gfx::Device* device() { return gl->device(); }

    static enginetest::TestDevice* gl;
    std::string saved[3], root;
};
enginetest::TestDevice* MeshLibrary::gl = nullptr;

const CMeshFrame* findFrame(const CMeshFrame* f, const std::string& name) {
    for (; f; f = f->pFrameSibling) {
        if (f->Name == name) return f;
        if (const CMeshFrame* c = findFrame(f->pFrameFirstChild, name)) return c;
    }
    return nullptr;
}

void collectContainers(const CMeshFrame* f, std::vector<const CMeshContainer*>& out) {
    for (; f; f = f->pFrameSibling) {
        for (const CMeshContainer* c = f->pMeshContainer; c; c = c->pNextMeshContainer)
            out.push_back(c);
        collectContainers(f->pFrameFirstChild, out);
    }
}

// A slot as the frames read it: its system mesh, CPU copy and measures.
struct SlotContent {
    std::uint32_t format = 0;
    std::vector<plat::dx::MeshVertex> vertices;
    std::vector<std::uint32_t> indices, attributes;
    std::vector<sysMeshVertex> cpuVertices;
    std::vector<std::uint16_t> cpuIndices;
    std::uint32_t cpuCounts[3] = {};
    sysMeshMeasures measures;
};

SlotContent slotContent(int handle) {
    SlotContent c;
    const cSysD3Dmesh* slot = sysMeshLib.getSlot(handle);
    const plat::dx::Mesh* mesh = sysMeshLib.getSysMesh(handle);
    if (!slot || !mesh) return c;
    c.format = mesh->format();
    c.vertices = mesh->vertices();
    c.indices = mesh->indices();
    c.attributes = mesh->attributes();
    c.cpuVertices = slot->cpuVertices;
    c.cpuIndices = slot->cpuIndices;
    c.cpuCounts[0] = slot->cpuVertexCount, c.cpuCounts[1] = slot->cpuIndexCount;
    c.cpuCounts[2] = slot->cpuFaceCount;
    sysMeshLib.getMeasures(handle, c.measures);
    return c;
}

template <class T> bool sameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

} // namespace

TEST_F(MeshLibrary, LoadsAModelWithTwoFramesIntoTheCache) {
    const std::string before = plat::currentFolder();
    CXFileEntity* e = xFileEntityLib.FindOrLoad(device(), kFixtures + "two_frames.x");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(plat::currentFolder(), before); // no change of the process's folder
    EXPECT_EQ(e->fileName, "two_frames.x");
    EXPECT_EQ(xFileEntityLib.FindOrLoad(device(), kFixtures + "two_frames.x"), e);
    EXPECT_EQ(xFileEntityLib.Find(kFixtures + "./two_frames.x"), e);
    EXPECT_EQ(xFileEntityLib.size(), 1u);

    const CMeshFrame* hull = findFrame(e->rootFrame, "Hull");
    ASSERT_NE(hull, nullptr);
    EXPECT_FLOAT_EQ(hull->TransformationMatrix._43, 10.0f);
    const CMeshContainer* deck = hull->pMeshContainer;
    ASSERT_NE(deck, nullptr);
    EXPECT_EQ(deck->Name, "Deck");
    ASSERT_EQ(deck->NumMaterials, 2u);
    EXPECT_EQ(deck->pMaterials[0].pTextureFilename, "Deck.TGA");
    EXPECT_EQ(deck->pMaterials[0].texturePath, kFixtures + "deck.tga");
    EXPECT_FLOAT_EQ(deck->pMaterials[1].MatD3D.Power, 20.0f);
    EXPECT_EQ(deck->pAdjacency.size(), std::size_t(deck->pMesh->faceCount()) * 3);

    // Both meshes of the turret frame are kept, chained; the one without materials gets the grey default.
    const CMeshFrame* turret = findFrame(e->rootFrame, "Turret");
    ASSERT_NE(turret, nullptr);
    const CMeshContainer* barrel = turret->pMeshContainer;
    ASSERT_NE(barrel, nullptr);
    ASSERT_NE(barrel->pNextMeshContainer, nullptr);
    EXPECT_EQ(barrel->pNextMeshContainer->Name, "Shield");
    EXPECT_EQ(barrel->NumMaterials, 1u);
    EXPECT_FLOAT_EQ(barrel->pMaterials[0].MatD3D.Diffuse.r, 0.5f);
    EXPECT_FLOAT_EQ(barrel->pMaterials[0].MatD3D.Specular.g, 0.5f);
    EXPECT_TRUE(barrel->pMaterials[0].pTextureFilename.empty());

    // The same file name in another folder is another model.
    const std::string other = testsupport::makeScratchSubfolder("otherx");
    std::filesystem::copy_file(kFixtures + "cut_short.x", other + "two_frames.x");
    EXPECT_EQ(xFileEntityLib.FindOrLoad(device(), other + "two_frames.x"), nullptr); // damaged: nothing kept
    EXPECT_EQ(xFileEntityLib.size(), 1u);

    // Container meshes enter the mesh library with default textures by mesh type.
    struct Case {
        int meshType;
        bool viewer;
        const char* texture;
    };
    const Case cases[] = {{4, false, "bbox.tga"},    {6, false, "bbox.tga"},  {5, false, "armor.tga"},
                          {3, false, "magenta.tga"}, {5, true, "yellow.tga"}, {6, true, "armor.tga"},
                          {7, true, "bbox.tga"}};
    for (const Case& c : cases) {
        cSysD3Dmesh::viewerMeshTypes = c.viewer;
        int h = -1;
        const std::string key = "barrel/" + std::to_string(c.meshType) + (c.viewer ? "v" : "");
        ASSERT_EQ(sysMeshLib.Add2LibFromContainer(device(), barrel, key, c.meshType, &h), plat::S_OK);
        cSysD3Dmesh* slot = sysMeshLib.getSlot(h);
        ASSERT_NE(slot, nullptr);
        ASSERT_EQ(slot->materialCount, 1u);
        EXPECT_EQ(slot->materials[0].textureFilename, c.texture) << c.meshType;
        EXPECT_EQ(slot->materials[0].defaulted, 1);
        // The CPU copy for hit tests: the drawing vertices and 16-bit indices.
        EXPECT_EQ(slot->cpuVertexCount, 3u);
        EXPECT_EQ(slot->cpuFaceCount, 1u);
        EXPECT_EQ(slot->cpuIndexCount, 3u);
        for (std::uint16_t i : slot->cpuIndices)
            EXPECT_LT(i, slot->cpuVertexCount);
        EXPECT_EQ(sysMeshLib.getSysMesh(h)->format(),
                  std::uint32_t(plat::dx::MESHFMT_XYZ | plat::dx::MESHFMT_NORMAL | plat::dx::MESHFMT_TEX1));
    }
    cSysD3Dmesh::viewerMeshTypes = false;
    int h = -1;
    ASSERT_EQ(sysMeshLib.Add2LibFromContainer(device(), deck, "deck", 4, &h), plat::S_OK);
    EXPECT_EQ(sysMeshLib.getSlot(h)->materials[0].textureFilename, "Deck.TGA");
    EXPECT_EQ(sysMeshLib.getSlot(h)->materials[0].defaulted, 0);

    xFileEntityLib.Clear();
    EXPECT_EQ(xFileEntityLib.size(), 0u);
}

TEST_F(MeshLibrary, ModelsReadAheadAreTheOnesFoundAfterwardAndFailuresAreStillReported) {
    const std::string folder = testsupport::makeScratchSubfolder("readahead");
    std::filesystem::copy_file(kFixtures + "two_frames.x", folder + "a.x");
    std::filesystem::copy_file(kFixtures + "two_frames.x", folder + "b.x");
    std::filesystem::copy_file(kFixtures + "cut_short.x", folder + "damaged.x");
    const std::vector<std::string> paths = {folder + "a.x", folder + "./a.x", folder + "b.x",
                                            folder + "damaged.x", folder + "missing.x"};
    EXPECT_EQ(xFileEntityLib.Prefetch(device(), paths), 2u); // a once, b; the damaged and missing ones not
    ASSERT_EQ(xFileEntityLib.size(), 2u);
    CXFileEntity* a = xFileEntityLib.Find(folder + "a.x");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(findFrame(a->rootFrame, "Hull"), nullptr);
    // The ship's build finds what was read ahead instead of reading it again.
    EXPECT_EQ(xFileEntityLib.FindOrLoad(device(), folder + "a.x"), a);
    EXPECT_EQ(xFileEntityLib.Prefetch(device(), paths), 0u);
    // The damaged file is read and reported by the build, as without the read-ahead.
    EXPECT_EQ(xFileEntityLib.FindOrLoad(device(), folder + "damaged.x"), nullptr);
    EXPECT_FALSE(xFileEntityLib.failureReason(folder + "damaged.x").empty());
    EXPECT_EQ(xFileEntityLib.size(), 2u);
    // A set abort flag starts no read.
    xFileEntityLib.Clear();
    const std::atomic<std::uint8_t> abort{1};
    EXPECT_EQ(xFileEntityLib.Prefetch(device(), paths, &abort), 0u);
    EXPECT_EQ(xFileEntityLib.size(), 0u);
}

// The read-ahead prepares a hull's meshes on worker threads; a slot made from a prepared mesh is the slot
// made from the bare one to the bit (rooms, walls, armour and the visible meshes alike), and only the first
// slot of a container takes the prepared mesh over.
TEST_F(MeshLibrary, AMeshPreparedAheadMakesTheSlotTheLibraryMakesItself) {
    const std::string hull = kMain + "models/units/models/borodino_l1.x";
    CXFileEntity* e = xFileEntityLib.FindOrLoad(device(), hull);
    ASSERT_NE(e, nullptr);
    std::vector<const CMeshContainer*> containers;
    collectContainers(e->rootFrame, containers);
    ASSERT_GT(containers.size(), 50u);
    std::vector<SlotContent> bare;
    for (std::size_t i = 0; i < containers.size(); ++i) {
        ASSERT_EQ(containers[i]->prepared, nullptr);
        int h = -1;
        ASSERT_EQ(sysMeshLib.Add2LibFromContainer(device(), containers[i], "bare" + std::to_string(i), 4, &h),
                  plat::S_OK);
        bare.push_back(slotContent(h));
    }
    xFileEntityLib.Clear();
    ASSERT_EQ(xFileEntityLib.Prefetch(device(), {hull}, nullptr, 3), 1u);
    e = xFileEntityLib.Find(hull);
    ASSERT_NE(e, nullptr);
    containers.clear();
    collectContainers(e->rootFrame, containers);
    ASSERT_EQ(containers.size(), bare.size());
    int measured = 0;
    for (std::size_t i = 0; i < containers.size(); ++i) {
        const std::string at = "mesh " + std::to_string(i) + " '" + containers[i]->Name + "'";
        ASSERT_NE(containers[i]->prepared, nullptr) << at;
        int h = -1;
        ASSERT_EQ(
            sysMeshLib.Add2LibFromContainer(device(), containers[i], "ready" + std::to_string(i), 4, &h),
            plat::S_OK);
        EXPECT_EQ(containers[i]->prepared, nullptr) << at << ": taken over by its slot";
        const SlotContent ready = slotContent(h);
        EXPECT_EQ(ready.format, bare[i].format) << at;
        EXPECT_TRUE(sameBytes(ready.vertices, bare[i].vertices)) << at;
        EXPECT_EQ(ready.indices, bare[i].indices) << at;
        EXPECT_EQ(ready.attributes, bare[i].attributes) << at;
        EXPECT_TRUE(sameBytes(ready.cpuVertices, bare[i].cpuVertices)) << at;
        EXPECT_EQ(ready.cpuIndices, bare[i].cpuIndices) << at;
        EXPECT_EQ(std::memcmp(ready.cpuCounts, bare[i].cpuCounts, sizeof ready.cpuCounts), 0) << at;
        EXPECT_EQ(ready.measures.area, bare[i].measures.area) << at;
        EXPECT_EQ(ready.measures.volume, bare[i].measures.volume) << at;
        EXPECT_EQ(ready.measures.openEdges, bare[i].measures.openEdges) << at;
        measured += ready.measures.volume > 0.0f ? 1 : 0;
        // A second slot of the same container under another name works it out afresh, the same.
        if (i % 16 == 0) {
            int again = -1;
            ASSERT_EQ(sysMeshLib.Add2LibFromContainer(device(), containers[i], "again" + std::to_string(i), 4,
                                                      &again),
                      plat::S_OK);
            const SlotContent fresh = slotContent(again);
            EXPECT_TRUE(sameBytes(fresh.vertices, ready.vertices)) << at;
            EXPECT_TRUE(sameBytes(fresh.cpuVertices, ready.cpuVertices)) << at;
            EXPECT_EQ(fresh.measures.volume, ready.measures.volume) << at;
        }
    }
    // Meshes that enclose a volume were among them.
    EXPECT_GT(measured, 0);
}

// A slot measures its mesh once; a slot freed and made again under the same name from another mesh
// measures the new one.
TEST_F(MeshLibrary, ASlotMadeAgainFromAnotherMeshMeasuresTheNewOne) {
    const std::string folder = testsupport::makeScratchSubfolder("measures");
    testsupport::writeWholeFile(folder + "small.x", triangleX("a.tga", 1));
    CXFileEntity* small = xFileEntityLib.FindOrLoad(device(), folder + "small.x");
    CXFileEntity* room = xFileEntityLib.FindOrLoad(device(), kFixtures + "two_frames.x");
    ASSERT_NE(small, nullptr);
    ASSERT_NE(room, nullptr);
    const CMeshFrame* hull = findFrame(room->rootFrame, "Hull");
    ASSERT_NE(hull, nullptr);
    const CMeshContainer* a = small->rootFrame->pMeshContainer;
    const CMeshContainer* b = hull->pMeshContainer;
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);

    int h = -1;
    ASSERT_EQ(sysMeshLib.Add2LibFromContainer(device(), a, "room", 4, &h), plat::S_OK);
    sysMeshMeasures first;
    ASSERT_TRUE(sysMeshLib.getMeasures(h, first));
    EXPECT_FLOAT_EQ(first.area, 0.5f); // the one right triangle of unit legs
    EXPECT_EQ(first.openEdges, 3);
    sysMeshLib.Release(&h);
    ASSERT_EQ(sysMeshLib.Add2LibFromContainer(device(), b, "room", 4, &h), plat::S_OK);
    sysMeshMeasures second;
    ASSERT_TRUE(sysMeshLib.getMeasures(h, second));
    const sysMeshMeasures expected = measureMesh(*sysMeshLib.getSysMesh(h));
    EXPECT_EQ(second.area, expected.area);
    EXPECT_EQ(second.volume, expected.volume);
    EXPECT_EQ(second.openEdges, expected.openEdges);
    EXPECT_NE(second.area, first.area);
    int none = -1;
    sysMeshMeasures unused;
    EXPECT_FALSE(sysMeshLib.getMeasures(none, unused));
}

// A prism of a V section, apex down, 2 m long: its section below a height h is h^2 (width 2h), so the share
// of its volume below h is h^2; upside down it is 1 - (1 - h)^2. Turned inside out it measures the same.
TEST(MeshMeasures, TheShareOfTheVolumeBelowEachHeightFollowsTheSection) {
    struct Case {
        bool apexDown, insideOut;
    };
    for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "apex down " << c.apexDown << " inside out " << c.insideOut);
        const float y0 = c.apexDown ? 0.0f : 1.0f, y1 = c.apexDown ? 1.0f : 0.0f;
        // The section counter-clockwise seen from +z whichever way up it stands.
        const float section[3][2] = {
            {0.0f, y0}, {c.apexDown ? 1.0f : -1.0f, y1}, {c.apexDown ? -1.0f : 1.0f, y1}};
        auto corner = [&](int i, float z) {
            plat::dx::MeshVertex v{};
            v.position[0] = section[i][0];
            v.position[1] = section[i][1];
            v.position[2] = z;
            return v;
        };
        std::vector<plat::dx::MeshVertex> vertices;
        std::vector<std::uint32_t> indices;
        auto face = [&](plat::dx::MeshVertex a, plat::dx::MeshVertex b, plat::dx::MeshVertex d) {
            const plat::dx::MeshVertex order[3] = {a, c.insideOut ? d : b, c.insideOut ? b : d};
            for (const plat::dx::MeshVertex& v : order) {
                indices.push_back(std::uint32_t(vertices.size()));
                vertices.push_back(v);
            }
        };
        face(corner(0, 2), corner(1, 2), corner(2, 2));
        face(corner(0, 0), corner(2, 0), corner(1, 0));
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3;
            face(corner(i, 0), corner(j, 0), corner(j, 2));
            face(corner(i, 0), corner(j, 2), corner(i, 2));
        }
        const sysMeshMeasures m = measureMesh(plat::dx::Mesh(plat::dx::MESHFMT_XYZ, vertices, indices, {}));
        EXPECT_NEAR(m.volume, 2.0f, 1e-5f);
        for (int i = 0; i <= sysMeshMeasures::kVolumeSteps; ++i) {
            const float h = float(i) / float(sysMeshMeasures::kVolumeSteps);
            EXPECT_NEAR(m.volumeBelow[i], c.apexDown ? h * h : 1.0f - (1.0f - h) * (1.0f - h), 1e-5f) << i;
        }
    }
}

TEST_F(MeshLibrary, FilesAreSharedByFullPathAndCounted) {
    int a = -1, b = -1, c = -1, d = -1;
    ASSERT_EQ(sysMeshLib.Add2LibFromFile(device(), "mark.x", 0, &a), plat::S_OK);
    ASSERT_EQ(sysMeshLib.Add2LibFromFile(device(), "models\\UI\\mark.x", 0, &b), plat::S_OK);
    EXPECT_EQ(a, b); // the folder part of the name is dropped
    EXPECT_EQ(sysMeshLib.getRefCount(a), 2);
    // The same name under another folder type is the other folder's file.
    ASSERT_EQ(sysMeshLib.Add2LibFromFile(device(), "mark.x", 7, &c), plat::S_OK);
    EXPECT_NE(c, a);
    EXPECT_EQ(sysMeshLib.getSlot(a)->materials[0].textureFilename, "ui.tga");
    EXPECT_EQ(sysMeshLib.getSlot(c)->materials[0].textureFilename, "common.tga");

    // Materials from a file keep emissive and power; the colours are the library's own.
    const sysMeshMaterial& m = sysMeshLib.getSlot(c)->materials[0];
    EXPECT_FLOAT_EQ(m.material.Power, 9.0f);
    EXPECT_FLOAT_EQ(m.material.Emissive.r, 0.25f);
    EXPECT_FLOAT_EQ(m.material.Diffuse.g, 0.8f);
    EXPECT_FLOAT_EQ(m.material.Ambient.b, 0.5f);
    EXPECT_FLOAT_EQ(m.material.Specular.r, 0.5f);

    // A missing or damaged file leaves the handle at -1 and takes no slot.
    testsupport::writeWholeFile(sysFiles.uiModelsFolder + "bad.x", "xof 0303txt 0032\nMesh { 3; 0;0;0;; }");
    for (const char* name : {"nothing.x", "bad.x"}) {
        d = 5;
        EXPECT_TRUE(plat::FAILED(sysMeshLib.Add2LibFromFile(device(), name, 0, &d))) << name;
        EXPECT_EQ(d, -1);
    }

    // Releases count down; the freed slot is the first one a new mesh takes.
    sysMeshLib.Release(&b);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(sysMeshLib.getRefCount(a), 1);
    const int freed = a;
    sysMeshLib.Release(&a);
    EXPECT_EQ(sysMeshLib.getSlot(freed), nullptr);
    ASSERT_EQ(sysMeshLib.Add2LibGridMesh(device(), 2, 2, 1, 1, "grid", 1, &d), plat::S_OK);
    EXPECT_EQ(d, freed);

    int none = -1, high = 40000;
    sysMeshLib.Release(&none);
    sysMeshLib.Release(&high);
    EXPECT_EQ(high, 40000);
    EXPECT_EQ(sysMeshLib.getMesh(-1), nullptr);
    EXPECT_EQ(sysMeshLib.getSysMesh(40000), nullptr);
}

TEST_F(MeshLibrary, GridsAreBuiltOrRefused) {
    struct Case {
        int a, b, kind;
        plat::HRESULT result;
        std::uint32_t vertices, faces;
    };
    const Case cases[] = {
        {0, 5, 1, plat::E_FAIL, 0, 0},     {1, 5, 1, plat::E_FAIL, 0, 0},
        {2, 2, 1, plat::S_OK, 4, 2},       {2, 2, 2, plat::S_OK, 8, 4},
        {3, 4, 1, plat::S_OK, 12, 12},     {255, 257, 1, plat::S_OK, 65535, 2 * 254 * 256},
        {256, 256, 1, plat::E_FAIL, 0, 0}, {181, 181, 2, plat::S_OK, 65522, 4 * 180 * 180},
        {182, 181, 2, plat::E_FAIL, 0, 0}, {65537, 2, 1, plat::E_FAIL, 0, 0},
    };
    for (const Case& c : cases) {
        int h = 7;
        const std::string name =
            "grid" + std::to_string(c.a) + "x" + std::to_string(c.b) + "k" + std::to_string(c.kind);
        EXPECT_EQ(sysMeshLib.Add2LibGridMesh(device(), c.a, c.b, 10, 20, name, c.kind, &h), c.result) << name;
        if (c.result != plat::S_OK) {
            EXPECT_EQ(h, -1) << name;
            continue;
        }
        const plat::dx::Mesh* m = sysMeshLib.getSysMesh(h);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->vertexCount(), c.vertices) << name;
        EXPECT_EQ(m->faceCount(), c.faces) << name;
        sysMeshLib.Release(&h);
    }

    // A 2 x 2 double-sided grid: the first copy faces -x, the second +x; texture corners span 0..1.
    int h = -1;
    ASSERT_EQ(sysMeshLib.Add2LibGridMesh(device(), 2, 2, 10, 20, "wall", 2, &h), plat::S_OK);
    const auto& v = sysMeshLib.getSysMesh(h)->vertices();
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[0].normal[0], -1.0f);
    EXPECT_EQ(v[4].normal[0], 1.0f);
    EXPECT_EQ(v[3].uv[0], 1.0f);
    EXPECT_EQ(v[3].uv[1], 1.0f);
    EXPECT_EQ(v[7].position[2], v[3].position[2]);
}

TEST_F(MeshLibrary, RestoreMakesTheDrawingCopyWithTangentFrame) {
    int h = -1;
    ASSERT_EQ(sysMeshLib.Add2LibGridMesh(device(), 3, 3, 4, 4, "floor", 1, &h), plat::S_OK);
    EXPECT_EQ(sysMeshLib.getMesh(h), nullptr); // not made until restored
    ASSERT_EQ(sysMeshLib.RestoreMesh(device(), h), plat::S_OK);
    sysDeviceMesh* dm = sysMeshLib.getMesh(h);
    ASSERT_NE(dm, nullptr);
    EXPECT_EQ(dm->GetNumVertices(), 9u);
    EXPECT_EQ(dm->GetNumFaces(), 8u);
    ASSERT_EQ(dm->stride(), 56u);
    std::vector<std::uint8_t> bytes = dm->vertexBuffer()->contents();
    ASSERT_EQ(bytes.size(), 9u * 56);
    // Columns run along x with u, rows along z with v: tangent +x, binormal +z, normal +y.
    for (std::size_t i = 0; i < 9; ++i) {
        sysMeshVertex vx;
        std::memcpy(&vx, bytes.data() + i * 56, 56);
        EXPECT_NEAR(vx.tangent[0], 1.0f, 1e-5f) << i;
        EXPECT_NEAR(vx.binormal[2], 1.0f, 1e-5f) << i;
        EXPECT_NEAR(vx.normal[1], 1.0f, 1e-5f) << i;
    }
    sysMeshLib.InvalidateMesh(h);
    EXPECT_EQ(sysMeshLib.getMesh(h), nullptr);
    EXPECT_NE(sysMeshLib.getSysMesh(h), nullptr); // the source survives for the next restore
    ASSERT_EQ(sysMeshLib.RestoreMesh(device(), h), plat::S_OK);
    EXPECT_NE(sysMeshLib.getMesh(h), nullptr);
}

TEST_F(MeshLibrary, CrewFiguresAreSharedByPostAndNation) {
    struct NameCase {
        int post, nation;
        const char* mesh;
        const char* texture;
    };
    const NameCase names[] = {
        {10, 1, "gunner0.x", "uniform10.tga"},     {14, 1, "gunner0.x", "uniform10.tga"},
        {13, 2, "gunner3.x", "uniform20.tga"},     {27, 3, "officer0.x", "uniform01.tga"},
        {40, 2, "rfoperator1.x", "uniform20.tga"}, {39, 0, "rfoperator0.x", "uniform00.tga"},
        {37, 1, "steersman0.x", "uniform10.tga"},  {47, 2, "officer0.x", "uniform21.tga"},
        {0, 1, "sailor0.x", "uniform10.tga"},      {44, 5, "sailor0.x", "uniform00.tga"},
    };
    for (const NameCase& c : names) {
        std::string mesh, texture;
        libCrew::figureNames(c.post, c.nation, mesh, texture);
        EXPECT_EQ(mesh, c.mesh) << c.post << "/" << c.nation;
        EXPECT_EQ(texture, c.texture) << c.post << "/" << c.nation;
    }

    // The figures come from the common models the content writes.
    sysFiles.commonModelsFolder = std::string(TESSARIN_MAIN_DIR) + "models/common/models/";
    libCrew crew;
    const int a = crew.Add(device(), 10, 1), b = crew.Add(device(), 14, 1), again = crew.Add(device(), 10, 1);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(a, b); // the post is part of the key
    EXPECT_EQ(again, a);
    EXPECT_EQ(crew.getItem(a)->references, 2);
    EXPECT_EQ(crew.getItem(a)->mesh, crew.getItem(b)->mesh); // one gunner0.x in the mesh library
    EXPECT_EQ(sysMeshLib.getRefCount(crew.getItem(a)->mesh), 2);
    EXPECT_NE(sysMeshLib.getMesh(crew.getItem(a)->mesh), nullptr); // restored for drawing

    // The last release frees the entry and its mesh reference; the next figure takes the first free entry.
    const int mesh = crew.getItem(b)->mesh;
    crew.Release(b);
    EXPECT_EQ(crew.getItem(b)->references, 0);
    EXPECT_EQ(crew.getItem(b)->mesh, -1);
    EXPECT_EQ(sysMeshLib.getRefCount(mesh), 1);
    const int officer = crew.Add(device(), 27, 3);
    EXPECT_EQ(officer, b);
    EXPECT_EQ(crew.getItem(officer)->post, 27);

    // Out-of-range handles change nothing; a figure whose file is missing gives -1 and stays free.
    crew.Release(-1);
    crew.Release(crew.count());
    EXPECT_EQ(crew.getItem(crew.count()), nullptr);
    sysFiles.commonModelsFolder = root + "empty/";
    const int before = crew.count();
    EXPECT_EQ(crew.Add(device(), 40, 2), -1);
    ASSERT_EQ(crew.count(), before + 1);
    EXPECT_EQ(crew.getItem(before)->references, 0);
    EXPECT_EQ(crew.Add(device(), 41, 2), -1);
    EXPECT_EQ(crew.count(), before + 1); // the failed entry is reused, not grown again

    crew.Invalidate();
    EXPECT_EQ(sysMeshLib.getMesh(crew.getItem(a)->mesh), nullptr);
    crew.Restore(device());
    EXPECT_NE(sysMeshLib.getMesh(crew.getItem(a)->mesh), nullptr);

    // An entry held by a caller stays where it is while the library grows.
    sysFiles.commonModelsFolder = std::string(TESSARIN_MAIN_DIR) + "models/common/models/";
    const crewFigure* held = crew.getItem(a);
    const int grownFrom = crew.count();
    std::vector<int> more;
    for (int post = 10; post <= 25; ++post)
        more.push_back(crew.Add(device(), post, 2));
    ASSERT_GE(crew.count(), grownFrom + 15);
    EXPECT_EQ(crew.getItem(a), held);
    EXPECT_EQ(held->post, 10);
    for (int handle : more)
        crew.Release(handle);

    crew.Clear();
    EXPECT_EQ(crew.getItem(a)->mesh, -1);
}

TEST_F(MeshLibrary, TwoThreadsAddingOneNameShareOneSlot) {
    // The loading thread and the main thread add and release meshes at the same time.
    constexpr int kRounds = 40;
    std::vector<int> handles[2];
    auto work = [&](int t) {
        for (int i = 0; i < kRounds; ++i) {
            int h = -1;
            sysMeshLib.Add2LibGridMesh(device(), 3, 3, 1, 1, "shared", 1, &h);
            handles[t].push_back(h);
            int own = -1;
            sysMeshLib.Add2LibGridMesh(device(), 2, 2, 1, 1, "own" + std::to_string(t), 1, &own);
            sysMeshLib.Release(&own);
        }
    };
    std::thread other(work, 1);
    work(0);
    other.join();
    const int first = handles[0].front();
    ASSERT_GE(first, 0);
    for (const auto& list : handles)
        for (int h : list)
            EXPECT_EQ(h, first);
    EXPECT_EQ(sysMeshLib.getRefCount(first), 2 * kRounds);
}
