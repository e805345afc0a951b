// Every ship type drawn as the game composes it: the hull model with its mounts at their places and the
// device visuals at theirs, seen from the side and from above; the silhouette must have the ship's
// proportions. The pictures are kept for review.
#include "EngineTestDevice.h"

#include "common/core/cSysFiles.h"
#include "common/engine/CXFileEntity.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/libTex.h"
#include "platform/base/Paths.h"
#include "platform/dx/Image.h"
#include "platform/gfx/Texture.h"
#include "tests/support/CaseName.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>

namespace {

using json = nlohmann::json;
namespace gfx = plat::gfx;
namespace dx = plat::dx;

// Models and textures come from the main folder, while the ship and catalogue JSON come from the
// source tree's content data.
const std::string kMain = TESSARIN_MAIN_DIR;
const std::string kData = std::string(TESSARIN_SOURCE_DIR) + "content/data/";

json readJson(const std::string& path) {
    // nlohmann's parse throws on malformed text, so a bad file ends the test with an exception.
    return json::parse(testsupport::readWholeFile(path));
}

std::map<int, json> byId(const json& list) {
    // Records are keyed by id. A repeated id keeps the last record, and a record without an id
    // makes at() throw.
    std::map<int, json> out;
    for (const json& r : list)
        out[r.at("id").get<int>()] = r;
    return out;
}

// The layout matches the FVF set before drawing: position, then normal, then one texture
// coordinate pair.
struct Vertex {
    float p[3], n[3], uv[2];
};

// One loaded model with the texture of each material; drawn with the fixed pipeline.
struct Model {
    std::unique_ptr<CXFileEntity> entity;
    int textureFolderKind = 0;
};

std::string prefixOf(const std::string& name) {
    // Takes everything before the first underscore, in upper case, or the whole name if it has
    // none; "bxr_3" gives "BXR".
    const auto cut = name.find('_');
    std::string p = name.substr(0, cut);
    for (char& c : p)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return p;
}

// Frames the game draws: visible parts only (no rooms, objects, armour, systems or points).
bool drawn(const std::string& name) {
    // A frame rejected here is skipped with its whole subtree, since drawTree does not go into its
    // children.
    const std::string p = prefixOf(name);
    return p != "BXR" && p != "BXO" && p != "ARM" && p != "XYZ" && p != "BXZ" && p != "GZN";
}

class ShipPicture {
  public:
    ShipPicture(gfx::Device* device, int variant) : device(device), variant(variant) {}

    void drawTree(const CMeshFrame* f, const dx::Matrix& parent, int folderKind) {
        // Siblings are walked in a loop and children by recursion. Each frame's matrix is applied
        // before its parent's, so nested offsets build up from the root.
        for (; f; f = f->pFrameSibling) {
            const dx::Matrix world = f->TransformationMatrix * parent;
            if (!drawn(f->Name)) continue;
            for (const CMeshContainer* c = f->pMeshContainer; c; c = c->pNextMeshContainer)
                drawContainer(*c, world, folderKind);
            drawTree(f->pFrameFirstChild, world, folderKind);
        }
    }

    // The rooms alone, each compartment kind in a colour of its own (for review of the layout).
    void drawRooms(const CMeshFrame* f, const dx::Matrix& parent) {
        // Unlike drawTree, this descends into every frame, drawn or not, because the rooms are
        // frames drawTree hides.
        for (; f; f = f->pFrameSibling) {
            const dx::Matrix world = f->TransformationMatrix * parent;
            if (prefixOf(f->Name) == "BXR" && f->pMeshContainer) {
                // The number after the three-letter prefix and its separator gives the kind:
                // "BXR_12" gives 12.
                const int kind = std::atoi(f->Name.c_str() + 4);
                CMeshContainer c;
                // The mesh is copied, so zeroing its attributes below leaves the loaded model
                // unchanged.
                c.pMesh = std::make_unique<dx::Mesh>(*f->pMeshContainer->pMesh);
                c.NumMaterials = 1;
                CMeshMaterial m;
                // Three sines a third of a turn apart give each kind its own colour, with each
                // channel in 0..1. Kind 1, for example, gives about (0.87, 0.02, 0.62).
                const float hue = float(kind) * 0.37f;
                m.MatD3D.Diffuse = {0.5f + 0.5f * std::sin(hue * 6.28f),
                                    0.5f + 0.5f * std::sin(hue * 6.28f + 2.1f),
                                    0.5f + 0.5f * std::sin(hue * 6.28f + 4.2f), 1};
                c.pMaterials.push_back(m);
                // Every face goes to material 0, the only one, so each room draws in a single
                // call.
                for (std::uint32_t& a : c.pMesh->attributes())
                    a = 0;
                drawContainer(c, world, 0);
            }
            drawRooms(f->pFrameFirstChild, world);
        }
    }

