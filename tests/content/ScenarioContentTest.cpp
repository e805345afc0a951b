// The scenarios of the data set: each ".scn" the generator wrote reads back with the values of its
// JSON source, the scenario list describes each in both languages, and the fleet battle fills the
// ship array with types that all load.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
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

// JSON sources of the scenarios, read from the source tree.
const std::string kSources = std::string(TESSARIN_SOURCE_DIR) + "content/data/scens/";
// Built scenario files of the main folder, one per source base name.
const std::string kScens = std::string(TESSARIN_MAIN_DIR) + "scens/";
const std::string kData = std::string(TESSARIN_MAIN_DIR) + "data/";

// A source's file name without ".json", paired with its parsed content.
struct Source {
    std::string base;
    json data;
};

// The listing is parsed on every call, so each test reads the files afresh. substr drops the five
// characters of ".json", and a file that is not valid JSON makes json::parse throw.
std::vector<Source> sources() {
    std::vector<Source> out;
    for (const std::string& name : plat::listFiles(kSources, "*.json"))
        out.push_back(
            {name.substr(0, name.size() - 5), json::parse(testsupport::readWholeFile(kSources + name))});
    return out;
}

// A unit's condition value: its own, else the scenario's, else the game's default.
double conditionValue(const json& unit, const json& scenario, const char* key, double fallback) {
    // For example, a unit without "condition" in a scenario whose condition holds {"fuel": 0.3}
    // gets 0.3 for fuel and the caller's fallback for every other key.
    if (unit.contains("condition") && unit["condition"].contains(key))
        return unit["condition"][key].get<double>();
    if (scenario.contains("condition") && scenario["condition"].contains(key))
        return scenario["condition"][key].get<double>();
    return fallback;
}

// Degrees to radians, used on courses and wind directions.
constexpr double kDeg = 3.14159265358979323846 / 180.0;

TEST(ScenarioContent, EveryScenarioReadsBackAsWritten) {
    const std::vector<Source> all = sources();
    // At least four sources are required, so an empty or missing folder cannot pass with no
    // scenario checked.
    ASSERT_GE(all.size(), 4u);
    for (const Source& src : all) {
        SCOPED_TRACE(src.base);
        const json& s = src.data;
        cGameScenario scn;
        // Loading a scenario also sets the globals battleCalendar and gameEnvironment checked
        // below. They are read right after each load, before the next scenario replaces them.
        ASSERT_TRUE(scn.scnLoadDataScnFile(kScens + src.base + ".scn"));
        // The file keeps only the low bit of the source's scnType.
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
        // The source gives degrees. These are converted and wrapped with the same wrapAngle before
        // they are compared within 1e-5.
        EXPECT_NEAR(gameEnvironment.windDirection,
                    cGameEnvironment::wrapAngle(float(s["windDirectionDeg"].get<double>() * kDeg)), 1e-5);
        EXPECT_FLOAT_EQ(gameEnvironment.windSpeed, s["windSpeed"].get<float>());
        // Wave power is not in the source. It must be 0.75 times the wind speed, so a wind of 8
        // gives 6.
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
            // The side "player" reads back as 0, and any other side as 1.
            EXPECT_EQ(u.side, j["side"] == "player" ? 0 : 1);
            EXPECT_EQ(u.nameId, j["name"].get<int>());
            // Positions are scaled by 185.2, so x = 10 in the source reads back as 1852.
            EXPECT_NEAR(u.x, float(j["x"].get<double>()) * 185.2f, 1e-2);
            EXPECT_NEAR(u.z, float(j["z"].get<double>()) * 185.2f, 1e-2);
            EXPECT_NEAR(u.course, cGameEnvironment::wrapAngle(float(j["course"].get<double>() * kDeg)), 1e-5);
            // Speeds are scaled by 0.5144445, so a speed of 10 reads back as 5.144445.
            EXPECT_NEAR(u.speed, j["speed"].get<double>() * 0.5144445, 1e-4);
            EXPECT_EQ(u.squad, j["squad"].get<int>());
            // An absent "leader" expects 0, and an absent "color" expects 0.
            EXPECT_EQ(u.squadFlag, j.value("leader", false) ? 1 : 0);
            EXPECT_EQ(u.color, j.value("color", 0));
            const cGameScenarioUnitCondition& c = u.condition;
            // Each key is paired with the value the reader produced and the default used when
            // neither the unit nor the scenario sets it. fuelType is cast to float to fit the
            // table.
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

// Units are counted per side in every source. least starts at 128, the largest total allowed. A
// squadron battle needs at least 12 ships a side and fewer than 128 in all, so the fleet battle
// does not count as one.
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
            // The type's source is parsed once per unit, so a type used many times is read many
            // times.
            const json ship = json::parse(testsupport::readWholeFile(ships + type + ".json"));
            const bool player = u["side"] == "player";
            EXPECT_EQ(ship["nation"].get<int>(), s[player ? "playerCountry" : "enemyCountry"].get<int>())
                << src.base << ": " << type;
        }
    }
}

