// Image files through stb_image and stb_image_write (compiled here with static linkage, so nothing clashes
// with other users of the same headers), plus the level helpers shared with the DDS reader.
#include "platform/dx/Image.h"

#include "platform/base/Log.h"

#include <cstdio>
#include <cstring>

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
    if (n >= 2 && d[0] == 0xFF && d[1] == 0xD8) return ImageFileFormat::Jpg;
    if (n >= 2 && d[0] == 'B' && d[1] == 'M') return ImageFileFormat::Bmp;
    return ImageFileFormat::Tga;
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
