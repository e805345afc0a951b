// gameModelLod's life cycle and building: level paths, frame classification, the frame trees from the
// .x hierarchies, spheres and boxes, the model box and the device copies.
#include "common/engine/gameModelLod.h"

#include "common/core/cSysFiles.h"
#include "common/engine/CXFileEntity.h"
#include "common/engine/cDynBufferPool.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/gameModelLodWalk.h"
#include "common/engine/libTex.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <utility>

namespace dx = plat::dx;
using plat::HRESULT;

namespace {

constexpr dx::Vector3 kEmptyMin{FLT_MAX, FLT_MAX, FLT_MAX};
constexpr dx::Vector3 kEmptyMax{-FLT_MAX, -FLT_MAX, -FLT_MAX};

// Widens the box just enough to hold p. Starting from kEmptyMin and kEmptyMax, the first point
// becomes both corners.
void growBox(dx::Vector3& min, dx::Vector3& max, const dx::Vector3& p) {
    min = dx::Vec3Minimize(min, p);
    max = dx::Vec3Maximize(max, p);
}

// The last "_l" followed by a digit in the file name (not at its start), as a position in the path; npos
// when there is none. Folders never count, so "my_lods/gun_l1.x" and "hull_left.x" stay what they are.
std::size_t levelMarker(const std::string& path, std::size_t& inFileName) {
    // Works on the file-name part only. fileStart turns a position in the name back into a
    // position in the whole path.
    std::string folder, file;
    cSysFiles::splitFolder(path, folder, file);
    const std::size_t fileStart = path.size() - file.size();
    // Scans backwards from the last position that still has two characters after it, so the last
    // marker in the name wins. p > 0 skips position 0. For "models/gun_l1.x" the name "gun_l1.x"
    // matches at p 3, giving inFileName 3 and a return of 7 + 3 = 10.
    for (std::size_t p = file.size() >= 3 ? file.size() - 3 : std::string::npos;
         p != std::string::npos && p > 0; --p) {
        if (file[p] == '_' && (file[p + 1] == 'l' || file[p + 1] == 'L') && file[p + 2] >= '0' &&
            file[p + 2] <= '9') {
            inFileName = p;
            return fileStart + p;
        }
    }
    return std::string::npos;
}

} // namespace

// Fills all three levels with the path itself first, so a path without a marker loads the same
// file at every level. Each root name is then the whole path.
void levelPathsOf(const std::string& path, std::string paths[3], std::string rootNames[3]) {
    std::size_t inFile = 0;
    const std::size_t marker = levelMarker(path, inFile);
    for (int level = 0; level < 3; ++level) {
        paths[level] = path;
        rootNames[level] = path;
    }
    if (marker == std::string::npos) return;
    std::string folder, file;
    cSysFiles::splitFolder(path, folder, file);
    // With a marker, level 0 keeps the given file. Its root name is the name up to and including
    // the digit, such as "gun_l1".
    rootNames[0] = file.substr(0, inFile + 3);
    for (int level = 1; level < 3; ++level) {
        // Overwrites the digit after "_l" with '2' for level 1 and '3' for level 2.
        // "models/gun_l1.x" gives "models/gun_l2.x" and "models/gun_l3.x", with root names
        // "gun_l2" and "gun_l3".
        paths[level][marker + 2] = char('1' + level);
        rootNames[level] = file.substr(0, inFile + 2) + char('1' + level);
    }
}

// ---- records

void gameBounds::set(const dx::Vector3& newMin, const dx::Vector3& newMax) {
    min = newMin;
    max = newMax;
    // An untouched box (either corner still at its sentinel) gets a zero centre rather than a
    // midpoint computed from the sentinels.
    if (newMin == kEmptyMin || newMax == kEmptyMax)
        centre = dx::Vector3();
    else
        centre = (newMin + newMax) * 0.5f;
}

void makeBoxCorners(dx::Vector3* c, const dx::Vector3& mn, const dx::Vector3& mx) {
    // Corners 0 to 3 lie on the min-y face and corners 4 to 7 on the max-y face. Corner i + 4 is
    // corner i with y raised, so both faces share one x/z order.
    c[0] = {mn.x, mn.y, mn.z};
    c[1] = {mn.x, mn.y, mx.z};
    c[2] = {mx.x, mn.y, mx.z};
    c[3] = {mx.x, mn.y, mn.z};
    c[4] = {mn.x, mx.y, mn.z};
    c[5] = {mn.x, mx.y, mx.z};
    c[6] = {mx.x, mx.y, mx.z};
    c[7] = {mx.x, mx.y, mn.z};
}

