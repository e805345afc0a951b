// The hand weapon of arcade mode: the barrel types the player may fire by hand, the one chosen and its
// shell, the reload timer and the status line. The panel and the keyboard commands drive it.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/dx/DxMath.h"

struct barrelRec;

struct gameHandWeapon {
    // Seconds a hand shot takes to reload.
    static constexpr float kReloadSeconds = 1.0f;

    // Lists the catalogue's barrels (id 0 excepted) by kind, then calibre and size, largest first, and
    // finds the current one.
    void BuildList();
    // Steps the weapon or the shell; back steps backwards. Both wrap round.
    void NextWeapon(const bool* back);
    void NextShell(const bool* back);
    void UpdateStatus();
    void TickReload(const float* step);
    // Fires the current weapon from origin along direction; false when nothing was launched.
    bool Fire(const plat::dx::Vector3* direction, const plat::dx::Vector3* origin);
    // The number of usable shells of the current barrel.
    std::uint32_t shellCount() const;
    // The current barrel's record, null when the catalogue has no record of weaponType.
    const barrelRec* currentBarrel() const;

    std::vector<std::uint32_t> weaponTypes; // barrel ids usable by hand, sorted
    std::uint32_t weaponType = 0;           // kept as the setting "handWeaponType"
    std::uint32_t weaponIndex = 0;          // of weaponType in weaponTypes
    std::uint32_t shellIndex = 0;           // kept as the setting "handWeaponShellType"
    float reloadTime = 0.0f;                // seconds before the next shot, never negative
    char statusText[260] = {};
    bool hasShellChoice = false;

  private:
    void saveChoice();
};

extern gameHandWeapon handWeapon;
