// One weapon mount of a ship: a gun turret or casemate, or a torpedo tube, with its arcs of fire,
// barrels, loading cycle, fire solution, ranging record, crew figures and animated model.
#pragma once
#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/gunnery/cUnitBarrel.h"
#include "common/gunnery/gunneryRecords.h"
#include "common/ships/cUnitCrew.h"
#include "platform/dx/DxMath.h"

class gameModelLod;
class cUnitAmmo;
class cGameOneUnitData;
struct unitTechMount;
struct gameMeshFrame;
namespace plat::gfx {
class Device;
}

// One round leaving a barrel, as the shells array launches it: world points and velocities (m, m/s).
struct mountShot {
    plat::dx::Vector3 start{0, 0, 0}, velocity{0, 0, 0}, runVelocity{0, 0, 0}, muzzle{0, 0, 0};
    std::int32_t shell = -1;
    std::uint8_t torpedo = 0;
    std::uint8_t rangingMark = 0;
    float depth = 0.0f;       // torpedoes: the running depth (negative); shells: the barrel length
    double range = 0.0;       // shells: the weapon's range; torpedoes: the run distance
    float speedFactor = 1.0f; // shells: the barrel's striking-speed factor
    std::uint8_t blastKind = 2;
    float blast = 0.0f;
};

class cUnitWeapon {
  public:
    // A fixed mount bears when its target lies this close to its own axis (rad, one degree).
    static constexpr float kFixedTolerance = 0.017453292f;

    cUnitWeapon();
    virtual ~cUnitWeapon();
    // The model and the frames bound to it have one owner: a mount moves, it is never copied.
    cUnitWeapon(cUnitWeapon&& other) noexcept;
    cUnitWeapon& operator=(cUnitWeapon&& other) noexcept;
    cUnitWeapon(const cUnitWeapon&) = delete;
    cUnitWeapon& operator=(const cUnitWeapon&) = delete;

