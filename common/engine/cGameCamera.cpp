// The game camera: view set-up, presets, frustum tests, pick rays and the per-frame motion.
#include "common/engine/cGameCamera.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using namespace plat::dx;

namespace {

// Distances the two culling views are set back from the eye, and the height the high view is
// raised; kMaxZoomSpeed and kMaxTurnRate are the limits that Zoom and AddTurnRate clamp the
// accumulated speeds to.
constexpr float kCullBackA = 185.2f, kCullBackB = 1852.0f, kHighViewHeight = 185.2f;
constexpr float kMaxTargetHeight = 1000.0f, kMaxZoomSpeed = 200.0f, kMaxTurnRate = 0.001f;
// cos 90 degrees as the float computation gives it: the side motion is the forward one turned a quarter.
constexpr float kQuarterTurnCos = -4.371139e-8f;

// Moves v toward zero by step but never past it: v = 0.3 with step 0.5 gives 0, and v = -2 with
// step 0.5 gives -1.5.
float decayToward0(float v, float step) {
    if (v > step) return v - step;
    if (v < -step) return v + step;
    return 0.0f;
}

bool finite(float v) {
    return std::isfinite(v);
}

// Zeroes the translation row of a row-vector matrix and keeps the rotation; _44 stays as it was.
Matrix withoutTranslation(Matrix m) {
    m._41 = m._42 = m._43 = 0;
    return m;
}

// PlaneTransform needs the inverse transpose of the matrix, so a world-space plane comes out in
// the clip space of viewProj.
Plane clipPlane(const Plane& p, const Matrix& viewProj) {
    return PlaneTransform(p, MatrixInverse(MatrixTranspose(viewProj)));
}

} // namespace

// ---- helpers

float vec3Length(const Vector3& v) {
    float sq = Vec3LengthSq(v);
    return sq > 0 ? std::sqrt(sq) : 0.0f;
}

// A zero or NaN length returns the input unchanged, so callers test Vec3LengthSq of the result to
// detect a degenerate direction.
Vector3 vec3Normalize(const Vector3& v) {
    float l = vec3Length(v);
    return l > 0 ? v / l : v;
}

bool vec3IsFinite(const Vector3& v) {
    return finite(v.x) && finite(v.y) && finite(v.z);
}

// A positive angle turns +z toward +x: (0, 0, 1) turned by pi/2 gives (1, 0, 0).
Vector3 rotateAboutY(const Vector3& v, float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    return {v.x * c + v.z * s, v.y, v.z * c - v.x * s};
}

bool segmentPlaneIntersect(Vector3& out, const Plane& plane, const Vector3& pointB, const Vector3& pointA) {
    // These are signed distances of the two ends from the plane; crossing needs them to differ in
    // sign or one of them to be zero.
    float dA = PlaneDotCoord(plane, pointA), dB = PlaneDotCoord(plane, pointB);
    if ((dA > 0 && dB > 0) || (dA < 0 && dB < 0)) return false;
    // An end that lies on the plane is returned as it is, with A checked first; this also covers
    // both ends lying on the plane, where the division below would be 0/0.
    if (dA == 0) {
        out = pointA;
    } else if (dB == 0) {
        out = pointB;
    } else {
        float aA = std::fabs(dA), aB = std::fabs(dB);
        // The crossing lies |dB| / (|dA| + |dB|) of the way from B to A: with dB = -1 and dA = 3
        // it is a quarter of the way.
        out = pointB + (pointA - pointB) * (aB / (aA + aB));
    }
    return true;
}

