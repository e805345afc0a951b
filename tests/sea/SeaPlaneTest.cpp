// The sea's height field and grids without drawing: the height query against known frames (tiling, wave
// direction, length and height scaling, the animation loop, calm answers), wave maps refused by size and
// format, the grid size rule, the projected grid for a table of camera pitches, crest sharpening at the
// grid's edges, the generated wave maps as a seamless loop, and the sky dome's mesh.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "common/core/cSysFiles.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/libTex.h"
#include "common/sea/cGameEnvironment.h"
#include "common/sea/cSeaPlane.h"
#include "common/sea/cSkyPlane.h"
#include "platform/dx/DxMath.h"
#include "tests/support/TestSupport.h"

using plat::dx::Vector3;

namespace {

constexpr float kPi = 3.14159265f;
constexpr int N = cSeaPlane::kFieldSize;

// A 32-bit (or 24-bit) TGA of w x h whose alpha (or blue) is the given byte everywhere.
std::string tgaOf(int w, int h, int bits, unsigned char value) {
    std::string b(18, '\0');
    b[2] = 2;
    b[12] = char(w & 0xff);
    b[13] = char(w >> 8);
    b[14] = char(h & 0xff);
    b[15] = char(h >> 8);
    b[16] = char(bits);
    b[17] = bits == 32 ? 0x28 : 0x20;
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < bits / 8; ++c)
            b += char(value);
    return b;
}

class SeaField : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = gameEnvironment;
        gameEnvironment.waveLength = 80.0f;
        gameEnvironment.wavePeriod = 7.0f; // frame period 1 s
        gameEnvironment.waveHeight = 4.0f;
        setWaveDirection(5 * kPi / 4); // wave angle 0: a = x, b = z
        sea.Reset(nullptr);
        sea.columns = 8;
        sea.rows = 8;
        sea.buildGrids(nullptr);
    }
    void TearDown() override {
        sea.Destroy();
        gameEnvironment = saved;
    }
    void setWaveDirection(float d) { gameEnvironment.waveDirection = d; }
    float* frame(int i) { return sea.frames.get() + std::size_t(i) * cSeaPlane::kFieldSamples; }
    // Every frame holds sin along the columns (the wave frame's a) with its own phase step, or a constant.
    void fillColumnsWave() {
        for (int i = 0; i < cSeaPlane::kFrames; ++i)
            for (int r = 0; r < N; ++r)
                for (int c = 0; c < N; ++c)
                    frame(i)[r * N + c] = std::sin(2 * kPi * float(c) / N);
    }
    void fillConstantFrames() {
        for (int i = 0; i < cSeaPlane::kFrames; ++i)
            std::fill_n(frame(i), cSeaPlane::kFieldSamples, float(i) / 49.0f * 2 - 1);
    }
    void step(float dt) { sea.Update(nullptr, dt, true); }
    float d() const { return gameEnvironment.waveLength * 12.457f; }

    cSeaPlane sea;
    cGameEnvironment saved;
};

