// The full-screen menu pages of the game: their one virtual interface (create, device steps, resize,
// drawing, input), the base that clears the screen and draws a background picture fitted to it, and the
// command codes a screen's input hands back to the application.
#pragma once
#include <cstdint>

#include "common/engine/cGameDX2DbaseElement.h"
#include "platform/base/Result.h"
#include "platform/window/Window.h"

class gameD3Dfont;
namespace plat::gfx {
class Device;
class Sprite;
} // namespace plat::gfx

// What a screen's input asks of the application, written through HandleInput's command argument.
enum screenCommand : int {
    screenCommandNone = -1, // the caller's value before the call: nothing asked
    screenCommandExit = 0,
    screenCommandScenarioList = 1,
    screenCommandLibrary = 2,
    screenCommandBattleSetup = 3,
    // The chosen scenario's file could not be read; the global scenario's load error says why.
    screenCommandLoadFailed = 4,
    screenCommandVideoChanged = 255,
};

class gameScreenTemplate {
  public:
    gameScreenTemplate() = default;
    virtual ~gameScreenTemplate() = default;
    gameScreenTemplate(const gameScreenTemplate&) = delete;
    gameScreenTemplate& operator=(const gameScreenTemplate&) = delete;

    virtual void Create(plat::gfx::Device* device, plat::gfx::Sprite* sprite, gameD3Dfont* large,
                        gameD3Dfont* medium, gameD3Dfont* small, std::uint32_t clearColour,
                        std::int32_t width, std::int32_t height, const char* picture) {
        (void)device, (void)sprite, (void)large, (void)medium, (void)small, (void)clearColour, (void)width,
            (void)height, (void)picture;
    }
    virtual void ReleaseDeviceObjects() {}
    virtual void RestoreDeviceObjects(plat::gfx::Device* device, plat::gfx::Sprite* sprite,
                                      gameD3Dfont* large, gameD3Dfont* medium, gameD3Dfont* small) {
        (void)device, (void)sprite, (void)large, (void)medium, (void)small;
    }
    virtual void InvalidateDeviceObjects() {}
    virtual void Resize(std::int32_t width, std::int32_t height) { (void)width, (void)height; }
    virtual void Render(plat::gfx::Device* device) {
        RenderBegin(device);
        RenderEnd(device);
    }
    virtual void RenderBegin(plat::gfx::Device* device) {
        (void)device;
        inRender = 1;
    }
    virtual void RenderEnd(plat::gfx::Device* device) {
        (void)device;
        inRender = 0;
    }
    // A whole frame of its own: the game's frame draws the screens itself and never calls it.
    virtual plat::HRESULT RenderFrame(plat::gfx::Device* device) {
        Render(device);
        return plat::S_OK;
    }
    // True when the screen used the message. A screen that asks something of the application writes a
    // screenCommand into *command, which the caller sets to screenCommandNone before the call; the pointer
    // position is in client pixels, wheel in whole notches. overInterface is set while the pointer is over
    // the screen's controls, dragging while a thumb is dragged; the caller clears both before the call.
    virtual bool HandleInput(const plat::window::Message& msg, int* command, std::int32_t x, std::int32_t y,
                             std::int32_t wheel, std::uint8_t* overInterface, std::uint8_t* dragging) {
        (void)msg, (void)command, (void)x, (void)y, (void)wheel, (void)overInterface, (void)dragging;
        return false;
    }
    virtual bool HandleAuxInput(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                                std::int32_t e) {
        (void)a, (void)b, (void)c, (void)d, (void)e;
        return false;
    }

    // Not owned: the application's fonts (18 bold, 11 bold, 10) and its interface sprite.
    gameD3Dfont* fontLarge = nullptr;
    gameD3Dfont* fontMedium = nullptr;
    gameD3Dfont* fontSmall = nullptr;
    plat::gfx::Sprite* sprite = nullptr;
    std::uint32_t clearColour = 0xFF808080u;
    cGameDXrect2Dmask background;
    std::uint8_t backgroundLoaded = 0;
    plat::window::Rect screenRect;
    std::uint8_t inRender = 0;
};

// The common body of every screen: the device steps of the background picture, clearing and drawing it.
// The splash is one of these with "splash.tga".
class gameScreenBase : public gameScreenTemplate {
  public:
    ~gameScreenBase() override;

    void Create(plat::gfx::Device* device, plat::gfx::Sprite* sprite, gameD3Dfont* large, gameD3Dfont* medium,
                gameD3Dfont* small, std::uint32_t clearColour, std::int32_t width, std::int32_t height,
                const char* picture) override;
    void ReleaseDeviceObjects() override;
    void RestoreDeviceObjects(plat::gfx::Device* device, plat::gfx::Sprite* sprite, gameD3Dfont* large,
                              gameD3Dfont* medium, gameD3Dfont* small) override;
    void InvalidateDeviceObjects() override;
    void Resize(std::int32_t width, std::int32_t height) override;
    void RenderBegin(plat::gfx::Device* device) override;
    plat::HRESULT RenderFrame(plat::gfx::Device* device) override;

  private:
    void fitBackground();
};
