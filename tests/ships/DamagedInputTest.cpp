// Damaged catalogue and ship data files: every cut, oversized counts, negative ids and values out of
// range give their error and a defined record, never a crash or a read past the data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/ships/libDevice.h"
#include "common/ships/libWeapons.h"
#include "common/ships/unitTechData.h"
#include "content/src/ShipTechEncoding.h"
#include "tests/ships/ShipsTestSupport.h"

using content::json;

namespace {

// Adds a two-entry name array and a two-entry description array to the record and returns it, so
// each catalogue record below carries both text fields.
json texts(json rec) {
    rec["name"] = json::array({"имя", "name"});
    rec["description"] = json::array({"длинный текст", "long text"});
    return rec;
}

// Two devices, ids 1 and 4. The second has only id and kind, so a cut runs through both a full
// record layout and a short one.
std::string validDevices() {
    return content::encodeDevices(
        {{"version", {1, 0}},
         {"devices", json::array({texts({{"id", 1}, {"kind", 1}, {"subKind", 3.0}, {"model", "rf"}}),
                                  texts({{"id", 4}, {"kind", 7}})})}});
}

// Three shells with more fields each time: a plain one, one with explosive kind and charge, and
// one that also has the firstRun and secondRun pairs. Every optional group is therefore crossed by
// some cut.
std::string validShells() {
    return content::encodeShells(
        {{"version", {1, 0}},
         {"shells", json::array({texts({{"id", 1}, {"kind", 0}, {"calibre", 75.0}, {"weight", 4.9}}),
                                 texts({{"id", 2},
                                        {"kind", 3},
                                        {"calibre", 152.0},
                                        {"weight", 41.4},
                                        {"explosiveKind", 2},
                                        {"charge", 0.4}}),
                                 texts({{"id", 3},
                                        {"kind", 9},
                                        {"calibre", 381.0},
                                        {"weight", 430.0},
                                        {"explosiveKind", 2},
                                        {"charge", 64.0},
                                        {"firstRun", json::array({3.0, 28.0})},
                                        {"secondRun", json::array({6.0, 23.0})}})})}});
}

// The barrel lists shell ids 2 and 1, both of which are present in validShells.
std::string validBarrels() {
    return content::encodeBarrels({{"version", {1, 0}},
                                   {"barrels", json::array({texts({{"id", 1},
                                                                   {"calibre", 152.0},
                                                                   {"muzzleVelocity", 792.0},
                                                                   {"shells", json::array({2, 1})}})})}});
}

// Both weapons name barrel 1. Only the first carries the elevation, traverse and model groups.
std::string validWeapons() {
    return content::encodeWeapons(
        {{"version", {1, 0}},
         {"weapons",
          json::array(
              {texts({{"id", 1},
                      {"kind", 0},
                      {"rangeKm", 11.5},
                      {"barrel", 1},
                      {"optionA", 5.0},
                      {"optionB", 6.0},
                      {"elevation", {{"class", 2}, {"rate", 5.0}, {"max", 20.0}, {"min", -5.0}}},
                      {"traverse", {{"class", 1}, {"rate", 4.0}, {"limits", json::array({-60.0, 60.0})}}},
                      {"model", "mnt"}}),
               texts({{"id", 2}, {"kind", 1}, {"rangeKm", 1.0}, {"barrel", 1}})})}});
}

// A ship written field by field, independent of the content writer, so that counts and values the
// writer refuses can be put in.
struct RawShip {
    // Each of these is written as a one-byte count and drives a loop in rawDtx. variants also sets
    // how many per-variant bytes the device and each mount write.
    int variants = 2, links = 1, loads = 1;
    int nation = 1, type = 9, boilerKind = 1, engineKind = 5;
    // weaponId goes only to the first mount. The second mount always gets 9, so a refused first
    // mount can be told apart from the second.
    int deviceKind = 2, deviceIndex = 0, compartmentKind = 2, weaponId = 9, ratings = 10;
    float length = 50.0f;
};

// Writes the fields with BinaryWriter in the order a .dtx is read. Each count byte is written as
// given, even past a cap, and the full number of entries follows it. A loader that caps a count
// must therefore still step over the surplus entries, or every later field is misread.
std::string rawDtx(const RawShip& r) {
    content::BinaryWriter w;
    w.i32(240);
    w.i32(258);
    w.u8(2);
    w.str8("model");
    w.u8(0);
    // length is the one float taken from RawShip, so the NaN case reaches exactly this field.
    w.f32(r.length);
    for (int i = 0; i < 5; ++i)
        w.f32(5.0);
    w.u8(unsigned(r.nation));
    w.u8(unsigned(r.type));
    for (int l = 0; l < 2; ++l) {
        w.str8("class");
        w.str16("description");
    }
    w.i16(0);
    w.u8(1);
    w.str8("ship");
    w.str8("ship");
    w.u8(4);
    // ratings is written as a signed 16-bit value, which lets a negative value through.
    w.i16(r.ratings);
    // With variants = 11 this writes 11 entries whose first bytes are 1..11. The capped loader
    // keeps the 8th entry, whose byte is 8.
    w.u8(unsigned(r.variants));
    for (int v = 0; v < r.variants; ++v) {
        w.u8(unsigned(v + 1));
        w.str8("paint");
    }
    for (int i = 0; i < 6; ++i)
        w.f32(1.0);
    w.i32(3800);
    w.u8(unsigned(r.boilerKind));
    w.u8(unsigned(r.engineKind));
    for (int i = 0; i < 11; ++i)
        w.f32(10.0);
    w.u8(1);
    w.i16(2);
    w.i16(0);
    w.u8(1); // one device
    w.i16(r.deviceKind);
    w.i16(r.deviceIndex);
    w.i16(r.compartmentKind);
    w.i16(0);
    w.u8(0);
    // One byte per variant for the device, matching the count written above.
    for (int v = 0; v < r.variants; ++v)
        w.u8(1);
    for (int i = 0; i < 7; ++i)
        w.f32(1.0);
    w.u8(unsigned(r.links));
    for (int l = 0; l < r.links; ++l) {
        // The second value is the loop index, so the kept links show which ones survived. With 70
        // links the 64th kept link has index 63.
        w.i16(21);
        w.i16(l);
    }
    w.u8(0);
    w.u8(2); // two mounts: the first may be refused, the second is always good
    for (int m = 0; m < 2; ++m) {
        // The first mount takes r.weaponId and the second always gets 9.
        w.i16(m == 0 ? r.weaponId : 9);
        for (int i = 0; i < 5; ++i)
            w.f32(1.0);
        w.u8(0);
        w.f32(-90.0);
        w.f32(90.0);
        for (int v = 0; v < r.variants; ++v)
            w.u8(0);
        w.u8(unsigned(r.loads));
        for (int l = 0; l < r.loads; ++l) {
            w.i16(12);
            // Shell counts run 100, 101, … in load order. With the cap at 5, the fifth kept load
            // holds 104.
            w.i16(100 + l);
        }
        w.i16(5);
        w.i16(0);
    }
    return w.bytes;
}

} // namespace

