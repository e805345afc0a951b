// A ship's crew: complements, growth of the member block, wounds, the recount and swaps.
#include <gtest/gtest.h>

#include "common/ships/cUnitCrew.h"

namespace {

// Zeroed eight-float parameter block for the members whose parameters no check reads.
const float kNoParameters[8] = {};

// Sets each total and its to-place count to the same value, so every post is still open; the casts
// truncate, so officers above 255 wrap.
cUnitCrew crewOf(int officers, int ratings) {
    cUnitCrew crew;
    crew.officers = crew.officersToPlace = std::uint8_t(officers);
    crew.ratings = crew.ratingsToPlace = std::int16_t(ratings);
    return crew;
}

TEST(Crew, PostsAreTakenFromTheirComplement) {
    // Ten adds at post 44 draw on the ten ratings and get indices 0 to 9; post 35 is then refused
    // with -1 because no rating is left to place.
    cUnitCrew crew = crewOf(2, 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(crew.add(nullptr, 44, -1, 1, kNoParameters, false), i); // 44 is still a rating
    EXPECT_EQ(crew.add(nullptr, 35, -1, 1, kNoParameters, false), -1);
    // Posts 45 and 46 draw on the two officers; a third officer post is refused once both are
    // placed.
    EXPECT_EQ(crew.add(nullptr, 45, -1, 1, kNoParameters, false), 10);
    EXPECT_EQ(crew.add(nullptr, 46, -1, 1, kNoParameters, false), 11);
    EXPECT_EQ(crew.add(nullptr, 45, -1, 1, kNoParameters, false), -1);
    // Only the twelve accepted adds count; the refused ones leave no member behind.
    EXPECT_EQ(crew.count, 12);
    EXPECT_EQ(crew.officersToPlace, 0);
    EXPECT_EQ(crew.ratingsToPlace, 0);
}

TEST(Crew, TheBlockGrowsByThirtyTwoBeforeItIsFull) {
    cUnitCrew crew = crewOf(0, 100);
    const float p[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The first add allocates a block of 32 and stores the station link, all eight parameters and
    // full health.
    crew.add(nullptr, 10, 7, 1, p, false);
    EXPECT_EQ(crew.capacity, 32);
    EXPECT_EQ(crew.member(0)->stationLink, 7);
    EXPECT_FLOAT_EQ(crew.member(0)->parameters[7], 8.0f);
    EXPECT_FLOAT_EQ(crew.member(0)->health, 1.0f);
    for (int i = 1; i < 31; ++i)
        crew.add(nullptr, 10, -1, 1, kNoParameters, false);
    EXPECT_EQ(crew.capacity, 32);
    // This add makes the count equal to the capacity, so the block grows by another 32, to 64.
    crew.add(nullptr, 10, -1, 1, kNoParameters, false); // the 32nd
    EXPECT_EQ(crew.capacity, 64);
    EXPECT_EQ(crew.member(0)->stationLink, 7); // kept across the growth
}

TEST(Crew, WoundsKillWhenTheyTakeTheLastHealth) {
    cUnitCrew crew = crewOf(0, 3);
    crew.add(nullptr, 10, -1, 1, kNoParameters, false);
    crew.add(nullptr, 10, -1, 1, kNoParameters, false);
    EXPECT_FALSE(crew.wound(0, 0.5f));
    EXPECT_FLOAT_EQ(crew.member(0)->health, 0.5f);
    // The wound is larger than the 0.5 that is left, so health is clamped at 0 and the call
    // reports a death.
    EXPECT_TRUE(crew.wound(0, 0.6f));
    EXPECT_FLOAT_EQ(crew.member(0)->health, 0.0f);
    // A member who is already dead is still reported as killed.
    EXPECT_TRUE(crew.wound(0, 0.1f));
    // A dose equal to what is left kills too: no member stands at health 0.
    EXPECT_FALSE(crew.wound(1, 0.25f));
    EXPECT_TRUE(crew.wound(1, 0.75f));
    EXPECT_EQ(crew.member(1)->killed, 1);
    // Indices outside 0..count-1 are ignored and report no death.
    EXPECT_FALSE(crew.wound(5, 1.0f));
    EXPECT_FALSE(crew.wound(-1, 1.0f));
}

TEST(Crew, RecountAndDrawing) {
    cUnitCrew crew = crewOf(2, 5);
    for (int i = 0; i < 3; ++i)
        crew.add(nullptr, 12, -1, 1, kNoParameters, false);
    crew.add(nullptr, 45, -1, 1, kNoParameters, false);
    crew.wound(0, 1.0f);
    // After the recount, one of the three ratings at post 12 is dead, so 2 ratings and 1 officer
    // are alive.
    crew.recount();
    EXPECT_EQ(crew.officersAlive, 1);
    EXPECT_EQ(crew.ratingsAlive, 2);
    EXPECT_EQ(crew.strength,
              crew.officersToPlace + crew.ratingsToPlace + crew.officersAlive + crew.ratingsAlive);
    EXPECT_EQ(crew.strength, 1 + 2 + 1 + 2);
    // The complement stays at 2 officers + 5 ratings; deaths do not lower it.
    EXPECT_EQ(crew.complement, 7);
    // Drawing needs a figure and at least 0.3 health.
    crew.members[1].figure = 3;
    crew.members[1].health = 0.29f;
    EXPECT_FALSE(crew.figureDrawn(1));
    crew.members[1].health = 0.3f;
    EXPECT_TRUE(crew.figureDrawn(1));
    EXPECT_TRUE(crew.isAlive(1));
    EXPECT_FALSE(crew.isAlive(2)); // no figure
    EXPECT_TRUE(crew.hasFigure(1));
    // Index 9 is past the four members, so it has no figure.
    EXPECT_FALSE(crew.hasFigure(9));
}

TEST(Crew, SwapKeepsPostsAndFigures) {
    cUnitCrew crew = crewOf(1, 1);
    const float a[8] = {1}, b[8] = {2};
    crew.add(nullptr, 10, 4, 1, a, false);
    crew.add(nullptr, 50, 9, 1, b, false);
    crew.members[0].figure = 11;
    crew.wound(1, 1.0f);
    // The swap moves the member's data (station link, death, parameters, health) but leaves post
    // and figure with their slots.
    crew.swapMembers(0, 1);
    EXPECT_EQ(crew.member(0)->post, 10);
    EXPECT_EQ(crew.member(0)->figure, 11);
    EXPECT_EQ(crew.member(0)->stationLink, 9);
    EXPECT_EQ(crew.member(0)->killed, 1);
    EXPECT_FLOAT_EQ(crew.member(0)->parameters[0], 2.0f);
    EXPECT_FLOAT_EQ(crew.member(1)->health, 1.0f);
    // Index 7 is out of range, so both slots stay as they are.
    crew.swapMembers(0, 7); // ignored
    crew.leaveStation(1);
    EXPECT_EQ(crew.member(1)->stationLink, -1);
    // Clear frees the block, so member(0) returns null afterwards.
    crew.clear();
    EXPECT_EQ(crew.count, 0);
    EXPECT_EQ(crew.capacity, 0);
    EXPECT_EQ(crew.member(0), nullptr);
}

} // namespace
