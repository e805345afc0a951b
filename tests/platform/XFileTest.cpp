// The .x text reader: frames, meshes and materials of a small model, and damaged files of every kind.
#include "platform/base/Paths.h"
#include "platform/dx/XFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

using namespace plat::dx;

namespace {

const std::string kFixtures = std::string(TESSARIN_FIXTURES_DIR) + "x/";

const XFrame* findFrame(const std::vector<XFrame>& frames, const std::string& name) {
    for (const XFrame& f : frames) {
        if (f.name == name) return &f;
        if (const XFrame* c = findFrame(f.children, name)) return c;
    }
    return nullptr;
}

} // namespace

TEST(XFile, ReadsFramesMeshesAndMaterials) {
    std::string before = plat::currentFolder();
    XFileData data;
    std::string error;
    ASSERT_EQ(loadXFile(kFixtures + "two_frames.x", data, error), plat::S_OK) << error;
    EXPECT_EQ(plat::currentFolder(), before);

    ASSERT_EQ(data.roots.size(), 1u); // the top-level material is only referenced
    const XFrame& hull = data.roots[0];
    EXPECT_EQ(hull.name, "Hull");
    EXPECT_FLOAT_EQ(hull.matrix._43, 10.0f);
    ASSERT_EQ(hull.meshes.size(), 1u);
    ASSERT_EQ(hull.children.size(), 1u); // the unknown object is skipped

    const XMeshContainer& deck = hull.meshes[0];
    EXPECT_EQ(deck.name, "Deck");
    EXPECT_EQ(deck.mesh.format(), std::uint32_t(MESHFMT_XYZ | MESHFMT_NORMAL | MESHFMT_TEX1));
    EXPECT_EQ(deck.mesh.vertexCount(), 4u);
    EXPECT_EQ(deck.mesh.faceCount(), 2u); // the quad becomes a fan of two triangles
    EXPECT_EQ(deck.adjacency.size(), 6u);
    EXPECT_EQ(deck.adjacency[2], 1u); // the triangles share the diagonal
    EXPECT_EQ(deck.adjacency[3], 0u);
    for (const MeshVertex& v : deck.mesh.vertices())
        EXPECT_FLOAT_EQ(v.normal[1], 1.0f);
    // Vertices follow the corners (3, 2, 1, 0): the third is position 1 with texture (1, 1).
    EXPECT_FLOAT_EQ(deck.mesh.vertices()[2].position[2], -1.0f);
    EXPECT_FLOAT_EQ(deck.mesh.vertices()[2].uv[1], 1.0f);
    ASSERT_EQ(deck.materials.size(), 2u);
    EXPECT_EQ(deck.materials[0].textureFilename, "Deck.TGA");
    // The name resolves in the model's own folder, whatever the case of the file there.
    EXPECT_EQ(deck.materials[0].texturePath, kFixtures + "deck.tga");
    EXPECT_FLOAT_EQ(deck.materials[1].diffuse[1], 0.6f);
    EXPECT_FLOAT_EQ(deck.materials[1].power, 20.0f);
    EXPECT_FLOAT_EQ(deck.materials[1].emissive[2], 0.1f);
    EXPECT_EQ(deck.mesh.attributes(), (std::vector<std::uint32_t>{0, 0}));

    // A frame holding two meshes keeps both.
    const XFrame* turret = findFrame(data.roots, "Turret");
    ASSERT_NE(turret, nullptr);
    EXPECT_FLOAT_EQ(turret->matrix._42, 2.0f);
    ASSERT_EQ(turret->meshes.size(), 2u);
    EXPECT_EQ(turret->meshes[0].name, "Barrel");
    EXPECT_EQ(turret->meshes[1].name, "Shield");
    const Mesh& barrel = turret->meshes[0].mesh;
    EXPECT_TRUE(barrel.format() & MESHFMT_DIFFUSE);
    EXPECT_EQ(barrel.vertices()[0].color, 0xFFFF0000u);
    EXPECT_EQ(barrel.vertices()[2].color, 0x800000FFu);
    EXPECT_TRUE(turret->meshes[0].materials.empty());
    ASSERT_EQ(turret->meshes[1].materials.size(), 1u);
    EXPECT_FLOAT_EQ(turret->meshes[1].materials[0].diffuse[0], 0.8f);
}

