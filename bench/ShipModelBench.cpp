// How long the content generator takes to build the hull models of the ship types: the whole main folder
// must stay well under a minute on one core.
#include "content/src/ShipModel.h"
#include "platform/base/Paths.h"

#include <benchmark/benchmark.h>

#include "BenchBrief.h"

#include <fstream>
#include <sstream>

namespace {

using content::json;

const std::string kData = std::string(TESSARIN_SOURCE_DIR) + "content/data/";

json readJson(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return json::parse(ss.str());
}

void BM_AllShipTypes(benchmark::State& state) {
    content::ShipCatalogues cats;
    const char* names[3] = {"weapons", "barrels", "devices"};
    std::map<int, json>* maps[3] = {&cats.weapons, &cats.barrels, &cats.devices};
    for (int i = 0; i < 3; ++i) {
        const json list = readJson(kData + "catalogues/" + names[i] + ".json");
        for (const json& rec : list.at(names[i]))
            (*maps[i])[rec.at("id").get<int>()] = rec;
    }
    std::vector<json> ships;
    for (const std::string& file : plat::listFiles(kData + "ships/", "*.json"))
        ships.push_back(readJson(kData + "ships/" + file));
    // The brief run builds two of them.
    if (benchsupport::briefRun() && ships.size() > 2) ships.resize(2);
    for (auto _ : state)
        for (const json& ship : ships)
            benchmark::DoNotOptimize(content::buildShipModel(ship, cats));
    state.counters["types"] = double(ships.size());
}
BENCHMARK(BM_AllShipTypes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
