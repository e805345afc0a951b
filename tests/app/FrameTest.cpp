// The game application in its frame on a real (virtual) display, driven by scripted messages: the
// cleared window, pause and resume over minimise, drag and full-screen toggle, device loss and reset,
// and resets that keep failing.
#include "FakeDirect3D.h"

#include "common/core/CD3DApplication.h"
#include "common/core/cSysFiles.h"
#include "common/core/dxTimer.h"
#include "common/core/userSettings.h"
#include "common/engine/XD3DMesh.h"
#include "common/engine/cEffect.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/effectParameters.h"
#include "common/engine/frameStats.h"
#include "common/engine/libCrew.h"
#include "common/engine/libTex.h"
#include "common/engine/vertexDecls.h"
#include "common/sea/cGameEnvironment.h"
#include "common/ships/gameCalendar.h"
#include "game/app/cAppGame.h"
#include "platform/dx/Image.h"
#include "platform/base/Clock.h"
#include "platform/window/MessageBox.h"
#include "tests/app/ScratchMainFolder.h"
#include "tests/app/ScriptedScreen.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <unistd.h>

using plat::window::Message;
using plat::window::MessageKind;
using plat::window::SizeKind;

namespace {

// Counts invalidations, restores and frames whose RenderFrame succeeded, passing each call on to
// cAppGame unchanged. Tests use the counts to tell a reset or an empty pass from a drawn frame.
class TestGame : public cAppGame {
  public:
    HRESULT InvalidateDeviceObjects() override {
        ++invalidateCalls;
        return cAppGame::InvalidateDeviceObjects();
    }
    HRESULT RestoreDeviceObjects() override {
        ++restoreCalls;
        return cAppGame::RestoreDeviceObjects();
    }
    HRESULT RenderFrame() override {
        const HRESULT hr = cAppGame::RenderFrame();
        if (plat::SUCCEEDED(hr)) ++framesDrawn;
        return hr;
    }
    int invalidateCalls = 0, restoreCalls = 0, framesDrawn = 0;
};

// sizeKind matters for Size messages only; Restored is the default.
Message message(MessageKind kind, SizeKind size = SizeKind::Restored) {
    Message m;
    m.kind = kind;
    m.sizeKind = size;
    return m;
}

// Each test gets a created game on the display, and is skipped when there is none. The fixture
// links models, data and effects into a scratch main folder, sets default video settings so the
// start is windowed, and sets speed 1. Message boxes are caught in boxes and answered OK, so none
// waits for a person.
class Frame : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!plat::window::initVideo()) GTEST_SKIP() << "no display";
        mainFolder.emplace("frame-main", std::initializer_list<const char*>{"models", "data", "effects"});
        videoModeSettings = cVideoModeSettings();
        chooseBestModes = 0;
        gameSpeed = gameSpeedSaved = 1.0f;
        plat::window::flushMessages();
        plat::window::setMessageBoxHook([this](const std::string& text, const std::string&,
                                               plat::window::MessageBoxIcon,
                                               plat::window::MessageBoxButtons) {
            boxes.push_back(text);
            return plat::window::kAnswerOk;
        });
        app = std::make_unique<TestGame>();
        // Read after the game object is made and before Create; the tests later read the run's log
        // from this path.
        logPath = sysFiles.logFilePath;
        ASSERT_EQ(app->Create(), plat::S_OK);
        ASSERT_NE(app->device, nullptr);
    }
    // The close runs only when a window is left, so a test whose box already closed it skips that.
    // The game goes before the hook and the main folder, and queued messages are dropped so the
    // next test starts with none.
    void TearDown() override {
        // Closing runs the final clean-up, which also closes this run's log.
        if (app && app->window) app->HandleWindowMessage(message(MessageKind::Close));
        app.reset();
        plat::window::setMessageBoxHook(nullptr);
        mainFolder.reset();
        plat::window::flushMessages();
    }
    // Idle passes until the frame has drawn the given number of frames more.
    void drawFrames(int frames) {
        // Passes that draw nothing (paused, lost or resetting) do not count. After 400 passes with
        // 2 ms sleeps, about 0.8 s of sleep, the ASSERT fails the test.
        const int target = app->framesDrawn + frames;
        for (int i = 0; i < 400 && app->framesDrawn < target; ++i) {
            app->Render3DEnvironment();
            plat::sleepMilliseconds(2);
        }
        ASSERT_GE(app->framesDrawn, target);
    }
    // Reads the back buffer and takes row h/2, column w/2: at 1600 x 900 that is index 450 * 1600
    // + 800 = 720800. An empty read gives 0.
    std::uint32_t centrePixel() {
        std::vector<std::uint32_t> px;
        std::uint32_t w = 0, h = 0;
        EXPECT_EQ(app->device->ReadBackBuffer(px, w, h), plat::D3D_OK);
        return px.empty() ? 0 : px[std::size_t(h / 2) * w + w / 2];
    }
    std::string log() { return testsupport::readWholeFile(logPath); }
    // Counts occurrences, overlapping ones too, since each search restarts one character after the
    // last find.
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    std::optional<gametest::ScratchMainFolder> mainFolder;
    std::unique_ptr<TestGame> app;
    std::string logPath;
    std::vector<std::string> boxes;
};

} // namespace

