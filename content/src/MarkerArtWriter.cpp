// The battle screen's marker atlases: "select.tga" (corner brackets of six styles), "cflags.tga" (the
// national ensigns of 1900, four cells each) and "minimap.tga" (the chart disc with its brass bearing ring,
// the view sector and the ship marks).
#include <cairo/cairo.h>

#include <cmath>

#include "CairoCanvas.h"
#include "Content.h"
#include "UiArt.h"

namespace {

using content::ui::Rgb;
using content::ui::setColour;

constexpr double kPi = 3.14159265358979;
constexpr Rgb kInk{0.06, 0.06, 0.06};
constexpr Rgb kWhite{0.96, 0.95, 0.91};
constexpr Rgb kRed{0.78, 0.09, 0.12};
constexpr Rgb kBlue{0.10, 0.22, 0.55};
constexpr Rgb kNavy{0.05, 0.12, 0.33};
constexpr Rgb kYellow{0.98, 0.80, 0.12};
constexpr Rgb kGreen{0.05, 0.52, 0.25};
constexpr Rgb kBlack{0.08, 0.08, 0.08};
constexpr Rgb kGold{0.93, 0.74, 0.26};
constexpr Rgb kBrassLight{0.97, 0.86, 0.55};
constexpr Rgb kBrass{0.80, 0.62, 0.28};
constexpr Rgb kBrassDark{0.40, 0.28, 0.10};

void box(cairo_t* cr, double x, double y, double w, double h, Rgb c) {
    cairo_rectangle(cr, x, y, w, h);
    setColour(cr, c);
    cairo_fill(cr);
}

// --- select.tga: a 32 x 32 block per style, its four 16 x 16 quarters the corners ---

void bracketCorner(cairo_t* cr, double x, double y, int corner, Rgb colour, double width) {
    // The bracket's outer corner lies at the block's corner; each arm is 11 pixels long.
    const double sx = corner % 2 ? -1.0 : 1.0, sy = corner / 2 ? -1.0 : 1.0;
    const double ox = corner % 2 ? x + 16.0 : x, oy = corner / 2 ? y + 16.0 : y;
    auto arms = [&](double inset, double thick, double len) {
        cairo_new_path(cr);
        const double ax = sx > 0 ? ox + inset : ox - inset - len,
                     ay = sy > 0 ? oy + inset : oy - inset - thick;
        cairo_rectangle(cr, ax, ay, len, thick);
        const double bx = sx > 0 ? ox + inset : ox - inset - thick,
                     by = sy > 0 ? oy + inset : oy - inset - len;
        cairo_rectangle(cr, bx, by, thick, len);
    };
    // A dark outline one pixel round the arms keeps them readable over a bright sky or foam.
    arms(1.0, width + 2.0, 12.0);
    setColour(cr, kInk, 0.75);
    cairo_fill(cr);
    arms(2.0, width, 10.0);
    setColour(cr, colour);
    cairo_fill(cr);
}

bool writeSelectAtlas(const std::string& path) {
    content::CairoCanvas canvas(128, 64);
    cairo_t* cr = canvas.cr();
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Unknown, own, enemy; the lower row is the bright style of the focused target.
    const Rgb colours[6] = {{0.72, 0.72, 0.70}, {0.30, 0.90, 0.35}, {0.98, 0.62, 0.28},
                            {0.95, 0.95, 0.92}, {0.60, 1.00, 0.62}, {1.00, 0.86, 0.40}};
    for (int style = 0; style < 6; ++style)
        for (int corner = 0; corner < 4; ++corner)
            bracketCorner(cr, 32.0 * (style % 3) + 16.0 * (corner % 2),
                          32.0 * (style / 3) + 16.0 * (corner / 2), corner, colours[style],
                          style < 3 ? 2.0 : 3.0);
    return canvas.saveTga(path);
}

// --- cflags.tga: 18 x 12 cells; flag k in column k mod 7, its four cells from row 5 (k div 7) ---

void star(cairo_t* cr, double cx, double cy, double r, Rgb c) {
    cairo_new_path(cr);
    for (int k = 0; k < 10; ++k) {
        const double a = -kPi / 2 + k * kPi / 5, rr = k % 2 ? r * 0.42 : r;
        cairo_line_to(cr, cx + rr * std::cos(a), cy + rr * std::sin(a));
    }
    cairo_close_path(cr);
    setColour(cr, c);
    cairo_fill(cr);
}

void stripes(cairo_t* cr, double x, double y, double w, double h, const Rgb* c, int n, bool vertical) {
    for (int k = 0; k < n; ++k)
        if (vertical)
            box(cr, x + w * k / n, y, w / n + 0.01, h, c[k]);
        else
            box(cr, x, y + h * k / n, w, h / n + 0.01, c[k]);
}

// A diagonal cross over the rectangle.
void saltire(cairo_t* cr, double x, double y, double w, double h, double width, Rgb c) {
    cairo_set_line_width(cr, width);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + w, y + h);
    cairo_move_to(cr, x + w, y);
    cairo_line_to(cr, x, y + h);
    setColour(cr, c);
    cairo_stroke(cr);
}

