// The game's four effects loaded from the main folder and drawn on Mesa: what their users look up by
// name, a textured quad's texels, a lit sphere brighter toward the sun, a state view blended by its level,
// depth written into a float target with row 0 at the top, and an effect that cannot draw.
#include <gtest/gtest.h>


#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GfxTestDevice.h"
#include "Screenshots.h"
#include "common/core/cSysFiles.h"
#include "common/engine/cEffect.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/vertexDecls.h"
#include "platform/base/Log.h"
#include "platform/dx/DxMath.h"
#include "platform/gfx/Buffers.h"
#include "platform/gfx/Texture.h"
#include "tests/support/TestSupport.h"

using namespace plat::gfx;
using plat::dx::Matrix;

namespace {

// The position, normal and texture coordinate of a vertex, drawn with the VertexPNT declaration
// and its size as the stride, so the field order has to match that declaration.
struct PNTVertex {
    float x, y, z, nx, ny, nz, u, v;
};
// Position, tangent, binormal, normal and texture coordinate, drawn with the VertexPTBNT
// declaration; the tests here always fill the tangent with (1, 0, 0) and the binormal with (0, 1,
// 0).
struct PTBNTVertex {
    float x, y, z, tx, ty, tz, bx, by, bz, nx, ny, nz, u, v;
};

// Each test starts with the shared effects folder pointing at the game's own effect files, vertex
// declarations created, a fresh render-state cache and a black picture. TearDown undoes each of
// these and releases the four shared effects, whichever of them the test loaded.
class EffectDraw : public gfxtest::DeviceFixture {
  protected:
    // With no device the base fixture's setup has already run and nothing more is done here, so
    // the folder and declarations are left as they were.
    void SetUp() override {
        DeviceFixture::SetUp();
        if (!device) return;
        // The effects folder lives in the global sysFiles, so it is saved and put back in TearDown
        // to keep other tests reading their own folder.
        savedEffects = sysFiles.effectsFolder;
        sysFiles.effectsFolder = std::string(TESSARIN_MAIN_DIR) + "effects/";
        createVertexDecls(device);
        // A new cache is attached so that no state cached by an earlier test stands in for the
        // device's real state.
        renderStates = cRenderStates();
        renderStates.Attach(device);
        // No culling, so a quad draws whatever its winding; lighting off so the fixed-function
        // state stays out of the effects' results.
        renderStates.SetCull(CULL_NONE);
        renderStates.SetLighting(false);
        // Opaque black at depth 1: every pixel check below measures against this background.
        device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    }
    void TearDown() override {
        // Tests call Init on only some of the four effects; all four are released here regardless.
        for (cEffect* e : {&effTextured, &effNormalMap, &effSimple, &effShadow})
            e->Release();
        releaseVertexDecls();
        sysFiles.effectsFolder = savedEffects;
        renderStates = cRenderStates();
        DeviceFixture::TearDown();
    }

    // A 1 by 1 texture holding one ARGB texel; the caller owns the returned reference. EXPECT_EQ
    // is used because gtest's ASSERT macros only work in functions returning void.
    Texture* solidTexture(std::uint32_t argb) {
        Texture* t = nullptr;
        EXPECT_EQ(device->CreateTexture(1, 1, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t), plat::S_OK);
        LockedRect lr;
        // A null rectangle locks the whole level; with one texel the pitch does not matter.
        t->LockRect(0, &lr, nullptr, 0);
        *static_cast<std::uint32_t*>(lr.pBits) = argb;
        t->UnlockRect(0);
        return t;
    }

    // A clip-space quad over x0..x1, y0..y1 (y up) at depth z, texture v 0 at the top.
    static std::vector<PNTVertex> quad(float x0, float y0, float x1, float y1, float z) {
        // Strip order top-left, top-right, bottom-left, bottom-right, normals toward -z (the
        // viewer). quad(-1, -1, 1, 1, 0.5f) covers the whole 64 by 64 picture.
        return {{x0, y1, z, 0, 0, -1, 0, 0},
                {x1, y1, z, 0, 0, -1, 1, 0},
                {x0, y0, z, 0, 0, -1, 0, 1},
                {x1, y0, z, 0, 0, -1, 1, 1}};
    }

    // Draws only pass 0 of the wrapper's current technique and returns false when cEffect::Begin
    // gives 0 (an effect that cannot draw) or the draw returns a negative result.
    bool drawPass(cEffect& e, const void* vertices, unsigned primitives, unsigned stride,
                  PrimitiveType type) {
        if (e.Begin() == 0) return false;
        e.effect->BeginPass(0);
        const bool ok = device->DrawPrimitiveUP(type, primitives, vertices, stride) >= 0;
        e.effect->EndPass();
        e.effect->End();
        // End is called on the inner effect directly, bypassing the wrapper, so the wrapper's
        // begun flag is cleared by hand here.
        e.begun = 0;
        return ok;
    }

