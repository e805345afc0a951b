// The battle overlay: each ship's marker style by side, selection and detection; the lines at each end of
// a battle; the unit-state view's tooltip for a mount, a room and an armour plate found under a pick ray;
// and a battle under way drawn at 1600 x 900 by the game's own frame with labels, minimap, log and tooltip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "common/core/nameTables.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/ships/cGameHistory.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameSide.h"
#include "common/ships/libWeapons.h"
#include "game/app/cAppGame.h"
#include "game/app/overlayTexts.h"
#include "game/ui/appGlobals.h"
#include "tests/app/BattleState.h"
#include "tests/app/GameWithBattle.h"
#include "tests/app/ScratchMainFolder.h"
#include "tests/engine/Screenshots.h"

namespace dx = plat::dx;

namespace {

TEST(BattleOverlay, EachShipIsMarkedAsItsSideSelectionAndDetectionAllow) {
    struct Case {
        const char* what;
        bool own, selected;
        float detection;
        bool leader, focusTarget, distanceMode;
        bool drawn, name, flag, flagCell3, bright, distance;
        int state;
        float alpha;
        bool full;
    } cases[] = {
        {"own, selected", true, true, 0.0f, false, false, true, true, true, true, false, true, false, 1, 1.0f,
         true},
        {"own leader", true, false, 0.0f, true, false, false, true, true, true, true, false, true, 1, 1.0f,
         true},
        {"enemy undetected", false, false, 0.0f, true, true, true, false, false, false, false, false, false,
         0, 1.0f, false},
        {"enemy faint", false, false, 0.3f, true, false, true, true, false, false, false, false, true, 0,
         0.3f, false},
        {"enemy 0.6", false, false, 0.6f, true, false, false, true, true, false, false, false, false, 0, 0.6f,
         false},
        {"enemy 0.8 targeted", false, false, 0.8f, true, true, true, true, true, true, false, true, true, 2,
         0.8f, false},
        {"enemy 0.95 flagship", false, false, 0.95f, true, false, false, true, true, true, true, false, false,
         2, 0.95f, true},
        {"enemy 0.95 private ship", false, true, 0.95f, false, false, false, true, true, true, false, false,
         false, 2, 0.95f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const shipLabelStyle s =
            shipLabelFor(c.own, c.selected, c.detection, c.leader, c.focusTarget, c.distanceMode);
        EXPECT_EQ(s.drawn, c.drawn);
        if (!c.drawn) continue;
        EXPECT_TRUE(s.brackets);
        EXPECT_EQ(s.name, c.name);
        EXPECT_EQ(s.flag, c.flag);
        EXPECT_EQ(s.flagCell3, c.flagCell3);
        EXPECT_EQ(s.bright, c.bright);
        EXPECT_EQ(s.distance, c.distance);
        EXPECT_EQ(s.state, c.state);
        EXPECT_FLOAT_EQ(s.alpha, c.alpha);
        EXPECT_EQ(s.fullLabel, c.full);
    }
}

TEST(BattleOverlay, EachEndOfABattleHasItsOwnColourAndLine) {
    const std::string saved = sysFiles.dataFolder;
    sysFiles.dataFolder = std::string(TESSARIN_MAIN_DIR) + "data/";
    const std::uint8_t language = uiLanguage;
    uiLanguage = 1;
    loadTextTable();
    struct Case {
        bool enemyGone, ownGone;
        std::uint32_t colour;
        const char* line;
    } cases[] = {{true, false, 0xffffff00u, "The enemy is sunk or has left the field"},
                 {true, true, 0xffffff00u, "The enemy is sunk or has left the field"},
                 {false, true, 0xffffa050u, "Our ships are sunk or have left the field"},
                 {false, false, 0xffd0d0d0u, "The squadrons have lost sight of each other"}};
    EXPECT_EQ(getUIText(74), "The battle is over");
    for (const Case& c : cases) {
        const battleEndLines end = battleEndLinesFor(c.enemyGone, c.ownGone);
        EXPECT_EQ(end.colour, c.colour);
        EXPECT_EQ(getUIText(end.secondText), c.line);
    }
    uiLanguage = language;
    loadTextTable();
    sysFiles.dataFolder = saved;
}

// The Yellow Sea battle loaded through the game's menus and loader, in a 1600 x 900 window.
class OverlayBattle : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!plat::window::initVideo()) GTEST_SKIP() << "no display";
        mainFolder.emplace("overlay-main", std::initializer_list<const char*>{"models", "data", "effects",
                                                                              "scens", "datasea"});
        uiLanguage = 1;
        app = gametest::startGame(1600, 900);
        ASSERT_NE(app, nullptr);
        ShowFog = ShowParticles = ShowReflection = ShowShadow = 1;
        ShowSubheight = 0;
        ShowMarkers = 1;
        ASSERT_TRUE(gametest::loadBattle(*app, "1904_08_10_YellowSea", 900.0)) << "the battle did not load";
    }
    void TearDown() override {
        unitStateView = 0;
        for (std::uint8_t& m : stateViewModes)
            m = 0;
        gametest::closeGame(app);
        gametest::resetBattleState();
        mainFolder.reset();
    }
    std::vector<std::uint32_t> frame() {
        app->FrameMove();
        app->RenderFrame();
        std::vector<std::uint32_t> px;
        std::uint32_t w = 0, h = 0;
        EXPECT_EQ(app->device->ReadBackBuffer(px, w, h), plat::D3D_OK);
        width = int(w);
        height = int(h);
        return px;
    }
    // The parts of the ship under a pick ray through the screen point, as the mouse of the unit-state
    // view finds them.
    bool pick(int ship, int x, int y) {
        dx::Vector3 direction, origin;
        gameCamera.GetPickRay(direction, origin, float(x), float(y));
        direction = dx::Vec3Normalize(direction);
        const float length = 1000.0f;
        const bool visuals = stateViewModes[2] != 0, mountsOnly = stateViewModes[1] != 0, mountsAll = false;
        gameUnits[ship].pickList.clear();
        return gameUnits[ship].intersectRayParts(&length, &direction, &origin, &gameUnits[ship].pickList,
                                                 &visuals, &mountsOnly, &mountsAll);
    }
    // Where a world point lands on the screen.
    dx::Vector3 project(const dx::Vector3& p) const {
        dx::Viewport vp;
        vp.Width = std::uint32_t(width);
        vp.Height = std::uint32_t(height);
        return dx::Vec3Project(p, vp, gameCamera.projection, gameCamera.view, dx::MatrixIdentity());
    }
    void sub(int mode) {
        for (int k = 0; k < 4; ++k)
            stateViewModes[k] = k == mode;
    }

    std::optional<gametest::ScratchMainFolder> mainFolder;
    std::unique_ptr<cAppGame> app;
    int width = 0, height = 0;
};

