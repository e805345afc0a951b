// The device's resource side drawn on Mesa: built-in programs for pre-transformed and untransformed
// vertices, texture stages, alpha test and blending, clip planes, render targets read back with row 0 at
// the top and depth 0..1, effects with their states and errors, queries, and resources filled on a worker
// thread while the context thread draws.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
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

// The device draws into a 64 x 64 back buffer. Lighting and culling are off, so flat quads show in
// either winding.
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
        ASSERT_EQ(d3d->CreateDevice(0, DEVTYPE_HAL, &window,
                                    CREATE_MULTITHREADED | CREATE_HARDWARE_VERTEXPROCESSING, pp, &device),
                  plat::D3D_OK);
        device->SetRenderState(RS_LIGHTING, 0);
        device->SetRenderState(RS_CULLMODE, CULL_NONE);
        // This baseline makes TearDown count only the GL errors raised during the test itself.
        glErrorsBefore = device->GlErrorCount();
    }
    void TearDown() override {
        // The test build checks GL after each device call: no test may leave an error behind.
        if (device) {
            EXPECT_EQ(device->GlErrorCount(), glErrorsBefore) << "GL errors (see the log)";
        }
        safeRelease(device);
        safeRelease(d3d);
        window.Destroy();
    }

    // The buffer's width is kept for at(), so at() is only right on pixels from the last read-back
    // of that size.
    std::vector<std::uint32_t> readBack() {
        std::vector<std::uint32_t> px;
        std::uint32_t w = 0, h = 0;
        EXPECT_EQ(device->ReadBackBuffer(px, w, h), plat::D3D_OK);
        width = w;
        return px;
    }
    std::uint32_t at(const std::vector<std::uint32_t>& px, int x, int y) {
        // The alpha byte is masked off, leaving 0xRRGGBB, since the back buffer's X8 byte carries
        // no alpha.
        return px[std::size_t(y) * width + x] & 0xffffff;
    }

    // A quad of pre-transformed vertices over pixels [x0, x1) x [y0, y1).
    void quad(float x0, float y0, float x1, float y1, std::uint32_t color, float z = 0.5f) {
        // D3D puts pixel centres on whole coordinates, so moving each edge back by 0.5 makes the
        // quad cover pixels x0..x1-1 and y0..y1-1 exactly. For example, quad(10, 20, 12, 21) spans
        // 9.5..11.5 and fills pixels 10 and 11 of row 20. The corners go top left, top right,
        // bottom left, bottom right, forming two triangles as a strip.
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
        // The second row starts Pitch bytes after the first, not 2 * 4 bytes, since rows may be
        // padded.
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
    std::uint64_t glErrorsBefore = 0;
};

} // namespace

