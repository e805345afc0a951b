// Reading the back buffer of a drawing test, finding what was drawn, and saving it as a PNG under
// <build>/screenshots/<test name>/ so that a person can look at it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dx/Image.h"
#include "platform/gfx/Device.h"

namespace enginetest {

struct Screen {
    std::vector<std::uint32_t> px; // 0xAARRGGBB, row 0 at the top
    std::uint32_t width = 0, height = 0;

    std::uint32_t at(int x, int y) const { return px[std::size_t(y) * width + std::size_t(x)] & 0xFFFFFF; }
    int red(int x, int y) const { return int((at(x, y) >> 16) & 0xFF); }
    int green(int x, int y) const { return int((at(x, y) >> 8) & 0xFF); }
    int blue(int x, int y) const { return int(at(x, y) & 0xFF); }
};

// The smallest box holding every pixel the test accepts; empty (left > right) when none does.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < left; }
};

inline Box boxOf(const Screen& s, const std::function<bool(std::uint32_t rgb)>& accept) {
    Box b;
    for (int y = 0; y < int(s.height); ++y)
        for (int x = 0; x < int(s.width); ++x)
            if (accept(s.at(x, y))) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

inline Screen readScreen(plat::gfx::Device* device) {
    Screen s;
    EXPECT_EQ(device->ReadBackBuffer(s.px, s.width, s.height), plat::D3D_OK);
    return s;
}

// Saves the screen as <build>/screenshots/<current test>/<name>.png.
inline void saveScreen(const Screen& s, const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string folder = std::string(TESSARIN_MAIN_DIR) + "../screenshots/" + info->test_suite_name() +
                               "." + info->name() + "/";
    std::filesystem::create_directories(folder);
    std::vector<std::uint8_t> rgba(s.px.size() * 4);
    for (std::size_t i = 0; i < s.px.size(); ++i) {
        rgba[i * 4] = std::uint8_t(s.px[i] >> 16);
        rgba[i * 4 + 1] = std::uint8_t(s.px[i] >> 8);
        rgba[i * 4 + 2] = std::uint8_t(s.px[i]);
        rgba[i * 4 + 3] = 0xFF;
    }
    plat::dx::saveImageFile(folder + name + ".png", plat::dx::ImageFileFormat::Png, s.width, s.height,
                            rgba.data(), s.width * 4);
}

} // namespace enginetest
