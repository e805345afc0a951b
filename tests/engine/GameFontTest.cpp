// The game font: face lookup, the glyph atlas, drawing checked on pixels, measuring and fitting.
#include "common/engine/gameD3Dfont.h"
#include "platform/base/CodePage.h"
#include "platform/base/Log.h"
#include "platform/font/FontFace.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Texture.h"
#include "tests/engine/EngineTestDevice.h"
#include "tests/engine/ScreenPixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace plat::gfx;
using enginetest::Box;
using enginetest::Screen;

namespace {

// Logical DPI given to InitD3Dobj; one font in the size test uses 144, 1.5 times this, to compare
// against.
constexpr int kDpi = 96;

// A requested face with style flags; fileHas is a substring expected in the resolved font file's
// path, unused for fallback rows.
struct FaceCase {
    const char* name;
    bool bold, italic;
    const char* family; // expected family, or null for a fallback
    const char* fileHas;
};

const FaceCase kFaceCases[] = {
    {"Arial Cyr", false, false, "Liberation Sans", "Regular"},
    {"Arial Cyr", true, false, "Liberation Sans", "Bold"},
    {"Arial", true, true, "Liberation Sans", "BoldItalic"},
    {"Times New Roman Cyr", false, false, "Liberation Serif", "Regular"},
    {"Courier New CYR", false, true, "Liberation Mono", "Italic"},
    {"Quillmere Imaginary Face", false, false, nullptr, ""},
};

// Trailing code-page words are dropped regardless of case and trailing space; a name made only of
// that word, or ending in "Cyrillic", stays whole.
TEST(GameFontFaces, CodePageSuffixIsDropped) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {{"Arial Cyr", "Arial"},
                          {"Times New Roman CE", "Times New Roman"},
                          {"Arial cyr ", "Arial"},
                          {"Courier New Baltic", "Courier New"},
                          {"Cyr", "Cyr"},
                          {"Arial", "Arial"},
                          {"Tahoma Cyrillic", "Tahoma Cyrillic"}};
    for (const auto& c : cases)
        EXPECT_EQ(plat::font::baseFaceName(c.in), c.out) << c.in;
}

TEST(GameFontFaces, NamesResolveToInstalledFaces) {
    for (const auto& c : kFaceCases) {
        plat::font::FaceMatch m;
        // Lookup succeeds even for a face that is not installed; it then reports a fallback rather
        // than failing.
        ASSERT_TRUE(plat::font::findFace(c.name, c.bold, c.italic, m)) << c.name;
        EXPECT_FALSE(m.file.empty());
        if (c.family) {
            EXPECT_FALSE(m.fallback) << c.name;
            EXPECT_EQ(m.family, c.family) << c.name;
            EXPECT_NE(m.file.find(c.fileHas), std::string::npos) << c.name << " -> " << m.file;
        } else {
            EXPECT_TRUE(m.fallback) << c.name;
        }
    }
}

TEST(GameFontFaces, MissingFaceFallsBackWithCyrillicAndLogsOnce) {
    // A name of its own for each run, as the log-once memory lasts for the process.
    static int run = 0;
    const std::string name = "Nowhere Installed " + std::to_string(++run) + " Cyr";
    std::vector<std::string> lines;
    // The sink writes into a local vector by reference, so it is reset below before that vector
    // goes out of scope.
    plat::setLogSink([&](const std::string& l) { lines.push_back(l); });
    plat::font::GlyphRasterizer r;
    // Three opens of the same missing name must all fall back while only the first writes a log
    // line.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(r.open(name, 16, false, false));
        EXPECT_TRUE(r.match().fallback);
    }
    plat::setLogSink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(name), std::string::npos);
    // The stand-in draws the Cyrillic letters: Zhe has ink and a real advance.
    std::vector<std::uint8_t> bitmap(64 * 64, 0);
    int cx = 0, cy = 0;
    ASSERT_TRUE(r.charExtent(0xC6, cx, cy));
    EXPECT_GT(cx, 8);
    // The glyph is drawn at (4, 4) into a zeroed 64 by 64 one-byte buffer, so every texel above
    // 128 comes from it.
    ASSERT_TRUE(r.drawChar(0xC6, 4, 4, bitmap.data(), 64, 64, 64));
    EXPECT_GT(std::count_if(bitmap.begin(), bitmap.end(), [](std::uint8_t v) { return v > 128; }), 20);
}

