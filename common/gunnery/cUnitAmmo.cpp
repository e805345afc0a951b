// One magazine of a ship.
#include "common/gunnery/cUnitAmmo.h"

#include "common/ships/libWeapons.h"
#include "platform/base/Random.h"

// The lowest preference value wins, starting from 9, so a type whose preference exceeds 9 is never
// chosen; ids missing from stock or out of rounds are skipped.
std::int32_t cUnitAmmo::chooseShell(const barrelRec& barrel, std::int32_t wantedType) const {
    if (flooded || stock.empty()) return kNone;
    std::int32_t best = 9, chosen = kNone;
    for (std::int32_t id : barrel.usableShells) {
        if (id == kNone) continue;
        auto it = stock.find(id);
        if (it == stock.end() || it->second.rounds <= 0) continue;
        const std::int32_t p = weaponLib.shellPreference(wantedType, it->second.kind);
        // On equal preference the later id of the barrel's list wins.
        if (p <= best) {
            best = p;
            chosen = id;
        }
    }
    return chosen;
}

std::int32_t cUnitAmmo::countShells(const barrelRec& barrel) const {
    if (flooded || stock.empty()) return 0;
    std::int32_t total = 0;
    for (std::int32_t id : barrel.usableShells) {
        auto it = stock.find(id);
        if (id != kNone && it != stock.end()) total += it->second.rounds;
    }
    return total;
}

// A short stock fails without change; a count of 0 succeeds for any stocked id.
bool cUnitAmmo::take(std::int32_t shellId, std::int32_t count) {
    if (flooded || stock.empty() || shellId == kNone || count < 0) return false;
    auto it = stock.find(shellId);
    if (it == stock.end() || it->second.rounds < count) return false;
    it->second.rounds -= count;
    return true;
}

// A known id keeps its first kind; added rounds also raise roundsAtStart.
void cUnitAmmo::add(std::int32_t shellId, std::uint8_t kind, std::int32_t count) {
    auto it = stock.find(shellId);
    if (it != stock.end()) {
        it->second.rounds += count;
        it->second.roundsAtStart += count;
    } else {
        stock[shellId] = {shellId, kind, count, count};
    }
}

std::int32_t cUnitAmmo::drawShells(std::int32_t& count) {
    if (!burning) return kNone;
    if (!flooded) {
        for (auto& [id, entry] : stock) {
            if (entry.rounds <= 0) continue;
            // random15 gives 0..32767, so the batch is 10..44; for example 16384 gives 10 + 17 =
            // 27, and count becomes 13.
            const std::int32_t batch = 10 + plat::random15() * 35 / 32768;
            // With fewer rounds than a batch, all of them burn and count is half of what was left.
            if (entry.rounds < batch) {
                count = entry.rounds / 2;
                entry.rounds = 0;
            } else {
                count = batch / 2;
                entry.rounds -= batch;
            }
            return id;
        }
    }
    // Flooding or an empty stock ends the fire.
    burning = 0;
    return kNone;
}
