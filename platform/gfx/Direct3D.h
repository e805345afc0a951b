// The adapter side of the graphics layer: which displays, modes, formats and device kinds the machine
// offers, and device creation. The real one reads SDL's displays and the GL context's capabilities;
// tests put made-up display lists behind the same interface.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/base/Result.h"
#include "platform/gfx/GfxTypes.h"

namespace plat::gfx {

class Device;

class Direct3D {
  public:
    std::uint32_t AddRef() { return ++refCount; }
    std::uint32_t Release() {
        std::uint32_t left = --refCount;
        if (left == 0) delete this;
        return left;
    }

    virtual std::uint32_t GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(std::uint32_t adapter, AdapterIdentifier& id) = 0;
    virtual std::uint32_t GetAdapterModeCount(std::uint32_t adapter, Format format) = 0;
    virtual HRESULT EnumAdapterModes(std::uint32_t adapter, Format format, std::uint32_t mode,
                                     DisplayMode& out) = 0;
    // The display's current (desktop) mode.
    virtual HRESULT GetAdapterDisplayMode(std::uint32_t adapter, DisplayMode& out) = 0;
    // D3DERR_NOTAVAILABLE for a device type the adapter does not have.
    virtual HRESULT GetDeviceCaps(std::uint32_t adapter, DeviceType type, Caps& caps) = 0;
    virtual HRESULT CheckDeviceType(std::uint32_t adapter, DeviceType type, Format adapterFormat,
                                    Format backBufferFormat, bool windowed) = 0;
    virtual HRESULT CheckDeviceFormat(std::uint32_t adapter, DeviceType type, Format adapterFormat,
                                      std::uint32_t usage, ResourceType resourceType, Format checkFormat) = 0;
    virtual HRESULT CheckDepthStencilMatch(std::uint32_t adapter, DeviceType type, Format adapterFormat,
                                           Format renderTargetFormat, Format depthStencilFormat) = 0;
    // qualityLevels (may be null) receives the number of quality levels of the type.
    virtual HRESULT CheckDeviceMultiSampleType(std::uint32_t adapter, DeviceType type, Format surfaceFormat,
                                               bool windowed, MultisampleType multiSampleType,
                                               std::uint32_t* qualityLevels) = 0;
    virtual HRESULT CreateDevice(std::uint32_t adapter, DeviceType type, plat::window::Window* focusWindow,
                                 std::uint32_t behaviorFlags, PresentParameters& params, Device** device) = 0;

  protected:
    virtual ~Direct3D() = default;

  private:
    std::atomic<std::uint32_t> refCount{1};
};

// The machine's Direct3D object on SDL and OpenGL 4.5; null when there is no display or no GL 4.5
// context can be made (the reason goes to the platform log).
Direct3D* direct3DCreate();

} // namespace plat::gfx
