// The battle's keyboard, mouse, camera and HUD pages, driven as the window would drive them: key and mouse
// messages through the game's own message handler, on the Ulsan battle loaded through its menus and loader,
// drawn on the test display so that picking meets the ships as they are drawn.
#include "common/core/CD3DApplication.h"
#include "common/core/cSysFiles.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/gameD3Dfont.h"
#include "common/engine/cRenderStates.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cGameEnvironment.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/gameSide.h"
#include "common/ships/gameSquad.h"
#include "common/ships/libWeapons.h"
#include "game/app/cAppGame.h"
#include "game/ui/appGlobals.h"
#include "platform/window/Window.h"
#include "tests/app/GameWithBattle.h"
#include "tests/app/ScratchMainFolder.h"
#include "tests/engine/Screenshots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace dx = plat::dx;
using plat::window::Key;
using plat::window::Message;
using plat::window::MessageKind;

namespace {

constexpr std::uint32_t kShift = 1, kCtrl = 2;

class BattleInput : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!plat::window::initVideo()) GTEST_SKIP() << "no display";
        mainFolder.emplace("input-main", std::initializer_list<const char*>{"models", "data", "effects",
                                                                            "scens", "datasea"});
        app = gametest::startGame(960, 540);
        ASSERT_NE(app, nullptr);
        ASSERT_EQ(gametest::loadBattle(*app, "1904_08_14_Ulsan", clock, 900.0), "");
        for (int i = 0; i < unitCount; ++i)
            if (gameUnits[i].active) (gameUnits[i].side == playerSide ? own : enemy).push_back(i);
        ASSERT_GE(own.size(), 3u);
        ASSERT_GE(enemy.size(), 1u);
    }
    void TearDown() override {
        unitStateView = 0;
        targetPickMode = squadJoinMode = 0;
        navigationMode = 0;
        gametest::closeGame(app);
        gameSide::resetAll();
        mainFolder.reset();
    }

    void send(MessageKind kind, Key key = Key::Unknown) {
        Message m;
        m.kind = kind;
        m.key = key;
        app->HandleWindowMessage(m);
    }
    // A key pressed and released with the modifiers held around it, as the keyboard sends them.
    void press(Key key, std::uint32_t mods = 0) {
        if (mods & kShift) send(MessageKind::KeyDown, Key::LeftShift);
        if (mods & kCtrl) send(MessageKind::KeyDown, Key::LeftControl);
        send(MessageKind::KeyDown, key);
        send(MessageKind::KeyUp, key);
        if (mods & kCtrl) send(MessageKind::KeyUp, Key::LeftControl);
        if (mods & kShift) send(MessageKind::KeyUp, Key::LeftShift);
    }
    void mouse(MessageKind kind, int x, int y, std::uint32_t button = 0) {
        Message m;
        m.kind = kind;
        m.x = x, m.y = y;
        m.button = button;
        app->HandleWindowMessage(m);
    }
    void click(int x, int y, std::uint32_t mods = 0) {
        if (mods & kShift) send(MessageKind::KeyDown, Key::LeftShift);
        mouse(MessageKind::MouseMove, x, y);
        mouse(MessageKind::ButtonDown, x, y, plat::window::kButtonLeft);
        mouse(MessageKind::ButtonUp, x, y, plat::window::kButtonLeft);
        if (mods & kShift) send(MessageKind::KeyUp, Key::LeftShift);
    }
    void drag(int x0, int y0, int x1, int y1, std::uint32_t mods = 0, bool shoot = false) {
        if (mods & kShift) send(MessageKind::KeyDown, Key::LeftShift);
        mouse(MessageKind::MouseMove, x0, y0);
        mouse(MessageKind::ButtonDown, x0, y0, plat::window::kButtonLeft);
        mouse(MessageKind::MouseMove, (x0 + x1) / 2, (y0 + y1) / 2);
        mouse(MessageKind::MouseMove, x1, y1);
        if (shoot) {
            app->RenderFrame();
            enginetest::saveScreenshot(app->device, "selection-frame");
        }
        mouse(MessageKind::ButtonUp, x1, y1, plat::window::kButtonLeft);
        if (mods & kShift) send(MessageKind::KeyUp, Key::LeftShift);
    }
    // One tick of a step of the clock and its drawing.
    void frame() {
        clock.advance();
        app->FrameMove();
        app->RenderFrame();
    }
    // Ticks until the battle clock has run on by the seconds, within twice the ticks that take at the game's
    // speed. Nothing is drawn: the battle and its panels move on as under drawn frames.
    void run(float seconds) {
        ASSERT_GT(gameSpeed, 0.0f) << "the battle clock stands still";
        const float end = battleTime + seconds;
        const int limit = 2 * clock.framesFor(seconds / gameSpeed);
        for (int k = 0; battleTime < end; ++k) {
            ASSERT_LT(k, limit) << "the battle clock did not run on " << seconds << " s in " << limit
                                << " ticks (at " << battleTime << " s)";
            clock.advance();
            app->FrameMove();
        }
    }
    // The free camera (no framing of the focused ship) looking at the point from the side at a distance.
    // The free camera looks at a point from the given bearing (radians from +x towards +z).
    void freeCameraOn(const dx::Vector3& point, float distance, float height, float bearing = -0.7853982f) {
        // Away from the edges, which scroll the free camera.
        mouse(MessageKind::MouseMove, int(app->backBufferDesc.width) / 2,
              int(app->backBufferDesc.height) / 2);
        if (gameCamera.lookAtFocused) press(Key::F8);
        ASSERT_EQ(gameCamera.lookAtFocused, 0);
        gameCamera.SetView(
            point + dx::Vector3{distance * std::cos(bearing), height, distance * std::sin(bearing)}, point,
            {0, 1, 0});
        frame();
    }
    // Where a ship's middle, a few metres above its waterline, is drawn; false when off the screen.
    bool onScreen(int ship, int& x, int& y) const {
        const dx::Vector3 p = gameUnits[ship].position + dx::Vector3{0, 3.0f, 0};
        const dx::Vector4 c = dx::Vec3Transform(p, gameCamera.viewProj);
        if (c.w <= 0) return false;
        const float w = float(app->backBufferDesc.width), h = float(app->backBufferDesc.height);
        x = int((c.x / c.w * 0.5f + 0.5f) * w);
        y = int((0.5f - c.y / c.w * 0.5f) * h);
        return x > 0 && y > 0 && x < int(w) && y < int(h);
    }
    // The pointer moved over the ship as a player moves it: near where the ship is drawn until the ship is
    // the one under it (a small, rolling ship far off may show water at its very middle).
    // As a player turns the view until no other ship stands between him and the one he wants: how the ships
    // lie after a loaded machine's long frames differs from run to run.
    bool viewAndHover(int ship, int& x, int& y, float distance, float height) {
        for (int k = 0; k < 8; ++k) {
            freeCameraOn(gameUnits[ship].position, distance, height, -0.7853982f + 0.7853982f * float(k));
            if (hoverOver(ship, x, y)) return true;
        }
        return false;
    }
    bool hoverOver(int ship, int& x, int& y) {
        int cx = 0, cy = 0;
        if (!onScreen(ship, cx, cy)) return false;
        for (int dy : {0, -4, 4, -8, 8, -12})
            for (int dx : {0, -10, 10, -20, 20}) {
                x = cx + dx, y = cy + dy;
                mouse(MessageKind::MouseMove, x, y);
                if (app->pickRayHull() == ship) return true;
            }
        return false;
    }
    dx::Vector3 centreOf(const std::vector<int>& ships) const {
        dx::Vector3 c{0, 0, 0};
        for (int i : ships)
            c += gameUnits[i].position;
        return c * (1.0f / float(ships.size()));
    }
    std::vector<int> selected() const {
        std::vector<int> out;
        for (int i = 0; i < unitCount; ++i)
            if (gameUnits[i].selected) out.push_back(i);
        return out;
    }
    const hudTextSlot* findSlot(const std::string& text) const {
        for (int i = 0; i < kHudTextSlots && app->unitPageText[i].used; ++i)
            if (app->unitPageText[i].text.find(text) != std::string::npos) return &app->unitPageText[i];
        return nullptr;
    }
    int usedSlots(const std::unique_ptr<hudTextSlot[]>& page) const {
        int n = 0;
        while (n < kHudTextSlots && page[n].used)
            ++n;
        return n;
    }

    // Each frame a tenth of a second, however long it takes to draw.
    gametest::FixedStepClock clock{0.1};
    std::optional<gametest::ScratchMainFolder> mainFolder;
    std::unique_ptr<cAppGame> app;
    std::vector<int> own, enemy;
};

