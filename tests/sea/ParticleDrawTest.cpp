// Billboards drawn on Mesa with particle.glsl and the generated textures: funnel smoke drifting down-wind
// and thinning as its puffs grow, a splash column rising and falling, a fire glowing at dusk; and the
// draw step's rules (reflection, unit-state view, grown buffers, wireframe, a second load, runs drawn
// together). Pictures go to screenshots/<test>/.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/core/cSysFiles.h"
#include "common/engine/cDynBufferPool.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/frameStats.h"
#include "common/engine/libTex.h"
#include "common/engine/vertexDecls.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cEffectBbds.h"
#include "common/sea/cEmtSystem.h"
#include "common/sea/cGameEnvironment.h"
#include "platform/base/Random.h"
#include "platform/dx/Image.h"
#include "platform/gfx/Device.h"
#include "tests/engine/EngineTestDevice.h"

using plat::dx::Vector3;

namespace {

constexpr int kWidth = 320, kHeight = 240;

struct Pixel {
    int r, g, b;
};

class OneShip : public emtShipSource {
  public:
    bool getShip(int shipIndex, emtShipState& out) const override {
        if (shipIndex != 0) return false;
        out = state;
        return true;
    }
    emtShipState state;
};

class ParticleDraw : public ::testing::Test {
  protected:
    void SetUp() override {
        testDevice = std::make_unique<enginetest::TestDevice>(kWidth, kHeight);
        device = testDevice->device();
        if (!device) GTEST_SKIP() << "no display";
        saved = {sysFiles.effectsFolder, sysFiles.uiTexturesFolder, sysFiles.seaDataFolder};
        const std::string main = TESSARIN_MAIN_DIR;
        sysFiles.effectsFolder = main + "effects/";
        sysFiles.uiTexturesFolder = main + "models/UI/textures/";
        sysFiles.seaDataFolder = main + "datasea/";
        createVertexDecls(device);
        renderStates = cRenderStates();
        renderStates.Attach(device);
        gameCamera.SetView({0, 12, -90}, {0, 12, 0}, {0, 1, 0});
        gameEnvironment.applySunAngles(200, 35);
        gameEnvironment.waveHeight = gameEnvironment.waveHeightCopy = 0.8f;
        for (float& w : gameEnvironment.windVector)
            w = 0;
        bbdFrame = bbdFrameState();
        plat::seedRandom(2024);
        for (cBbdSystem* s : {&bbdParticles, &bbdFoam, &bbdMarkers})
            ASSERT_EQ(s->InitBbd(device, 1024), plat::S_OK);
        ASSERT_TRUE(effParticles.valid);
    }
    void TearDown() override {
        if (!device) return;
        for (cBbdSystem* s : {&bbdParticles, &bbdFoam, &bbdMarkers})
            s->Release();
        releaseVertexDecls();
        renderStates = cRenderStates();
        sysFiles.effectsFolder = saved[0];
        sysFiles.uiTexturesFolder = saved[1];
        sysFiles.seaDataFolder = saved[2];
        bbdFrame = bbdFrameState();
    }

    // Sky above the horizon, sea below, then the particle system.
    std::vector<Pixel> drawScene(Pixel sky, Pixel sea) {
        device->BeginScene();
        device->Clear(0, nullptr, plat::gfx::CLEAR_TARGET | plat::gfx::CLEAR_ZBUFFER,
                      0xff000000u | std::uint32_t(sky.r << 16 | sky.g << 8 | sky.b), 1.0f, 0);
        const int horizon = screenOf({0, 0, 20000}).second;
        plat::gfx::Rect below{0, std::clamp(horizon, 0, kHeight), kWidth, kHeight};
        device->Clear(1, &below, plat::gfx::CLEAR_TARGET,
                      0xff000000u | std::uint32_t(sea.r << 16 | sea.g << 8 | sea.b), 1.0f, 0);
        bbdParticles.Render(device, false, false);
        device->EndScene();
        std::vector<std::uint32_t> raw;
        std::uint32_t w = 0, h = 0;
        EXPECT_EQ(device->ReadBackBuffer(raw, w, h), plat::D3D_OK);
        std::vector<Pixel> px;
        for (std::uint32_t p : raw)
            px.push_back({int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)});
        return px;
    }

