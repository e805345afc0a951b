// Every step of loading a model stays bounded by the file's size: each shape that once made a step grow
// with the square of its faces is loaded at two sizes, and each step's time may grow with the size but
// not with its square. Times are the thread's own processor time, the least of a few tries, so a busy
// machine does not move them much.
#include "platform/dx/Mesh.h"
#include "platform/dx/XFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <time.h>
#include <vector>

using namespace plat::dx;

namespace {

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The least time of a few runs of the step.
template <typename Step> double leastTime(Step step, int tries) {
    double best = 1e30;
    for (int i = 0; i < tries; ++i) {
        const double start = threadSeconds();
        step();
        best = std::min(best, threadSeconds() - start);
    }
    return best;
}

struct Shape {
    std::vector<float> positions; // x, y, z per vertex
    std::vector<std::uint32_t> faces;
};

// A disc of n faces around one centre vertex: a valid fan, every face on the centre.
Shape fan(std::uint32_t n) {
    Shape s;
    s.positions = {0, 0, 0};
    for (std::uint32_t i = 0; i <= n; ++i) {
        const double a = 6.283185307179586 * double(i) / double(n + 1);
        s.positions.insert(s.positions.end(), {float(std::cos(a)), 0.0f, float(std::sin(a))});
    }
    for (std::uint32_t i = 0; i < n; ++i)
        s.faces.insert(s.faces.end(), {0, i + 2, i + 1});
    return s;
}

// n copies of one triangle: three vertices with n faces each.
Shape copies(std::uint32_t n) {
    Shape s;
    s.positions = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (std::uint32_t i = 0; i < n; ++i)
        s.faces.insert(s.faces.end(), {0, 2, 1});
    return s;
}

// Two heaps of points, each within a micrometre of itself, in neighbouring cells of the 1e-6 weld and
// farther apart than it: every point of the second heap is compared with the first.
Shape heaps(std::uint32_t n) {
    Shape s;
    for (std::uint32_t i = 0; i < 3 * n; ++i)
        s.positions.insert(s.positions.end(), {i % 2 ? 1.9e-6f : 0.2e-6f, 0.0f, float(i % 3) * 1e-7f});
    for (std::uint32_t i = 0; i < 3 * n; ++i)
        s.faces.push_back(i);
    return s;
}

// The shape as a text .x file with one texture coordinate per vertex.
std::string xText(const Shape& s) {
    std::string t = "xof 0303txt 0032\nFrame Heap {\n Mesh Heap {\n  ";
    const std::size_t vertices = s.positions.size() / 3, faces = s.faces.size() / 3;
    t += std::to_string(vertices) + ";\n";
    char line[96];
    for (std::size_t v = 0; v < vertices; ++v) {
        std::snprintf(line, sizeof line, "  %.9g;%.9g;%.9g;%c\n", double(s.positions[v * 3]),
                      double(s.positions[v * 3 + 1]), double(s.positions[v * 3 + 2]),
                      v + 1 < vertices ? ',' : ';');
        t += line;
    }
    t += "  " + std::to_string(faces) + ";\n";
    for (std::size_t f = 0; f < faces; ++f) {
        std::snprintf(line, sizeof line, "  3;%u,%u,%u;%c\n", s.faces[f * 3], s.faces[f * 3 + 1],
                      s.faces[f * 3 + 2], f + 1 < faces ? ',' : ';');
        t += line;
    }
    t += "  MeshTextureCoords {\n   " + std::to_string(vertices) + ";\n";
    for (std::size_t v = 0; v < vertices; ++v) {
        std::snprintf(line, sizeof line, "   %.6g;%.6g;%c\n", double(s.positions[v * 3]) * 0.5 + 0.5,
                      double(s.positions[v * 3 + 2]) * 0.5 + 0.5, v + 1 < vertices ? ',' : ';');
        t += line;
    }
    t += "  }\n }\n}\n";
    return t;
}

// A shape loaded and carried through the loading steps once, so each step can be timed on its own input.
struct Loaded {
    std::string path;
    Mesh read, cleaned;
    std::vector<std::uint32_t> adjacency, cleanedAdjacency;
    std::uint32_t faces = 0;
};

Loaded load(const Shape& shape, const std::string& path) {
    Loaded l;
    l.path = path;
    testsupport::writeWholeFile(path, xText(shape));
    XFileData data;
    std::string error;
    EXPECT_EQ(loadXFile(path, data, error), plat::S_OK) << error;
    if (data.roots.empty() || data.roots[0].meshes.empty()) return l;
    l.read = data.roots[0].meshes[0].mesh;
    l.faces = l.read.faceCount();
    l.adjacency = l.read.generateAdjacency(0.0f);
    l.cleaned = l.read;
    l.cleanedAdjacency = l.adjacency;
    l.cleaned.cleanBowties(&l.cleanedAdjacency);
    return l;
}

struct Step {
    const char* name;
    std::function<void(const Loaded&)> run;
};

const std::vector<Step>& loadingSteps() {
    static const std::vector<Step> steps = {
        {"reading the file",
         [](const Loaded& l) {
             XFileData data;
             std::string error;
             loadXFile(l.path, data, error);
         }},
        {"adjacency", [](const Loaded& l) { l.read.generateAdjacency(0.0f); }},
        {"adjacency within 1e-6", [](const Loaded& l) { l.read.generateAdjacency(1e-6f); }},
        {"bowties",
         [](const Loaded& l) {
             Mesh m = l.read;
             std::vector<std::uint32_t> a = l.adjacency;
             m.cleanBowties(&a);
         }},
        {"validation", [](const Loaded& l) { l.cleaned.validate(l.cleanedAdjacency); }},
        // The hierarchy loader optimises each mesh as it was read, with a small weld, before any cleaning.
        {"optimisation as read",
         [](const Loaded& l) {
             Mesh m = l.read;
             std::vector<std::uint32_t> a = m.generateAdjacency(1e-6f);
             EXPECT_EQ(
                 m.optimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, &a),
                 plat::S_OK);
         }},
        {"optimisation",
         [](const Loaded& l) {
             Mesh m = l.cleaned;
             std::vector<std::uint32_t> a = l.cleanedAdjacency;
             EXPECT_EQ(
                 m.optimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, &a),
                 plat::S_OK);
         }},
        {"normals",
         [](const Loaded& l) {
             Mesh m = l.cleaned;
             m.computeNormals();
         }},
        {"tangent frame",
         [](const Loaded& l) {
             Mesh m = l.cleaned.cloneToFormat(l.cleaned.format() | MESHFMT_NORMAL | MESHFMT_TEX1);
             m.computeTangentFrame();
         }},
    };
    return steps;
}

