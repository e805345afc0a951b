// The GL device under a real (virtual) display: clear and read back, viewports counted from the top,
// reset to a new size, the loss protocol, work queued from other threads, and the window's messages.
#include "platform/gfx/Device.h"
#include "platform/gfx/Direct3D.h"
#include "platform/window/Cursor.h"
#include "platform/window/MessageBox.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <thread>

using namespace plat::gfx;

namespace {

// Each test gets a 320 x 200 window and a windowed device on it with a D24S8 depth buffer and
// presentation that does not wait. The test is skipped when no display can be opened.
class DeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!plat::window::initVideo()) GTEST_SKIP() << "no display: " << plat::window::videoInitError();
        d3d = direct3DCreate();
        ASSERT_NE(d3d, nullptr);
        ASSERT_TRUE(window.Create("device test", 10, 10, 320, 200));
        pp.windowed = true;
        pp.backBufferFormat = FMT_X8R8G8B8;
        pp.enableAutoDepthStencil = true;
        pp.autoDepthStencilFormat = FMT_D24S8;
        pp.deviceWindow = &window;
        pp.presentationInterval = PRESENT_INTERVAL_IMMEDIATE;
        // The device is created on the test's own thread. The threading test below expects that
        // thread to count as the device thread.
        ASSERT_EQ(d3d->CreateDevice(0, DEVTYPE_HAL, &window,
                                    CREATE_MULTITHREADED | CREATE_HARDWARE_VERTEXPROCESSING, pp, &device),
                  plat::D3D_OK);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        // The device is released before the Direct3D object and the window it was made on.
        // safeRelease also nulls the pointer, as the enumeration test checks.
        safeRelease(device);
        safeRelease(d3d);
        window.Destroy();
    }

    // Each call reads the whole back buffer again, row-major with row 0 first. A failed or empty
    // read, or a point outside the buffer, returns 0, so a bad probe fails the colour check
    // instead of indexing past the vector.
    std::uint32_t pixelAt(int x, int y) {
        std::vector<std::uint32_t> px;
        std::uint32_t w = 0, h = 0;
        EXPECT_EQ(device->ReadBackBuffer(px, w, h), plat::D3D_OK);
        if (px.empty() || std::uint32_t(x) >= w || std::uint32_t(y) >= h) return 0;
        return px[std::size_t(y) * w + std::size_t(x)];
    }

    Direct3D* d3d = nullptr;
    Device* device = nullptr;
    plat::window::Window window;
    PresentParameters pp;
};

} // namespace

TEST_F(DeviceTest, ClearsAndReadsBackWithRowZeroAtTheTop) {
    SurfaceDesc desc;
    ASSERT_EQ(device->GetBackBufferDesc(desc), plat::D3D_OK);
    EXPECT_EQ(desc.width, 320u); // a zero size took the window's client size
    EXPECT_EQ(desc.height, 200u);
    ASSERT_EQ(device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, colorXrgb(200, 10, 20), 1.0f, 0),
              plat::D3D_OK);
    // This is the centre of the 320 x 200 buffer, so the first clear filled the whole buffer.
    EXPECT_EQ(pixelAt(160, 100), colorXrgb(200, 10, 20));
    // A viewport over the top-left quarter: its clear lands at the top of the image.
    ASSERT_EQ(device->SetViewport({0, 0, 160, 100, 0.0f, 1.0f}), plat::D3D_OK);
    device->Clear(0, nullptr, CLEAR_TARGET, colorXrgb(0, 255, 0), 1.0f, 0);
    // The viewport is {x, y, width, height, minZ, maxZ} and covers pixels 0..159 by 0..99.
    EXPECT_EQ(pixelAt(5, 5), colorXrgb(0, 255, 0));
    // The bottom-left point (5, 195) and the top-right point (315, 5) lie outside the quarter and
    // keep the first clear.
    EXPECT_EQ(pixelAt(5, 195), colorXrgb(200, 10, 20));
    EXPECT_EQ(pixelAt(315, 5), colorXrgb(200, 10, 20));
    // Rectangles are clipped to the viewport.
    const Rect r{150, 90, 300, 190};
    // The rectangle runs from (150, 90) to (300, 190), but the viewport ends at (160, 100). Only
    // the overlap from (150, 90) to (160, 100) turns blue, so (165, 95) keeps the old colour.
    device->Clear(1, &r, CLEAR_TARGET, colorXrgb(0, 0, 255), 1.0f, 0);
    EXPECT_EQ(pixelAt(155, 95), colorXrgb(0, 0, 255));
    EXPECT_EQ(pixelAt(165, 95), colorXrgb(200, 10, 20));
    // A viewport of zero width is refused with INVALIDCALL.
    EXPECT_EQ(device->SetViewport({0, 0, 0, 10, 0.0f, 1.0f}), plat::D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Present(), plat::D3D_OK);
    // Pre-transformed pixel (0, 0) lands on the first pixel's centre.
    device->SetViewport({0, 0, 320, 200, 0.0f, 1.0f});
    // One pixel spans 2 / 320 in clip space, so the centre of pixel 0 lies half of that, 1 / 320,
    // right of -1. The y axis is flipped: row 0 sits at 1 - 1 / 200.
    const PixelToClip m = device->GetPixelToClip();
    EXPECT_FLOAT_EQ(0 * m.scaleX + m.offsetX, -1.0f + 1.0f / 320.0f);
    EXPECT_FLOAT_EQ(0 * m.scaleY + m.offsetY, 1.0f - 1.0f / 200.0f);
}

