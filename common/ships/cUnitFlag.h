// One ensign or command flag of a ship: a double-sided cloth grid at a control point of the hull, textured
// by nation and signal, blown by the wind, pulled by gravity and dragged by the ship's own motion.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dx/DxMath.h"

namespace plat::gfx {
class Device;
}
struct gameMeshFrame;

// The flag's vertex: position, normal, texture coordinates (the VertexPNT layout, 32 bytes).
struct flagVertex {
    float position[3];
    float normal[3];
    float tex[2];
};
static_assert(sizeof(flagVertex) == 32);

class cUnitFlag {
  public:
    // A flag larger than this would not fit its grid into 16-bit indices; model scales are capped to it.
    static constexpr float kMaxSize = 20.0f;
    // The longest step the cloth takes in one piece, s: a longer step would throw the cloth further than
    // one relaxation pass can pull it back.
    static constexpr float kLongestStep = 0.05f;

    cUnitFlag() = default;
    virtual ~cUnitFlag() = default;
    // One owner of the arrays and device resources: moving hands them over, copying is not allowed (two
    // owners would release them twice).
    cUnitFlag(cUnitFlag&& other) noexcept;
    cUnitFlag& operator=(cUnitFlag&& other) noexcept;
    cUnitFlag(const cUnitFlag&) = delete;
    cUnitFlag& operator=(const cUnitFlag&) = delete;

    // Chooses the texture for the kind and builds the grid; kind 0 changes nothing.
    void Create(plat::gfx::Device* device, const std::uint8_t* kind, const std::uint8_t* countryCode);
    // Loads the kind's texture, lowering the kind until one loads; false when it is or becomes 0.
    bool chooseTexture(plat::gfx::Device* device, std::uint8_t* kind, const std::uint8_t* countryCode);
    // The cloth grid for the present size, with its rest lengths and buffers; false when it cannot be built.
    bool buildGrid(plat::gfx::Device* device);
    // Rest lengths and their bands from the grid as it lies (rows, columns and vertices set).
    void measureRestLengths();
    void setLocalPosition(const float position[3]);
    void setWorldMatrix(const plat::dx::Matrix& shipMatrix);
    // One cloth step for the wind (world, m/s), the game step (s) and the game speed.
    void simulate(const float wind[3], const float* step, const float* speed);
    // Inside the flags' effect, begun by the ship's drawing.
    void Render(plat::gfx::Device* device);
    void InvalidateDeviceObjects();
    void RestoreDeviceObjects(plat::gfx::Device* device);
    void Release();

    // The texture file of a kind and country: "flag" + two digits + the kind's letter + ".dds".
    static std::string textureName(std::uint8_t kind, std::uint8_t countryCode);
    // Grid columns and rows for a size: both odd, 13 x 9 at size 1.
    static void gridSize(float size, std::int32_t& columns, std::int32_t& rows);

    std::int32_t vertexBuffer = -1;
    std::int32_t indexBuffer = -1;
    std::int32_t faceCount = 0;
    std::vector<std::uint16_t> indices;
    plat::dx::Matrix localMatrix, inverseLocalMatrix, worldMatrix, inverseWorldMatrix;
    std::vector<flagVertex> vertices; // the front side, then the back side
    std::int32_t vertexCount = 0;
    std::int32_t halfCount = 0;
    std::uint8_t uploadPending = 0;
    std::int32_t rows = 5, rows1 = 4, rows2 = 3;
    std::int32_t columns = 7, columns1 = 6, columns2 = 5;
    float vertical = 0, verticalLow = 0, verticalHigh = 0;
    float horizontal = 0, horizontalLow = 0, horizontalHigh = 0;
    float diagonalLong = 0, diagonalShort = 0, diagonalLowSq = 0, diagonalHighSq = 0;
    float twoRows = 0, twoRowsLowSq = 0;
    float twoColumns = 0, twoColumnsLowSq = 0;
    float longDiagonal = 0, longDiagonalLowSq = 0;
    std::uint8_t kind = 9;
    float size = 0.0f;
    float gravityFactor = 0.0f;
    float pitch = 0.0f, yaw = 0.0f, roll = 0.0f;
    plat::dx::Vector3 localPosition{0, 0, 0};
    plat::dx::Vector3 previousWorldPoint{0, 0, 0};
    plat::dx::Vector3 worldPoint{0, 0, 0};
    std::uint8_t placed = 0; // the previous world point is set
    std::int32_t gridMesh = -1;
    std::int32_t texture = -1;
    gameMeshFrame* frame = nullptr; // not owned

  private:
    void releaseBuffers();
    void createBuffers(plat::gfx::Device* device);
    void releaseGrid();
};
