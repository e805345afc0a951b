// Flag textures: for every country code an ensign, three command flags, two spare signal flags and an
// auxiliary's flag ("flag" + two digits + 0..5 or M + ".dds"), and the neutral "flag000.dds".
#include "Content.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

constexpr int kWidth = 96, kHeight = 64; // 3 : 2, as the cloth grid
using Rgb = std::array<unsigned char, 3>;

struct Picture {
    std::string bgra = std::string(std::size_t(kWidth) * kHeight * 4, '\xff');
    void put(int x, int y, Rgb c) {
        char* p = &bgra[(std::size_t(y) * kWidth + std::size_t(x)) * 4];
        p[0] = char(c[2]), p[1] = char(c[1]), p[2] = char(c[0]), p[3] = char(0xff);
    }
    template <class F> void paint(F colourAt) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                put(x, y, colourAt(float(x) + 0.5f, float(y) + 0.5f));
    }
};

const Rgb kWhite{0xf4, 0xf2, 0xea}, kBlue{0x1c, 0x3a, 0x8c}, kRed{0xc8, 0x18, 0x20},
    kYellow{0xf0, 0xc8, 0x20}, kGreen{0x18, 0x78, 0x38}, kBlack{0x18, 0x18, 0x18};

// The country's ensign: a saltire (code 1), a disc with rays (code 2), a cross on white (code 3), or bands
// in colours drawn from the code, so every country's ship is told apart at a glance.
Rgb ensign(int code, float x, float y) {
    const float u = x / kWidth, v = y / kHeight;
    switch (code) {
    case 0:
        return kWhite;
    case 1: {
        const float d1 = std::fabs(u * kWidth - v * kWidth * 1.5f),
                    d2 = std::fabs((1 - u) * kWidth - v * kWidth * 1.5f);
        return std::min(d1, d2) < 7.0f ? kBlue : kWhite;
    }
    case 2: {
        const float dx = u - 0.42f, dy = v - 0.5f, r = std::sqrt(dx * dx * 2.25f + dy * dy);
        if (r < 0.2f) return kRed;
        const float a = std::atan2(dy, dx * 1.5f);
        return std::fmod(a + 10.0f * 3.14159265f, 3.14159265f / 8.0f) < 3.14159265f / 16.0f ? kRed : kWhite;
    }
    case 3:
        return std::fabs(u - 0.35f) < 0.08f || std::fabs(v - 0.5f) < 0.12f ? kRed : kWhite;
    default: {
        static const Rgb palette[] = {kRed, kBlue, kGreen, kYellow, kBlack, kWhite};
        const int band = std::min(2, int(v * 3.0f));
        return palette[(code * 7 + band * (code % 4 + 1)) % 6];
    }
    }
}

// Signal marks over the ensign: command flags carry one to three stars in a blue canton, the spare
// flags a border, the auxiliary's flag a yellow band.
Rgb withMark(char letter, Rgb base, float x, float y) {
    const float u = x / kWidth, v = y / kHeight;
    if (letter >= '1' && letter <= '3') {
        if (u < 0.4f && v < 0.5f) {
            const int stars = letter - '0';
            for (int s = 0; s < stars; ++s) {
                const float cx = 0.4f * float(s + 1) / float(stars + 1), cy = 0.25f;
                const float dx = (u - cx) * 1.5f, dy = v - cy;
                if (dx * dx + dy * dy < 0.006f) return kWhite;
            }
            return kBlue;
        }
    } else if (letter == '4' || letter == '5') {
        if (u < 0.06f || u > 0.94f || v < 0.09f || v > 0.91f) return letter == '4' ? kYellow : kBlack;
    } else if (letter == 'M') {
        if (std::fabs(v - 0.5f) < 0.1f) return kYellow;
    }
    return base;
}

bool writeFlags(const content::Context& ctx) {
    const std::string folder = ctx.outFolder + "models/common/textures/";
    bool ok = true;
    for (int code = 0; code < 16; ++code) {
        for (char letter : std::string("012345M")) {
            Picture p;
            p.paint([&](float x, float y) { return withMark(letter, ensign(code, x, y), x, y); });
            const std::string name =
                std::string("flag") + char('0' + code / 10) + char('0' + code % 10) + letter;
            ok = ok && content::writeFile(folder + name + ".dds",
                                          content::uncompressedDds(kWidth, kHeight, p.bgra));
        }
    }
    Picture neutral;
    neutral.paint([](float x, float y) { return withMark('4', kWhite, x, y); });
    return ok && content::writeFile(folder + "flag000.dds",
                                    content::uncompressedDds(kWidth, kHeight, neutral.bgra));
}

content::WriterRegistration reg("flag textures", 40, writeFlags);

} // namespace

namespace content {

std::string uncompressedDds(int width, int height, const std::string& bgra) {
    std::string b = "DDS ";
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b += char((v >> (8 * i)) & 0xff);
    };
    u32(124);
    u32(0x1 | 0x2 | 0x4 | 0x1000 | 0x8); // caps, height, width, pixel format, pitch
    u32(std::uint32_t(height));
    u32(std::uint32_t(width));
    u32(std::uint32_t(width) * 4);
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
    for (int i = 0; i < 4; ++i)
        u32(0);
    return b + bgra;
}

} // namespace content
