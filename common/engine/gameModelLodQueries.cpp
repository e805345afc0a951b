// gameModelLod's frame queries and moving parts: searches, values of rooms and objects, placement and the
// matrix rebuild, part transforms, hiding and showing, state levels.
#include "common/core/userSettings.h"
#include "common/engine/gameModelLod.h"
#include "common/engine/gameModelLodWalk.h"
#include "common/engine/libMeshMaterial.h"

#include <algorithm>
#include <cmath>

namespace dx = plat::dx;

namespace {

// Used as the matrix of top-level frames' model space and as the fallback output when no frame
// matrix is found.
const dx::Matrix kIdentity;

// A key matches only when type, subtype and link number are all equal.
bool isKey(const gameMeshFrame* f, std::uint8_t type, std::uint8_t subType, std::int32_t link) {
    return f->type == type && f->subType == subType && f->linkNumber == link;
}

// Rooms are matched by compartment kind in place of subtype, and only frames of room type qualify.
bool isRoom(const gameMeshFrame* f, std::uint8_t compartmentKind, std::int32_t link) {
    return f->type == kFrameRoom && f->compartmentKind == compartmentKind && f->linkNumber == link;
}

// Gives the first matching frame in findInTree's order, or null when none matches.
gameMeshFrame* findKey(gameMeshFrame* root, std::uint8_t type, std::uint8_t subType, std::int32_t link) {
    return findInTree(root, [&](const gameMeshFrame* f) { return isKey(f, type, subType, link); });
}

// The fallback goes down only one level, to the first child. Later children and deeper frames are
// not looked at.
const gameBiblioMesh* ownOrFirstChildMesh(const gameMeshFrame* f) {
    if (f->mesh) return f->mesh.get();
    return f->firstChild && f->firstChild->mesh ? f->firstChild->mesh.get() : nullptr;
}

// The frame and its whole subtree take the hidden value. Hiding while decals are on also asks each
// hidden frame that holds holes to drop them; returns whether any did.
bool setSubtreeHidden(gameMeshFrame* frame, std::uint8_t value) {
    bool cleared = false;
    auto apply = [&](gameMeshFrame* f) {
        f->hidden = value;
        // Showing a frame (value 0) never marks anything, so a shown frame keeps its holes. With
        // decals off, hiding marks nothing either.
        if (value && UseDecals && f->holes.decalCount > 0) {
            f->holesCleared = 1;
            cleared = true;
        }
    };
    apply(frame);
    forEachBelow(frame, apply);
    return cleared;
}

// Entry j comes before entry i: opaque first, then by first material, then by frame type.
bool drawsBefore(const gameMeshFrame* j, const gameMeshFrame* i) {
    // Both frames come from a draw list, which buildMatrices fills only with frames that have a
    // mesh, so neither mesh pointer is null here.
    const gameBiblioMesh* a = j->mesh.get();
    const gameBiblioMesh* b = i->mesh.get();
    // True only when j is opaque and i is transparent. Two transparent or two opaque entries fall
    // through to the material test.
    if (a->transparent != b->transparent) return !a->transparent && b->transparent;
    // A mesh without materials counts as material -1, so it sorts ahead of every mesh that has
    // one.
    const std::int32_t ma = a->materialHandles.empty() ? -1 : a->materialHandles[0];
    const std::int32_t mb = b->materialHandles.empty() ? -1 : b->materialHandles[0];
    if (ma != mb) return ma < mb;
    return j->type < i->type;
}

} // namespace

// ---- matrices and draw lists

