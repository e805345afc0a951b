// The pictures behind the menu screens, drawn with Cairo: the splash and main menu ("splash.tga": a line
// of battleships steaming at dusk under the title), the loading screen ("loading.tga": a sailing chart
// with its compass rose under a dark band for the progress lines) and the list screens
// ("back_menus.tga": a dark chart table for the lists and buttons drawn over it).
//
// A screen fits its picture to the window by cropping to the window's shape around a 16:10 picture, so
// everything that must be seen lies within the part every window from 5:4 to 16:9 shows: columns 11% to
// 89%, rows 5% to 95%.
#include "CairoCanvas.h"
#include "Content.h"

#include <cairo/cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace {

constexpr int kWidth = 1920, kHeight = 1200; // 16:10
constexpr double kPi = 3.14159265358979;

// A small deterministic generator, so the main folder is the same on every build.
struct Lcg {
    std::uint32_t s;
    explicit Lcg(std::uint32_t seed) : s(seed) {}
    double next() {
        s = s * 1664525u + 1013904223u;
        return double(s >> 8) / double(1u << 24);
    }
    double range(double a, double b) { return a + (b - a) * next(); }
};

void rgb(cairo_t* cr, std::uint32_t c, double a = 1.0) {
    cairo_set_source_rgba(cr, ((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0, a);
}

void stop(cairo_pattern_t* p, double at, std::uint32_t c, double a = 1.0) {
    cairo_pattern_add_color_stop_rgba(p, at, ((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0,
                                      (c & 0xff) / 255.0, a);
}

// A soft round blot fading out from its centre: clouds, smoke, foxing of old paper.
void softBlot(cairo_t* cr, double x, double y, double rx, double ry, std::uint32_t c, double a) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, rx, ry);
    cairo_pattern_t* p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    stop(p, 0.0, c, a);
    stop(p, 0.6, c, a * 0.45);
    stop(p, 1.0, c, 0.0);
    cairo_set_source(cr, p);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

// Darkens the picture towards its edges, so whatever part a window shows ends softly.
void vignette(cairo_t* cr, double strength) {
    cairo_pattern_t* p = cairo_pattern_create_radial(kWidth / 2.0, kHeight / 2.0, kHeight * 0.35,
                                                     kWidth / 2.0, kHeight / 2.0, kWidth * 0.62);
    stop(p, 0.0, 0x000000, 0.0);
    stop(p, 1.0, 0x000000, strength);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
}

// A text centred on x, filled with a brass gradient over a dark engraved edge.
void engravedTitle(cairo_t* cr, const char* text, double cx, double baseline, double size) {
    const double w = content::cairoTextWidth(cr, text, size, "Liberation Serif", true);
    const double x = cx - w / 2.0;
    cairo_select_font_face(cr, "Liberation Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_new_path(cr);
    cairo_move_to(cr, x + 3, baseline + 4);
    cairo_text_path(cr, text);
    rgb(cr, 0x000000, 0.55);
    cairo_fill(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, x, baseline);
    cairo_text_path(cr, text);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, baseline - size, 0, baseline);
    stop(p, 0.0, 0xfff1b8);
    stop(p, 0.45, 0xd9aa48);
    stop(p, 0.55, 0x9c6f1e);
    stop(p, 1.0, 0xe2bb62);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    cairo_set_line_width(cr, 2.0);
    rgb(cr, 0x3a2608);
    cairo_stroke(cr);
}

// A text centred on x, in the given colour over a soft dark shadow.
void centredText(cairo_t* cr, const char* text, double cx, double baseline, double size, std::uint32_t colour,
                 bool italic = false) {
    const double w = content::cairoTextWidth(cr, text, size, "Liberation Serif", false, italic);
    rgb(cr, 0x000000, 0.6);
    content::cairoText(cr, text, cx - w / 2.0 + 2, baseline + 2, size, "Liberation Serif", false, italic);
    rgb(cr, colour);
    content::cairoText(cr, text, cx - w / 2.0, baseline, size, "Liberation Serif", false, italic);
}

// A brass rule across: a bright line between two dark ones, with a lozenge in the middle.
void brassRule(cairo_t* cr, double x0, double x1, double y) {
    cairo_pattern_t* p = cairo_pattern_create_linear(x0, 0, x1, 0);
    stop(p, 0.0, 0x8a6324, 0.0);
    stop(p, 0.15, 0xb8893a);
    stop(p, 0.5, 0xf3d58a);
    stop(p, 0.85, 0xb8893a);
    stop(p, 1.0, 0x8a6324, 0.0);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, x0, y - 1.5, x1 - x0, 3);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    const double cx = (x0 + x1) / 2.0;
    cairo_move_to(cr, cx - 14, y);
    cairo_line_to(cr, cx, y - 8);
    cairo_line_to(cr, cx + 14, y);
    cairo_line_to(cr, cx, y + 8);
    cairo_close_path(cr);
    rgb(cr, 0xe9c872);
    cairo_fill_preserve(cr);
    rgb(cr, 0x4a300c);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

// A steam battleship of the 1890s in side view, bow to the left, its waterline at y, length in pixels:
// ram bow, low freeboard aft, a turret at each end, the superstructure with two funnels and two
// military masts. The smoke of its funnels drifts astern and rises.
void battleship(cairo_t* cr, double x, double y, double length, double light, Lcg& rng, bool smoke = true) {
    const double L = length, f = L / 100.0; // one unit is a hundredth of the length
    auto P = [&](double u, double v) { return std::pair<double, double>(x + u * f, y - v * f); };
    auto moveTo = [&](double u, double v) {
        const auto [px, py] = P(u, v);
        cairo_move_to(cr, px, py);
    };
    auto lineTo = [&](double u, double v) {
        const auto [px, py] = P(u, v);
        cairo_line_to(cr, px, py);
    };
    auto box = [&](double u0, double v0, double u1, double v1) {
        moveTo(u0, v0);
        lineTo(u1, v0);
        lineTo(u1, v1);
        lineTo(u0, v1);
        cairo_close_path(cr);
    };
    // A deck structure: lit from above, its face shaded downwards, with a dark edge.
    auto structure = [&](double u0, double v0, double u1, double v1, std::uint32_t top,
                         std::uint32_t bottom) {
        box(u0, v0, u1, v1);
        const auto [ax, ay] = P(u0, v1);
        const auto [bx, by] = P(u0, v0);
        cairo_pattern_t* g = cairo_pattern_create_linear(ax, ay, bx, by);
        stop(g, 0.0, top);
        stop(g, 1.0, bottom);
        cairo_set_source(cr, g);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(g);
        rgb(cr, 0x20262c, 0.8);
        cairo_set_line_width(cr, std::max(0.8, f * 0.15));
        cairo_stroke(cr);
    };
    const std::uint32_t hullTop = light > 0.5 ? 0x8c969e : 0x6a737b, hull = light > 0.5 ? 0x5e6870 : 0x48515a,
                        dark = 0x262c33;

    if (smoke) {
        // Coal smoke: dense and dark at the funnel, thinning as it drifts astern and rises.
        for (int funnel = 0; funnel < 2; ++funnel) {
            const double u = funnel == 0 ? 40.0 : 52.0;
            for (int k = 0; k < 36; ++k) {
                const double t = k / 35.0;
                const auto [px, py] = P(u + t * 110.0 + rng.range(-1.5, 1.5), 31.5 + t * 24.0 + 6.0 * t * t);
                softBlot(cr, px, py, f * (2.6 + t * 10.0), f * (2.0 + t * 6.5), 0x1d1a18,
                         0.32 * (1.0 - t * 0.85));
            }
        }
    }

    // Hull: ram bow, straight sheer, rounded stern; then the dark boot-topping at the waterline.
    cairo_new_path(cr);
    moveTo(-1.5, -0.5);
    lineTo(1.0, 4.2);
    lineTo(2.5, 9.5);
    lineTo(34.0, 9.0);
    lineTo(36.0, 6.5);
    lineTo(92.0, 6.5);
    lineTo(99.0, 5.5);
    lineTo(101.0, 2.0);
    lineTo(98.5, -0.8);
    cairo_close_path(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y - 9.5 * f, 0, y);
    stop(p, 0.0, hullTop);
    stop(p, 1.0, hull);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    rgb(cr, dark);
    box(-1.0, 1.2, 99.0, -0.8);
    cairo_fill(cr);
    // The deck edge catches the light.
    cairo_set_line_width(cr, std::max(1.0, f * 0.35));
    rgb(cr, 0xc4ccd2, 0.8);
    moveTo(2.5, 9.5);
    lineTo(34.0, 9.0);
    moveTo(36.0, 6.5);
    lineTo(92.0, 6.5);
    cairo_stroke(cr);
    // Casemates and scuttles along the side.
    rgb(cr, dark, 0.8);
    for (int i = 0; i < 14; ++i) {
        const auto [px, py] = P(8.0 + i * 6.0, i < 5 ? 6.2 : 4.2);
        cairo_arc(cr, px, py, f * 0.45, 0, 2 * kPi);
        cairo_fill(cr);
    }

    // Turrets with their twin guns, fore and aft: a barbette, a rounded hood, the barrels laid level.
    for (int t = 0; t < 2; ++t) {
        const double u = t == 0 ? 17.0 : 81.0, base = t == 0 ? 9.3 : 6.5, dir = t == 0 ? -1.0 : 1.0;
        structure(u + dir * 2.5, base + 2.6, u + dir * 13.5, base + 3.5, 0x7c858d, 0x4e565e);
        structure(u - 4.5, base, u + 4.5, base + 1.4, hull, dark);
        cairo_new_path(cr);
        const auto [hx, hy] = P(u, base + 1.4);
        cairo_save(cr);
        cairo_translate(cr, hx, hy);
        cairo_scale(cr, 4.2 * f, 3.6 * f);
        cairo_arc(cr, 0, 0, 1, kPi, 2 * kPi);
        cairo_close_path(cr);
        cairo_restore(cr);
        cairo_pattern_t* g = cairo_pattern_create_linear(0, hy - 3.6 * f, 0, hy);
        stop(g, 0.0, 0xa8b0b6);
        stop(g, 1.0, hull);
        cairo_set_source(cr, g);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(g);
        rgb(cr, 0x20262c);
        cairo_set_line_width(cr, std::max(0.8, f * 0.15));
        cairo_stroke(cr);
    }
    // Superstructure: forebridge with its chart house, deckhouse and boats, aft bridge.
    structure(25.0, 9.2, 36.0, 14.0, hullTop, hull);
    structure(27.0, 14.0, 34.0, 16.5, 0x9aa3aa, hull);
    structure(36.0, 6.5, 66.0, 12.5, hullTop, hull);
    structure(66.0, 6.5, 73.0, 11.0, hullTop, hull);
    for (int b = 0; b < 4; ++b)
        structure(42.0 + b * 5.5, 12.5, 46.5 + b * 5.5, 14.2, 0xd8d2c2, 0x9a958a);
    // Funnels with a dark top band and their steam pipes.
    for (int funnel = 0; funnel < 2; ++funnel) {
        const double u = funnel == 0 ? 40.0 : 52.0;
        structure(u - 2.6, 12.5, u + 2.6, 30.5, 0x4c5560, 0x6e7882);
        rgb(cr, dark);
        box(u - 2.7, 28.0, u + 2.7, 31.0);
        cairo_fill(cr);
        structure(u + 2.8, 12.5, u + 3.4, 27.5, 0x8a939a, 0x5a636a);
    }
    // Military masts with fighting tops and yards.
    cairo_set_line_width(cr, std::max(1.0, f * 0.9));
    for (int m = 0; m < 2; ++m) {
        const double u = m == 0 ? 31.0 : 69.0, top = m == 0 ? 44.0 : 40.0;
        rgb(cr, hull);
        box(u - 0.9, 12.0, u + 0.9, top - 8.0);
        cairo_fill(cr);
        rgb(cr, dark);
        box(u - 2.6, top - 10.0, u + 2.6, top - 7.5);
        cairo_fill(cr);
        moveTo(u, top - 7.5);
        lineTo(u, top);
        moveTo(u - 4.0, top - 4.0);
        lineTo(u + 4.0, top - 4.0);
        cairo_stroke(cr);
    }
    // Rigging from the mastheads to the ends.
    cairo_set_line_width(cr, std::max(0.6, f * 0.18));
    rgb(cr, dark, 0.7);
    moveTo(31.0, 44.0);
    lineTo(1.0, 9.5);
    moveTo(31.0, 44.0);
    lineTo(69.0, 40.0);
    moveTo(69.0, 40.0);
    lineTo(99.0, 6.5);
    cairo_stroke(cr);

    // The bow wave thrown up against the stem, and the wake.
    for (int k = 0; k < 8; ++k) {
        const auto [px, py] = P(-0.5 + k * 2.2, 0.6 - k * 0.12);
        softBlot(cr, px, py, f * (2.2 + k * 0.6), f * (1.3 - k * 0.08), 0xe8eef0, 0.75 - k * 0.07);
    }
    for (int k = 0; k < 10; ++k) {
        const auto [px, py] = P(98.0 + k * 9.0, -1.0 - k * 0.25);
        softBlot(cr, px, py, f * (4.0 + k * 1.5), f * 0.6, 0xd0dadc, 0.35 * (1.0 - k / 10.0));
    }
}

// Sky, sea and the light between them at dusk, the horizon at y.
void duskSeascape(cairo_t* cr, double horizon, Lcg& rng) {
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, horizon);
    stop(sky, 0.0, 0x0f1a2a);
    stop(sky, 0.45, 0x2c3d55);
    stop(sky, 0.8, 0x8a7866);
    stop(sky, 1.0, 0xe0b27a);
    cairo_set_source(cr, sky);
    cairo_rectangle(cr, 0, 0, kWidth, horizon);
    cairo_fill(cr);
    cairo_pattern_destroy(sky);
    // The sun behind a bank of cloud, low on the horizon.
    softBlot(cr, kWidth * 0.72, horizon - 30, 420, 160, 0xf6d39a, 0.55);
    softBlot(cr, kWidth * 0.72, horizon - 20, 90, 60, 0xfff0c8, 0.9);
    for (int i = 0; i < 60; ++i) {
        const double x = rng.range(-100, kWidth + 100), y = rng.range(60, horizon - 60);
        const double w = rng.range(120, 420), h = rng.range(18, 60);
        const bool lit = y > horizon * 0.55;
        softBlot(cr, x, y, w, h, lit ? 0x7d6a62 : 0x1b2535, rng.range(0.25, 0.55));
    }
    cairo_pattern_t* sea = cairo_pattern_create_linear(0, horizon, 0, kHeight);
    stop(sea, 0.0, 0x5f6a6c);
    stop(sea, 0.08, 0x2c3a42);
    stop(sea, 1.0, 0x0a1218);
    cairo_set_source(cr, sea);
    cairo_rectangle(cr, 0, horizon, kWidth, kHeight - horizon);
    cairo_fill(cr);
    cairo_pattern_destroy(sea);
    // The sun's path on the water, and wave crests catching the light nearer by.
    softBlot(cr, kWidth * 0.72, horizon + 60, 160, 70, 0xe8c088, 0.35);
    for (int i = 0; i < 1400; ++i) {
        const double t = rng.next();
        const double y = horizon + 4 + t * t * (kHeight - horizon);
        const double x = rng.range(0, kWidth), w = 4 + t * t * 60;
        const double nearSun = std::exp(-std::pow((x - kWidth * 0.72) / (220 + t * 500), 2));
        rgb(cr, nearSun > 0.4 ? 0xf0cc90 : 0x9aa8ae, 0.12 + 0.4 * nearSun * (1 - t));
        cairo_set_line_width(cr, 1 + t * 2.5);
        cairo_move_to(cr, x - w, y);
        cairo_curve_to(cr, x - w / 3, y - 1 - t * 3, x + w / 3, y - 1 - t * 3, x + w, y);
        cairo_stroke(cr);
    }
}

bool writeSplash(const content::Context& ctx) {
    content::CairoCanvas canvas(kWidth, kHeight);
    cairo_t* cr = canvas.cr();
    Lcg rng(1894);
    const double horizon = kHeight * 0.58;
    duskSeascape(cr, horizon, rng);
    // A squadron in line ahead on the horizon, and the flagship nearer, steaming to the left.
    for (int i = 0; i < 5; ++i)
        battleship(cr, kWidth * 0.16 + i * 210.0, horizon + 6 + i * 1.5, 150.0, 0.3, rng);
    battleship(cr, kWidth * 0.3, horizon + 150, 760.0, 0.8, rng);
    vignette(cr, 0.75);
    // The title in the part every window shows.
    engravedTitle(cr, "TESSARIN", kWidth / 2.0, 250, 150);
    brassRule(cr, kWidth * 0.3, kWidth * 0.7, 292);
    centredText(
        cr,
        "\xd0\x9c\xd0\xbe\xd1\x80\xd1\x81\xd0\xba\xd0\xb8\xd0\xb5 \xd1\x81\xd1\x80\xd0\xb0\xd0\xb6\xd0"
        "\xb5\xd0\xbd\xd0\xb8\xd1\x8f \xd1\x8d\xd1\x81\xd0\xba\xd0\xb0\xd0\xb4\xd1\x80  \xc2\xb7  "
        "1894 \xe2\x80\x93 1905",
        kWidth / 2.0, 342, 34, 0xf0e2c0, true);
    centredText(cr, "Squadron actions at sea  \xc2\xb7  1894 \xe2\x80\x93 1905", kWidth / 2.0, 386, 30,
                0xd8c8a4, true);
    return canvas.saveTga(ctx.outFolder + "models/UI/textures/splash.tga");
}

// Old chart paper: warm, unevenly toned, with foxing spots.
void chartPaper(cairo_t* cr, Lcg& rng) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, kWidth, kHeight);
    stop(p, 0.0, 0xe6d6ae);
    stop(p, 0.5, 0xefe3c2);
    stop(p, 1.0, 0xdcc89a);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    for (int i = 0; i < 90; ++i)
        softBlot(cr, rng.range(0, kWidth), rng.range(0, kHeight), rng.range(10, 90), rng.range(10, 80),
                 0xa8844a, rng.range(0.04, 0.14));
    for (int i = 0; i < 9000; ++i) {
        rgb(cr, 0x6a5028, rng.range(0.03, 0.12));
        cairo_rectangle(cr, rng.range(0, kWidth), rng.range(0, kHeight), 1.2, 1.2);
        cairo_fill(cr);
    }
}

