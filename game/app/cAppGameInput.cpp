// The battle's mouse: what the panels leave of a message becomes camera drags, picking of the ship under the
// cursor, selection by click and by frame, target choice, squadron joining, the double-click follow and the
// wheel distance. Picking and selection are shared with the keyboard and the camera.
#include "game/app/cAppGame.h"

#include "common/core/cSysFiles.h"
#include "game/app/battleInputLog.h"

#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cHitList.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameSide.h"
#include "common/ships/gameSquad.h"
#include "common/ships/targetChoice.h"
#include "common/core/coreUtils.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace dx = plat::dx;
using plat::window::Message;
using plat::window::MessageKind;

namespace {

int battleSlots() {
    return std::clamp(unitCount, 0, kMaxUnits);
}

bool validShip(int ship) {
    return ship >= 0 && ship < battleSlots();
}

bool hasMounts(const cGameOneUnitData& u) {
    return !u.weapons.empty();
}

// The device range of a client pixel.
float deviceX(float x, float width) {
    return (2.0f * x - width) / width;
}
float deviceY(float y, float height) {
    return -(2.0f * y - height) / height;
}

} // namespace

// Returns false when the ship is out of range, inactive or not in view, and then leaves hit and
// distance untouched. Otherwise it returns true, with hit telling whether the ray from the last
// mouse position met her, and distance holding hits[0]. Callers must check both the result and hit
// before they read distance.
bool cAppGame::pickUnitAtCursor(int ship, bool* hit, float* distance) {
    if (!validShip(ship)) return false;
    cGameOneUnitData& u = gameUnits[ship];
    if (!u.active || !u.inView) return false;
    *hit = false;
    dx::Vector3 direction, origin;
    // The ray is built from lastMouseX/Y, so callers refresh those before picking, as the mouse
    // handlers below do.
    gameCamera.GetPickRay(direction, origin, float(lastMouseX), float(lastMouseY));
    const float length = 1.7014117e38f;
    const bool sort = true, keepLocal = false;
    cHitList hits(128);
    if (u.intersectRay(&length, &direction, &origin, &hits, &sort, &keepLocal) && hits.count > 0) {
        *hit = true;
        *distance = hits[0].distance;
    }
    return true;
}

// Gives the index of the nearest ship, of any side, whose hull the cursor ray meets, or -1 when
// none is hit. Only a strictly smaller distance replaces the best, so a tie keeps the lower index.
int cAppGame::pickRayHull() {
    int best = -1;
    float nearest = FLT_MAX;
    for (int i = 0; i < battleSlots(); ++i) {
        bool hit = false;
        float d = FLT_MAX;
        if (pickUnitAtCursor(i, &hit, &d) && hit && d < nearest) {
            nearest = d;
            best = i;
        }
    }
    return best;
}

// Makes the ship the only selected and the focused one. Her own fire-control target becomes
// targetUnit, so the shown target matches hers. Invalid indices change nothing.
void cAppGame::selectUnit(int ship) {
    if (!validShip(ship)) return;
    // The whole gameUnits array is cleared, not only the first battleSlots() entries.
    for (cGameOneUnitData& u : gameUnits)
        u.selected = 0;
    focusedUnit = ship;
    targetUnit = gameUnits[ship].fireControl.target;
    gameUnits[ship].selected = 1;
}

// Sets both the fire-control target and the player's target. Invalid ships and ships without
// weapons are left as they are.
void cAppGame::setUnitTarget(int ship, int target) {
    if (!validShip(ship)) return;
    if (!hasMounts(gameUnits[ship])) return;
    // Herself or a ship of her side is never her target (-1 clears it).
    if (target != -1 && !mayTarget(gameUnits[ship], target)) return;
    cUnitFireControl& fc = gameUnits[ship].fireControl;
    fc.target = fc.playerTarget = target;
}

