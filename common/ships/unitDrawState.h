// What the ships' drawing reads of the frame: the pass being drawn and the application's view switches.
// The application writes it before each pass; the ships sit below the application and cannot ask it.
#pragma once
#include <cstdint>

struct unitDrawState {
    std::uint8_t passKind = 0; // 0 colour, 1 reflection, 2 refraction, 3 shadow map, 4 under-water height
    std::uint8_t showHulls = 1;
    std::uint8_t showMounts = 1;
    std::uint8_t unitStateView = 0;
    std::uint8_t showCompartments = 0; // the unit-state view's sub-modes 1..4
    std::uint8_t showWeapons = 0;
    std::uint8_t showDevices = 0;
    std::uint8_t showArmour = 0;
    std::uint8_t fullDetail = 0; // set by the unit-state view on entry: moving parts at level 1
};

extern unitDrawState unitDraw;
