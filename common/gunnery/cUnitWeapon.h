// One weapon mount of a ship: a gun turret or casemate, or a torpedo tube, with its arcs of fire,
// barrels, loading cycle, ranging record, crew figures and animated model.
#pragma once
#include <cfloat>
#include <cstdint>
#include <vector>

#include "common/gunnery/cUnitBarrel.h"
#include "common/gunnery/gunneryRecords.h"
#include "common/ships/cUnitCrew.h"
#include "platform/dx/DxMath.h"

class gameModelLod;
struct unitTechMount;

class cUnitWeapon {
  public:
    cUnitWeapon();
    virtual ~cUnitWeapon();
    // A copy takes the barrels, hit marks and crew slots; never the model, which has one owner.
    cUnitWeapon(const cUnitWeapon& other);
    cUnitWeapon& operator=(const cUnitWeapon& other);

    void Init(const unitTechMount& mount, std::int32_t shipIndex, std::int32_t magazineIndex);
    void setMountPosition(const float position[3]);
    void placeMount();
    // One arc of fire (start, end in degrees, relative to the mount's axis) into the ship's frame.
    void setSector(float out[2], const float in[2]);
    // True when the relative traverse is NOT allowed; may rewrite it by a turn of 2 pi.
    bool isOutsideSector(float& angle, bool markArc);
    // Target -1 returns the mount to rest; aiming at a ship needs the fire solution of the gunnery.
    void setTarget(std::int32_t target);
    void clearTarget();
    void setTargetIndex(std::int32_t target) { this->target = target; }
    void resetRanging();
    // Barrels, the loading cycle and the traverse for one battle step.
    void Update(float dt);
    void updateState(const plat::dx::Matrix& shipMatrix);
    void checkDestroyed();
    float getReloadWait(int barrel) const;
    void releaseVisual();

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
    struct gameMeshFrame* shipFrame = nullptr;
    // orientation
    float baseAngle = 0.0f;
    float restOffset = 0.0f;
    std::uint8_t secondArcPresent = 0;
    std::uint8_t awayFromRest = 0;
    std::uint8_t classByte = 0;
    std::int32_t numberInKind = 0;
    std::uint8_t mountFlag2 = 0;
    // ammunition
    std::int32_t magazine = -1;
    std::int32_t loadedShell = 0;
    std::int32_t chosenShell = 0;
    std::uint8_t directionBits = 0;
    std::uint8_t ammunitionClass = 0;
    std::int32_t ammunitionTotal = 0;
    std::uint8_t ammunitionFlag = 0;
    std::int32_t textureVariant = 0;
    // placement
    plat::dx::Matrix mountMatrix, inverseMountMatrix;
    float position[3] = {};
    float worldPosition[3] = {};
    float aimPoint[3] = {};
    float elevationLimits[2] = {};
    float arcs[4] = {};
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
    std::uint8_t engaged = 0;
    std::uint8_t sectorBits = 0;
    std::uint8_t unmanned = 0;
    std::uint8_t damageFlags[3] = {}; // a torpedo tube's own damage: it cannot fire while any is set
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
    gameModelLod* model = nullptr; // owned
    struct gameMeshFrame* objectFrame = nullptr;
    struct gameMeshFrame* turretParts[3] = {nullptr, nullptr, nullptr};
    std::vector<cUnitCrewSlot> crewSlots;
    std::int32_t crewPresent = 0;
    float crewTraining = 1.0f;
    float crewExperience = 0.0f;

  private:
    void traverseStep(float s);
    bool anyUsable() const;
};
