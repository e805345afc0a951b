// The battle's keyboard: game speed, camera, selection, the orders and fire permissions of the selected
// ships, the display switches and the weather.
#include "game/app/cAppGame.h"

#include "game/app/battleInputLog.h"

#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cRenderStates.h"
#include "common/gunnery/mountMath.h"
#include "common/sea/cGameEnvironment.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameCalendar.h"
#include "common/ships/gameSide.h"
#include "game/ui/gameHandWeapon.h"

#include <algorithm>
#include <cmath>

namespace dx = plat::dx;
using plat::window::Key;
using plat::window::Message;
using plat::window::MessageKind;

namespace {

// One knot, the step the speed arrows use.
constexpr float kKnot = 0.5144445f;
constexpr float kCourseStep = 0.19634955f; // pi / 16

int battleSlots() {
    return std::clamp(unitCount, 0, kMaxUnits);
}

bool validShip(int ship) {
    return ship >= 0 && ship < battleSlots();
}

// Calls f on each active, selected ship in slot order; a selected ship that is inactive is
// skipped.
template <class F> void forEachSelected(F&& f) {
    for (int i = 0; i < battleSlots(); ++i)
        if (gameUnits[i].active && gameUnits[i].selected) f(gameUnits[i]);
}

void toggle(std::uint8_t& flag) {
    flag = !flag;
}

// Below 1 the ladder goes in tenths: kept on whole tenths so that it meets 0 and 1 exactly.
float onTenths(float v) {
    // Example: 0.30000001 becomes 0.3. Values of 1 or more pass unchanged.
    return v < 1.0f ? std::round(v * 10.0f) * 0.1f : v;
}

// The squadron of the lowest-index active, selected ship in one; null when none is.
gameSquad* firstSelectedSquad() {
    for (int i = 0; i < battleSlots(); ++i) {
        const cGameOneUnitData& u = gameUnits[i];
        // Ships in no squadron, or with a side or squadron index outside the tables, are skipped.
        if (!u.active || !u.selected || u.squadIndex < 0) continue;
        if (u.side < 0 || u.side >= gameSide::kSides || u.squadIndex >= gameSide::kMaxSquads) continue;
        return &gameSides[u.side].squads[u.squadIndex];
    }
    return nullptr;
}

// The wave vector is horizontal and as long as wavePower. A direction of 0 points along +z.
void updateWaveVector() {
    cGameEnvironment& e = gameEnvironment;
    e.waveVector[0] = std::sin(e.waveDirection) * e.wavePower;
    e.waveVector[1] = 0.0f;
    e.waveVector[2] = std::cos(e.waveDirection) * e.wavePower;
}

void windSpeedBy(float delta, float floor, float step) {
    cGameEnvironment& e = gameEnvironment;
    const float old = e.windSpeed;
    e.windSpeedTarget = old;
    e.windSpeed = floor > 0.0f ? (old > 1.2f ? old - 1.0f : floor) : old + delta;
    e.wavePowerTarget = 0.75f * old;
    e.wavePower = 0.75f * e.windSpeed;
    e.UpdateWind(step);
}

// Wind and waves turn together by the same angle, and their targets keep the old directions.
void windTurnBy(float angle, float step) {
    cGameEnvironment& e = gameEnvironment;
    e.windDirectionTarget = e.windDirection;
    e.waveDirectionTarget = e.waveDirection;
    e.windDirection += angle;
    e.waveDirection += angle;
    e.UpdateWind(step);
}

} // namespace

float cAppGame::speedUp(float speed) {
    if (speed < 0.5f) return onTenths(speed + 0.1f);
    if (speed < 1.0f) return onTenths(speed + 0.5f);
    if (speed < 8.0f) return std::min(8.0f, speed * 2.0f);
    return speed;
}

// The ladder down halves from 8 to 1, then 1 becomes 0.5, then 0.4 and so on down to 0.1, which
// becomes 0. The 1e-4 keeps a 0.1 carrying rounding error from stepping to a tiny value above
// zero.
float cAppGame::speedDown(float speed) {
    if (speed > 1.0f) return speed * 0.5f;
    if (speed > 0.5f) return onTenths(speed - 0.5f);
    if (speed > 0.1f + 1e-4f) return onTenths(speed - 0.1f);
    // The step below the slowest speed is the pause.
    return 0.0f;
}

