// The main menu: its buttons and tooltips, the language switch and the option area.
#include "game/ui/gameScreenMainMenu.h"

#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/gameD3Dfont.h"
#include "platform/gfx/Sprite.h"

namespace {

// One row of kEntryInfo: menuKind goes to SetMenuCell as the button's kind, caption and tooltip
// are text-table ids read through getUIText, and enabled is passed to SetEnabledVisible.
struct entryInfo {
    int menuKind;
    int caption, tooltip;
    bool enabled;
};
// In the order of gameScreenMainMenu::Entry. The second entry of the upper block opens the ship library.
constexpr entryInfo kEntryInfo[gameScreenMainMenu::kEntries] = {
    {7, 237, 238, false}, {7, 239, 240, true}, {7, 241, 242, true}, {7, 243, 244, true}, {7, 245, 246, false},
    {7, 247, 248, true},  {7, 249, 250, true}, {8, 251, 252, true}, {8, 253, 254, true}, {8, 255, 256, true},
};
// The cell coordinates passed to the two language buttons' Create: one Y for both, with the
// Russian cell 32 to the right of the English one.
constexpr float kLanguageCellY = 320.0f, kEnglishCellX = 960.0f, kRussianCellX = 992.0f;

} // namespace

// Computes the centre from the size alone, so Create and Resize put a button at the same spot. The
// upper four sit 32 above or below mid-height, at 0.6 or 1.4 of c; the bottom row is 96 up from
// the bottom edge and the tab row 160 up. For example, with 1024 by 768, c is 532.48: ScenarioList
// is at (319.49, 416), Exit at (788.48, 672) and VideoTab at (404.48, 608).
void gameScreenMainMenu::entryCentre(int entry, float w, float h, float& x, float& y) {
    const float c = 0.52f * w, m = h / 2.0f;
    switch (entry) {
    case Disabled1:
        x = 0.6f * c, y = m - 32.0f;
        break;
    case ScenarioList:
        x = 0.6f * c, y = m + 32.0f;
        break;
    case BattleSetup:
        x = 1.4f * c, y = m - 32.0f;
        break;
    case Library:
        x = 1.4f * c, y = m + 32.0f;
        break;
    case Disabled3:
        x = c - 256.0f, y = h - 96.0f;
        break;
    case Options:
        x = c, y = h - 96.0f;
        break;
    case Exit:
        x = c + 256.0f, y = h - 96.0f;
        break;
    case VideoTab:
        x = c - 128.0f, y = h - 160.0f;
        break;
    case SoundTab:
        x = c, y = h - 160.0f;
        break;
    // EffectsTab lands here, and so does any index not named above.
    default:
        x = c + 128.0f, y = h - 160.0f;
        break;
    }
}

// The qualified call runs this class's release; the base destructor then invalidates and releases
// the background once more.
gameScreenMainMenu::~gameScreenMainMenu() {
    gameScreenMainMenu::ReleaseDeviceObjects();
}

// Centres the tooltip horizontally on the button, 16 pixels below its centre. For example, a
// tooltip 120 wide under a centre of (532, 720) starts at (472, 736). Without a small font it
// starts at the centre itself.
void gameScreenMainMenu::placeTooltip(cGameUIbutton& button, float centreX, float centreY) {
    const float half = fontSmall ? fontSmall->GetTextWidth(button.tooltip.c_str()) / 2.0f : 0.0f;
    button.SetTooltipPos(centreX - half, centreY + 16.0f);
}

