// Building a model stays bounded by its file's size: a model with very many frames, one with a room of very
// many faces on one corner, a skin with very many bones and the mesh library's own file load, each at two
// sizes. A step may grow with the size but not with its square. Times are the thread's own processor
// time, the least of two tries, so a busy machine does not move them much.
#include "ModelTestDevice.h"

#include "common/core/cSysFiles.h"
#include "common/engine/CMeshHierarchy.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/gameModelLod.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <time.h>

namespace {

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

template <typename Step> double leastTime(Step step) {
    double best = 1e30;
    for (int i = 0; i < 2; ++i) {
        const double start = threadSeconds();
        step();
        best = std::min(best, threadSeconds() - start);
    }
    return best;
}

std::string identity() {
    return "  FrameTransformMatrix {\n   1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n "
           " }\n";
}

// A closed tetrahedron at x, as a mesh block.
std::string tetrahedron(const std::string& name, float x) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "  Mesh %s {\n   4;\n   %g;0;0;,\n   %g;0;0;,\n   %g;1;0;,\n   %g;0;1;;\n"
                  "   4;\n   3;0,2,1;,\n   3;0,1,3;,\n   3;0,3,2;,\n   3;1,2,3;;\n  }\n",
                  name.c_str(), double(x), double(x + 1), double(x), double(x));
    return text;
}

// A hull of n rooms, one frame each.
std::string manyRooms(std::uint32_t n) {
    std::string t = "xof 0303txt 0032\nFrame HULL {\n" + identity();
    for (std::uint32_t i = 0; i < n; ++i)
        t += " Frame BXR_5_" + std::to_string(i + 1) + " {\n" +
             tetrahedron("R" + std::to_string(i), float(i) * 2) + " }\n";
    return t + "}\n";
}

// One room: a cone of n faces on its apex, closed by a disc of n faces on its centre.
std::string oneBusyRoom(std::uint32_t n) {
    std::string t = "xof 0303txt 0032\nFrame HULL {\n" + identity() + " Frame BXR_5_1 {\n  Mesh Cone {\n   ";
    t += std::to_string(n + 2) + ";\n   0;1;0;,\n   0;0;0;";
    char line[96];
    for (std::uint32_t i = 0; i < n; ++i) {
        const double a = 6.283185307179586 * double(i) / double(n);
        std::snprintf(line, sizeof line, ",\n   %.9g;0;%.9g", std::cos(a), std::sin(a));
        t += line;
    }
    t += ";;\n   " + std::to_string(2 * n) + ";\n";
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t a = 2 + i, b = 2 + (i + 1) % n;
        std::snprintf(line, sizeof line, "   3;0,%u,%u;,\n   3;1,%u,%u;%c\n", b, a, a, b,
                      i + 1 < n ? ',' : ';');
        t += line;
    }
    return t + "  }\n }\n}\n";
}

// A skinned tetrahedron moved by n bones, each a frame of its own.
std::string manyBones(std::uint32_t n) {
    std::string t = "xof 0303txt 0032\nFrame Body {\n" + tetrahedron("Skin", 0);
    t.resize(t.size() - 4); // reopen the mesh block for its skin
    t += "   XSkinMeshHeader {\n    1;\n    1;\n    " + std::to_string(n) + ";\n   }\n";
    for (std::uint32_t i = 0; i < n; ++i)
        t += "   SkinWeights {\n    \"Bone" + std::to_string(i) +
             "\";\n    1;\n    0;\n    1.0;\n    "
             "1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n   }\n";
    t += "  }\n";
    for (std::uint32_t i = 0; i < n; ++i)
        t += " Frame Bone" + std::to_string(i) + " {\n" + identity() + " }\n";
    return t + "}\n";
}

class ModelLoadScaling : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { gl = enginetest::openModelDevice(); }
    static void TearDownTestSuite() { enginetest::closeModelDevice(gl); }
    void SetUp() override {
        if (!gl->device()) GTEST_SKIP() << "no GL device on this machine";
        folder = testsupport::makeScratchSubfolder("modelscaling");
        // The build logs a line for each mesh; the log goes to the scratch folder.
        if (!sysFiles.isLogOpen()) sysFiles.initFolders(folder);
    }
    // The step at a small size run as many times as the large size is larger, against the step once at
    // the large size: both handle as much, so a step that grows with the size takes about as long for
    // both (give or take what the machine's caches do for the small one), one that grows with its square
    // many times as long for the large one.
    template <typename Step> void expectLinear(const char* what, std::uint32_t small, Step step) {
        constexpr int kTimes = 32;
        const double a = leastTime([&] {
            for (int i = 0; i < kTimes; ++i)
                step(small);
        });
        const double b = leastTime([&] { step(small * kTimes); });
        EXPECT_LT(b / a, 12.0) << what << ": " << a << " s for " << kTimes << " x " << small << ", " << b
                               << " s for " << small * kTimes;
    }
    static enginetest::TestDevice* gl;
    std::string folder;
};
enginetest::TestDevice* ModelLoadScaling::gl = nullptr;

TEST_F(ModelLoadScaling, ModelBuildingGrowsWithTheFile) {
    auto build = [&](const std::string& name, std::string (*make)(std::uint32_t)) {
        return [&, name, make](std::uint32_t n) {
            const std::string path = folder + name + std::to_string(n) + ".x";
            if (!std::filesystem::exists(path)) testsupport::writeWholeFile(path, make(n));
            {
                gameModelLod model;
                EXPECT_EQ(model.Create(gl->device(), path, kModelHull, -1), plat::S_OK);
            }
            // Every try loads the file again, not the libraries' copies of the last one.
            xFileEntityLib.Clear();
            sysMeshLib.Clear();
            meshMaterialLib.Clear();
        };
    };
    expectLinear("a hull of many rooms", 100, build("rooms", manyRooms));
    expectLinear("a room of many faces on one corner", 500, build("cone", oneBusyRoom));
}

TEST_F(ModelLoadScaling, SkinsAndTheMeshLibraryGrowWithTheFile) {
    expectLinear("a skin of many bones", 500, [&](std::uint32_t n) {
        const std::string path = folder + "bones" + std::to_string(n) + ".x";
        if (!std::filesystem::exists(path)) testsupport::writeWholeFile(path, manyBones(n));
        CMeshHierarchy allocator;
        CMeshFrame* root = nullptr;
        std::string error;
        EXPECT_EQ(loadMeshHierarchyFromX(path, allocator, &root, &error), plat::S_OK) << error;
        allocator.DestroyTree(root);
    });
    const std::string savedFolder = sysFiles.uiModelsFolder;
    sysFiles.uiModelsFolder = folder;
    expectLinear("the mesh library's file load", 500, [&](std::uint32_t n) {
        const std::string name = "cone" + std::to_string(n) + ".x";
        if (!std::filesystem::exists(folder + name))
            testsupport::writeWholeFile(folder + name, oneBusyRoom(n));
        cSysD3Dmesh mesh;
        EXPECT_EQ(mesh.CreateFromFile(gl->device(), name, 0), plat::S_OK);
    });
    sysFiles.uiModelsFolder = savedFolder;
}

} // namespace
