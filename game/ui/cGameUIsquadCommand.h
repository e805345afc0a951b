// The squadron command panel at the bottom of the battle screen: the shown squadron's ships in rows, a
// course dial, formations, turns, speed steps and target modes; each command becomes a squadron order.
#pragma once
#include <cstdint>
#include <string>

#include "game/ui/cGameUIbutton.h"
#include "game/ui/cGameUIgauges.h"

class gameD3Dfont;
class gameSquad;

// The interface is hidden (a battle key): the bottom panels draw and take nothing.
extern std::uint8_t interfaceHidden;

// Turns a formation code (1 .. 8, eight bearings 45 degrees apart, 1 ahead) by steps of 45 degrees. A
// bearing that ends astern (4, 5, 6) becomes its mirror ahead (8, 1, 2) and the result says the line must
// be reversed.
bool rotateFormation(std::int32_t& formation, std::int32_t steps);

class cGameUIsquadCommand {
  public:
    static constexpr int kRows = 12;
    static constexpr float kKnot = 0.5144445f;

    cGameUIsquadCommand() = default;
    ~cGameUIsquadCommand();
    cGameUIsquadCommand(const cGameUIsquadCommand&) = delete;
    cGameUIsquadCommand& operator=(const cGameUIsquadCommand&) = delete;

    void Create(plat::gfx::Device* device, const float* width, const float* height);
    void Layout(const float* width, const float* height);
    // The tooltips again from the text table of the language shown now.
    void SetTexts();
    void Update(const std::int32_t* side, const std::int32_t* squad, const float* step);
    bool OnClick(const plat::window::Message& message, const int* x, const int* y, std::uint8_t* over);
    void Render(plat::gfx::Device* device, plat::gfx::Sprite* sprite, gameD3Dfont* tooltipFont,
                gameD3Dfont* captionFont);
    void Invalidate();
    void Restore(plat::gfx::Device* device);
    void Release();

    // The squadron shown, or null.
    gameSquad* shownSquadRecord() const;
    // The rows in use: the members shown, at most kRows (the leader in the top row).
    int rowsUsed() const;

    float width = 0.0f, height = 0.0f;
    std::int32_t shownSide = -1, shownSquad = -1;
    std::uint8_t visible = 0;
    cGameUIcourseDial dial;

    struct row {
        cGameUIbutton formation, name, select, ahead, remove;
    };
    row rows[kRows];
    // Codes 1, 7, 3, 8, 2 in that order.
    static constexpr std::int32_t kFormationCodes[5] = {1, 7, 3, 8, 2};
    cGameUIbutton formations[5];
    // -179.4, -90, -45, +45, +90, +179.4 degrees.
    cGameUIbutton turns[6];
    cGameUIbutton speedDown, speedUp, orderedSpeed, orders;
    cGameUIbutton targetModes[5]; // modes 0 .. 4
    std::string speedText;
    float speedTextX = 0.0f, speedTextY = 0.0f;
    std::int32_t logBaseY = 0;

  private:
    void showFormation(std::int32_t code);
    void refreshOrders();
    void placeOrderLine(int shown);
    cGameUIbutton& formationButton(std::int32_t code);
    template <class F> void forEachButton(F f);
};