// The picture argument is ignored and the splash picture is always loaded. buttonList is rebuilt
// to hold pointers to the ten entries in Entry order; the language buttons stay out of it and are
// released and restored on their own.
void gameScreenMainMenu::Create(plat::gfx::Device* dev, plat::gfx::Sprite* newSprite, gameD3Dfont* large,
                                gameD3Dfont* medium, gameD3Dfont* small, std::uint32_t colour,
                                std::int32_t width, std::int32_t height, const char*) {
    gameScreenBase::Create(dev, newSprite, large, medium, small, colour, width, height, "splash.tga");
    device = dev;
    const float w = float(width), h = float(height);
    buttonList.clear();
    // Read before placeOptionWindows runs, so that the tab to show again is known.
    const std::uint8_t wasSound = optionSound.shown, wasEffects = optionEffects.shown;
    for (int e = 0; e < kEntries; ++e) {
        cGameUIbutton& b = entries[e];
        float x = 0.0f, y = 0.0f;
        entryCentre(e, w, h, x, y);
        const std::string caption = getUIText(kEntryInfo[e].caption), tip = getUIText(kEntryInfo[e].tooltip);
        b.SetMenuCell(dev, x, y, kEntryInfo[e].menuKind, caption.c_str(), fontCentreX | fontCentreY);
        const bool tab = e >= VideoTab;
        // Tabs are visible only while the option area is open; every other entry is always
        // visible.
        b.SetEnabledVisible(kEntryInfo[e].enabled, !tab || optionAreaOpen);
        b.SetTooltip(tip.c_str(), x, y + 16.0f);
        // SetTooltip has just put the tooltip at the centre; this moves it left by half the text's
        // width.
        placeTooltip(b, x, y);
        // Brings the button's drawing cell up to date with the caption and enabled state just set.
        b.UpdateAtlasCell();
        buttonList.push_back(&b);
    }
    // English stands 40 pixels from the right edge and Russian 72. The checked one follows
    // uiLanguage: 1 means English, 0 means Russian.
    english.Create(dev, w - 40.0f, 16.0f, kEnglishCellX, kLanguageCellY, 1, true, true, uiLanguage == 1,
                   nullptr, 0, 0);
    russian.Create(dev, w - 72.0f, 16.0f, kRussianCellX, kLanguageCellY, 1, true, true, uiLanguage == 0,
                   nullptr, 0, 0);
    // Run after the entries are placed, because the windows are positioned from the sound tab's
    // centre.
    placeOptionWindows(w, h, true);
    // A menu made again shows the option area as the player left it.
    if (optionAreaOpen)
        showTab(wasSound ? SoundTab : wasEffects ? EffectsTab : VideoTab);
    else
        optionVideo.shown = 0;
}

// Centres all three windows at x = 0.52w. For example, with h 768 the sound tab's centre y is 608,
// so tabTop is 592; a video window 300 high gets videoY = 592 - 150 - 32 = 410. The sound and
// effects windows share one y, taken from the sound window's height.
void gameScreenMainMenu::placeOptionWindows(float w, float h, bool fresh) {
    // The windows stand centred over the tabs, their bottom 32 pixels above the tabs' top.
    float tabX = 0.0f, tabY = 0.0f;
    entryCentre(SoundTab, w, h, tabX, tabY);
    const float tabTop = tabY - 16.0f, x = 0.52f * w;
    const float videoY = tabTop - optionVideo.height / 2.0f - 32.0f;
    const float smallY = tabTop - optionSound.height / 2.0f - 32.0f;
    if (!fresh) {
        // A new size moves the windows with what the player has chosen in them.
        optionVideo.MoveTo(device, fontMedium, x, videoY);
        optionSound.MoveTo(device, x, smallY);
        optionEffects.MoveTo(device, x, smallY);
        return;
    }
    // The shown flags are copied out and written back after Create, so the remade windows keep the
    // option area's state.
    const std::uint8_t v = optionVideo.shown, s = optionSound.shown, e = optionEffects.shown;
    optionVideo.Create(device, fontMedium, &x, &videoY);
    optionSound.Create(device, &x, &smallY);
    optionEffects.Create(device, &x, &smallY);
    optionVideo.shown = v, optionSound.shown = s, optionEffects.shown = e;
}

// Checks only the given tab and shows only its window; a tab outside VideoTab..EffectsTab unchecks
// and hides all three. The video window is reset to its stored values each time it is shown.
void gameScreenMainMenu::showTab(int tab) {
    for (int t = VideoTab; t <= EffectsTab; ++t)
        entries[t].SetState(true, true, t == tab);
    optionVideo.shown = tab == VideoTab;
    optionSound.shown = tab == SoundTab;
    optionEffects.shown = tab == EffectsTab;
    if (tab == VideoTab) optionVideo.ResetToStored();
    // Cleared so that a done flag left from earlier is not read in HandleInput as the player
    // finishing.
    optionVideo.done = optionSound.done = optionEffects.done = 0;
}

void gameScreenMainMenu::ReleaseDeviceObjects() {
    // This runs the windows' Invalidate as well as the base's; the base's ReleaseDeviceObjects
    // then invalidates again before releasing the background.
    gameScreenMainMenu::InvalidateDeviceObjects();
    gameScreenBase::ReleaseDeviceObjects();
    for (cGameUIbutton* b : buttonList)
        b->Release();
    // With the list emptied, a later call such as the destructor's loops over nothing.
    buttonList.clear();
    english.Release();
    russian.Release();
    // The windows' shown flags are the option area's state: kept across the release.
    const std::uint8_t v = optionVideo.shown, s = optionSound.shown, e = optionEffects.shown;
    optionVideo.Release();
    optionSound.Release();
    optionEffects.Release();
    optionVideo.shown = v, optionSound.shown = s, optionEffects.shown = e;
}