TEST_F(OverlayBattle, TooltipsNameTheMountRoomAndPlateUnderTheMouseWithinTheirLines) {
    // The player's first ship, seen from abeam in the unit-state view.
    int own = -1;
    for (int i = 0; i < unitCount && own < 0; ++i)
        if (gameUnits[i].active && gameUnits[i].side == playerSide && !gameUnits[i].weapons.empty()) own = i;
    ASSERT_GE(own, 0);
    cGameOneUnitData& u = gameUnits[own];
    gameSpeed = 0.0f;
    frame();
    // A catalogue with long names: the title is cut at its line, never past it.
    const std::uint32_t weaponId = std::uint32_t(u.weapons[0].weaponId);
    weaponRec* rec = weaponLib.findWeapon(weaponId);
    ASSERT_NE(rec, nullptr);
    const weaponRec saved = *rec;
    for (auto* names : {&rec->names, &rec->thirdNames})
        for (std::string& n : *names)
            n = std::string(200, 'W') + " gun of the longest name";

    // A mount: the ray straight down onto it.
    sub(1);
    const cUnitWeapon& mount = u.weapons[0];
    const dx::Vector3 top{mount.worldPosition[0], mount.worldPosition[1] + 60.0f, mount.worldPosition[2]};
    const dx::Vector3 down{0, -1, 0};
    const float length = 1000.0f;
    const bool no = false, yes = true;
    u.pickList.clear();
    ASSERT_TRUE(u.intersectRayParts(&length, &down, &top, &u.pickList, &no, &yes, &no));
    unitTooltip t;
    buildUnitTooltip(own, t);
    const int picked = [&] {
        for (int i = 0; i < u.pickList.count; ++i)
            if (u.pickList[i].mountIndex >= 0) return u.pickList[i].mountIndex;
        return -1;
    }();
    ASSERT_GE(picked, 0);
    EXPECT_EQ(std::strlen(t.title), std::size_t(unitTooltip::kLine - 1));
    EXPECT_EQ(std::string(t.title).substr(0, 200), std::string(200, 'W'));
    const cUnitWeapon& hit = u.weapons[std::size_t(picked)];
    if (hit.manned && !hit.outOfAction && !hit.hidden) {
        EXPECT_EQ(std::string(t.text).rfind("Ammunition: ", 0), 0u) << t.text;
        EXPECT_EQ(t.textColour, 0xffffff00u);
    }
    *rec = saved;

    // A room: the ray down through the middle of the hull.
    sub(0);
    const dx::Vector3 above = u.position + dx::Vector3(0, 40, 0);
    u.pickList.clear();
    ASSERT_TRUE(u.intersectRayParts(&length, &down, &above, &u.pickList, &no, &no, &no));
    buildUnitTooltip(own, t);
    EXPECT_NE(t.title[0], '\0') << "a room or a device names itself";

    // An armour plate: rays from abeam at the waterline along the hull until one meets the belt.
    sub(3);
    const float course = u.physics.heading;
    const dx::Vector3 across{std::cos(course), 0, -std::sin(course)},
        along{std::sin(course), 0, std::cos(course)};
    bool plate = false;
    for (float s = -40.0f; s <= 40.0f && !plate; s += 5.0f)
        for (float up = 0.5f; up <= 4.0f && !plate; up += 1.5f) {
            const dx::Vector3 from = u.position + across * 60.0f + along * s + dx::Vector3(0, up, 0);
            const dx::Vector3 in = -across;
            u.pickList.clear();
            u.intersectRayParts(&length, &in, &from, &u.pickList, &no, &no, &no);
            buildUnitTooltip(own, t);
            plate = t.title[0] != '\0';
        }
    ASSERT_TRUE(plate) << "the belt is met somewhere along the hull";
    EXPECT_NE(std::string(t.text).find(" mm"), std::string::npos) << t.text;

    // Nothing under the mouse: no tooltip.
    u.pickList.clear();
    for (int m = 0; m < 4; ++m) {
        sub(m);
        buildUnitTooltip(own, t);
        EXPECT_TRUE(t.empty());
    }
}

