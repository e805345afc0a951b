// The particle textures: the billboard atlas (smoke puffs, flames, flashes, spray, water columns, foam,
// debris), the animated fire sheet, the marker atlas and marker icons of the unit-state view, the volume
// gradients and the small water swirl height map. All painted procedurally from hashed value noise, so
// the output is the same on every run.
//
// Colours are stored with premultiplied alpha: the particle effect blends One / InvSrcAlpha, and a texel
// brighter than its coverage glows (flames), one darker covers (smoke). Atlas cells are painted in quad
// space (x right, y up, both -1..1) and stored with quad y = -1 on the cell's top row, as the billboard
// corners take them; the fire sheet's frames stand the usual way up.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Content.h"

namespace {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0; // straight colour and coverage, 0..1
};

struct Canvas {
    int width, height;
    std::vector<float> px; // premultiplied RGBA
    Canvas(int w, int h) : width(w), height(h), px(std::size_t(w) * h * 4, 0.0f) {}
    void put(int x, int y, const Rgba& c, float glow = 0) {
        // glow adds light beyond the coverage: rgb = colour x (coverage + glow), capped at 1.
        float* p = &px[(std::size_t(y) * width + x) * 4];
        const float a = std::clamp(c.a, 0.0f, 1.0f), k = std::clamp(a + glow, 0.0f, 1.0f);
        p[0] = std::clamp(c.r, 0.0f, 1.0f) * k;
        p[1] = std::clamp(c.g, 0.0f, 1.0f) * k;
        p[2] = std::clamp(c.b, 0.0f, 1.0f) * k;
        p[3] = a;
    }
    std::uint8_t byte(std::size_t i) const {
        return std::uint8_t(std::lround(std::clamp(px[i], 0.0f, 1.0f) * 255));
    }
};

// Hashed value noise on an integer lattice, smooth between the points; fbm sums octaves.
float hash2(int x, int y, int seed) {
    std::uint32_t h =
        std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u + std::uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return float(h & 0xffffff) / float(0xffffff);
}

float valueNoise(float x, float y, int seed, int period = 0) {
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    auto h = [&](int i, int j) {
        if (period > 0) {
            i = ((i % period) + period) % period;
            j = ((j % period) + period) % period;
        }
        return hash2(i, j, seed);
    };
    const float a = h(x0, y0), b = h(x0 + 1, y0), c = h(x0, y0 + 1), d = h(x0 + 1, y0 + 1);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

float fbm(float x, float y, int seed, int octaves = 4) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * valueNoise(x, y, seed + o * 31);
        norm += amp;
        x *= 2.03f;
        y *= 2.03f;
        amp *= 0.5f;
    }
    return sum / norm;
}

float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

Rgba mix(const Rgba& a, const Rgba& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// A painter gives the straight colour and a glow for a point of quad space.
struct Paint {
    Rgba color;
    float glow = 0;
};
using Painter = std::function<Paint(float x, float y)>;

// Paints a cell of an atlas given in texture units; quad y = -1 on the cell's top row (flipY) or bottom.
void paintCell(Canvas& c, float u0, float v0, float u1, float v1, const Painter& paint, bool flipY = true) {
    const int x0 = int(std::lround(std::min(u0, u1) * c.width)),
              x1 = int(std::lround(std::max(u0, u1) * c.width));
    const int y0 = int(std::lround(v0 * c.height)), y1 = int(std::lround(v1 * c.height));
    const bool mirrored = u1 < u0;
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px) {
            float x = -1 + 2 * (float(px - x0) + 0.5f) / float(x1 - x0);
            float y = -1 + 2 * (float(py - y0) + 0.5f) / float(y1 - y0);
            if (!flipY) y = -y;
            if (mirrored) x = -x;
            Paint p = paint(x, y);
            // Every cell fades to nothing at its border, so filtering never bleeds into a neighbour.
            const int inset = std::min({px - x0, x1 - 1 - px, py - y0, y1 - 1 - py});
            const float edge =
                std::min(std::clamp((1 - std::max(std::fabs(x), std::fabs(y))) * 10, 0.0f, 1.0f),
                         std::clamp(float(inset) / 3.0f, 0.0f, 1.0f));
            p.color.a *= edge;
            c.put(px, py, p.color, p.glow * edge);
        }
}