// For each catalogue, every proper prefix of its valid bytes must load fewer records than the
// whole file does. At two sampled cuts the log must name the file and report that it ends inside a
// field.
TEST(DamagedInput, EveryCutOfACatalogueIsAFailure) {
    struct Format {
        const char* file;
        std::string bytes;
        // Captureless lambdas convert to this pointer. Each loads afresh and returns the number of
        // records kept.
        std::size_t (*load)();
    };
    const Format formats[] = {
        {"devices.dat", validDevices(),
         [] {
             libDevice lib;
             lib.LoadDevices();
             return lib.records.size();
         }},
        {"shells.dat", validShells(),
         [] {
             libWeapons lib;
             lib.LoadData();
             return lib.shells.size();
         }},
        {"barrels.dat", validBarrels(),
         [] {
             libWeapons lib;
             lib.LoadData();
             return lib.barrels.size();
         }},
        {"weapons.dat", validWeapons(),
         [] {
             libWeapons lib;
             lib.LoadData();
             return lib.weapons.size();
         }},
    };
    for (const Format& f : formats) {
        // All four files are rewritten before each format. The previous format's loop leaves its
        // file cut one byte short, and libWeapons::LoadData reads shells, barrels and weapons in
        // one call.
        shipstest::writeDataFile("shells.dat", validShells());
        shipstest::writeDataFile("barrels.dat", validBarrels());
        shipstest::writeDataFile("weapons.dat", validWeapons());
        shipstest::writeDataFile("devices.dat", validDevices());
        // The record count of the intact file. Asserting at least one makes "fewer than whole" a
        // real check.
        const std::size_t whole = f.load();
        ASSERT_GE(whole, 1u) << f.file;
        // cut runs from 0 (an empty file) to size − 1, so every proper prefix is tried.
        for (std::size_t cut = 0; cut < f.bytes.size(); ++cut) {
            shipstest::writeDataFile(f.file, f.bytes.substr(0, cut));
            // The log is read only at cut 3 and at the cut that drops just the last byte, not at
            // every cut.
            const bool sampleLog = cut == 3 || cut == f.bytes.size() - 1;
            // logSince returns only what was logged after logMark, so earlier messages cannot
            // satisfy the search.
            const std::size_t mark = sampleLog ? shipstest::logMark() : 0;
            // Only records read whole are kept, never the one the cut runs through.
            EXPECT_LT(f.load(), whole) << f.file << " cut at " << cut;
            if (sampleLog) {
                const std::string log = shipstest::logSince(mark);
                EXPECT_NE(log.find(std::string(f.file) + ": the file ends inside field"), std::string::npos)
                    << f.file << " cut at " << cut;
            }
        }
    }
    // The last format's loop leaves its file cut. Restoring all four lets the whole loads below
    // return true, the counterpart to the failures above.
    for (const Format& f : formats)
        shipstest::writeDataFile(f.file, f.bytes);
    libDevice devices;
    EXPECT_TRUE(devices.LoadDevices());
    libWeapons weapons;
    EXPECT_TRUE(weapons.LoadData());
}

