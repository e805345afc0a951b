// The icon panels along the top of the battle screen and the interface the application drives them
// through: the information-view panel (unit-state view and camera switches), the squadron navigation
// panel (selection stepping, markers, the bottom panel's choice) and the timing panel (game speed).
#pragma once
#include <cstdint>
#include <vector>

#include "common/engine/cD3Dobject.h"
#include "game/ui/cGameUIbutton.h"

class gameD3Dfont;

namespace plat::gfx {
class Device;
class Sprite;
} // namespace plat::gfx

class cGameUIdefPanel : public cD3Dobject {
  public:
    cGameUIdefPanel() = default;
    cGameUIdefPanel(const cGameUIdefPanel&) = delete;
    cGameUIdefPanel& operator=(const cGameUIdefPanel&) = delete;

    void InvalidateD3Dobj() override;
    plat::HRESULT RestoreD3Dobj(plat::gfx::Device* device) override;
    void DeleteD3Dobj() override;

    virtual void CreateAt(plat::gfx::Device* device, const int* x, const int* y) {
        (void)device, (void)x, (void)y;
    }
    virtual void Create(plat::gfx::Device* device, const float* width, const float* top) {
        (void)device, (void)width, (void)top;
    }
    virtual void SyncState() {}
    virtual void RefreshButtons();
    virtual void MoveTo(const int* x, const int* y) { (void)x, (void)y; }
    virtual void Layout(const float* width, const float* top) { (void)width, (void)top; }
    // True when the panel used the event: a click, or the mouse over one of its buttons.
    virtual bool HandleMouse(const plat::window::Message& message, const int* x, const int* y,
                             std::uint8_t* over) {
        (void)message, (void)x, (void)y, (void)over;
        return false;
    }
    virtual void RenderText(plat::gfx::Sprite* sprite, gameD3Dfont* tooltipFont, gameD3Dfont* textFont) {
        (void)sprite, (void)tooltipFont, (void)textFont;
    }
    virtual void Render(plat::gfx::Sprite* sprite, gameD3Dfont* tooltipFont) {
        (void)sprite, (void)tooltipFont;
    }

    // The derived panel's buttons; not owned.
    std::vector<cGameUIbutton*> buttons;
};

class cGameUIpanelInfoView : public cGameUIdefPanel {
  public:
    cGameUIpanelInfoView();

    void Create(plat::gfx::Device* device, const float* width, const float* top) override;
    void Render(plat::gfx::Sprite* sprite, gameD3Dfont* tooltipFont) override;
    // *requestedMode (set to -1 by the caller) receives the unit-state view mode to switch to, 0 for off;
    // *cameraSwitch (set to -1 by the caller) the camera switch clicked, 0 to 3 for F5 to F8, which the
    // caller throws as its key does.
    bool OnClick(const plat::window::Message& message, const int* x, const int* y, std::uint8_t* over,
                 int* requestedMode, const std::int32_t* selectedShip, int* cameraSwitch);
    // usable: a ship is selected, present and not sinking.
    void UpdateButtons(const bool* usable);
    // The tooltips again from the text table of the language shown now.
    void SetTexts();

    cGameUIbutton stateView;
    cGameUIbutton subModes[4];
    cGameUIbutton cameraSwitches[4]; // F5 .. F8
};

class cGameUIpanelSquadNav : public cGameUIdefPanel {
  public:
    cGameUIpanelSquadNav();

    void Create(plat::gfx::Device* device, const float* width, const float* top) override;
    void SyncState() override;
    void RefreshButtons() override;
    void Layout(const float* width, const float* top) override;
    void Render(plat::gfx::Sprite* sprite, gameD3Dfont* tooltipFont) override;
    // *step receives +1 (next), -1 (previous) or 0.
    bool OnClick(const plat::window::Message& message, const int* x, const int* y, std::uint8_t* over,
                 int* step);
    void SetTexts();

    cGameUIbutton previous, markers, noPanel, squadCommand, shipControl, next;

  private:
    void place(float width, float top);
};

class cGameUIpanelTiming : public cGameUIdefPanel {
  public:
    static constexpr float kSpeeds[6] = {0.0f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f};

    cGameUIpanelTiming();

    void Create(plat::gfx::Device* device, const float* width, const float* top) override;
    void SyncState() override;
    void Layout(const float* width, const float* top) override;
    bool HandleMouse(const plat::window::Message& message, const int* x, const int* y,
                     std::uint8_t* over) override;
    void Render(plat::gfx::Sprite* sprite, gameD3Dfont* tooltipFont) override;
    void SetTexts();

    cGameUIbutton speeds[6];

  private:
    void place(float width, float top);
};

// The live ships of the player's side: in use, present and afloat.
int countLiveOwnShips();
