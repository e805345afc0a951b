// Buttons: the click protocol of the mouse messages, the state cells, menu kinds and captions, texts, and
// the picture drawn texel for pixel.
#include "game/ui/cGameUIbutton.h"

#include "tests/ui/UiTestFixture.h"

namespace {

using namespace uitest;
using plat::window::kButtonLeft;
using plat::window::kButtonMiddle;
using plat::window::kButtonRight;
using plat::window::kButtonX1;

// Icon buttons of the tests lie at 100, 100 .. 132, 132.
constexpr int kIn = 116, kOut = 150, kEdge = 100;

// One mouse message of a case and the click that HandleMouse must return for it.
struct Step {
    Message message;
    bool click; // what HandleMouse returns
};

// A button's creation arguments, the messages sent to it in order, and the state expected after
// the last of them, including whether the shared over flag ended up set.
struct MachineCase {
    const char* name;
    int kind; // 0 push, 1 toggle
    bool enabled, visible, checked;
    std::vector<Step> steps;
    int pressed, highlighted, checkedAfter;
    int cell; // the cell the sprite shows
    bool over;
};

class Buttons : public UiTest {};

TEST_F(Buttons, MouseMessagesDriveStateAndClicks) {
    // kIn is the middle of the 100..132 icon, kOut lies beyond it, and both 100 and 132 count as
    // outside, as the edge case expects.
    const MachineCase cases[] = {
        {"move over: highlight kept for the next re-pick",
         0,
         true,
         true,
         false,
         {{move(kIn, kIn), false}},
         0,
         1,
         0,
         buttonCellNormal,
         true},
        {"press: lit and highlighted",
         0,
         true,
         true,
         false,
         {{press(kIn, kIn), false}},
         1,
         1,
         0,
         buttonCellLitHighlighted,
         true},
        {"press and release: one click",
         0,
         true,
         true,
         false,
         {{press(kIn, kIn), false}, {release(kIn, kIn), true}, {move(kIn, kIn), false}},
         0,
         1,
         0,
         buttonCellHighlighted,
         true},
        {"release without a press over it clicks",
         0,
         true,
         true,
         false,
         {{release(kIn, kIn), true}},
         0,
         1,
         0,
         buttonCellHighlighted,
         true},
        {"press, then leave: the click completes outside",
         0,
         true,
         true,
         false,
         {{press(kIn, kIn), false}, {move(kOut, kIn, kButtonLeft), true}, {release(kOut, kIn), false}},
         0,
         0,
         0,
         buttonCellNormal,
         true},
        {"right and middle buttons click too",
         0,
         true,
         true,
         false,
         {{press(kIn, kIn, kButtonRight), false},
          {release(kIn, kIn, kButtonRight), true},
          {press(kIn, kIn, kButtonMiddle), false},
          {release(kIn, kIn, kButtonMiddle), true}},
         0,
         1,
         0,
         buttonCellHighlighted,
         true},
        {"a side button does nothing",
         0,
         true,
         true,
         false,
         {{press(kIn, kIn, kButtonX1), false}, {release(kIn, kIn, kButtonX1), false}},
         0,
         1,
         0,
         buttonCellNormal,
         true},
        {"toggle: a click checks",
         1,
         true,
         true,
         false,
         {{press(kIn, kIn), false}, {release(kIn, kIn), true}},
         0,
         1,
         1,
         buttonCellLitHighlighted,
         true},
        {"toggle: a second click unchecks",
         1,
         true,
         true,
         true,
         {{press(kIn, kIn), false}, {release(kIn, kIn), true}},
         0,
         1,
         0,
         buttonCellHighlighted,
         true},
        {"toggle: leaving with the press checks",
         1,
         true,
         true,
         false,
         {{press(kIn, kIn), false}, {move(kOut, kOut, kButtonLeft), true}},
         0,
         0,
         1,
         buttonCellLit,
         true},
        {"double click over it changes nothing",
         1,
         true,
         true,
         false,
         {{mouse(MessageKind::DoubleClick, kIn, kIn), false}},
         0,
         1,
         0,
         buttonCellNormal,
         true},
        {"disabled: no click, no over flag, no highlight",
         0,
         false,
         true,
         false,
         {{press(kIn, kIn), false}, {release(kIn, kIn), false}},
         0,
         0,
         0,
         buttonCellDisabled,
         false},
        {"invisible: nothing",
         0,
         true,
         false,
         false,
         {{press(kIn, kIn), false}, {release(kIn, kIn), false}},
         0,
         0,
         0,
         buttonCellNormal,
         false},
        {"an edge is outside",
         0,
         true,
         true,
         false,
         {{press(kEdge, kIn), false}, {release(kIn, kEdge), false}, {release(132, kIn), false}},
         0,
         0,
         0,
         buttonCellNormal,
         false},
        {"press elsewhere, release elsewhere",
         0,
         true,
         true,
         false,
         {{press(kOut, kOut), false}, {release(kOut, kOut), false}},
         0,
         0,
         0,
         buttonCellNormal,
         false},
    };
    // Each case builds a fresh button, so no press, highlight or check carries over from the case
    // before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cGameUIbutton b;
        // Cell origin 448,0 of the icon atlas; kind, enabled, visible and checked come from the
        // case.
        b.Create(dev, 100, 100, 448, 0, c.kind, c.enabled, c.visible, c.checked, "tip", 0, 0);
        // One flag is passed to every step and read only after the last, so it shows whether any
        // step reported the pointer over the button.
        std::uint8_t over = 0;
        for (std::size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(b.HandleMouse(c.steps[i].message, c.steps[i].message.x, c.steps[i].message.y, &over),
                      c.steps[i].click)
                << "step " << i;
        EXPECT_EQ(b.pressed, c.pressed);
        EXPECT_EQ(b.highlighted, c.highlighted);
        EXPECT_EQ(b.checked, c.checkedAfter);
        // The click is expected only in HandleMouse's return value: the clicked field stays 0
        // after every sequence.
        EXPECT_EQ(b.clicked, 0);
        // The shown cell is checked by its top alone, which is enough because a button's cells
        // share one column and differ only in their tops.
        EXPECT_EQ(b.sprite.source.top, int(b.cells[c.cell].top));
        EXPECT_EQ(over != 0, c.over);
    }
}

// The press is made while the button is visible; hiding it leaves pressed at 1, and only the next
// message clears it.
TEST_F(Buttons, InvisibleButtonDropsItsPressAtTheNextMessage) {
    cGameUIbutton b;
    b.Create(dev, 100, 100, 448, 0, 0, true, true, false, nullptr, 0, 0);
    ASSERT_FALSE(b.HandleMouse(press(kIn, kIn), kIn, kIn, nullptr));
    b.SetVisible(false);
    EXPECT_EQ(b.pressed, 1);
    // The same move with the left button held returns true for a visible pressed button; here,
    // hidden, it returns false and clears every flag.
    EXPECT_FALSE(b.HandleMouse(move(kOut, kOut, kButtonLeft), kOut, kOut, nullptr));
    EXPECT_EQ(b.pressed, 0);
    EXPECT_EQ(b.highlighted, 0);
    EXPECT_EQ(b.pointerInside, 0);
}

TEST_F(Buttons, IconCellsLieOneUnderTheOther) {
    cGameUIbutton b;
    // Kind 8 makes an icon button a toggle.
    b.Create(dev, 10, 20, 608, 160, 8, true, true, false, nullptr, 0, 0);
    EXPECT_EQ(b.toggle, 1);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(b.cells[k].left, 608.0f);
        EXPECT_EQ(b.cells[k].right, 640.0f);
        // Cell k spans rows 160+32k to 192+32k; for example, k = 2 gives 224..256.
        EXPECT_EQ(b.cells[k].top, 160.0f + 32.0f * float(k));
        EXPECT_EQ(b.cells[k].bottom, 192.0f + 32.0f * float(k));
        // Fractions divide by the atlas size: rows by 512, and columns by 1024, so 608/1024 =
        // 0.59375.
        EXPECT_FLOAT_EQ(b.cellFractions[k].top, (160.0f + 32.0f * float(k)) / 512.0f);
    }
    EXPECT_FLOAT_EQ(b.cellFractions[0].left, 608.0f / 1024.0f);
    // The picture follows the move: its bottom is 60+32 = 92.
    b.SetPosition(50, 60);
    EXPECT_EQ(b.hitRect.left, 50.0f);
    EXPECT_EQ(b.pictureRect.bottom, 92.0f);
    // An inset narrows where the button answers; the picture follows the hit rectangle's corner.
    b.InsetHitRect(4, 0);
    EXPECT_EQ(b.hitRect.left, 54.0f);
    EXPECT_EQ(b.hitRect.right, 78.0f);
    EXPECT_EQ(b.hitRect.top, 60.0f);
    // x = 52 lies inside the picture but left of the inset edge at 54, so a release there does not
    // click; 56 does.
    EXPECT_FALSE(b.HandleMouse(release(52, 70), 52, 70, nullptr));
    EXPECT_TRUE(b.HandleMouse(release(56, 70), 56, 70, nullptr));
}