void gameHoleList::clear() {
    decals.clear();
    // shrink_to_fit hands back the decals' storage as well, not only their count.
    decals.shrink_to_fit();
    decalCount = 0;
    for (int k = 0; k < 4; ++k)
        startVertex[k] = triangleCount[k] = 0;
}

void gameMeshFrame::destroyTree(gameMeshFrame* frame) {
    // Walks with an explicit stack instead of recursion. Pushing nextSibling means the frames
    // after the given one in its sibling chain are freed too, not just its subtree.
    std::vector<gameMeshFrame*> pending;
    if (frame) pending.push_back(frame);
    while (!pending.empty()) {
        gameMeshFrame* f = pending.back();
        pending.pop_back();
        // The mesh is released before the frame that owns it is deleted.
        if (f->mesh) f->mesh->Release();
        if (f->firstChild) pending.push_back(f->firstChild);
        if (f->nextSibling) pending.push_back(f->nextSibling);
        delete f;
    }
}

void gameMeshFrame::GetBounds(const gameMeshFrame* frame, dx::Vector3& min, dx::Vector3& max) {
    // Growing by min and max is independent of order, so the subtree is walked without recursion.
    std::vector<const gameMeshFrame*> pending;
    if (frame) pending.push_back(frame);
    // The points are all gathered before any growing. createFrame passes a frame's own box.min and
    // box.max as min and max, so growing during the walk would change boxes that are still to be
    // read. Only the two stored corners of each box are transformed. Like destroyTree, the walk
    // also takes in the frame's following siblings.
    std::vector<dx::Vector3> points;
    while (!pending.empty()) {
        const gameMeshFrame* f = pending.back();
        pending.pop_back();
        points.push_back(dx::Vec3TransformCoord(f->box.min, f->invLocalMatrix));
        points.push_back(dx::Vec3TransformCoord(f->box.max, f->invLocalMatrix));
        if (f->firstChild) pending.push_back(f->firstChild);
        if (f->nextSibling) pending.push_back(f->nextSibling);
    }
    // min and max are not reset here, so the caller's starting values stay in the result.
    for (const dx::Vector3& p : points)
        growBox(min, max, p);
}

// ---- life cycle

gameModelLod::gameModelLod() = default;

gameModelLod::~gameModelLod() {
    // Destroy and the destructor share one teardown, so calling Destroy first and then destroying
    // the object leaves nothing to free twice.
    ReleaseAll();
}

void gameModelLod::Destroy() {
    ReleaseAll();
}

void gameModelLod::destroyLevel(int level) {
    gameMeshFrame::destroyTree(roots[level]);
    roots[level] = nullptr;
    drawLists[level].reset();
    drawListLengths[level] = drawListCapacities[level] = 0;
    placementPending[level] = 0;
    frameCounts[level] = 0;
    // The level-0 tree backs the hit boxes, so rebuilding or dropping it marks them stale.
    if (level == 0) treeHitBoxState = hitBoxStale;
}

void gameModelLod::ReleaseAll() {
    // Buffers go back to the shared pool rather than being freed. Their counts are zeroed so
    // nothing reads a returned buffer.
    dynBufferPool.releaseDynVB(vertexBuffer);
    dynBufferPool.releaseDynIB(indexBuffer);
    vertexCount = indexCount = 0;
    for (int level = 0; level < kLevels; ++level) {
        dynBufferPool.releaseDynVB(holeBuffers[level]);
        holeVertexCounts[level] = 0;
        // Device copies of the system meshes are invalidated while the tree still holds their
        // handles. destroyLevel then frees the frames.
        findInTree(roots[level], [](gameMeshFrame* f) {
            if (f->mesh && f->mesh->sysMeshHandle >= 0) sysMeshLib.InvalidateMesh(f->mesh->sysMeshHandle);
            return false;
        });
        destroyLevel(level);
    }
    texLib.Release(damageTexture);
    texLib.Release(damageNormalTexture);
}