// Tab, comma and period walk the selection. In navigation mode 0 they step through ships: own
// ships for the selection, enemy ships when targets is set. In mode 1 they step through the
// squadron leaders of the player's side. back reverses the direction.
void cAppGame::cycleSelection(bool targets, bool back) {
    const int n = battleSlots();
    if (n <= 0) return;
    // The next slot from start that passes the test, wrapping; -1 when the walk came back to the start.
    auto stepFrom = [&](int start, auto&& accept) {
        // Example with n 4, start 2, going forward: slots 3, 0 and 1 are tried, then reaching 2
        // ends the walk with -1. A start of -1 begins at 0 going forward or at n-1 going back, and
        // the k bound ends that walk.
        int i = start;
        for (int k = 0; k <= n; ++k) {
            i = back ? (i <= 0 ? n - 1 : i - 1) : (i + 1 >= n ? 0 : i + 1);
            if (i == start) return -1;
            if (accept(gameUnits[i])) return i;
        }
        return -1;
    };
    if (navigationMode == 0) {
        // The found enemy becomes the target of every active selected ship through setUnitTarget,
        // so ships it refuses keep their old target.
        if (targets) {
            const int found = stepFrom(
                targetUnit, [](const cGameOneUnitData& u) { return u.active && u.side != playerSide; });
            if (found < 0) return;
            for (int i = 0; i < n; ++i) {
                cGameOneUnitData& u = gameUnits[i];
                if (u.active && u.selected) setUnitTarget(i, found);
            }
            // targetUnit moves to the found enemy even when setUnitTarget refused every selected
            // ship.
            targetUnit = found;
        } else {
            const int found = stepFrom(
                focusedUnit, [](const cGameOneUnitData& u) { return u.active && u.side == playerSide; });
            if (found < 0) return;
            selectUnit(found);
            buildUnitInfoText();
        }
        return;
    }
    // Any navigation mode other than 0 and 1, or a player side outside the side table, does
    // nothing.
    if (navigationMode != 1 || playerSide < 0 || playerSide >= gameSide::kSides) return;
    gameSide& side = gameSides[playerSide];
    const int squads = std::min<int>(side.squadCount, gameSide::kMaxSquads);
    if (squads <= 1) return;
    // leaderOf gives the leader's index when she is active, afloat and flagged as leader. It gives
    // -1 when she can't lead now, so the walk goes on, and -2 when the stored leader index is out
    // of range, which stops the walk.
    auto leaderOf = [&](int squad) {
        const int l = side.squads[squad].leader;
        if (!validShip(l)) return -2; // no leader: the search ends
        const cGameOneUnitData& u = gameUnits[l];
        return u.active && !u.physics.isSinking && u.squadLeader ? l : -1;
    };
    // With no focused ship, the first squadron in index order with a usable leader is selected.
    // Here both -1 and -2 are simply skipped.
    if (focusedUnit < 0) {
        for (int s = 0; s < squads; ++s) {
            const int l = leaderOf(s);
            if (l >= 0) {
                selectUnit(l);
                return;
            }
        }
        return;
    }
    if (!validShip(focusedUnit)) return;
    // The walk starts from the focused ship's own squadron. A ship in no squadron (-1), or with an
    // index beyond squads, ends it.
    const int start = gameUnits[focusedUnit].squadIndex;
    if (start < 0 || start >= squads) return;
    int s = start;
    // Example with 3 squadrons, starting at 1 and going forward: squadrons 2 and then 0 are tried,
    // and coming back to 1 ends the walk with no change.
    for (int k = 0; k < squads; ++k) {
        s = back ? (s <= 0 ? squads - 1 : s - 1) : (s + 1 >= squads ? 0 : s + 1);
        if (s == start) return;
        const int l = leaderOf(s);
        if (l == -2) return;
        if (l >= 0) {
            selectUnit(l);
            return;
        }
    }
}

void cAppGame::askLeaveBattle() {
    // While a message box is showing, a second request does nothing.
    if (messageBox.isOpen()) return;
    openMessageBox(getUIText(257), 1, messageBoxLeaveBattle);
}

