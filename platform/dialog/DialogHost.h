// The tools' dialogs: one window whose controls (menu bar, modal dialogs, texts) are drawn with our own
// immediate-mode calls round a child area in which the 3D device shows its back buffer. Texts are CP1251.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/Window.h"

namespace plat::gfx {
class Device;
}

namespace plat::dialog {

class DialogHost {
  public:
    DialogHost() = default;
    ~DialogHost();
    DialogHost(const DialogHost&) = delete;
    DialogHost& operator=(const DialogHost&) = delete;

    // Starts the controls on the window and the device's context (device thread); the device then
    // shows its back buffer in the view area and the controls round it at each Present.
    bool Attach(plat::window::Window& window, plat::gfx::Device* device, float fontPixels);
    // Ends the controls; the device shows its back buffer over the whole window again.
    void Detach();
    bool IsAttached() const { return attached; }

    // Builds a frame of controls between these two calls; the device's next Present draws it.
    void NewFrame();
    void EndFrame();
    // A menu or a dialog is open: mouse input is theirs, not the view's.
    bool WantsMouse() const;
    bool WantsKeyboard() const;
    // The area below the menu bar, in client pixels.
    plat::window::Rect ClientAreaBelowMenu() const;
    // Where the device shows its back buffer (client pixels).
    void SetViewArea(const plat::window::Rect& area);
    int MenuBarHeight() const { return menuBarHeight; }

  private:
    plat::gfx::Device* device = nullptr;
    plat::window::Window* window = nullptr;
    bool attached = false;
    bool frameOpen = false;
    bool frameReady = false;
    int menuBarHeight = 0;
    friend bool BeginMainMenuBar();
    friend void EndMainMenuBar();
};

// The host the controls below draw into (the one attached last).
DialogHost* currentHost();

// ---- controls; each takes CP1251 texts
bool BeginMainMenuBar();
void EndMainMenuBar();
// A popup of the menu bar; right-aligned pushes it and the menus after it to the bar's right end.
bool BeginMenu(const char* label, bool rightAligned = false);
void EndMenu();
// True when chosen this frame.
bool MenuItem(const char* label, const char* shortcut = nullptr, bool checked = false, bool enabled = true);
// A menu-bar entry that acts at once, without a popup.
bool MenuBarButton(const char* label);
void MenuSeparator();

// An open-file dialog of our own: a modal window with the folder's sub-folders and the files of one
// extension, sorted case-insensitively, a path line and Open / Cancel.
class FileOpenDialog {
  public:
    // folder ends with '/'; extension without the dot ("x"); filterLabel shown beside the list.
    void Open(const std::string& title, const std::string& folder, const std::string& filterLabel,
              const std::string& extension, const std::string& okLabel = "OK",
              const std::string& cancelLabel = "Cancel");
    bool IsOpen() const { return open; }
    // Draws the dialog while it is open; true once when a file was chosen (its full path in chosen).
    bool Draw(std::string& chosen);
    // Test hook: the entries listed for the current folder ("[dir]/" names first).
    const std::vector<std::string>& Entries() const { return entries; }
    const std::string& Folder() const { return folder; }
    // Moves into a sub-folder, or up with "..".
    void Enter(const std::string& name);

  private:
    void list();
    std::string title, folder, filterLabel, extension, okLabel, cancelLabel;
    std::vector<std::string> entries;
    int selected = -1;
    char nameBuffer[260] = {};
    bool open = false;
    bool popupOpened = false;
};

// A colour picker in a modal window with OK and Cancel.
class ColorDialog {
  public:
    void Open(const std::string& title, std::uint32_t argb, const std::string& okLabel = "OK",
              const std::string& cancelLabel = "Cancel");
    bool IsOpen() const { return open; }
    // True once when OK was pressed; the colour (alpha 0xff) in argb.
    bool Draw(std::uint32_t& argb);

  private:
    std::string title, okLabel, cancelLabel;
    float rgb[3] = {0, 0, 0};
    bool open = false;
    bool popupOpened = false;
};

// A modal message with an OK button.
class MessageDialog {
  public:
    void Open(const std::string& title, const std::string& text);
    bool IsOpen() const { return open; }
    void Draw();

  private:
    std::string title, text;
    bool open = false;
    bool popupOpened = false;
};

} // namespace plat::dialog
