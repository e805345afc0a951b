// The device and weapon catalogues: lookups, derived values, defaults and the fall-of-shot correction.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "common/core/userSettings.h"
#include "common/ships/libDevice.h"
#include "common/ships/libWeapons.h"
#include "content/src/CatalogueEncoding.h"
#include "platform/base/CodePage.h"
#include "platform/base/Random.h"
#include "tests/ships/ShipsTestSupport.h"

using content::json;

namespace {

// Loads a device catalogue from a JSON fixture.
bool loadDevices(libDevice& lib, const json& records) {
    // Encodes the records with version 1.2 into devices.dat in the data folder; LoadDevices then
    // reads that file.
    shipstest::writeDataFile("devices.dat",
                             content::encodeDevices({{"version", {1, 2}}, {"devices", records}}));
    return lib.LoadDevices();
}

// Slot 0 of the name array stays empty and slot 1 holds the English name, which uiLanguage 1
// selects.
json dev(int id, int kind, const char* en = "") {
    return {{"id", id}, {"kind", kind}, {"name", json::array({"", en})}, {"model", "m"}};
}

// Puts uiLanguage back when the scope ends, also when a failing ASSERT returns from the test
// early.
struct LanguageGuard {
    std::uint8_t saved = uiLanguage;
    ~LanguageGuard() { uiLanguage = saved; }
};

} // namespace

TEST(DeviceCatalogue, IndexAndLookups) {
    const std::size_t mark = shipstest::logMark();
    libDevice lib;
    loadDevices(lib, json::array({dev(3, 1, "three"), dev(10, 2, "ten")}));
    EXPECT_EQ(lib.major, 1);
    EXPECT_EQ(lib.minor, 2);
    // The index runs up to the highest id, 10, so it is 11 long.
    EXPECT_EQ(lib.indexLength, 11u);
    EXPECT_EQ(lib.getDevice(10).id, 10);
    EXPECT_EQ(lib.getDevice(3).id, 3);
    // Unknown ids, inside the table, past it and negative, fall back to the first record and are logged.
    for (std::uint32_t id : {4u, 11u, std::uint32_t(-1)})
        EXPECT_EQ(lib.getDevice(id).id, 3) << id;
    const std::string log = shipstest::logSince(mark);
    EXPECT_NE(log.find("version of devices datafile:\t1.2"), std::string::npos);
    EXPECT_NE(log.find("device id 4: no such device"), std::string::npos);
    EXPECT_NE(log.find("device id -1: no such device"), std::string::npos);
}

TEST(DeviceCatalogue, DuplicatesEmptyAndMissing) {
    // A repeated id is refused and logged, as in every catalogue: the first record is the one kept.
    std::size_t dupMark = shipstest::logMark();
    libDevice dup;
    loadDevices(dup, json::array({dev(5, 0, "first"), dev(5, 7, "second")}));
    // Both records share id 5, so only one record is stored and the name comes from the first one.
    EXPECT_EQ(dup.records.size(), 1u);
    EXPECT_EQ(dup.getDevice(5).name(), "first");
    EXPECT_NE(
        shipstest::logSince(dupMark).find("\"id\" is taken by an earlier record; this record is refused (5)"),
        std::string::npos);

    libDevice none;
    EXPECT_TRUE(loadDevices(none, json::array()));
    // An empty catalogue still loads and keeps an index of length 1; lookups give a default record
    // with id -1 and kind 255, and the lookup is logged.
    EXPECT_EQ(none.indexLength, 1u);
    const std::size_t mark = shipstest::logMark();
    const deviceRec& d = none.getDevice(0);
    EXPECT_EQ(d.id, -1);
    EXPECT_EQ(d.kind, 255);
    EXPECT_NE(shipstest::logSince(mark).find("catalogue is empty"), std::string::npos);

    // Once the file is removed, LoadDevices fails and lookups still give the default record.
    std::remove((shipstest::dataFolder() + "devices.dat").c_str());
    libDevice missing;
    EXPECT_FALSE(missing.LoadDevices());
    EXPECT_EQ(missing.getDevice(1).id, -1);
}

