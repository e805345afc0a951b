// A ship's devices by kind, linked to its rooms by index, and the power plant they make up.
#pragma once
#include <cstdint>
#include <vector>

struct unitDevice {
    std::uint8_t kind = 0;
    std::int32_t emitter = -1; // emitter table index of its smoke or fire; -1 none
    float health = 1.0f;
    float damage = 0.0f;
};

class cUnitDevices {
  public:
    void release() { devices.clear(); }

    std::vector<unitDevice> devices;
};
