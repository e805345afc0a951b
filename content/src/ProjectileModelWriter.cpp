// The projectiles the shells array draws, in the UI models folder with their textures: a pointed shell with
// its copper driving band ("shellm.x"), an 18-inch torpedo with its contra-rotating screws and cruciform tail
// ("torpedo.x"), and the shock wave of a burst, a dome with a ring on the water ("shkwave.x").
#include <cairo/cairo.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "CairoCanvas.h"
#include "Content.h"
#include "MeshShapes.h"
#include "XTextWriter.h"

namespace content {
namespace {

XMeshMaterial textured(const std::string& texture, float power = 20.0f) {
    XMeshMaterial m;
    m.texture = texture;
    m.power = power;
    m.specular = {0.5f, 0.5f, 0.5f};
    return m;
}

// A flat plate seen from both sides: four corners in order, its normal along n.
void plate(XMeshData& m, V3 p0, V3 p1, V3 p2, V3 p3, V3 n, unsigned material) {
    quad(m, p0, p1, p2, p3, n, material);
    quad(m, p0, p1, p2, p3, scale(n, -1.0f), material);
}

// ---- the shell: one calibre wide (the game scales it), 3.6 calibres long along +z, centred

// A tangent ogive of radius rho calibres over a body of radius 0.5, from z0 to its point; a small flat
// meplat keeps the tip from folding to a needle.
std::vector<std::array<float, 2>> ogive(float z0, float rho, int steps) {
    const float length = std::sqrt(rho * rho - (rho - 0.5f) * (rho - 0.5f));
    std::vector<std::array<float, 2>> out;
    for (int i = 0; i <= steps; ++i) {
        const float x = length * float(i) / float(steps);
        const float r = std::sqrt(rho * rho - x * x) - (rho - 0.5f);
        out.push_back({z0 + x, std::max(r, 0.03f)});
    }
    out.push_back({z0 + length, 0.0f});
    return out;
}

XMeshData shellMesh() {
    XMeshData m;
    m.name = "shell";
    // Body (painted steel), driving band (copper), nose (the filling's colour band and a bright tip).
    m.materials = {textured("shellbody.tga", 30), textured("shellband.tga", 60),
                   textured("shellnose.tga", 30)};
    constexpr int kAround = 16;
    const float base = -1.8f;
    // The base: a flat disc with a small bevel.
    lathe(m, {{base, 0.0f}, {base, 0.45f}, {base + 0.04f, 0.49f}}, kAround, 0);
    // Below the band, the body is a hair narrower than the band's seat.
    lathe(m, {{base + 0.04f, 0.49f}, {base + 0.3f, 0.49f}}, kAround, 0);
    // The driving band stands proud of the body, as it must to take the rifling.
    lathe(m, {{base + 0.3f, 0.49f}, {base + 0.3f, 0.525f}, {base + 0.55f, 0.525f}, {base + 0.55f, 0.49f}},
          kAround, 1);
    // The body up to the bourrelet, where the ogive begins.
    lathe(m, {{base + 0.55f, 0.49f}, {base + 0.6f, 0.5f}, {0.3f, 0.5f}}, kAround, 0);
    lathe(m, ogive(0.3f, 2.0f, 10), kAround, 2);
    return m;
}

// ---- the torpedo: 45 cm, 5.2 m long along +z (the warhead forward), centred on its length

XMeshData torpedoMesh() {
    XMeshData m;
    m.name = "torpedo";
    m.materials = {textured("torpbody.tga", 40), textured("torphead.tga", 50), textured("torptail.tga", 50)};
    constexpr int kAround = 20;
    const float r = 0.225f;
    // Warhead: a blunt ogival nose of bronze.
    std::vector<std::array<float, 2>> head;
    for (int i = 0; i <= 8; ++i) {
        const float a = 1.5707963f * float(i) / 8.0f;
        head.push_back({1.85f + 0.75f * std::sin(a), r * std::cos(a)});
    }
    head.back()[1] = 0.0f;
    std::vector<std::array<float, 2>> nose = {{1.55f, r}};
    for (const auto& p : head)
        nose.push_back(p);
    lathe(m, nose, kAround, 1);
    // The air vessel and the engine room: a plain cylinder with a seam ring.
    lathe(m, {{-1.3f, r}, {0.2f, r}, {0.2f, r + 0.008f}, {0.26f, r + 0.008f}, {0.26f, r}, {1.55f, r}},
          kAround, 0);
    // The afterbody tapers to the screws' shaft.
    lathe(m, {{-2.35f, 0.06f}, {-2.1f, 0.1f}, {-1.75f, 0.17f}, {-1.3f, r}}, kAround, 2);
    lathe(m, {{-2.6f, 0.0f}, {-2.6f, 0.03f}, {-2.35f, 0.03f}, {-2.35f, 0.06f}}, 8, 2);

    // Cruciform tail: vertical rudders and horizontal fins on the tapering afterbody.
    const float z0 = -2.3f, z1 = -1.85f;
    for (int k = 0; k < 4; ++k) {
        const float c = std::cos(1.5707963f * float(k)), s = std::sin(1.5707963f * float(k));
        auto at = [&](float radius, float z) { return V3{radius * c, radius * s, z}; };
        const V3 n{-s, c, 0.0f};
        plate(m, at(0.07f, z0), at(0.07f, z1), at(0.3f, z1 + 0.05f), at(0.3f, z0), n, 2);
    }
    // Two four-bladed screws turning opposite ways, so the torpedo runs without rolling: each blade a
    // plate along its radius, pitched about it.
    for (int screw = 0; screw < 2; ++screw) {
        const float zc = screw == 0 ? -2.43f : -2.55f;
        const float pitch = screw == 0 ? 0.6f : -0.6f;
        for (int blade = 0; blade < 4; ++blade) {
            const float a = 1.5707963f * float(blade) + (screw == 0 ? 0.0f : 0.785398f);
            const V3 radial{std::cos(a), std::sin(a), 0.0f}, tangent{-std::sin(a), std::cos(a), 0.0f};
            const V3 chord = add(scale(tangent, std::cos(pitch)), V3{0.0f, 0.0f, std::sin(pitch)});
            auto at = [&](float radius, float along) {
                return add(add(scale(radial, radius), scale(chord, along)), V3{0.0f, 0.0f, zc});
            };
            plate(m, at(0.03f, -0.03f), at(0.03f, 0.03f), at(0.19f, 0.045f), at(0.19f, -0.045f),
                  normalised(cross(radial, chord)), 2);
        }
    }
    return m;
}

// ---- the shock wave: a dome of unit radius over the water, and a ring on the water at its foot

XMeshData shockWaveMesh() {
    XMeshData m;
    m.name = "shockwave";
    XMeshMaterial dome = textured("shkwave.tga", 4);
    XMeshMaterial ring = textured("shkring.tga", 4);
    m.materials = {dome, ring};
    constexpr int kAround = 24, kUp = 10;
    // The whole sphere, so a burst in the air shows round; below the surface the sea hides it.
    for (int j = 0; j < 2 * kUp; ++j) {
        const float a0 = 3.1415927f * (float(j) / float(2 * kUp) - 0.5f);
        const float a1 = 3.1415927f * (float(j + 1) / float(2 * kUp) - 0.5f);
        for (int i = 0; i < kAround; ++i) {
            const float b0 = 6.2831853f * float(i) / float(kAround),
                        b1 = 6.2831853f * float(i + 1) / float(kAround);
            auto point = [](float a, float b) {
                return V3{std::cos(a) * std::cos(b), std::sin(a), std::cos(a) * std::sin(b)};
            };
            const float v0 = 1.0f - float(j) / float(2 * kUp), v1 = 1.0f - float(j + 1) / float(2 * kUp);
            const float u0 = float(i) / float(kAround), u1 = float(i + 1) / float(kAround);
            const V3 p00 = point(a0, b0), p01 = point(a0, b1), p10 = point(a1, b0), p11 = point(a1, b1);
            const unsigned q00 = m.vertex(p00, p00, {u0, v0}), q01 = m.vertex(p01, p01, {u1, v0}),
                           q10 = m.vertex(p10, p10, {u0, v1}), q11 = m.vertex(p11, p11, {u1, v1});
            if (j > 0) facing(m, q00, q01, q11, 0);
            if (j + 1 < 2 * kUp) facing(m, q00, q11, q10, 0);
        }
    }
    // The ring where the wave runs over the water, seen from above and below.
    for (int i = 0; i < kAround * 2; ++i) {
        const float b0 = 6.2831853f * float(i) / float(kAround * 2),
                    b1 = 6.2831853f * float(i + 1) / float(kAround * 2);
        const float inner = 0.82f, outer = 1.12f, y = 0.02f;
        const V3 a{inner * std::cos(b0), y, inner * std::sin(b0)},
            b{outer * std::cos(b0), y, outer * std::sin(b0)},
            c{outer * std::cos(b1), y, outer * std::sin(b1)},
            d{inner * std::cos(b1), y, inner * std::sin(b1)};
        for (const float up : {1.0f, -1.0f}) {
            const unsigned ia = m.vertex(a, {0, up, 0}, {0, float(i % 2)}),
                           ib = m.vertex(b, {0, up, 0}, {1, float(i % 2)}),
                           ic = m.vertex(c, {0, up, 0}, {1, float((i + 1) % 2)}),
                           id = m.vertex(d, {0, up, 0}, {0, float((i + 1) % 2)});
            facing(m, ia, ib, ic, 1);
            facing(m, ia, ic, id, 1);
        }
    }
    return m;
}

// ---- textures

void fill(cairo_t* cr, double r, double g, double b, double a = 1.0) {
    cairo_set_source_rgba(cr, r, g, b, a);
    cairo_paint(cr);
}

// Fine lengthwise streaks of turned metal: the texture's u runs around the body.
void streaks(cairo_t* cr, int width, int height, double strength, unsigned seed) {
    for (int x = 0; x < width; ++x) {
        seed = seed * 1103515245u + 12345u;
        const double shade = double((seed >> 16) & 0xff) / 255.0 - 0.5;
        cairo_set_source_rgba(cr, shade > 0 ? 1 : 0, shade > 0 ? 1 : 0, shade > 0 ? 1 : 0,
                              std::fabs(shade) * strength);
        cairo_rectangle(cr, x, 0, 1, height);
        cairo_fill(cr);
    }
}

// A light from above: the upper side of a body of revolution (u 0.25) brighter than the lower (u 0.75).
void sheen(cairo_t* cr, int width, int height, double strength) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, width, 0);
    cairo_pattern_add_color_stop_rgba(p, 0.0, 1, 1, 1, strength * 0.3);
    cairo_pattern_add_color_stop_rgba(p, 0.25, 1, 1, 1, strength);
    cairo_pattern_add_color_stop_rgba(p, 0.5, 1, 1, 1, strength * 0.3);
    cairo_pattern_add_color_stop_rgba(p, 0.75, 0, 0, 0, strength * 0.5);
    cairo_pattern_add_color_stop_rgba(p, 1.0, 1, 1, 1, strength * 0.3);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// A metal surface of a body of revolution: its colour, the marks painted or cut on it, the streaks of its
// turning and the light from above.
bool metal(const std::string& path, double r, double g, double b, double streaked, unsigned seed,
           double shine, const std::function<void(cairo_t*, int, int)>& marks = {}) {
    constexpr int W = 64, H = 64;
    CairoCanvas c(W, H);
    fill(c.cr(), r, g, b);
    if (marks) marks(c.cr(), W, H);
    if (streaked > 0) streaks(c.cr(), W, H, streaked, seed);
    sheen(c.cr(), W, H, shine);
    return c.saveTga(path);
}

void band(cairo_t* cr, double r, double g, double b, double a, double x, double y, double w, double h) {
    cairo_set_source_rgba(cr, r, g, b, a);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

bool writeTextures(const std::string& folder) {
    constexpr int W = 64, H = 64;
    // Shell body: black-painted forged steel, as the armour-piercing shells of the navies were; the copper
    // driving band, engraved by the rifling; the ogive black with the filling's red band where it meets
    // the body and a bare steel tip (v runs from the ogive's shoulder, the top rows, to its point).
    bool ok =
        metal(folder + "shellbody.tga", 0.13, 0.13, 0.14, 0.18, 7, 0.25) &&
        metal(folder + "shellband.tga", 0.72, 0.42, 0.22, 0.0, 0, 0.35,
              [](cairo_t* cr, int w, int h) {
                  for (int x = 0; x < w; x += 4)
                      band(cr, 0.35, 0.16, 0.06, 0.6, x, 0, 1.5, h);
              }) &&
        metal(folder + "shellnose.tga", 0.13, 0.13, 0.14, 0.15, 11, 0.25, [](cairo_t* cr, int w, int h) {
            band(cr, 0.62, 0.09, 0.07, 1.0, 0, h * 0.1, w, h * 0.2);
            band(cr, 0.55, 0.56, 0.58, 1.0, 0, h * 0.88, w, h * 0.12);
        });
    // Torpedo: a body of blued steel with the seams of its sections, a warhead of polished bronze, and the
    // tail, fins and screws of darkened brass.
    ok = ok &&
         metal(folder + "torpbody.tga", 0.2, 0.23, 0.26, 0.1, 3, 0.3,
               [](cairo_t* cr, int w, int h) {
                   for (double y : {h * 0.2, h * 0.55, h * 0.9})
                       band(cr, 0.05, 0.05, 0.06, 0.8, 0, y, w, 1.2);
               }) &&
         metal(folder + "torphead.tga", 0.66, 0.5, 0.24, 0.12, 5, 0.4) &&
         metal(folder + "torptail.tga", 0.48, 0.38, 0.2, 0.15, 9, 0.3);
    {
        // The wave's dome: a faint grey veil of spray and condensed air, thickest low down and torn above.
        CairoCanvas c(W, H);
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, H);
        cairo_pattern_add_color_stop_rgba(p, 0.0, 0.95, 0.95, 0.93, 0.04);
        cairo_pattern_add_color_stop_rgba(p, 0.35, 0.9, 0.9, 0.88, 0.12);
        cairo_pattern_add_color_stop_rgba(p, 0.5, 0.86, 0.86, 0.84, 0.38);
        cairo_pattern_add_color_stop_rgba(p, 0.55, 0.8, 0.8, 0.78, 0.1);
        cairo_pattern_add_color_stop_rgba(p, 1.0, 0.8, 0.8, 0.78, 0.0);
        cairo_set_source(c.cr(), p);
        cairo_paint(c.cr());
        cairo_pattern_destroy(p);
        unsigned seed = 17;
        for (int k = 0; k < 90; ++k) {
            seed = seed * 1103515245u + 12345u;
            const double x = double((seed >> 8) % W), y = double((seed >> 16) % (H / 2)) + H * 0.1;
            cairo_set_source_rgba(c.cr(), 1, 1, 1, 0.07);
            cairo_arc(c.cr(), x, y, 2.0 + double(seed % 5), 0, 6.2831853);
            cairo_fill(c.cr());
        }
        ok = ok && c.saveTga(folder + "shkwave.tga");
    }
    {
        // The ring on the water: white spray, brightest along its middle, fading to both edges.
        CairoCanvas c(W, H);
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, W, 0);
        cairo_pattern_add_color_stop_rgba(p, 0.0, 1, 1, 1, 0.0);
        cairo_pattern_add_color_stop_rgba(p, 0.55, 0.95, 0.96, 0.96, 0.55);
        cairo_pattern_add_color_stop_rgba(p, 1.0, 1, 1, 1, 0.0);
        cairo_set_source(c.cr(), p);
        cairo_paint(c.cr());
        cairo_pattern_destroy(p);
        ok = ok && c.saveTga(folder + "shkring.tga");
    }
    return ok;
}

bool writeProjectileModels(const Context& ctx) {
    const std::string models = ctx.outFolder + "models/UI/models/",
                      textures = ctx.outFolder + "models/UI/textures/";
    auto model = [&](const std::string& file, const std::string& frame, XMeshData mesh) {
        XFrameData f;
        f.name = frame;
        f.meshes.push_back(std::move(mesh));
        return writeFile(models + file, writeXText({f}));
    };
    return model("shellm.x", "shellm", shellMesh()) && model("torpedo.x", "torpedo", torpedoMesh()) &&
           model("shkwave.x", "shkwave", shockWaveMesh()) && writeTextures(textures);
}

WriterRegistration reg("projectile models", 21, writeProjectileModels);

} // namespace
} // namespace content