    void Init(const unitTechMount& mount, std::int32_t shipIndex, std::int32_t magazineIndex);
    void setMountPosition(const float position[3]);
    void placeMount();
    // One arc of fire (start, end in degrees, relative to the mount's axis) into the ship's frame.
    void setSector(float out[2], const float in[2]);
    // True when the relative traverse is NOT allowed; may rewrite it by a turn of 2 pi.
    bool isOutsideSector(float& angle, bool markArc);
    // Whether the mount can engage a contact at all: bearing relative to the heading (rad), distance
    // (m), range rate (m/s, opening positive), bearing rate (rad/s), the visibility fraction allowed.
    bool canReach(float bearing, float distance, float rangeRate, float bearingRate, float visibility);
    // The fire solution for a target ship (ship indices); the range rate is the contact's (m/s).
    bool computeAim(std::int32_t ownShip, std::int32_t target, float rangeRate);
    // Takes (or, for -1, clears) a target and orders traverse and elevation; a torpedo tube without a
    // solution trains ahead towards the target. notSelected: the player does not command the ship.
    void setTarget(std::int32_t target, float rangeRate, bool notSelected);
    void clearTarget();
    void setTargetIndex(std::int32_t newTarget) { target = newTarget; }
    void resetRanging();
    // Barrels, the loading cycle and the traverse for one battle step.
    void Update(float dt);
    // The step on which loading, elevation and traverse run: a fully trained crew works at the
    // catalogue's rates, an untrained one at half of them.
    float crewStep(float dt) const;
    // A mount laid afresh this step whose traverse and barrels lie within one step's turn and elevation of
    // the new solution takes it at once: the layers follow a target that moves between two steps.
    void followAim(float dt);
    // Barrel bookkeeping after barrel j fired: recoil, the next round and, once the mount is empty,
    // the loading cycle with a shell the magazine still holds (chosen by the wanted shell type).
    void fireBarrel(cUnitAmmo* magazine, int barrel, std::int32_t wantedType);
    // Barrel j of an aimed mount of the ship, this step: when it holds a round, is laid, has waited out
    // its start delay and its muzzle is above the water, the round is taken from the magazine, the shot
    // described and the barrel's bookkeeping done. A round the magazine no longer holds is not fired: the
    // barrel is emptied for the next loading.
    bool takeShot(cGameOneUnitData& ownShip, int barrel, float dt, mountShot& shot);
    // Every barrel that can fire this step launches its round into the shells array with its muzzle
    // blast; the number of rounds fired.
    int fire(cGameOneUnitData& ownShip, std::int32_t mountIndex, float dt);
    // True while the weapons update must wait for the fall of a ranging shot.
    bool updateFallOfShot(float dt, const float shipPosition[3]);
    // Uses a measured fall of shot; true when the caller must link the target again.
    bool evaluateRanging(std::int32_t target, cUnitFireControl& fireControl);
    void updateState(const plat::dx::Matrix& shipMatrix);
    void checkDestroyed();
    // A hit on the mount (ship-frame point and unit vectors): kept in the mount's, or the struck
    // barrel's, frame; a mark like one already within 0.5 m is not added again.
    void addHitMark(const plat::dx::Vector3& point, const plat::dx::Vector3& direction,
                    const plat::dx::Vector3& normal, std::int32_t firingShip, std::int32_t shellType,
                    bool burst, bool passed, bool room, bool armour, float damage, float size, float value,
                    bool onBarrel, int barrel);
    // The frame a hit mark is kept in, into the ship's frame as the mount stands now: the turret's (its
    // place turned by its traverse) or, for a mark on a barrel, that barrel's (its place, then its own
    // elevation), so the mark turns with the part it struck.
    plat::dx::Matrix markFrame(bool onBarrel, int barrel) const;
    // A hole at a ship-frame point in the mount's model (hole kinds below 4).
    void addHole(const plat::dx::Vector3& point, const plat::dx::Vector3& normal, float size,
                 std::uint8_t kind, bool onBarrel, int barrel);
    float getReloadWait(int barrel) const;
    // Deletes the model and clears the frames bound to it.
    void releaseVisual();
    // The animated model from the weapons models folder, its parts, barrel frames and health.
    void LoadModel(plat::gfx::Device* device);
    // Binds the crew places of the model to members of the ship's crew; a mount without any place gets its
    // crew number of figures without a place.
    void prepareModel(plat::gfx::Device* device, cUnitCrew& crew);
    // The hands that work the mount: two for a torpedo tube or mine rails, two to six for a gun by its
    // calibre.
    int crewNumber() const;
    // Places the model at the mount's world matrix and drives turret, elevation, recoil and damage tint.
    void animateModel(const plat::dx::Matrix& world, int level);
    void Render(plat::gfx::Device* device, int level, float squaredDistance, bool opaque, bool fullShading,
                bool dark);
    void RenderLod(plat::gfx::Device* device, int level, bool opaque);
    // The level drawn for a requested level and squared camera distance: the coarser of the two in a
    // draw that is not dark, the requested one in a dark draw.
    int drawLevel(int level, float squaredDistance, bool dark) const;

    float restTraverse() const { return baseAngle + restOffset; }