TEST_F(ResourceDraw, TexturedQuadShowsItsTexelsWithRowZeroAtTheTop) {
    Texture* t = checkerTexture();
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    device->SetTexture(0, t);
    // The colour comes from the stage's first argument alone, here the texture, so the vertex
    // colour plays no part.
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    quad(0, 0, 64, 64, 0xffffffff);
    const auto px = readBack();
    // Each 32 x 32 quarter of the picture shows one texel. Texel row 0 appears in the top rows of
    // the picture.
    EXPECT_EQ(at(px, 10, 10), 0xff0000u);
    EXPECT_EQ(at(px, 53, 10), 0x00ff00u);
    EXPECT_EQ(at(px, 10, 53), 0x0000ffu);
    EXPECT_EQ(at(px, 53, 53), 0xffffffu);
    // Modulate with the vertex colour, as the stage's default does.
    device->SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    quad(0, 0, 64, 64, 0xff808080);
    // Blue is the white texel's 255 scaled by the vertex's 0x80, giving 255 * 128 / 255 = 128,
    // within 2 for rounding.
    EXPECT_NEAR(double(at(readBack(), 53, 53) & 0xff), 128.0, 2.0);
    // The texture is unbound before its last reference is released.
    device->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(ResourceDraw, PretransformedPixelsLandOnD3DPixelCentres) {
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    device->SetTexture(0, nullptr);
    // This covers pixels 10 and 11 of row 20. Its neighbours at x = 9, at x = 12 and on row 21
    // must stay black.
    quad(10, 20, 12, 21, 0xffff0000);
    const auto px = readBack();
    EXPECT_EQ(at(px, 10, 20), 0xff0000u);
    EXPECT_EQ(at(px, 11, 20), 0xff0000u);
    EXPECT_EQ(at(px, 12, 20), 0u);
    EXPECT_EQ(at(px, 10, 21), 0u);
    EXPECT_EQ(at(px, 9, 20), 0u);
}

TEST_F(ResourceDraw, AlphaTestCutsAndBlendingMixes) {
    struct AlphaCase {
        const char* what;
        std::uint32_t blend, test, ref, func;
        std::uint32_t vertexColor;
        std::uint32_t expected; // over a white background
    };
    // Vertex alpha 0x80 is 128. A reference of 84 passes GREATER. A reference of 128 fails
    // GREATER, and 200 fails GREATEREQUAL, so the white background stays. Half-alpha black blends
    // to 255 * (1 - 128 / 255) = 127, which is 0x7f. With a reference of 0x90, which is 144, the
    // test cuts the pixel before any blending.
    const AlphaCase cases[] = {
        {"test passes above the reference", 0, 1, 84, CMP_GREATER, 0x80ff0000, 0xff0000},
        {"test cuts at the reference", 0, 1, 128, CMP_GREATER, 0x80ff0000, 0xffffff},
        {"test cuts below the reference", 0, 1, 200, CMP_GREATEREQUAL, 0x80ff0000, 0xffffff},
        {"half alpha blends", 1, 0, 0, CMP_ALWAYS, 0x80000000, 0x7f7f7f},
        {"blend and test together", 1, 1, 0x90, CMP_GREATER, 0x80000000, 0xffffff},
    };
    for (const auto& c : cases) {
        device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xffffffff, 1.0f, 0);
        device->SetRenderState(RS_ALPHABLENDENABLE, c.blend);
        device->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
        device->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        device->SetRenderState(RS_ALPHATESTENABLE, c.test);
        device->SetRenderState(RS_ALPHAREF, c.ref);
        device->SetRenderState(RS_ALPHAFUNC, c.func);
        // The expected values assume that the second argument supplies the vertex's colour and
        // alpha.
        device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG2);
        device->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG2);
        quad(0, 0, 64, 64, c.vertexColor);
        const std::uint32_t got = at(readBack(), 32, 32);
        // R, G and B are compared one at a time, within 2, to allow for rounding in the blend.
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(double((got >> shift) & 0xff), double((c.expected >> shift) & 0xff), 2.0) << c.what;
    }
}

TEST_F(ResourceDraw, ClipPlaneCutsUntransformedDrawing) {
    // World = clip space here; the plane keeps x >= 0, the right half of the picture.
    const float plane[4] = {1, 0, 0, 0};
    // This quad covers the whole clip square, from x = -1 to 1 and y = 1 to -1.
    const ColorVertex v[4] = {{-1, 1, 0.5f, 0xff00ff00},
                              {1, 1, 0.5f, 0xff00ff00},
                              {-1, -1, 0.5f, 0xff00ff00},
                              {1, -1, 0.5f, 0xff00ff00}};
    // Bit 0 of the mask enables plane 0. With mask 0 the plane stays set but has no effect.
    for (std::uint32_t mask : {0u, 1u}) {
        device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
        device->SetClipPlane(0, plane);
        device->SetRenderState(RS_CLIPPLANEENABLE, mask);
        device->SetFVF(kColorFvf);
        ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(ColorVertex)), plat::S_OK);
        const auto px = readBack();
        EXPECT_EQ(at(px, 48, 32), 0x00ff00u);
        // The right half at x = 48 always shows. The left half at x = 16 is cut only while the
        // plane is enabled.
        EXPECT_EQ(at(px, 16, 32), mask ? 0u : 0x00ff00u) << "mask " << mask;
    }
}

// The depth is cleared to 1.0. The blue quad at 0.3 passes, the red one at 0.6 fails against it,
// and the green half at 0.1 passes again, so the smaller z is kept.
TEST_F(ResourceDraw, DepthTestKeepsTheNearerOfTwoQuads) {
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    device->SetTexture(0, nullptr);
    quad(0, 0, 64, 64, 0xff0000ff, 0.3f);
    quad(0, 0, 64, 64, 0xffff0000, 0.6f); // behind: hidden
    quad(0, 0, 32, 64, 0xff00ff00, 0.1f); // in front on the left
    const auto px = readBack();
    EXPECT_EQ(at(px, 48, 10), 0x0000ffu);
    EXPECT_EQ(at(px, 10, 10), 0x00ff00u);
}

