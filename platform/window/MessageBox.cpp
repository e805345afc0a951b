// Message boxes on SDL, logged and answered by default where nobody can see them.
#include "platform/window/MessageBox.h"

#include "platform/base/Log.h"
#include "platform/window/Window.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <mutex>

namespace plat::window {

namespace {
// Guards the hook only. messageBox copies the hook while holding this lock and calls the copy
// after releasing it, so a hook can call setMessageBoxHook without deadlocking.
std::mutex hookMutex;
// A function-local static, built on first use; it is read and written only under hookMutex.
MessageBoxHook& hookRef() {
    static MessageBoxHook hook;
    return hook;
}

// Yes for YesNo, Ok for Ok and OkCancel. These are the answers for headless runs, for a display
// that is not up, and for boxes that fail or are closed without a button.
int defaultAnswer(MessageBoxButtons buttons) {
    return buttons == MessageBoxButtons::YesNo ? kAnswerYes : kAnswerOk;
}
} // namespace

void setMessageBoxHook(MessageBoxHook hook) {
    std::lock_guard<std::mutex> lock(hookMutex);
    hookRef() = std::move(hook);
}

int messageBox(Window* parent, const std::string& text, const std::string& caption, MessageBoxIcon icon,
               MessageBoxButtons buttons) {
    // An empty hook means no test has replaced the box, so the SDL path below runs.
    MessageBoxHook hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        hook = hookRef();
    }
    if (hook) return hook(text, caption, icon, buttons);

    // Any nonempty value that does not start with '0' makes boxes headless: "1" or "yes" log the
    // text, while "" or "0" still show the box.
    const char* headless = std::getenv(kHeadlessBoxesVariable);
    if (!videoReady() || (headless && *headless && *headless != '0')) {
        plat::logLine("message box \"%s\": %s", caption.c_str(), text.c_str());
        return defaultAnswer(buttons);
    }
    // Two slots are enough because no button set has more than two buttons; count tells SDL how
    // many are filled.
    SDL_MessageBoxButtonData data[2] = {};
    int count = 1;
    switch (buttons) {
    case MessageBoxButtons::Ok:
        data[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                   kAnswerOk, "OK"};
        break;
    case MessageBoxButtons::OkCancel:
        data[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kAnswerOk, "OK"};
        data[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kAnswerCancel, "Cancel"};
        count = 2;
        break;
    case MessageBoxButtons::YesNo:
        data[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kAnswerYes, "Yes"};
        data[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kAnswerNo, "No"};
        count = 2;
        break;
    }
    std::uint32_t flags = 0;
    if (icon == MessageBoxIcon::Error)
        flags = SDL_MESSAGEBOX_ERROR;
    else if (icon == MessageBoxIcon::Warning)
        flags = SDL_MESSAGEBOX_WARNING;
    else if (icon == MessageBoxIcon::Information)
        flags = SDL_MESSAGEBOX_INFORMATION;
    // The parent's native handle is used as the SDL window the box is modal over; without a parent
    // the box has no owner window.
    SDL_MessageBoxData box{
        flags,           parent ? static_cast<SDL_Window*>(parent->NativeHandle()) : nullptr,
        caption.c_str(), text.c_str(),
        count,           data,
        nullptr};
    int answer = 0;
    // A failed call or a non-positive answer (no button was chosen) is treated like a headless
    // box: the text is logged and the default answer returned.
    if (SDL_ShowMessageBox(&box, &answer) != 0 || answer <= 0) {
        plat::logLine("message box \"%s\": %s", caption.c_str(), text.c_str());
        return defaultAnswer(buttons);
    }
    return answer;
}

} // namespace plat::window
