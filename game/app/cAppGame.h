// The game application: the frame's virtual steps, the start-up order of its constructor, the device
// objects of everything it owns, the screen flow and window messages, the scenario loading thread and the
// battle tick. Screens, panels and controls join through their own interfaces as they are built.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/core/CD3DApplication.h"
#include "common/core/cIntervalTimer.h"
#include "common/engine/cGameDX2DbaseElement.h"
#include "game/app/hudTextSlot.h"
#include "game/ui/cDXUIselect.h"
#include "game/ui/cGameMiniMap.h"
#include "game/ui/cGameUIpanelHandWp.h"
#include "game/ui/cGameUIpanels.h"
#include "game/ui/cGameUIsquadCommand.h"
#include "game/ui/cGameUIunit.h"
#include "game/ui/appGlobals.h"
#include "game/ui/cGameUImessagebox.h"
#include "game/ui/cGameUIoptions.h"
#include "game/ui/gameScreenLoading.h"
#include "game/ui/gameScreenTemplate.h"
#include "platform/base/Threads.h"

class XD3DMesh;
class gameD3Dfont;
namespace plat::gfx {
class Sprite;
}

// Seconds on the application clock since stopwatchSeconds(true); with the flag set, starts it and gives 0.
float stopwatchSeconds(bool start);

// The message-box purposes the application acts on when a box closes.
enum : int { messageBoxNotice = 0, messageBoxLeaveBattle = 1, messageBoxRestart = 2 };
// The answer of a message box that ends the battle.
constexpr int kMessageBoxAnswerYes = messageBoxResult252;
// The button layout of a box with one button.
constexpr int kMessageBoxOneButton = 4;

class cAppGame : public CD3DApplication {
  public:
    cAppGame();
    ~cAppGame() override;

    HRESULT AcceptDeviceCaps(const plat::gfx::Caps& caps, std::uint32_t behaviorFlags,
                             plat::gfx::Format adapterFormat, plat::gfx::Format backBufferFormat) override;
    HRESULT InitDeviceObjects() override;
    HRESULT RestoreDeviceObjects() override;
    HRESULT FrameMove() override;
    HRESULT RenderFrame() override;
    HRESULT InvalidateDeviceObjects() override;
    HRESULT ReleaseDeviceObjects() override;
    HRESULT ShutdownApp() override;
    long HandleWindowMessage(const plat::window::Message& msg) override;

    // --- Screen flow ---
    // Feeds the shown screen, the option screens or the battle controls, and switches screens on what
    // they report.
    void dispatchScreenInput(const plat::window::Message& msg);
    // The transitions of the screen flow; each creates the screen it goes to and releases the one it leaves.
    void leaveSplash();
    void toLoadingScreen();
    void backToMainMenu();
    // A screen of the main menu's commands (the lists and the library): created, shown, the menu released.
    void openFromMainMenu(gameScreenTemplate& screen, std::uint8_t& shownFlag, const char* name);
    void applyVideoModeChange();
    // After a failed load: the screen the load was started from, shown again.
    void returnToLoadSource();
    // The main menu shown, with its music.
    void openMainMenu();
    // Clears every battle object and goes back to the main menu.
    void endBattle();
    // The sea the ships and their emitters ride: the sea that is drawn, or flat water at 0.
    static void bindBattleSea(bool drawnSea);
    // The program ends and starts again (after a video change that needs it).
    void requestRestart();
    // A message box of the given purpose was answered with code.
    void messageBoxClosed(int purpose, int code);
    // Opens the message box centred on the screen with a button layout and a purpose.
    void openMessageBox(const std::string& text, int kind, int purpose);
    void clearScenarioName();
    // One log line naming the screen now shown ("battle" when none is).
    void logScreen(const char* name);
    // The cursor for the present state: busy while loading, target or friend while picking, else main.
    void updateCursor();
    // A scenario of the scenarios folder (bare name, no extension) that leaving the splash loads at once
    // instead of opening the main menu; empty for the menu. Set from the command line.
    std::string startScenario;

    // --- Scenario loading thread ---
    // The battle load as the main thread sees it: none (idle), the worker building the battle (loading),
    // the battle built and the loading screen fading to black (ready), the load given up (failed). Only
    // the main thread moves it; the worker's one word to it is the report it leaves when it ends.
    enum class loadState : std::uint8_t { idle, loading, ready, failed };
    loadState loadStage = loadState::idle;
    // The worker's report, stored once as the last thing it does.
    enum : std::uint8_t { loaderBusy = 0, loaderBuilt, loaderFailed, loaderStopped };

