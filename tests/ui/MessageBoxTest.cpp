// The message box: each button layout returns its codes, messages elsewhere are not used, and the box
// is drawn with its text and buttons.
#include "game/ui/cGameUImessagebox.h"

#include "tests/ui/UiTestFixture.h"

namespace {

using namespace uitest;

class MessageBoxes : public UiTest {};

constexpr int kX = 320, kY = 200, kRow = kY + 88;

TEST_F(MessageBoxes, EachLayoutAnswersWithItsButtonsCodes) {
    struct Button {
        int dx, code;
        const char* caption;
    };
    struct Case {
        int kind;
        std::vector<Button> buttons;
    };
    const Case cases[] = {
        {1, {{-80, 252, "Yes"}, {80, 253, "No"}}},
        {2, {{0, 254, "Back"}}},
        {3, {{-96, 252, "Yes"}, {0, 253, "No"}, {96, 254, "Back"}}},
        {4, {{0, 252, "Yes"}}},
        {6, {{-80, 252, "Continue"}, {80, 254, "Back"}}},
    };
    cGameUImessagebox box;
    for (const auto& c : cases) {
        for (const Button& b : c.buttons) {
            SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " code " << b.code);
            box.Create(dev, kX, kY, "Leave the battle?", c.kind, 1);
            ASSERT_TRUE(box.isOpen());
            EXPECT_EQ(box.purpose, 1);
            int shown = 0;
            for (const cGameUIbutton* button : {&box.button252, &box.button253, &box.button254})
                shown += button->visible;
            EXPECT_EQ(shown, int(c.buttons.size()));
            // Over the button: used, but no code until the click.
            int command = -1;
            std::uint8_t over = 0;
            EXPECT_TRUE(box.HandleMouse(move(kX + b.dx, kRow), kX + b.dx, kRow, &over, &command));
            EXPECT_TRUE(box.HandleMouse(press(kX + b.dx, kRow), kX + b.dx, kRow, &over, &command));
            EXPECT_EQ(command, -1);
            EXPECT_EQ(over, 1);
            EXPECT_TRUE(box.HandleMouse(release(kX + b.dx, kRow), kX + b.dx, kRow, &over, &command));
            EXPECT_EQ(command, b.code);
            const cGameUIbutton& clicked = b.code == 252   ? box.button252
                                           : b.code == 253 ? box.button253
                                                           : box.button254;
            EXPECT_EQ(clicked.caption, b.caption);
            // The owner acts on the code and closes the box.
            box.Release();
            EXPECT_FALSE(box.isOpen());
            command = -1;
            EXPECT_FALSE(box.HandleMouse(release(kX + b.dx, kRow), kX + b.dx, kRow, nullptr, &command));
            EXPECT_EQ(command, -1);
        }
    }
}

TEST_F(MessageBoxes, OtherKindsStayClosedAndOtherPlacesAreNotUsed) {
    cGameUImessagebox box;
    for (int kind : {0, 5, 7}) {
        box.Create(dev, kX, kY, "?", kind, 2);
        EXPECT_FALSE(box.isOpen()) << kind;
        EXPECT_EQ(box.purpose, 0) << kind;
    }
    // Kind 6 leaves the middle of its row empty, where the middle button of kind 3 would be.
    box.Create(dev, kX, kY, "Restart to apply the settings?", 6, 2);
    int command = -1;
    std::uint8_t over = 0;
    for (const Message& m : {press(kX, kRow), release(kX, kRow), release(kX, kY), release(kX - 200, kRow)})
        EXPECT_FALSE(box.HandleMouse(m, m.x, m.y, &over, &command));
    EXPECT_EQ(command, -1);
    EXPECT_EQ(over, 0);
    // A double click over a button is used but clicks nothing.
    EXPECT_TRUE(
        box.HandleMouse(mouse(MessageKind::DoubleClick, kX - 80, kRow), kX - 80, kRow, &over, &command));
    EXPECT_EQ(command, -1);
    // Re-opened, the box's buttons start plain again.
    EXPECT_TRUE(box.HandleMouse(press(kX + 80, kRow), kX + 80, kRow, &over, &command));
    box.Create(dev, kX, kY, "Again?", 6, 3);
    EXPECT_EQ(box.button254.pressed, 0);
    EXPECT_EQ(box.button254.cellIndex(), buttonCellNormal);
    EXPECT_EQ(box.purpose, 3);
}

