// gameModelLod's drawing: the level-of-detail tree choice, the colour passes with the normal-map effect
// (full and plain shading, the dark variant, the unit-state view) and the shadow pass.
#include "common/core/cSysFiles.h"
#include "common/engine/cEffect.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/frameStats.h"
#include "common/engine/gameModelLod.h"
#include "common/engine/libMeshMaterial.h"
#include "common/engine/libTex.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Effect.h"
#include "platform/gfx/ResourceTypes.h"
#include "platform/gfx/Texture.h"

#include <atomic>

namespace dx = plat::dx;
namespace gfx = plat::gfx;
using gfx::EffectHandle;

gameModelScene modelScene;

namespace {

// The normal-map effect's parameters, looked up by name once per loaded effect.
struct normalMapHandles {
    const gfx::Effect* effect = nullptr;
    EffectHandle texDiffuse{}, texNormal{}, texSpecular{}, matWorld{}, matWVP{}, fvDiffuse{}, fvAmbient{},
        fvSpecular{}, fSpecularPower{}, fState{}, blAsState{}, blUseBump{}, blUseSpecular{}, blMasked{},
        blAsDecal{}, fDecalType{};
};

// A handle names its parameter by address, so a cache kept past the effect it came from is probed
// against the loaded effect first: an effect loaded anew at the old address is looked up again.
normalMapHandles normalMapCache;

// The handles as Render last checked them, for the steps inside one Render.
const normalMapHandles& normalMap() {
    return normalMapCache;
}

const normalMapHandles& refreshNormalMap() {
    normalMapHandles& h = normalMapCache;
    if (h.effect != effNormalMap.effect || h.texDiffuse != effNormalMap.GetParameter("texDiffuse") ||
        h.fDecalType != effNormalMap.GetParameter("fDecalType")) {
        const cEffect& e = effNormalMap;
        h.effect = e.effect;
        h.texDiffuse = e.GetParameter("texDiffuse");
        h.texNormal = e.GetParameter("texNormal");
        h.texSpecular = e.GetParameter("texSpecular");
        h.matWorld = e.GetParameter("matWorld");
        h.matWVP = e.GetParameter("matWVP");
        h.fvDiffuse = e.GetParameter("fvDiffuse");
        h.fvAmbient = e.GetParameter("fvAmbient");
        h.fvSpecular = e.GetParameter("fvSpecular");
        h.fSpecularPower = e.GetParameter("fSpecularPower");
        h.fState = e.GetParameter("fState");
        h.blAsState = e.GetParameter("blAsState");
        h.blUseBump = e.GetParameter("blUseBump");
        h.blUseSpecular = e.GetParameter("blUseSpecular");
        h.blMasked = e.GetParameter("blMasked");
        h.blAsDecal = e.GetParameter("blAsDecal");
        h.fDecalType = e.GetParameter("fDecalType");
    }
    return h;
}

struct shadowHandles {
    const gfx::Effect* effect = nullptr;
    EffectHandle texDiffuse{}, matWorld{};
};

shadowHandles& shadowEffect() {
    static shadowHandles h;
    if (h.effect != effShadow.effect || h.matWorld != effShadow.GetParameter("matWorld")) {
        h.effect = effShadow.effect;
        h.texDiffuse = effShadow.GetParameter("texDiffuse");
        h.matWorld = effShadow.GetParameter("matWorld");
    }
    return h;
}

// A missing effect is said once per run of misses, not once a frame.
bool effectReady(const cEffect& e, std::atomic<bool>& logged, const char* tag, const char* file) {
    if (e.effect && e.valid) {
        logged = false;
        return true;
    }
    if (!logged.exchange(true))
        sysFiles.logError(tag, "ERROR: effect %s is not loaded, nothing drawn\n", file);
    return false;
}
std::atomic<bool> normalMapMissingLogged{false};
std::atomic<bool> shadowMissingLogged{false};

gfx::BaseTexture* textureOf(std::int32_t handle) {
    return handle >= 0 ? texLib.getTexture(handle) : nullptr;
}

void setVector3(gfx::Effect* e, EffectHandle h, const float rgb[3], float scale) {
    const float v[4] = {rgb[0] * scale, rgb[1] * scale, rgb[2] * scale, 1.0f};
    e->SetVector(h, v);
}

// The light of models scaled by s: sun colour x intensity x s, its ambient part and the specular part.
void setLight(gfx::Effect* e, const normalMapHandles& h, float s) {
    const float k = modelScene.intensity * s;
    setVector3(e, h.fvDiffuse, modelScene.sunColor, k);
    setVector3(e, h.fvAmbient, modelScene.sunColor, k * modelScene.ambientFactor);
    setVector3(e, h.fvSpecular, modelScene.sunColor, k * 0.15f);
    e->SetFloat(h.fSpecularPower, 6.0f);
}

// The faces of one subset, for the frame statistics.
std::uint32_t subsetFaces(const sysDeviceMesh& mesh, std::uint32_t subset) {
    std::uint32_t n = 0;
    for (const dx::AttributeRange& r : mesh.attributeTable())
        if (r.attribId == subset) n += r.faceCount;
    return n;
}

void drawSubset(gfx::Device* device, sysDeviceMesh& mesh, std::uint32_t subset, bool count = true) {
    if (plat::FAILED(mesh.DrawSubset(device, subset)) || !count) return;
    ++frameDrawCalls;
    frameTriangles += subsetFaces(mesh, subset);
}

sysDeviceMesh* deviceMeshOf(gfx::Device* device, std::int32_t sysMesh) {
    if (sysMesh < 0) return nullptr;
    sysDeviceMesh* m = sysMeshLib.getMesh(sysMesh);
    if (!m) {
        sysMeshLib.RestoreMesh(device, sysMesh);
        m = sysMeshLib.getMesh(sysMesh);
    }
    return m;
}

} // namespace

