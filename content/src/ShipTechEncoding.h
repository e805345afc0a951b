// A ship type's ".dtx" technical data from its JSON source. Speeds in knots, angles in degrees,
// positions in metres with y up (the file stores devices' vertical last), texts one per language.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "BinaryWriter.h"
#include "CatalogueEncoding.h"

namespace content {

// A paint variant's name as the file holds it: one text, or the names per language joined by "|" (the
// format has one string per variant; the reader splits it again by the interface language).
inline std::string paintVariantName(const json& name) {
    // A plain string goes through as it is; an array is joined in its own order, so
    // ["Grey","Gris"] gives "Grey|Gris". A part that holds '|' would add a split of its own, so it
    // throws instead.
    if (!name.is_array()) return name.get<std::string>();
    std::string joined;
    for (const json& text : name) {
        const std::string part = text.get<std::string>();
        if (part.find('|') != std::string::npos) throw std::runtime_error("a paint variant's name holds '|'");
        joined += (joined.empty() ? "" : "|") + part;
    }
    return joined;
}

// Writes only the element for one language, and only after checking that the text has exactly
// kLanguages elements. longForm picks str16, used for descriptions; the other texts use str8.
inline void writeTextPair(BinaryWriter& w, const json& a, bool longForm, unsigned language) {
    if (!a.is_array() || a.size() != kLanguages)
        throw std::runtime_error("a text needs one element per language");
    if (longForm)
        w.str16(a.at(language).get<std::string>());
    else
        w.str8(a.at(language).get<std::string>());
}

// With no "variants" list, or an empty one, it writes a 0 for each paint variant: three variants
// give 0,0,0, and zero variants write nothing. A list that is given must have one byte per
// variant.
inline void writeVariantBytes(BinaryWriter& w, const json& rec, unsigned variants) {
    const json bytes = rec.value("variants", json::array());
    if (!bytes.empty() && bytes.size() != variants)
        throw std::runtime_error("variant bytes must be given for every paint variant");
    for (unsigned i = 0; i < variants; ++i)
        w.u8(bytes.empty() ? 0u : bytes.at(i).get<unsigned>());
}

// A count byte, then two i16 per link. The 64 cap keeps each kind's count to a single byte.
inline void writeLinks(BinaryWriter& w, const json& links) {
    if (links.size() > 64) throw std::runtime_error("a device has more than 64 links of one kind");
    w.u8(unsigned(links.size()));
    for (const json& l : links) {
        w.i16(l.at(0).get<int>());
        w.i16(l.at(1).get<int>());
    }
}

// The write order here is the file's layout, so moving, adding or dropping a write shifts every
// field after it. Required fields use at() and throw when absent. Optional ones use value() with a
// default. Every throw reaches the caller, which reports it with the file name.
inline std::string encodeShipTech(const json& s) {
    BinaryWriter w;
    const int weight = s.at("weight").get<int>();
    const int weightFull = s.at("weightFull").get<int>();
    if (weightFull < weight) throw std::runtime_error("weightFull is below weight");
    w.i32(weight);
    w.i32(weightFull);
    // The language count is stored so the reader knows how many texts follow each name below.
    w.u8(kLanguages);
    w.str8(s.at("model").get<std::string>());
    w.u8(s.value("hidden", false) ? 1u : 0u);
    for (const char* k : {"length", "secondLength", "beam", "draught", "height", "sixthDimension"})
        w.f32(s.value(k, 0.0));
    w.u8(s.at("nation").get<unsigned>());
    w.u8(s.at("type").get<unsigned>());
    // Each language's class name and description are written together, before the next language's
    // pair.
    for (unsigned l = 0; l < kLanguages; ++l) {
        writeTextPair(w, s.at("className"), false, l);
        writeTextPair(w, s.at("description"), true, l);
    }
    w.i16(s.value("displayNumber", 0));
    const json ships = s.value("ships", json::array());
    w.u8(unsigned(ships.size()));
    for (const json& ship : ships)
        for (unsigned l = 0; l < kLanguages; ++l)
            writeTextPair(w, ship, false, l);
    // The alternative-name flag byte and its texts appear only when the ships list is empty. With
    // one or more ships, neither is written.
    if (ships.empty()) {
        const bool hasAlternative = s.contains("alternativeName");
        w.u8(hasAlternative ? 1u : 0u);
        if (hasAlternative)
            for (unsigned l = 0; l < kLanguages; ++l)
                writeTextPair(w, s.at("alternativeName"), false, l);
    }
    w.u8(s.at("officers").get<unsigned>());
    w.i16(s.at("ratings").get<int>());
    // Device and mount variant bytes below are sized by this count, so the paint variants must be
    // read first.
    const json variants = s.value("paintVariants", json::array());
    if (variants.size() > 8) throw std::runtime_error("more than 8 paint variants");
    w.u8(unsigned(variants.size()));
    for (const json& v : variants) {
        w.u8(v.at("byte").get<unsigned>());
        w.str8(paintVariantName(v.at("name")));
    }
    const json& m = s.at("machinery");
    w.f32(m.value("aheadSpeed2", 0.0));
    w.f32(m.value("asternSpeed2", 0.0));
    w.f32(m.value("driveCoefficient", 1.0));
    w.f32(m.value("variableLoad", 0.0));
    w.f32(m.value("secondCoefficient", 1.0));
    w.f32(m.value("driveValue", 0.0));
    w.i32(m.value("wholeValue", 0));
    w.u8(m.at("boilerKind").get<unsigned>());
    w.u8(m.at("steamEngineKind").get<unsigned>());
    w.f32(m.at("shaftRpm").get<double>());
    w.f32(m.at("rudderSweepTime").get<double>());
    w.f32(m.at("rudderAngles").at(0).get<double>());
    w.f32(m.at("rudderAngles").at(1).get<double>());
    w.f32(m.at("aheadSpeed").get<double>());
    w.f32(m.at("asternSpeed").get<double>());
    // A fixed 0.0 slot that holds its place in the layout. The second one, after bowAngle, works
    // the same way.
    w.f32(0.0);
    w.f32(m.value("hullValueA", 0.0));
    w.f32(m.value("hullValueB", 0.0));
    w.f32(m.value("angle3", 0.0));
    w.f32(m.value("bowAngle", 0.0));
    w.f32(0.0);

    const json& compartments = s.at("compartments");
    // Compartment, device and mount counts are each written in one byte, hence the limit of 255.
    if (compartments.size() > 255) throw std::runtime_error("more than 255 compartments");
    w.u8(unsigned(compartments.size()));
    for (const json& c : compartments) {
        w.i16(c.at(0).get<int>());
        w.i16(c.at(1).get<int>());
    }
    const unsigned variantCount = unsigned(variants.size());
    const json& devices = s.at("devices");
    if (devices.size() > 255) throw std::runtime_error("more than 255 devices");
    w.u8(unsigned(devices.size()));
    for (const json& d : devices) {
        w.i16(d.at("kind").get<int>());
        w.i16(d.at("index").get<int>());
        const json& room = d.at("compartment");
        w.i16(room.at(0).get<int>());
        w.i16(room.at(1).get<int>());
        // The flag byte defaults to 0, and a device's variant bytes follow it.
        w.u8(d.value("flag", 0u));
        writeVariantBytes(w, d, variantCount);
        w.f32(d.value("value", 0.0));
        const json& p = d.at("position"); // x, y (up), z; the file wants x, z, y
        w.f32(p.at(0).get<double>());
        w.f32(p.at(2).get<double>());
        w.f32(p.at(1).get<double>());
        const json angles = d.value("angles", json::array({0.0, 0.0, 0.0}));
        for (int i = 0; i < 3; ++i)
            w.f32(angles.at(i).get<double>());
        writeLinks(w, d.value("links", json::array()));
        writeLinks(w, d.value("links2", json::array()));
    }
    const json& mounts = s.at("mounts");
    if (mounts.size() > 255) throw std::runtime_error("more than 255 mounts");
    w.u8(unsigned(mounts.size()));
    for (const json& mt : mounts) {
        w.i16(mt.at("weapon").get<int>());
        for (int i = 0; i < 3; ++i)
            w.f32(mt.at("position").at(i).get<double>());
        w.f32(mt.value("bearing", 0.0));
        w.f32(mt.value("secondAngle", 0.0));
        const bool second = mt.contains("sector2");
        const unsigned cls = mt.value("class", 0u);
        if (cls > 7) throw std::runtime_error("mount class above 7");
        // The flags byte packs three things: 2 when a second sector is given, 4 when flag2 is
        // nonzero, and the class in bits 5 to 7. A class-3 mount with sector2 and no flag2 gives 2
        // | 96 = 98.
        w.u8((second ? 2u : 0u) | (mt.value("flag2", 0u) ? 4u : 0u) | (cls << 5));
        w.f32(mt.at("sector").at(0).get<double>());
        w.f32(mt.at("sector").at(1).get<double>());
        // The second sector's two floats are present only when bit 2 is set, so the flags and the
        // data must stay in agreement.
        if (second) {
            w.f32(mt.at("sector2").at(0).get<double>());
            w.f32(mt.at("sector2").at(1).get<double>());
        }
        writeVariantBytes(w, mt, variantCount);
        const json& loads = mt.at("loads");
        // At most five loads, each a pair of i16, followed by the magazine's two i16.
        if (loads.size() > 5) throw std::runtime_error("more than 5 ammunition loads");
        w.u8(unsigned(loads.size()));
        for (const json& l : loads) {
            w.i16(l.at(0).get<int>());
            w.i16(l.at(1).get<int>());
        }
        w.i16(mt.at("magazine").at(0).get<int>());
        w.i16(mt.at("magazine").at(1).get<int>());
    }
    return w.bytes;
}

} // namespace content