// A depth-only automatic depth buffer goes with a texture target on the depth point alone (GL refuses it on
// the depth-stencil point), and still keeps the nearer of two quads there.
TEST_F(ResourceDraw, DepthOnlyAutomaticDepthServesATextureTarget) {
    // These are depth formats without stencil.
    for (Format depth : {FMT_D16, FMT_D24X8, FMT_D32}) {
        SCOPED_TRACE(int(depth));
        // The fixture's D24S8 device is dropped and one is made with this depth format.
        // safeRelease nulls the pointer before the new device is assigned.
        safeRelease(device);
        PresentParameters pp;
        pp.backBufferWidth = pp.backBufferHeight = 64;
        pp.backBufferFormat = FMT_X8R8G8B8;
        pp.windowed = true;
        pp.enableAutoDepthStencil = true;
        pp.autoDepthStencilFormat = depth;
        pp.deviceWindow = &window;
        pp.presentationInterval = PRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(d3d->CreateDevice(0, DEVTYPE_HAL, &window,
                                    CREATE_MULTITHREADED | CREATE_HARDWARE_VERTEXPROCESSING, pp, &device),
                  plat::D3D_OK);
        device->SetRenderState(RS_LIGHTING, 0);
        device->SetRenderState(RS_CULLMODE, CULL_NONE);
        // A new device needs a new error baseline.
        glErrorsBefore = device->GlErrorCount();
        Texture* target = nullptr;
        ASSERT_EQ(device->CreateTexture(64, 64, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &target),
                  plat::S_OK);
        Surface *level = nullptr, *back = nullptr, *copy = nullptr;
        // Both surfaces fetched here are released in the loop's last statement.
        target->GetSurfaceLevel(0, &level);
        device->GetRenderTarget(0, &back);
        ASSERT_EQ(device->SetRenderTarget(0, level), plat::S_OK);
        device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
        device->SetTexture(0, nullptr);
        quad(0, 0, 64, 64, 0xff0000ff, 0.3f);
        quad(0, 0, 64, 64, 0xffff0000, 0.6f); // behind: hidden
        ASSERT_EQ(device->CreateOffscreenPlainSurface(64, 64, FMT_A8R8G8B8, &copy), plat::S_OK);
        // The target is copied into a plain surface so its texels can be locked and read.
        ASSERT_EQ(device->GetRenderTargetData(level, copy), plat::S_OK);
        LockedRect lr;
        copy->LockRect(&lr, nullptr, 0);
        // Texel 5 of row 0 must be blue: the nearer quad won in the texture target.
        EXPECT_EQ(static_cast<const std::uint32_t*>(lr.pBits)[5] & 0xffffff, 0x0000ffu);
        copy->UnlockRect();
        // The back buffer is put back before the loop releases its surfaces and the device.
        device->SetRenderTarget(0, back);
        EXPECT_EQ(device->GlErrorCount(), glErrorsBefore) << "GL errors (see the log)";
        for (Resource* r : std::initializer_list<Resource*>{copy, back, level, target})
            r->Release();
    }
}

TEST_F(ResourceDraw, ResourcesFilledOnAWorkerShowWhenTheContextThreadDraws) {
    constexpr int kCount = 8;
    Texture* textures[kCount] = {};
    VertexBuffer* buffer = nullptr;
    // The main loop reads this flag while the worker writes it, so it is atomic.
    std::atomic<bool> done{false};
    // The worker has no GL context: it only creates and fills.
    std::thread worker([&] {
        for (int i = 0; i < kCount; ++i) {
            // The worker calls the static creators, not the device, and touches no GL context.
            ASSERT_EQ(Texture::create(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &textures[i]), plat::S_OK);
            LockedRect lr;
            textures[i]->LockRect(0, &lr, nullptr, 0);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
                        0xff000000u | std::uint32_t(i * 30) << 16 | 0x40u;
            textures[i]->UnlockRect(0);
        }
        ASSERT_EQ(VertexBuffer::create(4 * sizeof(TLVertex), USAGE_DYNAMIC | USAGE_WRITEONLY, kTLFvf,
                                       POOL_DEFAULT, &buffer),
                  plat::S_OK);
        void* p = nullptr;
        // The lock starts at offset 0 with size 0, and the memcpy writes all four vertices, which
        // fill the buffer.
        buffer->Lock(0, 0, &p, LOCK_DISCARD);
        // These vertices make a quad over all 64 x 64 pixels, with edges on the half-pixel lines.
        const TLVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xffffffff, 0, 0},
                               {63.5f, -0.5f, 0.5f, 1, 0xffffffff, 1, 0},
                               {-0.5f, 63.5f, 0.5f, 1, 0xffffffff, 0, 1},
                               {63.5f, 63.5f, 0.5f, 1, 0xffffffff, 1, 1}};
        std::memcpy(p, v, sizeof(v));
        buffer->Unlock();
        done = true;
    });
    // Meanwhile the context thread keeps drawing frames.
    int frames = 0;
    // Drawing continues until the worker is done and at least three frames have been drawn, so
    // draws run while the worker fills.
    while (!done || frames < 3) {
        device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
        quad(0, 0, 8, 8, 0xffffffff);
        ++frames;
    }
    worker.join();
    ASSERT_NE(buffer, nullptr);
    device->SetFVF(kTLFvf);
    device->SetStreamSource(0, buffer, 0, sizeof(TLVertex));
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    for (int i = 0; i < kCount; ++i) {
        device->SetTexture(0, textures[i]);
        ASSERT_EQ(device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2), plat::S_OK);
        // The expected value is the texel's colour without its alpha; for i = 7 that is 210 << 16
        // | 0x40 = 0xd20040.
        EXPECT_EQ(at(readBack(), 20, 20), std::uint32_t(i * 30) << 16 | 0x40u) << i;
    }
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    // Released on another thread, the GL objects go at the context thread's next draw.
    std::thread releaser([&] {
        for (auto* t : textures)
            t->Release();
        buffer->Release();
    });
    releaser.join();
    // This draw on the context thread is where the released objects are freed.
    quad(0, 0, 8, 8, 0xffffffff);
}

