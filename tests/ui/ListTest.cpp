// Lists and their scroll bars: rows from the height, adding, shortening and wrapping lines, clicks, the
// wheel and the bar's arrows, pages and thumb, and the list drawn.
#include "game/ui/cGameUIlist.h"

#include "tests/ui/UiTestFixture.h"

namespace {

using namespace uitest;

class Lists : public UiTest {
  protected:
    // A list of five 16-pixel rows at 100, 50 .. 300, 150 (its area 110, 60 .. 290, 140) with n lines.
    void fill(cGameUIlist& list, int n) {
        list.CreateAt(dev, 100, 50, 200, 100, 16, false);
        for (int i = 0; i < n; ++i)
            list.AddLine(font(false), ("Line " + std::to_string(i)).c_str());
    }
    // Sends a message at a point as the screens do, with the wheel steps of a wheel message.
    bool send(cGameUIlist& list, const Message& m, std::uint8_t* over = nullptr,
              std::uint8_t* dragging = nullptr) {
        return list.HandleMouse(m, m.x, m.y, m.wheel / plat::window::kWheelDelta, over, dragging);
    }
};

TEST_F(Lists, RowsAreTheWholeRowsInsideTheMargins) {
    struct Case {
        float height, rowHeight;
        int rows;
    };
    const Case cases[] = {{100, 16, 5}, {36, 16, 1},  {20, 16, 1}, {0, 16, 1},
                          {100, 20, 4}, {115, 16, 5}, {116, 16, 6}};
    for (const auto& c : cases) {
        cGameUIlist list;
        list.CreateAt(dev, 10, 10, 100, c.height, c.rowHeight, false);
        EXPECT_EQ(list.visibleRows, c.rows) << c.height << " / " << c.rowHeight;
        EXPECT_EQ(list.listArea.left, 20.0f);
        EXPECT_EQ(list.listArea.bottom, 10.0f + c.height - 10.0f);
    }
}

TEST_F(Lists, AddedLinesScrollToTheEndAndShowTheBarWhenTheyOverflow) {
    cGameUIlist list;
    fill(list, 5);
    EXPECT_EQ(list.selected, 4);
    EXPECT_EQ(list.firstVisible, 0);
    EXPECT_EQ(list.lastVisible, 4);
    EXPECT_EQ(list.scroll.visible, 0);
    list.AddLine(font(false), "Line 5");
    list.AddLine(font(false), "Line 6");
    EXPECT_EQ(list.lineCount, 7);
    EXPECT_EQ(list.selected, 6);
    EXPECT_EQ(list.firstVisible, 2);
    EXPECT_EQ(list.lastVisible, 6);
    EXPECT_EQ(list.scroll.visible, 1);
    EXPECT_EQ(list.scroll.maximum, 2.0f);
    EXPECT_EQ(list.scroll.value, 2.0f);
    EXPECT_EQ(list.scroll.pageStep, 2.0f);
    // The bar stands right of the frame, 16 wide, the frame's height.
    EXPECT_EQ(list.scroll.bar.left, 300.0f);
    EXPECT_EQ(list.scroll.bar.right, 316.0f);
    EXPECT_EQ(list.scroll.bar.bottom, 150.0f);
    // The thumb sits at the bottom of its run for the last page.
    EXPECT_EQ(list.scroll.thumb.top, list.scroll.thumbBottom);

    list.Select(0);
    EXPECT_EQ(list.firstVisible, 0);
    EXPECT_EQ(list.lastVisible, 4);
    EXPECT_EQ(list.scroll.value, 0.0f);
    list.Select(99);
    EXPECT_EQ(list.selected, 6);
    EXPECT_EQ(list.firstVisible, 2);
    list.SetLine(3, "Third");
    list.SetLine(7, "none");
    EXPECT_EQ(list.lines[3], "Third");
    EXPECT_EQ(list.lines.size(), 7u);

    list.Clear();
    EXPECT_EQ(list.lineCount, 0);
    EXPECT_EQ(list.selected, -1);
    EXPECT_EQ(list.firstVisible, -1);
    EXPECT_EQ(list.scroll.visible, 0);
    list.Select(2);
    EXPECT_EQ(list.selected, -1);
}

TEST_F(Lists, ClicksSelectTheRowUnderThePointer) {
    cGameUIlist list;
    fill(list, 12); // lines 7 .. 11 shown
    std::uint8_t over = 0;
    EXPECT_TRUE(send(list, press(150, 60 + 16 * 2 + 3), &over));
    EXPECT_EQ(over, 1);
    EXPECT_EQ(list.selected, 9);
    EXPECT_EQ(list.hover, 9);
    EXPECT_TRUE(send(list, move(150, 61)));
    EXPECT_EQ(list.hover, 7);
    EXPECT_EQ(list.selected, 9);
    // A row's lower edge belongs to the next row.
    EXPECT_TRUE(send(list, press(150, 76)));
    EXPECT_EQ(list.selected, 8);

    // Below the last line of a short list: the last visible line.
    cGameUIlist few;
    fill(few, 2);
    EXPECT_TRUE(send(few, press(150, 135)));
    EXPECT_EQ(few.selected, 1);
    EXPECT_EQ(few.hover, 1);
    // An empty list: only the hover line changes, to none.
    cGameUIlist empty;
    fill(empty, 0);
    EXPECT_TRUE(send(empty, press(150, 70)));
    EXPECT_EQ(empty.hover, -1);
    EXPECT_EQ(empty.selected, -1);
    EXPECT_TRUE(send(empty, wheel(150, 70, -2)));
    EXPECT_EQ(empty.selected, -1);
    // Outside the area and the hidden bar: not used, no hover.
    EXPECT_FALSE(send(few, press(105, 70)));
    EXPECT_EQ(few.hover, -1);
    EXPECT_TRUE(list.HitTest(111, 61));
    EXPECT_FALSE(list.HitTest(110, 61));
}

TEST_F(Lists, WheelScrollsByWholeLinesAndStopsAtBothEnds) {
    cGameUIlist list;
    fill(list, 12);
    struct Step {
        int steps, first, last, hover;
    };
    // Starts at the end: 7 .. 11. Up is positive.
    const Step steps[] = {{-2, 7, 11, 11}, {3, 4, 8, 4},  {1, 3, 7, 3},
                          {10, 0, 4, 0},   {-1, 1, 5, 5}, {-20, 7, 11, 11}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.steps);
        EXPECT_TRUE(send(list, wheel(200, 100, s.steps)));
        EXPECT_EQ(list.firstVisible, s.first);
        EXPECT_EQ(list.lastVisible, s.last);
        EXPECT_EQ(list.hover, s.hover);
        EXPECT_EQ(list.scroll.value, float(s.first));
        EXPECT_EQ(list.selected, 11);
    }
    // A list shorter than its rows does not move.
    cGameUIlist few;
    fill(few, 3);
    for (int steps : {-3, 3}) {
        EXPECT_TRUE(send(few, wheel(200, 100, steps)));
        EXPECT_EQ(few.firstVisible, 0);
        EXPECT_EQ(few.lastVisible, 2);
    }
}

