// The machine's adapters from SDL's displays and modes, with the capabilities of a GL 4.5 core context
// probed once at start. Every display is one adapter with one device type, the hardware one.
#include "platform/gfx/Direct3D.h"

#include "platform/base/Log.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/DeviceCore.h"
#include "platform/window/Window.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace plat::gfx {

namespace {

// Maps an SDL pixel-format code to the matching Format; any code not listed falls to the 32-bit
// X8R8G8B8 default, so every display and mode gets some format.
Format formatOfSdl(std::uint32_t f) {
    switch (f) {
    case SDL_PIXELFORMAT_ARGB8888:
        return FMT_A8R8G8B8;
    case SDL_PIXELFORMAT_RGB565:
        return FMT_R5G6B5;
    case SDL_PIXELFORMAT_RGB555:
        return FMT_X1R5G5B5;
    case SDL_PIXELFORMAT_ARGB1555:
        return FMT_A1R5G5B5;
    case SDL_PIXELFORMAT_ARGB2101010:
        return FMT_A2R10G10B10;
    case SDL_PIXELFORMAT_RGB24:
        return FMT_R8G8B8;
    default:
        return FMT_X8R8G8B8; // 24-bit desktops report themselves in several ways
    }
}

// The four depth formats that this layer accepts; CheckDeviceFormat with USAGE_DEPTHSTENCIL and
// CheckDepthStencilMatch both answer from this list alone.
bool isDepthFormatSupported(Format f) {
    return f == FMT_D32 || f == FMT_D24X8 || f == FMT_D24S8 || f == FMT_D16;
}

// The alpha-less twin of a format, for the full-screen rule that the back buffer matches the display.
Format withoutAlpha(Format f) {
    switch (f) {
    case FMT_A8R8G8B8:
        return FMT_X8R8G8B8;
    case FMT_A1R5G5B5:
        return FMT_X1R5G5B5;
    default:
        return f;
    }
}

// One per SDL display, filled once by probe. The list in modes holds no repeats, and desktop is
// the display's mode at probe time.
struct Adapter {
    AdapterIdentifier id;
    std::vector<DisplayMode> modes;
    DisplayMode desktop;
};

} // namespace

// Adapter index n is SDL display n. Each query first checks the index against adapters.size(), and
// most accept only DEVTYPE_HAL. The one caps value probed at start is shared by every adapter.
class SdlDirect3D final : public Direct3D {
  public:
    bool probe();

    std::uint32_t GetAdapterCount() override { return std::uint32_t(adapters.size()); }

    HRESULT GetAdapterIdentifier(std::uint32_t adapter, AdapterIdentifier& id) override {
        if (adapter >= adapters.size()) return D3DERR_INVALIDCALL;
        id = adapters[adapter].id;
        return D3D_OK;
    }

    // Counts only the modes in the asked format. An out-of-range adapter gives 0 rather than an
    // error, since the count has no error channel.
    std::uint32_t GetAdapterModeCount(std::uint32_t adapter, Format format) override {
        if (adapter >= adapters.size()) return 0;
        return std::uint32_t(std::count_if(adapters[adapter].modes.begin(), adapters[adapter].modes.end(),
                                           [&](const DisplayMode& m) { return m.format == format; }));
    }

    HRESULT EnumAdapterModes(std::uint32_t adapter, Format format, std::uint32_t mode,
                             DisplayMode& out) override {
        if (adapter >= adapters.size()) return D3DERR_INVALIDCALL;
        // The mode index counts only modes of the asked format. For example, with modes [X8R8G8B8
        // 800x600, R5G6B5 800x600, X8R8G8B8 1024x768], format X8R8G8B8 and mode 1 yield 1024x768.
        // An index past the end gives D3DERR_INVALIDCALL.
        std::uint32_t n = 0;
        for (const DisplayMode& m : adapters[adapter].modes) {
            if (m.format != format) continue;
            if (n++ == mode) {
                out = m;
                return D3D_OK;
            }
        }
        return D3DERR_INVALIDCALL;
    }