int gameModelLod::chooseTree(int level, bool strict) {
    static constexpr int kOrder[3][3] = {{0, 1, 2}, {1, 0, 2}, {2, 1, 0}};
    const int row = level <= 1 ? 0 : level >= 3 ? 2 : 1;
    for (int i = 0; i < (strict ? 1 : 3); ++i) {
        const int tree = kOrder[row][i];
        finishPlacement(tree);
        if (drawLists[tree] && drawListLengths[tree] > 0) return tree;
    }
    return -1;
}

void gameModelLod::Render(gfx::Device* device, int level, bool strict, bool opaque, bool draw, bool holes,
                          bool fullShading, bool dark) {
    cEffect& e = effNormalMap;
    if (!effectReady(e, normalMapMissingLogged, "gameModelLod::Render", "normalmap.hlsl")) return;
    if (e.Begin() == 0) return;
    gfx::Effect* fx = e.effect;
    const normalMapHandles& h = refreshNormalMap();
    const int tree = draw ? chooseTree(level, strict) : -1;
    if (tree >= 0) {
        fx->SetBool(h.blAsDecal, false);
        setLight(fx, h, 1.0f);
        const std::uint8_t mode = modelScene.unitStateView ? 0 : opaque ? 1 : 2;
        // One pass for the whole model: per mesh and subset only parameters change.
        fx->BeginPass(0);
        gameMeshFrame** list = drawLists[tree].get();
        for (std::uint32_t i = 0; i < drawListLengths[tree]; ++i)
            drawFrame(device, list[i], mode, fullShading, dark);
        fx->EndPass();
        // The wireframe of the state view is not left behind for whatever draws next.
        if (modelScene.unitStateView) renderStates.SetWireframe(modelScene.wireframe != 0);

        if (holes && !modelScene.unitStateView && !dark) {
            setLight(fx, h, 1.0f);
            fx->SetBool(h.blAsDecal, true);
            // Decals are drawn without user clip plane 0; the plane is put back as it was found, so a
            // later draw of the pass is clipped as before.
            const bool clipWasOn = (renderStates.clipPlaneMask & 1u) != 0;
            renderStates.SetClipPlane(false, 0);
            holesRender(device, tree);
            renderStates.SetClipPlane(clipWasOn, 0);
            fx->SetBool(h.blAsDecal, false);
        }
    }
    fx->End();
    e.begun = 0;
}

