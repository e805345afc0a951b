// The parametric ship model: hull lines from a ship type's main figures and its "modelShape" block, and
// the three level-of-detail frame trees of its hull model with rooms, armour, objects and control points.
#pragma once
#include "MeshShapes.h"
#include "XTextWriter.h"

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace content {

// The hull's form: stations s run from -1 (stern) to 1 (stem); section levels k from 0 (keel) through
// `below` (the design waterline) to `below + above` (the main deck at the side).
struct HullLines {
    float lwl = 100, beam = 15, draught = 6, depth = 4; // depth: main deck above the waterline amidships
    float sheerBow = 1, sheerStern = 0.5f;
    float ram = 0, bowRake = 0, sternOverhang = 0, tumble = 0;
    float parallel = 0.2f, nBow = 2, nStern = 2.4f, m = 6;
    int below = 8, above = 3;

    int top() const { return below + above; }
    float deckAt(float s) const;
    float fullness(float s) const;
    // The hull surface at a level, u across from -1 (port side) to 1 (starboard side).
    V3 point(float s, int k, float u) const;
    // The hull surface at any height up to the deck, for plates that do not follow the levels.
    V3 pointAtY(float s, float y, float u) const;
    float zAt(float s) const { return s * lwl / 2; }
    float sAt(float z) const { return z / (lwl / 2); }
};

using json = nlohmann::json;

struct ShipCatalogues {
    std::map<int, json> weapons, barrels, devices;
};

struct ShipModelFiles {
    std::string levels[3];                                   // .x text of _l1, _l2, _l3
    std::vector<std::pair<int, std::string>> paintByVariant; // texture variant -> scheme name
    float hullTop = 0, draught = 0, portholes = 0;           // for the hull texture layout
};

// Builds the three levels of a ship type's hull model; throws std::runtime_error on a source it cannot
// build from.
ShipModelFiles buildShipModel(const json& ship, const ShipCatalogues& catalogues);
// The paint scheme of each texture variant of a type (variant 0 wears the first), as the model uses them.
std::vector<std::pair<int, std::string>> shipPaintSchemes(const json& ship);

// Volume below the plane y = 0 of a mesh whose triangles do not cross that plane, and the volume of a
// closed mesh.
float volumeBelowWaterline(const XMeshData& m);
float closedVolume(const XMeshData& m);

} // namespace content

namespace content {
struct Context;
// The weapons, barrels and devices catalogues by id; false after printing a message.
bool readShipCatalogues(const Context& ctx, ShipCatalogues& out);
} // namespace content
