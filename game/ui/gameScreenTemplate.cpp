// The screen base: background picture fitted to the screen, cleared and drawn each frame.
#include "game/ui/gameScreenTemplate.h"

#include "platform/gfx/Device.h"

namespace gfx = plat::gfx;

// Qualified call, so only this class's invalidation runs before the background is released.
gameScreenBase::~gameScreenBase() {
    gameScreenBase::InvalidateDeviceObjects();
    background.Release();
}

void gameScreenBase::Create(gfx::Device* device, gfx::Sprite* newSprite, gameD3Dfont* large,
                            gameD3Dfont* medium, gameD3Dfont* small, std::uint32_t colour, std::int32_t width,
                            std::int32_t height, const char* picture) {
    clearColour = colour;
    fontLarge = large;
    fontMedium = medium;
    fontSmall = small;
    sprite = newSprite;
    // A zero width or height stops before screenRect is set or a picture is loaded.
    if (width == 0 || height == 0) return;
    screenRect = {0, 0, width, height};
    // Without a device (a run with no window) there is no picture to load.
    if (!picture || !device) return;
    background.SetTextureQuad(device, picture, 3);
    fitBackground();
    // Gates fitting in Resize and drawing in RenderBegin, so a screen without a picture only
    // clears.
    backgroundLoaded = 1;
}

void gameScreenBase::fitBackground() {
    background.SetRect({float(screenRect.left), float(screenRect.top)},
                       {float(screenRect.right), float(screenRect.bottom)}, true);
}

void gameScreenBase::ReleaseDeviceObjects() {
    InvalidateDeviceObjects();
    background.Release();
}

void gameScreenBase::RestoreDeviceObjects(gfx::Device* device, gfx::Sprite* newSprite, gameD3Dfont* large,
                                          gameD3Dfont* medium, gameD3Dfont* small) {
    // Invalidating first nulls the old sprite and fonts; the new ones are set after it.
    InvalidateDeviceObjects();
    sprite = newSprite;
    fontLarge = large;
    fontMedium = medium;
    fontSmall = small;
    background.RestoreD3Dobj(device);
    fitBackground();
}

void gameScreenBase::InvalidateDeviceObjects() {
    sprite = nullptr;
    // The fonts and sprite are not owned: they are only forgotten here, never released.
    fontLarge = fontMedium = fontSmall = nullptr;
    background.InvalidateD3Dobj();
}

void gameScreenBase::Resize(std::int32_t width, std::int32_t height) {
    screenRect = {0, 0, width, height};
    if (backgroundLoaded) fitBackground();
}

void gameScreenBase::RenderBegin(gfx::Device* device) {
    inRender = 1;
    // Clears colour and depth to clearColour before the background is drawn over it.
    device->Clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, clearColour, 1.0f, 0);
    if (backgroundLoaded) background.RenderMasked(device, false);
}

plat::HRESULT gameScreenBase::RenderFrame(gfx::Device* device) {
    const plat::HRESULT hr = device->BeginScene();
    // If BeginScene fails, its result is returned without drawing. Otherwise the result is
    // Present's.
    if (plat::FAILED(hr)) return hr;
    Render(device);
    device->EndScene();
    return device->Present();
}