    // The texture of a material: the paint variant's own file for ship textures.
    int texture(const std::string& name, int folderKind) {
        // Only the last "_c0." is replaced; with variant 2, "hull_c0.dds" becomes "hull_c2.dds",
        // and other names pass through unchanged.
        std::string file = name;
        const auto at = file.rfind("_c0.");
        if (at != std::string::npos) file.replace(at, 4, "_c" + std::to_string(variant) + ".");
        // Results are cached by resolved name, with failures stored as -1, so each file is asked
        // of the library once per picture.
        auto it = textures.find(file);
        if (it != textures.end()) return it->second;
        int handle = -1;
        if (plat::FAILED(texLib.AddTex(device, file.c_str(), handle, folderKind, 0, true, true, 0)))
            handle = -1;
        textures[file] = handle;
        return handle;
    }

    void drawContainer(const CMeshContainer& c, const dx::Matrix& world, int folderKind) {
        // Faces are unpacked per material into a fresh vertex list of three new vertices each, so
        // every index equals its own position.
        const dx::Mesh& m = *c.pMesh;
        device->SetTransform(gfx::TS_WORLD, &world);
        // At least one pass runs, so a mesh with no materials still draws its material-0 faces, in
        // the grey used below.
        for (std::uint32_t material = 0; material < std::max<std::uint32_t>(1, c.NumMaterials); ++material) {
            std::vector<Vertex> verts;
            std::vector<std::uint32_t> idx;
            for (std::uint32_t face = 0; face < m.faceCount(); ++face) {
                // Without an attribute table, every face belongs to material 0.
                const std::uint32_t a = m.attributes().empty() ? 0 : m.attributes()[face];
                if (a != material) continue;
                for (int k = 0; k < 3; ++k) {
                    const dx::MeshVertex& v = m.vertices()[m.indices()[face * 3 + std::uint32_t(k)]];
                    verts.push_back({{v.position[0], v.position[1], v.position[2]},
                                     {v.normal[0], v.normal[1], v.normal[2]},
                                     {v.uv[0], v.uv[1]}});
                    idx.push_back(std::uint32_t(idx.size()));
                }
            }
            // A material with no faces is skipped rather than issuing an empty draw.
            if (verts.empty()) continue;
            gfx::Material9 mat{};
            gfx::Texture* tex = nullptr;
            if (material < c.NumMaterials) {
                const CMeshMaterial& cm = c.pMaterials[material];
                mat = cm.MatD3D;
                if (!cm.pTextureFilename.empty())
                    tex = texLib.getTexture(texture(cm.pTextureFilename, folderKind));
            } else {
                mat.Diffuse = {0.6f, 0.6f, 0.6f, 1};
            }
            // Ambient is set to 55% of the diffuse colour, so shaded faces keep the material's hue
            // under the ambient light.
            mat.Ambient = {mat.Diffuse.r * 0.55f, mat.Diffuse.g * 0.55f, mat.Diffuse.b * 0.55f, 1};
            device->SetMaterial(&mat);
            device->SetTexture(0, tex);
            // Each material's triangles go in one immediate indexed draw of idx.size() / 3
            // triangles.
            device->DrawIndexedPrimitiveUP(gfx::PT_TRIANGLELIST, 0, std::uint32_t(verts.size()),
                                           std::uint32_t(idx.size() / 3), idx.data(), gfx::FMT_INDEX32,
                                           verts.data(), sizeof(Vertex));
        }
    }

