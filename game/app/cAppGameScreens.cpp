// The screen flow: window messages to the shown screen or the battle, screens switched on the codes
// they report, the way into a battle and out of it, the video mode change and the restart.
#include "game/app/cAppGame.h"

#include "common/core/cSysFiles.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/CXFileEntity.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/gameD3Dfont.h"
#include "common/engine/libCrew.h"
#include "common/gunnery/cShellsArray.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cEmtSystem.h"
#include "common/sea/cGameEnvironment.h"
#include "common/sea/cSeaPlane.h"
#include "common/sea/cSkyPlane.h"
#include "common/sound/dx_sound.h"
#include "common/ships/cGameHistory.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "game/ui/uiGlobals.h"
#include "platform/base/Paths.h"

#include <cmath>

using plat::window::Key;
using plat::window::Message;
using plat::window::MessageKind;

namespace {

bool isShiftKey(Key k) {
    return k == Key::LeftShift || k == Key::RightShift;
}
bool isControlKey(Key k) {
    return k == Key::LeftControl || k == Key::RightControl;
}
bool isMouseMessage(MessageKind k) {
    return k == MessageKind::MouseMove || k == MessageKind::ButtonDown || k == MessageKind::ButtonUp ||
           k == MessageKind::DoubleClick || k == MessageKind::MouseWheel;
}
// Input the screens and the battle take; size, focus and paint notices stay with the frame.
bool isInputMessage(MessageKind k) {
    return isMouseMessage(k) || k == MessageKind::KeyDown || k == MessageKind::KeyUp ||
           k == MessageKind::Char || k == MessageKind::Command;
}
// A mouse-button release of the left, right or middle button.
bool isMainButtonRelease(const Message& msg) {
    return msg.kind == MessageKind::ButtonUp &&
           (msg.button &
            (plat::window::kButtonLeft | plat::window::kButtonRight | plat::window::kButtonMiddle));
}

} // namespace

long cAppGame::HandleWindowMessage(const Message& msg) {
    switch (msg.kind) {
    case MessageKind::MouseMove:
        updateCursor();
        break;
    case MessageKind::Activate:
        gameSound.sfx_SetMusVolume();
        return CD3DApplication::HandleWindowMessage(msg);
    case MessageKind::Deactivate:
        // A Shift or Ctrl released while the window has no focus never arrives.
        shiftDown = ctrlDown = 0;
        return CD3DApplication::HandleWindowMessage(msg);
    case MessageKind::KeyDown:
        if (isShiftKey(msg.key))
            shiftDown = 1;
        else if (isControlKey(msg.key))
            ctrlDown = 1;
        else if (ctrlDown && msg.key == Key::P)
            screenshotRequest = 1;
        break;
    case MessageKind::KeyUp:
        if (isShiftKey(msg.key)) shiftDown = 0;
        if (isControlKey(msg.key)) ctrlDown = 0;
        if (showSplash) {
            leaveSplash();
            return 1;
        }
        break;
    default:
        break;
    }

    if (isInputMessage(msg.kind)) {
        const bool menuShown = showMainMenu || showScenarioList || showBattleSetup || showLibrary;
        if (menuShown) {
            dispatchScreenInput(msg);
        } else if (showLoading) {
            // While a battle is being built nothing reaches the battle's controls, nor is anything of the
            // battle read here: the thread owns the ships, the focus and the modes.
            if (msg.kind != MessageKind::KeyDown || showSplash) dispatchScreenInput(msg);
        } else {
            const std::uint8_t modeBefore = navigationMode;
            const std::int32_t focusBefore = focusedUnit;
            handleBattleKeys(msg);
            if (msg.kind != MessageKind::KeyDown || showSplash) dispatchScreenInput(msg);
            // A panel opened or turned to another ship is laid out at once: one slow frame may hold the click
            // that opens it and the click on it, and the second must meet it as it is drawn next.
            const bool battleShown = !(showSplash || showMainMenu || showScenarioList || showBattleSetup ||
                                       showLibrary || showLoading);
            if (battleShown && (navigationMode != modeBefore || focusedUnit != focusBefore))
                updatePanels(0.0f);
        }
    }

    if (videoRestart) {
        videoRestart = 0;
        openMessageBox(getUIText(161), kMessageBoxOneButton, messageBoxRestart);
    }
    return CD3DApplication::HandleWindowMessage(msg);
}