void cAppGame::refreshShipWindow() {
    if (!validShip(focusedUnit)) return;
    // The window is refreshed only when the focused ship is active and selected.
    if (gameUnits[focusedUnit].active && gameUnits[focusedUnit].selected) {
        const std::int32_t ship = focusedUnit;
        unitControl.RefreshShip(&ship);
    }
}

// Handles battle keys. Key releases come first: Shift, Ctrl (which also sets the turn rate to 0),
// and Z, which leaves binoculars unless the middle button holds them.
void cAppGame::handleBattleKeys(const Message& msg) {
    const battleInputLog changes(*this);
    if (msg.kind == MessageKind::KeyUp) {
        if (msg.key == Key::LeftShift || msg.key == Key::RightShift) shiftDown = 0;
        if (msg.key == Key::LeftControl || msg.key == Key::RightControl) {
            ctrlDown = 0;
            gameCamera.AddTurnRate(0.0f);
        }
        if (msg.key == Key::Z && gameCamera.binocularMode && !middleButtonDown) {
            zoomKeyDown = 0;
            mouseCameraControl(false);
        }
        return;
    }
    // A question on the screen holds the keys until it is answered, as an option screen does.
    if (msg.kind != MessageKind::KeyDown || battleOptionsOpen || messageBox.isOpen()) return;
    const bool shift = shiftDown != 0, ctrl = ctrlDown != 0, none = !shift && !ctrl;
    cGameCamera& cam = gameCamera;
    const bool freeCamera = !unitStateView && !cam.binocularMode;
    switch (msg.key) {
    case Key::Escape:
        // Leaving the battle is asked first; the answer ends it.
        askLeaveBattle();
        return;
    case Key::Space:
        // Space fires the hand weapon along the cursor ray, only in arcade mode and only while no
        // frame, target pick or squadron join is under way.
        if (ArcadeMode && !frameSelecting && !targetPickMode && !squadJoinMode) {
            dx::Vector3 direction, origin;
            cam.GetPickRay(direction, origin, float(lastMouseX), float(lastMouseY));
            if (ArcadeMode) handWeapon.Fire(&direction, &origin);
        }
        return;
    case Key::Home:
        // Ctrl steps the speed ladder; otherwise Home and End zoom, five times as far with Shift.
        if (ctrl)
            gameSpeed = speedUp(gameSpeed);
        else
            cam.Zoom(shift ? 0.5f : 0.1f);
        return;
    case Key::End:
        if (ctrl)
            gameSpeed = speedDown(gameSpeed);
        else
            cam.Zoom(shift ? -0.5f : -0.1f);
        return;
    case Key::Pause:
        // Any speed other than 0 becomes 0, and 0 becomes 1.
        gameSpeed = gameSpeed == 0.0f ? 1.0f : 0.0f;
        return;
    case Key::S:
        if (shift && ctrl) toggle(wireframeView);
        return;
    case Key::W:
        if (shift && ctrl) toggle(seaVisible);
        return;
    case Key::F:
        if (shift && ctrl)
            toggle(ShowParticles);
        else if (shift)
            toggle(ShowFog);
        return;
    case Key::R:
        if (shift && ctrl)
            toggle(ShowReflection);
        else if (ctrl)
            forEachSelected([](cGameOneUnitData& u) { u.finishReloads(); });
        return;
    case Key::T:
        if (none) {
            forEachSelected([](cGameOneUnitData& u) {
                // Only ships with usable tubes toggle torpedo fire. The ship window then shows the
                // focused ship's new state.
                if (u.gunnery.usableTubes) toggle(u.gunnery.torpedoFire);
            });
            refreshShipWindow();
        } else if (shift && ctrl) {
            toggle(wireframeView);
            const bool on = wireframeView != 0;
            renderStates.SetWireframe(on);
        }
        return;
    case Key::A:
        if (none) {
            forEachSelected([](cGameOneUnitData& u) {
                if (u.gunnery.usableGuns) toggle(u.gunnery.gunFire);
            });
            refreshShipWindow();
        } else if (ctrl && !shift) {
            // Ctrl+A adds every active own ship to the selection without moving the focus.
            for (int i = 0; i < battleSlots(); ++i)
                if (gameUnits[i].active && gameUnits[i].side == playerSide) gameUnits[i].selected = 1;
        }
        return;
    case Key::G:
        if (!none) return;
        // Target pick toggles only for a focused ship with weapons, and leaving it clears
        // targetUnit.
        if (validShip(focusedUnit))
            targetPickMode = gameUnits[focusedUnit].weapons.empty() ? 0 : !targetPickMode;
        else
            targetPickMode = 0;
        if (!targetPickMode) targetUnit = -1;
        refreshShipWindow();
        return;
    case Key::Z:
        // As the middle button: no binoculars over the unit-state view, whose preset they would replace.
        if (!cam.binocularMode && !unitStateView) {
            zoomKeyDown = 1;
            mouseCameraControl(true);
        }
        return;
    case Key::E:
        if (none) lookTowardEnemy();
        return;
    case Key::U:
        if (shift && ctrl) toggle(drawHulls);
        return;
    case Key::Y:
        if (shift && ctrl) toggle(drawMounts);
        return;
    case Key::O:
    case Key::I: {
        if (!ArcadeMode || shift == ctrl) return;
        const bool back = msg.key == Key::I;
        if (shift)
            handWeapon.NextShell(&back);
        else
            handWeapon.NextWeapon(&back);
        return;
    }
    case Key::PageUp:
    case Key::PageDown:
        // The hit list pages only in the first unit-state sub-mode. Ctrl moves by 15 and plain
        // keys by 1, within 0..9999. Example: Ctrl+PageUp from 20 gives 5, and from 10 gives 0.
        if (!unitStateView || !stateViewModes[0]) return;
        if (msg.key == Key::PageUp)
            infoScroll =
                ctrl ? (infoScroll >= 15 ? infoScroll - 15 : 0) : (infoScroll > 1 ? infoScroll - 1 : 0);
        else
            infoScroll = ctrl ? (infoScroll < 9984 ? std::min(9984, infoScroll + 15) : 9984)
                              : (infoScroll < 9999 ? infoScroll + 1 : 9999);
        buildUnitInfoText();
        return;
    case Key::C:
        toggleFollowCamera();
        return;
    case Key::N:
        // Ctrl+N adds 1 to the wind speed with step 0.01. N alone turns wind and waves by a fixed
        // angle.
        if (ctrl)
            windSpeedBy(1.0f, 0.0f, 0.01f);
        else
            windTurnBy(0.7853982f, 0.01f);
        return;
    case Key::M:
        // Ctrl+M lowers the wind with a floor of 0.2, and M alone turns it the other way, both
        // with a far smaller step.
        if (ctrl)
            windSpeedBy(-1.0f, 0.2f, 0.00001f);
        else
            windTurnBy(-0.7853982f, 0.00001f);
        return;
    case Key::J:
    case Key::K: {
        // J raises and K lowers: with Ctrl the wave power by 1, otherwise the wave direction. The
        // wave vector is then rebuilt from both.
        const float sign = msg.key == Key::J ? 1.0f : -1.0f;
        if (ctrl)
            gameEnvironment.wavePower += sign;
        else
            gameEnvironment.waveDirection += sign * 0.7853982f;
        updateWaveVector();
        return;
    }
    case Key::Tab:
        // Shift+Ctrl+Tab changes sides. Tab cycles, going back with Ctrl, and Shift+Tab alone does
        // nothing.
        if (shift && ctrl)
            changeSides();
        else if (!shift)
            cycleSelection(targetPickMode != 0, ctrl);
        return;
    case Key::Comma:
    case Key::Period:
        cycleSelection(targetPickMode != 0, msg.key == Key::Comma);
        return;
    case Key::LeftBracket:
    case Key::RightBracket: {
        const float sign = msg.key == Key::LeftBracket ? -1.0f : 1.0f;
        if (ctrl) {
            // Ctrl moves the battle calendar by 60, or by 3600 with Shift, and the sun follows the
            // new time.
            battleCalendar.advance(sign * (shift ? 3600.0f : 60.0f));
            gameEnvironment.UpdateSun(battleCalendar.universalTime());
            return;
        }
        // Without Ctrl the brackets step through the focused ship's camera points. This works only
        // in follow mode, with the free camera, on an active ship that is not sinking.
        if (!cam.followMode || !freeCamera || !validShip(focusedUnit)) return;
        cGameOneUnitData& u = gameUnits[focusedUnit];
        if (!u.active || u.physics.isSinking || u.cameraPointCount <= 0) return;
        const int n = u.cameraPointCount;
        // Example with 3 points: going forward from 2 gives 0, and going back from 0 gives 2. An
        // out-of-range index is clamped first.
        u.currentCameraPoint = (std::clamp(u.currentCameraPoint, 0, n - 1) + (sign > 0 ? 1 : n - 1)) % n;
        lookOutFromCameraPoint();
        return;
    }
    case Key::Num0:
        if (none) {
            // Key 0 gives each selected ship a speed step of 0 and reports a stop. With a modifier
            // it falls through to digitKey, which ignores key 0.
            const float step = 0.0f;
            forEachSelected([&](cGameOneUnitData& u) {
                u.changeSpeedOrder(&step);
                shipOrdered(u.ownIndex, leaderSpeed::stop, false);
            });
            return;
        }
        break;
    case Key::Up:
    case Key::Down:
    case Key::Left:
    case Key::Right:
        arrowKey(msg.key, shift, ctrl);
        return;
    case Key::F1:
    case Key::F2:
    case Key::F3:
    case Key::F4: {
        // F1 to F4 give modes 1 to 4. Pressing the key of the sub-mode already shown closes the
        // view.
        const int mode = 1 + int(msg.key) - int(Key::F1);
        if (unitStateView && stateViewModes[mode - 1])
            setUnitStateView(0);
        else
            setUnitStateView(mode);
        return;
    }
    case Key::F5:
    case Key::F6:
    case Key::F7:
    case Key::F8:
        throwCameraSwitch(int(msg.key) - int(Key::F5));
        return;
    case Key::F9:
        if (ctrl)
            toggle(statsPageShown);
        else
            toggle(ShowMarkers);
        return;
    case Key::F10:
        toggle(ArcadeMode);
        return;
    case Key::F11:
        if (ctrl) {
            // Ctrl+F11 steps the debug target view through indices 0..7 and turns it off after 7.
            if (debugTargetViewOn) {
                if (++debugTargetViewIndex >= 8) debugTargetViewOn = debugTargetViewIndex = 0;
            } else {
                debugTargetViewOn = 1;
                debugTargetViewIndex = 0;
            }
        } else {
            // F11 switches between navigation modes 0 and 1; any other mode becomes 0.
            navigationMode = navigationMode == 0 ? 1 : 0;
        }
        return;
    default:
        break;
    }
    // Keys not handled above, and Num0 with a modifier, reach digitKey.
    digitKey(msg.key, shift, ctrl);
}

