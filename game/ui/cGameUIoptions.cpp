// The option windows: effects and sound here, the video window in cGameUIoptionVideo.cpp.
#include "game/ui/cGameUIoptions.h"

#include "common/core/userSettings.h"
#include "common/sound/dx_sound.h"
#include "platform/gfx/Sprite.h"

namespace {

// Passed as the last argument of SetTextureQuad whenever loadBackground loads a window's frame
// picture.
constexpr int kUiTextures = 3;
// Cells of the icon atlas: the close cross and the switch.
constexpr float kCloseCellX = 160.0f, kCloseCellY = 160.0f;
// Atlas cells shared by every close button and every on/off switch in both windows, so both
// windows draw them from the same part of the icon atlas.
constexpr float kSwitchCellX = 160.0f, kSwitchCellY = 320.0f;
// The test effect played when the effects volume knob is let go.
constexpr std::int32_t kTestEffect = 5;

} // namespace

// --- The shared window ---

const char* cGameUIoptionWindow::pictureName() const {
    // A uiLanguage of 1 picks pictureEn; every other value, including any not yet set, falls back
    // to pictureRu.
    return uiLanguage == 1 ? pictureEn : pictureRu;
}

// The window is centred on (x, y). Example: width 432 and height 256 around (512, 384) give left
// 296, right 728, top 256 and bottom 512.
void cGameUIoptionWindow::placeWindow(float x, float y) {
    left = x - width / 2.0f;
    right = x + width / 2.0f;
    top = y - height / 2.0f;
    bottom = y + height / 2.0f;
}

// The old quad is released first, so a second call (a language change or a re-creation through
// MoveTo) does not keep the previous picture. With a null device the background stays released and
// device becomes null. The atlas rectangle runs from 0 to width and from 0 to height, so the
// picture is mapped pixel for pixel onto the window rectangle.
void cGameUIoptionWindow::loadBackground(plat::gfx::Device* dev) {
    device = dev;
    background.Release();
    if (!dev) return;
    background.SetTextureQuad(dev, pictureName(), kUiTextures);
    background.SetAtlasQuad(left, right, top, bottom, 0.0f, width, 0.0f, height, width, height);
}

// The host sets textsChanged when the language changes; reloading here lets pictureName pick the
// other file. Returning false for a hidden window is what makes the callers' Render skip their
// controls.
bool cGameUIoptionWindow::renderFrame(plat::gfx::Device* dev) {
    if (!shown) return false;
    if (textsChanged) {
        loadBackground(dev);
        textsChanged = 0;
    }
    background.Render(dev, true);
    return true;
}

// --- Effects ---

std::uint8_t& cGameUIoptionEffects::settingOf(int toggle) {
    // Returns a reference so OnClick can flip the setting in place. Shadow, and any index outside
    // the enum, fall to the default and switch ShowShadow.
    switch (toggle) {
    case Fog:
        return ShowFog;
    case Particles:
        return ShowParticles;
    case Reflection:
        return ShowReflection;
    case Decals:
        return UseDecals;
    case Markers:
        return ShowMarkers;
    case ShockWave:
        return ShowShockWave;
    case Fires:
        return ShowFires;
    case LowLod:
        return UseLowLOD;
    case Contrflood:
        return UseContrflood;
    default:
        return ShowShadow;
    }
}

// Releasing here frees the buttons and the background even when the host never called Release.
cGameUIoptionEffects::~cGameUIoptionEffects() {
    Release();
}

