// A picture cut from a texture atlas (buttons, markers, flags, the minimap) with its own 2D transform,
// drawn through the application's sprite object.
#pragma once
#include <cstdint>

#include "platform/base/Result.h"
#include "platform/dx/DxMath.h"
#include "platform/gfx/GfxTypes.h"

namespace plat::gfx {
class Device;
class Sprite;
} // namespace plat::gfx

class cGameDXsprite {
  public:
    cGameDXsprite() = default;
    ~cGameDXsprite();
    cGameDXsprite(const cGameDXsprite&) = delete;
    cGameDXsprite& operator=(const cGameDXsprite&) = delete;

    // Source rectangle in texels (x0..x1, y0..y1, truncated), rotation centre, texture; ready even when the
    // texture failed (the library's stand-in draws then). Returns the texture load's result.
    plat::HRESULT Set(plat::gfx::Device* device, const char* fileName, float x0, float x1, float y0, float y1,
                      float centreX, float centreY, int folderKind);
    void SetRectFromFloats(float x0, float x1, float y0, float y1);
    // Scale 1, rotation by the angle about the centre (degrees when the flag is set), then translation.
    void SetTransform(float x, float y, float angle, bool degrees);
    // Draws and flushes the sprite object; the second argument is not used.
    void Draw(plat::gfx::Sprite* sprite, const void* unused, std::uint32_t colour);
    void Release();

    plat::gfx::Rect source{};
    plat::dx::Vector2 centre{};
    plat::dx::Matrix transform = plat::dx::MatrixIdentity();
    int texture = -1;
    std::int32_t ready = 0;
};
