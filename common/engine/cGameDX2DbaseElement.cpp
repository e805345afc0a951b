// 2D screen elements: quads and frames laid out in screen pixels, kept in pool buffers, drawn with the
// fixed pipeline's pre-transformed path.
#include "common/engine/cGameDX2DbaseElement.h"

#include <algorithm>
#include <cmath>

#include "common/core/cSysFiles.h"
#include "common/engine/cDynBufferPool.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/frameStats.h"
#include "common/engine/libTex.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/StateBlock.h"
#include "platform/gfx/Texture.h"

using namespace plat::gfx;
using plat::HRESULT;

namespace {

// The world matrix drawStrip sets before each draw.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The picture behind a fitted quad is drawn for this width-to-height ratio.
constexpr float kPictureAspect = 1.6f;

} // namespace

cGameDX2DbaseElement::cGameDX2DbaseElement() = default;

// Returns the pool buffers and then the texture reference.
cGameDX2DbaseElement::~cGameDX2DbaseElement() {
    cGameDX2DbaseElement::InvalidateD3Dobj();
    texLib.Release(texture);
}

void cGameDX2DbaseElement::Release() {
    InvalidateD3Dobj();
    texLib.Release(texture);
    std::lock_guard<std::recursive_mutex> guard(lock);
    // With the counts at zero, a later restore creates no buffers until initQuad or SetColourQuad
    // fills the element again, and Render skips it because geometrySet is cleared.
    vertexCount = indexCount = 0;
    geometrySet = 0;
    uploadPending = false;
}

void cGameDX2DbaseElement::InvalidateD3Dobj() {
    // Acts only on a ready element that is not yet invalidated, so repeated calls release nothing
    // twice.
    if (!ready || invalidated) return;
    std::lock_guard<std::recursive_mutex> guard(lock);
    ready = 0;
    dynBufferPool.releaseDynVB(vbHandle);
    dynBufferPool.releaseDynIB(ibHandle);
    invalidated = 1;
}

HRESULT cGameDX2DbaseElement::RestoreD3Dobj(Device* device) {
    // A ready element is torn down first, so a restore always rebuilds its buffers from the
    // current vertices and indices.
    InvalidateD3Dobj();
    // Building happens only for an element marked invalidated and not ready.
    if (!invalidated || ready) return plat::S_OK;
    std::lock_guard<std::recursive_mutex> guard(lock);
    bool ok = true;
    const std::uint32_t bytes =
        std::min<std::uint32_t>(vertexCount, std::uint32_t(vertices.size())) * vertexSize;
    // With no vertex bytes no buffer is made, yet the element still ends ready; Render then skips
    // it on vbHandle.
    if (vbHandle == -1 && bytes > 0)
        ok = dynBufferPool.createDynVB(device, vbHandle, fvf, bytes, vertices.data());
    if (ok && ibHandle == -1 && indexCount > 0) {
        // The pool's index buffers hold 16-bit indices.
        std::vector<std::uint16_t> narrow(
            indices.begin(), indices.begin() + std::min<std::size_t>(indexCount, indices.size()));
        ok = dynBufferPool.createDynIB(device, ibHandle, std::uint32_t(narrow.size()), narrow.data());
    }
    if (!ok) {
        // Stays unready; the next restore tries again.
        dynBufferPool.releaseDynVB(vbHandle);
        dynBufferPool.releaseDynIB(ibHandle);
        sysFiles.logError("cGameDX2DbaseElement::RestoreD3Dobj", "no pool buffer for %u vertices",
                          vertexCount);
        return plat::E_FAIL;
    }
    // Success clears uploadPending as well, since the new buffers were created from the current
    // vertices.
    invalidated = 0;
    uploadPending = false;
    ready = 1;
    return plat::S_OK;
}

HRESULT cGameDX2DbaseElement::SetTexture(Device* device, const char* fileName, int folderKind) {
    // The old texture reference is dropped before the new one is loaded.
    texLib.Release(texture);
    return texLib.AddTex(device, fileName, texture, folderKind, 0, false, true, 0);
}

HRESULT cGameDX2DbaseElement::initQuad(Device* device, const char* fileName, int folderKind,
                                       std::uint32_t newVertexCount, std::uint32_t newIndexCount) {
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        // White in every channel, so the texture shows unchanged.
        material.Diffuse = material.Ambient = material.Specular = material.Emissive = {1, 1, 1, 1};
        material.Power = 1.0f;
        // The vertices are zeroed and the buffers left untouched; callers follow with
        // RestoreD3Dobj to size them.
        vertices.assign(newVertexCount, screenVertex{});
        indices.assign(newIndexCount, 0);
        vertexCount = newVertexCount;
        indexCount = newIndexCount;
    }
    // The texture loads outside the lock.
    return texLib.AddTex(device, fileName, texture, folderKind, 0, false, true, 0);
}

