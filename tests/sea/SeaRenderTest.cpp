// The sea and the sky drawn on Mesa from the generated main folder: every pass, three times of day and
// two wind strengths, saved as screenshots. Checks the horizon where the camera puts it, the noon sky
// brighter than the sea, night darker than day, waves that move, more whitecaps in a strong wind, and the
// close-up grid and the wireframe sea drawing something.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/core/cSysFiles.h"
#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/cShadowMap.h"
#include "common/engine/libTex.h"
#include "common/engine/renderTargets.h"
#include "common/engine/vertexDecls.h"
#include "common/sea/cGameEnvironment.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cSeaPlane.h"
#include "common/sea/cSkyPlane.h"
#include "platform/dx/Image.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Direct3D.h"
#include "platform/gfx/Texture.h"
#include "platform/window/Window.h"
#include "tests/support/TestSupport.h"

using namespace plat::gfx;
using plat::dx::Vector3;

namespace {

constexpr int W = 800, H = 450;
constexpr float kPi = 3.14159265f;

struct Image {
    std::vector<std::uint32_t> px; // 0xRRGGBB, row 0 at the top
    std::uint32_t at(int x, int y) const { return px[std::size_t(y) * W + std::size_t(x)]; }
    static float luma(std::uint32_t p) {
        return 0.299f * float((p >> 16) & 0xff) + 0.587f * float((p >> 8) & 0xff) + 0.114f * float(p & 0xff);
    }
    float meanLuma(int y0, int y1) const {
        double s = 0;
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, H); ++y)
            for (int x = 0; x < W; ++x, ++n)
                s += luma(at(x, y));
        return n ? float(s / n) : 0.0f;
    }
};

