// The sea's and the sky's textures: the 50 wave height maps played as one seamless loop, the ripple
// normal map, the noise, the foam pattern and the cloud layer of the sky dome. All are computed from fixed
// seeds, so every build writes the same bytes.
#include "Content.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kWaveSize = 256;
constexpr int kWaveFrames = 50;

// A small fixed generator: the textures must not depend on the library's random numbers.
struct Lcg {
    std::uint64_t state;
    explicit Lcg(std::uint64_t seed) : state(seed * 6364136223846793005ull + 1442695040888963407ull) {}
    double next() { // 0..1
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return double(state >> 11) * (1.0 / 9007199254740992.0);
    }
};

// 32-bit uncompressed TGA, rows from the top; pixels are 0xAARRGGBB.
std::string tga32(int width, int height, const std::vector<std::uint32_t>& argb) {
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = char(width & 0xff);
    bytes[13] = char(width >> 8);
    bytes[14] = char(height & 0xff);
    bytes[15] = char(height >> 8);
    bytes[16] = 32;
    bytes[17] = 0x28; // 8 alpha bits, origin at the top left
    bytes.reserve(bytes.size() + argb.size() * 4);
    for (std::uint32_t p : argb) {
        bytes += char(p & 0xff);
        bytes += char((p >> 8) & 0xff);
        bytes += char((p >> 16) & 0xff);
        bytes += char(p >> 24);
    }
    return bytes;
}

// Uncompressed A8R8G8B8 DDS without mip levels (the engine builds them).
std::string dds32(int width, int height, const std::vector<std::uint32_t>& argb) {
    std::string b;
    auto u32 = [&b](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b += char((v >> (8 * i)) & 0xff);
    };
    b += "DDS ";
    u32(124);
    u32(0x100F); // caps, height, width, pitch, pixel format
    u32(std::uint32_t(height));
    u32(std::uint32_t(width));
    u32(std::uint32_t(width) * 4);
    u32(0);
    u32(0);
    for (int i = 0; i < 11; ++i)
        u32(0);
    u32(32);
    u32(0x41); // RGB with alpha
    u32(0);
    u32(32);
    u32(0x00FF0000);
    u32(0x0000FF00);
    u32(0x000000FF);
    u32(0xFF000000);
    u32(0x1000); // texture
    for (int i = 0; i < 4; ++i)
        u32(0);
    for (std::uint32_t p : argb)
        u32(p);
    return b;
}

std::uint8_t toByte(double v) { // v in 0..1
    return std::uint8_t(std::clamp(std::lround(v * 255.0), 0l, 255l));
}

std::uint32_t argb(double a, double r, double g, double b) {
    return std::uint32_t(toByte(a)) << 24 | std::uint32_t(toByte(r)) << 16 | std::uint32_t(toByte(g)) << 8 |
           toByte(b);
}

// Value noise on a lattice that wraps every period cells, so the result tiles.
struct TileNoise {
    int period;
    std::vector<double> lattice;
    TileNoise(int p, std::uint64_t seed) : period(p), lattice(std::size_t(p) * std::size_t(p)) {
        Lcg rng(seed);
        for (double& v : lattice)
            v = rng.next();
    }
    double at(int x, int y) const {
        x = ((x % period) + period) % period;
        y = ((y % period) + period) % period;
        return lattice[std::size_t(y) * std::size_t(period) + std::size_t(x)];
    }
    // x, y in cells.
    double sample(double x, double y) const {
        const double fx = std::floor(x), fy = std::floor(y);
        const int ix = int(fx), iy = int(fy);
        double tx = x - fx, ty = y - fy;
        tx = tx * tx * (3 - 2 * tx);
        ty = ty * ty * (3 - 2 * ty);
        const double a = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
        const double b = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
        return a + (b - a) * ty;
    }
};

// Fractal noise over a tile of `size` texels that repeats in both directions; 0..1 roughly.
double fbm(const std::vector<TileNoise>& octaves, double x, double y, int size) {
    double sum = 0, weight = 0, amp = 1;
    for (const TileNoise& n : octaves) {
        const double s = double(n.period) / size;
        sum += amp * n.sample(x * s, y * s);
        weight += amp;
        amp *= 0.5;
    }
    return sum / weight;
}

std::vector<TileNoise> octaves(int firstPeriod, int count, std::uint64_t seed) {
    std::vector<TileNoise> out;
    for (int i = 0; i < count; ++i)
        out.emplace_back(firstPeriod << i, seed + std::uint64_t(i) * 7919);
    return out;
}