// With row vectors, each clip coordinate is the point dotted with a column of view x projection;
// the left-handed depth range 0 <= z <= w gives near = z and far = w - z, and |x|, |y| <= w give
// the four side planes.
void buildFrustumPlanes(Plane out[6], const Matrix& view, const Matrix& projection) {
    Matrix m = view * projection;
    auto column = [&](int c) { return Plane(m.m[0][c], m.m[1][c], m.m[2][c], m.m[3][c]); };
    auto add = [](const Plane& a, const Plane& b) {
        return Plane(a.a + b.a, a.b + b.b, a.c + b.c, a.d + b.d);
    };
    auto sub = [](const Plane& a, const Plane& b) {
        return Plane(a.a - b.a, a.b - b.b, a.c - b.c, a.d - b.d);
    };
    Plane c1 = column(0), c2 = column(1), c3 = column(2), c4 = column(3);
    // Normalising makes PlaneDotCoord a true distance in world units, which the sphere tests
    // compare against a radius.
    out[0] = PlaneNormalize(c3);
    out[1] = PlaneNormalize(sub(c4, c3));
    out[2] = PlaneNormalize(add(c1, c4));
    out[3] = PlaneNormalize(sub(c4, c1));
    out[4] = PlaneNormalize(sub(c4, c2));
    out[5] = PlaneNormalize(add(c2, c4));
}

// ---- camera

cGameCamera::cGameCamera() {
    // A usable projection before the game sets its presets: the standard 36 degree view at 4:3.
    projection = MatrixPerspectiveFovLH(0.6283185f, aspectRatio, 1.852f, 23150.0f);
    // Fills every derived matrix, plane and frustum from the default eye, target and up, so tests
    // work before the first Update.
    SetView(eye, target, up);
}

float cGameCamera::distanceToTarget() const {
    return vec3Length(target - eye);
}

void cGameCamera::SetView(const Vector3& eyeIn, const Vector3& targetIn, const Vector3& upIn) {
    // Any non-finite argument leaves the whole camera unchanged, derived data included.
    if (!vec3IsFinite(eyeIn) || !vec3IsFinite(targetIn) || !vec3IsFinite(upIn)) return;
    reflectionPass = 0;
    // The drift is added into the stored eye on each call. While driftOffset is non-zero, every
    // SetView, one per Update among them, moves the eye by it again.
    Vector3 e = eyeIn + driftOffset, t = targetIn;
    // The inputs were checked as finite above, so these fallbacks apply only when adding the drift
    // made a coordinate non-finite.
    if (!finite(e.x)) e.x = 0;
    if (!finite(e.y)) e.y = 100;
    if (!finite(e.z)) e.z = -100;
    if (!finite(t.x)) t.x = 0;
    if (!finite(t.y)) t.y = 0;
    if (!finite(t.z)) t.z = 1000;

    // A view is never built from a zero vector: a target on the eye keeps the last direction, and a
    // vertical view keeps the last right axis.
    Vector3 f = vec3Normalize(t - e);
    if (Vec3LengthSq(f) == 0) {
        f = Vec3LengthSq(forward) > 0 ? forward : Vector3(0, 0, 1);
        t = e + f;
    }
    // The right axis is the horizontal perpendicular of the view direction: f = (0, 0, 1) gives r
    // = (1, 0, 0). It is zero only when looking straight up or down.
    Vector3 r = vec3Normalize(Vector3(f.z, 0, -f.x));
    if (Vec3LengthSq(r) == 0) r = Vec3LengthSq(right) > 0 ? right : Vector3(1, 0, 0);
    // The up vector is rebuilt from forward and right, and upIn is only checked for finiteness.
    // For f = (0, 0, 1) and r = (1, 0, 0), u is (0, 1, 0).
    Vector3 u = Vec3Cross(f, r);
    forward = f;
    right = r;
    up = u;
    target = t;
    eye = e;

    view = MatrixLookAtLH(e, t, u);
    viewCopy = view;
    Vector3 back = vec3Normalize(e - t);
    // The culling views keep the same target and up but sit further back along the line from
    // target to eye, so their frustums take in objects just beside and behind the real eye.
    cullViewA = MatrixLookAtLH(e + back * kCullBackA, t, u);
    cullViewB = MatrixLookAtLH(e + back * kCullBackB, t, u);
    highView = MatrixLookAtLH(e + Vector3(0, kHighViewHeight, 0), t, u);
    // Heading is 0 when facing +z and pi/2 when facing +x.
    heading = std::atan2(f.x, f.z);

    // The mirror is the reflection in the plane y = 0.
    Matrix mirror = MatrixReflect(PlaneFromPointNormal({0, 0, 0}, {0, 1, 0}));
    invReflectedViewRotation = withoutTranslation(MatrixInverse(mirror * MatrixLookAtRH(e, t, u)));
    cameraWorld = MatrixInverse(view);
    invViewRotation = withoutTranslation(cameraWorld);
    // With row vectors, a point is mirrored first and then viewed.
    reflectedView = mirror * view;

    viewProj = view * projection;
    reflectedViewProj = reflectedView * projection;

    waterPlaneClip = clipPlane(waterPlane, viewProj);
    seaPlaneDownClip = clipPlane(PlaneFromPointNormal({0, 0, 0}, {0, -1, 0}), viewProj);
    seaPlaneUpReflectedClip = clipPlane(PlaneFromPointNormal({0, 0, 0}, {0, 1, 0}), reflectedViewProj);
    worldPlaneDown = PlaneFromPointNormal({0, 0, 0}, {0, -1, 0});

    // Without the translation, positions are taken relative to the eye.
    rotationViewProj = withoutTranslation(view) * projection;
    heading2 = std::atan2(f.x, f.z);

    // frustumA and frustumB come from the moved-back culling views, and frustumEye comes from the
    // real view.
    buildFrustumPlanes(frustumA, cullViewA, projection);
    buildFrustumPlanes(frustumB, cullViewB, projection);
    buildFrustumPlanes(frustumEye, view, projection);
    forward = vec3Normalize(target - eye);
}

