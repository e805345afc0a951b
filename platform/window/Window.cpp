// The game window on SDL2 and the translation of SDL's events into our message records.
#include "platform/window/Window.h"

#include "platform/base/CodePage.h"
#include "platform/base/Log.h"
#include "platform/window/Cursor.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <algorithm>
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace plat::window {

namespace {

// The reason for the last failed initVideo, returned by videoInitError. videoUp becomes true only
// after a full success; most functions below check it and return defaults or do nothing when it is
// false.
std::string initError;
bool videoUp = false;

// Locks posted only. pending is filled and emptied by the thread that pumps messages, with no
// lock.
std::mutex queueMutex;
std::deque<Message> posted;  // postMessage, any thread
std::deque<Message> pending; // translated but not yet taken (main thread)

// A double click is told by when the player pressed, as the X server stamped the presses: SDL counts
// clicks by when the program reads them, so two clicks read together after a slow frame were taken for
// a double click, and a control that acts on the press lost the second one.
constexpr std::uint32_t kDoubleClickMs = 500; // SDL's own limits
// Pixels on each axis, so the second press must fall inside a square around the first one, not a
// circle.
constexpr int kDoubleClickRadius = 32;
// The server's time of the press whose SDL event comes next (SDL sends the raw event first).
bool pressTimeKnown = false;
// The X server's millisecond timestamp of the last raw button press. It is meaningful only while
// pressTimeKnown is set.
std::uint32_t pressTime = 0;
// The last press of one button: its server time, its position and how many presses in a row have
// counted as one run.
struct clickRun {
    std::uint32_t time = 0;
    int x = 0, y = 0, count = 0;
};
// SDL numbers buttons from 1, so slot 0 is only used by countClick for button numbers of 8 and
// above, which share it.
clickRun clickRuns[8]; // by SDL's button number

// Counts presses in a run for one button. For example, a press at time 1000 at (10,10) followed by
// one at 1300 at (40,12) gives 2. A press at 1600 instead gives 1, because 600 is not below 500.
// The unsigned subtraction keeps the gap right when the 32-bit server clock wraps.
int countClick(std::uint8_t button, std::uint32_t time, int x, int y) {
    clickRun& r = clickRuns[button < 8 ? button : 0];
    const bool again = r.count > 0 && std::uint32_t(time - r.time) < kDoubleClickMs &&
                       std::abs(x - r.x) <= kDoubleClickRadius && std::abs(y - r.y) <= kDoubleClickRadius;
    // The count is capped at 255. A third quick press gives 3, which translate reports as a plain
    // ButtonDown.
    r.count = again ? std::min(r.count + 1, 255) : 1;
    r.time = time;
    r.x = x;
    r.y = y;
    return r.count;
}

SDL_Window* sdl(void* h) {
    return static_cast<SDL_Window*>(h);
}

// The ranges rely on Key::A..Z, Num1..Num9, F1..F12 and Numpad1..Numpad9 being contiguous and in
// SDL's order. For example, SDL_SCANCODE_C is A+2 and maps to Key::A+2. SDL puts 0 after 9, so
// Num0 and Numpad0 are handled one by one below.
Key keyOf(SDL_Scancode s) {
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return Key(int(Key::A) + (s - SDL_SCANCODE_A));
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return Key(int(Key::Num1) + (s - SDL_SCANCODE_1));
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return Key(int(Key::F1) + (s - SDL_SCANCODE_F1));
    if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9)
        return Key(int(Key::Numpad1) + (s - SDL_SCANCODE_KP_1));
    switch (s) {
    case SDL_SCANCODE_0:
        return Key::Num0;
    case SDL_SCANCODE_KP_0:
        return Key::Numpad0;
    case SDL_SCANCODE_ESCAPE:
        return Key::Escape;
    case SDL_SCANCODE_RETURN:
        return Key::Return;
    case SDL_SCANCODE_TAB:
        return Key::Tab;
    case SDL_SCANCODE_BACKSPACE:
        return Key::Backspace;
    case SDL_SCANCODE_SPACE:
        return Key::Space;
    case SDL_SCANCODE_INSERT:
        return Key::Insert;
    case SDL_SCANCODE_DELETE:
        return Key::Delete;
    case SDL_SCANCODE_HOME:
        return Key::Home;
    case SDL_SCANCODE_END:
        return Key::End;
    case SDL_SCANCODE_PAGEUP:
        return Key::PageUp;
    case SDL_SCANCODE_PAGEDOWN:
        return Key::PageDown;
    case SDL_SCANCODE_LEFT:
        return Key::Left;
    case SDL_SCANCODE_RIGHT:
        return Key::Right;
    case SDL_SCANCODE_UP:
        return Key::Up;
    case SDL_SCANCODE_DOWN:
        return Key::Down;
    case SDL_SCANCODE_MINUS:
        return Key::Minus;
    case SDL_SCANCODE_EQUALS:
        return Key::Equals;
    case SDL_SCANCODE_LEFTBRACKET:
        return Key::LeftBracket;
    case SDL_SCANCODE_RIGHTBRACKET:
        return Key::RightBracket;
    case SDL_SCANCODE_BACKSLASH:
        return Key::Backslash;
    case SDL_SCANCODE_SEMICOLON:
        return Key::Semicolon;
    case SDL_SCANCODE_APOSTROPHE:
        return Key::Apostrophe;
    case SDL_SCANCODE_GRAVE:
        return Key::Grave;
    case SDL_SCANCODE_COMMA:
        return Key::Comma;
    case SDL_SCANCODE_PERIOD:
        return Key::Period;
    case SDL_SCANCODE_SLASH:
        return Key::Slash;
    case SDL_SCANCODE_KP_PLUS:
        return Key::NumpadAdd;
    case SDL_SCANCODE_KP_MINUS:
        return Key::NumpadSubtract;
    case SDL_SCANCODE_KP_MULTIPLY:
        return Key::NumpadMultiply;
    case SDL_SCANCODE_KP_DIVIDE:
        return Key::NumpadDivide;
    case SDL_SCANCODE_KP_PERIOD:
        return Key::NumpadDecimal;
    case SDL_SCANCODE_KP_ENTER:
        return Key::NumpadEnter;
    case SDL_SCANCODE_LSHIFT:
        return Key::LeftShift;
    case SDL_SCANCODE_RSHIFT:
        return Key::RightShift;
    case SDL_SCANCODE_LCTRL:
        return Key::LeftControl;
    case SDL_SCANCODE_RCTRL:
        return Key::RightControl;
    case SDL_SCANCODE_LALT:
        return Key::LeftAlt;
    case SDL_SCANCODE_RALT:
        return Key::RightAlt;
    case SDL_SCANCODE_CAPSLOCK:
        return Key::CapsLock;
    case SDL_SCANCODE_PAUSE:
        return Key::Pause;
    case SDL_SCANCODE_PRINTSCREEN:
        return Key::PrintScreen;
    case SDL_SCANCODE_SCROLLLOCK:
        return Key::ScrollLock;
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return Key::NumLock;
    case SDL_SCANCODE_APPLICATION:
        return Key::Menu;
    default:
        return Key::Unknown;
    }
}

// KMOD_SHIFT and the other combined masks cover both the left and right keys, so the two sides
// collapse into one bit.
std::uint32_t modifiersOf(std::uint16_t mod) {
    std::uint32_t m = 0;
    if (mod & KMOD_SHIFT) m |= kModShift;
    if (mod & KMOD_CTRL) m |= kModControl;
    if (mod & KMOD_ALT) m |= kModAlt;
    if (mod & KMOD_GUI) m |= kModSuper;
    return m;
}

std::uint32_t buttonsOf(std::uint32_t state) {
    std::uint32_t b = 0;
    if (state & SDL_BUTTON_LMASK) b |= kButtonLeft;
    if (state & SDL_BUTTON_RMASK) b |= kButtonRight;
    if (state & SDL_BUTTON_MMASK) b |= kButtonMiddle;
    if (state & SDL_BUTTON_X1MASK) b |= kButtonX1;
    if (state & SDL_BUTTON_X2MASK) b |= kButtonX2;
    return b;
}

// Maps one button to its bit; a button SDL numbers beyond X2 gives 0.
std::uint32_t buttonOf(std::uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return kButtonLeft;
    case SDL_BUTTON_RIGHT:
        return kButtonRight;
    case SDL_BUTTON_MIDDLE:
        return kButtonMiddle;
    case SDL_BUTTON_X1:
        return kButtonX1;
    case SDL_BUTTON_X2:
        return kButtonX2;
    default:
        return 0;
    }
}

