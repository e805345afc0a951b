// Skinned mesh containers: the skin kept with the optimised mesh, bone offsets, and bones bound to frames.
#include "common/engine/CMeshHierarchy.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>

namespace {

// The .x fixtures live under the folder the build defines.
const std::string kFixtures = std::string(TESSARIN_FIXTURES_DIR) + "x/";

// Depth first over siblings and children; returns the first frame with the name, or null.
CMeshFrame* findFrame(CMeshFrame* f, const std::string& name) {
    for (; f; f = f->pFrameSibling) {
        if (f->Name == name) return f;
        if (CMeshFrame* c = findFrame(f->pFrameFirstChild, name)) return c;
    }
    return nullptr;
}

} // namespace

TEST(MeshHierarchySkin, ContainerKeepsTheSkinWithBonesBoundToTheirFrames) {
    CMeshHierarchy allocator;
    CMeshFrame* root = nullptr;
    std::string error;
    ASSERT_EQ(loadMeshHierarchyFromX(kFixtures + "skinned.x", allocator, &root, &error), plat::S_OK) << error;
    CMeshFrame* body = findFrame(root, "Body");
    ASSERT_NE(body, nullptr);
    const CMeshContainer* c = body->pMeshContainer;
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->pSkinInfo, nullptr);
    ASSERT_EQ(c->pSkinInfo->bones.size(), 2u);
    ASSERT_EQ(c->pBoneOffsetMatrices.size(), 2u);
    // The bone offsets reach the container with the file's values, in file bone order.
    EXPECT_FLOAT_EQ(c->pBoneOffsetMatrices[0]._42, -1.0f);
    EXPECT_FLOAT_EQ(c->pBoneOffsetMatrices[1]._42, -3.0f);
    EXPECT_FLOAT_EQ(c->pBoneOffsetMatrices[1]._22, 2.0f);
    ASSERT_EQ(c->ppBoneMatrixPtrs.size(), 2u);
    // Each bone points at its frame's combined matrix, so transforms updated on the frames reach
    // the skin without copying.
    EXPECT_EQ(c->ppBoneMatrixPtrs[0], &findFrame(root, "Bone1")->CombinedTransformationMatrix);
    EXPECT_EQ(c->ppBoneMatrixPtrs[1], &findFrame(root, "Bone2")->CombinedTransformationMatrix);

    // After optimisation every weight still sits on a vertex at the position the file gave it.
    const std::map<float, std::array<float, 3>> expected[2] = {
        {{1.0f, {0, 0, 0}}, {0.75f, {1, 0, 0}}, {0.5f, {1, 1, 0}}},
        {{0.5f, {1, 1, 0}}, {1.0f, {0, 1, 1}}},
    };
    // Bone 0: 2 + 1 + 2 = 5 entries; bone 1: 2 + 1 = 3.
    const std::size_t influences[2] = {5, 3}; // split positions 0 and 2 count twice
    for (std::size_t b = 0; b < 2; ++b) {
        const plat::dx::XSkinBone& bone = c->pSkinInfo->bones[b];
        ASSERT_EQ(bone.vertices.size(), influences[b]);
        ASSERT_EQ(bone.weights.size(), influences[b]);
        for (std::size_t k = 0; k < bone.vertices.size(); ++k) {
            ASSERT_LT(bone.vertices[k], c->pMesh->vertexCount());
            const float* p = c->pMesh->vertices()[bone.vertices[k]].position;
            // Within a bone the weights are distinct, so a weight picks out its expected position;
            // at() throws on a weight the file never gave.
            const std::array<float, 3>& want = expected[b].at(bone.weights[k]);
            EXPECT_EQ((std::array<float, 3>{p[0], p[1], p[2]}), want) << "bone " << b << " entry " << k;
        }
    }
    allocator.DestroyTree(root);
}

TEST(MeshHierarchySkin, ContainersHoldTheSkinUntilDestroyedAndUnknownBonesStayUnbound) {
    using plat::dx::MeshVertex;
    std::vector<MeshVertex> v(3);
    v[1].position[0] = 1.0f;
    v[2].position[1] = 1.0f;
    auto skin = std::make_shared<plat::dx::XSkinInfo>();
    // The bone names a frame that does not exist.
    skin->bones.push_back({"Nowhere", {0, 1, 2}, {1.0f, 1.0f, 1.0f}, {}});
    // A second owner, so the count is 2 before the container takes its own.
    std::shared_ptr<const plat::dx::XSkinInfo> shared = skin;

    CMeshHierarchy allocator;
    CMeshFrame* frame = nullptr;
    ASSERT_EQ(allocator.CreateFrame("Only", &frame), plat::S_OK);
    ASSERT_EQ(allocator.CreateMeshContainer("m",
                                            std::make_unique<plat::dx::Mesh>(
                                                plat::dx::MESHFMT_XYZ, v, std::vector<std::uint32_t>{0, 1, 2},
                                                std::vector<std::uint32_t>{0}),
                                            nullptr, 0, nullptr, &frame->pMeshContainer, shared),
              plat::S_OK);
    CMeshContainer* c = frame->pMeshContainer;
    ASSERT_NE(c->pSkinInfo, nullptr);
    EXPECT_EQ(c->pSkinInfo.get(), skin.get()); // vertices kept their order: the record itself is held
    EXPECT_EQ(skin.use_count(), 3);
    // Binding reports failure when a bone finds no frame, yet the pointer list is still sized to
    // the bone count, with null for the unbound bone.
    EXPECT_FALSE(bindBoneMatrices(frame));
    ASSERT_EQ(c->ppBoneMatrixPtrs.size(), 1u);
    EXPECT_EQ(c->ppBoneMatrixPtrs[0], nullptr);
    allocator.DestroyTree(frame);
    EXPECT_EQ(skin.use_count(), 2); // the container's hold went with it

    // Without skin both bone lists stay empty.
    CMeshFrame* root = nullptr;
    std::string error;
    ASSERT_EQ(loadMeshHierarchyFromX(kFixtures + "two_frames.x", allocator, &root, &error), plat::S_OK)
        << error;
    const CMeshContainer* deck = findFrame(root, "Hull")->pMeshContainer;
    EXPECT_EQ(deck->pSkinInfo, nullptr);
    EXPECT_TRUE(deck->pBoneOffsetMatrices.empty());
    EXPECT_TRUE(deck->ppBoneMatrixPtrs.empty());
    // A tree with no bones binds without failing.
    EXPECT_TRUE(bindBoneMatrices(root));
    allocator.DestroyTree(root);
}
