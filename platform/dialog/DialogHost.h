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
    // A text field is being typed into, or a menu or a dialog is open: the keys are theirs.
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

// ---- controls of a dialog page: a fixed panel of the window holding check boxes, radio buttons, combo and
// list boxes, buttons and texts, laid out left to right (SameLine) and top to bottom.
// A panel at a client rectangle, without title or frame; its controls follow until EndPanel.
void BeginPanel(const char* id, const plat::window::Rect& area);
void EndPanel();
// Puts the next control beside the last one.
void SameLine(float spacing = -1.0f);
// ... at the right end of the panel, for a control of that width, when it does not overlap the last one.
void SameLineAtRight(float width);
void Label(const char* text);
// A text centred in a field of the given width (pixels).
void LabelCentred(const char* text, float width);
// True when clicked this frame.
bool Button(const char* label);
// True when the user changed it this frame; value holds the new state.
bool CheckBox(const char* label, bool& value);
bool RadioButton(const char* label, bool active);
// A drop-down list of texts; true when the user chose an entry this frame (selected holds it, -1 none).
bool Combo(const char* id, const std::vector<std::string>& items, int& selected, float width);
// The width a drop-down list needs to show its widest text whole beside its arrow, at least the minimum.
float ComboWidthFor(const std::vector<std::string>& items, float minimum);
// A list of texts; highlighted is the entry shown chosen (-1 none) and follows a click.
enum class ListEvent : std::uint8_t { none, clicked, doubleClicked };
ListEvent ListBox(const char* id, const std::vector<std::string>& items, int& highlighted, float width,
                  float height);
// A frame with a caption round the controls between these two calls.
void BeginGroupBox(const char* caption);
void EndGroupBox();
// The rectangle of the control drawn last, in client pixels.
plat::window::Rect LastItemRect();
// Where the first entry of the list box drawn last stands (client pixels, as if it were not scrolled).
float ListFirstEntryTop();
// The height of one entry of a list box, and of a control of one text line.
float ListItemHeight();
float ControlHeight();

// An open-file dialog of our own: a modal window with the folder's sub-folders and the files of one
// extension, sorted case-insensitively, a name field and Open / Cancel. A name typed into the field may be
// a file or folder of the current folder, a relative path or a full one; Enter in the field opens it.
class FileOpenDialog {
  public:
    // folder ends with '/'; extension without the dot ("x"); filterLabel shown beside the list.
    void Open(const std::string& title, const std::string& folder, const std::string& filterLabel,
              const std::string& extension, const std::string& okLabel = "OK",
              const std::string& cancelLabel = "Cancel");
    bool IsOpen() const { return open; }
    // Draws the dialog while it is open; true once when a file was chosen (its full path in chosen).
    bool Draw(std::string& chosen);
    // The entries listed for the current folder ("../" first, then sub-folders ending in '/', then files).
    const std::vector<std::string>& Entries() const { return entries; }
    // The current folder: a normalised path ending with '/'.
    const std::string& Folder() const { return folder; }
    // Moves into a sub-folder, or up with "..".
    void Enter(const std::string& name);
    // What the name field or a double click hands in: a folder is entered, a file is chosen (true, its
    // normalised path in chosen), anything else leaves the dialog open with the reason shown.
    bool Submit(const std::string& typed, std::string& chosen);
    // The reason the last name given could not be opened; empty when it could.
    const std::string& Problem() const { return problem; }
    // Where the name field was drawn last (client pixels).
    const plat::window::Rect& NameFieldRect() const { return nameField; }

  private:
    void list();
    void setFolder(const std::string& path);
    std::string title, folder, filterLabel, extension, okLabel, cancelLabel, problem;
    std::vector<std::string> entries;
    int selected = -1;
    char nameBuffer[1024] = {};
    plat::window::Rect nameField;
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
    const std::string& Text() const { return text; }
    void Draw();

  private:
    std::string title, text;
    bool open = false;
    bool popupOpened = false;
};

} // namespace plat::dialog
