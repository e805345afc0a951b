// Buffers, declarations and queries: bytes in memory, sent to GL by the context thread at first use.
#include "platform/gfx/Buffers.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/GlInternal.h"

namespace plat::gfx {

// The whole buffer starts dirty and zero-filled, and allocated is false, so the first
// prepareForUse sends every byte with glNamedBufferData.
GpuBuffer::GpuBuffer(unsigned s, DWORD u) : bytes(s, 0), size(s), usage(u), dirtyEnd(s) {}

GpuBuffer::~GpuBuffer() {
    // The GL name and the serial are given back even when the buffer never reached GL; name is
    // then 0.
    gl::deleteName(gl::NameKind::Buffer, name, nameEpoch);
    gl::retireSerial(serial);
}

HRESULT GpuBuffer::Lock(unsigned offset, unsigned length, void** data, DWORD flags) {
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    // Zero offset and zero length lock the whole buffer. A zero length with a nonzero offset is
    // rejected just below.
    if (offset == 0 && length == 0) length = size;
    // Written as length > size - offset so that offset + length cannot wrap. Offset 100 with
    // length 200 on a 256-byte buffer fails because 200 > 156.
    if (length == 0 || offset > size || length > size - offset) return D3DERR_INVALIDCALL;
    mutex.lock();
    // Only one lock at a time. A second Lock before Unlock fails and leaves the first pointer
    // valid.
    if (locked) {
        mutex.unlock();
        return D3DERR_INVALIDCALL;
    }
    locked = true;
    // The discard is only recorded here. The fresh GL store is made at the next prepareForUse,
    // after the writer has unlocked.
    if (flags & LOCK_DISCARD) discardPending = true;
    // A read-only lock leaves the dirty range alone, so nothing is uploaded again for it.
    if (!(flags & LOCK_READONLY)) {
        // begin >= end means nothing is pending, so the range becomes this lock's bytes. Otherwise
        // it widens to cover both. Locks of 0..16 and 64..80 give 0..80, and the bytes between are
        // sent as well.
        if (dirtyBegin >= dirtyEnd) {
            dirtyBegin = offset;
            dirtyEnd = offset + length;
        } else {
            dirtyBegin = std::min(dirtyBegin, offset);
            dirtyEnd = std::max(dirtyEnd, offset + length);
        }
    }
    *data = bytes.data() + offset;
    mutex.unlock();
    return S_OK;
}

HRESULT GpuBuffer::Unlock() {
    // Unlock only ends the lock. The bytes reach GL at the next prepareForUse on the context
    // thread.
    std::lock_guard<std::mutex> lock(mutex);
    if (!locked) return D3DERR_INVALIDCALL;
    locked = false;
    return S_OK;
}

unsigned GpuBuffer::prepareForUse() {
    std::lock_guard<std::mutex> lock(mutex);
    // A name from an earlier epoch belongs to a context that is gone. It is dropped without
    // deleting, and a new one is made with a full upload.
    if (name && nameEpoch != gl::currentEpoch()) name = 0; // made under a device that is gone
    if (!name) {
        glCreateBuffers(1, &name);
        nameEpoch = gl::currentEpoch();
        allocated = false;
    }
    if (!name) return 0;
    // While locked, the dirty range and the discard flag are kept, so the next call after Unlock
    // still sends them.
    if (locked) return name; // the writer has not finished: the draw sees the bytes sent before
    // A new name or a discard re-specifies the whole store from the full byte copy. Otherwise only
    // the dirty span is sent.
    if (!allocated || discardPending) {
        // A discard gives GL a fresh store, so draws already queued keep the old bytes.
        glNamedBufferData(name, GLsizeiptr(size), bytes.data(),
                          (usage & USAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        allocated = true;
        discardPending = false;
    } else if (dirtyBegin < dirtyEnd) {
        glNamedBufferSubData(name, GLintptr(dirtyBegin), GLsizeiptr(dirtyEnd - dirtyBegin),
                             bytes.data() + dirtyBegin);
    }
    // Both ends are reset to 0, which marks nothing pending (begin >= end).
    dirtyBegin = dirtyEnd = 0;
    return name;
}

std::vector<std::uint8_t> GpuBuffer::contents() {
    std::lock_guard<std::mutex> lock(mutex);
    // The copy is made under the mutex, so it never sees a half-merged dirty range. Bytes a locked
    // writer is still filling may be included.
    return bytes;
}

HRESULT VertexBuffer::create(unsigned size, DWORD usage, DWORD fvf, Pool, VertexBuffer** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Zero and anything above 1 GiB (1 << 30 bytes) are refused. The fvf is stored but does not
    // affect the size.
    if (size == 0 || size > (1u << 30)) return D3DERR_INVALIDCALL;
    *out = new VertexBuffer(size, usage, fvf);
    return S_OK;
}

HRESULT IndexBuffer::create(unsigned size, DWORD usage, Format format, Pool, IndexBuffer** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Only 16- and 32-bit index formats are accepted.
    if (size == 0 || size > (1u << 30) || (format != FMT_INDEX16 && format != FMT_INDEX32))
        return D3DERR_INVALIDCALL;
    *out = new IndexBuffer(size, usage, format);
    return S_OK;
}

namespace {
// Byte size of each declaration type. 0 marks a type that VertexDeclaration::create rejects.
unsigned typeSize(unsigned type) {
    switch (type) {
    case DECLTYPE_FLOAT1:
        return 4;
    case DECLTYPE_FLOAT2:
        return 8;
    case DECLTYPE_FLOAT3:
        return 12;
    case DECLTYPE_FLOAT4:
        return 16;
    case DECLTYPE_D3DCOLOR:
    case DECLTYPE_UBYTE4:
    case DECLTYPE_UBYTE4N:
    case DECLTYPE_SHORT2:
        return 4;
    case DECLTYPE_SHORT4:
        return 8;
    default:
        return 0;
    }
}
} // namespace

// Fixed locations, 0 to 15, matching the names in attributeName. TEXCOORD 0-3 take 4-7 and
// TEXCOORD 4-7 take 12-15, so TEXCOORD 5 gives 13, "inTexCoord5". -1 marks a usage and index that
// have no location.
int attributeLocation(DeclUsage usage, unsigned index) {
    switch (usage) {
    case DECLUSAGE_POSITION:
        return index == 0 ? 0 : index == 1 ? 10 : -1;
    case DECLUSAGE_POSITIONT:
        return index == 0 ? 0 : -1;
    case DECLUSAGE_NORMAL:
        return index == 0 ? 1 : index == 1 ? 11 : -1;
    case DECLUSAGE_COLOR:
        return index <= 1 ? int(2 + index) : -1;
    case DECLUSAGE_TEXCOORD:
        return index <= 3 ? int(4 + index) : index <= 7 ? int(12 + index - 4) : -1;
    case DECLUSAGE_TANGENT:
        return index == 0 ? 8 : -1;
    case DECLUSAGE_BINORMAL:
        return index == 0 ? 9 : -1;
    default:
        return -1;
    }
}

const char* attributeName(int location) {
    static const char* const names[kAttributeCount] = {
        "inPosition",  "inNormal",    "inColor0",    "inColor1",   "inTexCoord0", "inTexCoord1",
        "inTexCoord2", "inTexCoord3", "inTangent",   "inBinormal", "inPosition1", "inNormal1",
        "inTexCoord4", "inTexCoord5", "inTexCoord6", "inTexCoord7"};
    // Locations outside 0..15 give an empty name.
    return location >= 0 && location < kAttributeCount ? names[location] : "";
}

VertexDeclaration::VertexDeclaration(std::vector<VertexElement> e) : list(std::move(e)) {
    for (const auto& el : list) {
        // Streams 32 and up cannot fit in the mask. create already refuses streams from 16 on.
        if (el.Stream < 32) streams |= 1u << el.Stream;
        // Only the first colour and the first normal set these flags. POSITIONT at any index marks
        // the declaration pretransformed.
        if (el.Usage == DECLUSAGE_COLOR && el.UsageIndex == 0) color = true;
        if (el.Usage == DECLUSAGE_NORMAL && el.UsageIndex == 0) normal = true;
        if (el.Usage == DECLUSAGE_POSITIONT) pretransformed = true;
    }
}

VertexDeclaration::~VertexDeclaration() {
    gl::retireSerial(serial);
}

HRESULT VertexDeclaration::create(const VertexElement* elements, VertexDeclaration** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!elements) return D3DERR_INVALIDCALL;
    std::vector<VertexElement> list;
    // The terminator is found by its stream of 0xff alone. At most 64 elements may come before it.
    for (int i = 0; elements[i].Stream != 0xff; ++i) {
        if (i >= 64) return D3DERR_INVALIDCALL;
        const VertexElement& e = elements[i];
        // Each element needs a known type, a stream below 16 and a usage that has an attribute
        // location. One bad element fails the whole declaration.
        if (typeSize(e.Type) == 0 || e.Stream >= 16 ||
            attributeLocation(DeclUsage(e.Usage), e.UsageIndex) < 0)
            return D3DERR_INVALIDCALL;
        list.push_back(e);
    }
    *out = new VertexDeclaration(std::move(list));
    return S_OK;
}

std::vector<VertexElement> VertexDeclaration::elementsOfFvf(DWORD fvf) {
    std::vector<VertexElement> e;
    std::uint16_t off = 0;
    // XYZRHW wins over XYZ when both bits are set. The elements are packed in FVF order on stream
    // 0. XYZ, DIFFUSE and one texture set give offsets 0, 12 and 16.
    if (fvf & FVF_XYZRHW) {
        e.push_back({0, off, DECLTYPE_FLOAT4, 0, DECLUSAGE_POSITIONT, 0});
        off += 16;
    } else if (fvf & FVF_XYZ) {
        e.push_back({0, off, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0});
        off += 12;
    }
    if (fvf & FVF_NORMAL) {
        e.push_back({0, off, DECLTYPE_FLOAT3, 0, DECLUSAGE_NORMAL, 0});
        off += 12;
    }
    if (fvf & FVF_DIFFUSE) {
        e.push_back({0, off, DECLTYPE_D3DCOLOR, 0, DECLUSAGE_COLOR, 0});
        off += 4;
    }
    if (fvf & FVF_SPECULAR) {
        e.push_back({0, off, DECLTYPE_D3DCOLOR, 0, DECLUSAGE_COLOR, 1});
        off += 4;
    }
    // The texture count field is capped at 8 sets, each two floats.
    const unsigned texCount = std::min(8u, (fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT);
    for (unsigned t = 0; t < texCount; ++t) {
        e.push_back({0, off, DECLTYPE_FLOAT2, 0, DECLUSAGE_TEXCOORD, std::uint8_t(t)});
        off += 8;
    }
    return e;
}

unsigned VertexDeclaration::strideOfFvf(DWORD fvf) {
    // The stride is the end of the furthest element. For the XYZ, DIFFUSE, one-texture example, 16
    // + 8 gives 24.
    unsigned s = 0;
    for (const auto& e : elementsOfFvf(fvf))
        s = std::max(s, unsigned(e.Offset) + typeSize(e.Type));
    return s;
}

HRESULT VertexDeclaration::GetDeclaration(VertexElement* out, unsigned* count) const {
    if (!count) return D3DERR_INVALIDCALL;
    *count = unsigned(list.size() + 1);
    if (out) {
        std::copy(list.begin(), list.end(), out);
        out[list.size()] = DECL_END;
    }
    return S_OK;
}

unsigned VertexDeclaration::strideOf(unsigned stream) const {
    unsigned s = 0;
    // A stream with no elements gives 0. Padding after the last element is not counted.
    for (const auto& e : list)
        if (e.Stream == stream) s = std::max(s, unsigned(e.Offset) + typeSize(e.Type));
    return s;
}

bool VertexDeclaration::isPretransformed() const {
    return pretransformed;
}

HRESULT Query::create(QueryType type, Query** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Only event and occlusion queries exist. Other types report not available rather than
    // invalid.
    if (type != QUERYTYPE_EVENT && type != QUERYTYPE_OCCLUSION) return D3DERR_NOTAVAILABLE;
    *out = new Query(type);
    return S_OK;
}

Query::~Query() {
    gl::deleteName(gl::NameKind::Query, name, nameEpoch);
    // A fence can only be deleted with its context current; one left behind elsewhere goes with the context.
    if (fence && gl::onContextThread() && nameEpoch == gl::currentEpoch())
        glDeleteSync(static_cast<GLsync>(fence));
}

HRESULT Query::Issue(DWORD flags) {
    // An event query is a GL fence. Each END replaces the previous fence, so GetData only waits
    // for the latest one.
    if (type == QUERYTYPE_EVENT) {
        if (!(flags & ISSUE_END)) return D3DERR_INVALIDCALL;
        if (fence) glDeleteSync(static_cast<GLsync>(fence));
        fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        nameEpoch = gl::currentEpoch();
        issued = true;
        return S_OK;
    }
    // The GL query object is made at the first Issue, on the context thread.
    if (!name) glCreateQueries(GL_SAMPLES_PASSED, 1, &name);
    nameEpoch = gl::currentEpoch();
    if (flags & ISSUE_BEGIN) {
        // GL allows one samples-passed query active at a time, so a BEGIN on a running query ends
        // it first. issued goes false until the matching END.
        if (begun) glEndQuery(GL_SAMPLES_PASSED);
        glBeginQuery(GL_SAMPLES_PASSED, name);
        begun = true;
        issued = false;
    } else if (flags & ISSUE_END) {
        // END without BEGIN is an error. Flags with neither bit do nothing and still succeed.
        if (!begun) return D3DERR_INVALIDCALL;
        glEndQuery(GL_SAMPLES_PASSED);
        begun = false;
        issued = true;
    }
    return S_OK;
}

HRESULT Query::GetData(void* data, unsigned size, DWORD flags) {
    // Nothing can be read before an END has been issued.
    if (!issued) return D3DERR_INVALIDCALL;
    if (type == QUERYTYPE_EVENT) {
        GLint status = GL_UNSIGNALED;
        // The flush submits pending commands so that the fence or query can complete without later
        // GL work.
        if (flags & GETDATA_FLUSH) glFlush();
        glGetSynciv(static_cast<GLsync>(fence), GL_SYNC_STATUS, 1, nullptr, &status);
        if (status != GL_SIGNALED) return S_FALSE;
        // The event result is written only when the caller's buffer holds an int.
        if (data && size >= sizeof(int)) *static_cast<int*>(data) = 1;
        return S_OK;
    }
    GLuint available = 0;
    if (flags & GETDATA_FLUSH) glFlush();
    glGetQueryObjectuiv(name, GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) return S_FALSE;
    GLuint samples = 0;
    glGetQueryObjectuiv(name, GL_QUERY_RESULT, &samples);
    // The sample count is written only when size fits a DWORD. A null data still reports
    // readiness.
    if (data && size >= sizeof(DWORD)) *static_cast<DWORD*>(data) = samples;
    return S_OK;
}

} // namespace plat::gfx
