// Models drawn on Mesa: levels of detail by distance and their fallback order, transparency passes, the
// dark variant, the unit-state views, damage holes and the sun's shadow map; with pictures of a hull in
// each view for review.
#include "EngineTestDevice.h"
#include "Screenshots.h"

#include "common/core/cSysFiles.h"
#include "common/core/userSettings.h"
#include "common/engine/CXFileEntity.h"
#include "common/engine/cDynBufferPool.h"
#include "common/engine/cEffect.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/cShadowMap.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/frameStats.h"
#include "common/engine/gameModelLod.h"
#include "common/engine/libMeshMaterial.h"
#include "common/engine/libTex.h"
#include "common/engine/vertexDecls.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <thread>

namespace {

namespace dx = plat::dx;
namespace gfx = plat::gfx;

const std::string kMain = TESSARIN_MAIN_DIR;
// Side length of the square back buffer. project, at and end all assume a kSize by kSize buffer,
// so pixel (x, y) is pixels[y * 256 + x].
constexpr int kSize = 256;
// Opaque black clear colour. isBackground accepts anything within a few levels of it, not only
// this exact value.
constexpr gfx::Color kBackground = 0xff000000;

// Asset paths relative to kMain, passed to build, which joins them to kMain with no separator in
// between.
const char* const kHull = "models/units/models/testhull_l1.x";
const char* const kLod = "models/units/models/testlod_l1.x";
const char* const kPlate = "models/units/models/testplate_l1.x";
const char* const kPasses = "models/units/models/testpasses_l1.x";

// One pixel's channels as 0 to 255 integers. sum() serves as a brightness measure, for example
// (0xc0, 0x30, 0x30) sums to 288.
struct Rgb {
    int r = 0, g = 0, b = 0;
    int sum() const { return r + g + b; }
};

// The whole suite shares one device. Each test gets the same folders, flags, render states,
// effects, camera helpers and sun, and TearDown puts the saved globals back.
class ModelRender : public ::testing::Test {
  protected:
    // The device is built once per suite. Vertex declarations are created only when a device
    // exists, so on a machine without GL each test's SetUp skips instead of crashing here.
    static void SetUpTestSuite() {
        gl = new enginetest::TestDevice(kSize, kSize);
        if (gl->device()) createVertexDecls(gl->device());
    }
    // The libraries and the dynamic buffer pool are emptied, and the vertex declarations released,
    // before the device is deleted, so none of them is torn down after the device it was created
    // on.
    static void TearDownTestSuite() {
        meshMaterialLib.Clear();
        sysMeshLib.Clear();
        xFileEntityLib.Clear();
        dynBufferPool.clearDynBuffers();
        texLib.Reset();
        releaseVertexDecls();
        delete gl;
        gl = nullptr;
    }
    // The previous folder paths and flags are saved so TearDown can restore them. Decals are
    // forced on and low LOD off, so every test starts from the same switches whatever the user
    // settings were.
    void SetUp() override {
        if (!gl->device()) GTEST_SKIP() << "no GL device on this machine";
        saved[0] = sysFiles.unitTexturesFolder;
        saved[1] = sysFiles.uiTexturesFolder;
        saved[2] = sysFiles.effectsFolder;
        const std::string models = kMain + "models/";
        sysFiles.unitTexturesFolder = models + "units/textures/";
        sysFiles.uiTexturesFolder = models + "UI/textures/";
        sysFiles.effectsFolder = kMain + "effects/";
        savedDecals = UseDecals;
        savedLowLod = UseLowLOD;
        UseDecals = 1;
        UseLowLOD = 0;
        // A fresh cRenderStates drops whatever an earlier test left in it before it is attached to
        // this device with counter-clockwise culling.
        renderStates = cRenderStates();
        renderStates.Attach(device());
        renderStates.SetCull(gfx::CULL_CCW);
        effNormalMap.Init(device(), "normalmap.hlsl");
        cShadowMap::InitEffect(device());
        // Covers both effects: effNormalMap loaded just above and effShadow, which
        // cShadowMap::InitEffect loads. A test does not run with either missing.
        ASSERT_TRUE(effNormalMap.valid && effShadow.valid);
        modelScene = gameModelScene();
        // A white sun at 0.9 intensity and ambient 0.35. The shading numbers below follow from
        // these, for example 0.35 x 0.9 = 0.315 of ambient.
        modelScene.sunColor[0] = modelScene.sunColor[1] = modelScene.sunColor[2] = 1.0f;
        modelScene.intensity = 0.9f;
        modelScene.ambientFactor = 0.35f;
        // Sunlight from the upper left front, toward the scene.
        setSun(dx::Vec3Normalize(dx::Vector3(1, -1.5f, 1)));
        // Receivers start with shadows off; only the shadow tests switch them on.
        shadowMap.SetReceiverParameters(effNormalMap, false);
    }
    // When SetUp skipped, nothing was saved or initialised, so there is nothing to undo.
    void TearDown() override {
        if (!gl->device()) return;
        shadowMap.InvalidateD3Dobj();
        effNormalMap.Release();
        effShadow.Release();
        UseDecals = savedDecals;
        UseLowLOD = savedLowLod;
        sysFiles.unitTexturesFolder = saved[0];
        sysFiles.uiTexturesFolder = saved[1];
        sysFiles.effectsFolder = saved[2];
        renderStates = cRenderStates();
    }