HRESULT cGameDX2DbaseElement::SetTextureQuad(Device* device, const char* fileName, int folderKind) {
    const HRESULT hr = initQuad(device, fileName, folderKind, 4, 0);
    // The restore's result is ignored; the caller gets the result of loading the texture.
    RestoreD3Dobj(device);
    return hr;
}

void cGameDX2DbaseElement::setMaterialFromColour(float power) {
    // The colour is ARGB: 0x80FF0000 gives red 1, green 0, blue 0 and alpha about 0.502.
    const ColorValue c{float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                       float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f};
    material.Diffuse = material.Ambient = material.Specular = material.Emissive = c;
    material.Power = power;
}

void cGameDX2DbaseElement::SetColourQuad(Device* device, std::uint32_t newColour) {
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        colour = newColour;
        setMaterialFromColour(1.0f);
        // Four zeroed vertices; the texture stays as it was and the material carries the colour.
        vertices.assign(4, screenVertex{});
        indices.clear();
        vertexCount = 4;
        indexCount = 0;
    }
    RestoreD3Dobj(device);
}

void cGameDX2DbaseElement::SetQuad(float left, float right, float top, float bottom, float uL, float uR,
                                   float vT, float vB) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Needs a vertex buffer and four vertices; otherwise the call does nothing.
    if (vbHandle == -1 || vertices.size() < 4) return;
    // Cleared here; SetAtlasQuad sets it again after this call.
    texelExact = 0;
    writeQuad(left, right, top, bottom, 0.5f, uL, uR, vT, vB);
}

void cGameDX2DbaseElement::writeQuad(float left, float right, float top, float bottom, float z, float uL,
                                     float uR, float vT, float vB) {
    // Edges go to whole pixels, so a picture laid at a half-pixel place (a centre of an odd width) still
    // lands texel for pixel. The device centres pixel (i, j) on the coordinate (i, j): the half-pixel shift
    // turns the edges into that.
    auto edge = [](float e) { return std::floor(e + 0.5f) - 0.5f; };
    // edge(10.2) = 9.5, and both edge(10.5) and edge(10.7) give 10.5.
    left = edge(left);
    right = edge(right);
    top = edge(top);
    bottom = edge(bottom);
    // The order left-bottom, left-top, right-bottom, right-top makes the strip's two triangles.
    vertices[0] = {left, bottom, z, 1.0f, colour, uL, vB};
    vertices[1] = {left, top, z, 1.0f, colour, uL, vT};
    vertices[2] = {right, bottom, z, 1.0f, colour, uR, vB};
    vertices[3] = {right, top, z, 1.0f, colour, uR, vT};
    upload();
    geometrySet = 1;
}

void cGameDX2DbaseElement::SetAtlasQuad(float left, float right, float top, float bottom, float atlasLeft,
                                        float atlasRight, float atlasTop, float atlasBottom, float atlasWidth,
                                        float atlasHeight) {
    // A stretched window is sampled from its first texel's centre to its last one's; at 1:1 the window's
    // edges are the texels' edges already.
    auto inset = [](float& a, float& b, float screen) {
        const float texels = b - a;
        // A window whose texel span matches its screen span within 0.01 is 1:1 and gets no inset.
        if (std::fabs(std::fabs(texels) - std::fabs(screen)) < 0.01f) return false;
        if (std::fabs(texels) >= 1.0f) {
            const float half = texels > 0.0f ? 0.5f : -0.5f;
            // Flipped windows move by -0.5. A 0..64 window stretched over 128 pixels becomes
            // 0.5..63.5.
            a += half;
            b -= half;
        }
        return true;
    };
    const bool stretchedX = inset(atlasLeft, atlasRight, right - left);
    const bool stretchedY = inset(atlasTop, atlasBottom, bottom - top);
    const bool exact = !stretchedX && !stretchedY;
    // A zero or negative atlas size is taken as 1, so the window is used as given.
    const float w = atlasWidth > 0.0f ? atlasWidth : 1.0f, h = atlasHeight > 0.0f ? atlasHeight : 1.0f;
    SetQuad(left, right, top, bottom, atlasLeft / w, atlasRight / w, atlasTop / h, atlasBottom / h);
    // Set after SetQuad because SetQuad clears it.
    texelExact = exact ? 1 : 0;
}

void cGameDX2DbaseElement::SetCentredRect(float cx, float cy, float width, float height) {
    // cx = 100 and width 50 give 75..125.
    const float left = cx - width / 2.0f, top = cy - height / 2.0f;
    SetQuad(left, left + width, top, top + height, 0.0f, 1.0f, 0.0f, 1.0f);
}

void cGameDXrect2D::SetSize(float width, float height) {
    SetQuad(0.0f, width, 0.0f, height, 0.0f, 1.0f, 0.0f, 1.0f);
}