TEST(DamagedInput, CatalogueCountsAndIds) {
    // Head counts: negative reads nothing, larger than the records is a cut file.
    std::string bytes = validDevices();
    // Both values are copied over the two bytes at offset 5, taken here as the head's record
    // count, in host byte order.
    const std::int16_t negative = -3, large = 40;
    std::memcpy(&bytes[5], &negative, 2);
    shipstest::writeDataFile("devices.dat", bytes);
    std::size_t mark = shipstest::logMark();
    libDevice lib;
    // A negative count is logged but is not a failure. LoadDevices returns true and reads no
    // records.
    EXPECT_TRUE(lib.LoadDevices());
    EXPECT_TRUE(lib.records.empty());
    EXPECT_NE(shipstest::logSince(mark).find("\"record count\" is negative"), std::string::npos);

    std::memcpy(&bytes[5], &large, 2);
    shipstest::writeDataFile("devices.dat", bytes);
    // A count of 40 over two records means the file ends early. The load fails, yet the 2 records
    // read whole are kept.
    EXPECT_FALSE(lib.LoadDevices());
    EXPECT_EQ(lib.records.size(), 2u);

    // Negative ids are refused; the rest of the file still loads.
    shipstest::writeDataFile("devices.dat",
                             content::encodeDevices({{"version", {1, 0}},
                                                     {"devices", json::array({{{"id", -7}, {"kind", 0}},
                                                                              {{"id", 2}, {"kind", 2}}})}}));
    mark = shipstest::logMark();
    // The same lib is reloaded, and records is replaced: 2 before, 1 after.
    EXPECT_TRUE(lib.LoadDevices());
    ASSERT_EQ(lib.records.size(), 1u);
    // Only id 2 is kept here, and indexLength comes out 3.
    EXPECT_EQ(lib.indexLength, 3u);
    // -7 cast to uint32 is far beyond indexLength. The lookup still returns a record, here id 2,
    // the only one kept.
    EXPECT_EQ(lib.getDevice(std::uint32_t(-7)).id, 2);
    EXPECT_NE(shipstest::logSince(mark).find("\"id\" is negative; the record is refused (-7)"),
              std::string::npos);

    // Not-a-number figures and a model path: replaced and logged, the record kept.
    shipstest::writeDataFile(
        "shells.dat",
        content::encodeShells(
            {{"version", {1, 0}},
             {"shells", json::array({{{"id", -1}, {"kind", 0}, {"calibre", 1.0}, {"weight", 1.0}},
                                     {{"id", 5}, {"kind", 0}, {"calibre", NAN}, {"weight", INFINITY}}})}}));
    // barrel 77 is expected to name no barrel, and the model "../../x" has path steps. The weapon
    // is kept with an empty model name and a gunFactor of 0.
    shipstest::writeDataFile(
        "weapons.dat",
        content::encodeWeapons(
            {{"version", {1, 0}},
             {"weapons",
              json::array(
                  {{{"id", 1}, {"kind", 0}, {"rangeKm", 1.0}, {"barrel", 77}, {"model", "../../x"}}})}}));
    mark = shipstest::logMark();
    libWeapons weapons;
    // The return value is not checked. Only the kept records and the log matter here.
    weapons.LoadData();
    ASSERT_EQ(weapons.shells.size(), 1u);
    const shellRec& s = weapons.getShell(5);
    EXPECT_EQ(s.calibre, 0.0f);
    EXPECT_EQ(s.weight, 0.0f);
    EXPECT_TRUE(std::isfinite(s.areaPerWeight) && std::isfinite(s.calibreTerm));
    EXPECT_TRUE(weapons.getWeapon(1).modelName.empty());
    EXPECT_EQ(weapons.getWeapon(1).gunFactor, 0.0f);
    const std::string log = shipstest::logSince(mark);
    EXPECT_NE(log.find("\"calibre\" is not a finite number"), std::string::npos);
    EXPECT_NE(log.find("is not a plain file name"), std::string::npos);
    EXPECT_NE(log.find("\"barrel id\" names no barrel"), std::string::npos);
}

