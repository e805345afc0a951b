// 2D screen elements and atlas sprites on the GL device: geometry, exact pixel coverage, the frame ring,
// fades, pending uploads, and sprites drawing exactly their texels.
#include "common/core/cSysFiles.h"
#include "common/engine/cDynBufferPool.h"
#include "common/engine/cGameDX2DbaseElement.h"
#include "common/engine/cGameDXsprite.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/gameD3Dfont.h"
#include "platform/base/CodePage.h"
#include "common/engine/libTex.h"
#include "platform/dx/Image.h"
#include "platform/gfx/Buffers.h"
#include "platform/gfx/Sprite.h"
#include "platform/gfx/Texture.h"
#include "tests/engine/EngineTestDevice.h"
#include "tests/engine/ScreenPixels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace plat::gfx;
using enginetest::Box;
using enginetest::Screen;

namespace {

// The colour of a plain UI picture of the main folder (its first texel), as 0xRRGGBB.
std::uint32_t uiPictureColour(const char* name) {
    // Loads the picture file directly, not through the texture library, so the expected colour
    // comes from the file rather than from anything the device drew.
    plat::dx::Image image;
    EXPECT_TRUE(
        plat::dx::loadImageFile(std::string(TESSARIN_MAIN_DIR) + "models/UI/textures/" + name, image));
    // A missing or empty picture gives 0xFFFFFFFF. No pixel from Screen::at can equal it, because
    // at keeps only 24 bits, so a check against it fails instead of passing by accident.
    if (image.levels.empty() || image.levels[0].bytes.size() < 4) return 0xFFFFFFFFu;
    const auto& b = image.levels[0].bytes;
    // The first three bytes of the top level are read as red, green and blue and packed as
    // 0xRRGGBB, the form Screen::at returns.
    return (std::uint32_t(b[0]) << 16) | (std::uint32_t(b[1]) << 8) | b[2];
}

// Each test gets a 160 x 100 device, with the global UI texture folder pointed at the main
// folder's pictures and the global render-state cache attached. TearDown undoes both and empties
// the texture library before the device is destroyed.
class ScreenElements : public ::testing::Test {
  protected:
    void SetUp() override {
        td = std::make_unique<enginetest::TestDevice>(160, 100);
        dev = td->device();
        // A skip leaves dev null, and TearDown and the Sprites fixture test for that before
        // touching the globals.
        if (!dev) GTEST_SKIP() << "no display";
        savedUi = sysFiles.uiTexturesFolder;
        sysFiles.uiTexturesFolder = std::string(TESSARIN_MAIN_DIR) + "models/UI/textures/";
        renderStates.Attach(dev);
    }
    void TearDown() override {
        if (!dev) return;
        renderStates.Attach(nullptr);
        texLib.Reset();
        sysFiles.uiTexturesFolder = savedUi;
        td.reset();
    }
    // Only the colour target is cleared, to c.
    void clear(Color c) { dev->Clear(0, nullptr, CLEAR_TARGET, c, 1.0f, 0); }

    // The box of pixels of exactly this colour, and a check that every pixel inside it has it.
    static Box solidBox(const Screen& s, std::uint32_t rgb) {
        // When no pixel matches, the box is empty (left > right), the loops run zero times and
        // nothing fails here; the caller's edge checks fail instead. Otherwise any other colour
        // inside the bounds fails, so a hole or an overlap is caught, not just a wrong extent.
        const Box b = boxOf(s, [&](std::uint32_t p) { return p == rgb; });
        for (int y = b.top; y <= b.bottom; ++y)
            for (int x = b.left; x <= b.right; ++x)
                EXPECT_EQ(s.at(x, y), rgb) << x << "," << y;
        return b;
    }

