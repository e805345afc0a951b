// SDL's input events become our message records: keys by place with their modifiers, typed text as
// Unicode and CP1251 characters, mouse buttons, double clicks and the wheel, window state changes.
#include "platform/window/Window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using plat::window::Key;
using plat::window::Message;
using plat::window::MessageKind;

namespace {

class WindowInput : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!plat::window::initVideo()) GTEST_SKIP() << "no display";
        ASSERT_TRUE(window.Create("messages", 0, 0, 200, 100));
        // The X server announces a new window (map, expose, focus) a little later; let that settle so
        // that only the pushed events reach the tests.
        Message m;
        for (int quiet = 0, round = 0; quiet < 5 && round < 100; ++round) {
            SDL_Delay(10);
            quiet = plat::window::peekMessage(m) ? 0 : quiet + 1;
        }
        plat::window::flushMessages();
    }
    void TearDown() override {
        plat::window::flushMessages();
        window.Destroy();
    }
    // The messages one pushed event turns into.
    std::vector<Message> translate(SDL_Event e) {
        SDL_PushEvent(&e);
        std::vector<Message> out;
        Message m;
        while (plat::window::peekMessage(m)) {
            // Other test programs share the X server: their windows can move focus and the pointer
            // at any moment, so window-state and motion messages count only when a test pushed one.
            const bool windowState = m.kind == MessageKind::Activate || m.kind == MessageKind::Deactivate ||
                                     m.kind == MessageKind::Paint || m.kind == MessageKind::Move ||
                                     m.kind == MessageKind::Size;
            if (windowState && e.type != SDL_WINDOWEVENT) continue;
            if (m.kind == MessageKind::MouseMove && e.type != SDL_MOUSEMOTION) continue;
            out.push_back(m);
        }
        return out;
    }
    plat::window::Window window;
};

} // namespace

TEST_F(WindowInput, KeysByPlaceWithModifiers) {
    struct Case {
        SDL_Scancode scancode;
        std::uint16_t mod;
        Uint32 type;
        Key key;
        MessageKind kind;
        std::uint32_t modifiers;
    };
    const Case cases[] = {
        {SDL_SCANCODE_LEFTBRACKET, KMOD_NONE, SDL_KEYDOWN, Key::LeftBracket, MessageKind::KeyDown, 0},
        {SDL_SCANCODE_RIGHTBRACKET, KMOD_LSHIFT, SDL_KEYDOWN, Key::RightBracket, MessageKind::KeyDown,
         plat::window::kModShift},
        {SDL_SCANCODE_RETURN, KMOD_LALT, SDL_KEYDOWN, Key::Return, MessageKind::KeyDown,
         plat::window::kModAlt},
        {SDL_SCANCODE_W, KMOD_LCTRL | KMOD_RSHIFT, SDL_KEYDOWN, Key::W, MessageKind::KeyDown,
         plat::window::kModControl | plat::window::kModShift},
        {SDL_SCANCODE_0, KMOD_NONE, SDL_KEYUP, Key::Num0, MessageKind::KeyUp, 0},
        {SDL_SCANCODE_F12, KMOD_NONE, SDL_KEYDOWN, Key::F12, MessageKind::KeyDown, 0},
        {SDL_SCANCODE_KP_9, KMOD_NONE, SDL_KEYDOWN, Key::Numpad9, MessageKind::KeyDown, 0},
        {SDL_SCANCODE_KP_ENTER, KMOD_NONE, SDL_KEYDOWN, Key::NumpadEnter, MessageKind::KeyDown, 0},
        {SDL_SCANCODE_ESCAPE, KMOD_NONE, SDL_KEYDOWN, Key::Escape, MessageKind::KeyDown, 0},
    };
    for (const Case& c : cases) {
        SDL_Event e{};
        e.type = c.type;
        e.key.windowID = window.Id();
        e.key.keysym.scancode = c.scancode;
        e.key.keysym.mod = c.mod;
        const auto out = translate(e);
        ASSERT_EQ(out.size(), 1u) << plat::window::keyName(c.key);
        EXPECT_EQ(out[0].kind, c.kind);
        EXPECT_EQ(out[0].key, c.key) << plat::window::keyName(out[0].key);
        EXPECT_EQ(out[0].modifiers, c.modifiers) << plat::window::keyName(c.key);
    }
    EXPECT_STREQ(plat::window::keyName(Key::LeftBracket), "LeftBracket");
}

TEST_F(WindowInput, TypedTextBecomesCharacters) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window.Id();
    std::strcpy(e.text.text, "Жa\xE2\x82\xAC\xE4\xB8\xAD"); // Zhe, a, euro sign, a letter CP1251 lacks
    const auto out = translate(e);
    ASSERT_EQ(out.size(), 4u);
    const char32_t unicode[] = {U'Ж', U'a', 0x20AC, 0x4E2D};
    const std::uint8_t cp1251[] = {0xC6, 'a', 0x88, 0};
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].kind, MessageKind::Char);
        EXPECT_EQ(out[i].character, unicode[i]);
        EXPECT_EQ(out[i].characterCp1251, cp1251[i]);
    }
}

