// The game camera: presets, projections, frustum tests and pick rays against hand-worked cases, its
// motion (including long time steps) and the vector helpers beside it.
#include "common/engine/cGameCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace plat::dx;

namespace {

::testing::AssertionResult near(const Vector3& a, const Vector3& b, float eps = 1e-3f) {
    if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}

bool matrixFinite(const Matrix& m) {
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m.data()[i])) return false;
    return true;
}

const float k36 = 0.6283185f, k3 = 0.05235988f, k90 = kPi / 2;

// A camera at the origin looking along +z with a 90 degree square view, near 1 and far 1000.
cGameCamera squareCamera() {
    cGameCamera cam;
    cam.SetScreenSize(500, 500);
    cam.SetViewportPreset(0, k90, 1, 1000, 0, 0, 0, 0);
    cam.SetViewportPreset(1, k90, 1, 1000, 0, 0, 0, 0);
    cam.SetViewPreset(0, false);
    cam.SetView({0, 0, 0}, {0, 0, 100}, {0, 1, 0});
    return cam;
}

} // namespace

TEST(GameCamera, StartsLookingAtTheOrigin) {
    cGameCamera cam;
    EXPECT_TRUE(near(cam.eye, {0, 100, -250}));
    EXPECT_TRUE(near(cam.forward, Vec3Normalize({0, -100, 250})));
    EXPECT_TRUE(near(cam.right, {1, 0, 0}));
    EXPECT_FLOAT_EQ(cam.heading, 0.0f);
    EXPECT_TRUE(matrixFinite(cam.viewProj));
    // The camera world matrix is the inverse view: its rows are the axes and the eye.
    EXPECT_TRUE(near({cam.cameraWorld._41, cam.cameraWorld._42, cam.cameraWorld._43}, cam.eye));
    EXPECT_TRUE(near({cam.cameraWorld._31, cam.cameraWorld._32, cam.cameraWorld._33}, cam.forward));
    // Before a screen size is set no distance changes a model's level.
    float t[4];
    cam.GetLodThresholds(t, 2, false);
    for (float v : t)
        EXPECT_EQ(v, std::numeric_limits<float>::max());
}

