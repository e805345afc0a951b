// The video window: a working copy of the stored video settings stepped through the display enumeration,
// stored by OK. Every index is kept inside the list it addresses, so stored values from another machine
// or an edited settings file never read past a list.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/core/CD3DDeviceList.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/gameD3Dfont.h"
#include "game/ui/cGameUIoptions.h"
#include "platform/gfx/Sprite.h"

namespace {

constexpr float kCloseCellX = 160.0f, kCloseCellY = 160.0f;
constexpr float kSwitchCellX = 160.0f, kSwitchCellY = 320.0f;
// The value of a row, -1 for the window-mode row.
constexpr int kRowValue[cGameUIoptionVideo::kRows] = {
    cGameUIoptionVideo::Adapter,     cGameUIoptionVideo::Device,
    cGameUIoptionVideo::DevChar,     -1,
    cGameUIoptionVideo::DisplayMode, cGameUIoptionVideo::DisplayMode,
    cGameUIoptionVideo::PresentInt,  cGameUIoptionVideo::MType,
    cGameUIoptionVideo::MQuality};

// Counts are returned as int so they compare with the signed 32-bit working values without a
// signed/unsigned mix; a negative index stays below any count.
template <typename T> int sizeOf(const std::vector<T>& v) {
    return int(v.size());
}
// Wraps in both directions: for i = -1 and n = 4, -1 % 4 is -1, plus 4 is 3, and 3 % 4 is 3. A
// list with no entries gives 0, so stepping over an empty list leaves the index at 0.
int wrap(int i, int n) {
    return n <= 0 ? 0 : ((i % n) + n) % n;
}
// A value's name as the window shows it: without the name family's prefix, and cut to the slot.
std::string shownName(const char* name, const gameD3Dfont* font, float width) {
    std::string text = name ? name : "";
    // A prefix is dropped only when the text starts with it, since rfind at position 0 matches
    // only there. Each prefix is checked against what earlier prefixes left, so "D3DFMT_X8R8G8B8"
    // becomes "X8R8G8B8".
    for (const char* prefix : {"D3DPRESENT_INTERVAL_", "D3DMULTISAMPLE_", "D3DDEVTYPE_", "D3DFMT_"})
        if (text.rfind(prefix, 0) == 0) text.erase(0, std::strlen(prefix));
    // Only a name wider than the slot is cut. The copy stops one byte short of the buffer, so the
    // zeroed buffer stays terminated, and a name longer than the buffer loses its tail before
    // FitText shortens it.
    if (font && !text.empty() && font->GetTextWidth(text.c_str()) > width) {
        char buffer[gameD3Dfont::kFitBuffer] = {};
        text.copy(buffer, sizeof buffer - 1);
        font->FitText(buffer, int(sizeof buffer), width, 0);
        text = buffer;
    }
    return text;
}

// An empty list gives 0 even though 0 then addresses nothing, so every reader must check the list
// is non-empty before indexing with the result.
int clampIndex(int i, int n) {
    return n <= 0 ? 0 : std::clamp(i, 0, n - 1);
}

// The stored windowed set in working order (11 values) and the full-screen set (the first 9).
std::int32_t* storedValue(bool windowedSet, int i) {
    // Both arrays are listed in the order of the working values. Callers stop i at kValues for the
    // windowed set and at WindowWidth for the full-screen set, so f is read only below
    // WindowWidth.
    cVideoModeSettings& s = videoModeSettings;
    std::int32_t* w[] = {&s.wAdapter,    &s.wDevice,      &s.wDevChar,     &s.wDisplayMode,
                         &s.wDSBFormat,  &s.wMType,       &s.wMQuality,    &s.wVProcType,
                         &s.wPresentInt, &s.wWindowWidth, &s.wWindowHeight};
    std::int32_t* f[] = {&s.fsAdapter, &s.fsDevice,   &s.fsDevChar,   &s.fsDisplayMode, &s.fsDSBFormat,
                         &s.fsMType,   &s.fsMQuality, &s.fsVProcType, &s.fsPresentInt};
    // The pointer leads into the global stored settings, so writing through it changes them
    // directly.
    return windowedSet ? w[i] : f[i];
}

} // namespace

