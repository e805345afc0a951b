// The floating-origin shift: when the camera has gone more than 9260 m out on an axis, the whole
// battle (ships, emitters, particles and foam, shells, sounds and the camera) moves back by 9260 m on that
// axis, once.
#pragma once
#include "platform/dx/DxMath.h"

constexpr float kOriginShiftStep = 9260.0f; // m, five nautical miles

// The shift the eye asks for: +-9260 on x and z beyond +-9260, else 0.
plat::dx::Vector3 originShiftFor(const plat::dx::Vector3& eye);
// Applies the shift the camera's eye asks for to everything the battle keeps in world space, and
// returns it (zero when the eye is within bounds). shipCount limits the ship slots moved.
plat::dx::Vector3 shiftBattleOrigin(int shipCount);
