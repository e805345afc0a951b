// Vectors, matrices, quaternions, planes and colours: the functions too large to inline.
#include "platform/dx/DxMath.h"

#include <algorithm>
#include <cmath>

namespace plat::dx {

// ---- operators

Matrix operator*(const Matrix& a, const Matrix& b) {
    // Each operand read once into registers and the sums written out: the frame trees multiply thousands of
    // matrices a frame, and in the sanitized build every indexed load of a member was checked four times
    // over. The sums are added in the same order as before, so the products are the same to the bit.
    const float a11 = a._11, a12 = a._12, a13 = a._13, a14 = a._14, a21 = a._21, a22 = a._22, a23 = a._23,
                a24 = a._24, a31 = a._31, a32 = a._32, a33 = a._33, a34 = a._34, a41 = a._41, a42 = a._42,
                a43 = a._43, a44 = a._44;
    const float b11 = b._11, b12 = b._12, b13 = b._13, b14 = b._14, b21 = b._21, b22 = b._22, b23 = b._23,
                b24 = b._24, b31 = b._31, b32 = b._32, b33 = b._33, b34 = b._34, b41 = b._41, b42 = b._42,
                b43 = b._43, b44 = b._44;
    // Row i of the result is row i of a times b. With the row vectors used throughout, v*a*b
    // applies a first and then b.
    return Matrix(a11 * b11 + a12 * b21 + a13 * b31 + a14 * b41, a11 * b12 + a12 * b22 + a13 * b32 + a14 * b42,
                  a11 * b13 + a12 * b23 + a13 * b33 + a14 * b43, a11 * b14 + a12 * b24 + a13 * b34 + a14 * b44,
                  a21 * b11 + a22 * b21 + a23 * b31 + a24 * b41, a21 * b12 + a22 * b22 + a23 * b32 + a24 * b42,
                  a21 * b13 + a22 * b23 + a23 * b33 + a24 * b43, a21 * b14 + a22 * b24 + a23 * b34 + a24 * b44,
                  a31 * b11 + a32 * b21 + a33 * b31 + a34 * b41, a31 * b12 + a32 * b22 + a33 * b32 + a34 * b42,
                  a31 * b13 + a32 * b23 + a33 * b33 + a34 * b43, a31 * b14 + a32 * b24 + a33 * b34 + a34 * b44,
                  a41 * b11 + a42 * b21 + a43 * b31 + a44 * b41, a41 * b12 + a42 * b22 + a43 * b32 + a44 * b42,
                  a41 * b13 + a42 * b23 + a43 * b33 + a44 * b43, a41 * b14 + a42 * b24 + a43 * b34 + a44 * b44);
}

Matrix& Matrix::operator*=(const Matrix& b) {
    // Assigns the product, so m *= b appends b after m's transform.
    return *this = *this * b;
}

Matrix& Matrix::operator+=(const Matrix& b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] += b.m[i][j];
    return *this;
}

Matrix& Matrix::operator-=(const Matrix& b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] -= b.m[i][j];
    return *this;
}

Matrix& Matrix::operator*=(float s) {
    for (auto& row : m)
        for (float& v : row)
            v *= s;
    return *this;
}

Quaternion& Quaternion::operator*=(const Quaternion& q) {
    return *this = QuaternionMultiply(*this, q);
}

// Each channel is clamped to 0..1, scaled to 0..255 and rounded, so 0.5 becomes 128 (127.5 + 0.5).
// ColorArgb receives them in a, r, g, b order.
uint32_t Color::argb() const {
    auto channel = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return ColorArgb(channel(a), channel(r), channel(g), channel(b));
}

// ---- 2D vectors

float Vec2Length(const Vector2& v) {
    return std::sqrt(Vec2LengthSq(v));
}

Vector2 Vec2Normalize(const Vector2& v) {
    float l = Vec2Length(v);
    // A zero-length vector comes back as the zero vector instead of being divided by zero.
    return l > 0 ? v / l : Vector2();
}

Vector2 Vec2TransformCoord(const Vector2& v, const Matrix& m) {
    // v is treated as the point (x, y, 0, 1) times m, and the result is divided by the resulting
    // w. This makes projective matrices give their projected point.
    float w = v.x * m._14 + v.y * m._24 + m._44;
    return {(v.x * m._11 + v.y * m._21 + m._41) / w, (v.x * m._12 + v.y * m._22 + m._42) / w};
}

