// GL names and formats: deletion on the context thread and the mapping of the device's texel formats.
#include <SDL2/SDL.h>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/base/Log.h"
#include "platform/gfx/GlInternal.h"
#include "platform/gfx/Resource.h"

namespace plat::gfx {

// Every 32-bit format, whether colour, float or depth, gives 4 bytes; R8G8B8 gives 3 and the
// 16-bit packed formats and D16 give 2. Block-compressed and unlisted formats fall to the default
// of 0, so callers must check isCompressed before multiplying by this.
unsigned bytesPerTexel(Format f) {
    switch (f) {
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
    case FMT_A8B8G8R8:
    case FMT_R32F:
    case FMT_G16R16F:
    case FMT_D32:
    case FMT_D24S8:
    case FMT_D24X8:
        return 4;
    case FMT_R8G8B8:
        return 3;
    case FMT_R5G6B5:
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
    case FMT_A4R4G4B4:
    case FMT_A8L8:
    case FMT_R16F:
    case FMT_D16:
        return 2;
    case FMT_A8:
    case FMT_L8:
        return 1;
    case FMT_G32R32F:
    case FMT_A16B16G16R16F:
        return 8;
    case FMT_A32B32G32R32F:
        return 16;
    default:
        return 0;
    }
}

// Only these five codes count as block-compressed; on them rowPitchOf and rowCountOf switch from
// texels to 4 x 4 blocks.
bool isCompressed(Format f) {
    return f == FMT_DXT1 || f == FMT_DXT2 || f == FMT_DXT3 || f == FMT_DXT4 || f == FMT_DXT5;
}

// D24S8 is included, so a true result does not rule out stencil bits in the format.
bool isDepthFormat(Format f) {
    return f == FMT_D16 || f == FMT_D24S8 || f == FMT_D24X8 || f == FMT_D32;
}

// DXT1 and the X-prefixed formats return false here; the X formats match texelFormatOf, whose
// swizzle makes their alpha read as 1.
bool formatHasAlpha(Format f) {
    switch (f) {
    case FMT_A8R8G8B8:
    case FMT_A1R5G5B5:
    case FMT_A4R4G4B4:
    case FMT_A8:
    case FMT_A8L8:
    case FMT_A8B8G8R8:
    case FMT_DXT2:
    case FMT_DXT3:
    case FMT_DXT4:
    case FMT_DXT5:
    case FMT_A16B16G16R16F:
    case FMT_A32B32G32R32F:
        return true;
    default:
        return false;
    }
}

// Compressed rows are rows of 4 x 4 blocks of 8 bytes for DXT1 or 16 bytes for the others, with
// width rounded up to whole blocks: width 10 gives 3 blocks, 24 bytes in DXT1 or 48 in DXT5. Other
// formats take width times bytesPerTexel, so an unknown format gives 0.
unsigned rowPitchOf(Format f, unsigned width) {
    if (isCompressed(f)) return ((width + 3) / 4) * (f == FMT_DXT1 ? 8u : 16u);
    return width * bytesPerTexel(f);
}

// Height 10 in a compressed format gives 3 block rows. With rowPitchOf this gives a level's byte
// size, e.g. 10 x 10 DXT5 is 48 x 3 = 144 bytes.
unsigned rowCountOf(Format f, unsigned height) {
    return isCompressed(f) ? (height + 3) / 4 : height;
}

namespace gl {

namespace {
// Guards pending; pendingAny lets drainDeletions skip taking this lock when nothing is queued.
std::mutex pendingMutex;
struct PendingName {
    NameKind kind;
    unsigned name;
    // The epoch the name was made in; drainDeletions drops the entry without a GL call if the
    // epoch has moved on.
    std::uint64_t epoch;
};
std::vector<PendingName> pending;
// Starts at 1 and only grows, so the first beginEpoch returns 2 and an old epoch value never comes
// back.
std::atomic<std::uint64_t> epochCounter{1};
// Counts every deleteNow call, immediate or drained from the queue.
std::atomic<std::uint64_t> deletions{0};
std::atomic<bool> pendingAny{false};
// newSerial pre-increments, so the first serial it hands out is 17 and values up to 16 never come
// from it.
std::atomic<std::uint64_t> serialCounter{16}; // the first few are the device's own
// Guards retired; retiredAny is the lock-free hint takeRetiredSerials reads first.
std::mutex retiredMutex;
std::vector<std::uint64_t> retired;
std::atomic<bool> retiredAny{false};

// Issues GL calls directly, so it needs a current context. Programs are deleted by value through
// glDeleteProgram, the other kinds through the plural delete calls with a count of 1.
void deleteNow(NameKind kind, GLuint name) {
    ++deletions;
    switch (kind) {
    case NameKind::Texture:
        glDeleteTextures(1, &name);
        break;
    case NameKind::Buffer:
        glDeleteBuffers(1, &name);
        break;
    case NameKind::Framebuffer:
        glDeleteFramebuffers(1, &name);
        break;
    case NameKind::Program:
        glDeleteProgram(name);
        break;
    case NameKind::Query:
        glDeleteQueries(1, &name);
        break;
    case NameKind::VertexArray:
        glDeleteVertexArrays(1, &name);
        break;
    }
}
} // namespace

// SDL reports the context current on the calling thread, so this is true on any thread with some
// GL context current.
bool onContextThread() {
    return SDL_GL_GetCurrentContext() != nullptr;
}

std::uint64_t currentEpoch() {
    return epochCounter.load();
}
// Returns the new epoch; from then on deleteName and drainDeletions ignore names tagged with an
// earlier one.
std::uint64_t beginEpoch() {
    return ++epochCounter;
}

void deleteName(NameKind kind, unsigned name, std::uint64_t epoch) {
    // Name 0 is GL's null object, so there is nothing to delete.
    if (name == 0 || epoch != currentEpoch()) return; // a context that is gone took its names with it
    if (onContextThread()) {
        deleteNow(kind, name);
        return;
    }
    // Off the context thread the name waits in pending until drainDeletions runs with the context
    // current.
    std::lock_guard<std::mutex> lock(pendingMutex);
    pending.push_back({kind, name, epoch});
    pendingAny = true;
}

void drainDeletions() {
    // A relaxed read can miss a name queued just now; it is not lost, since pendingAny stays set
    // and the next call picks it up.
    if (!pendingAny.load(std::memory_order_relaxed)) return;
    std::vector<PendingName> todo;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        // Swapping the list out under the lock keeps the GL calls outside it, so other threads can
        // keep queuing while this one deletes.
        todo.swap(pending);
        pendingAny = false;
    }
    // Entries queued before a beginEpoch no longer match and are dropped without GL calls.
    const std::uint64_t now = currentEpoch();
    for (const auto& p : todo)
        if (p.epoch == now) deleteNow(p.kind, p.name);
}

namespace {
// Only checkErrors adds to this, so without TESSARIN_GL_CHECKS errorsFound stays 0.
std::atomic<std::uint64_t> errorCounter{0};
}

std::uint64_t errorsFound() {
    return errorCounter.load();
}

#ifdef TESSARIN_GL_CHECKS
// Logs and counts each error pending on the current context and returns how many were found, 0
// when none. The cap of 16 bounds the loop however many errors glGetError keeps reporting.
unsigned checkErrors(const char* call) {
    unsigned found = 0;
    // A context keeps several error flags; each glGetError clears one.
    for (GLenum e = glGetError(); e != GL_NO_ERROR && found < 16; e = glGetError()) {
        const char* what = e == GL_INVALID_ENUM                    ? "GL_INVALID_ENUM"
                           : e == GL_INVALID_VALUE                 ? "GL_INVALID_VALUE"
                           : e == GL_INVALID_OPERATION             ? "GL_INVALID_OPERATION"
                           : e == GL_INVALID_FRAMEBUFFER_OPERATION ? "GL_INVALID_FRAMEBUFFER_OPERATION"
                           : e == GL_OUT_OF_MEMORY                 ? "GL_OUT_OF_MEMORY"
                                                                   : "unknown";
        plat::logLine("graphics: GL error %s (0x%04x) in %s", what, unsigned(e), call);
        ++found;
    }
    errorCounter += found;
    return found;
}
#endif

std::uint64_t deletionCount() {
    return deletions.load(std::memory_order_relaxed);
}

std::uint64_t newSerial() {
    return ++serialCounter;
}

// Any thread may call this; the serial is only recorded here, and the device learns of it through
// takeRetiredSerials.
void retireSerial(std::uint64_t serial) {
    std::lock_guard<std::mutex> lock(retiredMutex);
    retired.push_back(serial);
    retiredAny = true;
}

// The relaxed flag check keeps the common empty case lock-free. Whatever out held before is
// discarded: the swap moves it into retired, which is then cleared.
bool takeRetiredSerials(std::vector<std::uint64_t>& out) {
    if (!retiredAny.load(std::memory_order_relaxed)) return false;
    std::lock_guard<std::mutex> lock(retiredMutex);
    out.swap(retired);
    retired.clear();
    retiredAny = false;
    return !out.empty();
}

// ok is false only for formats with no case, and then the other fields must not be used.
TexelFormat texelFormatOf(Format f) {
    TexelFormat t;
    t.ok = true;
    auto sw = [&](GLint r, GLint g, GLint b, GLint a) {
        t.swizzle[0] = r;
        t.swizzle[1] = g;
        t.swizzle[2] = b;
        t.swizzle[3] = a;
    };
    switch (f) {
    case FMT_A8R8G8B8:
        // Each texel is uploaded as bytes in B, G, R, A order into an RGBA8 texture.
        t = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
        break;
    case FMT_X8R8G8B8:
        t = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
        // The fourth byte is still uploaded, but the swizzle makes sampled alpha always 1.
        t.swizzle[3] = GL_ONE;
        break;
    case FMT_A8B8G8R8:
        t = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        break;
    case FMT_R8G8B8:
        t = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE};
        break;
    case FMT_R5G6B5:
        t = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        break;
    case FMT_X1R5G5B5:
        t = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        // As with X8R8G8B8, the unused top bit is uploaded and the swizzle forces alpha to 1.
        t.swizzle[3] = GL_ONE;
        break;
    case FMT_A1R5G5B5:
        t = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        break;
    case FMT_A4R4G4B4:
        t = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
        break;
    case FMT_A8:
        t = {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        // One byte per texel stored in red; the swizzle moves it to alpha and zeroes colour, so a
        // texel samples as (0, 0, 0, a).
        sw(GL_ZERO, GL_ZERO, GL_ZERO, GL_RED);
        break;
    case FMT_L8:
        t = {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        // Luminance is copied to r, g and b, with alpha 1.
        sw(GL_RED, GL_RED, GL_RED, GL_ONE);
        break;
    case FMT_A8L8:
        t = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
        // Two bytes per texel: the first, stored in red, becomes colour; the second, in green,
        // becomes alpha.
        sw(GL_RED, GL_RED, GL_RED, GL_GREEN);
        break;
    // One-channel float formats read as (r, 1, 1, 1), as the engine's shaders expect.
    case FMT_R16F:
        t = {GL_R16F, GL_RED, GL_HALF_FLOAT};
        sw(GL_RED, GL_ONE, GL_ONE, GL_ONE);
        break;
    case FMT_R32F:
        t = {GL_R32F, GL_RED, GL_FLOAT};
        sw(GL_RED, GL_ONE, GL_ONE, GL_ONE);
        break;
    case FMT_G16R16F:
        t = {GL_RG16F, GL_RG, GL_HALF_FLOAT};
        // Blue and alpha read as 1, in line with the one-channel float rule above.
        sw(GL_RED, GL_GREEN, GL_ONE, GL_ONE);
        break;
    case FMT_G32R32F:
        t = {GL_RG32F, GL_RG, GL_FLOAT};
        sw(GL_RED, GL_GREEN, GL_ONE, GL_ONE);
        break;
    case FMT_A16B16G16R16F:
        t = {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
        break;
    case FMT_A32B32G32R32F:
        t = {GL_RGBA32F, GL_RGBA, GL_FLOAT};
        break;
    case FMT_DXT1:
        // Compressed formats set only the internal format; upload format and type are 0.
        t = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0};
        break;
    case FMT_DXT2:
    // DXT2 shares the DXT3 GL format and DXT4 the DXT5 one, so the mapping does not tell them
    // apart.
    case FMT_DXT3:
        t = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0};
        break;
    case FMT_DXT4:
    case FMT_DXT5:
        t = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0};
        break;
    case FMT_D16:
        t = {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
        break;
    case FMT_D24X8:
        t = {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT};
        break;
    case FMT_D24S8:
        t = {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
        break;
    case FMT_D32:
        // D32 becomes a 32-bit float depth texture uploaded as floats.
        t = {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT};
        break;
    default:
        t.ok = false;
        return t;
    }
    // Every case that breaks out of the switch reaches here, so ok is true for each listed format.
    t.ok = true;
    return t;
}

} // namespace gl
} // namespace plat::gfx
