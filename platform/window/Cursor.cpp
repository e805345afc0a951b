// Cursor file readers (every count and offset is checked against the file before use) and SDL cursors.
#include "platform/window/Cursor.h"

#include "platform/base/Clock.h"
#include "platform/window/Window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace plat::window {

namespace {

// Reads a little-endian 16-bit value. Every caller checks beforehand that at + 1 lies inside b.
std::uint16_t u16(std::string_view b, std::size_t at) {
    return std::uint16_t(std::uint8_t(b[at]) | (std::uint8_t(b[at + 1]) << 8));
}
// Reads four bytes as a little-endian value. Each byte goes through uint8_t first, so a negative
// char cannot smear sign bits into the higher bytes.
std::uint32_t u32(std::string_view b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | (std::uint32_t(std::uint8_t(b[at + 1])) << 8) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 16) | (std::uint32_t(std::uint8_t(b[at + 3])) << 24);
}

// A device-independent bitmap of an icon entry: header, palette, colour rows, then the 1-bit mask rows;
// rows run from the bottom up and are padded to 4 bytes.
bool readDib(std::string_view dib, CursorImage& out, std::string& error) {
    // The 8-byte minimum and the 4-byte signature test let PNG-coded entries fail with their own
    // message rather than as a bad header.
    if (dib.size() >= 8 && std::memcmp(dib.data(), "\x89PNG", 4) == 0) {
        error = "PNG pictures in cursor files are not supported";
        return false;
    }
    if (dib.size() < 40) {
        error = "picture header cut short";
        return false;
    }
    // These are the standard bitmap info header fields at fixed offsets: header size 0, width 4,
    // height 8, bit count 14, compression 16, colours used 32.
    const std::uint32_t headerSize = u32(dib, 0);
    const std::int32_t width = std::int32_t(u32(dib, 4));
    // The height counts colour rows plus mask rows, so it must be even and is halved below. For
    // example, 64 means a 32-row picture.
    const std::int32_t height2 = std::int32_t(u32(dib, 8));
    const std::uint16_t bits = u16(dib, 14);
    const std::uint32_t compression = u32(dib, 16);
    std::uint32_t colorsUsed = u32(dib, 32);
    if (headerSize < 40 || headerSize > dib.size()) {
        error = "bad picture header size";
        return false;
    }
    // The caps keep every later size and offset product small enough not to wrap.
    if (width <= 0 || width > 256 || height2 <= 0 || height2 > 512 || height2 % 2) {
        error = "bad picture size";
        return false;
    }
    if (compression != 0) {
        error = "compressed pictures are not supported";
        return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
        error = "unsupported colour depth";
        return false;
    }
    const int height = height2 / 2;
    std::size_t paletteSize = 0;
    if (bits <= 8) {
        // A colour count of zero, or more than the depth allows, falls back to the full table. For
        // example, 4 bits gives 16 entries.
        if (colorsUsed == 0 || colorsUsed > (1u << bits)) colorsUsed = 1u << bits;
        paletteSize = colorsUsed;
    }
    const std::size_t paletteAt = headerSize;
    const std::size_t colorAt = paletteAt + paletteSize * 4;
    // Rows are padded to whole 32-bit words. A 24-pixel row at 4 bits is (96 + 31) / 32 * 4 = 12
    // bytes, and its 1-bit mask row is (24 + 31) / 32 * 4 = 4 bytes.
    const std::size_t colorStride = ((std::size_t(width) * bits + 31) / 32) * 4;
    const std::size_t maskStride = ((std::size_t(width) + 31) / 32) * 4;
    const std::size_t maskAt = colorAt + colorStride * std::size_t(height);
    // A missing or short mask is tolerated and simply gives no transparency. Only the palette and
    // colour rows must fit.
    const bool hasMask = maskAt + maskStride * std::size_t(height) <= dib.size();
    // The palette starts after a header already checked to fit, and colorAt <= maskAt. This one
    // test therefore covers both the palette and every colour row.
    if (maskAt > dib.size()) {
        error = "picture data cut short";
        return false;
    }
    out.width = width;
    out.height = height;
    out.pixels.assign(std::size_t(width) * std::size_t(height), 0);
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up, so output row y reads stored row height - 1 - y.
        const std::size_t row = colorAt + colorStride * std::size_t(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            std::uint32_t argb = 0;
            if (bits == 32) {
                // 32-bit pixels are stored B, G, R, A, so a little-endian read already yields
                // ARGB. Any nonzero alpha means the picture carries its own transparency.
                argb = u32(dib, row + std::size_t(x) * 4);
                if (argb >> 24) anyAlpha = true;
            } else if (bits == 24) {
                const std::size_t p = row + std::size_t(x) * 3;
                // 24-bit pixels are stored B, G, R and are made fully opaque.
                argb = 0xFF000000u | (std::uint32_t(std::uint8_t(dib[p + 2])) << 16) |
                       (std::uint32_t(std::uint8_t(dib[p + 1])) << 8) | std::uint8_t(dib[p]);
            } else {
                // Indices are packed from the most significant bit. With 4 bits and x = 3: bitPos
                // 12, byte 1, shift 8 - 4 - 4 = 0, so the low nibble is used.
                const std::size_t bitPos = std::size_t(x) * bits;
                const std::uint8_t byte = std::uint8_t(dib[row + bitPos / 8]);
                const unsigned index = (byte >> (8 - bits - bitPos % 8)) & ((1u << bits) - 1);
                // A palette entry is B, G, R and a spare byte, which is dropped. An index past the
                // palette gives opaque black.
                argb = index < paletteSize ? (0xFF000000u | (u32(dib, paletteAt + index * 4) & 0xFFFFFFu))
                                           : 0xFF000000u;
            }
            out.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = argb;
        }
    }
    // Pictures without alpha take their transparency from the mask (a set bit is transparent).
    if (!(bits == 32 && anyAlpha)) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint32_t& p = out.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
                bool transparent = false;
                if (hasMask) {
                    const std::size_t row = maskAt + maskStride * std::size_t(height - 1 - y);
                    transparent = (std::uint8_t(dib[row + std::size_t(x) / 8]) >> (7 - x % 8)) & 1;
                }
                // Transparent pixels become 0. All others are forced opaque, which also overrides
                // any stray alpha in 32-bit pictures without alpha.
                p = transparent ? 0 : (p | 0xFF000000u);
            }
        }
    }
    return true;
}

} // namespace