// Reads SDL's modifier state when the event is translated, not when it happened. It serves events
// that carry no modifiers of their own.
std::uint32_t currentModifiers() {
    return modifiersOf(std::uint16_t(SDL_GetModState()));
}

// Decodes UTF-8 text input into code points.
void pushText(const char* text) {
    // Code points are built from the lead byte's payload and then six bits per continuation byte.
    // For example, C3 A9 gives (0x03<<6)|0x29 = 0xE9. A stray lead byte is skipped. A bad
    // continuation byte, including the terminating NUL, drops the character and resumes decoding
    // at that byte.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        char32_t cp = 0;
        int extra = 0;
        if (*p < 0x80)
            cp = *p;
        else if ((*p & 0xE0) == 0xC0)
            cp = *p & 0x1F, extra = 1;
        else if ((*p & 0xF0) == 0xE0)
            cp = *p & 0x0F, extra = 2;
        else if ((*p & 0xF8) == 0xF0)
            cp = *p & 0x07, extra = 3;
        else {
            ++p;
            continue;
        }
        ++p;
        bool ok = true;
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (*p & 0x3F);
        }
        if (!ok) continue;
        Message m;
        m.kind = MessageKind::Char;
        m.character = cp;
        // Results that are not positive are stored as 0 in characterCp1251, while character always
        // keeps the full code point.
        const int b = plat::unicodeToCp1251(cp);
        m.characterCp1251 = b > 0 ? std::uint8_t(b) : 0;
        m.modifiers = currentModifiers();
        pending.push_back(m);
    }
}

