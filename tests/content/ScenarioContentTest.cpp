// The scenarios of the data set: each ".scn" the generator wrote reads back with the values of its
// JSON source, the scenario list describes each in both languages, and the fleet battle fills the
// ship array with types that all load.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "common/core/cSysFiles.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameCalendar.h"
#include "common/ships/libUnitTech.h"
#include "platform/base/CodePage.h"
#include "platform/base/Paths.h"
#include "tests/support/TestSupport.h"

namespace {

using nlohmann::json;

const std::string kSources = std::string(TESSARIN_SOURCE_DIR) + "content/data/scens/";
const std::string kScens = std::string(TESSARIN_MAIN_DIR) + "scens/";
const std::string kData = std::string(TESSARIN_MAIN_DIR) + "data/";

struct Source {
    std::string base;
    json data;
};

std::vector<Source> sources() {
    std::vector<Source> out;
    for (const std::string& name : plat::listFiles(kSources, "*.json"))
        out.push_back(
            {name.substr(0, name.size() - 5), json::parse(testsupport::readWholeFile(kSources + name))});
    return out;
}

// A unit's condition value: its own, else the scenario's, else the game's default.
double conditionValue(const json& unit, const json& scenario, const char* key, double fallback) {
    if (unit.contains("condition") && unit["condition"].contains(key))
        return unit["condition"][key].get<double>();
    if (scenario.contains("condition") && scenario["condition"].contains(key))
        return scenario["condition"][key].get<double>();
    return fallback;
}

constexpr double kDeg = 3.14159265358979323846 / 180.0;

TEST(ScenarioContent, EveryScenarioReadsBackAsWritten) {
    const std::vector<Source> all = sources();
    ASSERT_GE(all.size(), 4u);
    for (const Source& src : all) {
        SCOPED_TRACE(src.base);
        const json& s = src.data;
        cGameScenario scn;
        ASSERT_TRUE(scn.scnLoadDataScnFile(kScens + src.base + ".scn"));
        EXPECT_EQ(scn.scenarioFlag0, s["scnType"].get<int>() & 1);
        ASSERT_EQ(scn.descriptionLines.size(), s["description"].size());
        for (std::size_t i = 0; i < scn.descriptionLines.size(); ++i)
            EXPECT_EQ(plat::cp1251ToUtf8(scn.descriptionLines[i]), s["description"][i].get<std::string>());
        const json& d = s["date"];
        EXPECT_EQ(scn.year, d["year"].get<int>());
        EXPECT_EQ(scn.month, d["month"].get<int>());
        EXPECT_EQ(scn.day, d["day"].get<int>());
        EXPECT_EQ(scn.hour, d["hour"].get<int>());
        EXPECT_EQ(scn.minute, d["minute"].get<int>());
        EXPECT_EQ(battleCalendar.localDay, d["day"].get<int>());
        EXPECT_EQ(battleCalendar.localHour, d["hour"].get<int>());
        EXPECT_FLOAT_EQ(scn.longitude, s["longitude"].get<float>());
        EXPECT_FLOAT_EQ(scn.latitude, s["latitude"].get<float>());
        EXPECT_NEAR(gameEnvironment.fogStart, s["fogStartM"].get<double>(), 0.01);
        EXPECT_NEAR(gameEnvironment.fogEnd, s["fogEndM"].get<double>(), 0.01);
        EXPECT_NEAR(gameEnvironment.windDirection,
                    cGameEnvironment::wrapAngle(float(s["windDirectionDeg"].get<double>() * kDeg)), 1e-5);
        EXPECT_FLOAT_EQ(gameEnvironment.windSpeed, s["windSpeed"].get<float>());
        EXPECT_FLOAT_EQ(gameEnvironment.wavePower, 0.75f * s["windSpeed"].get<float>());
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(gameEnvironment.waterColor[c], s["waterColor"][std::size_t(c)].get<double>(),
                        0.51 / 255.0);
        EXPECT_FLOAT_EQ(gameEnvironment.waterViewDepth, s["waterViewDepth"].get<float>());
        EXPECT_EQ(scn.playerCountry, s["playerCountry"].get<int>());
        EXPECT_EQ(scn.enemyCountry, s["enemyCountry"].get<int>());

        const json& units = s["units"];
        ASSERT_EQ(scn.unitCount, int(units.size()));
        for (std::size_t i = 0; i < units.size(); ++i) {
            SCOPED_TRACE("unit " + std::to_string(i));
            const json& j = units[i];
            const cGameScenarioUnit& u = scn.units[i];
            EXPECT_EQ(u.shipFileName, j["type"].get<std::string>());
            EXPECT_EQ(u.side, j["side"] == "player" ? 0 : 1);
            EXPECT_EQ(u.nameId, j["name"].get<int>());
            EXPECT_NEAR(u.x, float(j["x"].get<double>()) * 185.2f, 1e-2);
            EXPECT_NEAR(u.z, float(j["z"].get<double>()) * 185.2f, 1e-2);
            EXPECT_NEAR(u.course, cGameEnvironment::wrapAngle(float(j["course"].get<double>() * kDeg)), 1e-5);
            EXPECT_NEAR(u.speed, j["speed"].get<double>() * 0.5144445, 1e-4);
            EXPECT_EQ(u.squad, j["squad"].get<int>());
            EXPECT_EQ(u.squadFlag, j.value("leader", false) ? 1 : 0);
            EXPECT_EQ(u.color, j.value("color", 0));
            const cGameScenarioUnitCondition& c = u.condition;
            const struct {
                const char* key;
                float value;
                double fallback;
            } fields[] = {{"wearS", c.wearS, 0.5},
                          {"wearB", c.wearB, 0.5},
                          {"wearW", c.wearW, 0.5},
                          {"tiredness", c.tiredness, 0},
                          {"experienceGn", c.experienceGn, 0.5},
                          {"experienceGl", c.experienceGl, 0.5},
                          {"experienceMc", c.experienceMc, 0.5},
                          {"fuel", c.fuel, 0.5},
                          {"steam", c.steam, 0.8},
                          {"ammunitionT", c.ammunitionT, 1},
                          {"ammunitionM", c.ammunitionM, 1},
                          {"fuelType", float(c.fuelType), 1}};
            for (const auto& f : fields)
                EXPECT_NEAR(f.value, conditionValue(j, s, f.key, f.fallback), 1e-6) << f.key;
        }
    }
}

TEST(ScenarioContent, TheSetHoldsEveryKindOfBattle) {
    int most = 0, least = 128;
    bool squadronBattle = false;
    for (const Source& src : sources()) {
        int player = 0, enemy = 0;
        for (const json& u : src.data["units"])
            (u["side"] == "player" ? player : enemy)++;
        most = std::max(most, player + enemy);
        least = std::min(least, player + enemy);
        squadronBattle = squadronBattle || (player >= 12 && enemy >= 12 && player + enemy < 128);
    }
    EXPECT_EQ(least, 2);  // a duel
    EXPECT_EQ(most, 128); // the fleet battle fills every ship slot
    EXPECT_TRUE(squadronBattle);
}

// The list's closest distance pairs ships of different nations: a ship whose type flies another
// flag than its side's would be measured against its own squadron.
TEST(ScenarioContent, EveryShipFliesItsSidesFlag) {
    const std::string ships = std::string(TESSARIN_SOURCE_DIR) + "content/data/ships/";
    for (const Source& src : sources()) {
        const json& s = src.data;
        for (const json& u : s["units"]) {
            const std::string type = u["type"].get<std::string>();
            const json ship = json::parse(testsupport::readWholeFile(ships + type + ".json"));
            const bool player = u["side"] == "player";
            EXPECT_EQ(ship["nation"].get<int>(), s[player ? "playerCountry" : "enemyCountry"].get<int>())
                << src.base << ": " << type;
        }
    }
}

TEST(ScenarioContent, ListDescribesEveryScenarioInBothLanguages) {
    const std::string savedData = sysFiles.dataFolder;
    const std::uint8_t savedLanguage = uiLanguage;
    sysFiles.dataFolder = kData;
    const std::vector<std::string> files = plat::listFiles(kScens, "*.scn");
    ASSERT_EQ(files.size(), sources().size());
    for (std::uint8_t language : {std::uint8_t(0), std::uint8_t(1)}) {
        uiLanguage = language;
        loadTextTable();
        ASSERT_FALSE(getUIText(174).empty());
        for (const std::string& name : files) {
            SCOPED_TRACE(name + " in language " + std::to_string(language));
            cGameScenario scn;
            ASSERT_TRUE(scn.scnLoadInfo(kScens + name));
            const std::string& text = scn.title();
            ASSERT_FALSE(scn.descriptionLines[language].empty());
            EXPECT_EQ(text.rfind(scn.descriptionLines[language] + "\r\r", 0), 0u);
            EXPECT_NE(text.find(getUIText(174) + scn.dateText), std::string::npos);
            EXPECT_NE(text.find(getUIText(181) + ":"), std::string::npos);
            EXPECT_NE(text.find(getUIText(183) + ":"), std::string::npos);
            EXPECT_NE(text.find(getUIText(168) + ":"), std::string::npos);
            EXPECT_GT(scn.playerShipCount, 0);
            EXPECT_GT(scn.enemyShipCount, 0);
            // Every ship has its line, and none is left without a name.
            std::size_t lines = 0;
            for (std::size_t at = text.find("        - "); at != std::string::npos;
                 at = text.find("        - ", at + 1))
                ++lines;
            EXPECT_EQ(int(lines), scn.playerShipCount + scn.enemyShipCount);
            EXPECT_EQ(text.find("\"\""), std::string::npos);
        }
    }
    uiLanguage = savedLanguage;
    loadTextTable();
    sysFiles.dataFolder = savedData;
}

TEST(ScenarioContent, FleetBattleFillsTheShipArray) {
    const std::string savedData = sysFiles.dataFolder;
    sysFiles.dataFolder = kData;
    std::string fleet;
    for (const Source& src : sources())
        if (src.data["units"].size() == 128) fleet = src.base;
    ASSERT_FALSE(fleet.empty());
    ASSERT_TRUE(gameScenario.scnLoadDataScnFile(kScens + fleet + ".scn"));
    ASSERT_EQ(gameScenario.unitCount, 128);
    std::map<std::pair<int, int>, int> squads;
    for (int i = 0; i < gameScenario.unitCount; ++i) {
        const cGameScenarioUnit& u = gameScenario.units[std::size_t(i)];
        const std::int32_t type = unitTechLib.getOrLoad(u.shipFileName);
        EXPECT_EQ(unitTechLib.get(type).fileName, u.shipFileName + ".dtx") << i;
        EXPECT_TRUE(u.squad >= 0 && u.squad < 16) << i;
        EXPECT_LE(++squads[std::make_pair(u.side, u.squad)], 16) << i;
    }
    sysFiles.dataFolder = savedData;
}

} // namespace