    plat::gfx::Device* device() { return gl->device(); }
    // Loads the file as a hull with the given scheme (-1 unless a test passes one) and places it
    // at the origin with an identity root matrix.
    void build(gameModelLod& model, const std::string& path, std::int32_t scheme = -1) {
        ASSERT_EQ(model.Create(device(), kMain + path, kModelHull, scheme), plat::S_OK) << path;
        model.SetRootMatrix(dx::Matrix());
    }
    // Keeps the direction and hands it to the effect with w = 0, so it is treated as a direction.
    // The effect must already be initialised, which SetUp does before its first call.
    void setSun(const dx::Vector3& toScene) {
        sun = toScene;
        const float v[4] = {toScene.x, toScene.y, toScene.z, 0};
        effNormalMap.effect->SetVector(effNormalMap.GetParameter("fvSunDirection"), v);
    }
    // Sets up camera preset 0 with near plane 1 and the given field of view and far plane. The eye
    // goes to the effect with w = 1 as a position for the specular term.
    void look(const dx::Vector3& eye, const dx::Vector3& target, float fov = 0.8f, float farPlane = 2000.0f) {
        gameCamera.SetScreenSize(kSize, kSize);
        gameCamera.SetViewportPreset(0, fov, 1.0f, farPlane, kSize, kSize, 0, 0);
        gameCamera.SetViewPreset(0, true);
        gameCamera.SetView(eye, target, dx::Vector3(0, 1, 0));
        const float e[4] = {eye.x, eye.y, eye.z, 1};
        effNormalMap.effect->SetVector(effNormalMap.GetParameter("fvEyePosition"), e);
    }
    // Clears colour and depth, then opens the scene. Every begin is paired with end, which reads
    // the frame back.
    void begin(gfx::Color clear = kBackground) {
        device()->Clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, clear, 1.0f, 0);
        device()->BeginScene();
    }
    // Both colour passes, as a ship draws its model: opaque, then transparent.
    void drawModel(gameModelLod& model, int level = 1, bool holes = true, bool full = true,
                   bool dark = false) {
        model.Render(device(), level, false, true, true, holes, full, dark);
        model.Render(device(), level, false, false, true, holes, full, dark);
    }
    // The unit-state view draws every material in one pass.
    void drawState(gameModelLod& model) { model.Render(device(), 1, false, true, true, false, true, false); }
    // Closes the scene and copies the back buffer into pixels for at and around. Only the width is
    // checked against kSize.
    void end() {
        device()->EndScene();
        std::uint32_t w = 0, h = 0;
        pixels.clear();
        ASSERT_EQ(device()->ReadBackBuffer(pixels, w, h), plat::D3D_OK);
        ASSERT_EQ(w, std::uint32_t(kSize));
    }
    // Where a world point lands on the screen.
    static void project(const dx::Vector3& p, int& x, int& y) {
        const dx::Vector3 c = dx::Vec3TransformCoord(p, gameCamera.viewProj);
        x = int((c.x * 0.5f + 0.5f) * kSize);
        y = int((0.5f - c.y * 0.5f) * kSize);
    }
    // Clamping makes a point projected off screen read the nearest edge pixel instead of indexing
    // outside the buffer. The 0xAARRGGBB word is unpacked without its alpha.
    Rgb at(int x, int y) const {
        x = std::clamp(x, 0, kSize - 1);
        y = std::clamp(y, 0, kSize - 1);
        const std::uint32_t p = pixels[std::size_t(y) * kSize + std::size_t(x)];
        return {int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)};
    }
    // The colour most pixels of a small block around a world point have: one wire crossing the block
    // does not change it.
    Rgb around(const dx::Vector3& p, int half = 3) const {
        int x = 0, y = 0;
        project(p, x, y);
        std::map<std::uint32_t, int> counts;
        for (int dy = -half; dy <= half; ++dy)
            for (int dx = -half; dx <= half; ++dx) {
                const Rgb c = at(x + dx, y + dy);
                ++counts[std::uint32_t(c.r << 16 | c.g << 8 | c.b)];
            }
        const auto best = std::max_element(counts.begin(), counts.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        return {int(best->first >> 16), int(best->first >> 8 & 0xff), int(best->first & 0xff)};
    }

    // One device shared by every test in the suite, created in SetUpTestSuite and deleted in
    // TearDownTestSuite.
    static enginetest::TestDevice* gl;
    std::string saved[3];
    std::uint8_t savedDecals = 0, savedLowLod = 0;
    // The sun direction last given to setSun, in scene space.
    dx::Vector3 sun;
    // The last frame read back by end, one 0xAARRGGBB word per pixel, row by row.
    std::vector<std::uint32_t> pixels;
};
enginetest::TestDevice* ModelRender::gl = nullptr;

// A channel sum below 6 counts as the black clear, which tolerates a little noise: (2, 2, 1) is
// background, (2, 2, 2) is not.
bool isBackground(const Rgb& c) {
    return c.sum() < 6;
}

// The owner's choice of a level from the squared camera distance: 3 beyond the far threshold, 2 beyond
// the near one, else 1.
int levelByDistance(const gameModelLod& model, float distance) {
    // The model's radius is half the diagonal of the first root's bounds. The thresholds are
    // compared with the squared distance, and the strict > keeps a distance that lies exactly on a
    // threshold at the nearer level.
    dx::Vector3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    gameMeshFrame::GetBounds(model.roots[0], lo, hi);
    float thresholds[4];
    gameCamera.GetLodThresholds(thresholds, dx::Vec3Length(hi - lo) * 0.5f, false);
    const float d2 = distance * distance;
    return d2 > thresholds[1] ? 3 : d2 > thresholds[0] ? 2 : 1;
}

} // namespace

// Three distances come from the same thresholds the renderer uses: half the near one (level 1),
// midway between near and far (level 2), and 1.5 times the far one (level 3).
TEST_F(ModelRender, EachLevelIsDrawnAtItsDistance) {
    gameModelLod model;
    build(model, kLod);
    gameCamera.SetScreenSize(kSize, kSize);
    float thresholds[4];
    dx::Vector3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    gameMeshFrame::GetBounds(model.roots[0], lo, hi);
    gameCamera.GetLodThresholds(thresholds, dx::Vec3Length(hi - lo) * 0.5f, false);
    // The thresholds are squared distances, so their roots are distances along the view axis.
    const float nearDistance = std::sqrt(thresholds[0]), farDistance = std::sqrt(thresholds[1]);
    struct Case {
        float distance;
        int level;
        Rgb colour; // the level's texture
    };
    // Each level's texture has one dominant channel (red, green, blue), so the frame shows which
    // level was drawn.
    const Case cases[] = {{nearDistance * 0.5f, 1, {0xc0, 0x30, 0x30}},
                          {(nearDistance + farDistance) * 0.5f, 2, {0x30, 0xc0, 0x30}},
                          {farDistance * 1.5f, 3, {0x30, 0x30, 0xc0}}};
    for (const Case& c : cases) {
        // A narrow view keeps the far cube large enough to see.
        look({0, 0, -c.distance}, {0, 0, 0}, 0.08f, c.distance * 2);
        const int level = levelByDistance(model, c.distance);
        EXPECT_EQ(level, c.level) << c.distance;
        setSun({0, 0, 1}); // straight onto the face seen
        begin();
        drawModel(model, level);
        end();
        const Rgb got = at(kSize / 2, kSize / 2);
        // The texture is lit by the sun head on: every channel in proportion to the texture's.
        const int brightest = std::max({c.colour.r, c.colour.g, c.colour.b});
        EXPECT_EQ(got.r > got.b, c.colour.r == brightest) << "level " << c.level;
        EXPECT_EQ(got.g > got.r, c.colour.g == brightest) << "level " << c.level;
        EXPECT_EQ(got.b > got.g, c.colour.b == brightest) << "level " << c.level;
        enginetest::saveScreenshot(device(), "cube_level" + std::to_string(c.level));
    }
}

