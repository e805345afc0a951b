// Font faces for text drawing: a face name as the game asks for it, found through fontconfig, and a
// FreeType face at one pixel size that measures and draws the characters of the CP1251 code page.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace plat::font {

// Where a face name led.
struct FaceMatch {
    std::string file;
    int index = 0;         // face index inside the file
    std::string family;    // the installed family that draws the name
    bool fallback = false; // the name was not found: a sans face with Cyrillic stands in
    bool embolden = false; // no bold face installed: the regular one is thickened
    bool oblique = false;  // no italic face installed: the upright one is slanted
};

// The face name without a Windows code-page suffix: "Arial Cyr" gives "Arial", "Times New Roman CE"
// gives "Times New Roman". Other names are returned as they are.
std::string baseFaceName(std::string_view name);

// Finds the installed face for a name, weight and slant. A name that no installed family (or alias of
// one) answers, or whose face lacks Cyrillic, falls back to a sans face with Cyrillic; the first fallback
// for each name is logged. False only when fontconfig finds no usable face at all.
bool findFace(std::string_view name, bool bold, bool italic, FaceMatch& out);

// Frees fontconfig's caches, so a leak check at a program's end sees none of them.
void releaseFaceCaches();

// One face at one size, in the terms of a GDI device context: each character has an extent (pen advance
// cx and cell height cy, the same for every character) and is drawn with its cell's top-left corner at
// the pen. Characters are CP1251 codes.
class GlyphRasterizer {
  public:
    GlyphRasterizer();
    ~GlyphRasterizer();
    GlyphRasterizer(const GlyphRasterizer&) = delete;
    GlyphRasterizer& operator=(const GlyphRasterizer&) = delete;

    // pixelHeight is the character (em) height in pixels. False, with a log line, when the face cannot be
    // found or opened.
    bool open(std::string_view faceName, int pixelHeight, bool bold, bool italic);
    void close();
    bool isOpen() const;
    const FaceMatch& match() const;

    // False for a closed rasterizer.
    bool charExtent(unsigned char code, int& cx, int& cy);
    // Adds the character's coverage (0..255) into an 8-bit bitmap with the cell's top-left at (x, y),
    // clipped to the bitmap; overlapping coverage keeps the larger value.
    bool drawChar(unsigned char code, int x, int y, std::uint8_t* bitmap, int width, int height, int pitch);

    int ascent() const;
    int cellHeight() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace plat::font
