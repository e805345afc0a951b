// A menu screen that answers a button release as a scripted player's choice would, and the way through
// the game's own menus to the loading screen of a scenario.
#pragma once
#include <memory>
#include <string>

#include "common/core/cSysFiles.h"
#include "common/ships/cGameScenario.h"
#include "game/app/cAppGame.h"

namespace gametest {

class ScriptedScreen : public gameScreenBase {
  public:
    bool HandleInput(const plat::window::Message& msg, int* command, std::int32_t, std::int32_t, std::int32_t,
                     std::uint8_t* overInterface, std::uint8_t*) override {
        ++inputs;
        *overInterface = 1;
        if (msg.kind != plat::window::MessageKind::ButtonUp) return false;
        if (answer != screenCommandNone) *command = answer;
        return used;
    }
    int answer = screenCommandNone;
    bool used = true;
    int inputs = 0;
};

inline void clickOn(cAppGame& app, int x = 800, int y = 450) {
    plat::window::Message m;
    m.kind = plat::window::MessageKind::ButtonDown;
    m.button = plat::window::kButtonLeft;
    m.x = x;
    m.y = y;
    app.HandleWindowMessage(m);
    m.kind = plat::window::MessageKind::ButtonUp;
    app.HandleWindowMessage(m);
}

// A click in the middle of one of the message box's buttons (its first by default), where the player
// sees it.
inline void clickMessageBoxButton(cAppGame& app, const cGameUIbutton* button = nullptr) {
    const uiRect& r = (button ? *button : app.messageBox.button252).hitRect;
    clickOn(app, int((r.left + r.right) * 0.5f), int((r.top + r.bottom) * 0.5f));
}

// From the splash, the main menu or a battle (which is left first) to the loading screen of the scenario
// (a file of the scenarios folder without ".scn"): the main menu opens the scenario list, the list is
// finished with the scenario read. False when the file cannot be read.
inline bool chooseScenario(cAppGame& app, const std::string& name) {
    if (app.showSplash)
        app.leaveSplash();
    else if (!app.showMainMenu)
        app.endBattle();
    auto menu = std::make_unique<ScriptedScreen>();
    menu->answer = screenCommandScenarioList;
    app.mainMenuScreen = std::move(menu);
    app.scenarioListScreen = std::make_unique<ScriptedScreen>();
    clickOn(app);
    if (!app.showScenarioList) return false;
    if (!gameScenario.scnLoadDataScnFile(sysFiles.scensFolder + name + ".scn")) return false;
    clickOn(app);
    return app.showLoading != 0;
}

} // namespace gametest
