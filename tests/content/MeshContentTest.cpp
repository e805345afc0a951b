// The meshes the content writes load with the game's reader, are sound, and face the way their normals do.
#include "platform/base/Paths.h"
#include "platform/dx/XFile.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(MeshContent, EveryWrittenMeshLoadsCleanAndFacesOutward) {
    const std::string main = TESSARIN_MAIN_DIR;
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"models/common/models/",
         {"sailor0.x", "gunner0.x", "gunner1.x", "gunner2.x", "gunner3.x", "officer0.x", "steersman0.x",
          "rfoperator0.x", "rfoperator1.x"}},
        {"models/UI/models/",
         {"shellm.x", "torpedo.x", "shkwave.x", "course.x", "wakes3.x", "hitpln.x", "hitlin.x", "hitnrm.x",
          "point.x"}},
    };
    for (const auto& [folder, names] : expected)
        for (const std::string& name : names) {
            SCOPED_TRACE(folder + name);
            plat::dx::XMeshContainer x;
            std::string error;
            ASSERT_EQ(plat::dx::loadXMeshMerged(main + folder + name, x, error), plat::S_OK) << error;
            const plat::dx::Mesh& m = x.mesh;
            ASSERT_GT(m.faceCount(), 0u);
            EXPECT_EQ(m.format(), std::uint32_t(plat::dx::MESHFMT_XYZ | plat::dx::MESHFMT_NORMAL |
                                                plat::dx::MESHFMT_TEX1));
            EXPECT_FALSE(x.materials.empty());
            std::vector<std::uint32_t> adjacency = x.adjacency;
            plat::dx::Mesh cleaned = m;
            ASSERT_EQ(cleaned.cleanBowties(&adjacency), plat::S_OK);
            EXPECT_EQ(cleaned.vertexCount(), m.vertexCount()) << "bowties in the written mesh";
            EXPECT_EQ(cleaned.validate(adjacency, &error), plat::S_OK) << error;
            // Front faces wind clockwise seen from outside: their cross product points along the normals.
            std::uint32_t inward = 0;
            for (std::uint32_t f = 0; f < m.faceCount(); ++f) {
                const auto& v = m.vertices();
                const std::uint32_t* c = &m.indices()[f * 3];
                float e1[3], e2[3], n[3] = {0, 0, 0};
                for (int a = 0; a < 3; ++a) {
                    e1[a] = v[c[1]].position[a] - v[c[0]].position[a];
                    e2[a] = v[c[2]].position[a] - v[c[0]].position[a];
                    for (int k = 0; k < 3; ++k)
                        n[a] += v[c[k]].normal[a];
                }
                const float cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                        e1[0] * e2[1] - e1[1] * e2[0]};
                if (cross[0] * n[0] + cross[1] * n[1] + cross[2] * n[2] <= 0) ++inward;
            }
            EXPECT_EQ(inward, 0u);
            for (const plat::dx::MeshVertex& v : m.vertices())
                EXPECT_NEAR(std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] +
                                      v.normal[2] * v.normal[2]),
                            1.0f, 1e-4f);
        }
}
