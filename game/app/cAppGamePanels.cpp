// The battle panels in the application: made and placed with the device objects, refreshed every battle
// frame from the ship and squadron they show and fed the battle's mouse input; the overlay draws them.
#include <algorithm>

#include "common/core/cSysFiles.h"
#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/gameD3Dfont.h"
#include "common/core/coreUtils.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/gameSquad.h"
#include "game/app/cAppGame.h"
#include "game/app/battleInputLog.h"
#include "game/ui/gameHandWeapon.h"
#include "game/ui/uiGlobals.h"
#include "platform/gfx/Sprite.h"

namespace {

// The focused ship can be commanded: selected, present and afloat.
bool usableShip(std::int32_t ship) {
    // The range test comes first, so gameUnits is not indexed with -1 (nothing focused) or past
    // kMaxUnits; a sinking ship counts as unusable even though she is still active.
    return ship >= 0 && ship < kMaxUnits && gameUnits[ship].active && !gameUnits[ship].physics.isSinking;
}

// What the panels can order, as it stands before and after one mouse message: each change is a line of
// the log, so a battle's orders can be followed afterwards.
struct panelOrders {
    // -1, or any index outside 0..kMaxUnits-1, leaves every ship and squadron field at its
    // default, so two empty snapshots compare equal.
    std::int32_t ship = -1;
    float course = 0.0f, engines = 0.0f;
    std::uint8_t gunsAllowed = 0, allFree = 0;
    const gameSquad* squad = nullptr;
    std::int32_t formation = 0;
    float squadCourse = 0.0f, squadSpeed = 0.0f;
    float speed = 0.0f;
    std::uint8_t mode = 0;
    // The squadron's ships and whether each keeps her place in the line.
    std::int32_t members = 0;
    // Parallel arrays: entry i of keeps belongs to the ship id in entry i of member; only the
    // first members entries are filled.
    std::int16_t member[gameSquad::kMaxMembers] = {};
    std::uint8_t keeps[gameSquad::kMaxMembers] = {};

    // Game speed and the bottom-panel mode are read whatever the focus; ship fields only for an
    // in-range index; squadron fields only when squadOf returns a squadron.
    explicit panelOrders(std::int32_t focused) : ship(focused) {
        speed = gameSpeed;
        mode = navigationMode;
        if (ship < 0 || ship >= kMaxUnits) return;
        const cGameOneUnitData& u = gameUnits[ship];
        course = u.physics.courseOrder;
        engines = u.devices.engineTelegraph;
        gunsAllowed = u.gunnery.gunFire;
        allFree = u.gunnery.allWeaponsFree;
        squad = squadOf(ship);
        if (!squad) return;
        formation = squad->formation;
        squadCourse = squad->course;
        squadSpeed = squad->speed;
        // A negative count gives 0 members and a count above kMaxMembers is cut to it, so the copy
        // below stays inside member and keeps.
        members = std::clamp<std::int32_t>(squad->count, 0, gameSquad::kMaxMembers);
        for (int i = 0; i < members; ++i) {
            member[i] = squad->members[i];
            const bool valid = member[i] >= 0 && member[i] < kMaxUnits;
            // An out-of-range member id is recorded with keeps 0 rather than indexing gameUnits
            // with it.
            keeps[i] = valid ? gameUnits[member[i]].tactic.inSquad : 0;
        }
    }
};

// 180 divided by pi: multiplies a course in radians into degrees for the log, so 1.5708 logs as
// 90.0.
constexpr float kDegrees = 57.29578f;

// Compares the snapshots taken before and after one message and writes one log line per field that
// differs, each with the new value. For example, a click that moves engines from 0.5 to 1 logs
// "order: ship 3 engines 1.0" and nothing else.
void logChanges(const panelOrders& a, const panelOrders& b) {
    if (a.speed != b.speed) sysFiles.logPrintf("order: game speed %g\n", double(b.speed));
    if (a.mode != b.mode) sysFiles.logPrintf("order: bottom panel %d\n", b.mode);
    // When the focus moved, the two ship records describe different ships, so comparing them would
    // log changes nobody ordered; game speed and mode above are still logged.
    if (a.ship != b.ship || b.ship < 0) return;
    if (a.course != b.course)
        sysFiles.logPrintf("order: ship %d course %.1f\n", b.ship, double(b.course * kDegrees));
    if (a.engines != b.engines)
        sysFiles.logPrintf("order: ship %d engines %.1f\n", b.ship, double(b.engines));
    if (a.gunsAllowed != b.gunsAllowed)
        sysFiles.logPrintf("order: ship %d guns allowed %d\n", b.ship, b.gunsAllowed);
    if (a.allFree != b.allFree) sysFiles.logPrintf("order: ship %d all weapons free %d\n", b.ship, b.allFree);
    // Squadron fields are compared only when both snapshots hold the same non-null squadron.
    if (!b.squad || a.squad != b.squad) return;
    if (a.formation != b.formation) sysFiles.logPrintf("order: squadron formation %d\n", b.formation);
    // The course goes through wrapAngle2Pi before the degree conversion; the ship course above is
    // logged as stored.
    if (a.squadCourse != b.squadCourse)
        sysFiles.logPrintf("order: squadron course %.1f\n",
                           double(wrapAngle2Pi(b.squadCourse, false) * kDegrees));
    if (a.squadSpeed != b.squadSpeed)
        sysFiles.logPrintf("order: squadron speed %.2f\n", double(b.squadSpeed));
    // A row's toggle takes its ship out of the line or gives her back (the line may close up behind her).
    for (int i = 0; i < b.members; ++i)
        for (int j = 0; j < a.members; ++j)
            if (a.member[j] == b.member[i] && a.keeps[j] != b.keeps[i])
                sysFiles.logPrintf("order: ship %d keeps formation %d\n", b.member[i], b.keeps[i]);
}

} // namespace

