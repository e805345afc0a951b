// The parametric hull model of a ship type (see ShipModel.h). Coordinates: x to starboard, y up from the
// design waterline, z forward, metres; the origin lies amidships on the waterline.
#include "ShipModel.h"
#include "PaintSchemes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace content {

float HullLines::deckAt(float s) const {
    return depth + (s > 0 ? sheerBow : sheerStern) * s * s;
}

// The plan-view width factor at station s. It is 1 over the parallel middle body and then falls as
// 1 - t^n to 0 at the end, with t running 0..1 over the rest of the half length. With parallel
// 0.2, nBow 2 and s = 0.6: t = 0.4 / 0.8 = 0.5, so the factor is 0.75. A larger n keeps the ends
// fuller, which is the handle calibrate() turns.
float HullLines::fullness(float s) const {
    const float a = std::fabs(s);
    if (a <= parallel) return 1;
    // The min keeps t at 1 for |s| slightly past 1 from rounding. The max below stops the factor
    // going negative.
    const float t = std::min(1.0f, (a - parallel) / (1 - parallel));
    return std::max(0.0f, 1 - std::pow(t, s > 0 ? nBow : nStern));
}

namespace {
// A weight that is 0 over the middle 70% of the length and rises as a square to 1 at either end.
// For |s| = 0.85 it is (0.15 / 0.3)^2 = 0.25. It confines the ram, bow rake and stern overhang to
// the ship's ends.
float endWeight(float s) {
    const float a = std::fabs(s);
    return a < 0.7f ? 0.0f : ((a - 0.7f) / 0.3f) * ((a - 0.7f) / 0.3f);
}
// -0.0 compares equal to 0, so both zeros come back as +0.0.
float clean(float v) {
    return v == 0 ? 0.0f : v;
} // no negative zero in the files
} // namespace

// A point on the hull surface at station s and height y. u is the across fraction, from -1 (port)
// through 0 (centre line) to 1 (starboard). The half-breadth is beam / 2 times the plan factor w
// and a section factor xf. z is the station's position pushed forward or aft by the end features.
V3 HullLines::pointAtY(float s, float y, float u) const {
    float w = fullness(s), xf;
    if (y <= 0) {
        const float t = std::min(1.0f, -y / draught);
        // Below water the section is a superellipse of exponent m: xf = (1 - t^m)^(1/m) with t the
        // fraction of the draught. With m = 4 at half draught: (1 - 0.0625)^0.25 is about 0.984.
        // At the keel t = 1 and the width is 0.
        xf = t >= 1 ? 0.0f : std::pow(1 - std::pow(t, m), 1 / m);
    } else {
        // a is the height as a fraction of the local deck height. The 0.1 floor keeps the division
        // finite. Tumblehome then narrows the side by tumble * a^2, so the effect is strongest at
        // the deck.
        const float a = y / std::max(deckAt(s), 0.1f);
        xf = 1 - tumble * a * a;
        // At the deck (a = 1) a bow width of 0.5 becomes 0.5^0.7, about 0.616. A width of 0 stays
        // 0, so the stem keeps its point.
        if (s >= 0) {
            // Flare: the bow fills out above water but keeps its point.
            w = std::pow(w, 1 - 0.3f * std::min(a, 1.0f));
        } else {
            // The counter: above water the stern widens from the fine run below to a deck that narrows
            // only a little aft and ends in a round, not in a point.
            const float t = std::clamp((-s - parallel) / (1 - parallel), 0.0f, 1.0f);
            // fromEnd is the distance in metres from the stern end of the waterline length. q goes
            // from 1 at the end to 0 at 0.4 beam in from it. The deck plan follows a quarter
            // circle: with beam 20 the radius is 8, and 4 m from the end q = 0.5 gives sqrt(0.75),
            // about 0.866.
            const float fromEnd = (1 + s) * lwl / 2, radius = 0.4f * beam;
            const float q = std::max(0.0f, 1 - fromEnd / radius);
            const float deckPlan = (1 - 0.2f * t * t) * std::sqrt(std::max(0.0f, 1 - q * q));
            // reach is 0 at the waterline, so the underwater lines meet the topsides without a
            // step. It is 1 at the deck, where the stern takes the wider of its own width and the
            // rounded deck plan.
            const float reach = std::pow(std::min(a, 1.0f), 0.6f);
            w += (std::max(w, deckPlan) - w) * reach;
        }
    }
    // extra is the distance in metres that the end moves outward along z at this height.
    float extra;
    if (s >= 0) {
        float bump = 0;
        if (y < 0) {
            // The ram bump peaks at 55% of the draught down and falls to 0 at 10% of the draught
            // below the water and at the keel. Above water, the bow rake adds rake times height
            // instead.
            const float q = (y + 0.55f * draught) / (0.45f * draught);
            bump = std::max(0.0f, 1 - q * q);
        }
        extra = ram * bump + bowRake * std::max(0.0f, y);
    } else {
        // The stern overhang grows linearly with height and is complete at the depth; the 0.5
        // floor keeps the division finite.
        extra = sternOverhang * std::max(0.0f, y) / std::max(depth, 0.5f);
    }
    // The sign pushes forward at the bow and aft at the stern. endWeight keeps the extra off the
    // middle 70% of the length.
    const float z = zAt(s) + (s >= 0 ? 1.0f : -1.0f) * extra * endWeight(s);
    return {clean(u * beam / 2 * w * xf), clean(y), clean(z)};
}

// A point on the hull's grid: row k counts from 0 (the keel) through below (the waterline) up to
// below + above (the deck). Waterline and deck rows lie exactly at y = 0 and at the deck, so no
// face of the skin crosses the waterline.
V3 HullLines::point(float s, int k, float u) const {
    if (k <= below) {
        // Underwater rows are spaced by angle, y = -draught * sin(phi)^(2/m). With below 8, k = 4
        // and m = 4: phi = pi/4, sin(phi) = 0.707, and 0.707^0.5 = 0.841, so y = -0.841 draught.
        const float phi = kPi / 2 * float(below - k) / float(below);
        const float sn = std::max(0.0f, std::sin(phi));
        const float y = k == below ? 0.0f : k == 0 ? -draught : -draught * std::pow(sn, 2 / m);
        V3 p = pointAtY(s, y, u);
        // The keel row sits on the centre line, where the two sides' skins meet.
        if (k == 0) p[0] = 0;
        return p;
    }
    // Rows above water are spaced evenly from the waterline up to the local deck.
    return pointAtY(s, float(k - below) / float(above) * deckAt(s), u);
}

// By the divergence theorem, the field (0, y, 0) has divergence 1, so the volume is the surface
// sum of y * n_y * area. cross() gives twice the area, which explains the 0.5. Faces reaching
// above 1e-4 are left out. fabs removes the sign, so the result does not depend on which way the
// faces are wound, as long as they are wound consistently.
float volumeBelowWaterline(const XMeshData& m) {
    // Divergence of (0, y, 0): the waterline cap adds nothing because y = 0 there.
    double v = 0;
    for (const auto& f : m.faces) {
        const V3 &a = m.positions[f[0]], &b = m.positions[f[1]], &c = m.positions[f[2]];
        if (std::max({a[1], b[1], c[1]}) > 1e-4f) continue;
        const V3 n = cross(sub(b, a), sub(c, a));
        v += double(n[1]) * 0.5 * double(a[1] + b[1] + c[1]) / 3.0;
    }
    return float(std::fabs(v));
}

// Each triangle adds a . (b x c), six times the signed volume of the tetrahedron it forms with the
// origin. This is valid only for a closed mesh wound consistently; fabs removes the winding's
// sign.
float closedVolume(const XMeshData& m) {
    double v = 0;
    for (const auto& f : m.faces) {
        const V3 &a = m.positions[f[0]], &b = m.positions[f[1]], &c = m.positions[f[2]];
        v += double(dot(a, cross(b, c)));
    }
    return float(std::fabs(v) / 6.0);
}

namespace {

// ---------------------------------------------------------------- geometry helpers

using Param = std::function<V3(int, int, int)>;

// A closed solid over a parameter grid (na x nb x nc intervals): its six faces, each triangle wound outward
// as judged from the grid's inner neighbours. Degenerate triangles are left out, and so are pairs that
// coincide with opposite windings (a face folded flat at a stem or keel, or the seam of a ring).
// With evenCorners each quad is cut into four triangles about its middle, so every grid point counts
// alike in the vertex mean the game takes for a room's centre: one diagonal would pull a room that is
// symmetric about the centreline a few centimetres to one side, and the counterflooding would take it
// for a room on that side.
void paramBox(XMeshData& m, int na, int nb, int nc, const Param& P, unsigned material,
              bool evenCorners = false) {
    // A candidate triangle with its unit normal. dropped is set when a coincident triangle facing
    // the other way cancels it.
    struct Tri {
        V3 a, b, c, n;
        bool dropped;
    };
    std::vector<Tri> tris;
    const int n[3] = {na, nb, nc};
    // Each of the three axes has two faces, at grid index 0 and at index n. p and q are the two
    // axes that run across the face.
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const int p = (axis + 1) % 3, q = (axis + 2) % 3;
            // inner is the grid layer next to the face on the inside. The face's corners minus
            // their inner neighbours point outward. This holds even for a box one interval thick,
            // where the inner layer is the opposite face.
            const int fixed = side ? n[axis] : 0, inner = side ? n[axis] - 1 : 1;
            auto at = [&](int f, int i, int j) {
                int idx[3];
                idx[axis] = f;
                idx[p] = i;
                idx[q] = j;
                return P(idx[0], idx[1], idx[2]);
            };
            for (int i = 0; i < n[p]; ++i)
                for (int j = 0; j < n[q]; ++j) {
                    const V3 c[4] = {at(fixed, i, j), at(fixed, i + 1, j), at(fixed, i + 1, j + 1),
                                     at(fixed, i, j + 1)};
                    V3 out{0, 0, 0};
                    // out sums the four corner-minus-inner vectors. Only its direction is used, to
                    // decide the winding.
                    for (int t = 0; t < 4; ++t)
                        out =
                            add(out, sub(c[t], at(inner, t == 1 || t == 2 ? i + 1 : i, t >= 2 ? j + 1 : j)));
                    // Diagonal sums first: mirror-image corners then cancel exactly.
                    const V3 middle = scale(add(add(c[0], c[2]), add(c[1], c[3])), 0.25f);
                    const V3 points[5] = {c[0], c[1], c[2], c[3], middle};
                    const int split[2][3] = {{0, 1, 2}, {0, 2, 3}};
                    const int fan[4][3] = {{4, 0, 1}, {4, 1, 2}, {4, 2, 3}, {4, 3, 0}};
                    // split uses two triangles along the 0-2 diagonal; fan uses four triangles
                    // about the quad's mean point.
                    const int(*corners)[3] = evenCorners ? fan : split;
                    const int count = evenCorners ? 4 : 2;
                    for (int k = 0; k < count; ++k) {
                        const int* t = corners[k];
                        V3 a = points[t[0]], b = points[t[1]], d = points[t[2]];
                        V3 nrm = cross(sub(b, a), sub(d, a));
                        // A triangle whose squared cross product is under 1e-10 (an area of about
                        // 5e-6 square metres) is collapsed, for example at a stem or keel point.
                        if (dot(nrm, nrm) < 1e-10f) continue;
                        // Swapping two corners reverses both the winding and the normal, so the
                        // triangle faces away from the inner layer.
                        if (dot(nrm, out) < 0) std::swap(b, d), nrm = scale(nrm, -1);
                        tris.push_back({a, b, d, normalised(nrm), false});
                    }
                }
        }
    // Positions are rounded to 0.1 mm, so the same point computed on two faces gives equal keys
    // despite float error.
    auto key = [](V3 p) {
        return std::array<long, 3>{std::lround(p[0] * 1e4f), std::lround(p[1] * 1e4f),
                                   std::lround(p[2] * 1e4f)};
    };
    // The three keys are sorted, so a triangle groups with any other over the same three points,
    // whatever their order.
    std::map<std::array<std::array<long, 3>, 3>, std::vector<std::size_t>> bySet;
    for (std::size_t i = 0; i < tris.size(); ++i) {
        std::array<std::array<long, 3>, 3> k = {key(tris[i].a), key(tris[i].b), key(tris[i].c)};
        std::sort(k.begin(), k.end());
        bySet[k].push_back(i);
    }
    // A pair with opposite normals is a fold or a seam, and both triangles go. A triangle already
    // dropped cannot cancel a second one, and same-facing duplicates stay.
    for (auto& [k, list] : bySet)
        for (std::size_t x = 0; x < list.size(); ++x)
            for (std::size_t y = x + 1; y < list.size(); ++y) {
                Tri &s = tris[list[x]], &t = tris[list[y]];
                if (!s.dropped && !t.dropped && dot(s.n, t.n) < 0) s.dropped = t.dropped = true;
            }
    // Each kept triangle gets its own flat normal and fixed uvs (0,0), (1,0), (1,1).
    for (const Tri& t : tris) {
        if (t.dropped) continue;
        const unsigned ia = m.vertex(t.a, t.n, {0, 0}), ib = m.vertex(t.b, t.n, {1, 0}),
                       ic = m.vertex(t.c, t.n, {1, 1});
        m.triangle(ia, ib, ic, material);
    }
}

