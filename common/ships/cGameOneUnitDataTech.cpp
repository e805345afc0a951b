// A ship slot set up from its type's technical data: dimensions, crew, magazines, mounts, hull shape and
// the device arrays with their links.
#include <algorithm>
#include <cmath>

#include "common/core/cSysFiles.h"
#include "common/core/nameTables.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/libDevice.h"
#include "common/ships/libUnitTech.h"
#include "common/ships/libWeapons.h"

namespace dx = plat::dx;

namespace {

// The 28 hull triangles, each three indices into the 16 hull vertices built below; 0..7 lie on the
// deck ring at height H and 8..15 on the bottom ring.
const std::uint16_t kHullTriangles[28][3] = {
    {0, 8, 1},  {1, 8, 9},  {2, 1, 9},   {2, 9, 10},  {2, 10, 11},  {3, 2, 11},   {3, 11, 12},
    {4, 3, 12}, {5, 4, 12}, {5, 12, 13}, {6, 5, 13},  {6, 13, 14},  {7, 6, 15},   {6, 14, 15},
    {0, 7, 8},  {8, 7, 15}, {0, 1, 7},   {1, 2, 7},   {2, 6, 7},    {2, 3, 5},    {2, 5, 6},
    {3, 4, 5},  {9, 8, 15}, {9, 15, 14}, {10, 9, 14}, {11, 10, 14}, {11, 14, 13}, {12, 11, 13}};
// The 42 hull edges as pairs of indices into the same 16 vertices, copied into the hull shape
// after the triangles.
const std::uint16_t kHullEdges[42][2] = {
    {8, 0},  {8, 1},  {8, 7},  {8, 9},  {8, 15},  {12, 11}, {12, 13}, {12, 5},  {12, 4}, {12, 3}, {6, 5},
    {6, 13}, {6, 14}, {6, 15}, {6, 7},  {2, 1},   {2, 9},   {2, 10},  {2, 11},  {2, 3},  {2, 5},  {2, 6},
    {2, 7},  {9, 14}, {9, 15}, {9, 1},  {9, 10},  {11, 13}, {11, 14}, {11, 10}, {11, 3}, {5, 3},  {5, 4},
    {5, 13}, {7, 1},  {7, 0},  {7, 15}, {14, 13}, {14, 15}, {14, 10}, {1, 0},   {3, 4}};

// A float from a file as an int, refusing what does not fit.
std::int32_t truncated(float v) {
    // NaN, infinities and magnitudes at or beyond the bound give 0, so the cast below cannot
    // overflow; otherwise it truncates toward zero, e.g. 12.9 gives 12 and -3.7 gives -3.
    if (!std::isfinite(v) || v >= 2147483520.0f || v <= -2147483520.0f) return 0;
    return std::int32_t(v);
}

// Texture variant from a variant byte: the first set bit of 0..4 gives 1..5, else 0.
std::int32_t variantFromByte(std::uint8_t b) {
    // The lowest set bit wins: 0x06 has bit 1 as its lowest, giving 2; 0x20 has none of bits 0..4,
    // giving 0.
    for (int bit = 0; bit < 5; ++bit)
        if (b & (1u << bit)) return bit + 1;
    return 0;
}

// Resets every field of a device record to its default, then stores the index of its entry in the
// technical data's device list and a condition of 0.
template <class R> void countedHead(R& r, std::int32_t entry) {
    r = R{};
    r.techEntry = entry;
    r.condition = 0.0f;
}

} // namespace

