// What a ship draws in each pass (hull, mounts with their crews, device visuals, flags) and its
// device-object steps around device loss.
#include "common/engine/cGameCamera.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/frameStats.h"
#include "common/engine/gameModelLod.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/libWeapons.h"
#include "common/ships/unitDrawState.h"
#include "platform/gfx/Device.h"

namespace dx = plat::dx;

namespace {
// Every failure this file reports uses this one code: an inactive unit in every entry point, and a
// hull that was not drawn or failed in Render.
constexpr plat::HRESULT kInvalidMesh = plat::D3DXERR_INVALIDMESH;

// Mounts and visuals get this one distance for the whole ship. It is squared, so nothing takes a
// root, and it is measured from the ship's position, not from each mount.
float squaredDistanceToEye(const dx::Vector3& p) {
    return dx::Vec3LengthSq(p - gameCamera.eye);
}

// Guns of mount kind 3 stand their crews inside: no figures are drawn for them.
bool showsCrew(const cUnitWeapon& w) {
    // A negative weaponId is clamped to record 0 before the lookup, so the library is never asked
    // for a negative index.
    const weaponRec& rec = weaponLib.getWeapon(std::uint32_t(std::max(w.weaponId, 0)));
    return !(rec.kind == 0 && rec.mountKind == 3);
}
} // namespace

// In the opaque call, mounts and visuals are drawn before the hull; in the transparent call, they
// are drawn after it. A unit out of view draws nothing yet returns S_OK, while an inactive unit
// returns the failure code.
plat::HRESULT cGameOneUnitData::Render(plat::gfx::Device* device, const bool* transparent) {
    if (!active) return kInvalidMesh;
    if (!inView) return plat::S_OK;
    const unitDrawState& s = unitDraw;
    const bool t = transparent && *transparent;
    // Pass kinds 1 and 2 both count as mirrored: the hull is told so, and crewFlag turns false, so
    // no crew figures are drawn in them.
    const bool mirror = s.passKind == 1 || s.passKind == 2;
    const bool crewFlag = !mirror;
    const bool yes = true, no = false;
    // What the mounts, device models and flags draw is counted apart from the hull's share.
    auto counted = [](std::atomic<std::uint32_t>& share, auto&& draw) {
        const std::uint32_t before = frameTriangles.load();
        draw();
        share += frameTriangles.load() - before;
    };
    if (!t) {
        if (s.showMounts && !weapons.empty()) {
            renderStates.SetZ(true, true);
            counted(frameTrianglesWeapons, [&] { renderMounts(device, &yes, &crewFlag); });
        }
        if (!deviceVisuals.empty()) {
            renderStates.SetZ(true, true);
            counted(frameTrianglesDevices, [&] { renderDeviceVisuals(device, &yes, &crewFlag); });
        }
    }
    // This stays the failure code when hulls are hidden or there is no model, even if mounts and
    // visuals were drawn.
    plat::HRESULT result = kInvalidMesh;
    if (s.showHulls && model) {
        result = model->Render(device, &t, nullptr, &mirror, &no);
        if (plat::FAILED(result)) result = kInvalidMesh;
        // Flags are drawn only in the transparent, unmirrored pass outside the unit-state view,
        // and only after the hull has been drawn.
        if (t && !mirror && !s.unitStateView) counted(frameTrianglesFlags, [&] { renderFlags(device); });
    }
    if (t) {
        if (!deviceVisuals.empty()) {
            renderStates.SetZ(true, true);
            counted(frameTrianglesDevices, [&] { renderDeviceVisuals(device, &no, &crewFlag); });
        }
        if (s.showMounts && !weapons.empty()) {
            renderStates.SetZ(true, true);
            counted(frameTrianglesWeapons, [&] { renderMounts(device, &no, &crewFlag); });
        }
    }
    return result;
}

// Crews are requested here (crewFlag true), but drawCrew still needs opaque to be true. The hull
// is drawn last, through RenderLod.
plat::HRESULT cGameOneUnitData::RenderShadow(plat::gfx::Device* device, const void*, const void*, const void*,
                                             const bool* showMounts, const bool* showVisuals,
                                             const bool* opaque) {
    if (!active) return kInvalidMesh;
    const bool yes = true;
    if (showMounts && *showMounts && !weapons.empty()) renderMounts(device, opaque, &yes);
    if (showVisuals && *showVisuals && !deviceVisuals.empty()) renderDeviceVisuals(device, opaque, &yes);
    if (model) model->RenderLod(device, nullptr, nullptr, &yes);
    return plat::S_OK;
}