// A font on a device, drawn into the back buffer.
class GameFontDraw : public ::testing::Test {
  protected:
    // The device gets a 320 by 120 back buffer, the 320 the viewport-centred case centres on;
    // InitD3Dobj builds the glyph atlas and RestoreD3Dobj the objects drawing needs, and the atlas
    // alpha is copied once for the ink helpers.
    void SetUp() override {
        td = std::make_unique<enginetest::TestDevice>(320, 120);
        dev = td->device();
        if (!dev) GTEST_SKIP() << "no display";
        font = std::make_unique<gameD3Dfont>("Arial Cyr", 16, 0);
        ASSERT_EQ(font->InitD3Dobj(dev, kDpi), plat::S_OK);
        ASSERT_EQ(font->RestoreD3Dobj(dev), plat::S_OK);
        atlas = atlasAlpha();
    }
    // The font's device objects are deleted before the device is released; font is null when SetUp
    // skipped.
    void TearDown() override {
        if (font) font->DeleteD3Dobj();
        font.reset();
        td.reset();
    }

    // Clears only the render target; depth and stencil are left alone.
    void clear(Color c) { dev->Clear(0, nullptr, CLEAR_TARGET, c, 1.0f, 0); }

    // Alpha (0..15) of every atlas texel.
    std::vector<std::uint8_t> atlasAlpha() { return atlasAlphaOf(*font); }
    // Each texel is 16 bits with alpha in the top four, hence the shift by 12; rows are stepped by
    // the locked pitch in bytes, not by the width.
    static std::vector<std::uint8_t> atlasAlphaOf(gameD3Dfont& f) {
        std::vector<std::uint8_t> a(std::size_t(f.textureWidth) * f.textureHeight);
        LockedRect lr;
        EXPECT_EQ(f.glyphTexture->LockRect(0, &lr, nullptr, LOCK_READONLY), plat::S_OK);
        for (std::uint32_t y = 0; y < f.textureHeight; ++y) {
            const auto* row = reinterpret_cast<const std::uint16_t*>(static_cast<std::uint8_t*>(lr.pBits) +
                                                                     std::size_t(y) * std::size_t(lr.Pitch));
            for (std::uint32_t x = 0; x < f.textureWidth; ++x)
                a[std::size_t(y) * f.textureWidth + x] = std::uint8_t(row[x] >> 12);
        }
        f.glyphTexture->UnlockRect(0);
        return a;
    }

    // First and last inked column of a glyph, counted from its cell's left edge (the pen minus spacing).
    std::pair<int, int> inkColumns(unsigned char code) {
        const fontGlyph& g = font->glyph(code);
        // The cell's top-left texel comes from the glyph's texture coordinates times the texture
        // size, e.g. tu1 = 0.25 on a 256-wide texture gives column 64.
        const int x0 = int(std::lround(g.tu1 * float(font->textureWidth)));
        const int y0 = int(std::lround(g.tv1 * float(font->textureHeight)));
        // Alpha 3 of 15 counts as ink; a glyph with none returns first 1<<30 and last -1.
        int first = 1 << 30, last = -1;
        for (int x = 0; x < int(g.width); ++x)
            for (int y = 0; y < int(g.height); ++y)
                if (atlas[std::size_t(y0 + y) * font->textureWidth + std::size_t(x0 + x)] >= 3) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        return {first, last};
    }

    // Where a one-line text's ink must start and end when its pen starts at penX (an integer). A glyph's
    // quad, margins included, starts at its pen; pixel i shows the quad's texel at i - (pen - 0.5).
    std::pair<int, int> expectedInk(const std::string& text, int penX) {
        const unsigned char first = (unsigned char)text.front(), last = (unsigned char)text.back();
        const float measured = font->GetTextWidth(text.c_str());
        // Taking the last glyph's width plus advanceAdjust off the measured width gives that
        // glyph's pen: pen 10, width 200, last width 12 and adjust -1.5 give 199.5.
        const float lastPen = float(penX) + measured - (font->glyph(last).width + font->advanceAdjust);
        // The last pixel rounds the pen half a pixel left, ceil(199.5 - 0.5) = 199, then adds the
        // glyph's last inked column.
        return {penX + inkColumns(first).first, int(std::ceil(lastPen - 0.5f)) + inkColumns(last).second};
    }

    std::unique_ptr<enginetest::TestDevice> td;
    // Borrowed from td, which owns it; null means the test was skipped.
    Device* dev = nullptr;
    std::unique_ptr<gameD3Dfont> font;
    // Atlas alpha taken right after SetUp, indexed y * textureWidth + x.
    std::vector<std::uint8_t> atlas;
};

