// The tools' 3D view on the platform's device: set-up, frame brackets, texts and mouse.
#include "editors/view/cEditDXview.h"

#include "common/core/CD3DSettings.h"
#include "common/core/cSysFiles.h"
#include "common/core/dxTimer.h"
#include "common/engine/cDynBufferPool.h"
#include "common/engine/cEffect.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/cShadowMap.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/effectParameters.h"
#include "common/engine/frameStats.h"
#include "common/engine/gameD3Dfont.h"
#include "common/engine/libTex.h"
#include "common/engine/vertexDecls.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cGameEnvironment.h"
#include "common/sea/cSeaPlane.h"
#include "common/ships/gameCalendar.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Direct3D.h"
#include "platform/gfx/Effect.h"
#include "platform/gfx/ResourceTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace plat;
using namespace plat::gfx;
namespace dx = plat::dx;

// The tools' own values of the drawing code's switches (the game has its own).
std::uint8_t unitStateView = 0;
std::uint8_t stateViewModes[4] = {};
std::uint8_t wireframeView = 0;
std::uint8_t currentRenderState = 0;
std::uint8_t viewerShadowsOn = 0;

namespace {

constexpr float kFieldOfView = 0.62831853f; // 36 degrees
// Preset 0 draws out to kFar, and preset 4, the state view, only to kStateFar; both presets share
// kNear.
constexpr float kNear = 1.852f, kFar = 23150.0f, kStateFar = 1852.0f;
// Init sets the fog to run from 0 to kFogEnd, which lies short of kFar, so the fog is complete
// before the far plane is reached.
constexpr float kFogEnd = 22224.0f;
// The screen the tools' shadow map is sized for: a square map of 4096, or the device's largest texture.
constexpr int kShadowScreenWidth = 1024, kShadowScreenHeight = 768;
// The tools leave the shadow's blur at 0: the filter taps lie half a texel apart.
constexpr float kShadowBlur = 0.0f;
// The unit viewer's billboards.
constexpr std::uint32_t kBillboards = 1024;

// One row for each effect that Init loads: the object to fill, the shader file, and the message
// logged when the effect does not come out valid.
struct effectRow {
    cEffect* effect;
    const char* file;
    const char* error;
};

} // namespace

// The font is made here without a device; its device objects are created only in Init and are
// dropped in releaseDevice.
cEditDXview::cEditDXview() : font(std::make_unique<gameD3Dfont>("Arial Cyr", 8, 0)) {
    modelRotation = dx::MatrixIdentity();
}

// Destruction goes through releaseDevice, the same path Init takes to drop an earlier device
// before it builds a new one.
cEditDXview::~cEditDXview() {
    releaseDevice();
}

// Searches every adapter for a hardware (HAL) device with a windowed combination whose adapter
// format equals the desktop's. It returns false when there is no Direct3D object, when the desktop
// mode cannot be read, or when no combination qualifies.
bool cEditDXview::chooseAdapterMode(CD3DModeSettings& out) {
    DisplayMode desktop;
    if (!d3dDeviceList.direct3d || FAILED(d3dDeviceList.direct3d->GetAdapterDisplayMode(0, desktop)))
        return false;
    const CD3DAdapterEntry* adapter = nullptr;
    const CD3DDeviceEntry* dev = nullptr;
    const CD3DComboEntry* combo = nullptr;
    for (const CD3DAdapterEntry& a : d3dDeviceList.adapters) {
        for (const CD3DDeviceEntry& d : a.devices) {
            if (d.deviceType != DEVTYPE_HAL) continue;
            for (const CD3DComboEntry& c : d.combos) {
                if (!c.windowed || c.adapterFormat != desktop.format) continue;
                // The first qualifying combination is kept as a fallback, in case none has a back
                // buffer in the desktop format.
                if (!combo) adapter = &a, dev = &d, combo = &c;
                // A combination whose back-buffer format equals its adapter format ends the search
                // at once, across all adapters.
                if (c.backBufferFormat == c.adapterFormat) {
                    adapter = &a, dev = &d, combo = &c;
                    goto found;
                }
            }
        }
    }
found:
    if (!combo) return false;
    out = CD3DModeSettings();
    out.adapter = adapter;
    out.device = dev;
    out.combo = combo;
    out.displayMode = desktop;
    // The first depth format of the combination: a list may hold only one.
    out.depthStencilFormat = combo->depthStencilFormats.empty() ? 0 : combo->depthStencilFormats.front();
    // The last multisample type listed is taken, with the highest quality, which is the level
    // count minus one. For example, 4 levels give quality 3 and 0 levels give 0. The counts are
    // read only when both lists have the same length.
    if (!combo->multisampleTypes.empty()) {
        out.multisampleType = combo->multisampleTypes.back();
        const std::uint32_t levels = combo->multisampleQualities.size() == combo->multisampleTypes.size()
                                         ? combo->multisampleQualities.back()
                                         : 0;
        out.multisampleQuality = levels > 0 ? levels - 1 : 0;
    }
    // An empty list falls back to software vertex processing, and an empty present-interval list
    // falls back to immediate presentation.
    out.vertexProcessingType = combo->vertexProcessingTypes.empty()
                                   ? std::uint8_t(kVPSoftware)
                                   : std::uint8_t(combo->vertexProcessingTypes.front());
    out.presentInterval =
        combo->presentIntervals.empty() ? PRESENT_INTERVAL_IMMEDIATE : combo->presentIntervals.front();
    return true;
}