// Writes the translation into elements 12-14 of the 4x4 matrix, the last row. The rotation part is
// left as it is.
void translate(XFrameData& f, V3 t) {
    f.matrix[12] = clean(t[0]);
    f.matrix[13] = clean(t[1]);
    f.matrix[14] = clean(t[2]);
}

// A yaw about the vertical axis (positive turns the bow to starboard), then the translation.
void yawAndTranslate(XFrameData& f, float yaw, V3 t) {
    // The yaw's cosine and sine fill the x and z rows, the y row is the unit vector, and
    // translate() then adds the offset. clean() keeps negative zeros out of the matrix.
    const float c = std::cos(yaw), s = std::sin(yaw);
    f.matrix = {clean(c), 0, clean(-s), 0, 0, 1, 0, 0, clean(s), 0, clean(c), 0, 0, 0, 0, 1};
    translate(f, t);
}

// A named frame with no mesh or children; the matrix is whatever XFrameData starts with.
XFrameData frame(const std::string& name) {
    XFrameData f;
    f.name = name;
    return f;
}

// The mesh is taken by value and moved into the new frame, which is placed at `at` (the origin by
// default).
XFrameData meshFrame(const std::string& name, XMeshData mesh, V3 at = {0, 0, 0}) {
    XFrameData f = frame(name);
    translate(f, at);
    f.meshes.push_back(std::move(mesh));
    return f;
}

// Diffuse colour with alpha 1, a fixed specular of 0.3 grey, and the given power. The deck is
// given power 4, everything else keeps 12.
XMeshMaterial textured(const std::string& texture, float r = 1, float g = 1, float b = 1, float power = 12) {
    XMeshMaterial mat;
    mat.diffuse = {r, g, b, 1};
    mat.power = power;
    mat.specular = {0.3f, 0.3f, 0.3f};
    mat.texture = texture;
    return mat;
}

// Declared here so that pointMarker can use it before its definition below.
XMeshData meshNamed(const std::string& name, std::vector<XMeshMaterial> materials);

// A 0.2 m yellow cube, marking a control point so that its frame is not passed over.
XMeshData pointMarker() {
    XMeshData m = meshNamed("m_point", {textured("yellow.tga")});
    box(m, {-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}, 0);
    return m;
}

XMeshData meshNamed(const std::string& name, std::vector<XMeshMaterial> materials) {
    XMeshData m;
    m.name = name;
    m.materials = std::move(materials);
    return m;
}

// Armour makes of the period by quality class; the class goes to the blue of the plate's colour and the
// thickness in millimetres to its red and green.
int armourClass(const std::string& make) {
    if (make == "iron") return 1;
    if (make == "steel") return 2;
    if (make == "compound") return 3;
    if (make == "nickel" || make == "steelnickel") return 5;
    // Terni rolled its plate by the Harvey process.
    if (make == "harvey" || make == "terni") return 6;
    if (make == "krupp") return 7;
    return 0;
}

// The thickness is stored as t = mm / 255 with mm clamped to 0..510. Red takes up to 1 and green
// the rest, so mm = (red + green) x 255. For 300 mm: t = 1.176, red = 1, green = 0.176. Blue comes
// from the eight-entry table by class, clamped to 0..7.
XMeshMaterial armourMaterial(int cls, float mm) {
    static const int blue[8] = {50, 112, 137, 162, 187, 212, 237, 252};
    XMeshMaterial mat;
    const float t = std::clamp(mm, 0.0f, 510.0f) / 255.0f;
    const float red = std::min(1.0f, t);
    mat.diffuse = {red, t - red, float(blue[std::clamp(cls, 0, 7)]) / 255.0f, 1};
    mat.texture = "armor.tga";
    return mat;
}

// ---------------------------------------------------------------- the source, read

// A standing man's eye over the deck or platform he stands on.
constexpr float kEyeHeight = 1.7f;

// A gun mount. index is its place in the source's "mounts" array, used in layoutRooms to read that
// entry's raw JSON again. The weapon and mount kinds and the calibre come from the catalogues, and
// stay 0 when the weapon is unknown.
struct Mount {
    int index;
    V3 pos;
    float bearing;
    int weaponKind, mountKind, cls;
    float calibre;
};

// A device of the technical data. roomKind 20 with roomIndex -1 means it names no compartment;
// objectCentre only looks up rooms for kinds below 20.
struct Device {
    int kind, index;
    int roomKind, roomIndex;
    V3 pos;
    V3 angles;
    float value;
};

// A compartment. key is a z in metres, used to order rooms fore to aft. Rooms below deck are
// ranges of station (s0..s1), across fraction (u0..u1) and grid row (k0..k1). Above-deck box rooms
// use lo/hi instead.
struct Room {
    int kind, index;
    float key = 0;
    // Placement below deck: station range, across range, level range.
    float s0 = 0, s1 = 0;
    float u0 = -1, u1 = 1;
    int k0 = 0, k1 = 0;
    bool placed = false;
    V3 lo{0, 0, 0}, hi{0, 0, 0}; // above-deck rooms: a box
    bool boxRoom = false;
};

// Compartment kinds 0-9 and 12-16 lie inside the hull; the others are laid out by
// layoutAboveDeckRooms.
bool belowDeckKind(int kind) {
    return kind <= 9 || (kind >= 12 && kind <= 16);
}

// The fallback applies both when the key is absent and when its value is not a number, for example
// null or a string.
float numberOr(const json& j, const char* key, float fallback) {
    return j.contains(key) && j.at(key).is_number() ? j.at(key).get<float>() : fallback;
}

// Anything other than a three-element array gives the origin, so a missing position places the
// device amidships on the waterline.
V3 vec(const json& j) {
    if (!j.is_array() || j.size() != 3) return {0, 0, 0};
    return {j.at(0).get<float>(), j.at(1).get<float>(), j.at(2).get<float>()};
}

// ---------------------------------------------------------------- the builder

class ShipBuilder {
  public:
    // The order matters. readSource fills the dimensions and lists. makeLines tests devices and
    // rooms and sets targetVolume. layoutRooms needs the lines' sAt and the mounts. makeStations
    // needs the room bounds and raised decks. calibrate builds the finest skin from stations[0].
    ShipBuilder(const json& ship, const ShipCatalogues& cat) : src(ship), cats(cat) {
        shape = ship.contains("modelShape") ? ship.at("modelShape") : json::object();
        readSource();
        makeLines();
        layoutRooms();
        makeStations();
        calibrate();
    }

    // Level 0 is the finest tree, and only it carries rooms, armour and control points. The
    // porthole height is 1.1 m below the deck when the depth exceeds 2.5 m, and 0 otherwise: depth
    // 7 gives 5.9.
    ShipModelFiles build() {
        ShipModelFiles out;
        for (int level = 0; level < 3; ++level)
            out.levels[level] = writeXText({buildLevel(level)});
        out.paintByVariant = paints;
        out.hullTop = hullTextureTop();
        out.draught = lines.draught;
        out.portholes = lines.depth > 2.5f ? lines.depth - 1.1f : 0.0f;
        return out;
    }

  private:
    const json& src;
    const ShipCatalogues& cats;
    json shape;
    std::string name;
    HullLines lines;
    // scaleFactor sizes fittings by beam, relative to 23 m.
    float length = 0, weight = 0, scaleFactor = 1;
    int shipType = 1, nation = 0;
    std::vector<Mount> mounts;
    std::vector<Device> devices;
    std::vector<Room> rooms;
    std::vector<float> stations[3];
    std::vector<std::pair<int, std::string>> paints;
    // A forecastleFrom of 2 and a poopTo of -2 lie outside the -1..1 station range. Every use is
    // guarded by a height above 0, which makeLines sets only when the deck exists.
    float forecastleFrom = 2, forecastleHeight = 0, poopTo = -2, poopHeight = 0;
    float houseFrom = 0, houseTo = 0, houseTop = 0, houseWidth = 0.6f;
    bool flushCasing = false; // the waist house is a low casing that wears the hull's paint
    float funnelTop = 0, funnelDiameter = 0, funnelRake = 0, funnelOval = 1.25f;
    float mastTop = 0, mastRake = 0;
    int mastTops = 0;

    // ------------------------------------------------ reading

    void readSource() {
        // at() is used for the required keys: name, length, beam, draught and weight.
        name = src.at("model").get<std::string>();
        length = src.at("length").get<float>();
        // The waterline length comes from "secondLength" when that is present and above 0, and
        // from "length" otherwise.
        lines.lwl = numberOr(src, "secondLength", length);
        if (lines.lwl <= 0) lines.lwl = length;
        lines.beam = src.at("beam").get<float>();
        lines.draught = src.at("draught").get<float>();
        // The depth of the deck above the waterline defaults to 0.6 of the draught and is never
        // below 0.8 m.
        lines.depth = std::max(0.8f, numberOr(src, "height", lines.draught * 0.6f));
        weight = src.at("weight").get<float>();
        shipType = src.value("type", 1);
        nation = src.value("nation", 0);
        // The check comes after reading, so a missing key fails in at() and a zero or negative
        // value fails here.
        if (lines.lwl <= 0 || lines.beam <= 0 || lines.draught <= 0 || weight <= 0)
            throw std::runtime_error("length, beam, draught and weight must be above 0");
        // A beam of 11.5 gives 0.5. A beam of 30 gives 1.30, which is capped at 1.2.
        scaleFactor = std::clamp(lines.beam / 23.0f, 0.25f, 1.2f);

        const json mountList = src.value("mounts", json::array());
        for (std::size_t i = 0; i < mountList.size(); ++i) {
            const json& mj = mountList[i];
            // The brace order follows Mount's fields: index, position, bearing, weapon kind 0,
            // mount kind 0, class, calibre 0.
            Mount mt{int(i), vec(mj.at("position")), numberOr(mj, "bearing", 0), 0, 0, mj.value("class", 0),
                     0};
            // An unknown weapon id leaves the kinds and calibre at 0. So does a weapon without a
            // known barrel, whose default id -1 finds nothing.
            auto w = cats.weapons.find(mj.at("weapon").get<int>());
            if (w != cats.weapons.end()) {
                mt.weaponKind = w->second.value("kind", 0);
                mt.mountKind = w->second.value("mountKind", 0);
                auto b = cats.barrels.find(w->second.value("barrel", -1));
                if (b != cats.barrels.end()) mt.calibre = b->second.value("calibre", 0.0f);
            }
            mounts.push_back(mt);
        }
        for (const json& dj : src.value("devices", json::array())) {
            // Devices start with room kind 20 and index -1, "no compartment", until a
            // "compartment" pair says otherwise.
            Device d{dj.at("kind").get<int>(),
                     dj.at("index").get<int>(),
                     20,
                     -1,
                     vec(dj.value("position", json())),
                     vec(dj.value("angles", json())),
                     numberOr(dj, "value", 0)};
            if (dj.contains("compartment")) {
                d.roomKind = dj.at("compartment").at(0).get<int>();
                d.roomIndex = dj.at("compartment").at(1).get<int>();
            }
            devices.push_back(d);
        }
        // Each compartment is a [kind, index] pair; all other placement fields keep their defaults
        // until layoutRooms runs.
        for (const json& cj : src.value("compartments", json::array()))
            rooms.push_back(Room{cj.at(0).get<int>(), cj.at(1).get<int>()});

        paints = shipPaintSchemes(src);
    }

    bool hasDevice(int kind) const {
        return std::any_of(devices.begin(), devices.end(), [&](const Device& d) { return d.kind == kind; });
    }
    bool hasRoom(int kind) const {
        return std::any_of(rooms.begin(), rooms.end(), [&](const Room& r) { return r.kind == kind; });
    }

