// The gun mount's drawing and its damage holes.
#include "common/engine/cGameCamera.h"
#include "common/engine/gameModelLod.h"
#include "common/gunnery/cUnitWeapon.h"

void cUnitWeapon::Render(plat::gfx::Device* device, int level, float squaredDistance, bool opaque,
                         bool fullShading, bool dark) {
    if (hidden || !model) return;
    level = drawLevel(level, squaredDistance, dark);
    model->Render(device, level, false, opaque, true, !dark, fullShading, dark);
}

void cUnitWeapon::RenderLod(plat::gfx::Device* device, int level, bool opaque) {
    if (hidden || !model) return;
    model->RenderLod(device, level, false, opaque, true);
}

void cUnitWeapon::addHole(const plat::dx::Vector3& point, const plat::dx::Vector3&, float size,
                          std::uint8_t kind, bool, bool) {
    if (!model || kind >= 4) return;
    model->AddHole(plat::dx::Vec3TransformCoord(point, inverseMountMatrix), size, kind);
}
