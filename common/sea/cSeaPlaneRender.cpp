// The sea's drawing side: its effect and parameters, textures, render targets and depth surfaces around
// device loss, and the height, normal, final and close-up passes.
//
// Camera convention of the target passes: the height and normal passes draw with the main camera's
// view-projection (as the final pass does) into their square targets, so a target texel and a final
// pixel meet at the same normalised screen position; the shader reads the targets by that position.
// Viewport preset 5 is still kept up to date by PlaceGrid for the passes of the frame that use it.
#include "common/sea/cSeaPlane.h"

#include <cmath>

#include "common/core/cSysFiles.h"
#include "common/core/userSettings.h"
#include "common/engine/cDynBufferPool.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/cShadowMap.h"
#include "common/engine/frameStats.h"
#include "common/engine/libTex.h"
#include "common/sea/cBbdSystem.h"
#include "common/engine/renderTargets.h"
#include "common/engine/vertexDecls.h"
#include "common/sea/cGameEnvironment.h"
#include "platform/gfx/Buffers.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Texture.h"

using namespace plat::gfx;
using plat::dx::Matrix;

// The names must come in exactly the order of the Param enum, because cEffectParams looks up one
// handle per name and the enum value then indexes that handle. A name moved here would bind its
// handle to a different shader parameter.
const char* const seaEffectParams::kParamNames[paramCount] = {
    "texHeight",   "texHeightP",      "texHeightN",     "texHeightA",       "texDisplacement",
    "texSeaFoam",  "texNoise",        "texNormal",      "texDiffuse",       "texReflection",
    "texFoam",     "texReflectedSky", "texShadow",      "matLightViewProj", "matWorld",
    "matViewProj", "matWVP",          "fvEyePosition",  "fvLightPosition",  "fvSunDirection",
    "fvSunParams", "fvWindDirSpeed",  "fvWaterColor",   "fvWaterColor2",    "fvDiffuse",
    "fvAmbient",   "fvSpecular",      "fSpecularPower", "fvTimeParams",     "fvBesieKoffs",
    "fState",      "fDepth",          "fDispScale",     "fvZbParams",       "fvFogColor",
    "fvFogParams", "fvTexelSize",     "blWithFoam",     "blWithRefl",       "blWithShadow"};

// This list is indexed by the Target enum and gives each render target's name in the texture
// library. The height target's handle is also handed to the billboards.
const char* const cSeaPlane::kTargetNames[kTargetCount] = {
    "target_seanormal",  "target_seadepth",   "target_seafoam",   "target_seaheight",
    "target_seareflect", "target_searefract", "target_skyreflect"};
// The first four targets are 1024 square, which matches depth1024, the 1024 sub-height copy and
// the 1/1024 texel size. The three reflection and refraction targets are 512 square and pair with
// depth512.
const int cSeaPlane::kTargetSizes[kTargetCount] = {1024, 1024, 1024, 1024, 512, 512, 512};

// The four combinations map to four techniques. For example, particles on and reflection off gives
// "Water_Final_Foam", and both off gives "Water_Final_Min". Render passes its foam switch as
// particles.
const char* cSeaPlane::finalTechnique(bool particles, bool reflection) {
    if (particles) return reflection ? "Water_Final" : "Water_Final_Foam";
    return reflection ? "Water_Final_Refl" : "Water_Final_Min";
}

void cSeaPlane::initDrawing(Device* device) {
    effSea.Init(device, "sea.hlsl");
    if (effSea.valid) effSea.lookUpParameters();
    texLib.Release(texBump);
    texLib.Release(texSeaFoam);
    texLib.Release(texNoise);
    texLib.AddTex(device, "waterbump.tga", texBump, 4, 0, false, true, 0);
    texLib.AddTex(device, "seafoam.dds", texSeaFoam, 4, 0, false, true, 0);
    texLib.AddTex(device, "noise.tga", texNoise, 4, 0, false, true, 0);
}

// Both handles go back to the dynamic buffer pool. This runs before every re-creation of the
// projected grid's buffers and at device loss.
void cSeaPlane::releaseGridBuffers() {
    dynBufferPool.releaseDynVB(gridVB);
    dynBufferPool.releaseDynIB(gridIB);
}

