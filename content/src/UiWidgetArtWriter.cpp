// The widgets' atlases in the UI textures folder: "mbuttons.tga" (1024 x 512: icon buttons in five states,
// the list frame, the scroll bar and the slider), "mbtnmenu.tga" (256 x 256: menu buttons) and
// "mpopup.tga" (432 x 256: the message box).
#include <cairo/cairo.h>

#include <cmath>

#include "CairoCanvas.h"
#include "Content.h"
#include "UiArt.h"
#include "UiIconGlyphs.h"

namespace {

using namespace content::ui;

constexpr double kPi = 3.14159265358979;
constexpr Rgb kBrass{0.80, 0.62, 0.28};
constexpr Rgb kBrassLight{0.97, 0.86, 0.55};
constexpr Rgb kBrassDark{0.42, 0.30, 0.11};
constexpr Rgb kGrey{0.50, 0.50, 0.48};
constexpr Rgb kGreyDark{0.28, 0.28, 0.27};

void fillRect(cairo_t* cr, double x, double y, double w, double h, Rgb c, double alpha = 1.0) {
    cairo_rectangle(cr, x, y, w, h);
    setColour(cr, c, alpha);
    cairo_fill(cr);
}

// Fills the current path with polished brass (grey when disabled) along the pattern, which it takes over;
// the path stays for an outline when asked.
void metal(cairo_t* cr, cairo_pattern_t* p, bool enabled, bool keepPath = false) {
    const Rgb a = enabled ? kBrassLight : kGrey, b = enabled ? kBrassDark : kGreyDark;
    cairo_pattern_add_color_stop_rgb(p, 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(p, 1, b.r, b.g, b.b);
    cairo_set_source(cr, p);
    if (keepPath)
        cairo_fill_preserve(cr);
    else
        cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// A horizontal groove 16 high whose rows do not change along x, so it stretches to any length.
void grooveRows(cairo_t* cr, double x, double y, double w, bool enabled) {
    const Rgb edge = enabled ? kBrassDark : kGreyDark;
    fillRect(cr, x, y + 4, w, 1, edge);
    fillRect(cr, x, y + 5, w, 6, enabled ? Rgb{0.05, 0.07, 0.09} : Rgb{0.14, 0.14, 0.14});
    fillRect(cr, x, y + 7, w, 1, enabled ? Rgb{0.16, 0.20, 0.24} : Rgb{0.20, 0.20, 0.20});
    // Opaque, so where an end's groove lies over the track's the two look the same.
    fillRect(cr, x, y + 11, w, 1, enabled ? kBrassLight : kGrey);
}

// The same groove standing upright, 16 wide, its columns unchanged along y.
void grooveColumns(cairo_t* cr, double x, double y, double h, bool enabled) {
    const Rgb edge = enabled ? kBrassDark : kGreyDark;
    fillRect(cr, x + 3, y, 1, h, edge);
    fillRect(cr, x + 4, y, 8, h, enabled ? Rgb{0.05, 0.07, 0.09} : Rgb{0.14, 0.14, 0.14});
    fillRect(cr, x + 7, y, 2, h, enabled ? Rgb{0.13, 0.17, 0.21} : Rgb{0.19, 0.19, 0.19});
    fillRect(cr, x + 12, y, 1, h, enabled ? kBrassLight : kGrey);
}

// A small 16 x 16 brass-rimmed steel plate with an arrow pointing up or down.
void arrowPlate(cairo_t* cr, double x, double y, bool up, bool enabled) {
    roundedRect(cr, x + 0.5, y + 0.5, 15.0, 15.0, 2.5);
    metal(cr, cairo_pattern_create_linear(x, y, x + 16, y + 16), enabled);
    roundedRect(cr, x + 2, y + 2, 12, 12, 1.5);
    setColour(cr, enabled ? Rgb{0.16, 0.18, 0.21} : Rgb{0.20, 0.20, 0.20});
    cairo_fill(cr);
    const double tip = up ? y + 4.5 : y + 11.5, base = up ? y + 10.5 : y + 5.5;
    cairo_move_to(cr, x + 8, tip);
    cairo_line_to(cr, x + 12, base);
    cairo_line_to(cr, x + 4, base);
    cairo_close_path(cr);
    setColour(cr, enabled ? Rgb{0.95, 0.85, 0.58} : Rgb{0.42, 0.42, 0.40});
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.0);
    roundedRect(cr, x + 0.5, y + 0.5, 15.0, 15.0, 2.5);
    setColour(cr, {0.05, 0.04, 0.02}, 0.9);
    cairo_stroke(cr);
}

// The scroll bar's thumb: a brass grip with three grooves.
void thumbPlate(cairo_t* cr, double x, double y, bool enabled) {
    roundedRect(cr, x + 1.5, y + 0.5, 13.0, 15.0, 3.0);
    metal(cr, cairo_pattern_create_linear(x, y, x + 16, y), enabled, true);
    setColour(cr, {0.05, 0.04, 0.02}, 0.9);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    for (double gy : {5.5, 8.5, 11.5}) {
        cairo_move_to(cr, x + 4.5, y + gy);
        cairo_line_to(cr, x + 11.5, y + gy);
        setColour(cr, {0.15, 0.10, 0.03}, 0.8);
        cairo_stroke(cr);
    }
}

// The list's frame square, 32 x 32: its border lies within 7 pixels of the edge, so the middle 16 pixels
// of every side, which the list stretches, hold only straight border and the plain inside.
void listFrame(cairo_t* cr, double x, double y) {
    roundedRect(cr, x + 0.5, y + 0.5, 31, 31, 5);
    metal(cr, cairo_pattern_create_linear(x, y, x + 32, y + 32), true);
    // The inside: dark blued steel, slightly translucent so the screen behind tints it.
    cairo_rectangle(cr, x + 4, y + 4, 24, 24);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    setColour(cr, {0.05, 0.08, 0.12}, 0.92);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, x + 4.5, y + 4.5, 23, 23);
    setColour(cr, {0.0, 0.0, 0.0}, 0.8);
    cairo_stroke(cr);
    cairo_rectangle(cr, x + 5.5, y + 5.5, 21, 21);
    setColour(cr, {0.35, 0.42, 0.50}, 0.35);
    cairo_stroke(cr);
    roundedRect(cr, x + 0.5, y + 0.5, 31, 31, 5);
    setColour(cr, {0.05, 0.04, 0.02}, 0.9);
    cairo_stroke(cr);
}

// A slider's end: a rounded brass cap, its open side continuing the groove.
void sliderEnd(cairo_t* cr, double x, double y, bool left, bool enabled) {
    grooveRows(cr, left ? x + 8 : x, y, 24, enabled);
    const double cx = left ? x + 8 : x + 24;
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, y + 8, 6.5, 0, 2 * kPi);
    metal(cr, cairo_pattern_create_radial(cx - 2, y + 6, 0.5, cx, y + 8, 6.5), enabled, true);
    cairo_set_line_width(cr, 1.0);
    setColour(cr, {0.05, 0.04, 0.02}, 0.9);
    cairo_stroke(cr);
    cairo_arc(cr, cx, y + 8, 2.0, 0, 2 * kPi);
    setColour(cr, {0.10, 0.07, 0.02}, 0.8);
    cairo_fill(cr);
}

