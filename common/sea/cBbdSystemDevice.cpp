// The billboard systems' device side: allocation for a battle, textures, the dynamic vertex buffer
// through the device-loss cycle, and the draw step that renders one system's sorted billboards.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "common/core/cSysFiles.h"
#include "common/engine/cDynBufferPool.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/frameStats.h"
#include "common/engine/libTex.h"
#include "common/engine/vertexDecls.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cEffectBbds.h"
#include "common/sea/cGameEnvironment.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Texture.h"

using plat::dx::Vector3;
using P = cEffectBbds;

namespace {

// One texture to load into the kind-texture table: the slot it fills and the folder kind passed on
// to AddTex.
struct kindTextureFile {
    int slot;
    const char* name;
    int folderKind; // 3 the UI textures, 4 the sea data
};

// Each slot index is a billboard kind. Render takes slot 15 for kind 15 and slot 57 for the foam
// pass; every other kind draws from the atlas texture.
const kindTextureFile kKindTextureFiles[] = {
    {15, "animFire.dds", 3}, {45, "hit1.tga", 3},    {46, "hit2.tga", 3},   {47, "hit3.tga", 3},
    {48, "hit4.tga", 3},     {49, "hit8.tga", 3},    {50, "hit7.tga", 3},   {51, "hit5.tga", 3},
    {52, "throw.tga", 3},    {53, "throwh.tga", 3},  {54, "hit6.tga", 3},   {55, "volsph.tga", 3},
    {56, "volcon.tga", 3},   {57, "seafoam.dds", 3}, {58, "wtrswvH.dds", 4}};

// Each billboard slot owns one quad of four vertices, so the vertex buffer holds capacity times
// this many bytes.
constexpr std::uint32_t kVertexBytesPerSlot = sizeof(bbdVertex) * 4;
// Half the side of the cube around the camera target in which the state view draws billboards; one
// farther on any axis is skipped.
constexpr float kStateViewBox = 92.6f;

} // namespace

// Starts from a clean state by releasing everything first. The shared effect is built and its
// handles looked up only when it is not already valid, so the systems reuse one effect. The slot
// textures are loaded before any billboard array exists. A failed billboard allocation frees both
// arrays, so capacity keeps the 0 that Release left.
plat::HRESULT cBbdSystem::InitBbd(plat::gfx::Device* device, std::uint32_t newCapacity) {
    Release();
    if (!effParticles.valid) {
        effParticles.Init(device, "particle.hlsl");
        if (effParticles.valid)
            effParticles.lookUpHandles();
        else
            sysFiles.logError("cBbdSystem::InitBbd", "ERROR: effParticles NOT created");
    }
    // Every slot starts at -1 so that InvalidateD3Dobj releases only the slots that the file table
    // filled.
    kindTextures = new (std::nothrow) int[kKindSlots];
    if (!kindTextures) {
        sysFiles.logError("cBbdSystem::InitBbd", "ERROR on malloc iTex to %i", kKindSlots);
        return plat::E_OUTOFMEMORY;
    }
    for (int i = 0; i < kKindSlots; ++i)
        kindTextures[i] = -1;
    for (const auto& f : kKindTextureFiles)
        texLib.AddTex(device, f.name, kindTextures[f.slot], f.folderKind, 0, false, true, 0);
    // System 2 gets its own atlas; the others share the general billboard atlas.
    texLib.AddTex(device, index == 2 ? "hits.tga" : "billboards.tga", atlasTexture, 3, 0, false, true, 0);

    if (newCapacity > 0) {
        billboards = new (std::nothrow) cBbdBillboard[newCapacity];
        sortList = new (std::nothrow) bbdSortEntry[newCapacity];
        if (!billboards || !sortList) {
            delete[] billboards;
            delete[] sortList;
            billboards = nullptr;
            sortList = nullptr;
            sysFiles.logError("cBbdSystem::InitBbd", "ERROR on malloc billboards to %u", newCapacity);
            return plat::E_OUTOFMEMORY;
        }
        capacity = newCapacity;
        for (std::uint32_t i = 0; i < capacity; ++i) {
            billboards[i] = templateBillboard;
            // Each sort entry starts on its own slot, with FLT_MAX as its second field, and owns
            // vertices 4*i..4*i+3 of the buffer.
            sortList[i] = {i, FLT_MAX, 4 * i};
        }
        sizeLiveSlots();
    }
    // A buffer that could not be made is a failure of the load, not a silent battle without smoke.
    if (RestoreD3Dobj(device) != 0) {
        sysFiles.logError("cBbdSystem::InitBbd", "ERROR: buffers of billboard system %u NOT created", index);
        sortCount = 0;
        return plat::E_FAIL;
    }
    // The first upload writes every template billboard at its own quad, slot i at vertex 4*i. If
    // the lock yields no pointer, the upload is skipped and the next update fills the buffer.
    if (vertexBuffer != -1) {
        vbPoolEntry& entry = dynBufferPool.vbEntries[vertexBuffer];
        if (auto* target = static_cast<bbdVertex*>(entry.lockDiscard(capacity * kVertexBytesPerSlot, 0))) {
            for (std::uint32_t i = 0; i < capacity; ++i)
                std::memcpy(target + 4 * i, billboards[i].vertices, kVertexBytesPerSlot);
            entry.unlockDiscard();
        }
    }
    // Nothing is sorted yet; SortForDraw in Render fills the list.
    sortCount = 0;
    return plat::S_OK;
}