// The size is read from SDL at translation time, not taken from the event's own data.
void sizeMessage(SDL_Window* w, SizeKind kind) {
    Message m;
    m.kind = MessageKind::Size;
    m.sizeKind = kind;
    SDL_GetWindowSize(w, &m.width, &m.height);
    pending.push_back(m);
}

// Appends zero, one or several messages to pending for one SDL event; events not listed here are
// dropped.
void translate(const SDL_Event& e) {
    Message m;
    switch (e.type) {
    case SDL_QUIT:
        m.kind = MessageKind::Close;
        pending.push_back(m);
        break;
    case SDL_WINDOWEVENT: {
        SDL_Window* w = SDL_GetWindowFromID(e.window.windowID);
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            m.kind = MessageKind::Close;
            pending.push_back(m);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            if (w) sizeMessage(w, SizeKind::Minimized);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            if (w) sizeMessage(w, SizeKind::Maximized);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            if (w) sizeMessage(w, SizeKind::Restored);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (w) {
                const std::uint32_t f = SDL_GetWindowFlags(w);
                // A size change carries no state of its own, so the kind comes from the window's
                // current flags, with maximized checked before minimized.
                sizeMessage(w, (f & SDL_WINDOW_MAXIMIZED)   ? SizeKind::Maximized
                               : (f & SDL_WINDOW_MINIMIZED) ? SizeKind::Minimized
                                                            : SizeKind::Restored);
            }
            break;
        case SDL_WINDOWEVENT_MOVED:
            m.kind = MessageKind::Move;
            m.x = e.window.data1;
            m.y = e.window.data2;
            pending.push_back(m);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            m.kind = MessageKind::Activate;
            pending.push_back(m);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            m.kind = MessageKind::Deactivate;
            pending.push_back(m);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            m.kind = MessageKind::Paint;
            pending.push_back(m);
            break;
        default:
            break;
        }
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        m.kind = e.type == SDL_KEYDOWN ? MessageKind::KeyDown : MessageKind::KeyUp;
        m.key = keyOf(e.key.keysym.scancode);
        m.repeat = e.key.repeat != 0;
        m.modifiers = modifiersOf(e.key.keysym.mod);
        pending.push_back(m);
        break;
    case SDL_TEXTINPUT:
        pushText(e.text.text);
        break;
    case SDL_MOUSEMOTION:
        m.kind = MessageKind::MouseMove;
        m.x = e.motion.x;
        m.y = e.motion.y;
        m.buttons = buttonsOf(e.motion.state);
        m.modifiers = currentModifiers();
        pending.push_back(m);
        break;
#if defined(SDL_VIDEO_DRIVER_X11)
    // SDL delivers the raw X event before its own button event, so the time recorded here belongs
    // to the press translated next. Every raw event overwrites pressTimeKnown. Wheel buttons are
    // excluded because SDL turns them into wheel events, and no button event would consume their
    // time.
    case SDL_SYSWMEVENT:
        if (e.syswm.msg && e.syswm.msg->subsystem == SDL_SYSWM_X11) {
            const XEvent& x = e.syswm.msg->msg.x11.event;
            // Buttons 4 to 7 are the wheel's.
            pressTimeKnown = x.type == ButtonPress && (x.xbutton.button < 4 || x.xbutton.button > 7);
            if (pressTimeKnown) pressTime = std::uint32_t(x.xbutton.time);
        }
        break;
#endif
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // Without a raw server time (another video driver, or no raw event), SDL's own click count
        // is used. The flag is cleared after each press so one timestamp serves one press only.
        int clicks = e.button.clicks;
        if (e.type == SDL_MOUSEBUTTONDOWN && pressTimeKnown)
            clicks = countClick(e.button.button, pressTime, e.button.x, e.button.y);
        if (e.type == SDL_MOUSEBUTTONDOWN) pressTimeKnown = false;
        // Only exactly two presses make a DoubleClick; releases are always ButtonUp.
        m.kind = e.type == SDL_MOUSEBUTTONUP ? MessageKind::ButtonUp
                 : (clicks == 2)             ? MessageKind::DoubleClick
                                             : MessageKind::ButtonDown;
        m.x = e.button.x;
        m.y = e.button.y;
        m.button = buttonOf(e.button.button);
        // The held buttons come from SDL's state after the event, so on a press they include the
        // button just pressed.
        m.buttons = buttonsOf(SDL_GetMouseState(nullptr, nullptr));
        m.modifiers = currentModifiers();
        pending.push_back(m);
        break;
    }
    case SDL_MOUSEWHEEL: {
        m.kind = MessageKind::MouseWheel;
        // A flipped direction is negated, so positive wheel always means the same way. Wheel
        // events with no vertical movement produce no message.
        const int dir = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        m.wheel = e.wheel.y * dir * kWheelDelta;
        m.buttons = buttonsOf(SDL_GetMouseState(&m.x, &m.y));
        m.modifiers = currentModifiers();
        if (m.wheel) pending.push_back(m);
        break;
    }
    default:
        break;
    }
}

