// The viewer tools' hit-mark spot "hit_sp.tga": a round red spot whose alpha falls off to its rim.
#include "Content.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

std::string spotTga(int size) {
    std::string bytes(18, '\0');
    bytes[2] = 2; // uncompressed true colour
    bytes[12] = char(size & 0xff);
    bytes[13] = char(size >> 8);
    bytes[14] = char(size & 0xff);
    bytes[15] = char(size >> 8);
    bytes[16] = 32;
    bytes[17] = 0x28; // origin at the top left, 8 alpha bits
    const float c = 0.5f * float(size - 1);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float r = std::hypot(float(x) - c, float(y) - c) / c;
            const float a = std::clamp(1.0f - r, 0.0f, 1.0f);
            bytes += char(0x20);                    // blue
            bytes += char(0x40);                    // green
            bytes += char(0xf0);                    // red
            bytes += char(std::lround(a * 255.0f)); // alpha
        }
    return bytes;
}

bool writeViewerTextures(const content::Context& ctx) {
    return content::writeFile(ctx.outFolder + "models/UI/textures/hit_sp.tga", spotTga(32));
}

content::WriterRegistration reg("viewer textures", 31, writeViewerTextures);

} // namespace
