// The game font: glyph atlas built through the platform's rasteriser, strings drawn in batches of quads
// from one dynamic buffer between two state blocks, measuring and fitting.
#include "common/engine/gameD3Dfont.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/core/cSysFiles.h"
#include "platform/font/FontFace.h"
#include "platform/gfx/Buffers.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/StateBlock.h"
#include "platform/gfx/Texture.h"
#include "platform/window/Window.h"

using namespace plat::gfx;
using plat::HRESULT;

namespace {

// The layout returns this when the glyphs overflow the atlas height, and InitD3Dobj loops on it to
// grow the atlas or shrink the text.
constexpr HRESULT kMoreData = plat::D3DERR_MOREDATA;
// Screen-space positions that are already transformed, plus one colour and one texture coordinate
// pair, in the field order of FontVertex.
constexpr DWORD kFontFvf = FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1;
// Six vertices per glyph: two unindexed triangles per quad.
constexpr int kBatchVertices = gameD3Dfont::kMaxGlyphsPerDraw * 6;

// The layout must match kFontFvf, and the static_assert ties its size to kVertexSize, which is
// used as the stream stride and in lock sizes.
struct FontVertex {
    float x, y, z, rhw;
    std::uint32_t colour;
    float u, v;
};
static_assert(sizeof(FontVertex) == gameD3Dfont::kVertexSize);

// a x b / c rounded to the nearest, halves away from zero.
int mulDiv(int a, int b, int c) {
    // A zero divisor yields -1 instead of dividing.
    if (c == 0) return -1;
    const long long p = (long long)a * b;
    const long long half = (c > 0 ? c : -c) / 2;
    // Half the divisor is added or subtracted toward the quotient's sign before truncation, so
    // mulDiv(10, 120, 96) = 1248 / 96 = 13, not 12.
    const long long q = ((p < 0) != (c < 0)) ? (p - half) / c : (p + half) / c;
    return int(q);
}

// Codes below 32 other than the newline are neither drawn nor measured.
bool isGlyphCode(unsigned char c) {
    return c >= gameD3Dfont::kFirstCode;
}

} // namespace

// Only records the face and style; no device objects exist until InitD3Dobj and RestoreD3Dobj run.
gameD3Dfont::gameD3Dfont(const char* name, std::int32_t height, std::uint32_t style)
    : faceName(name ? name : ""), pointHeight(height), styleFlags(style), bold(style & fontBold ? 1 : 0),
      italic(style & fontItalic ? 1 : 0) {}

// Releases the buffer and state blocks, then the atlas.
gameD3Dfont::~gameD3Dfont() {
    gameD3Dfont::InvalidateD3Dobj();
    safeRelease(glyphTexture);
    device = nullptr;
}

bool gameD3Dfont::createFont(plat::font::GlyphRasterizer& context, int logicalDpi) {
    // Point height scaled by the DPI over 96 and by textScale: 12 points at 120 DPI and scale 1
    // gives mulDiv(12, 120, 96) = 15 pixels.
    const int pixelHeight = mulDiv(pointHeight, int(float(logicalDpi) * textScale), 96);
    return context.open(faceName, pixelHeight, bold != 0, italic != 0);
}

