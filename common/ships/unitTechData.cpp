// The ".dtx" reader of a ship type's technical data, whole (LoadData) and in short (LoadInfo).
#include "common/ships/unitTechData.h"

#include <algorithm>
#include <cmath>

#include "common/core/cSysFiles.h"
#include "common/core/nameTables.h"
#include "common/ships/dataFileReader.h"
#include "platform/base/CodePage.h"
#include "platform/base/Paths.h"

namespace {
// Speeds in the file are in knots; multiplying by this gives m/s, e.g. 20 knots becomes about
// 10.29 m/s.
constexpr float kKnots = 0.5144445f;
constexpr float kDegToRad = 0.017453292f;

// Converted once and kept in a static; the constructor copies it as the default nation name.
const std::string& unknownNation() {
    static const std::string s = plat::utf8ToCp1251("неизв.");
    return s;
}
const std::string& undefinedType() {
    static const std::string s = plat::utf8ToCp1251("неопр.");
    return s;
}

// A kind stored as int16 of which only the low byte counts.
std::uint8_t readLowByte(dataFileReader& in, const char* field) {
    std::int16_t v = 0;
    in.readI16(v, field);
    // Only the low byte is kept: -1 (0xFFFF) becomes 255, and 0x0103 becomes 3.
    return std::uint8_t(std::uint16_t(v) & 0xFF);
}

// An index where -1 means none; other negative values are logged and become -1.
std::int16_t readIndex(dataFileReader& in, const char* field) {
    // Starting at -1 means a failed read yields none; the range check runs only when the read
    // succeeded.
    std::int16_t v = -1;
    if (in.readI16(v, field) && v < -1) {
        in.logBadValue(field, "is negative; -1 (none) is used", v);
        v = -1;
    }
    return v;
}

// Reads count variant bytes and keeps the first eight.
void readVariantBytes(dataFileReader& in, int count, std::uint8_t (&out)[8]) {
    // All count bytes are read even past eight so the reader stays aligned with the next field;
    // with count 10 the last two are read and dropped.
    for (int i = 0; i < count; ++i) {
        std::uint8_t b = 0;
        if (!in.readU8(b, "variant byte")) return;
        if (i < 8) out[i] = b;
    }
}

void readLinks(dataFileReader& in, const char* countField, std::uint8_t& count,
               std::array<unitTechLink, unitTechDevice::kMaxLinks>& links) {
    std::uint8_t n = 0;
    if (!in.readU8(n, countField)) return;
    if (n > unitTechDevice::kMaxLinks)
        in.logBadValue(countField, "is above 64; the links beyond are dropped", n);
    // All n links are read so the file stays aligned; with n = 70 the last six are consumed but
    // not stored, and the count becomes 64.
    for (int i = 0; i < n; ++i) {
        unitTechLink link;
        link.kind = readLowByte(in, "link kind");
        link.index = readIndex(in, "link index");
        if (in.failed()) return;
        if (i < unitTechDevice::kMaxLinks) links[std::size_t(i)] = link;
    }
    count = std::uint8_t(std::min<int>(n, unitTechDevice::kMaxLinks));
}

// Fields 3 to 13: languages, model, flags, dimensions, nation, type, class names, display number,
// ship names. byName takes the class flags from the type's name (the short reader's way).
void readNames(dataFileReader& in, unitTechData& d, bool byName) {
    // Zero-initialised, so a failed read leaves 0, which also skips the range checks below.
    std::uint8_t languages = 0, flags = 0, nation = 0, type = 0;
    in.readU8(languages, "languages");
    in.readStr8(d.modelName, "model name");
    refuseUnsafeModelName(in, "model name", d.modelName);
    in.readU8(flags, "flag byte");
    float dims[6] = {};
    static const char* const kDimensionFields[6] = {"length",  "second length", "beam",
                                                    "draught", "height",        "sixth dimension"};
    // All six dimensions are read even by the short reader, because they sit before the nation in
    // the file.
    for (int i = 0; i < 6; ++i)
        in.readF32(dims[i], kDimensionFields[i]);
    // The short reader takes names only: no hidden flag, no dimensions.
    if (!byName) {
        d.hidden = flags & 1;
        d.length = dims[0];
        d.secondLength = dims[1];
        d.beam = dims[2];
        d.draught = dims[3];
        d.height = dims[4];
        d.sixthDimension = dims[5];
        // The second length stands in when the first is zero: length 0 and second length 120 give
        // a half length of 60.
        d.halfLength = 0.5f * (d.length != 0.0f ? d.length : d.secondLength);
        d.halfBeam = 0.5f * d.beam;
    }
    // A value outside 1..13 is logged and stored as 0, e.g. 14 becomes 0 and names the undefined
    // nation.
    if (in.readU8(nation, "nation id") && (nation < 1 || nation > 13)) {
        in.logBadValue("nation id", "is outside 1..13; 0 (undefined) is used", nation);
        nation = 0;
    }
    d.nationId = nation;
    d.nationName = getNationName(d.nationId);
    if (in.readU8(type, "ship type") && (type < 1 || type > 12)) {
        in.logBadValue("ship type", "is outside 1..12; 0 (undefined) is used", type);
        type = 0;
    }
    d.shipType = type;
    d.typeName = getShipTypeName(d.shipType);
    d.typeAbbrev = getShipTypeAbbrev(d.shipType);
    // The short reader looks the class flags up by the type's name, the full reader by the type
    // number.
    d.classFlags = byName ? getShipTypeFlagsByName(d.typeName.c_str()) : getShipTypeFlags(d.shipType);

    d.classNames.clear();
    d.descriptions.clear();
    // Class names and descriptions are pushed in pairs, one of each per language, so both vectors
    // stay the same length.
    for (int l = 0; l < languages && !in.failed(); ++l) {
        std::string name, description;
        in.readStr8(name, "class name");
        in.readStr16(description, "description");
        d.classNames.push_back(std::move(name));
        d.descriptions.push_back(std::move(description));
    }
    std::int16_t display = 0;
    in.readI16(display, "display number");
    d.displayNumber = display;

    d.shipNames.clear();
    d.alternativeNames.clear();
    d.hasShipNames = 0;
    d.hasAlternativeNames = 0;
    in.readU8(d.shipNameCount, "ship name count");
    if (d.shipNameCount != 0) {
        d.hasShipNames = 1;
        // A read that fails inside a name set stops that set, and the partial set is still pushed;
        // the outer loop then stops.
        for (int s = 0; s < d.shipNameCount && !in.failed(); ++s) {
            std::vector<std::string> set;
            for (int l = 0; l < languages; ++l) {
                std::string name;
                if (!in.readStr8(name, "ship name")) break;
                set.push_back(std::move(name));
            }
            d.shipNames.push_back(std::move(set));
        }
    } else {
        std::uint8_t hasAlternative = 0;
        // The alternative names exist only when the type lists no ship names; the flag is set only
        // if at least one name was read.
        if (in.readU8(hasAlternative, "alternative name flag") && hasAlternative != 0) {
            for (int l = 0; l < languages; ++l) {
                std::string name;
                if (!in.readStr8(name, "alternative name")) break;
                d.alternativeNames.push_back(std::move(name));
            }
            d.hasAlternativeNames = d.alternativeNames.empty() ? 0 : 1;
        }
    }
}

// Returns the variant count as the file gives it: every device and mount carries that many bytes.
int readMachinery(dataFileReader& in, unitTechData& d) {
    in.readU8(d.officers, "officers");
    if (in.readI16(d.ratings, "ratings") && d.ratings < 0) {
        in.logBadValue("ratings", "is negative; 0 is used", d.ratings);
        d.ratings = 0;
    }
    std::uint8_t variants = 0;
    // More than eight variants are logged; the count keeps eight, but the loop still consumes
    // every variant so the fields after stay aligned.
    if (in.readU8(variants, "variant count") && variants > unitTechData::kMaxVariants)
        in.logBadValue("variant count", "is above 8; the variants beyond are dropped", variants);
    d.variantCount = std::uint8_t(std::min<int>(variants, unitTechData::kMaxVariants));
    for (int i = 0; i < variants && !in.failed(); ++i) {
        std::uint8_t b = 0;
        std::string name;
        in.readU8(b, "variant byte");
        in.readStr8(name, "variant name");
        if (i < unitTechData::kMaxVariants) {
            d.variantBytes[i] = b;
            d.variantNames[i] = std::move(name);
        }
    }
    in.readF32(d.aheadSpeed2, "ahead speed 2");
    in.readF32(d.asternSpeed2, "astern speed 2");
    d.aheadSpeed2 *= kKnots;
    d.asternSpeed2 *= kKnots;
    in.readF32(d.driveCoefficient, "drive coefficient");
    in.readF32(d.variableLoad, "variable load");
    in.readF32(d.secondCoefficient, "second coefficient");
    in.readF32(d.driveValue, "drive value");
    // A positive drive value marks the second drive as present.
    d.secondDrive = d.driveValue > 0.0f ? 1 : 0;
    std::int32_t whole = 0;
    in.readI32(whole, "whole value");
    // Stored in the file as a 32-bit integer and kept as a float.
    d.wholeValue = float(whole);
    if (in.readU8(d.boilerKind, "boiler kind") && d.boilerKind > 9) {
        in.logBadValue("boiler kind", "is above 9; 0 is used", d.boilerKind);
        d.boilerKind = 0;
    }
    if (in.readU8(d.steamEngineKind, "steam engine kind") && d.steamEngineKind > 5) {
        in.logBadValue("steam engine kind", "is above 5; 0 is used", d.steamEngineKind);
        d.steamEngineKind = 0;
    }
    in.readF32(d.rateF, "rate F");
    d.rateF *= 0.05235988f;
    in.readF32(d.valueE, "value E");
    in.readF32(d.angle1, "angle 1");
    in.readF32(d.angle2, "angle 2");
    d.angle1 *= kDegToRad;
    d.angle2 *= kDegToRad;
    in.readF32(d.aheadSpeed1, "ahead speed 1");
    in.readF32(d.asternSpeed1, "astern speed 1");
    d.aheadSpeed1 *= kKnots;
    d.asternSpeed1 *= kKnots;
    // Read only to step over four bytes of the file; the value is not kept.
    float unused = 0.0f;
    in.readF32(unused, "unused value 33");
    in.readF32(d.hullValueA, "hull value A");
    in.readF32(d.hullValueB, "hull value B");
    in.readF32(d.angle3, "angle 3");
    d.angle3 *= kDegToRad;
    float angle4 = 0.0f;
    in.readF32(angle4, "angle 4");
    // Angle 4 is kept only as its sine and cosine, e.g. 30 degrees gives 0.5 and about 0.866.
    d.angle4Sin = std::sin(angle4 * kDegToRad);
    d.angle4Cos = std::cos(angle4 * kDegToRad);
    in.readF32(unused, "unused value 38");
    // The raw count, not the clamped one, because each device and mount in the tables carries that
    // many bytes.
    return variants;
}

void readTables(dataFileReader& in, unitTechData& d, int variants) {
    std::uint8_t n = 0;
    in.readU8(n, "compartment count");
    // Each entry is read whole before its kind is checked; a kind above 19 is logged and becomes
    // 0.
    for (int i = 0; i < n && !in.failed(); ++i) {
        unitTechCompartment& c = d.compartments[std::size_t(i)];
        c.kind = readLowByte(in, "compartment kind");
        c.index = readIndex(in, "compartment index");
        if (c.kind > 19) {
            in.logBadValue("compartment kind", "is above 19; 0 (room) is used", c.kind);
            c.kind = 0;
        }
    }
    // A read failure stops the loop early, but the count still says n; LoadData then finds the
    // reader failed and discards the whole record.
    d.compartmentCount = n;

    n = 0;
    in.readU8(n, "device count");
    for (int i = 0; i < n && !in.failed(); ++i) {
        unitTechDevice& v = d.devices[std::size_t(i)];
        v.kind = readLowByte(in, "device kind");
        v.index = readIndex(in, "device index");
        v.compartmentKind = readLowByte(in, "device compartment kind");
        v.compartmentIndex = readIndex(in, "device compartment index");
        std::uint8_t flag = 0;
        in.readU8(flag, "device flag");
        v.flag = flag & 1;
        readVariantBytes(in, variants, v.variantBytes);
        in.readF32(v.value, "device value");
        // The file holds x, then z, then y; they are stored as x, y (up), z.
        in.readF32(v.position[0], "device position x");
        in.readF32(v.position[2], "device position z");
        in.readF32(v.position[1], "device position y");
        for (float& f : v.secondVector)
            in.readF32(f, "device second vector");
        readLinks(in, "first link count", v.firstLinkCount, v.firstLinks);
        readLinks(in, "second link count", v.secondLinkCount, v.secondLinks);
        // The kind checks come after the links so a refused value still leaves every byte of the
        // device consumed.
        if (v.kind > 37) {
            in.logBadValue("device kind", "is above 37; 38 (none) is used", v.kind);
            v.kind = 38;
        }
        if (v.compartmentKind > 20) {
            in.logBadValue("device compartment kind", "is above 19; 20 (none) is used", v.compartmentKind);
            v.compartmentKind = 20;
        }
    }
    d.deviceCount = n;

    n = 0;
    // Refused mounts are skipped without leaving gaps, so kept counts the stored mounts and
    // indexes the next free slot.
    int kept = 0;
    in.readU8(n, "mount count");
    for (int i = 0; i < n && !in.failed(); ++i) {
        unitTechMount m;
        in.readI16(m.weaponId, "mount weapon id");
        for (float& f : m.position)
            in.readF32(f, "mount position");
        in.readF32(m.bearing, "mount bearing");
        in.readF32(m.secondAngle, "mount second angle");
        std::uint8_t flag = 0;
        in.readU8(flag, "mount flag byte");
        // Bit 1 marks the second sector, bit 2 the second flag, bits 5..7 the class; e.g. 0xA6
        // gives 1, 1 and 5.
        m.secondSectorPresent = (flag >> 1) & 1;
        m.mountFlag2 = (flag >> 2) & 1;
        m.mountClass = std::uint8_t(flag >> 5);
        in.readF32(m.firstSector[0], "first sector");
        in.readF32(m.firstSector[1], "first sector");
        // The second sector's two floats are in the file only when bit 1 was set.
        if (m.secondSectorPresent) {
            in.readF32(m.secondSector[0], "second sector");
            in.readF32(m.secondSector[1], "second sector");
        }
        readVariantBytes(in, variants, m.variantBytes);
        std::uint8_t loads = 0;
        if (in.readU8(loads, "load count") && loads > unitTechMount::kMaxLoads)
            in.logBadValue("load count", "is above 5; the loads beyond are dropped", loads);
        // All loads are read, but only the first five are stored; seven loads consume seven pairs
        // and give a load count of 5.
        for (int l = 0; l < loads && !in.failed(); ++l) {
            std::int16_t shell = 0, count = 0;
            in.readI16(shell, "load shell id");
            in.readI16(count, "load shell count");
            if (l < unitTechMount::kMaxLoads) {
                m.shellIds[l] = shell;
                m.shellCounts[l] = count;
            }
        }
        m.loadCount = std::uint8_t(std::min<int>(loads, unitTechMount::kMaxLoads));
        m.magazineKind = readLowByte(in, "magazine kind");
        m.magazineIndex = readIndex(in, "magazine index");
        // A mount cut short is not stored; mountCount is then the mounts kept before it.
        if (in.failed()) break;
        // A negative weapon id drops the mount after its bytes were read, so the next mount still
        // starts in the right place.
        if (m.weaponId < 0) {
            in.logBadValue("mount weapon id", "is negative; the mount is refused", m.weaponId);
            continue;
        }
        d.mounts[std::size_t(kept++)] = m;
    }
    d.mountCount = std::uint8_t(kept);
}

// Resolves a requested ship file name to the path of its ".dtx"; empty (logged) when refused.
std::string techDataPath(const std::string& base, const char* tag) {
    // Only plain file names are accepted, so a requested name cannot reach a file outside the data
    // folder.
    if (!plat::isPlainFileName(base)) {
        sysFiles.logError(tag, "ship file name \"%s\" is not a plain file name; it is refused",
                          cSysFiles::logText(base).c_str());
        return {};
    }
    return plat::resolveFile(sysFiles.dataFolder, base + ".dtx");
}
} // namespace

