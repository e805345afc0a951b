// Small numeric helpers shared by the battle code: the float check that keeps not-a-number and
// infinite values out of positions and matrices, vector normalisation and the sign of a value.
#pragma once
#include <source_location>

// Not-a-number becomes 0 and infinity the largest float of its sign, both reported with the place
// that asked; a subnormal value is reported too, and any non-zero value below 1e-40 in magnitude
// becomes 0. True when the value was left as it was.
bool sanitizeFloat(float& f, const std::source_location& where = std::source_location::current());
// Reports a value that is not a number, infinite or subnormal (the first of these that fails), and
// leaves it as it is; true when it passed.
bool checkFloat(const float* f);
// The same for each component of a vector of three.
bool sanitizeVec3(float v[3], const std::source_location& where = std::source_location::current());
// The unit vector in place; a zero (or non-finite) vector stays as it is and gives length 0.
float normalizeVec3(float v[3]);
// -1, 0 or 1.
float signOf(float value);
