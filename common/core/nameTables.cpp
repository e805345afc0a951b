// The name tables: English and Russian forms side by side; Russian is written here in UTF-8 and
// converted to CP1251 once, on the first use of each table.
#include "common/core/nameTables.h"

#include "common/core/userSettings.h"
#include "platform/base/CodePage.h"

#include <cstring>
#include <string>

namespace {

// Holds the English text as given and a CP1251 copy of the Russian, made when the entry is built;
// the tables are function-local statics, so each is converted on its first call and the returned
// pointers stay valid for the rest of the run.
struct Name {
    Name(const char* en, const char* ruUtf8) : en(en), ru(plat::utf8ToCp1251(ruUtf8)) {}
    const char* en;
    std::string ru;
};

// Any non-zero language selects English, so Russian is language 0.
bool english() { return uiLanguage != 0; }

const char* pick(const Name& n) { return english() ? n.en : n.ru.c_str(); }

// Looks an id up in a name table and falls back to the given entry for ids past its end: armour
// kind 14, in a table of 14, gives the undefined name.
template <size_t N> const char* pickOr(const Name (&table)[N], unsigned id, const Name& other) {
    return id < N ? pick(table[id]) : pick(other);
}

// Index of a name in the current language's column of a table; -1 when absent.
template <size_t N> int findName(const Name (&table)[N], const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < N; ++i)
        if (std::strcmp(pick(table[i]), name) == 0) return int(i);
    return -1;
}

// One shared entry for out-of-range armour, device and compartment kinds, built on first use like
// the tables.
const Name& undefinedKind() {
    static const Name n("undefined", "неуст.");
    return n;
}

} // namespace

const char* getArmorKindName(const u8& kind) {
    static const Name table[] = {
        {"armor", "броня"},           {"belt", "бронепояс"},     {"traverse", "траверз"},
        {"partition", "перегородка"}, {"deck", "бронепалуба"},   {"slant deck", "скос"},
        {"turttle deck", "карапас"},  {"glacis", "гласис"},      {"casemate", "каземат"},
        {"conning tower", "боевая рубка"}, {"barbette", "барбет"}, {"bulkhead", "п/т защита"},
        {"shield", "бронещит"},       {"turret", "броня башни"},
    };
    return pickOr(table, kind, undefinedKind());
}

const char* getArmorMakeName(const u8& kind) {
    static const Name table[] = {
        {"simple iron", "неуст."}, {"rolled", "катаная"},   {"forged", "кованая"},
        {"sandwich", "сэндвич"},   {"compound", "компаунд"}, {"steelnickel", "никель"},
        {"harvey", "гарвей"},      {"krupp", "крупп"},
    };
    // Makes past the end of the table fall back to its first entry rather than to the undefined
    // name.
    return pickOr(table, kind, table[0]);
}

namespace {
// All three boiler getters go through one bounds-checked lookup, so the name and both coefficients
// always come from the same entry.
struct BoilerKind {
    Name name;
    float blast;
    float raise;
};

const BoilerKind& boilerKind(u8 kind) {
    static const BoilerKind table[] = {
        {{"loc", "Лкм"}, 0.6f, 1.0f},           {{"Cyl", "Цлд"}, 0.65f, 0.33333334f},
        {{"dbCyl", "двЦ"}, 0.6f, 0.33333334f}, {{"Blwl", "Блв"}, 0.85f, 1.6666666f},
        {{"Thrn", "Трн"}, 0.85f, 1.5384616f},  {{"Nrmn", "Нрн"}, 0.95f, 2.0f},
        {{"Schl", "Шлц"}, 0.95f, 1.5384616f},  {{"Ncls", "Нкс"}, 1.0f, 1.2987013f},
        {{"Yarr", "Ярр"}, 1.0f, 1.5384616f},   {{"Mybr", "Мбр"}, 1.0f, 1.4285715f},
    };
    // Kinds past the table give the first entry: kind 12 reports the same name, blast 0.6 and
    // raise 1.0 as kind 0.
    return kind < std::size(table) ? table[kind] : table[0];
}
} // namespace

const char* getBoilerKindName(const u8& kind) { return pick(boilerKind(kind).name); }
float getBoilerBlastFactor(const u8& kind) { return boilerKind(kind).blast; }
float getTechKindFactor(const u8& kind) { return boilerKind(kind).raise; }

