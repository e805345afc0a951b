// A squadron: up to 16 ships of one side in line order under a leader, with its formation, ordered
// course, speed and interval, and the way it shares out targets and keeps its ships on station.
#pragma once
#include <cstdint>

#include "common/ships/cUnitTactic.h"

class gameSquad {
  public:
    static constexpr int kMaxMembers = 16;

    gameSquad();
    ~gameSquad();
    gameSquad(const gameSquad&) = delete;
    gameSquad& operator=(const gameSquad&) = delete;

    // The ship's position in the line, or -1 when the squadron is full.
    std::int32_t addUnit(std::int32_t ship);
    std::int32_t setLeader(std::int32_t ship, bool add);
    void removeAt(std::int32_t position);
    void removeShip(std::int32_t ship);
    void dissolve();
    // Kind 1: formation a, course b, interval c; kind 2: every member fires at ship a; kind 3: dissolve.
    void applyOrder(bool refuse, std::int32_t kind, float a, float b, float c);
    // Members in formation first, in their order; the others after them without a position.
    void repack();
    // As repack, with the members in formation in reverse order.
    void sortMembers();
    void moveMember(std::int32_t& position, bool towardsRear);
    void distributeTargets();
    void checkMembers();
    // The player's word on one member: out of formation until the player puts her back. A leader taken
    // out hands the line to the first ship that keeps formation.
    void keepFormation(std::int32_t ship, bool keep);
    // The fastest the line keeps, ahead or astern: 0.9 of the slowest ship's maximum among those in
    // formation (m/s, a size); -1 when none has one.
    float speedCap(bool ahead) const;
    // The player's speed order to the squadron, capped at once as the next pass would cap it, so what the
    // panel shows is the order in force.
    void setSpeed(float v);
    // The leader's course and the squadron speed to the first ship, then station keeping down the line.
    void updateUnitsDirVel();
    // Steers the ship behind the given one (and so on down the line) onto its station.
    void updateOneUnitDirVel(std::int32_t ship);

    std::int32_t findMember(std::int32_t ship) const;
    bool isColumn() const { return formation == 1 || formation == 5; }
    // The line-of-bearing angle of a formation from the squadron's course, rad; false for none.
    static bool bearingOf(std::int32_t formation, float& angle);

    std::int16_t members[kMaxMembers];
    std::int8_t count = 0;
    std::int16_t targets[kMaxMembers];
    std::uint8_t freeManoeuvre = 1;
    std::uint8_t changed = 0;
    std::int16_t leader = -1;
    std::int32_t formation = 1;
    float course = 0.0f;
    float speed = cUnitTactic::kDefaultSpeed;
    float interval = cUnitTactic::kDefaultInterval;
    float fifthValue = 0.0f;
    std::int8_t mode = 2;
    std::int16_t targetShip = -1;
    // Where the squadron stands: its side and its number there, which its members carry.
    std::int32_t sideIndex = -1;
    std::int32_t index = -1;

  private:
    bool memberValid(int position) const;
    void copyFormationTo(std::int32_t ship) const;
};

// The squadron a ship belongs to, or null.
gameSquad* squadOf(std::int32_t ship);

// What a squadron takes of a speed order given to its leader herself.
enum class leaderSpeed { kept, telegraph, stop };
// An order the player gave one ship: when she leads a squadron of two or more, the squadron takes her
// course order (and her speed as asked) for its own and leaves free manoeuvre, so the line follows her
// instead of its next pass putting her back on the old orders. False when she leads none.
bool squadFollowsLeader(std::int32_t ship, leaderSpeed speed);
// An order the player gave a ship: her squadron follows her when she leads it (as above); a member that
// keeps station leaves formation by it, so the station keeping does not overwrite the order. Given to the
// selected ships (not to her alone), a member whose leader is selected too keeps station: the order
// reaches her through the line.
void shipOrdered(std::int32_t ship, leaderSpeed speed, bool alone);
