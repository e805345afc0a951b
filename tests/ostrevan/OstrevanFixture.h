// A scratch main folder for the unit viewer's tests: the built main folder's models, effects and sea
// linked in, and a data folder of its own with the built catalogues and texts, the ship types asked for,
// and fixture types and weapons written by the content generator's own encoders.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/src/CatalogueEncoding.h"
#include "content/src/ShipTechEncoding.h"
#include "tests/support/TestSupport.h"

namespace ostrevantest {

using json = nlohmann::json;
namespace fs = std::filesystem;

inline const std::string kMain = TESSARIN_MAIN_DIR;

inline json sourceOf(const std::string& relative) {
    return json::parse(
        testsupport::readWholeFile(std::string(TESSARIN_SOURCE_DIR) + "content/data/" + relative));
}

// A main folder under the scratch folder; the types of the built data set named in types are listed in it.
inline std::string makeMainFolder(const std::string& name, const std::vector<std::string>& types) {
    const std::string folder = testsupport::makeScratchSubfolder(name);
    for (const auto& e : fs::directory_iterator(kMain)) {
        const std::string entry = e.path().filename().string();
        if (entry == "data" || entry == "logs") continue;
        fs::create_symlink(e.path(), folder + entry);
    }
    fs::create_directories(folder + "data/");
    for (const auto& e : fs::directory_iterator(kMain + "data/")) {
        const std::string file = e.path().filename().string();
        const bool type = e.path().extension() == ".dtx";
        if (type && std::find(types.begin(), types.end(), e.path().stem().string()) == types.end()) continue;
        fs::copy_file(e.path(), folder + "data/" + file);
    }
    return folder;
}

inline void writeType(const std::string& mainFolder, const std::string& type, const json& source) {
    testsupport::writeWholeFile(mainFolder + "data/" + type + ".dtx", content::encodeShipTech(source));
}

// The built weapons and barrels with the given records added.
inline void writeWeapons(const std::string& mainFolder, const std::vector<json>& weapons,
                         const std::vector<json>& barrels) {
    json w = sourceOf("catalogues/weapons.json"), b = sourceOf("catalogues/barrels.json");
    for (const json& x : weapons)
        w["weapons"].push_back(x);
    for (const json& x : barrels)
        b["barrels"].push_back(x);
    testsupport::writeWholeFile(mainFolder + "data/weapons.dat", content::encodeWeapons(w));
    testsupport::writeWholeFile(mainFolder + "data/barrels.dat", content::encodeBarrels(b));
}

// A mount of a weapon at a place of the ship, with no ammunition.
inline json mount(int weapon, const std::vector<double>& position) {
    return {{"weapon", weapon},       {"position", position}, {"bearing", 0}, {"sector", {-150, 150}},
            {"loads", json::array()}, {"magazine", {5, 0}},   {"class", 0}};
}

} // namespace ostrevantest