// A tree is marked absent by zeroing its draw list length. The table traces the fallbacks. Level 1
// without tree 0 goes to tree 1, and without trees 0 and 1 to tree 2. Level 2 with only tree 0
// takes tree 0. Level 3 with trees 0 and 1 takes tree 1. Strict with the asked tree absent gives
// -1, and so does an empty model.
TEST_F(ModelRender, TreeChoiceFallsBackInAFixedOrder) {
    gameModelLod model;
    build(model, kLod);
    struct Case {
        bool present[3];
        int level;
        bool strict;
        int tree;
    };
    const Case cases[] = {
        {{true, true, true}, 0, false, 0},   {{true, true, true}, 2, false, 1},
        {{true, true, true}, 7, false, 2},   {{false, true, true}, 1, false, 1},
        {{false, false, true}, 1, false, 2}, {{true, false, false}, 2, false, 0},
        {{false, false, true}, 2, false, 2}, {{true, false, true}, 2, false, 0},
        {{true, false, false}, 3, false, 0}, {{true, false, false}, 3, true, -1},
        {{false, true, false}, 1, true, -1}, {{false, false, false}, 1, false, -1},
        {{true, true, false}, 3, false, 1},
    };
    // The real lengths are kept so each case can zero some of them, and all are restored before
    // the model is drawn.
    const std::uint32_t lengths[3] = {model.drawListLengths[0], model.drawListLengths[1],
                                      model.drawListLengths[2]};
    for (const Case& c : cases) {
        for (int t = 0; t < 3; ++t)
            model.drawListLengths[t] = c.present[t] ? lengths[t] : 0;
        EXPECT_EQ(model.chooseTree(c.level, c.strict), c.tree)
            << c.present[0] << c.present[1] << c.present[2] << " level " << c.level << " strict " << c.strict;
    }
    for (int t = 0; t < 3; ++t)
        model.drawListLengths[t] = lengths[t];

    // Drawn: level 3 of a model placed only at level 0 shows level 0, and nothing with the strict flag.
    model.drawListLengths[1] = model.drawListLengths[2] = 0;
    look({0, 0, -60}, {0, 0, 0});
    begin();
    model.Render(device(), 3, false, true, true, false, true, false);
    end();
    // Red over blue identifies the level-0 texture, as in the level test.
    EXPECT_GT(at(kSize / 2, kSize / 2).r, at(kSize / 2, kSize / 2).b) << "the red level-0 cube";
    begin();
    // The strict call and the call with the fifth argument false must both leave the centre at the
    // clear colour.
    model.Render(device(), 3, true, true, true, false, true, false);
    model.Render(device(), 1, false, true, false, false, true, false); // the draw flag clear
    end();
    EXPECT_TRUE(isBackground(at(kSize / 2, kSize / 2)));
}

TEST_F(ModelRender, TransparencyKindsDrawInTheirPasses) {
    gameModelLod model;
    build(model, kPasses);
    look({0, 0, -12}, {0, 0, 0});
    setSun({0, 0, 1});
    const dx::Vector3 opaque(-5, 0, 0), cutLeft(-1.2f, 0, 0), cutRight(1.2f, 0, 0), glass(5, 0, 0);
    struct Pass {
        bool opaque;
        bool full;
        bool drawsOpaque, drawsCut, drawsGlass;
    };
    const Pass passes[] = {{true, true, true, true, false},
                           {false, true, false, false, true},
                           {true, false, true, true, true},
                           {false, false, false, false, true}};
    for (const Pass& p : passes) {
        begin();
        model.Render(device(), 1, false, p.opaque, true, false, p.full, false);
        end();
        const std::string what =
            std::string(p.opaque ? "opaque" : "transparent") + (p.full ? " full" : " plain");
        // around takes the majority colour, so panel edges or a single stray line do not decide
        // these checks.
        EXPECT_EQ(!isBackground(around(opaque)), p.drawsOpaque) << what;
        EXPECT_EQ(!isBackground(around(cutRight)), p.drawsCut) << what;
        EXPECT_TRUE(isBackground(around(cutLeft))) << what << ": the cut-out half stays clear";
        EXPECT_EQ(!isBackground(around(glass)), p.drawsGlass) << what;
    }
    // The glass is blended half over what lies behind it; the cut-out is tested, never blended.
    begin();
    drawModel(model);
    end();
    enginetest::saveScreenshot(device(), "opaque_cutout_glass");
    // The cut-out panel keeps its full red. The glass's green lies between 40 and 150, the
    // expected range for it blended over black.
    const Rgb cut = around(cutRight), glassColour = around(glass);
    EXPECT_GT(cut.r, 150) << "the cut-out panel keeps its full colour";
    EXPECT_GT(glassColour.g, 40);
    EXPECT_LT(glassColour.g, 150) << "half of the glass colour over black";
    // A boat keeps its blended materials solid: they are drawn in the opaque pass as well.
    for (std::uint32_t i = 0; i < model.drawListLengths[0]; ++i)
        model.drawLists[0][i]->mesh->solidAlpha = 1;
    begin();
    model.Render(device(), 1, false, true, true, false, true, false);
    end();
    EXPECT_FALSE(isBackground(around(glass))) << "solid-alpha glass in the opaque pass";
}

// testbump holds a bumped panel at x = -3.5 and a plain one at x = 3.5. Both are lit head on, so
// only the normals and specular maps tell them apart.
TEST_F(ModelRender, NormalAndSpecularMapsShadeTheSurface) {
    gameModelLod model;
    build(model, "models/units/models/testbump_l1.x");
    look({0, 0, -20}, {0, 0, 0}, 0.9f);
    setSun({0, 0, 1});
    begin();
    drawModel(model);
    end();
    enginetest::saveScreenshot(device(), "bumped_and_plain");
    // Head-on sun: the plain panel takes ambient, full diffuse and the sheen toward the eye,
    // 128 x (0.315 + 0.9) + 0.135 x 255; the bumped one's normals lean 45 degrees and its specular map is
    // black: 128 x (0.315 + 0.9 x 0.707).
    const Rgb bumped = around({-3.5f, 0, 0}), plain = around({3.5f, 0, 0});
    // 128 x 1.215 = 155.5, plus 0.135 x 255 = 34.4, gives 189.9.
    EXPECT_NEAR(plain.g, 190, 6);
    // 0.9 x 0.707 = 0.636; (0.315 + 0.636) x 128 = 121.8.
    EXPECT_NEAR(bumped.g, 122, 6);
}

// Scheme 2 with the dark flag set in both passes, drawn over a blue clear so the black silhouette
// stands out from the sky.
TEST_F(ModelRender, DarkVariantDrawsTheSilhouetteBlack) {
    gameModelLod model;
    build(model, kHull, 2);
    look({30, 12, -30}, {0, 2, 0});
    device()->Clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xff4060a0, 1.0f, 0);
    device()->BeginScene();
    drawModel(model, 1, true, true, true);
    end();
    enginetest::saveScreenshot(device(), "testhull_dark");
    // at(2, 2) is a corner pixel away from the hull, where the clear colour's blue 0xa0 must
    // survive.
    const Rgb hull = around({0, 2, 0}), sky = at(2, 2);
    EXPECT_EQ(hull.sum(), 0) << "unlit and black";
    EXPECT_EQ(sky.b, 0xa0) << "around it the clear colour stays";
}

