// Mesh operations: tangent frames, ray hits, optimisation with adjacency, bowties and bounds.
#include "platform/dx/Mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>

using namespace plat::dx;

namespace {

MeshVertex vertex(float x, float y, float z, float u = 0, float v = 0) {
    MeshVertex m;
    m.position[0] = x;
    m.position[1] = y;
    m.position[2] = z;
    m.uv[0] = u;
    m.uv[1] = v;
    return m;
}

// A flat grid of n x n cells in the plane y = 0, with texture coordinates across it.
Mesh grid(int n) {
    std::vector<MeshVertex> v;
    std::vector<std::uint32_t> idx, attr;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j)
            v.push_back(vertex(float(j), 0, float(i), float(j) / n, float(i) / n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            std::uint32_t a = i * (n + 1) + j, b = a + 1, c = a + n + 1, d = c + 1;
            idx.insert(idx.end(), {a, c, b, b, c, d});
            attr.insert(attr.end(), {std::uint32_t((i + j) % 3), std::uint32_t((i + j) % 3)});
        }
    return Mesh(MESHFMT_XYZ | MESHFMT_TEX1, v, idx, attr);
}

void expectVec(const float* got, std::array<float, 3> want, const char* what) {
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(got[a], want[a], 1e-5f) << what << " axis " << a;
}

std::set<std::array<float, 9>> trianglesByPosition(const Mesh& m) {
    std::set<std::array<float, 9>> out;
    for (std::uint32_t f = 0; f < m.faceCount(); ++f) {
        std::array<float, 9> t;
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a)
                t[k * 3 + a] = m.vertices()[m.indices()[f * 3 + k]].position[a];
        out.insert(t);
    }
    return out;
}

} // namespace

