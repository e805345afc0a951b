// The generated ship, mount and device models: frame names by the model conventions, rooms and devices one
// to one with each type's technical data, closed rooms that fill the hull, the displacement carried by the
// hull lines, armour plates whose colour says their class and thickness, and mounts with every barrel.
#include "platform/base/Paths.h"
#include "platform/dx/XFile.h"
#include "tests/support/TestSupport.h"

#include "MeshChecks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <set>

namespace {

using json = nlohmann::json;
using plat::dx::XFrame;
using plat::dx::XMeshContainer;

const std::string kMain = TESSARIN_MAIN_DIR;
const std::string kData = std::string(TESSARIN_SOURCE_DIR) + "content/data/";

json readJson(const std::string& path) {
    return json::parse(testsupport::readWholeFile(path));
}

// The frame-name grammar, written out here from the conventions so the files are checked against them and
// not against the generator's own idea of them.
struct Parsed {
    int type = -1; // -1: the name gives none (the frame inherits)
    int subType = 0, link = -1, compartment = 19;
};

int leadingNumber(const std::string& s) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && s[i] == '-') negative = true, ++i;
    int v = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        v = v * 10 + (s[i++] - '0');
    return negative ? -v : v;
}

Parsed parseName(std::string name, bool hull) {
    for (char& c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    std::string prefix = name, middle = name;
    int a = -1, b = -1;
    const auto first = name.find('_'), last = name.rfind('_');
    if (first == std::string::npos) {
        if (name.size() >= 2) {
            const std::string tail = name.substr(name.size() - 2);
            const int v = std::isdigit(static_cast<unsigned char>(tail[0])) ? leadingNumber(tail) : 0;
            if (v != 0 || tail == "00") a = b = v;
        }
    } else if (first > 1) {
        prefix = name.substr(0, first);
        middle = first == last ? name.substr(first + 1) : name.substr(first + 1, last - first - 1);
        a = leadingNumber(middle);
        b = leadingNumber(name.substr(last + 1));
    }
    Parsed p;
    if (prefix == "BXS") {
        if (!hull) {
            p.type = 6;
            p.subType = (a == 1 || a == 2) ? 39
                        : a == 3           ? 46
                        : a == 4           ? 42
                        : a == 5           ? 43
                        : a == 6           ? 44
                        : a == 7           ? 45
                                           : 38;
            if (a >= 3 && a <= 7) p.link = b;
        } else if (a == 1 || a == 2) {
            p.type = 9, p.subType = 38;
        } else if (a == 4 || a == 5 || a == 10) {
            p.type = 6, p.subType = a == 4 ? 42 : a == 5 ? 43 : 47, p.link = b;
        } else if (a == 3 || a == 6 || a == 7 || a == 8 || a == 9) {
            p.type = 8, p.link = b;
            p.subType = a == 3 ? 69 : a == 6 ? 67 : a == 7 ? 68 : a == 8 ? 70 : 71;
        } else {
            p.type = 6, p.subType = 38;
        }
    } else if (prefix == "ARM") {
        p.type = 7, p.subType = a & 0xff;
    } else if (prefix == "BXO") {
        if (hull && (a == 15 || a == 16 || a == 18 || a == 19 || a == 23))
            p.type = 9;
        else
            p.type = 5, p.subType = a, p.link = b;
    } else if (prefix == "BXR") {
        p.type = 4, p.subType = 1, p.compartment = a, p.link = b;
    } else if (prefix == "BXZ") {
        p.type = 3;
    } else if (prefix == "GZN") {
        p.type = 2;
    } else if (prefix == "XYZ") {
        static const std::map<std::string, int> all = {{"FL", 51},  {"FS", 52},  {"WL", 53},  {"SC", 54},
                                                       {"GN", 62},  {"WP", 55},  {"FA0", 56}, {"FA1", 57},
                                                       {"LN0", 58}, {"LN1", 59}, {"GF", 60},  {"GC", 63},
                                                       {"GR", 61},  {"RF", 67},  {"RFO", 64}, {"SM", 66}};
        static const std::map<std::string, int> hullOnly = {
            {"SL", 69},   {"DW", 68},  {"ET", 73},  {"CP", 74},  {"LB", 70}, {"LS", 71},
            {"LTSL", 76}, {"LTR", 77}, {"LTL", 78}, {"LTB", 81}, {"LTS", 80}};
        p.type = 8, p.link = b;
        if (all.count(middle))
            p.subType = all.at(middle);
        else if (hull)
            p.subType = hullOnly.count(middle) ? hullOnly.at(middle) : 75;
    } else if (prefix == "MO") {
        static const std::map<int, int> positions = {{15, 68}, {16, 67}, {18, 70}, {19, 71}, {23, 69}};
        if (hull && positions.count(a))
            p.type = 8, p.subType = positions.at(a), p.link = b;
        else
            p.type = 0, p.subType = a, p.link = b;
    } else if (prefix.size() >= 5) {
        const std::string five = prefix.substr(0, 5);
        if (five == "MOUNT") p.type = 6, p.subType = 40, p.link = std::max(a, 0);
        if (five == "BARRE") p.type = 6, p.subType = 41, p.link = std::max(a, 0);
        if (five == "ANTEN") p.type = 0, p.subType = 49, p.link = b;
        if (five == "LINKE") p.type = 0, p.subType = 50, p.link = b;
        if (five == "TRANS") p.type = 0, p.subType = 87, p.link = b;
    }
    return p;
}

struct Node {
    const XFrame* frame;
    Parsed parsed;
    int type; // after inheritance
    plat::dx::Matrix model;
};

void walk(const XFrame& f, int incoming, const plat::dx::Matrix& parent, bool hull, std::vector<Node>& out) {
    Parsed p = parseName(f.name, hull);
    const int type = p.type >= 0 ? p.type : incoming;
    const plat::dx::Matrix model = f.matrix * parent;
    out.push_back({&f, p, type, model});
    if (type == 8 || type == 9) return; // points and unused parts keep no children
    for (const XFrame& c : f.children)
        walk(c, type, model, hull, out);
}

std::vector<Node> loadTree(const std::string& path, bool hull, plat::dx::XFileData& data) {
    std::string error;
    EXPECT_EQ(plat::dx::loadXFile(path, data, error), plat::S_OK) << path << ": " << error;
    std::vector<Node> nodes;
    for (const XFrame& r : data.roots)
        walk(r, 1, plat::dx::Matrix(), hull, nodes);
    return nodes;
}

using P3 = std::array<double, 3>;

P3 at(const plat::dx::Mesh& m, std::uint32_t i, const plat::dx::Matrix& world) {
    const float* p = m.vertices()[i].position;
    return {double(p[0] * world._11 + p[1] * world._21 + p[2] * world._31 + world._41),
            double(p[0] * world._12 + p[1] * world._22 + p[2] * world._32 + world._42),
            double(p[0] * world._13 + p[1] * world._23 + p[2] * world._33 + world._43)};
}

double tripleVolume(const plat::dx::Mesh& m, const plat::dx::Matrix& world) {
    double v = 0;
    for (std::uint32_t f = 0; f < m.faceCount(); ++f) {
        const P3 a = at(m, m.indices()[f * 3], world), b = at(m, m.indices()[f * 3 + 1], world),
                 c = at(m, m.indices()[f * 3 + 2], world);
        v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
             a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return std::fabs(v) / 6;
}

// Volume of a closed mesh below the plane y = 0: each face clipped to the plane, summed by the divergence
// of (0, y, 0), which adds nothing on the plane itself.
double volumeBelowWater(const plat::dx::Mesh& m, const plat::dx::Matrix& world) {
    double v = 0;
    for (std::uint32_t f = 0; f < m.faceCount(); ++f) {
        std::vector<P3> poly;
        P3 tri[3];
        for (int k = 0; k < 3; ++k)
            tri[k] = at(m, m.indices()[f * 3 + std::uint32_t(k)], world);
        for (int k = 0; k < 3; ++k) {
            const P3 &p = tri[k], &q = tri[(k + 1) % 3];
            if (p[1] <= 0) poly.push_back(p);
            if ((p[1] < 0) != (q[1] < 0) && p[1] != q[1]) {
                const double t = p[1] / (p[1] - q[1]);
                poly.push_back({p[0] + (q[0] - p[0]) * t, 0, p[2] + (q[2] - p[2]) * t});
            }
        }
        for (std::size_t k = 1; k + 1 < poly.size(); ++k) {
            const P3 &a = poly[0], &b = poly[k], &c = poly[k + 1];
            const double ny = (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]);
            v += ny * 0.5 * (a[1] + b[1] + c[1]) / 3;
        }
    }
    return std::fabs(v);
}

// Closed: after welding equal positions, every edge is used once in each direction.
bool closed(const plat::dx::Mesh& m, std::string& why) {
    std::map<std::array<long, 3>, int> ids;
    auto id = [&](std::uint32_t i) {
        const float* p = m.vertices()[i].position;
        const std::array<long, 3> key = {std::lround(p[0] * 1000), std::lround(p[1] * 1000),
                                         std::lround(p[2] * 1000)};
        return ids.emplace(key, int(ids.size())).first->second;
    };
    std::map<std::pair<int, int>, int> edges;
    for (std::uint32_t f = 0; f < m.faceCount(); ++f) {
        int v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = id(m.indices()[f * 3 + std::uint32_t(k)]);
        for (int k = 0; k < 3; ++k)
            if (v[k] != v[(k + 1) % 3]) ++edges[{v[k], v[(k + 1) % 3]}];
    }
    for (const auto& [e, n] : edges) {
        auto back = edges.find({e.second, e.first});
        if (n != 1 || back == edges.end() || back->second != 1) {
            why = "edge used " + std::to_string(n) + " times forward and " +
                  std::to_string(back == edges.end() ? 0 : back->second) + " back";
            return false;
        }
    }
    return m.faceCount() > 0;
}

bool belowDeckRoom(int kind) {
    return kind <= 9 || (kind >= 12 && kind <= 16);
}

struct ShipCase {
    std::string type;
    json ship;
};

std::vector<ShipCase> shipTypes() {
    std::vector<ShipCase> out;
    for (const std::string& file : plat::listFiles(kData + "ships/", "*.json"))
        out.push_back({file.substr(0, file.size() - 5), readJson(kData + "ships/" + file)});
    return out;
}

int keyCount(const std::vector<Node>& nodes, int type, int subType, int link) {
    int n = 0;
    for (const Node& node : nodes)
        n += node.type == type && node.parsed.subType == subType && node.parsed.link == link &&
             node.parsed.type >= 0;
    return n;
}

} // namespace