// Moves the focused ship into targetUnit's squadron. Nothing happens for invalid or identical
// ships, for a target whose side or squadron index lies outside the tables, or for a focused ship
// already in that squadron.
void cAppGame::joinFocusedToTargetSquad() {
    if (!validShip(focusedUnit) || !validShip(targetUnit) || focusedUnit == targetUnit) return;
    cGameOneUnitData& f = gameUnits[focusedUnit];
    const cGameOneUnitData& t = gameUnits[targetUnit];
    if (t.side < 0 || t.side >= gameSide::kSides || t.squadIndex < 0 || t.squadIndex >= gameSide::kMaxSquads)
        return;
    gameSquad& squad = gameSides[t.side].squads[t.squadIndex];
    if (squad.findMember(focusedUnit) >= 0) return;
    // A ship is a member of one squadron at a time: it leaves the one it is in first.
    if (gameSquad* old = squadOf(focusedUnit)) old->removeShip(focusedUnit);
    // squadIndex follows only a successful add, shown by a non-negative result.
    if (squad.addUnit(focusedUnit) >= 0) f.squadIndex = t.squadIndex;
}

void cAppGame::handleBattleMouse(const Message& msg) {
    // changes snapshots the state now; its destructor runs at every return and logs what this
    // message changed.
    const battleInputLog changes(*this);
    const float width = float(backBufferDesc.width), height = float(backBufferDesc.height);
    const bool shift = shiftDown != 0;
    switch (msg.kind) {
    case MessageKind::ButtonDown:
        // A press is where the pointer is, even when no move came since the battle began.
        lastMouseX = mouseX;
        lastMouseY = mouseY;
        // A press of a button that is already down is ignored. Left and right presses record
        // dragStart. A left drag becomes a frame once mouseMove sees the pointer far enough away.
        if (msg.button == plat::window::kButtonLeft) {
            if (leftButtonDown) return;
            leftButtonDown = mouseButtonHeld = 1;
            dragStart[0] = float(mouseX), dragStart[1] = float(mouseY);
        } else if (msg.button == plat::window::kButtonRight) {
            if (rightButtonDown) return;
            rightButtonDown = mouseButtonHeld = 1;
            dragStart[0] = float(mouseX), dragStart[1] = float(mouseY);
        } else if (msg.button == plat::window::kButtonMiddle) {
            if (middleButtonDown) return;
            middleButtonDown = mouseButtonHeld = 1;
            // The middle button starts the mouse camera only outside binoculars and outside the
            // unit-state view.
            if (!gameCamera.binocularMode && !unitStateView) mouseCameraControl(true);
        }
        return;
    case MessageKind::DoubleClick: {
        // Only a left double-click outside arcade mode counts; other ones break out to the
        // edge-scroll restore below. Picking the focused ship while not following turns the follow
        // camera on. Hitting no own ship while following turns it off.
        if (msg.button != plat::window::kButtonLeft || ArcadeMode) break;
        int found = -1;
        float nearest = FLT_MAX;
        for (int i = 0; i < battleSlots(); ++i) {
            // On board every ray starts in her own parts: the ship ridden is not what a click there means.
            if (gameUnits[i].side != playerSide || (gameCamera.followMode && i == focusedUnit)) continue;
            bool hit = false;
            float d = FLT_MAX;
            if (pickUnitAtCursor(i, &hit, &d) && hit && d < nearest) nearest = d, found = i;
        }
        if (found >= 0) {
            if (!gameCamera.followMode && found == focusedUnit) toggleFollowCamera();
        } else if (gameCamera.followMode && focusedUnit >= 0) {
            toggleFollowCamera();
        }
        return;
    }
    case MessageKind::ButtonUp:
        if (msg.button == plat::window::kButtonMiddle) {
            if (!middleButtonDown) return;
            middleButtonDown = mouseButtonHeld = 0;
            // Letting go of the middle button leaves the mouse camera only while binoculars are on
            // and Z isn't holding them, so the key keeps its zoom.
            if (gameCamera.binocularMode && !zoomKeyDown) mouseCameraControl(false);
            return;
        }
        if (msg.button == plat::window::kButtonRight) {
            if (!rightButtonDown) return;
            rightButtonDown = mouseButtonHeld = 0;
            dragEnd[0] = float(mouseX), dragEnd[1] = float(mouseY);
            return;
        }
        if (msg.button == plat::window::kButtonLeft) {
            if (!leftButtonDown) return;
            leftButtonUp(shift, width, height);
        }
        return;
    case MessageKind::MouseMove:
        mouseMove(width, height);
        // mouseMove reads the previous position to get its drag deltas, so the current position
        // becomes the previous one only after it.
        lastMouseX = mouseX;
        lastMouseY = mouseY;
        return;
    case MessageKind::MouseWheel:
        // The wheel works only for the free camera. Shift makes the step 15 times larger: a
        // wheelDelta of 1 gives -0.2, or -3 with Shift.
        if (wheelDelta == 0.0f || gameCamera.binocularMode || gameCamera.followMode) return;
        gameCamera.SetDistance(wheelDelta * (shift ? -3.0f : -0.2f));
        return;
    default:
        break;
    }
    // Edge scrolling goes on between mouse moves.
    edgeScroll[0] = edgeScrollSaved[0];
    edgeScroll[1] = edgeScrollSaved[1];
}

