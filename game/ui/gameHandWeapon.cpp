// The hand weapon: the sorted barrel list, stepping weapon and shell, the status line and the shot.
#include "game/ui/gameHandWeapon.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/core/cSysFiles.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/gunnery/cShellsArray.h"
#include "common/ships/libWeapons.h"

namespace {

// Position i's barrel comes before position j's: kinds ascending, calibre descending, then guns of equal
// calibre by their size value descending. Ties of two guns count as out of order (they are exchanged),
// which is why the list keeps its own exchange sort.
bool comesFirst(const barrelRec& a, const barrelRec& b) {
    if (a.barrelFlag != b.barrelFlag) return a.barrelFlag < b.barrelFlag;
    if (a.calibre != b.calibre) return a.calibre > b.calibre;
    if (a.barrelFlag != 0) return true;
    return a.barrelValue1 > b.barrelValue1;
}

} // namespace

const barrelRec* gameHandWeapon::currentBarrel() const {
    const auto it = weaponLib.barrels.find(weaponType);
    return it == weaponLib.barrels.end() ? nullptr : &it->second;
}

std::uint32_t gameHandWeapon::shellCount() const {
    return std::uint32_t(weaponLib.getBarrel(weaponType).usableShells.size());
}

void gameHandWeapon::saveChoice() {
    handWeaponType = std::int32_t(weaponType);
    handWeaponShellType = std::int32_t(shellIndex);
    saveSettings(kSettingsArcade);
}

void gameHandWeapon::BuildList() {
    weaponTypes.clear();
    // The catalogue's own ids: a catalogue with gaps in its ids lists no phantom barrels.
    for (const auto& [id, record] : weaponLib.barrels)
        if (id != 0) weaponTypes.push_back(id);
    const std::size_t n = weaponTypes.size();
    for (std::size_t i = 0; i + 1 < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (!comesFirst(weaponLib.getBarrel(weaponTypes[i]), weaponLib.getBarrel(weaponTypes[j])))
                std::swap(weaponTypes[i], weaponTypes[j]);
    weaponType = std::uint32_t(handWeaponType);
    shellIndex = std::uint32_t(std::max(handWeaponShellType, 0));
    for (std::size_t i = 0; i < n; ++i)
        if (weaponTypes[i] == weaponType) {
            weaponIndex = std::uint32_t(i);
            break;
        }
    hasShellChoice = shellCount() > 1;
    UpdateStatus();
}

void gameHandWeapon::NextWeapon(const bool* back) {
    const std::uint32_t n = std::uint32_t(weaponTypes.size());
    if (n == 0) return;
    if (weaponIndex >= n) weaponIndex = 0;
    if (back && *back)
        weaponIndex = (weaponIndex == 0 ? n : weaponIndex) - 1;
    else
        weaponIndex = weaponIndex + 1 < n ? weaponIndex + 1 : 0;
    weaponType = weaponTypes[weaponIndex];
    const std::uint32_t shells = shellCount();
    if (shellIndex >= shells) shellIndex = shells > 0 ? shells - 1 : 0;
    hasShellChoice = shells > 1;
    UpdateStatus();
    saveChoice();
}

void gameHandWeapon::NextShell(const bool* back) {
    const std::uint32_t count = shellCount();
    if (count < 2) return;
    if (shellIndex >= count) shellIndex = count - 1;
    if (back && *back)
        shellIndex = (shellIndex == 0 ? count : shellIndex) - 1;
    else
        shellIndex = shellIndex + 1 < count ? shellIndex + 1 : 0;
    UpdateStatus();
    saveChoice();
}

void gameHandWeapon::UpdateStatus() {
    const barrelRec* barrel = currentBarrel();
    if (!barrel) {
        statusText[0] = 0;
        return;
    }
    // A barrel without usable shells shows its name alone.
    const char* shellName = "";
    if (!barrel->usableShells.empty()) {
        const std::size_t k = std::min<std::size_t>(shellIndex, barrel->usableShells.size() - 1);
        shellName = weaponLib.getShell(std::uint32_t(barrel->usableShells[k])).name().c_str();
    }
    std::snprintf(statusText, sizeof statusText, "%s %s", barrel->name().c_str(), shellName);
    sysFiles.logPrintf("%s: %s\n", getUIText(234).c_str(), statusText);
}

void gameHandWeapon::TickReload(const float* step) {
    if (!step || !(reloadTime > 0.0f)) return;
    if (*step >= reloadTime)
        reloadTime = 0.0f;
    else
        reloadTime -= *step;
}

bool gameHandWeapon::Fire(const plat::dx::Vector3* direction, const plat::dx::Vector3* origin) {
    if (reloadTime > 0.0f || !direction || !origin) return false;
    const barrelRec& barrel = weaponLib.getBarrel(weaponType);
    const std::uint32_t shells = std::uint32_t(barrel.usableShells.size());
    // Nothing to fire from a barrel without shells.
    if (shells == 0) return false;
    if (shellIndex >= shells) shellIndex = shells - 1;
    const std::int32_t shellId = barrel.usableShells[shellIndex];

    plat::dx::Vector3 unit{0, 0, 0};
    const float len2 =
        direction->x * direction->x + direction->y * direction->y + direction->z * direction->z;
    if (len2 > 0.0f && std::isfinite(len2)) {
        const float len = std::sqrt(len2);
        unit = {direction->x / len, direction->y / len, direction->z / len};
    }
    const float speed = barrel.flightVelocity();
    const plat::dx::Vector3 velocity{unit.x * speed, unit.y * speed, unit.z * speed};
    const std::uint8_t torpedo = barrel.barrelFlag == 1 ? 1 : 0;

    double range = 5000.0;
    if (torpedo) {
        range = weaponLib.getShell(std::uint32_t(shellId)).firstRunRange;
    } else {
        for (const auto& [id, weapon] : weaponLib.weapons) {
            if (std::uint32_t(weapon.barrelId) != weaponType) continue;
            if (weapon.range != 0.0) range = weapon.range;
            break;
        }
    }
    const plat::dx::Vector3 zero{0, 0, 0};
    const float depth = torpedo ? -1.0f - float(std::rand() % 32768) * 3.0f / 32768.0f : 0.0f;
    const std::int32_t none = -1;
    const std::uint8_t firstShot = 0;
    ShellSys.AddShell(&shellId, origin, &velocity, torpedo ? &velocity : &zero, &none, &none, &firstShot,
                      &torpedo, &depth, &range, torpedo ? 1.0f : barrel.strikeFactor(), &none);
    // A hand shot reloads like a gun: a held key fires once a second, not once a frame.
    reloadTime = kReloadSeconds;
    return true;
}