// A billowing puff: a round body with a noisy rim and darker folds.
Painter puff(Rgba light, Rgba dark, int seed, float density = 1) {
    return [=](float x, float y) {
        const float r = std::sqrt(x * x + y * y);
        const float n = fbm(x * 2.2f + 5, y * 2.2f + 9, seed);
        const float body = smoothstep(0.95f, 0.35f, r + (n - 0.5f) * 0.55f);
        const float shade = std::clamp(0.5f + 0.6f * (n - 0.5f) + 0.25f * y, 0.0f, 1.0f);
        Rgba c = mix(dark, light, shade);
        c.a = body * density * (0.75f + 0.25f * n);
        return Paint{c, 0};
    };
}

// A fire ball: a white-yellow core, orange body and red rim, mostly light rather than cover.
Painter flame(int seed, float heat = 1) {
    return [=](float x, float y) {
        const float r = std::sqrt(x * x + y * y);
        const float n = fbm(x * 2.6f + 3, y * 2.6f + 7, seed);
        const float t = std::clamp(1 - (r + (n - 0.5f) * 0.6f) / 0.95f, 0.0f, 1.0f);
        const Rgba red{0.85f, 0.18f, 0.03f, 1}, orange{1.0f, 0.55f, 0.1f, 1}, core{1.0f, 0.95f, 0.7f, 1};
        Rgba c = t < 0.5f ? mix(red, orange, t * 2) : mix(orange, core, (t - 0.5f) * 2 * heat);
        c.a = smoothstep(0.0f, 0.35f, t) * 0.35f;
        // A soft halo of red light around the body.
        const float halo = 0.3f * smoothstep(1.0f, 0.3f, r);
        return Paint{c, std::max(smoothstep(0.0f, 0.5f, t) * 0.9f, halo)};
    };
}

// A flash: a hot star with rays.
Painter flash(int seed, int rays) {
    return [=](float x, float y) {
        const float r = std::sqrt(x * x + y * y), a = std::atan2(y, x);
        const float ray = std::pow(std::fabs(std::cos(a * float(rays) * 0.5f)), 6.0f) *
                          (0.6f + 0.4f * valueNoise(a * 3, 1, seed));
        const float t = std::clamp(1 - r / (0.45f + 0.5f * ray), 0.0f, 1.0f);
        const Rgba c = mix(Rgba{1.0f, 0.6f, 0.15f, 1}, Rgba{1, 1, 0.9f, 1}, t);
        Rgba out = c;
        out.a = t * 0.25f;
        return Paint{out, smoothstep(0.0f, 0.6f, t)};
    };
}

// Round droplets on a jittered grid: the coverage of the nearest drops at a point.
float droplets(float x, float y, float scale, int seed) {
    const float gx = x * scale, gy = y * scale;
    const int cx = int(std::floor(gx)), cy = int(std::floor(gy));
    float cover = 0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const int px = cx + i, py = cy + j;
            const float dx = gx - (float(px) + 0.2f + 0.6f * hash2(px, py, seed));
            const float dy = gy - (float(py) + 0.2f + 0.6f * hash2(px, py, seed + 1));
            const float radius = 0.12f + 0.25f * hash2(px, py, seed + 2);
            cover = std::max(cover, smoothstep(radius, radius * 0.6f, std::sqrt(dx * dx + dy * dy)));
        }
    return cover;
}

// Spray: white droplets in a thin mist, thinning toward the edge.
Painter spray(int seed, float scale, float fill) {
    return [=](float x, float y) {
        const float r = std::sqrt(x * x + y * y);
        const float drops = droplets(x, y, scale, seed) * fill;
        const float mist = smoothstep(1.0f, 0.1f, r) * fbm(x * 3, y * 3, seed + 5) * 0.45f;
        Rgba c{0.88f, 0.92f, 0.95f, std::clamp((drops + mist) * smoothstep(1.0f, 0.35f, r), 0.0f, 1.0f)};
        return Paint{c, 0};
    };
}

