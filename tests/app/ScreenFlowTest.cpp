// The screen flow through the application's own message handler, without a device: leaving the splash,
// every command code of the main menu, the list screens finishing one way or the other, the library and
// its way back, what the messages decode to, battle input held back while a battle loads, the end of a
// battle and the restart after a video change.
#include "common/core/cSysFiles.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/CXFileEntity.h"
#include "common/gunnery/cShellsArray.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cEmtSystem.h"
#include "common/sound/dx_sound.h"
#include "common/ships/cGameHistory.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameCalendar.h"
#include "common/ships/gameSide.h"
#include "game/app/cAppGame.h"
#include "platform/base/Clock.h"
#include "platform/window/MessageBox.h"
#include "tests/app/BattleState.h"
#include "tests/app/ScratchMainFolder.h"
#include "tests/app/ScriptedScreen.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>

using plat::window::Key;
using plat::window::Message;
using plat::window::MessageKind;

using gametest::ScriptedScreen;

namespace {

// The game with the battle's controls written down as they are reached; the keys are also handled as the
// game handles them once passKeys is set.
class WatchedGame : public cAppGame {
  public:
    void handleBattleKeys(const Message& m) override {
        ++battleKeys;
        if (passKeys) cAppGame::handleBattleKeys(m);
    }
    bool routeBattleUiMouse(const Message&) override {
        ++battleMouse;
        return false;
    }
    int battleKeys = 0, battleMouse = 0;
    bool passKeys = false;
};

Message message(MessageKind kind, Key key = Key::Unknown, std::uint32_t button = 0, int x = 800,
                int y = 450) {
    Message m;
    m.kind = kind;
    m.key = key;
    m.button = button;
    m.x = x;
    m.y = y;
    return m;
}

class ScreenFlow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!plat::window::initVideo()) GTEST_SKIP() << "no display";
        plat::window::flushMessages();
        mainFolder.emplace("flow-main", std::initializer_list<const char*>{"models", "data", "effects", "scens",
                                                                          "sound", "music"});
        boxes.emplace();
        fresh();
    }
    void TearDown() override {
        if (app) {
            app->stopScenarioLoading();
            app->ShutdownApp();
        }
        app.reset();
        gametest::resetBattleState();
        restartRequested = 0;
        boxes.reset();
        plat::window::flushMessages();
        mainFolder.reset();
    }
    // A new game on its splash, its menu screens scripted.
    void fresh() {
        if (app) app->ShutdownApp();
        app.reset();
        app = std::make_unique<WatchedGame>(); // never created: no window, no device
        loadTextTable();
        for (auto* screen :
             {&app->mainMenuScreen, &app->scenarioListScreen, &app->battleSetupScreen, &app->libraryScreen})
            *screen = std::make_unique<ScriptedScreen>();
        app->backBufferDesc.width = 1600;
        app->backBufferDesc.height = 900;
    }
    ScriptedScreen& scripted(std::unique_ptr<gameScreenTemplate>& screen) {
        return static_cast<ScriptedScreen&>(*screen);
    }
    void send(const Message& m) { app->HandleWindowMessage(m); }
    void click() {
        send(message(MessageKind::ButtonDown, Key::Unknown, plat::window::kButtonLeft));
        send(message(MessageKind::ButtonUp, Key::Unknown, plat::window::kButtonLeft));
    }
    // The name of the one screen shown, "battle" for none.
    std::string shown() const {
        std::string s;
        auto add = [&s](bool on, const char* name) {
            if (on) s += s.empty() ? name : std::string("+") + name;
        };
        add(app->showSplash, "splash");
        add(app->showMainMenu, "menu");
        add(app->showScenarioList, "list");
        add(app->showBattleSetup, "setup");
        add(app->showLoading, "loading");
        add(app->showLibrary, "library");
        return s.empty() ? "battle" : s;
    }
    bool closePosted() {
        Message m;
        while (plat::window::peekMessage(m))
            if (m.kind == MessageKind::Close) return true;
        return false;
    }
    void waitForBattle() {
        const double end = plat::secondsSinceStart() + 120.0;
        while ((app->showLoading || app->loaderThreadRunning()) && plat::secondsSinceStart() < end) {
            app->FrameMove();
            plat::sleepMilliseconds(2);
        }
        ASSERT_FALSE(app->showLoading);
    }

    std::optional<gametest::ScratchMainFolder> mainFolder;
    std::unique_ptr<WatchedGame> app;
    std::optional<gametest::MessageBoxCapture> boxes;
};

} // namespace

