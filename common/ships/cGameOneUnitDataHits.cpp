// The ship's geometric questions: where a segment meets its mounts, device visuals and hull, whether a
// point lies in the widened hull box, whether two hull shapes cross, and holes put on every model.
#include <cfloat>
#include <cmath>
#include <utility>

#include "common/engine/gameModelLod.h"
#include "common/engine/geometryHelpers.h"
#include "common/ships/cGameOneUnitData.h"

namespace dx = plat::dx;

namespace {

// Indices into the ship's three scratch hit lists, which both ray methods share.
constexpr int kMountHits = 0, kVisualHits = 1, kHullHits = 2;
// sortHits compares only the farthest record against this distance.
constexpr float kFarHit = 10000.0f; // m

// Marks the records from first on with their part, and unless kept local takes them through the part's
// matrix (a null matrix for the hull) and the world matrix.
void finishRecords(cHitList& list, int first, std::int32_t mount, std::int32_t visual,
                   const dx::Matrix* partToShip, const dx::Matrix* world) {
    // Records before first are left as they are. With no world matrix, points and normals stay in
    // the part's own frame: partToShip is skipped as well.
    for (int i = first; i < list.count; ++i) {
        hitRecord& r = list[i];
        r.mountIndex = mount;
        r.visualIndex = visual;
        if (!world) continue;
        dx::Vector3 p = r.point, n = r.normal;
        if (partToShip) {
            p = dx::Vec3TransformCoord(p, *partToShip);
            n = dx::Vec3TransformNormal(n, *partToShip);
        }
        r.point = dx::Vec3TransformCoord(p, *world);
        // A zero normal stays zero rather than becoming NaN.
        r.normal = dx::Vec3Normalize(dx::Vec3TransformNormal(n, *world));
    }
}

// Keeps one record per key: of two that match, the nearer goes to the earlier place and the other is
// removed (the last record fills its place, which is then looked at again).
template <typename Same> void keepNearestPerPart(cHitList& list, Same same) {
    // Every pair is compared, so the cost grows with the square of the count. After a removal, j
    // is not advanced, so the record moved into place j is compared in turn.
    for (int i = 0; i < list.count; ++i) {
        int j = i + 1;
        while (j < list.count) {
            if (!same(list[i], list[j])) {
                ++j;
                continue;
            }
            if (list[j].distance < list[i].distance) std::swap(list[i], list[j]);
            list.remove(j);
        }
    }
}

// A visual can be hit only when it is shown and its first root is still the level-0 root of its
// own model.
bool visualIsTestable(const cUnitDeviceVisual& v) {
    return !v.hidden && v.model && v.roots[0] && v.roots[0] == v.model->roots[0];
}

} // namespace

// Exchange sort into ascending distance. At most one record, the farthest, is dropped if it lies
// beyond kFarHit.
void cGameOneUnitData::sortHits(cHitList& list) {
    for (int i = 0; i < list.count; ++i)
        for (int j = i + 1; j < list.count; ++j)
            if (list[j].distance < list[i].distance) std::swap(list[i], list[j]);
    if (list.count > 0 && list[list.count - 1].distance > kFarHit) list.remove(list.count - 1);
}

// All pointers are dereferenced without checks. The same hole goes onto the hull model, every
// device visual and every weapon, and nothing is done without a hull model.
void cGameOneUnitData::addHole(const dx::Vector3* point, const dx::Vector3* normal, const float* size,
                               const std::uint8_t* kind) {
    if (!model || !model->model) return;
    model->model->AddHole(*point, *size, *kind);
    for (cUnitDeviceVisual& v : deviceVisuals)
        v.addHole(*point, *normal, *size, *kind);
    for (cUnitWeapon& w : weapons)
        w.addHole(*point, *normal, *size, *kind, false, -1);
}

