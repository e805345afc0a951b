// The screens on the device: the screen base's create, resize, restore and drawing rules, and every screen
// of the game shown through the screen flow, drawn at 1600 x 900 and at the largest window the display
// takes, its picture kept fitted to the screen across the resets of a resize.
#include "common/core/cSysFiles.h"
#include "common/core/uiTextTable.h"
#include "common/engine/frameStats.h"
#include "common/engine/gameD3Dfont.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/gameSide.h"
#include "game/app/cAppGame.h"
#include "game/ui/uiGlobals.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"
#include "platform/window/MessageBox.h"
#include "tests/app/BattleState.h"
#include "tests/app/ScratchMainFolder.h"
#include "tests/app/ScriptedScreen.h"
#include "tests/engine/Screenshots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <optional>
#include <sstream>

using plat::window::Message;
using plat::window::MessageKind;

namespace {

// The game with its device resets counted.
class CountingGame : public cAppGame {
  public:
    HRESULT RestoreDeviceObjects() override {
        ++restores;
        return cAppGame::RestoreDeviceObjects();
    }
    int restores = 0;
};

class ScreenDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!plat::window::initVideo()) GTEST_SKIP() << "no display";
        plat::window::flushMessages();
        mainFolder.emplace("screens-main",
                           std::initializer_list<const char*>{"models", "data", "effects", "scens"});
        boxes.emplace();
        videoModeSettings = cVideoModeSettings();
        app = std::make_unique<CountingGame>();
        ASSERT_EQ(app->Create(), plat::S_OK);
        ASSERT_NE(app->device, nullptr);
    }
    void TearDown() override {
        if (app && app->window) {
            Message close;
            close.kind = MessageKind::Close;
            app->HandleWindowMessage(close);
        }
        app.reset();
        gametest::resetBattleState();
        boxes.reset();
        plat::window::flushMessages();
        mainFolder.reset();
    }
    // Frames until n more have been drawn; the back buffer then holds the last one.
    void drawFrames(int n) {
        for (int i = 0; i < n; ++i) {
            app->Render3DEnvironment();
            plat::sleepMilliseconds(2);
        }
        // Present shows the previous frame: one more draw leaves this one in the back buffer to read.
        app->FrameMove();
        app->RenderFrame();
    }
    // The window's client area set to the size and the reset that follows a settled resize.
    void resizeTo(int width, int height) {
        app->sizeSettleSeconds = 0.0;
        const plat::window::Rect outer = app->window->GetWindowRect(), client = app->window->GetClientRect();
        plat::window::Rect r = outer;
        r.right = outer.left + width + (outer.width() - client.width());
        r.bottom = outer.top + height + (outer.height() - client.height());
        app->window->SetWindowRect(r);
        plat::window::flushMessages();
        Message size;
        size.kind = MessageKind::Size;
        app->HandleWindowMessage(size);
        for (int i = 0; i < 200 && app->backBufferDesc.width != std::uint32_t(width); ++i) {
            app->Render3DEnvironment();
            plat::sleepMilliseconds(5);
        }
        ASSERT_EQ(app->backBufferDesc.width, std::uint32_t(width));
        ASSERT_EQ(app->backBufferDesc.height, std::uint32_t(height));
    }
    // Pixel (i, j) is centred on (i, j): a picture over the whole window runs from -0.5 to size - 0.5.
    static bool coversScreen(const gameScreenTemplate& s, int width, int height) {
        const auto& v = s.background.vertices;
        return s.backgroundLoaded && v.size() >= 4 && v[0].x == -0.5f && v[1].y == -0.5f &&
               v[2].x == float(width) - 0.5f && v[0].y == float(height) - 0.5f &&
               s.screenRect.right == width && s.screenRect.bottom == height;
    }

    std::optional<gametest::ScratchMainFolder> mainFolder;
    std::optional<gametest::MessageBoxCapture> boxes;
    std::unique_ptr<CountingGame> app;
};

} // namespace