// This restores the sea after the device is made or reset, and does nothing before Init. The order
// is: grid size check and rebuild, close-up buffers, effect reset, projected-grid buffers, depth
// format, targets, then the surfaces.
void cSeaPlane::CreateTargets(Device* device) {
    if (!initialised) return;
    // c and r are seeded with the current size, so if GetGridSize leaves its outputs alone the
    // grids are not rebuilt.
    int c = columns, r = rows;
    GetGridSize(c, r);
    // A new viewport size rebuilds the grids for it; the effect, the textures and the wave frames do not
    // depend on the size and stay, so a mode change does not reload fifty wave maps from disk.
    if (c != columns || r != rows) {
        releaseGridBuffers();
        columns = c;
        rows = r;
        buildGrids(device);
    }
    waveGrid.CreateBuffers(device);
    effSea.OnResetDevice();
    // Any handles still held are freed first. The index buffer is made only when the vertex buffer
    // was, so a failed vertex buffer leaves both at -1 and the three passes then return early.
    releaseGridBuffers();
    if (!gridVertices.empty() &&
        dynBufferPool.createDynVB(device, gridVB, 0,
                                  std::uint32_t(gridVertices.size() * sizeof(seaGridVertex)),
                                  gridVertices.data()))
        dynBufferPool.createDynIB(device, gridIB, std::uint32_t(gridIndices.size()), gridIndices.data());

    // The sea's depth surfaces take the format of the device's current depth-stencil, with D24S8
    // when it cannot be read. The Release balances the reference that GetDepthStencilSurface adds.
    Format depthFormat = FMT_D24S8;
    Surface* current = nullptr;
    if (device && plat::SUCCEEDED(device->GetDepthStencilSurface(&current)) && current) {
        SurfaceDesc desc;
        if (plat::SUCCEEDED(current->GetDesc(&desc))) depthFormat = desc.format;
        current->Release();
    }
    // Every target is released and made again at its size from kTargetSizes, under the same
    // library name.
    for (int i = 0; i < kTargetCount; ++i) {
        texLib.Release(targets[i]);
        texLib.AddTexAsTarget(device, kTargetNames[i], kTargetSizes[i], kTargetSizes[i], false, targets[i]);
    }
    // The billboards of the water's surface read the sea's heights from it.
    bbdFrame.waterHeightTarget = targets[targetHeight];
    // One texel of the 1024 targets, passed to the normal pass as fvTexelSize.
    texelSize[0] = texelSize[1] = 1.0f / 1024.0f;
    safeRelease(depth1024);
    safeRelease(depth512);
    // The read-back surface is remade, and both flags are cleared so no read-back is waited on or
    // used from a surface made before the reset.
    safeRelease(subheightCopy);
    subheightRequested = subheightReady = false;
    if (device) {
        device->CreateOffscreenPlainSurface(1024, 1024, FMT_A8R8G8B8, &subheightCopy);
        device->CreateDepthStencilSurface(1024, 1024, depthFormat, &depth1024);
        device->CreateDepthStencilSurface(512, 512, depthFormat, &depth512);
    }
}

// This is the device-loss half of CreateTargets. It frees the buffers, targets and surfaces and
// tells both effects the device is lost, but it keeps the wave textures and the grids' arrays so
// that CreateTargets can restore everything without loading from disk.
void cSeaPlane::Invalidate() {
    if (!initialised) return;
    releaseGridBuffers();
    waveGrid.ReleaseBuffers();
    for (int& t : targets)
        texLib.Release(t);
    // This is cleared so the billboards do not read a target handle that was just released.
    bbdFrame.waterHeightTarget = -1;
    safeRelease(depth1024);
    safeRelease(depth512);
    safeRelease(subheightCopy);
    subheightRequested = subheightReady = false;
    effSea.OnLostDevice();
    effSea2.OnLostDevice();
}