// Start and direction are moved into ship coordinates. The ray is tested only when the ship lies
// nearer to the start than max(1.5 × length, ship length); for example, a 100 m ray against a 150
// m ship gives a 150 m limit. The scratch lists are not cleared first, so each call relies on
// earlier calls having emptied them.
bool cGameOneUnitData::intersectRay(const float* length, const dx::Vector3* direction,
                                    const dx::Vector3* start, cHitList* out, const bool* sort,
                                    const bool* keepLocal, bool withinLength) {
    // Checked before any list is filled: a late refusal would leave mount and visual hits in the
    // scratch lists for the next call.
    if (!active || !model || !model->model) return false;
    const dx::Vector3 shipStart = dx::Vec3TransformCoord(*start, inverseWorldMatrix);
    const dx::Vector3 shipDirection = dx::Vec3TransformNormal(*direction, inverseWorldMatrix);
    if (!(dx::Vec3Length(position - *start) < std::max(1.5f * *length, physics.length))) return false;

    // keepLocal leaves each record in its part's frame, untouched by any matrix.
    const dx::Matrix* world = *keepLocal ? nullptr : &worldMatrix;
    // When withinLength is false, the reach is unbounded.
    const float reach = withinLength ? *length : FLT_MAX;
    cHitList& mountHits = hitLists[kMountHits];
    cHitList& visualHits = hitLists[kVisualHits];
    cHitList& hullHits = hitLists[kHullHits];
    for (std::size_t i = 0; i < weapons.size(); ++i) {
        const cUnitWeapon& w = weapons[i];
        if (!w.model) continue;
        const int first = mountHits.count;
        w.model->HitTest(dx::Vec3TransformCoord(shipStart, w.inverseMountMatrix),
                         dx::Vec3TransformNormal(shipDirection, w.inverseMountMatrix), *length, mountHits,
                         reach);
        finishRecords(mountHits, first, std::int32_t(i), -1, &w.mountMatrix, world);
    }
    for (std::size_t i = 0; i < deviceVisuals.size(); ++i) {
        const cUnitDeviceVisual& v = deviceVisuals[i];
        if (!visualIsTestable(v)) continue;
        const int first = visualHits.count;
        v.model->HitTest(dx::Vec3TransformCoord(shipStart, v.inverseLocalMatrix),
                         dx::Vec3TransformNormal(shipDirection, v.inverseLocalMatrix), *length, visualHits,
                         reach);
        finishRecords(visualHits, first, -1, std::int32_t(i), &v.localMatrix, world);
    }
    const int first = hullHits.count;
    model->model->HitTest(shipStart, shipDirection, *length, hullHits, reach);
    finishRecords(hullHits, first, -1, -1, nullptr, world);

    // The merged order is hull, then mounts, then visuals. It stays in that order unless sorting
    // is asked for.
    hullHits.append(mountHits);
    hullHits.append(visualHits);
    mountHits.clear();
    visualHits.clear();
    if (hullHits.count > 0) {
        if (*sort) sortHits(hullHits);
        out->append(hullHits);
        hullHits.clear();
        return true;
    }
    // With no hit at all, true still means the start lies inside the unwidened hull box, although
    // nothing is appended to out.
    const dx::Vector3& lo = physics.hullBoxMin;
    const dx::Vector3& hi = physics.hullBoxMax;
    return shipStart.x >= lo.x && shipStart.x <= hi.x && shipStart.y >= lo.y && shipStart.y <= hi.y &&
           shipStart.z >= lo.z && shipStart.z <= hi.z;
}

// Unlike intersectRay, this clears the scratch lists first, never transforms records and always
// sorts them. mountsOnly leaves the hull out. mountsAll keeps every mount hit; otherwise only the
// nearest hit per mount is kept. Visuals are skipped only when hidden or without a model. The
// method returns false when nothing was hit.
bool cGameOneUnitData::intersectRayParts(const float* length, const dx::Vector3* direction,
                                         const dx::Vector3* start, cHitList* out, const bool* visuals,
                                         const bool* mountsOnly, const bool* mountsAll) {
    if (!active || !model) return false;
    cHitList& mountHits = hitLists[kMountHits];
    cHitList& visualHits = hitLists[kVisualHits];
    cHitList& hullHits = hitLists[kHullHits];
    mountHits.clear();
    visualHits.clear();
    hullHits.clear();
    const dx::Vector3 shipStart = dx::Vec3TransformCoord(*start, inverseWorldMatrix);
    const dx::Vector3 shipDirection = dx::Vec3TransformNormal(*direction, inverseWorldMatrix);
    if (!(dx::Vec3Length(position - *start) < std::max(1.5f * *length, physics.length))) return false;

    if (*mountsOnly || *mountsAll) {
        for (std::size_t i = 0; i < weapons.size(); ++i) {
            const cUnitWeapon& w = weapons[i];
            if (!w.model) continue;
            const int first = mountHits.count;
            w.model->HitTest(dx::Vec3TransformCoord(shipStart, w.inverseMountMatrix),
                             dx::Vec3TransformNormal(shipDirection, w.inverseMountMatrix), *length,
                             mountHits);
            finishRecords(mountHits, first, std::int32_t(i), -1, nullptr, nullptr);
        }
        if (!*mountsAll)
            keepNearestPerPart(mountHits, [](const hitRecord& a, const hitRecord& b) {
                return a.mountIndex == b.mountIndex;
            });
    }
    if (*visuals) {
        for (std::size_t i = 0; i < deviceVisuals.size(); ++i) {
            const cUnitDeviceVisual& v = deviceVisuals[i];
            if (v.hidden || !v.model) continue;
            const int first = visualHits.count;
            v.model->HitTest(dx::Vec3TransformCoord(shipStart, v.inverseLocalMatrix),
                             dx::Vec3TransformNormal(shipDirection, v.inverseLocalMatrix), *length,
                             visualHits);
            finishRecords(visualHits, first, -1, std::int32_t(i), nullptr, nullptr);
        }
        keepNearestPerPart(visualHits, [](const hitRecord& a, const hitRecord& b) {
            return a.visualIndex == b.visualIndex;
        });
    }
    if (!*mountsOnly && model->model) {
        model->model->HitTest(shipStart, shipDirection, *length, hullHits);
        finishRecords(hullHits, 0, -1, -1, nullptr, nullptr);
        keepNearestPerPart(hullHits, [](const hitRecord& a, const hitRecord& b) {
            // Records at FLT_MAX are never merged with others. Two hull records count as the same
            // part when they share frame type and link and, for rooms, compartment kind or, for
            // objects, sub-type; any other frame type keeps every record.
            if (a.distance == FLT_MAX || b.distance == FLT_MAX) return false;
            if (a.frameType != b.frameType || a.linkNumber != b.linkNumber) return false;
            if (a.frameType == kFrameRoom) return a.compartmentKind == b.compartmentKind;
            if (a.frameType == kFrameObject) return a.subType == b.subType;
            return false;
        });
    }

    hullHits.append(mountHits);
    hullHits.append(visualHits);
    mountHits.clear();
    visualHits.clear();
    if (hullHits.count == 0) return false;
    sortHits(hullHits);
    out->append(hullHits);
    hullHits.clear();
    return true;
}

