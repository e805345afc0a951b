// Frame names of model files: the splitter, the upper-casing and the one table-driven parser that turns a
// modeller's frame name into a frame type, sub-type, link number and compartment kind.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Frame types (the type byte of gameMeshFrame).
enum : std::uint8_t {
    kFrameVisual = 0,
    kFramePlain = 1,
    kFrameMainZone = 2,
    kFrameZone = 3,
    kFrameRoom = 4,
    kFrameObject = 5,
    kFrameSystem = 6,
    kFrameArmour = 7,
    kFrameCtrlPoint = 8,
    kFrameNonuse = 9,
};

// The generic compartment kind "cabin": every frame that is not a room holds it.
constexpr std::uint8_t kNoCompartmentKind = 19;
// Own names are cut to this many characters (a 260-character buffer with its terminator).
constexpr std::size_t kFrameNameMax = 259;

// Upper case per character (ASCII and the Cyrillic letters of CP1251), in place; returns a copy.
std::string upperCaseCopy(std::string& text);

// Splits at underscores into prefix, middle and last part (each upper case) and the first and second
// numbers (leading digits with an optional sign, 0 when none; -1 where the name gives no number).
void splitFrameName(const std::string& name, std::string& prefix, std::string& middle, std::string& last,
                    int& firstNumber, int& secondNumber);

// The name parser. The name must already be upper case. Unrecognised names leave the incoming type,
// sub-type 0, link -1 and compartment kind 19.
void parseFrameName(const std::string& upperName, std::uint8_t incomingType, bool hull, std::uint8_t& type,
                    std::uint8_t& subType, std::int32_t& link, std::uint8_t& compartmentKind);

// The sub-type of a control point's code (the middle part of an "XYZ" name); 75 for any other code.
std::uint8_t controlPointSubType(const std::string& code, bool hull);

// Wall-like part kinds: construction, mast, funnel, the bridges and platforms, deflector, house,
// forecastle, poop.
bool isWallSubType(std::uint8_t subType);
