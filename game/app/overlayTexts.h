// What the battle overlay shows, decided apart from the drawing: the style of a ship's label, the lines at
// a battle's end, and the tooltip of the part under the mouse in the unit-state view.
#pragma once
#include <cstdint>

class cGameOneUnitData;
class cUnitWeapon;

// The switches of one ship's marker.
struct shipLabelStyle {
    bool drawn = false;
    bool brackets = false, name = false, flag = false, flagCell3 = false, bright = false, distance = false;
    int state = 0; // 0 unknown (grey), 1 own (green), 2 enemy (orange)
    float alpha = 1.0f;
    bool fullLabel = false; // type abbreviation and name, else the ship type's name alone
};

// ownSide: the ship is of the player's side; leader: its squadron-leader flag is up; focusTarget: it is
// the target of the focused ship; distanceMode: the battle shows distances (squadron orders, or the
// telescope in ship orders).
shipLabelStyle shipLabelFor(bool ownSide, bool selected, float detectionLevel, bool leader, bool focusTarget,
                            bool distanceMode);

// The colour of both lines at a battle's end and the UI text of the second line.
struct battleEndLines {
    std::uint32_t colour = 0;
    std::int32_t secondText = 0;
};
battleEndLines battleEndLinesFor(bool enemySideGone, bool ownSideGone);

// The three lines of the unit-state view's tooltip with their colours; every line holds at most 259
// characters.
struct unitTooltip {
    static constexpr int kLine = 260;
    char title[kLine] = {}, text[kLine] = {}, third[kLine] = {};
    std::uint32_t titleColour = 0xffffffffu, textColour = 0xffffff00u, thirdColour = 0xffffff00u;
    bool empty() const { return !title[0] && !text[0] && !third[0]; }
};
// Built from the ship's cursor-parts list as the view's sub-mode asks.
void buildUnitTooltip(int ship, unitTooltip& out);

// What a manned mount with a target is doing, by one rule for the tooltip and the mounts page: engaged is
// having a fire solution for its target.
enum class mountActivity : std::uint8_t {
    readyToEngage, // not engaged, and ranged in (centrally directed) or training on (on its own)
    notEngaged,
    loadingCycle,  // loading, or going to its loading position
    awaitingFall,  // its last shot still in the air
    training,
    other,
};
mountActivity mountActivityOf(const cGameOneUnitData& ship, const cUnitWeapon& mount);
