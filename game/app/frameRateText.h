// The colour of the frame-rate text: bluish white when smooth, through white, yellow and orange, to dark
// red below two frames a second.
#pragma once
#include <cstdint>

std::uint32_t frameRateColour(float framesPerSecond);
