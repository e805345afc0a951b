// A framed box of text lines, one per row, with an optional selection, a hover line and a vertical scroll
// bar shown while there are more lines than rows. Lines are 8-bit (CP1251) texts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/engine/cGameDX2DbaseElement.h"
#include "game/ui/cGameUIscroll.h"
#include "game/ui/uiWidgetInput.h"

class gameD3Dfont;

namespace plat::gfx {
class Device;
class Sprite;
} // namespace plat::gfx

class cGameUIlist {
  public:
    static constexpr std::uint32_t kLineColour = 0xFFFFFF00u;
    static constexpr std::uint32_t kSelectedColour = 0xFFFFFFFFu;
    static constexpr std::uint32_t kHoverColour = 0xFFFFCC00u;
    static constexpr std::uint32_t kShadowColour = 0xFF101010u;
    // The frame's pieces are this far in from the box's edges; the lines are drawn that far in.
    static constexpr float kMargin = 10.0f;

    cGameUIlist() = default;
    virtual ~cGameUIlist() = default;
    cGameUIlist(const cGameUIlist&) = delete;
    cGameUIlist& operator=(const cGameUIlist&) = delete;

    void CreateAt(plat::gfx::Device* device, float x, float y, float width, float height, float rowHeight,
                  bool plain);
    void CreateInRect(plat::gfx::Device* device, float left, float right, float top, float bottom,
                      float rowHeight, bool plain);
    // Appends a line shortened with "..." to fit the width; it becomes the selected and last line.
    void AddLine(gameD3Dfont* font, const char* text);
    // Appends a text broken at "\r\n" and at blanks into lines that fit; scrolls to its end, selects line 0.
    void AddWrappedText(gameD3Dfont* font, const char* text);
    void Clear();
    void Select(int index);
    void SetLine(int index, const char* text);
    bool HitTest(int x, int y) const;
    // wheel: the wheel steps of a wheel message (positive away from the user).
    bool HandleMouse(const plat::window::Message& message, int x, int y, int wheel, std::uint8_t* over,
                     std::uint8_t* draggingFlag);
    plat::HRESULT Render(plat::gfx::Device* device, gameD3Dfont* font, plat::gfx::Sprite* sprite);
    void Release();
    void Invalidate();
    void Restore(plat::gfx::Device* device);

    cGameDXrect2D pieces[9];
    uiRect listArea;
    uiRect pieceRects[9];
    uiRect pieceCells[9];
    cGameUIscroll scroll;
    std::vector<std::string> lines;
    float rowHeight = 16.0f;
    std::int32_t visibleRows = 0;
    std::uint8_t plain = 0;
    std::int32_t selected = -1;
    std::int32_t lineCount = 0;
    std::int32_t hover = 0;
    std::int32_t firstVisible = -1;
    std::int32_t lastVisible = -1;

  private:
    void placePieces();
    // Shows the bar only with more lines than rows, ranging over the first lines that can lead.
    void syncScroll();
    void scrollToEnd();
    void scrollInto(int index);
    void appendWrapped(gameD3Dfont* font, const std::string& paragraph);
};
