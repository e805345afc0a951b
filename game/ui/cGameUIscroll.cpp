// The scroll bar: layout on creation, thumb placement for the value, and the mouse on arrows, page zones
// and the dragged thumb.
#include "game/ui/cGameUIscroll.h"

#include <algorithm>

#include "platform/gfx/Sprite.h"

namespace {

constexpr int kUiTextures = 3;
constexpr char kAtlas[] = "mbuttons.tga";
// The atlas's size in pixels, handed to SetAtlasQuad with a cell so the track quad's texture is
// cut from the same atlas as the sprites.
constexpr float kAtlasWidth = 1024.0f, kAtlasHeight = 512.0f;

// Cells of the icon atlas, 16 x 16: the enabled look, then the disabled one.
constexpr uiRect kThumbCells[2] = {{128, 144, 320, 336}, {144, 160, 320, 336}};
// Both entries are the same cell, so the up arrow draws alike whether the bar is enabled or not.
constexpr uiRect kUpCells[2] = {{128, 144, 336, 352}, {128, 144, 336, 352}};
constexpr uiRect kTrackCells[2] = {{128, 144, 352, 368}, {144, 160, 352, 368}};
constexpr uiRect kDownCells[2] = {{128, 144, 368, 384}, {144, 160, 368, 384}};

// Points the sprite at another atlas cell; uiRect holds left, right, top and bottom in the order
// SetRectFromFloats takes them.
void setCell(cGameDXsprite& sprite, const uiRect& cell) {
    sprite.SetRectFromFloats(cell.left, cell.right, cell.top, cell.bottom);
}

} // namespace

// Ends a drag still in progress through uiSetDragging before the bar goes away, as Create and
// Release do.
cGameUIscroll::~cGameUIscroll() {
    uiSetDragging(dragging, false);
}

// Create may be called again on the same bar: it releases the quad and the sprites before setting
// them up anew.
void cGameUIscroll::Create(plat::gfx::Device* device, float l, float r, float t, float b, float minValue,
                           float maxValue, float startValue) {
    uiSetDragging(dragging, false);
    minimum = minValue;
    maximum = maxValue;
    value = startValue;
    pageStep = 10.0f;
    // A bar is at least one arrow wide and two arrows high. Example: t = 0, b = 20 becomes b = 32,
    // which leaves a track of height 0, so no track quad is made or drawn.
    if (r - l < kArrowSize) r = l + kArrowSize;
    if (b - t < 2.0f * kArrowSize) b = t + 2.0f * kArrowSize;
    bar = {l, r, t, b};
    upArrow = {l, r, t, t + kArrowSize};
    downArrow = {l, r, b - kArrowSize, b};
    trackRect = {l, r, t + kArrowSize, b - kArrowSize};
    // Update reads these member copies, not the constants, when it picks each look.
    std::copy(std::begin(kThumbCells), std::end(kThumbCells), thumbCells);
    std::copy(std::begin(kUpCells), std::end(kUpCells), upCells);
    std::copy(std::begin(kTrackCells), std::end(kTrackCells), trackCells);
    std::copy(std::begin(kDownCells), std::end(kDownCells), downCells);
    trackQuad.Release();
    if (trackRect.height() > 0.0f) trackQuad.SetTextureQuad(device, kAtlas, kUiTextures);
    // The thumb runs between the arrows. A bar too low for the thumb between them keeps it below the up
    // arrow, so the limits never cross.
    thumbTop = t + kArrowSize;
    thumbBottom = std::max(b - 2.0f * kArrowSize, thumbTop);
    // Each sprite starts on its enabled cell; Update switches to the disabled cell while the
    // enabled byte is 0.
    for (auto [sprite, cell] : {std::pair{&upSprite, &upCells[0]}, std::pair{&downSprite, &downCells[0]},
                                std::pair{&thumbSprite, &thumbCells[0]}}) {
        sprite->Release();
        sprite->Set(device, kAtlas, cell->left, cell->right, cell->top, cell->bottom, 0.0f, 0.0f,
                    kUiTextures);
    }
    // The arrows stay where they are put here; only the thumb moves, in Update.
    upSprite.SetTransform(l, t, 0.0f, false);
    downSprite.SetTransform(l, b - kArrowSize, 0.0f, false);
    // Update needs the cells and the thumb limits set above; visible is set after it, so
    // HandleMouse ignores the bar until it is laid out.
    Update();
    visible = 1;
}

void cGameUIscroll::placeTrack() {
    // The track quad is one arrow wide from the bar's left edge and runs the track's full height.
    const uiRect& cell = trackCells[enabled ? 0 : 1];
    if (trackRect.height() > 0.0f)
        trackQuad.SetAtlasQuad(trackRect.left, trackRect.left + kArrowSize, trackRect.top, trackRect.bottom,
                               cell.left, cell.right, cell.top, cell.bottom, kAtlasWidth, kAtlasHeight);
}

