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
        ASSERT_EQ(gametest::loadBattle(*app, "1904_08_10_YellowSea", clock, 900.0), "");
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
        clock.advance();
        app->FrameMove();
        app->RenderFrame();
        std::vector<std::uint32_t> px;
        std::uint32_t w = 0, h = 0;
        EXPECT_EQ(app->device->ReadBackBuffer(px, w, h), plat::D3D_OK);
        width = int(w);
        height = int(h);
        return px;
    }
    void send(plat::window::MessageKind kind, plat::window::Key key = plat::window::Key::Unknown) {
        plat::window::Message m;
        m.kind = kind;
        m.key = key;
        app->HandleWindowMessage(m);
    }
    void press(plat::window::Key key) {
        send(plat::window::MessageKind::KeyDown, key);
        send(plat::window::MessageKind::KeyUp, key);
    }
    // The pointer moved to the screen point, through the game's own message handler: the unit-state view
    // looks for the parts under it there.
    void moveTo(int x, int y) {
        plat::window::Message m;
        m.kind = plat::window::MessageKind::MouseMove;
        m.x = x, m.y = y;
        app->HandleWindowMessage(m);
    }
    // A notch of the wheel with Shift held, over the middle of the screen: away from the player (+1) the
    // view comes in, towards him it goes back.
    void wheel(int notches) {
        send(plat::window::MessageKind::KeyDown, plat::window::Key::LeftShift);
        plat::window::Message m;
        m.kind = plat::window::MessageKind::MouseWheel;
        m.wheel = notches * plat::window::kWheelDelta;
        m.x = width / 2, m.y = height / 2;
        app->HandleWindowMessage(m);
        send(plat::window::MessageKind::KeyUp, plat::window::Key::LeftShift);
    }
    void moveTo(const dx::Vector3& screen) { moveTo(int(screen.x), int(screen.y)); }
    // The unit-state view's sub-mode (0 rooms, 1 weapons, 2 machinery, 3 armour) by its key, F1 to F4; the
    // key of the mode shown would leave the view.
    void sub(int mode) {
        if (!unitStateView || !stateViewModes[mode])
            press(plat::window::Key(int(plat::window::Key::F1) + mode));
        ASSERT_EQ(unitStateView, 1);
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(stateViewModes[k] != 0, k == mode) << k;
    }
    // Where a world point lands on the screen.
    dx::Vector3 project(const dx::Vector3& p) const {
        dx::Viewport vp;
        vp.Width = std::uint32_t(width);
        vp.Height = std::uint32_t(height);
        return dx::Vec3Project(p, vp, gameCamera.projection, gameCamera.view, dx::MatrixIdentity());
    }

    // Each frame a tenth of a second, however long it takes to draw.
    gametest::FixedStepClock clock{0.1};
    std::optional<gametest::ScratchMainFolder> mainFolder;
    std::unique_ptr<cAppGame> app;
    int width = 0, height = 0;
};

TEST_F(OverlayBattle, TooltipsNameTheMountRoomAndPlateUnderTheMouseWithinTheirLines) {
    // The ship the battle opens on, paused, in the unit-state view.
    const int own = app->focusedUnit;
    ASSERT_GE(own, 0);
    cGameOneUnitData& u = gameUnits[own];
    ASSERT_EQ(u.side, playerSide);
    ASSERT_FALSE(u.weapons.empty());
    press(plat::window::Key::Pause);
    ASSERT_EQ(gameSpeed, 0.0f);
    frame();
    // A catalogue with long names: the title is cut at its line, never past it.
    const std::uint32_t weaponId = std::uint32_t(u.weapons[0].weaponId);
    weaponRec* rec = weaponLib.findWeapon(weaponId);
    ASSERT_NE(rec, nullptr);
    const weaponRec saved = *rec;
    for (auto* names : {&rec->names, &rec->thirdNames})
        for (std::string& n : *names)
            n = std::string(200, 'W') + " gun of the longest name";
    sub(1);
    for (int i = 0; i < 20; ++i)
        frame();
    const float course = u.physics.heading;
    const dx::Vector3 along{std::sin(course), 0, std::cos(course)};

    // A mount: the pointer over the first one it meets of those of that catalogue entry.
    unitTooltip t;
    int picked = -1;
    for (std::size_t k = 0; k < u.weapons.size() && picked < 0; ++k) {
        const cUnitWeapon& mount = u.weapons[k];
        if (std::uint32_t(mount.weaponId) != weaponId) continue;
        moveTo(project({mount.worldPosition[0], mount.worldPosition[1] + 1.5f, mount.worldPosition[2]}));
        for (int i = 0; i < u.pickList.count && picked < 0; ++i)
            if (u.pickList[i].mountIndex >= 0) picked = u.pickList[i].mountIndex;
    }
    ASSERT_GE(picked, 0) << "a mount under the mouse";
    buildUnitTooltip(own, t);
    EXPECT_EQ(std::strlen(t.title), std::size_t(unitTooltip::kLine - 1));
    EXPECT_EQ(std::string(t.title).substr(0, 200), std::string(200, 'W'));
    const cUnitWeapon& hit = u.weapons[std::size_t(picked)];
    if (hit.manned && !hit.outOfAction && !hit.hidden) {
        EXPECT_EQ(std::string(t.text).rfind("Ammunition: ", 0), 0u) << t.text;
        EXPECT_EQ(t.textColour, 0xffffff00u);
    }
    *rec = saved;

    // A room: the pointer along the middle of the hull until it is over one.
    sub(0);
    bool room = false;
    for (float s = -30.0f; s <= 30.0f && !room; s += 5.0f) {
        moveTo(project(u.position + along * s + dx::Vector3(0, 2, 0)));
        buildUnitTooltip(own, t);
        room = t.title[0] != '\0';
    }
    EXPECT_TRUE(room) << "a room or a device names itself";

    // An armour plate: the pointer along the hull at the waterline until it meets the belt.
    sub(3);
    bool plate = false;
    for (float s = -40.0f; s <= 40.0f && !plate; s += 5.0f)
        for (float up = 0.5f; up <= 4.0f && !plate; up += 1.5f) {
            moveTo(project(u.position + along * s + dx::Vector3(0, up, 0)));
            buildUnitTooltip(own, t);
            plate = t.title[0] != '\0';
        }
    ASSERT_TRUE(plate) << "the belt is met somewhere along the hull";
    EXPECT_NE(std::string(t.text).find(" mm"), std::string::npos) << t.text;

    // Nothing under the mouse: no tooltip in any sub-mode.
    moveTo(width / 2, 40);
    EXPECT_EQ(u.pickList.count, 0) << "the pointer is off the ship";
    for (int m = 0; m < 4; ++m) {
        sub(m);
        buildUnitTooltip(own, t);
        EXPECT_TRUE(t.empty()) << m;
    }
}