// A null ammunition pointer means full stocks; the weapons, magazines and device arrays are
// rebuilt from scratch on each call.
void cGameOneUnitData::initFromTechData(const std::string& fileName, const float ammunition[5]) {
    const char* tag = "cGameOneUnitData::initFromTechData";
    physics.reset();
    techDataIndex = unitTechLib.getOrLoad(fileName);
    const unitTechData& D = unitTechLib.get(techDataIndex);
    // A type with no variants gives -1 here; the next line lifts that to 0.
    if (paintVariant >= D.variantCount) paintVariant = D.variantCount - 1;
    // With no variant at all every texture variant is 0: never read a byte before the list.
    if (paintVariant < 0) paintVariant = 0;
    // 0xFF marks "no variant list" so entryVariant never indexes a byte array; a variant of 8 or
    // more also falls through to 0.
    const std::uint8_t variantBit = D.variantCount > 0 ? std::uint8_t(paintVariant) : 0xFF;
    auto entryVariant = [&](const std::uint8_t bytes[8]) {
        return variantBit < 8 ? variantFromByte(bytes[variantBit]) : 0;
    };

    physics.length = D.length;
    physics.hullLength = D.secondLength;
    physics.beam = D.beam;
    physics.draught = D.draught;
    physics.height = D.height;
    // Depth is the full height from keel to deck, e.g. height 10 and draught 7 give 17.
    physics.depth = D.height + D.draught;
    physics.halfLength = D.halfLength;
    physics.halfBeam = D.halfBeam;
    // The part of the full weight that does not change with load.
    physics.fixedMass = D.weightFull - D.variableLoad;
    physics.variableLoad = D.variableLoad;
    physics.driveCoefficient = D.driveCoefficient;
    physics.canGoAstern = D.secondDrive != 0;
    physics.hullValueA = D.hullValueA;
    physics.hullValueB = D.hullValueB;
    physics.angle3 = D.angle3;
    physics.sineAngle4 = D.angle4Sin;
    const std::uint8_t fuel = D.boilerKind;
    devices.boilerRaiseFactor = getTechKindFactor(fuel);
    crew.officers = crew.officersToPlace = D.officers;
    crew.ratings = crew.ratingsToPlace = D.ratings;

    magazines.clear();
    // The smaller of the declared count and the real list size, so a count larger than the list
    // never reads past it; mounts and devices are bounded the same way.
    const int compartmentCount = std::min<int>(D.compartmentCount, int(D.compartments.size()));
    for (int c = 0; c < compartmentCount; ++c) {
        const unitTechCompartment& e = D.compartments[std::size_t(c)];
        // Only compartments of kinds 5 and 6 hold ammunition; the order pushed here is the
        // magazine index that the mounts' lookup below returns.
        if (e.kind != 5 && e.kind != 6) continue;
        cUnitAmmo a;
        a.compartmentKind = e.kind;
        a.compartmentIndex = e.index;
        magazines.push_back(a);
    }

    // Visuals are released before the records holding them are discarded.
    for (cUnitWeapon& w : weapons)
        w.releaseVisual();
    weapons.clear();
    const float* amm = ammunition;
    static const float kFull[5] = {1, 1, 1, 1, 1};
    if (!amm) amm = kFull;
    const int mountCount = std::min<int>(D.mountCount, int(D.mounts.size()));
    for (int n = 0; n < mountCount; ++n) {
        const unitTechMount& m = D.mounts[std::size_t(n)];
        // A mount whose magazine kind and index match no compartment draws from magazine 0.
        std::int32_t magazine = 0;
        for (std::size_t k = 0; k < magazines.size(); ++k)
            if (magazines[k].compartmentKind == m.magazineKind &&
                magazines[k].compartmentIndex == m.magazineIndex) {
                magazine = std::int32_t(k);
                break;
            }
        cUnitWeapon w;
        w.Init(m, ownIndex, magazine);
        // A negative weapon id is looked up as 0.
        const weaponRec& rec = weaponLib.getWeapon(std::uint32_t(std::max<std::int16_t>(m.weaponId, 0)));
        float fraction = 0;
        if (rec.kind == 0) {
            // Guns take their stock by mount class: class 1 reads ammunition[2], class 2
            // ammunition[1], any other ammunition[0]; non-gun weapons read [3] for kind 1 and [4]
            // otherwise.
            fraction = m.mountClass == 1 ? amm[2] : m.mountClass == 2 ? amm[1] : amm[0];
            // The gun groups, fire switches and crew moves read the class here.
            w.classByte = m.mountClass == 1 ? 1 : m.mountClass == 2 ? 2 : 4;
        } else {
            fraction = rec.kind == 1 ? amm[3] : amm[4];
        }
        // A non-finite fraction gives no rounds at all.
        if (!std::isfinite(fraction)) fraction = 0;
        // Guarantees the chosen magazine exists; with no magazine compartments, one default
        // magazine 0 is created for every mount.
        while (magazines.size() < std::size_t(magazine) + 1)
            magazines.emplace_back();
        // At most kMaxLoads shell loads are read, whatever the file's count.
        const int loads = std::min<int>(m.loadCount, unitTechMount::kMaxLoads);
        std::int32_t roundsGiven = 0;
        for (int l = 0; l < loads; ++l) {
            if (m.shellIds[l] <= 0 || m.shellCounts[l] <= 0) continue;
            // Rounds are shells per barrel times barrels times the fraction; 100 shells, 2 barrel
            // positions and 0.5 give 100. The weapon's own barrels count only when the catalogue
            // lists no barrel positions.
            const std::int32_t rounds =
                truncated(float(m.shellCounts[l]) *
                          float(rec.barrelPositions.empty() ? w.barrels.size() : rec.barrelPositions.size()) *
                          fraction);
            if (rounds <= 0) continue;
            magazines[std::size_t(magazine)].add(
                m.shellIds[l], weaponLib.getShell(std::uint32_t(m.shellIds[l])).kind, rounds);
            roundsGiven += rounds;
        }
        // A mount that received no rounds is left unmanned.
        w.manned = roundsGiven > 0;
        w.textureVariant = entryVariant(m.variantBytes);
        weapons.push_back(std::move(w));
    }

    physics.initDerived(D.aheadSpeed1, D.asternSpeed1, D.aheadSpeed2, D.asternSpeed2);

    // Half-length, half-beam, draught and height fix the 16 hull points; f scales how far the beam
    // ring's shoulders sit from the middle.
    const float L = physics.halfLength, B = physics.halfBeam, T = physics.draught, H = physics.height;
    const float f = physics.hullValueA, c = D.angle4Cos, s = D.angle4Sin;
    float Lb = L, Lk = L, K = -T * 0.5f;
    // A bow angle of 90 degrees stores a cosine of a few 1e-8, not 0: that is the upright stem.
    if (std::fabs(c) < 1e-6f) {
    } else if (c < 0) {
        // A negative bow cosine pulls the keel's forward point aft and lowers it to the keel line;
        // s = 0.5 and L = 50 give 50 - 0.1 * 0.25 * 50 = 48.75.
        Lk = L - 0.1f * s * s * L;
        K = -T;
    } else if (c > 0) {
        // A positive bow cosine pulls the deck's forward point aft instead, leaving the keel point
        // at mid-draught.
        Lb = L - 0.1f * s * s * L;
    }
    // x runs across the beam, y up, z along the length with the bow at +z; each ring goes from the
    // bow round the starboard side to the stern and back.
    const dx::Vector3 v[16] = {
        {0, H, Lb},  {f * B, H, 0.75f * f * L},  {B, H, 0},   {f * B, H, -f * L},
        {0, H, -L},  {-f * B, H, -f * L},        {-B, H, 0},  {-f * B, H, 0.75f * f * L},
        {0, K, Lk},  {f * B, -T, 0.75f * f * L}, {B, -T, 0},  {f * B, -T, -f * L},
        {0, -T, -L}, {-f * B, -T, -f * L},       {-B, -T, 0}, {-f * B, -T, 0.75f * f * L}};
    for (int i = 0; i < 16; ++i)
        hullShape.templateVertices[i] = hullShape.vertices[i] = v[i];
    std::copy(&kHullTriangles[0][0], &kHullTriangles[0][0] + 28 * 3, &hullShape.triangles[0][0]);
    std::copy(&kHullEdges[0][0], &kHullEdges[0][0] + 42 * 2, &hullShape.edges[0][0]);

    // Every device array is emptied before the file's devices are appended.
    devices.release();
    const int deviceCount = std::min<int>(D.deviceCount, int(D.devices.size()));
    std::size_t rudderCount = 0;
    // Rudder entries are counted first so that one rudder record exists before the device loop
    // assigns entries to it.
    for (int n = 0; n < deviceCount; ++n)
        rudderCount += D.devices[std::size_t(n)].kind == 7;
    if (rudderCount > 0) {
        cUnitRudder r;
        r.minimumAngle = D.angle1;
        r.maximumAngle = D.angle2;
        // A sweep time of 0 in the file would give an infinite rate: the rudder then turns at once.
        r.turningRate =
            D.valueE > 0 ? (D.angle2 - D.angle1) / D.valueE : std::fabs(D.angle2 - D.angle1) * 10.0f;
        // along is five times the turning rate.
        r.along = 5.0f * r.turningRate;
        r.condition = 0.0f;
        devices.rudders.push_back(r);
    }

    // Compartment position in the technical data's list; -1 when none matches.
    auto compartmentOf = [&](const unitTechDevice& d) {
        // The first compartment with the device's kind and index wins.
        for (int c2 = 0; c2 < compartmentCount; ++c2)
            if (D.compartments[std::size_t(c2)].kind == d.compartmentKind &&
                D.compartments[std::size_t(c2)].index == d.compartmentIndex)
                return c2;
        return -1;
    };
    // Collects the indices of links of one kind from the first or second list, ignoring negative
    // indices and anything beyond kMaxLinks.
    auto links = [](const unitTechDevice& d, bool second, std::uint8_t kind) {
        std::vector<std::int32_t> out;
        const int count =
            std::min<int>(second ? d.secondLinkCount : d.firstLinkCount, unitTechDevice::kMaxLinks);
        const auto& list = second ? d.secondLinks : d.firstLinks;
        for (int i = 0; i < count; ++i)
            if (list[std::size_t(i)].kind == kind && list[std::size_t(i)].index >= 0)
                out.push_back(list[std::size_t(i)].index);
        return out;
    };
    auto catalogue = [&](cUnitDeckDevice& r, const unitTechDevice& d) {
        r.catalogueId = truncated(d.value);
        r.paintVariant = entryVariant(d.variantBytes);
    };

    for (int n = 0; n < deviceCount; ++n) {
        const unitTechDevice& d = D.devices[std::size_t(n)];
        const std::int32_t compartment = compartmentOf(d);
        switch (d.kind) {
        case 2: {
            cUnitBoiler& r = devices.boilers.emplace_back();
            countedHead(r, n);
            r.compartment = compartment;
            r.boilerType = D.boilerKind;
            // When several funnel links exist, the last one is kept.
            for (std::int32_t f21 : links(d, false, 21))
                r.funnel = f21;
            for (std::int32_t b : links(d, false, 13))
                r.links.push_back({b, 0.0f});
            r.position[0] = d.position[0], r.position[1] = d.position[1], r.position[2] = d.position[2];
            break;
        }
        case 3: {
            cUnitSteamEngine& r = devices.steamEngines.emplace_back();
            countedHead(r, n);
            r.compartment = compartment;
            r.engineType = D.steamEngineKind;
            // An engine's screws come from its second link list, kind 4.
            r.screws = links(d, true, 4);
            break;
        }
        case 4: {
            cUnitScrew& r = devices.screws.emplace_back();
            countedHead(r, n);
            r.reversed = d.flag;
            r.diameter = d.value;
            r.fullThrottleSpeed = D.rateF;
            r.position[0] = d.position[0], r.position[1] = d.position[1], r.position[2] = d.position[2];
            break;
        }
        case 5:
        case 14:
        case 33: {
            auto& list = d.kind == 5    ? devices.dynamos
                         : d.kind == 14 ? devices.radioTelegraphs
                                        : devices.coolers;
            cUnitSimpleDevice& r = list.emplace_back();
            countedHead(r, n);
            r.compartment = compartment;
            break;
        }
        case 6: {
            cUnitSteeringEngine& r = devices.steeringEngines.emplace_back();
            countedHead(r, n);
            r.compartment = compartment;
            // A set flag selects power source 4, otherwise 3; pumps use the same rule.
            r.powerSource = d.flag ? 4 : 3;
            break;
        }
        case 22: {
            cUnitPump& r = devices.pumps.emplace_back();
            countedHead(r, n);
            r.compartment = compartment;
            r.powerSource = d.flag ? 4 : 3;
            // The file's value is divided by 3600; a non-finite value gives a capacity of 0.
            r.capacity = std::isfinite(d.value) ? d.value / 3600.0f : 0.0f;
            break;
        }
        case 7:
            // The first entry numbered 0 or below names the prefilled record; each other appends a copy, up
            // to as many records as the file has rudder entries, whatever their numbers.
            if (d.index <= 0 && devices.rudders[0].techEntry < 0) {
                devices.rudders[0].techEntry = n;
            } else if (devices.rudders.size() < rudderCount) {
                cUnitRudder copy = devices.rudders[0];
                copy.techEntry = n;
                devices.rudders.push_back(copy);
            }
            break;
        case 13: {
            cUnitBunker& r = devices.bunkers.emplace_back();
            countedHead(r, n);
            r.compartment = compartment;
            break;
        }
        case 21: {
            cUnitFunnel& r = devices.funnels.emplace_back();
            countedHead(r, n);
            r.size = d.value;
            // Funnels list their boilers from their second link list, kind 2.
            r.boilers = links(d, true, 2);
            break;
        }
        case 31: {
            cUnitDeflector& r = devices.deflectors.emplace_back();
            countedHead(r, n);
            break;
        }
        case 16: {
            cUnitRangefinderPost& r = devices.rangefinderPosts.emplace_back();
            countedHead(r, n);
            r.compartment = compartment;
            r.catalogueId = truncated(d.value);
            // A negative catalogue id is looked up as 0.
            const deviceRec& rec = deviceLib.getDevice(std::uint32_t(std::max(r.catalogueId, 0)));
            r.rangefinderKind = truncated(rec.subKind);
            r.paintVariant = entryVariant(d.variantBytes);
            // The second vector's y component is read in degrees and converted to radians; the
            // wanted, current and rest bearings all start equal.
            r.wantedBearing = r.bearing = r.restBearing = d.secondVector[1] * 0.017453292f;
            break;
        }
        case 23: {
            cUnitSearchlight& r = devices.searchlights.emplace_back();
            countedHead(r, n);
            r.compartment = compartment;
            catalogue(r, d);
            r.bearing = d.secondVector[1] * 0.017453292f;
            break;
        }
        case 15:
        case 18:
        case 19:
        case 34:
        case 35: {
            auto& list = d.kind == 15   ? devices.rudderPosts
                         : d.kind == 18 ? devices.boats
                         : d.kind == 19 ? devices.launches
                         : d.kind == 34 ? devices.engineTelegraphs
                                        : devices.compasses;
            cUnitDeckDevice& r = list.emplace_back();
            countedHead(r, n);
            // A rudder post with a negative compartment index keeps the default compartment.
            if (d.kind == 15 && d.compartmentIndex >= 0) r.compartment = compartment;
            catalogue(r, d);
            break;
        }
        // Device kinds not handled here get no record.
        default:
            break;
        }
    }
    // Links name devices of the linked kind: ones past the arrays would be read out of bounds later.
    auto logDropped = [tag, this](const char* what) {
        sysFiles.logError(tag, "'%s': %s link to a device that does not exist dropped", shipFileName.c_str(),
                          what);
    };
    auto dropBad = [&](std::vector<std::int32_t>& list, std::size_t size, const char* what) {
        const std::size_t before = list.size();
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](std::int32_t i) { return i < 0 || std::size_t(i) >= size; }),
                   list.end());
        if (list.size() != before) logDropped(what);
    };
    // Only a funnel index past the funnel array is dropped; a boiler with no funnel link keeps its
    // default.
    for (cUnitBoiler& b : devices.boilers) {
        if (b.funnel >= std::int32_t(devices.funnels.size())) {
            b.funnel = -1;
            logDropped("boiler's funnel");
        }
        const std::size_t before = b.links.size();
        b.links.erase(std::remove_if(b.links.begin(), b.links.end(),
                                     [&](const unitBunkerLink& l) {
                                         return l.bunker < 0 ||
                                                std::size_t(l.bunker) >= devices.bunkers.size();
                                     }),
                      b.links.end());
        if (b.links.size() != before) logDropped("boiler's bunker");
    }
    // Engine screw links and funnel boiler links are checked against the finished arrays, so the
    // indices used below are in range.
    for (std::size_t e = 0; e < devices.steamEngines.size(); ++e)
        dropBad(devices.steamEngines[e].screws, devices.screws.size(), "engine");
    for (cUnitFunnel& f : devices.funnels)
        dropBad(f.boilers, devices.boilers.size(), "funnel");
    // This must follow the drop above: an engine's output is its first remaining screw's
    // full-throttle speed, and 0 when no screw is left.
    for (cUnitSteamEngine& e : devices.steamEngines)
        e.maximumOutput =
            e.screws.empty() ? 0.0f : devices.screws[std::size_t(e.screws[0])].fullThrottleSpeed;
}