TEST_F(ResourceDraw, TargetsCubeMapsAndQueries) {
    // A render target is drawn into and read back with row 0 at the top.
    Texture* target = nullptr;
    // A 32 x 16 target lets width and height be checked apart.
    ASSERT_EQ(device->CreateTexture(32, 16, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &target),
              plat::S_OK);
    Surface *level = nullptr, *back = nullptr, *copy = nullptr;
    target->GetSurfaceLevel(0, &level);
    device->GetRenderTarget(0, &back);
    ASSERT_EQ(device->SetRenderTarget(0, level), plat::S_OK);
    Viewport vp;
    device->GetViewport(vp);
    // Setting the render target sized the viewport to the target.
    EXPECT_EQ(vp.width, 32u);
    EXPECT_EQ(vp.height, 16u);
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    device->SetTexture(0, nullptr);
    quad(0, 0, 32, 4, 0xffff8000); // the top four rows
    ASSERT_EQ(device->CreateOffscreenPlainSurface(32, 16, FMT_A8R8G8B8, &copy), plat::S_OK);
    ASSERT_EQ(device->GetRenderTargetData(level, copy), plat::S_OK);
    LockedRect lr;
    copy->LockRect(&lr, nullptr, 0);
    auto texel = [&](int x, int y) {
        return reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(lr.pBits) +
                                                      y * lr.Pitch)[x] &
               0xffffff;
    };
    // Rows 0 to 3 are orange and row 4 is still black, so row 0 is the top of the target.
    EXPECT_EQ(texel(5, 0), 0xff8000u);
    EXPECT_EQ(texel(5, 3), 0xff8000u);
    EXPECT_EQ(texel(5, 4), 0u);
    copy->UnlockRect();

    // The same copy without waiting: nothing to poll before a read is begun, the rows once it lands.
    EXPECT_EQ(device->PollRenderTargetData(copy), plat::D3DERR_INVALIDCALL);
    // Zeroing the copy keeps rows left from the blocking read from passing the checks below.
    std::fill(copy->memory().begin(), copy->memory().end(), std::uint8_t(0));
    for (int round = 0; round < 2; ++round) { // a second read reuses the surface's buffer
        // Round 0 draws rows 0..3 and round 1 draws rows 0..7. The checks then look at the last
        // drawn row, 3 or 7, and at a row below it, 8 or 12, which must still be black.
        quad(0, 0, 32, 4 + 4 * round, 0xff0080ff);
        ASSERT_EQ(device->BeginRenderTargetData(level, copy), plat::S_OK);
        plat::HRESULT polled = plat::S_FALSE;
        // Polling runs up to 2000 times, one millisecond apart, for about two seconds. S_FALSE
        // means the data has not landed yet.
        for (int i = 0; i < 2000 && polled == plat::S_FALSE; ++i) {
            polled = device->PollRenderTargetData(copy);
            if (polled == plat::S_FALSE) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(polled, plat::S_OK);
        copy->LockRect(&lr, nullptr, 0);
        EXPECT_EQ(texel(5, 3 + 4 * round), 0x0080ffu);
        EXPECT_EQ(texel(5, 8 + 4 * round), 0u);
        copy->UnlockRect();
        EXPECT_EQ(device->PollRenderTargetData(copy), plat::D3DERR_INVALIDCALL); // taken once
    }
    // The back buffer is the render target again for the queries below.
    device->SetRenderTarget(0, back);

    // Occlusion: the samples a draw passed; an event is signalled once the work is done.
    Query* occlusion = nullptr;
    Query* event = nullptr;
    ASSERT_EQ(device->CreateQuery(QUERYTYPE_OCCLUSION, &occlusion), plat::S_OK);
    ASSERT_EQ(device->CreateQuery(QUERYTYPE_EVENT, &event), plat::S_OK);
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    occlusion->Issue(ISSUE_BEGIN);
    quad(0, 0, 10, 10, 0xffffffff);
    occlusion->Issue(ISSUE_END);
    event->Issue(ISSUE_END);
    DWORD samples = 0;
    // The loop spins until the result is ready. A 10 x 10 quad with no multisampling passes 100
    // samples.
    while (occlusion->GetData(&samples, sizeof(samples), GETDATA_FLUSH) == plat::S_FALSE) {
    }
    EXPECT_EQ(samples, 100u);
    int signalled = 0;
    // The event query reports 1 once the work issued before it has finished.
    while (event->GetData(&signalled, sizeof(signalled), GETDATA_FLUSH) == plat::S_FALSE) {
    }
    EXPECT_EQ(signalled, 1);

    // A cube texture: each face keeps its own texels.
    CubeTexture* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &cube), plat::S_OK);
    for (CubeFace f = 0; f < 6; ++f) {
        LockedRect face;
        ASSERT_EQ(cube->LockRect(f, 0, &face, nullptr, 0), plat::S_OK);
        // The first texel of each face gets the face's index in blue, so no two faces hold the
        // same value.
        static_cast<std::uint32_t*>(face.pBits)[0] = 0xff000000u | f;
        cube->UnlockRect(f, 0);
    }
    EXPECT_NE(cube->prepareForUse(), 0u);
    EXPECT_EQ(cube->GetLevelCount(), 1u);

    for (Resource* r : std::initializer_list<Resource*>{cube, event, occlusion, copy, back, level, target})
        r->Release();
}

