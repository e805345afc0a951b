// Scenario files: the battle loader's fields and what it sets in the environment and calendar,
// damaged and hostile files, the empty sea, and the scenario list's composed descriptions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameCalendar.h"
#include "common/ships/unitTechData.h"
#include "platform/base/CodePage.h"
#include "tests/ships/ShipsTestSupport.h"

namespace {

// One unit as the file stores it (cables, degrees, knots, raw bytes).
struct FileUnit {
    std::string type = "Novik";
    std::uint8_t side = 1;
    std::int16_t nameId = 0;
    float x = 0, z = 0, course = 0, speed = 0;
    std::uint8_t squad = 1, color = 0;
    float wearW = 0.5f, wearS = 0.5f, wearB = 0.5f, tired = 0, gn = 0.5f, gl = 0.5f, mc = 0.5f;
    std::uint8_t fuelType = 1;
    float fuel = 0.5f, steam = 0.8f, amm0 = 1, amm1 = 1, amm2 = 1, ammT = 1, ammM = 1;
};

// A scenario file as stored, with the offset at which each field starts, named as the loader names it.
struct FileScenario {
    std::uint8_t scnType = 1;
    std::vector<std::string> descriptions = {"\xce\xef\xe8\xf1\xe0\xed\xe8\xe5", "Description"};
    std::int16_t year = 1904;
    std::uint8_t month = 8, day = 10, hour = 12, minute = 30;
    float longitude = 124.1f, latitude = 37.5f;
    float fogStart = 0.5f, fogEnd = 0.75f, windDirect = 90.0f, weatherPower = 6.0f;
    float water[3] = {0.1f, 0.2f, 0.3f};
    float waterViewDeep = 40.0f;
    std::uint8_t playerCountry = 1, enemyCountry = 2;
    static constexpr int kCountOfUnits = -100000;
    int unitCount = kCountOfUnits; // the count written: by default the number of units given
    std::vector<FileUnit> units;
    // The names of the ships stand-ins play, after the units: unit number and names; none written when
    // empty, as in a file from before them.
    std::vector<std::pair<std::int16_t, std::vector<std::string>>> standIns;

    struct Field {
        std::size_t offset;
        std::string name;
    };
    mutable std::vector<Field> fields;