TEST(Mesh, TangentFrameOfTexturedQuad) {
    // A quad in the plane y = 0 seen from above; the mapping decides where tangent and binormal point.
    struct Case {
        const char* name;
        float uv[4][2]; // at corners (0,0,0), (1,0,0), (1,0,1), (0,0,1)
        std::array<float, 3> tangent, binormal;
    };
    const Case cases[] = {
        {"u along x, v along z", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {1, 0, 0}, {0, 0, 1}},
        {"v runs down z", {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, {1, 0, 0}, {0, 0, -1}},
        {"u along z, v along -x", {{1, 0}, {1, 1}, {0, 1}, {0, 0}}, {0, 0, -1}, {1, 0, 0}},
        {"mirrored u", {{1, 0}, {0, 0}, {0, 1}, {1, 1}}, {-1, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        std::vector<MeshVertex> v = {
            vertex(0, 0, 0, c.uv[0][0], c.uv[0][1]), vertex(1, 0, 0, c.uv[1][0], c.uv[1][1]),
            vertex(1, 0, 1, c.uv[2][0], c.uv[2][1]), vertex(0, 0, 1, c.uv[3][0], c.uv[3][1])};
        Mesh m(MESHFMT_XYZ | MESHFMT_NORMAL | MESHFMT_TEX1, v, {0, 3, 2, 0, 2, 1});
        ASSERT_EQ(m.computeTangentFrame(), plat::S_OK);
        EXPECT_TRUE(m.format() & MESHFMT_TANGENTFRAME);
        for (const MeshVertex& r : m.vertices()) {
            SCOPED_TRACE(c.name);
            expectVec(r.normal, {0, 1, 0}, "normal"); // computed: the source normals were zero
            expectVec(r.tangent, c.tangent, "tangent");
            expectVec(r.binormal, c.binormal, "binormal");
        }
    }

    // Normals the mesh brings are kept; tangents are made perpendicular to them.
    std::vector<MeshVertex> tilted = {vertex(0, 0, 0, 0, 0), vertex(1, 0, 0, 1, 0), vertex(1, 0, 1, 1, 1)};
    for (MeshVertex& t : tilted) {
        t.normal[0] = 0.6f;
        t.normal[1] = 0.8f;
    }
    Mesh m(MESHFMT_XYZ | MESHFMT_NORMAL | MESHFMT_TEX1, tilted, {0, 2, 1});
    ASSERT_EQ(m.computeTangentFrame(), plat::S_OK);
    const MeshVertex& r = m.vertices()[0];
    expectVec(r.normal, {0.6f, 0.8f, 0}, "kept normal");
    expectVec(r.tangent, {0.8f, -0.6f, 0}, "tangent across the kept normal");
    expectVec(r.binormal, {0, 0, 1}, "binormal");

    // Two quads side by side, the right one's mapping mirrored: the seam vertices are split so that each
    // side keeps its own tangent instead of an average that cancels out.
    std::vector<MeshVertex> pair = {vertex(0, 0, 0, 0, 0), vertex(1, 0, 0, 1, 0), vertex(2, 0, 0, 0, 0),
                                    vertex(0, 0, 1, 0, 1), vertex(1, 0, 1, 1, 1), vertex(2, 0, 1, 0, 1)};
    Mesh mirrored(MESHFMT_XYZ | MESHFMT_TEX1, pair, {0, 3, 4, 0, 4, 1, 1, 4, 5, 1, 5, 2});
    ASSERT_EQ(mirrored.computeTangentFrame(), plat::S_OK);
    EXPECT_EQ(mirrored.vertexCount(), 8u);
    EXPECT_EQ(mirrored.faceCount(), 4u);
    for (std::uint32_t f = 0; f < 4; ++f)
        for (int k = 0; k < 3; ++k) {
            const MeshVertex& r = mirrored.vertices()[mirrored.indices()[f * 3 + k]];
            SCOPED_TRACE(f);
            expectVec(r.tangent, {f < 2 ? 1.0f : -1.0f, 0, 0}, "tangent");
        }

    // Without texture coordinates there is nothing to build from.
    Mesh bare(MESHFMT_XYZ, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 0, 1)}, {0, 2, 1});
    EXPECT_EQ(bare.computeTangentFrame(), plat::D3DXERR_INVALIDDATA);
}

TEST(Mesh, RayHitsGiveFaceBarycentricsAndDistance) {
    // A unit cube [0,1]^3 of 12 triangles.
    std::vector<MeshVertex> v;
    for (int i = 0; i < 8; ++i)
        v.push_back(vertex(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
    std::vector<std::uint32_t> idx = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                      2, 6, 7, 2, 7, 3, 1, 3, 7, 1, 7, 5, 0, 4, 6, 0, 6, 2};
    Mesh cube(MESHFMT_XYZ, v, idx);

    MeshHit hit;
    std::vector<MeshHit> all;
    // Straight down onto the top (y = 1) at x = 0.25, z = 0.5: faces 6 and 7 hold the top.
    ASSERT_TRUE(cube.intersect({0.25f, 5, 0.5f}, {0, -1, 0}, &hit, &all));
    EXPECT_NEAR(hit.distance, 4.0f, 1e-5f);
    ASSERT_EQ(all.size(), 2u); // the top and the bottom, nearest first
    EXPECT_NEAR(all[1].distance, 5.0f, 1e-5f);
    EXPECT_TRUE(hit.faceIndex == 6 || hit.faceIndex == 7);
    // The barycentrics rebuild the hit point on the reported face.
    const std::uint32_t* c = &idx[hit.faceIndex * 3];
    const float want[3] = {0.25f, 1, 0.5f};
    for (int a = 0; a < 3; ++a) {
        float p = v[c[0]].position[a] + hit.u * (v[c[1]].position[a] - v[c[0]].position[a]) +
                  hit.v * (v[c[2]].position[a] - v[c[0]].position[a]);
        EXPECT_NEAR(p, want[a], 1e-5f);
    }
    // A direction of length 2 measures distance in its own units.
    ASSERT_TRUE(cube.intersect({0.5f, 0.5f, -3}, {0, 0, 2}, &hit));
    EXPECT_NEAR(hit.distance, 1.5f, 1e-5f);
    EXPECT_TRUE(hit.faceIndex == 0 || hit.faceIndex == 1);

    // Misses: beside the cube, pointing away, parallel to a face outside it.
    EXPECT_FALSE(cube.intersect({2, 5, 0.5f}, {0, -1, 0}, &hit));
    EXPECT_FALSE(cube.intersect({0.5f, 5, 0.5f}, {0, 1, 0}, &hit));
    EXPECT_FALSE(cube.intersect({-1, 2, 0.5f}, {1, 0, 0}, &hit));
    // From inside only the far side counts.
    ASSERT_TRUE(cube.intersect({0.5f, 0.25f, 0.5f}, {1, 0, 0}, &hit, &all));
    EXPECT_EQ(all.size(), 1u);
    EXPECT_NEAR(hit.distance, 0.5f, 1e-5f);
}

TEST(Mesh, RaysThroughASharedEdgeNeverSlipBetweenItsFaces) {
    // A tilted quad of two triangles sharing the diagonal 0-2; rays aimed at points along the diagonal,
    // from an oblique origin, must hit at least one of the two faces every time.
    std::vector<MeshVertex> v = {vertex(0.1f, 0.3f, 0.7f), vertex(3.3f, 0.9f, 0.1f), vertex(2.9f, 2.7f, 3.1f),
                                 vertex(-0.3f, 1.9f, 2.3f)};
    Mesh quad(MESHFMT_XYZ, v, {0, 1, 2, 0, 2, 3});
    const Vector3 a(v[0].position), c(v[2].position), origin(-4.1f, 7.3f, -2.9f);
    int missed = 0;
    for (int i = 1; i < 2000; ++i) {
        const Vector3 target = a + (c - a) * (float(i) / 2000.0f);
        std::vector<MeshHit> all;
        if (!quad.intersect(origin, target - origin, nullptr, &all)) ++missed;
        for (const MeshHit& h : all)
            EXPECT_NEAR(h.distance, 1.0f, 1e-4f);
    }
    EXPECT_EQ(missed, 0);
}

TEST(Mesh, OptimiseKeepsAdjacencyInStep) {
    for (std::uint32_t flags :
         {std::uint32_t(D3DXMESHOPT_ATTRSORT), std::uint32_t(D3DXMESHOPT_VERTEXCACHE),
          std::uint32_t(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE)}) {
        SCOPED_TRACE(flags);
        Mesh m = grid(6);
        m.vertices().push_back(vertex(9, 9, 9)); // used by no face
        const auto before = trianglesByPosition(m);
        const std::vector<std::uint32_t> oldAttributes = m.attributes();
        std::vector<std::uint32_t> adj = m.generateAdjacency(0.0f), faceRemap, vertexRemap;
        ASSERT_EQ(m.optimizeInplace(flags, &adj, &faceRemap, &vertexRemap), plat::S_OK);

        EXPECT_EQ(trianglesByPosition(m), before);
        EXPECT_EQ(adj, m.generateAdjacency(0.0f));
        EXPECT_EQ(m.validate(adj), plat::S_OK);
        EXPECT_TRUE(std::is_sorted(m.attributes().begin(), m.attributes().end()));
        for (std::uint32_t f = 0; f < m.faceCount(); ++f)
            EXPECT_EQ(m.attributes()[f], oldAttributes[faceRemap[f]]);
        EXPECT_EQ(m.vertexCount(), flags & D3DXMESHOPT_COMPACT ? 49u : 50u);
        EXPECT_EQ(vertexRemap.size(), m.vertexCount());

        // The table covers every face once, one range per subset, with the vertices each range uses.
        ASSERT_EQ(m.attributeTable().size(), 3u);
        std::uint32_t next = 0;
        for (const AttributeRange& r : m.attributeTable()) {
            EXPECT_EQ(r.faceStart, next);
            next += r.faceCount;
            for (std::uint32_t f = r.faceStart; f < r.faceStart + r.faceCount; ++f) {
                EXPECT_EQ(m.attributes()[f], r.attribId);
                for (int k = 0; k < 3; ++k) {
                    EXPECT_GE(m.indices()[f * 3 + k], r.vertexStart);
                    EXPECT_LT(m.indices()[f * 3 + k], r.vertexStart + r.vertexCount);
                }
            }
            EXPECT_EQ(m.subsetFaces(r.attribId).size(), r.faceCount);
        }
        EXPECT_EQ(next, m.faceCount());
    }
}

TEST(Mesh, AdjacencyWeldsWithinEpsilonAndBowtiesAreSplit) {
    // Two triangles on one edge, the second using its own copy of one end point.
    Mesh pair(MESHFMT_XYZ,
              {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 0, 1), vertex(1, 0, 1), vertex(1e-7f, 0, 0),
               vertex(0, 0, 1)},
              {0, 2, 1, 1, 5, 3});
    // Vertex 1 is shared outright, vertex 5 matches vertex 2 by position.
    std::vector<std::uint32_t> exact = pair.generateAdjacency(0.0f);
    EXPECT_EQ(exact[1], 1u);
    EXPECT_EQ(exact[3], 0u);
    // The second triangle's copy of an end point lies 1e-7 away.
    Mesh gap(MESHFMT_XYZ,
             {vertex(0, 0, 0), vertex(0, 0, 1), vertex(1, 0, 0), vertex(1e-7f, 0, 1), vertex(1, 0, 1)},
             {0, 1, 2, 2, 3, 4});
    EXPECT_EQ(gap.generateAdjacency(0.0f)[3], kNoAdjacentFace);
    EXPECT_EQ(gap.generateAdjacency(1e-6f)[3], 0u);
    EXPECT_EQ(gap.generateAdjacency(1e-6f)[1], 1u);

    // Two triangles touching only at vertex 0: a bowtie.
    Mesh bow(MESHFMT_XYZ,
             {vertex(0, 0, 0), vertex(1, 0, 0), vertex(1, 0, 1), vertex(-1, 0, 0), vertex(-1, 0, -1)},
             {0, 2, 1, 0, 4, 3});
    std::vector<std::uint32_t> adj = bow.generateAdjacency(0.0f);
    std::string why;
    EXPECT_EQ(bow.validate(adj, &why), plat::D3DXERR_INVALIDMESH);
    EXPECT_NE(why.find("bowtie at vertex 0"), std::string::npos) << why;
    ASSERT_EQ(bow.cleanBowties(&adj), plat::S_OK);
    EXPECT_EQ(bow.vertexCount(), 6u);
    EXPECT_EQ(bow.indices()[3], 5u);
    EXPECT_EQ(bow.validate(adj), plat::S_OK);

    // Validation names broken meshes rather than reading past them.
    Mesh broken(MESHFMT_XYZ | MESHFMT_TEX1, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 0, 1)}, {0, 2, 7});
    EXPECT_EQ(broken.validate({kNoAdjacentFace, kNoAdjacentFace, kNoAdjacentFace}, &why),
              plat::D3DXERR_INVALIDMESH);
    EXPECT_NE(why.find("out of range"), std::string::npos);
    EXPECT_EQ(broken.optimizeInplace(D3DXMESHOPT_VERTEXCACHE, nullptr), plat::D3DXERR_INVALIDMESH);
    EXPECT_EQ(broken.computeTangentFrame(), plat::D3DXERR_INVALIDMESH);
}