TEST(GameCamera, PresetsSetProjectionFlagsAndViewports) {
    cGameCamera cam;
    cam.SetScreenSize(1000, 500);
    cam.SetViewportPreset(0, k36, 1.852f, 23150, 0, 0, 0, 0);
    cam.SetViewportPreset(1, k3, 92.6f, 23150, 0, 0, 0, 0);
    cam.SetViewportPreset(2, k36, 0.01852f, 23150, 0, 0, 0, 0);
    cam.SetViewportPreset(3, k3, 18.52f, 23150, 0, 0, 0, 0);
    cam.SetViewportPreset(4, k36, 1.852f, 1852, 0, 0, 7, 7); // x, y ignored outside preset 6
    cam.SetViewportPreset(5, k36, 1, 500, 1024, 1024, 0, 0);
    cam.SetViewportPreset(6, k36, 1.852f, 1852, 1000 - 230, 500 - 60, 200, 30);
    struct Case {
        int preset;
        float fov, nearPlane, farPlane, aspect;
        uint8_t binocular, follow, stateView;
        int viewportOf; // the record GetViewport answers with afterwards
    };
    const Case cases[] = {
        {0, k36, 1.852f, 23150, 2, 0, 0, 0, 0},
        {1, k3, 92.6f, 23150, 2, 1, 0, 0, 1},
        {2, k36, 0.01852f, 23150, 2, 0, 1, 0, 2},
        {3, k3, 18.52f, 23150, 2, 1, 1, 0, 3},
        {4, k36, 1.852f, 1852, 2, 0, 0, 1, 4},
        {5, k36, 1, 500, 1, 0, 0, 0, 0},
        {6, k36, 1.852f, 1852, 770.0f / 440, 0, 0, 0, 0},
        {7, k36, 1.852f, 23150, 2, 0, 0, 0, 0}, // the tools' number: taken as preset 0
    };
    for (const auto& c : cases) {
        cam.SetViewPreset(c.preset, true);
        float yScale = 1.0f / std::tan(c.fov / 2);
        EXPECT_NEAR(cam.projection._22, yScale, yScale * 1e-5f) << c.preset;
        EXPECT_NEAR(cam.projection._11, yScale / c.aspect, yScale * 1e-5f) << c.preset;
        EXPECT_NEAR(cam.projection._33, c.farPlane / (c.farPlane - c.nearPlane), 1e-5f) << c.preset;
        EXPECT_EQ(cam.binocularMode, c.binocular) << c.preset;
        EXPECT_EQ(cam.followMode, c.follow) << c.preset;
        EXPECT_EQ(cam.stateViewMode, c.stateView) << c.preset;
        EXPECT_EQ(cam.currentPreset, c.preset);
        EXPECT_EQ(&cam.GetViewport(c.preset == 5 ? 0 : c.preset), &cam.presets[c.viewportOf]) << c.preset;
        // The tools' "preset 7" is the current one (the state view's in the state view), never an eighth
        // record of the seven.
        EXPECT_EQ(&cam.GetViewport(7), &cam.presets[c.viewportOf]) << c.preset;
    }
    EXPECT_EQ(&cam.GetViewport(5), &cam.presets[5]);
    EXPECT_EQ(cam.presets[4].x, 0u);
    EXPECT_EQ(cam.presets[6].x, 200u);
    EXPECT_EQ(cam.presets[6].width, 770u);
    // A new screen size reaches presets 0 to 4 only.
    cam.SetScreenSize(800, 600);
    EXPECT_EQ(cam.presets[4].width, 800u);
    EXPECT_EQ(cam.presets[5].width, 1024u);
    EXPECT_EQ(cam.presets[6].width, 770u);
    EXPECT_FLOAT_EQ(cam.aspectRatio, 800.0f / 600.0f);
    float t[4];
    cam.GetLodThresholds(t, 2, true);
    EXPECT_FLOAT_EQ(t[0], 4 * 800.0f * 800.0f * 1.18401713e-5f);
    EXPECT_FLOAT_EQ(t[3], 4 * 800.0f * 800.0f * 3.64089757e-2f);
    cam.GetLodThresholds(t, 2, false);
    EXPECT_FLOAT_EQ(t[1], 4 * 800.0f * 800.0f * 1.89442741e-4f * 5000);
}

TEST(GameCamera, FrustumTestsUseTheSetBehindTheEye) {
    cGameCamera cam = squareCamera();
    // Set A is seen from z = -185.2 with a far plane 1000 m further.
    struct Case {
        Vector3 p;
        bool visible;
    };
    const Case points[] = {
        {{0, 0, 50}, true},   {{0, 0, -10}, true},   {{0, 0, -190}, false},  {{0, 0, 800}, true},
        {{0, 0, 820}, false}, {{280, 0, 100}, true}, {{290, 0, 100}, false}, {{0, -290, 100}, false},
    };
    for (const auto& c : points)
        EXPECT_EQ(cam.IsPointVisible(c.p), c.visible) << c.p.x << " " << c.p.z;
    // (300, 0, 100) lies 14.8 / sqrt 2 = 10.5 m outside the right plane.
    EXPECT_TRUE(cam.IsSphereVisible({300, 0, 100}, 11));
    EXPECT_FALSE(cam.IsSphereVisible({300, 0, 100}, 10));
    EXPECT_TRUE(cam.IsSphereVisible({0, 0, -5}, 1)); // just behind the eye
    // The telescope view drops what reaches in front of its own near plane (z = 1).
    EXPECT_TRUE(cam.IsSphereVisibleEx({0, 0, 0.5f}, 0.1f));
    cam.SetViewPreset(1, true);
    EXPECT_FALSE(cam.IsSphereVisibleEx({0, 0, 0.5f}, 0.1f));
    EXPECT_FALSE(cam.IsSphereVisibleEx({0, 0, 1.5f}, 1.0f));
    EXPECT_TRUE(cam.IsSphereVisibleEx({0, 0, 50}, 1));
    EXPECT_FALSE(cam.IsSphereVisibleEx({200, 0, 50}, 1));

    Vector3 hit;
    ASSERT_TRUE(cam.IntersectPlane(hit, {100, 0, 100}));
    EXPECT_TRUE(near(hit, {814.8f, 0, 814.8f}, 0.05f));
}

