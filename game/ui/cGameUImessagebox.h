// The modal question window: a 432 x 256 picture centred on a point, one centred text and one to three
// menu buttons; a click on a button writes its result code (252, 253 or 254) for the owner.
#pragma once
#include <cstdint>
#include <string>

#include "common/engine/cGameDX2DbaseElement.h"
#include "game/ui/cGameUIbutton.h"

class gameD3Dfont;

namespace plat::gfx {
class Device;
class Sprite;
} // namespace plat::gfx

// Result codes a message box writes.
constexpr int messageBoxResult252 = 252;
constexpr int messageBoxResult253 = 253;
constexpr int messageBoxResult254 = 254;

class cGameUImessagebox {
  public:
    static constexpr float kWidth = 432.0f, kHeight = 256.0f;
    // The text's lines stay this much narrower than the box, clear of its frame.
    static constexpr float kTextWidth = kWidth - 64.0f;
    static constexpr std::uint32_t kTextColour = 0xFFFFFF00u;
    static constexpr std::uint32_t kShadowColour = 0xFF101010u;

    cGameUImessagebox() = default;
    virtual ~cGameUImessagebox();
    cGameUImessagebox(const cGameUImessagebox&) = delete;
    cGameUImessagebox& operator=(const cGameUImessagebox&) = delete;

    // Opens the box for button layouts 1, 2, 3, 4 and 6; any other kind leaves it closed.
    void Create(plat::gfx::Device* device, float x, float y, const char* text, int kind, int purpose);
    // While open: true for a click on one of its buttons, which writes the button's result code into
    // *command, and for any message while the pointer is over one of them. False at once while closed.
    bool HandleMouse(const plat::window::Message& message, int x, int y, std::uint8_t* over, int* command);
    void Render(plat::gfx::Device* device, gameD3Dfont* font, const void* unused, plat::gfx::Sprite* sprite);
    // Closes the box and gives up its pictures; owners call it when they act on a result.
    void Release();
    void Invalidate();
    void Restore(plat::gfx::Device* device);

    bool isOpen() const { return open != 0; }

    cGameUIbutton button253;
    cGameUIbutton button254;
    cGameUIbutton button252;
    cGameDXrect2D frame;
    uiRect boxRect;
    float textX = 0.0f, textY = 0.0f;
    std::uint8_t kind = 0;
    std::uint8_t open = 0;
    std::uint8_t purpose = 0;
    std::string text;

  private:
    // The text broken between words to the box's width in the font it was last drawn with.
    std::string wrappedText, wrappedFrom;
    const gameD3Dfont* wrappedFont = nullptr;
};