class SeaRender : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!plat::window::initVideo()) GTEST_SKIP() << "no display";
        d3d = direct3DCreate();
        ASSERT_NE(d3d, nullptr);
        ASSERT_TRUE(window.Create("sea test", 0, 0, W, H));
        PresentParameters pp;
        pp.backBufferWidth = W;
        pp.backBufferHeight = H;
        pp.backBufferFormat = FMT_X8R8G8B8;
        pp.windowed = true;
        pp.enableAutoDepthStencil = true;
        pp.autoDepthStencilFormat = FMT_D24S8;
        pp.deviceWindow = &window;
        pp.presentationInterval = PRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(d3d->CreateDevice(0, DEVTYPE_HAL, &window,
                                    CREATE_MULTITHREADED | CREATE_HARDWARE_VERTEXPROCESSING, pp, &device),
                  plat::D3D_OK);

        sysFiles.initFolders(testsupport::makeScratchSubfolder("searender"));
        const std::string main = TESSARIN_MAIN_DIR;
        sysFiles.effectsFolder = main + "effects/";
        sysFiles.commonTexturesFolder = main + "models/common/textures/";
        sysFiles.seaDataFolder = main + "datasea/";
        sysFiles.uiTexturesFolder = main + "models/UI/textures/";
        createVertexDecls(device);
        renderStates = cRenderStates();
        renderStates.Attach(device);
        savedEnvironment = gameEnvironment;
        savedCamera = gameCamera;
        gameCamera = cGameCamera();
        gameCamera.SetScreenSize(W, H);
        gameCamera.SetViewportPreset(0, 0.62831855f, 1.852f, 23150.0f, W, H, 0, 0);
        gameCamera.SetViewPreset(0, false);
        lookFrom(Vector3(0, 22, 0), -6);
        ShowReflection = 1;
        ShowParticles = 1;
        ShowSubheight = 0;
        ShowFog = 1;
        UseLowLOD = 0;
    }
    void TearDown() override {
        skyPlane.DeleteD3Dobj();
        seaPlane.Destroy();
        releaseVertexDecls();
        renderStates = cRenderStates();
        gameEnvironment = savedEnvironment;
        gameCamera = savedCamera;
        safeRelease(device);
        safeRelease(d3d);
        window.Destroy();
        sysFiles.reset();
    }

    void lookFrom(const Vector3& eye, float pitchDeg, float yaw = 0.4f) {
        const float p = pitchDeg * kPi / 180;
        gameCamera.SetView(
            eye,
            eye + Vector3(std::sin(yaw) * std::cos(p), std::sin(p), std::cos(yaw) * std::cos(p)) * 100.0f,
            Vector3(0, 1, 0));
    }

    // The battle's weather: wind speed (m/s) from the south-west, the sun at a local hour of 8 June 1904
    // in the Yellow Sea.
    void weather(float hourUtc, float wind) {
        cGameEnvironment& e = gameEnvironment;
        e.SetGeoPosition(124.1f, 37.5f);
        e.UpdateSun(gameDateTime{1904, 6, 8, int(hourUtc), int((hourUtc - int(hourUtc)) * 60), 0});
        e.windSpeed = e.windSpeedTarget = wind;
        e.windDirection = e.windDirectionTarget = 0.8f;
        e.wavePower = e.wavePowerTarget = std::clamp(0.75f * wind, 2.01f, 20.0f);
        e.waveDirection = e.waveDirectionTarget = 0.8f;
        e.UpdateWind(1e-3f);
    }

    void build() {
        seaPlane.Reset(device);
        seaPlane.Init(device, true);
        skyPlane.Init(device, 22224.0f, 1852.0f);
        ASSERT_TRUE(seaPlane.initialised);
        ASSERT_EQ(seaPlane.columns, 56); // 800 x 450
        ASSERT_TRUE(effSea.valid);
        ASSERT_TRUE(effSky.valid);
    }

    void clearTarget(int handle, Color colour) {
        Texture* t = texLib.getTexture(handle);
        ASSERT_NE(t, nullptr);
        Surface *rt = nullptr, *savedTarget = nullptr, *savedDepth = nullptr;
        t->GetSurfaceLevel(0, &rt);
        ASSERT_TRUE(swapRenderTarget(device, savedTarget, savedDepth, rt, seaPlane.depth512));
        device->Clear(0, nullptr, CLEAR_TARGET, colour, 1.0f, 0);
        restoreRenderTarget(device, savedTarget, savedDepth, rt);
    }

    // One battle frame of the sea and the sky, in the frame's order; false draws the sea alone on magenta.
    Image frame(float dt, bool withSky = true, bool wireframe = false) {
        skyPlane.FollowCamera();
        seaPlane.PlaceGrid();
        seaPlane.Update(device, dt, false);
        device->BeginScene();
        if (!wireframe) {
            seaPlane.RenderDepth(device);
            seaPlane.RenderNormals(device);
            skyPlane.Render(device, dt, true, seaPlane.targets[cSeaPlane::targetSkyReflect],
                            seaPlane.depth512);
            // Nothing of the ships is mirrored or under water here: those passes leave their targets empty.
            clearTarget(seaPlane.targets[cSeaPlane::targetReflect], 0);
            clearTarget(seaPlane.targets[cSeaPlane::targetRefract], 0);
            clearTarget(seaPlane.targets[cSeaPlane::targetFoam], 0);
        }
        // Below the horizon only the sea covers the screen; grey shows the gaps of the wireframe.
        const Color clear = !withSky ? 0xffff00ff : wireframe ? 0xff808080 : 0xff000000;
        device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, clear, 1.0f, 0);
        if (withSky) skyPlane.Render(device, dt, false, -1, nullptr);
        if (wireframe) device->SetRenderState(RS_FILLMODE, FILL_WIREFRAME);
        seaPlane.Render(device, wireframe);
        if (wireframe) device->SetRenderState(RS_FILLMODE, FILL_SOLID);
        device->EndScene();
        Image img;
        std::uint32_t w = 0, h = 0;
        EXPECT_EQ(device->ReadBackBuffer(img.px, w, h), plat::D3D_OK);
        for (auto& p : img.px)
            p &= 0xffffff;
        return img;
    }

    void save(const Image& img, const std::string& name) {
        const std::string folder = std::string(TESSARIN_MAIN_DIR) + "../screenshots/" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::create_directories(folder);
        std::vector<std::uint8_t> rgba(std::size_t(W) * H * 4);
        for (std::size_t i = 0; i < img.px.size(); ++i) {
            rgba[i * 4] = std::uint8_t(img.px[i] >> 16);
            rgba[i * 4 + 1] = std::uint8_t(img.px[i] >> 8);
            rgba[i * 4 + 2] = std::uint8_t(img.px[i]);
            rgba[i * 4 + 3] = 255;
        }
        EXPECT_TRUE(plat::dx::saveImageFile(folder + name + ".png", plat::dx::ImageFileFormat::Png, W, H,
                                            rgba.data(), std::size_t(W) * 4));
    }

    // Where the camera puts the horizon: the screen row of the far point the grid starts from.
    float horizonRow() {
        const Vector3 ahead = vec3Normalize(Vector3(gameCamera.forward.x, 0, gameCamera.forward.z));
        plat::dx::Viewport vp;
        vp.Width = W;
        vp.Height = H;
        return plat::dx::Vec3Project(Vector3(gameCamera.eye.x, 0, gameCamera.eye.z) + ahead * 22224.0f, vp,
                                     gameCamera.projection, gameCamera.view, plat::dx::MatrixIdentity())
            .y;
    }

    Direct3D* d3d = nullptr;
    Device* device = nullptr;
    plat::window::Window window;
    cGameEnvironment savedEnvironment;
    cGameCamera savedCamera;
};