    std::unique_ptr<enginetest::TestDevice> td;
    Device* dev = nullptr;
    std::string savedUi;
};

TEST_F(ScreenElements, FittedQuadsTakeTheirCornersAndTextureWindows) {
    struct Case {
        float x0, y0, x1, y1;
        bool crop;
        float uL, uR, vT, vB;
    };
    // Crop trims one axis evenly from both ends and keeps the other whole. At 1600 x 900 it keeps
    // 0.9 of the height (0.05 off each end), and at 1280 x 1024 it keeps 0.78125 of the width
    // (0.109375 off each end). Without crop the window is the whole 0..1.
    const Case cases[] = {
        {0, 0, 1600, 900, true, 0.0f, 1.0f, 0.05f, 0.95f},
        {0, 0, 1280, 1024, true, 0.109375f, 0.890625f, 0.0f, 1.0f},
        {1280, 1024, 0, 0, true, 0.109375f, 0.890625f, 0.0f, 1.0f}, // corners in any order
        {0, 0, 1600, 900, false, 0.0f, 1.0f, 0.0f, 1.0f},
    };
    cGameDX2DbaseElement e;
    // One element serves every case, so each SetRectFit must rewrite all four vertices with
    // nothing carried over from the previous case.
    e.SetColourQuad(dev, 0xFFFFFFFFu);
    ASSERT_TRUE(e.isReady());
    for (const auto& c : cases) {
        e.SetRectFit(c.x0, c.y0, c.x1, c.y1, c.crop);
        const auto& v = e.vertices;
        // Taking the larger coordinate makes the swapped-corner case expect the same right and
        // bottom edges as the ordered one.
        const float right = std::max(c.x0, c.x1), bottom = std::max(c.y0, c.y1);
        // Strip order: left-bottom, left-top, right-bottom, right-top.
        // Pixel edges, laid half a pixel up and left.
        EXPECT_FLOAT_EQ(v[0].x, -0.5f);
        // For the 1600 x 900 case the bottom edge is 900 - 0.5 = 899.5.
        EXPECT_FLOAT_EQ(v[0].y, bottom - 0.5f);
        EXPECT_FLOAT_EQ(v[1].y, -0.5f);
        EXPECT_FLOAT_EQ(v[3].x, right - 0.5f);
        // v[0] is the left-bottom corner, so it carries the left u and the bottom v. v[3], the
        // right-top corner, carries the right u and the top v.
        EXPECT_NEAR(v[0].u, c.uL, 1e-6);
        EXPECT_NEAR(v[0].v, c.vB, 1e-6);
        EXPECT_NEAR(v[3].u, c.uR, 1e-6);
        EXPECT_NEAR(v[3].v, c.vT, 1e-6);
        // Depth and rhw keep the same fixed values whatever the rectangle.
        EXPECT_EQ(v[2].z, 0.5f);
        EXPECT_EQ(v[2].rhw, 1.0f);
    }
    // SetSize anchors the rectangle at the origin, so 100 x 50 runs from -0.5 to 99.5 across and
    // from -0.5 to 49.5 down.
    cGameDXrect2D r;
    r.SetColourQuad(dev, 0xFF00FF00u);
    r.SetSize(100, 50);
    EXPECT_FLOAT_EQ(r.vertices[1].x, -0.5f);
    EXPECT_FLOAT_EQ(r.vertices[1].y, -0.5f);
    EXPECT_FLOAT_EQ(r.vertices[2].x, 99.5f);
    EXPECT_FLOAT_EQ(r.vertices[2].y, 49.5f);

    e.SetColourQuad(dev, 0xFFFFFFFFu);
    // With centre (50, 40) and size 20 x 10, left is 50 - 10 = 40 and top is 40 - 5 = 35, each
    // shifted half a pixel to 39.5 and 34.5.
    e.SetCentredRect(50, 40, 20, 10);
    EXPECT_FLOAT_EQ(e.vertices[1].x, 39.5f);
    EXPECT_FLOAT_EQ(e.vertices[1].y, 34.5f);
    // 0.5 of 255 is 127.5, stored as 127 (0x7F) in the element colour, in every vertex colour and
    // as the material alpha 127 / 255.
    e.SetAlpha(0.5f);
    EXPECT_EQ(e.colour, 0x7FFFFFFFu);
    for (const auto& v : e.vertices)
        EXPECT_EQ(v.colour, 0x7FFFFFFFu);
    EXPECT_NEAR(e.material.Diffuse.a, 127.0f / 255.0f, 1e-6);

    // Without a pool buffer, geometry calls do nothing.
    cGameDX2DbaseElement none;
    // This element never had SetColourQuad, so it has no pool buffer and its geometry flag stays
    // 0.
    none.SetRectFit(0, 0, 10, 10, false);
    EXPECT_EQ(none.geometrySet, 0);
}

TEST_F(ScreenElements, QuadsCoverExactlyTheirPixels) {
    clear(colorXrgb(0, 0, 0));
    cGameDX2DbaseElement fitted;
    fitted.SetColourQuad(dev, 0xFFFF0000u);
    // Half-pixel edges make the far coordinates exclusive: 10..50 by 10..30 fills pixels 10..49 by
    // 10..29.
    fitted.SetRectFit(10, 10, 50, 30, false);
    fitted.Render(dev, false);
    cGameDXrect2D sized;
    sized.SetColourQuad(dev, 0xFF0000FFu);
    sized.SetSize(8, 6);
    // The three quads are drawn with blending off and do not overlap, so solidBox finds each one
    // whole.
    sized.Render(dev, false);
    cGameDX2DbaseElement centred;
    centred.SetColourQuad(dev, 0xFF00FF00u);
    centred.SetCentredRect(100.0f, 60.0f, 20, 10); // pixel edges (90, 55)-(110, 65)
    centred.Render(dev, false);
    const Screen s = enginetest::readScreen(dev);
    // The picture is saved only for a person to look at; the checks below read s.
    enginetest::saveScreen(s, "red_fit_blue_size_green_centred");
    struct Expect {
        std::uint32_t rgb;
        int left, top, right, bottom;
    };
    // SetSize(8, 6) lands at the origin on pixels 0..7 by 0..5, and the centred quad covers
    // 90..109 by 55..64.
    for (const Expect& e : {Expect{0xFF0000, 10, 10, 49, 29}, Expect{0x0000FF, 0, 0, 7, 5},
                            Expect{0x00FF00, 90, 55, 109, 64}}) {
        const Box b = solidBox(s, e.rgb);
        EXPECT_EQ(b.left, e.left) << std::hex << e.rgb;
        EXPECT_EQ(b.top, e.top) << std::hex << e.rgb;
        EXPECT_EQ(b.right, e.right) << std::hex << e.rgb;
        EXPECT_EQ(b.bottom, e.bottom) << std::hex << e.rgb;
    }
}

TEST_F(ScreenElements, FrameRingLeavesItsInsideOpen) {
    clear(colorXrgb(0, 0, 0));
    cGameDXrect2Dframe frame;
    ASSERT_EQ(frame.InitFrame(dev), plat::S_OK);
    // A white frame colour leaves the picture's own colour. The ring starts one pixel outside the
    // given corners on the top and left and ends on them at the right and bottom, spanning 9..110
    // by 9..60.
    frame.SetFrame({10, 10}, {110, 60}, 0xFFFFFFFFu);
    frame.RenderFrame(dev);
    const Screen s = enginetest::readScreen(dev);
    enginetest::saveScreen(s, "yellow_frame");
    // The frame's picture under a white frame colour.
    const std::uint32_t yellow = uiPictureColour("yellow.tga");
    const Box ring = boxOf(s, [&](std::uint32_t p) { return p == yellow; });
    EXPECT_EQ(ring.left, 9);
    EXPECT_EQ(ring.top, 9);
    EXPECT_EQ(ring.right, 110);
    EXPECT_EQ(ring.bottom, 60);
    // The top and bottom bands are two rows thick, rows 9-10 and 59-60.
    for (int x = 9; x <= 110; ++x) {
        EXPECT_EQ(s.at(x, 9), yellow) << x;
        EXPECT_EQ(s.at(x, 10), yellow) << x;
        EXPECT_EQ(s.at(x, 59), yellow) << x;
        EXPECT_EQ(s.at(x, 60), yellow) << x;
    }
    // The sides are checked at the inner columns 10 and 109. Everything inside them must still be
    // the black clear colour, and ASSERT stops at the first covered pixel instead of reporting
    // thousands.
    for (int y = 11; y <= 58; ++y) {
        EXPECT_EQ(s.at(10, y), yellow) << y;
        EXPECT_EQ(s.at(109, y), yellow) << y;
        for (int x = 11; x <= 108; ++x)
            ASSERT_EQ(s.at(x, y), 0u) << x << "," << y;
    }
}

TEST_F(ScreenElements, FadeBlendsOverTheScreen) {
    struct Case {
        float alpha;
        bool blend;
        int expected; // each channel of black over white
    };
    // Alpha is cut to a byte before blending. 0.25 gives 63, so white keeps 255 - 63 = 192, and
    // 0.75 gives 191, leaving 64. Without blending the black quad replaces white outright,
    // whatever its alpha.
    for (const Case& c : {Case{0.25f, true, 192}, Case{0.75f, true, 64}, Case{0.25f, false, 0}}) {
        clear(colorXrgb(255, 255, 255));
        cGameDXrect2D fade;
        fade.SetColourQuad(dev, 0xFF000000u);
        // 160 x 100 covers the whole device, so the two sampled corners and the centre all lie
        // under the quad.
        fade.SetSize(160, 100);
        fade.SetAlpha(c.alpha);
        fade.Render(dev, c.blend);
        const Screen s = enginetest::readScreen(dev);
        if (c.alpha == 0.25f && c.blend) enginetest::saveScreen(s, "quarter_fade");
        for (auto [x, y] : {std::pair{0, 0}, std::pair{80, 50}, std::pair{159, 99}})
            for (int ch : {s.red(x, y), s.green(x, y), s.blue(x, y)})
                EXPECT_NEAR(ch, c.expected, 2) << c.alpha << " at " << x << "," << y;
    }
}

TEST_F(ScreenElements, MaskedDrawLeavesDepthOn) {
    clear(colorXrgb(0, 0, 0));
    cGameDXrect2Dmask mask;
    mask.SetColourQuad(dev, 0xFF00FFFFu);
    // Corners (4, 4) and (20, 12) fill pixels 4..19 by 4..11.
    mask.SetRect({4, 4}, {20, 12}, false);
    // Depth is switched off first, so finding it on afterwards shows that RenderMasked itself
    // turns on both the test and the writes.
    renderStates.SetZ(false, false);
    mask.RenderMasked(dev, false);
    const Box b = solidBox(enginetest::readScreen(dev), 0x00FFFF);
    EXPECT_EQ(b.left, 4);
    EXPECT_EQ(b.bottom, 11);
    std::uint32_t z = 0, write = 0;
    dev->GetRenderState(RS_ZENABLE, &z);
    dev->GetRenderState(RS_ZWRITEENABLE, &write);
    EXPECT_EQ(z, 1u);
    EXPECT_EQ(write, 1u);
    // A plain draw leaves the depth test off as it set it.
    mask.Render(dev, false);
    dev->GetRenderState(RS_ZENABLE, &z);
    EXPECT_EQ(z, 0u);
}

TEST_F(ScreenElements, TexturedQuadSurvivesInvalidateAndRestore) {
    cGameDX2DbaseElement picture;
    // solidBox requires every pixel of the quad to match the picture's first texel, so this
    // picture is expected to be one colour.
    ASSERT_EQ(picture.SetTextureQuad(dev, "yellow.tga", 3), plat::S_OK);
    // Cropping changes only the texture window, not the screen rectangle, which stays 20..59 by
    // 20..39.
    picture.SetRectFit(20, 20, 60, 40, true);
    // Each draw starts from a black screen, so an element that draws nothing gives an empty box.
    auto drawn = [&] {
        clear(colorXrgb(0, 0, 0));
        picture.Render(dev, true);
        return solidBox(enginetest::readScreen(dev), uiPictureColour("yellow.tga"));
    };
    Box b = drawn();
    EXPECT_EQ(b.left, 20);
    EXPECT_EQ(b.bottom, 39);

    // Invalidating drops the pool handle, and a draw in this state leaves the screen black.
    picture.InvalidateD3Dobj();
    EXPECT_EQ(picture.vbHandle, -1);
    EXPECT_FALSE(picture.isReady());
    EXPECT_TRUE(drawn().empty());
    // Restoring rebuilds the quad from the rectangle the element kept, with no new SetRectFit.
    ASSERT_EQ(picture.RestoreD3Dobj(dev), plat::S_OK);
    b = drawn();
    EXPECT_EQ(b.left, 20);
    EXPECT_EQ(b.right, 59);

    // Release also clears the vertex count, the texture handle and the geometry flag, so the next
    // draw is empty.
    picture.Release();
    EXPECT_EQ(picture.vertexCount, 0u);
    EXPECT_EQ(picture.texture, -1);
    EXPECT_EQ(picture.geometrySet, 0);
    EXPECT_TRUE(drawn().empty());
}

TEST_F(ScreenElements, BlockedChangeGoesAtTheNextDraw) {
    // Another writer holds the buffer for longer than an upload waits, or has it locked so that the
    // element's own lock fails: the element keeps its entry and sends the change when it next draws.
    for (const bool locked : {false, true}) {
        cGameDX2DbaseElement e;
        e.SetColourQuad(dev, 0xFF00FF00u);
        e.SetRectFit(0, 0, 10, 10, false);
        // The handle is kept to show that a blocked upload neither gives up nor swaps its pool
        // entry.
        const int handle = e.vbHandle;
        ASSERT_NE(handle, -1);
        VertexBuffer* vb = dynBufferPool.getVB(handle);
        void* held = nullptr;
        if (locked)
            ASSERT_EQ(vb->Lock(0, 0, &held, 0), plat::S_OK);
        else
            dynBufferPool.vbEntries[handle].busy = true;
        e.SetRectFit(40, 40, 60, 60, false);
        EXPECT_TRUE(e.hasPendingUpload()) << locked;
        EXPECT_EQ(e.vbHandle, handle);
        EXPECT_EQ(dynBufferPool.getVB(handle), vb) << "the entry stays the element's";
        // The hold is lifted before the draw, which then sends the queued rectangle.
        if (locked)
            vb->Unlock();
        else
            dynBufferPool.vbEntries[handle].busy = false;
        clear(colorXrgb(0, 0, 0));
        e.Render(dev, false);
        EXPECT_FALSE(e.hasPendingUpload());
        // A box starting at 40 rather than 0 shows that the second rectangle was drawn, not the
        // first.
        const Box b = solidBox(enginetest::readScreen(dev), 0x00FF00);
        EXPECT_EQ(b.left, 40) << locked;
        EXPECT_EQ(b.top, 40) << locked;
        EXPECT_EQ(b.right, 59) << locked;
    }
}

// A 16 x 16 atlas of four 8 x 8 cells; every texel has its own colour.
std::uint32_t atlasTexel(int x, int y) {
    // Red steps with the column and green with the row, 8..248 in steps of 16, so every texel
    // differs. Blue gives the cell: 0, 80, 160 or 240, left to right and then top to bottom. For
    // example, texel (9, 10) has red 152, green 168 and blue (1 + 2) x 80 = 240.
    return colorXrgb(unsigned(x * 16 + 8), unsigned(y * 16 + 8), (x / 8 + 2 * (y / 8)) * 80u);
}

// Adds a 16 x 16 atlas written into a scratch folder, which becomes the UI texture folder, and a
// Sprite batcher on the device. TearDown destroys the Sprite before the base fixture drops the
// device.
class Sprites : public ScreenElements {
  protected:
    void SetUp() override {
        ScreenElements::SetUp();
        // The base SetUp's skip leaves only that function, so a missing device must be checked
        // again here.
        if (!dev) return;
        const std::string folder = testsupport::makeScratchSubfolder("sprites");
        std::vector<std::uint8_t> rgba(16 * 16 * 4);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const std::uint32_t c = atlasTexel(x, y);
                // Rows of 16 texels at four bytes each, top row first, match the 16 * 4 pitch
                // passed to saveImageFile.
                std::uint8_t* p = &rgba[std::size_t(y * 16 + x) * 4];
                p[0] = std::uint8_t(c >> 16);
                p[1] = std::uint8_t(c >> 8);
                p[2] = std::uint8_t(c);
                p[3] = 0xFF;
            }
        ASSERT_TRUE(plat::dx::saveImageFile(folder + "atlas.png", plat::dx::ImageFileFormat::Png, 16, 16,
                                            rgba.data(), 16 * 4));
        // The frame's picture and the library's stand-in come along from the main folder.
        for (const char* name : {"yellow.tga", "green.tga"})
            std::filesystem::copy_file(sysFiles.uiTexturesFolder + name, folder + name,
                                       std::filesystem::copy_options::overwrite_existing);
        // The copies are read from the main folder, so the folder is switched only after them.
        sysFiles.uiTexturesFolder = folder;
        sprite = std::make_unique<Sprite>(dev);
    }
    void TearDown() override {
        sprite.reset();
        ScreenElements::TearDown();
    }
    std::unique_ptr<Sprite> sprite;
};

