// Plates and inks of the interface art: polished brass rims, dark gun-metal faces for icons, teak faces for
// menu buttons, a lamp-lit face for a lit state.
#include "UiArt.h"

#include <cairo/cairo.h>

namespace content::ui {

namespace {

// Brass tones shared by several plate looks and by rivet(): the light one lights the rim of a
// Normal plate, the middle one lights the rim of Highlighted and Lit plates, and the dark one
// shades rims. The two greys replace the brass on Disabled plates.
constexpr Rgb kBrassLight{0.97, 0.86, 0.55};
constexpr Rgb kBrassMid{0.80, 0.62, 0.28};
constexpr Rgb kBrassDark{0.42, 0.30, 0.11};
constexpr Rgb kGreyLight{0.62, 0.62, 0.60};
constexpr Rgb kGreyDark{0.30, 0.30, 0.29};

// The paint for one plate in one state. rim() shades the rim diagonally between rimLight and
// rimDark. face() shades the face from faceTop down to faceBottom. sunken swaps the rim's light
// and dark ends and moves the face's light edge line to the bottom.
struct PlateLook {
    Rgb rimLight, rimDark;
    Rgb faceTop, faceBottom;
    bool sunken;
    double glow; // strength of the lamp glow in the face's middle
};

// On the two Lit looks faceTop is darker than faceBottom (0.30 against 0.46 in red), which turns
// the usual top-lit gradient upside down so the face reads as pressed in. These looks also set
// sunken and a glow. The default branch gives Normal's look to any value not listed.
PlateLook iconLook(State s) {
    switch (s) {
    case State::Disabled:
        return {kGreyLight, kGreyDark, {0.23, 0.24, 0.25}, {0.17, 0.18, 0.19}, false, 0.0};
    case State::Highlighted:
        return {{1.0, 0.93, 0.68}, kBrassMid, {0.34, 0.38, 0.42}, {0.17, 0.19, 0.22}, false, 0.0};
    case State::Lit:
        return {kBrassMid, kBrassDark, {0.30, 0.13, 0.04}, {0.46, 0.22, 0.06}, true, 0.55};
    case State::LitHighlighted:
        return {{1.0, 0.93, 0.68}, kBrassMid, {0.36, 0.16, 0.05}, {0.56, 0.28, 0.08}, true, 0.75};
    case State::Normal:
    default:
        return {kBrassLight, kBrassDark, {0.28, 0.31, 0.34}, {0.12, 0.14, 0.16}, false, 0.0};
    }
}

// Unlike the icon looks, Highlighted here already carries a glow of 0.35 while staying raised. Lit
// and LitHighlighted fall through to one sunken, unglowing look, so a menu plate shows no
// difference between them.
PlateLook menuLook(State s) {
    switch (s) {
    case State::Disabled:
        return {kGreyLight, kGreyDark, {0.25, 0.25, 0.25}, {0.16, 0.16, 0.16}, false, 0.0};
    case State::Highlighted:
        return {{1.0, 0.93, 0.68}, kBrassMid, {0.40, 0.25, 0.12}, {0.20, 0.12, 0.05}, false, 0.35};
    case State::Lit:
    case State::LitHighlighted:
        return {kBrassMid, kBrassDark, {0.12, 0.07, 0.03}, {0.22, 0.14, 0.07}, true, 0.0};
    case State::Normal:
    default:
        return {kBrassLight, kBrassDark, {0.27, 0.17, 0.09}, {0.13, 0.08, 0.04}, false, 0.0};
    }
}

// A brass (or grey) rim: lit from the top left, or from the bottom right when the plate is pressed in.
void rim(cairo_t* cr, double x, double y, double w, double h, double r, const PlateLook& look) {
    // The gradient runs along the plate's diagonal, from the top-left corner to the bottom-right
    // corner. When the plate is sunken, the dark end is moved to the top left.
    cairo_pattern_t* p = cairo_pattern_create_linear(x, y, x + w, y + h);
    const Rgb first = look.sunken ? look.rimDark : look.rimLight;
    const Rgb last = look.sunken ? look.rimLight : look.rimDark;
    cairo_pattern_add_color_stop_rgb(p, 0.0, first.r, first.g, first.b);
    const Rgb middle = mix(first, last, 0.5);
    cairo_pattern_add_color_stop_rgb(p, 0.5, middle.r, middle.g, middle.b);
    cairo_pattern_add_color_stop_rgb(p, 1.0, last.r, last.g, last.b);
    roundedRect(cr, x, y, w, h, r);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    // Destroying the pattern here only drops this function's reference; cairo_set_source holds its
    // own reference while the pattern is the source.
    cairo_pattern_destroy(p);
}

void face(cairo_t* cr, double x, double y, double w, double h, double r, const PlateLook& look) {
    // The gradient is vertical, so it depends only on y, from faceTop at the top edge to
    // faceBottom at the bottom edge.
    cairo_pattern_t* p = cairo_pattern_create_linear(x, y, x, y + h);
    cairo_pattern_add_color_stop_rgb(p, 0.0, look.faceTop.r, look.faceTop.g, look.faceTop.b);
    cairo_pattern_add_color_stop_rgb(p, 1.0, look.faceBottom.r, look.faceBottom.g, look.faceBottom.b);
    roundedRect(cr, x, y, w, h, r);
    cairo_set_source(cr, p);
    // fill_preserve keeps the rounded path so that the glow below can fill exactly the same shape.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    if (look.glow > 0.0) {
        // The glow fades from the lamp's alpha at the centre to nothing at 0.6 of the longer side.
        // On a 27 x 27 icon face that radius is 16.2, less than the 19.1 from the centre to a
        // corner, so the corners get no glow.
        cairo_pattern_t* g = cairo_pattern_create_radial(x + w / 2, y + h / 2, 0.0, x + w / 2, y + h / 2,
                                                         (w > h ? w : h) * 0.6);
        cairo_pattern_add_color_stop_rgba(g, 0.0, 1.0, 0.66, 0.20, look.glow);
        cairo_pattern_add_color_stop_rgba(g, 1.0, 1.0, 0.50, 0.10, 0.0);
        cairo_set_source(cr, g);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(g);
    }
    // This drops the preserved face path; without it the edge stroke below would also trace the
    // fill outline a second time.
    cairo_new_path(cr);
    // The face's edge: a dark line where it meets the rim, and a light one on the side the light falls.
    cairo_set_line_width(cr, 1.0);
    // Insetting by half a pixel puts the 1-pixel stroke on pixel centres. Lowering the radius by
    // 0.5 keeps the line concentric with the face corners, and the radius is clamped at zero for
    // square faces.
    roundedRect(cr, x + 0.5, y + 0.5, w - 1.0, h - 1.0, r > 0.5 ? r - 0.5 : 0.0);
    setColour(cr, {0.04, 0.03, 0.02}, look.sunken ? 0.85 : 0.55);
    cairo_stroke(cr);
    // The highlight line lies 1.5 pixels inside the edge the light falls on, which is the top, or
    // the bottom when sunken. It runs from x + r to x + w - r so it stays clear of the rounded
    // corners.
    const double ly = look.sunken ? y + h - 1.5 : y + 1.5;
    cairo_move_to(cr, x + r, ly);
    cairo_line_to(cr, x + w - r, ly);
    setColour(cr, {1.0, 0.95, 0.80}, look.sunken ? 0.10 : 0.22);
    cairo_stroke(cr);
}

} // namespace

