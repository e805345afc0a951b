// Reader of .x model files in the text format: frames with matrices, meshes with normals, texture
// coordinates, vertex colours, material lists, materials and texture names, and references.
#pragma once
#include "platform/base/Result.h"
#include "platform/dx/Mesh.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat::dx {

struct XMaterial {
    float diffuse[4]{}; // r, g, b, a
    float power = 0.0f;
    float specular[3]{};
    float emissive[3]{};
    std::string textureFilename; // as the file gives it; empty for none
    // The texture resolved against the .x file's own folder (case-insensitive), empty when the name
    // is empty or not a plain file name.
    std::string texturePath;
};

// One bone of a skinned mesh: the frame that moves it and the vertices it moves.
struct XSkinBone {
    std::string name;                    // the frame named by the file's transformNodeName
    std::vector<std::uint32_t> vertices; // vertex numbers of the built mesh, in step with weights
    std::vector<float> weights;
    Matrix offset; // mesh space to the bone's space
};

// The skin of a mesh: XSkinMeshHeader and the SkinWeights objects, bones in file order.
struct XSkinInfo {
    std::uint32_t maxWeightsPerVertex = 0, maxWeightsPerFace = 0;
    std::vector<XSkinBone> bones;
    // The same skin for a mesh whose vertices were reordered; newToOld[i] is the old number of new vertex
    // i (as a mesh optimisation reports it). Influences on vertices that were dropped go with them.
    XSkinInfo remapped(const std::vector<std::uint32_t>& newToOld) const;
};

// One mesh of a frame, in the shape the engine's mesh containers take.
struct XMeshContainer {
    std::string name;
    Mesh mesh;                             // attribute of each face = its material index
    std::vector<XMaterial> materials;      // may be empty
    std::vector<std::uint32_t> adjacency;  // three entries per face
    std::shared_ptr<const XSkinInfo> skin; // null for a mesh without skin
};

struct XFrame {
    std::string name;
    Matrix matrix;                      // row vectors, translation in _41.._43
    std::vector<XMeshContainer> meshes; // every mesh of the frame, in file order
    std::vector<XFrame> children;
};

struct XFileData {
    // Top-level frames in file order; meshes outside any frame sit in an unnamed frame of their own.
    std::vector<XFrame> roots;
};

// Limits on what a file may ask for; beyond them the file is refused as damaged.
constexpr std::size_t kXMaxNesting = 128;
constexpr std::size_t kXMaxFileBytes = std::size_t(256) << 20;
// References may place one object many times; these bound what a file may make in all.
constexpr std::size_t kXMaxFrames = 100000;
constexpr std::size_t kXMaxVertices = std::size_t(4) << 20;
// Bone influences after vertices are split for their normals.
constexpr std::size_t kXMaxSkinInfluences = std::size_t(16) << 20;
// What building may make and visit (vertices, triangles, objects walked) grows with the file, not with
// how often references repeat an object: at most this much per byte of text, with a floor for small files.
constexpr std::size_t kXBuildPerByte = 16;
constexpr std::size_t kXMinBuildBudget = std::size_t(1) << 16;

// Parses text already in memory; folder ('/' ended) is where texture names resolve. On failure returns
// D3DXERR_INVALIDDATA (E_NOTIMPL for binary and compressed files, E_OUTOFMEMORY when memory runs out)
// with error saying what is wrong.
HRESULT parseXFile(std::string_view text, const std::string& folder, XFileData& out, std::string& error);
// Reads and parses a file; E_FILENOTFOUND when it cannot be read.
HRESULT loadXFile(const std::string& path, XFileData& out, std::string& error);

// Every mesh of the file merged into one, placed by its frames' matrices, with the materials of all
// meshes in order (the single-mesh load of the engine).
HRESULT loadXMeshMerged(const std::string& path, XMeshContainer& out, std::string& error);
// The same from parsed data.
XMeshContainer mergeXMeshes(const XFileData& data);

} // namespace plat::dx