TEST(DeviceCatalogue, TextsAndKindNamesByLanguage) {
    LanguageGuard guard;
    libDevice lib;
    loadDevices(lib, json::array({{{"id", 1}, {"kind", 8}, {"name", json::array({"шлюпка", "boat"})}}}));
    const deviceRec& d = lib.getDevice(1);
    ASSERT_EQ(d.names.size(), 2u);
    uiLanguage = 0;
    // The UTF-8 fixture text is compared in CP1251 form, and kindName gives CP1251 text for
    // language 0.
    EXPECT_EQ(d.name(), plat::utf8ToCp1251("шлюпка"));
    EXPECT_EQ(plat::cp1251ToUtf8(libDevice::kindName(d)), "не определено");
    uiLanguage = 1;
    EXPECT_EQ(d.name(), "boat");
    EXPECT_STREQ(libDevice::kindName(d), "undefined");
    deviceRec rangefinder;
    rangefinder.kind = 1;
    EXPECT_STREQ(libDevice::kindName(rangefinder), "rangefinder");
    // A language the file does not carry falls back to the first one.
    EXPECT_EQ(pickLanguageText({"only"}, 1), "only");
    EXPECT_EQ(pickLanguageText({}, 0), "");
}

namespace {

json shellJson(int id, int kind, double calibre, double weight) {
    return {{"id", id}, {"kind", kind}, {"calibre", calibre}, {"weight", weight}};
}

// LoadData reads all three files, so each test writes all three of them, each with version 1.0.
void writeWeaponFiles(const json& shells, const json& barrels, const json& weapons) {
    shipstest::writeDataFile("shells.dat", content::encodeShells({{"version", {1, 0}}, {"shells", shells}}));
    shipstest::writeDataFile("barrels.dat",
                             content::encodeBarrels({{"version", {1, 0}}, {"barrels", barrels}}));
    shipstest::writeDataFile("weapons.dat",
                             content::encodeWeapons({{"version", {1, 0}}, {"weapons", weapons}}));
}

// Angles are given in degrees and read back in radians (15 gives 15 * 0.017453292), and rangeKm
// 8.0 gives a range of 8000.
json gun(int id, int barrel, double maxElevation, double rangeKm = 10.0) {
    return {{"id", id},
            {"kind", 0},
            {"value1", 2.0},
            {"rangeKm", rangeKm},
            {"barrel", barrel},
            {"elevation", {{"class", 2}, {"rate", 3.0}, {"max", maxElevation}, {"min", -5.0}}},
            {"traverse", {{"class", 2}, {"rate", 4.0}, {"limits", json::array({-90.0, 90.0})}}}};
}

} // namespace

TEST(WeaponCatalogue, ShellRecords) {
    json s2 = shellJson(2, 2, 152, 41.4);
    s2["explosiveKind"] = 0;
    json torpedo = shellJson(9, 9, 381, 430);
    torpedo["explosiveKind"] = 2;
    torpedo["charge"] = 64.0;
    torpedo["firstRun"] = {30.0, 30.0};
    torpedo["secondRun"] = {6.0, 20.0};
    writeWeaponFiles(json::array({shellJson(1, 0, 100, 16), s2, torpedo, shellJson(4, 3, 100, 0)}),
                     json::array(), json::array());
    libWeapons lib;
    lib.LoadData();
    const shellRec& s1 = lib.getShell(1);
    // For calibre 100 and weight 16 the derived values are 156.25 and 4, which is the square root
    // of the weight.
    EXPECT_FLOAT_EQ(s1.areaPerWeight, 156.25f);
    EXPECT_FLOAT_EQ(s1.weightRoot, 4.0f);
    EXPECT_NEAR(s1.calibreTerm, 0.031623f, 1e-6f);
    EXPECT_EQ(s1.fuseValue, 0.0f);
    // Shell 2, with explosiveKind 0, gets fuseValue FLT_MAX; shell 1 has no explosiveKind and gets
    // 0.
    EXPECT_EQ(lib.getShell(2).fuseValue, FLT_MAX);
    EXPECT_FLOAT_EQ(lib.getShell(2).fuseFactor, 0.9999f);
    EXPECT_FLOAT_EQ(lib.getShell(9).firstRunRange, 5556.0f);
    EXPECT_NEAR(lib.getShell(9).firstRunSpeed, 15.433334f, 1e-5f);
    EXPECT_FLOAT_EQ(lib.getShell(9).charge, 64.0f);
    // A weightless shell keeps finite derived values.
    EXPECT_EQ(lib.getShell(4).areaPerWeight, 0.0f);
    EXPECT_EQ(lib.getShell(4).weightRoot, 0.0f);
    // Unknown ids give the smallest id's record.
    EXPECT_EQ(lib.getShell(77).id, 1);
}

