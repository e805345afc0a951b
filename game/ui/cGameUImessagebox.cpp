// The message box: its button layouts, the result codes of its buttons, and drawing.
#include "game/ui/cGameUImessagebox.h"

#include "common/core/uiTextTable.h"
#include "common/engine/gameD3Dfont.h"
#include "game/ui/screenText.h"
#include "platform/gfx/Sprite.h"

namespace {

constexpr int kUiTextures = 3;
constexpr char kPicture[] = "mpopup.tga";
// The buttons' row lies this far below the box's centre.
constexpr float kButtonRow = 88.0f;

// One laid-out button: its menu kind, its x from the box's centre and the UI text of its caption.
struct placedButton {
    int menuKind = 0;
    float dx = 0.0f;
    int textId = 0;
};

struct boxLayout {
    int kind;
    placedButton b252, b253, b254; // menu kind 0: hidden
};

constexpr boxLayout kLayouts[] = {
    {1, {4, -80.0f, 260}, {4, 80.0f, 261}, {}},
    {2, {}, {}, {7, 0.0f, 163}},
    {3, {5, -96.0f, 260}, {5, 0.0f, 261}, {5, 96.0f, 163}},
    {4, {7, 0.0f, 260}, {}, {}},
    {6, {4, -80.0f, 262}, {}, {4, 80.0f, 163}},
};

void layOut(cGameUIbutton& button, const placedButton& place, plat::gfx::Device* device, float x, float y) {
    if (!place.menuKind) {
        button.visible = 0;
        return;
    }
    const std::string caption = getUIText(place.textId);
    button.SetMenuCell(device, x + place.dx, y + kButtonRow, place.menuKind, caption.c_str(),
                       fontCentreX | fontCentreY);
    button.visible = 1;
    button.enabled = 1;
    // A box opened again starts without the look its buttons had when it closed.
    button.pressed = button.clicked = button.pointerInside = button.highlighted = 0;
    button.UpdateAtlasCell();
}

// Gives a message to one visible button: a click writes its code; otherwise reports whether the pointer
// is over it.
bool offer(cGameUIbutton& button, int code, const plat::window::Message& message, int x, int y,
           std::uint8_t* over, int* command) {
    if (button.HandleMouse(message, x, y, over)) {
        if (command) *command = code;
        return true;
    }
    return button.hitRect.contains(float(x), float(y));
}

} // namespace

cGameUImessagebox::~cGameUImessagebox() {
    Release();
}

void cGameUImessagebox::Create(plat::gfx::Device* device, float x, float y, const char* message, int boxKind,
                               int purposeCode) {
    boxRect = {x - kWidth / 2.0f, x + kWidth / 2.0f, y - kHeight / 2.0f, y + kHeight / 2.0f};
    purpose = std::uint8_t(purposeCode);
    textX = x;
    textY = y - 22.0f;
    text = message ? message : "";
    frame.Release();
    frame.SetTextureQuad(device, kPicture, kUiTextures);
    frame.SetAtlasQuad(boxRect.left, boxRect.right, boxRect.top, boxRect.bottom, 0.0f, kWidth, 0.0f, kHeight,
                       kWidth, kHeight);
    kind = std::uint8_t(boxKind);
    open = 1;
    for (const boxLayout& layout : kLayouts) {
        if (layout.kind != boxKind) continue;
        layOut(button252, layout.b252, device, x, y);
        layOut(button253, layout.b253, device, x, y);
        layOut(button254, layout.b254, device, x, y);
        return;
    }
    open = 0;
    purpose = 0;
}

bool cGameUImessagebox::HandleMouse(const plat::window::Message& message, int x, int y, std::uint8_t* over,
                                    int* command) {
    if (!open) return false;
    bool result = false;
    if (button252.visible) result = offer(button252, messageBoxResult252, message, x, y, over, command);
    if (button253.visible)
        result = offer(button253, messageBoxResult253, message, x, y, over, command) || result;
    if (button254.visible)
        result = offer(button254, messageBoxResult254, message, x, y, over, command) || result;
    if (!result) return false;
    // The hover look shows at once.
    for (cGameUIbutton* b : {&button252, &button253, &button254})
        if (b->visible) b->UpdateAtlasCell();
    return true;
}

void cGameUImessagebox::Render(plat::gfx::Device* device, gameD3Dfont* font, const void* unused,
                               plat::gfx::Sprite* sprite) {
    (void)unused;
    if (!open) return;
    frame.Render(device, true);
    if (font) {
        // Whoever set the text, long lines are broken between words to stay inside the frame.
        if (text != wrappedFrom || font != wrappedFont) {
            wrappedText = wrapLinesToWidth(font, text, kTextWidth);
            wrappedFrom = text;
            wrappedFont = font;
        }
        font->DrawText(textX, textY, kTextColour, wrappedText.c_str(), fontCentreX | fontCentreY, kShadowColour,
                       1.0f);
    }
    if (!sprite || plat::FAILED(sprite->Begin(plat::gfx::SPRITE_ALPHABLEND))) return;
    for (cGameUIbutton* b : {&button252, &button253, &button254})
        if (b->visible) b->RenderWithCaption(sprite, font, nullptr);
    sprite->End();
}

void cGameUImessagebox::Release() {
    open = 0;
    frame.Release();
    button252.Release();
    button253.Release();
    button254.Release();
}

void cGameUImessagebox::Invalidate() {
    frame.InvalidateD3Dobj();
}

void cGameUImessagebox::Restore(plat::gfx::Device* device) {
    frame.RestoreD3Dobj(device);
    button252.Restore();
    button253.Restore();
    button254.Restore();
}
