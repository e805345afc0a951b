// The damage-hole textures of the UI textures folder: "damage.png", a plate torn through by a shell with
// its petals of bent steel and a ring of soot fading into clean paint, and "damageN.png", its normal map.
// The texture spans the hole's diameter; its edge is fully transparent.
#include "Content.h"

#include "platform/base/Paths.h"
#include "platform/dx/Image.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 128;
constexpr float kPi = 3.14159265f;

// A ragged outline: the radius of a torn edge at an angle, from a few fixed waves.
float ragged(float angle, float base, float depth, int seed) {
    float r = base;
    const int waves[4] = {5, 7, 11, 17};
    for (int i = 0; i < 4; ++i)
        r += depth / float(i + 1) * std::sin(float(waves[i]) * angle + 1.7f * float(seed + i));
    return r;
}

// Repeatable grain in 0..1.
float grain(int x, int y) {
    std::uint32_t h = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xffff) / 65535.0f;
}

struct Texel {
    float r, g, b, a, height;
};

Texel damageTexel(int x, int y) {
    const float u = (float(x) + 0.5f) / kSize * 2 - 1, v = (float(y) + 0.5f) / kSize * 2 - 1;
    const float d = std::sqrt(u * u + v * v), angle = std::atan2(v, u);
    const float hole = ragged(angle, 0.36f, 0.05f, 0);
    const float rim = hole + ragged(angle, 0.12f, 0.04f, 3);
    const float soot = std::min(0.97f, ragged(angle, 0.8f, 0.07f, 7));
    const float n = grain(x, y);
    if (d < hole) { // through the plate: the dark inside of the hull
        const float depth = d / hole;
        return {0.02f + 0.03f * depth, 0.02f + 0.025f * depth, 0.02f + 0.02f * depth, 1.0f, -0.8f};
    }
    if (d < rim) { // petals of torn steel bent outward, bright where the paint burnt off
        const float t = (d - hole) / (rim - hole);
        const float petal = 0.5f + 0.5f * std::cos(9.0f * angle + 2.0f * std::sin(3.0f * angle));
        const float steel = 0.22f + 0.25f * petal * (1.0f - t) + 0.06f * n;
        return {steel, steel * 0.95f, steel * 0.9f, 1.0f, 0.6f * std::sin(t * kPi) * (0.5f + 0.5f * petal)};
    }
    if (d < soot) { // soot and scorched paint fading out
        const float t = (d - rim) / (soot - rim);
        const float black = 0.05f + 0.12f * t + 0.04f * n;
        const float a = std::clamp((1.0f - t * t) * (0.85f + 0.3f * n), 0.0f, 1.0f);
        return {black * 1.05f, black, black * 0.9f, a, 0.1f * (1.0f - t) * n};
    }
    return {0.1f, 0.1f, 0.1f, 0.0f, 0.0f};
}

bool writeDamageTextures(const content::Context& ctx) {
    std::vector<Texel> texels(std::size_t(kSize) * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            texels[std::size_t(y) * kSize + std::size_t(x)] = damageTexel(x, y);
    auto height = [&](int x, int y) {
        x = std::clamp(x, 0, kSize - 1);
        y = std::clamp(y, 0, kSize - 1);
        return texels[std::size_t(y) * kSize + std::size_t(x)].height;
    };
    auto byte = [](float f) { return std::uint8_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
    std::vector<std::uint8_t> colour(texels.size() * 4), normal(texels.size() * 4);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const std::size_t i = std::size_t(y) * kSize + std::size_t(x);
            const Texel& t = texels[i];
            colour[i * 4] = byte(t.r);
            colour[i * 4 + 1] = byte(t.g);
            colour[i * 4 + 2] = byte(t.b);
            colour[i * 4 + 3] = byte(t.a);
            // Tangent space, x right and y down the texture, z out of the surface.
            const float strength = 6.0f;
            float nx = -(height(x + 1, y) - height(x - 1, y)) * strength * 0.5f;
            float ny = -(height(x, y + 1) - height(x, y - 1)) * strength * 0.5f;
            float nz = 1.0f;
            const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
            normal[i * 4] = byte(nx / len * 0.5f + 0.5f);
            normal[i * 4 + 1] = byte(ny / len * 0.5f + 0.5f);
            normal[i * 4 + 2] = byte(nz / len * 0.5f + 0.5f);
            normal[i * 4 + 3] = 255;
        }
    const std::string folder = ctx.outFolder + "models/UI/textures/";
    plat::createFolder(folder);
    const bool ok = plat::dx::saveImageFile(folder + "damage.png", plat::dx::ImageFileFormat::Png, kSize,
                                            kSize, colour.data(), std::size_t(kSize) * 4) &&
                    plat::dx::saveImageFile(folder + "damageN.png", plat::dx::ImageFileFormat::Png, kSize,
                                            kSize, normal.data(), std::size_t(kSize) * 4);
    if (!ok) std::fprintf(stderr, "cannot write the damage textures into %s\n", folder.c_str());
    return ok;
}

content::WriterRegistration reg("damage textures", 40, writeDamageTextures);

} // namespace
