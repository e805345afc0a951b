// Lists: the nine-piece frame, rows and their scrolling, shortening and wrapping of texts to the width,
// the mouse and the wheel, and drawing.
#include "game/ui/cGameUIlist.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/engine/gameD3Dfont.h"
#include "game/ui/screenText.h"

namespace {

// Passed as the last argument to every frame piece's quad setup.
constexpr int kUiTextures = 3;
constexpr char kAtlas[] = "mbuttons.tga";
constexpr float kAtlasWidth = 1024.0f, kAtlasHeight = 512.0f;
// The frame square of the atlas, cut into 16 x 16 windows 0, 8 or 16 pixels in from its corner.
constexpr float kFrameCellX = 128.0f, kFrameCellY = 384.0f;
// Corner pieces are this size; edge and middle pieces stretch between them.
constexpr float kPiece = 16.0f;
constexpr char kEllipsis[] = "...";

float widthOf(gameD3Dfont* font, const std::string& text) {
    // Without a font a text has width 0, so nothing gets shortened.
    return font ? font->GetTextWidth(text.c_str()) : 0.0f;
}

} // namespace

void cGameUIlist::CreateAt(plat::gfx::Device* device, float x, float y, float width, float height,
                           float rowHeightValue, bool plainList) {
    CreateInRect(device, x, x + width, y, y + height, rowHeightValue, plainList);
}

void cGameUIlist::CreateInRect(plat::gfx::Device* device, float l, float r, float t, float b,
                               float rowHeightValue, bool plainList) {
    plain = plainList ? 1 : 0;
    // A row must have a height to count rows by.
    rowHeight = rowHeightValue >= 1.0f ? rowHeightValue : 16.0f;
    // The inner height is at least one row. visibleRows counts the whole rows that fit: an inner
    // height of 90 with rows of 16 drops the remainder 10 and gives 5.
    const float h = std::max(b - t, rowHeight + 2.0f * kMargin) - 2.0f * kMargin;
    visibleRows = std::int32_t(std::trunc((h - std::fmod(h, rowHeight)) / rowHeight));
    // These column and row edges cut the box into 16 px corners, edges stretched along one side,
    // and a middle stretched both ways; piece i is row * 3 + column.
    const float xs[4] = {l, l + kPiece, r - kPiece, r};
    const float ys[4] = {t, t + kPiece, b - kPiece, b};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const int i = row * 3 + col;
            pieceRects[i] = {xs[col], xs[col + 1], ys[row], ys[row + 1]};
            const float cx = kFrameCellX + 8.0f * float(col), cy = kFrameCellY + 8.0f * float(row);
            pieceCells[i] = {cx, cx + kPiece, cy, cy + kPiece};
            // Each piece is released first, so making the list again replaces its quads.
            pieces[i].Release();
            pieces[i].SetTextureQuad(device, kAtlas, kUiTextures);
        }
    placePieces();
    // A list made again in another box keeps its lines, shown from the same first line as far as the new
    // number of rows allows.
    if (lineCount > 0) {
        // The max with 0 keeps the upper bound at or above the lower one when there are fewer
        // lines than rows, as std::clamp requires.
        firstVisible = std::clamp(firstVisible, 0, std::max(0, lineCount - visibleRows));
        lastVisible = std::min(firstVisible + visibleRows - 1, lineCount - 1);
    }
    // Puts the scroll bar on the right edge; syncScroll then sets its range and value whenever it
    // is shown.
    scroll.Create(device, r, r, t, b, 0.0f, 100.0f, 50.0f);
    syncScroll();
    // Text is laid out inside the frame, kMargin in from each side; AddLine and AddWrappedText
    // measure widths against this area.
    listArea = {l + kMargin, r - kMargin, t + kMargin, b - kMargin};
}