TEST_F(Buttons, MenuKindsTakeTheirCellsAndCaptions) {
    struct Case {
        int kind;
        float width, cellLeft, cellTop;
        bool toggle;
    };
    // Kinds 4 to 8 take a width and a cell origin in the 256x256 menu atlas; kind 8 uses kind 4's
    // cell but toggles, and kind 7 is the 256-wide row at 128.
    const Case cases[] = {
        {4, 128, 0, 0, false},   {5, 64, 128, 0, false}, {6, 64, 192, 0, false},
        {7, 256, 0, 128, false}, {8, 128, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        cGameUIbutton b;
        b.CreateMenuButton(dev, 300, 200, c.kind, "Caption", true, true, nullptr, 0, 0);
        EXPECT_EQ(b.toggle, c.toggle ? 1 : 0);
        // The hit rectangle is centred on 300,200: kind 5, 64 wide, gives 268..332, and every kind
        // gives rows 184..216.
        EXPECT_EQ(b.hitRect.left, 300 - c.width / 2);
        EXPECT_EQ(b.hitRect.right, 300 + c.width / 2);
        EXPECT_EQ(b.hitRect.top, 184.0f);
        EXPECT_EQ(b.hitRect.bottom, 216.0f);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(b.cells[k].left, c.cellLeft);
            EXPECT_EQ(b.cells[k].right - b.cells[k].left, c.width);
            EXPECT_EQ(b.cells[k].top, c.cellTop + 32.0f * float(k));
            EXPECT_EQ(b.cells[k].bottom - b.cells[k].top, 32.0f);
        }
        // Menu buttons have four drawn rows; cell 4 repeats cell 3's row.
        EXPECT_EQ(b.cells[4].top, b.cells[3].top);
        // Here the fractions divide by 256: kind 4 gives 96/256 = 0.375.
        EXPECT_FLOAT_EQ(b.cellFractions[3].top, (c.cellTop + 96.0f) / 256.0f);
        // Centred both ways, less half a pixel.
        EXPECT_EQ(b.captionX, 299.5f);
        EXPECT_EQ(b.captionY, 199.5f);
        EXPECT_EQ(b.caption, "Caption");
    }
    // Kind 9 leaves the button without a caption and with its hit rectangle untouched (right stays
    // 0).
    cGameUIbutton none;
    none.SetMenuCell(dev, 300, 200, 9, "x", 0x18);
    EXPECT_EQ(none.hasCaption, 0);
    EXPECT_EQ(none.hitRect.right, 0.0f);

    struct Layout {
        std::uint32_t flags;
        float x, y;
    };
    // Kind 4 spans 236..364 by 184..216: centred gives 299.5,199.5; left-aligned gives 243.5
    // (236+7.5); right-aligned gives 355.5 (364-8.5); both aligned layouts put y at 191.5.
    for (const Layout& l : {Layout{fontCentreX | fontCentreY, 299.5f, 199.5f},
                            Layout{fontRight, 355.5f, 191.5f}, Layout{0, 243.5f, 191.5f}}) {
        cGameUIbutton b;
        b.SetMenuCell(dev, 300, 200, 4, "Caption", l.flags);
        EXPECT_EQ(b.captionX, l.x) << l.flags;
        EXPECT_EQ(b.captionY, l.y) << l.flags;
        // Moving the button keeps the caption's place on it.
        b.SetCentre(100, 50);
        EXPECT_EQ(b.captionX, l.x - 200.0f) << l.flags;
        EXPECT_EQ(b.captionY, l.y - 150.0f) << l.flags;
        EXPECT_EQ(b.hitRect.left, 36.0f);
    }
    cGameUIbutton icon;
    // An icon button is 32 square, so centring it on 100,50 gives left 84 and top 34; having no
    // caption, its captionX stays 0.
    icon.Create(dev, 0, 0, 0, 0, 0, true, true, false, nullptr, 0, 0);
    icon.SetCentre(100, 50);
    EXPECT_EQ(icon.hitRect.left, 84.0f);
    EXPECT_EQ(icon.pictureRect.top, 34.0f);
    EXPECT_EQ(icon.captionX, 0.0f);
}