void gameModelLod::drawFrame(gfx::Device* device, gameMeshFrame* f, std::uint8_t mode, bool fullShading,
                             bool dark) {
    if (!f || f->hidden || !f->mesh) return;
    gfx::Effect* fx = effNormalMap.effect;
    const normalMapHandles& h = normalMap();
    fx->SetMatrix(h.matWorld, &f->worldMatrix);
    effNormalMap.SetMatrixViewProj(h.matWVP, &f->worldMatrix);
    const gameBiblioMesh& mesh = *f->mesh;

    if (modelScene.unitStateView) {
        bool solid = false;
        switch (mesh.meshKind) {
        case kMeshArmour:
            solid = modelScene.showArmour;
            break;
        case kMeshRoom:
        case kMeshWall:
            solid = modelScene.showCompartments;
            break;
        case kMeshBox:
            if (f->wallFlag)
                solid = modelScene.showCompartments;
            else if (mesh.subType >= 8 && mesh.subType <= 11) // mounting, barrel, tube base, tube
                solid = modelScene.showWeapons;
            else
                solid = modelScene.showDevices;
            break;
        default:
            break;
        }
        if (solid) {
            renderStates.SetZ(true, true);
            renderStates.SetFillMode(gfx::FILL_SOLID);
            drawMesh(device, f, 0, fullShading, dark, false);
        } else if (mesh.meshKind == kMeshVisible) {
            renderStates.SetZ(true, true);
            renderStates.SetFillMode(gfx::FILL_WIREFRAME);
            drawMesh(device, f, 0, fullShading, dark, true);
        }
        return;
    }
    if (mesh.meshKind != kMeshVisible) return;
    renderStates.SetZ(true, true);
    renderStates.SetWireframe(modelScene.wireframe != 0);
    drawMesh(device, f, mode, fullShading, dark, false);
}

void gameModelLod::drawMesh(gfx::Device* device, gameMeshFrame* f, std::uint8_t mode, bool full, bool dark,
                            bool wire) {
    const gameBiblioMesh& mesh = *f->mesh;
    sysDeviceMesh* dm = deviceMeshOf(device, mesh.sysMeshHandle);
    if (!dm) return;
    gfx::Effect* fx = effNormalMap.effect;
    const normalMapHandles& h = normalMap();

    float armourAlpha = 1.0f;
    if (mesh.meshKind == kMeshArmour) {
        const float d = (GetArmourFactor(mesh.armourClass) * mesh.armourThickness - 15.0f) * 0.002f;
        armourAlpha = d > 1.0f ? 0.0f : d < 0.0f ? 1.0f : 1.0f - d;
    }
    const float level = mesh.stateLevel;
    const float lightScale = level >= 0.0f && level <= 1.0f ? 0.25f + 0.75f * level : 0.0f;

    for (std::uint32_t i = 0; i < mesh.materialHandles.size(); ++i) {
        const gameMeshMaterial& mat = meshMaterialLib.getItem(mesh.materialHandles[i]);
        const std::uint8_t kind = mat.transparencyKind;
        if (full) {
            // Blended materials belong to the transparent pass, and to the opaque one too on meshes
            // that keep their alpha materials solid.
            const bool inOpaque = kind != 2 || mesh.solidAlpha, inTransparent = kind == 2;
            if ((mode == 1 && !inOpaque) || (mode == 2 && !inTransparent)) continue;
        } else if (mode == 2 && kind != 2) {
            continue;
        }
        fx->SetTexture(h.texDiffuse, textureOf(mat.diffuseTexture));

        if (mesh.stateFlag) {
            const bool alphaTest = !full && (kind == 1 || mesh.solidAlpha);
            fx->SetBool(h.blUseBump, false);
            if (full) fx->SetBool(h.blUseSpecular, false);
            fx->SetBool(h.blAsState, true);
            renderStates.SetAlphaBlend(true, alphaTest, 84);
            fx->SetFloat(h.fState, mesh.meshKind == kMeshArmour ? armourAlpha : level);
            renderStates.SetCull(gfx::CULL_NONE);
            if (full) renderStates.SetFillMode(gfx::FILL_SOLID);
            fx->CommitChanges();
            // The fill lies a hair behind its faces, so the outline drawn on them next is not lost in
            // the fill's own depth (an empty room shows its outline alone).
            device->SetRenderState(gfx::RS_SLOPESCALEDEPTHBIAS, gfx::floatBits(1.0f));
            device->SetRenderState(gfx::RS_DEPTHBIAS, gfx::floatBits(1e-6f));
            drawSubset(device, *dm, i);
            device->SetRenderState(gfx::RS_SLOPESCALEDEPTHBIAS, 0);
            device->SetRenderState(gfx::RS_DEPTHBIAS, 0);
            // The outline: the same faces in wireframe, strongest where the fill is faintest.
            renderStates.SetCull(gfx::CULL_NONE);
            renderStates.SetFillMode(gfx::FILL_WIREFRAME);
            fx->SetFloat(h.fState, 1.0f - level);
            fx->CommitChanges();
            drawSubset(device, *dm, i);
            continue;
        }

        if (full && dark) {
            static const float kBlack[4] = {0, 0, 0, 0};
            fx->SetBool(h.blUseBump, false);
            fx->SetBool(h.blUseSpecular, false);
            fx->SetBool(h.blAsState, true);
            // Its alpha is 0: no alpha test left on by a cut-out material may drop it.
            renderStates.SetAlphaBlend(false, false, 84);
            renderStates.SetAlphaBlendFactors(false, gfx::BLEND_SRCALPHA, gfx::BLEND_INVSRCALPHA);
            fx->SetFloat(h.fState, 0.0f);
            fx->SetVector(h.fvDiffuse, kBlack);
            fx->SetVector(h.fvAmbient, kBlack);
            fx->SetVector(h.fvSpecular, kBlack);
            fx->SetFloat(h.fSpecularPower, 0.0f);
            fx->CommitChanges();
            drawSubset(device, *dm, i);
            continue;
        }

        bool masked = kind == 1;
        if (full) {
            // Cut-out materials are alpha-tested without blending; blended ones are not tested.
            if (wire)
                renderStates.SetAlphaBlend(false, false, 84);
            else
                renderStates.SetAlphaBlend(kind == 2, kind == 1, kind == 1 ? 84 : 0);
        } else {
            const bool alphaTest = kind == 1 || mesh.solidAlpha;
            const bool blend = mode == 2 && kind == 2 && !mesh.solidAlpha;
            renderStates.SetAlphaBlend(blend, alphaTest, 84);
            masked = (kind == 2 || alphaTest) && mode == 1;
        }
        setLight(fx, h, lightScale);
        fx->SetBool(h.blAsState, false);
        fx->SetBool(h.blMasked, masked);
        gfx::BaseTexture* normalTex = textureOf(mat.normalTexture);
        fx->SetBool(h.blUseBump, normalTex != nullptr);
        if (normalTex) fx->SetTexture(h.texNormal, normalTex);
        gfx::BaseTexture* specularTex = textureOf(mat.specularTexture);
        fx->SetBool(h.blUseSpecular, specularTex != nullptr);
        if (specularTex) fx->SetTexture(h.texSpecular, specularTex);
        fx->CommitChanges();
        drawSubset(device, *dm, i);
    }
}

