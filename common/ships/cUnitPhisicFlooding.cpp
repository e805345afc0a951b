// The ship's watertight compartments: holes, flooding through them, the hull's eight zones, damage
// control, pumping and counterflooding, and the hull's hit marks.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/core/cSysFiles.h"
#include "common/core/nameTables.h"
#include "common/core/uiTextTable.h"
#include "common/sea/cEmtSystem.h"
#include "common/sea/cGameEnvironment.h"
#include "common/ships/cUnitPhisic.h"
#include "platform/base/CodePage.h"
#include "platform/base/Random.h"

namespace {

constexpr float kPi = 3.1415927f;
// Discharge coefficient 0.7 times sqrt(2 g).
constexpr float kDischarge = 3.1000834f;

// The share of a box on the positive side of one axis.
float positiveShare(float lower, float upper) {
    // A box wholly below zero has no share on the positive side and one wholly above has all of
    // it. A box straddling zero gives upper over its extent: lower -1 and upper 3 give 3/4. A box
    // of no extent sitting at zero is split in half.
    if (upper < 0.0f) return 0.0f;
    if (lower > 0.0f) return 1.0f;
    return upper - lower != 0.0f ? upper / (upper - lower) : 0.5f;
}

// Only rooms of these kind values, as stored in cUnitCompartment::kind, may be counterflooded.
bool counterfloodableKind(std::uint8_t kind) {
    return kind == 0 || kind == 4 || kind == 14 || kind == 15 || kind == 16;
}

// Holds this step's planned water between 0 and the capacity and trims stepChange to what can
// really move. It then sets stepLevel from the resulting share, so later holes in the same pass
// see the water where it will stand. A room of no capacity keeps its level at its bottom.
void clampStep(cUnitCompartment& c) {
    c.stepWater = std::clamp(c.water + c.stepChange, 0.0f, c.capacity);
    c.stepChange = c.stepWater - c.water;
    c.stepLevel = c.capacity > 0.0f ? c.heightOfShare(c.stepWater / c.capacity) : c.bottom;
}

// The share of a round hole's area below a level: water passes only through the hole's drowned part, a
// circular segment.
float drownedShare(float holeBottom, float diameter, float level) {
    // A hole of no diameter is all or nothing: drowned once the level passes its bottom.
    if (!(diameter > 0.0f)) return level > holeBottom ? 1.0f : 0.0f;
    // c runs from 1 with the level at the hole's bottom (nothing drowned) to -1 at its top (all
    // drowned); at the centre c is 0.
    const float c = 1.0f - 2.0f * std::clamp((level - holeBottom) / diameter, 0.0f, 1.0f);
    // The circular segment's area over the circle's, in π units: c 1 gives 0, c 0 gives (π/2)/π =
    // 0.5, c -1 gives π/π = 1.
    return (std::acos(c) - c * std::sqrt(1.0f - c * c)) / kPi;
}

// The orifice law over a hole across the waterline: the mean over the hole's area of the root of the head,
// which at each depth is the sea's depth there, or over the water inside where that stands higher; the part
// above the sea passes nothing.
float meanRootHeadAcrossWaterline(float holeBottom, float diameter, float inside) {
    constexpr int kStrips = 16;
    // The strips stop at the sea's surface at height 0, so only the part of the hole below it is
    // integrated.
    const float r = 0.5f * diameter, top = std::min(holeBottom + diameter, 0.0f);
    // A hole of no size, or one wholly above the sea, passes nothing.
    if (!(r > 0.0f) || !(top > holeBottom)) return 0.0f;
    const float dy = (top - holeBottom) / float(kStrips);
    float sum = 0.0f;
    for (int i = 0; i < kStrips; ++i) {
        // Each strip is sampled at its mid-height, measured from the hole's centre for the chord.
        const float y = holeBottom + (float(i) + 0.5f) * dy, fromCentre = y - holeBottom - r;
        // The width of the circle at that height; the max with 0 keeps rounding at the rim from
        // taking a negative root.
        const float width = 2.0f * std::sqrt(std::max(r * r - fromCentre * fromCentre, 0.0f));
        // The head is the depth below the sea of whichever stands higher, the strip or the water
        // inside. A strip at -2 with the water inside at -0.5 gets a head of 0.5.
        sum += width * std::sqrt(-std::max(y, inside)) * dy;
    }
    // Dividing by the whole circle's area, not the drowned part's, makes the dry part count as
    // zero in the mean.
    return sum / (kPi * r * r);
}

// The counts are those rebuilt by updateFlooding; a through hole is counted in both rooms it
// joins.
bool hasUnpluggedHoles(const cUnitCompartment& c) {
    return c.holesTouched > c.holesPlugged;
}

} // namespace