TEST(WeaponCatalogue, WeaponDefaultsAndDerivedValues) {
    json barrelWithShell = {
        {"id", 1}, {"calibre", 152}, {"muzzleVelocity", 800.0}, {"shells", json::array({1})}};
    json barrelNoShell = {{"id", 2}, {"calibre", 75}, {"muzzleVelocity", 800.0}, {"shells", json::array()}};
    json plain = {{"id", 10}, {"kind", 0}, {"rangeKm", 5.0}, {"barrel", 2}, {"mountFigure", 0.0}};
    json torpedoTube = {{"id", 14}, {"kind", 1}, {"rangeKm", 1.0}, {"barrel", 9}};
    writeWeaponFiles(json::array({shellJson(1, 3, 152, 41.4)}), json::array({barrelWithShell, barrelNoShell}),
                     json::array({gun(11, 1, 15.0), gun(12, 1, 30.0), gun(13, 1, 0.0), plain, torpedoTube}));
    libWeapons lib;
    ASSERT_TRUE(lib.LoadData());

    const weaponRec& p = lib.getWeapon(10);
    // Gun 10 gives no elevation or traverse, so it gets the defaults: 10 degrees per second of
    // elevation, about 0.698 rad of traverse rate, limits of plus and minus one degree, and class
    // 1.
    EXPECT_NEAR(p.elevationRate, 10.0f * 0.017453292f, 1e-6f);
    EXPECT_NEAR(p.traverseRate, 0.69813174f, 1e-6f);
    EXPECT_NEAR(p.firstTraverseLimit, 0.017453292f, 1e-7f);
    EXPECT_NEAR(p.secondTraverseLimit, -0.017453292f, 1e-7f);
    EXPECT_EQ(p.traverseClass, 1);
    // A gun without elevation gets 0.33 of its range as the reduced range; gun 11 below gets 0.66.
    EXPECT_DOUBLE_EQ(p.reducedRange, 5000.0 * 0.33);
    EXPECT_DOUBLE_EQ(p.extendedRange, 5000.0 * 1.1);
    EXPECT_FLOAT_EQ(p.gunFactor, 0.1f);           // its barrel has no usable shells
    EXPECT_EQ(lib.getWeapon(14).gunFactor, 0.0f); // no such barrel

    // The first gun naming barrel 1 derives its effective velocity; the later ones leave it.
    const barrelRec& b = lib.getBarrel(1);
    // From range R = v² · sin 2θ / g: the squared velocity that reaches 10000 m at 15 degrees is R
    // · g / (2 sin θ cos θ).
    const double q = 10000.0 * 9.80665 / (2 * std::sin(15 * 0.017453292) * std::cos(15 * 0.017453292));
    EXPECT_NEAR(b.effectiveMuzzleVelocity, std::sqrt(q), 0.01);
    EXPECT_NEAR(b.velocityRatio, 800.0 / std::sqrt(q), 1e-5);
    const weaponRec& g = lib.getWeapon(11);
    // value1 2.0 times shell weight 41.4, over 800 * 0.00333, is about 31.08, which is above the
    // floor of 0.5.
    EXPECT_NEAR(g.gunFactor, std::max(0.5, 2.0 * 41.4 / (800.0 * 0.00333)), 1e-3);
    EXPECT_DOUBLE_EQ(g.reducedRange, 10000.0 * 0.66);
    EXPECT_NEAR(g.maxElevation, 15 * 0.017453292f, 1e-6f);
    // A gun without elevation derives nothing and carries no infinity.
    EXPECT_TRUE(std::isfinite(lib.getWeapon(13).gunFactor));
}

