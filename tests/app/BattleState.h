// What a game test leaves behind for the next one: the battle's global records put back as constructed,
// and the message boxes the game shows written down instead of shown.
#pragma once
#include <new>
#include <string>
#include <vector>

#include "common/gunnery/cShellsArray.h"
#include "common/ships/cGameHistory.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameSide.h"
#include "common/ships/libWeapons.h"
#include "platform/window/MessageBox.h"

namespace gametest {

// Other tests read the slots, sides, shells and log as constructed: a battle's values do not stay behind.
inline void resetBattleState() {
    for (cGameOneUnitData& u : gameUnits) {
        u.~cGameOneUnitData();
        new (&u) cGameOneUnitData();
    }
    gameSide::resetAll();
    gameHistory.clear();
    // Shells of the last battle would fly on into the next one a test loads.
    ShellSys.clear();
    unitCount = 0;
}

// The loaded catalogue's first shell fired from a gun (kind 9 is a torpedo), or -1.
inline std::int32_t firstGunShell() {
    for (const auto& [id, record] : weaponLib.shells)
        if (record.kind != 9) return std::int32_t(id);
    return -1;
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
