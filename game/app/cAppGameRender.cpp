// The battle scene: the off-screen passes the sea needs (shadow map, depth and wakes, normals, sky,
// reflection, refraction, foam), then the sky, the sea, the ships and the particles on the back buffer.
#include "game/app/cAppGame.h"

#include <algorithm>
#include <cmath>

#include "common/core/cSysFiles.h"
#include "common/core/userSettings.h"
#include "common/engine/XD3DMesh.h"
#include "common/engine/cGameDX2DbaseElement.h"
#include "common/engine/cEffect.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/cShadowMap.h"
#include "common/engine/effectParameters.h"
#include "common/engine/gameModelLod.h"
#include "common/engine/libTex.h"
#include "common/engine/renderTargets.h"
#include "common/gunnery/cShellsArray.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cGameEnvironment.h"
#include "common/sea/cSeaPlane.h"
#include "common/sea/cSkyPlane.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/libWeapons.h"
#include "common/ships/unitDrawState.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Texture.h"

namespace dx = plat::dx;
namespace gfx = plat::gfx;

namespace {

// Every drawer of the world learns the pass from its own state record; one call keeps them in step.
void setRenderPass(std::uint8_t pass) {
    // Keeps the global pass, the unit and billboard draw states and the camera's reflection flag
    // in agreement. In this file 0 is the main pass, 1 the reflection, 2 the refraction, 3 the
    // shadow map and 4 the sea depth and wakes; only pass 1 sets reflectionPass.
    renderPass = pass;
    unitDraw.passKind = pass;
    bbdFrame.passKind = pass;
    gameCamera.reflectionPass = pass == 1 ? 1 : 0;
}

void setFogRange(float start, float end, float third) {
    renderStates.SetFogRange(start, end);
    (void)third; // the cache's linear fog takes start and end; the third value belongs to the effects
}

// Level 0 of a render target by its texture handle; null, logged once, when the target is missing.
gfx::Surface* targetSurface(int handle, const char* tag) {
    // The caller owns the returned surface and releases it, directly or through
    // restoreRenderTarget.
    return passTargetSurface(handle, tag, "ERROR: psRT == NULL");
}

// An enemy ship is drawn, and casts its shadow, only once it has been detected.
bool shownToPlayer(const cGameOneUnitData& u) {
    return u.side == playerSide || u.detectionLevel > 0.0f;
}

// What every ship pass gives the mesh effect: light, fog, eye, water depth and the shadow map.
void setShipParameters(cEffect& e) {
    // Does nothing unless the effect exists and is valid. The fog range is looked up for
    // renderPass, so setRenderPass must come first. The camera preset index is capped at the last
    // preset.
    if (!e.effect || !e.valid) return;
    const cGameEnvironment& env = gameEnvironment;
    float fogStart = 0, fogK = 0;
    float colour[4] = {0, 0, 0, 1};
    env.GetFogColor(colour);
    e.effect->SetVector(effMainMeshParams.fvFogColor, colour);
    env.GetFogRange(fogStart, fogK, renderPass);
    const float fog[4] = {fogStart, fogK, 0, 0};
    e.effect->SetVector(effMainMeshParams.fvFogParams, fog);
    const float eye[4] = {gameCamera.eye.x, gameCamera.eye.y, gameCamera.eye.z, 1};
    e.effect->SetVector(effMainMeshParams.fvEyePosition, eye);
    const float dir[4] = {gameCamera.forward.x, gameCamera.forward.y, gameCamera.forward.z, 0};
    e.effect->SetVector(effMainMeshParams.fvEyeDirection, dir);
    const float sun[4] = {env.sunDirection[0], env.sunDirection[1], env.sunDirection[2], 0};
    e.effect->SetVector(effMainMeshParams.fvSunDirection, sun);
    e.effect->SetFloat(effMainMeshParams.fDepth, env.waveHeightCopy);
    e.effect->SetFloat(effMainMeshParams.fWaterViewDepth, env.GetAmbientLevel());
    const cameraPreset& view =
        gameCamera.presets[std::min<int>(gameCamera.currentPreset, cGameCamera::kPresetCount - 1)];
    const float zb[4] = {view.nearPlane, view.farPlane, 0, 0};
    e.effect->SetVector(effMainMeshParams.fvZbParams, zb);
    // The shadow map is sampled only while ShowShadow is on.
    shadowMap.SetReceiverParameters(e, ShowShadow != 0);
}

// A ship whose every part lies outside the sun's box casts nothing into the map. The sphere round its
// position with the hull's length as radius holds the hull, masts, mounts and crews; an unknown length
// keeps the ship.
bool castsIntoShadowMap(const cGameOneUnitData& u) {
    // A length of zero, negative or NaN fails the test below and keeps the ship in the map.
    const float length = u.physics.hullLength;
    return !(length > 0.0f) || shadowMap.ReachesMap(u.position, length);
}

int shipSlots() {
    // The number of ship slots walked, held to 0..kMaxUnits, so a bad unitCount cannot index past
    // gameUnits.
    return std::clamp(unitCount, 0, kMaxUnits);
}

} // namespace