TEST(GameCamera, PickRays) {
    cGameCamera cam = squareCamera();
    Vector3 dir, origin;
    cam.GetPickRay(dir, origin, 250, 250);
    EXPECT_TRUE(near(dir, cam.forward));
    EXPECT_TRUE(near(origin, {0, 0, 0}));
    // The top-right corner of a 90 degree square view.
    cam.GetPickRay(dir, origin, 500, 0);
    EXPECT_TRUE(near(dir, {1, 1, 1}));
    // A turned camera: every pick ray projects back onto its pixel.
    cam.SetView({10, 20, 30}, {60, 0, -40}, {0, 1, 0});
    Viewport vp{0, 0, 500, 500, 0, 1};
    const float pixels[][2] = {{100, 400}, {250, 250}, {499, 3}};
    for (const auto& px : pixels) {
        cam.GetPickRay(dir, origin, px[0], px[1]);
        EXPECT_TRUE(near(origin, {10, 20, 30}));
        Vector3 screen = Vec3Project(origin + dir * 50, vp, cam.projection, cam.view, Matrix());
        EXPECT_NEAR(screen.x, px[0], 0.05f);
        EXPECT_NEAR(screen.y, px[1], 0.05f);
    }
}

TEST(GameCamera, ReflectionAndClipPlanes) {
    cGameCamera cam;
    cam.SetView({30, 40, -200}, {0, 5, 0}, {0, 1, 0});
    const Vector3 points[] = {{10, 3, 50}, {-20, 0, 10}, {5, -7, 300}};
    for (const auto& p : points) {
        // The reflected view sees the mirror image of a point.
        EXPECT_TRUE(
            near(Vec3TransformCoord(p, cam.reflectedView), Vec3TransformCoord({p.x, -p.y, p.z}, cam.view)));
        // Clip-space planes give the same signed distance as the world planes they came from.
        Vector4 clip = Vec3Transform(p, cam.viewProj);
        EXPECT_NEAR(PlaneDot(cam.waterPlaneClip, clip), p.y, 1e-2f);
        EXPECT_NEAR(PlaneDot(cam.seaPlaneDownClip, clip), -p.y, 1e-2f);
        EXPECT_NEAR(PlaneDot(cam.seaPlaneUpReflectedClip, Vec3Transform(p, cam.reflectedViewProj)), p.y,
                    1e-2f);
    }
    EXPECT_EQ(cam.worldPlaneDown, Plane(0, -1, 0, 0));
}

TEST(GameCamera, NeverBuildsAViewFromAZeroVector) {
    cGameCamera cam;
    Vector3 before = cam.forward;
    cam.SetView({5, 5, 5}, {5, 5, 5}, {0, 1, 0});
    EXPECT_TRUE(matrixFinite(cam.view));
    EXPECT_TRUE(matrixFinite(cam.viewProj));
    EXPECT_TRUE(near(cam.forward, before));
    // Straight down: the right axis of the last view is kept.
    cam.SetView({0, 0, 0}, {10, 0, 0}, {0, 1, 0});
    Vector3 right = cam.right;
    cam.SetView({0, 100, 0}, {0, 0, 0}, {0, 1, 0});
    EXPECT_TRUE(matrixFinite(cam.view));
    for (const Plane& p : cam.frustumEye)
        EXPECT_NEAR(Vec3Length(p.normal()), 1, 1e-4f);
    EXPECT_TRUE(near(cam.right, right));
    EXPECT_GT(Vec3Length(cam.up), 0.99f);
    // The look-at step with a point straight below the target leaves the eye where it is.
    cam.SetView({0, 50, -100}, {0, 0, 0}, {0, 1, 0});
    cam.LookAtPoint({0, -30, 0});
    EXPECT_TRUE(near(cam.eye, {0, 50, -100}));
    EXPECT_TRUE(matrixFinite(cam.view));
    // A non-finite input leaves the camera alone.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    cam.SetView({nan, 0, 0}, {0, 0, 0}, {0, 1, 0});
    cam.SetView({0, 0, 0}, {0, inf, 0}, {0, 1, 0});
    cam.SetView({0, 0, 0}, {1, 0, 0}, {0, nan, 0});
    EXPECT_TRUE(near(cam.eye, {0, 50, -100}));
}

