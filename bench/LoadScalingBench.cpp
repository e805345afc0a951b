// Loading at two sizes, for the shapes that once made a loading step grow with the square of the file: a
// mesh carried through every step of loading, models and skins built, the mesh library's file load, and an
// effect of many parameters. Linear work keeps the same items/s at both sizes.
#include "BenchBrief.h"
#include "BenchDevice.h"
#include "common/engine/CMeshHierarchy.h"
#include "common/engine/CXFileEntity.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/gameModelLod.h"
#include "common/engine/libMeshMaterial.h"
#include "platform/dx/Mesh.h"
#include "platform/dx/XFile.h"
#include "platform/gfx/Effect.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace dx = plat::dx;

// The folder under the system temp directory is created once, on the first call. It ends in a
// slash so that file names can be appended.
std::string scratch() {
    static const std::string folder = [] {
        const std::string f = std::filesystem::temp_directory_path().string() + "/tessarin_loadscaling/";
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

std::string written(const std::string& name, const std::string& text) {
    const std::string path = scratch() + name;
    // The file is written in binary and replaces any earlier file of the same name. The temporary
    // stream closes at the end of the statement, so the file is complete before the path is
    // returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The brief run takes a sixteenth of each size.
std::uint32_t sizeOf(const benchmark::State& state) {
    // Full runs use the argument as given; brief runs divide it by 16, so 64000 becomes 4000.
    return std::uint32_t(state.range(0) / benchsupport::fullOrBrief(1, 16));
}

// ---- meshes: positions and faces as a text .x file with one texture coordinate per vertex

struct Shape {
    // Flat x, y, z triples.
    std::vector<float> positions;
    // Flat triples of vertex indices, one triple per face.
    std::vector<std::uint32_t> faces;
};

// A disc of n faces around one centre vertex.
Shape fan(std::uint32_t n) {
    // Vertex 0 is the centre, and n + 1 rim vertices follow at angles 2π·i/(n + 1). For n = 3, the
    // rim vertices 1..4 lie at 0°, 90°, 180° and 270°, and the faces are (0,2,1), (0,3,2) and
    // (0,4,3).
    Shape s{{0, 0, 0}, {}};
    for (std::uint32_t i = 0; i <= n; ++i) {
        const double a = 6.283185307179586 * double(i) / double(n + 1);
        s.positions.insert(s.positions.end(), {float(std::cos(a)), 0.0f, float(std::sin(a))});
    }
    for (std::uint32_t i = 0; i < n; ++i)
        s.faces.insert(s.faces.end(), {0, i + 2, i + 1});
    return s;
}

// n copies of one triangle.
Shape copies(std::uint32_t n) {
    // Three vertices, and every face uses the same three indices, so all n faces share all their
    // edges.
    Shape s{{0, 0, 0, 1, 0, 0, 0, 0, 1}, {}};
    for (std::uint32_t i = 0; i < n; ++i)
        s.faces.insert(s.faces.end(), {0, 2, 1});
    return s;
}

// Two heaps of points in neighbouring cells of the 1e-6 weld: every point of one is compared with the other.
Shape heaps(std::uint32_t n) {
    Shape s;
    for (std::uint32_t i = 0; i < 3 * n; ++i) {
        // Each face has its own three consecutive vertices. Even points sit at x = 0.2e-6 and odd
        // points at x = 1.9e-6, with z cycling through 0, 1e-7 and 2e-7. For example, i = 1 gives
        // (1.9e-6, 0, 1e-7).
        s.positions.insert(s.positions.end(), {i % 2 ? 1.9e-6f : 0.2e-6f, 0.0f, float(i % 3) * 1e-7f});
        s.faces.push_back(i);
    }
    return s;
}

std::string xText(const Shape& s) {
    const std::size_t vertices = s.positions.size() / 3, faces = s.faces.size() / 3;
    std::string t = "xof 0303txt 0032\nFrame Heap {\n Mesh Heap {\n  " + std::to_string(vertices) + ";\n";
    char line[96];
    for (std::size_t v = 0; v < vertices; ++v) {
        // %.9g writes enough digits for a float to read back unchanged, so the near points of
        // heaps stay distinct. Every entry ends in a comma except the last, which ends in the
        // semicolon that closes the list.
        std::snprintf(line, sizeof line, "  %.9g;%.9g;%.9g;%c\n", double(s.positions[v * 3]),
                      double(s.positions[v * 3 + 1]), double(s.positions[v * 3 + 2]),
                      v + 1 < vertices ? ',' : ';');
        t += line;
    }
    t += "  " + std::to_string(faces) + ";\n";
    for (std::size_t f = 0; f < faces; ++f) {
        // Each face is written as its index count, 3, followed by its indices.
        std::snprintf(line, sizeof line, "  3;%u,%u,%u;%c\n", s.faces[f * 3], s.faces[f * 3 + 1],
                      s.faces[f * 3 + 2], f + 1 < faces ? ',' : ';');
        t += line;
    }
    t += "  MeshTextureCoords {\n   " + std::to_string(vertices) + ";\n";
    for (std::size_t v = 0; v < vertices; ++v) {
        // Texture coordinates map x and z from [-1, 1] to [0, 1]. For example, x = 1 and z = 0
        // give (1, 0.5).
        std::snprintf(line, sizeof line, "   %.6g;%.6g;%c\n", double(s.positions[v * 3]) * 0.5 + 0.5,
                      double(s.positions[v * 3 + 2]) * 0.5 + 0.5, v + 1 < vertices ? ',' : ';');
        t += line;
    }
    return t + "  }\n }\n}\n";
}

// Every step of loading a mesh: the file read, adjacency (exact and welded), bowties, validation,
// optimisation as read and after cleaning, normals and the tangent frame.
void BM_MeshLoad(benchmark::State& state, Shape (*make)(std::uint32_t), const char* name) {
    const std::uint32_t n = sizeOf(state);
    // The file is written once, outside the timed loop, so every iteration times reading it and
    // the steps after.
    const std::string path = written(std::string(name) + std::to_string(n) + ".x", xText(make(n)));
    const std::uint32_t optimise = dx::D3DXMESHOPT_COMPACT | dx::D3DXMESHOPT_ATTRSORT | dx::D3DXMESHOPT_VERTEXCACHE;
    for (auto _ : state) {
        dx::XFileData data;
        std::string error;
        if (dx::loadXFile(path, data, error) != plat::S_OK || data.roots.empty() || data.roots[0].meshes.empty())
            return state.SkipWithError(("not read: " + error).c_str());
        dx::Mesh read = data.roots[0].meshes[0].mesh;
        // The welded adjacency (1e-6) serves only the optimisation of the asRead copy; read itself
        // is not changed by it.
        std::vector<std::uint32_t> welded = read.generateAdjacency(1e-6f);
        dx::Mesh asRead = read;
        asRead.optimizeInplace(optimise, &welded);
        // Bowtie cleaning may change read and its exact adjacency. Validation and the second
        // optimisation run after it, on that same adjacency.
        std::vector<std::uint32_t> adjacency = read.generateAdjacency(0.0f);
        read.cleanBowties(&adjacency);
        read.validate(adjacency);
        dx::Mesh optimised = read;
        optimised.optimizeInplace(optimise, &adjacency);
        // The clone adds a normal and one texture coordinate set to the vertex format, which the
        // normal and tangent steps write into.
        dx::Mesh lit = read.cloneToFormat(read.format() | dx::MESHFMT_NORMAL | dx::MESHFMT_TEX1);
        lit.computeNormals();
        lit.computeTangentFrame();
        benchmark::DoNotOptimize(lit.vertexCount());
    }
    // n faces per iteration. A step that grows linearly gives the same faces/s at 1000 and 64000;
    // a quadratic one would drop it by 64 times.
    state.counters["faces/s"] = benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_MeshLoad, Fan, fan, "fan")->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MeshLoad, CopiesOfOneFace, copies, "copies")->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MeshLoad, HeapsOfNearPoints, heaps, "heaps")->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond);

