// The ship's hull model: loading, placement, rotation and level of detail.
#include "common/ships/gameUnitMesh.h"

#include <cctype>
#include <cfloat>

#include "common/core/cSysFiles.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/gameModelLod.h"

namespace dx = plat::dx;

namespace {
constexpr std::size_t kNameMax = 511;
}

gameUnitMesh::gameUnitMesh(const std::string& label) : name(label.substr(0, kNameMax)) {
    for (float& t : lodThresholds)
        t = FLT_MAX;
}

gameUnitMesh::~gameUnitMesh() {
    Release();
}

std::string gameUnitMesh::baseFileName(const std::string& modelName) {
    // Only "_l" with a digit marks a level; "cruiser_large" is a name of its own.
    std::size_t at = std::string::npos;
    for (std::size_t i = 1; i + 2 < modelName.size() + 1 && i + 1 < modelName.size(); ++i)
        if (modelName[i] == '_' && modelName[i + 1] == 'l' && i + 2 < modelName.size() &&
            std::isdigit(static_cast<unsigned char>(modelName[i + 2])))
            at = i;
    std::string base = at != std::string::npos ? modelName.substr(0, at + 2) + "1" : modelName + "_l1";
    if (base.size() > kNameMax) base.resize(kNameMax);
    return base;
}

std::string gameUnitMesh::modelPath(const std::string& modelName) {
    // The name comes from a data file: it may only name a file of the models folder.
    if (modelName.empty() || modelName.find_first_of("/\\") != std::string::npos ||
        modelName.find("..") != std::string::npos)
        return {};
    return sysFiles.unitModelsFolder + baseFileName(modelName) + ".x";
}

plat::HRESULT gameUnitMesh::Create(plat::gfx::Device* device, const std::string& modelName,
                                   std::int32_t textureVariant) {
    const char* tag = "gameUnitMesh::Create";
    Release();
    const std::string path = modelPath(modelName);
    if (path.empty()) {
        sysFiles.logError(tag, "model name '%s' refused: not a plain file name", modelName.c_str());
        return plat::E_FAIL;
    }
    model = new gameModelLod();
    // A battle's load builds each hull type once and gives every ship of it a copy of her own.
    const plat::HRESULT hr = model->CreateInLoad(device, path, kModelHull, textureVariant);
    if (plat::FAILED(hr)) {
        Release();
        sysFiles.logPrintf("ERROR: can't load model \"%s\"\n", path.c_str());
        return plat::E_FAIL;
    }
    for (gameMeshFrame* root : model->roots) {
        if (!root) continue;
        dx::Vector3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        gameMeshFrame::GetBounds(root, lo, hi);
        // Measured in hundredths of the diagonal, as the model viewer does, so that with the camera's
        // factor of 5000 the hull changes level at the same distances there and in battle. Half the
        // diagonal put the switches 50 times farther: a battleship kept its finest hull out to 28 km.
        const float size = 0.01f * dx::Vec3Length(hi - lo);
        gameCamera.GetLodThresholds(lodThresholds, size, false);
        return plat::S_OK;
    }
    return plat::E_FAIL;
}

void gameUnitMesh::Release() {
    if (!model) return;
    model->ReleaseAll();
    delete model;
    model = nullptr;
}

plat::HRESULT gameUnitMesh::InvalidateDeviceObjects() {
    if (model) model->InvalidateD3Dobj();
    return plat::S_OK;
}

plat::HRESULT gameUnitMesh::RestoreDeviceObjects(plat::gfx::Device* device) {
    if (model) model->RestoreD3Dobj(device);
    return plat::S_OK;
}

void gameUnitMesh::shiftOrigin(const float shift[3]) {
    placement._41 += shift[0];
    placement._42 += shift[1];
    placement._43 += shift[2];
    centre.x += shift[0];
    centre.y += shift[1];
    centre.z += shift[2];
}

void gameUnitMesh::applyMotion(const dx::Matrix& motion) {
    placement = placement * motion;
    placement._42 = motion._42;
    centre = dx::Vector3(placement._41, motion._42, placement._43);
}

void gameUnitMesh::setRotation(float pitch, float yaw, float roll) {
    rotation = dx::MatrixRotationYawPitchRoll(yaw, pitch, roll);
    angles[0] = pitch;
    angles[1] = yaw;
    angles[2] = roll;
}

void gameUnitMesh::updateLod() {
    if (!model) return;
    rootMatrix = rotation * placement;
    model->PlaceForStep(rootMatrix);
    const dx::Vector3 d = gameCamera.eye - centre;
    const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
    const float* pair = gameCamera.binocularMode ? lodThresholds + 2 : lodThresholds;
    lod = squared < pair[0] ? 1 : squared < pair[1] ? 2 : 3;
}