// The device list is the global enumeration, and every lookup below goes through it.
cGameUIoptionVideo::cGameUIoptionVideo()
    : cGameUIoptionWindow(432.0f, 412.0f, "mvideo_ru.tga", "mvideo_en.tga"), deviceList(&d3dDeviceList) {}

cGameUIoptionVideo::~cGameUIoptionVideo() {
    // Release also clears shown and done, so a destroyed window never reports itself open.
    Release();
}

// A null result ends every loop that walks the buttons. Indices 3 to 8 alternate minus and plus
// for rows 0 to 2, and 11 to 20 do the same for rows 4 to 8; for example, 12 gives (12 - 11) = 1,
// odd, so plus[kStepRows[0]], which is plus[4]. Row 3 has no step buttons.
cGameUIbutton* cGameUIoptionVideo::allButtons(int i) {
    // The order the window offers a click to its buttons.
    static constexpr int kStepRows[] = {4, 5, 6, 7, 8};
    if (i == 0) return &close;
    if (i == 1) return &ok;
    if (i == 2) return &reset;
    if (i < 9) return (i - 3) % 2 == 0 ? &minus[(i - 3) / 2] : &plus[(i - 3) / 2];
    if (i == 9) return &fullScreen;
    if (i == 10) return &windowed;
    if (i < 21) return (i - 11) % 2 == 0 ? &minus[kStepRows[(i - 11) / 2]] : &plus[kStepRows[(i - 11) / 2]];
    return nullptr;
}

void cGameUIoptionVideo::Create(plat::gfx::Device* dev, gameD3Dfont* font, const float* x, const float* y) {
    textFont = font;
    placeWindow(*x, *y);
    close.Create(dev, right - 42.0f, top + 14.0f, kCloseCellX, kCloseCellY, 0, true, true, false, nullptr, 0,
                 0);
    const std::string okTip = getUIText(23);
    ok.Create(dev, right - 106.0f, top + 14.0f, 192.0f, 160.0f, 0, true, true, false, okTip.c_str(),
              right - 106.0f, top - 10.0f);
    reset.Create(dev, right - 74.0f, top + 14.0f, 0.0f, 160.0f, 0, true, true, false, nullptr, 0, 0);
    // Row 3 is the window-mode row; the two switch buttons created below take its place instead of
    // step buttons.
    for (int r = 0; r < kRows; ++r) {
        if (r == 3) continue;
        const float rowY = top + 76.0f + kRowHeight * float(r);
        // Rows 5 and 8 put their minus button further right, matching the further-right text
        // position that Render uses for those rows.
        const float minusX = (r == 5 || r == 8) ? left + 290.0f : left + 162.0f;
        minus[r].Create(dev, minusX, rowY, 0.0f, 320.0f, 0, false, true, false, nullptr, 0, 0);
        plus[r].Create(dev, right - 52.0f, rowY, 32.0f, 320.0f, 0, false, true, false, nullptr, 0, 0);
    }
    fullScreen.Create(dev, left + 194.0f, top + 178.0f, kSwitchCellX, kSwitchCellY, 1, false, true, false,
                      nullptr, 0, 0);
    windowed.Create(dev, right - 84.0f, top + 178.0f, kSwitchCellX, kSwitchCellY, 1, false, true, false,
                    nullptr, 0, 0);
    loadBackground(dev);
    shown = 1;
    // This replaces the working values with the stored set, which is why MoveTo saves and restores
    // them around its call to Create.
    ResetToStored();
}

