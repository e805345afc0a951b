// Saves what a drawing test drew as <build>/screenshots/<test name>/<picture>.png, for a person to look at.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Paths.h"
#include "platform/dx/Image.h"
#include "platform/gfx/Device.h"

namespace enginetest {

// Pixels as the back buffer holds them (0xAARRGGBB), rows from the top.
inline void saveScreenshotPixels(const std::vector<std::uint32_t>& pixels, std::uint32_t w, std::uint32_t h,
                                 const std::string& picture) {
    // Back-buffer pixels are repacked as R, G, B bytes, with alpha forced to 255 whatever the
    // buffer's own alpha.
    std::vector<std::uint8_t> rgba(pixels.size() * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        rgba[i * 4] = std::uint8_t(pixels[i] >> 16);
        rgba[i * 4 + 1] = std::uint8_t(pixels[i] >> 8);
        rgba[i * 4 + 2] = std::uint8_t(pixels[i]);
        rgba[i * 4 + 3] = 255;
    }
    // Outside a running test there is no test info, and the picture goes to an "other" folder.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string folder = std::string(TESSARIN_MAIN_DIR) + "../screenshots/" +
                               (test ? std::string(test->test_suite_name()) + "." + test->name() : "other") +
                               "/";
    // The screenshots folder is created before the test's folder inside it.
    plat::createFolder(std::string(TESSARIN_MAIN_DIR) + "../screenshots/");
    plat::createFolder(folder);
    EXPECT_TRUE(plat::dx::saveImageFile(folder + picture + ".png", plat::dx::ImageFileFormat::Png, w, h,
                                        rgba.data(), std::size_t(w) * 4))
        << folder << picture;
}

// Reads the whole back buffer and saves it under the current test's folder.
inline void saveScreenshot(plat::gfx::Device* device, const std::string& picture) {
    std::vector<std::uint32_t> pixels;
    std::uint32_t w = 0, h = 0;
    // With no device or a failed read, nothing is saved and no failure is reported.
    if (!device || plat::FAILED(device->ReadBackBuffer(pixels, w, h))) return;
    saveScreenshotPixels(pixels, w, h, picture);
}

} // namespace enginetest
