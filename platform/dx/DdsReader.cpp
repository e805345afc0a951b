// DDS files: DXT1/3/5 blocks kept as stored (with a decoder to RGBA8), uncompressed RGB, luminance and
// alpha formats converted to RGBA8, mip chains and cube maps. Every size is checked against the file.
#include "platform/base/Log.h"
#include "platform/dx/Image.h"

#include <cstring>

namespace plat::dx {

namespace {

// kDataOffset is the four-byte "DDS " signature plus the fixed header, so pixel data (or the
// 20-byte DX10 extension) starts there. loadDdsMemory checks both sizes against the header's own
// size fields.
constexpr uint32_t kHeaderSize = 124, kPixelFormatSize = 32, kDataOffset = 4 + kHeaderSize;
constexpr uint32_t kMaxDimension = 16384;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40,
                   DDPF_LUMINANCE = 0x20000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200, DDSCAPS2_ALLFACES = 0xFC00, DDSCAPS2_VOLUME = 0x200000;
// The DX10 extension's format numbers for the layouts the game's textures use.
constexpr uint32_t DXGI_R8G8B8A8 = 28, DXGI_R8G8B8A8_SRGB = 29, DXGI_BC1 = 71, DXGI_BC1_SRGB = 72,
                   DXGI_BC2 = 74, DXGI_BC2_SRGB = 75, DXGI_BC3 = 77, DXGI_BC3_SRGB = 78, DXGI_B8G8R8A8 = 87,
                   DXGI_B8G8R8X8 = 88, DXGI_B8G8R8A8_SRGB = 91, DXGI_B8G8R8X8_SRGB = 93;
constexpr uint32_t D3D10_TEXTURECUBE_FLAG = 0x4, D3D10_DIMENSION_TEXTURE2D = 3;

// Reads a little-endian 32-bit value from a possibly unaligned byte pointer, whatever the host
// byte order. Callers must already have checked that four bytes are there.
uint32_t read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// One channel of an uncompressed pixel: its mask, where it starts and how many bits it has.
struct Channel {
    // shift is the index of the lowest set bit of mask, and bits counts the run of set bits that
    // starts there. Example: mask 0x07E0 gives shift 5 and bits 6.
    uint32_t mask = 0, shift = 0, bits = 0;
    explicit Channel(uint32_t m) : mask(m) {
        // A zero mask keeps shift and bits at zero, because the first loop below would never end
        // on it.
        if (!m) return;
        while (!((m >> shift) & 1))
            ++shift;
        // Only the first run of set bits counts, since a gap ends it. The shift + bits < 32 test
        // stops at the top bit, so 0xFF000000 gives shift 24 and bits 8.
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1))
            ++bits;
    }
    // Scales the channel's raw value to 0..255, rounded to nearest, as (v*255 + max/2)/max.
    // Example: a 5-bit value of 16 gives (4080 + 15)/31 = 132. With no mask it returns `missing`,
    // which callers pass as 0 for colour and 255 for alpha.
    uint8_t extract(uint32_t pixel, uint8_t missing) const {
        if (!mask) return missing;
        uint32_t v = (pixel & mask) >> shift;
        uint32_t max = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        // The product is widened to 64 bits so that a 32-bit-wide channel cannot overflow it.
        return uint8_t((uint64_t(v) * 255 + max / 2) / max);
    }
};

// Result of readLayout. Block-compressed formats set only format. Uncompressed ones keep format at
// Rgba8 and also carry the pixel size and the four channel masks that convertLevel uses.
struct Layout {
    PixelFormat format = PixelFormat::Rgba8;
    uint32_t bitsPerPixel = 0;           // uncompressed only
    uint32_t r = 0, g = 0, b = 0, a = 0; // masks
    bool luminance = false;
};