    void OneTimeScenarioInit();
    // Starts "loadScen"; when no thread can be started the load fails with a message and false is returned
    // (nothing may wait for a worker that never runs).
    bool startScenarioLoading();
    // Asks a loading thread to stop and waits until it has ended; nothing when none runs.
    void stopScenarioLoading();
    // A worker has been started and its report not yet taken.
    bool loaderRunning() const { return loadStage == loadState::loading; }
    bool loaderThreadRunning() const { return loaderRunning(); }
    // The screen a failed load goes back to: the scenario list, the battle set-up or the main menu.
    enum class loadSource : std::uint8_t { mainMenu, scenarioList, battleSetup };
    loadSource loadCameFrom = loadSource::scenarioList;

    // The battle scene and its passes; the scene is drawn once a battle's sea is built.
    bool battleSceneReady() const;
    HRESULT renderBattleScene();
    void renderShadow(plat::gfx::Device* device);
    void renderSubheight();
    void renderReflection();
    void renderRefraction(plat::gfx::Device* device);
    void renderFoam();
    void renderCourseMarkers();
    void renderUnits(plat::gfx::Device* device);
    void renderParticles(plat::gfx::Device* device);
    void renderShells(bool shadowPass);
    // The unit-state view: the focused ship alone on grey with its hit marks.
    void renderUnitStateView(plat::gfx::Device* device);
    void renderHitMarks(plat::gfx::Device* device, int ship);
    void renderStateUnit(plat::gfx::Device* device, int ship);
    // Saves a requested screenshot of the back buffer; the time it took is kept out of game time.
    void saveRequestedScreenshot();
    void flushCommands();
    std::int32_t unitsDrawn = 0;         // ships drawn by the last ship pass
    std::int32_t shadowCastersDrawn = 0; // ships drawn into the last shadow map

    // Wall seconds the battle step spent in its parts, summed while someone measures (a benchmark points
    // stepTimes at one); null, the step reads no clock.
    struct battleStepTimes {
        double contacts = 0.0, fireDirection = 0.0, shells = 0.0, physics = 0.0;
    };
    battleStepTimes* stepTimes = nullptr;

    // --- Ship collisions ---
    // Every pair of active ships whose hulls meet, on the raw step (none when it is 0 or less): pushed
    // apart, an impulse each, splinters, and the ramming logged once per contact. True when a pair met.
    bool CheckCollision(const float* step);

    // --- Battle mouse, picking and selection ---
    // Tests one ship against the ray through the last mouse position; false when the ship is not testable
    // (out of range, not active or not in view).
    bool pickUnitAtCursor(int ship, bool* hit, float* distance);
    // The nearest ship under the cursor, or -1.
    int pickRayHull();
    // Steps the focus, or the target, to the next or previous candidate.
    void cycleSelection(bool targets, bool back);
    // That ship alone selected and focused.
    void selectUnit(int ship);
    void setUnitTarget(int ship, int target);
    // The question whether to leave the battle; its answer ends it.
    void askLeaveBattle();
    // Asks the window to close, as a window manager would: the game ends through its own close path.
    void requestClose();

    // --- Camera control and the unit-state view ---
    void toggleFollowCamera();
    // 0 or less leaves the view, 1 to 4 shows it in that sub-mode.
    void setUnitStateView(int mode);
    // The binocular view along the cursor on and off.
    void mouseCameraControl(bool on);
    // The camera switches F5 to F8 (0 to 3), from their keys and their buttons alike; none in the unit-state
    // or binocular view.
    void throwCameraSwitch(int k);
    // Keeps the camera on its subject; once per battle frame, before the camera's own update.
    void updateCameraView();
    void updateMarkers();
    // One log line of what the battle camera shows: its preset and projection, the eye's height and tilt,
    // the ship in the middle of the view and the hull box the eye is in; written with each screenshot.
    void logCameraView();

    // --- Keyboard ---
    // The game speed ladder: 0.1 to 0.5 in tenths, 1, 2, 4, 8; down from 0.1 is the pause.
    static float speedUp(float speed);
    static float speedDown(float speed);

    // --- HUD pages ---
    // Formats into slot index of a page (the statistics page or the ship's); false when the index is past
    // the last slot, so a builder stops there. Texts longer than a slot holds are cut.
    bool putTextSlot(bool statsPage, int index, float x, float y, std::uint32_t colour,
                     std::uint32_t fontFlags, bool bold, const char* format, ...)
        __attribute__((format(printf, 9, 10)));
    void buildStatsText();
    void buildUnitInfoText();

