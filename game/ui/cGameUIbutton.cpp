// Buttons: atlas cells per state, placement, the click protocol of the mouse messages, and drawing.
#include "game/ui/cGameUIbutton.h"

#include <cstring>

#include "common/engine/gameD3Dfont.h"
#include "platform/gfx/Sprite.h"

namespace {

// Passed as the last argument to every sprite Set call in this file.
constexpr int kUiTextures = 3;
constexpr char kIconAtlas[] = "mbuttons.tga";
constexpr char kMenuAtlas[] = "mbtnmenu.tga";

// One row of the menu table: the kind number given to SetMenuCell, the button's width in pixels,
// the top-left of its Normal cell in the menu atlas, and whether a click flips checked.
struct menuKind {
    int kind;
    float width;
    float cellLeft;
    float cellTop;
    bool toggle;
};

// Menu buttons: a cell is exactly the button's size, its four states one under the other.
constexpr menuKind kMenuKinds[] = {
    {4, 128.0f, 0.0f, 0.0f, false},   {5, 64.0f, 128.0f, 0.0f, false}, {6, 64.0f, 192.0f, 0.0f, false},
    {7, 256.0f, 0.0f, 128.0f, false}, {8, 128.0f, 0.0f, 0.0f, true},
};

// Searches the table in order; an unknown kind gives nullptr.
const menuKind* findMenuKind(int kind) {
    for (const menuKind& k : kMenuKinds)
        if (k.kind == kind) return &k;
    return nullptr;
}

// A null pointer and an empty string both count as no text.
bool hasText(const char* text) {
    return text && *text;
}

// Divides pixel edges by the atlas size; a left edge of 128 in the 256 px menu atlas becomes 0.5.
uiRect fractionOf(const uiRect& cell, float atlasWidth, float atlasHeight) {
    return {cell.left / atlasWidth, cell.right / atlasWidth, cell.top / atlasHeight,
            cell.bottom / atlasHeight};
}

} // namespace

cGameUIbutton::~cGameUIbutton() {
    sprite.Release();
}

// Fills all five state cells as copies of cell0, each moved down by step. With cell0 top 64 and
// step 32, the tops are 64, 96, 128, 160 and 192, in buttonCell order. Each cell gets its fraction
// of the atlas beside it.
void cGameUIbutton::setCells(const uiRect& cell0, float step, float atlasWidth, float atlasHeight) {
    for (int k = 0; k < 5; ++k) {
        cells[k] = {cell0.left, cell0.right, cell0.top + step * float(k), cell0.bottom + step * float(k)};
        cellFractions[k] = fractionOf(cells[k], atlasWidth, atlasHeight);
    }
}

void cGameUIbutton::SetAtlasCell(plat::gfx::Device* device, float x, float y, float cellX, float cellY,
                                 int kind) {
    // Only kinds 1 and 8 make a toggle; any other kind clears a toggle left from before.
    toggle = (kind == 1 || kind == 8) ? 1 : 0;
    // The icon is a kIconSize square with its top-left at x, y, and the hit area starts equal to
    // it.
    hitRect = {x, x + kIconSize, y, y + kIconSize};
    pictureRect = hitRect;
    setCells({cellX, cellX + kIconSize, cellY, cellY + kIconSize}, kIconSize, kIconAtlasWidth,
             kIconAtlasHeight);
    // A re-created button gives up the picture it held before.
    sprite.Release();
    // The sprite starts on the Normal cell; UpdateAtlasCell later switches it to the cell for the
    // current state.
    sprite.Set(device, kIconAtlas, cells[0].left, cells[0].right, cells[0].top, cells[0].bottom, 0.0f, 0.0f,
               kUiTextures);
}

void cGameUIbutton::Create(plat::gfx::Device* device, float x, float y, float cellX, float cellY, int kind,
                           bool isEnabled, bool isVisible, bool isChecked, const char* tooltipText,
                           float tipX, float tipY) {
    // Must come first: it fills the cells that UpdateAtlasCell at the end chooses from, using the
    // flags set here.
    SetAtlasCell(device, x, y, cellX, cellY, kind);
    enabled = isEnabled;
    visible = isVisible;
    checked = isChecked;
    // Without a tooltip the button keeps the one it had.
    if (hasText(tooltipText)) SetTooltip(tooltipText, tipX, tipY);
    UpdateAtlasCell();
}

