// The battle built from a scenario: every unit placed into its ship slot, loaded and started, ships of
// one class numbered, and the squadrons formed. The scenario loading thread runs it; so can a test,
// without a device.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "common/ships/cGameScenario.h"

namespace plat::gfx {
class Device;
}

class gameBattleLoader {
  public:
    // The abort flag may be null; while it is set the loader stops at its next check.
    gameBattleLoader(plat::gfx::Device* device, const std::atomic<std::uint8_t>* abortFlag);

    // Units, numbering, sides and squadrons, the set-up battle's switches and (unless the caller starts
    // them itself, once the battle's sun is placed) the weapons, in that order; false when the abort flag
    // stopped it.
    bool build(const cGameScenario& scenario, bool withWeapons = true);

    // Each unit into its slot; false on abort. Sets unitCount.
    bool loadUnits(const cGameScenario& scenario);
    // Reads the hull models of the first `count` units side by side, ahead of building the ships.
    void readModelsAhead(const cGameScenario& scenario, std::int32_t count);
    // Ships of one type with the same name id are named "<name> 1", "<name> 2" and so on, in slot order;
    // a stand-in that carries the name of the ship she plays keeps it.
    void numberSameClass();
    // The sides' countries and the squadrons of scenario numbers 0 to 4 on sides 0 and 1, each in
    // order of distance to a point ahead of its first ship and sent off in line ahead.
    void formSquadrons(const cGameScenario& scenario);
    // In a battle from the set-up screen the player's ships the scenario put in no squadron hold their fire.
    void holdFireOfFreeShips(const cGameScenario& scenario);
    // The detection levels of every active ship, then their weapon states; and when the focused ship leads
    // a squadron, the player's first squadron keeps to its ordered speed.
    void startWeapons();

    bool aborted() const;

    // Called between ships, where the build may wait (while the device is reset) or stop.
    std::function<void()> atCheckpoint;
    // Told each time a ship has been started: the loading line and the percentage of units loaded.
    std::function<void(const std::string& line, std::int32_t percent)> onProgress;

    // Threads that read the models ahead; 0 for one a core (up to 8). The battle is the same for any count.
    unsigned readThreads = 0;

    std::int32_t focusedUnit = -1;
    std::int32_t playerSide = -1;
    std::int32_t loadedCount = 0;
    // The focused ship leads a squadron (the squadron navigation starts then).
    bool focusedLeadsSquad = false;

    // Wall seconds of the last build by phase, for the load bench: the read-ahead, the ships' models, their
    // start (subsystems and first step), the pauses for the drawing thread, and numbering with squadrons.
    struct phaseSeconds {
        double readAhead = 0, models = 0, start = 0, pauses = 0, squadrons = 0;
    };
    phaseSeconds phases;

  private:
    // The slots whose ships carry a name of their own from the scenario.
    bool namedByScenario[cGameScenario::kMaxUnits] = {};
    // Sleeps a moment, so the drawing thread gets its turn, and tells whether to stop.
    bool pauseAndCheck();

    plat::gfx::Device* device = nullptr;
    const std::atomic<std::uint8_t>* abortLoading = nullptr;
};

// The scenario squadron numbers that are formed into squadrons: 0 to this minus one.
constexpr int kScenarioSquadsFormed = 5;
