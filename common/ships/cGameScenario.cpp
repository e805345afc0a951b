// Scenario files: the battle loader (into the global scenario, environment and calendar), the
// empty sea of the battle set-up, and the short reader that composes the scenario list's texts.
#include "common/ships/cGameScenario.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "common/core/cSysFiles.h"
#include "common/core/nameTables.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/ships/catalogueHead.h"
#include "common/ships/dataFileReader.h"
#include "common/ships/gameCalendar.h"
#include "common/ships/unitTechData.h"
#include "platform/base/CodePage.h"
#include "platform/base/Paths.h"

std::int32_t unitCount = 0;

namespace {

constexpr float kCable = 185.2f;
constexpr float kKnot = 0.5144445f;
constexpr float kDegToRad = 0.017453292f;
// Fog distances in units of 22224 m: up to about 89 km, beyond which the light table runs away.
constexpr float kMaxFogUnits = 4.0f;
constexpr float kMaxWaterViewDepth = 1000.0f;
constexpr float kMaxPositionCables = 100000.0f;
constexpr float kMaxSpeedKnots = 60.0f;

// The header of a ".scn" file (fields 1 to 18) as read, before it is applied.
struct ScnHead {
    std::uint8_t scnType = 0;
    std::vector<std::string> descriptions;
    std::int16_t year = 1904;
    std::uint8_t month = 2, day = 8, hour = 10, minute = 0;
    float longitude = 0, latitude = 0;
    float fogStart = 0, fogEnd = 0, windDirection = 0, weatherPower = 0;
    float water[3] = {0, 0, 0};
    float waterViewDepth = 45;
    std::uint8_t playerCountry = 0, enemyCountry = 0;
    std::int16_t unitCount = 0;
};

// Field numbers of the header, to know how far a short file got.
enum HeadField {
    kScnType = 1,
    kDescriptions,
    kYear,
    kMonth,
    kDate,
    kHour,
    kMinutes,
    kLongitude,
    kLatitude,
    kStartFog,
    kEndFog,
    kWindDirect,
    kWeatherPower,
    kWaterColor,
    kWaterViewDeep,
    kPlayerCountry,
    kEnemyCountry,
    kUnitCount
};

// Reads the header; returns the number of the last field read whole (0 when none).
int readHead(dataFileReader& in, ScnHead& h) {
    if (!in.readU8(h.scnType, "scnType")) return 0;
    std::uint8_t count = 0;
    if (!in.readU8(count, "description count")) return kScnType;
    for (int i = 0; i < count; ++i) {
        std::string line;
        if (!in.readStr16(line, "description")) return kScnType;
        h.descriptions.push_back(line);
    }
    if (!in.readI16(h.year, "year")) return kDescriptions;
    if (!in.readU8(h.month, "month")) return kYear;
    if (!in.readU8(h.day, "date")) return kMonth;
    if (!in.readU8(h.hour, "hour")) return kDate;
    if (!in.readU8(h.minute, "minutes")) return kHour;
    if (!in.readF32(h.longitude, "longitude")) return kMinutes;
    if (!in.readF32(h.latitude, "latitude")) return kLongitude;
    if (!in.readF32(h.fogStart, "start fog")) return kLatitude;
    if (!in.readF32(h.fogEnd, "end fog")) return kStartFog;
    if (!in.readF32(h.windDirection, "wind direct")) return kEndFog;
    if (!in.readF32(h.weatherPower, "weather power")) return kWindDirect;
    for (float& c : h.water)
        if (!in.readF32(c, "water color")) return kWeatherPower;
    if (!in.readF32(h.waterViewDepth, "water view deep")) return kWaterColor;
    if (!in.readU8(h.playerCountry, "player country")) return kWaterViewDeep;
    if (!in.readU8(h.enemyCountry, "enemy country")) return kPlayerCountry;
    if (!in.readI16(h.unitCount, "unit count")) return kEnemyCountry;
    return kUnitCount;
}

float clampLogged(dataFileReader& in, const char* field, float v, float lo, float hi) {
    if (v >= lo && v <= hi) return v;
    char what[96];
    std::snprintf(what, sizeof what, "%g is outside %g..%g; clamped", double(v), double(lo), double(hi));
    in.logBadValue(field, what);
    return std::clamp(v, lo, hi);
}

int clampLogged(dataFileReader& in, const char* field, int v, int lo, int hi) {
    if (v >= lo && v <= hi) return v;
    char what[96];
    std::snprintf(what, sizeof what, "is outside %d..%d; clamped", lo, hi);
    in.logBadValue(field, what, v);
    return std::clamp(v, lo, hi);
}

// Checks the header's values in place; every value out of its range is clamped with a log line.
void checkHead(dataFileReader& in, ScnHead& h, int reached) {
    if (reached >= kYear) h.year = std::int16_t(clampLogged(in, "year", int(h.year), 1, 9999));
    if (reached >= kMonth) h.month = std::uint8_t(clampLogged(in, "month", int(h.month), 1, 12));
    if (reached >= kDate) {
        h.day =
            std::uint8_t(clampLogged(in, "date", int(h.day), 1, gameCalendar::daysInMonth(h.year, h.month)));
    }
    if (reached >= kHour) h.hour = std::uint8_t(clampLogged(in, "hour", int(h.hour), 0, 23));
    if (reached >= kMinutes) h.minute = std::uint8_t(clampLogged(in, "minutes", int(h.minute), 0, 59));
    if (reached >= kLongitude) h.longitude = clampLogged(in, "longitude", h.longitude, -180.0f, 180.0f);
    if (reached >= kLatitude) h.latitude = clampLogged(in, "latitude", h.latitude, -90.0f, 90.0f);
    if (reached >= kStartFog) h.fogStart = clampLogged(in, "start fog", h.fogStart, 0.0f, kMaxFogUnits);
    if (reached >= kEndFog) {
        h.fogEnd = clampLogged(in, "end fog", h.fogEnd, 0.0f, kMaxFogUnits);
        // The fog factor divides by the band between start and end.
        if (h.fogEnd - h.fogStart < 0.01f) {
            in.logBadValue("end fog", "does not lie beyond the start fog; moved 0.01 beyond it");
            h.fogEnd = h.fogStart + 0.01f;
        }
    }
    if (reached >= kWeatherPower)
        h.weatherPower = clampLogged(in, "weather power", h.weatherPower, 0.01f, 27.0f);
    if (reached >= kWaterColor)
        for (float& c : h.water)
            c = clampLogged(in, "water color", c, 0.0f, 1.0f);
    if (reached >= kWaterViewDeep)
        h.waterViewDepth = clampLogged(in, "water view deep", h.waterViewDepth, 0.0f, kMaxWaterViewDepth);
}

// Writes the header's weather (fields 10 to 15, as far as they were read) into an environment.
void applyWeather(const ScnHead& h, int reached, cGameEnvironment& env) {
    if (reached >= kStartFog) env.fogStart = h.fogStart * cGameEnvironment::kUnitRange;
    if (reached >= kEndFog) env.fogEnd = h.fogEnd * cGameEnvironment::kUnitRange;
    if (reached >= kWindDirect) {
        const float d = cGameEnvironment::wrapAngle(h.windDirection * kDegToRad);
        env.windDirection = env.windDirectionTarget = d;
        env.waveDirection = env.waveDirectionTarget = d;
    }
    if (reached >= kWeatherPower) {
        env.windSpeed = env.windSpeedTarget = h.weatherPower;
        env.wavePower = env.wavePowerTarget = 0.75f * h.weatherPower;
    }
    if (reached >= kWaterViewDeep) env.SetWaterColor(h.water[0], h.water[1], h.water[2], h.waterViewDepth);
}

// One unit as the file holds it; x and z also kept in cables for the list's distances.
struct ScnUnit {
    cGameScenarioUnit unit;
    float xCables = 0, zCables = 0;
    bool playerSide = false;
    std::string fileNameAsRead; // kept for the list when the name is refused
};

// Reads and checks one unit; false when the file ends inside it.
bool readUnit(dataFileReader& in, int number, ScnUnit& out) {
    char field[64];
    auto name = [&](const char* what) {
        std::snprintf(field, sizeof field, "unit %i %s", number, what);
        return field;
    };
    cGameScenarioUnit& u = out.unit;
    if (!in.readStr8(u.shipFileName, name("ship file"))) return false;
    out.fileNameAsRead = u.shipFileName;
    if (!u.shipFileName.empty() && !plat::isPlainFileName(unitTechData::baseName(u.shipFileName))) {
        in.logBadValue(name("ship file"), "is not a plain file name; the unit is not built");
        u.shipFileName.clear();
    }
    std::uint8_t side = 0;
    if (!in.readU8(side, name("side"))) return false;
    out.playerSide = (side & 1) != 0;
    u.side = out.playerSide ? 0 : 1;
    std::int16_t nameId = -1;
    if (!in.readI16(nameId, name("main name id"))) return false;
    u.nameId = nameId < -1 ? clampLogged(in, name("main name id"), int(nameId), -1, 32767) : nameId;
    float v = 0;
    if (!in.readF32(v, name("trans X"))) return false;
    out.xCables = clampLogged(in, field, v, -kMaxPositionCables, kMaxPositionCables);
    u.x = out.xCables * kCable;
    if (!in.readF32(v, name("tarns Z"))) return false;
    out.zCables = clampLogged(in, field, v, -kMaxPositionCables, kMaxPositionCables);
    u.z = out.zCables * kCable;
    if (!in.readF32(v, name("trans A"))) return false;
    u.course = cGameEnvironment::wrapAngle(v * kDegToRad);
    if (!in.readF32(v, name("velocity"))) return false;
    u.speed = clampLogged(in, field, v, -kMaxSpeedKnots, kMaxSpeedKnots) * kKnot;
    std::uint8_t squad = 0;
    if (!in.readU8(squad, name("squad id"))) return false;
    u.squadFlag = (squad & 0x80) ? 1 : 0;
    u.squad = int(squad & 0x7F) - 1;
    if (u.squad >= cGameScenario::kMaxSquads) {
        in.logBadValue(field, "names a squad beyond the 16 of a side; the ship joins none", u.squad);
        u.squad = -1;
    }
    std::uint8_t color = 0;
    if (!in.readU8(color, name("color"))) return false;
    u.color = color;
    if (u.color >= cGameScenario::kMaxColors) {
        in.logBadValue(field, "names a paint variant beyond the 8 of a type; variant 0 is used", u.color);
        u.color = 0;
    }
    cGameScenarioUnitCondition& c = u.condition;
    struct FractionField {
        const char* what;
        float* value;
    };
    const FractionField first[] = {{"w oldity", &c.wearW},      {"s oldity", &c.wearS},
                                   {"b oldity", &c.wearB},      {"tired k", &c.tiredness},
                                   {"gn exp", &c.experienceGn}, {"gl exp", &c.experienceGl},
                                   {"mc exp", &c.experienceMc}};
    for (const FractionField& f : first) {
        if (!in.readF32(v, name(f.what))) return false;
        *f.value = clampLogged(in, field, v, 0.0f, 1.0f);
    }
    if (!in.readU8(c.fuelType, name("fuel tp"))) return false;
    const FractionField second[] = {{"fuel val", &c.fuel},        {"stm stm", &c.steam},
                                    {"amm0 g", &c.ammunition[0]}, {"amm1 g", &c.ammunition[1]},
                                    {"amm2 g", &c.ammunition[2]}, {"amm t", &c.ammunitionT},
                                    {"amm m", &c.ammunitionM}};
    for (const FractionField& f : second) {
        if (!in.readF32(v, name(f.what))) return false;
        *f.value = clampLogged(in, field, v, 0.0f, 1.0f);
    }
    std::uint8_t special = 0;
    return in.readU8(special, name("special"));
}

// The names of the ships stand-ins play, after the units: a count, then for each the unit's number and its
// names, one per language. A file written before them ends with the units and names none. False when the
// file ends inside the list.
bool readStandInNames(dataFileReader& in, std::vector<cGameScenarioUnit*> units) {
    if (in.atEnd()) return true;
    std::int16_t count = 0;
    if (!in.readI16(count, "stand-in count")) return false;
    for (int k = 0; k < count; ++k) {
        std::int16_t unit = -1;
        std::uint8_t languages = 0;
        if (!in.readI16(unit, "stand-in unit") || !in.readU8(languages, "stand-in languages")) return false;
        std::vector<std::string> names(languages);
        for (std::string& n : names)
            if (!in.readStr16(n, "stand-in name")) return false;
        if (unit < 0 || std::size_t(unit) >= units.size()) {
            in.logBadValue("stand-in unit", "names no unit of the file; its name is not used", unit);
            continue;
        }
        units[std::size_t(unit)]->standInNames = std::move(names);
    }
    return true;
}

// How many units of a file are read: refuses a negative count, keeps the first 128 of a larger one.
int unitsToRead(dataFileReader& in, std::int16_t count) {
    if (count > cGameScenario::kMaxUnits) {
        in.logBadValue("unit count", "is above 128; only the first 128 units are read", count);
        return cGameScenario::kMaxUnits;
    }
    return count;
}

// The head fields both loaders take: scenario flags, descriptions, date and time, position; each only
// when the read got that far.
void applyHeadFields(const ScnHead& h, int reached, cGameScenario& s) {
    if (reached >= kScnType) {
        s.scenarioFlag0 = h.scnType & 1;
        s.scenarioFlag2 = (h.scnType >> 2) & 1;
        s.scenarioFlag3 = (h.scnType >> 3) & 1;
    }
    // Replaced, not appended: lines kept from an earlier file would stand at the language indices.
    if (reached >= kDescriptions) s.descriptionLines = h.descriptions;
    if (reached >= kYear) s.year = h.year;
    if (reached >= kMonth) s.month = h.month;
    if (reached >= kDate) s.day = h.day;
    if (reached >= kHour) s.hour = h.hour;
    if (reached >= kMinutes) s.minute = h.minute;
    if (reached >= kLongitude) s.longitude = h.longitude;
    if (reached >= kLatitude) s.latitude = h.latitude;
}

// Why a file could not be read, for the player: where it breaks off, or the value it cannot use.
constexpr int kTextCannotOpen = 314, kTextBreaksOff = 315, kTextBadValue = 316;
std::string damageText(const std::string& field, bool badValue) {
    return getUIText(badValue ? kTextBadValue : kTextBreaksOff) + " \"" + field + "\"";
}

std::string dateTextOf(int year, int month, int day, int hour, int minute) {
    char text[48];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d", day, month, year, hour, minute);
    return text;
}

} // namespace