TEST_F(SeaField, HeightFollowsTheFieldTiledTurnedAndScaled) {
    fillColumnsWave();
    step(0.0f);
    const float D = d(), H = gameEnvironment.waveHeight;
    // The crest of the column wave lies a quarter of the field length along a.
    EXPECT_NEAR(sea.HeightAt(D / 4, 0), H / 2, 1e-3f);
    EXPECT_NEAR(sea.HeightAt(3 * D / 4, 10), -H / 2, 1e-3f);
    // Tiling in both directions, for negative and far coordinates.
    for (float x : {-7.3f, 13.0f, 555.5f})
        for (float z : {-20000.0f, 0.0f, 31.0f}) {
            const float h = sea.HeightAt(x, z);
            EXPECT_NEAR(sea.HeightAt(x + D, z), h, 2e-3f);
            EXPECT_NEAR(sea.HeightAt(x - 3 * D, z + 2 * D), h, 2e-3f);
            EXPECT_NEAR(sea.HeightAt(x, z + 17.0f), h, 2e-3f); // constant across the wave
        }
    // Far beyond any battle the answer stays a finite height of the field.
    for (float far : {3.0e7f, -7.7e9f, 1.0e30f})
        EXPECT_LE(std::fabs(sea.HeightAt(far, -far)), H / 2 + 1e-3f);
    // The far edge of the map (sample index just under 256) interpolates back to column 0, not past it.
    EXPECT_NEAR(sea.HeightAt(D * (1 - 1e-7f), 0), sea.HeightAt(0, 0), 1e-2f);

    // Turning the waves by 90 degrees turns the field: the crest now lies along world z.
    setWaveDirection(5 * kPi / 4 - kPi / 2);
    step(0.0f);
    EXPECT_NEAR(sea.HeightAt(0, D / 4), H / 2, 1e-3f);
    EXPECT_NEAR(sea.HeightAt(0, D / 4) - sea.HeightAt(40.0f, D / 4), 0.0f, 1e-3f);

    // Longer waves stretch the field, higher waves scale it; height 0 gives a calm answer.
    gameEnvironment.waveLength *= 2;
    gameEnvironment.waveHeight = 10.0f;
    step(0.0f);
    EXPECT_NEAR(sea.HeightAt(0, 2 * D / 4), 5.0f, 1e-3f);
    gameEnvironment.waveHeight = 0.0f;
    EXPECT_EQ(sea.HeightAt(0, 2 * D / 4), 0.0f);

    float points[6] = {0, 99, 2 * D / 4, 1, 2, 3};
    sea.HeightsAt(0, points);
    EXPECT_EQ(points[1], 99.0f);
    gameEnvironment.waveHeight = 10.0f;
    sea.HeightsAt(2, points);
    EXPECT_NEAR(points[1], 5.0f, 1e-3f);
    EXPECT_NEAR(points[4], sea.HeightAt(1, 3), 1e-6f);
}

TEST_F(SeaField, AnimationRunsSmoothlyAndLoopsThroughFiftyFrames) {
    fillConstantFrames();
    auto value = [](int i) { return float(i) / 49.0f * 2 - 1; };
    const float scale = gameEnvironment.waveHeight * 0.5f;
    step(0.0f);
    EXPECT_NEAR(sea.HeightAt(5, 5), value(1) * scale, 1e-5f); // starts at frame k + 1

    // Across a frame boundary the field moves on without a jump.
    step(0.999f);
    const float before = sea.HeightAt(5, 5);
    step(0.002f);
    EXPECT_EQ(sea.frameIndex[0], 1);
    EXPECT_NEAR(sea.HeightAt(5, 5), before, 0.01f * scale);
    EXPECT_NEAR(sea.HeightAt(5, 5), value(2) * scale, 0.01f * scale);

    // A game step of several periods skips frames modulo 50; a whole loop comes back.
    step(13.0f);
    EXPECT_EQ(sea.frameIndex[0], 14);
    EXPECT_EQ(sea.frameIndex[3], 17);
    const float h = sea.HeightAt(5, 5);
    step(50.0f);
    EXPECT_EQ(sea.frameIndex[0], 14);
    EXPECT_NEAR(sea.HeightAt(5, 5), h, 1e-4f);
    step(36.0f);
    EXPECT_EQ(sea.frameIndex[0], 0);
    EXPECT_EQ(sea.frameIndex[1], 1);
    EXPECT_EQ(sea.frameIndex[3], 3);
    step(47.5f);
    EXPECT_EQ(sea.frameIndex[3], 0); // frame 47: k + 3 wraps to 0

    // Game speed 0 freezes the field and the sea time.
    const float still = sea.HeightAt(1, 2), time = sea.seaTime;
    step(0.0f);
    EXPECT_EQ(sea.HeightAt(1, 2), still);
    EXPECT_EQ(sea.seaTime, time);
}

