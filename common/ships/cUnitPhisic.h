// The physics record of one ship: its dimensions, motion, heave, pitch and roll on the sea, and the
// watertight compartments whose water heels, trims and sinks it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/gunnery/gunneryRecords.h"
#include "platform/dx/DxMath.h"

struct gameMeshFrame;

struct cUnitCompartmentHole {
    float diameter = 0.0f;    // m
    float area = 0.0f;        // m^2
    float pluggedArea = 0.0f; // m^2
    float position[3] = {};   // ship space
    float normal[3] = {};
    std::uint8_t throughHole = 0; // joins two compartments
    std::uint8_t plugged = 0;
    std::int32_t other = -1; // the other compartment, -1 the sea
};

class cUnitCompartment {
  public:
    static constexpr int kVolumeSteps = 16;

    // Caption and two lines for the information panel, with their colours.
    void getInfoText(std::uint32_t& firstColour, std::uint32_t& secondColour, std::string* caption,
                     std::string* first, std::string* second) const;
    // By the room's volume over its height, between its bottom and top as they now stand: the share of its
    // capacity below a height, the height its water reaches with a share of it, the water that stands
    // between two heights, and the room's cross-section at a height (m^2).
    float shareBelow(float y) const;
    float heightOfShare(float share) const;
    float volumeBetween(float lower, float upper) const;
    float sectionAt(float y) const;
    // The step of volumeBelow a height falls in, and how far up it (0-1); the room must have a height.
    float stepAt(float y, int& step) const;

    bool valveOpen = false;
    bool counterfloodable = false;
    bool counterfloodReady = false;
    float area = 1.0f;
    float capacity = 0.0f; // m^3
    float water = 0.0f;    // m^3
    float freeVolume = 0.0f;
    float fillRatio = 0.0f;
    float stepChange = 0.0f;
    float stepWater = 0.0f;
    float stepLevel = 0.0f;
    float leverage = 0.0f;
    float submergedFraction = 0.0f;
    float volume = 0.0f, area2 = 0.0f;
    float octants[8] = {};
    std::int32_t number = 0;
    std::int32_t holesTouched = 0;
    std::int32_t holesPlugged = 0;
    std::uint8_t kind = 0;
    plat::dx::Vector3 centre{0, 0, 0};
    plat::dx::Vector3 worldMax{0, 0, 0}, worldMin{0, 0, 0};
    float level = 0.0f;
    float top = 0.0f, bottom = 0.0f;
    float height = 0.0f;
    float depth = 0.0f;
    plat::dx::Vector3 corners[8]{};
    // The share of the capacity below each of kVolumeSteps + 1 even heights from the bottom up: a room of a
    // hull that narrows towards the keel holds less low down. Even unless the room's mesh gives it.
    float volumeBelow[kVolumeSteps + 1] = {};
    std::vector<cUnitCompartmentHole> holes;
    gameMeshFrame* roomFrame = nullptr; // not owned
    float shownLevel = -1.0f;           // the state level last given the room's mesh; -1 none yet
};

// One emitter the hull carries: bow spray, bow wave, wake, stern wake, or a sinking ship's bubbles.
struct unitSprayRecord {
    std::int32_t emitter = -1;
    plat::dx::Vector3 position{0, 0, 0}; // ship space
    plat::dx::Vector3 direction{0, 0, 0};
    float strength = 1.0f;
    std::int32_t kind = 0; // 1 the bow spray, 0 the others
};

// One queued push of a collision.
struct unitImpulse {
    plat::dx::Vector3 point{0, 0, 0};   // world
    plat::dx::Vector3 push{0, 0, 0};    // the given vector times the step
    plat::dx::Vector3 turning{0, 0, 0}; // the given vector over the divisor
    float step = 0.0f, divisorStep = 0.0f, magnitude = 0.0f;
};

class cUnitPhisic {
  public:
    static constexpr int kZones = 16;
    static constexpr int kSamplePoints = 10;
    static constexpr int kMaxRudders = 8;
    static constexpr int kMaxScrews = 8;
    // Hull hit marks a ship keeps, so a long battle does not grow them without end.
    static constexpr std::size_t kMaxHitMarks = 1024;