// A water column seen from the side: a broad trunk of white water that spreads into a ragged plume at
// the top, streaked along its rise.
Painter column(int seed, float spread) {
    return [=](float x, float y) {
        const float h = (y + 1) * 0.5f; // 0 at the sea, 1 at the top
        const float width = 0.75f + spread * h * h + 0.1f * (fbm(y * 4 + 1, 2, seed) - 0.5f);
        const float streak = fbm(x * 5 / std::max(width, 0.2f), y * 1.2f, seed + 3);
        const float side = smoothstep(width, width * 0.45f, std::fabs(x) + (streak - 0.5f) * 0.25f);
        const float top = smoothstep(1.0f, 0.55f, h + (fbm(x * 3, 5, seed + 9) - 0.5f) * 0.4f);
        const float shade = 0.9f + 0.1f * streak - 0.08f * (1 - h);
        Rgba c{0.94f * shade, 0.96f * shade, 0.98f * shade, side * top * (0.75f + 0.25f * streak)};
        return Paint{c, 0};
    };
}

// A flat foam patch: lacy white with holes.
Painter foam(int seed, bool ring) {
    return [=](float x, float y) {
        const float r = std::sqrt(x * x + y * y);
        const float lace = fbm(x * 4 + 2, y * 4 + 8, seed);
        float shape = smoothstep(0.95f, 0.5f, r + (lace - 0.5f) * 0.4f);
        if (ring) shape *= smoothstep(0.2f, 0.6f, r + (lace - 0.5f) * 0.3f);
        Rgba c{0.95f, 0.97f, 0.98f, shape * smoothstep(0.35f, 0.65f, lace)};
        return Paint{c, 0};
    };
}

// A fragment: an irregular dark polygon with a lit edge.
Painter debris(int seed, Rgba tone) {
    return [=](float x, float y) {
        const float a = std::atan2(y, x), r = std::sqrt(x * x + y * y);
        const int k = int((a + 3.1415927f) / 6.2831853f * 5) % 5;
        const float edge = 0.45f + 0.4f * hash2(k, 0, seed);
        const float inside = smoothstep(edge, edge - 0.06f, r);
        Rgba c = tone;
        const float lit = 0.8f + 0.4f * (x + y) * 0.5f + 0.2f * (valueNoise(x * 6, y * 6, seed) - 0.5f);
        c.r *= lit;
        c.g *= lit;
        c.b *= lit;
        c.a = inside;
        return Paint{c, 0};
    };
}

// A marker icon: a coloured ring with a centre mark of the given shape.
Painter marker(Rgba tone, int shape) {
    return [=](float x, float y) {
        const float r = std::sqrt(x * x + y * y);
        const float ring = smoothstep(0.08f, 0.0f, std::fabs(r - 0.72f));
        float mark = 0;
        switch (shape) {
        case 0:
            mark = smoothstep(0.36f, 0.3f, r);
            break; // dot
        case 1:
            mark = smoothstep(0.12f, 0.06f, std::min(std::fabs(x - y), std::fabs(x + y))) * (r < 0.55f);
            break; // cross
        case 2:
            mark = smoothstep(0.4f, 0.34f, std::fabs(x) + std::fabs(y));
            break; // diamond
        default:
            mark = smoothstep(0.1f, 0.04f, std::min(std::fabs(x), std::fabs(y))) * (r < 0.55f);
            break; // plus
        }
        Rgba c = tone;
        c.a = std::max(ring, mark);
        return Paint{c, 0.2f * c.a};
    };
}

// The pixels as B, G, R, A bytes, rows from the top: the layout of both file formats below.
std::string bgraBytes(const Canvas& c) {
    std::string bytes;
    bytes.reserve(std::size_t(c.width) * c.height * 4);
    for (std::size_t i = 0; i < std::size_t(c.width) * c.height; ++i)
        for (int channel : {2, 1, 0, 3})
            bytes += char(c.byte(i * 4 + std::size_t(channel)));
    return bytes;
}

std::string tga(const Canvas& c) {
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = char(c.width & 0xff);
    bytes[13] = char(c.width >> 8);
    bytes[14] = char(c.height & 0xff);
    bytes[15] = char(c.height >> 8);
    bytes[16] = 32;
    bytes[17] = 0x28; // 8 alpha bits, rows from the top
    return bytes + bgraBytes(c);
}

