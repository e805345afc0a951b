// The sky dome: its mesh, texture and effect, the reflected and the normal pass, and the device steps.
#include "common/sea/cSkyPlane.h"

#include <cmath>

#include "common/core/cSysFiles.h"
#include "common/engine/cDynBufferPool.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/frameStats.h"
#include "common/engine/libTex.h"
#include "common/engine/renderTargets.h"
#include "common/engine/vertexDecls.h"
#include "common/sea/cGameEnvironment.h"
#include "platform/gfx/Buffers.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Texture.h"

using namespace plat::gfx;

// Names indexed by skyEffectParams::Param, since lookUpParameters resolves handles[i] from entry
// i; a name out of order would route a setter to another parameter.
const char* const skyEffectParams::kParamNames[paramCount] = {
    "texDiffuse",  "matWorld",    "matViewProj", "fvEyePosition", "fvSunDirection",
    "fvSunParams", "fvFogParams", "fvFogColor",  "fvWaterColor",  "fvWind",
    "fState",      "fkTime",      "fCloudy",     "blWithRefl"};

// Rebuilds the dome in the CPU-side arrays only. The vertex and index buffers are made from them
// later, on the next Render that finds the handles at -1.
void cSkyPlane::Init(Device* device, float radius, float height) {
    // Releasing first lets a repeated Init drop the previous buffers, texture and effect before
    // loading them again.
    DeleteD3Dobj();
    vertices.clear();
    indices.clear();
    segments = kSegments;
    // One ring per 926 m of radius, in single precision (22224 m gives 24).
    const float ringsF = radius * 0.0010799136f;
    // A NaN, infinite, zero or negative radius gives no rings, and so an empty dome.
    rings = std::isfinite(ringsF) && ringsF > 0 ? std::uint32_t(ringsF) : 0;
    // Fewer than two rings make no band of triangles (and t = i / (R - 1) would divide by zero).
    if (rings >= 2 && rings * (segments + 1) <= 65536) {
        vertexCount = rings * (segments + 1);
        // 216 is 36 segments times 6 indices per quad. For 24 rings that gives 888 vertices, 4968
        // indices and 1656 triangles.
        indexCount = 216 * (rings - 1);
        vertices.reserve(vertexCount);
        for (std::uint32_t i = 0; i < rings; ++i) {
            // Ring 0 has t = 0 and e = pi/2, so it sits at the zenith and all its vertices
            // coincide. The last ring has e = 0 and lies on the horizon.
            const float t = float(i) / float(rings - 1);
            // The fourth power bunches rings near the zenith and spreads them towards the horizon:
            // t = 0.5 gives t4 = 0.0625 and an elevation of about 84.4 degrees.
            const float t4 = t * t * t * t;
            const float e = (1 - t4) * plat::dx::kPi / 2;
            for (std::uint32_t j = 0; j <= segments; ++j) {
                const float a = float(j) * 2 * plat::dx::kPi / float(segments);
                // The negated unit-sphere direction points inward. It ignores the height scale, so
                // for height != radius it is the sphere's normal rather than the ellipsoid's.
                const plat::dx::Vector3 n = vec3Normalize(
                    plat::dx::Vector3(-std::sin(a) * std::cos(e), -std::sin(e), -std::cos(a) * std::cos(e)));
                // The position is on an ellipsoid of horizontal radius radius and vertical
                // half-axis height. u = a / (2 pi) runs 0..1 around the dome, with the seam column
                // repeated at u = 1. v follows t4 from the zenith to the rim.
                vertices.push_back({std::sin(a) * std::cos(e) * radius, std::sin(e) * height,
                                    std::cos(a) * std::cos(e) * radius, n.x, n.y, n.z, a * 0.15915494f,
                                    t4 + 0.00001f});
            }
        }
        indices.reserve(indexCount);
        for (std::uint32_t i = 0; i + 1 < rings; ++i)
            for (std::uint32_t j = 0; j < segments; ++j) {
                // b is the quad's corner on ring i; b + segments + 1 is the same column on ring i
                // + 1. Each quad gets two triangles, and Render's cull mode decides which winding
                // is kept.
                const std::uint32_t b = i * (segments + 1) + j;
                for (std::uint32_t k : {b + 1, b + segments + 2, b, b, b + segments + 2, b + segments + 1})
                    indices.push_back(std::uint16_t(k));
            }
    } else {
        // With an empty mesh Render creates no buffers and returns at its handle check.
        vertexCount = indexCount = 0;
    }
    triangleCount = indexCount / 3;

    // The texture and effect load even for an empty mesh. If the effect fails to load, the failure
    // is logged and Render skips every pass.
    texLib.AddTex(device, "hsph_sky.dds", skyTexture, 4, 0, false, true, 0);
    effSky.Init(device, "sky.hlsl");
    if (effSky.valid)
        effSky.lookUpParameters();
    else
        sysFiles.logError("cSkyPlane::Init", "error: effSky is NO inited");
}