TEST_F(WindowInput, MouseButtonsDoubleClicksAndWheel) {
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.windowID = window.Id();
    down.button.button = SDL_BUTTON_RIGHT;
    down.button.clicks = 1;
    down.button.x = 12;
    down.button.y = 34;
    auto out = translate(down);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, MessageKind::ButtonDown);
    EXPECT_EQ(out[0].button, plat::window::kButtonRight);
    EXPECT_EQ(out[0].x, 12);
    EXPECT_EQ(out[0].y, 34);
    down.button.button = SDL_BUTTON_LEFT;
    down.button.clicks = 2;
    out = translate(down);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, MessageKind::DoubleClick);
    EXPECT_EQ(out[0].button, plat::window::kButtonLeft);

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = window.Id();
    wheel.wheel.y = -2;
    wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    out = translate(wheel);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, MessageKind::MouseWheel);
    EXPECT_EQ(out[0].wheel, -2 * plat::window::kWheelDelta);
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    out = translate(wheel);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].wheel, 2 * plat::window::kWheelDelta);

    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = window.Id();
    motion.motion.x = 50;
    motion.motion.y = 60;
    motion.motion.state = SDL_BUTTON_LMASK | SDL_BUTTON_MMASK;
    out = translate(motion);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, MessageKind::MouseMove);
    EXPECT_EQ(out[0].buttons, plat::window::kButtonLeft | plat::window::kButtonMiddle);
}

// Two clicks that come in during one slow frame are read together, and SDL, counting by when they were
// read, calls the second a double click. The X server's time of each press decides: a second press 800 ms
// after the first is a press of its own (a control that acts on presses takes both), one 200 ms after it
// on the same spot is a double click, one as quick but 40 pixels away is a press again.
TEST_F(WindowInput, ClicksReadTogetherAreTimedByTheirPresses) {
    struct Case {
        unsigned long gap;
        int dx;
        MessageKind second;
    };
    const Case cases[] = {{800, 0, MessageKind::ButtonDown},
                          {200, 0, MessageKind::DoubleClick},
                          {200, 40, MessageKind::ButtonDown}};
    unsigned long time = 100000;
    for (const Case& c : cases) {
        SCOPED_TRACE("gap " + std::to_string(c.gap) + " ms, " + std::to_string(c.dx) + " px");
        auto click = [&](unsigned long at, int x, int clicks) {
            SDL_SysWMmsg raw{};
            SDL_VERSION(&raw.version);
            raw.subsystem = SDL_SYSWM_X11;
            raw.msg.x11.event.type = ButtonPress;
            raw.msg.x11.event.xbutton.button = Button1;
            raw.msg.x11.event.xbutton.time = at;
            SDL_Event wm{};
            wm.type = SDL_SYSWMEVENT;
            wm.syswm.msg = &raw;
            ASSERT_EQ(SDL_PushEvent(&wm), 1);
            SDL_Event e{};
            e.type = SDL_MOUSEBUTTONDOWN;
            e.button.windowID = window.Id();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = SDL_PRESSED;
            e.button.clicks = std::uint8_t(clicks);
            e.button.x = x;
            e.button.y = 40;
            ASSERT_EQ(SDL_PushEvent(&e), 1);
            e.type = SDL_MOUSEBUTTONUP;
            e.button.state = SDL_RELEASED;
            ASSERT_EQ(SDL_PushEvent(&e), 1);
        };
        // Both read in one go: SDL counted the second press as the double click's.
        click(time, 50, 1);
        click(time + c.gap, 50 + c.dx, 2);
        std::vector<MessageKind> presses;
        Message m;
        while (plat::window::peekMessage(m))
            if (m.kind == MessageKind::ButtonDown || m.kind == MessageKind::DoubleClick)
                presses.push_back(m.kind);
        EXPECT_EQ(presses, (std::vector<MessageKind>{MessageKind::ButtonDown, c.second}));
        time += 10000;
    }
}

TEST_F(WindowInput, WindowEventsAndClose) {
    struct Case {
        std::uint8_t event;
        MessageKind kind;
    };
    const Case cases[] = {{SDL_WINDOWEVENT_CLOSE, MessageKind::Close},
                          {SDL_WINDOWEVENT_MINIMIZED, MessageKind::Size},
                          {SDL_WINDOWEVENT_FOCUS_GAINED, MessageKind::Activate},
                          {SDL_WINDOWEVENT_FOCUS_LOST, MessageKind::Deactivate}};
    for (const Case& c : cases) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = window.Id();
        e.window.event = c.event;
        const auto out = translate(e);
        ASSERT_EQ(out.size(), 1u) << int(c.event);
        EXPECT_EQ(out[0].kind, c.kind);
        if (c.kind == MessageKind::Size) {
            EXPECT_EQ(out[0].sizeKind, plat::window::SizeKind::Minimized);
        }
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    const auto out = translate(quit);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, MessageKind::Close); // the session or a signal asks the game to close
}
