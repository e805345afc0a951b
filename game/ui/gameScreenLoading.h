// The loading screen: "loading.tga" with a title line and a progress line, shown while the scenario
// loading thread builds the battle. The thread writes the lines while the frame draws them.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "game/ui/gameScreenTemplate.h"

class gameScreenLoading : public gameScreenBase {
  public:
    // Always "loading.tga", whatever picture is passed.
    void Create(plat::gfx::Device* device, plat::gfx::Sprite* sprite, gameD3Dfont* large, gameD3Dfont* medium,
                gameD3Dfont* small, std::uint32_t clearColour, std::int32_t width, std::int32_t height,
                const char* picture) override;
    void Render(plat::gfx::Device* device) override;

    // Safe from any thread: the loader writes, the frame reads.
    void setTitleLine(const std::string& text);
    void setProgressLine(const std::string& text);
    void setProgress(float percent);
    std::string titleLine() const;
    std::string progressLine() const;
    float progress() const;

    static constexpr std::uint32_t kTextColour = 0xFFFFFF00u;
    static constexpr std::uint32_t kShadowColour = 0xFF101010u;

    // The description wrapped within the screen's width (less the margins), as many rows as the band above
    // the picture's rule holds with the progress row under them; kept while title and screen stay.
    std::vector<std::string> titleLines();
    // Where the picture's dark band ends on the screen.
    float bandBottom() const;
    static constexpr float kMargin = 50.0f, kTop = 25.0f;

  private:
    mutable std::mutex textLock;
    std::string fittedFrom;
    std::vector<std::string> fitted;
    float fittedWidth = 0.0f;
    int fittedRows = 0;
    float progressValue = 0.0f;
    std::string progressText; // drawn under the title's rows
    std::string titleText;    // drawn from 50, 25
};
