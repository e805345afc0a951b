// The top panels: the interface's common device steps, and the information-view, squadron navigation and
// timing panels mirroring the flags they switch.
#include "game/ui/cGameUIpanels.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/core/CD3DApplication.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameSide.h"
#include "game/ui/appGlobals.h"

namespace {

std::string keyed(int textId, const char* key) {
    char buffer[256];
    // Builds "text ('key')"; anything past the 256-byte buffer is cut.
    std::snprintf(buffer, sizeof buffer, "%s ('%s')", getUIText(textId).c_str(), key);
    return buffer;
}

const gameSide* playerSideRecord() {
    // A negative or too large playerSide gives null rather than an index outside gameSides.
    if (playerSide < 0 || playerSide >= gameSide::kSides) return nullptr;
    return &gameSides[playerSide];
}

int playerSquadCount() {
    const gameSide* s = playerSideRecord();
    // Capped at kMaxSquads; 0 when the player has no side record.
    return s ? std::min<int>(s->squadCount, gameSide::kMaxSquads) : 0;
}

} // namespace

// unitCount is clamped to 0..kMaxUnits before it indexes gameUnits. A ship counts when it is
// active, not sinking and on the player's side; a negative playerSide counts none.
int countLiveOwnShips() {
    int live = 0;
    const int slots = std::clamp(unitCount, 0, kMaxUnits);
    for (int i = 0; i < slots; ++i) {
        const cGameOneUnitData& u = gameUnits[i];
        if (u.active && !u.physics.isSinking && playerSide >= 0 && u.side == playerSide) ++live;
    }
    return live;
}

// --- the interface ---

void cGameUIdefPanel::InvalidateD3Dobj() {
    // A button holds nothing that a lost device takes away.
}

// The device is not used: every listed button is restored and the result is always 0.
plat::HRESULT cGameUIdefPanel::RestoreD3Dobj(plat::gfx::Device* device) {
    (void)device;
    for (cGameUIbutton* b : buttons)
        b->Restore();
    return 0;
}

void cGameUIdefPanel::DeleteD3Dobj() {
    InvalidateD3Dobj();
    for (cGameUIbutton* b : buttons)
        b->Release();
}

// The default updates every listed button; panels with fewer live buttons override it.
void cGameUIdefPanel::RefreshButtons() {
    for (cGameUIbutton* b : buttons)
        b->UpdateAtlasCell();
}

// --- information view ---

cGameUIpanelInfoView::cGameUIpanelInfoView() {
    // The order is stateView, the four sub modes, then the four camera switches; the base class
    // steps through buttons in this order.
    buttons = {&stateView};
    for (auto& b : subModes)
        buttons.push_back(&b);
    for (auto& b : cameraSwitches)
        buttons.push_back(&b);
}

namespace {
const char* const kSubModeKeys[4] = {"F1", "F2", "F3", "F4"};
const char* const kCameraKeys[4] = {"F5", "F6", "F7", "F8"};
} // namespace

// width and top are unused. Every button is on row 0, stateView at x 0 and the others at 32, 64,
// 96 and 128. Sub modes and camera switches share those places, and Render draws only one of the
// two sets.
void cGameUIpanelInfoView::Create(plat::gfx::Device* device, const float* width, const float* top) {
    (void)width, (void)top;
    constexpr float tipX = 5.0f, tipY = 34.0f;
    stateView.Create(device, 0, 0, 192, 0, 1, true, true, false, keyed(2, "F1").c_str(), tipX, tipY);
    const float subCells[4][2] = {{224, 0}, {384, 160}, {192, 160}, {32, 160}};
    for (int k = 0; k < 4; ++k)
        subModes[k].Create(device, 32.0f * float(k + 1), 0, subCells[k][0], subCells[k][1], 1, false, false,
                           false, keyed(3 + k, kSubModeKeys[k]).c_str(), tipX, tipY);
    const float camCells[4][2] = {{352, 160}, {480, 160}, {64, 0}, {544, 160}};
    // The camera switches start checked from the camera's current flags.
    const std::uint8_t camFlags[4] = {gameCamera.followMode, gameCamera.moveWithShip, gameCamera.lookAtTarget,
                                      gameCamera.lookAtFocused};
    for (int k = 0; k < 4; ++k)
        cameraSwitches[k].Create(device, 32.0f * float(k + 1), 0, camCells[k][0], camCells[k][1], 1, true,
                                 true, camFlags[k] != 0, keyed(7 + k, kCameraKeys[k]).c_str(), tipX, tipY);
}

