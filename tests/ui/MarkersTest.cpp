// Ship markers drawn over a plain background and compared with their atlases: the brackets' style and
// spread for each state, the flag cell for each side and selection, the distance line; and the minimap of a
// battle built through the loader: marks, turn with the camera, wheel range and click-to-turn.
#include <cmath>

#include "common/engine/cGameCamera.h"
#include "common/sea/cGameEnvironment.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameBattleLoader.h"
#include "common/ships/gameCalendar.h"
#include "common/ships/gameSide.h"
#include "common/ships/libDevice.h"
#include "common/ships/libWeapons.h"
#include "game/ui/appGlobals.h"
#include "game/ui/cDXUIselect.h"
#include "game/ui/cGameMiniMap.h"
#include "tests/app/BattleState.h"
#include "tests/ships/ShipsTestSupport.h"
#include "tests/ui/UiTestFixture.h"

namespace {

using namespace uitest;

class Markers : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        if (!dev) return;
        marker.Create(dev);
    }
    void TearDown() override {
        marker.Release();
        UiTest::TearDown();
    }
    // One marker alone on the cleared screen.
    enginetest::Screen draw(const std::string& name, float x, float y, float w, float h, bool flag,
                            bool cell3, bool bright, int state, int flagIndex, float distance = 0.0f) {
        clear();
        sprite->Begin(plat::gfx::SPRITE_ALPHABLEND);
        marker.Render(sprite.get(), font(false), x, y, w, h, "Rurik", true, false, flag, cell3, bright, true,
                      state, flagIndex, distance, 1.0f);
        sprite->End();
        return shoot(name);
    }
    cDXUIselect marker;
};

TEST_F(Markers, BracketsTakeTheStyleOfTheStateAndSpreadBetweenThirtyTwoAndTwoHundredFiftySixPixels) {
    const Atlas atlas("select.tga");
    struct Case {
        int state;
        bool bright;
        float w, h;
        int halfW, halfH; // the brackets' spread from the centre
    } cases[] = {
        {0, false, 10, 8, 16, 16},  {1, false, 120, 60, 60, 30}, {2, false, 600, 90, 128, 45},
        {0, true, 64, 64, 32, 32},  {1, true, 40, 300, 20, 128}, {2, true, 4, 4, 16, 16},
        {7, false, 50, 50, 25, 25}, // a state past the three colours keeps the enemy's brackets
    };
    const int x = 320, y = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " bright " << c.bright << " w " << c.w);
        const enginetest::Screen s = draw("brackets_" + std::to_string(c.state) + (c.bright ? "b" : "") +
                                              "_" + std::to_string(int(c.w)),
                                          float(x), float(y), c.w, c.h, false, false, c.bright, c.state, 0);
        const int style = std::min(c.state, 2) + (c.bright ? 3 : 0);
        const int xs[4] = {x - c.halfW, x + c.halfW - 16, x - c.halfW, x + c.halfW - 16};
        const int ys[4] = {y - c.halfH, y - c.halfH, y + c.halfH - 16, y + c.halfH - 16};
        for (int corner = 0; corner < 4; ++corner) {
            float r[4];
            cDXUIselect::cornerRect(style, corner, r);
            expectTexelForPixel(s, atlas, xs[corner], ys[corner], int(r[0]), int(r[2]), 16, 16);
        }
    }
}