TEST(Mesh, ManyFacesOnOneEdgePairUpAndTheirFanIsCleaned) {
    // 60,000 thin triangles on the edge 0-1, half of them each way round, all sharing vertex 0: every
    // face finds its partner and the bowtie pass groups the fan without walking it for each face.
    const std::uint32_t pairs = 30000;
    std::vector<MeshVertex> v = {vertex(0, 0, 0), vertex(1, 0, 0)};
    std::vector<std::uint32_t> idx;
    for (std::uint32_t k = 0; k < pairs; ++k) {
        v.push_back(vertex(0.5f, 1.0f + float(k), 0));
        v.push_back(vertex(0.5f, -1.0f - float(k), 0));
        idx.insert(idx.end(), {0, 1, 2 + 2 * k});     // edge 0 -> 1
        idx.insert(idx.end(), {1, 0, 2 + 2 * k + 1}); // edge 1 -> 0
    }
    Mesh fan(MESHFMT_XYZ, std::move(v), std::move(idx));
    std::vector<std::uint32_t> adj = fan.generateAdjacency(0.0f);
    // Pairs form in face order: face 2k+1 is the partner of face 2k.
    for (std::uint32_t f = 0; f < 2 * pairs; f += 2) {
        ASSERT_EQ(adj[f * 3], f + 1) << f;
        ASSERT_EQ(adj[(f + 1) * 3], f) << f;
    }
    // Quadratic work would be billions of steps here (bench_LoadScalingBench measures the growth).
    EXPECT_EQ(fan.cleanBowties(&adj), plat::S_OK);
}