TEST_F(Sprites, InterfacePicturesTakeOneLevelAndShareOneSlot) {
    // A picture of the interface is drawn at its own size: the library gives it one level, and every
    // user of it, a screen element, a sprite or a plain request, shares one slot.
    cGameDX2DbaseElement element, other;
    cGameDXsprite cell;
    // The three users ask for the same file, with the same folder kind 3, through three different
    // calls.
    ASSERT_EQ(element.initQuad(dev, "atlas.png", 3, 4, 6), plat::S_OK);
    ASSERT_EQ(other.SetTexture(dev, "atlas.png", 3), plat::S_OK);
    ASSERT_EQ(cell.Set(dev, "atlas.png", 0.0f, 8.0f, 0.0f, 8.0f, 4.0f, 4.0f, 3), plat::S_OK);
    int plain = -1;
    ASSERT_EQ(texLib.AddTex(dev, "atlas.png", plain, 3, 0, false, true, 0), plat::S_OK);
    EXPECT_EQ(element.texture, plain);
    EXPECT_EQ(other.texture, plain);
    EXPECT_EQ(cell.texture, plain);
    // The three users plus the plain request hold four references to the one slot.
    EXPECT_EQ(texLib.referencesOf(plain), 4);
    ASSERT_NE(texLib.getTexture(plain), nullptr);
    // The texture has one level only, with no smaller mip levels.
    EXPECT_EQ(texLib.getTexture(plain)->GetLevelCount(), 1u);
    // This releases only the reference taken by the plain request.
    texLib.Release(plain);
}

