// Looking up the application effects' parameter handles by name.
#include "common/engine/effectParameters.h"

#include "common/engine/cEffect.h"

// Globals with static storage; each handle holds the value from its brace initialiser in the
// header until an overload below overwrites it, so drawing code reached before the lookup sees
// only those initial values.
ensignParameters effEnsignParams;
mainMeshParameters effMainMeshParams;
colorOnlyParameters effColorOnlyParams;

// Assigns every field of the table with one GetParameter call per name, so calling it again after
// the effect is recreated replaces each earlier handle. The lookups do not depend on each other,
// so their order does not change the result. A name that does not match the shader's spelling
// raises nothing here; the field simply gets whatever the effect returns for that name.
void lookUpParameters(const cEffect& effect, ensignParameters& out) {
    out.texDiffuse = effect.GetParameter("texDiffuse");
    out.fvSunDirection = effect.GetParameter("fvSunDirection");
    out.fvEyePosition = effect.GetParameter("fvEyePosition");
    out.matViewProj = effect.GetParameter("matViewProj");
    out.matWorld = effect.GetParameter("matWorld");
    out.fvDiffuse = effect.GetParameter("fvDiffuse");
    out.fvAmbient = effect.GetParameter("fvAmbient");
    out.fvSpecular = effect.GetParameter("fvSpecular");
    out.fSpecularPower = effect.GetParameter("fSpecularPower");
    // The fog pair is looked up under the same names in all three tables, so fog values can be set
    // the same way on whichever effect is drawing.
    out.fvFogParams = effect.GetParameter("fvFogParams");
    out.fvFogColor = effect.GetParameter("fvFogColor");
}

// The normal-map table has 33 handles and this body has 33 assignments. A field added to
// mainMeshParameters without a line here keeps its initial value and is never bound.
void lookUpParameters(const cEffect& effect, mainMeshParameters& out) {
    out.texDiffuse = effect.GetParameter("texDiffuse");
    out.texNormal = effect.GetParameter("texNormal");
    out.texShadow = effect.GetParameter("texShadow");
    out.texSpecular = effect.GetParameter("texSpecular");
    out.texWaterHeight = effect.GetParameter("texWaterHeight");
    out.fvSunDirection = effect.GetParameter("fvSunDirection");
    out.fvEyePosition = effect.GetParameter("fvEyePosition");
    out.fvEyeDirection = effect.GetParameter("fvEyeDirection");
    out.matWorld = effect.GetParameter("matWorld");
    out.matWVP = effect.GetParameter("matWVP");
    out.matViewProj = effect.GetParameter("matViewProj");
    out.matView = effect.GetParameter("matView");
    out.matLightViewProj = effect.GetParameter("matLightViewProj");
    out.fvDiffuse = effect.GetParameter("fvDiffuse");
    out.fvAmbient = effect.GetParameter("fvAmbient");
    out.fvSpecular = effect.GetParameter("fvSpecular");
    out.fSpecularPower = effect.GetParameter("fSpecularPower");
    // Looked up like any other name; any meaning these flags have comes from the shader, not from
    // this lookup.
    out.fState = effect.GetParameter("fState");
    out.blAsState = effect.GetParameter("blAsState");
    out.blUseBump = effect.GetParameter("blUseBump");
    out.blUseSpecular = effect.GetParameter("blUseSpecular");
    out.blUseShadow = effect.GetParameter("blUseShadow");
    out.blMasked = effect.GetParameter("blMasked");
    out.blAsDecal = effect.GetParameter("blAsDecal");
    out.fDecalType = effect.GetParameter("fDecalType");
    out.fvZbParams = effect.GetParameter("fvZbParams");
    out.fvWaterColor = effect.GetParameter("fvWaterColor");
    out.fDepth = effect.GetParameter("fDepth");
    out.fWaterViewDepth = effect.GetParameter("fWaterViewDepth");
    out.fvTexelSize = effect.GetParameter("fvTexelSize");
    out.fvShadowBound = effect.GetParameter("fvShadowBound");
    out.fvFogParams = effect.GetParameter("fvFogParams");
    out.fvFogColor = effect.GetParameter("fvFogColor");
}

// The 16 assignments here cover the 16 fields of colorOnlyParameters. Unlike the other two tables,
// this one also looks up fAlpha.
void lookUpParameters(const cEffect& effect, colorOnlyParameters& out) {
    out.texDiffuse = effect.GetParameter("texDiffuse");
    out.texWaterHeight = effect.GetParameter("texWaterHeight");
    out.matWVP = effect.GetParameter("matWVP");
    out.matWorld = effect.GetParameter("matWorld");
    out.matViewProj = effect.GetParameter("matViewProj");
    out.fvDiffuse = effect.GetParameter("fvDiffuse");
    out.fvAmbient = effect.GetParameter("fvAmbient");
    out.fvSpecular = effect.GetParameter("fvSpecular");
    out.fSpecularPower = effect.GetParameter("fSpecularPower");
    out.fAlpha = effect.GetParameter("fAlpha");
    out.fDepth = effect.GetParameter("fDepth");
    out.fvEyePosition = effect.GetParameter("fvEyePosition");
    out.fvSunDirection = effect.GetParameter("fvSunDirection");
    out.blUseBump = effect.GetParameter("blUseBump");
    out.fvFogParams = effect.GetParameter("fvFogParams");
    out.fvFogColor = effect.GetParameter("fvFogColor");
}