// State view with scheme 2. SetStateLevel's last argument is the fill fraction: 0.5 for room 12
// and 0 for room 3.
TEST_F(ModelRender, StateViewShowsFillLevelsAndArmour) {
    gameModelLod model;
    build(model, kHull, 2);
    modelScene.unitStateView = 1;
    // Rooms: the view from above shows each room's top through the hull's wireframe.
    modelScene.showCompartments = 1;
    model.SetStateLevel(0, 5, 12, 0.5f); // room12 half full
    model.SetStateLevel(0, 2, 3, 0.0f);  // room3 empty
    // The eye sits almost straight above, 40 m up, looking down at z = -3, where both rooms lie in
    // view.
    look({0, 40, -0.01f}, {0, 0, -3}, 0.6f);
    begin();
    drawState(model);
    end();
    enginetest::saveScreenshot(device(), "testhull_state_compartments");
    // The half-full room's top is sampled at z = 1 and the empty room's at z = -3. The empty one
    // must show under a third of the half-full one's blue.
    const Rgb half = around({0, 3, 1}), empty = around({0, 3, -3});
    EXPECT_GT(half.b, 60) << "a half-filled room is shaded in the room colour";
    EXPECT_LT(empty.b, half.b / 3) << "an empty room shows its outline only";
    // The outline is drawn with the rest of the level: fully where the room is empty.
    auto outlineNear = [&](const dx::Vector3& p) {
        int x = 0, y = 0;
        project(p, x, y);
        int best = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                best = std::max(best, at(x + dx, y + dy).b);
        return best;
    };
    EXPECT_GT(outlineNear({0, 3, -4}), 150) << "the empty room's far edge";

    // Armour: class 3 and 204 mm gives alpha 1 - (1.15 x 204 - 15) x 0.002 = 0.5608; both faces of the
    // plate are blended over black (state meshes are not culled): 1 - (1 - 0.5608)^2 = 0.8071.
    modelScene.showCompartments = 0;
    modelScene.showArmour = 1;
    look({40, 2, 0}, {0, 2, 0}, 0.6f);
    begin();
    drawState(model);
    end();
    enginetest::saveScreenshot(device(), "testhull_state_armour");
    const Rgb belt = around({5.2f, 2, 3});
    // 0x60 x 0.8071 = 77.5 and 0xa0 x 0.8071 = 129.1, each within 6.
    EXPECT_NEAR(belt.r, 0x60 * 0.8071, 6);
    EXPECT_NEAR(belt.b, 0xa0 * 0.8071, 6);
    gameMeshFrame *arm0 = nullptr, *arm1 = nullptr, *arm2 = nullptr;
    // Returns the armour frame for each of the three trees. Only tree 0's is changed, since level
    // 1 draws tree 0.
    model.FindFrameInLods(kFrameArmour, 3, -1, arm0, arm1, arm2);
    ASSERT_TRUE(arm0 && arm0->mesh);
    // Class 1 at 10 mm is expected fully opaque: the plate's own 0x60 and 0xa0 within 4.
    arm0->mesh->armourClass = 1;
    arm0->mesh->armourThickness = 10; // thin plate: opaque
    begin();
    drawState(model);
    end();
    const Rgb thin = around({5.2f, 2, 3});
    EXPECT_NEAR(thin.r, 0x60, 4);
    EXPECT_NEAR(thin.b, 0xa0, 4);
    // Class 7 at 600 mm is expected to leave almost nothing, with blue under 12, so only the
    // outline remains.
    arm0->mesh->armourClass = 7;
    arm0->mesh->armourThickness = 600; // beyond any shell: clear, the outline alone
    begin();
    drawState(model);
    end();
    EXPECT_LT(around({5.2f, 2, 3}).b, 12);
    // The switch is cleared before the fill mode is read. The check is on the state left by the
    // last state-view draw, which must be back to solid.
    modelScene.unitStateView = 0;
    EXPECT_EQ(renderStates.fillMode, gfx::FILL_SOLID) << "the state view leaves no wireframe behind";
}

// From 60 m up, four sub-modes are each switched on alone. The table says which of the room,
// funnel and magazine sample points must be drawn. The tiny z offset keeps the view direction off
// the camera's up axis.
TEST_F(ModelRender, StateViewSubModesChooseWhatIsSolid) {
    gameModelLod model;
    build(model, kHull, 2);
    modelScene.unitStateView = 1;
    look({0, 60, 0.01f}, {0, 0, 0}, 0.9f);
    // From above: a room's top, the funnel's wall box, the magazine (a weapon part) and an empty stretch
    // of deck where only the hull's wireframe may show.
    const dx::Vector3 room(0, 3, 1), funnel(0, 9, -1), magazine(0, 2, 11);
    struct SubMode {
        const char* name;
        // A pointer to the gameModelScene switch that this row turns on.
        std::uint8_t gameModelScene::*flag;
        bool room, funnel, magazine;
    };
    const SubMode modes[] = {{"compartments", &gameModelScene::showCompartments, true, true, false},
                             {"weapons", &gameModelScene::showWeapons, false, false, true},
                             {"devices", &gameModelScene::showDevices, false, false, false},
                             {"armour", &gameModelScene::showArmour, false, false, false}};
    // All four switches are cleared before one is set, so each frame shows a single sub-mode.
    for (const SubMode& m : modes) {
        modelScene.showCompartments = modelScene.showWeapons = modelScene.showDevices =
            modelScene.showArmour = 0;
        modelScene.*m.flag = 1;
        begin();
        drawState(model);
        end();
        EXPECT_EQ(!isBackground(around(room)), m.room) << m.name;
        EXPECT_EQ(!isBackground(around(funnel)), m.funnel) << m.name;
        EXPECT_EQ(!isBackground(around(magazine)), m.magazine) << m.name;
        // Counts non-black pixels over the whole 65536-pixel frame, with the alpha byte masked
        // off. More than 200 means the hull's wireframe was drawn in every sub-mode.
        int wire = 0;
        for (std::uint32_t p : pixels)
            wire += (p & 0xffffff) != 0;
        EXPECT_GT(wire, 200) << m.name << ": the hull in wireframe";
    }
}