TEST_F(DeviceTest, ResetTakesNewSizeFormatAndMultisampling) {
    pp.backBufferWidth = 200;
    pp.backBufferHeight = 100;
    Caps caps;
    device->GetDeviceCaps(caps);
    // Four samples are asked for only when the caps allow them, so the test also runs where
    // multisampling is missing.
    pp.multiSampleType = caps.maxSamples >= 4 ? 4 : MULTISAMPLE_NONE;
    ASSERT_EQ(device->Reset(pp), plat::D3D_OK);
    SurfaceDesc desc;
    device->GetBackBufferDesc(desc);
    EXPECT_EQ(desc.width, 200u);
    EXPECT_EQ(desc.height, 100u);
    device->Clear(0, nullptr, CLEAR_TARGET, colorXrgb(1, 2, 3), 1.0f, 0);
    EXPECT_EQ(pixelAt(199, 99), colorXrgb(1, 2, 3)); // resolved before it is read
    Viewport vp;
    device->GetViewport(vp);
    EXPECT_EQ(vp.width, 200u); // a reset puts the viewport over the whole back buffer
    EXPECT_EQ(device->Present(), plat::D3D_OK);
}

TEST_F(DeviceTest, LossProtocolLostThenNotResetThenReset) {
    EXPECT_EQ(device->TestCooperativeLevel(), plat::D3D_OK);
    // While the device is Lost, TestCooperativeLevel, Present and Reset all report DEVICELOST.
    // Reset is accepted only once the state has moved on to NotReset.
    device->SimulateLoss(DeviceState::Lost);
    EXPECT_EQ(device->TestCooperativeLevel(), plat::D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(), plat::D3DERR_DEVICELOST);
    EXPECT_EQ(device->Reset(pp), plat::D3DERR_DEVICELOST); // not yet
    device->SimulateLoss(DeviceState::NotReset);
    EXPECT_EQ(device->TestCooperativeLevel(), plat::D3DERR_DEVICENOTRESET);
    // The next two Reset calls fail with INVALIDCALL and leave the device NotReset. The third
    // Reset succeeds and restores D3D_OK.
    device->SimulateResetFailures(2);
    EXPECT_EQ(device->Reset(pp), plat::D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Reset(pp), plat::D3DERR_INVALIDCALL);
    EXPECT_EQ(device->TestCooperativeLevel(), plat::D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Reset(pp), plat::D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), plat::D3D_OK);
    EXPECT_EQ(device->Present(), plat::D3D_OK);
}

TEST_F(DeviceTest, WorkFromOtherThreadsRunsOnTheDeviceThread) {
    // The fixture made the device on this thread.
    EXPECT_TRUE(device->IsDeviceThread());
    std::thread::id ranOn;
    bool ranAtOnce = false;
    std::thread worker([&] {
        EXPECT_FALSE(device->IsDeviceThread());
        // Calls from another thread are refused with INVALIDCALL, not carried out.
        EXPECT_EQ(device->Present(), plat::D3DERR_INVALIDCALL); // GL is not touched off its thread
        // Off the device thread the task is queued, not run.
        device->RunOnDeviceThread([&] { ranOn = std::this_thread::get_id(); });
    });
    worker.join();
    // After the worker has joined, ranOn still holds the default id, so the queued task has not
    // run yet.
    EXPECT_EQ(ranOn, std::thread::id());
    // On the device thread the task runs inside the call itself.
    device->RunOnDeviceThread([&] { ranAtOnce = true; });
    EXPECT_TRUE(ranAtOnce);
    EXPECT_EQ(device->Present(), plat::D3D_OK);
    // By the time Present returns, the task queued by the worker has run on this thread.
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(Direct3DEnumeration, DisplaysModesAndChecks) {
    if (!plat::window::initVideo()) GTEST_SKIP() << "no display";
    Direct3D* d3d = direct3DCreate();
    ASSERT_NE(d3d, nullptr);
    ASSERT_GE(d3d->GetAdapterCount(), 1u);
    DisplayMode desktop;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, desktop), plat::D3D_OK);
    EXPECT_GT(desktop.width, 0u);
    EXPECT_GT(d3d->GetAdapterModeCount(0, desktop.format), 0u);
    Caps caps;
    EXPECT_EQ(d3d->GetDeviceCaps(0, DEVTYPE_HAL, caps), plat::D3D_OK);
    // Only the HAL device type is offered. REF reports NOTAVAILABLE.
    EXPECT_EQ(d3d->GetDeviceCaps(0, DEVTYPE_REF, caps), plat::D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceType(0, DEVTYPE_HAL, desktop.format, FMT_X8R8G8B8, true), plat::D3D_OK);
    EXPECT_EQ(
        d3d->CheckDeviceFormat(0, DEVTYPE_HAL, desktop.format, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, FMT_D24S8),
        plat::D3D_OK);
    // D15S1 is not accepted as a depth-stencil format, so format checks can fail and not every
    // query is answered yes.
    EXPECT_NE(
        d3d->CheckDeviceFormat(0, DEVTYPE_HAL, desktop.format, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, FMT_D15S1),
        plat::D3D_OK);
    std::uint32_t levels = 0;
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_X8R8G8B8, true, MULTISAMPLE_NONE, &levels),
              plat::D3D_OK);
    // Without multisampling, one quality level is reported.
    EXPECT_EQ(levels, 1u);
    // A sample count of 3 is refused.
    EXPECT_NE(d3d->CheckDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_X8R8G8B8, true, 3, &levels), plat::D3D_OK);
    Device* none = nullptr;
    PresentParameters pp;
    // With no window and default parameters, creation fails and the out pointer stays nullptr.
    EXPECT_NE(d3d->CreateDevice(0, DEVTYPE_HAL, nullptr, 0, pp, &none), plat::D3D_OK); // no window
    EXPECT_EQ(none, nullptr);
    safeRelease(d3d);
    EXPECT_EQ(d3d, nullptr);
}