TEST(DamagedInput, EveryCutOfShipDataIsAFailure) {
    // The small ship is cut at every byte, so at every field boundary; a real type of the data set,
    // with every table filled, at a stride.
    struct Source {
        std::string bytes;
        std::size_t stride;
    };
    const Source sources[] = {
        {rawDtx({}), 1},
        {content::encodeShipTech(json::parse(
             testsupport::readWholeFile(std::string(TESSARIN_SOURCE_DIR) + "content/data/ships/Sokol.json"))),
         29},
    };
    for (const Source& source : sources) {
        const std::string& bytes = source.bytes;
        shipstest::writeDataFile("cut.dtx", bytes);
        unitTechData whole;
        // The whole file must load, so each failure below comes from the cut alone.
        ASSERT_TRUE(whole.LoadData("cut"));
        for (std::size_t cut = 0; cut < bytes.size(); cut += source.stride) {
            shipstest::writeDataFile("cut.dtx", bytes.substr(0, cut));
            unitTechData d;
            // A failed LoadData must leave the object empty: no file name, zero device, mount and
            // compartment counts, and no class names.
            EXPECT_FALSE(d.LoadData("cut")) << cut;
            EXPECT_TRUE(d.fileName.empty());
            EXPECT_EQ(d.deviceCount + d.mountCount + d.compartmentCount, 0) << cut;
            EXPECT_TRUE(d.classNames.empty()) << cut;
            unitTechData info;
            // LoadInfo on a cut file still records the file name. Its return value is not checked.
            info.LoadInfo("cut");
            EXPECT_EQ(info.fileName, "cut");
        }
    }
}

