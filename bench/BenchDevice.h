// A hidden window with a GL device for the benchmarks that draw or build device copies, with the main
// folder's texture and effect folders set; device() is null when the machine has no display.
#pragma once
#include "common/core/cSysFiles.h"
#include "common/engine/vertexDecls.h"
#include "platform/gfx/Buffers.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Direct3D.h"
#include "platform/window/Window.h"

#include <string>

namespace benchsupport {

inline const std::string kMain = TESSARIN_MAIN_DIR;

class BenchDevice {
  public:
    // The device takes hardware vertex processing plus extraBehaviour, and the present interval given.
    BenchDevice(int width, int height, std::uint32_t extraBehaviour = 0,
                std::uint32_t presentationInterval = plat::gfx::PRESENT_INTERVAL_DEFAULT) {
        const std::string models = kMain + "models/";
        sysFiles.unitTexturesFolder = models + "units/textures/";
        sysFiles.weaponTexturesFolder = models + "weapons/textures/";
        sysFiles.commonTexturesFolder = models + "common/textures/";
        sysFiles.uiTexturesFolder = models + "UI/textures/";
        sysFiles.effectsFolder = kMain + "effects/";
        if (!window.Create("bench", 0, 0, width, height)) return;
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
        pp.presentationInterval = presentationInterval;
        if (plat::FAILED(d3d->CreateDevice(0, plat::gfx::DEVTYPE_HAL, &window,
                                           plat::gfx::CREATE_HARDWARE_VERTEXPROCESSING | extraBehaviour, pp,
                                           &dev)))
            dev = nullptr;
        if (dev) createVertexDecls(dev);
    }
    plat::gfx::Device* device() const { return dev; }

  private:
    plat::window::Window window;
    plat::gfx::Direct3D* d3d = nullptr;
    plat::gfx::Device* dev = nullptr;
};

// Waits until the device has done everything asked of it so far.
inline void finish(plat::gfx::Device* device) {
    plat::gfx::Query* query = nullptr;
    if (plat::FAILED(device->CreateQuery(plat::gfx::QUERYTYPE_EVENT, &query)) || !query) return;
    query->Issue(plat::gfx::ISSUE_END);
    while (query->GetData(nullptr, 0, plat::gfx::GETDATA_FLUSH) == plat::S_FALSE) {
    }
    query->Release();
}

} // namespace benchsupport
