// What the two tools' windows share: their icon, the clock of their frame loop and its limiter.
#pragma once
#include <cstdint>
#include <vector>

// A grey hull and funnel on a sea-blue square, size x size ARGB pixels; framed, the unit viewer's.
std::vector<std::uint32_t> viewerIconPixels(int size, bool framed);
// Seconds of a steady clock.
double viewerClock();
// Waits out the rest of a frame that began at start, so the loop never spins a core.
void holdFramePeriod(double start, double period);
