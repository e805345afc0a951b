// Image files into textures: levels copied from the reader's image, a chain built by GL when asked for.
#include "platform/gfx/TextureFile.h"

#include <algorithm>
#include <cstring>

#include "platform/dx/Image.h"
#include "platform/gfx/Texture.h"

namespace plat::gfx {

namespace {

// Only the three DXT kinds map to a texture format. FMT_UNKNOWN marks a source that is not
// block-compressed.
Format compressedFormatOf(plat::dx::PixelFormat f) {
    switch (f) {
    case plat::dx::PixelFormat::Dxt1:
        return FMT_DXT1;
    case plat::dx::PixelFormat::Dxt3:
        return FMT_DXT3;
    case plat::dx::PixelFormat::Dxt5:
        return FMT_DXT5;
    default:
        return FMT_UNKNOWN;
    }
}

// RGBA8 rows (R first) into A8R8G8B8 or X8R8G8B8 texels (B first in memory).
void copyRgbaToArgb(const plat::dx::ImageLevel& level, LockedRect& locked, bool forceOpaque) {
    // Source rows are exactly width × 4 bytes. Destination rows advance by the locked pitch
    // instead.
    for (std::uint32_t y = 0; y < level.height; ++y) {
        const std::uint8_t* src = level.bytes.data() + std::size_t(y) * level.width * 4;
        std::uint8_t* dst =
            static_cast<std::uint8_t*>(locked.pBits) + std::size_t(y) * std::size_t(locked.Pitch);
        for (std::uint32_t x = 0; x < level.width; ++x) {
            // Swaps the first and third bytes, so R,G,B,A in the source becomes B,G,R,A in memory.
            dst[x * 4 + 0] = src[x * 4 + 2];
            dst[x * 4 + 1] = src[x * 4 + 1];
            dst[x * 4 + 2] = src[x * 4 + 0];
            // X8R8G8B8 textures get 0xff in the fourth byte, whatever alpha the file held.
            dst[x * 4 + 3] = forceOpaque ? 0xff : src[x * 4 + 3];
        }
    }
}

// Which format the texture gets, and whether the image must be decoded to RGBA first.
bool chooseFormat(const plat::dx::Image& image, Format requested, bool needsChain, Format& format,
                  bool& decode) {
    // Example: a single-level DXT5 file of 256×256 with the default request needs 9 levels, so a
    // chain is needed. It becomes A8R8G8B8 or X8R8G8B8 by hasAlpha, with decode set.
    decode = false;
    const Format compressed = compressedFormatOf(image.format);
    if (requested == FMT_UNKNOWN) {
        // A chain longer than the file holds is built from decoded texels.
        if (compressed != FMT_UNKNOWN && !needsChain) {
            format = compressed;
            return true;
        }
        format = image.hasAlpha ? FMT_A8R8G8B8 : FMT_X8R8G8B8;
        decode = compressed != FMT_UNKNOWN;
        return true;
    }
    if (requested == FMT_A8R8G8B8 || requested == FMT_X8R8G8B8) {
        format = requested;
        decode = compressed != FMT_UNKNOWN;
        return true;
    }
    // A DXT2 request accepts a DXT3 file and a DXT4 request accepts a DXT5 file, and the texture
    // takes the file's format. The request fails when a chain must be built.
    if (requested == compressed || (requested == FMT_DXT2 && compressed == FMT_DXT3) ||
        (requested == FMT_DXT4 && compressed == FMT_DXT5)) {
        format = compressed;
        return !needsChain;
    }
    // Any other request fails here, and the callers turn that into D3DERR_NOTAVAILABLE.
    return false;
}

HRESULT fill(BaseTexture* texture, Texture* flat, CubeTexture* cube, const plat::dx::Image& image,
             unsigned sendLevels, bool chain) {
    const Format format = texture->GetFormat();
    // Loops over the faces the image holds; the cube loader has already checked that the image is
    // a cube.
    for (unsigned face = 0; face < image.faceCount; ++face) {
        for (unsigned level = 0; level < sendLevels; ++level) {
            const plat::dx::ImageLevel& src = image.level(face, level);
            LockedRect locked;
            HRESULT hr = flat ? flat->LockRect(level, &locked, nullptr, 0)
                              : cube->LockRect(face, level, &locked, nullptr, 0);
            if (FAILED(hr)) return hr;
            if (isCompressed(format)) {
                // Copies the smaller of the level's size and the file's bytes. A short level keeps
                // the zeros that levelData filled in beyond the copy.
                const std::size_t want = std::size_t(rowPitchOf(format, texture->levelWidth(level))) *
                                         rowCountOf(format, texture->levelHeight(level));
                std::memcpy(locked.pBits, src.bytes.data(), std::min(want, src.bytes.size()));
            } else {
                copyRgbaToArgb(src, locked, format == FMT_X8R8G8B8);
            }
            // Unlocking a level written through a writable lock marks the texture dirty, so it
            // uploads at its next use.
            if (flat)
                flat->UnlockRect(level);
            else
                cube->UnlockRect(face, level);
        }
    }
    // With a chain, only level 0 was filled. The rest are built by GL at upload.
    if (chain) texture->GenerateMipSubLevels();
    return S_OK;
}

// Called before the size checks, so info describes the file even when it is then refused.
void describe(const plat::dx::Image& image, ImageInfo* info) {
    if (!info) return;
    info->Width = image.width;
    info->Height = image.height;
    info->MipLevels = image.levelCount;
    info->format = image.sourceFormat;
    info->resourceType = image.isCube() ? RTYPE_CUBETEXTURE : RTYPE_TEXTURE;
    info->imageFileFormat = std::uint32_t(image.fileFormat);
}

// Example: MIP_FROM_FILE on a file storing no levels count gives 1. A request of 20 on 512×512,
// whose full chain is 10, gives 10.
unsigned levelsWanted(std::uint32_t request, const plat::dx::Image& image, unsigned fullChain) {
    if (request == MIP_FROM_FILE) return std::max(1u, image.levelCount);
    if (request == 0 || request == MIP_DEFAULT) return fullChain;
    return std::min<unsigned>(request, fullChain);
}

} // namespace

HRESULT createTextureFromFileEx(Device*, const std::string& path, std::uint32_t width, std::uint32_t height,
                                std::uint32_t mipLevels, std::uint32_t usage, Format format, Pool pool,
                                ImageInfo* info, Texture** texture) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    plat::dx::Image image;
    if (!plat::dx::loadImageFile(path, image)) return D3DXERR_INVALIDDATA;
    describe(image, info);
    if (image.width == 0 || image.height == 0 || image.levels.empty()) return D3DXERR_INVALIDDATA;
    // Scaling on load is not offered: the texture keeps the file's size.
    (void)width;
    (void)height;
    const unsigned levels = levelsWanted(mipLevels, image, fullChainLevels(image.width, image.height));
    // A chain is built only when more levels are wanted than the file holds.
    const bool chain = levels > image.levelCount;
    Format chosen = FMT_UNKNOWN;
    bool decode = false;
    if (!chooseFormat(image, format, chain, chosen, decode)) return D3DERR_NOTAVAILABLE;
    // Replaces the image with its decoded RGBA copy before the texture is sized from it.
    if (decode) image = plat::dx::decompressImage(image);
    Texture* t = nullptr;
    HRESULT hr = Texture::create(image.width, image.height, levels, usage, chosen, pool, &t);
    if (FAILED(hr)) return hr;
    hr = fill(t, t, nullptr, image, chain ? 1 : levels, chain);
    if (FAILED(hr)) {
        // The texture was made but could not be filled, so it is released rather than returned.
        t->Release();
        return hr;
    }
    *texture = t;
    return S_OK;
}

