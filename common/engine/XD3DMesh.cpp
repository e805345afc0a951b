// Single meshes of the game: loading through the mesh library, textures per subset, both draw paths.
#include "common/engine/XD3DMesh.h"

#include "common/core/cSysFiles.h"
#include "common/engine/cEffect.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/frameStats.h"
#include "common/engine/libTex.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Effect.h"
#include "platform/gfx/Texture.h"

using plat::HRESULT;
namespace dx = plat::dx;
namespace gfx = plat::gfx;

XD3DMesh::~XD3DMesh() {
    DeleteD3Dobj();
}

dx::Matrix XD3DMesh::worldMatrix() const {
    // The scale applies first and the placement last, so the mesh is scaled and rotated about its
    // own origin and then moved.
    return scale * rotation * placement;
}

cSysD3Dmesh* XD3DMesh::GetSysMesh() {
    // Null when the handle is -1 or has no slot in the library.
    return sysMeshLib.getSlot(sysMeshHandle);
}

void XD3DMesh::SetRotation(float p, float y, float r) {
    pitch = p;
    yaw = y;
    roll = r;
    // The matrix is rebuilt at once; Render rebuilds it from these three angles again before each
    // draw.
    rotation = dx::MatrixRotationYawPitchRoll(yaw, pitch, roll);
}

HRESULT XD3DMesh::Create(gfx::Device* device, const std::string& fileName, int modelFolderType,
                         bool fullLight, const char* overrideTexture) {
    const char* tag = "XD3DMesh::Create";
    std::size_t cut = fileName.find_last_of("/\\");
    // Only the part after the last '/' or '\' names the file for the library. For example,
    // "ui/models/ship.x" gives "ship.x".
    const std::string key = cut == std::string::npos ? fileName : fileName.substr(cut + 1);
    // On success the handle addresses the library slot that every later call goes through.
    HRESULT hr = sysMeshLib.Add2LibFromFile(device, key, modelFolderType, &sysMeshHandle);
    if (plat::FAILED(hr)) {
        const std::string path = sysFiles.uiModelsFolder + key;
        sysFiles.logDxError(tag, hr, "%s - ошибка загрузки ui модели\n", path.c_str());
        return hr;
    }
    const cSysD3Dmesh* slot = sysMeshLib.getSlot(sysMeshHandle);
    const bool override = overrideTexture && *overrideTexture;

    // A mesh without materials is drawn as one subset of a white material without texture.
    std::vector<sysMeshMaterial> source;
    // A slot with no materials is drawn as one white subset.
    if (slot && slot->materialCount > 0) {
        source = slot->materials;
    } else {
        sysMeshMaterial white;
        white.material.Diffuse = white.material.Ambient = white.material.Specular =
            white.material.Emissive = {1, 1, 1, 1};
        white.material.Power = 1.0f;
        source.push_back(white);
    }
    // There is one entry per subset in `materials`, `diffuseTextures` and `normalTextures`, and
    // each draw loop indexes all three with the subset number.
    materialCount = std::uint32_t(source.size());
    materials.assign(materialCount, gfx::Material9{});
    diffuseTextures.assign(materialCount, -1);
    normalTextures.assign(materialCount, -1);
    for (std::uint32_t i = 0; i < materialCount; ++i) {
        materials[i] = source[i].material;
        int diffuse = -1, normal = -1;
        // A subset without a texture name gets "green.tga", or the override, and no normal map, so
        // its normal handle stays -1.
        if (source[i].textureFilename.empty()) {
            texLib.AddTex(device, override ? overrideTexture : "green.tga", diffuse, 0, 0, false, true, 0);
        } else {
            const std::string name = override ? std::string(overrideTexture) : source[i].textureFilename;
            texLib.AddTex(device, name.c_str(), diffuse, 3, 0, false, true, 0);
            // The same name is loaded a second time for the normal map. A failed load leaves that
            // handle at -1, and Render then turns bumps off for the subset.
            texLib.AddTex(device, name.c_str(), normal, 3, 1, false, true, 0);
        }
        diffuseTextures[i] = diffuse;
        normalTextures[i] = normal;
        // The diffuse colour is forced to white and ambient and specular are replaced; emissive
        // and power keep the file's values. Example: with `fullLight` false, ambient becomes 0.75
        // and specular 0.5.
        gfx::Material9& m = materials[i];
        m.Diffuse = {1, 1, 1, 1};
        if (fullLight) {
            m.Ambient = m.Specular = {1, 1, 1, 1};
        } else {
            m.Ambient = {0.75f, 0.75f, 0.75f, 1};
            m.Specular = {0.5f, 0.5f, 0.5f, 1};
        }
    }
    return plat::S_OK;
}

