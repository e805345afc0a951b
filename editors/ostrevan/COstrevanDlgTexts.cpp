// The unit viewer's texts: the description of the ship on show with its weapon summary, and the name of
// the part under the mouse in each unit-state view.
#include "editors/ostrevan/COstrevanDlg.h"

#include "common/core/cSysFiles.h"
#include "common/core/nameTables.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cHitList.h"
#include "common/engine/frameNames.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/libDevice.h"
#include "common/ships/libUnitTech.h"
#include "common/ships/libWeapons.h"
#include "platform/base/CodePage.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>

namespace dx = plat::dx;

namespace {

// The weapon summary's rule line.
const std::string kRule(62, '-');
// A nautical mile in metres; with the 3600 factor below it turns a speed in metres a second into
// miles an hour.
constexpr float kMetresPerMile = 1852.0f;

// The text is kept in the caller's string, so the pointer stays valid only while that string lives
// and is not reused. Each text in one format call therefore needs its own holder, as a, b and c do
// in buildDescription.
const char* text(std::int32_t id, std::string& keep) {
    keep = getUIText(id);
    return keep.c_str();
}

// What the summary compares of a weapon: its kind, barrels per mount, calibre and length in calibres.
struct weaponKey {
    std::uint8_t kind = 0;
    std::int32_t barrels = 0;
    float calibre = 0, length = 0;
    std::string name;
};

// Negative weapon or barrel ids are clamped to 0 before the library lookups. For the length, a
// calibre of 152 with a length figure of 6.08 gives 6.08 * 1000 / 152 = 40 calibres. A calibre of
// 0 gives a length of 0 instead of dividing by zero.
weaponKey keyOf(std::int32_t weaponId, std::int32_t barrels) {
    const weaponRec& w = weaponLib.getWeapon(std::uint32_t(std::max(weaponId, 0)));
    const barrelRec& b = weaponLib.getBarrel(std::uint32_t(std::max(w.barrelId, 0)));
    weaponKey k;
    k.kind = w.kind;
    k.barrels = barrels;
    k.calibre = b.calibre;
    // The barrel's length figure is in metres; the summary gives it in calibres.
    k.length = b.calibre > 0 ? b.barrelLengthFigure * 1000.0f / b.calibre : 0.0f;
    k.name = w.name();
    return k;
}

// The name is not compared, so two differently named weapons with equal kind, barrels, calibre and
// length form one group. The floats are compared exactly.
bool sameWeapon(const weaponKey& a, const weaponKey& b) {
    return a.kind == b.kind && a.barrels == b.barrels && a.calibre == b.calibre && a.length == b.length;
}

} // namespace

// Works byte by byte. ASCII capitals and the bytes 0xC0 to 0xDF move up by 32 to their lower case,
// so 'Q' (0x51) becomes 0x71. Every other byte, lower-case letters included, stays as it is.
std::string lowerCp1251(std::string s) {
    for (char& c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDF))
            c = char(u + 32);
        else if (u == 0xA8) // Ё
            c = char(0xB8);
    }
    return s;
}

// Mounts are taken in order. Each joins the first group whose weapon id or key matches its own;
// otherwise it opens a new group whose weapon id is its own. keys stays parallel to groups, and
// empty input gives an empty result.
std::vector<weaponGroup> groupWeapons(const std::vector<std::int32_t>& weaponIds,
                                      const std::vector<std::int32_t>& barrelsPerMount) {
    std::vector<weaponGroup> groups;
    std::vector<weaponKey> keys;
    std::size_t leftOut = 0;
    for (std::size_t i = 0; i < weaponIds.size(); ++i) {
        // A mount with no barrel count given counts as one barrel.
        const std::int32_t barrels = i < barrelsPerMount.size() ? barrelsPerMount[i] : 1;
        const weaponKey key = keyOf(weaponIds[i], barrels);
        bool joined = false;
        for (std::size_t g = 0; g < groups.size() && !joined; ++g)
            if (groups[g].weaponId == weaponIds[i] || sameWeapon(keys[g], key)) {
                ++groups[g].mounts;
                joined = true;
            }
        if (joined) continue;
        // The table holds so many groups; mounts of further kinds are left out of the summary.
        if (groups.size() >= std::size_t(kMaxWeaponGroups)) {
            ++leftOut;
            continue;
        }
        groups.push_back({weaponIds[i], 1});
        keys.push_back(key);
    }
    // The overflow is reported once, after the loop, with the number of mounts dropped.
    if (leftOut > 0)
        sysFiles.logError("groupWeapons",
                          "more than %d kinds of weapon: %d mounts are left out of the summary",
                          kMaxWeaponGroups, int(leftOut));
    // Guns before torpedo tubes, then the larger calibre, the more barrels, the longer barrel, the name.
    std::vector<std::size_t> order(groups.size());
    // Indices are sorted rather than the groups, so keys and groups stay aligned. The stable sort
    // keeps mount order for groups that are equal in every field, the name included.
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        const weaponKey &a = keys[x], &b = keys[y];
        if (a.kind != b.kind) return a.kind < b.kind;
        // Calibre, barrels and length sort descending. A 305 group comes before a 152 one, and at
        // equal calibre a twin mount comes before a single.
        if (a.calibre != b.calibre) return a.calibre > b.calibre;
        if (a.barrels != b.barrels) return a.barrels > b.barrels;
        if (a.length != b.length) return a.length > b.length;
        return a.name < b.name;
    });
    std::vector<weaponGroup> sorted;
    for (std::size_t i : order)
        sorted.push_back(groups[i]);
    return sorted;
}

