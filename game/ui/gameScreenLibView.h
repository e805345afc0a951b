// The ship library: every ship type with a technical-data file and a model, or every weapon with a
// model, optionally of one nation, in a list at the left edge of the screen that the mouse and the keys
// scroll and choose in.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/ui/cGameUIlist.h"
#include "game/ui/gameScreenTemplate.h"

class gameScreenLibView : public gameScreenBase {
  public:
    struct item {
        std::string fileName;
        std::string displayName;
        std::uint8_t shipTypeId = 0;
        std::uint8_t nationId = 0;
    };

    ~gameScreenLibView() override;

    // Also fills the list with the ship types of every nation.
    void Create(plat::gfx::Device* device, plat::gfx::Sprite* sprite, gameD3Dfont* large, gameD3Dfont* medium,
                gameD3Dfont* small, std::uint32_t clearColour, std::int32_t width, std::int32_t height,
                const char* picture) override;
    void ReleaseDeviceObjects() override;
    void RestoreDeviceObjects(plat::gfx::Device* device, plat::gfx::Sprite* sprite, gameD3Dfont* large,
                              gameD3Dfont* medium, gameD3Dfont* small) override;
    void InvalidateDeviceObjects() override;
    // The list follows the window's height with its lines.
    void Resize(std::int32_t width, std::int32_t height) override;
    void Render(plat::gfx::Device* device) override;
    // The list's mouse (a click chooses an entry, the wheel and the scroll bar scroll) and Up and Down;
    // never finished: the application takes the way back.
    bool HandleInput(const plat::window::Message& msg, int* command, std::int32_t x, std::int32_t y,
                     std::int32_t wheel, std::uint8_t* overInterface, std::uint8_t* dragging) override;
    void RenderScreen(plat::gfx::Device* device, gameD3Dfont* font);

    // Rebuilds both arrays for the current list kind and nation filter.
    void BuildList();
    // Stores the kind (0 ships) and the filter (0 all nations), builds, and lists each entry of that kind
    // once; the number of lines.
    int FillList(std::uint8_t kind, std::uint8_t nation);

    std::uint8_t listKind = 0;
    std::uint8_t shipsShown = 0;
    std::uint8_t nationFilter = 1;
    std::vector<item> shipEntries;
    std::vector<std::uint32_t> weaponEntries;
    cGameUIlist list;
    std::int32_t selectedEntry = -1;

  private:
    void showFirstEntry();
    plat::gfx::Device* device = nullptr;
};
