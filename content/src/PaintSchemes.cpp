// The paint schemes of the period and the textures painted from them.
#include "PaintSchemes.h"

#include "Content.h"
#include "MeshShapes.h"

#include <algorithm>
#include <cmath>

namespace content {

// The table is a function-local static built on the first call and handed out by reference, so
// pointers from findPaintScheme stay valid for as long as the program runs. Colours are packed as
// three 8-bit channels, and the trailing float is hullShine.
const std::vector<PaintScheme>& paintSchemes() {
    // bottom, boot-topping, hull, upperworks, funnel, funnel top, masts, fittings
    static const std::vector<PaintScheme> schemes = {
        // Black hull, white upperworks, buff funnels and masts: the Victorian livery.
        {"victorian", 0x7a2a1c, 0xe8e4d8, 0x161616, 0xeeeadf, 0xc9a45c, 0x121212, 0xc9a45c, 0x2a2a2a, 0.5f},
        // White hull and upperworks with yellow funnels: the Far East and Mediterranean stations.
        {"white", 0x6e2a1e, 0x2a2a2a, 0xeeece6, 0xf2f0ea, 0xd8b25a, 0x141414, 0xc9a45c, 0x3a3a3a, 0.45f},
        // The olive war paint of 1904.
        {"olive", 0x4a2a20, 0x2c2c22, 0x5b5e45, 0x63664c, 0x5b5e45, 0x151515, 0x63664c, 0x3d3f30, 0.2f},
        {"grey", 0x5a2a22, 0x2a2a2a, 0x8c8f8c, 0x979a96, 0x8c8f8c, 0x151515, 0x8c8f8c, 0x4a4c4a, 0.3f},
        {"darkgrey", 0x4a2620, 0x222222, 0x5e615f, 0x686b69, 0x5e615f, 0x121212, 0x5e615f, 0x3a3c3a, 0.25f},
        // Torpedo craft: black all over.
        {"black", 0x5a2420, 0x181818, 0x1c1c1c, 0x2a2a2a, 0x1c1c1c, 0x0c0c0c, 0x3a3a3a, 0x2a2a2a, 0.4f},
        // Merchant liner taken up: black hull, white houses, buff funnels.
        {"liner", 0x7a2a1c, 0xe8e4d8, 0x181818, 0xf0eee6, 0xd0a050, 0x121212, 0xb88a4a, 0x303030, 0.5f},
        // A plain merchantman: black hull, brown houses, black funnel.
        {"merchant", 0x6a2a1c, 0xd8d4c8, 0x1a1a1a, 0x8a6a4a, 0x1a1a1a, 0x0e0e0e, 0x7a5a3a, 0x303030, 0.35f},
    };
    return schemes;
}

// Linear search; the first scheme whose name equals the argument wins.
const PaintScheme* findPaintScheme(const std::string& name) {
    for (const PaintScheme& s : paintSchemes())
        if (name == s.name) return &s;
    return nullptr;
}

// Tests are substring matches taken in order, so the first hit decides: "Dark grey" contains "rey"
// and must meet "ark grey" first, and "Black hull" must meet "lack hull" before "lack". Clipping
// the first letter ("live", "iner") matches both capitalised and lower-case words.
std::string paintSchemeFromVariantName(const std::string& name) {
    auto has = [&](const char* word) { return name.find(word) != std::string::npos; };
    if (has("Виктор") || has("Victor")) return "victorian";
    if (has("Белый") || has("White") || has("white")) return "white";
    if (has("ливков") || has("live")) return "olive";
    if (has("Тёмно-серый") || has("Темно-серый") || has("ark grey")) return "darkgrey";
    if (has("Серый") || has("rey")) return "grey";
    if (has("Пароход") || has("iner")) return "liner";
    if (has("Чёрный корпус") || has("lack hull")) return "merchant";
    if (has("Чёрный") || has("Черный") || has("lack")) return "black";
    return "grey";
}

namespace {

// Each of the three low bytes is interpolated separately and rounded, and the top byte is dropped;
// with t clamped, every channel stays within 0 to 255. For example, a channel of 255 toward 0 at t
// 0.25 gives 191.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const float ca = float((a >> shift) & 0xff), cb = float((b >> shift) & 0xff);
        out |= std::uint32_t(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

// A small, repeatable grain so flat paint does not look like plastic.
float grain(int x, int y, int seed) {
    // Multiplies the coordinates and seed by large odd constants, XORs and scrambles them, and
    // returns the low 16 bits scaled to -0.5 .. 0.5; the same inputs always give the same value.
    std::uint32_t h =
        std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u ^ std::uint32_t(seed) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float(h & 0xffff) / 65535.0f - 0.5f;
}

std::uint32_t grey(float v) {
    // Clamps to 0 .. 1, scales to 0 .. 255 and repeats the byte in all three channels.
    const std::uint32_t c = std::uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    return c << 16 | c << 8 | c;
}

// Tangent-space normal from a height field: flat is (128, 128, 255).
std::vector<std::uint32_t> normalsFromHeight(int w, int h, const std::vector<float>& height, float strength) {
    std::vector<std::uint32_t> out(std::size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Neighbours wrap, so x = -1 reads column w - 1 and the normals tile seamlessly across
            // the texture's edges.
            auto at = [&](int xx, int yy) { return height[std::size_t(((yy + h) % h) * w + (xx + w) % w)]; };
            const float dx = (at(x + 1, y) - at(x - 1, y)) * strength,
                        dy = (at(x, y + 1) - at(x, y - 1)) * strength;
            V3 n = normalised({-dx, -dy, 1});
            // Maps -1 .. 1 to 0 .. 255: a flat point, normal (0, 0, 1), gives 127.5 rounded to 128
            // in x and y and 255 in z.
            auto byte = [](float v) { return std::uint32_t(std::lround((v * 0.5f + 0.5f) * 255)); };
            out[std::size_t(y * w + x)] = byte(n[0]) << 16 | byte(n[1]) << 8 | byte(n[2]);
        }
    return out;
}

bool writeSet(const std::string& folder, const std::string& stem, int w, int h,
              const std::vector<std::pair<int, std::vector<std::uint32_t>>>& diffuse,
              const std::vector<float>& height, const std::vector<float>& shine) {
    bool ok = true;
    // Once ok is false the short-circuit skips every later write, so a failure leaves the
    // remaining files of the set unwritten.
    for (const auto& [variant, pixels] : diffuse)
        ok = ok && writeFile(folder + stem + "_c" + std::to_string(variant) + ".tga", tgaImage(w, h, pixels));
    std::vector<std::uint32_t> spec(shine.size());
    for (std::size_t i = 0; i < shine.size(); ++i)
        spec[i] = grey(shine[i]);
    ok = ok && writeFile(folder + stem + "n.tga", tgaImage(w, h, normalsFromHeight(w, h, height, 2.0f)));
    ok = ok && writeFile(folder + stem + "s.tga", tgaImage(w, h, spec));
    return ok;
}

} // namespace

bool writeHullTextures(const std::string& folder, const std::string& stem, const HullTextureLayout& layout,
                       const std::vector<std::pair<int, const PaintScheme*>>& variants) {
    // u runs along the hull (one texture per 16 m), v from the top row down to the keel.
    const int w = 128, h = 128;
    const float span = layout.draught + layout.topHeight;
    // Row centres map from topHeight down to -draught: with topHeight 4 and draught 4, row 0 is
    // 3.97 m and row 127 is -3.97 m.
    auto heightOfRow = [&](int y) { return layout.topHeight - (float(y) + 0.5f) / float(h) * span; };
    std::vector<float> relief(std::size_t(w * h)), shine(std::size_t(w * h));
    std::vector<std::pair<int, std::vector<std::uint32_t>>> diffuse;
    for (const auto& [variant, scheme] : variants) {
        std::vector<std::uint32_t> px(std::size_t(w * h));
        for (int y = 0; y < h; ++y) {
            const float above = heightOfRow(y);
            for (int x = 0; x < w; ++x) {
                // Below -0.05 m is bottom paint, from there up to 0.45 m is boot-topping, and
                // above that is hull colour.
                std::uint32_t c = above < -0.05f  ? scheme->bottom
                                  : above < 0.45f ? scheme->boot
                                                  : scheme->hull;
                // Scuttles: a row of dark round ports every 2 m.
                if (layout.portholeHeight > 0) {
                    // x / w * 16 is metres along; the remainder over 2 m, less 1, centres a port
                    // in each 2 m bay. The factor 4 on dy halves the height: ports are about 0.17
                    // m wide each side of centre and 0.09 m above and below it.
                    const float dz = std::fmod(float(x) / float(w) * 16.0f, 2.0f) - 1.0f;
                    const float dy = above - layout.portholeHeight;
                    if (dz * dz + dy * dy * 4 < 0.03f) c = 0x0a0a0a;
                }
                // Darkens by 1.5 to 6.5 percent, with the grain seeded by the variant so each
                // variant's speckle differs.
                c = mix(c, 0x000000, 0.04f + 0.05f * grain(x, y, variant));
                px[std::size_t(y * w + x)] = c;
            }
        }
        diffuse.emplace_back(variant, std::move(px));
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float above = heightOfRow(y);
            // Plate strakes every 1.2 m of height and butts every 4 m along.
            const float strake = std::fabs(std::fmod(above + 20.0f, 1.2f) - 0.6f) > 0.56f ? -1.0f : 0.0f;
            // Columns 0, 32, 64 and 96: four butts across the 16 m texture.
            const float butt = (x % (w / 4)) == 0 ? -1.0f : 0.0f;
            relief[std::size_t(y * w + x)] = strake + butt + 0.15f * grain(x, y, 7);
            shine[std::size_t(y * w + x)] = above < 0 ? 0.1f : 0.55f;
        }
    // Relief and shine are shared by all variants, so the first variant's hullShine scales them;
    // 0.4 when there are none. Victorian 0.5 gives 0.55 × 0.8 = 0.44 above water and 0.08 below.
    const float hullShine = variants.empty() ? 0.4f : variants.front().second->hullShine;
    for (float& s : shine)
        s *= hullShine * 1.6f;
    return writeSet(folder, stem, w, h, diffuse, relief, shine);
}

bool writePartTextures(const std::string& folder, const std::string& stem, const char* part,
                       const std::vector<std::pair<int, const PaintScheme*>>& variants) {
    const std::string kind = part;
    const int w = 64, h = 64;
    std::vector<float> relief(std::size_t(w * h)), shine(std::size_t(w * h));
    std::vector<std::pair<int, std::vector<std::uint32_t>>> diffuse;
    for (const auto& [variant, scheme] : variants) {
        std::vector<std::uint32_t> px(std::size_t(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint32_t c = scheme->upper;
                // A part name matching none of these keeps the upperworks colour with no markings.
                if (kind == "funnel") {
                    // v = 0 at the top: a black top, and a thin band below it as many navies wore.
                    c = y < h / 7 ? scheme->funnelTop : scheme->funnel;
                    if (y >= h / 7 + 3 && y < h / 7 + 5) c = mix(scheme->funnel, 0x000000, 0.35f);
                } else if (kind == "mast") {
                    c = scheme->mast;
                } else if (kind == "plain") {
                    c = scheme->upper;
                } else if (kind == "fitting") {
                    c = scheme->fitting;
                } else if (kind == "upper") {
                    // Windows and doors in the lower half of a house wall.
                    const bool window = (y > h / 3 && y < h / 2) && (x % 16 > 5 && x % 16 < 11);
                    if (window) c = 0x1a1e22;
                }
                px[std::size_t(y * w + x)] = mix(c, 0x000000, 0.03f + 0.04f * grain(x, y, variant + 11));
            }
        diffuse.emplace_back(variant, std::move(px));
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Funnels get horizontal seams every 16 rows, all other parts vertical seams every 32
            // columns.
            const bool seam = kind == "funnel" ? (y % 16 == 0) : (x % 32 == 0);
            relief[std::size_t(y * w + x)] = (seam ? -1.0f : 0.0f) + 0.15f * grain(x, y, 3);
            // Part shine is fixed at 0.5 for fittings and 0.35 otherwise, whatever the scheme.
            shine[std::size_t(y * w + x)] = kind == "fitting" ? 0.5f : 0.35f;
        }
    return writeSet(folder, stem, w, h, diffuse, relief, shine);
}

bool writeDeckTextures(const std::string& folder) {
    // Teak planking: planks 0.15 m wide along the ship, with dark caulked seams.
    const int w = 64, h = 64;
    std::vector<std::uint32_t> px(std::size_t(w * h));
    std::vector<float> relief(std::size_t(w * h)), shine(std::size_t(w * h), 0.12f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Columns divisible by 8 are the plank edges; the end butt of plank p falls where y +
            // 23p is a multiple of 64, staggering the butts: plank 0 at row 0, plank 1 at 41,
            // plank 2 at 18.
            const bool seam = x % 8 == 0 || (y + (x / 8) * 23) % 64 == 0;
            // Each 8 x 16 block draws one grain value, so a plank length keeps one tone between
            // the two browns.
            const std::uint32_t wood = mix(0xb08a5a, 0x8a6a40, 0.5f + grain(x / 8, y / 16, 5));
            // mix clamps t at 0, so the grain here only darkens, by up to 2.5 percent.
            px[std::size_t(y * w + x)] = seam ? 0x3a2a1a : mix(wood, 0x000000, 0.05f * grain(x, y, 9));
            relief[std::size_t(y * w + x)] = seam ? -1.0f : 0.1f * grain(x, y, 4);
        }
    // The deck has no variants: one colour map, then its normal and specular maps, with shine a
    // flat 0.12.
    bool ok = writeFile(folder + "deck.tga", tgaImage(w, h, px));
    std::vector<std::uint32_t> spec(shine.size());
    for (std::size_t i = 0; i < shine.size(); ++i)
        spec[i] = grey(shine[i]);
    ok = ok && writeFile(folder + "deckn.tga", tgaImage(w, h, normalsFromHeight(w, h, relief, 2.0f)));
    ok = ok && writeFile(folder + "decks.tga", tgaImage(w, h, spec));
    return ok;
}

} // namespace content
