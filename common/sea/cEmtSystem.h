// The emitter table: fires, funnel smoke, bow waves, wake foam, sinking-ship bubbles and the ballistic
// fragments of explosions, each starting billboards in the particle or foam system as it goes.
#pragma once
#include <cstdint>

#include "platform/dx/DxMath.h"

// What an emitter reads of its owner ship, copied out of the ship record for one update.
struct emtShipState {
    plat::dx::Matrix world; // ship space to world space
    bool inView = false;
    int modelLod = 1;  // 1, 2 or 3
    float draught = 0; // m, from the physics record
};

// The emitters' narrow view of the ships. The ship library implements it over its ship records and
// installs it with cEmtSystem::shipSource at start-up, so this library does not depend on the ships.
class emtShipSource {
  public:
    virtual ~emtShipSource() = default;
    // False when the index names no live ship or the ship has no model.
    virtual bool getShip(int shipIndex, emtShipState& out) const = 0;
};

struct cEmitter {
    std::uint8_t kind = 0; // 0 free, 1-10
    std::uint8_t subKind = 0;
    float timer = 0; // s since the last emission
    float value = 0; // remaining seconds (kinds 1, 6-8) or a lifetime factor
    float startValue = 0;
    float strength = 0;
    float speed = 0;       // |direction| when added
    std::uint32_t tag = 0; // the caller's, unused here
    std::int32_t ownerShip = -1, secondOwner = -1, thirdOwner = -1;
    std::int32_t billboardSlot = -1;
    std::int32_t emissionCounter = 0;
    plat::dx::Vector3 position; // ship space for kinds 1-5, 9, 10; world space for 6-8
    plat::dx::Vector3 previousPoint;
    plat::dx::Vector3 direction;
    plat::dx::Vector3 unitDirection;
};

class cEmtSystem {
  public:
    static constexpr int kEmitters = 2048;

    cEmtSystem();
    virtual ~cEmtSystem() = default;

    // An index 0..2047; -1 when refused (weak, full table, or merged into a burning fire), -2 for a
    // fragment outside the view.
    int addEmitter(const int& ownerShip, const std::uint8_t& kind, const float& strength,
                   const plat::dx::Vector3& position, const plat::dx::Vector3& direction, const float& value,
                   const std::uint8_t& subKind, const int& secondOwner, const int& thirdOwner,
                   const std::uint32_t& tag);
    void removeEmitter(int index);
    // Every emitter of a ship; its owner calls this when the ship record is cleared or the ship has sunk,
    // so that no emitter outlives the record it reads.
    void removeShipEmitters(int ownerShip);
    void clear();
    void setEmitter(int index, const plat::dx::Vector3* position, const plat::dx::Vector3* direction,
                    const float* strength, const float* value, const std::uint32_t* tag);
    void setPosition(int index, const plat::dx::Vector3& point, bool usePoint,
                     const plat::dx::Vector3& alternative);
    void shiftAll(const plat::dx::Vector3& displacement);
    void update(float step);

    cEmitter emitters[kEmitters];

    // Bound at start-up: the ships (see emtShipSource) and the sea's height query (cSeaPlane::HeightAt).
    // Without a ship source ship-bound emitters emit nothing; without the sea the surface is at 0.
    const emtShipSource* shipSource = nullptr;
    float (*seaHeightAt)(float x, float z) = nullptr;

  private:
    void freeRecord(cEmitter& e);
    void updateTrail(cEmitter& e, float dt, float waveHeight);
    void updateWake(cEmitter& e, float dt);
    void updateBallistic(cEmitter& e, float dt, float waveHeight);
    void endBallistic(cEmitter& e);
    void updateSinking(cEmitter& e, float dt);
    float surfaceAt(float x, float z) const;
};

extern cEmtSystem emtSystem;
