// The render-target swap pair and the back-buffer screenshot on the GL device.
#include "common/engine/renderTargets.h"
#include "common/engine/screenshot.h"
#include "platform/dx/Image.h"
#include "platform/gfx/Texture.h"
#include "tests/engine/EngineTestDevice.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace plat::gfx;

namespace {

// References held on a resource besides the caller's own.
unsigned long refsOf(Surface* s) {
    // The extra reference is dropped again at once, and Release returns the count that remains, so
    // the result is the count the surface held when refsOf was called.
    s->AddRef();
    return s->Release();
}

} // namespace

TEST(RenderTargets, SwapAndRestore) {
    enginetest::TestDevice td(32, 32);
    Device* dev = td.device();
    // Without a display there is no device, and the test is skipped rather than failed.
    if (!dev) GTEST_SKIP() << "no display";
    Surface* backBuffer = nullptr;
    // GetRenderTarget hands back a counted reference to the back buffer; it is compared against
    // later and released at the end of the test.
    ASSERT_EQ(dev->GetRenderTarget(0, &backBuffer), plat::D3D_OK);

    Texture* texture = nullptr;
    ASSERT_EQ(dev->CreateTexture(16, 16, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &texture),
              plat::D3D_OK);
    Surface* depth = nullptr;
    ASSERT_EQ(dev->CreateDepthStencilSurface(16, 16, FMT_D24S8, &depth), plat::D3D_OK);

    Surface* target = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &target), plat::D3D_OK);
    Surface *savedTarget = nullptr, *savedDepth = nullptr;
    // The swap stores the current colour and depth surfaces in the two saved outputs and installs
    // the 16 x 16 target and depth, so the viewport follows the new target's size.
    ASSERT_TRUE(swapRenderTarget(dev, savedTarget, savedDepth, target, depth));
    EXPECT_EQ(savedTarget, backBuffer);
    EXPECT_NE(savedDepth, nullptr);
    Surface* current = nullptr;
    ASSERT_EQ(dev->GetRenderTarget(0, &current), plat::D3D_OK);
    EXPECT_EQ(current, target);
    // Each GetRenderTarget adds a reference, so every probe of the current target releases it
    // straight away.
    current->Release();
    Viewport vp;
    dev->GetViewport(vp);
    EXPECT_EQ(vp.width, 16u);

    // The restore puts the saved surfaces back and clears all three pointers, including the target
    // the caller passed in.
    restoreRenderTarget(dev, savedTarget, savedDepth, target);
    EXPECT_EQ(savedTarget, nullptr);
    EXPECT_EQ(savedDepth, nullptr);
    EXPECT_EQ(target, nullptr); // the caller's reference was consumed
    ASSERT_EQ(dev->GetRenderTarget(0, &current), plat::D3D_OK);
    EXPECT_EQ(current, backBuffer);
    current->Release();

    // A level of a texture made without the render-target usage cannot be a target: the swap fails, the
    // back buffer stays, the caller's reference is consumed all the same and the saved outputs hold nothing.
    Texture* plain = nullptr;
    ASSERT_EQ(dev->CreateTexture(16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &plain), plat::D3D_OK);
    Surface* wrong = nullptr;
    ASSERT_EQ(plain->GetSurfaceLevel(0, &wrong), plat::D3D_OK);
    // A second reference keeps the surface alive after the swap consumes the caller's, so its
    // count can still be read afterwards.
    Surface* probe = wrong;
    probe->AddRef();
    unsigned long before = refsOf(probe);
    EXPECT_FALSE(swapRenderTarget(dev, savedTarget, savedDepth, wrong, depth));
    EXPECT_EQ(wrong, nullptr);
    EXPECT_EQ(savedTarget, nullptr);
    EXPECT_EQ(savedDepth, nullptr);
    // Exactly one reference is dropped by the failed swap, the one passed in as the target.
    EXPECT_EQ(refsOf(probe), before - 1);
    probe->Release();
    plain->Release();
    ASSERT_EQ(dev->GetRenderTarget(0, &current), plat::D3D_OK);
    EXPECT_EQ(current, backBuffer);
    current->Release();

    Surface* none = nullptr;
    // A null device also fails.
    EXPECT_FALSE(swapRenderTarget(nullptr, savedTarget, savedDepth, none, nullptr));

    depth->Release();
    texture->Release();
    backBuffer->Release();
}

TEST(Screenshots, BackBufferSavedOpaque) {
    enginetest::TestDevice td(24, 16);
    Device* dev = td.device();
    if (!dev) GTEST_SKIP() << "no display";
    // Both a null device and an empty folder give an empty path instead of a file.
    EXPECT_EQ(saveScreenshot(nullptr, "x/", "ingame", 3), "");
    std::string dir = testsupport::makeScratchSubfolder("deviceshots");
    EXPECT_EQ(saveScreenshot(dev, "", "ingame", 3), "");
    // The clear colour has alpha 0, but the saved image must still read 255 in the alpha byte.
    ASSERT_EQ(dev->Clear(0, nullptr, CLEAR_TARGET, 0x00204080u, 1.0f, 0), plat::D3D_OK);
    std::string path = saveScreenshot(dev, dir.c_str(), "ingame", 3);
    ASSERT_FALSE(path.empty());
    plat::dx::Image img;
    ASSERT_TRUE(plat::dx::loadImageFile(path, img));
    ASSERT_EQ(img.width, 24u);
    ASSERT_EQ(img.height, 16u);
    // Four bytes per pixel, so the last pixel of the 24 x 16 image is (15 * 24 + 23) * 4 = 1532;
    // its bytes hold the red, green and blue of the clear colour, in that order.
    const uint8_t* corner = &img.level(0, 0).bytes[(15 * 24 + 23) * 4];
    EXPECT_NEAR(corner[0], 0x20, 1);
    EXPECT_NEAR(corner[1], 0x40, 1);
    EXPECT_NEAR(corner[2], 0x80, 1);
    EXPECT_EQ(corner[3], 255);
}
