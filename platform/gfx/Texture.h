// 2D and cube textures, render targets and surfaces of the device. Texels live in memory until the context
// thread uploads them at the texture's first use after a change, so any thread may create and fill them.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/base/Result.h"
#include "platform/gfx/ResourceTypes.h"
#include "platform/gfx/Resource.h"

namespace plat::gfx {

class Surface;

// What textures of both shapes share: format, size, levels and the upload at first use.
class BaseTexture : public Resource {
  public:
    Format GetFormat() const { return format; }
    unsigned GetLevelCount() const { return levelCount; }
    DWORD GetUsage() const { return usage; }
    Pool GetPool() const { return pool; }
    bool isCube() const { return faceCount == 6; }
    bool isRenderTarget() const { return (usage & USAGE_RENDERTARGET) != 0; }
    bool isDepth() const { return (usage & USAGE_DEPTHSTENCIL) != 0; }
    unsigned levelWidth(unsigned level) const;
    unsigned levelHeight(unsigned level) const;
    // Asks for the mip chain to be rebuilt from level 0 at the next upload.
    void GenerateMipSubLevels();

    // Context thread only: the GL texture, uploaded first when the texels changed. 0 when it cannot be made.
    unsigned prepareForUse();
    // Context thread only: the GL texture as it is (render targets), made when missing.
    unsigned glName();
    // After drawing into a level of a render target with a mip chain, its chain is rebuilt at next use.
    void markRendered() { mipsStale = levelCount > 1; }

  protected:
    BaseTexture(unsigned faces, unsigned width, unsigned height, unsigned levels, DWORD usage, Format format,
                Pool pool);
    ~BaseTexture() override;

    HRESULT lockLevel(unsigned face, unsigned level, LockedRect* locked, const Rect* rect, DWORD flags);
    HRESULT unlockLevel(unsigned face, unsigned level);
    std::vector<std::uint8_t>* levelData(unsigned face, unsigned level);

    unsigned faceCount;
    unsigned width;
    unsigned height;
    unsigned levelCount;
    DWORD usage;
    Format format;
    Pool pool;

  private:
    void upload();

    std::mutex dataMutex;
    std::vector<std::vector<std::uint8_t>> levels; // face-major: face * levelCount + level
    std::atomic<bool> dirty{true};
    std::atomic<bool> mipsRequested{false};
    bool mipsStale = false;
    unsigned lockedMask = 0; // bit per level locked (one face at a time is enough for the game's use)
    unsigned writeMask = 0;
    unsigned name = 0;
    std::uint64_t nameEpoch = 0;
};

class Texture : public BaseTexture {
  public:
    // levels 0 makes the whole chain.
    static HRESULT create(unsigned width, unsigned height, unsigned levels, DWORD usage, Format format,
                          Pool pool, Texture** out);

    HRESULT GetLevelDesc(unsigned level, SurfaceDesc* desc) const;
    HRESULT LockRect(unsigned level, LockedRect* locked, const Rect* rect, DWORD flags);
    HRESULT UnlockRect(unsigned level);
    HRESULT GetSurfaceLevel(unsigned level, Surface** out);

  private:
    using BaseTexture::BaseTexture;
};

class CubeTexture : public BaseTexture {
  public:
    static HRESULT create(unsigned edge, unsigned levels, DWORD usage, Format format, Pool pool,
                          CubeTexture** out);

    HRESULT GetLevelDesc(unsigned level, SurfaceDesc* desc) const;
    HRESULT LockRect(CubeFace face, unsigned level, LockedRect* locked, const Rect* rect, DWORD flags);
    HRESULT UnlockRect(CubeFace face, unsigned level);
    HRESULT GetCubeMapSurface(CubeFace face, unsigned level, Surface** out);

  private:
    using BaseTexture::BaseTexture;
};

// One image: a level of a texture (what render targets are drawn into), a depth surface, a surface in
// memory that render-target contents are read back into, or the device's back buffer.
class Surface : public Resource {
  public:
    enum class Kind { TextureLevel, DepthStencil, Offscreen, BackBuffer };

    static HRESULT createDepthStencil(unsigned width, unsigned height, Format format, Surface** out);
    static HRESULT createOffscreen(unsigned width, unsigned height, Format format, Surface** out);
    static Surface* ofTexture(BaseTexture* texture, unsigned face, unsigned level);
    static Surface* backBuffer(unsigned width, unsigned height, Format format);

    HRESULT GetDesc(SurfaceDesc* desc) const;
    // Offscreen surfaces only.
    HRESULT LockRect(LockedRect* locked, const Rect* rect, DWORD flags);
    HRESULT UnlockRect();

    Kind kind() const { return surfaceKind; }
    BaseTexture* texture() const { return owner; }
    unsigned face() const { return faceIndex; }
    unsigned level() const { return levelIndex; }
    unsigned width() const { return w; }
    unsigned height() const { return h; }
    Format format() const { return fmt; }
    // Context thread only: the GL texture of a depth surface, made when missing.
    unsigned glDepthName();
    std::vector<std::uint8_t>& memory() { return bytes; }

    // An asynchronous read-back into this memory surface (Device::BeginRenderTargetData): its pixel-pack
    // buffer and the fence that tells when the GPU has written it.
    struct PendingRead {
        unsigned buffer = 0;
        void* fence = nullptr;
        std::uint64_t epoch = 0;
    };
    PendingRead pendingRead;

  private:
    Surface(Kind kind, unsigned width, unsigned height, Format format);
    ~Surface() override;

    Kind surfaceKind;
    unsigned w, h;
    Format fmt;
    BaseTexture* owner = nullptr;
    unsigned faceIndex = 0;
    unsigned levelIndex = 0;
    unsigned depthName = 0;
    std::uint64_t nameEpoch = 0;
    std::vector<std::uint8_t> bytes;
};

// How many levels a full chain of this size has.
unsigned fullChainLevels(unsigned width, unsigned height);

} // namespace plat::gfx
