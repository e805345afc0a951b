// The .x hierarchy allocator and loader: frames, mesh containers with their materials, adjacency and
// skin, and the binding of bones to frames.
#include "common/engine/CMeshHierarchy.h"

#include "platform/base/Log.h"
#include "platform/dx/XFile.h"
#include "platform/gfx/Texture.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

namespace {

// Builds a frame tree from loaded .x data through the CMeshHierarchy allocator and takes it down
// again. loadMeshHierarchyFromX loads the file and hands each top-level XFrame to buildFrame,
// which recursively makes a CMeshFrame, its chain of mesh containers and its children, linking the
// top-level frames as siblings. CreateMeshContainer regenerates adjacency, optimises the mesh,
// remaps the skin to the new vertex order and supplies a grey material when none is given. Any
// failure destroys the partial tree, leaving the caller with a null root. bindBoneMatrices then
// points every skin bone at the combined matrix of the frame it names.
constexpr std::size_t kTextureNameMax = 127;

// Diffuse keeps the file's alpha, specular and emissive get alpha 1, and every other member stays
// value-initialised.
plat::gfx::Material9 toMaterial9(const plat::dx::XMaterial& m) {
    plat::gfx::Material9 out{};
    out.Diffuse = {m.diffuse[0], m.diffuse[1], m.diffuse[2], m.diffuse[3]};
    out.Specular = {m.specular[0], m.specular[1], m.specular[2], 1.0f};
    out.Emissive = {m.emissive[0], m.emissive[1], m.emissive[2], 1.0f};
    out.Power = m.power;
    return out;
}

// The material text pointers borrow from the input frame; CreateMeshContainer copies them into its
// own strings before returning. The tail pointer keeps the meshes in file order.
plat::HRESULT buildFrame(const plat::dx::XFrame& in, CMeshHierarchy& allocator, CMeshFrame** out) {
    CMeshFrame* frame = nullptr;
    plat::HRESULT hr = allocator.CreateFrame(in.name.c_str(), &frame);
    if (plat::FAILED(hr)) return hr;
    frame->TransformationMatrix = in.matrix;
    CMeshContainer** tail = &frame->pMeshContainer;
    for (const plat::dx::XMeshContainer& m : in.meshes) {
        std::vector<CMeshMaterialIn> materials(m.materials.size());
        for (std::size_t i = 0; i < m.materials.size(); ++i) {
            materials[i].MatD3D = toMaterial9(m.materials[i]);
            materials[i].pTextureFilename = m.materials[i].textureFilename.c_str();
            materials[i].texturePath = m.materials[i].texturePath.c_str();
        }
        CMeshContainer* container = nullptr;
        hr = allocator.CreateMeshContainer(m.name.c_str(), std::make_unique<plat::dx::Mesh>(m.mesh),
                                           materials.data(), std::uint32_t(materials.size()),
                                           m.adjacency.data(), &container, m.skin);
        if (plat::FAILED(hr)) {
            // Containers already chained to this frame are freed along with it.
            allocator.DestroyTree(frame);
            return hr;
        }
        *tail = container;
        tail = &container->pNextMeshContainer;
    }
    CMeshFrame** child = &frame->pFrameFirstChild;
    for (const plat::dx::XFrame& c : in.children) {
        hr = buildFrame(c, allocator, child);
        // A failing child has already freed its own subtree and never wrote into the child slot,
        // so this call frees only what is linked.
        if (plat::FAILED(hr)) {
            allocator.DestroyTree(frame);
            return hr;
        }
        // The next child goes into the sibling slot of the one just built.
        child = &(*child)->pFrameSibling;
    }
    *out = frame;
    return plat::S_OK;
}

} // namespace

plat::HRESULT CMeshHierarchy::CreateFrame(const char* name, CMeshFrame** out) {
    if (!out) return plat::E_INVALIDARG;
    CMeshFrame* frame = new CMeshFrame;
    if (name && *name) frame->Name = name;
    *out = frame;
    return plat::S_OK;
}

plat::HRESULT CMeshHierarchy::CreateMeshContainer(const char* name, std::unique_ptr<plat::dx::Mesh> mesh,
                                                  const CMeshMaterialIn* materials,
                                                  std::uint32_t materialCount, const std::uint32_t* adjacency,
                                                  CMeshContainer** out,
                                                  std::shared_ptr<const plat::dx::XSkinInfo> skinInfo) {
    if (!out) return plat::E_INVALIDARG;
    *out = nullptr;
    // out is cleared first, so a failure never leaves a stale pointer with the caller.
    if (!mesh) return plat::E_FAIL;
    auto c = std::make_unique<CMeshContainer>();
    if (name) c->Name = name;
    c->pMesh = std::move(mesh);
    // The given adjacency is made again with a small tolerance and reordered with the faces, so that it
    // stays true to the optimised mesh.
    (void)adjacency;
    // The adjacency is regenerated because the mesh is optimised next.
    c->pAdjacency = c->pMesh->generateAdjacency(1e-6f);
    std::vector<std::uint32_t> vertexRemap;
    // The adjacency is updated in place through its pointer, and vertexRemap receives the new
    // vertex order.
    c->pMesh->optimizeInplace(plat::dx::D3DXMESHOPT_COMPACT | plat::dx::D3DXMESHOPT_ATTRSORT |
                                  plat::dx::D3DXMESHOPT_VERTEXCACHE,
                              &c->pAdjacency, nullptr, &vertexRemap);
    if (skinInfo) {
        // The optimisation renumbers vertices; weights must follow them or they move the wrong ones.
        bool same = vertexRemap.size() == c->pMesh->vertexCount();
        for (std::size_t i = 0; same && i < vertexRemap.size(); ++i)
            same = vertexRemap[i] == i;
        // The skin is const and may be shared, so a remapped copy is made and the original stays
        // as its other holders see it.
        if (!same) skinInfo = std::make_shared<const plat::dx::XSkinInfo>(skinInfo->remapped(vertexRemap));
        for (const plat::dx::XSkinBone& b : skinInfo->bones)
            c->pBoneOffsetMatrices.push_back(b.offset);
        // The bone pointers stay null until bindBoneMatrices runs.
        c->ppBoneMatrixPtrs.assign(skinInfo->bones.size(), nullptr);
        c->pSkinInfo = std::move(skinInfo);
    }

    if (materials && materialCount > 0) {
        c->NumMaterials = materialCount;
        for (std::uint32_t i = 0; i < materialCount; ++i) {
            CMeshMaterial m;
            m.MatD3D = materials[i].MatD3D;
            if (materials[i].pTextureFilename)
                m.pTextureFilename = std::string(materials[i].pTextureFilename).substr(0, kTextureNameMax);
            if (materials[i].texturePath) m.texturePath = materials[i].texturePath;
            c->pMaterials9.push_back(m.MatD3D);
            c->pMaterials.push_back(std::move(m));
        }
    } else {
        // Without materials, one grey material is supplied, so NumMaterials is never 0 and
        // ppTextures gets one slot.
        c->NumMaterials = 1;
        CMeshMaterial m;
        m.MatD3D.Diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
        m.MatD3D.Specular = {0.5f, 0.5f, 0.5f, 1.0f};
        c->pMaterials9.push_back(m.MatD3D);
        c->pMaterials.push_back(std::move(m));
    }
    c->ppTextures.assign(c->NumMaterials, nullptr);
    *out = c.release();
    return plat::S_OK;
}