unitTechData::unitTechData() : nationName(unknownNation()), typeName(undefinedType()) {}

std::string unitTechData::baseName(const std::string& shipFileName) {
    // Only a backslash splits: "ships\\bb1" gives "bb1", and a name without one is returned
    // unchanged.
    const std::size_t slash = shipFileName.rfind('\\');
    return slash == std::string::npos ? shipFileName : shipFileName.substr(slash + 1);
}

const std::string& unitTechData::shipName(int nameId) const {
    // An id outside the list or a name set with no texts falls back to the class name.
    if (nameId >= 0 && std::size_t(nameId) < shipNames.size() && !shipNames[std::size_t(nameId)].empty())
        return pickLanguageText(shipNames[std::size_t(nameId)]);
    return className();
}

std::string unitTechData::variantName(int variant) const {
    if (variant < 0 || variant >= std::min<int>(variantCount, kMaxVariants)) return {};
    std::vector<std::string> names;
    const std::string& all = variantNames[variant];
    std::size_t start = 0;
    // The text is split at each '|': "A|B" gives A and B, "A|" gives A and an empty name, and a
    // text with no bar is one name.
    for (std::size_t bar = all.find('|'); bar != std::string::npos; bar = all.find('|', start)) {
        names.push_back(all.substr(start, bar - start));
        start = bar + 1;
    }
    names.push_back(all.substr(start));
    return pickLanguageText(names);
}