void cGameScenario::resetDateTime() {
    year = 1904;
    month = 2;
    day = 8;
    hour = 10;
    minute = 0;
    seconds = 0.0f;
}

bool cGameScenario::scnLoadDataScnFile(const std::string& path) {
    static const char* kTag = "cGameScenario::scnLoadDataScnFile";
    sysFiles.logPrintf("Start loading scenario '%s'\n", path.c_str());
    titleLines.clear();
    loadError.clear();
    // The name stays after a failure too, for the message that names the file.
    fileName = path;
    dataFileReader in(kTag);
    if (!in.open(path)) {
        loadError = getUIText(kTextCannotOpen);
        return false;
    }

    ::unitCount = 0;
    resetDateTime();

    ScnHead head;
    const int reached = readHead(in, head);
    checkHead(in, head, reached);
    std::string failedField = in.failed() ? in.failedField() : std::string();
    applyHeadFields(head, reached, *this);
    applyWeather(head, reached, gameEnvironment);
    if (reached >= kPlayerCountry) playerCountry = head.playerCountry;
    if (reached >= kEnemyCountry) enemyCountry = head.enemyCountry;

    units.clear();
    unitCount = 0;
    if (reached >= kUnitCount) {
        if (head.unitCount < 0) {
            in.logBadValue("unit count", "is negative; the file is refused", head.unitCount);
            failedField = "unit count";
        } else {
            const int n = unitsToRead(in, head.unitCount);
            units.resize(std::size_t(n));
            for (int i = 0; i < n; ++i) {
                ScnUnit read;
                if (!readUnit(in, i, read)) {
                    failedField = in.failedField();
                    break;
                }
                units[std::size_t(unitCount)] = read.unit;
                ++unitCount;
            }
            if (failedField.empty()) {
                std::vector<cGameScenarioUnit*> all;
                for (cGameScenarioUnit& u : units)
                    all.push_back(&u);
                // A list past 128 units would name units never read.
                if (head.unitCount == n && !readStandInNames(in, all)) failedField = in.failedField();
            }
        }
    }
    in.close();

    gameEnvironment.SetGeoPosition(longitude, latitude);
    battleCalendar.timeZone = std::int32_t(std::floor(longitude * 0.06666667f)) + 1;
    battleCalendar.set(day, month, year, hour, minute);

    sysFiles.logPrintf("Loading finished\n");
    if (!failedField.empty()) {
        sysFiles.logError(kTag, "ERROR on read %s at scenfile %s", failedField.c_str(), path.c_str());
        loadError = damageText(failedField, head.unitCount < 0);
        return false;
    }
    return true;
}

