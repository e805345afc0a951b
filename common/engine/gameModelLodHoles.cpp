// Damage holes: decals cut from a model's own triangles around a hit, kept per frame, gathered per tree
// into one pool buffer when they change and drawn after the model by kind.
#include "common/core/cSysFiles.h"
#include "common/core/userSettings.h"
#include "common/engine/cDynBufferPool.h"
#include "common/engine/cEffect.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/frameStats.h"
#include "common/engine/gameModelLod.h"
#include "common/engine/gameModelLodWalk.h"
#include "common/engine/libTex.h"
#include "common/engine/vertexDecls.h"
#include "platform/base/Random.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Effect.h"
#include "platform/gfx/ResourceTypes.h"
#include "platform/gfx/Texture.h"

#include <cmath>

namespace dx = plat::dx;
namespace gfx = plat::gfx;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr std::uint8_t kDecalKinds = 4;

// UI texture folder kind, where the damage textures live.
constexpr int kUiTextures = 3;

// What every decal of one projected hole shares.
struct holeProjection {
    dx::Vector3 centre; // in the frame's space
    float radius = 0;
    float squaredRadius = 0;
    std::uint8_t kind = 0;
    dx::Matrix rotation;   // a random turn about the view axis
    dx::Matrix projection; // orthographic, +-radius
};

// The three decal vertices of a face touching the hole: lifted off the surface along their normals,
// with texture coordinates from projecting the unlifted face onto a view looking down the face's normal.
void appendDecalFace(std::vector<gameHoleVertex>& out, const dx::MeshVertex* v[3], const holeProjection& p,
                     float squaredDistance) {
    dx::Vector3 n =
        dx::Vec3Normalize(dx::Vector3(v[0]->normal) + dx::Vector3(v[1]->normal) + dx::Vector3(v[2]->normal));
    if (dx::Vec3Dot(n, n) == 0.0f) n = {0, 1, 0};
    const float lift = float(4 - p.kind) * 0.01f + p.radius * 0.001f;
    // The view looks at the point of the face nearest the centre, from the centre's side.
    const dx::Vector3 target = p.centre - n * std::sqrt(squaredDistance);
    const dx::Vector3 eye = target + n * (15.0f * lift);
    dx::Vector3 side = std::fabs(n.y) > 0.708f ? dx::Vector3(n.y, -n.x, 0) : dx::Vector3(-n.z, 0, n.x);
    side = dx::Vec3Normalize(side);
    const dx::Vector3 up = dx::Vec3Normalize(dx::Vec3Cross(n, side));
    const dx::Matrix m = dx::MatrixLookAtLH(eye, target, up) * p.projection * p.rotation;
    for (int k = 0; k < 3; ++k) {
        gameHoleVertex o;
        const dx::Vector3 normal(v[k]->normal);
        const dx::Vector3 position = dx::Vector3(v[k]->position) + normal * lift;
        const dx::Vector3 t = dx::Vec3TransformCoord(dx::Vector3(v[k]->position), m);
        o.position[0] = position.x;
        o.position[1] = position.y;
        o.position[2] = position.z;
        o.normal[0] = normal.x;
        o.normal[1] = normal.y;
        o.normal[2] = normal.z;
        // The projection maps the hole's diameter onto -1..1; the texture spans it as 0..1.
        o.tex[0] = t.x * 0.5f + 0.5f;
        o.tex[1] = 0.5f - t.y * 0.5f;
        out.push_back(o);
    }
}

// Cuts the faces of one visible mesh that touch the hole; true when a decal was added.
bool cutFrame(gameMeshFrame* f, const dx::Vector3& modelCentre, holeProjection p,
              std::vector<gameHoleVertex>& scratch) {
    const gameBiblioMesh& mesh = *f->mesh;
    p.centre = dx::Vec3TransformCoord(modelCentre, f->invModelMatrix);
    const float reach = mesh.sphereRadius + p.radius;
    if (reach * reach < dx::Vec3LengthSq(p.centre - mesh.sphereCentre)) return false;
    const dx::Mesh* sys = sysMeshLib.getSysMesh(mesh.sysMeshHandle);
    if (!sys) return false;
    const auto& vertices = sys->vertices();
    const auto& indices = sys->indices();
    // Only the faces that touch take room: a hit on a large hull allocates for a few faces.
    scratch.clear();
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        if (indices[i] >= vertices.size() || indices[i + 1] >= vertices.size() ||
            indices[i + 2] >= vertices.size())
            continue;
        const dx::MeshVertex* v[3] = {&vertices[indices[i]], &vertices[indices[i + 1]],
                                      &vertices[indices[i + 2]]};
        dx::Vector3 point, normal;
        float squaredDistance = 0;
        if (!triangleSphereContact(dx::Vector3(v[0]->position), dx::Vector3(v[1]->position),
                                   dx::Vector3(v[2]->position), p.squaredRadius, p.centre, point, normal,
                                   squaredDistance))
            continue;
        appendDecalFace(scratch, v, p, squaredDistance);
    }
    if (scratch.empty()) return false;
    return f->holes.add(scratch.data(), std::int32_t(scratch.size()), p.centre, p.radius, p.kind);
}