    // Turns the source's dimensions into hull parameters, raised decks, the house, funnels and
    // masts. Figures under "modelShape" override each derived default.
    void makeLines() {
        const json hull = shape.value("hull", json::object());
        // A bow angle over 90 degrees gives a ram, under 90 a raked stem. At 80 degrees the rake
        // is tan 10 degrees, about 0.176 m forward per metre of height. At 100 degrees with 5 m of
        // overhang and lwl 100, the ram is 3 m: 60% of the overhang, kept between 1.5 m and 4% of
        // lwl.
        const float bowAngle = src.contains("machinery") ? numberOr(src.at("machinery"), "bowAngle", 90) : 90;
        const float overhang = std::max(0.0f, length - lines.lwl);
        lines.ram = numberOr(hull, "ram",
                             bowAngle > 90 ? std::clamp(overhang * 0.6f, 1.5f, 0.04f * lines.lwl) : 0.0f);
        lines.bowRake =
            numberOr(hull, "bowRake", bowAngle < 90 ? std::tan((90 - bowAngle) * kPi / 180) : 0.0f);
        // Overhang that the ram does not take becomes stern overhang.
        lines.sternOverhang = numberOr(hull, "sternOverhang", std::max(0.0f, overhang - lines.ram));
        lines.tumble = numberOr(hull, "tumblehome", 0);
        if (hull.contains("sheer")) {
            lines.sheerBow = hull.at("sheer").at(0).get<float>();
            lines.sheerStern = hull.at("sheer").at(1).get<float>();
        } else {
            // The default sheer is 1.2% of lwl at the bow and 0.5% at the stern: 1.2 m and 0.5 m
            // for a 100 m ship.
            lines.sheerBow = 0.012f * lines.lwl;
            lines.sheerStern = 0.005f * lines.lwl;
        }
        // The block coefficient that carries the normal displacement; the figure in the source is only a
        // starting point when the two disagree.
        const float fromWeight = weight / 1.025f / (lines.lwl * lines.beam * lines.draught);
        const float cb = std::clamp(numberOr(hull, "blockCoefficient", fromWeight), 0.3f, 0.9f);
        // The section fullness steps with the block coefficient: 0.96 from 0.58 up, 0.9 from 0.48
        // up, 0.82 below.
        const float section = numberOr(hull, "sectionFullness",
                                       cb >= 0.58f   ? 0.96f
                                       : cb >= 0.48f ? 0.9f
                                                     : 0.82f);
        // Superellipse exponent giving that section area (area of |x|^m + |y|^m <= 1 in the quadrant).
        float lo = 2, hi = 40;
        for (int i = 0; i < 40; ++i) {
            const float mid = (lo + hi) / 2;
            const float area = std::tgamma(1 + 1 / mid) * std::tgamma(1 + 1 / mid) / std::tgamma(1 + 2 / mid);
            (area < section ? lo : hi) = mid;
        }
        lines.m = (lo + hi) / 2;
        // The parallel middle body is 1.2 (cb - 0.45), kept to 0..0.4. cb 0.58 gives 0.156, which
        // is 15.6% of the half length on each side of amidships.
        lines.parallel = std::clamp((cb - 0.45f) * 1.2f, 0.0f, 0.4f);
        // calibrate() aims for this volume.
        targetVolume = cb * lines.lwl * lines.beam * lines.draught;

        // Upperworks.
        const bool bigShip = lines.lwl > 75;
        const json fc = shape.value("forecastle", json::object());
        // A "forecastle" key whose value is null turns the deck off. Otherwise the forecastle is
        // built when kind-36 devices, kind-17 rooms or the key itself call for one.
        if (!fc.is_null() && (hasDevice(36) || hasRoom(17) || shape.contains("forecastle"))) {
            const float fcLength = numberOr(fc, "length", (bigShip ? 0.2f : 0.16f) * lines.lwl);
            forecastleHeight = numberOr(fc, "height", bigShip ? 2.4f : 1.0f);
            // The forecastle starts at station 1 - length / half length. For lwl 100 on a big
            // ship: 20 m gives 1 - 20 / 50 = 0.6.
            forecastleFrom = 1 - fcLength / (lines.lwl / 2);
        }
        const json pp = shape.value("poop", json::object());
        if (!pp.is_null() && (hasDevice(37) || hasRoom(18) || shape.contains("poop"))) {
            const float ppLength = numberOr(pp, "length", 0.12f * lines.lwl);
            poopHeight = numberOr(pp, "height", bigShip ? 2.4f : 1.0f);
            // A 12 m poop on a 100 m ship ends at -1 + 12 / 50 = -0.76.
            poopTo = -1 + ppLength / (lines.lwl / 2);
        }
        // These are the z extremes of the funnels (kind 21). Without funnels both become 0, and
        // the house centres amidships.
        float fMin = 1e9f, fMax = -1e9f;
        for (const Device& d : devices)
            if (d.kind == 21) fMin = std::min(fMin, d.pos[2]), fMax = std::max(fMax, d.pos[2]);
        if (fMin > fMax) fMin = fMax = 0;
        const json house = shape.value("superstructure", json::object());
        // The default house runs from 9% of lwl aft of the aftmost funnel to 8% forward of the
        // foremost one.
        houseFrom = numberOr(house, "from", fMin - 0.09f * lines.lwl);
        houseTo = numberOr(house, "to", fMax + 0.08f * lines.lwl);
        // Full width where a battery of casemates stands at the side, else a deckhouse.
        bool battery = false;
        float casemateTop = 0;
        // A casemate mount (kind 2) within 1 m of the deck and more than 0.3 beam out from the
        // centre line makes a battery. The house then widens to the full beam, reaches 3 m past
        // each such gun, and rises to 2.4 m over the highest.
        for (const Mount& mt : mounts)
            if (mt.mountKind == 2 && mt.pos[1] > lines.depth - 1 &&
                std::fabs(mt.pos[0]) > 0.3f * lines.beam) {
                battery = true;
                casemateTop = std::max(casemateTop, mt.pos[1] + 2.4f);
                houseFrom = std::min(houseFrom, mt.pos[2] - 3);
                houseTo = std::max(houseTo, mt.pos[2] + 3);
            }
        houseWidth = numberOr(house, "width", battery ? 1.0f : bigShip ? 0.62f : 0.5f);
        houseTop = numberOr(house, "height", 0);
        // A mount of kind 0 or 1 inside the house and more than 1.5 m over the deck brings the
        // house top down to the mount, but never below the deck plus 2 m. With depth 7 and top
        // 9.5, a gun at 8.8 gives max(9, 8.8) = 9.
        if (houseTop <= 0) {
            houseTop = std::max(lines.depth + (bigShip ? 2.5f : 1.2f), casemateTop);
            for (const Mount& mt : mounts)
                if (mt.mountKind <= 1 && mt.pos[2] > houseFrom && mt.pos[2] < houseTo &&
                    mt.pos[1] > lines.depth + 1.5f && mt.pos[1] < houseTop)
                    houseTop = std::max(lines.depth + 2.0f, std::min(houseTop, mt.pos[1]));
        } else {
            // A given height counts from the deck.
            houseTop += lines.depth;
        }
        // Torpedo craft had no deckhouse in the waist: their funnels rose from low casings over the boiler
        // rooms, plated and painted as the hull; a house there reads as a gunboat.
        if ((shipType == 9 || shipType == 10) && !shape.contains("superstructure") && !battery) {
            houseFrom = fMin - 2.5f;
            houseTo = fMax + 2.5f;
            houseWidth = 0.3f;
            houseTop = lines.depth + 0.6f;
            flushCasing = true;
        }
        // The house stays within 80% of the half length, so it never reaches the ends, where the
        // hull narrows to a point.
        houseFrom = std::max(houseFrom, -0.8f * lines.lwl / 2);
        houseTo = std::min(houseTo, 0.8f * lines.lwl / 2);

        const json fun = shape.value("funnels", json::object());
        // This is an absolute height. For a big ship with lwl 100 it is 15 m above the deck.
        funnelTop = numberOr(fun, "height",
                             lines.depth + (bigShip ? 0.12f * lines.lwl + 3 : 0.08f * lines.lwl + 1.5f));
        funnelDiameter = numberOr(fun, "diameter", 0);
        // The rake is in degrees; types 9 and above default to 8 and the rest to 3.
        funnelRake = numberOr(fun, "rake", shipType >= 9 ? 8.0f : 3.0f);
        funnelOval = numberOr(fun, "oval", 1.25f);
        const json mast = shape.value("masts", json::object());
        mastTop = numberOr(mast, "height", 0);
        // Types 1-4 get one fighting top per mast by default, and all others none.
        mastTops = int(numberOr(mast, "tops", shipType >= 1 && shipType <= 4 ? 1.0f : 0.0f));
        mastRake = numberOr(mast, "rake", 2);
    }

    // Set in makeLines, compared with the skin's displaced volume in calibrate.
    float targetVolume = 0;

    // ------------------------------------------------ rooms below the main deck

    float defaultKey(const Room& r) const {
        const float half = lines.lwl / 2;
        switch (r.kind) {
        case 7:
            return -0.95f * half;
        case 8:
            return -0.85f * half;
        case 9:
            return -0.3f * half;
        case 13:
            return 0.7f * half;
        case 6:
            return -0.6f * half;
        case 14:
            return 0;
        case 0:
            return (r.index % 2 == 0 ? 0.75f : -0.6f) * half - 0.02f * float(r.index) * half;
        case 12: {
            std::vector<float> turrets;
            for (const Mount& mt : mounts)
                if (mt.mountKind == 3 && mt.cls == 0) turrets.push_back(mt.pos[2]);
            std::sort(turrets.rbegin(), turrets.rend());
            if (std::size_t(r.index) < turrets.size()) return turrets[std::size_t(r.index)];
            return (r.index % 2 ? -0.6f : 0.6f) * half;
        }
        default:
            return (r.index % 2 ? -0.55f : 0.55f) * half;
        }
    }

    // The device kind whose places say where a room lies.
    static int primaryDevice(int roomKind) {
        switch (roomKind) {
        case 1:
            return 3;
        case 2:
        case 3:
            return 2;
        case 4:
            return 13;
        case 9:
            return 5;
        case 8:
            return 6;
        case 7:
            return 7;
        case 5:
            return 12;
        default:
            return -1;
        }
    }