void setColour(cairo_t* cr, Rgb c, double alpha) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// Linear blend per channel: t of 0 gives a, and t of 1 gives b. t is not clamped. For example,
// mixing 0.2 and 0.6 at 0.5 gives 0.4.
Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

bool isLit(State s) {
    return s == State::Lit || s == State::LitHighlighted;
}

bool isHighlighted(State s) {
    return s == State::Highlighted || s == State::LitHighlighted;
}

// The state is copied into the ink so that glyph code drawing with it can ask isLit or compare
// against Disabled without another parameter.
GlyphInk inkOf(State s) {
    switch (s) {
    case State::Disabled:
        return {s, {0.45, 0.45, 0.43}, {0.08, 0.08, 0.08}};
    case State::Highlighted:
        return {s, {1.0, 0.95, 0.76}, {0.02, 0.02, 0.03}};
    case State::Lit:
        return {s, {1.0, 0.86, 0.38}, {0.16, 0.06, 0.0}};
    case State::LitHighlighted:
        return {s, {1.0, 0.96, 0.70}, {0.16, 0.06, 0.0}};
    case State::Normal:
    default:
        return {s, {0.90, 0.80, 0.54}, {0.02, 0.02, 0.03}};
    }
}

// Four quarter arcs, clockwise from the top-right corner. cairo_new_sub_path keeps the first arc
// from being joined by a line to an earlier current point. An r of 0 gives square corners.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    const double pi = 3.14159265358979;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
    cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
    cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

