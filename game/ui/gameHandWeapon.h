// The hand weapon of arcade mode: the barrel types the player may fire by hand, the one chosen and its
// shell, the reload timer and the status line. The panel and the keyboard commands drive it.
#pragma once
#include <cstdint>
#include <vector>

struct gameHandWeapon {
    std::vector<std::uint32_t> weaponTypes; // barrel ids usable by hand, sorted
    std::uint32_t weaponType = 0;           // kept as the setting "handWeaponType"
    std::uint32_t weaponIndex = 0;          // of weaponType in weaponTypes
    std::uint32_t shellIndex = 0;           // kept as the setting "handWeaponShellType"
    float reloadTime = 0.0f;                // seconds before the next shot, never negative
    char statusText[260] = {};
    bool hasShellChoice = false;
};

extern gameHandWeapon handWeapon;
