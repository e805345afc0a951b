// Our batched 2D sprite: pictures cut from textures, placed by a 2D transform in render-target pixels and
// drawn as pre-transformed quads, one draw call per run of one texture when the batch is flushed.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/Result.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/ResourceTypes.h"

namespace plat::gfx {

class Device;
class Texture;
class StateBlock;

// Begin flags.
constexpr DWORD SPRITE_DONOTSAVESTATE = 0x1;
constexpr DWORD SPRITE_ALPHABLEND = 0x10;

class Sprite {
  public:
    // The device is not owned; the sprite must go before it.
    explicit Sprite(Device* device);
    ~Sprite();
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    // Saves the device states the sprite changes (unless SPRITE_DONOTSAVESTATE) and sets its own.
    HRESULT Begin(DWORD flags);
    // Draws what is batched and puts the saved states back.
    HRESULT End();
    // Draws what is batched; the sprite stays begun.
    HRESULT Flush();
    // The 2D transform of the following draws: a row-vector 4 x 4 matrix, of which x and y use
    // m[0], m[1], m[4], m[5], m[12], m[13].
    HRESULT SetTransform(const float* matrix);
    HRESULT GetTransform(float* matrix) const;
    // Adds one picture to the batch: the texture's source rectangle in texels (null: all of it), its
    // texel (centre) put at the position, both may be null for 0, then the transform; texel (i, j) of the
    // rectangle covers exactly pixel (i, j) under the identity. Under a transform that only moves, the
    // picture goes to the nearest whole pixel and shows its texels unfiltered. Texels past the texture's
    // edge repeat its last row or column. The colour multiplies the texels.
    HRESULT Draw(Texture* texture, const Rect* source, const float* centre, const float* position,
                 Color colour);

    bool isBegun() const { return begun; }
    // Draw calls made since the sprite was made (tests and statistics).
    std::uint32_t drawCallCount() const { return drawCalls; }

  private:
    struct Vertex {
        float x, y, z, rhw;
        Color colour;
        float u, v;
    };
    struct Run {
        Texture* texture;
        std::uint32_t first, count; // vertices
        bool point;                 // texel for pixel: sampled without filtering
    };
    void setOwnStates();

    Device* device;
    bool begun = false;
    DWORD flags = 0;
    float transform[16];
    std::vector<Vertex> vertices;
    std::vector<Run> runs;
    std::unique_ptr<StateBlock> saved;
    std::unique_ptr<StateBlock> own;
    std::uint32_t drawCalls = 0;
};

} // namespace plat::gfx
