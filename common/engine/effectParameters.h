// The parameter handles of the three application effects, looked up by name once when each effect is
// created, so drawing code sets parameters without a name search per draw. A handle the effect does
// not have is null; an effect that failed to load keeps all its handles null.
#pragma once
#include "platform/gfx/Effect.h"

class cEffect;

using effHandle = plat::gfx::EffectHandle;

// "textured.hlsl": textured objects such as flags.
struct ensignParameters {
    effHandle texDiffuse{}, fvSunDirection{}, fvEyePosition{}, matViewProj{}, matWorld{}, fvDiffuse{},
        fvAmbient{}, fvSpecular{}, fSpecularPower{}, fvFogParams{}, fvFogColor{};
};

// "normalmap.hlsl": the normal-mapped models of ships and mounts.
struct mainMeshParameters {
    effHandle texDiffuse{}, texNormal{}, texShadow{}, texSpecular{}, texWaterHeight{}, fvSunDirection{},
        fvEyePosition{}, fvEyeDirection{}, matWorld{}, matWVP{}, matViewProj{}, matView{}, matLightViewProj{},
        fvDiffuse{}, fvAmbient{}, fvSpecular{}, fSpecularPower{}, fState{}, blAsState{}, blUseBump{},
        blUseSpecular{}, blUseShadow{}, blMasked{}, blAsDecal{}, fDecalType{}, fvZbParams{}, fvWaterColor{},
        fDepth{}, fWaterViewDepth{}, fvTexelSize{}, fvShadowBound{}, fvFogParams{}, fvFogColor{};
};

// "simple.hlsl": the mesh effect of single meshes.
struct colorOnlyParameters {
    effHandle texDiffuse{}, texWaterHeight{}, matWVP{}, matWorld{}, matViewProj{}, fvDiffuse{}, fvAmbient{},
        fvSpecular{}, fSpecularPower{}, fAlpha{}, fDepth{}, fvEyePosition{}, fvSunDirection{}, blUseBump{},
        fvFogParams{}, fvFogColor{};
};

// Fills a table from its effect, in the order above; every handle is null when the effect is not valid.
void lookUpParameters(const cEffect& effect, ensignParameters& out);
void lookUpParameters(const cEffect& effect, mainMeshParameters& out);
void lookUpParameters(const cEffect& effect, colorOnlyParameters& out);

// The tables of the game's effects (effTextured, effNormalMap, effSimple), filled by the application when
// it creates them. Plain handles: nothing to build or tear down.
extern ensignParameters effEnsignParams;
extern mainMeshParameters effMainMeshParams;
extern colorOnlyParameters effColorOnlyParams;