// Init starts from nothing: releaseDevice first, then the Direct3D object, enumeration, mode
// choice and device. Each failure clears the enumeration and the settings and releases the
// Direct3D object before it returns, so a failed Init leaves no device behind.
HRESULT cEditDXview::Init(plat::window::Window* window, const plat::window::Rect& area) {
    releaseDevice();
    direct3d = direct3DCreate();
    if (!direct3d) return D3DERR_NOTAVAILABLE;
    // Enumeration is asked only for windowed modes with a depth buffer, which matches the windowed
    // choice made below.
    d3dDeviceList.usesDepthBuffer = 1;
    d3dDeviceList.requiresWindowed = 1;
    if (FAILED(d3dDeviceList.Enumerate(direct3d))) {
        d3dDeviceList.clear();
        d3dDeviceList.direct3d = nullptr;
        safeRelease(direct3d);
        return E_FAIL;
    }
    d3dSettings.clear();
    d3dSettings.modeWindowed = 1;
    if (!chooseAdapterMode(d3dSettings.windowed)) {
        d3dSettings.clear();
        d3dDeviceList.clear();
        d3dDeviceList.direct3d = nullptr;
        safeRelease(direct3d);
        return D3DERR_NOTFOUND;
    }
    CD3DModeSettings& s = d3dSettings.windowed;
    // Each side is held to at least 2 pixels. A collapsed 0 by 0 area therefore gives a 2 by 2
    // back buffer and camera screen.
    viewWidth = std::uint32_t(std::max(area.width(), 2));
    viewHeight = std::uint32_t(std::max(area.height(), 2));
    s.width = std::int32_t(viewWidth);
    s.height = std::int32_t(viewHeight);
    sysFiles.logString("Setting D3D settings:\n");
    sysFiles.logPrintf(
        "\tadapter %u %s, windowed %ux%u, back buffer %s, depth %s, multisample %s (%u), %s vertex "
        "processing\n",
        s.adapter->adapterOrdinal, d3dDeviceTypeName(s.device->deviceType), viewWidth, viewHeight,
        d3dFormatName(s.combo->backBufferFormat), d3dFormatName(s.depthStencilFormat),
        d3dMultisampleTypeName(s.multisampleType), s.multisampleQuality,
        s.vertexProcessingType == kVPSoftware ? "software"
        : s.vertexProcessingType == kVPMixed  ? "mixed"
                                              : "hardware");

    presentParams = PresentParameters();
    presentParams.windowed = true;
    presentParams.backBufferCount = 1;
    presentParams.backBufferFormat = s.combo->backBufferFormat;
    presentParams.backBufferWidth = viewWidth;
    presentParams.backBufferHeight = viewHeight;
    presentParams.multiSampleType = s.multisampleType;
    presentParams.multiSampleQuality = s.multisampleQuality;
    presentParams.swapEffect = SWAPEFFECT_DISCARD;
    presentParams.deviceWindow = window;
    presentParams.enableAutoDepthStencil = true;
    presentParams.autoDepthStencilFormat = s.depthStencilFormat;
    presentParams.flags = PRESENTFLAG_DISCARD_DEPTHSTENCIL;
    presentParams.fullScreenRefreshRate = 0;
    // The loop is held to a frame rate of its own (the tool's frame limiter), not to the display.
    presentParams.presentationInterval = PRESENT_INTERVAL_IMMEDIATE;

    // Creation is always multithreaded. The vertex-processing flags follow the chosen type, and an
    // unknown type adds none.
    std::uint32_t behavior = CREATE_MULTITHREADED;
    switch (s.vertexProcessingType) {
    case kVPSoftware:
        behavior |= CREATE_SOFTWARE_VERTEXPROCESSING;
        break;
    case kVPMixed:
        behavior |= CREATE_MIXED_VERTEXPROCESSING;
        break;
    case kVPHardware:
        behavior |= CREATE_HARDWARE_VERTEXPROCESSING;
        break;
    case kVPPureHardware:
        behavior |= CREATE_HARDWARE_VERTEXPROCESSING | CREATE_PUREDEVICE;
        break;
    default:
        break;
    }
    HRESULT hr = direct3d->CreateDevice(s.adapter->adapterOrdinal, s.device->deviceType, window, behavior,
                                        presentParams, &device);
    if (FAILED(hr)) {
        device = nullptr;
        d3dSettings.clear();
        d3dDeviceList.clear();
        d3dDeviceList.direct3d = nullptr;
        safeRelease(direct3d);
        return hr;
    }
    // The device is given the view's rectangle inside the window here, and again on every resize.
    device->SetPresentArea(Rect{area.left, area.top, area.right, area.bottom});

    // Vertex declarations exist from here until releaseDevice releases them.
    createVertexDecls(device);
    gameCamera.SetScreenSize(viewWidth, viewHeight);
    // Preset 0 serves the normal view; preset 4 serves the state view with its shorter far plane.
    gameCamera.SetViewportPreset(0, kFieldOfView, kNear, kFar, viewWidth, viewHeight, 0, 0);
    gameCamera.SetViewportPreset(4, kFieldOfView, kNear, kStateFar, viewWidth, viewHeight, 0, 0);
    gameCamera.minZoomDistance = 5.0f;
    gameCamera.heightFloor = 0.0f;

    if (viewerShadowsOn) {
        cShadowMap::InitEffect(device);
        if (!effShadow.valid) sysFiles.logError("cEditDXview::Init", "%s", "ERROR: effShadow NOT created");
        shadowMap.RestoreD3Dobj(device, kShadowScreenWidth, kShadowScreenHeight);
    }

    // The render-state cache is pointed at the new device before any state is set through it.
    renderStates.Attach(device);
    renderStates.SetCull(CULL_CCW);

    const effectRow effects[] = {
        {&effTextured, "textured.hlsl", "ERROR: effEnsign NOT created"},
        {&effNormalMap, "normalmap.hlsl", "ERROR: effMainMesh NOT created"},
        {&effSimple, "simple.hlsl", "ERROR: effColorOnly NOT created"},
    };
    // A failed effect is logged and Init goes on, so the view comes up even with some effects
    // missing.
    for (const effectRow& e : effects) {
        e.effect->Init(device, e.file);
        if (!e.effect->valid) sysFiles.logError("cEditDXview::Init", "%s", e.error);
    }
    // The drawing code reads the handles from these tables; a missing effect leaves its table null.
    lookUpParameters(effTextured, effEnsignParams);
    lookUpParameters(effNormalMap, effMainMeshParams);
    lookUpParameters(effSimple, effColorOnlyParams);

    // The first view puts the eye at (15, 4, 0) looking at (0, 1, 0); cameraPoint records the same
    // eye point that setCameraPoint later replaces.
    gameCamera.SetViewPreset(0, true);
    gameCamera.SetView(dx::Vector3(15, 4, 0), dx::Vector3(0, 1, 0), gameCamera.up);
    cameraPoint = dx::Vector3(15, 4, 0);
    unitStateView = cameraFlag;

    applyRenderStates();

    cGameEnvironment& env = gameEnvironment;
    env.fogStart = 0.0f;
    env.fogEnd = kFogEnd;
    // Each wind and wave value is set equal to its target.
    env.windSpeed = env.windSpeedTarget = 2.0f;
    env.windDirection = env.windDirectionTarget = -2.3561945f;
    env.wavePower = env.wavePowerTarget = 1.5f;
    env.waveDirection = env.waveDirectionTarget = -2.3561945f;
    env.SetWaterColor(1.0f, 1.0f, 1.0f, 0.5f);

    // The calendar's zone is whole hours east of Greenwich at the place's longitude.
    battleCalendar.timeZone = int(std::floor(124.0 / 15.0)) + 1;
    battleCalendar.set(25, 1, 1904, 12, 0);
    env.SetGeoPosition(124.0f, 37.0f);
    env.setSunByAngles(135.0f, 45.0f, true);
    env.ChangeWindTarget();
    env.UpdateWind(1.0f);

    modelRotation = dx::MatrixIdentity();

    // The unit viewer's sea and billboards, made before the first frame updates or draws them.
    if (kind == viewerKind::unitViewer) {
        seaPlane.Reset(device);
        seaPlane.Init(device, true);
        bbdParticles.InitBbd(device, kBillboards);
        // sceneReady records that the sea and billboards exist. frameMove, sceneEnd, resetScene
        // and releaseDevice all test it, so the model viewer never touches them.
        sceneReady = true;
    }

    font->InitD3Dobj(device);
    font->RestoreD3Dobj(device);
    // The texture's index lands in hitTexture, and releaseDevice frees it when that index is not
    // negative.
    texLib.AddTex(device, "hit_sp.tga", hitTexture, 3, 0, false, true, -1);

    // The state-view switches are cleared and the frame timing is reset; lastTime of -1 marks the
    // next frameMove as the first frame.
    unitStateView = 0;
    std::fill(std::begin(stateViewModes), std::end(stateViewModes), std::uint8_t(0));
    frameTime = smoothedFrameTime = 0.0f;
    lastTime = -1;
    return D3D_OK;
}

