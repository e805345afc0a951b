// Image files through stb_image and stb_image_write (compiled here with static linkage, so nothing clashes
// with other users of the same headers), plus the level helpers shared with the DDS reader.
#include "platform/dx/Image.h"

#include "platform/base/Log.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

// Larger images are refused before any allocation; no texture or screen of the game comes near it.
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_image.h>
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace plat::dx {

namespace {

// A texture file bigger than this is taken as damaged rather than read into memory.
constexpr long kMaxImageFileBytes = 256L * 1024 * 1024;

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        plat::logLine("ERROR: image '%s': a folder, not an image file", path.c_str());
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        plat::logLine("ERROR: image '%s': cannot open the file", path.c_str());
        return false;
    }
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    if (size < 0 || size > kMaxImageFileBytes || std::fseek(f, 0, SEEK_SET) != 0) {
        plat::logLine("ERROR: image '%s': cannot read the file (size %ld)", path.c_str(), size);
        std::fclose(f);
        return false;
    }
    bytes.resize(size_t(size));
    size_t got = size ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
    std::fclose(f);
    if (got != bytes.size()) {
        plat::logLine("ERROR: image '%s': read %zu of %ld bytes", path.c_str(), got, size);
        return false;
    }
    return true;
}

ImageFileFormat guessFileFormat(const uint8_t* d, size_t n) {
    if (n >= 4 && d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G') return ImageFileFormat::Png;
    if (n >= 2 && d[0] == 0xFF) {
        // stb_image takes any run of FF fill bytes before the start marker.
        size_t i = 1;
        while (i < n && d[i] == 0xFF)
            ++i;
        if (i < n && d[i] == 0xD8) return ImageFileFormat::Jpg;
    }
    if (n >= 2 && d[0] == 'B' && d[1] == 'M') return ImageFileFormat::Bmp;
    return ImageFileFormat::Tga;
}

uint32_t readLe16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t readLe32(const uint8_t* p) {
    return readLe16(p) | readLe16(p + 2) << 16;
}

// Pixels per byte of a PNG or JPEG stream beyond any real compression ratio (deflate tops out near
// 1032:1 on bytes); an image declaring more is refused before memory for it is taken.
constexpr uint64_t kMaxPixelsPerCompressedByte = 1100;

// stb_image 2.27 writes past its Huffman tables when one declares more than 256 codes. Every place
// FF C4 (a table segment) occurs is read as stb_image would read it there, bytes past the end as 0; a
// table stb_image could reach only starts at such a place, since coded data never holds FF C4.
bool jpegHuffmanTablesFit(const uint8_t* d, size_t n) {
    auto at = [&](uint64_t i) -> uint64_t { return i < n ? d[i] : 0; };
    for (size_t i = 0; i + 1 < n; ++i) {
        if (d[i] != 0xFF || d[i + 1] != 0xC4) continue;
        int64_t left = int64_t(at(i + 2) << 8 | at(i + 3)) - 2;
        uint64_t pos = i + 4;
        while (left > 0) {
            ++pos; // class and table number
            uint64_t codes = 0;
            for (int k = 0; k < 16; ++k)
                codes += at(pos++);
            if (codes > 256) return false;
            pos += codes;
            left -= int64_t(17 + codes);
        }
    }
    return true;
}

// The reason a file cannot hold every pixel its header declares, or null when it can. Checked before
// decoding, so a short file is refused instead of being decoded into padding.
const char* missingPixelsReason(const uint8_t* d, size_t n, ImageFileFormat format, uint64_t w, uint64_t h) {
    const uint64_t pixels = w * h;
    switch (format) {
    case ImageFileFormat::Tga: {
        if (n < 18) return "the TGA header is cut short";
        const uint64_t colorMapBytes = d[1] ? uint64_t(readLe16(d + 5)) * ((d[7] + 7u) / 8u) : 0;
        uint64_t at = 18 + uint64_t(d[0]) + colorMapBytes;
        const uint64_t bytesPerPixel = (d[16] + 7u) / 8u;
        const uint8_t type = d[2];
        if (type == 1 || type == 2 || type == 3) {
            if (at + pixels * bytesPerPixel > n) return "the file is shorter than the pixels it declares";
            return nullptr;
        }
        if (type == 9 || type == 10 || type == 11) {
            // Run-length packets: walk their headers without decoding.
            uint64_t covered = 0;
            while (covered < pixels) {
                if (at >= n) return "the run-length data ends before the last pixel";
                const uint8_t head = d[at++];
                const uint64_t count = (head & 0x7Fu) + 1u;
                at += (head & 0x80) ? bytesPerPixel : count * bytesPerPixel;
                if (at > n) return "the run-length data ends before the last pixel";
                covered += count;
            }
            return nullptr;
        }
        return nullptr; // stb_image refuses the other types itself
    }
    case ImageFileFormat::Bmp: {
        if (n < 30) return "the BMP header is cut short";
        const uint64_t dataOffset = readLe32(d + 10);
        const uint32_t headerSize = readLe32(d + 14);
        uint32_t bitsPerPixel = 0, compression = 0;
        if (headerSize == 12) {
            bitsPerPixel = readLe16(d + 24);
        } else {
            if (n < 34) return "the BMP header is cut short";
            bitsPerPixel = readLe16(d + 28);
            compression = readLe32(d + 30);
        }
        // Run-length and embedded JPEG or PNG data are refused by stb_image; every other value it reads
        // as rows of raw pixels, so those must be there.
        if (compression == 1 || compression == 2 || compression == 4 || compression == 5) return nullptr;
        const uint64_t rowBytes = (w * bitsPerPixel + 31) / 32 * 4;
        if (dataOffset + rowBytes * h > n) return "the file is shorter than the pixels it declares";
        return nullptr;
    }
    case ImageFileFormat::Jpg: {
        if (pixels > uint64_t(n) * kMaxPixelsPerCompressedByte)
            return "the file is far too short for the size it declares";
        for (size_t i = 2; i + 1 < n; ++i)
            if (d[i] == 0xFF && d[i + 1] == 0xD9) return nullptr;
        return "the JPEG data has no end marker (the file is cut short)";
    }
    default: {
        if (pixels > uint64_t(n) * kMaxPixelsPerCompressedByte)
            return "the file is far too short for the size it declares";
        // stb_image takes memory for a chunk's declared length before reading it, and copies from a
        // null buffer for an empty first IDAT chunk (no writer makes one): both are refused here.
        bool seenData = false;
        for (uint64_t at = 8; at + 8 <= n;) {
            const uint64_t length =
                uint64_t(d[at]) << 24 | uint64_t(d[at + 1]) << 16 | uint64_t(d[at + 2]) << 8 | d[at + 3];
            if (at + 12 + length > n) return "a chunk runs past the end of the file";
            if (std::memcmp(d + at + 4, "IEND", 4) == 0) break;
            if (std::memcmp(d + at + 4, "IDAT", 4) == 0) {
                if (!seenData && length == 0) return "the first IDAT chunk is empty";
                seenData = true;
            }
            at += 12 + length;
        }
        return nullptr;
    }
    }
}

void appendToVector(void* context, void* data, int size) {
    auto* v = static_cast<std::vector<uint8_t>*>(context);
    const auto* p = static_cast<const uint8_t*>(data);
    v->insert(v->end(), p, p + size);
}

} // namespace