    std::string bytes() const {
        std::string b;
        fields.clear();
        auto mark = [&](const std::string& name) { fields.push_back({b.size(), name}); };
        auto u8 = [&](const std::string& name, std::uint8_t v) {
            mark(name);
            b.push_back(char(v));
        };
        auto i16 = [&](const std::string& name, std::int16_t v) {
            mark(name);
            b.push_back(char(v & 0xFF));
            b.push_back(char((std::uint16_t(v) >> 8) & 0xFF));
        };
        auto f32 = [&](const std::string& name, float v) {
            mark(name);
            char raw[4];
            std::memcpy(raw, &v, 4);
            b.append(raw, 4);
        };
        auto str16 = [&](const std::string& name, const std::string& v) {
            mark(name);
            b.push_back(char(v.size() & 0xFF));
            b.push_back(char(v.size() >> 8));
            b += v;
        };
        u8("scnType", scnType);
        u8("description count", std::uint8_t(descriptions.size()));
        for (const std::string& d : descriptions)
            str16("description", d);
        i16("year", year);
        u8("month", month);
        u8("date", day);
        u8("hour", hour);
        u8("minutes", minute);
        f32("longitude", longitude);
        f32("latitude", latitude);
        f32("start fog", fogStart);
        f32("end fog", fogEnd);
        f32("wind direct", windDirect);
        f32("weather power", weatherPower);
        for (float c : water)
            f32("water color", c);
        f32("water view deep", waterViewDeep);
        u8("player country", playerCountry);
        u8("enemy country", enemyCountry);
        i16("unit count", std::int16_t(unitCount == kCountOfUnits ? int(units.size()) : unitCount));
        for (std::size_t i = 0; i < units.size(); ++i) {
            const FileUnit& u = units[i];
            const std::string p = "unit " + std::to_string(i) + " ";
            mark(p + "ship file");
            b.push_back(char(u.type.size()));
            b += u.type;
            u8(p + "side", u.side);
            i16(p + "main name id", u.nameId);
            f32(p + "trans X", u.x);
            f32(p + "tarns Z", u.z);
            f32(p + "trans A", u.course);
            f32(p + "velocity", u.speed);
            u8(p + "squad id", u.squad);
            u8(p + "color", u.color);
            const float first[] = {u.wearW, u.wearS, u.wearB, u.tired, u.gn, u.gl, u.mc};
            const char* firstNames[] = {"w oldity", "s oldity", "b oldity", "tired k",
                                        "gn exp",   "gl exp",   "mc exp"};
            for (int k = 0; k < 7; ++k)
                f32(p + firstNames[k], first[k]);
            u8(p + "fuel tp", u.fuelType);
            const float second[] = {u.fuel, u.steam, u.amm0, u.amm1, u.amm2, u.ammT, u.ammM};
            const char* secondNames[] = {"fuel val", "stm stm", "amm0 g", "amm1 g",
                                         "amm2 g",   "amm t",   "amm m"};
            for (int k = 0; k < 7; ++k)
                f32(p + secondNames[k], second[k]);
            u8(p + "special", 0);
        }
        if (!standIns.empty()) {
            i16("stand-in count", std::int16_t(standIns.size()));
            for (const auto& [unit, names] : standIns) {
                i16("stand-in unit", unit);
                u8("stand-in languages", std::uint8_t(names.size()));
                for (const std::string& n : names)
                    str16("stand-in name", n);
            }
        }
        return b;
    }
};

// Creates the scens folder under the test main folder when it is absent and returns its path with
// a trailing slash, so callers only append a file name.
std::string scensFolder() {
    const std::string folder = shipstest::mainFolder() + "scens/";
    plat::createFolder(folder);
    return folder;
}

// Writes the bytes as the whole file and returns its full path; tests that reuse a name such as
// cut.scn overwrite the previous case's file each time.
std::string writeScn(const std::string& name, const std::string& bytes) {
    const std::string path = scensFolder() + name;
    testsupport::writeWholeFile(path, bytes);
    return path;
}

// Gives three units on two sides and of three types: units 0 and 2 keep side byte 1, and unit 1
// has side byte 0. The cut and range tests rely on exactly three units when they count the units
// kept.
FileScenario threeUnits() {
    FileScenario s;
    s.units.resize(3);
    s.units[1].type = "Naniwa";
    s.units[1].side = 0;
    s.units[2].type = "Sokol";
    return s;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Covers how each stored unit field turns into a battle value. Ten cables become 1852 m, twenty
// become 3704 m, 90 degrees becomes pi/2 and 12 knots becomes about 6.173 m/s.
TEST(Scenario, UnitFieldsAndBattleState) {
    FileScenario s;
    FileUnit a;
    a.x = 10;
    a.z = 20;
    a.course = 90;
    a.speed = 12;
    a.squad = 0x83;
    a.color = 3;
    a.side = 1;
    FileUnit b;
    b.squad = 0;
    b.side = 2;
    b.nameId = -1;
    b.fuelType = 2;
    b.fuel = 0.25f;
    b.amm1 = 0.5f;
    FileUnit c;
    c.side = 0;
    c.squad = 0x10; // squad 15, the last of a side
    s.units = {a, b, c};
    const std::string path = writeScn("fields.scn", s.bytes());

    // The global count is set to a value the loader never produces, so the test can see that
    // loading a file resets it to 0.
    unitCount = 77;
    cGameScenario scn;
    ASSERT_TRUE(scn.scnLoadDataScnFile(path));
    EXPECT_EQ(unitCount, 0); // the battle's count waits for the battle loader
    ASSERT_EQ(scn.unitCount, 3);
    const cGameScenarioUnit& u = scn.units[0];
    EXPECT_EQ(u.shipFileName, "Novik");
    EXPECT_FLOAT_EQ(u.x, 1852.0f);
    EXPECT_FLOAT_EQ(u.z, 3704.0f);
    EXPECT_FLOAT_EQ(u.course, 1.5707964f);
    EXPECT_FLOAT_EQ(u.speed, 6.1733336f);
    // Squad byte 0x83 gives a flag of 1 and a squad of 2, and byte 0x10 gives squad 15. The squad
    // number is the low seven bits minus one, with the top bit kept as the flag. Byte 0, which
    // would give -1, leaves the squad at -1 with the flag clear.
    EXPECT_EQ(u.squadFlag, 1);
    EXPECT_EQ(u.squad, 2);
    EXPECT_EQ(u.color, 3);
    // Side byte 1 is read as side 0, and side bytes 2 and 0 both become side 1, as units b and c
    // show.
    EXPECT_EQ(u.side, 0);
    EXPECT_EQ(scn.units[1].squad, -1);
    EXPECT_EQ(scn.units[1].squadFlag, 0);
    EXPECT_EQ(scn.units[1].side, 1);
    EXPECT_EQ(scn.units[1].nameId, -1);
    EXPECT_EQ(scn.units[1].condition.fuelType, 2);
    EXPECT_FLOAT_EQ(scn.units[1].condition.fuel, 0.25f);
    EXPECT_FLOAT_EQ(scn.units[1].condition.ammunition[1], 0.5f);
    EXPECT_EQ(scn.units[2].side, 1);
    EXPECT_EQ(scn.units[2].squad, 15);

    EXPECT_EQ(scn.scenarioFlag0, 1);
    EXPECT_EQ(scn.descriptionLines.size(), 2u);
    EXPECT_EQ(scn.fileName, path);
    EXPECT_EQ(scn.playerCountry, 1);
    EXPECT_EQ(scn.enemyCountry, 2);
    // The fog bounds are fractions in the file, scaled by 22224 on load, and the wind direction in
    // degrees becomes radians. A weather power of 6 gives a wind speed of 6 and a wave power
    // target of 4.5.
    EXPECT_FLOAT_EQ(gameEnvironment.fogStart, 0.5f * 22224.0f);
    EXPECT_FLOAT_EQ(gameEnvironment.fogEnd, 0.75f * 22224.0f);
    EXPECT_FLOAT_EQ(gameEnvironment.windDirection, 1.5707964f);
    EXPECT_FLOAT_EQ(gameEnvironment.waveDirectionTarget, 1.5707964f);
    EXPECT_FLOAT_EQ(gameEnvironment.windSpeed, 6.0f);
    EXPECT_FLOAT_EQ(gameEnvironment.wavePowerTarget, 4.5f);
    // The water colour may differ from the file by half a step of 1/255, so the loader may keep it
    // at eight-bit precision.
    EXPECT_NEAR(gameEnvironment.waterColor[2], 0.3f, 0.5f / 255.0f);
    EXPECT_FLOAT_EQ(gameEnvironment.waterViewDepth, 40.0f);
    EXPECT_FLOAT_EQ(gameEnvironment.longitude, 124.1f);
    // At longitude 124.1 the zone is 9, so a local hour of 12 gives a calendar hour of 12 - 9 = 3,
    // while the local fields keep the file's time.
    EXPECT_EQ(battleCalendar.timeZone, 9);
    EXPECT_EQ(battleCalendar.localHour, 12);
    EXPECT_EQ(battleCalendar.localMinute, 30);
    EXPECT_EQ(battleCalendar.hour, 3);
    EXPECT_EQ(battleCalendar.day, 10);
}

// The table covers the edges of the zone rule: a longitude exactly at 0 or 15 falls in the zone
// above it, a small negative one is zone 0, and the two ends of the range give -12 and 13.
TEST(Scenario, TimeZoneFromLongitude) {
    const struct {
        float longitude;
        int zone;
    } cases[] = {{124.1f, 9}, {-0.5f, 0}, {15.0f, 2}, {0.0f, 1}, {-180.0f, -12}, {180.0f, 13}};
    for (const auto& c : cases) {
        FileScenario s;
        s.longitude = c.longitude;
        cGameScenario scn;
        ASSERT_TRUE(scn.scnLoadDataScnFile(writeScn("zone.scn", s.bytes())));
        EXPECT_EQ(battleCalendar.timeZone, c.zone) << c.longitude;
    }
}

// Only the first 128 units are loaded; the other 72 are dropped with a log line naming the unit
// count. Unit 127 keeps its x of 127 cables, which is 127 × 185.2 m.
TEST(Scenario, MoreThan128UnitsKeepsTheFirst128) {
    FileScenario s;
    s.units.resize(200);
    for (std::size_t i = 0; i < s.units.size(); ++i)
        s.units[i].x = float(i);
    const std::size_t mark = shipstest::logMark();
    cGameScenario scn;
    EXPECT_TRUE(scn.scnLoadDataScnFile(writeScn("many.scn", s.bytes())));
    EXPECT_EQ(scn.unitCount, 128);
    EXPECT_FLOAT_EQ(scn.units[127].x, 127.0f * 185.2f);
    EXPECT_TRUE(contains(shipstest::logSince(mark), "unit count"));
}

// A file cut at any byte is a failure; cut where a field starts, the error names that field and the
// units read whole before it are kept.
TEST(Scenario, FileCutShortIsAFailure) {
    const FileScenario s = threeUnits();
    const std::string full = s.bytes();
    // A copy of the offsets is taken, because each later call to bytes() would clear and refill
    // the mutable list.
    const std::vector<FileScenario::Field> fields = s.fields;
    // Cutting at every length from 0 up to one byte short of the file must always fail, and a
    // partly read file may never report more units than were written.
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        cGameScenario scn;
        ASSERT_FALSE(scn.scnLoadDataScnFile(writeScn("cut.scn", full.substr(0, cut)))) << cut;
        ASSERT_LE(scn.unitCount, 3);
    }
    for (const FileScenario::Field& f : fields) {
        // A cut at offset 0 gives an empty file, which the first loop already covers, and no field
        // name can be checked for it.
        if (f.offset == 0) continue;
        const std::size_t mark = shipstest::logMark();
        cGameScenario scn;
        const std::string path = writeScn("cut.scn", full.substr(0, f.offset));
        ASSERT_FALSE(scn.scnLoadDataScnFile(path)) << f.name;
        EXPECT_TRUE(contains(shipstest::logSince(mark), "ERROR on read " + f.name + " at scenfile " + path))
            << f.name;
        // What the player is told names where the file breaks off.
        EXPECT_TRUE(contains(scn.loadError, "\"" + f.name + "\"")) << scn.loadError;
        // Works out how many units were read whole before the cut. For example, a cut at "unit 2
        // side" gives 2, a cut at any field of unit 0 gives 0, and "unit count" also starts with
        // "unit " and so expects 0.
        int whole = 0;
        for (int i = 0; i < 3; ++i)
            if (f.name.rfind("unit " + std::to_string(i) + " ", 0) == 0) whole = i;
        if (f.name.rfind("unit ", 0) == 0) {
            EXPECT_EQ(scn.unitCount, whole) << f.name;
        }
    }
}

// Each case is a count that disagrees with the file. A count of 32767 runs past the three units:
// the load fails but keeps all three. A negative count fails with none.
TEST(Scenario, DamagedCountsAreRefused) {
    struct CountCase {
        const char* what;
        std::int16_t unitCount;
        int descriptions;
        int expectUnits;
    };
    const CountCase cases[] = {{"unit count beyond the units", 32767, 2, 3},
                               {"negative unit count", -5, 2, 0},
                               {"descriptions beyond the file", 0, 255, 0}};
    for (const CountCase& c : cases) {
        FileScenario s = threeUnits();
        std::string bytes;
        // Byte 1 is the description count, since scnType takes byte 0. Raising it to 255 makes the
        // loader look for descriptions the file does not hold.
        if (c.descriptions != 2) {
            s.descriptions = {"a", "b"};
            bytes = s.bytes();
            bytes[1] = char(c.descriptions);
        } else {
            s.unitCount = c.unitCount;
            bytes = s.bytes();
        }
        cGameScenario scn;
        EXPECT_FALSE(scn.scnLoadDataScnFile(writeScn("count.scn", bytes))) << c.what;
        EXPECT_EQ(scn.unitCount, c.expectUnits) << c.what;
    }
}

// Values out of their ranges are clamped (the file still loads) with a log line naming the field.
TEST(Scenario, BadRangesAreClampedAndLogged) {
    // Each case damages one field, names the field the log must quote, and checks the clamped
    // value.
    struct RangeCase {
        const char* field;
        void (*damage)(FileScenario&);
        bool (*check)(const cGameScenario&);
    };
    const RangeCase cases[] = {
        {"month", [](FileScenario& s) { s.month = 0; }, [](const cGameScenario& c) { return c.month == 1; }},
        {"month", [](FileScenario& s) { s.month = 13; },
         [](const cGameScenario& c) { return c.month == 12; }},
        {"date",
         [](FileScenario& s) {
             // February 1905 has 28 days, since 1905 is not a leap year, so day 31 is clamped to
             // 28.
             s.year = 1905;
             s.month = 2;
             s.day = 31;
         },
         [](const cGameScenario& c) { return c.day == 28; }},
        {"date", [](FileScenario& s) { s.day = 0; }, [](const cGameScenario& c) { return c.day == 1; }},
        {"hour", [](FileScenario& s) { s.hour = 24; }, [](const cGameScenario& c) { return c.hour == 23; }},
        {"minutes", [](FileScenario& s) { s.minute = 200; },
         [](const cGameScenario& c) { return c.minute == 59; }},
        {"year", [](FileScenario& s) { s.year = -40; }, [](const cGameScenario& c) { return c.year == 1; }},
        {"longitude", [](FileScenario& s) { s.longitude = 1e30f; },
         [](const cGameScenario& c) { return c.longitude == 180.0f; }},
        {"longitude", [](FileScenario& s) { s.longitude = NAN; },
         [](const cGameScenario& c) { return c.longitude == 0.0f; }},
        {"latitude", [](FileScenario& s) { s.latitude = -100; },
         [](const cGameScenario& c) { return c.latitude == -90.0f; }},
        {"end fog", [](FileScenario& s) { s.fogStart = s.fogEnd = 0.5f; },
         [](const cGameScenario&) { return gameEnvironment.fogEnd > gameEnvironment.fogStart; }},
        {"start fog", [](FileScenario& s) { s.fogStart = -3; },
         [](const cGameScenario&) { return gameEnvironment.fogStart == 0.0f; }},
        {"weather power", [](FileScenario& s) { s.weatherPower = 300; },
         [](const cGameScenario&) { return gameEnvironment.windSpeed == 27.0f; }},
        {"wind direct", [](FileScenario& s) { s.windDirect = INFINITY; },
         [](const cGameScenario&) { return gameEnvironment.windDirection == 0.0f; }},
        {"water color", [](FileScenario& s) { s.water[0] = 2; },
         [](const cGameScenario&) { return gameEnvironment.waterColor[0] == 1.0f; }},
        {"water view deep", [](FileScenario& s) { s.waterViewDeep = -1; },
         [](const cGameScenario&) { return gameEnvironment.waterViewDepth == 0.0f; }},
        {"unit 0 squad id", [](FileScenario& s) { s.units[0].squad = 0x7F; },
         [](const cGameScenario& c) { return c.units[0].squad == -1; }},
        {"unit 0 color", [](FileScenario& s) { s.units[0].color = 9; },
         [](const cGameScenario& c) { return c.units[0].color == 0; }},
        {"unit 0 main name id", [](FileScenario& s) { s.units[0].nameId = -7; },
         [](const cGameScenario& c) { return c.units[0].nameId == -1; }},
        {"unit 0 velocity", [](FileScenario& s) { s.units[0].speed = 1000; },
         [](const cGameScenario& c) { return std::fabs(c.units[0].speed - 60 * 0.5144445f) < 1e-3f; }},
        {"unit 0 trans X", [](FileScenario& s) { s.units[0].x = 3e38f; },
         [](const cGameScenario& c) { return std::isfinite(c.units[0].x); }},
        {"unit 0 stm stm", [](FileScenario& s) { s.units[0].steam = 5; },
         [](const cGameScenario& c) { return c.units[0].condition.steam == 1.0f; }},
        {"unit 0 amm t", [](FileScenario& s) { s.units[0].ammT = -1; },
         [](const cGameScenario& c) { return c.units[0].condition.ammunitionT == 0.0f; }},
        {"unit 0 ship file", [](FileScenario& s) { s.units[0].type = "../../etc/x"; },
         [](const cGameScenario& c) { return c.units[0].shipFileName.empty(); }},
        {"unit 0 ship file", [](FileScenario& s) { s.units[0].type = "ships/x"; },
         [](const cGameScenario& c) { return c.units[0].shipFileName.empty(); }},
    };
    // Every damaged file must still load and log its path together with the quoted field name. The
    // calendar month must stay within 1 to 12, and the fog end and wind direction must stay
    // finite, whatever field was damaged.
    for (const RangeCase& c : cases) {
        FileScenario s = threeUnits();
        c.damage(s);
        const std::size_t mark = shipstest::logMark();
        cGameScenario scn;
        const std::string path = writeScn("range.scn", s.bytes());
        EXPECT_TRUE(scn.scnLoadDataScnFile(path)) << c.field;
        EXPECT_TRUE(c.check(scn)) << c.field;
        const std::string log = shipstest::logSince(mark);
        EXPECT_TRUE(contains(log, path) && contains(log, std::string("\"") + c.field + "\""))
            << c.field << "\n"
            << log;
        EXPECT_TRUE(battleCalendar.month >= 1 && battleCalendar.month <= 12);
        EXPECT_TRUE(std::isfinite(gameEnvironment.fogEnd) && std::isfinite(gameEnvironment.windDirection));
    }
}

// The title lines are filled before the call to show that a failed load clears them instead of
// leaving stale text. The info reader must also fail on the same missing file.
TEST(Scenario, MissingFileFails) {
    cGameScenario scn;
    scn.titleLines = {"a", "b"};
    scn.unitCount = 0;
    EXPECT_FALSE(scn.scnLoadDataScnFile(scensFolder() + "no-such.scn"));
    EXPECT_TRUE(scn.titleLines.empty());
    EXPECT_FALSE(scn.scnLoadInfo(scensFolder() + "no-such.scn"));
}

TEST(Scenario, JustASeaKeepsNothingOfTheScenarioReadBefore) {
    cGameScenario scn;
    FileScenario s = threeUnits();
    s.longitude = 129.5f;
    s.hour = 4; // a dawn battle
    ASSERT_TRUE(scn.scnLoadDataScnFile(writeScn("sea.scn", s.bytes())));
    ASSERT_EQ(battleCalendar.localHour, 4);
    // It is called twice to show that resetting an already empty sea is harmless and gives the
    // same state.
    scn.resetJustSea();
    scn.resetJustSea();
    ASSERT_EQ(scn.titleLines.size(), 2u);
    EXPECT_EQ(plat::cp1251ToUtf8(scn.titleLines[0]), "только море");
    EXPECT_EQ(scn.titleLines[1], "just a sea");
    EXPECT_TRUE(scn.descriptionLines.empty()) << "the last scenario's text would stand on the loading screen";
    EXPECT_TRUE(scn.fileName.empty());
    EXPECT_EQ(scn.unitCount, 0);
    EXPECT_TRUE(scn.units.empty());
    EXPECT_EQ(scn.scenarioFlag0, 0);
    EXPECT_EQ(scn.playerCountry, 1);
    EXPECT_EQ(scn.enemyCountry, 2);
    EXPECT_FLOAT_EQ(scn.longitude, 124.1f);
    EXPECT_FLOAT_EQ(scn.latitude, 37.5f);
    // The battle is fought on the sea's own date and hour and in its water, not the file's dawn.
    EXPECT_EQ(battleCalendar.localYear, 1904);
    // The reset sets a fixed date and time of its own, 8 February 1904 at 10:00, instead of
    // keeping the loaded file's 4 o'clock.
    EXPECT_EQ(battleCalendar.localMonth, 2);
    EXPECT_EQ(battleCalendar.localDay, 8);
    EXPECT_EQ(battleCalendar.localHour, 10);
    EXPECT_EQ(battleCalendar.localMinute, 0);
    // A default-built environment supplies the water colour to compare with, so the test does not
    // hard-code it.
    const cGameEnvironment fresh;
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(gameEnvironment.waterColor[i], fresh.waterColor[i]) << i;
}

// The list's description reads the built main folder's ship types and UI texts.
class ScenarioInfo : public ::testing::Test {
  protected:
    // Points the data folder at the built main folder, where the ship types are, and loads the UI
    // texts for language 1. TearDown restores the saved language and the scratch data folder, so
    // later tests see the previous state.
    void SetUp() override {
        shipstest::mainFolder();
        sysFiles.dataFolder = std::string(TESSARIN_MAIN_DIR) + "data/";
        savedLanguage = uiLanguage;
        uiLanguage = 1;
        loadTextTable();
    }
    void TearDown() override {
        uiLanguage = savedLanguage;
        loadTextTable();
        sysFiles.dataFolder = shipstest::dataFolder();
    }
    // Writing a fixture points the data folder at the scratch folder; the types come from the built one.
    static std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = writeScn(name, bytes);
        sysFiles.dataFolder = std::string(TESSARIN_MAIN_DIR) + "data/";
        return path;
    }
    // Returns only the title line for the current UI language, or an empty string when the loader
    // made fewer lines. The optional flag reports whether scnLoadInfo succeeded.
    std::string describe(const FileScenario& s, bool* ok = nullptr) {
        cGameScenario scn;
        const bool result = scn.scnLoadInfo(write("info.scn", s.bytes()));
        if (ok) *ok = result;
        return scn.titleLines.size() > uiLanguage ? scn.titleLines[uiLanguage] : std::string();
    }
    std::uint8_t savedLanguage = 1;
};