// Sets the fixed states the tools draw with. Init calls it, and so does resize after every device
// Reset.
void cEditDXview::applyRenderStates() {
    renderStates.Attach(device);
    device->SetRenderState(RS_DITHERENABLE, 1);
    renderStates.SetLighting(false);
    renderStates.SetZ(true, true);
    renderStates.SetCull(CULL_CCW);
    device->SetRenderState(RS_AMBIENT, 0xff808080u);
    device->SetSamplerState(0, SAMP_MAGFILTER, TEXF_LINEAR);
    device->SetSamplerState(0, SAMP_MINFILTER, TEXF_LINEAR);
}

float cEditDXview::frameMove() {
    const double now = dxTimerDouble(kTimerAbsolute);
    // The first frame has no previous one: a nominal 60th of a second keeps the rate text sensible.
    frameTime = lastTime < 0 ? 1.0f / 60.0f : std::max(float(now - lastTime), 0.00001f);
    lastTime = now;
    gameCamera.Update(frameTime, cameraFlag != 0, gameEnvironment.waveHeight);
    // The model viewer has no billboards and no sea; the unit viewer's come with its device.
    if (sceneReady) {
        const float* w = gameEnvironment.windVector;
        bbdParticles.Update(frameTime, dx::Vector3(w[0], w[1], w[2]), gameCamera.forward, gameCamera.eye);
        // The close-up sea lies under what the camera looks at: the ship.
        if (seaShown) seaPlane.Update(device, frameTime, true, &gameCamera.target);
    }
    return frameTime;
}

