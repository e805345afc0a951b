// The sky: a half-ellipsoid dome round the camera with its cloud texture and effect, drawn mirrored into
// the sea's sky-reflection target and as the background of the scene.
#pragma once
#include <cstdint>
#include <vector>

#include "common/engine/cD3Dobject.h"
#include "common/engine/cEffect.h"
#include "common/sea/effectParams.h"
#include "platform/dx/DxMath.h"

namespace plat::gfx {
class Device;
class Surface;
} // namespace plat::gfx

// The names of the sky effect's parameters, in the order of their handles.
struct skyEffectParams {
    enum Param {
        texDiffuse,
        matWorld,
        matViewProj,
        fvEyePosition,
        fvSunDirection,
        fvSunParams,
        fvFogParams,
        fvFogColor,
        fvWaterColor,
        fvWind,
        fState,
        fkTime,
        fCloudy,
        blWithRefl,
        paramCount
    };
    static const char* const kParamNames[paramCount];
};

// The sky effect and the handles of its parameters.
class cEffectSky : public cEffectParams<skyEffectParams::paramCount>, public skyEffectParams {
  public:
    cEffectSky() : cEffectParams(kParamNames) {}
};

// One dome vertex: position, inward normal, texture coordinates (32 bytes, VertexPNT).
struct skyVertex {
    float x, y, z, nx, ny, nz, u, v;
};
static_assert(sizeof(skyVertex) == 32);

class cSkyPlane : public cD3Dobject {
  public:
    static constexpr std::uint32_t kSegments = 36;

    // DeleteD3Dobj is the teardown's step; the destructor frees only the dome's own arrays, since the
    // pools and the texture library may be gone by then.
    ~cSkyPlane() override = default;

    void Init(plat::gfx::Device* device, float radius, float height);
    // One pass: reflected into target (a libTex handle) with the given depth surface, or the normal pass.
    void Render(plat::gfx::Device* device, float dt, bool reflected, int target, plat::gfx::Surface* depth);
    void FollowCamera();

    void InvalidateD3Dobj() override;
    plat::HRESULT RestoreD3Dobj(plat::gfx::Device* device) override;
    void DeleteD3Dobj() override;

    std::vector<skyVertex> vertices;
    std::vector<std::uint16_t> indices;
    std::uint32_t vertexCount = 0, indexCount = 0;
    std::uint32_t segments = kSegments, rings = 0;
    int ibHandle = -1, vbHandle = -1;
    std::uint32_t triangleCount = 0;
    int skyTexture = -1, extraTexture1 = -1, extraTexture2 = -1;
    plat::dx::Matrix world = plat::dx::MatrixIdentity();
    float skyTime = 0;
};

extern cSkyPlane skyPlane;
extern cEffectSky effSky;
