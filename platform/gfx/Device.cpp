// The device on an OpenGL 4.5 core context: back buffer as a framebuffer with row 0 at the top, the
// one flip at present, window modes, swap interval, loss and reset.
#include "platform/gfx/Device.h"

#include "platform/base/Log.h"
#include "platform/gfx/DeviceCore.h"
#include "platform/gfx/GlInternal.h"
#include "platform/window/Window.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

namespace plat::gfx {

// PRESENT_INTERVAL_ONE, the default value and any unknown value all give one vertical blank per
// swap.
int swapIntervalOf(std::uint32_t presentInterval) {
    switch (presentInterval) {
    case PRESENT_INTERVAL_IMMEDIATE:
        return 0;
    case PRESENT_INTERVAL_TWO:
        return 2;
    case PRESENT_INTERVAL_THREE:
        return 3;
    case PRESENT_INTERVAL_FOUR:
        return 4;
    default:
        return 1;
    }
}

Device::Device() : coreState(std::make_unique<Core>()) {}

Device::~Device() {
    Core& c = *coreState;
    // GL objects can only be deleted with their context current. So the context is made current
    // first and released before it is deleted.
    if (c.context) {
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(c.window), c.context);
        c.destroyBackBuffer();
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(c.window), nullptr);
        SDL_GL_DeleteContext(c.context);
        c.context = nullptr;
    }
    // A device left in full screen would keep the display mode it set.
    if (c.window && (SDL_GetWindowFlags(static_cast<SDL_Window*>(c.window)) & SDL_WINDOW_FULLSCREEN))
        SDL_SetWindowFullscreen(static_cast<SDL_Window*>(c.window), 0);
}

std::uint32_t Device::AddRef() {
    return ++refCount;
}

std::uint32_t Device::Release() {
    std::uint32_t left = --refCount;
    // left is kept in a local because the object is gone after delete this.
    if (left == 0) delete this;
    return left;
}

// ---- Core ----

HRESULT Device::Core::create(plat::window::Window* focus, std::uint32_t adapter, DeviceType type,
                             std::uint32_t behavior, PresentParameters& pp, const Caps& adapterCaps) {
    // The device window from the parameters wins over the focus window.
    plat::window::Window* target = pp.deviceWindow ? pp.deviceWindow : focus;
    if (!target || !target->NativeHandle()) return D3DERR_INVALIDCALL;
    window = target->NativeHandle();
    windowObject = target;
    creation = {adapter, type, focus, behavior};
    caps = adapterCaps;
    caps.adapterOrdinal = adapter;
    caps.deviceType = type;

    // SDL reads these attributes when the context is created, so they must come before
    // SDL_GL_CreateContext.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    context = SDL_GL_CreateContext(static_cast<SDL_Window*>(window));
    if (!context) {
        plat::logLine("graphics: no OpenGL 4.5 core context: %s", SDL_GetError());
        return D3DERR_NOTAVAILABLE;
    }
    // epoxy reports the version times ten, for example 45 for 4.5. The log line splits 33 back
    // into "3.3".
    if (epoxy_gl_version() < 45) {
        plat::logLine("graphics: OpenGL %d.%d is too old, 4.5 is needed", epoxy_gl_version() / 10,
                      epoxy_gl_version() % 10);
        SDL_GL_DeleteContext(context);
        context = nullptr;
        return D3DERR_NOTAVAILABLE;
    }
    // The creating thread owns the context. IsDeviceThread compares against this id.
    owner = std::this_thread::get_id();
    applyConventions();
    HRESULT hr = applyParameters(pp);
    if (FAILED(hr)) {
        SDL_GL_DeleteContext(context);
        context = nullptr;
    }
    return hr;
}

