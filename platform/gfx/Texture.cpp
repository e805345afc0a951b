// Textures and surfaces: texels kept in memory, uploaded on the context thread at first use after a change.
#include "platform/gfx/Texture.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/GlInternal.h"

namespace plat::gfx {

// Counts the halvings of the larger side until it reaches 1, plus one for the base level. For
// example, 300×200 halves 300→150→75→37→18→9→4→2→1, which is eight steps and gives 9 levels; 1×1
// gives 1.
unsigned fullChainLevels(unsigned width, unsigned height) {
    unsigned n = 1;
    unsigned s = std::max(width, height);
    while (s > 1) {
        s >>= 1;
        ++n;
    }
    return n;
}

BaseTexture::BaseTexture(unsigned faces, unsigned w, unsigned h, unsigned levels, DWORD use, Format f, Pool p)
    : faceCount(faces), width(w), height(h), levelCount(levels), usage(use), format(f), pool(p) {
    // Render targets and depth textures keep no texel memory, so their levels vector stays empty
    // and levelData returns null for them. Other textures get one empty slot per face and level,
    // and each slot is filled only when levelData first asks for it.
    if (!isRenderTarget() && !isDepth()) this->levels.resize(std::size_t(faces) * levels);
}

BaseTexture::~BaseTexture() {
    gl::deleteName(gl::NameKind::Texture, name, nameEpoch);
}

// Each level halves the size and clamps at 1. A 300-wide texture is 37 wide at level 3, and at
// level 9 the shift gives 0, which becomes 1.
unsigned BaseTexture::levelWidth(unsigned level) const {
    return std::max(1u, width >> level);
}
unsigned BaseTexture::levelHeight(unsigned level) const {
    return std::max(1u, height >> level);
}

// Only sets flags here; the rebuild itself happens in upload on the context thread at the
// texture's next use.
void BaseTexture::GenerateMipSubLevels() {
    mipsRequested = true;
    dirty = true;
}

// Callers hold dataMutex. A level's buffer is allocated zero-filled on first request, sized as the
// row pitch times the row count for its format. Parts a caller never writes therefore upload as
// zeros.
std::vector<std::uint8_t>* BaseTexture::levelData(unsigned face, unsigned level) {
    if (face >= faceCount || level >= levelCount || levels.empty()) return nullptr;
    auto& v = levels[std::size_t(face) * levelCount + level];
    if (v.empty())
        v.assign(std::size_t(rowPitchOf(format, levelWidth(level))) * rowCountOf(format, levelHeight(level)),
                 0);
    return &v;
}

HRESULT BaseTexture::lockLevel(unsigned face, unsigned level, LockedRect* locked, const Rect* rect,
                               DWORD flags) {
    if (!locked || level >= levelCount || face >= faceCount) return D3DERR_INVALIDCALL;
    if (isRenderTarget() || isDepth()) return D3DERR_INVALIDCALL; // drawn by the device, not by the CPU
    std::lock_guard<std::mutex> lock(dataMutex);
    // There is one lock bit per level, shared by all faces, so a level locked on one cube face
    // cannot be locked on another until it is unlocked. Levels from 32 up have no bit; create caps
    // a chain at 15 levels for sides up to 16384.
    if (level < 32 && (lockedMask & (1u << level))) return D3DERR_INVALIDCALL;
    auto* data = levelData(face, level);
    if (!data) return D3DERR_INVALIDCALL;
    const unsigned pitch = rowPitchOf(format, levelWidth(level));
    std::size_t offset = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > std::int32_t(levelWidth(level)) ||
            rect->bottom > std::int32_t(levelHeight(level)) || rect->left >= rect->right ||
            rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        // Compressed formats are addressed in 4×4 blocks of 8 bytes (DXT1) or 16 bytes. For
        // example, a DXT1 rect at left 8, top 4 starts one block row down and two blocks in: pitch
        // + 16.
        if (isCompressed(format))
            offset = std::size_t(rect->top / 4) * pitch +
                     std::size_t(rect->left / 4) * (format == FMT_DXT1 ? 8 : 16);
        else
            offset = std::size_t(rect->top) * pitch + std::size_t(rect->left) * bytesPerTexel(format);
    }
    locked->Pitch = int(pitch);
    locked->pBits = data->data() + offset;
    if (level < 32) lockedMask |= 1u << level;
    // Only a writable lock records the level in writeMask, so a read-only lock and unlock leave
    // the texture clean and cause no upload.
    if (!(flags & LOCK_READONLY)) writeMask |= level < 32 ? 1u << level : 0u;
    return S_OK;
}