void cGameUIbutton::placeCaption(float x, float y, float width, float height) {
    // Aligns the caption in a box of the given size centred on x, y: on x itself, 8 px inside the
    // right edge, or 8 px inside the left edge. For x 400 and width 128, those are 400, 456 and
    // 344.
    if (captionFlags & fontCentreX)
        captionX = x;
    else if (captionFlags & fontRight)
        captionX = x + width / 2.0f - 8.0f;
    else
        captionX = x - width / 2.0f + 8.0f;
    // Vertically the caption is either centred on y or placed 8 px below the box's top.
    captionY = (captionFlags & fontCentreY) ? y : y - height / 2.0f + 8.0f;
    // Both positions are then moved up and left by half a pixel.
    captionX -= 0.5f;
    captionY -= 0.5f;
}

void cGameUIbutton::SetMenuCell(plat::gfx::Device* device, float x, float y, int kind,
                                const char* captionText, std::uint32_t flags) {
    const menuKind* k = findMenuKind(kind);
    // Toggle is set before the kind check, so an unknown kind clears it but leaves the rects,
    // cells, sprite and caption as they were.
    toggle = (k && k->toggle) ? 1 : 0;
    if (!k) return;
    const float w = k->width;
    // Menu buttons are centred on x, y, as wide as the table says and 32 px tall.
    hitRect = {x - w / 2.0f, x + w / 2.0f, y - 16.0f, y + 16.0f};
    pictureRect = hitRect;
    // The state cells step down by kIconSize in the 256 px square menu atlas; kind 5 gives cells
    // at x 128 .. 192 with tops 0, 32, 64 and 96.
    setCells({k->cellLeft, k->cellLeft + w, k->cellTop, k->cellTop + kIconSize}, kIconSize, kMenuAtlasSize,
             kMenuAtlasSize);
    // Menu buttons have four states: the lit and highlighted look is the lit one.
    cells[4] = cells[3];
    // Without these copies, the fifth cell of kinds 4 and 8 would start at row 128, which is kind
    // 7's cell, and kind 7's fifth cell would start at 256, the atlas's edge.
    cellFractions[4] = cellFractions[3];
    sprite.Release();
    sprite.Set(device, kMenuAtlas, cells[0].left, cells[0].right, cells[0].top, cells[0].bottom, 0.0f, 0.0f,
               kUiTextures);
    captionFlags = flags;
    // The caption box is the button's width by 32 px, so the flags align the caption within the
    // button.
    placeCaption(x, y, w, 32.0f);
    // Marks the button as having a caption even when the text is empty, so RenderWithCaption draws
    // it and SetCentre re-places it.
    hasCaption = 1;
    caption = captionText ? captionText : "";
}

void cGameUIbutton::CreateMenuButton(plat::gfx::Device* device, float x, float y, int kind,
                                     const char* captionText, bool isEnabled, bool isVisible,
                                     const char* tooltipText, float tipX, float tipY) {
    // Menu captions are always centred both ways; checked is left as it was.
    SetMenuCell(device, x, y, kind, captionText, fontCentreX | fontCentreY);
    enabled = isEnabled;
    visible = isVisible;
    // Without a tooltip the button keeps the one it had.
    if (hasText(tooltipText)) SetTooltip(tooltipText, tipX, tipY);
    UpdateAtlasCell();
}

// Resets both rects to a kIconSize square at top-left x, y, whatever the button's width. This
// drops any inset and leaves the caption where it was.
void cGameUIbutton::SetPosition(float x, float y) {
    hitRect = {x, x + kIconSize, y, y + kIconSize};
    pictureRect = hitRect;
}

