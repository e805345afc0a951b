// The sun's shadow map of the battle scene: a square R32F target the casters are drawn into as their
// depth seen from the sun, and the light frustum fitted each frame to the part of the view worth shadowing.
#pragma once
#include <cstdint>

#include "platform/dx/DxMath.h"
#include "platform/gfx/Effect.h"

namespace plat::gfx {
class Device;
class Surface;
} // namespace plat::gfx
class cEffect;

// The slice of the camera's view that the map covers, and the sun's matrices fitted to it.
struct shadowFrustum {
    float nearDistance = 0, farDistance = 0; // metres from the eye along the view
    float fieldOfView = 0;                   // vertical, radians
    float aspect = 0;
    // Near corners first (bottom-left, top-left, top-right, bottom-right as seen from the eye), then far.
    plat::dx::Vector3 corners[8];
    plat::dx::Vector3 centroid;
    plat::dx::Matrix lightView, lightProjection, lightViewProj;
};

class cShadowMap {
  public:
    static constexpr float kMaxDepthRange = 500.0f;   // metres of view the map covers at most
    static constexpr float kLightDistance = 15000.0f; // the light's eye behind the slice
    static constexpr float kShadowRay = 2500.0f;      // how far a point's shadow is followed to the sea
    static constexpr float kCasterReach = 500.0f;     // how far toward the sun casters still count

    cShadowMap() = default;
    // Teardown runs after the libraries are gone: the owner releases the map first (InvalidateD3Dobj).
    ~cShadowMap() = default;
    cShadowMap(const cShadowMap&) = delete;
    cShadowMap& operator=(const cShadowMap&) = delete;

    // Loads "shadow.hlsl" when it is not loaded, with the handles of its parameters.
    static void InitEffect(plat::gfx::Device* device);
    // The map's side for a screen and the device's largest texture: 4096 from a 1024 screen side on,
    // else 2048, never beyond the device's limit.
    static int mapSizeFor(int screenWidth, int screenHeight, int maxTextureWidth, int maxTextureHeight);
    // Makes the target "target_shadowcaster" and its depth surface for the screen size.
    void RestoreD3Dobj(plat::gfx::Device* device, int screenWidth, int screenHeight);
    void InvalidateD3Dobj();
    // Releases the map and the shadow effect.
    void Destroy();
    // Fits the frustum to the points the camera sees (and where their shadows meet the sea), at most
    // 500 m deep; without points to the view from near on. lightDirection runs from the sun to the scene.
    void FitLightFrustum(const plat::dx::Vector3& lightDirection, const plat::dx::Vector3& target,
                         const plat::dx::Vector3& eye, float nearPlane, float farPlane, float fieldOfView,
                         float aspect, const plat::dx::Matrix& cameraProjection, int pointCount,
                         const plat::dx::Vector3* points);

    // The caster pass: draws into the map (cleared to the farthest depth) with the shadow effect's
    // view-projection set to the light's; false when there is no map. EndCasters puts the targets back.
    bool BeginCasters(plat::gfx::Device* device);
    void EndCasters(plat::gfx::Device* device);
    // Whether a sphere (world space) reaches the light's box; a caster wholly outside it would only be
    // clipped away, after its vertices were processed.
    bool ReachesMap(const plat::dx::Vector3& centre, float radius) const;
    // Gives a receiving effect the map and its parameters ("texShadow", "matLightViewProj", "fvTexelSize",
    // "fvShadowBound", "blUseShadow"); with use clear, or without a map, only switches shadows off.
    void SetReceiverParameters(cEffect& effect, bool use) const;

    std::int32_t shadowTexture = -1; // libTex handle
    shadowFrustum frustum;
    plat::gfx::Surface* depthSurface = nullptr;
    float farDepth[3] = {0, 0, 0}; // the camera-projected depth of the frustum's far distance, 0, 0
    float texelSize[2] = {0, 0};
    std::int32_t mapSize = 0;

  private:
    plat::gfx::Surface* savedTarget = nullptr;
    plat::gfx::Surface* savedDepth = nullptr;
    plat::gfx::Surface* casterTarget = nullptr;
};

// The shadow effect's parameter handles (null while the effect is not loaded).
extern plat::gfx::EffectHandle shadowTexDiffuse, shadowMatWorld, shadowMatViewProj;
// The battle scene's one shadow map.
extern cShadowMap shadowMap;