void gameModelLod::InvalidateD3Dobj() {
    // Unlike ReleaseAll, this keeps the trees and draw-list storage. Only device-side copies, hole
    // buffers and the lists' lengths are dropped, so RestoreD3Dobj can rebuild from the same
    // frames.
    for (int level = 0; level < kLevels; ++level) {
        findInTree(roots[level], [](gameMeshFrame* f) {
            if (f->mesh && f->mesh->sysMeshHandle >= 0) sysMeshLib.InvalidateMesh(f->mesh->sysMeshHandle);
            return false;
        });
        dynBufferPool.releaseDynVB(holeBuffers[level]);
        holeVertexCounts[level] = 0;
        drawListLengths[level] = 0;
        placementPending[level] = 0;
    }
}

HRESULT gameModelLod::RestoreD3Dobj(plat::gfx::Device* device) {
    HRESULT result = plat::S_OK;
    for (int level = 0; level < kLevels; ++level) {
        findInTree(roots[level], [&](gameMeshFrame* f) {
            if (!f->mesh || f->mesh->sysMeshHandle < 0) return false;
            // Invalidating before restoring makes every mesh rebuild its device copy, even one
            // that another model sharing the handle already restored.
            sysMeshLib.InvalidateMesh(f->mesh->sysMeshHandle);
            HRESULT hr = sysMeshLib.RestoreMesh(device, f->mesh->sysMeshHandle);
            // Every mesh is still tried after a failure. The returned code is the last failure
            // seen, or S_OK.
            if (plat::FAILED(hr)) result = hr;
            return false;
        });
        drawListLengths[level] = 0;
        placementPending[level] = 0;
        // Hole geometry is marked for rebuilding, because InvalidateD3Dobj released the hole
        // buffers.
        holesDirty[level] = 1;
    }
    return result;
}

float gameModelLod::GetArmourFactor(std::uint8_t armourClass) {
    // Classes 2 to 7 scale up, for example class 5 gives 1.345. Classes 0 and 1, and anything
    // above 7, give 1.0.
    switch (armourClass) {
    case 2:
        return 1.1f;
    case 3:
        return 1.15f;
    case 4:
        return 1.2f;
    case 5:
        return 1.345f;
    case 6:
        return 1.72f;
    case 7:
        return 2.43f;
    default:
        return 1.0f;
    }
}

// ---- classification

void gameModelLod::classifyFrame(gameMeshFrame* frame, const CMeshFrame* xFrame, const gameMeshFrame* parent,
                                 std::uint8_t incomingType, std::uint8_t kind) {
    frame->type = kFramePlain;
    frame->subType = 0;
    frame->compartmentKind = kNoCompartmentKind;
    if (xFrame && !xFrame->Name.empty()) {
        // Names are outside input: longer ones are cut to the classifier's buffer.
        std::string upper = xFrame->Name.substr(0, kFrameNameMax);
        // Names are classified in upper case, so "bxo_1" and "BXO_1" parse alike. kind ==
        // kModelHull switches the parser to its hull rules.
        upperCaseCopy(upper);
        frame->ownName = upper;
        parseFrameName(upper, incomingType, kind == kModelHull, frame->type, frame->subType,
                       frame->linkNumber, frame->compartmentKind);
        return;
    }
    // An unnamed frame carries the type handed down from its parent's classification, with no link
    // number unless the rule below copies one.
    frame->type = incomingType;
    frame->linkNumber = -1;
    // subType 87 always passes to unnamed children.
    if (parent && parent->subType == 87) frame->subType = 87;
    // An unnamed frame that holds only a mesh, with no child or sibling, is treated as part of its
    // parent. It takes the parent's subType and link number.
    if (parent && xFrame && xFrame->pMeshContainer && !xFrame->pFrameFirstChild && !xFrame->pFrameSibling) {
        frame->subType = parent->subType;
        frame->linkNumber = parent->linkNumber;
    }
}

// ---- building

namespace {

bool hasContent(const CMeshFrame* x) {
    // A frame with neither a child nor a mesh adds nothing to the tree and is passed over.
    return x->pFrameFirstChild || x->pMeshContainer;
}

std::uint8_t meshKindOfType(std::uint8_t type, bool wall) {
    switch (type) {
    case kFrameRoom:
        return kMeshRoom;
    case kFrameObject:
        // Object frames split on the wall flag from isWallSubType.
        return wall ? kMeshWall : kMeshBox;
    case kFrameArmour:
        return kMeshArmour;
    case kFrameCtrlPoint:
        return kMeshControl; // only the tools' variant gives control points a mesh
    default:
        return kMeshVisible;
    }
}

} // namespace

