// The battle scene of a loaded scenario drawn by the game's own frame: the Yellow Sea battle seen from
// near the Russian line: sea, sky and ships where they are placed.
#include "common/core/cSysFiles.h"
#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cEmtSystem.h"
#include "common/sea/cGameEnvironment.h"
#include "common/sea/cSeaPlane.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameSide.h"
#include "common/ships/unitDrawState.h"
#include "game/app/cAppGame.h"
#include "platform/base/Clock.h"
#include "platform/base/Random.h"
#include "platform/window/MessageBox.h"
#include "tests/app/GameWithBattle.h"
#include "tests/app/ScratchMainFolder.h"
#include "tests/app/ScriptedScreen.h"
#include "tests/engine/Screenshots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace dx = plat::dx;

namespace {

class BattleScene : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!plat::window::initVideo()) GTEST_SKIP() << "no display";
        mainFolder.emplace("scene-main", std::initializer_list<const char*>{"models", "data", "effects",
                                                                            "scens", "datasea"});
        videoModeSettings = cVideoModeSettings();
        videoModeSettings.wWindowWidth = 1600;
        videoModeSettings.wWindowHeight = 900;
        plat::window::setMessageBoxHook(
            [](const std::string&, const std::string&, plat::window::MessageBoxIcon,
               plat::window::MessageBoxButtons) { return plat::window::kAnswerOk; });
        app = std::make_unique<cAppGame>();
        ASSERT_EQ(app->Create(), plat::S_OK);
        ASSERT_NE(app->device, nullptr);
        ShowFog = ShowParticles = ShowReflection = ShowShadow = 1;
        ShowSubheight = 0;
    }
    void TearDown() override {
        if (app && app->window) {
            plat::window::Message close;
            close.kind = plat::window::MessageKind::Close;
            app->HandleWindowMessage(close);
        }
        app.reset();
        gameSide::resetAll();
        plat::window::setMessageBoxHook(nullptr);
        mainFolder.reset();
    }

    // Frames of the game until the battle is loaded and the fade into it has ended.
    bool loadBattle(const char* scenario) {
        const std::string loading = gametest::loadBattle(*app, scenario, clock, 900.0);
        EXPECT_EQ(loading, "");
        if (!loading.empty()) return false;
        // The free camera (F8): the view stays where the test puts it instead of framing the player's ship.
        if (gameCamera.lookAtFocused) press(plat::window::Key::F8);
        return gameCamera.lookAtFocused == 0;
    }
    // A key pressed and released through the game's own message handler, with Shift and Ctrl held around it
    // when asked.
    void press(plat::window::Key key, bool shiftCtrl = false) {
        using plat::window::Key;
        using plat::window::MessageKind;
        auto send = [&](MessageKind kind, Key k) {
            plat::window::Message m;
            m.key = k;
            m.kind = kind;
            app->HandleWindowMessage(m);
        };
        if (shiftCtrl) send(MessageKind::KeyDown, Key::LeftShift), send(MessageKind::KeyDown, Key::LeftControl);
        send(MessageKind::KeyDown, key);
        send(MessageKind::KeyUp, key);
        if (shiftCtrl) send(MessageKind::KeyUp, Key::LeftControl), send(MessageKind::KeyUp, Key::LeftShift);
    }
    // The battle paused or running at its own pace, by the Pause key.
    void pause(bool on) {
        if ((gameSpeed == 0.0f) != on) press(plat::window::Key::Pause);
        ASSERT_EQ(gameSpeed, on ? 0.0f : 1.0f);
    }

    // One frame drawn and its back buffer read (0x00RRGGBB). The tick steps a tenth of a second however
    // long the drawing took: on a loaded machine a frame of many seconds would see short-lived spray born
    // and gone within one step.
    // One tick of a tenth of a second with nothing drawn: the battle moves on as under a drawn frame.
    void stepFrame() {
        clock.advance();
        app->FrameMove();
    }

    std::vector<std::uint32_t> drawFrame() {
        stepFrame();
        app->RenderFrame();
        // The frame presents the previous frame first: the back buffer holds this one until the next.
        std::vector<std::uint32_t> px;
        std::uint32_t w = 0, h = 0;
        EXPECT_EQ(app->device->ReadBackBuffer(px, w, h), plat::D3D_OK);
        width = int(w);
        height = int(h);
        for (auto& p : px)
            p &= 0xffffff;
        return px;
    }

    void save(const std::vector<std::uint32_t>& px, const std::string& name) {
        enginetest::saveScreenshotPixels(px, std::uint32_t(width), std::uint32_t(height), name);
    }

    // Where a world point lands on the screen; false behind the camera or off the screen.
    bool project(const dx::Vector3& point, int& x, int& y) const {
        plat::dx::Viewport vp;
        vp.Width = std::uint32_t(width);
        vp.Height = std::uint32_t(height);
        vp.MaxZ = 1.0f;
        const dx::Vector3 s = plat::dx::Vec3Project(point, vp, gameCamera.projection, gameCamera.view,
                                                    plat::dx::MatrixIdentity());
        x = int(s.x);
        y = int(s.y);
        return s.z > 0 && s.z < 1 && x >= 0 && y >= 0 && x < width && y < height;
    }

    // Each tick a tenth of a second, however long it takes to draw.
    gametest::FixedStepClock clock{0.1};
    std::optional<gametest::ScratchMainFolder> mainFolder;
    std::unique_ptr<cAppGame> app;
    int width = 0, height = 0;
};