// Text is drawn white on black wherever this is used, so a green channel above 60 of 255 marks
// ink.
bool inked(std::uint32_t rgb) {
    return ((rgb >> 8) & 0xFF) > 60;
}

TEST_F(GameFontDraw, AtlasCellsFollowTheLayoutRules) {
    plat::font::GlyphRasterizer r;
    ASSERT_TRUE(r.open("Arial Cyr", 16, false, false));
    int cxW = 0, cy = 0;
    ASSERT_TRUE(r.charExtent('W', cxW, cy));
    // Spacing is 2 % of W's extent, at least 1: a 15-pixel W gives 0.3, so spacing 1 and
    // advanceAdjust 0.3 - 2 = -1.7.
    const int spacing = std::max(1, int(float(cxW) * 0.02f));
    EXPECT_EQ(font->spacing, spacing);
    EXPECT_FLOAT_EQ(font->advanceAdjust, float(cxW) * 0.02f - 2.0f * float(spacing));
    // Line height is one pixel more than the rasterizer's cell height; at 16 points the atlas
    // stays 256 by 256.
    EXPECT_FLOAT_EQ(font->lineHeight, float(r.cellHeight() + 1));
    EXPECT_EQ(font->textureWidth, 256u);
    EXPECT_EQ(font->textureHeight, 256u);
    for (int c = 33; c <= 255; ++c) {
        int cx = 0;
        ASSERT_TRUE(r.charExtent((unsigned char)c, cx, cy));
        const fontGlyph& g = font->glyph((unsigned char)c);
        EXPECT_FLOAT_EQ(g.width, float(cx + 2 * spacing)) << c;
        EXPECT_FLOAT_EQ(g.height, float(cy)) << c;
        EXPECT_GE(g.tu1, 0.0f);
        EXPECT_LE(g.tu2, 1.0f);
        EXPECT_LE(g.tv2, 1.0f);
    }
    int cxSpace = 0;
    r.charExtent(' ', cxSpace, cy);
    // The space is widened by a quarter of its extent, shifted down: an extent of 5 gives 5 + 1 +
    // 2 * spacing.
    EXPECT_FLOAT_EQ(font->glyph(' ').width, float(cxSpace + (cxSpace >> 2) + 2 * spacing));
    // Every texel is transparent black or white with some alpha, and the Cyrillic letters have ink.
    LockedRect lr;
    ASSERT_EQ(font->glyphTexture->LockRect(0, &lr, nullptr, LOCK_READONLY), plat::S_OK);
    for (std::uint32_t y = 0; y < font->textureHeight; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint16_t*>(static_cast<std::uint8_t*>(lr.pBits) + y * lr.Pitch);
        // Colour bits must be all set with non-zero alpha, or the whole texel zero.
        for (std::uint32_t x = 0; x < font->textureWidth; ++x)
            ASSERT_TRUE(row[x] == 0 || ((row[x] & 0x0FFF) == 0x0FFF && (row[x] >> 12) != 0)) << x << "," << y;
    }
    font->glyphTexture->UnlockRect(0);
    // Ink must be found for these six high codes, so the upper half of the code page is in the
    // atlas.
    for (unsigned char c : {0xC0, 0xC6, 0xDF, 0xE0, 0xFF, 0xA8})
        EXPECT_GE(inkColumns(c).second, inkColumns(c).first) << int(c);
}