TEST(ShipModels, RoomsDevicesAndPointsOfEveryTypeFollowItsTechnicalData) {
    const std::map<int, int> positionOf = {{15, 68}, {16, 67}, {18, 70}, {19, 71},
                                           {23, 69}, {34, 73}, {35, 74}};
    for (const ShipCase& c : shipTypes()) {
        SCOPED_TRACE(c.type);
        const std::string base = kMain + "models/units/models/" + c.ship.at("model").get<std::string>();
        plat::dx::XFileData data[3];
        std::vector<Node> trees[3];
        for (int level = 0; level < 3; ++level)
            trees[level] = loadTree(base + "_l" + std::to_string(level + 1) + ".x", true, data[level]);
        const std::vector<Node>& nodes = trees[0];
        ASSERT_FALSE(nodes.empty());

        // Rooms: exactly the compartments listed.
        std::multiset<std::pair<int, int>> rooms, listed;
        for (const Node& n : nodes)
            if (n.parsed.type == 4) rooms.insert({n.parsed.compartment, n.parsed.link});
        for (const json& r : c.ship.at("compartments"))
            listed.insert({r.at(0).get<int>(), r.at(1).get<int>()});
        EXPECT_EQ(rooms, listed);

        // Devices: an object, a room (coal bunkers) or a position for each, and nothing for none.
        std::set<std::pair<int, int>> deviceKeys;
        for (const json& d : c.ship.at("devices")) {
            const int kind = d.at("kind").get<int>(), index = d.at("index").get<int>();
            deviceKeys.insert({kind, index});
            if (positionOf.count(kind)) {
                EXPECT_EQ(keyCount(nodes, 8, positionOf.at(kind), index), 1)
                    << "position of device " << kind << "/" << index;
            } else if (kind == 13) {
                EXPECT_EQ(rooms.count({4, index}), 1u) << "bunker " << index;
            } else {
                EXPECT_EQ(keyCount(nodes, 5, kind, index), 1) << "object of device " << kind << "/" << index;
            }
        }
        for (const Node& n : nodes) {
            if (n.parsed.type == 5) {
                EXPECT_TRUE(deviceKeys.count({n.parsed.subType, n.parsed.link})) << n.frame->name;
            }
            if (n.parsed.type == 9) ADD_FAILURE() << "unused part " << n.frame->name;
        }
        // Funnels, masts, screws and rudders have their visual in every tree; funnels and masts their
        // systems, funnels their smoke points, screws theirs.
        for (const json& d : c.ship.at("devices")) {
            const int kind = d.at("kind").get<int>(), index = d.at("index").get<int>();
            if (kind == 21 || kind == 20 || kind == 4 || kind == 7) {
                for (int level = 0; level < 3; ++level)
                    EXPECT_EQ(keyCount(trees[level], 0, kind, index), 1)
                        << "visual " << kind << "/" << index << " in tree " << level;
            }
            if (kind == 21) {
                EXPECT_EQ(keyCount(nodes, 6, 42, index), 1);
                EXPECT_EQ(keyCount(nodes, 8, 52, index), 1);
            }
            if (kind == 20) {
                EXPECT_EQ(keyCount(nodes, 6, 43, index), 1);
            }
            if (kind == 4) {
                EXPECT_EQ(keyCount(nodes, 8, 54, index), 1);
            }
        }
        // The hull (link 0) and the superstructure (link 1) are visual frames of part kind 0 in every tree,
        // so shell holes are cut from them; that kind keys no device, and every other visual frame is a
        // device's, so no damage or hiding of a part reaches the hull.
        for (int level = 0; level < 3; ++level)
            for (int link = 0; link < 2; ++link)
                EXPECT_EQ(keyCount(trees[level], 0, 0, link), 1)
                    << "hull part " << link << " in tree " << level;
        for (const auto& [kind, index] : deviceKeys)
            EXPECT_NE(kind, 0) << "device " << kind << "/" << index;
        for (int level = 0; level < 3; ++level)
            for (const Node& n : trees[level]) {
                if (n.parsed.type != 0 || n.parsed.subType == 0) continue;
                EXPECT_TRUE(deviceKeys.count({n.parsed.subType, n.parsed.link}))
                    << n.frame->name << " in tree " << level;
            }
        // One mount point per mount, flags from 0 up without gaps, spray and camera points.
        const std::size_t mounts = c.ship.value("mounts", json::array()).size();
        int wp = 0, flags = 0, spray = 0, cameras = 0;
        for (const Node& n : nodes) {
            if (n.parsed.type != 8) continue;
            wp += n.parsed.subType == 55;
            flags += n.parsed.subType == 51;
            spray += n.parsed.subType == 53;
            cameras += n.parsed.subType == 75;
            // Points keep no children, and carry a marker mesh so the builder does not pass over them.
            EXPECT_TRUE(n.frame->children.empty()) << n.frame->name;
            EXPECT_EQ(n.frame->meshes.size(), 1u) << n.frame->name;
        }
        EXPECT_EQ(std::size_t(wp), mounts);
        for (std::size_t i = 0; i < mounts; ++i) {
            EXPECT_EQ(keyCount(nodes, 8, 55, int(i)), 1) << "mount " << i;
        }
        EXPECT_GE(flags, 1);
        EXPECT_LE(flags, 6);
        for (int i = 0; i < flags; ++i) {
            EXPECT_EQ(keyCount(nodes, 8, 51, i), 1) << "flag " << i;
        }
        EXPECT_GE(spray, 2);
        EXPECT_GE(cameras, 1);
        EXPECT_LE(cameras, 20);
    }
}