// Renders the normal, dark and four state views of one holed hull for the saved pictures. Only the
// normal view is checked, by a sample near the deck.
TEST_F(ModelRender, ScreenshotsOfTheViews) {
    gameModelLod model;
    build(model, kHull, 2);
    // Holes of three kinds on the side and the deck, seen from the sunlit side.
    model.AddHole({5, 2, -8}, 1.6f, 0);
    model.AddHole({5, 2.2f, 3}, 1.2f, 2);
    model.AddHole({-1, 4, -12}, 1.4f, 1);
    setSun(dx::Vec3Normalize(dx::Vector3(-1, -1.2f, 0.6f)));
    look({22, 11, -24}, {0, 2, -4}, 0.8f);
    begin();
    drawModel(model);
    end();
    enginetest::saveScreenshot(device(), "testhull_normal");
    EXPECT_FALSE(isBackground(around({0, 4, 0})));
    begin(0xff6080b0); // the silhouette against a sky
    drawModel(model, 1, true, true, true);
    end();
    enginetest::saveScreenshot(device(), "testhull_dark");
    modelScene.unitStateView = 1;
    // Fill fractions 0.5 and 0.1 give a half-full room and a nearly empty one.
    model.SetStateLevel(0, 5, 12, 0.5f); // rooms half full, nearly empty and full
    model.SetStateLevel(0, 2, 3, 0.1f);
    const char* names[4] = {"compartments", "weapons", "devices", "armour"};
    // Pointers to the four switches, cleared together in the loop so each picture shows one
    // sub-mode.
    std::uint8_t* switches[4] = {&modelScene.showCompartments, &modelScene.showWeapons,
                                 &modelScene.showDevices, &modelScene.showArmour};
    for (int i = 0; i < 4; ++i) {
        for (std::uint8_t* s : switches)
            *s = 0;
        *switches[i] = 1;
        begin();
        drawState(model);
        end();
        enginetest::saveScreenshot(device(), std::string("testhull_state_") + names[i]);
    }
}

// ---- damage holes

TEST_F(ModelRender, HolesReachTheTreesTheirSizeAsks) {
    // Each row gives a radius, the two global switches, and whether trees 0 and 1 should hold a
    // decal. A small hole reaches only tree 0, a large one both, low LOD leaves the large one on
    // tree 1 only, and 0.08 m or decals off adds none.
    struct Case {
        float radius;
        std::uint8_t lowLod, decals;
        bool tree0, tree1;
    };
    const Case cases[] = {{0.5f, 0, 1, true, false},
                          {1.5f, 0, 1, true, true},
                          {1.5f, 1, 1, false, true},
                          {0.08f, 0, 1, false, false},
                          {1.5f, 0, 0, false, false}};
    for (const Case& c : cases) {
        // A fresh model per case keeps one case's holes out of the next; TearDown restores the two
        // switches afterwards.
        gameModelLod model;
        build(model, kHull);
        UseLowLOD = c.lowLod;
        UseDecals = c.decals;
        model.AddHole({5, 2, 0}, c.radius, 0);
        gameMeshFrame *v0 = nullptr, *v1 = nullptr, *v2 = nullptr;
        // Returns the visual frame in each tree. All three must exist for the counts below.
        model.FindFrameInLods(kFrameVisual, 0, 0, v0, v1, v2);
        ASSERT_TRUE(v0 && v1 && v2);
        EXPECT_EQ(v0->holes.decalCount > 0, c.tree0) << c.radius << " low " << int(c.lowLod);
        EXPECT_EQ(v1->holes.decalCount > 0, c.tree1) << c.radius << " low " << int(c.lowLod);
        EXPECT_EQ(v2->holes.decalCount, 0) << "the coarsest tree never takes holes";
        EXPECT_EQ(model.holesDirty[0] != 0, true) << "set at creation";
    }
}

// Calls projectHole on tree 0 directly, under tree 0's lock. It checks how far the decal sits off
// the face and how its texture coordinates scale with the radius.
TEST_F(ModelRender, HoleDecalsAreLiftedAndSpanTheirTexture) {
    gameModelLod model;
    build(model, kHull);
    gameMeshFrame* hull = nullptr;
    ASSERT_TRUE(model.FindFrame(kFrameVisual, 0, 0, hull));
    const float radius = 1.5f;
    // The hull's +x side lies at x = 5; the hit is on it.
    for (std::uint8_t kind : {std::uint8_t(0), std::uint8_t(3)}) {
        // Clearing between kinds leaves exactly one decal to inspect.
        hull->holes.clear();
        ASSERT_TRUE(model.projectHole({5, 2, 0}, radius, kind, 0, model.locks[0]));
        ASSERT_EQ(hull->holes.decalCount, 1);
        const gameHoleDecal& d = hull->holes.decals[0];
        ASSERT_EQ(d.vertexCount % 3, 0);
        EXPECT_EQ(d.triangleCount, d.vertexCount / 3);
        // Fewer than 36 vertices means fewer than 12 triangles, the count of a box's faces.
        EXPECT_LT(d.vertexCount, 3 * 12) << "only the faces that touch the hole";
        // For kind 0: 4 x 0.01 + 1.5 x 0.001 = 0.0415, so the side-face vertices sit at x =
        // 5.0415. For kind 3: 0.01 + 0.0015 = 0.0115.
        const float lift = float(4 - kind) * 0.01f + radius * 0.001f;
        bool sideFace = false;
        for (int t = 0; t < d.triangleCount; ++t) {
            const gameHoleVertex* v = &d.vertices[std::size_t(t) * 3];
            // Only triangles facing +x lie on the hit side. The others are skipped.
            if (v[0].normal[0] < 0.99f) continue;
            sideFace = true;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(v[k].position[0], 5.0f + lift, 1e-4f) << "kind " << int(kind);
            // The hit point's texture coordinate is the texture's centre; a point one radius away
            // along the face lies half the texture from it.
            const dx::Vector3 a(5, v[0].position[1], v[0].position[2]),
                b(5, v[1].position[1], v[1].position[2]), c(5, v[2].position[1], v[2].position[2]);
            // det is twice the triangle's signed area in y-z. l1 and l2 are the weights of b and
            // c, and the texture coordinate is interpolated with the same weights.
            auto uvAt = [&](const dx::Vector3& p, float& u, float& w) {
                // Barycentric coordinates in the y-z plane.
                const float det = (b.y - a.y) * (c.z - a.z) - (c.y - a.y) * (b.z - a.z);
                const float l1 = ((p.y - a.y) * (c.z - a.z) - (c.y - a.y) * (p.z - a.z)) / det;
                const float l2 = ((b.y - a.y) * (p.z - a.z) - (p.y - a.y) * (b.z - a.z)) / det;
                const float l0 = 1 - l1 - l2;
                u = l0 * v[0].tex[0] + l1 * v[1].tex[0] + l2 * v[2].tex[0];
                w = l0 * v[0].tex[1] + l1 * v[1].tex[1] + l2 * v[2].tex[1];
            };
            float u = 0, w = 0, u2 = 0, w2 = 0;
            uvAt({5, 2, 0}, u, w);
            EXPECT_NEAR(u, 0.5f, 1e-3f);
            EXPECT_NEAR(w, 0.5f, 1e-3f);
            uvAt({5, 2, radius}, u2, w2);
            // A point one radius from the centre lies 0.5 away in texture space, so the texture
            // spans the hole's diameter, 3 m here.
            EXPECT_NEAR(std::hypot(u2 - u, w2 - w), 0.5f, 1e-3f);
        }
        EXPECT_TRUE(sideFace);
    }
    // Kind 4 is outside the kinds the decal projection accepts, so the call must fail.
    EXPECT_FALSE(model.projectHole({5, 2, 0}, radius, 4, 0, model.locks[0])) << "no decal kind 4";
}

