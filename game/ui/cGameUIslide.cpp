// Sliders: layout, knob placement for the value, grabbing and dragging the knob, and drawing.
#include "game/ui/cGameUIslide.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/engine/gameD3Dfont.h"
#include "platform/gfx/Sprite.h"

namespace {

constexpr int kUiTextures = 3;
constexpr char kAtlas[] = "mbuttons.tga";
constexpr float kAtlasWidth = 1024.0f, kAtlasHeight = 512.0f;
// A narrower slider is widened about its centre to this width, and only a slider wider than it
// gets a track quad.
constexpr float kMinimumWidth = 64.0f;
// The stops lie this far in from the slider's ends; the ends' pictures are 32 x 16.
constexpr float kStopInset = 18.0f;
constexpr float kEndWidth = 32.0f, kEndHeight = 16.0f;
// The knob is 32 wide, centred on knobX.
constexpr float kKnobHalf = 16.0f;

// Each pair holds the enabled cell, then the disabled one, in the order Update picks them.
constexpr uiRect kKnobCells[2] = {{448, 480, 480, 512}, {480, 512, 480, 512}};
constexpr uiRect kLeftEndCells[2] = {{352, 384, 496, 512}, {352, 384, 480, 496}};
constexpr uiRect kRightEndCells[2] = {{416, 448, 496, 512}, {416, 448, 480, 496}};
constexpr uiRect kTrackCells[2] = {{384, 416, 496, 512}, {384, 416, 480, 496}};

void setCell(cGameDXsprite& sprite, const uiRect& cell) {
    sprite.SetRectFromFloats(cell.left, cell.right, cell.top, cell.bottom);
}

} // namespace

// Ends a drag still in progress through uiSetDragging before the slider goes away.
cGameUIslide::~cGameUIslide() {
    uiSetDragging(dragging, false);
}

// Example: l = 100, r = 140 is narrower than 64, so it becomes 88 .. 152 around 120. The stops are
// then 106 and 134 with a span of 28, and because the width is not above 64, no track is made.
void cGameUIslide::Create(plat::gfx::Device* device, float l, float r, float t, float b, float minValue,
                          float maxValue, float startValue) {
    uiSetDragging(dragging, false);
    minimum = minValue;
    maximum = maxValue;
    value = startValue;
    // range and span are set only here; SetValue and Update do not recompute them, so
    // knobXForValue and dragKnob keep the range given to Create.
    range = maximum - minimum;
    if (r - l < kMinimumWidth) {
        const float c = (l + r) / 2.0f;
        l = c - kMinimumWidth / 2.0f;
        r = c + kMinimumWidth / 2.0f;
    }
    const float c = (t + b) / 2.0f;
    // The slider is 31 high, around the vertical centre of the given box, whatever the box's
    // height.
    sliderRect = {l, r, c - 15.0f, c + 16.0f};
    leftStop = std::int32_t(l + kStopInset);
    rightStop = std::int32_t(r - kStopInset);
    span = float(rightStop - leftStop);
    std::copy(std::begin(kKnobCells), std::end(kKnobCells), knobCells);
    std::copy(std::begin(kLeftEndCells), std::end(kLeftEndCells), leftEndCells);
    std::copy(std::begin(kRightEndCells), std::end(kRightEndCells), rightEndCells);
    std::copy(std::begin(kTrackCells), std::end(kTrackCells), trackCells);
    trackQuad.Release();
    // Cleared so that a slider too narrow for a track keeps a zero-width trackRect, which
    // placeTrack and Render test.
    trackRect = {};
    if (r - l > kMinimumWidth) {
        // The track runs in the ends' rows, 16 high like them, so its groove meets theirs without a step.
        trackRect = {l + 16.0f, r - 16.0f, sliderRect.top + 8.0f, sliderRect.top + 8.0f + kEndHeight};
        trackQuad.SetTextureQuad(device, kAtlas, kUiTextures);
    }
    for (auto [sprite, cell] :
         {std::pair{&knobSprite, &knobCells[0]}, std::pair{&leftEndSprite, &leftEndCells[0]},
          std::pair{&rightEndSprite, &rightEndCells[0]}}) {
        sprite->Release();
        sprite->Set(device, kAtlas, cell->left, cell->right, cell->top, cell->bottom, 0.0f, 0.0f,
                    kUiTextures);
    }
    // Update needs the stops and cells set above; visible comes last, so input is ignored until
    // the slider is laid out.
    Update();
    visible = 1;
}