// Ends a left click or drag. In turn it tries a frame selection, the target-pick and squadron-join
// confirmations, and then a plain pick of the hull under the cursor. Each of these sets
// pickedUnit, which the final block turns into focus, selection or a target.
void cAppGame::leftButtonUp(bool shift, float width, float height) {
    pickedUnit = -1;
    mouseButtonHeld = leftButtonDown = 0;
    const int n = battleSlots();
    if (frameSelecting) {
        // The frame corners, in device coordinates, are compared with each ship's position
        // projected through viewProj. Taking min and max first makes a drag in any direction work.
        const float x0 = deviceX(std::min(dragStart[0], dragEnd[0]), width),
                    x1 = deviceX(std::max(dragStart[0], dragEnd[0]), width);
        // Screen y grows downwards, device y upwards.
        const float y0 = deviceY(std::max(dragStart[1], dragEnd[1]), height),
                    y1 = deviceY(std::min(dragStart[1], dragEnd[1]), height);
        auto inside = [&](const cGameOneUnitData& u) {
            const dx::Vector3 p = dx::Vec3TransformCoord(u.position, gameCamera.viewProj);
            // The tests are strict, so a ship lying exactly on the frame's edge is outside it.
            return p.x > x0 && p.x < x1 && p.y > y0 && p.y < y1;
        };
        int lastInside = -1;
        for (int i = 0; i < n; ++i) {
            cGameOneUnitData& u = gameUnits[i];
            if (!u.active) continue;
            // In target-pick mode the frame only chooses an enemy in view, the last one in index
            // order, and leaves the selection alone.
            if (targetPickMode) {
                if (u.inView && u.side != playerSide && inside(u)) pickedUnit = i;
                continue;
            }
            // Without Shift every ship is unselected before it is tested. With Shift, ships inside
            // the frame toggle and all others keep their state.
            if (!shift) u.selected = 0;
            if (u.inView && u.side == playerSide && inside(u)) {
                // Without Shift every own ship inside the frame is selected, not only the last one.
                if (shift)
                    u.selected = !u.selected;
                else
                    u.selected = 1;
                lastInside = i;
            }
            if (u.selected) pickedUnit = i;
        }
        // With Shift the focus stays where it was. Without it, the last own ship in the frame
        // becomes focused, together with her target.
        if (!targetPickMode && !shift && lastInside >= 0) {
            focusedUnit = lastInside;
            targetUnit = gameUnits[lastInside].fireControl.target;
        }
    } else if (targetPickMode) {
        if (targetUnit != -1 && focusedUnit != -1) {
            setUnitTarget(focusedUnit, targetUnit);
            targetPickMode = 0;
            targetUnit = -1;
        }
    } else if (squadJoinMode) {
        if (targetUnit != -1 && focusedUnit != -1) joinFocusedToTargetSquad();
        squadJoinMode = 0;
        targetUnit = -1;
    } else if (!unitStateView) {
        float nearest = FLT_MAX;
        for (int i = 0; i < n; ++i) {
            if ((gameUnits[i].side == playerSide) == (targetPickMode != 0)) continue;
            bool hit = false;
            float d = FLT_MAX;
            if (pickUnitAtCursor(i, &hit, &d) && hit && d < nearest) nearest = d, pickedUnit = i;
        }
    }

    if (pickedUnit >= 0) {
        if (targetPickMode) {
            // Picking the focused ship herself only leaves target-pick mode.
            if (pickedUnit == focusedUnit) {
                targetPickMode = 0;
            } else {
                targetUnit = pickedUnit;
                for (int i = 0; i < n; ++i) {
                    cGameOneUnitData& u = gameUnits[i];
                    if (u.active && u.selected) setUnitTarget(i, pickedUnit);
                }
            }
        } else if (!frameSelecting) {
            focusedUnit = pickedUnit;
            targetUnit = gameUnits[pickedUnit].fireControl.target;
            // Shift toggles the clicked ship. If that unselects her, the focus moves to the
            // lowest-index ship still selected, or to -1 when none is.
            if (shift) {
                gameUnits[pickedUnit].selected = !gameUnits[pickedUnit].selected;
                if (!gameUnits[pickedUnit].selected) {
                    focusedUnit = -1;
                    for (int i = 0; i < n; ++i)
                        if (gameUnits[i].selected) {
                            focusedUnit = i;
                            break;
                        }
                }
            } else {
                for (cGameOneUnitData& u : gameUnits)
                    u.selected = 0;
                gameUnits[pickedUnit].selected = 1;
            }
        }
    }
    // The frame ends with the button in every case.
    frameSelecting = 0;
}

