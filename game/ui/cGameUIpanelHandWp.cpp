// The hand-weapon panel: its six buttons, what their clicks do to arcade mode and the hand weapon, and
// the status line.
#include "game/ui/cGameUIpanelHandWp.h"

#include <cstdio>
#include <string>

#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/gameD3Dfont.h"
#include "common/ships/libWeapons.h"
#include "game/ui/gameHandWeapon.h"

// Releases all six buttons through all, in the same order as DeleteD3Dobj.
cGameUIpanelHandWp::~cGameUIpanelHandWp() {
    InvalidateD3Dobj();
    for (cGameUIbutton* b : all)
        b->Release();
}

void cGameUIpanelHandWp::InvalidateD3Dobj() {
    // Buttons hold nothing a lost device takes away.
}

// The device is not used: the buttons are restored and the result is always 0.
plat::HRESULT cGameUIpanelHandWp::RestoreD3Dobj(plat::gfx::Device* device) {
    (void)device;
    InvalidateD3Dobj();
    for (cGameUIbutton* b : all)
        b->Restore();
    return 0;
}

void cGameUIpanelHandWp::DeleteD3Dobj() {
    InvalidateD3Dobj();
    for (cGameUIbutton* b : all)
        b->Release();
}

namespace {
std::string arcadeTooltip() {
    char tip[512];
    // Text 264 and text 263 joined by " - "; anything past the 512-byte buffer is cut. Returning
    // std::string keeps the text after the buffer goes out of scope.
    std::snprintf(tip, sizeof tip, "%s - %s", getUIText(264).c_str(), getUIText(263).c_str());
    return tip;
}
} // namespace

void cGameUIpanelHandWp::SetTexts() {
    // The tooltip keeps its current position; only the text changes.
    arcade.SetTooltip(arcadeTooltip().c_str(), arcade.tooltipX, arcade.tooltipY);
    handWeapon.UpdateStatus();
}

// The anchor is the panel's top-right point and every button sits to its left. Example: anchor
// (1024, 0) puts arcade at (992, 0), weaponChoice at (992, 32), nextShell at (928, 0),
// previousShell at (960, 0), previousWeapon at (928, 32), nextWeapon at (960, 32), and the arcade
// tooltip at (892, 64).
void cGameUIpanelHandWp::CreateAt(plat::gfx::Device* device, const int* px, const int* py) {
    anchorX = *px;
    anchorY = *py;
    const float x = float(anchorX), y = float(anchorY);
    arcade.Create(device, x - 32, y, 384, 160, 1, true, true, ArcadeMode != 0, arcadeTooltip().c_str(), x - 132,
                  y + 64);
    weaponChoice.Create(device, x - 32, y + 32, 224, 0, 1, true, ArcadeMode != 0, false, nullptr, 0, 0);
    nextShell.Create(device, x - 96, y, 448, 0, 0, true, false, false, nullptr, 0, 0);
    previousShell.Create(device, x - 64, y, 480, 0, 0, true, false, false, nullptr, 0, 0);
    previousWeapon.Create(device, x - 96, y + 32, 64, 320, 0, true, false, false, nullptr, 0, 0);
    nextWeapon.Create(device, x - 64, y + 32, 96, 320, 0, true, false, false, nullptr, 0, 0);
}

void cGameUIpanelHandWp::MoveTo(const int* px, const int* py) {
    anchorX = *px;
    anchorY = *py;
    const float x = float(anchorX), y = float(anchorY);
    // Moves the buttons by the same offsets as CreateAt without creating them again.
    arcade.SetPosition(x - 32, y);
    arcade.SetTooltipPos(x - 132, y + 64);
    weaponChoice.SetPosition(x - 32, y + 32);
    nextShell.SetPosition(x - 96, y);
    previousShell.SetPosition(x - 64, y);
    previousWeapon.SetPosition(x - 96, y + 32);
    nextWeapon.SetPosition(x - 64, y + 32);
}

void cGameUIpanelHandWp::showStepping(bool on) {
    previousWeapon.SetState(on, on, false);
    nextWeapon.SetState(on, on, false);
    // The shell buttons get on only when the current weapon has a shell choice; the weapon buttons
    // get on as passed.
    nextShell.SetState(on && handWeapon.hasShellChoice, on, false);
    previousShell.SetState(on && handWeapon.hasShellChoice, on, false);
}