TEST_F(Frame, OpensCentredWindowClearedToTheApplicationColourAndCloses) {
    EXPECT_EQ(app->windowed, 1); // a first start is windowed
    EXPECT_EQ(app->clientRect.width(), 1600);
    EXPECT_EQ(app->clientRect.height(), 900);
    // The outer window's centre must lie within 2 px of work area 0's centre across.
    const plat::window::Rect work = plat::window::workArea(0);
    const plat::window::Rect outer = app->window->GetWindowRect();
    EXPECT_NEAR((outer.left + outer.right) / 2, (work.left + work.right) / 2, 2);
    EXPECT_NEAR((outer.top + outer.bottom) / 2, (work.top + work.bottom) / 2,
                40); // a title bar may sit on top
    EXPECT_EQ(CD3DApplication::pauseCount(), 0);
    drawFrames(2);
    // The game opens on its splash picture.
    EXPECT_TRUE(app->showSplash);
    const std::uint32_t splash = centrePixel();
    // The splash centre must differ from both clear colours (compared without the top byte) and
    // from black, so something was drawn there.
    EXPECT_NE(splash, cAppGame::kClearColor);
    EXPECT_NE(splash & 0xFFFFFFu, cAppGame::kScreenClearColour & 0xFFFFFFu);
    EXPECT_NE(splash & 0xFFFFFFu, 0u);
    // deviceStats equals its own first 89 characters only when it is at most 89 long.
    EXPECT_STREQ(app->deviceStats, std::string(app->deviceStats).substr(0, 89).c_str());
    EXPECT_EQ(std::string(app->deviceStats).rfind("HAL (HW VP): ", 0), 0u);
    // The window is not made smaller than 1600 x 900.
    app->window->SetWindowRect({0, 0, 800, 600});
    EXPECT_GE(app->window->GetClientRect().width(), 1600);
    EXPECT_GE(app->window->GetClientRect().height(), 900);

    // Run takes the posted Close from the queue, returns 0 and leaves the window, device and
    // Direct3D object released.
    plat::window::postMessage(message(MessageKind::Close));
    EXPECT_EQ(app->Run(), 0);
    EXPECT_EQ(app->window, nullptr);
    EXPECT_EQ(app->device, nullptr);
    EXPECT_EQ(app->direct3d, nullptr);
    const std::string text = log();
    EXPECT_NE(text.find("application started (0.005) (test)"), std::string::npos);
    EXPECT_NE(text.find("device: HAL (HW VP)"), std::string::npos);
    EXPECT_NE(text.find("video settings: windowed\n"), std::string::npos);
    EXPECT_NE(text.find("\tshaders max version: GLSL"), std::string::npos);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Frame, PauseAndResumeOverMinimiseDragAndToggle) {
    drawFrames(1);
    const std::uint32_t splash = centrePixel();
    gameSpeed = 2.0f;
    // Minimised twice, dragged while minimised: the count follows each pause once.
    app->HandleWindowMessage(message(MessageKind::Size, SizeKind::Minimized));
    app->HandleWindowMessage(message(MessageKind::Size, SizeKind::Minimized));
    EXPECT_EQ(CD3DApplication::pauseCount(), 1);
    EXPECT_EQ(app->active, 0);
    EXPECT_EQ(gameSpeed, 0.0f);
    // A drag adds a pause of its own on top of the minimise. Its end takes away only that one, and
    // the speed stays 0 while any pause is left.
    app->HandleWindowMessage(message(MessageKind::EnterSizeMove));
    EXPECT_EQ(CD3DApplication::pauseCount(), 2);
    app->HandleWindowMessage(message(MessageKind::ExitSizeMove));
    EXPECT_EQ(CD3DApplication::pauseCount(), 1);
    EXPECT_EQ(gameSpeed, 0.0f);
    const float appTimePaused = dxTimer(kTimerApplication);
    plat::sleepMilliseconds(150);
    EXPECT_FLOAT_EQ(dxTimer(kTimerApplication), appTimePaused); // the clock stood still
    // The restore takes away the last pause and gives back the speed held before it, 2.
    app->HandleWindowMessage(message(MessageKind::Size, SizeKind::Restored));
    EXPECT_EQ(CD3DApplication::pauseCount(), 0);
    EXPECT_EQ(app->active, 1);
    EXPECT_EQ(gameSpeed, 2.0f);
    // A resume with no pause of its own changes nothing.
    app->HandleWindowMessage(message(MessageKind::ExitSizeMove));
    app->HandleWindowMessage(message(MessageKind::Size, SizeKind::Restored));
    EXPECT_EQ(CD3DApplication::pauseCount(), 0);
    EXPECT_EQ(gameSpeed, 2.0f);

    // A long drag never reaches the game as one long frame step.
    app->HandleWindowMessage(message(MessageKind::EnterSizeMove));
    EXPECT_EQ(app->active, 0);
    plat::sleepMilliseconds(400);
    app->HandleWindowMessage(message(MessageKind::ExitSizeMove));
    // After the 400 ms drag the frame time base sits at the absolute clock, within 0.05 s, so the
    // next frame's smoothed step stays under 0.2 s.
    EXPECT_NEAR(frameTimeBase, dxTimer(kTimerAbsolute), 0.05);
    drawFrames(1);
    EXPECT_LT(frameTimeSmoothed, 0.2f);

    // Alt+Enter there and back keeps the speed and leaves no pause behind.
    Message toggle = message(MessageKind::Command);
    toggle.command = kCommandToggleFullscreen;
    const int resetsBefore = app->restoreCalls;
    app->HandleWindowMessage(toggle);
    EXPECT_EQ(app->windowed, 0);
    EXPECT_EQ(app->presentParams.windowed, false);
    // Full screen uses the chosen display mode's width. Back in a window it is 1600 x 900 again,
    // and the two switches cost exactly two restores.
    EXPECT_EQ(app->backBufferDesc.width, d3dSettings.fullscreen.displayMode.width);
    EXPECT_EQ(CD3DApplication::pauseCount(), 0);
    EXPECT_EQ(gameSpeed, 2.0f);
    drawFrames(1);
    app->HandleWindowMessage(toggle);
    EXPECT_EQ(app->windowed, 1);
    EXPECT_EQ(app->backBufferDesc.width, 1600u);
    EXPECT_EQ(app->backBufferDesc.height, 900u);
    EXPECT_EQ(app->restoreCalls, resetsBefore + 2);
    EXPECT_EQ(CD3DApplication::pauseCount(), 0);
    EXPECT_EQ(gameSpeed, 2.0f);
    drawFrames(1);
    EXPECT_EQ(centrePixel(), splash) << "the splash is drawn as before";

    // A power suspend and resume gives back the speed the player had: a paused battle stays paused.
    for (const float speed : {2.0f, 0.0f}) {
        // Each suspend adds one pause and sets the speed to 0; the resume restores whatever speed
        // was set, 0 included.
        gameSpeed = speed;
        app->HandleWindowMessage(message(MessageKind::PowerSuspend));
        EXPECT_EQ(CD3DApplication::pauseCount(), 1);
        EXPECT_EQ(gameSpeed, 0.0f);
        app->HandleWindowMessage(message(MessageKind::PowerResume));
        EXPECT_EQ(CD3DApplication::pauseCount(), 0);
        EXPECT_EQ(gameSpeed, speed);
    }
    // A resume without its suspend changes nothing.
    gameSpeed = 4.0f;
    app->HandleWindowMessage(message(MessageKind::PowerResume));
    EXPECT_EQ(CD3DApplication::pauseCount(), 0);
    EXPECT_EQ(gameSpeed, 4.0f);
    EXPECT_TRUE(boxes.empty());
}

