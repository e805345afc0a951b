// Textures made from image files (PNG, TGA, JPEG, BMP, DDS) through the image readers of platform/dx.
#pragma once
#include <cstdint>
#include <string>

#include "platform/base/Result.h"
#include "platform/gfx/ResourceTypes.h"

namespace plat::gfx {

class Device;
class Texture;
class CubeTexture;

// Mip-level and size requests of the file loaders.
constexpr std::uint32_t TEXSIZE_DEFAULT = 0xffffffffu; // (also mip levels: a full chain)
constexpr std::uint32_t MIP_DEFAULT = 0xffffffffu;     // -1: a full chain
constexpr std::uint32_t MIP_FROM_FILE = 0xfffffffdu;   // -3: the count stored in the file

// What the file held: its size, its mip count and the format of its pixels.
struct ImageInfo {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint32_t MipLevels = 0;
    Format format = FMT_UNKNOWN;
    ResourceType resourceType = RTYPE_TEXTURE;
    std::uint32_t imageFileFormat = 0;
};

// format FMT_UNKNOWN keeps the file's: DXT stays compressed, other files become A8R8G8B8 (with alpha)
// or X8R8G8B8. width and height 0 or TEXSIZE_DEFAULT take the file's. mipLevels 0 or MIP_DEFAULT make a
// full chain, MIP_FROM_FILE the file's count. A missing or damaged file gives a failure and a log line.
HRESULT createTextureFromFileEx(Device* device, const std::string& path, std::uint32_t width,
                                std::uint32_t height, std::uint32_t mipLevels, std::uint32_t usage,
                                Format format, Pool pool, ImageInfo* info, Texture** texture);
HRESULT createCubeTextureFromFileEx(Device* device, const std::string& path, std::uint32_t mipLevels,
                                    std::uint32_t usage, Format format, Pool pool, ImageInfo* info,
                                    CubeTexture** texture);

} // namespace plat::gfx