double luma(std::uint32_t p) {
    return 0.299 * double((p >> 16) & 0xff) + 0.587 * double((p >> 8) & 0xff) + 0.114 * double(p & 0xff);
}

} // namespace

TEST_F(BattleScene, YellowSeaLineOfBattleOnTheSea) {
    ASSERT_TRUE(loadBattle("1904_08_10_YellowSea"));
    ASSERT_GT(unitCount, 30);
    ASSERT_TRUE(seaPlane.initialised);
    // Abeam of the Russian line's third ship, 2 km off and 40 m up, looking at it.
    const cGameOneUnitData& mid = gameUnits[2];
    ASSERT_TRUE(mid.active);
    const float course = mid.physics.heading;
    const dx::Vector3 across{std::cos(course), 0, -std::sin(course)};
    // The camera keeps its place beside the ship as she steams on.
    auto follow = [&] {
        const dx::Vector3 at = gameUnits[2].position;
        gameCamera.SetView(at + across * 2000.0f + dx::Vector3(0, 40, 0), at + dx::Vector3(0, 5, 0),
                           {0, 1, 0});
    };
    follow();
    // Twenty-five seconds of game time: the sea's waves and the wakes get going, and the funnels' smoke
    // rises clear of them into the sky.
    pause(false);
    for (int i = 0; i < 250; ++i) {
        follow();
        stepFrame();
    }
    // From here on the ships stand still, so every frame below shows the same scene.
    pause(true);
    follow();
    // The line itself is judged without the particles: the cruisers a few hundred metres off put the
    // camera in their smoke.
    ShowParticles = 0;
    const std::vector<std::uint32_t> px = drawFrame();
    save(px, "yellow_sea_line");
    EXPECT_GT(app->unitsDrawn, 0);

    // The sea fills the lower half, the sky the upper rows: each mostly one colour family.
    double seaLuma = 0, skyLuma = 0;
    for (int x = 0; x < width; ++x) {
        seaLuma += luma(px[std::size_t(height - 5) * width + x]);
        skyLuma += luma(px[std::size_t(5) * width + x]);
    }
    seaLuma /= width;
    skyLuma /= width;
    EXPECT_GT(skyLuma, seaLuma) << "a daytime sky is brighter than the sea";

    // Every player ship in view covers its projected place: the pixels there change when the ships'
    // drawing is switched off, while the rest of the frame stays sea and sky.
    // Hulls and mounts off by Shift+Ctrl+U and Shift+Ctrl+Y, and on again.
    auto hullsAndMounts = [&](bool on) {
        press(plat::window::Key::U, true);
        press(plat::window::Key::Y, true);
        ASSERT_EQ(drawHulls, on ? 1 : 0);
        ASSERT_EQ(drawMounts, on ? 1 : 0);
    };
    hullsAndMounts(false);
    const std::vector<std::uint32_t> bare = drawFrame();
    hullsAndMounts(true);
    save(bare, "yellow_sea_without_ships");
    int seen = 0, covered = 0;
    for (int i = 0; i < unitCount; ++i) {
        const cGameOneUnitData& u = gameUnits[i];
        if (!u.active || u.side != 0) continue;
        const dx::Vector3 d = u.position - gameCamera.eye;
        int x = 0, y = 0;
        if (std::sqrt(d.x * d.x + d.z * d.z) > 4000.0f ||
            !project(u.position + dx::Vector3(0, u.physics.height, 0), x, y))
            continue;
        ++seen;
        int differ = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const std::size_t at = std::size_t(std::clamp(y + dy, 0, height - 1)) * width +
                                       std::size_t(std::clamp(x + dx, 0, width - 1));
                if (std::abs(luma(px[at]) - luma(bare[at])) > 12) ++differ;
            }
        if (differ > 10) ++covered;
    }
    EXPECT_GE(seen, 3);
    EXPECT_GE(covered, seen - 1) << covered << " of " << seen << " ships in view cover their places";
    int changedElsewhere = 0;
    for (int y = 0; y < height / 3; ++y)
        for (int x = 0; x < width; ++x)
            changedElsewhere +=
                std::abs(luma(px[std::size_t(y) * width + x]) - luma(bare[std::size_t(y) * width + x])) > 12;
    EXPECT_LT(changedElsewhere, width * height / 300) << "the upper sky is the same with and without ships";

    // The funnels smoke: with the particles drawn, the sky above the ships holds grey smoke that is not
    // there without them. Two frames without particles tell how much the sky changes by itself.
    drawFrame();
    const std::vector<std::uint32_t> clear = drawFrame();
    const std::vector<std::uint32_t> clearAgain = drawFrame();
    ShowParticles = 1;
    const std::vector<std::uint32_t> smoky = drawFrame();
    save(smoky, "yellow_sea_smoke");
    // The sky: above the sea's far edge straight ahead.
    const dx::Vector3 eye = gameCamera.eye;
    const dx::Vector3 ahead = -across;
    int horizon = 0, hx = 0;
    const dx::Vector3 farSea = eye + ahead * 15000.0f - dx::Vector3(0, eye.y, 0);
    ASSERT_TRUE(project(farSea, hx, horizon));
    auto chroma = [](std::uint32_t p) {
        const int r = int((p >> 16) & 0xff), g = int((p >> 8) & 0xff), b = int(p & 0xff);
        return std::max({r, g, b}) - std::min({r, g, b});
    };
    auto smokeOver = [&](const std::vector<std::uint32_t>& with, const std::vector<std::uint32_t>& without) {
        int n = 0;
        for (int y = 0; y < horizon - 2; ++y)
            for (int x = 0; x < width; ++x) {
                const std::size_t i = std::size_t(y) * width + x;
                const std::uint32_t a = with[i], b = without[i];
                if (a != b && (luma(a) < luma(b) - 4 || chroma(a) < chroma(b) - 4)) ++n;
            }
        return n;
    };
    const int smoke = smokeOver(smoky, clear), drift = smokeOver(clearAgain, clear);
    EXPECT_GT(smoke, 2000) << "smoke pixels in the sky";
    EXPECT_GT(smoke, 10 * drift) << "the sky changes as much without the particles";
}

