// Face lookup through fontconfig and glyph measuring and drawing through FreeType.
#include "platform/font/FontFace.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include "platform/base/CodePage.h"
#include "platform/base/Log.h"

namespace plat::font {

namespace {

// Compares byte by byte after std::tolower on unsigned char, so only single-byte letters fold
// case; strings of different length fail before any byte is looked at.
bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    return true;
}

// Suffixes Windows adds to a family name to pick one of its code pages.
constexpr std::string_view kCodePageSuffixes[] = {"Cyr", "CE", "Greek", "Tur", "Baltic"};

// Fontconfig is set up once per process; lookups are serialised, which also keeps the log-once set whole.
std::mutex& lookupMutex() {
    // A function-local static is built on first call and thread-safely, so the mutex exists before
    // any lookup can lock it.
    static std::mutex m;
    return m;
}

FcConfig* fontConfig() {
    // Runs once; if FcInit fails the null result is kept, and every later lookup gets nullptr
    // without trying to start fontconfig again.
    static FcConfig* config = [] {
        if (!FcInit()) return (FcConfig*)nullptr;
        return FcConfigGetCurrent();
    }();
    return config;
}

bool hasCyrillic(FcPattern* font) {
    FcCharSet* cs = nullptr;
    // A match that carries no charset counts as lacking Cyrillic, which sends findFace on to the
    // fallback.
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &cs) != FcResultMatch || !cs) return false;
    // Capital Zhe and small ya: both ends of the basic Cyrillic letters the code page holds.
    return FcCharSetHasChar(cs, 0x0416) && FcCharSetHasChar(cs, 0x044F);
}

// Matches a pattern; families receives the families that count as the name asked for.
FcPattern* matchFamily(const char* family, bool bold, bool italic, bool wantCyrillic,
                       std::vector<std::string>* families) {
    FcConfig* config = fontConfig();
    if (!config) return nullptr;
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    // The "ru" language is only requested for the fallback search, steering fontconfig towards
    // faces that cover Russian.
    if (wantCyrillic) FcPatternAddString(p, FC_LANG, reinterpret_cast<const FcChar8*>("ru"));
    // Substitution must run before the family list is read, because that is when the configuration
    // adds its aliases to the pattern; FcDefaultSubstitute then fills the properties still unset.
    FcConfigSubstitute(config, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    if (families) {
        // The name itself and the aliases the configuration binds strongly to it (metric-compatible
        // families); the weakly bound ones are general defaults.
        FcValue v;
        FcValueBinding binding;
        for (int i = 0; FcPatternGetWithBinding(p, FC_FAMILY, i, &v, &binding) == FcResultMatch; ++i)
            if (v.type == FcTypeString && binding != FcValueBindingWeak)
                families->push_back(reinterpret_cast<const char*>(v.u.s));
    }
    FcResult result = FcResultNoMatch;
    // FcFontMatch returns the closest face even when its family differs from the one asked for, so
    // callers check the family; the returned pattern is theirs to destroy.
    FcPattern* m = FcFontMatch(config, p, &result);
    FcPatternDestroy(p);
    return m;
}

// A file name is required; a missing index leaves 0 and a missing family leaves an empty name.
// Synthesis is chosen by comparing request with result: bold asked but a Regular face matched
// (weight below demibold) sets embolden, italic asked but a roman face matched sets oblique.
bool fill(FcPattern* m, bool bold, bool italic, FaceMatch& out) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(m, FC_FILE, 0, &file) != FcResultMatch || !file) return false;
    out.file = reinterpret_cast<const char*>(file);
    int index = 0;
    FcPatternGetInteger(m, FC_INDEX, 0, &index);
    out.index = index;
    FcChar8* family = nullptr;
    out.family = FcPatternGetString(m, FC_FAMILY, 0, &family) == FcResultMatch && family
                     ? reinterpret_cast<const char*>(family)
                     : "";
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(m, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(m, FC_SLANT, 0, &slant);
    out.embolden = bold && weight < FC_WEIGHT_DEMIBOLD;
    out.oblique = italic && slant == FC_SLANT_ROMAN;
    return true;
}

} // namespace

