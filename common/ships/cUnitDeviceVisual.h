// The visible model of one device standing on a ship (a boat, a searchlight, a rangefinder post, a
// steering wheel): placed at a frame of the hull, optionally turning, with crew figures at marked places.
#pragma once
#include <cfloat>
#include <cstdint>
#include <vector>

#include "common/ships/cUnitCrew.h"
#include "platform/dx/DxMath.h"

class gameModelLod;
class gameUnitMesh;
struct unitTechDevice;
namespace plat::gfx {
class Device;
}

class cUnitDeviceVisual {
  public:
    cUnitDeviceVisual() { reset(); }
    virtual ~cUnitDeviceVisual();
    // A copy takes every value and the crew slots, never the model, which has one owner.
    cUnitDeviceVisual(const cUnitDeviceVisual& other);
    cUnitDeviceVisual& operator=(const cUnitDeviceVisual& other);
    cUnitDeviceVisual(cUnitDeviceVisual&& other) noexcept;
    cUnitDeviceVisual& operator=(cUnitDeviceVisual&& other) noexcept;

    void reset();
    void create(plat::gfx::Device* device, const gameUnitMesh* shipModel, cUnitCrew& crew,
                const unitTechDevice& entry, std::int32_t indexInKind, std::int32_t catalogueId,
                std::int32_t paintVariant, std::int32_t nation);
    void createModel(plat::gfx::Device* device, cUnitCrew& crew, std::int32_t nation);
    void update(const plat::dx::Matrix& world);
    void render(plat::gfx::Device* device, int level, float squaredDistance, bool opaque, bool crewFlag,
                bool cleared);
    void renderShadow(plat::gfx::Device* device, int level, bool opaque, bool drawCrew, cUnitCrew* crew);
    void invalidate();
    void restore(plat::gfx::Device* device);
    void addHole(const plat::dx::Vector3& point, const plat::dx::Vector3& normal, float radius,
                 std::uint8_t holeKind);
    void release();
    // Former name of release, kept for the record's clearing.
    void releaseVisual() { release(); }

    // The placement frame's sub-type, the model class, crew places, their sub-type and post of a kind;
    // false for a kind that has no visual.
    static bool kindInfo(std::int32_t kind, std::uint8_t& frameSubType, std::uint8_t& modelClass,
                         std::int32_t& crewPlaces, std::uint8_t& crewSubType, std::uint8_t& post);

    float lodDistances[4];
    std::int32_t paintVariant = 0;
    plat::dx::Matrix localMatrix, inverseLocalMatrix;
    std::int32_t deviceKind = -1;
    std::int32_t indexInKind = 0;
    std::int32_t catalogueId = -1;
    std::vector<cUnitCrewSlot> crewSlots;
    std::int32_t crewCount = 0;
    float yaw = 0, roll = 0, pitch = 0;
    float bearing = 0;
    float shownCondition = 1.0f;
    float health = 0;
    float condition = 1.0f;
    std::uint8_t destroyed = 0;
    std::uint8_t unmanned = 0;
    std::uint8_t hidden = 0;
    plat::dx::Vector3 position{0, 0, 0};
    plat::dx::Vector3 worldPosition{0, 0, 0};
    gameModelLod* model = nullptr; // owned
    struct gameMeshFrame* roots[3] = {nullptr, nullptr, nullptr};
    struct gameMeshFrame* placementFrame = nullptr; // of the ship's model, not owned

  private:
    void copyValues(const cUnitDeviceVisual& o);
};
