// The pool of dynamic vertex and index buffers that run-time geometry takes, fills and gives back by handle.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace plat::gfx {
class Device;
class VertexBuffer;
class IndexBuffer;
} // namespace plat::gfx

// One pooled buffer. The busy flag is held by a fill for the time of its lock and copy.
template <class Buffer> struct dynPoolEntry {
    Buffer* buffer = nullptr;
    std::uint32_t size = 0; // 0: free
    std::uint32_t usage = 0x208;
    std::uint32_t format = 0;
    std::uint32_t pool = 0;
    std::atomic<bool> busy{false};

    dynPoolEntry() = default;
    dynPoolEntry(const dynPoolEntry&) = delete;
    dynPoolEntry& operator=(const dynPoolEntry&) = delete;
    ~dynPoolEntry() { release(); }

    bool fill(const void* data, std::uint32_t length, std::uint32_t offset);
    // Takes the busy flag (waiting up to 1001 ms) and locks the range with discard; null when there is no
    // buffer, the range is empty or outside it, or the lock fails. unlockDiscard ends it.
    void* lockDiscard(std::uint32_t length, std::uint32_t offset);
    void unlockDiscard();
    void release();
};

using vbPoolEntry = dynPoolEntry<plat::gfx::VertexBuffer>;
using ibPoolEntry = dynPoolEntry<plat::gfx::IndexBuffer>;

class cDynBufferPool {
  public:
    static constexpr int kEntries = 0x7fff;

    cDynBufferPool();
    ~cDynBufferPool();

    bool createDynVB(plat::gfx::Device* device, int& handle, std::uint32_t fvf, std::uint32_t size,
                     const void* data);
    bool createDynIB(plat::gfx::Device* device, int& handle, std::uint32_t indexCount, const void* data);
    bool fillDynVB(const int& handle, std::uint32_t length, const void* data, std::uint32_t offset);
    void releaseDynVB(int& handle);
    void releaseDynIB(int& handle);
    void clearDynBuffers();

    // The buffer of a handle for drawing; null for -1, a handle out of range or a free entry.
    plat::gfx::VertexBuffer* getVB(int handle) const;
    plat::gfx::IndexBuffer* getIB(int handle) const;

    std::unique_ptr<vbPoolEntry[]> vbEntries;
    std::unique_ptr<ibPoolEntry[]> ibEntries;

  private:
    // Claiming a free entry is one step under this lock, so two threads never take the same entry.
    std::mutex claimMutex;
};

extern cDynBufferPool dynBufferPool;