TEST_F(Lists, ScrollBarArrowsPagesAndThumb) {
    cGameUIlist list;
    fill(list, 20); // 15 .. 19 shown; the bar at 300 .. 316 by 50 .. 150, the thumb runs from 66 to 118
    list.Select(0);
    ASSERT_EQ(list.firstVisible, 0);
    const auto& bar = list.scroll;
    std::uint8_t over = 0, dragging = 0;
    // The down arrow steps by one on its release.
    EXPECT_TRUE(send(list, press(308, 142), &over));
    EXPECT_EQ(list.firstVisible, 0);
    EXPECT_TRUE(send(list, release(308, 142)));
    EXPECT_EQ(list.firstVisible, 1);
    EXPECT_EQ(list.lastVisible, 5);
    EXPECT_EQ(over, 1);
    // A page below the thumb: rows less three; the up arrow; a page above the thumb, stopping at the top.
    EXPECT_TRUE(send(list, release(308, 130)));
    EXPECT_EQ(list.firstVisible, 3);
    EXPECT_TRUE(send(list, release(308, 58)));
    EXPECT_EQ(list.firstVisible, 2);
    EXPECT_TRUE(send(list, release(308, 68)));
    EXPECT_EQ(list.firstVisible, 0);
    // The thumb dragged to the bottom of its run and beyond: the last page.
    const int thumbY = int(bar.thumb.top) + 8;
    EXPECT_TRUE(send(list, press(308, thumbY)));
    EXPECT_EQ(bar.dragging, 1);
    EXPECT_TRUE(send(list, move(308, 140, plat::window::kButtonLeft), nullptr, &dragging));
    EXPECT_EQ(dragging, 1);
    EXPECT_EQ(list.firstVisible, 15);
    EXPECT_EQ(list.lastVisible, 19);
    EXPECT_TRUE(send(list, move(308, 92, plat::window::kButtonLeft)));
    EXPECT_EQ(list.firstVisible, 7); // (92 - 66) / 52 x 15 = 7.5
    EXPECT_TRUE(send(list, release(308, 92)));
    EXPECT_EQ(bar.dragging, 0);
    EXPECT_EQ(list.selected, 0);
    // Up arrow at the top of the range goes no further.
    list.Select(0);
    EXPECT_TRUE(send(list, release(308, 55)));
    EXPECT_EQ(list.firstVisible, 0);

    // A drag that leaves the bar ends there; one whose release went elsewhere ends at the next move.
    EXPECT_TRUE(send(list, press(308, int(bar.thumb.top) + 8)));
    EXPECT_TRUE(send(list, move(330, 100, plat::window::kButtonLeft)));
    EXPECT_EQ(bar.dragging, 0);
    EXPECT_TRUE(send(list, press(308, int(bar.thumb.top) + 8)));
    EXPECT_TRUE(send(list, move(308, 100)));
    EXPECT_EQ(bar.dragging, 0);
    const float value = bar.value;
    send(list, move(308, 120, plat::window::kButtonLeft));
    EXPECT_EQ(bar.value, value);
}