TEST_F(ResourceDraw, FixedLightingShadesByTheNormalAndTheMaterial) {
    struct LitVertex {
        float x, y, z, nx, ny, nz;
    };
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    device->SetRenderState(RS_LIGHTING, 1);
    device->SetRenderState(RS_AMBIENT, 0xff202020);
    Light9 light{};
    light.Diffuse = {1, 1, 1, 1};
    light.Direction[2] = 1; // travelling into the picture
    device->SetLight(0, &light);
    device->LightEnable(0, true);
    Material9 material{};
    // A white ambient material under an ambient of 0x20 adds 32 to every channel, and the red
    // diffuse adds to red alone.
    material.Diffuse = {1, 0, 0, 1};
    material.Ambient = {1, 1, 1, 1};
    device->SetMaterial(&material);
    // Left: facing the light; right: turned away from it.
    const LitVertex v[12] = {{-1, 1, 0.5f, 0, 0, -1}, {0, 1, 0.5f, 0, 0, -1},  {-1, -1, 0.5f, 0, 0, -1},
                             {0, 1, 0.5f, 0, 0, -1},  {0, -1, 0.5f, 0, 0, -1}, {-1, -1, 0.5f, 0, 0, -1},
                             {0, 1, 0.5f, 0, 0, 1},   {1, 1, 0.5f, 0, 0, 1},   {0, -1, 0.5f, 0, 0, 1},
                             {1, 1, 0.5f, 0, 0, 1},   {1, -1, 0.5f, 0, 0, 1},  {0, -1, 0.5f, 0, 0, 1}};
    // Position and normal only, with no vertex colour, so the colour comes from the lighting
    // alone.
    device->SetFVF(FVF_XYZ | FVF_NORMAL);
    ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLELIST, 4, v, sizeof(LitVertex)), plat::S_OK);
    // The left normal (0, 0, -1) faces against the light's (0, 0, 1), so the full red diffuse plus
    // 32 clamps to 255, and blue gets 32 from ambient. The right normal points away, its diffuse
    // drops to 0, and red is left with 32.
    const auto px = readBack();
    EXPECT_NEAR(double(at(px, 16, 32) >> 16), 255.0, 2.0); // lit red plus ambient
    EXPECT_NEAR(double(at(px, 16, 32) & 0xff), 32.0, 2.0);
    EXPECT_NEAR(double(at(px, 48, 32) >> 16), 32.0, 2.0); // ambient only
}