    // The effects folder before SetUp, put back in TearDown.
    std::string savedEffects;
};

} // namespace

// Loads each game effect and checks its default technique and every technique and parameter name
// the game looks up in it.
TEST_F(EffectDraw, TheFourEffectsOfferWhatTheirUsersLookUp) {
    struct EffectCase {
        cEffect* effect;
        const char* file;
        std::vector<const char*> techniques;
        std::vector<const char*> parameters;
    };
    // The first technique listed is the one Init is expected to select.
    const EffectCase cases[] = {
        {&effSimple,
         "simple.hlsl",
         {"phong", "height"},
         {"matWorld", "matWVP", "fvDiffuse", "fvAmbient", "fvSpecular", "fSpecularPower", "fAlpha", "fDepth",
          "fvFogColor", "fvFogParams", "blUseBump", "texDiffuse", "texNormal", "fvEyePosition",
          "fvSunDirection", "fState", "matViewProj", "texWaterHeight"}},
        {&effNormalMap,
         "normalmap.hlsl",
         {"TexturedMain", "TexturedReflect", "TexturedRefract", "TexturedState"},
         {"texDiffuse",     "texNormal",    "texSpecular",    "matWorld",         "matWVP",
          "fvDiffuse",      "fvAmbient",    "fvSpecular",     "fSpecularPower",   "fState",
          "blAsState",      "blUseBump",    "blUseSpecular",  "blMasked",         "blAsDecal",
          "fDecalType",     "texShadow",    "texWaterHeight", "fvSunDirection",   "fvEyePosition",
          "fvEyeDirection", "matViewProj",  "matView",        "matLightViewProj", "blUseShadow",
          "fvZbParams",     "fvWaterColor", "fDepth",         "fWaterViewDepth",  "fvTexelSize",
          "fvShadowBound",  "fvFogParams",  "fvFogColor"}},
        {&effTextured,
         "textured.hlsl",
         {"Textured_Phong"},
         {"texDiffuse", "fvSunDirection", "fvEyePosition", "matViewProj", "matWorld", "fvDiffuse",
          "fvAmbient", "fvSpecular", "fSpecularPower", "fvFogParams", "fvFogColor"}},
        {&effShadow, "shadow.hlsl", {"shadow_slice"}, {"texDiffuse", "matWorld", "matViewProj"}},
    };
    for (const auto& c : cases) {
        // The file is found in the effects folder SetUp pointed at the main folder.
        c.effect->Init(device, c.file);
        // ASSERT ends the test at the first file that fails to load, since nothing after it can be
        // looked up.
        ASSERT_TRUE(c.effect->valid) << c.file;
        EXPECT_EQ(c.effect->technique, c.effect->effect->GetTechniqueByName(c.techniques[0])) << c.file;
        for (const char* t : c.techniques)
            EXPECT_NE(c.effect->effect->GetTechniqueByName(t), nullptr) << c.file << " " << t;
        for (const char* p : c.parameters)
            EXPECT_NE(c.effect->GetParameter(p), nullptr) << c.file << " " << p;
        // Selecting the current technique again changes nothing; an unknown one keeps the current.
        const auto current = c.effect->technique;
        c.effect->SetTechnique("no such technique");
        EXPECT_EQ(c.effect->technique, current);
    }
}