void cSkyPlane::Render(Device* device, float dt, bool reflected, int target, Surface* depth) {
    // 32 is sizeof(skyVertex), both for the buffer size here and for the stream stride below.
    if (vbHandle == -1 && !vertices.empty())
        if (!dynBufferPool.createDynVB(device, vbHandle, 0, vertexCount * 32, vertices.data())) return;
    if (ibHandle == -1 && !indices.empty())
        if (!dynBufferPool.createDynIB(device, ibHandle, indexCount, indices.data())) return;
    // Any piece that is missing leaves the frame without a sky rather than drawing half-set state.
    if (vbHandle == -1 || ibHandle == -1 || !texLib.getTexture(skyTexture)) return;
    // An effect that did not load draws nothing, rather than with whatever the device was left with.
    if (!effSky.valid) return;

    effSky.setTexture(cEffectSky::texDiffuse, skyTexture);
    device->SetVertexDeclaration(VertexPNT);
    device->SetIndices(dynBufferPool.getIB(ibHandle));
    device->SetStreamSource(0, dynBufferPool.getVB(vbHandle), 0, 32);
    renderStates.SetClipPlane(false, 0);
    renderStates.SetAlphaBlend(false, false, 84);
    // The device fog is turned off because the shader gets the fog colour and range as parameters.
    renderStates.DisableFog(true);
    // Mirroring the view reverses triangle winding, so the reflected pass culls the opposite side.
    renderStates.SetCull(reflected ? CULL_CW : CULL_CCW);

    Surface *rt = nullptr, *savedTarget = nullptr, *savedDepth = nullptr;
    const cGameEnvironment& env = gameEnvironment;
    if (reflected) {
        rt = passTargetSurface(target, "cSkyPlane::Render", "ERROR: psRT == NULL");
        if (!rt) return;
        // On a failed swap nothing has been changed yet, so returning without a restore is enough.
        if (!swapRenderTarget(device, savedTarget, savedDepth, rt, depth)) return;
        // The reflection target starts as fog colour with depth 1 everywhere.
        device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, env.GetFogColorD3D(), 1.0f, 0);
    }

    effSky.setBool(cEffectSky::blWithRefl, reflected);
    if (reflected) {
        effSky.setMatrix(cEffectSky::matViewProj, gameCamera.reflectedViewProj);
    } else {
        // Only the normal pass advances the clock, so a frame with both passes counts dt once. A
        // non-positive or non-finite dt is ignored.
        if (dt > 0 && std::isfinite(dt)) skyTime += dt;
        effSky.setMatrix(cEffectSky::matViewProj, gameCamera.viewProj);
    }
    const float I = env.lightIntensity;
    const float eye[3] = {gameCamera.eye.x, gameCamera.eye.y, gameCamera.eye.z};
    // Guarded: the light intensity is 0 before the first sun update.
    const float sunParams[2] = {I > 0 ? env.sunGlow * 1000.0f / I : 0.0f, I * 3000.0f};
    float water[3], fogColor[3], fog[2];
    env.GetWaterColor(water);
    env.GetFogColor(fogColor);
    env.GetFogRange(fog[0], fog[1], 0);
    effSky.setFloats(cEffectSky::fvEyePosition, eye, 3);
    effSky.setFloats(cEffectSky::fvWaterColor, water, 3);
    effSky.setFloats(cEffectSky::fvWind, env.windVector, 3);
    effSky.setFloats(cEffectSky::fvSunDirection, env.sunDirection, 3);
    effSky.setFloats(cEffectSky::fvSunParams, sunParams, 2);
    effSky.setFloats(cEffectSky::fvFogColor, fogColor, 3);
    effSky.setFloats(cEffectSky::fvFogParams, fog, 2);
    effSky.setFloat(cEffectSky::fCloudy, env.skyTerm);
    effSky.setFloat(cEffectSky::fkTime, skyTime);
    // Maps intensity 0..1 to 0.1..1, so a dark sky still gets 0.1.
    effSky.setFloat(cEffectSky::fState, 0.9f * I + 0.1f);
    effSky.setMatrix(cEffectSky::matWorld, world);

    // Only pass 0 is drawn. begun is cleared by hand because End is called on the effect directly.
    if (effSky.Begin() > 0) {
        effSky.effect->BeginPass(0);
        device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, vertexCount, 0, triangleCount);
        frameDrawCalls += 1;
        effSky.effect->EndPass();
        effSky.effect->End();
        effSky.begun = 0;
    }
    // Only the reflected pass swapped targets, so only it restores them.
    if (reflected) restoreRenderTarget(device, savedTarget, savedDepth, rt);
}

// Keeps the dome centred on the eye horizontally and leaves y at 0, so the rim stays on the sea
// plane. The matrix is rebuilt only when x or z in its translation row changed.
void cSkyPlane::FollowCamera() {
    if (world._41 != gameCamera.eye.x || world._43 != gameCamera.eye.z)
        world = plat::dx::MatrixTranslation(gameCamera.eye.x, 0, gameCamera.eye.z);
}

// Keeps the mesh arrays and the texture, so the next Render rebuilds the buffers from vertices.
void cSkyPlane::InvalidateD3Dobj() {
    dynBufferPool.releaseDynVB(vbHandle);
    dynBufferPool.releaseDynIB(ibHandle);
    effSky.OnLostDevice();
}

// Restoring does not create the buffers. It drops them again and leaves their recreation to
// Render.
plat::HRESULT cSkyPlane::RestoreD3Dobj(Device* device) {
    (void)device;
    InvalidateD3Dobj();
    effSky.OnResetDevice();
    return 0;
}

// Full teardown, which also frees the texture handles and the effect. Init calls it first.
void cSkyPlane::DeleteD3Dobj() {
    dynBufferPool.releaseDynVB(vbHandle);
    dynBufferPool.releaseDynIB(ibHandle);
    texLib.Release(skyTexture);
    texLib.Release(extraTexture1);
    texLib.Release(extraTexture2);
    effSky.Release();
}
