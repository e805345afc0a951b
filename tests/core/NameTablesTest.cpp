// The name tables in both languages, their coefficients and name-to-id lookups.
#include "common/core/nameTables.h"
#include "common/core/userSettings.h"
#include "platform/base/CodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sets the UI language for one test and restores it afterwards.
class LanguageScope {
public:
    // Saves the current uiLanguage and casts the int to its type. The destructor puts the saved
    // value back at the end of the block, so a language set for one block never leaks into the
    // next.
    explicit LanguageScope(int language) : saved(uiLanguage) { uiLanguage = decltype(uiLanguage)(language); }
    ~LanguageScope() { uiLanguage = saved; }

private:
    decltype(uiLanguage) saved;
};

// The tables hold CP1251 text; converting it to UTF-8 lets it compare with the literals in this
// source.
std::string utf8(const char* cp1251) { return plat::cp1251ToUtf8(cp1251); }

using NameFn = const char* (*)(const u8&);

// One lookup with its expected English and Russian results; fn takes the id by reference, as the
// table getters do.
struct NameCase {
    NameFn fn;
    int id;
    const char* en;
    const char* ru;
};

// Ids past the listed entries pin each table's fallback. Some give an "undefined" entry, armor
// make 99 and rangefinder 9 give the same text as id 0, and ship type 13 gives an empty string.
const NameCase kNames[] = {
    {getArmorKindName, 6, "turttle deck", "карапас"},
    {getArmorKindName, 14, "undefined", "неуст."},
    {getArmorMakeName, 7, "krupp", "крупп"},
    {getArmorMakeName, 0, "simple iron", "неуст."},
    {getArmorMakeName, 99, "simple iron", "неуст."},
    {getBoilerKindName, 5, "Nrmn", "Нрн"},
    {getBoilerKindName, 10, "loc", "Лкм"},
    {getNationName, 3, "Great Britain", "Великобритания"},
    {getNationName, 200, "undefined", "неизвестно"},
    {getNationAbbrev, 11, "a-h", "а-венг."},
    {getDeviceKindName, 37, "poop", "полуют"},
    {getDeviceKindName, 38, "undefined", "неуст."},
    {getFuelKindName, 1, "cardiff", "уголь"},
    {getFuelKindName, 200, "peat", "торф"},
    {getRangefinderKindName, 0, "ручное", "ручное"},
    {getRangefinderKindName, 4, "Barr & Stroud FQ2", "Барр-Струд FQ2"},
    {getRangefinderKindName, 9, "ручное", "ручное"},
    {getCompartmentKindName, 19, "cabin", "помещение"},
    {getCompartmentKindName, 20, "undefined", "неуст."},
    {getShipTypeName, 4, "coastal ironclad", "броненосец береговой обороны"},
    {getShipTypeName, 13, "", ""},
    {getShipTypeAbbrev, 7, "CRaux", "вспКР"},
    {getSteamEngineKindName, 5, "VTE", "ВТР"},
    {getSteamEngineKindName, 9, "H", "Г"},
};

} // namespace

TEST(NameTables, NamesFollowTheLanguage) {
    for (const auto& c : kNames) {
        const u8 id = u8(c.id);
        {
            // Language 1 selects the English texts and 0 the Russian ones, as the pairs show.
            LanguageScope english(1);
            EXPECT_EQ(utf8(c.fn(id)), c.en) << "id " << c.id;
        }
        {
            LanguageScope russian(0);
            EXPECT_EQ(utf8(c.fn(id)), c.ru) << "id " << c.id;
        }
    }
}

TEST(NameTables, Coefficients) {
    struct Case {
        // The coefficient getters share the id type and return float. The high ids 250, 200 and 77
        // pin what those tables return there.
        float (*fn)(const u8&);
        int id;
        float value;
    };
    const Case cases[] = {
        {getBoilerBlastFactor, 0, 0.6f},  {getBoilerBlastFactor, 3, 0.85f}, {getTechKindFactor, 5, 2.0f},
        {getTechKindFactor, 1, 0.33333334f}, {getTechKindFactor, 250, 1.0f}, {getFuelHeatValue, 200, 8.1f},
        {getFuelFactor, 200, 5.0f},       {getFuelHeatValue, 6, 42.7f},     {getRangefinderError, 5, 0.005f},
        {getRangefinderRange, 3, 16668.0f}, {getRangefinderRange, 77, 1852.0f},
    };
    // EXPECT_FLOAT_EQ allows a difference of a few ulps, so table values computed at run time
    // still match.
    for (const auto& c : cases) EXPECT_FLOAT_EQ(c.fn(u8(c.id)), c.value) << "id " << c.id;
    EXPECT_TRUE(isStructureDeviceKind(u8{21}));
    EXPECT_FALSE(isStructureDeviceKind(u8{22}));
    EXPECT_FALSE(isStructureDeviceKind(u8{200}));
    EXPECT_EQ(getShipTypeFlags(u8{10}), 2);
    EXPECT_EQ(getShipTypeFlags(u8{3}), 176);
    EXPECT_EQ(getShipTypeFlags(u8{0}), 0);
}

TEST(NameTables, NameToIdUsesTheCurrentLanguagesList) {
    // Names given to the id lookups must be CP1251, the encoding the tables hold.
    const std::string england = plat::utf8ToCp1251("Англия");
    const std::string britain = plat::utf8ToCp1251("Великобритания");
    const std::string destroyerRu = plat::utf8ToCp1251("контрминоносец");
    {
        LanguageScope russian(0);
        // In Russian only the current language's id list is searched, and 0 means no match. The
        // name table's own text for nation 3 is not found, an English name is not found, and a
        // different spelling gives 3.
        EXPECT_EQ(getNationId(england.c_str()), 3);
        EXPECT_EQ(getNationId(britain.c_str()), 0);
        EXPECT_EQ(getNationId("Japan"), 0);
        EXPECT_EQ(getShipTypeId(destroyerRu.c_str()), 9);
        EXPECT_EQ(getShipTypeId("destroyer"), 0);
    }
    {
        LanguageScope english(1);
        EXPECT_EQ(getNationId("Japan"), 2);
        EXPECT_EQ(getNationId("japan"), 0); // exact comparison
        EXPECT_EQ(getShipTypeId("torpedo boat"), 10);
        // A null name gives 0, the same as an unknown name.
        EXPECT_EQ(getNationId(nullptr), 0);
    }
}

TEST(NameTables, FlagsByNameDoNotDependOnTheLanguage) {
    const std::string torpedoRu = plat::utf8ToCp1251("миноносец");
    const std::string squadronDestroyerRu = plat::utf8ToCp1251("эскадренный миноносец");
    for (int language : {0, 1}) {
        // The result does not change with the language: English and Russian names are both
        // recognised in either. The English key is written without the space that getShipTypeId
        // needs.
        LanguageScope scope(language);
        EXPECT_EQ(getShipTypeFlagsByName("torpedoboat"), 2);
        EXPECT_EQ(getShipTypeFlagsByName("torpedo boat"), 0);
        EXPECT_EQ(getShipTypeFlagsByName(torpedoRu.c_str()), 2);
        EXPECT_EQ(getShipTypeFlagsByName(squadronDestroyerRu.c_str()), 18);
        EXPECT_EQ(getShipTypeFlagsByName("belted cruiser"), 176);
        EXPECT_EQ(getShipTypeFlagsByName("battleship"), 0);
    }
}