// Uses an all-zero triangle because the steps test only the list's merge rules, not the decal
// geometry.
TEST_F(ModelRender, HoleListKeepsOneDecalPerHole) {
    const gameHoleVertex tri[3] = {};
    struct Step {
        dx::Vector3 centre;
        float radius;
        std::uint8_t kind;
        bool added;
        int count;
    };
    // A first hole; a second of the same size 5 cm away is the same hole; a larger one there replaces
    // it. A new hole is compared only with decals of its own or a lower kind: a kind 2 beside a kind 3
    // is added, a kind 3 beside both is not.
    const Step steps[] = {{{0, 0, 0}, 0.3f, 2, true, 1},     {{0.05f, 0, 0}, 0.3f, 2, false, 1},
                          {{0, 0, 0.02f}, 0.7f, 2, true, 1}, {{5, 0, 0}, 0.3f, 3, true, 2},
                          {{5.05f, 0, 0}, 0.3f, 2, true, 3}, {{5, 0.05f, 0}, 0.3f, 3, false, 3},
                          {{0, 0, 0}, 0.3f, 2, false, 3}};
    // The steps trace the counts. The first hole gives 1. The same size 5 cm away stays at 1. A
    // larger one 2 cm away replaces the first in place. A kind 3 at x = 5 gives 2. A kind 2 beside
    // it gives 3. A kind 3 there and a kind 2 at the origin are both refused.
    gameHoleList list;
    for (const Step& s : steps) {
        EXPECT_EQ(list.add(tri, 3, s.centre, s.radius, s.kind), s.added)
            << s.radius << " kind " << int(s.kind);
        EXPECT_EQ(list.decalCount, s.count);
        // decalCount must always mirror the vector's size.
        EXPECT_EQ(list.decalCount, std::int32_t(list.decals.size()));
    }
    // The replacement kept index 0 and took the larger 0.7 m radius.
    EXPECT_FLOAT_EQ(list.decals[0].radius, 0.7f);
    // A NaN centre, zero vertices and a null vertex pointer are each refused and leave the count
    // at 3.
    EXPECT_FALSE(list.add(tri, 3, {NAN, 0, 0}, 0.3f, 1)) << "a centre that is not a number";
    EXPECT_FALSE(list.add(tri, 0, {9, 9, 9}, 0.3f, 1));
    EXPECT_FALSE(list.add(nullptr, 3, {9, 9, 9}, 0.3f, 1));
    EXPECT_EQ(list.decalCount, 3);
    list.clear();
    EXPECT_EQ(list.decalCount, 0);
    EXPECT_TRUE(list.decals.empty());
}

// One hole at (5, 2, -4) on the sunlit +x side. (5, 2, 5) is a clean patch used as a reference
// that the hole must not change.
TEST_F(ModelRender, HoleShowsWhereItWasPlacedAndGoesWithItsFrame) {
    gameModelLod model;
    build(model, kHull, 2);
    look({30, 2, 0}, {0, 2, 0}, 0.5f);
    setSun(dx::Vec3Normalize(dx::Vector3(-1, -0.3f, 0.2f)));
    const dx::Vector3 hit(5, 2, -4), clean(5, 2, 5);
    begin();
    drawModel(model);
    end();
    const Rgb before = around(hit), beforeClean = around(clean);
    EXPECT_GT(before.sum(), 150) << "the painted side";

    model.AddHole(hit, 1.2f, 0);
    // A draw never waits for the tree's lock: while another thread holds it the holes wait a frame.
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        model.locks[0].Enter();
        held = true;
        while (!release)
            std::this_thread::yield();
        model.locks[0].Leave();
    });
    // Drawing only after held is set ensures the draw happens while the lock is really held.
    while (!held)
        std::this_thread::yield();
    begin();
    drawModel(model);
    end();
    release = true;
    holder.join();
    // The pending holes are still marked dirty after the locked frame, and the side still looks
    // unholed at the hit.
    EXPECT_TRUE(model.holesDirty[0]) << "not rebuilt while the lock was held";
    EXPECT_GT(around(hit).sum(), 150);

    // Clip plane 0 is switched on before the draw, so the check below shows whether the hole
    // drawing leaves it on.
    renderStates.SetClipPlane(true, 0);
    begin();
    drawModel(model);
    end();
    EXPECT_FALSE(model.holesDirty[0]);
    EXPECT_NE(renderStates.clipPlaneMask & 1u, 0u) << "clip plane 0 as it was found";
    renderStates.SetClipPlane(false, 0);
    enginetest::saveScreenshot(device(), "hole");
    // A 5 x 5 block (half = 2) stays inside the hole's dark core.
    const Rgb hole = around(hit, 2), side = around(clean);
    EXPECT_LT(hole.sum(), before.sum() / 4) << "the hole's dark core";
    EXPECT_EQ(side.sum(), beforeClean.sum()) << "the rest of the side unchanged";
    gameMeshFrame* hull = nullptr;
    ASSERT_TRUE(model.FindFrame(kFrameVisual, 0, 0, hull));
    // Tree 0's hole buffer holds exactly the vertices of its single decal.
    EXPECT_GT(model.holeVertexCounts[0], 0);
    EXPECT_EQ(model.holeVertexCounts[0], hull->holes.decals[0].vertexCount);
    begin();
    // Plane 0 was switched off just before, and a level-3 draw must leave it off.
    drawModel(model, 3);
    end();
    EXPECT_EQ(renderStates.clipPlaneMask & 1u, 0u) << "a coarse level leaves the plane off as well";

    // A device reset releases the hole buffers; the next draw builds them again.
    model.InvalidateD3Dobj();
    // -1 marks a released hole buffer.
    EXPECT_EQ(model.holeBuffers[0], -1);
    ASSERT_EQ(model.RestoreD3Dobj(device()), plat::S_OK);
    // The root matrix is set again after the restore and after each hide below, before the next
    // draw.
    model.SetRootMatrix(dx::Matrix());
    begin();
    drawModel(model);
    end();
    EXPECT_LT(around(hit, 2).sum(), before.sum() / 4) << "the hole after a reset";

    // Hiding the hull drops its holes: shown again, it is whole.
    model.HideFramesLocked(0, 0, 1, true);
    model.SetRootMatrix(dx::Matrix());
    begin();
    drawModel(model);
    end();
    EXPECT_TRUE(isBackground(around(hit)));
    EXPECT_EQ(hull->holes.decalCount, 0) << "the hidden frame's holes are released";
    EXPECT_EQ(model.holeVertexCounts[0], 0);
    model.HideFramesLocked(0, 0, 0, true);
    model.SetRootMatrix(dx::Matrix());
    begin();
    drawModel(model);
    end();
    // Shown again, the side is within 12 of its first, unholed brightness.
    EXPECT_NEAR(around(hit).sum(), before.sum(), 12) << "shown again without the hole";

    // Without decals nothing is added or drawn.
    UseDecals = 0;
    model.AddHole(hit, 1.2f, 0);
    EXPECT_EQ(hull->holes.decalCount, 0);
}

