// The widgets' atlases as the content generator writes them: every icon cell the interface places has a
// plate in each of its five states, and the states look different from each other.
#include "tests/ui/UiTestFixture.h"

namespace {

using namespace uitest;

// Cell origins the screens, panels and windows place (menus, option screens, the battle's panels, the
// ship control window, the squadron panel, the set-up screen's nation and list buttons).
const std::pair<int, int> kPlacedCells[] = {
    {0, 0},     {32, 0},    {64, 0},    {96, 0},    {128, 0},   {160, 0},   {192, 0},   {224, 0},
    {256, 0},   {288, 0},   {320, 0},   {384, 0},   {448, 0},   {480, 0},   {512, 0},   {544, 0},
    {576, 0},   {608, 0},   {640, 0},   {672, 0},   {704, 0},   {864, 0},   {896, 0},   {928, 0},
    {960, 0},   {992, 0},   {0, 160},   {32, 160},  {96, 160},  {128, 160}, {160, 160}, {192, 160},
    {224, 160}, {256, 160}, {288, 160}, {320, 160}, {352, 160}, {384, 160}, {416, 160}, {448, 160},
    {480, 160}, {512, 160}, {544, 160}, {576, 160}, {608, 160}, {640, 160}, {672, 160}, {704, 160},
    {736, 160}, {768, 160}, {800, 160}, {832, 160}, {864, 160}, {896, 160}, {928, 160}, {960, 160},
    {992, 160}, {0, 320},   {32, 320},  {64, 320},  {96, 320},  {160, 320}, {192, 320}, {224, 320},
    {256, 320}, {288, 320}, {320, 320}, {352, 320}, {384, 320}, {416, 320}, {448, 320}, {480, 320},
    {512, 320}, {544, 320}, {576, 320}, {608, 320}, {640, 320}, {672, 320}, {704, 320}, {736, 320},
    {832, 320}, {864, 320}, {896, 320}, {960, 320}, {992, 320},
};

class Atlases : public UiTest {};

TEST_F(Atlases, EveryPlacedIconHasItsFiveStates) {
    const Atlas icons("mbuttons.tga");
    ASSERT_EQ(icons.width, 1024u);
    ASSERT_EQ(icons.height, 512u);
    for (auto [cx, cy] : kPlacedCells) {
        SCOPED_TRACE(::testing::Message() << cx << "," << cy);
        std::uint64_t sums[5] = {};
        for (int k = 0; k < 5; ++k) {
            const int top = cy + 32 * k;
            // An opaque plate fills the cell but for its rounded corners.
            EXPECT_EQ(icons.at(cx + 16, top + 1) >> 24, 0xFFu) << "state " << k;
            EXPECT_EQ(icons.at(cx + 1, top + 16) >> 24, 0xFFu) << "state " << k;
            EXPECT_LT(icons.at(cx, top) >> 24, 0x80u) << "state " << k;
            for (int y = top; y < top + 32; ++y)
                for (int x = cx; x < cx + 32; ++x)
                    sums[k] += (icons.at(x, y) & 0xFFFFFF) % 9973;
        }
        // Normal, disabled, highlighted and lit are told apart at a glance; lit and highlighted differ too.
        for (int a = 0; a < 5; ++a)
            for (int b = a + 1; b < 5; ++b)
                EXPECT_NE(sums[a], sums[b]) << a << " and " << b;
    }
}

TEST_F(Atlases, MenuCellsFillTheirRows) {
    const Atlas menus("mbtnmenu.tga");
    ASSERT_EQ(menus.width, 256u);
    ASSERT_EQ(menus.height, 256u);
    // Each menu cell is a plate of its button's size: opaque at its middle, see-through at its corners.
    for (auto [x, width] : {std::pair{0, 128}, {128, 64}, {192, 64}})
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(menus.at(x + width / 2, 32 * k + 16) >> 24, 0xFFu) << x << " state " << k;
            EXPECT_LT(menus.at(x + width - 1, 32 * k + 31) >> 24, 0x80u) << x << " state " << k;
        }
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(menus.at(128, 128 + 32 * k + 16) >> 24, 0xFFu) << "wide, state " << k;
}

} // namespace