// The one place where D3D's conventions meet GL's.
void Device::Core::applyConventions() {
    // Depth 0..1 as D3D projections produce it; row 0 of every target at the top.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // GL judges facing in window coordinates, which the upper-left origin turns y-down like D3D's
    // screen; D3D's front faces are clockwise there.
    glFrontFace(GL_CW);
    // These are the starting states every later draw assumes until the device changes them.
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_DITHER);
    glEnable(GL_PROGRAM_POINT_SIZE);
}

HRESULT Device::Core::applyParameters(PresentParameters& pp) {
    SDL_Window* w = static_cast<SDL_Window*>(window);
    // Full screen asks for the display mode closest to the requested size and refresh rate. If
    // none is found, the window keeps its current mode.
    if (!pp.windowed) {
        SDL_DisplayMode want{};
        want.w = int(pp.backBufferWidth);
        want.h = int(pp.backBufferHeight);
        want.refresh_rate = int(pp.fullScreenRefreshRate);
        SDL_DisplayMode closest{};
        int display = SDL_GetWindowDisplayIndex(w);
        if (display < 0) display = 0;
        if (SDL_GetClosestDisplayMode(display, &want, &closest)) SDL_SetWindowDisplayMode(w, &closest);
        if (SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN) != 0) {
            plat::logLine("graphics: full screen refused: %s", SDL_GetError());
            return D3DERR_NOTAVAILABLE;
        }
    } else if (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) {
        SDL_SetWindowFullscreen(w, 0);
    }
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(w, &dw, &dh);
    // A zero width or height takes the drawable size, at least 1. pp is a reference, so the caller
    // sees the filled-in values too.
    if (pp.backBufferWidth == 0) pp.backBufferWidth = std::uint32_t(std::max(dw, 1));
    if (pp.backBufferHeight == 0) pp.backBufferHeight = std::uint32_t(std::max(dh, 1));
    if (pp.backBufferFormat == FMT_UNKNOWN) pp.backBufferFormat = FMT_X8R8G8B8;
    if (pp.backBufferCount == 0) pp.backBufferCount = 1;
    params = pp;
    SDL_GL_SetSwapInterval(swapIntervalOf(pp.presentationInterval));
    HRESULT hr = createBackBuffer();
    if (FAILED(hr)) return hr;
    // The viewport covers the new back buffer with depth 0..1.
    viewport = {0, 0, params.backBufferWidth, params.backBufferHeight, 0.0f, 1.0f};
    applyViewport();
    return D3D_OK;
}

int Device::Core::sampleCount() const {
    // Types 2-16 are used as the sample count. A nonmaskable type maps quality 0, 1, 2 and
    // 3-or-more to 2, 4, 8 and 16 samples. None and 1 give 0, which means single-sample.
    if (params.multiSampleType >= 2 && params.multiSampleType <= 16) return int(params.multiSampleType);
    if (params.multiSampleType == MULTISAMPLE_NONMASKABLE)
        return 2 << std::min<std::uint32_t>(params.multiSampleQuality, 3);
    return 0;
}

static GLenum colorFormatOf(Format f) {
    switch (f) {
    case FMT_A2R10G10B10:
    case FMT_A2B10G10R10:
        return GL_RGB10_A2;
    case FMT_R5G6B5:
        return GL_RGB565;
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
        return GL_RGB5_A1;
    default:
        // Every other format, including X8R8G8B8, gets 8-bit RGBA storage.
        return GL_RGBA8;
    }
}

static GLenum depthFormatOf(Format f) {
    switch (f) {
    case FMT_D32:
        return GL_DEPTH_COMPONENT32;
    case FMT_D16:
        return GL_DEPTH_COMPONENT16;
    case FMT_D24X8:
        return GL_DEPTH_COMPONENT24;
    default:
        // D24S8 and any other unlisted format get combined depth and stencil, which decides the
        // attachment point chosen below.
        return GL_DEPTH24_STENCIL8;
    }
}