// The ensign of a country code of the nation table on the cloth at x, y of w x h pixels.
void ensign(cairo_t* cr, int nation, double x, double y, double w, double h) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    switch (nation) {
    case 1: { // the white ensign with the blue saltire
        box(cr, x, y, w, h, kWhite);
        saltire(cr, x, y, w, h, 2.2, kBlue);
        break;
    }
    case 2: { // the rising sun: a red disc towards the hoist with sixteen rays
        box(cr, x, y, w, h, kWhite);
        const double cx = x + w * 0.42, cy = y + h * 0.5;
        for (int k = 0; k < 16; k += 2) {
            const double a0 = k * kPi / 8, a1 = (k + 1) * kPi / 8;
            cairo_move_to(cr, cx, cy);
            cairo_line_to(cr, cx + 30 * std::cos(a0), cy + 30 * std::sin(a0));
            cairo_line_to(cr, cx + 30 * std::cos(a1), cy + 30 * std::sin(a1));
            cairo_close_path(cr);
        }
        setColour(cr, kRed);
        cairo_fill(cr);
        cairo_arc(cr, cx, cy, h * 0.28, 0, 2 * kPi);
        cairo_fill(cr);
        break;
    }
    case 3: { // the white ensign: St George's cross, the union in the canton
        box(cr, x, y, w, h, kWhite);
        box(cr, x + w * 0.5 - 1, y, 2, h, kRed);
        box(cr, x, y + h * 0.5 - 1, w, 2, kRed);
        const double uw = w * 0.5, uh = h * 0.5;
        box(cr, x, y, uw, uh, kNavy);
        saltire(cr, x, y, uw, uh, 1.2, kWhite);
        box(cr, x + uw * 0.5 - 1, y, 2, uh, kWhite);
        box(cr, x, y + uh * 0.5 - 1, uw, 2, kWhite);
        box(cr, x + uw * 0.5 - 0.5, y, 1, uh, kRed);
        box(cr, x, y + uh * 0.5 - 0.5, uw, 1, kRed);
        break;
    }
    case 4: { // the war ensign: a black cross on white, black-white-red in the canton
        box(cr, x, y, w, h, kWhite);
        box(cr, x + w * 0.36 - 1, y, 2, h, kBlack);
        box(cr, x, y + h * 0.5 - 1, w, 2, kBlack);
        const Rgb c[3] = {kBlack, kWhite, kRed};
        stripes(cr, x, y, w * 0.3, h * 0.4, c, 3, false);
        cairo_arc(cr, x + w * 0.36, y + h * 0.5, 1.8, 0, 2 * kPi);
        setColour(cr, kWhite);
        cairo_fill(cr);
        break;
    }
    case 5: { // the tricolour
        const Rgb c[3] = {kBlue, kWhite, kRed};
        stripes(cr, x, y, w, h, c, 3, true);
        break;
    }
    case 6: { // stripes and the blue canton with its stars
        const Rgb c[7] = {kRed, kWhite, kRed, kWhite, kRed, kWhite, kRed};
        stripes(cr, x, y, w, h, c, 7, false);
        box(cr, x, y, w * 0.45, h * 4 / 7, kNavy);
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 3; ++i)
                box(cr, x + 1.5 + i * 2.5, y + 1.5 + j * 3, 1, 1, kWhite);
        break;
    }
    case 7: { // yellow with the blue dragon and the red pearl
        box(cr, x, y, w, h, kYellow);
        cairo_set_line_width(cr, 1.4);
        cairo_move_to(cr, x + w * 0.2, y + h * 0.7);
        cairo_curve_to(cr, x + w * 0.4, y + h * 0.2, x + w * 0.55, y + h * 0.9, x + w * 0.8, y + h * 0.45);
        setColour(cr, kBlue);
        cairo_stroke(cr);
        cairo_arc(cr, x + w * 0.2, y + h * 0.28, 1.5, 0, 2 * kPi);
        setColour(cr, kRed);
        cairo_fill(cr);
        break;
    }
    case 8: { // white with the red and blue circle and the four black trigrams
        box(cr, x, y, w, h, kWhite);
        const double cx = x + w * 0.5, cy = y + h * 0.5, r = h * 0.27;
        cairo_arc(cr, cx, cy, r, kPi, 2 * kPi);
        setColour(cr, kRed);
        cairo_fill(cr);
        cairo_arc(cr, cx, cy, r, 0, kPi);
        setColour(cr, kBlue);
        cairo_fill(cr);
        for (int k = 0; k < 4; ++k)
            box(cr, k % 2 ? x + w - 4 : x + 2, k / 2 ? y + h - 4 : y + 2, 2, 2, kBlack);
        break;
    }
    case 9: { // the tricolour with the shield of the royal house
        const Rgb c[3] = {kGreen, kWhite, kRed};
        stripes(cr, x, y, w, h, c, 3, true);
        box(cr, x + w * 0.5 - 2, y + h * 0.5 - 2.5, 4, 5, kRed);
        box(cr, x + w * 0.5 - 0.5, y + h * 0.5 - 2, 1, 4, kWhite);
        box(cr, x + w * 0.5 - 1.5, y + h * 0.5 - 0.5, 3, 1, kWhite);
        break;
    }
    case 10: { // red, a broad yellow band, red
        box(cr, x, y, w, h, kRed);
        box(cr, x, y + h * 0.25, w, h * 0.5, kYellow);
        break;
    }
    case 11: { // the naval ensign: red, white, red with the shield at the hoist
        const Rgb c[3] = {kRed, kWhite, kRed};
        stripes(cr, x, y, w, h, c, 3, false);
        box(cr, x + w * 0.3 - 1.5, y + h * 0.5 - 2.5, 3, 5, kRed);
        box(cr, x + w * 0.3 - 1.5, y + h * 0.5 - 0.5, 3, 1, kWhite);
        break;
    }
    case 12: { // red, white, blue
        const Rgb c[3] = {kRed, kWhite, kBlue};
        stripes(cr, x, y, w, h, c, 3, false);
        break;
    }
    case 13: { // red with the white crescent and star
        box(cr, x, y, w, h, kRed);
        const double cx = x + w * 0.42, cy = y + h * 0.5;
        cairo_arc(cr, cx, cy, h * 0.32, 0, 2 * kPi);
        setColour(cr, kWhite);
        cairo_fill(cr);
        cairo_arc(cr, cx + h * 0.1, cy, h * 0.26, 0, 2 * kPi);
        setColour(cr, kRed);
        cairo_fill(cr);
        star(cr, cx + h * 0.42, cy, h * 0.14, kWhite);
        break;
    }
    default: { // a ship of no known country: grey cloth with a question mark
        box(cr, x, y, w, h, {0.62, 0.62, 0.60});
        setColour(cr, kInk);
        content::cairoText(cr, "?", x + w * 0.5 - 2.5, y + h - 1.5, h * 0.95, "Liberation Sans", true);
        break;
    }
    }
    cairo_restore(cr);
}