// The rim fills the 31 x 31 square inset half a pixel. The face sits 2 pixels inside it with a
// smaller radius, so a brass band shows around the face. The outline is stroked last, along the
// rim's own path.
void iconPlate(cairo_t* cr, double x, double y, State s) {
    const PlateLook look = iconLook(s);
    rim(cr, x + 0.5, y + 0.5, 31.0, 31.0, 4.5, look);
    face(cr, x + 2.5, y + 2.5, 27.0, 27.0, 3.0, look);
    // A dark hairline round the whole plate keeps it apart from a neighbour and from light backgrounds.
    cairo_set_line_width(cr, 1.0);
    roundedRect(cr, x + 0.5, y + 0.5, 31.0, 31.0, 4.5);
    setColour(cr, {0.05, 0.04, 0.02}, 0.9);
    cairo_stroke(cr);
}

// The height is fixed at 32 like the icon plates; only the width comes from the caller. The face
// is inset 3 pixels, which leaves a 26-pixel-high face.
void menuPlate(cairo_t* cr, double x, double y, double w, State s) {
    const PlateLook look = menuLook(s);
    rim(cr, x + 0.5, y + 0.5, w - 1.0, 31.0, 6.0, look);
    face(cr, x + 3.0, y + 3.0, w - 6.0, 26.0, 4.0, look);
    // Fine grain of the teak along the plate.
    if (s != State::Disabled) {
        cairo_set_line_width(cr, 1.0);
        for (int i = 0; i < 5; ++i) {
            // The five grain lines sit at y + 7.5, 11.5, 15.5, 19.5 and 23.5. Their starts shift
            // by 0, 3 or 6 pixels with i % 3 and their ends by 0 or 2 with i % 2, so the lines do
            // not line up. Each curve bows 0.8 up, then down.
            const double gy = y + 7.5 + 4.0 * i;
            cairo_move_to(cr, x + 6.0 + 3.0 * (i % 3), gy);
            cairo_curve_to(cr, x + w * 0.35, gy - 0.8, x + w * 0.65, gy + 0.8, x + w - 7.0 - 2.0 * (i % 2),
                           gy);
            setColour(cr, {0.0, 0.0, 0.0}, 0.14);
            cairo_stroke(cr);
        }
    }
    // Two small brass screws hold the plate at its ends.
    if (w >= 64.0 && s != State::Disabled) {
        rivet(cr, x + 8.0, y + 16.0, 1.8);
        rivet(cr, x + w - 8.0, y + 16.0, 1.8);
    }
    // The final outline goes over the rim, the face, the grain and the rivets, along the same path
    // as the rim.
    cairo_set_line_width(cr, 1.0);
    roundedRect(cr, x + 0.5, y + 0.5, w - 1.0, 31.0, 6.0);
    setColour(cr, {0.05, 0.04, 0.02}, 0.9);
    cairo_stroke(cr);
}

void rivet(cairo_t* cr, double x, double y, double r) {
    // The gradient's inner circle is moved 0.35 r up and to the left of the centre, which puts the
    // bright spot off-centre like light on a dome. 6.2831853 is 2π.
    cairo_pattern_t* p = cairo_pattern_create_radial(x - r * 0.35, y - r * 0.35, 0.0, x, y, r);
    cairo_pattern_add_color_stop_rgb(p, 0.0, 1.0, 0.95, 0.75);
    cairo_pattern_add_color_stop_rgb(p, 0.6, kBrassMid.r, kBrassMid.g, kBrassMid.b);
    cairo_pattern_add_color_stop_rgb(p, 1.0, kBrassDark.r, kBrassDark.g, kBrassDark.b);
    cairo_arc(cr, x, y, r, 0, 6.2831853);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

} // namespace content::ui
