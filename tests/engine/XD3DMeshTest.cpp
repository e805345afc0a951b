// Single meshes drawn on the GL device: the mesh effect and the fixed-function path, checked by pixels.
#include "EngineTestDevice.h"
#include "Screenshots.h"

#include "common/core/cSysFiles.h"
#include "common/engine/XD3DMesh.h"
#include "common/engine/cEffect.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/frameStats.h"
#include "common/engine/libTex.h"
#include "common/engine/vertexDecls.h"
#include "platform/base/Paths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// A quad facing the viewer (-z) across the middle of clip space, at depth 0.5, with one untextured material.
const char* kPlate =
    "xof 0303txt 0032\n"
    "Frame plate { Mesh plate { 4; -0.5;-0.5;0.5;, -0.5;0.5;0.5;, 0.5;0.5;0.5;, 0.5;-0.5;0.5;;\n"
    " 2; 3;0,1,2;, 3;0,2,3;;\n"
    " MeshNormals { 1; 0;0;-1;; 2; 3;0,0,0;, 3;0,0,0;; }\n"
    " MeshTextureCoords { 4; 0;1;, 0;0;, 1;0;, 1;1;; }\n"
    " MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; } } } }\n";

// An uncompressed 2 x 2 TGA of one colour, with an alpha channel when alpha is given.
std::string solidTga(std::uint8_t r, std::uint8_t g, std::uint8_t b, int alpha = -1) {
    std::string t = {
        0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, char(alpha < 0 ? 24 : 32), char(alpha < 0 ? 0 : 8)};
    for (int i = 0; i < 4; ++i) {
        t += {char(b), char(g), char(r)};
        if (alpha >= 0) t += char(alpha);
    }
    return t;
}

const char* kTestEffect = R"(@common
uniform mat4 matWorld;
uniform mat4 matWVP;
uniform vec4 fvDiffuse;
uniform vec4 fvAmbient;
uniform vec4 fvSpecular;
uniform float fSpecularPower;
uniform float fAlpha;
uniform float fDepth;
uniform vec3 fvFogColor;
uniform vec2 fvFogParams;
uniform bool blUseBump;
uniform sampler2D texDiffuse;
uniform sampler2D texNormal;
@vertex vs
in vec3 inPosition;
in vec2 inTexCoord0;
out vec2 uv;
void main() {
    gl_Position = matWVP * vec4(inPosition, 1.0);
    uv = inTexCoord0;
}
@fragment phong
in vec2 uv;
void main() { fragColor = vec4(texture(texDiffuse, uv).rgb * fvDiffuse.rgb, fAlpha); }
@fragment height
in vec2 uv;
void main() { fragColor = vec4(0.0, fAlpha, 0.0, 1.0); }
@technique phong
@pass p0 vertex=vs fragment=phong CullMode=None
@technique height
@pass p0 vertex=vs fragment=height CullMode=None
)";

struct Rgb {
    int r, g, b;
};
Rgb pixelAt(plat::gfx::Device* device, std::uint32_t x, std::uint32_t y) {
    std::vector<std::uint32_t> pixels;
    std::uint32_t w = 0, h = 0;
    if (plat::FAILED(device->ReadBackBuffer(pixels, w, h)) || x >= w || y >= h) return {-1, -1, -1};
    std::uint32_t p = pixels[y * w + x];
    return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
}

