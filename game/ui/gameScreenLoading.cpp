// The loading screen's picture and its two lines.
#include "game/ui/gameScreenLoading.h"

#include "common/engine/gameD3Dfont.h"

void gameScreenLoading::Create(plat::gfx::Device* device, plat::gfx::Sprite* newSprite, gameD3Dfont* large,
                               gameD3Dfont* medium, gameD3Dfont* small, std::uint32_t colour,
                               std::int32_t width, std::int32_t height, const char*) {
    gameScreenBase::Create(device, newSprite, large, medium, small, colour, width, height, "loading.tga");
}

void gameScreenLoading::Render(plat::gfx::Device* device) {
    RenderBegin(device);
    // The lines need the fonts, which the screen holds between its restore and its invalidation.
    if (fontSmall && fontMedium) {
        const std::string title = fittedTitle(), progressText = progressLine();
        if (!title.empty())
            fontMedium->DrawText(50.0f, 25.0f, kTextColour, title.c_str(), 0, kShadowColour, 1.0f);
        if (!progressText.empty())
            fontMedium->DrawText(50.0f, 50.0f, kTextColour, progressText.c_str(), 0, kShadowColour, 1.0f);
    }
    RenderEnd(device);
}

std::string gameScreenLoading::fittedTitle() {
    const std::string title = titleLine();
    const float limit = float(screenRect.right - screenRect.left) - 100.0f;
    if (title == fittedFrom && limit == fittedWidth) return fitted;
    fittedFrom = title;
    fittedWidth = limit;
    fitted = title;
    if (limit <= 0.0f || fontMedium->GetTextWidth(title.c_str()) <= limit) return fitted;
    // A long description shows the sentences that fit; a first sentence too long for the screen is cut.
    for (std::size_t end = title.rfind(". "); end != std::string::npos && end > 0;
         end = title.rfind(". ", end - 1)) {
        const std::string head = title.substr(0, end + 1);
        if (fontMedium->GetTextWidth(head.c_str()) <= limit) return fitted = head;
    }
    char buffer[gameD3Dfont::kFitBuffer] = {};
    title.copy(buffer, sizeof buffer - 1);
    fontMedium->FitText(buffer, int(sizeof buffer), limit, 0);
    return fitted = buffer;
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