void cSeaPlane::Release() {
    if (!initialised) return;
    Invalidate();
    effSea.Release();
    effSea2.Release();
    for (int& h : waveTex)
        texLib.Release(h);
    texLib.Release(texFlatWave);
    texLib.Release(texBump);
    texLib.Release(texSeaFoam);
    texLib.Release(texNoise);
    waveGrid.Free();
}

// A wave texture that is gone (its slot released, the library reset) is logged once and loaded again; when
// that fails the frame turns flat on both sides, so the sea drawn and the sea the ships float on agree.
void cSeaPlane::checkWaveTextures(Device* device, const char* tag) {
    // The four messages follow frameIndex's order: P, C, N, AN.
    static const char* const kMessages[4] = {"ERROR: texIDdisp[%u] (P) NOT loaded, try reloading",
                                             "ERROR: texIDdisp[%u] (C) NOT loaded, try reloading...",
                                             "ERROR: texIDdisp[%u] (N) NOT loaded, try reloading...",
                                             "ERROR: texIDdisp[%u] (AN) NOT loaded, try reloading..."};
    // Nothing is checked until every frame has its handle slot.
    if (waveTex.size() != std::size_t(kFrames)) return;
    for (int i = 0; i < 4; ++i) {
        const int frame = frameIndex[i];
        int& handle = waveTex[std::size_t(frame)];
        // A frame whose texture is present, or one already marked flat, is skipped. This keeps a
        // lost frame to one log line rather than one per draw.
        if (texLib.getTexture(handle) || waveFrameFlat[std::size_t(frame)] == 1) continue;
        sysFiles.logError(tag, kMessages[i], unsigned(frame));
        char name[32];
        // For example, frame 7 gives "seawavemap07.tga".
        std::snprintf(name, sizeof name, "seawavemap%02d.tga", frame);
        // When the reload fails, makeFrameFlat zeroes the frame's data and draws it with the flat
        // texture. The next call then skips that frame.
        if (plat::FAILED(texLib.AddTex(device, name, handle, 2, 0, true, true, 0)))
            makeFrameFlat(device, frame);
    }
}

// This is the shared half of the height and normal passes. It returns false when the target is
// missing, when the target swap fails, or when the technique has no pass, so callers count
// triangles only for a real draw.
bool cSeaPlane::bindWavePass(Device* device, int target, const char* technique, const char* tag,
                             const char* missingText) {
    Surface* rt = passTargetSurface(targets[target], tag, missingText);
    if (!rt) return false;
    checkWaveTextures(device, tag);
    // The order matches frameIndex: texHeightP takes frame k, texHeight k + 1, texHeightN k + 2
    // and texHeightA k + 3.
    const int texOf[4] = {cEffectSea::texHeightP, cEffectSea::texHeight, cEffectSea::texHeightN,
                          cEffectSea::texHeightA};
    for (int i = 0; i < 4; ++i) {
        const int h = waveTex[std::size_t(frameIndex[i])];
        // A handle without a texture falls back to the flat wave, so the pass never samples
        // nothing.
        effSea.setTexture(texOf[i], texLib.getTexture(h) ? h : texFlatWave);
    }
    // The time and the two blend weights go to the shader, together with the three Bezier
    // coefficients.
    const float timeParams[3] = {seaTime, blend1mf, blendF};
    const float bezier[3] = {bezier0, bezier1, bezier2};
    effSea.setFloats(cEffectSea::fvTimeParams, timeParams, 3);
    effSea.setFloats(cEffectSea::fvBesieKoffs, bezier, 3);

    renderStates.SetCull(CULL_CCW);
    renderStates.SetAlphaBlend(false, false, 84);
    renderStates.SetClipPlane(false, 0);
    renderStates.DisableFog(true);
    renderStates.SetZ(false, true);
    gameCamera.reflectionPass = 0;

    Surface *savedTarget = nullptr, *savedDepth = nullptr;
    // The target and depth1024 are swapped in. On failure it returns before clearing, with nothing
    // bound to restore.
    if (!swapRenderTarget(device, savedTarget, savedDepth, rt, depth1024)) return false;
    // The colour is cleared to 0 and the depth to 1.0, so texels the grid does not cover read as
    // zero.
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0, 1.0f, 0);
    device->SetVertexDeclaration(VertexPTT);
    device->SetIndices(dynBufferPool.getIB(gridIB));
    device->SetStreamSource(0, dynBufferPool.getVB(gridVB), 0, sizeof(seaGridVertex));
    effSea.SetTechnique(technique);
    const unsigned passes = effSea.Begin();
    if (passes > 0) {
        effSea.effect->BeginPass(0);
        // The vertex range is columns x rows, the size of gridVertices uploaded in CreateTargets.
        device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, std::uint32_t(columns * rows), 0,
                                     std::uint32_t(gridTriangles));
        effSea.effect->EndPass();
        effSea.effect->End();
        // begun is reset after End, as in every pass here.
        effSea.begun = 0;
    }
    // The saved target and depth are put back even when the technique had no pass.
    restoreRenderTarget(device, savedTarget, savedDepth, rt);
    return passes > 0;
}

