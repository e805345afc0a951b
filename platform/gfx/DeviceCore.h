// Inside of the device: the GL context, the back buffer framebuffer, the viewport, the loss state and
// the queue of work for the context's thread. Only the graphics layer's own files include this.
#pragma once
#include "platform/gfx/Device.h"

#include <mutex>
#include <thread>
#include <vector>

namespace plat::gfx {

struct Device::Core {
    void* window = nullptr; // SDL_Window
    plat::window::Window* windowObject = nullptr;
    void* context = nullptr; // SDL_GLContext
    std::thread::id owner;

    PresentParameters params;
    CreationParameters creation;
    Caps caps;
    Viewport viewport;

    std::uint32_t framebuffer = 0;
    std::uint32_t drawFramebuffer = 0; // what GL_FRAMEBUFFER is bound to
    std::uint32_t colorBuffer = 0;
    std::uint32_t depthBuffer = 0;
    // Where the automatic depth buffer goes on a framebuffer: depth and stencil, or depth alone.
    std::uint32_t depthAttachment = 0;
    std::uint32_t resolveFramebuffer = 0;
    std::uint32_t resolveBuffer = 0;
    bool multisampled = false;

    DeviceState state = DeviceState::Operational;
    bool lostByWindow = false;
    int failResets = 0;
    bool inScene = false;

    Rect presentArea;
    std::function<void()> presentHook;

    std::mutex taskMutex;
    std::vector<std::function<void()>> tasks;

    HRESULT create(plat::window::Window* focus, std::uint32_t adapter, DeviceType type,
                   std::uint32_t behavior, PresentParameters& pp, const Caps& adapterCaps);
    void applyConventions();
    HRESULT applyParameters(PresentParameters& pp);
    HRESULT createBackBuffer();
    void destroyBackBuffer();
    void applyViewport();
    std::uint32_t resolvedFramebuffer();
    bool lostThroughWindow() const;
    bool backBufferBound() const;
    int sampleCount() const;
};

} // namespace plat::gfx