// Packs every glyph code from kFirstCode to 255 into rows, each glyph in a cell of cx + 2 ×
// spacing pixels; the measuring pass only checks that all rows fit.
HRESULT gameD3Dfont::layoutGlyphs(plat::font::GlyphRasterizer& context, bool measureOnly,
                                  std::uint8_t* bitmap) {
    int cxW = 0, cyW = 0;
    if (!context.charExtent('W', cxW, cyW)) return plat::E_FAIL;
    // The pen advance works out to cx plus 2% of W's width: for a 50-pixel W, spacing is 1, a
    // glyph with cx = 10 has width 12, and the advance is 12 + (1 − 2) = 11.
    advanceAdjust = float(cxW) * 0.02f;
    spacing = int(advanceAdjust);
    // Fonts whose W is under 50 pixels wide would get zero spacing, so one pixel is the minimum.
    if (spacing == 0) spacing = 1;
    spacingF = float(spacing);
    lineHeight = 0;
    int x = spacing, y = 0;
    const int width = int(textureWidth), height = int(textureHeight);
    for (int c = kFirstCode; c <= 255; ++c) {
        int cx = 0, cy = 0;
        if (!context.charExtent((unsigned char)c, cx, cy)) return plat::E_FAIL;
        // Spaces are widened by a quarter: 8 pixels become 10.
        if (c == ' ') cx += cx >> 2;
        // A glyph that would reach the right edge starts a new row, one pixel below the current
        // glyph's height.
        if (x + spacing + cx >= width) {
            y += cy + 1;
            x = spacing;
        }
        // Checked before drawing, so a pass that overflows has written nothing below the atlas.
        if (y + cy > height) return kMoreData;
        if (!measureOnly) {
            // Ink is kept to the glyph's own cell: what leans out of it (italic overhangs, wide side
            // bearings) would show in the neighbour's quad as a stray mark.
            const int cellLeft = x - spacing, cellWidth = cx + 2 * spacing;
            // The glyph is drawn spacing pixels into its cell, clipped to the cell, with rows the
            // atlas width apart.
            if (!context.drawChar((unsigned char)c, spacing, 0, bitmap + std::size_t(y) * width + cellLeft,
                                  cellWidth, cy, width))
                return plat::E_FAIL;
            fontGlyph& g = glyphs[c - kFirstCode];
            // The texture rectangle spans the whole padded cell, margins included.
            g.tu1 = float(x - spacing) / float(width);
            g.tv1 = float(y) / float(height);
            g.tu2 = float(x + spacing + cx) / float(width);
            g.tv2 = float(y + cy) / float(height);
            g.width = (g.tu2 - g.tu1) * float(width);
            g.height = (g.tv2 - g.tv1) * float(height);
        }
        // The line height is the tallest glyph plus one pixel.
        lineHeight = std::max(lineHeight, float(cy + 1));
        // The next cell's left edge (x − spacing) lands on this cell's right edge, so cells abut
        // without overlap.
        x += cx + 2 * spacing;
    }
    if (!measureOnly && glyphs[0].width == 0) glyphs[0].width = glyphs['-' - kFirstCode].width;
    // This removes the two margins built into each glyph width, giving the advance traced above.
    advanceAdjust -= 2.0f * float(spacing);
    return plat::S_OK;
}