TEST_F(SeaField, CalmWhileClearOrBusy) {
    fillConstantFrames();
    step(0.0f);
    ASSERT_NE(sea.HeightAt(1, 1), 0.0f);
    // Held by another thread: the answer is 0 at once, without waiting. The holder lets go only after the
    // answer (or, should the query wait for the lock, after a minute: it then reads the real height).
    std::promise<void> locked, release;
    std::thread holder([&] {
        std::lock_guard<std::recursive_mutex> g(sea.lock);
        locked.set_value();
        release.get_future().wait_for(std::chrono::minutes(1));
    });
    locked.get_future().wait();
    EXPECT_EQ(sea.HeightAt(1, 1), 0.0f) << "the query waited for the lock";
    release.set_value();
    holder.join();

    sea.Destroy();
    EXPECT_EQ(sea.HeightAt(1, 1), 0.0f);
    cSeaPlane fresh;
    EXPECT_EQ(fresh.HeightAt(1, 1), 0.0f);
    fresh.Reset(nullptr); // frames start zeroed: a calm, finite sea before any file is read
    fresh.AnimateWaves(0.5f);
    EXPECT_EQ(fresh.HeightAt(100, -3), 0.0f);
}

TEST_F(SeaField, WaveMapsAreCheckedBeforeTheirTexelsAreRead) {
    const std::string folder = testsupport::makeScratchSubfolder("wavemaps");
    sysFiles.initFolders(folder);
    std::filesystem::create_directories(sysFiles.commonTexturesFolder);
    const std::string dir = sysFiles.commonTexturesFolder;
    testsupport::writeWholeFile(dir + "good.tga", tgaOf(256, 256, 32, 255));
    testsupport::writeWholeFile(dir + "small.tga", tgaOf(128, 128, 32, 255));
    testsupport::writeWholeFile(dir + "rgb.tga", tgaOf(256, 256, 24, 255));
    testsupport::writeWholeFile(dir + "broken.tga", "not an image");

    EXPECT_TRUE(sea.readWaveFrame(nullptr, 3, "good.tga"));
    EXPECT_FLOAT_EQ(frame(3)[0], 1.0f);
    EXPECT_FLOAT_EQ(frame(3)[N * N - 1], 1.0f);
    for (const char* bad : {"small.tga", "rgb.tga", "broken.tga", "missing.tga"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(sea.readWaveFrame(nullptr, 4, bad));
        EXPECT_EQ(frame(4)[0], 0.0f);
    }
    // Loading all fifty from a folder without them leaves every frame flat and says so once a frame.
    sea.loadWaveFrames(nullptr);
    const std::string log = testsupport::readWholeFile(sysFiles.logFilePath);
    sysFiles.reset();
    EXPECT_NE(log.find("small.tga is 128x128"), std::string::npos);
    EXPECT_NE(log.find("wave frame seawavemap49.tga is flat"), std::string::npos);
    for (int i = 0; i < cSeaPlane::kFrames; ++i)
        EXPECT_EQ(frame(i)[1234], 0.0f);
}

struct GridSizeCase {
    std::uint32_t w, h;
    bool lowLod;
    int columns, rows;
};
const GridSizeCase kGridSizes[] = {
    {1600, 900, false, 80, 360},          {1600, 900, true, 50, 225}, {1920, 1080, false, 83, 380},
    {1, 600, false, 2, 5 /* at least */}, {640, 480, false, 50, 303},
};

TEST(SeaGrid, SizeFollowsTheViewportWithinTheIndexBudget) {
    for (const auto& c : kGridSizes) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        int columns = -1, rows = -1;
        cSeaPlane::gridSizeFor(c.w, c.h, c.lowLod, columns, rows);
        EXPECT_EQ(columns, c.columns);
        if (c.w == 1) {
            EXPECT_GE(rows, c.rows);
        } else {
            EXPECT_EQ(rows, c.rows);
        }
        EXPECT_LE(2 * (columns + 2) * (rows + 2), 65535);
    }
    int columns = 7, rows = 9;
    cSeaPlane::gridSizeFor(0, 900, false, columns, rows);
    EXPECT_EQ(columns, 7);
    EXPECT_EQ(rows, 9);
}

TEST(SeaGrid, SubheightTexelsStayInsideTheMap) {
    struct Case {
        float s;
        int texel;
    };
    for (const Case& c : {Case{0.0f, 0}, Case{0.5f, 512}, Case{0.9999f, 1023}, Case{1.0f, 1023}})
        EXPECT_EQ(cSeaPlane::subheightTexel(c.s, 1024), c.texel) << c.s;
}