// Decodes a single entry from an icon or cursor directory: the one nearest wantedSize.
bool readCursorFile(std::string_view bytes, CursorImage& out, std::string& error, int wantedSize) {
    // The reset means a failed read leaves an empty image behind.
    out = {};
    if (bytes.size() < 6) {
        error = "file too short";
        return false;
    }
    // The 6-byte header holds a reserved zero, the type (1 icon, 2 cursor) and the entry count.
    const std::uint16_t type = u16(bytes, 2);
    const std::uint16_t count = u16(bytes, 4);
    if (u16(bytes, 0) != 0 || (type != 1 && type != 2)) {
        error = "not a cursor or icon file";
        return false;
    }
    // Each directory entry is 16 bytes following the 6-byte header. The whole table must fit
    // before any entry is read.
    if (count == 0 || 6 + std::size_t(count) * 16 > bytes.size()) {
        error = "picture count does not fit the file";
        return false;
    }
    int best = -1, bestScore = 0;
    for (int i = 0; i < count; ++i) {
        const std::size_t e = 6 + std::size_t(i) * 16;
        // A width byte of 0 stands for 256 pixels.
        const int w = std::uint8_t(bytes[e]) ? std::uint8_t(bytes[e]) : 256;
        const std::uint32_t size = u32(bytes, e + 8), offset = u32(bytes, e + 12);
        // An entry whose data lies outside the file, or is too small for a header, is skipped
        // rather than failing the file. The subtraction form cannot overflow.
        if (offset > bytes.size() || size > bytes.size() - offset || size < 40) continue;
        const int depth = std::uint8_t(bytes[e + 2]); // colour count, 0 for deep pictures
        // Closeness in width dominates and colour count breaks ties. Wanting 32: a true-colour
        // 32-pixel entry scores 256, a 16-colour one 16, and a true-colour 48-pixel one -16000 +
        // 256.
        const int score = -std::abs(w - wantedSize) * 1000 + (depth == 0 ? 256 : depth);
        // The strict comparison keeps the earliest entry on equal scores.
        if (best < 0 || score > bestScore) best = i, bestScore = score;
    }
    if (best < 0) {
        error = "no picture lies inside the file";
        return false;
    }
    const std::size_t e = 6 + std::size_t(best) * 16;
    const std::uint32_t size = u32(bytes, e + 8), offset = u32(bytes, e + 12);
    // The substr stays in range because the chosen entry passed the test at 240.
    if (!readDib(bytes.substr(offset, size), out, error)) return false;
    // Only cursor files keep a hotspot in the entry's bytes 4 and 6; icons leave it as the reset
    // left it. The hotspot is clamped to the decoded picture.
    if (type == 2) {
        out.hotX = std::min<int>(u16(bytes, e + 4), out.width - 1);
        out.hotY = std::min<int>(u16(bytes, e + 6), out.height - 1);
    }
    return true;
}