// One train of the wave maps: a whole number of crests across the tile (kx, ky) and of periods over the
// loop (m), so the maps tile in space and loop in time.
struct WaveTrain {
    int kx, ky, m;
    double amplitude, phase;
};

// Trains spread around the direction the sea turns downwind: its wave frame maps the wave direction onto
// -u, -v (the turn by pi - direction + pi / 4 puts the world's wave vector on that diagonal of the tile).
// The spectrum peaks at 12.457 crests a tile (the field length is 12.457 wave lengths); each train's loop
// count follows deep-water dispersion, so the main wave runs 50 / 7 of its periods in the 50 frames, as
// the sea plays them (one frame = a seventh of the wave period), at the wave speed L / T.
std::vector<WaveTrain> waveTrains() {
    Lcg rng(17);
    std::vector<WaveTrain> trains;
    const double peak = 12.457, loopPeriods = 50.0 / 7.0;
    const double centre = -0.75 * 3.141592653589793; // (sin, cos) = (-1, -1) / sqrt 2
    for (int i = 0; trains.size() < 28 && i < 1000; ++i) {
        const double k = peak * std::pow(2.0, (rng.next() * 2.0 - 0.6) * 1.2); // ~0.6..2.3 times the peak
        const double spread = (rng.next() * 2 - 1) * 1.2;                      // radians
        const int kx = int(std::lround(k * std::sin(centre + spread)));
        const int ky = int(std::lround(k * std::cos(centre + spread)));
        if (kx == 0 && ky == 0) continue;
        const double off = std::atan2(double(kx), double(ky)) - centre;
        const double c = std::cos(off);
        if (c <= 0.2) continue;
        bool duplicate = false;
        for (const WaveTrain& t : trains)
            duplicate = duplicate || (t.kx == kx && t.ky == ky);
        if (duplicate) continue;
        const double kk = std::hypot(double(kx), double(ky));
        const double ratio = kk / peak;
        // Pierson-Moskowitz-like fall-off above the peak, a quick one below it, and a cos^2 spread.
        const double spectrum = ratio < 1 ? std::pow(ratio, 4) : std::pow(ratio, -2.2);
        const double amplitude = spectrum * c * c * (0.6 + 0.4 * rng.next());
        const int m = std::max(1, int(std::lround(loopPeriods * std::sqrt(ratio))));
        trains.push_back({kx, ky, m, amplitude, rng.next() * kTwoPi});
    }
    // The second harmonic of each train (a Stokes term): sharper crests, flatter troughs.
    const std::size_t first = trains.size();
    for (std::size_t i = 0; i < first; ++i) {
        const WaveTrain t = trains[i];
        trains.push_back({2 * t.kx, 2 * t.ky, 2 * t.m, 0.3 * t.amplitude, 2 * t.phase});
    }
    return trains;
}

// The 50 frames in [-1, 1], frame-major, rows of the tile by v.
std::vector<float> waveFrames() {
    const std::vector<WaveTrain> trains = waveTrains();
    std::vector<float> frames(std::size_t(kWaveFrames) * kWaveSize * kWaveSize, 0.0f);
    std::vector<double> cosU(kWaveSize), sinU(kWaveSize);
    for (const WaveTrain& t : trains) {
        for (int c = 0; c < kWaveSize; ++c) {
            cosU[std::size_t(c)] = std::cos(kTwoPi * t.kx * c / kWaveSize);
            sinU[std::size_t(c)] = std::sin(kTwoPi * t.kx * c / kWaveSize);
        }
        for (int f = 0; f < kWaveFrames; ++f) {
            float* frame = frames.data() + std::size_t(f) * kWaveSize * kWaveSize;
            for (int r = 0; r < kWaveSize; ++r) {
                // cos(u + w) = cos u cos w - sin u sin w, with w the row's phase at this frame.
                const double w = kTwoPi * t.ky * r / kWaveSize - kTwoPi * t.m * f / kWaveFrames + t.phase;
                const double cw = std::cos(w) * t.amplitude, sw = std::sin(w) * t.amplitude;
                float* row = frame + std::size_t(r) * kWaveSize;
                for (int c = 0; c < kWaveSize; ++c)
                    row[c] += float(cosU[std::size_t(c)] * cw - sinU[std::size_t(c)] * sw);
            }
        }
    }
    // The field is in units of half the wave height H, and H = L / pi is far steeper than a real sea; a
    // spread of 0.07 gives a significant height of about L / 22, and the rare peaks stay well in [-1, 1].
    double sum = 0;
    for (float v : frames)
        sum += double(v) * double(v);
    const double rms = std::sqrt(sum / double(frames.size()));
    const float scale = rms > 0 ? float(0.07 / rms) : 0.0f;
    for (float& v : frames)
        v = std::clamp(v * scale, -1.0f, 1.0f);
    return frames;
}