    // Assigns every room its place. Rooms that share a slot get a run of stations; bunkers are set
    // in the wings abreast the boilers; the peaks take the ends; above-deck rooms become boxes.
    void layoutRooms() {
        const float half = lines.lwl / 2;
        for (Room& r : rooms) {
            std::vector<float> zs;
            for (const Mount& mt : mounts) {
                // A room's key is first the mean z of the mounts whose "magazine" names it. Mount
                // does not keep that link, so the raw JSON entry is read by the mount's index.
                const json& mj = src.at("mounts").at(std::size_t(mt.index));
                if (mj.contains("magazine") && mj.at("magazine").at(0).get<int>() == r.kind &&
                    mj.at("magazine").at(1).get<int>() == r.index)
                    zs.push_back(mt.pos[2]);
            }
            if (zs.empty())
                for (const Device& d : devices)
                    if (d.roomKind == r.kind && d.roomIndex == r.index && d.kind == primaryDevice(r.kind))
                        zs.push_back(d.pos[2]);
            float key = defaultKey(r);
            if (!zs.empty()) {
                key = 0;
                for (float z : zs)
                    key += z;
                key /= float(zs.size());
            }
            // Keys are kept within 88% of the half length on either side.
            r.key = std::clamp(key, -0.88f * half, 0.88f * half);
        }
        const bool fore = hasRoom(15), aft = hasRoom(16);
        // A fore peak takes stations 0.9..1 and an aft peak -1..-0.92. Without a peak the slots
        // run to the very end.
        const float sFore = fore ? 0.9f : 1.0f, sAft = aft ? -0.92f : -1.0f;

        // A run of hull length shared by one or more rooms, with a relative length (weight).
        struct Slot {
            float key, weight;
            std::vector<Room*> members;
            float s0 = 0, s1 = 0;
        };
        std::vector<Slot> slots;
        // Relative lengths by room kind: boiler and engine rooms take the most, kind 14 the least,
        // and unlisted kinds 0.3.
        auto weightOf = [](int kind) {
            switch (kind) {
            case 2:
                return 1.0f;
            case 3:
                return 1.4f;
            case 1:
                return 1.2f;
            case 5:
            case 12:
                return 0.45f;
            case 0:
                return 0.55f;
            case 13:
                return 0.35f;
            case 4:
                return 0.4f;
            case 14:
                return 0.12f;
            default:
                return 0.3f;
            }
        };
        // Above-deck rooms, the two peaks and the bunkers (kind 4) are placed elsewhere.
        for (Room& r : rooms) {
            if (!belowDeckKind(r.kind) || r.kind == 15 || r.kind == 16 || r.kind == 4) continue;
            Slot* joined = nullptr;
            // An engine room joins a slot led by an engine room within 3 m of its key. A magazine
            // (kind 5) and a trunk (kind 12) pair up when within 8 m and the slot still holds one
            // room. The last slot that matches wins.
            for (Slot& s : slots) {
                const int k0 = s.members.front()->kind;
                const bool engines = r.kind == 1 && k0 == 1 && std::fabs(s.key - r.key) < 3;
                const bool turret = ((r.kind == 5 && k0 == 12) || (r.kind == 12 && k0 == 5)) &&
                                    s.members.size() == 1 && std::fabs(s.key - r.key) < 8;
                if (engines || turret) joined = &s;
            }
            if (joined) {
                joined->members.push_back(&r);
                // Each added engine room lengthens the slot by 0.5, and a trunk or magazine by
                // 0.15.
                joined->weight += r.kind == 1 ? 0.5f : 0.15f;
            } else {
                slots.push_back({r.key, weightOf(r.kind), {&r}});
            }
        }
        // Bunkers stand in the wings abreast the boiler rooms, or take a slot of their own in a ship without
        // boiler rooms.
        auto isBoilerSlot = [](const Slot& s) {
            return s.members.front()->kind == 2 || s.members.front()->kind == 3;
        };
        const bool anyBoilers = std::any_of(slots.begin(), slots.end(), isBoilerSlot);
        for (Room& r : rooms)
            if (r.kind == 4 && !anyBoilers) slots.push_back({r.key, weightOf(4), {&r}});
        // Slots are ordered fore to aft by key; the stable sort keeps the source order on equal
        // keys.
        std::stable_sort(slots.begin(), slots.end(),
                         [](const Slot& a, const Slot& b) { return a.key > b.key; });
        if (!slots.empty()) {
            // Lengths by weight, then each bulkhead moved halfway towards the midpoint of its neighbours'
            // places, keeping every room at least a third of its share.
            float total = 0;
            for (const Slot& s : slots)
                total += s.weight;
            const float span = sFore - sAft;
            std::vector<float> bounds{sFore};
            for (const Slot& s : slots)
                bounds.push_back(bounds.back() - span * s.weight / total);
            // The last bound is set to sAft exactly, so rounding in the running subtraction cannot
            // leave a gap.
            bounds.back() = sAft;
            std::vector<float> even = bounds;
            for (std::size_t i = 1; i + 1 < bounds.size(); ++i) {
                // Each inner bulkhead moves halfway toward the station midway between its
                // neighbours' keys.
                const float mid = lines.sAt((slots[i - 1].key + slots[i].key) / 2);
                bounds[i] = 0.5f * even[i] + 0.5f * mid;
            }
            // Forward passes push each bound aft until the room above it keeps at least 35% of its
            // even share, and pin the last bound to sAft. The backward passes below do the same
            // from aft and pin the first bound to sFore. Four of each let a squeeze pass along.
            for (int pass = 0; pass < 4; ++pass)
                for (std::size_t i = 1; i < bounds.size(); ++i) {
                    const float minLen = (even[i - 1] - even[i]) * 0.35f;
                    if (bounds[i - 1] - bounds[i] < minLen) bounds[i] = bounds[i - 1] - minLen;
                    if (i + 1 == bounds.size()) bounds[i] = sAft;
                }
            for (int pass = 0; pass < 4; ++pass)
                for (std::size_t i = bounds.size() - 1; i-- > 0;) {
                    const float minLen = (even[i] - even[i + 1]) * 0.35f;
                    if (bounds[i] - bounds[i + 1] < minLen) bounds[i] = bounds[i + 1] + minLen;
                    if (i == 0) bounds[0] = sFore;
                }
            // Slot i lies between bounds i and i + 1: its forward bulkhead is s1 and its aft one
            // s0.
            for (std::size_t i = 0; i < slots.size(); ++i) {
                slots[i].s1 = bounds[i];
                slots[i].s0 = bounds[i + 1];
            }
        }
        const int top = lines.top();
        for (Slot& s : slots) {
            std::vector<Room*>& m = s.members;
            if (m.front()->kind == 1 && m.size() > 1) {
                // Engine rooms side by side, port first.
                std::stable_sort(m.begin(), m.end(),
                                 [&](Room* a, Room* b) { return sideOf(*a) < sideOf(*b); });
                for (std::size_t i = 0; i < m.size(); ++i) {
                    m[i]->u0 = -1 + 2 * float(i) / float(m.size());
                    m[i]->u1 = -1 + 2 * float(i + 1) / float(m.size());
                }
            } else if (m.size() == 2) {
                // Magazine below, the barbette's trunk above.
                const int split = std::max(2, lines.below * 2 / 3);
                for (Room* r : m) {
                    r->k0 = r->kind == 5 ? 0 : split;
                    r->k1 = r->kind == 5 ? split : top;
                }
            }
            for (Room* r : m) {
                r->s0 = s.s0;
                r->s1 = s.s1;
                // A k1 of 0 means no split was set, so the room runs up to the deck.
                if (r->k1 == 0) r->k1 = top;
                r->placed = true;
            }
        }
        // Each side's bunkers share out the run from the foremost boiler room to the aftmost, fore to aft, so
        // every boiler room (and any magazine between them) has coal between it and the sea on both sides.
        const auto firstBoiler = std::find_if(slots.begin(), slots.end(), isBoilerSlot);
        const auto lastBoiler = std::find_if(slots.rbegin(), slots.rend(), isBoilerSlot);
        if (anyBoilers) {
            std::vector<Room*> port, starboard;
            int alternate = 0;
            for (Room& r : rooms) {
                if (r.kind != 4) continue;
                const float side = sideOf(r);
                ((side > 0 || (side == 0 && alternate++ % 2 == 0)) ? starboard : port).push_back(&r);
            }
            // The rooms from the first boiler slot to the last are held inboard of u = ±0.7 on
            // each side that has bunkers.
            for (auto it = firstBoiler; it != lastBoiler.base(); ++it)
                for (Room* r : it->members) {
                    if (!port.empty()) r->u0 = std::max(r->u0, -0.7f);
                    if (!starboard.empty()) r->u1 = std::min(r->u1, 0.7f);
                }
            const float runFore = firstBoiler->s1, runAft = lastBoiler->s0;
            for (int sideIndex = 0; sideIndex < 2; ++sideIndex) {
                std::vector<Room*>& list = sideIndex ? starboard : port;
                std::stable_sort(list.begin(), list.end(), [](Room* a, Room* b) { return a->key > b->key; });
                for (std::size_t i = 0; i < list.size(); ++i) {
                    Room* b = list[i];
                    // The side's bunkers share the run evenly, fore to aft by key. Three bunkers
                    // over 0.4..-0.2 take 0.4..0.2, 0.2..0 and 0..-0.2.
                    b->s1 = runFore - (runFore - runAft) * float(i) / float(list.size());
                    b->s0 = runFore - (runFore - runAft) * float(i + 1) / float(list.size());
                    b->u0 = sideIndex ? 0.7f : -1.0f;
                    b->u1 = sideIndex ? 1.0f : -0.7f;
                    b->k0 = 0;
                    b->k1 = top;
                    b->placed = true;
                }
            }
        }
        for (Room& r : rooms) {
            // The peaks run from their reserved bound to the ship's end, from the keel to the
            // deck.
            if (r.kind == 15) r.s0 = sFore, r.s1 = 1, r.k1 = top, r.placed = true;
            if (r.kind == 16) r.s0 = -1, r.s1 = sAft, r.k1 = top, r.placed = true;
        }
        // Two rooms of one kind and number cannot both hold the same space: the later one is refused.
        for (std::size_t i = 0; i < rooms.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (rooms[i].kind == rooms[j].kind && rooms[i].index == rooms[j].index)
                    throw std::runtime_error("compartment [" + std::to_string(rooms[i].kind) + ", " +
                                             std::to_string(rooms[i].index) + "] is listed twice");
        // A peak alone at one end with nothing between: the peaks meet.
        if (slots.empty())
            for (Room& r : rooms) {
                if (r.kind == 15) r.s0 = aft ? 0 : -1;
                if (r.kind == 16) r.s1 = fore ? 0 : 1;
            }
        layoutAboveDeckRooms();
    }

    // The mean x of the room's primary devices, or 0 when it has none.
    float sideOf(const Room& r) const {
        float x = 0;
        int n = 0;
        for (const Device& d : devices)
            if (d.roomKind == r.kind && d.roomIndex == r.index && d.kind == primaryDevice(r.kind))
                x += d.pos[0], ++n;
        return n ? x / float(n) : 0.0f;
    }

    // Casemate rooms (kind 11) pick their gun by index from this list. It holds the casemate
    // mounts within 1.5 m of the deck first, then every other class-2 mount in source order.
    void layoutAboveDeckRooms() {
        std::vector<const Mount*> casemates;
        for (const Mount& mt : mounts)
            if (mt.mountKind == 2 && mt.pos[1] > lines.depth - 1.5f) casemates.push_back(&mt);
        for (const Mount& mt : mounts)
            if (mt.mountKind != 2 && mt.cls == 2) casemates.push_back(&mt);
        int cabins = 0, batteries = 0;
        for (const Room& r : rooms)
            cabins += r.kind == 19, batteries += r.kind == 10;
        int cabinAt = 0, batteryAt = 0;
        for (Room& r : rooms) {
            if (belowDeckKind(r.kind)) continue;
            r.boxRoom = true;
            r.placed = true;
            // Deck rooms all start from the deck height amidships.
            const float deck = lines.deckAt(0);
            if (r.kind == 11 && std::size_t(r.index) < casemates.size()) {
                const Mount& mt = *casemates[std::size_t(r.index)];
                const float side = mt.pos[0] >= 0 ? 1.0f : -1.0f;
                // hb is the hull's half-breadth at deck height abreast the gun. The box reaches
                // from 0.2 m outside the gun (but not past the side) 3 m inboard, and is 2.4 m
                // high and 4.4 m long.
                const float hb = std::fabs(lines.pointAtY(lines.sAt(mt.pos[2]), lines.depth, 1)[0]);
                const float outer = std::min(std::fabs(mt.pos[0]) + 0.2f, hb);
                const float y0 = std::max(lines.deckAt(lines.sAt(mt.pos[2])), mt.pos[1] - 0.4f);
                r.lo = {side > 0 ? outer - 3.0f : -outer, y0, mt.pos[2] - 2.2f};
                r.hi = {side > 0 ? outer : -outer + 3.0f, y0 + 2.4f, mt.pos[2] + 2.2f};
            } else if (r.kind == 17 && forecastleHeight > 0) {
                // The forecastle and poop spaces are not boxes: roomMesh builds them over the
                // raised deck's own stations.
                r.boxRoom = false; // follows the hull: built with the forecastle
                r.s0 = forecastleFrom, r.s1 = 1;
            } else if (r.kind == 18 && poopHeight > 0) {
                r.boxRoom = false;
                r.s0 = -1, r.s1 = poopTo;
            } else {
                // Cabins and batteries share the deckhouse, fore to aft; a room with no place of its
                // own (a casemate without a gun, a forecastle without one) stands there too.
                const int n = std::max(1, cabins + batteries + 2);
                const int at = r.kind == 19   ? cabinAt++
                               : r.kind == 10 ? cabins + batteryAt++
                                              : cabins + batteries;
                const float zA = houseFrom + 1, zB = houseTo - 1;
                const float len = (zB - zA) / float(n);
                const float z1 = zB - len * float(at), z0 = z1 - len * 0.9f;
                // 40% of the house's half-width, which itself is a fraction of the beam.
                const float halfWidth = 0.4f * houseWidth * lines.beam / 2;
                r.lo = {-halfWidth, deck + 0.05f, z0};
                r.hi = {halfWidth, std::max(houseTop, deck + 1.2f) - 0.05f, z1};
            }
        }
    }

    // ------------------------------------------------ stations and calibration

    void makeStations() {
        // Stations are the sines of evenly spaced angles, so they crowd toward the ends, where the
        // lines curve most. A count of 4 gives -1, -0.707, 0, 0.707 and 1.
        const int counts[3] = {44, 24, 12};
        for (int level = 0; level < 3; ++level) {
            std::vector<float> s;
            for (int i = 0; i <= counts[level]; ++i)
                s.push_back(std::sin((-1 + 2 * float(i) / float(counts[level])) * kPi / 2));
            if (level == 0) {
                // Every bulkhead and the ends of the raised decks fall on a station.
                std::vector<float> fixed;
                for (const Room& r : rooms)
                    if (!r.boxRoom && belowDeckKind(r.kind)) fixed.push_back(r.s0), fixed.push_back(r.s1);
                if (forecastleHeight > 0) fixed.push_back(forecastleFrom);
                if (poopHeight > 0) fixed.push_back(poopTo);
                std::vector<float> merged;
                for (float v : s) {
                    bool near = false;
                    for (float f : fixed)
                        near = near || std::fabs(f - v) < 0.012f;
                    // A sine station within 0.012 of a fixed one gives way to it; the two ends -1
                    // and 1 always stay.
                    if (!near || v == -1.0f || v == 1.0f) merged.push_back(v);
                }
                for (float f : fixed)
                    merged.push_back(f);
                s = merged;
            } else {
                if (forecastleHeight > 0) s.push_back(forecastleFrom);
                if (poopHeight > 0) s.push_back(poopTo);
            }
            // After sorting, stations closer than 1e-5 collapse into one.
            std::sort(s.begin(), s.end());
            s.erase(
                std::unique(s.begin(), s.end(), [](float a, float b) { return std::fabs(a - b) < 1e-5f; }),
                s.end());
            stations[level] = s;
        }
    }

    // The end fullness that gives the wanted displacement, found on the finest hull.
    void calibrate() {
        float lo = 0.6f, hi = 14;
        for (int i = 0; i < 36; ++i) {
            const float mid = (lo + hi) / 2;
            lines.nBow = mid;
            lines.nStern = mid * 1.2f;
            const float v = volumeBelowWaterline(hullSkin(0));
            (v < targetVolume ? lo : hi) = mid;
        }
        lines.nBow = (lo + hi) / 2;
        lines.nStern = lines.nBow * 1.2f;
    }

    // The finest tree has 8 rows under water, the middle 5 and the coarsest 3.
    int levelsBelow(int level) const { return level == 0 ? 8 : level == 1 ? 5 : 3; }

    // ------------------------------------------------ visible hull

    XMeshData hullSkin(int level) {
        HullLines l = lines;
        l.below = levelsBelow(level);
        l.above = level == 2 ? 1 : 3;
        const std::vector<float>& st = stations[level];
        XMeshData m =
            meshNamed("m_hull", {textured(name + "_hull_c0.tga"), textured("deck.tga", 1, 1, 1, 4)});
        const float texTop = hullTextureTop();
        // u repeats every 16 m along the ship. v runs from 0 at the texture top to 1 at the keel.
        // With a texture top of 9 and draught 7, the waterline falls at v = 9 / 16 = 0.5625.
        auto uv = [&](V3 p) -> std::array<float, 2> {
            return {p[2] / 16.0f, (texTop - p[1]) / (texTop + lines.draught)};
        };
        const int top = l.top();
        for (int side = -1; side <= 1; side += 2) {
            for (std::size_t i = 0; i + 1 < st.size(); ++i)
                for (int k = 0; k < top; ++k) {
                    const float sA = st[i], sB = st[i + 1];
                    const V3 p[4] = {l.point(sA, k, float(side)), l.point(sB, k, float(side)),
                                     l.point(sB, k + 1, float(side)), l.point(sA, k + 1, float(side))};
                    // Smooth normals from central differences: 0.01 in station and one row up and
                    // down, clamped at the ends and at the keel and deck. The normal is flipped to
                    // point outward on this side.
                    auto normalAt = [&](float s, int kk) {
                        const float ds = 0.01f;
                        const V3 a = l.point(std::min(1.0f, s + ds), kk, float(side)),
                                 b = l.point(std::max(-1.0f, s - ds), kk, float(side));
                        const V3 c = l.point(s, std::min(top, kk + 1), float(side)),
                                 d = l.point(s, std::max(0, kk - 1), float(side));
                        V3 n = normalised(cross(sub(c, d), sub(a, b)));
                        if (n[0] * float(side) < 0) n = scale(n, -1);
                        // Along the keel line the sides meet: point the normal down.
                        if (kk == 0) n = normalised({n[0] * 0.3f, -1, 0});
                        return n;
                    };
                    const V3 n[4] = {normalAt(sA, k), normalAt(sB, k), normalAt(sB, k + 1),
                                     normalAt(sA, k + 1)};
                    unsigned v[4];
                    for (int c = 0; c < 4; ++c)
                        v[c] = m.vertex(p[c], n[c], uv(p[c]));
                    const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
                    for (const auto& t : tris) {
                        const V3 &a = p[t[0]], &b = p[t[1]], &c = p[t[2]];
                        const V3 cr = cross(sub(b, a), sub(c, a));
                        if (dot(cr, cr) < 1e-10f) continue;
                        if (a[0] == 0 && b[0] == 0 && c[0] == 0) continue; // the stem's fin, both sides
                        facing(m, v[t[0]], v[t[1]], v[t[2]], 0);
                    }
                }
        }
        // The main deck, planked along the ship.
        for (std::size_t i = 0; i + 1 < st.size(); ++i) {
            const V3 a = l.point(st[i], top, -1), b = l.point(st[i], top, 1), c = l.point(st[i + 1], top, 1),
                     d = l.point(st[i + 1], top, -1);
            const V3 up{0, 1, 0};
            unsigned va = m.vertex(a, up, {a[0] / 4, a[2] / 4}), vb = m.vertex(b, up, {b[0] / 4, b[2] / 4}),
                     vc = m.vertex(c, up, {c[0] / 4, c[2] / 4}), vd = m.vertex(d, up, {d[0] / 4, d[2] / 4});
            // At the ends, port and starboard points coincide, and the degenerate half of the
            // strip is skipped.
            auto tri = [&](unsigned x, unsigned y, unsigned z) {
                const V3 cr = cross(sub(m.positions[y], m.positions[x]), sub(m.positions[z], m.positions[x]));
                if (dot(cr, cr) > 1e-10f) facing(m, x, y, z, 1);
            };
            tri(va, vb, vc);
            tri(va, vc, vd);
        }
        return m;
    }

    // A raised deck (forecastle or poop) over stations s0..s1: the hull's deck outline carried up.
    void raisedDeck(XMeshData& m, float s0, float s1, float height, unsigned wallMaterial,
                    unsigned deckMaterial, const std::vector<float>& st) {
        std::vector<float> ss;
        for (float s : st)
            if (s >= s0 - 1e-5f && s <= s1 + 1e-5f) ss.push_back(s);
        if (ss.size() < 2) return;
        const int top = lines.top();
        auto corner = [&](int i, int side, int upper) {
            V3 p = lines.point(ss[std::size_t(i)], top, float(side));
            if (upper) p[1] += height;
            return p;
        };
        Param P = [&](int a, int b, int c) { return corner(a, b ? 1 : -1, c); };
        XMeshData tmp = meshNamed("tmp", {});
        paramBox(tmp, int(ss.size()) - 1, 1, 1, P, 0);
        // Walls take the hull paint, the top the deck planking.
        for (std::size_t f = 0; f < tmp.faces.size(); ++f) {
            const auto& face = tmp.faces[f];
            // paramBox gives all three corners the face's own normal, so the first corner stands
            // for the face.
            const V3 n = tmp.normals[face[0]];
            // Faces that point nearly straight up (normal y > 0.9) become deck, and all others
            // become walls.
            const unsigned mat = n[1] > 0.9f ? deckMaterial : wallMaterial;
            unsigned v[3];
            for (int c = 0; c < 3; ++c) {
                const V3 p = tmp.positions[face[std::size_t(c)]];
                v[c] = m.vertex(p, n,
                                mat == deckMaterial ? std::array<float, 2>{p[0] / 4, p[2] / 4}
                                                    : std::array<float, 2>{p[2] / 16, 0.1f});
            }
            m.triangle(v[0], v[1], v[2], mat);
        }
    }

    // ------------------------------------------------ superstructure and fittings

    float standingHeight(float z) const {
        const float s = lines.sAt(z);
        if (z > houseFrom && z < houseTo) return houseTop;
        if (forecastleHeight > 0 && s >= forecastleFrom) return lines.deckAt(s) + forecastleHeight;
        if (poopHeight > 0 && s <= poopTo) return lines.deckAt(s) + poopHeight;
        return lines.deckAt(s);
    }

    XMeshData superstructure(int level) {
        // Materials: 0 upperworks, 1 deck, 2 hull paint (flush sides), 3 fittings.
        XMeshData m =
            meshNamed("m_super", {textured(name + "_upper_c0.tga"), textured("deck.tga", 1, 1, 1, 4),
                                  textured(name + "_hull_c0.tga"), textured(name + "_mast_c0.tga")});
        const std::vector<float>& st = stations[level];
        if (forecastleHeight > 0) raisedDeck(m, forecastleFrom, 1, forecastleHeight, 2, 1, st);
        if (poopHeight > 0) raisedDeck(m, -1, poopTo, poopHeight, 2, 1, st);
        // The central house or battery deck, following the hull's outline.
        {
            // The house's stations are its two ends plus every level station more than 0.01 inside
            // them.
            const float s0 = lines.sAt(houseFrom), s1 = lines.sAt(houseTo);
            std::vector<float> ss{s0};
            for (float s : st)
                if (s > s0 + 0.01f && s < s1 - 0.01f) ss.push_back(s);
            ss.push_back(s1);
            const float w = houseWidth;
            // The house's width is a fraction of the hull's half-breadth. A narrower house tapers
            // within 4 m of each end: to 60% of its width at the end, full width from 4 m in. The
            // bottom sits 5 cm below the deck, so no gap shows.
            Param P = [&](int a, int b, int c) {
                const float s = ss[std::size_t(a)];
                V3 p = lines.point(s, lines.top(), b ? w : -w);
                // The house narrows to a rounded front and back within its last metres.
                const float endFrac =
                    std::min({1.0f, (lines.zAt(s) - houseFrom) / 4.0f, (houseTo - lines.zAt(s)) / 4.0f});
                if (w < 1) p[0] *= 0.6f + 0.4f * std::max(0.0f, endFrac);
                p[1] = c ? houseTop : lines.deckAt(s) - 0.05f;
                return p;
            };
            XMeshData tmp = meshNamed("tmp", {});
            paramBox(tmp, int(ss.size()) - 1, 1, 1, P, 0);
            for (const auto& face : tmp.faces) {
                const V3 n = tmp.normals[face[0]];
                // Top faces get deck planking. A full-width battery or a casing wears the hull
                // paint, any other house the upperworks texture.
                const unsigned mat = n[1] > 0.9f ? 1u : (w >= 1 || flushCasing ? 2u : 0u);
                unsigned v[3];
                for (int c = 0; c < 3; ++c) {
                    const V3 p = tmp.positions[face[std::size_t(c)]];
                    // Each material gets its own uv mapping: 4 m deck tiles, the hull's own
                    // mapping for hull paint, and otherwise 6 m along with v from the house top
                    // down to the deck.
                    v[c] = m.vertex(
                        p, n,
                        mat == 1 ? std::array<float, 2>{p[0] / 4, p[2] / 4}
                        : mat == 2
                            ? std::array<float, 2>{p[2] / 16, (hullTextureTop() - p[1]) /
                                                                  (hullTextureTop() + lines.draught)}
                            : std::array<float, 2>{p[2] / 6, (houseTop - p[1]) /
                                                                 std::max(0.5f, houseTop - lines.depth)});
                }
                m.triangle(v[0], v[1], v[2], mat);
            }
            // A second, narrower tier with the bridges on big ships.
            if (lines.lwl > 75 && level < 2) {
                // The tier ends 2 m short of the house front and is up to 14 m long (12% of lwl).
                const float fwd = houseTo - 2, len = std::min(14.0f, 0.12f * lines.lwl);
                box(m, {-0.22f * lines.beam, houseTop, fwd - len}, {0.22f * lines.beam, houseTop + 2.2f, fwd},
                    0);
            }
        }
        // Round things get 16, 10 or 6 segments as the level coarsens.
        const int seg = level == 0 ? 16 : level == 1 ? 10 : 6;
        // Bridges, platforms and houses of the technical data.
        for (const Device& d : devices) {
            const float base = lines.deckAt(lines.sAt(d.pos[2]));
            // A kind-28 device on a ship under 75 m fails isBridgePlatform and is built here as a
            // small stand instead.
            if (d.kind == 28 && !isBridgePlatform(d)) {
                // A torpedo craft's upper bridge is only a searchlight and compass stand on a post.
                box(m, {-0.8f, d.pos[1] - 0.2f, d.pos[2] - 0.8f}, {0.8f, d.pos[1], d.pos[2] + 0.8f}, 3);
                box(m, {-0.8f, d.pos[1], d.pos[2] + 0.72f}, {0.8f, d.pos[1] + 0.8f, d.pos[2] + 0.8f}, 0);
                if (level < 2)
                    column(m, {0, base, d.pos[2]}, std::max(0.5f, d.pos[1] - 0.2f - base), 0.1f, 0.1f, 1, 0,
                           6, 3);
            } else if (d.kind >= 24 && d.kind <= 30) {
                // Bridge platforms are 3.2 m deep, with a 1 m rail at the forward edge and posts
                // at 80% of the half-width. The posts are left off the coarsest level.
                const float half = bridgeHalfWidth(d);
                box(m, {-half, d.pos[1] - 0.25f, d.pos[2] - 1.6f}, {half, d.pos[1], d.pos[2] + 1.6f}, 3);
                // Railings read as a thin bulwark, and the stanchions carry it.
                box(m, {-half, d.pos[1], d.pos[2] + 1.45f}, {half, d.pos[1] + 1.0f, d.pos[2] + 1.6f}, 0);
                if (level < 2)
                    for (int side = -1; side <= 1; side += 2)
                        box(m, {float(side) * half * 0.8f - 0.15f, base, d.pos[2] - 0.15f},
                            {float(side) * half * 0.8f + 0.15f, d.pos[1] - 0.25f, d.pos[2] + 0.15f}, 3);
            } else if (d.kind == 32) {
                const float h = std::max(1.5f, d.pos[1] - base + 1.5f);
                box(m, {-0.16f * lines.beam, base, d.pos[2] - 2.5f},
                    {0.16f * lines.beam, base + h, d.pos[2] + 2.5f}, 0);
            }
        }
        // Conning tower before the fore bridge.
        if (level < 2) {
            // The last kind-24 or kind-25 device in the list sets the bridge's place. Without one,
            // the house front and 2 m over its top are used. The tower stands 2.5 m forward of the
            // bridge and reaches to 0.3 m below it, at least 1.5 m high.
            float zBridge = houseTo, yBridge = houseTop + 2;
            for (const Device& d : devices)
                if (d.kind == 25 || d.kind == 24) zBridge = d.pos[2], yBridge = d.pos[1];
            const float base = lines.deckAt(lines.sAt(zBridge + 2.5f));
            column(m, {0, base, zBridge + 2.5f}, std::max(1.5f, yBridge - base - 0.3f),
                   1.6f * scaleFactor + 0.4f, 1.9f * scaleFactor + 0.4f, 1, 0, seg, 3);
        }
        // Barbettes under the turrets and sponsons at the casemates.
        for (const Mount& mt : mounts) {
            // A barbette is built only where the turret stands more than 0.3 m above its deck. It
            // reaches 5 cm below that deck.
            const float deck = standingHeight(mt.pos[2]);
            if (mt.mountKind == 3 && mt.pos[1] > deck + 0.3f) {
                const float r = barbetteRadius(mt);
                column(m, {mt.pos[0], deck - 0.05f, mt.pos[2]}, mt.pos[1] - deck + 0.05f, r, r, 1, 0, seg, 0);
            }
            if (mt.mountKind == 2) {
                const float side = mt.pos[0] >= 0 ? 1.0f : -1.0f;
                // The sponson's inboard edge is 2 m inside the hull side and its outboard edge 0.5
                // m beyond it. The side is measured at the gun's height, capped at the deck.
                const float hb =
                    std::fabs(lines.pointAtY(lines.sAt(mt.pos[2]), std::min(mt.pos[1], lines.depth), 1)[0]);
                const float x0 = side > 0 ? hb - 2.0f : -hb - 0.5f, x1 = side > 0 ? hb + 0.5f : -hb + 2.0f;
                box(m, {x0, mt.pos[1] - 0.4f, mt.pos[2] - 2.2f}, {x1, mt.pos[1] + 2.0f, mt.pos[2] + 2.2f}, 0);
            }
        }
        // Ventilator cowls in pairs beside the funnels, and boat skids, give the waist its clutter.
        if (level < 2)
            for (const Device& d : devices)
                if (d.kind == 21) {
                    // For each funnel, a pair of cowls stands at ±0.22 beam, aft of the funnel by
                    // 2.2 m x scaleFactor + 1.
                    const float base = standingHeight(d.pos[2]);
                    for (int side = -1; side <= 1; side += 2) {
                        const V3 at{float(side) * 0.22f * lines.beam, base,
                                    d.pos[2] - 2.2f * scaleFactor - 1};
                        column(m, at, 2.6f * scaleFactor + 0.8f, 0.35f * scaleFactor + 0.1f,
                               0.35f * scaleFactor + 0.1f, 1, 0, 8, 0);
                        box(m, add(at, {-0.5f * scaleFactor - 0.15f, 2.6f * scaleFactor + 0.8f, -0.2f}),
                            add(at, {0.5f * scaleFactor + 0.15f, 3.4f * scaleFactor + 1.1f,
                                     0.8f * scaleFactor + 0.3f}),
                            0);
                    }
                }
        // Ensign staff at the stern and jack staff at the bow.
        {
            // Both staffs stand on the centre line, on the raised deck's height when there is one
            // and 0.5 m in from the end.
            const V3 stern = lines.point(-1, lines.top(), 0), bow = lines.point(1, lines.top(), 0);
            column(m, add(stern, {0, poopHeight, 0.5f}), 3 + 3 * scaleFactor, 0.08f, 0.08f, 0.7f, 0, 6, 3);
            column(m, add(bow, {0, forecastleHeight, -0.5f}), 2 + 2 * scaleFactor, 0.06f, 0.06f, 0.7f, 0, 6,
                   3);
        }
        return m;
    }

    // Bridges and platforms with wings a man stands on; a torpedo craft's upper bridge is not one.
    bool isBridgePlatform(const Device& d) const {
        return d.kind >= 24 && d.kind <= 30 && !(d.kind == 28 && lines.lwl < 75);
    }
    float bridgeHalfWidth(const Device& d) const { return (d.kind == 29 ? 0.25f : 0.42f) * lines.beam; }

    // The height above the waterline of the hull texture's top row (its bottom row is at the keel).
    float hullTextureTop() const {
        return lines.depth + std::max(lines.sheerBow, lines.sheerStern) + forecastleHeight + 0.5f;
    }

    // A 305 calibre gives a radius of 5.2, and 150 gives 2.56. Calibres below 100 count as 100,
    // which gives 1.7, raised to the 2.0 floor.
    float barbetteRadius(const Mount& mt) const {
        const float c = std::max(mt.calibre, 100.0f);
        return std::clamp(c / 305.0f * 5.2f, 2.0f, 6.0f);
    }

    // The model's diameter comes first, then the device's value, then 2.5. The last two are never
    // below 0.8.
    float funnelDiameterOf(const Device& d) const {
        return funnelDiameter > 0 ? funnelDiameter : std::max(0.8f, d.value > 0 ? d.value : 2.5f);
    }

    // Two rings of the funnel's oval section, the top at height h and the bottom at 0. Each is
    // shifted along z by lean x y, so the top lies aft. At an 8 degree rake the lean is -0.14 per
    // metre.
    XMeshData funnelMesh(const Device& d, int level, float base) const {
        XMeshData m = meshNamed("m_funnel" + std::to_string(d.index), {textured(name + "_funnel_c0.tga")});
        const float dia = funnelDiameterOf(d), h = std::max(2.0f, funnelTop - base);
        const float lean = -std::tan(funnelRake * kPi / 180);
        const int seg = level == 0 ? 16 : level == 1 ? 10 : 6;
        // v runs from 0 at the top down the casing, so the texture's black top sits at the cap.
        std::vector<std::vector<V3>> rings;
        for (int r = 0; r < 2; ++r) {
            const float y = r ? 0 : h;
            std::vector<V3> ring;
            for (int i = 0; i < seg; ++i) {
                const float t = 2 * kPi * float(i) / float(seg);
                ring.push_back({dia / 2 * std::sin(t), y, lean * y + dia / 2 * funnelOval * std::cos(t)});
            }
            rings.push_back(ring);
        }
        loft(m, rings, 0, 1.0f / h);
        // The casing at the foot.
        const std::size_t casingFrom = m.uvs.size();
        column(m, {0, 0, 0}, std::min(1.5f, h * 0.15f), dia * 0.62f, dia * 0.62f * funnelOval, 1, 0, seg, 0,
               0.0f);
        for (std::size_t v = casingFrom; v < m.uvs.size(); ++v)
            m.uvs[v][1] = 0.8f; // the casing wears the funnel's colour, not its black top
        return m;
    }

    // A model mast height counts from the deck and is at least 3 m. Otherwise the device value, or
    // 22% of lwl, is used, at least 4 m.
    float mastHeightOf(const Device& d, float base) const {
        if (mastTop > 0) return std::max(3.0f, mastTop - base);
        return std::max(4.0f, d.value > 0 ? d.value : 0.22f * lines.lwl);
    }

    // A mast's shape above its deck: the lower mast, the fighting tops on it and the topmast over it.
    struct MastShape {
        float height = 0, lean = 0, lowerRadius = 0, lowerHeight = 0, topRadius = 0;
        bool military = false;
        // The height of fighting top t of n (the uppermost near the lower masthead).
        float topAt(int t, int n) const { return lowerHeight * (t + 1 == n ? 0.97f : 0.7f); }
    };

    // Masts with fighting tops on ships over 60 m are thicker and have a shorter lower mast. With
    // scaleFactor 1: radius 0.95 and 62% of the height, against 0.33 and 70%.
    MastShape mastShapeOf(const Device& d, float base) const {
        MastShape s;
        s.height = mastHeightOf(d, base);
        s.lean = -std::tan(mastRake * kPi / 180);
        s.military = mastTops > 0 && lines.lwl > 60;
        s.lowerRadius = s.military ? 0.75f * scaleFactor + 0.2f : 0.25f * scaleFactor + 0.08f;
        s.lowerHeight = s.height * (s.military ? 0.62f : 0.7f);
        s.topRadius = 1.4f * scaleFactor + 0.6f;
        return s;
    }

    XMeshData mastMesh(const Device& d, int level, float base) const {
        XMeshData m = meshNamed("m_mast" + std::to_string(d.index), {textured(name + "_mast_c0.tga")});
        const MastShape s = mastShapeOf(d, base);
        const float h = s.height, lean = s.lean, lowerR = s.lowerRadius, lowerH = s.lowerHeight;
        const int seg = level == 0 ? 10 : level == 1 ? 6 : 4;
        column(m, {0, 0, 0}, lowerH, lowerR, lowerR, s.military ? 0.8f : 0.85f, lean, seg, 0, 0.02f);
        const V3 topAt{0, lowerH, lean * lowerH};
        column(m, topAt, h - lowerH, lowerR * 0.4f, lowerR * 0.4f, 0.4f, lean, seg, 0, 0.02f);
        for (int t = 0; t < mastTops; ++t) {
            // Fighting tops: a round platform with its rail.
            const float y = s.topAt(t, mastTops), r = s.topRadius;
            column(m, {0, y - 0.9f, lean * y}, 1.1f, r * 0.75f, r * 0.75f, 1.3f, 0, seg, 0, 0.02f);
        }
        // Yards.
        const float yardY = lowerH + (h - lowerH) * 0.3f, span = 0.5f * lines.beam + 2;
        box(m, {-span / 2, yardY, lean * yardY - 0.1f}, {span / 2, yardY + 0.2f, lean * yardY + 0.1f}, 0);
        if (level == 0)
            box(m, {-span / 3, lowerH * 0.85f, lean * lowerH * 0.85f - 0.1f},
                {span / 3, lowerH * 0.85f + 0.2f, lean * lowerH * 0.85f + 0.1f}, 0);
        return m;
    }

    // The radius is half the device's diameter (3 by default), at least 0.5. Each blade is two
    // quads over the same corners with opposite windings and normals ±z, so it shows from both
    // sides.
    XMeshData screwMesh(const Device& d, int level) const {
        XMeshData m = meshNamed("m_screw" + std::to_string(d.index),
                                {textured(name + "_mast_c0.tga", 0.7f, 0.55f, 0.3f)});
        const float r = std::max(0.5f, (d.value > 0 ? d.value : 3.0f) / 2);
        column(m, {0, 0, -0.4f}, 0.01f, 0.3f * r, 0.3f * r, 1, 0, 8, 0);
        lathe(m, {{-0.5f, 0.0f}, {-0.45f, 0.25f * r}, {0.45f, 0.25f * r}, {0.6f, 0.0f}}, level == 2 ? 6 : 10,
              0);
        const int blades = 3;
        for (int b = 0; b < blades; ++b) {
            const float a = 2 * kPi * float(b) / float(blades);
            const V3 dir{std::cos(a), std::sin(a), 0};
            const V3 side{-dir[1], dir[0], 0};
            const V3 root = scale(dir, 0.2f * r), tip = scale(dir, r);
            quad(m, add(root, scale(side, 0.2f * r)), add(tip, scale(side, 0.25f * r)),
                 add(tip, scale(side, -0.1f * r)), add(root, scale(side, -0.2f * r)), {0, 0, 1}, 0);
            quad(m, add(root, scale(side, -0.2f * r)), add(tip, scale(side, -0.1f * r)),
                 add(tip, scale(side, 0.25f * r)), add(root, scale(side, 0.2f * r)), {0, 0, -1}, 0);
        }
        return m;
    }

    // The z of the sternpost at the rudder's height: the hull's aft end below water.
    float rudderPost(const Device& d) const { return lines.pointAtY(-1, std::min(0.0f, d.pos[1]), 0)[2]; }

    // The blade area defaults to 1.5% of lwl x draught. Its height is sqrt(1.5 area), at most 0.9
    // of the draught, and its length is area / height. For 100 m and 7 m draught: area 10.5,
    // height 3.97, length 2.65.
    XMeshData rudderMesh(const Device& d) const {
        XMeshData m = meshNamed("m_rudder" + std::to_string(d.index), {textured(name + "_hull_c0.tga")});
        const float area = d.value > 0 ? d.value : 0.015f * lines.lwl * lines.draught;
        const float h = std::min(lines.draught * 0.9f, std::sqrt(area * 1.5f)), w = area / h;
        // The blade hangs on the sternpost, wherever the post's place in the data falls.
        const float post = rudderPost(d) - d.pos[2];
        box(m, {-0.15f, -h / 2, post - w}, {0.15f, h / 2, post + 0.05f}, 0);
        // The hull texture as the skin maps it, so the blade wears the bottom paint and not the topsides.
        const float texTop = hullTextureTop();
        // The uvs are rebuilt in ship space with hullSkin's mapping, so the blade takes the same
        // rows of the texture as the skin at its height.
        for (std::size_t v = 0; v < m.uvs.size(); ++v) {
            const V3 p = add(m.positions[v], d.pos);
            m.uvs[v] = {p[2] / 16.0f, (texTop - p[1]) / (texTop + lines.draught)};
        }
        return m;
    }

    // ------------------------------------------------ state meshes

    XMeshData roomMesh(const Room& r) const {
        XMeshData m = meshNamed("m_room", {textured("state_fld.tga")});
        if (r.boxRoom) {
            box(m, r.lo, r.hi, 0);
            return m;
        }
        // Like raisedDeck, but 5 cm inside the deck and the top, and with even corners.
        if (r.kind == 17 || r.kind == 18) {
            // The raised deck's own space.
            const float s0 = r.kind == 17 ? forecastleFrom : -1, s1 = r.kind == 17 ? 1 : poopTo;
            const float height = r.kind == 17 ? forecastleHeight : poopHeight;
            std::vector<float> ss;
            for (float s : stations[0])
                if (s >= s0 - 1e-5f && s <= s1 + 1e-5f) ss.push_back(s);
            Param P = [&](int a, int b, int c) {
                V3 p = lines.point(ss[std::size_t(a)], lines.top(), b ? 1.0f : -1.0f);
                p[1] += c ? height - 0.05f : 0.05f;
                return p;
            };
            paramBox(m, int(ss.size()) - 1, 1, 1, P, 0, true);
            return m;
        }
        std::vector<float> ss;
        for (float s : stations[0])
            if (s >= r.s0 - 1e-5f && s <= r.s1 + 1e-5f) ss.push_back(s);
        // The room's grid is its stations by its two across fractions by its rows k0..k1 of the
        // builder's lines.
        Param P = [&](int a, int b, int c) {
            return lines.point(ss[std::size_t(a)], r.k0 + c, b ? r.u1 : r.u0);
        };
        paramBox(m, int(ss.size()) - 1, 1, r.k1 - r.k0, P, 0, true);
        return m;
    }

    // The first match; layoutRooms has already refused duplicate kind and index pairs.
    const Room* roomOf(int kind, int index) const {
        for (const Room& r : rooms)
            if (r.kind == kind && r.index == index) return &r;
        return nullptr;
    }

    // The room's extent in ship space, for keeping its machinery inside.
    void roomBounds(const Room& r, V3& lo, V3& hi) const {
        if (r.boxRoom) {
            lo = r.lo, hi = r.hi;
            return;
        }
        lo = {1e9f, 1e9f, 1e9f};
        hi = {-1e9f, -1e9f, -1e9f};
        const float ss[2] = {r.s0, r.s1};
        for (float s : ss)
            for (int k = std::max(r.k0, 1); k <= r.k1; ++k)
                for (float u : {r.u0, r.u1}) {
                    const V3 p = lines.point(s, k, u);
                    for (int a = 0; a < 3; ++a)
                        lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
                }
        // The hull narrows to the keel; keep to its fuller upper part.
        lo[1] = std::max(lo[1], -lines.draught * 0.8f);
    }

    // The size of each device kind's object box, scaled with the beam. Screws and rudders take
    // their size from the device's value, as their meshes do.
    V3 objectSize(const Device& d) const {
        const float s = scaleFactor;
        switch (d.kind) {
        case 2:
            return {3.0f * s, 3.0f * s, 3.0f * s};
        case 3:
            return {4.0f * s, 4.5f * s, 7.0f * s};
        case 4: {
            const float r = std::max(0.5f, d.value > 0 ? d.value : 3.0f);
            return {r, r, 0.6f};
        }
        case 5:
            return {1.4f * s, 1.4f * s, 1.6f * s};
        case 6:
            return {1.8f * s, 1.6f * s, 2.0f * s};
        case 7: {
            const float area = d.value > 0 ? d.value : 0.015f * lines.lwl * lines.draught;
            const float h = std::min(lines.draught * 0.9f, std::sqrt(area * 1.5f));
            return {0.3f, h, area / h};
        }
        case 12:
            return {2.0f * s, 1.6f * s, 2.0f * s};
        case 14:
        case 22:
            return {1.0f * s, 1.2f * s, 1.0f * s};
        case 33:
            return {1.8f * s, 1.8f * s, 2.6f * s};
        case 17:
            return {0.3f, 3.0f * s, 0.3f};
        default:
            return {1.0f * s, 1.0f * s, 1.0f * s};
        }
    }

    // Where a device's object box stands: its technical-data place, kept within its room.
    V3 objectCentre(const Device& d, V3 size) const {
        V3 c = d.pos;
        // The rudder's box covers its blade, which hangs aft of the sternpost.
        if (d.kind == 7) c[2] = rudderPost(d) - size[2] / 2;
        // Screws and rudders stand outside the hull and are not held inside a room.
        const Room* r = d.roomKind >= 0 && d.roomKind < 20 ? roomOf(d.roomKind, d.roomIndex) : nullptr;
        if (r && d.kind != 4 && d.kind != 7) {
            V3 lo, hi;
            roomBounds(*r, lo, hi);
            for (int a = 0; a < 3; ++a) {
                const float m0 = lo[a] + size[a] / 2, m1 = hi[a] - size[a] / 2;
                c[a] = m0 <= m1 ? std::clamp(c[a], m0, m1) : (lo[a] + hi[a]) / 2;
            }
        }
        return c;
    }

    // Structure kinds whose object is a wall: house, bridges and raised decks at their own places.
    V3 wallSize(const Device& d) const {
        switch (d.kind) {
        case 20:
            return {1.6f * scaleFactor + 0.4f, 6.0f, 1.6f * scaleFactor + 0.4f};
        case 21: {
            const float dia = funnelDiameterOf(d);
            return {dia, std::max(2.0f, funnelTop - standingHeight(d.pos[2])), dia * funnelOval};
        }
        case 32:
            return {0.32f * lines.beam, 2.5f, 5.0f};
        case 36:
        case 37:
            return {0.8f * lines.beam, std::max(1.0f, forecastleHeight), 0.1f * lines.lwl};
        default:
            return {0.8f * lines.beam, 1.0f, 3.2f};
        }
    }

    // ------------------------------------------------ armour

    int armourSerial = 0;

    // A plate with no thickness, or whose shape built no faces, adds nothing. Frames are named
    // ARM_, then the part number, then a serial that counts up over the builder's life.
    void addArmourPlate(std::vector<XFrameData>& out, int part, const std::string& make, float mm,
                        const std::function<void(XMeshData&)>& shapeFn) {
        if (mm <= 0) return;
        XMeshData m = meshNamed("m_armour", {armourMaterial(armourClass(make), mm)});
        shapeFn(m);
        if (m.faces.empty()) return;
        out.push_back(
            meshFrame("ARM_" + std::to_string(part) + "_" + std::to_string(armourSerial++), std::move(m)));
    }

    // A plate on the hull side between stations s0..s1 and heights y0..y1, t metres thick.
    void sidePlate(XMeshData& m, float s0, float s1, float y0, float y1, float t, int side) const {
        std::vector<float> ss{s0};
        for (float s : stations[0])
            if (s > s0 + 0.005f && s < s1 - 0.005f) ss.push_back(s);
        ss.push_back(s1);
        const int ny = 3;
        Param P = [&](int a, int b, int c) {
            const float y = y0 + (y1 - y0) * float(c) / float(ny);
            V3 p = lines.pointAtY(ss[std::size_t(a)], std::min(y, lines.deckAt(ss[std::size_t(a)])),
                                  float(side));
            p[0] += float(side) * (b ? t : 0.0f);
            return p;
        };
        paramBox(m, int(ss.size()) - 1, 1, ny, P, 0);
    }

    // Either a single number, or an array read at `which` clamped to its last element. [229, 102]
    // gives 102 for 1, [229] gives 229 for 1, and anything else gives 0.
    float thicknessOf(const json& v, int which) const {
        if (v.is_number()) return v.get<float>();
        if (v.is_array() && !v.empty())
            return v.at(std::min<std::size_t>(std::size_t(which), v.size() - 1)).get<float>();
        return 0;
    }

    std::vector<XFrameData> armour() {
        std::vector<XFrameData> out;
        const json a = src.value("armour", json::object());
        const std::string make = a.value("make", std::string("none"));
        if (make == "none") return out;
        // The citadel runs between the outermost main turrets, or over the middle half of the ship.
        float zF = 0.25f * lines.lwl, zA = -0.25f * lines.lwl;
        for (const Mount& mt : mounts)
            if (mt.cls == 0 && mt.mountKind == 3) zF = std::max(zF, mt.pos[2]), zA = std::min(zA, mt.pos[2]);
        const float sF = std::min(0.9f, lines.sAt(zF) + 0.06f), sA = std::max(-0.9f, lines.sAt(zA) - 0.06f);
        // Thicknesses are in millimetres and the geometry in metres.
        const float mm = 0.001f;
        if (a.contains("belt")) {
            const float main = thicknessOf(a.at("belt"), 0), ends = thicknessOf(a.at("belt"), 1);
            // The belt runs from 1.6 m below the waterline, or 30% of the draught if less, to 0.9
            // m above it. Only the array form of "belt" gives end plates, which run from the
            // citadel to 0.97.
            const float depthBelow = std::min(1.6f, lines.draught * 0.3f);
            for (int side = -1; side <= 1; side += 2) {
                addArmourPlate(out, 1, make, main, [&](XMeshData& m) {
                    sidePlate(m, sA, sF, -depthBelow, 0.9f, main * mm, side);
                });
                if (a.at("belt").is_array() && ends > 0) {
                    addArmourPlate(out, 1, make, ends, [&](XMeshData& m) {
                        sidePlate(m, sF, 0.97f, -depthBelow, 0.9f, ends * mm, side);
                    });
                    addArmourPlate(out, 1, make, ends, [&](XMeshData& m) {
                        sidePlate(m, -0.97f, sA, -depthBelow, 0.9f, ends * mm, side);
                    });
                }
            }
        }
        for (const char* key : {"upperBelt", "citadel"})
            if (a.contains(key)) {
                const float t = thicknessOf(a.at(key), 0);
                for (int side = -1; side <= 1; side += 2)
                    addArmourPlate(out, 1, make, t, [&](XMeshData& m) {
                        // Both keys put plates over 80% of the citadel, from 0.9 m up to the deck
                        // or 3.2 m, whichever is lower.
                        sidePlate(m, sA * 0.8f, sF * 0.8f, 0.9f, std::min(lines.depth, 3.2f), t * mm, side);
                    });
            }
        if (a.contains("deck")) {
            // Over a belt the deck armour lies at 0.9 m across the citadel. Without one it lies at
            // 0.1 m over 95% of the length. It is at least 2 cm thick and spans 98% of the
            // breadth.
            const float flat = thicknessOf(a.at("deck"), 0);
            const bool belted = a.contains("belt");
            const float s0 = belted ? sA : -0.95f, s1 = belted ? sF : 0.95f;
            addArmourPlate(out, 1, make, flat, [&](XMeshData& m) {
                std::vector<float> ss{s0};
                for (float s : stations[0])
                    if (s > s0 + 0.005f && s < s1 - 0.005f) ss.push_back(s);
                ss.push_back(s1);
                const float y = belted ? 0.9f : 0.1f, t = std::max(0.02f, flat * mm);
                Param P = [&](int i, int b, int c) {
                    V3 p = lines.pointAtY(ss[std::size_t(i)], y, b ? 0.98f : -0.98f);
                    p[1] = y + (c ? t : 0.0f);
                    return p;
                };
                paramBox(m, int(ss.size()) - 1, 1, 1, P, 0);
            });
        }
        // A bulkhead closes each end of the citadel, from 1.5 m below water to 0.9 m above and
        // across 95% of the breadth, with its thickness laid forward along z.
        if (a.contains("bulkheads")) {
            const float t = thicknessOf(a.at("bulkheads"), 0);
            for (float s : {sF, sA})
                addArmourPlate(out, 1, make, t, [&](XMeshData& m) {
                    Param P = [&](int i, int b, int c) {
                        V3 p = lines.pointAtY(s, c ? 0.9f : -1.5f, i ? 0.95f : -0.95f);
                        p[2] += b ? t * mm : 0.0f;
                        return p;
                    };
                    paramBox(m, 1, 1, 1, P, 0);
                });
        }
        // Missing keys read as null and give 0. A main turret takes the barbette figure, or the
        // turret figure when there is none. Other turrets are armoured only by "secondaryTurrets".
        const float ring = thicknessOf(a.value("barbettes", json()), 0),
                    turret = thicknessOf(a.value("turrets", json()), 0);
        const float secondary = thicknessOf(a.value("secondaryTurrets", json()), 0);
        for (const Mount& mt : mounts) {
            if (mt.mountKind != 3) continue;
            const float t = mt.cls == 0 ? (ring > 0 ? ring : turret) : (secondary > 0 ? secondary : 0);
            const float deck = standingHeight(mt.pos[2]);
            const float r = barbetteRadius(mt) * (mt.cls == 0 ? 1.0f : 0.6f);
            // The ring starts 0.5 m below the lower of deck and mount. It stops at the mount when
            // barbettes are given, and rises 2.6 m above it otherwise, standing for the gunhouse.
            const float y0 = std::min(deck, mt.pos[1]) - 0.5f, y1 = mt.pos[1] + (ring > 0 ? 0.0f : 2.6f);
            addArmourPlate(out, 8, make, t, [&](XMeshData& m) {
                const int seg = 16;
                Param P = [&](int i, int b, int c) {
                    const float ang = 2 * kPi * float(i) / float(seg), rr = r + (b ? t * mm : 0.0f);
                    return V3{mt.pos[0] + rr * std::sin(ang), c ? y1 : y0, mt.pos[2] + rr * std::cos(ang)};
                };
                paramBox(m, seg, 1, 1, P, 0);
            });
        }
        if (a.contains("casemates")) {
            const float t = thicknessOf(a.at("casemates"), 0);
            for (const Mount& mt : mounts)
                if (mt.mountKind == 2 && mt.pos[1] > lines.depth - 1.5f) {
                    const float side = mt.pos[0] >= 0 ? 1.0f : -1.0f;
                    const float hb = std::fabs(
                        lines.pointAtY(lines.sAt(mt.pos[2]), std::min(mt.pos[1], lines.depth), 1)[0]);
                    // The plate stands 0.5 m outside the hull side abreast the gun, thickening
                    // outward.
                    const float x = side * (hb + 0.5f);
                    addArmourPlate(out, 8, make, t, [&](XMeshData& m) {
                        box(m, {std::min(x, x + side * t * mm), mt.pos[1] - 0.4f, mt.pos[2] - 2.2f},
                            {std::max(x, x + side * t * mm), mt.pos[1] + 2.0f, mt.pos[2] + 2.2f}, 0);
                    });
                }
        }
        if (a.contains("conningTower")) {
            const float t = thicknessOf(a.at("conningTower"), 0);
            float zBridge = houseTo, yBridge = houseTop + 2;
            for (const Device& d : devices)
                if (d.kind == 25 || d.kind == 24) zBridge = d.pos[2], yBridge = d.pos[1];
            const float base = lines.deckAt(lines.sAt(zBridge + 2.5f));
            // These are the same radii the superstructure gives the conning tower, so the plate
            // rings its mesh.
            const float rx = 1.6f * scaleFactor + 0.4f, rz = 1.9f * scaleFactor + 0.4f;
            addArmourPlate(out, 32, make, t, [&](XMeshData& m) {
                const int seg = 12;
                Param P = [&](int i, int b, int c) {
                    const float ang = 2 * kPi * float(i) / float(seg), g = b ? t * mm : 0.0f;
                    return V3{(rx + g) * std::sin(ang), c ? std::max(base + 1.5f, yBridge - 0.3f) : base,
                              zBridge + 2.5f + (rz + g) * std::cos(ang)};
                };
                paramBox(m, seg, 1, 1, P, 0);
            });
        }
        return out;
    }

    // ------------------------------------------------ the trees

    static std::string num(int v) { return std::to_string(v); }

    // A control point. It carries a small marker mesh: the model builder passes over frames with neither
    // mesh nor children, and drops the mesh of a point once it knows it for one.
    XFrameData point(const std::string& code, int index, V3 at, float yaw = 0) const {
        XFrameData f = frame("XYZ_" + code + "_" + num(index));
        yawAndTranslate(f, yaw, at);
        f.meshes.push_back(pointMarker());
        return f;
    }

    // The highest fore bridge's starboard wing at its forward rail, a man's eye over the platform: the foremast
    // on the centre line stands out of the view ahead.
    V3 bridgeLookout() const {
        const Device* bridge = nullptr;
        for (const Device& d : devices)
            if ((d.kind == 24 || d.kind == 25 || d.kind == 28) && isBridgePlatform(d) &&
                (!bridge || d.pos[1] > bridge->pos[1]))
                bridge = &d;
        if (!bridge) return {0.3f * lines.beam, houseTop + kEyeHeight, houseTo};
        return {0.8f * bridgeHalfWidth(*bridge), bridge->pos[1] + kEyeHeight, bridge->pos[2] + 1.2f};
    }

    // The foremost mast's uppermost top at its forward rail, a man's eye over the platform; on a mast without
    // a top, a lookout's perch just before the lower masthead. The mast and its yards stand behind the eye.
    V3 foretopLookout(const V3& bridge) const {
        const Device* mast = nullptr;
        for (const Device& d : devices)
            if (d.kind == 20 && (!mast || d.pos[2] > mast->pos[2])) mast = &d;
        if (!mast) return {bridge[0], std::max(bridge[1], funnelTop) + 4, bridge[2]};
        const float base = standingHeight(mast->pos[2]);
        const MastShape s = mastShapeOf(*mast, base);
        if (mastTops > 0) {
            const float y = s.topAt(mastTops - 1, mastTops);
            // The top's platform is 0.2 m over y and flares to 0.975 of its radius at the rail.
            return {mast->pos[0], base + y + 0.2f + kEyeHeight, mast->pos[2] + s.lean * y + 0.975f * s.topRadius - 0.3f};
        }
        // A mast without tops gets the perch at 97% of the lower mast, just before its radius plus
        // 0.6 m. No eye height is added here.
        const float y = 0.97f * s.lowerHeight;
        return {mast->pos[0], base + y, mast->pos[2] + s.lean * y + s.lowerRadius + 0.6f};
    }

    // A man's eye over the quarterdeck (end -1) or the forecastle head (1), out toward the starboard side from
    // the ensign or jack staff on the centre line, so that the staff stands aside of the middle of the view.
    V3 endLookout(int end, float raised) const {
        const float z = lines.point(float(end), lines.top(), 0)[2] - float(end) * 4;
        return {0.7f * halfBreadthAt(z), lines.deckAt(lines.sAt(z)) + raised + 2.0f, z};
    }

    // The half-breadth at the deck, with the station clamped to the hull's length.
    float halfBreadthAt(float z) const {
        return std::fabs(lines.point(std::clamp(lines.sAt(z), -1.0f, 1.0f), lines.top(), 1)[0]);
    }

    // Each level's tree starts with the skin and the superstructure, then the visual funnels,
    // masts, screws and rudders. The coarser levels stop there.
    XFrameData buildLevel(int level) {
        XFrameData root = frame(level == 0 ? "HULL" : level == 1 ? "HULLM" : "HULLF");
        // Hull and superstructure are visual frames, so shell holes are cut from them; part kind 0 is no
        // device's key, so no part's damage or hiding reaches them.
        root.children.push_back(meshFrame("MO_0_0", hullSkin(level)));
        root.children.push_back(meshFrame("MO_0_1", superstructure(level)));
        // Funnels, masts, screws and rudders: visual frames in every tree, which the damage code hides.
        int flagCount = 0;
        for (const Device& d : devices) {
            if (d.kind == 21) {
                const float base = standingHeight(d.pos[2]);
                XFrameData visual = meshFrame("MO_21_" + num(d.index), funnelMesh(d, level, base),
                                              {d.pos[0], base, d.pos[2]});
                root.children.push_back(std::move(visual));
            } else if (d.kind == 20 && level != 0) {
                const float base = standingHeight(d.pos[2]);
                root.children.push_back(
                    meshFrame("MO_20_" + num(d.index), mastMesh(d, level, base), {d.pos[0], base, d.pos[2]}));
            } else if (d.kind == 4) {
                root.children.push_back(meshFrame("MO_4_" + num(d.index), screwMesh(d, level), d.pos));
            } else if (d.kind == 7) {
                root.children.push_back(meshFrame("MO_7_" + num(d.index), rudderMesh(d), d.pos));
            }
        }
        if (level != 0) return root;

        // Rooms, one per compartment of the technical data.
        for (const Room& r : rooms)
            root.children.push_back(meshFrame("BXR_" + num(r.kind) + "_" + num(r.index), roomMesh(r)));
        for (XFrameData& plate : armour())
            root.children.push_back(std::move(plate));

        // Devices: objects for the ship's own parts, positions for the separate visuals.
        static const std::map<int, const char*> positionCodes = {
            {15, "DW"}, {16, "RF"}, {18, "LB"}, {19, "LS"}, {23, "SL"}, {34, "ET"}, {35, "CP"}};
        for (const Device& d : devices) {
            auto code = positionCodes.find(d.kind);
            if (code != positionCodes.end()) {
                // The visual takes the frame's matrix: its yaw comes from the technical data's angles.
                root.children.push_back(point(code->second, d.index, d.pos, -d.angles[1] * kPi / 180));
                continue;
            }
            if (d.kind == 13) continue; // coal bunkers are their rooms
            // Wall kinds take wallSize and their own places. The other devices get an objectSize
            // box, held within their room.
            const bool wallKind = d.kind == 1 || d.kind == 20 || d.kind == 21 ||
                                  (d.kind >= 24 && d.kind <= 32) || d.kind == 36 || d.kind == 37;
            V3 size = wallKind ? wallSize(d) : objectSize(d);
            V3 centre = d.pos;
            // Funnels and masts are centred half their height over their standing deck.
            if (d.kind == 21 || d.kind == 20) {
                centre = {d.pos[0], standingHeight(d.pos[2]) + size[1] / 2, d.pos[2]};
            } else if (d.kind == 36) {
                // Centred between station max(forecastleFrom, 0.6) and the bow, resting on the
                // deck where the forecastle starts.
                centre = {0, lines.deckAt(forecastleFrom) + size[1] / 2,
                          lines.zAt((std::max(forecastleFrom, 0.6f) + 1) / 2)};
            } else if (!wallKind) {
                centre = objectCentre(d, size);
            }
            XMeshData box0 = meshNamed("m_obj", {textured("state_bbx.tga")});
            box(box0, scale(size, -0.5f), scale(size, 0.5f), 0);
            root.children.push_back(
                meshFrame("BXO_" + num(d.kind) + "_" + num(d.index), std::move(box0), centre));
            if (d.kind == 21) {
                const float base = standingHeight(d.pos[2]);
                const float h = std::max(2.0f, funnelTop - base);
                // Children of the system frame are placed relative to the funnel's foot, so the
                // smoke point moves aft by the rake as it rises.
                XFrameData system = frame("BXS_4_" + num(d.index));
                translate(system, {d.pos[0], base, d.pos[2]});
                // The smoke leaves at the funnel's raked top.
                system.children.push_back(
                    point("FS", d.index, {0, h, -std::tan(funnelRake * kPi / 180) * h}));
                root.children.push_back(std::move(system));
            } else if (d.kind == 20) {
                const float base = standingHeight(d.pos[2]);
                // The mast system carries the mast, so the builder keeps the frame (it passes over frames
                // with neither mesh nor children).
                XFrameData system = frame("BXS_5_" + num(d.index));
                translate(system, {d.pos[0], base, d.pos[2]});
                system.children.push_back(meshFrame("MO_20_" + num(d.index), mastMesh(d, 0, base)));
                root.children.push_back(std::move(system));
                // Masts carry flag points FL 1 to FL 5 in device order, 0.6 m under the masthead
                // and shifted aft by the rake. FL 0 is the stern staff's.
                if (flagCount < 5) {
                    const float h = mastHeightOf(d, base);
                    root.children.push_back(
                        point("FL", 1 + flagCount++,
                              {d.pos[0], base + h - 0.6f, d.pos[2] - std::tan(mastRake * kPi / 180) * h}));
                }
            } else if (d.kind == 4) {
                root.children.push_back(point("SC", d.index, d.pos));
            }
        }
        // Mounts stand at their places; the ensign flies from the stern staff.
        for (const Mount& mt : mounts)
            root.children.push_back(point("WP", mt.index, mt.pos));
        // The ensign point stands on the stern staff, above the poop if there is one.
        const V3 stern = lines.point(-1, lines.top(), 0);
        root.children.push_back(point("FL", 0, add(stern, {0, poopHeight + 2.6f + 3 * scaleFactor, 0.5f})));
        // Spray at the stem, along the bow waves and under the counter.
        const float wlBow = lines.pointAtY(1, 0, 0)[2];
        root.children.push_back(point("WL", 0, {0, 0, wlBow}));
        for (int side = -1, i = 1; side <= 1; side += 2, ++i)
            root.children.push_back(point("WL", i, lines.pointAtY(0.8f, 0, float(side))));
        for (int side = -1, i = 3; side <= 1; side += 2, ++i)
            root.children.push_back(point("WL", i, lines.pointAtY(-0.3f, 0, float(side))));
        root.children.push_back(point("WL", 5, {0, 0, lines.pointAtY(-1, 0, 0)[2]}));
        // Camera points where her officers stood to look out, each beside or before what stands on the centre
        // line, so that the view along the ship shows no mast, yard or staff across its middle: the fore
        // bridge's wing, the foretop's forward rail, the quarterdeck and the forecastle head.
        const V3 bridge = bridgeLookout();
        root.children.push_back(point("CAM", 0, bridge));
        root.children.push_back(point("CAM", 1, foretopLookout(bridge)));
        root.children.push_back(point("CAM", 2, endLookout(-1, poopHeight)));
        root.children.push_back(point("CAM", 3, endLookout(1, forecastleHeight)));
        return root;
    }
};

} // namespace

