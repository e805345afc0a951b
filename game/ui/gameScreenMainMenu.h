// The main menu: the menu buttons over the splash picture, the two language buttons, and the option area
// whose three tabs host the video, sound and effects windows.
#pragma once
#include <cstdint>
#include <vector>

#include "game/ui/cGameUIbutton.h"
#include "game/ui/cGameUIoptions.h"
#include "game/ui/gameScreenTemplate.h"

class gameScreenMainMenu : public gameScreenBase {
  public:
    // The menu buttons in the order of the button list.
    enum Entry {
        Disabled1,
        ScenarioList,
        BattleSetup,
        Library,
        Disabled3,
        Options,
        Exit,
        VideoTab,
        SoundTab,
        EffectsTab,
        kEntries
    };

    ~gameScreenMainMenu() override;

    void Create(plat::gfx::Device* device, plat::gfx::Sprite* sprite, gameD3Dfont* large, gameD3Dfont* medium,
                gameD3Dfont* small, std::uint32_t clearColour, std::int32_t width, std::int32_t height,
                const char* picture) override;
    void ReleaseDeviceObjects() override;
    void RestoreDeviceObjects(plat::gfx::Device* device, plat::gfx::Sprite* sprite, gameD3Dfont* large,
                              gameD3Dfont* medium, gameD3Dfont* small) override;
    void InvalidateDeviceObjects() override;
    void Resize(std::int32_t width, std::int32_t height) override;
    void Render(plat::gfx::Device* device) override;
    bool HandleInput(const plat::window::Message& msg, int* command, std::int32_t x, std::int32_t y,
                     std::int32_t wheel, std::uint8_t* overInterface, std::uint8_t* dragging) override;
    // Captions and tooltips again from the text table, after a language change.
    void RebuildTexts();

    // The centre of a menu button for a screen size.
    static void entryCentre(int entry, float width, float height, float& x, float& y);

    std::vector<cGameUIbutton*> buttonList;
    cGameUIbutton entries[kEntries];
    cGameUIbutton russian, english;
    cGameUIoptionVideo optionVideo;
    cGameUIoptionSound optionSound;
    cGameUIoptionEffects optionEffects;
    std::uint8_t optionAreaOpen = 0;

  private:
    void showTab(int tab);
    // Made anew around their places for the size (fresh), or moved there keeping what is chosen in them.
    void placeOptionWindows(float width, float height, bool fresh);
    void placeTooltip(cGameUIbutton& button, float centreX, float centreY);
    plat::gfx::Device* device = nullptr;
};
