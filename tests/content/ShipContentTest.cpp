// The catalogues and ship types of the built main folder read back with the values of their JSON
// sources, refer only to records that exist, and cover the data set the game is meant to have.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "common/core/cSysFiles.h"
#include "common/core/coreUtils.h"
#include "common/core/userSettings.h"
#include "common/ships/libDevice.h"
#include "common/ships/libWeapons.h"
#include "common/ships/unitTechData.h"
#include "platform/base/CodePage.h"
#include "platform/base/Paths.h"
#include "tests/support/TestSupport.h"

using json = nlohmann::json;

namespace {

// The built main folder the catalogues and .dtx files are read from.
const std::string kMain = TESSARIN_MAIN_DIR;
// JSON sources the built data was generated from.
const std::string kSource = std::string(TESSARIN_SOURCE_DIR) + "content/data/";

json source(const std::string& name) {
    return json::parse(testsupport::readWholeFile(kSource + name));
}

// JSON text is UTF-8, and records hold code page 1251, so expectations are converted before
// comparison.
std::string cp(const json& utf8) {
    return plat::utf8ToCp1251(utf8.get<std::string>());
}

// Degrees to radians, in float to match the record fields.
constexpr float kDeg = 0.017453292f;

// Compares the four prologue texts of a record in both languages.
template <class Rec> void expectTexts(const Rec& rec, const json& src, bool weaponPatch = false) {
    for (const char* key : {"name", "shortName", "description"}) {
        const auto& got = key[0] == 'n' ? rec.names : key[0] == 's' ? rec.shortNames : rec.descriptions;
        ASSERT_EQ(got.size(), 2u) << key;
        for (int l = 0; l < 2; ++l) {
            std::string want = src.contains(key) ? cp(src[key][l]) : std::string();
            // With weaponPatch, language 1 names and short names expect "мм" replaced by "mm", and
            // "пулемет" replaced by "machine gun" in names or "mg" in short names. Descriptions
            // are never patched.
            if (weaponPatch && l == 1 && key[0] != 'd') {
                replaceInString(want, plat::utf8ToCp1251("мм").c_str(), "mm");
                replaceInString(want, plat::utf8ToCp1251("пулемет").c_str(),
                                key[0] == 'n' ? "machine gun" : "mg");
            }
            EXPECT_EQ(got[std::size_t(l)], want) << key << " id " << src["id"];
        }
    }
}

// Construction points the global data folder at the main folder and loads both catalogues. A load
// failure is only an EXPECT.
struct Catalogues {
    libWeapons weapons;
    libDevice devices;
    Catalogues() {
        sysFiles.dataFolder = kMain + "data/";
        EXPECT_TRUE(weapons.LoadData());
        EXPECT_TRUE(devices.LoadDevices());
    }
};

// The function-local static is built on the first call and shared by every test that calls it, so
// the catalogues load once per test program.
Catalogues& catalogues() {
    static Catalogues c;
    return c;
}

// Every ship type of the main folder, with its devices of two kinds each in index order; neither list
// may be empty.
template <class Check> void forEachTypeWithDevices(int kindA, int kindB, Check&& check) {
    sysFiles.dataFolder = kMain + "data/";
    std::vector<std::string> files;
    ASSERT_GT(listSubfolders(sysFiles.dataFolder, "*.dtx", files), 0);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        unitTechData d;
        ASSERT_TRUE(d.LoadData(file.substr(0, file.size() - 4)));
        std::vector<const unitTechDevice*> a, b;
        for (std::size_t i = 0; i < d.deviceCount; ++i) {
            const unitTechDevice& v = d.devices[i];
            if (v.kind != kindA && v.kind != kindB) continue;
            auto& list = v.kind == kindA ? a : b;
            // A device's index must equal its position in its kind's list. For example, indices 0,
            // 1, 2 pass and 0, 2 fail at the second. This lets check use a device index as a
            // subscript into a or b.
            ASSERT_EQ(v.index, int(list.size())) << "devices of a kind are numbered in order";
            list.push_back(&v);
        }
        // When kindA equals kindB every device goes into a, so b is empty and this fails.
        ASSERT_FALSE(a.empty());
        ASSERT_FALSE(b.empty());
        // The lists point into d, which is rebuilt for every file, so check must not keep them
        // past this call.
        check(a, b);
    }
}

} // namespace

