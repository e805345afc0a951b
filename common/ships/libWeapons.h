// The catalogue of everything a ship fires: shells (and torpedoes), gun barrels and weapons
// (gun mounts and torpedo tubes), read from "shells.dat", "barrels.dat" and "weapons.dat".
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/ships/catalogueHead.h"

struct shellRec {
    std::int32_t id = -1;
    std::uint8_t kind = 0; // 0..9; 9 is the torpedo
    float calibre = 7.62f; // mm
    std::uint8_t explosiveKind = 0;
    float weight = 0.0f; // kg
    float charge = 0.0f;
    float areaPerWeight = 0.0f; // 0.25 calibre^2 / weight; 0 for a weightless shell
    std::uint8_t option0 = 0, option1 = 0, option2 = 0;
    float fuseValue = 0.0f;
    float fuseFactor = 0.9999f;
    float firstRunRange = 0.0f;  // m
    float firstRunSpeed = 0.0f;  // m/s
    float secondRunRange = 0.0f; // m
    float secondRunSpeed = 0.0f; // m/s
    float calibreTerm = 0.0f;    // 1 / calibre^0.75, 0 when the calibre is not positive
    float weightRoot = 0.0f;
    std::vector<std::string> names, shortNames, thirdNames, descriptions;

    const std::string& name() const { return pickLanguageText(names); }
    const std::string& shortName() const { return pickLanguageText(shortNames); }
    const std::string& description() const { return pickLanguageText(descriptions); }
};

struct barrelRec {
    std::int32_t id = -1;
    std::uint8_t barrelFlag = 0;
    float calibre = 7.62f; // mm
    float barrelValue1 = 4.0f;
    float barrelValue2 = 1.0f; // enters the gun factor of the weapons
    std::uint8_t barrelByte = 0;
    float barrelValue3 = 0.0f;
    std::vector<std::int32_t> usableShells;
    float effectiveMuzzleVelocity = 0.0f; // m/s; derived by the first gun weapon naming the barrel
    float muzzleVelocity = 0.0f;          // m/s
    float velocityRatio = 1.0f;           // muzzle over effective velocity
    float barrelLengthFigure = 0.0f;      // m; a mount's own model gives the mount its own
    float barrelHeightFigure = 0.0f;
    std::vector<std::string> names, shortNames, thirdNames, descriptions;

    const std::string& name() const { return pickLanguageText(names); }
    const std::string& shortName() const { return pickLanguageText(shortNames); }
    const std::string& description() const { return pickLanguageText(descriptions); }

    // m/s: the speed its shells fly and are aimed at. Shells fly without drag, so they leave at the speed
    // whose vacuum arc reaches the weapon's range at its greatest elevation; a barrel no gun names keeps
    // its muzzle velocity.
    float flightVelocity() const {
        return effectiveMuzzleVelocity > 0.0f ? effectiveMuzzleVelocity : muzzleVelocity;
    }
    // What the speed at a plate is multiplied by, for every firer: the muzzle over the flight velocity, so
    // a shell strikes at its muzzle velocity at the muzzle, cut by the range it has flown.
    float strikeFactor() const { return velocityRatio > 0.0f ? velocityRatio : 1.0f; }
};

struct weaponBarrelPosition {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct weaponRec {
    std::int32_t id = -1;
    std::uint8_t kind = 0; // 0 gun, 1 torpedo tube
    std::uint8_t mountKind = 0;
    std::uint8_t traverseClass = 0;
    std::uint8_t elevationClass = 0;
    std::int32_t nationId = 0;
    std::uint8_t trailingByte = 0;
    float mountFigure = 0.0f;
    double range = 0.0;               // m
    double extendedRange = 0.0;       // range x 1.1
    double reducedRange = 0.0;        // range x 0.33 or x 0.66
    float secondTraverseLimit = 0.0f; // rad
    float firstTraverseLimit = 0.0f;  // rad
    std::uint8_t freeTraverse = 0;
    float minElevation = 0.0f; // rad
    float maxElevation = 0.0f; // rad
    float weaponValue1 = 0.0f;
    float cleared1 = 0.0f, cleared2 = 0.0f, clearedOne = 1.0f;
    std::uint8_t clearedByte = 0;
    float gunFactor = 0.0f;
    std::int32_t barrelId = 0;
    std::vector<weaponBarrelPosition>
        barrelPositions;        // one per barrel, zero: each mount's model places its own
    float traverseRate = 0.0f;  // rad
    float elevationRate = 0.0f; // rad
    float weaponValue2 = 0.0f;
    std::uint8_t optionAPresent = 0, optionBPresent = 0;
    float optionA = 0.0f, optionB = 0.0f; // rad
    std::string modelName;                // "none" for no model
    std::vector<std::string> names, shortNames, thirdNames, descriptions;

    const std::string& name() const { return pickLanguageText(names); }
    const std::string& shortName() const { return pickLanguageText(shortNames); }
    const std::string& description() const { return pickLanguageText(descriptions); }
};

class libWeapons {
  public:
    libWeapons();

    // Reads shells, barrels and weapons from the data folder, in that order. False when a file is
    // missing or cut short (the records read whole before a cut are kept).
    bool LoadData();
    // The same from another folder (ending with '/').
    bool LoadData(const std::string& folder);

    // The record of an id; an unknown id gives the record of the smallest id, an empty map a
    // default record. Both are logged once per id.
    const shellRec& getShell(std::uint32_t id) const;
    const barrelRec& getBarrel(std::uint32_t id) const;
    const weaponRec& getWeapon(std::uint32_t id) const;
    // Writable records; null when the id has no record.
    barrelRec* findBarrel(std::uint32_t id);
    weaponRec* findWeapon(std::uint32_t id);

    void Clear();

    // Preference of a shell kind (0..9) for a wanted shell type: lower is preferred. Kinds outside
    // 0..9 get the worst figure.
    std::int32_t shellPreference(std::int32_t wantedType, std::int32_t shellKind) const;

    std::int32_t shellsMinor = 0, shellsMajor = 0;
    std::int32_t barrelsMinor = 0, barrelsMajor = 0;
    std::int32_t weaponsMinor = 0, weaponsMajor = 0;
    std::map<std::uint32_t, shellRec> shells;
    std::map<std::uint32_t, barrelRec> barrels;
    std::map<std::uint32_t, weaponRec> weapons;
    std::int32_t shellPreferenceTables[3][10];

  private:
    bool loadShells(const std::string& path);
    bool loadBarrels(const std::string& path);
    bool loadWeapons(const std::string& path);
    void logMissing(int map, std::uint32_t id, bool empty) const;

    mutable std::mutex missingLock;
    mutable std::set<std::pair<int, std::uint32_t>> missingLogged;
};

extern libWeapons weaponLib;

// Moves a range setting by the observed fall of shot (first) against the target distance (second);
// true when it changed the setting.
bool applyFireCorrection(float& setting, float& first, float& second);
// The same step of correction applied in the direction of the miss (up when the fall was short), whichever
// side of the target the setting stands: a shell that falls short of a setting laid beyond the target is
// never answered by laying it farther off. True when it changed the setting.
bool correctRangeSetting(float& setting, float observed, float truth);
