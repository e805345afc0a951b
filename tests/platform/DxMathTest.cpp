// The math layer against hand-worked values: left-handed, row vectors, depth 0..1.
#include "platform/dx/DxMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plat::dx;

namespace {

constexpr float kEps = 1e-4f;
const float kHalfPi = kPi / 2;

::testing::AssertionResult near(const Vector3& a, const Vector3& b, float eps = kEps) {
    if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}

::testing::AssertionResult near(const Matrix& a, const Matrix& b, float eps = kEps) {
    // A failure names the element by its one-based row and column, as in the matrix's _14 and _44
    // fields.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (std::fabs(a(i, j) - b(i, j)) > eps)
                return ::testing::AssertionFailure()
                       << "element " << i + 1 << j + 1 << ": " << a(i, j) << " vs " << b(i, j);
    return ::testing::AssertionSuccess();
}

// q and -q are the same rotation.
::testing::AssertionResult sameRotation(const Quaternion& a, const Quaternion& b) {
    // For unit quaternions the dot product is the cosine of half the angle between the rotations,
    // so a magnitude of 1 means the same rotation whichever sign either has.
    float d = std::fabs(QuaternionDot(a, b));
    if (std::fabs(d - 1.0f) < kEps) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x << ", " << b.y
           << ", " << b.z << ", " << b.w << ")";
}

} // namespace