// The meridians and parallels of a chart across the whole picture, the first ones at (x0, y0).
void chartRuling(cairo_t* cr, std::uint32_t ink, double alpha, int x0, int y0, int step) {
    cairo_set_line_width(cr, 1.0);
    rgb(cr, ink, alpha);
    for (int x = x0; x < kWidth; x += step) {
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x, kHeight);
    }
    for (int y = y0; y < kHeight; y += step) {
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, kWidth, y);
    }
    cairo_stroke(cr);
}

// A 32-point compass rose with its ring of degrees.
void compassRose(cairo_t* cr, double cx, double cy, double r, std::uint32_t ink, std::uint32_t fill,
                 double alpha) {
    cairo_set_line_width(cr, 1.5);
    rgb(cr, ink, alpha);
    for (double rr : {r, r * 0.93, r * 0.86}) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, cy, rr, 0, 2 * kPi);
    }
    cairo_stroke(cr);
    for (int d = 0; d < 360; d += 5) {
        const double a = d * kPi / 180.0, inner = d % 10 == 0 ? r * 0.86 : r * 0.9;
        cairo_move_to(cr, cx + std::sin(a) * inner, cy - std::cos(a) * inner);
        cairo_line_to(cr, cx + std::sin(a) * r * 0.93, cy - std::cos(a) * r * 0.93);
    }
    cairo_stroke(cr);
    for (int k = 31; k >= 0; --k) {
        const double len = k % 8 == 0 ? 0.84 : k % 4 == 0 ? 0.62 : k % 2 == 0 ? 0.46 : 0.34;
        const double a = k * kPi / 16.0, w = k % 8 == 0 ? 0.08 : 0.06;
        for (int side = 0; side < 2; ++side) {
            cairo_move_to(cr, cx, cy);
            cairo_line_to(cr, cx + std::sin(a) * r * len, cy - std::cos(a) * r * len);
            const double b = a + (side ? w : -w) * 2.0;
            cairo_line_to(cr, cx + std::sin(b) * r * 0.12, cy - std::cos(b) * r * 0.12);
            cairo_close_path(cr);
            rgb(cr, side ? ink : fill, alpha);
            cairo_fill_preserve(cr);
            rgb(cr, ink, alpha);
            cairo_set_line_width(cr, 1.0);
            cairo_stroke(cr);
        }
    }
    const char* names[] = {"N", "E", "S", "W"};
    for (int q = 0; q < 4; ++q) {
        const double a = q * kPi / 2.0;
        const double w = content::cairoTextWidth(cr, names[q], r * 0.16, "Liberation Serif", true);
        rgb(cr, ink, alpha);
        content::cairoText(cr, names[q], cx + std::sin(a) * r * 0.75 - w / 2,
                           cy - std::cos(a) * r * 0.75 + r * 0.06, r * 0.16, "Liberation Serif", true);
    }
}