// A service date of the sources: "YYYY", "YYYY-MM" or "YYYY-MM-DD". A partial date is a period; the
// check takes its end for a commissioning and its start for a loss, so it never passes on a guess.
struct DayNumber {
    // The first and last day of the period as yyyymmdd integers, so ordering days is plain integer
    // comparison.
    bool ok = false;
    int first = 0, last = 0; // yyyymmdd
};

// sscanf fills up to three numbers. The trailing %c turns any extra text into a fourth field,
// which is rejected. The length must then be exactly 4, 7 or 10, so "1904/01" (one field, seven
// characters) fails. "1904-08" gives 19040801 to 19040831, and "1904" gives 19040101 to 19041231.
DayNumber parseServiceDate(const std::string& text) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    DayNumber out;
    const int fields = std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail);
    if (fields < 1 || fields > 3 || y < 1800 || y > 1950 ||
        text.size() != std::size_t(fields == 1   ? 4
                                   : fields == 2 ? 7
                                                 : 10))
        return out;
    if (fields >= 2 && (m < 1 || m > 12)) return out;
    // The day is checked against the real month length, so "1895-02-30" is rejected.
    if (fields == 3 && (d < 1 || d > gameCalendar::daysInMonth(y, m))) return out;
    out.ok = true;
    out.first = y * 10000 + (fields >= 2 ? m : 1) * 100 + (fields == 3 ? d : 1);
    const int lastMonth = fields >= 2 ? m : 12;
    out.last = y * 10000 + lastMonth * 100 + (fields == 3 ? d : gameCalendar::daysInMonth(y, lastMonth));
    return out;
}

// Afloat and in service on the day: commissioned by then, and not lost (sunk, taken or interned) before it.
// A loss on the day itself still lets the ship fight that day.
::testing::AssertionResult inServiceOn(const json& service, int day) {
    // Both keys must be present. A null "lost" means never lost.
    if (!service.is_object() || !service.contains("commissioned") || !service.contains("lost"))
        return ::testing::AssertionFailure() << "no commissioning and loss date";
    const DayNumber commissioned = parseServiceDate(service["commissioned"].get<std::string>());
    if (!commissioned.ok) return ::testing::AssertionFailure() << "bad commissioning date";
    // The whole commissioning period must be over by the day. "1904-08" ends 19040831, so it fails
    // on 19040810 and passes on 19040831.
    if (commissioned.last > day) return ::testing::AssertionFailure() << "not yet in service";
    if (service["lost"].is_null()) return ::testing::AssertionSuccess();
    const DayNumber lost = parseServiceDate(service["lost"].get<std::string>());
    if (!lost.ok) return ::testing::AssertionFailure() << "bad loss date";
    // Any part of the loss period before the day counts as lost. "1904-08" starts 19040801, so it
    // fails on 19040810, while a loss dated the battle day itself passes.
    if (lost.first < day) return ::testing::AssertionFailure() << "already lost";
    return ::testing::AssertionSuccess();
}

