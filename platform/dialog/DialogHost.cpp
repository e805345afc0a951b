// The dialog host on Dear ImGui with its SDL2 and OpenGL3 backends: the backends see SDL's events
// through an event watch (the window layer keeps translating them for the program), and draw into the
// window from the device's present hook, after the view's back buffer was shown.
#include "platform/dialog/DialogHost.h"

#include "platform/base/CodePage.h"
#include "platform/base/Log.h"
#include "platform/font/FontFace.h"
#include "platform/gfx/Device.h"

#include <SDL2/SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace plat::dialog {

namespace {

// The one attached host; Attach refuses while it is set, and the event watch and the dialogs do
// nothing while it is null.
DialogHost* hostAttached = nullptr;
// The controls read the keys' states once a frame: a key released in the frame it went down in would never
// be seen down (an Enter typed while the software renderer draws a slow frame). Such a release waits for
// the next frame.
std::vector<SDL_Event> heldReleases;
// Keycodes that went down since the last NewFrame; a release of one of them is held in
// heldReleases.
std::vector<SDL_Keycode> pressedThisFrame;

// Runs as an SDL event watch, so it sees every event and its return value filters nothing; the
// window layer still receives the same events.
int forwardEvent(void*, SDL_Event* event) {
    if (!hostAttached || !ImGui::GetCurrentContext()) return 0;
    if (event->type == SDL_KEYDOWN) pressedThisFrame.push_back(event->key.keysym.sym);
    // A release of a key pressed in this same frame is copied and held back instead of reaching
    // the backend; NewFrame replays it. Other events go to the backend at once.
    if (event->type == SDL_KEYUP && std::find(pressedThisFrame.begin(), pressedThisFrame.end(),
                                              event->key.keysym.sym) != pressedThisFrame.end()) {
        heldReleases.push_back(*event);
        return 0;
    }
    ImGui_ImplSDL2_ProcessEvent(event);
    return 0;
}

std::string utf8(const char* cp1251) {
    return cp1251 ? plat::cp1251ToUtf8(cp1251) : std::string();
}

// Orders folder and file names case-insensitively; bytes are compared as unsigned characters after
// tolower.
bool lessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

DialogHost* currentHost() {
    return hostAttached;
}

DialogHost::~DialogHost() {
    Detach();
}

// Needs the window's OpenGL context to be current on the calling thread, since the SDL backend is
// started with SDL_GL_GetCurrentContext.
bool DialogHost::Attach(plat::window::Window& w, plat::gfx::Device* d, float fontPixels) {
    // Fails without a device or native window, when this host is already attached, or while any
    // other host is attached.
    if (attached || !d || !w.NativeHandle() || hostAttached) return false;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // the tools keep their settings in the settings store
    io.LogFilename = nullptr;
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 2.0f;
    style.FrameRounding = 2.0f;

    // A sans face with Cyrillic, so that both languages of the menus show.
    plat::font::FaceMatch face;
    bool fontLoaded = false;
    // face.index picks the face within a collection file; a match without a file falls back to the
    // built-in font.
    if (plat::font::findFace("Liberation Sans", false, false, face) && !face.file.empty()) {
        ImFontConfig config;
        config.FontNo = face.index;
        fontLoaded = io.Fonts->AddFontFromFileTTF(face.file.c_str(), fontPixels, &config,
                                                  io.Fonts->GetGlyphRangesCyrillic()) != nullptr;
    }
    if (!fontLoaded) {
        plat::logLine("dialog: no face with Cyrillic found; the controls use the built-in font");
        io.Fonts->AddFontDefault();
    }

    SDL_Window* sdlWindow = static_cast<SDL_Window*>(w.NativeHandle());
    // The OpenGL3 backend builds its shaders for this GLSL version, so the context must support
    // GLSL 4.50.
    if (!ImGui_ImplSDL2_InitForOpenGL(sdlWindow, SDL_GL_GetCurrentContext()) ||
        !ImGui_ImplOpenGL3_Init("#version 450 core")) {
        plat::logLine("dialog: the controls cannot be started on this window");
        // The SDL backend may have started before the OpenGL3 one failed, so both it and the
        // context are torn down and nothing stays attached.
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        return false;
    }
    // The watch is added only once both backends have started, and Detach removes it first.
    SDL_AddEventWatch(forwardEvent, nullptr);
    window = &w;
    device = d;
    // The reference taken here is dropped by safeRelease in Detach.
    device->AddRef();
    hostAttached = this;
    attached = true;
    // The bar's height in whole pixels, rounded: with fontPixels 16 and the default frame padding
    // of 3, 16 + 6 + 0.5 gives 22.
    menuBarHeight = int(fontPixels + 2.0f * style.FramePadding.y + 0.5f);
    // The hook runs at each Present. Draw data is drawn only once a frame has been ended, and the
    // last ended frame keeps being drawn until Detach.
    device->SetPresentHook([this] {
        if (frameReady) ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    });
    return true;
}

void DialogHost::Detach() {
    if (!attached) return;
    // The watch goes first so that no event reaches a backend being shut down; key events held
    // from this session are dropped.
    SDL_DelEventWatch(forwardEvent, nullptr);
    heldReleases.clear();
    pressedThisFrame.clear();
    // A frame begun but never ended is closed before the context is destroyed.
    if (frameOpen) ImGui::EndFrame();
    // The hook captures this host, so it is removed before the device reference is released.
    device->SetPresentHook(nullptr);
    device->SetPresentArea(plat::gfx::Rect{});
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    plat::gfx::safeRelease(device);
    hostAttached = nullptr;
    attached = false;
    frameOpen = frameReady = false;
    window = nullptr;
}

void DialogHost::NewFrame() {
    if (!attached) return;
    // A frame left open by a missing EndFrame is ended, so ImGui never sees two NewFrames in a
    // row.
    if (frameOpen) ImGui::EndFrame();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    // This frame saw the keys down; their releases count from the next one.
    for (SDL_Event& e : heldReleases)
        ImGui_ImplSDL2_ProcessEvent(&e);
    heldReleases.clear();
    pressedThisFrame.clear();
    frameOpen = true;
}

void DialogHost::EndFrame() {
    if (!attached || !frameOpen) return;
    // Render finishes the frame's draw data, which the present hook reads; frameReady stays set,
    // so later Presents reuse the newest data.
    ImGui::Render();
    frameOpen = false;
    frameReady = true;
}

bool DialogHost::WantsMouse() const {
    if (!attached) return false;
    // The menu bar lies outside the view; only a menu or a dialog open over the view takes its mouse.
    return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup);
}

