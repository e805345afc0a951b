// A battle scenario: description and title lines, date and time, place, weather and sea, the two
// countries and up to 128 ships; read from ".scn" files, whole for a battle or in short for the list.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/sea/cGameEnvironment.h"

// The state a ship starts the battle in: ammunition, wear, crew and fuel.
struct cGameScenarioUnitCondition {
    float ammunition[3] = {1.0f, 1.0f, 1.0f}; // "amm0 g" .. "amm2 g": fractions of the full load
    float ammunitionT = 1.0f;                 // torpedoes
    float ammunitionM = 1.0f;                 // mines
    float wearS = 0.5f, wearB = 0.5f, wearW = 0.5f;
    float tiredness = 0.0f;
    float experienceGn = 0.5f, experienceGl = 0.5f, experienceMc = 0.5f;
    std::uint8_t fuelType = 1;
    float fuel = 0.5f;  // fraction of the coal capacity
    float steam = 0.8f; // 0..1
};

// One ship of a scenario.
struct cGameScenarioUnit {
    std::string shipFileName;   // base name of the type's ".dtx"; an empty name is not built
    std::int32_t nameId = -1;   // index into the type's ship names; -1 none
    std::int32_t squad = -1;    // squad within the side, 0..15; -1 none
    std::int32_t color = 0;     // paint variant, 0..7
    std::int32_t side = 0;      // 0 player, 1 enemy
    float x = 0.0f, z = 0.0f;   // m
    float course = 0.0f;        // rad
    float speed = 0.0f;         // m/s
    std::uint8_t squadFlag = 0; // the squadron's leader
    // A stand-in's own name, one per language: the ship she plays. Empty for a ship of her type's names.
    std::vector<std::string> standInNames;
    cGameScenarioUnitCondition condition;
};

class cGameScenario {
  public:
    static constexpr int kMaxUnits = 128;
    static constexpr int kMaxSquads = 16;
    static constexpr int kMaxColors = 8;

    cGameScenario() = default;
    virtual ~cGameScenario() = default;
    cGameScenario(const cGameScenario&) = default;
    cGameScenario& operator=(const cGameScenario&) = default;

    // Reads a ".scn" file into this scenario and sets the battle's environment, place, date and
    // time as it goes. True only when the whole file was read; every refused or clamped value and
    // the field where a short file ends are logged with the file's path.
    bool scnLoadDataScnFile(const std::string& path);
    // An empty sea for the battle set-up screen.
    void resetJustSea();
    // The date and time a scenario has before its file sets them.
    void resetDateTime();
    // Reads a ".scn" file into this list record (no units, no global state) and composes its
    // description in the UI language into the title line of that language. False when the file
    // cannot be opened or ends early (the text is then composed from what was read).
    bool scnLoadInfo(const std::string& path);

    // The title line of the UI language (the first line when there is none for it).
    const std::string& title() const;
    const std::string& description() const;

    cGameEnvironment environment; // the record's own weather (filled by scnLoadInfo)
    std::vector<cGameScenarioUnit> units;
    std::int32_t unitCount = 0; // units in use, at most 128
    std::uint8_t scenarioFlag0 = 0, scenarioFlag2 = 0, scenarioFlag3 = 0;
    std::int32_t year = 1904, month = 2, day = 8, hour = 10, minute = 0;
    float seconds = 0.0f;
    std::string fileName;
    // Why the last read of a file was not whole, in the UI language; empty after a whole read.
    std::string loadError;
    std::string dateText;                      // "dd.mm.yyyy hh:mm"
    std::vector<std::string> descriptionLines; // one per language
    std::vector<std::string> titleLines;       // one per language
    std::uint8_t playerCountry = 0, enemyCountry = 0;
    std::int32_t playerShipCount = -1, enemyShipCount = -1;
    float longitude = 0.0f, latitude = 0.0f; // degrees
};

// The scenario of the battle being played.
extern cGameScenario gameScenario;
// The battle's ship count: the slots of the ship array in use. Set to 0 when a scenario is read
// and to the scenario's unit count by the battle loader.
extern std::int32_t unitCount;
