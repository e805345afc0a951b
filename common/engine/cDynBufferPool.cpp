// Dynamic buffer pools: claim under a lock, fills that hold the entry's busy flag while they copy.
#include "common/engine/cDynBufferPool.h"

#include <cstring>
#include <type_traits>

#include "platform/base/Clock.h"
#include "platform/gfx/Buffers.h"
#include "platform/gfx/Device.h"

using namespace plat::gfx;

namespace {

// Takes the busy flag, waiting in 1 ms sleeps up to 1001 of them; false when it stayed taken.
bool takeBusy(std::atomic<bool>& busy, int maxSleeps) {
    for (int sleeps = 0;; ++sleeps) {
        bool expected = false;
        if (busy.compare_exchange_strong(expected, true)) return true;
        if (maxSleeps >= 0 && sleeps >= maxSleeps) return false;
        plat::sleepMilliseconds(1);
    }
}

constexpr int kFillWaits = 1001;

} // namespace

template <class Buffer>
bool dynPoolEntry<Buffer>::fill(const void* data, std::uint32_t length, std::uint32_t offset) {
    if (!data || length == 0) return false;
    if (!takeBusy(busy, kFillWaits)) return false;
    if (!buffer || std::uint64_t(length) + offset > size) {
        busy = false;
        return false;
    }
    std::uint32_t flags = LOCK_DISCARD;
    if constexpr (std::is_same_v<Buffer, VertexBuffer>) {
        // A part of the buffer is written without disturbing draws that still read the rest.
        if (!(offset == 0 && length == size)) flags = LOCK_NOOVERWRITE;
    }
    void* target = nullptr;
    if (plat::FAILED(buffer->Lock(offset, length, &target, flags))) {
        // The entry stays its owner's: freeing it here would leave the owner a handle to an entry that
        // another caller may be given next.
        busy = false;
        return false;
    }
    if (!target) {
        buffer->Unlock();
        busy = false;
        return false;
    }
    std::memcpy(target, data, length);
    buffer->Unlock();
    busy = false;
    return true;
}

template <class Buffer> void* dynPoolEntry<Buffer>::lockDiscard(std::uint32_t length, std::uint32_t offset) {
    if (!buffer || length == 0 || std::uint64_t(offset) + length > size) return nullptr;
    if (!takeBusy(busy, kFillWaits)) return nullptr;
    void* target = nullptr;
    if (!buffer || plat::FAILED(buffer->Lock(offset, length, &target, LOCK_DISCARD)) || !target) {
        if (target) buffer->Unlock();
        busy = false;
        return nullptr;
    }
    return target;
}

template <class Buffer> void dynPoolEntry<Buffer>::unlockDiscard() {
    if (buffer) buffer->Unlock();
    busy = false;
}

template <class Buffer> void dynPoolEntry<Buffer>::release() {
    // A fill holds the flag only for its copy, so waiting for it always ends; the buffer is never
    // destroyed under a fill.
    if (!buffer) {
        size = 0;
        return;
    }
    takeBusy(busy, -1);
    buffer->Release();
    buffer = nullptr;
    size = 0;
    busy = false;
}

template struct dynPoolEntry<VertexBuffer>;
template struct dynPoolEntry<IndexBuffer>;

cDynBufferPool::cDynBufferPool()
    : vbEntries(std::make_unique<vbPoolEntry[]>(kEntries)),
      ibEntries(std::make_unique<ibPoolEntry[]>(kEntries)) {
    for (int i = 0; i < kEntries; ++i) {
        vbEntries[i].format = 0x144; // XYZRHW | DIFFUSE | TEX1 until the first creation
        ibEntries[i].format = FMT_INDEX16;
    }
}

cDynBufferPool::~cDynBufferPool() {
    clearDynBuffers();
}

