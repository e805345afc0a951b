// The scenario loading thread of the game, run by the tick: every scenario is built behind the loading
// screen and faded into; a release during loading stops the thread at its next check; a scenario whose
// ships cannot be loaded goes back to the list with a message; the first battle frame is one frame long;
// on the device, closing the window while loading stops the thread and a device reset while loading still
// brings the battle up.
#include "common/core/cSysFiles.h"
#include "common/core/dxTimer.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/XD3DMesh.h"
#include "common/engine/cGameCamera.h"
#include "common/gunnery/cShellsArray.h"
#include "common/sea/cSeaPlane.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameSide.h"
#include "common/sound/dx_sound.h"
#include "game/app/cAppGame.h"
#include "platform/base/Clock.h"
#include "platform/window/MessageBox.h"
#include "platform/window/Window.h"
#include "tests/app/BattleState.h"
#include "tests/app/ScratchMainFolder.h"
#include "tests/app/ScriptedScreen.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>

namespace {

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class ScenarioLoading : public ::testing::Test {
  protected:
    void SetUp() override {
        mainFolder.emplace("loading-main", std::initializer_list<const char*>{"models", "data", "effects",
                                                                              "scens", "sound", "music"});
        boxes.emplace();
        app = std::make_unique<cAppGame>(); // never created: no window, no device
        loadTextTable();
        logPath = sysFiles.logFilePath;
    }
    void TearDown() override {
        if (app && app->window) {
            plat::window::Message close;
            close.kind = plat::window::MessageKind::Close;
            app->HandleWindowMessage(close);
        } else if (app) {
            app->stopScenarioLoading();
            app->ShutdownApp();
        }
        app.reset();
        gametest::resetBattleState();
        boxes.reset();
        dxTimerSetClockForTests(nullptr);
        mainFolder.reset();
    }
    // Ticks (and draws, on a device) until the condition holds; false after the given seconds.
    template <class F> bool tickUntil(F done, double seconds) {
        const double end = plat::secondsSinceStart() + seconds;
        while (!done()) {
            if (plat::secondsSinceStart() > end) return false;
            if (app->device)
                app->Render3DEnvironment();
            else
                app->FrameMove();
            plat::sleepMilliseconds(2);
        }
        return true;
    }
    bool battleUp() { return !app->showLoading && !app->loaderThreadRunning() && app->fadeState == 0; }
    std::string log() const { return testsupport::readWholeFile(logPath); }

    std::optional<gametest::ScratchMainFolder> mainFolder;
    std::unique_ptr<cAppGame> app;
    std::string logPath;
    std::optional<gametest::MessageBoxCapture> boxes;
};

} // namespace