TEST_F(OverlayBattle, ABattleUnderWayShowsItsMarkersMinimapLogAndTooltip) {
    // The battle as it opens, the camera on the player's flagship pulled back by the wheel with Shift,
    // paused.
    frame();
    press(plat::window::Key::Pause);
    for (int k = 0; k < 10; ++k)
        wheel(-1);
    EXPECT_GT(vec3Length(gameCamera.eye - gameCamera.target), 700.0f);
    ASSERT_EQ(gameSpeed, 0.0f);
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

    // Own ships in view are marked and named in green, an ink nothing else on the screen has: a place of its
    // own for each ship, the places told apart by columns without it.
    std::vector<int> greenInColumn(std::size_t(width), 0);
    for (std::size_t i = 0; i < px.size(); ++i) {
        const std::uint32_t p = px[i];
        greenInColumn[i % std::size_t(width)] +=
            ((p >> 8) & 0xff) > 230 && ((p >> 16) & 0xff) < 40 && (p & 0xff) < 40;
    }
    int places = 0, ink = 0, gap = 0;
    for (int x = 0; x <= width; ++x) {
        const int n = x < width ? greenInColumn[std::size_t(x)] : 0;
        ink += n;
        gap = n > 0 ? 0 : gap + 1;
        // A place ends after 40 columns without green.
        if (gap == 40 || x == width) {
            places += ink >= 20;
            ink = 0;
        }
    }
    int ownInView = 0;
    for (int i = 0; i < unitCount; ++i) {
        const cGameOneUnitData& s = gameUnits[i];
        if (!s.active || s.side != playerSide || !s.inView) continue;
        const dx::Vector3 at = project(s.position);
        ownInView += at.z > 0 && at.z < 1 && at.x >= 0 && at.x < width && at.y >= 0 && at.y < height;
    }
    EXPECT_GE(ownInView, 3) << "own ships in view";
    EXPECT_GE(places, std::min(ownInView, 3))
        << "places marked in green, " << ownInView << " own ships in view";
    // The minimap's brass ring in the lower right corner.
    const std::uint32_t ring =
        px[std::size_t(height - 96) * std::size_t(width) + std::size_t(width - 96 + 92)];
    EXPECT_GT((ring >> 16) & 0xff, (ring & 0xff) + 40) << std::hex << ring;

    // The unit-state view of the ship the battle opens on (F2, its weapons): the tooltip of the mount under
    // the mouse.
    const int own = app->focusedUnit;
    ASSERT_GE(own, 0);
    const cGameOneUnitData& u = gameUnits[own];
    ASSERT_TRUE(u.selected);
    ASSERT_FALSE(u.weapons.empty());
    sub(1);
    for (int i = 0; i < 20; ++i)
        frame();
    const cUnitWeapon& m = u.weapons[0];
    moveTo(project({m.worldPosition[0], m.worldPosition[1] + 1.5f, m.worldPosition[2]}));
    const bool mountPicked = [&] {
        for (int i = 0; i < u.pickList.count; ++i)
            if (u.pickList[i].mountIndex >= 0) return true;
        return false;
    }();
    ASSERT_TRUE(mountPicked) << "the mount is under the mouse";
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
