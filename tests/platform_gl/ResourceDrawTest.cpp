// The device's resource side drawn on Mesa: built-in programs for pre-transformed and untransformed
// vertices, texture stages, alpha test and blending, clip planes, render targets read back with row 0 at
// the top and depth 0..1, effects with their states and errors, queries, and resources filled on a worker
// thread while the context thread draws.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Log.h"
#include "platform/dx/DxMath.h"
#include "platform/gfx/Buffers.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Direct3D.h"
#include "platform/gfx/Effect.h"
#include "platform/gfx/Texture.h"
#include "platform/window/Window.h"

using namespace plat::gfx;

namespace {

struct TLVertex {
    float x, y, z, rhw;
    std::uint32_t color;
    float u, v;
};
constexpr std::uint32_t kTLFvf = FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1;

struct ColorVertex {
    float x, y, z;
    std::uint32_t color;
};
constexpr std::uint32_t kColorFvf = FVF_XYZ | FVF_DIFFUSE;

class ResourceDraw : public ::testing::Test {
protected:
    void SetUp() override {
        if (!plat::window::initVideo()) GTEST_SKIP() << "no display";
        d3d = direct3DCreate();
        ASSERT_NE(d3d, nullptr);
        ASSERT_TRUE(window.Create("resource test", 0, 0, 64, 64));
        PresentParameters pp;
        pp.backBufferWidth = 64;
        pp.backBufferHeight = 64;
        pp.backBufferFormat = FMT_X8R8G8B8;
        pp.windowed = true;
        pp.enableAutoDepthStencil = true;
        pp.autoDepthStencilFormat = FMT_D24S8;
        pp.deviceWindow = &window;
        pp.presentationInterval = PRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(d3d->CreateDevice(0, DEVTYPE_HAL, &window, CREATE_MULTITHREADED | CREATE_HARDWARE_VERTEXPROCESSING, pp,
                                    &device),
                  plat::D3D_OK);
        device->SetRenderState(RS_LIGHTING, 0);
        device->SetRenderState(RS_CULLMODE, CULL_NONE);
    }
    void TearDown() override {
        safeRelease(device);
        safeRelease(d3d);
        window.Destroy();
    }

    std::vector<std::uint32_t> readBack() {
        std::vector<std::uint32_t> px;
        std::uint32_t w = 0, h = 0;
        EXPECT_EQ(device->ReadBackBuffer(px, w, h), plat::D3D_OK);
        width = w;
        return px;
    }
    std::uint32_t at(const std::vector<std::uint32_t>& px, int x, int y) { return px[std::size_t(y) * width + x] & 0xffffff; }

    // A quad of pre-transformed vertices over pixels [x0, x1) x [y0, y1).
    void quad(float x0, float y0, float x1, float y1, std::uint32_t color, float z = 0.5f) {
        const TLVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, z, 1, color, 0, 0},
                               {x1 - 0.5f, y0 - 0.5f, z, 1, color, 1, 0},
                               {x0 - 0.5f, y1 - 0.5f, z, 1, color, 0, 1},
                               {x1 - 0.5f, y1 - 0.5f, z, 1, color, 1, 1}};
        device->SetFVF(kTLFvf);
        ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(TLVertex)), plat::S_OK);
    }

    Texture* checkerTexture() {
        Texture* t = nullptr;
        EXPECT_EQ(device->CreateTexture(2, 2, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t), plat::S_OK);
        LockedRect lr;
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), plat::S_OK);
        auto* row0 = static_cast<std::uint32_t*>(lr.pBits);
        auto* row1 = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(lr.pBits) + lr.Pitch);
        row0[0] = 0xffff0000; // red, top left
        row0[1] = 0xff00ff00; // green, top right
        row1[0] = 0xff0000ff; // blue, bottom left
        row1[1] = 0xffffffff; // white, bottom right
        t->UnlockRect(0);
        return t;
    }

    Direct3D* d3d = nullptr;
    Device* device = nullptr;
    plat::window::Window window;
    std::uint32_t width = 0;
};

} // namespace

TEST_F(ResourceDraw, TexturedQuadShowsItsTexelsWithRowZeroAtTheTop) {
    Texture* t = checkerTexture();
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    device->SetTexture(0, t);
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    quad(0, 0, 64, 64, 0xffffffff);
    const auto px = readBack();
    EXPECT_EQ(at(px, 10, 10), 0xff0000u);
    EXPECT_EQ(at(px, 53, 10), 0x00ff00u);
    EXPECT_EQ(at(px, 10, 53), 0x0000ffu);
    EXPECT_EQ(at(px, 53, 53), 0xffffffu);
    // Modulate with the vertex colour, as the stage's default does.
    device->SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    quad(0, 0, 64, 64, 0xff808080);
    EXPECT_NEAR(double(at(readBack(), 53, 53) & 0xff), 128.0, 2.0);
    device->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(ResourceDraw, PretransformedPixelsLandOnD3DPixelCentres) {
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    device->SetTexture(0, nullptr);
    quad(10, 20, 12, 21, 0xffff0000);
    const auto px = readBack();
    EXPECT_EQ(at(px, 10, 20), 0xff0000u);
    EXPECT_EQ(at(px, 11, 20), 0xff0000u);
    EXPECT_EQ(at(px, 12, 20), 0u);
    EXPECT_EQ(at(px, 10, 21), 0u);
    EXPECT_EQ(at(px, 9, 20), 0u);
}
