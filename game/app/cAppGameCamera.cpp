// The battle camera's three ways besides the free camera: riding on the focused ship's camera points, the
// binocular view along the cursor and the unit-state view; the per-frame framing of its subject, and the
// state view's markers at the ship's hit marks.
#include "game/app/cAppGame.h"

#include "common/core/cSysFiles.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/gameModelLod.h"
#include "common/sea/cBbdSystem.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/libWeapons.h"
#include "platform/gfx/Device.h"
#include "platform/window/Window.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace dx = plat::dx;

namespace {

bool validShip(int ship) {
    return ship >= 0 && ship < std::clamp(unitCount, 0, kMaxUnits);
}

dx::Vector3 aimPoint(const cGameOneUnitData& u) {
    float p[3];
    u.getCameraTarget(p);
    return {p[0], p[1], p[2]};
}

float halfLength(const cGameOneUnitData& u) {
    return 0.5f * (u.physics.length > 0.0f ? u.physics.length : u.physics.hullLength);
}

bool sameVector(const dx::Vector3& a, const dx::Vector3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// How far off the views put the horizon they look at: within the far plane of the wide view, whatever the
// weather's visibility makes of the camera's reach.
float horizonReach() {
    return 0.9f * gameCamera.presets[0].farPlane;
}

// Where the line from a point along a direction first enters a ship's model box (hull, houses, funnels and
// masts), in metres; negative when it misses or starts inside.
float lineEntersShipBox(const cGameOneUnitData& u, const dx::Vector3& from, const dx::Vector3& along) {
    if (!u.active || !u.model || !u.model->model || !u.model->model->roots[0]) return -1.0f;
    const gameMeshFrame* root = u.model->model->roots[0];
    const dx::Vector3 lo = root->boxCorners[0], hi = root->boxCorners[6];
    const dx::Vector3 o = dx::Vec3TransformCoord(from, u.inverseWorldMatrix);
    const dx::Vector3 d = dx::Vec3TransformNormal(along, u.inverseWorldMatrix);
    const float os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z}, los[3] = {lo.x, lo.y, lo.z},
                his[3] = {hi.x, hi.y, hi.z};
    float enter = 0.0f, leave = FLT_MAX;
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
        inside = inside && os[k] >= los[k] && os[k] <= his[k];
        if (ds[k] == 0.0f) {
            if (os[k] < los[k] || os[k] > his[k]) return -1.0f;
            continue;
        }
        float t0 = (los[k] - os[k]) / ds[k], t1 = (his[k] - os[k]) / ds[k];
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0), leave = std::min(leave, t1);
        if (enter > leave) return -1.0f;
    }
    return inside ? -1.0f : enter * vec3Length(d);
}

// How many times the per-frame update may start again: each restart drops a mode, so a few suffice.
constexpr int kMaxRestarts = 4;

constexpr float kDegrees = 57.29578f;

} // namespace

void cAppGame::loadCameraMatrices() {
    if (!device) return;
    device->SetTransform(plat::gfx::TS_VIEW, &gameCamera.view);
    device->SetTransform(plat::gfx::TS_PROJECTION, &gameCamera.projection);
}

void cAppGame::toggleFollowCamera() {
    if (unitStateView) return;
    if (validShip(focusedUnit) && !gameUnits[focusedUnit].physics.isSinking &&
        gameUnits[focusedUnit].cameraPointCount > 0) {
        cGameOneUnitData& u = gameUnits[focusedUnit];
        if (!gameCamera.followMode) {
            gameCamera.SetViewPreset(2, true);
            u.currentCameraPoint = 0;
            lookOutFromCameraPoint();
        } else {
            const float h = u.physics.height;
            const dx::Vector3 old = gameCamera.eye;
            dx::Vector3 v = old - gameCamera.target;
            v.y = 0.0f;
            v = vec3Normalize(v);
            dx::Vector3 eye = old + v * 100.0f;
            eye.y = 5.0f * h;
            // The pulled-back eye looks down at the place on board it left, not at its own foot: the next
            // frame's framing moves eye and look-at point together onto the ship.
            const dx::Vector3 target{old.x, h, old.z};
            gameCamera.SetViewPreset(0, false);
            gameCamera.SetView(eye, target, gameCamera.up);
        }
        loadCameraMatrices();
        return;
    }
    if (gameCamera.followMode) gameCamera.SetViewPreset(0, true);
}

