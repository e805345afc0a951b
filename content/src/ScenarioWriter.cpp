// The scenarios: data/scens/*.json (one battle each, texts in UTF-8) written as binary ".scn" files
// into the scens folder, in the layout the game's scenario reader takes.
#include "Content.h"
#include "ScenarioEncoding.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/Paths.h"

namespace {

using nlohmann::json;

bool writeScenarios(const content::Context& ctx) {
    const std::string folder = ctx.sourceFolder + "scens/";
    const std::vector<std::string> sources = plat::listFiles(folder, "*.json");
    if (sources.empty()) {
        std::fprintf(stderr, "content: no scenario sources in %s\n", folder.c_str());
        return false;
    }
    for (const std::string& name : sources) {
        bool ok = true;
        const std::string text = content::readFile(folder + name, &ok);
        if (!ok) return false;
        try {
            const json source = json::parse(text);
            const std::string bytes = content::encodeScenario(source, ctx.sourceFolder + "ships/");
            const std::string base = name.substr(0, name.size() - 5);
            if (!content::writeFile(ctx.outFolder + "scens/" + base + ".scn", bytes)) return false;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "content: scens/%s: %s\n", name.c_str(), e.what());
            return false;
        }
    }
    return true;
}

content::WriterRegistration reg("scenarios", 12, writeScenarios);

} // namespace
