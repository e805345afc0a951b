// The widgets' test bench: a GL window with the main folder's interface pictures and UI texts, the
// application's fonts and sprite, mouse messages as the window makes them, and the atlases' texels to
// compare a drawn picture with.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/core/cSysFiles.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/gameD3Dfont.h"
#include "common/engine/libTex.h"
#include "platform/base/CodePage.h"
#include "platform/dx/Image.h"
#include "platform/gfx/Sprite.h"
#include "platform/window/Window.h"
#include "tests/engine/EngineTestDevice.h"
#include "tests/engine/ScreenPixels.h"
#include "tests/support/TestSupport.h"

namespace uitest {

using plat::window::Message;
using plat::window::MessageKind;

// A mouse message at a client position, with the buttons held after it.
inline Message mouse(MessageKind kind, int x, int y, std::uint32_t button = plat::window::kButtonLeft) {
    Message m;
    m.kind = kind;
    m.x = x;
    m.y = y;
    m.button = (kind == MessageKind::MouseMove || kind == MessageKind::MouseWheel) ? 0 : button;
    m.buttons = kind == MessageKind::ButtonUp ? 0 : button;
    return m;
}
inline Message move(int x, int y, std::uint32_t held = 0) {
    Message m = mouse(MessageKind::MouseMove, x, y);
    m.buttons = held;
    return m;
}
inline Message press(int x, int y, std::uint32_t button = plat::window::kButtonLeft) {
    return mouse(MessageKind::ButtonDown, x, y, button);
}
inline Message release(int x, int y, std::uint32_t button = plat::window::kButtonLeft) {
    return mouse(MessageKind::ButtonUp, x, y, button);
}
inline Message wheel(int x, int y, int steps) {
    Message m = mouse(MessageKind::MouseWheel, x, y);
    m.wheel = steps * plat::window::kWheelDelta;
    return m;
}

// The texels of a picture of the UI textures folder, as 0xAARRGGBB.
struct Atlas {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;

    explicit Atlas(const std::string& name) {
        plat::dx::Image image;
        EXPECT_TRUE(plat::dx::loadImageFile(sysFiles.uiTexturesFolder + name, image)) << name;
        if (image.levels.empty()) return;
        width = image.width;
        height = image.height;
        rgba = image.levels[0].bytes;
    }
    std::uint32_t at(int x, int y) const {
        const std::uint8_t* p = &rgba[(std::size_t(y) * width + std::size_t(x)) * 4];
        return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    }
    // The texel laid over an opaque background as the sprite's alpha blending does, 0xRRGGBB.
    std::uint32_t over(int x, int y, std::uint32_t background) const {
        const std::uint32_t t = at(x, y);
        const unsigned a = t >> 24;
        std::uint32_t out = 0;
        for (int shift : {16, 8, 0}) {
            const unsigned c = (t >> shift) & 0xFF, b = (background >> shift) & 0xFF;
            out |= ((c * a + b * (255 - a) + 127) / 255) << shift;
        }
        return out;
    }
};

// Largest difference of the three channels.
inline int channelDistance(std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int shift : {16, 8, 0})
        d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return d;
}

// The box of the pixels in l <= x < r, t <= y < b that the test accepts.
template <typename Accept>
enginetest::Box inkBox(const enginetest::Screen& s, int l, int t, int r, int b, Accept accept) {
    enginetest::Box box;
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x)
            if (accept(s.at(x, y))) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

class UiTest : public ::testing::Test {
  protected:
    static constexpr int kWidth = 640, kHeight = 400;
    static constexpr std::uint32_t kBackground = 0x406080;

    // The device's size: a fixture that lays a whole screen out sets its size here before SetUp.
    int deviceWidth = kWidth, deviceHeight = kHeight;

    void SetUp() override {
        td = std::make_unique<enginetest::TestDevice>(deviceWidth, deviceHeight);
        dev = td->device();
        if (!dev) GTEST_SKIP() << "no display";
        savedUi = sysFiles.uiTexturesFolder;
        savedData = sysFiles.dataFolder;
        savedLanguage = uiLanguage;
        sysFiles.uiTexturesFolder = std::string(TESSARIN_MAIN_DIR) + "models/UI/textures/";
        sysFiles.dataFolder = std::string(TESSARIN_MAIN_DIR) + "data/";
        uiLanguage = 1;
        loadTextTable();
        renderStates.Attach(dev);
        sprite = std::make_unique<plat::gfx::Sprite>(dev);
    }
    void TearDown() override {
        if (!dev) return;
        for (auto* f : {&captionFont, &textFont})
            if (*f) (*f)->DeleteD3Dobj();
        captionFont.reset();
        textFont.reset();
        sprite.reset();
        renderStates.Attach(nullptr);
        texLib.Reset();
        sysFiles.uiTexturesFolder = savedUi;
        sysFiles.dataFolder = savedData;
        uiLanguage = savedLanguage;
        td.reset();
    }
    // The application's 11-point bold caption font and 10-point text font.
    gameD3Dfont* font(bool caption) {
        auto& f = caption ? captionFont : textFont;
        if (!f) {
            f = std::make_unique<gameD3Dfont>("Arial Cyr", caption ? 11 : 10, caption ? fontBold : 0);
            EXPECT_EQ(f->InitD3Dobj(dev, 96), plat::S_OK);
            EXPECT_EQ(f->RestoreD3Dobj(dev), plat::S_OK);
        }
        return f.get();
    }
    void clear() { dev->Clear(0, nullptr, plat::gfx::CLEAR_TARGET, 0xFF000000u | kBackground, 1.0f, 0); }
    enginetest::Screen shoot(const std::string& name) {
        enginetest::Screen s = enginetest::readScreen(dev);
        enginetest::saveScreen(s, name);
        return s;
    }
    // Every pixel of a w x h block at x, y shows the atlas window at ax, ay over the background.
    void expectTexelForPixel(const enginetest::Screen& s, const Atlas& atlas, int x, int y, int ax, int ay,
                             int w, int h) {
        int misses = 0;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const std::uint32_t want = atlas.over(ax + i, ay + j, kBackground);
                if (channelDistance(s.at(x + i, y + j), want) > 2 && ++misses <= 5)
                    ADD_FAILURE() << "pixel " << x + i << "," << y + j << " is " << std::hex
                                  << s.at(x + i, y + j) << ", texel " << std::dec << ax + i << "," << ay + j
                                  << " over the background is " << std::hex << want;
            }
        EXPECT_EQ(misses, 0);
    }

    std::unique_ptr<enginetest::TestDevice> td;
    plat::gfx::Device* dev = nullptr;
    std::unique_ptr<plat::gfx::Sprite> sprite;
    std::unique_ptr<gameD3Dfont> captionFont, textFont;
    std::string savedUi, savedData;
    std::uint8_t savedLanguage = 0;
};

} // namespace uitest