TEST_F(Sprites, AtlasCellDrawsExactlyItsTexels) {
    clear(colorXrgb(0, 0, 0));
    cGameDXsprite cell;
    // The source is x 8..16, y 8.9..16, with centre (4, 4). The fractional top is cut to 8, so the
    // lower right cell is used whole.
    ASSERT_EQ(cell.Set(dev, "atlas.png", 8.0f, 16.0f, 8.9f, 16.0f, 4.0f, 4.0f, 3), plat::S_OK);
    EXPECT_EQ(cell.source.top, 8); // truncated
    // At angle 0 the cell's first texel lands at (30, 20).
    cell.SetTransform(30.0f, 20.0f, 0.0f, false);
    ASSERT_EQ(sprite->Begin(SPRITE_ALPHABLEND), plat::S_OK);
    cell.Draw(sprite.get(), nullptr, 0xFFFFFFFFu);
    ASSERT_EQ(sprite->End(), plat::S_OK);
    const Screen s = enginetest::readScreen(dev);
    enginetest::saveScreen(s, "lower_right_cell");
    // The checked window reaches two pixels past the 8 x 8 cell on every side, so any fringe or
    // neighbouring-cell bleed outside 30..37 by 20..27 shows as non-black.
    for (int y = 18; y < 30; ++y)
        for (int x = 28; x < 40; ++x) {
            const bool inside = x >= 30 && x < 38 && y >= 20 && y < 28;
            const std::uint32_t want = inside ? atlasTexel(8 + x - 30, 8 + y - 20) & 0xFFFFFF : 0u;
            ASSERT_EQ(s.at(x, y), want) << x << "," << y;
        }
}