TEST(ContentCatalogues, ReadBackAsTheirSources) {
    Catalogues& c = catalogues();
    const json shells = source("catalogues/shells.json")["shells"];
    // Equal counts plus a lookup for each source id show both sides hold the same ids, provided
    // the source ids are distinct.
    ASSERT_EQ(c.weapons.shells.size(), shells.size());
    for (const json& s : shells) {
        const shellRec& r = c.weapons.getShell(s["id"].get<std::uint32_t>());
        // getShell looks up by id, and comparing the record's own id catches a lookup that
        // returned some other record.
        ASSERT_EQ(r.id, s["id"].get<int>());
        expectTexts(r, s);
        EXPECT_EQ(r.kind, s["kind"].get<int>());
        EXPECT_FLOAT_EQ(r.calibre, s["calibre"].get<float>());
        EXPECT_FLOAT_EQ(r.weight, s["weight"].get<float>());
        // An absent optional key expects 0.
        EXPECT_EQ(r.explosiveKind, s.value("explosiveKind", 0));
        EXPECT_FLOAT_EQ(r.charge, s.value("charge", 0.0f));
        // Only shells of kind 9 have run data. firstRun[0] is scaled by 185.2 and secondRun[1] by
        // 0.5144445.
        if (r.kind == 9) {
            EXPECT_FLOAT_EQ(r.firstRunRange, s["firstRun"][0].get<float>() * 185.2f);
            EXPECT_FLOAT_EQ(r.secondRunSpeed, s["secondRun"][1].get<float>() * 0.5144445f);
        }
        EXPECT_GT(r.areaPerWeight, 0.0f);
    }
    const json barrels = source("catalogues/barrels.json")["barrels"];
    ASSERT_EQ(c.weapons.barrels.size(), barrels.size());
    for (const json& b : barrels) {
        const barrelRec& r = c.weapons.getBarrel(b["id"].get<std::uint32_t>());
        ASSERT_EQ(r.id, b["id"].get<int>());
        expectTexts(r, b);
        EXPECT_FLOAT_EQ(r.calibre, b["calibre"].get<float>());
        EXPECT_FLOAT_EQ(r.muzzleVelocity, b["muzzleVelocity"].get<float>());
        EXPECT_FLOAT_EQ(r.barrelLengthFigure, b.value("lengthFigure", 0.0f));
        // The usable shell list must equal the source in order, and every id on it must exist in
        // the shell catalogue.
        EXPECT_EQ(r.usableShells, b["shells"].get<std::vector<std::int32_t>>());
        for (std::int32_t id : r.usableShells)
            EXPECT_EQ(c.weapons.shells.count(std::uint32_t(id)), 1u) << id;
    }
    const json weapons = source("catalogues/weapons.json")["weapons"];
    ASSERT_EQ(c.weapons.weapons.size(), weapons.size());
    for (const json& w : weapons) {
        const weaponRec& r = c.weapons.getWeapon(w["id"].get<std::uint32_t>());
        ASSERT_EQ(r.id, w["id"].get<int>());
        expectTexts(r, w, true);
        EXPECT_EQ(r.kind, w["kind"].get<int>());
        EXPECT_EQ(r.nationId, w.value("nation", 0));
        EXPECT_EQ(r.mountKind, w.value("mountKind", 0));
        // The source range in kilometres must read back as that figure times 1000.
        EXPECT_DOUBLE_EQ(r.range, w["rangeKm"].get<double>() * 1000.0);
        EXPECT_EQ(r.barrelId, w["barrel"].get<int>());
        // An absent "barrels" expects one barrel position.
        EXPECT_EQ(r.barrelPositions.size(), w.value("barrels", 1u));
        EXPECT_EQ(r.modelName, w.value("model", std::string("none")));
        if (w.contains("elevation")) {
            EXPECT_NEAR(r.maxElevation, w["elevation"]["max"].get<float>() * kDeg, 1e-6f);
        }
        // The first traverse limit is compared only for mounts that do not traverse freely.
        if (w.contains("traverse") && !w.value("freeTraverse", false)) {
            EXPECT_NEAR(r.firstTraverseLimit, w["traverse"]["limits"][0].get<float>() * kDeg, 1e-6f);
        }
        // The flag is 1 only when the source sets freeTraverse and also has a traverse block.
        // freeTraverse without traverse expects 0.
        EXPECT_EQ(r.freeTraverse, w.value("freeTraverse", false) && w.contains("traverse") ? 1 : 0);
        // Every weapon of the data set names a barrel with shells, so its gun factor is derived.
        ASSERT_EQ(c.weapons.barrels.count(std::uint32_t(r.barrelId)), 1u) << r.id;
        // The gun factor must be finite and at least 0.5.
        EXPECT_TRUE(std::isfinite(r.gunFactor) && r.gunFactor >= 0.5f) << r.id;
    }
    const json devices = source("catalogues/devices.json")["devices"];
    ASSERT_EQ(c.devices.records.size(), devices.size());
    for (const json& d : devices) {
        const deviceRec& r = c.devices.getDevice(d["id"].get<std::uint32_t>());
        ASSERT_EQ(r.id, d["id"].get<int>());
        expectTexts(r, d);
        EXPECT_EQ(r.kind, d["kind"].get<int>());
        // subKind is compared with a float default, so the source may give it as an integer or a
        // float.
        EXPECT_EQ(r.subKind, d.value("subKind", 0.0f));
        EXPECT_EQ(r.trailingByte, d.value("trailingByte", 0));
        EXPECT_EQ(r.modelName, d.value("model", std::string()));
    }
    // The barrels of the guns were derived from their weapons, never left infinite.
    for (const auto& [id, b] : c.weapons.barrels)
        EXPECT_TRUE(std::isfinite(b.velocityRatio)) << id;
}

