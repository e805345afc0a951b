// The reference-counted base of every device resource, and the hand-over of GL names to the context thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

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
// How many GL objects were deleted so far: a deletion unbinds the object, so the device's record of
// what GL has bound is redone after one.
std::uint64_t deletionCount();
// Serial numbers that stay unique for the program's life (GL names are reused after a deletion), and the
// hand-over of the serials of buffers and declarations that are gone, so the device drops what it made
// for them.
std::uint64_t newSerial();
void retireSerial(std::uint64_t serial);
// Moves the retired serials into out; false when there are none (cheap to ask at every draw).
bool takeRetiredSerials(std::vector<std::uint64_t>& out);
} // namespace gl

} // namespace plat::gfx
