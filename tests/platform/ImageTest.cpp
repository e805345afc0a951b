// Image files: stb round trips, the DDS reader on hand-made files, DXT block decoding and damaged inputs.
#include "platform/base/Log.h"
#include "platform/dx/Image.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace plat::dx;

namespace {

// Collects the platform log while alive.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        plat::setLogSink([this](const std::string& l) { lines.push_back(l); });
    }
    ~LogCapture() { plat::setLogSink(nullptr); }
    std::string all() const {
        std::string s;
        for (const auto& l : lines)
            s += l + "\n";
        return s;
    }
};

// Writes x little-endian at offset at, so put32(v, 4, 124) stores 7C 00 00 00 in bytes 4..7.
// Nothing checks bounds: at + 3 must already lie inside v.
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int k = 0; k < 4; ++k)
        v[at + k] = uint8_t(x >> (8 * k));
}

// A DDS header (magic included); pixel format either a four-character code or masks.
struct DdsSpec {
    // The defaults describe a 4 x 4 image with one level, which is exactly one 4 x 4 compressed
    // block.
    uint32_t width = 4, height = 4, mips = 1, caps2 = 0;
    // A non-zero code selects the compressed layout. ddsHeader then writes 0x4 as the pixel-format
    // flags and ignores pfFlags.
    uint32_t fourCC = 0;
    uint32_t pfFlags = 0, bits = 0, r = 0, g = 0, b = 0, a = 0;
};

// Builds the 128 bytes a DDS file starts with: the 4-byte signature, then a 124-byte header whose
// fields sit at fixed offsets. Every field not set below stays zero.
std::vector<uint8_t> ddsHeader(const DdsSpec& s) {
    std::vector<uint8_t> v(128, 0);
    std::memcpy(v.data(), "DDS ", 4);
    put32(v, 4, 124);
    // 0x20000 is added to the flags word only when more than one mip level is asked for.
    put32(v, 8, 0x1007 | (s.mips > 1 ? 0x20000 : 0));
    put32(v, 12, s.height);
    put32(v, 16, s.width);
    put32(v, 28, s.mips);
    put32(v, 76, 32);
    put32(v, 80, s.fourCC ? 0x4 : s.pfFlags);
    put32(v, 84, s.fourCC);
    put32(v, 88, s.bits);
    put32(v, 92, s.r);
    put32(v, 96, s.g);
    put32(v, 100, s.b);
    put32(v, 104, s.a);
    put32(v, 108, 0x1000);
    put32(v, 112, s.caps2);
    return v;
}

void append(std::vector<uint8_t>& v, std::initializer_list<uint8_t> bytes) {
    v.insert(v.end(), bytes);
}

// Assumes four bytes per pixel in rows of exactly width pixels. For (7, 3) in an 8-wide level that
// is byte (3 * 8 + 7) * 4 = 124. There is no bounds check.
const uint8_t* pixel(const ImageLevel& l, uint32_t x, uint32_t y) {
    return &l.bytes[(size_t(y) * l.width + x) * 4];
}

// Copies the four channels into a vector so that EXPECT_EQ can compare and print them as a whole.
std::vector<uint8_t> rgba(const uint8_t* p) {
    return {p[0], p[1], p[2], p[3]};
}

} // namespace

