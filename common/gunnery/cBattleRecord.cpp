// The battle record: counts kept as the shells array and the collisions report, and its text.
#include "common/gunnery/cBattleRecord.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "common/core/cSysFiles.h"
#include "common/core/coreUtils.h"
#include "common/gunnery/cShellsArray.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/libWeapons.h"

namespace {

// A list beyond this angle at the start of her sinking counts as capsizing.
constexpr float kCapsizeList = 0.7853982f;

// These are the loss table's headings for the three hole sources, in the order the totals line
// prints them: shell, fragment, collision.
const char* const kSourceNames[cBattleRecord::kHoleSources] = {"shell", "fragment", "collision"};

// A ship index must fit both this record's per-ship arrays and the game's ship slots.
bool validShip(int i) {
    return i >= 0 && i < cBattleRecord::kShips && i < kMaxUnits;
}

// When nothing was fired the rate is 0 rather than a division by zero. For example, 3 hits of 12
// fired gives 25.0.
double percent(std::int64_t part, std::int64_t whole) {
    return whole > 0 ? 100.0 * double(part) / double(whole) : 0.0;
}

} // namespace

// Assigning a value-initialised record empties every map and vector and zeroes every counter in
// one step.
void cBattleRecord::reset() {
    *this = cBattleRecord{};
}

// The pointer to member chooses the counter, fired or hits, so launching and striking share this
// routing. A torpedo counts only among the torpedoes, and a shell counts both by calibre and by
// band. A shot without a valid side counts nowhere.
void cBattleRecord::tally(const shotRecord& shot, std::int64_t fireCount::*what) {
    if (shot.side < 0 || shot.side >= kSides) return;
    sideRecord& side = sides[shot.side];
    if (shot.torpedo) {
        ++(side.torpedoes.*what);
    } else {
        ++(side.byCalibre[shot.calibre].*what);
        ++(side.bands[shot.band].*what);
    }
}

void cBattleRecord::launched(cOneShell& s) {
    // Fragments are counted by the holes they make, not one by one.
    if (s.shellType <= 0 || !validShip(s.firerShip)) return;
    const cGameOneUnitData& firer = gameUnits[s.firerShip];
    shotRecord shot;
    // A firer with a side out of range is still stored and adds to shellsFired, but tally leaves
    // it out of every side's table.
    shot.side = std::int8_t(firer.side >= 0 && firer.side < kSides ? firer.side : -1);
    shot.torpedo = s.torpedo;
    // Calibres are rounded to whole numbers, so 152.4 and 152.0 share the key 152.
    shot.calibre = std::int16_t(std::lround(cShellsArray::shellRecord(s.shellType).calibre));
    if (s.firerWeapon >= 0 && s.firerWeapon < std::int32_t(firer.weapons.size())) {
        const std::int32_t target = firer.weapons[std::size_t(s.firerWeapon)].target;
        if (validShip(target) && gameUnits[target].active) {
            const plat::dx::Vector3 d = gameUnits[target].position - firer.position;
            // The band is the horizontal distance in whole kBandMetres. A distance of 2.7 bands
            // gives band 2, and anything past the last band is clamped into it. Without a live
            // target the shot keeps its default band.
            const int band = int(std::hypot(d.x, d.z) / kBandMetres);
            shot.band = std::int8_t(std::clamp(band, 0, kBands - 1));
        }
    }
    shots.push_back(shot);
    // The tag is the index plus 1, so 0 can mean "not recorded". The collision code puts -1 on
    // splinters.
    s.recordTag = std::int32_t(shots.size());
    ++shellsFired;
    tally(shot, &fireCount::fired);
}