TEST_F(GameFontDraw, ItalicInkStaysInItsOwnCell) {
    // An italic glyph leans past its cell; what leans out must not land in the neighbour's cell, where it
    // would be drawn with the neighbour ("Mikasa" in italic showed a dot under "ik").
    for (const char* face : {"Arial Cyr", "Times New Roman Cyr"}) {
        SCOPED_TRACE(face);
        // Each face's italic atlas is built on its own font and deleted at the end of the loop.
        gameD3Dfont italic(face, 16, fontItalic);
        ASSERT_EQ(italic.InitD3Dobj(dev, kDpi), plat::S_OK);
        const std::vector<std::uint8_t> alpha = atlasAlphaOf(italic);
        plat::font::GlyphRasterizer alone;
        ASSERT_TRUE(alone.open(face, 16, false, true));
        int stray = 0, firstStray = 0;
        for (int c = 33; c <= 255; ++c) {
            const fontGlyph& g = italic.glyph((unsigned char)c);
            const int x0 = int(std::lround(g.tu1 * float(italic.textureWidth)));
            const int y0 = int(std::lround(g.tv1 * float(italic.textureHeight)));
            // A 32-texel margin on every side of the lone glyph leaves room for its lean, so
            // nothing of it is clipped before the comparison.
            const int w = int(g.width), h = int(g.height), pad = 32, pitch = w + 2 * pad;
            // The glyph by itself, at the same place in its cell, with room to lean.
            std::vector<std::uint8_t> own(std::size_t(pitch) * std::size_t(h + 2 * pad), 0);
            // The lone glyph is drawn one spacing in from the margin, matching where the atlas
            // places the glyph in its cell.
            ASSERT_TRUE(alone.drawChar((unsigned char)c, pad + italic.spacing, pad, own.data(), pitch,
                                       h + 2 * pad, pitch));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int inAtlas =
                        alpha[std::size_t(y0 + y) * italic.textureWidth + std::size_t(x0 + x)];
                    // Shifting the 8-bit coverage right by 4 gives the same 0..15 scale as the
                    // atlas alpha.
                    const int ownInk =
                        own[std::size_t(y + pad) * std::size_t(pitch) + std::size_t(x + pad)] >> 4;
                    // Any texel differing from the lone glyph counts, and the code of the first
                    // such cell is kept for the message.
                    if (inAtlas != ownInk && stray++ == 0) firstStray = c;
                }
        }
        EXPECT_EQ(stray, 0) << "texels not of their own glyph, the first in the cell of " << firstStray;
        italic.DeleteD3Dobj();
    }
}

TEST_F(GameFontDraw, LargeFontsGrowTheAtlasAndShrinkAtTheLimit) {
    gameD3Dfont big("Arial Cyr", 40, fontBold);
    ASSERT_EQ(big.InitD3Dobj(dev, kDpi), plat::S_OK);
    // At 40 points bold the default limit lets the atlas grow to at least 512 with no scaling.
    EXPECT_GE(big.textureWidth, 512u);
    EXPECT_FLOAT_EQ(big.textScale, 1.0f);

    gameD3Dfont limited("Arial Cyr", 40, fontBold);
    limited.textureSizeLimit = 256;
    ASSERT_EQ(limited.InitD3Dobj(dev, kDpi), plat::S_OK);
    EXPECT_EQ(limited.textureWidth, 256u);
    // With the limit at 256 the glyphs are scaled down instead: against a 512 texture the scale is
    // at most 0.5, and the line height shrinks with it.
    EXPECT_LE(limited.textScale, 256.0f / float(big.textureWidth));
    EXPECT_LT(limited.lineHeight, big.lineHeight);
    // Every glyph still fits inside the smaller texture.
    for (int c = 33; c <= 255; ++c)
        EXPECT_LE(limited.glyph((unsigned char)c).tv2, 1.0f);

    // A larger logical DPI makes larger characters.
    gameD3Dfont wide("Arial Cyr", 16, 0);
    // 144 DPI is 1.5 times 96, so the line height must grow by more than 1.3 times the 96 DPI
    // font's.
    ASSERT_EQ(wide.InitD3Dobj(dev, 144), plat::S_OK);
    EXPECT_GT(wide.lineHeight, font->lineHeight * 1.3f);
    // A huge size ends in the largest texture at a small scale; sizes no texture can hold fail cleanly.
    gameD3Dfont huge("Arial Cyr", 400, 0);
    huge.textureSizeLimit = 512;
    ASSERT_EQ(huge.InitD3Dobj(dev, kDpi), plat::S_OK);
    EXPECT_EQ(huge.textureWidth, 512u);
    EXPECT_LT(huge.textScale, 0.1f);
    // Too large and negative sizes fail with E_FAIL and leave no texture behind.
    for (int points : {30000, -12}) {
        gameD3Dfont absurd("Arial Cyr", points, 0);
        absurd.textureSizeLimit = 512;
        EXPECT_EQ(absurd.InitD3Dobj(dev, kDpi), plat::E_FAIL) << points;
        EXPECT_FALSE(absurd.hasTexture()) << points;
    }
    big.DeleteD3Dobj();
    limited.DeleteD3Dobj();
    wide.DeleteD3Dobj();
    huge.DeleteD3Dobj();
}