void cGameDX2DbaseElement::SetRectFit(float x0, float y0, float x1, float y1, bool crop) {
    setFittedQuad({x0, y0}, {x1, y1}, 0.5f, crop);
}

void cGameDXrect2Dmask::SetRect(point2D a, point2D b, bool crop) {
    setFittedQuad(a, b, 0.5f, crop);
}

void cGameDX2DbaseElement::setFittedQuad(point2D a, point2D b, float z, bool crop) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (vbHandle == -1 || vertices.size() < 4) return;
    // The corners may come in any order.
    const float right = std::max(a.x, b.x), bottom = std::max(a.y, b.y);
    const float left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    float uL = 0, uR = 1, vT = 0, vB = 1;
    if (crop && bottom > 0.0f) {
        // The ratio is the right edge over the bottom edge, which is width over height only when
        // the rectangle starts at the origin.
        const float r = right / bottom;
        if (r < kPictureAspect) {
            // 0.3125 is 1/(2 x 1.6), so the visible u span is r/1.6: r = 1 gives 0.1875..0.8125.
            uL = 0.5f - 0.3125f * r;
            uR = 1.0f - uL;
        } else {
            // 0.8 is 1.6/2, so the visible v span is 1.6/r: r = 2 gives 0.1..0.9.
            vT = 0.5f - 0.8f / r;
            vB = 1.0f - vT;
        }
    }
    texelExact = 0;
    writeQuad(left, right, top, bottom, z, uL, uR, vT, vB);
}

void cGameDX2DbaseElement::SetAlpha(float alpha) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (vbHandle == -1 || vertices.empty()) return;
    const float a = std::clamp(alpha, 0.0f, 1.0f);
    // The alpha byte truncates: 0.5 gives 127. RGB is kept.
    colour = (colour & 0x00FFFFFFu) | (std::uint32_t(a * 255.0f) << 24);
    for (auto& v : vertices)
        v.colour = colour;
    // The material takes the new alpha but keeps its power.
    setMaterialFromColour(material.Power);
    upload();
}

bool cGameDX2DbaseElement::upload() {
    // The mutex is recursive, so callers that already hold it can call this.
    std::lock_guard<std::recursive_mutex> guard(lock);
    bool ok = true;
    const std::uint32_t count = std::min<std::uint32_t>(vertexCount, std::uint32_t(vertices.size()));
    if (count > 0 && vbHandle != -1) {
        // The pool waits for a busy entry and keeps the entry ours when its lock fails.
        if (!dynBufferPool.fillDynVB(vbHandle, count * vertexSize, vertices.data(), 0)) ok = false;
    }
    const std::uint32_t icount = std::min<std::uint32_t>(indexCount, std::uint32_t(indices.size()));
    if (ok && icount > 0 && ibHandle != -1) {
        std::vector<std::uint16_t> narrow(indices.begin(), indices.begin() + icount);
        // The index buffer is filled through its pool entry directly.
        if (auto& e = dynBufferPool.ibEntries[ibHandle]; !e.fill(narrow.data(), icount * 2, 0)) ok = false;
    }
    // Only the first failure of a run is logged; uploadPending stays set until an upload succeeds.
    if (!ok && !uploadPending)
        sysFiles.logError(
            "cGameDX2DbaseElement::upload",
            "pool buffer %d stayed busy or could not be locked; the change goes at the next draw", vbHandle);
    uploadPending = !ok;
    return ok;
}