// Near-white pixels of the sea below the horizon band: foam.
int whitePixels(const Image& img, int fromRow) {
    int n = 0;
    for (int y = fromRow; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::uint32_t p = img.at(x, y);
            if (((p >> 16) & 0xff) > 170 && ((p >> 8) & 0xff) > 170 && (p & 0xff) > 170) ++n;
        }
    return n;
}

TEST_F(SeaRender, SeaAndSkyAtTimesOfDayAndWeathers) {
    struct Shot {
        const char* name;
        float hourUtc; // local time is UTC + 8 h at 124 E
        float wind;
    };
    const Shot shots[] = {{"sea_noon_calm", 4.0f, 5.0f},     {"sea_noon_strong", 4.0f, 17.0f},
                          {"sea_evening_calm", 10.6f, 5.0f}, {"sea_evening_strong", 10.6f, 17.0f},
                          {"sea_night_calm", 15.0f, 5.0f},   {"sea_night_strong", 15.0f, 17.0f}};
    weather(4.0f, 5.0f);
    build();
    const int horizon = int(std::lround(horizonRow()));
    ASSERT_GT(horizon, 20);
    ASSERT_LT(horizon, H - 100);

    // The sea alone: its top edge is the horizon the camera sets.
    {
        const Image seaOnly = frame(0.05f, false);
        save(seaOnly, "sea_without_sky");
        for (int x : {W / 8, W / 2, 7 * W / 8}) {
            int top = -1;
            for (int y = 0; y < H && top < 0; ++y)
                if (seaOnly.at(x, y) != 0xff00ff) top = y;
            EXPECT_NEAR(top, horizon, 3) << "column " << x;
        }
    }

    float noonSea = 0, nightSea = 0;
    int calmFoam = 0, strongFoam = 0;
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.name);
        weather(s.hourUtc, s.wind);
        // By day the camera faces the sun, where its glitter lies.
        lookFrom(Vector3(0, 22, 0), -6, s.hourUtc < 12 ? gameEnvironment.sunAzimuth * kPi / 180 : 0.4f);
        Image img;
        for (int i = 0; i < 3; ++i)
            img = frame(0.1f);
        save(img, s.name);
        const float sky = img.meanLuma(0, horizon - 15), sea = img.meanLuma(horizon + 40, H);
        if (s.hourUtc == 4.0f) {
            EXPECT_GT(sky, sea + 20) << "the noon sky is brighter than the sea";
            EXPECT_GT(sea, 25.0f) << "the sea is lit by day";
            noonSea = std::max(noonSea, sea);
            (s.wind > 10 ? strongFoam : calmFoam) = whitePixels(img, horizon + 40);
        }
        if (s.hourUtc == 15.0f) nightSea = std::max(nightSea, sea);
        // The horizon row blends into the haze: no hard jump between sky and sea there.
        const float above = img.meanLuma(horizon - 3, horizon),
                    below = img.meanLuma(horizon + 1, horizon + 4);
        EXPECT_LT(std::fabs(above - below), 40.0f);
    }
    EXPECT_LT(nightSea, noonSea * 0.5f);
    EXPECT_GT(strongFoam, calmFoam + 500) << "whitecaps in a strong wind";
}