// Creates every battle panel for the current back-buffer size: the hand-weapon panel 96 pixels in
// from the right edge at the top, the side panels with a top of -1, the bottom panels and the
// minimap anchored on the width and height. The four corner buttons are created at the origin and
// only then moved into place by placeCornerButtons.
void cAppGame::createPanels() {
    const float w = float(backBufferDesc.width), h = float(backBufferDesc.height), top = -1.0f, zero = 0.0f;
    const int x = int(backBufferDesc.width) - 96, y = 0;
    panelHandWeapon.CreateAt(device, &x, &y);
    panelInfoView.Create(device, &zero, &top);
    panelSquadNav.Create(device, &w, &top);
    panelTiming.Create(device, &w, &top);
    squadCommand.Create(device, &w, &h);
    unitControl.Create(device, &w, &h);
    selectMarker.Create(device);
    miniMap.Create(device, w - 96.0f, h - 96.0f, 192.0f, 192.0f);
    // Each pair goes to the button at the same index of corner as Create's third and fourth
    // arguments.
    const float cells[4][2] = {{0.0f, 0.0f}, {512.0f, 160.0f}, {128.0f, 160.0f}, {96.0f, 160.0f}};
    cGameUIbutton* corner[4] = {&exitButton, &menuButton, &soundButton, &videoButton};
    for (int k = 0; k < 4; ++k)
        corner[k]->Create(device, 0.0f, 0.0f, cells[k][0], cells[k][1], 0, true, true, false, "", 0.0f, 0.0f);
    placeCornerButtons();
    // Marks the texts as current: updatePanels calls setPanelTexts only when uiLanguage no longer
    // matches this.
    panelTextLanguage = uiLanguage;
}

// Reloads the texts of the five panels listed and records the language; unitControl and the corner
// buttons are not part of it.
void cAppGame::setPanelTexts() {
    panelInfoView.SetTexts();
    panelSquadNav.SetTexts();
    panelTiming.SetTexts();
    panelHandWeapon.SetTexts();
    squadCommand.SetTexts();
    panelTextLanguage = uiLanguage;
}

// Stacks the corner buttons in 32-pixel cells from the right edge: on a 1024-wide buffer exit sits
// at (992, 0), sound at (992, 32), video at (992, 64) and menu to the left of exit at (960, 0).
void cAppGame::placeCornerButtons() {
    const float w = float(backBufferDesc.width);
    exitButton.SetPosition(w - 32.0f, 0.0f);
    soundButton.SetPosition(w - 32.0f, 32.0f);
    videoButton.SetPosition(w - 32.0f, 64.0f);
    menuButton.SetPosition(w - 64.0f, 0.0f);
}

