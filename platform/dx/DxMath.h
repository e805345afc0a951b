// Vectors, matrices, quaternions, planes and colours with the conventions of the D3D engine code:
// left-handed, row vectors (v x M), row-major 4x4 matrices, depth 0..1.
#pragma once
#include <algorithm>
#include <cstdint>

namespace plat::dx {

inline constexpr float kPi = 3.141592654f;

struct Vector2 {
    float x = 0, y = 0;
    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    float* data() { return &x; }
    const float* data() const { return &x; }
    constexpr Vector2& operator+=(const Vector2& v) {
        x += v.x;
        y += v.y;
        return *this;
    }
    constexpr Vector2& operator-=(const Vector2& v) {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    constexpr Vector2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr Vector2& operator/=(float s) {
        x /= s;
        y /= s;
        return *this;
    }
    constexpr Vector2 operator-() const { return {-x, -y}; }
    friend constexpr Vector2 operator+(Vector2 a, const Vector2& b) { return a += b; }
    friend constexpr Vector2 operator-(Vector2 a, const Vector2& b) { return a -= b; }
    friend constexpr Vector2 operator*(Vector2 a, float s) { return a *= s; }
    friend constexpr Vector2 operator*(float s, Vector2 a) { return a *= s; }
    friend constexpr Vector2 operator/(Vector2 a, float s) { return a /= s; }
    friend constexpr bool operator==(const Vector2&, const Vector2&) = default;
};

struct Vector3 {
    float x = 0, y = 0, z = 0;
    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    explicit constexpr Vector3(const float* f) : x(f[0]), y(f[1]), z(f[2]) {}
    float* data() { return &x; }
    const float* data() const { return &x; }
    constexpr Vector3& operator+=(const Vector3& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    constexpr Vector3& operator-=(const Vector3& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    constexpr Vector3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr Vector3& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    friend constexpr Vector3 operator+(Vector3 a, const Vector3& b) { return a += b; }
    friend constexpr Vector3 operator-(Vector3 a, const Vector3& b) { return a -= b; }
    friend constexpr Vector3 operator*(Vector3 a, float s) { return a *= s; }
    friend constexpr Vector3 operator*(float s, Vector3 a) { return a *= s; }
    friend constexpr Vector3 operator/(Vector3 a, float s) { return a /= s; }
    friend constexpr bool operator==(const Vector3&, const Vector3&) = default;
};

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Vector4(const Vector3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    float* data() { return &x; }
    const float* data() const { return &x; }
    constexpr Vector4& operator+=(const Vector4& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
        return *this;
    }
    constexpr Vector4& operator-=(const Vector4& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        w -= v.w;
        return *this;
    }
    constexpr Vector4& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    constexpr Vector4& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        w /= s;
        return *this;
    }
    constexpr Vector4 operator-() const { return {-x, -y, -z, -w}; }
    friend constexpr Vector4 operator+(Vector4 a, const Vector4& b) { return a += b; }
    friend constexpr Vector4 operator-(Vector4 a, const Vector4& b) { return a -= b; }
    friend constexpr Vector4 operator*(Vector4 a, float s) { return a *= s; }
    friend constexpr Vector4 operator*(float s, Vector4 a) { return a *= s; }
    friend constexpr Vector4 operator/(Vector4 a, float s) { return a /= s; }
    friend constexpr bool operator==(const Vector4&, const Vector4&) = default;
};

// Row-major: _41.._43 hold the translation; m[row][column].
struct Matrix {
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };
    // A default matrix is the identity, so a fresh transform draws in place.
    constexpr Matrix()
        : _11(1), _12(0), _13(0), _14(0), _21(0), _22(1), _23(0), _24(0), _31(0), _32(0), _33(1), _34(0),
          _41(0), _42(0), _43(0), _44(1) {}
    constexpr Matrix(float a11, float a12, float a13, float a14, float a21, float a22, float a23, float a24,
                     float a31, float a32, float a33, float a34, float a41, float a42, float a43, float a44)
        : _11(a11), _12(a12), _13(a13), _14(a14), _21(a21), _22(a22), _23(a23), _24(a24), _31(a31), _32(a32),
          _33(a33), _34(a34), _41(a41), _42(a42), _43(a43), _44(a44) {}
    float& operator()(int row, int column) { return m[row][column]; }
    float operator()(int row, int column) const { return m[row][column]; }
    float* data() { return &_11; }
    const float* data() const { return &_11; }
    Matrix& operator*=(const Matrix& b);
    Matrix& operator+=(const Matrix& b);
    Matrix& operator-=(const Matrix& b);
    Matrix& operator*=(float s);
    friend Matrix operator*(const Matrix& a, const Matrix& b);
    friend Matrix operator+(Matrix a, const Matrix& b) { return a += b; }
    friend Matrix operator-(Matrix a, const Matrix& b) { return a -= b; }
    friend Matrix operator*(Matrix a, float s) { return a *= s; }
    friend Matrix operator*(float s, Matrix a) { return a *= s; }
    // Entry by entry by name: the frame trees compare matrices per frame, and indexed entries cost the
    // sanitized build a bounds check each.
    friend bool operator==(const Matrix& a, const Matrix& b) {
        return a._11 == b._11 && a._12 == b._12 && a._13 == b._13 && a._14 == b._14 && a._21 == b._21 &&
               a._22 == b._22 && a._23 == b._23 && a._24 == b._24 && a._31 == b._31 && a._32 == b._32 &&
               a._33 == b._33 && a._34 == b._34 && a._41 == b._41 && a._42 == b._42 && a._43 == b._43 &&
               a._44 == b._44;
    }
};

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Quaternion& operator+=(const Quaternion& q) {
        x += q.x;
        y += q.y;
        z += q.z;
        w += q.w;
        return *this;
    }
    constexpr Quaternion& operator-=(const Quaternion& q) {
        x -= q.x;
        y -= q.y;
        z -= q.z;
        w -= q.w;
        return *this;
    }
    constexpr Quaternion& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    constexpr Quaternion operator-() const { return {-x, -y, -z, -w}; }
    // a * b is the rotation a followed by b (QuaternionMultiply(a, b)).
    Quaternion& operator*=(const Quaternion& q);
    friend Quaternion operator*(Quaternion a, const Quaternion& b) { return a *= b; }
    friend constexpr Quaternion operator+(Quaternion a, const Quaternion& b) { return a += b; }
    friend constexpr Quaternion operator-(Quaternion a, const Quaternion& b) { return a -= b; }
    friend constexpr Quaternion operator*(Quaternion a, float s) { return a *= s; }
    friend constexpr Quaternion operator*(float s, Quaternion a) { return a *= s; }
    friend constexpr bool operator==(const Quaternion&, const Quaternion&) = default;
};

// a x + b y + c z + d = 0.
struct Plane {
    float a = 0, b = 0, c = 0, d = 0;
    constexpr Plane() = default;
    constexpr Plane(float a_, float b_, float c_, float d_) : a(a_), b(b_), c(c_), d(d_) {}
    constexpr Vector3 normal() const { return {a, b, c}; }
    friend constexpr bool operator==(const Plane&, const Plane&) = default;
};

// Floating colour, 1.0 = full; converts to and from 32-bit ARGB (8 bits each, alpha on top).
struct Color {
    float r = 0, g = 0, b = 0, a = 0;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    explicit constexpr Color(uint32_t argb)
        : r(float((argb >> 16) & 0xFF) / 255.0f), g(float((argb >> 8) & 0xFF) / 255.0f),
          b(float(argb & 0xFF) / 255.0f), a(float(argb >> 24) / 255.0f) {}
    // Channels clamped to 0..1 and rounded to the nearest step.
    uint32_t argb() const;
    float* data() { return &r; }
    const float* data() const { return &r; }
    constexpr Color& operator+=(const Color& c) {
        r += c.r;
        g += c.g;
        b += c.b;
        a += c.a;
        return *this;
    }
    constexpr Color& operator-=(const Color& c) {
        r -= c.r;
        g -= c.g;
        b -= c.b;
        a -= c.a;
        return *this;
    }
    constexpr Color& operator*=(float s) {
        r *= s;
        g *= s;
        b *= s;
        a *= s;
        return *this;
    }
    friend constexpr Color operator+(Color x, const Color& y) { return x += y; }
    friend constexpr Color operator-(Color x, const Color& y) { return x -= y; }
    friend constexpr Color operator*(Color x, float s) { return x *= s; }
    friend constexpr Color operator*(float s, Color x) { return x *= s; }
    friend constexpr bool operator==(const Color&, const Color&) = default;
};

// 32-bit ARGB from 0..255 channels (values are masked to 8 bits).
constexpr uint32_t ColorArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}
constexpr uint32_t ColorXrgb(uint32_t r, uint32_t g, uint32_t b) {
    return ColorArgb(0xFF, r, g, b);
}

