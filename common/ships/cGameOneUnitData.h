// The record of one ship in battle, the fixed array of 128 of them, and the small functions that
// belong to the record. Every other part names a ship by its index in the array.
#pragma once
#include <array>
#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/engine/cHitList.h"
#include "common/gunnery/cUnitAmmo.h"
#include "common/gunnery/cUnitWeapon.h"
#include "common/gunnery/gunneryRecords.h"
#include "common/ships/cUnitCrew.h"
#include "common/ships/cUnitDeviceVisual.h"
#include "common/ships/cUnitDevices.h"
#include "common/ships/cUnitFlag.h"
#include "common/ships/cUnitPhisic.h"
#include "common/ships/cUnitTactic.h"
#include "common/ships/gameUnitMesh.h"
#include "platform/base/Result.h"
#include "platform/dx/DxMath.h"

namespace plat::gfx {
class Device;
}

constexpr int kMaxUnits = 128;

struct cGameScenarioUnit;

namespace plat::gfx {
class Device;
}

// The closed 16-vertex hull used for ship-against-ship and point tests: 0..7 round the deck
// (0 bow, 2 starboard, 4 stern, 6 port), 8..15 round the bottom in the same order.
struct unitHullShape {
    plat::dx::Vector3 templateVertices[16]{};
    plat::dx::Vector3 vertices[16]{};
    std::uint16_t triangles[28][3]{};
    std::uint16_t edges[42][2]{};
};

// Where two hull shapes meet: the crossing point, the face normal and the edge end behind the face, each
// averaged over the hits as they come, and the number of hits.
struct unitHullContact {
    plat::dx::Vector3 point{0, 0, 0};
    plat::dx::Vector3 normal{0, 0, 0};
    plat::dx::Vector3 edgeEnd{0, 0, 0};
    std::int32_t count = 0;
};

class cGameOneUnitData {
  public:
    static constexpr int kCameraPoints = 20;

    cGameOneUnitData();
    ~cGameOneUnitData();
    cGameOneUnitData(const cGameOneUnitData&) = delete;
    cGameOneUnitData& operator=(const cGameOneUnitData&) = delete;

    // Takes the slot out of the battle and frees what the battle gave it; safe on any state.
    void Clear();
    void leaveSquad();
    // The floating-origin shift of an active ship: model, world matrices and position, once.
    void shiftOrigin(const float shift[3]);
    // The point of the ship the camera looks at from its eye.
    void getCameraTarget(float out[3]) const;
    // The first contact other than the current target that is free, afloat and within range.
    std::int32_t findNextTarget(std::int32_t currentTarget, float range) const;
    // The ship of the first contact, -1 while the table is empty (whatever an old entry 0 still holds).
    std::int32_t getFirstContact() const { return contactCount > 0 ? contacts[0].ship : -1; }

    // Spray, wake and funnel smoke follow the hull every frame.
    void updateBowSpray(const float* step);
    void emitFunnelSmoke(const float* step);
    // The per-frame damage state: flooding, flooded machinery, damage control, counterflooding,
    // pumping, gun crews moved to where they are needed, sinking and sunk.
    void updateState(const float* step);
    void applyFloodDamage();
    // What the devices' damage shows and does, at most once per 0.04 s of game time: boiler blasts,
    // knocked-off funnels, masts and cowls falling, the condition the frames show, visuals destroyed and
    // unmanned, the rangefinder post's choice and training, and the flags.
    void updateDamage(plat::gfx::Device* device, const float* step);
    // Wounds the crews standing near a burst of the given strength.
    void applyCrewCasualties(const plat::dx::Vector3* point, const float* strength);

    // The gunnery's part of the record: the weapon summary when the model is loaded, the wanted
    // shell type, the course that shows the stronger broadside and the range to fight at.
    void classifyWeapons();
    void setShellType(const std::int32_t* type);
    // The enemies this ship sees, nearest of the preferred kind first, and how well the enemy sees it.
    void updateContacts();
    void updateDetectionLevel();
    // Central fire direction on the contacts timer: common target, ranging mounts, corrections.
    void CheckTargetingCentralDirection();
    // Weapons free opens the fire of every group with something left to fire.
    void upgradeFirePermissions();
    bool findRangingWeapons4CFD(const float* bearing, const float* visibility);
    // The target of one mount choosing for itself; -1 none.
    std::int32_t chooseWeaponTarget(const std::int32_t* mountIndex);
    // Every mount: loading, target, ranging, aim and fire, for one battle step.
    void updateWeapons(const float* dt);
    float getBroadsideCourse() const;
    float getEngageRange() const;

