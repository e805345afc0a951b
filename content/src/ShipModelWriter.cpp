// Writes the hull models of every ship type (three levels of detail each) and their paint textures into
// the unit models and unit textures folders.
#include "Content.h"
#include "PaintSchemes.h"
#include "ShipModel.h"
#include "platform/base/Paths.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace content {

bool readShipCatalogues(const Context& ctx, ShipCatalogues& out) {
    const char* names[3] = {"weapons", "barrels", "devices"};
    std::map<int, json>* maps[3] = {&out.weapons, &out.barrels, &out.devices};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const std::string path = ctx.sourceFolder + "catalogues/" + names[i] + ".json";
        const std::string text = readFile(path, &ok);
        if (!ok) return false;
        try {
            const json parsed = json::parse(text);
            for (const json& rec : parsed.at(names[i]))
                (*maps[i])[rec.at("id").get<int>()] = rec;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "content: %s: %s\n", path.c_str(), e.what());
            return false;
        }
    }
    return true;
}

namespace {

bool writeShipModels(const Context& ctx) {
    ShipCatalogues cats;
    if (!readShipCatalogues(ctx, cats)) return false;
    const std::string folder = ctx.sourceFolder + "ships/";
    const std::string models = ctx.outFolder + "models/units/models/";
    const std::string textures = ctx.outFolder + "models/units/textures/";
    // Model name -> the type that wrote it and its paint by texture variant.
    std::map<std::string, std::pair<std::string, std::vector<std::pair<int, std::string>>>> written;
    for (const std::string& file : plat::listFiles(folder, "*.json")) {
        bool ok = false;
        const std::string text = readFile(folder + file, &ok);
        if (!ok) return false;
        ShipModelFiles files;
        std::string model;
        try {
            const json ship = json::parse(text);
            model = ship.at("model").get<std::string>();
            // Types that share a hull model (one ship under two flags) share its files: the first
            // type in name order makes them, so a later one must wear the same paint for each variant
            // or its scheme would be lost without a word.
            auto earlier = written.find(model);
            if (earlier != written.end()) {
                if (shipPaintSchemes(ship) == earlier->second.second) continue;
                std::fprintf(stderr,
                             "content: %s%s: shares the model \"%s\" with %s but not its paint schemes; "
                             "give it a model name of its own\n",
                             folder.c_str(), file.c_str(), model.c_str(), earlier->second.first.c_str());
                return false;
            }
            files = buildShipModel(ship, cats);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "content: %s%s: %s\n", folder.c_str(), file.c_str(), e.what());
            return false;
        }
        written[model] = {file, files.paintByVariant};
        for (int level = 0; level < 3; ++level)
            if (!writeFile(models + model + "_l" + std::to_string(level + 1) + ".x", files.levels[level]))
                return false;
        std::vector<std::pair<int, const PaintScheme*>> variants;
        for (const auto& [v, scheme] : files.paintByVariant) {
            const PaintScheme* p = findPaintScheme(scheme);
            if (!p) {
                std::fprintf(stderr, "content: %s%s: unknown paint scheme \"%s\"\n", folder.c_str(),
                             file.c_str(), scheme.c_str());
                return false;
            }
            if (std::none_of(variants.begin(), variants.end(), [&](const auto& e) { return e.first == v; }))
                variants.emplace_back(v, p);
        }
        const HullTextureLayout layout{files.draught, files.hullTop, files.portholes};
        if (!writeHullTextures(textures, model + "_hull", layout, variants)) return false;
        for (const char* part : {"upper", "funnel", "mast"})
            if (!writePartTextures(textures, model + "_" + part, part, variants)) return false;
    }
    return writeDeckTextures(textures);
}

WriterRegistration reg("ship models", 21, writeShipModels);

} // namespace
} // namespace content
