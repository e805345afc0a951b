// The ship records as the emitter table sees them: a ship's placement, view and draught by index.
#pragma once
#include "common/sea/cEmtSystem.h"

class unitEmitterSource : public emtShipSource {
  public:
    bool getShip(int shipIndex, emtShipState& out) const override;
};

// Points the emitter table at the ship records; the game and the unit viewer call it at start-up.
void bindShipsToEmitters();