void cGameUIoptionVideo::MoveTo(plat::gfx::Device* dev, gameD3Dfont* font, float x, float y) {
    // Create rebuilds every button at the new place but also reloads the stored settings and shows
    // the window. The working values, window mode and flags are kept here and put back, and
    // UpdateControls then re-clamps them and refreshes the buttons and texts.
    const std::uint8_t wasShown = shown, wasDone = done, wasWindowed = workingWindowed;
    std::int32_t kept[kValues];
    std::copy(std::begin(working), std::end(working), kept);
    Create(dev, font, &x, &y);
    std::copy(std::begin(kept), std::end(kept), working);
    workingWindowed = wasWindowed;
    shown = wasShown, done = wasDone;
    UpdateControls();
}

const CD3DAdapterEntry* cGameUIoptionVideo::currentAdapter() const {
    // Gives null without a list or with an index outside it. The device and combination lookups
    // below chain on this, so each is null whenever any level above it is.
    if (!deviceList || working[Adapter] < 0 || working[Adapter] >= sizeOf(deviceList->adapters))
        return nullptr;
    return &deviceList->adapters[std::size_t(working[Adapter])];
}

const CD3DDeviceEntry* cGameUIoptionVideo::currentDevice() const {
    const CD3DAdapterEntry* a = currentAdapter();
    if (!a || working[Device] < 0 || working[Device] >= sizeOf(a->devices)) return nullptr;
    return &a->devices[std::size_t(working[Device])];
}

const CD3DComboEntry* cGameUIoptionVideo::currentCombo() const {
    const CD3DDeviceEntry* d = currentDevice();
    if (!d || working[DevChar] < 0 || working[DevChar] >= sizeOf(d->combos)) return nullptr;
    return &d->combos[std::size_t(working[DevChar])];
}

void cGameUIoptionVideo::clampIndices() {
    // Clamping runs from adapter to device to combination because each list belongs to the entry
    // above it. For example, with 2 adapters an adapter index of 3 becomes 1 before that adapter's
    // devices are measured.
    const int adapters = deviceList ? sizeOf(deviceList->adapters) : 0;
    working[Adapter] = clampIndex(working[Adapter], adapters);
    const CD3DAdapterEntry* a = currentAdapter();
    working[Device] = clampIndex(working[Device], a ? sizeOf(a->devices) : 0);
    const CD3DDeviceEntry* d = currentDevice();
    working[DevChar] = clampIndex(working[DevChar], d ? sizeOf(d->combos) : 0);
    // A combination of the other window mode is left for one of the working mode where there is one.
    if (d) {
        const CD3DComboEntry& c = d->combos[std::size_t(working[DevChar])];
        // The first combination of the working window mode wins. When the device has none, the
        // mismatching combination stays selected.
        if (c.windowed != workingWindowed)
            for (int i = 0; i < sizeOf(d->combos); ++i)
                if (d->combos[std::size_t(i)].windowed == workingWindowed) {
                    working[DevChar] = i;
                    break;
                }
    }
    const CD3DComboEntry* c = currentCombo();
    if (a && !a->displayModes.empty()) {
        const int modes = sizeOf(a->displayModes);
        const bool outside = working[DisplayMode] < 0 || working[DisplayMode] >= modes;
        // A mode is picked again only when it is out of range or its format differs from the
        // combination's adapter format. For formats [A, A, B], combination format B and index 0,
        // the loop picks 2.
        if (outside || (c && a->displayModes[std::size_t(working[DisplayMode])].format != c->adapterFormat)) {
            // The first mode of the combination's format; a combination with none keeps a mode in range.
            working[DisplayMode] = clampIndex(working[DisplayMode], modes);
            if (c)
                for (int i = 0; i < modes; ++i)
                    if (a->displayModes[std::size_t(i)].format == c->adapterFormat) {
                        working[DisplayMode] = i;
                        break;
                    }
        }
    } else {
        working[DisplayMode] = 0;
    }
    // Without a combination there are no lists to index, so every value that depends on one
    // becomes 0.
    if (!c) {
        working[DSBFormat] = working[PresentInt] = working[VProcType] = working[MType] = working[MQuality] =
            0;
        return;
    }
    working[DSBFormat] = clampIndex(working[DSBFormat], sizeOf(c->depthStencilFormats));
    // The present interval and vertex processing fall back to 0 when out of range, whereas the
    // depth-stencil format is clamped to the nearest end.
    if (working[PresentInt] < 0 || working[PresentInt] >= sizeOf(c->presentIntervals))
        working[PresentInt] = 0;
    if (working[VProcType] < 0 || working[VProcType] >= sizeOf(c->vertexProcessingTypes))
        working[VProcType] = 0;
    const int types = sizeOf(c->multisampleTypes);
    // An empty list of types makes this -1, which the next line raises to 0.
    if (working[MType] >= types) working[MType] = types - 1;
    if (working[MType] < 0) working[MType] = 0;
    // The quality count comes from the entry of the chosen type, or is 1 when the list of counts
    // is shorter. With 4 qualities a value of 7 becomes 3; a count of 0 gives -1, which is then
    // raised to 0.
    const int qualities = working[MType] < sizeOf(c->multisampleQualities)
                              ? int(c->multisampleQualities[std::size_t(working[MType])])
                              : 1;
    if (working[MQuality] > qualities - 1) working[MQuality] = qualities - 1;
    if (working[MQuality] < 0) working[MQuality] = 0;
}