void cGameDX2DbaseElement::drawStrip(Device* device, std::uint32_t triangles, bool setsBlend, bool blend,
                                     bool depthFirst, bool depthAfter) {
    // A change that could not be sent before goes now; until it does, the previous geometry stays.
    if (uploadPending) upload();
    VertexBuffer* vb = dynBufferPool.getVB(vbHandle);
    if (!vb) return;
    device->SetTransform(TS_WORLD, kIdentity);
    // Only Render sets blending; the frame leaves it as it was.
    if (setsBlend) renderStates.SetAlphaBlend(blend, false, 84);
    // For masked drawing, depth and lighting are set before the state capture.
    if (depthFirst) {
        renderStates.SetZ(false, true);
        renderStates.SetLighting(false);
    }
    // Texture colour and alpha both take the vertex colour, so a fade or a tint reaches every pixel.
    if (!stageStates) {
        // The block lists the stage and sampler states that Capture reads from the device and that
        // Apply puts back after the draw.
        stageStates = std::make_unique<StateBlock>();
        stageStates->SetTextureStageState(0, TSS_COLOROP, 0);
        stageStates->SetTextureStageState(0, TSS_COLORARG1, 0);
        stageStates->SetTextureStageState(0, TSS_COLORARG2, 0);
        stageStates->SetTextureStageState(0, TSS_ALPHAOP, 0);
        stageStates->SetTextureStageState(0, TSS_ALPHAARG1, 0);
        stageStates->SetTextureStageState(0, TSS_ALPHAARG2, 0);
        stageStates->SetSamplerState(0, SAMP_ADDRESSU, 0);
        stageStates->SetSamplerState(0, SAMP_ADDRESSV, 0);
        stageStates->SetSamplerState(0, SAMP_MINFILTER, 0);
        stageStates->SetSamplerState(0, SAMP_MAGFILTER, 0);
    }
    stageStates->Capture(device);
    device->SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    device->SetTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
    device->SetTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
    device->SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
    device->SetTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
    // Atlas windows reach the texture's edge; wrapping would blend in the opposite side there.
    device->SetSamplerState(0, SAMP_ADDRESSU, TADDRESS_CLAMP);
    device->SetSamplerState(0, SAMP_ADDRESSV, TADDRESS_CLAMP);
    // Laid texel for pixel, the picture needs no filter; without one it stays exact whatever hair the
    // rasteriser's rules move it by.
    if (texelExact) {
        device->SetSamplerState(0, SAMP_MINFILTER, TEXF_POINT);
        device->SetSamplerState(0, SAMP_MAGFILTER, TEXF_POINT);
    }
    // The texture is set after the captured states are changed, so those changes do not leak to
    // later drawing.
    device->SetTexture(0, texLib.getTexture(texture));
    device->SetMaterial(&material);
    if (!depthFirst) {
        renderStates.SetZ(false, true);
        renderStates.SetLighting(false);
    }
    // 28 is the byte stride of one screen vertex.
    device->SetStreamSource(0, vb, 0, 28);
    device->SetFVF(kFvf);
    device->DrawPrimitive(PT_TRIANGLESTRIP, 0, triangles);
    ++frameDrawCalls;
    frameTriangles += triangles;
    // Restores the stage and sampler states that were captured before this draw.
    stageStates->Apply(device);
    // Sets SetZ's first argument back to true for what is drawn next.
    if (depthAfter) renderStates.SetZ(true, true);
}

void cGameDX2DbaseElement::Render(Device* device, bool blend) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!device || vbHandle == -1 || !geometrySet || !ready) return;
    // Four vertices make two strip triangles.
    drawStrip(device, 2, true, blend, false, false);
}

void cGameDX2DbaseElement::RenderMasked(Device* device, bool blend) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!device || vbHandle == -1 || !geometrySet || !ready) return;
    drawStrip(device, 2, true, blend, true, true);
}

HRESULT cGameDXrect2Dframe::InitFrame(Device* device) {
    // Ten vertices and a fixed texture from folder kind 3.
    const HRESULT hr = initQuad(device, "yellow.tga", 3, 10, 0);
    RestoreD3Dobj(device);
    return hr;
}

void cGameDXrect2Dframe::SetFrame(point2D a, point2D b, std::uint32_t newColour) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (vbHandle == -1) return;
    colour = newColour;
    // The ring uses the element's frameWidth.
    buildFrame(a, b, 0.5f, frameWidth);
}

void cGameDXrect2Dframe::buildFrame(point2D a, point2D b, float z, float t) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (vertices.size() < 10) return;
    setMaterialFromColour(10.0f);
    const float h = t / 2.0f;
    // Shifting by half the width centres the band on the given edges: a = (10, 10), b = (50, 30)
    // and t = 4 give an outer ring of [8, 52] x [8, 32] and an inner one of [12, 48] x [12, 28].
    const float L = std::min(a.x, b.x) - h, R = std::max(a.x, b.x) - h;
    const float T = std::min(a.y, b.y) - h, Bm = std::max(a.y, b.y) - h;
    // A strip round the ring between the outer [L, R + t] x [T, Bm + t] and the inner [L + t, R] x [T + t,
    // Bm].
    const float ring[10][4] = {
        {L + t, T + t, 0, 1},  {L, T, 0, 0},      {R, T + t, 1, 1},  {R + t, T, 0, 1},     {R, Bm, 0, 1},
        {R + t, Bm + t, 0, 0}, {L + t, Bm, 1, 1}, {L, Bm + t, 0, 1}, {L + t, T + t, 0, 1}, {L, T, 0, 0}};
    // The last two vertices repeat the first two, closing the ring in eight triangles.
    for (int i = 0; i < 10; ++i)
        vertices[i] = {ring[i][0], ring[i][1], z, 1.0f, colour, ring[i][2], ring[i][3]};
    upload();
    geometrySet = 1;
}

void cGameDXrect2Dframe::RenderFrame(Device* device) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Unlike Render, this does not check ready.
    if (!device || vbHandle == -1 || !geometrySet) return;
    drawStrip(device, 8, false, false, true, false);
}