// Clears target, depth and stencil to the water colour, then opens the scene. It returns false
// without a device or when a call fails; in that case no scene is open.
bool cEditDXview::sceneBegin() {
    if (!device) return false;
    // The counters start over each frame. The weapon, device and flag counts are reset only for
    // the unit viewer, because only its text shows them.
    frameDrawCalls = 0;
    frameTriangles = 0;
    if (kind == viewerKind::unitViewer) {
        frameTrianglesWeapons = 0;
        frameTrianglesDevices = 0;
        frameTrianglesFlags = 0;
    }
    float c[3];
    gameEnvironment.GetWaterColor(c);
    const std::uint32_t clear = cGameEnvironment::toD3DColor(c[0], c[1], c[2]);
    HRESULT hr = device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, clear, 1.0f, 0);
    if (FAILED(hr)) {
        sysFiles.logDxError("cEditDXview::sceneBegin", hr, "Clear");
        return false;
    }
    hr = device->BeginScene();
    if (FAILED(hr)) {
        sysFiles.logDxError("cEditDXview::sceneBegin", hr, "BeginScene");
        return false;
    }
    // These states are set at the start of every frame, so a change made while drawing one frame
    // does not carry into the next.
    renderStates.SetCull(CULL_CCW);
    renderStates.SetZ(true, true);
    renderStates.SetClipPlane(false, 0);
    renderStates.SetFillMode(FILL_SOLID);
    device->SetTransform(TS_VIEW, &gameCamera.view);
    device->SetTransform(TS_PROJECTION, &gameCamera.projection);
    return true;
}