void cBattleRecord::struck(const shellHitEffectCall& call) {
    // The previous hole is settled first, so its growth in area is measured before this hit can
    // add to it.
    settleHole();
    const cOneShell& s = call.shell;
    const int ship = call.ship;
    if (!validShip(ship) || !gameUnits[ship].active) return;
    if (s.shellType > 0 && s.recordTag > 0 && std::size_t(s.recordTag) <= shots.size()) {
        shotRecord& shot = shots[std::size_t(s.recordTag) - 1];
        // A shell is a hit once, on the first ship it meets, however many plates and walls it crosses.
        if (!shot.struck) {
            shot.struck = 1;
            ++hitsOn[ship];
            tally(shot, &fireCount::hits);
        }
    }
    if (s.shellType > 0 && !s.torpedo && call.armourTested) {
        // Plates are keyed by their thickness rounded to whole millimetres.
        plateCount& plate = plates[int(std::lround(call.hit.armourThickness))];
        ++plate.tests;
        if (call.passed) ++plate.pierced;
    }
    // Only a projectile through a room's wall holes it (the hit effects' own rule); the hole it makes is
    // measured when the next call or the frame's end comes.
    if (call.hit.frameType == 4 && call.passed && !call.burst && call.hit.mountIndex < 0 &&
        call.hit.visualIndex < 0) {
        pending.ship = ship;
        // A shell counts as a shell. A projectile that collision marked with -1 counts as
        // collision, and any other fragment as fragment.
        pending.source = s.shellType > 0 ? fromShell : s.recordTag < 0 ? fromCollision : fromFragment;
        // The hole area taken now is compared in settleHole with the area after the hit effects
        // have run.
        pending.areaBefore = holeAreaOf(ship);
    }
}

void cBattleRecord::ended(const cOneShell& s) {
    // Only shells that launched recorded are counted, so fragments and collision splinters never
    // end here.
    if (s.shellType > 0 && s.recordTag > 0) ++shellsEnded;
}

void cBattleRecord::collision(int a, int b, bool newContact, double energy, std::int32_t firstSplinter) {
    if (newContact) {
        // A contact counts once, when it begins, but the energy of every call adds up.
        ++collisions.contacts;
        if (validShip(a) && validShip(b) && gameUnits[a].side == gameUnits[b].side) ++collisions.ownSide;
    }
    collisions.energy += energy;
    // Splinters created from firstSplinter onward are marked, so the holes they make count as
    // collision rather than fragment. A negative start is treated as 0.
    for (std::int32_t k = std::max(firstSplinter, 0); k < ShellSys.shlnew.count; ++k)
        if (ShellSys.shlnew[k].shellType == 0) ShellSys.shlnew[k].recordTag = -1;
}

// The sum covers every hole in every compartment of the ship, old and new alike.
double cBattleRecord::holeAreaOf(int ship) {
    double area = 0.0;
    for (const cUnitCompartment& c : gameUnits[ship].physics.compartments)
        for (const cUnitCompartmentHole& h : c.holes)
            area += h.area;
    return area;
}

void cBattleRecord::settleHole() {
    // A pending ship of -1 means nothing is waiting. The mark is cleared before the checks, so a
    // hole is settled at most once. A ship no longer active loses its pending hole, and only a
    // growth in area is counted.
    if (pending.ship < 0) return;
    const int ship = pending.ship;
    pending.ship = -1;
    if (!gameUnits[ship].active) return;
    const double added = holeAreaOf(ship) - pending.areaBefore;
    if (added > 0.0) holeArea[ship][pending.source] += float(added);
}

void cBattleRecord::frameDone(float battleTime) {
    settleHole();
    for (int i = 0; i < std::min(unitCount, kShips); ++i) {
        const cGameOneUnitData& u = gameUnits[i];
        if (u.active) {
            for (const cUnitAmmo& m : u.magazines)
                if (m.burning) magazineFire[i] = 1;
            const float engage = u.physics.isSinking ? 0.0f : u.getEngageRange();
            // A sinking ship, and a range of 0 or FLT_MAX, adds no sample. The first sample sets
            // the least value outright, because the span starts at zero.
            if (engage > 0.0f && engage < FLT_MAX) {
                rangeSpan& span = engageRanges[u.shipFileName];
                span.least = span.samples ? std::min(span.least, engage) : engage;
                span.most = std::max(span.most, engage);
                ++span.samples;
            }
            // A loss is recorded on the first frame a ship is seen sinking. Its hole areas are
            // copied at that moment, so later holes are not in the loss. A magazine fire outranks
            // a capsizing list as the cause.
            if (u.physics.isSinking && !sinkingSeen[i]) {
                sinkingSeen[i] = 1;
                lossRecord loss;
                loss.ship = i;
                loss.side = u.side;
                loss.name = cSysFiles::logText(u.name);
                loss.sinkingAt = battleTime;
                std::copy(std::begin(holeArea[i]), std::end(holeArea[i]), loss.holeArea);
                if (magazineFire[i])
                    loss.cause = "magazine";
                else if (std::fabs(u.physics.roll) > kCapsizeList)
                    loss.cause = "capsizing";
                losses.push_back(loss);
            }
        } else if (sinkingSeen[i] && !sunkSeen[i]) {
            sunkSeen[i] = 1;
            for (lossRecord& loss : losses)
                if (loss.ship == i) loss.sunkAt = battleTime;
        }
    }
}