bool readAnimatedCursorFile(std::string_view bytes, CursorAnimation& out, std::string& error,
                            int wantedSize) {
    out = {};
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "ACON", 4) != 0) {
        error = "not a RIFF ACON file";
        return false;
    }
    // The RIFF size excludes its first 8 bytes. Walking to the smaller of that end and the file
    // end ignores trailing bytes and never reads past the data.
    const std::size_t end = std::min<std::size_t>(bytes.size(), std::size_t(u32(bytes, 4)) + 8);
    std::uint32_t frameCount = 0, stepCount = 0, rate = 0, flags = 0;
    bool haveHeader = false;
    std::vector<std::uint32_t> rates, sequence;
    std::vector<std::string_view> icons;
    std::size_t at = 12;
    while (at + 8 <= end) {
        const std::string_view id = bytes.substr(at, 4);
        const std::uint32_t size = u32(bytes, at + 4);
        const std::size_t body = at + 8;
        // Written as a subtraction so a huge size cannot wrap the sum.
        if (size > end - body) {
            error = "chunk runs past the end of the file";
            return false;
        }
        if (id == "anih") {
            if (size < 36) {
                error = "animation header cut short";
                return false;
            }
            // From the animation header this keeps the frame count, step count, default rate and
            // flags, at offsets 4, 8, 28 and 32.
            frameCount = u32(bytes, body + 4);
            stepCount = u32(bytes, body + 8);
            rate = u32(bytes, body + 28);
            flags = u32(bytes, body + 32);
            haveHeader = true;
        } else if (id == "rate" || id == "seq ") {
            auto& list = id == "rate" ? rates : sequence;
            // Only whole 4-byte entries are read. Repeated chunks append to the same list.
            for (std::uint32_t i = 0; i + 4 <= size; i += 4)
                list.push_back(u32(bytes, body + i));
        } else if (id == "LIST" && size >= 4 && bytes.substr(body, 4) == "fram") {
            std::size_t f = body + 4;
            const std::size_t listEnd = body + size;
            while (f + 8 <= listEnd) {
                const std::uint32_t fsize = u32(bytes, f + 4);
                if (fsize > listEnd - (f + 8)) {
                    error = "frame runs past its list";
                    return false;
                }
                if (bytes.substr(f, 4) == "icon") icons.push_back(bytes.substr(f + 8, fsize));
                // Chunk bodies are padded to an even length, so an odd size skips one extra byte.
                f += 8 + fsize + (fsize & 1);
            }
        }
        at = body + size + (size & 1);
    }
    if (!haveHeader) {
        error = "no animation header";
        return false;
    }
    // Bit 0 of the flags marks frames stored as icon or cursor files, the only form decoded here.
    if (!(flags & 1)) {
        error = "raw frames are not supported";
        return false;
    }
    // Frames past frameCount are ignored, and the 1024 cap bounds the work.
    if (frameCount == 0 || frameCount > 1024 || icons.size() < frameCount) {
        error = "frame count does not match the frames in the file";
        return false;
    }
    // A missing or oversized step count falls back to one step per frame.
    if (stepCount == 0 || stepCount > 4096) stepCount = frameCount;
    for (std::uint32_t i = 0; i < frameCount; ++i) {
        CursorImage img;
        std::string why;
        // Each frame is a complete cursor file, and its entry is chosen at the same wanted size.
        if (!readCursorFile(icons[i], img, why, wantedSize)) {
            error = "frame " + std::to_string(i) + ": " + why;
            return false;
        }
        out.frames.push_back(std::move(img));
    }
    for (std::uint32_t s = 0; s < stepCount; ++s) {
        // Without a seq chunk, steps cycle through the frames in order.
        std::uint32_t frame = s < sequence.size() ? sequence[s] : s % frameCount;
        if (frame >= frameCount) {
            error = "sequence names a frame the file does not have";
            // The reset drops the frames already decoded, so a failure returns nothing partial.
            out = {};
            return false;
        }
        // A per-step rate overrides the header rate. Zero becomes one jiffy so every step lasts.
        std::uint32_t jiffies = s < rates.size() ? rates[s] : rate;
        // For example, 10 jiffies gives 10 * 1000 / 60 = 166 ms. The 6000 cap limits a step to
        // 100000 ms and keeps the product within int.
        if (jiffies == 0) jiffies = 1;
        // Rates count jiffies of 1/60 s.
        out.steps.push_back({int(frame), int(std::min<std::uint32_t>(jiffies, 6000) * 1000 / 60)});
    }
    return true;
}

