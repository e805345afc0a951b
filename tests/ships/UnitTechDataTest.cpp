// Ship technical data: the ".dtx" reader, the short reader and the unit tech library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/core/userSettings.h"
#include "common/ships/libUnitTech.h"
#include "common/ships/unitTechData.h"
#include "content/src/ShipTechEncoding.h"
#include "platform/base/CodePage.h"
#include "tests/ships/ShipsTestSupport.h"

using content::json;

namespace shipstest {

// The smallest ship source the writer takes; tests change what they look at.
inline json smallShip() {
    // Worked numbers the reader tests check come from here: length 57.9 halves to 28.95, beam 5.6
    // halves to 2.8, 26.5 knots is about 13.63 m/s, and the second compartment's 261 is 256 + 5,
    // so only its low byte, 5, should survive. Each name is a pair of two texts, three ships and
    // two paint variants.
    return {
        {"nation", 1},
        {"type", 9},
        {"className", json::array({"Сокол", "Sokol"})},
        {"description", json::array({"описание", "description"})},
        {"ships", json::array({json::array({"Сокол", "Sokol"}), json::array({"Стерегущий", "Steregushchiy"}),
                               json::array({"Страшный", "Strashny"})})},
        {"model", "sokol"},
        {"weight", 240},
        {"weightFull", 258},
        {"length", 57.9},
        {"secondLength", 57.0},
        {"beam", 5.6},
        {"draught", 2.3},
        {"height", 1.9},
        {"officers", 4},
        {"ratings", 48},
        {"paintVariants", json::array({{{"byte", 1}, {"name", "black"}}, {{"byte", 2}, {"name", "olive"}}})},
        {"machinery",
         {{"aheadSpeed", 26.5},
          {"asternSpeed", 10.0},
          {"boilerKind", 8},
          {"steamEngineKind", 5},
          {"shaftRpm", 390.0},
          {"rudderSweepTime", 12.0},
          {"rudderAngles", {-35.0, 35.0}},
          {"bowAngle", 90.0}}},
        {"compartments", {{5, 0}, {261, 1}}},
        {"devices",
         {{{"kind", 2},
           {"index", 0},
           {"compartment", {2, 0}},
           {"position", {1.0, 3.0, 2.0}},
           {"variants", {3, 4}},
           {"links", {{21, 0}, {13, 1}}},
           {"links2", {{3, 0}}}},
          {{"kind", 4},
           {"index", 1},
           {"compartment", {1, 0}},
           {"flag", 1},
           {"value", 1.8},
           {"position", {-1.0, -2.0, -25.0}}}}},
        {"mounts", json::array({{{"weapon", 9},
                                 {"position", {0.0, 3.0, 20.0}},
                                 {"bearing", 0.0},
                                 {"sector", {-150.0, 150.0}},
                                 {"sector2", {10.0, 20.0}},
                                 {"flag2", 1},
                                 {"class", 5},
                                 {"variants", {1, 0}},
                                 {"loads", {{12, 130}, {13, 20}}},
                                 {"magazine", {5, 0}}}})}};
}

// The file lands in the scratch data folder as type + ".dtx", so LoadData and LoadInfo find it by
// the bare type name.
inline void writeShip(const std::string& type, const json& source) {
    writeDataFile(type + ".dtx", content::encodeShipTech(source));
}

} // namespace shipstest