    cUnitPhisic();

    // Defaults for a new battle; compartments and everything queued are dropped.
    void reset();
    // Speed limits, drive coefficient, mass factor, shape ratios and sample points from the dimensions
    // and speeds the set-up copied in.
    void initDerived(float aheadSpeed1, float asternSpeed1, float aheadSpeed2, float asternSpeed2);
    float getMaxSpeed(const bool* ahead) const;
    // The time constant, s, of the lag by which the speed follows the screws' thrust.
    float wayTime() const;
    void addImpulse(const plat::dx::Vector3* point, const plat::dx::Vector3* vector, const float* divisor,
                    const float* magnitude, const float* step);
    // One physics step; nothing for a step of 0 or less, at most 10 s is taken. The motion depends on
    // the step alone: the game speed is kept in the call for its callers.
    void step(const float* stepSeconds, const float* gameSpeed, const plat::dx::Vector3* previousPosition);
    void applyImpulses(const plat::dx::Vector3* previousPosition);
    void calcKrenDifferentDraftByDamage(const float* k);
    // The sea under the ten sample points gives the wave heave, roll and pitch.
    void sampleSea(const plat::dx::Vector3* previousPosition, const float* k);
    void updateAttitude(const float* k);

    // Compartments and flooding. The volume shares, where given, are cUnitCompartment::volumeBelow.
    void addCompartment(const std::uint8_t* kind, const std::int32_t* number, const plat::dx::Vector3* boxMax,
                        const plat::dx::Vector3* boxMin, gameMeshFrame* roomFrame,
                        const plat::dx::Vector3* centre, const float* area, const float* volume,
                        const float* leverageScale, const float* volumeShares = nullptr);
    void initCompartmentTotals(const plat::dx::Matrix& shipSpace);
    void buildDamageControlOrder();
    void updateCompartmentBoxes(const plat::dx::Matrix& world);
    void updateFlooding(const plat::dx::Matrix& world, const float* stepSeconds);
    void updateZones();
    bool addHole(const std::uint8_t* kindA, const std::int32_t* numberA, const std::uint8_t* kindB,
                 const std::int32_t* numberB, const plat::dx::Vector3* position,
                 const plat::dx::Vector3* normal, const bool* through, const float* size);
    // True when a mark was added. The list keeps the newest kMaxHitMarks marks: the oldest goes first.
    bool addHitMark(const plat::dx::Vector3* point, const plat::dx::Vector3* secondPoint,
                    const plat::dx::Vector3* normal, const std::uint32_t* id1, const std::int32_t* id2,
                    const std::uint8_t* kind3, const std::uint8_t* kind2, const std::uint8_t* kind4,
                    const std::uint8_t* kind1, const float* value1, const float* size, gameMeshFrame* frame,
                    const std::int32_t* id3);
    plat::dx::Vector3 damageControl(const float* repairBudget, const bool* counterfloodingAllowed);
    void pumpWater(float amount);
    void counterflood(plat::dx::Vector3* moment, const float* stepSeconds);
    void closeCounterflooding();
    // Replaces the spray emitters with the four of a moving hull; runs at the end of the set-up.
    void setUpSpray();
    // Removes every spray record's emitter and empties the list.
    void removeSpray();
    // The battle state a cleared slot must not keep.
    void clear();

    // The heel and trim from flooding exceed the automatic counterflooding thresholds.
    float floodingFactor() const { return flooding; }