// The Lost state makes each pass fail with D3DERR_DEVICELOST and sets deviceLost. Once the state
// is NotReset, one pass invalidates and restores the device objects once, returns S_OK and draws
// nothing. The next drawn frame then looks as before, with the speed untouched.
TEST_F(Frame, LostDeviceRecoversThroughOneReset) {
    drawFrames(1);
    const std::uint32_t splash = centrePixel();
    gameSpeed = 3.0f;
    const int drawn = app->framesDrawn;
    const int restoresAtCreation = app->restoreCalls;
    ASSERT_EQ(app->invalidateCalls, 0);
    app->device->SimulateLoss(plat::gfx::DeviceState::Lost);
    EXPECT_EQ(app->Render3DEnvironment(), plat::D3DERR_DEVICELOST); // the frame's present finds it lost
    EXPECT_EQ(app->deviceLost, 1);
    EXPECT_EQ(app->Render3DEnvironment(), plat::D3DERR_DEVICELOST); // still lost: nothing drawn
    app->device->SimulateLoss(plat::gfx::DeviceState::NotReset);
    EXPECT_EQ(app->Render3DEnvironment(), plat::S_OK); // the pass that resets draws nothing
    EXPECT_EQ(app->framesDrawn, drawn);
    EXPECT_EQ(app->invalidateCalls, 1);
    EXPECT_EQ(app->restoreCalls, restoresAtCreation + 1);
    drawFrames(1);
    EXPECT_EQ(app->deviceLost, 0);
    EXPECT_EQ(app->invalidateCalls, 1);
    EXPECT_EQ(app->restoreCalls, restoresAtCreation + 1);
    EXPECT_EQ(gameSpeed, 3.0f);
    EXPECT_EQ(centrePixel(), splash);
    const std::string text = log();
    // Both states are logged by their names.
    EXPECT_NE(text.find("D3DERR_DEVICELOST\n"), std::string::npos);
    EXPECT_NE(text.find("D3DERR_DEVICENOTRESET\n"), std::string::npos);
    EXPECT_TRUE(boxes.empty());
}