void cGameUIoptionEffects::Create(plat::gfx::Device* dev, const float* x, const float* y) {
    // Placement comes first, because every control position below is computed from left, right and
    // top.
    placeWindow(*x, *y);
    close.Create(dev, right - 42.0f, top + 14.0f, kCloseCellX, kCloseCellY, 0, true, true, false, nullptr, 0,
                 0);
    // Left column top to bottom, then the right column.
    constexpr int leftColumn[] = {Fog, Particles, Reflection, Markers, Decals};
    // The arrays are indexed by row, not by enum, so the screen order differs from the field order
    // (Decals is enum 3 but the fifth row on the left).
    constexpr int rightColumn[] = {ShockWave, Fires, LowLod, Shadow, Contrflood};
    for (int k = 0; k < 5; ++k) {
        // Rows are 32 px apart from 64 px below the top. Example: top 256 gives rows at 320, 352,
        // 384, 416 and 448; the left switch sits 32 px in from left, the right one 64 px in from
        // right.
        const float rowY = top + 64.0f + 32.0f * float(k);
        toggles[leftColumn[k]].SetAtlasCell(dev, left + 32.0f, rowY, kSwitchCellX, kSwitchCellY, 1);
        toggles[rightColumn[k]].SetAtlasCell(dev, right - 64.0f, rowY, kSwitchCellX, kSwitchCellY, 1);
    }
    // The frame is loaded after placement because the quad uses the rectangle just computed, then
    // the switches are set from the current settings.
    loadBackground(dev);
    UpdateControls();
}

void cGameUIoptionEffects::MoveTo(plat::gfx::Device* dev, float x, float y) {
    // shown and done are kept across the re-creation, so a moved window stays open or closed and
    // keeps any pending close report.
    const std::uint8_t wasShown = shown, wasDone = done;
    Create(dev, &x, &y);
    shown = wasShown, done = wasDone;
}

bool cGameUIoptionEffects::OnClick(const plat::window::Message& message, int x, int y, std::uint8_t* over,
                                   std::uint8_t*) {
    // Hidden windows and presses outside return false so the host can pass the message on; *over
    // is set once the pointer is inside.
    if (!shown || !contains(x, y)) return false;
    if (over) *over = 1;
    // done = 1 with shown = 0 is how the host learns the window was closed by its cross.
    if (close.HandleMouse(message, x, y, over)) {
        done = 1;
        shown = 0;
        return true;
    }
    // The first switch that takes the message wins and the loop stops there, so at most one
    // setting changes per message.
    constexpr int order[] = {Fog,   Particles, Reflection, Markers, ShockWave,
                             Fires, Decals,    Contrflood, Shadow,  LowLod};
    for (int t : order)
        if (toggles[t].HandleMouse(message, x, y, over)) {
            std::uint8_t& setting = settingOf(t);
            // Any nonzero value counts as on and becomes 0; 0 becomes 1.
            setting = setting ? 0 : 1;
            // Saved when made: the change outlives any way the game is left.
            saveSettings(settingGroupOf(t));
            // All switches are re-read from the settings, so the checked marks match the values
            // just written.
            UpdateControls();
            return true;
        }
    // A press inside the window that hits no control returns false here, though *over was already
    // set to 1.
    return false;
}

// Kept case for case with settingOf, so a toggle is saved in the group of the setting it flipped;
// unknown indices go to the shadow group in both.
int cGameUIoptionEffects::settingGroupOf(int toggle) {
    switch (toggle) {
    case Fog:
        return kSettingsFog;
    case Particles:
        return kSettingsParticles;
    case Reflection:
        return kSettingsReflection;
    case Decals:
        return kSettingsDecals;
    case Markers:
        return kSettingsMarkers;
    case ShockWave:
        return kSettingsShockWave;
    case Fires:
        return kSettingsFires;
    case LowLod:
        return kSettingsLowLOD;
    case Contrflood:
        return kSettingsContrflood;
    default:
        return kSettingsShadow;
    }
}

void cGameUIoptionEffects::UpdateControls() {
    // Each switch's third SetState argument comes from its setting, so the display follows the
    // values, not the clicks.
    for (int t = 0; t < kToggles; ++t)
        toggles[t].SetState(true, true, settingOf(t) != 0);
    // A burning ship shows where the battle has hurt her: her fires are always drawn, so their switch is
    // greyed out; the setting it would change is read by nothing.
    toggles[Fires].SetState(false, true, false);
}