void cGameUIscroll::Update() {
    const int look = enabled ? 0 : 1;
    setCell(upSprite, upCells[look]);
    setCell(downSprite, downCells[look]);
    setCell(thumbSprite, thumbCells[look]);
    placeTrack();
    // The share of the range below the value; an empty range keeps the thumb at the top.
    const float range = maximum - minimum;
    const float share = range > 0.0f ? std::clamp((value - minimum) / range, 0.0f, 1.0f) : 0.0f;
    // Example: minimum 0, maximum 100, value 25, thumbTop 16, thumbBottom 184 give share 0.25 and
    // y = 58; pageUp then runs from 16 below the bar's top down to 58, and pageDown from 74 to 16
    // above its bottom.
    const float y = share * (thumbBottom - thumbTop) + thumbTop;
    thumbPosition = y;
    thumb = {bar.left, bar.right, y, y + kArrowSize};
    pageUp = {bar.left, bar.right, bar.top + kArrowSize, y};
    pageDown = {bar.left, bar.right, y + kArrowSize, bar.bottom - kArrowSize};
    thumbSprite.SetTransform(bar.left, y, 0.0f, false);
}

// The inverse of Update's placement: with the numbers above, y = 58 gives (58 − 16) / 168 × 100 +
// 0 = 25. A y outside the travel is clamped to it, and a bar with no travel gives minimum.
float cGameUIscroll::valueAt(float y) const {
    const float travel = thumbBottom - thumbTop;
    if (travel <= 0.0f) return minimum;
    return (std::clamp(y, thumbTop, thumbBottom) - thumbTop) / travel * (maximum - minimum) + minimum;
}

// Takes the value from the pointer's height, redraws through Update and returns true, which
// HandleMouse passes on as a used message.
bool cGameUIscroll::finishDrag(float y) {
    thumbPosition = std::clamp(y, thumbTop, thumbBottom);
    uiSetDragging(dragging, false);
    value = valueAt(y);
    Update();
    return true;
}

bool cGameUIscroll::HandleMouse(const plat::window::Message& message, int x, int y, std::uint8_t* over,
                                std::uint8_t* draggingFlag) {
    // A hidden or disabled bar drops any drag and lets the message go elsewhere.
    if (!visible || !enabled) {
        uiSetDragging(dragging, false);
        return false;
    }
    const float px = float(x), py = float(y);
    const uiMouseEvent event = uiMouseEventOf(message);
    if (dragging) {
        // Leaving the bar ends the drag without a final value: value keeps what the last move gave
        // it, and the message still counts as used.
        if (!bar.contains(px, py)) {
            uiSetDragging(dragging, false);
            return true;
        }
        uiSetFlag(over);
        // A release, or one that uiReleaseWasLost reports for this message, ends the drag with the
        // value under the pointer.
        if (event == uiMouseEvent::Release || uiReleaseWasLost(message)) return finishDrag(py);
        if (event == uiMouseEvent::Move) {
            value = valueAt(py);
            Update();
            uiSetFlag(draggingFlag);
            return true;
        }
        // Any other message during a drag is swallowed.
        return true;
    }
    const bool release = event == uiMouseEvent::Release;
    // The zones are tried in this order. Only a release changes the value; a press or a move over
    // them just marks the pointer as over the bar.
    if (upArrow.contains(px, py)) {
        if (release && value > minimum) {
            // The arrows step by one and stop at the limits: value 0.5 with minimum 0 becomes 0.
            value = std::max(value - 1.0f, minimum);
            Update();
        }
    } else if (downArrow.contains(px, py)) {
        if (release && value < maximum) {
            value = std::min(value + 1.0f, maximum);
            Update();
        }
    } else if (pageUp.contains(px, py)) {
        if (release) {
            // A page step is the pageStep that Create sets, 10: value 95 with maximum 100 becomes
            // 100.
            value = std::max(value - pageStep, minimum);
            Update();
        }
    } else if (pageDown.contains(px, py)) {
        if (release) {
            value = std::min(value + pageStep, maximum);
            Update();
        }
    } else if (thumb.contains(px, py)) {
        // A press on the thumb starts a drag; a release on it sets the value from the pointer even
        // when no drag came before it.
        if (event == uiMouseEvent::Press) uiSetDragging(dragging, true);
        if (release) {
            uiSetFlag(over);
            return finishDrag(py);
        }
    } else {
        // Outside every zone the message is not used and *over is left alone.
        return false;
    }
    uiSetFlag(over);
    return true;
}

plat::HRESULT cGameUIscroll::Render(plat::gfx::Device* device, plat::gfx::Sprite* sprite) {
    // The track quad is drawn even without a sprite. A failing Begin is returned before the arrows
    // and thumb are drawn; otherwise End's result is returned.
    if (trackRect.height() > 0.0f) trackQuad.Render(device, true);
    if (!sprite) return plat::S_OK;
    const plat::HRESULT hr = sprite->Begin(plat::gfx::SPRITE_ALPHABLEND);
    if (plat::FAILED(hr)) return hr;
    upSprite.Draw(sprite, nullptr, 0xFFFFFFFFu);
    downSprite.Draw(sprite, nullptr, 0xFFFFFFFFu);
    thumbSprite.Draw(sprite, nullptr, 0xFFFFFFFFu);
    return sprite->End();
}

// Frees the quad and the sprites; Create builds them again.
void cGameUIscroll::Release() {
    uiSetDragging(dragging, false);
    trackQuad.Release();
    upSprite.Release();
    downSprite.Release();
    thumbSprite.Release();
}

void cGameUIscroll::Invalidate() {
    // Only the track quad is handed the device loss; the sprites are not touched here.
    trackQuad.InvalidateD3Dobj();
}

void cGameUIscroll::Restore(plat::gfx::Device* device) {
    trackQuad.RestoreD3Dobj(device);
    // Update writes the track's atlas cell and place into the restored quad again.
    Update();
}
