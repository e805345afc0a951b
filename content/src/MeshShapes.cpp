// Shape builders shared by the content's model writers.
#include "MeshShapes.h"

#include <cmath>
#include <utility>

namespace content {

// A zero-length vector yields (0, 1, 0) instead of dividing by zero.
V3 normalised(V3 a) {
    const float l = std::sqrt(dot(a, a));
    return l > 0 ? scale(a, 1.0f / l) : V3{0, 1, 0};
}

// The winding is chosen so the face's geometric normal agrees with the sum of its vertex normals.
// If the cross product points -z while the normals say +z, the triangle is emitted as a, c, b. A
// zero-area triangle gives a dot of 0 and keeps its order.
void facing(XMeshData& m, unsigned a, unsigned b, unsigned c, unsigned material) {
    V3 n = cross(sub(m.positions[b], m.positions[a]), sub(m.positions[c], m.positions[a]));
    V3 want = add(add(m.normals[a], m.normals[b]), m.normals[c]);
    if (dot(n, want) < 0) std::swap(b, c);
    m.triangle(a, b, c, material);
}

// Adds four new unshared vertices with UVs (0,1), (1,1), (1,0), (0,0) for p0 to p3. It splits
// along the p0 to p2 diagonal, and facing fixes each half's winding, so the corner order need not
// be clockwise.
void quad(XMeshData& m, V3 p0, V3 p1, V3 p2, V3 p3, V3 n, unsigned material) {
    unsigned a = m.vertex(p0, n, {0, 1}), b = m.vertex(p1, n, {1, 1}), c = m.vertex(p2, n, {1, 0}),
             d = m.vertex(p3, n, {0, 0});
    facing(m, a, b, c, material);
    facing(m, a, c, d, material);
}

// Adds 24 vertices and 12 triangles, each face with its own normal so the edges stay hard. The
// normals are written for lo ≤ hi on every axis; with an axis reversed they point inward, and
// facing follows them.
void box(XMeshData& m, V3 lo, V3 hi, unsigned material) {
    const float x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
    quad(m, {x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}, {0, 0, -1}, material);
    quad(m, {x1, y0, z1}, {x0, y0, z1}, {x0, y1, z1}, {x1, y1, z1}, {0, 0, 1}, material);
    quad(m, {x0, y0, z1}, {x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {-1, 0, 0}, material);
    quad(m, {x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}, {1, 0, 0}, material);
    quad(m, {x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}, {0, 1, 0}, material);
    quad(m, {x0, y0, z1}, {x1, y0, z1}, {x1, y0, z0}, {x0, y0, z0}, {0, -1, 0}, material);
}

// Revolves profile points (z, radius) about the z axis. Each step adds 2 × (segments + 1)
// vertices, repeating the seam column so u runs 0 to 1. v is the point's index over (size - 1). A
// profile of fewer than two points adds nothing, and segments must be at least 1.
void lathe(XMeshData& m, const std::vector<std::array<float, 2>>& profile, int segments, unsigned material) {
    for (std::size_t p = 0; p + 1 < profile.size(); ++p) {
        const float za = profile[p][0], ra = profile[p][1], zb = profile[p + 1][0], rb = profile[p + 1][1];
        // The profile's outward normal in the (radial, z) plane.
        float nr = zb - za, nz = -(rb - ra);
        float len = std::sqrt(nr * nr + nz * nz);
        if (len <= 0) continue;
        nr /= len;
        nz /= len;
        unsigned first = unsigned(m.positions.size());
        for (int s = 0; s <= segments; ++s) {
            float t = 2 * kPi * float(s) / float(segments), c = std::cos(t), si = std::sin(t);
            float u = float(s) / float(segments);
            m.vertex({ra * c, ra * si, za}, {nr * c, nr * si, nz}, {u, float(p) / float(profile.size() - 1)});
            m.vertex({rb * c, rb * si, zb}, {nr * c, nr * si, nz},
                     {u, float(p + 1) / float(profile.size() - 1)});
        }
        for (int s = 0; s < segments; ++s) {
            unsigned a = first + 2 * s, b = a + 1, c = a + 2, d = a + 3;
            // A zero radius collapses a and c, or b and d, to one point, so that side's degenerate
            // triangle is skipped, e.g. at a closed tip.
            if (ra > 0) facing(m, a, c, b, material);
            if (rb > 0) facing(m, b, c, d, material);
        }
    }
}

namespace {
// Plain average of the points; it is only called on rings that loft has checked for size.
V3 centreOf(const std::vector<V3>& ring) {
    V3 c{0, 0, 0};
    for (const V3& p : ring)
        c = add(c, p);
    return scale(c, 1.0f / float(ring.size()));
}
} // namespace

// Every ring must have as many points as the first, in the same order. Side quads join consecutive
// rings, and v grows by the distance between ring centres times vScale, e.g. centres 2 apart at
// vScale 0.5 add 1. Both ends are then capped.
void loft(XMeshData& m, const std::vector<std::vector<V3>>& rings, unsigned material, float vScale,
          bool smooth) {
    if (rings.size() < 2 || rings[0].size() < 3) return;
    const std::size_t n = rings[0].size();
    // When the first and last centres coincide, normalised gives (0, 1, 0) for the axis.
    const V3 axis = normalised(sub(centreOf(rings.back()), centreOf(rings.front())));
    float v = 0;
    for (std::size_t r = 0; r + 1 < rings.size(); ++r) {
        const V3 ca = centreOf(rings[r]), cb = centreOf(rings[r + 1]);
        const float dv = std::sqrt(dot(sub(cb, ca), sub(cb, ca))) * vScale;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t j = (i + 1) % n;
            const V3 p0 = rings[r][i], p1 = rings[r][j], p2 = rings[r + 1][j], p3 = rings[r + 1][i];
            // Radial normals, with the axis part taken out, so the sides shade round.
            auto radial = [&](V3 p, V3 c) {
                V3 d = sub(p, c);
                return normalised(sub(d, scale(axis, dot(d, axis))));
            };
            // The faceted normal averages the two lower-ring radial normals, so both rings of a
            // strip share it when smooth is off.
            V3 flat = normalised(add(radial(p0, ca), radial(p1, ca)));
            V3 n0 = smooth ? radial(p0, ca) : flat, n1 = smooth ? radial(p1, ca) : flat;
            V3 n2 = smooth ? radial(p2, cb) : flat, n3 = smooth ? radial(p3, cb) : flat;
            const float u0 = float(i) / float(n), u1 = float(i + 1) / float(n);
            unsigned a = m.vertex(p0, n0, {u0, v}), b = m.vertex(p1, n1, {u1, v}),
                     c = m.vertex(p2, n2, {u1, v + dv}), d = m.vertex(p3, n3, {u0, v + dv});
            // Triangles whose squared cross-product length is at most 1e-12 are skipped, e.g.
            // where a ring narrows to a point.
            if (dot(cross(sub(p1, p0), sub(p2, p0)), cross(sub(p1, p0), sub(p2, p0))) > 1e-12f)
                facing(m, a, b, c, material);
            if (dot(cross(sub(p2, p0), sub(p3, p0)), cross(sub(p2, p0), sub(p3, p0))) > 1e-12f)
                facing(m, a, c, d, material);
        }
        v += dv;
    }
    // Caps fan out from a new centre vertex; the front cap faces -axis and the back +axis. Their
    // own vertices keep the rim edge hard.
    for (int end = 0; end < 2; ++end) {
        const std::vector<V3>& ring = end ? rings.back() : rings.front();
        const V3 n = end ? axis : scale(axis, -1);
        const V3 c = centreOf(ring);
        unsigned centre = m.vertex(c, n, {0.5f, 0.5f});
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const std::size_t j = (i + 1) % ring.size();
            unsigned a = m.vertex(ring[i], n, {0, 0}), b = m.vertex(ring[j], n, {1, 0});
            facing(m, centre, a, b, material);
        }
    }
}