    // The screen shown now (null in battle).
    gameScreenTemplate* shownScreen();

    // The colour every screen is cleared to behind its picture.
    static constexpr std::uint32_t kScreenClearColour = 0x808080FFu;
    // The colour a frame without a screen or a battle is cleared to.
    static constexpr plat::gfx::Color kClearColor = plat::gfx::colorXrgb(0x1E, 0x3A, 0x5F);
    // Game time of one frame at most (seconds).
    static constexpr float kMaxBattleStep = 16.0f;

    // --- Members ---
    plat::CriticalSection frameLock;

    gameScreenBase splashScreen;
    // The menu screens: each is a screen of its own class once that class exists; until then a plain
    // screen with the picture its class would show.
    std::unique_ptr<gameScreenTemplate> mainMenuScreen, battleSetupScreen;
    gameScreenLoading loadingScreen;
    std::unique_ptr<gameScreenTemplate> scenarioListScreen, libraryScreen;
    // The loading screen is up (main thread only); the loading thread must stop at its next check.
    std::uint8_t showLoading = 0;
    std::atomic<std::uint8_t> abortLoading{0};
    std::uint8_t showScenarioList = 0, showBattleSetup = 0, showMainMenu = 0, showSplash = 1, showLibrary = 0;

    // Texture memory in MB: when the device objects were made, now (sampled every 0.9715 s), and used.
    std::int32_t texMemFreeMB = 0, texMemStartMB = 0, texMemUsedMB = 0;

