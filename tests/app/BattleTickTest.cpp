// The battle tick driven by a scripted clock, without a window: the frame time and its smoothing, the
// world step, the six interval timers on real time whatever the game speed, the order of the steps, the
// end of a battle, the message log, and long runs of a real scenario at several game speeds.
#include "common/core/cSysFiles.h"
#include "common/core/dxTimer.h"
#include "common/core/uiTextTable.h"
#include "common/gunnery/cShellsArray.h"
#include "tests/gunnery/ShellsRecorder.h"
#include "common/sea/cEmtSystem.h"
#include "common/ships/cGameHistory.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameCalendar.h"
#include "common/ships/gameSide.h"
#include "common/ships/libWeapons.h"
#include "game/app/cAppGame.h"
#include "game/ui/appGlobals.h"
#include "platform/base/Clock.h"
#include "platform/base/Random.h"
#include "tests/app/BattleState.h"
#include "tests/app/ScratchMainFolder.h"
#include "tests/app/ScriptedScreen.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// The application clock's time source: the main thread moves it on, the loading thread may read it.
std::atomic<double> scriptedNow{10.0};
double scriptedClock() {
    return scriptedNow.load();
}

// The game with every step of its tick and every timer's work written down as it runs.
class RecordingGame : public cAppGame {
  public:
    std::vector<std::string> steps;
    std::map<std::string, int> counts;

#define RECORDED_STEP(name)                                                                                  \
    void name() override {                                                                                   \
        steps.push_back(#name);                                                                              \
        ++counts[#name];                                                                                     \
        cAppGame::name();                                                                                    \
    }
    RECORDED_STEP(measureFrameTime)
    RECORDED_STEP(runFade)
    RECORDED_STEP(runLoadingStep)
    RECORDED_STEP(advanceGameTime)
    RECORDED_STEP(onShortTimer)
    RECORDED_STEP(onHudPageTimer)
    RECORDED_STEP(onDetectionTimer)
    RECORDED_STEP(onContactsTimer)
    RECORDED_STEP(onOriginShiftTimer)
    RECORDED_STEP(onWeatherTimer)
    RECORDED_STEP(updateShipStates)
    RECORDED_STEP(updateHandWeapon)
    RECORDED_STEP(checkFocusedShip)
    RECORDED_STEP(updateShipEffects)
    RECORDED_STEP(updateShipMovement)
    RECORDED_STEP(updateShells)
    RECORDED_STEP(updateWind)
    RECORDED_STEP(updateCamera)
    RECORDED_STEP(fitShadowFrustum)
    RECORDED_STEP(updateSea)
    RECORDED_STEP(updateSoundListener)
    RECORDED_STEP(updateSky)
    RECORDED_STEP(updateEmitters)
    RECORDED_STEP(updateBillboards)
    RECORDED_STEP(setViewTransform)
    RECORDED_STEP(updateMessageLog)
#undef RECORDED_STEP
};

// A fault inside the shells' hit effects, as a bad record would cause.
void throwingHitObserver(const shellHitEffectCall&) {
    throw std::out_of_range("hit effects");
}

bool allFinite(const cGameOneUnitData& u) {
    auto finite3 = [](const plat::dx::Vector3& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    };
    if (!finite3(u.position) || !finite3(u.physics.velocity)) return false;
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(u.worldMatrix.data()[i])) return false;
    return std::isfinite(u.physics.heading) && std::isfinite(u.physics.speed) &&
           std::isfinite(u.physics.roll) && std::isfinite(u.physics.pitch);
}

class BattleTick : public ::testing::Test {
  protected:
    void SetUp() override {
        scriptedNow = 10.0;
        dxTimerSetClockForTests(&scriptedClock);
        mainFolder.emplace("tick-main",
                           std::initializer_list<const char*>{"models", "data", "effects", "scens"});
        app = std::make_unique<RecordingGame>(); // never created: no window, no device
        loadTextTable();
    }
    void TearDown() override {
        if (app) {
            app->stopScenarioLoading();
            app->ShutdownApp();
        }
        app.reset();
        gametest::resetBattleState();
        gameSpeed = gameSpeedSaved = 1.0f;
        mainFolder.reset();
        dxTimerSetClockForTests(nullptr);
    }
    // One frame after the clock moved on by dt seconds.
    void frame(double dt) {
        scriptedNow = scriptedNow.load() + dt;
        app->FrameMove();
    }
    // The scenario chosen and loaded as from the scenario list: the loading screen, the thread, the fades.
    // Each frame of the loading screen takes loadingFrame seconds, a slow machine's longer ones.
    void loadBattle(const char* name, double loadingFrame = 0.02) {
        ASSERT_TRUE(gametest::chooseScenario(*app, name)) << name;
        const double end = plat::secondsSinceStart() + 240.0;
        while ((app->showLoading || app->fadeState != 0 || app->loaderThreadRunning()) &&
               plat::secondsSinceStart() < end) {
            frame(app->showLoading ? loadingFrame : 0.02);
            plat::sleepMilliseconds(1);
        }
        ASSERT_FALSE(app->showLoading) << name << " did not load in time";
        ASSERT_EQ(app->fadeState, 0);
        ASSERT_TRUE(app->battleReady);
    }