    void save(const std::vector<Pixel>& px, const std::string& name) {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string folder = std::string(TESSARIN_MAIN_DIR) + "../screenshots/" + test + "/";
        std::filesystem::create_directories(folder);
        std::vector<std::uint8_t> rgba;
        for (const Pixel& p : px)
            rgba.insert(rgba.end(), {std::uint8_t(p.r), std::uint8_t(p.g), std::uint8_t(p.b), 255});
        EXPECT_TRUE(plat::dx::saveImageFile(folder + name + ".png", plat::dx::ImageFileFormat::Png, kWidth,
                                            kHeight, rgba.data(), kWidth * 4));
    }

    static std::pair<int, int> screenOf(const Vector3& p) {
        const plat::dx::Vector4 c = plat::dx::Vec3Transform(p, gameCamera.viewProj);
        return {int((c.x / c.w + 1) * 0.5f * kWidth), int((1 - c.y / c.w) * 0.5f * kHeight)};
    }

    void run(float seconds, float step, cEmtSystem* emitters = nullptr) {
        const Vector3 wind(gameEnvironment.windVector);
        for (float t = 0; t < seconds - 1e-4f; t += step) {
            if (emitters) emitters->update(step);
            bbdParticles.Update(step, wind, gameCamera.forward, gameCamera.eye);
            bbdFoam.Update(step, wind, gameCamera.forward, gameCamera.eye);
        }
    }

    std::unique_ptr<enginetest::TestDevice> testDevice;
    plat::gfx::Device* device = nullptr;
    std::vector<std::string> saved;
};

int differing(const std::vector<Pixel>& px, Pixel bg, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(kHeight, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(kWidth, x1); ++x) {
            const Pixel& p = px[std::size_t(y) * kWidth + x];
            n += std::abs(p.r - bg.r) + std::abs(p.g - bg.g) + std::abs(p.b - bg.b) > 24;
        }
    return n;
}

} // namespace

TEST_F(ParticleDraw, FunnelSmokeDriftsDownWind) {
    const Pixel sky{150, 180, 215}, sea{30, 60, 80};
    OneShip ship;
    ship.state.world = plat::dx::MatrixTranslation(-25, 0, 0);
    ship.state.inView = true;
    cEmtSystem emitters;
    emitters.shipSource = &ship;
    gameEnvironment.windVector[0] = 4; // blowing toward +x, the right of the picture
    ASSERT_GE(emitters.addEmitter(0, 2, 2.5f, {0, 14, 0}, {0, 5, 0}, 1, 1, -1, -1, 0), 0);
    run(10, 1.0f / 30, &emitters);
    const auto px = drawScene(sky, sea);
    save(px, "funnel_smoke_in_wind");
    // Smoke: grey pixels darker than the sky, most of them down-wind of the funnel.
    const auto funnel = screenOf({-25, 14, 0});
    int upwind = 0, downwind = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Pixel& p = px[std::size_t(y) * kWidth + x];
            const bool grey = std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) < 40;
            const bool darker = p.r + p.g + p.b < sky.r + sky.g + sky.b - 60;
            if (!(grey && darker) || y > funnel.second + 10) continue;
            (x < funnel.first ? upwind : downwind) += 1;
        }
    EXPECT_GT(downwind, 1500) << "a plume of smoke";
    EXPECT_GT(downwind, 4 * upwind) << "drifting down-wind";
}

TEST_F(ParticleDraw, GrownSmokeThinsOut) {
    // Two still puffs at the same distance: a fresh one the size of a funnel's and one grown eight times
    // wider. The grown one spreads its soot over a wider disc, so it darkens the sky far less.
    const Pixel sky{150, 180, 215}, sea{30, 60, 80};
    gameCamera.SetView({0, 12, -300}, {0, 50, 0}, {0, 1, 0});
    const Vector3 fresh{-80, 60, 0}, grown{60, 60, 0};
    ASSERT_GE(bbdParticles.Add(fresh, {}, {6, 1000, 0}, 1, 0), 0);
    ASSERT_GE(bbdParticles.Add(grown, {}, {48, 1000, 0}, 1, 0), 0);
    run(30, 0.5f); // past the fade-in
    const auto px = drawScene(sky, sea);
    save(px, "fresh_and_grown_puff");
    auto darkening = [&](const Vector3& at) {
        const auto [x, y] = screenOf(at);
        int most = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const Pixel& p = px[std::size_t(std::clamp(y + dy, 0, kHeight - 1)) * kWidth +
                                    std::size_t(std::clamp(x + dx, 0, kWidth - 1))];
                most = std::max(most, sky.r + sky.g + sky.b - (p.r + p.g + p.b));
            }
        return most;
    };
    EXPECT_GT(darkening(fresh), 150) << "a fresh puff is dense";
    EXPECT_LT(darkening(grown), darkening(fresh) / 4) << "a grown puff is thin";
}

