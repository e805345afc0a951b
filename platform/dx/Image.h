// Image files for textures and screenshots: PNG, TGA, JPEG and BMP read and written, DDS read with its
// compressed blocks, mip levels and cube faces.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat::dx {

// The image file format numbers the engine code passes (same numbering as the D3D-era loader).
enum class ImageFileFormat : uint32_t {
    Bmp = 0,
    Jpg = 1,
    Tga = 2,
    Png = 3,
    Dds = 4,
    Ppm = 5,
    Dib = 6,
    Hdr = 7,
    Pfm = 8
};

// How the bytes of one level are laid out. RGBA8 is four bytes a pixel, R first, row 0 at the top;
// the DXT formats keep the file's 4x4 blocks (8 bytes a block for DXT1, 16 for DXT3 and DXT5).
enum class PixelFormat : uint8_t { Rgba8, Dxt1, Dxt3, Dxt5 };

// Format numbers of the source pixels, as the device layer names them (four-character codes for DXT).
namespace sourceformat {
inline constexpr uint32_t R8G8B8 = 20, A8R8G8B8 = 21, X8R8G8B8 = 22, R5G6B5 = 23, X1R5G5B5 = 24,
                          A1R5G5B5 = 25, A4R4G4B4 = 26, A8 = 28, X4R4G4B4 = 30, A8B8G8R8 = 32, X8B8G8R8 = 33,
                          L8 = 50, A8L8 = 51;
constexpr uint32_t fourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}
inline constexpr uint32_t DXT1 = fourCC('D', 'X', 'T', '1'), DXT2 = fourCC('D', 'X', 'T', '2'),
                          DXT3 = fourCC('D', 'X', 'T', '3'), DXT4 = fourCC('D', 'X', 'T', '4'),
                          DXT5 = fourCC('D', 'X', 'T', '5');
} // namespace sourceformat

struct ImageLevel {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bytes;
};

struct Image {
    PixelFormat format = PixelFormat::Rgba8;
    uint32_t sourceFormat = 0; // what the file held (sourceformat numbers)
    ImageFileFormat fileFormat = ImageFileFormat::Png;
    uint32_t width = 0, height = 0; // of level 0
    uint32_t levelCount = 0;        // mip levels per face
    uint32_t faceCount = 0;         // 1, or 6 for a cube map (+X, -X, +Y, -Y, +Z, -Z)
    bool hasAlpha = false;
    // Face-major: levels[face * levelCount + level].
    std::vector<ImageLevel> levels;

    bool isCube() const { return faceCount == 6; }
    bool isCompressed() const { return format != PixelFormat::Rgba8; }
    const ImageLevel& level(uint32_t face, uint32_t mip) const { return levels[face * levelCount + mip]; }
};

// Bytes of one level of the given format and size (blocks round up to 4x4).
size_t imageLevelSize(PixelFormat format, uint32_t width, uint32_t height);

// Reads an image file; the format is found from the content, not the name. On failure logs one line
// naming the file and what is wrong and returns false; out is then empty.
bool loadImageFile(const std::string& path, Image& out);
// The same from bytes in memory; name is used in the log line.
bool loadImageMemory(const uint8_t* data, size_t size, const std::string& name, Image& out);
// DDS only (loadImageMemory picks it by its magic).
bool loadDdsMemory(const uint8_t* data, size_t size, const std::string& name, Image& out);

// The same image with every level decoded to RGBA8 (a copy when it already is).
Image decompressImage(const Image& image);
// Decodes one 4x4 block into 16 RGBA8 pixels, row by row.
void decodeDxtBlock(PixelFormat format, const uint8_t* block, uint8_t out[64]);

// Writes RGBA8 rows (row 0 at the top, rowPitch bytes apart) as BMP, JPEG, TGA or PNG; other formats,
// a bad size or a failed write log one line naming the file and return false.
bool saveImageFile(const std::string& path, ImageFileFormat format, uint32_t width, uint32_t height,
                   const uint8_t* rgba, size_t rowPitch);
// "bmp", "jpg", "tga", "png", "dds", ...; "jpg" for a number outside the table.
const char* imageFileExtension(ImageFileFormat format);

} // namespace plat::dx