// State 5 selects the state-view technique and sets cameraFlag to 1 without uploading any
// parameters. State 3 only turns culling off and leaves the technique and cameraFlag as they were.
// Every other value selects the main technique, restores culling and, when the normal-map effect
// is valid, uploads eye, view direction, sun direction and depth range.
void cEditDXview::setMeshEffectState(std::uint8_t state) {
    currentRenderState = state;
    Effect* e = effNormalMap.valid ? effNormalMap.effect : nullptr;
    if (state == 5) {
        cameraFlag = 1;
        effNormalMap.SetTechnique("TexturedState");
        return;
    }
    if (state == 3) {
        renderStates.SetCull(CULL_NONE);
        return;
    }
    cameraFlag = 0;
    effNormalMap.SetTechnique("TexturedMain");
    renderStates.SetCull(CULL_CCW);
    if (!e) return;
    const dx::Vector4 eye(gameCamera.eye.x, gameCamera.eye.y, gameCamera.eye.z, 1.0f);
    const dx::Vector4 dir(gameCamera.forward.x, gameCamera.forward.y, gameCamera.forward.z, 0.0f);
    const dx::Vector4 sun(gameEnvironment.sunDirection[0], gameEnvironment.sunDirection[1],
                          gameEnvironment.sunDirection[2], 0.0f);
    e->SetVector(effNormalMap.GetParameter("fvEyePosition"), &eye);
    e->SetVector(effNormalMap.GetParameter("fvEyeDirection"), &dir);
    e->SetVector(effNormalMap.GetParameter("fvSunDirection"), &sun);
    // The current preset's depth range: the state-view preset or the one the camera's flags choose.
    const cameraPreset& p = gameCamera.GetViewport(7);
    const dx::Vector4 zb(p.nearPlane, p.farPlane, 0.0f, 0.0f);
    e->SetVector(effNormalMap.GetParameter("fvZbParams"), &zb);
    // Shadow parameters are set only while shadows are on.
    if (viewerShadowsOn) setShadowParameters();
}

// Tells the shadow map whether the normal-map effect receives shadows. The texel size is then sent
// only when shadows are on, the effect is valid and the shadow texture exists.
void cEditDXview::setShadowParameters() {
    shadowMap.SetReceiverParameters(effNormalMap, viewerShadowsOn != 0);
    if (!viewerShadowsOn || !effNormalMap.valid || !texLib.getTexture(shadowMap.shadowTexture)) return;
    // With a blur of 0 the scale is 0.5, so a texel size of 0.00025 is sent as 0.000125.
    const float scale = 0.5f + 4.0f * kShadowBlur;
    const float texel[4] = {shadowMap.texelSize[0] * scale, shadowMap.texelSize[1] * scale, 0, 0};
    effNormalMap.effect->SetVector(effNormalMap.GetParameter("fvTexelSize"), texel);
}