Vector2 Vec2TransformNormal(const Vector2& v, const Matrix& m) {
    // A direction has no translation, so only the upper-left 2x2 of m is used.
    return {v.x * m._11 + v.y * m._21, v.x * m._12 + v.y * m._22};
}

// ---- 3D vectors

float Vec3Length(const Vector3& v) {
    return std::sqrt(Vec3LengthSq(v));
}

Vector3 Vec3Normalize(const Vector3& v) {
    float l = Vec3Length(v);
    return l > 0 ? v / l : Vector3();
}

Vector3 Vec3BaryCentric(const Vector3& a, const Vector3& b, const Vector3& c, float f, float g) {
    // f = g = 0 gives a, f = 1 with g = 0 gives b, and g = 1 with f = 0 gives c.
    return a + (b - a) * f + (c - a) * g;
}

Vector3 Vec3TransformNormal(const Vector3& v, const Matrix& m) {
    // Only the upper 3x3 of m is applied, so the translation row has no effect.
    return {v.x * m._11 + v.y * m._21 + v.z * m._31, v.x * m._12 + v.y * m._22 + v.z * m._32,
            v.x * m._13 + v.y * m._23 + v.z * m._33};
}

Vector3 Vec3Project(const Vector3& v, const Viewport& vp, const Matrix& projection, const Matrix& view,
                    const Matrix& world) {
    // The combined matrix is built in world, view, projection order for row vectors, and
    // Vec3TransformCoord divides by w. Normalised x of -1..1 maps to X..X+Width, y is flipped
    // because screen y grows downward, and z of 0..1 maps to MinZ..MaxZ. Example: c.x = 0 with X =
    // 0 and Width = 800 gives 400.
    Vector3 c = Vec3TransformCoord(v, world * view * projection);
    return {float(vp.X) + (1.0f + c.x) * float(vp.Width) * 0.5f,
            float(vp.Y) + (1.0f - c.y) * float(vp.Height) * 0.5f, vp.MinZ + c.z * (vp.MaxZ - vp.MinZ)};
}

Vector3 Vec3Unproject(const Vector3& v, const Viewport& vp, const Matrix& projection, const Matrix& view,
                      const Matrix& world) {
    // Undoes Vec3Project: the screen point is turned back into normalised coordinates and sent
    // through the inverse of the combined matrix. If that matrix is singular, MatrixInverse
    // returns identity and the normalised point comes back unchanged.
    Matrix inv = MatrixInverse(world * view * projection);
    Vector3 c{(v.x - float(vp.X)) * 2.0f / float(vp.Width) - 1.0f,
              1.0f - (v.y - float(vp.Y)) * 2.0f / float(vp.Height), (v.z - vp.MinZ) / (vp.MaxZ - vp.MinZ)};
    return Vec3TransformCoord(c, inv);
}

// ---- 4D vectors

float Vec4Length(const Vector4& v) {
    return std::sqrt(Vec4Dot(v, v));
}

Vector4 Vec4Normalize(const Vector4& v) {
    float l = Vec4Length(v);
    return l > 0 ? v / l : Vector4();
}

Vector4 Vec4Transform(const Vector4& v, const Matrix& m) {
    // The full four-component row vector times m, with no division by w.
    return {v.x * m._11 + v.y * m._21 + v.z * m._31 + v.w * m._41,
            v.x * m._12 + v.y * m._22 + v.z * m._32 + v.w * m._42,
            v.x * m._13 + v.y * m._23 + v.z * m._33 + v.w * m._43,
            v.x * m._14 + v.y * m._24 + v.z * m._34 + v.w * m._44};
}

// ---- matrices

Matrix MatrixIdentity() {
    return Matrix();
}

Matrix MatrixMultiply(const Matrix& a, const Matrix& b) {
    return a * b;
}

Matrix MatrixMultiplyTranspose(const Matrix& a, const Matrix& b) {
    // The transpose of the product a*b.
    return MatrixTranspose(a * b);
}

Matrix MatrixTranspose(const Matrix& m) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m.m[j][i];
    return r;
}

