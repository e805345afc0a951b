// Whether a matrix, or a falling part's state, holds numbers only: the damage update takes away a part
// whose fall step went bad instead of moving it.
#pragma once
#include "common/ships/cUnitDevices.h"
#include "platform/dx/DxMath.h"

bool finite(const plat::dx::Matrix& m);
bool finite(const unitFallingPart& p);