// One pair of variant number and scheme name for each paint variant. The number is one more than
// the lowest set bit of the variant's byte among bits 0-4, or 0 when none is set. A byte of 4
// gives 3.
std::vector<std::pair<int, std::string>> shipPaintSchemes(const json& ship) {
    std::vector<std::pair<int, std::string>> paints;
    const json shape = ship.contains("modelShape") ? ship.at("modelShape") : json::object();
    const int shipType = ship.value("type", 1);
    // One scheme per paint variant, by the variant's texture number.
    const json variants = ship.value("paintVariants", json::array());
    const json paintList = shape.value("paint", json::array());
    for (std::size_t i = 0; i < variants.size(); ++i) {
        const unsigned byte = variants[i].value("byte", 0u);
        int v = 0;
        for (int bit = 0; bit < 5; ++bit)
            if (byte & (1u << bit)) {
                v = bit + 1;
                break;
            }
        const json name = variants[i].value("name", json(""));
        // The i-th entry of the model's "paint" list is used when there is one; otherwise the
        // scheme is derived from the variant's name, or from its first element when the name is an
        // array.
        std::string scheme = i < paintList.size()
                                 ? paintList[i].get<std::string>()
                                 : paintSchemeFromVariantName(name.is_array() ? name.at(0).get<std::string>()
                                                                              : name.get<std::string>());
        paints.emplace_back(v, scheme);
    }
    // A ship without variants gets one scheme: black for types 9 and 10, grey otherwise.
    if (paints.empty()) paints.emplace_back(0, shipType >= 9 && shipType <= 10 ? "black" : "grey");
    // Variant 0 (a ship without a set variant) wears the first scheme.
    if (std::none_of(paints.begin(), paints.end(), [](const auto& p) { return p.first == 0; }))
        paints.insert(paints.begin(), {0, paints.front().second});
    return paints;
}

// The constructor does all the reading, layout and calibration, and build() then writes the three
// levels.
ShipModelFiles buildShipModel(const json& ship, const ShipCatalogues& catalogues) {
    ShipBuilder builder(ship, catalogues);
    return builder.build();
}

} // namespace content