// Trims trailing spaces, then drops the last word if it is a code-page suffix in any case, e.g.
// "Times New Roman CE " gives "Times New Roman"; a lone "Cyr" has no space before it and is kept
// whole.
std::string baseFaceName(std::string_view name) {
    std::string s(name);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    const auto space = s.rfind(' ');
    if (space == std::string::npos || space == 0) return s;
    const std::string_view last = std::string_view(s).substr(space + 1);
    for (std::string_view suffix : kCodePageSuffixes)
        if (equalNoCase(last, suffix)) {
            s.resize(space);
            while (!s.empty() && s.back() == ' ')
                s.pop_back();
            return s;
        }
    return s;
}

// First tries the requested family, accepting it only if the face holds Cyrillic and its family
// equals the name or one of its strong aliases; otherwise falls back to a sans-serif face asked
// for with Russian coverage.
bool findFace(std::string_view name, bool bold, bool italic, FaceMatch& out) {
    out = FaceMatch{};
    // Names are CP1251 inside the program; fontconfig takes UTF-8.
    const std::string base = plat::cp1251ToUtf8(baseFaceName(name));
    std::lock_guard<std::mutex> lock(lookupMutex());
    std::vector<std::string> asked;
    // An empty base name skips the first attempt and goes straight to the fallback.
    if (FcPattern* m = base.empty() ? nullptr : matchFamily(base.c_str(), bold, italic, false, &asked)) {
        const bool ok = fill(m, bold, italic, out) && hasCyrillic(m);
        FcPatternDestroy(m);
        if (ok)
            for (const auto& f : asked)
                if (equalNoCase(f, out.family)) return true;
    }
    // Any sans face that holds the Cyrillic letters.
    out = FaceMatch{};
    FcPattern* m = matchFamily("sans-serif", bold, italic, true, nullptr);
    if (!m) {
        plat::logLine("font: no font face is installed for \"%s\"", std::string(name).c_str());
        return false;
    }
    // The fallback is accepted even without Cyrillic letters; that case only changes the log
    // message.
    const bool ok = fill(m, bold, italic, out);
    const bool cyrillic = hasCyrillic(m);
    FcPatternDestroy(m);
    if (!ok) {
        plat::logLine("font: no font face is installed for \"%s\"", std::string(name).c_str());
        return false;
    }
    out.fallback = true;
    // Guarded by the lookup mutex taken earlier in this function, so each requested name,
    // unstripped, is logged at most once per process.
    static std::set<std::string> logged;
    if (logged.insert(std::string(name)).second)
        plat::logLine("font: face \"%s\" not found; drawing it with \"%s\"%s", std::string(name).c_str(),
                      out.family.c_str(), cyrillic ? "" : " (which lacks Cyrillic letters)");
    return true;
}

// Each rasterizer owns its own FreeType library and face; close frees the face before the library
// it was made from.
struct GlyphRasterizer::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FaceMatch match;
    int ascent = 0;
    int cellHeight = 0;

    ~Impl() { close(); }
    void close() {
        if (face) FT_Done_Face(face);
        face = nullptr;
        if (library) FT_Done_FreeType(library);
        library = nullptr;
        ascent = cellHeight = 0;
    }
    // Loads (and with render, rasterises) a CP1251 character into the face's glyph slot.
    bool load(unsigned char code, bool render) {
        if (!face) return false;
        // Bytes go through CP1251 to Unicode; a character the face lacks gives index 0, so the
        // face's missing-glyph shape loads instead of failing.
        const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(plat::cp1251ToUnicode(code)));
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL)) return false;
        // Synthetic bold and slant change the glyph in the slot before any rendering, so
        // charExtent and drawChar both see the widened advance.
        if (match.embolden) FT_GlyphSlot_Embolden(face->glyph);
        if (match.oblique) FT_GlyphSlot_Oblique(face->glyph);
        // Glyphs from embedded bitmap strikes are already pixels and are not rendered again.
        if (render && face->glyph->format != FT_GLYPH_FORMAT_BITMAP &&
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
            return false;
        return true;
    }
};