// Returns the pool entries of the vertex buffer, the single-quad index buffer and the batch index
// buffer, and tells the effect that the device is lost. Textures are kept.
void cBbdSystem::ReleaseBuffers() {
    if (vertexBuffer != -1) dynBufferPool.releaseDynVB(vertexBuffer);
    if (indexBuffer != -1) dynBufferPool.releaseDynIB(indexBuffer);
    if (quadIndexBuffer != -1) dynBufferPool.releaseDynIB(quadIndexBuffer);
    effParticles.OnLostDevice();
}

// Rebuilds the device buffers under the system's lock. The vertex buffer is made only for a
// non-zero capacity. The return value is 1 when the vertex buffer or the six-index buffer failed
// and 0 otherwise; InitBbd treats 1 as a failed load. Render also calls this when grown is set, to
// resize the buffer to the arrays.
int cBbdSystem::RestoreD3Dobj(plat::gfx::Device* device) {
    plat::CriticalSectionLock guard(lock);
    ReleaseBuffers();
    const bool vbMade = capacity > 0 && dynBufferPool.createDynVB(device, vertexBuffer, 0,
                                                                  capacity * kVertexBytesPerSlot, nullptr);
    if (vbMade) {
        // Only what is sorted is written back, each at its entry's vertexBase, so the buffer
        // matches what the last sort placed.
        if (sortCount > 0) {
            vbPoolEntry& entry = dynBufferPool.vbEntries[vertexBuffer];
            if (auto* target =
                    static_cast<bbdVertex*>(entry.lockDiscard(capacity * kVertexBytesPerSlot, 0))) {
                for (std::uint32_t i = 0; i < sortCount; ++i)
                    std::memcpy(target + sortList[i].vertexBase, billboards[sortList[i].slot].vertices,
                                kVertexBytesPerSlot);
                entry.unlockDiscard();
            }
        }
        // The buffer has the size of the arrays now; with nothing sorted there is nothing stale to show,
        // and the next update fills it.
        grown = 0;
    }
    // The single-quad indices come from indexValues, narrowed to 16 bits.
    std::uint16_t indices[6];
    for (int i = 0; i < 6; ++i)
        indices[i] = std::uint16_t(indexValues[i]);
    const bool ibMade = dynBufferPool.createDynIB(device, indexBuffer, 6, indices);
    // Without it the billboards are drawn one at a time, so its failure fails nothing.
    std::vector<std::uint16_t> quads(std::size_t(kQuadsPerDraw) * 6);
    // Quad q uses vertices 4q..4q+3 as the triangles (v,v+1,v+2) and (v+2,v+1,v+3). For q = 2 the
    // indices are 8,9,10,10,9,11.
    for (std::uint32_t q = 0; q < kQuadsPerDraw; ++q) {
        const auto v = std::uint16_t(4 * q);
        const std::uint16_t pair[6] = {v,
                                       std::uint16_t(v + 1),
                                       std::uint16_t(v + 2),
                                       std::uint16_t(v + 2),
                                       std::uint16_t(v + 1),
                                       std::uint16_t(v + 3)};
        std::copy(pair, pair + 6, quads.begin() + std::ptrdiff_t(6 * q));
    }
    dynBufferPool.createDynIB(device, quadIndexBuffer, std::uint32_t(quads.size()), quads.data());
    effParticles.OnResetDevice();
    // A failed batch index buffer is left out of the result; Render then draws each quad alone.
    return !ibMade || !vbMade ? 1 : 0;
}