void XD3DMesh::InvalidateD3Dobj() {
    // Only the device copy is dropped. The library slot and textures stay, so RestoreD3Dobj can
    // rebuild it after a reset.
    deviceMesh.reset();
}

HRESULT XD3DMesh::RestoreD3Dobj(gfx::Device* device) {
    deviceMesh.reset();
    const dx::Mesh* source = sysMeshLib.getSysMesh(sysMeshHandle);
    // A handle with no system mesh, for example before Create or after a failed one, cannot be
    // restored.
    if (!source) return plat::E_FAIL;
    return sysDeviceMesh::Create(device, *source, sysDeviceMesh::Layout::PositionNormalTex, true, deviceMesh);
}

void XD3DMesh::DeleteD3Dobj() {
    InvalidateD3Dobj();
    for (int& h : diffuseTextures)
        texLib.Release(h);
    for (int& h : normalTextures)
        texLib.Release(h);
    diffuseTextures.clear();
    normalTextures.clear();
    materials.clear();
    materialCount = 0;
    // Done last, after the textures that were created from the slot's materials are released.
    if (sysMeshHandle != -1) sysMeshLib.Release(&sysMeshHandle);
}

HRESULT XD3DMesh::Render(gfx::Device* device, float value, bool heightTechnique, bool scene) {
    if (!deviceMesh) return plat::E_FAIL;
    cEffect& fx = effSimple;
    // Without the mesh effect there is nothing to draw with.
    if (!fx.effect || !fx.valid) return plat::E_FAIL;
    // Any matrix written straight to `rotation` is replaced here by the one built from the angles.
    rotation = dx::MatrixRotationYawPitchRoll(yaw, pitch, roll);
    const dx::Matrix world = worldMatrix();
    gfx::Effect* e = fx.effect;

    // In the menu path this call picks the technique and opens Begin/End itself. In the scene the
    // caller's technique is already begun, so it is left open.
    if (!scene) {
        fx.SetTechnique(heightTechnique ? "height" : "phong");
        // Begin returns the pass count, and 0 means it could not start.
        if (fx.Begin() == 0) return plat::E_FAIL;
    }
    // The menu screens' technique reads the world matrix too, so it is set in both cases.
    e->SetMatrix(fx.GetParameter("matWorld"), &world);
    fx.SetMatrixViewProj(fx.GetParameter("matWVP"), &world);
    const float menu[4] = {1, 1, 1, 1};
    const float diffuse[4] = {0.745356f, 0.745356f, 0.745356f, 1};
    const float ambient[4] = {0.596285f, 0.596285f, 0.596285f, 1};
    const float specular[4] = {0.298142f, 0.298142f, 0.298142f, 1};
    e->SetVector(fx.GetParameter("fvDiffuse"), scene ? diffuse : menu);
    e->SetVector(fx.GetParameter("fvAmbient"), scene ? ambient : menu);
    e->SetVector(fx.GetParameter("fvSpecular"), scene ? specular : menu);
    e->SetFloat(fx.GetParameter("fSpecularPower"), lighting.lightIntensity);
    // `value` is the alpha in menus and the depth in the scene.
    e->SetFloat(fx.GetParameter("fAlpha"), scene ? 1.0f : value);
    if (scene) e->SetFloat(fx.GetParameter("fDepth"), value);
    e->SetFloatArray(fx.GetParameter("fvFogColor"), lighting.fogColor, 3);
    e->SetFloatArray(fx.GetParameter("fvFogParams"), lighting.fogRange, 2);
    // The lighting and the fog distance need the sun and the eye, which the effect cannot know otherwise.
    e->SetFloatArray(fx.GetParameter("fvSunDirection"), lighting.sunDirection, 3);
    const float eye[3] = {gameCamera.eye.x, gameCamera.eye.y, gameCamera.eye.z};
    e->SetFloatArray(fx.GetParameter("fvEyePosition"), eye, 3);
    renderStates.SetAlphaBlend(true, false, 84);

    e->BeginPass(0);
    // A subset whose diffuse texture is missing is not drawn at all.
    for (std::uint32_t i = 0; i < materialCount; ++i) {
        gfx::Texture* texture = texLib.getTexture(diffuseTextures[i]);
        if (!texture) continue;
        e->SetTexture(fx.GetParameter("texDiffuse"), texture);
        if (scene) {
            gfx::Texture* normal = texLib.getTexture(normalTextures[i]);
            if (normal) e->SetTexture(fx.GetParameter("texNormal"), normal);
            // The flag is set on every scene subset, so a subset without a normal map does not
            // inherit the previous subset's bump setting.
            e->SetBool(fx.GetParameter("blUseBump"), normal != nullptr);
        }
        e->CommitChanges();
        deviceMesh->DrawSubset(device, i);
        ++frameDrawCalls;
    }
    e->EndPass();
    if (!scene) {
        e->End();
        // Cleared by hand after End, so a later Release does not call End again.
        fx.begun = 0;
    }
    return plat::S_OK;
}

