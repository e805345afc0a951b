// The sun's shadow map: its target and depth surface, the light frustum fitted to the view, and the
// caster and receiver set-up.
#include "common/engine/cShadowMap.h"

#include "common/core/cSysFiles.h"
#include "common/engine/cEffect.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/libTex.h"
#include "common/engine/renderTargets.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/ResourceTypes.h"
#include "platform/gfx/Texture.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace dx = plat::dx;
namespace gfx = plat::gfx;

// These handles are null until InitEffect looks them up and are cleared again by Destroy.
gfx::EffectHandle shadowTexDiffuse = nullptr, shadowMatWorld = nullptr, shadowMatViewProj = nullptr;

void cShadowMap::InitEffect(gfx::Device* device) {
    // The effect is loaded only when it is not yet valid, but the three handles are fetched again
    // on every call.
    if (!effShadow.valid) effShadow.Init(device, "shadow.hlsl");
    shadowTexDiffuse = effShadow.GetParameter("texDiffuse");
    shadowMatWorld = effShadow.GetParameter("matWorld");
    shadowMatViewProj = effShadow.GetParameter("matViewProj");
}

int cShadowMap::mapSizeFor(int width, int height, int maxWidth, int maxHeight) {
    // The size depends on the larger screen side: 1920 x 1080 gives 4096 and 800 x 600 gives 2048.
    int size = std::max(width, height) >= 1024 ? 4096 : 2048;
    const int limit = std::min(maxWidth, maxHeight);
    // A device limit of zero or less is ignored; otherwise the smaller of its two limits caps the
    // size, so 4096 becomes 2048 on a device that allows 2048.
    if (limit > 0) size = std::min(size, limit);
    return size;
}

void cShadowMap::RestoreD3Dobj(gfx::Device* device, int screenWidth, int screenHeight) {
    // The previous depth surface and map texture are freed first, so calling this twice holds no
    // old surfaces.
    InvalidateD3Dobj();
    effShadow.OnResetDevice();
    if (!device) return;
    gfx::Caps caps{};
    device->GetDeviceCaps(caps);
    mapSize = mapSizeFor(screenWidth, screenHeight, int(caps.maxTextureWidth), int(caps.maxTextureHeight));
    texLib.AddTexAsShadowCaster(device, "target_shadowcaster", mapSize, mapSize, shadowTexture);

    // The shadow depth surface takes the format of the current depth-stencil surface, and falls
    // back to D24S8 when that surface or its description cannot be read; the surface obtained here
    // is released straight away.
    gfx::Format depthFormat = gfx::FMT_D24S8;
    gfx::Surface* current = nullptr;
    if (plat::SUCCEEDED(device->GetDepthStencilSurface(&current)) && current) {
        gfx::SurfaceDesc desc{};
        if (plat::SUCCEEDED(current->GetDesc(&desc))) depthFormat = desc.format;
        current->Release();
    }
    // After a failure depthSurface is null, and BeginCasters then refuses to start.
    if (plat::FAILED(device->CreateDepthStencilSurface(std::uint32_t(mapSize), std::uint32_t(mapSize),
                                                       depthFormat, &depthSurface)))
        depthSurface = nullptr;
    // For a 2048 map each texel is 1/2048, about 0.000488, of the map's width; receivers get this
    // in fvTexelSize.
    texelSize[0] = texelSize[1] = 1.0f / float(mapSize);
}

void cShadowMap::InvalidateD3Dobj() {
    effShadow.OnLostDevice();
    gfx::safeRelease(depthSurface);
    texLib.Release(shadowTexture);
}

void cShadowMap::Destroy() {
    InvalidateD3Dobj();
    effShadow.Release();
    shadowTexDiffuse = shadowMatWorld = shadowMatViewProj = nullptr;
}