void cGameCamera::SetViewportPreset(int preset, float fieldOfView, float nearPlane, float farPlane,
                                    uint32_t width, uint32_t height, uint32_t x, uint32_t y) {
    // Numbers outside the seven presets are preset 0, as SetViewPreset treats them.
    int index = preset >= 0 && preset < kPresetCount ? preset : 0;
    cameraPreset& p = presets[index];
    p.fieldOfView = fieldOfView;
    p.nearPlane = nearPlane;
    p.farPlane = farPlane;
    // A width or height of 0 takes the screen size, which is itself 0 until SetScreenSize has run.
    p.width = width ? width : uint32_t(screenWidth);
    p.height = height ? height : uint32_t(screenHeight);
    p.x = index == 6 ? x : 0;
    p.y = index == 6 ? y : 0;
}

void cGameCamera::SetViewPreset(int preset, bool recompute) {
    // All three mode flags are cleared first. Presets 1 to 4 then set them: 1 is telescope, 2 is
    // follow, 3 is both and 4 is inspection; 0, 5 and 6 leave them clear.
    binocularMode = stateViewMode = followMode = 0;
    int index = preset >= 0 && preset < kPresetCount ? preset : 0;
    const cameraPreset& p = presets[index];
    // A record the game has not filled yet keeps the projection there is, rather than one of NaNs.
    if (p.width && p.height && p.fieldOfView > 0 && p.fieldOfView < plat::dx::kPi && p.nearPlane > 0 &&
        p.farPlane > p.nearPlane)
        projection =
            MatrixPerspectiveFovLH(p.fieldOfView, float(p.width) / float(p.height), p.nearPlane, p.farPlane);
    switch (index) {
    case 1:
        binocularMode = 1;
        break;
    case 2:
        followMode = 1;
        break;
    case 3:
        binocularMode = followMode = 1;
        break;
    case 4:
        stateViewMode = 1;
        break;
    default:
        break;
    }
    // The number is stored as passed, not as the clamped index.
    currentPreset = uint8_t(preset);
    // A new projection reaches viewProj and the frustums only through SetView.
    if (recompute) SetView(eye, target, up);
}