void gameModelLod::mergeChildSpheres(gameMeshFrame* frame, const gameMeshFrame* child) {
    // Each child's sphere is first moved into this frame's space by the child's local matrix. The
    // frame's sphere grows to hold every child in the sibling chain.
    for (; child; child = child->nextSibling) {
        const dx::Vector3 c = dx::Vec3TransformCoord(child->sphereCentre, child->localMatrix);
        const float m = child->sphereRadius, r = frame->sphereRadius;
        // A radius of 0 means the frame has no sphere yet, so the child's sphere is taken whole.
        if (r == 0) {
            frame->sphereCentre = c;
            frame->sphereRadius = m;
            continue;
        }
        // The smallest sphere holding both; one that already holds the other is kept as it is.
        const dx::Vector3 p = frame->sphereCentre;
        const float d = dx::Vec3Length(c - p);
        // When d is 0, one of these two tests always holds, so the division below never has a zero
        // d.
        if (d + m <= r) continue;
        if (d + r <= m) {
            frame->sphereCentre = c;
            frame->sphereRadius = m;
            continue;
        }
        // Example: r 2 at the origin and a child of radius 1 at distance 5. The radius becomes (2
        // + 1 + 5) / 2 = 4 and the centre moves 2 along the line to the child, so the sphere spans
        // -2 to 6 and holds both.
        const float radius = (r + m + d) * 0.5f;
        frame->sphereCentre = p + (c - p) * ((radius - r) / d);
        frame->sphereRadius = radius;
    }
}

HRESULT gameModelLod::createFrame(plat::gfx::Device* device, const std::string& incomingName,
                                  const CMeshFrame* xFrame, gameMeshFrame** slot, gameMeshFrame* parent,
                                  std::uint8_t incomingType, std::uint8_t kind,
                                  std::int32_t materialParameter, std::int32_t& counter) {
    // counter is shared by the whole build. It holds the last index handed out, so a root call
    // starting at -1 gives the root index 0.
    if (!xFrame || !slot) return plat::E_FAIL;
    const bool tools = buildVariant != BuildVariant::game;
    // The sibling chain is built in a loop; only children recurse, as deep as the file's nesting.
    std::vector<gameMeshFrame*> chain;
    gameMeshFrame** out = slot;
    for (const CMeshFrame* x = xFrame; x;) {
        auto* f = new gameMeshFrame;
        f->localMatrix = x->TransformationMatrix;
        f->invLocalMatrix = dx::MatrixInverse(f->localMatrix);
        f->type = incomingType;
        f->frameIndex = counter + 1;
        f->linkNumber = -1;
        classifyFrame(f, x, parent, incomingType, kind);
        f->wallFlag = isWallSubType(f->subType) ? 1 : 0;
        // Each frame's name is its parent's full name followed by its own, or "_nnm_" when
        // unnamed. Names are therefore unique along a path.
        f->name = incomingName + (x->Name.empty() ? std::string("_nnm_") : x->Name.substr(0, kFrameNameMax));
        // Indices are handed out in depth-first order: a frame, then its whole subtree, then its
        // next sibling.
        counter = f->frameIndex;

        // Unused frames, and control points outside the tools' variant, keep neither children nor
        // a mesh. Their subtrees get no indices.
        const bool leaf = f->type == kFrameNonuse || (f->type == kFrameCtrlPoint && !tools);
        if (!leaf && x->pFrameFirstChild) {
            const CMeshFrame* xc = x->pFrameFirstChild;
            if (hasContent(xc)) {
                HRESULT hr = createFrame(device, f->name, xc, &f->firstChild, f, f->type, kind,
                                         materialParameter, counter);
                if (plat::SUCCEEDED(hr)) {
                    gameMeshFrame* c = f->firstChild;
                    // A first child that is an unnamed lone mesh is folded into this frame. It
                    // takes every classification field, overriding what classifyFrame gave it.
                    if (xc->Name.empty() && !xc->pFrameSibling && !xc->pFrameFirstChild &&
                        xc->pMeshContainer) {
                        c->type = f->type;
                        c->compartmentKind = f->compartmentKind;
                        c->subType = f->subType;
                        c->wallFlag = f->wallFlag;
                        c->linkNumber = f->linkNumber;
                    }
                } else {
                    sysFiles.logPrintf("FAILED creating child of %s, parent is %s\n", f->name.c_str(),
                                       incomingName.c_str());
                    // A partly built child chain is freed, so the frame is kept without children.
                    gameMeshFrame::destroyTree(f->firstChild);
                    f->firstChild = nullptr;
                }
            } else if (xc->pFrameSibling) {
                HRESULT hr = createFrame(device, f->name, xc->pFrameSibling, &f->firstChild, f, f->type, kind,
                                         materialParameter, counter);
                if (plat::FAILED(hr)) {
                    sysFiles.logPrintf("FAILED creating child by sibling of %s, parent is %s\n",
                                       f->name.c_str(), incomingName.c_str());
                    gameMeshFrame::destroyTree(f->firstChild);
                    f->firstChild = nullptr;
                }
            }
        }

        if (x->pMeshContainer && f->type != kFrameNonuse && (f->type != kFrameCtrlPoint || tools)) {
            auto mesh = std::make_unique<gameBiblioMesh>();
            HRESULT hr =
                mesh->Create(device, f->name, x->pMeshContainer, 0, meshKindOfType(f->type, f->wallFlag),
                             kind, f->subType, f->frameIndex, materialParameter);
            // A failed mesh is dropped but the frame stays. Its box and sphere then keep their
            // defaults.
            if (plat::FAILED(hr)) {
                mesh->Release();
                sysFiles.logPrintf("FAILED creating bibliomesh at frame %s\n", incomingName.c_str());
            } else {
                f->box.min = mesh->boxMin;
                f->box.max = mesh->boxMax;
                f->box.centre = mesh->boxCentre;
                f->sphereCentre = mesh->sphereCentre;
                f->sphereRadius = mesh->sphereRadius;
                makeBoxCorners(f->boxCorners, f->box.min, f->box.max);
                f->mesh = std::move(mesh);
            }
        }

        *out = f;
        chain.push_back(f);
        // out points at the link to fill next, so each new sibling is hung on the previous one
        // without keeping an index.
        out = &f->nextSibling;
        // An empty sibling is passed over once: the one after it takes its place.
        const CMeshFrame* xs = x->pFrameSibling;
        // Only one empty sibling is skipped. The one after it is taken without checking for
        // content.
        x = !xs ? nullptr : hasContent(xs) ? xs : xs->pFrameSibling;
    }

    // Children's spheres and the small-tree box growth, last sibling first as the recursive build does.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        gameMeshFrame* f = *it;
        if (f->firstChild) mergeChildSpheres(f, f->firstChild);
        // counter is the running total at this point, so the growth below runs only while at most
        // two frames (indices 0 and 1) have been built. Going last sibling first means each
        // sibling's box already holds the later ones that GetBounds reads.
        if (counter <= 1) {
            gameMeshFrame::GetBounds(f, f->box.min, f->box.max);
            f->box.set(f->box.min, f->box.max);
            makeBoxCorners(f->boxCorners, f->box.min, f->box.max);
        }
    }
    return plat::S_OK;
}

