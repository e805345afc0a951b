// Frames and mesh containers of a loaded .x hierarchy, the allocator that makes them, and the loader
// that builds a frame tree from a .x file through that allocator.
#pragma once
#include "platform/base/Result.h"
#include "platform/dx/DxMath.h"
#include "platform/dx/Mesh.h"
#include "platform/dx/XFile.h"
#include "platform/gfx/ResourceTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat::gfx {
class BaseTexture;
}

struct sysMeshPrepared;

// A material of a mesh container as the file gives it.
struct CMeshMaterial {
    plat::gfx::Material9 MatD3D{};
    std::string pTextureFilename; // empty for none; at most 127 characters
    std::string texturePath;      // the name resolved in the model's own folder, empty when not found
};

struct CMeshContainer {
    std::string Name;
    std::unique_ptr<plat::dx::Mesh> pMesh; // the mesh data; always a plain mesh
    std::vector<CMeshMaterial> pMaterials; // NumMaterials entries
    std::uint32_t NumMaterials = 0;
    std::vector<std::uint32_t> pAdjacency;        // three entries per face
    CMeshContainer* pNextMeshContainer = nullptr; // the frame's next mesh: frames keep every mesh they hold
    std::vector<plat::gfx::BaseTexture*> ppTextures; // one per material, null when made
    std::vector<plat::gfx::Material9> pMaterials9;   // copies of the materials
    // The skin, shared and released with the container; null for a mesh without skin. Its vertex
    // numbers follow the optimised mesh.
    std::shared_ptr<const plat::dx::XSkinInfo> pSkinInfo;
    std::vector<plat::dx::Matrix> pBoneOffsetMatrices; // one per bone of the skin, empty without one
    // One per bone: the combined matrix of the frame the bone names, null until bound.
    std::vector<const plat::dx::Matrix*> ppBoneMatrixPtrs;
    // The mesh library's work on this mesh, done by the read-ahead and taken over by the first slot made
    // from it; null otherwise. Read and written under the mesh library's lock.
    mutable std::shared_ptr<sysMeshPrepared> prepared;
};

struct CMeshFrame {
    std::string Name;
    plat::dx::Matrix TransformationMatrix;
    CMeshContainer* pMeshContainer = nullptr;
    CMeshFrame* pFrameSibling = nullptr;
    CMeshFrame* pFrameFirstChild = nullptr;
    plat::dx::Matrix CombinedTransformationMatrix;
};

// A material handed to the allocator by the loader.
struct CMeshMaterialIn {
    plat::gfx::Material9 MatD3D{};
    const char* pTextureFilename = nullptr;
    const char* texturePath = nullptr;
};

class CMeshHierarchy {
  public:
    // A new frame with identity matrices and a copy of the name (none for a null or empty name).
    plat::HRESULT CreateFrame(const char* name, CMeshFrame** out);
    // Takes the mesh; E_FAIL for a missing mesh. Adjacency is regenerated and the mesh optimised
    // (compact, attribute sort, vertex cache) with the adjacency and the skin kept in step. With a skin
    // the bone offset matrices are copied and the bone matrix pointers made (null).
    plat::HRESULT CreateMeshContainer(const char* name, std::unique_ptr<plat::dx::Mesh> mesh,
                                      const CMeshMaterialIn* materials, std::uint32_t materialCount,
                                      const std::uint32_t* adjacency, CMeshContainer** out,
                                      std::shared_ptr<const plat::dx::XSkinInfo> skinInfo = nullptr);
    plat::HRESULT DestroyFrame(CMeshFrame* frame);
    // Frees one container (textures present are released); the chain behind it is left alone.
    plat::HRESULT DestroyMeshContainer(CMeshContainer* container);
    // Destroys a frame tree with its siblings, children and every container of each frame.
    void DestroyTree(CMeshFrame* root);
};

// Points each bone of every skinned container in the tree at the combined matrix of the frame its name
// names. Bones naming no frame stay null and are logged; returns whether every bone was bound.
bool bindBoneMatrices(CMeshFrame* root);

// The hierarchy loader: every top-level frame of the file becomes a sibling of the first; the meshes of
// a frame are chained through pNextMeshContainer, and bones are bound to their frames. error says what is
// wrong with a file that fails.
plat::HRESULT loadMeshHierarchyFromX(const std::string& path, CMeshHierarchy& allocator, CMeshFrame** root,
                                     std::string* error = nullptr);