// Posted messages are taken before translated ones, so a message posted from another thread
// overtakes input that is already queued.
bool takeQueued(Message& msg) {
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        if (!posted.empty()) {
            msg = posted.front();
            posted.pop_front();
            return true;
        }
    }
    if (!pending.empty()) {
        msg = pending.front();
        pending.pop_front();
        return true;
    }
    return false;
}

} // namespace

// Returns at once after a success; after a failure every call tries again and rewrites initError.
bool initVideo() {
    if (videoUp) return true;
    // SDL would otherwise pick a dummy driver or fail quietly; say plainly that no display is there.
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // A nonempty SDL_VIDEODRIVER lets SDL try even with neither display variable set.
    if ((!x || !*x) && (!wl || !*wl) && (!driver || !*driver)) {
        initError = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
        return false;
    }
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        initError = std::string("no display: ") + SDL_GetError();
        return false;
    }
    // When the display named cannot be reached, SDL moves on to its offscreen or dummy driver, where a
    // window is made and drawn but never seen: a display that was asked for and not found is no display.
    const char* current = SDL_GetCurrentVideoDriver();
    const bool invisible =
        current && (std::strcmp(current, "offscreen") == 0 || std::strcmp(current, "dummy") == 0);
    // An offscreen or dummy driver is accepted only when SDL_VIDEODRIVER names it. The check is a
    // substring search, so "x11,offscreen" allows offscreen.
    if (invisible && !(driver && *driver && std::strstr(driver, current))) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // X11's variable is named first, then Wayland's; the message shows an empty name when
        // neither is set.
        const char* named = x && *x ? x : wl ? wl : "";
        initError = std::string("no display: the display \"") + named + "\" cannot be reached";
        return false;
    }
    // The server's raw events carry the times of the presses.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    videoUp = true;
    return true;
}