bool unitTechData::LoadData(const std::string& shipFileName) {
    static const char* kTag = "unitTechData::LoadData";
    const std::string base = baseName(shipFileName);
    const std::string path = techDataPath(base, kTag);
    *this = unitTechData();
    if (path.empty()) return false;
    dataFileReader in(kTag);
    if (!in.open(path)) {
        sysFiles.logError(kTag, "error on open file %s", path.c_str());
        return false;
    }
    std::int32_t w = 0, wf = 0;
    if (!in.readI32(w, "weight")) {
        sysFiles.logError(kTag, "error on read weight at %s", path.c_str());
        return false;
    }
    if (!in.readI32(wf, "weightFull")) {
        sysFiles.logError(kTag, "error on read weightFull %s", path.c_str());
        return false;
    }
    // A negative weight is logged and read as 0; a full weight below the weight is raised to it,
    // e.g. 3000 and 2500 give 3000 for both.
    if (w < 0) {
        in.logBadValue("weight", "is negative; 0 is used", w);
        w = 0;
    }
    weight = w;
    weightFull = wf;
    if (weight > weightFull) {
        sysFiles.logError(kTag, "%s error weightFull value (%i < %i)", path.c_str(), wf, int(weight));
        weightFull = weight;
    }
    // The square root of the weight in tons, e.g. 3600 gives 60.
    weightRoot = float(std::sqrt(weight));

    // The readers run in file order: names, machinery, then tables, which need the variant count
    // machinery returns.
    readNames(in, *this, false);
    const int variants = readMachinery(in, *this);
    readTables(in, *this, variants);
    // One check at the end is enough: once a read fails the later reads fail too, and a cut file
    // leaves no partial type behind.
    if (in.failed()) {
        sysFiles.logError(kTag, "%s is cut short; the ship type is not loaded", path.c_str());
        *this = unitTechData();
        return false;
    }
    // Only a full load records the file name, and it is the base name with ".dtx", not the name as
    // requested.
    fileName = base + ".dtx";
    return true;
}

bool unitTechData::LoadInfo(const std::string& shipFileName) {
    static const char* kTag = "unitTechData::LoadInfo";
    const std::string path = techDataPath(baseName(shipFileName), kTag);
    bool ok = false;
    if (!path.empty()) {
        dataFileReader in(kTag);
        if (in.open(path)) {
            std::int32_t ignored = 0;
            in.readI32(ignored, "weight");
            in.readI32(ignored, "weightFull");
            readNames(in, *this, true);
            // Success means every read up to the ship names worked; the fields the short reader
            // never writes keep what the record held before.
            ok = !in.failed();
        }
    }
    // A type that cannot be read leaves nothing of an earlier type in a shared record.
    if (!ok) *this = unitTechData();
    // Set after any reset, so even a failed load keeps the requested name as given.
    fileName = shipFileName;
    return ok;
}