TEST_F(SeaRender, WavesMoveAndTheCloseUpGridDraws) {
    weather(4.0f, 12.0f);
    build();
    lookFrom(Vector3(0, 12, 0), -25);
    const Image a = frame(0.0f);
    Image b;
    for (int i = 0; i < 4; ++i)
        b = frame(0.25f);
    save(a, "waves_t0");
    save(b, "waves_t1");
    double diff = 0;
    for (int y = H / 2; y < H; ++y)
        for (int x = 0; x < W; ++x)
            diff += std::fabs(Image::luma(a.at(x, y)) - Image::luma(b.at(x, y)));
    EXPECT_GT(diff / (W * H / 2), 2.0) << "the sea changes as the waves run";

    const Image wire = frame(0.0f, true, true);
    save(wire, "sea_wireframe");
    int black = 0, gaps = 0;
    for (int y = H / 2; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            black += wire.at(x, y) == 0 ? 1 : 0;
            gaps += wire.at(x, y) == 0x808080 ? 1 : 0;
        }
    EXPECT_GT(black, W * H / 40) << "the wireframe sea draws black lines";
    EXPECT_GT(gaps, W * H / 10) << "only lines";

    // The unit-state view's close-up grid: translucent water over a cleared screen, following the waves.
    seaPlane.Update(device, 0.1f, true);
    EXPECT_TRUE(seaPlane.waveGrid.verticesChanged);
    device->BeginScene();
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    seaPlane.DrawWaveGrid(device);
    device->EndScene();
    Image grid;
    std::uint32_t w = 0, h = 0;
    device->ReadBackBuffer(grid.px, w, h);
    for (auto& p : grid.px)
        p &= 0xffffff;
    save(grid, "close_up_grid");
    EXPECT_GT(grid.meanLuma(H / 2, H), 5.0f);
    EXPECT_FALSE(seaPlane.waveGrid.verticesChanged);
}