// Handles pointer moves. While a button is held they are drags; otherwise they drive edge
// scrolling and the hover picking that target pick, squadron join and the unit-state view depend
// on.
void cAppGame::mouseMove(float width, float height) {
    if (mouseButtonHeld) {
        if (leftButtonDown) {
            dragEnd[0] = float(mouseX), dragEnd[1] = float(mouseY);
            // This is the distance summed over both axes in pixels. A drag of 20 across and 15
            // down gives 35, over the 32 that starts a frame; smaller moves stay a click.
            const float d = std::fabs(dragEnd[0] - dragStart[0]) + std::fabs(dragEnd[1] - dragStart[1]);
            if (!unitStateView && d > 32.0f) {
                selectionFrame.SetFrame({dragStart[0], dragStart[1]}, {dragEnd[0], dragEnd[1]},
                                        targetPickMode ? 0xFFFF8000u : 0xFFFFFF00u);
                frameSelecting = 1;
            } else if (unitStateView && d > 5.0f) {
                const float dx = float(mouseX - lastMouseX), dy = float(lastMouseY - mouseY);
                if (dx == 0.0f && dy == 0.0f) return;
                const float reach = vec3Length(gameCamera.target - gameCamera.eye);
                gameCamera.inspectionPoint -= (gameCamera.up * dy + gameCamera.right * dx) * (reach * 0.001f);
                gameCamera.lookAtFocused = 0;
            }
            return;
        }
        // Deltas are fractions of the back buffer: a 100-pixel move on an 800-wide buffer gives dx
        // 0.125.
        const float dx = float(mouseX - lastMouseX) / width, dy = float(lastMouseY - mouseY) / height;
        if (dx == 0.0f && dy == 0.0f) return;
        // followMode is set to 1 only for the Orbit call, and its previous value is then put back.
        auto binocularTurn = [&] {
            const std::uint8_t follow = gameCamera.followMode;
            gameCamera.followMode = 1;
            gameCamera.Orbit(-0.3f * dy, 0.3f * dx, false);
            gameCamera.followMode = follow;
        };
        // A right drag turns the binoculars when they are on. Otherwise, follow mode or a camera
        // not looking at the focused ship orbits at one rate. The remaining cases, including the
        // unit-state view, use reversed pitch and doubled yaw and pass the unit-state flag.
        if (rightButtonDown) {
            if (gameCamera.binocularMode)
                binocularTurn();
            else if (!unitStateView && (gameCamera.followMode || !gameCamera.lookAtFocused))
                gameCamera.Orbit(-dy, 2.0f * dx, false);
            else
                gameCamera.Orbit(dy, 4.0f * dx, unitStateView != 0);
        } else if (middleButtonDown && gameCamera.binocularMode) {
            binocularTurn();
        }
        return;
    }
    // An edge sets the scroll direction, but leaving the edge doesn't reset it here.
    if (!leftButtonDown && !rightButtonDown && !middleButtonDown) {
        if (mouseAtLeftEdge)
            edgeScroll[0] = -1.0f;
        else if (mouseAtRightEdge)
            edgeScroll[0] = 1.0f;
        if (mouseAtTopEdge)
            edgeScroll[1] = 1.0f;
        else if (mouseAtBottomEdge)
            edgeScroll[1] = -1.0f;
    }
    // What lies under the cursor is looked for where the cursor is now.
    lastMouseX = mouseX;
    lastMouseY = mouseY;
    // In the unit-state view the ray is cast, up to 1000 units long, against the focused ship's
    // parts, and her pickList is refilled on every move.
    if (unitStateView && validShip(focusedUnit)) {
        cGameOneUnitData& u = gameUnits[focusedUnit];
        u.pickList.clear();
        dx::Vector3 direction, origin;
        gameCamera.GetPickRay(direction, origin, float(lastMouseX), float(lastMouseY));
        const float length = 1000.0f;
        // The parts the shown sub-mode names: the mounts (the nearest hit of each) for the weapons, the
        // device models and the hull for the machinery, the hull and the mounts' plates for the armour, the
        // hull alone for the rooms.
        const bool machinery = stateViewModes[2] != 0, weapons = !machinery && stateViewModes[1] != 0,
                   armour = !machinery && !weapons && !stateViewModes[0] && stateViewModes[3] != 0;
        // The sub-modes are checked in a fixed order. If modes 2 and 1 are both set, machinery
        // wins and weapons is false. Armour also needs mode 0 to be off.
        const bool visuals = machinery, mountsOnly = weapons, mountsAll = armour;
        u.intersectRayParts(&length, &direction, &origin, &u.pickList, &visuals, &mountsOnly, &mountsAll);
    } else if (targetPickMode) {
        // targetUnit is cleared on each move. It is set again only for a hull under the cursor
        // that belongs to another side than a valid focused ship and is not sinking.
        targetUnit = -1;
        const int h = pickRayHull();
        if (h != -1 && h != focusedUnit && validShip(focusedUnit) &&
            gameUnits[h].side != gameUnits[focusedUnit].side && !gameUnits[h].physics.isSinking)
            targetUnit = h;
    } else if (squadJoinMode) {
        // Here a hull qualifies only when it is on the focused ship's side and in a squadron.
        targetUnit = -1;
        const int h = pickRayHull();
        if (h != -1 && h != focusedUnit && validShip(focusedUnit) &&
            gameUnits[h].side == gameUnits[focusedUnit].side && gameUnits[h].squadIndex != -1)
            targetUnit = h;
    }
}

