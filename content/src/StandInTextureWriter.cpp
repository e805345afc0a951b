// The stand-in texture of the UI textures folder: "green.tga" takes the place of any plain texture whose
// file is missing, so a model with a lost texture still draws, visibly marked.
#include "Content.h"
#include "MeshShapes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

bool writeStandInTextures(const content::Context& ctx) {
    return content::writeFile(ctx.outFolder + "models/UI/textures/green.tga",
                              content::tgaImage(16, 16, std::vector<std::uint32_t>(16 * 16, 0x20b030u)));
}

content::WriterRegistration reg("stand-in textures", 30, writeStandInTextures);

} // namespace