// Decides the layout from the pixel format block; false with a reason for anything unsupported.
bool readLayout(const uint8_t* pf, const uint8_t* dx10, Image& out, Layout& layout, const char*& reason) {
    // pf points at the 32-byte pixel format block: flags at +4, four-character code at +8, bit
    // count at +12, and the R, G, B and A masks at +16, +20, +24 and +28.
    uint32_t flags = read32(pf + 4), fourCC = read32(pf + 8);
    if (flags & DDPF_FOURCC) {
        if (fourCC == sourceformat::DXT1)
            layout.format = PixelFormat::Dxt1;
        else if (fourCC == sourceformat::DXT2 || fourCC == sourceformat::DXT3)
            layout.format = PixelFormat::Dxt3;
        else if (fourCC == sourceformat::DXT4 || fourCC == sourceformat::DXT5)
            layout.format = PixelFormat::Dxt5;
        else if (fourCC == sourceformat::fourCC('D', 'X', '1', '0') && dx10) {
            // The first word of the DX10 extension is the DXGI format. Each sRGB variant maps to
            // the same layout as its linear twin, and no sRGB flag is kept. fourCC is rewritten so
            // that sourceFormat below records the matching legacy code.
            switch (read32(dx10)) {
            case DXGI_BC1:
            case DXGI_BC1_SRGB:
                layout.format = PixelFormat::Dxt1;
                fourCC = sourceformat::DXT1;
                break;
            case DXGI_BC2:
            case DXGI_BC2_SRGB:
                layout.format = PixelFormat::Dxt3;
                fourCC = sourceformat::DXT3;
                break;
            case DXGI_BC3:
            case DXGI_BC3_SRGB:
                layout.format = PixelFormat::Dxt5;
                fourCC = sourceformat::DXT5;
                break;
            case DXGI_R8G8B8A8:
            case DXGI_R8G8B8A8_SRGB:
                // Bytes are R, G, B, A in memory, so red is the low byte of the little-endian
                // pixel word. The case returns early because it sets sourceFormat and hasAlpha
                // itself, skipping the shared tail of the compressed branch.
                layout = {PixelFormat::Rgba8, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, false};
                out.sourceFormat = sourceformat::A8B8G8R8;
                out.hasAlpha = true;
                return true;
            case DXGI_B8G8R8A8:
            case DXGI_B8G8R8A8_SRGB:
                // Bytes are B, G, R, A in memory, so blue is the low byte and red is the third
                // byte.
                layout = {PixelFormat::Rgba8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, false};
                out.sourceFormat = sourceformat::A8R8G8B8;
                out.hasAlpha = true;
                return true;
            case DXGI_B8G8R8X8:
            case DXGI_B8G8R8X8_SRGB:
                // A zero alpha mask makes convertLevel write 255 for alpha, and hasAlpha stays
                // false.
                layout = {PixelFormat::Rgba8, 32, 0xFF0000, 0xFF00, 0xFF, 0, false};
                out.sourceFormat = sourceformat::X8R8G8B8;
                return true;
            default:
                reason = "unsupported DX10 pixel format";
                return false;
            }
        } else {
            reason = "unsupported compression (four-character code)";
            return false;
        }
        // Only DXT1, DXT3 and DXT5 reach this line, whether from a legacy code or a DX10 BC
        // format. DXT1 is reported without alpha even though its blocks can mark texels
        // transparent.
        out.sourceFormat = fourCC;
        out.hasAlpha = layout.format != PixelFormat::Dxt1;
        return true;
    }
    layout.bitsPerPixel = read32(pf + 12);
    layout.r = read32(pf + 16);
    layout.g = read32(pf + 20);
    layout.b = read32(pf + 24);
    // The alpha mask is read only when a flag says it is valid. Otherwise it is zero, so converted
    // pixels are opaque and hasAlpha is false.
    layout.a = (flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) ? read32(pf + 28) : 0;
    uint32_t bpp = layout.bitsPerPixel;
    // Only whole-byte pixel sizes are accepted, because convertLevel reads exactly bitsPerPixel/8
    // bytes per pixel.
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        reason = "unsupported bits per pixel";
        return false;
    }
    // The limit is skipped at 32 bits, where shifting by 32 is undefined and every mask fits
    // anyway. Example: at 16 bits the limit is 0xFFFF, so any mask bit above bit 15 is refused.
    if (bpp < 32) {
        uint32_t limit = (1u << bpp) - 1;
        if ((layout.r | layout.g | layout.b | layout.a) & ~limit) {
            reason = "channel masks wider than the pixel";
            return false;
        }
    }
    // Luminance takes its grey value from the red mask. A luminance format with alpha keeps its
    // alpha mask.
    if (flags & DDPF_LUMINANCE) {
        layout.luminance = true;
        if (!layout.r) {
            reason = "luminance without a mask";
            return false;
        }
        out.sourceFormat = layout.a ? sourceformat::A8L8 : sourceformat::L8;
    } else if (flags & DDPF_RGB) {
        if (!layout.r && !layout.g && !layout.b) {
            reason = "RGB format without masks";
            return false;
        }
        switch (bpp) {
        case 16:
            // The 16-bit kind is read from the red mask alone: 0xF800 means 5-6-5, 0x0F00 means
            // 4-4-4-4, and anything else is named 1-5-5-5. Whether an alpha mask exists picks the
            // A or the X name. Conversion itself always follows the masks, not this name.
            out.sourceFormat = layout.r == 0xF800 ? sourceformat::R5G6B5
                               : layout.r == 0x0F00
                                   ? (layout.a ? sourceformat::A4R4G4B4 : sourceformat::X4R4G4B4)
                                   : (layout.a ? sourceformat::A1R5G5B5 : sourceformat::X1R5G5B5);
            break;
        case 24:
            out.sourceFormat = sourceformat::R8G8B8;
            break;
        case 32:
            // Red in the low byte means R, G, B, A in memory, which is named A8B8G8R8. Any other
            // 32-bit red mask is named as the A8R8G8B8 family.
            out.sourceFormat = layout.r == 0xFF
                                   ? (layout.a ? sourceformat::A8B8G8R8 : sourceformat::X8B8G8R8)
                                   : (layout.a ? sourceformat::A8R8G8B8 : sourceformat::X8R8G8B8);
            break;
        default:
            // Only 8-bit RGB lands here. It still converts through its masks but is given no
            // source format code.
            out.sourceFormat = 0;
        }
    } else if (flags & DDPF_ALPHA) {
        if (!layout.a) {
            reason = "alpha format without a mask";
            return false;
        }
        out.sourceFormat = sourceformat::A8;
    } else {
        reason = "unknown pixel format flags";
        return false;
    }
    out.hasAlpha = layout.a != 0;
    return true;
}