void cAppGame::lookOutFromCameraPoint() {
    if (!validShip(focusedUnit)) return;
    const cGameOneUnitData& u = gameUnits[focusedUnit];
    if (u.cameraPointCount <= 0) return;
    const dx::Vector3 local = u.cameraPoints[std::clamp(u.currentCameraPoint, 0, u.cameraPointCount - 1)];
    const dx::Vector3 eye = dx::Vec3TransformCoord(local, u.worldMatrix);
    // Away from the ship along her length: over the bow from a place forward of her middle, over the stern
    // from one abaft it, so that her funnels and houses do not fill the view as they did when the eye kept
    // looking at her middle. The look-at point lies on the sea at the edge of the view's reach: the horizon
    // stands in the middle.
    dx::Vector3 along = dx::Vec3TransformNormal({0.0f, 0.0f, local.z < 0.0f ? -1.0f : 1.0f}, u.worldMatrix);
    along.y = 0.0f;
    along = vec3Normalize(along);
    if (dx::Vec3LengthSq(along) == 0.0f) return;
    const float reach = horizonReach();
    const dx::Vector3 target{eye.x + along.x * reach, 0.0f, eye.z + along.z * reach};
    gameCamera.SetView(eye, target, gameCamera.up);
}

void cAppGame::setUnitStateView(int mode) {
    if (mode <= 0) {
        if (unitStateView) {
            unitStateView = 0;
            gameCamera.stateViewMode = 0;
            gameCamera.lookAtFocused = 1;
            bbdMarkers.Clear();
            gameCamera.SetViewPreset(0, true);
            loadCameraMatrices();
        }
    } else {
        const int sub = mode > 4 ? 1 : mode;
        for (int k = 0; k < 4; ++k)
            stateViewModes[k] = k == sub - 1;
        if (!unitStateView) {
            unitStateView = 1;
            bbdMarkers.Clear();
            gameCamera.SetViewPreset(4, true);
            gameCamera.stateViewMode = 1;
            loadCameraMatrices();
        }
        if (validShip(targetUnit) && gameUnits[targetUnit].nearView) {
            const dx::Vector3 p = aimPoint(gameUnits[targetUnit]);
            if (!sameVector(p, gameCamera.target)) gameCamera.SetView(gameCamera.eye, p, gameCamera.up);
        }
    }
    const bool usable = focusedUnit >= 0;
    panelInfoView.UpdateButtons(&usable);
}

void cAppGame::mouseCameraControl(bool on) {
    const bool following = gameCamera.followMode != 0;
    if (on) {
        dx::Vector3 direction, origin;
        gameCamera.GetPickRay(direction, origin, float(lastMouseX), float(lastMouseY));
        const dx::Vector3 far = origin + vec3Normalize(direction) * 100000000.0f;
        dx::Vector3 p;
        if (!gameCamera.IntersectPlane(p, far)) return;
        savedLookAt[0] = gameCamera.target.x, savedLookAt[1] = gameCamera.target.y,
        savedLookAt[2] = gameCamera.target.z;
        // The glasses go to the ship under the cursor beyond three cables, or else to the horizon on the
        // cursor's bearing: the far point of a ray below the horizon lies under the sea, and a ship nearer
        // (the own one above all, which every ray from on board meets) shows only her plates. A ship is
        // under the cursor where the ray meets her box: a ray between her funnels and masts is on her too.
        int ship = -1;
        float nearest = FLT_MAX;
        for (int i = 0; i < std::clamp(unitCount, 0, kMaxUnits); ++i) {
            const float d = lineEntersShipBox(gameUnits[i], origin, direction);
            if (d > 555.6f && d < nearest) nearest = d, ship = i;
        }
        const dx::Vector3 eye = gameCamera.eye;
        if (ship >= 0) {
            p = aimPoint(gameUnits[ship]);
        } else {
            dx::Vector3 bearing{p.x - eye.x, 0.0f, p.z - eye.z};
            if (dx::Vec3LengthSq(bearing) < 1.0f) bearing = {gameCamera.forward.x, 0.0f, gameCamera.forward.z};
            bearing = vec3Normalize(bearing);
            const float reach = horizonReach();
            if (dx::Vec3LengthSq(bearing) > 0.0f) p = {eye.x + bearing.x * reach, 0.0f, eye.z + bearing.z * reach};
        }
        // Nearer than three cables there is nothing to look at through glasses.
        if (vec3Length(p - gameCamera.eye) <= 555.6f) return;
        plat::window::showCursor(false);
        gameCamera.SetViewPreset(following ? 3 : 1, false);
        gameCamera.SetView(gameCamera.eye, p, gameCamera.up);
        gameCamera.Zoom(0.0f);
        loadCameraMatrices();
        binocularMask.SetRect({0.0f, 0.0f}, {float(backBufferDesc.width), float(backBufferDesc.height)},
                              true);
        binocularOn = 1;
        return;
    }
    plat::window::showCursor(true);
    gameCamera.SetViewPreset(following ? 2 : 0, false);
    gameCamera.SetView(gameCamera.eye, {savedLookAt[0], savedLookAt[1], savedLookAt[2]}, gameCamera.up);
    loadCameraMatrices();
    binocularOn = 0;
}