class SeaProjectedGrid : public SeaField {
  protected:
    void SetUp() override {
        SeaField::SetUp();
        savedCamera = gameCamera;
        gameCamera = cGameCamera();
        gameCamera.SetScreenSize(1600, 900);
        gameCamera.SetViewportPreset(0, 0.62831855f, 1.852f, 23150.0f, 1600, 900, 0, 0);
        gameCamera.SetViewPreset(0, false);
        sea.Destroy();
        sea.Reset(nullptr);
        cSeaPlane::gridSizeFor(1600, 900, false, sea.columns, sea.rows);
        sea.buildGrids(nullptr);
    }
    void TearDown() override {
        gameCamera = savedCamera;
        SeaField::TearDown();
    }
    void look(float pitchDeg, const Vector3& eye) {
        const float p = pitchDeg * kPi / 180;
        gameCamera.SetView(eye, eye + Vector3(0, std::sin(p), std::cos(p)) * 100.0f, Vector3(0, 1, 0));
    }
    Vector3 screenOf(const seaGridVertex& v) {
        plat::dx::Viewport vp;
        vp.Width = 1600;
        vp.Height = 900;
        return plat::dx::Vec3Project(Vector3(v.x, 0, v.z), vp, gameCamera.projection, gameCamera.view,
                                     plat::dx::MatrixIdentity());
    }
    cGameCamera savedCamera;
};

TEST_F(SeaProjectedGrid, RowsRunFromTheHorizonToBelowTheScreen) {
    const float H = 900;
    struct Pitch {
        float degrees;
        bool seaSeen;
    };
    for (const Pitch& c : {Pitch{0, true}, Pitch{-5, true}, Pitch{-30, true}, Pitch{-89.9f, true},
                           Pitch{-90, true}, Pitch{10, true}, Pitch{40, false}, Pitch{90, false}}) {
        SCOPED_TRACE(c.degrees);
        look(c.degrees, Vector3(30, 40, -70));
        sea.PlaceGrid();
        sea.ComputeGridVertices();
        for (const seaGridVertex& v : sea.gridVertices)
            ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.u));
        const seaGridVertex& top = sea.gridVertices[std::size_t(sea.columns / 2)];
        const seaGridVertex& bottom =
            sea.gridVertices[std::size_t((sea.rows - 1) * sea.columns + sea.columns / 2)];
        if (!c.seaSeen) {
            EXPECT_EQ(top.x, bottom.x); // collapsed under the eye, nothing drawn
            continue;
        }
        // Row 0 sits at the far point's screen height (or just above the screen when that is higher),
        // the last row below the screen, and the rows in between run downward, denser near the horizon.
        Vector3 ahead(gameCamera.forward.x, 0, gameCamera.forward.z);
        if (ahead.x * ahead.x + ahead.z * ahead.z < 1e-8f)
            ahead = Vector3(gameCamera.up.x, 0, gameCamera.up.z);
        seaGridVertex farPoint{};
        const Vector3 farWorld = Vector3(30, 0, -70) + vec3Normalize(ahead) * 22224.0f;
        farPoint.x = farWorld.x;
        farPoint.z = farWorld.z;
        const Vector3 far = screenOf(farPoint);
        EXPECT_NEAR(screenOf(top).y, std::max(far.y, -0.11f * H), 2.0f);
        const float bottomRow = cSeaPlane::gridBottom(H, 40, gameEnvironment.waveHeight);
        EXPECT_GE(bottomRow, 1.1f * H);
        EXPECT_NEAR(screenOf(bottom).y, bottomRow, 2.0f);
        float last = -1e9f, lastGap = 0;
        for (int r = 0; r < sea.rows; ++r) {
            const float y = screenOf(sea.gridVertices[std::size_t(r * sea.columns + sea.columns / 2)]).y;
            EXPECT_GT(y, last) << "row " << r;
            if (r > 1) {
                EXPECT_GE(y - last, lastGap - 0.5f) << "row " << r;
            }
            if (r > 0) lastGap = y - last;
            last = y;
        }
        // The work points know where they fall on the screen (what the sub-height read would sample by).
        const int mid = sea.rows / 2;
        const seaGridPoint& q =
            sea.work[std::size_t(mid + 1) * std::size_t(sea.columns + 2) + std::size_t(sea.columns / 2 + 1)];
        const Vector3 qs = screenOf(sea.gridVertices[std::size_t(mid * sea.columns + sea.columns / 2)]);
        EXPECT_NEAR(q.sx * 1600, qs.x, 1.0f);
        EXPECT_NEAR(q.sy * H, qs.y, 1.0f);
        // Each row spans the screen from edge to edge.
        const Vector3 left = screenOf(sea.gridVertices[std::size_t(sea.rows / 2 * sea.columns)]);
        const Vector3 right =
            screenOf(sea.gridVertices[std::size_t(sea.rows / 2 * sea.columns + sea.columns - 1)]);
        EXPECT_LT(left.x, 0.0f);
        EXPECT_GT(right.x, 1600.0f);
    }
}