TEST(GameCamera, DistanceZoomAndTurnRate) {
    cGameCamera cam;
    cam.SetView({0, 0, -20}, {0, 0, 0}, {0, 1, 0});
    cam.SetDistance(-2); // 20 - 2 sqrt 20 = 11.1: held at 15
    EXPECT_NEAR(Vec3Length(cam.target - cam.eye), 15, 1e-3f);
    EXPECT_NEAR(cam.zoomSpeed, 5, 1e-3f);
    cam.SetView({0, 0, -22000}, {0, 0, 0}, {0, 1, 0});
    cam.SetDistance(2); // 22000 + 2 sqrt 22000 = 22296.6: held at 22224
    EXPECT_NEAR(Vec3Length(cam.target - cam.eye), 22224, 0.05f);
    cam.SetDistance(0);
    EXPECT_NEAR(Vec3Length(cam.target - cam.eye), 22224, 0.05f);

    // A zoom towards a target already closer than 15 m stops at once.
    cam.SetView({0, 10, -std::sqrt(96.0f)}, {0, 0, 0}, {0, 1, 0});
    cam.zoomSpeed = 100;
    cam.Update(0.016f, false, 0);
    EXPECT_EQ(cam.zoomSpeed, 0);
    EXPECT_NEAR(Vec3Length(cam.target - cam.eye), 14, 1e-3f);

    cam.SetView({0, 10, -100}, {0, 0, 0}, {0, 1, 0});
    cam.Zoom(1);
    EXPECT_NEAR(cam.zoomSpeed, std::sqrt(Vec3Length(cam.target - cam.eye)), 1e-3f);
    cam.Zoom(1000);
    EXPECT_EQ(cam.zoomSpeed, 200);
    cam.followMode = 1;
    cam.Zoom(1);
    EXPECT_EQ(cam.zoomSpeed, 0);
    cam.followMode = 0;

    cam.AddTurnRate(0.0008f);
    cam.AddTurnRate(0.0008f);
    EXPECT_FLOAT_EQ(cam.turnRate, 0.001f);
    cam.AddTurnRate(0);
    EXPECT_EQ(cam.turnRate, 0);
}