void cGameUIoptionVideo::loadStored(bool windowedSet) {
    // The full-screen set fills only the values below WindowWidth; the window size values keep
    // whatever they held before.
    for (int i = 0; i < (windowedSet ? kValues : WindowWidth); ++i)
        working[i] = *storedValue(windowedSet, i);
}

void cGameUIoptionVideo::ResetToStored() {
    // The stored mode decides which set of values is loaded.
    workingWindowed = videoModeSettings.isWindowed ? 1 : 0;
    loadStored(workingWindowed != 0);
    UpdateControls();
}

void cGameUIoptionVideo::stepRow(int row, int direction) {
    // Clamping first guarantees the lookups and v address existing entries. Rows 3 and 8 match no
    // case and so stay unchanged.
    clampIndices();
    const CD3DAdapterEntry* a = currentAdapter();
    const CD3DDeviceEntry* d = currentDevice();
    const CD3DComboEntry* c = currentCombo();
    std::int32_t& v = working[kRowValue[row] < 0 ? 0 : kRowValue[row]];
    switch (row) {
    case 0:
        v = wrap(v + direction, deviceList ? sizeOf(deviceList->adapters) : 0);
        break;
    case 1:
        v = wrap(v + direction, a ? sizeOf(a->devices) : 0);
        break;
    case 2:
        // Steps to the next combination of the working window mode. For windowed flags [0, 1, 0],
        // working mode 0, v = 0 and a step of +1, it skips 1 and stops at 2; with no other match
        // it comes back to start.
        if (d) {
            const int n = sizeOf(d->combos), start = v;
            do
                v = wrap(v + direction, n);
            while (v != start && d->combos[std::size_t(v)].windowed != workingWindowed);
        }
        break;
    case 4:
        // Steps only among modes of the combination's adapter format, so each shown size stays
        // usable with it.
        if (a && c) {
            const int n = sizeOf(a->displayModes), start = v;
            do
                v = wrap(v + direction, n);
            while (v != start && a->displayModes[std::size_t(v)].format != c->adapterFormat);
        }
        break;
    case 5:
        // Steps only to modes with the same width, height and format as the current one, so only
        // the refresh rate that Render shows for row 5 changes.
        if (a && !a->displayModes.empty()) {
            const int n = sizeOf(a->displayModes), start = v;
            const plat::gfx::DisplayMode& m0 = a->displayModes[std::size_t(start)];
            do
                v = wrap(v + direction, n);
            while (v != start && !(a->displayModes[std::size_t(v)].width == m0.width &&
                                   a->displayModes[std::size_t(v)].height == m0.height &&
                                   a->displayModes[std::size_t(v)].format == m0.format));
        }
        break;
    case 6:
        if (c) v = wrap(v + direction, sizeOf(c->presentIntervals));
        break;
    case 7:
        if (c) v = wrap(v + direction, sizeOf(c->multisampleTypes));
        break;
    default:
        break;
    }
}