// The height pass draws the animated wave heights into "target_seaheight" with the "Water_Height"
// technique. It needs both grid buffers and a valid effect.
void cSeaPlane::RenderDepth(Device* device) {
    if (!initialised || gridVB == -1 || gridIB == -1 || !effSea.valid) return;
    const cGameEnvironment& env = gameEnvironment;
    const cameraPreset& p = gameCamera.GetViewport(gameCamera.currentPreset);
    // The values are near, range and inverse range, with the inverse set to 0 when far is not
    // beyond near so nothing divides by zero. For example, near 1 and far 1001 give {1, 1000,
    // 0.001}.
    const float zb[3] = {p.nearPlane, p.farPlane - p.nearPlane,
                         p.farPlane > p.nearPlane ? 1.0f / (p.farPlane - p.nearPlane) : 0.0f};
    const float eye[3] = {gameCamera.eye.x, gameCamera.eye.y, gameCamera.eye.z};
    effSea.setFloat(cEffectSea::fDepth, env.waveHeightCopy);
    effSea.setMatrix(cEffectSea::matViewProj, gameCamera.viewProj);
    effSea.setFloats(cEffectSea::fvEyePosition, eye, 3);
    effSea.setFloats(cEffectSea::fvZbParams, zb, 3);
    bindWavePass(device, targetHeight, "Water_Height", "cSeaPlane::RenderDepth", "ERROR: psRT == NULL");
}

// The normal pass draws into "target_seanormal" with the bump texture as displacement, and starts
// the sub-height copy.
void cSeaPlane::RenderNormals(Device* device) {
    if (!initialised || gridVB == -1 || gridIB == -1 || !effSea.valid) return;
    const cGameEnvironment& env = gameEnvironment;
    const float eye[3] = {gameCamera.eye.x, gameCamera.eye.y, gameCamera.eye.z};
    const float* w = env.windVector;
    // The wind's x and z are turned by 45 degrees: x' = (x - z)/√2 and z' = (x + z)/√2. For
    // example, wind (1, 0, 0) becomes about (0.707, 0, 0.707).
    const float wind[3] = {(w[0] - w[2]) * 0.70710677f, w[1], (w[0] + w[2]) * 0.70710677f};
    effSea.setTexture(cEffectSea::texDisplacement, texBump);
    effSea.setMatrix(cEffectSea::matViewProj, gameCamera.viewProj);
    // matWVP carries a turn by -waveAngle about Y.
    effSea.setMatrix(cEffectSea::matWVP, plat::dx::MatrixRotationY(-waveAngle));
    effSea.setFloats(cEffectSea::fvEyePosition, eye, 3);
    effSea.setFloats(cEffectSea::fvLightPosition, env.lightPosition, 3);
    effSea.setFloats(cEffectSea::fvWindDirSpeed, wind, 3);
    // fState is 50 in binocular mode and 1 otherwise. The final pass uses the same factor of 50
    // between its two fState values.
    effSea.setFloat(cEffectSea::fState, gameCamera.binocularMode ? 50.0f : 1.0f);
    effSea.setFloats(cEffectSea::fvTexelSize, texelSize, 2);
    // The copy is requested before this pass draws, so it is under way while the normal target is
    // filled and ApplySubheight can use it later without stalling.
    requestSubheight(device);
    if (bindWavePass(device, targetNormal, "Water_Normal", "cSeaPlane::RenderNormals",
                     "ERROR: texIDnormal psRT == NULL"))
        frameTriangles += std::uint32_t(gridTriangles);
}