// Cell 0 is the plain ensign, 1 and 2 carry one or two white pennant marks, 3 is the commanding ship's:
// a gold frame.
void flagCell(cairo_t* cr, int nation, int cell, double x, double y) {
    const Rgb frame = cell == 3 ? kGold : kInk;
    box(cr, x, y, 18, 12, frame);
    const double inset = cell == 3 ? 1.5 : 1.0;
    ensign(cr, nation, x + inset, y + inset, 18 - 2 * inset, 12 - 2 * inset);
    for (int k = 0; k < (cell == 1 || cell == 2 ? cell : 0); ++k)
        box(cr, x + 13 - 3 * k, y + 1, 2, 2, kWhite);
}

bool writeFlagAtlas(const std::string& path) {
    content::CairoCanvas canvas(128, 128);
    cairo_t* cr = canvas.cr();
    for (int flag = 0; flag < 14; ++flag)
        for (int cell = 0; cell < 4; ++cell)
            flagCell(cr, flag, cell, 18.0 * (flag % 7), 12.0 * (5 * (flag / 7) + cell));
    return canvas.saveTga(path);
}

// --- minimap.tga: the disc 192 x 192 at the origin, the view sector at 192, 0, the marks from 224 down ---

void chartDisc(cairo_t* cr) {
    const double cx = 96, cy = 96;
    // Deep water darkening to the rim, like a shaded chart under glass.
    cairo_pattern_t* water = cairo_pattern_create_radial(cx, cy, 8, cx, cy, 90);
    cairo_pattern_add_color_stop_rgba(water, 0, 0.16, 0.30, 0.36, 0.88);
    cairo_pattern_add_color_stop_rgba(water, 1, 0.05, 0.12, 0.17, 0.92);
    cairo_arc(cr, cx, cy, 89, 0, 2 * kPi);
    cairo_set_source(cr, water);
    cairo_fill(cr);
    cairo_pattern_destroy(water);
    // Range rings at a third and two thirds, and the cross of the cardinal bearings.
    cairo_set_line_width(cr, 1);
    for (double r : {88.0 / 3, 88.0 * 2 / 3}) {
        cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
        setColour(cr, {0.60, 0.78, 0.80}, 0.35);
        cairo_stroke(cr);
    }
    for (int k = 0; k < 4; ++k) {
        const double a = k * kPi / 2;
        cairo_move_to(cr, cx + 6 * std::cos(a), cy + 6 * std::sin(a));
        cairo_line_to(cr, cx + 88 * std::cos(a), cy + 88 * std::sin(a));
    }
    setColour(cr, {0.60, 0.78, 0.80}, 0.25);
    cairo_stroke(cr);
    // The brass bearing ring: ticks every 5 degrees, longer every 30.
    cairo_pattern_t* brass = cairo_pattern_create_linear(cx - 96, cy - 96, cx + 96, cy + 96);
    cairo_pattern_add_color_stop_rgb(brass, 0, kBrassLight.r, kBrassLight.g, kBrassLight.b);
    cairo_pattern_add_color_stop_rgb(brass, 0.5, kBrass.r, kBrass.g, kBrass.b);
    cairo_pattern_add_color_stop_rgb(brass, 1, kBrassDark.r, kBrassDark.g, kBrassDark.b);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, 95.5, 0, 2 * kPi);
    cairo_arc_negative(cr, cx, cy, 88.5, 2 * kPi, 0);
    cairo_set_source(cr, brass);
    cairo_fill(cr);
    cairo_pattern_destroy(brass);
    for (int deg = 0; deg < 360; deg += 5) {
        const double a = deg * kPi / 180 - kPi / 2, r0 = deg % 30 == 0 ? 89.0 : 92.0;
        cairo_move_to(cr, cx + r0 * std::cos(a), cy + r0 * std::sin(a));
        cairo_line_to(cr, cx + 95 * std::cos(a), cy + 95 * std::sin(a));
    }
    cairo_set_line_width(cr, 1.0);
    setColour(cr, kInk, 0.85);
    cairo_stroke(cr);
    for (double r : {95.5, 88.5}) {
        cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
        setColour(cr, kInk, 0.9);
        cairo_stroke(cr);
    }
    // North marked by a red fleur-like pointer on the ring, inside it the letter.
    cairo_move_to(cr, cx, cy - 95);
    cairo_line_to(cr, cx - 4.5, cy - 86);
    cairo_line_to(cr, cx + 4.5, cy - 86);
    cairo_close_path(cr);
    setColour(cr, kRed);
    cairo_fill_preserve(cr);
    setColour(cr, kInk);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    const char* letters[4] = {"N", "E", "S", "W"};
    for (int k = 0; k < 4; ++k) {
        const double a = k * kPi / 2 - kPi / 2, r = 78;
        const double size = 11, w = content::cairoTextWidth(cr, letters[k], size, "Liberation Serif", true);
        const double x = cx + r * std::cos(a) - w / 2, y = cy + r * std::sin(a) + size * 0.36;
        setColour(cr, kInk, 0.8);
        content::cairoText(cr, letters[k], x + 1, y + 1, size, "Liberation Serif", true);
        setColour(cr, k == 0 ? Rgb{1.0, 0.55, 0.45} : kBrassLight);
        content::cairoText(cr, letters[k], x, y, size, "Liberation Serif", true);
    }
}