// The ship type must list at least five names, so that name id 4 is a real name and name id 200 is
// out of range.
TEST_F(ScenarioInfo, TwinsAreNumberedAndNamesPicked) {
    unitTechData borodino;
    ASSERT_TRUE(borodino.LoadInfo("Borodino"));
    ASSERT_GE(borodino.shipNames.size(), 5u);
    FileScenario s;
    s.units.resize(3);
    for (FileUnit& u : s.units)
        u.type = "Borodino";
    // Two units share name id 3, and the list shows them as the class name numbered 1 and 2. The
    // unit with id 4 shows that ship's own name and comes after the first numbered twin.
    s.units[0].nameId = 3;
    s.units[1].nameId = 4;
    s.units[2].nameId = 3;
    bool ok = false;
    const std::string text = describe(s, &ok);
    EXPECT_TRUE(ok);
    const std::string prefix = "        - " + borodino.typeAbbrev + " \"";
    EXPECT_TRUE(contains(text, prefix + borodino.className() + " 1\"")) << text;
    EXPECT_TRUE(contains(text, prefix + borodino.className() + " 2\"")) << text;
    EXPECT_TRUE(contains(text, prefix + borodino.shipName(4) + "\"")) << text;
    EXPECT_LT(text.find(borodino.className() + " 1"), text.find(borodino.shipName(4)));
    // A name id beyond the type's names gives the class name.
    s.units.resize(1);
    s.units[0].nameId = 200;
    // An unknown name id gives the plain class name, with no number, followed directly by the line
    // break.
    EXPECT_TRUE(contains(describe(s), prefix + borodino.className() + "\"\r\n"));
}