namespace {

constexpr float kDegrees = 57.29578f;

// Records the fields the log reports. Target, course and engines come only from a valid focused
// ship, and the squadron fields only when she is in one.
battleInputLog::state snapshot(const cAppGame& app) {
    battleInputLog::state s;
    s.speed = gameSpeed;
    s.focused = app.focusedUnit;
    s.target = validShip(app.focusedUnit) ? gameUnits[app.focusedUnit].fireControl.target : -1;
    if (validShip(app.focusedUnit)) {
        const cGameOneUnitData& u = gameUnits[app.focusedUnit];
        s.course = u.physics.courseOrder;
        s.engines = u.devices.engineTelegraph;
        if (const gameSquad* squad = squadOf(app.focusedUnit)) {
            s.squad = squad;
            s.squadCourse = squad->course;
            s.squadSpeed = squad->speed;
        }
    }
    for (int i = 0; i < battleSlots(); ++i)
        s.selected += gameUnits[i].selected ? 1 : 0;
    // view is the 1-based index of the highest mode that is set, or 0 when the unit-state view is
    // off.
    if (unitStateView)
        for (int k = 0; k < 4; ++k)
            if (stateViewModes[k]) s.view = k + 1;
    s.scroll = app.infoScroll;
    s.follow = gameCamera.followMode;
    s.binocular = gameCamera.binocularMode;
    s.targetPick = targetPickMode;
    s.statsPage = app.statsPageShown;
    s.panel = navigationMode;
    return s;
}

} // namespace

