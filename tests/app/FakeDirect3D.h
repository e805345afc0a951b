// A Direct3D object over made-up adapters: display lists, desktop modes and device types from a table,
// so the enumeration and the best-mode searches can be checked on machines we do not have.
#pragma once
#include "platform/gfx/Direct3D.h"

#include <algorithm>
#include <vector>

// One made-up adapter. desktop is what GetAdapterDisplayMode returns and the only adapter format a
// windowed device accepts. Modes are listed per format in table order. With the default device
// types only a HAL device exists, and hardwareTransform decides whether caps report
// DEVCAPS_HWTRANSFORMANDLIGHT.
struct FakeAdapter {
    plat::gfx::DisplayMode desktop;
    std::vector<plat::gfx::DisplayMode> modes;
    std::vector<plat::gfx::DeviceType> deviceTypes{plat::gfx::DEVTYPE_HAL};
    bool hardwareTransform = true;
    // Back-buffer formats a device accepts besides the display's own format (and its alpha twin).
    std::vector<plat::gfx::Format> extraBackBuffers;
};

// Answers each query from the adapter table. Past the table, the identifier and display-mode calls
// fail and the mode count is 0. A device type the adapter lacks fails the caps call and each Check
// call with D3DERR_NOTAVAILABLE.
class FakeDirect3D final : public plat::gfx::Direct3D {
  public:
    explicit FakeDirect3D(std::vector<FakeAdapter> a) : adapters(std::move(a)) {}