namespace {
struct Nation {
    Name name;
    Name abbrev;
};

// Returns a reference to the array of 14, which nation() bounds-checks; entry 0 is the unknown
// nation and serves every id of 14 or more.
const Nation (&nations())[14] {
    static const Nation table[14] = {
        {{"undefined", "неизвестно"}, {"undf", "н/и"}},
        {{"Russia", "Россия"}, {"rus", "росс."}},
        {{"Japan", "Япония"}, {"jap", "яп."}},
        {{"Great Britain", "Великобритания"}, {"gb", "брит."}},
        {{"Germany", "Германия"}, {"ger", "герм."}},
        {{"France", "Франция"}, {"fr", "фр."}},
        {{"United States", "США"}, {"usa", "амер."}},
        {{"China", "Китай"}, {"chi", "кит."}},
        {{"Korea", "Корея"}, {"kor", "кор."}},
        {{"Italy", "Италия"}, {"it", "ит."}},
        {{"Spain", "Испания"}, {"sp", "исп."}},
        {{"Austro-Hungary", "Австро-Венгрия"}, {"a-h", "а-венг."}},
        {{"Netherlands", "Нидерланды"}, {"holl", "голл."}},
        {{"Turkey", "Турция"}, {"tur", "турц."}},
    };
    return table;
}

const Nation& nation(u8 id) { return id < 14 ? nations()[id] : nations()[0]; }
} // namespace

const char* getNationName(const u8& id) { return pick(nation(id).name); }
const char* getNationAbbrev(const u8& id) { return pick(nation(id).abbrev); }

u8 getNationId(const char* name) {
    // Null gives 0, the id of the unknown nation.
    if (!name) return 0;
    // The Russian list names Great Britain by its everyday name, not by the display name.
    static const Name russianLookup[] = {
        {"", "Россия"}, {"", "Япония"}, {"", "Англия"},  {"", "Германия"},  {"", "Франция"},
        {"", "США"},    {"", "Китай"},  {"", "Корея"},   {"", "Италия"},    {"", "Испания"},
        {"", "Австро-Венгрия"}, {"", "Нидерланды"}, {"", "Турция"},
    };
    // Id 0 is never matched, so a name found nowhere gives 0; the Russian list is shifted by one,
    // so id 3 is checked against russianLookup[2].
    for (u8 id = 1; id < 14; ++id) {
        // English compares the plain English literal, while Russian compares the converted CP1251
        // text, so the argument must be CP1251 as well.
        const char* candidate = english() ? nations()[id].name.en : russianLookup[id - 1].ru.c_str();
        if (std::strcmp(candidate, name) == 0) return id;
    }
    return 0;
}

namespace {
// The flag is what isStructureDeviceKind reports; construction, mast, funnel, every bridge and
// platform, deflector, house, forecastle and poop set it.
struct DeviceKind {
    Name name;
    bool structure;
};

// Unlike the other lookups, this returns null past the table and leaves the fallback to each
// caller.
const DeviceKind* deviceKind(u8 kind) {
    static const DeviceKind table[] = {
        {{"device", "устройство"}, false},        {{"construction", "конструкция"}, true},
        {{"boiler", "котел"}, false},              {{"steam engine", "машина"}, false},
        {{"propeller", "винт"}, false},            {{"dynamo", "динамо"}, false},
        {{"stear.engine", "рул.машинка"}, false},  {{"rudder", "руль"}, false},
        {{"mounting", "артустановка"}, false},     {{"barrel", "ствол"}, false},
        {{"t/tube base", "торп.аппарат"}, false},  {{"t/tube", "труба ТА"}, false},
        {{"ammo", "боезапас"}, false},             {{"fuel", "уголь"}, false},
        {{"r/telergaph", "р/телеграф"}, false},    {{"rudder post", "рул.пост"}, false},
        {{"r/f post", "д/мерн.пост"}, false},      {{"davit", "шлюпбалка"}, false},
        {{"boat", "шлюпка"}, false},               {{"launch", "катер"}, false},
        {{"mast", "мачта"}, true},                 {{"funnel", "дым.труба"}, true},
        {{"water pump", "вод.помпа"}, false},      {{"searchlight", "прожектор"}, false},
        {{"bridge", "мостик"}, true},              {{"fore bridge", "нос.мостик"}, true},
        {{"after bridge", "корм.мостик"}, true},   {{"middle bridge", "средн.мостик"}, true},
        {{"navig.bridge", "ход.мостик"}, true},    {{"s/l platform", "прожект.площадка"}, true},
        {{"compass platform", "компас.площадка"}, true}, {{"deflector", "вент.раструб"}, true},
        {{"house", "рубка"}, true},                {{"cooler", "холодильник"}, false},
        {{"e/telegraph", "маш/телеграф"}, false},  {{"compass", "компас"}, false},
        {{"forecastle", "полубак"}, true},         {{"poop", "полуют"}, true},
    };
    return kind < std::size(table) ? &table[kind] : nullptr;
}
} // namespace