battleInputLog::battleInputLog(const cAppGame& game) : app(game), before(snapshot(game)) {}

// Logs each field that differs from the snapshot taken at construction. Target, course and engines
// are logged only when the focus stayed the same, so a change of focus isn't reported as an order.
// Squadron orders are logged only when both snapshots hold the same squadron.
battleInputLog::~battleInputLog() {
    const state a = before, b = snapshot(app);
    if (a.speed != b.speed) sysFiles.logPrintf("order: game speed %g\n", double(b.speed));
    if (a.panel != b.panel) sysFiles.logPrintf("order: bottom panel %d\n", b.panel);
    if (a.focused != b.focused || a.selected != b.selected)
        sysFiles.logPrintf("input: focused ship %d, %d selected\n", b.focused, b.selected);
    if (a.targetPick != b.targetPick) sysFiles.logPrintf("input: target pick %d\n", b.targetPick);
    if (b.focused >= 0 && a.focused == b.focused && a.target != b.target)
        sysFiles.logPrintf("order: ship %d target %d\n", b.focused, b.target);
    // The orders the arrows and digits give, in the words the panels log them with.
    if (b.focused >= 0 && a.focused == b.focused) {
        if (a.course != b.course)
            sysFiles.logPrintf("order: ship %d course %.1f\n", b.focused, double(b.course * kDegrees));
        if (a.engines != b.engines)
            sysFiles.logPrintf("order: ship %d engines %.1f\n", b.focused, double(b.engines));
    }
    if (b.squad && a.squad == b.squad) {
        if (a.squadCourse != b.squadCourse)
            sysFiles.logPrintf("order: squadron course %.1f\n",
                               double(wrapAngle2Pi(b.squadCourse, false) * kDegrees));
        if (a.squadSpeed != b.squadSpeed)
            sysFiles.logPrintf("order: squadron speed %.2f\n", double(b.squadSpeed));
    }
    if (a.view != b.view) sysFiles.logPrintf("view: unit state %d\n", b.view);
    if (a.scroll != b.scroll) sysFiles.logPrintf("view: hits from %d\n", b.scroll);
    if (a.follow != b.follow) sysFiles.logPrintf("view: follow %d\n", b.follow);
    if (a.binocular != b.binocular) sysFiles.logPrintf("view: binoculars %d\n", b.binocular);
    if (a.statsPage != b.statsPage) sysFiles.logPrintf("view: statistics page %d\n", b.statsPage);
}
