// One magazine of a ship: rounds in stock by shell id, and whether it is flooded or burning.
#pragma once
#include <cstdint>
#include <map>

struct barrelRec;

struct unitAmmoEntry {
    std::int32_t shellId = -1;
    std::uint8_t kind = 0;
    std::int32_t rounds = 0;
    std::int32_t roundsAtStart = 0;
};

class cUnitAmmo {
  public:
    // Shell ids are 0 and up; -1 is "none".
    static constexpr std::int32_t kNone = -1;

    cUnitAmmo() = default;

    // The shell id to load for a barrel and a wanted shell type, kNone when nothing usable is in stock.
    std::int32_t chooseShell(const barrelRec& barrel, std::int32_t wantedType) const;
    std::int32_t countShells(const barrelRec& barrel) const;
    bool take(std::int32_t shellId, std::int32_t count);
    void add(std::int32_t shellId, std::uint8_t kind, std::int32_t count);
    // A burning magazine cooks off a batch of its lowest id: returns that id and half the batch in
    // count, or kNone (and stops burning) when nothing is left to burn.
    std::int32_t drawShells(std::int32_t& count);

    bool empty() const { return stock.empty(); }

    std::map<std::int32_t, unitAmmoEntry> stock;
    float scale = 1.0f;
    std::uint8_t compartmentKind = 5; // powder room
    std::int16_t compartmentIndex = 0;
    std::uint8_t flooded = 0;
    std::uint8_t burning = 0;
};