// The height is mapped onto 0 to kVolumeSteps and clamped, so heights outside the room fall at its
// ends. The step is capped at kVolumeSteps - 1, so the top gives the last step with fraction 1.
// With bottom 0, height 8 and y 3, at is 6, giving step 6 and fraction 0.
float cUnitCompartment::stepAt(float y, int& step) const {
    const float at = std::clamp((y - bottom) / height, 0.0f, 1.0f) * float(kVolumeSteps);
    step = std::min(int(at), kVolumeSteps - 1);
    return at - float(step);
}

// A room of no height is full or empty by which side of its bottom y falls.
float cUnitCompartment::shareBelow(float y) const {
    if (!(height > 0.0f)) return y >= bottom ? 1.0f : 0.0f;
    int i = 0;
    const float within = stepAt(y, i);
    // Linear between the two stored shares bounding the step.
    return volumeBelow[i] + within * (volumeBelow[i + 1] - volumeBelow[i]);
}

// The inverse of shareBelow: a share of 0 or less is the bottom.
float cUnitCompartment::heightOfShare(float share) const {
    if (!(share > 0.0f)) return bottom;
    int i = 0;
    // Finds the first step whose upper share reaches the wanted one. The search stops at the last
    // step, so a share above 1 lands there and the clamp below caps it at the top.
    while (i < kVolumeSteps - 1 && volumeBelow[i + 1] < share)
        ++i;
    const float span = volumeBelow[i + 1] - volumeBelow[i];
    // A flat step (span 0) gives its own top. With even shares, 0.5 stops at step 7 with t = 1,
    // which is mid-height.
    const float t = span > 0.0f ? std::clamp((share - volumeBelow[i]) / span, 0.0f, 1.0f) : 1.0f;
    // For example, bottom -6, height 8, i 7 and t 1 give -6 + 8 * 8/16 = -2.
    return bottom + height * (float(i) + t) / float(kVolumeSteps);
}

float cUnitCompartment::volumeBetween(float lower, float upper) const {
    // Heights outside the room clamp in shareBelow, so only the part of the band inside the room
    // counts; an empty or inverted band holds nothing.
    return upper > lower ? capacity * (shareBelow(upper) - shareBelow(lower)) : 0.0f;
}

float cUnitCompartment::sectionAt(float y) const {
    // A room of no height has no section.
    if (!(height > 0.0f)) return 0.0f;
    int i = 0;
    stepAt(y, i);
    // The volume of the step holding y over the step's height. With even shares, capacity 160 and
    // height 10, this is 160 * (1/16) * 16 / 10 = 16 m², the capacity over the height.
    return capacity * (volumeBelow[i + 1] - volumeBelow[i]) * float(kVolumeSteps) / height;
}

void cUnitPhisic::clearCompartments() {
    compartments.clear();
    damageControlOrder.clear();
    hitMarks.clear();
    distinctHits.clear();
    for (int i = 0; i < kZones; ++i) {
        // Zones restart at a capacity of 1 and no water, as updateZones sets them.
        zoneCapacity[i] = 1.0f;
        zoneWater[i] = 0.0f;
    }
    totalWater = reserveVolume = submergedVolume = 0.0;
    // With no compartments there is no water, so the mass with water is the displacement alone.
    massWithWater = displacement;
    // Lets the next room of no volume be logged again.
    emptyRoomLogged = false;
}

void cUnitPhisic::clear() {
    // Emitters are removed from the emitter system before their records go; clearing the list
    // alone would leave them running.
    removeSpray();
    clearCompartments();
    impulses.clear();
    impulseVelocity = impulseTurn = {0, 0, 0};
}

