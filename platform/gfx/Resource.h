// The reference-counted base of every device resource, and the hand-over of GL names to the context thread.
#pragma once
#include <atomic>
#include <cstdint>

namespace plat::gfx {

class Resource {
  public:
    Resource() = default;
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    unsigned long AddRef() { return static_cast<unsigned long>(++refs); }
    // Drops one reference; the resource is destroyed at zero (its GL objects go at the context's next use
    // when the last reference is dropped on another thread).
    unsigned long Release() {
        const int left = --refs;
        if (left == 0) delete this;
        return static_cast<unsigned long>(left < 0 ? 0 : left);
    }
    int refCount() const { return refs.load(); }

  protected:
    virtual ~Resource() = default;

  private:
    std::atomic<int> refs{1};
};

namespace gl {
enum class NameKind : std::uint8_t { Texture, Buffer, Framebuffer, Program, Query, VertexArray };
// True on the thread whose GL context is current.
bool onContextThread();
// Each device's GL objects belong to one epoch; names of an epoch whose context is gone are dropped.
std::uint64_t currentEpoch();
std::uint64_t beginEpoch();
// Deletes a GL object of the given epoch now on the context thread, or queues it for the context thread.
void deleteName(NameKind kind, unsigned name, std::uint64_t epoch);
// Runs the queued deletions of the current epoch; the device calls this on the context thread.
void drainDeletions();
} // namespace gl

} // namespace plat::gfx
