// The meshes the content writes load with the game's reader, are sound, and face the way their normals do.
#include "common/engine/libCrew.h"
#include "platform/base/Paths.h"
#include "platform/dx/XFile.h"

#include "MeshChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

// Each mesh the generator is expected to write is loaded through the game's merged reader and
// checked in turn. The trace names the file, so a failure points at it. An ASSERT failing inside
// the loops leaves the whole test, so files after a file that fails to load are not checked.
TEST(MeshContent, EveryWrittenMeshLoadsCleanAndFacesOutward) {
    // Paths are built by plain concatenation with folders that have no leading separator, so this
    // directory must end with one.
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
            // The reader's message goes into error and is streamed into the failure, so a load
            // failure shows why it failed.
            ASSERT_EQ(plat::dx::loadXMeshMerged(main + folder + name, x, error), plat::S_OK) << error;
            const plat::dx::Mesh& m = x.mesh;
            // An empty mesh would pass the winding and unit-normal checks without testing
            // anything, so it fails here first.
            ASSERT_GT(m.faceCount(), 0u);
            // The vertex format must be exactly position, normal and one texture set, with no
            // other flag.
            EXPECT_EQ(m.format(), std::uint32_t(plat::dx::MESHFMT_XYZ | plat::dx::MESHFMT_NORMAL |
                                                plat::dx::MESHFMT_TEX1));
            EXPECT_FALSE(x.materials.empty());
            // Bowtie cleaning works on copies of the adjacency and the mesh, so m and x.adjacency
            // stay as written for the winding and normal checks below.
            std::vector<std::uint32_t> adjacency = x.adjacency;
            plat::dx::Mesh cleaned = m;
            ASSERT_EQ(cleaned.cleanBowties(&adjacency), plat::S_OK);
            // Cleaning adds vertices where it splits a bowtie, so any change in vertex count is
            // taken as a bowtie in the written mesh.
            EXPECT_EQ(cleaned.vertexCount(), m.vertexCount()) << "bowties in the written mesh";
            // The cleaned mesh is validated against the adjacency that cleanBowties updated, not
            // the one the file carried.
            EXPECT_EQ(cleaned.validate(adjacency, &error), plat::S_OK) << error;
            // Front faces wind clockwise seen from outside: their cross product points along the normals.
            EXPECT_EQ(contenttest::inwardFaces(m), 0u);
            // Every vertex normal must have length 1 within 1e-4. For example, (0.6, 0.8, 0)
            // passes and (1, 1, 0), with length about 1.414, fails.
            for (const plat::dx::MeshVertex& v : m.vertices())
                EXPECT_NEAR(std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] +
                                      v.normal[2] * v.normal[2]),
                            1.0f, 1e-4f);
        }
}

// Every nation 0 to 3 and post 0 to 63 is asked for its figure's mesh and texture names. Each
// texture file must exist. The mesh names go into a set, so a mesh shared by many figures is
// loaded and checked once.
TEST(MeshContent, EveryCrewFigureHasItsMeshAndUniformAndEachPartWearsItsBand) {
    const std::string main = TESSARIN_MAIN_DIR;
    std::set<std::string> meshes;
    for (int nation = 0; nation <= 3; ++nation)
        for (int post = 0; post < 64; ++post) {
            std::string mesh, texture;
            libCrew::figureNames(post, nation, mesh, texture);
            SCOPED_TRACE(mesh + " " + texture);
            EXPECT_TRUE(plat::fileExists(main + "models/common/textures/" + texture));
            meshes.insert(mesh);
        }
    // The uniform's bands from the top: head, torso, arms, legs; a part's faces stay within its band, so no
    // face is drawn in another part's colours.
    for (const std::string& name : meshes) {
        SCOPED_TRACE(name);
        plat::dx::XMeshContainer x;
        std::string error;
        ASSERT_EQ(plat::dx::loadXMeshMerged(main + "models/common/models/" + name, x, error), plat::S_OK)
            << error;
        const auto& vs = x.mesh.vertices();
        const auto& ix = x.mesh.indices();
        // Faces classified per band. Each band must get at least one, so a rule below that never
        // fires on a mesh fails the test.
        int checked[4] = {};
        // The index list is walked three at a time. The f + 2 bound skips a trailing partial
        // triangle instead of reading past the end.
        for (std::size_t f = 0; f + 2 < ix.size(); f += 3) {
            // 9 and -9 are sentinels, so the first corner sets each low and high value, assuming
            // heights and v coordinates stay within ±9. mostX and mostZ start at 0 because they
            // collect absolute values.
            float lowY = 9, highY = -9, mostX = 0, mostZ = 0, lowV = 9, highV = -9;
            for (int c = 0; c < 3; ++c) {
                const plat::dx::MeshVertex& v = vs[ix[f + c]];
                lowY = std::min(lowY, v.position[1]), highY = std::max(highY, v.position[1]);
                mostX = std::max(mostX, std::fabs(v.position[0]));
                mostZ = std::max(mostZ, std::fabs(v.position[2]));
                lowV = std::min(lowV, v.uv[1]), highV = std::max(highV, v.uv[1]);
            }
            // Which part the face belongs to, where its corners say so without doubt.
            int band = -1;
            // The rules are tried in order and the first that matches wins. Faces that match none
            // keep -1 and are skipped. For example, corners with y from 0.9 to 1.2, |x| up to 0.2
            // and |z| up to 0.1 fall in band 1. A corner at |x| 0.35 below y 1.5 falls in band 2.
            if (lowY >= 1.5f)
                band = 0;
            else if (lowY >= 0.85f && highY > 0.86f && highY <= 1.45f && mostX <= 0.22f && mostZ <= 0.12f)
                band = 1;
            else if (mostX >= 0.3f)
                band = 2;
            else if (highY <= 0.85f && mostX <= 0.2f)
                band = 3;
            if (band < 0) continue;
            ++checked[band];
            // Band b owns v from 0.25·b to 0.25·(b+1), with 1e-4 of slack. For example, a band 2
            // face must keep every corner's v between 0.5 and 0.75.
            EXPECT_GE(lowV, 0.25f * float(band) - 1e-4f) << "face " << f / 3;
            EXPECT_LE(highV, 0.25f * float(band + 1) + 1e-4f) << "face " << f / 3;
        }
        for (int band = 0; band < 4; ++band)
            EXPECT_GT(checked[band], 0) << "no face of band " << band;
    }
}
