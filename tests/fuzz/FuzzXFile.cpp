// The .x reader and the mesh operations the engine runs on what it reads.
#include "tests/fuzz/FuzzTarget.h"

#include "platform/dx/XFile.h"

using namespace plat::dx;
using plat::FAILED;

namespace {

// The mesh arrives by value; adjacency from the zero-epsilon pass feeds the later steps, while the
// 0.001 result is discarded and only exercised.
void exerciseMesh(Mesh mesh) {
    auto adjacency = mesh.generateAdjacency(0.0f);
    mesh.generateAdjacency(0.001f);
    mesh.cleanBowties(&adjacency);
    mesh.validate(adjacency);
    std::vector<std::uint32_t> faceRemap, vertexRemap;
    mesh.optimizeInplace(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_COMPACT, &adjacency,
                         &faceRemap, &vertexRemap);
    mesh.computeNormals();
    mesh.computeTangentFrame();
    mesh.boundingBox();
    mesh.boundingSphere();
    MeshHit hit;
    std::vector<MeshHit> hits;
    // A ray from y = 100 straight down, slightly off the axis, crosses most meshes built around
    // the origin.
    mesh.intersect(Vector3(0.1f, 100.0f, 0.2f), Vector3(0.0f, -1.0f, 0.0f), &hit, &hits);
    mesh.packVertices("PNTGBC");
}

} // namespace

TESSARIN_FUZZ_TARGET(xfile) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    XFileData parsed;
    std::string error;
    // A failed parse ends the run, so the merge and the per-mesh steps only ever see data that
    // parsed.
    if (FAILED(parseXFile(text, fuzzsupport::mainFolder(), parsed, error))) return;
    XMeshContainer merged = mergeXMeshes(parsed);
    exerciseMesh(std::move(merged.mesh));
    // Each mesh as the hierarchy loader takes it, with its skin following the optimised order.
    for (const XFrame& root : parsed.roots)
        for (const XMeshContainer& m : root.meshes) {
            Mesh mesh = m.mesh;
            std::vector<std::uint32_t> adjacency = m.adjacency, faceRemap, vertexRemap;
            // Each mesh is copied with its own adjacency; when optimising fails the skin is left
            // alone, since the remap would describe no real reordering.
            if (FAILED(mesh.optimizeInplace(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, &adjacency,
                                            &faceRemap, &vertexRemap)))
                continue;
            if (m.skin) m.skin->remapped(vertexRemap);
        }
}