TEST_F(Markers, TheFlagShowsTheSideOnlyOnceTheShipIsKnownAndTheLeaderCellOnRequest) {
    const Atlas atlas("cflags.tga");
    struct Case {
        int state, flagIndex;
        bool cell3;
        int wantFlag, wantCell;
    } cases[] = {
        {1, 1, false, 1, 0}, // own ship, Russian
        {1, 1, true, 1, 3},  // own squadron leader
        {2, 2, false, 2, 0}, // a seen enemy, Japanese
        {2, 2, true, 2, 3},  // the enemy's flagship
        {0, 2, true, 0, 0},  // not yet made out: the unknown flag whatever the side
        {2, 14, false, 0,
         0}, // a side's flag byte past the atlas draws the unknown flag, not past the sprites
        {2, -3, true, 0, 0},
    };
    const float x = 300, y = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "state " << c.state << " flag " << c.flagIndex << " cell3 " << c.cell3);
        const enginetest::Screen s = draw("flag_" + std::to_string(c.state) + "_" +
                                              std::to_string(c.flagIndex) + (c.cell3 ? "_3" : ""),
                                          x, y, 40, 20, true, c.cell3, false, c.state, c.flagIndex);
        float r[4];
        cDXUIsideSign::cellRect(c.wantFlag, c.wantCell, r);
        // The flag stands on the text line, 12 pixels above the upper brackets.
        expectTexelForPixel(s, atlas, int(x) - 20, int(y) - 16 - 12, int(r[0]), int(r[2]), 18, 12);
    }
}

TEST_F(Markers, DistanceLinesInCablesAndMilesAndNoneWithoutADistance) {
    struct Case {
        float cables;
        const char* english;
        const char* russianUtf8;
    } cases[] = {{100.0f, "10.0 mi", "10.0 мл"},
                 {99.9f, "99.9 cab", "99.9 каб"},
                 {12.34f, "12.3 cab", "12.3 каб"},
                 {250.0f, "25.0 mi", "25.0 мл"}};
    char text[64];
    for (const Case& c : cases) {
        uiLanguage = 1;
        cDXUIselect::distanceText(c.cables, text, sizeof text);
        EXPECT_STREQ(text, c.english);
        uiLanguage = 0;
        cDXUIselect::distanceText(c.cables, text, sizeof text);
        EXPECT_EQ(plat::cp1251ToUtf8(text), c.russianUtf8);
    }
    uiLanguage = 1;
    // Below the lower brackets: ink in the state colour with a distance, nothing at zero or below.
    auto inkBelow = [&](float distance, const std::string& name) {
        const enginetest::Screen s = draw(name, 320, 200, 40, 40, false, false, false, 1, 0, distance);
        return inkBox(s, 300, 222, 380, 240,
                      [](std::uint32_t p) { return channelDistance(p, kBackground) > 60; });
    };
    const enginetest::Box shown = inkBelow(42.0f, "distance_shown");
    ASSERT_FALSE(shown.empty());
    EXPECT_GE(shown.left, 299);
    EXPECT_TRUE(inkBelow(0.0f, "distance_zero").empty());
    EXPECT_TRUE(inkBelow(-5.0f, "distance_negative").empty());
}

TEST_F(Markers, AReleasedMarkerDrawsNothing) {
    marker.Release();
    const enginetest::Screen s = draw("released", 320, 200, 80, 40, true, false, true, 1, 1, 30.0f);
    EXPECT_TRUE(inkBox(s, 0, 0, kWidth, kHeight, [](std::uint32_t p) { return p != kBackground; }).empty());
}

// The minimap of a battle built by the loader, on a screen of the application's size.
class MiniMapBattle : public ::testing::Test {
  protected:
    static constexpr int kW = 1280, kH = 720;
    static constexpr float kPi = 3.14159265f;