// Cases of inServiceOn with full, month and year dates, a loss on the day, an impossible day and a
// wrong separator.
TEST(ScenarioContent, ServiceDatesAreReadAsPeriods) {
    struct Case {
        const char* commissioned;
        const char* lost; // null: never lost
        int day;
        bool inService;
    };
    const Case cases[] = {
        {"1904-01-27", nullptr, 19040820, true},
        {"1904-08", nullptr, 19040810, false}, // commissioned some time in August: not sure by the 10th
        {"1904-08", nullptr, 19040831, true},
        {"1888", "1904-02-09", 19050527, false},   // blown up months before
        {"1903-06", "1905-05-27", 19050527, true}, // sunk that afternoon: she was there
        {"1902", "1904-08", 19040810, false},      // lost some time in August: not sure she was there
        {"1895-02-30", nullptr, 19000101, false},  // no such day
        {"1904/01", nullptr, 19050101, false},
    };
    for (const Case& c : cases) {
        // A null pointer in the table becomes a JSON null, the form the sources use for a ship
        // never lost.
        json s = {{"commissioned", c.commissioned}, {"lost", c.lost ? json(c.lost) : json(nullptr)}};
        // The AssertionResult converts to bool, so both the passing and the failing expectations
        // are checked.
        EXPECT_EQ(bool(inServiceOn(s, c.day)), c.inService)
            << c.commissioned << " " << (c.lost ? c.lost : "-");
    }
}

// Every ship of every scenario was afloat and in service on the battle's date: a named ship by the dates
// of its type's source, a stand-in by the dates of the ship it plays. No named ship fights twice.
TEST(ScenarioContent, EveryShipWasInServiceOnTheBattlesDate) {
    // Every ship type source is read and checked first, then each scenario's units are looked up
    // among those types by file base name.
    const std::string shipsFolder = std::string(TESSARIN_SOURCE_DIR) + "content/data/ships/";
    std::map<std::string, json> types;
    for (const std::string& file : plat::listFiles(shipsFolder, "*.json")) {
        const json t = json::parse(testsupport::readWholeFile(shipsFolder + file));
        SCOPED_TRACE(file);
        // Every ship name of a type has its dates, and nothing else has.
        ASSERT_TRUE(t.contains("service"));
        EXPECT_EQ(t["service"].size(), t["ships"].size());
        for (const json& name : t["ships"]) {
            // Entry 1 of each ship name pair is the English name, which keys the service map.
            const std::string english = name[1].get<std::string>();
            ASSERT_TRUE(t["service"].contains(english)) << english;
            const json& service = t["service"][english];
            const DayNumber commissioned = parseServiceDate(service["commissioned"].get<std::string>());
            EXPECT_TRUE(commissioned.ok) << english;
            if (!service["lost"].is_null()) {
                const DayNumber lost = parseServiceDate(service["lost"].get<std::string>());
                EXPECT_TRUE(lost.ok) << english;
                // This only rejects a loss whose whole period ends before the commissioning period
                // starts.
                EXPECT_GE(lost.last, commissioned.first) << english << " lost before she was commissioned";
            }
        }
        types[file.substr(0, file.size() - 5)] = t;
    }
    for (const Source& src : sources()) {
        SCOPED_TRACE(src.base);
        const json& d = src.data["date"];
        // The battle date as yyyymmdd, the same form DayNumber uses.
        const int day = d["year"].get<int>() * 10000 + d["month"].get<int>() * 100 + d["day"].get<int>();
        std::map<std::string, int> named;
        for (const json& u : src.data["units"]) {
            // at() throws when a unit names a type that has no source file, which fails the test.
            const json& type = types.at(u["type"].get<std::string>());
            const int name = u["name"].get<int>();
            // A name of 0 or more indexes the type's ship list, and a negative name marks an
            // unnamed ship.
            if (name >= 0) {
                ASSERT_LT(std::size_t(name), type["ships"].size()) << u["type"];
                const std::string english = type["ships"][std::size_t(name)][1].get<std::string>();
                EXPECT_TRUE(inServiceOn(type["service"][english], day)) << english;
                // Names are counted per scenario, so the same English name used a second time in
                // one battle gives a count of 2 and fails.
                EXPECT_EQ(++named[english], 1) << english << " twice";
                EXPECT_FALSE(u.contains("standIn")) << english;
            } else {
                // An unnamed ship is a stand-in for a real one, whose dates it carries.
                EXPECT_TRUE(u.contains("standIn")) << u["type"] << " without the ship it plays";
                // The guard keeps a unit without "standIn" from being read after its failed
                // expectation.
                if (u.contains("standIn")) {
                    EXPECT_TRUE(inServiceOn(u["standIn"], day)) << u["standIn"]["name"];
                }
            }
        }
    }
}

