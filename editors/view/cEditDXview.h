// The tools' 3D view: its own Direct3D object and windowed device showing in a child area of the
// tool's window, the shared effects, camera, render states and the fixed scene, and the per-frame
// brackets (time step, scene begin, mesh-effect state, scene end with the texts) and the mouse.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/base/Result.h"
#include "platform/dx/DxMath.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/window/Window.h"

namespace plat::gfx {
class Device;
class Direct3D;
} // namespace plat::gfx
class gameD3Dfont;
struct CD3DModeSettings;

// The unit-state view switches of the drawing code (the view defines them for the tools): the view flag
// and the sub-modes compartments, weapons, devices, armour (indices 0 to 3).
extern std::uint8_t unitStateView;
extern std::uint8_t stateViewModes[4];
// The drawing code's wireframe switch.
extern std::uint8_t wireframeView;
// The current render state of the drawing code, as the view's mesh-effect state sets it.
extern std::uint8_t currentRenderState;
// Shadows of the tools (set before Init).
extern std::uint8_t viewerShadowsOn;

enum : std::uint8_t { kStateRooms = 0, kStateWeapons = 1, kStateDevices = 2, kStateArmour = 3 };

// Which tool the view serves: the model viewer has no sea or billboards and resets its camera closer.
enum class viewerKind : std::uint8_t { unitViewer, modelViewer };

class cEditDXview {
  public:
    cEditDXview();
    ~cEditDXview();
    cEditDXview(const cEditDXview&) = delete;
    cEditDXview& operator=(const cEditDXview&) = delete;

    // Creates Direct3D and a device for the area of the window (client pixels). 0, D3DERR_NOTAVAILABLE
    // without Direct3D, E_FAIL when the enumeration fails, D3DERR_NOTFOUND when no windowed device fits
    // the desktop, or the device creation's result.
    plat::HRESULT Init(plat::window::Window* window, const plat::window::Rect& area);
    // Fills the enumeration's windowed settings; false when no windowed combination fits the desktop.
    static bool chooseAdapterMode(CD3DModeSettings& out);
    float frameMove();
    bool sceneBegin();
    void setMeshEffectState(std::uint8_t state);
    // The shadow map's receiver parameters of the main mesh effect while shadows are on; shadows off
    // (or no map) only switch them off.
    static void setShadowParameters();
    // Makes the shadow map's target and depth surface when they are missing; false when there are none.
    bool restoreShadowMap();
    bool sceneEnd();
    // Position in view coordinates, wheel delta (120 a notch), button states; see the tool's mouse rules.
    void mouseControl(std::int32_t& x, std::int32_t& y, std::int32_t& wheelDelta, std::uint8_t& left,
                      std::uint8_t& right, std::uint8_t& middle);
    // A mouse message of the tool's window for the view shown at area (client pixels): presses and the
    // wheel count only strictly inside the view and while no menu or dialog takes the mouse, releases
    // always. True when it reached mouseControl; x and y are then in the view's coordinates.
    bool routeMouse(const plat::window::Message& msg, const plat::window::Rect& area, bool controlsTakeMouse,
                    std::int32_t& x, std::int32_t& y);
    void setBackColor(std::uint32_t argb);
    void setCameraPoint(const plat::dx::Vector3& point);
    // At most 259 characters are kept; null or empty clears.
    void setInfoText(const char* text);
    void resetScene();
    // The view's area changed: a back buffer of the new size, the camera and the states set again.
    plat::HRESULT resize(const plat::window::Rect& area);
    // Releases everything Init created; harmless twice.
    void releaseDevice();

    viewerKind kind = viewerKind::modelViewer;
    plat::gfx::Direct3D* direct3d = nullptr;
    plat::gfx::Device* device = nullptr;
    plat::gfx::PresentParameters presentParams;
    plat::dx::Matrix modelRotation;
    std::uint32_t backColor = 0xff808080u;
    float frameTime = 0;
    float smoothedFrameTime = 0;
    std::unique_ptr<gameD3Dfont> font;
    plat::dx::Vector3 cameraPoint{15, 4, 0};
    std::uint8_t cameraFlag = 0;
    std::uint8_t seaShown = 0;
    char infoText[260] = {};
    float lastMouseX = 0, lastMouseY = 0;
    std::int32_t hitTexture = -1;
    std::uint32_t viewWidth = 0, viewHeight = 0;

  private:
    // The unit viewer's sea and billboard system exist (made by Init, gone after releaseDevice).
    bool sceneReady = false;
    // The view's render states: after Init and after each reset of the device.
    void applyRenderStates();
    double lastTime = -1;
    std::int32_t mouseX = 0, mouseY = 0;
    std::uint8_t leftWas = 0, rightWas = 0, middleWas = 0;
    std::int32_t middlePressX = -1, middlePressY = -1;
};