HRESULT gameModelLod::Create(plat::gfx::Device* device, const std::string& path, std::uint8_t kind,
                             std::int32_t materialParameter) {
    if (path.empty()) return plat::E_FAIL;
    std::string paths[kLevels], rootNames[kLevels];
    levelPathsOf(path, paths, rootNames);
    // The kind is kept before any level builds, so it is set even when every level fails.
    modelKind = kind;

    bool any = false;
    for (int level = 0; level < kLevels; ++level) {
        // Each level's old tree is freed first. A level whose file is missing or fails to load
        // therefore ends up empty, not stale.
        destroyLevel(level);
        if (!cSysFiles::fileExists(paths[level])) continue;
        CXFileEntity* entity = xFileEntityLib.FindOrLoad(device, paths[level]);
        if (!entity || !entity->rootFrame) continue;
        const CMeshFrame* xRoot = entity->rootFrame;

        std::uint8_t rootClass = kFramePlain;
        // Only the level-0 root name chooses a root class from its prefix. Roots at other levels,
        // and unknown prefixes, start as plain frames.
        if (level == 0 && !xRoot->Name.empty()) {
            std::string prefix, middle, last;
            int a = -1, b = -1;
            splitFrameName(xRoot->Name.substr(0, kFrameNameMax), prefix, middle, last, a, b);
            if (prefix == "BXS")
                rootClass = a == 1 || a == 2 ? kFrameSystem : kFramePlain;
            else if (prefix == "ARM")
                rootClass = kFrameArmour;
            else if (prefix == "BXO")
                rootClass = kFrameObject;
            else if (prefix == "BXR")
                rootClass = kFrameRoom;
            else if (prefix == "BXZ") // zones have one name everywhere
                rootClass = kFrameZone;
            else if (prefix == "GZN")
                rootClass = kFrameMainZone;
        }

        std::int32_t counter = -1;
        HRESULT hr = createFrame(device, rootNames[level], xRoot, &roots[level], nullptr, rootClass, kind,
                                 materialParameter, counter);
        if (plat::FAILED(hr)) {
            destroyLevel(level);
            continue;
        }
        // counter ends at the last index given out, so the frame count is one more. The draw list
        // gets one slot per frame.
        frameCounts[level] = counter + 1;
        ++treesBuiltFromFiles;
        drawLists[level] = std::make_unique<gameMeshFrame*[]>(std::size_t(frameCounts[level]));
        drawListCapacities[level] = std::uint32_t(frameCounts[level]);
        any = true;
    }
    // The call succeeds when any one level built.
    if (!any) return plat::E_INVALIDARG;

    SortFrames();

    if (roots[0]) {
        // The model box is the union of every level-0 mesh vertex in the frames' world matrices as
        // they stand after SortFrames. Without any vertices, the corners are built from the empty
        // sentinels.
        dx::Vector3 mn = kEmptyMin, mx = kEmptyMax;
        findInTree(roots[0], [&](gameMeshFrame* f) {
            const dx::Mesh* m = f->mesh ? sysMeshLib.getSysMesh(f->mesh->sysMeshHandle) : nullptr;
            if (m)
                for (const dx::MeshVertex& v : m->vertices())
                    growBox(mn, mx, dx::Vec3TransformCoord(dx::Vector3(v.position), f->worldMatrix));
            return false;
        });
        makeBoxCorners(roots[0]->boxCorners, mn, mx);
    }

    for (int level = 0; level < kLevels; ++level) {
        // Draw lists start empty and the holes are marked dirty, so the first frame lays both out
        // again.
        drawListLengths[level] = 0;
        placementPending[level] = 0;
    }

    restoreSharedMeshes(device);
    for (int level = 0; level < kLevels; ++level)
        holesDirty[level] = 1;
    return plat::S_OK;
}