TEST(GameCamera, OrbitPanLookAndPull) {
    cGameCamera cam;
    cam.SetView({0, 10, 0}, {0, 10, 100}, {0, 1, 0});
    // Looking around: a small pitch tips the target down.
    cam.Orbit(0.1f, 0, false);
    EXPECT_TRUE(near(cam.target, {0, 10 - 100 * std::sin(0.1f), 100 * std::cos(0.1f)}));
    // A pitch over the vertical is dropped; the yaw still applies.
    cam.SetView({0, 10, 0}, {0, 10, 100}, {0, 1, 0});
    cam.Orbit(2.0f, 0.1f, false);
    EXPECT_TRUE(near(cam.target, {100 * std::sin(0.1f), 10, 100 * std::cos(0.1f)}));
    // Orbiting a target moves the eye around it and sets the inspection view.
    cam.SetView({0, 10, -100}, {0, 10, 0}, {0, 1, 0});
    cam.stateViewMode = 1; // as the inspection preset leaves it
    cam.Orbit(0, kPi / 2, true);
    EXPECT_EQ(cam.stateViewMode, 1);
    EXPECT_TRUE(near(cam.eye, {-100, 10, 0}));
    EXPECT_TRUE(near(cam.target, {0, 10, 0}));

    cam.stateViewMode = 0;
    cam.lookAtFocused = 1;
    cam.SetView({0, 50, -100}, {0, 0, 0}, {0, 1, 0});
    cam.Pan(1, 2); // s = sqrt(50 + 50) = 10, right = +x
    EXPECT_TRUE(near(cam.velocity, {10, 0, 20}));
    EXPECT_EQ(cam.lookAtFocused, 0);

    // Looking at a point keeps the horizontal distance and the height, turning about the target.
    cam.velocity = Vector3();
    cam.SetView({0, 50, -100}, {0, 0, 0}, {0, 1, 0});
    cam.LookAtPoint({30, 0, 40}); // seen through the target: the eye goes to (-60, 50, -80)
    EXPECT_TRUE(near(cam.eye, {-60, 50, -80}));
    EXPECT_TRUE(near(cam.target, {0, 0, 0}));

    // From (-60, 50, -80) the way back from (0, 0, 100) is (-60, 50, -180) / 196.21; the height stays.
    cam.SetTargetAtDistance({0, 0, 100});
    EXPECT_TRUE(near(cam.eye, {-45.869f, 50, 100 - 137.606f}, 0.01f));
    EXPECT_TRUE(near(cam.target, {0, 0, 100}));

    cam.SetView({0, 10, 0}, {0, 10, 100}, {0, 1, 0});
    cam.PullToward({0, 10, 9}, 0.5f); // 0.5 / 10 = 0.05: too weak
    EXPECT_EQ(cam.driftOffset, Vector3());
    cam.PullToward({0, 10, 9}, 5); // 0.5 towards the point
    EXPECT_TRUE(near(cam.driftOffset, {0, 0, 0.5f}));
    // The drift fades instead of pushing the eye for ever.
    for (int i = 0; i < 200; ++i)
        cam.Update(0.05f, false, 0);
    EXPECT_EQ(cam.driftOffset, Vector3());
    Vector3 settled = cam.eye;
    cam.Update(0.05f, false, 0);
    EXPECT_TRUE(near(cam.eye, settled));
}

TEST(GameCamera, StableForLongTimeSteps) {
    struct Case {
        const char* name;
        float dt;
    };
    const Case steps[] = {{"frame", 0.016f}, {"slow frame", 0.3f}, {"second", 1.0f}, {"game step", 16.0f}};
    for (const auto& c : steps) {
        cGameCamera cam;
        cam.SetView({0, 50, -100}, {0, 0, 0}, {0, 1, 0});
        Vector3 forward = cam.forward;
        // Damping never reverses the motion.
        cam.velocity = {10, 0, 0};
        cam.Update(c.dt, false, 0);
        EXPECT_GE(cam.velocity.x, 0) << c.name;
        EXPECT_LE(cam.velocity.x, 10) << c.name;
        EXPECT_GE(cam.eye.x, 0) << c.name;
        EXPECT_LE(cam.eye.x, 10) << c.name;
        // A zoom in never carries the eye through the target, and its speed never changes sign.
        cam.SetView({0, 50, -100}, {0, 0, 0}, {0, 1, 0});
        cam.zoomSpeed = 200;
        cam.Update(c.dt, false, 0);
        EXPECT_GE(Vec3Length(cam.target - cam.eye), 15 - 1e-3f) << c.name;
        EXPECT_GT(Vec3Dot(cam.forward, forward), 0.99f) << c.name;
        EXPECT_GE(cam.zoomSpeed, 0) << c.name;
        // Nor does a zoom out run past the visible range.
        cam.visibilityFactor = 0.01f; // 222 m
        cam.zoomSpeed = -200;
        cam.Update(c.dt, false, 0);
        EXPECT_LE(Vec3Length(cam.target - cam.eye), 222.25f) << c.name;
        EXPECT_LE(cam.zoomSpeed, 0) << c.name;
        // Every rate at once, many times over: the camera stays finite and within its heights.
        cam.visibilityFactor = 1;
        for (int i = 0; i < 50; ++i) {
            cam.forwardSpeed = 3;
            cam.sideSpeed = -2;
            cam.verticalSpeed = 5;
            cam.AddTurnRate(0.001f);
            cam.Zoom(i % 2 ? 50.0f : -50.0f);
            cam.Pan(0.5f, -0.5f);
            cam.Update(c.dt, false, 2.0f);
        }
        EXPECT_TRUE(vec3IsFinite(cam.eye)) << c.name;
        EXPECT_TRUE(matrixFinite(cam.viewProj)) << c.name;
        EXPECT_LE(cam.eye.y, 200) << c.name;
        EXPECT_GE(cam.eye.y, 4) << c.name;
        EXPECT_GE(Vec3Length(cam.target - cam.eye), 15 - 1e-2f) << c.name;
    }
}