// The battle opens on the player's ship: after the first frames the camera looks at it. The point it looks
// at slides along her length with the bearing she is seen on, so the middle of the view is somewhere between
// her bow and her stern as drawn, however she has turned in the opening's frames.
TEST_F(BattleInput, TheCameraFramesThePlayersShipAtTheStart) {
    ASSERT_GE(app->focusedUnit, 0);
    frame();
    frame();
    const cGameOneUnitData& u = gameUnits[app->focusedUnit];
    const float w = float(app->backBufferDesc.width), h = float(app->backBufferDesc.height);
    float xs[2] = {}, ys[2] = {};
    for (int end = 0; end < 2; ++end) {
        const float along = (end == 0 ? 1.0f : -1.0f) * u.physics.halfLength;
        const dx::Vector3 p = u.position + dx::Vector3{std::sin(u.physics.heading) * along, 3.0f,
                                                       std::cos(u.physics.heading) * along};
        const dx::Vector4 c = dx::Vec3Transform(p, gameCamera.viewProj);
        ASSERT_GT(c.w, 0.0f) << "her " << (end == 0 ? "bow" : "stern") << " is behind the eye";
        xs[end] = (c.x / c.w * 0.5f + 0.5f) * w;
        ys[end] = (0.5f - c.y / c.w * 0.5f) * h;
    }
    EXPECT_GE(w / 2, std::min(xs[0], xs[1]) - w / 16) << "bow at " << xs[0] << ", stern at " << xs[1];
    EXPECT_LE(w / 2, std::max(xs[0], xs[1]) + w / 16) << "bow at " << xs[0] << ", stern at " << xs[1];
    EXPECT_NEAR((ys[0] + ys[1]) / 2, h / 2, h / 8);
    enginetest::saveScreenshot(app->device, "battle-start");
}

TEST_F(BattleInput, KeysChangeSpeedCameraSelectionAndOrdersAsTheTableSays) {
    // Speed ladder up from a pause and down to a real pause.
    press(Key::Pause);
    EXPECT_EQ(gameSpeed, 0.0f);
    const float up[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 8.0f};
    for (float expected : up) {
        press(Key::Home, kCtrl);
        EXPECT_FLOAT_EQ(gameSpeed, expected);
    }
    const float down[] = {4.0f, 2.0f, 1.0f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.0f, 0.0f};
    for (float expected : down) {
        press(Key::End, kCtrl);
        EXPECT_FLOAT_EQ(gameSpeed, expected);
    }
    EXPECT_EQ(gameSpeed, 0.0f) << "Ctrl+End reaches a real pause";
    while (gameSpeed < 4.0f)
        press(Key::Home, kCtrl);
    ASSERT_EQ(gameSpeed, 4.0f);
    press(Key::Pause);
    EXPECT_EQ(gameSpeed, 0.0f);
    press(Key::Pause);
    EXPECT_EQ(gameSpeed, 1.0f);

    // Toggles: a table of key, modifiers and the switch it flips.
    struct Toggle {
        Key key;
        std::uint32_t mods;
        std::uint8_t* flag;
    } toggles[] = {
        {Key::S, kShift | kCtrl, &wireframeView},
        {Key::W, kShift | kCtrl, &seaVisible},
        {Key::F, kShift, &ShowFog},
        {Key::F, kShift | kCtrl, &ShowParticles},
        {Key::R, kShift | kCtrl, &ShowReflection},
        {Key::U, kShift | kCtrl, &drawHulls},
        {Key::Y, kShift | kCtrl, &drawMounts},
        {Key::F9, kCtrl, &app->statsPageShown},
        {Key::F9, 0, &ShowMarkers},
        {Key::F10, 0, &ArcadeMode},
        {Key::F6, 0, &gameCamera.moveWithShip},
        {Key::F8, 0, &gameCamera.lookAtFocused},
    };
    for (const Toggle& t : toggles) {
        const std::uint8_t before = *t.flag;
        press(t.key, t.mods);
        EXPECT_EQ(*t.flag, before ? 0 : 1) << plat::window::keyName(t.key) << " mods " << t.mods;
        press(t.key, t.mods);
        EXPECT_EQ(*t.flag, before) << plat::window::keyName(t.key) << " mods " << t.mods;
    }
    // A key with modifiers the table does not name does nothing.
    const std::uint8_t wire = wireframeView;
    press(Key::S);
    press(Key::S, kCtrl);
    EXPECT_EQ(wireframeView, wire);

    // Ship orders (F11 switches from the squadron's, which a squadron leader starts with).
    if (navigationMode != 0) press(Key::F11);
    ASSERT_EQ(navigationMode, 0);
    // Ctrl+A selects the whole side; Tab steps the focus to the next own ship.
    press(Key::A, kCtrl);
    EXPECT_EQ(selected(), own);
    const int first = own[0];
    // Tab to the first ship, which it selects alone.
    for (int k = 0; k < unitCount && (app->focusedUnit != first || selected().size() != 1); ++k)
        press(Key::Tab);
    ASSERT_EQ(app->focusedUnit, first);
    ASSERT_EQ(selected(), std::vector<int>{first});
    press(Key::Tab);
    EXPECT_EQ(app->focusedUnit, own[1]);
    press(Key::Tab, kCtrl);
    EXPECT_EQ(app->focusedUnit, own[0]);
    press(Key::Period);
    EXPECT_EQ(app->focusedUnit, own[1]);
    press(Key::Comma);
    EXPECT_EQ(app->focusedUnit, own[0]);

    // Orders of the selected ship: speed and course steps, stop, gun fire and groups.
    cGameOneUnitData& u = gameUnits[first];
    const std::size_t logged = testsupport::readWholeFile(sysFiles.logFilePath).size();
    const float telegraph = u.devices.engineTelegraph;
    press(Key::Down, kShift); // full astern
    EXPECT_LT(u.devices.engineTelegraph, telegraph);
    press(Key::Num0);
    EXPECT_NEAR(u.physics.speedOrder, 0.0f, 0.01f);
    const float course = u.physics.courseOrder;
    press(Key::Right);
    EXPECT_NEAR(normalizeAnglePi(u.physics.courseOrder - course, true), 0.19634955f, 1e-3f);
    // Each order by key is a line of the log, in the words the panels' clicks write.
    {
        const std::string lines = testsupport::readWholeFile(sysFiles.logFilePath).substr(logged);
        const std::string ship = "order: ship " + std::to_string(first);
        char ordered[64];
        std::snprintf(ordered, sizeof ordered, " engines %.1f\n", double(u.devices.engineTelegraph));
        EXPECT_NE(lines.find(ship + ordered), std::string::npos) << lines;
        std::snprintf(ordered, sizeof ordered, " course %.1f\n", double(u.physics.courseOrder * 57.29578f));
        EXPECT_NE(lines.find(ship + ordered), std::string::npos) << lines;
    }
    ASSERT_TRUE(u.gunnery.usableGuns);
    const std::uint8_t gunFire = u.gunnery.gunFire;
    press(Key::A);
    EXPECT_NE(u.gunnery.gunFire, gunFire);
    const std::uint8_t group1 = u.gunnery.gunGroupFire[0];
    press(Key::Num3, kShift); // a digit with Shift does nothing
    EXPECT_EQ(u.gunnery.gunGroupFire[0], group1);
    if (u.gunnery.usableGunClass[0]) {
        press(Key::Num3);
        EXPECT_NE(u.gunnery.gunGroupFire[0], group1);
    }

    // G enters target pick mode for a ship with mounts and leaves it again.
    press(Key::G);
    EXPECT_EQ(targetPickMode, 1);
    press(Key::G);
    EXPECT_EQ(targetPickMode, 0);
    EXPECT_EQ(app->targetUnit, -1);

    // Squadron orders: the speed has a top, the course wraps.
    press(Key::F11);
    ASSERT_EQ(navigationMode, 1);
    gameSquad* squad = squadOf(first);
    ASSERT_NE(squad, nullptr);
    for (int i = 0; i < 200; ++i)
        press(Key::Up);
    float slowest = FLT_MAX;
    for (int k = 0; k < squad->count; ++k)
        slowest = std::min(slowest, gameUnits[squad->members[k]].physics.maxSpeedAhead);
    EXPECT_LE(squad->speed, std::max(slowest, 0.5144445f) + 1e-3f);
    squad->course = 3.1f;
    const std::size_t squadLogged = testsupport::readWholeFile(sysFiles.logFilePath).size();
    press(Key::Right);
    EXPECT_LT(squad->course, -2.9f);
    press(Key::Down);
    {
        const std::string lines = testsupport::readWholeFile(sysFiles.logFilePath).substr(squadLogged);
        EXPECT_NE(lines.find("order: squadron course 188.9\n"), std::string::npos) << lines;
        EXPECT_NE(lines.find("order: squadron speed "), std::string::npos) << lines;
    }
    press(Key::F11);
    EXPECT_EQ(navigationMode, 0);

    // While the sound options are open (their corner button) no key-down acts, but a released Ctrl still
    // clears.
    click(int(app->backBufferDesc.width) - 16, 32 + 16);
    ASSERT_TRUE(app->battleOptionsOpen);
    press(Key::Pause);
    EXPECT_EQ(gameSpeed, 1.0f);
    send(MessageKind::KeyDown, Key::LeftControl);
    EXPECT_EQ(app->ctrlDown, 1);
    send(MessageKind::KeyUp, Key::LeftControl);
    EXPECT_EQ(app->ctrlDown, 0);
    {
        const uiRect close = app->soundOptions.close.hitRect;
        click(int((close.left + close.right) / 2), int((close.top + close.bottom) / 2));
        ASSERT_FALSE(app->battleOptionsOpen);
    }

    // Ctrl held while the window loses the focus does not stick.
    send(MessageKind::KeyDown, Key::LeftControl);
    send(MessageKind::Deactivate);
    EXPECT_EQ(app->ctrlDown, 0);
    send(MessageKind::Activate);

    // PageDown in the flooding view, Ctrl steps by 15 and stops at 9984.
    press(Key::F1);
    ASSERT_EQ(unitStateView, 1);
    gameUnits[app->focusedUnit].physics.distinctHits.assign(10000, cUnitHitMark{});
    press(Key::PageDown, kCtrl);
    EXPECT_EQ(app->infoScroll, 15);
    for (int k = 0; k < 670; ++k)
        press(Key::PageDown, kCtrl);
    EXPECT_EQ(app->infoScroll, 9984);
    press(Key::F1);
    EXPECT_EQ(unitStateView, 0);

    // Esc asks whether to leave; the answer yes goes back to the main menu.
    press(Key::Escape);
    ASSERT_TRUE(app->messageBox.isOpen());
    EXPECT_EQ(app->messageBox.purpose, messageBoxLeaveBattle);
    EXPECT_TRUE(app->battleReady);
    gametest::clickMessageBoxButton(*app);
    EXPECT_FALSE(app->battleReady);
    EXPECT_TRUE(app->showMainMenu);

    // While the next battle is being built no key reaches it: the loading thread owns the ship slots.
    ASSERT_TRUE(gametest::chooseScenario(*app, "1904_08_14_Ulsan"));
    const float speed = gameSpeed;
    int pressed = 0;
    const std::string loading = gametest::frameIntoBattle(*app, clock, [&] {
        if (app->showLoading) {
            press(Key::A, kCtrl);
            press(Key::Home, kCtrl);
            ++pressed;
        }
        clock.advance();
        app->Render3DEnvironment();
    }, 900.0);
    ASSERT_EQ(loading, "");
    EXPECT_GT(pressed, 0);
    EXPECT_EQ(gameSpeed, speed);
    EXPECT_LE(selected().size(), 1u) << "Ctrl+A reached the ships while they were loaded";
}

