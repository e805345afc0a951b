// The instruments of the bottom panels, cut from "ctrl_shp.tga": the compass dial that sets a course, the
// vertical level bar and the rudder scale with its wheel; and the angle-to-value rules of the dial and the
// engine telegraph.
#pragma once
#include <cstdint>

#include "common/engine/cGameDX2DbaseElement.h"
#include "common/engine/cGameDXsprite.h"
#include "game/ui/uiWidgetInput.h"

namespace plat::gfx {
class Device;
class Sprite;
} // namespace plat::gfx

// The control atlas and its size.
constexpr char kControlAtlas[] = "ctrl_shp.tga";
constexpr float kControlAtlasWidth = 256.0f, kControlAtlasHeight = 512.0f;

// The course a point of the dial's ring gives: dx, dy from the dial's centre in screen pixels, the
// camera's heading in rad; snapped to 1/32 of a turn in [0, 2 pi]. False outside the ring (30 .. 80 px).
bool courseDialCourse(float dx, float dy, float cameraHeading, float& course);
// The engine order a point of the telegraph's handle ring gives: -1 .. 1 in steps of 0.2, 0 straight up,
// ahead to the right, astern to the left.
float telegraphValue(float dx, float dy);
// The telegraph handle ring: more than 16 and less than 64 px from the hub.
bool inTelegraphRing(float dx, float dy);

class cGameUIcourseDial {
  public:
    static constexpr float kInnerRadius = 30.0f, kOuterRadius = 80.0f;

    void Create(plat::gfx::Device* device, float centreX, float centreY, float width, float height);
    void SetPosition(float centreX, float centreY, float width, float height);
    // Needles at the two angles (rad, compass); turned with the camera.
    void Update(float needle1, float needle2, bool isEnabled, bool shown);
    // True for a press on the ring: the course it gives is in *course.
    bool HandleMouse(const plat::window::Message& message, int x, int y, float* course, std::uint8_t* over);
    void Render(plat::gfx::Sprite* sprite);
    void Release();

    cGameDXsprite face, needle1, needle2;
    uiRect hitRect;
    std::uint8_t visible = 0, enabled = 1, pointerInside = 0;
    float centreX = 0.0f, centreY = 0.0f;
    float needle1X = 0.0f, needle1Y = 0.0f, needle2X = 0.0f, needle2Y = 0.0f;
    float width = 160.0f, height = 160.0f;
};

class cGameUIlevelGauge {
  public:
    static constexpr float kWidth = 10.0f, kHeight = 65.0f;

    void Create(plat::gfx::Device* device, float x, float bottom);
    void Update(float value, bool shown);
    void SetPosition(float x, float bottom);
    void Render(plat::gfx::Device* device);
    void Invalidate();
    void Restore(plat::gfx::Device* device);
    void Release();

    cGameDXrect2D frameQuad, fillQuad;
    uiRect frameRect, fillRect;
    std::uint8_t visible = 0;
    float level = 0.0f;

  private:
    void placeQuads();
};

class cGameUIrudderGauge {
  public:
    void Create(plat::gfx::Device* device, float x, float y);
    void SetPosition(float x, float y);
    // Marker 1 at value 1, marker 2 at value 2 (-1 .. 1 move 50 px), the wheel turning at rate x 100 rad/s.
    void Update(float value1, float value2, float spinRate, bool isEnabled, bool shown, float step);
    // True for a left press on the scale (edges included) while shown and enabled.
    bool HandleMouse(const plat::window::Message& message, int x, int y);
    void Render(plat::gfx::Sprite* sprite);
    void Release();

    cGameDXsprite strip, marker1, marker2, disc;
    uiRect hitRect;
    std::uint8_t visible = 0, enabled = 1, pointerInside = 0;
    float anchorX = 0.0f, anchorY = 0.0f;
    float marker1X = 0.0f, marker1Y = 0.0f, marker2X = 0.0f, marker2Y = 0.0f;
    float discX = 0.0f, discY = 0.0f;
    float discAngle = 0.0f;
};
