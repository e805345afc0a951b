// An effect with a fixed table of parameter handles looked up once by name, and setters that skip a
// parameter the loaded file does not have (the sea's and the sky's effects).
#pragma once
#include "common/engine/cEffect.h"
#include "common/engine/libTex.h"
#include "platform/dx/DxMath.h"

template <int Count> class cEffectParams : public cEffect {
  public:
    explicit cEffectParams(const char* const (&names)[Count]) : paramNames(names) {}
    virtual ~cEffectParams() { Release(); }

    void lookUpParameters() {
        for (int i = 0; i < Count; ++i)
            handles[i] = GetParameter(paramNames[i]);
    }
    bool has(int p) const { return effect && valid && handles[p]; }
    void setFloat(int p, float v) {
        if (has(p)) effect->SetFloat(handles[p], v);
    }
    void setFloats(int p, const float* v, unsigned count) {
        if (has(p)) effect->SetFloatArray(handles[p], v, count);
    }
    void setMatrix(int p, const plat::dx::Matrix& m) {
        if (has(p)) effect->SetMatrix(handles[p], &m);
    }
    void setBool(int p, bool v) {
        if (has(p)) effect->SetBool(handles[p], v);
    }
    // A texture of the library by handle; null (nothing bound) for -1 or a released one.
    void setTexture(int p, int libTexHandle) {
        if (has(p)) effect->SetTexture(handles[p], texLib.getTexture(libTexHandle));
    }

    const char* const (&paramNames)[Count];
    plat::gfx::EffectHandle handles[Count] = {};
};
