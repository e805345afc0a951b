// Every projectile of the battle (gun shells, torpedoes, fragments) and the shock waves of bursts, in one
// global array, ShellSys: their storage and launch, their flight step by step with the search for what they
// strike, the plate hits, bursts, fragments and explosion effects, and their drawing.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/engine/cHitList.h"
#include "platform/dx/DxMath.h"

class XD3DMesh;
class cBattleRecord;
struct shellRec;
namespace plat::gfx {
class Device;
}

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
    double travelled = 0.0; // shells: metres flown; torpedoes: metres still to run
    double clearance = 8.0; // m flown before the firing ship can be struck
    double invRange = 0.0;
    float fuseTime = 0.0f, wakeRun = 0.0f, speed0 = 0.0f, speedFactor = 0.0f, depth = 0.0f;
    float calibre = 0.0f, mass = 0.0f, fragSize = 0.0f;
    float strikeSpeed = 0.0f; // m/s: the speed of the last blow on a plate, before the plate took its share
    // The armour plate the record last came through: where it entered, the way into the plate (unit) and
    // the plate's thickness (m, 0 when none). The plate's back face is that plate, not another.
    plat::dx::Vector3 plateEntry{0, 0, 0}, plateInward{0, 0, 0};
    float plateDepth = 0.0f;
    std::uint8_t torpedo = 0, fuseLit = 0;
    std::uint8_t inert = 1; // a free slot can never burst
    std::uint8_t inRoom = 0, rangingMark = 0;
    std::uint8_t historyDone = 1;
    std::uint8_t dropping = 0, carrierDrift = 0;
    std::int32_t recordTag = 0; // the battle record's number of a shell fired; -1 a collision's splinter
};

struct cShockWave {
    float strength = 0.0f, strength0 = 0.0f, radius = 0.0f;
    plat::dx::Vector3 position{0, 0, 0};
};

// One growable array of the shells array: slots filled with the template, count in use, never moved
// while in use (a growth copies them into the bigger block).
template <typename T> struct shellSlots {
    std::vector<T> slots; // its size is the capacity
    std::int32_t count = 0;

    T& operator[](std::int32_t i) { return slots[std::size_t(i)]; }
    const T& operator[](std::int32_t i) const { return slots[std::size_t(i)]; }
    std::uint32_t capacity() const { return std::uint32_t(slots.size()); }
};

// A burst or splash asked of the explosion effects, as the callers gave it.
struct cExplosionEffect {
    plat::dx::Vector3 point{0, 0, 0};
    std::uint8_t waterBurst = 0, shockWave = 0, kind = 0, first = 0, second = 0;
    float charge = 0.0f;
};

// What the hit effects were asked to do: the call's arguments with the record as it stood.
struct shellHitEffectCall {
    std::int32_t index = -1, ship = -1;
    std::uint8_t armourTested = 0, passed = 0, burst = 0, underWater = 0;
    hitRecord hit;
    cOneShell shell;
};

// A one-shot positioned sound of the gunnery: discharges (1), explosions (3) and splashes (4).
struct shellSoundCall {
    std::int32_t kind = 0;
    plat::dx::Vector3 position{0, 0, 0}, velocity{0, 0, 0};
    float size = 0.0f;
};

// The end of a catalogue shell as reported to the mount that fired it.
struct shellFallOfShot {
    std::int32_t index = -1, ship = -1, firerShip = -1, firerWeapon = -1, shellType = -1;
    plat::dx::Vector3 point{0, 0, 0};
};

// Rounds of a burning magazine waiting to cook off.
struct shellCookOff {
    std::int32_t shellId = 0, ship = -1, pending = 0;
    std::uint8_t roomGroup = 0;
    std::int16_t roomNumber = -1;
    plat::dx::Vector3 point{0, 0, 0}; // in the ship's frame when the ship is known, else in the world
    float budget = 1.0f;              // rounds due; the first cooks off at once
};