TEST(ContentShips, EveryTypeReadsBackAsItsSource) {
    Catalogues& c = catalogues();
    const std::vector<std::string> files = plat::listFiles(kSource + "ships/", "*.json");
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        // The type name is the source file name without the five characters of ".json", and the
        // .dtx file must carry that name.
        const std::string type = file.substr(0, file.size() - 5);
        const json s = source("ships/" + file);
        unitTechData d;
        ASSERT_TRUE(d.LoadData(type));
        EXPECT_EQ(d.fileName, type + ".dtx");
        // Weights are compared exactly as doubles, with no tolerance.
        EXPECT_EQ(d.weight, s["weight"].get<double>());
        EXPECT_EQ(d.weightFull, s["weightFull"].get<double>());
        EXPECT_FLOAT_EQ(d.length, s["length"].get<float>());
        EXPECT_FLOAT_EQ(d.secondLength, s["secondLength"].get<float>());
        EXPECT_FLOAT_EQ(d.beam, s["beam"].get<float>());
        EXPECT_FLOAT_EQ(d.draught, s["draught"].get<float>());
        EXPECT_FLOAT_EQ(d.height, s["height"].get<float>());
        EXPECT_EQ(d.nationId, s["nation"].get<int>());
        EXPECT_EQ(d.shipType, s["type"].get<int>());
        EXPECT_EQ(d.modelName, s["model"].get<std::string>());
        EXPECT_EQ(d.officers, s["officers"].get<int>());
        EXPECT_EQ(d.ratings, s["ratings"].get<int>());
        for (int l = 0; l < 2; ++l) {
            EXPECT_EQ(d.classNames[std::size_t(l)], cp(s["className"][l]));
            EXPECT_EQ(d.descriptions[std::size_t(l)], cp(s["description"][l]));
        }
        ASSERT_EQ(d.shipNames.size(), s["ships"].size());
        for (std::size_t i = 0; i < d.shipNames.size(); ++i)
            for (int l = 0; l < 2; ++l)
                EXPECT_EQ(d.shipNames[i][std::size_t(l)], cp(s["ships"][i][l]));
        // Each paint variant is named in both languages.
        ASSERT_EQ(d.variantCount, s["paintVariants"].size());
        // variantName reads the global uiLanguage, so it is switched for each language and
        // restored afterwards.
        const std::uint8_t language = uiLanguage;
        for (std::size_t i = 0; i < d.variantCount; ++i)
            for (int l = 0; l < 2; ++l) {
                uiLanguage = std::uint8_t(l);
                EXPECT_EQ(d.variantName(int(i)), cp(s["paintVariants"][i]["name"][l]));
            }
        uiLanguage = language;
        const json& m = s["machinery"];
        // Speeds are scaled by 0.5144445 and compared within 1e-4. Absent second speeds expect 0,
        // which the signed checks below then fail.
        EXPECT_NEAR(d.aheadSpeed1, m["aheadSpeed"].get<float>() * 0.5144445f, 1e-4f);
        EXPECT_NEAR(d.asternSpeed1, m["asternSpeed"].get<float>() * 0.5144445f, 1e-4f);
        EXPECT_NEAR(d.aheadSpeed2, m.value("aheadSpeed2", 0.0f) * 0.5144445f, 1e-4f);
        EXPECT_NEAR(d.asternSpeed2, m.value("asternSpeed2", 0.0f) * 0.5144445f, 1e-4f);
        // Every type has reversing engines (the second drive): without it the ship cannot go astern and
        // its funnels never smoke. Speeds are signed: astern below 0 and slower than ahead.
        EXPECT_EQ(d.secondDrive, 1);
        // Both drives are checked. Ahead 9 with astern -4 passes, and astern -10 fails because 10
        // is not below 9.
        for (const auto& [ahead, astern] :
             {std::pair{d.aheadSpeed1, d.asternSpeed1}, {d.aheadSpeed2, d.asternSpeed2}}) {
            EXPECT_GT(ahead, 0.0f);
            EXPECT_LT(astern, 0.0f);
            EXPECT_LT(-astern, ahead);
        }
        // Shaft rpm is scaled by 0.05235988, so 120 reads back as about 6.283, within 1e-3.
        EXPECT_NEAR(d.rateF, m["shaftRpm"].get<float>() * 0.05235988f, 1e-3f);
        EXPECT_EQ(d.boilerKind, m["boilerKind"].get<int>());
        EXPECT_EQ(d.steamEngineKind, m["steamEngineKind"].get<int>());
        EXPECT_FLOAT_EQ(d.secondCoefficient, m["secondCoefficient"].get<float>());
        EXPECT_FLOAT_EQ(d.variableLoad, m["variableLoad"].get<float>());
        // The hull coefficients the physics reads agree with the displacement on the waterline figures:
        // block coefficient A = tonnes / 1.025 / (L x B x T), prismatic B = A / midship section >= A.
        EXPECT_FLOAT_EQ(d.hullValueA, m["hullValueA"].get<float>());
        // The block coefficient comes from the displacement. For example, 10000 t on 120 × 20 × 7
        // gives 10000 / 1.025 / 16800 ≈ 0.581, so hullValueA must lie within 10 % of it, roughly
        // 0.523 to 0.639.
        const double block = d.weight / 1.025 / (double(d.secondLength) * d.beam * d.draught);
        EXPECT_NEAR(d.hullValueA / block, 1.0, 0.1) << "block coefficient from the displacement " << block;
        EXPECT_GE(d.hullValueB, d.hullValueA) << "prismatic coefficient below the block coefficient";

        ASSERT_EQ(d.compartmentCount, s["compartments"].size());
        // The (kind, index) pair of each compartment, used to check that devices and magazines
        // refer to rooms that exist.
        std::set<std::pair<int, int>> rooms;
        for (std::size_t i = 0; i < d.compartmentCount; ++i) {
            EXPECT_EQ(d.compartments[i].kind, s["compartments"][i][0].get<int>());
            EXPECT_EQ(d.compartments[i].index, s["compartments"][i][1].get<int>());
            rooms.insert({d.compartments[i].kind, d.compartments[i].index});
        }
        ASSERT_EQ(d.deviceCount, s["devices"].size());
        for (std::size_t i = 0; i < d.deviceCount; ++i) {
            const json& sd = s["devices"][i];
            const unitTechDevice& v = d.devices[i];
            EXPECT_EQ(v.kind, sd["kind"].get<int>());
            EXPECT_EQ(v.index, sd["index"].get<int>());
            EXPECT_EQ(v.compartmentKind, sd["compartment"][0].get<int>());
            EXPECT_EQ(v.compartmentIndex, sd["compartment"][1].get<int>());
            EXPECT_EQ(v.flag, sd.value("flag", 0));
            EXPECT_FLOAT_EQ(v.value, sd.value("value", 0.0f));
            for (int a = 0; a < 3; ++a)
                EXPECT_FLOAT_EQ(v.position[a], sd["position"][a].get<float>());
            // A device without "links" expects no first links.
            const json links = sd.value("links", json::array());
            ASSERT_EQ(v.firstLinkCount, links.size());
            for (std::size_t k = 0; k < links.size(); ++k) {
                EXPECT_EQ(v.firstLinks[k].kind, links[k][0].get<int>());
                EXPECT_EQ(v.firstLinks[k].index, links[k][1].get<int>());
            }
            // Second links are only counted here. Their contents are checked by the bunker and
            // funnel tests.
            EXPECT_EQ(v.secondLinkCount, sd.value("links2", json::array()).size());
            // Devices sit in rooms of the ship (20 is the open deck).
            if (v.compartmentKind != 20) {
                EXPECT_EQ(rooms.count({v.compartmentKind, v.compartmentIndex}), 1u) << "device " << i;
            }
            // Catalogue devices name a record of the device catalogue.
            if (v.kind == 15 || v.kind == 16 || v.kind == 18 || v.kind == 19 || v.kind == 23 ||
                v.kind == 34 || v.kind == 35) {
                // For these kinds the device value holds a catalogue id. It is truncated to an
                // integer, and the record found must carry that same id.
                EXPECT_EQ(c.devices.getDevice(std::uint32_t(v.value)).id, int(v.value)) << "device " << i;
            }
        }
        ASSERT_EQ(d.mountCount, s["mounts"].size());
        for (std::size_t i = 0; i < d.mountCount; ++i) {
            const json& sm = s["mounts"][i];
            const unitTechMount& mt = d.mounts[i];
            EXPECT_EQ(mt.weaponId, sm["weapon"].get<int>());
            for (int a = 0; a < 3; ++a)
                EXPECT_FLOAT_EQ(mt.position[a], sm["position"][a].get<float>());
            EXPECT_FLOAT_EQ(mt.bearing, sm.value("bearing", 0.0f));
            EXPECT_FLOAT_EQ(mt.firstSector[1], sm["sector"][1].get<float>());
            EXPECT_EQ(mt.mountClass, sm.value("class", 0));
            EXPECT_EQ(mt.magazineKind, sm["magazine"][0].get<int>());
            EXPECT_EQ(mt.magazineIndex, sm["magazine"][1].get<int>());
            // Unlike devices, a magazine has no open-deck exception: it must be one of the ship's
            // compartments.
            EXPECT_EQ(rooms.count({mt.magazineKind, mt.magazineIndex}), 1u) << "mount " << i;
            ASSERT_EQ(mt.loadCount, sm["loads"].size());
            // find is used instead of getWeapon, so a mount naming a missing weapon fails here
            // before its barrel is read.
            const auto weapon = c.weapons.weapons.find(std::uint32_t(mt.weaponId));
            ASSERT_NE(weapon, c.weapons.weapons.end()) << "mount " << i;
            const barrelRec& barrel = c.weapons.getBarrel(std::uint32_t(weapon->second.barrelId));
            for (std::size_t l = 0; l < mt.loadCount; ++l) {
                EXPECT_EQ(mt.shellIds[l], sm["loads"][l][0].get<int>());
                EXPECT_EQ(mt.shellCounts[l], sm["loads"][l][1].get<int>());
                // Loads are shells the mount's barrel can fire.
                EXPECT_NE(std::find(barrel.usableShells.begin(), barrel.usableShells.end(), mt.shellIds[l]),
                          barrel.usableShells.end())
                    << "mount " << i << " shell " << mt.shellIds[l];
            }
        }
    }
}