void cGameCamera::SetScreenSize(uint32_t width, uint32_t height) {
    // Presets 0 to 4 are set to the full screen; presets 5 and 6 keep their own viewports.
    for (int i = 0; i <= 4; ++i) {
        presets[i].x = presets[i].y = 0;
        presets[i].width = width;
        presets[i].height = height;
    }
    screenWidth = float(width);
    screenHeight = float(height);
    // A height of 0 keeps the previous aspect ratio.
    if (height) aspectRatio = screenWidth / screenHeight;
    const float k[4] = {1.18401713e-5f, 1.89442741e-4f, 2.27556098e-3f, 3.64089757e-2f};
    // The factors grow with the square of the width, so doubling the width quadruples every
    // threshold.
    for (int i = 0; i < 4; ++i)
        lodFactors[i] = screenWidth * screenWidth * k[i];
}

// Inspection takes priority over the other flags, then telescope together with follow, then each
// of them alone.
const cameraPreset& cGameCamera::presetForFlags() const {
    if (stateViewMode) return presets[4];
    if (binocularMode && followMode) return presets[3];
    if (binocularMode) return presets[1];
    if (followMode) return presets[2];
    return presets[0];
}

const cameraPreset& cGameCamera::GetViewport(int preset) const {
    // Only preset 5 is chosen by its number; any other number gives the preset that matches the
    // current flags.
    return preset == 5 ? presets[5] : presetForFlags();
}

void cGameCamera::GetLodThresholds(float out[4], float size, bool exact) const {
    // Before the screen size is known the factors are 0, which would put every model at its coarsest
    // level even at the eye; no distance switches the level until then.
    if (screenWidth <= 0) {
        std::fill(out, out + 4, FLT_MAX);
        return;
    }
    // The thresholds scale with the model size squared: size 2 gives four times lodFactors, and
    // the non-exact ones are a further 5000 times larger.
    float s = size * size;
    for (int i = 0; i < 4; ++i)
        out[i] = s * lodFactors[i] * (exact ? 1.0f : 5000.0f);
}

bool cGameCamera::IsPointVisible(const Vector3& p) const {
    // A point lying exactly on a plane counts as outside.
    for (const Plane& plane : frustumA)
        if (PlaneDotCoord(plane, p) <= 0) return false;
    return true;
}

bool cGameCamera::IsSphereVisible(const Vector3& c, float radius) const {
    // A sphere is rejected only when it lies wholly behind one plane, so some spheres near a
    // corner still pass.
    for (const Plane& plane : frustumA)
        if (PlaneDotCoord(plane, c) + radius < 0) return false;
    return true;
}

bool cGameCamera::IsSphereVisibleEx(const Vector3& c, float radius) const {
    if (!binocularMode) return IsSphereVisible(c, radius);
    // The narrow view leaves out what reaches in front of its near plane.
    if (PlaneDotCoord(frustumEye[0], c) - radius < 0) return false;
    for (int i = 1; i < 6; ++i)
        if (PlaneDotCoord(frustumEye[i], c) + radius < 0) return false;
    return true;
}

void cGameCamera::GetPickRay(Vector3& direction, Vector3& origin, float x, float y) const {
    const cameraPreset& p = presetForFlags();
    // A zero-sized viewport is taken as 1 so the divisions stay finite.
    float w = p.width ? float(p.width) : 1.0f, h = p.height ? float(p.height) : 1.0f;
    // The pixel is mapped to -1..1 with y flipped and then divided by the projection scale, giving
    // the view-space slope at depth 1. The viewport's centre gives px = py = 0, so the direction
    // is forward.
    float py = (1.0f - 2.0f * y / h) / projection._22;
    float px = (2.0f * x / w - 1.0f) / projection._11;
    // The rows of cameraWorld are the camera's right, up and forward axes in world space, and its
    // fourth row is the eye.
    Vector3 r(cameraWorld._11, cameraWorld._12, cameraWorld._13);
    Vector3 u(cameraWorld._21, cameraWorld._22, cameraWorld._23);
    Vector3 f(cameraWorld._31, cameraWorld._32, cameraWorld._33);
    direction = r * px + u * py + f;
    origin = {cameraWorld._41, cameraWorld._42, cameraWorld._43};
}