    HRESULT GetAdapterDisplayMode(std::uint32_t adapter, DisplayMode& out) override {
        if (adapter >= adapters.size()) return D3DERR_INVALIDCALL;
        // The mode is asked of SDL again so that a desktop changed since probe is seen. Only if
        // that query fails does the probed desktop answer.
        SDL_DisplayMode m{};
        if (SDL_GetDesktopDisplayMode(int(adapter), &m) == 0)
            out = {std::uint32_t(m.w), std::uint32_t(m.h), std::uint32_t(m.refresh_rate),
                   formatOfSdl(m.format)};
        else
            out = adapters[adapter].desktop;
        return D3D_OK;
    }

    HRESULT GetDeviceCaps(std::uint32_t adapter, DeviceType type, Caps& out) override {
        if (adapter >= adapters.size() || type != DEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        // Every adapter reports the same probed caps; only the ordinal and the device type are
        // stamped per call.
        out = caps;
        out.adapterOrdinal = adapter;
        out.deviceType = type;
        return D3D_OK;
    }

    HRESULT CheckDeviceType(std::uint32_t adapter, DeviceType type, Format adapterFormat,
                            Format backBufferFormat, bool windowed) override {
        if (adapter >= adapters.size() || type != DEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        const Adapter& a = adapters[adapter];
        // The back-buffer formats that can be drawn; any other is refused before the windowed and
        // full-screen rules are checked.
        const bool drawable = backBufferFormat == FMT_X8R8G8B8 || backBufferFormat == FMT_A8R8G8B8 ||
                              backBufferFormat == FMT_R5G6B5 || backBufferFormat == FMT_X1R5G5B5 ||
                              backBufferFormat == FMT_A1R5G5B5 || backBufferFormat == FMT_A2R10G10B10;
        if (!drawable) return D3DERR_NOTAVAILABLE;
        if (windowed) {
            // A window shows on the desktop as it is; the back buffer is converted at present.
            DisplayMode desktop;
            // The adapter was already checked above, so this call cannot fail here. For example, a
            // desktop in X8R8G8B8 with adapterFormat X8R8G8B8 passes with either an X8R8G8B8 or an
            // R5G6B5 back buffer.
            GetAdapterDisplayMode(adapter, desktop);
            return adapterFormat == desktop.format ? D3D_OK : D3DERR_NOTAVAILABLE;
        }
        // Full screen needs a listed mode in adapterFormat and a back buffer that equals it once
        // alpha is dropped. For example, adapter X8R8G8B8 with back buffer A8R8G8B8 passes, while
        // back buffer R5G6B5 fails.
        const bool offered = std::any_of(a.modes.begin(), a.modes.end(),
                                         [&](const DisplayMode& m) { return m.format == adapterFormat; });
        if (!offered) return D3DERR_NOTAVAILABLE;
        return withoutAlpha(backBufferFormat) == withoutAlpha(adapterFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT CheckDeviceFormat(std::uint32_t adapter, DeviceType type, Format adapterFormat,
                              std::uint32_t usage, ResourceType resourceType, Format checkFormat) override {
        if (adapter >= adapters.size() || type != DEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        // The answer depends only on usage and checkFormat. A depth-stencil usage is judged by the
        // depth list, whatever the format's other uses.
        if (usage & USAGE_DEPTHSTENCIL)
            return isDepthFormatSupported(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
        switch (checkFormat) {
        case FMT_A8R8G8B8:
        case FMT_X8R8G8B8:
        case FMT_R5G6B5:
        case FMT_X1R5G5B5:
        case FMT_A1R5G5B5:
        case FMT_A4R4G4B4:
        case FMT_A2R10G10B10:
        case FMT_A2B10G10R10:
        case FMT_A8B8G8R8:
        case FMT_X8B8G8R8:
        case FMT_G16R16:
        case FMT_A16B16G16R16:
        case FMT_R16F:
        case FMT_G16R16F:
        case FMT_A16B16G16R16F:
        case FMT_R32F:
        case FMT_G32R32F:
        case FMT_A32B32G32R32F:
            return D3D_OK;
        case FMT_A8:
        case FMT_L8:
        case FMT_A8L8:
        case FMT_V8U8:
        case FMT_DXT1:
        case FMT_DXT3:
        case FMT_DXT5:
            // These luminance, alpha, two-channel and block-compressed formats may be sampled but
            // cannot be rendered to.
            return (usage & USAGE_RENDERTARGET) ? D3DERR_NOTAVAILABLE : D3D_OK;
        default:
            return D3DERR_NOTAVAILABLE;
        }
    }

    HRESULT CheckDepthStencilMatch(std::uint32_t adapter, DeviceType type, Format, Format,
                                   Format depthStencilFormat) override {
        if (adapter >= adapters.size() || type != DEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        // Only the depth format decides the answer; the adapter and render-target formats are not
        // looked at.
        return isDepthFormatSupported(depthStencilFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT CheckDeviceMultiSampleType(std::uint32_t adapter, DeviceType type, Format, bool,
                                       MultisampleType ms, std::uint32_t* qualityLevels) override {
        if (adapter >= adapters.size() || type != DEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        // Sample counts that are powers of two up to the context's limit; the non-maskable type has one
        // quality level per such count.
        std::uint32_t counts = 0;
        // For example, with maxSamples 8 the loop counts s = 2, 4 and 8, so counts is 3. With
        // maxSamples 0 or 1 it counts nothing.
        for (std::uint32_t s = 2; s <= 16 && s <= caps.maxSamples; s *= 2)
            ++counts;
        std::uint32_t levels = 0;
        // MULTISAMPLE_NONE always has one level. The non-maskable type has one level per supported
        // count. A numbered type must be a power of two from 2 to 16 and within maxSamples: 4
        // gives 1 level, while 3 or 32 give 0 and so D3DERR_NOTAVAILABLE.
        if (ms == MULTISAMPLE_NONE)
            levels = 1;
        else if (ms == MULTISAMPLE_NONMASKABLE)
            levels = counts;
        else if (ms >= 2 && ms <= 16 && (ms & (ms - 1)) == 0 && ms <= caps.maxSamples)
            levels = 1;
        if (qualityLevels) *qualityLevels = levels;
        return levels ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT CreateDevice(std::uint32_t adapter, DeviceType type, plat::window::Window* focusWindow,
                         std::uint32_t behaviorFlags, PresentParameters& params, Device** device) override {
        // The out pointer is checked first and then cleared, so on every later failure the caller
        // holds null.
        if (!device) return D3DERR_INVALIDCALL;
        *device = nullptr;
        if (adapter >= adapters.size() || type != DEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        Device* d = new Device();
        // The device's core does the real creation with the shared caps. If it fails, Release
        // drops the half-made device and the core's error is passed on.
        HRESULT hr = d->core().create(focusWindow, adapter, type, behaviorFlags, params, caps);
        if (FAILED(hr)) {
            d->Release();
            return hr;
        }
        *device = d;
        return D3D_OK;
    }

  private:
    std::vector<Adapter> adapters;
    Caps caps;
};

bool SdlDirect3D::probe() {
    // Without at least one display there is no adapter to offer, so the object is not made at all.
    const int displays = SDL_GetNumVideoDisplays();
    if (displays < 1) {
        plat::logLine("graphics: no display: %s", SDL_GetError());
        return false;
    }
    // A hidden window with a context tells what the driver can do.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // The window stays hidden and tiny; it exists only so that a context can be made current and
    // queried.
    SDL_Window* w = SDL_CreateWindow("probe", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!w) {
        plat::logLine("graphics: cannot make a GL window: %s", SDL_GetError());
        return false;
    }
    SDL_GLContext ctx = SDL_GL_CreateContext(w);
    // libepoxy reports the version as major*10+minor, so 45 means 4.5. On either failure the
    // window and any context are freed before returning false.
    if (!ctx || epoxy_gl_version() < 45) {
        plat::logLine("graphics: no OpenGL 4.5 core context: %s",
                      ctx ? "the driver offers less" : SDL_GetError());
        if (ctx) SDL_GL_DeleteContext(ctx);
        SDL_DestroyWindow(w);
        return false;
    }
    // The strings are copied while the context is still current, because they are read again after
    // it is deleted below.
    std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::string vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    std::string glsl = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    GLint v = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &v);
    // A negative answer is clamped to 0 so that the unsigned cast cannot turn it into a huge
    // sample count.
    caps.maxSamples = std::uint32_t(std::max(v, 0));
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    caps.maxTextureWidth = caps.maxTextureHeight = std::uint32_t(v);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &v);
    // GL limits are capped at the counts this interface uses: 16 textures, 6 clip planes and 4
    // render targets.
    caps.maxSimultaneousTextures = std::uint32_t(std::min(v, 16));
    glGetIntegerv(GL_MAX_CLIP_DISTANCES, &v);
    caps.maxUserClipPlanes = std::uint32_t(std::min(v, 6));
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &v);
    caps.numSimultaneousRTs = std::uint32_t(std::min(v, 4));
    caps.devCaps = DEVCAPS_HWTRANSFORMANDLIGHT;
    // Every interval from immediate to four is announced; the device core is left to honour them.
    caps.presentationIntervals = PRESENT_INTERVAL_IMMEDIATE | PRESENT_INTERVAL_ONE | PRESENT_INTERVAL_TWO |
                                 PRESENT_INTERVAL_THREE | PRESENT_INTERVAL_FOUR;
    // The version text is cut at its first blank. For example, "4.60 plus vendor text" becomes
    // "GLSL 4.60"; a string with no blank is kept whole, since find gives npos.
    caps.shaderVersion = "GLSL " + glsl.substr(0, glsl.find(' '));
    SDL_GL_DeleteContext(ctx);
    SDL_DestroyWindow(w);

    for (int d = 0; d < displays; ++d) {
        Adapter a;
        const char* name = SDL_GetDisplayName(d);
        // SDL may give no name, in which case a fixed word stands in. Description and driver come
        // from the single probed context for every display.
        a.id.deviceName = name ? name : "display";
        a.id.description = renderer;
        a.id.driver = vendor;
        SDL_DisplayMode m{};
        // If the desktop query fails, desktop is left as it was made, and the empty-list rule
        // below depends on its width.
        if (SDL_GetDesktopDisplayMode(d, &m) == 0)
            a.desktop = {std::uint32_t(m.w), std::uint32_t(m.h), std::uint32_t(m.refresh_rate),
                         formatOfSdl(m.format)};
        const int count = SDL_GetNumDisplayModes(d);
        for (int i = 0; i < count; ++i) {
            if (SDL_GetDisplayMode(d, i, &m) != 0) continue;
            DisplayMode dm{std::uint32_t(m.w), std::uint32_t(m.h), std::uint32_t(m.refresh_rate),
                           formatOfSdl(m.format)};
            // Several SDL formats map to one Format, so two SDL modes can become the same
            // DisplayMode; only the first is kept.
            if (std::find(a.modes.begin(), a.modes.end(), dm) == a.modes.end()) a.modes.push_back(dm);
        }
        // Some servers list no modes at all; the desktop's own mode is always there.
        if (a.modes.empty() && a.desktop.width) a.modes.push_back(a.desktop);
        adapters.push_back(std::move(a));
    }
    return true;
}

Direct3D* direct3DCreate() {
    // SDL's video subsystem must be up before displays can be counted; its error text goes to the
    // log.
    if (!plat::window::initVideo()) {
        plat::logLine("graphics: %s", plat::window::videoInitError());
        return nullptr;
    }
    auto* d3d = new SdlDirect3D();
    if (!d3d->probe()) {
        // The new object starts with one reference, so this Release deletes it.
        d3d->Release();
        return nullptr;
    }
    return d3d;
}

} // namespace plat::gfx