// Atlas windows on screen quads: texel for pixel at 1:1; stretched, nothing of a neighbouring cell or of the
// far side of the texture bleeds in.
TEST_F(Sprites, AtlasQuadsLandTexelForPixelWithoutBleeding) {
    clear(colorXrgb(0, 0, 0));
    cGameDXrect2D exact, stretched, whole;
    for (cGameDXrect2D* q : {&exact, &stretched, &whole})
        ASSERT_EQ(q->SetTextureQuad(dev, "atlas.png", 3), plat::S_OK);
    // Screen x 20..28 and y 10..18 take atlas texels x 8..16 and y 0..8 of the 16 x 16 texture,
    // which is the upper right cell at one texel per pixel.
    exact.SetAtlasQuad(20, 28, 10, 18, 8, 16, 0, 8, 16, 16);
    // Screen 60..100 by 10..50 takes texels 8..16 in both directions, which is the lower right
    // cell stretched five times.
    stretched.SetAtlasQuad(60, 100, 10, 50, 8, 16, 8, 16, 16, 16);
    // The whole texture, 0..1 both ways, is spread over 40 x 40 pixels.
    whole.SetQuad(110, 150, 10, 50, 0, 1, 0, 1);
    // Filtered, as a frame's 3D passes leave the sampler.
    dev->SetSamplerState(0, SAMP_MINFILTER, TEXF_LINEAR);
    dev->SetSamplerState(0, SAMP_MAGFILTER, TEXF_LINEAR);
    for (cGameDXrect2D* q : {&exact, &stretched, &whole})
        q->Render(dev, false);
    const Screen s = enginetest::readScreen(dev);
    enginetest::saveScreen(s, "exact_stretched_whole");
    for (int y = 9; y < 19; ++y)
        for (int x = 19; x < 29; ++x) {
            const bool inside = x >= 20 && x < 28 && y >= 10 && y < 18;
            ASSERT_EQ(s.at(x, y), inside ? atlasTexel(8 + x - 20, y - 10) & 0xFFFFFF : 0u) << x << "," << y;
        }
    // The lower right cell is the only one with blue 240; its window reaches the texture's edge.
    for (int y = 9; y <= 50; ++y)
        for (int x = 59; x <= 100; ++x) {
            const bool inside = x >= 60 && x < 100 && y >= 10 && y < 50;
            // Blue 240 must appear exactly inside the stretched quad. Linear filtering that
            // blended in another cell's blue (0, 80 or 160) would break it.
            ASSERT_EQ(s.blue(x, y) == 240, inside) << x << "," << y;
        }
    // The whole texture stretched: its corners keep their own texels' colours, none of the opposite edge's.
    EXPECT_NEAR(s.red(110, 10), 8, 2);
    EXPECT_NEAR(s.green(110, 10), 8, 2);
    EXPECT_NEAR(s.red(149, 49), 248, 2);
    EXPECT_NEAR(s.green(149, 49), 248, 2);
}