TEST_F(ResourceDraw, GlErrorsAreLoggedWithTheCallThatMadeThem) {
    std::vector<std::string> lines;
    // Log lines are gathered for the one call, and the sink is removed before the checks.
    plat::setLogSink([&](const std::string& line) { lines.push_back(line); });
    device->SimulateGlError();
    plat::setLogSink(nullptr);
    EXPECT_EQ(device->GlErrorCount(), glErrorsBefore + 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("GL_INVALID_ENUM"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("SimulateGlError"), std::string::npos) << lines[0];
    // The simulated error is taken into the baseline so TearDown does not count it.
    glErrorsBefore = device->GlErrorCount();
}

TEST_F(ResourceDraw, DrawsThatWouldReadPastTheirBuffersAreRefused) {
    VertexBuffer* vb = nullptr;
    // The buffer holds room for 3 vertices, one triangle. The index buffer holds 3 16-bit indices
    // in 6 bytes.
    ASSERT_EQ(device->CreateVertexBuffer(3 * sizeof(ColorVertex), 0, kColorFvf, POOL_MANAGED, &vb),
              plat::S_OK);
    IndexBuffer* ib = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(3 * 2, 0, FMT_INDEX16, POOL_MANAGED, &ib), plat::S_OK);
    device->SetFVF(kColorFvf);
    device->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
    device->SetIndices(ib);
    // Start 0 with one triangle needs vertices 0..2 and fits. Two triangles need 6 vertices, and
    // start 1 needs vertex 3; neither fits.
    EXPECT_EQ(device->DrawPrimitive(PT_TRIANGLELIST, 0, 1), plat::S_OK);
    EXPECT_EQ(device->DrawPrimitive(PT_TRIANGLELIST, 0, 2), plat::D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(PT_TRIANGLELIST, 1, 1), plat::D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 3, 0, 1), plat::S_OK);
    // Start index 1 plus 3 indices reaches a 4th index, past the 3 the buffer holds.
    EXPECT_EQ(device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 3, 1, 1), plat::D3DERR_INVALIDCALL);
    // Starts and counts whose sums wrap past 2^32 in 32 bits land back inside the buffer there.
    struct Wrap {
        std::uint32_t start, primitives;
    };
    // In 32 bits, 0xfffffffe + 1 * 3 wraps to 1 and 0xfffffffd + 3 wraps to 0. Likewise 0x55555556
    // * 3 = 0x100000002, which wraps to 2. A check done in 32-bit sums would pass these, yet each
    // must be refused.
    for (const Wrap w :
         {Wrap{0xfffffffeu, 1}, Wrap{0xfffffffdu, 1}, Wrap{0, 0x55555556u}, Wrap{1, 0xffffffffu}}) {
        EXPECT_EQ(device->DrawPrimitive(PT_TRIANGLELIST, w.start, w.primitives), plat::D3DERR_INVALIDCALL)
            << w.start << " + " << w.primitives;
        EXPECT_EQ(device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 3, w.start, w.primitives),
                  plat::D3DERR_INVALIDCALL)
            << w.start << " + " << w.primitives;
    }
    const std::uint16_t fan[3] = {0, 1, 2};
    const ColorVertex corners[3] = {};
    // The user-pointer draw must refuse the same count, whose index total 0x55555556 * 3 wraps to
    // 2.
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, 3, 0x55555556u, fan, FMT_INDEX16, corners,
                                             sizeof(ColorVertex)),
              plat::D3DERR_INVALIDCALL);
    // The buffers are unbound before they are released.
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    vb->Release();
    ib->Release();
}

// D3D's default cull mode removes triangles wound counter-clockwise on screen and keeps clockwise ones,
// for pre-transformed vertices and for vertices through the transforms alike.
TEST_F(ResourceDraw, CullModesFollowTheWindingOnScreen) {
    struct Case {
        std::uint32_t cull;
        bool clockwise;
        bool drawn;
    };
    // Swapping vertices 1 and 2 reverses the winding. CULL_CCW removes counter-clockwise triangles
    // and CULL_CW removes clockwise ones.
    const Case cases[] = {{CULL_CCW, true, true},
                          {CULL_CCW, false, false},
                          {CULL_CW, true, false},
                          {CULL_CW, false, true},
                          {CULL_NONE, false, true}};
    for (bool pretransformed : {true, false}) {
        for (const auto& c : cases) {
            device->SetRenderState(RS_CULLMODE, c.cull);
            device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
            // Top left, top right, bottom left: clockwise with y down the screen.
            if (pretransformed) {
                // The triangle covers the top-left half of the picture, which contains the probe
                // at (8, 8).
                TLVertex v[3] = {{0, 0, 0.5f, 1, 0xffffffff, 0, 0},
                                 {64, 0, 0.5f, 1, 0xffffffff, 0, 0},
                                 {0, 64, 0.5f, 1, 0xffffffff, 0, 0}};
                if (!c.clockwise) std::swap(v[1], v[2]);
                device->SetFVF(kTLFvf);
                ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, v, sizeof(TLVertex)), plat::S_OK);
            } else {
                // With identity transforms, positions are clip coordinates: (-1, 1) is the top
                // left, (1, 1) the top right and (-1, -1) the bottom left. This is the same screen
                // triangle as the pre-transformed case.
                const plat::dx::Matrix identity;
                device->SetTransform(TS_WORLD, &identity);
                device->SetTransform(TS_VIEW, &identity);
                device->SetTransform(TS_PROJECTION, &identity);
                ColorVertex v[3] = {
                    {-1, 1, 0.5f, 0xffffffff}, {1, 1, 0.5f, 0xffffffff}, {-1, -1, 0.5f, 0xffffffff}};
                if (!c.clockwise) std::swap(v[1], v[2]);
                device->SetFVF(kColorFvf);
                ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, v, sizeof(ColorVertex)), plat::S_OK);
            }
            const auto px = readBack();
            // The triangle is white on a black clear, so a non-zero probe means it was drawn.
            EXPECT_EQ(at(px, 8, 8) != 0, c.drawn)
                << (pretransformed ? "pre-transformed" : "transformed") << " cull " << c.cull
                << (c.clockwise ? " clockwise" : " counter-clockwise");
        }
    }
}

