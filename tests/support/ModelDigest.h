// One number for everything a model's trees hold: two models with the same digest have the same frames
// (types, keys, names, matrices, bounds, flags, holes), the same meshes and materials by handle with the
// same figures, and the same draw lists by position in the trees. Only what the file decides, with
// fromFile: no placement, turned part, flag, hole or state level.
#pragma once
#include "common/engine/gameModelLod.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace testsupport {

struct modelDigest {
    std::uint64_t value = 1469598103934665603ull;
    bool fromFile = false;

    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            value = (value ^ p[i]) * 1099511628211ull;
    }
    template <typename T> void add(const T& v) { bytes(&v, sizeof v); }
    void add(const std::string& s) {
        add(s.size());
        bytes(s.data(), s.size());
    }
    void add(const plat::dx::Vector3& v) { add(v.x), add(v.y), add(v.z); }
    void add(const plat::dx::Matrix& m) { bytes(m.data(), 16 * sizeof(float)); }

    void add(const gameBiblioMesh& m) {
        add(m.materialCount);
        for (std::int32_t h : m.materialHandles)
            add(h);
        add(m.meshName);
        for (float v : {m.volume, m.area, m.armourThickness, m.sphereRadius})
            add(v);
        if (!fromFile) add(m.stateLevel);
        for (std::uint8_t v :
             {m.meshKind, m.subType, m.armourClass, m.transparent, m.solidAlpha, m.stateFlag})
            add(v);
        add(m.sysMeshHandle), add(m.frameIndex);
        add(m.sphereCentre), add(m.boxMin), add(m.boxMax), add(m.boxCentre);
    }

    void add(const gameMeshFrame& f) {
        for (std::uint8_t v : {f.type, f.compartmentKind, f.subType, f.wallFlag})
            add(v);
        add(f.linkNumber), add(f.frameIndex);
        add(f.sphereRadius), add(f.sphereCentre);
        add(f.localMatrix), add(f.invLocalMatrix);
        add(f.name), add(f.ownName);
        add(f.box.min), add(f.box.max), add(f.box.centre);
        for (const plat::dx::Vector3& c : f.boxCorners)
            add(c);
        if (!fromFile) {
            add(f.holesCleared.load()), add(f.hidden.load());
            add(f.worldSphereRadius), add(f.worldSphereCentre);
            for (const plat::dx::Matrix* m :
                 {&f.partMatrix, &f.modelMatrix, &f.invModelMatrix, &f.invWorldMatrix, &f.worldMatrix})
                add(*m);
            add(f.holes.decalCount);
            for (const gameHoleDecal& d : f.holes.decals)
                add(d.vertexCount), add(d.centre), add(d.radius);
        }
        add(f.mesh != nullptr);
        if (f.mesh) add(*f.mesh);
    }

    // Every tree in depth-first order, then each draw list as positions in that order.
    void add(const gameModelLod& model) {
        add(model.modelKind);
        for (int level = 0; level < gameModelLod::kLevels; ++level) {
            std::unordered_map<const gameMeshFrame*, std::int32_t> position;
            std::vector<const gameMeshFrame*> open{model.roots[level]};
            while (!open.empty()) {
                const gameMeshFrame* f = open.back();
                open.pop_back();
                if (!f) continue;
                position.emplace(f, std::int32_t(position.size()));
                add(*f);
                open.push_back(f->nextSibling);
                open.push_back(f->firstChild);
            }
            add(std::int32_t(position.size()));
            add(model.frameCounts[level]);
            if (fromFile) continue;
            add(model.drawListLengths[level]);
            add(model.drawListCapacities[level]);
            add(model.placementPending[level]);
            for (std::uint32_t i = 0; i < model.drawListCapacities[level] && model.drawLists[level]; ++i) {
                const auto found = position.find(model.drawLists[level][i]);
                add(found == position.end() ? -1 : found->second);
            }
        }
    }
};

inline std::uint64_t digestOf(const gameModelLod& model, bool fromFile = false) {
    modelDigest d;
    d.fromFile = fromFile;
    d.add(model);
    return d.value;
}

} // namespace testsupport