// ---- models

std::string identity() {
    return "  FrameTransformMatrix {\n   1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n  }\n";
}

// Four vertices at (x,0,0), (x+1,0,0), (x,1,0) and (x,0,1), with four faces.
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
        t += " Frame BXR_5_" + std::to_string(i + 1) + " {\n" + tetrahedron("R" + std::to_string(i), float(i) * 2) +
             " }\n";
    return t + "}\n";
}

// One room: a cone of n faces on its apex, closed by a disc of n faces on its centre.
std::string oneBusyRoom(std::uint32_t n) {
    // Vertex 0 is the apex (0,1,0), vertex 1 is the base centre (0,0,0), and the n rim vertices
    // are 2..n+1.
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
        // b wraps to the first rim vertex: for i = n − 1, b is 2. Each rim edge gives one side
        // face (0,b,a) and one base face (1,a,b), 2n faces in all.
        const std::uint32_t a = 2 + i, b = 2 + (i + 1) % n;
        std::snprintf(line, sizeof line, "   3;0,%u,%u;,\n   3;1,%u,%u;%c\n", b, a, a, b, i + 1 < n ? ',' : ';');
        t += line;
    }
    return t + "  }\n }\n}\n";
}

// A skinned tetrahedron moved by n bones, each a frame of its own.
std::string manyBones(std::uint32_t n) {
    std::string t = "xof 0303txt 0032\nFrame Body {\n" + tetrahedron("Skin", 0);
    // The tetrahedron's text ends with the four characters "  }\n".
    t.resize(t.size() - 4); // reopen the mesh block for its skin
    // In the .x header, the last count is the number of bones, n.
    t += "   XSkinMeshHeader {\n    1;\n    1;\n    " + std::to_string(n) + ";\n   }\n";
    for (std::uint32_t i = 0; i < n; ++i)
        t += "   SkinWeights {\n    \"Bone" + std::to_string(i) +
             "\";\n    1;\n    0;\n    1.0;\n    1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n   }\n";
    t += "  }\n";
    // One frame for each name given in SkinWeights, all siblings under Body.
    for (std::uint32_t i = 0; i < n; ++i)
        t += " Frame Bone" + std::to_string(i) + " {\n" + identity() + " }\n";
    return t + "}\n";
}