    gfx::Device* device;
    int variant;
    // Texture handles by resolved file name, kept for this picture only.
    std::map<std::string, int> textures;
};

// The frames of a tree with their matrices in model space, by upper-case name.
void collectPoints(const CMeshFrame* f, const dx::Matrix& parent, std::map<std::string, dx::Matrix>& out) {
    // Every frame is recorded under its upper-case name, drawn or not. A repeated name keeps the
    // last frame visited.
    for (; f; f = f->pFrameSibling) {
        const dx::Matrix world = f->TransformationMatrix * parent;
        std::string name = f->Name;
        for (char& c : name)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        out[name] = world;
        collectPoints(f->pFrameFirstChild, world, out);
    }
}

struct Silhouette {
    // The box starts empty with right below left, so width() stays negative until a pixel is
    // found.
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

class ShipModelRender : public ::testing::Test {
  protected:
    static constexpr int kWidth = 960, kHeight = 400;
    void SetUp() override {
        // The device member is built before SetUp. Without it the test is skipped, and TearDown
        // leaves the globals alone.
        if (!gl.device()) GTEST_SKIP() << "no GL device on this machine";
        // The folders are stored in this order, and TearDown restores them by index.
        saved = {sysFiles.unitTexturesFolder, sysFiles.weaponTexturesFolder, sysFiles.commonTexturesFolder,
                 sysFiles.uiTexturesFolder};
        sysFiles.unitTexturesFolder = kMain + "models/units/textures/";
        sysFiles.weaponTexturesFolder = kMain + "models/weapons/textures/";
        sysFiles.commonTexturesFolder = kMain + "models/common/textures/";
        sysFiles.uiTexturesFolder = kMain + "models/UI/textures/";
        renderStates.Attach(gl.device());
    }
    void TearDown() override {
        if (!gl.device()) return;
        texLib.Reset();
        sysFiles.unitTexturesFolder = saved[0];
        sysFiles.weaponTexturesFolder = saved[1];
        sysFiles.commonTexturesFolder = saved[2];
        sysFiles.uiTexturesFolder = saved[3];
    }

    // Only rows above rowLimit count, and a pixel belongs to the ship when its 24-bit colour
    // differs from the background. Rows are taken as kWidth pixels long.
    Silhouette measure(std::vector<std::uint32_t>& pixels, std::uint32_t background, int rowLimit) {
        Silhouette s;
        for (int y = 0; y < std::min(kHeight, rowLimit); ++y)
            for (int x = 0; x < kWidth; ++x)
                if ((pixels[std::size_t(y * kWidth + x)] & 0xffffff) != background) {
                    s.left = std::min(s.left, x), s.right = std::max(s.right, x);
                    s.top = std::min(s.top, y), s.bottom = std::max(s.bottom, y);
                }
        return s;
    }

    void save(const std::vector<std::uint32_t>& pixels, const std::string& name) {
        // In a parameterised test, name() includes the case after a slash, so each ship gets its
        // own subfolder.
        const std::string folder =
            kMain + "../screenshots/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::create_directories(folder);
        std::vector<std::uint8_t> rgba(pixels.size() * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            rgba[i * 4 + 0] = std::uint8_t(pixels[i] >> 16);
            rgba[i * 4 + 1] = std::uint8_t(pixels[i] >> 8);
            rgba[i * 4 + 2] = std::uint8_t(pixels[i]);
            rgba[i * 4 + 3] = 255;
        }
        dx::saveImageFile(folder + name + ".png", dx::ImageFileFormat::Png, kWidth, kHeight, rgba.data(),
                          std::size_t(kWidth) * 4);
    }