TEST_F(EffectDraw, TexturedEffectShowsTheTexturesTexels) {
    effTextured.Init(device, "textured.hlsl");
    ASSERT_TRUE(effTextured.valid);
    Texture* t = nullptr;
    // A 2 by 2 texture: red and green in the top row, blue and white in the bottom.
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t), plat::S_OK);
    LockedRect lr;
    t->LockRect(0, &lr, nullptr, 0);
    auto* p = static_cast<std::uint32_t*>(lr.pBits);
    p[0] = 0xffff0000;
    p[1] = 0xff00ff00;
    // Row 1 begins Pitch bytes after row 0, and the pitch may be wider than two texels.
    auto* row1 = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(lr.pBits) + lr.Pitch);
    row1[0] = 0xff0000ff;
    row1[1] = 0xffffffff;
    t->UnlockRect(0);
    plat::gfx::Effect* e = effTextured.effect;
    const Matrix identity;
    // Identity matrices pass the quad's clip coordinates through unchanged.
    e->SetMatrix(effTextured.GetParameter("matViewProj"), &identity);
    e->SetMatrix(effTextured.GetParameter("matWorld"), &identity);
    const float one[4] = {1, 1, 1, 1}, zero[4] = {0, 0, 0, 0};
    // Full ambient with no diffuse or specular light, so each pixel should come out as the texel
    // colour itself.
    e->SetVector(effTextured.GetParameter("fvAmbient"), one);
    e->SetVector(effTextured.GetParameter("fvDiffuse"), zero);
    e->SetVector(effTextured.GetParameter("fvSpecular"), zero);
    e->SetTexture(effTextured.GetParameter("texDiffuse"), t);
    e->SetTexture(effTextured.GetParameter("texDiffuse"), t); // replacing keeps one reference
    device->SetVertexDeclaration(VertexPNT);
    const auto v = quad(-1, -1, 1, 1, 0.5f);
    ASSERT_TRUE(drawPass(effTextured, v.data(), 2, sizeof(PNTVertex), PT_TRIANGLESTRIP));
    // The back buffer is 64 pixels wide, read row by row, as the index y * 64 + x assumes.
    const auto px = backBuffer();
    // The texel centres, sampled with the effect's linear filter.
    auto near = [&](int x, int y, std::uint32_t want) {
        const std::uint32_t got = px[std::size_t(y) * 64 + x];
        // Compares the blue, green and red bytes (shifts 0, 8, 16) within 12 each and ignores
        // alpha.
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((got >> shift) & 0xff) - int((want >> shift) & 0xff)) > 12) return false;
        return true;
    };
    // Each texel covers 32 by 32 pixels, so (16, 16) and (47, 47) sit near the centres of the
    // first and last texels, where the linear filter still gives the texel's own colour; red on
    // top confirms v 0 at the top.
    EXPECT_TRUE(near(16, 16, 0xff0000u));
    EXPECT_TRUE(near(47, 16, 0x00ff00u));
    EXPECT_TRUE(near(16, 47, 0x0000ffu));
    EXPECT_TRUE(near(47, 47, 0xffffffu));
    e->SetTexture(effTextured.GetParameter("texDiffuse"), nullptr);
    // With the texture unbound the test holds the last reference, so 0 here shows the second
    // SetTexture did not add one.
    EXPECT_EQ(t->Release(), 0u);
}

TEST_F(EffectDraw, LitSphereIsBrighterTowardTheSun) {
    effSimple.Init(device, "simple.hlsl");
    ASSERT_TRUE(effSimple.valid);
    effSimple.SetTechnique("phong");
    // A unit sphere as a triangle list.
    std::vector<PTBNTVertex> tris;
    // 16 rings from pole to pole and 24 segments around.
    const int rings = 16, segments = 24;
    auto vertexAt = [](int r, int s) {
        // theta runs from +y (0) to -y (pi); phi runs around the y axis.
        const float theta = float(r) / rings * plat::dx::kPi, phi = float(s) / segments * 2 * plat::dx::kPi;
        const float x = std::sin(theta) * std::cos(phi), y = std::cos(theta),
                    z = std::sin(theta) * std::sin(phi);
        // On a unit sphere the normal equals the position; the texture coordinate is fixed because
        // the texture is a single white texel.
        return PTBNTVertex{x, y, z, 1, 0, 0, 0, 1, 0, x, y, z, 0, 0};
    };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const PTBNTVertex a = vertexAt(r, s), b = vertexAt(r + 1, s), c = vertexAt(r + 1, s + 1),
                              d = vertexAt(r, s + 1);
            // Two triangles per cell; at the poles some collapse to nothing. 16 x 24 x 6 = 2304
            // vertices, 768 triangles.
            tris.insert(tris.end(), {a, b, c, a, c, d});
        }
    Texture* white = solidTexture(0xffffffff);
    plat::gfx::Effect* e = effSimple.effect;
    const Matrix identity;
    // Taken as D3D-style row vectors: x and y shrink to 0.8 and z maps from -1..1 to 0.1..0.9
    // within the depth range. The sphere's radius is 0.8 x 32 = 25.6 pixels about (32, 32).
    const Matrix wvp(0.8f, 0, 0, 0, 0, 0.8f, 0, 0, 0, 0, 0.4f, 0, 0, 0, 0.5f, 1);
    e->SetMatrix(effSimple.GetParameter("matWorld"), &identity);
    e->SetMatrix(effSimple.GetParameter("matWVP"), &wvp);
    const float diffuse[4] = {1, 1, 1, 1}, ambient[4] = {0.1f, 0.1f, 0.1f, 1}, zero[4] = {0, 0, 0, 0};
    // The sunlight travels toward -x: the sun stands at +x.
    const float sun[4] = {-1, 0, 0, 0}, eye[4] = {0, 0, -10, 1};
    e->SetVector(effSimple.GetParameter("fvDiffuse"), diffuse);
    e->SetVector(effSimple.GetParameter("fvAmbient"), ambient);
    e->SetVector(effSimple.GetParameter("fvSpecular"), zero);
    e->SetVector(effSimple.GetParameter("fvSunDirection"), sun);
    e->SetVector(effSimple.GetParameter("fvEyePosition"), eye);
    e->SetFloat(effSimple.GetParameter("fAlpha"), 1.0f);
    e->SetTexture(effSimple.GetParameter("texDiffuse"), white);
    device->SetVertexDeclaration(VertexPTBNT);
    ASSERT_TRUE(
        drawPass(effSimple, tris.data(), unsigned(tris.size() / 3), sizeof(PTBNTVertex), PT_TRIANGLELIST));
    const auto px = backBuffer();
    // White light on a white texture, so the blue byte alone measures brightness.
    auto level = [&](int x, int y) { return int(px[std::size_t(y) * 64 + x] & 0xff); };
    // The sun lies toward +x, the right of the picture; the middle row goes from dark to bright.
    EXPECT_GT(level(52, 32), 200);
    EXPECT_LT(level(11, 32), 40);
    EXPECT_GT(level(52, 32), level(40, 32));
    EXPECT_GT(level(40, 32), level(24, 32));
    // (1, 1) lies outside the sphere and keeps the black clear colour.
    EXPECT_EQ(level(1, 1), 0); // outside the sphere
    e->SetTexture(effSimple.GetParameter("texDiffuse"), nullptr);
    white->Release();
}