TEST_F(ScenarioLoading, EveryScenarioLoadsIntoARunningBattle) {
    for (const char* name :
         {"1904_08_10_YellowSea", "1904_08_14_Ulsan", "1904_08_20_Korsakov", "1905_05_27_Tsushima"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(gametest::chooseScenario(*app, name));
        app->FrameMove();
        EXPECT_TRUE(app->loaderRunning() || !app->showLoading) << "the first tick starts the thread";
        // The fleet battle's 128 ships take minutes under the sanitizers, many more on a machine whose cores
        // are all busy.
        ASSERT_TRUE(tickUntil([&] { return !app->showLoading && !app->loaderRunning(); }, 900.0));
        EXPECT_TRUE(app->fadeVisible) << "the battle appears behind the fade";
        ASSERT_TRUE(tickUntil([&] { return app->fadeState == 0; }, 30.0));
        EXPECT_FALSE(app->fadeVisible);
        EXPECT_TRUE(app->battleReady);
        EXPECT_GT(unitCount, 0);
        EXPECT_EQ(app->loadingScreen.progress(), 100.0f);
        int active = 0;
        for (int i = 0; i < unitCount; ++i)
            active += gameUnits[i].active;
        EXPECT_EQ(active, unitCount);
        ASSERT_GE(app->focusedUnit, 0);
        EXPECT_EQ(playerSide, gameUnits[app->focusedUnit].side);
        EXPECT_TRUE(gameUnits[app->focusedUnit].selected);
        // The battle runs: the ships move under the tick.
        const plat::dx::Vector3 before = gameUnits[app->focusedUnit].position;
        for (int i = 0; i < 100; ++i)
            app->FrameMove();
        const plat::dx::Vector3 d = gameUnits[app->focusedUnit].position - before;
        EXPECT_GT(d.x * d.x + d.z * d.z, 0.0f) << "the focused ship moves";
        // The camera stands by the player's ship.
        const plat::dx::Vector3 e = gameCamera.eye - gameUnits[app->focusedUnit].position;
        EXPECT_LT(std::sqrt(e.x * e.x + e.z * e.z), 1000.0f);
    }
    const std::string text = log();
    EXPECT_NE(text.find("Start of loading scenario data thread\n"), std::string::npos);
    EXPECT_NE(text.find("Start of load and prepare units\n"), std::string::npos);
    EXPECT_NE(text.find(getUIText(72) + "\n"), std::string::npos);
    EXPECT_TRUE(boxes->texts.empty());
}

TEST_F(ScenarioLoading, AReleaseDuringLoadingStopsTheThread) {
    ASSERT_TRUE(gametest::chooseScenario(*app, "1905_05_27_Tsushima"));
    app->FrameMove();
    ASSERT_TRUE(app->loaderRunning());
    ASSERT_TRUE(tickUntil([&] { return app->loadingScreen.progress() >= 2.0f; }, 120.0));
    // The program closes: the device objects go, and the thread with them.
    EXPECT_EQ(app->ReleaseDeviceObjects(), plat::S_OK);
    EXPECT_FALSE(app->loaderThreadRunning());
    EXPECT_FALSE(app->loaderRunning());
    EXPECT_EQ(app->fadeState, 0) << "no fade after an abort";
    int active = 0;
    for (const cGameOneUnitData& u : gameUnits)
        active += u.active;
    EXPECT_GT(active, 0);
    EXPECT_LT(active, 128);
    ASSERT_FALSE(getUIText(72).empty());
    EXPECT_EQ(log().find(getUIText(72) + "\n"), std::string::npos) << "the battle was never finished";
}

TEST_F(ScenarioLoading, AScenarioWhoseShipsCannotBeLoadedGoesBackToTheListWithAMessage) {
    ASSERT_TRUE(gametest::chooseScenario(*app, "1904_08_20_Korsakov"));
    // The file names ships the library has no data for (a damaged or foreign scenario).
    for (cGameScenarioUnit& u : gameScenario.units)
        u.shipFileName = "no_such_ship";
    ASSERT_TRUE(tickUntil([&] { return !app->showLoading && !app->loaderThreadRunning(); }, 60.0));
    app->FrameMove();
    EXPECT_TRUE(app->showScenarioList) << "back to the scenario list";
    EXPECT_FALSE(app->battleReady);
    EXPECT_EQ(app->fadeState, 0);
    ASSERT_TRUE(app->messageBox.isOpen()) << "the game's own box tells the player";
    EXPECT_NE(app->messageBox.text.find("1904_08_20_Korsakov"), std::string::npos) << app->messageBox.text;
    EXPECT_TRUE(boxes->texts.empty());
    EXPECT_NE(log().find("no ship of the scenario"), std::string::npos);
    // The player closes it with its button and is back at the list.
    gametest::clickMessageBoxButton(*app);
    EXPECT_FALSE(app->messageBox.isOpen());
    EXPECT_TRUE(app->showScenarioList);
    // The list can start another scenario, which loads.
    ASSERT_TRUE(gameScenario.scnLoadDataScnFile(sysFiles.scensFolder + "1904_08_20_Korsakov.scn"));
    gametest::clickOn(*app);
    ASSERT_TRUE(app->showLoading);
    ASSERT_TRUE(tickUntil([&] { return battleUp(); }, 120.0));
    EXPECT_TRUE(app->battleReady);
}

namespace {

// The game whose loading thread reports only when the tick has reached a chosen place: in the frame time,
// in the fade, in the loading step (after the tick has read that the loading screen is up), or between
// two ticks. Battle steps taken while a worker builds are counted.
class HandOverGame : public cAppGame {
  public:
    enum place { inFrameTime, inFade, inLoadingStep, betweenTicks, placeCount };
    place reportAt = betweenTicks;
    int battleStepsWhileBuilding = 0;

    // Lets the held worker report, and waits until it has.
    void landReport() {
        {
            std::lock_guard<std::mutex> lock(gate);
            if (!held || released) return;
            released = true;
        }
        changed.notify_all();
        const double end = plat::secondsSinceStart() + 60.0;
        while (!loaderReported() && plat::secondsSinceStart() < end)
            plat::sleepMilliseconds(1);
    }
    bool workerHeld() {
        std::lock_guard<std::mutex> lock(gate);
        return held && !released;
    }
    void nextLoad() {
        std::lock_guard<std::mutex> lock(gate);
        held = released = false;
    }

  protected:
    void loaderFinishing() override {
        std::unique_lock<std::mutex> lock(gate);
        held = true;
        // Bounded: a test that never lets it go fails on its own limits, it does not hang.
        changed.wait_for(lock, std::chrono::seconds(300), [this] { return released; });
    }
    void measureFrameTime() override {
        cAppGame::measureFrameTime();
        if (reportAt == inFrameTime) landReport();
    }
    void runFade() override {
        cAppGame::runFade();
        if (reportAt == inFade) landReport();
    }
    void runLoadingStep() override {
        if (reportAt == inLoadingStep) landReport();
        cAppGame::runLoadingStep();
    }
    void updateShipMovement() override {
        if (loaderRunning()) ++battleStepsWhileBuilding;
        cAppGame::updateShipMovement();
    }

  private:
    std::mutex gate;
    std::condition_variable changed;
    bool held = false, released = false;
};

} // namespace

// The thread's report lands at every place of the tick in turn, again and again: each choice loads the
// battle once, and the battle never steps while a worker builds it.
TEST_F(ScenarioLoading, EveryLoadIsBuiltOnceWhereverTheThreadReportsInTheTick) {
    auto game = std::make_unique<HandOverGame>();
    HandOverGame& g = *game;
    app = std::move(game);
    loadTextTable();
    logPath = sysFiles.logFilePath;
    const std::string started = "Start of loading scenario data thread\n";
    for (int round = 0; round < 2; ++round)
        for (int at = 0; at < HandOverGame::placeCount; ++at) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", place " << at);
            g.reportAt = HandOverGame::place(at);
            g.nextLoad();
            const int loadsBefore = countOf(log(), started);
            ASSERT_TRUE(gametest::chooseScenario(*app, "1904_08_20_Korsakov"));
            ASSERT_TRUE(tickUntil(
                [&] {
                    if (g.reportAt == HandOverGame::betweenTicks && g.workerHeld()) g.landReport();
                    return battleUp();
                },
                300.0));
            // A few battle frames, in which a second worker would have been started and stepped.
            for (int i = 0; i < 20; ++i)
                app->FrameMove();
            EXPECT_EQ(countOf(log(), started), loadsBefore + 1) << "one load per choice";
            EXPECT_TRUE(app->battleReady);
            EXPECT_FALSE(app->loaderRunning());
            ASSERT_EQ(unitCount, 2);
            for (int i = 0; i < unitCount; ++i)
                EXPECT_TRUE(gameUnits[i].active) << i;
            EXPECT_EQ(g.battleStepsWhileBuilding, 0);
        }
    EXPECT_TRUE(boxes->texts.empty());
}

