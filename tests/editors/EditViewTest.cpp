// The tools' view without a display: the windowed device choice over made-up adapters, and the mouse
// rules of the view (sun drags, orbit, zoom, the middle click).
#include "common/core/CD3DSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/sea/cGameEnvironment.h"
#include "editors/view/cEditDXview.h"
#include "tests/app/FakeDirect3D.h"

#include <gtest/gtest.h>

namespace {

using namespace plat::gfx;
namespace dx = plat::dx;

CD3DComboEntry combo(Format adapter, Format backBuffer, bool windowed, std::vector<std::uint32_t> depths) {
    CD3DComboEntry c;
    c.adapterFormat = adapter;
    c.backBufferFormat = backBuffer;
    c.windowed = windowed;
    c.depthStencilFormats = std::move(depths);
    c.multisampleTypes = {MULTISAMPLE_NONE, 4};
    c.multisampleQualities = {1, 3};
    c.vertexProcessingTypes = {kVPHardware, kVPSoftware};
    c.presentIntervals = {PRESENT_INTERVAL_IMMEDIATE};
    return c;
}

class AdapterChoice : public ::testing::Test {
  protected:
    void SetUp() override {
        FakeAdapter a;
        a.desktop.format = FMT_X8R8G8B8;
        fake = new FakeDirect3D({a});
        d3dDeviceList.clear();
        d3dDeviceList.direct3d = fake;
        d3dDeviceList.adapters.resize(1);
        d3dDeviceList.adapters[0].devices.resize(2);
        d3dDeviceList.adapters[0].devices[0].deviceType = 2; // a reference device is never taken
        d3dDeviceList.adapters[0].devices[1].deviceType = DEVTYPE_HAL;
    }
    void TearDown() override {
        d3dDeviceList.clear();
        d3dDeviceList.direct3d = nullptr;
        fake->Release();
    }
    std::vector<CD3DComboEntry>& combos(int device) {
        return d3dDeviceList.adapters[0].devices[device].combos;
    }
    FakeDirect3D* fake = nullptr;
};

} // namespace

TEST_F(AdapterChoice, TakesTheDesktopFormatWindowedAndNeverReadsPastAList) {
    combos(0) = {combo(FMT_X8R8G8B8, FMT_X8R8G8B8, true, {FMT_D24S8})};
    combos(1) = {combo(FMT_X8R8G8B8, FMT_X8R8G8B8, false, {FMT_D16}),            // full screen only
                 combo(FMT_R5G6B5, FMT_R5G6B5, true, {FMT_D16}),                 // not the desktop's format
                 combo(FMT_X8R8G8B8, FMT_A8R8G8B8, true, {FMT_D32}),             // first fitting one
                 combo(FMT_X8R8G8B8, FMT_X8R8G8B8, true, {FMT_D24X8, FMT_D16})}; // back buffer = adapter
    CD3DModeSettings s;
    ASSERT_TRUE(cEditDXview::chooseAdapterMode(s));
    EXPECT_EQ(s.combo, &combos(1)[3]);
    EXPECT_EQ(s.depthStencilFormat, FMT_D24X8);
    EXPECT_EQ(s.multisampleType, 4u);
    EXPECT_EQ(s.multisampleQuality, 2u); // the last quality of the last type
    EXPECT_EQ(s.vertexProcessingType, kVPHardware);

    // Without a combination whose back buffer matches, the first fitting one; a one-entry depth list
    // gives its one entry.
    combos(1).pop_back();
    ASSERT_TRUE(cEditDXview::chooseAdapterMode(s));
    EXPECT_EQ(s.combo, &combos(1)[2]);
    EXPECT_EQ(s.depthStencilFormat, FMT_D32);

    combos(1).pop_back();
    EXPECT_FALSE(cEditDXview::chooseAdapterMode(s));
}

TEST(EditViewMouse, DragsTurnTheSunOrbitZoomAndAClickInPlaceResets) {
    cEditDXview view;
    view.viewWidth = 800;
    view.viewHeight = 400;
    gameEnvironment.fogEnd = 22224.0f;
    gameEnvironment.setSunByAngles(100.0f, 10.0f, true);
    gameCamera.SetView({15, 4, 0}, {0, 1, 0}, {0, 1, 0});
    gameCamera.lookAtFocused = 1; // as the model viewer has it: the eye goes round the model
    std::int32_t x = 400, y = 200, wheel = 0;
    std::uint8_t left = 0, right = 0, middle = 0;
    auto call = [&](int nx, int ny, int nwheel, int l, int r, int m) {
        x = nx, y = ny, wheel = nwheel;
        left = std::uint8_t(l), right = std::uint8_t(r), middle = std::uint8_t(m);
        view.mouseControl(x, y, wheel, left, right, middle);
    };
    call(400, 200, 0, 0, 0, 0);
    // Left drag: a quarter width right turns the sun -1 rad, a quarter height up raises it 0.5 rad.
    call(400, 200, 0, 1, 0, 0);
    call(600, 100, 0, 1, 0, 0);
    EXPECT_NEAR(gameEnvironment.sunAzimuth, 100.0f - 57.2958f, 0.01f);
    EXPECT_NEAR(gameEnvironment.sunAltitude, 10.0f + 28.6479f, 0.01f);
    call(600, 100, 0, 0, 0, 0);
    EXPECT_EQ(view.lastMouseX, 600.0f);

    // Right drag orbits: the eye moves round the target at the same distance.
    const dx::Vector3 eye = gameCamera.eye;
    const float distance = dx::Vec3Length(gameCamera.eye - gameCamera.target);
    call(600, 100, 0, 0, 1, 0);
    call(700, 100, 0, 0, 1, 0);
    EXPECT_GT(dx::Vec3Length(gameCamera.eye - eye), 1.0f);
    EXPECT_NEAR(dx::Vec3Length(gameCamera.eye - gameCamera.target), distance, 0.01f);
    call(700, 100, 0, 0, 0, 0);

    // The wheel gives the camera a zoom to run.
    gameCamera.zoomSpeed = 0;
    call(700, 100, 120, 0, 0, 0);
    EXPECT_NE(gameCamera.zoomSpeed, 0.0f);
    gameCamera.zoomSpeed = 0;

    // Middle: pressed, moved, released elsewhere: nothing; pressed and released in place: reset.
    const dx::Vector3 before = gameCamera.eye;
    call(700, 100, 0, 0, 0, 1);
    call(710, 100, 0, 0, 0, 1);
    call(710, 100, 0, 0, 0, 0);
    EXPECT_NEAR(dx::Vec3Length(gameCamera.eye - before), 0.0f, 1e-4f);
    call(710, 100, 0, 0, 0, 1);
    call(710, 100, 0, 0, 0, 0);
    EXPECT_NEAR(dx::Vec3Length(gameCamera.eye - dx::Vector3(15, 4, -15)), 0.0f, 1e-3f);
    EXPECT_NEAR(dx::Vec3Length(gameCamera.target - dx::Vector3(0, 1, 0)), 0.0f, 1e-3f);
}
