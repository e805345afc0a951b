// Fixture models for the ship-building tests: a hull with every frame the building reads (rooms, device
// objects, funnel and mast systems with a gap in the mast numbers, mount, flag, spray, screw and camera
// points, a steering-wheel place), a gun mount numbered from 0 with crew places and its barrel-length
// point, and a steering wheel with two steersmen's places.
#include "Content.h"
#include "MeshShapes.h"
#include "XTextWriter.h"

#include <string>

namespace {

using content::box;
using content::XFrameData;
using content::XMeshData;
using content::XMeshMaterial;
using V3 = std::array<float, 3>;

// Builds a material from the texture name alone; every other material field keeps its default, and
// an empty name gives an untextured material.
XMeshMaterial textured(const std::string& texture) {
    XMeshMaterial m;
    m.texture = texture;
    return m;
}

// Only the three diagonal scale entries and the translation entries 12 to 14 are written, so the
// frame scales uniformly and then moves to `at`; the remaining matrix entries keep XFrameData's
// defaults.
XFrameData frame(const std::string& name, V3 at = {0, 0, 0}, float scale = 1.0f) {
    XFrameData f;
    f.name = name;
    f.matrix[0] = f.matrix[5] = f.matrix[10] = scale;
    f.matrix[12] = at[0], f.matrix[13] = at[1], f.matrix[14] = at[2];
    return f;
}

// The frame gets exactly one mesh, named after the frame plus "_mesh", with a single material; box
// is called without a material index, so it takes the header's default.
XFrameData boxFrame(const std::string& name, V3 lo, V3 hi, const std::string& texture, V3 at = {0, 0, 0}) {
    XFrameData f = frame(name, at);
    XMeshData m;
    m.name = name + "_mesh";
    m.materials = {textured(texture)};
    box(m, lo, hi);
    f.meshes.push_back(std::move(m));
    return f;
}

// A point frame carries a small marker, or the model building would pass an empty frame over.
XFrameData point(const std::string& name, V3 at, float scale = 1.0f) {
    // The marker is a 0.1-unit cube centred on the frame's origin, so the point's position is the
    // frame's translation, not the mesh's.
    XFrameData f = boxFrame(name, {-0.05f, -0.05f, -0.05f}, {0.05f, 0.05f, 0.05f}, "", at);
    // boxFrame built the frame at scale 1, so the scale is set again here; it scales the marker
    // with it, e.g. XYZ_FL_0 at scale 3 carries a 0.3-unit cube.
    f.matrix[0] = f.matrix[5] = f.matrix[10] = scale;
    return f;
}

// Level 1 carries every frame; levels 2 and 3 hold only the hull mesh MO_0_0, a 10 x 4 x 40 box
// from y 0 to 4 and z -20 to 20.
XFrameData fixtureShip(int level) {
    XFrameData root = frame("HULL");
    root.children.push_back(boxFrame("MO_0_0", {-5, 0, -20}, {5, 4, 20}, "testhull.tga"));
    if (level > 1) return root;
    // The five room boxes sit in zone BXZ_1, which is itself nested in GZN_1, so they are
    // grandchildren of HULL rather than direct children.
    XFrameData zone = frame("BXZ_1");
    const struct {
        const char* name;
        V3 lo, hi;
    } rooms[] = {{"BXR_1_0", {-4, 0, 12}, {4, 3, 18}},
                 {"BXR_2_0", {-3, 0, -6}, {3, 3, -2}},
                 {"BXR_3_0", {-3, 0, -12}, {3, 3, -6}},
                 {"BXR_4_0", {-4, 0, -2}, {4, 3, 2}},
                 {"BXR_5_0", {-2, 0, 8}, {2, 3, 12}}};
    for (const auto& r : rooms)
        zone.children.push_back(boxFrame(r.name, r.lo, r.hi, ""));
    XFrameData mainZone = frame("GZN_1");
    mainZone.children.push_back(std::move(zone));
    root.children.push_back(std::move(mainZone));
    // The BXO_20 boxes are numbered 0, 1 and 3 with 2 left out; the BXS_5 points below use the
    // same numbers at the same z (10, -10, -15) and sit at their bases, at deck height y 4.
    const struct {
        const char* name;
        V3 lo, hi;
    } objects[] = {{"BXO_2_0", {-1, 0.5f, -5}, {1, 2.5f, -3}},
                   {"BXO_3_0", {-1, 0.5f, -10}, {1, 2.5f, -8}},
                   {"BXO_4_0", {-0.5f, -1, -19.5f}, {0.5f, 0, -19}},
                   {"BXO_7_0", {-0.1f, -1, -20}, {0.1f, 0, -19.5f}},
                   {"BXO_21_0", {-1, 4, -4}, {1, 9, -2}},
                   {"BXO_22_0", {-0.5f, 0, 14}, {0.5f, 1, 15}},
                   {"BXO_20_0", {-0.2f, 4, 9.8f}, {0.2f, 14, 10.2f}},
                   {"BXO_20_1", {-0.2f, 4, -10.2f}, {0.2f, 12, -9.8f}},
                   {"BXO_20_3", {-0.2f, 4, -15.2f}, {0.2f, 8, -14.8f}}};
    for (const auto& o : objects)
        root.children.push_back(boxFrame(o.name, o.lo, o.hi, ""));
    // BXS_4_0 lies at the base of BXO_21_0 and XYZ_FS_0 at its top, y 9, both at its centre z -3.
    root.children.push_back(point("BXS_4_0", {0, 4, -3}));
    root.children.push_back(point("XYZ_FS_0", {0, 9, -3}));
    for (const auto& [name, z] : {std::pair{"BXS_5_0", 10.0f}, {"BXS_5_1", -10.0f}, {"BXS_5_3", -15.0f}})
        root.children.push_back(point(name, {0, 4, z}));
    root.children.push_back(point("XYZ_WP_0", {0, 4, 14}));
    // XYZ_FL_0 and XYZ_FL_1 sit on the tops of BXO_20_0 (y 14) and BXO_20_1 (y 12).
    root.children.push_back(point("XYZ_FL_0", {0, 14, 10}, 3.0f));
    root.children.push_back(point("XYZ_FL_1", {0, 12, -10}));
    // These four points run along the hull's bottom at y 0, from z 19 forward to -19.5 aft.
    for (const auto& [name, z] :
         {std::pair{"XYZ_WL_0", 19.0f}, {"XYZ_WL_1", 10.0f}, {"XYZ_WL_2", -10.0f}, {"XYZ_WL_3", -19.5f}})
        root.children.push_back(point(name, {0, 0, z}));
    root.children.push_back(point("XYZ_CAM_0", {0, 8, 16}));
    root.children.push_back(point("XYZ_CAM_1", {0, 6, -16}));
    // This point lies on the bottom edge of the BXO_4_0 box, at y -1 and z -19.
    root.children.push_back(point("XYZ_SC_0", {0, -1, -19}));
    root.children.push_back(point("BXS_7_0", {0, 4, 16}));
    return root;
}

// The frames nest DEVICE, then MOUNT_0, then BARREL_0, so the barrel's offset (0, 1, 1.5) is
// relative to the mount's. The BXO boxes repeat the MO meshes and are added only at level 1.
XFrameData fixtureMount(int level) {
    XFrameData barrel = frame("BARREL_0", {0, 1, 1.5f});
    barrel.children.push_back(boxFrame("MO_9_0", {-0.15f, -0.15f, 0}, {0.15f, 0.15f, 6}, "testmount.tga"));
    if (level == 1)
        barrel.children.push_back(boxFrame("BXO_9_0", {-0.15f, -0.15f, 0}, {0.15f, 0.15f, 6}, ""));
    // The barrel mesh runs from z 0 to 6, so this point at z 6 marks its far end, six units from
    // BARREL_0's origin.
    barrel.children.push_back(point("XYZ_GF_0", {0, 0, 6}));
    XFrameData mount = frame("MOUNT_0", {0, 1, 0});
    mount.children.push_back(boxFrame("MO_8_0", {-1.5f, 0, -2}, {1.5f, 2, 2}, "testmount.tga"));
    if (level == 1) mount.children.push_back(boxFrame("BXO_8_0", {-1.5f, 0, -2}, {1.5f, 2, 2}, ""));
    mount.children.push_back(std::move(barrel));
    // Two crew places stand either side at x -1 and 1, with XYZ_GC_0 between them and slightly
    // further back.
    mount.children.push_back(point("XYZ_GN_0", {-1, 2, -1}));
    mount.children.push_back(point("XYZ_GN_1", {1, 2, -1}));
    mount.children.push_back(point("XYZ_GC_0", {0, 2, -1.5f}));
    XFrameData root = frame("DEVICE");
    root.children.push_back(std::move(mount));
    return root;
}

// The two XYZ_SM places stand at x -0.4 and 0.4, at z -0.6, behind the wheel box whose depth spans
// z -0.3 to 0.3.
XFrameData fixtureWheel(int level) {
    XFrameData root = frame("DEVICE");
    root.children.push_back(boxFrame("MO_15_0", {-0.5f, 0, -0.3f}, {0.5f, 1.2f, 0.3f}, "testlight.tga"));
    if (level == 1) root.children.push_back(boxFrame("BXO_15_0", {-0.5f, 0, -0.3f}, {0.5f, 1.2f, 0.3f}, ""));
    root.children.push_back(point("XYZ_SM_0", {-0.4f, 0, -0.6f}));
    root.children.push_back(point("XYZ_SM_1", {0.4f, 0, -0.6f}));
    return root;
}

// Because of the && chain, the first failed write stops all later writes and the function returns
// false. fixship_l1 to l3 come from fixtureShip(1) to (3).
bool writeFixtureModels(const content::Context& ctx) {
    // A hull comes in three level files; mounts and devices are one file each, as the catalogues name them.
    bool ok = true;
    for (int level = 1; level <= 3; ++level)
        ok = ok && content::writeFile(ctx.outFolder + "models/units/models/fixship_l" +
                                          std::to_string(level) + ".x",
                                      content::writeXText({fixtureShip(level)}));
    return ok &&
           content::writeFile(ctx.outFolder + "models/weapons/models/fixmount.x",
                              content::writeXText({fixtureMount(1)})) &&
           content::writeFile(ctx.outFolder + "models/common/models/fixwheel.x",
                              content::writeXText({fixtureWheel(1)}));
}

content::WriterRegistration reg("fixture models", 41, writeFixtureModels);

} // namespace