class XMeshDraw : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!gl.device()) GTEST_SKIP() << "no GL device on this machine";
        saved[0] = sysFiles.uiModelsFolder;
        saved[1] = sysFiles.uiTexturesFolder;
        saved[2] = sysFiles.effectsFolder;
        saved[3] = sysFiles.unitTexturesFolder;
        const std::string root = testsupport::makeScratchSubfolder("xmeshdraw");
        sysFiles.uiModelsFolder = root + "models/";
        sysFiles.uiTexturesFolder = root + "textures/";
        sysFiles.unitTexturesFolder = sysFiles.uiTexturesFolder; // the first folder of unit-kind textures
        sysFiles.effectsFolder = std::string(TESSARIN_MAIN_DIR) + "effects/";
        plat::createFolder(sysFiles.uiModelsFolder);
        plat::createFolder(sysFiles.uiTexturesFolder);
        testsupport::writeWholeFile(sysFiles.uiModelsFolder + "plate.x", kPlate);
        testsupport::writeWholeFile(sysFiles.uiTexturesFolder + "red.tga", solidTga(255, 0, 0));
        testsupport::writeWholeFile(sysFiles.uiTexturesFolder + "green.tga", solidTga(0, 255, 0));
        testsupport::writeWholeFile(sysFiles.uiTexturesFolder + "glass.tga", solidTga(255, 255, 0, 128));
        createVertexDecls(gl.device());
        renderStates.Attach(gl.device());
        savedViewProj = gameCamera.viewProj;
        gameCamera.viewProj = plat::dx::Matrix(); // the plate is given in clip space
        XD3DMesh::lighting.lightIntensity = 1.0f;
    }
    void TearDown() override {
        if (!gl.device()) return;
        mesh.DeleteD3Dobj();
        effSimple.Release();
        texLib.Reset();
        sysMeshLib.Clear();
        releaseVertexDecls();
        gameCamera.viewProj = savedViewProj;
        sysFiles.uiModelsFolder = saved[0];
        sysFiles.uiTexturesFolder = saved[1];
        sysFiles.effectsFolder = saved[2];
        sysFiles.unitTexturesFolder = saved[3];
    }
    plat::gfx::Device* device() { return gl.device(); }
    void beginFrame() {
        device()->Clear(0, nullptr, plat::gfx::CLEAR_TARGET | plat::gfx::CLEAR_ZBUFFER,
                        plat::gfx::Color(0xFF0000FFu), 1.0f, 0);
        device()->BeginScene();
    }

    enginetest::TestDevice gl{64, 64};
    XD3DMesh mesh;
    std::string saved[4];
    plat::dx::Matrix savedViewProj;
};

} // namespace

TEST_F(XMeshDraw, CreateTakesTexturesAndColoursPerSubset) {
    ASSERT_EQ(mesh.Create(device(), "models\\plate.x", 0, false, ""), plat::S_OK);
    ASSERT_EQ(mesh.materialCount, 1u);
    // No texture in the material and no override: "green.tga", and no normal map.
    EXPECT_EQ(texLib.getItem(mesh.diffuseTextures[0])->name, "green.tga");
    EXPECT_EQ(mesh.normalTextures[0], -1);
    EXPECT_FLOAT_EQ(mesh.materials[0].Ambient.r, 0.75f);
    EXPECT_FLOAT_EQ(mesh.materials[0].Specular.g, 0.5f);
    ASSERT_NE(mesh.GetSysMesh(), nullptr);
    EXPECT_EQ(mesh.GetSysMesh()->sysMesh->faceCount(), 2u);

    // Nothing to draw before the device copy exists.
    EXPECT_EQ(mesh.Render(device(), 1.0f, false, false), plat::E_FAIL);
    EXPECT_EQ(mesh.RenderFixed(device(), true, false, false, false, 1.0f, -1), plat::E_FAIL);
    ASSERT_EQ(mesh.RestoreD3Dobj(device()), plat::S_OK);
    EXPECT_EQ(mesh.deviceMesh->stride(), 32u);

    mesh.DeleteD3Dobj();
    EXPECT_EQ(mesh.sysMeshHandle, -1);
    EXPECT_EQ(mesh.materialCount, 0u);

    // A missing file leaves the mesh empty, and both draw paths refuse.
    XD3DMesh missing;
    EXPECT_TRUE(plat::FAILED(missing.Create(device(), "none.x", 0, false, "")));
    EXPECT_EQ(missing.RestoreD3Dobj(device()), plat::E_FAIL);
    EXPECT_EQ(missing.Render(device(), 1.0f, false, false), plat::E_FAIL);
}

