// A ship's tactic: its order list, its place and station in its squadron, and how it manoeuvres
// to engage its target.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/dx/DxMath.h"

struct unitOrder {
    std::int32_t kind = 0;
    float finalCourse = 0.0f;  // rad
    std::int32_t argument = 0; // a ship index or an on/off value
    plat::dx::Vector3 point{0, 0, 0};
};

class cUnitTactic {
  public:
    static constexpr float kDefaultSpeed = 6.173333f; // 12 knots
    static constexpr float kDefaultInterval = 277.8f; // 1.5 cables
    static constexpr float kDropOutEfficiency = 0.6f; // below: out of formation
    static constexpr float kLeaveEfficiency = 0.4f;   // below: out of the squadron

    cUnitTactic() = default;
    virtual ~cUnitTactic() = default;

    void clearOrders() { orders.clear(); }
    // Drops a ship that can no longer keep up out of formation or out of its squadron.
    void checkSquadron(std::int32_t ship);
    void executeOrders(std::int32_t ship);
    // Holds the target near the beam at the preferred range.
    void engage(std::int32_t ship);

    std::vector<unitOrder> orders;
    std::uint8_t inSquad = 0; // keeps its station in formation
    // Out of formation by the player's word (the squadron panel's toggle or an order to her alone): the
    // squadron's check does not put her back, only the player does.
    std::uint8_t outByOrder = 0;
    std::int32_t formationKind = 0;
    float course = 0.0f;
    float speed = kDefaultSpeed;
    float interval = kDefaultInterval;
    float fifthValue = 0.0f;
    std::int32_t positionInSquad = -1;
};

// The turn of the engage manoeuvre (course steps of pi/16, signed; 0 none) for a target at a
// distance, a preferred range and the reference course minus the bearing to the target, rad.
float engageTurn(float dist, float range, float d);

// How well a ship can still keep up: the dryness of its hull times the power of its plant.
float unitEfficiency(std::int32_t ship);