// The slider's knob, 32 x 32: an upright brass lever handle with a pointer line at its centre.
void sliderKnob(cairo_t* cr, double x, double y, bool enabled) {
    roundedRect(cr, x + 9.5, y + 3.5, 13, 25, 4);
    cairo_pattern_t* p = cairo_pattern_create_linear(x + 9, y, x + 23, y);
    const Rgb middle = enabled ? kBrass : kGrey;
    cairo_pattern_add_color_stop_rgb(p, 0.45, middle.r, middle.g, middle.b);
    metal(cr, p, enabled, true);
    cairo_set_line_width(cr, 1.0);
    setColour(cr, {0.05, 0.04, 0.02}, 0.95);
    cairo_stroke(cr);
    for (double gy : {8.5, 11.5, 20.5, 23.5}) {
        cairo_move_to(cr, x + 12, y + gy);
        cairo_line_to(cr, x + 20, y + gy);
        setColour(cr, {0.15, 0.10, 0.03}, 0.7);
        cairo_stroke(cr);
    }
    cairo_rectangle(cr, x + 15, y + 13, 2, 6);
    setColour(cr, enabled ? Rgb{0.55, 0.08, 0.05} : kGreyDark);
    cairo_fill(cr);
}

bool writeIconAtlas(const std::string& path) {
    content::CairoCanvas canvas(1024, 512);
    cairo_t* cr = canvas.cr();
    for (const IconCell& cell : iconCells())
        for (int k = 0; k < 5; ++k) {
            iconPlate(cr, cell.x, cell.y + 32 * k, kStates[k]);
            engraveGlyph(cr, cell.x, cell.y + 32 * k, kStates[k], cell.glyph);
        }
    // The scroll bar, 16 x 16 cells: enabled look in the left column, disabled in the right.
    for (int look = 0; look < 2; ++look) {
        const double x = 128 + 16 * look;
        const bool enabled = look == 0;
        thumbPlate(cr, x, 320, enabled);
        arrowPlate(cr, x, 336, true, enabled);
        grooveColumns(cr, x, 352, 16, enabled);
        arrowPlate(cr, x, 368, false, enabled);
    }
    listFrame(cr, 128, 384);
    // The slider: disabled looks on the row at 480, enabled ones at 496; knobs 32 x 32 beside them.
    for (int look = 0; look < 2; ++look) {
        const bool enabled = look == 0;
        const double y = enabled ? 496 : 480;
        sliderEnd(cr, 352, y, true, enabled);
        grooveRows(cr, 384, y, 32, enabled);
        sliderEnd(cr, 416, y, false, enabled);
        sliderKnob(cr, enabled ? 448 : 480, 480, enabled);
    }
    return canvas.saveTga(path);
}