// Each boiler room draws from the wing bunkers beside it: every boiler from the bunker nearest it along the
// hull, and every bunker feeds some boiler, or its coal is never burnt and the ship loses steam with coal
// aboard.
TEST(ContentShips, EveryBunkerFeedsABoilerAndEveryBoilerDrawsFromTheBunkersBesideIt) {
    // Boilers are devices of kind 2 and bunkers of kind 13. Both lists are indexed by device
    // index, as forEachTypeWithDevices guarantees.
    forEachTypeWithDevices(2, 13, [](const auto& boilers, const auto& bunkers) {
        // drawnBy[bunker] = the boilers drawing from it.
        std::vector<std::set<int>> drawnBy(bunkers.size());
        for (const unitTechDevice* b : boilers) {
            // The nearest bunker is chosen by distance along position[2], and ties keep the lower
            // index. For example, a boiler at 10 with bunkers at 4, 12 and 16 gets bunker 1, at a
            // distance of 2.
            int nearest = 0;
            for (std::size_t k = 1; k < bunkers.size(); ++k)
                if (std::fabs(bunkers[k]->position[2] - b->position[2]) <
                    std::fabs(bunkers[std::size_t(nearest)]->position[2] - b->position[2]))
                    nearest = int(k);
            std::set<int> drawsFrom;
            for (std::size_t k = 0; k < b->firstLinkCount; ++k) {
                const unitTechLink& l = b->firstLinks[k];
                // Only links of kind 13 are bunker links. An index out of range ends the check of
                // this type, because an ASSERT in the lambda only returns from the lambda.
                if (l.kind != 13) continue;
                ASSERT_GE(l.index, 0) << "boiler " << b->index;
                ASSERT_LT(std::size_t(l.index), bunkers.size()) << "boiler " << b->index;
                drawsFrom.insert(l.index);
                drawnBy[std::size_t(l.index)].insert(b->index);
            }
            EXPECT_FALSE(drawsFrom.empty()) << "boiler " << b->index << " draws from no bunker";
            EXPECT_EQ(drawsFrom.count(nearest), 1u)
                << "boiler " << b->index << " passes over bunker " << nearest << " beside it";
        }
        for (const unitTechDevice* k : bunkers) {
            EXPECT_FALSE(drawnBy[std::size_t(k->index)].empty())
                << "no boiler draws from bunker " << k->index;
            // The bunker's own boiler list names the same boilers.
            std::set<int> listed;
            // The bunker's kind-2 second links are collected into a set, so a boiler listed twice
            // is not caught here.
            for (std::size_t i = 0; i < k->secondLinkCount; ++i)
                if (k->secondLinks[i].kind == 2) listed.insert(k->secondLinks[i].index);
            EXPECT_EQ(listed, drawnBy[std::size_t(k->index)]) << "bunker " << k->index;
        }
    });
}