TEST(ShipModels, RoomsAreClosedAndFillTheHullWhichCarriesTheDisplacement) {
    for (const ShipCase& c : shipTypes()) {
        SCOPED_TRACE(c.type);
        plat::dx::XFileData data;
        const std::vector<Node> nodes = loadTree(
            kMain + "models/units/models/" + c.ship.at("model").get<std::string>() + "_l1.x", true, data);
        double hull = 0, belowWater = 0, rooms = 0;
        for (const Node& n : nodes) {
            if (n.frame->name == "MO_0_0") {
                ASSERT_EQ(n.frame->meshes.size(), 1u);
                std::string why;
                EXPECT_TRUE(closed(n.frame->meshes[0].mesh, why)) << "hull: " << why;
                hull = tripleVolume(n.frame->meshes[0].mesh, n.model);
                belowWater = volumeBelowWater(n.frame->meshes[0].mesh, n.model);
            }
            if (n.parsed.type != 4) continue;
            ASSERT_EQ(n.frame->meshes.size(), 1u) << n.frame->name;
            const plat::dx::Mesh& m = n.frame->meshes[0].mesh;
            std::string why;
            EXPECT_TRUE(closed(m, why)) << n.frame->name << ": " << why;
            const double v = tripleVolume(m, n.model);
            EXPECT_GT(v, 1.0) << n.frame->name;
            if (belowDeckRoom(n.parsed.compartment)) rooms += v;
        }
        ASSERT_GT(hull, 0);
        EXPECT_NEAR(rooms / hull, 1.0, 0.1) << "rooms " << rooms << " m3, hull " << hull << " m3";
        const double displaced = c.ship.at("weight").get<double>() / 1.025;
        EXPECT_NEAR(belowWater / displaced, 1.0, 0.1) << "below the waterline " << belowWater << " m3";
    }
}

