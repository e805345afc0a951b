// What a game test leaves behind for the next one: the battle's global records put back as constructed,
// and the message boxes the game shows written down instead of shown.
#pragma once
#include <new>
#include <string>
#include <vector>

#include "common/ships/cGameHistory.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameSide.h"
#include "platform/window/MessageBox.h"

namespace gametest {

// Other tests read the slots, sides and log as constructed: a battle's values do not stay behind.
inline void resetBattleState() {
    for (cGameOneUnitData& u : gameUnits) {
        u.~cGameOneUnitData();
        new (&u) cGameOneUnitData();
    }
    gameSide::resetAll();
    gameHistory.clear();
    unitCount = 0;
}

// The texts of the boxes shown while it lives; each is answered with its first button.
class MessageBoxCapture {
  public:
    MessageBoxCapture() {
        plat::window::setMessageBoxHook([this](const std::string& text, const std::string&,
                                               plat::window::MessageBoxIcon,
                                               plat::window::MessageBoxButtons) {
            texts.push_back(text);
            return plat::window::kAnswerOk;
        });
    }
    ~MessageBoxCapture() { plat::window::setMessageBoxHook(nullptr); }
    MessageBoxCapture(const MessageBoxCapture&) = delete;
    MessageBoxCapture& operator=(const MessageBoxCapture&) = delete;

    std::vector<std::string> texts;
};

} // namespace gametest