void gameModelLod::restoreSharedMeshes(plat::gfx::Device* device) {
    // Meshes are shared by name between models of one file: a device copy made for another model serves.
    for (int level = 0; level < kLevels; ++level)
        findInTree(roots[level], [&](gameMeshFrame* f) {
            // Only handles with no device copy are restored. One that another model of the same
            // file already restored is used as it is.
            if (f->mesh && f->mesh->sysMeshHandle >= 0 && !sysMeshLib.getMesh(f->mesh->sysMeshHandle))
                sysMeshLib.RestoreMesh(device, f->mesh->sysMeshHandle);
            return false;
        });
}

namespace {

// A frame of a built tree with its subtree and following siblings, every field as Create set it; holes
// and flags start clear. Each copied frame is recorded against its source for the draw list.
gameMeshFrame* copyTree(const gameMeshFrame* source,
                        std::vector<std::pair<const gameMeshFrame*, gameMeshFrame*>>& copied) {
    gameMeshFrame* first = nullptr;
    gameMeshFrame** out = &first;
    // Siblings are copied in a loop and children by recursion, as in createFrame. Fields not set
    // here keep their defaults from new gameMeshFrame.
    for (const gameMeshFrame* s = source; s; s = s->nextSibling) {
        auto* f = new gameMeshFrame;
        *out = f;
        out = &f->nextSibling;
        copied.emplace_back(s, f);
        if (s->mesh) {
            f->mesh = std::make_unique<gameBiblioMesh>();
            f->mesh->CopyOf(*s->mesh);
        }
        f->type = s->type;
        f->compartmentKind = s->compartmentKind;
        f->subType = s->subType;
        f->wallFlag = s->wallFlag;
        f->linkNumber = s->linkNumber;
        f->sphereRadius = s->sphereRadius;
        f->sphereCentre = s->sphereCentre;
        f->localMatrix = s->localMatrix;
        f->partMatrix = s->partMatrix;
        f->modelMatrix = s->modelMatrix;
        f->invModelMatrix = s->invModelMatrix;
        f->invWorldMatrix = s->invWorldMatrix;
        f->worldMatrix = s->worldMatrix;
        f->worldSphereRadius = s->worldSphereRadius;
        f->worldSphereCentre = s->worldSphereCentre;
        f->invLocalMatrix = s->invLocalMatrix;
        f->frameIndex = s->frameIndex;
        f->name = s->name;
        f->ownName = s->ownName;
        f->box = s->box;
        f->hitBoxMin = s->hitBoxMin;
        f->hitBoxMax = s->hitBoxMax;
        f->hitBoxSet = s->hitBoxSet;
        std::copy(std::begin(s->boxCorners), std::end(s->boxCorners), std::begin(f->boxCorners));
        if (s->firstChild) f->firstChild = copyTree(s->firstChild, copied);
    }
    return first;
}

} // namespace

