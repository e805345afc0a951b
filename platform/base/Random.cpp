// A linear congruential generator whose upper bits give the 15-bit result; one atomic state.
#include "platform/base/Random.h"

#include <atomic>

namespace plat {

namespace {
std::atomic<std::uint32_t> state{1};

std::uint32_t step(std::uint32_t s) { return s * 214013u + 2531011u; }
} // namespace

int random15() {
    std::uint32_t s = state.load(std::memory_order_relaxed);
    std::uint32_t next = step(s);
    while (!state.compare_exchange_weak(s, next, std::memory_order_relaxed)) next = step(s);
    return int((next >> 16) & 0x7FFF);
}

void seedRandom(std::uint32_t seed) { state.store(seed, std::memory_order_relaxed); }

} // namespace plat