TEST_F(ScreenFlow, TheSplashIsLeftByAReleaseOfAKeyOrAMouseButton) {
    struct Case {
        const char* what;
        Message msg;
        bool leaves;
    };
    const Case cases[] = {
        {"left press", message(MessageKind::ButtonDown, Key::Unknown, plat::window::kButtonLeft), false},
        {"key press", message(MessageKind::KeyDown, Key::A), false},
        {"mouse move", message(MessageKind::MouseMove), false},
        {"left release", message(MessageKind::ButtonUp, Key::Unknown, plat::window::kButtonLeft), true},
        {"right release", message(MessageKind::ButtonUp, Key::Unknown, plat::window::kButtonRight), true},
        {"middle release", message(MessageKind::ButtonUp, Key::Unknown, plat::window::kButtonMiddle), true},
        {"key release", message(MessageKind::KeyUp, Key::Space), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        ASSERT_EQ(shown(), "splash");
        send(c.msg);
        EXPECT_EQ(shown(), c.leaves ? "menu" : "splash");
    }
}

TEST_F(ScreenFlow, LeavingTheSplashStartsTheMenuMusicWhenSoundIsOn) {
    const std::uint8_t saved = soundOff;
    for (std::uint8_t off : {1, 0}) {
        SCOPED_TRACE(off ? "sound off" : "sound on");
        fresh(); // the last game's shut-down freed the sound service
        ASSERT_EQ(gameSound.ds_Init(nullptr), 0);
        gameSound.sfx_ListMusic();
        ASSERT_FALSE(gameSound.musicList.empty());
        soundOff = off;
        gameSound.currentTrack = 0;
        send(message(MessageKind::KeyUp, Key::Space));
        ASSERT_EQ(shown(), "menu");
        const std::int32_t track = gameSound.currentTrack;
        ASSERT_GE(track, 0);
        ASSERT_LT(std::size_t(track), gameSound.musicList.size());
        EXPECT_EQ(gameSound.musicList[std::size_t(track)] == "music04rus.wav", off == 0);
        gameSound.ds_Free();
    }
    soundOff = saved;
}

TEST_F(ScreenFlow, TheMainMenuCodesSwitchScreens) {
    struct Case {
        int code;
        bool used;
        const char* to;
        bool closes;
    };
    const Case cases[] = {
        {screenCommandExit, true, "menu", true},
        {screenCommandScenarioList, true, "list", false},
        {screenCommandLibrary, true, "library", false},
        {screenCommandBattleSetup, true, "setup", false},
        // Used without a command: nothing switches.
        {screenCommandNone, true, "menu", false},
        // A code the menu wrote but did not report as used is not taken.
        {screenCommandScenarioList, false, "menu", false},
        {7, true, "menu", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        fresh();
        click();
        ASSERT_EQ(shown(), "menu");
        plat::window::flushMessages();
        scripted(app->mainMenuScreen).answer = c.code;
        scripted(app->mainMenuScreen).used = c.used;
        // The splash's release was not over the interface.
        ASSERT_EQ(app->mouseOverUi, 0);
        send(message(MessageKind::ButtonUp, Key::Unknown, plat::window::kButtonLeft, 321, 123));
        EXPECT_EQ(shown(), c.to);
        EXPECT_EQ(closePosted(), c.closes);
        EXPECT_EQ(app->mouseOverUi, 1) << "a menu's input is over the interface";
        if (!c.closes) {
            EXPECT_EQ(app->lastMouseX, 321);
        }
    }
}

TEST_F(ScreenFlow, ListScreensFinishIntoTheLoadingScreenOrBackToTheMenu) {
    struct Case {
        int openCode;
        bool chosen;
        const char* to;
    };
    const Case cases[] = {{screenCommandScenarioList, true, "loading"},
                          {screenCommandScenarioList, false, "menu"},
                          {screenCommandBattleSetup, true, "loading"},
                          {screenCommandBattleSetup, false, "menu"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.openCode) + (c.chosen ? " chosen" : " left"));
        fresh();
        click();
        scripted(app->mainMenuScreen).answer = c.openCode;
        click();
        ASSERT_EQ(shown(), c.openCode == screenCommandScenarioList ? "list" : "setup");
        // The list has chosen (a file name) or the set-up has prepared its battle, or the player left it.
        gameScenario.fileName =
            c.chosen && c.openCode == screenCommandScenarioList ? "1904_08_20_Korsakov" : "";
        gameScenario.scenarioFlag0 = c.chosen && c.openCode == screenCommandBattleSetup;
        gameScreenTemplate& list =
            c.openCode == screenCommandScenarioList ? *app->scenarioListScreen : *app->battleSetupScreen;
        static_cast<ScriptedScreen&>(list).answer = screenCommandNone;
        // Input the list does not finish on leaves it where it is.
        send(message(MessageKind::MouseMove));
        EXPECT_EQ(shown(), c.openCode == screenCommandScenarioList ? "list" : "setup");
        click();
        EXPECT_EQ(shown(), c.to);
        EXPECT_EQ(app->mouseOverUi, 1);
        app->showLoading = 0;
        gameScenario.scenarioFlag0 = 0;
    }

    // The library, reached by its code, has no controls of its own: Esc or a right click leaves it.
    for (const Message& leave : {message(MessageKind::KeyUp, Key::Escape),
                                 message(MessageKind::ButtonUp, Key::Unknown, plat::window::kButtonRight)}) {
        fresh();
        click();
        scripted(app->mainMenuScreen).answer = screenCommandLibrary;
        click();
        ASSERT_EQ(shown(), "library");
        send(message(MessageKind::ButtonUp, Key::Unknown, plat::window::kButtonLeft));
        send(message(MessageKind::KeyUp, Key::A));
        EXPECT_EQ(shown(), "library");
        send(leave);
        EXPECT_EQ(shown(), "menu");
    }
}

TEST_F(ScreenFlow, MessagesDecodeToWheelStepsEdgesAndTheScreenshotRequest) {
    click();
    struct Wheel {
        int wheel;
        float delta;
        int steps;
    };
    for (const Wheel w :
         {Wheel{-120, -1.0f, -1}, Wheel{60, 0.5f, 0}, Wheel{360, 3.0f, 3}, Wheel{-60, -0.5f, 0}}) {
        Message m = message(MessageKind::MouseWheel);
        m.wheel = w.wheel;
        send(m);
        EXPECT_FLOAT_EQ(app->wheelDelta, w.delta) << w.wheel;
        EXPECT_EQ(app->wheelSteps, w.steps) << w.wheel;
    }
    struct Edge {
        int x, y;
        std::uint8_t left, right, top, bottom;
    };
    for (const Edge e : {Edge{10, 10, 0, 0, 0, 0}, Edge{9, 9, 1, 0, 1, 0}, Edge{1590, 890, 0, 0, 0, 0},
                         Edge{1591, 891, 0, 1, 0, 1}}) {
        send(message(MessageKind::MouseMove, Key::Unknown, 0, e.x, e.y));
        EXPECT_EQ(app->mouseX, e.x);
        EXPECT_EQ(std::vector<int>({app->mouseAtLeftEdge, app->mouseAtRightEdge, app->mouseAtTopEdge,
                                    app->mouseAtBottomEdge}),
                  std::vector<int>({e.left, e.right, e.top, e.bottom}))
            << e.x << "," << e.y;
    }
    // P alone takes no screenshot; with Ctrl held it does, and Ctrl let go ends that.
    send(message(MessageKind::KeyDown, Key::P));
    EXPECT_EQ(screenshotRequest, 0);
    send(message(MessageKind::KeyDown, Key::LeftControl));
    send(message(MessageKind::KeyDown, Key::P));
    EXPECT_EQ(screenshotRequest, 1);
    screenshotRequest = 0;
    send(message(MessageKind::KeyUp, Key::LeftControl));
    send(message(MessageKind::KeyDown, Key::P));
    EXPECT_EQ(screenshotRequest, 0);
    // A Ctrl released while the window had no focus does not stay held.
    send(message(MessageKind::KeyDown, Key::RightControl));
    send(message(MessageKind::Deactivate));
    send(message(MessageKind::KeyDown, Key::P));
    EXPECT_EQ(screenshotRequest, 0);
}

TEST_F(ScreenFlow, BattleInputIsHeldBackWhileTheBattleLoadsAndReachesTheBattleAfter) {
    ASSERT_TRUE(gametest::chooseScenario(*app, "1904_08_14_Ulsan"));
    app->FrameMove();
    ASSERT_TRUE(app->loaderRunning());
    // (The splash passed its messages on to the battle keys, as no menu was shown.)
    app->battleKeys = app->battleMouse = 0;
    // Keys and clicks while the thread builds the ships reach none of the battle's controls.
    for (int i = 0; i < 20 && app->loaderRunning(); ++i) {
        send(message(MessageKind::KeyDown, Key::A));
        send(message(MessageKind::ButtonDown, Key::Unknown, plat::window::kButtonLeft));
        send(message(MessageKind::ButtonUp, Key::Unknown, plat::window::kButtonLeft));
        plat::sleepMilliseconds(5);
    }
    EXPECT_EQ(app->battleKeys, 0);
    EXPECT_EQ(app->battleMouse, 0);
    waitForBattle();
    send(message(MessageKind::KeyDown, Key::A));
    send(message(MessageKind::ButtonDown, Key::Unknown, plat::window::kButtonLeft));
    EXPECT_EQ(app->battleKeys, 2);
    EXPECT_EQ(app->battleMouse, 1);
}

TEST_F(ScreenFlow, EndingABattleClearsItAndOpensTheMainMenu) {
    ASSERT_TRUE(gametest::chooseScenario(*app, "1904_08_20_Korsakov"));
    waitForBattle();
    ASSERT_GT(unitCount, 0);
    for (int i = 0; i < 50; ++i)
        app->FrameMove();
    gameHistory.addSinkingEvent("test", 0, battleCalendar.localTime());
    app->battleOver = 1;
    ASSERT_GE(app->focusedUnit, 0) << "the battle opens on the player's ship";
    // Four times the pace, Ctrl+Home twice; then Escape asks whether to leave, and "no" keeps the battle.
    app->passKeys = true;
    auto press = [&](Key key, bool ctrl = false) {
        if (ctrl) send(message(MessageKind::KeyDown, Key::LeftControl));
        send(message(MessageKind::KeyDown, key));
        send(message(MessageKind::KeyUp, key));
        if (ctrl) send(message(MessageKind::KeyUp, Key::LeftControl));
    };
    press(Key::Home, true);
    press(Key::Home, true);
    ASSERT_EQ(gameSpeed, 4.0f);
    press(Key::Escape);
    ASSERT_TRUE(app->messageBox.isOpen());
    gametest::clickMessageBoxButton(*app, &app->messageBox.button253);
    EXPECT_FALSE(app->messageBox.isOpen());
    EXPECT_EQ(shown(), "battle");
    EXPECT_GT(unitCount, 0);
    EXPECT_EQ(gameSpeed, 4.0f);
    press(Key::Escape);
    ASSERT_TRUE(app->messageBox.isOpen());
    gametest::clickMessageBoxButton(*app, &app->messageBox.button252);
    EXPECT_FALSE(app->messageBox.isOpen());
    EXPECT_EQ(shown(), "menu");
    EXPECT_EQ(unitCount, 0);
    for (const cGameOneUnitData& u : gameUnits)
        EXPECT_FALSE(u.active);
    for (const cEmitter& e : emtSystem.emitters)
        EXPECT_EQ(e.kind, 0);
    EXPECT_EQ(ShellSys.inFlight(), 0u);
    EXPECT_TRUE(gameHistory.allEntries().empty());
    EXPECT_TRUE(gameScenario.fileName.empty());
    EXPECT_EQ(app->focusedUnit, -1);
    EXPECT_EQ(app->battleOver, 0);
    EXPECT_EQ(gameSpeed, 1.0f);
    EXPECT_EQ(battleTime, 0.0f);
    EXPECT_FALSE(app->battleReady);
    // The tick of the menu runs no battle.
    app->FrameMove();
    EXPECT_EQ(battleTime, 0.0f);
}

TEST_F(ScreenFlow, AVideoChangeThatNeedsARestartTellsThePlayerAndStartsAgain) {
    click();
    const std::string logPath = sysFiles.logFilePath;
    videoRestart = 1;
    send(message(MessageKind::MouseMove));
    EXPECT_EQ(videoRestart, 0);
    // The game's own box tells the player, over the menu, and holds the menu's input until answered.
    ASSERT_TRUE(app->messageBox.isOpen());
    EXPECT_EQ(app->messageBox.text, getUIText(161));
    EXPECT_TRUE(boxes->texts.empty());
    const int menuInputs = scripted(app->mainMenuScreen).inputs;
    click();
    EXPECT_EQ(scripted(app->mainMenuScreen).inputs, menuInputs);
    EXPECT_EQ(restartRequested, 0) << "a click beside its button answers nothing";
    gametest::clickMessageBoxButton(*app);
    EXPECT_FALSE(app->messageBox.isOpen());
    EXPECT_EQ(restartRequested, 1);
    EXPECT_TRUE(closePosted());
    EXPECT_NE(testsupport::readWholeFile(logPath).find("Restarting application\n"), std::string::npos);
}
