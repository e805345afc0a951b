// A target hull for the gunnery tests: a 40 m box with a belt of 150 mm cemented plate on its starboard
// side over a coal bunker, a 40 mm compound deck over its rooms, a machine room amidships and a magazine
// to port; the levels of detail 2 and 3 carry the hull alone.
#include "Content.h"
#include "MeshShapes.h"
#include "XTextWriter.h"

#include <string>

namespace {

using content::box;
using content::quad;
using content::XFrameData;
using content::XMeshData;
using content::XMeshMaterial;
using V3 = std::array<float, 3>;

XFrameData frame(const std::string& name) {
    XFrameData f;
    f.name = name;
    return f;
}

XFrameData boxFrame(const std::string& name, V3 lo, V3 hi, const std::string& texture) {
    XFrameData f = frame(name);
    XMeshData m;
    m.name = name + "_mesh";
    XMeshMaterial mat;
    mat.texture = texture;
    m.materials = {mat};
    box(m, lo, hi);
    f.meshes.push_back(std::move(m));
    return f;
}

// An armour plate: one surface, its make in the blue of its colour and its thickness in millimetres in
// red and green, as the model builder reads armour.
XFrameData plate(const std::string& name, V3 p0, V3 p1, V3 p2, V3 p3, V3 normal, float blue, float mm) {
    XFrameData f = frame(name);
    XMeshData m;
    m.name = name + "_mesh";
    XMeshMaterial mat;
    mat.texture = "armor.tga";
    mat.diffuse = {mm / 255.0f, 0.0f, blue / 255.0f, 1.0f};
    m.materials = {mat};
    quad(m, p0, p1, p2, p3, normal);
    f.meshes.push_back(std::move(m));
    return f;
}

XFrameData targetHull(int level) {
    XFrameData root = frame("HULL");
    root.children.push_back(boxFrame("MO_0_0", {-5, 0, -20}, {5, 4, 20}, "testhull.tga"));
    if (level > 1) return root;
    XFrameData zone = frame("BXZ_1");
    zone.children.push_back(boxFrame("BXR_4_0", {3, 0.5f, -8}, {4.8f, 3.5f, 8}, ""));      // coal bunker
    zone.children.push_back(boxFrame("BXR_1_0", {-3, 0.5f, -8}, {2.8f, 3.5f, 8}, ""));     // machine room
    zone.children.push_back(boxFrame("BXR_5_0", {-4.8f, 0.5f, -8}, {-3.2f, 3.5f, 8}, "")); // magazine
    XFrameData mainZone = frame("GZN_1");
    mainZone.children.push_back(std::move(zone));
    root.children.push_back(std::move(mainZone));
    // Cemented plate is make 7 (blue 252), compound make 4 (blue 187).
    root.children.push_back(plate("ARM_1_0", {5, 0.5f, -8}, {5, 0.5f, 8}, {5, 3.5f, 8}, {5, 3.5f, -8},
                                  {1, 0, 0}, 252.0f, 150.0f));
    root.children.push_back(plate("ARM_1_1", {-5, 3.8f, -8}, {5, 3.8f, -8}, {5, 3.8f, 8}, {-5, 3.8f, 8},
                                  {0, 1, 0}, 187.0f, 40.0f));
    return root;
}

bool writeTargetModels(const content::Context& ctx) {
    bool ok = true;
    for (int level = 1; level <= 3; ++level)
        ok = ok && content::writeFile(ctx.outFolder + "models/units/models/fixtarget_l" +
                                          std::to_string(level) + ".x",
                                      content::writeXText({targetHull(level)}));
    return ok;
}

content::WriterRegistration reg("gunnery target models", 42, writeTargetModels);

} // namespace
