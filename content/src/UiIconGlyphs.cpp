// Pictograms of the icon buttons, drawn as engravings on their plates: arrows, ships, guns, shells,
// torpedoes, formations, instruments and the flags of the navies.
#include "UiIconGlyphs.h"

#include <cairo/cairo.h>

#include <array>
#include <cmath>
#include <utility>

#include "CairoCanvas.h"

namespace content::ui {

namespace {

constexpr double kPi = 3.14159265358979;

// The cap, join and width set here stay on the context until the caller's cairo_restore;
// engraveGlyph restores after each pass. cairo_stroke also clears the path.
void stroke(Pen& p, double width) {
    cairo_set_line_width(p.cr, width);
    cairo_set_line_cap(p.cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(p.cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(p.cr);
}

void line(Pen& p, double x0, double y0, double x1, double y1, double width) {
    cairo_move_to(p.cr, x0, y0);
    cairo_line_to(p.cr, x1, y1);
    stroke(p, width);
}

// xy is a flat list of x, y pairs. The first pair is read unconditionally, so at least one pair is
// required. The i + 1 < size test ignores an odd trailing value. The shape is filled with the
// current source and never stroked.
void polygon(Pen& p, std::initializer_list<double> xy) {
    const double* v = xy.begin();
    cairo_move_to(p.cr, v[0], v[1]);
    for (std::size_t i = 2; i + 1 < xy.size(); i += 2)
        cairo_line_to(p.cr, v[i], v[i + 1]);
    cairo_close_path(p.cr);
    cairo_fill(p.cr);
}

// A filled arrow head with its tip at x, y, pointing along the angle (radians, 0 to the right, y down).
void arrowHead(Pen& p, double x, double y, double angle, double size) {
    // The base centre lies size back from the tip, and the two corners spread 0.6 size to either
    // side. For a tip at (27, 16) with angle 0 and size 6, the base is at (21, 16) and the corners
    // are at (21, 19.6) and (21, 12.4).
    const double bx = x - std::cos(angle) * size, by = y - std::sin(angle) * size;
    const double nx = -std::sin(angle) * size * 0.6, ny = std::cos(angle) * size * 0.6;
    polygon(p, {x, y, bx + nx, by + ny, bx - nx, by - ny});
}

void arrow(Pen& p, double x0, double y0, double x1, double y1, double width, double head) {
    const double a = std::atan2(y1 - y0, x1 - x0);
    // The shaft stops 0.6 head short of the tip, so its round cap ends inside the filled head
    // rather than poking past the point.
    line(p, x0, y0, x1 - std::cos(a) * head * 0.6, y1 - std::sin(a) * head * 0.6, width);
    arrowHead(p, x1, y1, a, head);
}

// Starting a new sub-path keeps the arc from being joined by a line to the previous current point.
void disc(Pen& p, double x, double y, double r) {
    cairo_new_sub_path(p.cr);
    cairo_arc(p.cr, x, y, r, 0, 2 * kPi);
    cairo_fill(p.cr);
}

void ring(Pen& p, double x, double y, double r, double width) {
    cairo_new_sub_path(p.cr);
    cairo_arc(p.cr, x, y, r, 0, 2 * kPi);
    stroke(p, width);
}

// Text centred on x with its base line at y, in the engraver's serif.
void label(Pen& p, const char* utf8, double x, double y, double size) {
    // The text is centred on x by first measuring its width with the same font, size and weight
    // that cairoText then draws with.
    const double w = cairoTextWidth(p.cr, utf8, size, "Liberation Serif", true);
    cairoText(p.cr, utf8, x - w / 2.0, y, size, "Liberation Serif", true);
}

// A ship seen from above, bow along the angle, centred on x, y.
void shipTop(Pen& p, double x, double y, double length, double beam, double angle) {
    // The outline is built pointing along +x and then rotated, so an angle of -π/2 puts the bow at
    // the top. The save and restore undo the translate and rotate, so callers keep their own
    // coordinates.
    cairo_save(p.cr);
    cairo_translate(p.cr, x, y);
    cairo_rotate(p.cr, angle);
    // h and b are the half-length and half-beam. The bow point is at +h. The stern is squared off
    // at -0.85 h, with a curve bulging out to -1.02 h.
    const double h = length / 2.0, b = beam / 2.0;
    cairo_move_to(p.cr, h, 0);
    cairo_curve_to(p.cr, h * 0.55, -b, h * 0.2, -b, -h * 0.2, -b);
    cairo_line_to(p.cr, -h * 0.85, -b * 0.9);
    cairo_curve_to(p.cr, -h * 1.02, -b * 0.6, -h * 1.02, b * 0.6, -h * 0.85, b * 0.9);
    cairo_line_to(p.cr, -h * 0.2, b);
    cairo_curve_to(p.cr, h * 0.2, b, h * 0.55, b, h, 0);
    cairo_close_path(p.cr);
    cairo_fill(p.cr);
    cairo_restore(p.cr);
}

// A steam warship seen from the side, its waterline from x to x + length at y: a hull with a ram bow and
// some sheer, the superstructure, two raked funnels and two pole masts.
void shipSide(Pen& p, double x, double y, double length) {
    // Every coordinate is in units of s on a hull grid 20 long. For example, a length of 14 gives
    // s = 0.7, and the foremast top then stands 11.5 × 0.7 = 8.05 above the waterline.
    const double s = length / 20.0;
    cairo_move_to(p.cr, x + 1.0 * s, y);
    cairo_line_to(p.cr, x + 19.0 * s, y);
    cairo_line_to(p.cr, x + 20.0 * s, y - 3.6 * s);
    cairo_curve_to(p.cr, x + 14.0 * s, y - 3.0 * s, x + 6.0 * s, y - 3.0 * s, x + 0.2 * s, y - 3.4 * s);
    cairo_close_path(p.cr);
    cairo_fill(p.cr);
    // The superstructure is a trapezoid on the deck, 3 units up, running from 5 to 15.5 units and
    // narrowing to 6 to 14.5 units at 5.5 units up.
    polygon(p, {x + 5 * s, y - 3 * s, x + 15.5 * s, y - 3 * s, x + 14.5 * s, y - 5.5 * s, x + 6 * s,
                y - 5.5 * s});
    // Each funnel's base spans fx to fx + 2 units, and its top is shifted half a unit toward the
    // start of the hull, 4 units higher up; that shift is the rake.
    for (double fx : {8.6, 11.6})
        polygon(p, {x + fx * s, y - 5.5 * s, x + (fx + 2.0) * s, y - 5.5 * s, x + (fx + 1.5) * s, y - 9.5 * s,
                    x + (fx - 0.5) * s, y - 9.5 * s});
    // The mast widths are fixed at 1 pixel and do not scale with s, so the masts stay visible at
    // small lengths.
    line(p, x + 4.0 * s, y - 3.0 * s, x + 3.6 * s, y - 11.5 * s, 1.0);
    line(p, x + 17.0 * s, y - 3.0 * s, x + 16.6 * s, y - 10.5 * s, 1.0);
}

// A torpedo lying along x from x0, centred on y.
void torpedo(Pen& p, double x0, double y, double length, double radius) {
    const double x1 = x0 + length;
    // The body runs from x0 + 2 radius to the rounded nose at x0 + length. It then narrows to a
    // short tail stub 0.6 radius from x0, before the two crosswise fin strokes.
    cairo_move_to(p.cr, x0 + radius * 2.0, y - radius);
    cairo_line_to(p.cr, x1 - radius, y - radius);
    cairo_arc(p.cr, x1 - radius, y, radius, -kPi / 2, kPi / 2);
    cairo_line_to(p.cr, x0 + radius * 2.0, y + radius);
    cairo_line_to(p.cr, x0 + radius * 0.6, y + radius * 0.35);
    cairo_line_to(p.cr, x0 + radius * 0.6, y - radius * 0.35);
    cairo_close_path(p.cr);
    cairo_fill(p.cr);
    line(p, x0 + radius * 0.8, y - radius * 1.6, x0 + radius * 0.8, y + radius * 1.6, 1.2);
    line(p, x0 - radius * 0.3, y - radius * 1.2, x0 - radius * 0.3, y + radius * 1.2, 1.2);
}

// A shell standing on its base at x, base; its nose at base - height.
void shellUp(Pen& p, double x, double base, double height, double width) {
    // The straight sides rise to 0.55 of the height, and two curves close the ogive to the nose.
    // For gShell (base 26, height 19, width 8) the sides stop at y 15.55 and the nose is at y 7.
    const double w = width / 2.0, body = base - height * 0.55;
    cairo_move_to(p.cr, x - w, base);
    cairo_line_to(p.cr, x - w, body);
    cairo_curve_to(p.cr, x - w, body - height * 0.3, x - w * 0.3, base - height * 0.95, x, base - height);
    cairo_curve_to(p.cr, x + w * 0.3, base - height * 0.95, x + w, body - height * 0.3, x + w, body);
    cairo_line_to(p.cr, x + w, base);
    cairo_close_path(p.cr);
    cairo_fill(p.cr);
}

// A gun barrel leaving a turret at x, y along the angle.
void turret(Pen& p, double x, double y, double angle, double barrel) {
    // The barrel is stroked first so that the dome and the base plate drawn after it cover its
    // root. The dome is a half disc of radius 5.5, one pixel below y.
    line(p, x, y, x + std::cos(angle) * barrel, y + std::sin(angle) * barrel, 2.6);
    cairo_new_sub_path(p.cr);
    cairo_arc(p.cr, x, y + 1.0, 5.5, kPi, 2 * kPi);
    cairo_close_path(p.cr);
    cairo_fill(p.cr);
    cairo_rectangle(p.cr, x - 7.5, y + 1.0, 15.0, 3.0);
    cairo_fill(p.cr);
}

void crosshair(Pen& p, double x, double y, double r) {
    ring(p, x, y, r, 1.6);
    // Each tick crosses the ring, reaching 3 pixels outside it and 2.5 inside it, with a centre
    // dot of radius 1.4.
    line(p, x - r - 3, y, x - r + 2.5, y, 1.6);
    line(p, x + r - 2.5, y, x + r + 3, y, 1.6);
    line(p, x, y - r - 3, x, y - r + 2.5, 1.6);
    line(p, x, y + r - 2.5, x, y + r + 3, 1.6);
    disc(p, x, y, 1.4);
}

// The outline is two mirrored curves stroked at 1.5, and the pupil is a filled disc 0.32 w across.
void eye(Pen& p, double x, double y, double w) {
    cairo_move_to(p.cr, x - w, y);
    cairo_curve_to(p.cr, x - w * 0.4, y - w * 0.65, x + w * 0.4, y - w * 0.65, x + w, y);
    cairo_curve_to(p.cr, x + w * 0.4, y + w * 0.65, x - w * 0.4, y + w * 0.65, x - w, y);
    cairo_close_path(p.cr);
    stroke(p, 1.5);
    disc(p, x, y, w * 0.32);
}

void burst(Pen& p, double x, double y, double outer, double inner, int points) {
    for (int i = 0; i < 2 * points; ++i) {
        // The 2 × points vertices alternate between the outer and inner radius, starting at the
        // top (-π/2), π/points apart. For 8 points that makes 16 vertices, π/8 apart.
        const double a = kPi * i / points - kPi / 2, r = (i % 2) ? inner : outer;
        if (i == 0)
            cairo_move_to(p.cr, x + r * std::cos(a), y + r * std::sin(a));
        else
            cairo_line_to(p.cr, x + r * std::cos(a), y + r * std::sin(a));
    }
    cairo_close_path(p.cr);
    cairo_fill(p.cr);
}

// A bent course arrow: up from the bottom, then turning by the angle (negative to port) with its head.
void turnArrow(Pen& p, double degrees) {
    // The angle's size, in radians, picks one of three shapes, and its sign picks the side. ±45°
    // gives 0.785, which is under 1, so it takes the straight-leg branch. ±90° gives 1.571, a
    // wider arc. ±179.4° gives 3.131, which is over 2 and takes the tight arc.
    const double turn = std::fabs(degrees) * kPi / 180.0, side = degrees < 0 ? -1.0 : 1.0;
    if (turn < 1.0) {
        // A small turn reads best as a straight leg bent off the stem.
        const double x0 = 16.0 - side * 4.0;
        cairo_move_to(p.cr, x0, 27.0);
        cairo_line_to(p.cr, x0, 18.0);
        cairo_line_to(p.cr, x0 + side * 7.0, 11.0);
        stroke(p, 2.4);
        arrowHead(p, x0 + side * 10.5, 7.5, side > 0 ? -kPi / 4 : -3 * kPi / 4, 7.0);
        return;
    }
    // Wider turns take a tighter arc and start farther to the other side, so each glyph stays centred.
    const double r = turn > 2.0 ? 5.5 : 7.0;
    const double shift = turn > 2.0 ? 5.5 : 4.0;
    const double x0 = 16.0 - side * shift, top = turn > 2.0 ? 14.0 : 17.0;
    const double cx = x0 + side * r;
    cairo_move_to(p.cr, x0, 27.0);
    cairo_line_to(p.cr, x0, top);
    // Round the centre from the start point's side: angle pi (or 0 to port), sweeping up and over.
    const double a0 = side > 0 ? kPi : 0.0, a1 = a0 + side * turn;
    if (side > 0)
        cairo_arc(p.cr, cx, top, r, a0, a1);
    else
        cairo_arc_negative(p.cr, cx, top, r, a0, a1);
    stroke(p, 2.4);
    const double ex = cx + r * std::cos(a1), ey = top + r * std::sin(a1);
    // The heading is the arc's tangent at its end. The head's tip is pushed 4 pixels further along
    // it, so the head starts where the arc stops. For +90, a1 is 3π/2, the arc ends at (19, 10),
    // the heading is 2π and the tip is at (23, 10).
    const double heading = a1 + side * kPi / 2;
    arrowHead(p, ex + std::cos(heading) * 4.0, ey + std::sin(heading) * 4.0, heading, 6.5);
}

void flagField(Pen& p, double x, double y, double w, double h) {
    cairo_rectangle(p.cr, x, y, w, h);
    cairo_fill(p.cr);
}

// A flag of a navy or a language: the shadow pass draws its cloth's shape; the colour pass its colours,
// veiled grey while disabled and outlined in the ink's colour.
template <typename Paint> void flag(Pen& p, Paint paint) {
    // Every flag fills the same 22 x 15 field at (5, 8.5) in the cell. In the shadow pass only
    // that rectangle is filled, in whatever source engraveGlyph set, so each flag casts the same
    // plain shadow.
    constexpr double x = 5.0, y = 8.5, w = 22.0, h = 15.0;
    if (p.shadow) {
        flagField(p, x, y, w, h);
        return;
    }
    // The clip keeps anything paint draws inside the field; gJapan's rays reach 30 pixels out. The
    // later restore lifts the clip and also undoes any line cap or width that paint set.
    cairo_save(p.cr);
    cairo_rectangle(p.cr, x, y, w, h);
    cairo_clip(p.cr);
    paint(p.cr, x, y, w, h);
    if (p.ink.state == State::Disabled) {
        // The veil is painted through the clip, so it greys only the flag field and not the rest
        // of the plate.
        cairo_set_source_rgba(p.cr, 0.25, 0.25, 0.25, 0.7);
        cairo_paint(p.cr);
    }
    cairo_restore(p.cr);
    // The outline is inset half a pixel onto pixel centres. It is drawn after the restore, so the
    // clip does not cut off its outer half.
    cairo_rectangle(p.cr, x + 0.5, y + 0.5, w - 1.0, h - 1.0);
    setColour(p.cr, p.ink.colour, isLit(p.ink.state) ? 1.0 : 0.6);
    cairo_set_line_width(p.cr, isLit(p.ink.state) ? 1.6 : 1.0);
    cairo_stroke(p.cr);
}

// Channels are given on a 0 to 255 scale and divided down to the 0 to 1 range that cairo expects.
void rgb(cairo_t* cr, double r, double g, double b) {
    cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0);
}

// Equal bands of colours (0xRRGGBB) across a flag, side by side or one over the other.
void bands(cairo_t* cr, double x, double y, double w, double h, std::initializer_list<unsigned> colours,
           bool upright) {
    // For 3 colours across w = 22, each band is 7.33 wide, starting at x, x + 7.33 and x + 14.67.
    // The extra 0.05 makes neighbouring bands overlap slightly, so no background shows through the
    // anti-aliased seam between them.
    const double n = double(colours.size());
    int i = 0;
    for (unsigned c : colours) {
        rgb(cr, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
        if (upright)
            cairo_rectangle(cr, x + w * i / n, y, w / n + 0.05, h);
        else
            cairo_rectangle(cr, x, y + h * i / n, w, h / n + 0.05);
        cairo_fill(cr);
        ++i;
    }
}

void unionFlag(cairo_t* cr, double x, double y, double w, double h) {
    rgb(cr, 1, 33, 105);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    // The cap is set here so the diagonals end square at the field's corners, whatever cap an
    // earlier stroke() left on the context.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    auto saltire = [&](double width) {
        cairo_set_line_width(cr, width);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + w, y + h);
        cairo_move_to(cr, x + w, y);
        cairo_line_to(cr, x, y + h);
        cairo_stroke(cr);
    };
    rgb(cr, 255, 255, 255);
    // Each wider band is laid down first and its narrower band over it. For h = 15 the widths come
    // to 3 and 1.2 for the diagonals, then 5.1 and 3 for the upright cross.
    saltire(h * 0.2);
    rgb(cr, 200, 16, 46);
    saltire(h * 0.08);
    rgb(cr, 255, 255, 255);
    cairo_rectangle(cr, x + w / 2 - h * 0.17, y, h * 0.34, h);
    cairo_rectangle(cr, x, y + h / 2 - h * 0.17, w, h * 0.34);
    cairo_fill(cr);
    rgb(cr, 200, 16, 46);
    cairo_rectangle(cr, x + w / 2 - h * 0.1, y, h * 0.2, h);
    cairo_rectangle(cr, x, y + h / 2 - h * 0.1, w, h * 0.2);
    cairo_fill(cr);
}

// Band of y 0: weapons and their switches.
void gExit(Pen& p) {
    // A door frame outline, a leaf drawn as a skewed quadrilateral inside it, and an arrow leaving
    // toward the right edge.
    cairo_rectangle(p.cr, 7.0, 7.0, 11.0, 18.0);
    stroke(p, 2.0);
    polygon(p, {9.0, 8.5, 15.0, 11.0, 15.0, 26.0, 9.0, 23.5});
    arrow(p, 16.0, 16.0, 27.0, 16.0, 2.2, 6.0);
}
void gOwnTarget(Pen& p) {
    crosshair(p, 16.0, 16.0, 7.0);
}
void gPickTarget(Pen& p) {
    crosshair(p, 19.5, 12.5, 5.0);
    // A pointer polygon with its tip at (6, 15), drawn below and to the left of a smaller
    // crosshair.
    polygon(p, {6.0, 15.0, 6.0, 27.0, 9.0, 24.0, 11.0, 28.5, 13.0, 27.5, 11.0, 23.0, 15.0, 23.0});
}
void gGuns(Pen& p) {
    // -0.45 radians raises the barrel about 26 degrees above the horizontal, toward the right. The
    // line at y 25.5 is a deck under the turret.
    turret(p, 13.0, 19.0, -0.45, 15.0);
    line(p, 6.0, 25.5, 26.0, 25.5, 1.6);
}
void gTorpedoes(Pen& p) {
    torpedo(p, 6.0, 16.0, 21.0, 3.2);
}
void gMine(Pen& p) {
    disc(p, 16.0, 17.0, 6.5);
    // Five horns spread 0.75 radians apart around straight up (i - 2 runs from -2 to 2). Each runs
    // from just inside the body's radius of 6.5 out to 9.5. The line below is the mooring.
    for (int i = 0; i < 5; ++i) {
        const double a = -kPi / 2 + (i - 2) * 0.75;
        line(p, 16.0 + 6.0 * std::cos(a), 17.0 + 6.0 * std::sin(a), 16.0 + 9.5 * std::cos(a),
             17.0 + 9.5 * std::sin(a), 1.8);
    }
    line(p, 16.0, 23.0, 16.0, 27.0, 1.2);
}
void gStateView(Pen& p) {
    // The hull cut open: its outline with a raked bow and a rounded stern, the deck and the bulkheads.
    cairo_move_to(p.cr, 3.5, 14.0);
    cairo_line_to(p.cr, 28.5, 13.0);
    cairo_line_to(p.cr, 25.5, 23.5);
    cairo_line_to(p.cr, 9.0, 23.5);
    cairo_curve_to(p.cr, 6.0, 23.5, 4.0, 19.0, 3.5, 14.0);
    cairo_close_path(p.cr);
    stroke(p, 1.5);
    line(p, 6.0, 18.5, 26.5, 18.5, 0.9);
    // Four bulkheads cross the deck line at y 18.5, each running from the top of the hull down to
    // its bottom.
    for (double x : {10.5, 14.5, 18.5, 22.5})
        line(p, x, 14.5, x, 23.0, 0.9);
    polygon(p, {10.0, 13.8, 20.0, 13.4, 19.0, 10.5, 11.0, 10.5});
    for (double fx : {13.0, 16.0})
        polygon(p, {fx, 10.5, fx + 2.0, 10.5, fx + 1.6, 5.5, fx - 0.4, 5.5});
}
void gShell(Pen& p) {
    shellUp(p, 16.0, 26.0, 19.0, 8.0);
}
// A barrel with a breech block at its left end sits above a numeral centred on x 16, with its
// baseline at y 27.
void gunClass(Pen& p, const char* numeral) {
    line(p, 5.0, 11.0, 25.0, 11.0, 3.0);
    cairo_rectangle(p.cr, 4.0, 8.0, 5.0, 6.0);
    cairo_fill(p.cr);
    label(p, numeral, 16.0, 27.0, 12.0);
}
void gGunClass1(Pen& p) {
    gunClass(p, "I");
}
void gGunClass2(Pen& p) {
    gunClass(p, "II");
}
void gGunClass3(Pen& p) {
    gunClass(p, "III");
}
void gHoldFire(Pen& p) {
    crosshair(p, 16.0, 16.0, 7.0);
    line(p, 7.0, 25.0, 25.0, 7.0, 2.2);
}
void gLeft(Pen& p) {
    polygon(p, {9.0, 16.0, 22.0, 8.0, 22.0, 24.0});
}
void gRight(Pen& p) {
    polygon(p, {23.0, 16.0, 10.0, 8.0, 10.0, 24.0});
}
void gCentralFire(Pen& p) {
    cairo_rectangle(p.cr, 6.0, 7.0, 20.0, 3.0);
    cairo_fill(p.cr);
    cairo_rectangle(p.cr, 13.5, 10.0, 5.0, 3.0);
    cairo_fill(p.cr);
    for (double x : {8.0, 16.0, 24.0}) {
        // Three lines fan out from one point at (16, 14) to the three discs, one under each third
        // of the bar.
        line(p, 16.0, 14.0, x, 23.0, 1.2);
        disc(p, x, 24.5, 2.2);
    }
}
void tube(Pen& p, const char* number) {
    // A torpedo near the top of the cell, with its tube number centred below it.
    torpedo(p, 7.0, 10.5, 18.0, 2.4);
    label(p, number, 16.0, 27.5, 12.5);
}
void gTube1(Pen& p) {
    tube(p, "1");
}
void gTube2(Pen& p) {
    tube(p, "2");
}
void gTube3(Pen& p) {
    tube(p, "3");
}
void gTube4(Pen& p) {
    tube(p, "4");
}
void gTube5(Pen& p) {
    tube(p, "5");
}
void gTube6(Pen& p) {
    tube(p, "6");
}
void gHighExplosive(Pen& p) {
    shellUp(p, 13.0, 27.0, 15.0, 7.0);
    // The shell is moved left of centre to leave room for an 8-pointed burst at the upper right.
    burst(p, 22.0, 10.0, 6.0, 2.6, 8);
}
void gArmourPiercing(Pen& p) {
    shellUp(p, 16.0, 28.0, 17.0, 7.0);
    cairo_rectangle(p.cr, 6.0, 12.5, 6.5, 3.0);
    cairo_rectangle(p.cr, 19.5, 12.5, 6.5, 3.0);
    cairo_fill(p.cr);
}
void gShrapnel(Pen& p) {
    shellUp(p, 12.0, 27.0, 15.0, 7.0);
    // Six fragments scattered above and to the right of the shell, which is also moved left of
    // centre.
    for (auto [x, y] :
         {std::pair{21.0, 8.0}, {25.0, 12.0}, {19.0, 14.0}, {24.5, 18.0}, {21.5, 21.5}, {26.0, 7.0}})
        disc(p, x, y, 1.4);
}
void gTorpedoSpeed(Pen& p) {
    torpedo(p, 11.0, 16.0, 16.0, 2.8);
    for (double y : {12.0, 16.0, 20.0})
        line(p, 4.0, y, 8.0, y, 1.3);
}
void gTorpedoDepth(Pen& p) {
    cairo_move_to(p.cr, 5.0, 9.0);
    // Four curves, each 5.5 wide, run from x 5 to x 27 and make the sea surface. The two arrows
    // share a start at y 17 and point up to the surface and down past the torpedo.
    for (int i = 0; i < 4; ++i)
        cairo_curve_to(p.cr, 6.5 + 5.5 * i, 6.5, 8.0 + 5.5 * i, 11.5, 10.5 + 5.5 * i, 9.0);
    stroke(p, 1.5);
    torpedo(p, 10.0, 23.0, 16.0, 2.6);
    arrow(p, 6.5, 17.0, 6.5, 12.0, 1.3, 3.5);
    arrow(p, 6.5, 17.0, 6.5, 26.0, 1.3, 3.5);
}

// Band of y 160: views, settings, orders.
void gReset(Pen& p) {
    cairo_new_sub_path(p.cr);
    // cairo_arc sweeps clockwise on screen, from -0.15π to 1.35π, which leaves a gap near the top.
    // The head is nudged off the arc's end and turned a little less than the tangent, so it points
    // along the gap.
    cairo_arc(p.cr, 16.0, 16.0, 8.0, -kPi * 0.15, kPi * 1.35);
    stroke(p, 2.4);
    const double a = kPi * 1.35;
    arrowHead(p, 16.0 + 8.0 * std::cos(a) + 2.5, 16.0 + 8.0 * std::sin(a) - 3.0, a + kPi / 2 - 0.2, 6.0);
}
void gArmourHit(Pen& p) {
    cairo_rectangle(p.cr, 7.0, 7.0, 18.0, 18.0);
    stroke(p, 1.8);
    for (auto [x, y] : {std::pair{10.0, 10.0}, {22.0, 10.0}, {10.0, 22.0}, {22.0, 22.0}})
        disc(p, x, y, 1.3);
    burst(p, 16.0, 16.0, 5.5, 2.2, 6);
}
void gVideo(Pen& p) {
    cairo_rectangle(p.cr, 5.0, 7.0, 22.0, 17.0);
    stroke(p, 1.8);
    shipSide(p, 9.0, 19.5, 14.0);
    line(p, 6.5, 20.5, 25.5, 20.5, 1.0);
    line(p, 12.0, 24.0, 10.0, 27.0, 1.6);
    line(p, 20.0, 24.0, 22.0, 27.0, 1.6);
}
void gSound(Pen& p) {
    polygon(p, {6.0, 13.0, 10.0, 13.0, 17.0, 7.0, 17.0, 25.0, 10.0, 19.0, 6.0, 19.0});
    for (double r : {4.5, 8.5}) {
        cairo_new_sub_path(p.cr);
        cairo_arc(p.cr, 17.0, 16.0, r, -0.8, 0.8);
        stroke(p, 1.6);
    }
}
void gClose(Pen& p) {
    line(p, 9.0, 9.0, 23.0, 23.0, 3.2);
    line(p, 23.0, 9.0, 9.0, 23.0, 3.2);
}
void gTick(Pen& p) {
    cairo_move_to(p.cr, 7.5, 16.5);
    cairo_line_to(p.cr, 13.5, 23.0);
    cairo_line_to(p.cr, 25.0, 9.0);
    stroke(p, 3.2);
}
void tubeSector(Pen& p, double angle) {
    shipTop(p, 16.0, 16.0, 17.0, 6.5, -kPi / 2);
    const double dx = std::cos(angle), dy = std::sin(angle);
    // The ship points bow up with a half-length of 8.5 and a half-beam of 3.25. An arrow toward
    // the bow or stern (|dy| = 1) starts at 9.5, just past the hull's end. A sideways arrow starts
    // at 4.5, just past the beam. Either way it ends 14 from the centre.
    const double from = std::fabs(dy) > 0.5 ? 9.5 : 4.5;
    arrow(p, 16.0 + dx * from, 16.0 + dy * from, 16.0 + dx * 14.0, 16.0 + dy * 14.0, 1.6, 4.5);
}
void gTubesBow(Pen& p) {
    tubeSector(p, -kPi / 2);
}
void gTubesPort(Pen& p) {
    tubeSector(p, kPi);
}
void gTubesStarboard(Pen& p) {
    tubeSector(p, 0.0);
}
void gTubesStern(Pen& p) {
    tubeSector(p, kPi / 2);
}
void gFollow(Pen& p) {
    // An eye, an arrow pointing right and a ship below them, without colour changes.
    eye(p, 9.0, 11.0, 5.5);
    arrow(p, 17.0, 11.0, 28.0, 11.0, 1.8, 5.0);
    shipSide(p, 9.0, 26.0, 18.0);
}
void gCrossedCannons(Pen& p) {
    line(p, 7.0, 25.0, 24.0, 8.0, 3.2);
    line(p, 25.0, 25.0, 8.0, 8.0, 3.2);
    disc(p, 7.0, 25.0, 2.6);
    disc(p, 25.0, 25.0, 2.6);
    disc(p, 16.0, 26.5, 2.0);
}
void gTelegraph(Pen& p) {
    cairo_new_sub_path(p.cr);
    cairo_arc(p.cr, 16.0, 21.0, 10.0, kPi, 2 * kPi);
    stroke(p, 1.8);
    for (int i = 0; i <= 6; ++i) {
        const double a = kPi + kPi * i / 6;
        line(p, 16.0 + 7.0 * std::cos(a), 21.0 + 7.0 * std::sin(a), 16.0 + 9.0 * std::cos(a),
             21.0 + 9.0 * std::sin(a), 1.0);
    }
    line(p, 16.0, 21.0, 21.5, 13.0, 2.2);
    disc(p, 16.0, 21.0, 2.5);
    line(p, 6.0, 24.5, 26.0, 24.5, 1.6);
}
void gWeaponsFree(Pen& p) {
    burst(p, 16.0, 16.0, 10.5, 4.5, 8);
}
void gMoveWithShip(Pen& p) {
    shipSide(p, 6.0, 25.0, 20.0);
    eye(p, 16.0, 8.5, 5.5);
    line(p, 16.0, 12.5, 16.0, 15.0, 1.2);
}
void gMenu(Pen& p) {
    for (double y : {10.0, 16.0, 22.0})
        line(p, 8.0, y, 24.0, y, 2.8);
}
void gLookAtFocused(Pen& p) {
    eye(p, 9.5, 14.0, 5.5);
    // Three dots trail from the eye down toward the ship, dropping 0.35 pixel for each pixel to
    // the right.
    for (double x : {15.5, 18.5, 21.5})
        disc(p, x, 14.0 + (x - 15.5) * 0.35, 0.9);
    shipSide(p, 14.0, 26.0, 14.0);
}
void gSignalFlag(Pen& p) {
    line(p, 8.0, 6.0, 8.0, 27.0, 1.8);
    polygon(p, {8.5, 7.0, 26.0, 7.0, 20.0, 12.0, 26.0, 17.0, 8.5, 17.0});
}
void formation(Pen& p, std::initializer_list<double> xy) {
    // Each x, y pair places one small ship, bow up; as in polygon, an odd trailing value is
    // ignored.
    const double* v = xy.begin();
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2)
        shipTop(p, v[i], v[i + 1], 7.5, 3.4, -kPi / 2);
}
void gLineAhead(Pen& p) {
    formation(p, {16.0, 7.5, 16.0, 16.0, 16.0, 24.5});
}
void gEchelonLeft(Pen& p) {
    // The ships step down toward the right, the mirror of gEchelonRight's diagonal.
    formation(p, {9.0, 8.5, 16.0, 16.0, 23.0, 23.5});
}
void gLineAbreast(Pen& p) {
    formation(p, {8.0, 16.0, 16.0, 16.0, 24.0, 16.0});
}
void gEchelonRight(Pen& p) {
    formation(p, {23.0, 8.5, 16.0, 16.0, 9.0, 23.5});
}
void gCounterflooding(Pen& p) {
    // The hull section is built rotated 0.25 radians about the cell centre to show a list.
    // Stroking after the restore would keep the line width unrotated; here the stroke comes first,
    // so the rotation also applies to the width.
    cairo_save(p.cr);
    cairo_translate(p.cr, 16.0, 16.0);
    cairo_rotate(p.cr, 0.25);
    cairo_move_to(p.cr, -9.0, -6.0);
    cairo_line_to(p.cr, -8.0, 4.0);
    cairo_curve_to(p.cr, -6.0, 8.0, 6.0, 8.0, 8.0, 4.0);
    cairo_line_to(p.cr, 9.0, -6.0);
    stroke(p, 1.8);
    cairo_restore(p.cr);
    // Water in the low side, a level line across the cell, and an arrow rising on the right.
    cairo_rectangle(p.cr, 8.0, 18.0, 9.0, 3.0);
    cairo_fill(p.cr);
    line(p, 4.0, 18.0, 28.0, 18.0, 1.0);
    arrow(p, 22.0, 13.0, 22.0, 7.0, 1.5, 4.0);
}
void gTurnPort180(Pen& p) {
    // 179.4 stays just short of a half turn, so the arc ends a little before its lowest point and
    // the head points almost straight down.
    turnArrow(p, -179.4);
}
void gTurnPort90(Pen& p) {
    turnArrow(p, -90.0);
}
void gTurnPort45(Pen& p) {
    turnArrow(p, -45.0);
}
void gTurnStarboard45(Pen& p) {
    turnArrow(p, 45.0);
}
void gTurnStarboard90(Pen& p) {
    turnArrow(p, 90.0);
}
void gTurnStarboard180(Pen& p) {
    turnArrow(p, 179.4);
}
void chevrons(Pen& p, double dir) {
    // With dir 1 each V's point is below its arms, so it points down; -1 flips the points upward.
    // The chevrons are at y 12 and 20, each 7 high.
    for (double y : {12.0, 20.0}) {
        cairo_move_to(p.cr, 9.0, y - 3.5 * dir);
        cairo_line_to(p.cr, 16.0, y + 3.5 * dir);
        cairo_line_to(p.cr, 23.0, y - 3.5 * dir);
        stroke(p, 2.8);
    }
}
void gSpeedDown(Pen& p) {
    chevrons(p, 1.0);
}
void gSpeedUp(Pen& p) {
    chevrons(p, -1.0);
}

// Band of y 320: steps, panels, speeds, flags.
void gMinus(Pen& p) {
    line(p, 9.0, 16.0, 23.0, 16.0, 3.4);
}
void gPlus(Pen& p) {
    line(p, 9.0, 16.0, 23.0, 16.0, 3.4);
    line(p, 16.0, 9.0, 16.0, 23.0, 3.4);
}
void gUp(Pen& p) {
    polygon(p, {16.0, 9.0, 24.0, 22.0, 8.0, 22.0});
}
void gDown(Pen& p) {
    polygon(p, {16.0, 23.0, 24.0, 10.0, 8.0, 10.0});
}
void gCheckBox(Pen& p) {
    cairo_rectangle(p.cr, 9.0, 9.0, 14.0, 14.0);
    stroke(p, 1.8);
    // The tick depends on the ink's state, so it appears only on Lit and LitHighlighted plates, in
    // both passes.
    if (isLit(p.ink.state)) {
        cairo_move_to(p.cr, 11.0, 16.0);
        cairo_line_to(p.cr, 15.0, 20.5);
        cairo_line_to(p.cr, 22.5, 10.5);
        stroke(p, 2.8);
    }
}
void gNoPanel(Pen& p) {
    cairo_rectangle(p.cr, 5.5, 18.5, 21.0, 8.0);
    stroke(p, 1.6);
    line(p, 10.0, 6.0, 22.0, 15.0, 2.2);
    line(p, 22.0, 6.0, 10.0, 15.0, 2.2);
}
void gSquadron(Pen& p) {
    shipSide(p, 3.0, 14.0, 17.0);
    shipSide(p, 12.0, 26.0, 17.0);
}
void gShipsWheel(Pen& p) {
    ring(p, 16.0, 16.0, 7.0, 2.2);
    for (int i = 0; i < 8; ++i) {
        const double a = kPi * i / 4;
        line(p, 16.0 + 2.0 * std::cos(a), 16.0 + 2.0 * std::sin(a), 16.0 + 11.5 * std::cos(a),
             16.0 + 11.5 * std::sin(a), 1.5);
    }
    disc(p, 16.0, 16.0, 2.4);
}
void gMarkers(Pen& p) {
    // Each entry is a corner point plus dx and dy signs that turn its two 5-pixel arms inward,
    // forming four brackets around the ship drawn after them.
    for (auto [x, y, dx, dy] : {std::array{6.0, 7.0, 1.0, 1.0},
                                {26.0, 7.0, -1.0, 1.0},
                                {6.0, 25.0, 1.0, -1.0},
                                {26.0, 25.0, -1.0, -1.0}}) {
        cairo_move_to(p.cr, x + 5.0 * dx, y);
        cairo_line_to(p.cr, x, y);
        cairo_line_to(p.cr, x, y + 5.0 * dy);
        stroke(p, 1.8);
    }
    shipSide(p, 8.0, 21.0, 16.0);
}
void speed(Pen& p, const char* utf8) {
    // A small right-pointing triangle at the upper left, with the speed's text centred on x 19 and
    // its baseline at y 25.
    polygon(p, {5.0, 9.0, 12.0, 13.5, 5.0, 18.0});
    label(p, utf8, 19.0, 25.0, 14.0);
}
void gPause(Pen& p) {
    cairo_rectangle(p.cr, 10.0, 8.0, 4.0, 16.0);
    cairo_rectangle(p.cr, 18.0, 8.0, 4.0, 16.0);
    cairo_fill(p.cr);
}
void gHalfSpeed(Pen& p) {
    speed(p, "½");
}
void gNormalSpeed(Pen& p) {
    speed(p, "1");
}
void gDoubleSpeed(Pen& p) {
    speed(p, "2");
}
void gFourTimes(Pen& p) {
    speed(p, "4");
}
void gEightTimes(Pen& p) {
    speed(p, "8");
}
void gAnyNation(Pen& p) {
    // The ellipse is built under a 0.45 x-scale and restored before stroking. cairo applies the
    // line width with the matrix in force at stroke time, so the outline stays 1 pixel wide while
    // the path keeps its narrow shape.
    flag(p, [](cairo_t* cr, double x, double y, double w, double h) {
        rgb(cr, 240, 236, 224);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
        rgb(cr, 30, 50, 110);
        cairo_set_line_width(cr, 1.0);
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + w / 2, y + h / 2, h * 0.36, 0, 2 * kPi);
        cairo_stroke(cr);
        cairo_save(cr);
        cairo_translate(cr, x + w / 2, y + h / 2);
        cairo_scale(cr, 0.45, 1.0);
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0, 0, h * 0.36, 0, 2 * kPi);
        cairo_restore(cr);
        cairo_stroke(cr);
        cairo_move_to(cr, x + w / 2 - h * 0.36, y + h / 2);
        cairo_line_to(cr, x + w / 2 + h * 0.36, y + h / 2);
        cairo_stroke(cr);
    });
}
void gRussia(Pen& p) {
    flag(p, [](cairo_t* cr, double x, double y, double w, double h) {
        rgb(cr, 250, 250, 250);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
        rgb(cr, 0, 57, 166);
        cairo_set_line_width(cr, h * 0.2);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + w, y + h);
        cairo_move_to(cr, x + w, y);
        cairo_line_to(cr, x, y + h);
        cairo_stroke(cr);
    });
}
void gJapan(Pen& p) {
    flag(p, [](cairo_t* cr, double x, double y, double w, double h) {
        rgb(cr, 250, 250, 250);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
        const double cx = x + w * 0.45, cy = y + h / 2;
        rgb(cr, 188, 0, 45);
        // Eight wedges, each π/8 wide, at every other step (i = 0, 2, ... 14), are collected into
        // one path and filled at once. Their radius of 30 runs far past the field, and flag()'s
        // clip trims them. The disc is centred at 0.45 w, left of the middle.
        for (int i = 0; i < 16; i += 2) {
            const double a0 = kPi * i / 8, a1 = kPi * (i + 1) / 8;
            cairo_move_to(cr, cx, cy);
            cairo_line_to(cr, cx + 30 * std::cos(a0), cy + 30 * std::sin(a0));
            cairo_line_to(cr, cx + 30 * std::cos(a1), cy + 30 * std::sin(a1));
            cairo_close_path(cr);
        }
        cairo_fill(cr);
        cairo_arc(cr, cx, cy, h * 0.3, 0, 2 * kPi);
        cairo_fill(cr);
    });
}
void gBritain(Pen& p) {
    flag(p, [](cairo_t* cr, double x, double y, double w, double h) {
        rgb(cr, 250, 250, 250);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
        rgb(cr, 200, 16, 46);
        cairo_rectangle(cr, x + w * 0.62, y, h * 0.2, h);
        cairo_rectangle(cr, x, y + h * 0.4, w, h * 0.2);
        cairo_fill(cr);
        // The union drawing is scaled into the top-left quarter, 11 x 7.5, over the cross.
        unionFlag(cr, x, y, w * 0.5, h * 0.5);
    });
}
void gGermany(Pen& p) {
    flag(p, [](cairo_t* cr, double x, double y, double w, double h) {
        rgb(cr, 250, 250, 250);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
        rgb(cr, 10, 10, 10);
        cairo_rectangle(cr, x + w * 0.36, y, h * 0.16, h);
        cairo_rectangle(cr, x, y + h * 0.42, w, h * 0.16);
        cairo_fill(cr);
        // The cross is set off-centre, and a canton of three horizontal bands, 0.3 w by 0.36 h,
        // goes in the top left over it.
        bands(cr, x, y, w * 0.3, h * 0.36, {0x0A0A0A, 0xFAFAFA, 0xD2141E}, false);
    });
}
void gFrance(Pen& p) {
    flag(p, [](cairo_t* cr, double x, double y, double w, double h) {
        bands(cr, x, y, w, h, {0x002395, 0xFAFAFA, 0xED2939}, true);
    });
}
void gUnitedStates(Pen& p) {
    flag(p, [](cairo_t* cr, double x, double y, double w, double h) {
        // The 13 stripes alternate, with even rows in the first colour. Each stripe is h/13 (about
        // 1.15) high, plus the same 0.05 overlap as bands().
        for (int i = 0; i < 13; ++i) {
            if (i % 2)
                rgb(cr, 250, 250, 250);
            else
                rgb(cr, 178, 34, 52);
            cairo_rectangle(cr, x, y + h * i / 13.0, w, h / 13.0 + 0.05);
            cairo_fill(cr);
        }
        rgb(cr, 60, 59, 110);
        // The canton covers 7 of the 13 stripes and 0.42 of the width. It holds a 3 x 4 grid of
        // dots spaced 2.2 across and 2.5 down.
        cairo_rectangle(cr, x, y, w * 0.42, h * 7.0 / 13.0);
        cairo_fill(cr);
        rgb(cr, 250, 250, 250);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) {
                cairo_arc(cr, x + 1.4 + c * 2.2, y + 1.4 + r * 2.5, 0.55, 0, 2 * kPi);
                cairo_fill(cr);
            }
    });
}
void gChina(Pen& p) {
    flag(p, [](cairo_t* cr, double x, double y, double w, double h) {
        rgb(cr, 246, 206, 40);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
        rgb(cr, 200, 30, 30);
        // A disc in the upper left and a wave stroked across the field, ending in a dot at 0.9 w.
        cairo_arc(cr, x + w * 0.18, y + h * 0.28, h * 0.14, 0, 2 * kPi);
        cairo_fill(cr);
        rgb(cr, 20, 60, 160);
        cairo_set_line_width(cr, 1.4);
        cairo_move_to(cr, x + w * 0.25, y + h * 0.8);
        cairo_curve_to(cr, x + w * 0.4, y + h * 0.2, x + w * 0.55, y + h * 1.0, x + w * 0.7, y + h * 0.45);
        cairo_curve_to(cr, x + w * 0.78, y + h * 0.2, x + w * 0.88, y + h * 0.35, x + w * 0.9, y + h * 0.5);
        cairo_stroke(cr);
        cairo_arc(cr, x + w * 0.9, y + h * 0.5, 1.4, 0, 2 * kPi);
        cairo_fill(cr);
    });
}
void targetMode(Pen& p, std::initializer_list<int> marked) {
    // Three small ships stand in a column at y 8, 16 and 24. marked holds indices into ys, 0 to 2,
    // and a ring is drawn around each listed ship.
    const double ys[3] = {8.0, 16.0, 24.0};
    for (double y : ys)
        shipTop(p, 16.0, y, 7.0, 3.2, -kPi / 2);
    for (int i : marked)
        ring(p, 16.0, ys[i], 4.6, 1.3);
}
void gTargetLeader(Pen& p) {
    targetMode(p, {0});
}
void gTargetLast(Pen& p) {
    targetMode(p, {2});
}
void gTargetSpread(Pen& p) {
    targetMode(p, {0, 1, 2});
}
void gEnglish(Pen& p) {
    flag(p, [](cairo_t* cr, double x, double y, double w, double h) { unionFlag(cr, x, y, w, h); });
}
void gRussian(Pen& p) {
    flag(p, [](cairo_t* cr, double x, double y, double w, double h) {
        bands(cr, x, y, w, h, {0xFAFAFA, 0x0039A6, 0xD52B1E}, false);
    });
}

} // namespace