size_t imageLevelSize(PixelFormat format, uint32_t width, uint32_t height) {
    size_t blocks = size_t((width + 3) / 4) * size_t((height + 3) / 4);
    switch (format) {
    case PixelFormat::Rgba8:
        return size_t(width) * height * 4;
    case PixelFormat::Dxt1:
        return blocks * 8;
    case PixelFormat::Dxt3:
    case PixelFormat::Dxt5:
        return blocks * 16;
    }
    return 0;
}

bool loadImageFile(const std::string& path, Image& out) {
    out = Image();
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes)) return false;
    return loadImageMemory(bytes.data(), bytes.size(), path, out);
}

bool loadImageMemory(const uint8_t* data, size_t size, const std::string& name, Image& out) {
    out = Image();
    if (!data || size == 0) {
        plat::logLine("ERROR: image '%s': the file is empty", name.c_str());
        return false;
    }
    if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0) return loadDdsMemory(data, size, name, out);
    if (size > size_t(0x7FFFFFFF)) {
        plat::logLine("ERROR: image '%s': the file is too large", name.c_str());
        return false;
    }
    int w = 0, h = 0, channels = 0;
    // Even reading the header of such a file would write past stb_image's tables.
    if (guessFileFormat(data, size) == ImageFileFormat::Jpg && !jpegHuffmanTablesFit(data, size)) {
        plat::logLine("ERROR: image '%s': a Huffman table holds more than 256 codes", name.c_str());
        return false;
    }
    if (stbi_info_from_memory(data, int(size), &w, &h, &channels)) {
        if (const char* why =
                missingPixelsReason(data, size, guessFileFormat(data, size), uint64_t(w), uint64_t(h))) {
            plat::logLine("ERROR: image '%s': %dx%d: %s", name.c_str(), w, h, why);
            return false;
        }
    }
    stbi_uc* pixels = stbi_load_from_memory(data, int(size), &w, &h, &channels, 4);
    if (!pixels) {
        plat::logLine("ERROR: image '%s': %s", name.c_str(), stbi_failure_reason());
        return false;
    }
    out.fileFormat = guessFileFormat(data, size);
    out.format = PixelFormat::Rgba8;
    out.width = uint32_t(w);
    out.height = uint32_t(h);
    out.levelCount = 1;
    out.faceCount = 1;
    out.hasAlpha = channels == 2 || channels == 4;
    out.sourceFormat = channels == 4   ? sourceformat::A8R8G8B8
                       : channels == 3 ? sourceformat::R8G8B8
                       : channels == 2 ? sourceformat::A8L8
                                       : sourceformat::L8;
    ImageLevel level;
    level.width = out.width;
    level.height = out.height;
    level.bytes.assign(pixels, pixels + imageLevelSize(PixelFormat::Rgba8, out.width, out.height));
    stbi_image_free(pixels);
    out.levels.push_back(std::move(level));
    return true;
}

