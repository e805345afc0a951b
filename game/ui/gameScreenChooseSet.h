// The battle set-up: the ship classes of the data folder put into a player and an enemy column, the
// nations, distance, visibility and wind chosen, and the current scenario written from them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/ui/cGameUIbutton.h"
#include "game/ui/cGameUIlist.h"
#include "game/ui/cGameUImessagebox.h"
#include "game/ui/cGameUIslide.h"
#include "game/ui/gameScreenTemplate.h"

class gameScreenChooseSet : public gameScreenBase {
  public:
    static constexpr int kNationButtons = 15; // player nations 1..7, then enemy nations 0..7
    static constexpr int kFirstEnemyButton = 7;
    // The UI text of the question shown when a column is empty at the start.
    static constexpr int kEmptyColumnText = 330;

    gameScreenChooseSet();
    ~gameScreenChooseSet() override;

    void Create(plat::gfx::Device* device, plat::gfx::Sprite* sprite, gameD3Dfont* large, gameD3Dfont* medium,
                gameD3Dfont* small, std::uint32_t clearColour, std::int32_t width, std::int32_t height,
                const char* picture) override;
    void ReleaseDeviceObjects() override;
    void RestoreDeviceObjects(plat::gfx::Device* device, plat::gfx::Sprite* sprite, gameD3Dfont* large,
                              gameD3Dfont* medium, gameD3Dfont* small) override;
    void InvalidateDeviceObjects() override;
    void Resize(std::int32_t width, std::int32_t height) override;
    void Render(plat::gfx::Device* device) override;
    // True when the screen is finished: Esc, back, or a start that built the scenario.
    bool HandleInput(const plat::window::Message& msg, int* command, std::int32_t x, std::int32_t y,
                     std::int32_t wheel, std::uint8_t* overInterface, std::uint8_t* dragging) override;

    std::string shipTypeLabel(std::int32_t classIndex) const;
    void fillShipList(cGameUIlist& list, const std::vector<std::int32_t>& classes);
    static void sortShipTypes(std::vector<std::int32_t>& classes);
    void addToPlayer();
    void addToEnemy();
    void removeFromPlayer();
    void removeFromEnemy();
    // Writes the current scenario and the battle's weather from the two columns and the three values.
    void buildScenario();

    cGameUIbutton nationButtons[kNationButtons];
    cGameUIbutton addToPlayerButton, addToEnemyButton, removeFromPlayerButton, removeFromEnemyButton,
        clearPlayerButton, clearEnemyButton;
    cGameUIslide distanceSlider;
    float enemyDistance = 35.0f; // cables
    cGameUIslide visibilitySlider;
    float visibilityMiles = 7.5f;
    cGameUIslide windSlider;
    float windStrength = 2.0f;
    cGameUIbutton startButton, backButton;
    std::vector<std::int32_t> availableShips, playerShips, enemyShips;
    std::int32_t availableSel = -1, playerSel = -1, enemySel = -1;
    cGameUIlist playerList, enemyList, availableList;
    cGameUImessagebox messageBox;
    float width = 0.0f, height = 0.0f, halfWidth = 0.0f, halfHeight = 0.0f;
    float buttonsX = 0.0f, sliderBase = 0.0f;
    // The controls exist: the data folder had ship classes when the screen was made.
    bool laidOut = false;

  private:
    // Places every control for the stored size: a fresh screen's with its first states, otherwise each
    // keeping its lines, marks, values and whether it can be used.
    void layOut(bool fresh);
    // Start: the checks of a battle with ships on both sides, then the scenario; false when a check
    // opened the message box.
    bool start();
    void removeFrom(std::vector<std::int32_t>& ships, cGameUIlist& list, std::int32_t& sel,
                    cGameUIbutton& removeButton, cGameUIbutton& clearButton);
    void addTo(std::vector<std::int32_t>& ships, cGameUIlist& list, std::int32_t& sel,
               cGameUIbutton& removeButton, cGameUIbutton& clearButton);
    void openMessage(int textId);
    void forEachIconButton(void (*f)(cGameUIbutton&));
    plat::gfx::Device* device = nullptr;
};