// Keeps the picture's size and moves its centre to x, y. The hit area is reset to the picture,
// which drops any inset, and a caption is aligned again for the new centre.
void cGameUIbutton::SetCentre(float x, float y) {
    const float w = pictureRect.width(), h = pictureRect.height();
    hitRect = {x - w / 2.0f, x + w / 2.0f, y - h / 2.0f, y + h / 2.0f};
    pictureRect = hitRect;
    if (hasCaption) placeCaption(x, y, w, h);
}

// Shrinks only the hit area, by dx on left and right and dy on top and bottom; a 32 px icon inset
// by 4 takes hits in its middle 24 px. Repeated calls add up, and negative values grow the area.
void cGameUIbutton::InsetHitRect(float dx, float dy) {
    if (dx != 0.0f) {
        hitRect.left += dx;
        hitRect.right -= dx;
    }
    if (dy != 0.0f) {
        hitRect.top += dy;
        hitRect.bottom -= dy;
    }
}

void cGameUIbutton::SetChecked(bool value) {
    // These setters return early when nothing changes, so the state cell is re-picked only on a
    // real change.
    if (checked == value) return;
    checked = value;
    UpdateAtlasCell();
}

void cGameUIbutton::SetEnabled(bool value) {
    if (enabled == value) return;
    enabled = value;
    UpdateAtlasCell();
}

void cGameUIbutton::SetVisible(bool value) {
    if (visible == value) return;
    visible = value;
    UpdateAtlasCell();
}

void cGameUIbutton::SetEnabledVisible(bool isEnabled, bool isVisible) {
    if (enabled == isEnabled && visible == isVisible) return;
    enabled = isEnabled;
    visible = isVisible;
    UpdateAtlasCell();
}

void cGameUIbutton::SetState(bool isEnabled, bool isVisible, bool isChecked) {
    if (enabled == isEnabled && visible == isVisible && checked == isChecked) return;
    enabled = isEnabled;
    visible = isVisible;
    checked = isChecked;
    UpdateAtlasCell();
}

void cGameUIbutton::SetTooltip(const char* text, float x, float y) {
    // An empty or null text only switches the tooltip off; the old text and position stay stored.
    hasTooltip = hasText(text) ? 1 : 0;
    if (!hasTooltip) return;
    tooltip = text;
    tooltipX = x;
    tooltipY = y;
}

void cGameUIbutton::SetTooltipPos(float x, float y) {
    // Without a tooltip the position is ignored, so SetTooltip must come first.
    if (!hasTooltip) return;
    tooltipX = x;
    tooltipY = y;
}

void cGameUIbutton::SetCaption(const char* text) {
    caption = text ? text : "";
}

void cGameUIbutton::SetTexts(const char* captionText, const char* tooltipText) {
    SetCaption(captionText);
    // Unlike SetTooltip, this keeps the tooltip's earlier position.
    hasTooltip = hasText(tooltipText) ? 1 : 0;
    if (hasTooltip) tooltip = tooltipText;
}

int cGameUIbutton::cellIndex() const {
    // Disabled wins over every other state. A toggle is lit while checked, any other button while
    // pressed; an enabled, checked, highlighted toggle gives buttonCellLitHighlighted.
    if (!enabled) return buttonCellDisabled;
    const bool lit = toggle ? checked != 0 : pressed != 0;
    if (lit) return highlighted ? buttonCellLitHighlighted : buttonCellLit;
    return highlighted ? buttonCellHighlighted : buttonCellNormal;
}

void cGameUIbutton::UpdateAtlasCell() {
    // A disabled button loses its highlight here, so it comes back unhighlighted when enabled
    // again.
    if (!enabled) highlighted = 0;
    const int k = cellIndex();
    currentCell = cells[k];
    currentCellFraction = cellFractions[k];
    // The sprite takes the cell in atlas pixels; the fraction is only stored.
    sprite.SetRectFromFloats(currentCell.left, currentCell.right, currentCell.top, currentCell.bottom);
}