bool writeWaveMaps(const std::string& folder) {
    const std::vector<float> frames = waveFrames();
    std::vector<std::uint32_t> pixels(std::size_t(kWaveSize) * kWaveSize);
    for (int f = 0; f < kWaveFrames; ++f) {
        const float* frame = frames.data() + std::size_t(f) * kWaveSize * kWaveSize;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const double h = (double(frame[i]) + 1.0) * 0.5; // the sea reads alpha / 255 x 2 - 1
            pixels[i] = argb(h, h, h, h);
        }
        char name[32];
        std::snprintf(name, sizeof name, "seawavemap%02d.tga", f);
        if (!content::writeFile(folder + name, tga32(kWaveSize, kWaveSize, pixels))) return false;
    }
    return true;
}

// Waves of random direction with whole numbers of crests across a tile (so they tile), |k| drawn by the
// given mapping of a 0..1 number, amplitude 1 / |k|.
struct TileWave {
    int kx, ky;
    double a, phase;
};
template <class KFn> std::vector<TileWave> tileWaves(std::uint64_t seed, std::size_t count, KFn pickK) {
    Lcg rng(seed);
    std::vector<TileWave> waves;
    while (waves.size() < count) {
        const double k = pickK(rng), ang = rng.next() * kTwoPi;
        const int kx = int(std::lround(k * std::sin(ang))), ky = int(std::lround(k * std::cos(ang)));
        if (kx == 0 && ky == 0) continue;
        waves.push_back({kx, ky, 1.0 / std::hypot(double(kx), double(ky)), rng.next() * kTwoPi});
    }
    return waves;
}

// Small ripples the wind raises on the long waves: a tangent-space normal map (z up in blue) with the
// ripple height in alpha. Whole numbers of ripples across the tile keep it seamless.
std::vector<std::uint32_t> waterBump() {
    constexpr int n = 256;
    const std::vector<TileWave> ripples = tileWaves(23, 24, [](Lcg& r) { return 6 + r.next() * 26; });
    std::vector<double> h(n * n), dx(n * n), dy(n * n);
    double peakH = 0, peakSlope = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double hv = 0, gx = 0, gy = 0;
            for (const TileWave& r : ripples) {
                const double p = kTwoPi * (r.kx * x + r.ky * y) / n + r.phase;
                hv += r.a * std::sin(p);
                gx += r.a * std::cos(p) * kTwoPi * r.kx / n;
                gy += r.a * std::cos(p) * kTwoPi * r.ky / n;
            }
            const std::size_t i = std::size_t(y) * n + std::size_t(x);
            h[i] = hv;
            dx[i] = gx;
            dy[i] = gy;
            peakH = std::max(peakH, std::fabs(hv));
            peakSlope = std::max(peakSlope, std::hypot(gx, gy));
        }
    std::vector<std::uint32_t> out(n * n);
    const double slopeScale = 1.2 / peakSlope; // steepest ripple about 50 degrees
    for (std::size_t i = 0; i < out.size(); ++i) {
        double nx = -dx[i] * slopeScale, ny = -dy[i] * slopeScale, nz = 1;
        const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
        nx /= len;
        ny /= len;
        nz /= len;
        out[i] = argb(h[i] / peakH * 0.5 + 0.5, nx * 0.5 + 0.5, ny * 0.5 + 0.5, nz * 0.5 + 0.5);
    }
    return out;
}

// Tileable noise, grey in all four channels: a sum of waves of random direction with whole numbers of
// crests across the tile and amplitudes falling with frequency, so no lattice squares show when the sea
// thresholds it.
std::vector<std::uint32_t> noise() {
    constexpr int n = 256;
    const std::vector<TileWave> waves =
        tileWaves(31, 48, [](Lcg& r) { return 2 + 28 * r.next() * r.next(); });
    std::vector<double> v(n * n);
    double lo = 1e9, hi = -1e9;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double s = 0;
            for (const TileWave& w : waves)
                s += w.a * std::cos(kTwoPi * (w.kx * x + w.ky * y) / n + w.phase);
            v[std::size_t(y) * n + std::size_t(x)] = s;
            lo = std::min(lo, s);
            hi = std::max(hi, s);
        }
    std::vector<std::uint32_t> out(n * n);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double g = (v[i] - lo) / (hi - lo);
        out[i] = argb(g, g, g, g);
    }
    return out;
}

