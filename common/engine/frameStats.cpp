// The two frame statistics counters.
#include "common/engine/frameStats.h"

std::atomic<std::uint32_t> frameDrawCalls{0};
std::atomic<std::uint32_t> frameTriangles{0};