void cShadowMap::FitLightFrustum(const dx::Vector3& lightDirection, const dx::Vector3& target,
                                 const dx::Vector3& eye, float nearPlane, float farPlane, float fieldOfView,
                                 float aspect, const dx::Matrix& cameraProjection, int pointCount,
                                 const dx::Vector3* points) {
    float nearDistance = nearPlane, farDistance = 0;
    // Without points the slice starts at the near plane and reaches kMaxDepthRange beyond it,
    // capped at the far plane; when near lies beyond far, the slice collapses to the near
    // distance.
    if (pointCount <= 0 || !points) {
        farDistance = nearPlane > farPlane ? nearPlane : std::min(nearPlane + kMaxDepthRange, farPlane);
    } else {
        const dx::Vector3 view = dx::Vec3Normalize(target - eye);
        const float e = dx::Vec3Dot(view, eye);
        float nearMin = FLT_MAX, farMax = 0.1f;
        auto take = [&](const dx::Vector3& p) {
            const float d = dx::Vec3Dot(view, p) - e;
            // Depths are measured along the view direction from the eye; a point at or behind the
            // eye pulls the near distance to 0.1.
            if (d < nearMin) nearMin = d > 0 ? d : 0.1f;
            farMax = std::max(farMax, d);
        };
        const dx::Plane sea{0, 1, 0, 0};
        for (int i = 0; i < pointCount; ++i) {
            // Only points the camera sees count, each together with the spot on the sea plane y =
            // 0 that a ray of kShadowRay length along the light reaches from it.
            if (!gameCamera.IsPointVisible(points[i])) continue;
            take(points[i]);
            dx::Vector3 onSea;
            if (dx::PlaneIntersectLine(&onSea, sea, points[i], points[i] + lightDirection * kShadowRay))
                take(onSea);
        }
        // When no point was visible, near stays at the near plane; far is at least near and at
        // most kMaxDepthRange beyond it, so near 5 and farthest point 800 give min(5 +
        // kMaxDepthRange, 800).
        if (nearMin != FLT_MAX) nearDistance = nearMin;
        farDistance = std::min(nearDistance + kMaxDepthRange, std::max(farMax, nearDistance));
    }
    frustum.nearDistance = nearDistance;
    frustum.farDistance = farDistance;
    frustum.fieldOfView = fieldOfView;
    frustum.aspect = aspect;

    // The slice between near and far; a view straight up or down takes x as its right.
    const dx::Vector3 f = dx::Vec3Normalize(target - eye);
    // n is the horizontal length of the view direction; r is the horizontal right and u the up
    // that is perpendicular to the view within the vertical plane through it.
    const float n = std::sqrt(f.x * f.x + f.z * f.z);
    dx::Vector3 r, u;
    if (n > 1e-6f) {
        r = dx::Vec3Normalize(dx::Vector3(f.z, 0, -f.x));
        u = dx::Vec3Normalize(dx::Vector3(-f.x * f.y / n, n, -f.z * f.y / n));
    } else {
        r = {1, 0, 0};
        u = dx::Vec3Normalize(dx::Vec3Cross(f, r));
    }
    // At depth d the slice is d times tan(fov / 2) high on each side of centre and that times the
    // aspect wide on each side; each depth gets corners in the order bottom-left, top-left,
    // top-right, bottom-right.
    const float t = std::tan(fieldOfView * 0.5f);
    const float depths[2] = {nearDistance, farDistance};
    dx::Vector3 sum;
    for (int k = 0; k < 2; ++k) {
        const dx::Vector3 c = eye + f * depths[k];
        const float h = depths[k] * t, w = h * aspect;
        dx::Vector3* q = frustum.corners + 4 * k;
        q[0] = c - u * h - r * w;
        q[1] = c + u * h - r * w;
        q[2] = c + u * h + r * w;
        q[3] = c - u * h + r * w;
        for (int i = 0; i < 4; ++i)
            sum = sum + q[i];
    }
    frustum.centroid = sum * (1.0f / 8.0f);

    // The sun's view; a sun straight overhead takes z as its up.
    const dx::Vector3 L =
        dx::Vec3LengthSq(lightDirection) > 0 ? dx::Vec3Normalize(lightDirection) : dx::Vector3(0, -1, 0);
    // lightUp is perpendicular to the light direction; the sun stands kLightDistance back from the
    // slice's centroid and looks at it.
    const float m = std::sqrt(L.x * L.x + L.z * L.z);
    const dx::Vector3 lightUp =
        m > 1e-6f ? dx::Vec3Normalize(dx::Vector3(L.x * L.y / m, -m, L.z * L.y / m)) : dx::Vector3(0, 0, 1);
    const dx::Vector3 lightEye = frustum.centroid - L * kLightDistance;
    frustum.lightView = dx::MatrixLookAtLH(lightEye, frustum.centroid, lightUp);
    dx::Vector3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const dx::Vector3& c : frustum.corners) {
        const dx::Vector3 p = dx::Vec3TransformCoord(c, frustum.lightView);
        lo = dx::Vec3Minimize(lo, p);
        hi = dx::Vec3Maximize(hi, p);
    }
    // The box is taken as it lies (not centred on the light's axis), so no corner of the slice falls
    // outside the map; and it reaches toward the sun, so tall casters just outside the slice still
    // shade it.
    frustum.lightProjection =
        dx::MatrixOrthoOffCenterLH(lo.x, hi.x, lo.y, hi.y, std::max(1.0f, lo.z - kCasterReach), hi.z);
    // Casters are drawn with this product, and receivers compare against it.
    frustum.lightViewProj = frustum.lightView * frustum.lightProjection;

    // This is the camera projection's z for a point at the slice's far end on the view axis, not
    // divided by w; receivers get it as the x of fvShadowBound.
    farDepth[0] = dx::Vec4Transform(dx::Vector4(0, 0, farDistance, 1), cameraProjection).z;
    farDepth[1] = farDepth[2] = 0;
}