namespace {

// The frame's mesh box taken into model space, widened by a centimetre and a ten-thousandth of its size
// and distance from the origin: more than rounding can move a crossing between model and frame space. A
// box that is no number leaves the frame to its own test (hitBoxSet 2).
void setHitBox(gameMeshFrame* f) {
    const gameBiblioMesh* mesh = f->mesh.get();
    const dx::Vector3 centre = dx::Vec3TransformCoord((mesh->boxMin + mesh->boxMax) * 0.5f, f->modelMatrix);
    const dx::Vector3 half = (mesh->boxMax - mesh->boxMin) * 0.5f;
    const dx::Matrix& m = f->modelMatrix;
    // Each axis of the transformed box sums the absolute contributions of all three half sizes, so
    // any rotation stays inside it. With a matrix that only scales x by 2, extent.x is 2 * half.x
    // and the other axes are unchanged.
    dx::Vector3 extent(std::fabs(half.x * m._11) + std::fabs(half.y * m._21) + std::fabs(half.z * m._31),
                       std::fabs(half.x * m._12) + std::fabs(half.y * m._22) + std::fabs(half.z * m._32),
                       std::fabs(half.x * m._13) + std::fabs(half.y * m._23) + std::fabs(half.z * m._33));
    const float size = std::max({std::fabs(centre.x), std::fabs(centre.y), std::fabs(centre.z)}) +
                       std::max({extent.x, extent.y, extent.z});
    // For example, a box centred at (100, 0, 0) with a largest extent of 5 has size 105, so margin
    // = 0.01 + 0.0105 = 0.0205.
    const float margin = 0.01f + 1e-4f * size;
    extent += dx::Vector3(margin, margin, margin);
    f->hitBoxMin = centre - extent;
    f->hitBoxMax = centre + extent;
    // Any infinite or NaN term makes the sum non-finite, so one test covers all six values.
    f->hitBoxSet = std::isfinite(centre.x + centre.y + centre.z + extent.x + extent.y + extent.z) ? 1 : 2;
}

} // namespace

// Places every frame of the tree and fills drawList with frames that have a mesh and are not
// hidden, up to capacity; later frames are left out. Returns whether any hit box was rebuilt.
// length is not reset here, so the caller sets it to 0 first.
bool gameMeshFrame::buildMatrices(gameMeshFrame* root, gameMeshFrame** drawList, std::uint32_t capacity,
                                  std::uint32_t& length) {
    // Each frame's world matrix is its model matrix placed by its top frame's world matrix, so the
    // inverse world matrix needs only the top frame's inverse and the model inverse, which is kept until
    // the model matrix changes: placing a ship inverts one matrix per tree, not two per frame.
    struct Pending {
        // The frame whose children are still to be placed.
        gameMeshFrame* frame;
        // The top-level frame whose world matrix those children inherit.
        gameMeshFrame* top;
    };
    // Kept between calls: every ship in view rebuilds its trees each frame.
    thread_local std::vector<Pending> pending;
    pending.clear();
    bool hitBoxesMoved = false;
    auto place = [&](gameMeshFrame* f, gameMeshFrame* parent, gameMeshFrame*& top) {
        // A frame whose hit box was never set counts as moved, so its first placement always
        // builds the box.
        bool moved = !f->hitBoxSet;
        // A top-level frame is its own model space. Its world matrix and the inverse computed here
        // serve every frame beneath it.
        if (!parent) {
            f->worldMatrix =
                dx::MatrixIsIdentity(f->partMatrix) ? f->localMatrix : f->localMatrix * f->partMatrix;
            f->modelMatrix = kIdentity;
            f->invModelMatrix = kIdentity;
            f->invWorldMatrix = dx::MatrixInverse(f->worldMatrix);
            top = f;
        } else {
            // The identity test skips a matrix multiply for frames whose part matrix is unused.
            const dx::Matrix local =
                dx::MatrixIsIdentity(f->partMatrix) ? f->localMatrix : f->localMatrix * f->partMatrix;
            const dx::Matrix model = local * parent->modelMatrix;
            // The comparison is exact. An unchanged model matrix leaves moved false, so neither
            // the inverse nor the hit box is recomputed.
            if (!(model == f->modelMatrix)) {
                f->modelMatrix = model;
                f->invModelMatrix = dx::MatrixInverse(model);
                moved = true;
            }
            // Row-vector order: model space first, then the top frame's placement. The inverse of
            // a product reverses the order, which gives the next line.
            f->worldMatrix = f->modelMatrix * top->worldMatrix;
            f->invWorldMatrix = top->invWorldMatrix * f->invModelMatrix;
        }
        // Hit boxes are kept only for mesh kinds numbered from kMeshArmour through kMeshWall.
        if (moved && f->mesh && f->mesh->meshKind >= kMeshArmour && f->mesh->meshKind <= kMeshWall) {
            setHitBox(f);
            hitBoxesMoved = true;
        }
        f->worldSphereCentre = dx::Vec3TransformCoord(f->sphereCentre, f->worldMatrix);
        f->worldSphereRadius = f->sphereRadius;
        // A hidden frame's children are still placed and listed according to their own flags.
        // setSubtreeHidden keeps a subtree's flags alike.
        if (f->mesh && !f->hidden && drawList && length < capacity) drawList[length++] = f;
    };
    // Each sibling gets its own copy of top. A top-level sibling sets its copy to itself, while
    // any other sibling leaves the inherited top unchanged.
    auto chain = [&](gameMeshFrame* f, gameMeshFrame* parent, gameMeshFrame* top) {
        for (; f; f = f->nextSibling) {
            gameMeshFrame* own = top;
            place(f, parent, own);
            if (f->firstChild) pending.push_back({f, own});
        }
    };
    // Sibling chains are placed before their children, and children are pushed only after their
    // parent is placed. Parent model matrices are therefore always current when a child reads
    // them. The last-pushed chain is expanded first.
    chain(root, nullptr, nullptr);
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        chain(p.frame->firstChild, p.frame, p.top);
    }
    return hitBoxesMoved;
}