bool cAppGame::battleSceneReady() const {
    // While the loading thread runs it owns the sea, the sky and the ships: nothing of them is read.
    return !showLoading && battleReady && seaPlane.initialised;
}

// Draws one battle frame. The unit-state view replaces everything else. Otherwise the shadow map
// comes first, then the sea's off-screen targets, then sky, sea, course markers, ships, particles,
// shells and the binocular mask on the back buffer, so each target is filled before the pass that
// samples it.
HRESULT cAppGame::renderBattleScene() {
    if (unitStateView) {
        renderUnitStateView(device);
        return plat::S_OK;
    }
    // Clears the unit-state flags that renderUnitStateView sets, so the ordinary drawers run.
    unitDraw.unitStateView = bbdFrame.unitStateView = modelScene.unitStateView = 0;
    const cGameEnvironment& env = gameEnvironment;
    // The models' light and switches come from the environment and the game.
    for (int i = 0; i < 3; ++i)
        modelScene.sunColor[i] = env.sunColor[i];
    modelScene.intensity = env.lightLevel;
    modelScene.ambientFactor = env.ambientTerm;
    modelScene.wireframe = wireframeView;
    unitDraw.showHulls = drawHulls;
    unitDraw.showMounts = drawMounts;
    // The fog colour clears in wireframe so the lines stand out, the water colour otherwise.
    const std::uint32_t clear = wireframeView ? env.GetFogColorD3D() : env.GetWaterColorD3D();
    device->Clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, clear, 1.0f, 0);

    const dx::Matrix identity = dx::MatrixIdentity();
    device->SetTransform(gfx::TS_WORLD, &identity);
    renderStates.SetZ(true, true);
    renderStates.SetFillMode(gfx::FILL_SOLID);
    renderStates.SetFog(ShowFog != 0, env.GetFogColorD3D());
    // The third value, e.g. (5000 - 1000) / 5000 = 0.8, is passed but setFogRange does not use it.
    if (ShowFog) setFogRange(env.fogStart, env.fogEnd, (env.fogEnd - env.fogStart) / env.fogEnd);

    if (ShowShadow) renderShadow(device);

    // Sea targets in order: depth and wakes in pass 4, normals and the sky's reflection in pass 1,
    // the mirrored ships in pass 1, then refraction in pass 2. Wireframe only draws the sky's
    // reflection, with wireframe fill on.
    if (seaVisible && !wireframeView) {
        setRenderPass(4);
        seaPlane.RenderDepth(device);
        if (ShowSubheight) renderSubheight();
        setRenderPass(1);
        seaPlane.RenderNormals(device);
        skyPlane.Render(device, battleStep, true, seaPlane.targets[cSeaPlane::targetSkyReflect],
                        seaPlane.depth512);
        if (ShowReflection) renderReflection();
        setRenderPass(2);
        renderRefraction(device);
    } else if (wireframeView) {
        renderStates.SetWireframe(true);
        skyPlane.Render(device, battleStep, true, seaPlane.targets[cSeaPlane::targetSkyReflect],
                        seaPlane.depth512);
    }
    // Back to the main pass before the foam and everything on the back buffer.
    setRenderPass(0);

    if (ShowParticles && seaVisible) renderFoam();

    // The sky on the back buffer: false with no target and no depth surface.
    skyPlane.Render(device, battleStep, false, -1, nullptr);
    renderStates.SetWireframe(wireframeView != 0);
    device->SetTransform(gfx::TS_WORLD, &identity);
    if (seaVisible) {
        // The sea is drawn with fog turned off.
        renderStates.DisableFog(true);
        seaPlane.Render(device, wireframeView != 0);
    }

    // The markers are drawn without depth, so the sea cannot hide them; ships drawn afterwards
    // with depth on still cover them where they overlap.
    renderStates.SetZ(false, false);
    renderCourseMarkers();

    setRenderPass(0);
    renderStates.SetZ(true, true);
    renderStates.SetCull(gfx::CULL_CCW);
    renderUnits(device);
    renderParticles(device);
    // Blending is turned off after the particles so the selection frame and shells do not inherit
    // it.
    renderStates.SetAlphaBlend(false, false, 84);
    if (frameSelecting) selectionFrame.RenderFrame(device);
    renderStates.SetClipPlane(false, 0);
    renderStates.SetZ(true, true);
    renderStates.SetFog(true, env.GetFogColorD3D());
    renderShells(false);
    renderStates.SetLighting(true);
    renderStates.DisableFog(true);
    // The binocular mask goes last so it covers the whole scene.
    if (binocularOn) binocularMask.RenderMasked(device, true);
    return plat::S_OK;
}

