// One hit of a ray or segment test, and the growable list every hit test of the game fills.
#pragma once
#include <cstdint>

#include "platform/dx/DxMath.h"

// 64 bytes, copied as plain memory; a default record holds the "nothing hit yet" values.
struct hitRecord {
    float distance = 0;    // from the start of the test to the hit point
    uint8_t frameType = 9; // the nonuse frame type
    uint8_t meshKind = 0;
    uint8_t subType = 0;
    uint8_t compartmentKind = 19; // the generic compartment kind
    int32_t linkNumber = -1;
    plat::dx::Vector3 point;
    plat::dx::Vector3 normal; // face normal at the hit
    float cosine = 0;
    float armourThickness = 0; // millimetres
    uint8_t armourClass = 0;
    uint8_t mergedFlag = 0;
    uint8_t mergedGroup = 19;
    uint8_t leaving = 0; // the ray leaves the mesh's solid here: the back face of a plate it came through
    int32_t mergedNumber = -1;
    int32_t mountIndex = -1;
    int32_t visualIndex = -1;
    int32_t shipIndex = -1; // set by the gunnery
};
static_assert(sizeof(hitRecord) == 64);

class cHitList {
  public:
    static constexpr int kGrowStep = 128;

    explicit cHitList(int initialCapacity = 0);
    ~cHitList();
    cHitList(const cHitList&) = delete;
    cHitList& operator=(const cHitList&) = delete;

    // Frees the records; count and capacity 0.
    void clear();
    // Appends a copy; a null record is ignored. Grows by 128 when count + 1 reaches the capacity.
    void add(const hitRecord* record);
    void append(const cHitList& other);
    // Moves the last record into the gap; an index out of range does nothing.
    void remove(int index);

    hitRecord& operator[](int index) { return records[index]; }
    const hitRecord& operator[](int index) const { return records[index]; }

    hitRecord* records = nullptr;
    int count = 0;
    int capacity = 0;
    // A record of the list's own with the default values; the list operations leave it alone.
    hitRecord record;

  private:
    bool grow(int extra);
};