bool cGameUIbutton::HandleMouse(const plat::window::Message& message, int x, int y, std::uint8_t* over) {
    // Snapshot of all eight state bytes, compared after the message so the cell is re-picked only
    // when one changed.
    const std::uint8_t before[8] = {visible, enabled,       checked,     pressed,
                                    clicked, pointerInside, highlighted, spare};
    const uiMouseEvent event = uiMouseEventOf(message);
    if (!visible) {
        // A hidden button forgets any press, click and hover, so it never reports a click.
        pressed = clicked = pointerInside = highlighted = 0;
    } else if (hitRect.contains(float(x), float(y))) {
        pointerInside = 1;
        highlighted = 1;
        // over is set only for an enabled button, and never cleared here.
        if (enabled) uiSetFlag(over);
        if (event == uiMouseEvent::Press) {
            if (enabled) {
                pressed = 1;
                // A press arms the button and drops any click not yet reported.
                clicked = 0;
            }
        } else if (event == uiMouseEvent::Release) {
            // A release over an enabled button clicks it, wherever the press began.
            if (enabled) {
                // A toggle flips checked on the click itself, before the cell is re-picked.
                if (toggle) checked = !checked;
                pressed = 0;
                clicked = 1;
            }
        } else {
            // The highlight of a move shows at the next re-pick of the cell.
            return false;
        }
    } else {
        pointerInside = 0;
        highlighted = 0;
        // Outside the button, only move, press and release messages are handled. Any other message
        // returns before the cell is re-picked.
        if (event == uiMouseEvent::Move || event == uiMouseEvent::Press || event == uiMouseEvent::Release) {
            // A press held while the pointer leaves completes the click there.
            if (pressed) {
                if (toggle) checked = !checked;
                pressed = 0;
                clicked = 1;
            }
        } else {
            return false;
        }
    }
    const std::uint8_t after[8] = {visible, enabled,       checked,     pressed,
                                   clicked, pointerInside, highlighted, spare};
    if (std::memcmp(before, after, sizeof before) != 0) UpdateAtlasCell();
    // Each click is reported once: clicked is consumed here, so it is never left set after the
    // call returns.
    if (!clicked) return false;
    clicked = 0;
    UpdateAtlasCell();
    return true;
}

void cGameUIbutton::drawPicture(plat::gfx::Sprite* target) {
    // The picture is drawn unrotated, at the hit area's top-left, in full colour.
    sprite.SetTransform(hitRect.left, hitRect.top, 0.0f, false);
    sprite.Draw(target, nullptr, 0xFFFFFFFFu);
}

void cGameUIbutton::drawTooltip(gameD3Dfont* font) {
    // The tooltip shows only while the button is highlighted.
    if (!font || !highlighted || !hasTooltip) return;
    font->DrawText(tooltipX, tooltipY, kTooltipColour, tooltip.c_str(), 0, kShadowColour, 1.0f);
}

void cGameUIbutton::Render(plat::gfx::Sprite* target) {
    if (!visible) return;
    drawPicture(target);
}

void cGameUIbutton::RenderWithCaption(plat::gfx::Sprite* target, gameD3Dfont* captionFont,
                                      gameD3Dfont* tooltipFont) {
    if (!visible) return;
    drawPicture(target);
    if (captionFont && hasCaption) {
        // Disabled captions are grey with no effect; enabled ones are shadowed, and also raised
        // while highlighted. The alignment flags are ORed in.
        const std::uint32_t colour = enabled ? kCaptionColour : kDisabledCaptionColour;
        const std::uint32_t effect = !enabled ? 0 : highlighted ? (fontShadow | fontRaised) : fontShadow;
        captionFont->DrawText(captionX, captionY, colour, caption.c_str(), effect | captionFlags,
                              kShadowColour, 1.0f);
    }
    drawTooltip(tooltipFont);
}

void cGameUIbutton::RenderWithTooltip(plat::gfx::Sprite* target, gameD3Dfont* tooltipFont) {
    if (!visible) return;
    drawPicture(target);
    drawTooltip(tooltipFont);
}

void cGameUIbutton::Release() {
    // Only the sprite is released; state and texts stay for Restore.
    sprite.Release();
}

void cGameUIbutton::Restore() {
    // Gives the sprite its current state cell again.
    UpdateAtlasCell();
}