// The world transform is reset first, since the pass before may have left a ship's matrix on the
// device.
void cAppGame::renderShells(bool shadowPass) {
    const dx::Matrix identity = dx::MatrixIdentity();
    device->SetTransform(gfx::TS_WORLD, &identity);
    ShellSys.Render(device, shadowPass);
}

// Fills the shadow map from the ships in view and the shells, counting the ships drawn in
// shadowCastersDrawn; a missing map ends the pass with renderPass back at 0.
void cAppGame::renderShadow(gfx::Device* dev) {
    setRenderPass(3);
    shadowCastersDrawn = 0;
    // A map that could not be made is tried once, not again every frame, until the device objects are made
    // anew.
    static bool creationTried = false;
    // The static flag stays set after a failed creation and is cleared only once a map surface is
    // found, so a failing size is not retried every frame.
    if (texLib.getTexture(shadowMap.shadowTexture) == nullptr && !creationTried) {
        creationTried = true;
        shadowMap.RestoreD3Dobj(dev, 1024, 768);
    }
    gfx::Surface* map = targetSurface(shadowMap.shadowTexture, "cAppGame::renderShadow");
    if (!map) {
        setRenderPass(0);
        return;
    }
    // The surface only proves the map exists; its reference is dropped at once and creationTried
    // is cleared.
    map->Release();
    creationTried = false;
    // The light's frustum was fitted to the ships by the tick.
    renderStates.SetCull(gfx::CULL_NONE);
    renderStates.SetAlphaBlend(false, false, 84);
    renderStates.SetClipPlane(false, 0);
    if (shadowMap.BeginCasters(dev)) {
        const bool hulls = unitDraw.showHulls != 0, mounts = unitDraw.showMounts != 0, opaque = true;
        // A ship casts only if she is active, in view, shown to the player and within the map's
        // reach.
        for (int i = 0; i < shipSlots(); ++i) {
            cGameOneUnitData& u = gameUnits[i];
            if (!u.active || !u.inView || !shownToPlayer(u) || !castsIntoShadowMap(u)) continue;
            u.RenderShadow(dev, &hulls, nullptr, nullptr, &mounts, &mounts, &opaque);
            ++shadowCastersDrawn;
        }
        // Shells are drawn into the map too, before the casters are closed.
        renderShells(true);
        shadowMap.EndCasters(dev);
    }
    renderStates.SetCull(gfx::CULL_CCW);
    // Fog goes back to the main pass range.
    if (ShowFog) setFogRange(gameEnvironment.fogStart, gameEnvironment.fogEnd, 1.0f);
    // Hands the map to the ship effect; setShipParameters sets the receiver again on each later
    // ship pass, with ShowShadow deciding.
    shadowMap.SetReceiverParameters(effNormalMap, true);
    setRenderPass(0);
}