TEST_F(Sprites, TransformTurnsAboutTheCentre) {
    cGameDXsprite marker;
    // A missing picture still makes the sprite ready; the library's stand-in draws.
    marker.Set(dev, "no_such_marker.tga", 0, 8, 0, 8, 4.0f, 2.0f, 3);
    EXPECT_EQ(marker.ready, 1);
    // Position (10, 20) and a 90-degree turn, given in degrees because the flag is true.
    marker.SetTransform(10.0f, 20.0f, 90.0f, true);
    auto apply = [&](float x, float y) {
        const auto& m = marker.transform;
        // Multiplies the row vector (x, y, 0, 1) by the matrix and keeps x and y.
        return std::pair{x * m._11 + y * m._21 + m._41, x * m._12 + y * m._22 + m._42};
    };
    // The centre (4, 2) lands at (10 + 4, 20 + 2), so the rotation does not move it.
    auto [cx, cy] = apply(4.0f, 2.0f);
    EXPECT_NEAR(cx, 14.0f, 1e-4);
    EXPECT_NEAR(cy, 22.0f, 1e-4);
    // A quarter turn: one texel right of the centre lands one pixel below it (y grows downwards).
    auto [rx, ry] = apply(5.0f, 2.0f);
    EXPECT_NEAR(rx, 14.0f, 1e-4);
    EXPECT_NEAR(ry, 23.0f, 1e-4);
    // The same quarter turn given as pi / 2 with the flag false lands the same point, so the flag
    // chooses degrees over radians.
    marker.SetTransform(10.0f, 20.0f, 3.14159265f / 2.0f, false);
    std::tie(rx, ry) = apply(5.0f, 2.0f);
    EXPECT_NEAR(ry, 23.0f, 1e-4);
    // Release clears both the ready flag and the texture handle.
    marker.Release();
    EXPECT_EQ(marker.ready, 0);
    EXPECT_EQ(marker.texture, -1);
}