TEST(XFile, NormalsSplitVerticesAndMergedLoadPlacesMeshes) {
    // A cube of 8 corners with one normal per side: 24 vertices, 12 triangles.
    std::string cube = "xof 0303txt 0032\nMesh Box {8;"
                       "0;0;0;,1;0;0;,1;1;0;,0;1;0;,0;0;1;,1;0;1;,1;1;1;,0;1;1;;"
                       "6;4;0,3,2,1;,4;4,5,6,7;,4;0,1,5,4;,4;2,3,7,6;,4;1,2,6,5;,4;0,4,7,3;;"
                       "MeshNormals{6;0;0;-1;,0;0;1;,0;-1;0;,0;1;0;,1;0;0;,-1;0;0;;"
                       "6;4;0,0,0,0;,4;1,1,1,1;,4;2,2,2,2;,4;3,3,3,3;,4;4,4,4,4;,4;5,5,5,5;;}}";
    XFileData data;
    std::string error;
    ASSERT_EQ(parseXFile(cube, "", data, error), plat::S_OK) << error;
    ASSERT_EQ(data.roots.size(), 1u);
    EXPECT_EQ(data.roots[0].name, "");
    const Mesh& box = data.roots[0].meshes.at(0).mesh;
    EXPECT_EQ(box.vertexCount(), 24u);
    EXPECT_EQ(box.faceCount(), 12u);
    // Every side's triangles find their neighbours across the split vertices.
    for (std::uint32_t a : data.roots[0].meshes[0].adjacency)
        EXPECT_NE(a, kNoAdjacentFace);

    XMeshContainer merged;
    ASSERT_EQ(loadXMeshMerged(kFixtures + "two_frames.x", merged, error), plat::S_OK) << error;
    EXPECT_EQ(merged.mesh.faceCount(), 4u);
    // Deck 2 + a white default for the barrel + brass of the shield.
    ASSERT_EQ(merged.materials.size(), 4u);
    EXPECT_EQ(merged.mesh.attributes(), (std::vector<std::uint32_t>{0, 0, 2, 3}));
    BoundingBox box2 = merged.mesh.boundingBox();
    EXPECT_FLOAT_EQ(box2.min.z, -1.0f + 10.0f); // deck moved by the hull frame
    EXPECT_FLOAT_EQ(box2.max.y, 3.0f);          // barrel raised by turret and hull
}

TEST(XFile, ReferencesStandForNamedObjects) {
    // A mesh defined once at the top and placed by two frames; a reference to nothing is skipped.
    const std::string text =
        "xof 0303txt 0032\n"
        "Mesh Shared { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;; }\n"
        "Frame A { { Shared } { Nowhere } }\n"
        "Frame B { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 5,0,0,1;; } { Shared } }\n";
    XFileData data;
    std::string error;
    ASSERT_EQ(parseXFile(text, "", data, error), plat::S_OK) << error;
    ASSERT_EQ(data.roots.size(), 2u); // the referenced mesh is not also a loose mesh of its own
    for (const XFrame& f : data.roots) {
        ASSERT_EQ(f.meshes.size(), 1u) << f.name;
        EXPECT_EQ(f.meshes[0].name, "Shared");
        EXPECT_EQ(f.meshes[0].mesh.faceCount(), 1u);
    }
    XMeshContainer merged = mergeXMeshes(data);
    EXPECT_EQ(merged.mesh.faceCount(), 2u);
    EXPECT_FLOAT_EQ(merged.mesh.boundingBox().max.x, 6.0f);
}