void cAppGame::renderSubheight() {
    // Stamps each moving ship's wake into the sea's depth target: one stamp at the bow, a row
    // stepping aft, one at the stern. Skipped without a visible sea or a wake mesh.
    if (!seaVisible || !meshWakes) return;
    setRenderPass(4);
    gfx::Surface* target =
        targetSurface(seaPlane.targets[cSeaPlane::targetDepth], "cAppGame::renderSubheight");
    gfx::Surface *savedTarget = nullptr, *savedDepth = nullptr;
    // If no target surface exists or the swap fails, any surface obtained is released and nothing
    // is drawn.
    if (!target || !swapRenderTarget(device, savedTarget, savedDepth, target, seaPlane.depth1024)) {
        if (target) target->Release();
        return;
    }
    renderStates.SetFillMode(gfx::FILL_SOLID);
    renderStates.SetClipPlane(false, 0);
    renderStates.SetZ(false, false);
    renderStates.SetLighting(false);
    device->Clear(0, nullptr, gfx::CLEAR_TARGET, 0, 1.0f, 0);
    const dx::Matrix identity = dx::MatrixIdentity();
    device->SetTransform(gfx::TS_WORLD, &identity);
    for (int i = 0; i < shipSlots(); ++i) {
        cGameOneUnitData& u = gameUnits[i];
        if (!u.active || u.physics.isSinking || !u.model) continue;
        const cUnitPhisic& p = u.physics;
        // The stamp widens with speed: beam 20 and speed 10 give c = 8.21 and a width of 68.2.
        const float c = 0.80088323f * p.speed + 0.1f;
        const float w = 3.0f * p.beam + c;
        meshWakes->scale = dx::MatrixScaling(w, 1, w);
        // Astern the heading is mirrored in sign.
        const float a = p.speed < 0 ? -p.heading : p.heading;
        // Stamps sit 0.48 of the length ahead of and behind the ship's position.
        const float h = 0.48f * p.length;
        // Spacing is five wavelengths. With length 200: wavelength 10 gives s 50 and 4 stamps;
        // wavelength 2 gives s 10 and n 20, which is cut to 5 stamps at 0.2 of the length (40). A
        // spacing of 1 or less keeps 5 stamps at that spacing; a spacing above the length gives
        // none.
        float s = 5.0f * gameEnvironment.waveLength;
        int n = 5;
        if (s > 1.0f) {
            n = int(p.length / s);
            if (n > 5) {
                s = 0.2f * p.length;
                n = 5;
            }
        }
        // Intensity grows with the root of c up to 1 at c = 25: c = 8.21 gives 0.2 x 2.87 = 0.57.
        // A negative c gives 0.
        const float v = c > 0 ? 0.2f * std::min(std::sqrt(c), 5.0f) : 0.0f;
        meshWakes->SetRotation(0, a, 0);
        const dx::Vector3 along{std::sin(a), 0, std::cos(a)};
        const dx::Matrix& ship = u.worldMatrix;
        // Keeps the ship's orientation but puts the stamp at sea level (y 0) at the given point.
        auto stamp = [&](const dx::Vector3& at, float intensity) {
            dx::Matrix m = ship;
            m._41 = at.x;
            m._42 = 0;
            m._43 = at.z;
            meshWakes->placement = m;
            meshWakes->Render(device, intensity, true, true);
        };
        // The bow stamp is strongest (1.25v), the row aft of it 0.9v, the stern stamp v.
        dx::Vector3 at = u.position + along * h;
        stamp(at, 1.25f * v);
        for (int k = 0; k < n; ++k) {
            at = at - along * s;
            stamp(at, 0.9f * v);
        }
        stamp(u.position - along * h, v);
    }
    restoreRenderTarget(device, savedTarget, savedDepth, target);
    renderStates.SetZ(true, true);
}

