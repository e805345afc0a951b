// Ship markers: bracket and flag sprites cut from their atlases, placed around a ship's projected box.
#include "game/ui/cDXUIselect.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/core/userSettings.h"
#include "common/engine/gameD3Dfont.h"
#include "platform/base/CodePage.h"

namespace {

// The texture set that both atlases here are loaded into, passed to every sprite's Set.
constexpr int kUiTextures = 3;
// Opaque near-black, drawn behind the name and under the distance text.
constexpr std::uint32_t kShadowColour = 0xFF101010u;

// Clamped first so an alpha outside 0..1 cannot spill out of the top byte: 0.5 gives 127, so
// 0x7FFFFFFF.
std::uint32_t whiteWithAlpha(float alpha) {
    const float a = std::clamp(alpha, 0.0f, 1.0f);
    return (std::uint32_t(a * 255.0f) << 24) | 0x00FFFFFFu;
}

} // namespace

// --- cDXUIsideSign ---

cDXUIsideSign::~cDXUIsideSign() {
    Release();
}

void cDXUIsideSign::cellRect(int flag, int cell, float out[4]) {
    // Seven flags across in 18-pixel columns, each band of flags five 12-pixel rows tall: flag 9,
    // cell 2 is column 2, row 7, so x 36..54 and y 84..96.
    const int column = flag % 7, row = 5 * (flag / 7) + cell;
    out[0] = float(18 * column);
    out[1] = out[0] + 18.0f;
    out[2] = float(12 * row);
    out[3] = out[2] + 12.0f;
}

void cDXUIsideSign::Create(plat::gfx::Device* device) {
    float r[4];
    for (int flag = 0; flag < kFlags; ++flag)
        for (int cell = 0; cell < kCells; ++cell) {
            // Sprite index cell + kCells x flag, the same index Render reads.
            cellRect(flag, cell, r);
            sprites[cell + kCells * flag].Set(device, "cflags.tga", r[0], r[1], r[2], r[3], 0.0f, 0.0f,
                                              kUiTextures);
        }
    loaded = 1;
}

void cDXUIsideSign::Release() {
    for (cGameDXsprite& s : sprites)
        s.Release();
    // Cleared so Render draws nothing until Create runs again.
    loaded = 0;
}

void cDXUIsideSign::Render(plat::gfx::Sprite* sprite, float x, float y, int flagIndex, int cell,
                           float alpha) {
    if (!loaded) return;
    // The flag byte comes from the side's record: a country without a flag shows the unknown one.
    if (flagIndex < 0 || flagIndex >= kFlags || cell < 0 || cell >= kCells) flagIndex = cell = 0;
    cGameDXsprite& s = sprites[cell + kCells * flagIndex];
    s.SetTransform(x, y, 0.0f, false);
    s.Draw(sprite, nullptr, whiteWithAlpha(alpha));
}

// --- cDXUIselect ---

cDXUIselect::~cDXUIselect() {
    Release();
}

// ARGB values, fully opaque.
std::uint32_t cDXUIselect::stateColour(int state) {
    switch (state) {
    case 0:
        return 0xFF808080u;
    case 1:
        return 0xFF00FF00u;
    case 2:
        return 0xFFFFA050u;
    default:
        return 0xFFFFFF00u;
    }
}

void cDXUIselect::cornerRect(int style, int corner, float out[4]) {
    // Three styles across in 32-pixel blocks, each holding four 16-pixel corners: style 4, corner
    // 3 is x 48..64, y 48..64.
    const float bx = float(32 * (style % 3)), by = float(32 * (style / 3));
    out[0] = bx + float(16 * (corner % 2));
    out[1] = out[0] + 16.0f;
    out[2] = by + float(16 * (corner / 2));
    out[3] = out[2] + 16.0f;
}

