// The game's one camera: eye and target, the derived view, projection, reflection and culling data that
// every renderer reads, the view presets, frustum tests, pick rays and the per-frame motion with inertia.
// Also the small vector and plane helpers the camera and its users share.
#pragma once
#include <cstdint>

#include "platform/dx/DxMath.h"

// Length, or 0 when the squared length is not positive (a NaN included).
float vec3Length(const plat::dx::Vector3& v);
// The unit vector; a zero vector is returned unchanged.
plat::dx::Vector3 vec3Normalize(const plat::dx::Vector3& v);
bool vec3IsFinite(const plat::dx::Vector3& v);
// Turned about the vertical: x' = x cos a + z sin a, z' = z cos a - x sin a.
plat::dx::Vector3 rotateAboutY(const plat::dx::Vector3& v, float angle);
// Where segment B-A crosses the plane; false when both ends lie strictly on the same side.
bool segmentPlaneIntersect(plat::dx::Vector3& out, const plat::dx::Plane& plane,
                           const plat::dx::Vector3& pointB, const plat::dx::Vector3& pointA);
// The six normalised planes of view x projection, facing inward: near, far, left, right, top, bottom.
void buildFrustumPlanes(plat::dx::Plane out[6], const plat::dx::Matrix& view,
                        const plat::dx::Matrix& projection);

// One view preset: the viewport (x, y, width, height) and the projection (near, far, vertical field of view).
struct cameraPreset {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float nearPlane = 0, farPlane = 0, fieldOfView = 0; // metres, radians
};

class cGameCamera {
  public:
    static constexpr int kPresetCount = 7;
    static constexpr float kMaxEyeHeight = 200.0f;

    cGameCamera();

    void SetView(const plat::dx::Vector3& eye, const plat::dx::Vector3& target, const plat::dx::Vector3& up);
    // Width or height 0 takes the screen's; x and y are kept for preset 6 only.
    void SetViewportPreset(int preset, float fieldOfView, float nearPlane, float farPlane, uint32_t width,
                           uint32_t height, uint32_t x, uint32_t y);
    void SetViewPreset(int preset, bool recompute);
    void SetScreenSize(uint32_t width, uint32_t height);
    const cameraPreset& GetViewport(int preset) const;
    // Squared distances of the level changes for a model of that size: the normal pair, then the
    // telescope pair. FLT_MAX while no screen size is set.
    void GetLodThresholds(float out[4], float size, bool exact) const;

    bool IsPointVisible(const plat::dx::Vector3& point) const;
    bool IsSphereVisible(const plat::dx::Vector3& centre, float radius) const;
    bool IsSphereVisibleEx(const plat::dx::Vector3& centre, float radius) const;
    // The ray through a point of the current preset's viewport (direction not normalised).
    void GetPickRay(plat::dx::Vector3& direction, plat::dx::Vector3& origin, float x, float y) const;
    // Where the line from the eye to the point crosses the far plane of culling set A; false when parallel.
    bool IntersectPlane(plat::dx::Vector3& out, const plat::dx::Vector3& point) const;

    void Move(const plat::dx::Vector3& displacement);
    void Pan(float dx, float dy);
    void Orbit(float pitch, float yaw, bool orbitTarget);
    void SetDistance(float k);
    void Zoom(float k);
    void AddTurnRate(float rate);
    void LookAtPoint(const plat::dx::Vector3& point);
    void SetTargetAtDistance(const plat::dx::Vector3& point);
    void PullToward(const plat::dx::Vector3& point, float strength);
    void Update(float dt, bool unitStateView, float waveHeight);

    // Placement.
    plat::dx::Vector3 eye{0, 100, -250}, target{0, 0, 0}, up{0, 1, 0};
    plat::dx::Vector3 forward{0, 0, 1}, right{1, 0, 0};
    plat::dx::Vector3 velocity, inspectionPoint;

    // Matrices (row vectors, left-handed).
    plat::dx::Matrix invViewRotation, invReflectedViewRotation;
    plat::dx::Matrix view, viewCopy;
    plat::dx::Matrix cullViewA, cullViewB; // from 185.2 m and 1852 m behind the eye
    plat::dx::Matrix reflectedView, highView;
    plat::dx::Matrix cameraWorld; // rows: right, up, forward, eye
    plat::dx::Matrix rotationViewProj, viewProj, reflectedViewProj;

    float aspectRatio = 4.0f / 3.0f;
    // Per second. The game never set it, so a pull kept moving the eye; a positive rate lets it fade.
    float driftDecayRate = 2.0f;
    float heading = 0;
    plat::dx::Vector3 driftOffset;
    plat::dx::Matrix projection;

    // Written by the input handlers, decayed by Update.
    float sideSpeed = 0, forwardSpeed = 0, verticalSpeed = 0, turnRate = 0, zoomSpeed = 0;

    float maxDistance = 22224.0f;
    double maxDistanceSq = 22224.0 * 22224.0;
    float minHeight = 4.0f;

    uint8_t currentPreset = 0;
    cameraPreset presets[kPresetCount];
    float screenWidth = 0, screenHeight = 0;

    float lastEyeHeight = 100.0f;
    float heading2 = 0;
    float lodFactors[4] = {0, 0, 0, 0};

    plat::dx::Plane waterPlane{0, 1, 0, 0};
    plat::dx::Plane worldPlaneDown{0, -1, 0, 0};
    plat::dx::Plane waterPlaneCopy{0, 1, 0, 0};
    plat::dx::Plane waterPlaneClip, seaPlaneUpReflectedClip, seaPlaneDownClip; // clip space
    plat::dx::Plane frustumA[6], frustumB[6], frustumEye[6];

    // Flags: telescope (binocular), inspection (unit-state view), on-board (follow), orbit mode.
    uint8_t binocularMode = 0, stateViewMode = 0, followMode = 0, lookAtFocused = 0;
    uint8_t reflectionPass = 0;
    // View bytes the application keeps here.
    uint8_t moveWithShip = 0, lookAtTarget = 0;

    // The environment's visibility factor (visible range in units of 22224 m); its owner copies it here
    // before Update, since the engine sits below the environment.
    float visibilityFactor = 1.0f;
    // Closest zoom distance and lowest eye height: 15 m and 4 m in the game; the viewer tools set 5 m and 0.
    float minZoomDistance = 15.0f;
    float heightFloor = 4.0f;

  private:
    const cameraPreset& presetForFlags() const;
    float distanceToTarget() const;
};

extern cGameCamera gameCamera;
