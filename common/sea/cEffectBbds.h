// The billboards' effect "particle.glsl" with the handles of its parameters, shared by the three
// billboard systems.
#pragma once
#include "common/engine/cEffect.h"

class cEffectBbds : public cEffect {
  public:
    enum parameter {
        texDiffuse,
        texNormal,
        texFoam,
        texWaterHeight,
        matWorld,
        matViewProj,
        matView,
        matProj,
        fAlpha,
        fvScale,
        fvTrans,
        fvRotate,
        fvEyePosition,
        fSun,
        fvDiffuse,
        fDepth,
        blAsFoam,
        blHorizontal,
        blVertical,
        blBillboard,
        blWithBump,
        fvFogParams,
        fvFogColor,
        fvSunClasses,
        fvFlameFogParams,
        parameterCount
    };
    static const char* const parameterNames[parameterCount];

    virtual ~cEffectBbds() { Release(); }
    // Looks the parameters up by name, in the order above.
    void lookUpHandles();

    plat::gfx::EffectHandle handles[parameterCount] = {};
};

// Defined with the billboard systems, before them, so that it outlives their teardown.
extern cEffectBbds effParticles;