// An uncompressed 32-bit DDS (B, G, R, A in memory), one level.
std::string dds(const Canvas& c) {
    std::string b;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b += char((v >> (8 * i)) & 0xff);
    };
    b = "DDS ";
    u32(124);
    u32(0x1 | 0x2 | 0x4 | 0x1000 | 0x8); // caps, height, width, pixel format, pitch
    u32(std::uint32_t(c.height));
    u32(std::uint32_t(c.width));
    u32(std::uint32_t(c.width) * 4);
    u32(0);
    u32(1);
    for (int i = 0; i < 11; ++i)
        u32(0);
    u32(32);
    u32(0x40 | 0x1); // RGB with alpha
    u32(0);
    u32(32);
    u32(0x00ff0000);
    u32(0x0000ff00);
    u32(0x000000ff);
    u32(0xff000000);
    u32(0x1000); // texture
    u32(0);
    u32(0);
    u32(0);
    u32(0);
    return b + bgraBytes(c);
}

Canvas billboardAtlas() {
    Canvas c(512, 512);
    const Rgba coalLight{0.42f, 0.41f, 0.4f, 1}, coalDark{0.12f, 0.115f, 0.11f, 1};
    const Rgba fireLight{0.3f, 0.26f, 0.22f, 1}, fireDark{0.07f, 0.06f, 0.055f, 1};
    paintCell(c, 0.5f, 0.25f, 0.625f, 0.375f, puff(coalLight, coalDark, 11));                // 1 funnel smoke
    paintCell(c, 0, 0.75f, 0.125f, 0.875f, puff(fireLight, fireDark, 21));                   // 2
    paintCell(c, 0.125f, 0.75f, 0.25f, 0.875f, puff(fireLight, fireDark, 22, 0.9f));         // 3
    paintCell(c, 0.25f, 0.75f, 0.375f, 0.875f, puff({0.36f, 0.3f, 0.25f, 1}, fireDark, 23)); // 4
    paintCell(c, 0.375f, 0.75f, 0.5f, 0.875f, puff(fireLight, {0.04f, 0.035f, 0.03f, 1}, 24)); // 5 fire smoke
    paintCell(c, 0.625f, 0.25f, 0.75f, 0.375f,
              puff({0.78f, 0.76f, 0.7f, 1}, {0.45f, 0.43f, 0.4f, 1}, 25, 0.8f)); // 6
    // 7: the explosion trail, fire wrapped in smoke.
    paintCell(c, 0.125f, 0.875f, 0.25f, 1,
              [f = flame(31), s = puff(fireLight, fireDark, 32)](float x, float y) {
                  Paint a = f(x * 1.4f, y * 1.4f), b = s(x, y);
                  b.color = mix(b.color, a.color, std::min(1.0f, a.glow));
                  b.glow = a.glow * 0.8f;
                  return b;
              });
    const float flameCells[5][4] = {{0.5f, 0.375f, 0.5625f, 0.4375f},
                                    {0.5625f, 0.375f, 0.625f, 0.4375f},
                                    {0.625f, 0.375f, 0.6875f, 0.4375f},
                                    {0.6875f, 0.375f, 0.75f, 0.4375f},
                                    {0.5625f, 0.4375f, 0.5f, 0.5f}};
    for (int i = 0; i < 5; ++i)
        paintCell(c, flameCells[i][0], flameCells[i][1], flameCells[i][2], flameCells[i][3],
                  flame(40 + i, 0.7f + 0.08f * float(i))); // 8-12
    paintCell(c, 0.6875f, 0.5f, 0.75f, 0.5625f,
              puff({0.9f, 0.9f, 0.9f, 1}, {0.6f, 0.62f, 0.64f, 1}, 50, 0.7f)); // 13
    paintCell(c, 0, 0.875f, 0.125f, 1, flash(60, 8));                          // 14 shell flash
    paintCell(c, 0.25f, 0.875f, 0.375f, 1, flash(61, 6));                      // 16 muzzle flash
    paintCell(c, 0.375f, 0.875f, 0.5f, 1, flash(62, 10));                      // 17
    paintCell(c, 0.75f, 0.25f, 1, 0.5f, spray(70, 9, 0.9f));                   // 18
    const float sprayCells[7][2] = {{0.5f, 0},      {0.625f, 0},      {0.75f, 0},      {0.875f, 0},
                                    {0.5f, 0.125f}, {0.625f, 0.125f}, {0.875f, 0.125f}};
    for (int i = 0; i < 7; ++i)
        paintCell(c, sprayCells[i][0], sprayCells[i][1], sprayCells[i][0] + 0.125f, sprayCells[i][1] + 0.125f,
                  spray(71 + i, i == 6 ? 14.0f : 6.0f + float(i), i == 6 ? 0.6f : 0.85f)); // 19-24, 25
    paintCell(c, 0, 0, 0.25f, 0.25f, column(80, 0.35f));                                   // 26
    paintCell(c, 0, 0.25f, 0.25f, 0.5f, column(81, 0.5f));                                 // 27
    paintCell(c, 0.25f, 0, 0.5f, 0.25f, column(82, 0.25f));                                // 28
    paintCell(c, 0.25f, 0.25f, 0.5f, 0.5f, column(83, 0.6f));                              // 29
    paintCell(c, 0.75f, 0.125f, 0.875f, 0.25f, foam(90, false));                           // 30-32
    paintCell(c, 0, 0.5f, 0.25f, 0.75f, foam(91, true));                                   // 33
    paintCell(c, 0.25f, 0.5f, 0.5f, 0.75f, foam(92, false));                               // 34
    const float debrisCells[6][2] = {{0.5625f, 0.4375f}, {0.625f, 0.4375f}, {0.6875f, 0.4375f},
                                     {0.5f, 0.5f},       {0.5625f, 0.5f},   {0.625f, 0.5f}};
    const Rgba tones[6] = {{0.35f, 0.25f, 0.15f, 1}, {0.3f, 0.3f, 0.32f, 1},   {0.22f, 0.2f, 0.18f, 1},
                           {0.4f, 0.3f, 0.2f, 1},    {0.25f, 0.25f, 0.27f, 1}, {0.15f, 0.14f, 0.13f, 1}};
    for (int i = 0; i < 6; ++i)
        paintCell(c, debrisCells[i][0], debrisCells[i][1], debrisCells[i][0] + 0.0625f,
                  debrisCells[i][1] + 0.0625f, debris(100 + i, tones[i])); // 39-44
    return c;
}