// Rebuilds the shadow effect and map only when the texture or the depth surface is missing; it
// returns true once both exist.
bool cEditDXview::restoreShadowMap() {
    if (!device) return false;
    if (!texLib.getTexture(shadowMap.shadowTexture) || !shadowMap.depthSurface) {
        cShadowMap::InitEffect(device);
        shadowMap.RestoreD3Dobj(device, kShadowScreenWidth, kShadowScreenHeight);
    }
    return texLib.getTexture(shadowMap.shadowTexture) && shadowMap.depthSurface;
}

bool cEditDXview::sceneEnd() {
    if (!device) return false;
    renderStates.SetAlphaBlend(false, false, 84);
    // The billboards and the wave grid are drawn only outside the state view (cameraFlag 0), and
    // only once sceneReady is set.
    if (!cameraFlag) {
        renderStates.SetZ(true, false);
        renderStates.SetLighting(false);
        if (sceneReady) {
            // The world matrix is reset so that a matrix left by the last model drawn does not
            // move the billboards or the sea.
            const dx::Matrix identity = dx::MatrixIdentity();
            device->SetTransform(TS_WORLD, &identity);
            bbdFrame.passKind = 0;
            bbdFrame.unitStateView = 0;
            bbdParticles.Render(device, false, false);
            if (seaShown) seaPlane.DrawWaveGrid(device);
        }
    }
    // The outline colour is given without the outline flags, so the texts are drawn plain.
    constexpr std::uint32_t kText = 0xffffff00u, kOutline = 0xff101010u;
    // The info text is drawn at the mouse position that mouseControl recorded last.
    if (infoText[0]) font->DrawText(lastMouseX, lastMouseY, kText, infoText, fontRight, kOutline, 1.0f);
    // Smoothing keeps 90% of the old value. For example, 0.02 s smoothed and a 0.01 s frame give
    // 0.019 s, which shows as about 52.6 fps.
    smoothedFrameTime = smoothedFrameTime > 0 ? 0.9f * smoothedFrameTime + 0.1f * frameTime : frameTime;
    char line[64];
    std::snprintf(line, sizeof line, "%0.1f fps", smoothedFrameTime > 0 ? 1.0f / smoothedFrameTime : 0.0f);
    font->DrawText(float(viewWidth) - 5.0f, 5.0f, kText, line, fontRight, kOutline, 1.0f);
    if (kind == viewerKind::unitViewer) {
        // The hull's share is what the mounts, device models and flags did not draw.
        const std::uint32_t all = frameTriangles, w = frameTrianglesWeapons, d = frameTrianglesDevices,
                            f = frameTrianglesFlags;
        // The hull count is the total minus the other three, held at 0. For example, 1000
        // triangles with 200, 100 and 50 give h-650; if the three add up to more than the total, h
        // is 0.
        std::snprintf(line, sizeof line, "dip: %d\ntri: %d [h-%d, w-%d, d-%d, f-%d]",
                      int(frameDrawCalls.load()), int(all), int(all - std::min(all, w + d + f)), int(w),
                      int(d), int(f));
    } else {
        std::snprintf(line, sizeof line, "dip: %d\ntri: %d", int(frameDrawCalls.load()),
                      int(frameTriangles.load()));
    }
    font->DrawText(5.0f, 5.0f, kText, line, 0, kOutline, 1.0f);
    // The second depth switch goes back on for the next frame's opaque drawing.
    renderStates.SetZ(true, true);

    // A failed EndScene or Present is logged, and false is returned.
    HRESULT hr = device->EndScene();
    if (FAILED(hr)) {
        sysFiles.logDxError("cEditDXview::sceneEnd", hr, "EndScene");
        return false;
    }
    hr = device->Present();
    if (FAILED(hr)) {
        sysFiles.logDxError("cEditDXview::sceneEnd", hr, "Present");
        return false;
    }
    return true;
}

