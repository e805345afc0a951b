// The folder tree of the main folder and the effect files.
#include "Content.h"

#include <cstdio>
#include <filesystem>

namespace {

// Each entry is appended directly to ctx.outFolder, so outFolder must already end in a separator;
// create_directories also makes any missing parents.
const char* kFolders[] = {
    "models/units/models/",   "models/units/textures/",   "models/weapons/models/", "models/weapons/textures/",
    "models/common/models/",  "models/common/textures/",  "models/UI/models/",      "models/UI/textures/",
    "models/UI/cursors/",     "data/",                    "datasea/",               "music/",
    "sound/",                 "effects/",                 "scens/",                 "screenshots/",
    "relifs/",                "logs/",                    "logs/editors/",
};

bool writeFolders(const content::Context& ctx) {
    namespace fs = std::filesystem;
    // The error_code overloads report failures through ec instead of throwing. An existing
    // directory is not an error, so a rerun over an old tree succeeds.
    std::error_code ec;
    for (const char* f : kFolders) {
        fs::create_directories(ctx.outFolder + f, ec);
        if (ec) {
            std::fprintf(stderr, "content: cannot create %s%s\n", ctx.outFolder.c_str(), f);
            return false;
        }
    }
    // Effects are sources of their own; the main folder takes a copy of each.
    if (!ctx.effectsFolder.empty() && fs::is_directory(ctx.effectsFolder)) {
        for (const auto& e : fs::directory_iterator(ctx.effectsFolder)) {
            // Subfolders and other non-regular entries are not copied; only plain files at the top
            // level are.
            if (!e.is_regular_file()) continue;
            fs::copy_file(e.path(), ctx.outFolder + "effects/" + e.path().filename().string(),
                          fs::copy_options::overwrite_existing, ec);
            if (ec) {
                std::fprintf(stderr, "content: cannot copy %s\n", e.path().string().c_str());
                return false;
            }
        }
    }
    return true;
}

content::WriterRegistration reg("folders", 0, writeFolders);

} // namespace