TEST_F(ParticleDraw, FlashesKeepTheirStrengthAsTheyGrow) {
    // A shell's fireball (kind 14) of 3 m and one of 24 m, at dusk: thinning belongs to smoke, so the big
    // one lights the sky as much as the small one.
    gameEnvironment.applySunAngles(250, -4);
    const Pixel sky{40, 45, 70}, sea{10, 20, 30};
    gameCamera.SetView({0, 12, -300}, {0, 50, 0}, {0, 1, 0});
    const Vector3 small{-80, 60, 0}, big{60, 60, 0};
    for (const auto& [at, size] : {std::pair{small, 3.0f}, std::pair{big, 24.0f}}) {
        const int slot = bbdParticles.Add(at, {}, {size, 0, 0}, 14, 0);
        ASSERT_GE(slot, 0);
        bbdParticles.billboards[std::size_t(slot)].lifetime = 4; // both past their fade-in below
    }
    run(0.1f, 0.05f);
    const auto px = drawScene(sky, sea);
    save(px, "small_and_big_fireball");
    auto brightening = [&](const Vector3& at) {
        const auto [x, y] = screenOf(at);
        int most = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const Pixel& p = px[std::size_t(std::clamp(y + dy, 0, kHeight - 1)) * kWidth +
                                    std::size_t(std::clamp(x + dx, 0, kWidth - 1))];
                most = std::max(most, p.r + p.g + p.b - (sky.r + sky.g + sky.b));
            }
        return most;
    };
    EXPECT_GT(brightening(small), 150) << "a fireball glows";
    EXPECT_GT(brightening(big), brightening(small) * 2 / 3) << "and a grown one no less";
}

TEST_F(ParticleDraw, ThinSmokeKeepsItsPatternAsItDrifts) {
    // A wide, faint puff of smoke is drawn on a share of its pixels. Moved with the camera, so that it
    // stands still on the screen, it covers the same pixels: the pattern belongs to the puff, not to its
    // place in the world, so haze that drifts does not fizz.
    const Pixel sky{200, 220, 250};
    gameCamera.SetView({0, 12, -300}, {0, 50, 0}, {0, 1, 0});
    const int slot = bbdParticles.Add({0, 60, 0}, {}, {60, 1000, 0}, 2, 0);
    ASSERT_GE(slot, 0);
    run(30, 0.5f);
    ASSERT_NE(bbdParticles.billboards[std::size_t(slot)].kind, 0);
    const auto before = drawScene(sky, sky);
    const Vector3 drift{3.25f, 0, 1.5f};
    bbdParticles.Shift(drift);
    gameCamera.SetView(Vector3{0, 12, -300} + drift, Vector3{0, 50, 0} + drift, {0, 1, 0});
    bbdParticles.Update(1e-4f, {}, gameCamera.forward, gameCamera.eye); // writes the moved corners
    const auto after = drawScene(sky, sky);
    save(before, "thin_smoke");
    save(after, "thin_smoke_drifted");
    int covered = 0, changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const Pixel &a = before[i], &b = after[i];
        covered += std::abs(a.r - sky.r) + std::abs(a.g - sky.g) + std::abs(a.b - sky.b) > 6;
        changed += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 6;
    }
    EXPECT_GT(covered, 500) << "the thin smoke shows";
    EXPECT_LT(covered, int(before.size()) / 2) << "on a share of its pixels";
    EXPECT_LT(changed, covered / 50) << "and keeps its pattern: " << changed << " of " << covered;
}