bool cGameUIoptionVideo::OnClick(const plat::window::Message& message, int x, int y, std::uint8_t* over,
                                 std::uint8_t*) {
    // Hidden windows and points outside the window refuse the message. Inside, *over is set even
    // when no button takes it.
    if (!shown || !contains(x, y)) return false;
    if (over) *over = 1;
    // The first button that handles the message takes it, and no later button sees it.
    for (int i = 0; cGameUIbutton* b = allButtons(i); ++i) {
        if (!b->HandleMouse(message, x, y, over)) continue;
        if (b == &close) {
            done = 1;
            shown = 0;
        } else if (b == &ok) {
            done = 1;
            shown = 0;
            // OK writes only the set of the working mode. A restart is flagged if the mode or any
            // value differs, and the settings are saved either way.
            const bool windowedSet = workingWindowed != 0;
            bool changed = workingWindowed != videoModeSettings.isWindowed;
            videoModeSettings.isWindowed = workingWindowed;
            for (int k = 0; k < (windowedSet ? kValues : WindowWidth); ++k) {
                std::int32_t& stored = *storedValue(windowedSet, k);
                if (stored != working[k]) changed = true;
                stored = working[k];
            }
            saveSettings(kSettingsVideo);
            videoRestart = changed ? 1 : 0;
        } else if (b == &reset) {
            ResetToStored();
        } else if (b == &fullScreen || b == &windowed) {
            workingWindowed = b == &windowed ? 1 : 0;
            // Switching mode loads that mode's stored set, which drops any steps made in the other
            // mode.
            loadStored(workingWindowed != 0);
            UpdateControls();
        } else {
            for (int r = 0; r < kRows; ++r)
                if (b == &minus[r] || b == &plus[r]) stepRow(r, b == &minus[r] ? -1 : 1);
            // Re-clamping after a step makes the lower values fit the new entry; a new adapter,
            // for instance, brings its own device and mode lists.
            UpdateControls();
        }
        return true;
    }
    return false;
}

void cGameUIoptionVideo::UpdateControls() {
    // Clamping first makes the enable tests and texts read valid indices.
    clampIndices();
    const CD3DAdapterEntry* a = currentAdapter();
    const CD3DDeviceEntry* d = currentDevice();
    const CD3DComboEntry* c = currentCombo();
    auto enableRow = [this](int r, bool on) {
        minus[r].SetState(on, true, false);
        plus[r].SetState(on, true, false);
    };
    // A row's buttons work only when there is more than one choice to step through.
    enableRow(0, deviceList && deviceList->adapters.size() > 1);
    enableRow(1, a && a->devices.size() > 1);
    enableRow(2, d && d->combos.size() > 1);
    fullScreen.SetState(true, true, workingWindowed == 0);
    windowed.SetState(true, true, workingWindowed != 0);
    // Display-mode rows step only in full-screen mode, and the quality row never does.
    const bool modes = a && a->displayModes.size() > 1 && workingWindowed == 0;
    enableRow(4, modes);
    enableRow(5, modes);
    enableRow(6, c && c->presentIntervals.size() > 1);
    enableRow(7, c && c->multisampleTypes.size() > 1);
    enableRow(8, false);
    buildTexts();
}