void cAppGame::dispatchScreenInput(const Message& msg) {
    if (msg.kind == MessageKind::MouseWheel) {
        wheelDelta = float(msg.wheel) * 0.008333334f;
        wheelSteps = std::int32_t(wheelDelta);
    } else if (isMouseMessage(msg.kind)) {
        // Every mouse message carries its position.
        mouseX = msg.x;
        mouseY = msg.y;
        if (msg.kind == MessageKind::MouseMove) wheelDelta = 0.0f, wheelSteps = 0;
    }
    mouseOverUiPrev = mouseOverUi;
    uiDraggingPrev = uiDragging;
    edgeScrollSaved[0] = edgeScroll[0];
    edgeScrollSaved[1] = edgeScroll[1];
    mouseOverUi = uiDragging = 0;
    edgeScroll[0] = edgeScroll[1] = 0.0f;
    const std::int32_t width = std::int32_t(backBufferDesc.width),
                       height = std::int32_t(backBufferDesc.height);
    mouseAtLeftEdge = mouseX < 10;
    mouseAtRightEdge = mouseX > width - 10;
    mouseAtTopEdge = mouseY < 10;
    mouseAtBottomEdge = mouseY > height - 10;

    // The message box, shown over any screen, takes the input first.
    if (messageBox.isOpen()) {
        // A button held on the battle when the box opened is let go of where the box takes its release.
        letGoOfSceneButton(msg);
        int command = -1;
        const bool used = messageBox.HandleMouse(msg, mouseX, mouseY, &mouseOverUi, &command);
        if (!used || command == -1) return;
        const int purpose = messageBox.purpose;
        messageBox.Release();
        messageBoxClosed(purpose, command);
        return;
    }

    auto setMenuCursor = [this] {
        mouseOverUi = 1;
        SetCursorIfChanged(uiDragging && !uiDraggingPrev ? shiftCursor.get() : mainCursor.get());
    };

    if (showSplash) {
        if (isMainButtonRelease(msg)) leaveSplash();
        return;
    }
    if (showMainMenu) {
        int command = screenCommandNone;
        const bool used =
            mainMenuScreen->HandleInput(msg, &command, mouseX, mouseY, wheelSteps, &mouseOverUi, &uiDragging);
        if (used && command != screenCommandNone) {
            switch (command) {
            case screenCommandExit:
                requestClose();
                return;
            case screenCommandScenarioList:
                openFromMainMenu(*scenarioListScreen, showScenarioList, "scenario list");
                break;
            case screenCommandLibrary:
                openFromMainMenu(*libraryScreen, showLibrary, "library");
                break;
            case screenCommandBattleSetup:
                // Only a battle the set-up prepares starts from it, not the flag of a scenario played before.
                gameScenario.scenarioFlag0 = 0;
                openFromMainMenu(*battleSetupScreen, showBattleSetup, "battle set-up");
                break;
            case screenCommandVideoChanged:
                applyVideoModeChange();
                break;
            default:
                break;
            }
        }
        setMenuCursor();
        lastMouseX = mouseX;
        lastMouseY = mouseY;
        return;
    }
    if (showScenarioList || showBattleSetup) {
        gameScreenTemplate& screen = showScenarioList ? *scenarioListScreen : *battleSetupScreen;
        int command = screenCommandNone;
        if (screen.HandleInput(msg, &command, mouseX, mouseY, wheelSteps, &mouseOverUi, &uiDragging)) {
            // The list is done: a scenario chosen (a file name), or a battle prepared by the set-up screen.
            const bool chosen =
                showScenarioList ? !gameScenario.fileName.empty() : gameScenario.scenarioFlag0 != 0;
            if (chosen) {
                loadCameFrom = showScenarioList ? loadSource::scenarioList : loadSource::battleSetup;
                showScenarioList = showBattleSetup = 0;
                toLoadingScreen();
            } else {
                backToMainMenu();
                showScenarioList = showBattleSetup = 0;
            }
            screen.ReleaseDeviceObjects();
        } else if (command == screenCommandLoadFailed) {
            // The list stays; the box over it names the file and what is wrong with it.
            const std::string& path = gameScenario.fileName;
            const std::string name = path.substr(path.find_last_of('/') + 1);
            gameScenario.fileName.clear();
            reportLoadFailure(getUIText(300) + "\n" + name + "\n" + gameScenario.loadError);
        }
        setMenuCursor();
        return;
    }
    if (showLibrary) {
        // Esc or a right click goes back to the main menu; the list takes the rest.
        if ((msg.kind == MessageKind::KeyUp && msg.key == Key::Escape) ||
            (msg.kind == MessageKind::ButtonUp && (msg.button & plat::window::kButtonRight))) {
            backToMainMenu();
            showLibrary = 0;
            libraryScreen->ReleaseDeviceObjects();
        } else {
            int command = screenCommandNone;
            libraryScreen->HandleInput(msg, &command, mouseX, mouseY, wheelSteps, &mouseOverUi, &uiDragging);
        }
        setMenuCursor();
        return;
    }

    // The battle, or the loading screen in front of it.
    if (showLoading) return;
    if (battleOptionsOpen) {
        routeBattleOptionsMouse(msg);
        return;
    }
    if (!routeBattleUiMouse(msg))
        handleBattleMouse(msg);
    else
        letGoOfSceneButton(msg);
}