// The pending flag is cleared first, so finishPlacement does not repeat even when the tree has no
// root or draw list.
void gameModelLod::rebuildTree(int level, bool sort) {
    placementPending[level] = 0;
    if (!roots[level] || !drawLists[level]) return;
    drawListLengths[level] = 0;
    gameMeshFrame** list = drawLists[level].get();
    // Only tree 0's hit-box changes mark the model's hit-box state stale.
    if (gameMeshFrame::buildMatrices(roots[level], list, drawListCapacities[level], drawListLengths[level]) &&
        level == 0)
        treeHitBoxState = hitBoxStale;
    if (!sort) return;
    const std::uint32_t n = drawListLengths[level];
    // An exchange sort, quadratic in the number of entries: each slot takes any later entry that
    // draws before its current holder. For example, [transparent T, opaque O] becomes [O, T] at i
    // = 1, j = 1. Equal entries may change order.
    for (std::uint32_t i = 1; i < n; ++i)
        for (std::uint32_t j = i; j < n; ++j)
            if (drawsBefore(list[j], list[i - 1])) std::swap(list[i - 1], list[j]);
}

// The root placement goes into the part matrix of the top-level frames, so their local matrices
// stay as loaded. Every tree is rebuilt at once, without sorting.
void gameModelLod::SetRootMatrix(const dx::Matrix& m) {
    for (int level = 0; level < kLevels; ++level) {
        if (!roots[level] || !drawLists[level]) continue;
        // Every top-level frame of the file is placed: a file may hold more than one.
        for (gameMeshFrame* top = roots[level]; top; top = top->nextSibling)
            top->partMatrix = m;
        rebuildTree(level, false);
    }
}

// Only tree 0 is rebuilt now. The other trees wait for finishPlacement, a sort or SetRootMatrix,
// so projectHole calls finishPlacement before using a tree.
void gameModelLod::PlaceForStep(const dx::Matrix& m) {
    for (int level = 0; level < kLevels; ++level) {
        if (!roots[level] || !drawLists[level]) continue;
        for (gameMeshFrame* top = roots[level]; top; top = top->nextSibling)
            top->partMatrix = m;
        if (level == 0)
            rebuildTree(level, false);
        else
            placementPending[level] = 1;
    }
}

// An out-of-range level is ignored.
void gameModelLod::finishPlacement(int level) {
    if (level >= 0 && level < kLevels && placementPending[level]) rebuildTree(level, false);
}

