// The ship records as the emitter table sees them.
#include "common/ships/unitEmitterSource.h"

#include "common/ships/cGameOneUnitData.h"

bool unitEmitterSource::getShip(int shipIndex, emtShipState& out) const {
    // Out-of-range indices, inactive slots and ships without a model give false and leave out as
    // it was.
    if (shipIndex < 0 || shipIndex >= kMaxUnits) return false;
    const cGameOneUnitData& u = gameUnits[shipIndex];
    if (!u.active || !u.model) return false;
    out.world = u.worldMatrix;
    out.inView = u.inView != 0;
    out.modelLod = u.model->lod;
    out.draught = u.physics.draught;
    return true;
}

void bindShipsToEmitters() {
    // A function-local static: the pointer given to emtSystem stays valid for the rest of the
    // program, and repeated calls reuse the one object.
    static const unitEmitterSource source;
    emtSystem.shipSource = &source;
}