// Movement is measured from the previous call as a fraction of the view size. A left drag turns
// the sun, a right drag orbits the camera, a middle click resets the view, and the wheel zooms.
void cEditDXview::mouseControl(std::int32_t& x, std::int32_t& y, std::int32_t& wheelDelta, std::uint8_t& left,
                               std::uint8_t& right, std::uint8_t& middle) {
    const float w = viewWidth ? float(viewWidth) : 1.0f, h = viewHeight ? float(viewHeight) : 1.0f;
    // Moving 100 pixels right in a 1000-pixel-wide view gives dx 0.1, which turns the sun by -0.4.
    // dy is negated, so an upward move counts as positive.
    const float dx = float(x - mouseX) / w, dy = -float(y - mouseY) / h;
    const bool moved = x != mouseX || y != mouseY;
    // Both the current and the previous state must be down, so the press itself never moves
    // anything; only later moves do.
    if (left && leftWas && moved) gameEnvironment.setSunByAngles(-4.0f * dx, 2.0f * dy, false);
    if (right && rightWas && moved) gameCamera.Orbit(2.0f * dy, 4.0f * dx, cameraFlag != 0);
    // A click resets only where the button went down: moving between press and release is no click.
    if (middle && !middleWas) middlePressX = x, middlePressY = y;
    if (middleWas && !middle && !moved && x == middlePressX && y == middlePressY) {
        modelRotation = dx::MatrixIdentity();
        gameCamera.SetViewPreset(0, true);
        // The reset puts the model viewer's eye at (15, 4, -15) looking at (0, 1, 0), and the unit
        // viewer's farther out at (55, 4, -55) looking at the origin.
        if (kind == viewerKind::modelViewer)
            gameCamera.SetView(dx::Vector3(15, 4, -15), dx::Vector3(0, 1, 0), gameCamera.up);
        else
            gameCamera.SetView(dx::Vector3(55, 4, -55), dx::Vector3(0, 0, 0), gameCamera.up);
    }
    // One typical wheel notch of 120 zooms by 0.12.
    if (wheelDelta != 0) gameCamera.Zoom(float(wheelDelta) * 0.001f);
    // These values are stored for the next call's differences and press checks.
    leftWas = left;
    rightWas = right;
    middleWas = middle;
    mouseX = x;
    mouseY = y;
    lastMouseX = float(x);
    lastMouseY = float(y);
}

// Returns true only when the message was passed on to mouseControl, with x and y set relative to
// the view.
bool cEditDXview::routeMouse(const plat::window::Message& msg, const plat::window::Rect& area,
                             bool controlsTakeMouse, std::int32_t& x, std::int32_t& y) {
    using plat::window::MessageKind;
    if (!device) return false;
    // The inside test is strict, so the view's outermost pixels on every edge count as outside.
    const bool inside =
        msg.x > area.left && msg.x < area.right - 1 && msg.y > area.top && msg.y < area.bottom - 1;
    std::uint32_t buttons = msg.buttons;
    if (msg.kind == MessageKind::ButtonDown || msg.kind == MessageKind::DoubleClick) {
        if (!inside || controlsTakeMouse) return false;
        buttons |= msg.button;
    } else if (msg.kind == MessageKind::ButtonUp) {
        buttons &= ~msg.button;
    } else if (msg.kind == MessageKind::MouseMove || msg.kind == MessageKind::MouseWheel) {
        if (!inside || controlsTakeMouse) return false;
    } else {
        // Any other kind of message is ignored.
        return false;
    }
    x = msg.x - area.left;
    y = msg.y - area.top;
    std::int32_t wheel = msg.kind == MessageKind::MouseWheel ? msg.wheel : 0;
    std::uint8_t left = (buttons & plat::window::kButtonLeft) ? 1 : 0;
    std::uint8_t right = (buttons & plat::window::kButtonRight) ? 1 : 0;
    std::uint8_t middle = (buttons & plat::window::kButtonMiddle) ? 1 : 0;
    mouseControl(x, y, wheel, left, right, middle);
    return true;
}