// The contracts of the lit effects as the game sets them: the sunlight's direction from the sun toward the
// scene, the highlight's exponent as given (the game passes values below 1: the light intensity), and fog
// as (start, 1 / (end - start)). A plate facing the eye at 10.5 m, the sun 60 degrees off its normal, so the
// highlight at the middle is 0.5 to the exponent.
TEST_F(EffectDraw, SunSpecularAndFogFollowTheGamesParameters) {
    // One lit effect under the same lighting, with the specular exponent the game would give it.
    struct Case {
        cEffect* effect;
        const char* file;
        const char* technique;
        float power; // as the game passes it to this effect
    };
    const Case cases[] = {{&effSimple, "simple.hlsl", "phong", 0.5f}, // the light intensity at dusk
                          {&effTextured, "textured.hlsl", "Textured_Phong", 0.55f}, // 0.9 x 0.5 + 0.1
                          {&effNormalMap, "normalmap.hlsl", "TexturedMain", 6.0f}};
    Texture* white = solidTexture(0xffffffff);
    // The light direction makes 60 degrees with the plate's -z normal: its reverse (0.866, 0,
    // -0.5) dotted with (0, 0, -1) is 0.5. With identity matrices the plate lies at z 0.5, 10.5 m
    // from the eye at z -10.
    const float sun[4] = {-0.8660254f, 0, 0.5f, 0}, eye[4] = {0, 0, -10, 1};
    const float zero[4] = {0, 0, 0, 0}, one[4] = {1, 1, 1, 1}, ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    const float green[4] = {0, 1, 0, 0};
    // fogOff starts the fog at 22224 m, far beyond the plate; halfWay starts it at 0.5 m with a
    // scale of 1 / 20, giving (10.5 - 0.5) / 20 = 0.5 at the plate.
    const float fogOff[2] = {22224.0f, 1.0f / 22224.0f}, halfWay[2] = {0.5f, 1.0f / 20.0f};
    std::vector<PTBNTVertex> plate;
    // The plate is the full-screen quad with the PTBNT layout, its normal toward the eye.
    for (const auto& q : quad(-1, -1, 1, 1, 0.5f))
        plate.push_back({q.x, q.y, q.z, 1, 0, 0, 0, 1, 0, 0, 0, -1, q.u, q.v});
    const Matrix identity;
    for (const auto& c : cases) {
        c.effect->Init(device, c.file);
        ASSERT_TRUE(c.effect->valid) << c.file;
        c.effect->SetTechnique(c.technique);
        plat::gfx::Effect* e = c.effect->effect;
        // Each effect reads a different subset of these three matrices, so all three are set to
        // identity.
        for (const char* m : {"matWorld", "matWVP", "matViewProj"})
            e->SetMatrix(c.effect->GetParameter(m), &identity);
        e->SetTexture(c.effect->GetParameter("texDiffuse"), white);
        e->SetVector(c.effect->GetParameter("fvSunDirection"), sun);
        e->SetVector(c.effect->GetParameter("fvEyePosition"), eye);
        // No diffuse or ambient light at first, so the red byte measures the highlight alone.
        e->SetVector(c.effect->GetParameter("fvDiffuse"), zero);
        e->SetVector(c.effect->GetParameter("fvAmbient"), zero);
        e->SetVector(c.effect->GetParameter("fvSpecular"), one);
        e->SetFloat(c.effect->GetParameter("fSpecularPower"), c.power);
        e->SetFloat(c.effect->GetParameter("fAlpha"), 1.0f);
        e->SetVector(c.effect->GetParameter("fvFogColor"), green);
        e->SetFloatArray(c.effect->GetParameter("fvFogParams"), fogOff, 2);
        // Clears and redraws with the current parameters, returning the centre pixel (32, 32); the
        // textured effect draws with the PNT layout, the other two with PTBNT.
        auto drawn = [&] {
            device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
            if (c.effect == &effTextured) {
                device->SetVertexDeclaration(VertexPNT);
                const auto v = quad(-1, -1, 1, 1, 0.5f);
                EXPECT_TRUE(drawPass(*c.effect, v.data(), 2, sizeof(PNTVertex), PT_TRIANGLESTRIP));
            } else {
                device->SetVertexDeclaration(VertexPTBNT);
                EXPECT_TRUE(drawPass(*c.effect, plate.data(), 2, sizeof(PTBNTVertex), PT_TRIANGLESTRIP));
            }
            return backBuffer()[32 * 64 + 32];
        };
        // For example, power 0.5 gives 0.707 (about 180 of 255) and power 6 gives 0.0156 (about
        // 4).
        const double highlight = std::pow(0.5, double(c.power));
        std::uint32_t px = drawn();
        // px >> 16 is used as the red byte with no alpha above it, the same reading the
        // black-pixel check against 0 relies on.
        EXPECT_NEAR(double(px >> 16), 255.0 * highlight, 3.0) << c.file << ": the highlight alone";
        // Half way into the fog: start 0.5 m, end 20.5 m, the plate at 10.5 m.
        e->SetVector(c.effect->GetParameter("fvAmbient"), ambient);
        // The 0.2 ambient on the white texture adds to the highlight: for power 0.5, 255 x 0.907 =
        // 231.
        const double lit = 255.0 * (0.2 + highlight);
        px = drawn();
        EXPECT_NEAR(double(px >> 16), lit, 3.0) << c.file << ": lit without fog";
        e->SetFloatArray(c.effect->GetParameter("fvFogParams"), halfWay, 2);
        px = drawn();
        // Half way to green fog: red, which the fog lacks, halves; green goes half way from the
        // lit value toward 255.
        EXPECT_NEAR(double(px >> 16), lit / 2, 3.0) << c.file << ": half fog, red";
        EXPECT_NEAR(double((px >> 8) & 0xff), (lit + 255.0) / 2, 3.0) << c.file << ": half fog, green";
        enginetest::saveScreenshot(device, std::string(c.technique) + "_half_fogged_plate");
        // Unbound before the white texture is released after the loop.
        e->SetTexture(c.effect->GetParameter("texDiffuse"), nullptr);
    }
    white->Release();
}