// Gun 1 has zero elevation, so sin 0 would divide by zero; it has to leave the barrel to gun 2 at
// 20 degrees, which gives a finite velocity different from the nominal 800.
TEST(WeaponCatalogue, ZeroElevationFirstLeavesBarrelForTheNextGun) {
    json barrel = {{"id", 1}, {"calibre", 152}, {"muzzleVelocity", 800.0}, {"shells", json::array({1})}};
    writeWeaponFiles(json::array({shellJson(1, 3, 152, 41.4)}), json::array({barrel}),
                     json::array({gun(1, 1, 0.0), gun(2, 1, 20.0)}));
    libWeapons lib;
    lib.LoadData();
    const barrelRec& b = lib.getBarrel(1);
    EXPECT_TRUE(std::isfinite(b.velocityRatio));
    EXPECT_NE(b.effectiveMuzzleVelocity, 800.0f);
    EXPECT_GT(b.effectiveMuzzleVelocity, 0.0f);
}

TEST(WeaponCatalogue, RefusedRecordsLeaveNothingBehind) {
    // Each case puts one bad gun before a good gun 2 on barrel 1: the bad one is refused with a log line,
    // gun 2 alone sets the barrel's effective velocity, and the load still reads the whole file.
    struct Case {
        const char* what;
        json bad;
        const char* log;
        int keptId; // the record found under the bad record's id afterwards (-1: none)
    };
    const Case cases[] = {
        {"negative id", gun(-3, 1, 10.0), "\"id\" is negative; the record is refused (-3)", -1},
        {"range past any gun", gun(7, 1, 10.0, 1e306), "\"range\" is not a distance from 0 to 1000 km", -1},
        {"negative range", gun(7, 1, 10.0, -5.0), "\"range\" is not a distance from 0 to 1000 km", -1},
    };
    json barrel = {{"id", 1}, {"calibre", 152}, {"muzzleVelocity", 800.0}, {"shells", json::array({1})}};
    // The velocity expected from gun 2 alone: 8000 m at 20 degrees.
    const double q = 8000.0 * 9.80665 / (2 * std::sin(20 * 0.017453292) * std::cos(20 * 0.017453292));
    for (const Case& c : cases) {
        writeWeaponFiles(json::array({shellJson(1, 3, 152, 41.4)}), json::array({barrel}),
                         json::array({c.bad, gun(2, 1, 20.0, 8.0)}));
        const std::size_t mark = shipstest::logMark();
        libWeapons lib;
        EXPECT_TRUE(lib.LoadData()) << c.what;
        EXPECT_EQ(lib.weapons.size(), 1u) << c.what;
        // Gun 7 fails on its range, so the lookup by id 7 finds nothing.
        EXPECT_EQ(lib.weapons.count(7), 0u) << c.what;
        EXPECT_NEAR(lib.getBarrel(1).effectiveMuzzleVelocity, std::sqrt(q), 0.01) << c.what;
        EXPECT_NE(shipstest::logSince(mark).find(c.log), std::string::npos) << c.what;
    }

    // A repeated id: the first record is kept in every catalogue, the later one is logged.
    json second = gun(2, 1, 40.0, 3.0);
    writeWeaponFiles(json::array({shellJson(1, 3, 152, 41.4), shellJson(1, 3, 305, 331.0)}),
                     json::array({barrel}), json::array({gun(2, 1, 20.0, 8.0), second}));
    const std::size_t mark = shipstest::logMark();
    libWeapons lib;
    EXPECT_TRUE(lib.LoadData());
    EXPECT_DOUBLE_EQ(lib.getWeapon(2).range, 8000.0);
    EXPECT_FLOAT_EQ(lib.getShell(1).calibre, 152.0f);
    EXPECT_NEAR(lib.getBarrel(1).effectiveMuzzleVelocity, std::sqrt(q), 0.01);
    const std::string log = shipstest::logSince(mark);
    EXPECT_NE(log.find("shells.dat: field \"id\" is taken by an earlier record; this record is refused (1)"),
              std::string::npos);
    EXPECT_NE(log.find("weapons.dat: field \"id\" is taken by an earlier record; this record is refused (2)"),
              std::string::npos);
}