// The names of the ships stand-ins play follow the units: read for the battle and shown in the list in the
// language of the game, in place of the type's numbered name; a list cut short is a damaged file, and a
// number past the units names nobody.
TEST_F(ScenarioInfo, StandInsAreNamedAfterTheShipsTheyPlay) {
    unitTechData borodino;
    ASSERT_TRUE(borodino.LoadInfo("Borodino"));
    FileScenario s;
    s.units.resize(2);
    for (FileUnit& u : s.units) {
        u.type = "Borodino";
        u.nameId = -1;
    }
    const std::string ru = plat::utf8ToCp1251("Цесаревич");
    // Unit 1 gets a Russian and an English name. The entry for unit 7 lies past the two units, so
    // it is only logged.
    s.standIns = {{1, {ru, "Tsesarevich"}}, {7, {"x", "x"}}};
    const std::string prefix = "        - " + borodino.typeAbbrev + " \"";
    const std::string text = describe(s);
    // Unit 0 has no listed names and shows the plain class name. Unit 1 shows the English name
    // because the language is 1, and no twin numbering appears.
    EXPECT_TRUE(contains(text, prefix + borodino.className() + "\"\r\n" + prefix + "Tsesarevich\"")) << text;
    EXPECT_FALSE(contains(text, borodino.className() + " 1")) << text;
    // Switching to language 0 makes the list show the Russian name in its cp1251 bytes.
    uiLanguage = 0;
    EXPECT_TRUE(contains(describe(s), " \"" + ru + "\"\r\n")) << "the Russian list";

    const std::size_t mark = shipstest::logMark();
    cGameScenario scn;
    const std::string full = s.bytes();
    ASSERT_TRUE(scn.scnLoadDataScnFile(write("standin.scn", full)));
    ASSERT_EQ(scn.unitCount, 2);
    EXPECT_TRUE(scn.units[0].standInNames.empty());
    EXPECT_EQ(scn.units[1].standInNames, (std::vector<std::string>{ru, "Tsesarevich"}));
    EXPECT_TRUE(contains(shipstest::logSince(mark), "\"stand-in unit\" names no unit of the file"))
        << shipstest::logSince(mark);
    // Cut inside the last name: the file is damaged, its units are kept.
    const std::string path = write("standin-cut.scn", full.substr(0, full.size() - 1));
    EXPECT_FALSE(scn.scnLoadDataScnFile(path));
    EXPECT_EQ(scn.unitCount, 2);
    EXPECT_TRUE(contains(shipstest::logSince(mark), "ERROR on read stand-in name at scenfile " + path));
}

