// A ship's device set: one array of records for each device kind that takes damage or works in the
// power plant, and the plant they make up (boilers, bunkers, engines, screws, rudders, pumps).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/dx/DxMath.h"

struct gameMeshFrame;

// The head every device record begins with.
struct unitDeviceHead {
    float health = 0.0f;
    float damage = 0.0f;
    std::uint8_t outOfAction = 0;
    std::int32_t compartment = -1;
    std::int32_t visualOrFrame = -1; // visual kinds: the visual's index; masts and cowls: the frame's
    std::int32_t techEntry = -1;
    float condition = 1.0f;
    float damageRatio = 0.0f;
    gameMeshFrame* frame = nullptr; // not owned
};

struct unitBunkerLink {
    std::int32_t bunker = -1;
    float draw = 0.0f;
};

struct cUnitBoiler : unitDeviceHead {
    std::uint8_t boilerType = 0;
    float consumptionRating = 0.0f;
    float consumption = 0.0f;
    float wantedLevel = 0.0f, level = 0.0f;
    float draughtFactor = 0.0f;
    std::vector<unitBunkerLink> links;
    std::int32_t funnel = -1;
    float position[3] = {};
    std::uint8_t exploded = 0;
    std::vector<std::int32_t> crew;
    bool works() const { return damageRatio < 0.15f; }
};

struct cUnitSteamEngine : unitDeviceHead {
    std::uint8_t engineType = 0;
    float maximumOutput = 0.0f, output = 0.0f, wantedOutput = 0.0f, rateCopy = 0.0f, availablePower = 0.0f;
    std::vector<std::int32_t> screws;
    float turningRate = 0.0f;
    float screwCondition = 0.0f;
    float telegraphCopy = 0.0f;
    std::vector<std::int32_t> crew;
};

struct cUnitScrew : unitDeviceHead {
    float fullThrottleSpeed = 0.0f;
    float shaftSpeed = 0.0f; // rad/s, the sign its direction
    std::uint8_t reversed = 0;
    float position[3] = {}; // x is its offset to the side
    float diameter = 0.0f;
    float seaHeight = 0.0f;
    float immersed = 1.0f;
    gameMeshFrame* frames[4] = {}; // three levels of detail and a first frame
};

struct cUnitRudder : unitDeviceHead {
    float wantedAngle = 0.0f, angle = 0.0f;
    std::uint8_t blocked = 0;
    std::uint8_t forwardFacing = 0;
    float turningRate = 0.0f;
    float along = 0.0f, across = 0.0f, product = 0.0f;
    float minimumAngle = 0.0f, maximumAngle = 0.0f;
    float position[3] = {};
    plat::dx::Matrix world, local;
    gameMeshFrame* frames[4] = {};
};

struct cUnitSteeringEngine : unitDeviceHead {
    std::uint8_t works = 0;
    std::uint8_t powerSource = 0; // 1 and 2 always, 3 steam, 4 electric
};

struct cUnitPump : unitDeviceHead {
    float capacity = 0.0f; // m^3/s
    std::uint8_t works = 0;
    std::uint8_t powerSource = 0;
    std::vector<std::int32_t> compartments; // nearest first
};

struct cUnitBunker : unitDeviceHead {
    float capacity = 0.0f; // kg
    // kg; a double, as a frame's draw lies far below a float's resolution at hundreds of tonnes.
    double coal = 0.0;
};

struct unitFallingPart {
    float velocity[3] = {}, angularRates[3] = {}, angles[3] = {}, displacement[3] = {};
    std::uint8_t falling = 0;

    // Knocked off: a random tumble, and a kick upwards by a blow of more than 0.3 of the part's health.
    void startFalling(float blow, float health, float baseKick);
    // One step of the fall; the transform to multiply onto the part's frames.
    plat::dx::Matrix fallStep(float step, float health);
    // Turned past a right angle on a tilting axis.
    bool tilted() const;
};

// The value a device's frames show: 0.99 whole, 0.01 destroyed.
float deviceCondition(float damage, float health);

struct cUnitFunnel : unitDeviceHead, unitFallingPart {
    float smoke = 0.0f;
    float draughtEfficiency = 1.0f;
    float smokeLevel = 0.0f;
    float size = 0.0f; // smoke strength, from the technical data
    std::vector<std::int32_t> boilers;
    std::int32_t boilerCounter = 0;
    float topPoint[3] = {}, basePoint[3] = {}, smokePoint[3] = {};
    std::int32_t emitter = -1;
    std::uint8_t notYetReported = 0;
    gameMeshFrame* frames[4] = {};
};

struct cUnitMast : unitDeviceHead, unitFallingPart {
    float position[3] = {};
    std::uint8_t notYetReported = 0;
};

struct cUnitDeflector : unitDeviceHead, unitFallingPart {
    float position[3] = {};
    gameMeshFrame* frames[4] = {};
};