void cGameScenario::resetJustSea() {
    static const std::string kJustSeaRu = plat::utf8ToCp1251("только море");
    playerCountry = 1;
    enemyCountry = 2;
    longitude = 124.1f;
    latitude = 37.5f;
    // Nothing of a scenario read before stays: its texts would stand on the loading screen.
    titleLines = {kJustSeaRu, "just a sea"};
    descriptionLines.clear();
    fileName.clear();
    loadError.clear();
    scenarioFlag0 = scenarioFlag2 = scenarioFlag3 = 0;
    resetDateTime();
    dateText = dateTextOf(year, month, day, hour, minute);
    units.clear();
    unitCount = 0;
    // The battle's place, hour and water are this sea's, as a file read sets them: not those of the last
    // scenario read.
    gameEnvironment.SetGeoPosition(longitude, latitude);
    const cGameEnvironment fresh;
    gameEnvironment.SetWaterColor(fresh.waterColor[0], fresh.waterColor[1], fresh.waterColor[2],
                                  fresh.waterViewDepth);
    battleCalendar.timeZone = std::int32_t(std::floor(longitude * 0.06666667f)) + 1;
    battleCalendar.set(day, month, year, hour, minute);
}

const std::string& cGameScenario::title() const {
    return pickLanguageText(titleLines);
}