void cEditDXview::setBackColor(std::uint32_t argb) {
    backColor = argb;
    // Each channel is scaled to 0 to 1. For example, 0xff336699 gives 0.2, 0.4 and 0.6; the alpha
    // byte is not used.
    gameEnvironment.SetWaterColor(float((argb >> 16) & 0xff) / 255.0f, float((argb >> 8) & 0xff) / 255.0f,
                                  float(argb & 0xff) / 255.0f, 10.0f);
}

// The camera's eye moves to the point, and it keeps looking at (0, 1, 0).
void cEditDXview::setCameraPoint(const dx::Vector3& point) {
    cameraPoint = point;
    gameCamera.SetView(point, dx::Vector3(0, 1, 0), gameCamera.up);
}

void cEditDXview::setInfoText(const char* text) {
    if (!text || !text[0]) {
        infoText[0] = 0;
        return;
    }
    // Longer text is cut to the buffer's size, and the copy always ends in a terminator.
    std::snprintf(infoText, sizeof infoText, "%s", text);
}

// Clears the live billboards, when there are any, and points the render-state cache back at the
// device.
void cEditDXview::resetScene() {
    if (sceneReady) bbdParticles.Clear();
    if (device) renderStates.Attach(device);
}

HRESULT cEditDXview::resize(const plat::window::Rect& area) {
    if (!device) return D3DERR_INVALIDCALL;
    const std::uint32_t w = std::uint32_t(std::max(area.width(), 2)),
                        h = std::uint32_t(std::max(area.height(), 2));
    device->SetPresentArea(Rect{area.left, area.top, area.right, area.bottom});
    // When the size is unchanged, only the rectangle is updated and the device is not reset.
    if (w == viewWidth && h == viewHeight) return D3D_OK;
    // The change is made on a copy, so presentParams and the stored size keep the old values if
    // Reset fails.
    PresentParameters pp = presentParams;
    pp.backBufferWidth = w;
    pp.backBufferHeight = h;
    HRESULT hr = device->Reset(pp);
    if (FAILED(hr)) {
        sysFiles.logDxError("cEditDXview::resize", hr, "Reset %ux%u", w, h);
        return hr;
    }
    presentParams = pp;
    viewWidth = w;
    viewHeight = h;
    gameCamera.SetScreenSize(w, h);
    gameCamera.SetViewportPreset(0, kFieldOfView, kNear, kFar, w, h, 0, 0);
    gameCamera.SetViewportPreset(4, kFieldOfView, kNear, kStateFar, w, h, 0, 0);
    // Reapplying the current preset rebuilds the camera for the new size.
    gameCamera.SetViewPreset(gameCamera.currentPreset, true);
    // A reset puts every state back to its default.
    applyRenderStates();
    return D3D_OK;
}

// Releases everything in order. The sea and billboards go first, then the hit texture, font,
// shadow map, libraries, buffers and effects, then the parameter tables and vertex declarations,
// then the device and the Direct3D object. Init calls it first, so a second Init drops the first
// device.
void cEditDXview::releaseDevice() {
    if (sceneReady) {
        bbdParticles.Release();
        seaPlane.Destroy();
        sceneReady = false;
    }
    if (hitTexture >= 0) texLib.Release(hitTexture);
    if (font) font->DeleteD3Dobj();
    // The map's target lives in the texture library and its depth surface on the device.
    if (device) shadowMap.Destroy();
    sysMeshLib.Clear();
    texLib.Reset();
    dynBufferPool.clearDynBuffers();
    effTextured.Release();
    effNormalMap.Release();
    effSimple.Release();
    // The handle tables are emptied together with their effects, so the drawing code does not keep
    // handles of released effects.
    effEnsignParams = {};
    effMainMeshParams = {};
    effColorOnlyParams = {};
    releaseVertexDecls();
    // The cache forgets the device only when it points at this one.
    if (renderStates.device == device) renderStates.device = nullptr;
    safeRelease(device);
    // The enumeration and settings are cleared only while a Direct3D object still exists.
    if (direct3d) {
        d3dSettings.clear();
        d3dDeviceList.clear();
        d3dDeviceList.direct3d = nullptr;
    }
    safeRelease(direct3d);
}
