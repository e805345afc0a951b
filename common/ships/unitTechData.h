// The technical data of one ship type (a class of ships), read from its ".dtx" file in the data folder.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/ships/catalogueHead.h"

struct unitTechLink {
    std::uint8_t kind = 0;
    std::int16_t index = -1;
};

struct unitTechCompartment {
    std::uint8_t kind = 0; // 0..19
    std::int16_t index = -1;
};

struct unitTechDevice {
    static constexpr int kMaxLinks = 64;
    std::uint8_t kind = 38; // 0..37; 38 none
    std::int16_t index = -1;
    std::uint8_t variantBytes[8] = {};
    std::uint8_t compartmentKind = 20; // 20 none
    std::int16_t compartmentIndex = -1;
    std::uint8_t flag = 0;
    float value = 0.0f;         // a screw's diameter, a pump's capacity, a catalogue device id ...
    float position[3] = {};     // x, y (up), z; metres
    float secondVector[3] = {}; // degrees
    std::uint8_t firstLinkCount = 0;
    std::uint8_t secondLinkCount = 0;
    std::array<unitTechLink, kMaxLinks> firstLinks{};
    std::array<unitTechLink, kMaxLinks> secondLinks{};
};

struct unitTechMount {
    static constexpr int kMaxLoads = 5;
    std::int16_t weaponId = 0;
    std::uint8_t magazineKind = 21;
    std::int16_t magazineIndex = -1;
    float position[3] = {};
    float bearing = 0.0f;     // degrees
    float secondAngle = 0.0f; // degrees
    std::uint8_t secondSectorPresent = 0;
    std::uint8_t mountFlag2 = 0;
    float firstSector[2] = {};  // degrees
    float secondSector[2] = {}; // degrees
    std::uint8_t variantBytes[8] = {};
    std::int16_t shellIds[kMaxLoads] = {};
    std::int16_t shellCounts[kMaxLoads] = {};
    std::uint8_t loadCount = 0;
    std::uint8_t mountClass = 0; // bits 5..7 of the flag byte
};

class unitTechData {
  public:
    static constexpr int kMaxEntries = 256;
    static constexpr int kMaxVariants = 8;

    unitTechData();

    // Reads the type's ".dtx" from the data folder; a folder part of the name up to its last
    // backslash is ignored. False (logged) when the name is not a plain file name, the file is
    // missing or cut short; the record is then at its defaults with an empty file name.
    bool LoadData(const std::string& shipFileName);
    // Reads only the names, nation, type and display number (fields up to the ship names); the file
    // name becomes the argument as given. False when the name is refused, the file is missing or cut
    // short; the record is then at its defaults except for the file name.
    bool LoadInfo(const std::string& shipFileName);

    // The base name of a requested ship file name: the part after the last backslash.
    static std::string baseName(const std::string& shipFileName);

    // Texts in the UI language (the first language when the file has none for it).
    const std::string& className() const { return pickLanguageText(classNames); }
    // A paint variant's name in the interface language (its first name when it has none in that one);
    // empty for an index outside the variants.
    std::string variantName(int variant) const;
    const std::string& description() const { return pickLanguageText(descriptions); }
    // A ship's name by the scenario's name id; the class name when the id names no ship.
    const std::string& shipName(int nameId) const;

    std::vector<std::string> classNames;
    std::vector<std::string> descriptions;
    std::vector<std::string> alternativeNames;
    double weight = 0.0;     // t
    double weightFull = 0.0; // t
    float weightRoot = 0.0f;
    float length = 0.0f;
    float secondLength = 0.0f;
    float beam = 0.0f;
    float draught = 0.0f;
    float height = 0.0f;
    float sixthDimension = 0.0f;
    float halfLength = 0.0f;
    float halfBeam = 0.0f;
    float wholeValue = 0.0f;
    float driveCoefficient = 1.0f;                 // rated coal use
    float secondCoefficient = 1.0f;                // coal capacity
    float variableLoad = 0.0f;                     // t
    float asternSpeed1 = 0.0f, aheadSpeed1 = 0.0f; // m/s
    float asternSpeed2 = 0.0f, aheadSpeed2 = 0.0f; // m/s
    float angle1 = 0.0f, angle2 = 0.0f;            // rad
    std::uint8_t boilerKind = 0;
    std::uint8_t steamEngineKind = 0;
    std::uint8_t secondDrive = 0;
    float hullValueA = 0.0f, hullValueB = 0.0f;
    float angle3 = 0.0f; // rad
    float angle4Sin = 0.0f, angle4Cos = 0.0f;
    float valueE = 0.0f; // s
    float rateF = 0.0f;  // rad/s
    float driveValue = 0.0f;
    std::uint8_t officers = 0;
    std::int16_t ratings = 0;
    std::uint8_t hidden = 0;
    std::string fileName;
    std::string nationName;
    std::string typeName;
    std::string typeAbbrev;
    std::string modelName;
    std::int32_t displayNumber = 0;
    std::uint8_t shipNameCount = 0;
    std::vector<std::vector<std::string>> shipNames;
    std::uint8_t hasShipNames = 0;
    std::uint8_t hasAlternativeNames = 0;
    std::uint8_t variantCount = 0;
    std::uint8_t variantBytes[kMaxVariants] = {};
    // As the file holds them: one text, or the names per language joined by "|".
    std::string variantNames[kMaxVariants];
    std::uint8_t nationId = 0;
    std::uint8_t classFlags = 0;
    std::uint8_t shipType = 0;
    std::vector<unitTechDevice> devices = std::vector<unitTechDevice>(kMaxEntries);
    std::vector<unitTechCompartment> compartments = std::vector<unitTechCompartment>(kMaxEntries);
    std::vector<unitTechMount> mounts = std::vector<unitTechMount>(kMaxEntries);
    std::uint8_t deviceCount = 0;
    std::uint8_t compartmentCount = 0;
    std::uint8_t mountCount = 0;
};