Image decompressImage(const Image& image) {
    if (!image.isCompressed()) return image;
    Image r = image;
    r.format = PixelFormat::Rgba8;
    size_t blockBytes = image.format == PixelFormat::Dxt1 ? 8 : 16;
    for (size_t li = 0; li < image.levels.size(); ++li) {
        const ImageLevel& src = image.levels[li];
        ImageLevel& dst = r.levels[li];
        dst.bytes.assign(imageLevelSize(PixelFormat::Rgba8, src.width, src.height), 0);
        uint32_t bw = (src.width + 3) / 4, bh = (src.height + 3) / 4;
        // A short level (never made by the reader) decodes as far as its blocks go.
        size_t available = src.bytes.size() / blockBytes;
        for (uint32_t by = 0; by < bh; ++by)
            for (uint32_t bx = 0; bx < bw; ++bx) {
                size_t index = size_t(by) * bw + bx;
                if (index >= available) continue;
                uint8_t block[64];
                decodeDxtBlock(image.format, src.bytes.data() + index * blockBytes, block);
                for (uint32_t y = 0; y < 4 && by * 4 + y < src.height; ++y)
                    for (uint32_t x = 0; x < 4 && bx * 4 + x < src.width; ++x)
                        std::memcpy(&dst.bytes[(size_t(by * 4 + y) * src.width + bx * 4 + x) * 4],
                                    &block[(y * 4 + x) * 4], 4);
            }
    }
    return r;
}

bool saveImageFile(const std::string& path, ImageFileFormat format, uint32_t width, uint32_t height,
                   const uint8_t* rgba, size_t rowPitch) {
    if (!rgba || width == 0 || height == 0 || width > 65535 || height > 65535 ||
        rowPitch < size_t(width) * 4) {
        plat::logLine("ERROR: image '%s': nothing to write (%ux%u)", path.c_str(), width, height);
        return false;
    }
    // The writers take tightly packed rows.
    std::vector<uint8_t> packed;
    const uint8_t* rows = rgba;
    if (rowPitch != size_t(width) * 4) {
        packed.resize(size_t(width) * height * 4);
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(&packed[size_t(y) * width * 4], rgba + y * rowPitch, size_t(width) * 4);
        rows = packed.data();
    }
    std::vector<uint8_t> encoded;
    int w = int(width), h = int(height), ok = 0;
    switch (format) {
    case ImageFileFormat::Bmp:
        ok = stbi_write_bmp_to_func(appendToVector, &encoded, w, h, 4, rows);
        break;
    case ImageFileFormat::Jpg:
        ok = stbi_write_jpg_to_func(appendToVector, &encoded, w, h, 4, rows, 95);
        break;
    case ImageFileFormat::Tga:
        ok = stbi_write_tga_to_func(appendToVector, &encoded, w, h, 4, rows);
        break;
    case ImageFileFormat::Png:
        ok = stbi_write_png_to_func(appendToVector, &encoded, w, h, 4, rows, w * 4);
        break;
    default:
        plat::logLine("ERROR: image '%s': no writer for image format %u", path.c_str(), unsigned(format));
        return false;
    }
    if (!ok) {
        plat::logLine("ERROR: image '%s': encoding failed", path.c_str());
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        plat::logLine("ERROR: image '%s': cannot create the file", path.c_str());
        return false;
    }
    bool written = std::fwrite(encoded.data(), 1, encoded.size(), f) == encoded.size();
    written = std::fclose(f) == 0 && written;
    if (!written) {
        plat::logLine("ERROR: image '%s': writing failed", path.c_str());
        std::remove(path.c_str());
    }
    return written;
}

const char* imageFileExtension(ImageFileFormat format) {
    switch (format) {
    case ImageFileFormat::Bmp:
        return "bmp";
    case ImageFileFormat::Jpg:
        return "jpg";
    case ImageFileFormat::Tga:
        return "tga";
    case ImageFileFormat::Png:
        return "png";
    case ImageFileFormat::Dds:
        return "dds";
    case ImageFileFormat::Ppm:
        return "ppm";
    case ImageFileFormat::Dib:
        return "dib";
    case ImageFileFormat::Hdr:
        return "hdr";
    case ImageFileFormat::Pfm:
        return "pfm";
    }
    return "jpg";
}

} // namespace plat::dx
