// Every projectile of the battle (gun shells, torpedoes, fragments) and the shock waves of bursts,
// in one global array, ShellSys.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "common/engine/cHitList.h"
#include "platform/dx/DxMath.h"

struct cOneShell {
    plat::dx::Vector3 pos{0, 0, 0}, launchPos{0, 0, 0}, vel{0, 0, 0}, runVel{0, 0, 0}, dir{0, 0, 0};
    float pitch = 0.0f, yaw = 0.0f, roll = 0.0f;
    std::int32_t shellType = -1; // -1 a free slot, 0 a fragment
    std::int32_t carrierShip = -1;
    std::int32_t firerShip = -1;
    std::int32_t firerWeapon = -1;
    std::int32_t seed = -1;
    std::uint8_t roomGroup = 0;
    std::int16_t roomNumber = -1;
    double travelled = 0.0;
    double clearance = 8.0; // m flown before the firing ship can be struck
    double invRange = 0.0;
    float fuseTime = 0.0f, wakeRun = 0.0f, speed0 = 0.0f, speedFactor = 0.0f, depth = 0.0f;
    float calibre = 0.0f, mass = 0.0f, fragSize = 0.0f;
    std::uint8_t torpedo = 0, fuseLit = 0;
    std::uint8_t inert = 1; // a free slot can never burst
    std::uint8_t inRoom = 0, rangingMark = 0;
    std::uint8_t historyDone = 1;
    std::uint8_t dropping = 0, carrierDrift = 0;
};

// A burst asked of the effects: where, how it shows and how strong.
struct cExplosionEffect {
    plat::dx::Vector3 point{0, 0, 0};
    std::uint8_t waterBurst = 0, shockWave = 0, kind = 0, first = 0, second = 0;
    float charge = 0.0f;
};

struct cShockWave {
    float strength = 0.0f, strength0 = 0.0f, radius = 0.0f;
    plat::dx::Vector3 position{0, 0, 0};
};

class cShellsArray {
  public:
    cShellsArray() = default;
    cShellsArray(const cShellsArray&) = delete;
    cShellsArray& operator=(const cShellsArray&) = delete;

    // Rounds thrown out of a burning magazine or a struck tube.
    void AddScatteredShells(const std::int32_t* shellId, const plat::dx::Vector3* point,
                            const std::int32_t* carrier, const std::int32_t* firer,
                            const std::uint8_t* roomKind, const std::int16_t* roomNumber,
                            const std::int32_t* count);
    // A burst's splash or explosion, and its shock wave.
    void AddExplosionEffects(const plat::dx::Vector3* point, const std::uint8_t* waterBurst,
                             const std::uint8_t* shockWave, const std::uint8_t* kind, const float* charge,
                             const std::uint8_t* first, const std::uint8_t* second);
    // The floating-origin shift of everything in flight and every shock wave, across the sea only.
    void ShiftOrigin(const plat::dx::Vector3& shift);
    // Empties the battle's projectiles and shock waves.
    void clear();

    std::size_t inFlight() const;

    std::recursive_mutex lock;
    const cOneShell shellTemplate{};
    const cShockWave shockTemplate{};
    cHitList hitList;
    std::vector<cOneShell> shl, shlnew;
    std::vector<cShockWave> shkW;
    std::int32_t fragmentsAlive = 0, shellsAlive = 0, torpedoesAlive = 0;
    // The bursts asked for since the battle began, and the last of them.
    std::int32_t effectsRequested = 0;
    cExplosionEffect lastEffect;
};

extern cShellsArray ShellSys;
