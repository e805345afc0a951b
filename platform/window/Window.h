// The one game window and its input: SDL events arrive as our own message records, with our own key
// codes; the application's message handler takes them one by one.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace plat::window {

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// Starts SDL's video part. False when there is no display to show a window on (none named, or the one
// named cannot be reached); the reason is then in videoInitError().
bool initVideo();
const char* videoInitError();
// True once initVideo succeeded.
bool videoReady();

// The part of a display that windows may cover (without panels and task bars), in screen pixels.
Rect workArea(int display = 0);
// Logical dots per inch: the display's DPI rounded to the nearest of 96, 120, 144, 168, 192; 96 when
// the display does not say.
int logicalDpi(int display = 0);
int roundToDpiStep(float dpi);

// Keys by their place on the keyboard, whatever the layout.
// clang-format off
enum class Key : std::uint16_t {
    Unknown = 0,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Escape, Return, Tab, Backspace, Space, Insert, Delete, Home, End, PageUp, PageDown,
    Left, Right, Up, Down,
    Minus, Equals, LeftBracket, RightBracket, Backslash, Semicolon, Apostrophe, Grave, Comma, Period, Slash,
    Numpad0, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9,
    NumpadAdd, NumpadSubtract, NumpadMultiply, NumpadDivide, NumpadDecimal, NumpadEnter,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    CapsLock, Pause, PrintScreen, ScrollLock, NumLock, Menu,
    Count
};
// clang-format on
const char* keyName(Key key);

// Modifier flags of a message.
constexpr std::uint32_t kModShift = 1;
constexpr std::uint32_t kModControl = 2;
constexpr std::uint32_t kModAlt = 4;
constexpr std::uint32_t kModSuper = 8;

// Mouse buttons: the changed button of a button message, and the held set in every mouse message.
constexpr std::uint32_t kButtonLeft = 1;
constexpr std::uint32_t kButtonRight = 2;
constexpr std::uint32_t kButtonMiddle = 4;
constexpr std::uint32_t kButtonX1 = 8;
constexpr std::uint32_t kButtonX2 = 16;

// One wheel notch.
constexpr int kWheelDelta = 120;

enum class MessageKind : std::uint8_t {
    None,
    Quit,          // the run loop ends with exitCode
    Close,         // the user or the program asks the window to close
    Size,          // sizeKind, width, height (client size)
    Move,          // x, y: the client area's new position
    EnterSizeMove, // the user starts dragging or sizing the window
    ExitSizeMove,
    Activate,   // the window gained the keyboard focus
    Deactivate, // ... lost it
    KeyDown,    // key, modifiers, repeat
    KeyUp,
    Char,       // character (Unicode) and characterCp1251 (0 when the code page has none)
    MouseMove,  // x, y, buttons
    ButtonDown, // button, x, y, buttons
    ButtonUp,
    DoubleClick, // the second press of a double click, in place of its ButtonDown
    MouseWheel,  // wheel in kWheelDelta steps (positive away from the user), x, y
    Command,     // command: an accelerator or menu command
    PowerSuspend,
    PowerResume,
    Paint,
};

enum class SizeKind : std::uint8_t { Restored, Minimized, Maximized };

struct Message {
    MessageKind kind = MessageKind::None;
    Key key = Key::Unknown;
    bool repeat = false;
    char32_t character = 0;
    std::uint8_t characterCp1251 = 0;
    int x = 0;
    int y = 0;
    std::uint32_t button = 0;
    std::uint32_t buttons = 0;
    int wheel = 0;
    std::uint32_t modifiers = 0;
    SizeKind sizeKind = SizeKind::Restored;
    int width = 0;
    int height = 0;
    int command = 0;
    int exitCode = 0;
};

// The next message without waiting; false when there is none.
bool peekMessage(Message& msg);
// Waits for the next message (at most timeoutMs, -1 for ever); false when the time ran out.
bool waitMessage(Message& msg, int timeoutMs = -1);
// Queues a message of our own; safe from any thread. Queued messages come before new input.
void postMessage(const Message& msg);
void postQuitMessage(int exitCode);
// Drops every queued and pending message (tests).
void flushMessages();

struct WindowStyle {
    bool bordered = true;
    bool resizable = true;
};

class Window {
  public:
    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // A window whose client area is width x height at (x, y) of the screen. The window is shown.
    bool Create(const std::string& titleUtf8, int x, int y, int width, int height);
    void Destroy();
    bool IsOpen() const { return handle != nullptr; }

    void SetTitle(const std::string& titleUtf8);
    // An icon as 0xAARRGGBB pixels, row 0 at the top.
    void SetIcon(int width, int height, const std::uint32_t* pixels);
    void SetStyle(const WindowStyle& style);
    WindowStyle GetStyle() const { return style; }
    void SetMinimumClientSize(int width, int height);

    // The outer rectangle (decorations included, as far as the window manager tells) and the client
    // rectangle (0, 0, width, height), both in screen pixels.
    Rect GetWindowRect() const;
    Rect GetClientRect() const;
    // Puts the window's outer rectangle at r and shows it.
    void SetWindowRect(const Rect& r);

    void Show();
    void Minimize();
    void Maximize();
    void Restore();
    bool IsMinimized() const;
    bool IsMaximized() const;
    bool IsFullscreen() const;
    bool HasFocus() const;

    // Keeps the mouse inside the window while on.
    void ClipCursor(bool on);
    int DisplayIndex() const;

    // The SDL window, for the graphics layer only.
    void* NativeHandle() const { return handle; }
    std::uint32_t Id() const { return id; }

  private:
    void* handle = nullptr;
    std::uint32_t id = 0;
    WindowStyle style;
};

// Shows or hides the mouse cursor.
void showCursor(bool show);

// While captured, mouse moves and button releases outside the window still arrive (with positions
// outside the client area), so a drag ends where the button is let go. Released again by false; calls
// do not nest.
void captureMouse(bool on);
bool isMouseCaptured();

// Starts the running program again as a new process (no arguments), detached from this one.
bool restartProgram();

} // namespace plat::window
