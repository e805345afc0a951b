// A recorded set of device states (render, sampler and texture-stage states, textures, the vertex format):
// Apply sets the recorded values, Capture replaces them with the device's current ones, so two blocks
// recorded alike save a caller's states and put a drawing routine's own in place.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/base/Result.h"
#include "platform/gfx/ResourceTypes.h"

namespace plat::gfx {

class Device;
class BaseTexture;

class StateBlock {
  public:
    StateBlock() = default;
    ~StateBlock();
    StateBlock(const StateBlock&) = delete;
    StateBlock& operator=(const StateBlock&) = delete;

    // Recording: a state set twice keeps its last value.
    void SetRenderState(DWORD state, DWORD value);
    void SetSamplerState(DWORD sampler, DWORD type, DWORD value);
    void SetTextureStageState(DWORD stage, DWORD type, DWORD value);
    void SetTexture(DWORD stage, BaseTexture* texture);

    HRESULT Capture(Device* device);
    HRESULT Apply(Device* device);

  private:
    enum class Kind : std::uint8_t { Render, Sampler, Stage, Texture };
    struct Entry {
        Kind kind;
        DWORD index; // sampler or stage
        DWORD type;
        DWORD value;
        BaseTexture* texture;
    };
    Entry& entry(Kind kind, DWORD index, DWORD type);
    std::vector<Entry> entries;
};

} // namespace plat::gfx