    // Filling the slot for a battle: the type's figures, magazines, mounts and device arrays from its
    // technical data (five ammunition fractions: three gun groups, torpedoes, mines), then the model.
    void initFromTechData(const std::string& fileName, const float ammunition[5]);
    // Builds the model and everything read from its frames; the ship is active only when it loaded.
    void LoadXmodel(plat::gfx::Device* device, const float ammunition[5]);
    // Wall seconds LoadXmodel spent on each part of the ships built so far in this process, for the load
    // bench: the hull's trees, the rooms, the mounts and the device visuals.
    struct modelSeconds {
        double hull = 0, rooms = 0, mounts = 0, visuals = 0;
    };
    static modelSeconds loadSeconds;
    // A cleared slot made ready for a scenario: a fresh model object and the battle state of a new ship.
    void initForScenario();
    // Starts a loaded ship as its scenario unit gives it: side, coal, power plant and steam, height in the
    // water, spray and smoke, gun crews, fire control and flags.
    void initSubsystems(plat::gfx::Device* device, const std::int32_t* side, const cGameScenarioUnit* unit);
    // The squadron leader's command flag on the last flag; the others fly the ensign.
    void setCommandFlag(plat::gfx::Device* device, std::int32_t commandLevel);
    // Drawing by pass, and the device-object steps around device loss.
    plat::HRESULT Render(plat::gfx::Device* device, const bool* transparent);
    plat::HRESULT RenderShadow(plat::gfx::Device* device, const void*, const void*, const void*,
                               const bool* showMounts, const bool* showVisuals, const bool* opaque);
    void renderMounts(plat::gfx::Device* device, const bool* opaque, const bool* crewFlag);
    void renderDeviceVisuals(plat::gfx::Device* device, const bool* opaque, const bool* crewFlag);
    void renderFlags(plat::gfx::Device* device);
    // Every flag carried by a frame of the model is placed again from that frame; a flag whose frame can
    // no longer be read is dropped (size 0, no frame).
    void reattachFlags();
    // The level a mount is drawn at in a colour pass (kind 0..2), 0 when the reflection skips it; and the
    // level device visuals are asked for, -1 when skipped.
    static int mountDrawLevel(int hullLevel, bool selectedOnBoard, bool weaponsMode, std::uint8_t passKind);
    static int visualDrawLevel(int hullLevel, bool selectedOnBoard, std::uint8_t passKind);
    void DeleteDeviceObjects();
    void InvalidateDeviceObjects();
    void RestoreDeviceObjects(plat::gfx::Device* device);
    void finishReloads();
    // Burning magazines, the shells shared among the mounts, each mount's step, mounts shot away or
    // left without crew, and the weapon summary with the switches nothing is left to use.
    void updateWeaponStates(const float* step);
    // The fire-control target is an active, afloat ship of another side.
    bool hasValidEnemyTarget() const;

    // Orders: courses in rad (refused while steering is lost), speeds in m/s through the engine
    // telegraph, and the per-frame movement of the ship.
    void stepCourseOrder(const float* steps);
    void setCourseOrder(float course);
    void changeSpeedOrder(const float* step);
    // The order in force brought to the telegraph: top speed its way times its setting.
    void speedOrderFromTelegraph();
    void setSpeedOrder(const float* speed);
    void setEngineOrder(const float* ratio);
    void setCounterflooding(const bool* on);
    void updateMovement(plat::gfx::Device* device, const float* step, const float* gameSpeed);
    // A ship in view, every frame: the hull's level for the camera, mounts and device visuals at their
    // frames, flags in the wind, screws turning and rudders at their angle.
    void updateMovingParts(plat::gfx::Device* device, const float* step, const float* speed);
    // The ship on its own: avoiding others every frame, squadron, tactic and broadside every 5 s.
    void autopilot(const float* step);
    bool avoidCollisions();
    void setWeaponTarget(std::int32_t mount, std::int32_t target);