// F5 to F8 give switches 0 to 3. None of them works in the unit-state view or with binoculars.
void cAppGame::throwCameraSwitch(int k) {
    cGameCamera& cam = gameCamera;
    if (unitStateView || cam.binocularMode) return;
    switch (k) {
    case 0:
        // Follow mode comes with its view: the on-board preset and a point to look from, and back.
        toggleFollowCamera();
        break;
    case 1:
        toggle(cam.moveWithShip);
        break;
    case 2:
        // Before lookAtTarget flips while the camera moves with the ship, the view is aimed at the
        // focused ship at her physics height.
        if (cam.lookAtTarget && cam.moveWithShip && validShip(focusedUnit) && gameUnits[focusedUnit].active) {
            const cGameOneUnitData& u = gameUnits[focusedUnit];
            cam.SetView(cam.eye, {u.position.x, u.physics.height, u.position.z}, cam.up);
        }
        toggle(cam.lookAtTarget);
        break;
    case 3:
        toggle(cam.lookAtFocused);
        break;
    default:
        break;
    }
}

// Digit keys toggle fire permissions for the selected ships. They are ignored in the unit-state
// view, with no focused ship, or with Shift. Ctrl+1 to Ctrl+9 toggle tubes 0 to 8 where the tube
// is usable and present.
void cAppGame::digitKey(Key key, bool shift, bool ctrl) {
    if (unitStateView || focusedUnit < 0 || shift) return;
    if (key < Key::Num1 || key > Key::Num9) return;
    const int digit = int(key) - int(Key::Num0);
    if (ctrl) {
        const int tube = digit - 1;
        forEachSelected([&](cGameOneUnitData& u) {
            if (u.gunnery.usableTube[tube] && u.gunnery.tubePresent[tube]) toggle(u.gunnery.tubeFire[tube]);
        });
        return;
    }
    // Without Ctrl, only keys 1 to 3 count.
    if (digit > 3) return;
    // Key 1 is the third group (the lightest guns), key 3 the first.
    const int group = 3 - digit;
    forEachSelected([&](cGameOneUnitData& u) {
        if (u.gunnery.usableGunClass[group] && u.gunnery.hasGunClass[group])
            toggle(u.gunnery.gunGroupFire[group]);
    });
}