// Opens the font, doubles the atlas from 256 until the glyphs fit, shrinks the text if the device
// limit is smaller, then rasterises coverage and converts it to A4R4G4B4.
HRESULT gameD3Dfont::InitD3Dobj(Device* d, int logicalDpi) {
    if (!d) return plat::E_INVALIDARG;
    device = d;
    // Reset on each call, so the shrink from an earlier build does not carry over.
    textScale = 1.0f;
    if (logicalDpi <= 0) logicalDpi = plat::window::logicalDpi();
    safeRelease(glyphTexture);

    plat::font::GlyphRasterizer context;
    if (!createFont(context, logicalDpi)) return plat::E_FAIL;
    family = context.match().family;

    Caps caps;
    d->GetDeviceCaps(caps);
    // A device reporting no limit is treated as 4096; a nonzero textureSizeLimit lowers it
    // further.
    std::uint32_t maxWidth = caps.maxTextureWidth ? caps.maxTextureWidth : 4096;
    if (textureSizeLimit) maxWidth = std::min(maxWidth, textureSizeLimit);

    // The size the glyphs need, by doubling; past any texture a device makes, the scaled tries below
    // take over all the same.
    constexpr std::uint32_t kLargestNeed = 1u << 16;
    textureWidth = textureHeight = 256;
    HRESULT hr;
    // Tries 256, 512 and so on, up to 65536.
    while ((hr = layoutGlyphs(context, true, nullptr)) == kMoreData && textureWidth < kLargestNeed) {
        textureWidth *= 2;
        textureHeight *= 2;
    }
    if (plat::FAILED(hr) && hr != kMoreData) return hr;
    // The first try scales by the limit over the needed size (a need of 8192 at a 4096 limit gives
    // 0.5), and each later try takes 10% off: 0.45, 0.405, and so on.
    if (textureWidth > maxWidth || hr == kMoreData) {
        textScale = float(maxWidth) / float(textureWidth);
        textureWidth = textureHeight = maxWidth;
        for (int attempt = 0;; ++attempt) {
            if (attempt > 0) textScale *= 0.9f;
            if (!createFont(context, logicalDpi)) return plat::E_FAIL;
            hr = layoutGlyphs(context, true, nullptr);
            if (hr != kMoreData) break;
        }
        if (plat::FAILED(hr)) return hr;
    }

    Texture* texture = nullptr;
    // The atlas is left alone by InvalidateD3Dobj; only DeleteD3Dobj and the destructor release
    // it.
    hr = d->CreateTexture(textureWidth, textureHeight, 1, 0, FMT_A4R4G4B4, POOL_MANAGED, &texture);
    if (plat::FAILED(hr)) return hr;

    // Coverage of the whole atlas, 8 bits a texel, drawn like white text on black.
    std::vector<std::uint8_t> bitmap(std::size_t(textureWidth) * textureHeight, 0);
    hr = layoutGlyphs(context, false, bitmap.data());
    if (plat::FAILED(hr)) {
        texture->Release();
        return hr;
    }
    LockedRect locked;
    // glyphTexture was released above, so on this failure it stays empty.
    if (plat::FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
        texture->Release();
        return plat::E_FAIL;
    }
    // Each texel is white with the upper four bits of the coverage as alpha, or transparent black.
    for (std::uint32_t row = 0; row < textureHeight; ++row) {
        // Rows advance by the lock's pitch, which may exceed twice the width.
        auto* out = reinterpret_cast<std::uint16_t*>(static_cast<std::uint8_t*>(locked.pBits) +
                                                     std::size_t(row) * std::size_t(locked.Pitch));
        const std::uint8_t* in = bitmap.data() + std::size_t(row) * textureWidth;
        for (std::uint32_t col = 0; col < textureWidth; ++col) {
            // Coverage of 200 keeps its top nibble 12 and becomes 0xCFFF; coverage under 16
            // becomes fully transparent.
            const std::uint16_t n = in[col] >> 4;
            out[col] = n ? std::uint16_t((n << 12) | 0x0FFF) : 0;
        }
    }
    texture->UnlockRect(0);
    glyphTexture = texture;
    return plat::S_OK;
}

// The blocks record glyphTexture as it is now, so InitD3Dobj has to have built the atlas first.
HRESULT gameD3Dfont::RestoreD3Dobj(Device* d) {
    if (!d) return plat::E_INVALIDARG;
    // Releasing first keeps a repeated call from leaking the previous buffer and blocks.
    InvalidateD3Dobj();
    const HRESULT hr = d->CreateVertexBuffer(kVertexBufferBytes, USAGE_WRITEONLY | USAGE_DYNAMIC, 0,
                                             POOL_DEFAULT, &vertexBuffer);
    if (plat::FAILED(hr)) {
        sysFiles.logError("gameD3Dfont::RestoreD3Dobj", "CreateVB error: %d", int(hr));
        vertexBuffer = nullptr;
        return hr;
    }
    // Blending is always available on this device, so both blocks blend.
    for (int i = 0; i < 2; ++i) {
        // Both blocks record the same states: savedBlock later captures the caller's values for
        // exactly these states, and drawBlock sets the font's.
        auto block = std::make_unique<StateBlock>();
        block->SetTexture(0, glyphTexture);
        block->SetRenderState(RS_ZENABLE, (styleFlags & fontDepthTest) ? 1 : 0);
        block->SetRenderState(RS_ALPHABLENDENABLE, 1);
        block->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
        block->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        block->SetRenderState(RS_ALPHATESTENABLE, 1);
        // Texels with zero alpha fail the test and leave the target untouched.
        block->SetRenderState(RS_ALPHAREF, 3);
        block->SetRenderState(RS_ALPHAFUNC, CMP_GREATEREQUAL);
        block->SetRenderState(RS_FILLMODE, FILL_SOLID);
        // Both triangles of each glyph quad run clockwise on screen, so this culling keeps them.
        block->SetRenderState(RS_CULLMODE, CULL_CCW);
        block->SetRenderState(RS_STENCILENABLE, 0);
        block->SetRenderState(RS_CLIPPLANEENABLE, 0);
        block->SetRenderState(RS_FOGENABLE, 0);
        block->SetRenderState(RS_COLORWRITEENABLE, 15);
        // The white atlas times the vertex colour gives the text colour, and the alpha is coverage
        // times the colour's alpha.
        block->SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
        block->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
        block->SetTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
        block->SetTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
        block->SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
        block->SetTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
        block->SetTextureStageState(0, TSS_TEXCOORDINDEX, 0);
        block->SetTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
        block->SetTextureStageState(1, TSS_ALPHAOP, TOP_DISABLE);
        // DrawText switches to linear filtering for fontFiltered; applying savedBlock at the end
        // undoes that, since these sampler states are recorded.
        block->SetSamplerState(0, SAMP_MINFILTER, TEXF_POINT);
        block->SetSamplerState(0, SAMP_MAGFILTER, TEXF_POINT);
        block->SetSamplerState(0, SAMP_MIPFILTER, TEXF_NONE);
        (i == 0 ? savedBlock : drawBlock) = std::move(block);
    }
    device = d;
    return plat::S_OK;
}

