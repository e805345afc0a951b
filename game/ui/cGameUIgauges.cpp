// The course dial, the level bar and the rudder scale: placement, per-frame state, the dial's press on its
// ring, and drawing from the control atlas.
#include "game/ui/cGameUIgauges.h"

#include <cmath>

#include "common/engine/cGameCamera.h"
#include "platform/gfx/Sprite.h"

namespace {

// Passed as the last argument to every sprite setup in this file.
constexpr int kUiTextures = 3;
constexpr float kTwoPi = 6.2831853f;
constexpr float kPi = 3.14159265f;

// Atlas cells, texel edges.
constexpr float kFaceTop = 160.0f;
constexpr uiRect kNeedle1Cell{160.0f, 176.0f, 176.0f, 192.0f};
constexpr uiRect kNeedle2Cell{192.0f, 208.0f, 160.0f, 176.0f};
constexpr uiRect kStripCell{144.0f, 256.0f, 136.0f, 152.0f};
constexpr uiRect kDiscCell{0.0f, 128.0f, 320.0f, 448.0f};
constexpr uiRect kLevelFrameCell{243.0f, 253.0f, 162.0f, 227.0f};
constexpr uiRect kLevelFillCell{228.0f, 238.0f, 162.0f, 227.0f};

// Releases first, so a repeated Create replaces a sprite's picture.
void setCell(cGameDXsprite& s, plat::gfx::Device* device, const uiRect& cell, float cx, float cy) {
    s.Release();
    s.Set(device, kControlAtlas, cell.left, cell.right, cell.top, cell.bottom, cx, cy, kUiTextures);
}

// A left-button press: the ButtonDown kind with the left bit set in the button mask.
bool isLeftPress(const plat::window::Message& m) {
    return m.kind == plat::window::MessageKind::ButtonDown && (m.button & plat::window::kButtonLeft);
}

// Points on both edges count as inside.
bool containsInclusive(const uiRect& r, float x, float y) {
    return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

} // namespace

// Compares squared distances, so no square root is taken; a point exactly 30 or 80 px out is
// outside the ring.
bool courseDialCourse(float dx, float dy, float cameraHeading, float& course) {
    const float d2 = dx * dx + dy * dy;
    constexpr float inner = cGameUIcourseDial::kInnerRadius * cGameUIcourseDial::kInnerRadius;
    constexpr float outer = cGameUIcourseDial::kOuterRadius * cGameUIcourseDial::kOuterRadius;
    if (d2 >= outer || d2 <= inner) return false;
    // atan2(dx, -dy) measures clockwise from straight up on screen, where y grows downward: dx 50,
    // dy 0 gives pi/2. Adding the camera heading turns the screen angle into a compass course.
    float a = std::atan2(dx, -dy) + cameraHeading;
    if (a < 0.0f) a += kTwoPi;
    if (a > kTwoPi) a -= kTwoPi;
    // Snaps to the nearest 1/32 turn: 0.1 rad gives 0.509, which rounds to 1, a course of about
    // 0.196 rad. Angles just under 2 pi round to 32, which is 2 pi.
    const float s = std::round(a * 32.0f / kTwoPi);
    course = s * kTwoPi / 32.0f;
    return true;
}

bool inTelegraphRing(float dx, float dy) {
    const float d2 = dx * dx + dy * dy;
    // Both limits are strict, so points exactly 16 or 64 px out are outside.
    return d2 > 256.0f && d2 < 4096.0f;
}

float telegraphValue(float dx, float dy) {
    float a = std::atan2(dx, -dy);
    // atan2 gives (-pi, pi]; the half-open range puts straight down at -pi (full astern).
    if (a >= kPi) a -= kTwoPi;
    // Rounds to steps of 0.2 and clamps. Straight right (pi/2) gives 4 steps, 0.8, and straight
    // left gives -0.8. Straight down, moved to -pi, gives -1.6, which is clamped to -1.
    const float v = std::round(a * 2.546479f) * 0.2f;
    return std::fmax(-1.0f, std::fmin(1.0f, v));
}

// --- course dial ---

void cGameUIcourseDial::SetPosition(float cx, float cy, float w, float h) {
    centreX = cx;
    centreY = cy;
    width = w;
    height = h;
    // The hit area is w by h centred on the dial. SetPosition only stores positions; the sprites
    // take them at the next Update.
    hitRect = {cx - w / 2.0f, cx + w / 2.0f, cy - h / 2.0f, cy + h / 2.0f};
    // Needle 1 sits 16 px below the dial's top edge and needle 2 on it, both 8 px left of the
    // centre.
    needle1X = cx - 8.0f;
    needle1Y = cy + 16.0f - h / 2.0f;
    needle2X = cx - 8.0f;
    needle2Y = cy - h / 2.0f;
}

void cGameUIcourseDial::Create(plat::gfx::Device* device, float cx, float cy, float w, float h) {
    SetPosition(cx, cy, w, h);
    // The face's cell is w by h from the atlas's left edge at row kFaceTop, so a larger dial cuts
    // a larger face.
    setCell(face, device, {0.0f, w, kFaceTop, kFaceTop + h}, w / 2.0f, h / 2.0f);
    setCell(needle1, device, kNeedle1Cell, 8.0f, h / 2.0f - 16.0f);
    setCell(needle2, device, kNeedle2Cell, 8.0f, h / 2.0f);
}

void cGameUIcourseDial::Update(float angle1, float angle2, bool isEnabled, bool shown) {
    // A hidden dial is also disabled, so HandleMouse and Render do nothing until it is shown
    // again.
    if (!shown) {
        visible = enabled = 0;
        return;
    }
    visible = 1;
    enabled = isEnabled;
    const float camera = gameCamera.heading;
    // Every part turns by minus the camera heading, so compass angles show in the view. The face's
    // fixed 80 px offset matches the default 160 px size.
    face.SetTransform(centreX - 80.0f, centreY - 80.0f, -camera, false);
    needle1.SetTransform(needle1X, needle1Y, angle1 - camera, false);
    needle2.SetTransform(needle2X, needle2Y, angle2 - camera, false);
}

bool cGameUIcourseDial::HandleMouse(const plat::window::Message& message, int x, int y, float* course,
                                    std::uint8_t* over) {
    if (!visible || !enabled) return false;
    // Updated on every message while shown and enabled, before the ring test.
    pointerInside = containsInclusive(hitRect, float(x), float(y)) ? 1 : 0;
    float picked = 0.0f;
    if (!courseDialCourse(float(x) - centreX, float(y) - centreY, gameCamera.heading, picked)) return false;
    // over is set for any point on the ring, whether pressed or not.
    uiSetFlag(over);
    // Only a left press that is on the ring and inside the hit area picks a course. course may be
    // null, and the call still returns true.
    if (!isLeftPress(message) || !pointerInside) return false;
    if (course) *course = picked;
    return true;
}

void cGameUIcourseDial::Render(plat::gfx::Sprite* sprite) {
    if (!visible) return;
    // When disabled, each part is tinted with its own colour instead of drawn in white.
    face.Draw(sprite, nullptr, enabled ? 0xFFFFFFFFu : 0xD0D0D0D0u);
    needle1.Draw(sprite, nullptr, enabled ? 0xFFFFFFFFu : 0xD0808080u);
    needle2.Draw(sprite, nullptr, enabled ? 0xFFFFFFFFu : 0x80808080u);
}

void cGameUIcourseDial::Release() {
    face.Release();
    needle1.Release();
    needle2.Release();
}

// --- level bar ---

void cGameUIlevelGauge::placeQuads() {
    frameQuad.SetAtlasQuad(frameRect.left, frameRect.right, frameRect.top, frameRect.bottom,
                           kLevelFrameCell.left, kLevelFrameCell.right, kLevelFrameCell.top,
                           kLevelFrameCell.bottom, kControlAtlasWidth, kControlAtlasHeight);
    // The fill is level times 65 px tall from the frame's bottom. The fill cell is cut from its
    // bottom by the same height, so the picture is cropped, not stretched: level 0.4 fills 26 px
    // with cell rows 201 .. 227.
    const float filled = kHeight * level;
    fillRect = {frameRect.left, frameRect.right, frameRect.bottom - filled, frameRect.bottom};
    fillQuad.SetAtlasQuad(fillRect.left, fillRect.right, fillRect.top, fillRect.bottom, kLevelFillCell.left,
                          kLevelFillCell.right, kLevelFillCell.bottom - filled, kLevelFillCell.bottom,
                          kControlAtlasWidth, kControlAtlasHeight);
}

void cGameUIlevelGauge::Create(plat::gfx::Device* device, float x, float bottom) {
    frameRect = {x, x + kWidth, bottom - kHeight, bottom};
    frameQuad.SetTextureQuad(device, kControlAtlas, kUiTextures);
    fillQuad.SetTextureQuad(device, kControlAtlas, kUiTextures);
    // Create must run before SetPosition or Update, which only re-place the quads.
    placeQuads();
}

void cGameUIlevelGauge::SetPosition(float x, float bottom) {
    frameRect = {x, x + kWidth, bottom - kHeight, bottom};
    placeQuads();
}

void cGameUIlevelGauge::Update(float value, bool shown) {
    if (!shown) {
        visible = 0;
        return;
    }
    visible = 1;
    // A level outside 0 .. 1 (or not a number) would draw past the frame.
    const float v = std::isfinite(value) ? std::fmax(0.0f, std::fmin(1.0f, value)) : 0.0f;
    // An unchanged level skips rebuilding the quads.
    if (v == level) return;
    level = v;
    placeQuads();
}

void cGameUIlevelGauge::Render(plat::gfx::Device* device) {
    if (!visible) return;
    frameQuad.Render(device, true);
    // An empty bar draws only its frame.
    if (level > 0.0f) fillQuad.Render(device, true);
}

void cGameUIlevelGauge::Invalidate() {
    frameQuad.InvalidateD3Dobj();
    fillQuad.InvalidateD3Dobj();
}

void cGameUIlevelGauge::Restore(plat::gfx::Device* device) {
    frameQuad.RestoreD3Dobj(device);
    fillQuad.RestoreD3Dobj(device);
    // After restoring, the quads get their geometry again from the current rects and level.
    placeQuads();
}

void cGameUIlevelGauge::Release() {
    frameQuad.Release();
    fillQuad.Release();
}

// --- rudder scale ---

void cGameUIrudderGauge::SetPosition(float x, float y) {
    anchorX = x;
    anchorY = y;
    // The scale takes hits in a 112 by 16 px strip centred on x, below y.
    hitRect = {x - 56.0f, x + 56.0f, y, y + 16.0f};
    marker1X = x;
    marker1Y = y + 16.0f;
    marker2X = x;
    marker2Y = y;
    // The 128 px wheel's cell sits 64 px left of x and 100 px above y.
    discX = x - 64.0f;
    discY = y - 100.0f;
}

void cGameUIrudderGauge::Create(plat::gfx::Device* device, float x, float y) {
    SetPosition(x, y);
    setCell(strip, device, kStripCell, 56.0f, 8.0f);
    setCell(marker1, device, kNeedle1Cell, 8.0f, 8.0f);
    setCell(marker2, device, kNeedle2Cell, 8.0f, 8.0f);
    setCell(disc, device, kDiscCell, 64.0f, 64.0f);
}

void cGameUIrudderGauge::Update(float value1, float value2, float spinRate, bool isEnabled, bool shown,
                                float step) {
    if (!shown) {
        visible = enabled = 0;
        return;
    }
    visible = 1;
    enabled = isEnabled;
    strip.SetTransform(anchorX - 56.0f, anchorY, 0.0f, false);
    // Markers move 50 px per unit, positive values to the left. Value 1 puts a marker's left edge
    // 58 px left of the anchor; -1 puts it 42 px right. Marker 1 is 8 px below the anchor, marker
    // 2 is 8 px above.
    marker1.SetTransform(anchorX - 50.0f * value1 - 8.0f, anchorY + 8.0f, 0.0f, false);
    marker2.SetTransform(anchorX - 50.0f * value2 - 8.0f, anchorY - 8.0f, 0.0f, false);
    // Kept within one turn so a long battle keeps the angle's precision.
    discAngle = std::fmod(discAngle + spinRate * 100.0f * step, kTwoPi);
    // Each step adds spinRate x 100 x step rad, so rate 0.01 over a step of 0.5 turns the wheel
    // 0.5 rad. fmod keeps the sign, so a negative rate gives angles in (-2 pi, 0].
    disc.SetTransform(discX, discY, discAngle, false);
}

bool cGameUIrudderGauge::HandleMouse(const plat::window::Message& message, int x, int y) {
    // pointerInside changes only while the scale is shown and enabled.
    if (!visible || !enabled) return false;
    pointerInside = containsInclusive(hitRect, float(x), float(y)) ? 1 : 0;
    return pointerInside && isLeftPress(message);
}

void cGameUIrudderGauge::Render(plat::gfx::Sprite* sprite) {
    // Unlike the dial, a disabled scale is not drawn at all.
    if (!visible || !enabled) return;
    // The wheel is drawn first, under the strip and markers.
    disc.Draw(sprite, nullptr, 0xFFFFFFFFu);
    strip.Draw(sprite, nullptr, 0xFFFFFFFFu);
    marker1.Draw(sprite, nullptr, 0xFFFFFFFFu);
    marker2.Draw(sprite, nullptr, 0xFFFFFFFFu);
}

void cGameUIrudderGauge::Release() {
    strip.Release();
    marker1.Release();
    marker2.Release();
    disc.Release();
}
