// The crew figures' uniforms "uniform" + nation digit + rank digit + ".tga" in the common textures: four
// bands from the top (head and cap, torso with collar and belt, sleeves and hands, trousers and boots) that
// the figure mesh maps its boxes to. Ratings wear the summer whites both fleets wore in the battles of
// 1904-1905 (the Russian with black trousers, the Japanese all in white), officers the dark blue tunic;
// the code 0 stands for any other fleet, in blue working dress.
#include "CairoCanvas.h"
#include "Content.h"

#include <cairo.h>

#include <array>
#include <string>

namespace {

constexpr int kWidth = 64, kBand = 32;
using Rgb = std::array<double, 3>;

struct Uniform {
    Rgb capTop, capBand, jacket, collar, trim, trousers;
    bool stripes; // white tape on a rating's collar
};

const Rgb kSkin{0.86, 0.68, 0.55}, kBoot{0.08, 0.07, 0.07}, kWhite{0.92, 0.91, 0.86}, kNavy{0.11, 0.13, 0.22},
    kBlack{0.07, 0.07, 0.09}, kGold{0.80, 0.66, 0.28}, kCollarBlue{0.13, 0.23, 0.48};

void fill(cairo_t* cr, double x, double y, double w, double h, const Rgb& c) {
    cairo_rectangle(cr, x, y, w, h);
    cairo_set_source_rgb(cr, c[0], c[1], c[2]);
    cairo_fill(cr);
}

// A faint vertical shading across each band, so the boxes read as cloth and not as flat paint.
void shade(cairo_t* cr, double y, double h) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, kWidth, 0);
    cairo_pattern_add_color_stop_rgba(p, 0.0, 0, 0, 0, 0.18);
    cairo_pattern_add_color_stop_rgba(p, 0.5, 0, 0, 0, 0.0);
    cairo_pattern_add_color_stop_rgba(p, 1.0, 0, 0, 0, 0.18);
    cairo_rectangle(cr, 0, y, kWidth, h);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

bool writeUniform(const std::string& path, const Uniform& u) {
    content::CairoCanvas canvas(kWidth, 4 * kBand);
    cairo_t* cr = canvas.cr();
    // Head: the cap's top and band, then the face.
    fill(cr, 0, 0, kWidth, 0.22 * kBand, u.capTop);
    fill(cr, 0, 0.22 * kBand, kWidth, 0.16 * kBand, u.capBand);
    fill(cr, 0, 0.38 * kBand, kWidth, 0.62 * kBand, kSkin);
    fill(cr, 0, 0.55 * kBand, kWidth, 0.06 * kBand, Rgb{0.35, 0.25, 0.2}); // eyes' shadow under the peak
    // Torso: collar, jacket, belt; an officer's row of buttons.
    const double t = kBand;
    fill(cr, 0, t, kWidth, kBand, u.jacket);
    fill(cr, 0, t, kWidth, 0.22 * kBand, u.collar);
    if (u.stripes)
        for (double y : {0.05, 0.14})
            fill(cr, 0, t + y * kBand, kWidth, 0.03 * kBand, kWhite);
    fill(cr, 0, t + 0.88 * kBand, kWidth, 0.1 * kBand, kBlack);
    if (!u.stripes)
        for (double y : {0.32, 0.5, 0.68})
            fill(cr, kWidth / 2.0 - 1.5, t + y * kBand, 3, 3, u.trim);
    shade(cr, t, kBand);
    // Sleeves, a cuff, the hand.
    const double a = 2.0 * kBand;
    fill(cr, 0, a, kWidth, kBand, u.jacket);
    fill(cr, 0, a + 0.72 * kBand, kWidth, 0.08 * kBand, u.trim);
    fill(cr, 0, a + 0.8 * kBand, kWidth, 0.2 * kBand, kSkin);
    shade(cr, a, 0.8 * kBand);
    // Trousers and boots.
    const double l = 3.0 * kBand;
    fill(cr, 0, l, kWidth, kBand, u.trousers);
    fill(cr, 0, l + 0.86 * kBand, kWidth, 0.14 * kBand, kBoot);
    shade(cr, l, 0.86 * kBand);
    return canvas.saveTga(path);
}

bool writeCrewUniforms(const content::Context& ctx) {
    const std::string folder = ctx.outFolder + "models/common/textures/";
    // [nation][rank]: rank 0 the ratings, 1 the officers.
    const Uniform uniforms[3][2] = {{{kNavy, kBlack, kNavy, kCollarBlue, kWhite, kNavy, true},
                                     {kNavy, kBlack, kNavy, kNavy, kGold, kNavy, false}},
                                    {{kWhite, kBlack, kWhite, kCollarBlue, kWhite, kBlack, true},
                                     {kWhite, kBlack, kNavy, kNavy, kGold, kBlack, false}},
                                    {{kWhite, kBlack, kWhite, kCollarBlue, kWhite, kWhite, true},
                                     {kNavy, kBlack, kNavy, kNavy, kGold, kNavy, false}}};
    for (int nation = 0; nation < 3; ++nation)
        for (int rank = 0; rank < 2; ++rank)
            if (!writeUniform(folder + "uniform" + std::to_string(nation) + std::to_string(rank) + ".tga",
                              uniforms[nation][rank]))
                return false;
    return true;
}

content::WriterRegistration reg("crew uniforms", 40, writeCrewUniforms);

} // namespace