bool writeLoading(const content::Context& ctx) {
    content::CairoCanvas canvas(kWidth, kHeight);
    cairo_t* cr = canvas.cr();
    Lcg rng(1905);
    chartPaper(cr, rng);
    const std::uint32_t ink = 0x3b2a14;
    chartRuling(cr, ink, 0.35, 60, 90, 150);
    // A coast with its shading of shallow water, to the right of the chart.
    cairo_new_path(cr);
    cairo_move_to(cr, kWidth, 250);
    double x = kWidth - 320, y = 250;
    cairo_line_to(cr, x, y);
    while (y < kHeight) {
        x += rng.range(-60, 55);
        y += rng.range(20, 60);
        cairo_line_to(cr, std::max(kWidth * 0.62, x), y);
    }
    cairo_line_to(cr, kWidth, kHeight);
    cairo_close_path(cr);
    rgb(cr, 0xcdb27a);
    cairo_fill_preserve(cr);
    rgb(cr, ink, 0.9);
    cairo_set_line_width(cr, 2.2);
    cairo_stroke(cr);
    for (int i = 0; i < 260; ++i) {
        rgb(cr, ink, 0.35);
        const double hx = rng.range(kWidth * 0.8, kWidth), hy = rng.range(300, kHeight);
        cairo_move_to(cr, hx, hy);
        cairo_line_to(cr, hx + 10, hy - 6);
        cairo_stroke(cr);
    }
    // Soundings in fathoms across the open water, clear of the rose.
    const double rx = kWidth * 0.42, ry = kHeight * 0.6, rr = 250;
    for (int i = 0; i < 140; ++i) {
        char depth[8];
        std::snprintf(depth, sizeof depth, "%d", int(rng.range(6, 48)));
        const double sx = rng.range(kWidth * 0.1, kWidth * 0.62), sy = rng.range(260, kHeight - 40);
        if (std::hypot(sx - rx, sy - ry) < rr + 20) continue;
        rgb(cr, ink, 0.6);
        content::cairoText(cr, depth, sx, sy, 18, "Liberation Serif", false, true);
    }
    // Rhumb lines from the rose across the chart.
    cairo_set_line_width(cr, 0.8);
    rgb(cr, ink, 0.28);
    for (int k = 0; k < 32; ++k) {
        const double a = k * kPi / 16.0;
        cairo_move_to(cr, rx, ry);
        cairo_line_to(cr, rx + std::sin(a) * 2400, ry - std::cos(a) * 2400);
    }
    cairo_stroke(cr);
    compassRose(cr, rx, ry, rr, ink, 0xefe3c2, 0.9);
    // The course of a squadron pricked off on the chart.
    cairo_set_line_width(cr, 2.5);
    const double dash[] = {14, 8};
    cairo_set_dash(cr, dash, 2, 0);
    rgb(cr, 0x7a1e14, 0.85);
    cairo_move_to(cr, kWidth * 0.14, kHeight * 0.88);
    cairo_curve_to(cr, kWidth * 0.3, kHeight * 0.7, kWidth * 0.45, kHeight * 0.38, kWidth * 0.66,
                   kHeight * 0.3);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    // The dark band the progress lines are written on, with a brass rule under it.
    cairo_pattern_t* band = cairo_pattern_create_linear(0, 0, 0, 230);
    stop(band, 0.0, 0x0b1420);
    stop(band, 0.85, 0x16243a);
    stop(band, 1.0, 0x16243a, 0.0);
    cairo_set_source(cr, band);
    cairo_rectangle(cr, 0, 0, kWidth, 230);
    cairo_fill(cr);
    cairo_pattern_destroy(band);
    brassRule(cr, 0, kWidth, 200);
    // The chart's cartouche, with a battleship in profile.
    const double cx0 = kWidth * 0.14, cy0 = kHeight * 0.66, cw = 520, ch = 250;
    rgb(cr, 0xf3e8cc, 0.92);
    cairo_rectangle(cr, cx0, cy0, cw, ch);
    cairo_fill(cr);
    rgb(cr, ink);
    cairo_set_line_width(cr, 3.0);
    cairo_rectangle(cr, cx0 + 6, cy0 + 6, cw - 12, ch - 12);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, cx0 + 13, cy0 + 13, cw - 26, ch - 26);
    cairo_stroke(cr);
    Lcg shipRng(7);
    battleship(cr, cx0 + 95, cy0 + 182, 330.0, 0.8, shipRng, false);
    rgb(cr, ink);
    const char* caption = "\xd0\x9b\xd0\x9e\xd0\xa6\xd0\x98\xd0\xaf  \xc2\xb7  SAILING CHART";
    const double w = content::cairoTextWidth(cr, caption, 28, "Liberation Serif", true);
    content::cairoText(cr, caption, cx0 + (cw - w) / 2, cy0 + 222, 28, "Liberation Serif", true);
    vignette(cr, 0.45);
    return canvas.saveTga(ctx.outFolder + "models/UI/textures/loading.tga");
}

