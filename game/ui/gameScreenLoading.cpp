// The loading screen's picture and its two lines.
#include "game/ui/gameScreenLoading.h"

#include "common/engine/gameD3Dfont.h"
#include "game/ui/screenText.h"

#include <algorithm>

void gameScreenLoading::Create(plat::gfx::Device* device, plat::gfx::Sprite* newSprite, gameD3Dfont* large,
                               gameD3Dfont* medium, gameD3Dfont* small, std::uint32_t colour,
                               std::int32_t width, std::int32_t height, const char*) {
    gameScreenBase::Create(device, newSprite, large, medium, small, colour, width, height, "loading.tga");
}

void gameScreenLoading::Render(plat::gfx::Device* device) {
    RenderBegin(device);
    // The lines need the fonts, which the screen holds between its restore and its invalidation.
    if (fontSmall && fontMedium) {
        const std::vector<std::string> lines = titleLines();
        const float rowH = fontRowHeight(fontMedium);
        float y = kTop;
        for (const std::string& line : lines) {
            fontMedium->DrawText(kMargin, y, kTextColour, line.c_str(), 0, kShadowColour, 1.0f);
            y += rowH;
        }
        const std::string progressText = progressLine();
        if (!progressText.empty())
            fontMedium->DrawText(kMargin, std::max(y, kTop + rowH), kTextColour, progressText.c_str(), 0,
                                 kShadowColour, 1.0f);
    }
    RenderEnd(device);
}

float gameScreenLoading::bandBottom() const {
    // "loading.tga" is 1920 x 1200 with its brass rule 200 pixels down, drawn to cover the screen and
    // centred, so the rule moves with the screen's shape.
    const float W = float(screenRect.right - screenRect.left), H = float(screenRect.bottom - screenRect.top);
    const float scale = std::max(W / 1920.0f, H / 1200.0f);
    return 200.0f * scale - (1200.0f * scale - H) / 2.0f;
}

std::vector<std::string> gameScreenLoading::titleLines() {
    const std::string title = titleLine();
    const float width = float(screenRect.right - screenRect.left) - 2.0f * kMargin;
    const float rowH = fontRowHeight(fontMedium);
    // The description's rows and the progress row under them stay above the band's rule.
    const int rows = std::max(1, int((bandBottom() - 4.0f - kTop) / rowH) - 1);
    if (title == fittedFrom && width == fittedWidth && rows == fittedRows) return fitted;
    fittedFrom = title;
    fittedWidth = width;
    fittedRows = rows;
    fitted.clear();
    if (title.empty() || width <= 0.0f) return fitted;
    for (std::string& line : wrapToWidth(fontMedium, title, width))
        fitted.push_back(line.size() > 1 && line[0] == ' ' ? line.substr(1) : line);
    if (int(fitted.size()) <= rows) return fitted;
    // More than the band holds: the last row that fits ends in an ellipsis.
    fitted.resize(std::size_t(rows));
    std::string& last = fitted.back();
    while (!last.empty() && fontMedium->GetTextWidth((last + "...").c_str()) > width)
        last.pop_back();
    while (!last.empty() && last.back() == ' ')
        last.pop_back();
    last += "...";
    return fitted;
}

void gameScreenLoading::setTitleLine(const std::string& text) {
    std::lock_guard<std::mutex> guard(textLock);
    titleText = text;
}

void gameScreenLoading::setProgressLine(const std::string& text) {
    std::lock_guard<std::mutex> guard(textLock);
    progressText = text;
}

void gameScreenLoading::setProgress(float percent) {
    std::lock_guard<std::mutex> guard(textLock);
    progressValue = percent;
}

std::string gameScreenLoading::titleLine() const {
    std::lock_guard<std::mutex> guard(textLock);
    return titleText;
}

std::string gameScreenLoading::progressLine() const {
    std::lock_guard<std::mutex> guard(textLock);
    return progressText;
}

float gameScreenLoading::progress() const {
    std::lock_guard<std::mutex> guard(textLock);
    return progressValue;
}