void cGameUIpanelInfoView::SetTexts() {
    auto set = [](cGameUIbutton& b, const std::string& text) { b.SetTooltip(text.c_str(), b.tooltipX, b.tooltipY); };
    set(stateView, keyed(2, "F1"));
    for (int k = 0; k < 4; ++k) {
        set(subModes[k], keyed(3 + k, kSubModeKeys[k]));
        set(cameraSwitches[k], keyed(7 + k, kCameraKeys[k]));
    }
}

void cGameUIpanelInfoView::Render(plat::gfx::Sprite* sprite, gameD3Dfont* tooltipFont) {
    stateView.RenderWithTooltip(sprite, tooltipFont);
    // unitStateView decides which set shares the row: sub modes while the state view is on, camera
    // switches otherwise.
    if (unitStateView)
        for (auto& b : subModes)
            b.RenderWithTooltip(sprite, tooltipFont);
    else
        for (auto& b : cameraSwitches)
            b.RenderWithTooltip(sprite, tooltipFont);
}

bool cGameUIpanelInfoView::OnClick(const plat::window::Message& message, const int* x, const int* y,
                                   std::uint8_t* over, int* requestedMode, const std::int32_t* selectedShip,
                                   int* cameraSwitch) {
    bool used = false;
    if (stateView.HandleMouse(message, *x, *y, over)) {
        const bool on = stateView.checked != 0;
        // Switching the state view sets the UI flag and the camera mode together and shows or
        // hides the sub modes.
        unitStateView = on;
        gameCamera.stateViewMode = on;
        for (auto& b : subModes)
            b.SetVisible(on);
        int mode = 0;
        // The requested mode is 0 when turned off; when on, it is the first set flag among sub
        // modes 1 to 3 plus one, else 1. Example: only stateViewModes[2] set gives 3.
        if (on) mode = stateViewModes[1] ? 2 : stateViewModes[2] ? 3 : stateViewModes[3] ? 4 : 1;
        if (requestedMode) *requestedMode = mode;
        used = true;
    } else {
        // The button is enabled only when a ship is selected (a nonnegative id); a null pointer
        // disables it.
        stateView.SetEnabled(selectedShip && *selectedShip >= 0);
        if (stateView.pointerInside && stateView.enabled) used = true;
        // Sub modes are tested only while the state view is on and the pointer is not over an
        // enabled state-view button.
        if (!used && unitStateView) {
            for (int k = 0; k < 4; ++k) {
                if (subModes[k].HandleMouse(message, *x, *y, over)) {
                    // Sub mode k requests mode k + 1, so 1 to 4.
                    if (requestedMode) *requestedMode = k + 1;
                    return true;
                }
                if (subModes[k].pointerInside && subModes[k].enabled) used = true;
            }
        }
    }
    bool overCamera = false;
    // The camera switches are tested in every case, including after a state-view press.
    for (int k = 0; k < 4; ++k) {
        // The switch is thrown by the caller as its key throws it (follow with its view, F7 turning the
        // camera to the ship); the button shows the flag again at the next update.
        if (cameraSwitches[k].HandleMouse(message, *x, *y, over)) {
            if (cameraSwitch) *cameraSwitch = k;
            return true;
        }
        if (cameraSwitches[k].pointerInside && cameraSwitches[k].visible && cameraSwitches[k].enabled)
            overCamera = true;
    }
    return used || overCamera;
}