// The units are 12.5 cables apart along x. The expected text pairs 13 with 2407, which matches 13
// × 185.2 = 2407.6 with the fraction dropped.
TEST_F(ScenarioInfo, DistanceAndPlace) {
    FileScenario s;
    s.latitude = -33.5f;
    s.longitude = 151.25f;
    s.scnType = 1;
    s.units.resize(2);
    s.units[0].type = "Novik";  // Russia
    s.units[1].type = "Naniwa"; // Japan
    s.units[1].side = 0;
    s.units[1].x = 12.5f;
    const std::string text = describe(s);
    // A southern latitude is written without its sign and to four decimals, followed by a UI text.
    // The date is shown as day.month.year followed by the hour and minute.
    EXPECT_TRUE(contains(text, "33.5000 " + getUIText(178))) << text;
    EXPECT_TRUE(contains(text, "151.2500 " + getUIText(179))) << text;
    EXPECT_TRUE(contains(text, " (" + getUIText(175) + ")")) << text;
    EXPECT_TRUE(
        contains(text, getUIText(168) + ":\r    13 " + getUIText(195) + "(2407 " + getUIText(187) + ")"))
        << text;
    EXPECT_TRUE(contains(text, getUIText(174) + "10.08.1904 12:30")) << text;
    // The text must begin with the description for language 1, followed by two carriage returns.
    EXPECT_EQ(text.rfind(s.descriptions[1] + "\r\r", 0), 0u) << text;
}