int cGameUIslide::knobXForValue() const {
    // An empty range keeps the knob on the left stop. The hair above the truncation keeps a knob that a
    // drag put on a pixel there when its value is turned back into a place.
    if (range == 0.0f || span <= 0.0f) return leftStop;
    // Example: minimum 0, range 100, span 28, value 25 give share 0.25, 7 pixels and knobX =
    // leftStop + 7. A drag to leftStop + 7 gives back 7 / 28 × 100 = 25, and the hair keeps a
    // product landing just under 7 from truncating to 6.
    const float share = std::clamp((value - minimum) / range, 0.0f, 1.0f);
    return leftStop + int(std::trunc(share * span + 1e-3f));
}

void cGameUIslide::placeTrack() {
    const uiRect& cell = trackCells[enabled ? 0 : 1];
    // This track quad is stretched over trackRect's whole width.
    if (trackRect.width() > 0.0f)
        trackQuad.SetAtlasQuad(trackRect.left, trackRect.right, trackRect.top, trackRect.bottom, cell.left,
                               cell.right, cell.top, cell.bottom, kAtlasWidth, kAtlasHeight);
}

void cGameUIslide::Update() {
    const int look = enabled ? 0 : 1;
    setCell(knobSprite, knobCells[look]);
    setCell(leftEndSprite, leftEndCells[look]);
    setCell(rightEndSprite, rightEndCells[look]);
    placeTrack();
    // Both ends sit 8 below the slider's top and are 16 high, in the same rows as the track.
    const float endTop = sliderRect.top + 8.0f;
    leftStopRect = {sliderRect.left, sliderRect.left + kEndWidth, endTop, endTop + kEndHeight};
    rightStopRect = {sliderRect.right - kEndWidth, sliderRect.right, endTop, endTop + kEndHeight};
    leftEndSprite.SetTransform(leftStopRect.left, endTop, 0.0f, false);
    rightEndSprite.SetTransform(rightStopRect.left, endTop, 0.0f, false);
    // knobX is worked out from the value each time, so a dragged knob is drawn where its value
    // maps, not where dragKnob clamped it.
    knobX = knobXForValue();
    knobRect = {float(knobX) - kKnobHalf, float(knobX) + kKnobHalf, sliderRect.top, sliderRect.bottom};
    knobSprite.SetTransform(knobRect.left, knobRect.top, 0.0f, false);
}

// value is not clamped here; knobXForValue clamps only the knob's place, so a value outside the
// range draws the knob on a stop.
void cGameUIslide::SetValue(float newValue, bool isEnabled) {
    value = newValue;
    enabled = isEnabled ? 1 : 0;
    Update();
}

// The first call of a drag decides the grab. Within the grab radius of the knob's centre, the
// pointer's offset is kept; farther away the offset is 0 and the knob's centre jumps to the
// pointer. While the knob is not grabbed, each move tests again against its new place. Example:
// knobX 120 and a press at 126 keep an offset of −6; a move to 130 puts knobX at 124.
void cGameUIslide::dragKnob(int x, int y) {
    const float centreX = float(knobX), centreY = (knobRect.top + knobRect.bottom) / 2.0f;
    if (!grabbed) {
        const float dx = centreX - float(x), dy = centreY - float(y);
        if (dx * dx + dy * dy <= kGrabRadiusSquared) {
            // Taken by the knob itself: it keeps its place under the pointer for the whole drag.
            grabOffsetX = std::int32_t(dx);
            grabOffsetY = std::int32_t(dy);
            grabbed = 1;
        } else {
            grabOffsetX = grabOffsetY = 0;
        }
    }
    knobX = std::clamp(x + grabOffsetX, leftStop, rightStop);
    // The value follows the knob's place between the stops; a span of 0 leaves it at minimum.
    value = span > 0.0f ? minimum + float(knobX - leftStop) / span * range : minimum;
}

