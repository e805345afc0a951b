// The billboards' effect: parameter names and their look-up.
#include "common/sea/cEffectBbds.h"

// The names are listed in the order of the parameter enum, so each entry sits at the index of its
// constant.
const char* const cEffectBbds::parameterNames[parameterCount] = {
    "texDiffuse",  "texNormal",   "texFoam",       "texWaterHeight", "matWorld",
    "matViewProj", "matView",     "matProj",       "fAlpha",         "fvScale",
    "fvTrans",     "fvRotate",    "fvEyePosition", "fSun",           "fvDiffuse",
    "fDepth",      "blAsFoam",    "blHorizontal",  "blVertical",     "blBillboard",
    "blWithBump",  "fvFogParams", "fvFogColor",    "fvSunClasses",   "fvFlameFogParams"};

// Fills handles[i] for enum value i; this needs the effect built, as InitBbd does before calling
// it.
void cEffectBbds::lookUpHandles() {
    for (int i = 0; i < parameterCount; ++i)
        handles[i] = GetParameter(parameterNames[i]);
}