// The screen rectangle and depth range a projection maps onto.
struct Viewport {
    uint32_t X = 0, Y = 0, Width = 0, Height = 0;
    float MinZ = 0, MaxZ = 1;
};

// ---- 2D vectors
float Vec2Length(const Vector2& v);
constexpr float Vec2LengthSq(const Vector2& v) {
    return v.x * v.x + v.y * v.y;
}
constexpr float Vec2Dot(const Vector2& a, const Vector2& b) {
    return a.x * b.x + a.y * b.y;
}
// z of the 3D cross product: > 0 when b lies counter-clockwise of a.
constexpr float Vec2CCW(const Vector2& a, const Vector2& b) {
    return a.x * b.y - a.y * b.x;
}
Vector2 Vec2Normalize(const Vector2& v);
constexpr Vector2 Vec2Lerp(const Vector2& a, const Vector2& b, float s) {
    return a + (b - a) * s;
}
Vector2 Vec2TransformCoord(const Vector2& v, const Matrix& m);
Vector2 Vec2TransformNormal(const Vector2& v, const Matrix& m);

// ---- 3D vectors
float Vec3Length(const Vector3& v);
constexpr float Vec3LengthSq(const Vector3& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}
constexpr float Vec3Dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
constexpr Vector3 Vec3Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector stays zero (no division by zero).
Vector3 Vec3Normalize(const Vector3& v);
constexpr Vector3 Vec3Lerp(const Vector3& a, const Vector3& b, float s) {
    return a + (b - a) * s;
}
constexpr Vector3 Vec3Add(const Vector3& a, const Vector3& b) {
    return a + b;
}
constexpr Vector3 Vec3Subtract(const Vector3& a, const Vector3& b) {
    return a - b;
}
constexpr Vector3 Vec3Scale(const Vector3& v, float s) {
    return v * s;
}
constexpr Vector3 Vec3Minimize(const Vector3& a, const Vector3& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
constexpr Vector3 Vec3Maximize(const Vector3& a, const Vector3& b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}
// a + f (b - a) + g (c - a).
Vector3 Vec3BaryCentric(const Vector3& a, const Vector3& b, const Vector3& c, float f, float g);
// (x, y, z, 1) x M, w kept.
inline Vector4 Vec3Transform(const Vector3& v, const Matrix& m) {
    return {v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41, v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42,
            v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43, v.x * m._14 + v.y * m._24 + v.z * m._34 + m._44};
}
// (x, y, z, 1) x M, divided by the resulting w. Kept inline: the physics and the frame trees transform
// thousands of points a frame. An affine matrix gives w = 1 exactly, and dividing by 1 changes nothing.
inline Vector3 Vec3TransformCoord(const Vector3& v, const Matrix& m) {
    const Vector4 r = Vec3Transform(v, m);
    if (r.w == 1.0f) return {r.x, r.y, r.z};
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}
// (x, y, z, 0) x M: rotation and scale only.
Vector3 Vec3TransformNormal(const Vector3& v, const Matrix& m);
// Object space to screen: x, y in pixels of the viewport, z in MinZ..MaxZ.
Vector3 Vec3Project(const Vector3& v, const Viewport& viewport, const Matrix& projection, const Matrix& view,
                    const Matrix& world);
// Screen (pixels, depth) back to object space.
Vector3 Vec3Unproject(const Vector3& v, const Viewport& viewport, const Matrix& projection,
                      const Matrix& view, const Matrix& world);

// ---- 4D vectors
float Vec4Length(const Vector4& v);
constexpr float Vec4Dot(const Vector4& a, const Vector4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
Vector4 Vec4Normalize(const Vector4& v);
constexpr Vector4 Vec4Lerp(const Vector4& a, const Vector4& b, float s) {
    return a + (b - a) * s;
}
Vector4 Vec4Transform(const Vector4& v, const Matrix& m);

// ---- matrices
Matrix MatrixIdentity();
// Compared entry by entry, without building an identity to compare with: frame trees ask it per frame.
inline bool MatrixIsIdentity(const Matrix& m) {
    return m._11 == 1.0f && m._12 == 0.0f && m._13 == 0.0f && m._14 == 0.0f && m._21 == 0.0f && m._22 == 1.0f &&
           m._23 == 0.0f && m._24 == 0.0f && m._31 == 0.0f && m._32 == 0.0f && m._33 == 1.0f && m._34 == 0.0f &&
           m._41 == 0.0f && m._42 == 0.0f && m._43 == 0.0f && m._44 == 1.0f;
}
// a x b: the transform a followed by b.
Matrix MatrixMultiply(const Matrix& a, const Matrix& b);
Matrix MatrixMultiplyTranspose(const Matrix& a, const Matrix& b);
Matrix MatrixTranspose(const Matrix& m);
float MatrixDeterminant(const Matrix& m);
// False for a singular matrix, leaving out untouched; determinant may be null.
bool MatrixInverse(Matrix* out, float* determinant, const Matrix& m);
// The inverse, or the identity when m is singular.
Matrix MatrixInverse(const Matrix& m);
Matrix MatrixTranslation(float x, float y, float z);
Matrix MatrixScaling(float x, float y, float z);
Matrix MatrixRotationX(float angle);
Matrix MatrixRotationY(float angle);
Matrix MatrixRotationZ(float angle);
// The axis is normalised first; a positive angle turns clockwise looking along the axis (left-handed).
Matrix MatrixRotationAxis(const Vector3& axis, float angle);
Matrix MatrixRotationQuaternion(const Quaternion& q);
// Roll about z, then pitch about x, then yaw about y.
Matrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll);
Matrix MatrixLookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up);
Matrix MatrixLookAtRH(const Vector3& eye, const Vector3& at, const Vector3& up);
Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
Matrix MatrixPerspectiveLH(float width, float height, float zNear, float zFar);
Matrix MatrixOrthoLH(float width, float height, float zNear, float zFar);
Matrix MatrixOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar);
// Mirror in the plane (normalised first).
Matrix MatrixReflect(const Plane& plane);
// Flattens geometry onto the plane as seen from the light (w = 0: directional, w = 1: point).
Matrix MatrixShadow(const Vector4& light, const Plane& plane);
// scaling x rotation about centre x translation, in the plane z = 0 (centre may be null: origin).
Matrix MatrixAffineTransformation2D(float scaling, const Vector2* rotationCenter, float rotation,
                                    const Vector2* translation);
