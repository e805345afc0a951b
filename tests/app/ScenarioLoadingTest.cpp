// The scenario loading thread of the game, run by the tick without a device: a battle is built behind
// the loading screen and faded into, and a release during loading stops the thread at its next check.
#include "common/core/cSysFiles.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameSide.h"
#include "game/app/cAppGame.h"
#include "platform/base/Clock.h"
#include "platform/window/Window.h"
#include "tests/app/ScratchMainFolder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <optional>

namespace {

class ScenarioLoading : public ::testing::Test {
  protected:
    void SetUp() override {
        mainFolder.emplace("loading-main",
                           std::initializer_list<const char*>{"models", "data", "effects", "scens"});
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
            app->ShutdownApp();
        }
        app.reset();
        // Other tests read the slots as constructed: a battle's start values do not stay behind.
        for (cGameOneUnitData& u : gameUnits) {
            u.~cGameOneUnitData();
            new (&u) cGameOneUnitData();
        }
        gameSide::resetAll();
        mainFolder.reset();
    }
    bool readScenario(const char* name) {
        return gameScenario.scnLoadDataScnFile(sysFiles.scensFolder + name + ".scn");
    }
    // Ticks until the condition holds; false after the given seconds.
    template <class F> bool tickUntil(F done, double seconds) {
        const double end = plat::secondsSinceStart() + seconds;
        while (!done()) {
            if (plat::secondsSinceStart() > end) return false;
            app->FrameMove();
            plat::sleepMilliseconds(2);
        }
        return true;
    }
    std::string log() const { return testsupport::readWholeFile(logPath); }

    std::optional<gametest::ScratchMainFolder> mainFolder;
    std::unique_ptr<cAppGame> app;
    std::string logPath;
};

} // namespace

TEST_F(ScenarioLoading, TheTickLoadsTheBattleAndFadesIntoIt) {
    ASSERT_TRUE(readScenario("1904_08_20_Korsakov"));
    app->showLoading = 1;
    app->FrameMove();
    EXPECT_TRUE(app->loaderRunning || !app->showLoading) << "the first tick starts the thread";
    // Out of the loading screen, then the fade back from black to its end.
    ASSERT_TRUE(tickUntil([&] { return !app->showLoading && !app->loaderRunning; }, 60.0));
    EXPECT_TRUE(app->fadeVisible) << "the battle appears behind the fade";
    ASSERT_TRUE(tickUntil([&] { return app->fadeState == 0; }, 20.0));
    EXPECT_FALSE(app->fadeVisible);
    EXPECT_EQ(unitCount, 2);
    EXPECT_TRUE(gameUnits[0].active && gameUnits[1].active);
    EXPECT_EQ(app->focusedUnit, 0);
    EXPECT_EQ(app->playerSide, 0);
    EXPECT_EQ(app->loadingPercent, 100);
    const std::string text = log();
    EXPECT_NE(text.find("Start of loading scenario data thread\n"), std::string::npos);
    EXPECT_NE(text.find("Start of load and prepare units\n"), std::string::npos);
    // The camera stands by the player's ship.
    const plat::dx::Vector3 d = gameCamera.eye - gameUnits[0].position;
    EXPECT_LT(std::sqrt(d.x * d.x + d.z * d.z), 1000.0f);
}

TEST_F(ScenarioLoading, AReleaseDuringLoadingStopsTheThread) {
    ASSERT_TRUE(readScenario("1905_05_27_Tsushima"));
    app->showLoading = 1;
    app->FrameMove();
    ASSERT_TRUE(app->loaderRunning);
    ASSERT_TRUE(tickUntil([&] { return app->loadingPercent >= 2; }, 120.0));
    // The program closes: the device objects go, and the thread with them.
    EXPECT_EQ(app->ReleaseDeviceObjects(), plat::S_OK);
    EXPECT_FALSE(app->loaderRunning);
    EXPECT_FALSE(app->showLoading);
    EXPECT_EQ(app->fadeState, 0) << "no fade after an abort";
    int active = 0;
    for (const cGameOneUnitData& u : gameUnits)
        active += u.active;
    EXPECT_GT(active, 0);
    EXPECT_LT(active, 128);
    ASSERT_FALSE(getUIText(72).empty());
    const std::string text = log();
    EXPECT_EQ(text.find(getUIText(72) + "\n"), std::string::npos) << "the battle was never finished";
    // A new battle after the abort loads in full.
    ASSERT_TRUE(readScenario("1904_08_20_Korsakov"));
    app->showLoading = 1;
    ASSERT_TRUE(tickUntil([&] { return !app->showLoading && !app->loaderRunning; }, 60.0));
    EXPECT_EQ(app->loadingPercent, 100);
}

// On the real device: the thread builds sea, sky and ships while the main thread draws, and closing the
// window during loading stops it before the device objects go.
TEST_F(ScenarioLoading, OnTheDeviceTheBattleLoadsAndAnEarlyCloseStopsIt) {
    if (!plat::window::initVideo()) GTEST_SKIP() << "no display";
    app.reset();
    app = std::make_unique<cAppGame>();
    loadTextTable();
    ASSERT_EQ(app->Create(), plat::S_OK);
    ASSERT_NE(app->device, nullptr);
    ASSERT_TRUE(readScenario("1904_08_14_Ulsan"));
    app->showLoading = 1;
    const double end = plat::secondsSinceStart() + 300.0;
    while ((app->showLoading || app->fadeState != 0) && plat::secondsSinceStart() < end) {
        app->Render3DEnvironment();
        plat::sleepMilliseconds(2);
    }
    EXPECT_FALSE(app->showLoading);
    EXPECT_EQ(app->fadeState, 0);
    for (int i = 0; i < unitCount; ++i)
        EXPECT_TRUE(gameUnits[i].active) << i;
    EXPECT_NE(log().find(getUIText(72) + "\n"), std::string::npos);

    // A second battle, closed while it loads.
    ASSERT_TRUE(readScenario("1905_05_27_Tsushima"));
    app->showLoading = 1;
    app->Render3DEnvironment();
    ASSERT_TRUE(tickUntil([&] { return app->loadingPercent >= 2; }, 300.0));
    plat::window::Message close;
    close.kind = plat::window::MessageKind::Close;
    app->HandleWindowMessage(close);
    EXPECT_FALSE(app->loaderRunning);
    EXPECT_EQ(app->Run(), 0);
}