TEST(XFile, SkinWeightsFollowTheSplitVertices) {
    XFileData data;
    std::string error;
    ASSERT_EQ(loadXFile(kFixtures + "skinned.x", data, error), plat::S_OK) << error;
    const XMeshContainer& m = data.roots.at(0).meshes.at(0);
    // Corners (0,1,2) with normal 0 make vertices 0..2, corners (0,2,3) with normal 1 make 3..5.
    ASSERT_EQ(m.mesh.vertexCount(), 6u);
    ASSERT_NE(m.skin, nullptr);
    EXPECT_EQ(m.skin->maxWeightsPerVertex, 2u);
    ASSERT_EQ(m.skin->bones.size(), 2u);
    const XSkinBone& b1 = m.skin->bones[0];
    const XSkinBone& b2 = m.skin->bones[1];
    EXPECT_EQ(b1.name, "Bone1");
    EXPECT_EQ(b2.name, "Bone2");
    // Positions 0 and 2 each have two copies, and every copy carries the weight.
    EXPECT_EQ(b1.vertices, (std::vector<std::uint32_t>{0, 3, 1, 2, 4}));
    EXPECT_EQ(b1.weights, (std::vector<float>{1.0f, 1.0f, 0.75f, 0.5f, 0.5f}));
    EXPECT_EQ(b2.vertices, (std::vector<std::uint32_t>{2, 4, 5}));
    EXPECT_EQ(b2.weights, (std::vector<float>{0.5f, 0.5f, 1.0f}));
    EXPECT_FLOAT_EQ(b1.offset._42, -1.0f);
    EXPECT_FLOAT_EQ(b1.offset._11, 1.0f);
    EXPECT_FLOAT_EQ(b2.offset._33, 2.0f);
    EXPECT_FLOAT_EQ(b2.offset._42, -3.0f);
    EXPECT_FLOAT_EQ(b2.offset._44, 1.0f);

    // A mesh without skin has none; merging drops the skin with the frames.
    ASSERT_EQ(loadXFile(kFixtures + "two_frames.x", data, error), plat::S_OK) << error;
    EXPECT_EQ(data.roots.at(0).meshes.at(0).skin, nullptr);

    // Reordered vertices: new vertex 0 was old 2, new 1 was old 0; old 1 was dropped with its weight.
    XSkinInfo moved{2, 2, {{"B", {0, 1, 2}, {0.1f, 0.2f, 0.3f}, {}}}};
    XSkinInfo r = moved.remapped({2, 0});
    ASSERT_EQ(r.bones.size(), 1u);
    EXPECT_EQ(r.bones[0].vertices, (std::vector<std::uint32_t>{1, 0}));
    EXPECT_EQ(r.bones[0].weights, (std::vector<float>{0.1f, 0.3f}));
}

