// The scenario list: the prepared battles of the scenarios folder as short labels, the chosen one's
// description beside them, and start, back and make-default buttons.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/ships/cGameScenario.h"
#include "game/ui/cGameUIbutton.h"
#include "game/ui/cGameUIlist.h"
#include "game/ui/gameScreenTemplate.h"

class gameScreenScenList : public gameScreenBase {
  public:
    ~gameScreenScenList() override;

    void Create(plat::gfx::Device* device, plat::gfx::Sprite* sprite, gameD3Dfont* large, gameD3Dfont* medium,
                gameD3Dfont* small, std::uint32_t clearColour, std::int32_t width, std::int32_t height,
                const char* picture) override;
    void ReleaseDeviceObjects() override;
    void RestoreDeviceObjects(plat::gfx::Device* device, plat::gfx::Sprite* sprite, gameD3Dfont* large,
                              gameD3Dfont* medium, gameD3Dfont* small) override;
    void InvalidateDeviceObjects() override;
    void Resize(std::int32_t width, std::int32_t height) override;
    void Render(plat::gfx::Device* device) override;
    // True when the screen is finished: back, Esc, or a start whose load succeeded.
    bool HandleInput(const plat::window::Message& msg, int* command, std::int32_t x, std::int32_t y,
                     std::int32_t wheel, std::uint8_t* overInterface, std::uint8_t* dragging) override;

    // "(*)scn003#: 5 RUS >< 4 JAP": the default mark, the number, the header flag and the two sides.
    std::string scenarioLabel(int index) const;

    cGameUIbutton startButton, defaultButton, backButton, spareButton;
    std::vector<std::string> fileNames;
    std::vector<cGameScenario> scenarioRecords;
    // The list's read of each file was whole; a damaged file shows why instead of its partial text.
    std::vector<bool> readWhole;
    std::int32_t chosenScenario = 0;
    cGameUIlist scenarioList, descriptionList;
    float width = 0.0f, height = 0.0f, halfWidth = 0.0f, halfHeight = 0.0f;
    float captionX = 0.0f, captionY = 0.0f;
    float buttonsX = 0.0f, buttonsY = 0.0f;

  private:
    // The two lists placed for the stored size (keeping their lines), and the button row under them.
    void layOut();
    void placeButtons();
    void showDescription();
    void choose(int index);
    bool startChosen(int* command);
    plat::gfx::Device* device = nullptr;
};