// Expands one uncompressed level to four bytes per pixel in R, G, B, A order. src must hold
// width*height*bytesPerPixel bytes, which loadDdsMemory checks before calling. The level's bytes
// are resized here, so the caller only sets width and height.
void convertLevel(const uint8_t* src, const Layout& layout, ImageLevel& level) {
    Channel r(layout.r), g(layout.g), b(layout.b), a(layout.a);
    uint32_t bytesPerPixel = layout.bitsPerPixel / 8;
    size_t count = size_t(level.width) * level.height;
    level.bytes.resize(count * 4);
    for (size_t i = 0; i < count; ++i) {
        uint32_t pixel = 0;
        for (uint32_t k = 0; k < bytesPerPixel; ++k)
            pixel |= uint32_t(src[i * bytesPerPixel + k]) << (8 * k);
        uint8_t* d = &level.bytes[i * 4];
        if (layout.luminance) {
            d[0] = d[1] = d[2] = r.extract(pixel, 0);
        } else {
            // A pure alpha format samples as black.
            d[0] = r.extract(pixel, 0);
            d[1] = g.extract(pixel, 0);
            d[2] = b.extract(pixel, 0);
        }
        d[3] = a.extract(pixel, 255);
    }
}

// Widens each field by repeating its high bits in the empty low bits, so 31 maps to 255 and 0 to
// 0. Example: red 16 gives 128 | 4 = 132.
void expand565(uint32_t c, uint8_t* rgb) {
    uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    rgb[0] = uint8_t(r << 3 | r >> 2);
    rgb[1] = uint8_t(g << 2 | g >> 4);
    rgb[2] = uint8_t(b << 3 | b >> 2);
}

// The colour half of every DXT block; DXT3 and DXT5 always use the four-colour mode.
void decodeColourBlock(const uint8_t* block, bool allowTransparent, uint8_t out[64]) {
    // The two 16-bit endpoints are stored little-endian in bytes 0..3, and the 2-bit indices in
    // bytes 4..7.
    uint32_t c0 = uint32_t(block[0]) | uint32_t(block[1]) << 8, c1 = uint32_t(block[2]) | uint32_t(block[3])
                                                                                              << 8;
    uint8_t palette[4][4];
    expand565(c0, palette[0]);
    expand565(c1, palette[1]);
    palette[0][3] = palette[1][3] = 255;
    for (int k = 0; k < 3; ++k) {
        // c0 > c1, or any DXT3/DXT5 block, gives four opaque colours with two one-third blends.
        // For example, red endpoints 255 and 0 give 170 and 85. Otherwise (DXT1 with c0 <= c1,
        // including equal endpoints) index 2 is the midpoint and index 3 is transparent black.
        if (c0 > c1 || !allowTransparent) {
            palette[2][k] = uint8_t((2 * palette[0][k] + palette[1][k]) / 3);
            palette[3][k] = uint8_t((palette[0][k] + 2 * palette[1][k]) / 3);
        } else {
            palette[2][k] = uint8_t((palette[0][k] + palette[1][k]) / 2);
            palette[3][k] = 0;
        }
    }
    palette[2][3] = 255;
    palette[3][3] = (c0 > c1 || !allowTransparent) ? 255 : 0;
    uint32_t indices = read32(block + 4);
    // Texel i, in row-major order, takes its index from bits 2i and 2i+1, so the first texel uses
    // the lowest two bits. out receives 16 RGBA texels (64 bytes).
    for (int i = 0; i < 16; ++i)
        std::memcpy(out + i * 4, palette[(indices >> (2 * i)) & 3], 4);
}

} // namespace