std::string cBattleRecord::text() const {
    std::string out;
    for (int side = 0; side < kSides; ++side) {
        const sideRecord& r = sides[side];
        appendf(out, "side %d\n  shells by calibre:  calibre mm   fired    hits  rate %%\n", side);
        fireCount all;
        for (const auto& [calibre, count] : r.byCalibre) {
            appendf(out, "  %30d %7lld %7lld %6.2f\n", calibre, (long long)count.fired, (long long)count.hits,
                    percent(count.hits, count.fired));
            all.fired += count.fired;
            all.hits += count.hits;
        }
        appendf(out, "  %30s %7lld %7lld %6.2f\n", "all", (long long)all.fired, (long long)all.hits,
                percent(all.hits, all.fired));
        appendf(out, "  by range at firing:      cables   fired    hits  rate %%\n");
        // The loop writes kBands + 1 rows. Band b reads "10b-10(b+1)" cables, so b = 2 is "20-30".
        // The last band reads "10b+" and the extra row is "no target".
        for (int b = 0; b <= kBands; ++b) {
            char band[32];
            if (b == kBands)
                std::snprintf(band, sizeof band, "no target");
            else if (b == kBands - 1)
                std::snprintf(band, sizeof band, "%d+", 10 * b);
            else
                std::snprintf(band, sizeof band, "%d-%d", 10 * b, 10 * (b + 1));
            appendf(out, "  %30s %7lld %7lld %6.2f\n", band, (long long)r.bands[b].fired,
                    (long long)r.bands[b].hits, percent(r.bands[b].hits, r.bands[b].fired));
        }
        appendf(out, "  torpedoes: fired %lld, hits %lld\n", (long long)r.torpedoes.fired,
                (long long)r.torpedoes.hits);
    }
    appendf(out, "engage range steered for, by type:  cables\n");
    for (const auto& [type, span] : engageRanges)
        appendf(out, "  %-24s %6.1f - %5.1f\n", type.c_str(), double(span.least / kBandMetres * 10.0f),
                double(span.most / kBandMetres * 10.0f));
    appendf(out, "armour (shells on plates):  plate mm   tests  pierced\n");
    for (const auto& [thickness, count] : plates)
        appendf(out, "  %24d %7lld %8lld\n", thickness, (long long)count.tests, (long long)count.pierced);
    appendf(out, "collisions: %lld contacts, %lld between ships of one side, %.1f MJ of blows\n",
            (long long)collisions.contacts, (long long)collisions.ownSide, collisions.energy * 1e-6);
    float total[kHoleSources] = {};
    // These totals add each source's area over every ship slot, sunk or not.
    for (const auto& ship : holeArea)
        for (int k = 0; k < kHoleSources; ++k)
            total[k] += ship[k];
    appendf(out, "hole area of the battle, m2: shell %.2f, fragment %.2f, collision %.2f\n", double(total[0]),
            double(total[1]), double(total[2]));
    appendf(out, "ships sunk or sinking: %zu\n", losses.size());
    appendf(out, "  %-4s %-24s %4s %9s %9s %8s %8s %9s  %s\n", "slot", "ship", "side", "sinking s", "sunk s",
            kSourceNames[0], kSourceNames[1], kSourceNames[2], "cause");
    for (const lossRecord& loss : losses)
        appendf(out, "  %-4d %-24s %4d %9.0f %9.0f %8.2f %8.2f %9.2f  %s\n", loss.ship, loss.name.c_str(),
                loss.side, double(loss.sinkingAt), double(loss.sunkAt), double(loss.holeArea[0]),
                double(loss.holeArea[1]), double(loss.holeArea[2]), loss.cause);
    return out;
}
