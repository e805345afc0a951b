// The effect wrapper every drawing part uses: an effect file of the effects folder with its current
// technique, the device-loss steps, and the four global effects of the game.
#pragma once
#include <cstdint>
#include <string>

#include "platform/base/Result.h"
#include "platform/gfx/Effect.h"

namespace plat::dx {
struct Matrix;
}
namespace plat::gfx {
class Device;
}

class cEffect {
  public:
    cEffect() = default;
    ~cEffect() { Release(); }
    cEffect(const cEffect&) = delete;
    cEffect& operator=(const cEffect&) = delete;

    // Loads effects folder + file name (".hlsl" names are read from the ".glsl" file of the same stem) and
    // takes technique 0, or the technique of the given index.
    void Init(plat::gfx::Device* device, const char* fileName);
    void Init(plat::gfx::Device* device, const char* fileName, unsigned techniqueIndex);
    void SetTechnique(const char* name);
    // The number of passes of the current technique; 0 while not valid or when the effect cannot draw.
    unsigned Begin();
    void CommitChanges();
    // world x the camera's view-projection (its mirrored one during the reflection pass).
    void SetMatrixViewProj(plat::gfx::EffectHandle parameter, const plat::dx::Matrix* world);
    void Release();
    void OnLostDevice();
    void OnResetDevice();

    // A parameter handle by name; null while not valid or when the effect has no such parameter.
    plat::gfx::EffectHandle GetParameter(const char* name) const;

    plat::gfx::Effect* effect = nullptr;
    plat::gfx::EffectHandle technique = nullptr;
    std::uint8_t valid = 0;
    std::uint8_t begun = 0;
    std::uint8_t lost = 0;
    std::uint8_t reset = 0;
};

// The effects folder name of an effect: "simple.hlsl" becomes "simple.glsl".
std::string effectFileName(const char* fileName);

// The four global effects: textured objects, normal-mapped models, the mesh effect and the shadow map.
extern cEffect effTextured;
extern cEffect effNormalMap;
extern cEffect effSimple;
extern cEffect effShadow;