// The device sends GL only what changed and keeps one vertex array per declaration and buffers: every
// change between two draws must still show, including buffers made again under a GL name just freed.
TEST_F(ResourceDraw, ChangesBetweenDrawsShowThroughTheStateCache) {
    auto makeBuffer = [&](std::initializer_list<TLVertex> vertices) {
        VertexBuffer* vb = nullptr;
        EXPECT_EQ(device->CreateVertexBuffer(unsigned(vertices.size() * sizeof(TLVertex)), 0, kTLFvf,
                                             POOL_MANAGED, &vb),
                  plat::S_OK);
        void* p = nullptr;
        vb->Lock(0, 0, &p, 0);
        std::memcpy(p, vertices.begin(), vertices.size() * sizeof(TLVertex));
        vb->Unlock();
        return vb;
    };
    // Quads over the left and the right half, as two strips in one buffer.
    auto strip = [](float x0, float x1, std::uint32_t c) {
        // u runs 0..2 across each strip, which the sampler checks further down depend on.
        return std::array<TLVertex, 4>{
            TLVertex{x0 - 0.5f, -0.5f, 0.5f, 1, c, 0, 0}, TLVertex{x1 - 0.5f, -0.5f, 0.5f, 1, c, 2, 0},
            TLVertex{x0 - 0.5f, 63.5f, 0.5f, 1, c, 0, 1}, TLVertex{x1 - 0.5f, 63.5f, 0.5f, 1, c, 2, 1}};
    };
    const auto left = strip(0, 32, 0xffff0000), right = strip(32, 64, 0xff00ff00);
    VertexBuffer* vb =
        makeBuffer({left[0], left[1], left[2], left[3], right[0], right[1], right[2], right[3]});
    device->SetFVF(kTLFvf);
    device->SetTexture(0, nullptr);
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    device->SetStreamSource(0, vb, 0, sizeof(TLVertex));
    // This first draw uses vertices 0..3 of the buffer, the red left strip.
    ASSERT_EQ(device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2), plat::S_OK);
    // The same buffer at another offset.
    device->SetStreamSource(0, vb, 4 * sizeof(TLVertex), sizeof(TLVertex));
    ASSERT_EQ(device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2), plat::S_OK);
    auto px = readBack();
    EXPECT_EQ(at(px, 10, 10), 0xff0000u);
    EXPECT_EQ(at(px, 50, 10), 0x00ff00u);

    // A buffer released and another made: GL may hand out the freed name again.
    device->SetStreamSource(0, nullptr, 0, 0);
    // The buffer is unbound before release, so the device holds no stale reference if its GL name
    // comes back.
    vb->Release();
    const auto blue = strip(0, 32, 0xff0000ff);
    vb = makeBuffer({blue[0], blue[1], blue[2], blue[3]});
    device->SetStreamSource(0, vb, 0, sizeof(TLVertex));
    ASSERT_EQ(device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2), plat::S_OK);
    // Blue must now show where red was.
    EXPECT_EQ(at(readBack(), 10, 10), 0x0000ffu);

    // Index buffers likewise: the second one draws the other triangle of the strip's quad.
    const std::uint16_t upper[3] = {0, 1, 2}, lower[3] = {1, 3, 2};
    // upper is top left, top right, bottom left; lower is top right, bottom right, bottom left,
    // the other half of the left quad. (4, 4) lies only in the first and (28, 60) only in the
    // second.
    for (const auto* order : {upper, lower}) {
        device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
        IndexBuffer* ib = nullptr;
        ASSERT_EQ(device->CreateIndexBuffer(6, 0, FMT_INDEX16, POOL_MANAGED, &ib), plat::S_OK);
        void* p = nullptr;
        ib->Lock(0, 0, &p, 0);
        // 6 bytes hold the three 16-bit indices.
        std::memcpy(p, order, 6);
        ib->Unlock();
        device->SetIndices(ib);
        ASSERT_EQ(device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 4, 0, 1), plat::S_OK);
        device->SetIndices(nullptr);
        ib->Release();
        px = readBack();
        EXPECT_EQ(at(px, 4, 4) != 0, order == upper);
        EXPECT_EQ(at(px, 28, 60) != 0, order == lower);
    }

    // Sampler states between two draws of the same texture: u runs 0..2 over the quad, so the right
    // half of it repeats the texture with wrap and shows the edge texel with clamp.
    Texture* t = checkerTexture();
    // The checker texture is stretched over the left strip, whose u runs 0..2.
    device->SetTexture(0, t);
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    for (std::uint32_t address : {TADDRESS_WRAP, TADDRESS_CLAMP, TADDRESS_WRAP}) {
        device->SetSamplerState(0, SAMP_ADDRESSU, address);
        ASSERT_EQ(device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2), plat::S_OK);
        // Pixel (18, 10) has u of about 18.5 / 32 * 2 = 1.16 and falls in texel row 0. Wrap turns
        // u into 0.16, the red texel, while clamp holds it at 1, the green edge texel. The last
        // round checks that wrap takes effect again after clamp.
        EXPECT_EQ(at(readBack(), 18, 10), address == TADDRESS_WRAP ? 0xff0000u : 0x00ff00u) << address;
    }
    // Blending switched on and off again between draws.
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG2);
    device->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG2);
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    // With ONE and ONE, a blended draw adds the blue strip onto what is already there.
    device->SetRenderState(RS_SRCBLEND, BLEND_ONE);
    device->SetRenderState(RS_DESTBLEND, BLEND_ONE);
    for (std::uint32_t blend : {1u, 1u, 0u}) {
        device->SetRenderState(RS_ALPHABLENDENABLE, blend);
        ASSERT_EQ(device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2), plat::S_OK);
    }
    EXPECT_EQ(at(readBack(), 10, 10), 0x0000ffu); // the last draw replaced the two added ones
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    t->Release();
    vb->Release();
}