void cGameUIlist::placePieces() {
    for (int i = 0; i < 9; ++i) {
        const uiRect& s = pieceRects[i];
        const uiRect& c = pieceCells[i];
        pieces[i].SetAtlasQuad(s.left, s.right, s.top, s.bottom, c.left, c.right, c.top, c.bottom,
                               kAtlasWidth, kAtlasHeight);
    }
}

void cGameUIlist::syncScroll() {
    scroll.enabled = 1;
    // The bar shows only when lines outnumber rows, and its value is the first visible line. For
    // 20 lines in 5 rows, the range is 0 .. 15 and a page is 2.
    scroll.visible = visibleRows < lineCount ? 1 : 0;
    if (scroll.visible) {
        scroll.minimum = 0.0f;
        scroll.maximum = float(lineCount - visibleRows);
        scroll.value = float(firstVisible);
        // A page is the rows less three kept in view; a list of three rows or fewer still pages by one.
        scroll.pageStep = float(std::max(visibleRows - 3, 1));
    }
    scroll.Update();
}

void cGameUIlist::scrollToEnd() {
    lineCount = std::int32_t(lines.size());
    firstVisible = std::max(0, lineCount - visibleRows);
    lastVisible = lineCount - 1;
}

void cGameUIlist::AddLine(gameD3Dfont* font, const char* text) {
    std::string line = text ? text : "";
    const float width = listArea.width();
    // A line that is too wide loses one character at a time, with "..." appended, until it fits. A
    // stem worn down to nothing leaves "..." alone, whether it fits or not.
    if (font && widthOf(font, line) > width) {
        std::string stem = line;
        do {
            stem.pop_back();
            line = stem + kEllipsis;
        } while (!stem.empty() && widthOf(font, line) > width);
    }
    lines.push_back(std::move(line));
    scrollToEnd();
    // The new line becomes the selection.
    selected = lineCount - 1;
    syncScroll();
}

void cGameUIlist::appendWrapped(gameD3Dfont* font, const std::string& paragraph) {
    // Widths are measured against the text area, margins excluded.
    for (std::string& line : wrapToWidth(font, paragraph, listArea.width()))
        lines.push_back(std::move(line));
}

