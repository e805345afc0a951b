// The small meshes the game loads by name: crew figures in the common models, and the course, wake and
// hit-marker meshes in the UI models.
#include "Content.h"
#include "MeshShapes.h"
#include "XTextWriter.h"

#include <cmath>
#include <cstdio>

namespace {

using content::box;
using content::facing;
using content::quad;
using content::XFrameData;
using content::XMeshData;
using content::XMeshMaterial;

XMeshMaterial colour(float r, float g, float b, float power = 10.0f) {
    XMeshMaterial mat;
    mat.diffuse = {r, g, b, 1};
    mat.power = power;
    return mat;
}

// A box of the figure whose faces take one band of the uniform texture (rows from the top: head with
// cap, torso with collar and belt, arms with hands, legs with boots): the sides show the band from its top
// row down, a top face the band's first rows, a bottom face its last.
void figurePart(XMeshData& m, content::V3 lo, content::V3 hi, int band) {
    const std::size_t first = m.uvs.size();
    box(m, lo, hi);
    const float top = 0.25f * float(band), height = 0.25f;
    for (std::size_t i = first; i < m.uvs.size(); ++i) {
        std::array<float, 2>& uv = m.uvs[i];
        const float ny = m.normals[i][1];
        const float v = ny > 0.5f ? 0.05f * uv[1] : ny < -0.5f ? 0.95f + 0.05f * uv[1] : uv[1];
        uv[1] = top + height * v;
    }
}

// A standing figure 1.75 m tall on the origin, facing +z; the pose moves the arms. Its colours come from
// the uniform texture the crew library gives by post and nation.
XMeshData figure(const std::string& name, int pose) {
    XMeshData m;
    m.name = name;
    m.materials = {colour(1, 1, 1, 4)};
    figurePart(m, {-0.2f, 0.0f, -0.1f}, {-0.03f, 0.85f, 0.1f}, 3); // legs
    figurePart(m, {0.03f, 0.0f, -0.1f}, {0.2f, 0.85f, 0.1f}, 3);
    figurePart(m, {-0.22f, 0.85f, -0.12f}, {0.22f, 1.45f, 0.12f}, 1); // torso
    figurePart(m, {-0.1f, 1.5f, -0.1f}, {0.1f, 1.75f, 0.12f}, 0);     // head
    // Arms: down at the sides, forward (hauling), raised (loading) or one forward one down.
    const float reach[4][2] = {{0.0f, 0.0f}, {0.45f, 0.45f}, {0.0f, 0.6f}, {0.45f, 0.0f}};
    for (int side = 0; side < 2; ++side) {
        float x0 = side ? 0.22f : -0.32f, x1 = x0 + 0.1f;
        float forward = reach[pose % 4][side];
        if (forward > 0)
            figurePart(m, {x0, 1.3f, 0.0f}, {x1, 1.42f, forward}, 2);
        else
            figurePart(m, {x0, 0.8f, -0.06f}, {x1, 1.42f, 0.06f}, 2);
    }
    return m;
}

XFrameData frameOf(const std::string& frameName, XMeshData mesh) {
    XFrameData f;
    f.name = frameName;
    f.meshes.push_back(std::move(mesh));
    return f;
}

bool write(const content::Context& ctx, const std::string& folder, const std::string& file, XMeshData mesh) {
    std::string name = file.substr(0, file.find('.'));
    return content::writeFile(ctx.outFolder + folder + file,
                              content::writeXText({frameOf(name, std::move(mesh))}));
}

bool writeMeshes(const content::Context& ctx) {
    const std::string common = "models/common/models/", ui = "models/UI/models/";
    bool ok = true;
    // Crew figures: the names and variants the crew library asks for.
    ok = ok && write(ctx, common, "sailor0.x", figure("sailor", 0));
    for (int v = 0; v < 4; ++v)
        ok = ok && write(ctx, common, "gunner" + std::to_string(v) + ".x", figure("gunner", v));
    ok = ok && write(ctx, common, "officer0.x", figure("officer", 3));
    ok = ok && write(ctx, common, "steersman0.x", figure("steersman", 1));
    for (int v = 0; v < 2; ++v)
        ok = ok &&
             write(ctx, common, "rfoperator" + std::to_string(v) + ".x", figure("rfoperator", v ? 1 : 2));

    // The course arrow on the water, 1 m long along +z, seen from above.
    XMeshData course;
    course.name = "course";
    course.materials = {colour(1, 1, 1, 1)};
    quad(course, {-0.08f, 0, 0}, {0.08f, 0, 0}, {0.08f, 0, 0.75f}, {-0.08f, 0, 0.75f}, {0, 1, 0});
    {
        unsigned a = course.vertex({-0.2f, 0, 0.7f}, {0, 1, 0}, {0, 0.3f});
        unsigned b = course.vertex({0.2f, 0, 0.7f}, {0, 1, 0}, {1, 0.3f});
        unsigned c = course.vertex({0, 0, 1.0f}, {0, 1, 0}, {0.5f, 0});
        facing(course, a, b, c, 0);
    }
    ok = ok && write(ctx, ui, "course.x", course);

    // The wake: a flat strip 1 m wide trailing 1 m towards -z, in eight steps.
    XMeshData wake;
    wake.name = "wake";
    wake.materials = {colour(1, 1, 1, 1)};
    for (int i = 0; i < 8; ++i) {
        float z0 = -float(i) / 8, z1 = -float(i + 1) / 8;
        quad(wake, {-0.5f, 0, z0}, {0.5f, 0, z0}, {0.5f, 0, z1}, {-0.5f, 0, z1}, {0, 1, 0});
    }
    ok = ok && write(ctx, ui, "wakes3.x", wake);

    // Hit markers: a plane seen from both sides, a line along +z, a normal along +y and a point.
    XMeshData plane;
    plane.name = "hitplane";
    plane.materials = {colour(1, 0.2f, 0.2f, 1)};
    quad(plane, {-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, {0, 1, 0});
    quad(plane, {-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, {0, -1, 0});
    ok = ok && write(ctx, ui, "hitpln.x", plane);
    XMeshData line;
    line.name = "hitline";
    line.materials = {colour(1, 1, 0.2f, 1)};
    box(line, {-0.01f, -0.01f, 0}, {0.01f, 0.01f, 1});
    ok = ok && write(ctx, ui, "hitlin.x", line);
    XMeshData normal;
    normal.name = "hitnormal";
    normal.materials = {colour(0.2f, 0.4f, 1, 1)};
    box(normal, {-0.01f, 0, -0.01f}, {0.01f, 1, 0.01f});
    ok = ok && write(ctx, ui, "hitnrm.x", normal);
    XMeshData point;
    point.name = "point";
    point.materials = {colour(1, 1, 1, 1)};
    box(point, {-0.05f, -0.05f, -0.05f}, {0.05f, 0.05f, 0.05f});
    ok = ok && write(ctx, ui, "point.x", point);
    return ok;
}

content::WriterRegistration reg("meshes", 20, writeMeshes);

} // namespace
