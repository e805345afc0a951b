// The four sides of a battle and their squadrons.
#include "common/ships/gameSide.h"

#include <algorithm>

#include "common/ships/cGameOneUnitData.h"

gameSide::gameSide() {
    reset();
}

std::int32_t gameSide::claim(std::int32_t side, std::uint8_t country, std::uint8_t playerFlag) {
    if (side < 0 || side >= kSides) return -1;
    gameSide& s = gameSides[side];
    if (s.country == 0) {
        s.country = country;
        s.player = playerFlag;
        return side;
    }
    return s.country == country ? side : -1;
}

void gameSide::addUnit(std::int32_t ship) {
    if (ship < 0 || ship >= kMaxUnits) return;
    for (int i = 0; i < squadCount; ++i)
        if (squads[i].findMember(ship) >= 0) {
            squads[i].setLeader(ship, false);
            return;
        }
    if (squadCount >= kMaxSquads) return;
    squads[squadCount].addUnit(ship);
    addToList(ship);
    ++squadCount;
}

std::int32_t gameSide::addToList(std::int32_t ship) {
    for (int i = 0; i < shipCount; ++i)
        if (ships[i] == ship) return i;
    if (shipCount >= kMaxShips) return -1;
    ships[shipCount] = std::int16_t(ship);
    return shipCount++;
}

void gameSide::updateSquads() {
    for (int i = 0; i < squadCount; ++i)
        if (squads[i].count > 0) squads[i].checkMembers();
}

void gameSide::reset() {
    name.clear();
    country = 0;
    player = 0;
    std::fill(std::begin(ships), std::end(ships), std::int16_t(-1));
    shipCount = 0;
    const std::int32_t self =
        this >= gameSides && this < gameSides + kSides ? std::int32_t(this - gameSides) : -1;
    for (int i = 0; i < kMaxSquads; ++i) {
        // A squadron of a new battle takes nothing over from the one that held its place in the last: a
        // target slot kept from it names some ship of this battle, of either side, and its orders and
        // target mode were another battle's.
        gameSquad& q = squads[i];
        q.dissolve();
        std::fill(std::begin(q.targets), std::end(q.targets), std::int16_t(-1));
        q.freeManoeuvre = 1;
        q.changed = 0;
        q.formation = 1;
        q.course = 0.0f;
        q.speed = cUnitTactic::kDefaultSpeed;
        q.interval = cUnitTactic::kDefaultInterval;
        q.fifthValue = 0.0f;
        q.mode = 2;
        q.targetShip = -1;
        q.sideIndex = self;
        q.index = i;
    }
    squadCount = 0;
}

void gameSide::resetAll() {
    for (gameSide& s : gameSides)
        s.reset();
}
