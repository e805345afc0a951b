// Billboard systems: smoke, flames, flashes, spray, water columns, foam, debris and the unit-state view's
// markers as camera-facing, upright or flat quads. Each system starts, ages, moves, restarts and sorts its
// billboards and keeps their vertices ready for its draw step.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/base/Result.h"
#include "platform/base/Threads.h"
#include "platform/dx/DxMath.h"

namespace plat::gfx {
class Device;
class BaseTexture;
} // namespace plat::gfx

// One corner of a billboard as the effect reads it (96 bytes, the VertexBbd declaration).
struct bbdVertex {
    float position[3];  // corner x, y and a depth offset z
    float texCoord0[2]; // atlas cell corner
    float texCoord1[2]; // corner in the unit square
    float color0[4];    // upright flag, flat flag, foam flag, smoke flag
    float color1[4];    // light class (bbdLightClass), 0, rotation, alpha
    float normal0[3];   // size (half extents)
    float normal1[3];   // 0
    float position1[3]; // centre
};
static_assert(sizeof(bbdVertex) == 96);

// How a kind is lit, a value the effect picks its sunlight and fog by: 0 flames and flashes (their own
// light and a longer fog), 1 foam and wakes, 2 spray and columns, 3 hit marks, 4 smoke and the rest. In the
// vertices, so billboards of every kind in one texture go out in one draw.
float bbdLightClass(int kind);

// 64-byte aligned, so the state the update works on every step is one cache line of its own.
struct alignas(64) cBbdBillboard {
    // The template of a free slot: kind 0, mode 0, alpha 1, size 1 in the corners.
    cBbdBillboard();
    // Rewrites the corners from kind, mode, rotation and alpha.
    void BuildQuad();

    bbdVertex vertices[4];
    // What every update reads and writes of a billboard, in the line that follows the vertices.
    plat::dx::Vector3 position;
    plat::dx::Vector3 velocity;             // m/s
    plat::dx::Vector3 size;                 // half extents, m
    float rotation = 0;                     // radians
    float lifetime = 0, age = 0, alpha = 1; // s; age is negative while the start is delayed
    float p1 = 0;
    std::uint8_t flip = 0;
    std::uint8_t mode = 0; // 0 facing the camera, 1 upright, 2 flat on the water
    std::uint8_t kind = 0;
    std::uint8_t nextKind = 0;
    float p2 = 0;
    // Read by a few kinds only.
    float p3 = 0;
    plat::dx::Vector3 startSize; // half extents, m
    // Sprite sheet of kind 15.
    std::uint32_t columns = 0, rows = 0, frame = 0;
    float cellWidth = 0, cellHeight = 0, frameTimer = 0, frameTime = 0;
};

struct bbdSortEntry {
    std::uint32_t slot;
    double key; // squared distance from the eye
    std::uint32_t vertexBase;
};

class cBbdSystem {
  public:
    static constexpr int kKindSlots = 59;

    explicit cBbdSystem(std::uint32_t index);
    ~cBbdSystem();
    cBbdSystem(const cBbdSystem&) = delete;
    cBbdSystem& operator=(const cBbdSystem&) = delete;

    // A billboard in the first free slot (the arrays grow when there is none); its slot, or -1.
    int Add(const plat::dx::Vector3& position, const plat::dx::Vector3& velocity,
            const plat::dx::Vector3& parameters, std::uint8_t kind, float delay);
    // A static marker (kinds 45-54).
    void AddAt(const plat::dx::Vector3& position, float size, std::uint8_t kind);
    void Start(std::uint32_t slot, const plat::dx::Vector3& position, const plat::dx::Vector3& velocity,
               const plat::dx::Vector3& parameters, std::uint8_t kind, float delay);
    bool Grow(bool marker);
    void Clear();
    void ResetOne(std::uint32_t slot);
    void Shift(const plat::dx::Vector3& displacement);
    void Update(float step, const plat::dx::Vector3& wind, const plat::dx::Vector3& forward,
                const plat::dx::Vector3& eye);
    // Sorts what the last update left far to near and brings the vertices up to date, once per update; the
    // draw step calls it and sends what its pass draws.
    void SortForDraw();

