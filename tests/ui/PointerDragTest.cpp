// A slider dragged with the X server's own pointer: pressed on the knob, dragged out of the window and let
// go there. The window captures the mouse for the drag, so the release still arrives and ends it.
// It moves the one pointer every program on the display shares, so its own CTest entry (test_ui_pointer)
// runs it on a display of its own; elsewhere it is skipped.
#include "game/ui/cGameUIslide.h"

#include <cstdlib>
#include <functional>

#include "platform/base/Clock.h"
#include "tests/ui/UiTestFixture.h"

namespace {

using namespace uitest;

class PointerDrag : public UiTest {
  protected:
    void SetUp() override {
        if (!std::getenv("TESSARIN_REAL_POINTER"))
            GTEST_SKIP() << "moves the shared pointer: run by test_ui_pointer";
        UiTest::SetUp();
        if (!dev) return;
        ASSERT_EQ(std::system("xdotool version > /dev/null 2>&1"), 0)
            << "xdotool is needed (scripts/setup.sh)";
        // Away from the corner where the other test programs open their windows.
        ASSERT_TRUE(window.Create("pointer drag", kLeft, kTop, 400, 240));
        settle();
    }
    void TearDown() override {
        std::system("xdotool mouseup 1 > /dev/null 2>&1");
        plat::window::flushMessages();
        window.Destroy();
        UiTest::TearDown();
    }
    // Lets the window's map, expose and focus messages pass.
    void settle() {
        Message m;
        for (int quiet = 0, round = 0; quiet < 5 && round < 200; ++round)
            quiet = plat::window::waitMessage(m, 10) ? 0 : quiet + 1;
    }
    void xdotool(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }
    // Feeds every message to the slider, as a screen would, until one the test waits for comes; false
    // when none came within the (generous) limit.
    bool feedUntil(cGameUIslide& slider, const std::function<bool(const Message&, bool used)>& wanted) {
        const double end = plat::secondsSinceStart() + 10.0;
        Message m;
        while (plat::secondsSinceStart() < end) {
            if (!plat::window::waitMessage(m, 50)) continue;
            if (m.kind != MessageKind::MouseMove && m.kind != MessageKind::ButtonDown &&
                m.kind != MessageKind::ButtonUp)
                continue;
            const bool used = slider.HandleMouse(m, m.x, m.y, nullptr, nullptr);
            if (wanted(m, used)) return true;
        }
        return false;
    }

    static constexpr int kLeft = 1400, kTop = 760;
    plat::window::Window window;
};

TEST_F(PointerDrag, ReleaseOutsideTheWindowEndsTheDrag) {
    cGameUIslide slider;
    slider.Create(dev, 100, 300, 100, 132, 0, 100, 50);
    slider.SetValue(50, true);
    ASSERT_EQ(slider.knobX, 200);

    xdotool("mousemove " + std::to_string(kLeft + 200) + " " + std::to_string(kTop + 116));
    ASSERT_TRUE(feedUntil(slider, [](const Message& m, bool) {
        return m.kind == MessageKind::MouseMove && m.x == 200 && m.y == 116;
    }));
    xdotool("mousedown 1");
    ASSERT_TRUE(feedUntil(
        slider, [](const Message& m, bool used) { return m.kind == MessageKind::ButtonDown && used; }));
    EXPECT_EQ(slider.dragging, 1);
    EXPECT_TRUE(plat::window::isMouseCaptured());

    // Far up and left of the window: the knob follows to its left stop.
    xdotool("mousemove 900 300");
    ASSERT_TRUE(feedUntil(
        slider, [](const Message& m, bool) { return m.kind == MessageKind::MouseMove && m.x < 0; }));
    EXPECT_EQ(slider.knobX, slider.leftStop);
    EXPECT_EQ(slider.value, 0.0f);
    EXPECT_EQ(slider.dragging, 1);

    xdotool("mouseup 1");
    ASSERT_TRUE(feedUntil(slider, [](const Message& m, bool) { return m.kind == MessageKind::ButtonUp; }));
    EXPECT_EQ(slider.dragging, 0);
    EXPECT_EQ(slider.released, 1);
    EXPECT_EQ(slider.changing, 0);
    EXPECT_FALSE(plat::window::isMouseCaptured());

    // Back over the knob with no button held: nothing moves it.
    xdotool("mousemove " + std::to_string(kLeft + 250) + " " + std::to_string(kTop + 116));
    ASSERT_TRUE(feedUntil(
        slider, [](const Message& m, bool) { return m.kind == MessageKind::MouseMove && m.x == 250; }));
    EXPECT_EQ(slider.knobX, slider.leftStop);
}

} // namespace