TEST(ShipModels, ArmourPlatesCarryTheSchemesClassAndThicknesses) {
    for (const ShipCase& c : shipTypes()) {
        SCOPED_TRACE(c.type);
        plat::dx::XFileData data;
        const std::vector<Node> nodes = loadTree(
            kMain + "models/units/models/" + c.ship.at("model").get<std::string>() + "_l1.x", true, data);
        // Thicknesses the scheme lists.
        std::set<long> listed;
        const json armour = c.ship.value("armour", json::object());
        for (const auto& [key, v] : armour.items()) {
            if (v.is_number()) listed.insert(std::lround(v.get<double>()));
            if (v.is_array())
                for (const json& t : v)
                    listed.insert(std::lround(t.get<double>()));
        }
        std::set<long> plated;
        std::set<int> classes;
        for (const Node& n : nodes) {
            if (n.parsed.type != 7) continue;
            ASSERT_FALSE(n.frame->meshes.empty());
            const auto& materials = n.frame->meshes[0].materials;
            ASSERT_FALSE(materials.empty()) << n.frame->name;
            const float* diffuse = materials[0].diffuse;
            struct {
                float r, g, b;
            } d{diffuse[0], diffuse[1], diffuse[2]};
            // Class from the blue, thickness from red and green, as the model building reads them.
            const float bands[7] = {100, 125, 150, 175, 200, 225, 250};
            int cls = 7;
            for (int i = 0; i < 7; ++i)
                if (d.b < bands[i] / 255.0f) {
                    cls = i;
                    break;
                }
            classes.insert(cls);
            plated.insert(std::lround((d.r + d.g) * 255));
            std::string why;
            EXPECT_TRUE(closed(n.frame->meshes[0].mesh, why)) << n.frame->name << ": " << why;
        }
        const bool unarmoured = armour.value("make", std::string("none")) == "none";
        EXPECT_EQ(plated.empty(), unarmoured);
        for (long t : plated) {
            EXPECT_TRUE(listed.count(t)) << "plate of " << t << " mm the scheme does not list";
        }
        EXPECT_LE(classes.size(), 1u) << "one make per ship";
        if (!classes.empty()) {
            EXPECT_GT(*classes.begin(), 0);
        }
    }
}

TEST(ShipModels, MountsHaveEveryBarrelItsLengthAndCrew) {
    const json weapons = readJson(kData + "catalogues/weapons.json").at("weapons");
    std::map<int, json> barrels;
    const json barrelList = readJson(kData + "catalogues/barrels.json");
    for (const json& b : barrelList.at("barrels"))
        barrels[b.at("id").get<int>()] = b;
    for (const json& w : weapons) {
        const std::string model = w.value("model", std::string("none"));
        if (model == "none") continue;
        SCOPED_TRACE(model);
        plat::dx::XFileData data;
        const std::vector<Node> nodes =
            loadTree(kMain + "models/weapons/models/" + model + ".x", false, data);
        ASSERT_FALSE(nodes.empty());
        const bool tube = w.at("kind").get<int>() == 1;
        EXPECT_EQ(nodes[0].type, 6);
        EXPECT_EQ(nodes[0].parsed.subType, 39) << "root " << nodes[0].frame->name;
        EXPECT_EQ(nodes[0].frame->name, tube ? "BXS_2_0" : "BXS_1_0");
        EXPECT_EQ(keyCount(nodes, 6, 40, 0), 1) << "mount root";
        EXPECT_EQ(keyCount(nodes, 5, 8, 0), 1) << "mount object";
        const int count = w.value("barrels", 1);
        const Node* first = nullptr;
        for (int j = 0; j < count + 1; ++j) {
            const int want = j < count ? 1 : 0;
            EXPECT_EQ(keyCount(nodes, 6, 41, j), want) << "barrel root " << j;
            EXPECT_EQ(keyCount(nodes, 0, tube ? 11 : 9, j), want) << "barrel visual " << j;
            EXPECT_EQ(keyCount(nodes, 5, 9, j), want) << "barrel object " << j;
        }
        for (const Node& n : nodes)
            if (n.parsed.type == 6 && n.parsed.subType == 41 && n.parsed.link == 0) first = &n;
        ASSERT_NE(first, nullptr);
        const Node* muzzle = nullptr;
        int crew = 0;
        for (const Node& n : nodes) {
            if (n.parsed.type == 8 && n.parsed.subType == 60) muzzle = &n;
            crew += n.parsed.type == 8 && n.parsed.subType == 62;
        }
        ASSERT_NE(muzzle, nullptr) << "barrel-length point";
        const float length = barrels.at(w.at("barrel").get<int>()).value("lengthFigure", 0.0f);
        if (length > 0) {
            EXPECT_NEAR(std::fabs(muzzle->model._43) - first->model._43, length, 0.01f);
        }
        EXPECT_NEAR(std::fabs(muzzle->model._42) - first->model._42, 0.0f, 0.01f);
        EXPECT_GE(crew, 1);
    }
}

TEST(ShipModels, DeviceVisualsHaveTheirObjectAndCrewPlaces) {
    // Catalogue kind -> the ship's device kind that the visual stands for.
    const std::map<int, int> partKind = {{0, 18}, {1, 16}, {2, 23}, {3, 15}, {4, 34}, {6, 35}, {7, 19}};
    const json deviceList = readJson(kData + "catalogues/devices.json");
    for (const json& d : deviceList.at("devices")) {
        const std::string model = d.value("model", std::string());
        if (model.empty()) continue;
        SCOPED_TRACE(model);
        plat::dx::XFileData data;
        const std::vector<Node> nodes = loadTree(kMain + "models/common/models/" + model + ".x", false, data);
        const int kind = d.at("kind").get<int>();
        ASSERT_TRUE(partKind.count(kind));
        EXPECT_EQ(keyCount(nodes, 5, partKind.at(kind), 0), 1) << "object frame";
        // Crew places: three at a rangefinder (64), two at a steering wheel (66).
        int rangefinderCrew = 0, helmCrew = 0;
        for (const Node& n : nodes) {
            rangefinderCrew += n.parsed.type == 8 && n.parsed.subType == 64;
            helmCrew += n.parsed.type == 8 && n.parsed.subType == 66;
        }
        EXPECT_EQ(rangefinderCrew, kind == 1 ? 3 : 0);
        EXPECT_EQ(helmCrew, kind == 3 ? 2 : 0);
        if (kind == 1 || kind == 2) {
            EXPECT_EQ(keyCount(nodes, 6, 40, 0), 1) << "turning part";
        }
    }
}