// The final pass draws the projected grid with every sea target, or draws it as a plain wireframe.
void cSeaPlane::Render(Device* device, bool wireframe) {
    if (!initialised || gridVB == -1 || gridIB == -1) return;
    // The final pass's missing targets are logged once each (bit per message), not every frame.
    auto logMissing = [this](int bit, const char* text) {
        if (finalMissingLogged & (1u << bit)) return;
        finalMissingLogged |= 1u << bit;
        sysFiles.logError("cSeaPlane::Render", "%s", text);
    };
    if (!texLib.getTexture(targets[targetNormal])) logMissing(0, "ERROR: texIDnormal == NULL");
    gameCamera.reflectionPass = 0;
    const Matrix identity = plat::dx::MatrixIdentity();
    effSea.setMatrix(cEffectSea::matWorld, identity);
    device->SetTransform(TS_VIEW, &gameCamera.view);
    device->SetTransform(TS_PROJECTION, &gameCamera.projection);
    device->SetTransform(TS_WORLD, &identity);
    device->SetVertexDeclaration(VertexPTT);
    device->SetIndices(dynBufferPool.getIB(gridIB));
    device->SetStreamSource(0, dynBufferPool.getVB(gridVB), 0, sizeof(seaGridVertex));
    const std::uint32_t vertexCount = std::uint32_t(columns * rows);

    // The wireframe draw uses a black material, no texture and the fixed pipeline. It returns
    // before the effect check, so it still draws when the effect failed to compile.
    if (wireframe) {
        const ColorValue black{0, 0, 0, 1};
        const Material9 material{black, black, black, black, 1.0f};
        device->SetMaterial(&material);
        device->SetTexture(0, nullptr);
        renderStates.SetAlphaBlend(false, false, 84);
        renderStates.SetAlphaBlendFactors(false, BLEND_SRCALPHA, BLEND_INVSRCALPHA);
        device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, vertexCount, 0, std::uint32_t(gridTriangles));
        return;
    }
    if (!effSea.valid) return;
    renderStates.SetCull(CULL_CCW);
    renderStates.SetZ(true, true);
    // A target that could not be made leaves its part out of the water instead of sampling nothing.
    const bool withFoam = ShowParticles && texLib.getTexture(targets[targetFoam]);
    const bool withReflection = ShowReflection && texLib.getTexture(targets[targetReflect]);
    effSea.SetTechnique(finalTechnique(withFoam, withReflection));

    const struct {
        int target;
        const char* text;
    } checks[] = {{targetRefract, "ERROR: texIDrefract == NULL"},
                  {targetReflect, "ERROR: texIDreflect == NULL"},
                  {targetSkyReflect, "ERROR: texIDreflsky == NULL"},
                  {targetFoam, "ERROR: texIDfoam == NULL"},
                  {targetHeight, "ERROR: texIDheight == NULL"}};
    for (int i = 0; i < 5; ++i)
        if (!texLib.getTexture(targets[checks[i].target])) logMissing(i + 1, checks[i].text);
    if (!texLib.getTexture(texNoise)) logMissing(6, "ERROR: texIDnoise == NULL");

    effSea.setTexture(cEffectSea::texHeight, targets[targetHeight]);
    // Without ShowSubheight, texDisplacement is left as set earlier; RenderNormals sets it to the
    // bump map.
    if (ShowSubheight) effSea.setTexture(cEffectSea::texDisplacement, targets[targetDepth]);
    effSea.setTexture(cEffectSea::texSeaFoam, texSeaFoam);
    effSea.setTexture(cEffectSea::texNoise, texNoise);
    effSea.setTexture(cEffectSea::texNormal, targets[targetNormal]);
    effSea.setTexture(cEffectSea::texDiffuse, targets[targetRefract]);
    effSea.setTexture(cEffectSea::texReflection, targets[targetReflect]);
    effSea.setTexture(cEffectSea::texFoam, targets[targetFoam]);
    effSea.setTexture(cEffectSea::texReflectedSky, targets[targetSkyReflect]);

    const cGameEnvironment& env = gameEnvironment;
    const float I = env.lightIntensity, K = 0.9f * I + 0.1f;
    effSea.setBool(cEffectSea::blWithFoam, withFoam);
    effSea.setBool(cEffectSea::blWithRefl, withReflection);
    // The ships' shadows fall on the sea while the switch is on and the sun's map exists; the final pass
    // darkens the light and the glitter there.
    const bool shadows = ShowShadow && texLib.getTexture(shadowMap.shadowTexture);
    effSea.setBool(cEffectSea::blWithShadow, shadows);
    if (shadows) {
        effSea.setTexture(cEffectSea::texShadow, shadowMap.shadowTexture);
        effSea.setMatrix(cEffectSea::matLightViewProj, shadowMap.frustum.lightViewProj);
    }
    const float diffuse[4] = {0.35f * K, 0.35f * K, 0.35f * K, 1};
    // With I = 1 the ambient level is 0.8 x 0.55 = 0.44; with I = 0 it is 0.11.
    const float ambientLevel = (0.6f * I + 0.2f) * 0.55f;
    const float ambient[4] = {ambientLevel, ambientLevel, ambientLevel, 1};
    const float specular[4] = {0.8f * K, 0.8f * K, 0.8f * K, 1};
    effSea.setFloats(cEffectSea::fvDiffuse, diffuse, 4);
    effSea.setFloats(cEffectSea::fvAmbient, ambient, 4);
    effSea.setFloats(cEffectSea::fvSpecular, specular, 4);
    effSea.setFloat(cEffectSea::fSpecularPower, K);
    device->SetClipPlane(0, &gameCamera.waterPlaneClip.a);

    const float eye[3] = {gameCamera.eye.x, gameCamera.eye.y, gameCamera.eye.z};
    // The first value divides by I, so it also needs I > 0. For example, glow 0.5 and I = 1 give
    // {250, 2000}; no glow gives {0, 0}.
    const float sunParams[2] = {env.sunGlow > 0 && I > 0 ? env.sunGlow * 500.0f / I : 0.0f,
                                env.sunGlow > 0 ? I * 2000.0f : 0.0f};
    float water[3], water2[3], fogColor[3], fog[2];
    env.GetWaterColor(water);
    env.GetWaterColor2(water2);
    env.GetFogColor(fogColor);
    env.GetFogRange(fog[0], fog[1], 0);
    const float timeParams[3] = {seaTime, blend1mf, blendF};
    effSea.setMatrix(cEffectSea::matViewProj, gameCamera.viewProj);
    effSea.setMatrix(cEffectSea::matWVP, plat::dx::MatrixRotationY(-waveAngle));
    effSea.setFloats(cEffectSea::fvEyePosition, eye, 3);
    effSea.setFloats(cEffectSea::fvLightPosition, env.lightPosition, 3);
    effSea.setFloats(cEffectSea::fvSunDirection, env.sunDirection, 3);
    effSea.setFloats(cEffectSea::fvSunParams, sunParams, 2);
    effSea.setFloats(cEffectSea::fvWindDirSpeed, env.windVector, 3);
    effSea.setFloats(cEffectSea::fvWaterColor, water, 3);
    effSea.setFloats(cEffectSea::fvWaterColor2, water2, 3);
    effSea.setFloats(cEffectSea::fvTimeParams, timeParams, 3);
    // The binocular factor is 50 times the normal one (4.49964e-5 x 50 = 0.00224982), and both are
    // scaled by the light intensity.
    effSea.setFloat(cEffectSea::fState, (gameCamera.binocularMode ? 0.00224982f : 4.49964e-5f) * I);
    // This pass takes env.waveHeight, while the depth pass and the close-up grid take
    // waveHeightCopy.
    effSea.setFloat(cEffectSea::fDepth, env.waveHeight);
    effSea.setFloats(cEffectSea::fvFogColor, fogColor, 3);
    effSea.setFloats(cEffectSea::fvFogParams, fog, 2);

    renderStates.SetAlphaBlend(false, false, 84);
    // A technique with no pass returns with nothing drawn or counted.
    if (effSea.Begin() == 0) return;
    effSea.effect->BeginPass(0);
    device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, vertexCount, 0, std::uint32_t(gridTriangles));
    frameDrawCalls += 1;
    frameTriangles += std::uint32_t(gridTriangles);
    effSea.effect->EndPass();
    effSea.effect->End();
    effSea.begun = 0;
}