TEST_F(ParticleDraw, SplashColumnRisesAndFalls) {
    const Pixel sky{150, 180, 215}, sea{30, 60, 80};
    gameEnvironment.waveHeight = gameEnvironment.waveHeightCopy = 0.3f;
    bbdParticles.Add({0, 0, 0}, {1.5f, 14, 1.5f}, {6, 2, 500}, 26, 0);
    bbdFoam.Add({0, 0, 0}, {}, {25, 1, 300}, 30, 0);
    // The top of the white water in the picture, at three moments.
    auto top = [&](const std::vector<Pixel>& px) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = kWidth / 2 - 40; x < kWidth / 2 + 40; ++x) {
                const Pixel& p = px[std::size_t(y) * kWidth + x];
                if (p.r > 185 && p.g > 195 && p.b > 205 && p.r + p.g + p.b > sky.r + sky.g + sky.b + 60)
                    return y;
            }
        return kHeight;
    };
    run(0.2f, 1.0f / 30);
    const auto early = drawScene(sky, sea);
    save(early, "splash_rising");
    run(1.25f, 1.0f / 30);
    const auto peak = drawScene(sky, sea);
    save(peak, "splash_at_peak");
    run(0.75f, 1.0f / 30);
    const auto late = drawScene(sky, sea);
    save(late, "splash_falling");
    const int yEarly = top(early), yPeak = top(peak), yLate = top(late);
    EXPECT_LT(yEarly, kHeight) << "white water in the picture";
    EXPECT_LT(yPeak, yEarly - 10) << "the column rises";
    EXPECT_GT(yLate, yPeak + 10) << "and falls back";
}

TEST_F(ParticleDraw, FireGlowsAtDusk) {
    gameEnvironment.applySunAngles(250, -4);
    const Pixel sky{40, 45, 70}, sea{10, 20, 30};
    OneShip ship;
    ship.state.world = plat::dx::MatrixTranslation(0, 0, 0);
    ship.state.inView = true;
    cEmtSystem emitters;
    emitters.shipSource = &ship;
    ASSERT_GE(emitters.addEmitter(0, 1, 3, {0, 6, 0}, {0, 9, 0}, 450, 5, 0, 0, 0), 0);
    bbdParticles.Add({12, 4, 0}, {}, {2, 0.06f, 0}, 15, 0); // a sheet of burning fuel beside it
    run(3, 1.0f / 30, &emitters);
    const auto px = drawScene(sky, sea);
    save(px, "fire_at_dusk");
    // Fire: bright, red over green over blue, near the burning point and the sheet.
    auto fiery = [&](std::pair<int, int> at, int radius) {
        int n = 0;
        for (int y = at.second - radius; y < at.second + radius; ++y)
            for (int x = at.first - radius; x < at.first + radius; ++x) {
                if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
                const Pixel& p = px[std::size_t(y) * kWidth + x];
                n += p.r > 170 && p.r > p.g + 30 && p.g > p.b + 20;
            }
        return n;
    };
    EXPECT_GT(fiery(screenOf({0, 7, 0}), 25), 40) << "the fire's flames";
    EXPECT_GT(fiery(screenOf({12, 6, 0}), 20), 40) << "the burning sheet";
    EXPECT_EQ(fiery(screenOf({-40, 25, 0}), 10), 0) << "nothing burns in the empty sky";
}

TEST_F(ParticleDraw, BowSprayIsThrownToBothSides) {
    const Pixel sky{150, 180, 215}, sea{30, 60, 80};
    gameCamera.SetView({0, 8, 70}, {0, 3, 0}, {0, 1, 0});
    OneShip ship;
    ship.state.inView = true;
    cEmtSystem emitters;
    emitters.shipSource = &ship;
    // Ship space: the bow wave at the stem, thrown out and up.
    ASSERT_GE(emitters.addEmitter(0, 4, 0.8f, {0, 0, 0}, {5, 8, 0}, 100, 18, -1, -1, 0), 0);
    const float step = 1.0f / 30;
    for (int i = 0; i < 90; ++i) {
        ship.state.world = plat::dx::MatrixTranslation(0, 0, -30 + 8 * step * float(i));
        emitters.update(step);
        bbdParticles.Update(step, {}, gameCamera.forward, gameCamera.eye);
    }
    const auto px = drawScene(sky, sea);
    save(px, "bow_spray_head_on");
    const auto stem = screenOf({0, 0, -30 + 8 * 3});
    int left = 0, right = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Pixel& p = px[std::size_t(y) * kWidth + x];
            if (!(p.r > 110 && p.b > 120 && p.r + p.g + p.b > sea.r + sea.g + sea.b + 200)) continue;
            (x < stem.first ? left : right) += 1;
        }
    EXPECT_GT(left, 100) << "white water to port";
    EXPECT_GT(right, 100) << "white water to starboard";
}