bool writeMenuAtlas(const std::string& path) {
    content::CairoCanvas canvas(256, 256);
    cairo_t* cr = canvas.cr();
    struct Column {
        double x, y, width;
    };
    // Kinds 4 and 8 share the 128 wide cells, kinds 5 and 6 have their 64 wide ones, kind 7 the wide row.
    const Column columns[] = {{0, 0, 128}, {128, 0, 64}, {192, 0, 64}, {0, 128, 256}};
    const State states[4] = {State::Normal, State::Disabled, State::Highlighted, State::Lit};
    for (const Column& c : columns)
        for (int k = 0; k < 4; ++k)
            menuPlate(cr, c.x, c.y + 32 * k, c.width, states[k]);
    return canvas.saveTga(path);
}

// A small fouled anchor, the emblem at the head of the message box.
void anchor(cairo_t* cr, double x, double y) {
    cairo_set_line_width(cr, 2.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y - 9, 3.0, 0, 2 * kPi);
    cairo_move_to(cr, x, y - 6);
    cairo_line_to(cr, x, y + 10);
    cairo_move_to(cr, x - 7, y - 2);
    cairo_line_to(cr, x + 7, y - 2);
    cairo_stroke(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y + 1, 10.0, kPi * 0.2, kPi * 0.8);
    cairo_stroke(cr);
    for (double side : {-1.0, 1.0}) {
        const double ax = x + side * 10.0 * std::cos(kPi * 0.2), ay = y + 1 + 10.0 * std::sin(kPi * 0.2);
        cairo_move_to(cr, ax, ay);
        cairo_line_to(cr, ax + side * 1.5, ay - 4.0);
        cairo_stroke(cr);
    }
}