// ---- the shadow map

TEST(ShadowMap, MapSizeFollowsTheScreenAndTheDevice) {
    struct Case {
        int width, height, maxTexture, size;
    };
    // Each row gives the screen, the device's texture limit (passed for both limits) and the
    // expected size. 1280 x 720 gets 4096 and 800 x 600 gets 2048. A 2048 limit caps the larger
    // screen at 2048. A tall 600 x 1024 screen with a high limit gets 4096.
    const Case cases[] = {{1280, 720, 8192, 4096},
                          {800, 600, 8192, 2048},
                          {1280, 720, 2048, 2048},
                          {800, 600, 2048, 2048},
                          {600, 1024, 16384, 4096}};
    for (const Case& c : cases)
        EXPECT_EQ(cShadowMap::mapSizeFor(c.width, c.height, c.maxTexture, c.maxTexture), c.size)
            << c.width << "x" << c.height << " limit " << c.maxTexture;
}

TEST(ShadowMap, DepthRangeIsFittedToWhatIsSeen) {
    // An eye 20 m up looking along +z, with near 1.852 and far 23150.
    gameCamera.SetScreenSize(800, 600);
    gameCamera.SetViewportPreset(0, 0.8f, 1.852f, 23150.0f, 800, 600, 0, 0);
    gameCamera.SetViewPreset(0, true);
    gameCamera.SetView({0, 20, 0}, {0, 20, 100}, {0, 1, 0});
    // The light drops 20 m for every 40 m it travels forward, so a point 20 m up meets the sea 40
    // m farther on.
    const dx::Vector3 light = dx::Vec3Normalize(dx::Vector3(0, -20, 40)); // sun behind the eye, low
    cShadowMap map;
    struct Case {
        std::vector<dx::Vector3> points;
        float nearDistance, farDistance;
    };
    // With no points, the slice runs from the near plane to 500 m beyond it: 1.852 to 501.852.
    // Points behind or far to the side collapse it to the near plane. A range from 50 to 3000 is
    // cut to 50 to 550.
    const Case cases[] = {
        {{}, 1.852f, 501.852f},
        // A point 300 m ahead, 20 m up: its shadow meets the sea 40 m farther on.
        {{{0, 20, 300}}, 300.0f, 340.0f},
        // Points the camera does not see count for nothing.
        {{{0, 20, -300}, {5000, 20, 10}}, 1.852f, 1.852f},
        // Never deeper than 500 m.
        {{{0, 20, 50}, {0, 20, 3000}}, 50.0f, 550.0f},
    };
    for (const Case& c : cases) {
        map.FitLightFrustum(light, gameCamera.target, gameCamera.eye, 1.852f, 23150.0f, 0.8f, 800.0f / 600.0f,
                            gameCamera.projection, int(c.points.size()), c.points.data());
        EXPECT_NEAR(map.frustum.nearDistance, c.nearDistance, 1e-2f) << c.points.size();
        EXPECT_NEAR(map.frustum.farDistance, c.farDistance, 1e-2f) << c.points.size();
        // Every corner of the slice lies inside the light's box.
        for (const dx::Vector3& corner : map.frustum.corners) {
            // After the light's view-projection, x and y must lie in -1..1 and z in 0..1, with
            // 1e-4 of slack for rounding.
            const dx::Vector3 p = dx::Vec3TransformCoord(corner, map.frustum.lightViewProj);
            EXPECT_LE(std::fabs(p.x), 1.0001f);
            EXPECT_LE(std::fabs(p.y), 1.0001f);
            EXPECT_GE(p.z, -1e-4f);
            EXPECT_LE(p.z, 1.0001f);
        }
    }
    // The far depth is the camera projection's z of the far distance.
    const dx::Vector4 far =
        dx::Vec4Transform(dx::Vector4(0, 0, map.frustum.farDistance, 1), gameCamera.projection);
    EXPECT_FLOAT_EQ(map.farDepth[0], far.z);
    EXPECT_EQ(map.farDepth[1], 0.0f);
}

// The eye looks straight down along the light, with no points to fit.
TEST(ShadowMap, StraightDownViewsAndOverheadSunsStayFinite) {
    cShadowMap map;
    const dx::Matrix projection = dx::MatrixPerspectiveFovLH(0.8f, 1.0f, 1.0f, 1000.0f);
    map.FitLightFrustum({0, -1, 0}, {0, 0, 0}, {0, 100, 0}, 1.0f, 1000.0f, 0.8f, 1.0f, projection, 0,
                        nullptr);
    for (const dx::Vector3& c : map.frustum.corners) {
        EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z));
        // Corners above y = 0 are on the near slice, 1 m below the eye at y = 99. The others are
        // on the far slice at 1 + 500 m, y = -401.
        EXPECT_NEAR(c.y, 100.0f - (c.y > 0.0f ? 1.0f : 501.0f), 1e-3f) << "slices across the view";
    }
    // All 16 entries of the light matrix are read through a pointer to its first element.
    const float* m = &map.frustum.lightViewProj._11;
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(m[i])) << i;
}