TEST_F(Sprites, BatchDrawsOneCallPerTextureRunAndRestoresStates) {
    int atlas = -1;
    ASSERT_EQ(texLib.AddTex(dev, "atlas.png", atlas, 3, 0, false, true, 1), plat::S_OK);
    Texture* t = texLib.getTexture(atlas);
    Texture* other = nullptr;
    // A second texture is made directly on the device, so the batch sees a change of texture.
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &other), plat::S_OK);
    // These states are set before Begin, to check that End puts them back.
    dev->SetRenderState(RS_ALPHABLENDENABLE, 0);
    dev->SetRenderState(RS_ZENABLE, 1);
    // A draw outside Begin and End is refused.
    EXPECT_EQ(sprite->Draw(t, nullptr, nullptr, nullptr, 0xFFFFFFFFu), plat::D3DERR_INVALIDCALL);
    ASSERT_EQ(sprite->Begin(SPRITE_ALPHABLEND), plat::S_OK);
    clear(colorXrgb(0, 0, 0));
    const Rect cells[3] = {{0, 0, 8, 8}, {8, 0, 16, 8}, {0, 8, 8, 16}};
    for (int i = 0; i < 3; ++i) {
        // The cells go at x 10, 20 and 30 on row 5.
        const float at[3] = {float(10 + 10 * i), 5.0f, 0.0f};
        sprite->Draw(t, &cells[i], nullptr, at, 0xFFFFFFFFu);
    }
    const float far[3] = {100, 50, 0};
    sprite->Draw(other, nullptr, nullptr, far, 0xFFFFFFFFu);
    // The three atlas draws make one run and the other texture a second, hence two draw calls.
    ASSERT_EQ(sprite->Flush(), plat::S_OK);
    EXPECT_EQ(sprite->drawCallCount(), 2u);
    ASSERT_EQ(sprite->End(), plat::S_OK);
    const Screen s = enginetest::readScreen(dev);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.at(10 + 10 * i, 5), atlasTexel(cells[i].left, cells[i].top) & 0xFFFFFF) << i;
    std::uint32_t v = 0;
    dev->GetRenderState(RS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, 0u);
    dev->GetRenderState(RS_ZENABLE, &v);
    EXPECT_EQ(v, 1u);
    // The device texture is released by the test itself, and the atlas through the library.
    other->Release();
    texLib.Release(atlas);
}

} // namespace

