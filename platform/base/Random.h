// The project's one random generator: 15-bit results (0..32767) as the game's formulas assume.
#pragma once
#include <cstdint>

namespace plat {

constexpr int kRandomMax = 32767;

// Next value in 0..kRandomMax; safe from any thread.
int random15();
// The next value as a fraction: 0 up to 1 (never 1), in steps of 1/32768.
inline float random01() {
    return float(random15()) / 32768.0f;
}
void seedRandom(std::uint32_t seed);

} // namespace plat