TEST_F(BattleInput, APlayerPicksSelectsByClickShiftClickAndFrameAndChoosesATarget) {
    // The own column from the side, high enough to see all three ships: as a player turns the view and
    // steps back until they are, since a loaded machine's long frames leave the column spread differently.
    const dx::Vector3 centre = centreOf(own);
    float spread = 0.0f;
    for (int i : own)
        spread = std::max(spread, dx::Vec3Length(gameUnits[i].position - centre));
    int x[3], y[3];
    auto allOnScreen = [&] {
        for (int k = 0; k < 3; ++k)
            if (!onScreen(own[k], x[k], y[k])) return false;
        return true;
    };
    bool seen = false;
    for (int k = 0; k < 8 && !seen; ++k) {
        freeCameraOn(centre, std::max(1600.0f, 3.0f * spread), 200.0f, -0.7853982f + 0.7853982f * float(k));
        frame();
        seen = allOnScreen();
    }
    ASSERT_TRUE(seen) << "the own column is not drawn from any side (spread " << spread << " m)";
    enginetest::saveScreenshot(app->device, "own-column");
    // Open water below the ships, clear of the panels along the bottom.
    const std::pair<int, int> water{500, int(app->backBufferDesc.height) - 60};

    // The ship under the cursor is the one picked.
    mouse(MessageKind::MouseMove, x[1], y[1]);
    EXPECT_EQ(app->pickRayHull(), own[1]);
    mouse(MessageKind::MouseMove, water.first, water.second);
    EXPECT_EQ(app->pickRayHull(), -1);

    click(x[1], y[1]);
    EXPECT_EQ(app->focusedUnit, own[1]);
    EXPECT_EQ(selected(), std::vector<int>{own[1]});
    click(x[2], y[2], kShift);
    EXPECT_EQ(selected(), (std::vector<int>{own[1], own[2]}));
    EXPECT_EQ(app->focusedUnit, own[2]);
    // Shift-click on a selected ship drops it; the focus goes to the lowest selected one.
    click(x[2], y[2], kShift);
    EXPECT_EQ(selected(), std::vector<int>{own[1]});
    EXPECT_EQ(app->focusedUnit, own[1]);

    // A drag of exactly 32 px is still a click (on open water: nothing changes); 33 px starts a frame.
    drag(200, 200, 232, 200);
    EXPECT_EQ(app->frameSelecting, 0);
    EXPECT_EQ(selected(), std::vector<int>{own[1]});

    // A frame round the three own ships selects all three.
    const int left = std::min({x[0], x[1], x[2]}) - 40, right = std::max({x[0], x[1], x[2]}) + 40;
    const int top = std::min({y[0], y[1], y[2]}) - 40, bottom = std::max({y[0], y[1], y[2]}) + 40;
    drag(left, top, right, bottom, 0, true);
    EXPECT_EQ(selected(), (std::vector<int>{own[0], own[1], own[2]}));
    EXPECT_EQ(app->focusedUnit, own[2]);
    // With Shift the frame flips each ship inside it.
    drag(left, top, right, bottom, kShift);
    EXPECT_TRUE(selected().empty());
    drag(left, top, right, bottom, kShift);
    EXPECT_EQ(selected().size(), 3u);

    // Target pick: G, the enemy under the cursor, a click sets the focused ship's target and ends the mode.
    click(x[0], y[0]);
    ASSERT_EQ(app->focusedUnit, own[0]);
    press(Key::G);
    ASSERT_EQ(targetPickMode, 1);
    click(water.first, water.second); // open water: the mode stays
    EXPECT_EQ(targetPickMode, 1);
    const int foe = enemy[0];
    int ex = 0, ey = 0;
    ASSERT_TRUE(viewAndHover(foe, ex, ey, 900.0f, 60.0f));
    click(ex, ey);
    EXPECT_EQ(targetPickMode, 0);
    EXPECT_EQ(gameUnits[own[0]].fireControl.target, foe);
    enginetest::saveScreenshot(app->device, "enemy-targeted");

    // Joining another squadron: the other side's leader, taken out of her squadron on the squadron panel
    // (her row's select, then remove), joins the squadron of the last ship of that side by the ship control
    // window's join switch, shown only to a ship in no squadron.
    press(Key::Tab, kShift | kCtrl);
    ASSERT_NE(playerSide, gameUnits[own[0]].side);
    const int joining = app->focusedUnit, other = enemy.back();
    ASSERT_GE(joining, 0);
    gameSquad* from = squadOf(joining);
    gameSquad* to = squadOf(other);
    ASSERT_TRUE(from && to && from != to);
    auto clickOn = [&](const cGameUIbutton& b) {
        ASSERT_TRUE(b.visible && b.enabled);
        click(int((b.hitRect.left + b.hitRect.right) / 2), int((b.hitRect.top + b.hitRect.bottom) / 2));
        frame();
    };
    frame();
    if (navigationMode != 1) clickOn(app->panelSquadNav.squadCommand);
    ASSERT_EQ(navigationMode, 1);
    const int rows = app->squadCommand.rowsUsed();
    int row = -1;
    for (int u = 0; u < rows; ++u)
        if (from->members[rows - 1 - u] == joining) row = u;
    ASSERT_GE(row, 0) << "her row on the squadron panel";
    clickOn(app->squadCommand.rows[row].select);
    clickOn(app->squadCommand.rows[row].remove);
    EXPECT_EQ(squadOf(joining), nullptr) << "she left her squadron";
    EXPECT_LT(from->findMember(joining), 0);
    if (navigationMode != 0) clickOn(app->panelSquadNav.shipControl);
    ASSERT_EQ(navigationMode, 0);
    ASSERT_EQ(app->focusedUnit, joining);
    clickOn(app->unitControl.switches[swJoinSquad]);
    ASSERT_EQ(squadJoinMode, 1);
    ASSERT_TRUE(viewAndHover(other, ex, ey, 900.0f, 60.0f));
    EXPECT_EQ(app->targetUnit, other) << "the ship under the cursor is the one to join";
    click(ex, ey);
    EXPECT_EQ(squadJoinMode, 0);
    EXPECT_GE(to->findMember(joining), 0);
    EXPECT_LT(from->findMember(joining), 0) << "a ship in two squadrons";
    EXPECT_EQ(gameUnits[joining].squadIndex, gameUnits[other].squadIndex);
}