// Both texts are rebuilt from nothing on each call, and an inactive slot leaves them empty. The
// weapon summary is also appended to the description, so the description holds everything.
void COstrevanDlg::buildDescription() {
    description.clear();
    weaponSummary.clear();
    cGameOneUnitData& u = viewerShip();
    if (!u.active) return;
    const unitTechData& t = unitTechLib.get(u.techDataIndex);
    char line[1024];
    std::string a, b, c;

    // The type's abbreviation, the ship's or the type's name, the nation.
    std::string heading;
    // The type abbreviation and its trailing space are added only when the type has a type name.
    if (!t.typeName.empty())
        heading = std::string(getShipTypeAbbrev(getShipTypeId(t.typeName.c_str()))) + " ";
    // Named in the current language, also after a switch of language with the ship on show.
    heading += t.shipName(u.nameId);
    if (!t.nationName.empty()) heading += ", " + t.nationName;
    description = heading + "\n";

    formatText1024(line, "%s: %0.1f(%0.1f) x %0.1f x %0.1f %s\n", text(78, a), double(t.secondLength),
                   double(t.length), double(t.beam), double(t.draught), text(187, b));
    description += line;
    formatText1024(line, "%s (%s): %.0f (%.0f) %s\n", text(185, a), text(186, b), t.weight, t.weightFull,
                   text(199, c));
    description += line;

    // Torpedo tubes and guns, counted by mounts; a ship with neither says so.
    const std::int32_t tubes = u.summaryWords[0], guns = u.summaryWords[1];
    std::string armament = text(79, a);
    // A sum of zero or less counts as no armament. Otherwise, a missing count selects the line
    // with only the other count. For example, tubes 0 and guns 4 gives ": 4" followed by the guns
    // text.
    if (tubes + guns <= 0) {
        armament += ": " + getUIText(80) + "\n";
    } else if (guns <= 0) {
        formatText1024(line, ": %u %s\n", unsigned(tubes), text(82, b));
        armament += line;
    } else if (tubes <= 0) {
        formatText1024(line, ": %u %s\n", unsigned(guns), text(81, b));
        armament += line;
    } else {
        formatText1024(line, ": %u %s, %u %s\n", unsigned(guns), text(81, b), unsigned(tubes), text(82, c));
        armament += line;
    }
    description += armament;

    std::int32_t intact = 0, damaged = 0;
    // intact and damaged are shared out-values and are overwritten by the boiler count; only the
    // two totals are printed.
    const std::int32_t engines = u.devices.countSteamEngines(intact, damaged);
    const std::int32_t boilers = u.devices.countBoilers(intact, damaged);
    std::string d, e;
    formatText1024(line, "%s: %s (%s) - %i, %s (%s) - %i\n", text(83, a), text(114, b),
                   getSteamEngineKindName(t.steamEngineKind), int(engines), text(113, c),
                   getBoilerKindName(t.boilerKind), int(boilers));
    description += line;
    formatText1024(line, "%s (%s): %.0f (%.0f) %s\n", text(86, a), text(186, b), double(t.variableLoad),
                   double(t.secondCoefficient), text(199, c));
    description += line;
    // The rated coal use is tonnes an hour at full power: the coal lasts that many hours at full speed, and
    // the ship steams that many miles in them.
    const float use = t.driveCoefficient > 0 ? t.driveCoefficient : 1.0f;
    // A coefficient of zero or less is replaced by 1 above, which avoids a division by zero.
    // Example: a speed of 10 gives 10 * 3600 / 1852 ≈ 19.4 miles an hour. A load of 300 at a use
    // of 5 lasts 60 hours, which gives about 1166 miles.
    const float milesAnHour = t.aheadSpeed1 * 3600.0f / kMetresPerMile;
    formatText1024(line, "%s (%s): %.0f (%.0f) %s\n", text(87, a), text(186, b),
                   double(t.variableLoad / use * milesAnHour), double(t.secondCoefficient / use * milesAnHour),
                   text(194, c));
    description += line;
    // A negative ratings figure is clamped to 0 before the unsigned conversion.
    formatText1024(line, "%s: %u (%u)\n", text(89, a), unsigned(std::max<int>(t.ratings, 0)),
                   unsigned(t.officers));
    description += line;

    // A ship without mounts gets no rule line, and its weapon summary stays empty.
    if (u.weapons.empty()) return;
    weaponSummary = kRule + "\n";
    // ids and barrels hold one entry per mount, in mount order, as groupWeapons expects.
    std::vector<std::int32_t> ids, barrels;
    for (const cUnitWeapon& w : u.weapons) {
        ids.push_back(w.weaponId);
        barrels.push_back(std::int32_t(w.barrels.size()));
    }
    // These are converted once, on the first call. They are kept in CP1251, the code page
    // lowerCp1251 works on, so the search in lower-cased weapon names can match.
    static const std::string machineGun = plat::utf8ToCp1251("пулем"),
                             machineGunLine = plat::utf8ToCp1251("пулемёт - %i\n"),
                             machineGunsLine = plat::utf8ToCp1251("%iств.пулемёт - %i\n");
    for (const weaponGroup& g : groupWeapons(ids, barrels)) {
        const weaponRec& w = weaponLib.getWeapon(std::uint32_t(std::max(g.weaponId, 0)));
        // The barrel count shown is that of the first mount with the group's weapon id. Mounts
        // joined only by key have equal barrels, since sameWeapon compares them. Mounts joined by
        // the same id can differ, and then the first mount's count is used.
        std::int32_t L = 1;
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == g.weaponId) {
                L = barrels[i];
                break;
            }
        const weaponKey k = keyOf(g.weaponId, L);
        const double D = k.calibre, Lc = k.length;
        const int K = g.mounts;
        // Kind 0 names containing the machine-gun text get a line without calibre. Other kind 0
        // groups give calibre and length, for example "152 … / 45 - 4" for four single mounts.
        // Kind 1 groups use the tube text, and any other kind is skipped entirely.
        if (w.kind == 0 && lowerCp1251(w.name()).find(machineGun) != std::string::npos) {
            if (L < 2)
                formatText1024(line, machineGunLine.c_str(), K);
            else
                formatText1024(line, machineGunsLine.c_str(), int(L), K);
        } else if (w.kind == 0) {
            if (L < 2)
                formatText1024(line, "%0.0f %s / %0.0f - %i\n", D, text(188, a), Lc, K);
            else
                formatText1024(line, "%0.0f %s / %0.0f x %i - %i\n", D, text(188, a), Lc, int(L), K);
        } else if (w.kind == 1) {
            if (L < 2)
                formatText1024(line, "%s %0.0f %s - %i\n", text(82, a), D, text(188, b), K);
            else
                formatText1024(line, "%s %i x %0.0f %s - %i\n", text(82, a), int(L), D, text(188, b), K);
        } else {
            continue;
        }
        weaponSummary += line;
    }
    description += weaponSummary;
}