TEST(ShipModels, EveryModelFrameIsKeptAndEveryMeshFacesOutward) {
    std::vector<std::string> files;
    for (const char* folder : {"models/units/models/", "models/weapons/models/", "models/common/models/"})
        for (const std::string& f : plat::listFiles(kMain + folder, "*.x"))
            // The engine's test models keep an empty frame on purpose.
            if (f.rfind("test", 0) != 0 && f.rfind("fullhull", 0) != 0) files.push_back(kMain + folder + f);
    ASSERT_GT(files.size(), 40u);
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        plat::dx::XFileData data;
        std::string error;
        ASSERT_EQ(plat::dx::loadXFile(path, data, error), plat::S_OK) << error;
        std::vector<const XFrame*> stack;
        for (const XFrame& r : data.roots)
            stack.push_back(&r);
        while (!stack.empty()) {
            const XFrame* f = stack.back();
            stack.pop_back();
            for (const XFrame& c : f->children)
                stack.push_back(&c);
            // The model builder passes over a frame with neither mesh nor children.
            EXPECT_FALSE(f->meshes.empty() && f->children.empty()) << "empty frame " << f->name;
            for (const XMeshContainer& mc : f->meshes) {
                const plat::dx::Mesh& m = mc.mesh;
                EXPECT_LE(m.vertexCount(), 65535u) << f->name;
                EXPECT_EQ(contenttest::inwardFaces(m), 0u) << f->name;
                // What the mesh library does with a loaded container must succeed.
                plat::dx::Mesh cleaned = m;
                std::vector<std::uint32_t> adjacency = mc.adjacency;
                std::string why;
                EXPECT_EQ(cleaned.cleanBowties(&adjacency, &why), plat::S_OK) << f->name << ": " << why;
                EXPECT_EQ(cleaned.validate(adjacency, &why), plat::S_OK) << f->name << ": " << why;
            }
        }
    }
}

namespace {

// A type's generated hull model tree at a level of detail (1 nearest).
std::vector<Node> modelTree(const json& ship, int level, plat::dx::XFileData& data) {
    return loadTree(kMain + "models/units/models/" + ship.at("model").get<std::string>() + "_l" +
                        std::to_string(level) + ".x",
                    true, data);
}

// The places of a model's visual frames of one device kind (funnels 21, masts 20), in the ship's space.
std::vector<P3> visualPlaces(const std::vector<Node>& nodes, int kind) {
    std::vector<P3> out;
    for (const Node& n : nodes)
        if (n.parsed.type == 0 && n.parsed.subType == kind && n.parsed.link >= 0 && n.parsed.type >= 0)
            out.push_back({double(n.model._41), double(n.model._42), double(n.model._43)});
    return out;
}

enum class Funnels { Along, Abreast, Square };

// Funnels on the centreline one behind the other, side by side, or two pairs side by side.
bool arranged(std::vector<P3> f, Funnels how) {
    std::sort(f.begin(), f.end(), [](const P3& a, const P3& b) { return a[2] > b[2]; });
    auto abreast = [](const P3& a, const P3& b) {
        return std::fabs(a[2] - b[2]) < 0.5 && a[0] * b[0] < 0 && std::fabs(a[0] + b[0]) < 0.5;
    };
    switch (how) {
    case Funnels::Along:
        for (std::size_t i = 0; i < f.size(); ++i)
            if (std::fabs(f[i][0]) > 0.1 || (i > 0 && f[i - 1][2] - f[i][2] < 3)) return false;
        return true;
    case Funnels::Abreast:
        return f.size() == 2 && abreast(f[0], f[1]);
    case Funnels::Square:
        return f.size() == 4 && abreast(f[0], f[1]) && abreast(f[2], f[3]) && f[1][2] - f[2][2] > 3;
    }
    return false;
}

} // namespace

// Funnels and masts as the ships had them, through the models the generator writes.
TEST(ShipModels, FunnelsAndMastsStandAsTheClassHadThem) {
    struct Layout {
        const char* type;
        std::size_t funnels;
        Funnels how;
        std::size_t masts;
        bool mastBetweenFunnels;
    };
    const Layout layouts[] = {
        {"Mikasa", 2, Funnels::Along, 2, false},         {"Majestic", 2, Funnels::Abreast, 2, false},
        {"Navarin", 4, Funnels::Square, 2, false},       {"Borodino", 2, Funnels::Along, 2, false},
        {"Kasuga", 2, Funnels::Along, 1, true},          {"Nisshin", 2, Funnels::Along, 1, true},
        {"Asama", 2, Funnels::Along, 2, false},          {"Diana", 3, Funnels::Along, 2, false},
        {"Gromoboi", 4, Funnels::Along, 2, false},       {"Rurik", 4, Funnels::Along, 3, false},
        {"Niitaka", 3, Funnels::Along, 2, false},        {"Dingyuan", 2, Funnels::Along, 2, false},
        {"AdmiralUshakov", 1, Funnels::Along, 2, false}, {"Ural", 3, Funnels::Along, 2, false},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.type);
        const json ship = readJson(kData + "ships/" + l.type + ".json");
        plat::dx::XFileData near, middle;
        // The nearest tree carries the funnels, the middle one the masts as well.
        const std::vector<P3> funnels = visualPlaces(modelTree(ship, 1, near), 21);
        const std::vector<P3> masts = visualPlaces(modelTree(ship, 2, middle), 20);
        EXPECT_EQ(funnels.size(), l.funnels);
        EXPECT_TRUE(arranged(funnels, l.how));
        EXPECT_EQ(masts.size(), l.masts);
        if (l.mastBetweenFunnels && !masts.empty() && funnels.size() >= 2) {
            double lo = 1e9, hi = -1e9;
            for (const P3& f : funnels)
                lo = std::min(lo, f[2]), hi = std::max(hi, f[2]);
            EXPECT_GT(masts[0][2], lo);
            EXPECT_LT(masts[0][2], hi);
        }
    }
}