// In navigation mode 1 the arrows give orders to the squadron of the first selected ship that is
// in one. In mode 0 they give orders to the selected ships themselves. Any other mode ignores
// them.
void cAppGame::arrowKey(Key key, bool shift, bool ctrl) {
    if (navigationMode == 1) {
        gameSquad* squad = firstSelectedSquad();
        if (!squad) return;
        switch (key) {
        case Key::Up:
            squad->setSpeed(squad->speed + kKnot);
            break;
        case Key::Down:
            // Speed never goes below 0: from 0.3, Down gives 0.
            squad->setSpeed(squad->speed > kKnot ? squad->speed - kKnot : 0.0f);
            break;
        case Key::Right:
            // The course steps by kCourseStep and is kept in range by wrapPi. Shift has no effect
            // in this mode.
            squad->course = mountmath::wrapPi(squad->course + kCourseStep);
            break;
        default:
            squad->course = mountmath::wrapPi(squad->course - kCourseStep);
            break;
        }
        squad->changed = 1;
        return;
    }
    if (navigationMode != 0) return;
    if (ctrl) {
        // Bow, port, starboard, stern.
        const int sector = key == Key::Up ? 0 : key == Key::Left ? 1 : key == Key::Right ? 2 : 3;
        forEachSelected([&](cGameOneUnitData& u) {
            if (u.gunnery.usableTubeDirection[sector] && u.gunnery.hasTubeDirection[sector])
                toggle(u.gunnery.torpedoSectorFire[sector]);
        });
        return;
    }
    if (key == Key::Up || key == Key::Down) {
        // Up and Down change the ordered speed by one knot, or by a larger fixed step with Shift.
        const float step = (key == Key::Up ? 1.0f : -1.0f) * (shift ? 257.22223f : kKnot);
        forEachSelected([&](cGameOneUnitData& u) {
            u.changeSpeedOrder(&step);
            shipOrdered(u.ownIndex, leaderSpeed::telegraph, false);
            // The order in force follows the telegraph only at the ship's next step; a second press before
            // it (key repeat, a paused battle) must start from this one, not be lost.
            u.speedOrderFromTelegraph();
        });
    } else {
        // Right steps the course order positively and Left negatively, by 1 step or by 4 with
        // Shift.
        const float steps = (key == Key::Right ? 1.0f : -1.0f) * (shift ? 4.0f : 1.0f);
        forEachSelected([&](cGameOneUnitData& u) {
            u.stepCourseOrder(&steps);
            shipOrdered(u.ownIndex, leaderSpeed::kept, false);
        });
    }
}