// The close-up grid is drawn with the main sea effect, and only after Init.
void cSeaPlane::DrawWaveGrid(Device* device) {
    if (!initialised) return;
    waveGrid.Draw(device, effSea);
}

// ---------------------------------------------------------------- close-up grid

void cSeaWaveGrid::CreateBuffers(Device* device) {
    // Nothing happens until the arrays hold data. Each vertex is one Vector3 of 12 bytes, which
    // matches VertexP and the stream stride in Draw.
    if (vertexCount <= 0 || indexCount <= 0 || upload.empty() || indices.empty()) return;
    ReleaseBuffers();
    if (dynBufferPool.createDynVB(device, vbHandle, 0, std::uint32_t(vertexCount) * 12, upload.data()))
        dynBufferPool.createDynIB(device, ibHandle, std::uint32_t(indexCount), indices.data());
    // The flag is set even when a buffer could not be made, so Draw does not retry every frame; it
    // returns on the -1 handle instead.
    buffersCreated = true;
}

// Clearing the flag makes the next Draw rebuild the buffers from upload, even before CreateTargets
// runs.
void cSeaWaveGrid::ReleaseBuffers() {
    dynBufferPool.releaseDynVB(vbHandle);
    dynBufferPool.releaseDynIB(ibHandle);
    buffersCreated = false;
}