TEST_F(Buttons, EmptyTooltipsKeepTheOldOne) {
    cGameUIbutton b;
    b.Create(dev, 0, 0, 0, 0, 0, true, true, false, "Exit", 5, 6);
    // A null tooltip in a second Create keeps the earlier text and its place at 5.
    b.Create(dev, 0, 0, 0, 0, 0, true, true, false, nullptr, 7, 8);
    EXPECT_EQ(b.hasTooltip, 1);
    EXPECT_EQ(b.tooltip, "Exit");
    EXPECT_EQ(b.tooltipX, 5.0f);
    // An empty text switches the tooltip off but keeps the old string.
    b.SetTooltip("", 9, 9);
    EXPECT_EQ(b.hasTooltip, 0);
    EXPECT_EQ(b.tooltip, "Exit");
    // While the tooltip is off, its position is not changed.
    b.SetTooltipPos(1, 1);
    EXPECT_EQ(b.tooltipX, 5.0f);
    // SetTexts sets the caption and switches the tooltip back on, so a later SetTooltipPos takes
    // effect.
    b.SetTexts("Go", "Leave the battle");
    EXPECT_EQ(b.caption, "Go");
    EXPECT_EQ(b.hasTooltip, 1);
    EXPECT_EQ(b.tooltip, "Leave the battle");
    b.SetTooltipPos(1, 2);
    EXPECT_EQ(b.tooltipY, 2.0f);
}

