// The control atlas "ctrl_shp.tga" (256 x 512) of the bottom panels: an engine-room telegraph dial (its words
// in English, and beside the wheel in Russian) with its handle, grip, hub and engine levers; a compass card with two course pips; the rudder scale; the steam
// bar's frame and fill; and a ship's wheel.
#include <cairo/cairo.h>

#include <cmath>
#include <cstdio>

#include "CairoCanvas.h"
#include "Content.h"
#include "UiArt.h"

namespace {

using namespace content::ui;

constexpr double kPi = 3.14159265358979;
constexpr Rgb kBrass{0.80, 0.62, 0.28};
constexpr Rgb kBrassLight{0.97, 0.86, 0.55};
constexpr Rgb kBrassDark{0.40, 0.28, 0.10};
constexpr Rgb kIvory{0.93, 0.90, 0.80};
constexpr Rgb kInk{0.10, 0.08, 0.06};
constexpr Rgb kRed{0.70, 0.12, 0.10};
constexpr Rgb kGreen{0.15, 0.50, 0.22};

void brassRing(cairo_t* cr, double cx, double cy, double r, double width) {
    cairo_pattern_t* p = cairo_pattern_create_linear(cx - r, cy - r, cx + r, cy + r);
    cairo_pattern_add_color_stop_rgb(p, 0, kBrassLight.r, kBrassLight.g, kBrassLight.b);
    cairo_pattern_add_color_stop_rgb(p, 0.5, kBrass.r, kBrass.g, kBrass.b);
    cairo_pattern_add_color_stop_rgb(p, 1, kBrassDark.r, kBrassDark.g, kBrassDark.b);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_arc_negative(cr, cx, cy, r - width, 2 * kPi, 0);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_set_line_width(cr, 1.0);
    cairo_arc(cr, cx, cy, r - 0.5, 0, 2 * kPi);
    setColour(cr, kInk, 0.9);
    cairo_stroke(cr);
}

void centredText(cairo_t* cr, const char* text, double x, double y, double size, Rgb c, bool bold = true) {
    setColour(cr, c);
    const double w = content::cairoTextWidth(cr, text, size, "Liberation Serif", bold);
    content::cairoText(cr, text, x - w / 2, y + size * 0.35, size, "Liberation Serif", bold);
}

// The words engraved on a telegraph dial, in one language (UTF-8).
struct dialWords {
    const char *stop, *ahead, *astern, *full;
    // The full-speed words sit this far either side of the centre, at this size: inside the ring.
    double fullX, fullSize;
};

// The telegraph dial, 128 x 128 at 0, 0: ahead to the right, astern to the left, stop at the top, in
// steps of 0.2 that the handle snaps to (22.5 degrees each).
void telegraphFace(cairo_t* cr, const dialWords& words) {
    const double cx = 64, cy = 64;
    cairo_arc(cr, cx, cy, 60, 0, 2 * kPi);
    setColour(cr, kIvory);
    cairo_fill(cr);
    // The ahead and astern sectors.
    for (int side : {1, -1}) {
        cairo_new_path(cr);
        const double a0 = -kPi / 2, a1 = -kPi / 2 + side * 5 * kPi / 8;
        if (side > 0)
            cairo_arc(cr, cx, cy, 58, a0, a1);
        else
            cairo_arc_negative(cr, cx, cy, 58, a0, a1);
        if (side > 0)
            cairo_arc_negative(cr, cx, cy, 44, a1, a0);
        else
            cairo_arc(cr, cx, cy, 44, a1, a0);
        cairo_close_path(cr);
        setColour(cr, side > 0 ? kGreen : kRed, 0.30);
        cairo_fill(cr);
    }
    cairo_set_line_width(cr, 1.2);
    for (int k = -5; k <= 5; ++k) {
        const double a = -kPi / 2 + k * kPi / 8;
        const double r0 = k % 5 == 0 ? 40 : 47;
        cairo_move_to(cr, cx + r0 * std::cos(a), cy + r0 * std::sin(a));
        cairo_line_to(cr, cx + 58 * std::cos(a), cy + 58 * std::sin(a));
        setColour(cr, kInk);
        cairo_stroke(cr);
    }
    centredText(cr, words.stop, cx, cy - 33, 9, kInk);
    centredText(cr, words.ahead, cx + 26, cy + 14, 8, kGreen);
    centredText(cr, words.astern, cx - 26, cy + 14, 8, kRed);
    centredText(cr, words.full, cx + words.fullX, cy + 30, words.fullSize, kGreen);
    centredText(cr, words.full, cx - words.fullX, cy + 30, words.fullSize, kRed);
    brassRing(cr, cx, cy, 64, 6);
}

// A pointer 16 wide and 64 high, its pivot at (8, 56) in the cell.
void handle(cairo_t* cr, double x, double y) {
    cairo_move_to(cr, x + 8, y + 2);
    cairo_line_to(cr, x + 11, y + 50);
    cairo_line_to(cr, x + 5, y + 50);
    cairo_close_path(cr);
    setColour(cr, kInk);
    cairo_fill(cr);
    cairo_arc(cr, x + 8, y + 56, 5, 0, 2 * kPi);
    setColour(cr, kInk);
    cairo_fill(cr);
}

// The grip of the handle, 64 x 16 lying to the left of its pivot at (56, 8).
void grip(cairo_t* cr, double x, double y) {
    cairo_pattern_t* p = cairo_pattern_create_linear(x, y + 3, x, y + 13);
    cairo_pattern_add_color_stop_rgb(p, 0, kBrassLight.r, kBrassLight.g, kBrassLight.b);
    cairo_pattern_add_color_stop_rgb(p, 1, kBrassDark.r, kBrassDark.g, kBrassDark.b);
    roundedRect(cr, x + 18, y + 5, 40, 6, 3);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_arc(cr, x + 16, y + 8, 6, 0, 2 * kPi);
    setColour(cr, kBrass);
    cairo_fill_preserve(cr);
    setColour(cr, kInk, 0.8);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// An engine lever 8 x 32, pivot at (4, 28).
void lever(cairo_t* cr, double x, double y) {
    cairo_move_to(cr, x + 4, y + 1);
    cairo_line_to(cr, x + 6.5, y + 26);
    cairo_line_to(cr, x + 1.5, y + 26);
    cairo_close_path(cr);
    setColour(cr, kBrassLight);
    cairo_fill_preserve(cr);
    setColour(cr, kInk, 0.8);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    cairo_arc(cr, x + 4, y + 28, 3.2, 0, 2 * kPi);
    setColour(cr, kBrass);
    cairo_fill(cr);
}

// The compass card 160 x 160 at (0, 160): north at the top, degrees engraved every 10, points every 45.
void compassCard(cairo_t* cr) {
    const double cx = 80, cy = 240;
    cairo_arc(cr, cx, cy, 78, 0, 2 * kPi);
    setColour(cr, kIvory);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.0);
    for (int d = 0; d < 360; d += 5) {
        const double a = d * kPi / 180 - kPi / 2;
        const double r0 = d % 45 == 0 ? 56 : d % 10 == 0 ? 62 : 66;
        cairo_move_to(cr, cx + r0 * std::cos(a), cy + r0 * std::sin(a));
        cairo_line_to(cr, cx + 72 * std::cos(a), cy + 72 * std::sin(a));
        setColour(cr, kInk);
        cairo_stroke(cr);
    }
    const char* points[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    for (int k = 0; k < 8; ++k) {
        const double a = k * kPi / 4 - kPi / 2;
        centredText(cr, points[k], cx + 46 * std::cos(a), cy + 46 * std::sin(a), k % 2 ? 8 : 11,
                    k == 0 ? kRed : kInk);
    }
    // The rose between the points.
    for (int k = 0; k < 4; ++k) {
        const double a = k * kPi / 2 - kPi / 2;
        cairo_move_to(cr, cx + 32 * std::cos(a), cy + 32 * std::sin(a));
        cairo_line_to(cr, cx + 6 * std::cos(a + kPi / 4), cy + 6 * std::sin(a + kPi / 4));
        cairo_line_to(cr, cx, cy);
        cairo_close_path(cr);
        setColour(cr, k == 0 ? kRed : kInk, 0.85);
        cairo_fill(cr);
    }
    brassRing(cr, cx, cy, 80, 7);
}

// A pip pointing down to the card, 16 x 16: the heading in brass, the ordered course in red.
void pip(cairo_t* cr, double x, double y, Rgb fill) {
    cairo_move_to(cr, x + 2, y + 2);
    cairo_line_to(cr, x + 14, y + 2);
    cairo_line_to(cr, x + 8, y + 14);
    cairo_close_path(cr);
    setColour(cr, fill);
    cairo_fill_preserve(cr);
    setColour(cr, kInk);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// The rudder scale 112 x 16 at (144, 136): port red on the left, starboard green on the right.
void rudderScale(cairo_t* cr) {
    const double x = 144, y = 136;
    roundedRect(cr, x + 0.5, y + 0.5, 111, 15, 3);
    setColour(cr, kIvory);
    cairo_fill_preserve(cr);
    setColour(cr, kBrassDark);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_rectangle(cr, x + 6, y + 6, 50, 4);
    setColour(cr, kRed, 0.6);
    cairo_fill(cr);
    cairo_rectangle(cr, x + 56, y + 6, 50, 4);
    setColour(cr, kGreen, 0.6);
    cairo_fill(cr);
    for (int k = 0; k <= 10; ++k) {
        const double tx = x + 6 + k * 10 + 0.5;
        cairo_move_to(cr, tx, y + (k % 5 == 0 ? 2 : 4));
        cairo_line_to(cr, tx, y + (k % 5 == 0 ? 14 : 12));
        setColour(cr, kInk);
        cairo_stroke(cr);
    }
}

// The steam bar: frame at (243, 162), fill at (228, 162), each 10 x 65.
void steamBar(cairo_t* cr) {
    roundedRect(cr, 243.5, 162.5, 9, 64, 2);
    setColour(cr, {0.08, 0.08, 0.09}, 0.55);
    cairo_fill_preserve(cr);
    setColour(cr, kBrass);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 162, 0, 227);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.95, 0.35, 0.15);
    cairo_pattern_add_color_stop_rgb(p, 0.5, 0.95, 0.80, 0.30);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.35, 0.70, 0.35);
    cairo_rectangle(cr, 229, 162, 8, 65);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    for (int k = 1; k < 5; ++k) {
        cairo_rectangle(cr, 229, 162 + k * 13, 8, 1);
        setColour(cr, kInk, 0.5);
        cairo_fill(cr);
    }
}