TEST_F(ParticleDraw, ReflectionMirrorsSmokeBelowTheHorizon) {
    const Pixel sky{150, 180, 215};
    for (int i = 0; i < 12; ++i)
        bbdParticles
            .billboards[bbdParticles.Add({float(i) * 3 - 18, 4 + 0.5f * float(i), 0}, {}, {3, 50, 0.5f}, 2,
                                         0)]
            .lifetime = 10;
    run(0.5f, 0.05f);
    bbdFrame.passKind = 1;
    gameCamera.reflectionPass = 1;
    const auto px = drawScene(sky, sky);
    gameCamera.reflectionPass = 0;
    bbdFrame.passKind = 0;
    save(px, "smoke_reflected");
    EXPECT_EQ(bbdParticles.drawnCount, 12u);
    // Smoke 4 to 10 m up, seen mirrored from 12 m up: below the horizon only.
    EXPECT_GT(differing(px, sky, 0, kHeight / 2, kWidth, kHeight), 1000);
    EXPECT_EQ(differing(px, sky, 0, 0, kWidth, kHeight / 2 - 2), 0);
}

TEST_F(ParticleDraw, DrawStepRules) {
    const Pixel sky{150, 180, 215}, sea{30, 60, 80};
    // Reflection: small or faint billboards are left out.
    const int big = bbdParticles.Add({0, 10, 0}, {}, {3, 20, 0.5f}, 6, 0);
    const int small = bbdParticles.Add({5, 10, 0}, {}, {0.5f, 20, 0.5f}, 6, 0);
    run(0.1f, 0.05f);
    ASSERT_NE(bbdParticles.billboards[big].kind, 0);
    ASSERT_NE(bbdParticles.billboards[small].kind, 0);
    bbdParticles.Render(device, false, false);
    EXPECT_EQ(bbdParticles.drawnCount, 2u);
    bbdFrame.passKind = 1;
    bbdParticles.Render(device, false, false);
    EXPECT_EQ(bbdParticles.drawnCount, 1u);
    bbdFrame.passKind = 0;

    // The foam pass lays patches flat on the water as foam amounts (grey levels) on black; seen from
    // above here.
    gameCamera.SetView({0, 40, -10}, {0, 0, 20}, {0, 1, 0});
    bbdFoam.Add({0, 0, 20}, {}, {30, 1, 300}, 30, 0);
    bbdFoam.Update(0.05f, {}, gameCamera.forward, gameCamera.eye);
    device->BeginScene();
    device->Clear(0, nullptr, plat::gfx::CLEAR_TARGET | plat::gfx::CLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
    bbdFoam.Render(device, true, false);
    device->EndScene();
    EXPECT_EQ(bbdFoam.drawnCount, 1u);
    {
        std::vector<std::uint32_t> raw;
        std::uint32_t w = 0, h = 0;
        device->ReadBackBuffer(raw, w, h);
        const auto [fx, fy] = screenOf({0, 0, 20});
        int lit = 0, nearPatch = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::uint32_t p = raw[std::size_t(y) * kWidth + x];
                const int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
                if (r < 20) continue;
                EXPECT_LT(std::max({r, g, b}) - std::min({r, g, b}), 4) << "foam is an amount, not a colour";
                ++lit;
                nearPatch += std::abs(x - fx) < 45 && std::abs(y - fy) < 45;
            }
        std::vector<Pixel> px;
        for (std::uint32_t p : raw)
            px.push_back({int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)});
        save(px, "foam_target_patch_from_above");
        EXPECT_GT(lit, 300);
        EXPECT_EQ(nearPatch, lit) << "where the patch lies, around " << fx << "," << fy;
    }
    gameCamera.SetView({0, 12, -90}, {0, 12, 0}, {0, 1, 0});

    // The under-water height pass takes only the shell foam kinds.
    bbdParticles.Add({0, 0, 10}, {}, {20, 1, 300}, 33, 0);
    run(0.05f, 0.05f);
    bbdParticles.Render(device, false, true);
    EXPECT_EQ(bbdParticles.drawnCount, 1u);

    // Wireframe draws without blending.
    bbdFrame.wireframe = 1;
    bbdParticles.Render(device, false, false);
    EXPECT_FALSE(renderStates.alphaBlendOn);
    bbdFrame.wireframe = 0;
    bbdParticles.Render(device, false, false);
    EXPECT_TRUE(renderStates.alphaBlendOn);

    // Unit-state view: markers near the camera target only, and no particles.
    bbdMarkers.AddAt({0, 12, 0}, 3, 45);
    bbdMarkers.AddAt({100, 12, 0}, 3, 46);
    bbdMarkers.Update(0.05f, {}, gameCamera.forward, gameCamera.eye);
    bbdFrame.unitStateView = 1;
    bbdMarkers.Render(device, false, false);
    EXPECT_EQ(bbdMarkers.drawnCount, 1u);
    bbdParticles.Render(device, false, false);
    EXPECT_EQ(bbdParticles.drawnCount, 0u);
    bbdFrame.unitStateView = 0;
    bbdMarkers.Render(device, false, false);
    EXPECT_EQ(bbdMarkers.drawnCount, 0u);

    // Arrays that grew during the frame: the draw recreates the buffer at the new size and draws from
    // the sorted list, not from stale vertices.
    for (int i = 0; i < 1100; ++i)
        bbdParticles.Add({float(i % 40) - 20, 5 + float(i / 40), 30}, {}, {1, 50, 0.2f}, 3, 0);
    EXPECT_EQ(bbdParticles.capacity, 2048u);
    EXPECT_EQ(bbdParticles.grown, 1);
    run(0.05f, 0.05f);
    const auto px = drawScene(sky, sea);
    EXPECT_EQ(bbdParticles.grown, 0);
    EXPECT_EQ(dynBufferPool.vbEntries[bbdParticles.vertexBuffer].size, 2048u * 384u);
    EXPECT_GT(bbdParticles.drawnCount, 1000u);
    EXPECT_GT(differing(px, sky, 0, 0, kWidth, kHeight / 2), 2000);

    // The next battle's load starts from nothing.
    ASSERT_EQ(bbdParticles.InitBbd(device, 1024), plat::S_OK);
    EXPECT_EQ(bbdParticles.capacity, 1024u);
    for (std::uint32_t i = 0; i < bbdParticles.capacity; ++i)
        ASSERT_EQ(bbdParticles.billboards[i].kind, 0);
    EXPECT_TRUE(effParticles.valid);
    bbdParticles.Render(device, false, false);
    EXPECT_EQ(bbdParticles.drawnCount, 0u);
}