    // identity
    std::int32_t nation = -1;
    std::int32_t ship = -1;
    float lodDistances[4] = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
    // shown state
    float shownDamage = 0.0f;
    float shownTraverse = 0.0f;
    // traverse
    float traverse = 0.0f;
    float orderedTraverse = 0.0f;
    std::uint8_t inSecondArc = 0;
    float traverseRate = 5.0f; // rad/s
    // cycle
    std::uint8_t fired = 0;
    std::uint8_t hasLoadingPosition = 0;
    float loadingTraverse = 0.0f;
    std::uint8_t loading = 0;
    std::uint8_t toLoadingPosition = 0;
    std::uint8_t allRound = 0;
    std::uint8_t arcsLimited = 0;
    // catalogue
    std::int32_t weaponId = -1;
    std::int32_t barrelId = -1;
    gameMeshFrame* shipFrame = nullptr; // the mount's place in the ship's model; not owned
    // orientation
    float baseAngle = 0.0f;
    float restOffset = 0.0f;
    std::uint8_t secondArcPresent = 0;
    std::uint8_t awayFromRest = 0;
    // Guns: class 1, 2 or 4 (other); torpedo tubes: direction bits 0x10 bow, 0x20 port, 0x40 starboard,
    // 0x80 stern.
    std::uint8_t classByte = 0;
    std::int32_t numberInKind = 0;
    // ammunition
    std::int32_t magazine = -1;
    std::int32_t loadedShell = 0;
    std::int32_t chosenShell = 0;
    std::uint8_t directionBits = 0; // 0x01 ahead, 0x04 starboard beam, 0x10 astern, 0x40 port beam
    std::int32_t textureVariant = 0;
    // placement
    plat::dx::Matrix mountMatrix, inverseMountMatrix;
    float position[3] = {};
    float worldPosition[3] = {};
    float aimPoint[3] = {};
    float elevationLimits[2] = {};
    float arcs[4] = {};
    // What the mount's own model gives it (the catalogue records are shared by every mount of a
    // weapon): barrel length and height above the first barrel, and the axis the barrels recoil along.
    float barrelLength = 0.0f;
    float barrelHeight = 0.0f;
    float recoilAxis[3] = {0.0f, 0.0f, -1.0f};
    std::uint8_t hasRecoilAxis = 0;
    // aim
    float aimTraverse = FLT_MAX;
    float aimElevation = 0.0f;
    // damage
    float health = 0.0f;
    float damage = 0.0f;
    // parts
    std::vector<cUnitBarrel> barrels;
    std::vector<cUnitHitMark> holeMarks, hitMarks;
    std::int32_t ammunitionShare = 0;
    // state
    std::uint8_t outOfAction = 0;
    std::uint8_t disabled = 0;
    std::uint8_t hidden = 0;
    std::uint8_t centrallyDirected = 0;
    std::uint8_t onTarget = 0;
    std::uint8_t ranging = 0;
    std::uint8_t rangingShot = 0;
    // ranging record
    std::int32_t target = -1;
    std::int32_t observedHitShip = -1;
    float aimedDistance = 0.0f;
    float trueDistance = 0.0f;
    float observedDistance = 0.0f;
    float rangeSetting = 0.0f;
    float aimOffset = FLT_MAX;
    float fallWait = 0.0f;
    float fallPoint[3] = {};
    std::uint8_t shotPending = 0;
    std::uint8_t fallObserved = 0;
    std::uint8_t aimValid = 0;
    float targetHalfWidth = 0.0f;
    float projectileVelocity[3] = {};
    // crew and model
    std::uint8_t manned = 0;
    std::unique_ptr<gameModelLod> model;
    gameMeshFrame* objectFrame = nullptr;
    gameMeshFrame* turretParts[3] = {nullptr, nullptr, nullptr};
    std::vector<cUnitCrewSlot> crewSlots;
    std::int32_t crewPresent = 0;
    float crewTraining = 1.0f;
    // A fire solution refused for want of a speed or a range is logged once per mount.
    std::uint8_t solutionFaultLogged = 0;

  private:
    // Turns toward the ordered traverse by at most one step, the way that crosses the least of what
    // lies outside the arcs of fire.
    void traverseStep(float s);
    bool anyUsable() const;
    // The mount's last loaded round has left: to the loading cycle with a round the magazine holds.
    void emptied(cUnitAmmo* magazine, std::int32_t wantedType);
    void leaveTarget();
    void preTrainTube(std::int32_t target, bool notSelected);
    void logSolutionFault(const char* what, float value);
};