// Tests against the hull box widened by 5 m on each side, in ship coordinates. out receives a push
// vector in world directions: the signed distance to a widened face along the axis with the
// smallest distance, plus 1% of one other axis. For negative coordinates the distance is measured
// to the lower face, otherwise to the upper face; a point exactly on a face gives ±FLT_MAX.
bool cGameOneUnitData::isPointInHullBox(const dx::Vector3* point, dx::Vector3* out) const {
    if (!model || !model->model || !model->model->roots[0]) return false;
    const gameMeshFrame* root = model->model->roots[0];
    // The model's box sits in the level-0 root's corners 0 (min) and 6 (max); empty when nothing has
    // vertices.
    const dx::Vector3 boxMin = root->boxCorners[0], boxMax = root->boxCorners[6];
    // Min above max marks an empty box, which contains no point.
    if (boxMin.x > boxMax.x || boxMin.y > boxMax.y || boxMin.z > boxMax.z) return false;
    const dx::Vector3 p = dx::Vec3TransformCoord(*point, inverseWorldMatrix);
    const float lo[3] = {boxMin.x - 5.0f, boxMin.y - 5.0f, boxMin.z - 5.0f};
    const float hi[3] = {boxMax.x + 5.0f, boxMax.y + 5.0f, boxMax.z + 5.0f};
    const float c[3] = {p.x, p.y, p.z};
    float d[3];
    for (int k = 0; k < 3; ++k) {
        if (c[k] < lo[k] || c[k] > hi[k]) return false;
        if (c[k] < 0)
            d[k] = c[k] > lo[k] ? c[k] - lo[k] : -FLT_MAX;
        else
            d[k] = c[k] < hi[k] ? c[k] - hi[k] : FLT_MAX;
    }
    const float ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
    dx::Vector3 v(0, 0, 0);
    // Worked example: a box with x −10..10, y −5..5 and z −50..50, and a point at (12, 0, 2), give
    // d = (−3, −10, −53). x is the smallest, so v = (−3, −0.1, 0).
    if (ay >= ax && ax <= az) {
        v.x = d[0];
        if (ay > az)
            v.z = d[2] * 0.01f;
        else if (d[1] != FLT_MAX)
            v.y = d[1] * 0.01f;
    } else if (ax >= az && ay >= az) {
        v.z = d[2];
        if (ay > ax)
            v.x = d[0] * 0.01f;
        else if (d[1] != FLT_MAX)
            v.y = d[1] * 0.01f;
    } else if (d[1] != FLT_MAX) {
        v.y = d[1];
        if (ax < az)
            v.x = d[0] * 0.01f;
        else if (d[2] != FLT_MAX)
            v.z = d[2] * 0.01f;
    }
    *out = dx::Vec3TransformNormal(v, worldMatrix);
    return true;
}

// Every edge of this hull is tested against every triangle of the other hull. The first hit is
// copied. Each later hit is averaged with the running value, so later hits weigh more: a, b, c
// give a/4 + b/4 + c/2. The averaged normal is not renormalised. The count is not reset here, so a
// contact that already holds hits blends in its earlier value. The method returns whether this
// call found any hit.
bool cGameOneUnitData::checkHullCollision(const cGameOneUnitData& other, unitHullContact& contact) const {
    const dx::Vector3* mine = hullShape.vertices;
    const dx::Vector3* theirs = other.hullShape.vertices;
    bool any = false;
    for (const auto& e : hullShape.edges)
        for (const auto& t : other.hullShape.triangles) {
            dx::Vector3 point, normal, edgeEnd;
            if (!segmentTriangleIntersect(theirs[t[0]], theirs[t[1]], theirs[t[2]], mine[e[0]], mine[e[1]],
                                          point, normal, edgeEnd))
                continue;
            if (contact.count == 0) {
                contact.point = point;
                contact.normal = normal;
                contact.edgeEnd = edgeEnd;
            } else {
                contact.point = (contact.point + point) * 0.5f;
                contact.normal = (contact.normal + normal) * 0.5f;
                contact.edgeEnd = (contact.edgeEnd + edgeEnd) * 0.5f;
            }
            ++contact.count;
            any = true;
        }
    return any;
}
