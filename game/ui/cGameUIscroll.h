// The vertical scroll bar of a list: two arrows, page zones above and below a thumb that the mouse drags,
// all from the icon atlas "mbuttons.tga".
#pragma once
#include <cstdint>

#include "common/engine/cGameDX2DbaseElement.h"
#include "common/engine/cGameDXsprite.h"
#include "game/ui/uiWidgetInput.h"

namespace plat::gfx {
class Device;
class Sprite;
} // namespace plat::gfx

class cGameUIscroll {
  public:
    static constexpr float kArrowSize = 16.0f;

    cGameUIscroll() = default;
    virtual ~cGameUIscroll();
    cGameUIscroll(const cGameUIscroll&) = delete;
    cGameUIscroll& operator=(const cGameUIscroll&) = delete;

    void Create(plat::gfx::Device* device, float left, float right, float top, float bottom, float minimum,
                float maximum, float value);
    // True when the bar used the message. Sets *over while the pointer is over one of its zones and
    // *dragging on each drag step of the thumb.
    bool HandleMouse(const plat::window::Message& message, int x, int y, std::uint8_t* over,
                     std::uint8_t* draggingFlag);
    // Re-picks the cells for the enabled byte and places thumb and page zones for the value.
    void Update();
    // Track quad, then the arrows and the thumb with the sprite (which this begins and ends).
    plat::HRESULT Render(plat::gfx::Device* device, plat::gfx::Sprite* sprite);
    void Release();
    void Invalidate();
    void Restore(plat::gfx::Device* device);

    cGameDXrect2D trackQuad;
    uiRect bar, upArrow, downArrow, pageUp, pageDown, thumb;
    uiRect trackRect;
    // Atlas cells: enabled look, then disabled look.
    uiRect trackCells[2], upCells[2], downCells[2], thumbCells[2];
    cGameDXsprite upSprite, downSprite, thumbSprite;
    float thumbTop = 0.0f, thumbBottom = 0.0f, thumbPosition = 0.0f;
    float minimum = 0.0f, maximum = 0.0f, value = 0.0f, pageStep = 0.0f;
    std::uint8_t visible = 0;
    std::uint8_t enabled = 0;
    std::uint8_t dragging = 0;

  private:
    bool finishDrag(float y);
    float valueAt(float y) const;
    void placeTrack();
};