TEST(XFile, DamagedInputsGiveTheirErrors) {
    const std::string h = "xof 0303txt 0032\n";
    std::string deep = h;
    for (int i = 0; i < 200; ++i)
        deep += "Frame {";
    // Each level places the one below twice: a million frames from a few lines.
    std::string doubling = h + "Frame F0 { }\n";
    for (int i = 1; i <= 20; ++i)
        doubling += "Frame F" + std::to_string(i) + " { { F" + std::to_string(i - 1) + " } { F" +
                    std::to_string(i - 1) + " } }\n";
    // A 50-triangle mesh M placed 2^16 times through frames that each place the level below twice.
    std::string meshDoubling = h + "Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 50;";
    for (int i = 0; i < 50; ++i)
        meshDoubling += " 3;0,1,2;" + std::string(i < 49 ? "," : ";");
    meshDoubling += " }\nFrame G0 { { M } }\n";
    for (int i = 1; i <= 16; ++i)
        meshDoubling += "Frame G" + std::to_string(i) + " { { G" + std::to_string(i - 1) + " } { G" +
                        std::to_string(i - 1) + " } }\n";
    const std::string skinMesh = "Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n";
    const std::string offset = "1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;;";
    const std::string cases[][3] = {
        {"", "invalid", "not an .x file"},
        {"xof 0303bin 0032\x01\x02", "notimpl", "binary"},
        {"xof 0303tzip0032xyz", "notimpl", "compressed"},
        {"xof 0303bzip0032xyz", "notimpl", "compressed"},
        {"xof 0303txt 0016 Frame {}", "invalid", "float size"},
        {h + "Header {1;0;1;}", "invalid", "no frame or mesh"},
        {h + "Mesh m { 3; 0;0;0;, 1;0;0;", "invalid", "file ends inside Mesh 'm'"},
        {h + "Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,5;; }", "invalid", "uses vertex 5 of 3"},
        {h + "Mesh m { 1000000; 0;0;0;; 1; 3;0,0,0;; }", "invalid", "vertex count"},
        {h + "Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 99999999; 3;0,1,2;; }", "invalid", "face count"},
        {h + "Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 2;0,1;; }", "invalid", "fewer than three corners"},
        {h + "Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshNormals { 1; 0;1;0;; 1; 3;0,0,1;; } }",
         "invalid", "normal out of range"},
        {h + "Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshNormals { 1; 0;1;0;; 2; 3;0,0,0;; } }",
         "invalid", "one face per face"},
        {h + "Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshTextureCoords { 2; 0;0;, 1;1;; } }",
         "invalid", "2 entries for 3 vertices"},
        {h + "Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshVertexColors { 1; 7;1;1;1;1;; } }",
         "invalid", "colour for vertex 7"},
        {h + "Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 4;; Material "
             "{1;1;1;1;;0;0;0;0;;0;0;0;;} } }",
         "invalid", "uses material 4 of 1"},
        {h + "Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 2; 1; 0;; Material "
             "{1;1;1;1;;0;0;0;0;;0;0;0;;} } }",
         "invalid", "names 2 materials but holds 1"},
        {h + "Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; { Missing } } }",
         "invalid", "unknown material 'Missing'"},
        {h + "Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; Material "
             "{1;1;1;;} } }",
         "invalid", "needs 11 numbers"},
        {h + "Frame f { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0;; } }", "invalid",
         "needs 16 numbers"},
        {h + "Frame f { Mesh m { 3; -1.5;x;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; } }", "invalid", "face count"},
        {h + "Material m { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"open.tga; } }", "invalid",
         "string not closed"},
        {h + "template T { <1234", "invalid", "not closed"},
        {h + "Frame f }", "invalid", "'{' expected"},
        {deep, "invalid", "nested too deeply"},
        // Skins: counts and vertex numbers checked against the mesh, weights finite.
        {h + skinMesh + "SkinWeights { \"B\"; 1; 7; 1.0; " + offset + " } }", "invalid",
         "line 3: SkinWeights: entry 0 is for vertex 7 of 3"},
        {h + skinMesh + "SkinWeights { \"B\"; 99; 0; 1.0; " + offset + " } }", "invalid",
         "weight count missing or larger than the data"},
        {h + skinMesh + "SkinWeights { \"B\"; 1; 0; 1.0; 1,0,0,0; } }", "invalid", "weight count"},
        {h + skinMesh + "SkinWeights { \"B\"; 1; 0; nan; " + offset + " } }", "invalid",
         "value 'nan' is not a finite number"},
        {h + skinMesh + "SkinWeights { \"B\"; 1; 0; 1e39; " + offset + " } }", "invalid",
         "a weight is not a finite number"},
        {h + skinMesh + "SkinWeights { 1; 0; 1.0; " + offset + " } }", "invalid", "has no frame name"},
        {h + skinMesh + "XSkinMeshHeader { 1; 1; 2; } SkinWeights { \"B\"; 1; 0; 1.0; " + offset + " } }",
         "invalid", "XSkinMeshHeader: names 2 bones but the mesh holds 1"},
        {h + skinMesh + "XSkinMeshHeader { 1; 1; } }", "invalid", "needs three counts"},
        // References that double the frames at every level: stopped by what the file's size allows.
        {doubling, "invalid", "references make more than 65536 vertices, triangles and objects"},
        // A stray '>' starts no token: refused, not read as an empty word for ever.
        {h + ">", "invalid", "line 2: unexpected '>'"},
        {h + "template T { > }", "invalid", "unexpected '>'"},
        {h + "Frame F { > }", "invalid", "unexpected '>'"},
        // One small mesh placed by references, 2^16 times over in a few hundred bytes.
        {meshDoubling, "invalid", "references make more than 65536 vertices, triangles and objects"},
    };
    for (const auto& c : cases) {
        XFileData data;
        std::string error;
        plat::HRESULT hr = parseXFile(c[0], "", data, error);
        plat::HRESULT want = c[1] == "notimpl" ? plat::E_NOTIMPL : plat::D3DXERR_INVALIDDATA;
        EXPECT_EQ(hr, want) << c[0].substr(0, 80);
        EXPECT_NE(error.find(c[2]), std::string::npos)
            << "error '" << error << "' for " << c[0].substr(0, 80);
        EXPECT_TRUE(data.roots.empty());
    }

    struct FileCase {
        const char* name;
        plat::HRESULT result;
        const char* error;
    };
    const FileCase files[] = {
        {"cut_short.x", plat::D3DXERR_INVALIDDATA, "file ends inside"},
        {"binary.x", plat::E_NOTIMPL, "binary"},
        {"no_such_file.x", plat::E_FILENOTFOUND, "cannot open"},
        {"", plat::E_FILENOTFOUND, "a folder, not a model file"}, // the fixture folder itself
    };
    for (const FileCase& f : files) {
        XFileData data;
        std::string error;
        EXPECT_EQ(loadXFile(kFixtures + f.name, data, error), f.result) << f.name;
        EXPECT_NE(error.find(f.error), std::string::npos) << f.name << ": " << error;
    }
}