TEST_F(XMeshDraw, FixedFunctionPathDrawsTheTexturedPlate) {
    ASSERT_EQ(mesh.Create(device(), "plate.x", 0, true, "red.tga"), plat::S_OK);
    ASSERT_EQ(mesh.RestoreD3Dobj(device()), plat::S_OK);
    beginFrame();
    const plat::dx::Matrix identity;
    device()->SetTransform(plat::gfx::TS_VIEW, &identity);
    device()->SetTransform(plat::gfx::TS_PROJECTION, &identity);
    device()->SetRenderState(plat::gfx::RS_LIGHTING, 0);
    // The caller's cull state applies to this path; the plate is checked whichever way it is wound.
    device()->SetRenderState(plat::gfx::RS_CULLMODE, plat::gfx::CULL_NONE);
    EXPECT_EQ(mesh.RenderFixed(device(), true, false, false, false, 1.0f, -1), plat::S_OK);
    device()->EndScene();
    Rgb centre = pixelAt(device(), 32, 32), corner = pixelAt(device(), 2, 2);
    EXPECT_GT(centre.r, 200);
    EXPECT_LT(centre.g, 60);
    EXPECT_LT(centre.b, 60);
    EXPECT_GT(corner.b, 200); // the clear colour outside the plate
    EXPECT_LT(corner.r, 60);

    // An override texture with alpha belongs to the blended pass: the opaque pass leaves the plate out.
    int glass = -1;
    ASSERT_EQ(texLib.AddTex(device(), "glass.tga", glass, 3, 0, true, true, 0), plat::S_OK);
    ASSERT_TRUE(texLib.hasAlpha(glass));
    beginFrame();
    EXPECT_EQ(mesh.RenderFixed(device(), true, false, false, false, 1.0f, glass), plat::S_OK);
    device()->EndScene();
    EXPECT_GT(pixelAt(device(), 32, 32).b, 200);
    texLib.Release(glass);
}

TEST_F(XMeshDraw, MeshEffectDrawsThePlate) {
    // An effect with the mesh effect's parameters whose colours can be told apart: "phong" paints the
    // texture times fvDiffuse with fAlpha, "height" paints fAlpha into green.
    const std::string effects = testsupport::makeScratchSubfolder("meshfx");
    testsupport::writeWholeFile(effects + "simple.glsl", kTestEffect);
    sysFiles.effectsFolder = effects;
    effSimple.Init(device(), "simple.hlsl");
    ASSERT_TRUE(effSimple.valid);
    ASSERT_EQ(mesh.Create(device(), "plate.x", 0, true, "red.tga"), plat::S_OK);
    ASSERT_EQ(mesh.RestoreD3Dobj(device()), plat::S_OK);

    // Menu path, half transparent: red blended over the blue clear colour; the effect is ended again.
    const std::uint32_t calls = frameDrawCalls;
    beginFrame();
    EXPECT_EQ(mesh.Render(device(), 0.5f, false, false), plat::S_OK);
    device()->EndScene();
    EXPECT_EQ(frameDrawCalls - calls, 1u);
    EXPECT_EQ(effSimple.begun, 0);
    Rgb c = pixelAt(device(), 32, 32);
    EXPECT_NEAR(c.r, 128, 24);
    EXPECT_LT(c.g, 30);
    EXPECT_NEAR(c.b, 128, 24);
    Rgb corner = pixelAt(device(), 2, 2);
    EXPECT_GT(corner.b, 200);
    EXPECT_LT(corner.r, 60);

    // The height technique.
    beginFrame();
    EXPECT_EQ(mesh.Render(device(), 1.0f, true, false), plat::S_OK);
    device()->EndScene();
    c = pixelAt(device(), 32, 32);
    EXPECT_GT(c.g, 200);
    EXPECT_LT(c.r, 60);

    // Scene path: the caller's technique and begin stay; the scene's dimmer diffuse and full alpha apply.
    effSimple.SetTechnique("phong");
    ASSERT_GT(effSimple.Begin(), 0u);
    beginFrame();
    EXPECT_EQ(mesh.Render(device(), 0.3f, false, true), plat::S_OK);
    device()->EndScene();
    EXPECT_EQ(effSimple.begun, 1);
    effSimple.effect->End();
    effSimple.begun = 0;
    c = pixelAt(device(), 32, 32);
    EXPECT_NEAR(c.r, 190, 20); // 0.745 of full red
    EXPECT_LT(c.b, 30);

    // The game's own mesh effect, once the main folder has it.
    sysFiles.effectsFolder = std::string(TESSARIN_MAIN_DIR) + "effects/";
    effSimple.Release();
    effSimple.Init(device(), "simple.hlsl");
    if (effSimple.valid) {
        beginFrame();
        // Its pass keeps the device's cull state; the plate is checked whichever way it is wound.
        device()->SetRenderState(plat::gfx::RS_CULLMODE, plat::gfx::CULL_NONE);
        EXPECT_EQ(mesh.Render(device(), 1.0f, false, false), plat::S_OK);
        device()->EndScene();
        c = pixelAt(device(), 32, 32);
        EXPECT_GT(c.r, c.g + 60);
        EXPECT_GT(c.r, c.b + 60);
    }

    // Without the effect nothing is drawn and nothing breaks.
    effSimple.Release();
    EXPECT_EQ(mesh.Render(device(), 1.0f, false, false), plat::E_FAIL);
}