void cGameUIpanelInfoView::UpdateButtons(const bool* usable) {
    // A null pointer counts as not usable.
    const bool u = usable && *usable;
    const std::uint8_t camFlags[4] = {gameCamera.followMode, gameCamera.moveWithShip, gameCamera.lookAtTarget,
                                      gameCamera.lookAtFocused};
    for (int k = 0; k < 4; ++k)
        cameraSwitches[k].SetState(u, !unitStateView, camFlags[k] != 0);
    stateView.SetState(true, u, unitStateView != 0);
    for (int k = 0; k < 4; ++k)
        subModes[k].SetState(u, unitStateView != 0, stateViewModes[k] != 0);
}

// --- squadron navigation ---

cGameUIpanelSquadNav::cGameUIpanelSquadNav() {
    // Left to right, the order in which place lays the buttons out.
    buttons = {&previous, &markers, &noPanel, &squadCommand, &shipControl, &next};
}

void cGameUIpanelSquadNav::Create(plat::gfx::Device* device, const float* width, const float* top) {
    // Six 32-px buttons span 192 px; starting 96 px left of centre centres them. Example: width
    // 1024 gives x0 416, so next sits at 576.
    const float x0 = *width / 2.0f - 96.0f, y = *top, tipY = 66.0f;
    // The keys the battle's key handling steps the selection with ('[' and ']' step the camera on board).
    previous.Create(device, x0, y, 448, 0, 0, false, true, false, keyed(11, ",").c_str(), x0, tipY);
    // The markers switch starts checked from ShowMarkers.
    markers.Create(device, x0 + 32, y, 288, 320, 1, true, true, ShowMarkers != 0, getUIText(12).c_str(), x0,
                   tipY);
    noPanel.Create(device, x0 + 64, y, 192, 320, 1, false, true, false, getUIText(13).c_str(), x0, tipY);
    squadCommand.Create(device, x0 + 96, y, 224, 320, 1, false, true, false, getUIText(14).c_str(), x0, tipY);
    shipControl.Create(device, x0 + 128, y, 256, 320, 1, false, true, false, getUIText(15).c_str(), x0, tipY);
    next.Create(device, x0 + 160, y, 480, 0, 0, false, true, false, keyed(16, ".").c_str(), x0, tipY);
}

void cGameUIpanelSquadNav::SetTexts() {
    auto set = [](cGameUIbutton& b, const std::string& text) { b.SetTooltip(text.c_str(), b.tooltipX, b.tooltipY); };
    set(previous, keyed(11, ","));
    set(markers, getUIText(12));
    set(noPanel, getUIText(13));
    set(squadCommand, getUIText(14));
    set(shipControl, getUIText(15));
    set(next, keyed(16, "."));
}

void cGameUIpanelSquadNav::place(float width, float top) {
    const float x0 = width / 2.0f - 96.0f;
    float x = x0;
    // Each listed button is set 32 px right of the one before; all tooltips stay at (x0, 66).
    for (cGameUIbutton* b : buttons) {
        b->SetPosition(x, top);
        b->SetTooltipPos(x0, 66.0f);
        x += 32.0f;
    }
}

void cGameUIpanelSquadNav::Layout(const float* width, const float* top) {
    // A negative top is raised to 0.
    place(*width, *top > 0.0f ? *top : 0.0f);
}

void cGameUIpanelSquadNav::SyncState() {
    const int live = countLiveOwnShips();
    const int squads = playerSquadCount();
    // Stepping needs more than one live ship in mode 0 or more than one squad in mode 1, and is
    // never on in mode 2. Example: mode 0 with one live ship disables both arrows.
    const bool stepping = (navigationMode == 0 && live > 1) || (navigationMode == 1 && squads > 1);
    previous.SetState(stepping, true, false);
    next.SetState(stepping, true, false);
    markers.SetState(true, true, ShowMarkers != 0);
    noPanel.SetState(false, true, navigationMode == 2);
    squadCommand.SetState(squads > 0, true, navigationMode == 1);
    shipControl.SetState(live > 0, true, navigationMode == 0);
}

// Only the two arrows are updated here.
void cGameUIpanelSquadNav::RefreshButtons() {
    previous.UpdateAtlasCell();
    next.UpdateAtlasCell();
}