// playerSide becomes the side of the first active, afloat ship not already on it, and the first
// such ship of the new side is selected. When no other side qualifies, the side stays and the
// first own ship is selected again.
void cAppGame::changeSides() {
    const int n = battleSlots();
    for (int i = 0; i < n; ++i) {
        const cGameOneUnitData& u = gameUnits[i];
        if (u.active && !u.physics.isSinking && u.side != playerSide) {
            playerSide = std::int8_t(u.side);
            break;
        }
    }
    for (int i = 0; i < n; ++i) {
        const cGameOneUnitData& u = gameUnits[i];
        if (u.active && !u.physics.isSinking && u.side == playerSide) {
            selectUnit(i);
            break;
        }
    }
    buildUnitInfoText();
}

// Points the camera at the focused ship's target, or at her first contact when she has none. In
// follow mode only the aim changes.
void cAppGame::lookTowardEnemy() {
    if (!validShip(focusedUnit) || !gameUnits[focusedUnit].active) return;
    const cGameOneUnitData& f = gameUnits[focusedUnit];
    int t = f.fireControl.target;
    if (t == -1) t = f.getFirstContact();
    if (!validShip(t) || !gameUnits[t].active) return;
    const cGameOneUnitData& target = gameUnits[t];
    cGameCamera& cam = gameCamera;
    if (cam.followMode) {
        cam.SetView(cam.eye, {target.position.x, target.physics.height, target.position.z}, cam.up);
        return;
    }
    const dx::Vector3 ship{f.position.x, f.physics.height, f.position.z};
    // The eye goes to the far side of the ship from the target, at its old horizontal distance and
    // height. Example: ship at x 0, target at x 100, eye 50 away gives eye x -50, so the ship sits
    // in front of the enemy.
    dx::Vector3 away{f.position.x - target.position.x, 0.0f, f.position.z - target.position.z};
    away = vec3Normalize(away);
    const float reach = std::hypot(cam.eye.x - f.position.x, cam.eye.z - f.position.z);
    const dx::Vector3 eye{f.position.x + away.x * reach, cam.eye.y, f.position.z + away.z * reach};
    cam.SetView(eye, ship, cam.up);
}