TEST_F(EffectDraw, StateViewIsBlendedByItsLevel) {
    effNormalMap.Init(device, "normalmap.hlsl");
    ASSERT_TRUE(effNormalMap.valid);
    effNormalMap.SetTechnique("TexturedState");
    Texture* white = solidTexture(0xffffffff);
    plat::gfx::Effect* e = effNormalMap.effect;
    const Matrix identity;
    e->SetMatrix(effNormalMap.GetParameter("matWorld"), &identity);
    e->SetMatrix(effNormalMap.GetParameter("matWVP"), &identity);
    e->SetTexture(effNormalMap.GetParameter("texDiffuse"), white);
    // Drawn as a state view at level 0.5. Going by the two checks below, the first call blends
    // with the alpha test off and the second tests against 84 without blending.
    e->SetBool(effNormalMap.GetParameter("blAsState"), true);
    e->SetFloat(effNormalMap.GetParameter("fState"), 0.5f);
    renderStates.SetAlphaBlend(true, false, 84);
    std::vector<PTBNTVertex> v;
    // The left half of the picture, x -1..0, which holds pixel column 16; the second quad covers
    // 0..1 and column 48.
    for (const auto& q : quad(-1, -1, 0, 1, 0.5f))
        v.push_back({q.x, q.y, q.z, 1, 0, 0, 0, 1, 0, 0, 0, -1, q.u, q.v});
    device->SetVertexDeclaration(VertexPTBNT);
    ASSERT_TRUE(drawPass(effNormalMap, v.data(), 2, sizeof(PTBNTVertex), PT_TRIANGLESTRIP));
    // The alpha test cuts what is not above the reference: a level of 0.25 (alpha 64) leaves black.
    e->SetFloat(effNormalMap.GetParameter("fState"), 0.25f);
    renderStates.SetAlphaBlend(false, true, 84);
    std::vector<PTBNTVertex> right;
    for (const auto& q : quad(0, -1, 1, 1, 0.5f))
        right.push_back({q.x, q.y, q.z, 1, 0, 0, 0, 1, 0, 0, 0, -1, q.u, q.v});
    ASSERT_TRUE(drawPass(effNormalMap, right.data(), 2, sizeof(PTBNTVertex), PT_TRIANGLESTRIP));
    const auto px = backBuffer();
    EXPECT_NEAR(double(px[32 * 64 + 16] & 0xff), 128.0, 3.0); // half white over black
    EXPECT_EQ(px[32 * 64 + 48], 0u);                          // alpha 64 is not above 84
    e->SetTexture(effNormalMap.GetParameter("texDiffuse"), nullptr);
    white->Release();
}