TEST(WindowMessages, PostedMessagesComeFirstAndInOrder) {
    // Flushing first keeps messages left by earlier tests from coming out ahead of these.
    plat::window::flushMessages();
    plat::window::Message m;
    m.kind = plat::window::MessageKind::Command;
    m.command = 40007;
    plat::window::postMessage(m);
    plat::window::postQuitMessage(3);
    plat::window::Message got;
    // The posted command comes out before the quit message that was posted after it.
    ASSERT_TRUE(plat::window::peekMessage(got));
    EXPECT_EQ(got.kind, plat::window::MessageKind::Command);
    EXPECT_EQ(got.command, 40007);
    ASSERT_TRUE(plat::window::waitMessage(got, 100));
    EXPECT_EQ(got.kind, plat::window::MessageKind::Quit);
    EXPECT_EQ(got.exitCode, 3);
    // The queue is now empty, so waitMessage returns false once its 30 ms have passed.
    EXPECT_FALSE(plat::window::waitMessage(got, 30));
}

TEST(WindowMessages, BoxesGoThroughTheHookOrTakeTheDefault) {
    std::string seen;
    // While the hook is set, it gets the box's text and its answer is returned; here it always
    // answers No.
    plat::window::setMessageBoxHook([&](const std::string& text, const std::string&,
                                        plat::window::MessageBoxIcon, plat::window::MessageBoxButtons) {
        seen = text;
        return plat::window::kAnswerNo;
    });
    EXPECT_EQ(plat::window::messageBox(nullptr, "question", "caption", plat::window::MessageBoxIcon::Warning,
                                       plat::window::MessageBoxButtons::YesNo),
              plat::window::kAnswerNo);
    EXPECT_EQ(seen, "question");
    plat::window::setMessageBoxHook(nullptr);
    // With the hook cleared and the headless variable set, the YesNo box returns Yes by itself.
    setenv(plat::window::kHeadlessBoxesVariable, "1", 1);
    EXPECT_EQ(plat::window::messageBox(nullptr, "headless", "caption", plat::window::MessageBoxIcon::Error,
                                       plat::window::MessageBoxButtons::YesNo),
              plat::window::kAnswerYes);
    // The variable is unset so that later tests show boxes normally.
    unsetenv(plat::window::kHeadlessBoxesVariable);
}

TEST(WindowCursors, FilesFallBackAndAnimate) {
    if (!plat::window::initVideo()) GTEST_SKIP() << "no display";
    std::string error;
    // A missing file gives nullptr and a non-empty reason, not a fallback cursor.
    auto missing = plat::window::Cursor::fromFile("/nonexistent/none.cur", 32, error);
    EXPECT_EQ(missing, nullptr);
    EXPECT_FALSE(error.empty());
    auto wheel = plat::window::Cursor::fromFile(
        std::string(TESSARIN_MAIN_DIR) + "models/UI/cursors/steering.ani", 32, error);
    ASSERT_NE(wheel, nullptr) << error;
    EXPECT_TRUE(wheel->isAnimated());
    plat::window::setCursor(wheel.get());
    EXPECT_EQ(plat::window::currentCursor(), wheel.get());
    // This advances the current animated cursor with the wheel still current.
    plat::window::animateCursor();
    auto arrow = plat::window::Cursor::fromSystem(plat::window::SystemCursor::Arrow);
    ASSERT_NE(arrow, nullptr);
    EXPECT_TRUE(arrow->isSystem());
    wheel.reset();
    EXPECT_EQ(plat::window::currentCursor(), nullptr); // a destroyed cursor is not left current
}