void gameModelLod::RenderLod(gfx::Device* device, int level, bool strict, bool, bool alpha) {
    cEffect& e = effShadow;
    if (!effectReady(e, shadowMissingLogged, "gameModelLod::RenderLod", "shadow.hlsl")) return;
    const int tree = chooseTree(level, strict);
    if (tree < 0) return;
    if (e.Begin() == 0) return;
    gfx::Effect* fx = e.effect;
    const shadowHandles& h = shadowEffect();
    // Without the alpha flag no texture is bound: its samples are opaque and nothing is cut out.
    if (!alpha) fx->SetTexture(h.texDiffuse, nullptr);
    fx->BeginPass(0);
    gameMeshFrame** list = drawLists[tree].get();
    for (std::uint32_t n = 0; n < drawListLengths[tree]; ++n) {
        gameMeshFrame* f = list[n];
        if (!f || f->hidden || !f->mesh || f->mesh->meshKind != kMeshVisible) continue;
        sysDeviceMesh* dm = deviceMeshOf(device, f->mesh->sysMeshHandle);
        if (!dm) continue;
        fx->SetMatrix(h.matWorld, &f->worldMatrix);
        for (std::uint32_t i = 0; i < f->mesh->materialHandles.size(); ++i) {
            if (alpha) {
                const gameMeshMaterial& mat = meshMaterialLib.getItem(f->mesh->materialHandles[i]);
                fx->SetTexture(h.texDiffuse, textureOf(mat.diffuseTexture));
                renderStates.SetAlphaBlend(false, false, 128);
            } else {
                renderStates.SetAlphaBlend(false, false, 0);
            }
            fx->CommitChanges();
            drawSubset(device, *dm, i, !alpha);
        }
    }
    fx->EndPass();
    fx->End();
    e.begun = 0;
}