// Clears the level's bit whatever face is given, because the lock bit is shared by all faces of
// that level.
HRESULT BaseTexture::unlockLevel(unsigned face, unsigned level) {
    if (level >= levelCount || face >= faceCount) return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(dataMutex);
    if (level < 32) {
        if (!(lockedMask & (1u << level))) return D3DERR_INVALIDCALL;
        lockedMask &= ~(1u << level);
        // The texels count as changed only once the writer has let go of them.
        if (writeMask & (1u << level)) dirty = true;
        writeMask &= ~(1u << level);
    }
    return S_OK;
}

// A name is reused only while its epoch matches the current one. Otherwise a new texture is made
// and dirty is set, so the in-memory texels are sent again into it.
unsigned BaseTexture::glName() {
    if (name && nameEpoch == gl::currentEpoch()) return name;
    name = 0; // none yet, or made under a device that is gone
    dirty = true;
    const GLenum target = isCube() ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    const gl::TexelFormat tf = gl::texelFormatOf(format);
    // When the format has no GL form, no name is made and 0 is returned, so prepareForUse returns
    // 0 too.
    if (!tf.ok) return 0;
    glCreateTextures(target, 1, &name);
    if (!name) return 0;
    nameEpoch = gl::currentEpoch();
    // Immutable storage for every level at once. On a cube-map target this one call allocates all
    // six faces.
    glTextureStorage2D(name, GLsizei(levelCount), tf.internalFormat, GLsizei(width), GLsizei(height));
    glTextureParameteriv(name, GL_TEXTURE_SWIZZLE_RGBA, tf.swizzle);
    // Stops sampling at the last level that storage was made for.
    glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, GLint(levelCount - 1));
    if (isDepth()) glTextureParameteri(name, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    return name;
}

void BaseTexture::upload() {
    const gl::TexelFormat tf = gl::texelFormatOf(format);
    std::lock_guard<std::mutex> lock(dataMutex);
    // dirty stays true, so the next prepareForUse tries again once the level is unlocked.
    if (lockedMask) return; // a writer is busy: the texture is sent at a later use
    dirty = false;
    // Memory rows are read as tightly packed: no row alignment and no separate row length.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // With a chain to rebuild only level 0 is sent.
    const bool buildChain = mipsRequested.exchange(false) || (usage & USAGE_AUTOGENMIPMAP);
    const unsigned sendLevels = buildChain ? 1 : levelCount;
    for (unsigned face = 0; face < faceCount; ++face) {
        for (unsigned level = 0; level < sendLevels; ++level) {
            const auto& data = levels[std::size_t(face) * levelCount + level];
            // Levels that were never locked have no memory and are skipped, so their GL contents
            // stay as they are.
            if (data.empty()) continue;
            const GLsizei w = GLsizei(levelWidth(level)), h = GLsizei(levelHeight(level));
            // A zero client format from texelFormatOf takes the compressed path. Cube faces go in
            // as layer z = face, and flat textures use layer 0.
            if (tf.format == 0) {
                glCompressedTextureSubImage3D(name, GLint(level), 0, 0, GLint(face), w, h, 1,
                                              tf.internalFormat, GLsizei(data.size()), data.data());
            } else if (isCube()) {
                glTextureSubImage3D(name, GLint(level), 0, 0, GLint(face), w, h, 1, tf.format, tf.type,
                                    data.data());
            } else {
                glTextureSubImage2D(name, GLint(level), 0, 0, w, h, tf.format, tf.type, data.data());
            }
        }
    }
    // A one-level texture has no chain to build, so it skips the generate call even when one was
    // requested.
    if (buildChain && levelCount > 1) glGenerateTextureMipmap(name);
}

