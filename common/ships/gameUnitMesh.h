// The ship's hull model: the frame-hierarchy model with its placement in the world, its rotation and the
// level of detail the camera's distance gives it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Result.h"
#include "platform/dx/DxMath.h"

class gameModelLod;
namespace plat::gfx {
class Device;
}

class gameUnitMesh {
  public:
    explicit gameUnitMesh(const std::string& label = "gameUnitMesh");
    virtual ~gameUnitMesh();
    gameUnitMesh(const gameUnitMesh&) = delete;
    gameUnitMesh& operator=(const gameUnitMesh&) = delete;

    // Loads "<base>_l1.x" (with its _l2 and _l3 levels) from the unit models folder; E_FAIL when the
    // name is refused or no level loads.
    plat::HRESULT Create(plat::gfx::Device* device, const std::string& modelName,
                         std::int32_t textureVariant);
    void Release();
    plat::HRESULT InvalidateDeviceObjects();
    plat::HRESULT RestoreDeviceObjects(plat::gfx::Device* device);
    // The hull in a colour pass; E_FAIL without a model.
    plat::HRESULT Render(plat::gfx::Device* device, const bool* transparent, const void* unused,
                         const bool* mirror, const bool* fullShading);
    // The hull into the shadow map at its level; E_FAIL without a model.
    plat::HRESULT RenderLod(plat::gfx::Device* device, const void* unused1, const void* unused2,
                            const bool* alpha);

    void shiftOrigin(const float shift[3]);
    void applyMotion(const plat::dx::Matrix& motion);
    void setRotation(float pitch, float yaw, float roll);
    // Root matrices of the trees and the level for the camera's distance.
    void updateLod();

    // The file a model name loads: the last "_l" and digit is replaced by "_l1", else "_l1" is appended.
    static std::string baseFileName(const std::string& modelName);
    // The model file of the models folder a model name loads; empty for a name that is not a plain file name.
    static std::string modelPath(const std::string& modelName);

    // Rotation times placement.
    plat::dx::Matrix worldMatrix() const { return rotation * placement; }

    std::string name;
    gameModelLod* model = nullptr; // owned
    plat::dx::Matrix placement, rotation, rootMatrix;
    float angles[3] = {0, 0, 0}; // pitch, yaw, roll
    plat::dx::Vector3 centre{0, 0, 0};
    std::int32_t lod = 1;
    float lodThresholds[4];
};