bool cShadowMap::ReachesMap(const dx::Vector3& centre, float radius) const {
    // The light's view is rigid and its projection orthographic: the sphere keeps its radius up to the
    // projection's scale on each axis, and the box is -1..1 across and 0..1 in depth.
    const dx::Matrix& p = frustum.lightProjection;
    // For example, a box 200 units wide gives _11 = 0.01, so a sphere of radius 50 widens the
    // accepted x range to 1.5.
    const dx::Vector3 c = dx::Vec3TransformCoord(centre, frustum.lightViewProj);
    const float rx = radius * std::fabs(p._11), ry = radius * std::fabs(p._22),
                rz = radius * std::fabs(p._33);
    return std::fabs(c.x) <= 1.0f + rx && std::fabs(c.y) <= 1.0f + ry && c.z >= -rz && c.z <= 1.0f + rz;
}

bool cShadowMap::BeginCasters(gfx::Device* device) {
    gfx::Texture* map = texLib.getTexture(shadowTexture);
    // A non-null casterTarget marks a caster pass as open, so a second BeginCasters before
    // EndCasters fails.
    if (!device || !map || !depthSurface || casterTarget) return false;
    if (plat::FAILED(map->GetSurfaceLevel(0, &casterTarget))) {
        casterTarget = nullptr;
        return false;
    }
    if (!swapRenderTarget(device, savedTarget, savedDepth, casterTarget, depthSurface)) return false;
    renderStates.SetZ(true, true);
    renderStates.SetFillMode(gfx::FILL_SOLID);
    // The far plane of the light's box: nothing casts there.
    device->Clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xffffffff, 1.0f, 0);
    if (effShadow.effect && shadowMatViewProj)
        effShadow.effect->SetMatrix(shadowMatViewProj, &frustum.lightViewProj);
    return true;
}

void cShadowMap::EndCasters(gfx::Device* device) {
    if (!casterTarget) return;
    // If BeginCasters got no surface, this does nothing; otherwise the target and depth saved by
    // the swap are put back.
    restoreRenderTarget(device, savedTarget, savedDepth, casterTarget);
}

void cShadowMap::SetReceiverParameters(cEffect& effect, bool use) const {
    gfx::Effect* fx = effect.effect;
    if (!fx || !effect.valid) return;
    gfx::Texture* map = texLib.getTexture(shadowTexture);
    // When the caller declines or the map texture is missing, only blUseShadow is written, as
    // false, and the other shadow parameters keep whatever they held before.
    const bool on = use && map;
    fx->SetBool(effect.GetParameter("blUseShadow"), on);
    if (!on) return;
    fx->SetTexture(effect.GetParameter("texShadow"), map);
    fx->SetMatrix(effect.GetParameter("matLightViewProj"), &frustum.lightViewProj);
    const float texel[4] = {texelSize[0], texelSize[1], 0, 0};
    fx->SetVector(effect.GetParameter("fvTexelSize"), texel);
    // FitLightFrustum must run before this each frame, so that the matrix and the bound describe
    // the current view.
    const float bound[4] = {farDepth[0], farDepth[1], farDepth[2], 0};
    fx->SetVector(effect.GetParameter("fvShadowBound"), bound);
}