Matrix MatrixAffineTransformation(float scaling, const Vector3* rotationCenter, const Quaternion* rotation,
                                  const Vector3* translation);
// Splits into scale, rotation and translation; false when a scale is 0.
bool MatrixDecompose(Vector3* scale, Quaternion* rotation, Vector3* translation, const Matrix& m);

// ---- quaternions
constexpr Quaternion QuaternionIdentity() {
    return {0, 0, 0, 1};
}
constexpr float QuaternionDot(const Quaternion& a, const Quaternion& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
float QuaternionLength(const Quaternion& q);
Quaternion QuaternionNormalize(const Quaternion& q);
constexpr Quaternion QuaternionConjugate(const Quaternion& q) {
    return {-q.x, -q.y, -q.z, q.w};
}
Quaternion QuaternionInverse(const Quaternion& q);
// The rotation a followed by b.
Quaternion QuaternionMultiply(const Quaternion& a, const Quaternion& b);
Quaternion QuaternionRotationAxis(const Vector3& axis, float angle);
Quaternion QuaternionRotationMatrix(const Matrix& m);
Quaternion QuaternionRotationYawPitchRoll(float yaw, float pitch, float roll);
// Along the shorter arc.
Quaternion QuaternionSlerp(const Quaternion& a, const Quaternion& b, float t);

// ---- planes
constexpr float PlaneDot(const Plane& p, const Vector4& v) {
    return p.a * v.x + p.b * v.y + p.c * v.z + p.d * v.w;
}
constexpr float PlaneDotCoord(const Plane& p, const Vector3& v) {
    return p.a * v.x + p.b * v.y + p.c * v.z + p.d;
}
constexpr float PlaneDotNormal(const Plane& p, const Vector3& v) {
    return p.a * v.x + p.b * v.y + p.c * v.z;
}
// Normal = normalise((b - a) x (c - a)).
Plane PlaneFromPoints(const Vector3& a, const Vector3& b, const Vector3& c);
constexpr Plane PlaneFromPointNormal(const Vector3& point, const Vector3& normal) {
    return {normal.x, normal.y, normal.z, -Vec3Dot(point, normal)};
}
// Scales all four so the normal has length 1; a zero normal gives a zero plane.
Plane PlaneNormalize(const Plane& p);
constexpr Plane PlaneScale(const Plane& p, float s) {
    return {p.a * s, p.b * s, p.c * s, p.d * s};
}
// Where the line through a and b crosses the plane (not limited to the segment); false when parallel.
bool PlaneIntersectLine(Vector3* out, const Plane& p, const Vector3& a, const Vector3& b);
// (a, b, c, d) x M: M must be the inverse transpose of the transform applied to the points.
Plane PlaneTransform(const Plane& p, const Matrix& m);

// ---- colours
constexpr Color ColorLerp(const Color& a, const Color& b, float s) {
    return a + (b - a) * s;
}
constexpr Color ColorModulate(const Color& a, const Color& b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}
constexpr Color ColorScale(const Color& c, float s) {
    return c * s;
}
constexpr Color ColorNegative(const Color& c) {
    return {1 - c.r, 1 - c.g, 1 - c.b, c.a};
}
// Towards grey (0) or beyond the colour (> 1); alpha kept.
Color ColorAdjustSaturation(const Color& c, float s);
Color ColorAdjustContrast(const Color& c, float s);

} // namespace plat::dx