bool cGameUIslide::HandleMouse(const plat::window::Message& message, int x, int y, std::uint8_t* over,
                               std::uint8_t* draggingFlag) {
    // pointerInside is kept for every message, even while the slider is hidden or disabled.
    pointerInside = sliderRect.contains(float(x), float(y)) ? 1 : 0;
    if (!visible || !enabled) {
        // Hiding or disabling mid-drag clears changing, released and grabbed, and redraws once,
        // only when one of them or dragging was set.
        const bool changed = changing || dragging || released || grabbed;
        changing = released = grabbed = 0;
        uiSetDragging(dragging, false);
        if (changed) Update();
        return false;
    }
    if (pointerInside) uiSetFlag(over);
    const uiMouseEvent event = uiMouseEventOf(message);
    // Messages of other kinds are not the slider's.
    if (event != uiMouseEvent::Move && event != uiMouseEvent::Press && event != uiMouseEvent::Release &&
        event != uiMouseEvent::DoubleClick)
        return false;
    // A drag goes on with the pointer outside the slider; only a release or a lost release ends
    // it.
    if (dragging) {
        if (event == uiMouseEvent::Release || uiReleaseWasLost(message)) {
            uiSetDragging(dragging, false);
            // released stays set until the next press that starts a drag, for the owner to read.
            released = 1;
            grabbed = 0;
            changing = 0;
            Update();
            return false;
        }
        // A press or a double-click during a drag is ignored.
        if (event != uiMouseEvent::Move) return false;
        dragKnob(x, y);
        changing = 1;
        Update();
        uiSetFlag(draggingFlag);
        return true;
    }
    // A drag starts only with a press inside the slider, and the knob grabs or jumps at once.
    if (event != uiMouseEvent::Press || !pointerInside) return false;
    uiSetDragging(dragging, true);
    released = 0;
    dragKnob(x, y);
    changing = 1;
    Update();
    return true;
}

void cGameUIslide::Render(plat::gfx::Device* device, gameD3Dfont* font, plat::gfx::Sprite* sprite) {
    if (!visible) return;
    if (trackRect.width() > 0.0f) trackQuad.Render(device, true);
    // A failing Begin skips the sprites, but the value text is still drawn.
    if (sprite && plat::SUCCEEDED(sprite->Begin(plat::gfx::SPRITE_ALPHABLEND))) {
        leftEndSprite.Draw(sprite, nullptr, 0xFFFFFFFFu);
        rightEndSprite.Draw(sprite, nullptr, 0xFFFFFFFFu);
        knobSprite.Draw(sprite, nullptr, 0xFFFFFFFFu);
        sprite->End();
    }
    // While the knob is being dragged, the value is drawn centred above it, rounded to a whole
    // number: 24.6 shows as 25.
    if (font && changing) {
        char text[32];
        std::snprintf(text, sizeof text, "%0.0f", double(value));
        font->DrawText(float(knobX), knobRect.top - 11.0f, kValueColour, text, fontCentreX, kShadowColour,
                       1.0f);
    }
}

// Frees the quad and the sprites; Create builds them again.
void cGameUIslide::Release() {
    uiSetDragging(dragging, false);
    trackQuad.Release();
    knobSprite.Release();
    leftEndSprite.Release();
    rightEndSprite.Release();
}

void cGameUIslide::Invalidate() {
    // Only the track quad is handed the device loss.
    trackQuad.InvalidateD3Dobj();
}

void cGameUIslide::Restore(plat::gfx::Device* device) {
    trackQuad.RestoreD3Dobj(device);
    // Update writes the track's cell and place into the restored quad again.
    Update();
}