void cAppGame::updateCameraView() {
    cGameCamera& cam = gameCamera;
    const dx::Vector3 E = cam.eye, A = cam.target;
    dx::Vector3 eye = E, look = A;
    for (int restart = 0; restart <= kMaxRestarts; ++restart) {
        if (unitStateView) {
            if (!validShip(focusedUnit)) {
                bbdMarkers.Clear();
                return;
            }
            const cGameOneUnitData& u = gameUnits[focusedUnit];
            const dx::Vector3 p = aimPoint(u);
            if (framedUnit == focusedUnit) {
                const float h = halfLength(u);
                cam.inspectionPoint.x = std::clamp(cam.inspectionPoint.x, -h, h);
                cam.inspectionPoint.z = std::clamp(cam.inspectionPoint.z, -h, h);
                look = p + cam.inspectionPoint;
                eye = E + dx::Vector3{look.x - A.x, 0.0f, look.z - A.z};
            } else {
                framedUnit = focusedUnit;
                cam.inspectionPoint = {0.0f, 0.0f, 0.0f};
                look = p;
                eye = E;
            }
            edgeScroll[0] = edgeScroll[1] = 0.0f;
            if (dx::Vec3LengthSq(eye - look) > 250000.0f) cam.Zoom(0.1f);
            if (!sameVector(eye, cam.eye) || !sameVector(look, cam.target)) cam.SetView(eye, look, cam.up);
            updateMarkers();
            return;
        }
        if (cam.binocularMode) {
            if (!cam.followMode || !validShip(focusedUnit)) return;
            const cGameOneUnitData& u = gameUnits[focusedUnit];
            if (!u.active || u.physics.isSinking || u.cameraPointCount <= 0) {
                cam.followMode = 0;
                continue;
            }
            framedUnit = focusedUnit;
            if (cam.lookAtFocused && !u.hasValidEnemyTarget()) cam.lookAtFocused = 0;
            return;
        }
        if (focusedUnit < 0) {
            cam.SetViewPreset(0, true);
            return;
        }
        if (!validShip(focusedUnit) || !gameUnits[focusedUnit].active) {
            const int before = focusedUnit;
            cycleSelection(false, false);
            if (focusedUnit != before && validShip(focusedUnit) && gameUnits[focusedUnit].active) continue;
            focusedUnit = -1;
            if (edgeScroll[0] != 0.0f || edgeScroll[1] != 0.0f)
                cam.Pan(edgeScroll[0] * frameTimeSmoothed, edgeScroll[1] * frameTimeSmoothed);
            return;
        }
        cGameOneUnitData& u = gameUnits[focusedUnit];
        if (cam.followMode) {
            if (u.physics.isSinking || u.cameraPointCount <= 0) {
                cam.followMode = 0;
                continue;
            }
            framedUnit = focusedUnit;
            const int k = std::clamp(u.currentCameraPoint, 0, u.cameraPointCount - 1);
            eye = dx::Vec3TransformCoord(u.cameraPoints[k], u.worldMatrix);
            const int t = u.fireControl.target;
            if (cam.lookAtTarget && validShip(t) && gameUnits[t].active) {
                look = gameUnits[t].position;
            } else {
                if (cam.lookAtTarget) cam.lookAtTarget = 0;
                look = A + (eye - E);
            }
        } else if (cam.lookAtFocused) {
            if (cam.lookAtTarget) {
                const int t = u.fireControl.target;
                if (!validShip(t) || t == focusedUnit || !gameUnits[t].active) {
                    cam.lookAtTarget = 0;
                    continue;
                }
                const dx::Vector3 p = aimPoint(gameUnits[t]);
                if (cam.moveWithShip) {
                    const dx::Vector3 over{u.position.x, 100.0f, u.position.z};
                    eye = p + vec3Normalize(over - p) * vec3Length(E - p);
                }
                look = p;
            } else {
                const dx::Vector3 p = aimPoint(u);
                if (cam.moveWithShip) {
                    if (framedUnit == focusedUnit) {
                        eye = E + (p - A);
                    } else {
                        framedUnit = focusedUnit;
                        eye = E;
                    }
                } else {
                    framedUnit = -1;
                }
                look = p;
            }
        } else {
            if (edgeScroll[0] != 0.0f || edgeScroll[1] != 0.0f)
                cam.Pan(edgeScroll[0] * frameTimeSmoothed, edgeScroll[1] * frameTimeSmoothed);
            return;
        }
        // The eye is kept out of hulls: a box the eye is in pushes it out.
        if (!cam.binocularMode && !cam.followMode && !unitStateView) {
            dx::Vector3 push{0.0f, 0.0f, 0.0f};
            bool any = false;
            for (int i = 0; i < std::clamp(unitCount, 0, kMaxUnits); ++i) {
                const cGameOneUnitData& s = gameUnits[i];
                dx::Vector3 v;
                if (!s.active || !s.isPointInHullBox(&eye, &v)) continue;
                push = any ? (push + v) * 0.5f : v;
                any = true;
            }
            eye = eye - push;
        }
        if (!sameVector(eye, cam.eye) || !sameVector(look, cam.target)) cam.SetView(eye, look, cam.up);
        return;
    }
}