const char* videoInitError() {
    return initError.c_str();
}
bool videoReady() {
    return videoUp;
}

// Without video, the area is 1600x900 at the origin. Otherwise the usable bounds are used, or the
// full bounds when those fail. The Rect is left, top, right, bottom: x=0 with w=1920 gives right
// 1920.
Rect workArea(int display) {
    SDL_Rect r{0, 0, 1600, 900};
    if (videoUp && SDL_GetDisplayUsableBounds(display, &r) != 0) SDL_GetDisplayBounds(display, &r);
    return {r.x, r.y, r.x + r.w, r.y + r.h};
}

// Picks the nearest step; ties go to the lower step because the comparison is strict. For example,
// 108 gives 96, 130 gives 120 and 250 gives 192. NaN, infinity, zero and negative values give 96.
int roundToDpiStep(float dpi) {
    if (!(dpi > 0.0f) || !std::isfinite(dpi)) return 96;
    static const int steps[] = {96, 120, 144, 168, 192};
    int best = 96;
    for (int s : steps)
        if (std::fabs(dpi - float(s)) < std::fabs(dpi - float(best))) best = s;
    return best;
}

int logicalDpi(int display) {
    float ddpi = 0, hdpi = 0, vdpi = 0;
    if (!videoUp || SDL_GetDisplayDPI(display, &ddpi, &hdpi, &vdpi) != 0) return 96;
    // Only the vertical DPI is used; the diagonal and horizontal values are read and ignored.
    return roundToDpiStep(vdpi);
}

// The table is indexed by the Key value, so its order must match the Key enum. The static_assert
// checks only the count, not the order.
const char* keyName(Key key) {
    static const char* const names[] = {"Unknown",
                                        "A",
                                        "B",
                                        "C",
                                        "D",
                                        "E",
                                        "F",
                                        "G",
                                        "H",
                                        "I",
                                        "J",
                                        "K",
                                        "L",
                                        "M",
                                        "N",
                                        "O",
                                        "P",
                                        "Q",
                                        "R",
                                        "S",
                                        "T",
                                        "U",
                                        "V",
                                        "W",
                                        "X",
                                        "Y",
                                        "Z",
                                        "0",
                                        "1",
                                        "2",
                                        "3",
                                        "4",
                                        "5",
                                        "6",
                                        "7",
                                        "8",
                                        "9",
                                        "F1",
                                        "F2",
                                        "F3",
                                        "F4",
                                        "F5",
                                        "F6",
                                        "F7",
                                        "F8",
                                        "F9",
                                        "F10",
                                        "F11",
                                        "F12",
                                        "Escape",
                                        "Return",
                                        "Tab",
                                        "Backspace",
                                        "Space",
                                        "Insert",
                                        "Delete",
                                        "Home",
                                        "End",
                                        "PageUp",
                                        "PageDown",
                                        "Left",
                                        "Right",
                                        "Up",
                                        "Down",
                                        "Minus",
                                        "Equals",
                                        "LeftBracket",
                                        "RightBracket",
                                        "Backslash",
                                        "Semicolon",
                                        "Apostrophe",
                                        "Grave",
                                        "Comma",
                                        "Period",
                                        "Slash",
                                        "Numpad0",
                                        "Numpad1",
                                        "Numpad2",
                                        "Numpad3",
                                        "Numpad4",
                                        "Numpad5",
                                        "Numpad6",
                                        "Numpad7",
                                        "Numpad8",
                                        "Numpad9",
                                        "NumpadAdd",
                                        "NumpadSubtract",
                                        "NumpadMultiply",
                                        "NumpadDivide",
                                        "NumpadDecimal",
                                        "NumpadEnter",
                                        "LeftShift",
                                        "RightShift",
                                        "LeftControl",
                                        "RightControl",
                                        "LeftAlt",
                                        "RightAlt",
                                        "CapsLock",
                                        "Pause",
                                        "PrintScreen",
                                        "ScrollLock",
                                        "NumLock",
                                        "Menu"};
    static_assert(sizeof(names) / sizeof(names[0]) == std::size_t(Key::Count));
    return std::size_t(key) < std::size_t(Key::Count) ? names[std::size_t(key)] : "Unknown";
}