// Each case changes one RawShip field from its default. The load must succeed, log the named
// field, and leave the defined value that check expects.
TEST(DamagedInput, ShipDataCountsAndRanges) {
    struct Case {
        const char* what;
        RawShip ship;
        const char* logged;
        void (*check)(const unitTechData&);
    };
    // Copies the defaults, applies the one change and returns the result.
    auto with = [](auto change) {
        RawShip r;
        change(r);
        return r;
    };
    const Case cases[] = {
        {"variants", with([](RawShip& r) { r.variants = 11; }), "\"variant count\" is above 8",
         [](const unitTechData& d) {
             EXPECT_EQ(d.variantCount, 8);
             // The eighth kept variant entry was written with byte 8.
             EXPECT_EQ(d.variantBytes[7], 8);
             // Had the three surplus variant entries not been skipped, the mount's load count
             // would come from the wrong bytes.
             EXPECT_EQ(d.mounts[0].loadCount, 1); // the tables after the variants still line up
         }},
        {"links", with([](RawShip& r) { r.links = 70; }), "\"first link count\" is above 64",
         [](const unitTechData& d) {
             EXPECT_EQ(d.devices[0].firstLinkCount, 64);
             EXPECT_EQ(d.devices[0].firstLinks[63].index, 63);
             // Both mounts still read, so the six surplus links were stepped over.
             EXPECT_EQ(d.mountCount, 2);
         }},
        {"loads", with([](RawShip& r) { r.loads = 7; }), "\"load count\" is above 5",
         [](const unitTechData& d) {
             EXPECT_EQ(d.mounts[0].loadCount, 5);
             // 100 + 4: the fifth load in write order.
             EXPECT_EQ(d.mounts[0].shellCounts[4], 104);
             // The second mount's id is right, so the two surplus loads were skipped.
             EXPECT_EQ(d.mounts[1].weaponId, 9);
         }},
        {"nation", with([](RawShip& r) { r.nation = 14; }), "\"nation id\" is outside 1..13",
         [](const unitTechData& d) { EXPECT_EQ(d.nationId, 0); }},
        {"type", with([](RawShip& r) { r.type = 0; }), "\"ship type\" is outside 1..12",
         [](const unitTechData& d) {
             EXPECT_EQ(d.shipType, 0);
             // An out-of-range type also clears classFlags.
             EXPECT_EQ(d.classFlags, 0);
         }},
        {"boiler", with([](RawShip& r) { r.boilerKind = 12; }), "\"boiler kind\" is above 9",
         [](const unitTechData& d) { EXPECT_EQ(d.boilerKind, 0); }},
        {"engine", with([](RawShip& r) { r.engineKind = 6; }), "\"steam engine kind\" is above 5",
         [](const unitTechData& d) { EXPECT_EQ(d.steamEngineKind, 0); }},
        {"device kind", with([](RawShip& r) { r.deviceKind = 45; }), "\"device kind\" is above 37",
         [](const unitTechData& d) { EXPECT_EQ(d.devices[0].kind, 38); }},
        {"device index", with([](RawShip& r) { r.deviceIndex = -9; }), "\"device index\" is negative",
         [](const unitTechData& d) { EXPECT_EQ(d.devices[0].index, -1); }},
        {"compartment", with([](RawShip& r) { r.compartmentKind = 33; }), "\"device compartment kind\"",
         [](const unitTechData& d) { EXPECT_EQ(d.devices[0].compartmentKind, 20); }},
        {"weapon id", with([](RawShip& r) { r.weaponId = -4; }), "\"mount weapon id\" is negative",
         [](const unitTechData& d) {
             // The mount with weapon id −4 is refused. The always-good second mount becomes
             // mounts[0].
             EXPECT_EQ(d.mountCount, 1);
             EXPECT_EQ(d.mounts[0].weaponId, 9);
         }},
        {"ratings", with([](RawShip& r) { r.ratings = -20; }), "\"ratings\" is negative",
         [](const unitTechData& d) { EXPECT_EQ(d.ratings, 0); }},
        {"length", with([](RawShip& r) { r.length = NAN; }), "\"length\" is not a finite number",
         [](const unitTechData& d) {
             EXPECT_EQ(d.length, 0.0f);
             // halfLength still comes out finite at 2.5 when length is NaN and zeroed.
             EXPECT_FLOAT_EQ(d.halfLength, 2.5f);
         }},
    };
    for (const Case& c : cases) {
        shipstest::writeDataFile("damaged.dtx", rawDtx(c.ship));
        const std::size_t mark = shipstest::logMark();
        unitTechData d;
        // Out-of-range values are replaced and logged, so the load as a whole still succeeds.
        EXPECT_TRUE(d.LoadData("damaged")) << c.what;
        const std::string log = shipstest::logSince(mark);
        // Messages take the form "damaged.dtx: field …". The whole log is printed when the
        // fragment is missing.
        EXPECT_NE(log.find("damaged.dtx: field " + std::string(c.logged)), std::string::npos)
            << c.what << "\n"
            << log;
        c.check(d);
    }
}