bool writeMenuBackground(const content::Context& ctx) {
    content::CairoCanvas canvas(kWidth, kHeight);
    cairo_t* cr = canvas.cr();
    Lcg rng(1898);
    // A chart table in dark blue linen: quiet, so lists, buttons and texts read clearly over it.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, kHeight);
    stop(p, 0.0, 0x1a2638);
    stop(p, 1.0, 0x0c141f);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    for (int i = 0; i < 2600; ++i) {
        const bool across = rng.next() < 0.5;
        const double x = rng.range(0, kWidth), y = rng.range(0, kHeight), len = rng.range(20, 120);
        rgb(cr, rng.next() < 0.5 ? 0x2c3a50 : 0x0a1018, 0.35);
        cairo_set_line_width(cr, 1.0);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, across ? x + len : x, across ? y : y + len);
        cairo_stroke(cr);
    }
    // The faint ruling of a chart and a large rose showing through.
    chartRuling(cr, 0x6f8aa8, 0.12, 40, 60, 120);
    compassRose(cr, kWidth * 0.62, kHeight * 0.55, 420, 0x8fa6c0, 0x1a2638, 0.16);
    // A squadron in silhouette low along the bottom, below where the lists end.
    Lcg shipRng(11);
    cairo_push_group(cr);
    for (int i = 0; i < 4; ++i)
        battleship(cr, kWidth * 0.2 + i * 330.0, kHeight * 0.93, 260.0, 0.3, shipRng, false);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, 0.35);
    brassRule(cr, kWidth * 0.12, kWidth * 0.88, 110);
    vignette(cr, 0.6);
    return canvas.saveTga(ctx.outFolder + "models/UI/textures/back_menus.tga");
}