TEST(ScenarioContent, ListDescribesEveryScenarioInBothLanguages) {
    // The data folder and UI language are process-wide. They are saved here and restored at the
    // end so later tests see them as before.
    const std::string savedData = sysFiles.dataFolder;
    const std::uint8_t savedLanguage = uiLanguage;
    sysFiles.dataFolder = kData;
    const std::vector<std::string> files = plat::listFiles(kScens, "*.scn");
    // There must be exactly one built scenario per JSON source.
    ASSERT_EQ(files.size(), sources().size());
    for (std::uint8_t language : {std::uint8_t(0), std::uint8_t(1)}) {
        uiLanguage = language;
        // The text table is loaded for the language just set, so uiLanguage must be assigned
        // before this call.
        loadTextTable();
        // An empty text 174 would let the find calls below match trivially, so it must not be
        // empty.
        ASSERT_FALSE(getUIText(174).empty());
        for (const std::string& name : files) {
            SCOPED_TRACE(name + " in language " + std::to_string(language));
            cGameScenario scn;
            ASSERT_TRUE(scn.scnLoadInfo(kScens + name));
            const std::string& text = scn.title();
            ASSERT_FALSE(scn.descriptionLines[language].empty());
            // rfind from position 0 is a starts-with test: the title opens with the description
            // line of the current language followed by two carriage returns.
            EXPECT_EQ(text.rfind(scn.descriptionLines[language] + "\r\r", 0), 0u);
            EXPECT_NE(text.find(getUIText(174) + scn.dateText), std::string::npos);
            EXPECT_NE(text.find(getUIText(181) + ":"), std::string::npos);
            EXPECT_NE(text.find(getUIText(183) + ":"), std::string::npos);
            EXPECT_NE(text.find(getUIText(168) + ":"), std::string::npos);
            EXPECT_GT(scn.playerShipCount, 0);
            EXPECT_GT(scn.enemyShipCount, 0);
            // Every ship has its line, and none is left without a name.
            std::size_t lines = 0;
            // Each ship's line starts with eight spaces and a dash. Counting these gives the
            // number of ship lines, which must equal both sides' ships together.
            for (std::size_t at = text.find("        - "); at != std::string::npos;
                 at = text.find("        - ", at + 1))
                ++lines;
            EXPECT_EQ(int(lines), scn.playerShipCount + scn.enemyShipCount);
            // An empty pair of quotes would be a ship line whose name came out empty.
            EXPECT_EQ(text.find("\"\""), std::string::npos);
        }
    }
    uiLanguage = savedLanguage;
    // The text table is reloaded so it matches the restored language.
    loadTextTable();
    sysFiles.dataFolder = savedData;
}

// The fleet battle is the source with exactly 128 units. If several had 128, the last one listed
// would be used.
TEST(ScenarioContent, FleetBattleFillsTheShipArray) {
    const std::string savedData = sysFiles.dataFolder;
    sysFiles.dataFolder = kData;
    std::string fleet;
    for (const Source& src : sources())
        if (src.data["units"].size() == 128) fleet = src.base;
    ASSERT_FALSE(fleet.empty());
    // This loads into the global gameScenario, not a local one as in the other tests.
    ASSERT_TRUE(gameScenario.scnLoadDataScnFile(kScens + fleet + ".scn"));
    ASSERT_EQ(gameScenario.unitCount, 128);
    std::map<std::pair<int, int>, int> squads;
    for (int i = 0; i < gameScenario.unitCount; ++i) {
        const cGameScenarioUnit& u = gameScenario.units[std::size_t(i)];
        // getOrLoad returns an index into unitTechLib. The record's file name must be the unit's
        // type name with ".dtx" appended.
        const std::int32_t type = unitTechLib.getOrLoad(u.shipFileName);
        EXPECT_EQ(unitTechLib.get(type).fileName, u.shipFileName + ".dtx") << i;
        // Squads run from 0 to 15, and no side may put more than 16 ships into one squad.
        EXPECT_TRUE(u.squad >= 0 && u.squad < 16) << i;
        EXPECT_LE(++squads[std::make_pair(u.side, u.squad)], 16) << i;
    }
    sysFiles.dataFolder = savedData;
}

} // namespace