TEST_F(ScreenDevice, TheScreenBaseCreatesResizesRestoresAndDrawsByItsRules) {
    plat::gfx::Device* device = app->device;
    gameD3Dfont *large = app->fontLarge.get(), *medium = app->fontMedium.get(), *small = app->fontSmall.get();
    {
        // No size: fonts, sprite and colour are kept, but no rectangle and no picture.
        gameScreenBase s;
        s.Create(device, uiSprite, large, medium, small, 0x12345678u, 0, 900, "splash.tga");
        EXPECT_EQ(s.fontLarge, large);
        EXPECT_EQ(s.sprite, uiSprite);
        EXPECT_EQ(s.clearColour, 0x12345678u);
        EXPECT_EQ(s.screenRect, (plat::window::Rect{0, 0, 0, 0}));
        EXPECT_FALSE(s.backgroundLoaded);
        // No picture: the rectangle, but no picture.
        s.Create(device, uiSprite, large, medium, small, 0x12345678u, 1600, 900, nullptr);
        EXPECT_EQ(s.screenRect, (plat::window::Rect{0, 0, 1600, 900}));
        EXPECT_FALSE(s.backgroundLoaded);
        // A resize before a picture stores the rectangle only.
        s.Resize(800, 600);
        EXPECT_EQ(s.screenRect, (plat::window::Rect{0, 0, 800, 600}));
        EXPECT_FALSE(s.background.geometrySet);
        // With the picture it is fitted, and a resize fits it again.
        s.Create(device, uiSprite, large, medium, small, 0x12345678u, 1600, 900, "splash.tga");
        EXPECT_TRUE(coversScreen(s, 1600, 900));
        s.Resize(1920, 1080);
        EXPECT_TRUE(coversScreen(s, 1920, 1080));
        // A restore forgets the old sprite and fonts and takes the new ones.
        s.RestoreDeviceObjects(device, nullptr, medium, small, large);
        EXPECT_EQ(s.sprite, nullptr);
        EXPECT_EQ(s.fontLarge, medium);
        EXPECT_EQ(s.fontSmall, large);
        EXPECT_TRUE(coversScreen(s, 1920, 1080));
        s.InvalidateDeviceObjects();
        EXPECT_EQ(s.fontMedium, nullptr);
        EXPECT_FALSE(s.background.isReady());

        // A scene that cannot begin is handed back as it failed, with nothing drawn.
        s.RestoreDeviceObjects(device, uiSprite, large, medium, small);
        ASSERT_EQ(device->BeginScene(), plat::D3D_OK);
        const std::uint32_t draws = frameDrawCalls;
        EXPECT_EQ(s.RenderFrame(device), plat::D3DERR_INVALIDCALL);
        EXPECT_EQ(frameDrawCalls, draws);
        EXPECT_EQ(s.inRender, 0);
        device->EndScene();
    }
    // The interface's own bodies: drawing brackets the in-render flag, input is never used.
    struct Plain : gameScreenTemplate {
        bool sawRender = false;
        void RenderEnd(plat::gfx::Device* d) override {
            sawRender = inRender == 1;
            gameScreenTemplate::RenderEnd(d);
        }
    } plain;
    plain.Render(device);
    EXPECT_TRUE(plain.sawRender);
    EXPECT_EQ(plain.inRender, 0);
    int command = screenCommandNone;
    std::uint8_t over = 0, dragging = 0;
    Message click;
    click.kind = MessageKind::ButtonUp;
    EXPECT_FALSE(plain.HandleInput(click, &command, 1, 1, 0, &over, &dragging));
    EXPECT_EQ(command, screenCommandNone);
}