    // Device side (cBbdSystemDevice.cpp).
    plat::HRESULT InitBbd(plat::gfx::Device* device, std::uint32_t capacity);
    void Render(plat::gfx::Device* device, bool foam, bool subheight);
    void ReleaseBuffers();
    int RestoreD3Dobj(plat::gfx::Device* device);
    int InvalidateD3Dobj();
    void Release();

    std::uint32_t index;
    plat::CriticalSection lock;
    cBbdBillboard templateBillboard;
    cBbdBillboard* billboards = nullptr;
    bbdSortEntry* sortList = nullptr;
    std::uint32_t capacity = 0;
    std::uint32_t sortCount = 0;
    int atlasTexture = -1;
    int* kindTextures = nullptr; // kKindSlots handles
    int vertexBuffer = -1;
    int indexBuffer = -1;
    std::uint32_t indexValues[6] = {0, 1, 2, 3, 0, 1};
    // Quads as triangle pairs in strip order, so a run of billboards drawn alike is one draw; -1 draws
    // them one by one.
    int quadIndexBuffer = -1;
    static constexpr std::uint32_t kQuadsPerDraw = 16384; // 65536 vertices: the reach of 16-bit indices
    std::uint8_t grown = 0;
    // The last update's list is not yet in drawing order.
    std::uint8_t sortPending = 0;
    plat::dx::Matrix orientation;
    std::uint32_t drawnCount = 0;
    std::int32_t activeCount = 0;

  private:
    void freeArrays();
    struct stepContext;
    // Frees a slot found free, or grows the arrays; -1 when neither is possible.
    int freeSlot(bool marker);
    // One kind's rule over dt seconds; false when the slot was reset or restarted.
    bool advance(std::uint32_t slot, float dt, const stepContext& c, int depth);
    // Restarts a slot as its next kind and spends the time left over after its end on the new billboard.
    void restart(std::uint32_t slot, std::uint8_t kind, const plat::dx::Vector3& parameters, float leftover,
                 const stepContext& c, int depth);
    // The draw step's list of what its pass draws, and their vertices in that order.
    struct drawItem {
        int texture;
        float depth;
    };
    std::vector<drawItem> drawItems;
    std::vector<bbdVertex> drawVertices;

    // No slot below this one is free; the search for a free slot starts here.
    std::uint32_t freeHint = 0;
    // One bit a slot, set while its kind is not 0: the update and the search for a free slot read these
    // words instead of striding through the slots (more than 500 bytes each).
    std::vector<std::uint64_t> liveSlots;
    void markLive(std::uint32_t slot);
    void sizeLiveSlots();
    // The first live slot at or after from, or capacity.
    std::uint32_t nextLive(std::uint32_t from) const;

    // The list far to near. The eye and the billboards move little between draws, so it starts from the
    // last draw's order, which leaves little to do.
    void sortFarToNear();
    // The slots in the last sort's order.
    std::vector<std::uint32_t> lastOrder;
    // By slot: its key in the update's list and the mark of the sort that last saw it (listed, then taken).
    std::vector<double> slotKeys;
    std::vector<std::uint32_t> slotMarks;
    std::uint32_t sortMark = 0;
    std::vector<bbdSortEntry> sortScratch;
};

// The sort order of the draw: -1 when x is farther than y (drawn first), 1 when nearer, else 0.
int compareBbdDistance(const bbdSortEntry& x, const bbdSortEntry& y);

// What the draw step reads of the frame. The application writes it before each pass (pass kind 1 is the
// reflection pass); the sea stores its "target_seaheight" texture's handle here when it creates its
// targets (a handle, so a texture the library has let go of is never read).
struct bbdFrameState {
    std::uint8_t passKind = 0;
    std::uint8_t unitStateView = 0;
    std::uint8_t wireframe = 0;
    int waterHeightTarget = -1; // libTex handle
};
extern bbdFrameState bbdFrame;

// The three systems: particles (0), foam patches on the water (1), the unit-state view's markers (2).
extern cBbdSystem bbdParticles;
extern cBbdSystem bbdFoam;
extern cBbdSystem bbdMarkers;