TEST_F(Lists, LongTextsAreShortenedOrWrappedToTheWidth) {
    gameD3Dfont* f = font(false);
    cGameUIlist list;
    list.CreateAt(dev, 100, 50, 200, 100, 16, true);
    const float width = list.listArea.width();
    const std::string text = "A rather long line naming the armoured cruiser Gromoboi and her sisters";
    list.AddLine(f, text.c_str());
    const std::string& cut = list.lines.back();
    ASSERT_GT(cut.size(), 3u);
    const std::size_t kept = cut.size() - 3;
    EXPECT_EQ(cut.substr(kept), "...");
    EXPECT_EQ(cut.substr(0, kept), text.substr(0, kept));
    EXPECT_LE(f->GetTextWidth(cut.c_str()), width);
    // One character more would not have fitted.
    EXPECT_GT(f->GetTextWidth((text.substr(0, kept + 1) + "...").c_str()), width);
    cGameUIlist narrow;
    narrow.CreateAt(dev, 100, 50, 24, 100, 16, true);
    narrow.AddLine(f, "Borodino");
    EXPECT_EQ(narrow.lines.back(), "...");

    list.Clear();
    list.AddWrappedText(f, "Squadron battle in the Yellow Sea: the First Pacific Squadron breaks out of Port "
                           "Arthur for Vladivostok.\r\n\r\nPneumonoultramicroscopicsilicovolcanoconiosis");
    ASSERT_GE(list.lines.size(), 5u);
    EXPECT_EQ(list.lines[0][0], ' '); // the first line of a wrapped paragraph starts with its blank
    std::string joined;
    for (const auto& l : list.lines) {
        EXPECT_LE(f->GetTextWidth(l.c_str()), width) << l;
        joined += l + "|";
    }
    // The paragraphs keep their empty line between them; the long word is broken, never preceded by an
    // empty line.
    EXPECT_NE(joined.find("Arthur for Vladivostok.||Pneumono"), std::string::npos) << joined;
    EXPECT_EQ(joined.find("|||"), std::string::npos) << joined;
    EXPECT_EQ(list.selected, 0);
    EXPECT_EQ(list.lastVisible, list.lineCount - 1);
    EXPECT_EQ(list.firstVisible, std::max(0, list.lineCount - list.visibleRows));
}

TEST_F(Lists, DrawnWithFrameColoursAndBar) {
    const Atlas icons("mbuttons.tga");
    cGameUIlist list;
    fill(list, 9);
    list.Select(5);
    list.HandleMouse(move(150, 60 + 16 * 2 + 4), 150, 60 + 16 * 2 + 4, 0, nullptr, nullptr);
    cGameUIlist plain;
    plain.CreateAt(dev, 360, 50, 240, 200, 16, true);
    plain.AddWrappedText(font(false),
                         plat::utf8ToCp1251("Броненосец \"Ретвизан\" вступает в бой. Эскадра идёт на "
                                            "прорыв во Владивосток.")
                             .c_str());
    clear();
    ASSERT_EQ(list.Render(dev, font(true), sprite.get()), plat::S_OK);
    ASSERT_EQ(plain.Render(dev, font(true), sprite.get()), plat::S_OK);
    const auto s = shoot("list_with_bar_and_plain_text");

    // Corners drawn texel for pixel (where no line runs over them), the frame's edges stretched from their
    // middle cells.
    expectTexelForPixel(s, icons, 100, 50, 128, 384, 16, 10);
    expectTexelForPixel(s, icons, 290, 134, 150, 400, 10, 16);
    for (int x = 120; x < 280; x += 37)
        EXPECT_LE(channelDistance(s.at(x, 50), icons.over(140, 384, kBackground)), 2) << x;
    // The bar's arrows and thumb.
    expectTexelForPixel(s, icons, 300, 50, 128, 336, 16, 16);
    expectTexelForPixel(s, icons, 300, 134, 128, 368, 16, 16);
    // The thumb's grip, which hides the track under it.
    expectTexelForPixel(s, icons, 303, int(list.scroll.thumb.top) + 2, 131, 322, 10, 12);

    // Lines: the selected one white, the hovered amber, the rest yellow, each in its row.
    auto rowHas = [&](int row, std::uint32_t rgb) {
        int n = 0;
        for (int y = 60 + 16 * row; y < 76 + 16 * row; ++y)
            for (int x = 110; x < 290; ++x)
                n += channelDistance(s.at(x, y), rgb) <= 40;
        return n;
    };
    const int selectedRow = list.selected - list.firstVisible;
    EXPECT_GT(rowHas(selectedRow, 0xFFFFFF), 20);
    EXPECT_GT(rowHas(2, 0xFFCC00), 20);
    EXPECT_GT(rowHas(0, 0xFFFF00), 20);
    EXPECT_EQ(rowHas(0, 0xFFFFFF), 0);
    int yellow = 0;
    for (int y = 60; y < 240; ++y)
        for (int x = 370; x < 590; ++x)
            yellow += channelDistance(s.at(x, y), 0xFFFF00u) <= 40;
    EXPECT_GT(yellow, 150);
}

} // namespace