TEST_F(ScreenDevice, EveryScreenIsLegibleAtTwoSizesAndKeepsItsPictureFittedAcrossResets) {
    loadTextTable();
    // The menus scripted to walk the flow: each list is left again, the library by Esc.
    auto menu = std::make_unique<gametest::ScriptedScreen>();
    auto* menuScreen = menu.get();
    app->mainMenuScreen = std::move(menu);
    app->scenarioListScreen = std::make_unique<gametest::ScriptedScreen>();
    app->battleSetupScreen = std::make_unique<gametest::ScriptedScreen>();
    app->libraryScreen = std::make_unique<gametest::ScriptedScreen>();
    auto back = [&] {
        if (app->showLibrary) {
            Message esc;
            esc.kind = MessageKind::KeyUp;
            esc.key = plat::window::Key::Escape;
            app->HandleWindowMessage(esc);
        } else {
            gametest::clickOn(*app);
        }
        ASSERT_TRUE(app->showMainMenu);
    };
    struct Shown {
        const char* name;
        int code; // the main-menu code that opens it; -1 for the screen shown already
    };
    const Shown screens[] = {{"main_menu", -1},
                             {"scenario_list", screenCommandScenarioList},
                             {"battle_setup", screenCommandBattleSetup},
                             {"library", screenCommandLibrary}};

    for (const auto& [width, height] : {std::pair<int, int>{1600, 900}, std::pair<int, int>{0, 0}}) {
        int w = width, h = height;
        if (w == 0) {
            // The largest window the display takes.
            const plat::window::Rect work = plat::window::workArea(0);
            w = work.width();
            h = work.height();
        }
        resizeTo(w, h);
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        if (app->showSplash) {
            drawFrames(2);
            EXPECT_TRUE(coversScreen(app->splashScreen, w, h));
            enginetest::saveScreenshot(app->device, "splash_" + size);
            Message key;
            key.kind = MessageKind::KeyUp;
            key.key = plat::window::Key::Space;
            app->HandleWindowMessage(key);
        }
        for (const Shown& s : screens) {
            SCOPED_TRACE(std::string(s.name) + " " + size);
            if (s.code != -1) {
                menuScreen->answer = s.code;
                gametest::clickOn(*app);
                menuScreen->answer = screenCommandNone;
            }
            gameScreenTemplate* shown = app->shownScreen();
            ASSERT_NE(shown, nullptr);
            drawFrames(2);
            EXPECT_TRUE(coversScreen(*shown, w, h));
            enginetest::saveScreenshot(app->device, std::string(s.name) + "_" + size);
            // A reset (as after a device loss) keeps the picture fitted.
            app->device->SimulateLoss(plat::gfx::DeviceState::NotReset);
            app->deviceLost = 1;
            drawFrames(2);
            EXPECT_TRUE(coversScreen(*shown, w, h));
            if (s.code != -1) back();
        }
        // The loading screen with its lines, while the thread loads the battle behind it.
        ASSERT_TRUE(gametest::chooseScenario(*app, "1904_08_20_Korsakov"));
        menuScreen = static_cast<gametest::ScriptedScreen*>(app->mainMenuScreen.get());
        for (int i = 0; i < 20000 && app->loadingScreen.progress() <= 0.0f; ++i) {
            app->Render3DEnvironment();
            plat::sleepMilliseconds(2);
        }
        EXPECT_FALSE(app->loadingScreen.progressLine().empty());
        EXPECT_FALSE(app->loadingScreen.titleLine().empty()) << "the scenario's description";
        drawFrames(1);
        EXPECT_TRUE(coversScreen(app->loadingScreen, w, h));
        enginetest::saveScreenshot(app->device, "loading_" + size);
        // Back to the menu for the next size: leaving the battle stops the load first.
        app->endBattle();
        EXPECT_FALSE(app->loaderThreadRunning());
        ASSERT_TRUE(app->showMainMenu);
        menuScreen = static_cast<gametest::ScriptedScreen*>(app->mainMenuScreen.get());
        app->scenarioListScreen = std::make_unique<gametest::ScriptedScreen>();
    }
}

