// The shells, barrels and weapons catalogues, their derived values and the fall-of-shot correction.
#include "common/ships/libWeapons.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "common/core/cSysFiles.h"
#include "common/core/coreUtils.h"
#include "common/ships/dataFileReader.h"
#include "platform/base/CodePage.h"
#include "platform/base/Random.h"

namespace {
constexpr float kDegToRad = 0.017453292f;
constexpr double kGravity = 9.80665;
const char* kTag = "libWeapons::LoadData";
// No gun or torpedo reaches this far; a larger range is a damaged record.
constexpr double kMaxRangeKm = 1000.0;

// shellPreference picks a row, and the row is indexed by shell kind 0 to 9. Each row holds every
// value from 0 to 9 once; wanted type 3 with kind 0 gives 2.
const std::int32_t kPreferences[3][10] = {
    {2, 8, 3, 0, 1, 4, 9, 7, 6, 5}, // wanted type 3
    {9, 8, 5, 6, 4, 0, 7, 3, 2, 1}, // any other wanted type
    {9, 1, 2, 8, 7, 3, 0, 6, 5, 4}, // wanted type 6
};

template <class Rec> void takeTexts(Rec& rec, catalogueTexts& texts) {
    rec.names = std::move(texts.names);
    rec.shortNames = std::move(texts.shortNames);
    rec.thirdNames = std::move(texts.thirdNames);
    rec.descriptions = std::move(texts.descriptions);
}

// Opens a catalogue file and reads its head; false (logged) when it is missing or has no head.
bool openCatalogue(dataFileReader& in, const std::string& path, catalogueHead& head, const char* kindText) {
    if (!in.open(path)) return false;
    if (!readCatalogueHead(in, head)) {
        sysFiles.logError(kTag, "%s: no catalogue head", path.c_str());
        return false;
    }
    sysFiles.logPrintf("version of %s datafile:\t%d.%d\n", kindText, int(head.major), int(head.minor));
    return true;
}

// What reading one record's fields gave.
enum class Read { Cut, Kept, Refused };

// Reads N records with readOne and inserts each under its id. readOne(rec, accepted) reads the fields
// and may refuse a bad record itself; it changes other records only for an accepted one, so a record
// refused for its id (negative, or taken by an earlier record) leaves nothing behind.
template <class Rec, class ReadFn>
bool readRecords(dataFileReader& in, const catalogueHead& head, std::map<std::uint32_t, Rec>& map,
                 ReadFn readOne) {
    int kept = 0;
    for (int i = 0; i < head.count; ++i) {
        Rec rec;
        catalogueTexts texts;
        if (!readCataloguePrologue(in, head.languages, rec.id, texts)) break;
        takeTexts(rec, texts);
        // The id is judged before the fields are read because readOne needs the verdict. The
        // fields are still read for a refused id, so the reader reaches the next record.
        const bool idAccepted = acceptCatalogueId(in, rec.id, map.count(std::uint32_t(rec.id)) != 0);
        const Read r = readOne(rec, idAccepted);
        // A cut record ends the loop; the records inserted so far stay in the map.
        if (r == Read::Cut) break;
        if (!idAccepted || r == Read::Refused) continue;
        map.emplace(std::uint32_t(rec.id), std::move(rec));
        ++kept;
    }
    // Only a failed read makes the result false; records refused for their id or their values do
    // not.
    if (in.failed()) {
        sysFiles.logError(kTag, "%s: cut short; %d of %d records kept", in.path().c_str(), kept,
                          int(head.count));
        return false;
    }
    return true;
}
} // namespace

libWeapons::libWeapons() {
    std::memcpy(shellPreferenceTables, kPreferences, sizeof(kPreferences));
}

std::int32_t libWeapons::shellPreference(std::int32_t wantedType, std::int32_t shellKind) const {
    // A kind outside 0 to 9 ranks 10, above every value the tables hold.
    if (shellKind < 0 || shellKind > 9) return 10;
    const int table = wantedType == 3 ? 0 : (wantedType == 6 ? 2 : 1);
    return shellPreferenceTables[table][shellKind];
}

bool libWeapons::LoadData() {
    return LoadData(sysFiles.dataFolder);
}

