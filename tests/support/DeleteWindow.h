// The message a window manager sends when the user closes a window (the close button, Alt+F4).
#pragma once

#include <X11/Xlib.h>

namespace testsupport {

inline XEvent deleteWindowMessage(Window window, Atom protocols, Atom deleteWindow) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(deleteWindow);
    e.xclient.data.l[1] = CurrentTime;
    return e;
}

// Sends it over an open connection.
inline void sendDeleteWindow(Display* d, Window window) {
    XEvent e = deleteWindowMessage(window, XInternAtom(d, "WM_PROTOCOLS", False),
                                   XInternAtom(d, "WM_DELETE_WINDOW", False));
    XSendEvent(d, window, False, NoEventMask, &e);
    XFlush(d);
}

} // namespace testsupport