TEST_F(ParticleDraw, BatchedDrawMatchesOneDrawPerBillboard) {
    // Smoke, flames, spray and columns crossing each other: neighbours in the far-to-near list that are
    // drawn alike share a draw, and the picture is the one billboard-by-billboard draws give.
    const Pixel sky{150, 180, 215}, sea{30, 60, 80};
    for (int i = 0; i < 600; ++i) {
        const auto kind = std::uint8_t(i % 7 == 0 ? 8 : i % 11 == 0 ? 26 : i % 5 == 0 ? 20 : 1);
        bbdParticles.Add({float(i % 30) * 2 - 30, 4 + float(i % 13), float(i / 30) * 3 - 20}, {},
                         {3, 200, 0.1f}, kind, 0);
    }
    run(0.5f, 0.1f);
    const std::uint32_t callsBefore = frameDrawCalls;
    const auto batched = drawScene(sky, sea);
    const std::uint32_t batchedCalls = frameDrawCalls - callsBefore, drawn = bbdParticles.drawnCount;
    save(batched, "batched");
    ASSERT_GT(drawn, 500u);
    EXPECT_LT(batchedCalls, drawn / 2) << "runs drawn together";

    dynBufferPool.releaseDynIB(bbdParticles.quadIndexBuffer);
    const std::uint32_t callsSingle = frameDrawCalls;
    const auto single = drawScene(sky, sea);
    EXPECT_EQ(frameDrawCalls - callsSingle, drawn) << "one draw a billboard without the quad indices";
    EXPECT_EQ(bbdParticles.drawnCount, drawn);
    int differ = 0;
    for (std::size_t i = 0; i < batched.size(); ++i)
        differ += batched[i].r != single[i].r || batched[i].g != single[i].g || batched[i].b != single[i].b;
    EXPECT_EQ(differ, 0) << "the same picture";
    EXPECT_GT(differing(batched, sky, 0, 0, kWidth, kHeight / 2), 2000) << "billboards in the picture";
}