// The plate lies at y = 0 and the cube is raised to y = 20. The sun comes in at 45 degrees along
// +x, so the shadow is shifted in x by the cube's height above the plate.
TEST_F(ModelRender, ShadowFallsAwayFromTheSun) {
    gameModelLod plate, cube;
    build(plate, kPlate);
    build(cube, kLod);
    cube.SetRootMatrix(dx::MatrixTranslation(0, 20, 0)); // the cube floats 10 m above the plate
    // Seen from straight above; the sun shines from -x toward +x, 45 degrees down.
    look({0, 150, 0}, {0, 0, 0}, 0.9f, 400.0f);
    const dx::Vector3 light = dx::Vec3Normalize(dx::Vector3(1, -1, 0));
    setSun(light);
    // The 256-pixel screen is expected to yield a 2048 map, the same floor mapSizeFor gives the
    // 800 x 600 case.
    shadowMap.RestoreD3Dobj(device(), kSize, kSize);
    ASSERT_EQ(shadowMap.mapSize, 2048);
    ASSERT_NE(texLib.getTexture(shadowMap.shadowTexture), nullptr);
    // The things to shadow: the cube's top, and points just below the plate so it lies inside the range.
    const dx::Vector3 points[] = {{0, 30, 0}, {0, -2, 0}, {40, -2, 40}, {-100, 0, -100}};
    shadowMap.FitLightFrustum(light, gameCamera.target, gameCamera.eye, 1.0f, 400.0f, 0.9f, 1.0f,
                              gameCamera.projection, 4, points);

    // frameDrawCalls must grow across the caster pass, so the caster draws are counted.
    const std::uint32_t callsBefore = frameDrawCalls;
    ASSERT_TRUE(shadowMap.BeginCasters(device()));
    plate.RenderLod(device(), 1, false, true, true);
    cube.RenderLod(device(), 1, false, true, false);
    shadowMap.EndCasters(device());
    EXPECT_GT(frameDrawCalls, callsBefore) << "the casters without alpha count as draws";

    // Receivers now sample the map. Both models are drawn normally with shadows.
    shadowMap.SetReceiverParameters(effNormalMap, true);
    begin();
    drawModel(plate);
    drawModel(cube);
    end();
    enginetest::saveScreenshot(device(), "shadow_from_above");
    // The cube spans x -10..10; its shadow on the plate lies 20 m farther along the light: x 10..30.
    const Rgb shadowed = around({20, 0, 0}), lit = around({-20, 0, 0}), farLit = around({20, 0, 40});
    EXPECT_LT(shadowed.sum(), lit.sum() * 3 / 4) << "shadow on the side away from the sun";
    EXPECT_LT(shadowed.sum(), farLit.sum() * 3 / 4) << "beside the shadow the plate is lit";

    // Switched off, the plate is lit everywhere.
    shadowMap.SetReceiverParameters(effNormalMap, false);
    begin();
    drawModel(plate);
    drawModel(cube);
    end();
    // Without shadows the same spot comes back to within 30 of the lit reference.
    EXPECT_GT(around({20, 0, 0}).sum(), shadowed.sum() * 5 / 4);
    EXPECT_NEAR(around({20, 0, 0}).sum(), farLit.sum(), 30);
}

// The kPasses panels are laid flat 10 m above the plate under an overhead sun. The last RenderLod
// argument decides whether the cut-out half casts a shadow.
TEST_F(ModelRender, CutOutMaterialsCastShapedShadowsWithTheAlphaFlag) {
    gameModelLod plate, panels;
    build(plate, kPlate);
    build(panels, kPasses);
    // The panels lie flat 10 m above the plate, their upper sides toward a sun straight overhead; only
    // their shadows are drawn.
    panels.SetRootMatrix(dx::MatrixRotationX(dx::kPi / 2) * dx::MatrixTranslation(0, 10, 0));
    look({0, 60, 0}, {0, 0, 0}, 0.9f, 400.0f);
    const dx::Vector3 light(0, -1, 0);
    setSun(light);
    shadowMap.RestoreD3Dobj(device(), kSize, kSize);
    const dx::Vector3 points[] = {{0, 10, 0}, {0, -2, 0}};
    shadowMap.FitLightFrustum(light, gameCamera.target, gameCamera.eye, 1.0f, 400.0f, 0.9f, 1.0f,
                              gameCamera.projection, 2, points);
    // The eye is 60 m up and the highest point is at 10 m, so the fitted slice starts 50 m from
    // the eye.
    ASSERT_NEAR(shadowMap.frustum.nearDistance, 50.0f, 0.01f);
    // (-1.2, 0, 6) lies past the panels' edge and gives the fully lit reference. The other three
    // lie under the opaque panel, the cut-away half and the solid half of the cut-out.
    const dx::Vector3 opaque(-5, 0, 0), cutClear(-1.2f, 0, 0), cutSolid(1.2f, 0, 0), open(-1.2f, 0, 6);
    for (bool alpha : {true, false}) {
        // Culling is reset before each caster pass, so the second pass starts from the same state
        // as the first.
        renderStates.SetCull(gfx::CULL_CCW);
        ASSERT_TRUE(shadowMap.BeginCasters(device()));
        panels.RenderLod(device(), 1, false, true, alpha);
        shadowMap.EndCasters(device());
        shadowMap.SetReceiverParameters(effNormalMap, true);
        begin();
        drawModel(plate);
        end();
        enginetest::saveScreenshot(device(), alpha ? "panels_alpha" : "panels_solid");
        const int lit = around(open).sum();
        EXPECT_LT(around(opaque).sum(), lit * 3 / 4) << alpha;
        EXPECT_LT(around(cutSolid).sum(), lit * 3 / 4) << alpha;
        if (alpha)
            EXPECT_NEAR(around(cutClear).sum(), lit, 12) << "light through the cut-out half";
        else
            EXPECT_LT(around(cutClear).sum(), lit * 3 / 4) << "without the alpha flag the whole panel casts";
    }
}

// The model is first drawn once to show it renders. Then the normal-map effect is released and the
// model is drawn in three frames. The log must name the effect exactly once.
TEST_F(ModelRender, MissingEffectDrawsNothingAndLogsOnce) {
    gameModelLod model;
    build(model, kLod);
    look({0, 0, -60}, {0, 0, 0});
    begin();
    model.Render(device(), 1, false, true, true, false, true, false); // drawn: a later miss is told again
    end();
    ASSERT_FALSE(isBackground(at(kSize / 2, kSize / 2)));

    // The folders point at a scratch directory, so the log read afterwards holds only this test's
    // messages.
    sysFiles.initFolders(testsupport::makeScratchSubfolder("missing_effect"));
    effNormalMap.Release();
    begin();
    for (int frame = 0; frame < 3; ++frame)
        model.Render(device(), 1, false, true, true, true, true, false);
    end();
    const std::string log = testsupport::readWholeFile(sysFiles.logFilePath);
    // The folders are reset after the log is read and before the checks, so a failed expectation
    // does not leave them pointing at scratch.
    sysFiles.reset();
    EXPECT_TRUE(isBackground(at(kSize / 2, kSize / 2)));
    std::size_t count = 0;
    // Counts every occurrence of "normalmap", each search starting one character after the last
    // hit.
    for (std::size_t at = log.find("normalmap"); at != std::string::npos; at = log.find("normalmap", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << log;
}