struct MarkerIcon {
    const char* file;
    float u0, v0, u1, v1; // cell in "hits.tga"
    Rgba tone;
    int shape;
};

const MarkerIcon kMarkers[] = {
    {"hit1.tga", 0, 0, 0.25f, 0.25f, {1.0f, 0.2f, 0.15f, 1}, 0},              // 45
    {"hit2.tga", 0.25f, 0, 0.5f, 0.25f, {1.0f, 0.55f, 0.1f, 1}, 0},           // 46
    {"hit3.tga", 0.5f, 0, 0.75f, 0.25f, {1.0f, 0.9f, 0.2f, 1}, 1},            // 47
    {"hit4.tga", 0.75f, 0, 1, 0.25f, {0.3f, 0.9f, 0.3f, 1}, 2},               // 48
    {"hit8.tga", 0.75f, 0.25f, 1, 0.5f, {0.3f, 0.9f, 1.0f, 1}, 3},            // 49
    {"hit7.tga", 0.5f, 0.25f, 0.75f, 0.5f, {1, 1, 1, 1}, 1},                  // 50
    {"hit5.tga", 0, 0.25f, 0.25f, 0.5f, {0.35f, 0.5f, 1.0f, 1}, 2},           // 51
    {"throw.tga", 0, 0.5f, 0.0675f, 0.5675f, {0.95f, 0.95f, 0.95f, 1}, 0},    // 52
    {"throwh.tga", 0.0675f, 0.5f, 0.125f, 0.5675f, {0.6f, 0.6f, 0.6f, 1}, 0}, // 53
    {"hit6.tga", 0.25f, 0.25f, 0.5f, 0.5f, {0.8f, 0.35f, 1.0f, 1}, 3},        // 54
};