// Animates the cursor on every call. If nothing is queued, polling stops at the first SDL event
// that yields a message, so later events stay in SDL's queue.
bool peekMessage(Message& msg) {
    animateCursor();
    if (takeQueued(msg)) return true;
    if (videoUp) {
        SDL_Event e;
        while (pending.empty() && SDL_PollEvent(&e))
            translate(e);
    }
    return takeQueued(msg);
}

// A negative timeout waits without limit, in slices of up to 20 ms; with video, a 50 ms timeout
// waits 20, 20 and then 10 ms. Without video, elapsed time is not measured: a timeout leads to one
// sleep and a final peek, while no timeout sleeps in 20 ms steps until something is posted.
bool waitMessage(Message& msg, int timeoutMs) {
    const std::uint32_t start = videoUp ? SDL_GetTicks() : 0;
    for (;;) {
        if (peekMessage(msg)) return true;
        int wait = 20; // short waits keep animated cursors and posted messages moving
        if (timeoutMs >= 0) {
            const int left = timeoutMs - int(videoUp ? SDL_GetTicks() - start : 0);
            if (left <= 0) return false;
            wait = std::min(wait, left);
        }
        if (videoUp) {
            SDL_Event e;
            // SDL_WaitEventTimeout removes the event from SDL's queue, so it is translated here
            // rather than left for the next poll.
            if (SDL_WaitEventTimeout(&e, wait)) translate(e);
        } else {
            usleep(useconds_t(wait) * 1000);
            if (timeoutMs >= 0) return peekMessage(msg);
        }
    }
}

// Can be called from any thread; it touches only posted, under queueMutex.
void postMessage(const Message& msg) {
    std::lock_guard<std::mutex> lock(queueMutex);
    posted.push_back(msg);
}

void postQuitMessage(int exitCode) {
    Message m;
    m.kind = MessageKind::Quit;
    m.exitCode = exitCode;
    postMessage(m);
}

