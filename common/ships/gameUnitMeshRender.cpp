// The hull model's drawing in the colour passes and the shadow pass.
#include "common/engine/cRenderStates.h"
#include "common/engine/gameModelLod.h"
#include "common/ships/gameUnitMesh.h"
#include "common/ships/unitDrawState.h"

// Chooses the level and flags by pass, in this order of precedence: a mirror pass, then the unit
// state view, then the ordinary colour pass.
plat::HRESULT gameUnitMesh::Render(plat::gfx::Device* device, const bool* transparent, const void*,
                                   const bool* mirror, const bool* fullShading) {
    if (!model) return plat::E_FAIL;
    // A null flag pointer reads as false, so any of the three may be passed as nullptr.
    const bool t = transparent && *transparent, m = mirror && *mirror, f = fullShading && *fullShading;
    const unitDrawState& s = unitDraw;
    if (m) {
        renderStates.SetClipPlane(lod > 2 && s.passKind != 1, 0);
        // The mirror image uses one level coarser than the hull's own, capped at 3: level 1 draws
        // 2, level 2 draws 3, and level 3 stays 3.
        model->Render(device, lod < 3 ? lod + 1 : 3, false, !t, true, false, f, true);
    } else if (s.unitStateView) {
        model->Render(device, 1, false, !t, true, f, f, false);
    } else {
        renderStates.SetClipPlane(lod > 2, 0);
        model->Render(device, lod, false, !t, true, true, f, false);
    }
    return plat::S_OK;
}

plat::HRESULT gameUnitMesh::RenderLod(plat::gfx::Device* device, const void*, const void*,
                                      const bool* alpha) {
    if (!model) return plat::E_FAIL;
    model->RenderLod(device, lod, false, false, alpha && *alpha);
    return plat::S_OK;
}