TEST_F(MessageBoxes, DrawnOverTheScreenWithTextAndButtons) {
    const Atlas popup("mpopup.tga");
    ASSERT_EQ(popup.width, 432u);
    ASSERT_EQ(popup.height, 256u);
    cGameUImessagebox box;
    box.Create(dev, kX, kY, "Leave the battle and return to the main menu?", 3, 1);
    // The pointer over the middle button shows it highlighted at once.
    box.HandleMouse(move(kX, kRow), kX, kRow, nullptr, nullptr);
    EXPECT_EQ(box.button253.cellIndex(), buttonCellHighlighted);
    clear();
    box.Render(dev, font(true), nullptr, sprite.get());
    const auto s = shoot("three_buttons");
    // The frame texel for pixel along its top and down its left side, clear of the text and buttons.
    expectTexelForPixel(s, popup, kX - 216, kY - 128, 0, 0, 432, 24);
    expectTexelForPixel(s, popup, kX - 216, kY - 128, 0, 0, 40, 256);
    EXPECT_EQ(s.at(kX - 217, kY), kBackground);
    EXPECT_EQ(s.at(kX + 216, kY), kBackground);
    // The question in yellow, centred over the box's middle.
    const auto text =
        inkBox(s, kX - 210, kY - 60, kX + 210, kY + 20, [](std::uint32_t p) { return p == 0xFFFF00u; });
    ASSERT_FALSE(text.empty());
    EXPECT_NEAR((text.left + text.right) / 2.0, kX, 3.0);
    EXPECT_NEAR((text.top + text.bottom) / 2.0, kY - 22, 4.0);
    EXPECT_GT(text.right - text.left, 200);
    // Three captions in amber on the row.
    for (int dx : {-96, 0, 96}) {
        int amber = 0;
        for (int y = kRow - 12; y < kRow + 12; ++y)
            for (int x = kX + dx - 28; x < kX + dx + 28; ++x)
                amber += s.at(x, y) == 0xFFCC00u;
        EXPECT_GT(amber, 10) << dx;
    }
    box.Release();
}

// However its text was set, the box breaks long lines between words (and a word longer than a line where
// it reaches the edge) so the text stays inside its frame, centred.
TEST_F(MessageBoxes, ALongTextIsBrokenToStayInsideTheFrame) {
    const std::string sentence = "There is no battle without an enemy: put at least one ship in each column "
                                 "of the battle you set up, then start it again";
    const std::string path = "The scenario could not be loaded:\n/home/player/games/scenarios/"
                             "1905_05_27_Tsushima_with_a_very_long_name_indeed.scn";
    for (const std::string& text : {sentence, path}) {
        SCOPED_TRACE(text);
        cGameUImessagebox box;
        box.Create(dev, kX, kY, "?", 4, 1);
        box.text = text;
        clear();
        box.Render(dev, font(true), nullptr, sprite.get());
        const auto s = shoot(text == sentence ? "long_sentence" : "long_path");
        // The yellow text, anti-aliased, over the box's dark picture.
        const auto ink = inkBox(s, 0, kY - 100, UiTest::kWidth, kY + 60, [](std::uint32_t p) {
            return ((p >> 16) & 0xFF) > 180 && ((p >> 8) & 0xFF) > 180 && (p & 0xFF) < 90;
        });
        ASSERT_FALSE(ink.empty());
        EXPECT_GE(ink.left, kX - 216 + 16) << "inside the frame on the left";
        EXPECT_LE(ink.right, kX + 216 - 16) << "inside the frame on the right";
        EXPECT_GT(ink.bottom - ink.top, 18) << "more than one line";
        EXPECT_NEAR((ink.left + ink.right) / 2.0, kX, 4.0);
        EXPECT_EQ(box.text, text) << "the box keeps the text as it was set";
        box.Release();
    }
}

} // namespace