void cAppGame::logCameraView() {
    const cGameCamera& cam = gameCamera;
    const dx::Matrix& p = cam.projection;
    // The planes and the field of view as the projection matrix holds them (left-handed, depth 0..1).
    const float nearPlane = p._33 != 0.0f ? -p._43 / p._33 : 0.0f;
    const float farPlane = p._33 != 1.0f ? -p._43 / (p._33 - 1.0f) : 0.0f;
    const float fieldOfView = p._22 > 0.0f ? 2.0f * std::atan(1.0f / p._22) * kDegrees : 0.0f;
    const float down = -std::asin(std::clamp(cam.forward.y, -1.0f, 1.0f)) * kDegrees;
    // The ship whose box the view's middle line meets first, the one the eye is in aside.
    int middle = -1;
    float nearest = FLT_MAX;
    for (int i = 0; i < std::clamp(unitCount, 0, kMaxUnits); ++i) {
        const float d = lineEntersShipBox(gameUnits[i], cam.eye, cam.forward);
        if (d >= 0.0f && d < nearest) nearest = d, middle = i;
    }
    int inside = -1;
    for (int i = 0; i < std::clamp(unitCount, 0, kMaxUnits) && inside < 0; ++i) {
        dx::Vector3 push;
        if (gameUnits[i].active && gameUnits[i].isPointInHullBox(&cam.eye, &push)) inside = i;
    }
    sysFiles.logPrintf("view: camera preset %d, near %.5g m, far %.5g m, field of view %.1f deg, eye %.1f m "
                       "above the sea, looking %.1f deg down, ship %d in the middle, eye in the hull box of "
                       "ship %d\n",
                       int(cam.currentPreset), double(nearPlane), double(farPlane), double(fieldOfView),
                       double(cam.eye.y), double(down), middle, inside);
}

void cAppGame::updateMarkers() {
    bbdMarkers.Clear();
    if (!validShip(focusedUnit)) return;
    const cGameOneUnitData& u = gameUnits[focusedUnit];
    const bool armour = stateViewModes[3] != 0;
    auto calibreSize = [](const cUnitHitMark& m) {
        return weaponLib.getShell(std::uint32_t(m.shellType)).calibre * 0.001f;
    };
    auto throughShown = [&](const cUnitHitMark& m) {
        return m.wentThrough && (m.armourStruck != 0) == armour;
    };
    for (const cUnitHitMark& m : u.physics.hitMarks) {
        if (m.damage < 0.01f) continue;
        const dx::Vector3 p = dx::Vec3TransformCoord({m.point[0], m.point[1], m.point[2]}, u.worldMatrix);
        if (m.shellType == 0) {
            if (throughShown(m)) bbdMarkers.AddAt(p, m.size, armour ? '4' : '5');
        } else if (armour ? m.armourStruck != 0 : (!m.armourStruck && m.burst)) {
            const char kind = armour ? (m.wentThrough ? '/' : '6') : '3';
            bbdMarkers.AddAt(p, calibreSize(m) * (armour ? 1.0f : 2.0f), std::uint8_t(kind));
        }
    }
    for (const cUnitWeapon& w : u.weapons) {
        for (const cUnitHitMark& m : w.hitMarks) {
            if (!throughShown(m)) continue;
            // As the marks are drawn: with the part they struck.
            const dx::Matrix frame = dx::MatrixMultiply(w.markFrame(m.first > 0, m.second), u.worldMatrix);
            const dx::Vector3 p = dx::Vec3TransformCoord({m.point[0], m.point[1], m.point[2]}, frame);
            if (m.shellType == 0)
                bbdMarkers.AddAt(p, m.size, armour ? '4' : '5');
            else
                bbdMarkers.AddAt(p, calibreSize(m), armour ? '/' : '-');
        }
    }
}