// A gun laid on a beam stands on that side, no two mounts share a place, and Borodino's six 6-inch
// turrets stand three a side.
TEST(ShipModels, BroadsideMountsStandOnTheSideTheyFire) {
    for (const ShipCase& c : shipTypes()) {
        SCOPED_TRACE(c.type);
        plat::dx::XFileData data;
        const std::vector<Node> nodes = modelTree(c.ship, 1, data);
        const json& mounts = c.ship.at("mounts");
        std::map<int, P3> places;
        for (const Node& n : nodes)
            if (n.parsed.type == 8 && n.parsed.subType == 55)
                places[n.parsed.link] = {double(n.model._41), double(n.model._42), double(n.model._43)};
        ASSERT_EQ(places.size(), mounts.size());
        std::set<std::array<long, 3>> seen;
        int port6 = 0, starboard6 = 0;
        for (std::size_t i = 0; i < mounts.size(); ++i) {
            const P3 p = places.at(int(i));
            const double bearing = std::fmod(mounts[i].at("bearing").get<double>() + 360, 360);
            // Centreline mounts (torpedo tubes, trainable guns) may lie on either beam.
            if (std::fabs(p[0]) > 0.1 && bearing > 45 && bearing < 135) {
                EXPECT_GT(p[0], 0) << "mount " << i;
            }
            if (std::fabs(p[0]) > 0.1 && bearing > 225 && bearing < 315) {
                EXPECT_LT(p[0], 0) << "mount " << i;
            }
            EXPECT_TRUE(
                seen.insert({std::lround(p[0] * 10), std::lround(p[1] * 10), std::lround(p[2] * 10)}).second)
                << "mount " << i << " shares its place";
            if (c.type == "Borodino" && mounts[i].at("weapon").get<int>() == 5)
                (p[0] < 0 ? port6 : starboard6)++;
        }
        if (c.type == "Borodino") {
            EXPECT_EQ(port6, 3);
            EXPECT_EQ(starboard6, 3);
        }
    }
}

// The rudder hangs on the sternpost, and from above the stern ends in a round, not a point.
TEST(ShipModels, RudderHangsOnTheSternAndTheSternIsRound) {
    for (const ShipCase& c : shipTypes()) {
        SCOPED_TRACE(c.type);
        plat::dx::XFileData data;
        const std::vector<Node> nodes = modelTree(c.ship, 1, data);
        const double height = c.ship.at("height").get<double>();
        double postZ = 1e9, deckAft = 1e9, rudderFore = -1e9, rudderAft = 1e9;
        std::vector<P3> topsides;
        for (const Node& n : nodes) {
            if (n.frame->meshes.empty()) continue;
            const plat::dx::Mesh& m = n.frame->meshes[0].mesh;
            const bool isHull = n.frame->name == "MO_0_0", isRudder = n.frame->name == "MO_7_0";
            if (!isHull && !isRudder) continue;
            for (std::uint32_t v = 0; v < m.vertexCount(); ++v) {
                const P3 p = at(m, v, n.model);
                if (isRudder) rudderFore = std::max(rudderFore, p[2]), rudderAft = std::min(rudderAft, p[2]);
                if (isHull && p[1] < -0.1) postZ = std::min(postZ, p[2]);
                if (isHull && p[1] > 0.5 * height) topsides.push_back(p), deckAft = std::min(deckAft, p[2]);
            }
        }
        ASSERT_LT(rudderAft, rudderFore);
        EXPECT_NEAR(rudderFore, postZ, 0.15) << "the rudder's leading edge against the sternpost";
        EXPECT_LT(rudderAft, postZ - 0.5);
        // From above: the topsides' half-breadth within three tenths of the beam of the stern's end. A hull
        // pointed like a lens has a fifth of the beam there or less.
        const double beam = c.ship.at("beam").get<double>();
        double halfBreadth = 0;
        for (const P3& p : topsides)
            if (p[2] <= deckAft + 0.3 * beam) halfBreadth = std::max(halfBreadth, std::fabs(p[0]));
        EXPECT_GT(halfBreadth, 0.22 * beam) << "a pointed stern";
    }
}

namespace {

// The highest point of a frame's mesh straight above (x, z), or -1e9 where it covers no such point.
double topAt(const std::vector<Node>& nodes, const std::string& frame, double x, double z) {
    double top = -1e9;
    for (const Node& n : nodes) {
        if (n.frame->name != frame || n.frame->meshes.empty()) continue;
        const plat::dx::Mesh& m = n.frame->meshes[0].mesh;
        for (std::uint32_t f = 0; f < m.faceCount(); ++f) {
            const P3 a = at(m, m.indices()[f * 3], n.model), b = at(m, m.indices()[f * 3 + 1], n.model),
                     c = at(m, m.indices()[f * 3 + 2], n.model);
            // Barycentric weights in the plan (x, z).
            const double d = (b[2] - c[2]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[2] - c[2]);
            if (std::fabs(d) < 1e-9) continue;
            const double u = ((b[2] - c[2]) * (x - c[0]) + (c[0] - b[0]) * (z - c[2])) / d;
            const double v = ((c[2] - a[2]) * (x - c[0]) + (a[0] - c[0]) * (z - c[2])) / d;
            if (u < -1e-6 || v < -1e-6 || u + v > 1 + 1e-6) continue;
            top = std::max(top, u * a[1] + v * b[1] + (1 - u - v) * c[1]);
        }
    }
    return top;
}

} // namespace