TEST(DxMath, VectorBasics) {
    EXPECT_EQ(Vec3Cross({1, 0, 0}, {0, 1, 0}), Vector3(0, 0, 1));
    // 1·4 + 2·(-5) + 3·6 = 4 - 10 + 18 = 12.
    EXPECT_FLOAT_EQ(Vec3Dot({1, 2, 3}, {4, -5, 6}), 12.0f);
    EXPECT_FLOAT_EQ(Vec3Length({3, 4, 12}), 13.0f);
    EXPECT_TRUE(near(Vec3Normalize({0, 3, 4}), {0, 0.6f, 0.8f}));
    EXPECT_EQ(Vec3Normalize({0, 0, 0}), Vector3(0, 0, 0)); // no NaN from a zero vector
    EXPECT_EQ(Vec2Normalize({0, 0}), Vector2(0, 0));
    EXPECT_EQ(Vec3Lerp({0, 0, 0}, {2, 4, 6}, 0.25f), Vector3(0.5f, 1, 1.5f));
    EXPECT_EQ(Vec3Minimize({1, 5, 3}, {2, 4, 6}), Vector3(1, 4, 3));
    EXPECT_EQ(Vec3Maximize({1, 5, 3}, {2, 4, 6}), Vector3(2, 5, 6));
    // The result is the first point plus 0.25 of the way to the second and 0.5 of the way to the
    // third.
    EXPECT_EQ(Vec3BaryCentric({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.25f, 0.5f), Vector3(0.25f, 0.5f, 0));
    EXPECT_EQ(Vector3(1, 2, 3) * 2 - Vector3(1, 1, 1) / 0.5f, Vector3(0, 2, 4));
    // The z of the two-dimensional cross product: 1·1 - 0·0 = 1.
    EXPECT_FLOAT_EQ(Vec2CCW({1, 0}, {0, 1}), 1.0f);
}

TEST(DxMath, TransformsUseRowVectors) {
    Matrix t = MatrixTranslation(1, 2, 3);
    // The point is taken with w = 1, so the translation in the fourth row adds (1, 2, 3).
    EXPECT_EQ(Vec3TransformCoord({1, 1, 1}, t), Vector3(2, 3, 4));
    EXPECT_EQ(Vec3TransformNormal({1, 1, 1}, t), Vector3(1, 1, 1)); // translation ignored
    Vector4 h = Vec3Transform({1, 1, 1}, t);
    EXPECT_EQ(h, Vector4(2, 3, 4, 1));
    // A w other than 1 is divided out.
    Matrix w2 = MatrixScaling(1, 1, 1);
    // With _44 = 2 the point's w becomes 2, so (2, 4, 6) divides down to (1, 2, 3).
    w2._44 = 2;
    EXPECT_EQ(Vec3TransformCoord({2, 4, 6}, w2), Vector3(1, 2, 3));
    // Scale then translate: the product applies its left factor first.
    Matrix st = MatrixScaling(2, 2, 2) * MatrixTranslation(1, 0, 0);
    // (1, 1, 1) is scaled to (2, 2, 2) and then moved to (3, 2, 2); the other order would give (4,
    // 2, 2).
    EXPECT_EQ(Vec3TransformCoord({1, 1, 1}, st), Vector3(3, 2, 2));
    EXPECT_EQ(MatrixMultiply(MatrixScaling(2, 2, 2), MatrixTranslation(1, 0, 0)), st);
    EXPECT_EQ(MatrixTranspose(t)._14, 1.0f);
    EXPECT_TRUE(MatrixIsIdentity(MatrixIdentity()));
    EXPECT_FALSE(MatrixIsIdentity(t));
}

TEST(DxMath, RotationsAreLeftHanded) {
    struct Case {
        const char* name;
        Matrix m;
        Vector3 in, out;
    };
    // A quarter turn about x sends +z to -y and +y to +z, the left-handed sense; the axis form
    // gives a quarter turn even for an axis of length 3.
    const Case cases[] = {
        {"x", MatrixRotationX(kHalfPi), {0, 0, 1}, {0, -1, 0}},
        {"x", MatrixRotationX(kHalfPi), {0, 1, 0}, {0, 0, 1}},
        {"y", MatrixRotationY(kHalfPi), {0, 0, 1}, {1, 0, 0}},
        {"y", MatrixRotationY(kHalfPi), {1, 0, 0}, {0, 0, -1}},
        {"z", MatrixRotationZ(kHalfPi), {1, 0, 0}, {0, 1, 0}},
        {"axis x", MatrixRotationAxis({3, 0, 0}, kHalfPi), {0, 1, 0}, {0, 0, 1}},
        {"axis diagonal", MatrixRotationAxis({1, 1, 1}, 2 * kPi / 3), {1, 0, 0}, {0, 1, 0}},
        {"yaw", MatrixRotationYawPitchRoll(kHalfPi, 0, 0), {0, 0, 1}, {1, 0, 0}},
        {"pitch", MatrixRotationYawPitchRoll(0, kHalfPi, 0), {0, 0, 1}, {0, -1, 0}},
        // roll first, then yaw
        {"yaw roll", MatrixRotationYawPitchRoll(kHalfPi, 0, kHalfPi), {0, 1, 0}, {0, 0, 1}},
        {"yaw roll", MatrixRotationYawPitchRoll(kHalfPi, 0, kHalfPi), {1, 0, 0}, {0, 1, 0}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(near(Vec3TransformCoord(c.in, c.m), c.out)) << c.name;
    // Yaw-pitch-roll equals roll about z, then pitch about x, then yaw about y, as the row-vector
    // product applies its factors left to right.
    EXPECT_TRUE(near(MatrixRotationYawPitchRoll(0.3f, 0.7f, -1.1f),
                     MatrixRotationZ(-1.1f) * MatrixRotationX(0.7f) * MatrixRotationY(0.3f)));
}

TEST(DxMath, InverseAndDeterminant) {
    // Scaling gives a determinant of 2·3·4 = 24, and rotation and translation each give 1, so the
    // product's determinant is 24.
    Matrix m = MatrixScaling(2, 3, 4) * MatrixRotationAxis({1, 2, 3}, 0.8f) * MatrixTranslation(5, -6, 7);
    Matrix inv;
    float det = 0;
    ASSERT_TRUE(MatrixInverse(&inv, &det, m));
    EXPECT_NEAR(det, 24.0f, 1e-3f);
    // Matrix() is the identity here, and both orders of the product must give it.
    EXPECT_TRUE(near(m * inv, Matrix()));
    EXPECT_TRUE(near(MatrixInverse(m) * m, Matrix()));
    EXPECT_NEAR(MatrixDeterminant(MatrixScaling(2, 3, 4)), 24.0f, 1e-5f);

    Matrix singular = MatrixScaling(1, 0, 1);
    Matrix untouched = MatrixTranslation(9, 9, 9);
    // det starts at 5 so that the test can see it set to 0, and on failure the output matrix must
    // keep its translation of 9.
    det = 5;
    EXPECT_FALSE(MatrixInverse(&untouched, &det, singular));
    EXPECT_EQ(det, 0.0f);
    EXPECT_EQ(untouched, MatrixTranslation(9, 9, 9));
    EXPECT_EQ(MatrixInverse(singular), Matrix());
}

TEST(DxMath, ViewAndProjection) {
    // Eye 5 behind the origin looking along +z: camera space is world space shifted by 5.
    Matrix view = MatrixLookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
    EXPECT_TRUE(near(Vec3TransformCoord({1, 2, 0}, view), {1, 2, 5}));
    // Looking along +x from the origin: world +x is depth, world -z is to the right.
    Matrix side = MatrixLookAtLH({0, 0, 0}, {10, 0, 0}, {0, 1, 0});
    EXPECT_TRUE(near(Vec3TransformCoord({3, 0, -1}, side), {1, 0, 3}));
    // The right-handed view looks down its -z.
    Matrix rh = MatrixLookAtRH({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
    // The right-handed view from z = -5 puts the origin at camera z -5, and world +x comes out as
    // -x.
    EXPECT_TRUE(near(Vec3TransformCoord({0, 0, 0}, rh), {0, 0, -5}));
    EXPECT_TRUE(near(Vec3TransformCoord({1, 0, 0}, rh), {-1, 0, -5}));

    // A quarter-turn field of view has cot(π/4) = 1, so y scales by 1 and x by 1/aspect = 0.5;
    // depth runs from 0 at near 1 to 1 at far 100.
    Matrix proj = MatrixPerspectiveFovLH(kHalfPi, 2.0f, 1.0f, 100.0f);
    EXPECT_TRUE(near(Vec3TransformCoord({0, 0, 1}, proj), {0, 0, 0}));
    EXPECT_TRUE(near(Vec3TransformCoord({0, 0, 100}, proj), {0, 0, 1}));
    // For x, 0.5·20/10 = 1; for y, 10/10 = 1; for depth, far/(far - near)·(z - near)/z =
    // 100/99·9/10.
    EXPECT_TRUE(near(Vec3TransformCoord({20, 10, 10}, proj), {1, 1, 100.0f / 99.0f * 0.9f}));
    // The near plane here is 2 wide and 2 high at distance 1, so (1, 1, 1) lands on its corner at
    // depth 0.
    EXPECT_TRUE(near(Vec3TransformCoord({1, 1, 1}, MatrixPerspectiveLH(2, 2, 1, 100)), {1, 1, 0}));

    // x and y divide by the half-widths 4 and 3, and depth is z/10 with near at 0.
    EXPECT_TRUE(near(Vec3TransformCoord({4, -3, 10}, MatrixOrthoLH(8, 6, 0, 10)), {1, -1, 1}));
    // The box from (-2, 1, 1) to (6, 5, 11) maps onto x and y in -1..1 and depth in 0..1, and its
    // middle (2, 3, 6) maps to (0, 0, 0.5).
    Matrix off = MatrixOrthoOffCenterLH(-2, 6, 1, 5, 1, 11);
    EXPECT_TRUE(near(Vec3TransformCoord({-2, 1, 1}, off), {-1, -1, 0}));
    EXPECT_TRUE(near(Vec3TransformCoord({6, 5, 11}, off), {1, 1, 1}));
    EXPECT_TRUE(near(Vec3TransformCoord({2, 3, 6}, off), {0, 0, 0.5f}));
}

TEST(DxMath, ProjectAndUnproject) {
    Viewport vp{100, 50, 640, 480, 0, 1};
    Matrix proj = MatrixPerspectiveFovLH(kHalfPi, 640.0f / 480.0f, 1, 1000);
    Matrix view = MatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
    Matrix world = MatrixTranslation(0, 0, 10);
    // (0, 0, 0) in the world matrix's space sits 20 ahead on the axis: the viewport's centre.
    Vector3 centre = Vec3Project({0, 0, 0}, vp, proj, view, world);
    // The viewport's centre is its origin plus half its size: 100 + 320 = 420 across and 50 + 240
    // = 290 down.
    EXPECT_NEAR(centre.x, 420, 1e-3f);
    EXPECT_NEAR(centre.y, 290, 1e-3f);
    // At depth 20 the half-width of the view is 20 x aspect, the half-height 20; screen y grows downward.
    Vector3 corner = Vec3Project({20 * 640.0f / 480.0f, 20, 0}, vp, proj, view, world);
    // The top right corner: 100 + 640 = 740 across, and the viewport's top, 50, down.
    EXPECT_NEAR(corner.x, 740, 1e-2f);
    EXPECT_NEAR(corner.y, 50, 1e-2f);
    Vector3 back = Vec3Unproject(corner, vp, proj, view, world);
    EXPECT_TRUE(near(back, {20 * 640.0f / 480.0f, 20, 0}, 1e-2f));
}

TEST(DxMath, QuaternionsAgreeWithMatrices) {
    // One axis is not of unit length, so the quaternion and matrix forms must treat a long axis
    // alike.
    const Vector3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, -2, 0.5f}};
    // Angles near a half turn reach each branch of the matrix-to-quaternion conversion.
    const float angles[] = {0.3f, -1.2f, 3.1f};
    for (const auto& axis : axes)
        for (float a : angles) {
            Quaternion q = QuaternionRotationAxis(axis, a);
            Matrix m = MatrixRotationAxis(axis, a);
            EXPECT_TRUE(near(MatrixRotationQuaternion(q), m)) << a;
            EXPECT_TRUE(sameRotation(QuaternionRotationMatrix(m), q)) << a;
        }
    Quaternion a = QuaternionRotationAxis({1, 0, 0}, 0.5f), b = QuaternionRotationAxis({0, 1, 0}, 0.9f);
    // Multiply(a, b) is a then b, as the matrix product is.
    EXPECT_TRUE(near(MatrixRotationQuaternion(QuaternionMultiply(a, b)),
                     MatrixRotationQuaternion(a) * MatrixRotationQuaternion(b)));
    EXPECT_TRUE(near(MatrixRotationQuaternion(a * b), MatrixRotationQuaternion(QuaternionMultiply(a, b))));
    EXPECT_TRUE(near(MatrixRotationQuaternion(QuaternionRotationYawPitchRoll(0.3f, 0.7f, -1.1f)),
                     MatrixRotationYawPitchRoll(0.3f, 0.7f, -1.1f)));
    EXPECT_TRUE(sameRotation(QuaternionMultiply(a, QuaternionInverse(a)), QuaternionIdentity()));
}

TEST(DxMath, SlerpTakesTheShortArc) {
    Quaternion from = QuaternionIdentity(), to = QuaternionRotationAxis({0, 1, 0}, kHalfPi);
    // Half way along a quarter turn about y is an eighth turn.
    EXPECT_TRUE(sameRotation(QuaternionSlerp(from, to, 0.5f), QuaternionRotationAxis({0, 1, 0}, kPi / 4)));
    // -to is the same rotation; the result must not swing the long way round.
    EXPECT_TRUE(sameRotation(QuaternionSlerp(from, -to, 0.5f), QuaternionRotationAxis({0, 1, 0}, kPi / 4)));
    EXPECT_TRUE(sameRotation(QuaternionSlerp(from, to, 0.0f), from));
    EXPECT_TRUE(sameRotation(QuaternionSlerp(from, to, 1.0f), to));
    // Nearly equal inputs do not divide by a vanishing sine.
    Quaternion close = QuaternionRotationAxis({0, 1, 0}, 1e-4f);
    Quaternion mid = QuaternionSlerp(from, close, 0.5f);
    EXPECT_TRUE(std::isfinite(mid.w));
    EXPECT_NEAR(QuaternionLength(mid), 1.0f, 1e-4f);
}

TEST(DxMath, Decompose) {
    Quaternion r = QuaternionRotationAxis({0.3f, 1, -0.2f}, 1.3f);
    Matrix m = MatrixScaling(2, 3, 4) * MatrixRotationQuaternion(r) * MatrixTranslation(5, 6, 7);
    Vector3 s, t;
    Quaternion q;
    ASSERT_TRUE(MatrixDecompose(&s, &q, &t, m));
    EXPECT_TRUE(near(s, {2, 3, 4}));
    EXPECT_TRUE(near(t, {5, 6, 7}));
    EXPECT_TRUE(sameRotation(q, r));
    // A zero scale leaves no rotation to recover, so the decomposition fails.
    EXPECT_FALSE(MatrixDecompose(&s, &q, &t, MatrixScaling(1, 0, 1)));
}

TEST(DxMath, ReflectionAndShadow) {
    // Mirror in y = 1, given with an unnormalised plane.
    Matrix mirror = MatrixReflect({0, 2, 0, -2});
    // The plane 2y - 2 = 0 is y = 1, so a point at y 3 lands 2 below it, at -1.
    EXPECT_TRUE(near(Vec3TransformCoord({1, 3, 2}, mirror), {1, -1, 2}));
    EXPECT_TRUE(near(Vec3TransformCoord({1, 2, 3}, MatrixReflect({0, 1, 0, 0})), {1, -2, 3}));
    // Sun straight above: points drop onto the ground.
    EXPECT_TRUE(near(Vec3TransformCoord({1, 5, 2}, MatrixShadow({0, 1, 0, 0}, {0, 1, 0, 0})), {1, 0, 2}));
    // Lamp at height 10: a point at height 5 casts its shadow twice as far out.
    EXPECT_TRUE(near(Vec3TransformCoord({1, 5, 0}, MatrixShadow({0, 10, 0, 1}, {0, 1, 0, 0})), {2, 0, 0}));
}

TEST(DxMath, Planes) {
    // With these three points in this order the normal comes out as +y and d as -2, the plane y =
    // 2.
    Plane p = PlaneFromPoints({0, 2, 0}, {0, 2, 1}, {1, 2, 0});
    EXPECT_TRUE(near(p.normal(), {0, 1, 0}));
    EXPECT_FLOAT_EQ(p.d, -2.0f);
    // The signed distance of a point at y 5 from the plane y = 2 is 3.
    EXPECT_FLOAT_EQ(PlaneDotCoord(p, {7, 5, 7}), 3.0f);
    EXPECT_EQ(PlaneFromPointNormal({1, 2, 3}, {0, 0, 1}), Plane(0, 0, 1, -3));
    EXPECT_EQ(PlaneNormalize({0, 0, 4, 8}), Plane(0, 0, 1, 2));
    // A zero normal gives Plane() rather than a division by zero.
    EXPECT_EQ(PlaneNormalize({0, 0, 0, 8}), Plane());

    Vector3 hit;
    // The line, not the segment: the crossing lies beyond b.
    ASSERT_TRUE(PlaneIntersectLine(&hit, {0, 1, 0, 0}, {0, 5, 0}, {2, 3, 0}));
    // The line drops 2 in y for each 2 in x from y 5, so it reaches y 0 at x 5.
    EXPECT_TRUE(near(hit, {5, 0, 0}));
    hit = {9, 9, 9};
    // A line parallel to the plane has no crossing: the call fails and leaves hit as it was.
    EXPECT_FALSE(PlaneIntersectLine(&hit, {0, 1, 0, 0}, {0, 5, 0}, {2, 5, 0}));
    EXPECT_EQ(hit, Vector3(9, 9, 9));

    // Moving the ground up by 3 takes the inverse transpose of the move.
    Matrix up3 = MatrixTranslation(0, 3, 0);
    Plane moved = PlaneTransform({0, 1, 0, 0}, MatrixTranspose(MatrixInverse(up3)));
    EXPECT_TRUE(near(moved.normal(), {0, 1, 0}));
    EXPECT_FLOAT_EQ(moved.d, -3.0f);
}

TEST(DxMath, AffineTransformation2D) {
    Vector2 centre{10, 10}, move{5, 0};
    Matrix m = MatrixAffineTransformation2D(1, &centre, kHalfPi, &move);
    // (20, 10) turns a quarter turn about (10, 10) to (10, 20), then moves by (5, 0) to (15, 20).
    EXPECT_TRUE(near(Vec3TransformCoord({20, 10, 0}, m), {15, 20, 0}));
    Matrix scaled = MatrixAffineTransformation2D(2, nullptr, 0, nullptr);
    EXPECT_TRUE(near(Vec3TransformCoord({1, 1, 7}, scaled), {2, 2, 7}));
}

TEST(DxMath, Colours) {
    // The value is read as alpha, red, green and blue bytes: 0x80 is 128, 0xFF is 255 and 0x40 is
    // 64.
    Color c(0x80FF4000u);
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.b, 0.0f);
    EXPECT_FLOAT_EQ(c.a, 128.0f / 255.0f);
    EXPECT_EQ(c.argb(), 0x80FF4000u);
    EXPECT_EQ(Color(1.2f, -0.1f, 0.5f, 1).argb(), 0xFFFF0080u); // clamped, rounded
    EXPECT_EQ(ColorArgb(0x1FF, 1, 2, 3), 0xFF010203u);
    EXPECT_EQ(ColorXrgb(1, 2, 3), 0xFF010203u);
    EXPECT_EQ(ColorLerp({0, 0, 0, 0}, {1, 0.5f, 0.25f, 1}, 0.5f), Color(0.5f, 0.25f, 0.125f, 0.5f));
    EXPECT_EQ(ColorModulate({1, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 1, 0}), Color(0.5f, 0.25f, 0.5f, 0));
    // Saturation 0 turns the colour grey, with equal channels, while alpha stays as it was.
    Color grey = ColorAdjustSaturation({1, 0, 0, 0.3f}, 0);
    EXPECT_FLOAT_EQ(grey.r, grey.g);
    EXPECT_FLOAT_EQ(grey.a, 0.3f);
}
