// A ship's tactic: its order list and its place in its squadron.
#pragma once
#include <cstdint>
#include <vector>

struct unitOrder {
    std::int32_t kind = 0;
    float values[4] = {};
};

class cUnitTactic {
  public:
    void clearOrders() { orders.clear(); }

    std::vector<unitOrder> orders;
    std::uint8_t inSquad = 0;
    std::int32_t positionInSquad = -1;
};