// Told of what the shells array does, as it does it: a battle's record counts shots, hits and plates by it.
class shellsObserver {
  public:
    virtual ~shellsObserver() = default;
    // Each hit the hit effects are asked for: a plate, a wall or the sea struck, or a burst.
    virtual void hitEffect(const shellHitEffectCall& call) { (void)call; }
    // Each catalogue shell's end, as reported to the mount that fired it.
    virtual void fallOfShot(const shellFallOfShot& fall) { (void)fall; }
    virtual void sound(const shellSoundCall& call) { (void)call; }
    virtual void explosionEffect(const cExplosionEffect& effect) { (void)effect; }
    // The battle's projectiles were emptied.
    virtual void cleared() {}
};

class cShellsArray {
  public:
    static constexpr std::uint32_t kFirstCapacity = 256;
    // Records thrown out of burning magazines cook off at this pace, however long the steps.
    static constexpr float kCookOffRoundsPerSecond = 5.0f;

    cShellsArray();
    ~cShellsArray();
    cShellsArray(const cShellsArray&) = delete;
    cShellsArray& operator=(const cShellsArray&) = delete;

    // ---- storage and launch
    void AddShell(const std::int32_t* shellType, const plat::dx::Vector3* position,
                  const plat::dx::Vector3* velocity, const plat::dx::Vector3* runVelocity,
                  const std::int32_t* firerShip, const std::int32_t* firerWeapon,
                  const std::uint8_t* rangingMark, const std::uint8_t* isTorpedo, const float* depth,
                  const double* range, float speedFactor, const std::int32_t* carrierShip);
    std::int32_t allocateShlnew();
    void allocateShl();
    std::int32_t allocateShkW();
    void FreeArrays();
    // Ends a record: the fall of shot of a catalogue shell is reported with the ship first.
    void KillShell(std::int32_t index, std::int32_t ship);
    // The floating-origin shift of everything in flight and every shock wave, across the sea only.
    void ShiftOrigin(const plat::dx::Vector3& shift);

    // ---- device objects and drawing
    void LoadMeshes(plat::gfx::Device* device);
    void InvalidateDeviceObjects();
    void RestoreDeviceObjects(plat::gfx::Device* device);
    void DeleteDeviceObjects();
    // Shells, torpedoes and shock waves through the mesh effect, which the meshes draw with themselves (so
    // no effect is passed); nothing with the skip flag (the shadow pass).
    void Render(plat::gfx::Device* device, bool skip);
    // The shells near a point through the fixed-function path (the unit-state view).
    void RenderNear(plat::gfx::Device* device, const plat::dx::Vector3& point);

    // ---- flight
    void Update(const float* step);
    void MergeHitCandidates(cHitList& candidates, float tolerance) const;

    // ---- plate hits
    // True when the record has ended. The remaining step time is kept for the callers' sake: the slowing
    // in rooms no longer depends on it.
    bool PlateHit(std::int32_t index, cOneShell& shell, const hitRecord& candidate, float remainingTime,
                  std::uint8_t& armourTested, std::uint8_t& passed);
    static float Penetration(float cosine, float speed, std::uint8_t armourMake, float massRoot,
                             float calibreTerm, std::uint8_t flag0, std::uint8_t flag1);
    static void Deflect(const plat::dx::Vector3& normal, plat::dx::Vector3& velocity, bool torpedo);
    // The speed a record strikes with now (m/s): a shell's is cut by the range it has flown.
    static float strikingSpeed(const cOneShell& shell);

    // ---- bursts
    void AddFragments(std::int32_t sourceIndex, const cOneShell& source, const shellRec& shell,
                      float chargeTerm, bool doubleCasing, const plat::dx::Vector3* bias);
    // Rounds thrown out of a burning magazine (mount -1: they cook off over time) or a struck tube (at once).
    void AddScatteredShells(const std::int32_t* shellId, const plat::dx::Vector3* position,
                            const std::int32_t* ship, const std::int32_t* mount,
                            const std::uint8_t* roomGroup, const std::int16_t* roomNumber,
                            const std::int32_t* count);
    // A burst's fireball and smoke, or a splash (water set), and its shock wave and sound.
    void AddExplosionEffects(const plat::dx::Vector3* point, const std::uint8_t* water,
                             const std::uint8_t* fireball, const std::uint8_t* kind, const float* size,
                             const std::uint8_t* smoke, const std::uint8_t* near);
    void AddShockWave(const plat::dx::Vector3& position, float strength);
    // The muzzle blast of a gun or a tube.
    void AddExplosion(const plat::dx::Vector3* position, const plat::dx::Vector3* velocity,
                      const std::uint8_t* kind, const float* blast, const float* base,
                      const std::uint8_t* flag);