const char* getDeviceKindName(const u8& kind) {
    const DeviceKind* k = deviceKind(kind);
    // Kinds past the 38 entries show the undefined name.
    return k ? pick(k->name) : pick(undefinedKind());
}

bool isStructureDeviceKind(const u8& kind) {
    const DeviceKind* k = deviceKind(kind);
    // Kinds past the table count as working devices, not structure.
    return k && k->structure;
}

namespace {
struct FuelKind {
    Name name;
    float heat;
    float factor;
};

const FuelKind& fuelKind(u8 kind) {
    static const FuelKind table[] = {
        {{"charcoal", "обычн.уголь"}, 29.3f, 4.0f},     {{"cardiff", "уголь"}, 36.0f, 3.0f},
        {{"bad charcoal", "плох.уголь"}, 22.0f, 4.5f},  {{"brown charcoal", "бур.уголь"}, 15.0f, 2.0f},
        {{"wood", "дрова"}, 10.0f, 3.0f},               {{"petrol", "нефть"}, 41.0f, 1.0f},
        {{"diesel", "дизтопливо"}, 42.7f, 0.3f},        {{"kerosene", "керосин"}, 43.0f, 0.3f},
        {{"gasoline", "бензин"}, 44.0f, 0.1f},          {{"peat", "торф"}, 8.1f, 5.0f},
    };
    // Unlike the other tables, kinds past the end fall back to the last entry, so kind 10 reports
    // the peat name, heat 8.1 and factor 5.0.
    return kind < std::size(table) ? table[kind] : table[std::size(table) - 1];
}
} // namespace

const char* getFuelKindName(const u8& kind) { return pick(fuelKind(kind).name); }
float getFuelHeatValue(const u8& kind) { return fuelKind(kind).heat; }
float getFuelFactor(const u8& kind) { return fuelKind(kind).factor; }

namespace {
struct RangefinderKind {
    Name name;
    float error;
    float range;
};

const RangefinderKind& rangefinderKind(u8 kind) {
    static const RangefinderKind table[] = {
        {{"ручное", "ручное"}, 0.3f, 1852.0f},
        {{"Lugol", "мкм Люжоля"}, 0.15f, 5556.0f},
        {{"Barr & Stroud FA1", "Барр-Струд FA1"}, 0.06f, 11112.0f},
        {{"Barr & Stroud FA2", "Барр-Струд FA2"}, 0.03f, 16668.0f},
        {{"Barr & Stroud FQ2", "Барр-Струд FQ2"}, 0.015f, 27780.0f},
        {{"horizontal based", "гориз.-базисный"}, 0.005f, 37040.0f},
    };
    // Kinds past the table give entry 0, the hand rangefinder, with error 0.3 and range 1852.
    return kind < std::size(table) ? table[kind] : table[0];
}
} // namespace

const char* getRangefinderKindName(const u8& kind) {
    // The address comparison catches kind 0 and every out-of-range kind, since both return the
    // same entry; its ru field is the CP1251 copy, while its English field holds the unconverted
    // UTF-8 literal.
    const RangefinderKind& k = rangefinderKind(kind);
    // The hand rangefinder keeps its Russian name in both languages.
    return &k == &rangefinderKind(0) ? k.name.ru.c_str() : pick(k.name);
}
float getRangefinderError(const u8& kind) { return rangefinderKind(kind).error; }
float getRangefinderRange(const u8& kind) { return rangefinderKind(kind).range; }

const char* getCompartmentKindName(const u8& kind) {
    static const Name table[] = {
        {"room", "отсек"},              {"machine room", "машин.отд."},  {"boiler room", "котельн.отд."},
        {"mach.-boil.room", "маш.-кот.отд."}, {"bunker", "уг.бункер"}, {"powder room", "арт.погреб"},
        {"mine cellar", "мин.погреб"},  {"tiller", "румп.отд."},         {"steering room", "отд.рул.м."},
        {"dynamo room", "отд.дин.м."},  {"battery", "батарея"},          {"casemate", "каземат"},
        {"under turret", "подбаш.отд."}, {"t/tube room", "отделение ТА"}, {"cofferdam", "коффердам"},
        {"forepeak", "форпик"},         {"afterpeak", "ахтерпик"},       {"forecastle", "полубак"},
        {"poop", "полуют"},             {"cabin", "помещение"},
    };
    // Kinds 20 and up show the undefined name.
    return pickOr(table, kind, undefinedKind());
}