bool DialogHost::WantsKeyboard() const {
    // A text field being typed into, or an open menu or dialog; a control merely clicked last leaves the
    // keys to the program (Enter and Escape are the dialog's own).
    return attached && (ImGui::GetIO().WantTextInput || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup));
}

plat::window::Rect DialogHost::ClientAreaBelowMenu() const {
    plat::window::Rect r;
    if (window) r = window->GetClientRect();
    // top is clamped to bottom, so a client area shorter than the menu bar gives an empty
    // rectangle: top 0, bottom 10 and a bar of 22 give top 10.
    r.top = std::min(r.bottom, r.top + menuBarHeight);
    return r;
}

void DialogHost::SetViewArea(const plat::window::Rect& area) {
    if (device) device->SetPresentArea(plat::gfx::Rect{area.left, area.top, area.right, area.bottom});
}

// ---- controls

bool BeginMainMenuBar() {
    // False without an attached host; as with ImGui, EndMainMenuBar belongs only after a true
    // return.
    return hostAttached && ImGui::BeginMainMenuBar();
}

void EndMainMenuBar() {
    ImGui::EndMainMenuBar();
}

bool BeginMenu(const char* label, bool rightAligned) {
    const std::string text = utf8(label);
    // Example: bar width 800, text 40 and item spacing 8 give width 56, and window padding 8 puts
    // x at 736. The cursor only moves right, so a bar too narrow leaves the menu where it was.
    if (rightAligned) {
        const ImGuiStyle& style = ImGui::GetStyle();
        const float width = ImGui::CalcTextSize(text.c_str()).x + style.ItemSpacing.x * 2.0f;
        const float x = ImGui::GetWindowWidth() - width - style.WindowPadding.x;
        if (x > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(x);
    }
    return ImGui::BeginMenu(text.c_str());
}

void EndMenu() {
    ImGui::EndMenu();
}

bool MenuItem(const char* label, const char* shortcut, bool checked, bool enabled) {
    // Only the label is converted from CP1251; the shortcut text goes to ImGui as given.
    return ImGui::MenuItem(utf8(label).c_str(), shortcut, checked, enabled);
}

bool MenuBarButton(const char* label) {
    return ImGui::MenuItem(utf8(label).c_str());
}

void MenuSeparator() {
    ImGui::Separator();
}

// ---- controls of a dialog page

namespace {

// Screen position where a group box began; kept on a stack so that group boxes may nest.
struct groupStart {
    ImVec2 cursor;
};
std::vector<groupStart> groupStack;
// Written by each ListBox call, so ListFirstEntryTop reports the list box drawn last.
float listFirstEntryTop = 0;

} // namespace

void BeginPanel(const char* id, const plat::window::Rect& area) {
    ImGui::SetNextWindowPos(ImVec2(float(area.left), float(area.top)));
    ImGui::SetNextWindowSize(ImVec2(float(area.width()), float(area.height())));
    // The panel neither moves, scrolls by wheel, nor rises above other windows when clicked, so
    // menus and dialogs stay over it.
    ImGui::Begin(id, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
}

void EndPanel() {
    ImGui::End();
}

void SameLine(float spacing) {
    ImGui::SameLine(0.0f, spacing);
}

void SameLineAtRight(float width) {
    ImGui::SameLine();
    // The content region's right edge minus the width; if that would overlap the last control, the
    // cursor stays where SameLine put it.
    const float x = ImGui::GetWindowContentRegionMax().x - width;
    if (x > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(x);
}

void Label(const char* text) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(utf8(text).c_str());
}

void LabelCentred(const char* text, float width) {
    const std::string t = utf8(text);
    const float textWidth = ImGui::CalcTextSize(t.c_str()).x;
    const float x = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    // Example: width 100 and text 40 indent the text by 30; a text wider than the field gets no
    // indent.
    ImGui::SetCursorPosX(x + std::max(0.0f, (width - textWidth) * 0.5f));
    ImGui::TextUnformatted(t.c_str());
    // The field keeps its width whatever the text's.
    ImGui::SameLine(0.0f, 0.0f);
    // The dummy fills from the text's end to x + width, so a following SameLine starts after the
    // field; when the text overflows, its width is 0.
    ImGui::Dummy(ImVec2(std::max(0.0f, x + width - ImGui::GetCursorPosX()), 1.0f));
}

bool Button(const char* label) {
    return ImGui::Button(utf8(label).c_str());
}

bool CheckBox(const char* label, bool& value) {
    return ImGui::Checkbox(utf8(label).c_str(), &value);
}

bool RadioButton(const char* label, bool active) {
    return ImGui::RadioButton(utf8(label).c_str(), active);
}

bool Combo(const char* id, const std::vector<std::string>& items, int& selected, float width) {
    // An index outside the items shows an empty preview; selected itself is left unchanged.
    const std::string preview =
        selected >= 0 && selected < int(items.size()) ? utf8(items[std::size_t(selected)].c_str()) : "";
    ImGui::SetNextItemWidth(width);
    bool changed = false;
    if (ImGui::BeginCombo(id, preview.c_str())) {
        for (int i = 0; i < int(items.size()); ++i) {
            ImGui::PushID(i);
            if (ImGui::Selectable(utf8(items[std::size_t(i)].c_str()).c_str(), i == selected)) {
                // Choosing the entry already selected returns false.
                changed = i != selected;
                selected = i;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return changed;
}

float ComboWidthFor(const std::vector<std::string>& items, float minimum) {
    float widest = 0.0f;
    for (const std::string& item : items)
        widest = std::max(widest, ImGui::CalcTextSize(utf8(item.c_str()).c_str()).x);
    const ImGuiStyle& style = ImGui::GetStyle();
    // Example: widest text 100, frame padding 4 and a frame height of 19 give 127, unless the
    // minimum is larger.
    return std::max(minimum, widest + 2.0f * style.FramePadding.x + ImGui::GetFrameHeight());
}

ListEvent ListBox(const char* id, const std::vector<std::string>& items, int& highlighted, float width,
                  float height) {
    ListEvent event = ListEvent::none;
    if (ImGui::BeginListBox(id, ImVec2(width, height))) {
        // Read right after BeginListBox, the cursor stands at the first entry; adding the scroll
        // undoes the list's scrolling.
        listFirstEntryTop = ImGui::GetCursorScreenPos().y + ImGui::GetScrollY();
        for (int i = 0; i < int(items.size()); ++i) {
            ImGui::PushID(i);
            if (ImGui::Selectable(utf8(items[std::size_t(i)].c_str()).c_str(), i == highlighted,
                                  ImGuiSelectableFlags_AllowDoubleClick)) {
                highlighted = i;
                // Each click of a double click is reported: the first as clicked, the one ImGui
                // counts as a double click as doubleClicked.
                event = ImGui::IsMouseDoubleClicked(0) ? ListEvent::doubleClicked : ListEvent::clicked;
            }
            ImGui::PopID();
        }
        ImGui::EndListBox();
    }
    return event;
}

void BeginGroupBox(const char* caption) {
    const ImGuiStyle& style = ImGui::GetStyle();
    groupStack.push_back({ImGui::GetCursorScreenPos()});
    ImGui::BeginGroup();
    // Indents the caption by the frame padding, leaving room for the frame's left edge.
    ImGui::Dummy(ImVec2(style.FramePadding.x, 0.0f));
    ImGui::SameLine(0.0f, 0.0f);
    Label(caption);
    ImGui::SameLine();
}

void EndGroupBox() {
    ImGui::EndGroup();
    // An EndGroupBox without a matching BeginGroupBox only ends the ImGui group and draws no
    // frame.
    if (groupStack.empty()) return;
    const ImVec2 start = groupStack.back().cursor;
    groupStack.pop_back();
    const ImVec2 end = ImGui::GetItemRectMax();
    const ImGuiStyle& style = ImGui::GetStyle();
    // The frame reaches 2 px left of and 1 px above the start, and the frame padding past the
    // group's right edge.
    ImGui::GetWindowDrawList()->AddRect(ImVec2(start.x - 2.0f, start.y - 1.0f),
                                        ImVec2(end.x + style.FramePadding.x, end.y + 1.0f),
                                        ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding);
    // Room for the frame before the next control.
    ImGui::SameLine(0.0f, style.ItemSpacing.x + style.FramePadding.x);
    // The zero-sized item carries the spacing just set: a caller's SameLine puts the next control
    // past the frame, and without one it goes to the next line.
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
}

plat::window::Rect LastItemRect() {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    // The minimum corner is truncated and the maximum rounded: 10.4 to 50.6 becomes 10 to 51.
    return plat::window::Rect{int(a.x), int(a.y), int(b.x + 0.5f), int(b.y + 0.5f)};
}

float ListFirstEntryTop() {
    return listFirstEntryTop;
}

float ListItemHeight() {
    return ImGui::GetTextLineHeightWithSpacing();
}

float ControlHeight() {
    return ImGui::GetFrameHeight();
}

// ---- open-file dialog

namespace {

// A path in one form: backslashes as '/', "." and ".." steps resolved.
std::string normalisedPath(const std::string& path) {
    std::string p = path;
    for (char& c : p)
        if (c == '\\') c = '/';
    // lexically_normal works on the text alone, without the file system: "/a/./b/../c" becomes
    // "/a/c".
    std::string out = std::filesystem::path(p).lexically_normal().generic_string();
    // Normalising an empty path gives an empty one, which becomes the current folder.
    return out.empty() ? std::string("./") : out;
}

} // namespace

void FileOpenDialog::Open(const std::string& t, const std::string& f, const std::string& label,
                          const std::string& ext, const std::string& ok, const std::string& cancel) {
    title = t;
    okLabel = ok;
    cancelLabel = cancel;
    filterLabel = label;
    extension = ext;
    nameBuffer[0] = 0;
    problem.clear();
    open = true;
    popupOpened = false;
    setFolder(f.empty() ? std::string("./") : f);
}

void FileOpenDialog::setFolder(const std::string& path) {
    folder = normalisedPath(path);
    // normalisedPath never returns empty, so back() is valid; "maps" becomes "maps/".
    if (folder.back() != '/') folder += '/';
    list();
}

void FileOpenDialog::list() {
    entries.clear();
    // The selection is dropped whenever the listing is rebuilt, since its index refers to the old
    // list.
    selected = -1;
    std::vector<std::string> folders, files;
    std::error_code ec;
    // An unreadable folder or an error while reading stops the listing without a message; the
    // dialog then shows what was read, after "../".
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code typeError;
        // An entry whose type cannot be read counts as not a folder and goes through the extension
        // test.
        if (it->is_directory(typeError)) {
            folders.push_back(name + "/");
        } else {
            // Only the entry's extension is lowered, so the extension given to Open must be in
            // lower case: with "x", both a.x and A.X match.
            std::string e = it->path().extension().string();
            std::transform(e.begin(), e.end(), e.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            if (e == "." + extension) files.push_back(name);
        }
    }
    std::sort(folders.begin(), folders.end(), lessNoCase);
    std::sort(files.begin(), files.end(), lessNoCase);
    // "../" stays first even at the root, where entering it leads back to the root.
    entries.push_back("../");
    entries.insert(entries.end(), folders.begin(), folders.end());
    entries.insert(entries.end(), files.begin(), files.end());
}

void FileOpenDialog::Enter(const std::string& name) {
    nameBuffer[0] = 0;
    problem.clear();
    if (name == ".." || name == "../") {
        // The root's parent is the root.
        const std::string trimmed = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
        const std::filesystem::path parent = std::filesystem::path(trimmed).parent_path();
        // A relative folder with no parent left climbs by appending: "../" becomes "../../" after
        // normalising.
        setFolder(parent.empty() ? (folder[0] == '/' ? std::string("/") : folder + "../") : parent.string());
        return;
    }
    // A full path is a place of its own, never a part of the current folder.
    setFolder(!name.empty() && name[0] == '/' ? name : folder + name);
}

bool FileOpenDialog::Submit(const std::string& typed, std::string& chosen) {
    problem.clear();
    if (typed.empty()) return false;
    // A name not starting with '/' is taken within the current folder: folder "/data/maps/" and
    // "../x.map" give "/data/x.map".
    const std::string path = normalisedPath(!typed.empty() && typed[0] == '/' ? typed : folder + typed);
    std::error_code ec;
    // An existing folder is entered and the dialog stays open.
    if (std::filesystem::is_directory(path, ec)) {
        Enter(path);
        return false;
    }
    // Anything that is not a regular file, missing ones included, is refused, with the reason
    // stored for Draw to show.
    if (!std::filesystem::is_regular_file(path, ec)) {
        problem = path + ": no such file";
        return false;
    }
    chosen = path;
    return true;
}

bool FileOpenDialog::Draw(std::string& chosen) {
    if (!open || !hostAttached) return false;
    // Only the text before ## is shown; the suffix keeps this modal's ID apart from a colour or
    // message dialog with the same title.
    const std::string id = utf8(title.c_str()) + "##open";
    // The popup is opened once per Open.
    if (!popupOpened) {
        ImGui::OpenPopup(id.c_str());
        popupOpened = true;
    }
    bool result = false;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Size and position apply only when the modal appears: an 800 by 600 viewport gives 720 by
    // 520, a 600 by 400 one gives 560 by 360.
    ImGui::SetNextWindowSize(ImVec2(std::min(720.0f, vp->Size.x - 40), std::min(520.0f, vp->Size.y - 40)),
                             ImGuiCond_Appearing);
    ImGui::SetNextWindowPos(ImVec2(vp->Size.x * 0.5f, vp->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal(id.c_str(), nullptr, ImGuiWindowFlags_NoSavedSettings)) {
        // Paths are the file system's UTF-8; titles and labels are the program's CP1251.
        ImGui::TextUnformatted(folder.c_str());
        // Room kept under the list for the rows drawn after it; BeginChild's negative height fills
        // all but that.
        const float footer =
            ImGui::GetFrameHeightWithSpacing() * 3.0f + ImGui::GetTextLineHeightWithSpacing();
        std::string enter, pick;
        if (ImGui::BeginChild("entries", ImVec2(0, -footer), true)) {
            for (int i = 0; i < int(entries.size()); ++i) {
                const std::string& e = entries[std::size_t(i)];
                const bool isFolder = e.back() == '/';
                if (ImGui::Selectable(e.c_str(), selected == i, ImGuiSelectableFlags_AllowDoubleClick)) {
                    selected = i;
                    // Clicking a file copies its name into the field, cut to the buffer's 1023
                    // bytes; clicking a folder leaves the field alone.
                    if (!isFolder) std::snprintf(nameBuffer, sizeof nameBuffer, "%s", e.c_str());
                    // A double click is only recorded here and acted on after the loop, because
                    // Enter rebuilds entries, which e refers into.
                    if (ImGui::IsMouseDoubleClicked(0)) (isFolder ? enter : pick) = e;
                }
            }
        }
        ImGui::EndChild();
        // The name on a line of its own, the whole width: a full path stays readable.
        ImGui::TextUnformatted(plat::cp1251ToUtf8(filterLabel).c_str());
        ImGui::SetNextItemWidth(-1.0f);
        if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
        // True only when Enter is pressed in the field; an empty field hands nothing in.
        if (ImGui::InputText("##name", nameBuffer, sizeof nameBuffer, ImGuiInputTextFlags_EnterReturnsTrue) &&
            nameBuffer[0])
            pick = nameBuffer;
        nameField = LastItemRect();
        if (!problem.empty()) {
            ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(176, 0, 0, 255));
            ImGui::TextUnformatted(problem.c_str());
            ImGui::PopStyleColor();
        } else {
            // An empty line keeps the buttons at the same height whether or not a problem shows.
            ImGui::NewLine();
        }
        if (ImGui::Button(utf8(okLabel.c_str()).c_str(), ImVec2(90, 0)) && nameBuffer[0]) pick = nameBuffer;
        ImGui::SameLine();
        bool cancel = ImGui::Button(utf8(cancelLabel.c_str()).c_str(), ImVec2(90, 0)) ||
                      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
        // Entering a double-clicked folder takes precedence over a name handed in during the same
        // frame; a failed Submit leaves the modal open with its problem.
        if (!enter.empty()) {
            Enter(enter);
        } else if (!pick.empty() && Submit(pick, chosen)) {
            result = true;
            open = false;
        }
        if (cancel) open = false;
        // The ImGui popup closes whenever the flag was cleared, by a choice or by Cancel.
        if (!open) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    } else {
        // When the modal is not shown this frame, the dialog counts as closed and Draw stops
        // drawing it.
        open = false;
    }
    return result;
}

// ---- colour dialog

void ColorDialog::Open(const std::string& t, std::uint32_t argb, const std::string& ok,
                       const std::string& cancel) {
    title = t;
    okLabel = ok;
    cancelLabel = cancel;
    // Alpha is dropped: 0xff3366cc gives 0.2, 0.4 and 0.8.
    rgb[0] = float((argb >> 16) & 0xff) / 255.0f;
    rgb[1] = float((argb >> 8) & 0xff) / 255.0f;
    rgb[2] = float(argb & 0xff) / 255.0f;
    open = true;
    popupOpened = false;
}

bool ColorDialog::Draw(std::uint32_t& argb) {
    if (!open || !hostAttached) return false;
    const std::string id = utf8(title.c_str()) + "##colour";
    if (!popupOpened) {
        ImGui::OpenPopup(id.c_str());
        popupOpened = true;
    }
    bool result = false;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Size.x * 0.5f, vp->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal(id.c_str(), nullptr,
                               ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::ColorPicker3("##picker", rgb, ImGuiColorEditFlags_DisplayRGB | ImGuiColorEditFlags_InputRGB);
        if (ImGui::Button(utf8(okLabel.c_str()).c_str(), ImVec2(90, 0))) {
            // Clamped and rounded back to bytes: 0.2 * 255 + 0.5 = 51.5 gives 51, that is 0x33.
            auto byte = [](float v) { return std::uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
            argb = 0xff000000u | (byte(rgb[0]) << 16) | (byte(rgb[1]) << 8) | byte(rgb[2]);
            result = true;
            open = false;
        }
        ImGui::SameLine();
        if (ImGui::Button(utf8(cancelLabel.c_str()).c_str(), ImVec2(90, 0)) ||
            ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
            open = false;
        if (!open) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    } else {
        open = false;
    }
    return result;
}

// ---- message

void MessageDialog::Open(const std::string& t, const std::string& x) {
    title = t;
    text = x;
    open = true;
    popupOpened = false;
}

void MessageDialog::Draw() {
    if (!open || !hostAttached) return;
    const std::string id = utf8(title.c_str()) + "##message";
    if (!popupOpened) {
        ImGui::OpenPopup(id.c_str());
        popupOpened = true;
    }
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Size.x * 0.5f, vp->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal(id.c_str(), nullptr,
                               ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::TextUnformatted(utf8(text.c_str()).c_str());
        // The OK label is fixed and not converted; Enter and Escape close the message too.
        if (ImGui::Button("OK", ImVec2(90, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
            ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
            open = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    } else {
        open = false;
    }
}

} // namespace plat::dialog
