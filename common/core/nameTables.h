// Display names of the kinds the data files store as small numbers, in the current UI language,
// with the coefficients that belong to those kinds. Texts are CP1251.
#pragma once
#include <cstdint>

using u8 = std::uint8_t;

const char* getArmorKindName(const u8& kind);
const char* getArmorMakeName(const u8& kind);

const char* getBoilerKindName(const u8& kind);
float getBoilerBlastFactor(const u8& kind);
// Scales how fast the boilers of a ship raise steam.
float getTechKindFactor(const u8& kind);

const char* getNationName(const u8& nation);
const char* getNationAbbrev(const u8& nation);
// Id of a nation name in the current language's list; 0 when it is not there.
u8 getNationId(const char* name);

const char* getDeviceKindName(const u8& kind);
// True for the kinds that are parts of the ship's structure rather than working devices.
bool isStructureDeviceKind(const u8& kind);

const char* getFuelKindName(const u8& kind);
// Heat value in megajoules per kilogram.
float getFuelHeatValue(const u8& kind);
// Smoke coefficient of the fuel.
float getFuelFactor(const u8& kind);

const char* getRangefinderKindName(const u8& kind);
// Relative error of one range measurement.
float getRangefinderError(const u8& kind);
// Greatest range in metres.
float getRangefinderRange(const u8& kind);

const char* getCompartmentKindName(const u8& kind);

const char* getShipTypeName(const u8& type);
const char* getShipTypeAbbrev(const u8& type);
u8 getShipTypeFlags(const u8& type);
u8 getShipTypeId(const char* name);
// Class flags from a type name, as the ship summaries give it.
u8 getShipTypeFlagsByName(const char* name);

const char* getSteamEngineKindName(const u8& kind);