TEST(WeaponCatalogue, SecondLanguageNamePatch) {
    const char* mg = "7,62-мм пулемет";
    json w = {{"id", 1},
              {"kind", 0},
              {"rangeKm", 1.0},
              {"barrel", 1},
              {"name", json::array({mg, mg})},
              {"shortName", json::array({mg, mg})}};
    writeWeaponFiles(json::array(), json::array(), json::array({w}));
    libWeapons lib;
    lib.LoadData();
    const weaponRec& r = lib.getWeapon(1);
    // The file puts the same Cyrillic text in both slots; after loading, the second slot holds
    // English text while slot 0 keeps the CP1251 form.
    EXPECT_EQ(r.names[1], "7,62-mm machine gun");
    EXPECT_EQ(r.shortNames[1], "7,62-mm mg");
    EXPECT_EQ(r.names[0], plat::utf8ToCp1251(mg));
}

TEST(WeaponCatalogue, EmptyCatalogueGivesDefaultRecords) {
    writeWeaponFiles(json::array(), json::array(), json::array());
    libWeapons lib;
    lib.LoadData();
    // The mark is taken after loading, so only the lookup lines are searched.
    const std::size_t mark = shipstest::logMark();
    EXPECT_EQ(lib.getShell(1).id, -1);
    EXPECT_EQ(lib.getBarrel(1).id, -1);
    EXPECT_EQ(lib.getWeapon(1).id, -1);
    EXPECT_NE(shipstest::logSince(mark).find("weapon id 1: the catalogue is empty"), std::string::npos);
}

TEST(WeaponCatalogue, ShellPreferenceTable) {
    // The whole table, row by row as the wanted type picks it: 3, any other (here 0 and 5), 6.
    const int expected[3][10] = {
        {2, 8, 3, 0, 1, 4, 9, 7, 6, 5}, {9, 8, 5, 6, 4, 0, 7, 3, 2, 1}, {9, 1, 2, 8, 7, 3, 0, 6, 5, 4}};
    libWeapons lib;
    for (int kind = 0; kind < 10; ++kind) {
        EXPECT_EQ(lib.shellPreference(3, kind), expected[0][kind]) << kind;
        EXPECT_EQ(lib.shellPreference(0, kind), expected[1][kind]) << kind;
        EXPECT_EQ(lib.shellPreference(5, kind), expected[1][kind]) << kind;
        EXPECT_EQ(lib.shellPreference(6, kind), expected[2][kind]) << kind;
    }
    // Kinds outside 0..9 rank 10, below every kind in the table.
    for (int kind : {-1, 10, 12})
        EXPECT_EQ(lib.shellPreference(3, kind), 10) << kind;
}

TEST(WeaponCatalogue, ShellPreferences) {
    libWeapons lib;
    struct Case {
        int wanted;
        int bestKind;
    };
    // Wanted type 0 uses the middle row, where kind 5 ranks 0, so 5 is the best kind.
    for (const Case& c : {Case{3, 3}, Case{6, 6}, Case{5, 5}, Case{0, 5}}) {
        int best = -1;
        for (int k = 0; k < 10; ++k)
            if (best < 0 || lib.shellPreference(c.wanted, k) < lib.shellPreference(c.wanted, best)) best = k;
        EXPECT_EQ(best, c.bestKind) << c.wanted;
    }
    EXPECT_EQ(lib.shellPreference(3, 12), 10);
}

TEST(FireCorrection, MovesTheSettingByTheFallOfShot) {
    struct Case {
        float setting, first, second, low, high;
    };
    // The move is random within its bounds. Case 2 moves the setting by 750..375 down, and case 3
    // adds 125..250. Running each case under three seeds keeps it inside them.
    const Case cases[] = {
        {4000, 4000, 4500, 4125, 4250}, // d = 500: add 0.25..0.5 of it
        {5000, 4000, 4500, 4250, 4625}, // second below the setting: d = -500, subtract 0.75..1.5
        {3000, 4000, 3500, 3125, 3250}, // second above the setting: d = 500
    };
    for (std::uint32_t seed : {1u, 7u, 12345u}) {
        plat::seedRandom(seed);
        for (const Case& c : cases) {
            float setting = c.setting, first = c.first, second = c.second;
            EXPECT_TRUE(applyFireCorrection(setting, first, second));
            EXPECT_GE(setting, c.low);
            EXPECT_LE(setting, c.high);
        }
    }
    float setting = 4000, same = 4200;
    // With equal first and second the function reports false and leaves the setting unchanged.
    EXPECT_FALSE(applyFireCorrection(setting, same, same));
    EXPECT_EQ(setting, 4000);
}
