// Atlas sprites: source rectangle, 2D transform and one flushed sprite draw each.
#include "common/engine/cGameDXsprite.h"

#include "common/engine/frameStats.h"
#include "common/engine/libTex.h"
#include "platform/gfx/Sprite.h"

using plat::HRESULT;

// Release gives the texture back to the library and clears ready, so a destroyed or released
// sprite is skipped by Draw.
cGameDXsprite::~cGameDXsprite() {
    Release();
}

void cGameDXsprite::Release() {
    texLib.Release(texture);
    ready = 0;
}

void cGameDXsprite::SetRectFromFloats(float x0, float x1, float y0, float y1) {
    // The stored rectangle is left, top, right, bottom, while the arguments come as x0, x1, y0,
    // y1; each value is truncated toward zero, so 10.7 becomes 10 and -0.5 becomes 0.
    source = {std::int32_t(x0), std::int32_t(y0), std::int32_t(x1), std::int32_t(y1)};
}

HRESULT cGameDXsprite::Set(plat::gfx::Device* device, const char* fileName, float x0, float x1, float y0,
                           float y1, float centreX, float centreY, int folderKind) {
    SetRectFromFloats(x0, x1, y0, y1);
    centre = {centreX, centreY};
    // Until SetTransform runs, the sprite draws untransformed at the texture's own coordinates.
    transform = plat::dx::MatrixIdentity();
    const HRESULT hr = texLib.AddTex(device, fileName, texture, folderKind, 0, false, true, 0);
    ready = 1;
    return hr;
}

void cGameDXsprite::SetTransform(float x, float y, float angle, bool degrees) {
    // 0.017453292 is pi / 180, so 90 degrees becomes about 1.5708 radians.
    const float rotation = degrees ? angle * 0.017453292f : angle;
    const plat::dx::Vector2 translation{x, y};
    // The rotation centre is the one stored by Set, so Set must run before this for the pivot to
    // be right.
    transform = plat::dx::MatrixAffineTransformation2D(1.0f, &centre, rotation, &translation);
}

void cGameDXsprite::Draw(plat::gfx::Sprite* sprite, const void* unused, std::uint32_t colour) {
    (void)unused;
    if (!ready || !sprite) return;
    plat::gfx::Texture* t = texLib.getTexture(texture);
    if (!t) return;
    sprite->SetTransform(&transform._11);
    sprite->Draw(t, &source, nullptr, nullptr, colour);
    // Flushing after every sprite makes each sprite its own draw, counted once in frameDrawCalls.
    sprite->Flush();
    ++frameDrawCalls;
}