// The encoder and the reader swap the same two axes, so a round trip through both would pass even
// if both were wrong; only bytes placed here by hand pin the reader's order.
TEST(UnitTechData, DevicePositionIsReadVerticalLast) {
    // The encoder swaps as the reader does, so the order is checked on bytes written here by hand: the
    // device's three floats are found by sentinels and replaced by 1, 2, 3 in file order (x, z, y).
    json ship = shipstest::smallShip();
    // Three distinct values that no other field of the small ship carries, so the run of twelve
    // bytes holding them can be found without knowing the layout.
    ship["devices"][0]["position"] = {111.5, 222.5, 333.5};
    std::string bytes = content::encodeShipTech(ship);
    // memcpy reads a float at any byte offset, aligned or not.
    auto floatAt = [&](std::size_t at) {
        float f;
        std::memcpy(&f, bytes.data() + at, 4);
        return f;
    };
    std::size_t found = std::string::npos;
    // Every offset is tried, not just multiples of four, and the loop stops at the first match.
    for (std::size_t at = 0; at + 12 <= bytes.size() && found == std::string::npos; ++at) {
        std::vector<float> three = {floatAt(at), floatAt(at + 4), floatAt(at + 8)};
        // Sorting makes the match hold whichever order the encoder wrote the three values in.
        std::sort(three.begin(), three.end());
        if (three == std::vector<float>{111.5f, 222.5f, 333.5f}) found = at;
    }
    ASSERT_NE(found, std::string::npos);
    const unsigned char fileOrder[12] = {0x00, 0x00, 0x80, 0x3F,  // 1.0: x
                                         0x00, 0x00, 0x00, 0x40,  // 2.0: z
                                         0x00, 0x00, 0x40, 0x40}; // 3.0: y, the vertical
    // The replacement keeps the file's length, so every later field stays where the reader expects
    // it.
    bytes.replace(found, 12, reinterpret_cast<const char*>(fileOrder), 12);
    shipstest::writeDataFile("order.dtx", bytes);
    unitTechData d;
    ASSERT_TRUE(d.LoadData("order"));
    // The file's second value lands in the third slot and its third in the second.
    EXPECT_EQ(d.devices[0].position[0], 1.0f);
    EXPECT_EQ(d.devices[0].position[1], 3.0f);
    EXPECT_EQ(d.devices[0].position[2], 2.0f);
}

TEST(UnitTechData, ReadsEveryPartOfTheFile) {
    shipstest::writeShip("fix", shipstest::smallShip());
    unitTechData d;
    ASSERT_TRUE(d.LoadData("fix"));
    EXPECT_EQ(d.fileName, "fix.dtx");
    // Whole tonnes in the source come back as doubles.
    EXPECT_EQ(d.weight, 240.0);
    EXPECT_EQ(d.weightFull, 258.0);
    EXPECT_FLOAT_EQ(d.halfLength, 57.9f / 2);
    EXPECT_FLOAT_EQ(d.halfBeam, 2.8f);
    EXPECT_EQ(d.nationId, 1);
    EXPECT_EQ(d.shipType, 9);
    EXPECT_EQ(d.classFlags, 18);
    ASSERT_EQ(d.shipNames.size(), 3u);
    EXPECT_EQ(d.shipNames[1].size(), 2u);
    EXPECT_EQ(d.hasShipNames, 1);
    EXPECT_EQ(d.variantCount, 2);
    EXPECT_EQ(d.variantNames[1], "olive");
    EXPECT_NEAR(d.aheadSpeed1, 26.5f * 0.5144445f, 1e-4f);
    EXPECT_NEAR(d.rateF, 390.0f * 0.05235988f, 1e-4f);
    // -35 degrees is about -0.6109 radians.
    EXPECT_NEAR(d.angle1, -35.0f * 0.017453292f, 1e-6f);
    // A bow angle of 90 degrees gives a sine of 1 and a cosine of 0.
    EXPECT_NEAR(d.angle4Sin, 1.0f, 1e-6f);
    EXPECT_NEAR(d.angle4Cos, 0.0f, 1e-6f);
    EXPECT_EQ(d.boilerKind, 8);

    ASSERT_EQ(d.compartmentCount, 2);
    EXPECT_EQ(d.compartments[1].kind, 5); // 261: only the low byte counts
    ASSERT_EQ(d.deviceCount, 2);
    const unitTechDevice& boiler = d.devices[0];
    // Devices are reordered on reading, while the mount below keeps the order it was written in.
    EXPECT_EQ(boiler.position[0], 1.0f); // written as x, z, y; kept as x, y, z
    EXPECT_EQ(boiler.position[1], 3.0f);
    EXPECT_EQ(boiler.position[2], 2.0f);
    EXPECT_EQ(boiler.variantBytes[1], 4);
    // The first link list has two entries and the second one, as in the source.
    ASSERT_EQ(boiler.firstLinkCount, 2);
    EXPECT_EQ(boiler.firstLinks[1].kind, 13);
    EXPECT_EQ(boiler.firstLinks[1].index, 1);
    EXPECT_EQ(boiler.secondLinkCount, 1);
    EXPECT_EQ(d.devices[1].flag, 1);
    EXPECT_FLOAT_EQ(d.devices[1].value, 1.8f);

    ASSERT_EQ(d.mountCount, 1);
    const unitTechMount& m = d.mounts[0];
    EXPECT_EQ(m.weaponId, 9);
    EXPECT_EQ(m.position[1], 3.0f); // mounts are stored as read
    EXPECT_EQ(m.secondSectorPresent, 1);
    EXPECT_EQ(m.secondSector[1], 20.0f);
    EXPECT_EQ(m.mountFlag2, 1);
    EXPECT_EQ(m.mountClass, 5);
    EXPECT_EQ(m.loadCount, 2);
    EXPECT_EQ(m.shellIds[1], 13);
    EXPECT_EQ(m.shellCounts[0], 130);
    EXPECT_EQ(m.magazineKind, 5);
}