// A funnel smokes with the coal of the boilers on its list, so the list names exactly the boilers whose
// own funnel link leads to it: a boiler on two lists would smoke from both funnels.
TEST(ContentShips, EveryFunnelListsExactlyTheBoilersLinkedToIt) {
    // Boilers are devices of kind 2 and funnels of kind 21.
    forEachTypeWithDevices(2, 21, [](const auto& boilers, const auto& funnels) {
        // feeding[funnel] = the boilers whose funnel link names it.
        std::vector<std::set<int>> feeding(funnels.size());
        for (const unitTechDevice* b : boilers) {
            std::vector<int> own;
            for (std::size_t k = 0; k < b->firstLinkCount; ++k)
                if (b->firstLinks[k].kind == 21) own.push_back(b->firstLinks[k].index);
            // Each boiler must have exactly one funnel link. None or two stops the check of this
            // type.
            ASSERT_EQ(own.size(), 1u) << "boiler " << b->index << " links one funnel";
            ASSERT_GE(own[0], 0) << "boiler " << b->index;
            ASSERT_LT(std::size_t(own[0]), funnels.size()) << "boiler " << b->index;
            feeding[std::size_t(own[0])].insert(b->index);
        }
        for (const unitTechDevice* f : funnels) {
            std::vector<int> listed;
            for (std::size_t i = 0; i < f->secondLinkCount; ++i)
                if (f->secondLinks[i].kind == 2) listed.push_back(f->secondLinks[i].index);
            const std::set<int> unique(listed.begin(), listed.end());
            // The set would hide a boiler listed twice, so its size is compared with the raw list
            // first.
            EXPECT_EQ(unique.size(), listed.size()) << "funnel " << f->index << " lists a boiler twice";
            EXPECT_EQ(unique, feeding[std::size_t(f->index)]) << "funnel " << f->index;
        }
    });
}

