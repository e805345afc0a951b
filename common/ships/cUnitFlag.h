// One ensign or pennant of a ship, hanging from its mast.
#pragma once
#include <cstdint>

class cUnitFlag {
  public:
    void release() {}

    std::int32_t kind = 0;
};