TEST(UnitTechData, WeightsNamesAndFolderPart) {
    json s = shipstest::smallShip();
    // With length 0 the half length comes from secondLength: 90 / 2 = 45.
    s["length"] = 0.0;
    s["secondLength"] = 90.0;
    // An empty ship list clears hasShipNames, so ship names fall back to the class name.
    s["ships"] = json::array();
    s["alternativeName"] = json::array({"альт", "alt"});
    shipstest::writeShip("alt", s);
    unitTechData d;
    // A folder part before a backslash is dropped, so fileName is the bare "alt.dtx".
    ASSERT_TRUE(d.LoadData("units\\alt"));
    EXPECT_EQ(d.fileName, "alt.dtx");
    EXPECT_FLOAT_EQ(d.halfLength, 45.0f);
    EXPECT_EQ(d.hasShipNames, 0);
    EXPECT_EQ(d.hasAlternativeNames, 1);
    ASSERT_EQ(d.alternativeNames.size(), 2u);
    EXPECT_EQ(d.alternativeNames[1], "alt");
    // A name id with no ship gives the class name.
    EXPECT_EQ(d.shipName(0), d.className());

    // The writer refuses weightFull below weight, so the file is patched by hand: 1200 over 1000.
    std::string bytes = content::encodeShipTech(shipstest::smallShip());
    // The patch writes over the first two four-byte integers, the file's weight and full weight;
    // the reader lifts the full weight up to the weight and logs the pair it refused.
    const std::int32_t w = 1200, wf = 1000;
    std::memcpy(&bytes[0], &w, 4);
    std::memcpy(&bytes[4], &wf, 4);
    shipstest::writeDataFile("heavy.dtx", bytes);
    // The mark is taken before the load, so only this load's log lines are searched.
    const std::size_t mark = shipstest::logMark();
    ASSERT_TRUE(d.LoadData("heavy"));
    EXPECT_EQ(d.weight, 1200.0);
    EXPECT_EQ(d.weightFull, 1200.0);
    EXPECT_NE(shipstest::logSince(mark).find("heavy.dtx error weightFull value (1000 < 1200)"),
              std::string::npos);
}

TEST(UnitTechData, NamesThatWouldLeaveTheDataFolderAreRefused) {
    shipstest::writeShip("fix", shipstest::smallShip());
    // The empty name is refused like the paths, with the same log line.
    for (const char* name : {"../data/fix", "sub/fix", "..", "units\\..", ""}) {
        const std::size_t mark = shipstest::logMark();
        unitTechData d;
        EXPECT_FALSE(d.LoadData(name)) << name;
        // A refused name leaves fileName empty rather than holding the name that was asked for.
        EXPECT_TRUE(d.fileName.empty());
        EXPECT_NE(shipstest::logSince(mark).find("not a plain file name"), std::string::npos) << name;
    }
    // A model name that is a path is dropped, the rest of the type loads.
    json s = shipstest::smallShip();
    // A bad model name costs only the model; the rest of the type still loads.
    s["model"] = "../../etc/x";
    shipstest::writeShip("badmodel", s);
    unitTechData d;
    ASSERT_TRUE(d.LoadData("badmodel"));
    EXPECT_TRUE(d.modelName.empty());
}

