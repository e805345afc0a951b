// Device visuals: drawing by level of detail, the shadow pass and damage holes.
#include "common/engine/cGameCamera.h"
#include "common/engine/gameModelLod.h"
#include "common/ships/cUnitDeviceVisual.h"
#include "common/ships/unitDrawState.h"

// Distance only ever raises the requested level: at least 1, 2 past the first distance of the pair
// and 3 past the second; binocular mode reads the second pair of lodDistances. For example, with d
// between the two distances and level 0, the level becomes 2. A level already at 3 stays 3.
void cUnitDeviceVisual::render(plat::gfx::Device* device, int level, float d, bool opaque, bool, bool) {
    if (hidden || !model) return;
    const unitDrawState& s = unitDraw;
    // Sub-mode 2 (weapons) does not count: the devices keep their distance levels there.
    const bool viewMode = s.unitStateView && (s.showCompartments || s.showDevices || s.showArmour);
    if (!viewMode) {
        const float* pair = gameCamera.binocularMode ? lodDistances + 2 : lodDistances;
        if (d > pair[1] && level < 3)
            level = 3;
        else if (d > pair[0] && level < 2)
            level = 2;
        else if (level < 1)
            level = 1;
    }
    // The final flag is true only when the draw state's passKind is 1.
    model->Render(device, level, false, opaque, true, true, true, s.passKind == 1);
}

void cUnitDeviceVisual::renderShadow(plat::gfx::Device* device, int level, bool opaque, bool drawCrew,
                                     cUnitCrew* crew) {
    if (hidden || !model) return;
    model->RenderLod(device, level, false, opaque, true);
    // Crew shadows are skipped when the device is destroyed, when drawCrew is false or when no
    // crew is given. Only slots that are both visible and alive draw a figure.
    if (destroyed || !drawCrew || !crew) return;
    for (const cUnitCrewSlot& slot : crewSlots)
        if (slot.visible && slot.alive)
            crew->drawFigureShadow(device, slot.member,
                                   *reinterpret_cast<const plat::dx::Matrix*>(slot.matrix));
}

void cUnitDeviceVisual::addHole(const plat::dx::Vector3& point, const plat::dx::Vector3&, float radius,
                                std::uint8_t holeKind) {
    // A holeKind of 4 or more is dropped. The point is taken into the model's own space by
    // inverseLocalMatrix before the hole is added.
    if (!model || holeKind >= 4) return;
    model->AddHole(plat::dx::Vec3TransformCoord(point, inverseLocalMatrix), radius, holeKind);
}