bool cGameCamera::IntersectPlane(Vector3& out, const Vector3& point) const {
    // frustumA[1] is the far plane of culling set A.
    return PlaneIntersectLine(&out, frustumA[1], eye, point);
}

// Only eye and target move; the derived view is rebuilt at the next SetView or Update.
void cGameCamera::Move(const Vector3& d) {
    eye += d;
    target += d;
}

void cGameCamera::Pan(float dx, float dy) {
    // Panning grows with height: at an eye height of 50 the scale is 10, and at 0 it is about
    // 7.07.
    float s = std::sqrt(std::fabs(eye.y) + 50.0f);
    // dx moves along right, and dy along the horizontal forward that follows from it. SetView
    // always builds right with y = 0, so panning stays level. Update damps the velocity this adds.
    velocity.x += (right.x * dx - right.z * dy) * s;
    velocity.y += right.y * dx * s;
    velocity.z += (right.z * dx + right.x * dy) * s;
    // Panning leaves orbit mode.
    lookAtFocused = 0;
}

void cGameCamera::Orbit(float pitch, float yaw, bool orbitTarget) {
    // Circling turns the eye about the target; otherwise the target turns about the eye.
    bool circling = (!followMode && lookAtFocused) || stateViewMode;
    Vector3 d = circling ? eye - target : target - eye;
    Vector3 axis = vec3Normalize(Vector3(d.z, 0, -d.x));
    Matrix rotation = MatrixRotationAxis(axis, pitch) * MatrixRotationY(yaw);
    Vector3 v = Vec3TransformNormal(d, rotation);
    Vector3 h = vec3Normalize(Vector3(v.x, 0, v.z));
    // The pitch would tip the view over the vertical: keep only the yaw.
    if (h.z * axis.x - h.x * axis.z < 0) rotation = MatrixRotationY(yaw);
    Vector3 turned = Vec3TransformNormal(d, rotation);
    if (orbitTarget) {
        stateViewMode = 1;
        // Orbiting the target switches on inspection mode and keeps the eye within ±kMaxEyeHeight.
        eye = target + turned;
        eye.y = std::clamp(eye.y, -kMaxEyeHeight, kMaxEyeHeight);
    } else {
        stateViewMode = 0;
        if (followMode || !lookAtFocused) {
            target = eye + turned;
            if (!binocularMode) target.y = std::clamp(target.y, -kMaxTargetHeight, kMaxTargetHeight);
        } else {
            eye = target + turned;
            // In orbit mode the eye stays between minHeight and kMaxEyeHeight.
            eye.y = std::max(std::min(eye.y, kMaxEyeHeight), minHeight);
        }
    }
    SetView(eye, target, up);
}

void cGameCamera::SetDistance(float k) {
    if (k == 0) return;
    float d = distanceToTarget();
    // The new distance is d + k sqrt(d): d = 100 and k = 2 give 120. The upper bound is raised to
    // minZoomDistance when maxDistance is smaller, so the clamp range is never empty.
    float n = d + k * std::sqrt(d);
    n = n < minZoomDistance ? minZoomDistance : std::min(n, std::max(maxDistance, minZoomDistance));
    // The jump is left in zoomSpeed, and Update keeps applying and decaying it.
    zoomSpeed = d - n;
    eye = target - forward * n;
    SetView(eye, target, up);
}

void cGameCamera::Zoom(float k) {
    // The plain on-board view does not zoom, and a zero step stops any zoom in progress.
    if ((followMode && !stateViewMode && !binocularMode) || k == 0) {
        zoomSpeed = 0;
        return;
    }
    float d = std::clamp(distanceToTarget(), minZoomDistance, std::max(maxDistance, minZoomDistance));
    // The speed grows with the square root of the distance: at d = 400, k = 1 adds 20. A positive
    // speed moves the eye toward the target.
    zoomSpeed = std::clamp(zoomSpeed + k * std::sqrt(d), -kMaxZoomSpeed, kMaxZoomSpeed);
}