// LoadInfo reads only the names, nation, type and model, leaving sizes, weights and devices at
// zero.
TEST(UnitTechData, ShortReaderTakesNamesOnly) {
    shipstest::writeShip("fix", shipstest::smallShip());
    unitTechData d;
    ASSERT_TRUE(d.LoadInfo("units\\fix"));
    // Unlike LoadData, LoadInfo keeps the name exactly as passed, folder part and no extension.
    EXPECT_EQ(d.fileName, "units\\fix");
    EXPECT_EQ(d.classNames.size(), 2u);
    EXPECT_EQ(d.shipNames.size(), 3u);
    EXPECT_EQ(d.nationId, 1);
    EXPECT_EQ(d.shipType, 9);
    EXPECT_EQ(d.weight, 0.0);
    EXPECT_EQ(d.length, 0.0f);
    EXPECT_EQ(d.deviceCount, 0);
    EXPECT_EQ(d.modelName, "sokol");

    // A missing type leaves nothing of the one read before.
    EXPECT_FALSE(d.LoadInfo("nosuchtype"));
    // A failed load still records the requested name but clears what the previous load filled in.
    EXPECT_EQ(d.fileName, "nosuchtype");
    EXPECT_TRUE(d.classNames.empty());
    EXPECT_EQ(d.nationId, 0);
}

TEST(UnitTechData, LibraryLoadsEachTypeOnce) {
    shipstest::writeShip("libtype", shipstest::smallShip());
    libUnitTech lib;
    // A type is looked up under its bare name, with or without a folder part, so all three calls
    // below return one index.
    const std::int32_t a = lib.getOrLoad("libtype");
    EXPECT_EQ(lib.getOrLoad("libtype"), a);
    EXPECT_EQ(lib.getOrLoad("units\\libtype"), a);
    EXPECT_EQ(lib.get(a).fileName, "libtype.dtx");
    // Records stay where they are while the library grows.
    const unitTechData* first = &lib.get(a);
    // A type that fails to load is not cached: each call adds a fresh empty record, which is why
    // the size reaches 3.
    const std::int32_t m1 = lib.getOrLoad("missingtype");
    const std::int32_t m2 = lib.getOrLoad("missingtype");
    EXPECT_NE(m1, m2);
    EXPECT_EQ(lib.size(), 3);
    // Adding records does not move earlier ones, so references held from get stay valid.
    EXPECT_EQ(&lib.get(a), first);
    EXPECT_TRUE(lib.get(m1).fileName.empty());
    // An index past the end gives a record with an empty fileName instead of failing.
    EXPECT_EQ(lib.get(99).fileName, "");
}

TEST(UnitTechData, NameTextsFollowTheLanguage) {
    shipstest::writeShip("fix", shipstest::smallShip());
    unitTechData d;
    ASSERT_TRUE(d.LoadData("fix"));
    // The language is a global; it is saved here and put back at the end, and only EXPECT is used
    // between, so the restore always runs.
    const std::uint8_t saved = uiLanguage;
    uiLanguage = 0;
    // Language 0 gives the first text of the pair, converted to code page 1251 for comparison.
    EXPECT_EQ(d.shipName(1), plat::utf8ToCp1251("Стерегущий"));
    uiLanguage = 1;
    EXPECT_EQ(d.shipName(1), "Steregushchiy");
    // Name id 7 is past the three ships, so the class name in the current language comes back.
    EXPECT_EQ(d.shipName(7), "Sokol");
    uiLanguage = 5; // a language the file does not carry: the first one
    EXPECT_EQ(d.shipName(1), plat::utf8ToCp1251("Стерегущий"));
    uiLanguage = saved;
}