void cSeaWaveGrid::Draw(Device* device, cEffectSea& effect) {
    if (!buffersCreated) CreateBuffers(device);
    if (vbHandle == -1 || ibHandle == -1 || !effect.valid) return;
    // The animated vertices are uploaded only when marked changed and sized like upload. upload
    // keeps the last data sent, which CreateBuffers uses when the buffers are remade.
    if (verticesChanged && animated.size() == upload.size()) {
        verticesChanged = false;
        upload = animated;
        dynBufferPool.fillDynVB(vbHandle, std::uint32_t(upload.size() * 12), upload.data(), 0);
    }
    device->SetVertexDeclaration(VertexP);
    device->SetIndices(dynBufferPool.getIB(ibHandle));
    device->SetStreamSource(0, dynBufferPool.getVB(vbHandle), 0, 12);
    effect.SetTechnique("Water_Grid");
    float water2[3];
    gameEnvironment.GetWaterColor2(water2);
    const float diffuse[4] = {water2[0], water2[1], water2[2], 0.5f};
    const Matrix identity = plat::dx::MatrixIdentity();
    // With no pass in "Water_Grid" it returns before any state is changed.
    if (effect.Begin() == 0) return;
    effect.setBool(cEffectSea::blWithShadow, false);
    // The crests are shaded by the wave height, which the battle's depth pass sets only while it is drawn.
    effect.setFloat(cEffectSea::fDepth, gameEnvironment.waveHeightCopy);
    effect.SetMatrixViewProj(effect.handles[cEffectSea::matWVP], &identity);
    effect.setFloats(cEffectSea::fvDiffuse, diffuse, 4);
    // Culling is off so both faces draw, and the grid is alpha blended with the diffuse alpha of
    // 0.5.
    renderStates.SetCull(CULL_NONE);
    renderStates.SetZ(true, false);
    renderStates.SetAlphaBlend(true, false, 84);
    effect.effect->BeginPass(0);
    device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, std::uint32_t(vertexCount), 0,
                                 std::uint32_t(triangleCount));
    frameDrawCalls += 1;
    frameTriangles += std::uint32_t(triangleCount);
    effect.effect->EndPass();
    // The depth state is put back to the one the final pass sets, before the effect ends.
    renderStates.SetZ(true, true);
    effect.effect->End();
    effect.begun = 0;
}