// Discards everything not yet taken: posted, pending and SDL's own queue. SDL_PumpEvents first
// moves events the system already holds into SDL's queue, so the flush also drops them.
void flushMessages() {
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        posted.clear();
    }
    pending.clear();
    if (videoUp) {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

// ---- Window ----

Window::Window() = default;
Window::~Window() {
    Destroy();
}

// Video is brought up on demand. An existing window is destroyed first, so one Window owns at most
// one SDL window. The stored style is reset but not applied; SetStyle applies it. Text input is
// started so typed text arrives as Char messages.
bool Window::Create(const std::string& titleUtf8, int x, int y, int width, int height) {
    if (!initVideo()) return false;
    Destroy();
    std::uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    SDL_Window* w = SDL_CreateWindow(titleUtf8.c_str(), x, y, width, height, flags);
    if (!w) {
        plat::logLine("window: cannot create the window: %s", SDL_GetError());
        return false;
    }
    handle = w;
    id = SDL_GetWindowID(w);
    style = {};
    SDL_StartTextInput();
    return true;
}

void Window::Destroy() {
    if (!handle) return;
    SDL_DestroyWindow(sdl(handle));
    handle = nullptr;
    id = 0;
}

void Window::SetTitle(const std::string& titleUtf8) {
    if (handle) SDL_SetWindowTitle(sdl(handle), titleUtf8.c_str());
}

// The pixels are wrapped as ARGB8888 rows of width*4 bytes, the 0xAARRGGBB layout CursorImage
// uses.
void Window::SetIcon(int width, int height, const std::uint32_t* pixels) {
    if (!handle || !pixels || width <= 0 || height <= 0) return;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(pixels), width, height, 32,
                                                        width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return;
    SDL_SetWindowIcon(sdl(handle), s);
    SDL_FreeSurface(s);
}

// The style is stored even without a window, but it reaches SDL only when a window exists.
void Window::SetStyle(const WindowStyle& s) {
    style = s;
    if (!handle) return;
    SDL_SetWindowBordered(sdl(handle), s.bordered ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(sdl(handle), s.resizable ? SDL_TRUE : SDL_FALSE);
}

void Window::SetMinimumClientSize(int width, int height) {
    if (handle) SDL_SetWindowMinimumSize(sdl(handle), width, height);
}

// Returns the outer frame, decorations included, with borders taken as zero when SDL cannot report
// them. For example, position (100,50), size 800x600, a 30-pixel top and 1-pixel other borders
// give {99,20,901,651}.
Rect Window::GetWindowRect() const {
    if (!handle) return {};
    int x = 0, y = 0, w = 0, h = 0, top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowPosition(sdl(handle), &x, &y);
    SDL_GetWindowSize(sdl(handle), &w, &h);
    if (SDL_GetWindowBordersSize(sdl(handle), &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    return {x - left, y - top, x + w + right, y + h + bottom};
}

Rect Window::GetClientRect() const {
    if (!handle) return {};
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl(handle), &w, &h);
    return {0, 0, w, h};
}

// The inverse of GetWindowRect: borders are removed to get the client size. A size that is not
// positive is skipped, but the window is still moved and shown.
void Window::SetWindowRect(const Rect& r) {
    if (!handle) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(sdl(handle), &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    const int w = r.width() - left - right, h = r.height() - top - bottom;
    if (w > 0 && h > 0) SDL_SetWindowSize(sdl(handle), w, h);
    SDL_SetWindowPosition(sdl(handle), r.left + left, r.top + top);
    SDL_ShowWindow(sdl(handle));
}

void Window::Show() {
    if (handle) SDL_ShowWindow(sdl(handle));
}
void Window::Minimize() {
    if (handle) SDL_MinimizeWindow(sdl(handle));
}
void Window::Maximize() {
    if (handle) SDL_MaximizeWindow(sdl(handle));
}
void Window::Restore() {
    if (handle) SDL_RestoreWindow(sdl(handle));
}
bool Window::IsMinimized() const {
    return handle && (SDL_GetWindowFlags(sdl(handle)) & SDL_WINDOW_MINIMIZED);
}
bool Window::IsMaximized() const {
    return handle && (SDL_GetWindowFlags(sdl(handle)) & SDL_WINDOW_MAXIMIZED);
}
bool Window::IsFullscreen() const {
    return handle && (SDL_GetWindowFlags(sdl(handle)) & SDL_WINDOW_FULLSCREEN);
}
bool Window::HasFocus() const {
    return handle && (SDL_GetWindowFlags(sdl(handle)) & SDL_WINDOW_INPUT_FOCUS);
}

void Window::ClipCursor(bool on) {
    if (handle) SDL_SetWindowGrab(sdl(handle), on ? SDL_TRUE : SDL_FALSE);
}

// SDL's negative error result is turned into display 0.
int Window::DisplayIndex() const {
    return handle ? std::max(0, SDL_GetWindowDisplayIndex(sdl(handle))) : 0;
}

void showCursor(bool show) {
    if (videoUp) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

namespace {
bool mouseCaptured = false;
}

// A failed capture leaves the state unchanged, while a release is recorded even if SDL fails.
// Without video, only the state changes.
void captureMouse(bool on) {
    if (on == mouseCaptured) return;
    // Without video (tests of the widgets alone) there is nothing to capture, but the state is kept.
    if (videoUp && SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE) != 0 && on) return;
    mouseCaptured = on;
}

bool isMouseCaptured() {
    return mouseCaptured;
}

// Finds the executable through /proc/self/exe. readlink does not terminate the path, which is why
// one byte is kept free. True means only that the intermediate child exited; an exec failure in
// the grandchild ends it with 127 unseen. The new program gets no arguments beyond its path.
bool restartProgram() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        plat::logLine("restart: the program's own path is unknown");
        return false;
    }
    path[n] = 0;
    // A double fork leaves the new game with no parent waiting on it.
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (fork() == 0) {
            setsid();
            char* args[] = {path, nullptr};
            execv(path, args);
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    // The intermediate child is reaped, retrying when a signal interrupts waitpid, so no zombie is
    // left behind.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

} // namespace plat::window