// Foam: blotches of froth drawn out into streaks along v, with bubble rims from wrapped Voronoi cells
// inside them; the coverage is in alpha.
std::vector<std::uint32_t> seaFoam() {
    constexpr int n = 256, cells = 24;
    Lcg rng(41);
    std::vector<double> px(cells * cells), py(cells * cells);
    for (int i = 0; i < cells * cells; ++i) {
        px[std::size_t(i)] = rng.next();
        py[std::size_t(i)] = rng.next();
    }
    const auto blots = octaves(4, 5, 43);
    std::vector<std::array<double, 4>> streakWaves; // kx, ky, amplitude, phase
    for (int i = 0; i < 8; ++i)
        streakWaves.push_back({std::floor(3 + rng.next() * 10), std::floor(rng.next() * 2.99) - 1,
                               0.07 / (1 + i * 0.3), rng.next() * kTwoPi});
    std::vector<std::uint32_t> out(n * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double fx = double(x) * cells / n, fy = double(y) * cells / n;
            const int cx = int(fx), cy = int(fy);
            double d1 = 9, d2 = 9;
            for (int oy = -1; oy <= 1; ++oy)
                for (int ox = -1; ox <= 1; ++ox) {
                    const int gx = cx + ox, gy = cy + oy;
                    const int wx = (gx + cells) % cells, wy = (gy + cells) % cells;
                    const std::size_t k = std::size_t(wy) * cells + std::size_t(wx);
                    const double d = std::hypot(gx + px[k] - fx, gy + py[k] - fy);
                    if (d < d1) {
                        d2 = d1;
                        d1 = d;
                    } else if (d < d2) {
                        d2 = d;
                    }
                }
            const double rim = std::clamp(1.0 - (d2 - d1) * 3.0, 0.0, 1.0);
            // Streaks along v: ripples with many crests across u and at most one along v.
            double streak = 0.5;
            for (const auto& r : streakWaves)
                streak += r[2] * std::cos(kTwoPi * (r[0] * x + r[1] * y) / n + r[3]);
            const double blot = fbm(blots, x, y, n);
            const double body = std::clamp((blot * 0.65 + streak * 0.55 - 0.5) * 3.0, 0.0, 1.0);
            const double a = std::clamp(body * (0.8 + 0.2 * rim), 0.0, 0.9);
            const double shade = 0.88 + 0.12 * blot;
            out[std::size_t(y) * n + std::size_t(x)] = argb(a, shade, shade, shade * 1.02);
        }
    return out;
}

// The cloud layer of the sky dome: u runs round the horizon (seamless), v from the zenith (0) to the
// horizon (1). Density in alpha (the sky effect thresholds it by the weather), the clouds' own shading
// (lit tops, darker bases) in the colour.
std::vector<std::uint32_t> skyClouds(int width, int height) {
    const auto oct = octaves(4, 6, 53);
    const auto warp = octaves(2, 3, 59);
    std::vector<std::uint32_t> out(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The noise is sampled on a square tile of `width` texels, stretched along v so that clouds
            // near the horizon (where the dome's v crowds) come out as flat banks.
            const double sx = x, sy = double(y) * width / height * 0.5;
            const double wx = fbm(warp, sx, sy, width) - 0.5, wy = fbm(warp, sx + 91, sy + 37, width) - 0.5;
            const double d = fbm(oct, sx + wx * 60, sy + wy * 60, width);
            const double density = std::clamp((d - 0.35) * 2.2, 0.0, 1.0);
            const double lit = std::clamp(fbm(oct, sx + 5, sy - 4, width) * 1.1, 0.0, 1.0);
            const double shade = 0.72 + 0.28 * lit;
            out[std::size_t(y) * std::size_t(width) + std::size_t(x)] = argb(density, shade, shade, shade);
        }
    return out;
}

bool writeSeaContent(const content::Context& ctx) {
    const std::string common = ctx.outFolder + "models/common/textures/";
    const std::string sea = ctx.outFolder + "datasea/";
    const std::string ui = ctx.outFolder + "models/UI/textures/";
    return writeWaveMaps(common) && content::writeFile(sea + "waterbump.tga", tga32(256, 256, waterBump())) &&
           content::writeFile(sea + "noise.tga", tga32(256, 256, noise())) &&
           content::writeFile(ui + "seafoam.dds", dds32(256, 256, seaFoam())) &&
           content::writeFile(sea + "hsph_sky.dds", dds32(512, 256, skyClouds(512, 256)));
}

content::WriterRegistration reg("sea and sky textures", 40, writeSeaContent);

} // namespace