TEST_F(BattleInput, CameraFollowsBinocularsAndTheUnitStateViewSwitch) {
    const int ship = app->focusedUnit;
    ASSERT_GE(ship, 0);
    ASSERT_GT(gameUnits[ship].cameraPointCount, 0);
    // C rides on the ship's first camera point; C again pulls back 100 m to five times its height.
    press(Key::C);
    EXPECT_EQ(gameCamera.followMode, 1);
    frame();
    const dx::Vector3 onBoard =
        dx::Vec3TransformCoord(gameUnits[ship].cameraPoints[0], gameUnits[ship].worldMatrix);
    EXPECT_LT(vec3Length(gameCamera.eye - onBoard), 5.0f);
    enginetest::saveScreenshot(app->device, "follow");
    const dx::Vector3 eye = gameCamera.eye;
    press(Key::C);
    EXPECT_EQ(gameCamera.followMode, 0);
    EXPECT_NEAR(gameCamera.eye.y, 5.0f * gameUnits[ship].physics.height, 1e-3f);
    EXPECT_NEAR(std::hypot(gameCamera.eye.x - eye.x, gameCamera.eye.z - eye.z), 100.0f, 0.5f);

    // A double-click on the focused ship follows it, one on open water stops.
    freeCameraOn(gameUnits[ship].position, 600.0f, 80.0f);
    int x = 0, y = 0;
    ASSERT_TRUE(onScreen(ship, x, y));
    auto doubleClick = [&](int cx, int cy) {
        mouse(MessageKind::MouseMove, cx, cy);
        mouse(MessageKind::ButtonDown, cx, cy, plat::window::kButtonLeft);
        mouse(MessageKind::ButtonUp, cx, cy, plat::window::kButtonLeft);
        mouse(MessageKind::DoubleClick, cx, cy, plat::window::kButtonLeft);
        mouse(MessageKind::ButtonUp, cx, cy, plat::window::kButtonLeft);
    };
    // In arcade mode a double-click does nothing.
    if (!ArcadeMode) press(Key::F10);
    doubleClick(x, y);
    EXPECT_EQ(gameCamera.followMode, 0);
    press(Key::F10);
    ASSERT_EQ(ArcadeMode, 0);
    doubleClick(x, y);
    EXPECT_EQ(gameCamera.followMode, 1);
    doubleClick(int(app->backBufferDesc.width) / 2, 200); // the sky
    EXPECT_EQ(gameCamera.followMode, 0);

    // Binoculars: Z with the cursor on the far sky narrows the view; releasing Z ends it.
    freeCameraOn(gameUnits[ship].position, 600.0f, 80.0f);
    mouse(MessageKind::MouseMove, int(app->backBufferDesc.width) / 2, 20);
    send(MessageKind::KeyDown, Key::Z);
    EXPECT_EQ(gameCamera.binocularMode, 1);
    EXPECT_EQ(app->binocularOn, 1);
    send(MessageKind::KeyUp, Key::Z);
    EXPECT_EQ(gameCamera.binocularMode, 0);
    // F1 to F4 switch the unit-state view's sub-modes; the same key again leaves it.
    for (int mode = 1; mode <= 4; ++mode) {
        press(Key(int(Key::F1) + mode - 1));
        ASSERT_EQ(unitStateView, 1);
        EXPECT_EQ(gameCamera.stateViewMode, 1);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(stateViewModes[k], k == mode - 1 ? 1 : 0);
    }
    frame();
    frame();
    const dx::Vector3 aim = [&] {
        float p[3];
        gameUnits[ship].getCameraTarget(p);
        return dx::Vector3{p[0], p[1], p[2]};
    }();
    // Within a twentieth of her length: the free camera's last glide carries on into the view's inspection
    // point, a few metres further the longer a loaded machine's frames are.
    EXPECT_LT(vec3Length(gameCamera.target - aim), 0.05f * gameUnits[ship].physics.hullLength)
        << "the view looks at the focused ship";
    enginetest::saveScreenshot(app->device, "unit-state-view");
    press(Key::F4);
    EXPECT_EQ(unitStateView, 0);
    EXPECT_EQ(gameCamera.stateViewMode, 0);
    EXPECT_EQ(gameCamera.lookAtFocused, 1);
}