// After a device reset, brings each panel's device objects back and lays the panels out again for
// the present back-buffer size, with the same anchors createPanels uses; panelInfoView is restored
// but not moved.
void cAppGame::restorePanels() {
    const float w = float(backBufferDesc.width), h = float(backBufferDesc.height), top = -1.0f;
    const int x = int(backBufferDesc.width) - 96, y = 0;
    panelHandWeapon.RestoreD3Dobj(device);
    panelHandWeapon.MoveTo(&x, &y);
    panelInfoView.RestoreD3Dobj(device);
    panelSquadNav.RestoreD3Dobj(device);
    panelTiming.RestoreD3Dobj(device);
    panelSquadNav.Layout(&w, &top);
    panelTiming.Layout(&w, &top);
    squadCommand.Restore(device);
    squadCommand.Layout(&w, &h);
    unitControl.Restore(device);
    unitControl.Layout(&w, &h);
    miniMap.SetPosition(w - 96.0f, h - 96.0f);
    // Each corner button is restored before placeCornerButtons moves it, so the position applies
    // to the restored object.
    for (cGameUIbutton* b : {&exitButton, &menuButton, &soundButton, &videoButton})
        b->Restore();
    placeCornerButtons();
    // An open option window comes back centred on the new size.
    if (soundOptionsOpen) soundOptions.MoveTo(device, w * 0.5f, h * 0.5f);
    if (videoOptionsOpen) videoOptions.MoveTo(device, fontMedium.get(), w * 0.5f, h * 0.5f);
}

// Drops the device objects that must not outlive a device reset; both option windows are
// invalidated whether they are open or not.
void cAppGame::invalidatePanels() {
    for (cGameUIdefPanel* p : std::initializer_list<cGameUIdefPanel*>{&panelHandWeapon, &panelInfoView,
                                                                      &panelSquadNav, &panelTiming})
        p->InvalidateD3Dobj();
    squadCommand.Invalidate();
    unitControl.Invalidate();
    soundOptions.Invalidate();
    videoOptions.Invalidate();
}

void cAppGame::releasePanels() {
    for (cGameUIdefPanel* p : std::initializer_list<cGameUIdefPanel*>{&panelHandWeapon, &panelInfoView,
                                                                      &panelSquadNav, &panelTiming})
        p->DeleteD3Dobj();
    squadCommand.Release();
    unitControl.Release();
    selectMarker.Release();
    miniMap.Release();
    for (cGameUIbutton* b : {&exitButton, &menuButton, &soundButton, &videoButton})
        b->Release();
    soundOptions.Release();
    videoOptions.Release();
}

// Runs once per battle frame. Texts are refreshed first so the panels that sync next show the
// current language; then only the bottom panel that belongs to navigationMode is updated (0 ship
// control, 1 squadron command, neither for any other value).
void cAppGame::updatePanels(float step) {
    if (panelTextLanguage != uiLanguage) setPanelTexts();
    panelHandWeapon.SyncState();
    const bool usable = usableShip(focusedUnit);
    panelInfoView.UpdateButtons(&usable);
    panelSquadNav.SyncState();
    panelTiming.SyncState();
    if (navigationMode == 0) {
        unitControl.SelectShip(&focusedUnit, &step);
    } else if (navigationMode == 1) {
        std::int32_t side = -1, squad = -1;
        // With no valid focus, side and squad go to the squadron panel as -1.
        if (focusedUnit >= 0 && focusedUnit < kMaxUnits) {
            side = gameUnits[focusedUnit].side;
            squad = gameUnits[focusedUnit].squadIndex;
        }
        squadCommand.Update(&side, &squad, &step);
    }
}

// The Y coordinate the log is drawn up from: the top reported by the visible bottom panel of the
// current mode, otherwise the back-buffer height (768 on a 1024x768 buffer).
std::int32_t cAppGame::panelLogBaseY() const {
    if (navigationMode == 0 && unitControl.visible) return unitControl.logBaseY;
    if (navigationMode == 1 && squadCommand.visible) return squadCommand.logBaseY;
    return std::int32_t(backBufferDesc.height);
}

// The snapshot has to be taken before routing, since the handlers change orders and focus in
// place; nothing is logged for a message no panel used.
bool cAppGame::routePanelMouse(const plat::window::Message& msg) {
    const panelOrders before(focusedUnit);
    const bool used = routePanelMouseTo(msg);
    if (used) logChanges(before, panelOrders(focusedUnit));
    return used;
}