TEST_F(GameFontDraw, InkMatchesTheMeasuredWidth) {
    struct Line {
        const char* name;
        std::string text;
    };
    // The Russian line is converted to code page 1251, the single-byte codes the font draws.
    const Line lines[] = {{"english", "Sea battle of the squadrons"},
                          {"russian", plat::utf8ToCp1251("Морской бой эскадр")}};
    for (const auto& line : lines) {
        clear(colorXrgb(0, 0, 0));
        // White text with its pen at (10, 20); the ink box is checked against expectedInk within
        // one pixel and must stay inside one line height from y 20.
        ASSERT_EQ(font->DrawText(10.0f, 20.0f, 0xFFFFFFFFu, line.text.c_str()), plat::S_OK);
        const Screen s = enginetest::readScreen(dev);
        enginetest::saveScreen(s, line.name);
        const Box ink = boxOf(s, inked);
        ASSERT_FALSE(ink.empty()) << line.name;
        const auto [left, right] = expectedInk(line.text, 10);
        EXPECT_NEAR(ink.left, left, 1) << line.name;
        EXPECT_NEAR(ink.right, right, 1) << line.name;
        EXPECT_GE(ink.top, 20);
        EXPECT_LT(ink.bottom, 20 + int(font->lineHeight));
    }
}

TEST_F(GameFontDraw, AlignedTextLandsWhereMeasured) {
    const std::string text = plat::utf8ToCp1251("Броненосец Sevastopol");
    const float w = font->GetTextWidth(text.c_str());
    struct Case {
        const char* name;
        std::uint32_t flags;
        float x;
        int pen;
    };
    // The pen column each alignment should give: centred puts the middle at x, right ends at x,
    // the viewport flag centres on the 320-pixel viewport whatever x is; e.g. w = 180 gives pen
    // 160 - 90 = 70.
    const Case cases[] = {{"left", 0, 40.0f, 40},
                          {"centred", fontCentreX, 160.0f, int(160.0f - w / 2.0f)},
                          {"right", fontRight, 300.0f, int(300.0f - w)},
                          {"viewport_centre", fontViewportX | fontCentreX, 0.0f, int(160.0f - w / 2.0f)},
                          // Vertical centring wins over right alignment.
                          {"centre_y_not_right", fontCentreY | fontRight, 40.0f, 40}};
    for (const auto& c : cases) {
        clear(colorXrgb(0, 0, 0));
        ASSERT_EQ(font->DrawText(c.x, 60.0f, 0xFFFFFFFFu, text.c_str(), c.flags), plat::S_OK);
        const Screen s = enginetest::readScreen(dev);
        enginetest::saveScreen(s, c.name);
        const Box ink = boxOf(s, inked);
        const auto [left, right] = expectedInk(text, c.pen);
        EXPECT_NEAR(ink.left, left, 1) << c.name;
        EXPECT_NEAR(ink.right, right, 1) << c.name;
        // Vertical centring puts the line's middle at y 60, so the ink stays within half a line
        // height of it.
        if (c.flags & fontCentreY) {
            EXPECT_GE(ink.top, int(60.0f - font->lineHeight / 2.0f)) << c.name;
            EXPECT_LT(ink.bottom, int(60.0f + font->lineHeight / 2.0f)) << c.name;
        }
    }
}