// The transforms of every draw go into a ring of uniform memory; five rounds of a draw per pixel run past
// its end and start over, and every draw still lands where its own world matrix puts it.
TEST_F(ResourceDraw, EveryDrawKeepsItsOwnTransformsAcrossTheUniformRing) {
    // A quad a little smaller than one pixel, at the centre of pixel (0, 0) of the 64 x 64 target.
    const float p = 1.0f / 32.0f, cx = -1.0f + p / 2, cy = 1.0f - p / 2;
    // One pixel spans p = 2 / 64 = 1 / 32 in clip space, and (cx, cy) is the centre of pixel (0,
    // 0), at -1 + 1 / 64 and 1 - 1 / 64. The quad reaches 0.4 p either side of the centre, 0.8 of
    // a pixel across, so it covers that one pixel centre only.
    const ColorVertex v[4] = {{cx - 0.4f * p, cy + 0.4f * p, 0.5f, 0xffffffff},
                              {cx + 0.4f * p, cy + 0.4f * p, 0.5f, 0xffffffff},
                              {cx - 0.4f * p, cy - 0.4f * p, 0.5f, 0xffffffff},
                              {cx + 0.4f * p, cy - 0.4f * p, 0.5f, 0xffffffff}};
    const plat::dx::Matrix identity;
    device->SetTransform(TS_VIEW, &identity);
    device->SetTransform(TS_PROJECTION, &identity);
    device->SetFVF(kColorFvf);
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    // The colour comes from the texture factor, so each round's RS_TEXTUREFACTOR is the colour its
    // draws leave.
    device->SetTextureStageState(0, TSS_COLORARG1, TA_TFACTOR);
    const std::uint32_t colors[5] = {0xff400000, 0xff004000, 0xff000040, 0xff404040, 0xff20c080};
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    // Five rounds of 4096 draws make 20480 draws, each with its own world matrix.
    for (std::uint32_t color : colors) {
        device->SetRenderState(RS_TEXTUREFACTOR, color);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Clip y runs up, pixel rows down.
                const plat::dx::Matrix world = plat::dx::MatrixTranslation(float(x) * p, -float(y) * p, 0);
                device->SetTransform(TS_WORLD, &world);
                ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(ColorVertex)), plat::S_OK);
            }
    }
    const auto px = readBack();
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            wrong += at(px, x, y) != (colors[4] & 0xffffff);
    EXPECT_EQ(wrong, 0) << std::hex << at(px, 0, 0) << " " << at(px, 63, 63);
    // The stage's first argument goes back to the texture after this test.
    device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
}