bool writeMessageBox(const std::string& path) {
    constexpr double w = 432, h = 256;
    content::CairoCanvas canvas{int(w), int(h)};
    cairo_t* cr = canvas.cr();
    // A brass frame round a face of dark blued steel.
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 12);
    cairo_pattern_t* rim = cairo_pattern_create_linear(0, 0, w, h);
    cairo_pattern_add_color_stop_rgb(rim, 0, kBrassLight.r, kBrassLight.g, kBrassLight.b);
    cairo_pattern_add_color_stop_rgb(rim, 0.5, kBrass.r, kBrass.g, kBrass.b);
    cairo_pattern_add_color_stop_rgb(rim, 1, kBrassDark.r, kBrassDark.g, kBrassDark.b);
    cairo_set_source(cr, rim);
    cairo_fill(cr);
    cairo_pattern_destroy(rim);
    roundedRect(cr, 6, 6, w - 12, h - 12, 8);
    cairo_pattern_t* face = cairo_pattern_create_linear(0, 6, 0, h - 6);
    cairo_pattern_add_color_stop_rgb(face, 0, 0.11, 0.16, 0.22);
    cairo_pattern_add_color_stop_rgb(face, 1, 0.04, 0.06, 0.09);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);
    // Brushed lines across the steel, the same on every run.
    unsigned seed = 12345u;
    cairo_set_line_width(cr, 1.0);
    for (double y = 8.5; y < h - 8; y += 2.0) {
        seed = seed * 1103515245u + 12345u;
        cairo_move_to(cr, 8, y);
        cairo_line_to(cr, w - 8, y);
        setColour(cr, {0.5, 0.6, 0.7}, 0.015 + 0.02 * double((seed >> 16) & 0xff) / 255.0);
        cairo_stroke(cr);
    }
    cairo_set_line_width(cr, 1.0);
    roundedRect(cr, 6.5, 6.5, w - 13, h - 13, 8);
    setColour(cr, {0, 0, 0}, 0.9);
    cairo_stroke(cr);
    // The engraved double line inside the frame.
    for (double inset : {14.5, 17.5}) {
        roundedRect(cr, inset, inset, w - 2 * inset, h - 2 * inset, 5);
        setColour(cr, kBrass, inset < 15 ? 0.9 : 0.5);
        cairo_stroke(cr);
    }
    for (auto [x, y] : {std::pair{26.0, 26.0}, {w - 26, 26.0}, {26.0, h - 26}, {w - 26, h - 26}})
        rivet(cr, x, y, 3.2);
    // The head: the anchor between two rules.
    setColour(cr, kBrassLight, 0.95);
    anchor(cr, w / 2, 36);
    for (double side : {-1.0, 1.0}) {
        cairo_move_to(cr, w / 2 + side * 22, 36.5);
        cairo_line_to(cr, w / 2 + side * 150, 36.5);
        setColour(cr, kBrass, 0.8);
        cairo_stroke(cr);
    }
    // The rule above the buttons' row, with a lozenge in its middle.
    cairo_move_to(cr, 70, 184.5);
    cairo_line_to(cr, w - 70, 184.5);
    setColour(cr, kBrass, 0.7);
    cairo_stroke(cr);
    cairo_move_to(cr, w / 2, 180);
    cairo_line_to(cr, w / 2 + 5, 184.5);
    cairo_line_to(cr, w / 2, 189);
    cairo_line_to(cr, w / 2 - 5, 184.5);
    cairo_close_path(cr);
    setColour(cr, kBrassLight);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.0);
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 12);
    setColour(cr, {0.05, 0.04, 0.02}, 0.95);
    cairo_stroke(cr);
    return canvas.saveTga(path);
}

bool writeWidgetArt(const content::Context& ctx) {
    const std::string folder = ctx.outFolder + "models/UI/textures/";
    return writeIconAtlas(folder + "mbuttons.tga") && writeMenuAtlas(folder + "mbtnmenu.tga") &&
           writeMessageBox(folder + "mpopup.tga");
}

content::WriterRegistration reg("widget art", 32, writeWidgetArt);

} // namespace