    // Hit tests and holes. Points handed to addHole are in ship space, as every model of the ship takes them.
    void addHole(const plat::dx::Vector3* point, const plat::dx::Vector3* normal, const float* size,
                 const std::uint8_t* kind);
    // A segment against mounts, device visuals and hull; records in world space unless keepLocal. True
    // also when nothing is hit but the start lies in the hull box. The records run along the whole ray,
    // or, with withinLength, stop at the segment's length (what a shell's step needs).
    bool intersectRay(const float* length, const plat::dx::Vector3* direction, const plat::dx::Vector3* start,
                      cHitList* out, const bool* sort, const bool* keepLocal, bool withinLength = false);
    // One record per mount, device visual and hull part, each in the frame of the part it hit.
    bool intersectRayParts(const float* length, const plat::dx::Vector3* direction,
                           const plat::dx::Vector3* start, cHitList* out, const bool* visuals,
                           const bool* mountsOnly, const bool* mountsAll);
    // Inside the hull model's box widened by 5 m; out is the world-space step that leads out of it.
    bool isPointInHullBox(const plat::dx::Vector3* point, plat::dx::Vector3* out) const;
    // This hull's edges against the other's triangles, world vertices.
    bool checkHullCollision(const cGameOneUnitData& other, unitHullContact& contact) const;
    // Nearest first; then the last record goes when it lies beyond 10 km.
    static void sortHits(cHitList& list);

    std::int32_t soundHandles[2] = {-1, -1};
    cHitList hitLists[3]; // scratch of the hit tests: mount, device-visual and hull hits
    unitHullShape hullShape;
    std::array<cUnitContact, kMaxUnits> contacts;
    std::int16_t contactCount = 0;
    std::int32_t side = -1;
    std::uint8_t nation = 0;
    std::string name;
    std::int32_t nameId = -1;
    std::string shipFileName;
    plat::dx::Vector3 cameraPoints[kCameraPoints]{};
    std::int32_t cameraPointCount = 0;
    std::int32_t currentCameraPoint = 0;
    std::unique_ptr<gameUnitMesh> model;
    std::vector<cUnitFlag> flags;
    cUnitPhisic physics;
    std::int32_t techDataIndex = -1;
    std::int32_t paintVariant = 0;
    cUnitDevices devices;
    cUnitTactic tactic;
    cUnitCrew crew;
    std::vector<cUnitAmmo> magazines;
    plat::dx::Vector3 position{0, 0, 0};
    plat::dx::Vector3 rotationAngles{0, 0, 0}; // heading, pitch, roll
    plat::dx::Matrix heelTrimMatrix, worldMatrix, hullMatrix, inverseWorldMatrix, inverseHullMatrix;
    float boundingBox[6] = {};
    std::int32_t collisionPartner = -1;
    // Per other ship: the closing speed (m/s) whose blow the contact with her has dealt; -1 not in contact.
    // A ship can touch two at once, so the contact is the pair's, not the last-rammed index.
    std::array<float, kMaxUnits> contactBlows = [] {
        std::array<float, kMaxUnits> none;
        none.fill(-1.0f);
        return none;
    }();
    std::uint8_t active = 0;
    std::uint8_t inView = 0;
    std::uint8_t nearView = 0;
    std::uint8_t selected = 0;
    std::uint8_t squadLeader = 0;
    std::uint8_t leaderShown = 0;
    std::uint8_t ownTargetChoice = 1;
    std::uint8_t centralFireDirection = 1;
    std::uint8_t applicationBytes[2] = {};
    unitGunneryFlags gunnery;
    std::int32_t wantedShellType = -1;
    cUnitFireControl fireControl;
    std::uint8_t steeringLost = 0;
    std::uint8_t propulsionLost = 0;
    std::uint8_t availability[2] = {};
    std::uint8_t counterfloodingOn = 0;
    std::uint8_t counterfloodingAllowed = 1;
    std::int32_t ownIndex = -1;
    std::int32_t squadIndex = -1;
    std::int32_t pickResult[2] = {};
    float autopilotTimer = 0.0f;
    float damageClock = 0.0f;
    std::vector<cUnitWeapon> weapons;
    std::int32_t summaryWords[2] = {}; // torpedo tubes, guns
    std::vector<cUnitDeviceVisual> deviceVisuals;
    cHitList pickList;
    float detectionLevel = 0.0f;
};

extern cGameOneUnitData gameUnits[kMaxUnits];

// Scale, rotation as pitch (x), yaw (y) and roll (z), and translation of a matrix.
void matrixToAngles(const plat::dx::Matrix& m, float translation[3], float angles[3], float scale[3]);
// An angle in [-pi, pi) (half-open) or [-pi, pi]; angles already there come back unchanged.
float normalizeAnglePi(float angle, bool halfOpen);
// Rounds to the given decimals, halves towards plus infinity.
float roundToDecimals(float value, int decimals);