namespace {
struct ShipType {
    Name name;
    Name abbrev;
    // Class flags, returned as they stand by getShipTypeFlags; several types share a value, as
    // battleship and ironclad both carry 160.
    u8 flags;
};

// Entry 0 is empty and serves as the fallback.
const ShipType (&shipTypes())[13] {
    static const ShipType table[13] = {
        {{"", ""}, {"", ""}, 0},
        {{"battleship", "эскадренный броненосец"}, {"BS", "ЭБР"}, 160},
        {{"ironclad", "броненосец"}, {"IC", "БР"}, 160},
        {{"belted cruiser", "броненосный крейсер"}, {"BCR", "БнКР"}, 176},
        {{"coastal ironclad", "броненосец береговой обороны"}, {"cBS", "ББО"}, 32},
        {{"protected cruiser", "бронепалубный крейсер"}, {"PCR", "бпКР"}, 48},
        {{"cruiser", "крейсер"}, {"CR", "КР"}, 48},
        {{"auxiliary cruiser", "вспомогательный крейсер"}, {"CRaux", "вспКР"}, 1},
        {{"cannon boat", "канонерская лодка"}, {"CB", "КЛ"}, 16},
        {{"destroyer", "контрминоносец"}, {"DD", "КМ"}, 18},
        {{"torpedo boat", "миноносец"}, {"TB", "М"}, 2},
        {{"minelayer", "минный заградитель"}, {"ML", "МЗ"}, 8},
        {{"freighter", "транспорт"}, {"FR", "ТР"}, 0},
    };
    return table;
}

// Types of 13 and more give the empty entry 0, so the name and abbreviation are empty and the
// flags 0.
const ShipType& shipType(u8 type) { return type < 13 ? shipTypes()[type] : shipTypes()[0]; }
} // namespace

const char* getShipTypeName(const u8& type) { return pick(shipType(type).name); }
const char* getShipTypeAbbrev(const u8& type) { return pick(shipType(type).abbrev); }
u8 getShipTypeFlags(const u8& type) { return shipType(type).flags; }

u8 getShipTypeId(const char* name) {
    if (!name) return 0;
    // The loop starts at 1, so the empty entry 0 never matches and a name found nowhere gives 0;
    // only the current language's column is searched.
    for (u8 id = 1; id < 13; ++id)
        if (std::strcmp(pick(shipTypes()[id].name), name) == 0) return id;
    return 0;
}

u8 getShipTypeFlagsByName(const char* name) {
    if (!name) return 0;
    // This table has its own list of names, including a second Russian name for the destroyer that
    // the display list lacks.
    struct ByName {
        Name name;
        u8 flags;
    };
    // Both languages' names are matched whatever the UI language, so that a ship list's class
    // flags do not change when the player switches language.
    static const ByName table[] = {
        {{"torpedoboat", "миноносец"}, 2},
        {{"destroyer", "контрминоносец"}, 18},
        {{"destroyer", "эскадренный миноносец"}, 18},
        {{"minelayer", "минный заградитель"}, 8},
        {{"coastal ironclad", "броненосец береговой обороны"}, 32},
        {{"belted cruiser", "броненосный крейсер"}, 176},
        {{"protected cruiser", "бронепалубный крейсер"}, 48},
    };
    // The first entry that matches in either column wins; both destroyer entries carry 18, so the
    // repeated English name gives the same flags whichever entry matches. Names that are not
    // listed give 0.
    for (const auto& e : table)
        if (std::strcmp(e.name.en, name) == 0 || std::strcmp(e.name.ru.c_str(), name) == 0) return e.flags;
    return 0;
}

const char* getSteamEngineKindName(const u8& kind) {
    static const Name table[] = {{"H", "Г"},     {"HDE", "ГДР"}, {"HTE", "ГТР"},
                                 {"V", "В"},     {"VDE", "ВДР"}, {"VTE", "ВТР"}};
    // Kinds past the six entries fall back to the first, "H".
    return pickOr(table, kind, table[0]);
}
