// Vertex and index buffers, vertex declarations and queries of the device. Buffer bytes live in memory
// and reach GL on the context thread at the buffer's first draw after a change.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/base/Result.h"
#include "platform/gfx/ResourceTypes.h"
#include "platform/gfx/Resource.h"

namespace plat::gfx {

class GpuBuffer : public Resource {
  public:
    unsigned GetSize() const { return size; }
    DWORD GetUsage() const { return usage; }
    // offset and length 0 lock the whole buffer. DISCARD and NOOVERWRITE keep their meaning: the draws
    // already issued see what was there, later draws see the new bytes.
    HRESULT Lock(unsigned offset, unsigned length, void** data, DWORD flags);
    HRESULT Unlock();
    bool isLocked() const { return locked; }

    // Context thread only: the GL buffer, with the changed bytes uploaded.
    unsigned prepareForUse();
    // A copy of the bytes, for tests and for the CPU side of meshes.
    std::vector<std::uint8_t> contents();
    // Unique for the program's life: the device keys its vertex arrays by it.
    const std::uint64_t serial = gl::newSerial();

  protected:
    GpuBuffer(unsigned size, DWORD usage);
    ~GpuBuffer() override;

  private:
    std::mutex mutex;
    std::vector<std::uint8_t> bytes;
    unsigned size;
    DWORD usage;
    bool locked = false;
    bool discardPending = false;
    unsigned dirtyBegin = 0, dirtyEnd = 0; // bytes not yet uploaded
    unsigned name = 0;
    std::uint64_t nameEpoch = 0;
    bool allocated = false;
};

class VertexBuffer : public GpuBuffer {
  public:
    static HRESULT create(unsigned size, DWORD usage, DWORD fvf, Pool pool, VertexBuffer** out);
    DWORD GetFVF() const { return fvf; }

  private:
    VertexBuffer(unsigned size, DWORD usage, DWORD fvf) : GpuBuffer(size, usage), fvf(fvf) {}
    DWORD fvf;
};

class IndexBuffer : public GpuBuffer {
  public:
    static HRESULT create(unsigned size, DWORD usage, Format format, Pool pool, IndexBuffer** out);
    Format GetFormat() const { return format; }

  private:
    IndexBuffer(unsigned size, DWORD usage, Format format) : GpuBuffer(size, usage), format(format) {}
    Format format;
};

class VertexDeclaration : public Resource {
  public:
    // The list ends with DECL_END. Fails on an element of an unknown type or usage.
    static HRESULT create(const VertexElement* elements, VertexDeclaration** out);
    // The elements that describe a flexible vertex format.
    static std::vector<VertexElement> elementsOfFvf(DWORD fvf);
    static unsigned strideOfFvf(DWORD fvf);

    // The elements without the terminator.
    const std::vector<VertexElement>& elements() const { return list; }
    // Copies the elements and the terminator; count receives their number with the terminator.
    HRESULT GetDeclaration(VertexElement* out, unsigned* count) const;
    // Bytes from the start of one vertex of stream s to the next, as far as the elements reach.
    unsigned strideOf(unsigned stream) const;
    bool isPretransformed() const;
    // Bit s set when an element reads stream s.
    unsigned streamMask() const { return streams; }
    bool hasColor() const { return color; }
    bool hasNormal() const { return normal; }
    // Unique for the program's life: the device keys its vertex arrays by it.
    const std::uint64_t serial = gl::newSerial();

  private:
    explicit VertexDeclaration(std::vector<VertexElement> e);
    ~VertexDeclaration() override;
    std::vector<VertexElement> list;
    unsigned streams = 0;
    bool color = false, normal = false, pretransformed = false;
};

// Attribute locations shared by the effect programs and the built-in programs.
int attributeLocation(DeclUsage usage, unsigned usageIndex);
const char* attributeName(int location);
constexpr int kAttributeCount = 16;

class Query : public Resource {
  public:
    static HRESULT create(QueryType type, Query** out);
    QueryType GetType() const { return type; }
    // Context thread only.
    HRESULT Issue(DWORD flags);
    // S_OK with the result, S_FALSE while the result is not ready. Occlusion: a DWORD of samples passed;
    // event: a BOOL (int) that is true.
    HRESULT GetData(void* data, unsigned size, DWORD flags);

  private:
    explicit Query(QueryType t) : type(t) {}
    ~Query() override;
    QueryType type;
    unsigned name = 0;
    std::uint64_t nameEpoch = 0;
    void* fence = nullptr;
    bool issued = false;
    bool begun = false;
};

} // namespace plat::gfx
