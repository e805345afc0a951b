// Small models in three levels of detail that exercise the frame-name conventions: a hull with every
// frame kind the name parser knows, a gun mount with its barrel and barrel-length frame, a searchlight;
// a hull of full size in frame and triangle counts for the model benchmark; and the drawing tests'
// models: a cube coloured by level, a plate for shadows, panels of the three transparency kinds and a
// normal-mapped panel beside a plain one. With their textures.
#include "Content.h"
#include "MeshShapes.h"
#include "XTextWriter.h"

#include <cmath>
#include <string>

namespace {

using content::box;
using content::XFrameData;
using content::XMeshData;
using content::XMeshMaterial;
using V3 = std::array<float, 3>;

XMeshMaterial textured(const std::string& texture, std::array<float, 4> diffuse = {1, 1, 1, 1}) {
    XMeshMaterial m;
    m.diffuse = diffuse;
    m.texture = texture;
    return m;
}

XMeshData boxMesh(const std::string& name, V3 lo, V3 hi, XMeshMaterial material) {
    XMeshData m;
    m.name = name;
    m.materials = {std::move(material)};
    box(m, lo, hi);
    return m;
}

// A box with its top (+y) side left out: a room mesh that is not closed.
XMeshData openBoxMesh(const std::string& name, V3 lo, V3 hi, XMeshMaterial material) {
    XMeshData m = boxMesh(name, lo, hi, std::move(material));
    m.faces.erase(m.faces.begin() + 8, m.faces.begin() + 10); // sides -z, +z, -x, +x, +y, -y in pairs
    m.faceMaterials.erase(m.faceMaterials.begin() + 8, m.faceMaterials.begin() + 10);
    return m;
}

XFrameData frame(const std::string& name, V3 at = {0, 0, 0}) {
    XFrameData f;
    f.name = name;
    f.matrix[12] = at[0];
    f.matrix[13] = at[1];
    f.matrix[14] = at[2];
    return f;
}

XFrameData meshFrame(const std::string& name, XMeshData mesh, V3 at = {0, 0, 0}) {
    XFrameData f = frame(name, at);
    f.meshes.push_back(std::move(mesh));
    return f;
}

const XMeshMaterial kState = textured(""); // state meshes take the state textures from the engine

// A control point carries a small marker mesh: the game leaves it out, the viewer tools show it, and a
// frame without mesh or children would be passed over when the model is built.
XFrameData point(const std::string& name, V3 at) {
    return meshFrame(name, boxMesh("marker", {-0.05f, -0.05f, -0.05f}, {0.05f, 0.05f, 0.05f}, kState), at);
}

// The test hull: 40 m long, 10 m wide. Level 1 holds every frame kind; levels 2 and 3 fewer parts.
XFrameData testHull(int level) {
    XFrameData root = frame("HULL");
    const XMeshMaterial hull = textured("testhull.tga");
    root.children.push_back(meshFrame("MO_0_0", boxMesh("hull", {-5, 0, -20}, {5, 4, 20}, hull)));
    root.children.push_back(
        meshFrame("ANTEN_1_1", boxMesh("antenna", {-0.05f, 4, 0}, {0.05f, 12, 0.1f}, hull)));
    root.children.push_back(meshFrame("LINKE_1_2", boxMesh("stay", {-0.05f, 4, 5}, {0.05f, 10, 5.1f}, hull)));
    root.children.push_back(meshFrame("MO_21_1", boxMesh("funnel", {-1, 4, -2}, {1, 9, 0}, hull)));
    if (level > 1) return root;

    // An empty frame between siblings is passed over.
    root.children.push_back(frame("EMPTY"));
    XFrameData glass = frame("TRANS_0");
    glass.children.push_back(
        meshFrame("", boxMesh("glass", {-1, 6, 2}, {1, 7, 3}, textured("testhull.tga", {1, 1, 1, 0.5f}))));
    root.children.push_back(std::move(glass));
    root.children.push_back(
        meshFrame("MO_33_1", boxMesh("railing", {-5, 4, -20}, {5, 5, -19.9f}, textured("testrailing.tga"))));
    root.children.push_back(meshFrame("BXO_21_1", boxMesh("funnelbox", {-1, 4, -2}, {1, 9, 0}, kState)));
    root.children.push_back(meshFrame("BXO_8_2", boxMesh("magazine", {-1, 0, 10}, {1, 2, 12}, kState)));
    root.children.push_back(meshFrame("BXO_16_1", boxMesh("rfpost", {-1, 4, 8}, {1, 6, 9}, kState)));
    root.children.push_back(
        meshFrame("MO_16_1", boxMesh("rfvisual", {-1, 4, 8}, {1, 6, 9}, hull), {0, 6, 8}));
    // Armour class 3 (blue 0.6) and 204 mm (red + green 0.8): a closed slab along the starboard side.
    root.children.push_back(meshFrame(
        "ARM_3", boxMesh("belt", {5, 0.5f, -10}, {5.2f, 3.5f, 10}, textured("", {0.5f, 0.3f, 0.6f, 1}))));

    XFrameData zone = frame("BXZ_1");
    zone.children.push_back(meshFrame("BXR_5_12", boxMesh("room12", {-2, 0, 0}, {2, 3, 2}, kState)));
    XFrameData room3 = frame("BXR_2_3");
    room3.children.push_back(meshFrame("", boxMesh("room3", {-2, 0, -4}, {2, 3, -2}, kState)));
    zone.children.push_back(std::move(room3));
    zone.children.push_back(meshFrame("BXR_7_4", openBoxMesh("room4", {-2, 0, -8}, {2, 1, -6}, kState)));
    XFrameData mainZone = frame("GZN_1");
    mainZone.children.push_back(std::move(zone));
    root.children.push_back(std::move(mainZone));

    XFrameData funnelSystem = frame("BXS_4_1", {0, 4, -1});
    funnelSystem.children.push_back(point("XYZ_FA0_1", {0, 0, 0}));
    funnelSystem.children.push_back(point("XYZ_LN0_2", {0, 0, 0}));
    root.children.push_back(std::move(funnelSystem));
    root.children.push_back(meshFrame("BXS_1_1", boxMesh("gunsystem", {-1, 4, 14}, {1, 6, 16}, kState)));
    root.children.push_back(point("BXS_3_2", {3, 8, 0}));
    XFrameData vent = frame("BXS_10_1", {0, 4, -6});
    vent.children.push_back(point("XYZ_SM_1", {0, 1, 0}));
    root.children.push_back(std::move(vent));
    root.children.push_back(point("XYZ_FL_1", {0, 12, 0}));
    root.children.push_back(point("XYZ_LTS_4", {4, 4, 0}));
    XFrameData gunPosition = point("XYZ_GN_1", {0, 4, 15});
    gunPosition.children.push_back(meshFrame("CHILD", boxMesh("ignored", {0, 0, 0}, {1, 1, 1}, hull)));
    root.children.push_back(std::move(gunPosition));
    return root;
}

// The gun mount: turret on MOUNT_1, barrel 6 m along +z on BARREL_1 at the trunnions, tip at XYZ_GF_1.
XFrameData testMount(int level) {
    const XMeshMaterial steel = textured("testmount.tga");
    XFrameData barrel = frame("BARREL_1", {0, 1, 1.5f});
    barrel.children.push_back(
        meshFrame("MO_9_1", boxMesh("barrel", {-0.15f, -0.15f, 0}, {0.15f, 0.15f, 6}, steel)));
    barrel.children.push_back(point("XYZ_GF_1", {0, 0, 6}));
    XFrameData mount = frame("MOUNT_1", {0, 1, 0});
    mount.children.push_back(meshFrame("MO_8_1", boxMesh("turret", {-1.5f, 0, -2}, {1.5f, 2, 2}, steel)));
    if (level == 1)
        mount.children.push_back(
            meshFrame("BXO_8_1", boxMesh("mounting", {-1.5f, 0, -2}, {1.5f, 2, 2}, kState)));
    mount.children.push_back(std::move(barrel));
    XFrameData root = frame("BXS_1_0");
    root.children.push_back(std::move(mount));
    return root;
}

// The searchlight: lamp housing, its object box and its lens.
XFrameData testLight(int level) {
    XFrameData root = frame("BXS_3_1");
    root.children.push_back(meshFrame(
        "MO_23_1", boxMesh("lamp", {-0.4f, 0, -0.4f}, {0.4f, 0.8f, 0.4f}, textured("testlight.tga"))));
    if (level == 1)
        root.children.push_back(
            meshFrame("BXO_23_1", boxMesh("lampbox", {-0.4f, 0, -0.4f}, {0.4f, 0.8f, 0.4f}, kState)));
    root.children.push_back(meshFrame("TRANS_1", boxMesh("lens", {-0.3f, 0.1f, 0.4f}, {0.3f, 0.7f, 0.45f},
                                                         textured("testlight.tga", {1, 1, 1, 0.4f}))));
    return root;
}

// A hull of full size: a hull surface of many faces and, in level 1, hundreds of rooms, armour plates,
// objects and visual parts, as a real ship model holds.
XMeshData hullSurface(const std::string& name, int rings, int segments, float length, float beam,
                      float depth) {
    XMeshData m;
    m.name = name;
    m.materials = {textured("testhull.tga")};
    for (int r = 0; r <= rings; ++r) {
        const float z = -length / 2 + length * float(r) / float(rings);
        const float taper = 1.0f - std::pow(2 * z / length, 2.0f) * 0.8f;
        for (int s = 0; s <= segments; ++s) {
            const float a = 3.14159265f * float(s) / float(segments);
            const float x = std::cos(a) * beam / 2 * taper, y = -std::sin(a) * depth + depth;
            m.vertex({x, y, z}, {std::cos(a), -std::sin(a), 0},
                     {float(s) / float(segments), float(r) / float(rings)});
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const unsigned a = unsigned(r * (segments + 1) + s), b = a + 1, c = a + unsigned(segments + 1),
                           d = c + 1;
            content::facing(m, a, b, d, 0);
            content::facing(m, a, d, c, 0);
        }
    return m;
}

XFrameData fullHull(int level) {
    const int detail[3] = {1, 2, 4};
    const int step = detail[level - 1];
    XFrameData root = frame("HULL");
    root.children.push_back(meshFrame("MO_0_0", hullSurface("shell", 120 / step, 48 / step, 120, 20, 8)));
    const XMeshMaterial parts = textured("testhull.tga");
    for (int i = 0; i < 40 / step; ++i) {
        const float z = -50 + 2.5f * float(i);
        root.children.push_back(meshFrame("MO_" + std::to_string(20 + i % 10) + "_" + std::to_string(i),
                                          boxMesh("part", {-2, 8, z}, {2, 10, z + 2}, parts)));
    }
    if (level > 1) return root;
    XFrameData zone = frame("BXZ_1");
    for (int i = 0; i < 160; ++i) {
        const float x = -8 + 4 * float(i % 4), z = -50 + 2.5f * float(i / 4);
        zone.children.push_back(meshFrame("BXR_" + std::to_string(1 + i % 17) + "_" + std::to_string(i),
                                          boxMesh("room", {x, 1, z}, {x + 4, 7, z + 2.5f}, kState)));
    }
    root.children.push_back(std::move(zone));
    for (int i = 0; i < 80; ++i) {
        const float z = -50 + 1.25f * float(i), side = i % 2 ? 9.8f : -10.0f;
        root.children.push_back(
            meshFrame("ARM_" + std::to_string(1 + i % 6),
                      boxMesh("plate", {side, 1, z}, {side + 0.2f, 6, z + 1.25f},
                              textured("", {0.5f, 0.3f, 0.1f + 0.1f * float(i % 8), 1}))));
    }
    for (int i = 0; i < 60; ++i) {
        const float z = -45 + 1.5f * float(i);
        root.children.push_back(meshFrame("BXO_" + std::to_string(1 + i % 30) + "_" + std::to_string(i),
                                          boxMesh("object", {-1, 7, z}, {1, 8, z + 1}, kState)));
        root.children.push_back(point("XYZ_FL_" + std::to_string(i), {0, 10, z}));
    }
    return root;
}

// The level-of-detail cube: a 20 m cube whose three levels wear three colours, so a picture tells
// which level was drawn.
XFrameData testLod(int level) {
    const std::string texture = "testlod" + std::to_string(level) + ".tga";
    XFrameData root = frame("HULL");
    root.children.push_back(
        meshFrame("MO_0_0", boxMesh("cube", {-10, -10, -10}, {10, 10, 10}, textured(texture))));
    return root;
}

// A flat plate of 200 x 200 m for shadows to fall on.
XFrameData testPlate(int) {
    XFrameData root = frame("HULL");
    root.children.push_back(meshFrame(
        "MO_0_0", boxMesh("plate", {-100, -0.2f, -100}, {100, 0, 100}, textured("testrailing.tga"))));
    return root;
}

// Three panels of the transparency kinds side by side along x: opaque, cut out (left half of its texture
// transparent) and blended (half transparent).
XFrameData testPasses(int) {
    XFrameData root = frame("HULL");
    root.children.push_back(
        meshFrame("MO_1_1", boxMesh("opaque", {-7.5f, -2, 0}, {-2.5f, 2, 0.1f}, textured("testhull.tga"))));
    root.children.push_back(
        meshFrame("MO_1_2", boxMesh("cutout", {-2.5f, -2, 0}, {2.5f, 2, 0.1f}, textured("testcut.tga"))));
    root.children.push_back(
        meshFrame("MO_1_3", boxMesh("glass", {2.5f, -2, 0}, {7.5f, 2, 0.1f}, textured("testglassa.tga"))));
    return root;
}

// Two grey panels side by side: the left one with a normal map that tilts its surface by 45 degrees and a
// black specular map, the right one plain.
XFrameData testBump(int) {
    XFrameData root = frame("HULL");
    root.children.push_back(
        meshFrame("MO_1_1", boxMesh("bumped", {-6, -2, 0}, {-1, 2, 0.1f}, textured("testbump.tga"))));
    root.children.push_back(
        meshFrame("MO_1_2", boxMesh("plain", {1, -2, 0}, {6, 2, 0.1f}, textured("testplain.tga"))));
    return root;
}

// A 32-bit TGA whose alpha is 0 on the left half when cut, else the given alpha everywhere.
std::string alphaTga(int size, unsigned char r, unsigned char g, unsigned char b, unsigned char alpha,
                     bool cut) {
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = char(size);
    bytes[14] = char(size);
    bytes[16] = 32;
    bytes[17] = 0x28; // origin at the top left, 8 alpha bits
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            bytes += char(b);
            bytes += char(g);
            bytes += char(r);
            bytes += char(cut && x < size / 2 ? 0 : alpha);
        }
    return bytes;
}

bool writeModel(const content::Context& ctx, const std::string& folder, const std::string& stem,
                XFrameData (*build)(int)) {
    bool ok = true;
    for (int level = 1; level <= 3; ++level)
        ok = ok && content::writeFile(ctx.outFolder + folder + stem + "_l" + std::to_string(level) + ".x",
                                      content::writeXText({build(level)}));
    return ok;
}

bool writeTestModels(const content::Context& ctx) {
    const std::string models = ctx.outFolder + "models/";
    bool ok = writeModel(ctx, "models/units/models/", "testhull", testHull) &&
              writeModel(ctx, "models/units/models/", "fullhull", fullHull) &&
              writeModel(ctx, "models/weapons/models/", "testmount", testMount) &&
              writeModel(ctx, "models/common/models/", "testlight", testLight) &&
              writeModel(ctx, "models/units/models/", "testlod", testLod) &&
              writeModel(ctx, "models/units/models/", "testplate", testPlate) &&
              writeModel(ctx, "models/units/models/", "testpasses", testPasses) &&
              writeModel(ctx, "models/units/models/", "testbump", testBump);
    struct Texture {
        const char* path;
        unsigned char r, g, b;
    };
    // The hull's plain texture and its paint scheme 2, told apart by colour.
    const Texture textures[] = {
        {"units/textures/testhull.tga", 0x30, 0x30, 0x30},
        {"units/textures/testhull_c2.tga", 0x70, 0x70, 0x68},
        {"units/textures/testrailing.tga", 0x90, 0x90, 0x90},
        {"weapons/textures/testmount.tga", 0x60, 0x64, 0x60},
        // The three levels of the level-of-detail cube.
        {"units/textures/testlod1.tga", 0xc0, 0x30, 0x30},
        {"units/textures/testlod2.tga", 0x30, 0xc0, 0x30},
        {"units/textures/testlod3.tga", 0x30, 0x30, 0xc0},
        {"common/textures/testlight.tga", 0x50, 0x48, 0x40},
        // The bump panels: grey, the normal map's texels (0.707, 0, 0.707) in tangent space, no shine.
        {"units/textures/testbump.tga", 0x80, 0x80, 0x80},
        {"units/textures/testbumpn.tga", 218, 128, 218},
        {"units/textures/testbumps.tga", 0, 0, 0},
        {"units/textures/testplain.tga", 0x80, 0x80, 0x80},
    };
    for (const Texture& t : textures)
        ok =
            ok && content::writeFile(
                      models + t.path,
                      content::tgaImage(8, 8,
                                        std::vector<std::uint32_t>(64, (std::uint32_t(t.r) << 16) |
                                                                           (std::uint32_t(t.g) << 8) | t.b)));
    // Alpha textures: a cut-out one, and a blended one (the stem ending in "a" marks blending).
    ok = ok &&
         content::writeFile(models + "units/textures/testcut.tga", alphaTga(8, 0xd0, 0xd0, 0x40, 255, true));
    ok = ok && content::writeFile(models + "units/textures/testglassa.tga",
                                  alphaTga(8, 0x40, 0xd0, 0xd0, 128, false));
    return ok;
}

content::WriterRegistration reg("test models", 40, writeTestModels);

} // namespace