TEST_F(EffectDraw, ShadowEffectWritesDepthIntoAFloatTargetWithRowZeroAtTheTop) {
    effShadow.Init(device, "shadow.hlsl");
    ASSERT_TRUE(effShadow.valid);
    Texture* target = nullptr;
    // A 64 by 64 single-float render target; it is read back by copying into a plain offscreen
    // surface with GetRenderTargetData and locking that copy.
    ASSERT_EQ(device->CreateTexture(64, 64, 1, USAGE_RENDERTARGET, FMT_R32F, POOL_DEFAULT, &target),
              plat::S_OK);
    Surface* level = nullptr;
    Surface* back = nullptr;
    target->GetSurfaceLevel(0, &level);
    // The current back buffer is kept so it can be restored at the end; GetRenderTarget hands over
    // a reference released there.
    device->GetRenderTarget(0, &back);
    ASSERT_EQ(device->SetRenderTarget(0, level), plat::S_OK);
    // Clearing to white writes 1.0 into the float target, the value the lower half must keep.
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xffffffff, 1.0f, 0);
    const Matrix identity;
    effShadow.effect->SetMatrix(effShadow.GetParameter("matWorld"), &identity);
    effShadow.effect->SetMatrix(effShadow.GetParameter("matViewProj"), &identity);
    // Depth test and depth write on, as a shadow slice is drawn.
    renderStates.SetZ(true, true);
    device->SetVertexDeclaration(VertexPNT);
    // The upper half of the picture: 0.25 on the left, 0.75 on the right.
    const auto left = quad(-1, 0, 0, 1, 0.25f), right = quad(0, 0, 1, 1, 0.75f);
    ASSERT_TRUE(drawPass(effShadow, left.data(), 2, sizeof(PNTVertex), PT_TRIANGLESTRIP));
    ASSERT_TRUE(drawPass(effShadow, right.data(), 2, sizeof(PNTVertex), PT_TRIANGLESTRIP));
    Surface* copy = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(64, 64, FMT_R32F, &copy), plat::S_OK);
    ASSERT_EQ(device->GetRenderTargetData(level, copy), plat::S_OK);
    LockedRect lr;
    ASSERT_EQ(copy->LockRect(&lr, nullptr, 0), plat::S_OK);
    // Each row starts Pitch bytes after the last, read as floats.
    auto depthAt = [&](int x, int y) {
        return reinterpret_cast<const float*>(static_cast<const std::uint8_t*>(lr.pBits) + y * lr.Pitch)[x];
    };
    // (10, 0) is row 0 and lies in the upper left quad, so row 0 holds the top of the picture, not
    // the bottom as in an OpenGL framebuffer.
    EXPECT_NEAR(depthAt(10, 0), 0.25f, 1e-4f);
    EXPECT_NEAR(depthAt(50, 10), 0.75f, 1e-4f);
    EXPECT_FLOAT_EQ(depthAt(10, 63), 1.0f); // the lower half kept the clear value
    copy->UnlockRect();
    // The back buffer is restored before the target's surfaces are released.
    device->SetRenderTarget(0, back);
    copy->Release();
    back->Release();
    level->Release();
    target->Release();
}

