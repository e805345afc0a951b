// The gun mount's drawing, its hit marks and its damage holes.
#include <cmath>

#include "common/engine/cGameCamera.h"
#include "common/engine/gameModelLod.h"
#include "common/gunnery/cUnitWeapon.h"

namespace dx = plat::dx;

void cUnitWeapon::Render(plat::gfx::Device* device, int level, float squaredDistance, bool opaque,
                         bool fullShading, bool dark) {
    if (hidden || !model) return;
    level = drawLevel(level, squaredDistance, dark);
    model->Render(device, level, false, opaque, true, !dark, fullShading, dark);
}

void cUnitWeapon::RenderLod(plat::gfx::Device* device, int level, bool opaque) {
    if (hidden || !model) return;
    model->RenderLod(device, level, false, opaque, true);
}

// The hit point is moved into the mount's own frame through inverseMountMatrix before the model
// records the hole. A missing model, or a kind of 4 or more, leaves the call with no effect, and
// the direction and the last two arguments are not read.
void cUnitWeapon::addHole(const dx::Vector3& point, const dx::Vector3&, float size, std::uint8_t kind, bool,
                          int) {
    if (!model || kind >= 4) return;
    model->AddHole(dx::Vec3TransformCoord(point, inverseMountMatrix), size, kind);
}

// Builds the frame a mark is stored in. The turret frame is a turn about Y by traverse placed at
// the mount's position. On a valid barrel, that barrel's negated elevation about X and its offset
// are put ahead of the turret frame in the product. An off-barrel request, or a barrel number
// outside barrels, gets the turret frame alone.
dx::Matrix cUnitWeapon::markFrame(bool onBarrel, int barrel) const {
    const dx::Matrix turret =
        dx::MatrixRotationY(traverse) * dx::MatrixTranslation(position[0], position[1], position[2]);
    if (!onBarrel || barrel < 0 || std::size_t(barrel) >= barrels.size()) return turret;
    const cUnitBarrel& b = barrels[std::size_t(barrel)];
    return dx::MatrixRotationX(-b.elevation) * dx::MatrixTranslation(b.position[0], b.position[1], b.position[2]) *
           turret;
}

void cUnitWeapon::addHitMark(const dx::Vector3& point, const dx::Vector3& direction,
                             const dx::Vector3& normal, std::int32_t firingShip, std::int32_t shellType,
                             bool burst, bool passed, bool room, bool armour, float damageValue, float size,
                             float value, bool onBarrel, int barrel) {
    const dx::Matrix frame = markFrame(onBarrel, barrel);
    // The inverse takes the world hit into the chosen frame, so the mark keeps its place on the
    // turret or barrel as they traverse and elevate.
    const dx::Matrix into = dx::MatrixInverse(frame);
    const dx::Vector3 p = dx::Vec3TransformCoord(point, into);
    const dx::Vector3 d = dx::Vec3TransformNormal(direction, into);
    const dx::Vector3 n = dx::Vec3TransformNormal(normal, into);

    cUnitHitMark mark;
    mark.point[0] = p.x, mark.point[1] = p.y, mark.point[2] = p.z;
    // The direction is kept as a pitch and a yaw. For d = (1, 0, 0), pitch is atan2(0, 1) = 0 and
    // yaw is atan2(1, 0) = pi/2. For a straight-down d = (0, -1, 0), pitch is atan2(1, 0) = pi/2.
    mark.direction[0] = std::atan2(-d.y, std::hypot(d.x, d.z));
    mark.direction[1] = std::atan2(d.x, d.z);
    mark.direction[2] = 0.0f;
    mark.normal[0] = std::atan2(n.y, std::hypot(n.x, n.z));
    mark.normal[1] = std::atan2(-n.x, n.z);
    mark.armourStruck = armour, mark.wentThrough = passed, mark.burst = burst, mark.room = room;
    mark.firingShip = firingShip;
    mark.shellType = shellType;
    mark.damage = damageValue;
    mark.size = size;
    mark.speed = value;
    mark.first = onBarrel ? 1 : 0;
    mark.second = onBarrel ? barrel : -1;
    // Unlike markFrame, which falls back to the turret, at() throws std::out_of_range for an
    // on-barrel mark with a barrel number outside barrels.
    mark.frame = onBarrel ? barrels.at(std::size_t(barrel)).parts[0] : turretParts[0];

    // A mark is dropped if an existing one has the same four flags and the same barrel, and lies
    // within 0.5 of it (squared 0.25). For example, one at (0, 0, 0) blocks a new one at (0.3,
    // 0.3, 0), because 0.18 < 0.25.
    for (const cUnitHitMark& m : hitMarks) {
        if (m.armourStruck != mark.armourStruck || m.wentThrough != mark.wentThrough ||
            m.burst != mark.burst || m.room != mark.room || m.first != mark.first || m.second != mark.second)
            continue;
        const float ex = m.point[0] - p.x, ey = m.point[1] - p.y, ez = m.point[2] - p.z;
        if (ex * ex + ey * ey + ez * ez < 0.25f) return;
    }
    hitMarks.push_back(mark);
    // A mark that went through is kept in both lists.
    if (passed) holeMarks.push_back(mark);
}
