// GLSL effect files: techniques and passes with their render states, parameters and textures by name,
// begin and end of passes, commit. A file is read and checked where it is created; its programs are
// compiled on the context thread, at creation there or at first use otherwise.
//
// File format (line based; a section runs to the next line starting with '@'):
//   @common                     GLSL shared by every program of the file (uniforms, functions)
//   @vertex NAME / @fragment NAME   one shader stage with its main()
//   @technique NAME
//   @pass NAME vertex=VS fragment=FS [RenderState=Value ...]
//   @sampler NAME [MinFilter=..] [MagFilter=..] [MipFilter=..] [AddressU=..] [AddressV=..]
// Vertex inputs are named inPosition, inNormal, inColor0, inTexCoord0 ... (see attributeName); a fragment
// stage writes fragColor. Matrices are set as the engine keeps them (row vectors), so "M * v" in GLSL is
// the engine's "v x M". Names starting with "fx" are the device's own.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "platform/gfx/Resource.h"
#include "platform/gfx/ResourceTypes.h"

namespace plat::gfx {

class Device;
class BaseTexture;

// Handles of techniques and parameters: null for none.
using EffectHandle = const void*;

class Effect : public Resource {
  public:
    struct Impl;

    // Reads and checks the file (sections, techniques, passes, states, parameters); on the context thread
    // it also compiles every pass. errors receives "file(line): text" lines on failure.
    static HRESULT createFromFile(Device* device, const std::string& path, Effect** out, std::string* errors);
    static HRESULT createFromText(Device* device, const std::string& text, const std::string& fileName,
                                  Effect** out, std::string* errors);

    EffectHandle GetTechnique(unsigned index) const;
    EffectHandle GetTechniqueByName(const char* name) const;
    EffectHandle GetParameterByName(EffectHandle parent, const char* name) const;
    unsigned GetTechniqueCount() const;
    // S_OK when every pass of the technique compiles (checked only as far as the thread allows).
    HRESULT ValidateTechnique(EffectHandle technique);
    HRESULT SetTechnique(EffectHandle technique);
    EffectHandle GetCurrentTechnique() const;

    // passes receives the pass count of the current technique. The render states the passes change are
    // put back by End, as the game's effects expect of a Begin without flags.
    HRESULT Begin(unsigned* passes, DWORD flags);
    HRESULT BeginPass(unsigned pass);
    // Sends parameters changed inside a pass.
    HRESULT CommitChanges();
    HRESULT EndPass();
    HRESULT End();

    HRESULT SetMatrix(EffectHandle parameter, const float* matrix16);
    template <class M> HRESULT SetMatrix(EffectHandle parameter, const M* m) {
        return SetMatrix(parameter, reinterpret_cast<const float*>(m));
    }
    HRESULT SetVector(EffectHandle parameter, const float* vector4);
    template <class V> HRESULT SetVector(EffectHandle parameter, const V* v) {
        return SetVector(parameter, reinterpret_cast<const float*>(v));
    }
    HRESULT SetFloat(EffectHandle parameter, float value);
    HRESULT SetFloatArray(EffectHandle parameter, const float* values, unsigned count);
    HRESULT SetBool(EffectHandle parameter, bool value);
    HRESULT SetInt(EffectHandle parameter, int value);
    HRESULT SetValue(EffectHandle parameter, const void* data, unsigned bytes);
    HRESULT SetTexture(EffectHandle parameter, BaseTexture* texture);
    HRESULT GetFloatArray(EffectHandle parameter, float* values, unsigned count) const;

    // Nothing is lost with a GL context; kept for the device-loss steps of the callers.
    HRESULT OnLostDevice() { return S_OK; }
    HRESULT OnResetDevice() { return S_OK; }

    const std::string& fileName() const;
    // True once compiling on the context thread failed; such an effect draws nothing.
    bool hasFailed() const;

  private:
    explicit Effect(std::unique_ptr<Impl> impl);
    ~Effect() override;
    std::unique_ptr<Impl> impl;
};

} // namespace plat::gfx