TEST(DxtBlocks, DecodeColourAndAlpha) {
    // Red and blue end points; texels 0..3 pick palette entries 0, 1, 2, 3, the rest entry 0.
    const uint8_t dxt1[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00};
    // 16 texels of RGBA, four bytes each.
    uint8_t out[64];
    // The colour end points are 0xF800 (pure red) and 0x001F (pure blue) in 5:6:5. Index byte 0xE4
    // is 11 10 01 00, giving texels 0..3 indices 0, 1, 2, 3. Entry 2 is (2 * 255 + 0) / 3 = 170
    // red and 255 / 3 = 85 blue; entry 3 is the reverse.
    decodeDxtBlock(PixelFormat::Dxt1, dxt1, out);
    EXPECT_EQ(rgba(out + 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(rgba(out + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(rgba(out + 8), (std::vector<uint8_t>{170, 0, 85, 255}));
    EXPECT_EQ(rgba(out + 12), (std::vector<uint8_t>{85, 0, 170, 255}));
    // End points in the other order switch DXT1 to three colours and transparent black.
    const uint8_t dxt1Alpha[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0x00, 0x00, 0x00};
    // Here the first end point is blue and not greater than red. Entry 2 becomes the plain
    // average, (255 + 0) / 2 = 127 in red and blue, and entry 3 becomes 0, 0, 0, 0.
    decodeDxtBlock(PixelFormat::Dxt1, dxt1Alpha, out);
    EXPECT_EQ(rgba(out + 8), (std::vector<uint8_t>{127, 0, 127, 255}));
    EXPECT_EQ(rgba(out + 12), (std::vector<uint8_t>{0, 0, 0, 0}));

    // DXT3: explicit 4-bit alpha, texel 0 = 0x3, texel 1 = 0xF; the colour half never goes transparent.
    uint8_t dxt3[16] = {0xF3};
    // The colour half goes in bytes 8..15. The alpha nibbles are widened by repeating them: 0x3
    // becomes 0x33 and 0xF becomes 0xFF. Texel 2 reads alpha 0 from the zeroed bytes.
    std::memcpy(dxt3 + 8, dxt1Alpha, 8);
    decodeDxtBlock(PixelFormat::Dxt3, dxt3, out);
    EXPECT_EQ(out[3], 0x33);
    EXPECT_EQ(out[7], 0xFF);
    EXPECT_EQ(out[11], 0);
    // The same colour bytes as dxt1Alpha decode in four-colour order here. Texel 3 therefore gets
    // (blue + 2 * red) / 3 = 170, 0, 85 instead of transparent black.
    EXPECT_EQ(rgba(out + 12), (std::vector<uint8_t>{170, 0, 85, 0}));

    // DXT5: a0 = 200 > a1 = 60 gives eight steps; indices 0, 1, 2, 7 for texels 0..3.
    uint8_t dxt5[16] = {200, 60};
    // Six 3-bit indices per texel are packed upward from bit 0: texel 0 gets 0, texel 1 gets 1,
    // texel 2 gets 2, texel 3 gets 7. This gives 0 + 8 + 128 + 3584.
    uint64_t bits = 0 | 1u << 3 | 2u << 6 | 7u << 9;
    // The 48 index bits go little-endian into bytes 2..7, after the two alpha end points.
    for (int k = 0; k < 6; ++k)
        dxt5[2 + k] = uint8_t(bits >> (8 * k));
    std::memcpy(dxt5 + 8, dxt1, 8);
    decodeDxtBlock(PixelFormat::Dxt5, dxt5, out);
    EXPECT_EQ(out[3], 200);
    EXPECT_EQ(out[7], 60);
    // Index 2 is (6 * 200 + 60) / 7 = 180, and index 7 is (200 + 6 * 60) / 7 = 80. The test relies
    // on the decoder rounding down the same way.
    EXPECT_EQ(out[11], (6 * 200 + 60) / 7);
    EXPECT_EQ(out[15], (200 + 6 * 60) / 7);
    // a0 <= a1: six steps, then 0 and 255.
    uint8_t dxt5b[16] = {60, 200};
    // Texel 0 gets index 6, which reads 0. Texel 1 gets index 7, which reads 255. Texel 2 gets
    // index 1, which is the second end point, 200.
    uint64_t bits2 = 6u | 7u << 3 | 1u << 6;
    for (int k = 0; k < 6; ++k)
        dxt5b[2 + k] = uint8_t(bits2 >> (8 * k));
    decodeDxtBlock(PixelFormat::Dxt5, dxt5b, out);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[7], 255);
    EXPECT_EQ(out[11], 200);
}

TEST(DdsReader, CompressedMipChainKeptAndDecoded) {
    DdsSpec s;
    s.width = 8;
    s.height = 4;
    // 8 x 4 takes two blocks, and 4 x 2, 2 x 1 and 1 x 1 take one each. That is five 8-byte
    // blocks, 40 bytes after the header.
    s.mips = 4; // 8x4, 4x2, 2x1, 1x1
    s.fourCC = sourceformat::DXT1;
    auto file = ddsHeader(s);
    // Both end points are 0xF800 and every index is 0, so every texel of every level decodes to
    // opaque red.
    const uint8_t red[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    for (int block = 0; block < 2 + 1 + 1 + 1; ++block)
        file.insert(file.end(), red, red + 8);
    Image img;
    ASSERT_TRUE(loadImageMemory(file.data(), file.size(), "ship.dds", img));
    EXPECT_EQ(img.format, PixelFormat::Dxt1);
    EXPECT_EQ(img.sourceFormat, sourceformat::DXT1);
    EXPECT_EQ(img.fileFormat, ImageFileFormat::Dds);
    ASSERT_EQ(img.levelCount, 4u);
    EXPECT_EQ(img.faceCount, 1u);
    // The top level is two blocks of 8 bytes and stays compressed until decompressImage.
    EXPECT_EQ(img.level(0, 0).bytes.size(), 16u);
    EXPECT_EQ(img.level(0, 1).width, 4u);
    EXPECT_EQ(img.level(0, 1).height, 2u);
    EXPECT_EQ(img.level(0, 3).width, 1u);
    EXPECT_EQ(img.level(0, 3).bytes.size(), 8u); // a partial block still takes a whole block
    Image rgbaImg = decompressImage(img);
    EXPECT_EQ(rgbaImg.format, PixelFormat::Rgba8);
    // After decoding, each level holds width * height * 4 bytes with no block padding: 128 here,
    // and 8 for the 2 x 1 level.
    EXPECT_EQ(rgbaImg.level(0, 0).bytes.size(), 8u * 4 * 4);
    EXPECT_EQ(rgba(pixel(rgbaImg.level(0, 0), 7, 3)), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(rgbaImg.level(0, 2).bytes.size(), 2u * 1 * 4);
}

TEST(DdsReader, UncompressedLayoutsBecomeRgba) {
    struct Case {
        const char* name;
        // flags is written as the pixel-format flags word, and the four masks select which bits of
        // each pixel feed R, G, B and A.
        uint32_t flags, bits, r, g, b, a;
        std::vector<uint8_t> pixel;
        std::vector<uint8_t> expected;
        uint32_t source;
    };
    // The pixel bytes are in file order, little-endian. For R5G6B5, bytes 1F F8 form 0xF81F: full
    // red and blue with no green. For A4R4G4B4, 0x8F0F gives alpha 8, widened to 0x88. An alpha
    // mask of 0 yields 255.
    const Case cases[] = {
        {"A8R8G8B8",
         0x41,
         32,
         0xFF0000,
         0xFF00,
         0xFF,
         0xFF000000,
         {0x30, 0x20, 0x10, 0x80},
         {0x10, 0x20, 0x30, 0x80},
         sourceformat::A8R8G8B8},
        {"X8R8G8B8",
         0x40,
         32,
         0xFF0000,
         0xFF00,
         0xFF,
         0,
         {0x30, 0x20, 0x10, 0x00},
         {0x10, 0x20, 0x30, 255},
         sourceformat::X8R8G8B8},
        {"A8B8G8R8",
         0x41,
         32,
         0xFF,
         0xFF00,
         0xFF0000,
         0xFF000000,
         {0x10, 0x20, 0x30, 0x40},
         {0x10, 0x20, 0x30, 0x40},
         sourceformat::A8B8G8R8},
        {"R8G8B8",
         0x40,
         24,
         0xFF0000,
         0xFF00,
         0xFF,
         0,
         {0x30, 0x20, 0x10},
         {0x10, 0x20, 0x30, 255},
         sourceformat::R8G8B8},
        {"R5G6B5",
         0x40,
         16,
         0xF800,
         0x07E0,
         0x001F,
         0,
         {0x1F, 0xF8},
         {255, 0, 255, 255},
         sourceformat::R5G6B5},
        {"A1R5G5B5",
         0x41,
         16,
         0x7C00,
         0x03E0,
         0x001F,
         0x8000,
         {0x00, 0xFC},
         {255, 0, 0, 255},
         sourceformat::A1R5G5B5},
        {"A4R4G4B4",
         0x41,
         16,
         0x0F00,
         0x00F0,
         0x000F,
         0xF000,
         {0x0F, 0x8F},
         {255, 0, 255, 0x88},
         sourceformat::A4R4G4B4},
        {"L8", 0x20000, 8, 0xFF, 0, 0, 0, {0x40}, {0x40, 0x40, 0x40, 255}, sourceformat::L8},
        {"A8", 0x2, 8, 0, 0, 0, 0xFF, {0x40}, {0, 0, 0, 0x40}, sourceformat::A8},
    };
    for (const auto& c : cases) {
        DdsSpec s;
        // At 1 x 1 the data is exactly one pixel of bits / 8 bytes, so any size mismatch would
        // show as a load failure.
        s.width = s.height = 1;
        s.pfFlags = c.flags;
        s.bits = c.bits;
        s.r = c.r;
        s.g = c.g;
        s.b = c.b;
        s.a = c.a;
        auto file = ddsHeader(s);
        file.insert(file.end(), c.pixel.begin(), c.pixel.end());
        Image img;
        ASSERT_TRUE(loadDdsMemory(file.data(), file.size(), c.name, img)) << c.name;
        EXPECT_EQ(img.format, PixelFormat::Rgba8) << c.name;
        EXPECT_EQ(img.sourceFormat, c.source) << c.name;
        // hasAlpha follows whether the case gives a non-zero alpha mask, not the alpha values
        // themselves.
        EXPECT_EQ(img.hasAlpha, c.a != 0) << c.name;
        EXPECT_EQ(img.level(0, 0).bytes, c.expected) << c.name;
    }
}

TEST(DdsReader, CubeMapFacesInOrder) {
    DdsSpec s;
    s.width = s.height = 2;
    s.mips = 2;
    // The case below that pairs 0x200 with 0x400 alone is refused for lacking six faces; this
    // combination must give a full cube.
    s.caps2 = 0x200 | 0xFC00;
    s.pfFlags = 0x41;
    s.bits = 32;
    s.r = 0xFF0000;
    s.g = 0xFF00;
    s.b = 0xFF;
    s.a = 0xFF000000;
    auto file = ddsHeader(s);
    // The data is face by face, with each face's whole mip chain before the next face. Under these
    // masks the first byte of each pixel is blue, which becomes index 2 of the RGBA output.
    for (uint8_t face = 0; face < 6; ++face) {
        for (int p = 0; p < 4; ++p)
            append(file, {face, 0, 0, 255});            // blue channel = face number
        append(file, {uint8_t(face + 100), 0, 0, 255}); // its 1x1 mip
    }
    Image img;
    ASSERT_TRUE(loadImageMemory(file.data(), file.size(), "sky.dds", img));
    ASSERT_TRUE(img.isCube());
    // levels holds six faces times two mips, and level(face, mip) picks among them.
    ASSERT_EQ(img.levels.size(), 12u);
    for (uint32_t face = 0; face < 6; ++face) {
        EXPECT_EQ(pixel(img.level(face, 0), 1, 1)[2], face);
        EXPECT_EQ(img.level(face, 1).width, 1u);
        EXPECT_EQ(pixel(img.level(face, 1), 0, 0)[2], face + 100);
    }
}

TEST(DdsReader, DamagedFilesAreRefusedWithTheirReason) {
    DdsSpec good;
    good.fourCC = sourceformat::DXT5;
    auto valid = ddsHeader(good);
    // A 4 x 4 DXT5 image needs one 16-byte block, so this file is exactly complete.
    valid.resize(valid.size() + 16, 0);
    {
        Image img;
        ASSERT_TRUE(loadImageMemory(valid.data(), valid.size(), "valid.dds", img));
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // Applies one change to a copy of the valid header and appends the same 16 data bytes, so only
    // the changed field differs from the file that loads.
    auto with = [&](auto change) {
        DdsSpec s = good;
        change(s);
        auto v = ddsHeader(s);
        v.resize(v.size() + 16, 0);
        return v;
    };
    std::vector<uint8_t> wrongMagic = valid;
    // Damages the last signature byte.
    wrongMagic[3] = 'X';
    std::vector<uint8_t> wrongHeaderSize = valid;
    put32(wrongHeaderSize, 4, 100);
    // The header cut at 60 bytes is shorter than the 128 bytes required. A 4 x 4 image has only
    // three levels, 4 x 4, 2 x 2 and 1 x 1, so four are too many. Three levels would need three
    // blocks where one is present.
    const Case cases[] = {
        {"truncated header", std::vector<uint8_t>(valid.begin(), valid.begin() + 60), "cut short"},
        {"truncated data", std::vector<uint8_t>(valid.begin(), valid.end() - 1), "cut short"},
        {"wrong magic", wrongMagic, "signature"},
        {"wrong header size", wrongHeaderSize, "header size"},
        {"zero width", with([](DdsSpec& s) { s.width = 0; }), "zero"},
        {"huge size", with([](DdsSpec& s) { s.width = s.height = 0x40000000; }), "too large"},
        {"size overflow", with([](DdsSpec& s) { s.width = 0xFFFFFFFF; }), "too large"},
        {"too many mips", with([](DdsSpec& s) { s.mips = 4; }), "mip levels"},
        {"mips past the data", with([](DdsSpec& s) { s.mips = 3; }), "cut short"},
        {"unknown code", with([](DdsSpec& s) { s.fourCC = sourceformat::fourCC('A', 'T', 'I', '2'); }),
         "compression"},
        {"partial cube", with([](DdsSpec& s) { s.caps2 = 0x200 | 0x400; }), "six faces"},
        {"volume", with([](DdsSpec& s) { s.caps2 = 0x200000; }), "volume"},
        {"odd bit count", with([](DdsSpec& s) {
             // Clearing the code makes the header take the mask layout with the given bit count.
             s.fourCC = 0;
             s.pfFlags = 0x40;
             s.bits = 12;
             s.r = 0xF00;
         }),
         "bits per pixel"},
        {"mask wider than pixel", with([](DdsSpec& s) {
             s.fourCC = 0;
             s.pfFlags = 0x40;
             s.bits = 16;
             // A red mask above bit 15 does not fit in a 16-bit pixel.
             s.r = 0xFF0000;
         }),
         "masks"},
    };
    for (const auto& c : cases) {
        // A fresh capture per case, so the count of one line belongs to that case alone.
        LogCapture log;
        Image img;
        // A preset width shows that a failed load resets the image instead of leaving old values.
        img.width = 99;
        EXPECT_FALSE(loadDdsMemory(c.bytes.data(), c.bytes.size(), c.name, img)) << c.name;
        EXPECT_TRUE(img.levels.empty()) << c.name;
        EXPECT_EQ(img.width, 0u) << c.name;
        ASSERT_EQ(log.lines.size(), 1u) << c.name;
        // The name passed to loadDdsMemory must appear in the single log line together with the
        // reason.
        EXPECT_NE(log.lines[0].find(c.name), std::string::npos) << log.lines[0];
        EXPECT_NE(log.lines[0].find(c.reason), std::string::npos) << log.lines[0];
    }
}

TEST(ImageFiles, WrittenFilesReadBack) {
    const uint32_t w = 5, h = 3;
    // Rows padded to 24 bytes to check the row pitch.
    std::vector<uint8_t> rows(24 * h, 0xEE);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Each row uses 20 of its 24 bytes. The 0xEE padding must not appear in any read-back
            // pixel, which shows the pitch argument is honoured.
            uint8_t* p = &rows[y * 24 + x * 4];
            // Red and green step by 50 and 100, reaching 200, so every pixel differs.
            p[0] = uint8_t(x * 50);
            p[1] = uint8_t(y * 100);
            p[2] = 30;
            p[3] = 255;
        }
    std::string dir = testsupport::makeScratchSubfolder("images");
    struct Case {
        ImageFileFormat format;
        // Only JPEG is lossy, so only it gets a tolerance.
        int tolerance;
    };
    const Case cases[] = {{ImageFileFormat::Png, 0},
                          {ImageFileFormat::Bmp, 0},
                          {ImageFileFormat::Tga, 0},
                          {ImageFileFormat::Jpg, 40}};
    for (const auto& c : cases) {
        std::string path = dir + "shot." + imageFileExtension(c.format);
        // The last argument is the row pitch in bytes, not the width.
        ASSERT_TRUE(saveImageFile(path, c.format, w, h, rows.data(), 24)) << path;
        Image img;
        ASSERT_TRUE(loadImageFile(path, img)) << path;
        EXPECT_EQ(img.fileFormat, c.format) << path;
        ASSERT_EQ(img.width, w);
        ASSERT_EQ(img.height, h);
        // Only the three colour channels are compared; alpha is not checked.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(pixel(img.level(0, 0), x, y)[k], rows[y * 24 + x * 4 + k], c.tolerance)
                        << path << " " << x << "," << y;
    }
}

TEST(ImageFiles, BadInputsAndOutputsAreReported) {
    std::string dir = testsupport::makeScratchSubfolder("badimages");
    const uint8_t px[4] = {1, 2, 3, 4};
    std::string png = dir + "one.png";
    // A valid 1 x 1 PNG, whose bytes are cut or edited to make the damaged PNG cases.
    ASSERT_TRUE(saveImageFile(png, ImageFileFormat::Png, 1, 1, px, 4));
    std::string bytes = testsupport::readWholeFile(png);

    // A BMP header claiming 100000 x 100000 pixels.
    std::string hugeBmp(54, '\0');
    // A 54-byte BMP header: data offset at 10, info-header size at 14, width at 18, height at 22,
    // planes at 26 and bits per pixel at 28. At 24 bits, 100000 x 100000 pixels would be 30 GB.
    hugeBmp[0] = 'B';
    hugeBmp[1] = 'M';
    const uint32_t fields[][2] = {{10, 54}, {14, 40}, {18, 100000}, {22, 100000}};
    for (auto& f : fields)
        for (int k = 0; k < 4; ++k)
            hugeBmp[f[0] + k] = char(f[1] >> (8 * k));
    hugeBmp[26] = 1;
    hugeBmp[28] = 24;
    // TGA headers: uncompressed (2) or run-length (10) true colour, 32 bits, width x height.
    auto tga = [](std::uint8_t type, std::uint16_t w, std::uint16_t h) {
        // An 18-byte TGA header with the type at byte 2, little-endian width and height at bytes
        // 12..15, and the bit depth at byte 16.
        std::string t(18, '\0');
        t[2] = char(type);
        t[12] = char(w & 0xFF);
        t[13] = char(w >> 8);
        t[14] = char(h & 0xFF);
        t[15] = char(h >> 8);
        t[16] = 32;
        return t;
    };
    // 4 x 4 pixels at 4 bytes each is 64 bytes of data.
    const std::string tga4x4 = tga(2, 4, 4) + std::string(64, '\x7F');
    {
        // The whole 4 x 4 picture loads; every shorter file below is refused before memory is taken.
        const std::string path = dir + "whole.tga";
        testsupport::writeWholeFile(path, tga4x4);
        Image img;
        ASSERT_TRUE(loadImageFile(path, img));
        EXPECT_EQ(img.width, 4u);
    }
    // A BMP of unknown compression is read as raw rows, so the rows must be there.
    std::string noRowsBmp = hugeBmp;
    // Shrinks the picture to 16 x 16 and sets the compression field at offset 30 to all ones. The
    // file still ends after the header, so no rows follow.
    noRowsBmp[18] = 16;
    noRowsBmp[19] = noRowsBmp[20] = noRowsBmp[21] = 0;
    noRowsBmp[22] = 16;
    noRowsBmp[23] = noRowsBmp[24] = noRowsBmp[25] = 0;
    noRowsBmp[30] = noRowsBmp[31] = noRowsBmp[32] = noRowsBmp[33] = '\xFF';
    // A PNG whose next chunk claims more bytes than the file holds.
    std::string longChunk = bytes.substr(0, 33) + std::string("\x7F\xFF\xFF\xFFIDAT", 8) + bytes.substr(41);
    // A JPEG Huffman table declaring 16 x 255 codes (more than 256 overruns the reader's tables).
    std::string jpeg = std::string("\xFF\xD8\xFF\xC4\x00\x20\x00", 7) + std::string(16, '\xFF') +
                       std::string(20, '\0') + "\xFF\xD9";
    struct Case {
        const char* file;
        std::string content;
    };
    // The long-chunk PNG keeps the 8-byte signature and the 25-byte header chunk, then replaces
    // the next chunk's length and type. The 16384-square header claims 1 GiB with no data. The run
    // packet 0x87 repeats one pixel 8 times, leaving 8 of the 16 pixels unfilled.
    const Case cases[] = {{"truncated.png", bytes.substr(0, bytes.size() / 2)},
                          {"garbage.png", std::string(64, '\x5A')},
                          {"empty.tga", ""},
                          {"huge.bmp", hugeBmp},
                          {"header-only-16384.tga", tga(2, 16384, 16384)},
                          {"one-byte-short.tga", tga4x4.substr(0, tga4x4.size() - 1)},
                          {"runs-end-early.tga", tga(10, 4, 4) + std::string("\x87\1\2\3\4", 5)},
                          {"no-rows.bmp", noRowsBmp},
                          {"chunk-past-end.png", longChunk},
                          {"huffman-over-256.jpg", jpeg}};
    for (const auto& c : cases) {
        std::string path = dir + c.file;
        // Each file is written and then read by path, so the log line must name that path.
        testsupport::writeWholeFile(path, c.content);
        LogCapture log;
        Image img;
        EXPECT_FALSE(loadImageFile(path, img)) << c.file;
        EXPECT_TRUE(img.levels.empty());
        ASSERT_EQ(log.lines.size(), 1u) << c.file;
        EXPECT_NE(log.lines[0].find(path), std::string::npos) << log.lines[0];
    }
    {
        LogCapture log;
        Image img;
        EXPECT_FALSE(loadImageFile(dir + "missing.png", img));
        EXPECT_NE(log.all().find("missing.png"), std::string::npos);
        // The same capture collects both messages, so all() is searched for each in turn.
        EXPECT_FALSE(loadImageFile(dir, img));
        EXPECT_NE(log.all().find("a folder, not an image file"), std::string::npos) << log.all();
    }
    {
        LogCapture log;
        // Three refused saves, each logging exactly one line: saving as Hdr, saving into a folder
        // that does not exist, and saving with a width of zero.
        EXPECT_FALSE(saveImageFile(dir + "x.hdr", ImageFileFormat::Hdr, 1, 1, px, 4));
        EXPECT_FALSE(saveImageFile(dir + "nofolder/x.png", ImageFileFormat::Png, 1, 1, px, 4));
        EXPECT_FALSE(saveImageFile(dir + "x.png", ImageFileFormat::Png, 0, 1, px, 4));
        EXPECT_EQ(log.lines.size(), 3u) << log.all();
    }
}
