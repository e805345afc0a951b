// Writes .x model files in the text format, the form the game's reader takes.
#include "XTextWriter.h"

#include <cstdio>

namespace content {

namespace {

// Four decimals (a tenth of a millimetre), trailing zeros dropped: the files stay small and exact enough.
std::string num(float v) {
    // snprintf rounds to four decimals and the loops strip the zeros it pads with. For example,
    // 1.5f becomes "1.5000" and then "1.5", and 2.0f becomes "2." and then "2". A tiny negative
    // value gives "-0.0000", which ends as "-0" and is written as "0".
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", double(v));
    std::string s = buf;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0" || s.empty()) s = "0";
    return s;
}

// Each depth level is one space.
void indent(std::string& out, int depth) {
    out.append(std::size_t(depth) * 1, ' ');
}

// Writes the blocks in this order: positions, faces, MeshNormals, MeshTextureCoords and, only when
// the mesh has materials, MeshMaterialList. Every list starts with its count. Its items are
// separated by ";," and the last one ends with ";;".
void writeMesh(std::string& out, const XMeshData& m, int d) {
    indent(out, d);
    out += "Mesh " + m.name + " {\n";
    indent(out, d + 1);
    out += std::to_string(m.positions.size()) + ";\n";
    for (std::size_t i = 0; i < m.positions.size(); ++i) {
        indent(out, d + 1);
        const auto& p = m.positions[i];
        // With three positions, the first two lines end ";," and the third ends ";;".
        out += num(p[0]) + ";" + num(p[1]) + ";" + num(p[2]) + (i + 1 < m.positions.size() ? ";,\n" : ";;\n");
    }
    // MeshNormals repeats the mesh's own face indices. That fits only while normals stay parallel
    // to positions, which vertex() ensures.
    auto faceList = [&](int depth) {
        indent(out, depth);
        out += std::to_string(m.faces.size()) + ";\n";
        for (std::size_t i = 0; i < m.faces.size(); ++i) {
            indent(out, depth);
            const auto& f = m.faces[i];
            // Every face is written as a triangle, so each one starts with the vertex count 3.
            out += "3;" + std::to_string(f[0]) + "," + std::to_string(f[1]) + "," + std::to_string(f[2]) +
                   (i + 1 < m.faces.size() ? ";,\n" : ";;\n");
        }
    };
    faceList(d + 1);

    indent(out, d + 1);
    out += "MeshNormals {\n";
    indent(out, d + 2);
    out += std::to_string(m.normals.size()) + ";\n";
    for (std::size_t i = 0; i < m.normals.size(); ++i) {
        indent(out, d + 2);
        const auto& n = m.normals[i];
        out += num(n[0]) + ";" + num(n[1]) + ";" + num(n[2]) + (i + 1 < m.normals.size() ? ";,\n" : ";;\n");
    }
    faceList(d + 2);
    indent(out, d + 1);
    out += "}\n";

    indent(out, d + 1);
    out += "MeshTextureCoords {\n";
    indent(out, d + 2);
    out += std::to_string(m.uvs.size()) + ";\n";
    for (std::size_t i = 0; i < m.uvs.size(); ++i) {
        indent(out, d + 2);
        out += num(m.uvs[i][0]) + ";" + num(m.uvs[i][1]) + (i + 1 < m.uvs.size() ? ";,\n" : ";;\n");
    }
    indent(out, d + 1);
    out += "}\n";

    if (!m.materials.empty()) {
        indent(out, d + 1);
        out += "MeshMaterialList {\n";
        indent(out, d + 2);
        out += std::to_string(m.materials.size()) + ";\n";
        indent(out, d + 2);
        // The face count is followed by one material index per face. A face with no entry in
        // faceMaterials gets material 0.
        out += std::to_string(m.faces.size()) + ";\n";
        for (std::size_t i = 0; i < m.faces.size(); ++i) {
            indent(out, d + 2);
            // The material indices are separated by "," rather than ";,", and the last one ends
            // ";;".
            out += std::to_string(i < m.faceMaterials.size() ? m.faceMaterials[i] : 0) +
                   (i + 1 < m.faces.size() ? ",\n" : ";;\n");
        }
        for (const XMeshMaterial& mat : m.materials) {
            indent(out, d + 2);
            out += "Material {\n";
            indent(out, d + 3);
            // Diffuse has four components, while specular and emissive have three each.
            out += num(mat.diffuse[0]) + ";" + num(mat.diffuse[1]) + ";" + num(mat.diffuse[2]) + ";" +
                   num(mat.diffuse[3]) + ";;\n";
            indent(out, d + 3);
            out += num(mat.power) + ";\n";
            indent(out, d + 3);
            out += num(mat.specular[0]) + ";" + num(mat.specular[1]) + ";" + num(mat.specular[2]) + ";;\n";
            indent(out, d + 3);
            out += num(mat.emissive[0]) + ";" + num(mat.emissive[1]) + ";" + num(mat.emissive[2]) + ";;\n";
            // A material without a texture has no TextureFilename block.
            if (!mat.texture.empty()) {
                indent(out, d + 3);
                out += "TextureFilename { \"" + mat.texture + "\"; }\n";
            }
            indent(out, d + 2);
            out += "}\n";
        }
        indent(out, d + 1);
        out += "}\n";
    }
    indent(out, d);
    out += "}\n";
}

// Frames are written recursively: the matrix first, then this frame's meshes, then its child
// frames, each one level deeper.
void writeFrame(std::string& out, const XFrameData& f, int d) {
    indent(out, d);
    out += "Frame " + f.name + " {\n";
    indent(out, d + 1);
    out += "FrameTransformMatrix {\n";
    indent(out, d + 2);
    // All 16 matrix values go on one line, separated by commas, with ";;" after the last.
    for (int i = 0; i < 16; ++i)
        out += num(f.matrix[i]) + (i < 15 ? "," : ";;\n");
    indent(out, d + 1);
    out += "}\n";
    for (const XMeshData& m : f.meshes)
        writeMesh(out, m, d + 1);
    for (const XFrameData& c : f.children)
        writeFrame(out, c, d + 1);
    indent(out, d);
    out += "}\n";
}

} // namespace

// Pushing to the three arrays together keeps one index meaning the same vertex in positions,
// normals and uvs. The returned index is the one triangle() expects.
unsigned XMeshData::vertex(std::array<float, 3> p, std::array<float, 3> n, std::array<float, 2> uv) {
    positions.push_back(p);
    normals.push_back(n);
    uvs.push_back(uv);
    return unsigned(positions.size() - 1);
}

// faceMaterials grows with faces, so the two stay index for index. The vertex indices are not
// checked against positions.
void XMeshData::triangle(unsigned a, unsigned b, unsigned c, unsigned material) {
    faces.push_back({a, b, c});
    faceMaterials.push_back(material);
}

std::string writeXText(const std::vector<XFrameData>& frames) {
    // The header comes first, then each top-level frame at depth 0.
    std::string out = "xof 0303txt 0032\n";
    for (const XFrameData& f : frames)
        writeFrame(out, f, 0);
    return out;
}

} // namespace content
