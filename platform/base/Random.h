// The project's one random generator: 15-bit results (0..32767) as the game's formulas assume.
#pragma once
#include <cstdint>

namespace plat {

constexpr int kRandomMax = 32767;

// Next value in 0..kRandomMax; safe from any thread.
int random15();
void seedRandom(std::uint32_t seed);

} // namespace plat