// Render targets and depth textures are drawn by the GPU, so they are never uploaded. Their chain
// is rebuilt only after markRendered has set mipsStale.
unsigned BaseTexture::prepareForUse() {
    if (!glName()) return 0;
    if (isRenderTarget() || isDepth()) {
        if (mipsStale) {
            glGenerateTextureMipmap(name);
            mipsStale = false;
        }
        return name;
    }
    if (dirty) upload();
    return name;
}

HRESULT Texture::create(unsigned w, unsigned h, unsigned levels, DWORD usage, Format format, Pool pool,
                        Texture** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // A zero side or a side above 16384 is refused before any format check.
    if (w == 0 || h == 0 || w > 16384 || h > 16384) return D3DERR_INVALIDCALL;
    if (!gl::texelFormatOf(format).ok) return D3DERR_NOTAVAILABLE;
    // Render targets may not use compressed or depth formats, and depth usage requires a depth
    // format.
    if ((usage & USAGE_RENDERTARGET) && (isCompressed(format) || isDepthFormat(format)))
        return D3DERR_INVALIDCALL;
    if ((usage & USAGE_DEPTHSTENCIL) && !isDepthFormat(format)) return D3DERR_INVALIDCALL;
    const unsigned full = fullChainLevels(w, h);
    // A count of 0, or one longer than the size allows, becomes the full chain. For example, a
    // 256×64 texture asking for 12 levels gets 9.
    if (levels == 0 || levels > full) levels = full;
    // GPU-drawn textures always go to the default pool, whatever pool was asked for.
    if (usage & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL)) pool = POOL_DEFAULT;
    *out = new Texture(1, w, h, levels, usage, format, pool);
    return S_OK;
}

HRESULT Texture::GetLevelDesc(unsigned level, SurfaceDesc* desc) const {
    if (!desc || level >= levelCount) return D3DERR_INVALIDCALL;
    *desc = SurfaceDesc{};
    desc->format = format;
    desc->width = levelWidth(level);
    desc->height = levelHeight(level);
    return S_OK;
}

HRESULT Texture::LockRect(unsigned level, LockedRect* locked, const Rect* rect, DWORD flags) {
    return lockLevel(0, level, locked, rect, flags);
}

HRESULT Texture::UnlockRect(unsigned level) {
    return unlockLevel(0, level);
}

HRESULT Texture::GetSurfaceLevel(unsigned level, Surface** out) {
    if (!out || level >= levelCount) return D3DERR_INVALIDCALL;
    *out = Surface::ofTexture(this, 0, level);
    return S_OK;
}

HRESULT CubeTexture::create(unsigned edge, unsigned levels, DWORD usage, Format format, Pool pool,
                            CubeTexture** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (edge == 0 || edge > 16384) return D3DERR_INVALIDCALL;
    // Cube textures refuse depth formats with NOTAVAILABLE rather than INVALIDCALL.
    if (!gl::texelFormatOf(format).ok || isDepthFormat(format)) return D3DERR_NOTAVAILABLE;
    const unsigned full = fullChainLevels(edge, edge);
    if (levels == 0 || levels > full) levels = full;
    *out = new CubeTexture(6, edge, edge, levels, usage, format, pool);
    return S_OK;
}

HRESULT CubeTexture::GetLevelDesc(unsigned level, SurfaceDesc* desc) const {
    if (!desc || level >= levelCount) return D3DERR_INVALIDCALL;
    *desc = SurfaceDesc{};
    desc->format = format;
    desc->width = levelWidth(level);
    desc->height = levelHeight(level);
    return S_OK;
}

HRESULT CubeTexture::LockRect(CubeFace face, unsigned level, LockedRect* locked, const Rect* rect,
                              DWORD flags) {
    return lockLevel(face, level, locked, rect, flags);
}

HRESULT CubeTexture::UnlockRect(CubeFace face, unsigned level) {
    return unlockLevel(face, level);
}

HRESULT CubeTexture::GetCubeMapSurface(CubeFace face, unsigned level, Surface** out) {
    // Face numbers above five are refused here, before the Surface is made.
    if (!out || level >= levelCount || unsigned(face) >= 6) return D3DERR_INVALIDCALL;
    *out = Surface::ofTexture(this, face, level);
    return S_OK;
}