TEST_F(BattleInput, HudPagesShowTheSelectedShipAndStopAtTheLastSlot) {
    // A ship of the player's with a mount of two barrels or more, chosen by a click on her; Ulsan's
    // Russian cruisers have none, so the player takes the other side (Shift+Ctrl+Tab) for her.
    int ship = -1;
    for (int pass = 0; pass < 2 && ship < 0; ++pass) {
        if (pass == 1) press(Key::Tab, kShift | kCtrl);
        for (int i = 0; i < unitCount; ++i)
            for (const cUnitWeapon& w : gameUnits[i].weapons)
                if (ship < 0 && gameUnits[i].active && gameUnits[i].side == playerSide && w.barrels.size() >= 2)
                    ship = i;
    }
    ASSERT_GE(ship, 0) << "no ship has a mount of two barrels";
    int sx = 0, sy = 0;
    const auto choose = [&] {
        ASSERT_TRUE(viewAndHover(ship, sx, sy, 600.0f, 60.0f));
        click(sx, sy);
        ASSERT_EQ(app->focusedUnit, ship);
        ASSERT_EQ(selected(), std::vector<int>{ship});
    };
    choose();
    cGameOneUnitData& u = gameUnits[ship];
    const int foe = ship == enemy[0] ? own[0] : enemy[0];
    // A long name is cut to what a slot holds, never beyond.
    u.name = std::string(400, 'N');
    app->buildUnitInfoText();
    ASSERT_TRUE(app->unitPageText[0].used);
    EXPECT_EQ(app->unitPageText[0].text, std::string(259, 'N'));
    EXPECT_EQ(app->unitPageText[0].bold, 1);
    EXPECT_EQ(app->unitPageText[0].colour, 0xffffffffu);
    u.name = "Rossia";
    app->buildUnitInfoText();
    EXPECT_EQ(app->unitPageText[0].text, "Rossia");
    // In either language every label ends before the value beside it on its row starts, and the
    // dimensions are in the metres of the language shown.
    const std::uint8_t language = uiLanguage;
    for (std::uint8_t l : {std::uint8_t(0), std::uint8_t(1)}) {
        uiLanguage = l;
        loadTextTable();
        app->buildUnitInfoText();
        int rows = 0;
        for (int i = 0; i < kHudTextSlots && app->unitPageText[i].used; ++i) {
            const hudTextSlot& label = app->unitPageText[i];
            if (label.x > 10.0f || label.colour == 0xffffffffu) continue;
            float w = 0.0f, h = 0.0f;
            app->fontSmall->GetTextExtent(label.text.c_str(), w, h);
            for (int j = 0; j < kHudTextSlots && app->unitPageText[j].used; ++j) {
                const hudTextSlot& value = app->unitPageText[j];
                if (j == i || value.y != label.y || value.x <= label.x) continue;
                ++rows;
                EXPECT_LT(label.x + w, value.x) << "language " << int(l) << ": \"" << label.text
                                                << "\" runs into \"" << value.text << "\"";
            }
        }
        EXPECT_GE(rows, 8) << "language " << int(l);
        ASSERT_FALSE(getUIText(303).empty()) << "the unit of coal an hour";
        EXPECT_NE(findSlot(getUIText(258) + " ("), nullptr) << "the endurance row";
        const hudTextSlot* endurance = findSlot(getUIText(258) + " (");
        if (endurance) {
            EXPECT_NE(endurance->text.find(getUIText(303) + ")"), std::string::npos) << endurance->text;
        }
        const hudTextSlot* dimensions = findSlot(" x ");
        const std::string metre = " " + getUIText(187);
        const std::string shown = dimensions ? dimensions->text : "";
        EXPECT_TRUE(shown.size() > metre.size() && shown.substr(shown.size() - metre.size()) == metre)
            << "language " << int(l) << ": " << shown;
    }
    uiLanguage = language;
    loadTextTable();
    u.fireControl.target = -1;
    app->buildUnitInfoText();
    EXPECT_NE(findSlot(getUIText(101)), nullptr) << "no target";
    u.fireControl.target = foe;
    u.fireControl.targetDistance = FLT_MAX;
    app->buildUnitInfoText();
    EXPECT_NE(findSlot(gameUnits[foe].name + " (---)"), nullptr);
    u.fireControl.targetDistance = 1852.0f;
    app->buildUnitInfoText();
    const hudTextSlot* target = findSlot(gameUnits[foe].name + " (10.0");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->bold, 1);

    // Nothing selected (a frame dragged over open sky): an empty page.
    {
        const int w = int(app->backBufferDesc.width), h = int(app->backBufferDesc.height);
        drag(w / 4, h / 5, w / 4 + 120, h / 5 + 40);
    }
    ASSERT_TRUE(selected().empty());
    app->buildUnitInfoText();
    EXPECT_EQ(usedSlots(app->unitPageText), 0);
    choose();

    // The mounts table: a mount of several barrels writes one row per barrel, the next mount below them.
    press(Key::F2);
    ASSERT_EQ(unitStateView, 1);
    // The pointer swept over the ship until the parts under it hold a mount of several barrels and, after
    // it, one of a single barrel (where the ship has one).
    bool hasSingle = false;
    for (const cUnitWeapon& w : u.weapons)
        hasSingle = hasSingle || w.barrels.size() == 1;
    int left = INT_MAX, right = INT_MIN, upper = INT_MAX, lower = INT_MIN;
    for (const cUnitWeapon& w : u.weapons) {
        const dx::Vector4 c =
            dx::Vec3Transform({w.worldPosition[0], w.worldPosition[1], w.worldPosition[2]}, gameCamera.viewProj);
        if (c.w <= 0) continue;
        const int px = int((c.x / c.w * 0.5f + 0.5f) * float(app->backBufferDesc.width)),
                  py = int((0.5f - c.y / c.w * 0.5f) * float(app->backBufferDesc.height));
        left = std::min(left, px - 12), right = std::max(right, px + 12);
        upper = std::min(upper, py - 12), lower = std::max(lower, py + 12);
    }
    ASSERT_LT(left, right) << "the mounts are in view";
    int multi = -1, single = -1;
    for (int py = upper; py <= lower && (multi < 0 || (hasSingle && single < 0)); py += 2)
        for (int px = left; px <= right && (multi < 0 || (hasSingle && single < 0)); px += 2) {
            mouse(MessageKind::MouseMove, px, py);
            multi = single = -1;
            for (int i = 0; i < u.pickList.count; ++i) {
                const int m = u.pickList[i].mountIndex;
                if (m < 0) continue;
                const std::size_t barrels = u.weapons[std::size_t(m)].barrels.size();
                if (multi < 0 && barrels >= 2) multi = m;
                if (multi >= 0 && single < 0 && barrels == 1) single = m;
            }
        }
    ASSERT_GE(multi, 0) << "no mount of two barrels under the pointer";
    if (hasSingle) {
        ASSERT_GE(single, 0) << "no single mount behind one of two barrels under the pointer";
    }
    u.weapons[std::size_t(multi)].manned = 1;
    app->buildUnitInfoText();
    const std::string shortName =
        weaponLib.getWeapon(std::uint32_t(u.weapons[std::size_t(multi)].weaponId)).shortName();
    const hudTextSlot* mountRow = nullptr;
    std::vector<float> rowsAtX1;
    for (int i = 0; i < kHudTextSlots && app->unitPageText[i].used; ++i) {
        const hudTextSlot& s = app->unitPageText[i];
        if (!mountRow && s.text == shortName && s.colour == 0xffffff00u) mountRow = &s;
        if (mountRow && s.x == 85.0f * uiTextScale + 10.0f && s.y >= mountRow->y) rowsAtX1.push_back(s.y);
    }
    ASSERT_NE(mountRow, nullptr);
    const std::size_t barrels = u.weapons[std::size_t(multi)].barrels.size();
    ASSERT_GE(rowsAtX1.size(), barrels);
    for (std::size_t b = 0; b < barrels; ++b)
        EXPECT_FLOAT_EQ(rowsAtX1[b], mountRow->y + float(b) * 9.0f * uiTextScale);
    if (single >= 0) {
        const std::string next =
            weaponLib.getWeapon(std::uint32_t(u.weapons[std::size_t(single)].weaponId)).shortName();
        bool below = false;
        for (int i = 0; i < kHudTextSlots && app->unitPageText[i].used; ++i)
            if (app->unitPageText[i].text == next &&
                app->unitPageText[i].y >= mountRow->y + float(barrels) * 9.0f * uiTextScale - 0.01f)
                below = true;
        EXPECT_TRUE(below) << "the next mount's row meets the barrel rows";
    }

    // The hits list: 20 hits from index 10 lists 11 to 20; a first index of n or beyond shows the last.
    u.physics.distinctHits.assign(20, cUnitHitMark{});
    for (int k = 0; k < 20; ++k)
        u.physics.distinctHits[std::size_t(k)].firingShip = foe;
    // The list is scrolled by PageUp and PageDown in the flooding view (F1), a hit a press.
    press(Key::F1);
    ASSERT_EQ(stateViewModes[0], 1);
    press(Key::PageUp, kCtrl);
    ASSERT_EQ(app->infoScroll, 0);
    for (int k = 0; k < 10; ++k)
        press(Key::PageDown);
    ASSERT_EQ(app->infoScroll, 10);
    EXPECT_NE(findSlot("11: "), nullptr);
    EXPECT_NE(findSlot("20: "), nullptr);
    EXPECT_EQ(findSlot("10: "), nullptr);
    for (int k = 0; k < 10; ++k) {
        press(Key::PageDown);
        EXPECT_NE(findSlot("20: "), nullptr) << "a first index of the count or beyond still shows the last hit";
    }
    EXPECT_EQ(app->infoScroll, 19);
    press(Key::F2);
    ASSERT_EQ(stateViewModes[1], 1);

    // Thousands of parts under the cursor: the page stops above the bottom panel, within its slots.
    u.pickList.clear();
    for (int k = 0; k < 3000; ++k) {
        hitRecord r;
        r.mountIndex = multi;
        u.pickList.add(&r);
    }
    app->buildUnitInfoText();
    const int used = usedSlots(app->unitPageText);
    EXPECT_LE(used, kHudTextSlots);
    EXPECT_GT(used, 60) << "the mounts' rows fill the page";
    const float bottom = navigationMode == 0 && app->unitControl.visible    ? float(app->unitControl.logBaseY)
                         : navigationMode == 1 && app->squadCommand.visible ? float(app->squadCommand.logBaseY)
                                                                            : float(app->backBufferDesc.height);
    for (int i = 0; i < used; ++i)
        EXPECT_LE(app->unitPageText[i].y + 9.0f * uiTextScale, bottom) << app->unitPageText[i].text;
    u.pickList.clear();
    press(Key::F2);

    // The statistics page: eight slots, all of them with Ctrl+F9.
    ASSERT_EQ(app->statsPageShown, 0);
    app->buildStatsText();
    EXPECT_EQ(usedSlots(app->statsPageText), 8);
    press(Key::F9, kCtrl);
    app->buildStatsText();
    EXPECT_EQ(usedSlots(app->statsPageText), 48);
    EXPECT_EQ(app->statsPageText[7].text, "1.0");
}