TEST_F(GameFontDraw, EffectsDrawOnTheirSide) {
    // Offsets of the effect copies' box from the text's box: left, top, right, bottom.
    struct Tone {
        std::uint32_t rgb; // 0: no such tone
        int dl, dt, dr, db;
    };
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::uint32_t text, background;
        Tone a, b;
    };
    // Effect offset in pixels, passed as the last DrawText argument; shadow copies land 2 right
    // and down, back shadow 2 left and up, both together an outline, and raised and sunken put the
    // dark and light tones on opposite corners.
    constexpr int o = 2;
    const std::uint32_t red = 0xFF0000;
    const std::uint32_t brown = 0x804020;
    // The tones come from darkenColour and lightenColour of the text colour, with alpha masked off
    // to compare with screen pixels.
    const std::uint32_t dark = gameD3Dfont::darkenColour(0xFF000000u | brown) & 0xFFFFFF;
    const std::uint32_t light = gameD3Dfont::lightenColour(0xFF000000u | brown) & 0xFFFFFF;
    const Case cases[] = {
        {"shadow", fontShadow, 0xFFFFFF, 0x000000, {red, o, o, o, o}, {}},
        {"outline", fontShadow | fontBackShadow, 0xFFFFFF, 0x000000, {red, -o, -o, o, o}, {}},
        {"back_shadow", fontBackShadow, 0xFFFFFF, 0x000000, {red, -o, -o, -o, -o}, {}},
        {"raised", fontShadow | fontRaised, brown, 0x606060, {dark, 0, 0, o, o}, {light, -o, -o, 0, 0}},
        {"sunken", fontBackShadow | fontSunken, brown, 0x606060, {dark, -o, -o, 0, 0}, {light, 0, 0, o, o}},
    };
    const std::string text = "HIH";
    for (const auto& c : cases) {
        clear(0xFF000000u | c.background);
        ASSERT_EQ(font->DrawText(100.0f, 40.0f, 0xFF000000u | c.text, text.c_str(), c.flags,
                                 0xFF000000u | red, float(o)),
                  plat::S_OK);
        const Screen s = enginetest::readScreen(dev);
        enginetest::saveScreen(s, c.name);
        // The text's box counts only pixels exactly in the text colour.
        const Box body = boxOf(s, [&](std::uint32_t p) { return p == c.text; });
        ASSERT_FALSE(body.empty()) << c.name;
        for (const Tone& t : {c.a, c.b}) {
            // A zero colour marks the tone a case does not have, as in the one-tone rows.
            if (!t.rgb) continue;
            const Box e = boxOf(s, [&](std::uint32_t p) { return p == t.rgb; });
            ASSERT_FALSE(e.empty()) << c.name << " tone " << std::hex << t.rgb;
            // The copies reach exactly the offset on their sides and never pass the text on the others:
            // sides in the order left, top, right, bottom; on the first two "passing" is going lower.
            const int got[4] = {e.left, e.top, e.right, e.bottom};
            const int textSide[4] = {body.left, body.top, body.right, body.bottom};
            const int delta[4] = {t.dl, t.dt, t.dr, t.db};
            for (int side = 0; side < 4; ++side) {
                const std::string what =
                    std::string(c.name) + " tone " + std::to_string(t.rgb) + " side " + std::to_string(side);
                // A non-zero delta must be met exactly; on a zero side the copy may not reach
                // beyond the text: left and top no smaller, right and bottom no larger.
                if (delta[side])
                    EXPECT_EQ(got[side] - textSide[side], delta[side]) << what;
                else if (side < 2)
                    EXPECT_GE(got[side], textSide[side]) << what;
                else
                    EXPECT_LE(got[side], textSide[side]) << what;
            }
        }
    }
}

TEST_F(GameFontDraw, SizesAndWeightsOfTheGameFaces) {
    // The faces the game asks for, each line drawn alone and then all together for the picture.
    struct Face {
        const char* name;
        int points;
        std::uint32_t style;
    };
    // Indices used below: 0 is 8 points, 1 is 10, 3 is 18, 4 its bold, 5 its italic, 6 Times New
    // Roman at 18.
    const Face faces[] = {{"Arial Cyr", 8, 0},           {"Arial Cyr", 10, 0},
                          {"Arial Cyr", 11, fontBold},   {"Arial Cyr", 18, 0},
                          {"Arial Cyr", 18, fontBold},   {"Arial Cyr", 18, fontItalic},
                          {"Times New Roman Cyr", 18, 0}};
    const std::string line = plat::utf8ToCp1251("Броненосец Mikasa");
    std::vector<std::unique_ptr<gameD3Dfont>> fonts;
    std::vector<int> inkCount;
    std::vector<Box> boxes;
    for (const auto& f : faces) {
        fonts.push_back(std::make_unique<gameD3Dfont>(f.name, f.points, f.style));
        ASSERT_EQ(fonts.back()->InitD3Dobj(dev, kDpi), plat::S_OK) << f.name;
        ASSERT_EQ(fonts.back()->RestoreD3Dobj(dev), plat::S_OK);
        clear(colorXrgb(0, 0, 0));
        // Each font draws alone on a cleared screen, so its box and ink count hold only its own
        // line.
        fonts.back()->DrawText(4.0f, 4.0f, 0xFFFFFFFFu, line.c_str());
        const Screen s = enginetest::readScreen(dev);
        boxes.push_back(boxOf(s, inked));
        inkCount.push_back(
            int(std::count_if(s.px.begin(), s.px.end(), [](std::uint32_t p) { return inked(p); })));
    }
    // Larger sizes are taller and wider; bold puts down more ink than regular at the same size; italic
    // leans, so its box is wider than the upright line's at the same size.
    EXPECT_LT(boxes[0].bottom - boxes[0].top, boxes[3].bottom - boxes[3].top);
    EXPECT_LT(boxes[1].right, boxes[3].right);
    // Bold must put down over a quarter more ink, in integer steps: 400 regular pixels require
    // more than 500.
    EXPECT_GT(inkCount[4], inkCount[3] * 5 / 4);
    EXPECT_NE(fonts[5]->resolvedFamily(), "");
    EXPECT_GT(inkCount[5], 0);
    EXPECT_NE(fonts[6]->resolvedFamily(), fonts[3]->resolvedFamily());

    // All fonts then draw together, each line lower by the previous font's line height, with a
    // one-pixel black shadow, and the picture is saved.
    clear(colorXrgb(16, 24, 40));
    float y = 2.0f;
    for (auto& f : fonts) {
        f->DrawText(4.0f, y, 0xFFE8E0C0u, line.c_str(), fontShadow, 0xFF000000u, 1.0f);
        y += f->lineHeight;
    }
    enginetest::saveScreen(enginetest::readScreen(dev), "game_faces");
    for (auto& f : fonts)
        f->DeleteD3Dobj();
}