// Decodes one 4x4 compressed block into 16 RGBA8 texels, row by row. DXT1 blocks are 8 bytes. DXT3
// and DXT5 blocks are 16 bytes: alpha data in the first 8 and the colour block in the last 8. For
// Rgba8 it writes nothing to out.
void decodeDxtBlock(PixelFormat format, const uint8_t* block, uint8_t out[64]) {
    switch (format) {
    case PixelFormat::Rgba8:
        return;
    case PixelFormat::Dxt1:
        decodeColourBlock(block, true, out);
        return;
    case PixelFormat::Dxt3:
        decodeColourBlock(block + 8, false, out);
        for (int i = 0; i < 16; ++i) {
            // Each texel has an explicit 4-bit alpha, two per byte with the low nibble first.
            // Multiplying by 17 maps 0..15 exactly onto 0..255 (15*17 = 255).
            uint32_t nibble = (block[i / 2] >> ((i & 1) * 4)) & 15;
            out[i * 4 + 3] = uint8_t(nibble * 17);
        }
        return;
    case PixelFormat::Dxt5: {
        decodeColourBlock(block + 8, false, out);
        uint32_t a0 = block[0], a1 = block[1];
        uint8_t alpha[8] = {uint8_t(a0), uint8_t(a1)};
        // When a0 > a1 there are eight values, six of them interpolated. Otherwise there are six,
        // with four interpolated, plus 0 and 255 as indices 6 and 7. Example: a0 = 255 and a1 = 0
        // give alpha[2] = 6*255/7 = 218.
        if (a0 > a1) {
            for (uint32_t i = 1; i < 7; ++i)
                alpha[i + 1] = uint8_t(((7 - i) * a0 + i * a1) / 7);
        } else {
            for (uint32_t i = 1; i < 5; ++i)
                alpha[i + 1] = uint8_t(((5 - i) * a0 + i * a1) / 5);
            alpha[6] = 0;
            alpha[7] = 255;
        }
        uint64_t bits = 0;
        // Sixteen 3-bit indices fill the 48 bits of bytes 2..7, read little-endian, and texel i
        // uses bits 3i..3i+2.
        for (int k = 0; k < 6; ++k)
            bits |= uint64_t(block[2 + k]) << (8 * k);
        for (int i = 0; i < 16; ++i)
            out[i * 4 + 3] = alpha[(bits >> (3 * i)) & 7];
        return;
    }
    }
}