// Adds the textures and the effect itself to what ReleaseBuffers frees. The arrays and the counts
// stay.
int cBbdSystem::InvalidateD3Dobj() {
    ReleaseBuffers();
    if (kindTextures)
        for (int i = 0; i < kKindSlots; ++i)
            if (kindTextures[i] != -1) texLib.Release(kindTextures[i]);
    if (atlasTexture != -1) texLib.Release(atlasTexture);
    effParticles.Release();
    return 0;
}

// Device objects go first, then the arrays under the lock.
void cBbdSystem::Release() {
    InvalidateD3Dobj();
    freeArrays();
}

// Resets every count and hint with the arrays, so the next InitBbd starts from an empty system.
void cBbdSystem::freeArrays() {
    plat::CriticalSectionLock guard(lock);
    delete[] billboards;
    delete[] sortList;
    delete[] kindTextures;
    billboards = nullptr;
    sortList = nullptr;
    kindTextures = nullptr;
    capacity = 0;
    liveSlots.clear();
    lastOrder.clear();
    sortCount = 0;
    activeCount = 0;
    freeHint = 0;
    grown = 0;
}

// Draws one pass of this system: sorts, filters the billboards for the pass, packs the survivors
// into the vertex buffer and issues one draw per run of equal texture and depth. drawnCount is
// cleared first, so every early return reports nothing drawn.
void cBbdSystem::Render(plat::gfx::Device* device, bool foam, bool subheight) {
    drawnCount = 0;
    if (!device) return;
    // A grown system resizes its vertex buffer before sorting writes into it.
    if (grown) RestoreD3Dobj(device);
    SortForDraw();
    if (vertexBuffer == -1 || indexBuffer == -1 || sortCount == 0) return;
    plat::gfx::VertexBuffer* vb = dynBufferPool.getVB(vertexBuffer);
    if (!vb) return;
    const bool reflection = bbdFrame.passKind == 1;
    const bool stateView = bbdFrame.unitStateView != 0;

    plat::CriticalSectionLock guard(lock);
    const Vector3 target = gameCamera.target;
    renderStates.SetAlphaBlend(!bbdFrame.wireframe, false, 84);
    device->SetStreamSource(0, vb, 0, sizeof(bbdVertex));
    device->SetVertexDeclaration(VertexBbd);
    // The reflection pass uses the inverse of the reflected view rotation; the result goes to
    // matWorld below.
    orientation = reflection ? gameCamera.invReflectedViewRotation : gameCamera.invViewRotation;

    // Fog: the environment's range for smoke and water; flames shine through to half again as far.
    const cGameEnvironment& env = gameEnvironment;
    float fogStart = 0, fogK = 0;
    env.GetFogRange(fogStart, fogK, bbdFrame.passKind);
    // For example, a fogStart of 100 and a fogK of 0.01 give a fogEnd of 200. The flame fog then
    // starts at 150 and scales by 1/(400-150), so it runs from 150 to 400. The max with 1 keeps
    // the divisor at 1 or more.
    const float fogEnd = fogK > 0 ? fogStart + 1 / fogK : fogStart;
    const float rangeA[2] = {env.fogStart, reflection ? env.fogScale * env.fogEnd : env.fogEnd};
    const float flameFogB[4] = {1.5f * fogStart, 1 / std::max(2 * fogEnd - 1.5f * fogStart, 1.0f), 0, 0};
    const float fogA[4] = {fogStart, fogK, 0, 0};
    const float flameFactor = reflection ? 2 - env.visibility : 1.0f;

    if (reflection) {
        effParticles.SetTechnique("tech_reflect");
        renderStates.SetCull(plat::gfx::CULL_CW);
    } else {
        // Foam takes precedence over subheight, and subheight over the state view.
        effParticles.SetTechnique(foam        ? "tech_foam"
                                  : subheight ? "tech_subheight"
                                  : stateView ? "tech_hits"
                                              : "tech_main");
        renderStates.SetCull(plat::gfx::CULL_CCW);
    }
    if (effParticles.Begin() == 0) return; // an effect that cannot draw draws nothing
    plat::gfx::Effect* e = effParticles.effect;
    // Reads the shared effect's handle for a parameter of cEffectBbds.
    const auto h = [](int p) { return effParticles.handles[p]; };
    const float eye[4] = {gameCamera.eye.x, gameCamera.eye.y, gameCamera.eye.z, 1};
    const float sun[4] = {env.sunColor[0], env.sunColor[1], env.sunColor[2], 1};
    e->SetVector(h(P::fvEyePosition), eye);
    e->SetVector(h(P::fvDiffuse), sun);
    e->SetMatrix(h(P::matViewProj), reflection ? &gameCamera.reflectedViewProj : &gameCamera.viewProj);
    e->SetMatrix(h(P::matView), reflection ? &gameCamera.reflectedView : &gameCamera.view);
    e->SetMatrix(h(P::matProj), &gameCamera.projection);
    e->SetMatrix(h(P::matWorld), &orientation);
    float fogColor[4] = {0, 0, 0, 1};
    env.GetFogColor(fogColor);
    e->SetVector(h(P::fvFogColor), fogColor);
    e->SetVector(h(P::fvFogParams), fogA);
    // Only the subheight pass keeps the fixed-function fog. The other passes get the copied wave
    // height as a single depth, while subheight sets its depth for each run below.
    if (!subheight) {
        renderStates.DisableFog(true);
        e->SetFloat(h(P::fDepth), env.waveHeightCopy);
    } else {
        renderStates.DisableFog(false);
    }
    e->SetTexture(h(P::texWaterHeight), texLib.getTexture(bbdFrame.waterHeightTarget));
    // The sunlight of each light class (bbdLightClass); flames take fSun, white light and their own fog.
    const float I = env.lightIntensity;
    // For example, an intensity of 0.5 gives 0.75, 0.6, 1 and 0.575.
    const float sunClasses[4] = {(I + 1) * 0.5f, 0.8f * I + 0.2f, 1.0f, 0.85f * I + 0.15f};
    e->SetVector(h(P::fvSunClasses), sunClasses);
    e->SetFloat(h(P::fSun), flameFactor);
    e->SetVector(h(P::fvFlameFogParams), flameFogB);
    // The fixed-function range is on only for the under-water heights, which draw no flames.
    renderStates.SetFogRange(rangeA[0], rangeA[1]);
    e->BeginPass(0);
    if (foam && kindTextures) e->SetTexture(h(P::texFoam), texLib.getTexture(kindTextures[57]));

    // What the pass draws goes to the buffer's start far to near, side by side: one left out leaves no gap,
    // so neighbours in one texture (under water, one depth too) go out as one draw, which blends its
    // triangles in order as single draws would; and only what is drawn is sent.
    drawItems.clear();
    drawVertices.clear();
    // The filters run in this order: a slot past capacity, an empty kind, and in reflection a
    // small or faint billboard. The state view also skips anything outside its box. Then comes the
    // camera test, mirrored in y for reflection, after which the state view keeps only kinds 45
    // and up, and the other passes only kinds below 45. Subheight keeps only kinds 33 and 34.
    for (std::uint32_t i = 0; i < sortCount; ++i) {
        const bbdSortEntry& entry = sortList[i];
        if (entry.slot >= capacity) continue;
        const cBbdBillboard& b = billboards[entry.slot];
        const int kind = b.kind;
        if (kind == 0) continue;
        if (reflection && (b.size.x < 1 || b.alpha < 0.2f)) continue;
        if (stateView && (std::fabs(b.position.x - target.x) > kStateViewBox ||
                          std::fabs(b.position.y - target.y) > kStateViewBox ||
                          std::fabs(b.position.z - target.z) > kStateViewBox))
            continue;
        const Vector3 probe = reflection ? Vector3(b.position.x, -b.position.y, b.position.z) : b.position;
        if (!gameCamera.IsPointVisible(probe)) continue;
        if (stateView ? kind < 45 : kind >= 45) continue;
        if (subheight && kind != 33 && kind != 34) continue;

        const int texture = kind == 15 && kindTextures ? kindTextures[15] : atlasTexture;
        float depth = 0;
        if (subheight) {
            const float root = b.startSize.x > 0 ? std::sqrt(b.startSize.x) : 0.0f;
            // The depth grows with the square root of the start size up to a size of 225 and is 1
            // from there on. A start size of 36 gives a root of 6 and a depth of 0.4; a start size
            // of 400 gives 1.
            depth = b.startSize.x > 0 ? (root * 0.33333f < 5 ? root * 0.066666f : 1.0f) : 0.0f;
        }
        // Item i always matches vertices 4i..4i+3 of drawVertices, which is what runBase relies on
        // below.
        drawItems.push_back({texture, depth});
        drawVertices.insert(drawVertices.end(), b.vertices, b.vertices + 4);
    }
    // If the fill fails, nothing is drawn rather than whatever the buffer held before.
    if (!drawItems.empty() &&
        !dynBufferPool.vbEntries[vertexBuffer].fill(
            drawVertices.data(), std::uint32_t(drawVertices.size() * sizeof(bbdVertex)), 0))
        drawItems.clear();

    plat::gfx::IndexBuffer* quads = dynBufferPool.getIB(quadIndexBuffer);
    std::uint32_t runBase = 0, runLength = 0;
    // A single quad is drawn as a two-triangle strip. A longer run uses the batch indices with
    // runBase as the base vertex. For example, three quads from item 5 give base 20, 12 vertices
    // and 6 triangles.
    const auto drawRun = [&] {
        if (runLength == 0) return;
        if (runLength == 1) {
            device->DrawPrimitive(plat::gfx::PT_TRIANGLESTRIP, runBase, 2);
        } else {
            device->SetIndices(quads);
            device->DrawIndexedPrimitive(plat::gfx::PT_TRIANGLELIST, std::int32_t(runBase), 0, 4 * runLength,
                                         0, 2 * runLength);
        }
        frameDrawCalls += 1;
        runLength = 0;
    };

    // -2 matches no texture id, not even -1, so the first item always sets its texture.
    int lastTexture = -2;
    float lastDepth = -1;
    for (std::uint32_t i = 0; i < std::uint32_t(drawItems.size()); ++i) {
        const int texture = drawItems[i].texture;
        const float depth = drawItems[i].depth;
        // A run grows only while the batch index buffer exists, the run is below kQuadsPerDraw,
        // and both texture and depth repeat; otherwise the pending run is drawn and a new one
        // starts here.
        const bool joins = quads && runLength > 0 && runLength < kQuadsPerDraw && texture == lastTexture &&
                           depth == lastDepth;
        if (!joins) {
            drawRun();
            if (texture != lastTexture) {
                e->SetTexture(h(P::texDiffuse), texLib.getTexture(texture));
                lastTexture = texture;
            }
            if (subheight) e->SetFloat(h(P::fDepth), depth);
            // Pushes the changed texture and depth to the device before the run's draw call.
            effParticles.CommitChanges();
            lastDepth = depth;
            runBase = 4 * i;
        }
        ++runLength;
        frameTriangles += 2;
        ++drawnCount;
    }
    drawRun();
    // The batch buffer is unbound so that later draws do not pick it up.
    if (quads) device->SetIndices(nullptr);
    e->EndPass();
    e->End();
    // Marks the effect as ended for the next Begin.
    effParticles.begun = 0;
}