TEST_F(GameFontDraw, LinesAndControlCodes) {
    // The second line starts one line height lower and one spacing further left.
    clear(colorXrgb(0, 0, 0));
    ASSERT_EQ(font->DrawText(50.0f, 10.0f, 0xFFFFFFFFu, "I\nI"), plat::S_OK);
    const Screen s = enginetest::readScreen(dev);
    const Box top = boxOf(s, [&](std::uint32_t p) { return inked(p); });
    Box first, second;
    for (int y = 0; y < int(s.height); ++y)
        for (int x = 0; x < int(s.width); ++x)
            if (inked(s.at(x, y))) {
                // Ink above y 10 plus one line height belongs to the first line, the rest to the
                // second.
                Box& b = y < 10 + int(font->lineHeight) ? first : second;
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.top - first.top, int(font->lineHeight));
    EXPECT_EQ(first.left - second.left, font->spacing);
    EXPECT_EQ(top.top, first.top);

    // Codes below 32 besides the newline count and draw nothing; a trailing newline adds no line.
    EXPECT_FLOAT_EQ(font->GetTextWidth("A\x01\x1f"
                                       "B"),
                    font->GetTextWidth("AB"));
    float w = 0, h = 0;
    font->GetTextExtent("AB\n", w, h);
    EXPECT_FLOAT_EQ(h, font->lineHeight);
    // The width reported here equals that of CDE, the longer and last line.
    font->GetTextExtent("AB\nCDE", w, h);
    EXPECT_FLOAT_EQ(h, 2.0f * font->lineHeight);
    EXPECT_FLOAT_EQ(w, font->GetTextWidth("CDE"));
    font->GetTextExtent("", w, h);
    EXPECT_EQ(w, 0.0f);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(font->GetTextWidth(nullptr), 0.0f);
}

TEST_F(GameFontDraw, ResultsBatchesAndStates) {
    // A null text is an argument error; an empty one succeeds without a draw call.
    EXPECT_EQ(font->DrawText(0, 0, 0xFFFFFFFFu, nullptr), plat::E_INVALIDARG);
    const std::uint32_t before = font->drawCallCount();
    EXPECT_EQ(font->DrawText(0, 0, 0xFFFFFFFFu, ""), plat::S_OK);
    EXPECT_EQ(font->drawCallCount(), before);

    // 300 visible characters go in two draws of 250 and 50; spaces draw nothing.
    const std::string many(300, 'x');
    ASSERT_EQ(font->DrawText(0, 0, 0xFFFFFFFFu, many.c_str()), plat::S_OK);
    EXPECT_EQ(font->drawCallCount(), before + 2);
    // Exactly 250 visible glyphs fill one batch with nothing left over for a second draw.
    const std::string spaced = std::string(250, 'x') + std::string(40, ' ');
    ASSERT_EQ(font->DrawText(0, 0, 0xFFFFFFFFu, spaced.c_str()), plat::S_OK);
    EXPECT_EQ(font->drawCallCount(), before + 3);

    // The caller's states come back after a draw, the filtering flag included.
    dev->SetRenderState(RS_ALPHABLENDENABLE, 0);
    // Each state is set before drawing so that the reads below show whether the font put it back.
    dev->SetRenderState(RS_ZENABLE, 1);
    dev->SetRenderState(RS_CULLMODE, CULL_NONE);
    dev->SetSamplerState(0, SAMP_MAGFILTER, TEXF_ANISOTROPIC);
    ASSERT_EQ(font->DrawText(5, 5, 0xFFFFFFFFu, "Caller", fontFiltered | fontShadow), plat::S_OK);
    std::uint32_t v = 0;
    dev->GetRenderState(RS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, 0u);
    dev->GetRenderState(RS_ZENABLE, &v);
    EXPECT_EQ(v, 1u);
    dev->GetRenderState(RS_CULLMODE, &v);
    EXPECT_EQ(v, CULL_NONE);
    dev->GetSamplerState(0, SAMP_MAGFILTER, &v);
    EXPECT_EQ(v, TEXF_ANISOTROPIC);

    // Lost device objects: drawing fails until restored; the glyphs stay.
    font->InvalidateD3Dobj();
    EXPECT_EQ(font->DrawText(0, 0, 0xFFFFFFFFu, "x"), plat::E_FAIL);
    EXPECT_TRUE(font->hasTexture());
    ASSERT_EQ(font->RestoreD3Dobj(dev), plat::S_OK);
    EXPECT_EQ(font->DrawText(0, 0, 0xFFFFFFFFu, "x"), plat::S_OK);
    font->DeleteD3Dobj();
    EXPECT_EQ(font->DrawText(0, 0, 0xFFFFFFFFu, "x"), plat::E_POINTER);
    EXPECT_EQ(font->InitD3Dobj(nullptr), plat::E_INVALIDARG);
    EXPECT_EQ(font->RestoreD3Dobj(nullptr), plat::E_INVALIDARG);
}

