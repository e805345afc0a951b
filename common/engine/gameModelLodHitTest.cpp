// Hit tests against a model's triangles: the ray test that lists every crossed triangle of the state
// meshes, and the triangle-sphere contact, point-segment distance and triangle plane the holes use.
#include "common/engine/cHitList.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/gameModelLod.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace dx = plat::dx;

namespace {

// The sphere the frame's subtree lies in: can the ray (o + t v, 0 <= t <= tMax) reach it?
bool raySphere(const dx::Vector3& o, const dx::Vector3& v, const dx::Vector3& c, float r, float tMax) {
    const dx::Vector3 oc = o - c;
    const float b = dx::Vec3Dot(v, oc);
    const float vv = dx::Vec3LengthSq(v);
    const float d = b * b - (dx::Vec3LengthSq(oc) - r * r) * vv;
    if (!(d > 0 && (b < 0 || b * b < d))) return false;
    // The nearer crossing of the sphere, -b - sqrt(d) over vv, lies before the segment's end.
    return tMax >= FLT_MAX || -b - std::sqrt(d) <= tMax * vv;
}

// Slab test of the ray against the box, axes x, y, z in turn; an axis the ray runs parallel to leaves
// the interval as it is. The box must be entered before tMax.
bool rayBox(const dx::Vector3& o, const dx::Vector3& v, const dx::Vector3& mn, const dx::Vector3& mx,
            float tMax) {
    float start = -FLT_MAX, end = FLT_MAX;
    for (int axis = 0; axis < 3; ++axis) {
        const float dir = v.data()[axis];
        if (dir == 0) continue;
        const float inv = 1.0f / dir;
        const float nearSide = inv >= 0 ? mn.data()[axis] : mx.data()[axis];
        const float farSide = inv >= 0 ? mx.data()[axis] : mn.data()[axis];
        const float entry = (nearSide - o.data()[axis]) * inv;
        const float exit = (farSide - o.data()[axis]) * inv;
        if (exit < 0) return false;
        if (axis == 0) {
            start = entry;
            end = exit;
            continue;
        }
        if (start > exit || end < entry) return false;
        start = std::max(start, entry);
        end = std::min(end, exit);
    }
    return start <= tMax;
}

// The segment o + t v, 0 <= t <= tMax, in model space, for the hit boxes. Unlike rayBox it passes by
// only what it truly misses: a box that skips a frame must never skip a crossing.
struct modelSegment {
    dx::Vector3 o, v, inv;
    float tEnd;
    modelSegment(const dx::Vector3& origin, const dx::Vector3& direction, float tMax)
        : o(origin), v(direction), tEnd(tMax < FLT_MAX ? tMax * (1.0f + 1e-5f) : FLT_MAX) {
        for (int axis = 0; axis < 3; ++axis)
            inv.data()[axis] = v.data()[axis] != 0 ? 1.0f / v.data()[axis] : 0.0f;
    }
    bool meets(const dx::Vector3& mn, const dx::Vector3& mx) const {
        float start = 0, end = tEnd;
        for (int axis = 0; axis < 3; ++axis) {
            const float from = o.data()[axis];
            if (v.data()[axis] == 0) {
                if (from < mn.data()[axis] || from > mx.data()[axis]) return false;
                continue;
            }
            // A product that is no number (an overflowing inverse at a slab's side) leaves the interval as
            // it is: it is only ever widened.
            float entry = (mn.data()[axis] - from) * inv.data()[axis];
            float exit = (mx.data()[axis] - from) * inv.data()[axis];
            if (entry > exit) std::swap(entry, exit);
            if (entry > start) start = entry;
            if (exit < end) end = exit;
            if (start > end) return false;
        }
        return true;
    }
};

// Appends the records of one frame's mesh; a crossing of an edge shared by two faces that look the same
// way is one crossing, so such a pair gives one record.
bool hitMesh(const gameMeshFrame* f, const dx::Mesh& mesh, const dx::Vector3& modelOrigin,
             const dx::Vector3& o, const dx::Vector3& v, float tMax, cHitList& hits) {
    // Kept between calls: a shell's step tests every part of each ship in its reach.
    thread_local std::vector<dx::MeshHit> all;
    if (!mesh.intersect(o, v, nullptr, &all)) return false;
    const auto& vertices = mesh.vertices();
    const auto& ix = mesh.indices();
    const dx::Vector3 d = dx::Vec3Normalize(v);
    bool any = false;
    float lastDistance = 0;
    int lastFacing = 0;
    for (const dx::MeshHit& h : all) {
        if (h.distance > tMax) break; // sorted by distance: the rest lie beyond the segment too
        const std::uint32_t* c = &ix[std::size_t(h.faceIndex) * 3];
        if (c[0] >= vertices.size() || c[1] >= vertices.size() || c[2] >= vertices.size()) continue;
        const dx::Vector3 p0(vertices[c[0]].position), p1(vertices[c[1]].position),
            p2(vertices[c[2]].position);
        const int facing = dx::Vec3Dot(dx::Vec3Cross(p1 - p0, p2 - p0), v) > 0 ? 1 : -1;
        if (any && facing == lastFacing &&
            std::fabs(h.distance - lastDistance) <= 1e-5f * (1.0f + h.distance))
            continue;
        dx::Vector3 n =
            dx::Vec3Normalize(dx::Vector3(vertices[c[0]].normal) + dx::Vector3(vertices[c[1]].normal) +
                              dx::Vector3(vertices[c[2]].normal));
        // The face's outward normal runs with the ray where the ray leaves the solid.
        const bool leaving = dx::Vec3Dot(n, d) > 0;
        if (leaving) n = -n;
        const dx::Vector3 point = p0 * (1 - h.u - h.v) + p1 * h.u + p2 * h.v;

        hitRecord r;
        r.point = dx::Vec3TransformCoord(point, f->modelMatrix);
        r.normal = dx::Vec3Normalize(dx::Vec3TransformNormal(n, f->modelMatrix));
        r.cosine = std::fabs(dx::Vec3Dot(n, d));
        r.distance = dx::Vec3Length(r.point - modelOrigin);
        r.frameType = f->type;
        r.meshKind = f->mesh->meshKind;
        r.subType = f->subType;
        r.compartmentKind = f->compartmentKind;
        r.linkNumber = f->linkNumber;
        r.armourThickness = f->mesh->armourThickness;
        r.armourClass = f->mesh->armourClass;
        r.leaving = leaving ? 1 : 0;
        hits.add(&r);
        any = true;
        lastDistance = h.distance;
        lastFacing = facing;
    }
    return any;
}

// The hit boxes of every state mesh of the tree, hidden or not, together; unbounded when one of them has
// none.
void boundTree(const gameMeshFrame* root, std::uint8_t& state, dx::Vector3& mn, dx::Vector3& mx) {
    mn = dx::Vector3(FLT_MAX, FLT_MAX, FLT_MAX);
    mx = dx::Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    state = gameModelLod::hitBoxBounded;
    thread_local std::vector<const gameMeshFrame*> pending;
    pending.assign(1, root);
    while (!pending.empty()) {
        const gameMeshFrame* f = pending.back();
        pending.pop_back();
        if (f->nextSibling) pending.push_back(f->nextSibling);
        if (f->firstChild) pending.push_back(f->firstChild);
        const gameBiblioMesh* mesh = f->mesh.get();
        if (!mesh || mesh->meshKind < kMeshArmour || mesh->meshKind > kMeshWall) continue;
        if (f->hitBoxSet != 1) {
            state = gameModelLod::hitBoxUnbounded;
            return;
        }
        mn = dx::Vector3(std::min(mn.x, f->hitBoxMin.x), std::min(mn.y, f->hitBoxMin.y),
                         std::min(mn.z, f->hitBoxMin.z));
        mx = dx::Vector3(std::max(mx.x, f->hitBoxMax.x), std::max(mx.y, f->hitBoxMax.y),
                         std::max(mx.z, f->hitBoxMax.z));
    }
}

} // namespace

