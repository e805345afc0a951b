// Grid builders and the two intersection tests of the hit and sea code.
#include "common/engine/geometryHelpers.h"

#include <cmath>

#include "common/engine/cGameCamera.h"

using namespace plat::dx;

namespace {
// The largest vertex count the grids accept, so that every vertex index fits in a uint16_t.
constexpr uint32_t kMaxIndexedVertices = 65535;
}

bool makeGridMesh(uint16_t rows, uint16_t columns, float size1, float size2, const Vector3& centre,
                  std::vector<Vector3>& positions, std::vector<uint16_t>& indices, bool alternate) {
    uint32_t a = rows, b = columns;
    // The counts are widened to 32 bits before multiplying: even 65535 x 65535 fits in uint32_t,
    // so this product cannot wrap.
    if (a < 2 || b < 2 || a * b > kMaxIndexedVertices) return false;
    positions.clear();
    positions.reserve(a * b);
    // Vertex (i, j) sits at index i * b + j, with x stepping size1 / (b - 1) from centre.x - size1
    // / 2. For example, 3 columns with size1 2 give x offsets -1, 0 and 1.
    for (uint32_t i = 0; i < a; ++i)
        for (uint32_t j = 0; j < b; ++j)
            positions.emplace_back(centre.x - size1 / 2 + size1 / float(b - 1) * float(j), centre.y,
                                   centre.z - size2 / 2 + size2 / float(a - 1) * float(i));
    indices.clear();
    indices.reserve((a - 1) * (b - 1) * 6);
    for (uint32_t r = 0; r + 1 < a; ++r)
        for (uint32_t c = 0; c + 1 < b; ++c) {
            // h is the cell's corner in row r and l the same column one row on. With b = 3 and
            // cell (0, 0), the default order gives {0,1,3, 3,1,4}, while alternate rows give
            // {3,0,4, 4,0,1}, which moves the diagonal from 1-3 to 0-4.
            uint16_t h = uint16_t(r * b + c), l = uint16_t(h + b);
            if (alternate && r % 2 == 0)
                indices.insert(indices.end(), {l, h, uint16_t(l + 1), uint16_t(l + 1), h, uint16_t(h + 1)});
            else
                indices.insert(indices.end(), {h, uint16_t(h + 1), l, l, uint16_t(h + 1), uint16_t(l + 1)});
        }
    return true;
}

bool makeVerticalGridMesh(uint16_t rows, uint16_t columns, float size1, float size2,
                          std::vector<Vector3>& positions, std::vector<uint16_t>& indices) {
    uint32_t a = rows, b = columns;
    // Both copies of the vertices must be reachable by 16-bit indices.
    if (a < 2 || b < 2 || 2 * a * b > kMaxIndexedVertices) return false;
    uint32_t n = a * b;
    // The second copy starts at index n and holds the same points, so its faces can carry the
    // opposite winding.
    positions.assign(2 * n, Vector3());
    for (uint32_t i = 0; i < a; ++i)
        for (uint32_t j = 0; j < b; ++j) {
            // Rows step down along -y by size2 / (a - 1), and columns step along -z by size1 / (b
            // - 1).
            Vector3 p(0, -(size2 / float(a - 1)) * float(i), -(size1 / float(b - 1)) * float(j));
            positions[i * b + j] = p;
            positions[n + i * b + j] = p;
        }
    indices.clear();
    indices.reserve((a - 1) * (b - 1) * 12);
    for (uint32_t r = 0; r + 1 < a; ++r)
        for (uint32_t c = 0; c + 1 < b; ++c) {
            uint16_t t = uint16_t(r * b + c), u = uint16_t(t + 1), bo = uint16_t(t + b), v = uint16_t(bo + 1);
            indices.insert(indices.end(), {bo, t, v, v, t, u});
        }
    for (uint32_t r = 0; r + 1 < a; ++r)
        for (uint32_t c = 0; c + 1 < b; ++c) {
            uint16_t t = uint16_t(n + r * b + c), u = uint16_t(t + 1), bo = uint16_t(t + b),
                     v = uint16_t(bo + 1);
            // The order is the first copy's triangles reversed, so each cell has a face wound each
            // way and shows from both sides under back-face culling.
            indices.insert(indices.end(), {u, t, v, v, t, bo});
        }
    return true;
}

bool segmentIntersect2D(const Vector2& p1, const Vector2& p2, const Vector2& q1, const Vector2& q2,
                        Vector2& out) {
    if (p1 == q1 || p1 == q2) {
        out = p1;
        return true;
    }
    if (p2 == q1 || p2 == q2) {
        out = p2;
        return true;
    }
    auto overlap = [](float a1, float a2, float b1, float b2) {
        return std::fmax(a1, a2) >= std::fmin(b1, b2) && std::fmax(b1, b2) >= std::fmin(a1, a2);
    };
    // Segments whose bounding boxes do not overlap are rejected before any division.
    if (!overlap(p1.x, p2.x, q1.x, q2.x) || !overlap(p1.y, p2.y, q1.y, q2.y)) return false;
    float den = (q2.y - q1.y) * (p2.x - p1.x) - (q2.x - q1.x) * (p2.y - p1.y);
    if (den == 0) return false;
    // tq is the crossing's position along Q and tp its position along P. For P (0,0)-(2,2) and Q
    // (0,2)-(2,0), den is -8, both values are 0.5, and out is (1,1).
    float tq = ((p1.y - q1.y) * (p2.x - p1.x) - (p1.x - q1.x) * (p2.y - p1.y)) / den;
    float tp = ((p1.y - q1.y) * (q2.x - q1.x) - (p1.x - q1.x) * (q2.y - q1.y)) / den;
    if (tq < 0 || tq > 1 || tp < 0 || tp > 1) return false;
    out = q1 + (q2 - q1) * tq;
    return true;
}

bool segmentTriangleIntersect(const Vector3& v0, const Vector3& v1, const Vector3& v2, const Vector3& s0,
                              const Vector3& s1, Vector3& point, Vector3& normal, Vector3& farEnd) {
    Vector3 e1 = v1 - v0, e2 = v2 - v0, n = Vec3Cross(e1, e2);
    // A degenerate triangle has a zero cross product and is refused before the plane test.
    if (n == Vector3()) return false;
    Vector3 dir = s1 - s0;
    double den = Vec3Dot(dir, n);
    if (std::fabs(den) < 1e-12) return false;
    // t is the plane crossing's position along the segment, from 0 at s0 to 1 at s1.
    double t = Vec3Dot(v0 - s0, n) / den;
    if (t < 0 || t > 1) return false;
    point = s0 + dir * float(t);
    Vector3 w = point - v0;
    double d11 = Vec3Dot(e1, e1), d12 = Vec3Dot(e1, e2), d22 = Vec3Dot(e2, e2);
    double w1 = Vec3Dot(w, e1), w2 = Vec3Dot(w, e2);
    // This solves w = s*e1 + q*e2 through the 2x2 dot-product system. k is the reciprocal of its
    // negated determinant, which is nonzero for a non-degenerate triangle.
    double k = 1.0 / (d12 * d12 - d11 * d22);
    double s = (w2 * d12 - w1 * d22) * k, q = (w1 * d12 - w2 * d11) * k;
    if (s < 0 || s > 1 || q < 0 || s + q > 1) return false;
    normal = vec3Normalize(n);
    // If s0 lies on the normal's positive side, s1 is the back-side end; otherwise s0 is.
    farEnd = Vec3Dot(s0 - point, normal) > 0 ? s1 : s0;
    return true;
}
