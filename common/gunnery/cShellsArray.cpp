// Every projectile of the battle and the shock waves of bursts.
#include "common/gunnery/cShellsArray.h"

void cShellsArray::AddScatteredShells(const std::int32_t*, const plat::dx::Vector3*, const std::int32_t*,
                                      const std::int32_t*, const std::uint8_t*, const std::int16_t*,
                                      const std::int32_t*) {
    // Scattered rounds are launched by the shells' flight and bursts, which the gunnery does not
    // have yet: until then a burning magazine's rounds leave no shells in the air.
}

void cShellsArray::AddExplosionEffects(const plat::dx::Vector3* point, const std::uint8_t* waterBurst,
                                       const std::uint8_t* shockWave, const std::uint8_t* kind,
                                       const float* charge, const std::uint8_t* first,
                                       const std::uint8_t* second) {
    if (!point || !kind || !charge) return;
    // The splash columns, explosion particles and shock waves of a burst come with the gunnery's
    // explosions: until then the burst is only kept as asked for.
    cExplosionEffect e;
    e.point = *point;
    e.waterBurst = waterBurst ? *waterBurst : 0;
    e.shockWave = shockWave ? *shockWave : 0;
    e.kind = *kind;
    e.charge = *charge;
    e.first = first ? *first : 0;
    e.second = second ? *second : 0;
    lastEffect = e;
    ++effectsRequested;
}

void cShellsArray::ShiftOrigin(const plat::dx::Vector3& shift) {
    // Only across the sea: heights and launch points stay.
    auto move = [&](plat::dx::Vector3& p) {
        p.x += shift.x;
        p.z += shift.z;
    };
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        for (cOneShell& s : shl)
            if (s.shellType != -1) move(s.pos);
    }
    for (cOneShell& s : shlnew)
        if (s.shellType != -1) move(s.pos);
    for (cShockWave& w : shkW)
        if (w.strength > 0.0f) move(w.position);
}

void cShellsArray::clear() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    shl.clear();
    shlnew.clear();
    shkW.clear();
    fragmentsAlive = shellsAlive = torpedoesAlive = 0;
    effectsRequested = 0;
    lastEffect = cExplosionEffect{};
}

std::size_t cShellsArray::inFlight() const {
    std::size_t n = 0;
    for (const std::vector<cOneShell>* list : {&shl, &shlnew})
        for (const cOneShell& s : *list)
            n += s.shellType != -1 ? 1 : 0;
    return n;
}
