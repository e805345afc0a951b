// A small window with a GL device for the engine's drawing tests; null when the machine has no display.
#pragma once
#include "platform/gfx/Device.h"
#include "platform/gfx/Direct3D.h"
#include "platform/window/Window.h"

#include <memory>

namespace enginetest {

// Owns the window, the Direct3D object and the device built on them; when any step fails the
// device stays null, which the drawing fixtures treat as a reason to skip.
class TestDevice {
  public:
    TestDevice(int width = 64, int height = 64) {
        // A failed window or Direct3D creation returns at once, leaving both pointers null.
        if (!window.Create("engine test", 0, 0, width, height)) return;
        d3d = plat::gfx::direct3DCreate();
        if (!d3d) return;
        plat::gfx::PresentParameters pp;
        pp.backBufferWidth = std::uint32_t(width);
        pp.backBufferHeight = std::uint32_t(height);
        pp.backBufferFormat = plat::gfx::FMT_X8R8G8B8;
        pp.deviceWindow = &window;
        pp.windowed = true;
        pp.enableAutoDepthStencil = true;
        pp.autoDepthStencilFormat = plat::gfx::FMT_D24S8;
        // Hardware vertex processing with multithreaded access is requested; on failure dev is set
        // back to null while d3d is kept for the destructor to release.
        if (plat::FAILED(d3d->CreateDevice(
                0, plat::gfx::DEVTYPE_HAL, &window,
                plat::gfx::CREATE_HARDWARE_VERTEXPROCESSING | plat::gfx::CREATE_MULTITHREADED, pp, &dev)))
            dev = nullptr;
    }
    ~TestDevice() {
        if (dev) dev->Release();
        if (d3d) d3d->Release();
    }
    plat::gfx::Device* device() const { return dev; }

  private:
    plat::window::Window window;
    plat::gfx::Direct3D* d3d = nullptr;
    plat::gfx::Device* dev = nullptr;
};

} // namespace enginetest