// Drops only objects that depend on the device; the atlas and device pointer survive for
// RestoreD3Dobj.
void gameD3Dfont::InvalidateD3Dobj() {
    safeRelease(vertexBuffer);
    savedBlock.reset();
    drawBlock.reset();
}

// Once this has run, DrawText returns E_POINTER until the font is initialised again.
void gameD3Dfont::DeleteD3Dobj() {
    InvalidateD3Dobj();
    safeRelease(glyphTexture);
    device = nullptr;
}

int gameD3Dfont::lineCount(const char* text) const {
    int lines = 1;
    for (const char* p = text; *p; ++p)
        if (*p == '\n' && p[1] != '\0') ++lines;
    return lines;
}

// Returns the widest line, each glyph adding its width plus advanceAdjust; codes below kFirstCode
// add nothing.
float gameD3Dfont::GetTextWidth(const char* text) const {
    if (!text) return 0.0f;
    float widest = 0.0f, line = 0.0f;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = (unsigned char)*p;
        if (c == '\n') {
            widest = std::max(widest, line);
            line = 0.0f;
        } else if (isGlyphCode(c)) {
            // The pen advance of drawing, so that measured and drawn widths agree.
            line += glyphs[c - kFirstCode].width + advanceAdjust;
        }
    }
    return std::max(widest, line);
}

void gameD3Dfont::GetTextExtent(const char* text, float& width, float& height) const {
    width = height = 0.0f;
    if (!text || !*text) return;
    width = GetTextWidth(text);
    // Lines times the line height.
    height = lineHeight * float(lineCount(text));
}

// Each colour channel drops to 10% and alpha is kept: 200 becomes 20.
std::uint32_t gameD3Dfont::darkenColour(std::uint32_t colour) {
    auto dark = [](std::uint32_t c) { return std::uint32_t(float(c) * 0.1f); };
    return (colour & 0xFF000000u) | (dark((colour >> 16) & 0xFF) << 16) | (dark((colour >> 8) & 0xFF) << 8) |
           dark(colour & 0xFF);
}

std::uint32_t gameD3Dfont::lightenColour(std::uint32_t colour) {
    // Adds three quarters of full intensity and clamps: 0 becomes 191, 100 becomes 255.
    auto light = [](std::uint32_t c) {
        return std::uint32_t(std::min(float(c) / 255.0f + 0.75f, 1.0f) * 255.0f);
    };
    return (colour & 0xFF000000u) | (light((colour >> 16) & 0xFF) << 16) |
           (light((colour >> 8) & 0xFF) << 8) | light(colour & 0xFF);
}

namespace {
// When set, DrawText appends each text's box to this list; null turns recording off. The list is
// not owned here.
std::vector<drawnTextBox>* drawnTexts = nullptr;
}

void gameD3Dfont::recordDrawnTexts(std::vector<drawnTextBox>* list) {
    drawnTexts = list;
}