TEST_F(EffectDraw, AnEffectThatCannotDrawDrawsNothingAndSaysSoOnce) {
    cEffect missing;
    // A missing file leaves the wrapper invalid; SetTechnique and CommitChanges are then called
    // with nothing checked but that they return.
    missing.Init(device, "no_such_effect.hlsl");
    EXPECT_FALSE(missing.valid);
    EXPECT_EQ(missing.Begin(), 0u);
    missing.SetTechnique("phong");
    missing.CommitChanges();

    // A compile error in an effect read on another thread shows when it is first used.
    const std::string text =
        "@common\nuniform float fA;\n@vertex vs\nvoid main() { gl_Position = vec4(fA); }\n"
        "@fragment fs\nvoid main() { fragColor = vec4(undefinedName); }\n"
        "@technique t\n@pass p vertex=vs fragment=fs\n";
    plat::gfx::Effect* broken = nullptr;
    // Created away from the thread that owns the context, so the text is only parsed and checked;
    // no error buffer is passed.
    std::thread loader(
        [&] { plat::gfx::Effect::createFromText(device, text, "broken.glsl", &broken, nullptr); });
    loader.join();
    ASSERT_NE(broken, nullptr); // read and checked there; not compiled yet
    std::mutex m;
    std::vector<std::string> lines;
    // The mutex guards lines in case the sink is called from another thread.
    plat::setLogSink([&](const std::string& line) {
        std::lock_guard<std::mutex> lock(m);
        lines.push_back(line);
    });
    // Built by hand with valid set, so Begin reaches the inner effect and compiles it there, where
    // the error appears.
    cEffect wrapper;
    wrapper.effect = broken;
    wrapper.technique = broken->GetTechnique(0);
    wrapper.valid = 1;
    // Two failing Begins but one log line: the compile error is reported only once.
    EXPECT_EQ(wrapper.Begin(), 0u);
    EXPECT_EQ(wrapper.Begin(), 0u);
    // The sink captures lines by reference, so it is removed before lines goes out of scope.
    plat::setLogSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("broken.glsl(6)"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("undefinedName"), std::string::npos) << lines[0];

    // On the context thread the error comes back from the creation itself.
    std::string errors;
    plat::gfx::Effect* again = nullptr;
    // Created on this thread, the compile happens at once: a negative result, no effect, and the
    // error in the buffer.
    EXPECT_LT(plat::gfx::Effect::createFromText(device, text, "broken.glsl", &again, &errors), 0);
    EXPECT_EQ(again, nullptr);
    EXPECT_NE(errors.find("broken.glsl(6)"), std::string::npos) << errors;
}

// Parsing needs no device, so each damaged text is given a null one; every error names the file
// and the line at fault.
TEST(EffectFile, DamagedFilesAreRefusedWithFileAndLine) {
    struct BadCase {
        const char* text;
        const char* expected;
    };
    const BadCase cases[] = {
        {"@vertex v\nvoid main(){}\n@fragment f\nvoid main(){}\n", "broken.glsl(4): no technique"},
        {"@vertex v\nvoid main(){}\n@technique t\n@pass p vertex=v fragment=missing\n",
         "broken.glsl(4): no fragment stage"},
        {"@technique t\n@pass p vertex=v fragment=f CullMode=Sideways\n", "broken.glsl(2): bad value"},
        {"@technique t\n@pass p vertex=v fragment=f Frobnicate=1\n", "broken.glsl(2): unknown render state"},
        {"stray text\n", "broken.glsl(1): text outside any section"},
        {"@common\nuniform float fxOwn;\n@vertex v\nvoid main(){}\n@fragment f\nvoid main(){}\n@technique "
         "t\n@pass p vertex=v fragment=f\n",
         "broken.glsl(2): the name 'fxOwn' is reserved"},
        // Numbers past the state's 32 bits are refused, not cut to what fits.
        {"@technique t\n@pass p vertex=v fragment=f AlphaRef=4294967296\n", "broken.glsl(2): bad value"},
        {"@technique t\n@pass p vertex=v fragment=f AlphaRef=-1\n", "broken.glsl(2): bad value"},
        // Sampler settings take only the values of their kind.
        {"@common\nuniform sampler2D tex;\n@vertex v\nvoid main(){}\n@fragment f\nvoid main(){}\n"
         "@technique t\n@pass p vertex=v fragment=f\n@sampler tex AddressU=7\n",
         "broken.glsl(9): bad sampler setting 'AddressU=7'"},
        {"@common\nuniform sampler2D tex;\n@vertex v\nvoid main(){}\n@fragment f\nvoid main(){}\n"
         "@technique t\n@pass p vertex=v fragment=f\n@sampler tex MipFilter=anisotropic\n",
         "broken.glsl(9): bad sampler setting 'MipFilter=anisotropic'"},
        // One name, two declarations that do not agree: refused, naming both lines.
        {"@vertex v\nuniform vec4 tint;\nvoid main(){}\n@fragment f\nuniform float tint;\nvoid main(){}\n"
         "@technique t\n@pass p vertex=v fragment=f\n",
         "broken.glsl(5): uniform 'tint' is declared differently at line 2"},
        {"@vertex v\nuniform vec4 tint[2];\nvoid main(){}\n@fragment f\nuniform vec4 tint[3];\nvoid "
         "main(){}\n"
         "@technique t\n@pass p vertex=v fragment=f\n",
         "broken.glsl(5): uniform 'tint' is declared differently at line 2"},
    };
    for (const auto& c : cases) {
        std::string errors;
        plat::gfx::Effect* e = nullptr;
        // Every refusal returns a negative result and leaves the output pointer null.
        EXPECT_LT(plat::gfx::Effect::createFromText(nullptr, c.text, "broken.glsl", &e, &errors), 0)
            << c.text;
        EXPECT_EQ(e, nullptr);
        EXPECT_NE(errors.find(c.expected), std::string::npos) << errors;
    }

    // A folder where the file should be is named as such.
    std::string errors;
    plat::gfx::Effect* e = nullptr;
    // A fresh empty folder, passed where an effect file's path is expected.
    const std::string folder = testsupport::makeScratchSubfolder("effect-folder");
    EXPECT_EQ(plat::gfx::Effect::createFromFile(nullptr, folder, &e, &errors), plat::E_FILENOTFOUND);
    EXPECT_NE(errors.find("a folder, not an effect file"), std::string::npos) << errors;
}

