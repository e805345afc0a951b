// The graphics device: an OpenGL 4.5 core context behind the create / lost / reset / present
// semantics the game is written against, with the D3D conventions set up in one place.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/Result.h"
#include "platform/gfx/GfxTypes.h"

namespace plat::gfx {

class Device;

// How the device's drawing maps D3D's conventions onto GL (all applied by the device itself):
// - depth runs 0..1 (clip control), projection matrices are D3D's left-handed ones, vectors are rows;
// - every render target, the back buffer included, keeps row 0 at the top (clip control's upper-left
//   origin), so textures and targets read the same way as image files; the one flip happens at Present;
// - pre-transformed 2D vertices use D3D9 pixel centres: pixel (0, 0) is centred on the coordinate 0, 0.
struct PixelToClip {
    // clip.x = x * scaleX + offsetX, clip.y = y * scaleY + offsetY for a pre-transformed vertex (x, y).
    float scaleX = 0, scaleY = 0, offsetX = 0, offsetY = 0;
};

// Loss states of the device, as TestCooperativeLevel reports them.
enum class DeviceState { Operational, Lost, NotReset };

class Device {
public:
    // Use Direct3D::CreateDevice; Release destroys the device when the last reference goes.
    std::uint32_t AddRef();
    std::uint32_t Release();

    // D3D_OK, D3DERR_DEVICELOST (nothing can be done yet) or D3DERR_DEVICENOTRESET (Reset now).
    HRESULT TestCooperativeLevel();
    // Rebuilds the back buffer, the depth buffer and the window mode from the parameters; the
    // parameters are completed (a zero size becomes the window's client size) as D3D does.
    HRESULT Reset(PresentParameters& params);
    // Shows the back buffer; D3DERR_DEVICELOST while the device is lost.
    HRESULT Present();
    HRESULT BeginScene();
    HRESULT EndScene();
    // Clears the whole viewport (count 0) or the given rectangles of it.
    HRESULT Clear(std::uint32_t count, const Rect* rects, std::uint32_t flags, Color color, float z,
                  std::uint32_t stencil);
    HRESULT SetViewport(const Viewport& viewport);
    HRESULT GetViewport(Viewport& viewport) const;

    HRESULT GetBackBufferDesc(SurfaceDesc& desc) const;
    HRESULT GetDeviceCaps(Caps& caps) const;
    HRESULT GetCreationParameters(CreationParameters& params) const;
    HRESULT GetDisplayMode(DisplayMode& mode) const;
    const PresentParameters& GetPresentParameters() const;
    // Free texture memory in bytes as the driver reports it; 0 when the driver does not say.
    std::uint32_t GetAvailableTextureMem() const;

    // Reads the back buffer as 0xAARRGGBB, row 0 at the top (tests and screenshots).
    HRESULT ReadBackBuffer(std::vector<std::uint32_t>& pixels, std::uint32_t& width, std::uint32_t& height);

    // The D3D9 pixel-centre mapping for the current render target size.
    PixelToClip GetPixelToClip() const;

    // GL calls happen only on the thread that owns the context. Work from other threads is queued and
    // run by that thread at its next BeginScene, Present or RunQueuedTasks.
    bool IsDeviceThread() const;
    void RunOnDeviceThread(std::function<void()> task);
    void RunQueuedTasks();

    // A dialog shows the back buffer in a child area of its window (client pixels, row 0 at the top; an
    // empty rectangle is the whole window) and draws its own controls into the window after the back
    // buffer was shown and before the swap. The hook runs with GL's own conventions and must leave the
    // GL state as it found it.
    void SetPresentArea(const Rect& area);
    void SetPresentHook(std::function<void()> hook);

    // The GL framebuffer that stands for the back buffer (bind it to draw into the back buffer again).
    std::uint32_t BackBufferFramebuffer() const;
    void BindBackBuffer();

    // Test hooks: put the device into a loss state (Lost: not yet resettable; NotReset: may be reset),
    // and make the next Reset calls fail.
    void SimulateLoss(DeviceState state);
    void SimulateResetFailures(int count);
    // GL errors: debug and test builds look for them after each device call and log them with the call's
    // name (never in Release). SimulateGlError makes one, so the report can be tested.
    void SimulateGlError();
    std::uint64_t GlErrorCount() const;
    // The device sends GL only what changed since its last draw; after GL calls made behind its back
    // (another library drawing with the same context) it must send everything again.
    void ForgetGlState();