    // The device is created with the fixture, before SetUp runs.
    enginetest::TestDevice gl{kWidth, kHeight};
    std::vector<std::string> saved;
};

} // namespace

// One case per ship type of the data set, so each runs on its own and within its time.
class ShipModelRenderType : public ShipModelRender, public ::testing::WithParamInterface<std::string> {};

TEST_P(ShipModelRenderType, FromTheSideAndFromAbove) {
    gfx::Device* device = gl.device();
    const auto weapons = byId(readJson(kData + "catalogues/weapons.json").at("weapons"));
    const auto devices = byId(readJson(kData + "catalogues/devices.json").at("devices"));
    // Maps the device kinds that are placed on the hull to the code in their frame names,
    // "XYZ_<code>_<index>". Other kinds are not placed.
    const std::map<int, std::string> pointCodes = {{15, "DW"}, {16, "RF"}, {18, "LB"}, {19, "LS"},
                                                   {23, "SL"}, {34, "ET"}, {35, "CP"}};
    const std::string file = GetParam();
    // The file name without its ".json".
    const std::string type = file.substr(0, file.size() - 5);
    SCOPED_TRACE(type);
    const json ship = readJson(kData + "ships/" + file);
    const std::string model = ship.at("model").get<std::string>();
    CXFileEntity hull(device);
    ASSERT_TRUE(hull.Load(kMain + "models/units/models/" + model + "_l1.x"));
    std::map<std::string, dx::Matrix> points;
    // All hull frames with their model-space matrices, so that mounts and devices can be placed by
    // name.
    collectPoints(hull.rootFrame, dx::Matrix(), points);

    // The mounts at their points, turned to their bearings.
    std::map<std::string, std::unique_ptr<CXFileEntity>> loaded;
    // Each part model is loaded once and shared by all its placements. A failed load is not cached
    // and returns null.
    auto load = [&](const std::string& path) -> CXFileEntity* {
        auto it = loaded.find(path);
        if (it != loaded.end()) return it->second.get();
        auto e = std::make_unique<CXFileEntity>(device);
        if (!e->Load(path)) return nullptr;
        return (loaded[path] = std::move(e)).get();
    };
    struct Placed {
        CXFileEntity* entity;
        dx::Matrix world;
        int folderKind;
    };
    std::vector<Placed> parts;
    const json mounts = ship.value("mounts", json::array());
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        // A weapon with no model, or marked "none", places nothing.
        const std::string name = weapons.at(mounts[i].at("weapon").get<int>()).value("model", "none");
        if (name == "none") continue;
        // Mount i sits at frame XYZ_WP_i.
        auto wp = points.find("XYZ_WP_" + std::to_string(i));
        ASSERT_NE(wp, points.end()) << "mount " << i;
        CXFileEntity* e = load(kMain + "models/weapons/models/" + name + ".x");
        ASSERT_NE(e, nullptr) << name;
        // The bearing is converted from degrees, and the mount is turned about its vertical axis
        // before the point's matrix places it.
        const float bearing = mounts[i].value("bearing", 0.0f) * 3.14159265f / 180;
        parts.push_back({e, dx::MatrixRotationY(bearing) * wp->second, 1});
    }
    for (const json& d : ship.at("devices")) {
        auto code = pointCodes.find(d.at("kind").get<int>());
        if (code == pointCodes.end()) continue;
        const std::string name = devices.at(d.value("value", 0)).value("model", "");
        if (name.empty()) continue;
        auto at =
            points.find("XYZ_" + std::string(code->second) + "_" + std::to_string(d.at("index").get<int>()));
        ASSERT_NE(at, points.end()) << "device " << d.dump();
        CXFileEntity* e = load(kMain + "models/common/models/" + name + ".x");
        ASSERT_NE(e, nullptr) << name;
        parts.push_back({e, at->second, 2});
    }