// Also completes any deferred placement, since rebuildTree clears the pending flag.
void gameModelLod::SortFrames() {
    for (int level = 0; level < kLevels; ++level)
        rebuildTree(level, true);
}

// Yaw comes from angles.y, pitch from angles.x and roll from angles.z, followed by the
// translation.
void gameModelLod::SetWorld(const dx::Vector3& position, const dx::Vector3& angles) {
    const dx::Matrix rt = dx::MatrixRotationYawPitchRoll(angles.y, angles.x, angles.z) *
                          dx::MatrixTranslation(position.x, position.y, position.z);
    for (gameMeshFrame* root : roots)
        for (gameMeshFrame* top = root; top; top = top->nextSibling) {
            // The placement is composed onto the existing local matrix, so repeated calls add up
            // rather than replace. World matrices change only at the next tree rebuild.
            top->localMatrix = top->localMatrix * rt;
            top->invLocalMatrix = dx::MatrixInverse(top->localMatrix);
        }
}

// Nothing is rebuilt here; the change shows after the tree's next rebuild.
void setFrameMatrix(gameMeshFrame* frame, const dx::Matrix& m, bool multiply, bool local) {
    if (!frame) return;
    if (local) {
        if (multiply) {
            // Pre-multiplying applies m in the frame's own space, before its existing local
            // transform.
            frame->localMatrix = m * frame->localMatrix;
        } else {
            // Replacement keeps the frame's translation row. A frame at (5, 0, 2) given a rotation
            // stays at (5, 0, 2).
            dx::Matrix l = m;
            l._41 = frame->localMatrix._41;
            l._42 = frame->localMatrix._42;
            l._43 = frame->localMatrix._43;
            frame->localMatrix = l;
        }
        frame->invLocalMatrix = dx::MatrixInverse(frame->localMatrix);
    } else {
        frame->partMatrix = multiply ? m * frame->partMatrix : m;
    }
}

// Sets the part matrix of the given frame and its following siblings, but not of their children.
void applyPartMatrix(gameMeshFrame* child, const dx::Matrix& m) {
    for (; child; child = child->nextSibling)
        if (!(child->partMatrix == m)) child->partMatrix = m;
}

void gameModelLod::RotatePartX(float angle, gameMeshFrame* f0, gameMeshFrame* f1, gameMeshFrame* f2) {
    // Models of any other kind ignore part moves.
    if (modelKind != kModelMount) return;
    ApplyToParts(f0, f1, f2, dx::MatrixRotationX(angle));
}

void gameModelLod::TranslateRotatePartZ(float shift, float angle, gameMeshFrame* f0, gameMeshFrame* f1,
                                        gameMeshFrame* f2) {
    if (modelKind != kModelMount) return;
    // Row-vector order: the shift along z happens first, then the rotation about x.
    ApplyToParts(f0, f1, f2, dx::MatrixTranslation(0, 0, shift) * dx::MatrixRotationX(angle));
}

void gameModelLod::TranslateRotatePart(const dx::Vector3& offset, float angle, gameMeshFrame* f0,
                                       gameMeshFrame* f1, gameMeshFrame* f2) {
    if (modelKind != kModelMount) return;
    // Here the rotation comes first, then the offset.
    ApplyToParts(f0, f1, f2,
                 dx::MatrixRotationX(angle) * dx::MatrixTranslation(offset.x, offset.y, offset.z));
}

void gameModelLod::RotatePartY(float angle, std::int32_t link) {
    if (modelKind != kModelMount) return;
    const dx::Matrix m = dx::MatrixRotationY(angle);
    for (gameMeshFrame* root : roots) {
        // Any frame type matches. Each tree uses its own first match, and the rotation goes to
        // that frame's children, not to the frame itself.
        gameMeshFrame* mount = findInTree(
            root, [&](const gameMeshFrame* f) { return f->subType == 40 && f->linkNumber == link; });
        if (mount) applyPartMatrix(mount->firstChild, m);
    }
}

