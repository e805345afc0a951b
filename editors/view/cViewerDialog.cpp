// The tools' frame loop.
#include "editors/view/cViewerDialog.h"

#include "common/core/cSysFiles.h"
#include "editors/view/viewerSettings.h"
#include "editors/view/viewerWindow.h"
#include "platform/window/MessageBox.h"

#include <string>

// Each pass of step handles messages, draws and waits; the loop stops on the first false, and the
// exit code is whatever OnClose or startView left in exitCode (0 unless set).
int cViewerDialog::DoModal() {
    while (step()) {
    }
    return exitCode;
}

bool cViewerDialog::step() {
    // Once OnClose has ended the dialog, later calls touch neither the message queue nor the view.
    if (ended) return false;
    const double start = viewerClock();
    plat::window::Message msg;
    // The queue is drained until it is empty, the dialog ends or a close is asked for, so messages
    // after a close request stay queued and are never handled.
    while (!ended && !closeRequested && plat::window::peekMessage(msg))
        handleMessage(msg);
    // A close asked for by a message takes effect before anything is drawn; one asked for by the
    // controls is handled below.
    if (closeRequested) OnClose();
    if (ended) return false;

    if (host.IsAttached()) {
        host.NewFrame();
        drawControls();
        host.EndFrame();
    }
    // The controls that asked for the close are drawn whole first.
    if (closeRequested) {
        OnClose();
        return false;
    }
    OnTimer();

    // The wait is measured from the start of the pass, so message handling, controls and the
    // tool's frame all count against the period.
    holdFramePeriod(start, framePeriod);
    return !ended;
}

bool cViewerDialog::mouseToView(const plat::window::Message& msg) {
    using plat::window::MessageKind;
    // Only these five kinds are claimed; any other message returns false and is left to the
    // caller.
    switch (msg.kind) {
    case MessageKind::MouseMove:
    case MessageKind::ButtonDown:
    case MessageKind::DoubleClick:
    case MessageKind::ButtonUp:
    case MessageKind::MouseWheel:
        break;
    default:
        return false;
    }
    std::int32_t x = 0, y = 0;
    // While the view is not ready a mouse message is still reported as handled but goes nowhere;
    // only a move that reached mouseControl builds hover text.
    if (viewReady && view.routeMouse(msg, viewArea, host.WantsMouse(), x, y) &&
        msg.kind == MessageKind::MouseMove)
        buildHoverText(x, y);
    return true;
}

bool cViewerDialog::startView(const char* toolName, float controlFontPixels) {
    plat::HRESULT hr = view.Init(window.get(), viewArea);
    sysFiles.logInfo(toolName, "view area %d,%d %dx%d", viewArea.left, viewArea.top, viewArea.width(),
                     viewArea.height());
    // A failed attach of the controls is turned into E_FAIL, so one failure path (log, message
    // box, close, exit code 1) covers both the view and the controls.
    if (plat::SUCCEEDED(hr) && !host.Attach(*window, view.device, controlFontPixels)) hr = plat::E_FAIL;
    if (plat::FAILED(hr)) {
        // Without its view the tool has nothing to show: it says why and ends.
        sysFiles.logDxError(toolName, hr, "the view cannot be started");
        plat::window::messageBox(window.get(),
                                 std::string("The 3D view cannot be started: ") + plat::resultDescription(hr),
                                 toolName, plat::window::MessageBoxIcon::Error);
        OnClose();
        exitCode = 1;
        return false;
    }
    // The stored colour is applied only once both the view and the controls exist.
    view.setBackColor(viewerBackColor);
    return true;
}
