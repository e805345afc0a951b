// A mesh in system memory with the operations the engine expects of a D3DX mesh: attribute table,
// adjacency, bowtie cleaning, validation, optimisation, normals, tangent frames, bounds and ray tests.
#pragma once
#include "platform/base/Result.h"
#include "platform/dx/DxMath.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat::dx {

// Which vertex components a mesh carries (the flexible vertex format of the engine's code).
enum MeshFormat : std::uint32_t {
    MESHFMT_XYZ = 0x002,
    MESHFMT_NORMAL = 0x010,
    MESHFMT_DIFFUSE = 0x040,
    MESHFMT_TEX1 = 0x100,
    MESHFMT_TANGENTFRAME = 0x10000, // tangent and binormal
};

// Optimisation flags with the engine's names.
enum MeshOptimize : std::uint32_t {
    D3DXMESHOPT_COMPACT = 0x01000000,
    D3DXMESHOPT_ATTRSORT = 0x02000000,
    D3DXMESHOPT_VERTEXCACHE = 0x04000000,
};

constexpr std::uint32_t kNoAdjacentFace = 0xFFFFFFFFu;

// Every component a mesh may carry; the format says which of them are meaningful.
struct MeshVertex {
    float position[3]{};
    float normal[3]{};
    float uv[2]{};
    std::uint32_t color = 0xFFFFFFFFu; // A8R8G8B8
    float tangent[3]{};
    float binormal[3]{};
};

// One subset: faces faceStart..faceStart+faceCount-1 use vertices vertexStart..+vertexCount-1.
struct AttributeRange {
    std::uint32_t attribId = 0;
    std::uint32_t faceStart = 0;
    std::uint32_t faceCount = 0;
    std::uint32_t vertexStart = 0;
    std::uint32_t vertexCount = 0;
};

struct BoundingBox {
    Vector3 min, max;
};

struct BoundingSphere {
    Vector3 centre;
    float radius = 0.0f;
};

// One hit of a ray: the face, barycentrics (hit = v0 + u (v1 - v0) + v (v2 - v0)) and distance in ray
// direction units.
struct MeshHit {
    std::uint32_t faceIndex = 0;
    float u = 0.0f;
    float v = 0.0f;
    float distance = 0.0f;
};

// Tangent frame thresholds. partialEdgeThreshold is the smallest cosine between the texture directions
// of two faces that may share a vertex; below it the vertex is split. The mesh's own normals are kept, so
// normalEdgeThreshold never splits; singularPointThreshold is the shortest averaged direction still used.
struct TangentFrameOptions {
    float partialEdgeThreshold = 0.01f;
    float singularPointThreshold = 0.25f;
    float normalEdgeThreshold = 0.01f;
};

class Mesh {
  public:
    Mesh() = default;
    Mesh(std::uint32_t format, std::vector<MeshVertex> vertices, std::vector<std::uint32_t> indices,
         std::vector<std::uint32_t> attributes = {});

    std::uint32_t format() const { return format_; }
    std::uint32_t vertexCount() const { return std::uint32_t(vertices_.size()); }
    std::uint32_t faceCount() const { return std::uint32_t(indices_.size() / 3); }
    // Bytes of one vertex in the mesh's format: 12 position, 12 normal, 4 colour, 8 texture, 24 tangents.
    std::uint32_t vertexStride() const;

    const std::vector<MeshVertex>& vertices() const { return vertices_; }
    std::vector<MeshVertex>& vertices() { return vertices_; }
    const std::vector<std::uint32_t>& indices() const { return indices_; }
    std::vector<std::uint32_t>& indices() { return indices_; }
    // One attribute (subset id) per face.
    const std::vector<std::uint32_t>& attributes() const { return attributes_; }
    std::vector<std::uint32_t>& attributes() { return attributes_; }
    // Built by optimise with ATTRSORT, or by buildAttributeTable; empty means one subset per
    // attribute value found by a scan.
    const std::vector<AttributeRange>& attributeTable() const { return attributeTable_; }
    // Sorted runs of equal attributes become the table (faces must already be grouped by attribute).
    void buildAttributeTable();
    // The faces of a subset, from the table when present, else every face with that attribute.
    std::vector<std::uint32_t> subsetFaces(std::uint32_t attribId) const;

    // A copy carrying the given components; new components are zero, colour white.
    Mesh cloneToFormat(std::uint32_t format) const;

    // Three entries per face: the face across each edge (v0-v1, v1-v2, v2-v0) or kNoAdjacentFace.
    // Positions closer than epsilon on every axis count as one point.
    std::vector<std::uint32_t> generateAdjacency(float epsilon) const;
    // Splits vertices shared by fans of faces that touch only at that vertex. The adjacency stays
    // valid (faces keep their numbers) and is updated in place when given.
    HRESULT cleanBowties(std::vector<std::uint32_t>* adjacency, std::string* error = nullptr);
    // S_OK, or D3DXERR_INVALIDMESH with the reason: index out of range, adjacency not matching or
    // not mutual, a bowtie vertex.
    HRESULT validate(const std::vector<std::uint32_t>& adjacency, std::string* error = nullptr) const;
    // Reorders faces (attribute sort, vertex-cache order) and vertices (first use; COMPACT drops unused
    // ones). adjacency, when given, is remapped so that it stays in step with the new face order.
    // faceRemap/vertexRemap receive, for each new face/vertex, its old number.
    HRESULT optimizeInplace(std::uint32_t flags, std::vector<std::uint32_t>* adjacency,
                            std::vector<std::uint32_t>* faceRemap = nullptr,
                            std::vector<std::uint32_t>* vertexRemap = nullptr);

    // Angle-weighted vertex normals from the faces.
    void computeNormals();
    // Tangent, binormal and normal from texture coordinate 0; adds MESHFMT_NORMAL|MESHFMT_TANGENTFRAME.
    // Tangent follows increasing u, binormal increasing v; both orthonormal to the normal. Vertices where
    // mirrored mappings meet are split (new vertices at the end; faces and their order stay).
    HRESULT computeTangentFrame(const TangentFrameOptions& options = {});

    BoundingBox boundingBox() const;
    // Centre = mean of the vertices, radius = largest distance from it.
    BoundingSphere boundingSphere() const;

    // Nearest hit of the ray (both faces of each triangle count); false when none. allHits, when
    // given, receives every hit sorted by distance.
    bool intersect(const Vector3& origin, const Vector3& direction, MeshHit* nearest,
                   std::vector<MeshHit>* allHits = nullptr) const;

    // Packs vertices as interleaved floats in the given component order, for the device copies.
    // Each entry names a component: 'P' position, 'N' normal, 'T' texture, 'G' tangent, 'B' binormal,
    // 'C' colour (4 bytes).
    std::vector<std::uint8_t> packVertices(const char* layout) const;

  private:
    std::uint32_t format_ = MESHFMT_XYZ;
    std::vector<MeshVertex> vertices_;
    std::vector<std::uint32_t> indices_;
    std::vector<std::uint32_t> attributes_;
    std::vector<AttributeRange> attributeTable_;
};

} // namespace plat::dx