// Draws the ships and particles as seen from the reflected camera into the sea's reflection
// target, then puts the normal view back before the back buffer is restored.
void cAppGame::renderReflection() {
    gfx::Surface* target =
        targetSurface(seaPlane.targets[cSeaPlane::targetReflect], "cAppGame::renderReflection");
    gfx::Surface *savedTarget = nullptr, *savedDepth = nullptr;
    if (!target || !swapRenderTarget(device, savedTarget, savedDepth, target, seaPlane.depth512)) {
        if (target) target->Release();
        return;
    }
    setRenderPass(1);
    const dx::Matrix identity = dx::MatrixIdentity();
    device->SetTransform(gfx::TS_WORLD, &identity);
    renderStates.SetAlphaBlend(false, false, 84);
    // Only what stands above the sea is mirrored. Effects clip in their clip space, so the sea plane goes
    // to them through the reflected view-projection; their pixel stages also drop what lies below it.
    device->SetClipPlane(0, &gameCamera.seaPlaneUpReflectedClip.a);
    renderStates.SetClipPlane(true, 0);
    device->SetTransform(gfx::TS_VIEW, &gameCamera.reflectedView);
    // Colour and depth are cleared to 0, so the sea sees nothing where no ship is mirrored.
    device->Clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
    renderStates.SetZ(true, true);
    renderUnits(device);
    renderParticles(device);
    renderStates.SetCull(gfx::CULL_CCW);
    renderStates.SetClipPlane(false, 0);
    device->SetTransform(gfx::TS_VIEW, &gameCamera.view);
    restoreRenderTarget(device, savedTarget, savedDepth, target);
}

// Draws shells and ships with the normal camera into the refraction target, after resetting world,
// view and projection from the pass before.
void cAppGame::renderRefraction(gfx::Device* dev) {
    gfx::Surface* target =
        targetSurface(seaPlane.targets[cSeaPlane::targetRefract], "cAppGame::renderRefraction");
    gfx::Surface *savedTarget = nullptr, *savedDepth = nullptr;
    if (!target || !swapRenderTarget(dev, savedTarget, savedDepth, target, seaPlane.depth512)) {
        if (target) target->Release();
        return;
    }
    setRenderPass(2);
    renderStates.SetCull(gfx::CULL_CCW);
    renderStates.SetAlphaBlend(false, false, 84);
    const dx::Matrix identity = dx::MatrixIdentity();
    dev->SetTransform(gfx::TS_WORLD, &identity);
    dev->SetTransform(gfx::TS_VIEW, &gameCamera.view);
    dev->SetTransform(gfx::TS_PROJECTION, &gameCamera.projection);
    dev->Clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER,
               gameEnvironment.GetWaterColorD3D() & 0x00FFFFFFu, 1.0f, 0);
    renderStates.SetClipPlane(false, 0);
    dev->SetClipPlane(0, &gameCamera.seaPlaneDownClip.a);
    renderStates.SetZ(true, false);
    renderShells(false);
    renderUnits(dev);
    restoreRenderTarget(dev, savedTarget, savedDepth, target);
}

// Draws the foam billboards into the sea's foam target after clearing it to 0; with no target, or
// a failed swap, no foam is drawn this frame.
void cAppGame::renderFoam() {
    gfx::Surface* target = targetSurface(seaPlane.targets[cSeaPlane::targetFoam], "cAppGame::renderFoamPath");
    gfx::Surface *savedTarget = nullptr, *savedDepth = nullptr;
    if (!target || !swapRenderTarget(device, savedTarget, savedDepth, target, seaPlane.depth1024)) {
        if (target) target->Release();
        return;
    }
    renderStates.SetWireframe(wireframeView != 0);
    renderStates.SetClipPlane(false, 0);
    renderStates.SetZ(false, false);
    renderStates.SetLighting(false);
    device->Clear(0, nullptr, gfx::CLEAR_TARGET, 0, 1.0f, 0);
    bbdFoam.Render(device, true, false);
    restoreRenderTarget(device, savedTarget, savedDepth, target);
}

// For each selected ship afloat with a model, a marker at 0.6 of her length ahead along the
// ordered course: length 100 and course 0 put it 60 units along +z of the model's position,
// keeping the model's height.
void cAppGame::renderCourseMarkers() {
    if (!meshCourse) return;
    for (int i = 0; i < shipSlots(); ++i) {
        cGameOneUnitData& u = gameUnits[i];
        if (!u.active || !u.selected || u.physics.isSinking || !u.model) continue;
        const float course = u.physics.courseOrder, ahead = 0.6f * u.physics.length;
        dx::Matrix m = u.model->worldMatrix();
        m._41 += ahead * std::sin(course);
        m._43 += ahead * std::cos(course);
        meshCourse->scale = dx::MatrixScaling(5, 1, 5);
        meshCourse->SetRotation(0, course, 0);
        meshCourse->placement = dx::MatrixTranslation(m._41, m._42, m._43);
        meshCourse->RenderFixed(device, true, false, false, false, 1.0f, -1);
    }
}

