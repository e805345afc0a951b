// The ship model builder on its own: the same source gives the same files, a type without a modelShape
// block still builds, the block's values reach the model, and a source it cannot build from is refused.
#include "content/src/ShipModel.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using content::json;

json readJson(const std::string& path) {
    return json::parse(testsupport::readWholeFile(path));
}

const std::string kData = std::string(TESSARIN_SOURCE_DIR) + "content/data/";

content::ShipCatalogues catalogues() {
    content::ShipCatalogues cats;
    const char* names[3] = {"weapons", "barrels", "devices"};
    std::map<int, json>* maps[3] = {&cats.weapons, &cats.barrels, &cats.devices};
    for (int i = 0; i < 3; ++i) {
        const json list = readJson(kData + "catalogues/" + names[i] + ".json");
        for (const json& rec : list.at(names[i]))
            (*maps[i])[rec.at("id").get<int>()] = rec;
    }
    return cats;
}

} // namespace

TEST(ShipModelBuild, SameSourceSameFilesAndTheShapeBlockIsOptional) {
    const content::ShipCatalogues cats = catalogues();
    const json borodino = readJson(kData + "ships/Borodino.json");
    const content::ShipModelFiles a = content::buildShipModel(borodino, cats);
    const content::ShipModelFiles b = content::buildShipModel(borodino, cats);
    for (int level = 0; level < 3; ++level) {
        EXPECT_FALSE(a.levels[level].empty());
        EXPECT_EQ(a.levels[level], b.levels[level]) << "level " << level;
    }
    // Without the block: the defaults give a model, with paint read from the variants' names.
    json plain = borodino;
    plain.erase("modelShape");
    const content::ShipModelFiles c = content::buildShipModel(plain, cats);
    EXPECT_NE(c.levels[0], a.levels[0]) << "the block's tumblehome and funnels change the model";
    ASSERT_EQ(c.paintByVariant.size(), 3u); // variant 0 wears the first scheme
    EXPECT_EQ(c.paintByVariant[0], (std::pair<int, std::string>{0, "white"}));
    EXPECT_EQ(c.paintByVariant[1], (std::pair<int, std::string>{1, "white"}));
    EXPECT_EQ(c.paintByVariant[2], (std::pair<int, std::string>{2, "olive"}));
}

TEST(ShipModelBuild, RefusesSourcesItCannotBuildFrom) {
    const content::ShipCatalogues cats = catalogues();
    const json sokol = readJson(kData + "ships/Sokol.json");
    ASSERT_NO_THROW(content::buildShipModel(sokol, cats));
    struct Case {
        const char* what;
        std::function<void(json&)> damage;
    };
    const Case cases[] = {
        {"no beam", [](json& s) { s["beam"] = 0; }},
        {"negative draught", [](json& s) { s["draught"] = -1; }},
        {"a compartment listed twice", [](json& s) { s["compartments"].push_back(s["compartments"][0]); }},
        {"no model name", [](json& s) { s.erase("model"); }},
    };
    for (const Case& c : cases) {
        json s = sokol;
        c.damage(s);
        EXPECT_THROW(content::buildShipModel(s, cats), std::exception) << c.what;
    }
}
