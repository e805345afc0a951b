// The pictograms of the icon buttons and where they lie in the icon atlas "mbuttons.tga".
#pragma once
#include <vector>

#include "UiArt.h"

namespace content::ui {

// Draws one glyph in a 32 x 32 cell whose top-left corner is the origin. The glyph fills or strokes with
// the source it is given; in the shadow pass it must draw only its shape. Multi-coloured glyphs (flags)
// choose their own colours outside the shadow pass.
struct Pen {
    cairo_t* cr;
    GlyphInk ink;
    bool shadow;
};
using GlyphFn = void (*)(Pen&);

struct IconCell {
    int x, y; // the cell column's origin: state k lies at y + 32 k
    GlyphFn glyph;
};

// Every icon cell the interface places, with its pictogram.
const std::vector<IconCell>& iconCells();

// The glyph engraved on a plate for one state: a dark copy a hair down and right, then the glyph.
void engraveGlyph(cairo_t* cr, double x, double y, State s, GlyphFn glyph);

} // namespace content::ui