// Sets fog and technique for the current pass (reflection, refraction or main), then draws every
// active ship in view that the player may see. Passes 0 to 2 draw in two sweeps, false then true,
// so each ship's first part is drawn for all ships before any second part; unitsDrawn counts each
// successful render.
void cAppGame::renderUnits(gfx::Device* dev) {
    unitsDrawn = 0;
    cEffect& e = effNormalMap;
    const cGameEnvironment& env = gameEnvironment;
    if (renderPass == 1 || renderPass == 2) {
        const bool fog = renderPass == 1 && ShowFog;
        renderStates.SetFog(fog, env.GetFogColorD3D());
        // The reflection stretches the fog end by fogScale.
        if (fog) setFogRange(env.fogStart, env.fogEnd * env.fogScale, 0.5f);
        e.SetTechnique(renderPass == 1 ? "TexturedReflect" : "TexturedRefract");
        if (e.effect && e.valid) {
            // Reflection and refraction get the sea's height target and water colour, and the
            // reflected or normal view-projection to match their camera.
            gfx::Texture* height = texLib.getTexture(seaPlane.targets[cSeaPlane::targetHeight]);
            e.effect->SetTexture(effMainMeshParams.texWaterHeight, height);
            float water[4] = {0, 0, 0, 1};
            env.GetWaterColor(water);
            e.effect->SetVector(effMainMeshParams.fvWaterColor, water);
            e.effect->SetMatrix(effMainMeshParams.matViewProj,
                                renderPass == 1 ? &gameCamera.reflectedViewProj : &gameCamera.viewProj);
        }
    } else {
        renderStates.SetFog(ShowFog != 0, env.GetFogColorD3D());
        if (ShowFog) setFogRange(env.fogStart, env.fogEnd, 1.0f);
        e.SetTechnique("TexturedMain");
        if (e.effect && e.valid) e.effect->SetMatrix(effMainMeshParams.matViewProj, &gameCamera.viewProj);
    }
    setShipParameters(e);
    const bool second[2] = {false, true};
    const int sweeps = renderPass <= 2 ? 2 : 1;
    for (int sweep = 0; sweep < sweeps; ++sweep)
        for (int i = 0; i < shipSlots(); ++i) {
            cGameOneUnitData& u = gameUnits[i];
            if (!u.active || !u.inView) continue;
            if (!shownToPlayer(u)) continue;
            if (plat::SUCCEEDED(u.Render(dev, &second[sweep]))) ++unitsDrawn;
        }
    // Culling is set back after the reflected pass.
    if (renderPass == 1) renderStates.SetCull(gfx::CULL_CCW);
}

void cAppGame::renderParticles(gfx::Device* dev) {
    if (!ShowParticles || renderPass > 1) return;
    const dx::Matrix identity = dx::MatrixIdentity();
    dev->SetTransform(gfx::TS_WORLD, &identity);
    renderStates.SetClipPlane(false, 0);
    renderStates.SetWireframe(wireframeView != 0);
    renderStates.SetZ(true, false);
    renderStates.SetLighting(false);
    renderStates.SetFog(ShowFog != 0, gameEnvironment.GetFogColorD3D());
    const cGameEnvironment& env = gameEnvironment;
    if (ShowFog) {
        if (renderPass == 1)
            setFogRange(env.fogStart * 1.5f, env.fogEnd * 2.0f, 0.5f);
        else
            setFogRange(env.fogStart, env.fogEnd, 1.0f);
    }
    bbdParticles.Render(dev, false, false);
}

