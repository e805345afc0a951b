// The stand-in texture of the UI textures folder: "green.tga" takes the place of any plain texture whose
// file is missing, so a model with a lost texture still draws, visibly marked.
#include "Content.h"

#include <cstdint>
#include <string>

namespace content {

std::string solidTga(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::string bytes(18, '\0');
    bytes[2] = 2; // uncompressed true colour
    bytes[12] = char(width & 0xff);
    bytes[13] = char(width >> 8);
    bytes[14] = char(height & 0xff);
    bytes[15] = char(height >> 8);
    bytes[16] = 24;
    bytes[17] = 0x20; // origin at the top left
    for (int i = 0; i < width * height; ++i) {
        bytes += char(b);
        bytes += char(g);
        bytes += char(r);
    }
    return bytes;
}

} // namespace content

namespace {

using content::solidTga;

bool writeStandInTextures(const content::Context& ctx) {
    return content::writeFile(ctx.outFolder + "models/UI/textures/green.tga",
                              solidTga(16, 16, 0x20, 0xb0, 0x30));
}

content::WriterRegistration reg("stand-in textures", 30, writeStandInTextures);

} // namespace