TEST_F(ScreenDevice, AVideoChangeFromTheMainMenuAppliesTheStoredModesAndKeepsTheMenuDrawn) {
    auto menu = std::make_unique<gametest::ScriptedScreen>();
    menu->answer = screenCommandVideoChanged;
    app->mainMenuScreen = std::move(menu);
    app->leaveSplash();
    drawFrames(1);
    const int restores = app->restores;
    gametest::clickOn(*app);
    EXPECT_GT(app->restores, restores) << "the device was reset for the stored modes";
    EXPECT_TRUE(app->showMainMenu);
    EXPECT_EQ(CD3DApplication::pauseCount(), 0);
    EXPECT_EQ(app->ignoreSizeChange, 0);
    drawFrames(2);
    const int w = int(app->backBufferDesc.width), h = int(app->backBufferDesc.height);
    EXPECT_TRUE(coversScreen(*app->mainMenuScreen, w, h));
    std::vector<std::uint32_t> px;
    std::uint32_t bw = 0, bh = 0;
    ASSERT_EQ(app->device->ReadBackBuffer(px, bw, bh), plat::D3D_OK);
    const std::uint32_t centre = px[std::size_t(bh / 2) * bw + bw / 2];
    EXPECT_NE(centre & 0xFFFFFFu, cAppGame::kScreenClearColour & 0xFFFFFFu) << "the menu's picture is drawn";
    enginetest::saveScreenshot(app->device, "main_menu_after_video_change");
}

TEST_F(ScreenDevice, TheMessageBoxIsDrawnOverTheMenuAndStaysCentredAcrossAResize) {
    app->leaveSplash();
    drawFrames(2);
    auto pixelAt = [&](float x, float y) {
        std::vector<std::uint32_t> px;
        std::uint32_t bw = 0, bh = 0;
        EXPECT_EQ(app->device->ReadBackBuffer(px, bw, bh), plat::D3D_OK);
        return px.empty() ? 0u : px[std::size_t(y) * bw + std::size_t(x)] & 0xFFFFFFu;
    };
    const float w = float(app->backBufferDesc.width), h = float(app->backBufferDesc.height);
    // Where the box's button will be, the menu's picture shows.
    const std::uint32_t menuOnly = pixelAt(w * 0.5f, h * 0.5f + 88.0f);
    // The video options stored modes that need a restart: the next message opens the question.
    videoRestart = 1;
    Message move;
    move.kind = MessageKind::MouseMove;
    move.x = 10;
    move.y = 10;
    app->HandleWindowMessage(move);
    ASSERT_TRUE(app->messageBox.isOpen());
    EXPECT_EQ(app->messageBox.text, getUIText(161));
    drawFrames(2);
    EXPECT_NE(pixelAt(w * 0.5f, h * 0.5f + 88.0f), menuOnly) << "the box's button is drawn over the menu";
    // The question is drawn broken into lines that stay inside the box's frame.
    {
        std::vector<std::uint32_t> px;
        std::uint32_t bw = 0, bh = 0;
        ASSERT_EQ(app->device->ReadBackBuffer(px, bw, bh), plat::D3D_OK);
        const uiRect& box = app->messageBox.boxRect;
        // The rows of the text, across the inside of the box (which covers the menu): a line running out
        // of the frame would reach its edges.
        int left = int(bw), right = -1, top = int(bh), bottom = -1;
        const int textY = int(app->messageBox.textY);
        for (int y = textY - 30; y < textY + 30; ++y)
            for (int x = int(box.left) + 4; x < int(box.right) - 4; ++x) {
                const std::uint32_t p = px[std::size_t(y) * bw + std::size_t(x)];
                if (((p >> 16) & 0xFF) > 180 && ((p >> 8) & 0xFF) > 180 && (p & 0xFF) < 90)
                    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
                    bottom = std::max(bottom, y);
            }
        ASSERT_GE(right, 0) << "no text drawn";
        EXPECT_GE(left, int(box.left) + 16);
        EXPECT_LE(right, int(box.right) - 16);
        EXPECT_GT(bottom - top, 18) << "more than one line";
    }
    enginetest::saveScreenshot(app->device, "message_box_over_menu");

    resizeTo(1800, 1000);
    ASSERT_TRUE(app->messageBox.isOpen()) << "a resize keeps the question";
    const uiRect& box = app->messageBox.boxRect;
    EXPECT_FLOAT_EQ((box.left + box.right) * 0.5f, 900.0f);
    EXPECT_FLOAT_EQ((box.top + box.bottom) * 0.5f, 500.0f);
    const uiRect& button = app->messageBox.button252.hitRect;
    EXPECT_FLOAT_EQ((button.left + button.right) * 0.5f, 900.0f);
    drawFrames(2);
    enginetest::saveScreenshot(app->device, "message_box_after_resize");
}
