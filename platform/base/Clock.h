// The process clock on steady_clock, counted from the start of the process.
#pragma once
#include <cstdint>

namespace plat {

// Seconds since the process started, in double precision.
double secondsSinceStart();
// Whole milliseconds since the process started (wraps after 49 days, as callers expect).
std::uint32_t millisecondsSinceStart();
void sleepMilliseconds(int ms);

} // namespace plat