void loadDamageTexture(gfx::Device* device, std::int32_t& handle, const char* name) {
    if (handle >= 0 && texLib.getTexture(handle)) return;
    texLib.Release(handle);
    texLib.AddTex(device, name, handle, kUiTextures, 0, false, true, 0);
}

} // namespace

// ---- the hole list of a frame

bool gameHoleList::add(const gameHoleVertex* vertices, std::int32_t vertexCount, const dx::Vector3& centre,
                       float radius, std::uint8_t decalKind) {
    static const char* const kSource = "common\\include\\gameD3DframeMesh";
    const char* failed = std::isnan(centre.x)   ? "!_isnan(inCtr.x)"
                         : std::isnan(centre.y) ? "!_isnan(inCtr.y)"
                         : std::isnan(centre.z) ? "!_isnan(inCtr.z)"
                                                : nullptr;
    if (failed) {
        sysFiles.logPrintf("ASSERT: %s failed in %s\n", failed, kSource);
        return false;
    }
    if (vertexCount <= 0 || !vertices || decalKind >= kDecalKinds) return false;
    for (std::size_t i = 0; i < decals.size();) {
        const gameHoleDecal& d = decals[i];
        if (d.decalKind <= decalKind && dx::Vec3LengthSq(centre - d.centre) <= 0.125f * d.radius * d.radius) {
            if (radius <= 2.0f * d.radius) return false; // already shown
            decals[i] = std::move(decals.back());        // covered by the larger new hole
            decals.pop_back();
            continue;
        }
        ++i;
    }
    gameHoleDecal d;
    try {
        d.vertices.assign(vertices, vertices + vertexCount);
        d.vertexCount = vertexCount;
        d.triangleCount = vertexCount / 3;
        d.decalKind = decalKind;
        d.centre = centre;
        d.radius = radius;
        decals.push_back(std::move(d));
    } catch (const std::bad_alloc&) {
        decalCount = std::int32_t(decals.size());
        return false;
    }
    decalCount = std::int32_t(decals.size());
    return true;
}

// ---- adding holes

void gameModelLod::AddHole(const dx::Vector3& centre, float radius, std::uint8_t decalKind) {
    if (!UseDecals) return;
    if (roots[0] && radius > 0.1f && !UseLowLOD && projectHole(centre, radius, decalKind, 0, locks[0]))
        holesDirty[0] = 1;
    if (roots[1] && radius > 1.0f && projectHole(centre, radius, decalKind, 1, locks[1])) holesDirty[1] = 1;
}

bool gameModelLod::projectHole(const dx::Vector3& centre, float radius, std::uint8_t decalKind, int tree,
                               plat::CriticalSection& lock) {
    if (tree < 0 || tree >= kLevels || !roots[tree] || decalKind >= kDecalKinds || !(radius > 0.0f))
        return false;
    // The hole is laid in model space, which the tree's moving parts set.
    finishPlacement(tree);
    holeProjection p;
    p.radius = radius;
    p.squaredRadius = radius * radius;
    p.kind = decalKind;
    p.projection = dx::MatrixOrthoOffCenterLH(-radius, radius, -radius, radius, 0.001f, 10.0f * radius);
    const float angle = (float(plat::random15()) / 32768.0f - 0.5f) * 2.0f * kPi;
    p.rotation = dx::MatrixRotationZ(angle);

    bool added = false;
    std::vector<gameHoleVertex> scratch;
    plat::CriticalSectionLock guard(lock);
    walkSearchOrder(roots[tree], static_cast<gameMeshFrame*>(nullptr), [&](gameMeshFrame* f, gameMeshFrame*) {
        if (f->hidden) {
            // Whatever a hidden frame still holds goes at the next rebuild.
            if (f->holes.decalCount > 0) f->holesCleared = 1;
            return WalkStep::skipChildren;
        }
        if ((f->type == kFrameVisual || f->type == kFrameSystem) && f->mesh &&
            f->mesh->meshKind == kMeshVisible)
            added |= cutFrame(f, centre, p, scratch);
        return WalkStep::next;
    });
    return added;
}

// ---- the hole buffer of a tree