    // ---- resource side of the device (textures, buffers, declarations, states, effects, draws) ----
    // Resources may be created and filled on any thread; states are kept by the device and sent to GL at
    // each draw on the device thread. Matrices are 16 floats, row-major, row vectors (plat::dx::Matrix).
    HRESULT CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                          Format format, std::uint32_t pool, class Texture** texture);
    HRESULT CreateCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage, Format format,
                              std::uint32_t pool, class CubeTexture** texture);
    HRESULT CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf, std::uint32_t pool,
                               class VertexBuffer** buffer);
    HRESULT CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, Format format, std::uint32_t pool,
                              class IndexBuffer** buffer);
    HRESULT CreateVertexDeclaration(const struct VertexElement* elements, class VertexDeclaration** declaration);
    HRESULT CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, Format format, class Surface** surface);
    HRESULT CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, Format format, class Surface** surface);
    HRESULT CreateQuery(std::uint32_t type, class Query** query);
    // Device thread: targets (a new target 0 brings a viewport over all of it), depth surface, read-back.
    HRESULT SetRenderTarget(std::uint32_t index, class Surface* surface);
    HRESULT GetRenderTarget(std::uint32_t index, class Surface** surface);
    HRESULT SetDepthStencilSurface(class Surface* surface);
    HRESULT GetDepthStencilSurface(class Surface** surface);
    HRESULT GetRenderTargetData(class Surface* renderTarget, class Surface* destination);
    // The same copy without waiting for the GPU: Begin queues it, and a later Poll (a frame on, say) brings
    // it into the surface's memory when the GPU is done (S_OK), or answers S_FALSE while it is not.
    HRESULT BeginRenderTargetData(class Surface* renderTarget, class Surface* destination);
    HRESULT PollRenderTargetData(class Surface* destination);
    HRESULT SetRenderState(std::uint32_t state, std::uint32_t value);
    HRESULT GetRenderState(std::uint32_t state, std::uint32_t* value);
    // How many SetRenderState calls the device has had (the state cache's tests count them).
    std::uint64_t RenderStateCallCount();
    // Render, sampler and stage states, transforms and textures back to their defaults, as after a reset.
    void ResetStates();
    HRESULT SetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t value);
    HRESULT GetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t* value);
    HRESULT SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value);
    HRESULT SetTexture(std::uint32_t stage, class BaseTexture* texture);
    HRESULT SetTransform(std::uint32_t state, const float* matrix);
    template <class M> HRESULT SetTransform(std::uint32_t state, const M* m) {
        return SetTransform(state, reinterpret_cast<const float*>(m));
    }
    HRESULT GetTransform(std::uint32_t state, float* matrix);
    HRESULT SetMaterial(const struct Material9* material);
    HRESULT SetLight(std::uint32_t index, const struct Light9* light);
    HRESULT LightEnable(std::uint32_t index, bool enable);
    // Fixed drawing takes the plane in world space, effect passes in clip space (a, b, c, d).
    HRESULT SetClipPlane(std::uint32_t index, const float* plane);
    HRESULT SetFVF(std::uint32_t fvf);
    HRESULT SetVertexDeclaration(class VertexDeclaration* declaration);
    HRESULT SetStreamSource(std::uint32_t stream, class VertexBuffer* buffer, std::uint32_t offset, std::uint32_t stride);
    HRESULT SetIndices(class IndexBuffer* indices);
    HRESULT DrawPrimitive(std::uint32_t type, std::uint32_t startVertex, std::uint32_t primitiveCount);
    HRESULT DrawIndexedPrimitive(std::uint32_t type, std::int32_t baseVertex, std::uint32_t minIndex,
                                 std::uint32_t numVertices, std::uint32_t startIndex, std::uint32_t primitiveCount);
    HRESULT DrawPrimitiveUP(std::uint32_t type, std::uint32_t primitiveCount, const void* vertices, std::uint32_t stride);
    HRESULT DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t minIndex, std::uint32_t numVertices,
                                   std::uint32_t primitiveCount, const void* indices, Format indexFormat,
                                   const void* vertices, std::uint32_t stride);
    struct Gfx; // the state block and the built-in programs (DeviceGfx.h)
    Gfx& gfx();
    std::shared_ptr<Gfx> gfxState;
    // ---- end of the resource side ----

    struct Core; // the context, the back buffer and the loss state (Device.cpp)
    Core& core() { return *coreState; }

private:
    friend class SdlDirect3D;
    Device();
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    std::atomic<std::uint32_t> refCount{1};
    std::unique_ptr<Core> coreState;
};

// Releases a device or Direct3D object and clears the pointer.
template <typename T> void safeRelease(T*& object) {
    if (object) {
        T* o = object;
        object = nullptr;
        o->Release();
    }
}

} // namespace plat::gfx