plat::gfx::Device* device() {
    // The device is created on the first call and kept for the whole run. It may be null, and
    // callers then skip.
    static benchsupport::BenchDevice gl{64, 64};
    return gl.device();
}

// The libraries keep what was loaded. Emptying them after each build makes the next build read the
// file again.
void clearLibraries() {
    xFileEntityLib.Clear();
    sysMeshLib.Clear();
    meshMaterialLib.Clear();
}

// A hull built from its file; every build reads the file again.
void BM_ModelBuild(benchmark::State& state, std::string (*make)(std::uint32_t), const char* name) {
    if (!device()) return state.SkipWithError("no GL device");
    const std::uint32_t n = sizeOf(state);
    const std::string path = written(std::string(name) + std::to_string(n) + ".x", make(n));
    for (auto _ : state) {
        gameModelLod model;
        if (model.Create(device(), path, kModelHull, -1) != plat::S_OK)
            return state.SkipWithError("the model did not build");
        clearLibraries();
    }
    // Items are rooms for ManyRooms and rim segments for OneBusyRoom.
    state.counters["items/s"] = benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_ModelBuild, ManyRooms, manyRooms, "rooms")->Arg(100)->Arg(3200)->Unit(benchmark::kMillisecond);
// Each benchmark's two sizes are 32 times apart.
BENCHMARK_CAPTURE(BM_ModelBuild, OneBusyRoom, oneBusyRoom, "cone")->Arg(500)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_SkinLoad(benchmark::State& state) {
    const std::uint32_t n = sizeOf(state);
    const std::string path = written("bones" + std::to_string(n) + ".x", manyBones(n));
    for (auto _ : state) {
        CMeshHierarchy allocator;
        CMeshFrame* root = nullptr;
        std::string error;
        if (loadMeshHierarchyFromX(path, allocator, &root, &error) != plat::S_OK)
            return state.SkipWithError(("not read: " + error).c_str());
        // The tree is freed every iteration, through the same allocator that built it.
        allocator.DestroyTree(root);
    }
    state.counters["bones/s"] = benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SkinLoad)->Arg(500)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_MeshLibraryLoad(benchmark::State& state) {
    if (!device()) return state.SkipWithError("no GL device");
    const std::uint32_t n = sizeOf(state);
    const std::string name = "librarycone" + std::to_string(n) + ".x";
    written(name, oneBusyRoom(n));
    const std::string savedFolder = sysFiles.uiModelsFolder;
    // CreateFromFile is given a bare name, so the models folder is pointed at the scratch folder.
    // The loop ends with break rather than return, so the folder is restored even after a failure.
    sysFiles.uiModelsFolder = scratch();
    for (auto _ : state) {
        cSysD3Dmesh mesh;
        if (mesh.CreateFromFile(device(), name, 0) != plat::S_OK) {
            state.SkipWithError("the mesh did not load");
            break;
        }
    }
    sysFiles.uiModelsFolder = savedFolder;
    state.counters["faces/s"] =
        benchmark::Counter(2.0 * double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MeshLibraryLoad)->Arg(500)->Arg(16000)->Unit(benchmark::kMillisecond);

// ---- an effect of n uniforms, a quarter of them declared again in the fragment stage

void BM_EffectParameters(benchmark::State& state) {
    const int n = int(sizeOf(state));
    std::string vertex, fragment;
    for (int i = 0; i < n; ++i) {
        // Uniforms p0..p(n-1) go in the vertex stage. For n = 4000, the fragment stage repeats p0,
        // p4, ..., p3996, which is 1000 of them.
        vertex += "uniform vec4 p" + std::to_string(i) + ";\n";
        if (i % 4 == 0) fragment += "uniform vec4 p" + std::to_string(i) + ";\n";
    }
    // One vertex and one fragment stage with empty mains, joined by technique t's single pass.
    const std::string text = "@vertex v\n" + vertex + "void main(){}\n@fragment f\n" + fragment +
                             "void main(){}\n@technique t\n@pass p vertex=v fragment=f\n";
    for (auto _ : state) {
        plat::gfx::Effect* e = nullptr;
        std::string errors;
        if (plat::gfx::Effect::createFromText(nullptr, text, "many.glsl", &e, &errors) != plat::S_OK || !e)
            return state.SkipWithError(("not read: " + errors).c_str());
        // Every created effect is released within its iteration.
        e->Release();
    }
    state.counters["parameters/s"] =
        benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// The two sizes are ten times apart.
BENCHMARK(BM_EffectParameters)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