// The table is built once, on the first call, and the same vector is returned after that. Each
// cell's x steps by 32 within a band, and some positions are skipped. The bands start 160 apart,
// which is five rows of 32, the count of kStates, whose order the header ties to the atlas cells
// from top to bottom.
const std::vector<IconCell>& iconCells() {
    static const std::vector<IconCell> cells = {
        // y 0: weapons and their switches
        {0, 0, gExit},
        {32, 0, gOwnTarget},
        {64, 0, gPickTarget},
        {96, 0, gGuns},
        {128, 0, gTorpedoes},
        {160, 0, gMine},
        {192, 0, gStateView},
        {224, 0, gShell},
        {256, 0, gGunClass1},
        {288, 0, gGunClass2},
        {320, 0, gGunClass3},
        {384, 0, gHoldFire},
        {448, 0, gLeft},
        {480, 0, gRight},
        {512, 0, gCentralFire},
        {544, 0, gTube1},
        {576, 0, gTube2},
        {608, 0, gTube3},
        {640, 0, gTube4},
        {672, 0, gTube5},
        {704, 0, gTube6},
        {864, 0, gHighExplosive},
        {896, 0, gArmourPiercing},
        {928, 0, gShrapnel},
        {960, 0, gTorpedoSpeed},
        {992, 0, gTorpedoDepth},
        // y 160: views, settings and orders
        {0, 160, gReset},
        {32, 160, gArmourHit},
        {96, 160, gVideo},
        {128, 160, gSound},
        {160, 160, gClose},
        {192, 160, gTick},
        {224, 160, gTubesBow},
        {256, 160, gTubesPort},
        {288, 160, gTubesStarboard},
        {320, 160, gTubesStern},
        {352, 160, gFollow},
        {384, 160, gCrossedCannons},
        {416, 160, gTelegraph},
        {448, 160, gWeaponsFree},
        {480, 160, gMoveWithShip},
        {512, 160, gMenu},
        {544, 160, gLookAtFocused},
        {576, 160, gSignalFlag},
        {608, 160, gLineAhead},
        {640, 160, gEchelonLeft},
        {672, 160, gLineAbreast},
        {704, 160, gEchelonRight},
        {736, 160, gCounterflooding},
        {768, 160, gTurnPort180},
        {800, 160, gTurnPort90},
        {832, 160, gTurnPort45},
        {864, 160, gTurnStarboard45},
        {896, 160, gTurnStarboard90},
        {928, 160, gTurnStarboard180},
        {960, 160, gSpeedDown},
        {992, 160, gSpeedUp},
        // y 320: steps, panels, speeds and flags (128 .. 160 holds the list and scroll bar pieces)
        {0, 320, gMinus},
        {32, 320, gPlus},
        {64, 320, gUp},
        {96, 320, gDown},
        {160, 320, gCheckBox},
        {192, 320, gNoPanel},
        {224, 320, gSquadron},
        {256, 320, gShipsWheel},
        {288, 320, gMarkers},
        {320, 320, gPause},
        {352, 320, gHalfSpeed},
        {384, 320, gNormalSpeed},
        {416, 320, gDoubleSpeed},
        {448, 320, gFourTimes},
        {480, 320, gEightTimes},
        {512, 320, gAnyNation},
        {544, 320, gRussia},
        {576, 320, gJapan},
        {608, 320, gBritain},
        {640, 320, gGermany},
        {672, 320, gFrance},
        {704, 320, gUnitedStates},
        {736, 320, gChina},
        {832, 320, gTargetLeader},
        {864, 320, gTargetLast},
        {896, 320, gTargetSpread},
        {960, 320, gEnglish},
        {992, 320, gRussian},
    };
    return cells;
}

// The glyph is drawn twice. First comes the shadow pass, shifted 0.8 down and right in the shadow
// ink at 0.85 alpha, with Pen.shadow set. Then the colour pass draws over it at the plate
// position. Glyphs mostly draw with the source set here; flag() paints its own colours. Each pass
// sits in its own save and restore, so the translation and any line state a glyph sets do not leak
// out.
void engraveGlyph(cairo_t* cr, double x, double y, State s, GlyphFn glyph) {
    const GlyphInk ink = inkOf(s);
    // A lit plate is pressed in: its glyph sits half a pixel lower and to the right.
    const double press = isLit(s) ? 0.5 : 0.0;
    cairo_save(cr);
    // Both passes add the same press offset, so on a lit plate the shadow keeps its 0.8 offset
    // from the glyph.
    cairo_translate(cr, x + press + 0.8, y + press + 0.8);
    setColour(cr, ink.shadow, 0.85);
    Pen shadow{cr, ink, true};
    glyph(shadow);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_translate(cr, x + press, y + press);
    setColour(cr, ink.colour);
    Pen pen{cr, ink, false};
    glyph(pen);
    cairo_restore(cr);
}

} // namespace content::ui