// The veil over a battle while its options are open: sea mist, thin in the middle where the window
// stands and thicker towards the edges, so the battle shows dimly through it.
bool writeBattleFog(const content::Context& ctx) {
    constexpr int size = 512;
    content::CairoCanvas canvas(size, size);
    cairo_t* cr = canvas.cr();
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    rgb(cr, 0x1e2a33, 0.55);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    Lcg rng(1905);
    for (int i = 0; i < 40; ++i)
        softBlot(cr, rng.range(0, size), rng.range(0, size), rng.range(40, 140), rng.range(20, 60), 0x9aa6ad,
                 rng.range(0.04, 0.10));
    cairo_pattern_t* p =
        cairo_pattern_create_radial(size / 2.0, size / 2.0, size * 0.2, size / 2.0, size / 2.0, size * 0.75);
    stop(p, 0.0, 0x0d1318, 0.0);
    stop(p, 1.0, 0x0d1318, 0.35);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    return canvas.saveTga(ctx.outFolder + "models/UI/textures/fonfog.tga");
}

// The binocular view: black round two overlapping lenses whose edges blur, the glass itself clear.
bool writeBinocularMask(const content::Context& ctx) {
    constexpr int width = 1024, height = 512;
    content::CairoCanvas canvas(width, height);
    cairo_t* cr = canvas.cr();
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    rgb(cr, 0x000000, 1.0);
    cairo_paint(cr);
    // Each lens clears what it covers, the outer tenth of its radius fading back to black.
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
    const double r = height * 0.47;
    for (double cx : {width / 2.0 - r * 0.62, width / 2.0 + r * 0.62}) {
        cairo_pattern_t* p = cairo_pattern_create_radial(cx, height / 2.0, 0, cx, height / 2.0, r);
        stop(p, 0.0, 0x000000, 1.0);
        stop(p, 0.88, 0x000000, 1.0);
        stop(p, 1.0, 0x000000, 0.0);
        cairo_set_source(cr, p);
        cairo_arc(cr, cx, height / 2.0, r, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }
    return canvas.saveTga(ctx.outFolder + "models/UI/textures/binocular.tga");
}

bool writeScreenBackgrounds(const content::Context& ctx) {
    return writeSplash(ctx) && writeLoading(ctx) && writeMenuBackground(ctx) && writeBattleFog(ctx) &&
           writeBinocularMask(ctx);
}

content::WriterRegistration reg("screen backgrounds", 40, writeScreenBackgrounds);

} // namespace
