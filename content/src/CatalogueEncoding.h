// The four catalogue files (devices, shells, barrels, weapons) from their JSON sources. Every text
// is an array with one element per language, Russian first, English second.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "BinaryWriter.h"

namespace content {

using json = nlohmann::json;

// The number of texts each text key holds per record; it is also written into every file head, so
// the file tells how many language groups follow each id.
constexpr unsigned kLanguages = 2;

// Writes one language's four texts in a fixed order: name, shortName and thirdName with str8, then
// description with str16. A missing key writes an empty text, while a present key must be an array
// of exactly kLanguages strings or this throws. For example, "name": ["…", "Armour"] with language
// 1 writes "Armour". The caller runs this once per language, so all of language 0's texts come
// before any of language 1's.
inline void writeLanguageTexts(BinaryWriter& w, const json& rec, unsigned language) {
    auto text = [&](const char* key) -> std::string {
        if (!rec.contains(key)) return {};
        const json& a = rec.at(key);
        if (!a.is_array() || a.size() != kLanguages)
            throw std::runtime_error(std::string("\"") + key + "\" needs one text per language");
        return a.at(language).get<std::string>();
    };
    w.str8(text("name"));
    w.str8(text("shortName"));
    w.str8(text("thirdName"));
    w.str16(text("description"));
}

// File head and the records, each after the shared prologue (id and texts).
template <class Body> std::string encodeCatalogue(const json& source, const char* listKey, Body body) {
    // File head: the two version numbers as u16, the language count as u8, then the record count
    // as i16.
    BinaryWriter w;
    const json& version = source.at("version");
    w.u16(version.at(0).get<unsigned>());
    w.u16(version.at(1).get<unsigned>());
    w.u8(kLanguages);
    const json& list = source.at(listKey);
    w.i16(int(list.size()));
    for (const json& rec : list) {
        // Any failure inside a record, such as a missing key or a wrong type, is thrown again with
        // the list key and the record's id in front, e.g. "shells id 12: …".
        try {
            w.i16(rec.at("id").get<int>());
            for (unsigned l = 0; l < kLanguages; ++l)
                writeLanguageTexts(w, rec, l);
            body(w, rec);
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string(listKey) + " id " + rec.value("id", json(-1)).dump() + ": " +
                                     e.what());
        }
    }
    return w.bytes;
}

// Device body: kind, an optional second byte, four u32 values, subKind as f32, a trailing byte and
// the model name. Absent keys fall back to zero or an empty name. "values" needs at least four
// elements, because at() throws on a shorter array, and any extra elements are ignored.
inline std::string encodeDevices(const json& source) {
    return encodeCatalogue(source, "devices", [](BinaryWriter& w, const json& d) {
        w.u8(d.at("kind").get<unsigned>());
        w.u8(d.value("secondByte", 0u));
        const json values = d.value("values", json::array({0, 0, 0, 0}));
        for (int i = 0; i < 4; ++i)
            w.u32(values.at(i).get<std::uint32_t>());
        w.f32(d.value("subKind", 0.0));
        w.u8(d.value("trailingByte", 0u));
        w.str8(d.value("model", std::string()));
    });
}

// Shell body: kind, calibre, weight and options are always written. Kinds other than 0 and 1 add
// an explosive byte, and a nonzero explosive kind adds the charge and two fuse floats (defaults 0
// and 0.9999). For example, kind 9 with no explosiveKind writes one zero byte and then the four
// run floats.
inline std::string encodeShells(const json& source) {
    return encodeCatalogue(source, "shells", [](BinaryWriter& w, const json& s) {
        const unsigned kind = s.at("kind").get<unsigned>();
        w.u8(kind);
        w.f32(s.at("calibre").get<double>());
        w.f32(s.at("weight").get<double>());
        w.u8(s.value("options", 0u));
        if (kind != 0 && kind != 1) {
            const unsigned explosive = s.value("explosiveKind", 0u);
            w.u8(explosive);
            if (explosive != 0) {
                w.f32(s.at("charge").get<double>());
                w.f32(s.value("fuseValue", 0.0));
                w.f32(s.value("fuseFactor", 0.9999));
            }
        }
        // Only kind 9 carries the two runs, each written as a pair of numbers.
        if (kind == 9) {
            const json& run1 = s.at("firstRun"); // cables, knots
            const json& run2 = s.at("secondRun");
            w.f32(run1.at(0).get<double>());
            w.f32(run1.at(1).get<double>());
            w.f32(run2.at(0).get<double>());
            w.f32(run2.at(1).get<double>());
        }
    });
}

