// The frame loop both tools' dialogs run: the window's messages, the controls drawn round the view, the
// tool's frame, and the rest of the frame period waited out. A close asked for while the controls were
// being drawn takes effect once their frame has ended.
#pragma once
#include <cstdint>
#include <memory>

#include "editors/view/cEditDXview.h"
#include "platform/dialog/DialogHost.h"
#include "platform/window/Window.h"

class cViewerDialog {
  public:
    cViewerDialog() = default;
    virtual ~cViewerDialog() = default;
    cViewerDialog(const cViewerDialog&) = delete;
    cViewerDialog& operator=(const cViewerDialog&) = delete;

    // Runs the dialog until it is closed; the exit code.
    int DoModal();
    // One pass of the loop: messages, controls, frame. False once the dialog has ended.
    bool step();

    // The window's messages (mouse, keys, size, close, commands).
    virtual void handleMessage(const plat::window::Message& msg) = 0;
    // The tool's frame: its step and its render.
    virtual void OnTimer() = 0;
    // Releases what the dialog made; the dialog has ended.
    virtual void OnClose() = 0;
    // The hover text for a point of the view (its own coordinates).
    virtual void buildHoverText(int x, int y) = 0;

    cEditDXview view;
    // Where the view sits in the window (client pixels).
    plat::window::Rect viewArea;
    // The view is made (its device may still have failed).
    std::uint8_t viewReady = 0;

    std::unique_ptr<plat::window::Window> window;
    plat::dialog::DialogHost host;
    bool ended = false;
    int exitCode = 0;
    // The frame limiter's period: the loop never runs faster than this.
    double framePeriod = 1.0 / 60.0;

  protected:
    // Makes the view in its area of the window and the controls round it, in the stored background colour.
    // When either cannot be made the tool says why (log and message box) and ends with exit code 1; false.
    bool startView(const char* toolName, float controlFontPixels);
    // A mouse message goes to the view (and a move inside it names what lies under it); true for every
    // mouse message, which is then handled.
    bool mouseToView(const plat::window::Message& msg);
    // The controls round the view, between the host's frame brackets.
    virtual void drawControls() = 0;
    // Close when the frame being drawn has ended (a menu entry or a button asked for it).
    bool closeRequested = false;
};
