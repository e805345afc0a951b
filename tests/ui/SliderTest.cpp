// Sliders: layout and knob placement, grabbing, dragging and clamping the knob, the end of a drag, and the
// slider drawn with its value.
#include "game/ui/cGameUIslide.h"

#include "tests/ui/UiTestFixture.h"

namespace {

using namespace uitest;
constexpr std::uint32_t kHeld = plat::window::kButtonLeft;

class Sliders : public UiTest {
  protected:
    // 100 .. 300 around y 216: stops at 118 and 282, 0 .. 100, the knob at 200 for 50.
    void make(cGameUIslide& s, float value = 50.0f) {
        s.Create(dev, 100, 300, 200, 232, 0, 100, value);
        s.SetValue(value, true);
    }
};

TEST_F(Sliders, KnobStandsForTheValueBetweenItsStops) {
    struct Case {
        float l, r, t, b, minimum, maximum, value;
        int leftStop, rightStop, knob;
        float top, bottom;
        bool track;
    };
    const Case cases[] = {
        {100, 300, 200, 232, 0, 100, 50, 118, 282, 200, 201, 232, true},
        {100, 300, 200, 232, 0, 100, 0, 118, 282, 118, 201, 232, true},
        {100, 300, 200, 232, 0, 100, 100, 118, 282, 282, 201, 232, true},
        {100, 300, 200, 232, 0, 100, 140, 118, 282, 282, 201, 232, true}, // beyond the range: at the stop
        {100, 300, 200, 232, 2, 65, 35, 118, 282, 203, 201, 232, true},   // 33 / 63 of 164
        {100, 140, 200, 204, 0, 10, 5, 106, 134, 120, 187, 218, false},   // widened to 64, no track
        {100, 300, 200, 232, 5, 5, 5, 118, 282, 118, 201, 232, true},     // an empty range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        cGameUIslide s;
        s.Create(dev, c.l, c.r, c.t, c.b, c.minimum, c.maximum, c.value);
        EXPECT_EQ(s.leftStop, c.leftStop);
        EXPECT_EQ(s.rightStop, c.rightStop);
        EXPECT_EQ(s.knobX, c.knob);
        EXPECT_EQ(s.sliderRect.top, c.top);
        EXPECT_EQ(s.sliderRect.bottom, c.bottom);
        EXPECT_EQ(s.knobRect.left, float(c.knob - 16));
        EXPECT_EQ(s.trackRect.width() > 0.0f, c.track);
        EXPECT_EQ(s.visible, 1);
    }
}

TEST_F(Sliders, KnobIsGrabbedDraggedAndClamped) {
    cGameUIslide s;
    make(s);
    std::uint8_t over = 0, dragging = 0;
    // Taken within 12.8 pixels of its centre: the knob keeps its place under the pointer.
    EXPECT_TRUE(s.HandleMouse(press(205, 216), 205, 216, &over, &dragging));
    EXPECT_EQ(over, 1);
    EXPECT_EQ(s.grabbed, 1);
    EXPECT_EQ(s.knobX, 200);
    EXPECT_FLOAT_EQ(s.value, 50.0f);
    EXPECT_EQ(s.changing, 1);
    struct Step {
        int x;
        int knob;
        float value;
    };
    for (const Step& step : {Step{235, 230, 112.0f / 164.0f * 100.0f}, Step{400, 282, 100.0f},
                             Step{0, 118, 0.0f}, Step{141, 136, 18.0f / 164.0f * 100.0f}}) {
        SCOPED_TRACE(step.x);
        dragging = 0;
        EXPECT_TRUE(s.HandleMouse(move(step.x, 260, kHeld), step.x, 260, nullptr, &dragging));
        EXPECT_EQ(dragging, 1);
        EXPECT_EQ(s.knobX, step.knob);
        EXPECT_NEAR(s.value, step.value, 1e-4);
        EXPECT_EQ(s.knobRect.left, float(step.knob - 16));
    }
    // Other messages during the drag are not used; the release ends it and is not used either.
    EXPECT_FALSE(s.HandleMouse(wheel(141, 216, 1), 141, 216, nullptr, nullptr));
    EXPECT_FALSE(s.HandleMouse(release(141, 260), 141, 260, nullptr, nullptr));
    EXPECT_EQ(s.released, 1);
    EXPECT_EQ(s.dragging, 0);
    EXPECT_EQ(s.changing, 0);
    EXPECT_EQ(s.grabbed, 0);
    EXPECT_EQ(s.knobX, 136);
    EXPECT_FALSE(s.HandleMouse(move(200, 216), 200, 216, nullptr, nullptr));

    // Taken away from the knob: it jumps to the pointer. A new drag clears the last one's release.
    EXPECT_TRUE(s.HandleMouse(press(260, 210), 260, 210, nullptr, nullptr));
    EXPECT_EQ(s.knobX, 260);
    EXPECT_EQ(s.grabbed, 0);
    EXPECT_EQ(s.released, 0);
    EXPECT_NEAR(s.value, 142.0f / 164.0f * 100.0f, 1e-4);
    // A move that comes with no button held: the release went to another window; the drag ends there.
    EXPECT_FALSE(s.HandleMouse(move(150, 210), 150, 210, nullptr, nullptr));
    EXPECT_EQ(s.dragging, 0);
    EXPECT_EQ(s.released, 1);
    EXPECT_EQ(s.knobX, 260);
    // Presses outside the slider and on its edge start nothing.
    EXPECT_FALSE(s.HandleMouse(press(310, 216), 310, 216, nullptr, nullptr));
    EXPECT_FALSE(s.HandleMouse(press(200, 201), 200, 201, nullptr, nullptr));
    EXPECT_EQ(s.dragging, 0);
}

TEST_F(Sliders, DisabledOrHiddenSlidersIgnoreTheMouse) {
    cGameUIslide s;
    make(s);
    ASSERT_TRUE(s.HandleMouse(press(200, 216), 200, 216, nullptr, nullptr));
    s.SetValue(20.0f, false);
    std::uint8_t over = 0;
    EXPECT_FALSE(s.HandleMouse(move(250, 216, kHeld), 250, 216, &over, nullptr));
    EXPECT_EQ(over, 0);
    EXPECT_EQ(s.dragging, 0);
    EXPECT_EQ(s.changing, 0);
    EXPECT_FLOAT_EQ(s.value, 20.0f);
    EXPECT_FALSE(s.HandleMouse(press(200, 216), 200, 216, nullptr, nullptr));
    s.SetValue(20.0f, true);
    s.visible = 0;
    EXPECT_FALSE(s.HandleMouse(press(200, 216), 200, 216, nullptr, nullptr));
    EXPECT_EQ(s.dragging, 0);
}

TEST_F(Sliders, DrawnWithTheirValueWhileDragged) {
    const Atlas icons("mbuttons.tga");
    cGameUIslide volume, off;
    make(volume);
    ASSERT_TRUE(volume.HandleMouse(press(200, 216), 200, 216, nullptr, nullptr));
    ASSERT_TRUE(volume.HandleMouse(move(241, 216, kHeld), 241, 216, nullptr, nullptr));
    off.Create(dev, 100, 300, 280, 312, 0, 100, 25);
    off.SetValue(25, false);
    clear();
    volume.Render(dev, font(true), sprite.get());
    off.Render(dev, font(true), sprite.get());
    const auto s = shoot("dragged_and_disabled_sliders");
    // The ends and the knob texel for pixel; the track's rows the same along its length.
    expectTexelForPixel(s, icons, 100, 209, 352, 496, 16, 16);
    expectTexelForPixel(s, icons, 284, 209, 432, 496, 16, 16);
    // The knobs' handles, which hide what lies under them.
    expectTexelForPixel(s, icons, volume.knobX - 5, 206, 459, 485, 10, 22);
    expectTexelForPixel(s, icons, 100, 289, 352, 480, 16, 16);
    expectTexelForPixel(s, icons, off.knobX - 5, 286, 491, 485, 10, 22);
    // The track's rows are the ends' rows, texel for pixel, the same along its length.
    for (int x = 117; x < 220; x += 17)
        for (int y = 209; y < 225; ++y)
            EXPECT_LE(channelDistance(s.at(x, y), icons.over(400, 496 + y - 209, kBackground)), 2)
                << x << "," << y;
    // "75" above the dragged knob; no value over the other.
    auto yellowIn = [&](int l, int t, int r, int b) {
        int n = 0;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                n += s.at(x, y) == 0xFFFF00u;
        return n;
    };
    EXPECT_GT(yellowIn(volume.knobX - 12, 188, volume.knobX + 12, 204), 10);
    EXPECT_EQ(yellowIn(100, 260, 300, 320), 0);
}

} // namespace