void cDXUIselect::Create(plat::gfx::Device* device) {
    float r[4];
    for (int style = 0; style < kStyles; ++style)
        for (int corner = 0; corner < 4; ++corner) {
            cornerRect(style, corner, r);
            sprites[4 * style + corner].Set(device, "select.tga", r[0], r[1], r[2], r[3], 0.0f, 0.0f,
                                            kUiTextures);
        }
    // The flags are made and released with the brackets, so one Create and one Release cover the
    // whole marker.
    sign.Create(device);
    loaded = 1;
}

void cDXUIselect::Release() {
    for (cGameDXsprite& s : sprites)
        s.Release();
    sign.Release();
    loaded = 0;
}

void cDXUIselect::distanceText(float cables, char* out, int size) {
    // Ten cables make a nautical mile.
    const bool miles = cables >= 100.0f;
    // Converted once, on the first call.
    static const std::string milesRu = plat::utf8ToCp1251("мл"), cablesRu = plat::utf8ToCp1251("каб");
    // A nonzero language picks the English units. 150 cables gives "15.0 mi", 42 gives "42.0 cab".
    const char* unit = uiLanguage ? (miles ? "mi" : "cab") : (miles ? milesRu : cablesRu).c_str();
    std::snprintf(out, std::size_t(size), "%0.1f %s", double(miles ? cables * 0.1f : cables), unit);
}

void cDXUIselect::Render(plat::gfx::Sprite* sprite, gameD3Dfont* font, float x, float y, float w, float h,
                         const char* name, bool showBrackets, bool showName, bool showFlag, bool flagCell3,
                         bool brightStyle, bool showDistance, int state, int flagIndex, float distance,
                         float alpha) {
    if (!loaded) return;
    // Half sizes kept between 16 and 128. The smallest box therefore puts the 16-pixel corners
    // edge to edge, never overlapping.
    const float hw = std::clamp(w * 0.5f, 16.0f, 128.0f), hh = std::clamp(h * 0.5f, 16.0f, 128.0f);
    const std::uint32_t colour = whiteWithAlpha(alpha);
    if (showBrackets && sprite) {
        // States above 2 take the enemy's brackets, while their text turns yellow through
        // stateColour. The bright styles are the second row, 3..5.
        const int style = std::clamp(state, 0, 2) + (brightStyle ? 3 : 0);
        // The right and bottom corners move in by their 16-pixel size, so every corner's outer
        // edge lies on the box.
        const float xs[4] = {x - hw, x + hw - 16.0f, x - hw, x + hw - 16.0f};
        const float ys[4] = {y - hh, y - hh, y + hh - 16.0f, y + hh - 16.0f};
        for (int corner = 0; corner < 4; ++corner) {
            cGameDXsprite& s = sprites[4 * style + corner];
            s.SetTransform(xs[corner], ys[corner], 0.0f, false);
            s.Draw(sprite, nullptr, colour);
        }
    }
    float tx = x - hw;
    // The label line sits one flag cell, 12 pixels, above the box.
    const float ty = y - hh - 12.0f;
    if (showFlag) {
        // A ship not yet known shows the unknown flag whatever its side.
        if (state < 1)
            sign.Render(sprite, tx, ty, 0, 0, alpha);
        else
            sign.Render(sprite, tx, ty, flagIndex, flagCell3 ? 3 : 0, alpha);
        // The name starts past the 18-pixel flag with a 2-pixel gap.
        tx += 20.0f;
    }
    if (!font || (!showName && !showDistance)) return;
    const std::uint32_t textColour = stateColour(state);
    if (showName && name && *name) {
        // The shadow goes first, one pixel right and below, so the coloured name is drawn over it.
        font->DrawText(tx + 1.0f, ty - 1.0f, kShadowColour, name, 0);
        font->DrawText(tx, ty - 2.0f, textColour, name, 0);
    }
    // A distance of zero or less draws no distance line.
    if (showDistance && distance > 0.0f) {
        char text[64];
        distanceText(distance, text, sizeof text);
        font->DrawText(x - hw, y + hh + 2.0f, textColour, text, fontShadow, kShadowColour, 1.0f);
    }
}
