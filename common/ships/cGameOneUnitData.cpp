// The record of one ship in battle and the array of 128.
#include "common/ships/cGameOneUnitData.h"

#include <algorithm>
#include <cmath>

#include "common/engine/cGameCamera.h"
#include "common/sea/cEmtSystem.h"
#include "common/sound/dx_sound.h"

namespace {
constexpr float kPi = 3.1415927f;
}

cGameOneUnitData::cGameOneUnitData()
    : heelTrimMatrix(plat::dx::MatrixIdentity()), worldMatrix(plat::dx::MatrixIdentity()),
      hullMatrix(plat::dx::MatrixIdentity()), inverseWorldMatrix(plat::dx::MatrixIdentity()),
      inverseHullMatrix(plat::dx::MatrixIdentity()) {
    // The slot's own index follows from its place in the array.
    if (this >= gameUnits && this < gameUnits + kMaxUnits) ownIndex = std::int32_t(this - gameUnits);
}

cGameOneUnitData::~cGameOneUnitData() {
    Clear();
}

// The destructor also runs this. The funnel emitters are removed one by one, then any left under
// the ship's index. The held 3D sounds are stopped, and the record ends up inactive.
void cGameOneUnitData::Clear() {
    DeleteDeviceObjects();
    model.reset();
    magazines.clear();
    weapons.clear();
    deviceVisuals.clear();
    flags.clear();
    physics.clear();
    crew.clear();
    // No emitter may read this slot once it is cleared.
    for (cUnitFunnel& f : devices.funnels)
        if (f.emitter != -1) {
            emtSystem.removeEmitter(f.emitter);
            f.emitter = -1;
        }
    if (ownIndex >= 0) emtSystem.removeShipEmitters(ownIndex);
    devices.release();
    tactic.clearOrders();
    for (std::int32_t& handle : soundHandles)
        if (handle != -1) gameSound.sfx_Stop3D(&handle);
    active = 0;
}

void cGameOneUnitData::leaveSquad() {
    tactic.inSquad = 0;
    tactic.outByOrder = 0;
    tactic.positionInSquad = -1;
    squadIndex = -1;
    squadLeader = 0;
}

// Does nothing for an inactive ship or a null shift. The world matrix and its inverse are taken
// from the shifted model.
void cGameOneUnitData::shiftOrigin(const float shift[3]) {
    if (!active || !shift) return;
    if (model) {
        model->shiftOrigin(shift);
        worldMatrix = model->worldMatrix();
        inverseWorldMatrix = plat::dx::MatrixInverse(worldMatrix);
    }
    // The height is the sea's, not the origin's.
    position.x += shift[0];
    position.z += shift[2];
}

void cGameOneUnitData::getCameraTarget(float out[3]) const {
    const plat::dx::Vector3& eye = gameCamera.eye;
    plat::dx::Vector3 d{position.x - eye.x, position.y - eye.y, position.z - eye.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length > 0.0f) d = {d.x / length, d.y / length, d.z / length};
    const float h = physics.heading;
    // k is 1 when the eye looks at the ship level and 0 when it looks straight down.
    const float k = 1.0f - std::fabs(std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z))) * 2.0f / kPi;
    const float a = normalizeAnglePi(std::atan2(d.x, d.z) - h, true);
    // s slides the target along the hull. At a = 0 it is -0.8 halfLength k squared, at |a| = pi/2
    // it is 0, and at |a| = pi it is +0.8 halfLength k squared.
    const float s = (std::fabs(a) * 0.5092958f - 0.8f) * physics.halfLength * k * k;
    // A sinking ship's target drops to y = 0. Otherwise it sits 1.25 hull heights above the ship.
    const float offset = physics.isSinking ? -position.y : 1.25f * physics.height;
    out[0] = position.x + std::sin(h) * s;
    out[1] = position.y + offset;
    out[2] = position.z + std::cos(h) * s;
}

// Returns the first usable contact in list order, not the nearest one. If none qualifies,
// currentTarget comes back unchanged.
std::int32_t cGameOneUnitData::findNextTarget(std::int32_t currentTarget, float range) const {
    const int count = std::clamp<int>(contactCount, 0, kMaxUnits);
    for (int i = 0; i < count; ++i) {
        const cUnitContact& c = contacts[std::size_t(i)];
        if (c.ship < 0 || c.ship >= kMaxUnits || c.ship == currentTarget || c.masked) continue;
        const cGameOneUnitData& other = gameUnits[c.ship];
        if (!other.active || other.physics.isSinking || c.distance > range) continue;
        return c.ship;
    }
    return currentTarget;
}

void matrixToAngles(const plat::dx::Matrix& m, float translation[3], float angles[3], float scale[3]) {
    plat::dx::Vector3 s{1, 1, 1}, t{0, 0, 0};
    plat::dx::Quaternion q{0, 0, 0, 1};
    plat::dx::MatrixDecompose(&s, &q, &t, m);
    translation[0] = t.x;
    translation[1] = t.y;
    translation[2] = t.z;
    scale[0] = s.x;
    scale[1] = s.y;
    scale[2] = s.z;
    // Rounding can put the sine a hair past 1 at a pitch of +-90 degrees.
    angles[0] = std::asin(std::clamp(2.0f * (q.w * q.x - q.y * q.z), -1.0f, 1.0f));
    angles[1] = std::atan2(2.0f * (q.x * q.z + q.y * q.w), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
    angles[2] = std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.x * q.x + q.z * q.z));
}

// A non-finite angle gives 0. In half-open mode pi maps to -pi, and in closed mode it stays pi.
// For example, 4 shifts to 7.1416, whose fmod by 2 pi is 0.8584, and the result is -2.2832.
float normalizeAnglePi(float angle, bool halfOpen) {
    if (!std::isfinite(angle)) return 0.0f;
    const bool inside = halfOpen ? (angle >= -kPi && angle < kPi) : (angle >= -kPi && angle <= kPi);
    if (inside) return angle;
    const float shifted = angle + kPi;
    const float twoPi = 2.0f * kPi;
    if (halfOpen ? (shifted >= 0.0f && shifted < twoPi) : (shifted >= 0.0f && shifted <= twoPi))
        return shifted - kPi;
    float r = std::fmod(shifted, twoPi);
    if (r < 0.0f) r += twoPi;
    // A tiny negative r plus 2 pi can round to exactly 2 pi, which would otherwise return pi in
    // half-open mode.
    if (r >= twoPi) r -= twoPi;
    return r - kPi;
}

float roundToDecimals(float value, int decimals) {
    const float p = std::pow(10.0f, float(decimals));
    const float b = value * p;
    const float f = std::fmod(b, 1.0f);
    if (f == 0.0f) return b / p;
    if (f >= 0.5f || (f >= -0.5f && f < 0.0f)) return std::ceil(b) / p;
    return std::floor(b) / p;
}