namespace {

// A rotation that turns the mesh's +z along the direction (any length; none for a zero vector).
dx::Matrix alongDirection(const float d[3]) {
    // Yaw from x and z, pitch from the rise over the horizontal: (1,0,0) gives yaw pi/2 and pitch
    // 0, straight up (0,1,0) gives yaw 0 and pitch -pi/2.
    const float horizontal = std::sqrt(d[0] * d[0] + d[2] * d[2]);
    if (horizontal == 0.0f && d[1] == 0.0f) return dx::MatrixIdentity();
    return dx::MatrixRotationYawPitchRoll(std::atan2(d[0], d[2]), -std::atan2(d[1], horizontal), 0.0f);
}

// One hit mark drawn with the fixed-function path at the place, which already holds the ship's (or the
// mount's) world transform. Hull marks hold their direction as a vector, mount marks as angles.
void drawHitMark(gfx::Device* device, const cUnitHitMark& mark, const dx::Matrix& frame, bool onMount,
                 bool armourMode, const int hitTextures[8], XD3DMesh* line, XD3DMesh* plane,
                 XD3DMesh* normal) {
    // Only marks with a positive shell type go on, and only these reach weaponLib.
    if (mark.shellType < 1) return;
    const bool armour = mark.armourStruck != 0, through = mark.wentThrough != 0, burst = mark.burst != 0;
    // Armour mode shows only marks that struck armour.
    if (!armour && armourMode) return;
    const dx::Matrix place =
        dx::MatrixMultiply(dx::MatrixTranslation(mark.point[0], mark.point[1], mark.point[2]), frame);
    // Mesh scale from the shell's calibre (305 gives 0.305) and the mark's size (50 gives a line
    // length of 1).
    const float k = weaponLib.getShell(std::uint32_t(mark.shellType)).calibre * 0.001f;
    const float l = mark.size * 0.02f;
    // Hit texture 3 unless the mark went through: then 0, or 6 in armour mode.
    int texture = hitTextures[3];
    if (armour && armourMode)
        texture = through ? hitTextures[6] : hitTextures[3];
    else if (through)
        texture = hitTextures[0];
    // Mount marks keep yaw in direction[1], pitch in direction[0] and roll in direction[2].
    const dx::Matrix firstTurn =
        onMount ? dx::MatrixRotationYawPitchRoll(mark.direction[1], mark.direction[0], mark.direction[2])
                : alongDirection(mark.direction);
    // The normal of the struck face: negated on both lists.
    const float hullNormal[3] = {-mark.direction[0], -mark.direction[1], -mark.direction[2]};
    const dx::Matrix secondTurn = onMount
                                      ? dx::MatrixRotationYawPitchRoll(-mark.normal[1], -mark.normal[0], 0.0f)
                                      : alongDirection(hullNormal);
    auto draw = [&](XD3DMesh* mesh, const dx::Matrix& turn, float sx, float sy, float sz) {
        if (!mesh) return;
        mesh->scale = dx::MatrixScaling(sx, sy, sz);
        mesh->rotation = turn;
        mesh->placement = place;
        mesh->RenderFixed(device, true, true, false, false, 1.0f, texture);
    };
    // A mark that went through, or any armour mark in armour mode, gets a line along its path and
    // either the long normal (2k, 2k, 8k) in armour mode or the flat plane (k, k, k); a mark that
    // only burst gets a short line; other marks draw nothing.
    if (through || (armour && armourMode)) {
        draw(line, firstTurn, k, k, l);
        if (armour && armourMode)
            draw(normal, secondTurn, 2 * k, 2 * k, 8 * k);
        else
            draw(plane, secondTurn, k, k, k);
    } else if (burst) {
        draw(line, firstTurn, k, k, k);
    }
}

} // namespace

