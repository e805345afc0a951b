// The hull the ship benchmarks flood: 40 rooms in two rows filling a box below the deck, and four
// holes along the port side.
#pragma once
#include <cstdint>

#include "common/ships/cUnitPhisic.h"

namespace benchhull {

// A hull half as wide as halfBeam x 2 and 40 rooms of roomLength from the stern at -20 roomLength,
// from bottom up to 2 m above the water; holes of the given size.
inline void addCompartments(cUnitPhisic& p, float halfBeam, float roomLength, float bottom, float holeSize) {
    const float stern = -10.0f * roomLength;
    for (int i = 0; i < 40; ++i) {
        const std::uint8_t kind = std::uint8_t(i % 17);
        const std::int32_t number = i / 17;
        const float z = stern + float(i / 2) * roomLength, x = (i % 2) ? 0.0f : -halfBeam;
        const plat::dx::Vector3 lo{x, bottom, z}, hi{x + halfBeam, 2, z + roomLength},
            centre = (lo + hi) * 0.5f;
        const float area = halfBeam * roomLength, volume = area * (2.0f - bottom),
                    scale = 1.0f / (10.0f * roomLength);
        p.addCompartment(&kind, &number, &hi, &lo, nullptr, &centre, &area, &volume, &scale);
    }
    p.initCompartmentTotals(plat::dx::MatrixIdentity());
    p.buildDamageControlOrder();
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t kind = std::uint8_t(i);
        const std::int32_t number = 0;
        const plat::dx::Vector3 at{-halfBeam, bottom / 2.0f, stern + 5.0f + 10.0f * float(i)},
            normal{-1, 0, 0};
        const bool through = false;
        p.addHole(&kind, &number, &kind, &number, &at, &normal, &through, &holeSize);
    }
}

} // namespace benchhull