TEST(Mesh, BoundsAndPacking) {
    Mesh m(MESHFMT_XYZ | MESHFMT_TEX1, {vertex(-1, 0, 0, 0.5f, 0.25f), vertex(3, 0, 0), vertex(1, 2, -4)},
           {0, 1, 2});
    BoundingBox box = m.boundingBox();
    EXPECT_EQ(box.min, Vector3(-1, 0, -4));
    EXPECT_EQ(box.max, Vector3(3, 2, 0));
    // The sphere is centred on the mean of the vertices, as the engine's culling expects.
    BoundingSphere s = m.boundingSphere();
    EXPECT_NEAR(s.centre.x, 1.0f, 1e-6f);
    EXPECT_NEAR(s.centre.y, 2.0f / 3, 1e-6f);
    EXPECT_NEAR(s.centre.z, -4.0f / 3, 1e-6f);
    EXPECT_NEAR(s.radius, std::sqrt(80.0f / 9), 1e-5f); // to the third vertex
    EXPECT_EQ(Mesh().boundingSphere().radius, 0.0f);

    EXPECT_EQ(m.vertexStride(), 20u);
    Mesh full = m.cloneToFormat(MESHFMT_XYZ | MESHFMT_NORMAL | MESHFMT_TEX1);
    EXPECT_EQ(full.vertexStride(), 32u);
    std::vector<std::uint8_t> bytes = full.packVertices("PNT");
    ASSERT_EQ(bytes.size(), 3u * 32);
    float first[8];
    std::memcpy(first, bytes.data(), sizeof first);
    EXPECT_EQ(first[0], -1.0f);
    EXPECT_EQ(first[3], 0.0f); // the new normal starts at zero
    EXPECT_EQ(first[6], 0.5f);
    EXPECT_EQ(first[7], 0.25f);
    // Dropping the texture coordinates clears them.
    EXPECT_EQ(m.cloneToFormat(MESHFMT_XYZ).vertices()[0].uv[0], 0.0f);
}