struct cUnitRangefinderPost : unitDeviceHead {
    std::int32_t paintVariant = 0;
    std::int32_t rangefinderKind = 0;
    std::int32_t catalogueId = -1;
    std::uint8_t busy = 0, onTarget = 0;
    float wantedBearing = 0.0f, bearing = 0.0f, restBearing = 0.0f;
    std::int32_t target = -1;

    void setTarget(std::int32_t ship);
    // Turns towards the wanted bearing: 0.5 rad/s, five times that for a hand rangefinder (kind 0).
    void train(float step);
};

struct cUnitDeckDevice : unitDeviceHead {
    std::int32_t paintVariant = 0;
    std::int32_t catalogueId = -1;
};

struct cUnitSearchlight : cUnitDeckDevice {
    float bearing = 0.0f;
};

struct cUnitSimpleDevice : unitDeviceHead {};

class cUnitDevices {
  public:
    // Every member starts at its declared value: a new ship's devices.
    cUnitDevices() = default;

    // The devices of a new ship: no arrays, and every level, load, order and rate at its start, so
    // nothing of the ship that held the slot before carries into the next battle.
    void init();
    // Frees every array; every count becomes 0.
    void release();
    float getPumpedVolume(float step) const { return pumpingCapacity * step; }

    // A blow to one device by the rules of its kind; kinds without an array and indices beyond their
    // array are ignored. Masts are found by their frame index.
    void applyDamage(std::uint8_t kind, std::int32_t index, float blow);
    void damageMasts(std::int32_t frameIndex, float blow);
    void damageDeflector(std::int32_t index, float blow);

    // The power plant.
    void initPowerPlant(float coal, float capacity, float ratedUse, float heatValue, float fuelFactor);
    void setBoilerLevels(float level);
    void startPowerPlant(float telegraph);
    void setThrottle(float telegraph) { engineTelegraph = telegraph; }
    void applyHelm();
    void balancePowerPlant();
    void update(float step, const plat::dx::Matrix& world);

    // Status counts: the total, with the intact and the damaged out.
    std::int32_t countBoilers(std::int32_t& intact, std::int32_t& damaged) const;
    std::int32_t countSteamEngines(std::int32_t& intact, std::int32_t& damaged) const;
    std::int32_t countPropellers(std::int32_t& intact, std::int32_t& damaged) const;
    std::int32_t countRudders(std::int32_t& intact, std::int32_t& damaged) const;
    std::int32_t countSteeringEngines(std::int32_t& intact, std::int32_t& damaged) const;
    std::int32_t countRudderPosts(std::int32_t& intact, std::int32_t& damaged) const;
    std::int32_t countDynamos(std::int32_t& intact, std::int32_t& damaged) const;
    std::int32_t countPumps(std::int32_t& intact, std::int32_t& damaged) const;
    std::int32_t countRangefinderPosts(std::int32_t& intact, std::int32_t& damaged) const;

    float pumpingCapacity = 0.0f;
    std::vector<cUnitFunnel> funnels;
    std::vector<cUnitBunker> bunkers;
    std::vector<cUnitBoiler> boilers;
    std::vector<cUnitSteamEngine> steamEngines;
    std::vector<cUnitScrew> screws;
    std::vector<cUnitRudder> rudders;
    std::vector<cUnitSteeringEngine> steeringEngines;
    std::vector<cUnitRangefinderPost> rangefinderPosts;
    std::vector<cUnitSimpleDevice> dynamos;
    std::vector<cUnitSimpleDevice> radioTelegraphs;
    std::vector<cUnitSimpleDevice> coolers;
    std::vector<cUnitMast> masts;
    std::vector<cUnitDeckDevice> rudderPosts;
    std::vector<cUnitDeckDevice> boats;
    std::vector<cUnitDeckDevice> launches;
    std::vector<cUnitSearchlight> searchlights;
    std::vector<cUnitDeflector> deflectors;
    std::vector<cUnitPump> pumps;
    std::vector<cUnitDeckDevice> compasses;
    std::vector<cUnitDeckDevice> engineTelegraphs;

    float engineLoad = 0.0f;
    float coalOnBoard = 0.0f; // t
    float coalUse = 0.0f;
    std::uint8_t electricPower = 1;
    std::uint8_t steamAvailable = 1;
    std::uint8_t propulsionLost = 0;
    std::uint8_t steeringLost = 0;
    float steamLevel = 1.0f;
    float screwCondition = 1.0f;
    float powerFactor = 1.0f;
    float engineTelegraph = 0.0f;
    float helmCommand = 0.0f;
    float rudderPosition = 0.0f;
    float rudderRate = 0.0f;
    float rudderMotion = 0.0f;
    float thrustTurning = 0.0f;
    float boilerRaiseFactor = 1.0f;
    float fuelDrawFactor = 30.0f;
    float smokeFactor = 0.5f;
    float boilerLevel = 0.0f;
    plat::dx::Vector3 enginePointWorld{0, 0, 0};
    plat::dx::Vector3 enginePoint{0, 0, 0};

  private:
    bool worksOn(std::uint8_t powerSource) const;
};
