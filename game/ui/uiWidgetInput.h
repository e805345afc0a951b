// What the widgets share of the window's mouse input: their rectangles with the strict inside test, the
// mouse messages sorted the way the widgets tell them apart, and the mouse capture of a drag.
#pragma once
#include <cstdint>

#include "platform/window/Window.h"

// A screen rectangle in pixels (float, as the layouts compute them).
struct uiRect {
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;

    // Strictly inside: a point on an edge is outside.
    bool contains(float x, float y) const { return left < x && x < right && top < y && y < bottom; }
    float width() const { return right - left; }
    float height() const { return bottom - top; }
};

enum class uiMouseEvent : std::uint8_t {
    Move,
    Press,       // a left, right or middle button went down
    Release,     // ... came up
    DoubleClick, // the second press of a double click, in place of its Press
    Wheel,
    Other, // every other message, the side buttons' included
};

inline uiMouseEvent uiMouseEventOf(const plat::window::Message& m) {
    using plat::window::MessageKind;
    constexpr std::uint32_t threeButtons =
        plat::window::kButtonLeft | plat::window::kButtonRight | plat::window::kButtonMiddle;
    switch (m.kind) {
    case MessageKind::MouseMove:
        return uiMouseEvent::Move;
    case MessageKind::MouseWheel:
        return uiMouseEvent::Wheel;
    case MessageKind::ButtonDown:
        return (m.button & threeButtons) ? uiMouseEvent::Press : uiMouseEvent::Other;
    case MessageKind::ButtonUp:
        return (m.button & threeButtons) ? uiMouseEvent::Release : uiMouseEvent::Other;
    case MessageKind::DoubleClick:
        return (m.button & threeButtons) ? uiMouseEvent::DoubleClick : uiMouseEvent::Other;
    default:
        return uiMouseEvent::Other;
    }
}

// A drag's move that comes with no button held: the release went to another window (the focus moved
// away during the drag), so the drag ends there as if released.
inline bool uiReleaseWasLost(const plat::window::Message& m) {
    constexpr std::uint32_t threeButtons =
        plat::window::kButtonLeft | plat::window::kButtonRight | plat::window::kButtonMiddle;
    return m.kind == plat::window::MessageKind::MouseMove && (m.buttons & threeButtons) == 0;
}

inline void uiSetFlag(std::uint8_t* flag) {
    if (flag) *flag = 1;
}

// Starts or ends a drag of a thumb or knob: while it lasts the window keeps the mouse, so the release
// comes back even when it happens outside.
inline void uiSetDragging(std::uint8_t& dragging, bool on) {
    if ((dragging != 0) == on) return;
    dragging = on ? 1 : 0;
    plat::window::captureMouse(on);
}