HRESULT Device::Core::createBackBuffer() {
    // A Reset recreates the back buffer, so the old objects go first.
    destroyBackBuffer();
    const GLsizei w = GLsizei(params.backBufferWidth), h = GLsizei(params.backBufferHeight);
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // The request is clamped to what the driver allows. 0 samples makes ordinary single-sample
    // storage.
    const GLsizei samples = std::min<GLsizei>(sampleCount(), maxSamples);
    glCreateFramebuffers(1, &framebuffer);
    glCreateRenderbuffers(1, &colorBuffer);
    glNamedRenderbufferStorageMultisample(colorBuffer, samples, colorFormatOf(params.backBufferFormat), w, h);
    glNamedFramebufferRenderbuffer(framebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer);
    if (params.enableAutoDepthStencil) {
        glCreateRenderbuffers(1, &depthBuffer);
        const GLenum df = depthFormatOf(params.autoDepthStencilFormat);
        glNamedRenderbufferStorageMultisample(depthBuffer, samples, df, w, h);
        depthAttachment = df == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        glNamedFramebufferRenderbuffer(framebuffer, depthAttachment, GL_RENDERBUFFER, depthBuffer);
    }
    // A multisampled back buffer gets a single-sample copy, which is the target for resolving at
    // Present and at read-back.
    if (samples > 0) {
        glCreateFramebuffers(1, &resolveFramebuffer);
        glCreateRenderbuffers(1, &resolveBuffer);
        glNamedRenderbufferStorage(resolveBuffer, GL_RGBA8, w, h);
        glNamedFramebufferRenderbuffer(resolveFramebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                       resolveBuffer);
    }
    multisampled = samples > 0;
    // Only the main framebuffer's completeness is checked. On failure everything is deleted and
    // the back buffer is left empty.
    if (glCheckNamedFramebufferStatus(framebuffer, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        plat::logLine("graphics: the back buffer (%dx%d, %d samples) cannot be made", int(w), int(h),
                      int(samples));
        destroyBackBuffer();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // drawFramebuffer records which framebuffer is bound for drawing.
    drawFramebuffer = framebuffer;
    return D3D_OK;
}

void Device::Core::destroyBackBuffer() {
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (resolveFramebuffer) glDeleteFramebuffers(1, &resolveFramebuffer);
    GLuint rbs[3] = {colorBuffer, depthBuffer, resolveBuffer};
    for (GLuint rb : rbs)
        if (rb) glDeleteRenderbuffers(1, &rb);
    // Zeroing the names lets a later destroy or create run without double deletes.
    framebuffer = resolveFramebuffer = colorBuffer = depthBuffer = resolveBuffer = 0;
    multisampled = false;
}

void Device::Core::applyViewport() {
    // With the upper-left clip origin, viewport.y counts rows from the top, as in D3D.
    glViewport(GLint(viewport.x), GLint(viewport.y), GLsizei(viewport.width), GLsizei(viewport.height));
    glDepthRangef(viewport.minZ, viewport.maxZ);
}

// The framebuffer that holds the finished single-sample image of the back buffer.
std::uint32_t Device::Core::resolvedFramebuffer() {
    // Without multisampling, the back buffer itself is already the finished image.
    if (!multisampled) return framebuffer;
    const GLint w = GLint(params.backBufferWidth), h = GLint(params.backBufferHeight);
    glBlitNamedFramebuffer(framebuffer, resolveFramebuffer, 0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT,
                           GL_NEAREST);
    return resolveFramebuffer;
}

bool Device::Core::lostThroughWindow() const {
    // A full-screen device is lost while its window is minimised, as D3D's exclusive mode is.
    const std::uint32_t flags = SDL_GetWindowFlags(static_cast<SDL_Window*>(window));
    // Both flags are needed. A minimised windowed device is not lost.
    return (flags & SDL_WINDOW_FULLSCREEN) && (flags & SDL_WINDOW_MINIMIZED);
}

// ---- Device ----

HRESULT Device::TestCooperativeLevel() {
    Core& c = *coreState;
    // A full-screen window that is minimised loses the device, marked as lost by the window.
    if (c.state == DeviceState::Operational && c.lostThroughWindow()) {
        c.state = DeviceState::Lost;
        c.lostByWindow = true;
    }
    // Only a loss caused by the window turns into NotReset when the window comes back. A simulated
    // Lost stays until SimulateLoss sets another state.
    if (c.state == DeviceState::Lost && c.lostByWindow && !c.lostThroughWindow())
        c.state = DeviceState::NotReset;
    switch (c.state) {
    case DeviceState::Lost:
        return D3DERR_DEVICELOST;
    case DeviceState::NotReset:
        return D3DERR_DEVICENOTRESET;
    default:
        return D3D_OK;
    }
}

HRESULT Device::Reset(PresentParameters& pp) {
    Core& c = *coreState;
    // Reset touches GL, so only the owning thread may call it.
    if (!IsDeviceThread()) return D3DERR_INVALIDCALL;
    // A lost device cannot be reset until it reaches NotReset.
    if (c.state == DeviceState::Lost) return D3DERR_DEVICELOST;
    // Each simulated failure is used up by one Reset attempt.
    if (c.failResets > 0) {
        --c.failResets;
        return D3DERR_INVALIDCALL;
    }
    // Resetting inside BeginScene/EndScene is refused.
    if (c.inScene) return D3DERR_INVALIDCALL;
    HRESULT hr = c.applyParameters(pp);
    if (FAILED(hr)) {
        // The device stays unusable until a Reset succeeds.
        c.state = DeviceState::NotReset;
        return hr;
    }
    c.state = DeviceState::Operational;
    c.lostByWindow = false;
    // As after a D3D reset: every state back to its default and the back buffer the target again.
    ResetStates();
    gl::checkErrors("Reset");
    return D3D_OK;
}

HRESULT Device::Present() {
    Core& c = *coreState;
    if (!IsDeviceThread()) return D3DERR_INVALIDCALL;
    // Tasks queued by other threads run before the frame is shown.
    RunQueuedTasks();
    if (c.state == DeviceState::Operational && c.lostThroughWindow()) {
        c.state = DeviceState::Lost;
        c.lostByWindow = true;
    }
    // Present also reports a NotReset device as lost.
    if (c.state != DeviceState::Operational) return D3DERR_DEVICELOST;
    SDL_Window* w = static_cast<SDL_Window*>(c.window);
    const GLint bw = GLint(c.params.backBufferWidth), bh = GLint(c.params.backBufferHeight);
    const GLuint source = c.resolvedFramebuffer();
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(w, &dw, &dh);
    // The area in drawable pixels (they differ from client pixels on a high-DPI display).
    int ww = 0, wh = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    const Rect& a = c.presentArea;
    int x0 = 0, y0 = 0, x1 = dw, y1 = dh;
    // The present area is in client pixels and is scaled to drawable pixels. With a window 800
    // wide and a drawable 1600 wide, left 100 becomes 200. The 64-bit product cannot overflow. An
    // empty area means the whole drawable.
    if (a.right > a.left && a.bottom > a.top && ww > 0 && wh > 0) {
        x0 = int(std::int64_t(a.left) * dw / ww);
        x1 = int(std::int64_t(a.right) * dw / ww);
        y0 = int(std::int64_t(a.top) * dh / wh);
        y1 = int(std::int64_t(a.bottom) * dh / wh);
    }
    if (c.presentHook) {
        // The dialog's controls draw with GL state of their own: the device sends its state afresh at
        // its next draw.
        ForgetGlState();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        for (int i = 0; i < 6; ++i)
            glDisable(GL_CLIP_DISTANCE0 + i);
        // The window is cleared first because the blit may cover only the present area.
        glClearColor(0.94f, 0.94f, 0.94f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The one flip: targets keep row 0 at the top, the window's framebuffer has it at the bottom.
    const bool sameSize = (x1 - x0) == bw && (y1 - y0) == bh;
    // Destination y runs from dh - y0 down to dh - y1, which flips the image. With the whole
    // 600-row drawable, target row 0 lands at window y 600. Scaling uses linear filtering, and an
    // exact fit copies with nearest.
    glBlitNamedFramebuffer(source, 0, 0, 0, bw, bh, x0, dh - y0, x1, dh - y1, GL_COLOR_BUFFER_BIT,
                           sameSize ? GL_NEAREST : GL_LINEAR);
    if (c.presentHook) {
        // The hook draws with GL's own origin and depth range, over the whole window.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The clip control and viewport are restored after the hook, so the device's later draws
        // keep D3D's conventions.
        glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
        glViewport(0, 0, dw, dh);
        c.presentHook();
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        c.applyViewport();
    }
    SDL_GL_SwapWindow(w);
    // The back buffer is rebound after the swap, so the next frame draws into it and not into the
    // window.
    glBindFramebuffer(GL_FRAMEBUFFER, c.framebuffer);
    c.drawFramebuffer = c.framebuffer;
    gl::checkErrors("Present");
    return D3D_OK;
}

void Device::SetPresentArea(const Rect& area) {
    coreState->presentArea = area;
}

void Device::SetPresentHook(std::function<void()> hook) {
    coreState->presentHook = std::move(hook);
}

HRESULT Device::BeginScene() {
    Core& c = *coreState;
    // Beginning twice, or from another thread, is refused. Queued tasks run at each scene start.
    if (c.inScene || !IsDeviceThread()) return D3DERR_INVALIDCALL;
    RunQueuedTasks();
    c.inScene = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    Core& c = *coreState;
    if (!c.inScene) return D3DERR_INVALIDCALL;
    c.inScene = false;
    return D3D_OK;
}

HRESULT Device::Clear(std::uint32_t count, const Rect* rects, std::uint32_t flags, Color color, float z,
                      std::uint32_t stencil) {
    Core& c = *coreState;
    if (!IsDeviceThread()) return D3DERR_INVALIDCALL;
    // Depth or stencil clears need an auto depth buffer only while the back buffer is bound.
    // Another bound target is not checked here.
    if ((flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) && !c.params.enableAutoDepthStencil && c.backBufferBound())
        return D3DERR_INVALIDCALL;
    GLbitfield mask = 0;
    if (flags & CLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
    if (flags & CLEAR_ZBUFFER) mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & CLEAR_STENCIL) mask |= GL_STENCIL_BUFFER_BIT;
    if (!mask) return D3D_OK;

    // A clear writes every channel whatever the write masks and scissor of the drawing say; they are
    // put back afterwards.
    GLboolean colorMask[4], depthMask;
    GLint stencilMask = 0, scissorBox[4];
    const GLboolean scissorOn = glIsEnabled(GL_SCISSOR_TEST);
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
    glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    // The colour is ARGB. 0x80FF0000 gives red 1, green 0, blue 0 and alpha 128/255.
    glClearColor(float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                 float(color & 0xFF) / 255.0f, float((color >> 24) & 0xFF) / 255.0f);
    // The depth clear value is clamped to 0..1.
    glClearDepthf(std::clamp(z, 0.0f, 1.0f));
    glClearStencil(GLint(stencil));
    glEnable(GL_SCISSOR_TEST);
    const Viewport& v = c.viewport;
    auto clearBox = [&](std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
        // Each rectangle is clipped to the viewport. A rectangle wholly outside clears nothing.
        l = std::max<std::int32_t>(l, std::int32_t(v.x));
        t = std::max<std::int32_t>(t, std::int32_t(v.y));
        r = std::min<std::int32_t>(r, std::int32_t(v.x + v.width));
        b = std::min<std::int32_t>(b, std::int32_t(v.y + v.height));
        if (r <= l || b <= t) return;
        // Rows count from the top in every target, as the viewport does.
        glScissor(l, t, r - l, b - t);
        glClear(mask);
    };
    // No rectangles, or a null array, clears the whole viewport.
    if (count == 0 || !rects)
        clearBox(std::int32_t(v.x), std::int32_t(v.y), std::int32_t(v.x + v.width),
                 std::int32_t(v.y + v.height));
    else
        for (std::uint32_t i = 0; i < count; ++i)
            clearBox(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
    // The masks and scissor box read before the clear are put back, so drawing states are
    // unchanged.
    glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    glDepthMask(depthMask);
    glStencilMask(GLuint(stencilMask));
    glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
    if (!scissorOn) glDisable(GL_SCISSOR_TEST);
    gl::checkErrors("Clear");
    return D3D_OK;
}

bool Device::Core::backBufferBound() const {
    GLint fb = 0;
    // The answer comes from GL's current binding, not from drawFramebuffer.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fb);
    return GLuint(fb) == framebuffer;
}

HRESULT Device::SetViewport(const Viewport& viewport) {
    Core& c = *coreState;
    if (!IsDeviceThread()) return D3DERR_INVALIDCALL;
    // A zero-sized viewport and a depth range with minZ above maxZ are refused.
    if (viewport.width == 0 || viewport.height == 0 || viewport.minZ > viewport.maxZ)
        return D3DERR_INVALIDCALL;
    c.viewport = viewport;
    c.applyViewport();
    return D3D_OK;
}

HRESULT Device::GetViewport(Viewport& viewport) const {
    viewport = coreState->viewport;
    return D3D_OK;
}

HRESULT Device::GetBackBufferDesc(SurfaceDesc& desc) const {
    const Core& c = *coreState;
    // There is no description while the back buffer is not made.
    if (!c.framebuffer) return D3DERR_INVALIDCALL;
    desc.format = c.params.backBufferFormat;
    desc.width = c.params.backBufferWidth;
    desc.height = c.params.backBufferHeight;
    desc.multiSampleType = c.params.multiSampleType;
    desc.multiSampleQuality = c.params.multiSampleQuality;
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(Caps& caps) const {
    caps = coreState->caps;
    return D3D_OK;
}

HRESULT Device::GetCreationParameters(CreationParameters& params) const {
    params = coreState->creation;
    return D3D_OK;
}

HRESULT Device::GetDisplayMode(DisplayMode& mode) const {
    SDL_DisplayMode m{};
    SDL_Window* w = static_cast<SDL_Window*>(coreState->window);
    const bool full = SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN;
    int display = std::max(0, SDL_GetWindowDisplayIndex(w));
    // A full-screen window reports its own mode, and a windowed one the desktop mode. A negative
    // display index falls back to display 0.
    if ((full ? SDL_GetWindowDisplayMode(w, &m) : SDL_GetDesktopDisplayMode(display, &m)) != 0)
        return D3DERR_INVALIDCALL;
    // The format is always reported as X8R8G8B8.
    mode = {std::uint32_t(m.w), std::uint32_t(m.h), std::uint32_t(m.refresh_rate), FMT_X8R8G8B8};
    return D3D_OK;
}

const PresentParameters& Device::GetPresentParameters() const {
    return coreState->params;
}

std::uint32_t Device::GetAvailableTextureMem() const {
    GLint kb = 0;
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info"))
        glGetIntegerv(0x9049, &kb);
    else if (epoxy_has_gl_extension("GL_ATI_meminfo")) {
        GLint v[4] = {};
        glGetIntegerv(0x87FC, v);
        kb = v[0];
    }
    // The value is multiplied by 1024 and capped at 0xFFFFFFFF. 8388608 would give 8 GiB and is
    // capped. Without either extension, or for a value of 0 or less, the result is 0.
    return kb > 0 ? std::uint32_t(std::min<std::int64_t>(std::int64_t(kb) * 1024, 0xFFFFFFFFll)) : 0;
}

HRESULT Device::ReadBackBuffer(std::vector<std::uint32_t>& pixels, std::uint32_t& width,
                               std::uint32_t& height) {
    Core& c = *coreState;
    if (!IsDeviceThread() || !c.framebuffer) return D3DERR_INVALIDCALL;
    width = c.params.backBufferWidth;
    height = c.params.backBufferHeight;
    // A multisampled back buffer is resolved first, because pixels cannot be read from multisample
    // storage.
    const GLuint source = c.resolvedFramebuffer();
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    // Rows are packed with no padding, which the per-pixel loop below relies on.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // The previous read binding is restored, so other read paths are not disturbed.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    // Memory row 0 is already the top row of the image.
    pixels.resize(std::size_t(width) * height);
    // RGBA bytes become ARGB words. Bytes 10, 20, 30 and 255 give 0xFF0A141E.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (std::uint32_t(rgba[i * 4 + 3]) << 24) | (std::uint32_t(rgba[i * 4]) << 16) |
                    (std::uint32_t(rgba[i * 4 + 1]) << 8) | rgba[i * 4 + 2];
    gl::checkErrors("ReadBackBuffer");
    return D3D_OK;
}

PixelToClip Device::GetPixelToClip() const {
    const Viewport& v = coreState->viewport;
    // Scale and offset take a D3D pixel coordinate to clip space. For width 800, x 0 maps to
    // 0.0025 * 0 - 0.99875, which is the centre of GL's first pixel. The y scale is negative, so
    // row 0 maps near +1.
    const float w = float(std::max<std::uint32_t>(v.width, 1)),
                h = float(std::max<std::uint32_t>(v.height, 1));
    // D3D9 centres pixel (i, j) on the coordinate (i, j); GL on (i + 0.5, j + 0.5).
    return {2.0f / w, -2.0f / h, 1.0f / w - 1.0f, 1.0f - 1.0f / h};
}

bool Device::IsDeviceThread() const {
    return std::this_thread::get_id() == coreState->owner;
}

void Device::RunOnDeviceThread(std::function<void()> task) {
    // On the owning thread a task runs at once. Otherwise it waits for the next Present or
    // BeginScene.
    if (IsDeviceThread()) {
        task();
        return;
    }
    std::lock_guard<std::mutex> lock(coreState->taskMutex);
    coreState->tasks.push_back(std::move(task));
}

void Device::RunQueuedTasks() {
    if (!IsDeviceThread()) return;
    std::vector<std::function<void()>> run;
    {
        std::lock_guard<std::mutex> lock(coreState->taskMutex);
        // The queue is swapped out under the lock and run outside it. Other threads can keep
        // queuing, and their tasks wait for the next call.
        run.swap(coreState->tasks);
    }
    for (auto& t : run)
        t();
}

std::uint32_t Device::BackBufferFramebuffer() const {
    return coreState->framebuffer;
}

void Device::BindBackBuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, coreState->framebuffer);
    coreState->drawFramebuffer = coreState->framebuffer;
    // Binding the back buffer also reapplies the stored viewport.
    coreState->applyViewport();
}

void Device::SimulateLoss(DeviceState state) {
    coreState->state = state;
    // Clearing lostByWindow stops TestCooperativeLevel from recovering this state by itself.
    coreState->lostByWindow = false;
}

void Device::SimulateResetFailures(int count) {
    // Negative counts are treated as 0.
    coreState->failResets = std::max(0, count);
}

void Device::SimulateGlError() {
    if (!IsDeviceThread()) return;
    glEnable(0xFFFF); // no such capability: GL_INVALID_ENUM
    gl::checkErrors("SimulateGlError");
}

std::uint64_t Device::GlErrorCount() const {
    return gl::errorsFound();
}

} // namespace plat::gfx