// A crew figure is lit as the ships are: shaded, never washed out to white at dawn, and brighter at noon.
TEST_F(BattleInput, CrewFiguresAreLitByTheSunNotWashedOutAtDawn) {
    int ship = -1, member = -1;
    for (int i = 0; i < unitCount && member < 0; ++i)
        for (int m = 0; m < gameUnits[i].crew.count && member < 0; ++m)
            if (gameUnits[i].active && gameUnits[i].crew.figureDrawn(m)) ship = i, member = m;
    ASSERT_GE(member, 0) << "no crew figure in the battle";
    // The figure alone, 4 m in front of the eye, on magenta; its pixels, their mean and their share of white.
    auto draw = [&](const char* picture, double& brightness) {
        gameCamera.SetView({0, 1.0f, -4.0f}, {0, 1.0f, 0}, {0, 1, 0});
        plat::gfx::Device* dev = app->device;
        ASSERT_EQ(dev->BeginScene(), plat::D3D_OK);
        dev->Clear(0, nullptr, plat::gfx::CLEAR_TARGET | plat::gfx::CLEAR_ZBUFFER, 0xffff00ffu, 1.0f, 0);
        renderStates.SetZ(true, true);
        renderStates.SetAlphaBlend(false, false, 84);
        renderStates.SetCull(plat::gfx::CULL_NONE);
        gameUnits[ship].crew.drawFigure(dev, member, dx::MatrixIdentity());
        dev->EndScene();
        std::vector<std::uint32_t> px;
        std::uint32_t w = 0, h = 0;
        ASSERT_EQ(dev->ReadBackBuffer(px, w, h), plat::D3D_OK);
        enginetest::saveScreenshotPixels(px, w, h, picture);
        int ink = 0, white = 0;
        brightness = 0.0;
        for (std::uint32_t p : px) {
            const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            if ((p & 0xffffff) == 0xff00ffu) continue;
            ++ink;
            white += r > 245 && g > 245 && b > 245;
            brightness += r + g + b;
        }
        ASSERT_GT(ink, 500) << "the figure is drawn";
        brightness /= ink;
        EXPECT_LT(white, ink / 10) << picture << ": washed out to white";
    };
    ASSERT_LT(gameEnvironment.sunAltitude, 10.0f) << "the battle opens at dawn";
    double dawn = 0.0, noon = 0.0;
    draw("crew-dawn", dawn);
    // Ctrl+Shift+] puts the clock an hour on, as a player does; seven hours make it noon.
    for (int k = 0; k < 7; ++k)
        press(Key::RightBracket, kCtrl | kShift);
    ASSERT_GT(gameEnvironment.sunAltitude, 40.0f);
    draw("crew-noon", noon);
    EXPECT_GT(noon, dawn * 1.2) << "the light follows the sun";
}

// The unit-state view draws the sea round the focused ship: the lower part of the screen is water at both
// edges, not the grey the view is cleared to.
TEST_F(BattleInput, TheUnitStateViewDrawsTheSeaRoundTheShip) {
    const int ship = app->focusedUnit;
    ASSERT_GE(ship, 0);
    for (Key k : {Key::F1, Key::F2}) {
        press(k);
        ASSERT_EQ(unitStateView, 1);
        frame();
        frame();
        std::vector<std::uint32_t> px;
        std::uint32_t w = 0, h = 0;
        ASSERT_EQ(app->device->ReadBackBuffer(px, w, h), plat::D3D_OK);
        enginetest::saveScreenshotPixels(px, w, h, k == Key::F1 ? "state-view-rooms" : "state-view-mounts");
        auto grey = [&](int x, int y) {
            const std::uint32_t p = px[std::size_t(y) * w + std::size_t(x)] & 0xffffff;
            return p == 0x808080u;
        };
        // Rows from two thirds down to above the bottom panels, either side of the panels.
        int greyAtEdges = 0, rows = 0;
        for (int y = int(h) * 2 / 3; y < int(h) - 200; y += 4)
            for (int x : {300, int(w) / 2 + 200, int(w) - 300}) {
                ++rows;
                greyAtEdges += grey(x, y);
            }
        ASSERT_GT(rows, 0);
        EXPECT_EQ(greyAtEdges, 0) << "the sea stops short of the screen's lower part";
        press(k);
        ASSERT_EQ(unitStateView, 0);
    }
}

// The texts of one row of the ship's page that run into the next text on that row, as the page's fonts
// draw them.
std::vector<std::string> overlapsOnRows(const cAppGame& app) {
    std::vector<std::string> out;
    const hudTextSlot* page = app.unitPageText.get();
    for (int i = 0; i < kHudTextSlots && page[i].used; ++i) {
        float w = 0.0f, h = 0.0f;
        (page[i].bold ? app.fontSmallBold : app.fontSmall)->GetTextExtent(page[i].text.c_str(), w, h);
        for (int j = 0; j < kHudTextSlots && page[j].used; ++j)
            if (j != i && page[j].y == page[i].y && page[j].x > page[i].x && page[i].x + w >= page[j].x)
                out.push_back("\"" + page[i].text + "\" runs into \"" + page[j].text + "\"");
    }
    return out;
}

