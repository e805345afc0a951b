// The technical-data source of the ship-building tests' fixture type: a 40 m ship with one gun mount of
// the catalogue's weapon 1 (class 2, 100 rounds per barrel); tests set its devices. And the catalogue's
// models swapped for the fixture's own.
#pragma once
#include <string>

#include "common/ships/libDevice.h"
#include "common/ships/libWeapons.h"
#include "content/src/ShipTechEncoding.h"

namespace shipstest {

inline content::json fixtureType(const std::string& model, int nation, int type, double bowAngle,
                                 bool withMount) {
    using content::json;
    json ship = {{"nation", nation},
                 {"type", type},
                 {"className", json::array({"Проба", "Trial"})},
                 {"description", json::array({"", ""})},
                 {"ships", json::array({json::array({"Первый", "First"})})},
                 {"model", model},
                 {"weight", 900},
                 {"weightFull", 1000},
                 {"length", 40.0},
                 {"secondLength", 39.0},
                 {"beam", 10.0},
                 {"draught", 3.0},
                 {"height", 4.0},
                 {"officers", 5},
                 {"ratings", 60},
                 {"paintVariants", json::array({{{"byte", 1}, {"name", "grey"}}})},
                 {"machinery",
                  {{"aheadSpeed", 18.0},
                   {"asternSpeed", 8.0},
                   {"boilerKind", 2},
                   {"steamEngineKind", 1},
                   {"shaftRpm", 200.0},
                   {"rudderSweepTime", 10.0},
                   {"rudderAngles", {-35.0, 35.0}},
                   {"bowAngle", bowAngle}}},
                 {"compartments", {{2, 3}, {7, 4}}},
                 {"devices", json::array()},
                 {"mounts", json::array()}};
    if (withMount)
        ship["mounts"] = json::array({{{"weapon", 1},
                                       {"position", {0.0, 4.0, 15.0}},
                                       {"bearing", 0.0},
                                       {"sector", {-150.0, 150.0}},
                                       {"class", 2},
                                       {"loads", {{1, 100}}},
                                       {"magazine", {5, 0}}}});
    return ship;
}

// A device entry with the fields every entry carries.
inline content::json deviceEntry(int kind, int index, int compartmentKind, int compartmentIndex,
                                 content::json more = content::json::object()) {
    content::json d = {{"kind", kind},
                       {"index", index},
                       {"compartment", {compartmentKind, compartmentIndex}},
                       {"position", {0.0, 0.0, 0.0}}};
    for (auto it = more.begin(); it != more.end(); ++it)
        d[it.key()] = it.value();
    return d;
}

// The catalogue's mount (weapon 1) and steering wheel (device 30) drawn with the fixture models, put back
// when it goes.
struct FixtureCatalogue {
    FixtureCatalogue() {
        weapon = weaponLib.findWeapon(1);
        wheel = const_cast<deviceRec*>(&deviceLib.getDevice(30));
        savedWeapon = weapon ? weapon->modelName : "";
        savedWheel = wheel->modelName;
        if (weapon) weapon->modelName = "fixmount";
        wheel->modelName = "fixwheel";
    }
    ~FixtureCatalogue() {
        if (weapon) weapon->modelName = savedWeapon;
        wheel->modelName = savedWheel;
    }
    FixtureCatalogue(const FixtureCatalogue&) = delete;
    FixtureCatalogue& operator=(const FixtureCatalogue&) = delete;

    weaponRec* weapon = nullptr;
    deviceRec* wheel = nullptr;
    std::string savedWeapon, savedWheel;
};

} // namespace shipstest
