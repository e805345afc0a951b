// The hit list: growth in steps of 128 records, constant-time removal.
#include "common/engine/cHitList.h"

#include <cstring>
#include <new>

cHitList::cHitList(int initialCapacity) {
    if (initialCapacity > 0) {
        records = new (std::nothrow) hitRecord[size_t(initialCapacity)];
        if (records) {
            std::memset(static_cast<void*>(records), 0, sizeof(hitRecord) * size_t(initialCapacity));
            capacity = initialCapacity;
        }
    }
}

cHitList::~cHitList() {
    delete[] records;
}

void cHitList::clear() {
    delete[] records;
    records = nullptr;
    count = capacity = 0;
}

// An allocation failure leaves the list as it was.
bool cHitList::grow(int extra) {
    auto* bigger = new (std::nothrow) hitRecord[size_t(capacity) + size_t(extra)];
    if (!bigger) return false;
    std::memset(static_cast<void*>(bigger + capacity), 0, sizeof(hitRecord) * size_t(extra));
    if (count) std::memcpy(static_cast<void*>(bigger), records, sizeof(hitRecord) * size_t(count));
    delete[] records;
    records = bigger;
    capacity += extra;
    return true;
}

void cHitList::add(const hitRecord* r) {
    if (!r) return;
    // A record of this very list stays valid across the growth.
    hitRecord copy = *r;
    if (count + 1 >= capacity && !grow(kGrowStep)) return;
    records[count++] = copy;
}

void cHitList::append(const cHitList& other) {
    int otherCount = other.count;
    if (otherCount <= 0) return;
    if (count + otherCount >= capacity) {
        int n = kGrowStep;
        while (count + otherCount >= capacity + n)
            n += kGrowStep;
        if (!grow(n)) return;
    }
    // other.records is read after the growth, so appending a list to itself copies from the new array.
    std::memcpy(static_cast<void*>(records + count), other.records, sizeof(hitRecord) * size_t(otherCount));
    count += otherCount;
}

void cHitList::remove(int index) {
    if (index < 0 || index >= count) return;
    if (index != count - 1) records[index] = records[count - 1];
    --count;
}