TEST_F(BattleInput, StatePagesKeepTheirColumnsApartAndShowOnlyKnownRangesInBothLanguages) {
    int ship = -1;
    for (int i : own)
        if (ship < 0 && gameUnits[i].gunnery.hasGuns && !gameUnits[i].physics.compartments.empty()) ship = i;
    ASSERT_GE(ship, 0);
    cGameOneUnitData& u = gameUnits[ship];
    // A target picked by the player that the fire control has not ranged yet (not the one it may have
    // ranged while the battle loaded): no range to show until its next check.
    const std::int32_t ranged = u.fireControl.targetDistance > 0.0f ? u.fireControl.distanceOf : -1;
    if (navigationMode != 0) press(Key::F11); // Tab steps through enemies with the ship control up
    ASSERT_EQ(navigationMode, 0);
    // The ship chosen by Tab.
    for (int k = 0; k < unitCount && app->focusedUnit != ship; ++k)
        press(Key::Tab);
    ASSERT_EQ(app->focusedUnit, ship);
    press(Key::G);
    press(Key::Tab);
    // Tab steps through the enemies; past the one ranged, if the first is it.
    for (int k = 0; k < unitCount && u.fireControl.target == ranged; ++k)
        press(Key::Tab);
    press(Key::G);
    ASSERT_GE(u.fireControl.target, 0);
    ASSERT_NE(u.fireControl.target, ranged);
    const std::string foe = gameUnits[u.fireControl.target].name;
    const std::uint8_t language = uiLanguage;
    int unranged = 0;
    for (std::uint8_t l : {std::uint8_t(0), std::uint8_t(1)}) {
        SCOPED_TRACE(l ? "English" : "Russian");
        uiLanguage = l;
        loadTextTable();
        app->buildUnitInfoText();
        // The frames drawn for the first language may let the fire control range the new target.
        if (u.fireControl.distanceOf != u.fireControl.target) {
            EXPECT_NE(findSlot(foe + " (---)"), nullptr);
            ++unranged;
        }
        EXPECT_EQ(findSlot(" 0.0 " + getUIText(195)), nullptr) << "a range of nought before ranging";

        // The rooms page with the rooms under the pointer listed: flooding and table columns apart.
        press(Key::F1);
        ASSERT_EQ(unitStateView, 1);
        frame();
        const int W = int(app->backBufferDesc.width), H = int(app->backBufferDesc.height);
        bool rooms = false;
        for (int y = H / 2 - 60; y <= H / 2 + 60 && !rooms; y += 10)
            for (int x = W / 4; x <= 3 * W / 4 && !rooms; x += 16) {
                mouse(MessageKind::MouseMove, x, y);
                for (int r = 0; r < u.pickList.count && !rooms; ++r)
                    rooms = u.pickList[r].frameType == 4;
            }
        ASSERT_TRUE(rooms) << "no room under the pointer";
        app->buildUnitInfoText();
        ASSERT_NE(findSlot(getUIText(141)), nullptr) << "the rooms table";
        for (const std::string& o : overlapsOnRows(*app))
            ADD_FAILURE() << "rooms page: " << o;
        app->RenderFrame();
        enginetest::saveScreenshot(app->device, l ? "rooms-page-en" : "rooms-page-ru");
        press(Key::F1);
        ASSERT_EQ(unitStateView, 0);
    }
    EXPECT_GT(unranged, 0) << "the picked target was ranged before the page was first built";
    uiLanguage = language;
    loadTextTable();
}

} // namespace

// The corner buttons: the sound button opens the sound options over the battle, which take every click
// until their own close button; the menu button asks whether to leave; the exit button closes the game.
// One slow frame may hold the click that opens the ship control, or turns it to another ship, and the click
// on it: the second meets the panel as the next frame draws it and commands the ship it shows.
TEST_F(BattleInput, AClickOnThePanelInTheFrameThatOpenedItCommandsTheShipItShows) {
    const int w = int(app->backBufferDesc.width), h = int(app->backBufferDesc.height);
    frame();
    // Ulsan's player ship leads its squadron: the battle opens on the squadron command.
    ASSERT_EQ(navigationMode, 1);
    const int first = app->focusedUnit;
    ASSERT_GE(first, 0);
    auto clickOn = [&](const cGameUIbutton& b) {
        click(int((b.hitRect.left + b.hitRect.right) / 2), int((b.hitRect.top + b.hitRect.bottom) / 2));
    };
    const int hubX = w / 2 + 192, hubY = h - 96;

    // The ship control, and in the same frame the telegraph right of its hub: four fifths ahead.
    clickOn(app->panelSquadNav.shipControl);
    ASSERT_EQ(navigationMode, 0);
    click(hubX + 40, hubY);
    EXPECT_NEAR(gameUnits[first].devices.engineTelegraph, 0.8f, 1e-5f);
    EXPECT_EQ(app->focusedUnit, first) << "the click went through to the battle";
    frame();

    // The next ship, and in the same frame the telegraph below right of its hub: full ahead, for that ship.
    clickOn(app->panelSquadNav.next);
    const int second = app->focusedUnit;
    ASSERT_NE(second, first);
    const float firstOrder = gameUnits[first].devices.engineTelegraph;
    click(hubX + 28, hubY + 28);
    EXPECT_NEAR(gameUnits[second].devices.engineTelegraph, 1.0f, 1e-5f);
    EXPECT_EQ(gameUnits[first].devices.engineTelegraph, firstOrder)
        << "the order went to the ship shown before";
}

// A ship of the squadron given an order of her own leaves formation, as the squadron panel shows, and keeps
// to it: the station keeping no longer sets her telegraph and course. The panel's toggle puts her back, and
// the next pass steers her again. The toggle taken off another ship holds over the squadron's checks.
TEST_F(BattleInput, AnOrderToOneShipOfTheSquadronTakesHerOutOfFormationUntilThePlayerPutsHerBack) {
    const int w = int(app->backBufferDesc.width), h = int(app->backBufferDesc.height);
    frame();
    ASSERT_EQ(navigationMode, 1) << "Ulsan's player ship leads its squadron";
    const int leader = app->focusedUnit;
    gameSquad* q = squadOf(leader);
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(q->count, 3);
    const int second = q->members[1], third = q->members[2];
    auto clickOn = [&](const cGameUIbutton& b) {
        click(int((b.hitRect.left + b.hitRect.right) / 2), int((b.hitRect.top + b.hitRect.bottom) / 2));
    };
    // The game at eight times: a pass of the station keeping every 5 s, of the squadron check every 2.1 s.
    for (int k = 0; k < 3; ++k)
        press(Key::Home, kCtrl);
    ASSERT_EQ(gameSpeed, 8.0f);

    // The last ship taken out with her row's toggle (the bottom row) stays out.
    ASSERT_EQ(app->squadCommand.rows[0].name.caption, gameUnits[third].name);
    clickOn(app->squadCommand.rows[0].formation);
    EXPECT_EQ(gameUnits[third].tactic.inSquad, 0);
    ASSERT_NO_FATAL_FAILURE(run(20.0f));
    EXPECT_EQ(gameUnits[third].tactic.inSquad, 0) << "the squadron's check put her back";

    // The second ship, focused by Tab in the ship control window: a telegraph order astern and a course.
    clickOn(app->panelSquadNav.shipControl);
    ASSERT_EQ(navigationMode, 0);
    for (int k = 0; k < 3 && app->focusedUnit != second; ++k)
        press(Key::Tab);
    ASSERT_EQ(app->focusedUnit, second);
    frame();
    const int hubX = w / 2 + 192, hubY = h - 96;
    click(hubX - 40, hubY);
    const cGameOneUnitData& s = gameUnits[second];
    EXPECT_NEAR(s.devices.engineTelegraph, -0.8f, 1e-5f);
    click(w / 2 - 50, h - 80);
    const float course = s.physics.courseOrder;
    EXPECT_EQ(s.tactic.inSquad, 0) << "an order of her own takes her out of formation";
    const float speedBefore = s.physics.speed;
    ASSERT_NO_FATAL_FAILURE(run(30.0f));
    EXPECT_NEAR(s.devices.engineTelegraph, -0.8f, 1e-5f) << "the station keeping took her telegraph";
    EXPECT_NEAR(s.physics.courseOrder, course, 1e-4f) << "the station keeping took her course";
    EXPECT_LT(s.physics.speed, speedBefore - 1.0f) << "she does not slow to go astern";
    std::printf("astern for 30 s at game speed 8: %.2f m/s down to %.2f m/s\n", double(speedBefore),
                double(s.physics.speed));
    EXPECT_EQ(gameUnits[third].tactic.inSquad, 0);

    // The squadron panel shows both out; the leader's row in.
    press(Key::F11);
    ASSERT_EQ(navigationMode, 1);
    frame();
    enginetest::saveScreenshot(app->device, "squadron-two-out-of-formation");
    for (int u = 0; u < 3; ++u) {
        const auto& row = app->squadCommand.rows[u];
        const int m = q->members[2 - u];
        EXPECT_EQ(row.name.caption, gameUnits[m].name) << u;
        EXPECT_EQ(row.formation.checked, m == leader ? 1 : 0) << gameUnits[m].name;
    }

    // Given back by the player: the next pass steers her with the squadron again.
    for (int u = 0; u < 3; ++u)
        if (q->members[2 - u] == second) clickOn(app->squadCommand.rows[u].formation);
    EXPECT_EQ(s.tactic.inSquad, 1);
    ASSERT_NO_FATAL_FAILURE(run(10.0f));
    EXPECT_EQ(s.tactic.inSquad, 1);
    EXPECT_GT(s.devices.engineTelegraph, 0.0f) << "back in the line she steams ahead with it";
}