// Resources are restored lazily on the first draw after construction, Invalidate or Release. A
// null sprite or a failed Begin skips the switches, but the frame has already been drawn.
void cGameUIoptionEffects::Render(plat::gfx::Device* dev, plat::gfx::Sprite* sprite) {
    if (!restored) Restore(dev);
    if (!renderFrame(dev)) return;
    if (!sprite || plat::FAILED(sprite->Begin(plat::gfx::SPRITE_ALPHABLEND))) return;
    close.Render(sprite);
    for (cGameUIbutton& b : toggles)
        b.Render(sprite);
    sprite->End();
}

// The two flags make repeated device-loss calls do nothing; only the background holds device
// objects in this window.
void cGameUIoptionEffects::Invalidate() {
    if (!restored || invalidated) return;
    restored = 0;
    background.InvalidateD3Dobj();
    invalidated = 1;
}

void cGameUIoptionEffects::Restore(plat::gfx::Device* dev) {
    // Called while still restored, it invalidates first so the background is never restored twice
    // over live objects.
    if (restored && !invalidated) Invalidate();
    invalidated = 0;
    close.Restore();
    for (cGameUIbutton& b : toggles)
        b.Restore();
    // With a null device the buttons are restored and restored becomes 1, but the background and
    // device stay as they were.
    if (dev) {
        device = dev;
        background.RestoreD3Dobj(dev);
    }
    restored = 1;
}

void cGameUIoptionEffects::Release() {
    close.Release();
    for (cGameUIbutton& b : toggles)
        b.Release();
    background.Release();
    restored = 0;
    // restored 0 with invalidated 1 makes the next Render run Restore; the window is also hidden
    // and its close report cleared.
    invalidated = 1;
    done = shown = 0;
}

// --- Sound ---

cGameUIoptionSound::~cGameUIoptionSound() {
    // Releasing here frees the controls and background even when the host never called Release.
    Release();
}

void cGameUIoptionSound::Create(plat::gfx::Device* dev, const float* x, const float* y) {
    placeWindow(*x, *y);
    close.Create(dev, right - 42.0f, top + 14.0f, kCloseCellX, kCloseCellY, 0, true, true, false, nullptr, 0,
                 0);
    // The switch starts checked when sound is not off.
    soundOnOff.Create(dev, right - 96.0f, top + 68.0f, kSwitchCellX, kSwitchCellY, 1, true, true, !soundOff,
                      nullptr, 0, 0);
    // The knob runs from left+132 to right-24 on the row 140 to 172 px below the top, valued 0 to
    // 100. Example: sfxVolume 0.75 starts it at 75.
    effectsVolume.Create(dev, left + 132.0f, right - 24.0f, top + 140.0f, top + 172.0f, 0.0f, 100.0f,
                         sfxVolume * 100.0f);
    musicVolume.Create(dev, left + 132.0f, right - 24.0f, top + 184.0f, top + 216.0f, 0.0f, 100.0f,
                       ::musicVolume * 100.0f);
    effectsVolume.visible = musicVolume.visible = 1;
    loadBackground(dev);
    UpdateControls();
}

void cGameUIoptionSound::MoveTo(plat::gfx::Device* dev, float x, float y) {
    // shown and done are kept across the re-creation, so a moved window stays open or closed.
    const std::uint8_t wasShown = shown, wasDone = done;
    Create(dev, &x, &y);
    shown = wasShown, done = wasDone;
}