namespace {

// A small screen of the interface: background, a translucent panel in its frame with a caption, two
// atlas markers and a fade over one corner, drawn in one frame so each part's states meet the others'.
TEST_F(Sprites, InterfaceScreenComposes) {
    cGameDXrect2D background, fade;
    background.SetColourQuad(dev, 0xFF204080u);
    background.SetSize(160, 100);
    cGameDX2DbaseElement panel;
    // A grey panel with alpha 0x80 over the blue background, drawn blended.
    panel.SetColourQuad(dev, 0x80C0C0C0u);
    panel.SetRectFit(10, 10, 150, 50, false);
    cGameDXrect2Dframe frame;
    ASSERT_EQ(frame.InitFrame(dev), plat::S_OK);
    // The frame sits on the panel's edges, and its ring at x 9 and 150 is checked on row 30.
    frame.SetFrame({10, 10}, {150, 50}, 0xFFFFFFFFu);
    cGameDXsprite flag, marker;
    // Flag shows the upper left cell at (20, 60). Marker shows the lower right cell at (40, 60),
    // putting its last texel (15, 15) at (47, 67).
    flag.Set(dev, "atlas.png", 0, 8, 0, 8, 4, 4, 3);
    marker.Set(dev, "atlas.png", 8, 16, 8, 16, 4, 4, 3);
    flag.SetTransform(20, 60, 0, false);
    marker.SetTransform(40, 60, 0, false);
    fade.SetColourQuad(dev, 0xFF000000u);
    fade.SetSize(160, 100);
    // SetRectFit replaces the full-screen rectangle from SetSize, so the fade covers 100..159 by
    // 55..99.
    fade.SetRectFit(100, 55, 160, 100, false);
    // Alpha 0.5 is stored as 127, so blue 0x80 falls to 128 x 128 / 255, about half.
    fade.SetAlpha(0.5f);
    gameD3Dfont caption("Arial Cyr", 11, fontBold);
    ASSERT_EQ(caption.InitD3Dobj(dev, 96), plat::S_OK);
    ASSERT_EQ(caption.RestoreD3Dobj(dev), plat::S_OK);

    clear(colorXrgb(0, 0, 0));
    background.Render(dev, false);
    panel.Render(dev, true);
    frame.RenderFrame(dev);
    // The caption word goes from UTF-8 to code page 1251 before it reaches DrawText.
    const std::string text = plat::utf8ToCp1251("Эскадра");
    // The caption is centred on (80, 30) with a black shadow. Its white ink is then expected
    // between x 50 and 110, within four rows of 30.
    caption.DrawText(80, 30, 0xFFFFFFFFu, text.c_str(), fontCentreX | fontCentreY | fontShadow, 0xFF000000u,
                     1);
    ASSERT_EQ(sprite->Begin(SPRITE_ALPHABLEND), plat::S_OK);
    flag.Draw(sprite.get(), nullptr, 0xFFFFFFFFu);
    marker.Draw(sprite.get(), nullptr, 0xFFFFFFFFu);
    // Ending the batch sends the sprites and restores the states Begin changed before the fade
    // draws.
    sprite->End();
    fade.Render(dev, true);
    const Screen s = enginetest::readScreen(dev);
    enginetest::saveScreen(s, "interface_screen");
    // The font's device objects are deleted once the screen has been read.
    caption.DeleteD3Dobj();

    EXPECT_EQ(s.at(5, 5), 0x204080u);
    // Half grey over the blue: (0xC0 + 0x20) / 2 and so on, within rounding.
    EXPECT_NEAR(s.red(140, 45), (0xC0 * 128 + 0x20 * 127) / 255, 2);
    EXPECT_NEAR(s.blue(140, 45), (0xC0 * 128 + 0x80 * 127) / 255, 2);
    EXPECT_EQ(s.at(9, 30), uiPictureColour("yellow.tga"));
    EXPECT_EQ(s.at(150, 30), uiPictureColour("yellow.tga"));
    const Box ink = boxOf(s, [](std::uint32_t p) { return p == 0xFFFFFFu; });
    ASSERT_FALSE(ink.empty());
    EXPECT_GT(ink.left, 50);
    EXPECT_LT(ink.right, 110);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 30.0, 4.0);
    EXPECT_EQ(s.at(20, 60), atlasTexel(0, 0) & 0xFFFFFF);
    EXPECT_EQ(s.at(47, 67), atlasTexel(15, 15) & 0xFFFFFF);
    EXPECT_NEAR(s.blue(150, 90), 0x80 / 2, 2);
    // x 99 is just left of the fade, so the background is untouched there.
    EXPECT_EQ(s.at(99, 90), 0x204080u);
}

} // namespace
