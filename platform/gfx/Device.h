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

    // The GL framebuffer that stands for the back buffer (bind it to draw into the back buffer again).
    std::uint32_t BackBufferFramebuffer() const;
    void BindBackBuffer();

    // Test hooks: put the device into a loss state (Lost: not yet resettable; NotReset: may be reset),
    // and make the next Reset calls fail.
    void SimulateLoss(DeviceState state);
    void SimulateResetFailures(int count);

    // ---- resource side of the device (textures, buffers, declarations, states, effects, draws) ----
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