    void SetUp() override {
        td = std::make_unique<enginetest::TestDevice>(kW, kH);
        dev = td->device();
        if (!dev) GTEST_SKIP() << "no display";
        shipstest::mainFolder();
        const std::string main = TESSARIN_MAIN_DIR;
        savedUi = sysFiles.uiTexturesFolder;
        sysFiles.uiTexturesFolder = main + "models/UI/textures/";
        sysFiles.dataFolder = main + "data/";
        savedLanguage = uiLanguage;
        uiLanguage = 1;
        loadTextTable();
        shipstest::useMainFolderModels();
        static const bool catalogues =
            weaponLib.LoadData(main + "data/") && deviceLib.LoadDevices(main + "data/devices.dat");
        ASSERT_TRUE(catalogues);
        renderStates.Attach(dev);
        sprite = std::make_unique<plat::gfx::Sprite>(dev);
        ASSERT_TRUE(gameScenario.scnLoadDataScnFile(main + "scens/1904_08_14_Ulsan.scn"));
        gameSide::resetAll();
        gameBattleLoader loader(nullptr, nullptr);
        ASSERT_TRUE(loader.build(gameScenario));
        playerSide = std::int8_t(loader.playerSide);
        // The battle's light and visibility, as its loading sets them.
        gameEnvironment.UpdateSun(battleCalendar.universalTime());
        map.Create(dev, kW - 96.0f, kH - 96.0f, 192.0f, 192.0f);
    }
    void TearDown() override {
        gametest::resetBattleState();
        playerSide = -1;
        sysFiles.dataFolder = shipstest::dataFolder();
        if (!dev) return;
        map.Release();
        if (textFont) textFont->DeleteD3Dobj();
        textFont.reset();
        sprite.reset();
        renderStates.Attach(nullptr);
        texLib.Reset();
        sysFiles.uiTexturesFolder = savedUi;
        uiLanguage = savedLanguage;
        td.reset();
    }
    // The first two active ships of the player's side.
    void ownShips(int& a, int& b) const {
        a = b = -1;
        for (int i = 0; i < unitCount; ++i)
            if (gameUnits[i].active && gameUnits[i].side == playerSide) {
                if (a < 0)
                    a = i;
                else if (b < 0)
                    b = i;
            }
    }
    // The camera d metres behind the ship on the heading, at the ship's height, looking at it.
    static void lookAt(const cGameOneUnitData& ship, float heading, float d) {
        const plat::dx::Vector3 dir{std::sin(heading), 0.0f, std::cos(heading)};
        gameCamera.SetView(ship.position - dir * d, ship.position, {0, 1, 0});
    }

    std::unique_ptr<enginetest::TestDevice> td;
    plat::gfx::Device* dev = nullptr;
    std::unique_ptr<plat::gfx::Sprite> sprite;
    std::unique_ptr<gameD3Dfont> textFont;
    std::string savedUi;
    std::uint8_t savedLanguage = 0;
    cGameMiniMap map;
};

