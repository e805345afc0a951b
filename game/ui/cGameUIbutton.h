// The one clickable control of the 2D interface: a picture cut from an atlas with five state cells, an
// optional caption and tooltip, driven by the window's mouse messages and reporting each click once.
#pragma once
#include <cstdint>
#include <string>

#include "common/engine/cGameDXsprite.h"
#include "game/ui/uiWidgetInput.h"

class gameD3Dfont;

namespace plat::gfx {
class Device;
class Sprite;
} // namespace plat::gfx

// The five state cells of a button, one under the other in the atlas.
enum : int {
    buttonCellNormal = 0,
    buttonCellDisabled = 1,
    buttonCellHighlighted = 2,
    buttonCellLit = 3,
    buttonCellLitHighlighted = 4,
};

class cGameUIbutton {
  public:
    static constexpr float kIconSize = 32.0f;
    static constexpr float kIconAtlasWidth = 1024.0f, kIconAtlasHeight = 512.0f;
    static constexpr float kMenuAtlasSize = 256.0f;
    static constexpr std::uint32_t kCaptionColour = 0xFFFFCC00u;
    static constexpr std::uint32_t kDisabledCaptionColour = 0xFF808080u;
    static constexpr std::uint32_t kTooltipColour = 0xFFFFFF00u;
    static constexpr std::uint32_t kShadowColour = 0xFF101010u;

    cGameUIbutton() = default;
    virtual ~cGameUIbutton();
    cGameUIbutton(const cGameUIbutton&) = delete;
    cGameUIbutton& operator=(const cGameUIbutton&) = delete;

    // An icon button from "mbuttons.tga" with its top-left corner at x, y; kinds 1 and 8 are toggles.
    void Create(plat::gfx::Device* device, float x, float y, float cellX, float cellY, int kind, bool enabled,
                bool visible, bool checked, const char* tooltip, float tooltipX, float tooltipY);
    void SetAtlasCell(plat::gfx::Device* device, float x, float y, float cellX, float cellY, int kind);
    // A menu button from "mbtnmenu.tga" centred on x, y, of menu kind 4 to 8.
    void SetMenuCell(plat::gfx::Device* device, float x, float y, int kind, const char* caption,
                     std::uint32_t captionFlags);
    void CreateMenuButton(plat::gfx::Device* device, float x, float y, int kind, const char* caption,
                          bool enabled, bool visible, const char* tooltip, float tooltipX, float tooltipY);

    void SetPosition(float x, float y);
    void SetCentre(float x, float y);
    void InsetHitRect(float dx, float dy);

    void SetChecked(bool checked);
    void SetEnabled(bool enabled);
    void SetVisible(bool visible);
    void SetEnabledVisible(bool enabled, bool visible);
    void SetState(bool enabled, bool visible, bool checked);
    void SetTooltip(const char* text, float x, float y);
    void SetTooltipPos(float x, float y);
    void SetCaption(const char* text);
    void SetTexts(const char* caption, const char* tooltip);

    // True exactly when a click completed during this call. Sets *over (when given) while the pointer is
    // over the enabled button; never clears it.
    bool HandleMouse(const plat::window::Message& message, int x, int y, std::uint8_t* over);

    // The sprite must be begun; nothing is drawn while the button is invisible.
    void Render(plat::gfx::Sprite* sprite);
    void RenderWithCaption(plat::gfx::Sprite* sprite, gameD3Dfont* captionFont, gameD3Dfont* tooltipFont);
    void RenderWithTooltip(plat::gfx::Sprite* sprite, gameD3Dfont* tooltipFont);

    void Release();
    void Restore();
    // Picks the state cell for the state bytes and gives it to the sprite.
    void UpdateAtlasCell();

    // The cell the state bytes choose now (the table of the five cells).
    int cellIndex() const;

    cGameDXsprite sprite;
    uiRect hitRect;
    std::uint8_t toggle = 0;
    std::string tooltip;
    std::string caption;
    std::uint32_t captionFlags = 0;
    float tooltipX = 0.0f, tooltipY = 0.0f;
    float captionX = 0.0f, captionY = 0.0f;
    std::uint8_t hasTooltip = 0;
    std::uint8_t hasCaption = 0;
    uiRect pictureRect;
    // Atlas cells in pixels, and as fractions of the atlas beside them.
    uiRect currentCell, currentCellFraction;
    uiRect cells[5], cellFractions[5];
    std::uint8_t visible = 0;
    std::uint8_t enabled = 0;
    std::uint8_t checked = 0;
    std::uint8_t pressed = 0;
    std::uint8_t clicked = 0;
    std::uint8_t pointerInside = 0;
    std::uint8_t highlighted = 0;
    std::uint8_t spare = 0;

  private:
    void drawPicture(plat::gfx::Sprite* sprite);
    void drawTooltip(gameD3Dfont* font);
    void placeCaption(float x, float y, float width, float height);
    void setCells(const uiRect& cell0, float step, float atlasWidth, float atlasHeight);
};