    // -- motion (the ship's own)
    bool canGoAstern = false;
    bool isSinking = false;
    float flooding = 1.0f; // r: 1 dry, 0 with half the lower zones full
    float powerFactor = 1.0f;
    plat::dx::Matrix motionMatrix;
    float speedFactor = 1.0f;
    float accelerationFactor = 1.0f;
    float massFactor = 1.0f;
    float maxSpeedAhead = 10.0f, maxSpeedAstern = -5.0f; // m/s
    float speed = 0.0f, speedOrder = 0.0f;               // m/s
    float heading = 0.0f, courseOrder = 0.0f;            // rad, 0 = +z towards +x
    float yawStep = 0.0f;
    float screwYawRate = 0.0f;
    plat::dx::Vector3 velocity{0, 0, 0};
    plat::dx::Vector3 motionDirection{0, 0, 1};
    plat::dx::Vector3 bowWaveDirection{0, 0, 1};
    double displacement = 1000.0, fixedMass = 1000.0, startDisplacement = 1000.0; // t
    float variableLoad = 0.0f;
    // What the scenario gives the ship to start with: its fuel kind, and its coal and steam as fractions.
    std::uint8_t fuelType = 1;
    float fuelFraction = 0.5f, steamFraction = 0.8f;
    // -- dimensions, m
    float length = 75.0f, hullLength = 75.0f, beam = 10.0f, draught = 4.0f, height = 5.0f;
    float depth = 9.0f;
    float halfLength = 37.5f, halfBeam = 5.0f;
    float hullValueA = 0.75f, hullValueB = 0.75f;
    float angle3 = 0.5f;
    float sineAngle4 = 0.0f;
    float driveCoefficient = 0.0f;
    float lengthToBeam = 7.5f, beamToDraught = 2.5f, lengthToDraught = 18.75f;
    plat::dx::Vector3 hullBoxMin{0, 0, 0}, hullBoxMax{0, 0, 0};
    plat::dx::Vector3 samplePoints[kSamplePoints]{};
    // Bow spray: the foremost water-line point twice, then points a tenth in from each end (ship space).
    plat::dx::Vector3 sprayPoints[4]{};
    // -- attitude: positions, rates and accelerations
    float pitch = 0.0f, heave = 0.0f, roll = 0.0f;
    float pitchRate = 0.0f, heaveRate = 0.0f, rollRate = 0.0f;
    float pitchAcceleration = 0.0f, heaveAcceleration = 0.0f, rollAcceleration = 0.0f;
    float damageHeel = 0.0f, damageTrim = 0.0f, damageSinkage = 0.0f;
    float waveRoll = 0.0f, wavePitch = 0.0f, waveHeave = 0.0f;
    float turnHeel = 0.0f;
    // -- filled by the movement update each frame
    std::uint8_t rudderCount = 0;
    float rudderForces[kMaxRudders] = {};
    std::uint8_t screwCount = 0;
    float screwThrust[kMaxScrews] = {};
    plat::dx::Vector3 screwPositions[kMaxScrews]{};
    // -- collisions
    std::vector<unitImpulse> impulses;
    plat::dx::Vector3 impulseVelocity{0, 0, 0}; // A: moves the ship
    plat::dx::Vector3 impulseTurn{0, 0, 0};     // B: its y turns the ship

    // -- compartments
    std::vector<cUnitCompartment> compartments;
    std::vector<std::int32_t> damageControlOrder;
    std::vector<cUnitHitMark> hitMarks, distinctHits;
    float zoneCapacity[kZones] = {};
    float zoneWater[kZones] = {};
    double totalWater = 0.0;
    double massWithWater = 1000.0;
    double reserveVolume = 0.0;
    double submergedVolume = 0.0;
    // -- spray
    std::vector<unitSprayRecord> sprayRecords;
    std::int32_t ownerIndex = -1; // the ship whose emitters these are

    // The longest step taken in one piece, s.
    static constexpr float kLongestStep = 1.0f / 60.0f;

  private:
    void stepOnce(float h, const plat::dx::Vector3& previous);
    void clearCompartments();
    bool emptyRoomLogged = false;
};

// The sea heights under count points (x, y, z triplets; y is written). The battle uses the sea's height
// field; tests give a surface of their own.
using seaHeightQuery = void (*)(int count, float* points);
extern seaHeightQuery unitSeaHeights;
// Open, flat water at height 0: the query the ships start with and go back to when a battle ends.
void flatSea(int count, float* points);

// The fast two-argument arc tangent of the roll pairs.
float fastAtan2(float y, float x);
