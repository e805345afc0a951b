// Writes one ".dtx" technical-data file per ship type of content/data/ships/ into the data folder.
#include <cstdio>
#include <filesystem>

#include "Content.h"
#include "ShipTechEncoding.h"
#include "platform/base/Paths.h"

namespace {

bool writeShipTech(const content::Context& ctx) {
    namespace fs = std::filesystem;
    const std::string folder = ctx.sourceFolder + "ships/";
    for (const std::string& file : plat::listFiles(folder, "*.json")) {
        const std::string type = file.substr(0, file.size() - 5);
        // The type name is the file name in the game: plain ASCII letters and digits only.
        bool plain = !type.empty();
        for (char c : type)
            plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
        if (!plain) {
            std::fprintf(stderr, "content: ship type name \"%s\" must be ASCII letters and digits\n",
                         type.c_str());
            return false;
        }
        bool ok = false;
        const std::string text = content::readFile(folder + file, &ok);
        if (!ok) return false;
        std::string bytes;
        try {
            bytes = content::encodeShipTech(content::json::parse(text));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "content: %s%s: %s\n", folder.c_str(), file.c_str(), e.what());
            return false;
        }
        if (!content::writeFile(ctx.outFolder + "data/" + type + ".dtx", bytes)) return false;
    }
    return true;
}

content::WriterRegistration reg("shiptech", 11, writeShipTech);

} // namespace
