// Message boxes: a native-looking box through SDL; with no display (or in headless runs) the text goes
// to the log and the default answer is taken.
#pragma once
#include <functional>
#include <string>

namespace plat::window {

class Window;

enum class MessageBoxIcon { None, Error, Warning, Information };
enum class MessageBoxButtons { Ok, OkCancel, YesNo };
// Answers: the default is the first button (Ok or Yes).
constexpr int kAnswerOk = 1;
constexpr int kAnswerCancel = 2;
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;

// Texts are UTF-8. Shows the box modally over the window (when given) and returns the answer.
int messageBox(Window* parent, const std::string& text, const std::string& caption, MessageBoxIcon icon,
               MessageBoxButtons buttons = MessageBoxButtons::Ok);

// Tests replace the box with a function of their own; an empty function puts the box back.
using MessageBoxHook = std::function<int(const std::string& text, const std::string& caption, MessageBoxIcon,
                                         MessageBoxButtons)>;
void setMessageBoxHook(MessageBoxHook hook);

// The environment variable that makes every box log its text and take the default answer, for
// scripted runs under a virtual display where nobody can click.
constexpr const char* kHeadlessBoxesVariable = "TESSARIN_HEADLESS_BOXES";

} // namespace plat::window
