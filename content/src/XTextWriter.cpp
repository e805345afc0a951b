// Writes .x model files in the text format, the form the game's reader takes.
#include "XTextWriter.h"

#include <cstdio>
#include <utility>

namespace content {

namespace {

using V3 = std::array<float, 3>;

V3 sub(V3 a, V3 b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
V3 cross(V3 a, V3 b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float dot(V3 a, V3 b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

std::string num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", double(v) == 0.0 ? 0.0 : double(v));
    return buf;
}

void indent(std::string& out, int depth) {
    out.append(std::size_t(depth) * 1, ' ');
}

void writeMesh(std::string& out, const XMeshData& m, int d) {
    indent(out, d);
    out += "Mesh " + m.name + " {\n";
    indent(out, d + 1);
    out += std::to_string(m.positions.size()) + ";\n";
    for (std::size_t i = 0; i < m.positions.size(); ++i) {
        indent(out, d + 1);
        const auto& p = m.positions[i];
        out += num(p[0]) + ";" + num(p[1]) + ";" + num(p[2]) + (i + 1 < m.positions.size() ? ";,\n" : ";;\n");
    }
    auto faceList = [&](int depth) {
        indent(out, depth);
        out += std::to_string(m.faces.size()) + ";\n";
        for (std::size_t i = 0; i < m.faces.size(); ++i) {
            indent(out, depth);
            const auto& f = m.faces[i];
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
        out += std::to_string(m.faces.size()) + ";\n";
        for (std::size_t i = 0; i < m.faces.size(); ++i) {
            indent(out, d + 2);
            out += std::to_string(i < m.faceMaterials.size() ? m.faceMaterials[i] : 0) +
                   (i + 1 < m.faces.size() ? ",\n" : ";;\n");
        }
        for (const XMeshMaterial& mat : m.materials) {
            indent(out, d + 2);
            out += "Material {\n";
            indent(out, d + 3);
            out += num(mat.diffuse[0]) + ";" + num(mat.diffuse[1]) + ";" + num(mat.diffuse[2]) + ";" +
                   num(mat.diffuse[3]) + ";;\n";
            indent(out, d + 3);
            out += num(mat.power) + ";\n";
            indent(out, d + 3);
            out += num(mat.specular[0]) + ";" + num(mat.specular[1]) + ";" + num(mat.specular[2]) + ";;\n";
            indent(out, d + 3);
            out += num(mat.emissive[0]) + ";" + num(mat.emissive[1]) + ";" + num(mat.emissive[2]) + ";;\n";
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

void writeFrame(std::string& out, const XFrameData& f, int d) {
    indent(out, d);
    out += "Frame " + f.name + " {\n";
    indent(out, d + 1);
    out += "FrameTransformMatrix {\n";
    indent(out, d + 2);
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

unsigned XMeshData::vertex(std::array<float, 3> p, std::array<float, 3> n, std::array<float, 2> uv) {
    positions.push_back(p);
    normals.push_back(n);
    uvs.push_back(uv);
    return unsigned(positions.size() - 1);
}

void XMeshData::triangle(unsigned a, unsigned b, unsigned c, unsigned material) {
    faces.push_back({a, b, c});
    faceMaterials.push_back(material);
}

std::string writeXText(const std::vector<XFrameData>& frames) {
    std::string out = "xof 0303txt 0032\n";
    for (const XFrameData& f : frames)
        writeFrame(out, f, 0);
    return out;
}

void facing(XMeshData& m, unsigned a, unsigned b, unsigned c, unsigned material) {
    V3 n = cross(sub(m.positions[b], m.positions[a]), sub(m.positions[c], m.positions[a]));
    V3 want = {m.normals[a][0] + m.normals[b][0] + m.normals[c][0],
               m.normals[a][1] + m.normals[b][1] + m.normals[c][1],
               m.normals[a][2] + m.normals[b][2] + m.normals[c][2]};
    if (dot(n, want) < 0) std::swap(b, c);
    m.triangle(a, b, c, material);
}

void quad(XMeshData& m, V3 p0, V3 p1, V3 p2, V3 p3, V3 n, unsigned material) {
    unsigned a = m.vertex(p0, n, {0, 1}), b = m.vertex(p1, n, {1, 1}), c = m.vertex(p2, n, {1, 0}),
             d = m.vertex(p3, n, {0, 0});
    facing(m, a, b, c, material);
    facing(m, a, c, d, material);
}

void box(XMeshData& m, V3 lo, V3 hi, unsigned material) {
    const float x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
    quad(m, {x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}, {0, 0, -1}, material);
    quad(m, {x1, y0, z1}, {x0, y0, z1}, {x0, y1, z1}, {x1, y1, z1}, {0, 0, 1}, material);
    quad(m, {x0, y0, z1}, {x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {-1, 0, 0}, material);
    quad(m, {x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}, {1, 0, 0}, material);
    quad(m, {x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}, {0, 1, 0}, material);
    quad(m, {x0, y0, z1}, {x1, y0, z1}, {x1, y0, z0}, {x0, y0, z0}, {0, -1, 0}, material);
}

} // namespace content