void gameModelLod::rebuildHoleBuffer(gfx::Device* device, int tree) {
    if (tree < 0 || tree >= kLevels) return;
    if (UseDecals) {
        loadDamageTexture(device, damageTexture, "damage.png");
        loadDamageTexture(device, damageNormalTexture, "damageN.png");
    }
    dynBufferPool.releaseDynVB(holeBuffers[tree]);
    holeVertexCounts[tree] = 0;

    // Hidden frames are not in the draw list, so the whole tree is searched for holes to drop.
    findInTree(roots[tree], [](gameMeshFrame* f) {
        if (f->holesCleared) {
            f->holes.clear();
            f->holesCleared = 0;
        }
        return false;
    });
    gameMeshFrame** list = drawLists[tree].get();
    const std::uint32_t length = list ? drawListLengths[tree] : 0;
    std::size_t total = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        gameMeshFrame* f = list[i];
        if (f->hidden) continue;
        for (int k = 0; k < kDecalKinds; ++k)
            f->holes.startVertex[k] = f->holes.triangleCount[k] = 0;
        for (const gameHoleDecal& d : f->holes.decals)
            total += std::size_t(d.vertexCount);
    }

    // A pool buffer holds at most 4 GB; a tree with more holes than that keeps none drawn.
    if (total > 0 && total * sizeof(gameHoleVertex) <= 0xffffffffu) {
        std::vector<gameHoleVertex> data;
        data.reserve(total);
        for (int k = 0; k < kDecalKinds; ++k)
            for (std::uint32_t i = 0; i < length; ++i) {
                gameMeshFrame* f = list[i];
                if (f->hidden || f->holes.decals.empty()) continue;
                f->holes.startVertex[k] = std::int32_t(data.size());
                for (const gameHoleDecal& d : f->holes.decals) {
                    if (d.decalKind != k) continue;
                    data.insert(data.end(), d.vertices.begin(), d.vertices.begin() + d.vertexCount);
                    f->holes.triangleCount[k] += d.triangleCount;
                }
            }
        const std::uint32_t bytes = std::uint32_t(data.size() * sizeof(gameHoleVertex));
        if (dynBufferPool.createDynVB(device, holeBuffers[tree], 0, bytes, data.data()))
            holeVertexCounts[tree] = std::int32_t(data.size());
    }
    holesDirty[tree] = 0;
}

void gameModelLod::holesRender(gfx::Device* device, int tree) {
    if (!UseDecals || tree < 0 || tree >= kLevels || !drawLists[tree] || drawListLengths[tree] == 0) return;
    if (holesDirty[tree]) {
        // The renderer never waits: while a hole is being added the old buffer is kept for a frame.
        if (!locks[tree].TryEnter()) return;
        rebuildHoleBuffer(device, tree);
        locks[tree].Leave();
    }
    gfx::VertexBuffer* vb = dynBufferPool.getVB(holeBuffers[tree]);
    if (!vb || holeVertexCounts[tree] <= 0) return;
    gfx::Effect* fx = effNormalMap.effect;
    if (!fx) return;

    renderStates.SetZ(true, false);
    renderStates.SetAlphaBlend(true, false, 84);
    device->SetVertexDeclaration(VertexPNT);
    device->SetStreamSource(0, vb, 0, sizeof(gameHoleVertex));

    struct {
        gfx::EffectHandle blAsState, texDiffuse, texNormal, blAsDecal, blMasked, blUseSpecular, fDecalType,
            blUseBump, matWorld, matWVP;
    } const h = {effNormalMap.GetParameter("blAsState"),  effNormalMap.GetParameter("texDiffuse"),
                 effNormalMap.GetParameter("texNormal"),  effNormalMap.GetParameter("blAsDecal"),
                 effNormalMap.GetParameter("blMasked"),   effNormalMap.GetParameter("blUseSpecular"),
                 effNormalMap.GetParameter("fDecalType"), effNormalMap.GetParameter("blUseBump"),
                 effNormalMap.GetParameter("matWorld"),   effNormalMap.GetParameter("matWVP")};
    fx->BeginPass(0);
    fx->SetBool(h.blAsState, false);
    if (!texLib.getTexture(damageTexture)) {
        sysFiles.logError("gameModelLod::holesRender", "ERROR: holesTex == NULL\n");
        loadDamageTexture(device, damageTexture, "damage.png");
    }
    if (!texLib.getTexture(damageNormalTexture)) {
        sysFiles.logError("gameModelLod::holesRender", "ERROR: holesTexN == NULL\n");
        loadDamageTexture(device, damageNormalTexture, "damageN.png");
    }
    fx->SetTexture(h.texDiffuse, texLib.getTexture(damageTexture));
    fx->SetTexture(h.texNormal, texLib.getTexture(damageNormalTexture));
    fx->SetBool(h.blAsDecal, true);
    fx->SetBool(h.blMasked, false);
    fx->SetBool(h.blUseSpecular, false);
    gameMeshFrame** list = drawLists[tree].get();
    for (int k = kDecalKinds - 1; k >= 0; --k) {
        fx->SetFloat(h.fDecalType, float(k));
        fx->SetBool(h.blUseBump, k != 2);
        for (std::uint32_t i = 0; i < drawListLengths[tree]; ++i) {
            gameMeshFrame* f = list[i];
            if (f->hidden || f->holesCleared || f->holes.triangleCount[k] <= 0) continue;
            fx->SetMatrix(h.matWorld, &f->worldMatrix);
            effNormalMap.SetMatrixViewProj(h.matWVP, &f->worldMatrix);
            fx->CommitChanges();
            if (plat::SUCCEEDED(device->DrawPrimitive(gfx::PT_TRIANGLELIST,
                                                      std::uint32_t(f->holes.startVertex[k]),
                                                      std::uint32_t(f->holes.triangleCount[k])))) {
                ++frameDrawCalls;
                frameTriangles += std::uint32_t(f->holes.triangleCount[k]);
            }
        }
    }
    fx->EndPass();
}