TEST_F(ScenarioInfo, SidesWithoutAnOpponent) {
    struct SideCase {
        const char* what;
        std::vector<std::pair<const char*, std::uint8_t>> units; // type, side byte
        bool player, enemy, distance;
    };
    // The three flags say whether the player heading, the enemy heading and the distance line must
    // appear. The distance needs two sides that both have a known nation.
    const SideCase cases[] = {
        {"player side only", {{"Novik", 1}, {"Sokol", 1}}, true, false, false},
        {"enemy side only", {{"Naniwa", 0}, {"Mikasa", 0}}, false, false, false},
        {"one nation on both sides", {{"Novik", 1}, {"Sokol", 0}}, true, true, false},
        {"two nations", {{"Novik", 1}, {"Mikasa", 0}}, true, true, true},
        // A refused or missing type has no nation to face anyone with.
        {"refused type as the enemy", {{"Novik", 1}, {"../Mikasa", 0}}, true, true, false},
        {"missing type as the enemy", {{"Novik", 1}, {"NoSuchShip", 0}}, true, true, false},
    };
    for (const SideCase& c : cases) {
        FileScenario s;
        for (const auto& [type, side] : c.units) {
            FileUnit u;
            u.type = type;
            u.side = side;
            u.nameId = -1;
            s.units.push_back(u);
        }
        const std::string text = describe(s);
        EXPECT_EQ(contains(text, getUIText(181) + ":"), c.player) << c.what;
        EXPECT_EQ(contains(text, getUIText(183) + ":"), c.enemy) << c.what;
        EXPECT_EQ(contains(text, getUIText(168) + ":"), c.distance) << c.what;
        // With no opponent to measure from, the list must not print an infinite distance.
        EXPECT_FALSE(contains(text, "inf")) << c.what;
    }
}