// Eleven failed resets are one first try and ten retries, with 125 ms between them, and each count
// of attempts left from 10 to 0 is logged once. Only the path through a lost device also logs the
// failed Reset3DEnvironment. Either way the player sees one box, the window and device are gone, a
// later fatal error adds no box, and Run returns 0.
TEST_F(Frame, ResetsThatKeepFailingEndInOneBoxAndClose) {
    struct Case {
        const char* what;
        bool afterLoss;
    };
    // This fixture holds one application; the second way runs in a fresh one below.
    for (const Case c : {Case{"after a device loss", true}, Case{"after a window resize", false}}) {
        SCOPED_TRACE(c.what);
        // The second case needs an application the first case's box has not closed, so one is made
        // here just as SetUp does.
        if (!c.afterLoss) {
            app.reset(); // closed by its box already
            boxes.clear();
            plat::window::flushMessages();
            app = std::make_unique<TestGame>();
            logPath = sysFiles.logFilePath;
            ASSERT_EQ(app->Create(), plat::S_OK);
        }
        drawFrames(1);
        app->device->SimulateResetFailures(11);
        const double start = plat::secondsSinceStart();
        HRESULT hr;
        if (c.afterLoss) {
            app->device->SimulateLoss(plat::gfx::DeviceState::NotReset);
            app->deviceLost = 1;
            hr = app->Render3DEnvironment();
        } else {
            // This size differs from the back buffer's, so HandlePossibleSizeChange resets the
            // device at once.
            app->clientRect = {0, 0, 800, 600}; // the window's size is now news to the frame
            hr = app->HandlePossibleSizeChange();
        }
        const double seconds = plat::secondsSinceStart() - start;
        EXPECT_TRUE(plat::FAILED(hr));
        EXPECT_GE(seconds, 1.2); // ten waits of 125 ms
        const std::string text = log();
        for (int left = 10; left >= 0; --left)
            EXPECT_EQ(count(text, "RESET ERROR (" + std::to_string(left) + " atmpts left)\n"), 1) << left;
        EXPECT_EQ(count(text, "RESET ERROR"), 11);
        EXPECT_EQ(count(text, "FAIL Reset3DEnvironment = "), c.afterLoss ? 1 : 0);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind("Could not reset the graphics device.", 0), 0u);
        EXPECT_EQ(app->window, nullptr); // the box closed the window
        EXPECT_EQ(app->device, nullptr);
        // A second fatal error shows no second box (the log is closed by now).
        app->displayErrorMessage(D3DAPPERR_RESETFAILED, kMsgError);
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_EQ(app->Run(), 0);
    }
}

// Without Create there is no window. The first fatal error shows its box and logs the text; the
// second only logs ERROR s_bFatalErrorReported, and each call returns the code it was given. The
// test runs with a scratch folder as the current directory and goes back after.
TEST(FrameErrors, TwoFatalErrorsShowOneBoxAndTheSecondOnlyLogs) {
    const std::string folder = testsupport::makeScratchSubfolder("frame-errors");
    const auto oldFolder = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    std::vector<std::string> boxes;
    plat::window::setMessageBoxHook([&](const std::string& text, const std::string&,
                                        plat::window::MessageBoxIcon, plat::window::MessageBoxButtons) {
        boxes.push_back(text);
        return plat::window::kAnswerOk;
    });
    {
        cAppGame app; // not created: no window for the box to close
        const std::string logPath = sysFiles.logFilePath;
        EXPECT_EQ(app.displayErrorMessage(plat::D3DERR_OUTOFVIDEOMEMORY, kMsgError),
                  plat::D3DERR_OUTOFVIDEOMEMORY);
        EXPECT_EQ(app.displayErrorMessage(D3DAPPERR_RESETFAILED, kMsgError), D3DAPPERR_RESETFAILED);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], "Not enough video memory.\n\nThe game will now exit.");
        const std::string log = testsupport::readWholeFile(logPath);
        EXPECT_NE(log.find("Not enough video memory.\n\nThe game will now exit.\n"), std::string::npos);
        EXPECT_NE(log.find("ERROR s_bFatalErrorReported\n"), std::string::npos);
        EXPECT_EQ(log.find("Could not reset"), std::string::npos);
        app.ShutdownApp();
    }
    plat::window::setMessageBoxHook(nullptr);
    std::filesystem::current_path(oldFolder);
}

