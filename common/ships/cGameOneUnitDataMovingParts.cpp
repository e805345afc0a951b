// What moves on a ship in view every frame: the hull's level for the camera, the gun mounts and device
// visuals at their frames, the flags in the wind, the screws turning and the rudders laid over.
#include <cmath>

#include "common/engine/gameModelLod.h"
#include "common/sea/cGameEnvironment.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/unitDrawState.h"

namespace dx = plat::dx;

void cGameOneUnitData::updateMovingParts(plat::gfx::Device* device, const float* step, const float* speed) {
    (void)device;
    if (!active || !step || !speed) return;
    const bool frames = model && model->model;

    if (frames) {
        model->updateLod();
        // Read after the update, so the mounts animate the level the hull is drawn at this frame.
        const int level = unitDraw.fullDetail ? 1 : model->lod;
        for (cUnitWeapon& w : weapons) {
            if (w.hidden || !w.shipFrame) continue;
            dx::Matrix m;
            if (!gameMeshFrame::GetMatrix(w.shipFrame, false, m)) {
                // The part of the hull that carried the mount has been shot away.
                w.outOfAction = 1;
                w.hidden = 1;
                w.shipFrame = nullptr;
                continue;
            }
            w.animateModel(m * worldMatrix, level);
        }
    }

    for (cUnitDeviceVisual& v : deviceVisuals) {
        if (v.hidden) continue;
        if (v.placementFrame) {
            dx::Matrix m;
            if (!frames || !gameMeshFrame::GetMatrix(v.placementFrame, false, m)) {
                v.destroyed = 1;
                v.hidden = 1;
                v.placementFrame = nullptr;
                continue;
            }
            v.localMatrix = m;
            v.inverseLocalMatrix = dx::MatrixInverse(m);
        }
        // A visual the hull has no place for stands where the technical data puts it.
        v.update(v.localMatrix * worldMatrix);
    }

    if (inView)
        for (cUnitFlag& f : flags)
            if (f.size > 0.0f) f.simulate(gameEnvironment.windVector, step, speed);

    if (!frames) return;
    gameModelLod& m = *model->model;
    for (const cUnitScrew& s : devices.screws) {
        const float angle = (s.reversed ? -s.shaftSpeed : s.shaftSpeed) * *step;
        // A shaft speed or step that is no number would leave the screw's frames as NaNs for good.
        if (!std::isfinite(angle) || angle == 0.0f) continue;
        const dx::Matrix turn = dx::MatrixRotationZ(angle);
        m.SetPartMatrixAllLods(turn, s.frames[0], s.frames[1], s.frames[2], true, true);
        m.SetPartMatrix(s.frames[3], turn, true, true);
    }
    for (const cUnitRudder& r : devices.rudders) {
        if (!std::isfinite(r.angle)) continue;
        const dx::Matrix lay = dx::MatrixRotationY(r.angle);
        m.SetPartMatrixAllLods(lay, r.frames[0], r.frames[1], r.frames[2], false, true);
        m.SetPartMatrix(r.frames[3], lay, false, true);
    }
}
