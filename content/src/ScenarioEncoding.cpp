// A scenario source (one battle, texts in UTF-8) encoded as the binary ".scn" file the game's scenario
// reader takes.
#include "ScenarioEncoding.h"

#include "BinaryWriter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/Paths.h"

namespace {

using nlohmann::json;

// Fog distances are divided by this on output: a fogStartM of 11112 is written as 0.5.
constexpr double kFogUnit = 22224.0; // the files keep fog distances in units of 22224 m

// Reads a number and checks it against the closed range lo..hi. The test is negated so that a NaN
// fails it too. The error names the key and the allowed range.
double inRange(const json& j, const char* key, double lo, double hi) {
    const double v = j.at(key).get<double>();
    if (!(v >= lo && v <= hi))
        throw std::runtime_error(std::string(key) + " = " + std::to_string(v) + " is outside " +
                                 std::to_string(lo) + ".." + std::to_string(hi));
    return v;
}

// Reads an integer field and checks it the same way as inRange.
long intInRange(const json& j, const char* key, long lo, long hi) {
    const long v = j.at(key).get<long>();
    if (v < lo || v > hi)
        throw std::runtime_error(std::string(key) + " = " + std::to_string(v) + " is outside " +
                                 std::to_string(lo) + ".." + std::to_string(hi));
    return v;
}

// Gives the day limit for the date check. Month must already lie in 1..12, since it indexes the
// table. Under the Gregorian rule, 1900 gets 28 February days and 2000 gets 29.
int daysIn(long year, long month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// A unit's condition: its own value, else the scenario's, else the game's default.
struct ConditionSource {
    const json& unit;
    const json& scenario;
    // The unit's object is tried first, then the scenario's. The first one holding the key
    // decides: an out-of-range value there throws rather than falling back. A condition that is
    // not an object is skipped, so its values come from the scenario or the default.
    double number(const char* key, double fallback) const {
        for (const json* j : {&unit, &scenario})
            if (j->is_object() && j->contains(key)) {
                const double v = j->at(key).get<double>();
                if (!(v >= 0.0 && v <= 1.0)) throw std::runtime_error(std::string(key) + " is outside 0..1");
                return v;
            }
        return fallback;
    }
    // Takes entry number group of the "ammunition" array from the first condition that has one. If
    // that array is shorter, at() throws, and the unit loop reports the error with the unit's
    // index.
    double ammunition(int group) const {
        for (const json* j : {&unit, &scenario})
            if (j->is_object() && j->contains("ammunition")) {
                const double v = j->at("ammunition").at(std::size_t(group)).get<double>();
                if (!(v >= 0.0 && v <= 1.0)) throw std::runtime_error("ammunition is outside 0..1");
                return v;
            }
        return 1.0;
    }
    // Defaults to fuel type 1 when neither condition gives one.
    long fuelType() const {
        for (const json* j : {&unit, &scenario})
            if (j->is_object() && j->contains("fuelType")) return intInRange(*j, "fuelType", 0, 255);
        return 1;
    }
};

} // namespace

namespace content {

// The fields are written in a fixed order that the reader depends on. Every check runs before or
// as its field is written, and the first failure throws, so nothing is returned for a source with
// an error.
std::string encodeScenario(const json& s, const std::string& shipsFolder) {
    content::BinaryWriter out;
    out.u8(unsigned(intInRange(s, "scnType", 0, 255)));
    const json& description = s.at("description");
    // At least two description texts are required; more are written too, behind a one-byte count.
    if (description.size() < 2) throw std::runtime_error("description needs a Russian and an English text");
    out.u8(unsigned(description.size()));
    for (const json& line : description)
        out.str16(line.get<std::string>());

    const json& date = s.at("date");
    const long year = intInRange(date, "year", 1, 9999);
    const long month = intInRange(date, "month", 1, 12);
    out.i16(int(year));
    out.u8(unsigned(month));
    out.u8(unsigned(intInRange(date, "day", 1, daysIn(year, month))));
    out.u8(unsigned(intInRange(date, "hour", 0, 23)));
    out.u8(unsigned(intInRange(date, "minute", 0, 59)));
    out.f32(inRange(s, "longitude", -180, 180));
    out.f32(inRange(s, "latitude", -90, 90));
    const double fogStart = inRange(s, "fogStartM", 0, 4 * kFogUnit);
    // The fog must end at least a hundredth of a unit (about 222 m) beyond its start.
    const double fogEnd = inRange(s, "fogEndM", fogStart + 0.01 * kFogUnit, 4 * kFogUnit);
    out.f32(fogStart / kFogUnit);
    out.f32(fogEnd / kFogUnit);
    out.f32(inRange(s, "windDirectionDeg", 0, 360));
    out.f32(inRange(s, "windSpeed", 0.01, 27));
    const json& water = s.at("waterColor");
    if (water.size() != 3) throw std::runtime_error("waterColor needs red, green and blue");
    for (const json& c : water) {
        const double v = c.get<double>();
        if (!(v >= 0 && v <= 1)) throw std::runtime_error("waterColor is outside 0..1");
        out.f32(v);
    }
    out.f32(inRange(s, "waterViewDepth", 0, 1000));
    out.u8(unsigned(intInRange(s, "playerCountry", 0, 13)));
    out.u8(unsigned(intInRange(s, "enemyCountry", 0, 13)));

    const json& units = s.at("units");
    // The unit count is capped at 128 and written as a 16-bit number.
    if (units.size() > 128) throw std::runtime_error("more than 128 units");
    out.i16(int(units.size()));
    const json noCondition = json::object();
    const json& scenarioCondition = s.contains("condition") ? s.at("condition") : noCondition;
    int number = 0;
    for (const json& u : units) {
        // The index is taken before the increment, so the first unit is reported as "unit 0".
        const std::string where = "unit " + std::to_string(number++) + ": ";
        try {
            const std::string type = u.at("type").get<std::string>();
            // shipsFolder is joined to the name directly, so it must end with a separator. The
            // writer passes the ships folder with its trailing slash.
            if (!plat::isPlainFileName(type) || !std::filesystem::exists(shipsFolder + type + ".json"))
                throw std::runtime_error("no ship type " + type + " in data/ships");
            out.str8(type);
            const std::string side = u.at("side").get<std::string>();
            if (side != "player" && side != "enemy") throw std::runtime_error("side is player or enemy");
            out.u8(side == "player" ? 1 : 0);
            out.i16(int(intInRange(u, "name", -1, 32767)));
            out.f32(inRange(u, "x", -10000, 10000));
            out.f32(inRange(u, "z", -10000, 10000));
            out.f32(inRange(u, "course", 0, 360));
            out.f32(inRange(u, "speed", -60, 60));
            const long squad = intInRange(u, "squad", -1, 15);
            const bool leader = u.value("leader", false);
            // The squad is shifted by one so that -1 (no squad) becomes 0. The top bit marks the
            // leader: squad 3 as leader gives 4 | 0x80 = 0x84.
            out.u8(unsigned(squad + 1) | (leader ? 0x80u : 0u));
            out.u8(u.contains("color") ? unsigned(intInRange(u, "color", 0, 7)) : 0u);
            const json& own = u.contains("condition") ? u.at("condition") : noCondition;
            const ConditionSource c{own, scenarioCondition};
            out.f32(c.number("wearW", 0.5));
            out.f32(c.number("wearS", 0.5));
            out.f32(c.number("wearB", 0.5));
            out.f32(c.number("tiredness", 0.0));
            out.f32(c.number("experienceGn", 0.5));
            out.f32(c.number("experienceGl", 0.5));
            out.f32(c.number("experienceMc", 0.5));
            out.u8(unsigned(c.fuelType()));
            out.f32(c.number("fuel", 0.5));
            out.f32(c.number("steam", 0.8));
            for (int g = 0; g < 3; ++g)
                out.f32(c.ammunition(g));
            out.f32(c.number("ammunitionT", 1.0));
            out.f32(c.number("ammunitionM", 1.0));
            out.u8(0); // "special"
        } catch (const std::exception& e) {
            throw std::runtime_error(where + e.what());
        }
    }
    // After the units, the names of the ships the stand-ins play, Russian and English.
    std::vector<std::pair<int, const json*>> named;
    // This second pass sees only units the first pass accepted, so "name" exists. Only units whose
    // standIn has "names" are listed, each by its index in the unit list.
    for (std::size_t i = 0; i < units.size(); ++i) {
        const json& u = units[i];
        if (!u.contains("standIn") || !u.at("standIn").contains("names")) continue;
        if (u.at("name").get<long>() >= 0)
            throw std::runtime_error("unit " + std::to_string(i) + ": a named ship is no stand-in");
        const json& names = u.at("standIn").at("names");
        if (names.size() != 2 || names[1] != u.at("standIn").at("name"))
            throw std::runtime_error("unit " + std::to_string(i) +
                                     ": stand-in names are the Russian and the English name");
        named.emplace_back(int(i), &names);
    }
    // The block is written as a count, then for each entry its unit index, the number of names
    // (always 2 here) and the names themselves.
    out.i16(int(named.size()));
    for (const auto& [unit, names] : named) {
        out.i16(unit);
        out.u8(unsigned(names->size()));
        for (const json& n : *names)
            out.str16(n.get<std::string>());
    }
    return out.bytes;
}

} // namespace content