namespace {

// An effect of n uniforms, a quarter of them declared again in the fragment stage (one parameter each).
std::string effectOfManyParameters(int n) {
    // For n 40000, each name p0..p39999 is a vertex uniform and every fourth (10000 names) is also
    // declared in the fragment stage.
    std::string vertex, fragment;
    for (int i = 0; i < n; ++i) {
        vertex += "uniform vec4 p" + std::to_string(i) + ";\n";
        if (i % 4 == 0) fragment += "uniform vec4 p" + std::to_string(i) + ";\n";
    }
    // Ends with one technique and one pass joining the two stages.
    return "@vertex v\n" + vertex + "void main(){}\n@fragment f\n" + fragment +
           "void main(){}\n@technique t\n@pass p vertex=v fragment=f\n";
}

} // namespace

TEST(EffectFile, ManyParametersAreAllRead) {
    // Every parameter of a large effect is found by its name, those declared in both stages too;
    // bench_LoadScalingBench measures that reading them grows with their number and not its square.
    constexpr int kMany = 40000;
    plat::gfx::Effect* e = nullptr;
    std::string errors;
    ASSERT_EQ(plat::gfx::Effect::createFromText(nullptr, effectOfManyParameters(kMany), "many.glsl", &e, &errors),
              plat::S_OK)
        << errors;
    ASSERT_NE(e, nullptr);
    // 0 and 4 are declared in both stages, 1 only in the vertex stage, the middle and the last
    // index bound the range.
    for (const int i : {0, 1, 4, kMany / 2, kMany - 1})
        EXPECT_NE(e->GetParameterByName(nullptr, ("p" + std::to_string(i)).c_str()), nullptr) << i;
    // Names run to p39999, so p40000 must not be found.
    EXPECT_EQ(e->GetParameterByName(nullptr, ("p" + std::to_string(kMany)).c_str()), nullptr);
    e->Release();
}

TEST_F(EffectDraw, PassStatesHoldDuringThePassAndAreRestoredAtTheEnd) {
    // One pass turning on additive blending (One, One) and turning off the depth test.
    const std::string text =
        "@vertex vs\nin vec3 inPosition;\nvoid main() { gl_Position = vec4(inPosition, 1.0); }\n"
        "@fragment fs\nvoid main() { fragColor = vec4(0.5, 0.0, 0.0, 1.0); }\n"
        "@technique additive\n"
        "@pass p0 vertex=vs fragment=fs AlphaBlendEnable=true SrcBlend=One DestBlend=One ZEnable=false\n";
    plat::gfx::Effect* e = nullptr;
    std::string errors;
    ASSERT_EQ(plat::gfx::Effect::createFromText(device, text, "additive.glsl", &e, &errors), plat::S_OK)
        << errors;
    auto state = [&](std::uint32_t s) {
        std::uint32_t v = 0;
        device->GetRenderState(s, &v);
        return v;
    };
    // Taken before Begin so the values after End can be compared with them.
    const std::uint32_t blendBefore = state(RS_ALPHABLENDENABLE), srcBefore = state(RS_SRCBLEND);
    unsigned passes = 0;
    // Begin reports the pass count of the technique; this text declares one pass.
    ASSERT_EQ(e->Begin(&passes, 0), plat::S_OK);
    EXPECT_EQ(passes, 1u);
    e->BeginPass(0);
    EXPECT_EQ(state(RS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(state(RS_SRCBLEND), BLEND_ONE);
    // Two additive draws of 0.5 red over black make full red.
    device->SetVertexDeclaration(VertexPNT);
    const auto v = quad(-1, -1, 1, 1, 0.5f);
    // The same quad twice at the same depth: with ZEnable off the second draw is not rejected, and
    // One plus One adds 0.5 to 0.5 red.
    device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v.data(), sizeof(PNTVertex));
    device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v.data(), sizeof(PNTVertex));
    e->EndPass();
    e->End();
    EXPECT_EQ(state(RS_ALPHABLENDENABLE), blendBefore);
    EXPECT_EQ(state(RS_SRCBLEND), srcBefore);
    // Each half may round to 127 or 128, so the sum is anywhere from 254 to 256; 0xfd leaves room
    // for that.
    EXPECT_GE(backBuffer()[32 * 64 + 32] >> 16, 0xfdu);
    e->Release();
}