// A fault inside the build ends the load with a word to the player, as any failed load does.
TEST_F(ScenarioLoading, AFaultInTheBuildFailsTheLoadWithAMessage) {
    class FaultyGame : public cAppGame {
      protected:
        void loaderFinishing() override { throw std::runtime_error("a fault in the build"); }
    };
    app = std::make_unique<FaultyGame>();
    loadTextTable();
    logPath = sysFiles.logFilePath;
    ASSERT_TRUE(gametest::chooseScenario(*app, "1904_08_20_Korsakov"));
    ASSERT_TRUE(tickUntil([&] { return !app->showLoading; }, 120.0));
    EXPECT_TRUE(app->showScenarioList) << "back where the scenario was chosen";
    EXPECT_FALSE(app->battleReady);
    EXPECT_FALSE(app->loaderRunning());
    ASSERT_TRUE(app->messageBox.isOpen());
    EXPECT_NE(app->messageBox.text.find("1904_08_20_Korsakov"), std::string::npos) << app->messageBox.text;
    EXPECT_NE(app->messageBox.text.find(getUIText(312)), std::string::npos) << app->messageBox.text;
    EXPECT_NE(log().find("a fault in the build"), std::string::npos);
    // No second load starts behind the box.
    for (int i = 0; i < 10; ++i)
        app->FrameMove();
    EXPECT_EQ(countOf(log(), "Start of loading scenario data thread\n"), 1);
}

TEST_F(ScenarioLoading, TheFirstBattleFrameIsOneFrameLong) {
    // The clock jumps by seconds while the thread builds the battle; the tick measures every frame itself,
    // so none of that time reaches the battle's first step.
    static std::atomic<double> now{50.0};
    dxTimerSetClockForTests([] { return now.load(); });
    ASSERT_TRUE(gametest::chooseScenario(*app, "1904_08_14_Ulsan"));
    const double end = plat::secondsSinceStart() + 240.0;
    while (app->showLoading && plat::secondsSinceStart() < end) {
        now = now.load() + 3.0;
        app->FrameMove();
        plat::sleepMilliseconds(5);
    }
    ASSERT_FALSE(app->showLoading);
    for (int i = 0; i < 4; ++i) {
        now = now.load() + 0.02;
        app->FrameMove();
    }
    // A few frames of 0.02 s after frames of 3 s: the smoothing still carries the load's frames, so the
    // step is what four quarter-way steps leave of 3 s, never the load's whole duration.
    EXPECT_LT(battleStep, 3.0f * 0.32f + 0.02f);
    for (int i = 0; i < 60; ++i) {
        now = now.load() + 0.02;
        app->FrameMove();
    }
    EXPECT_NEAR(battleStep, 0.02f, 1e-3f);
}