// Work that surely grows with the size: a copy of the mesh and a walk over its faces' corners. Steps are
// measured against it, so that what only the machine's caches make slower for the larger size cancels.
void reference(const Loaded& l) {
    Mesh m = l.cleaned;
    float sum = 0;
    for (std::uint32_t i : m.indices())
        sum += m.vertices()[i].position[0];
    volatile float keep = sum;
    (void)keep;
}

// The least time of a few tries of the step run the given number of times.
template <typename Run> double timeOf(Run run, int times, int tries) {
    return leastTime(
        [&] {
            for (int i = 0; i < times; ++i)
                run();
        },
        tries);
}

struct ShapeCase {
    const char* name;
    Shape (*make)(std::uint32_t);
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadScaling : public ::testing::TestWithParam<ShapeCase> {};

} // namespace

TEST_P(LoadScaling, EveryStepGrowsWithTheSizeNotItsSquare) {
    // The small size is run as many times as the large one is larger, so both handle as many faces. A
    // step that grows with the size takes about as long for both, give or take what the machine's caches
    // do for the small one (up to six times on a quiet machine, thirteen at a load of 23, when the large
    // one's data no longer stays in the cache the other programs share); one that grows with its square
    // takes some thirty times as long for the large one.
    constexpr std::uint32_t kSmall = 1000, kTimes = 64;
    constexpr double kMostGrowth = 18.0;
    const std::string folder = testsupport::makeScratchSubfolder("loadscaling");
    const Loaded small = load(GetParam().make(kSmall), folder + "small.x");
    const Loaded large = load(GetParam().make(kSmall * kTimes), folder + "large.x");
    ASSERT_GT(small.faces, 0u);
    ASSERT_EQ(large.faces, small.faces * kTimes);
    const double referenceGrowth =
        timeOf([&] { reference(large); }, 1, 5) / timeOf([&] { reference(small); }, int(kTimes), 5);
    for (const Step& step : loadingSteps()) {
        const double smallTime = timeOf([&] { step.run(small); }, int(kTimes), 2);
        const double largeTime = timeOf([&] { step.run(large); }, 1, 2);
        const double growth = largeTime / smallTime / std::max(referenceGrowth, 1.0);
        EXPECT_LT(growth, kMostGrowth) << step.name << ": " << smallTime << " s for " << kTimes << " x "
                                       << small.faces << " faces, " << largeTime << " s for " << large.faces
                                       << " (the reference grew " << referenceGrowth << " times)";
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, LoadScaling,
                         ::testing::Values(ShapeCase{"Fan", fan}, ShapeCase{"CopiesOfOneFace", copies},
                                           ShapeCase{"HeapsOfNearPoints", heaps}),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) {
                             return std::string(info.param.name);
                         });