    // The course arrow (also with the wind texture), the wakes and the hit markers.
    std::unique_ptr<XD3DMesh> meshCourseWind, meshCourse, meshWakes, meshHitPlane, meshHitLine, meshHitNormal,
        meshPoint;
    int hitTextures[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // The "screenbuffer" render target of the back buffer's size; -1 when none.
    int screenBufferTex = -1;
    // "Arial Cyr" 10 regular, 10 bold, 11 bold and 18 bold.
    std::unique_ptr<gameD3Dfont> fontSmall, fontSmallBold, fontMedium, fontLarge;

    std::uint8_t sceneInProgress = 0;
    std::uint8_t battleOptionsOpen = 0, soundOptionsOpen = 0, videoOptionsOpen = 0;
    // The end-of-battle test: the battle is over, and which side has gone.
    std::uint8_t battleOver = 0, enemySideGone = 0, ownSideGone = 0;
    std::uint8_t statsPageShown = 0;
    std::uint8_t debugTargetViewOn = 0, debugTargetViewIndex = 0;
    // Input state of the window messages.
    std::uint8_t shiftDown = 0, ctrlDown = 0;
    std::uint8_t mouseAtLeftEdge = 0, mouseAtRightEdge = 0, mouseAtTopEdge = 0, mouseAtBottomEdge = 0;
    std::uint8_t leftButtonDown = 0, middleButtonDown = 0, rightButtonDown = 0;
    std::int32_t lastMouseX = 0, lastMouseY = 0;
    std::uint8_t mouseOverUi = 0, uiDragging = 0, mouseButtonHeld = 0, uiDraggingPrev = 0,
                 mouseOverUiPrev = 0;
    std::int32_t mouseX = 0, mouseY = 0;
    std::int32_t wheelSteps = 0;
    float wheelDelta = 0.0f;
    // Ships: focused (its page, controls and camera follow it), its target, the camera's framing, the
    // last pick; -1 none.
    std::int32_t focusedUnit = -1, targetUnit = -1, framedUnit = -1, pickedUnit = -1;
    std::int32_t infoScroll = 0;
    std::int32_t frameCounter = 0;

    // Slow work on real time: weather, origin shift, detection, contacts, HUD pages, short.
    std::unique_ptr<cIntervalTimer> weatherTimer, originShiftTimer, detectionTimer, contactsTimer,
        hudPageTimer, shortTimer;

    std::uint8_t zoomKeyDown = 0;
    cGameDXrect2Dmask binocularMask;
    std::uint8_t binocularOn = 0;
    float savedLookAt[3] = {};
    float dragStart[2] = {}, dragEnd[2] = {}, edgeScroll[2] = {}, edgeScrollSaved[2] = {};
    cGameDXrect2Dframe selectionFrame;
    std::uint8_t frameSelecting = 0;
    cGameDXrect2D fogOverlay, dimOverlay;
    // The battle panels: the four along the top, the squadron command panel and the ship control window.
    cGameUIpanelInfoView panelInfoView;
    cGameUIpanelSquadNav panelSquadNav;
    cGameUIpanelTiming panelTiming;
    cGameUIpanelHandWp panelHandWeapon;
    // The language the panels' texts were made in.
    std::uint8_t panelTextLanguage = 0;
    cGameUIsquadCommand squadCommand;
    cGameUIunit unitControl;
    // The markers over the ships and the minimap in the bottom right corner.
    cDXUIselect selectMarker;
    cGameMiniMap miniMap;
    // The corner buttons: leave the game, leave the battle, the sound and the video options.
    cGameUIbutton exitButton, menuButton, soundButton, videoButton;
    // The in-battle option screens over the fog; while one is open it takes the battle's mouse.
    cGameUIoptionSound soundOptions;
    cGameUIoptionVideo videoOptions;
    // The question over any screen or the battle; it takes the mouse while it is open.
    cGameUImessagebox messageBox;

    // The screen fade: a full-screen black quad whose alpha is fadeValue. State 1 rises to 1, 2 falls to 0,
    // 0 none. The tick runs it: out of the loading screen to black, then into the battle.
    cGameDXrect2D fadeRect;
    std::uint8_t fadeVisible = 0;
    std::uint8_t fadeState = 0;
    float fadeValue = 0.0f, fadeRate = 0.0f;

    // The two HUD pages: the selected ship's and the statistics; null when they could not be had.
    std::unique_ptr<hudTextSlot[]> unitPageText, statsPageText;

    // The draw calls and triangles of the last finished frame (the counters restart every frame).
    std::uint32_t lastFrameDrawCalls = 0, lastFrameTriangles = 0;
    // Processor seconds the last frame spent issuing its drawing, from the scene's start to its end.
    double lastFrameSubmitSeconds = 0.0;
    // The file the last requested screenshot was written to; empty when none was.
    std::string lastScreenshot;
    // A battle has been built, handed over and not torn down: the frame draws its scene (main thread only).
    std::uint8_t battleReady = 0;

  protected:
    float rawStep = 0.0f; // game speed x raw frame time: the step of collisions and shells

    // --- The battle tick, step by step (a test may watch the order) ---
    virtual void measureFrameTime();
    virtual void runFade();
    // Starts the loading thread once per load; while it builds, the tick waits a moment.
    virtual void runLoadingStep();
    virtual void advanceGameTime();
    // The six interval timers, each run when due.
    virtual void onShortTimer() {}
    virtual void onHudPageTimer();
    virtual void onDetectionTimer();
    virtual void onContactsTimer();
    virtual void onOriginShiftTimer();
    virtual void onWeatherTimer();
    virtual void updateShipStates();
    virtual void updateHandWeapon();
    virtual void checkFocusedShip();
    virtual void updateShipEffects();
    virtual void updateShipMovement();
    // The shells' flight on the raw step, behind a guard: a fault in it is logged and the frame goes on.
    virtual void updateShells();
    virtual void updateWind();
    virtual void updateCamera();
    virtual void fitShadowFrustum();
    virtual void updateSea();
    virtual void updateSoundListener();
    virtual void updateSky();
    virtual void updateEmitters();
    virtual void updateBillboards();
    virtual void setViewTransform();
    virtual void updateMessageLog();

    // The end-of-battle test: one side gone, or the two out of reach of each other.
    void checkBattleEnd();
    // The floating-origin shift the camera's eye asks for.
    void shiftOriginIfFar();

    // The battle's keyboard and mouse commands take their messages here once they are built; while a
    // battle is being loaded nothing reaches them.
    virtual void handleBattleKeys(const plat::window::Message& msg);
    virtual bool routeBattleUiMouse(const plat::window::Message& msg) { return routePanelMouse(msg); }
    virtual void handleBattleMouse(const plat::window::Message& msg);

    // The battle panels through their device steps, every battle frame and their mouse input; the overlay
    // draws them.
    void createPanels();
    void restorePanels();
    void invalidatePanels();
    void releasePanels();
    // The panels follow the focused ship, the bottom panel chosen and the game speed; step turns the rudder
    // gauge's disc.
    void updatePanels(float step);
    // The panels' texts again after the language was changed (on the main menu, while they lived on).
    void setPanelTexts();
    bool routePanelMouse(const plat::window::Message& msg);
    bool routePanelMouseTo(const plat::window::Message& msg);
    // The corner buttons along the window's right edge.
    void placeCornerButtons();
    // Opens the in-battle sound (true) or video option screen centred on the window.
    void openBattleOptions(bool sound);
    // The open in-battle option screen takes the mouse; what it leaves keeps the held buttons right.
    void routeBattleOptionsMouse(const plat::window::Message& msg);
    // A button release the scene did not get: the scene lets go of that button.
    void letGoOfSceneButton(const plat::window::Message& msg);
    // The 2D layer over both battle scenes, its ship labels, the unit-state view's tooltip and the debug
    // view of the off-screen targets.
    HRESULT renderOverlay();
    void renderShipLabels();
    void buildWeaponTooltip();
    void renderDebugTargetView();
    // The y above which the battle message log is laid out: the bottom panel's upper edge.
    std::int32_t panelLogBaseY() const;

    // Tells the player that the scenario could not be loaded.
    virtual void reportLoadFailure(const std::string& text);
    // Called on the loading thread when it has done its work, just before it reports; a test may hold it
    // there to land the report at a chosen point of the tick. What it throws fails the load.
    virtual void loaderFinishing() {}
    // The loading thread's report is in and not yet taken.
    bool loaderReported() const { return loaderReport != loaderBusy; }
    // The loading thread's place to wait while the main thread resets the device; also where it stops on
    // an abort. True when it must stop.
    bool loaderCheckpoint();

  private:
    // Parts of the battle's input (cAppGameInput.cpp, cAppGameKeys.cpp, cAppGameCamera.cpp).
    void leftButtonUp(bool shift, float width, float height);
    void mouseMove(float width, float height);
    void joinFocusedToTargetSquad();
    void refreshShipWindow();
    void digitKey(plat::window::Key key, bool shift, bool ctrl);
    void arrowKey(plat::window::Key key, bool shift, bool ctrl);
    void changeSides();
    void lookTowardEnemy();
    void loadCameraMatrices();
    // On board: the view from the focused ship's current camera point out over her bow or stern.
    void lookOutFromCameraPoint();
    // The page rows of the unit-state view (cAppGameHud.cpp); each returns the next free slot.
    int putStateViewTables(int slot, float& y, int ship);
    int putHitList(int slot, float& y, int ship);

    // The seven meshes in one list, for the steps that treat them all alike.
    template <class F> void forEachMesh(F&& f);
    // Creates a screen with the application's fonts and sizes.
    void createScreen(gameScreenTemplate& screen, gameD3Dfont* small, const char* picture);
    // The menu screen of a shown flag whose device objects follow a reset; null when none is shown.
    gameScreenTemplate* shownMenuScreen(gameD3Dfont** small);
    // Mouse-button bookkeeping while an in-battle option screen holds the input.
    void keepButtonState(const plat::window::Message& msg);
    // Takes the loading thread's report and moves the load on: the fade out of the loading screen, the
    // battle handed over, or the failure told (main thread only).
    void finishLoadingHandOver();
    // The worker's part of the load: the whole battle; false when it failed or was stopped.
    bool buildBattle();
    // The device is reset while the worker builds: it is held at its next checkpoint until the reset is
    // over (main thread only).
    void holdLoader();
    void releaseLoader();
    // The camera behind the focused ship, looking at its first contact or down the sun.
    void setInitialCamera();
    // Starts the fade in the given state (1 to black, 2 back).
    void startFade(float from, float rate, std::uint8_t state);
    // The loading screen down and its device objects released.
    void dropLoadingScreen();
    // The load could not be done: back to the screen it came from, with the reason.
    void loadFailed(const std::string& reason);

    // The sound service on the window, and the first music track when it started.
    void startSound();

    std::unique_ptr<plat::gfx::Sprite> spriteObject;
    bool firstFrameChecked = false;
    // The loading screen holds device objects: it was created and not yet released.
    bool loadingScreenCreated = false;
    // The hand-over with the loading thread: its report, and the gate it waits at while the device is
    // reset. loadFailureText, focus and side are written by the thread before its report.
    std::atomic<std::uint8_t> loaderReport{loaderBusy};
    std::string loadFailureText;
    std::mutex loaderGate;
    std::condition_variable loaderGateChanged;
    bool loaderHeld = false, loaderWaiting = false;
    float speedBeforeInvalidate = 1.0f;
};