TEST_F(OverlayBattle, ABattleUnderWayShowsItsMarkersMinimapLogAndTooltip) {
    // Abeam of the Russian line's third ship, 3 km off and 60 m up, the battle still.
    const cGameOneUnitData& mid = gameUnits[2];
    ASSERT_TRUE(mid.active);
    const float course = mid.physics.heading;
    const dx::Vector3 across{std::cos(course), 0, -std::sin(course)};
    gameCamera.SetView(mid.position + across * 3000.0f + dx::Vector3(0, 60, 0), mid.position, {0, 1, 0});
    gameSpeed = 0.0f;
    // Detection is taken by the battle's own timer once contacts are built; here the enemy is made out
    // at the levels that show each style.
    const float levels[] = {0.3f, 0.6f, 0.8f, 0.95f};
    int k = 0;
    for (int i = 0; i < unitCount; ++i)
        if (gameUnits[i].active && gameUnits[i].side != playerSide)
            gameUnits[i].detectionLevel = levels[k++ % 4];
    // A line for the log, as the gunnery reports a hit.
    gameDateTime when;
    when.hour = 13;
    when.minute = 5;
    gameHistory.addHitEvent(0, 2, 0, when);
    std::vector<std::uint32_t> px;
    for (int i = 0; i < 3; ++i)
        px = frame();
    enginetest::saveScreenshotPixels(px, std::uint32_t(width), std::uint32_t(height), "battle_overlay");

    // Own ships in view carry green names.
    int green = 0;
    for (std::uint32_t p : px)
        green += ((p >> 8) & 0xff) > 230 && ((p >> 16) & 0xff) < 40 && (p & 0xff) < 40;
    EXPECT_GT(green, 200) << "green label ink";
    // The minimap's brass ring in the lower right corner.
    const std::uint32_t ring =
        px[std::size_t(height - 96) * std::size_t(width) + std::size_t(width - 96 + 92)];
    EXPECT_GT((ring >> 16) & 0xff, (ring & 0xff) + 40) << std::hex << ring;

    // The unit-state view: the tooltip of the mount under the mouse.
    int own = -1;
    for (int i = 0; i < unitCount && own < 0; ++i)
        if (gameUnits[i].active && gameUnits[i].side == playerSide && !gameUnits[i].weapons.empty()) own = i;
    ASSERT_GE(own, 0);
    app->focusedUnit = own;
    gameUnits[own].selected = 1;
    unitStateView = 1;
    sub(1);
    const cGameOneUnitData& u = gameUnits[own];
    gameCamera.SetView(u.position + across * 120.0f + dx::Vector3(0, 40, 0), u.position, {0, 1, 0});
    frame();
    const cUnitWeapon& m = u.weapons[0];
    const dx::Vector3 at = project({m.worldPosition[0], m.worldPosition[1] + 1.5f, m.worldPosition[2]});
    app->lastMouseX = int(at.x);
    app->lastMouseY = int(at.y);
    ASSERT_TRUE(pick(own, app->lastMouseX, app->lastMouseY)) << "the mount is under the mouse";
    px = frame();
    enginetest::saveScreenshotPixels(px, std::uint32_t(width), std::uint32_t(height), "unit_state_tooltip");
    unitTooltip t;
    buildUnitTooltip(own, t);
    ASSERT_FALSE(t.empty());
    // The title's white ink just above the mouse.
    int white = 0;
    for (int y = std::max(0, app->lastMouseY - 60); y < app->lastMouseY; ++y)
        for (int x = app->lastMouseX; x < std::min(width, app->lastMouseX + 200); ++x)
            white += (px[std::size_t(y) * std::size_t(width) + std::size_t(x)] & 0xffffff) == 0xffffff;
    EXPECT_GT(white, 20);
}

} // namespace