TEST_F(ParticleDraw, KindsLitDifferentlyShareADrawInTheMainAndTheReflectedPass) {
    // Smoke, flames, spray and columns in one atlas, each lit its own way and crossing each other in the
    // far-to-near list: the light goes with the vertices, so the whole list is a draw or two in both passes
    // (a battle's thousands of puffs were thousands of draws).
    const Pixel sky{150, 180, 215}, sea{30, 60, 80};
    const std::uint8_t kinds[] = {1, 8, 20, 26, 3, 11};
    for (int i = 0; i < 600; ++i)
        bbdParticles.Add({float(i % 30) * 2 - 30, 4 + float(i % 13), float(i / 30) * 3 - 20}, {},
                         {3, 200, 0.1f}, kinds[i % 6], 0);
    run(0.5f, 0.1f);
    for (const std::uint8_t pass : {std::uint8_t(0), std::uint8_t(1)}) {
        bbdFrame.passKind = pass;
        const std::uint32_t callsBefore = frameDrawCalls;
        const auto px = drawScene(sky, sea);
        const std::uint32_t calls = frameDrawCalls - callsBefore;
        SCOPED_TRACE(pass == 0 ? "main pass" : "reflection");
        ASSERT_GT(bbdParticles.drawnCount, 200u);
        EXPECT_LE(calls, 4u) << bbdParticles.drawnCount << " billboards";
        // The reflected ones lie below the horizon, on the sea.
        const int shown = pass == 0 ? differing(px, sky, 0, 0, kWidth, kHeight / 2)
                                    : differing(px, sea, 0, kHeight / 2, kWidth, kHeight);
        EXPECT_GT(shown, 1000) << "billboards in the picture";
        save(px, pass == 0 ? "main" : "reflection");
    }
    bbdFrame.passKind = 0;
}

TEST_F(ParticleDraw, ManyThinPuffsGreyTheSkyWithoutTintingIt) {
    // Four hundred grown, thin puffs over a blue sky: together they lay a grey veil, and grey over blue
    // takes from each channel in proportion to its distance from the grey, so the sky keeps its hue.
    // Layers too thin for an 8-bit target would each round away in some channels and not in others.
    const Pixel sky{106, 141, 194}, sea{30, 60, 80};
    gameCamera.SetView({0, 12, -300}, {0, 50, 0}, {0, 1, 0});
    for (int i = 0; i < 400; ++i)
        bbdParticles.Add({float(i % 20) * 3 - 30, 60 + float(i % 7), float(i / 20) * 5}, {}, {60, 1000, 0}, 1,
                         0);
    run(30, 0.5f);
    const auto px = drawScene(sky, sea);
    save(px, "thin_veil");
    int veiled = 0;
    for (int y = 30; y < 60; y += 3)
        for (int x = 120; x < 200; x += 4) {
            // The mean of a 5 x 5 patch: the veil is laid down on a random share of pixels per layer.
            double r = 0, g = 0, b = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const Pixel& p = px[std::size_t(y + dy) * kWidth + std::size_t(x + dx)];
                    r += p.r / 25.0;
                    g += p.g / 25.0;
                    b += p.b / 25.0;
                }
            const double lossG = sky.g - g, lossB = sky.b - b;
            if (lossB < 15) continue;
            ++veiled;
            // One grey c at coverage A: loss = A (sky - c) in every channel.
            const double A = (lossB - lossG) / double(sky.b - sky.g);
            ASSERT_GT(A, 0.0) << x << "," << y;
            const double c = sky.g - lossG / A;
            EXPECT_NEAR(r, sky.r - A * (sky.r - c), 6.0) << "red at " << x << "," << y;
        }
    EXPECT_GT(veiled, 20) << "a veil over the sky";
}