TEST_F(SeaProjectedGrid, CrestSharpeningReadsRealNeighboursAtTheEdges) {
    // A field that rises steadily along world x over the whole grid: every vertex must lean the same way
    // (towards the higher side), the side columns and the horizon row included.
    gameEnvironment.waveLength = 20000.0f; // field length ~249 km
    const float D = d();
    for (int i = 0; i < cSeaPlane::kFrames; ++i)
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c)
                frame(i)[r * N + c] = (float(c) - 128.0f) / 128.0f;
    step(0.0f);
    gameEnvironment.waveHeight = 2000.0f;
    look(-20, Vector3(D / 2, 60, D / 2));
    sea.PlaceGrid();
    sea.ComputeGridVertices();
    const int C = sea.columns;
    for (int r : {0, 1, sea.rows / 2, sea.rows - 1})
        for (int c : {0, 1, C / 2, C - 2, C - 1}) {
            SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
            const seaGridVertex& v = sea.gridVertices[std::size_t(r * C + c)];
            const seaGridPoint& q = sea.work[std::size_t(r + 1) * std::size_t(C + 2) + std::size_t(c + 1)];
            EXPECT_GT(v.x - q.x, 0.0f);
        }
}

TEST(SeaContent, WaveMapsTileAndLoopSeamlessly) {
    cSeaPlane sea;
    sea.Reset(nullptr);
    const std::string saved = sysFiles.commonTexturesFolder;
    sysFiles.commonTexturesFolder = std::string(TESSARIN_MAIN_DIR) + "models/common/textures/";
    sea.loadWaveFrames(nullptr);
    sysFiles.commonTexturesFolder = saved;
    struct Teardown {
        cSeaPlane& s;
        ~Teardown() { s.Destroy(); }
    } teardown{sea};
    auto at = [&](int f, int r, int c) {
        return sea.frames[std::size_t(f) * cSeaPlane::kFieldSamples + std::size_t(r) * N + std::size_t(c)];
    };
    // Steps across the seam (column 255 to 0, row 255 to 0, frame 49 to 0) are like the steps inside.
    double inside = 0, insideV = 0, seamU = 0, seamV = 0, inTime = 0, seamT = 0;
    float lo = 1, hi = -1;
    for (int f = 0; f < cSeaPlane::kFrames; ++f)
        for (int i = 0; i < N; ++i) {
            inside += std::fabs(at(f, i, 100) - at(f, i, 101));
            insideV += std::fabs(at(f, 100, i) - at(f, 101, i));
            seamU += std::fabs(at(f, i, 255) - at(f, i, 0));
            seamV += std::fabs(at(f, 255, i) - at(f, 0, i));
            inTime += std::fabs(at(f, i, i) - at((f + 1) % 50, i, i)) * (f == 49 ? 0 : 1);
            seamT += f == 49 ? std::fabs(at(49, i, i) - at(0, i, i)) : 0;
            lo = std::min(lo, at(f, i, 2 * i % N));
            hi = std::max(hi, at(f, i, 2 * i % N));
        }
    EXPECT_GT(inside, 0.0);
    EXPECT_LT(seamU, inside * 1.5);
    EXPECT_LT(seamV, insideV * 1.5);
    EXPECT_LT(seamT, inTime / 49 * 1.5);
    EXPECT_GT(seamT, 0.0); // the frames do move
    // A spread of about 0.07 of half the wave height (a real sea's steepness), crests higher than the
    // troughs are deep, nothing clipped at the ends of the range.
    double sum = 0;
    for (int i = 0; i < cSeaPlane::kFrames * cSeaPlane::kFieldSamples; ++i)
        sum += double(sea.frames[std::size_t(i)]) * sea.frames[std::size_t(i)];
    const double rms = std::sqrt(sum / (cSeaPlane::kFrames * cSeaPlane::kFieldSamples));
    EXPECT_NEAR(rms, 0.07, 0.01);
    EXPECT_GT(hi, 3 * rms);
    EXPECT_GT(hi, -lo);
    EXPECT_LT(hi, 0.99f);
}