// Draws the focused ship alone on a grey background: hit marks, the ship, nearby shells, the wave
// grid, then the markers. stateViewModes[0] puts the wave grid after the ship instead of before
// it.
void cAppGame::renderUnitStateView(gfx::Device* dev) {
    unitDraw.unitStateView = bbdFrame.unitStateView = modelScene.unitStateView = 1;
    dev->Clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xff808080u, 1.0f, 0);
    const dx::Matrix identity = dx::MatrixIdentity();
    dev->SetTransform(gfx::TS_WORLD, &identity);
    dev->SetTransform(gfx::TS_VIEW, &gameCamera.view);
    dev->SetTransform(gfx::TS_PROJECTION, &gameCamera.projection);
    renderStates.SetZ(true, true);
    const float above[4] = {0, 1, 0, 0};
    dev->SetClipPlane(0, above);
    renderStates.SetClipPlane(false, 0);
    renderStates.DisableFog(true);
    renderStates.SetLighting(true);
    if (seaVisible && !stateViewModes[0]) seaPlane.DrawWaveGrid(dev);

    renderStates.SetClipPlane(false, 0);
    renderStates.SetZ(true, true);
    renderStates.SetLighting(false);
    renderHitMarks(dev, focusedUnit);
    renderStateUnit(dev, focusedUnit);
    if (!wireframeView) {
        renderStates.SetFillMode(gfx::FILL_SOLID);
        renderStates.SetClipPlane(false, 0);
        renderStates.SetLighting(false);
        dev->SetTransform(gfx::TS_WORLD, &identity);
        // Nearby shells are drawn only outside wireframe.
        ShellSys.RenderNear(dev, gameCamera.target);
    }
    renderStates.SetLighting(true);
    if (seaVisible && stateViewModes[0]) seaPlane.DrawWaveGrid(dev);
    renderStates.SetClipPlane(false, 0);
    renderStates.SetZ(true, false);
    renderStates.SetLighting(false);
    dev->SetTransform(gfx::TS_WORLD, &identity);
    bbdMarkers.Render(dev, false, false);
    renderStates.SetZ(true, true);
}

// Draws the chosen ship for the unit-state view when her slot is valid and active: a course marker
// laid on sea level (y 0, unlike renderCourseMarkers), then both parts of the ship with the state
// technique in the same false-then-true order as renderUnits.
void cAppGame::renderStateUnit(gfx::Device* dev, int ship) {
    if (ship < 0 || ship >= shipSlots() || !gameUnits[ship].active) return;
    cGameOneUnitData& u = gameUnits[ship];
    renderStates.SetFillMode(gfx::FILL_SOLID);
    renderStates.SetClipPlane(false, 0);
    renderStates.SetZ(false, false);
    renderStates.SetLighting(false);
    if (meshCourse && u.model) {
        const float course = u.physics.courseOrder, ahead = 0.6f * u.physics.length;
        const dx::Matrix m = u.model->worldMatrix();
        meshCourse->scale = dx::MatrixScaling(5, 1, 5);
        meshCourse->SetRotation(0, course, 0);
        meshCourse->placement =
            dx::MatrixTranslation(m._41 + ahead * std::sin(course), 0.0f, m._43 + ahead * std::cos(course));
        meshCourse->RenderFixed(dev, true, false, false, false, 1.0f, -1);
    }
    renderStates.SetFillMode(gfx::FILL_SOLID);
    renderStates.SetZ(true, true);
    setRenderPass(0);
    cEffect& e = effNormalMap;
    e.SetTechnique("TexturedState");
    if (e.effect && e.valid) e.effect->SetMatrix(effMainMeshParams.matViewProj, &gameCamera.viewProj);
    setShipParameters(e);
    const bool first = false, second = true;
    u.Render(dev, &first);
    u.Render(dev, &second);
}

// Draws the hull marks in the ship's frame and each weapon's marks in that weapon's frame, with
// blending on and culling off, then puts both back; the slot is not checked for being active.
void cAppGame::renderHitMarks(gfx::Device* dev, int ship) {
    if (ship < 0 || ship >= shipSlots()) return;
    const cGameOneUnitData& u = gameUnits[ship];
    renderStates.SetLighting(false);
    renderStates.SetZ(true, true);
    renderStates.SetAlphaBlend(true, true, 84);
    renderStates.SetCull(gfx::CULL_NONE);
    const bool armourMode = stateViewModes[3] != 0;
    for (const cUnitHitMark& mark : u.physics.hitMarks)
        drawHitMark(dev, mark, u.worldMatrix, false, armourMode, hitTextures, meshHitLine.get(),
                    meshHitPlane.get(), meshHitNormal.get());
    for (const cUnitWeapon& w : u.weapons)
        for (const cUnitHitMark& mark : w.hitMarks) {
            // With the part it struck: the turret's training, or the barrel's own place and elevation.
            const dx::Matrix frame = dx::MatrixMultiply(w.markFrame(mark.first > 0, mark.second), u.worldMatrix);
            drawHitMark(dev, mark, frame, true, armourMode, hitTextures, meshHitLine.get(),
                        meshHitPlane.get(), meshHitNormal.get());
        }
    renderStates.SetAlphaBlend(false, false, 84);
    renderStates.SetCull(gfx::CULL_CCW);
}