Surface::Surface(Kind k, unsigned width, unsigned height, Format f)
    : surfaceKind(k), w(width), h(height), fmt(f) {}

Surface::~Surface() {
    // Gives back the reference that ofTexture took on the texture.
    if (owner) owner->Release();
    gl::deleteName(gl::NameKind::Texture, depthName, nameEpoch);
    gl::deleteName(gl::NameKind::Buffer, pendingRead.buffer, pendingRead.epoch);
    // A fence left by a read nobody polled goes with the context when this is not its thread.
    if (pendingRead.fence && pendingRead.epoch == gl::currentEpoch() && gl::onContextThread())
        glDeleteSync(static_cast<GLsync>(pendingRead.fence));
}

HRESULT Surface::createDepthStencil(unsigned width, unsigned height, Format format, Surface** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!isDepthFormat(format) || width == 0 || height == 0 || width > 16384 || height > 16384)
        return D3DERR_INVALIDCALL;
    *out = new Surface(Kind::DepthStencil, width, height, format);
    return S_OK;
}

HRESULT Surface::createOffscreen(unsigned width, unsigned height, Format format, Surface** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // The memory size is width × height × bytesPerTexel, so a format for which that gives 0 is
    // refused.
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || bytesPerTexel(format) == 0)
        return D3DERR_INVALIDCALL;
    auto* s = new Surface(Kind::Offscreen, width, height, format);
    // Tightly packed rows. For example, 640×480 at 4 bytes per texel is 1,228,800 zero bytes.
    s->bytes.assign(std::size_t(width) * height * bytesPerTexel(format), 0);
    *out = s;
    return S_OK;
}

// The surface copies the level's size and the texture's format. The AddRef keeps the texture alive
// for as long as the surface lives.
Surface* Surface::ofTexture(BaseTexture* texture, unsigned face, unsigned level) {
    auto* s = new Surface(Kind::TextureLevel, texture->levelWidth(level), texture->levelHeight(level),
                          texture->GetFormat());
    texture->AddRef();
    s->owner = texture;
    s->faceIndex = face;
    s->levelIndex = level;
    return s;
}

Surface* Surface::backBuffer(unsigned width, unsigned height, Format format) {
    return new Surface(Kind::BackBuffer, width, height, format);
}

HRESULT Surface::GetDesc(SurfaceDesc* desc) const {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = SurfaceDesc{};
    desc->format = fmt;
    desc->width = w;
    desc->height = h;
    return S_OK;
}

HRESULT Surface::LockRect(LockedRect* locked, const Rect* rect, DWORD) {
    // Only offscreen surfaces have CPU memory. Other kinds refuse the lock whatever the flags are.
    if (!locked || surfaceKind != Kind::Offscreen) return D3DERR_INVALIDCALL;
    const unsigned bpp = bytesPerTexel(fmt);
    std::size_t offset = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > std::int32_t(w) ||
            rect->bottom > std::int32_t(h))
            return D3DERR_INVALIDCALL;
        // The pitch is exactly w × bpp because the memory has no row padding. The flags are
        // ignored.
        offset = std::size_t(rect->top) * w * bpp + std::size_t(rect->left) * bpp;
    }
    locked->Pitch = int(w * bpp);
    locked->pBits = bytes.data() + offset;
    return S_OK;
}

HRESULT Surface::UnlockRect() {
    // Offscreen memory has nothing to upload, so unlocking only checks the kind.
    return surfaceKind == Kind::Offscreen ? S_OK : D3DERR_INVALIDCALL;
}

unsigned Surface::glDepthName() {
    // Returns the existing name, or 0 for surfaces that are not depth surfaces. A depth surface
    // gets a single-level texture the first time it is asked.
    if (depthName || surfaceKind != Kind::DepthStencil) return depthName;
    const gl::TexelFormat tf = gl::texelFormatOf(fmt);
    glCreateTextures(GL_TEXTURE_2D, 1, &depthName);
    nameEpoch = gl::currentEpoch();
    glTextureStorage2D(depthName, 1, tf.internalFormat, GLsizei(w), GLsizei(h));
    return depthName;
}

} // namespace plat::gfx
