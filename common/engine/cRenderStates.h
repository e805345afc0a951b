// The render-state cache: the last values sent for blending, alpha test, culling, fill, depth, fog,
// lighting and clip planes, so that drawing code can state what it needs without a device call per state.
#pragma once
#include <cstdint>

namespace plat::gfx {
class Device;
}

class cRenderStates {
  public:
    ~cRenderStates() { device = nullptr; }
    // Stores the device and reads back every state the cache keeps.
    void Attach(plat::gfx::Device* device);
    void SetAlphaBlend(const bool& blendOn, const bool& alphaTestOn, const std::uint32_t& alphaRef);
    void SetAlphaBlendFactors(const bool& blendOn, const std::uint32_t& srcBlend,
                              const std::uint32_t& destBlend);
    void SetClipPlane(const bool& on, const std::uint32_t& index);
    void SetCull(const std::uint32_t& cullMode);
    void SetFillMode(const std::uint32_t& fillMode);
    void SetWireframe(const bool& on);
    void SetFogRange(const float& start, const float& end);
    void DisableFog(const bool& flag);
    void SetFog(const bool& flag, const std::uint32_t& colour);
    void SetLighting(const bool& on);
    void SetZ(const bool& testOn, const bool& writeOn);

    bool alphaBlendOn = false;
    bool alphaTestOn = false;
    bool depthTestOn = false;
    bool depthWriteOn = false;
    bool fogOn = false;
    bool lightingOn = false;
    std::uint32_t clipPlaneMask = 0;
    std::uint32_t alphaRef = 0;
    std::uint32_t alphaFunc = 0;
    std::uint32_t srcBlend = 0;
    std::uint32_t destBlend = 0;
    std::uint32_t fillMode = 0;
    std::uint32_t cullMode = 0;
    std::uint32_t fogColour = 0;
    float fogStart = 0;
    float fogEnd = 0;
    plat::gfx::Device* device = nullptr;

  private:
    void send(std::uint32_t state, std::uint32_t value);
    void sendIfChanged(std::uint32_t state, std::uint32_t value, std::uint32_t& cached);
};

extern cRenderStates renderStates;