void cGameUIpanelHandWp::SyncState() {
    // Nothing changes while the button already matches ArcadeMode.
    if ((arcade.checked != 0) == (ArcadeMode != 0)) return;
    // Arcade mode was switched elsewhere (the keyboard): the panel follows, the weapon choice included,
    // so it can be opened after a switch that the panel did not see.
    const bool on = ArcadeMode != 0;
    arcade.SetState(true, true, on);
    weaponChoice.SetState(true, on, false);
    // After an outside switch the weapon choice is left unchecked and the stepping buttons get
    // off.
    showStepping(false);
}

// Updates only what RenderText draws: arcade always, weaponChoice in arcade mode, the stepping
// buttons only while the choice is checked.
void cGameUIpanelHandWp::RefreshButtons() {
    arcade.UpdateAtlasCell();
    if (!ArcadeMode) return;
    weaponChoice.UpdateAtlasCell();
    if (!weaponChoice.checked) return;
    for (cGameUIbutton* b : {&nextShell, &previousShell, &previousWeapon, &nextWeapon})
        b->UpdateAtlasCell();
}

// A true result means the message was used or the pointer is over a live button, so the host does
// not pass it on.
bool cGameUIpanelHandWp::HandleMouse(const plat::window::Message& message, const int* px, const int* py,
                                     std::uint8_t* over) {
    const int x = *px, y = *py;
    bool used = false;
    if (arcade.HandleMouse(message, x, y, over)) {
        // The mode follows the button and is saved at once; the weapon choice then follows the
        // mode and the stepping buttons are turned off.
        ArcadeMode = arcade.checked;
        saveSettings(kSettingsArcade);
        weaponChoice.SetState(true, ArcadeMode != 0, false);
        for (cGameUIbutton* b : {&nextShell, &previousShell, &previousWeapon, &nextWeapon})
            b->SetState(false, false, false);
        used = true;
    } else if (arcade.pointerInside) {
        used = true;
    }
    // Outside arcade mode no other button is tested.
    if (!ArcadeMode) return used;
    if (weaponChoice.HandleMouse(message, x, y, over)) {
        if (weaponChoice.checked)
            showStepping(true);
        else
            for (cGameUIbutton* b : {&nextShell, &previousShell, &previousWeapon, &nextWeapon})
                b->SetState(false, false, false);
        return true;
    }
    if (weaponChoice.visible && weaponChoice.pointerInside) return true;
    if (!weaponChoice.checked) return used;
    // Passed by pointer to NextWeapon and NextShell: true steps back, false forward.
    const bool back = true, forward = false;
    if (previousWeapon.HandleMouse(message, x, y, over)) {
        handWeapon.NextWeapon(&back);
        // Re-run after a weapon change so the shell buttons follow the new weapon's
        // hasShellChoice.
        showStepping(true);
        return true;
    }
    if (previousWeapon.pointerInside) return true;
    if (nextWeapon.HandleMouse(message, x, y, over)) {
        handWeapon.NextWeapon(&forward);
        showStepping(true);
        return true;
    }
    if (nextWeapon.pointerInside) return true;
    if (nextShell.HandleMouse(message, x, y, over)) {
        handWeapon.NextShell(&forward);
        return true;
    }
    if (nextShell.pointerInside) return true;
    if (previousShell.HandleMouse(message, x, y, over)) {
        handWeapon.NextShell(&back);
        return true;
    }
    return used || previousShell.pointerInside;
}

void cGameUIpanelHandWp::RenderText(plat::gfx::Sprite* sprite, gameD3Dfont* tooltipFont,
                                    gameD3Dfont* textFont) {
    arcade.RenderWithTooltip(sprite, tooltipFont);
    if (!ArcadeMode) return;
    weaponChoice.Render(sprite);
    if (weaponChoice.checked)
        for (cGameUIbutton* b : {&previousWeapon, &nextShell, &previousShell, &nextWeapon})
            b->Render(sprite);
    // With no font or no current barrel the status line is not drawn.
    if (!textFont || !handWeapon.currentBarrel()) return;
    char text[128];
    if (handWeapon.reloadTime != 0.0f)
        std::snprintf(text, sizeof text, "%.110s (%0.1f)", handWeapon.statusText, double(handWeapon.reloadTime));
    else
        std::snprintf(text, sizeof text, "%.127s", handWeapon.statusText);
    // The text's right edge clears the buttons: anchor 1024 gives 928 with the stepping buttons
    // shown and 992 without. The line is orange while reloading and white otherwise.
    const float right = float(anchorX) - (weaponChoice.checked ? 96.0f : 32.0f);
    const std::uint32_t colour = handWeapon.reloadTime != 0.0f ? 0xFFFF8000u : 0xFFFFFFFFu;
    textFont->DrawText(right, 5.0f, colour, text, 0x1820, 0xFF101010u, 1.0f);
}