HRESULT createCubeTextureFromFileEx(Device*, const std::string& path, std::uint32_t mipLevels,
                                    std::uint32_t usage, Format format, Pool pool, ImageInfo* info,
                                    CubeTexture** texture) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    plat::dx::Image image;
    if (!plat::dx::loadImageFile(path, image)) return D3DXERR_INVALIDDATA;
    describe(image, info);
    // A cube file must hold six faces and square ones.
    if (!image.isCube() || image.width != image.height || image.width == 0) return D3DXERR_INVALIDDATA;
    // Unlike the flat loader, 0 here means the file's own count instead of a full chain.
    const unsigned levels = levelsWanted(mipLevels == 0 ? MIP_FROM_FILE : mipLevels, image,
                                         fullChainLevels(image.width, image.height));
    const bool chain = levels > image.levelCount;
    Format chosen = FMT_UNKNOWN;
    bool decode = false;
    if (!chooseFormat(image, format, chain, chosen, decode)) return D3DERR_NOTAVAILABLE;
    if (decode) image = plat::dx::decompressImage(image);
    CubeTexture* t = nullptr;
    HRESULT hr = CubeTexture::create(image.width, levels, usage, chosen, pool, &t);
    if (FAILED(hr)) return hr;
    hr = fill(t, nullptr, t, image, chain ? 1 : levels, chain);
    if (FAILED(hr)) {
        t->Release();
        return hr;
    }
    *texture = t;
    return S_OK;
}

} // namespace plat::gfx