bool cGameUIpanelSquadNav::OnClick(const plat::window::Message& message, const int* x, const int* y,
                                   std::uint8_t* over, int* step) {
    // The step defaults to 0, so a caller sees no step unless an arrow was pressed.
    if (step) *step = 0;
    if (next.HandleMouse(message, *x, *y, over)) {
        if (step) *step = 1;
        return true;
    }
    if (markers.HandleMouse(message, *x, *y, over)) {
        // The flag is flipped, shown on the button and saved at once.
        ShowMarkers = ShowMarkers ? 0 : 1;
        markers.SetChecked(ShowMarkers != 0);
        saveSettings(kSettingsMarkers);
        return true;
    }
    if (squadCommand.HandleMouse(message, *x, *y, over)) {
        // Only the mode changes here; the buttons show it after the next SyncState.
        navigationMode = 1;
        return true;
    }
    if (shipControl.HandleMouse(message, *x, *y, over)) {
        navigationMode = 0;
        return true;
    }
    if (previous.HandleMouse(message, *x, *y, over)) {
        if (step) *step = -1;
        return true;
    }
    // A press on noPanel is taken but changes nothing.
    noPanel.HandleMouse(message, *x, *y, over);
    // Hovering over any visible listed button still counts as used.
    for (cGameUIbutton* b : buttons)
        if (b->visible && b->pointerInside) return true;
    return false;
}

void cGameUIpanelSquadNav::Render(plat::gfx::Sprite* sprite, gameD3Dfont* tooltipFont) {
    for (cGameUIbutton* b : buttons)
        b->RenderWithTooltip(sprite, tooltipFont);
}

// --- timing ---

cGameUIpanelTiming::cGameUIpanelTiming() {
    // Only the six speed buttons are listed.
    for (auto& b : speeds)
        buttons.push_back(&b);
}

void cGameUIpanelTiming::Create(plat::gfx::Device* device, const float* width, const float* top) {
    (void)top;
    // The buttons sit on row y 32 whatever top is, taking atlas cells 320, 352 and so on; the
    // third (k 2) starts checked.
    const float x0 = *width / 2.0f - 96.0f;
    for (int k = 0; k < 6; ++k)
        speeds[k].Create(device, x0 + 32.0f * float(k), 32.0f, 320.0f + 32.0f * float(k), 320.0f, 1, true,
                         true, k == 2, getUIText(17 + k).c_str(), x0, 66.0f);
}

void cGameUIpanelTiming::SetTexts() {
    for (int k = 0; k < 6; ++k)
        speeds[k].SetTooltip(getUIText(17 + k).c_str(), speeds[k].tooltipX, speeds[k].tooltipY);
}

void cGameUIpanelTiming::place(float width, float top) {
    const float x0 = width / 2.0f - 96.0f;
    for (int k = 0; k < 6; ++k) {
        speeds[k].SetPosition(x0 + 32.0f * float(k), top);
        speeds[k].SetTooltipPos(x0, 66.0f);
    }
}

void cGameUIpanelTiming::Layout(const float* width, const float* top) {
    // A negative top puts the row at 32.
    place(*width, *top < 0.0f ? 32.0f : *top);
}

void cGameUIpanelTiming::SyncState() {
    // A button is checked only when gameSpeed equals its kSpeeds value; if it equals none, none
    // are checked.
    for (int k = 0; k < 6; ++k)
        speeds[k].SetState(true, true, gameSpeed == kSpeeds[k]);
}

bool cGameUIpanelTiming::HandleMouse(const plat::window::Message& message, const int* x, const int* y,
                                     std::uint8_t* over) {
    bool hovered = false;
    for (int k = 0; k < 6; ++k) {
        if (speeds[k].HandleMouse(message, *x, *y, over)) {
            gameSpeed = kSpeeds[k];
            // Re-synced at once so the checked marks follow gameSpeed rather than the pressed
            // button's own toggle.
            SyncState();
            return true;
        }
        // Hovering over a speed button counts as used even without a press.
        if (speeds[k].pointerInside) hovered = true;
    }
    return hovered;
}

void cGameUIpanelTiming::Render(plat::gfx::Sprite* sprite, gameD3Dfont* tooltipFont) {
    for (auto& b : speeds)
        b.RenderWithTooltip(sprite, tooltipFont);
}
