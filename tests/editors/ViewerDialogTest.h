// What the two tools' dialog tests share: a settings store of the test's own, the dialog's loop stepped,
// commands and mouse moves posted as the window would deliver them, and the view's pictures saved.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/core/cSysFiles.h"
#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "platform/dx/Image.h"
#include "platform/gfx/Device.h"
#include "platform/settings/SettingsStore.h"
#include "platform/window/Window.h"
#include "tests/support/TestSupport.h"

// The current test's folder under the build's screenshots folder.
inline std::string viewerScreenshotFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string folder = std::string(TESSARIN_MAIN_DIR) + "../screenshots/" + info->test_suite_name() +
                               "." + info->name() + "/";
    std::filesystem::create_directories(folder);
    return folder;
}

template <class Dialog> class ViewerDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = testsupport::makeScratchSubfolder(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        store = std::make_unique<plat::settings::SettingsStore>(folder + "config/settings.cfg");
        store->Open();
        setSettingsStoreForTests(store.get());
    }
    void TearDown() override {
        dialog.reset();
        setSettingsStoreForTests(nullptr);
        sysFiles.reset();
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(dialog->step());
    }
    // A menu command, or a control clicked.
    void command(int id) {
        plat::window::Message m;
        m.kind = plat::window::MessageKind::Command;
        m.command = id;
        plat::window::postMessage(m);
        steps(1);
    }
    // The mouse moved over a world point of the view.
    void postMouseOver(const plat::dx::Vector3& point) {
        const plat::dx::Vector3 ndc = plat::dx::Vec3TransformCoord(point, gameCamera.viewProj);
        const plat::window::Rect& a = dialog->viewArea;
        plat::window::Message m;
        m.kind = plat::window::MessageKind::MouseMove;
        m.x = a.left + int((ndc.x + 1.0f) * 0.5f * float(a.width()));
        m.y = a.top + int((1.0f - ndc.y) * 0.5f * float(a.height()));
        plat::window::postMessage(m);
    }
    // The view's back buffer as name.png in the test's screenshot folder.
    void saveView(const std::string& name) {
        std::vector<std::uint32_t> px;
        std::uint32_t w = 0, h = 0;
        ASSERT_EQ(dialog->view.device->ReadBackBuffer(px, w, h), plat::D3D_OK);
        std::vector<std::uint8_t> rgba(px.size() * 4);
        for (std::size_t i = 0; i < px.size(); ++i) {
            rgba[i * 4] = std::uint8_t(px[i] >> 16);
            rgba[i * 4 + 1] = std::uint8_t(px[i] >> 8);
            rgba[i * 4 + 2] = std::uint8_t(px[i]);
            rgba[i * 4 + 3] = 0xff;
        }
        EXPECT_TRUE(plat::dx::saveImageFile(viewerScreenshotFolder() + name + ".png",
                                            plat::dx::ImageFileFormat::Png, w, h, rgba.data(), w * 4));
    }

    std::string folder;
    std::unique_ptr<plat::settings::SettingsStore> store;
    std::unique_ptr<Dialog> dialog;
};
