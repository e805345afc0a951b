// The model viewer's dialog: start-up, menu, file and colour dialogs, loading, frame and hover texts.
#include "editors/marvoline/CMarvolineDlg.h"

#include "common/core/cSysFiles.h"
#include "common/core/nameTables.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/CXFileEntity.h"
#include "common/engine/cEffect.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cHitList.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/cShadowMap.h"
#include "common/engine/libTex.h"
#include "common/sea/cGameEnvironment.h"
#include "editors/view/viewerSettings.h"
#include "editors/view/viewerWindow.h"
#include "platform/base/CodePage.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Effect.h"
#include "platform/gfx/ResourceTypes.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace dx = plat::dx;
using plat::window::Message;
using plat::window::MessageKind;

namespace {

// Also sets the menu bar height whenever no host is attached.
constexpr float kDialogFontPixels = 15.0f;

std::string lowerAscii(std::string s) {
    // Works byte by byte on ASCII letters. The unsigned char parameter keeps high bytes, such as
    // those of UTF-8 text, out of tolower's undefined range.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Converts the UTF-8 literals in this file into the code page that the menu and dialog texts are
// given in.
std::string cp(const char* utf8) {
    return plat::utf8ToCp1251(utf8);
}

// What the user is told when a model cannot be opened: what the reader found, in its own words.
std::string modelFailureReason(const std::string& path) {
    // The error_code overloads do not throw. If exists fails, the user is told there is no such
    // file.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return uiLanguage ? "no such file" : "файл не найден";
    if (std::filesystem::is_directory(path, ec))
        return uiLanguage ? "a folder, not a model file" : "это папка";
    // The reader's own reason is preferred. The "no frames" text is used only when the reader
    // gives no reason.
    const std::string reason = xFileEntityLib.failureReason(path);
    if (!reason.empty()) return reason;
    return uiLanguage ? "the file holds no model frames" : "в файле нет фреймов модели";
}

} // namespace

// Callers pass a squared distance and squared thresholds. d < t1 gives level 1, t1 ≤ d < t2 gives
// level 2, and anything farther gives level 3.
int chooseViewerLevel(float d, float t1, float t2) {
    return d < t1 ? 1 : d < t2 ? 2 : 3;
}

// Returns the requested level if its tree exists, otherwise -1 with noFallback, otherwise the
// first existing tree in this order: 1 tries 2 then 3, 2 tries 1 then 3, and 3 tries 2 then 1.
// Returns -1 when none exists.
int chooseViewerTree(const gameModelLod& model, int level, bool noFallback) {
    level = std::clamp(level, 1, 3);
    if (model.roots[level - 1]) return level;
    if (noFallback) return -1;
    static const int order[3][2] = {{2, 3}, {1, 3}, {2, 1}};
    for (int other : order[level - 1])
        if (model.roots[other - 1]) return other;
    return -1;
}

viewerOpenMode openModeOfPath(const std::string& path) {
    // The file name alone decides, whatever its letter case or the folders it lies in.
    const std::size_t slash = path.find_last_of('/');
    // Only '/' counts as a folder separator here.
    const std::string name = lowerAscii(slash == std::string::npos ? path : path.substr(slash + 1));
    // "_arm" is tested first, so a name holding both markers, such as "Ship_ARM_bbx.x", opens as
    // armour.
    if (name.find("_arm") != std::string::npos) return viewerOpenMode::armour;
    if (name.find("_bbx") != std::string::npos) return viewerOpenMode::rooms;
    return viewerOpenMode::none;
}

CMarvolineDlg::CMarvolineDlg() {
    view.kind = viewerKind::modelViewer;
    view.backColor = 0xff808080u;
}

// Releases through OnClose unless that already ran. The window goes only after the device it drew
// on has been released.
CMarvolineDlg::~CMarvolineDlg() {
    if (!ended) OnClose();
    window.reset();
}

// The build variant is set before any model can load, and video must start before the window
// exists. Settings load before the window and menu so that the saved folder, language and colours
// are in place. Returns false if any step fails.
bool CMarvolineDlg::OnInitDialog() {
    setViewerTool(kModelViewerTool);
    gameModelLod::buildVariant = gameModelLod::BuildVariant::modelViewer;
    if (!plat::window::initVideo()) {
        std::fprintf(stderr, "marvoline: no display: %s\n", plat::window::videoInitError());
        return false;
    }
    sysFiles.initViewerFolders(kModelViewerTool.key, kModelViewerTool.logPrefix, startFolder,
                               &settingsStoreInUse());
    loadViewerSettings(kViewerAll);
    // The saved last folder is used when it is not empty, otherwise the unit models folder.
    fileDialogFolder = viewerLastDir[0] ? std::string(viewerLastDir) : sysFiles.unitModelsFolder;

    // The dialog covers the work area; the view takes the client area below the menu bar.
    const plat::window::Rect work = plat::window::workArea();
    window = std::make_unique<plat::window::Window>();
    // The window is never smaller than 640×480, even on a smaller work area.
    if (!window->Create("Marvoline", work.left, work.top, std::max(work.width(), 640),
                        std::max(work.height(), 480))) {
        sysFiles.logError("CMarvolineDlg::OnInitDialog", "the window cannot be made");
        return false;
    }
    const std::vector<std::uint32_t> icon = viewerIconPixels(32, false);
    window->SetIcon(32, 32, icon.data());
    // loadModel returns at once unless viewReady is set and the view has a device.
    viewReady = 1;
    unitStateView = 0;
    std::fill(std::begin(stateViewModes), std::end(stateViewModes), std::uint8_t(0));
    // The view area has to be known before startView creates the view in it.
    layoutView();

    viewerShadowsOn = 1;
    if (!startView("Marvoline", kDialogFontPixels)) return false;

    view.cameraPoint = dx::Vector3(100, 25, 0);
    gameCamera.SetView(dx::Vector3(100, 25, 0), dx::Vector3(0, 1, 0), gameCamera.up);

    loadModel();
    // Called after loadViewerSettings so the menu appears in the saved language.
    updateMenuLanguage();
    return true;
}

void CMarvolineDlg::layoutView() {
    plat::window::Rect r = window->GetClientRect();
    // Without a host, the height is 15 + 6.5 = 21.5, which int truncates to 21.
    const int menuHeight = host.IsAttached() ? host.MenuBarHeight() : int(kDialogFontPixels + 6.5f);
    // In a window shorter than the menu, the top is held at the bottom and the view area is empty.
    r.top = std::min(r.bottom, r.top + menuHeight);
    // Even sizes, as the view's device wants them.
    r.right = r.left + (r.width() & ~1);
    // Clearing the low bit rounds down, so 801 becomes 800.
    r.bottom = r.top + (r.height() & ~1);
    viewArea = r;
}

void CMarvolineDlg::resizeView() {
    if (!window) return;
    layoutView();
    // Resizing is skipped before the device exists or when the area is too thin, such as in a
    // minimised window.
    if (view.device && viewArea.width() > 1 && viewArea.height() > 1) view.resize(viewArea);
}

void CMarvolineDlg::handleMessage(const Message& msg) {
    // Messages that the view takes for the mouse go no further.
    if (mouseToView(msg)) return;
    switch (msg.kind) {
    case MessageKind::Quit:
    case MessageKind::Close:
        OnClose();
        break;
    case MessageKind::Command:
        OnCommand(msg.command);
        break;
    case MessageKind::Size:
        resizeView();
        break;
    case MessageKind::KeyDown:
    case MessageKind::KeyUp: {
        const bool down = msg.kind == MessageKind::KeyDown;
        using plat::window::Key;
        // Shift and Ctrl are tracked before the filter below, so a release while a dialog is open
        // still clears them.
        if (msg.key == Key::LeftShift || msg.key == Key::RightShift) shiftDown = down;
        if (msg.key == Key::LeftControl || msg.key == Key::RightControl) ctrlDown = down;
        // Shortcuts act only on key down, and never while the host takes keyboard input or any of
        // the three dialogs is open.
        if (!down || host.WantsKeyboard() || fileDialog.IsOpen() || colorDialog.IsOpen() ||
            messageDialog.IsOpen())
            break;
        switch (msg.key) {
        case Key::Escape:
            OnClose(); // the dialog's Cancel ends it through the same release steps as closing it
            break;
        case Key::O:
            if (msg.modifiers & plat::window::kModControl) OnCommand(kCmdLoad);
            break;
        case Key::F2:
            OnCommand(kCmdVisual);
            break;
        case Key::F3:
            OnCommand(kCmdRooms);
            break;
        case Key::F4:
            OnCommand(kCmdArmor);
            break;
        case Key::F5:
            OnCommand(kCmdObjects);
            break;
        case Key::F6:
            OnCommand(kCmdWireframe);
            break;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
}

void CMarvolineDlg::drawControls() {
    namespace dlg = plat::dialog;
    if (dlg::BeginMainMenuBar()) {
        // The result is kept so that placed() records the File menu's rect whether or not it is
        // open. Exit's rect is recorded only while the menu is open.
        const bool fileOpen = dlg::BeginMenu(menu.file.c_str());
        placed("File");
        if (fileOpen) {
            if (dlg::MenuItem(menu.load.c_str(), "Ctrl+O")) OnCommand(kCmdLoad);
            if (dlg::MenuItem(menu.reset.c_str())) OnCommand(kCmdReset);
            dlg::MenuSeparator();
            if (dlg::MenuItem(menu.exit.c_str(), "Esc")) OnCommand(kCmdExit);
            placed("Exit");
            dlg::EndMenu();
        }
        if (dlg::BeginMenu(menu.view.c_str())) {
            if (dlg::MenuItem(menu.wireframe.c_str(), "F6", wireframe != 0)) OnCommand(kCmdWireframe);
            dlg::MenuSeparator();
            if (dlg::MenuItem(menu.visual.c_str(), "F2", checkVisual)) OnCommand(kCmdVisual);
            if (dlg::MenuItem(menu.rooms.c_str(), "F3", checkRooms)) OnCommand(kCmdRooms);
            if (dlg::MenuItem(menu.armor.c_str(), "F4", checkArmor)) OnCommand(kCmdArmor);
            if (dlg::MenuItem(menu.objects.c_str(), "F5", checkObjects)) OnCommand(kCmdObjects);
            dlg::EndMenu();
        }
        if (dlg::MenuBarButton(menu.backColor.c_str())) OnCommand(kCmdBackColor);
        if (dlg::BeginMenu(menu.language.c_str(), true)) {
            if (dlg::MenuItem("EN", nullptr, checkEnglish)) OnCommand(kCmdEnglish);
            if (dlg::MenuItem("RU", nullptr, checkRussian)) OnCommand(kCmdRussian);
            dlg::EndMenu();
        }
        dlg::EndMainMenuBar();
    }
    std::string chosen;
    // The dialogs are drawn every frame and report a choice only on the frame it is made.
    if (fileDialog.Draw(chosen)) onModelFileChosen(chosen);
    // A copy is passed, so viewerBackColor changes only through onBackColorChosen, which also
    // saves it and applies it to the view.
    std::uint32_t colour = viewerBackColor;
    if (colorDialog.Draw(colour)) onBackColorChosen(colour);
    messageDialog.Draw();
}

// Logs an item's rect only the first time it is seen and whenever it moves. menuRects keeps the
// last rect per item name.
void CMarvolineDlg::placed(const char* name) {
    const plat::window::Rect r = plat::dialog::LastItemRect();
    plat::window::Rect& kept = menuRects[name];
    if (kept == r) return;
    kept = r;
    sysFiles.logInfo("CMarvolineDlg", "menu %s at %d,%d %dx%d", name, r.left, r.top, r.width(), r.height());
}

void CMarvolineDlg::updateMenuLanguage() {
    // A non-zero uiLanguage means English. The Russian texts are converted to the dialogs' code
    // page.
    const bool en = uiLanguage != 0;
    menu.file = en ? "File" : cp("Файл");
    menu.load = en ? "Load" : cp("Загрузить");
    menu.reset = en ? "Reset" : cp("Очистить");
    menu.exit = en ? "Exit" : cp("Выйти");
    menu.view = en ? "View" : cp("Вид");
    menu.wireframe = en ? "Wireframe" : cp("Сетка");
    menu.visual = en ? "Visual" : cp("Внешний");
    menu.rooms = en ? "Rooms" : cp("Отсеки");
    menu.armor = en ? "Armor" : cp("Броня");
    menu.objects = en ? "Object" : cp("Объекты");
    menu.backColor = en ? "Back color" : cp("Цвет фона");
    menu.language = en ? "Language" : cp("Язык");
    checkEnglish = en;
    checkRussian = !en;
}

// Visual is checked exactly when the state view is off. Each of the other items needs the state
// view and its own mode flag.
void CMarvolineDlg::updateViewChecks() {
    checkVisual = !unitStateView;
    checkRooms = unitStateView && stateViewModes[kStateRooms];
    checkArmor = unitStateView && stateViewModes[kStateArmour];
    checkObjects = unitStateView && stateViewModes[kStateDevices];
    view.cameraFlag = unitStateView;
}

// All modes are cleared first, so at most one state mode is on at a time. kCmdVisual leaves the
// state view, and every other command turns it on.
void CMarvolineDlg::setMode(int command) {
    std::fill(std::begin(stateViewModes), std::end(stateViewModes), std::uint8_t(0));
    unitStateView = command == kCmdVisual ? 0 : 1;
    if (command == kCmdRooms) stateViewModes[kStateRooms] = 1;
    if (command == kCmdArmor) stateViewModes[kStateArmour] = 1;
    if (command == kCmdObjects) stateViewModes[kStateDevices] = 1;
    updateViewChecks();
    view.setInfoText(nullptr);
}

void CMarvolineDlg::OnCommand(int id) {
    switch (id) {
    case kCmdExit:
        // Exit only raises closeRequested. Escape, by contrast, calls OnClose directly.
        closeRequested = true;
        break;
    case kCmdLoad: {
        const bool en = uiLanguage != 0;
        fileDialog.Open(en ? "Select model file" : cp("Выбор файла модели"),
                        fileDialogFolder.empty() ? sysFiles.unitModelsFolder : fileDialogFolder,
                        en ? "model files (*.x)" : cp("файлы моделей (*.x)"), "x",
                        en ? "Open" : cp("Открыть"), en ? "Cancel" : cp("Отмена"));
        break;
    }
    case kCmdReset:
        // With the path cleared, loadModel releases the current model and loads nothing.
        modelPath.clear();
        loadModel();
        break;
    case kCmdBackColor:
        colorDialog.Open(uiLanguage ? "Back color" : cp("Цвет фона"), viewerBackColor, "OK",
                         uiLanguage ? "Cancel" : cp("Отмена"));
        break;
    case kCmdWireframe:
        wireframe = wireframe ? 0 : 1;
        break;
    case kCmdVisual:
    case kCmdRooms:
    case kCmdArmor:
    case kCmdObjects:
        setMode(id);
        break;
    case kCmdEnglish:
    case kCmdRussian:
        // English stores 1 and Russian 0. The choice is saved, and the menu texts are rebuilt at
        // once.
        uiLanguage = id == kCmdEnglish ? 1 : 0;
        saveViewerSettings(kViewerLanguageModelViewer);
        updateMenuLanguage();
        break;
    default:
        break;
    }
}

void CMarvolineDlg::onBackColorChosen(std::uint32_t argb) {
    viewerBackColor = argb;
    saveViewerSettings(kViewerBackColor);
    view.setBackColor(argb);
}

void CMarvolineDlg::onModelFileChosen(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // An empty path, or one ending in '/' (a folder), is ignored. With no slash at all, npos + 1
    // is 0, so a non-empty bare name passes.
    if (path.empty() || slash + 1 == path.size()) return;
    // The loaded file chosen again, in any letter case, changes nothing. The path itself keeps its
    // letters: the file system tells them apart.
    if (!modelPath.empty() && lowerAscii(modelPath) == lowerAscii(path)) return;
    modelPath = path;
    // The folder is kept with its trailing slash. It is saved only if it fits in viewerLastDir
    // with room for the terminator.
    if (slash != std::string::npos) {
        fileDialogFolder = path.substr(0, slash + 1);
        if (fileDialogFolder.size() < std::size_t(kViewerLastDirSize)) {
            std::snprintf(viewerLastDir, sizeof viewerLastDir, "%s", fileDialogFolder.c_str());
            saveViewerSettings(kViewerLastDir);
        } else {
            sysFiles.logError("CMarvolineDlg", "folder '%s' is too long to be kept as the last folder",
                              fileDialogFolder.c_str());
        }
    }
    loadModel();
}

void CMarvolineDlg::loadModel() {
    // loading blocks re-entry, and nothing loads before the view and its device exist.
    if (!viewReady || !view.device || loading) return;
    loading = 1;
    // While loading, OnTimer only presents and draws nothing.
    timerRunning = false;
    // The cache reads the device's states afresh, whatever a model's drawing left in it.
    renderStates.Attach(view.device);
    model.ReleaseAll();
    // Every load starts in solid view.
    wireframe = 0;
    view.setInfoText(nullptr);

    // s sets the level distances. 50 is kept when there is no model or its bounds are empty.
    float s = 50.0f;
    if (!modelPath.empty()) {
        // The model's textures are looked for beside it.
        const std::size_t slash = modelPath.find_last_of('/');
        texLib.setModelFolder(slash == std::string::npos ? std::string("./")
                                                         : modelPath.substr(0, slash + 1));
        const plat::HRESULT hr = model.Create(view.device, modelPath, kModelViewer, 0);
        if (plat::SUCCEEDED(hr)) {
            sysFiles.logInfo("CMarvolineDlg::loadModel", "model '%s' loaded", modelPath.c_str());
            const viewerOpenMode mode = openModeOfPath(modelPath);
            setMode(mode == viewerOpenMode::armour  ? kCmdArmor
                    : mode == viewerOpenMode::rooms ? kCmdRooms
                                                    : kCmdVisual);
            // Placed at the origin: the matrices and the draw lists follow.
            model.SetRootMatrix(dx::MatrixIdentity());
            // s is 1% of the diagonal of the first existing tree's bounding box. A diagonal of
            // 2000 gives s = 20.
            for (const gameMeshFrame* root : model.roots) {
                if (!root) continue;
                dx::Vector3 mn(FLT_MAX, FLT_MAX, FLT_MAX), mx(-FLT_MAX, -FLT_MAX, -FLT_MAX);
                gameMeshFrame::GetBounds(root, mn, mx);
                // If the bounds stay at their ±FLT_MAX start, mx.x is below mn.x and s keeps its
                // default.
                if (mx.x >= mn.x) s = 0.01f * dx::Vec3Length(mx - mn);
                break;
            }
        } else {
            const std::string reason = modelFailureReason(modelPath);
            sysFiles.logError("CMarvolineDlg::loadModel", "model '%s' cannot be opened (%s): %s",
                              modelPath.c_str(), plat::resultName(hr), reason.c_str());
            const bool en = uiLanguage != 0;
            messageDialog.Open("Marvoline", (en ? std::string("The model file cannot be opened:\n")
                                                : cp("Файл модели не открывается:\n")) +
                                                plat::utf8ToCp1251(modelPath) + "\n" +
                                                plat::utf8ToCp1251(reason));
            // Nothing is loaded, so choosing the same file again (once mended) tries it anew.
            modelPath.clear();
        }
    }
    // The thresholds grow with s² because OnTimer compares them with the squared eye distance.
    // With s = 20, the base is 20·20·5000 = 2,000,000 before the lod factor.
    lodDistance[0] = s * s * 5000.0f * gameCamera.lodFactors[0];
    lodDistance[1] = s * s * 5000.0f * gameCamera.lodFactors[1];
    gameCamera.lookAtFocused = 1;
    gameCamera.moveWithShip = 1;
    // The timer resumes and the loading guard is lifted even when the load failed.
    timerRunning = true;
    loading = 0;
}

void CMarvolineDlg::updateShadowFrustum() {
    // frameBusy keeps the frame update from running inside itself.
    if (frameBusy) return;
    frameBusy = true;
    view.frameMove();
    // The box of level 1, else of the first tree there is, so a model without level 1 is never shadowed
    // through a light fitted to an earlier model.
    const gameMeshFrame* root = nullptr;
    for (const gameMeshFrame* r : model.roots)
        if (!root && r) root = r;
    if (viewerShadowsOn && root) {
        dx::Vector3 mn(FLT_MAX, FLT_MAX, FLT_MAX), mx(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        gameMeshFrame::GetBounds(root, mn, mx);
        if (mx.x >= mn.x) {
            dx::Vector3 corners[8];
            // Bit 0 of i picks x, bit 1 picks y and bit 2 picks z. For example, i = 5 gives (mx.x,
            // mn.y, mx.z). Each corner is turned by the model's rotation.
            for (int i = 0; i < 8; ++i)
                corners[i] = dx::Vec3TransformCoord(
                    dx::Vector3(i & 1 ? mx.x : mn.x, i & 2 ? mx.y : mn.y, i & 4 ? mx.z : mn.z),
                    view.modelRotation);
            // The camera's current preset: the state-view one in the state view, else the flags' choice.
            const cameraPreset& p = gameCamera.GetViewport(7);
            const cGameEnvironment& env = gameEnvironment;
            const dx::Vector3 light(env.sunDirection[0], env.sunDirection[1], env.sunDirection[2]);
            shadowMap.FitLightFrustum(light, gameCamera.target, gameCamera.eye, p.nearPlane, p.farPlane,
                                      p.fieldOfView, gameCamera.aspectRatio, gameCamera.projection, 8,
                                      corners);
        }
    }
    frameBusy = false;
}

void CMarvolineDlg::drawShadow(int level) {
    // Returns when shadows are off, when there is no device, or when no tree exists for the level
    // even with fallback.
    if (!viewerShadowsOn || !view.device || chooseViewerTree(model, level, false) < 0) return;
    plat::gfx::Device* device = view.device;
    if (!view.restoreShadowMap()) {
        // The failure is logged once. A later successful BeginCasters re-arms the log.
        if (!shadowFailureLogged) sysFiles.logError("CMarvolineDlg::drawShadow", "%s", "ERROR: psRT == NULL");
        shadowFailureLogged = true;
        return;
    }
    view.setMeshEffectState(3);
    renderStates.SetAlphaBlendFactors(false, plat::gfx::BLEND_SRCALPHA, plat::gfx::BLEND_INVSRCALPHA);
    // Blending is off while casters draw into the shadow map.
    renderStates.SetAlphaBlend(false, false, 0);
    const dx::Matrix identity = dx::MatrixIdentity();
    // The casters are drawn with the world at identity, through the light's view and projection.
    device->SetTransform(plat::gfx::TS_WORLD, &identity);
    device->SetTransform(plat::gfx::TS_VIEW, &shadowMap.frustum.lightView);
    device->SetTransform(plat::gfx::TS_PROJECTION, &shadowMap.frustum.lightProjection);
    if (!shadowMap.BeginCasters(device)) {
        if (!shadowFailureLogged) sysFiles.logError("CMarvolineDlg::drawShadow", "%s", "ERROR: psRT == NULL");
        shadowFailureLogged = true;
    } else {
        shadowFailureLogged = false;
        renderStates.SetClipPlane(false, 0);
        effShadow.SetTechnique("shadow_slice");
        // Cut-out materials cast shaped shadows.
        model.RenderLod(device, level, false, true, true);
        shadowMap.EndCasters(device);
    }
    // The view's own transforms for the passes that follow.
    device->SetTransform(plat::gfx::TS_VIEW, &gameCamera.view);
    device->SetTransform(plat::gfx::TS_PROJECTION, &gameCamera.projection);
}

namespace {

// Sets the normal-map effect's light parameters whenever the effect is valid, even if nothing is
// drawn afterwards. It then draws only when a tree exists for level and a drawModel callback is
// set, copying the view switches into the globals the renderer reads.
void renderViewerPass(CMarvolineDlg& dlg, int level, bool modes, bool noFallback, bool pass) {
    plat::gfx::Effect* e = effNormalMap.valid ? effNormalMap.effect : nullptr;
    if (e) {
        const cGameEnvironment& env = gameEnvironment;
        const dx::Vector4 eye(gameCamera.eye.x, gameCamera.eye.y, gameCamera.eye.z, 1.0f);
        const dx::Vector4 sun(env.sunDirection[0], env.sunDirection[1], env.sunDirection[2], 0.0f);
        e->SetVector(effNormalMap.GetParameter("fvEyePosition"), &eye);
        e->SetVector(effNormalMap.GetParameter("fvSunDirection"), &sun);
        e->SetFloat(effNormalMap.GetParameter("fDepth"), env.waterViewDepth);
        // The shadow switch, and with shadows on the map and its light as the mesh state sets them.
        cEditDXview::setShadowParameters();
        // White light for the marked views, the sun's colour for the model as it looks.
        const float white[3] = {1, 1, 1};
        const float* light = modes ? white : env.sunColor;
        // Diffuse, ambient and specular are 0.5, 0.4 and 0.1 of the light. A sun colour of (1,
        // 0.8, 0.6) gives a diffuse of (0.5, 0.4, 0.3).
        const dx::Vector4 diffuse(0.5f * light[0], 0.5f * light[1], 0.5f * light[2], 1.0f);
        const dx::Vector4 ambient(0.4f * light[0], 0.4f * light[1], 0.4f * light[2], 1.0f);
        const dx::Vector4 specular(0.1f * light[0], 0.1f * light[1], 0.1f * light[2], 1.0f);
        e->SetVector(effNormalMap.GetParameter("fvDiffuse"), &diffuse);
        e->SetVector(effNormalMap.GetParameter("fvAmbient"), &ambient);
        e->SetVector(effNormalMap.GetParameter("fvSpecular"), &specular);
        e->SetFloat(effNormalMap.GetParameter("fSpecularPower"), 6.0f);
    }
    if (chooseViewerTree(dlg.model, level, noFallback) < 0 || !dlg.drawModel) return;
    // What the model renderer reads of the light and of the view switches.
    wireframeView = dlg.wireframe;
    const cGameEnvironment& env = gameEnvironment;
    for (int i = 0; i < 3; ++i)
        modelScene.sunColor[i] = env.sunColor[i];
    modelScene.intensity = env.lightLevel;
    modelScene.ambientFactor = env.ambientTerm;
    modelScene.unitStateView = unitStateView;
    modelScene.showCompartments = stateViewModes[kStateRooms];
    modelScene.showWeapons = stateViewModes[kStateWeapons];
    modelScene.showDevices = stateViewModes[kStateDevices];
    modelScene.showArmour = stateViewModes[kStateArmour];
    modelScene.wireframe = dlg.wireframe;
    dlg.drawModel(dlg.model, dlg.view.device, level, noFallback, pass);
}

} // namespace

// While stopped or already rendering, the frame is only presented. Otherwise the shadow light is
// refitted before the scene begins, and the level comes from the squared eye distance.
void CMarvolineDlg::OnTimer() {
    if (!view.device) return;
    if (!timerRunning || renderBusy) {
        view.device->Present();
        return;
    }
    updateShadowFrustum();
    renderBusy = true;
    if (!view.sceneBegin()) {
        view.device->Present(); // the controls still show
        renderBusy = false;
        return;
    }
    // The distance stays squared to match the squared lodDistance values.
    const float d = dx::Vec3LengthSq(gameCamera.eye);
    const int level = chooseViewerLevel(d, lodDistance[0], lodDistance[1]);
    if (unitStateView) {
        view.setMeshEffectState(5);
        // The state view always draws level 1 without fallback, so a model without level 1 shows
        // nothing there.
        renderViewerPass(*this, 1, true, true, true);
    } else {
        drawShadow(level);
        view.setMeshEffectState(0);
        // The two passes differ only in the final flag passed to drawModel.
        renderViewerPass(*this, level, false, false, true);
        renderViewerPass(*this, level, false, false, false);
    }
    view.sceneEnd();
    renderBusy = false;
}

void CMarvolineDlg::buildHoverText(int x, int y) {
    // Zeroed, so when nothing qualifies the info text is cleared.
    char text[260] = {};
    // The hover text is built only when a level 1 tree exists.
    if (model.roots[0]) {
        dx::Vector3 direction, origin;
        gameCamera.GetPickRay(direction, origin, float(x), float(y));
        cHitList hits(128);
        model.HitTest(origin, direction, FLT_MAX, hits);
        std::vector<hitRecord> sorted(hits.records, hits.records + hits.count);
        // Nearest hits come first. stable_sort keeps the hit test's order among equal distances.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const hitRecord& a, const hitRecord& b) { return a.distance < b.distance; });
        const std::string number = getUIText(203);
        // Mount hits are skipped. The first visual hit ends the search, so devices behind the
        // nearest visible surface are not named. The first non-structure device is reported.
        if (unitStateView && stateViewModes[kStateDevices]) {
            for (const hitRecord& h : sorted) {
                if (h.mountIndex >= 0) continue;
                if (h.visualIndex >= 0) break;
                if (h.frameType == kFrameObject && !isStructureDeviceKind(h.subType)) {
                    // linkNumber is shown plus one, so index 0 appears as 1. "%.1i" prints at
                    // least one digit.
                    std::snprintf(text, sizeof text, "%s %s %.1i", getDeviceKindName(h.subType),
                                  number.c_str(), int(h.linkNumber + 1));
                    break;
                }
            }
        } else if (unitStateView && stateViewModes[kStateRooms]) {
            // The nearest room, or the nearest structure-kind device, whichever comes first.
            for (const hitRecord& h : sorted) {
                if (h.frameType == kFrameRoom) {
                    std::snprintf(text, sizeof text, "%s %s %.1i", getCompartmentKindName(h.compartmentKind),
                                  number.c_str(), int(h.linkNumber + 1));
                    break;
                }
                if (h.frameType == kFrameObject && isStructureDeviceKind(h.subType)) {
                    std::snprintf(text, sizeof text, "%s %s %.1i", getDeviceKindName(h.subType),
                                  number.c_str(), int(h.linkNumber + 1));
                    break;
                }
            }
        } else if (unitStateView && stateViewModes[kStateArmour]) {
            for (const hitRecord& h : sorted) {
                // Armour hits with class 0 are passed over. The thickness is printed without
                // decimals.
                if (h.frameType == kFrameArmour && h.armourClass != 0) {
                    std::snprintf(text, sizeof text, "%s (%s %.0f %s)", getArmorKindName(h.subType),
                                  getArmorMakeName(h.armourClass), double(h.armourThickness),
                                  getUIText(188).c_str());
                    break;
                }
            }
        }
    }
    // Logs only when the text is non-empty and differs from what is shown.
    if (std::strcmp(text, view.infoText) != 0 && text[0])
        sysFiles.logInfo("CMarvolineDlg", "hover: %s", text);
    view.setInfoText(text);
}

void CMarvolineDlg::OnClose() {
    // ended makes a second call, such as the one from the destructor, do nothing.
    if (ended) return;
    timerRunning = false;
    // The model is released before the device it was created on.
    model.ReleaseAll();
    host.Detach();
    view.releaseDevice();
    viewReady = 0;
    ended = true;
}