    std::optional<gametest::ScratchMainFolder> mainFolder;
    std::unique_ptr<RecordingGame> app;
};

} // namespace

// A slow machine's loading frames of a second and a half are not the battle's: its first steps are taken by
// its own frames, not by the loading screen's.
TEST_F(BattleTick, TheBattlesFirstStepsAreMeasuredByItsOwnFramesNotTheLoadingScreens) {
    gameSpeed = 8.0f;
    loadBattle("1904_08_20_Korsakov", 1.5);
    const float start = battleTime;
    frame(0.05);
    EXPECT_LT(battleStep, 8.0f * 0.2f) << "a step of the loading's frame time";
    EXPECT_LT(battleTime - start, 8.0f * 0.2f);
}

TEST_F(BattleTick, FrameTimeIsSmoothedAndTheWorldStepIsSpeedTimesIt) {
    loadBattle("1904_08_20_Korsakov");
    gameSpeed = 1.0f;
    frame(0.1);
    const float settled = frameTimeSmoothed;
    frame(0.5);
    EXPECT_NEAR(frameTimeSmoothed, (3.0f * settled + 0.5f) * 0.25f, 1e-5f);
    EXPECT_NEAR(battleStep, frameTimeSmoothed, 1e-6f);

    struct Case {
        float speed;
        double frameTime;
        float step; // expected world step once the smoothing has settled on the frame time
    };
    const Case cases[] = {{0.0f, 0.05, 0.0f}, {1.0f, 0.05, 0.05f}, {4.0f, 0.05, 0.2f}, {8.0f, 3.0, 16.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        gameSpeed = c.speed;
        for (int i = 0; i < 60; ++i)
            frame(c.frameTime);
        const gameDateTime before = battleCalendar.universalTime();
        const float timeBefore = battleTime;
        frame(c.frameTime);
        EXPECT_NEAR(battleStep, c.step, 1e-3f);
        EXPECT_NEAR(battleTime - timeBefore, c.step, 1e-3f);
        const gameDateTime after = battleCalendar.universalTime();
        const float advanced = (after.day - before.day) * 86400.0f + (after.hour - before.hour) * 3600.0f +
                               (after.minute - before.minute) * 60.0f + (after.seconds - before.seconds);
        EXPECT_NEAR(advanced, c.step, 2e-3f);
    }

    // A clock that goes back or gives no number never reaches the world.
    gameSpeed = 1.0f;
    frame(-5.0);
    EXPECT_GE(battleStep, 0.0f);
    scriptedNow = std::nan("");
    app->FrameMove();
    EXPECT_TRUE(std::isfinite(battleStep));
    EXPECT_TRUE(std::isfinite(frameTimeSmoothed));
    scriptedNow = 5000.0;
    for (int i = 0; i < 5; ++i)
        frame(0.05);
    EXPECT_TRUE(std::isfinite(battleStep));
    EXPECT_LE(battleStep, cAppGame::kMaxBattleStep);
    for (int i = 0; i < unitCount; ++i)
        EXPECT_TRUE(allFinite(gameUnits[i])) << i;
}

TEST_F(BattleTick, TheStepsRunInTheirOrderAndOnlyTheBattleRunsThemAll) {
    // On the splash only the time and the fade move.
    app->steps.clear();
    frame(0.02);
    EXPECT_EQ(app->steps, (std::vector<std::string>{"measureFrameTime", "runFade"}));

    loadBattle("1904_08_20_Korsakov");
    // A frame long enough for every timer to be due: the whole order in one frame.
    app->steps.clear();
    frame(400.0);
    const std::vector<std::string> expected = {"measureFrameTime",  "runFade",
                                               "advanceGameTime",   "onShortTimer",
                                               "onHudPageTimer",    "onDetectionTimer",
                                               "onContactsTimer",   "onOriginShiftTimer",
                                               "onWeatherTimer",    "updateShipStates",
                                               "updateHandWeapon",  "checkFocusedShip",
                                               "updateShipEffects", "updateShipMovement",
                                               "updateShells",      "updateWind",
                                               "updateCamera",      "fitShadowFrustum",
                                               "updateSea",         "updateSoundListener",
                                               "updateSky",         "updateEmitters",
                                               "updateBillboards",  "setViewTransform",
                                               "updateMessageLog"};
    EXPECT_EQ(app->steps, expected);
}

TEST_F(BattleTick, TheRudderGaugeTurnsWithTheRudderInGameTime) {
    loadBattle("1904_08_20_Korsakov");
    const int ship = app->focusedUnit;
    ASSERT_GE(ship, 0);
    // The ship's own orders (F11 leaves the squadron's), and her course 135 degrees to starboard by
    // Shift+Right, three times.
    auto press = [&](plat::window::Key key, bool shift = false) {
        plat::window::Message m;
        if (shift) m.kind = plat::window::MessageKind::KeyDown, m.key = plat::window::Key::LeftShift,
                   app->HandleWindowMessage(m);
        m.key = key;
        m.kind = plat::window::MessageKind::KeyDown;
        app->HandleWindowMessage(m);
        m.kind = plat::window::MessageKind::KeyUp;
        app->HandleWindowMessage(m);
        if (shift) m.key = plat::window::Key::LeftShift, app->HandleWindowMessage(m);
    };
    if (navigationMode != 0) press(plat::window::Key::F11);
    ASSERT_EQ(navigationMode, 0);
    cGameOneUnitData& u = gameUnits[ship];
    ASSERT_TRUE(u.selected);
    const float course = u.physics.courseOrder;
    for (int k = 0; k < 3; ++k)
        press(plat::window::Key::Right, true);
    ASSERT_NE(u.physics.courseOrder, course);
    for (int i = 0; i < 200 && u.devices.rudderMotion == 0.0f; ++i)
        frame(0.05);
    ASSERT_NE(u.devices.rudderMotion, 0.0f) << "the rudder never moved";
    const cGameUIrudderGauge& gauge = app->unitControl.rudder;
    float before = gauge.discAngle;
    frame(0.05);
    EXPECT_NE(gauge.discAngle, before) << "the wheel stands while the rudder moves";
    // Paused (the Pause key), the rudder stands and so does its wheel, however long the frames run.
    press(plat::window::Key::Pause);
    ASSERT_EQ(gameSpeed, 0.0f);
    frame(0.05);
    before = gauge.discAngle;
    for (int i = 0; i < 20; ++i)
        frame(0.05);
    EXPECT_EQ(gauge.discAngle, before);
}

TEST_F(BattleTick, TimersFireAtTheirRealTimePeriodsWhateverTheGameSpeed) {
    loadBattle("1904_08_20_Korsakov");
    struct Timer {
        const char* step;
        double period;
    };
    const Timer timers[] = {{"onShortTimer", 0.0586},       {"onHudPageTimer", 0.1196},
                            {"onDetectionTimer", 0.9715},   {"onContactsTimer", 2.1323},
                            {"onOriginShiftTimer", 15.326}, {"onWeatherTimer", 361.67}};
    const double dt = 0.2, seconds = 400.0;
    std::map<std::string, int> firstRun;
    for (float speed : {1.0f, 0.0f, 8.0f}) {
        SCOPED_TRACE(speed);
        // The timers start their periods from this moment.
        frame(1000.0);
        app->counts.clear();
        for (int i = 0; i < int(seconds / dt); ++i) {
            // The end-of-battle test may pause; the speed under test is kept.
            gameSpeed = speed;
            frame(dt);
        }
        for (const Timer& t : timers) {
            const int n = app->counts[t.step];
            EXPECT_GE(n, int(seconds / (t.period + dt))) << t.step;
            EXPECT_LE(n, int(std::ceil(seconds / t.period))) << t.step;
            if (firstRun.count(t.step))
                EXPECT_EQ(n, firstRun[t.step]) << t.step;
            else
                firstRun[t.step] = n;
        }
    }
}

TEST_F(BattleTick, ABattleWithOneSideSunkIsOverOnce) {
    loadBattle("1904_08_20_Korsakov");
    ASSERT_GE(playerSide, 0);
    int enemy = -1;
    for (int i = 0; i < unitCount; ++i)
        if (gameUnits[i].active && gameUnits[i].side != playerSide) enemy = i;
    ASSERT_GE(enemy, 0);
    // Holed in every room below the waterline, as shells would leave her.
    cGameOneUnitData& victim = gameUnits[enemy];
    ASSERT_FALSE(victim.physics.compartments.empty());
    for (const cUnitCompartment& room : victim.physics.compartments) {
        const std::uint8_t kind = room.kind;
        const std::int32_t number = room.number;
        const plat::dx::Vector3 normal{1, 0, 0};
        const bool through = false;
        const float size = 2.0f;
        victim.physics.addHole(&kind, &number, &kind, &number, &room.centre, &normal, &through, &size);
    }
    gameSpeed = 1.0f;
    EXPECT_FALSE(app->battleOver);
    // Game time runs until she is gone; a sinking ship holds the game at normal speed.
    for (int i = 0; i < 20000 && victim.active; ++i)
        frame(0.1);
    ASSERT_FALSE(victim.active) << "she did not sink";
    for (int i = 0; i < 30; ++i)
        frame(0.1);
    EXPECT_TRUE(app->battleOver);
    EXPECT_TRUE(app->enemySideGone);
    EXPECT_FALSE(app->ownSideGone);
    EXPECT_EQ(gameSpeed, 0.0f) << "the battle pauses when it is over";
    // The player starts the game again: it is not paused a second time while nothing changes.
    gameSpeed = 1.0f;
    for (int i = 0; i < 100; ++i)
        frame(0.1);
    EXPECT_TRUE(app->battleOver);
    EXPECT_EQ(gameSpeed, 1.0f);
}

TEST_F(BattleTick, TheMessageLogIsLaidOutByTheTickAndEmptiedBetweenBattles) {
    loadBattle("1904_08_20_Korsakov");
    EXPECT_TRUE(gameHistory.allEntries().empty()) << "a new battle starts with an empty log";
    // A ship of the battle reports an event, as its damage would.
    const gameDateTime now = battleCalendar.localTime();
    gameHistory.addMovementEvent("test", 0, now, false, true);
    gameHistory.addSinkingEvent("test", 1, now);
    ASSERT_TRUE(gameHistory.lines().empty());
    frame(0.05);
    EXPECT_FALSE(gameHistory.lines().empty()) << "the tick lays the log's lines out";
    const float left = gameHistory.allEntries().back().timeLeft;
    frame(0.05);
    EXPECT_LT(gameHistory.allEntries().back().timeLeft, left) << "entries age with the frames";

    // The battle is left through the game's own way out: nothing of it stays in the log.
    app->endBattle();
    EXPECT_TRUE(gameHistory.allEntries().empty());
    EXPECT_EQ(unitCount, 0);
    EXPECT_TRUE(app->showMainMenu);
    // And a second battle loaded straight after begins with an empty log too.
    gameHistory.addSinkingEvent("test", 1, now);
    loadBattle("1904_08_20_Korsakov");
    EXPECT_TRUE(gameHistory.allEntries().empty());
}

TEST_F(BattleTick, EachShipOwnsItsSprayAndWakeAndTheyFollowItUnderWay) {
    loadBattle("1904_08_20_Korsakov");
    std::vector<plat::dx::Vector3> start(static_cast<std::size_t>(unitCount));
    int ships = 0;
    for (int i = 0; i < unitCount; ++i) {
        const cGameOneUnitData& s = gameUnits[i];
        if (!s.active) continue;
        ++ships;
        start[std::size_t(i)] = s.position;
        EXPECT_EQ(s.physics.ownerIndex, i) << s.name;
        ASSERT_EQ(s.physics.sprayRecords.size(), 4u) << s.name;
        for (const unitSprayRecord& r : s.physics.sprayRecords) {
            ASSERT_GE(r.emitter, 0) << s.name;
            EXPECT_EQ(emtSystem.emitters[r.emitter].ownerShip, i) << s.name;
        }
    }
    ASSERT_GE(ships, 2);

    // Half a minute under way: a wake emitter that reads its ship lays foam up to where its point is now,
    // one that cannot find its ship stays where the ship started.
    gameSpeed = 1.0f;
    for (int f = 0; f < 600; ++f)
        frame(0.05);
    int wakes = 0;
    for (int i = 0; i < unitCount; ++i) {
        const cGameOneUnitData& s = gameUnits[i];
        if (!s.active) continue;
        const plat::dx::Vector3 sailed = s.position - start[std::size_t(i)];
        if (std::hypot(sailed.x, sailed.z) < 50.0f) continue;
        for (const unitSprayRecord& r : s.physics.sprayRecords) {
            const cEmitter& e = emtSystem.emitters[r.emitter];
            if (e.kind != 5) continue;
            ++wakes;
            const plat::dx::Vector3 at = plat::dx::Vec3TransformCoord(e.position, s.worldMatrix);
            // Foam is laid each time the point has moved on by the spacing, which is at most the strength.
            EXPECT_LE(std::hypot(e.previousPoint.x - at.x, e.previousPoint.z - at.z), e.strength)
                << s.name << " wake " << int(e.subKind);
        }
    }
    EXPECT_GE(wakes, 3) << "no ship of the battle got under way";
}

TEST_F(BattleTick, ShellsFlyOnTheRawStepAndAFaultInTheirUpdateIsLoggedWhileTheFrameGoesOn) {
    loadBattle("1904_08_20_Korsakov");
    const std::int32_t shell = gametest::firstGunShell();
    ASSERT_GE(shell, 0) << "the battle's catalogue has a gun shell";
    float farthest = 0.0f;
    for (int i = 0; i < unitCount; ++i)
        farthest = std::max(farthest, gameUnits[i].position.x);
    // Fired level, high over open sea and away from every ship.
    const plat::dx::Vector3 from{farthest + 4000.0f, 400.0f, 0.0f}, v{800.0f, 0.0f, 0.0f};
    const std::int32_t none = -1;
    const std::uint8_t no = 0;
    const float depth = 0.0f;
    const double range = 20000.0;
    gameSpeed = 1.0f;
    for (int i = 0; i < 30; ++i)
        frame(0.02);
    ShellSys.AddShell(&shell, &from, &v, &v, &none, &none, &no, &no, &depth, &range, 1.0f, &none);
    // A frame of half a second after short ones: the smoothed step is far shorter than the raw one.
    frame(0.5);
    ASSERT_LT(battleStep, 0.2f);
    ASSERT_EQ(ShellSys.shl.count, 1);
    const float flown = ShellSys.shl[0].pos.x - from.x;
    EXPECT_GT(flown, 0.9f * 400.0f) << "the shells take the raw step";
    EXPECT_LT(flown, 400.5f);

    // A second shell meets the sea at once; its hit effects fail.
    const plat::dx::Vector3 low{from.x, 1.0f, 500.0f}, down{0.0f, -300.0f, 10.0f};
    ShellSys.AddShell(&shell, &low, &down, &down, &none, &none, &no, &no, &depth, &range, 1.0f, &none);
    const std::string logFile = sysFiles.logFilePath;
    const std::size_t mark = testsupport::readWholeFile(logFile).size();
    app->steps.clear();
    {
        const gunnerytest::hitEffectsHook failing(throwingHitObserver);
        frame(0.05);
    }
    const std::string log = testsupport::readWholeFile(logFile).substr(mark);
    EXPECT_NE(log.find("cAppGame::FrameMove:\tcatch in ShellSys.Update"), std::string::npos) << log;
    ASSERT_FALSE(app->steps.empty());
    EXPECT_EQ(app->steps.back(), "updateMessageLog") << "the frame went on to its end";
    // The shells fly on in the next frame.
    const float before = ShellSys.shl[0].pos.x;
    frame(0.05);
    EXPECT_GT(ShellSys.shl[0].pos.x, before + 30.0f);
}

TEST_F(BattleTick, UlsanRunsTenMinutesOfGameTimeAtEverySpeedWithEveryShipFinite) {
    loadBattle("1904_08_14_Ulsan");
    ASSERT_GT(unitCount, 2);
    for (float speed : {1.0f, 4.0f, 16.0f}) {
        SCOPED_TRACE(speed);
        const float start = battleTime;
        int frames = 0;
        // Four frames a second of real time; the game speed makes the game time.
        while (battleTime - start < 600.0f && frames < 100000) {
            gameSpeed = speed;
            frame(0.25);
            ++frames;
        }
        EXPECT_GE(battleTime - start, 600.0f);
        int active = 0;
        for (int i = 0; i < unitCount; ++i) {
            if (!gameUnits[i].active) continue;
            ++active;
            EXPECT_TRUE(allFinite(gameUnits[i])) << gameUnits[i].name;
        }
        EXPECT_GT(active, 0);
    }
}

TEST_F(BattleTick, ShipsSeeTheEnemyFromTheFirstFrameAndFightHimThroughTheTick) {
    plat::seedRandom(4401);
    loadBattle("1904_08_14_Ulsan");
    ASSERT_GT(unitCount, 2);
    // Loading leaves detection and contacts taken, before any timer has run.
    int seeing = 0, seen = 0;
    for (int i = 0; i < unitCount; ++i) {
        const cGameOneUnitData& u = gameUnits[i];
        if (!u.active) continue;
        if (u.detectionLevel > 0.0f) ++seen;
        if (u.contactCount > 0) ++seeing;
        for (int k = 0; k < u.contactCount; ++k)
            EXPECT_NE(gameUnits[u.contacts[std::size_t(k)].ship].side, u.side) << u.name;
    }
    EXPECT_GT(seeing, 0);
    EXPECT_GT(seen, 0);

    // The contacts timer gives the ships their targets, and the weapons update fires at them.
    int frames = 0;
    const float start = battleTime;
    std::size_t fired = 0;
    while (battleTime - start < 600.0f && frames < 20000 && fired == 0) {
        gameSpeed = 4.0f;
        frame(0.25);
        ++frames;
        for (const shellFallOfShot& f : gunnerytest::recorded().fallsOfShot)
            if (f.firerShip >= 0 && f.firerWeapon >= 0) ++fired;
    }
    EXPECT_GT(fired, 0u) << "no ship's gun fired in " << battleTime - start << " s";
    // Every target held, by the central post or by a mount on its own, is an enemy.
    int targeting = 0, central = 0;
    for (int i = 0; i < unitCount; ++i) {
        const cGameOneUnitData& u = gameUnits[i];
        if (!u.active) continue;
        if (u.fireControl.target >= 0) {
            ++central;
            EXPECT_NE(gameUnits[u.fireControl.target].side, u.side) << u.name;
        }
        for (const cUnitWeapon& w : u.weapons)
            if (w.target >= 0) {
                ++targeting;
                EXPECT_NE(gameUnits[w.target].side, u.side) << u.name;
            }
    }
    EXPECT_GT(targeting + central, 0);
}