void gameModelLod::ApplyToParts(gameMeshFrame* f0, gameMeshFrame* f1, gameMeshFrame* f2,
                                const dx::Matrix& m) {
    // Each frame belongs to the tree with the same index. A tree without a root is skipped even
    // when a frame is given for it.
    gameMeshFrame* frames[kLevels] = {f0, f1, f2};
    for (int level = 0; level < kLevels; ++level)
        if (roots[level] && frames[level]) applyPartMatrix(frames[level]->firstChild, m);
}

void gameModelLod::SetPartMatrix(gameMeshFrame* frame, const dx::Matrix& m, bool multiply, bool local) {
    setFrameMatrix(frame, m, multiply, local);
}

// A null frame is skipped by setFrameMatrix, so trees without the part can pass null.
void gameModelLod::SetPartMatrixAllLods(const dx::Matrix& m, gameMeshFrame* f0, gameMeshFrame* f1,
                                        gameMeshFrame* f2, bool multiply, bool local) {
    setFrameMatrix(f0, m, multiply, local);
    setFrameMatrix(f1, m, multiply, local);
    setFrameMatrix(f2, m, multiply, local);
}

// ---- finding frames

bool gameModelLod::FindFrame(std::uint8_t type, std::uint8_t subType, std::int32_t link,
                             gameMeshFrame*& frame) const {
    // Only the first tree that has a root is searched: the loop returns there whether or not the
    // key is found. On failure, frame is left unchanged.
    for (gameMeshFrame* root : roots) {
        if (!root) continue;
        gameMeshFrame* found = findKey(root, type, subType, link);
        if (!found) return false;
        frame = found;
        return true;
    }
    return false;
}

void gameModelLod::FindFrameInLods(std::uint8_t type, std::uint8_t subType, std::int32_t link,
                                   gameMeshFrame*& f0, gameMeshFrame*& f1, gameMeshFrame*& f2) const {
    f0 = findKey(roots[0], type, subType, link);
    f1 = findKey(roots[1], type, subType, link);
    f2 = findKey(roots[2], type, subType, link);
}

void gameModelLod::FindFramesAllLods(std::uint8_t subType, std::int32_t link, gameMeshFrame*& object,
                                     gameMeshFrame*& visual0, gameMeshFrame*& visual1,
                                     gameMeshFrame*& visual2) const {
    // The object frame is looked up in tree 0 only. The visual frames are looked up in each tree.
    object = findKey(roots[0], kFrameObject, subType, link);
    visual0 = findKey(roots[0], kFrameVisual, subType, link);
    visual1 = findKey(roots[1], kFrameVisual, subType, link);
    visual2 = findKey(roots[2], kFrameVisual, subType, link);
}

void gameModelLod::GetLodRoots(gameMeshFrame*& r0, gameMeshFrame*& r1, gameMeshFrame*& r2) const {
    r0 = roots[0];
    r1 = roots[1];
    r2 = roots[2];
}

// Only tree 0 is searched, and frame is left unchanged on failure.
bool gameModelLod::GetRoomFrame(std::uint8_t compartmentKind, std::int32_t link,
                                gameMeshFrame*& frame) const {
    gameMeshFrame* found =
        findInTree(roots[0], [&](const gameMeshFrame* f) { return isRoom(f, compartmentKind, link); });
    if (!found) return false;
    frame = found;
    return true;
}

// ---- values of tree 0

bool gameModelLod::GetObjectArea(std::uint8_t subType, std::int32_t link, float& area) const {
    // Cleared first, so a failed lookup reports 0.
    area = 0;
    const gameMeshFrame* f = findKey(roots[0], kFrameObject, subType, link);
    const gameBiblioMesh* mesh = f ? ownOrFirstChildMesh(f) : nullptr;
    if (!mesh) return false;
    area = mesh->area;
    return true;
}

bool gameModelLod::GetObjectVolume(std::uint8_t subType, std::int32_t link, float& volume) const {
    volume = 0;
    const gameMeshFrame* f = findKey(roots[0], kFrameObject, subType, link);
    const gameBiblioMesh* mesh = f ? ownOrFirstChildMesh(f) : nullptr;
    if (!mesh) return false;
    volume = mesh->volume;
    return true;
}