void gameScreenMainMenu::RestoreDeviceObjects(plat::gfx::Device* dev, plat::gfx::Sprite* newSprite,
                                              gameD3Dfont* large, gameD3Dfont* medium, gameD3Dfont* small) {
    gameScreenBase::RestoreDeviceObjects(dev, newSprite, large, medium, small);
    device = dev;
    for (cGameUIbutton* b : buttonList)
        b->Restore();
    english.Restore();
    russian.Restore();
    // The fonts are made anew with the device: the video window measures with the new one.
    optionVideo.textFont = medium;
    // Only the window on screen is restored; the others stay as they are.
    if (optionVideo.shown) optionVideo.Restore(dev);
    if (optionSound.shown) optionSound.Restore(dev);
    if (optionEffects.shown) optionEffects.Restore(dev);
}

void gameScreenMainMenu::InvalidateDeviceObjects() {
    gameScreenBase::InvalidateDeviceObjects();
    optionVideo.Invalidate();
    optionSound.Invalidate();
    optionEffects.Invalidate();
}

void gameScreenMainMenu::Resize(std::int32_t width, std::int32_t height) {
    gameScreenBase::Resize(width, height);
    for (int e = 0; e < kEntries; ++e) {
        float x = 0.0f, y = 0.0f;
        entryCentre(e, float(width), float(height), x, y);
        entries[e].SetCentre(x, y);
        placeTooltip(entries[e], x, y);
    }
    // Where Create puts them: a resize must not move them half out of the window's top edge.
    english.SetPosition(float(width) - 40.0f, 16.0f);
    russian.SetPosition(float(width) - 72.0f, 16.0f);
    // The option windows follow their tabs.
    if (device && (optionVideo.right - optionVideo.left) > 0.0f)
        placeOptionWindows(float(width), float(height), false);
}

