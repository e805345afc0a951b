// Writes the device, shell, barrel and weapon catalogues of the data folder from their JSON sources.
#include <cstdio>

#include "CatalogueEncoding.h"
#include "Content.h"

namespace {

// Each item is read from sourceFolder, parsed, encoded and written under outFolder, and the first
// failure stops the run. A read failure is already reported by readFile, while parse and encode
// errors are printed here with the source path. Files earlier in the list stay written when a
// later one fails.
bool writeCatalogues(const content::Context& ctx) {
    struct Item {
        const char* source;
        const char* target;
        std::string (*encode)(const content::json&);
    };
    const Item items[] = {
        {"catalogues/shells.json", "data/shells.dat", content::encodeShells},
        {"catalogues/barrels.json", "data/barrels.dat", content::encodeBarrels},
        {"catalogues/weapons.json", "data/weapons.dat", content::encodeWeapons},
        {"catalogues/devices.json", "data/devices.dat", content::encodeDevices},
    };
    for (const Item& item : items) {
        bool ok = false;
        const std::string text = content::readFile(ctx.sourceFolder + item.source, &ok);
        if (!ok) return false;
        std::string bytes;
        try {
            bytes = item.encode(content::json::parse(text));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "content: %s%s: %s\n", ctx.sourceFolder.c_str(), item.source, e.what());
            return false;
        }
        if (!content::writeFile(ctx.outFolder + item.target, bytes)) return false;
    }
    return true;
}

// Order 10 runs this before writers with higher orders, such as the cursors at 20.
content::WriterRegistration reg("catalogues", 10, writeCatalogues);

} // namespace