void cGameCamera::AddTurnRate(float rate) {
    // A rate of 0 stops the turn at once instead of adding nothing.
    turnRate = rate == 0 ? 0.0f : std::clamp(turnRate + rate, -kMaxTurnRate, kMaxTurnRate);
}

void cGameCamera::LookAtPoint(const Vector3& p) {
    if (followMode) {
        // In follow mode only the target moves to the point.
        target = p;
    } else {
        Vector3 h = vec3Normalize(Vector3(target.x - p.x, 0, target.z - p.z));
        // A point straight below or above the target gives no direction; the eye stays.
        if (Vec3LengthSq(h) > 0) {
            float reach = vec3Length(Vector3(eye.x - target.x, 0, eye.z - target.z));
            // Otherwise the eye keeps its height and horizontal reach and moves to the far side of
            // the target from p, so the target lies between the eye and p.
            eye = Vector3(target.x + h.x * reach, eye.y, target.z + h.z * reach);
        }
    }
    SetView(eye, target, up);
}

void cGameCamera::SetTargetAtDistance(const Vector3& p) {
    // The 3D unit vector is used, so the horizontal distance is 150 only for a level line; an eye
    // straight above p ends at p's x and z. The eye height stays, and no SetView follows.
    Vector3 u = vec3Normalize(eye - p);
    eye.x = p.x + 150.0f * u.x;
    eye.z = p.z + 150.0f * u.z;
    target = p;
}

void cGameCamera::PullToward(const Vector3& p, float strength) {
    // The pull falls off with distance: strength 50 at 99 m gives 0.5. Pulls under 0.1 are
    // ignored.
    float b = strength / (vec3Length(p - eye) + 1.0f);
    if (b < 0.1f) return;
    driftOffset += vec3Normalize(p - eye) * b;
}