TEST_F(SeaRender, DeviceStepsAndLostWaveTextures) {
    weather(4.0f, 8.0f);
    build();
    frame(0.1f);
    // The normal pass advances the sky's time, the reflected pass does not.
    const float skyTime = skyPlane.skyTime;
    skyPlane.Render(device, 0.5f, true, seaPlane.targets[cSeaPlane::targetSkyReflect], seaPlane.depth512);
    EXPECT_EQ(skyPlane.skyTime, skyTime);
    skyPlane.Render(device, 0.5f, false, -1, nullptr);
    EXPECT_FLOAT_EQ(skyPlane.skyTime, skyTime + 0.5f);

    // The surface billboards read the sea's heights from its height target.
    EXPECT_NE(texLib.getTexture(bbdFrame.waterHeightTarget), nullptr);
    EXPECT_EQ(bbdFrame.waterHeightTarget, seaPlane.targets[cSeaPlane::targetHeight]);

    // Lost and restored with the same size: buffers and targets come back, the grid stays.
    seaPlane.Invalidate();
    EXPECT_EQ(seaPlane.gridVB, -1);
    EXPECT_EQ(texLib.getTexture(seaPlane.targets[cSeaPlane::targetNormal]), nullptr);
    EXPECT_EQ(texLib.getTexture(bbdFrame.waterHeightTarget), nullptr);
    seaPlane.CreateTargets(device);
    EXPECT_NE(seaPlane.gridVB, -1);
    EXPECT_NE(texLib.getTexture(seaPlane.targets[cSeaPlane::targetNormal]), nullptr);
    EXPECT_EQ(bbdFrame.waterHeightTarget, seaPlane.targets[cSeaPlane::targetHeight]);
    EXPECT_EQ(seaPlane.columns, 56);
    // A new screen size rebuilds the grid for it, keeping the wave frames.
    const int waveHandle = seaPlane.waveTex[7];
    gameCamera.SetScreenSize(640, 480);
    seaPlane.CreateTargets(device);
    EXPECT_EQ(seaPlane.columns, 50);
    EXPECT_EQ(seaPlane.rows, 303);
    EXPECT_EQ(seaPlane.gridVertices.size(), std::size_t(50 * 303));
    EXPECT_NE(seaPlane.gridVB, -1);
    EXPECT_EQ(seaPlane.waveTex[7], waveHandle);
    EXPECT_NE(texLib.getTexture(waveHandle), nullptr);
    gameCamera.SetScreenSize(W, H);
    seaPlane.CreateTargets(device);
    ASSERT_EQ(seaPlane.columns, 56);

    // A wave texture lost for good: one log line, then the frame is flat for the GPU and the CPU alike.
    const int lost = seaPlane.frameIndex[1];
    texLib.Release(seaPlane.waveTex[std::size_t(lost)]);
    sysFiles.commonTexturesFolder = testsupport::makeScratchSubfolder("nowaves");
    for (int i = 0; i < 3; ++i)
        seaPlane.RenderDepth(device);
    const std::string log = testsupport::readWholeFile(sysFiles.logFilePath);
    const std::string line = "texIDdisp[" + std::to_string(lost) + "] (C) NOT loaded";
    const auto first = log.find(line);
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(log.find(line, first + 1), std::string::npos);
    const float* f = seaPlane.frames.get() + std::size_t(lost) * cSeaPlane::kFieldSamples;
    EXPECT_TRUE(std::all_of(f, f + cSeaPlane::kFieldSamples, [](float v) { return v == 0.0f; }));
    const Image img = frame(0.0f);
    EXPECT_GT(img.meanLuma(H / 2, H), 20.0f) << "the sea still draws";
}

TEST_F(SeaRender, MissingTargetsAreLoggedOncePerPass) {
    weather(4.0f, 8.0f);
    build();
    frame(0.1f);
    // The targets are gone (a device that could not make them again): every pass says so once.
    for (int& t : seaPlane.targets)
        texLib.Release(t);
    for (int i = 0; i < 4; ++i) {
        device->BeginScene();
        seaPlane.RenderDepth(device);
        seaPlane.RenderNormals(device);
        skyPlane.Render(device, 0.1f, true, seaPlane.targets[cSeaPlane::targetSkyReflect], seaPlane.depth512);
        seaPlane.Render(device, false);
        device->EndScene();
    }
    const std::string log = testsupport::readWholeFile(sysFiles.logFilePath);
    const char* lines[] = {"cSeaPlane::RenderDepth:\tERROR: psRT == NULL",
                           "cSeaPlane::RenderNormals:\tERROR: texIDnormal psRT == NULL",
                           "cSkyPlane::Render:\tERROR: psRT == NULL",
                           "cSeaPlane::Render:\tERROR: texIDnormal == NULL",
                           "cSeaPlane::Render:\tERROR: texIDrefract == NULL"};
    for (const char* line : lines) {
        const auto first = log.find(line);
        EXPECT_NE(first, std::string::npos) << line << "\n" << log;
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << line;
    }
}