// The controls show the order in force. The leader's telegraph at full ahead is held to what her squadron's
// slowest ship keeps, and the handle shows that; with no order after it the ordered speed stays where it is.
// The engine indicators follow the engines' output: after a stop they come down as the engines do.
TEST_F(BattleInput, SpeedOrdersShowTheOrderInForceAndTheEnginesTheirOutput) {
    const int w = int(app->backBufferDesc.width), h = int(app->backBufferDesc.height);
    frame();
    const int leader = app->focusedUnit;
    const gameSquad* q = squadOf(leader);
    ASSERT_NE(q, nullptr);
    press(Key::F11);
    ASSERT_EQ(navigationMode, 0);
    for (int k = 0; k < 3; ++k)
        press(Key::Home, kCtrl);
    const cGameOneUnitData& u = gameUnits[leader];
    const int hubX = w / 2 + 192, hubY = h - 96;
    constexpr float kKnots = 1.9438444f;

    // Full ahead: capped by the squadron at once, and the handle shows the capped order.
    click(hubX + 28, hubY + 28);
    const float shown = u.devices.engineTelegraph;
    std::printf("full ahead: telegraph %.3f, ordered %.2f kn, squadron %.2f kn\n", double(shown),
                double(u.physics.speedOrder * kKnots), double(q->speed * kKnots));
    EXPECT_LT(shown, 1.0f) << "the squadron's slowest ship holds the line below full ahead";
    frame();
    const float ordered = u.physics.speedOrder;
    EXPECT_NEAR(ordered * kKnots, q->speed * kKnots, 0.1f) << "the ship and her squadron's panel differ";
    // No order for half a minute: the order in force stays; it is not worn down.
    for (int k = 0; k < 6; ++k) {
        ASSERT_NO_FATAL_FAILURE(run(5.0f));
        std::printf("after %d s: telegraph %.3f, ordered %.2f kn, squadron %.2f kn, speed %.2f kn\n",
                    5 * (k + 1), double(u.devices.engineTelegraph), double(u.physics.speedOrder * kKnots),
                    double(q->speed * kKnots), double(u.physics.speed * kKnots));
        EXPECT_NEAR(u.physics.speedOrder * kKnots, ordered * kKnots, 0.1f) << "the ordered speed drifted";
        EXPECT_NEAR(u.devices.engineTelegraph, shown, 0.02f) << "the handle moved with no order";
    }

    // The squadron's speed a knot up and down on its panel: up is beyond what the line keeps, so the panel
    // shows the speed it holds; down takes a knot off, and a pass of the station keeping later the panel and
    // the leader still show it.
    press(Key::F11);
    ASSERT_EQ(navigationMode, 1);
    frame();
    const std::string capped = app->squadCommand.speedText;
    auto clickOn = [&](const cGameUIbutton& b) {
        click(int((b.hitRect.left + b.hitRect.right) / 2), int((b.hitRect.top + b.hitRect.bottom) / 2));
    };
    press(Key::Up);
    if (app->squadCommand.speedUp.enabled) clickOn(app->squadCommand.speedUp);
    frame();
    EXPECT_EQ(app->squadCommand.speedText, capped) << "the panel shows a speed beyond the line's";
    ASSERT_NO_FATAL_FAILURE(run(6.0f));
    EXPECT_EQ(app->squadCommand.speedText, capped);
    clickOn(app->squadCommand.speedDown);
    frame();
    const std::string lower = app->squadCommand.speedText;
    EXPECT_NE(lower, capped);
    ASSERT_NO_FATAL_FAILURE(run(6.0f));
    EXPECT_EQ(app->squadCommand.speedText, lower) << "the order shown was taken back";
    EXPECT_NEAR(u.physics.speedOrder, q->speed, 0.05f);
    EXPECT_NEAR((ordered - q->speed) * kKnots, 1.0f, 0.01f);
    press(Key::F11);
    ASSERT_EQ(navigationMode, 0);
    frame();

    // Stop: the handle at once, the engines' indicators only as the engines come down.
    ASSERT_GT(app->unitControl.telegraph.engines, 0);
    press(Key::Num0);
    frame();
    EXPECT_EQ(u.devices.engineTelegraph, 0.0f);
    const std::string running = app->unitControl.telegraph.numbers[0];
    enginetest::saveScreenshot(app->device, "telegraph-stopped-engines-running");
    EXPECT_NE(running, "0") << "the indicator shows the order, not the engine";
    EXPECT_EQ(app->unitControl.telegraph.numberColours[0], 0xFF00FF00u) << "the engine still turns ahead";
    ASSERT_NO_FATAL_FAILURE(run(60.0f));
    EXPECT_EQ(app->unitControl.telegraph.numbers[0], "0");
}

// Down pressed twice before the ship's next step (key repeat, or a paused battle) takes two knots off, as
// two presses a frame apart do: the second press starts from the first one's order.
TEST_F(BattleInput, EveryPressOfTheSpeedKeysCountsInOneFrameAndWhilePaused) {
    frame();
    press(Key::F11);
    ASSERT_EQ(navigationMode, 0);
    const cGameOneUnitData& u = gameUnits[app->focusedUnit];
    constexpr float kKnot = 0.5144445f;
    frame();
    const float before = u.physics.speedOrder;
    ASSERT_GT(before, 5.0f * kKnot) << "she is under way at the start";
    press(Key::Down);
    press(Key::Down);
    frame();
    EXPECT_NEAR(u.physics.speedOrder, before - 2.0f * kKnot, 0.01f) << "two presses in one frame";

    press(Key::Pause);
    ASSERT_EQ(gameSpeed, 0.0f);
    const float paused = u.physics.speedOrder;
    for (int k = 0; k < 3; ++k)
        press(Key::Down);
    frame();
    EXPECT_NEAR(u.physics.speedOrder, paused - 3.0f * kKnot, 0.01f) << "three presses while paused";
    press(Key::Pause);
    frame();
    EXPECT_NEAR(u.physics.speedOrder, paused - 3.0f * kKnot, 0.01f) << "the order holds when the battle goes on";
}

TEST_F(BattleInput, CornerButtonsOpenTheOptionsAskToLeaveAndCloseTheGame) {
    const int w = int(app->backBufferDesc.width), h = int(app->backBufferDesc.height);
    frame();
    const std::uint8_t soundWas = soundOff;
    const std::vector<int> selectedBefore = selected();

    click(w - 16, 32 + 16);
    ASSERT_TRUE(app->battleOptionsOpen);
    ASSERT_TRUE(app->soundOptionsOpen);
    frame();
    enginetest::saveScreenshot(app->device, "sound-options-in-battle");
    // A click and a frame dragged over the scene reach no ship while the options are open; the drag ends
    // on the options, and its button is let go all the same.
    click(40, h - 40);
    drag(20, 20, w / 2, h / 2);
    EXPECT_EQ(selected(), selectedBefore);
    EXPECT_FALSE(app->leftButtonDown) << "the held button was let go";
    // Sound switched over, then the options closed by their own button.
    const uiRect onOff = app->soundOptions.soundOnOff.hitRect, close = app->soundOptions.close.hitRect;
    click(int((onOff.left + onOff.right) / 2), int((onOff.top + onOff.bottom) / 2));
    EXPECT_NE(soundOff, soundWas);
    click(int((close.left + close.right) / 2), int((close.top + close.bottom) / 2));
    EXPECT_FALSE(app->battleOptionsOpen);
    EXPECT_FALSE(app->soundOptionsOpen);
    soundOff = soundWas;

    // The menu button asks whether to leave; no keeps the battle.
    click(w - 64 + 16, 16);
    ASSERT_TRUE(app->messageBox.isOpen());
    EXPECT_EQ(app->messageBox.purpose, messageBoxLeaveBattle);
    gametest::clickMessageBoxButton(*app, &app->messageBox.button253);
    EXPECT_FALSE(app->messageBox.isOpen());
    EXPECT_TRUE(app->battleReady);

    // The exit button asks the window to close.
    Message m;
    while (plat::window::peekMessage(m)) {
    }
    click(w - 16, 16);
    bool closing = false;
    while (plat::window::peekMessage(m))
        closing = closing || m.kind == MessageKind::Close;
    EXPECT_TRUE(closing);
}