TEST(SeaContent, WavesRunDownwindAtTheWaveSpeed) {
    cGameEnvironment saved = gameEnvironment;
    cSeaPlane sea;
    sea.Reset(nullptr);
    sea.columns = 8;
    sea.rows = 8;
    sea.buildGrids(nullptr);
    const std::string savedFolder = sysFiles.commonTexturesFolder;
    sysFiles.commonTexturesFolder = std::string(TESSARIN_MAIN_DIR) + "models/common/textures/";
    sea.loadWaveFrames(nullptr);
    sysFiles.commonTexturesFolder = savedFolder;
    gameEnvironment.waveLength = 80.0f;
    gameEnvironment.wavePeriod = 7.0f; // one frame a second
    gameEnvironment.waveHeight = 4.0f;
    for (float direction : {0.8f, 4.0f}) {
        SCOPED_TRACE(direction);
        gameEnvironment.waveDirection = direction;
        sea.Update(nullptr, 0.0f, true);
        const Vector3 downwind(std::sin(direction), 0, std::cos(direction));
        std::vector<Vector3> points;
        std::vector<float> before;
        for (int i = 0; i < 40; ++i)
            for (int j = 0; j < 40; ++j) {
                points.emplace_back(float(i) * 7.3f, 0, float(j) * 6.1f);
                before.push_back(sea.HeightAt(points.back().x, points.back().z));
            }
        sea.Update(nullptr, 1.0f, true); // one frame: the main wave moves a seventh of its length
        auto correlation = [&](float shift) {
            double sab = 0, saa = 0, sbb = 0;
            for (std::size_t k = 0; k < points.size(); ++k) {
                const Vector3 p = points[k] + downwind * shift;
                const double b = sea.HeightAt(p.x, p.z), a = before[k];
                sab += a * b;
                saa += a * a;
                sbb += b * b;
            }
            return sab / std::sqrt(saa * sbb);
        };
        const float step = gameEnvironment.waveLength / 7.0f;
        EXPECT_GT(correlation(step), 0.8);
        EXPECT_GT(correlation(step), correlation(-step) + 0.3);
        EXPECT_GT(correlation(step), correlation(0.0f));
    }
    sea.Destroy();
    gameEnvironment = saved;
}

TEST(SkyDome, MeshFollowsTheRadius) {
    struct Case {
        float radius;
        std::uint32_t rings, vertices, indices;
    };
    for (const Case& c : {Case{22224, 24, 888, 4968}, Case{2000, 2, 74, 216}, Case{1851, 1, 0, 0},
                          Case{900, 0, 0, 0}, Case{0, 0, 0, 0}}) {
        SCOPED_TRACE(c.radius);
        cSkyPlane sky;
        sky.Init(nullptr, c.radius, 1852);
        struct Teardown {
            cSkyPlane& s;
            ~Teardown() { s.DeleteD3Dobj(); }
        } teardown{sky};
        EXPECT_EQ(sky.rings, c.rings);
        EXPECT_EQ(sky.vertexCount, c.vertices);
        EXPECT_EQ(sky.vertices.size(), c.vertices);
        EXPECT_EQ(sky.indexCount, c.indices);
        EXPECT_EQ(sky.triangleCount, c.indices / 3);
        for (const skyVertex& v : sky.vertices)
            ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        for (std::uint16_t i : sky.indices)
            ASSERT_LT(i, c.vertices);
        if (c.rings == 24) {
            EXPECT_NEAR(sky.vertices.front().y, 1852.0f, 1e-2f); // zenith
            EXPECT_NEAR(sky.vertices.back().y, 0.0f, 1e-2f);     // horizon
            EXPECT_NEAR(std::hypot(sky.vertices.back().x, sky.vertices.back().z), 22224.0f, 0.5f);
        }
    }
}

} // namespace
