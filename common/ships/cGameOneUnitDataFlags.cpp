// A ship's flags: the command flag of a squadron leader, their places on the model and the flags' drawing
// pass.
#include "common/engine/cEffect.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/gameModelLod.h"
#include "common/sea/cGameEnvironment.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/unitDrawState.h"

// The flag with positive size that comes last in the list becomes the command flag. Command levels
// 1, 2 and 3 give flag kinds 4, 3 and 2, and any other level gives kind 1. That flag is rebuilt
// only when its kind differs, but it always takes the current world matrix. Every other sized flag
// whose kind is not 1 is rebuilt as kind 1 for the ship's nation. For example, level 2 makes the
// last flag kind 3 and turns any remaining kind-3 flag back into kind 1.
void cGameOneUnitData::setCommandFlag(plat::gfx::Device* device, std::int32_t commandLevel) {
    int last = -1;
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i].size > 0.0f) last = int(i);
    // No flag has a size, so there is nothing to carry the command flag.
    if (last < 0) return;
    const std::uint8_t wanted = commandLevel == 1 ? 4 : commandLevel == 2 ? 3 : commandLevel == 3 ? 2 : 1;
    const std::uint8_t country = nation;
    cUnitFlag& b = flags[std::size_t(last)];
    if (b.kind != wanted) b.Create(device, &wanted, &country);
    b.setWorldMatrix(worldMatrix);
    const std::uint8_t ensign = 1;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (int(i) == last || flags[i].size <= 0.0f || flags[i].kind == 1) continue;
        flags[i].Create(device, &ensign, &country);
        flags[i].setWorldMatrix(worldMatrix);
    }
}

// Reads each flag frame's current matrix. A frame whose matrix cannot be read loses its flag for
// good: size 0 and a null frame make this method, setCommandFlag and renderFlags skip it from then
// on.
void cGameOneUnitData::reattachFlags() {
    for (cUnitFlag& f : flags) {
        if (f.size <= 0.0f || !f.frame) continue;
        plat::dx::Matrix m;
        if (!gameMeshFrame::GetMatrix(f.frame, false, m)) {
            f.size = 0.0f;
            f.frame = nullptr;
            continue;
        }
        float t[3], angles[3], scale[3];
        // The matrix's translation becomes the flag's local position.
        matrixToAngles(m, t, angles, scale);
        // Unlike at model building the frame's yaw is not taken.
        f.pitch = angles[0];
        f.yaw = 0.0f;
        f.roll = angles[2];
        f.setLocalPosition(t);
    }
}

// Pass kind 3 draws no flags, and pass kind 1 uses the reflected view-projection. In pass kind 2,
// only flags whose top (local y plus size) is at or below the wave height are drawn.
void cGameOneUnitData::renderFlags(plat::gfx::Device* device) {
    const unitDrawState& s = unitDraw;
    if (s.passKind == 3 || flags.empty()) return;
    plat::gfx::Effect* fx = effTextured.effect;
    if (!fx || !effTextured.valid) return;
    renderStates.SetZ(true, true);
    renderStates.DisableFog(true);
    effTextured.SetTechnique("Textured_Phong");
    const cGameEnvironment& env = gameEnvironment;
    const float eye[4] = {gameCamera.eye.x, gameCamera.eye.y, gameCamera.eye.z, 1.0f};
    // The sunlight's direction, from the sun towards the scene, as the environment keeps it.
    const float sun[4] = {env.sunDirection[0], env.sunDirection[1], env.sunDirection[2], 0.0f};
    fx->SetVector(effTextured.GetParameter("fvEyePosition"), eye);
    fx->SetVector(effTextured.GetParameter("fvSunDirection"), sun);
    fx->SetMatrix(effTextured.GetParameter("matViewProj"),
                  s.passKind == 1 ? &gameCamera.reflectedViewProj : &gameCamera.viewProj);
    // The light factor maps intensity 0..1 onto 0.1..1. For example, intensity 0.5 gives 0.55, so
    // diffuse is 0.33, ambient 0.22 and specular 0.055; the same factor is used as the specular
    // power.
    const float b = env.lightIntensity * 0.9f + 0.1f;
    const float diffuse[4] = {0.6f * b, 0.6f * b, 0.6f * b, 1.0f};
    const float ambient[4] = {0.4f * b, 0.4f * b, 0.4f * b, 1.0f};
    const float specular[4] = {0.1f * b, 0.1f * b, 0.1f * b, 1.0f};
    fx->SetVector(effTextured.GetParameter("fvDiffuse"), diffuse);
    fx->SetVector(effTextured.GetParameter("fvAmbient"), ambient);
    fx->SetVector(effTextured.GetParameter("fvSpecular"), specular);
    fx->SetFloat(effTextured.GetParameter("fSpecularPower"), b);
    float fogColor[4] = {0, 0, 0, 1};
    env.GetFogColor(fogColor);
    float fogStart = 0, fogK = 0;
    env.GetFogRange(fogStart, fogK, s.passKind);
    // The effect takes the fog's start and 1 / (end - start), as the environment gives them.
    const float fogParams[4] = {fogStart, fogK, 0, 0};
    fx->SetVector(effTextured.GetParameter("fvFogColor"), fogColor);
    fx->SetVector(effTextured.GetParameter("fvFogParams"), fogParams);
    // If Begin returns 0, no flag is drawn and End is not called.
    if (effTextured.Begin() == 0) return;
    for (cUnitFlag& f : flags) {
        if (f.size <= 0.0f) continue;
        if (s.passKind == 2 && f.localPosition.y + f.size > env.waveHeight) continue;
        f.Render(device);
    }
    fx->End();
}