namespace {

// Points on a square of the given half-size around a centre, as x, y, z triplets (y left at a mark the
// query must overwrite).
std::vector<float> seaPointsAround(const dx::Vector3& centre, float half, int perSide) {
    std::vector<float> points;
    for (int i = 0; i < perSide; ++i)
        for (int j = 0; j < perSide; ++j) {
            const float s = perSide > 1 ? float(i) / float(perSide - 1) : 0.5f;
            const float t = perSide > 1 ? float(j) / float(perSide - 1) : 0.5f;
            points.insert(points.end(),
                          {centre.x + half * (2 * s - 1), -999.0f, centre.z + half * (2 * t - 1)});
        }
    return points;
}

} // namespace

// The ships and their spray ride the sea that is drawn: once the battle is loaded by the game, the ships'
// and the emitters' sea-height queries answer the sea's own heights, a ship under way heaves, pitches and
// rolls with the waves and its bow spray starts on their surface; when the battle ends both are flat water.
TEST_F(BattleScene, YellowSeaShipsRideTheDrawnWaves) {
    plat::seedRandom(34);
    ASSERT_TRUE(loadBattle("1904_08_10_YellowSea"));
    ASSERT_TRUE(seaPlane.initialised);
    ASSERT_GT(gameEnvironment.waveHeight, 0.5f) << "the battle's wind raises waves";
    const int shipIndex = 2;
    ASSERT_TRUE(gameUnits[shipIndex].active);
    // Close on the ship's quarter, 25 m up, looking along it to its bow: its wake and its bow spray in view.
    auto follow = [&] {
        const cGameOneUnitData& ship = gameUnits[shipIndex];
        const float c = ship.physics.heading;
        const dx::Vector3 ahead{std::sin(c), 0, std::cos(c)}, across{std::cos(c), 0, -std::sin(c)};
        const dx::Vector3 at = ship.position;
        gameCamera.SetView(at - ahead * 260.0f + across * 140.0f + dx::Vector3(0, 25, 0), at + ahead * 40.0f,
                           {0, 1, 0});
    };
    pause(false);
    float rollLo = 1e9f, rollHi = -1e9f, pitchLo = 1e9f, pitchHi = -1e9f, heaveLo = 1e9f, heaveHi = -1e9f;
    int sprayPoints = 0, sprayOnWaves = 0, sprayOffSurface = 0;
    for (int frame = 0; frame < 60; ++frame) {
        follow();
        std::vector<dx::Vector3> before;
        for (const cEmitter& e : emtSystem.emitters)
            before.push_back(e.previousPoint);
        stepFrame();
        const cUnitPhisic& p = gameUnits[shipIndex].physics;
        if (frame >= 10) {
            rollLo = std::min(rollLo, p.waveRoll), rollHi = std::max(rollHi, p.waveRoll);
            pitchLo = std::min(pitchLo, p.wavePitch), pitchHi = std::max(pitchHi, p.wavePitch);
            heaveLo = std::min(heaveLo, p.heave), heaveHi = std::max(heaveHi, p.heave);
        }
        // A bow spray emitter that emitted this frame took its start on the sea under it, as the sea stands
        // after this frame's step.
        for (std::size_t i = 0; i < before.size(); ++i) {
            const cEmitter& e = emtSystem.emitters[i];
            if (e.kind != 4 || e.ownerShip < 0 || e.previousPoint == before[i]) continue;
            ++sprayPoints;
            const float sea = seaPlane.HeightAt(e.previousPoint.x, e.previousPoint.z);
            if (e.previousPoint.y != sea) ++sprayOffSurface;
            if (std::fabs(sea) > 0.01f) ++sprayOnWaves;
        }
    }
    EXPECT_GT(rollHi - rollLo, 1e-3f) << "the waves roll the ship";
    EXPECT_GT(pitchHi - pitchLo, 1e-4f) << "the waves pitch the ship";
    EXPECT_GT(heaveHi - heaveLo, 1e-3f) << "the waves heave the ship";
    EXPECT_GT(sprayPoints, 10);
    EXPECT_EQ(sprayOffSurface, 0) << "bow spray starts on the sea's surface";
    EXPECT_GT(sprayOnWaves, sprayPoints / 4) << "bow spray starts on waves, not on flat water";

    // The queries and the sea's own height function agree around the ship.
    const dx::Vector3 centre = gameUnits[shipIndex].position;
    std::vector<float> points = seaPointsAround(centre, 120.0f, 7);
    const int count = int(points.size() / 3);
    unitSeaHeights(count, points.data());
    ASSERT_NE(emtSystem.seaHeightAt, nullptr);
    int wavy = 0;
    for (int i = 0; i < count; ++i) {
        const float x = points[i * 3], z = points[i * 3 + 2];
        const float sea = seaPlane.HeightAt(x, z);
        EXPECT_EQ(points[i * 3 + 1], sea) << "ships' sea at " << x << ", " << z;
        EXPECT_EQ(emtSystem.seaHeightAt(x, z), sea) << "emitters' sea at " << x << ", " << z;
        if (std::fabs(sea) > 0.01f) ++wavy;
    }
    EXPECT_GT(wavy, count / 2) << "the sea around the ship has waves";

    // The picture: the ship on the waves with its bow spray and wake, the smoke drawn too.
    ShowParticles = 1;
    follow();
    drawFrame();
    follow();
    save(drawFrame(), "yellow_sea_ship_on_the_waves");

    // The battle ends: the sea is released, and nothing rides it any more.
    app->endBattle();
    std::vector<float> after = seaPointsAround(centre, 120.0f, 7);
    unitSeaHeights(count, after.data());
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(after[i * 3 + 1], 0.0f) << "flat water after the battle at point " << i;
    EXPECT_EQ(emtSystem.seaHeightAt, nullptr);
}

// The game closed in the middle of a battle leaves its ships' queries on flat water, not on the sea it
// released.
TEST_F(BattleScene, ClosingTheGameInABattleLeavesTheQueriesFlat) {
    ASSERT_TRUE(loadBattle("1904_08_20_Korsakov"));
    pause(false);
    for (int frame = 0; frame < 10; ++frame)
        stepFrame();
    std::vector<float> points = seaPointsAround(gameUnits[0].position, 200.0f, 5);
    const int count = int(points.size() / 3);
    unitSeaHeights(count, points.data());
    int wavy = 0;
    for (int i = 0; i < count; ++i)
        wavy += std::fabs(points[i * 3 + 1]) > 0.01f;
    ASSERT_GT(wavy, 0) << "the battle's ships ride the drawn waves";
    ASSERT_NE(emtSystem.seaHeightAt, nullptr);

    plat::window::Message close;
    close.kind = plat::window::MessageKind::Close;
    app->HandleWindowMessage(close);
    unitSeaHeights(count, points.data());
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(points[i * 3 + 1], 0.0f) << "flat water after the game closed at point " << i;
    EXPECT_EQ(emtSystem.seaHeightAt, nullptr);
}
