// Free-standing collision meshes tested against the shells' flight.
#include "common/gunnery/gameCollisionList.h"

#include <algorithm>
#include <cmath>

#include "common/engine/XD3DMesh.h"
#include "common/engine/cHitList.h"

gameCollisionList::gameCollisionList() = default;

// Frees the drawn meshes' device objects before the entries that own them are destroyed.
gameCollisionList::~gameCollisionList() {
    release();
    entries.clear();
}

// A null shape is ignored. The box and sphere stay in the mesh's own space, and the inverse is
// computed once here, so each test moves only the segment instead of the mesh.
void gameCollisionList::add(std::shared_ptr<const plat::dx::Mesh> shape, const plat::dx::Matrix& world) {
    if (!shape) return;
    gameCollisionEntry e;
    const plat::dx::BoundingBox box = shape->boundingBox();
    const plat::dx::BoundingSphere sphere = shape->boundingSphere();
    e.box[0] = box.min.x;
    e.box[1] = box.min.y;
    e.box[2] = box.min.z;
    e.box[3] = box.max.x;
    e.box[4] = box.max.y;
    e.box[5] = box.max.z;
    e.sphere[0] = sphere.radius;
    e.sphere[1] = sphere.centre.x;
    e.sphere[2] = sphere.centre.y;
    e.sphere[3] = sphere.centre.z;
    e.world = world;
    e.inverse = plat::dx::MatrixInverse(world);
    e.shape = std::move(shape);
    entries.push_back(std::move(e));
}

bool gameCollisionList::testSegment(const plat::dx::Vector3& start, const plat::dx::Vector3& end,
                                    cHitList& candidates) const {
    if (entries.empty()) return false;
    plat::dx::Vector3 d = end - start;
    const float length = plat::dx::Vec3Length(d);
    // For a zero-length segment the direction is zero. That makes the sphere discriminant 0, so no
    // entry can report a hit.
    d = length > 0.0f ? d / length : plat::dx::Vector3{0, 0, 0};
    bool any = false;
    for (const gameCollisionEntry& e : entries)
        any = testEntry(e, start, d, length, candidates) || any;
    return any;
}

bool gameCollisionList::testEntry(const gameCollisionEntry& e, const plat::dx::Vector3& start,
                                  const plat::dx::Vector3& direction, float length,
                                  cHitList& candidates) const {
    if (!e.shape) return false;
    // The direction is not renormalised after the inverse, so a scaled entry gives a w of another
    // length. The sphere test scales by its squared length to stay exact.
    const plat::dx::Vector3 p = plat::dx::Vec3TransformCoord(start, e.inverse);
    const plat::dx::Vector3 w = plat::dx::Vec3TransformNormal(direction, e.inverse);
    // Sphere filter.
    const plat::dx::Vector3 c{e.sphere[1], e.sphere[2], e.sphere[3]};
    const plat::dx::Vector3 pc = p - c;
    // The ray p + t w meets the sphere where t = (-m ± sqrt(discriminant)) / |w|^2. If m >= 0 and
    // m^2 >= discriminant, even the larger root is <= 0, so the sphere lies behind the start. For
    // example, with centre 0, r = 1, p = (0, 0, 5) and w = (0, 0, 1): m = 5 and discriminant = 1,
    // so it is rejected. With w = (0, 0, -1), m = -5 and it passes.
    const float m = plat::dx::Vec3Dot(pc, w);
    const float discriminant =
        m * m - (plat::dx::Vec3LengthSq(pc) - e.sphere[0] * e.sphere[0]) * plat::dx::Vec3LengthSq(w);
    if (discriminant <= 0.0f || (m >= 0.0f && m * m >= discriminant)) return false;
    // Box filter: the three slabs must overlap ahead of p. A ray lying in a slab's plane keeps to its own
    // test, as 0 x infinity would make the interval undefined.
    float nearest = -INFINITY, farthest = INFINITY;
    const float origin[3] = {p.x, p.y, p.z}, dir[3] = {w.x, w.y, w.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (dir[axis] == 0.0f) {
            if (origin[axis] < e.box[axis] || origin[axis] > e.box[axis + 3]) return false;
            continue;
        }
        const float inv = 1.0f / dir[axis];
        float t0 = (e.box[axis] - origin[axis]) * inv, t1 = (e.box[axis + 3] - origin[axis]) * inv;
        if (inv < 0.0f) std::swap(t0, t1);
        // A slab whose exit lies behind p can never be reached. The segment's end is not checked
        // here; that happens per hit below.
        if (t1 < 0.0f) return false;
        nearest = std::max(nearest, t0);
        farthest = std::min(farthest, t1);
    }
    if (nearest > farthest) return false;

    std::vector<plat::dx::MeshHit> hits;
    plat::dx::MeshHit first;
    if (!e.shape->intersect(p, w, &first, &hits)) return false;
    const auto& vertices = e.shape->vertices();
    const auto& indices = e.shape->indices();
    bool added = false;
    for (const plat::dx::MeshHit& h : hits) {
        // Each face owns three consecutive indices. A face index that runs past the index list is
        // skipped.
        const std::size_t f = std::size_t(h.faceIndex) * 3;
        if (f + 2 >= indices.size()) continue;
        auto at = [&](std::size_t k, bool normal) {
            const plat::dx::MeshVertex& v = vertices[indices[f + k]];
            const float* x = normal ? v.normal : v.position;
            return plat::dx::Vector3{x[0], x[1], x[2]};
        };
        // The barycentric weights are (1 - u - v, u, v). With u = v = 0.25, the point is half
        // vertex 0 and a quarter each of the other two.
        const plat::dx::Vector3 local =
            at(0, false) * (1.0f - h.u - h.v) + at(1, false) * h.u + at(2, false) * h.v;
        hitRecord r;
        r.point = plat::dx::Vec3TransformCoord(local, e.world);
        // Measured in the world, so an entry placed with a scale keeps the segment's own length.
        r.distance = plat::dx::Vec3Length(r.point - start);
        // Hits beyond the segment's end are dropped.
        if (length > 0.0f && r.distance > length) continue;
        // The normal is the sum of the three vertex normals, not one weighted by u and v, taken to
        // the world and normalised.
        r.normal = plat::dx::Vec3Normalize(
            plat::dx::Vec3TransformNormal(at(0, true) + at(1, true) + at(2, true), e.world));
        r.frameType = 9;
        r.meshKind = 6;
        r.subType = 0;
        r.compartmentKind = 19;
        r.linkNumber = -1;
        r.mergedGroup = 19;
        candidates.add(&r);
        added = true;
    }
    return added;
}

// Only the drawn meshes are freed. The entries, their shapes and their matrices remain, so
// testSegment still works after release.
void gameCollisionList::release() {
    for (gameCollisionEntry& e : entries) {
        if (e.mesh) {
            e.mesh->InvalidateD3Dobj();
            e.mesh->DeleteD3Dobj();
            e.mesh.reset();
        }
    }
}
