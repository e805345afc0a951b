// The ship's model as placed in the world: its rotation, its placement and its centre.
#pragma once
#include "platform/dx/DxMath.h"

class gameUnitMesh {
  public:
    gameUnitMesh() : rotation(plat::dx::MatrixIdentity()) {}
    virtual ~gameUnitMesh() = default;

    void Release() {}
    // Rotation times placement.
    plat::dx::Matrix worldMatrix() const {
        return rotation * plat::dx::MatrixTranslation(placement.x, placement.y, placement.z);
    }

    plat::dx::Matrix rotation;
    plat::dx::Vector3 placement{0, 0, 0};
    plat::dx::Vector3 centre{0, 0, 0};
};
