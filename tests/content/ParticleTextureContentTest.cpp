// The particle textures the content writes: every atlas cell a billboard kind samples holds a picture
// that fades out before its border (no bleeding into the neighbour under filtering), the fire sheet has
// 32 frames, and the marker and volume files load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/sea/cBbdSystem.h"
#include "platform/dx/Image.h"

namespace {

// Texel counts over one rectangle of an image, filled by statsOf.
struct CellStats {
    int covered = 0; // texels with coverage or light
    int border = 0;  // such texels on the cell's outer ring
    int total = 0;
};

// The uv rectangle becomes texel bounds by rounding u·width and v·height. For example, u from
// 0.125 to 0.25 on a 512-wide image covers x 64 to 127. The u pair is ordered with min and max,
// but the v pair is not, so v1 must exceed v0 or no texel is counted.
CellStats statsOf(const plat::dx::Image& im, float u0, float v0, float u1, float v1) {
    CellStats s;
    const auto& px = im.levels[0].bytes;
    const int x0 = int(std::lround(std::min(u0, u1) * float(im.width))),
              x1 = int(std::lround(std::max(u0, u1) * float(im.width)));
    const int y0 = int(std::lround(v0 * float(im.height))), y1 = int(std::lround(v1 * float(im.height)));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // Level 0 is read as four bytes per texel in rows of width texels, with alpha in the
            // fourth byte.
            const std::uint8_t* p = &px[(std::size_t(y) * im.width + std::size_t(x)) * 4];
            // A texel counts as lit when its alpha or its brightest colour channel is above 8.
            // This lets additive pictures with zero alpha count too.
            const bool on = p[3] > 8 || std::max({p[0], p[1], p[2]}) > 8;
            ++s.total;
            s.covered += on;
            // The ring is the first and last row and column inside the half-open bounds, so its
            // far edge is x1 - 1 and y1 - 1.
            s.border += on && (x == x0 || y == y0 || x == x1 - 1 || y == y1 - 1);
        }
    return s;
}

// A failed load is only an EXPECT, so the caller carries on with whatever image is left.
// Compressed images are decompressed first, so statsOf can read raw texels.
plat::dx::Image load(const std::string& name) {
    plat::dx::Image im;
    EXPECT_TRUE(plat::dx::loadImageFile(std::string(TESSARIN_MAIN_DIR) + name, im)) << name;
    if (im.isCompressed()) im = plat::dx::decompressImage(im);
    return im;
}

} // namespace

TEST(ParticleTextureContent, EveryKindsAtlasCellHoldsAPictureInsideItsBorder) {
    const plat::dx::Image atlas = load("models/UI/textures/billboards.tga");
    const plat::dx::Image hits = load("models/UI/textures/hits.tga");
    ASSERT_EQ(atlas.width, 512u);
    ASSERT_EQ(hits.width, 512u);
    // Each kind builds its billboard quad, and texture coordinates of corners 0 and 3 are taken as
    // opposite corners of its cell. Kinds from 45 up are measured in hits.tga, the rest in
    // billboards.tga.
    for (int kind = 1; kind <= 54; ++kind) {
        if (kind == 15 || (kind >= 35 && kind <= 38)) continue;
        cBbdBillboard b;
        b.kind = std::uint8_t(kind);
        b.BuildQuad();
        const float u0 = b.vertices[0].texCoord0[0], v0 = b.vertices[0].texCoord0[1];
        const float u1 = b.vertices[3].texCoord0[0], v1 = b.vertices[3].texCoord0[1];
        const CellStats s = statsOf(kind >= 45 ? hits : atlas, u0, v0, u1, v1);
        // A cell passes when more than a tenth of its texels are lit and none of them lies on its
        // outer ring.
        EXPECT_GT(s.covered, s.total / 10) << "kind " << kind << " draws an empty cell";
        EXPECT_EQ(s.border, 0) << "kind " << kind << " bleeds over its border";
    }
}

TEST(ParticleTextureContent, FireSheetAndSmallTexturesLoad) {
    const plat::dx::Image fire = load("models/UI/textures/animFire.dds");
    ASSERT_EQ(fire.width, 512u);
    ASSERT_EQ(fire.height, 512u);
    for (int frame = 0; frame < 32; ++frame) {
        // The sheet is an 8 by 4 grid, so frame n sits in column n % 8 and row n / 8. For example,
        // frame 11 has u 0.375 and v 0.25, which covers x 192 to 255 and y 128 to 255.
        const float u = float(frame % 8) * 0.125f, v = float(frame / 8) * 0.25f;
        const CellStats s = statsOf(fire, u, v, u + 0.125f, v + 0.25f);
        EXPECT_GT(s.covered, s.total / 8) << "frame " << frame;
        EXPECT_EQ(s.border, 0) << "frame " << frame;
    }
    for (const char* name : {"hit1.tga", "hit2.tga", "hit3.tga", "hit4.tga", "hit5.tga", "hit6.tga",
                             "hit7.tga", "hit8.tga", "throw.tga", "throwh.tga", "volsph.tga", "volcon.tga"}) {
        const plat::dx::Image im = load(std::string("models/UI/textures/") + name);
        // These files are measured whole and only need more than 100 lit texels. Their borders are
        // not checked.
        EXPECT_GT(statsOf(im, 0, 0, 1, 1).covered, 100) << name;
    }
    const plat::dx::Image swirl = load("datasea/wtrswvH.dds");
    // This texture gets only a width check, with no texel statistics.
    EXPECT_EQ(swirl.width, 128u);
}