HRESULT XD3DMesh::RenderFixed(gfx::Device* device, bool opaquePass, bool blendPassA, bool blendPassB,
                              bool emissive, float alpha, int overrideTexture) {
    if (!deviceMesh || !device) return plat::E_FAIL;
    const dx::Matrix world = worldMatrix();
    device->SetTransform(gfx::TS_WORLD, &world);
    // Example: with intensity 0.5, an emissive mesh gets k = 0.8 × 0.5 + 0.2 = 0.6, so a black
    // scene still lights it at 0.2.
    const float k = emissive ? 0.8f * lighting.lightIntensity + 0.2f : lighting.lightIntensity;

    // The lit material of a textured subset.
    auto litMaterial = [&](std::uint32_t i) {
        gfx::Material9 m = materials[i];
        // An emissive subset uses white colours, with emissive at half of k, instead of its own
        // material. Otherwise only the alpha channels are scaled.
        if (emissive) {
            m.Diffuse = m.Ambient = m.Specular = {1, 1, 1, alpha};
            m.Emissive = {0.5f * k, 0.5f * k, 0.5f * k, alpha};
            m.Power = 1.0f;
        } else {
            m.Diffuse.a *= alpha;
            m.Ambient.a *= alpha;
            m.Specular.a *= alpha;
            m.Emissive.a *= alpha;
        }
        for (gfx::ColorValue* c : {&m.Diffuse, &m.Ambient, &m.Specular}) {
            c->r *= k;
            c->g *= k;
            c->b *= k;
        }
        return m;
    };
    auto drawSubset = [&](std::uint32_t i, int textureHandle) {
        gfx::Texture* texture = texLib.getTexture(textureHandle);
        // An untextured subset keeps its material as stored, with no alpha or intensity applied.
        // Setting a null texture clears stage 0 for it.
        const gfx::Material9 m = texture ? litMaterial(i) : materials[i];
        device->SetMaterial(&m);
        device->SetTexture(0, texture);
        deviceMesh->DrawSubset(device, i);
        ++frameDrawCalls;
    };

    if (opaquePass) {
        renderStates.SetAlphaBlend(false, false, 84);
        for (std::uint32_t i = 0; i < materialCount; ++i) {
            // The override applies only in this pass. A subset whose texture has alpha is left to
            // the blended pass.
            const int t = overrideTexture != -1 ? overrideTexture : diffuseTextures[i];
            if (texLib.getTexture(t) && texLib.hasAlpha(t)) continue;
            drawSubset(i, t);
        }
    }
    // The blended pass runs only when both flags are set. It takes subsets whose texture has
    // alpha, and also subsets without any texture, which the opaque pass draws too.
    if (blendPassA && blendPassB) {
        renderStates.SetAlphaBlend(true, true, 128);
        for (std::uint32_t i = 0; i < materialCount; ++i) {
            const int t = diffuseTextures[i];
            if (texLib.getTexture(t) && !texLib.hasAlpha(t)) continue;
            drawSubset(i, t);
        }
    }
    return plat::S_OK;
}
