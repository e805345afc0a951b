// Inside of the device's resource side: the state block (render, sampler and stage states, textures,
// streams, transforms, clip planes), the targets and the built-in programs. Graphics layer files only.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "platform/gfx/Buffers.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Effect.h"
#include "platform/gfx/Texture.h"

namespace plat::gfx {

constexpr unsigned kMaxSamplers = 16;
constexpr unsigned kMaxStages = 8;
constexpr unsigned kMaxStreams = 4;
constexpr unsigned kMaxClipPlanes = 6;

// The program an effect pass puts in place of the built-in ones while it is begun.
struct EffectProgramBinding {
    unsigned program = 0;
    int clipPlanes = -1; // uniform locations of the device's own values
    int clipMask = -1;
    int alphaTest = -1;
    int alphaRef = -1;
    int alphaFunc = -1;
};

struct Device::Gfx {
    explicit Gfx(Device* d);
    ~Gfx();

    Device* device;
    std::uint64_t epoch = 0; // GL names made under this device

    std::array<std::uint32_t, RS_COUNT> rs{};
    std::uint32_t samp[kMaxSamplers][SAMP_COUNT]{};
    std::uint32_t tss[kMaxStages][TSS_COUNT]{};
    BaseTexture* textures[kMaxSamplers]{};
    float world[16], view[16], projection[16];
    Material9 material{};
    Light9 lights[8]{};
    bool lightOn[8]{};
    float clipPlanes[kMaxClipPlanes][4]{};
    VertexDeclaration* declaration = nullptr;
    std::uint32_t fvf = 0;
    std::map<std::uint32_t, VertexDeclaration*> fvfDeclarations;
    VertexBuffer* streams[kMaxStreams]{};
    unsigned streamOffsets[kMaxStreams]{};
    unsigned streamStrides[kMaxStreams]{};
    IndexBuffer* indices = nullptr;
    std::uint64_t renderStateCalls = 0;

    Surface* renderTargets[4]{};
    Surface* depthSurface = nullptr; // null: no depth; autoDepth: the back buffer's own depth buffer
    Surface* autoDepth = nullptr;
    Surface* backBufferSurface = nullptr;
    unsigned targetFramebuffer = 0;

    const EffectProgramBinding* activeEffect = nullptr;

    // GL objects of the context thread.
    unsigned vao = 0;
    unsigned upVertexBuffer = 0;
    unsigned upIndexBuffer = 0;
    unsigned fixedProgram = 0;
    std::map<std::string, int> fixedUniforms;
    bool fixedFailed = false;

    void setDefaults();
    // Applies the state block to GL before a draw.
    void applyStates();
    void applySampler(unsigned unit, BaseTexture* texture, const std::uint32_t* states);
    bool bindTarget();
    bool ensureFixedProgram();
    int fixedUniform(const char* name);
    void setFixedUniforms(const VertexDeclaration* decl);
    // Binds the vertex layout of the declaration to the streams; false when a stream is missing.
    // vertexEnd: one past the last vertex a draw without indices reads (0 when indices choose them).
    bool bindVertexInput(const VertexDeclaration* decl, int baseVertex, unsigned upBuffer, unsigned upStride,
                         unsigned vertexEnd);
    HRESULT draw(PrimitiveType type, unsigned count, bool indexed, int baseVertex,
                 unsigned startVertexOrIndex, const void* upVertices, unsigned upStride,
                 unsigned upVertexBytes, const void* upIndices, Format upIndexFormat, unsigned upIndexBytes);
};

// Sends a D3D render state value to GL (used by the draw path and by effect passes).
unsigned glCompareOf(std::uint32_t cmp);

} // namespace plat::gfx
