// The floating-origin shift of the whole battle.
#include "common/gunnery/battleOrigin.h"

#include <algorithm>

#include "common/engine/cGameCamera.h"
#include "common/gunnery/cShellsArray.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cEmtSystem.h"
#include "common/sea/cGameEnvironment.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/sound/dx_sound.h"

// Each horizontal axis is handled alone: beyond +9260 the shift is -9260, below -9260 it is +9260,
// and y never shifts. For example, an eye at x 9300 gets -9260 and ends at 40, while exactly 9260
// stays.
plat::dx::Vector3 originShiftFor(const plat::dx::Vector3& eye) {
    auto axis = [](float v) {
        if (v < -kOriginShiftStep) return kOriginShiftStep;
        if (v > kOriginShiftStep) return -kOriginShiftStep;
        return 0.0f;
    };
    return {axis(eye.x), 0.0f, axis(eye.z)};
}

plat::dx::Vector3 shiftBattleOrigin(int shipCount) {
    const plat::dx::Vector3 shift = originShiftFor(gameCamera.eye);
    if (shift.x == 0.0f && shift.z == 0.0f) return shift;
    // The map position follows the move: about 9e-6 degrees a metre.
    gameEnvironment.longitude += shift.x * 9e-6f;
    gameEnvironment.latitude += shift.z * 9e-6f;
    const float s[3] = {shift.x, shift.y, shift.z};
    // Clamping keeps a negative count or one above kMaxUnits from indexing past the ship array.
    for (int i = 0; i < std::clamp(shipCount, 0, kMaxUnits); ++i)
        gameUnits[i].shiftOrigin(s);
    emtSystem.shiftAll(shift);
    bbdParticles.Shift(shift);
    bbdFoam.Shift(shift);
    ShellSys.ShiftOrigin(shift);
    gameSound.sfx_ShiftAll(s);
    // The camera moves last; its eye was read at the start, before anything moved.
    gameCamera.Move(shift);
    return shift;
}