inline std::string encodeBarrels(const json& source) {
    return encodeCatalogue(source, "barrels", [](BinaryWriter& w, const json& b) {
        w.u8(b.value("flag", 0u));
        w.f32(b.at("calibre").get<double>());
        w.f32(b.value("value1", 4.0));
        w.f32(b.value("value2", 1.0));
        w.u8(b.value("byte", 0u));
        w.f32(b.value("value3", 0.0));
        w.f32(b.at("muzzleVelocity").get<double>());
        w.f32(b.value("lengthFigure", 0.0));
        const json& shells = b.at("shells");
        // The shell count byte comes first, then one i16 shell id each.
        w.u8(unsigned(shells.size()));
        for (const json& id : shells)
            w.i16(id.get<int>());
    });
}

// Weapon body. The flags byte packs bit 0 for free traverse, bit 1 for optionA present and bit 2
// for optionB present, and each present option's float follows in that order. For example, free
// traverse with only optionB gives flags 5 and one float.
inline std::string encodeWeapons(const json& source) {
    return encodeCatalogue(source, "weapons", [](BinaryWriter& w, const json& x) {
        w.u8(x.at("kind").get<unsigned>());
        w.u8(x.value("nation", 0u));
        w.u8(x.value("mountKind", 0u));
        w.f32(x.value("mountFigure", 0.0));
        w.f32(x.value("value1", 0.0));
        w.f64(x.at("rangeKm").get<double>());
        w.f32(x.value("value2", 0.0));
        const bool freeTraverse = x.value("freeTraverse", false);
        const bool hasA = x.contains("optionA"), hasB = x.contains("optionB");
        w.u8((freeTraverse ? 1u : 0u) | (hasA ? 2u : 0u) | (hasB ? 4u : 0u));
        if (hasA) w.f32(x.at("optionA").get<double>());
        if (hasB) w.f32(x.at("optionB").get<double>());
        // A class byte of 0 marks an absent block, so a present block must have a class of at
        // least 1 (default 1) to stay distinguishable from it.
        if (x.contains("elevation")) {
            const json& e = x.at("elevation"); // degrees
            const unsigned cls = e.value("class", 1u);
            if (cls == 0) throw std::runtime_error("an elevation block needs a class above 0");
            w.u8(cls);
            w.f32(e.value("rate", 0.0));
            w.f32(e.at("max").get<double>());
            w.f32(e.at("min").get<double>());
        } else {
            w.u8(0);
        }
        if (x.contains("traverse")) {
            const json& t = x.at("traverse"); // degrees
            const unsigned cls = t.value("class", 1u);
            if (cls == 0) throw std::runtime_error("a traverse block needs a class above 0");
            w.u8(cls);
            w.f32(t.value("rate", 0.0));
            // The traverse limits are written only when the flags byte's free-traverse bit is
            // clear, so that bit tells whether they follow.
            if (!freeTraverse) {
                const json& limits = t.at("limits");
                w.f32(limits.at(0).get<double>());
                w.f32(limits.at(1).get<double>());
            }
        } else {
            w.u8(0);
        }
        // Closing fields: the barrel id, the barrel count (default 1), a trailing byte and the
        // model name (default "none").
        w.i16(x.at("barrel").get<int>());
        w.u8(x.value("barrels", 1u));
        w.u8(x.value("trailingByte", 0u));
        w.str8(x.value("model", std::string("none")));
    });
}

} // namespace content