// Captures the caller's state, applies the font state, draws any effect copies first and the main
// text last so it sits on top, then restores the caller's state.
HRESULT gameD3Dfont::DrawText(float x, float y, std::uint32_t colour, const char* text, std::uint32_t flags,
                              std::uint32_t effectColour, float o) {
    if (!device) return plat::E_POINTER;
    if (!text) return plat::E_INVALIDARG;
    if (!*text) return plat::S_OK;
    // RestoreD3Dobj must have succeeded.
    if (!savedBlock || !drawBlock || !vertexBuffer) return plat::E_FAIL;

    // Capture precedes Apply, so the state restored at the end is the caller's.
    savedBlock->Capture(device);
    drawBlock->Apply(device);
    device->SetFVF(kFontFvf);
    device->SetStreamSource(0, vertexBuffer, 0, kVertexSize);
    if (flags & fontFiltered) {
        device->SetSamplerState(0, SAMP_MINFILTER, TEXF_LINEAR);
        device->SetSamplerState(0, SAMP_MAGFILTER, TEXF_LINEAR);
    }

    float dx = 0.0f, dy = 0.0f;
    // A right alignment applies only when neither centring flag is set.
    if ((flags & (fontCentreX | fontCentreY)) == (fontCentreX | fontCentreY)) {
        float w, h;
        GetTextExtent(text, w, h);
        dx = w / 2.0f;
        dy = h / 2.0f;
    } else if (flags & fontCentreX) {
        dx = GetTextWidth(text) / 2.0f;
    } else if (flags & fontCentreY) {
        dy = lineHeight * float(lineCount(text)) / 2.0f;
    } else if (flags & fontRight) {
        dx = GetTextWidth(text);
    }
    // Viewport flags replace the anchor with the viewport centre before the alignment offset, so
    // centring flags then centre the text on screen.
    if (flags & (fontViewportX | fontViewportY)) {
        Viewport vp;
        device->GetViewport(vp);
        if (flags & fontViewportX) x = float(vp.width) / 2.0f;
        if (flags & fontViewportY) y = float(vp.height) / 2.0f;
    }
    x -= dx;
    y -= dy;
    // The recorded box is the aligned main text, without effect offsets.
    if (drawnTexts) {
        float w = 0.0f, h = 0.0f;
        GetTextExtent(text, w, h);
        drawnTexts->push_back({x, y, x + w, y + h, colour, text});
    }

    const bool shadow = flags & fontShadow, back = flags & fontBackShadow;
    // Outline: four diagonal copies. Raised puts dark copies below-right and light ones
    // above-left; sunken reverses this.
    if (shadow && back) {
        drawString(x - o, y - o, effectColour, text);
        drawString(x - o, y + o, effectColour, text);
        drawString(x + o, y + o, effectColour, text);
        drawString(x + o, y - o, effectColour, text);
    } else if (shadow && (flags & fontRaised)) {
        // The tones come from the text colour, so a raised text matches whatever colour it has.
        const std::uint32_t dark = darkenColour(colour), light = lightenColour(colour);
        drawString(x + o, y, dark, text);
        drawString(x + o, y + o, dark, text);
        drawString(x, y + o, dark, text);
        drawString(x - o, y, light, text);
        drawString(x - o, y - o, light, text);
        drawString(x, y - o, light, text);
    } else if (shadow) {
        drawString(x + o, y + o, effectColour, text);
    } else if (back && (flags & fontSunken)) {
        const std::uint32_t dark = darkenColour(colour), light = lightenColour(colour);
        drawString(x - o, y, dark, text);
        drawString(x - o, y - o, dark, text);
        drawString(x, y - o, dark, text);
        drawString(x + o, y, light, text);
        drawString(x + o, y + o, light, text);
        drawString(x, y + o, light, text);
    } else if (back) {
        drawString(x - o, y - o, effectColour, text);
    }
    drawString(x, y, colour, text);

    // This also undoes the filter change made for fontFiltered.
    savedBlock->Apply(device);
    return plat::S_OK;
}