// The list reads below rely on clampIndices having run in UpdateControls before; each index is
// used only after its list is checked non-empty. Row 3 stays empty, since the switches show it.
void cGameUIoptionVideo::buildTexts() {
    for (std::string& t : texts)
        t.clear();
    const CD3DAdapterEntry* a = currentAdapter();
    const CD3DDeviceEntry* d = currentDevice();
    const CD3DComboEntry* c = currentCombo();
    if (a) {
        // The description is cut to 259 characters before FitText shortens it to 180 pixels.
        texts[0] = a->identifier.description.substr(0, 259);
        if (textFont && !texts[0].empty()) {
            char buffer[gameD3Dfont::kFitBuffer] = {};
            texts[0].copy(buffer, sizeof buffer - 1);
            textFont->FitText(buffer, int(sizeof buffer), 180.0f, 2);
            texts[0] = buffer;
        }
        if (!a->displayModes.empty()) {
            const plat::gfx::DisplayMode& m = a->displayModes[std::size_t(working[DisplayMode])];
            char line[64];
            std::snprintf(line, sizeof line, "%ux%u %ubpp", m.width, m.height, d3dFormatColorBits(m.format));
            texts[4] = line;
            std::snprintf(line, sizeof line, "%u", m.refreshRate);
            texts[5] = line;
        }
    }
    constexpr float kSlot = 170.0f;
    if (d) texts[1] = shownName(d3dDeviceTypeName(d->deviceType), textFont, kSlot);
    if (c) {
        texts[2] = shownName(d3dFormatName(c->adapterFormat), textFont, kSlot);
        if (!c->presentIntervals.empty())
            texts[6] =
                shownName(d3dPresentIntervalName(c->presentIntervals[std::size_t(working[PresentInt])]),
                          textFont, kSlot);
        if (!c->multisampleTypes.empty())
            texts[7] = shownName(d3dMultisampleTypeName(c->multisampleTypes[std::size_t(working[MType])]),
                                 textFont, kSlot);
    }
    // The quality row always shows its number, even when no combination exists.
    texts[8] = std::to_string(working[MQuality]);
}

void cGameUIoptionVideo::Render(plat::gfx::Device* dev, gameD3Dfont* font, gameD3Dfont* tooltipFont,
                                plat::gfx::Sprite* sprite) {
    // Drawing restores the window's device objects if an Invalidate or Release left them gone.
    if (!restored) Restore(dev);
    if (!renderFrame(dev)) return;
    // A device reset makes the fonts anew: the adapter's line is measured again with the one given now.
    if (font && font != textFont) {
        textFont = font;
        buildTexts();
    }
    // All buttons draw in one alpha-blended sprite batch, and the texts after it so they sit on
    // top.
    if (!sprite || plat::FAILED(sprite->Begin(plat::gfx::SPRITE_ALPHABLEND))) return;
    for (int i = 0; cGameUIbutton* b = allButtons(i); ++i)
        if (b == &ok)
            b->RenderWithTooltip(sprite, tooltipFont);
        else
            b->Render(sprite);
    sprite->End();
    if (!font) return;
    for (int r = 0; r < kRows; ++r) {
        if (texts[r].empty()) continue;
        const float x = (r == 5 || r == 8) ? left + 352.0f : left + 286.0f;
        font->DrawText(x, top + 82.0f + kRowHeight * float(r), kTextColour, texts[r].c_str(), fontCentreX,
                       0xFF101010u, 1.0f);
    }
}

void cGameUIoptionVideo::Invalidate() {
    // Device objects are given up only once between restores; the flags stop a second Invalidate
    // from doing it again.
    if (!restored || invalidated) return;
    restored = 0;
    background.InvalidateD3Dobj();
    invalidated = 1;
}

void cGameUIoptionVideo::Restore(plat::gfx::Device* dev) {
    // A Restore while already restored first invalidates the background, so its device objects are
    // never made twice.
    if (restored && !invalidated) Invalidate();
    invalidated = 0;
    for (int i = 0; cGameUIbutton* b = allButtons(i); ++i)
        b->Restore();
    if (dev) {
        // A null device keeps the one remembered before and leaves the background as it is.
        device = dev;
        background.RestoreD3Dobj(dev);
    }
    restored = 1;
}

void cGameUIoptionVideo::Release() {
    for (int i = 0; cGameUIbutton* b = allButtons(i); ++i)
        b->Release();
    background.Release();
    restored = 0;
    // Marking the window invalidated stops the next Restore from invalidating objects that Release
    // already freed.
    invalidated = 1;
    done = shown = 0;
}