void cAppGame::updateCursor() {
    if (showLoading) {
        SetCursorIfChanged(busyCursor.get());
        return;
    }
    if (gameCamera.binocularMode) return;
    if (targetPickMode && targetUnit != -1)
        SetCursorIfChanged(targetCursor.get());
    else if (squadJoinMode && targetUnit != -1)
        SetCursorIfChanged(friendCursor.get());
    else
        SetCursorIfChanged(mainCursor.get());
}

void cAppGame::leaveSplash() {
    showSplash = 0;
    splashScreen.ReleaseDeviceObjects();
    if (!startScenario.empty()) {
        // The scenario named on the command line loads at once, as if chosen from the list.
        const bool safeName = startScenario.find_first_of("/\\") == std::string::npos &&
                              startScenario.find("..") == std::string::npos;
        const std::string path = plat::resolveFile(sysFiles.scensFolder, startScenario + ".scn");
        if (safeName && gameScenario.scnLoadDataScnFile(path)) {
            loadCameFrom = loadSource::mainMenu;
            toLoadingScreen();
            return;
        }
        sysFiles.logError("cAppGame::leaveSplash", "the scenario '%s' cannot be read; the main menu opens",
                          startScenario.c_str());
        const std::string reason = safeName ? gameScenario.loadError : getUIText(310);
        gameScenario.fileName.clear();
        openMainMenu();
        reportLoadFailure(getUIText(300) + "\n" + startScenario + ".scn\n" + reason);
        return;
    }
    openMainMenu();
}

void cAppGame::openMainMenu() {
    createScreen(*mainMenuScreen, fontSmall.get(), "splash.tga");
    if (!soundOff) gameSound.sfx_PlayMusByName("music04rus.wav");
    showMainMenu = 1;
    logScreen("main menu");
}

void cAppGame::returnToLoadSource() {
    switch (loadCameFrom) {
    case loadSource::scenarioList:
        createScreen(*scenarioListScreen, fontSmall.get(), "back_menus.tga");
        showScenarioList = 1;
        logScreen("scenario list");
        break;
    case loadSource::battleSetup:
        // The set-up screen, to put a battle together again.
        createScreen(*battleSetupScreen, fontSmall.get(), "back_menus.tga");
        showBattleSetup = 1;
        logScreen("battle set-up");
        break;
    case loadSource::mainMenu:
        openMainMenu();
        break;
    }
}

void cAppGame::toLoadingScreen() {
    gameEnvironment.ChangeWindTarget();
    gameEnvironment.UpdateWind(1.0f);
    loadingScreen.setTitleLine("");
    loadingScreen.setProgressLine("");
    loadingScreen.setProgress(0.0f);
    showLoading = 1;
    createScreen(loadingScreen, fontSmallBold.get(), "loading.tga");
    loadingScreenCreated = true;
    updateCursor();
    logScreen("loading");
}

void cAppGame::backToMainMenu() {
    createScreen(*mainMenuScreen, fontSmall.get(), "splash.tga");
    // Every device object is built again, as after a reset (the screen being left is still flagged).
    if (device) {
        InvalidateDeviceObjects();
        RestoreDeviceObjects();
    }
    mainMenuScreen->Resize(std::int32_t(backBufferDesc.width), std::int32_t(backBufferDesc.height));
    showMainMenu = 1;
    logScreen("main menu");
}

void cAppGame::openFromMainMenu(gameScreenTemplate& screen, std::uint8_t& shownFlag, const char* name) {
    createScreen(screen, fontSmall.get(), "back_menus.tga");
    showMainMenu = 0;
    shownFlag = 1;
    mainMenuScreen->ReleaseDeviceObjects();
    logScreen(name);
}