// With a scratch folder as the current directory the game finds no effects. Create still succeeds,
// each of the three named effects is logged as NOT created, and their parameter handles stay null.
TEST(FrameErrors, EffectsThatDoNotLoadAreLoggedAndKeepNoHandles) {
    if (!plat::window::initVideo()) GTEST_SKIP() << "no display";
    const std::string folder = testsupport::makeScratchSubfolder("frame-noeffects");
    const auto oldFolder = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    plat::window::flushMessages();
    {
        cAppGame app;
        const std::string logPath = sysFiles.logFilePath;
        ASSERT_EQ(app.Create(), plat::S_OK); // the game starts without them
        const std::string log = testsupport::readWholeFile(logPath);
        for (const char* name : {"effEnsign", "effMainMesh", "effColorOnly"})
            EXPECT_NE(
                log.find(std::string("cAppGame::InitDeviceObjects:\tERROR: ") + name + " NOT created\n"),
                std::string::npos)
                << name;
        EXPECT_EQ(effColorOnlyParams.matWVP, nullptr);
        EXPECT_EQ(effMainMeshParams.texDiffuse, nullptr);
        app.HandleWindowMessage(message(MessageKind::Close));
        EXPECT_EQ(app.Run(), 0);
    }
    std::filesystem::current_path(oldFolder);
}

// Likewise with no cursor files: each of the five cursors is a system cursor, and the main one is
// current.
TEST(FrameErrors, MissingCursorFilesGiveSystemCursors) {
    if (!plat::window::initVideo()) GTEST_SKIP() << "no display";
    const std::string folder = testsupport::makeScratchSubfolder("frame-nocursors");
    const auto oldFolder = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    plat::window::flushMessages();
    {
        cAppGame app;
        ASSERT_EQ(app.Create(), plat::S_OK);
        for (auto* c :
             {&app.busyCursor, &app.mainCursor, &app.targetCursor, &app.friendCursor, &app.shiftCursor}) {
            ASSERT_NE(*c, nullptr);
            EXPECT_TRUE((*c)->isSystem());
        }
        EXPECT_EQ(plat::window::currentCursor(), app.mainCursor.get());
        app.HandleWindowMessage(message(MessageKind::Close));
        EXPECT_EQ(app.Run(), 0);
    }
    std::filesystem::current_path(oldFolder);
}

