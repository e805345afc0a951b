// The plain textures of the UI textures folder: the stand-in "green.tga", which takes the place of any plain
// texture whose file is missing so a model with a lost texture still draws visibly marked, the state
// colours that model materials name, and "wind.tga", the pale blue the game gives its wind arrow (the
// course arrow mesh drawn with the wind's texture).
#include "Content.h"
#include "MeshShapes.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

bool writeStandInTextures(const content::Context& ctx) {
    // With it, the plain colours of the unit-state view that model materials name: armour plates, rooms,
    // object boxes and walls, control points in the viewers, and the viewers' mark for a missing texture.
    const std::pair<const char*, std::uint32_t> textures[] = {
        {"green.tga", 0x20b030u},     {"armor.tga", 0x6070a0u}, {"state_fld.tga", 0x3060c0u},
        {"state_bbx.tga", 0xc08030u}, {"bbox.tga", 0xc08030u},  {"yellow.tga", 0xf0e020u},
        {"magenta.tga", 0xf020f0u},   {"wind.tga", 0xa8d0f0u}};
    for (const auto& [name, colour] : textures)
        if (!content::writeFile(ctx.outFolder + "models/UI/textures/" + name,
                                content::tgaImage(16, 16, std::vector<std::uint32_t>(16 * 16, colour))))
            return false;
    return true;
}

content::WriterRegistration reg("stand-in textures", 30, writeStandInTextures);

} // namespace