void gameScreenMainMenu::RebuildTexts() {
    for (int e = 0; e < kEntries; ++e) {
        const std::string caption = getUIText(kEntryInfo[e].caption), tip = getUIText(kEntryInfo[e].tooltip);
        entries[e].SetTexts(caption.c_str(), tip.c_str());
        // A tooltip of another width is centred under its button again.
        const uiRect& r = entries[e].pictureRect;
        // The button keeps its centre, taken from its picture rectangle, so only the tooltip
        // moves.
        placeTooltip(entries[e], (r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f);
    }
    // The option windows pick up the new language on their own, through these flags.
    optionVideo.textsChanged = optionSound.textsChanged = optionEffects.textsChanged = 1;
}

bool gameScreenMainMenu::HandleInput(const plat::window::Message& msg, int* command, std::int32_t x,
                                     std::int32_t y, std::int32_t, std::uint8_t* over,
                                     std::uint8_t* dragging) {
    using plat::window::Key;
    using plat::window::MessageKind;
    // The main menu claims the pointer wherever it is.
    if (over) *over = 1;
    if (msg.kind == MessageKind::KeyDown) {
        // The keyboard only opens the scenario list; any other key is left to the caller.
        if (msg.key == Key::Space || msg.key == Key::Return) {
            *command = screenCommandScenarioList;
            return true;
        }
        return false;
    }
    // Buttons are tried in this order and the first to take the message ends the call. Disabled1
    // and Disabled3 swallow the message without any command.
    if (entries[Exit].HandleMouse(msg, x, y, over)) {
        *command = screenCommandExit;
        return true;
    }
    if (entries[Disabled1].HandleMouse(msg, x, y, over)) return true;
    if (entries[ScenarioList].HandleMouse(msg, x, y, over)) {
        *command = screenCommandScenarioList;
        return true;
    }
    if (entries[BattleSetup].HandleMouse(msg, x, y, over)) {
        *command = screenCommandBattleSetup;
        return true;
    }
    if (entries[Library].HandleMouse(msg, x, y, over)) {
        *command = screenCommandLibrary;
        return true;
    }
    if (entries[Options].HandleMouse(msg, x, y, over)) {
        // Closing hides the tabs and windows and saves every settings group. Opening always starts
        // on the video tab.
        optionAreaOpen = optionAreaOpen ? 0 : 1;
        if (!optionAreaOpen) {
            for (int t = VideoTab; t <= EffectsTab; ++t)
                entries[t].SetVisible(false);
            optionVideo.shown = optionSound.shown = optionEffects.shown = 0;
            saveSettings(kSettingsAll);
        } else {
            // Every change is saved when it is made: the windows show the settings in force, the very
            // ones the game draws with, including a switch changed in a battle.
            showTab(VideoTab);
        }
        return true;
    }
    if (entries[Disabled3].HandleMouse(msg, x, y, over)) return true;
    // English counts as 1 and Russian as 0. Settings are saved and texts rebuilt only on a real
    // change, and both checks are set again so a click on the checked one leaves it checked.
    for (cGameUIbutton* language : {&english, &russian})
        if (language->HandleMouse(msg, x, y, over)) {
            const std::uint8_t chosen = language == &english ? 1 : 0;
            if (chosen != uiLanguage) {
                uiLanguage = chosen;
                saveSettings(kSettingsLanguage);
                RebuildTexts();
            }
            english.SetChecked(chosen == 1);
            russian.SetChecked(chosen == 0);
            return true;
        }
    // While the option area is closed, neither the tabs nor the windows see input.
    if (!optionAreaOpen) return false;
    for (int t = VideoTab; t <= EffectsTab; ++t)
        if (entries[t].HandleMouse(msg, x, y, over)) {
            showTab(t);
            return true;
        }
    // showTab leaves at most one window shown, so this picks that window or none.
    cGameUIoptionWindow* window = optionVideo.shown     ? static_cast<cGameUIoptionWindow*>(&optionVideo)
                                  : optionSound.shown   ? static_cast<cGameUIoptionWindow*>(&optionSound)
                                  : optionEffects.shown ? static_cast<cGameUIoptionWindow*>(&optionEffects)
                                                        : nullptr;
    if (!window) return false;
    // The group saved when the window reports done: video unless the sound or effects branch
    // changes it.
    int group = kSettingsVideo;
    if (window == &optionVideo) {
        if (!optionVideo.OnClick(msg, x, y, over, dragging)) return false;
        optionVideo.UpdateControls();
        // videoRestart is set outside this class; when set, the application is asked to apply the
        // video change.
        if (videoRestart) *command = screenCommandVideoChanged;
    } else if (window == &optionSound) {
        if (!optionSound.OnClick(msg, x, y, over, dragging)) return false;
        optionSound.UpdateControls();
        group = kSettingsSound;
    } else {
        if (!optionEffects.OnClick(msg, x, y, over, dragging)) return false;
        optionEffects.UpdateControls();
        group = kSettingsEffects;
    }
    // A finished window saves only its own group and closes the option area.
    if (window->done) {
        window->done = 0;
        saveSettings(group);
        optionAreaOpen = 0;
        for (int t = VideoTab; t <= EffectsTab; ++t)
            entries[t].SetVisible(false);
    }
    return true;
}

void gameScreenMainMenu::Render(plat::gfx::Device* dev) {
    RenderBegin(dev);
    if (sprite && plat::SUCCEEDED(sprite->Begin(plat::gfx::SPRITE_ALPHABLEND))) {
        const bool fonts = fontMedium && fontSmall;
        // Options is drawn first. Without both fonts, Disabled3 is not drawn at all.
        constexpr int order[] = {Options, Disabled1, ScenarioList, BattleSetup, Library, Disabled3, Exit};
        for (int e : order) {
            if (fonts)
                entries[e].RenderWithCaption(sprite, fontMedium, fontSmall);
            else if (e != Disabled3)
                entries[e].Render(sprite);
        }
        if (optionAreaOpen) {
            for (int t = VideoTab; t <= EffectsTab; ++t) {
                if (fonts)
                    entries[t].RenderWithCaption(sprite, fontMedium, fontSmall);
                else
                    entries[t].Render(sprite);
            }
        }
        english.Render(sprite);
        russian.Render(sprite);
        // The option window is drawn after the batch ends, with the device and sprite handed to
        // its own Render. Which window is drawn follows the checked tab, not the shown flags.
        sprite->End();
        if (fonts && optionAreaOpen) {
            if (entries[VideoTab].checked)
                optionVideo.Render(dev, fontMedium, fontSmall, sprite);
            else if (entries[SoundTab].checked)
                optionSound.Render(dev, fontMedium, sprite);
            else if (entries[EffectsTab].checked)
                optionEffects.Render(dev, sprite);
        }
    }
    RenderEnd(dev);
}