// On the real device: the thread builds sea, sky and ships while the main thread draws; a device reset
// (a settled window resize) while it loads still brings the battle up; closing the window during loading
// stops the thread before the device objects go.
TEST_F(ScenarioLoading, OnTheDeviceAResetWhileLoadingStillBringsTheBattleUpAndAnEarlyCloseStopsIt) {
    if (!plat::window::initVideo()) GTEST_SKIP() << "no display";
    app.reset();
    // The player turned the sound on in an earlier run.
    soundOff = 0;
    sfxVolume = 1.0f;
    saveSettings(kSettingsSound);
    app = std::make_unique<cAppGame>();
    loadTextTable();
    logPath = sysFiles.logFilePath;
    ASSERT_EQ(app->Create(), plat::S_OK);
    ASSERT_NE(app->device, nullptr);
    ASSERT_TRUE(gametest::chooseScenario(*app, "1904_08_14_Ulsan"));
    ASSERT_TRUE(tickUntil([&] { return app->loadingScreen.progress() > 0.0f; }, 300.0));
    ASSERT_TRUE(app->showLoading);
    // The player drags the window larger while the ships load.
    app->sizeSettleSeconds = 0.05;
    plat::window::Rect r = app->window->GetWindowRect();
    r.right += 120;
    r.bottom += 60;
    app->window->SetWindowRect(r);
    plat::window::flushMessages();
    plat::window::Message size;
    size.kind = plat::window::MessageKind::Size;
    app->HandleWindowMessage(size);
    ASSERT_TRUE(tickUntil([&] { return app->backBufferDesc.width == 1720u; }, 60.0));
    ASSERT_TRUE(tickUntil([&] { return battleUp(); }, 300.0));
    // The load went on where the reset found it: it was started once.
    EXPECT_EQ(countOf(log(), "Start of loading scenario data thread\n"), 1);
    EXPECT_EQ(countOf(log(), "Start of load and prepare units\n"), 1);
    EXPECT_TRUE(app->battleReady);
    EXPECT_TRUE(seaPlane.initialised);
    for (int i = 0; i < unitCount; ++i)
        EXPECT_TRUE(gameUnits[i].active) << i;
    EXPECT_NE(log().find(getUIText(72) + "\n"), std::string::npos);

    // The sound service started with the device objects and plays the march; the shells have meshes.
    ASSERT_TRUE(gameSound.initialised());
    EXPECT_NE(std::find(gameSound.musicList.begin(), gameSound.musicList.end(), "music11march.wav"),
              gameSound.musicList.end());
    ASSERT_NE(ShellSys.meshShell, nullptr);
    EXPECT_GT(ShellSys.meshShell->materialCount, 0u);
    // The listener follows the camera.
    ASSERT_TRUE(tickUntil([&] { return battleStep > 0.0f; }, 30.0));
    EXPECT_EQ(gameSound.listenerPosition[0], gameCamera.eye.x);
    EXPECT_EQ(gameSound.listenerPosition[2], gameCamera.eye.z);
    // A gun fires 3 km off, as a mount's discharge calls it: the report is heard seconds later.
    const plat::dx::Vector3 at =
        plat::dx::Vector3{gameCamera.eye.x, 10.0f, gameCamera.eye.z} +
        plat::dx::Vector3{gameCamera.forward.x, 0.0f, gameCamera.forward.z} * 3000.0f;
    const plat::dx::Vector3 blastVelocity{0.0f, 0.0f, 10.0f};
    const std::uint8_t gunBlast = 3, no = 0;
    const float blast = 20.0f, base = 0.0f;
    const int sounding = gameSound.createdCount();
    ShellSys.AddExplosion(&at, &blastVelocity, &gunBlast, &blast, &base, &no);
    ASSERT_EQ(gameSound.createdCount(), sounding + 1);
    // The battle is left before the sound arrives: nothing of it goes on sounding.
    app->endBattle();
    EXPECT_EQ(gameSound.createdCount(), 0);

    // A second battle, closed while it loads.
    ASSERT_TRUE(gametest::chooseScenario(*app, "1905_05_27_Tsushima"));
    app->Render3DEnvironment();
    ASSERT_TRUE(tickUntil([&] { return app->loadingScreen.progress() >= 2.0f; }, 300.0));
    plat::window::Message close;
    close.kind = plat::window::MessageKind::Close;
    app->HandleWindowMessage(close);
    EXPECT_FALSE(app->loaderThreadRunning());
    EXPECT_EQ(app->Run(), 0);
}