// Destroyers and torpedo boats carry no deckhouse in the waist: along the centreline from the after
// funnel to the fore one the upperworks stand no more than a casing's height above the deck, so the
// craft does not read as a gunboat. A larger ship keeps its house there (the check's own control).
TEST(ShipModels, TorpedoCraftHaveOnlyLowCasingsAboutTheirFunnels) {
    int craft = 0;
    for (const ShipCase& c : shipTypes()) {
        const int type = c.ship.at("type").get<int>();
        const bool torpedoCraft = type == 9 || type == 10;
        if (!torpedoCraft && c.type != "Diana" && c.type != "Mikasa") continue;
        SCOPED_TRACE(c.type);
        craft += torpedoCraft;
        plat::dx::XFileData data;
        const std::vector<Node> nodes = modelTree(c.ship, 1, data);
        double fore = -1e9, aft = 1e9;
        for (const json& d : c.ship.at("devices"))
            if (d.at("kind").get<int>() == 21) {
                const double z = d.at("position").at(2).get<double>();
                fore = std::max(fore, z), aft = std::min(aft, z);
            }
        ASSERT_LT(aft, fore);
        double tallest = 0;
        for (double z = aft; z <= fore; z += 0.5) {
            const double deck = topAt(nodes, "MO_0_0", 0, z), upper = topAt(nodes, "MO_0_1", 0, z);
            ASSERT_GT(deck, 0) << "no deck at z " << z;
            tallest = std::max(tallest, upper - deck);
        }
        if (torpedoCraft)
            EXPECT_LT(tallest, 0.9) << "a deckhouse between the funnels";
        else
            EXPECT_GT(tallest, 1.5) << "the larger ship's house is missing";
    }
    EXPECT_EQ(craft, 4);
}

// Every boat and launch rests on a deck or on skids above one, and none is buried in the upperworks
// (a liner's boats stand on her boat deck, on top of the house).
TEST(ShipModels, BoatsRestOnTheirDeckAndNotInsideTheHouse) {
    for (const ShipCase& c : shipTypes()) {
        SCOPED_TRACE(c.type);
        plat::dx::XFileData data;
        const std::vector<Node> nodes = modelTree(c.ship, 1, data);
        for (const json& d : c.ship.at("devices")) {
            const int kind = d.at("kind").get<int>();
            if (kind != 18 && kind != 19) continue;
            const double x = d.at("position").at(0).get<double>(), y = d.at("position").at(1).get<double>(),
                         z = d.at("position").at(2).get<double>();
            // Under the boat's middle and under its inboard side.
            for (double across : {x, x * 0.7}) {
                const double under =
                    std::max(topAt(nodes, "MO_0_0", across, z), topAt(nodes, "MO_0_1", across, z));
                ASSERT_GT(under, 0) << "boat " << d.at("index") << " over the water";
                EXPECT_LT(under, y + 0.5)
                    << "boat " << kind << "/" << d.at("index") << " inside the upperworks";
                EXPECT_GT(under, y - 3.0)
                    << "boat " << kind << "/" << d.at("index") << " floats above its deck";
            }
        }
    }
}

namespace {

struct RoomBox {
    int kind, index;
    P3 lo, hi;
};

// The rooms below deck of a type's nearest model, each by its box in the ship's space.
std::vector<RoomBox> roomBoxes(const ShipCase& c) {
    plat::dx::XFileData data;
    const std::vector<Node> nodes = loadTree(
        kMain + "models/units/models/" + c.ship.at("model").get<std::string>() + "_l1.x", true, data);
    std::vector<RoomBox> out;
    for (const Node& n : nodes) {
        if (n.parsed.type != 4 || !belowDeckRoom(n.parsed.compartment) || n.frame->meshes.size() != 1)
            continue;
        const plat::dx::Mesh& m = n.frame->meshes[0].mesh;
        RoomBox b{n.parsed.compartment, n.parsed.link, {1e9, 1e9, 1e9}, {-1e9, -1e9, -1e9}};
        for (std::uint32_t i = 0; i < m.vertexCount(); ++i) {
            const P3 p = at(m, i, n.model);
            for (int k = 0; k < 3; ++k)
                b.lo[k] = std::min(b.lo[k], p[k]), b.hi[k] = std::max(b.hi[k], p[k]);
        }
        out.push_back(b);
    }
    return out;
}

} // namespace

// Coal bunkers stand in the wings of the boiler rooms, between the boilers and the sea, so that a shell at
// the waterline abreast the machinery floods a bunker and not the boiler room.
TEST(ShipModels, BunkersStandInTheWingsOfTheBoilerRooms) {
    for (const ShipCase& c : shipTypes()) {
        SCOPED_TRACE(c.type);
        const std::vector<RoomBox> rooms = roomBoxes(c);
        std::vector<const RoomBox*> boilers, bunkers;
        for (const RoomBox& r : rooms) {
            if (r.kind == 2 || r.kind == 3) boilers.push_back(&r);
            if (r.kind == 4) bunkers.push_back(&r);
        }
        ASSERT_FALSE(boilers.empty());
        ASSERT_FALSE(bunkers.empty());
        const double tol = 0.05;
        double runAft = 1e9, runFore = -1e9;
        for (const RoomBox* r : boilers)
            runAft = std::min(runAft, r->lo[2]), runFore = std::max(runFore, r->hi[2]);
        // Each bunker within the run from the foremost boiler room to the aftmost (magazines between them
        // may share its wing), outboard of a boiler room.
        for (const RoomBox* b : bunkers) {
            const bool port = b->lo[0] + b->hi[0] < 0;
            bool outboard = false;
            for (const RoomBox* r : boilers) {
                const double overlap = std::min(b->hi[2], r->hi[2]) - std::max(b->lo[2], r->lo[2]);
                if (overlap > tol)
                    outboard = outboard || (port ? b->lo[0] < r->lo[0] - 0.5 : b->hi[0] > r->hi[0] + 0.5);
            }
            EXPECT_GE(b->lo[2], runAft - tol)
                << "bunker 4_" << b->index << " reaches aft of the boiler rooms";
            EXPECT_LE(b->hi[2], runFore + tol)
                << "bunker 4_" << b->index << " reaches fore of the boiler rooms";
            EXPECT_TRUE(outboard) << "bunker 4_" << b->index << " is not outboard of a boiler room";
        }
        // And every boiler room has them on both sides over its whole length.
        for (const RoomBox* r : boilers)
            for (int side = 0; side < 2; ++side) {
                double covered = 0;
                for (const RoomBox* b : bunkers)
                    if (side == 0 ? b->lo[0] < r->lo[0] - 0.5 : b->hi[0] > r->hi[0] + 0.5)
                        covered += std::max(0.0, std::min(b->hi[2], r->hi[2]) - std::max(b->lo[2], r->lo[2]));
                EXPECT_NEAR(covered, r->hi[2] - r->lo[2], tol)
                    << "boiler room " << r->kind << "_" << r->index << (side == 0 ? " port" : " starboard");
            }
    }
}