void cAppGame::applyVideoModeChange() {
    const CD3DModeSettings& before = d3dSettings.current();
    const std::uint32_t oldWidth = before.displayMode.width, oldHeight = before.displayMode.height;
    pauseApp();
    ignoreSizeChange = 1;
    HRESULT hr = ApplyStoredVideoSettings();
    if (plat::SUCCEEDED(hr)) {
        windowed = d3dSettings.modeWindowed;
        AdjustWindowForMode();
        const CD3DModeSettings& after = d3dSettings.current();
        if (device && after.displayMode.width == oldWidth && after.displayMode.height == oldHeight) {
            BuildPresentParams();
            hr = Reset3DEnvironment();
        } else {
            Cleanup3DEnvironment();
            hr = Initialize3DEnvironment();
        }
    }
    resumeApp();
    ignoreSizeChange = 0;
    if (plat::FAILED(hr)) {
        displayErrorMessage(hr == plat::D3DERR_OUTOFVIDEOMEMORY ? hr : D3DAPPERR_RESETFAILED, kMsgError);
        return;
    }
    // A device made anew has lost the menu's picture with every other texture: the menu is created again,
    // which after a plain reset restores it as well.
    mainMenuScreen->InvalidateDeviceObjects();
    createScreen(*mainMenuScreen, fontSmall.get(), "splash.tga");
}

void cAppGame::endBattle() {
    // A battle still being built stops first: the thread writes the very slots cleared below.
    stopScenarioLoading();
    showMainMenu = 0;
    dropLoadingScreen();
    battleReady = 0;
    unitStateView = 0;
    gameCamera.stateViewMode = 0;
    frameTimeNow = frameTimeSmoothed = battleStep = battleTime = 0.0f;
    gameSpeed = 1.0f;
    drawHulls = drawMounts = 1;
    battleOptionsOpen = soundOptionsOpen = videoOptionsOpen = statsPageShown = 0;
    battleOver = enemySideGone = ownSideGone = sceneInProgress = 0;
    seaVisible = 1;
    targetPickMode = squadJoinMode = wireframeView = 0;
    zoomKeyDown = shiftDown = ctrlDown = 0;
    focusedUnit = targetUnit = pickedUnit = framedUnit = -1;
    // No press, drag or camera mode of this battle carries into the next.
    leftButtonDown = middleButtonDown = rightButtonDown = mouseButtonHeld = frameSelecting = 0;
    infoScroll = 0;
    if (binocularOn) plat::window::showCursor(true);
    binocularOn = 0;
    gameCamera.SetViewPreset(0, false);
    fadeState = 0;
    fadeVisible = 0;
    for (cGameOneUnitData& ship : gameUnits)
        ship.Clear();
    unitCount = 0;
    // The ships' own sounds ended with them; the shots' and bursts' ones end here.
    gameSound.sfx_StopAll3D();
    emtSystem.clear();
    for (cBbdSystem* system : {&bbdParticles, &bbdMarkers, &bbdFoam})
        system->Clear();
    ShellSys.clear();
    gameHistory.clear();
    xFileEntityLib.Clear();
    crewLib.Clear();
    // Nothing rides the sea once it is released.
    bindBattleSea(false);
    seaPlane.Release();
    skyPlane.DeleteD3Dobj();
    clearScenarioName();
    sysFiles.logInfo("cAppGame::endBattle", "the battle is over; back to the main menu");
    backToMainMenu();
}

void cAppGame::requestRestart() {
    sysFiles.logPrintf("Restarting application\n");
    restartRequested = 1;
    requestClose();
}

void cAppGame::openMessageBox(const std::string& text, int kind, int purpose) {
    // The box breaks long lines between words itself.
    messageBox.Create(device, float(backBufferDesc.width) * 0.5f, float(backBufferDesc.height) * 0.5f,
                      text.c_str(), kind, purpose);
}

void cAppGame::messageBoxClosed(int purpose, int code) {
    if (purpose == messageBoxLeaveBattle && code == kMessageBoxAnswerYes)
        endBattle();
    else if (purpose == messageBoxRestart)
        requestRestart();
}

void cAppGame::logScreen(const char* name) {
    sysFiles.logInfo("cAppGame", "screen: %s", name);
}

void cAppGame::clearScenarioName() {
    gameScenario.fileName.clear();
}

void cAppGame::requestClose() {
    Message close;
    close.kind = MessageKind::Close;
    plat::window::postMessage(close);
}