namespace {

// When visibleOnly is set, hidden frames and everything below them are passed over. A matching
// room without a mesh does not end the search.
const gameMeshFrame* roomWithMesh(gameMeshFrame* root, std::uint8_t kind, std::int32_t link,
                                  bool visibleOnly) {
    return walkSearchOrder(root, static_cast<gameMeshFrame*>(nullptr), [&](gameMeshFrame* f, gameMeshFrame*) {
        if (visibleOnly && f->hidden) return WalkStep::skipChildren;
        return isRoom(f, kind, link) && f->mesh ? WalkStep::stop : WalkStep::next;
    });
}

} // namespace

bool gameModelLod::GetRoomVolume(std::uint8_t kind, std::int32_t link, float& volume) const {
    const gameMeshFrame* f = roomWithMesh(roots[0], kind, link, false);
    volume = f ? f->mesh->volume : 0;
    return f != nullptr;
}

bool gameModelLod::GetVisibleRoomVolume(std::uint8_t kind, std::int32_t link, float& volume) const {
    const gameMeshFrame* f = roomWithMesh(roots[0], kind, link, true);
    volume = f ? f->mesh->volume : 0;
    return f != nullptr;
}

bool gameModelLod::GetVisibleRoomArea(std::uint8_t kind, std::int32_t link, float& area) const {
    const gameMeshFrame* f = roomWithMesh(roots[0], kind, link, true);
    area = f ? f->mesh->area : 0;
    return f != nullptr;
}

bool gameModelLod::GetRoomBox(std::uint8_t kind, std::int32_t link, dx::Vector3& min,
                              dx::Vector3& max) const {
    const gameMeshFrame* f = roomWithMesh(roots[0], kind, link, false);
    // On failure the box is left empty and inverted, so a per-axis min/max union with it changes
    // nothing.
    if (!f) {
        min = {FLT_MAX, FLT_MAX, FLT_MAX};
        max = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        return false;
    }
    const dx::Vector3 a = dx::Vec3TransformCoord(f->mesh->boxMin, f->modelMatrix);
    const dx::Vector3 b = dx::Vec3TransformCoord(f->mesh->boxMax, f->modelMatrix);
    // Taking the minimum and maximum per axis keeps min <= max even when the model matrix mirrors
    // or turns the box.
    min = dx::Vec3Minimize(a, b);
    max = dx::Vec3Maximize(a, b);
    return true;
}

bool gameModelLod::GetRoomPosition(std::uint8_t kind, std::int32_t link, dx::Vector3& point) const {
    const gameMeshFrame* f = roomWithMesh(roots[0], kind, link, false);
    point = f ? dx::Vec3TransformCoord(f->mesh->boxCentre, f->modelMatrix) : dx::Vector3();
    return f != nullptr;
}

const dx::Matrix* gameMeshFrame::MatrixOf(const gameMeshFrame* f, bool world) {
    if (!f || f->hidden) return nullptr;
    // These subtypes always give the model matrix, whatever world asks for.
    if (f->subType >= 40 && f->subType <= 43) return &f->modelMatrix;
    if (f->subType >= 51 && f->subType <= 75) return world ? &f->worldMatrix : &f->modelMatrix;
    const gameBiblioMesh* mesh = f->mesh.get();
    // The mesh is sought up to two levels down, following first children only.
    if (!mesh && f->firstChild) {
        mesh = f->firstChild->mesh.get();
        if (!mesh && f->firstChild->firstChild) mesh = f->firstChild->firstChild->mesh.get();
    }
    // For box meshes, a world request returns the local matrix.
    if (mesh && mesh->meshKind == kMeshBox) return world ? &f->localMatrix : &f->modelMatrix;
    return nullptr;
}

bool gameMeshFrame::GetMatrix(const gameMeshFrame* f, bool world, dx::Matrix& out) {
    const dx::Matrix* m = MatrixOf(f, world);
    // On failure out becomes kIdentity and the result is false.
    out = m ? *m : kIdentity;
    return m != nullptr;
}