void cGameUIlist::AddWrappedText(gameD3Dfont* font, const char* text) {
    const std::string all = text ? text : "";
    std::size_t start = 0;
    while (true) {
        // Splits on "\r\n" and wraps each piece on its own; a text ending in "\r\n" also passes a
        // final, empty piece.
        const std::size_t end = all.find("\r\n", start);
        appendWrapped(font, all.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    scrollToEnd();
    // Unlike AddLine, this shows the end but selects the first line.
    selected = 0;
    syncScroll();
}

void cGameUIlist::Clear() {
    lines.clear();
    lineCount = 0;
    // -1 stands for no selection and no visible line.
    selected = firstVisible = lastVisible = -1;
    syncScroll();
}

void cGameUIlist::scrollInto(int index) {
    // Scrolls as little as possible. With 5 rows showing 0 .. 4, index 7 shows 3 .. 7; with 3 .. 7
    // showing, index 1 shows 1 .. 5.
    if (index < firstVisible) {
        firstVisible = index;
        lastVisible = std::min(firstVisible + visibleRows - 1, lineCount - 1);
    } else if (index > lastVisible) {
        lastVisible = index;
        firstVisible = std::max(0, index - visibleRows + 1);
    }
    // The bar is moved only while it is shown.
    if (scroll.visible) {
        scroll.value = float(firstVisible);
        scroll.Update();
    }
}

void cGameUIlist::Select(int index) {
    if (lineCount <= 0) {
        selected = -1;
        return;
    }
    // An out-of-range index is clamped to the first or last line, then brought into view.
    selected = std::clamp(index, 0, lineCount - 1);
    scrollInto(selected);
}

void cGameUIlist::SetLine(int index, const char* text) {
    // Out-of-range indexes are ignored, and a new text is not shortened to the width.
    if (index < 0 || index >= lineCount) return;
    lines[std::size_t(index)] = text ? text : "";
}

bool cGameUIlist::HitTest(int x, int y) const {
    return listArea.contains(float(x), float(y));
}

bool cGameUIlist::HandleMouse(const plat::window::Message& message, int x, int y, int wheel,
                              std::uint8_t* over, std::uint8_t* draggingFlag) {
    const float px = float(x), py = float(y);
    if (listArea.contains(px, py)) {
        uiSetFlag(over);
        const float down = py - listArea.top;
        // Finds the row under the pointer: with rows of 16, 40 px below the area's top is 2 rows
        // down. The row is clamped to the visible ones, giving -1 for an empty list, whose
        // lastVisible is -1.
        const int rowsDown = int(std::trunc((down - std::fmod(down, rowHeight)) / rowHeight));
        const int row = std::min(std::max(firstVisible + rowsDown, firstVisible), lastVisible);
        switch (uiMouseEventOf(message)) {
        case uiMouseEvent::Press:
            hover = row;
            // A press on an empty list selects nothing but still counts as used.
            if (row < 0) return true;
            selected = std::min(row, lineCount - 1);
            scrollInto(selected);
            return true;
        case uiMouseEvent::Wheel:
            if (wheel < 0) {
                lastVisible = std::min(lastVisible - wheel, lineCount - 1);
                firstVisible = lastVisible - visibleRows + 1;
                hover = lastVisible;
            } else {
                firstVisible = std::max(firstVisible - wheel, 0);
                lastVisible = firstVisible + visibleRows - 1;
                hover = firstVisible;
            }
            firstVisible = std::max(firstVisible, 0);
            lastVisible = std::min(lastVisible, lineCount - 1);
            scroll.value = float(firstVisible);
            scroll.Update();
            return true;
        default:
            // Any other message over the rows just moves the hover; every message inside the area
            // counts as used.
            hover = row;
            return true;
        }
    }
    // Outside the text area, the scroll bar gets the message and the hover is cleared.
    const bool used = scroll.HandleMouse(message, x, y, over, draggingFlag);
    hover = -1;
    if (!used) return false;
    // The bar's value, truncated, becomes the first visible line.
    firstVisible = int(std::trunc(scroll.value));
    lastVisible = firstVisible + visibleRows - 1;
    return true;
}

plat::HRESULT cGameUIlist::Render(plat::gfx::Device* device, gameD3Dfont* font, plat::gfx::Sprite* sprite) {
    // Draws the frame first, then the visible rows' text over it, then the scroll bar.
    for (cGameDXrect2D& piece : pieces)
        piece.Render(device, true);
    if (font && lineCount > 0) {
        const int from = std::max(firstVisible, 0), to = std::min(lastVisible, lineCount - 1);
        for (int i = from; i <= to; ++i) {
            std::uint32_t colour = kLineColour;
            // The selection's colour wins over the hover's; a plain list draws every line in one
            // colour.
            if (!plain && i == selected)
                colour = kSelectedColour;
            else if (!plain && i == hover)
                colour = kHoverColour;
            font->DrawText(listArea.left, listArea.top + float(i - firstVisible) * rowHeight, colour,
                           lines[std::size_t(i)].c_str(), 0, kShadowColour, 1.0f);
        }
    }
    // Without a sprite, the bar is not drawn.
    if (sprite && scroll.visible) return scroll.Render(device, sprite);
    return plat::S_OK;
}

void cGameUIlist::Release() {
    for (cGameDXrect2D& piece : pieces)
        piece.Release();
    scroll.Release();
}

void cGameUIlist::Invalidate() {
    for (cGameDXrect2D& piece : pieces)
        piece.InvalidateD3Dobj();
    scroll.Invalidate();
}

void cGameUIlist::Restore(plat::gfx::Device* device) {
    for (cGameDXrect2D& piece : pieces)
        piece.RestoreD3Dobj(device);
    // After restoring, the frame pieces get their geometry again.
    placePieces();
    scroll.Restore(device);
}
