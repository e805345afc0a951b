// Shape builders shared by the content's model writers: faces wound for the engine's left-handed
// convention, boxes, surfaces of revolution, closed lofts, and small TGA images.
#pragma once
#include "XTextWriter.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace content {

using V3 = std::array<float, 3>;
constexpr float kPi = 3.14159265f;

inline V3 add(V3 a, V3 b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline V3 sub(V3 a, V3 b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline V3 scale(V3 a, float s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
inline V3 cross(V3 a, V3 b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline float dot(V3 a, V3 b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
V3 normalised(V3 a);

// Front faces wind clockwise seen from outside: the winding is turned where the triangle's own normal
// disagrees with its vertex normals.
void facing(XMeshData& m, unsigned a, unsigned b, unsigned c, unsigned material);
void quad(XMeshData& m, V3 p0, V3 p1, V3 p2, V3 p3, V3 n, unsigned material = 0);
void box(XMeshData& m, V3 lo, V3 hi, unsigned material = 0);
// A surface of revolution about the z axis through (z, radius) profile points, smooth around.
void lathe(XMeshData& m, const std::vector<std::array<float, 2>>& profile, int segments,
           unsigned material = 0);

// A closed solid from rings of points (each ring one closed loop, all rings the same size, in order along
// the solid); the first and last rings are capped with a fan around their centre. Normals point away from
// each ring's centre on the sides and along the axis on the caps; texture v runs along the rings.
void loft(XMeshData& m, const std::vector<std::vector<V3>>& rings, unsigned material = 0, float vScale = 1.0f,
          bool smooth = true);
// An upright cylinder (or oval, or cone) from y0 to y1 whose axis leans by (dx, dz) per metre of height.
void column(XMeshData& m, V3 base, float height, float radiusX, float radiusZ, float topScale, float leanZ,
            int segments, unsigned material = 0, float vScale = 1.0f);

// An opaque 24-bit uncompressed TGA, rows from the top, pixels as 0xRRGGBB.
std::string tgaImage(int width, int height, const std::vector<std::uint32_t>& pixels);

} // namespace content
