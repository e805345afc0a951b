// One positioned, coloured text item of a HUD page; a page is a buffer of kHudTextSlots of them, used
// from index 0 up to the first slot whose used byte is 0.
#pragma once
#include <cstdint>
#include <string>

struct hudTextSlot {
    std::uint8_t used = 0;
    std::uint8_t bold = 0; // fontSmallBold, else fontSmall
    float x = 0.0f, y = 0.0f;
    std::uint32_t colour = 0;
    std::uint32_t fontFlags = 0;
    std::string text;
};

constexpr int kHudTextSlots = 1024;