TEST(GameCamera, UpdateSpeedsAndWaterPlane) {
    cGameCamera cam;
    cam.SetView({0, 50, 0}, {0, 50, 30}, {0, 1, 0}); // 30 m ahead along +z
    float s = std::sqrt(900.0f / 3.0f) * 0.1f;
    cam.forwardSpeed = 1;
    cam.Update(0.1f, false, 0);
    EXPECT_TRUE(near(cam.eye, {0, 50, 3 * s}));
    EXPECT_NEAR(cam.forwardSpeed, 0.9f, 1e-6f);
    cam.forwardSpeed = 0;
    // A positive side speed moves to the left of the view (-x here).
    cam.sideSpeed = 1;
    cam.Update(0.1f, false, 0);
    EXPECT_NEAR(cam.eye.x, -2 * s, 1e-3f);
    cam.sideSpeed = 0;
    // Nothing happens for a zero or negative step.
    cam.forwardSpeed = 1;
    Vector3 eye = cam.eye;
    cam.Update(0, false, 0);
    cam.Update(-1, false, 0);
    EXPECT_TRUE(near(cam.eye, eye));
    cam.forwardSpeed = 0;
    // The water plane sinks by the cube root of the wave height; the minimum eye height follows the waves.
    cam.Update(0.1f, false, 8);
    EXPECT_EQ(cam.waterPlane, Plane(0, 1, 0, 2));
    EXPECT_FLOAT_EQ(cam.minHeight, 5);
    cam.eye.y = 1;
    cam.Update(0.1f, false, 8);
    EXPECT_FLOAT_EQ(cam.eye.y, 5);
    EXPECT_FLOAT_EQ(cam.lastEyeHeight, 5);
    // The unit-state view allows the eye down to -200.
    cam.eye.y = -150;
    cam.Update(0.1f, true, 0);
    EXPECT_FLOAT_EQ(cam.eye.y, -150);
}

TEST(CameraHelpers, VectorsAndSegmentPlane) {
    EXPECT_EQ(vec3Length({3, 4, 0}), 5);
    EXPECT_EQ(vec3Length({NAN, 0, 0}), 0);
    EXPECT_EQ(vec3Normalize({0, 0, 0}), Vector3(0, 0, 0));
    EXPECT_TRUE(near(vec3Normalize({0, 0, 2}), {0, 0, 1}));
    EXPECT_FALSE(vec3IsFinite({0, INFINITY, 0}));
    EXPECT_TRUE(near(rotateAboutY({0, 5, 1}, kPi / 2), {1, 5, 0}));

    const Plane ground(0, 1, 0, 0);
    struct Case {
        Vector3 b, a;
        bool crosses;
        Vector3 at;
    };
    const Case cases[] = {
        {{0, 3, 0}, {0, -1, 4}, true, {0, 0, 3}}, // 3 : 1 split
        {{0, 3, 0}, {0, 1, 4}, false, {}},        // both above
        {{0, -3, 0}, {0, -1, 4}, false, {}},      // both below
        {{1, 0, 0}, {0, 5, 0}, true, {1, 0, 0}},  // B on the plane
        {{1, 2, 0}, {7, 0, 7}, true, {7, 0, 7}},  // A on the plane
    };
    for (const auto& c : cases) {
        Vector3 out(9, 9, 9);
        EXPECT_EQ(segmentPlaneIntersect(out, ground, c.b, c.a), c.crosses);
        if (c.crosses) {
            EXPECT_TRUE(near(out, c.at));
        }
    }
}
