// Checks shared by the content tests on the meshes the generator writes.
#pragma once
#include "platform/dx/Mesh.h"

#include <cstdint>

namespace contenttest {

// Faces that do not wind clockwise seen from outside: their cross product does not point along their
// vertex normals.
inline std::uint32_t inwardFaces(const plat::dx::Mesh& m) {
    std::uint32_t inward = 0;
    for (std::uint32_t f = 0; f < m.faceCount(); ++f) {
        const auto& v = m.vertices();
        const std::uint32_t* c = &m.indices()[f * 3];
        float e1[3], e2[3], n[3] = {0, 0, 0};
        for (int a = 0; a < 3; ++a) {
            e1[a] = v[c[1]].position[a] - v[c[0]].position[a];
            e2[a] = v[c[2]].position[a] - v[c[0]].position[a];
            for (int k = 0; k < 3; ++k)
                n[a] += v[c[k]].normal[a];
        }
        const float cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
        if (cross[0] * n[0] + cross[1] * n[1] + cross[2] * n[2] <= 0) ++inward;
    }
    return inward;
}

} // namespace contenttest
