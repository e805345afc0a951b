// A horizontal slider: a knob dragged between two stops over a value range, drawn from the icon atlas
// "mbuttons.tga". Owners read value, changing and released directly.
#pragma once
#include <cstdint>

#include "common/engine/cGameDX2DbaseElement.h"
#include "common/engine/cGameDXsprite.h"
#include "game/ui/uiWidgetInput.h"

class gameD3Dfont;

namespace plat::gfx {
class Device;
class Sprite;
} // namespace plat::gfx

class cGameUIslide {
  public:
    static constexpr std::uint32_t kValueColour = 0xFFFFFF00u;
    static constexpr std::uint32_t kShadowColour = 0xFF101010u;
    // The knob is taken where it is grabbed within this distance of its centre; farther, it jumps.
    static constexpr float kGrabRadiusSquared = 163.84f;

    cGameUIslide() = default;
    virtual ~cGameUIslide();
    cGameUIslide(const cGameUIslide&) = delete;
    cGameUIslide& operator=(const cGameUIslide&) = delete;

    void Create(plat::gfx::Device* device, float left, float right, float top, float bottom, float minimum,
                float maximum, float value);
    void SetValue(float value, bool enabled);
    // True for a press that starts a drag and for each drag step; the release that ends a drag returns
    // false and sets released. Sets *over while the pointer is over the enabled slider and *dragging on each
    // drag step.
    bool HandleMouse(const plat::window::Message& message, int x, int y, std::uint8_t* over,
                     std::uint8_t* draggingFlag);
    void Render(plat::gfx::Device* device, gameD3Dfont* font, plat::gfx::Sprite* sprite);
    void Release();
    void Invalidate();
    void Restore(plat::gfx::Device* device);
    // Re-picks the cells for the enabled byte and places the ends and the knob for the value.
    void Update();

    cGameDXrect2D trackQuad;
    cGameDXsprite knobSprite, leftEndSprite, rightEndSprite;
    uiRect sliderRect, leftStopRect, rightStopRect, knobRect, trackRect;
    // Atlas cells: enabled look, then disabled look.
    uiRect knobCells[2], leftEndCells[2], rightEndCells[2], trackCells[2];
    std::int32_t leftStop = 0, rightStop = 0, knobX = 0, grabOffsetX = 0, grabOffsetY = 0;
    float minimum = 0.0f, maximum = 0.0f, value = 0.0f, range = 0.0f, span = 0.0f;
    std::uint8_t visible = 0;
    std::uint8_t enabled = 0;
    std::uint8_t changing = 0;
    std::uint8_t dragging = 0;
    std::uint8_t released = 0;
    std::uint8_t spare = 0;
    std::uint8_t pointerInside = 0;
    std::uint8_t grabbed = 0;

  private:
    int knobXForValue() const;
    void dragKnob(int x, int y);
    void placeTrack();
};
