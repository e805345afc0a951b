// The mount tests' set-up: catalogue records of a twin 305 mm turret, a fixed gun, a trainable torpedo tube
// and their rounds; ship types carrying them built through the technical-data set-up; ships put in motion
// as the movement update leaves them.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/ships/cGameOneUnitData.h"
#include "common/ships/libWeapons.h"
#include "content/src/ShipTechEncoding.h"
#include "tests/ships/ShipFixture.h"
#include "tests/ships/ShipsTestSupport.h"

namespace gunnerytest {

using content::json;

constexpr float kPi = 3.1415927f;
constexpr float kDeg = kPi / 180.0f;
constexpr std::uint32_t kGun = 9001, kGunBarrel = 9002, kTube = 9003, kTubeBarrel = 9004, kFixedGun = 9005;
constexpr std::int32_t kAP = 9011, kHE = 9012, kTorpedo = 9013;
constexpr float kMuzzleVelocity = 792.0f; // m/s

// The records exist for the fixture's lifetime; the rest of the catalogue is left alone.
class MountFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        shipstest::mainFolder();
        weaponRec gun;
        gun.id = std::int32_t(kGun);
        gun.kind = 0;
        gun.mountKind = 3;
        gun.traverseClass = 2;
        gun.elevationClass = 2;
        gun.weaponValue1 = 0.7f; // rounds a minute: 85.7 s to reload
        gun.range = 14800.0;
        gun.extendedRange = gun.range * 1.1;
        gun.reducedRange = gun.range * 0.66;
        gun.traverseRate = 1.2f * kDeg;
        gun.elevationRate = 1.5f * kDeg;
        gun.minElevation = -5.0f * kDeg;
        gun.maxElevation = 15.0f * kDeg;
        gun.barrelId = std::int32_t(kGunBarrel);
        gun.barrelPositions.resize(2);
        gun.modelName = "none";
        weaponLib.weapons[kGun] = gun;
        weaponRec fixed = gun;
        fixed.id = std::int32_t(kFixedGun);
        fixed.traverseClass = 0;
        fixed.barrelPositions.resize(1);
        weaponLib.weapons[kFixedGun] = fixed;
        weaponRec tube = gun;
        tube.id = std::int32_t(kTube);
        tube.kind = 1;
        tube.mountKind = 0;
        tube.traverseClass = 1;
        tube.elevationClass = 0;
        tube.minElevation = tube.maxElevation = 0.0f;
        tube.traverseRate = 10.0f * kDeg;
        tube.range = 1100.0;
        tube.barrelId = std::int32_t(kTubeBarrel);
        tube.barrelPositions.resize(1);
        weaponLib.weapons[kTube] = tube;

        barrelRec gb;
        gb.id = std::int32_t(kGunBarrel);
        gb.calibre = 305.0f;
        gb.muzzleVelocity = kMuzzleVelocity;
        gb.barrelLengthFigure = 12.2f;
        gb.usableShells = {kAP, kHE};
        weaponLib.barrels[kGunBarrel] = gb;
        barrelRec tb;
        tb.id = std::int32_t(kTubeBarrel);
        tb.calibre = 381.0f;
        tb.muzzleVelocity = 10.0f;
        tb.barrelFlag = 1;
        tb.usableShells = {kTorpedo};
        weaponLib.barrels[kTubeBarrel] = tb;

        shellRec ap;
        ap.id = kAP;
        ap.kind = 3;
        ap.calibre = 305.0f;
        ap.weight = 331.7f;
        weaponLib.shells[std::uint32_t(kAP)] = ap;
        shellRec he = ap;
        he.id = kHE;
        he.kind = 5;
        weaponLib.shells[std::uint32_t(kHE)] = he;
        shellRec torpedo;
        torpedo.id = kTorpedo;
        torpedo.kind = 9;
        torpedo.calibre = 381.0f;
        torpedo.weight = 430.0f;
        torpedo.firstRunRange = 555.6f;
        torpedo.firstRunSpeed = 14.66f;
        torpedo.secondRunRange = 1111.2f;
        torpedo.secondRunSpeed = 12.09f;
        weaponLib.shells[std::uint32_t(kTorpedo)] = torpedo;
    }

    void TearDown() override {
        for (int slot : used)
            gameUnits[slot].Clear();
        for (std::uint32_t id : {kGun, kFixedGun, kTube})
            weaponLib.weapons.erase(id);
        for (std::uint32_t id : {kGunBarrel, kTubeBarrel})
            weaponLib.barrels.erase(id);
        for (std::int32_t id : {kAP, kHE, kTorpedo})
            weaponLib.shells.erase(std::uint32_t(id));
    }

    // A mount entry of the technical data: weapon, place, axis, arc, gun class and rounds per barrel.
    static json mount(std::uint32_t weapon, double bearing, double start, double end, unsigned gunClass = 2,
                      json loads = json::array({{kAP, 40}, {kHE, 40}})) {
        return {{"weapon", weapon},   {"position", {0.0, 6.0, 20.0}},
                {"bearing", bearing}, {"sector", {start, end}},
                {"class", gunClass},  {"loads", std::move(loads)},
                {"magazine", {5, 0}}};
    }

    // The type written to the data folder and built into the slot as the battle loader builds a ship
    // from its technical data; the weapon summary as the model building leaves it.
    cGameOneUnitData& buildShip(int slot, const std::string& type, json mounts, int shipType = 9,
                                double length = 40.0) {
        json ship = shipstest::fixtureType("testhull", 2, shipType, 90.0, false);
        ship["length"] = length;
        ship["secondLength"] = length - 1.0;
        ship["compartments"] = {{2, 3}, {5, 0}};
        ship["mounts"] = std::move(mounts);
        shipstest::writeDataFile(type + ".dtx", content::encodeShipTech(ship));
        cGameOneUnitData& u = gameUnits[slot];
        u.Clear();
        u.initForScenario();
        u.ownIndex = slot;
        u.shipFileName = type;
        static const float kFull[5] = {1, 1, 1, 1, 1};
        u.initFromTechData(type, kFull);
        u.classifyWeapons();
        u.active = 1;
        used.push_back(slot);
        return u;
    }

    // Where the movement update leaves a ship: position, course, speed, pitch and roll, and the matrices.
    static void place(cGameOneUnitData& u, plat::dx::Vector3 at, float heading, float speed,
                      float pitch = 0.0f, float roll = 0.0f) {
        namespace dx = plat::dx;
        u.position = at;
        u.physics.heading = heading;
        u.physics.speed = speed;
        u.physics.pitch = pitch;
        u.physics.roll = roll;
        u.physics.velocity = dx::Vector3(std::sin(heading), 0.0f, std::cos(heading)) * speed;
        u.worldMatrix =
            dx::MatrixRotationYawPitchRoll(heading, pitch, roll) * dx::MatrixTranslation(at.x, at.y, at.z);
        u.inverseWorldMatrix = dx::MatrixInverse(u.worldMatrix);
    }

    std::vector<int> used;
};

} // namespace gunnerytest