bool libWeapons::LoadData(const std::string& folder) {
    // Shells and barrels load before weapons because each weapon record reads both maps to derive
    // its gun factor, and it may change its barrel. All three files are tried even when one fails.
    const bool a = loadShells(folder + "shells.dat");
    const bool b = loadBarrels(folder + "barrels.dat");
    const bool c = loadWeapons(folder + "weapons.dat");
    std::lock_guard<std::mutex> lock(missingLock);
    missingLogged.clear();
    return a && b && c;
}

bool libWeapons::loadShells(const std::string& path) {
    // The map is cleared before the file opens, so a missing or headless file leaves no shells.
    shells.clear();
    dataFileReader in(kTag);
    catalogueHead head;
    if (!openCatalogue(in, path, head, "shells")) return false;
    shellsMajor = head.major;
    shellsMinor = head.minor;
    return readRecords(in, head, shells, [&in](shellRec& s, bool) {
        std::uint8_t options = 0;
        in.readU8(s.kind, "kind");
        in.readF32(s.calibre, "calibre");
        in.readF32(s.weight, "weight");
        in.readU8(options, "option bits");
        s.option0 = options & 1;
        s.option1 = (options >> 1) & 1;
        s.option2 = (options >> 2) & 1;
        // Kinds 0 and 1 carry no explosive fields; for them fuseValue keeps the record's default.
        if (s.kind != 0 && s.kind != 1) {
            in.readU8(s.explosiveKind, "explosive kind");
            if (s.explosiveKind != 0) {
                in.readF32(s.charge, "charge");
                in.readF32(s.fuseValue, "fuse value");
                in.readF32(s.fuseFactor, "fuse factor");
            } else {
                // No explosive: fuseValue is set to FLT_MAX, and the charge and fuse factor are
                // not read.
                s.fuseValue = FLT_MAX;
            }
        }
        if (s.kind == 9) {
            float cables = 0.0f, knots = 0.0f;
            in.readF32(cables, "first run range");
            in.readF32(knots, "first run speed");
            // Ranges are stored in metres at 185.2 per cable and speeds in m/s at 0.5144445 per
            // knot. For example, 40 cables give 7408 m and 30 knots give about 15.43 m/s.
            s.firstRunRange = cables * 185.2f;
            s.firstRunSpeed = knots * 0.5144445f;
            in.readF32(cables, "second run range");
            in.readF32(knots, "second run speed");
            s.secondRunRange = cables * 185.2f;
            s.secondRunSpeed = knots * 0.5144445f;
        }
        if (in.failed()) return Read::Cut;
        if (s.kind > 9) in.logBadValue("kind", "is above 9", s.kind);
        // A weightless shell would carry an infinite area per weight into the ballistics.
        if (s.weight > 0.0f) {
            // Example: calibre 0.3 and weight 400 give areaPerWeight 0.25 × 0.09 / 400 =
            // 0.00005625 and weightRoot 20.
            s.areaPerWeight = 0.25f * s.calibre * s.calibre / s.weight;
            s.weightRoot = std::sqrt(s.weight);
        } else {
            in.logBadValue("weight", "is not positive; the derived values are 0", s.id);
        }
        // This is the calibre to the power -0.75, or 0 for a calibre not above zero: calibre 16
        // gives 1/8 = 0.125.
        s.calibreTerm = s.calibre > 0.0f ? 1.0f / std::pow(s.calibre, 0.75f) : 0.0f;
        return Read::Kept;
    });
}

bool libWeapons::loadBarrels(const std::string& path) {
    barrels.clear();
    dataFileReader in(kTag);
    catalogueHead head;
    if (!openCatalogue(in, path, head, "barrels")) return false;
    barrelsMajor = head.major;
    barrelsMinor = head.minor;
    return readRecords(in, head, barrels, [&in](barrelRec& b, bool) {
        std::uint8_t n = 0;
        in.readU8(b.barrelFlag, "barrel flag");
        in.readF32(b.calibre, "calibre");
        in.readF32(b.barrelValue1, "barrel value 1");
        in.readF32(b.barrelValue2, "barrel value 2");
        in.readU8(b.barrelByte, "barrel byte");
        in.readF32(b.barrelValue3, "barrel value 3");
        in.readF32(b.muzzleVelocity, "muzzle velocity");
        in.readF32(b.barrelLengthFigure, "barrel length figure");
        in.readU8(n, "usable shell count");
        // The count is read first. A failed id read stops the list, and the record is then
        // reported cut.
        for (int i = 0; i < n; ++i) {
            std::int16_t shellId = 0;
            if (!in.readI16(shellId, "usable shell id")) break;
            b.usableShells.push_back(shellId);
        }
        // The effective velocity starts equal to the muzzle velocity; loadWeapons takes that
        // equality to mean no velocity has been derived yet.
        b.effectiveMuzzleVelocity = b.muzzleVelocity;
        b.velocityRatio = 1.0f;
        return in.failed() ? Read::Cut : Read::Kept;
    });
}