// One frame of the animated fire: tongues licking upwards, the noise scrolled with the frame so the
// 32 frames loop.
void fireFrame(Canvas& c, int frame) {
    const int column = frame % 8, row = frame / 8;
    const float phase = float(frame) / 32.0f;
    paintCell(
        c, float(column) * 0.125f, float(row) * 0.25f, float(column + 1) * 0.125f, float(row + 1) * 0.25f,
        [phase](float x, float y) {
            const float h = (y + 1) * 0.5f; // 0 at the base
            const float scroll = phase * 8.0f;
            // Periodic in the scroll direction, so frame 32 would be frame 0 again.
            const float n = 0.6f * valueNoise(x * 3 + 2, (h * 4 - scroll), 130, 8) +
                            0.4f * valueNoise(x * 6 + 9, (h * 8 - 2 * scroll), 131, 16);
            const float sway = 0.35f * (valueNoise(3.5f, h * 2 - scroll, 132, 8) - 0.5f) * h;
            const float width = (0.85f * std::pow(1 - h, 1.3f) + 0.15f) * (0.7f + 0.6f * n);
            const float body =
                smoothstep(width, width * 0.25f, std::fabs(x - sway) + (n - 0.5f) * 0.45f * h) *
                smoothstep(0.0f, 0.12f, h);
            const float t = std::clamp(body * (0.95f - 0.9f * h) + (n - 0.5f) * 0.4f, 0.0f, 1.0f);
            const Rgba red{0.85f, 0.2f, 0.03f, 1}, orange{1.0f, 0.48f, 0.07f, 1}, core{1, 0.85f, 0.45f, 1};
            Rgba col = t < 0.55f ? mix(red, orange, t / 0.55f) : mix(orange, core, (t - 0.55f) / 0.45f);
            col.a = body * 0.3f * smoothstep(1.0f, 0.7f, h);
            return Paint{col, body * 0.6f * smoothstep(1.0f, 0.6f, h)};
        },
        false);
}

bool writeParticleTextures(const content::Context& ctx) {
    const std::string ui = ctx.outFolder + "models/UI/textures/";
    bool ok = content::writeFile(ui + "billboards.tga", tga(billboardAtlas()));

    Canvas hits(512, 512);
    for (const auto& m : kMarkers) {
        paintCell(hits, m.u0, m.v0, m.u1, m.v1, marker(m.tone, m.shape));
        Canvas icon(64, 64);
        paintCell(icon, 0, 0, 1, 1, marker(m.tone, m.shape));
        ok = ok && content::writeFile(ui + m.file, tga(icon));
    }
    ok = ok && content::writeFile(ui + "hits.tga", tga(hits));

    Canvas fire(512, 512);
    for (int f = 0; f < 32; ++f)
        fireFrame(fire, f);
    ok = ok && content::writeFile(ui + "animFire.dds", dds(fire));

    // Volume gradients: a soft sphere and a cone narrowing upwards.
    Canvas sphere(64, 64), cone(64, 64);
    paintCell(sphere, 0, 0, 1, 1, [](float x, float y) {
        const float r = std::sqrt(x * x + y * y);
        return Paint{Rgba{1, 1, 1, smoothstep(1.0f, 0.0f, r)}, 0};
    });
    paintCell(
        cone, 0, 0, 1, 1,
        [](float x, float y) {
            const float h = (y + 1) * 0.5f;
            return Paint{Rgba{1, 1, 1, smoothstep(1 - h, (1 - h) * 0.5f, std::fabs(x)) * (1 - h * 0.5f)}, 0};
        },
        false);
    ok = ok && content::writeFile(ui + "volsph.tga", tga(sphere)) &&
         content::writeFile(ui + "volcon.tga", tga(cone));

    // A swirl of ring waves as heights (grey levels), tiling.
    Canvas swirl(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const float fx = float(x) / 128.0f * 6.2831853f, fy = float(y) / 128.0f * 6.2831853f;
            const float h = 0.5f + 0.25f * std::sin(3 * fx + std::sin(fy)) * std::cos(2 * fy) +
                            0.25f * (valueNoise(float(x) / 16, float(y) / 16, 140, 8) - 0.5f);
            swirl.put(x, y, Rgba{h, h, h, 1});
        }
    ok = ok && content::writeFile(ctx.outFolder + "datasea/wtrswvH.dds", dds(swirl));
    return ok;
}

content::WriterRegistration reg("particle textures", 40, writeParticleTextures);

} // namespace