bool gameMeshFrame::GetMeshCentre(const gameMeshFrame* f, float& area, float& volume, dx::Vector3& point) {
    const gameBiblioMesh* mesh = f ? ownOrFirstChildMesh(f) : nullptr;
    if (!mesh) return false;
    area = mesh->area;
    volume = mesh->volume;
    // The point is the mesh's sphere centre, taken into model space.
    point = dx::Vec3TransformCoord(mesh->sphereCentre, f->modelMatrix);
    return true;
}

bool gameMeshFrame::GetMeshVolumeShares(const gameMeshFrame* f, float* shares, int count) {
    const gameBiblioMesh* mesh = f ? ownOrFirstChildMesh(f) : nullptr;
    // The caller's count must equal the number of stored shares exactly.
    if (!mesh || !shares || count <= 0 || mesh->volumeBelow.size() != std::size_t(count)) return false;
    // The shares are by the mesh's own heights: they hold in model space while its up stays up, unmixed.
    const dx::Matrix& m = f->modelMatrix;
    // The tolerance scales with the y scale. With _22 = 1, an _12 of 0.00005 passes while 0.001
    // refuses the shares.
    const float tolerance = 1e-4f * std::fabs(m._22);
    if (!(m._22 > 0.0f) || std::fabs(m._12) > tolerance || std::fabs(m._32) > tolerance) return false;
    std::copy(mesh->volumeBelow.begin(), mesh->volumeBelow.end(), shares);
    return true;
}

bool gameModelLod::GetFrameMatrix(std::uint8_t subType, std::int32_t link, bool world,
                                  dx::Matrix& out) const {
    dx::Matrix m;
    // GetMatrix writes m for every frame it tests. The search stops at the first success, so m
    // then holds that frame's matrix.
    const gameMeshFrame* found = findInTree(roots[0], [&](const gameMeshFrame* f) {
        return !f->hidden && f->subType == subType && f->linkNumber == link &&
               gameMeshFrame::GetMatrix(f, world, m);
    });
    out = found ? m : kIdentity;
    return found != nullptr;
}

// ---- hiding and showing

bool gameModelLod::hideInTree(int level, std::uint8_t subType, std::int32_t link, std::uint8_t value,
                              bool withObjects) {
    // Only the first matching frame of each key is hidden.
    bool cleared = false;
    if (withObjects) {
        if (gameMeshFrame* f = findKey(roots[level], kFrameVisual, subType, link))
            cleared |= setSubtreeHidden(f, value);
        // Object frames exist to be hidden only in tree 0, and subtypes 49 and 50 skip them.
        if (level == 0 && subType != 49 && subType != 50)
            if (gameMeshFrame* f = findKey(roots[level], kFrameObject, subType, link))
                cleared |= setSubtreeHidden(f, value);
    } else if (gameMeshFrame* f = findKey(roots[level], kFrameSystem, subType, link)) {
        cleared |= setSubtreeHidden(f, value);
    }
    // Frames that dropped holes mark the tree's hole buffer, or the holes would stay in it.
    if (cleared) holesDirty[level] = 1;
    return cleared;
}

// The caller's value is applied, so this can show frames as well as hide them.
void gameModelLod::HideFramesLocked(std::uint8_t subType, std::int32_t link, std::uint8_t value,
                                    bool withObjects) {
    for (int level = 0; level < kLevels; ++level) {
        if (!roots[level]) continue;
        // Each tree under its own lock: the hole rebuild of that tree reads the flags written here.
        plat::CriticalSectionLock guard(locks[level]);
        hideInTree(level, subType, link, value, withObjects);
    }
}

// Always hides (value 1), and takes none of the tree locks that HideFramesLocked takes.
void gameModelLod::HideFrames(std::uint8_t subType, std::int32_t link, bool withObjects) {
    for (int level = 0; level < kLevels; ++level)
        if (roots[level]) hideInTree(level, subType, link, 1, withObjects);
}