TEST_F(SeaRender, ShipShadowsDarkenTheSea) {
    weather(4.0f, 6.0f);
    build();
    lookFrom(Vector3(0, 30, 0), -20, gameEnvironment.sunAzimuth * kPi / 180);
    const float lit = frame(0.0f).meanLuma(H / 2, H);
    // A map whose every texel is nearer the light than the sea: all the sea around the camera is in shadow.
    int map = -1;
    ASSERT_EQ(texLib.AddTexAsShadowCaster(device, "target_shadowcaster", 256, 256, map), plat::S_OK);
    clearTarget(map, 0);
    shadowMap.shadowTexture = map;
    shadowMap.frustum.lightViewProj =
        plat::dx::MatrixLookAtLH(Vector3(0, 1000, 0), Vector3(0, 0, 0), Vector3(0, 0, 1)) *
        plat::dx::MatrixOrthoLH(4000, 4000, 1, 2000);
    ShowShadow = 0;
    EXPECT_NEAR(frame(0.0f).meanLuma(H / 2, H), lit, 0.5f) << "the switch off ignores the map";
    ShowShadow = 1;
    const Image shaded = frame(0.0f);
    save(shaded, "sea_in_shadow");
    EXPECT_LT(shaded.meanLuma(H / 2, H), lit - 3.0f);
    ShowShadow = 0;
    shadowMap.shadowTexture = -1;
    texLib.Release(map);
}

TEST_F(SeaRender, EachSwitchPairDrawsItsTechnique) {
    weather(4.0f, 8.0f);
    build();
    struct Case {
        bool particles, reflection;
        const char* technique;
    };
    for (const Case& c : {Case{true, true, "Water_Final"}, Case{true, false, "Water_Final_Foam"},
                          Case{false, true, "Water_Final_Refl"}, Case{false, false, "Water_Final_Min"}}) {
        SCOPED_TRACE(c.technique);
        ShowParticles = c.particles;
        ShowReflection = c.reflection;
        const Image img = frame(0.05f);
        EXPECT_EQ(effSea.technique, effSea.effect->GetTechniqueByName(c.technique));
        EXPECT_GT(img.meanLuma(H / 2, H), 20.0f);
    }
}

TEST_F(SeaRender, ShipsUnderWaterHeightsLiftTheGridAFrameLate) {
    weather(4.0f, 8.0f);
    build();
    gameEnvironment.waveHeight = 0; // a flat sea, so the lift is all there is
    ShowSubheight = 1;
    // The ships' pass has drawn the right half of "target_seadepth" at full alpha: 5 m.
    auto shipsPass = [&] {
        Texture* t = texLib.getTexture(seaPlane.targets[cSeaPlane::targetDepth]);
        ASSERT_NE(t, nullptr);
        clearTarget(seaPlane.targets[cSeaPlane::targetDepth], 0);
        Surface *rt = nullptr, *a = nullptr, *b = nullptr;
        t->GetSurfaceLevel(0, &rt);
        ASSERT_TRUE(swapRenderTarget(device, a, b, rt, seaPlane.depth1024));
        const Rect right{512, 0, 1024, 1024};
        device->Clear(1, &right, CLEAR_TARGET, 0xff000000, 1.0f, 0);
        restoreRenderTarget(device, a, b, rt);
    };
    bool lifted = false;
    for (int frameCount = 0; frameCount < 50 && !lifted; ++frameCount) {
        seaPlane.PlaceGrid();
        seaPlane.Update(device, 0.02f, false);
        for (const seaGridVertex& v : seaPlane.gridVertices)
            lifted = lifted || v.y > 0;
        device->BeginScene();
        seaPlane.RenderDepth(device);
        shipsPass();
        seaPlane.RenderNormals(device); // begins the copy
        device->EndScene();
    }
    ASSERT_TRUE(lifted);
    // On screen, the right half stands 5 m up, the left half stays; off-screen points are left alone.
    const int r = seaPlane.rows / 2, C = seaPlane.columns;
    const seaGridPoint* row = &seaPlane.work[std::size_t(r + 1) * std::size_t(C + 2)];
    for (int c = 0; c < C; ++c) {
        const seaGridPoint& q = row[c + 1];
        const float y = seaPlane.gridVertices[std::size_t(r * C + c)].y;
        if (q.sx < 0 || q.sx > 1) {
            EXPECT_EQ(y, 0.0f) << c;
        } else if (q.sx > 0.52f) {
            EXPECT_NEAR(y, 5.0f, 1e-4f) << c;
        } else if (q.sx < 0.48f) {
            EXPECT_EQ(y, 0.0f) << c;
        }
    }
    ShowSubheight = 0;
}

} // namespace