    // ---- hit effects on ships and the fall of shot
    void HitEffects(const std::int32_t* index, const std::int32_t* ship, const std::uint8_t* armourTested,
                    const std::uint8_t* passed, const std::uint8_t* burst, const std::uint8_t* underWater,
                    const hitRecord* hit);
    void ReportFallOfShot(const std::int32_t* index, const std::int32_t* ship);

    // The catalogue record of a record's shell; fragments and free slots get the catalogue's fallback.
    static const shellRec& shellRecord(std::int32_t shellType);

    // Empties the battle's projectiles, shock waves, cook-offs and recorders (the arrays keep their blocks).
    void clear();
    // Records in flight and launched.
    std::size_t inFlight() const;

    std::recursive_mutex lock;
    const cOneShell shellTemplate{};
    const cShockWave shockTemplate{};
    std::unique_ptr<XD3DMesh> meshShell, meshTorpedo, meshShockWave;
    cHitList hitList;
    shellSlots<cOneShell> shl, shlnew;
    shellSlots<cShockWave> shkW;
    std::vector<shellCookOff> cookOffs;
    std::int32_t fragmentsAlive = 0, shellsAlive = 0, torpedoesAlive = 0;
    std::uint8_t busy = 0;
    // No array grows beyond this many records: a runaway of bursts fails as an allocation would.
    std::uint32_t capacityLimit = 1u << 20;

    // Shells and torpedoes launched by each ship's mounts since the battle began.
    static constexpr int kShipsCounted = 128;
    std::int32_t shellsFiredBy[kShipsCounted] = {};
    // The one observer (null: none). One who replaces another passes on what it is told. Set before any
    // global is built, so an observer may be put in place from a global's initialiser.
    static inline constinit shellsObserver* observer = nullptr;
    // The battle record told of launches, hits and ends; none in the game.
    cBattleRecord* record = nullptr;

  private:
    template <typename T> bool grow(shellSlots<T>& a, const T& fill, const char* tag);
    // Slot hint: every shl slot below it is in use.
    std::int32_t firstFreeShl = 0;
    std::uint8_t nonFiniteReported = 0;

    void updateCookOffs(float step);
    // The new record's slot in shlnew, -1 when none could be had.
    std::int32_t launch(std::int32_t shellType, const plat::dx::Vector3& position,
                        const plat::dx::Vector3& velocity, const plat::dx::Vector3& runVelocity,
                        std::int32_t firerShip, std::int32_t firerWeapon, std::uint8_t rangingMark,
                        std::uint8_t isTorpedo, float depth, double range, float speedFactor,
                        std::int32_t carrierShip);
    bool launchScattered(std::int32_t shellId, const plat::dx::Vector3& position, std::int32_t ship,
                         std::int32_t mount, std::uint8_t roomGroup, std::int16_t roomNumber);
    void sound(std::int32_t kind, const plat::dx::Vector3& position, const plat::dx::Vector3& velocity,
               float size);
    friend struct shellFlight;
};

// Formats into a caller's buffer of 512 characters; the length written, or -1 on error or when the text
// did not fit (it is then cut, still terminated).
int formatBuffer512(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A water hit at a point: frame kind 9, mesh kind 7.
void pointHitRecord(hitRecord& record, const plat::dx::Vector3& point, float distance,
                    const plat::dx::Vector3& normal);
// A burst at the record's position, on the given ship.
void burstHitRecord(std::int32_t ship, const cOneShell& shell, hitRecord& record);
// The unit vector mirrored in a surface of unit normal n: v - 2 (v.n) n.
void reflectAboutNormal(const plat::dx::Vector3& normal, plat::dx::Vector3& v);

extern cShellsArray ShellSys;