TEST(XFile, TextureNamesStayInsideTheModelFolder) {
    auto textureOf = [](const std::string& name) {
        std::string text =
            "xof 0303txt 0032\nMesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;;"
            " Material {1;1;1;1;;0;0;0;0;;0;0;0;; TextureFilename { \"" +
            name + "\"; } } } }";
        XFileData data;
        std::string error;
        EXPECT_EQ(parseXFile(text, kFixtures, data, error), plat::S_OK) << error;
        return data.roots.at(0).meshes.at(0).materials.at(0);
    };
    EXPECT_EQ(textureOf("DECK.tga").texturePath, kFixtures + "deck.tga");
    EXPECT_EQ(textureOf("sub\\a.tga").texturePath, kFixtures + "sub/a.tga");
    for (const char* refused : {"..\\secret.tga", "/etc/passwd", "a/../../b.tga"}) {
        XMaterial m = textureOf(refused);
        EXPECT_EQ(m.texturePath, "") << refused;
        EXPECT_FALSE(m.textureFilename.empty());
    }
}

TEST(XFile, EveryCutOfAModelFailsCleanly) {
    std::ifstream in(kFixtures + "two_frames.x", std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(whole.size(), 1000u);
    // Cut anywhere before the final brace, the file is refused with a reason; nothing is read past the end.
    const std::size_t lastBrace = whole.rfind('}');
    for (std::size_t n = 0; n < lastBrace; ++n) {
        XFileData data;
        std::string error;
        plat::HRESULT hr = parseXFile(std::string_view(whole.data(), n), kFixtures, data, error);
        if (plat::SUCCEEDED(hr)) continue; // a cut between top-level objects leaves a whole file
        EXPECT_FALSE(error.empty()) << n;
        EXPECT_TRUE(data.roots.empty()) << n;
    }
}
