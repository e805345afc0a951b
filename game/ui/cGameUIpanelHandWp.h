// The hand-weapon panel in the top-right corner: arcade mode on and off, the weapon choice with its
// stepping buttons, and the status line of the weapon and shell.
#pragma once
#include "game/ui/cGameUIpanels.h"

class cGameUIpanelHandWp : public cGameUIdefPanel {
  public:
    cGameUIpanelHandWp() = default;
    ~cGameUIpanelHandWp() override;

    void InvalidateD3Dobj() override;
    plat::HRESULT RestoreD3Dobj(plat::gfx::Device* device) override;
    void DeleteD3Dobj() override;
    void CreateAt(plat::gfx::Device* device, const int* x, const int* y) override;
    void SyncState() override;
    void RefreshButtons() override;
    void MoveTo(const int* x, const int* y) override;
    bool HandleMouse(const plat::window::Message& message, const int* x, const int* y,
                     std::uint8_t* over) override;
    void RenderText(plat::gfx::Sprite* sprite, gameD3Dfont* tooltipFont, gameD3Dfont* textFont) override;
    // The tooltip and the weapon's line again in the language shown now.
    void SetTexts();

    cGameUIbutton arcade, weaponChoice, nextShell, previousShell, previousWeapon, nextWeapon;
    int anchorX = 1024, anchorY = 0;

  private:
    cGameUIbutton* all[6] = {&arcade,        &weaponChoice,   &nextShell,
                             &previousShell, &previousWeapon, &nextWeapon};
    void showStepping(bool on);
};