bool libWeapons::loadWeapons(const std::string& path) {
    weapons.clear();
    dataFileReader in(kTag);
    catalogueHead head;
    if (!openCatalogue(in, path, head, "weapons")) return false;
    weaponsMajor = head.major;
    weaponsMinor = head.minor;
    static const std::string mm = plat::utf8ToCp1251("мм");
    static const std::string machineGun = plat::utf8ToCp1251("пулемет");
    return readRecords(in, head, weapons, [&](weaponRec& w, bool accepted) {
        // Names that have no English form are patched in the second language only.
        if (w.names.size() > 1) {
            replaceInString(w.names[1], mm.c_str(), "mm");
            replaceInString(w.names[1], machineGun.c_str(), "machine gun");
        }
        if (w.shortNames.size() > 1) {
            replaceInString(w.shortNames[1], mm.c_str(), "mm");
            replaceInString(w.shortNames[1], machineGun.c_str(), "mg");
        }
        std::uint8_t nation = 0, options = 0, barrelCount = 0;
        std::int16_t barrelId = 0;
        in.readU8(w.kind, "kind");
        in.readU8(nation, "nation id");
        w.nationId = nation;
        in.readU8(w.mountKind, "mount kind");
        in.readF32(w.mountFigure, "mount figure");
        in.readF32(w.weaponValue1, "weapon value 1");
        double km = 0.0;
        in.readF64(km, "range");
        w.range = km * 1000.0;
        in.readF32(w.weaponValue2, "weapon value 2");
        in.readU8(options, "option bits");
        // Bit 0 of the same byte is read below as freeTraverse, and only for a weapon with a
        // traverse class.
        w.optionAPresent = (options >> 1) & 1;
        w.optionBPresent = (options >> 2) & 1;
        if (w.optionAPresent) {
            in.readF32(w.optionA, "option A");
            w.optionA *= kDegToRad;
        }
        if (w.optionBPresent) {
            in.readF32(w.optionB, "option B");
            w.optionB *= kDegToRad;
        }
        in.readU8(w.elevationClass, "elevation class");
        if (w.elevationClass != 0) {
            in.readF32(w.elevationRate, "elevation rate");
            in.readF32(w.maxElevation, "maximum elevation");
            in.readF32(w.minElevation, "minimum elevation");
            // A rate of zero from the file takes the fixed default. Any other rate, and both
            // elevation limits, are converted from degrees to radians.
            w.elevationRate = w.elevationRate == 0.0f ? 0.08726647f : w.elevationRate * kDegToRad;
            w.maxElevation *= kDegToRad;
            w.minElevation *= kDegToRad;
        }
        in.readU8(w.traverseClass, "traverse class");
        if (w.traverseClass != 0) {
            in.readF32(w.traverseRate, "traverse rate");
            if (w.traverseRate == 0.0f)
                w.traverseRate =
                    w.mountFigure > 0.0f ? std::sqrt(50.0f / w.mountFigure) * 5.0f * kDegToRad : kDegToRad;
            else
                w.traverseRate *= kDegToRad;
            w.freeTraverse = options & 1;
            if (!w.freeTraverse) {
                in.readF32(w.firstTraverseLimit, "first traverse limit");
                in.readF32(w.secondTraverseLimit, "second traverse limit");
                w.firstTraverseLimit *= kDegToRad;
                w.secondTraverseLimit *= kDegToRad;
            }
        } else {
            // With no traverse class, the weapon gets a fixed rate and limits of plus and minus
            // one degree. Its class is set to 1, which gives the 0.33 factor of reducedRange
            // below.
            w.traverseRate = 0.69813174f;
            w.freeTraverse = 0;
            w.firstTraverseLimit = kDegToRad;
            w.secondTraverseLimit = -kDegToRad;
            w.traverseClass = 1;
        }
        in.readI16(barrelId, "barrel id");
        w.barrelId = barrelId;
        in.readU8(barrelCount, "barrel count");
        w.barrelPositions.assign(barrelCount, weaponBarrelPosition{});
        in.readU8(w.trailingByte, "trailing byte");
        in.readStr8(w.modelName, "model name");
        if (in.failed()) return Read::Cut;
        // The model name is checked before the id verdict is used, so refused records are checked
        // too.
        refuseUnsafeModelName(in, "model name", w.modelName);
        // The barrel below takes its effective velocity from the first gun: a refused record must not.
        if (!accepted) return Read::Refused;
        // The test is written as a negation so that a NaN range is refused too.
        if (!(km >= 0.0 && km <= kMaxRangeKm)) {
            in.logBadValue("range", "is not a distance from 0 to 1000 km; the record is refused", w.id);
            return Read::Refused;
        }

        w.gunFactor = 0.0f;
        // A negative barrel id is treated as naming no barrel, and the gun factor then stays 0.
        auto b = w.barrelId >= 0 ? barrels.find(std::uint32_t(w.barrelId)) : barrels.end();
        if (b == barrels.end()) {
            in.logBadValue("barrel id", "names no barrel of the catalogue", w.barrelId);
        } else {
            barrelRec& barrel = b->second;
            // Only a gun of kind 0 whose barrel still has its own velocity derives one, so the
            // first such accepted weapon in file order sets it. v is the speed whose vacuum range
            // at the maximum elevation equals the range: 20000 m at 45 degrees gives sqrt(196133)
            // ≈ 442.9 m/s.
            if (w.kind == 0 && barrel.effectiveMuzzleVelocity == barrel.muzzleVelocity) {
                const double twoSinCos =
                    2.0 * std::sin(double(w.maxElevation)) * std::cos(double(w.maxElevation));
                const double q = twoSinCos > 0.0 ? w.range * kGravity / twoSinCos : 0.0;
                const double v = q > 0.0 ? std::sqrt(q) : 0.0;
                // Without an elevation or a range no velocity follows; the barrel keeps its own.
                if (v > 0.0 && std::isfinite(v)) {
                    barrel.effectiveMuzzleVelocity = float(v);
                    barrel.velocityRatio = float(barrel.muzzleVelocity / v);
                } else {
                    in.logBadValue("maximum elevation",
                                   "and range give no muzzle velocity; the barrel's is kept", w.id);
                }
            }
            auto s = barrel.usableShells.empty() ? shells.end()
                                                 : shells.find(std::uint32_t(barrel.usableShells.front()));
            if (s != shells.end()) {
                // Only the barrel's first usable shell counts. Example: muzzle velocity 800 and
                // barrelValue2 10 give wv = 26.64; with weaponValue1 2 and weight 400, g = 800 /
                // 26.64 ≈ 30.03.
                const double wv = double(barrel.muzzleVelocity) * 0.00333 * barrel.barrelValue2;
                double g = 0.5;
                if (wv > 0.0 && s->second.weight > 0.0f)
                    g = double(w.weaponValue1) * s->second.weight / wv;
                else
                    in.logBadValue("barrel id", "has no muzzle velocity or shell weight; gun factor 0.5",
                                   w.id);
                w.gunFactor = g < 0.5 ? 0.5f : float(g);
            } else {
                // A barrel with no usable shell in the catalogue gives 0.1, below the 0.5 floor
                // set above.
                w.gunFactor = 0.1f;
            }
        }
        w.cleared1 = 0.0f;
        w.cleared2 = 0.0f;
        w.clearedOne = 1.0f;
        w.clearedByte = 0;
        // A rate still zero here gets 0.08726647 for elevation class 2 and 0.17453294 for any
        // other class.
        if (w.elevationRate == 0.0f) w.elevationRate = w.elevationClass == 2 ? 0.08726647f : 0.17453294f;
        if (w.traverseRate == 0.0f) {
            // Example: class 2 with mountFigure 70 gives sqrt(1) × 5 = 5 degrees in radians; class
            // 1 with mountFigure 40 gives sqrt(1) × 10 = 10.
            if (w.mountFigure > 0.0f)
                w.traverseRate = w.traverseClass == 2 ? std::sqrt(70.0f / w.mountFigure) * 5.0f * kDegToRad
                                                      : std::sqrt(40.0f / w.mountFigure) * 10.0f * kDegToRad;
            else
                w.traverseRate = (w.traverseClass == 2 ? 5.0f : 10.0f) * kDegToRad;
        }
        // A range of 20000 m gives an extendedRange of 22000. The reducedRange is 6600 when either
        // class is 1, and 13200 otherwise.
        w.extendedRange = w.range * 1.1;
        w.reducedRange = w.range * ((w.elevationClass == 1 || w.traverseClass == 1) ? 0.33 : 0.66);
        return Read::Kept;
    });
}