void cGameOneUnitData::renderMounts(plat::gfx::Device* device, const bool* opaque, const bool* crewFlag) {
    if (!model || !model->model || weapons.empty()) return;
    const unitDrawState& s = unitDraw;
    // A null flag pointer counts as false.
    const bool o = opaque && *opaque, c = crewFlag && *crewFlag;
    auto drawCrew = [&](cUnitWeapon& w, int level, bool shadow) {
        // Crews are drawn only in opaque passes with the crew flag set, at levels below 3, for
        // mounts whose weapon record shows crews.
        if (w.crewSlots.empty() || level >= 3 || !o || !c || !showsCrew(w)) return;
        for (const cUnitCrewSlot& slot : w.crewSlots) {
            if (!slot.visible || !slot.alive) continue;
            // The slot's matrix array is read in place as a matrix; the casualty code reads
            // elements 12 to 14 of the same array as the position.
            const dx::Matrix& m = *reinterpret_cast<const dx::Matrix*>(slot.matrix);
            if (shadow)
                crew.drawFigureShadow(device, slot.member, m);
            else
                crew.drawFigure(device, slot.member, m);
        }
    };
    // Pass 3 ignores distance and selection: every mount is drawn at level 1, and its crew through
    // the shadow figure call.
    if (s.passKind == 3) {
        for (cUnitWeapon& w : weapons) {
            w.RenderLod(device, 1, o);
            drawCrew(w, 1, true);
        }
        return;
    }
    const float d = s.unitStateView || s.showWeapons ? 0.0f : squaredDistanceToEye(position);
    for (cUnitWeapon& w : weapons) {
        if (s.unitStateView) {
            // The unit-state view draws every mount at level 1 at zero distance, with no crews.
            w.Render(device, 1, 0.0f, o, true, s.showWeapons && s.passKind == 1);
            continue;
        }
        // For example, hull lod 2 in pass 1 gives level 3, and hull lod 3 in pass 1 gives 0, so
        // the mount is skipped. A followed selected ship, or showWeapons, forces level 1.
        const int level =
            mountDrawLevel(model->lod, selected && gameCamera.followMode, s.showWeapons, s.passKind);
        if (level == 0) continue;
        w.Render(device, level, d, o, true, s.passKind == 1);
        drawCrew(w, level, false);
    }
}

void cGameOneUnitData::renderDeviceVisuals(plat::gfx::Device* device, const bool* opaque,
                                           const bool* crewFlag) {
    if (!model || !model->model || deviceVisuals.empty()) return;
    const unitDrawState& s = unitDraw;
    const bool o = opaque && *opaque, c = crewFlag && *crewFlag;
    if (s.passKind == 3) {
        for (cUnitDeviceVisual& v : deviceVisuals)
            if (!v.hidden) v.renderShadow(device, 1, o, c, &crew);
        return;
    }
    // One level serves every visual. A result of -1, which comes from the reflection pass when the
    // hull level is above 2, skips them all.
    const int level = visualDrawLevel(model->lod, selected && gameCamera.followMode, s.passKind);
    if (level < 0) return;
    const float d = s.unitStateView ? 0.0f : squaredDistanceToEye(position);
    for (cUnitDeviceVisual& v : deviceVisuals)
        if (!v.hidden) v.render(device, level, d, o, c, false);
}

// Unlike invalidation and restore, this release has no active guard, and it also frees the crew
// figures.
void cGameOneUnitData::DeleteDeviceObjects() {
    for (cUnitWeapon& w : weapons)
        w.releaseVisual();
    for (cUnitDeviceVisual& v : deviceVisuals)
        v.release();
    for (cUnitFlag& f : flags)
        f.Release();
    crew.releaseFigures();
    if (model) model->Release();
}

void cGameOneUnitData::InvalidateDeviceObjects() {
    if (!active) return;
    if (model) model->InvalidateDeviceObjects();
    for (cUnitWeapon& w : weapons)
        if (w.model) w.model->InvalidateD3Dobj();
    for (cUnitDeviceVisual& v : deviceVisuals)
        v.invalidate();
    for (cUnitFlag& f : flags)
        f.InvalidateDeviceObjects();
}

void cGameOneUnitData::RestoreDeviceObjects(plat::gfx::Device* device) {
    if (!active) return;
    // Restore follows the same guard and the same order as invalidation, and skips mounts without
    // a model in both, so each object invalidated there is rebuilt here.
    if (model) model->RestoreDeviceObjects(device);
    for (cUnitWeapon& w : weapons)
        if (w.model) w.model->RestoreD3Dobj(device);
    for (cUnitDeviceVisual& v : deviceVisuals)
        v.restore(device);
    for (cUnitFlag& f : flags)
        f.RestoreDeviceObjects(device);
}