// The camera's field of view opening upwards from its apex at the bottom middle of the 64 x 55 panel (the
// disc's centre once placed).
void viewSector(cairo_t* cr) {
    const double ax = 192 + 32, ay = 52, half = 30 * kPi / 180, r = 50;
    cairo_pattern_t* p = cairo_pattern_create_radial(ax, ay, 2, ax, ay, r);
    cairo_pattern_add_color_stop_rgba(p, 0, 0.95, 0.90, 0.70, 0.35);
    cairo_pattern_add_color_stop_rgba(p, 1, 0.95, 0.90, 0.70, 0.04);
    cairo_move_to(cr, ax, ay);
    cairo_arc(cr, ax, ay, r, -kPi / 2 - half, -kPi / 2 + half);
    cairo_close_path(cr);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_set_line_width(cr, 1);
    for (double s : {-1.0, 1.0}) {
        cairo_move_to(cr, ax, ay);
        cairo_line_to(cr, ax + r * std::sin(s * half), ay - r * std::cos(half));
    }
    setColour(cr, kBrassLight, 0.55);
    cairo_stroke(cr);
    // The eye itself: a small brass ring.
    cairo_arc(cr, ax, ay, 2.5, 0, 2 * kPi);
    setColour(cr, kBrassLight);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
}