bool gameModelLod::HitTest(const dx::Vector3& origin, const dx::Vector3& direction, float segmentLength,
                           cHitList& hits, float reach) const {
    (void)segmentLength; // carried for the callers, who filter by distance
    if (!roots[0]) return false;
    // The ray's parameter where it has run reach from the origin; the frames' transforms keep it.
    const float directionLength = dx::Vec3Length(direction);
    const float tMax = reach < FLT_MAX && directionLength > 0.0f ? reach / directionLength : FLT_MAX;
    const modelSegment segment(origin, direction, tMax);
    if (treeHitBoxState == hitBoxStale) boundTree(roots[0], treeHitBoxState, treeHitBoxMin, treeHitBoxMax);
    if (treeHitBoxState == hitBoxBounded &&
        (treeHitBoxMin.x > treeHitBoxMax.x || !segment.meets(treeHitBoxMin, treeHitBoxMax)))
        return false;
    bool any = false;
    // Frame, then its children unless hidden, then its next sibling. Kept between calls.
    thread_local std::vector<const gameMeshFrame*> pending;
    pending.assign(1, roots[0]);
    while (!pending.empty()) {
        const gameMeshFrame* f = pending.back();
        pending.pop_back();
        if (f->nextSibling) pending.push_back(f->nextSibling);
        if (f->hidden) continue;
        if (f->firstChild) pending.push_back(f->firstChild);
        const gameBiblioMesh* mesh = f->mesh.get();
        if (!mesh || mesh->meshKind < kMeshArmour || mesh->meshKind > kMeshWall) continue;
        if (f->hitBoxSet == 1 && !segment.meets(f->hitBoxMin, f->hitBoxMax)) continue;
        const dx::Vector3 o = dx::Vec3TransformCoord(origin, f->invModelMatrix);
        const dx::Vector3 v = dx::Vec3TransformNormal(direction, f->invModelMatrix);
        if (!raySphere(o, v, f->sphereCentre, f->sphereRadius, tMax)) continue;
        if (!rayBox(o, v, f->box.min, f->box.max, tMax)) continue;
        const dx::Mesh* sys = sysMeshLib.getSysMesh(mesh->sysMeshHandle);
        if (sys && hitMesh(f, *sys, origin, o, v, tMax, hits)) any = true;
    }
    return any;
}

