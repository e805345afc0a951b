// The battle tick with no window and no device: a scenario loaded by the game's own loading thread, then
// stepped on a fixed frame time with a seeded generator, so the same seed fights the same battle to the
// bit. Tests and benchmarks fight battles in it; it writes the message log and a summary per ship.
#pragma once
#include <cstdint>
#include <string>

#include "common/gunnery/cBattleRecord.h"
#include "common/gunnery/cShellsArray.h"
#include "common/ships/cGameOneUnitData.h"
#include "game/app/cAppGame.h"

class headlessBattle : public cAppGame {
  public:
    // The game is made in the current folder, which must be a main folder; one frame lasts frameSeconds of
    // real time, so a frame's game time is the game speed times that.
    explicit headlessBattle(float frameSeconds = 1.0f / 60.0f);
    ~headlessBattle() override;
    headlessBattle(const headlessBattle&) = delete;
    headlessBattle& operator=(const headlessBattle&) = delete;

    // Loads a scenario of the scenarios folder (bare name) as the command line names one, with the
    // generator seeded; false when it cannot be read or built within the given seconds of real time.
    bool load(const std::string& scenario, std::uint32_t seed, double timeoutSeconds = 600.0);
    // One battle frame at the given game speed.
    void step(float speed);
    // Frames at the given speed until that much game time has passed or the battle is over; the number
    // of frames. The speed is held as a player would hold it: a sinking ship's cap is lifted again.
    int run(float gameSeconds, float speed);

    // The battle's message log, one entry a line (UTF-8).
    std::string messageLogText() const;
    // Per ship: side, shells fired, hits taken, water in her and her state at the end (UTF-8).
    std::string summaryText() const;
    // Writes the summary, the battle record and the message log to a new file in the main folder's logs
    // folder; its path, empty when it could not be written.
    std::string writeReport() const;
    // FNV-1a over the bits of what the battle leaves: every slot's motion, hull, power plant and state, the
    // shells in flight, the message log and the game time. Two battles that differ anywhere differ here.
    std::uint64_t stateHash() const;
    // The first active ship whose position, motion or attitude is not a finite number; -1 when none is.
    int firstNonFiniteShip() const;

    std::string scenarioName;
    std::uint32_t seed = 0;
    // Shells and torpedoes that struck each ship since the load, each once however many plates it crossed.
    std::int32_t hitsTaken[kMaxUnits] = {};
    // The battle's record since the load: what was fired and hit, armour, collisions and losses.
    cBattleRecord record;
    // Wall seconds of the last load until the battle was first shown (the loading screen gone, the fade-in
    // starting); the load itself goes on to the fade-in's end.
    double shownAfterSeconds = 0.0;

  protected:
    // The fixed frame: the clock moves on by one frame whatever the wall clock did.
    void measureFrameTime() override;

  private:
    // Every interval timer starts its period at the fixed clock's now.
    void restartTimers();
    cBattleRecord* previousRecord = nullptr;
    const float frameSeconds;
    double clockSeconds = 0.0;
    bool clockHeld = false;
};
