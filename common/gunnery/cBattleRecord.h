// What a battle's guns and hulls came to: shells fired and hits per side and calibre, the hit rate by the
// range a shell was fired at, armour tests and penetrations by plate thickness, torpedoes, collisions, and
// every ship sunk with her holes by their source and the cause. The shells array and the collisions tell it
// as things happen; a battle runner reads it and prints it.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct cOneShell;
struct shellHitEffectCall;

class cBattleRecord {
  public:
    static constexpr int kShips = 128;
    static constexpr int kSides = 2;
    // Range bands of 10 cables (1852 m) from the firer to her target when the shell left the gun; the
    // last band is open; one more counts shells fired with no target ship.
    static constexpr int kBands = 8;
    static constexpr float kBandMetres = 1852.0f;
    // Where a hole came from.
    enum holeSource { fromShell = 0, fromFragment = 1, fromCollision = 2, kHoleSources = 3 };

    struct fireCount {
        std::int64_t fired = 0, hits = 0;
    };
    struct sideRecord {
        std::map<int, fireCount> byCalibre; // shells (not torpedoes) by calibre, mm
        fireCount bands[kBands + 1];
        fireCount torpedoes;
    };
    struct plateCount {
        std::int64_t tests = 0, pierced = 0;
    };
    struct lossRecord {
        int ship = -1, side = -1;
        std::string name;
        float sinkingAt = -1.0f, sunkAt = -1.0f; // s of battle time; -1 not yet
        float holeArea[kHoleSources] = {};       // m^2, when she began to sink
        const char* cause = "flooding";
    };
    struct rangeSpan {
        float least = 0.0f, most = 0.0f; // m
        std::int64_t samples = 0;
    };
    struct collisionCount {
        std::int64_t contacts = 0, ownSide = 0;
        double energy = 0.0; // J, dealt as blows
    };

    // Everything back to nothing: a new battle.
    void reset();

    // ---- told by the shells array
    // A record about to enter flight; shells and torpedoes of a ship's mounts are numbered in it.
    void launched(cOneShell& shell);
    // A hit effect as it is asked (before it acts).
    void struck(const shellHitEffectCall& call);
    // A record ending, by a hit or a fall.
    void ended(const cOneShell& shell);

    // ---- told by the collisions
    // Two ships in contact (newly, or struck harder) and the energy (J) of the blow; the splinters it threw
    // are the records of the shells array's new list from `firstSplinter` on.
    void collision(int shipA, int shipB, bool newContact, double energy, std::int32_t firstSplinter);

    // After each battle frame: holes settled to their sources, ships that began to sink or went down.
    void frameDone(float battleTime);

    // The record for a person to read.
    std::string text() const;

    sideRecord sides[kSides];
    std::map<int, plateCount> plates; // shells on armour by plate thickness, mm
    collisionCount collisions;
    std::vector<lossRecord> losses;
    // The range each type's ships steered for while they had an enemy to fight, by type name.
    std::map<std::string, rangeSpan> engageRanges;
    // Shells and torpedoes that struck each ship (each counted once, however many plates it crossed).
    std::int32_t hitsOn[kShips] = {};
    // Hole area each ship took, by source (m^2).
    float holeArea[kShips][kHoleSources] = {};
    // Shells and torpedoes fired by mounts, and those that ended.
    std::int64_t shellsFired = 0, shellsEnded = 0;

  private:
    struct shotRecord {
        std::int8_t side = -1, band = kBands;
        std::uint8_t torpedo = 0, struck = 0;
        std::int16_t calibre = 0;
    };
    struct pendingHole {
        int ship = -1;
        int source = fromShell;
        double areaBefore = 0.0;
    };
    void settleHole();
    static double holeAreaOf(int ship);
    // One more shot or hit counted for the shell's side, by calibre and range band, or as a torpedo.
    void tally(const shotRecord& shot, std::int64_t fireCount::*what);

    std::vector<shotRecord> shots; // a shell's recordTag is its index + 1
    pendingHole pending;
    std::uint8_t sinkingSeen[kShips] = {}, sunkSeen[kShips] = {}, magazineFire[kShips] = {};
};
