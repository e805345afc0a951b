// The game object started on a window of the given size, with message boxes answered at once, and a
// scenario loaded through its menus and loading thread: shared by the scene tests and the frame benchmark.
#pragma once
#include <memory>
#include <string>

#include "common/core/userSettings.h"
#include "game/app/cAppGame.h"
#include "platform/base/Clock.h"
#include "platform/window/MessageBox.h"
#include "tests/app/FixedStepClock.h"
#include "tests/app/ScriptedScreen.h"

namespace gametest {

// Null when the game could not be created. Game is cAppGame or a kind of it (a bench's fixed clock).
template <class Game = cAppGame> std::unique_ptr<cAppGame> startGame(int width, int height) {
    videoModeSettings = cVideoModeSettings();
    videoModeSettings.wWindowWidth = width;
    videoModeSettings.wWindowHeight = height;
    plat::window::setMessageBoxHook([](const std::string&, const std::string&, plat::window::MessageBoxIcon,
                                       plat::window::MessageBoxButtons) { return plat::window::kAnswerOk; });
    std::unique_ptr<cAppGame> app = std::make_unique<Game>();
    if (app->Create() != plat::S_OK || !app->device) return nullptr;
    return app;
}

// Frames of the game until the scenario is loaded and the fade into it has ended; false when it cannot be
// read or does not load within the given seconds.
inline bool loadBattle(cAppGame& app, const std::string& scenario, double seconds) {
    if (!chooseScenario(app, scenario)) return false;
    const double end = plat::secondsSinceStart() + seconds;
    while (app.showLoading || app.loaderRunning() || app.fadeState != 0) {
        if (plat::secondsSinceStart() > end) return false;
        app.Render3DEnvironment();
        plat::sleepMilliseconds(1);
    }
    return true;
}

// The same on a fixed-step clock, each frame of the game's loop a step of it: empty when the battle is up,
// else what was waited for.
inline std::string loadBattle(cAppGame& app, const std::string& scenario, const FixedStepClock& clock,
                              double seconds) {
    if (!chooseScenario(app, scenario)) return scenario + " cannot be chosen";
    return frameIntoBattle(app, clock, [&] {
        clock.advance();
        app.Render3DEnvironment();
    }, seconds);
}

// Closes the game's window as the player would and lets the game go; the message boxes ask again.
inline void closeGame(std::unique_ptr<cAppGame>& app) {
    if (app && app->window) {
        plat::window::Message close;
        close.kind = plat::window::MessageKind::Close;
        app->HandleWindowMessage(close);
    }
    app.reset();
    plat::window::setMessageBoxHook(nullptr);
}

} // namespace gametest
