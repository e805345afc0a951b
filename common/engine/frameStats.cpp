// The frame statistics counters.
#include "common/engine/frameStats.h"

// Each counter starts at zero, and being atomic, concurrent additions need no lock.
std::atomic<std::uint32_t> frameDrawCalls{0};
std::atomic<std::uint32_t> frameTriangles{0};
std::atomic<std::uint32_t> frameTrianglesWeapons{0};
std::atomic<std::uint32_t> frameTrianglesDevices{0};
std::atomic<std::uint32_t> frameTrianglesFlags{0};