namespace {

// Claims a free entry under the lock, creates its buffer outside it and fills it; an entry whose
// creation or fill fails goes back under the lock. create(usage, pool, &buffer) makes the buffer;
// handle is already -1 and stays so on failure.
template <class Buffer, class Create>
bool createDynEntry(dynPoolEntry<Buffer>* entries, std::mutex& claimMutex, Device* device, int& handle,
                    std::uint32_t format, std::uint32_t size, const void* data, Create create) {
    int index = -1;
    {
        std::lock_guard<std::mutex> lock(claimMutex);
        for (int i = 0; i < cDynBufferPool::kEntries; ++i) {
            dynPoolEntry<Buffer>& e = entries[i];
            if (e.size == 0 && !e.busy) {
                if (e.buffer) e.release();
                if (!device) return false;
                e.size = size; // claimed
                index = i;
                break;
            }
        }
    }
    if (index < 0) return false;
    dynPoolEntry<Buffer>& e = entries[index];
    e.usage = USAGE_DYNAMIC | USAGE_WRITEONLY;
    e.format = format;
    e.pool = POOL_DEFAULT;
    Buffer* buffer = nullptr;
    if (plat::FAILED(create(e.usage, e.pool, &buffer))) {
        std::lock_guard<std::mutex> lock(claimMutex);
        e.size = 0;
        return false;
    }
    e.buffer = buffer;
    if (data && !e.fill(data, size, 0)) {
        // The entry is not kept by a caller who never got its handle.
        std::lock_guard<std::mutex> lock(claimMutex);
        e.release();
        return false;
    }
    handle = index;
    return true;
}

} // namespace

bool cDynBufferPool::createDynVB(Device* device, int& handle, std::uint32_t fvf, std::uint32_t size,
                                 const void* data) {
    handle = -1;
    if (size == 0) return false;
    return createDynEntry(vbEntries.get(), claimMutex, device, handle, fvf, size, data,
                          [&](std::uint32_t usage, std::uint32_t pool, VertexBuffer** vb) {
                              return device->CreateVertexBuffer(size, usage, fvf, pool, vb);
                          });
}

bool cDynBufferPool::createDynIB(Device* device, int& handle, std::uint32_t indexCount, const void* data) {
    handle = -1;
    if (indexCount == 0 || indexCount > 0x7fffffffu / 2) return false;
    const std::uint32_t size = indexCount * 2;
    return createDynEntry(ibEntries.get(), claimMutex, device, handle, FMT_INDEX16, size, data,
                          [&](std::uint32_t usage, std::uint32_t pool, IndexBuffer** ib) {
                              return device->CreateIndexBuffer(size, usage, FMT_INDEX16, pool, ib);
                          });
}

bool cDynBufferPool::fillDynVB(const int& handle, std::uint32_t length, const void* data,
                               std::uint32_t offset) {
    if (handle < 0 || handle >= kEntries || length == 0 || !data) return false;
    return vbEntries[handle].fill(data, length, offset);
}

void cDynBufferPool::releaseDynVB(int& handle) {
    if (handle >= 0 && handle < kEntries) {
        std::lock_guard<std::mutex> lock(claimMutex);
        vbEntries[handle].release();
    }
    handle = -1;
}

void cDynBufferPool::releaseDynIB(int& handle) {
    if (handle >= 0 && handle < kEntries) {
        std::lock_guard<std::mutex> lock(claimMutex);
        ibEntries[handle].release();
    }
    handle = -1;
}

void cDynBufferPool::clearDynBuffers() {
    std::lock_guard<std::mutex> lock(claimMutex);
    for (int i = 0; i < kEntries; ++i) {
        ibEntries[i].release();
        vbEntries[i].release();
    }
}

VertexBuffer* cDynBufferPool::getVB(int handle) const {
    return handle >= 0 && handle < kEntries ? vbEntries[handle].buffer : nullptr;
}

IndexBuffer* cDynBufferPool::getIB(int handle) const {
    return handle >= 0 && handle < kEntries ? ibEntries[handle].buffer : nullptr;
}