// A ship's wheel 128 x 128 at (0, 320): teak rim and spokes with handles, a brass hub.
void wheel(cairo_t* cr) {
    const double cx = 64, cy = 384;
    const Rgb teak{0.45, 0.26, 0.12}, teakLight{0.66, 0.42, 0.22};
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int k = 0; k < 8; ++k) {
        const double a = k * kPi / 4;
        cairo_move_to(cr, cx, cy);
        cairo_line_to(cr, cx + 61 * std::cos(a), cy + 61 * std::sin(a));
        cairo_set_line_width(cr, 5);
        setColour(cr, teak);
        cairo_stroke(cr);
        cairo_move_to(cr, cx + 48 * std::cos(a), cy + 48 * std::sin(a));
        cairo_line_to(cr, cx + 60 * std::cos(a), cy + 60 * std::sin(a));
        cairo_set_line_width(cr, 7);
        setColour(cr, teakLight);
        cairo_stroke(cr);
    }
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_arc(cr, cx, cy, 40, 0, 2 * kPi);
    cairo_set_line_width(cr, 8);
    setColour(cr, teak);
    cairo_stroke(cr);
    cairo_arc(cr, cx, cy, 40, 0, 2 * kPi);
    cairo_set_line_width(cr, 2);
    setColour(cr, teakLight);
    cairo_stroke(cr);
    brassRing(cr, cx, cy, 11, 11);
    // The king spoke, marked so the wheel's turning shows.
    cairo_arc(cr, cx, cy - 58, 3, 0, 2 * kPi);
    setColour(cr, kBrassLight);
    cairo_fill(cr);
}

bool writeControlAtlas(const std::string& path) {
    content::CairoCanvas canvas(256, 512);
    cairo_t* cr = canvas.cr();
    telegraphFace(cr, {"STOP", "AHEAD", "ASTERN", "FULL", 40, 7});
    // The same dial with its words in Russian, 128 x 128 at (128, 320), beside the wheel.
    cairo_save(cr);
    cairo_translate(cr, 128, 320);
    telegraphFace(cr, {"СТОП", "ВПЕРЁД", "НАЗАД", "ПОЛНЫЙ", 33, 6});
    cairo_restore(cr);
    handle(cr, 128, 0);
    grip(cr, 144, 0);
    lever(cr, 208, 0);
    brassRing(cr, 232, 16, 12, 12);
    compassCard(cr);
    pip(cr, 160, 176, kBrassLight);
    pip(cr, 192, 160, kRed);
    rudderScale(cr);
    steamBar(cr);
    wheel(cr);
    return canvas.saveTga(path);
}

bool writeControlArt(const content::Context& ctx) {
    return writeControlAtlas(ctx.outFolder + "models/UI/textures/ctrl_shp.tga");
}

content::WriterRegistration reg("control art", 33, writeControlArt);

} // namespace