// Nearest-neighbour scaling. Bad sizes or an unchanged size return a plain copy.
CursorImage scaleCursorImage(const CursorImage& image, int width, int height) {
    if (width <= 0 || height <= 0 || image.width <= 0 || image.height <= 0 ||
        (width == image.width && height == image.height))
        return image;
    CursorImage s;
    s.width = width;
    s.height = height;
    // The hotspot scales with the picture; for example, 10 at 32 pixels becomes 20 at 64.
    s.hotX = image.hotX * width / image.width;
    s.hotY = image.hotY * height / image.height;
    s.pixels.resize(std::size_t(width) * std::size_t(height));
    // Each target pixel takes source (x * iw / w, y * ih / h). For 32 to 64, x = 5 reads source
    // column 2.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            s.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                image.pixels[std::size_t(y * image.height / height) * std::size_t(image.width) +
                             std::size_t(x * image.width / width)];
    return s;
}

// ---- SDL cursors ----

namespace {
// Holds the Cursor last passed to setCursor. Its destructor clears this, so the pointer never
// outlives the object.
Cursor* current = nullptr;
// The time setCursor ran; animation steps are measured from here.
double animationStart = 0;

// The surface only wraps img's pixels without copying them. It is freed once SDL has built the
// cursor, and null is returned if either step fails.
void* makeSdlCursor(const CursorImage& img) {
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(img.pixels.data()), img.width,
                                           img.height, 32, img.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    SDL_Cursor* c = SDL_CreateColorCursor(s, img.hotX, img.hotY);
    SDL_FreeSurface(s);
    return c;
}
} // namespace

// Reads the whole file. A RIFF start means an animated cursor; anything else is read as an icon or
// cursor directory.
std::unique_ptr<Cursor> Cursor::fromFile(const std::string& path, int size, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "file not found";
        return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string bytes = ss.str();
    // With no size given, the entry nearest 32 pixels is chosen and its own size is kept.
    // Otherwise every frame is scaled to size by size.
    const int wanted = size > 0 ? size : 32;
    if (bytes.size() >= 4 && bytes.compare(0, 4, "RIFF") == 0) {
        CursorAnimation a;
        if (!readAnimatedCursorFile(bytes, a, error, wanted)) return nullptr;
        if (size > 0)
            for (auto& f : a.frames)
                f = scaleCursorImage(f, size, size);
        auto c = fromAnimation(a);
        if (!c) error = "no display for cursors";
        return c;
    }
    CursorImage img;
    if (!readCursorFile(bytes, img, error, wanted)) return nullptr;
    if (size > 0) img = scaleCursorImage(img, size, size);
    auto c = fromImage(img);
    if (!c) error = "no display for cursors";
    return c;
}