// ---- helpers of the damage holes

void trianglePlane(const dx::Vector3& a, const dx::Vector3& b, const dx::Vector3& t, dx::Vector3& normal,
                   float& d) {
    normal = dx::Vec3Cross(a - t, b - t);
    const float length = dx::Vec3Length(normal);
    if (length > 0) normal /= length;
    d = -dx::Vec3Dot(normal, a);
}

float pointSegmentDistance(const dx::Vector3& a, const dx::Vector3& b, const dx::Vector3& p,
                           dx::Vector3& closest) {
    // From the nearer end, so the projection is taken where it is best conditioned.
    const bool fromA = dx::Vec3LengthSq(p - b) >= dx::Vec3LengthSq(p - a);
    const dx::Vector3 s = fromA ? a : b, e = fromA ? b : a;
    const dx::Vector3 se = e - s;
    const float t = dx::Vec3Dot(se, p - s);
    const float lengthSq = dx::Vec3LengthSq(se);
    if (t <= 0 || lengthSq == 0)
        closest = s;
    else
        closest = s + se * (t / lengthSq);
    return dx::Vec3LengthSq(p - closest);
}

bool triangleSphereContact(const dx::Vector3& a, const dx::Vector3& b, const dx::Vector3& t, float s,
                           const dx::Vector3& p, dx::Vector3& point, dx::Vector3& normal,
                           float& squaredDistance) {
    dx::Vector3 n;
    float d = 0;
    trianglePlane(a, b, t, n, d);
    const float g = dx::Vec3Dot(n, p) + d;
    if (g * g > s) {
        squaredDistance = FLT_MAX;
        return false;
    }
    point = p - n * g;
    normal = g >= 0 ? -n : n;
    squaredDistance = g * g;
    // Inside when the point lies on the same side of all three edges.
    const float e0 = dx::Vec3Dot(dx::Vec3Cross(b - a, point - a), n);
    const float e1 = dx::Vec3Dot(dx::Vec3Cross(t - b, point - b), n);
    const float e2 = dx::Vec3Dot(dx::Vec3Cross(a - t, point - t), n);
    if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) return true;
    dx::Vector3 c[3];
    const float dist[3] = {pointSegmentDistance(a, b, p, c[0]), pointSegmentDistance(b, t, p, c[1]),
                           pointSegmentDistance(t, a, p, c[2])};
    int best = -1;
    for (int i = 0; i < 3; ++i)
        if (dist[i] <= s && (best < 0 || dist[i] < dist[best])) best = i;
    if (best < 0) {
        squaredDistance = FLT_MAX;
        return false;
    }
    point = c[best];
    squaredDistance = dist[best];
    return true;
}