// Parses an in-memory DDS into out. On success out holds faceCount*levelCount levels in face-major
// order: every mip of face 0, then every mip of face 1, and so on. Each failure logs the reason
// with name, resets out to a default Image and returns false. Checks run in this order: signature,
// header, DX10 extension, size limits, mip count, cube rules, pixel format, total data size.
bool loadDdsMemory(const uint8_t* data, size_t size, const std::string& name, Image& out) {
    // out is reset first so that nothing from an earlier load survives into a partly filled
    // result.
    out = Image();
    auto fail = [&](const char* what) {
        plat::logLine("ERROR: image '%s': damaged DDS file: %s", name.c_str(), what);
        out = Image();
        return false;
    };
    if (!data || size < 4 || std::memcmp(data, "DDS ", 4) != 0) return fail("no DDS signature");
    if (size < kDataOffset) return fail("the header is cut short");
    const uint8_t* h = data + 4;
    // h skips the signature. The header fields used are: size at 0, flags at 4, height at 8, width
    // at 12, mip count at 24, pixel format at 72 and caps2 at 108.
    if (read32(h) != kHeaderSize || read32(h + 72) != kPixelFormatSize) return fail("wrong header size");
    uint32_t height = read32(h + 8), width = read32(h + 12);
    uint32_t mipCount = (read32(h + 4) & DDSD_MIPMAPCOUNT) ? read32(h + 24) : 1;
    uint32_t caps2 = read32(h + 108);
    const uint8_t* pf = h + 72;
    size_t offset = kDataOffset;
    const uint8_t* dx10 = nullptr;
    bool dx10Cube = false;
    // The DX10 extension is 20 bytes right after the header, holding the format, dimension, misc
    // flags and array size. Pixel data then starts at byte 148.
    if ((read32(pf + 4) & DDPF_FOURCC) && read32(pf + 8) == sourceformat::fourCC('D', 'X', '1', '0')) {
        if (size < offset + 20) return fail("the DX10 header is cut short");
        dx10 = data + offset;
        if (read32(dx10 + 4) != D3D10_DIMENSION_TEXTURE2D) return fail("not a 2D texture");
        dx10Cube = (read32(dx10 + 8) & D3D10_TEXTURECUBE_FLAG) != 0;
        uint32_t arraySize = read32(dx10 + 12);
        if (arraySize != 1) return fail("texture arrays are not supported");
        offset += 20;
    }
    if (width == 0 || height == 0) return fail("zero width or height");
    if (width > kMaxDimension || height > kMaxDimension) return fail("width or height too large");
    if (caps2 & DDSCAPS2_VOLUME) return fail("volume textures are not supported");
    // fullChain counts the levels down to 1x1 along the larger side. Example: 256x64 gives 9 (256,
    // 128, ..., 1).
    uint32_t fullChain = 1;
    for (uint32_t m = width > height ? width : height; m > 1; m >>= 1)
        ++fullChain;
    if (mipCount == 0) mipCount = 1;
    if (mipCount > fullChain) return fail("more mip levels than the size allows");
    bool cube = dx10Cube || (caps2 & DDSCAPS2_CUBEMAP);
    // A legacy cube map must set every face bit in caps2, while the DX10 cube flag alone means six
    // faces.
    if (cube && !dx10Cube && (caps2 & DDSCAPS2_ALLFACES) != DDSCAPS2_ALLFACES)
        return fail("cube map without all six faces");
    if (cube && width != height) return fail("cube map faces are not square");

    Layout layout;
    const char* reason = nullptr;
    if (!readLayout(pf, dx10, out, layout, reason)) return fail(reason);

    // Every level of every face must be in the file before memory is taken for any of them.
    auto storedBytes = [&](uint32_t w, uint32_t hgt) {
        return layout.format == PixelFormat::Rgba8 ? uint64_t(w) * hgt * (layout.bitsPerPixel / 8)
                                                   : uint64_t(imageLevelSize(layout.format, w, hgt));
    };
    {
        uint64_t needed = 0;
        for (uint32_t mip = 0, w = width, hgt = height; mip < mipCount; ++mip) {
            needed += storedBytes(w, hgt);
            w = w > 1 ? w / 2 : 1;
            hgt = hgt > 1 ? hgt / 2 : 1;
        }
        // The whole chain across all faces is compared with the bytes after the headers before any
        // memory is reserved. A header that claims huge sizes therefore fails at this point.
        if (needed * (cube ? 6 : 1) > size - offset) return fail("the pixel data is cut short");
    }

    out.format = layout.format;
    out.fileFormat = ImageFileFormat::Dds;
    out.width = width;
    out.height = height;
    out.levelCount = mipCount;
    out.faceCount = cube ? 6 : 1;
    out.levels.reserve(size_t(out.faceCount) * mipCount);
    for (uint32_t face = 0; face < out.faceCount; ++face) {
        uint32_t w = width, hgt = height;
        for (uint32_t mip = 0; mip < mipCount; ++mip) {
            const size_t stored = size_t(storedBytes(w, hgt));
            // The per-level check repeats the total check as each level is read. offset moves
            // forward so that each level starts right after the one before it.
            if (stored > size - offset) return fail("the pixel data is cut short");
            ImageLevel level;
            level.width = w;
            level.height = hgt;
            // Uncompressed levels are converted to RGBA8, while block data is copied exactly as
            // stored.
            if (layout.format == PixelFormat::Rgba8)
                convertLevel(data + offset, layout, level);
            else
                level.bytes.assign(data + offset, data + offset + stored);
            out.levels.push_back(std::move(level));
            offset += stored;
            // Each dimension halves, rounding down, and never drops below 1: 5x3 becomes 2x1, then
            // 1x1.
            w = w > 1 ? w / 2 : 1;
            hgt = hgt > 1 ? hgt / 2 : 1;
        }
    }
    return true;
}

} // namespace plat::dx