// Offers the message to the controls in a fixed order and stops at the first that takes it; the
// exit, menu, sound and video buttons end routing at once, while the other panels are tried only
// while used is still false.
bool cAppGame::routePanelMouseTo(const plat::window::Message& msg) {
    const int x = msg.x, y = msg.y;
    if (exitButton.HandleMouse(msg, x, y, &mouseOverUi)) {
        // The exit button is hidden and its click cleared before the close request, so it does not
        // fire again on a later message.
        exitButton.visible = exitButton.clicked = 0;
        requestClose();
        return true;
    }
    // The hand-weapon panel's answer is kept in used, but the corner buttons below still see the
    // message either way.
    bool used = panelHandWeapon.HandleMouse(msg, &x, &y, &mouseOverUi);
    if (menuButton.HandleMouse(msg, x, y, &mouseOverUi)) {
        askLeaveBattle();
        return true;
    }
    if (soundButton.HandleMouse(msg, x, y, &mouseOverUi)) {
        openBattleOptions(true);
        return true;
    }
    if (videoButton.HandleMouse(msg, x, y, &mouseOverUi)) {
        openBattleOptions(false);
        return true;
    }
    // A press on a corner button is the button's before it clicks: the scene would hold a button whose
    // release the corner button then takes.
    for (const cGameUIbutton* b : {&exitButton, &menuButton, &soundButton, &videoButton})
        if (b->visible && b->pointerInside) used = true;
    // -1 in either value means the info panel asked for no view switch and no camera switch.
    int mode = -1, cameraSwitch = -1;
    // The panel flips the view's switch itself; the switch is made whole (camera, markers) from where it was.
    const std::uint8_t viewBefore = unitStateView, cameraViewBefore = gameCamera.stateViewMode;
    if (!used && panelInfoView.OnClick(msg, &x, &y, &mouseOverUi, &mode, &focusedUnit, &cameraSwitch)) {
        used = true;
        if (mode >= 0) {
            // The panel has already flipped both view flags; putting them back first lets
            // setUnitStateView make the whole switch from the state it left.
            unitStateView = viewBefore;
            gameCamera.stateViewMode = cameraViewBefore;
            setUnitStateView(mode);
        }
        if (cameraSwitch >= 0) {
            // Logged as its key's switch is.
            const battleInputLog changes(*this);
            throwCameraSwitch(cameraSwitch);
        }
        // OnClick may have changed focusedUnit through its pointer, so the buttons are recomputed
        // for the ship now focused.
        const bool usable = usableShip(focusedUnit);
        panelInfoView.UpdateButtons(&usable);
    }
    int step = 0;
    if (!used && panelSquadNav.OnClick(msg, &x, &y, &mouseOverUi, &step)) {
        used = true;
        // The sign of step picks the direction passed to cycleSelection; zero means the click
        // moved nothing.
        if (step != 0) cycleSelection(false, step < 0);
    }
    if (!used && panelTiming.HandleMouse(msg, &x, &y, &mouseOverUi)) used = true;
    // As in updatePanels, only the bottom panel of the current navigation mode gets clicks.
    if (!used && navigationMode == 0 && unitControl.OnClick(msg, &x, &y, &mouseOverUi)) used = true;
    if (!used && navigationMode == 1 && squadCommand.OnClick(msg, &x, &y, &mouseOverUi)) used = true;
    // Whole wheel notches only: integer division turns twice kWheelDelta into 2 and anything
    // smaller than one notch into 0.
    const int wheel =
        msg.kind == plat::window::MessageKind::MouseWheel ? msg.wheel / plat::window::kWheelDelta : 0;
    if (!used && miniMap.HandleMouse(msg, x, y, wheel, &mouseOverUi)) used = true;
    // Any order taken can change what the four side panels show, so all of them refresh, whichever
    // control used the message.
    if (used) {
        panelInfoView.RefreshButtons();
        panelTiming.RefreshButtons();
        panelSquadNav.RefreshButtons();
        panelHandWeapon.RefreshButtons();
    }
    return used;
}

// Only a release does anything here, and each button is cleared only if the battle had recorded it
// as down.
void cAppGame::letGoOfSceneButton(const plat::window::Message& msg) {
    if (msg.kind != plat::window::MessageKind::ButtonUp) return;
    // The scene's drag ends without acting: it was let go over something else.
    if ((msg.button & plat::window::kButtonLeft) && leftButtonDown)
        mouseButtonHeld = leftButtonDown = frameSelecting = 0;
    if ((msg.button & plat::window::kButtonRight) && rightButtonDown) mouseButtonHeld = rightButtonDown = 0;
    if ((msg.button & plat::window::kButtonMiddle) && middleButtonDown) {
        mouseButtonHeld = middleButtonDown = 0;
        // Releasing the middle button ends mouse camera control in binocular mode, unless the zoom
        // key still holds it.
        if (gameCamera.binocularMode && !zoomKeyDown) mouseCameraControl(false);
    }
}