TEST(ContentShips, ListDescribesEveryTypeInBothLanguages) {
    sysFiles.dataFolder = kMain + "data/";
    std::vector<std::string> files;
    ASSERT_GT(listSubfolders(sysFiles.dataFolder, "*.dtx", files), 0);
    std::set<int> types, nations;
    // The UI language is process-wide and LoadInfo reads the language it is set to, so it is saved
    // here and restored after the loop.
    const std::uint8_t saved = uiLanguage;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        // Each type is loaded once per language, so its texts must be present in both.
        for (std::uint8_t language : {0, 1}) {
            uiLanguage = language;
            unitTechData d;
            ASSERT_TRUE(d.LoadInfo(file.substr(0, file.size() - 4)));
            EXPECT_FALSE(d.className().empty());
            // A description must be longer than 40 bytes, so a placeholder text fails.
            EXPECT_GT(d.description().size(), 40u);
            EXPECT_FALSE(d.typeName.empty());
            EXPECT_FALSE(d.shipNames.empty());
            EXPECT_FALSE(d.shipName(0).empty());
            // A nation id of 0 fails.
            EXPECT_NE(d.nationId, 0);
            types.insert(d.shipType);
            nations.insert(d.nationId);
        }
    }
    uiLanguage = saved;
    // The data set: at least sixteen types of at least three navies, and every ship type of the names.
    EXPECT_GE(files.size(), 16u);
    EXPECT_GE(nations.size(), 3u);
    // Each ship type from 1 to 12 must appear in at least one loaded file.
    for (int t = 1; t <= 12; ++t)
        EXPECT_EQ(types.count(t), 1u) << "ship type " << t;
}