    std::uint32_t GetAdapterCount() override { return std::uint32_t(adapters.size()); }
    plat::HRESULT GetAdapterIdentifier(std::uint32_t a, plat::gfx::AdapterIdentifier& id) override {
        if (a >= adapters.size()) return plat::D3DERR_INVALIDCALL;
        // Names adapters by index, made-up adapter 0 and on; the video report test looks for that
        // text.
        id.description = "made-up adapter " + std::to_string(a);
        return plat::D3D_OK;
    }
    std::uint32_t GetAdapterModeCount(std::uint32_t a, plat::gfx::Format f) override {
        if (a >= adapters.size()) return 0;
        return std::uint32_t(std::count_if(adapters[a].modes.begin(), adapters[a].modes.end(),
                                           [&](const plat::gfx::DisplayMode& m) { return m.format == f; }));
    }
    // i counts only the modes of format f, in table order. For desktopAdapter's X8R8G8B8 modes, i
    // = 2 skips 1920 x 1080 at 75 and 1280 x 720 and gives 1600 x 900. The post-increment compares
    // n before raising it.
    plat::HRESULT EnumAdapterModes(std::uint32_t a, plat::gfx::Format f, std::uint32_t i,
                                   plat::gfx::DisplayMode& out) override {
        std::uint32_t n = 0;
        for (const auto& m : adapters[a].modes)
            if (m.format == f && n++ == i) {
                out = m;
                return plat::D3D_OK;
            }
        return plat::D3DERR_INVALIDCALL;
    }
    plat::HRESULT GetAdapterDisplayMode(std::uint32_t a, plat::gfx::DisplayMode& out) override {
        if (a >= adapters.size()) return plat::D3DERR_INVALIDCALL;
        out = adapters[a].desktop;
        return plat::D3D_OK;
    }
    plat::HRESULT GetDeviceCaps(std::uint32_t a, plat::gfx::DeviceType t, plat::gfx::Caps& caps) override {
        if (!hasType(a, t)) return plat::D3DERR_NOTAVAILABLE;
        caps = {};
        caps.deviceType = t;
        caps.devCaps = adapters[a].hardwareTransform ? plat::gfx::DEVCAPS_HWTRANSFORMANDLIGHT : 0;
        // The same intervals for each device, so which ones a combination keeps, such as FOUR only
        // for full screen, comes from the enumeration's own filtering.
        caps.presentationIntervals = plat::gfx::PRESENT_INTERVAL_IMMEDIATE | plat::gfx::PRESENT_INTERVAL_ONE |
                                     plat::gfx::PRESENT_INTERVAL_TWO | plat::gfx::PRESENT_INTERVAL_FOUR;
        return plat::D3D_OK;
    }
    plat::HRESULT CheckDeviceType(std::uint32_t a, plat::gfx::DeviceType t, plat::gfx::Format af,
                                  plat::gfx::Format bb, bool windowed) override {
        if (!hasType(a, t)) return plat::D3DERR_NOTAVAILABLE;
        // A windowed device must run at the desktop's format. The back buffer may be the adapter
        // format, A8R8G8B8 over X8R8G8B8, or one of extraBackBuffers.
        if (windowed && af != adapters[a].desktop.format) return plat::D3DERR_NOTAVAILABLE;
        const auto& extra = adapters[a].extraBackBuffers;
        const bool ok = bb == af || (af == plat::gfx::FMT_X8R8G8B8 && bb == plat::gfx::FMT_A8R8G8B8) ||
                        std::find(extra.begin(), extra.end(), bb) != extra.end();
        return ok ? plat::D3D_OK : plat::D3DERR_NOTAVAILABLE;
    }
    plat::HRESULT CheckDeviceFormat(std::uint32_t a, plat::gfx::DeviceType t, plat::gfx::Format,
                                    std::uint32_t, plat::gfx::ResourceType, plat::gfx::Format f) override {
        if (!hasType(a, t)) return plat::D3DERR_NOTAVAILABLE;
        // Only D24S8 and D16 pass, whatever the usage and resource type, so the depth-stencil
        // lists hold these two at most.
        return (f == plat::gfx::FMT_D24S8 || f == plat::gfx::FMT_D16) ? plat::D3D_OK
                                                                      : plat::D3DERR_NOTAVAILABLE;
    }
    plat::HRESULT CheckDepthStencilMatch(std::uint32_t a, plat::gfx::DeviceType t, plat::gfx::Format,
                                         plat::gfx::Format, plat::gfx::Format) override {
        return hasType(a, t) ? plat::D3D_OK : plat::D3DERR_NOTAVAILABLE;
    }
    plat::HRESULT CheckDeviceMultiSampleType(std::uint32_t a, plat::gfx::DeviceType t, plat::gfx::Format,
                                             bool, plat::gfx::MultisampleType ms, std::uint32_t* q) override {
        // Types 0 and 4 pass, with 1 and 3 quality levels; q may be null when the caller wants
        // only a yes or no.
        if (!hasType(a, t) || (ms != 0 && ms != 4)) return plat::D3DERR_NOTAVAILABLE;
        if (q) *q = ms == 0 ? 1 : 3;
        return plat::D3D_OK;
    }
    // Every device asked for fails; the requests go to createCalls when set (the application releases
    // this object before a test can look at it).
    struct CreateCall {
        std::uint32_t adapter;
        plat::gfx::DeviceType type;
        bool windowed;
    };
    // Left null, nothing is recorded; when set, the vector must outlive this object.
    std::vector<CreateCall>* createCalls = nullptr;
    // Records adapter, type and windowed flag, then always fails with a null device, so the
    // application walks its whole fallback path.
    plat::HRESULT CreateDevice(std::uint32_t a, plat::gfx::DeviceType t, plat::window::Window*, std::uint32_t,
                               plat::gfx::PresentParameters& pp, plat::gfx::Device** device) override {
        if (createCalls) createCalls->push_back({a, t, pp.windowed != 0});
        *device = nullptr;
        return plat::D3DERR_NOTAVAILABLE;
    }

  private:
    // False both for an adapter past the table and for a type not in its list.
    bool hasType(std::uint32_t a, plat::gfx::DeviceType t) const {
        return a < adapters.size() &&
               std::find(adapters[a].deviceTypes.begin(), adapters[a].deviceTypes.end(), t) !=
                   adapters[a].deviceTypes.end();
    }
    std::vector<FakeAdapter> adapters;
};