void gameModelLod::HideGroup(std::uint8_t subType, std::int32_t link) {
    // Control points are read from tree 0's system frame, and the keys they give are then hidden
    // in every tree.
    gameMeshFrame* system = findKey(roots[0], kFrameSystem, subType, link);
    if (!system) return;
    struct Key {
        std::uint8_t subType;
        std::int32_t link;
    };
    // Control points beyond 24 are ignored.
    constexpr int kMaxPoints = 24;
    Key keys[kMaxPoints];
    int count = 0;
    forEachBelow(system, [&](const gameMeshFrame* f) {
        if (count >= kMaxPoints || f->type != kFrameCtrlPoint) return;
        if (f->subType == 56 || f->subType == 57)
            keys[count++] = {49, f->linkNumber}; // FA0, FA1: antennas
        else if (f->subType == 58 || f->subType == 59)
            keys[count++] = {50, f->linkNumber}; // LN0, LN1: linked parts
    });
    for (int level = 0; level < kLevels; ++level) {
        if (!roots[level]) continue;
        plat::CriticalSectionLock guard(locks[level]);
        bool cleared = false;
        for (int k = 0; k < count; ++k)
            if (gameMeshFrame* f = findKey(roots[level], kFrameVisual, keys[k].subType, keys[k].link))
                cleared |= setSubtreeHidden(f, 1);
        if (cleared) holesDirty[level] = 1;
    }
}

// ---- state levels

namespace {

// The mesh whose state level a room or object key sets in one tree.
gameBiblioMesh* stateMesh(gameMeshFrame* start, std::uint8_t subType, std::uint8_t compartmentKind,
                          std::int32_t link) {
    // The room test runs only when a compartment kind is given, and the object test only when
    // subType is nonzero. Whichever matches first in findInTree's order wins.
    gameBiblioMesh* mesh = nullptr;
    findInTree(start, [&](gameMeshFrame* f) {
        if (compartmentKind != kNoCompartmentKind && isRoom(f, compartmentKind, link) && f->mesh) {
            mesh = f->mesh.get();
            return true;
        }
        if (subType != 0 && isKey(f, kFrameObject, subType, link)) {
            if (f->mesh) {
                mesh = f->mesh.get();
                return true;
            }
            // An object without a mesh uses its child only when that child is its sole child and
            // has no children of its own.
            gameMeshFrame* only = f->firstChild;
            if (only && !only->firstChild && !only->nextSibling && only->mesh) {
                mesh = only->mesh.get();
                return true;
            }
        }
        return false;
    });
    return mesh;
}

} // namespace

// Each non-null start is searched separately, so a key absent from one tree still sets the others.
void setStateLevelInTrees(gameMeshFrame* f0, gameMeshFrame* f1, gameMeshFrame* f2, std::uint8_t subType,
                          std::uint8_t compartmentKind, std::int32_t link, float value) {
    for (gameMeshFrame* start : {f0, f1, f2}) {
        if (!start) continue;
        if (gameBiblioMesh* mesh = stateMesh(start, subType, compartmentKind, link)) mesh->stateLevel = value;
        // Without decals the damage shows as the darkening of the part's visible mesh.
        if (!UseDecals && subType != 0)
            if (gameMeshFrame* visual = findKey(start, kFrameVisual, subType, link))
                if (visual->mesh) visual->mesh->stateLevel = value;
    }
}

void gameModelLod::SetStateLevel(std::uint8_t subType, std::uint8_t compartmentKind, std::int32_t link,
                                 float value) {
    // Searches all three trees from their roots.
    setStateLevelInTrees(roots[0], roots[1], roots[2], subType, compartmentKind, link, value);
}

void gameModelLod::SetLeafFlags(gameMeshFrame* frame, float value) {
    if (!frame) return;
    // Follows first children to the deepest one. Only that leaf's mesh is set, and its siblings
    // are untouched.
    while (frame->firstChild)
        frame = frame->firstChild;
    if (frame->mesh) frame->mesh->stateLevel = value;
}