plat::HRESULT CMeshHierarchy::DestroyFrame(CMeshFrame* frame) {
    // Only the frame itself is freed; its containers and children are left to DestroyTree.
    delete frame;
    return plat::S_OK;
}

plat::HRESULT CMeshHierarchy::DestroyMeshContainer(CMeshContainer* container) {
    if (!container) return plat::S_OK;
    for (plat::gfx::BaseTexture* t : container->ppTextures)
        if (t) t->Release();
    delete container; // the bone lists go with it, and its hold on the skin
    return plat::S_OK;
}

void CMeshHierarchy::DestroyTree(CMeshFrame* root) {
    // Siblings are walked in a loop and children recursively, so a long sibling chain costs no depth.
    while (root) {
        // The sibling link is saved before the frame is deleted.
        CMeshFrame* next = root->pFrameSibling;
        DestroyTree(root->pFrameFirstChild);
        for (CMeshContainer* c = root->pMeshContainer; c;) {
            // The next link is saved before the container is freed.
            CMeshContainer* n = c->pNextMeshContainer;
            DestroyMeshContainer(c);
            c = n;
        }
        DestroyFrame(root);
        root = next;
    }
}

bool bindBoneMatrices(CMeshFrame* root) {
    std::vector<CMeshFrame*> frames;
    // The walk is depth-first: each frame, then its children, then its next sibling.
    std::function<void(CMeshFrame*)> collect = [&](CMeshFrame* f) {
        for (; f; f = f->pFrameSibling) {
            frames.push_back(f);
            collect(f->pFrameFirstChild);
        }
    };
    collect(root);
    // The first frame of each name, as a search in the order above finds it: a file with very many
    // bones and frames would otherwise cost their product.
    std::unordered_map<std::string, CMeshFrame*> byName;
    for (CMeshFrame* f : frames)
        if (!f->Name.empty()) byName.emplace(f->Name, f);
    bool all = true;
    for (CMeshFrame* f : frames)
        for (CMeshContainer* c = f->pMeshContainer; c; c = c->pNextMeshContainer) {
            if (!c->pSkinInfo) continue;
            // The loop bound equals the number of skin bones, because CreateMeshContainer sized
            // the pointers to the bones.
            for (std::size_t b = 0; b < c->ppBoneMatrixPtrs.size(); ++b) {
                const std::string& name = c->pSkinInfo->bones[b].name;
                const auto it = byName.find(name);
                // The pointer targets the frame's member itself, so later updates of the combined
                // matrix show through it.
                c->ppBoneMatrixPtrs[b] =
                    it == byName.end() ? nullptr : &it->second->CombinedTransformationMatrix;
                if (it == byName.end()) {
                    plat::logLine("mesh '%s': bone '%s' names no frame", c->Name.c_str(), name.c_str());
                    all = false;
                }
            }
        }
    return all;
}

plat::HRESULT loadMeshHierarchyFromX(const std::string& path, CMeshHierarchy& allocator, CMeshFrame** root,
                                     std::string* error) {
    if (!root) return plat::E_INVALIDARG;
    *root = nullptr;
    plat::dx::XFileData data;
    std::string why;
    plat::HRESULT hr = plat::dx::loadXFile(path, data, why);
    if (plat::FAILED(hr)) {
        if (error) *error = why;
        return hr;
    }
    // Each new top-level frame goes into the sibling slot of the one before it; a file without
    // frames leaves the root null and returns S_OK.
    CMeshFrame** next = root;
    for (const plat::dx::XFrame& f : data.roots) {
        hr = buildFrame(f, allocator, next);
        if (plat::FAILED(hr)) {
            // This frees the top-level frames built so far; the failing frame has already freed
            // its own part.
            allocator.DestroyTree(*root);
            *root = nullptr;
            if (error) *error = "a mesh container could not be made";
            return hr;
        }
        next = &(*next)->pFrameSibling;
    }
    // Unbound bones are only logged and stay null; the load still succeeds.
    bindBoneMatrices(*root);
    return plat::S_OK;
}