void gameD3Dfont::drawString(float x, float y, std::uint32_t colour, const char* text) {
    if (!device || !text || !*text || !vertexBuffer) return;
    // Positions round to the nearest pixel, so the half-pixel offsets of interface layouts (x - 0.5) land
    // on the pixel they mean.
    float penX = std::floor(x + 0.5f), penY = std::floor(y + 0.5f);
    const float lineStart = penX - float(spacing);
    // Each batch locks only the bytes its glyphs fill, so a short text sends a short upload.
    int remaining = 0;
    // Only characters above the space get quads, and this count sizes each lock.
    for (const char* p = text; *p; ++p)
        if ((unsigned char)*p > ' ') ++remaining;
    if (remaining == 0) return;
    FontVertex* v = nullptr;
    auto lock = [&] {
        // At most one batch is locked, with DISCARD, so each batch gets fresh memory.
        const int glyphsNow = std::min(remaining, kMaxGlyphsPerDraw);
        if (plat::FAILED(vertexBuffer->Lock(0, std::uint32_t(glyphsNow) * 6 * kVertexSize,
                                            reinterpret_cast<void**>(&v), LOCK_DISCARD)))
            v = nullptr;
    };
    lock();
    if (!v) return;
    int count = 0;
    // Draws the batch's triangles, counts the call, subtracts the quads drawn, and locks the next
    // batch if any remain.
    auto flush = [&](bool relock) {
        vertexBuffer->Unlock();
        if (count > 0) {
            device->DrawPrimitive(PT_TRIANGLELIST, 0, std::uint32_t(count / 3));
            ++drawCalls;
        }
        remaining -= count / 6;
        count = 0;
        v = nullptr;
        if (relock && remaining > 0) lock();
    };
    for (const char* p = text; *p; ++p) {
        const unsigned char c = (unsigned char)*p;
        if (c == '\n') {
            // A newline moves down one line height and back to the line start.
            penY += lineHeight;
            penX = lineStart;
            continue;
        }
        if (!isGlyphCode(c)) continue;
        const fontGlyph& g = glyphs[c - kFirstCode];
        // A space moves the pen but draws nothing.
        if (c != ' ') {
            // A null pointer here means a relock failed, so drawing stops.
            if (!v) return;
            // Half a pixel up and left: pixel centres then sample texel centres, and the quad still
            // covers the pixels from the pen on. The quad is as tall as the cell, so no texel row repeats.
            const float l = penX - 0.5f, t = penY - 0.5f, r = l + g.width, b = t + g.height;
            auto put = [&](float px, float py, float u, float tv) {
                *v++ = {px, py, 0.9f, 1.0f, colour, u, tv};
            };
            put(l, b, g.tu1, g.tv2);
            put(l, t, g.tu1, g.tv1);
            put(r, b, g.tu2, g.tv2);
            put(r, t, g.tu2, g.tv1);
            put(r, b, g.tu2, g.tv2);
            put(l, t, g.tu1, g.tv1);
            count += 6;
            // Flushes once the batch is full: the kMaxGlyphsPerDraw-th quad triggers it.
            if (count > kBatchVertices - 6) flush(true);
        }
        // The same advance GetTextWidth sums, so drawn and measured widths match.
        penX += g.width + advanceAdjust;
    }
    // Unlocks even when the last batch is empty.
    flush(false);
}

// Shortens the text one character at a time until it fits maxWidth or one character is left. Mode
// 1 drops from the front, mode 2 alternates, and any other mode drops from the end.
void gameD3Dfont::FitText(char* text, int bufferSize, float maxWidth, std::int32_t mode) const {
    if (!text || !*text || bufferSize <= 0) return;
    char work[kFitBuffer];
    // At most kFitBuffer − 1 characters are considered.
    std::size_t length = strnlen(text, kFitBuffer - 1);
    std::memcpy(work, text, length);
    work[length] = '\0';
    const char* start = work;
    if (glyphTexture) {
        std::string piece(start, length);
        while (length > 1 && GetTextWidth(piece.c_str()) > maxWidth) {
            if (mode == 1) {
                ++start;
            } else if (mode == 2) {
                // Keep the middle: the end and the front lose a character in turn.
                if ((length - 1) % 2 == 0) ++start;
            }
            --length;
            piece.assign(start, length);
        }
    }
    // Without an atlas nothing is measured, and the text is only cut to the buffer size.
    const std::size_t n = std::min<std::size_t>(length, std::size_t(bufferSize - 1));
    std::memmove(text, start, n);
    text[n] = '\0';
}