// The battle scene's draw through the game's mesh effect with what the environment gives: the sunlight's
// direction (from the sun toward the scene), the light intensity as the highlight's exponent and the fog
// range as (start, 1 / (end - start)); the eye is the camera's. The plate faces the eye 10.5 m away and the
// sun stands 60 degrees off its normal, so the middle pixel is 0.2 x (ambient + diffuse / 2) + specular x
// 0.5 ^ intensity, half covered by the fog.
TEST_F(XMeshDraw, SceneDrawTakesTheSunTheEyeAndTheFogRange) {
    effSimple.Init(device(), "simple.hlsl");
    ASSERT_TRUE(effSimple.valid);
    testsupport::writeWholeFile(sysFiles.uiTexturesFolder + "grey.tga", solidTga(51, 51, 51));
    ASSERT_EQ(mesh.Create(device(), "plate.x", 0, false, "grey.tga"), plat::S_OK);
    ASSERT_EQ(mesh.RestoreD3Dobj(device()), plat::S_OK);
    const xMeshLighting savedLighting = XD3DMesh::lighting;
    const plat::dx::Vector3 savedEye = gameCamera.eye;
    XD3DMesh::lighting.lightIntensity = 0.5f;
    XD3DMesh::lighting.sunDirection[0] = -0.8660254f;
    XD3DMesh::lighting.sunDirection[1] = 0.0f;
    XD3DMesh::lighting.sunDirection[2] = 0.5f;
    XD3DMesh::lighting.fogColor[0] = XD3DMesh::lighting.fogColor[2] = 0.0f;
    XD3DMesh::lighting.fogColor[1] = 1.0f;
    XD3DMesh::lighting.fogRange[0] = 0.5f; // fog from 0.5 m to 20.5 m
    XD3DMesh::lighting.fogRange[1] = 1.0f / 20.0f;
    gameCamera.eye = {0, 0, -10};
    device()->SetRenderState(plat::gfx::RS_CULLMODE, plat::gfx::CULL_NONE);
    effSimple.SetTechnique("phong");
    ASSERT_GT(effSimple.Begin(), 0u);
    beginFrame();
    EXPECT_EQ(mesh.Render(device(), 0.0f, false, true), plat::S_OK);
    device()->EndScene();
    effSimple.effect->End();
    effSimple.begun = 0;
    XD3DMesh::lighting = savedLighting;
    gameCamera.eye = savedEye;
    const double lit = 0.2 * (0.596285 + 0.745356 * 0.5) + 0.298142 * std::pow(0.5, 0.5);
    enginetest::saveScreenshot(device(), "plate_lit_from_the_right_half_fogged");
    const Rgb c = pixelAt(device(), 32, 32);
    EXPECT_NEAR(c.r, 255.0 * lit / 2, 3.0);
    EXPECT_NEAR(c.g, 255.0 * (lit + 1.0) / 2, 3.0);
    EXPECT_NEAR(c.b, 255.0 * lit / 2, 3.0);
}
