// A small writer of .x model files in the text format: frames with matrices, meshes with normals,
// texture coordinates and materials.
#pragma once
#include <array>
#include <string>
#include <vector>

namespace content {

struct XMeshMaterial {
    std::array<float, 4> diffuse{1, 1, 1, 1};
    float power = 10.0f;
    std::array<float, 3> specular{0.3f, 0.3f, 0.3f};
    std::array<float, 3> emissive{0, 0, 0};
    std::string texture; // empty for none
};

// Triangles with one normal and one texture coordinate pair per vertex.
struct XMeshData {
    std::string name;
    std::vector<std::array<float, 3>> positions, normals;
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::array<unsigned, 3>> faces;
    std::vector<unsigned> faceMaterials; // one per face
    std::vector<XMeshMaterial> materials;

    // Appends a vertex and returns its index.
    unsigned vertex(std::array<float, 3> p, std::array<float, 3> n, std::array<float, 2> uv);
    void triangle(unsigned a, unsigned b, unsigned c, unsigned material = 0);
};

struct XFrameData {
    std::string name;
    std::array<float, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<XMeshData> meshes;
    std::vector<XFrameData> children;
};

// The whole file text: header, then the frames in order.
std::string writeXText(const std::vector<XFrameData>& frames);

} // namespace content