void libWeapons::logMissing(int map, std::uint32_t id, bool empty) const {
    static const char* const kWhat[] = {"shell", "barrel", "weapon"};
    std::lock_guard<std::mutex> lock(missingLock);
    // The key pairs the catalogue with the id, so shell 5 and weapon 5 are each logged once.
    if (!missingLogged.insert({map, id}).second) return;
    sysFiles.logError("libWeapons::get", "%s id %d: %s", kWhat[map], int(std::int32_t(id)),
                      empty ? "the catalogue is empty; a default record is used"
                            : "no such record; the record of the smallest id is used");
}

namespace {
template <class Rec, class Log>
const Rec& lookup(const std::map<std::uint32_t, Rec>& map, std::uint32_t id, Log log) {
    static const Rec kDefault;
    if (map.empty()) {
        log(true);
        return kDefault;
    }
    auto it = map.find(id);
    if (it != map.end()) return it->second;
    log(false);
    // A std::map is ordered by key, so begin holds the record of the smallest id.
    return map.begin()->second;
}
} // namespace

const shellRec& libWeapons::getShell(std::uint32_t id) const {
    return lookup(shells, id, [&](bool empty) { logMissing(0, id, empty); });
}

const barrelRec& libWeapons::getBarrel(std::uint32_t id) const {
    return lookup(barrels, id, [&](bool empty) { logMissing(1, id, empty); });
}