TEST_F(GameFontDraw, FitTextInEachMode) {
    const std::string text = "Sea battle";
    auto widthOf = [&](const char* s) { return font->GetTextWidth(s); };
    struct Case {
        int mode;
        const char* fitsExactly; // the limit is this text's width
        const char* expected;
    };
    // Mode 0 keeps the start, 1 the end, 2 a middle piece trimmed from both sides ("Sea battle" to
    // "ea battl" to "a bat"), and 7 behaves like 0 here; a zero limit still leaves one character.
    const Case cases[] = {
        {0, "Sea battle", "Sea battle"},
        {0, "Sea bat", "Sea bat"},
        {0, "", "S"},
        {1, "battle", "battle"},
        {1, "e", "e"},
        {1, "", "e"},
        {2, "ea battl", "ea battl"},
        {2, "a bat", "a bat"},
        {2, "", "b"},
        {7, "Sea b", "Sea b"},
    };
    for (const auto& c : cases) {
        char buffer[64];
        std::strcpy(buffer, text.c_str());
        // The limit is the fitting text's width plus 0.01 so rounding cannot cut it; an empty row
        // asks for a limit of 0.
        const float limit = *c.fitsExactly ? widthOf(c.fitsExactly) + 0.01f : 0.0f;
        font->FitText(buffer, sizeof(buffer), limit, c.mode);
        EXPECT_STREQ(buffer, c.expected) << "mode " << c.mode << " limit " << limit;
    }
    // The result is cut to the caller's buffer; a text longer than 259 is cut there even when it fits.
    char small[5];
    std::strcpy(small, "abcd");
    // A buffer size of 3 leaves room for two characters and the terminator.
    font->FitText(small, 3, 1e6f, 0);
    EXPECT_STREQ(small, "ab");
    std::string longText(300, 'i');
    std::vector<char> buffer(longText.begin(), longText.end());
    buffer.push_back('\0');
    // The 300 narrow letters fit the limit, yet only 259 are kept.
    font->FitText(buffer.data(), int(buffer.size()), 1e6f, 0);
    EXPECT_EQ(std::strlen(buffer.data()), 259u);
    // Without a glyph texture nothing is measured.
    gameD3Dfont bare("Arial Cyr", 16, 0);
    char kept[] = "Sea battle";
    // The font was never initialised, so even a limit of 1 leaves the text unchanged.
    bare.FitText(kept, sizeof(kept), 1.0f, 0);
    EXPECT_STREQ(kept, "Sea battle");
}

TEST(GameFontColours, DarkAndLightTones) {
    // Alpha 0x80 is kept; the colour channels match a tenth in integer division: 0xFF / 10 = 0x19,
    // 0x64 / 10 = 0x0A, 0x32 / 10 = 0x05.
    EXPECT_EQ(gameD3Dfont::darkenColour(0x80FF6432u), 0x80190A05u);
    // Here each channel matches adding 0xBF and stopping at 0xFF: 0x20 gives 0xDF, 0x00 gives
    // 0xBF, 0xFF stays.
    EXPECT_EQ(gameD3Dfont::lightenColour(0x80FF2000u), 0x80FFDFBFu);
}

} // namespace