// Wraps a still picture as a one-frame animation with a single zero-length step.
std::unique_ptr<Cursor> Cursor::fromImage(const CursorImage& image) {
    CursorAnimation a;
    a.frames.push_back(image);
    a.steps.push_back({0, 0});
    return fromAnimation(a);
}

std::unique_ptr<Cursor> Cursor::fromAnimation(const CursorAnimation& animation) {
    // Returns null without a video system or frames, and fromFile reports that as no display.
    if (!videoReady() || animation.frames.empty()) return nullptr;
    std::unique_ptr<Cursor> c(new Cursor());
    for (const auto& f : animation.frames) {
        void* sc = makeSdlCursor(f);
        // Returning here destroys c, and ~Cursor frees the SDL cursors already made.
        if (!sc) return nullptr;
        c->frames.push_back(sc);
    }
    c->steps = animation.steps;
    return c;
}

// Kinds without a case of their own get the arrow.
std::unique_ptr<Cursor> Cursor::fromSystem(SystemCursor kind) {
    if (!videoReady()) return nullptr;
    SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
    switch (kind) {
    case SystemCursor::Wait:
        id = SDL_SYSTEM_CURSOR_WAIT;
        break;
    case SystemCursor::Cross:
        id = SDL_SYSTEM_CURSOR_CROSSHAIR;
        break;
    case SystemCursor::No:
        id = SDL_SYSTEM_CURSOR_NO;
        break;
    case SystemCursor::SizeAll:
        id = SDL_SYSTEM_CURSOR_SIZEALL;
        break;
    case SystemCursor::Hand:
        id = SDL_SYSTEM_CURSOR_HAND;
        break;
    case SystemCursor::IBeam:
        id = SDL_SYSTEM_CURSOR_IBEAM;
        break;
    default:
        break;
    }
    SDL_Cursor* sc = SDL_CreateSystemCursor(id);
    if (!sc) return nullptr;
    std::unique_ptr<Cursor> c(new Cursor());
    c->frames.push_back(sc);
    c->steps.push_back({0, 0});
    c->system = true;
    return c;
}

// If this cursor is on screen, SDL is switched to its default before the frames it may be showing
// are freed.
Cursor::~Cursor() {
    if (current == this) {
        current = nullptr;
        if (videoReady()) SDL_SetCursor(SDL_GetDefaultCursor());
    }
    for (void* f : frames)
        SDL_FreeCursor(static_cast<SDL_Cursor*>(f));
}

// Null or frameless cursors are ignored. Otherwise this restarts the animation clock and shows the
// frame of the first step.
void setCursor(Cursor* cursor) {
    if (!cursor || cursor->frames.empty()) return;
    current = cursor;
    animationStart = plat::secondsSinceStart();
    SDL_SetCursor(static_cast<SDL_Cursor*>(
        cursor->frames[std::size_t(cursor->steps.empty() ? 0 : cursor->steps[0].frame)]));
}

Cursor* currentCursor() {
    return current;
}

// Calls may come at any rate. The step is found from time elapsed since setCursor, not counted per
// call.
void animateCursor() {
    if (!current || !current->isAnimated()) return;
    int total = 0;
    // Zero-length steps count as 1 ms, so still cursors and bad rates still cycle.
    for (const auto& s : current->steps)
        total += std::max(1, s.durationMs);
    // With steps of 100 and 200 ms, total is 300. After 1250 ms, t = 50 and the first step's frame
    // is chosen.
    int t = int((plat::secondsSinceStart() - animationStart) * 1000.0) % total;
    for (const auto& s : current->steps) {
        t -= std::max(1, s.durationMs);
        if (t < 0) {
            SDL_Cursor* want = static_cast<SDL_Cursor*>(current->frames[std::size_t(s.frame)]);
            // SDL is only told when the frame actually changes.
            if (SDL_GetCursor() != want) SDL_SetCursor(want);
            return;
        }
    }
}

} // namespace plat::window