// A type refused for its path still gets its list line: the abbreviation is empty and the name is
// shown as written, never as an empty pair of quotes.
TEST_F(ScenarioInfo, RefusedTypeKeepsItsListLine) {
    FileScenario s;
    s.units.resize(2);
    s.units[0].type = "Novik";
    s.units[1].type = "data/../Mikasa";
    s.units[1].nameId = -1;
    const std::string text = describe(s);
    EXPECT_TRUE(contains(text, "        -  \"data/../Mikasa\"\r\n")) << text;
    EXPECT_FALSE(contains(text, "        -  \"\"")) << text;
}

// For each language, only that language's title line is filled, and title() returns a reference to
// that very line.
TEST_F(ScenarioInfo, LanguageChoosesTheTitleLine) {
    FileScenario s = threeUnits();
    for (std::uint8_t language : {std::uint8_t(0), std::uint8_t(1)}) {
        uiLanguage = language;
        loadTextTable();
        cGameScenario scn;
        ASSERT_TRUE(scn.scnLoadInfo(write("lang.scn", s.bytes())));
        ASSERT_EQ(scn.titleLines.size(), 2u);
        EXPECT_TRUE(scn.titleLines[1 - language].empty());
        EXPECT_EQ(scn.titleLines[language].rfind(s.descriptions[language], 0), 0u);
        EXPECT_EQ(&scn.title(), &scn.titleLines[language]);
    }
    // A file with only one description falls back to it in every language.
    s.descriptions = {"only"};
    cGameScenario scn;
    ASSERT_TRUE(scn.scnLoadInfo(write("lang.scn", s.bytes())));
    EXPECT_EQ(scn.title().rfind("only\r\r", 0), 0u);
}

TEST_F(ScenarioInfo, DamagedFilesStillGiveAText) {
    const FileScenario s = threeUnits();
    const std::string full = s.bytes();
    // Cutting every third byte of the file makes each info read fail, but it must still leave at
    // least two title lines for the list.
    for (std::size_t cut = 0; cut < full.size(); cut += 3) {
        cGameScenario scn;
        ASSERT_FALSE(scn.scnLoadInfo(write("infocut.scn", full.substr(0, cut)))) << cut;
        ASSERT_GE(scn.titleLines.size(), 2u);
    }
    // A refused path and a missing type do not make the info read fail, and the text still carries
    // the player heading.
    FileScenario bad = threeUnits();
    bad.units[0].type = "../x";
    bad.units[1].type = "NoSuchType";
    bool ok = false;
    const std::string text = describe(bad, &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(contains(text, getUIText(181))) << text;
}

} // namespace
