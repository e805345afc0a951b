// Inside of the device's resource side: the state block (render, sampler and stage states, textures,
// streams, transforms, clip planes), the targets and the built-in programs. Graphics layer files only.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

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
    // What the program holds of those values, so only changes are sent (~0: nothing yet).
    std::uint64_t sentClipPlanes = 0;
    std::uint32_t sentClipMask = ~0u, sentAlphaTest = ~0u, sentAlphaRef = ~0u, sentAlphaFunc = ~0u;
};

// The fixed pipeline's values as the built-in programs read them: two std140 uniform blocks, one for the
// transforms (they change with nearly every draw) and one for everything else.
struct FixedTransformBlock {
    float world[16];
    float worldView[16];
    float worldViewProj[16];
    float pixelToClip[4]; // scale x, scale y, offset x, offset y
};
struct FixedStateBlock {
    float clipPlanes[6][4];
    float lightDir[4], lightDiffuse[4], lightAmbient[4];
    float matDiffuse[4], matAmbient[4], matEmissive[4], ambient[4];
    float textureFactor[4], fogColor[4], fogRange[4];
    std::int32_t colorStage[2][4], alphaStage[2][4];
    // pretransformed, has colour, has normal, lighting; colour vertex, light on, clip mask, fog;
    // alpha test, alpha reference, alpha function, -; has texture 0 and 1, texture coordinate index 0 and 1
    std::int32_t flags[4][4];
};

// Uniform data written into one persistently mapped buffer, each version at a fresh place, with fences so
// a place is written again only once the draws that read it are done.
struct UniformRing {
    static constexpr unsigned kSegments = 4;
    unsigned buffer = 0;
    std::uint8_t* memory = nullptr;
    std::size_t size = 0, head = 0, alignment = 256;
    unsigned segment = 0;
    void* fences[kSegments]{};
    bool create(std::size_t bytes);
    // The offset the data was written at.
    std::size_t push(const void* data, std::size_t bytes);
};

// A vertex array object made once for a declaration and its stream buffers; the buffer bindings it holds
// are changed only when the offsets or strides change.
struct VertexArrayKey {
    std::uint64_t declaration = 0;
    std::uint64_t streams[kMaxStreams]{};
    bool operator==(const VertexArrayKey& o) const;
};
struct VertexArrayKeyHash {
    std::size_t operator()(const VertexArrayKey& k) const;
};
struct VertexArray {
    unsigned name = 0;
    unsigned buffers[kMaxStreams]{};
    long long offsets[kMaxStreams]{};
    unsigned strides[kMaxStreams]{};
    std::uint64_t elementSerial = 0;
    unsigned elementName = 0;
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
    unsigned chosenFramebuffer = 0; // the framebuffer the target choice bound

    EffectProgramBinding* activeEffect = nullptr;

    // What changed since the last draw: only that is looked at and sent.
    bool statesDirty = true;           // render states that stand for GL state
    bool fixedDirty = true;            // the fixed pipeline's state block
    bool transformsDirty = true;       // its transform block
    bool targetDirty = true;           // render target and depth surface attachments
    std::uint32_t samplersDirty = ~0u; // bit per sampler of the fixed pipeline
    std::uint64_t clipPlanesVersion = 1;

    // What GL holds now. Only this device changes GL state; a deletion unbinds, so after one the
    // bindings are sent again.
    struct GlState {
        bool statesKnown = false;
        std::array<std::uint32_t, RS_COUNT> rs{};
        unsigned program = ~0u;
        unsigned vertexArray = ~0u;
        unsigned textures[kMaxSamplers];
        unsigned samplers[kMaxSamplers];
        std::uint64_t deletions = 0;
    } glState;
    void forgetGlState();

    // GL objects of the context thread.
    unsigned upVertexBuffer = 0;
    unsigned upIndexBuffer = 0;
    // Built-in programs by variant: pretransformed, clip planes, fog, lighting, alpha test (bits 0-4),
    // texture stages in use (bits 5-6).
    unsigned fixedPrograms[128]{};
    bool fixedFailed[128]{};
    std::unordered_map<VertexArrayKey, VertexArray, VertexArrayKeyHash> vertexArrays;
    VertexArrayKey currentKey;
    VertexArray* currentArray = nullptr;
    std::vector<std::uint64_t> retired;
    std::map<std::array<std::uint32_t, 6>, unsigned> samplerObjects;
    unsigned fixedSamplers[2]{};
    UniformRing uniforms;
    bool uniformsFailed = false;
    FixedStateBlock sentState{};
    bool stateSent = false;
    Viewport transformViewport{};

    void setDefaults();
    // Sends the render states that changed since the last draw.
    void applyStates();
    // Binds a texture and a sampler object for the sampler states on a unit, each only when it changes.
    void bindTextureUnit(unsigned unit, unsigned name, const std::uint32_t* samplerStates);
    unsigned samplerFor(const std::uint32_t* samplerStates);
    void useProgram(unsigned program);
    bool bindTarget();
    // The built-in program for the declaration and the states; 0 when it cannot be made.
    unsigned fixedProgramFor(const VertexDeclaration* decl);
    void setFixedUniforms(const VertexDeclaration* decl);
    void setEffectUniforms();
    // Drops the vertex arrays of buffers and declarations that are gone.
    void dropRetired();
    // Chooses and binds the vertex array for the declaration and the streams; null when a stream is
    // missing or a draw without indices would read past a buffer (vertexEnd: one past its last vertex,
    // 0 when indices choose the vertices).
    VertexArray* bindVertexInput(const VertexDeclaration* decl, unsigned upBuffer, unsigned upStride,
                                 std::uint64_t vertexEnd);
    HRESULT draw(const char* call, PrimitiveType type, unsigned count, bool indexed, int baseVertex,
                 unsigned startVertexOrIndex, const void* upVertices, unsigned upStride,
                 unsigned upVertexBytes, const void* upIndices, Format upIndexFormat, unsigned upIndexBytes);
};

// Sends a D3D render state value to GL (used by the draw path and by effect passes).
unsigned glCompareOf(std::uint32_t cmp);

} // namespace plat::gfx