    // The view spans 1.15 times the ship's length; for a 100 m ship that is 115 m over 960 pixels,
    // about 0.12 m per pixel.
    const float length = ship.at("length").get<float>(), beam = ship.at("beam").get<float>();
    const float viewWidth = length * 1.15f, metrePerPixel = viewWidth / float(kWidth);
    // The second-paint view is drawn only when the ship lists more than one paint variant.
    const bool secondPaint = ship.value("paintVariants", json::array()).size() > 1;
    CXFileEntity far(device);
    ASSERT_TRUE(far.Load(kMain + "models/units/models/" + model + "_l3.x"));
    // Views: 0 side, 1 above, 2 above with the hull alone (guns trained abeam reach past the beam),
    // 3 the side of the coarsest level of detail, 4 the side in the second paint scheme, 5 the rooms from
    // above, for review.
    for (int view = 0; view < 6; ++view) {
        if (view == 4 && !secondPaint) continue;
        // Variant 1 turns "_c0." into "_c1.", and view 4 uses "_c2.".
        ShipPicture picture(device, view == 4 ? 2 : 1);
        const bool side = view == 0 || view == 3 || view == 4;
        // The background colour is also the value measure() treats as empty.
        const std::uint32_t sky = side ? 0x9db4c8u : 0x3a5a6au;
        device->Clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, gfx::Color(0xff000000u | sky), 1.0f,
                      0);
        device->BeginScene();
        // From starboard with the bow to the right, and from above with the bow to the right.
        const dx::Matrix viewM = side ? dx::MatrixLookAtLH({400, 0, 0}, {0, 0, 0}, {0, 1, 0})
                                      : dx::MatrixLookAtLH({0, 400, 0}, {0, 0, 0}, {-1, 0, 0});
        // The projection is orthographic, so metres map to pixels evenly, and the height keeps the
        // 960 x 400 aspect.
        const dx::Matrix proj =
            dx::MatrixOrthoLH(viewWidth, viewWidth * float(kHeight) / float(kWidth), 1, 1000);
        // Side views move the scene down by a tenth of the view width, which is 96 pixels, so the
        // waterline sits below the picture's centre.
        const dx::Matrix lift = side ? dx::MatrixTranslation(0, -viewWidth * 0.1f, 0) : dx::Matrix();
        const dx::Matrix viewLifted = lift * viewM;
        device->SetTransform(gfx::TS_VIEW, &viewLifted);
        device->SetTransform(gfx::TS_PROJECTION, &proj);
        gfx::Light9 sun{};
        sun.Diffuse = {0.8f, 0.78f, 0.72f, 1};
        sun.Ambient = {0.45f, 0.45f, 0.48f, 1};
        const dx::Vector3 dir = dx::Vec3Normalize({-0.6f, -0.8f, -0.3f});
        sun.Direction[0] = dir.x, sun.Direction[1] = dir.y, sun.Direction[2] = dir.z;
        device->SetLight(0, &sun);
        device->LightEnable(0, true);
        device->SetRenderState(gfx::RS_LIGHTING, 1);
        // Culling is off, so faces of either winding show.
        device->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
        device->SetRenderState(gfx::RS_AMBIENT, 0xff303030u);
        device->SetFVF(gfx::FVF_XYZ | gfx::FVF_NORMAL | gfx::FVF_TEX1);
        if (view == 5)
            picture.drawRooms(hull.rootFrame, dx::Matrix());
        else
            picture.drawTree(view == 3 ? far.rootFrame : hull.rootFrame, dx::Matrix(), 0);
        // Mounts and devices are added only in views 0, 1 and 4. View 2 and the far view show the
        // hull alone.
        if (view == 0 || view == 1 || view == 4)
            for (const Placed& p : parts)
                picture.drawTree(p.entity->rootFrame, p.world, p.folderKind);
        device->EndScene();
        std::vector<std::uint32_t> pixels;
        std::uint32_t w = 0, h = 0;
        ASSERT_EQ(device->ReadBackBuffer(pixels, w, h), plat::S_OK);
        ASSERT_EQ(int(w), kWidth);
        // The rooms view is saved but not measured.
        if (view == 5) {
            save(pixels, type + "_rooms");
            continue;
        }
        // View 2 uses view 1's camera and is measured but not saved.
        if (view != 2)
            save(pixels, type + (view == 4   ? "_side_paint2"
                                 : view == 3 ? "_side_far"
                                 : side      ? "_side"
                                             : "_above"));

        // The waterline's row in the side view: everything above it is what the battle camera sees.
        const int waterRow = kHeight / 2 + int(std::lround(viewWidth * 0.1f / metrePerPixel));
        // Side views count only the rows above the waterline, while top views count all rows.
        const Silhouette s = measure(pixels, sky, side ? waterRow : kHeight);
        // An empty silhouette keeps right at -1.
        ASSERT_GT(s.right, 0) << "nothing drawn";
        const float seenLength = float(s.width()) * metrePerPixel;
        // Every measured view must show the ship's length within 8%.
        EXPECT_NEAR(seenLength, length, 0.08f * length) << "view " << view;
        if (view == 2) {
            // From above, the picture's height is the beam, which must match within 10%.
            EXPECT_NEAR(float(s.height()) * metrePerPixel, beam, 0.1f * beam);
        } else if (view == 0) {
            // Above water the silhouette runs from the waterline to the mast trucks: the deck height
            // and the tallest mast of the figures (a mast's value is its height above its deck).
            float truck = 0;
            for (const json& d : ship.at("devices"))
                if (d.at("kind").get<int>() == 20) truck = std::max(truck, d.value("value", 0.0f));
            const json masts = ship.value("modelShape", json::object()).value("masts", json::object());
            // A mast height given in modelShape is used directly. Otherwise the height is the hull
            // height plus the tallest mast.
            const float tallest = masts.contains("height") ? masts.at("height").get<float>()
                                                           : ship.at("height").get<float>() + truck;
            const float ratio = float(s.width()) / float(s.height());
            // Width over height must match length over total height within 25%.
            EXPECT_NEAR(ratio, length / tallest, 0.25f * length / tallest) << "length to height";
        }
    }
}

// One case per ship file in the data folder, each named after its file without ".json".
INSTANTIATE_TEST_SUITE_P(DataSet, ShipModelRenderType,
                         ::testing::ValuesIn(plat::listFiles(kData + "ships/", "*.json")),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return testsupport::caseName(info.param.substr(0, info.param.size() - 5));
                         });
