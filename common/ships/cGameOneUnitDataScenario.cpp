// A ship slot at the start of a scenario: made ready before its model is built, then started in the
// state its scenario unit gives it.
#include <algorithm>
#include <cmath>

#include "common/core/nameTables.h"
#include "common/core/userSettings.h"
#include "common/sea/cEmtSystem.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameSide.h"
#include "common/ships/libUnitTech.h"

namespace dx = plat::dx;

void cGameOneUnitData::initForScenario() {
    model = std::make_unique<gameUnitMesh>("gameUnitMesh");
    pickList.clear();
    // A new ship's motion, dimensions and hull: the record is made anew (a drive coefficient scaled by
    // the last set-up, rates and sample points of the last ship must not stay); only the slot's owner
    // index stays, and the spray emitters go with their records.
    physics.removeSpray();
    const std::int32_t owner = physics.ownerIndex;
    physics = cUnitPhisic{};
    physics.ownerIndex = owner;
    // The power plant's levels, helm and losses of the last battle stay behind a clear; a new ship starts
    // from the device set's own start.
    devices.init();
    damageClock = 0.0f;
    active = selected = squadLeader = leaderShown = 0;
    // Seen by the last battle's camera: a slot left in view waves its flags (drawing on the generator)
    // while the next battle is built.
    inView = nearView = 0;
    steeringLost = propulsionLost = 0;
    // The last battle's formation course, speed and interval would steer the ship's first second, and
    // its autopilot clock would move every later decision.
    tactic = cUnitTactic{};
    autopilotTimer = 0.0f;
    collisionPartner = -1;
    contactBlows.fill(-1.0f);
    squadIndex = -1;
    counterfloodingOn = 0;
    pickResult[0] = pickResult[1] = 0;
    detectionLevel = 0.0f;
    counterfloodingAllowed = UseContrflood;
    fireControl = cUnitFireControl{};
    fireControl.target = -1;
    ownTargetChoice = centralFireDirection = 1;
    // The gunnery switches open again: after the first byte (central fire available, kept), the nine
    // permissions, then the four torpedo sectors closed.
    unitGunneryFlags& g = gunnery;
    g.allWeaponsFree = g.gunsFree = g.torpedoesFree = g.thirdGroupFree = g.gunFire = 1;
    std::fill(std::begin(g.gunGroupFire), std::end(g.gunGroupFire), std::uint8_t(1));
    g.torpedoFire = 1;
    std::fill(std::begin(g.torpedoSectorFire), std::end(g.torpedoSectorFire), std::uint8_t(0));
    // The last battle's ranging ended with it: a slot kept ranged in or ranging would not range afresh.
    g.centralFireActive = g.rangedIn = 0;
    contactCount = 0;
    // A ship without mounts keeps these counts through its weapon set-up: they start at none.
    summaryWords[0] = summaryWords[1] = 0;
    position = {0, 0, 0};
    rotationAngles = {0, 0, 0};
}

void cGameOneUnitData::initSubsystems(plat::gfx::Device* device, const std::int32_t* sideIndex,
                                      const cGameScenarioUnit* unit) {
    if (!sideIndex || !unit) return;
    collisionPartner = -1;
    contactBlows.fill(-1.0f);
    side = *sideIndex;

    const unitTechData& D = unitTechLib.get(techDataIndex);
    const float capacity = D.secondCoefficient, ratedUse = D.driveCoefficient;
    physics.variableLoad = unit->condition.fuel * capacity;
    const double startDisplacement = double(physics.variableLoad) + physics.fixedMass;
    physics.displacement = startDisplacement;
    physics.heading = physics.courseOrder = unit->course;
    physics.speed = physics.speedOrder = unit->speed;

    const std::uint8_t fuel = physics.fuelType;
    devices.initPowerPlant(physics.variableLoad, capacity, ratedUse, getFuelHeatValue(fuel),
                           getFuelFactor(fuel));

    // A direction the ship cannot go in (no speed that way) starts with the engines stopped, and an
    // order beyond the ship's speed starts at full. Astern speeds are negative: the limit is its size.
    const float v = unit->speed;
    const float limit = v >= 0.0f ? physics.maxSpeedAhead : -physics.maxSpeedAstern;
    float ratio = limit > 0.0f ? v / limit : 0.0f;
    ratio = std::isfinite(ratio) ? std::clamp(ratio, -1.0f, 1.0f) : 0.0f;
    devices.startPowerPlant(ratio);
    devices.setBoilerLevels(physics.steamFraction);
    devices.update(1.0f, worldMatrix);

    // The coal burnt in that second is gone from the load; the lighter ship floats that much higher.
    physics.variableLoad = devices.coalOnBoard;
    const double endDisplacement = double(physics.variableLoad) + physics.fixedMass;
    physics.displacement = physics.startDisplacement = endDisplacement;
    // The flooding's mass follows the new displacement at once: left at the set-up's, the first step
    // would read the difference as sinkage and throw the ship metres up.
    physics.massWithWater = endDisplacement + physics.totalWater;
    float h = 0.0f;
    if (physics.reserveVolume > 0.0)
        h = float((startDisplacement - endDisplacement) / physics.reserveVolume) * physics.height;
    if (!std::isfinite(h)) h = 0.0f;
    position.y = h;
    worldMatrix._42 = h;
    physics.heave = h;
    if (model) {
        model->placement._42 = h;
        // The model builder put the centre back at the origin; the level of detail measures from it.
        model->centre = {model->placement._41, h, model->placement._43};
    }

    for (const unitSprayRecord& s : physics.sprayRecords)
        if (s.emitter >= 0) {
            const dx::Vector3 at = dx::Vec3TransformCoord(s.position, worldMatrix);
            emtSystem.setPosition(s.emitter, at, true, at);
        }
    // Smoke emitters keep their point in ship space (the update carries it into the world); only the
    // trail starts from where the funnel now stands.
    for (const cUnitFunnel& f : devices.funnels)
        if (f.emitter >= 0) {
            const dx::Vector3 local{f.smokePoint[0], f.smokePoint[1], f.smokePoint[2]};
            emtSystem.setPosition(f.emitter, dx::Vec3TransformCoord(local, worldMatrix), false, local);
        }

    // Crew factors 1, 2 and 3 train the gun classes 1, 2 and 4; factor 5 every other class.
    for (cUnitWeapon& w : weapons) {
        switch (w.classByte) { // tubes hold direction bits there: the other weapons' factor
        case 1:
            w.crewTraining = crew.factors[0];
            break;
        case 2:
            w.crewTraining = crew.factors[1];
            break;
        case 4:
            w.crewTraining = crew.factors[2];
            break;
        default:
            w.crewTraining = crew.factors[4];
            break;
        }
    }

    fireControl.rangingCount = 0;
    std::fill(std::begin(fireControl.rangingMounts), std::end(fireControl.rangingMounts), 0);

    const std::uint8_t country = side >= 0 && side < gameSide::kSides ? gameSides[side].country : 0;
    for (cUnitFlag& f : flags)
        f.chooseTexture(device, &f.kind, &country);
}