// The marks are drawn 15 x 15 from their cell's top-left (the sprites' quarter-pixel inset), centred on 7.5.
void disc(cairo_t* cr, double x, double y, double r, Rgb fill) {
    cairo_arc(cr, x + 7.5, y + 7.5, r, 0, 2 * kPi);
    setColour(cr, fill);
    cairo_fill_preserve(cr);
    setColour(cr, kInk);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
}

void diamond(cairo_t* cr, double x, double y, double r, Rgb fill) {
    cairo_move_to(cr, x + 7.5, y + 7.5 - r);
    cairo_line_to(cr, x + 7.5 + r, y + 7.5);
    cairo_line_to(cr, x + 7.5, y + 7.5 + r);
    cairo_line_to(cr, x + 7.5 - r, y + 7.5);
    cairo_close_path(cr);
    setColour(cr, fill);
    cairo_fill_preserve(cr);
    setColour(cr, kInk);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
}

void cross(cairo_t* cr, double x, double y, double r, Rgb c) {
    cairo_move_to(cr, x + 7.5 - r, y + 7.5 - r);
    cairo_line_to(cr, x + 7.5 + r, y + 7.5 + r);
    cairo_move_to(cr, x + 7.5 + r, y + 7.5 - r);
    cairo_line_to(cr, x + 7.5 - r, y + 7.5 + r);
    setColour(cr, c);
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
}

void shipMarks(cairo_t* cr) {
    const Rgb own{0.30, 0.88, 0.40}, enemy{0.98, 0.45, 0.20};
    // Faint contact: a hollow diamond, drawn as faint as the ship is seen.
    cairo_move_to(cr, 7.5, 224 + 2.5);
    cairo_line_to(cr, 12.5, 224 + 7.5);
    cairo_line_to(cr, 7.5, 224 + 12.5);
    cairo_line_to(cr, 2.5, 224 + 7.5);
    cairo_close_path(cr);
    setColour(cr, kInk, 0.8);
    cairo_set_line_width(cr, 3.0);
    cairo_stroke_preserve(cr);
    setColour(cr, {0.90, 0.88, 0.80});
    cairo_set_line_width(cr, 1.4);
    cairo_stroke(cr);
    disc(cr, 16, 224, 4.5, own);
    disc(cr, 16, 240, 4.5, {0.12, 0.40, 0.18});
    cross(cr, 16, 240, 3.0, kWhite);
    disc(cr, 48, 224, 4.0, {0.55, 1.0, 0.60});
    cairo_arc(cr, 48 + 7.5, 224 + 7.5, 6.6, 0, 2 * kPi);
    setColour(cr, kWhite);
    cairo_set_line_width(cr, 1.3);
    cairo_stroke(cr);
    diamond(cr, 32, 224, 5.5, enemy);
    diamond(cr, 32, 240, 5.5, {0.55, 0.18, 0.08});
    cross(cr, 32, 240, 2.5, kWhite);
}

bool writeMinimapAtlas(const std::string& path) {
    content::CairoCanvas canvas(256, 256);
    cairo_t* cr = canvas.cr();
    chartDisc(cr);
    viewSector(cr);
    shipMarks(cr);
    return canvas.saveTga(path);
}

bool writeMarkerArt(const content::Context& ctx) {
    const std::string folder = ctx.outFolder + "models/UI/textures/";
    return writeSelectAtlas(folder + "select.tga") && writeFlagAtlas(folder + "cflags.tga") &&
           writeMinimapAtlas(folder + "minimap.tga");
}

content::WriterRegistration reg("marker art", 33, writeMarkerArt);

} // namespace
