// A single mesh with a simple transform (shells, torpedoes, shock waves, menu meshes): a system mesh of the
// library, per-subset colours and textures, drawn through the mesh effect or the fixed-function pipeline.
#pragma once
#include "common/engine/cD3Dobject.h"
#include "common/engine/cSysD3Dmesh.h"
#include "platform/dx/DxMath.h"
#include "platform/gfx/ResourceTypes.h"

#include <memory>
#include <string>
#include <vector>

// The environment's light and fog as the mesh drawing reads them. The engine sits below the environment,
// so the application copies them here whenever the environment changes them.
struct xMeshLighting {
    float lightIntensity = 1.0f;
    float fogColor[3] = {0.5f, 0.5f, 0.5f};
    // As the environment's fog range gives it: the start in metres and 1 / (end - start); the default is
    // its range with fog off.
    float fogRange[2] = {22224.0f, 4.49964e-5f};
    // The sunlight's direction, from the sun toward the scene, as the environment keeps it.
    float sunDirection[3] = {0.0f, -0.7071068f, 0.7071068f};
};

class XD3DMesh : public cD3Dobject {
  public:
    XD3DMesh() = default;
    ~XD3DMesh() override;
    XD3DMesh(const XD3DMesh&) = delete;
    XD3DMesh& operator=(const XD3DMesh&) = delete;

    // Loads the UI models folder's file through the mesh library and the textures of its subsets; an
    // override texture name (non-empty) replaces the subsets' own.
    plat::HRESULT Create(plat::gfx::Device* device, const std::string& fileName, int modelFolderType,
                         bool fullLight, const char* overrideTexture);
    void SetRotation(float pitch, float yaw, float roll);
    // Through the mesh effect: the menu screens' own technique ("height" or "phong") when scene is false,
    // the caller's technique inside the battle scene.
    plat::HRESULT Render(plat::gfx::Device* device, float alphaOrDepth, bool heightTechnique, bool scene);
    // With the fixed-function pipeline: an opaque pass and a blended pass.
    plat::HRESULT RenderFixed(plat::gfx::Device* device, bool opaquePass, bool blendPassA, bool blendPassB,
                              bool emissive, float alpha, int overrideTexture);
    cSysD3Dmesh* GetSysMesh();

    void InvalidateD3Dobj() override;
    plat::HRESULT RestoreD3Dobj(plat::gfx::Device* device) override;
    void DeleteD3Dobj() override;

    // scale x rotation x placement
    plat::dx::Matrix worldMatrix() const;

    float pitch = 0.0f, yaw = 0.0f, roll = 0.0f;
    std::unique_ptr<sysDeviceMesh> deviceMesh;
    int sysMeshHandle = -1;
    std::uint32_t materialCount = 0;
    std::vector<plat::gfx::Material9> materials;
    std::vector<int> diffuseTextures;
    std::vector<int> normalTextures;
    plat::dx::Matrix placement; // applied last: the users' translation
    plat::dx::Matrix rotation;
    plat::dx::Matrix scale; // applied first

    static inline xMeshLighting lighting;
};