const weaponRec& libWeapons::getWeapon(std::uint32_t id) const {
    return lookup(weapons, id, [&](bool empty) { logMissing(2, id, empty); });
}

// Unlike getBarrel, this neither logs nor falls back: an unknown id gives nullptr, and the record
// may be changed through the pointer.
barrelRec* libWeapons::findBarrel(std::uint32_t id) {
    auto it = barrels.find(id);
    return it == barrels.end() ? nullptr : &it->second;
}

weaponRec* libWeapons::findWeapon(std::uint32_t id) {
    auto it = weapons.find(id);
    return it == weapons.end() ? nullptr : &it->second;
}

void libWeapons::Clear() {
    weapons.clear();
    barrels.clear();
    shells.clear();
}

// Moves setting by a random share of the gap from first to second, flipping the gap's sign when
// second lies strictly between first and setting. Example: setting 10000, first 9000 and second
// 9500 give d = -500, so with r 0 setting falls by 0.75 × 500 to 9625.
bool applyFireCorrection(float& setting, float& first, float& second) {
    float d = second - first;
    if ((second > first && second < setting) || (second < first && second > setting)) d = -d;
    const float size = std::fabs(d);
    // A zero or NaN gap changes nothing and gives false.
    if (!(size > 0.0f)) return false;
    const float r = float(plat::random15());
    if (d > 0.0f)
        setting += (0.25f + r / 131072.0f) * size;
    else
        setting -= (0.75f + 3.0f * r / 131072.0f) * size;
    return true;
}

// Corrects a copy of observed toward truth and adds the same move to setting. Since the copy
// starts equal to observed, the sign flip never applies: observed 9000 and truth 9600 give d =
// 600, and with r 0 setting rises by 150.
bool correctRangeSetting(float& setting, float observed, float truth) {
    float moved = observed;
    if (!applyFireCorrection(moved, observed, truth)) return false;
    setting += moved - observed;
    return true;
}