namespace {

// The funnels and masts of a hull model (with the masts' tops and yards), as triangles in the ship's space
// with their box.
struct VisualPart {
    std::string name;
    std::vector<std::array<P3, 3>> triangles;
    P3 lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
};

std::vector<VisualPart> mastsAndFunnels(const std::vector<Node>& nodes) {
    std::vector<VisualPart> parts;
    for (const Node& n : nodes) {
        if (n.parsed.type != 0 || (n.parsed.subType != 20 && n.parsed.subType != 21)) continue;
        VisualPart part{n.frame->name, {}, {}, {}};
        for (const XMeshContainer& mc : n.frame->meshes)
            for (std::uint32_t f = 0; f < mc.mesh.faceCount(); ++f) {
                std::array<P3, 3> t;
                for (std::uint32_t k = 0; k < 3; ++k) {
                    t[k] = at(mc.mesh, mc.mesh.indices()[f * 3 + k], n.model);
                    for (int a = 0; a < 3; ++a)
                        part.lo[a] = std::min(part.lo[a], t[k][a]), part.hi[a] = std::max(part.hi[a], t[k][a]);
                }
                part.triangles.push_back(t);
            }
        parts.push_back(std::move(part));
    }
    return parts;
}

bool rayMeetsBox(const P3& from, const P3& along, const P3& lo, const P3& hi) {
    double t0 = 0, t1 = 1e9;
    for (int a = 0; a < 3; ++a) {
        if (std::fabs(along[a]) < 1e-12) {
            if (from[a] < lo[a] || from[a] > hi[a]) return false;
            continue;
        }
        double n = (lo[a] - from[a]) / along[a], f = (hi[a] - from[a]) / along[a];
        if (n > f) std::swap(n, f);
        t0 = std::max(t0, n), t1 = std::min(t1, f);
        if (t0 > t1) return false;
    }
    return true;
}

// How far along a ray its first triangle lies; 0 for none.
double rayMeetsTriangle(const P3& from, const P3& along, const std::array<P3, 3>& tri) {
    const P3 &a = tri[0], &b = tri[1], &c = tri[2];
    const P3 e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const P3 p{along[1] * e2[2] - along[2] * e2[1], along[2] * e2[0] - along[0] * e2[2],
               along[0] * e2[1] - along[1] * e2[0]};
    const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    if (std::fabs(det) < 1e-12) return 0;
    const P3 t{from[0] - a[0], from[1] - a[1], from[2] - a[2]};
    const double u = (t[0] * p[0] + t[1] * p[1] + t[2] * p[2]) / det;
    if (u < 0 || u > 1) return 0;
    const P3 q{t[1] * e1[2] - t[2] * e1[1], t[2] * e1[0] - t[0] * e1[2], t[0] * e1[1] - t[1] * e1[0]};
    const double v = (along[0] * q[0] + along[1] * q[1] + along[2] * q[2]) / det;
    if (v < 0 || u + v > 1) return 0;
    return std::max(0.0, (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det);
}

// The part a ray from a point meets first, empty when none, with its distance.
std::pair<std::string, double> firstInSight(const std::vector<VisualPart>& parts, const P3& from, const P3& along) {
    std::pair<std::string, double> seen{"", 1e9};
    for (const VisualPart& part : parts) {
        if (!rayMeetsBox(from, along, part.lo, part.hi)) continue;
        for (const auto& tri : part.triangles) {
            const double d = rayMeetsTriangle(from, along, tri);
            if (d > 0 && d < seen.second) seen = {part.name, d};
        }
    }
    return seen;
}

} // namespace

// The views from on board look out along the ship, over the bow from a place forward of her middle and over
// the stern from one abaft it, as her officers looked out from the bridge, the foretop and the ends: no mast,
// yard or funnel of her own stands across the middle of a view (her forecastle and guns may show below it).
TEST(ShipModels, EveryViewFromOnBoardLooksOutPastTheShipsOwnMastsAndFunnels) {
    constexpr double kDegree = 3.14159265358979 / 180;
    for (const ShipCase& c : shipTypes()) {
        SCOPED_TRACE(c.type);
        plat::dx::XFileData data;
        const std::vector<Node> nodes = modelTree(c.ship, 1, data);
        const std::vector<VisualPart> parts = mastsAndFunnels(nodes);
        std::map<int, P3> points;
        for (const Node& n : nodes)
            if (n.parsed.type == 8 && n.parsed.subType == 75)
                points[n.parsed.link] = {double(n.model._41), double(n.model._42), double(n.model._43)};
        // The bridge, the foretop, the quarterdeck and the forecastle head.
        ASSERT_EQ(points.size(), 4u);
        EXPECT_GT(points[0][2], 0);
        EXPECT_GT(points[1][1], points[0][1]) << "the foretop stands over the bridge";
        EXPECT_LT(points[2][2], 0);
        EXPECT_GT(points[3][2], points[0][2]);
        for (const auto& [k, eye] : points) {
            const double ahead = eye[2] < 0 ? -1 : 1;
            // 20 degrees to either side of the view's middle, from 5 degrees under the horizon to 15 over it.
            int blocked = 0;
            std::string first;
            for (int yaw = -20; yaw <= 20; yaw += 2)
                for (int pitch = -5; pitch <= 15; pitch += 2) {
                    const P3 along{std::sin(yaw * kDegree) * std::cos(pitch * kDegree), std::sin(pitch * kDegree),
                                   ahead * std::cos(yaw * kDegree) * std::cos(pitch * kDegree)};
                    const auto [part, distance] = firstInSight(parts, eye, along);
                    if (part.empty()) continue;
                    if (blocked++ == 0)
                        first = part + " " + std::to_string(distance) + " m away, " + std::to_string(yaw) +
                                " degrees across and " + std::to_string(pitch) + " up";
                }
            EXPECT_EQ(blocked, 0) << "camera point " << k << " at (" << eye[0] << ", " << eye[1] << ", " << eye[2]
                                  << "): " << blocked << " sight lines meet the ship, the first " << first;
        }
    }
}