HRESULT gameModelLod::CreateCopy(plat::gfx::Device* device, const gameModelLod& built) {
    // Copying from itself is refused, because destroyLevel would free the source trees before they
    // are read.
    if (&built == this) return plat::E_INVALIDARG;
    bool any = false;
    std::vector<std::pair<const gameMeshFrame*, gameMeshFrame*>> copied;
    for (int level = 0; level < kLevels; ++level) {
        destroyLevel(level);
        // A level is copied only if the source has both a tree and a draw list. Other levels stay
        // empty after destroyLevel.
        if (!built.roots[level] || !built.drawLists[level]) continue;
        // copied is cleared per level, so each draw-list entry is looked up only among that
        // level's frames.
        copied.clear();
        roots[level] = copyTree(built.roots[level], copied);
        frameCounts[level] = built.frameCounts[level];
        drawListCapacities[level] = built.drawListCapacities[level];
        drawLists[level] = std::make_unique<gameMeshFrame*[]>(std::size_t(drawListCapacities[level]));
        // The list in its sorted order, on this model's own frames.
        for (std::uint32_t i = 0; i < drawListCapacities[level]; ++i) {
            const gameMeshFrame* s = built.drawLists[level][i];
            for (const auto& [from, to] : copied)
                if (from == s) {
                    drawLists[level][i] = to;
                    break;
                }
        }
        any = true;
    }
    if (!any) return plat::E_INVALIDARG;
    modelKind = built.modelKind;
    for (int level = 0; level < kLevels; ++level) {
        drawListLengths[level] = 0;
        placementPending[level] = 0;
    }
    restoreSharedMeshes(device);
    for (int level = 0; level < kLevels; ++level)
        holesDirty[level] = 1;
    return plat::S_OK;
}

HRESULT gameModelLod::CreateInLoad(plat::gfx::Device* device, const std::string& path, std::uint8_t modelKind,
                                   std::int32_t materialParameter) {
    // Without a cache, this is a plain Create.
    return buildCache ? buildCache->create(device, *this, path, modelKind, materialParameter)
                      : Create(device, path, modelKind, materialParameter);
}

HRESULT gameModelBuildCache::create(plat::gfx::Device* device, gameModelLod& model, const std::string& path,
                                    std::uint8_t modelKind, std::int32_t materialParameter) {
    // Models are kept per path, kind and material parameter. The same file with another parameter
    // is built apart.
    auto found = built.find(key{path, modelKind, materialParameter});
    if (found != built.end() && found->second) return model.CreateCopy(device, *found->second);
    // Built from the file as without the cache; kept when the build logged nothing, so that a copy, which
    // logs nothing, leaves the log as the build would have left it.
    // Without a log file there is no log to keep.
    const auto logSize = [] {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(sysFiles.logFilePath, error);
        // A missing or unreadable log counts as size 0. Two such readings therefore compare equal,
        // and the build is kept.
        return error ? std::uintmax_t(0) : size;
    };
    const std::uintmax_t before = logSize();
    const HRESULT result = model.Create(device, path, modelKind, materialParameter);
    // An entry that exists but is empty means an earlier build was not kept. Later calls build
    // from the file each time and never try to keep it again.
    if (found != built.end()) return result;
    // The entry is created before the test, so a build that logged or failed leaves an empty
    // entry, which sends later calls down the path above.
    std::unique_ptr<gameModelLod>& kept = built[key{path, modelKind, materialParameter}];
    if (plat::SUCCEEDED(result) && logSize() == before) {
        kept = std::make_unique<gameModelLod>();
        // The kept model is a copy of the one just built, so the caller's model stays its own. If
        // the copy fails, the entry is emptied.
        if (plat::FAILED(kept->CreateCopy(device, model))) kept.reset();
    }
    return result;
}