void cGameCamera::Update(float dt, bool unitStateView, float waveHeight) {
    // Zero, negative, NaN and infinite steps are ignored.
    if (!(dt > 0) || !finite(dt)) return;
    // Waves of height 10 give a minimum of 6, above the floor of 4.
    minHeight = std::max(waveHeight * 0.5f + 1.0f, heightFloor);

    // Damping takes at most the whole velocity, so a long step stops the motion instead of reversing it.
    if (Vec3LengthSq(velocity) != 0) {
        // At dt = 0.1 the velocity loses 20%; at dt of 0.5 or more it is cleared.
        velocity -= velocity * std::min(1.0f, 2.0f * dt);
        if (Vec3LengthSq(velocity) < 0.001f) {
            velocity = Vector3();
        } else if (stateViewMode) {
            // In inspection mode the velocity moves the inspection point, not the camera.
            inspectionPoint += velocity;
        } else {
            eye += velocity;
            target += velocity;
        }
    }

    // Motion speed scales with the distance to the target: at 300 m, s is about 173 dt.
    float s = std::sqrt(Vec3LengthSq(target - eye) / 3.0f) * dt;

    if (forwardSpeed != 0) {
        // The forward step uses only the horizontal part of forward, so it never changes height.
        float u = 3.0f * forwardSpeed * s;
        Vector3 step(forward.x * u, 0, forward.z * u);
        eye += step;
        target += step;
    }
    if (sideSpeed != 0) {
        float q = 2.0f * sideSpeed * s;
        float gx = forward.x * q, gz = forward.z * q;
        // For a forward of (0, 0, 1), the step is (-q, 0, about 0), so a positive sideSpeed moves
        // toward -x.
        Vector3 step(kQuarterTurnCos * gx - gz, 0, gx + kQuarterTurnCos * gz);
        eye += step;
        target += step;
    }
    // Each speed falls by 1 per second, so a speed of 1 lasts one second.
    forwardSpeed = decayToward0(forwardSpeed, dt);
    sideSpeed = decayToward0(sideSpeed, dt);

    if (verticalSpeed != 0) {
        // Vertical motion applies only in orbit mode, and reaching the floor or kMaxEyeHeight
        // stops it. The speed decays in every mode.
        if (!followMode && lookAtFocused) {
            eye.y += verticalSpeed * s;
            if (eye.y < heightFloor || eye.y > kMaxEyeHeight) {
                eye.y = std::clamp(eye.y, heightFloor, kMaxEyeHeight);
                verticalSpeed = 0;
            }
        }
        verticalSpeed = decayToward0(verticalSpeed, 0.1f * dt);
    }

    // The zoom limit follows the visibility factor every frame, and its square is kept in double.
    maxDistance = visibilityFactor * 22224.0f;
    maxDistanceSq = double(maxDistance) * maxDistance;

    if (zoomSpeed != 0) {
        double distSq = Vec3LengthSq(target - eye);
        double minSq = double(minZoomDistance) * minZoomDistance;
        // A zoom that is already past a limit and still heading further out of range is stopped.
        if ((distSq < minSq && zoomSpeed > 0) || (distSq > maxDistanceSq && zoomSpeed < 0)) {
            zoomSpeed = 0;
        } else {
            // The step never carries the eye past the closest or the farthest distance: a long frame
            // would otherwise throw it through the target.
            float d = float(std::sqrt(distSq));
            float step = zoomSpeed * std::sqrt(s);
            float closest = std::max(0.0f, d - minZoomDistance);
            float farthest = std::max(0.0f, maxDistance - d);
            // With d = 100 and minZoomDistance 15, a step of 100 is cut to 85 and the speed
            // zeroed.
            if (step > closest) {
                step = closest;
                zoomSpeed = 0;
            } else if (step < -farthest) {
                step = -farthest;
                zoomSpeed = 0;
            }
            eye += forward * step;
            // The decay grows with dt squared: at dt = 0.02 a speed of 100 becomes 60, and at dt =
            // 0.05 it reaches 0 in one frame.
            float decay = std::fabs(zoomSpeed) * dt * dt * 1000.0f;
            zoomSpeed = decayToward0(zoomSpeed, decay);
        }
    }

    if (turnRate != 0) {
        float angle = turnRate * s;
        // Orbit mode turns the eye about the target. Otherwise the target turns about the eye at
        // its own height.
        if (!followMode && lookAtFocused) {
            eye = target + rotateAboutY(eye - target, angle);
        } else {
            Vector3 t = rotateAboutY(target - eye, angle);
            target.x = eye.x + t.x;
            target.z = eye.z + t.z;
        }
        // The rate falls by 0.001 per second, so the maximum rate fades out in one second.
        turnRate = decayToward0(turnRate, 0.001f * dt);
    }

    if (unitStateView) {
        driftOffset = Vector3();
        eye.y = std::clamp(eye.y, -kMaxEyeHeight, kMaxEyeHeight);
    } else {
        // At a rate of 2 per second and dt = 0.1 the drift loses 20%; a drift smaller than 0.1 in
        // length is dropped.
        driftOffset -= driftOffset * std::min(1.0f, driftDecayRate * dt);
        if (Vec3LengthSq(driftOffset) < 0.01f) driftOffset = Vector3();
        if (!followMode) {
            eye.y = std::max(std::min(eye.y, kMaxEyeHeight), minHeight);
        } else if (!binocularMode) {
            target.y = std::clamp(target.y, -kMaxTargetHeight, kMaxTargetHeight);
        }
    }

    // The water plane is lowered by the cube root of the wave height: waves of 8 put it at y = -2.
    float h = waveHeight != 0 ? std::cbrt(waveHeight) : 0.0f;
    waterPlane = PlaneFromPointNormal({0, -h, 0}, {0, 1, 0});
    waterPlaneCopy = waterPlane;
    SetView(eye, target, up);
    // This is read after SetView, so it includes any drift added there.
    lastEyeHeight = eye.y;
}
