// The cursor readers on the generated cursor files and on damaged copies of them; the DPI steps.
#include "platform/window/Cursor.h"
#include "platform/window/Window.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string cursorFile(const char* name) {
    return testsupport::readWholeFile(std::string(TESSARIN_MAIN_DIR) + "models/UI/cursors/" + name);
}

// Stores v little-endian in the four bytes from at onward, so 0x12345678 becomes 0x78, 0x56, 0x34,
// 0x12. The caller keeps at + 3 inside s, because operator[] does not check the bounds.
void setU32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s[at + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

} // namespace

TEST(CursorFile, GeneratedCursorsReadWithHotSpotsAndTransparency) {
    struct Case {
        const char* file;
        int hotX, hotY;
    };
    // Each file's hot spot as the reader must report it. The arrow's hot spot sits near its
    // top-left tip, and the other three sit at the centre of a 32 x 32 picture.
    const Case cases[] = {
        {"main.cur", 1, 1}, {"target.cur", 16, 16}, {"friend.cur", 16, 16}, {"shift.cur", 16, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = cursorFile(c.file);
        ASSERT_FALSE(bytes.empty());
        plat::window::CursorImage img;
        std::string error;
        // The reader's error text is streamed into the failure message, so a refused file shows
        // why it was refused.
        ASSERT_TRUE(plat::window::readCursorFile(bytes, img, error)) << error;
        EXPECT_EQ(img.width, 32);
        EXPECT_EQ(img.height, 32);
        EXPECT_EQ(img.hotX, c.hotX);
        EXPECT_EQ(img.hotY, c.hotY);
        ASSERT_EQ(img.pixels.size(), 32u * 32u);
        // Pixels are ARGB with alpha in the top byte. Only fully clear and fully solid pixels are
        // counted, and partial alphas fall in neither count. The limits of 100 and 20 out of 1024
        // only require that each picture has both a transparent part and a solid part.
        int clear = 0, opaque = 0;
        for (std::uint32_t p : img.pixels) {
            if ((p >> 24) == 0) ++clear;
            if ((p >> 24) == 0xFF) ++opaque;
        }
        EXPECT_GT(clear, 100);
        EXPECT_GT(opaque, 20);
    }
    // The arrow's tip is at the top left: rows run from the top once read.
    plat::window::CursorImage arrow;
    std::string error;
    ASSERT_TRUE(plat::window::readCursorFile(cursorFile("main.cur"), arrow, error));
    // The index is y * 32 + x, so this is pixel (1, 2) beside the tip and then pixel (31, 31) at
    // the bottom right. A picture left bottom-up would put the tip in the last rows instead.
    EXPECT_EQ(arrow.pixels[2 * 32 + 1] >> 24, 0xFFu);
    EXPECT_EQ(arrow.pixels[31 * 32 + 31] >> 24, 0u);
}

TEST(CursorFile, AnimatedCursorFramesAndTiming) {
    plat::window::CursorAnimation anim;
    std::string error;
    ASSERT_TRUE(plat::window::readAnimatedCursorFile(cursorFile("steering.ani"), anim, error)) << error;
    // The frame and step counts must match, and step i must show frame i, so the file plays its
    // frames in stored order with none repeated.
    ASSERT_EQ(anim.frames.size(), 8u);
    ASSERT_EQ(anim.steps.size(), 8u);
    for (std::size_t i = 0; i < anim.steps.size(); ++i) {
        EXPECT_EQ(anim.steps[i].frame, int(i));
        EXPECT_EQ(anim.steps[i].durationMs, 100); // 6 jiffies of 1/60 s
    }
    // The wheel turns: consecutive frames differ.
    EXPECT_NE(anim.frames[0].pixels, anim.frames[1].pixels);
    // The hot spot is carried into frames after the first, not only read for frame 0.
    EXPECT_EQ(anim.frames[3].hotX, 16);
}

TEST(CursorFile, DamagedFilesAreRefusedWithAReason) {
    const std::string cur = cursorFile("main.cur");
    const std::string ani = cursorFile("steering.ani");
    ASSERT_GT(cur.size(), 100u);
    ASSERT_GT(ani.size(), 100u);
    struct Case {
        const char* what;
        std::string bytes;
        bool animated;
    };
    // Each damaged copy changes one field of a valid file, so the reader must catch that field
    // alone.
    std::string hugeCount = cur;
    // Bytes 4 and 5 are the little-endian entry count that follows the reserved and type words.
    // Setting them to 0x7FFF (32767) claims far more directory entries than the file holds.
    hugeCount[4] = char(0xFF);
    hugeCount[5] = char(0x7F);
    std::string offsetPastEnd = cur;
    // The first 16-byte directory entry starts after the 6-byte header, and its picture offset
    // sits 12 bytes into that entry. Setting the offset to the file's size puts the picture's
    // start exactly at the end of the data.
    setU32(offsetPastEnd, 6 + 12, std::uint32_t(cur.size()));
    std::string badWidth = cur;
    // This copy assumes the picture follows a one-entry directory at 6 + 16 = 22. The + 4 skips
    // the picture header's own size field to reach its width.
    setU32(badWidth, 22 + 4, 100000); // the picture header's width
    std::string wrongType = cur;
    // Byte 2 is the low byte of the type word, where 1 marks an icon and 2 a cursor. A 7 is
    // neither.
    wrongType[2] = 7;
    std::string chunkPastEnd = ani;
    // The RIFF tag, its size and its form type take 4 bytes each, so 12 is the first chunk's id.
    // The + 4 reaches that chunk's size, which now runs far past the end of the file.
    setU32(chunkPastEnd, 12 + 4, 0x7FFFFFF0u); // the size of the first chunk
    std::string tooManyFrames = ani;
    // This copy assumes the first chunk is the animation header. The 8 skips that chunk's id and
    // size, and the 4 skips the header's own size field, which lands on the frame count.
    setU32(tooManyFrames, 12 + 8 + 4, 9); // the header claims 9 frames, the file has 8
    // "not RIFF" feeds a valid static cursor to the animated reader. "cut inside a frame" drops
    // the last 200 bytes of the animation.
    const Case cases[] = {
        {"empty", "", false},
        {"directory only", cur.substr(0, 6), false},
        {"cut inside the picture", cur.substr(0, cur.size() / 2), false},
        {"count beyond the file", hugeCount, false},
        {"picture offset at the end", offsetPastEnd, false},
        {"absurd width", badWidth, false},
        {"neither icon nor cursor", wrongType, false},
        {"not RIFF", cur, true},
        {"RIFF cut after the header", ani.substr(0, 40), true},
        {"chunk past the end", chunkPastEnd, true},
        {"more frames than present", tooManyFrames, true},
        {"cut inside a frame", ani.substr(0, ani.size() - 200), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        if (c.animated) {
            plat::window::CursorAnimation a;
            EXPECT_FALSE(plat::window::readAnimatedCursorFile(c.bytes, a, error));
        } else {
            plat::window::CursorImage img;
            EXPECT_FALSE(plat::window::readCursorFile(c.bytes, img, error));
        }
        // Every refusal must set a reason, not only return false.
        EXPECT_FALSE(error.empty());
    }
}

TEST(CursorFile, ScalingMovesTheHotSpot) {
    plat::window::CursorImage img;
    img.width = img.height = 16;
    img.hotX = 8;
    img.hotY = 4;
    // The picture is all solid green in ARGB, with one solid red pixel at (0, 0).
    img.pixels.assign(256, 0xFF00FF00u);
    img.pixels[0] = 0xFFFF0000u;
    // Doubling both sides to 32 x 32 means each source pixel covers a 2 x 2 block.
    const auto big = plat::window::scaleCursorImage(img, 32, 32);
    EXPECT_EQ(big.width, 32);
    // The hot spot scales with the size: 8 * 32 / 16 = 16 and 4 * 32 / 16 = 8.
    EXPECT_EQ(big.hotX, 16);
    EXPECT_EQ(big.hotY, 8);
    // Pixel 33 is (1, 1), the last pixel of the red 2 x 2 block. Pixel 2 is (2, 0), which comes
    // from source pixel (1, 0) and so stays green.
    EXPECT_EQ(big.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(big.pixels[33], 0xFFFF0000u);
    EXPECT_EQ(big.pixels[2], 0xFF00FF00u);
}

TEST(Window, DpiRoundsToTheNearestScaleStep) {
    struct Case {
        float dpi;
        int step;
    };
    // The steps are 96, 120, 144, 168 and 192. Zero, negative and low DPI values give 96, and
    // anything above 192 gives 192. 110 is 10 from 120 but 14 from 96, so it gives 120. 107 is 11
    // from 96 but 13 from 120, so it gives 96. 160 is 8 from 168, so it gives 168, and 140 gives
    // 144.
    const Case cases[] = {{0.0f, 96},   {-5.0f, 96},   {72.0f, 96},   {96.0f, 96},   {110.0f, 120},
                          {107.0f, 96}, {140.0f, 144}, {160.0f, 168}, {190.0f, 192}, {400.0f, 192}};
    for (const Case& c : cases)
        EXPECT_EQ(plat::window::roundToDpiStep(c.dpi), c.step) << c.dpi;
}