namespace {

// Every handle of a table (all its fields are handles).
template <class Table> int nullHandles(const Table& t) {
    const auto* h = reinterpret_cast<const effHandle*>(&t);
    int n = 0;
    for (std::size_t i = 0; i < sizeof t / sizeof(effHandle); ++i)
        n += h[i] == nullptr;
    return n;
}

// The back buffer as "<build>/screenshots/<test>/<name>.png".
void saveBackBuffer(plat::gfx::Device* device, const std::string& name) {
    std::vector<std::uint32_t> px;
    std::uint32_t w = 0, h = 0;
    if (plat::FAILED(device->ReadBackBuffer(px, w, h)) || px.empty()) return;
    std::vector<std::uint8_t> rgba(px.size() * 4);
    for (std::size_t i = 0; i < px.size(); ++i) {
        rgba[i * 4 + 0] = std::uint8_t(px[i] >> 16);
        rgba[i * 4 + 1] = std::uint8_t(px[i] >> 8);
        rgba[i * 4 + 2] = std::uint8_t(px[i]);
        rgba[i * 4 + 3] = 255;
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // One folder per test, named suite.test, beside the main folder's parent, and made if absent;
    // each row written is w * 4 bytes.
    const std::string folder = std::string(TESSARIN_MAIN_DIR) + "../screenshots/" + info->test_suite_name() +
                               "." + info->name() + "/";
    std::filesystem::create_directories(folder);
    plat::dx::saveImageFile(folder + name + ".png", plat::dx::ImageFileFormat::Png, w, h, rgba.data(), w * 4);
}

} // namespace

// Checks the render-state cache, the four effects, the handle tables, the vertex declaration,
// meshes and textures after the start and again after a reset through a lost device. The hit
// marker is drawn by hand to show its mesh works after the reset, and closing must empty them.
TEST_F(Frame, LibrariesHaveTheirDeviceObjectsAfterStartAndAfterAReset) {
    // After the start: the cache holds the device, the four effects and every named handle are there.
    EXPECT_EQ(renderStates.device, app->device);
    for (const cEffect* e : {&effTextured, &effNormalMap, &effSimple, &effShadow})
        EXPECT_TRUE(e->valid);
    EXPECT_EQ(nullHandles(effEnsignParams), 0);
    EXPECT_EQ(nullHandles(effMainMeshParams), 0);
    EXPECT_EQ(nullHandles(effColorOnlyParams), 0);
    EXPECT_NE(VertexPTBNT, nullptr);
    EXPECT_EQ(log().find("NOT created"), std::string::npos);
    ASSERT_NE(app->meshHitPlane, nullptr);
    EXPECT_NE(app->meshHitPlane->deviceMesh, nullptr);
    for (int h : app->hitTextures)
        EXPECT_NE(texLib.getTexture(h), nullptr); // the stand-in where the file is missing
    ASSERT_NE(texLib.getItem(app->screenBufferTex), nullptr);
    EXPECT_EQ(texLib.getItem(app->screenBufferTex)->width, 1600);
    // A crew entry added now must keep its mesh through the reset and lose its texture on close.
    const int crew = crewLib.Add(app->device, 10, 1);
    ASSERT_GE(crew, 0);

    // A reset (a lost device found again) restores every library, and the meshes draw again.
    app->device->SimulateLoss(plat::gfx::DeviceState::NotReset);
    app->deviceLost = 1;
    drawFrames(1);
    EXPECT_EQ(app->restoreCalls, 2); // the start, and the reset
    EXPECT_EQ(renderStates.device, app->device);
    for (const cEffect* e : {&effTextured, &effNormalMap, &effSimple, &effShadow}) {
        EXPECT_TRUE(e->valid);
        EXPECT_EQ(e->lost, 0);
    }
    EXPECT_NE(texLib.getTexture(app->screenBufferTex), nullptr);
    EXPECT_NE(sysMeshLib.getMesh(crewLib.getItem(crew)->mesh), nullptr);
    XD3DMesh& plane = *app->meshHitPlane;
    ASSERT_NE(plane.deviceMesh, nullptr);
    plane.SetRotation(-1.5707964f, 0, 0);                      // the flat marker turned to face the view,
    plane.placement = plat::dx::MatrixTranslation(0, 0, 0.5f); // and set inside the depth range
    // Drawn alone with identity view and projection, no lighting and no culling, so the centre
    // pixel changes only if the mesh reaches the screen.
    ASSERT_EQ(app->device->BeginScene(), plat::D3D_OK);
    app->device->Clear(0, nullptr, plat::gfx::CLEAR_TARGET | plat::gfx::CLEAR_ZBUFFER, cAppGame::kClearColor,
                       1.0f, 0);
    const plat::dx::Matrix identity;
    app->device->SetTransform(plat::gfx::TS_VIEW, &identity);
    app->device->SetTransform(plat::gfx::TS_PROJECTION, &identity);
    app->device->SetRenderState(plat::gfx::RS_LIGHTING, 0);
    app->device->SetRenderState(plat::gfx::RS_CULLMODE, plat::gfx::CULL_NONE);
    EXPECT_EQ(plane.RenderFixed(app->device, true, false, false, false, 1.0f, -1), plat::S_OK);
    app->device->EndScene();
    saveBackBuffer(app->device, "hit_marker_after_reset");
    EXPECT_NE(centrePixel(), cAppGame::kClearColor);

    // Closing releases them all: no effect, no screen target, no textures or meshes left.
    const int hitTexture = app->hitTextures[0];
    app->HandleWindowMessage(message(MessageKind::Close));
    // Set to 1 by the close's release of the device objects.
    EXPECT_EQ(deviceObjectsReleased, 1);
    for (const cEffect* e : {&effTextured, &effNormalMap, &effSimple, &effShadow})
        EXPECT_FALSE(e->valid);
    // The null count equals the number of handles colorOnlyParameters holds, so none is left.
    EXPECT_EQ(nullHandles(effColorOnlyParams), int(sizeof(colorOnlyParameters) / sizeof(effHandle)));
    EXPECT_EQ(VertexPTBNT, nullptr);
    EXPECT_EQ(texLib.getTexture(hitTexture), nullptr);
    EXPECT_EQ(crewLib.getItem(crew)->texture, -1);
    EXPECT_EQ(app->meshHitPlane, nullptr);
}

TEST_F(Frame, ADeviceMadeAnewDrawsAgain) {
    // As a change of video mode on another adapter does: every device object released, then made again.
    drawFrames(1);
    const std::uint32_t splash = centrePixel();
    // deviceObjectsReleased goes to 1 on clean-up and back to 0 when the device and its objects
    // are made again; the same splash then shows.
    app->Cleanup3DEnvironment();
    EXPECT_EQ(deviceObjectsReleased, 1);
    ASSERT_EQ(app->Initialize3DEnvironment(), plat::S_OK);
    EXPECT_EQ(deviceObjectsReleased, 0);
    EXPECT_TRUE(effSimple.valid);
    drawFrames(1);
    EXPECT_EQ(centrePixel(), splash);
}

TEST_F(Frame, CalendarAndSunFollowGameTimeAndStandStillWhilePaused) {
    gameDateTime start;
    // Takes the difference of hours, minutes and seconds of universal time and ignores the date,
    // which is enough for a run of seconds.
    auto secondsSinceStart = [&] {
        const gameDateTime t = battleCalendar.universalTime();
        return (t.hour - start.hour) * 3600.0f + (t.minute - start.minute) * 60.0f + t.seconds -
               start.seconds;
    };
    // Moves the origin-shift timer's last tick 100 s back, so the next frame finds it due; the sun
    // is compared right after that frame.
    auto forceSunTimer = [&] { app->originShiftTimer->last = frameTimeNow - 100.0f; };
    // The battle set-up screen, which does not stop the battle's tick, reached through the main menu.
    auto menu = std::make_unique<gametest::ScriptedScreen>();
    menu->answer = screenCommandBattleSetup;
    app->mainMenuScreen = std::move(menu);
    app->leaveSplash();
    gametest::clickOn(*app);
    ASSERT_TRUE(app->showBattleSetup);
    // (The set-up's empty sea set its own date; the test's is set after it.)
    gameEnvironment.SetGeoPosition(129.5f, 34.5f); // Tsushima Strait
    battleCalendar.timeZone = 9;
    battleCalendar.set(27, 5, 1905, 14, 0);
    start = battleCalendar.universalTime();

    // At speed 200, five frames must move the calendar more than a second, and battleTime must
    // agree with it within 0.5 s.
    gameSpeed = 200.0f;
    drawFrames(5);
    const float advanced = secondsSinceStart();
    EXPECT_GT(advanced, 1.0f);
    EXPECT_NEAR(battleTime, advanced, 0.5f);
    forceSunTimer();
    drawFrames(1);
    cGameEnvironment expected = gameEnvironment;
    expected.UpdateSun(battleCalendar.universalTime());
    EXPECT_FLOAT_EQ(gameEnvironment.sunAltitude, expected.sunAltitude);
    EXPECT_FLOAT_EQ(gameEnvironment.sunAzimuth, expected.sunAzimuth);
    EXPECT_GT(gameEnvironment.sunAltitude, 0.0f); // early afternoon, ship's time

    // Paused (the frame's pause sets the speed to 0): the date and the sun stay where they are.
    gameSpeed = 0.0f;
    drawFrames(1);
    const float paused = secondsSinceStart();
    const float altitude = gameEnvironment.sunAltitude;
    // Real time passes while paused, but neither the calendar nor the sun follows it, and
    // battleStep stays 0.
    plat::sleepMilliseconds(50);
    drawFrames(3);
    forceSunTimer();
    drawFrames(1);
    EXPECT_FLOAT_EQ(secondsSinceStart(), paused);
    EXPECT_FLOAT_EQ(gameEnvironment.sunAltitude, altitude);
    EXPECT_EQ(battleStep, 0.0f);
}

TEST_F(Frame, ADragOfTenSizeStepsResetsAndSavesOnce) {
    drawFrames(1);
    // A quiet period longer than any step of this drag takes on a loaded machine.
    app->sizeSettleSeconds = 1.0;
    const int resetsBefore = app->restoreCalls;
    const int blocksBefore = count(log(), "video settings changed");
    plat::window::Rect r = app->window->GetWindowRect();
    // Ten sizes, each 20 px wider and 10 px taller per step than the start (step 10: +200 and
    // +100), sent while frames keep drawing. There must be no reset during the drag. Once the
    // window is quiet for sizeSettleSeconds, there must be exactly one reset and one log block, a
    // back buffer the size of the final client area, and that width stored.
    for (int step = 1; step <= 10; ++step) {
        plat::window::Rect next = r;
        next.right = r.left + (r.right - r.left) + 20 * step;
        next.bottom = r.top + (r.bottom - r.top) + 10 * step;
        app->window->SetWindowRect(next);
        plat::window::flushMessages();
        app->HandleWindowMessage(message(MessageKind::Size, SizeKind::Restored));
        drawFrames(1); // the game keeps drawing while the drag goes on
        plat::sleepMilliseconds(20);
    }
    EXPECT_EQ(app->restoreCalls, resetsBefore);
    const plat::window::Rect client = app->window->GetClientRect();
    // Waits the settle period plus 50 ms, so the frames that follow find the window quiet.
    plat::sleepMilliseconds(int(app->sizeSettleSeconds * 1000) + 50);
    drawFrames(2);
    EXPECT_EQ(app->restoreCalls, resetsBefore + 1);
    EXPECT_EQ(count(log(), "video settings changed"), blocksBefore + 1);
    EXPECT_EQ(app->backBufferDesc.width, std::uint32_t(client.width()));
    EXPECT_EQ(app->backBufferDesc.height, std::uint32_t(client.height()));
    EXPECT_EQ(videoModeSettings.wWindowWidth, client.width());
    EXPECT_EQ(CD3DApplication::pauseCount(), 0);
}

TEST_F(Frame, FrameCountersRestartEachFrameAndAScreenshotIsSaved) {
    // What a frame of the splash draws on its own.
    drawFrames(2);
    const std::uint32_t draws = app->lastFrameDrawCalls, triangles = app->lastFrameTriangles;
    EXPECT_GT(draws, 0u);
    // The checks hold when a frame hands the counts so far to lastFrameDrawCalls and
    // lastFrameTriangles and then restarts them. The 7 draws and 300 triangles added between
    // frames appear in the next report, after which the counter holds only that frame's own draws.
    frameDrawCalls += 7;
    frameTriangles += 300;
    drawFrames(1);
    EXPECT_EQ(app->lastFrameDrawCalls, draws + 7);
    EXPECT_EQ(app->lastFrameTriangles, triangles + 300);
    EXPECT_EQ(frameDrawCalls, draws);
    drawFrames(1);
    EXPECT_EQ(app->lastFrameDrawCalls, draws);

    // A request is served by the next frame and cleared. The file is a JPEG under the screenshots
    // folder, its name starting with ingame, as wide as the back buffer.
    screenshotRequest = 1;
    drawFrames(1);
    EXPECT_EQ(screenshotRequest, 0);
    ASSERT_FALSE(app->lastScreenshot.empty());
    EXPECT_EQ(app->lastScreenshot.rfind(sysFiles.screenshotsFolder + "ingame", 0), 0u);
    EXPECT_EQ(app->lastScreenshot.substr(app->lastScreenshot.size() - 4), ".jpg");
    plat::dx::Image shot;
    ASSERT_TRUE(plat::dx::loadImageFile(app->lastScreenshot, shot));
    EXPECT_EQ(shot.width, 1600u);
}

// One adapter with a HAL and a reference device, with each device creation failing. Create gives
// D3DERR_NOTAVAILABLE and leaves no device or Direct3D object behind.
TEST(FrameErrors, FailedDeviceCreationFallsBackToTheReferenceDevice) {
    if (!plat::window::initVideo()) GTEST_SKIP() << "no display";
    gametest::ScratchMainFolder mainFolder("frame-nodevice", {});
    videoModeSettings = cVideoModeSettings();
    chooseBestModes = 0;
    std::vector<std::string> boxes;
    plat::window::setMessageBoxHook([&boxes](const std::string& text, const std::string&,
                                             plat::window::MessageBoxIcon, plat::window::MessageBoxButtons) {
        boxes.push_back(text);
        return plat::window::kAnswerOk;
    });
    plat::window::flushMessages();
    std::vector<FakeDirect3D::CreateCall> calls;
    {
        cAppGame app;
        // The factory replaces the Direct3D object the game would make. The game releases it, so
        // the requests are read from calls, which lives outside the game's scope.
        app.direct3DFactory = [&calls] {
            FakeAdapter a;
            a.desktop = {1920, 1080, 60, plat::gfx::FMT_X8R8G8B8};
            a.modes = {a.desktop};
            a.deviceTypes = {plat::gfx::DEVTYPE_HAL, plat::gfx::DEVTYPE_REF};
            auto* fake = new FakeDirect3D({a});
            fake->createCalls = &calls;
            return fake;
        };
        EXPECT_EQ(app.Create(), plat::D3DERR_NOTAVAILABLE);
        EXPECT_EQ(app.device, nullptr);
        EXPECT_EQ(app.direct3d, nullptr); // released, not left behind
        if (app.window) app.HandleWindowMessage(message(MessageKind::Close));
    }
    // The stored choice, then the best modes, both on the hardware device; then the reference device in
    // a window, announced to the player; then the failure is reported and nothing more is tried.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].type, plat::gfx::DEVTYPE_HAL);
    EXPECT_EQ(calls[1].type, plat::gfx::DEVTYPE_HAL);
    EXPECT_EQ(calls[2].type, plat::gfx::DEVTYPE_REF);
    EXPECT_TRUE(calls[2].windowed);
    // Two boxes: the first announces the reference device, while the second, the final failure,
    // does not.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("Switching to the reference rasterizer"), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[1].find("Switching to the reference rasterizer"), std::string::npos) << boxes[1];
    plat::window::setMessageBoxHook(nullptr);
    plat::window::flushMessages();
}
