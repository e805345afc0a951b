// One of the four sides of a battle: its country, whether the player commands it, its ships and its
// squadrons.
#pragma once
#include <cstdint>
#include <string>

#include "common/ships/gameSquad.h"

class gameSide {
  public:
    static constexpr int kSides = 4;
    static constexpr int kMaxSquads = 16;
    static constexpr int kMaxShips = 128;

    gameSide();
    gameSide(const gameSide&) = delete;
    gameSide& operator=(const gameSide&) = delete;

    // The side's index when it was free or already held by the country, else -1.
    std::int32_t claim(std::int32_t side, std::uint8_t country, std::uint8_t player);
    // Makes the ship leader of the squadron that holds it, or opens a new squadron with it.
    void addUnit(std::int32_t ship);
    std::int32_t addToList(std::int32_t ship);
    void updateSquads();
    void reset();
    static void resetAll();

    std::string name;
    std::uint8_t country = 0;
    std::uint8_t player = 0;
    std::int16_t ships[kMaxShips];
    std::uint8_t shipCount = 0;
    gameSquad squads[kMaxSquads];
    std::uint8_t squadCount = 0;
};

extern gameSide gameSides[gameSide::kSides];
