// The shells array's meshes (shell, torpedo, shock wave) with their device steps, and its two drawings: the
// battle scene's, and the unit-state view's of the shells near a point.
#include <cmath>

#include "common/engine/XD3DMesh.h"
#include "common/engine/cEffect.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cRenderStates.h"
#include "common/gunnery/cShellsArray.h"

namespace dx = plat::dx;

namespace {

constexpr float kNearBox = 370.4f; // m on each axis around the unit-state view's point

void forEachMesh(cShellsArray& a, void (*step)(std::unique_ptr<XD3DMesh>&, plat::gfx::Device*),
                 plat::gfx::Device* device) {
    for (std::unique_ptr<XD3DMesh>* m : {&a.meshShell, &a.meshTorpedo, &a.meshShockWave})
        if (*m) step(*m, device);
}

// A torpedo turns only about the vertical; a shell is stretched along its flight.
void placeRecord(XD3DMesh& mesh, const cOneShell& s, bool near) {
    if (s.torpedo) {
        mesh.scale = dx::MatrixIdentity();
        mesh.SetRotation(0.0f, s.yaw, 0.0f);
    } else {
        const float length = near ? s.calibre : s.speed0 * 0.001f + 5.0f * s.calibre;
        mesh.scale = dx::MatrixScaling(s.calibre, s.calibre, length);
        mesh.SetRotation(s.pitch, s.yaw, s.roll);
    }
    mesh.placement = dx::MatrixTranslation(s.pos.x, s.pos.y, s.pos.z);
}

} // namespace

void cShellsArray::LoadMeshes(plat::gfx::Device* device) {
    const struct {
        std::unique_ptr<XD3DMesh>* mesh;
        const char* file;
    } meshes[] = {{&meshShell, "shellm.x"}, {&meshTorpedo, "torpedo.x"}, {&meshShockWave, "shkwave.x"}};
    for (const auto& m : meshes) {
        *m.mesh = std::make_unique<XD3DMesh>();
        // A mesh that fails to load stays empty; the drawing passes it over.
        (*m.mesh)->Create(device, m.file, 0, false, "");
    }
}

void cShellsArray::InvalidateDeviceObjects() {
    forEachMesh(
        *this, [](std::unique_ptr<XD3DMesh>& m, plat::gfx::Device*) { m->InvalidateD3Dobj(); }, nullptr);
}

void cShellsArray::RestoreDeviceObjects(plat::gfx::Device* device) {
    forEachMesh(
        *this, [](std::unique_ptr<XD3DMesh>& m, plat::gfx::Device* d) { m->RestoreD3Dobj(d); }, device);
}

void cShellsArray::DeleteDeviceObjects() {
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        shl.count = 0;
        shkW.count = 0;
    }
    forEachMesh(
        *this,
        [](std::unique_ptr<XD3DMesh>& m, plat::gfx::Device*) {
            m->InvalidateD3Dobj();
            m->DeleteD3Dobj();
            m.reset();
        },
        nullptr);
}

void cShellsArray::Render(plat::gfx::Device* device, bool skip) {
    if (skip || !device) return;
    renderStates.SetZ(true, false);
    std::lock_guard<std::recursive_mutex> guard(lock);
    if ((meshShell || meshTorpedo) && effSimple.effect && effSimple.valid) {
        // Shells and torpedoes are lit as the scene's meshes are, through the mesh effect's own technique.
        effSimple.SetTechnique("phong");
        if (effSimple.Begin() != 0) {
            for (std::int32_t i = 0; i < shl.count; ++i) {
                const cOneShell& s = shl[i];
                if (s.shellType <= 0 || !gameCamera.IsPointVisible(s.pos)) continue;
                XD3DMesh* mesh = s.torpedo ? meshTorpedo.get() : meshShell.get();
                if (!mesh) continue;
                placeRecord(*mesh, s, false);
                mesh->Render(device, 1.0f, false, true);
            }
            effSimple.effect->End();
            effSimple.begun = 0;
        }
    }
    if (shkW.count <= 0 || !meshShockWave) return;
    for (std::int32_t i = 0; i < shkW.count; ++i) {
        const cShockWave& w = shkW[i];
        if (!(w.strength > 0.0f) || !gameCamera.IsPointVisible(w.position)) continue;
        meshShockWave->scale = dx::MatrixScaling(w.radius, w.radius, w.radius);
        meshShockWave->SetRotation(0.0f, 0.0f, 0.0f);
        meshShockWave->placement = dx::MatrixTranslation(w.position.x, w.position.y, w.position.z);
        // Faded by what is left of its strength.
        meshShockWave->Render(device, w.strength0 > 0.0f ? w.strength / w.strength0 : 0.0f, false, false);
    }
}

void cShellsArray::RenderNear(plat::gfx::Device* device, const dx::Vector3& point) {
    if (!device) return;
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (std::int32_t i = 0; i < shl.count; ++i) {
        const cOneShell& s = shl[i];
        if (s.shellType <= 0) continue;
        if (std::fabs(s.pos.x - point.x) > kNearBox || std::fabs(s.pos.y - point.y) > kNearBox ||
            std::fabs(s.pos.z - point.z) > kNearBox || !gameCamera.IsPointVisible(s.pos))
            continue;
        XD3DMesh* mesh = s.torpedo ? meshTorpedo.get() : meshShell.get();
        if (!mesh) continue;
        placeRecord(*mesh, s, true);
        mesh->RenderFixed(device, true, true, true, false, 1.0f, -1);
    }
}