// A pick ray from the camera through the point collects hits on every part, nearest first after
// sorting. The first hit that fits the active mode names the part, with modes taking priority in
// the order devices, weapons, rooms, armour. With no state view or no fitting hit, the text stays
// empty and the view's info text is cleared.
void COstrevanDlg::buildHoverText(int x, int y) {
    // Every text is cut to what the view keeps.
    char out[260] = {};
    cGameOneUnitData& u = viewerShip();
    if (u.active && u.inView && u.nearView && unitStateView) {
        dx::Vector3 direction, origin;
        gameCamera.GetPickRay(direction, origin, float(x), float(y));
        cHitList hits;
        // The length is far beyond any ship, so no part along the ray is cut off.
        const float length = FLT_MAX * 0.5f;
        // The mounts, the device models and the hull, every part's hits.
        const bool visuals = true, mountsOnly = false, mountsAll = true;
        u.intersectRayParts(&length, &direction, &origin, &hits, &visuals, &mountsOnly, &mountsAll);
        cGameOneUnitData::sortHits(hits);
        const std::string number = getUIText(203);
        const bool devicesMode = stateViewModes[kStateDevices] != 0;
        const bool weaponsMode = !devicesMode && stateViewModes[kStateWeapons] != 0;
        const bool roomsMode = !devicesMode && !weaponsMode && stateViewModes[kStateRooms] != 0;
        const bool armourMode =
            !devicesMode && !weaponsMode && !roomsMode && stateViewModes[kStateArmour] != 0;
        for (int i = 0; i < hits.count; ++i) {
            const hitRecord& h = hits[i];
            if (devicesMode) {
                // A device model hit (a visual, not a mount) is named by its catalogue kind and
                // its number within that kind, counting from 1.
                if (h.mountIndex < 0 && h.visualIndex >= 0 && h.visualIndex < int(u.deviceVisuals.size())) {
                    const cUnitDeviceVisual& v = u.deviceVisuals[std::size_t(h.visualIndex)];
                    const deviceRec& rec = deviceLib.getDevice(std::uint32_t(std::max(v.catalogueId, 0)));
                    std::snprintf(out, sizeof out, "%s %s %.1i", libDevice::kindName(rec), number.c_str(),
                                  int(v.indexInKind + 1));
                    break;
                }
                // Only frame hits of non-structure device kinds count here; structure kinds are
                // named in the rooms mode.
                if (h.mountIndex < 0 && h.frameType == kFrameObject && !isStructureDeviceKind(h.subType)) {
                    const std::int32_t n = h.linkNumber;
                    if (h.subType == 2 || h.subType == 3) {
                        // A boiler or engine with its type.
                        int type = 0;
                        if (h.subType == 2 && n >= 0 && n < int(u.devices.boilers.size()))
                            type = u.devices.boilers[std::size_t(n)].boilerType;
                        if (h.subType == 3 && n >= 0 && n < int(u.devices.steamEngines.size()))
                            type = u.devices.steamEngines[std::size_t(n)].engineType;
                        std::snprintf(out, sizeof out, "%s %s %.1i (%i)", getDeviceKindName(h.subType),
                                      number.c_str(), int(n + 1), type);
                    } else if (h.subType < 8 || h.subType > 11) {
                        std::snprintf(out, sizeof out, "%s %s %.1i", getDeviceKindName(h.subType),
                                      number.c_str(), int(n + 1));
                    }
                    // The loop stops at this hit even when subTypes 8 to 11 write nothing, and the
                    // text then stays empty.
                    break;
                }
            } else if (weaponsMode) {
                // Hits that are not on a mount are passed over, so a mount behind the hull or a
                // device is still named.
                if (h.mountIndex < 0 || h.mountIndex >= int(u.weapons.size())) continue;
                const cUnitWeapon& m = u.weapons[std::size_t(h.mountIndex)];
                const weaponRec& w = weaponLib.getWeapon(std::uint32_t(std::max(m.weaponId, 0)));
                const int n = int(m.barrels.size());
                const std::string& second = w.shortName();
                if (!second.empty()) {
                    if (n >= 2)
                        std::snprintf(out, sizeof out, "%s(x%i) %s", w.name().c_str(), n, second.c_str());
                    else
                        std::snprintf(out, sizeof out, "%s %s", w.name().c_str(), second.c_str());
                } else if (n >= 2) {
                    std::snprintf(out, sizeof out, "%s(x%i)", w.name().c_str(), n);
                } else {
                    std::snprintf(out, sizeof out, "%s", w.name().c_str());
                }
                break;
            } else if (roomsMode) {
                if (h.mountIndex >= 0 || h.visualIndex >= 0) continue;
                // The compartment is found by kind and number. If none matches, the text stays
                // empty, but the loop still stops at this hit.
                if (h.frameType == kFrameRoom) {
                    for (const cUnitCompartment& room : u.physics.compartments) {
                        if (room.kind != h.compartmentKind || room.number != h.linkNumber) continue;
                        std::uint32_t first = 0, second = 0;
                        std::string caption, line1, line2;
                        room.getInfoText(first, second, &caption, &line1, &line2);
                        std::string all = caption + "\n" + line1;
                        if (!line2.empty()) all += "\n" + line2;
                        std::snprintf(out, sizeof out, "%s", all.c_str());
                        break;
                    }
                    break;
                }
                if (h.frameType == kFrameObject && isStructureDeviceKind(h.subType)) {
                    std::snprintf(out, sizeof out, "%s %s %.1i", getDeviceKindName(h.subType), number.c_str(),
                                  int(h.linkNumber + 1));
                    break;
                }
            } else if (armourMode) {
                if (h.mountIndex >= 0 || h.visualIndex >= 0) continue;
                // Hits that are not armour frames, and armour frames of class 0, are passed over.
                if (h.frameType != kFrameArmour || h.armourClass == 0) continue;
                std::snprintf(out, sizeof out, "%s (%s %.0f %s)", getArmorKindName(h.subType),
                              getArmorMakeName(h.armourClass), double(h.armourThickness),
                              uiLanguage ? "mm" : plat::utf8ToCp1251("мм").c_str());
                break;
            }
        }
    }
    // The hover is logged only when the text is non-empty and has changed. lastHover is also set
    // to an empty text, so moving off a part and back onto it logs it again.
    if (out[0] && lastHover != out) {
        // One log line, whatever lines the text has.
        std::string line = sysFiles.logText(out);
        std::replace(line.begin(), line.end(), '\n', '|');
        sysFiles.logInfo("COstrevanDlg", "hover: %s", line.c_str());
    }
    lastHover = out;
    view.setInfoText(out);
}