const std::string& cGameScenario::description() const {
    return pickLanguageText(descriptionLines);
}

bool cGameScenario::scnLoadInfo(const std::string& path) {
    static const char* kTag = "cGameScenario::scnLoadInfo";
    descriptionLines.clear();
    loadError.clear();
    fileName = path;
    dataFileReader in(kTag);
    if (!in.open(path)) {
        loadError = getUIText(kTextCannotOpen);
        return false;
    }

    ScnHead head;
    const int reached = readHead(in, head);
    checkHead(in, head, reached);
    applyHeadFields(head, reached, *this);
    seconds = 0.0f;
    dateText = dateTextOf(year, month, day, hour, minute);
    environment.SetGeoPosition(longitude, latitude);
    applyWeather(head, reached, environment);
    if (reached >= kPlayerCountry) playerCountry = head.playerCountry;
    if (reached >= kEnemyCountry) enemyCountry = head.enemyCountry;

    std::vector<ScnUnit> read;
    if (reached >= kUnitCount) {
        if (head.unitCount < 0)
            in.logBadValue("unit count", "is negative; no units are read", head.unitCount);
        const int n = head.unitCount < 0 ? 0 : unitsToRead(in, head.unitCount);
        for (int i = 0; i < n; ++i) {
            ScnUnit u;
            if (!readUnit(in, i, u)) break;
            read.push_back(u);
        }
        if (!in.failed() && head.unitCount == n) {
            std::vector<cGameScenarioUnit*> all;
            for (ScnUnit& u : read)
                all.push_back(&u.unit);
            readStandInNames(in, all);
        }
    }
    const bool whole = !in.failed() && head.unitCount >= 0;
    if (!whole) loadError = damageText(in.failed() ? in.failedField() : "unit count", head.unitCount < 0);
    in.close();

    // Twins (same type, same name id) are told apart by numbers in file order.
    std::map<std::pair<std::string, int>, int> twins, numbered;
    for (const ScnUnit& u : read)
        if (u.unit.standInNames.empty()) ++twins[{u.unit.shipFileName, u.unit.nameId}];

    // One short read per type, not per ship: a fleet holds many ships of few types.
    // A type whose file is refused or missing has no nation: its ships keep a list line with the
    // file name they ask for and take no part in the closest-distance search.
    constexpr int kUnknownNation = -1;
    std::map<std::string, std::pair<unitTechData, bool>> types;
    std::vector<int> nations;
    std::string playerList, enemyList;
    playerShipCount = enemyShipCount = 0;
    for (const ScnUnit& u : read) {
        auto found = types.find(u.unit.shipFileName);
        if (found == types.end()) {
            found = types.emplace(u.unit.shipFileName, std::make_pair(unitTechData(), false)).first;
            found->second.second = found->second.first.LoadInfo(u.unit.shipFileName);
        }
        const unitTechData& type = found->second.first;
        const bool known = found->second.second;
        nations.push_back(known ? int(type.nationId) : kUnknownNation);

        std::string line = "        - " + type.typeAbbrev + " \"";
        const auto key = std::make_pair(u.unit.shipFileName, u.unit.nameId);
        if (!known) {
            line += u.fileNameAsRead;
        } else if (!u.unit.standInNames.empty()) {
            line += pickLanguageText(u.unit.standInNames);
        } else if (twins[key] > 1) {
            line += type.className() + " " + std::to_string(++numbered[key]);
        } else if (u.unit.nameId >= 0 && std::size_t(u.unit.nameId) < type.shipNames.size()) {
            line += type.shipName(u.unit.nameId);
        } else {
            line += type.className();
        }
        line += "\"";
        if (type.displayNumber != 0) line += " (" + std::to_string(type.displayNumber) + ")";
        line += "\r\n";
        if (u.playerSide) {
            playerList += line;
            ++playerShipCount;
        } else {
            enemyList += line;
            ++enemyShipCount;
        }
    }

    // The closest distance between ships of different nations, in cables.
    double closest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < read.size(); ++i)
        for (std::size_t j = i + 1; j < read.size(); ++j) {
            if (nations[i] == nations[j] || nations[i] == kUnknownNation || nations[j] == kUnknownNation)
                continue;
            const double dx = double(read[i].xCables) - read[j].xCables;
            const double dz = double(read[i].zCables) - read[j].zCables;
            closest = std::min(closest, std::sqrt(dx * dx + dz * dz));
        }

    const std::size_t language = uiLanguage;
    titleLines.clear();
    titleLines.resize(std::max<std::size_t>(2, language + 1));
    std::string& text = titleLines[language];
    const std::string& own = description();
    if (!own.empty()) text += own + "\r\r";
    text += getUIText(174) + dateText;
    if (scenarioFlag0) text += " (" + getUIText(175) + ")";
    char number[64];
    std::snprintf(number, sizeof number, "%.4f", std::fabs(double(latitude)));
    text += "\r " + getUIText(176) + ": " + number + " " + getUIText(latitude >= 0 ? 177 : 178);
    std::snprintf(number, sizeof number, "%.4f", std::fabs(double(longitude)));
    text += std::string(", ") + number + " " + getUIText(longitude >= 0 ? 179 : 180) + "\r\r\r";
    // Without two nations facing each other there is no closest distance to show.
    if (playerShipCount > 0 && enemyShipCount > 0 && std::isfinite(closest)) {
        const long long cables = (long long)std::floor(closest + 0.5);
        const long long metres = (long long)(double(cables) * 185.2);
        text += getUIText(168) + ":\r    " + std::to_string(cables) + " " + getUIText(195) + "(" +
                std::to_string(metres) + " " + getUIText(187) + ")\r\r\r";
    }
    auto sideParagraph = [&](int sideText, std::uint8_t country, int count, const std::string& list) {
        text += getUIText(sideText) + ":\r    " + getUIText(184) + " - " + getNationName(country) + ", " +
                getUIText(182) + " - " + std::to_string(count) + "\r" + list + "\r";
    };
    // The sides are described from the player's: without player ships there is no side paragraph.
    if (playerShipCount > 0) {
        sideParagraph(181, playerCountry, playerShipCount, playerList);
        if (enemyShipCount > 0) sideParagraph(183, enemyCountry, enemyShipCount, enemyList);
        text += "\r";
    }
    return whole;
}
