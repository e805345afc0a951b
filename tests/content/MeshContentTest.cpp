// The meshes the content writes load with the game's reader, are sound, and face the way their normals do.
#include "platform/base/Paths.h"
#include "platform/dx/XFile.h"

#include "MeshChecks.h"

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
            EXPECT_EQ(contenttest::inwardFaces(m), 0u);
            for (const plat::dx::MeshVertex& v : m.vertices())
                EXPECT_NEAR(std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] +
                                      v.normal[2] * v.normal[2]),
                            1.0f, 1e-4f);
        }
}