void cUnitPhisic::addCompartment(const std::uint8_t* kind, const std::int32_t* number,
                                 const plat::dx::Vector3* boxMax, const plat::dx::Vector3* boxMin,
                                 gameMeshFrame* roomFrame, const plat::dx::Vector3* centre, const float* area,
                                 const float* volume, const float* leverageScale, const float* volumeShares) {
    // Every pointer but volumeShares is required; a null one adds no room.
    if (!kind || !number || !boxMax || !boxMin || !centre || !area || !volume || !leverageScale) return;
    cUnitCompartment c;
    c.kind = *kind;
    c.number = *number;
    const plat::dx::Vector3 &hi = *boxMax, &lo = *boxMin;
    // Bits 0, 1 and 2 of the index pick the max or min for x, y and z. Corner 5 is (hi.x, lo.y,
    // hi.z).
    for (int i = 0; i < 8; ++i)
        c.corners[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    c.roomFrame = roomFrame;
    c.centre = *centre;
    c.area = c.area2 = *area;
    // A room of no volume takes no water: nothing divides by its capacity.
    c.volume = c.capacity = std::isfinite(*volume) && *volume > 0.0f ? *volume : 0.0f;
    // Logged once per ship until clearCompartments resets the flag; the number is shown one-based.
    if (c.capacity == 0.0f && !emptyRoomLogged) {
        sysFiles.logError("cUnitPhisic::addCompartment", "room %s %i has no volume and takes no water",
                          getCompartmentKindName(c.kind), int(c.number) + 1);
        emptyRoomLogged = true;
    }
    // A new room is dry, so all of its capacity is free.
    c.freeVolume = c.capacity;
    // Shares that do not rise from nothing to the whole, or fall on the way, are not a room's: even.
    bool sharesHold =
        volumeShares && volumeShares[0] == 0.0f && volumeShares[cUnitCompartment::kVolumeSteps] == 1.0f;
    // The check stops at the first share that falls below the one before it.
    for (int i = 0; sharesHold && i < cUnitCompartment::kVolumeSteps; ++i)
        sharesHold = volumeShares[i + 1] >= volumeShares[i];
    for (int i = 0; i <= cUnitCompartment::kVolumeSteps; ++i)
        c.volumeBelow[i] = sharesHold ? volumeShares[i] : float(i) / float(cUnitCompartment::kVolumeSteps);
    // The share of the box on the positive side of each ship axis. A box from x -2 to 6 gives ex
    // 0.75.
    const float ex = positiveShare(lo.x, hi.x), ey = positiveShare(lo.y, hi.y),
                ez = positiveShare(lo.z, hi.z);
    // Each octant's weight is the product of the three axis shares, so the eight sum to 1. Entries
    // 0 to 3 are the y-negative octants and 4 to 7 the y-positive ones, in the same x-z order.
    // updateZones uses these indices as zones.
    const float w[8] = {(1 - ex) * (1 - ey) * (1 - ez),
                        (1 - ex) * (1 - ey) * ez,
                        ex * (1 - ey) * ez,
                        ex * (1 - ey) * (1 - ez),
                        (1 - ex) * ey * (1 - ez),
                        (1 - ex) * ey * ez,
                        ex * ey * ez,
                        ex * ey * (1 - ez)};
    std::copy(w, w + 8, c.octants);
    // The distance of the room's centre from the origin, times the given scale.
    c.leverage = plat::dx::Vec3Length(c.centre) * *leverageScale;
    c.counterfloodable = counterfloodableKind(c.kind);
    compartments.push_back(std::move(c));
}

void cUnitPhisic::updateCompartmentBoxes(const plat::dx::Matrix& world) {
    for (cUnitCompartment& c : compartments) {
        plat::dx::Vector3 lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (const plat::dx::Vector3& corner : c.corners) {
            // The eight box corners taken to world space; the room's world box bounds them all.
            const plat::dx::Vector3 p = plat::dx::Vec3TransformCoord(corner, world);
            lo = plat::dx::Vec3Minimize(lo, p);
            hi = plat::dx::Vec3Maximize(hi, p);
        }
        c.worldMin = lo;
        c.worldMax = hi;
        c.bottom = lo.y;
        c.top = hi.y;
        // A flat room is given 1 cm of height, so nothing later divides by zero.
        if (c.top == c.bottom) c.top += 0.01f;
        c.height = c.top - c.bottom;
        // The share of the capacity below the sea at y 0, from the room's volume profile when it
        // straddles the surface.
        c.submergedFraction = c.top <= 0.0f ? 1.0f : c.bottom >= 0.0f ? 0.0f : c.shareBelow(0.0f);
    }
}

void cUnitPhisic::initCompartmentTotals(const plat::dx::Matrix& shipSpace) {
    // The boxes are placed with the given matrix, so the totals are those of the ship as that
    // matrix stands it.
    updateCompartmentBoxes(shipSpace);
    reserveVolume = submergedVolume = 0.0;
    for (cUnitCompartment& c : compartments) {
        // Every room starts with its water at its bottom. Capacity above the sea counts as
        // reserve, and capacity below it as submerged.
        c.level = c.bottom;
        reserveVolume += double(1.0f - c.submergedFraction) * c.capacity;
        submergedVolume += double(c.submergedFraction) * c.capacity;
    }
}

void cUnitPhisic::buildDamageControlOrder() {
    const int n = int(compartments.size());
    damageControlOrder.resize(std::size_t(n));
    for (int i = 0; i < n; ++i)
        damageControlOrder[std::size_t(i)] = i;
    auto kindKey = [&](int index) {
        const std::uint8_t kind = compartments[std::size_t(index)].kind;
        // Kind 0 is keyed 255, so those rooms sort after all others.
        return kind == 0 ? 255 : int(kind);
    };
    auto submerged = [&](int index) {
        const cUnitCompartment& c = compartments[std::size_t(index)];
        return c.submergedFraction * c.capacity;
    };
    // For each slot, every later entry whose kind key and submerged volume are both no greater
    // than the current occupant's is swapped in. Pairs where the two keys disagree are never
    // swapped against each other.
    for (int k = 0; k < n; ++k)
        for (int j = k + 1; j < n; ++j) {
            const int a = damageControlOrder[std::size_t(k)], b = damageControlOrder[std::size_t(j)];
            if (kindKey(b) <= kindKey(a) && submerged(b) <= submerged(a))
                std::swap(damageControlOrder[std::size_t(k)], damageControlOrder[std::size_t(j)]);
        }
    // The spray emitters are rebuilt last, with the order.
    setUpSpray();
}

void cUnitPhisic::removeSpray() {
    for (const unitSprayRecord& r : sprayRecords)
        if (r.emitter >= 0) emtSystem.removeEmitter(r.emitter);
    sprayRecords.clear();
}

void cUnitPhisic::setUpSpray() {
    removeSpray();
    // A hull of no length gets no emitters.
    if (!(halfLength > 0.0f)) return;
    struct Spray {
        std::uint8_t kind, subKind;
        float along;
        std::int32_t recordKind;
    };
    // Each entry holds an emitter kind and sub-kind, a place along the keel as a fraction of the
    // half-length (1 the bow, -0.9 near the stern), and a record kind of 1 for the bow spray.
    const Spray sprays[] = {{4, 18, 1.0f, 1}, {5, 31, 0.9f, 0}, {5, 30, 0.5f, 0}, {5, 32, -0.9f, 0}};
    for (const Spray& s : sprays) {
        // With halfLength 37.5, a fraction of 0.9 puts the emitter at z 33.75 m.
        const plat::dx::Vector3 at{0.0f, 0.0f, s.along * halfLength}, none{0, 0, 0};
        const float strength = 1.0f, size = 100.0f;
        const int noOwner = -1;
        const std::uint32_t tag = 0;
        const int emitter = emtSystem.addEmitter(ownerIndex, s.kind, strength, at, none, size, s.subKind,
                                                 noOwner, noOwner, tag);
        // An emitter the system would not add gets no record.
        if (emitter >= 0) sprayRecords.push_back({emitter, at, none, strength, s.recordKind});
    }
}

void cUnitPhisic::updateFlooding(const plat::dx::Matrix& world, const float* stepSeconds) {
    if (compartments.empty() || !stepSeconds || !(*stepSeconds > 0.0f)) return;
    // The hole area times k times the root of the head gives one step's flow in m³.
    const float k = kDischarge * *stepSeconds;
    // Deeper than this the sea is let in through the hull itself: a hull dragged under floods.
    const float floodDepth = -33.3f - gameEnvironment.waveHeight / 2.0f;
    for (cUnitCompartment& c : compartments) {
        // Counts are rebuilt every step from the holes walked below.
        c.holesTouched = c.holesPlugged = 0;
        float lo = FLT_MAX, hi = -FLT_MAX;
        for (const plat::dx::Vector3& corner : c.corners) {
            const float y = plat::dx::Vec3TransformCoord(corner, world).y;
            lo = std::min(lo, y);
            hi = std::max(hi, y);
        }
        c.bottom = lo;
        c.top = hi;
        // Each room starts the step from its committed water, with its level found from the fill
        // share over its world height.
        c.fillRatio = c.capacity > 0.0f ? c.water / c.capacity : 0.0f;
        c.freeVolume = c.capacity - c.water;
        c.height = std::max(c.top - c.bottom, 0.01f);
        c.level = c.capacity > 0.0f ? c.heightOfShare(c.fillRatio) : c.bottom;
        c.depth = c.level - c.bottom;
        // Below the flood depth, a room takes in the cube root of its depth below that line times
        // its capacity, times k. A room 8 m under with capacity 125 takes cbrt(1000) = 10 times k.
        c.stepChange = floodDepth > c.level && c.capacity > 0.0f
                           ? std::cbrt((floodDepth - c.level) * c.capacity) * k
                           : 0.0f;
        clampStep(c);
    }
    const int n = int(compartments.size());
    for (int ki = 0; ki < n; ++ki) {
        cUnitCompartment& K = compartments[std::size_t(ki)];
        for (const cUnitCompartmentHole& hole : K.holes) {
            // A hole leads to another room only when it is a through hole with an index in range;
            // otherwise it opens on the sea.
            const int mi = hole.throughHole && hole.other >= 0 && hole.other < n ? hole.other : -1;
            cUnitCompartment* M = mi >= 0 ? &compartments[std::size_t(mi)] : nullptr;
            ++K.holesTouched;
            if (M) ++M->holesTouched;
            // Plugged holes are counted in both rooms but pass nothing.
            if (hole.plugged) {
                ++K.holesPlugged;
                if (M) ++M->holesPlugged;
                continue;
            }
            if (K.capacity <= 0.0f) continue;
            const float a = hole.area * k;
            const float y =
                plat::dx::Vec3TransformCoord({hole.position[0], hole.position[1], hole.position[2]}, world).y;
            // The hole's bottom and top heights in world space, its centre plus or minus its
            // radius.
            const float e = y - hole.diameter / 2.0f, t = y + hole.diameter / 2.0f;
            if (M) {
                // Rooms already at the same level exchange nothing.
                if (M->capacity <= 0.0f || K.stepLevel == M->stepLevel) continue;
                // Each room's cross-section between the two levels.
                const float from = std::min(K.stepLevel, M->stepLevel),
                            to = std::max(K.stepLevel, M->stepLevel);
                // The mean section between the two levels, or the section at the lower one when
                // that is larger. This keeps a narrow band from giving too small a section.
                const float sK = std::max(K.volumeBetween(from, to) / (to - from), K.sectionAt(from));
                const float sM = std::max(M->volumeBetween(from, to) / (to - from), M->sectionAt(from));
                if (!(sK + sM > 0.0f)) continue;
                // The volume that brings both levels together: moving v lowers K by v/sK and
                // raises M by v/sM. With sections of 10 and 10 and a difference of 2 m, v is 10
                // and each level moves 1 m. v is positive when K stands higher.
                const float v = sK * (K.stepLevel - M->stepLevel) * sM / (sM + sK);
                // Water runs from the higher level to the lower until both stand level.
                auto flow = [&](cUnitCompartment& from, cUnitCompartment& to, float levelling) {
                    // Water leaves only while the source's level stands above the hole's bottom.
                    if (!(e < from.stepLevel)) return;
                    const float drowned = a * drownedShare(e, hole.diameter, from.stepLevel);
                    // The orifice flow through the drowned part, capped by the levelling volume
                    // and by the water the source holds.
                    float q = std::min({std::sqrt(from.stepLevel - e) * drowned, levelling, from.stepWater});
                    if (q <= 0.0f) return;
                    // No more runs out than stands above the hole's bottom.
                    if (from.bottom < e) q = std::min(q, from.volumeBetween(e, from.stepLevel));
                    // The target takes no more than its free capacity.
                    q = std::min(q, to.capacity - to.stepWater);
                    from.stepChange -= q;
                    to.stepChange += q;
                };
                if (v > 0.0f)
                    flow(K, *M, v);
                else
                    flow(*M, K, -v);
                // Both step levels are refreshed, so the room's next hole sees this exchange.
                clampStep(K);
                clampStep(*M);
                continue;
            }
            const float level = K.stepLevel;
            // Water standing above the sea inside runs out until it reaches the hole's bottom or
            // the sea's level, whichever is higher.
            if (level > 0.0f && K.stepWater > 0.0f && e < level) {
                const float floor = std::max(e, 0.0f);
                // When the room reaches below that floor, only the water above it may leave;
                // otherwise all of it may.
                const float most = K.bottom < floor ? K.volumeBetween(floor, level) : K.stepWater;
                K.stepChange -= std::max(
                    0.0f, std::min(std::sqrt(level - e) * a * drownedShare(e, hole.diameter, level), most));
            } else if (level < 0.0f && K.stepWater < K.capacity && e < 0.0f) {
                // The sea runs in until the water inside stands at the sea's level outside, not at the
                // hole's top: its head is the sea's depth over the water inside, or over the hole while the
                // water is below it. A hole across the waterline passes water through its drowned part only.
                const float rootHead = t <= 0.0f ? std::sqrt(-std::max(level, 0.5f * (e + t)))
                                                 : meanRootHeadAcrossWaterline(e, hole.diameter, level);
                // Inflow stops at the free volume of a room wholly under the sea, or else at the
                // volume between its level and the sea.
                const float most = K.top <= 0.0f ? K.freeVolume : K.volumeBetween(level, 0.0f);
                K.stepChange += std::max(0.0f, std::min(rootHead * a, most));
            }
            clampStep(K);
        }
    }
    // The planned changes are committed only after every hole has been walked, so the order of
    // rooms does not change what the sea lets in.
    for (cUnitCompartment& c : compartments) {
        if (c.stepChange != 0.0f) {
            c.water = std::clamp(c.water + c.stepChange, 0.0f, c.capacity);
            c.fillRatio = c.capacity > 0.0f ? c.water / c.capacity : 0.0f;
            c.freeVolume = c.capacity - c.water;
        }
    }
}

void cUnitPhisic::updateZones() {
    // Zones start at a capacity of 1, so none is empty.
    for (int i = 0; i < kZones; ++i) {
        zoneCapacity[i] = 1.0f;
        zoneWater[i] = 0.0f;
    }
    totalWater = 0.0;
    for (const cUnitCompartment& c : compartments) {
        if (!(c.capacity > 0.0f)) continue;
        for (int k = 0; k < 8; ++k) {
            const float w = c.octants[k];
            // Both zone halves get the room's submerged capacity in that octant. Zones 0 to 7 hold
            // water weighted by the room's leverage, and zones 8 to 15 hold plain water.
            const float cap = c.capacity * c.submergedFraction * w;
            zoneCapacity[k] += cap;
            zoneCapacity[k + 8] += cap;
            zoneWater[k] += c.water * c.leverage * w;
            zoneWater[k + 8] += c.water * w;
        }
        totalWater += c.water;
    }
    massWithWater = displacement + totalWater;
}

bool cUnitPhisic::addHole(const std::uint8_t* kindA, const std::int32_t* numberA, const std::uint8_t* kindB,
                          const std::int32_t* numberB, const plat::dx::Vector3* position,
                          const plat::dx::Vector3* normal, const bool* through, const float* size) {
    // The second room and the through flag are optional; the rest are required.
    if (!kindA || !numberA || !position || !normal || !size) return false;
    auto find = [&](std::uint8_t kind, std::int32_t number) {
        for (std::size_t i = 0; i < compartments.size(); ++i)
            if (compartments[i].kind == kind && compartments[i].number == number) return int(i);
        return -1;
    };
    // A through hole needs both its flag and a second room to be given.
    const bool isThrough = through && *through && kindB && numberB;
    int a = find(*kindA, *numberA);
    int b = isThrough ? find(*kindB, *numberB) : -1;
    bool joined = isThrough;
    // When the first room is not found, the hole goes into the second one as a hole to the sea.
    if (a < 0) {
        a = b;
        b = -1;
        joined = false;
    }
    if (a < 0) return false;
    // A through hole whose second room is not found opens on the sea.
    if (joined && b < 0) joined = false;

    cUnitCompartmentHole hole;
    // The size is scaled up by a random factor starting at 1.3.
    hole.diameter = (1.3f + float(plat::random15()) / 65536.0f) * *size;
    hole.area = kPi / 4.0f * hole.diameter * hole.diameter;
    hole.position[0] = position->x;
    hole.position[1] = position->y;
    hole.position[2] = position->z;
    hole.normal[0] = normal->x;
    hole.normal[1] = normal->y;
    hole.normal[2] = normal->z;

    // Merges into a like hole nearby; true when it did.
    auto mergeInto = [&](cUnitCompartment& c, cUnitCompartmentHole& h, int partner) {
        for (cUnitCompartmentHole& old : c.holes) {
            const float cosine =
                old.normal[0] * h.normal[0] + old.normal[1] * h.normal[1] + old.normal[2] * h.normal[2];
            // Only holes whose normals are nearly parallel or opposite can merge.
            if (std::fabs(cosine) < 0.9848077f) continue;
            const float dx = old.position[0] - h.position[0], dy = old.position[1] - h.position[1],
                        dz = old.position[2] - h.position[2];
            const float reach = old.diameter + h.diameter;
            // A hole merges only when it lies within √3 times the two diameters' sum.
            if (dx * dx + dy * dy + dz * dz > 3.0f * reach * reach) continue;
            const bool newThrough = partner >= 0;
            // A new through hole merges only into a sea hole, which it turns into a through hole,
            // or into a through hole to the same partner.
            if (newThrough && old.throughHole && old.other != partner) continue;
            if (newThrough && !old.throughHole) {
                old.throughHole = 1;
                old.other = partner;
            }
            // Merging keeps the summed area: diameters 0.3 and 0.4 become 0.5.
            old.diameter = std::sqrt(old.diameter * old.diameter + h.diameter * h.diameter);
            old.area = kPi / 4.0f * old.diameter * old.diameter;
            return true;
        }
        return false;
    };

    // The partner room is checked first for a like hole leading back to the first room. If it
    // merges there, no new hole is stored.
    if (joined) {
        if (mergeInto(compartments[std::size_t(b)], hole, a)) return false;
        hole.throughHole = 1;
        hole.other = b;
    }
    // The result is true only when a new hole is stored; a merge returns false.
    if (mergeInto(compartments[std::size_t(a)], hole, joined ? b : -1)) return false;
    compartments[std::size_t(a)].holes.push_back(hole);
    return true;
}

bool cUnitPhisic::addHitMark(const plat::dx::Vector3* point, const plat::dx::Vector3* secondPoint,
                             const plat::dx::Vector3* normal, const std::uint32_t* id1,
                             const std::int32_t* id2, const std::uint8_t* kind3, const std::uint8_t* kind2,
                             const std::uint8_t* kind4, const std::uint8_t* kind1, const float* value1,
                             const float* size, gameMeshFrame* frame, const std::int32_t* id3) {
    // Every pointer but frame is required.
    if (!point || !secondPoint || !normal || !id1 || !id2 || !kind3 || !kind2 || !kind4 || !kind1 ||
        !value1 || !size || !id3)
        return false;
    // Marks with kind2 of zero are refused when id2 is zero, or when kind4 is set and kind3 is
    // not.
    if (*kind2 == 0 && (*id2 == 0 || (*kind4 && !*kind3))) return false;
    // A mark equal in every stored value to an existing one, within 1 cm of it (a squared distance
    // of 0.0001), is a duplicate.
    for (const cUnitHitMark& m : hitMarks) {
        if (m.armourStruck != *kind1 || m.wentThrough != *kind2 || m.burst != *kind3 || m.room != *kind4 ||
            m.shellType != *id2 || m.damage != *value1 || m.size != *size || m.seed != *id1)
            continue;
        const float dx = m.point[0] - point->x, dy = m.point[1] - point->y, dz = m.point[2] - point->z;
        if (dx * dx + dy * dy + dz * dz < 0.0001f) return false;
    }
    cUnitHitMark mark;
    mark.point[0] = point->x;
    mark.point[1] = point->y;
    mark.point[2] = point->z;
    mark.secondPoint[0] = secondPoint->x;
    mark.secondPoint[1] = secondPoint->y;
    mark.secondPoint[2] = secondPoint->z;
    // The mark's direction is the given normal reversed.
    mark.direction[0] = -normal->x;
    mark.direction[1] = -normal->y;
    mark.direction[2] = -normal->z;
    mark.armourStruck = *kind1;
    mark.wentThrough = *kind2;
    mark.burst = *kind3;
    mark.room = *kind4;
    mark.shellType = *id2;
    mark.seed = *id1;
    mark.firingShip = *id3;
    mark.damage = *value1;
    mark.size = *size;
    mark.frame = frame;
    if (hitMarks.size() >= kMaxHitMarks) hitMarks.erase(hitMarks.begin());
    hitMarks.push_back(mark);
    // distinctHits keeps one mark per firing ship, shell type and size, for positive id2 only.
    if (*id2 > 0) {
        const bool known = std::any_of(distinctHits.begin(), distinctHits.end(), [&](const cUnitHitMark& d) {
            return d.firingShip == *id3 && d.shellType == *id2 && d.size == *size;
        });
        if (!known) distinctHits.push_back(mark);
    }
    return true;
}

plat::dx::Vector3 cUnitPhisic::damageControl(const float* repairBudget, const bool* counterfloodingAllowed) {
    float budget = repairBudget ? *repairBudget : 0.0f;
    // With counterflooding allowed, the whole order is walked to sum the moment even after the
    // budget is spent.
    const bool walkAll = counterfloodingAllowed && *counterfloodingAllowed;
    plat::dx::Vector3 moment{0, 0, 0};
    for (std::int32_t index : damageControlOrder) {
        if (index < 0 || index >= std::int32_t(compartments.size())) continue;
        if (!walkAll && !(budget > 0.0f)) break;
        cUnitCompartment& c = compartments[std::size_t(index)];
        // Men cannot work in a room more than 30 % full.
        if (budget > 0.0f && c.water < 0.3f * c.capacity) {
            for (cUnitCompartmentHole& h : c.holes) {
                if (h.plugged || !(budget > 0.0f)) continue;
                // A hole already fully covered is only flagged; no budget is spent on it.
                if (h.pluggedArea >= h.area && h.pluggedArea > 0.0f) {
                    h.plugged = 1;
                    continue;
                }
                const float missing = h.area - h.pluggedArea;
                // The budget covers holes in order. For area 0.5 with 0.2 covered, a budget of 1
                // plugs the hole and leaves 0.7; a budget of 0.1 raises the cover to 0.3 and
                // spends all of it.
                if (budget > missing) {
                    h.pluggedArea = h.area;
                    h.plugged = 1;
                    budget -= missing;
                } else {
                    h.pluggedArea += budget;
                    h.plugged = budget == missing ? 1 : 0;
                    budget = 0.0f;
                }
            }
        }
        // The moment sums centre times water over rooms still open to the sea whose valves are
        // shut, the water the hull took in by damage.
        if (walkAll && !c.valveOpen && hasUnpluggedHoles(c)) moment += c.centre * c.water;
    }
    // Without counterflooding the moment is not given.
    return walkAll ? moment : plat::dx::Vector3{0, 0, 0};
}

void cUnitPhisic::pumpWater(float amount) {
    // Pumping follows the damage-control order and skips rooms with open valves or open holes.
    // With 5 to pump and rooms holding 3 and 4, the first is emptied and 2 is taken from the
    // second.
    if (!(amount > 0.0f)) return;
    for (std::int32_t index : damageControlOrder) {
        if (index < 0 || index >= std::int32_t(compartments.size())) continue;
        cUnitCompartment& c = compartments[std::size_t(index)];
        if (c.water <= 0.0f || c.valveOpen || hasUnpluggedHoles(c)) continue;
        const float taken = std::min(c.water, amount);
        c.water -= taken;
        c.freeVolume = c.capacity - c.water;
        c.fillRatio = c.capacity > 0.0f ? c.water / c.capacity : 0.0f;
        amount -= taken;
        if (amount <= 0.0f) break;
    }
}

void cUnitPhisic::counterflood(plat::dx::Vector3* moment, const float* stepSeconds) {
    if (!moment || !stepSeconds) return;
    for (cUnitCompartment& c : compartments) {
        if (!c.counterfloodable) continue;
        // A room is ready when none of its holes is open, its bottom is under the sea and its
        // water stands no higher than the sea or its top.
        c.counterfloodReady = !hasUnpluggedHoles(c) && c.bottom < 0.0f && c.level <= std::min(c.top, 0.0f);
        // Valves of rooms no longer ready are closed.
        if (!c.counterfloodReady) c.valveOpen = false;
    }
    plat::dx::Vector3& m = *moment;
    // Rooms are tried from the end of the damage-control order. The walk stops once the moment's x
    // and z are both zero.
    for (auto it = damageControlOrder.rbegin(); it != damageControlOrder.rend(); ++it) {
        if (m.x == 0.0f && m.z == 0.0f) return;
        if (*it < 0 || *it >= std::int32_t(compartments.size())) continue;
        cUnitCompartment& c = compartments[std::size_t(*it)];
        if (!c.counterfloodable || !c.counterfloodReady || c.height == 0.0f) continue;
        // A room already holding water has its own moment added when its valve is open or it
        // opposes the moment on both axes. A room that does not oppose has its valve closed and is
        // passed over.
        if (c.water != 0.0f && m.x != 0.0f && m.z != 0.0f) {
            const plat::dx::Vector3 d = c.centre * c.water;
            const bool opposes = m.x * d.x < 0.0f && m.z * d.z < 0.0f;
            if (c.valveOpen || opposes) m += d;
            if (!opposes) {
                c.valveOpen = false;
                continue;
            }
            if (m.x == 0.0f && m.z == 0.0f) continue;
        }
        // A room can take only the water between its level and the sea or its top.
        const float fillable = c.volumeBetween(c.level, std::min(c.top, 0.0f));
        if (fillable <= 0.0f) continue;
        const float g = fillable * c.centre.x, l = fillable * c.centre.z;
        // Only a room whose filling would oppose the moment on both x and z is filled.
        if (g == 0.0f || l == 0.0f || g * m.x >= 0.0f || l * m.z >= 0.0f) continue;
        // The fractions keep the added moment from passing zero on either axis: m.x -20 and g 40
        // give 0.5.
        const float fx = std::fabs(g) > std::fabs(m.x) ? std::fabs(m.x / g) : 1.0f;
        const float fz = std::fabs(l) > std::fabs(m.z) ? std::fabs(m.z / l) : 1.0f;
        // The fillable volume, scaled by the smaller fraction, flows in per second, limited by the
        // free volume.
        const float added = std::min(fillable * std::min(fx, fz) * *stepSeconds, c.freeVolume);
        c.water += added;
        c.freeVolume -= added;
        c.fillRatio = c.capacity > 0.0f ? c.water / c.capacity : 0.0f;
        m += c.centre * added;
        c.valveOpen = true;
        // At most one room is filled per call.
        return;
    }
}

void cUnitPhisic::closeCounterflooding() {
    for (cUnitCompartment& c : compartments)
        c.valveOpen = false;
}

void cUnitCompartment::getInfoText(std::uint32_t& firstColour, std::uint32_t& secondColour,
                                   std::string* caption, std::string* first, std::string* second) const {
    char buffer[256];
    if (caption) {
        // The room's number is shown one-based.
        std::snprintf(buffer, sizeof buffer, "%s %s %i", getCompartmentKindName(kind), getUIText(203).c_str(),
                      number + 1);
        *caption = buffer;
    }
    if (first) {
        std::snprintf(buffer, sizeof buffer, "%s %.1f", getUIText(141).c_str(), double(volume));
        *first = buffer;
        // The percentage appears only once the room holds water, with the counterflooding mark
        // while its valve is open.
        if (fillRatio > 0.0f) {
            // The counterflooding mark is the game's own text, kept in the program's code page.
            static const std::string counterflooded = plat::utf8ToCp1251(" ([к/з]%.1f%%)");
            std::snprintf(buffer, sizeof buffer, valveOpen ? counterflooded.c_str() : " (%.1f%%)",
                          double(fillRatio * 100.0f));
            *first += buffer;
        }
        // The colour follows the fill, with steps above 0.2, 0.6 and 0.9; an open valve is shown
        // as an empty room is.
        if (fillRatio <= 0.0f || valveOpen)
            firstColour = 0xFFFFFF00;
        else if (fillRatio > 0.9f)
            firstColour = 0xFFFFA050;
        else if (fillRatio > 0.6f)
            firstColour = 0xFFFF8000;
        else if (fillRatio > 0.2f)
            firstColour = 0xFFFFD010;
        else
            firstColour = 0xFFFFFF00;
    } else {
        firstColour = 0xFFFFFFFF;
    }
    if (second) {
        second->clear();
        // The second line is written only when the room has holes; otherwise secondColour is left
        // as the caller gave it.
        if (holesTouched > 0) {
            std::snprintf(buffer, sizeof buffer, "%s %i", getUIText(143).c_str(), holesTouched);
            *second = buffer;
            if (holesPlugged > 0) {
                std::snprintf(buffer, sizeof buffer, " (%s %i)", getUIText(144).c_str(), holesPlugged);
                *second += buffer;
            }
            // The colour goes by how many holes are plugged: none, all, more than half, or some.
            if (holesPlugged == 0)
                secondColour = 0xFFFFA050;
            else if (holesPlugged >= holesTouched)
                secondColour = 0xFFFFFF00;
            else if (holesPlugged * 2 > holesTouched)
                secondColour = 0xFFFFD010;
            else
                secondColour = 0xFFFF8000;
        }
    }
}