// Icon buttons in each of their five states and menu buttons with captions, drawn as a screen draws them.
TEST_F(Buttons, DrawnTexelForPixelWithLegibleCaptions) {
    const Atlas icons("mbuttons.tga"), menus("mbtnmenu.tga");
    ASSERT_EQ(icons.width, 1024u);
    ASSERT_EQ(icons.height, 512u);
    ASSERT_EQ(menus.width, 256u);
    cGameUIbutton states[5];
    // Normal, disabled, highlighted (hovered, then re-picked), lit (a checked toggle), lit and highlighted.
    states[0].Create(dev, 40, 40, 352, 160, 1, true, true, false, nullptr, 0, 0);
    states[1].Create(dev, 80, 40, 352, 160, 1, false, true, false, nullptr, 0, 0);
    states[2].Create(dev, 120, 40, 352, 160, 1, true, true, false, nullptr, 0, 0);
    // Hovering alone does not change the cell; Restore re-picks it as highlighted.
    states[2].HandleMouse(move(130, 50), 130, 50, nullptr);
    states[2].Restore();
    states[3].Create(dev, 160, 40, 352, 160, 1, true, true, true, nullptr, 0, 0);
    states[4].Create(dev, 200, 40, 352, 160, 1, true, true, false, "Follow the ship ('F5')", 40, 80);
    // A release over the toggle, with no press before it, clicks: it becomes checked and
    // highlighted, so it shows the lit and highlighted cell.
    states[4].HandleMouse(release(210, 50), 210, 50, nullptr);
    ASSERT_EQ(states[4].cellIndex(), buttonCellLitHighlighted);
    // A half-pixel place, as layouts centred on an odd width give, still lands on whole pixels.
    cGameUIbutton halfway;
    // Placed at 240.5,40.5, it is expected whole at pixel 241,41.
    halfway.Create(dev, 240.5f, 40.5f, 608, 320, 1, true, true, false, nullptr, 0, 0);
    cGameUIbutton menu[3];
    menu[0].CreateMenuButton(dev, 120, 160, 4, "Yes", true, true, nullptr, 0, 0);
    menu[1].CreateMenuButton(dev, 280, 160, 4, "No", false, true, nullptr, 0, 0);
    menu[2].CreateMenuButton(dev, 200, 220, 7, "Scenarios", true, true, nullptr, 0, 0);
    menu[2].HandleMouse(move(200, 220), 200, 220, nullptr);
    menu[2].Restore();

    // Everything is drawn in one sprite pass over a cleared screen, then captured.
    clear();
    ASSERT_EQ(sprite->Begin(plat::gfx::SPRITE_ALPHABLEND), plat::S_OK);
    for (auto& b : states)
        b.RenderWithTooltip(sprite.get(), font(false));
    halfway.Render(sprite.get());
    for (auto& b : menu)
        b.RenderWithCaption(sprite.get(), font(true), nullptr);
    ASSERT_EQ(sprite->End(), plat::S_OK);
    const auto s = shoot("icon_states_and_menu_buttons");

    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        // State k sits at x = 40+40k and must match atlas row 160+32k texel for pixel.
        expectTexelForPixel(s, icons, 40 + 40 * k, 40, 352, 160 + 32 * k, 32, 32);
        // Nothing of the picture outside its cell.
        EXPECT_EQ(s.at(40 + 40 * k - 1, 56), kBackground);
        EXPECT_EQ(s.at(40 + 40 * k + 32, 56), kBackground);
        EXPECT_EQ(s.at(40 + 40 * k + 16, 39), kBackground);
        EXPECT_EQ(s.at(40 + 40 * k + 16, 72), kBackground);
    }
    expectTexelForPixel(s, icons, 241, 41, 608, 320, 32, 32);
    // "Yes" is 128 wide centred on 120,160, so it starts at 56,144; only its first 4 columns are
    // compared, clear of the caption.
    expectTexelForPixel(s, menus, 56, 144, 0, 0, 4, 32);        // the left end of "Yes"
    // The disabled cell is row 32 of the atlas; only the top 6 rows are compared, above the
    // caption.
    expectTexelForPixel(s, menus, 216, 144, 0, 32, 128, 6);     // the top of the disabled "No"
    // The wide button, centred on 200,220, starts at 72,204; its highlighted cell is row 128+64.
    expectTexelForPixel(s, menus, 72, 204, 0, 128 + 64, 8, 32); // the highlighted wide button's left end

    // The captions: amber on the enabled buttons, grey on the disabled one, centred on their buttons.
    auto amber = [](std::uint32_t p) {
        // Amber: a strong red and a fairly strong green over a weak blue.
        return (p >> 16) > 0xE0 && ((p >> 8) & 0xFF) > 0xA0 && (p & 0xFF) < 0x60;
    };
    auto inkIn = [&](int l, int t, int r, int b, auto accept) { return inkBox(s, l, t, r, b, accept); };
    // Ink is searched over the whole button, and its centre must fall within 2.5 pixels of the
    // button's centre at x = 120.
    const auto yes = inkIn(56, 144, 184, 176, amber);
    ASSERT_FALSE(yes.empty());
    EXPECT_NEAR((yes.left + yes.right) / 2.0, 120.0, 2.5);
    EXPECT_NEAR((yes.top + yes.bottom) / 2.0, 160.0, 3.0);
    EXPECT_GT(yes.right - yes.left, 12);
    // The disabled caption is exactly grey 0x808080 and has no amber at all.
    const auto no = inkIn(216, 144, 344, 176, [](std::uint32_t p) { return p == 0x808080u; });
    EXPECT_FALSE(no.empty());
    EXPECT_TRUE(inkIn(216, 144, 344, 176, amber).empty());
    const auto scenarios = inkIn(72, 204, 328, 236, amber);
    ASSERT_FALSE(scenarios.empty());
    EXPECT_GT(scenarios.right - scenarios.left, 45);
    // The tooltip of the hovered button shows; the others have none.
    const auto tip = inkIn(40, 80, 300, 100, [](std::uint32_t p) { return p == 0xFFFF00u; });
    ASSERT_FALSE(tip.empty());
    EXPECT_GT(tip.right - tip.left, 60);
}

} // namespace