TEST_F(MiniMapBattle, ShipsSitWhereTheCameraSeesThemAndTheDiscTurnsAgainstItsHeading) {
    int a = -1, b = -1;
    ownShips(a, b);
    ASSERT_GE(b, 0) << "the player's side has two ships";
    map.FitRange(a);
    const float range = map.range;
    const float headings[] = {0.0f, 0.5f, kPi / 2, 2.5f, kPi, -2.2f, -kPi / 2};
    for (float h : headings) {
        SCOPED_TRACE(testing::Message() << "heading " << h);
        lookAt(gameUnits[a], h, 0.25f * range);
        ASSERT_NEAR(gameCamera.heading, h > kPi - 1e-4f ? -kPi : h, 1e-3f);
        map.Update(playerSide);
        // The ship looked at is straight up, a quarter of the way out.
        EXPECT_NEAR(map.markOffset[a][0], 0.0f, 0.05f);
        EXPECT_NEAR(map.markOffset[a][2], -22.0f, 0.05f);
        EXPECT_EQ(map.markCode[a], gameUnits[a].selected ? 3 : 1);
        EXPECT_EQ(map.markAlpha[a], 1.0f);
        // Another ship: right of the view to the right, ahead of the eye upwards, at its distance's share.
        const plat::dx::Vector3 d = gameUnits[b].position - gameCamera.eye;
        const float across = d.x * gameCamera.right.x + d.z * gameCamera.right.z;
        const float ahead = d.x * std::sin(h) + d.z * std::cos(h);
        const float scale = 88.0f / std::max(range, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
        EXPECT_NEAR(map.markOffset[b][0], across * scale, 0.05f);
        EXPECT_NEAR(map.markOffset[b][2], -ahead * scale, 0.05f);
        // The chart under the marks turns the other way, so north stays where it lies.
        const plat::dx::Matrix& t = map.sprites[cGameMiniMap::spriteBackground].transform;
        EXPECT_NEAR(std::remainder(std::atan2(t._12, t._11) + h, 2 * kPi), 0.0f, 1e-3f);
    }
    // Past the range a ship sits on the rim.
    map.range = 1000.0f;
    lookAt(gameUnits[a], 0.3f, 3000.0f);
    map.Update(playerSide);
    EXPECT_NEAR(std::hypot(map.markOffset[a][0], map.markOffset[a][2]), 88.0f, 0.05f);
    EXPECT_NEAR(map.markOffset[a][0], 0.0f, 0.05f);
}

TEST_F(MiniMapBattle, TheRangeFitsTheEnemyAndUnseenEnemiesLeaveNoMark) {
    int a = -1, b = -1;
    ownShips(a, b);
    ASSERT_GE(a, 0);
    float farthest = 0.0f;
    int enemies = 0;
    for (int i = 0; i < unitCount; ++i) {
        const cGameOneUnitData& u = gameUnits[i];
        if (!u.active || u.side == gameUnits[a].side) continue;
        ++enemies;
        const plat::dx::Vector3 d = u.position - gameUnits[a].position;
        farthest = std::max(farthest, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
    }
    ASSERT_GT(enemies, 0);
    map.FitRange(a);
    EXPECT_NEAR(map.range, cGameMiniMap::clampRange(1.1f * farthest), 1.0f);
    EXPECT_EQ(
        map.rangeText, "1R=" + [&] {
            char t[32];
            std::snprintf(t, sizeof t, "%0.1f", double(map.range * 0.0005399568f));
            return std::string(t);
        }() + " mi");
    for (int i = 0; i < unitCount; ++i) {
        if (gameUnits[i].active && gameUnits[i].side != playerSide && gameUnits[i].detectionLevel <= 0.0f) {
            EXPECT_EQ(map.markAlpha[i], 0.0f) << "ship " << i;
        }
    }
    map.FitRange(-1); // no ship: nothing changes
    EXPECT_NEAR(map.range, cGameMiniMap::clampRange(1.1f * farthest), 1.0f);

    // Drawn: the disc, the view sector and the own ships' marks, with the range in the corner.
    lookAt(gameUnits[a], 0.7f, 0.3f * map.range);
    map.Update(playerSide);
    textFont = std::make_unique<gameD3Dfont>("Arial Cyr", 10, 0);
    ASSERT_EQ(textFont->InitD3Dobj(dev, 96), plat::S_OK);
    ASSERT_EQ(textFont->RestoreD3Dobj(dev), plat::S_OK);
    dev->Clear(0, nullptr, plat::gfx::CLEAR_TARGET, 0xFF30506Eu, 1.0f, 0);
    map.Render(dev, sprite.get(), textFont.get());
    const enginetest::Screen s = enginetest::readScreen(dev);
    enginetest::saveScreen(s, "minimap_ulsan");
    const int cx = kW - 96, cy = kH - 96;
    // The own ship looked at: green mark ink straight up from the centre (its column mates may overlap it).
    const int mx = cx + int(std::lround(map.markOffset[a][0])) - 8,
              my = cy + int(std::lround(map.markOffset[a][2])) - 8;
    EXPECT_LT(std::abs(mx + 8 - cx), 2);
    EXPECT_LT(my + 8, cy - 20);
    int same = 0;
    for (int j = 2; j < 13; ++j)
        for (int i = 2; i < 13; ++i) {
            const std::uint32_t p = s.at(mx + i, my + j);
            const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            same += g > r + 60 && g > b + 60;
        }
    EXPECT_GT(same, 30) << "the own ship's mark";
    // The range text's yellow ink right-aligned at the disc's lower right.
    const enginetest::Box ink = inkBox(s, cx, cy + 76, kW, kH, [](std::uint32_t p) {
        return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) < 90;
    });
    ASSERT_FALSE(ink.empty());
    EXPECT_LE(ink.right, cx + 91);
}

TEST_F(MiniMapBattle, TheWheelChangesTheRangeWithinItsBoundsAndAClickTurnsTheCamera) {
    int a = -1, b = -1;
    ownShips(a, b);
    ASSERT_GE(a, 0);
    const float cx = kW - 96.0f, cy = kH - 96.0f;
    const float top = 1.3f * 22224.0f * gameEnvironment.visibility;
    ASSERT_GT(top, 555.6f);
    map.range = 10000.0f;
    std::uint8_t over = 0;
    EXPECT_TRUE(map.HandleMouse(wheel(int(cx) + 30, int(cy), 1), int(cx) + 30, int(cy), 1, &over));
    EXPECT_EQ(over, 1);
    EXPECT_NEAR(map.range, 10000.0f * (1 - 0.01852f), 0.01f);
    EXPECT_TRUE(map.HandleMouse(wheel(int(cx), int(cy) + 30, -3), int(cx), int(cy) + 30, -3, &over));
    EXPECT_NEAR(map.range, 10000.0f * (1 - 0.01852f) * (1 + 3 * 0.01852f), 0.05f);
    for (int k = 0; k < 400; ++k)
        map.HandleMouse(wheel(int(cx), int(cy), 5), int(cx), int(cy), 5, &over);
    EXPECT_FLOAT_EQ(map.range, 555.6f);
    for (int k = 0; k < 400; ++k)
        map.HandleMouse(wheel(int(cx), int(cy), -5), int(cx), int(cy), -5, &over);
    EXPECT_FLOAT_EQ(map.range, top);

    // Outside the disc, even inside its square, the mouse is someone else's.
    over = 0;
    EXPECT_FALSE(map.HandleMouse(wheel(int(cx) + 80, int(cy) + 80, 1), int(cx) + 80, int(cy) + 80, 1, &over));
    EXPECT_EQ(over, 0);

    // A click at a bearing on the disc turns the camera that way; the centre is left to the battle.
    map.range = 20000.0f;
    struct Click {
        int dx, dy;
        float turn; // of the camera's heading, radians clockwise
    } clicks[] = {{50, 0, kPi / 2}, {0, -60, 0.0f}, {-40, 0, -kPi / 2}, {30, -30, kPi / 4}};
    for (const Click& c : clicks) {
        SCOPED_TRACE(testing::Message() << "click " << c.dx << "," << c.dy);
        gameCamera.followMode = 0;
        gameCamera.SetView(gameUnits[a].position - plat::dx::Vector3(0, 0, 100) + plat::dx::Vector3(0, 30, 0),
                           gameUnits[a].position, {0, 1, 0});
        const float before = gameCamera.heading;
        const int x = int(cx) + c.dx, y = int(cy) + c.dy;
        EXPECT_TRUE(map.HandleMouse(press(x, y), x, y, 0, &over));
        EXPECT_NEAR(std::remainder(gameCamera.heading - before - c.turn, 2 * kPi), 0.0f, 0.03f);
    }
    const plat::dx::Vector3 eye = gameCamera.eye;
    EXPECT_FALSE(map.HandleMouse(press(int(cx) + 6, int(cy) - 6), int(cx) + 6, int(cy) - 6, 0, &over));
    EXPECT_EQ(gameCamera.eye.x, eye.x);
    EXPECT_EQ(gameCamera.eye.z, eye.z);
    // Any other message over the disc is taken, so it does not reach the battle under it.
    EXPECT_TRUE(map.HandleMouse(move(int(cx) + 20, int(cy)), int(cx) + 20, int(cy), 0, &over));
}

} // namespace