bool cGameUIoptionSound::OnClick(const plat::window::Message& message, int x, int y, std::uint8_t* over,
                                 std::uint8_t* dragging) {
    if (!shown) return false;
    // A knob being dragged keeps the mouse wherever it goes, so a release outside the window lets it go.
    const bool knobHeld = effectsVolume.dragging || musicVolume.dragging;
    if (!knobHeld && !contains(x, y)) return false;
    // UpdateControls puts the switch and knobs back onto the stored settings as the window closes.
    if (close.HandleMouse(message, x, y, over)) {
        done = 1;
        shown = 0;
        UpdateControls();
        return true;
    }
    if (soundOnOff.HandleMouse(message, x, y, over)) {
        // Checked means sound on. Turning it off pauses all effects; turning it on calls
        // sfx_PlayMus(0).
        soundOff = soundOnOff.checked ? 0 : 1;
        if (soundOff)
            gameSound.sfx_PauseAll();
        else
            gameSound.sfx_PlayMus(0);
        saveSettings(kSettingsSound);
        UpdateControls();
        return true;
    }
    // With sound off the knobs are not tested, yet the message is still taken by the window.
    if (soundOff) return true;
    // Read before HandleMouse so the release of a drag shows up as changing going from nonzero to
    // zero.
    const bool wasChanging = effectsVolume.changing != 0;
    if (effectsVolume.HandleMouse(message, x, y, over, dragging)) {
        // The 0 to 100 knob value becomes a 0 to 1 volume: 40 gives 0.4.
        sfxVolume = effectsVolume.value * 0.01f;
        gameSound.sfx_SetMusVolume();
        UpdateControls();
        return true;
    }
    // On the release the channels take the new volume and the test effect is played so the player
    // hears the result.
    if (wasChanging && !effectsVolume.changing) {
        gameSound.sfx_UpdateChannels();
        gameSound.sfx_Add(kTestEffect);
        // A volume is saved when its knob is let go, not at every step of the drag.
        saveSettings(kSettingsSound);
        UpdateControls();
        return true;
    }
    // Same release detection as the effects knob, without a test sound.
    const bool musicWasChanging = musicVolume.changing != 0;
    if (musicVolume.HandleMouse(message, x, y, over, dragging)) {
        ::musicVolume = musicVolume.value * 0.01f;
        gameSound.sfx_SetMusVolume();
        UpdateControls();
        return true;
    }
    if (musicWasChanging && !musicVolume.changing) {
        saveSettings(kSettingsSound);
        UpdateControls();
        return true;
    }
    // Any other message inside the window, or during a drag, is consumed.
    return true;
}

void cGameUIoptionSound::UpdateControls() {
    soundOnOff.SetState(true, true, soundOff == 0);
    // The knobs' second argument follows the on/off switch, so their state tracks whether sound is
    // on.
    effectsVolume.SetValue(sfxVolume * 100.0f, soundOnOff.checked != 0);
    musicVolume.SetValue(::musicVolume * 100.0f, soundOnOff.checked != 0);
}

// The frame is drawn first. The cross and switch share one sprite batch; the knobs draw after End
// with the value font and the sprite passed to them.
void cGameUIoptionSound::Render(plat::gfx::Device* dev, gameD3Dfont* valueFont, plat::gfx::Sprite* sprite) {
    if (!restored) Restore(dev);
    if (!renderFrame(dev)) return;
    if (sprite && plat::SUCCEEDED(sprite->Begin(plat::gfx::SPRITE_ALPHABLEND))) {
        close.Render(sprite);
        soundOnOff.Render(sprite);
        sprite->End();
    }
    effectsVolume.Render(dev, valueFont, sprite);
    musicVolume.Render(dev, valueFont, sprite);
}

void cGameUIoptionSound::Invalidate() {
    // Here the two knobs hold device objects as well as the background, so they are invalidated
    // along with it.
    if (!restored || invalidated) return;
    restored = 0;
    effectsVolume.Invalidate();
    musicVolume.Invalidate();
    background.InvalidateD3Dobj();
    invalidated = 1;
}

void cGameUIoptionSound::Restore(plat::gfx::Device* dev) {
    if (restored && !invalidated) Invalidate();
    invalidated = 0;
    close.Restore();
    soundOnOff.Restore();
    // The knobs and background need a device, so with a null one only the buttons are restored.
    if (dev) {
        device = dev;
        effectsVolume.Restore(dev);
        musicVolume.Restore(dev);
        background.RestoreD3Dobj(dev);
    }
    restored = 1;
}

void cGameUIoptionSound::Release() {
    close.Release();
    soundOnOff.Release();
    effectsVolume.Release();
    musicVolume.Release();
    background.Release();
    restored = 0;
    // As in the effects window, this forces Restore on the next Render and hides the window.
    invalidated = 1;
    done = shown = 0;
}
