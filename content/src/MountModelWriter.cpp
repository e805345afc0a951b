// Writes the gun and torpedo mount models of every weapon of the catalogue (weapons models folder) and the
// device visuals of the devices catalogue (common models folder), with their paint textures.
//
// Mount model: root BXS_1_0 (guns) or BXS_2_0 (tubes); the mount's object box BXO_8_0; the turning part
// MOUNT_0 holding the house or shield, one BARREL_j per barrel of the weapon (its trunnion, which elevates
// the barrel below it), the barrel's visual MO_9_j (MO_11_j for a tube) and object box BXO_9_j, the muzzle
// point XYZ_GF_0 that gives the barrel length, the recoil axis XYZ_GR_0 (guns), and the crew places XYZ_GN_i
// and XYZ_GC_0.
#include "Content.h"
#include "MeshShapes.h"
#include "PaintSchemes.h"
#include "ShipModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace content {
namespace {

// Only the translation elements 12 to 14 of the frame matrix are set. A negative zero compares
// equal to 0, so it is stored as a plain zero.
void translate(XFrameData& f, V3 t) {
    f.matrix[12] = t[0] == 0 ? 0.0f : t[0];
    f.matrix[13] = t[1] == 0 ? 0.0f : t[1];
    f.matrix[14] = t[2] == 0 ? 0.0f : t[2];
}

// Builds a named frame moved to at. With the default argument, the frame sits at its parent's
// origin.
XFrameData frame(const std::string& name, V3 at = {0, 0, 0}) {
    XFrameData f;
    f.name = name;
    translate(f, at);
    return f;
}

// Takes the frame by value and returns it with the mesh appended, so that frames can be built
// inside one nested expression.
XFrameData withMesh(XFrameData f, XMeshData m) {
    f.meshes.push_back(std::move(m));
    return f;
}

// Gives a grey diffuse colour of the given shade, which tints the texture. For example, 0.35 gives
// the darker variant of the same paint.
XMeshMaterial textured(const std::string& texture, float shade = 1) {
    XMeshMaterial mat;
    mat.diffuse = {shade, shade, shade, 1};
    mat.power = 20;
    mat.specular = {0.4f, 0.4f, 0.4f};
    mat.texture = texture;
    return mat;
}

// Material 0 is the texture at full shade and material 1 is the same texture darkened to 0.35.
// Shape calls pick one by their last argument, such as the dark pedestal or the light shield.
XMeshData mesh(const std::string& name, const std::string& texture) {
    XMeshData m;
    m.name = name;
    m.materials = {textured(texture), textured(texture, 0.35f)};
    return m;
}

// Builds the object box under the fixed name m_obj with its own state_bbx.tga material, and does
// not use the two-material scheme of mesh().
XMeshData objectBox(V3 lo, V3 hi) {
    XMeshData m;
    m.name = "m_obj";
    XMeshMaterial mat;
    mat.texture = "state_bbx.tga";
    m.materials = {mat};
    box(m, lo, hi, 0);
    return m;
}

// A barrel along +z from its trunnion: breech, chase tapering to the muzzle with its swell.
XMeshData barrelMesh(float calibreM, float length, const std::string& texture) {
    // The barrel takes material 1, the dark shade, from its first profile point to its last.
    XMeshData m = mesh("m_barrel", texture);
    // The radius is 0.9 calibre and never less than 0.02 m. For 100 mm this gives r = 0.09, so the
    // breech starts 4.8r = 0.432 m behind the trunnion at twice that radius. The profile begins
    // and ends on the axis (radius 0), so both ends are closed. The last two points step in to
    // 0.5r and then to the axis 1 cm inside the muzzle.
    const float r = std::max(0.02f, calibreM * 0.9f);
    lathe(m,
          {{-1.2f * r * 4, 0.0f},
           {-1.2f * r * 4, r * 2.0f},
           {length * 0.25f, r * 1.8f},
           {length * 0.3f, r * 1.4f},
           {length * 0.96f, r * 1.05f},
           {length * 0.97f, r * 1.25f},
           {length, r * 1.2f},
           {length, r * 0.5f},
           {length - 0.01f, 0.0f}},
          12, 1);
    return m;
}

// The mount's fixed and turning parts by kind: 0 open pedestal, 1 shielded, 2 casemate, 3 turret.
void mountBody(XMeshData& m, int kind, float calibreM, float barrels, float trunnionY, bool hooded) {
    // Turret size comes from calibre. For 305 mm the radius is 0.305*14 = 4.27 m (times 0.8 with
    // one barrel) and the height is 0.305*8.5 = 2.59 m, each held to its clamp range. Turrets
    // return early, so they get no pedestal or cradle.
    const float c = calibreM;
    if (kind == 3) {
        const float r = std::clamp(c * 14.0f, 1.6f, 5.0f) * (barrels > 1 ? 1.0f : 0.8f);
        const float h = std::clamp(c * 8.5f, 1.6f, 3.2f);
        if (hooded) {
            // A barbette hood: flat sides, sloped front, round back.
            const float w = r * 0.95f;
            std::vector<std::vector<V3>> rings;
            for (int level = 0; level < 2; ++level) {
                // Each ring has nine points round the back, from port (a = 0, x = -w) through aft
                // to starboard, then the two front corners. The top ring puts the corners at 0.7
                // of the bottom ring's distance ahead, which slopes the front backwards.
                const float y = level ? h : 0.0f, slope = level ? 0.7f : 1.0f;
                std::vector<V3> ring;
                for (int i = 0; i <= 8; ++i) {
                    const float a = kPi * float(i) / 8.0f; // round back, port to starboard
                    ring.push_back({-w * std::cos(a), y, -r * 0.4f - r * 0.6f * std::sin(a)});
                }
                ring.push_back({w, y, r * 0.9f * slope});
                ring.push_back({-w, y, r * 0.9f * slope});
                rings.push_back(ring);
            }
            // With smooth set to false the sides keep hard edges, so the flat sides and sloped
            // front do not blend into the round back.
            loft(m, rings, 0, 0.3f, false);
        } else {
            // This is a round turret tapering to 0.96 of its radius at the top, with a box for the
            // sighting hood sitting across the roof.
            column(m, {0, 0, 0}, h, r, r, 0.96f, 0, 20, 0, 0.3f);
            box(m, {-r * 0.5f, h - 0.05f, -r * 0.3f}, {r * 0.5f, h + 0.45f, r * 0.4f}, 0); // sighting hood
        }
        return;
    }
    // Pedestal and cradle.
    const float ped = std::clamp(c * 3.0f, 0.12f, 0.6f);
    // The pedestal reaches up to the cradle's underside at trunnionY - ped, and is kept at least
    // 0.2 m tall.
    column(m, {0, 0, 0}, std::max(0.2f, trunnionY - ped), ped, ped, 0.8f, 0, 10, 1);
    // The cradle box brackets the trunnion height, from ped below it to 0.8 ped above.
    box(m, {-ped * 1.2f, trunnionY - ped, -ped * 1.5f}, {ped * 1.2f, trunnionY + ped * 0.8f, ped * 1.5f}, 1);
    if (kind == 1 || kind == 2) {
        // A shield curved round the front.
        const float w = std::clamp(c * 16.0f, 0.8f, 3.8f) * (barrels > 1 ? 1.4f : 1.0f);
        const float h = std::clamp(c * 12.0f, 0.9f, 2.6f);
        std::vector<std::vector<V3>> rings;
        for (int level = 0; level < 2; ++level) {
            std::vector<V3> ring;
            for (int i = 0; i <= 6; ++i) {
                // The outer arc runs from a = -π/2 (port edge) to π/2 (starboard edge) and bulges
                // w/4 forward at the centre, starting 2 ped ahead of the axis. The inner arc below
                // returns in reverse, 2% narrower and 5 cm further aft, so each ring is one closed
                // outline of a thin plate.
                const float a = -kPi / 2 + kPi * float(i) / 6.0f;
                ring.push_back(
                    {w / 2 * std::sin(a), 0.25f + h * float(level), ped * 2 + w * 0.25f * std::cos(a)});
            }
            for (int i = 6; i >= 0; --i) {
                const float a = -kPi / 2 + kPi * float(i) / 6.0f;
                ring.push_back({w / 2 * 0.98f * std::sin(a), 0.25f + h * float(level),
                                ped * 2 + w * 0.25f * std::cos(a) - 0.05f});
            }
            rings.push_back(ring);
        }
        loft(m, rings, 0, 0.3f, false);
    }
}

// A control point with a small marker mesh: the model builder passes over frames with neither mesh nor
// children, and drops a point's mesh once it knows it for one.
XFrameData point(const std::string& code, int i, V3 at) {
    // The marker is a 0.1 m cube in its own yellow texture, and its frame is named XYZ_<code>_<i>.
    XMeshData marker;
    marker.name = "m_point";
    XMeshMaterial mat;
    mat.texture = "yellow.tga";
    marker.materials = {mat};
    box(marker, {-0.05f, -0.05f, -0.05f}, {0.05f, 0.05f, 0.05f}, 0);
    return withMesh(frame("XYZ_" + code + "_" + std::to_string(i), at), std::move(marker));
}

std::string mountModel(const json& weapon, const json* barrel) {
    const int kind = weapon.value("kind", 0), mountKind = weapon.value("mountKind", 0);
    const int barrels = std::max(1, weapon.value("barrels", 1));
    // Calibre is read in millimetres and turned to metres. With no barrel entry, 100 mm is used.
    const float calibreM = (barrel ? barrel->value("calibre", 100.0f) : 100.0f) / 1000.0f;
    float length = barrel ? barrel->value("lengthFigure", 0.0f) : 0.0f;
    // Without a length from the catalogue, a tube is 5.5 m long and a gun is 40 calibres long, for
    // example 4 m at 100 mm.
    if (length <= 0) length = kind == 1 ? 5.5f : calibreM * 40;
    const std::string model = weapon.value("model", std::string("none"));
    // A hooded turret is chosen only by a substring of the model name. mountBody uses the flag
    // only when mountKind is 3.
    const bool hooded = model.find("_gb") != std::string::npos || model.find("krupp") != std::string::npos;
    const std::string tex = "mount_c0.tga";

    XFrameData root = frame(kind == 1 ? "BXS_2_0" : "BXS_1_0");
    // This is the same height formula as the turret in mountBody, so the object box covers the
    // turret. Turret trunnions sit at half that height. Other trunnions sit at 7 calibres, clamped
    // to 0.5–1.4 m (0.7 m at 100 mm).
    const float turretH = std::clamp(calibreM * 8.5f, 1.6f, 3.2f);
    const float trunnionY = mountKind == 3 ? turretH * 0.5f : std::clamp(calibreM * 7.0f, 0.5f, 1.4f);
    // Barrel spacing: for 100 mm outside a turret this is 0.1*6 + 0.3 = 0.9 m between axes.
    const float spacing = mountKind == 3 ? std::clamp(calibreM * 8.0f, 0.8f, 2.4f) : calibreM * 6 + 0.3f;
    // For turrets the reach equals mountBody's turret radius before the single-barrel 0.8 factor,
    // so the box is never smaller than the turret.
    const float reach =
        mountKind == 3 ? std::clamp(calibreM * 14.0f, 1.6f, 5.0f) : std::clamp(calibreM * 4.0f, 0.3f, 1.0f);
    root.children.push_back(
        withMesh(frame("BXO_8_0"),
                 objectBox({-reach, 0, -reach}, {reach, std::max(turretH, trunnionY + 0.5f), reach})));

    XFrameData turning = frame("MOUNT_0");
    XMeshData body = mesh("m_mount", tex);
    // A tube uses a 0.35 m turntable of radius 0.9 in the dark material in place of a mount body.
    if (kind == 1) {
        // A trainable tube on its turntable.
        column(body, {0, 0, 0}, 0.35f, 0.9f, 0.9f, 1, 0, 12, 1);
    } else {
        // The body's kind is the weapon's mountKind, not its kind.
        mountBody(body, mountKind, calibreM, float(barrels), trunnionY, hooded);
    }
    // The body sits under MOUNT_0, so it trains together with the barrels and crew points.
    turning.children.push_back(withMesh(frame("MO_8_0"), std::move(body)));
    V3 firstBarrel{0, 0, 0};
    for (int j = 0; j < barrels; ++j) {
        // Barrels are centred on the axis. For two barrels at 0.9 m spacing, x is -0.45 and +0.45.
        const float x = (float(j) - float(barrels - 1) / 2) * spacing;
        // A tube's trunnion sits 0.6 m up and half its length aft, so the tube is centred over the
        // turntable. Turret barrels move forward by 0.55 reach so that they leave the turret
        // front.
        const V3 at{x, kind == 1 ? 0.6f : trunnionY,
                    kind == 1 ? -length / 2 : (mountKind == 3 ? reach * 0.55f : 0.0f)};
        if (j == 0) firstBarrel = at;
        XFrameData trunnion = frame("BARREL_" + std::to_string(j), at);
        if (kind == 1) {
            XMeshData tube = mesh("m_tube", tex);
            lathe(tube, {{0.0f, 0.0f}, {0.0f, 0.3f}, {length, 0.3f}, {length, 0.0f}}, 12, 0);
            trunnion.children.push_back(withMesh(frame("MO_11_" + std::to_string(j)), std::move(tube)));
        } else {
            trunnion.children.push_back(
                withMesh(frame("MO_9_" + std::to_string(j)), barrelMesh(calibreM, length, tex)));
        }
        // The barrel's box radius is 1.8 calibres with a minimum of 0.05 m, for example 0.18 m at
        // 100 mm. The box runs from the trunnion to the muzzle.
        const float r = std::max(0.05f, calibreM * 1.8f);
        trunnion.children.push_back(
            withMesh(frame("BXO_9_" + std::to_string(j)), objectBox({-r, -r, 0}, {r, r, length})));
        turning.children.push_back(std::move(trunnion));
    }
    // The muzzle of the first barrel at rest: its distance ahead of the trunnion is the barrel length.
    turning.children.push_back(point("GF", 0, {firstBarrel[0], firstBarrel[1], firstBarrel[2] + length}));
    // The recoil axis: unturned, the barrels run straight back along their own axis.
    if (kind != 1) turning.children.push_back(point("GR", 0, firstBarrel));
    // Crew: loaders behind the breech, one officer at the side.
    const int crew = kind == 1 ? 2 : std::clamp(int(calibreM * 30), 2, 6);
    // There are int(calibre*30) crew clamped to 2–6 (150 mm gives 4), and always 2 for a tube. Odd
    // i stand to starboard. Each pair stands 0.4 m wider and 0.6 m further aft, so i = 2 is at
    // (-1.2, y, -1.8). Turret crew stand a further 0.2 reach aft.
    for (int i = 0; i < crew; ++i) {
        const float side = i % 2 ? 1.0f : -1.0f;
        turning.children.push_back(
            point("GN", i,
                  {side * (0.8f + 0.4f * float(i / 2)), mountKind == 3 ? 0.1f : 0.0f,
                   -1.2f - 0.6f * float(i / 2) - (mountKind == 3 ? reach * 0.2f : 0.0f)}));
    }
    // The officer stands 0.6 m outside the reach, on the starboard side and slightly aft.
    turning.children.push_back(point("GC", 0, {reach + 0.6f, 0, -0.5f}));
    root.children.push_back(std::move(turning));
    return writeXText({root});
}

// ---------------------------------------------------------------- device visuals

XMeshData boatHull(float length, float beam, float depth, const std::string& tex) {
    // The hull is smooth-shaded and uses material 0 of the texture passed in.
    XMeshData m = mesh("m_boat", tex);
    std::vector<std::vector<V3>> rings;
    const int n = 9;
    // There are ten sections, stern to bow, spread over the length.
    for (int i = 0; i <= n; ++i) {
        const float t = float(i) / float(n), z = (t - 0.5f) * length;
        // The half-width follows 1 - |2t-1|^2.2, which is near full beam amidships and 0 at the
        // ends. The 0.05 floor keeps the end sections from closing to a single point.
        const float w = beam / 2 * std::max(0.05f, 1 - std::pow(std::fabs(2 * t - 1), 2.2f));
        // Each section is a V from the port gunwale at the depth height, down to the keel at y =
        // 0, and up to starboard.
        std::vector<V3> ring = {{-w, depth, z},
                                {-w * 0.7f, depth * 0.25f, z},
                                {0, 0, z},
                                {w * 0.7f, depth * 0.25f, z},
                                {w, depth, z}};
        rings.push_back(ring);
    }
    loft(m, rings, 0, 0.5f);
    return m;
}

std::string deviceModel(const json& device) {
    const int kind = device.value("kind", 0);
    const std::string model = device.value("model", std::string());
    const std::string tex = "device_c0.tga";
    // Device kinds of the catalogue: 0 boat, 1 rangefinder, 2 searchlight, 3 wheel, 4 telegraph, 6 compass,
    // 7 launch; the object frame's part kind is the ship's device kind.
    static const int partKind[8] = {18, 16, 23, 15, 34, 22, 35, 19};
    // Kinds outside 0–7 take the nearest end of the table.
    const int part = partKind[std::clamp(kind, 0, 7)];
    XFrameData root = frame("DEVICE");
    XFrameData turning = frame("MOUNT_0");
    XMeshData fixed = mesh("m_fixed", tex);
    XMeshData turned = mesh("m_turned", tex);
    // A 1 m box standing on the floor is the default. Each case that knows its size replaces it.
    V3 lo{-0.5f, 0, -0.5f}, hi{0.5f, 1, 0.5f};
    switch (kind) {
    case 0:
    case 7: {
        const bool pinnace =
            model.find("pinnace") != std::string::npos || model.find("picket") != std::string::npos;
        // For a launch (kind 7) the length is 17 m if pinnace or picket, else 12 m. For other
        // boats, the first name match gives whale 8.5, dinghy 5.2 and pinnace 11, else 9. A 9 m
        // boat gets a beam of 2.34 m and a depth of 0.81 m.
        const float len = kind == 7 ? (pinnace ? 17.0f : 12.0f)
                                    : (model.find("whale") != std::string::npos    ? 8.5f
                                       : model.find("dinghy") != std::string::npos ? 5.2f
                                       : pinnace                                   ? 11.0f
                                                                                   : 9.0f);
        const float beam = len * 0.26f, depth = len * 0.09f;
        XMeshData hull = boatHull(len, beam, depth, "boat_c0.tga");
        if (kind == 7) {
            box(hull, {-beam * 0.3f, depth, -len * 0.15f}, {beam * 0.3f, depth + 0.9f, len * 0.1f},
                0);                                                                // cabin
            column(hull, {0, depth, len * 0.12f}, 1.6f, 0.22f, 0.22f, 1, 0, 8, 1); // funnel
        }
        // Chocks on which the boat rests.
        box(hull, {-beam * 0.3f, -0.3f, -len * 0.3f}, {beam * 0.3f, 0.05f, -len * 0.26f}, 1);
        box(hull, {-beam * 0.3f, -0.3f, len * 0.26f}, {beam * 0.3f, 0.05f, len * 0.3f}, 1);
        // The boat hull replaces the empty fixed mesh, so the boat uses boat_c0.tga and not the
        // device texture.
        fixed = std::move(hull);
        lo = {-beam / 2, -0.3f, -len / 2}, hi = {beam / 2, depth + 0.5f, len / 2};
        break;
    }
    case 1: {
        // The rangefinder base length is chosen by the first name match, with 2.7 m when neither
        // matches.
        const float base = model.find("hand") != std::string::npos    ? 0.8f
                           : model.find("lugol") != std::string::npos ? 1.2f
                                                                      : 2.7f;
        column(fixed, {0, 0, 0}, 1.1f, 0.15f, 0.15f, 1, 0, 8, 1);
        box(turned, {-base / 2, 1.1f, -0.12f}, {base / 2, 1.35f, 0.12f}, 0);
        box(turned, {-0.15f, 0.9f, -0.35f}, {0.15f, 1.15f, 0.1f}, 1);
        lo = {-base / 2, 0, -0.4f}, hi = {base / 2, 1.4f, 0.4f};
        for (int i = 0; i < 3; ++i)
            turning.children.push_back(point("RFO", i, {-0.6f + 0.6f * float(i), 0, -0.7f}));
        break;
    }
    case 2: {
        const float d = model.find("90") != std::string::npos   ? 0.9f
                        : model.find("60") != std::string::npos ? 0.6f
                                                                : 0.75f;
        column(fixed, {0, 0, 0}, 0.9f, 0.12f, 0.12f, 1, 0, 8, 1);
        // The drum, its lens facing +z.
        std::vector<std::vector<V3>> rings;
        // There are two rings of 14 points on a circle of radius 0.6d, centred 0.6d above the 0.9
        // m post, at z = -0.6d and +0.6d. The loft caps both ends.
        for (int r = 0; r < 2; ++r) {
            std::vector<V3> ring;
            for (int i = 0; i < 14; ++i) {
                const float a = 2 * kPi * float(i) / 14.0f;
                ring.push_back({d * 0.6f * std::sin(a), 0.9f + d * 0.6f + d * 0.6f * std::cos(a),
                                -d * 0.6f + d * 1.2f * float(r)});
            }
            rings.push_back(ring);
        }
        loft(turned, rings, 0, 0.5f);
        lo = {-d, 0, -d}, hi = {d, 0.9f + d * 1.3f, d};
        break;
    }
    case 3:
        box(fixed, {-0.3f, 0, -0.3f}, {0.3f, 0.9f, 0.3f}, 1);
        lathe(fixed, {{0.95f, 0.0f}, {0.95f, 0.45f}, {1.0f, 0.45f}, {1.0f, 0.0f}}, 16, 0);
        hi = {0.5f, 1.4f, 0.5f};
        // The helmsman and his mate stand behind the wheel.
        for (int i = 0; i < 2; ++i)
            root.children.push_back(point("SM", i, {-0.4f + 0.8f * float(i), 0, -0.9f}));
        break;
    case 4:
        column(fixed, {0, 0, 0}, 0.9f, 0.1f, 0.1f, 1, 0, 8, 1);
        lathe(fixed, {{-0.1f, 0.0f}, {-0.1f, 0.25f}, {0.1f, 0.25f}, {0.1f, 0.0f}}, 12, 0);
        hi = {0.3f, 1.2f, 0.3f};
        break;
    default:
        column(fixed, {0, 0, 0}, 1.0f, 0.25f, 0.25f, 0.8f, 0, 10, 0);
        column(fixed, {0, 1.0f, 0}, 0.25f, 0.3f, 0.3f, 1, 0, 10, 1);
        hi = {0.4f, 1.3f, 0.4f};
        break;
    }
    // An empty mesh gets no frame. MOUNT_0 is added only when it holds a head or crew places,
    // which only rangefinders and searchlights give.
    if (!fixed.faces.empty()) root.children.push_back(withMesh(frame("BODY"), std::move(fixed)));
    if (!turned.faces.empty()) turning.children.push_back(withMesh(frame("HEAD"), std::move(turned)));
    if (!turning.children.empty()) root.children.push_back(std::move(turning));
    // The object frame is named BXO_<part>_0 from the table above, with the box from lo and hi.
    root.children.push_back(withMesh(frame("BXO_" + std::to_string(part) + "_0"), objectBox(lo, hi)));
    return writeXText({root});
}

// Finishes of mounts and devices by paint variant: stone grey, white, olive, grey, black, dark grey; boats
// are white but in war paint.
const char* const kFinishes[6] = {"grey", "white", "olive", "grey", "black", "darkgrey"};
// The boat table differs from kFinishes only in variant 0, which is white instead of grey.
const char* const kBoatFinishes[6] = {"white", "white", "olive", "grey", "black", "darkgrey"};

bool writeFinishes(const std::string& folder, const std::string& stem, const char* const (&schemes)[6],
                   const char* part) {
    // Pairs each variant index 0–5 with the scheme found by its name, in order.
    std::vector<std::pair<int, const PaintScheme*>> variants;
    for (int v = 0; v < 6; ++v)
        variants.emplace_back(v, findPaintScheme(schemes[v]));
    return writePartTextures(folder, stem, part, variants);
}

bool writeMountModels(const Context& ctx) {
    ShipCatalogues cats;
    if (!readShipCatalogues(ctx, cats)) return false;
    // Each model name is written once, and the first weapon in catalogue order with that name sets
    // its geometry. The set is cleared before the devices, so device names are checked only
    // against each other.
    std::set<std::string> written;
    for (const auto& [id, weapon] : cats.weapons) {
        const std::string model = weapon.value("model", std::string("none"));
        if (model.empty() || model == "none" || written.count(model)) continue;
        written.insert(model);
        // A weapon with no barrel id, or an unknown one, gets a null barrel and so the 100 mm
        // defaults.
        auto b = cats.barrels.find(weapon.value("barrel", -1));
        const std::string text = mountModel(weapon, b == cats.barrels.end() ? nullptr : &b->second);
        // The first failed write stops the writer and returns false. Files already written stay in
        // place, and no textures are written.
        if (!writeFile(ctx.outFolder + "models/weapons/models/" + model + ".x", text)) return false;
    }
    written.clear();
    for (const auto& [id, device] : cats.devices) {
        const std::string model = device.value("model", std::string());
        if (model.empty() || written.count(model)) continue;
        written.insert(model);
        if (!writeFile(ctx.outFolder + "models/common/models/" + model + ".x", deviceModel(device)))
            return false;
    }
    // The three texture sets are written in order, and && skips the rest once one fails.
    return writeFinishes(ctx.outFolder + "models/weapons/textures/", "mount", kFinishes, "plain") &&
           writeFinishes(ctx.outFolder + "models/common/textures/", "device", kFinishes, "plain") &&
           writeFinishes(ctx.outFolder + "models/common/textures/", "boat", kBoatFinishes, "plain");
}

WriterRegistration reg("mount and device models", 22, writeMountModels);

} // namespace
} // namespace content