GlyphRasterizer::GlyphRasterizer() : impl(std::make_unique<Impl>()) {}
GlyphRasterizer::~GlyphRasterizer() = default;

bool GlyphRasterizer::open(std::string_view faceName, int pixelHeight, bool bold, bool italic) {
    // Any earlier face is closed first, so a failed open leaves the rasterizer closed.
    close();
    if (pixelHeight <= 0) {
        plat::logLine("font: \"%s\" asked for at %d pixels", std::string(faceName).c_str(), pixelHeight);
        return false;
    }
    if (!findFace(faceName, bold, italic, impl->match)) return false;
    if (FT_Init_FreeType(&impl->library)) {
        plat::logLine("font: the font engine does not start");
        return false;
    }
    if (FT_New_Face(impl->library, impl->match.file.c_str(), impl->match.index, &impl->face) ||
        FT_Set_Pixel_Sizes(impl->face, 0, FT_UInt(pixelHeight))) {
        plat::logLine("font: cannot open \"%s\" for \"%s\"", impl->match.file.c_str(),
                      std::string(faceName).c_str());
        impl->close();
        return false;
    }
    const FT_Size_Metrics& m = impl->face->size->metrics;
    // Metrics are 26.6 fixed point; adding 63 before the shift rounds up to whole pixels, e.g. an
    // ascender of 830 (12.97 px) gives 13. The descender is negative, hence the negation.
    impl->ascent = int((m.ascender + 63) >> 6);
    const int descent = int((-m.descender + 63) >> 6);
    impl->cellHeight = std::max(1, impl->ascent + descent);
    return true;
}

void GlyphRasterizer::close() {
    impl->close();
}

bool GlyphRasterizer::isOpen() const {
    return impl->face != nullptr;
}

const FaceMatch& GlyphRasterizer::match() const {
    return impl->match;
}

int GlyphRasterizer::ascent() const {
    return impl->ascent;
}

int GlyphRasterizer::cellHeight() const {
    return impl->cellHeight;
}

bool GlyphRasterizer::charExtent(unsigned char code, int& cx, int& cy) {
    if (!impl->load(code, false)) return false;
    // The advance is rounded to the nearest pixel (adding 32 first), e.g. 416 units (6.5 px) gives
    // 7; every character reports the same cell height.
    cx = int((impl->face->glyph->advance.x + 32) >> 6);
    cy = impl->cellHeight;
    return true;
}

bool GlyphRasterizer::drawChar(unsigned char code, int x, int y, std::uint8_t* bitmap, int width, int height,
                               int pitch) {
    if (!bitmap || !impl->load(code, true)) return false;
    const FT_GlyphSlot slot = impl->face->glyph;
    const FT_Bitmap& b = slot->bitmap;
    // Only 8-bit gray coverage is drawn; any other pixel mode succeeds only when the glyph is
    // empty, as for a space.
    if (b.pixel_mode != FT_PIXEL_MODE_GRAY) return b.width == 0 || b.rows == 0;
    const int left = x + slot->bitmap_left;
    // y is the top of the cell: the baseline lies ascent pixels below it and bitmap_top counts
    // upwards from the baseline.
    const int top = y + impl->ascent - slot->bitmap_top;
    for (int row = 0; row < int(b.rows); ++row) {
        const int ty = top + row;
        // Rows and columns falling outside the target are clipped one by one, so glyphs may hang
        // over any edge.
        if (ty < 0 || ty >= height) continue;
        const std::uint8_t* src = b.buffer + std::ptrdiff_t(row) * b.pitch;
        std::uint8_t* dst = bitmap + std::ptrdiff_t(ty) * pitch;
        for (int col = 0; col < int(b.width); ++col) {
            const int tx = left + col;
            if (tx < 0 || tx >= width) continue;
            // Taking the maximum keeps the strongest coverage where glyphs overlap, so the value
            // can never exceed 255 or grow on redraw.
            dst[tx] = std::max(dst[tx], src[col]);
        }
    }
    return true;
}

// Hands fontconfig's process-wide data back through FcFini.
void releaseFaceCaches() { FcFini(); }

} // namespace plat::font