namespace {

// Cofactor expansion in double precision: the matrices here are small and precision beats speed.
struct Inverse4 {
    // inv holds the adjugate in the same element order as Matrix::data(), and det is the
    // determinant. The inverse is inv divided by det, a step left to the callers.
    double inv[16];
    double det;
};

// The 16 floats are copied in data() order into doubles. Each o[i] is a signed 3x3 minor, placed
// so that o is already transposed.
Inverse4 invert(const Matrix& mat) {
    double a[16];
    for (int i = 0; i < 16; ++i)
        a[i] = mat.data()[i];
    Inverse4 r;
    double* o = r.inv;
    o[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    o[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    o[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    o[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    o[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    o[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    o[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    o[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    o[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    o[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    o[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    o[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    o[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    o[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    o[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    o[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // The determinant comes from expanding along the first row with the cofactors already in o[0],
    // o[4], o[8] and o[12].
    r.det = a[0] * o[0] + a[1] * o[4] + a[2] * o[8] + a[3] * o[12];
    return r;
}

} // namespace

float MatrixDeterminant(const Matrix& m) {
    return float(invert(m).det);
}

// The determinant is reported even when inversion fails. A zero or non-finite determinant returns
// false and leaves *out unwritten. out must not be null, because it is written on success.
bool MatrixInverse(Matrix* out, float* determinant, const Matrix& m) {
    Inverse4 r = invert(m);
    if (determinant) *determinant = float(r.det);
    if (r.det == 0.0 || !std::isfinite(r.det)) return false;
    double k = 1.0 / r.det;
    for (int i = 0; i < 16; ++i)
        out->data()[i] = float(r.inv[i] * k);
    return true;
}

Matrix MatrixInverse(const Matrix& m) {
    Matrix r;
    // A singular matrix yields identity, not an error. To tell that case apart, use the
    // three-argument form.
    if (!MatrixInverse(&r, nullptr, m)) return Matrix();
    return r;
}

Matrix MatrixTranslation(float x, float y, float z) {
    Matrix r;
    // With row vectors, translation sits in the fourth row.
    r._41 = x;
    r._42 = y;
    r._43 = z;
    return r;
}

Matrix MatrixScaling(float x, float y, float z) {
    Matrix r;
    r._11 = x;
    r._22 = y;
    r._33 = z;
    return r;
}

Matrix MatrixRotationX(float angle) {
    // With row vectors, the point (0, 1, 0) rotates to (0, cos, sin). The Y and Z rotations below
    // follow the same layout for their own axes.
    float c = std::cos(angle), s = std::sin(angle);
    Matrix r;
    r._22 = c;
    r._23 = s;
    r._32 = -s;
    r._33 = c;
    return r;
}

Matrix MatrixRotationY(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    Matrix r;
    r._11 = c;
    r._13 = -s;
    r._31 = s;
    r._33 = c;
    return r;
}

Matrix MatrixRotationZ(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    Matrix r;
    r._11 = c;
    r._12 = s;
    r._21 = -s;
    r._22 = c;
    return r;
}

Matrix MatrixRotationAxis(const Vector3& axis, float angle) {
    // The axis is normalised first, so its length does not scale the result. Axis (0, 0, 1) gives
    // exactly MatrixRotationZ: _11 = c, _12 = s, _21 = -s.
    Vector3 v = Vec3Normalize(axis);
    float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    Matrix r;
    r._11 = t * v.x * v.x + c;
    r._12 = t * v.x * v.y + s * v.z;
    r._13 = t * v.x * v.z - s * v.y;
    r._21 = t * v.x * v.y - s * v.z;
    r._22 = t * v.y * v.y + c;
    r._23 = t * v.y * v.z + s * v.x;
    r._31 = t * v.x * v.z + s * v.y;
    r._32 = t * v.y * v.z - s * v.x;
    r._33 = t * v.z * v.z + c;
    return r;
}

Matrix MatrixRotationQuaternion(const Quaternion& q) {
    Matrix r;
    // The quaternion is not normalised here. A unit quaternion gives a pure rotation, and any
    // other length gives a scaled or skewed 3x3.
    r._11 = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    r._12 = 2.0f * (q.x * q.y + q.z * q.w);
    r._13 = 2.0f * (q.x * q.z - q.y * q.w);
    r._21 = 2.0f * (q.x * q.y - q.z * q.w);
    r._22 = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    r._23 = 2.0f * (q.y * q.z + q.x * q.w);
    r._31 = 2.0f * (q.x * q.z + q.y * q.w);
    r._32 = 2.0f * (q.y * q.z - q.x * q.w);
    r._33 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    return r;
}

Matrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll) {
    // Row-vector order applies roll about Z first, then pitch about X, then yaw about Y.
    return MatrixRotationZ(roll) * MatrixRotationX(pitch) * MatrixRotationY(yaw);
}

namespace {

Matrix viewFromAxes(const Vector3& eye, const Vector3& zAxis, const Vector3& up) {
    // zAxis must already be unit length. xAxis is normalised, and yAxis is unit because the two
    // are orthonormal. If up is parallel to zAxis, xAxis comes out zero. The axes fill the columns
    // and the last row holds the eye's negated projections, so the eye maps to the origin.
    Vector3 xAxis = Vec3Normalize(Vec3Cross(up, zAxis));
    Vector3 yAxis = Vec3Cross(zAxis, xAxis);
    return Matrix(xAxis.x, yAxis.x, zAxis.x, 0, xAxis.y, yAxis.y, zAxis.y, 0, xAxis.z, yAxis.z, zAxis.z, 0,
                  -Vec3Dot(xAxis, eye), -Vec3Dot(yAxis, eye), -Vec3Dot(zAxis, eye), 1);
}

} // namespace

Matrix MatrixLookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up) {
    // The left-handed view looks along +z toward at. The right-handed one points z from at back to
    // the eye.
    return viewFromAxes(eye, Vec3Normalize(at - eye), up);
}

Matrix MatrixLookAtRH(const Vector3& eye, const Vector3& at, const Vector3& up) {
    return viewFromAxes(eye, Vec3Normalize(eye - at), up);
}

Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar) {
    // The third column copies view z into w. After the divide, depth maps zNear to 0 and zFar to
    // 1. Example: near 1 and far 101 give q = 1.01, so depth is 0 at z = 1 and (101*1.01 -
    // 1.01)/101 = 1 at z = 101.
    float yScale = 1.0f / std::tan(fovY * 0.5f);
    float q = zFar / (zFar - zNear);
    return Matrix(yScale / aspect, 0, 0, 0, 0, yScale, 0, 0, 0, 0, q, 1, 0, 0, -zNear * q, 0);
}

Matrix MatrixPerspectiveLH(float width, float height, float zNear, float zFar) {
    float q = zFar / (zFar - zNear);
    // width and height are the size of the view volume at the near plane, instead of a field of
    // view.
    return Matrix(2 * zNear / width, 0, 0, 0, 0, 2 * zNear / height, 0, 0, 0, 0, q, 1, 0, 0, -zNear * q, 0);
}

Matrix MatrixOrthoLH(float width, float height, float zNear, float zFar) {
    // The projection is centred and has no divide. Depth is linear, (z - zNear)/(zFar - zNear), so
    // zNear maps to 0 and zFar to 1.
    return Matrix(2 / width, 0, 0, 0, 0, 2 / height, 0, 0, 0, 0, 1 / (zFar - zNear), 0, 0, 0,
                  zNear / (zNear - zFar), 1);
}

Matrix MatrixOrthoOffCenterLH(float l, float r, float b, float t, float zNear, float zFar) {
    // The volume may sit off-centre. x = l maps to -1 and x = r to 1, since 2l/(r-l) + (l+r)/(l-r)
    // = -1. The same holds for y from b to t, and depth is as in MatrixOrthoLH.
    return Matrix(2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 1 / (zFar - zNear), 0, (l + r) / (l - r),
                  (t + b) / (b - t), zNear / (zNear - zFar), 1);
}

Matrix MatrixReflect(const Plane& plane) {
    // The plane is normalised, and then the first three columns get identity minus 2*n*n^T over
    // (a, b, c, d). The fourth column stays (0, 0, 0, 1). A point p therefore maps to p - 2*(n·p +
    // d)*n.
    Plane p = PlaneNormalize(plane);
    float n[4] = {p.a, p.b, p.c, p.d};
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = (i == j ? 1.0f : 0.0f) - 2.0f * n[i] * n[j];
    return r;
}

Matrix MatrixShadow(const Vector4& light, const Plane& plane) {
    Plane p = PlaneNormalize(plane);
    float n[4] = {p.a, p.b, p.c, p.d};
    float l[4] = {light.x, light.y, light.z, light.w};
    // The result is dot*I - n^T*light, which flattens geometry onto the plane along lines from the
    // light. A light w of 0 acts as a direction at infinity.
    float dot = PlaneDot(p, light);
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = (i == j ? dot : 0.0f) - n[i] * l[j];
    return r;
}

Matrix MatrixAffineTransformation2D(float scaling, const Vector2* rotationCenter, float rotation,
                                    const Vector2* translation) {
    // With row vectors, the steps run in this order: scale, move the rotation centre to the
    // origin, rotate, move it back, translate. Each null pointer skips its steps, and a null
    // centre rotates about the origin.
    Matrix r = MatrixScaling(scaling, scaling, 1);
    if (rotationCenter) r *= MatrixTranslation(-rotationCenter->x, -rotationCenter->y, 0);
    r *= MatrixRotationZ(rotation);
    if (rotationCenter) r *= MatrixTranslation(rotationCenter->x, rotationCenter->y, 0);
    if (translation) r *= MatrixTranslation(translation->x, translation->y, 0);
    return r;
}

Matrix MatrixAffineTransformation(float scaling, const Vector3* rotationCenter, const Quaternion* rotation,
                                  const Vector3* translation) {
    Matrix r = MatrixScaling(scaling, scaling, scaling);
    if (rotationCenter) r *= MatrixTranslation(-rotationCenter->x, -rotationCenter->y, -rotationCenter->z);
    if (rotation) r *= MatrixRotationQuaternion(*rotation);
    if (rotationCenter) r *= MatrixTranslation(rotationCenter->x, rotationCenter->y, rotationCenter->z);
    if (translation) r *= MatrixTranslation(translation->x, translation->y, translation->z);
    return r;
}

bool MatrixDecompose(Vector3* scale, Quaternion* rotation, Vector3* translation, const Matrix& m) {
    Vector3 rows[3] = {{m._11, m._12, m._13}, {m._21, m._22, m._23}, {m._31, m._32, m._33}};
    // Scale is the length of each of the first three rows, and translation is the fourth row. Both
    // are written before the zero-scale test, so they are filled even when false is returned and
    // rotation is left unwritten.
    Vector3 s{Vec3Length(rows[0]), Vec3Length(rows[1]), Vec3Length(rows[2])};
    if (translation) *translation = {m._41, m._42, m._43};
    if (scale) *scale = s;
    if (s.x == 0 || s.y == 0 || s.z == 0) return false;
    if (rotation) {
        Matrix r;
        for (int i = 0; i < 3; ++i) {
            // Dividing each row by its own scale leaves the rotation part for
            // QuaternionRotationMatrix, which reads only the upper 3x3.
            Vector3 v = rows[i] / (&s.x)[i];
            r.m[i][0] = v.x;
            r.m[i][1] = v.y;
            r.m[i][2] = v.z;
        }
        *rotation = QuaternionRotationMatrix(r);
    }
    return true;
}

// ---- quaternions

float QuaternionLength(const Quaternion& q) {
    return std::sqrt(QuaternionDot(q, q));
}

Quaternion QuaternionNormalize(const Quaternion& q) {
    float l = QuaternionLength(q);
    // The zero quaternion stays all zeros rather than becoming identity.
    return l > 0 ? q * (1.0f / l) : Quaternion(0, 0, 0, 0);
}

Quaternion QuaternionInverse(const Quaternion& q) {
    float n = QuaternionDot(q, q);
    // The inverse is the conjugate over the squared norm. For a unit quaternion that is just the
    // conjugate, and a zero quaternion gives all zeros.
    return n > 0 ? QuaternionConjugate(q) * (1.0f / n) : Quaternion(0, 0, 0, 0);
}

Quaternion QuaternionMultiply(const Quaternion& a, const Quaternion& b) {
    // Hamilton product b a: applying a first, then b.
    return {b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y, b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
            b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w, b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z};
}

Quaternion QuaternionRotationAxis(const Vector3& axis, float angle) {
    Vector3 v = Vec3Normalize(axis);
    float s = std::sin(angle * 0.5f);
    // Uses the half angle: a rotation of pi about (0, 0, 1) gives (0, 0, 1, 0).
    return {v.x * s, v.y * s, v.z * s, std::cos(angle * 0.5f)};
}

Quaternion QuaternionRotationMatrix(const Matrix& m) {
    float trace = m._11 + m._22 + m._33;
    Quaternion q;
    // Each branch divides by s, which is four times the largest of |w|, |x|, |y| and |z|, so the
    // divisor is never small. The upper 3x3 must be a pure rotation in the row-vector layout used
    // here.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2.0f; // 4 w
        q.w = 0.25f * s;
        q.x = (m._23 - m._32) / s;
        q.y = (m._31 - m._13) / s;
        q.z = (m._12 - m._21) / s;
    } else if (m._11 >= m._22 && m._11 >= m._33) {
        float s = std::sqrt(1.0f + m._11 - m._22 - m._33) * 2.0f; // 4 x
        q.x = 0.25f * s;
        q.y = (m._12 + m._21) / s;
        q.z = (m._13 + m._31) / s;
        q.w = (m._23 - m._32) / s;
    } else if (m._22 >= m._33) {
        float s = std::sqrt(1.0f + m._22 - m._11 - m._33) * 2.0f; // 4 y
        q.y = 0.25f * s;
        q.x = (m._12 + m._21) / s;
        q.z = (m._23 + m._32) / s;
        q.w = (m._31 - m._13) / s;
    } else {
        float s = std::sqrt(1.0f + m._33 - m._11 - m._22) * 2.0f; // 4 z
        q.z = 0.25f * s;
        q.x = (m._13 + m._31) / s;
        q.y = (m._23 + m._32) / s;
        q.w = (m._12 - m._21) / s;
    }
    return q;
}

Quaternion QuaternionRotationYawPitchRoll(float yaw, float pitch, float roll) {
    // Products build up in the same order as MatrixRotationYawPitchRoll, because
    // QuaternionMultiply applies its first argument first: roll, then pitch, then yaw.
    Quaternion r = QuaternionRotationAxis({0, 0, 1}, roll);
    r = QuaternionMultiply(r, QuaternionRotationAxis({1, 0, 0}, pitch));
    return QuaternionMultiply(r, QuaternionRotationAxis({0, 1, 0}, yaw));
}

Quaternion QuaternionSlerp(const Quaternion& a, const Quaternion& b, float t) {
    float dot = QuaternionDot(a, b);
    float sign = 1.0f;
    // q and -q give the same rotation, so a negative dot flips b to take the shorter arc. t = 0
    // gives a and t = 1 gives b (or -b). The linear branch is not renormalised.
    if (dot < 0) {
        sign = -1.0f;
        dot = -dot;
    }
    float ka = 1.0f - t, kb = t;
    // Nearly parallel: the sine below vanishes, so interpolate linearly.
    if (dot < 0.9995f) {
        float theta = std::acos(dot), s = std::sin(theta);
        ka = std::sin(ka * theta) / s;
        kb = std::sin(kb * theta) / s;
    }
    return a * ka + b * (kb * sign);
}

// ---- planes

Plane PlaneFromPoints(const Vector3& a, const Vector3& b, const Vector3& c) {
    // The normal is (b-a)×(c-a), so the winding of the three points decides which side is
    // positive. Collinear points give a zero normal.
    return PlaneFromPointNormal(a, Vec3Normalize(Vec3Cross(b - a, c - a)));
}

Plane PlaneNormalize(const Plane& p) {
    float l = Vec3Length(p.normal());
    // a, b, c and d are all scaled together so the normal becomes unit length. A zero normal gives
    // a default Plane.
    return l > 0 ? PlaneScale(p, 1.0f / l) : Plane();
}

bool PlaneIntersectLine(Vector3* out, const Plane& p, const Vector3& a, const Vector3& b) {
    // Works on the infinite line through a and b, so the hit is not limited to the segment between
    // them. A direction parallel to the plane returns false and leaves *out unwritten.
    Vector3 d = b - a;
    float denom = PlaneDotNormal(p, d);
    if (denom == 0) return false;
    *out = a - d * (PlaneDotCoord(p, a) / denom);
    return true;
}

Plane PlaneTransform(const Plane& p, const Matrix& m) {
    // The plane is treated as the row vector (a, b, c, d) times m. To move a plane by a transform,
    // pass the inverse transpose of that transform.
    Vector4 v = Vec4Transform({p.a, p.b, p.c, p.d}, m);
    return {v.x, v.y, v.z, v.w};
}

// ---- colours

Color ColorAdjustSaturation(const Color& c, float s) {
    // Mixes each channel with a luminance grey. s = 0 gives grey, s = 1 leaves the colour
    // unchanged, and s > 1 pushes further, with no clamping.
    float grey = c.r * 0.2125f + c.g * 0.7154f + c.b * 0.0721f;
    return {grey + s * (c.r - grey), grey + s * (c.g - grey), grey + s * (c.b - grey), c.a};
}

Color ColorAdjustContrast(const Color& c, float s) {
    // Scales each channel's distance from 0.5, so s = 0 gives mid-grey. Alpha is kept and nothing
    // is clamped.
    return {0.5f + s * (c.r - 0.5f), 0.5f + s * (c.g - 0.5f), 0.5f + s * (c.b - 0.5f), c.a};
}

} // namespace plat::dx
