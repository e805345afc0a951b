// The batched sprite: quads gathered per texture and drawn with the device's fixed pipeline.
#include "platform/gfx/Sprite.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/Device.h"
#include "platform/gfx/StateBlock.h"
#include "platform/gfx/Texture.h"

namespace plat::gfx {

namespace {

// Matches the layout of Sprite::Vertex: pre-transformed x, y, z, rhw, then a colour, then one
// texture coordinate set. The value is 0x004 | 0x040 | 0x100 = 0x144.
constexpr DWORD kSpriteFvf = FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1;

// Only the diagonal elements 0, 5, 10 and 15 are 1, so the layout of the matrix makes no
// difference here.
void setIdentity(float* m) {
    std::fill(m, m + 16, 0.0f);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// The states a sprite batch draws with; recorded into one block to set them and one to save the caller's.
void recordStates(StateBlock& b, bool blend) {
    // Both blocks get the same keys in the same order, so the saved block captures exactly the
    // states that the own block overwrites.
    b.SetRenderState(RS_ALPHABLENDENABLE, blend ? 1 : 0);
    b.SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    b.SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    b.SetRenderState(RS_BLENDOP, BLENDOP_ADD);
    b.SetRenderState(RS_SEPARATEALPHABLENDENABLE, 0);
    b.SetRenderState(RS_ALPHATESTENABLE, blend ? 1 : 0);
    b.SetRenderState(RS_ALPHAREF, 0);
    b.SetRenderState(RS_ALPHAFUNC, CMP_GREATER);
    b.SetRenderState(RS_ZENABLE, 0);
    b.SetRenderState(RS_CULLMODE, CULL_NONE);
    b.SetRenderState(RS_FILLMODE, FILL_SOLID);
    b.SetRenderState(RS_LIGHTING, 0);
    b.SetRenderState(RS_FOGENABLE, 0);
    b.SetRenderState(RS_CLIPPLANEENABLE, 0);
    b.SetRenderState(RS_COLORWRITEENABLE, 0xf);
    b.SetRenderState(RS_DEPTHBIAS, 0);
    b.SetRenderState(RS_SLOPESCALEDEPTHBIAS, 0);
    b.SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    b.SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    b.SetTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
    b.SetTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
    b.SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
    b.SetTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
    b.SetTextureStageState(0, TSS_TEXCOORDINDEX, 0);
    b.SetTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
    b.SetTextureStageState(1, TSS_ALPHAOP, TOP_DISABLE);
    b.SetSamplerState(0, SAMP_MINFILTER, TEXF_LINEAR);
    b.SetSamplerState(0, SAMP_MAGFILTER, TEXF_LINEAR);
    b.SetSamplerState(0, SAMP_MIPFILTER, TEXF_NONE);
    b.SetSamplerState(0, SAMP_ADDRESSU, TADDRESS_CLAMP);
    b.SetSamplerState(0, SAMP_ADDRESSV, TADDRESS_CLAMP);
    // The texture entry starts null; Flush binds each run's texture itself.
    b.SetTexture(0, nullptr);
}

} // namespace

// The transform starts as the identity, so positions are in render-target pixels until
// SetTransform is called.
Sprite::Sprite(Device* d) : device(d) {
    setIdentity(transform);
}

// Each run holds one texture reference from Draw; runs that were never flushed are released here.
Sprite::~Sprite() {
    for (auto& r : runs)
        safeRelease(r.texture);
}

// Fails when already begun, so Begin and End must alternate. The own block is rebuilt on each call
// because the blend flag changes its values. The saved block is captured now, before anything is
// drawn, so End restores the values the caller had at Begin.
HRESULT Sprite::Begin(DWORD beginFlags) {
    if (!device || begun) return D3DERR_INVALIDCALL;
    flags = beginFlags;
    const bool blend = (flags & SPRITE_ALPHABLEND) != 0;
    own = std::make_unique<StateBlock>();
    recordStates(*own, blend);
    saved.reset();
    if (!(flags & SPRITE_DONOTSAVESTATE)) {
        saved = std::make_unique<StateBlock>();
        recordStates(*saved, blend);
        saved->Capture(device);
    }
    begun = true;
    return S_OK;
}

// The batch is drawn before the saved states go back, since Flush applies the sprite's own states.
// Flush's result is returned even when the restore runs.
HRESULT Sprite::End() {
    if (!begun) return D3DERR_INVALIDCALL;
    const HRESULT hr = Flush();
    if (saved) saved->Apply(device);
    saved.reset();
    begun = false;
    return hr;
}

HRESULT Sprite::SetTransform(const float* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    std::copy(matrix, matrix + 16, transform);
    return S_OK;
}

// Copies out the stored 16 floats, which are the identity if SetTransform was never called.
HRESULT Sprite::GetTransform(float* matrix) const {
    if (!matrix) return D3DERR_INVALIDCALL;
    std::copy(transform, transform + 16, matrix);
    return S_OK;
}

HRESULT Sprite::Draw(Texture* texture, const Rect* source, const float* centre, const float* position,
                     Color colour) {
    if (!begun || !texture) return D3DERR_INVALIDCALL;
    SurfaceDesc desc;
    if (FAILED(texture->GetLevelDesc(0, &desc)) || desc.width == 0 || desc.height == 0)
        return D3DERR_INVALIDCALL;
    // Without a source rectangle the whole of level 0 is drawn; a given rectangle is used as is,
    // in texels.
    Rect r{0, 0, std::int32_t(desc.width), std::int32_t(desc.height)};
    if (source) r = *source;
    const float w = float(r.right - r.left), h = float(r.bottom - r.top);
    const float cx = centre ? centre[0] : 0.0f, cy = centre ? centre[1] : 0.0f;
    const float px = position ? position[0] : 0.0f, py = position ? position[1] : 0.0f;
    const float tw = float(desc.width), th = float(desc.height);
    // Texture coordinates are the rectangle's edges divided by the level-0 size: a 64-wide texture
    // with left 16 and right 48 gives u from 0.25 to 0.75.
    const float u0 = float(r.left) / tw, u1 = float(r.right) / tw;
    const float v0 = float(r.top) / th, v1 = float(r.bottom) / th;
    // Corners of the picture in sprite space, then through the 2D transform. Pixel (i, j) is centred on
    // the coordinate (i, j), so the quad starts half a pixel up and left of texel 0's pixel. A picture
    // that is only moved goes to the nearest whole pixel, so a half-pixel place never blurs it.
    const bool moveOnly =
        transform[0] == 1.0f && transform[1] == 0.0f && transform[4] == 0.0f && transform[5] == 1.0f;
    // Only scale 1 with no rotation or shear counts as move-only; then the offset is adjusted so
    // the picture's top-left falls on a whole pixel.
    float tx = transform[12], ty = transform[13];
    if (moveOnly) {
        // Example: translation 10, position 3.4, centre 0: floor(13.9) = 13 gives tx = 9.6, and
        // corner x = 3.4 + 9.6 - 0.5 = 12.5, the left edge of pixel 13, which is round(13.4).
        tx = std::floor(tx + px - cx + 0.5f) - (px - cx);
        ty = std::floor(ty + py - cy + 0.5f) - (py - cy);
    }
    auto corner = [&](float x, float y, float u, float v) {
        const float sx = x - cx + px, sy = y - cy + py;
        Vertex out;
        // Every corner gets the half-pixel shift, so under the identity texel i spans x from i -
        // 0.5 to i + 0.5 and covers pixel i exactly.
        out.x = sx * transform[0] + sy * transform[4] + tx - 0.5f;
        out.y = sx * transform[1] + sy * transform[5] + ty - 0.5f;
        out.z = 0.0f;
        out.rhw = 1.0f;
        out.colour = colour;
        out.u = u;
        out.v = v;
        return out;
    };
    const Vertex tl = corner(0, 0, u0, v0), tr = corner(w, 0, u1, v0);
    const Vertex bl = corner(0, h, u0, v1), br = corner(w, h, u1, v1);
    // A new run starts whenever the texture or the point-filter choice changes, so draws that
    // alternate textures cost one draw call each. Each new run takes one texture reference, held
    // until Flush.
    if (runs.empty() || runs.back().texture != texture || runs.back().point != moveOnly) {
        texture->AddRef();
        runs.push_back({texture, std::uint32_t(vertices.size()), 0, moveOnly});
    }
    // Two triangles per picture, tl-tr-bl and bl-tr-br, stored as a plain triangle list of six
    // vertices.
    for (const Vertex& v : {tl, tr, bl, bl, tr, br})
        vertices.push_back(v);
    runs.back().count += 6;
    return S_OK;
}

// Runs are drawn in Draw order. A failed draw is reported, but the remaining runs still draw, and
// the batch is emptied either way.
HRESULT Sprite::Flush() {
    if (!begun) return D3DERR_INVALIDCALL;
    HRESULT hr = S_OK;
    if (!runs.empty()) {
        // The own block goes first, so each run's texture and filters set below override its
        // defaults.
        own->Apply(device);
        device->SetFVF(kSpriteFvf);
        for (auto& r : runs) {
            device->SetTexture(0, r.texture);
            // A picture laid texel for pixel needs no filter, and none keeps it exact whatever hair the
            // rasteriser's rules move it by.
            const DWORD filter = r.point ? TEXF_POINT : TEXF_LINEAR;
            device->SetSamplerState(0, SAMP_MINFILTER, filter);
            device->SetSamplerState(0, SAMP_MAGFILTER, filter);
            // count is a multiple of 6, so count / 3 gives two triangles per picture.
            const HRESULT drawn = device->DrawPrimitiveUP(PT_TRIANGLELIST, r.count / 3,
                                                          vertices.data() + r.first, sizeof(Vertex));
            if (FAILED(drawn)) hr = drawn;
            // Counted whether or not the draw succeeded.
            ++drawCalls;
        }
        // No run's texture stays bound on stage 0 after the flush.
        device->SetTexture(0, nullptr);
    }
    for (auto& r : runs)
        safeRelease(r.texture);
    runs.clear();
    vertices.clear();
    return hr;
}

} // namespace plat::gfx