// Opens one option window at a time: with a window already open or no device, nothing happens. The
// new window is centred, e.g. at (512, 384) on a 1024x768 buffer.
void cAppGame::openBattleOptions(bool sound) {
    if (battleOptionsOpen || !device) return;
    const float x = float(backBufferDesc.width) * 0.5f, y = float(backBufferDesc.height) * 0.5f;
    if (sound) {
        soundOptions.Create(device, &x, &y);
        soundOptions.shown = 1;
        soundOptions.done = 0;
        soundOptions.UpdateControls();
        soundOptionsOpen = 1;
    } else {
        videoOptions.Create(device, fontMedium.get(), &x, &y);
        videoOptions.shown = 1;
        videoOptions.done = 0;
        videoOptions.UpdateControls();
        videoOptionsOpen = 1;
    }
    battleOptionsOpen = 1;
    sysFiles.logPrintf("view: %s options\n", sound ? "sound" : "video");
}

// Feeds the message to whichever option window is open, the sound window first if both flags are
// set; with neither open the leftover battleOptionsOpen flag is cleared.
void cAppGame::routeBattleOptionsMouse(const plat::window::Message& msg) {
    using plat::window::MessageKind;
    const int x = msg.x, y = msg.y;
    bool used = false;
    if (soundOptionsOpen) {
        used = soundOptions.OnClick(msg, x, y, &mouseOverUi, &uiDragging);
        if (used) soundOptions.UpdateControls();
    } else if (videoOptionsOpen) {
        used = videoOptions.OnClick(msg, x, y, &mouseOverUi, &uiDragging);
        if (used) videoOptions.UpdateControls();
    } else {
        battleOptionsOpen = 0;
    }
    const bool isLeft = (msg.button & plat::window::kButtonLeft) != 0;
    const bool isRight = (msg.button & plat::window::kButtonRight) != 0;
    const bool isMiddle = (msg.button & plat::window::kButtonMiddle) != 0;
    // A release lets go of its button whoever takes it: a drag begun on the battle and ended on the
    // screen would otherwise leave the button held for the battle when the screen closes.
    letGoOfSceneButton(msg);
    // A message the open window used ends here; when it also set done, the window is released and
    // all three flags are cleared together.
    if (used) {
        // Chooses the window by the same sound-first rule as the branches above.
        cGameUIoptionWindow& open = soundOptionsOpen ? static_cast<cGameUIoptionWindow&>(soundOptions)
                                                     : static_cast<cGameUIoptionWindow&>(videoOptions);
        if (open.done) {
            open.done = open.shown = 0;
            // The video screen stores its own settings.
            if (soundOptionsOpen) {
                saveSettings(kSettingsSound);
                soundOptions.Release();
            } else {
                videoOptions.Release();
            }
            battleOptionsOpen = soundOptionsOpen = videoOptionsOpen = 0;
            sysFiles.logPrintf("view: options closed\n");
        }
        return;
    }
    // Not the screen's: the held buttons stay as they are for when it closes.
    switch (msg.kind) {
    case MessageKind::MouseMove:
        // The drag end follows the pointer only while the left or right button is held for the
        // battle; the last position is kept on every move.
        if (mouseButtonHeld && (leftButtonDown || rightButtonDown)) dragEnd[0] = float(x), dragEnd[1] = float(y);
        lastMouseX = x, lastMouseY = y;
        break;
    case MessageKind::ButtonDown:
        // Records presses the window did not take as the battle's own, at most one button per
        // message with left tried first; only a left press starts a drag at the pointer.
        if (isLeft && !leftButtonDown) {
            mouseButtonHeld = leftButtonDown = 1;
            dragStart[0] = float(x), dragStart[1] = float(y);
        } else if (isRight && !rightButtonDown) {
            mouseButtonHeld = rightButtonDown = 1;
        } else if (isMiddle && !middleButtonDown) {
            mouseButtonHeld = middleButtonDown = 1;
        }
        break;
    case MessageKind::ButtonUp:
    case MessageKind::MouseWheel:
        break;
    default:
        // Every other kind of message puts edgeScroll back to the saved values.
        edgeScroll[0] = edgeScrollSaved[0], edgeScroll[1] = edgeScrollSaved[1];
        break;
    }
}
