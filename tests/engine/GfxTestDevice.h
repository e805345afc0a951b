// A 64 x 64 window with a GL device for the resource-layer tests; skips the test without a display.
#pragma once
#include <gtest/gtest.h>

#include "platform/gfx/Device.h"
#include "platform/gfx/Direct3D.h"
#include "platform/window/Window.h"

namespace gfxtest {

class DeviceFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!plat::window::initVideo()) GTEST_SKIP() << "no display";
        d3d = plat::gfx::direct3DCreate();
        ASSERT_NE(d3d, nullptr);
        ASSERT_TRUE(window.Create("gfx test", 0, 0, 64, 64));
        plat::gfx::PresentParameters pp;
        pp.backBufferWidth = 64;
        pp.backBufferHeight = 64;
        pp.backBufferFormat = plat::gfx::FMT_X8R8G8B8;
        pp.windowed = true;
        pp.enableAutoDepthStencil = true;
        pp.autoDepthStencilFormat = plat::gfx::FMT_D24S8;
        pp.deviceWindow = &window;
        pp.presentationInterval = plat::gfx::PRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(
            d3d->CreateDevice(0, plat::gfx::DEVTYPE_HAL, &window,
                              plat::gfx::CREATE_MULTITHREADED | plat::gfx::CREATE_HARDWARE_VERTEXPROCESSING,
                              pp, &device),
            plat::D3D_OK);
        glErrorsBefore = device->GlErrorCount();
    }
    void TearDown() override {
        // The test build checks GL after each device call: no test may leave an error behind.
        if (device) {
            EXPECT_EQ(device->GlErrorCount(), glErrorsBefore) << "GL errors (see the log)";
        }
        plat::gfx::safeRelease(device);
        plat::gfx::safeRelease(d3d);
        window.Destroy();
    }

    // The back buffer as 0xRRGGBB, row 0 at the top.
    std::vector<std::uint32_t> backBuffer() {
        std::vector<std::uint32_t> px;
        std::uint32_t w = 0, h = 0;
        EXPECT_EQ(device->ReadBackBuffer(px, w, h), plat::D3D_OK);
        for (auto& p : px)
            p &= 0xffffff;
        return px;
    }

    plat::gfx::Direct3D* d3d = nullptr;
    plat::gfx::Device* device = nullptr;
    plat::window::Window window;
    std::uint64_t glErrorsBefore = 0;
};

} // namespace gfxtest
