// The ship control window at the bottom of the battle screen: the selected ship's fire and handling
// switches in rows, its engine telegraph, course dial, rudder scale and level bar. Every switch mirrors
// the ship record and writes straight back to it.
#pragma once
#include <cstdint>
#include <string>

#include "game/ui/cGameUIbutton.h"
#include "game/ui/cGameUIgauges.h"

class gameD3Dfont;

// The switches, in the order a click tries them.
enum unitSwitch : int {
    swAllFree,
    swPickTarget,
    swOwnTarget,
    swCentralFire,
    swGunsFree,
    swGunsAllowed,
    swShell3,
    swShell5,
    swShell6,
    swGunClass1,
    swGunClass2,
    swGunOther,
    swTorpedoesFree,
    swTorpedoesAllowed,
    swTubesBow,
    swTubesPort,
    swTubesStarboard,
    swTubesStern,
    swTorpedoSpeed,
    swTorpedoDepth,
    swTube1,
    swTube6 = swTube1 + 5,
    swThirdFree,
    swThirdSwitch,
    swCounterflooding,
    swJoinSquad,
    swCount
};
static_assert(swCount == 30);

class cGameUIunit {
  public:
    static constexpr int kMaxEngines = 4;

    cGameUIunit() = default;
    virtual ~cGameUIunit();
    cGameUIunit(const cGameUIunit&) = delete;
    cGameUIunit& operator=(const cGameUIunit&) = delete;

    void Create(plat::gfx::Device* device, const float* width, const float* height);
    void Layout(const float* width, const float* height);
    void SelectShip(const std::int32_t* ship, const float* step);
    void RefreshShip(const std::int32_t* ship);
    bool OnClick(const plat::window::Message& message, const int* x, const int* y, std::uint8_t* over);
    void Render(plat::gfx::Device* device, plat::gfx::Sprite* sprite, gameD3Dfont* tooltipFont);
    void Invalidate();
    void Restore(plat::gfx::Device* device);
    void Release();

    float width = 0.0f, height = 0.0f;
    std::int32_t shownShip = -1;
    std::uint8_t visible = 0;
    cGameUIbutton switches[swCount];
    cGameUIbutton spare; // stays hidden

    struct telegraphState {
        // The dial's engraved words are in the language shown: English on face, Russian on faceRu.
        cGameDXsprite face, faceRu, hub, orderNeedle, orderGrip;
        cGameDXsprite levers[kMaxEngines];
        float leverX[kMaxEngines] = {}, leverY[kMaxEngines] = {};
        std::string numbers[kMaxEngines];
        std::uint32_t numberColours[kMaxEngines] = {};
        std::uint32_t leverColours[kMaxEngines] = {};
        int engines = 0;
        std::string speedText;
        uiRect rect;
        float hubX = 0.0f, hubY = 0.0f;
        std::uint8_t shown = 0, pressed = 0, dragging = 0;
        int pressX = 0, pressY = 0;
    } telegraph;
    cGameUIcourseDial dial;
    cGameUIrudderGauge rudder;
    cGameUIlevelGauge level;
    std::int32_t logBaseY = 0;

  private:
    void refresh(std::int32_t ship, float step);
    void refreshSwitches();
    void updateTelegraph();
    bool telegraphMouse(const plat::window::Message& message, int x, int y, std::uint8_t* over);
    void setEngineOrderAt(int x, int y);
    void applySwitch(int k);
    void setTooltips(float tipY);
};