// Builds two elliptical rings of `segments` points with radii radiusX and radiusZ. The top ring
// sits at base + height in y, scaled by topScale and shifted by leanZ × height in z, so height 10
// at leanZ 0.1 moves the top centre 1 unit in z. Fewer than 3 segments makes loft add nothing.
void column(XMeshData& m, V3 base, float height, float radiusX, float radiusZ, float topScale, float leanZ,
            int segments, unsigned material, float vScale) {
    std::vector<std::vector<V3>> rings;
    for (int r = 0; r < 2; ++r) {
        const float s = r ? topScale : 1.0f, y = r ? height : 0.0f;
        std::vector<V3> ring;
        for (int i = 0; i < segments; ++i) {
            const float t = 2 * kPi * float(i) / float(segments);
            ring.push_back({base[0] + radiusX * s * std::sin(t), base[1] + y,
                            base[2] + leanZ * y + radiusZ * s * std::cos(t)});
        }
        rings.push_back(ring);
    }
    loft(m, rings, material, vScale);
}

// Each pixel is read as 0xRRGGBB and written low byte first, i.e. blue, green, red, as 24-bit TGA
// stores it; the top byte is dropped. pixels must hold width × height entries, and the sizes are
// stored as 16 bits.
std::string tgaImage(int width, int height, const std::vector<std::uint32_t>& pixels) {
    std::string bytes(18, '\0');
    bytes[2] = 2; // uncompressed true colour
    bytes[12] = char(width & 0xff);
    bytes[13] = char(width >> 8);
    bytes[14] = char(height & 0xff);
    bytes[15] = char(height >> 8);
    bytes[16] = 24;
    // Without this flag TGA rows are read bottom-up, and the image would appear upside down.
    bytes[17] = 0x20; // origin at the top left
    bytes.reserve(18 + std::size_t(width) * std::size_t(height) * 3);
    for (int i = 0; i < width * height; ++i) {
        const std::uint32_t p = pixels[std::size_t(i)];
        bytes += char(p & 0xff);
        bytes += char((p >> 8) & 0xff);
        bytes += char((p >> 16) & 0xff);
    }
    return bytes;
}

} // namespace content
