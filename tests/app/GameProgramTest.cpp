// The game program as a person starts it and plays it: it opens its window on the splash, writes its
// start to the log and ends with exit code 0 when the window is closed the way a window manager closes it;
// the switch "video" chooses the modes again; with no display it says so and fails. Driven by real input
// events (the X test extension), it leaves the splash by a key or a click, loads a battle, survives a
// window resize and Alt+Enter there and back, with no GL error and nothing leaked, and saves a picture of
// every screen it passes.
#include "common/core/cSysFiles.h"
#include "common/core/userSettings.h"
#include "common/ships/libUnitTech.h"
#include "game/ui/gameScreenChooseSet.h"
#include "platform/base/Clock.h"
#include "platform/dx/Image.h"
#include "platform/base/Paths.h"
#include "tests/support/DeleteWindow.h"
#include "tests/support/LinkedMainFolder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kProgram = std::string(TESSARIN_MAIN_DIR) + "../bin/tessarin";
// The limit for what the game answers within a frame or two (a key, a click, a screenshot): a frame may take
// many seconds under the sanitizers while every core runs another test.
constexpr double kEventSeconds = 180;

int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

// The few X calls the test needs, taken from the library at run time.
struct X11 {
    void* lib = dlopen("libX11.so.6", RTLD_NOW);
    template <typename F> F get(const char* name) {
        return lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
    }
    // A window that goes away between the walk of the tree and the look at its properties (another run's
    // window closing) is no reason to stop: Xlib's own handler would end the test and orphan the game.
    const bool errorsIgnored = [this] {
        auto set = get<decltype(&XSetErrorHandler)>("XSetErrorHandler");
        if (set) set(&ignoreXError);
        return set != nullptr;
    }();
    decltype(&XOpenDisplay) openDisplay = get<decltype(&XOpenDisplay)>("XOpenDisplay");
    decltype(&XCloseDisplay) closeDisplay = get<decltype(&XCloseDisplay)>("XCloseDisplay");
    decltype(&XInternAtom) internAtom = get<decltype(&XInternAtom)>("XInternAtom");
    decltype(&XQueryTree) queryTree = get<decltype(&XQueryTree)>("XQueryTree");
    decltype(&XGetWindowProperty) getProperty = get<decltype(&XGetWindowProperty)>("XGetWindowProperty");
    decltype(&XSendEvent) sendEvent = get<decltype(&XSendEvent)>("XSendEvent");
    decltype(&XFlush) flush = get<decltype(&XFlush)>("XFlush");
    decltype(&XFree) free = get<decltype(&XFree)>("XFree");
    decltype(&XKeysymToKeycode) keysymToKeycode = get<decltype(&XKeysymToKeycode)>("XKeysymToKeycode");
    decltype(&XResizeWindow) resizeWindow = get<decltype(&XResizeWindow)>("XResizeWindow");
    decltype(&XSync) sync = get<decltype(&XSync)>("XSync");
    decltype(&XGetGeometry) getGeometry = get<decltype(&XGetGeometry)>("XGetGeometry");
    decltype(&XTranslateCoordinates) translate =
        get<decltype(&XTranslateCoordinates)>("XTranslateCoordinates");
    // The X test extension: input events as the server's own devices would send them.
    void* tst = dlopen("libXtst.so.6", RTLD_NOW);
    using FakeKey = int (*)(Display*, unsigned int, Bool, unsigned long);
    using FakeButton = int (*)(Display*, unsigned int, Bool, unsigned long);
    using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
    FakeKey fakeKey = tst ? reinterpret_cast<FakeKey>(dlsym(tst, "XTestFakeKeyEvent")) : nullptr;
    FakeButton fakeButton = tst ? reinterpret_cast<FakeButton>(dlsym(tst, "XTestFakeButtonEvent")) : nullptr;
    FakeMotion fakeMotion = tst ? reinterpret_cast<FakeMotion>(dlsym(tst, "XTestFakeMotionEvent")) : nullptr;
    bool ok() const {
        return openDisplay && closeDisplay && internAtom && queryTree && getProperty && sendEvent && flush &&
               free && errorsIgnored;
    }
    bool canDrive() const {
        return ok() && keysymToKeycode && resizeWindow && sync && getGeometry && translate && fakeKey &&
               fakeButton && fakeMotion;
    }
    ~X11() {
        if (tst) dlclose(tst);
        if (lib) dlclose(lib);
    }

    // The top-level window that carries the process id.
    Window findWindow(Display* d, Window w, pid_t pid, Atom pidAtom) {
        Atom type;
        int format;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (getProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
                Success &&
            data) {
            const long found = items ? *reinterpret_cast<long*>(data) : 0;
            free(data);
            if (found == pid) return w;
        }
        Window root, parent, *children = nullptr;
        unsigned int n = 0;
        if (!queryTree(d, w, &root, &parent, &children, &n)) return 0;
        Window hit = 0;
        for (unsigned int i = 0; i < n && !hit; ++i)
            hit = findWindow(d, children[i], pid, pidAtom);
        if (children) free(children);
        return hit;
    }

    // Closes the program's window as its user would.
    bool closeWindowOf(pid_t pid) {
        Display* d = openDisplay(nullptr);
        if (!d) return false;
        const Window w = findWindow(d, DefaultRootWindow(d), pid, internAtom(d, "_NET_WM_PID", False));
        if (w) {
            XEvent e = testsupport::deleteWindowMessage(w, internAtom(d, "WM_PROTOCOLS", False),
                                                        internAtom(d, "WM_DELETE_WINDOW", False));
            sendEvent(d, w, False, NoEventMask, &e);
            flush(d);
        }
        closeDisplay(d);
        return w != 0;
    }
};

// A player at the keyboard and mouse of the game's window, through the X test extension.
class Player {
  public:
    Player(X11& x, pid_t pid) : x(x), pid(pid) { display = x.openDisplay(nullptr); }
    ~Player() {
        if (display) x.closeDisplay(display);
    }
    // A generous limit: the game's window may take a minute to come up under the sanitizers on a machine
    // whose cores are all busy.
    bool findWindow() {
        for (int i = 0; i < 1800 && !window; ++i) {
            window = x.findWindow(display, DefaultRootWindow(display), pid,
                                  x.internAtom(display, "_NET_WM_PID", False));
            if (!window) plat::sleepMilliseconds(100);
        }
        return window != 0;
    }
    // The pointer over the window's client point (x, y); keys go where the pointer is.
    void moveTo(int cx, int cy) {
        int rx = 0, ry = 0;
        Window child;
        x.translate(display, window, DefaultRootWindow(display), cx, cy, &rx, &ry, &child);
        x.fakeMotion(display, -1, rx, ry, CurrentTime);
        x.sync(display, False);
    }
    void key(KeySym sym, bool down) {
        x.fakeKey(display, x.keysymToKeycode(display, sym), down ? True : False, CurrentTime);
        x.sync(display, False);
        plat::sleepMilliseconds(30);
    }
    void press(KeySym sym) {
        key(sym, true);
        key(sym, false);
    }
    void chord(KeySym modifier, KeySym sym) {
        key(modifier, true);
        press(sym);
        key(modifier, false);
    }
    void button(int button, bool down) {
        x.fakeButton(display, unsigned(button), down ? True : False, CurrentTime);
        x.sync(display, False);
        plat::sleepMilliseconds(30);
    }
    void click(int button) {
        x.fakeButton(display, unsigned(button), True, CurrentTime);
        x.sync(display, False);
        plat::sleepMilliseconds(30);
        x.fakeButton(display, unsigned(button), False, CurrentTime);
        x.sync(display, False);
    }
    void resize(int width, int height) {
        x.resizeWindow(display, window, unsigned(width), unsigned(height));
        x.sync(display, False);
    }

  private:
    X11& x;
    pid_t pid;
    Display* display = nullptr;
    Window window = 0;
};

// A main folder of its own that shares the generated content; the logs stay in it.
std::string makeMainFolder(const std::string& name) {
    return testsupport::makeLinkedMainFolder(TESSARIN_MAIN_DIR, name);
}

struct Started {
    pid_t pid = -1;
    int stderrFd = -1;
};

// A display number no server answers: neither a lock file nor a socket of it exists.
std::string unreachableDisplay() {
    for (int n = 9000;; ++n)
        if (!std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") &&
            !std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)))
            return ":" + std::to_string(n);
}

// display: null keeps the test's own display, "" runs with none set, anything else is set as DISPLAY.
Started start(const std::string& folder, const std::string& config, std::vector<std::string> args,
              const char* display = nullptr) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        // A test that dies takes its game with it, rather than leave it holding CTest's output open.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        if (chdir(folder.c_str()) != 0) _exit(120);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("TESSARIN_HEADLESS_BOXES", "1", 1);
        if (display) {
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            if (*display)
                setenv("DISPLAY", display, 1);
            else
                unsetenv("DISPLAY");
        }
        std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(kProgram.c_str(), argv.data());
        _exit(121);
    }
    close(pipeFds[1]);
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    return {pid, pipeFds[0]};
}

// The exit code, or -1 when the program had not ended in time (it is then killed).
int waitExit(pid_t pid, double seconds) {
    const double end = plat::secondsSinceStart() + seconds;
    int status = 0;
    while (plat::secondsSinceStart() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        plat::sleepMilliseconds(50);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

std::string readAll(int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        s.append(buf, std::size_t(n));
    close(fd);
    return s;
}

std::string newestLog(const std::string& folder) {
    const auto logs = plat::listFiles(folder + "logs/", "*.log");
    return logs.empty() ? "" : testsupport::readWholeFile(folder + "logs/" + logs.back());
}

// Waits until the run's log holds the text, at most the given seconds; the log as it then stands.
std::string waitForLog(const std::string& folder, const std::string& text, double seconds) {
    const double end = plat::secondsSinceStart() + seconds;
    std::string log;
    while (plat::secondsSinceStart() < end) {
        log = newestLog(folder);
        if (log.find(text) != std::string::npos) return log;
        plat::sleepMilliseconds(100);
    }
    ADD_FAILURE() << "the log never said \"" << text << "\"\n" << log;
    return log;
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Ctrl+P: the game saves the screen it shows at its next frame, so all input sent before has been taken
// once the picture is there. The picture as read once the game has written it whole (a busy machine takes
// a while); false when none came.
bool screenOfNextFrame(Player& player, const std::string& folder, plat::dx::Image& image) {
    const std::string shots = folder + "screenshots/";
    std::error_code ec;
    std::filesystem::remove_all(shots, ec);
    player.chord(XK_Control_L, XK_p);
    std::vector<std::string> files;
    const double end = plat::secondsSinceStart() + kEventSeconds;
    while (plat::secondsSinceStart() < end && files.empty()) {
        plat::sleepMilliseconds(200);
        files = plat::listFiles(shots, "ingame*.jpg");
    }
    if (files.empty()) return false;
    bool loaded = false;
    while (!loaded && plat::secondsSinceStart() < end + kEventSeconds) {
        plat::sleepMilliseconds(300);
        loaded = plat::dx::loadImageFile(shots + files.front(), image);
    }
    return loaded;
}

// The picture of the screen the game shows, kept as "<build>/screenshots/<test>/<name>.png".
void takeScreenshot(Player& player, const std::string& folder, const std::string& name) {
    plat::dx::Image image;
    ASSERT_TRUE(screenOfNextFrame(player, folder, image)) << name << ": no screenshot";
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string out = std::string(TESSARIN_MAIN_DIR) + "../screenshots/" + test->test_suite_name() +
                            "." + test->name() + "/";
    std::filesystem::create_directories(out);
    const plat::dx::ImageLevel& level = image.levels.at(0);
    EXPECT_TRUE(plat::dx::saveImageFile(out + name + ".png", plat::dx::ImageFileFormat::Png, image.width,
                                        image.height, level.bytes.data(), std::size_t(image.width) * 4));
}

// The splash of a game started on a scenario left by a click; the battle pictured once its fade is over.
void enterBattle(Player& player, const std::string& folder) {
    ASSERT_TRUE(player.findWindow());
    waitForLog(folder, "first frame", 120);
    player.moveTo(800, 450);
    player.click(1);
    waitForLog(folder, "screen: battle", 300);
    waitForLog(folder, "fade into the battle: done", 120);
    takeScreenshot(player, folder, "battle_start");
}

// The window resized by the player (the device is reset once the size has settled, and the size is kept),
// then Alt+Enter to full screen; a picture of the screen after each.
void resizeThenFullScreen(Player& player, const std::string& folder, int width, int height,
                          const std::string& screen) {
    const int changes = count(newestLog(folder), "video settings changed");
    player.resize(width, height);
    const double end = plat::secondsSinceStart() + kEventSeconds;
    while (plat::secondsSinceStart() < end && count(newestLog(folder), "video settings changed") == changes)
        plat::sleepMilliseconds(200);
    EXPECT_GT(count(newestLog(folder), "video settings changed"), changes);
    takeScreenshot(player, folder, screen + "_" + std::to_string(width) + "x" + std::to_string(height));
    player.moveTo(800, 450);
    player.chord(XK_Alt_L, XK_Return);
    waitForLog(folder, "to full screen: done", kEventSeconds);
    takeScreenshot(player, folder, screen + "_full_screen");
}

// The same, and back to the window.
void resizeAndToggle(Player& player, const std::string& folder, int width, int height,
                     const std::string& screen) {
    resizeThenFullScreen(player, folder, width, height, screen);
    player.moveTo(800, 450);
    player.chord(XK_Alt_L, XK_Return);
    waitForLog(folder, "to a window: done", kEventSeconds);
}

// What a clean run leaves: exit code 0, no sanitizer report, no GL error in its log.
void expectCleanEnd(pid_t pid, int stderrFd, const std::string& folder) {
    // The leak check at the exit takes minutes of its own while every core runs another test.
    EXPECT_EQ(waitExit(pid, 600), 0);
    const std::string err = readAll(stderrFd);
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
    const std::string log = newestLog(folder);
    EXPECT_EQ(log.find("GL error"), std::string::npos) << log;
    EXPECT_NE(log.find("application closed"), std::string::npos);
}

// Starts the game, waits for its first frame, closes its window and returns the run's log.
std::string runUntilClosed(const std::string& folder, const std::string& config,
                           std::vector<std::string> args) {
    X11 x;
    EXPECT_TRUE(x.ok());
    std::error_code ec;
    std::filesystem::remove_all(folder + "logs", ec);
    Started run = start(folder, config, std::move(args));
    EXPECT_GT(run.pid, 0);
    // Generous limits: a loaded machine running the sanitizers may take long, only a fault for ever.
    std::string log;
    const double end = plat::secondsSinceStart() + 180;
    while (plat::secondsSinceStart() < end && log.find("first frame") == std::string::npos) {
        plat::sleepMilliseconds(100);
        log = newestLog(folder);
    }
    EXPECT_NE(log.find("first frame"), std::string::npos) << log << readAll(run.stderrFd);
    bool closed = false;
    const double closeEnd = plat::secondsSinceStart() + kEventSeconds;
    while (!closed && plat::secondsSinceStart() < closeEnd) {
        closed = x.closeWindowOf(run.pid);
        if (!closed) plat::sleepMilliseconds(100);
    }
    EXPECT_TRUE(closed);
    EXPECT_EQ(waitExit(run.pid, 600), 0);
    readAll(run.stderrFd);
    return newestLog(folder);
}

} // namespace

TEST(GameProgram, OpensClearsLogsAndClosesWithExitCodeZero) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ASSERT_TRUE(std::filesystem::exists(kProgram)) << kProgram;
    const std::string folder = makeMainFolder("program-main");
    const std::string config = testsupport::makeScratchSubfolder("program-config");

    // First start: the best modes are chosen and stored; a window, cleared to the game's colour.
    std::string log = runUntilClosed(folder, config, {});
    char system[2048];
    getOsVersionString(system, sizeof system);
    EXPECT_EQ(log.rfind(system, 0), 0u) << "the system line opens the log";
    EXPECT_NE(log.find("application started (0.005) (test)\n"), std::string::npos);
    EXPECT_NE(log.find("CD3DApplication::Initialize3DEnvironment:\tdevice: HAL (HW VP): "),
              std::string::npos);
    EXPECT_NE(log.find("back buffer: 1600x900 X8R8G8B8, windowed"), std::string::npos);
    EXPECT_NE(log.find("video settings: windowed\n\tadapter: "), std::string::npos);
    EXPECT_NE(log.find("\tresolution (windowed): 1600x900 32bpp\n"), std::string::npos);
    EXPECT_NE(log.find("first frame 1600x900"), std::string::npos);
    EXPECT_EQ(log.find("first frame 1600x900, centre colour FF1E3A5F"), std::string::npos)
        << "the splash, not an empty window";
    EXPECT_NE(log.find("video settings changed"), std::string::npos);
    EXPECT_NE(log.find("application closed"), std::string::npos);
    // A first start is no fault: no video settings stored yet, and every file the game asks for is there.
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    // Second start: the stored modes are used as they are.
    log = runUntilClosed(folder, config, {});
    EXPECT_EQ(log.find("video settings changed"), std::string::npos);
    EXPECT_NE(log.find("first frame 1600x900"), std::string::npos);

    // With "video" the modes are chosen and stored again.
    log = runUntilClosed(folder, config, {"video"});
    EXPECT_NE(log.find("video settings changed"), std::string::npos);
}

TEST(GameProgram, WithoutADisplaySaysSoAndFails) {
    ASSERT_TRUE(std::filesystem::exists(kProgram)) << kProgram;
    const std::string folder = makeMainFolder("program-nodisplay");
    const std::string config = testsupport::makeScratchSubfolder("program-nodisplay-config");
    // None named, and one named that no server answers: either way no window could be seen.
    const std::string unreachable = unreachableDisplay();
    for (const char* display : {"", unreachable.c_str()}) {
        SCOPED_TRACE(std::string("DISPLAY=") + display);
        Started run = start(folder, config, {}, display);
        ASSERT_GT(run.pid, 0);
        const int code = waitExit(run.pid, 120);
        const std::string err = readAll(run.stderrFd);
        EXPECT_NE(code, 0);
        EXPECT_NE(code, -1) << "the program did not end";
        EXPECT_NE(err.find("needs a display"), std::string::npos) << err;
        if (*display) {
            EXPECT_NE(err.find(unreachable), std::string::npos) << err;
        }
    }
}

TEST(GameProgram, APlayerLeavesTheSplashResizesTogglesFullScreenAndQuits) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
    // Real input goes to the window under the display's one pointer: its entry has a display of its own.
    if (!getenv("TESSARIN_REAL_POINTER"))
        GTEST_SKIP() << "drives the real pointer and keyboard: run by its own entry";
    X11 x;
    ASSERT_TRUE(x.canDrive());
    const std::string folder = makeMainFolder("program-player");
    const std::string config = testsupport::makeScratchSubfolder("program-player-config");
    Started run = start(folder, config, {});
    ASSERT_GT(run.pid, 0);
    Player player(x, run.pid);
    ASSERT_TRUE(player.findWindow());
    waitForLog(folder, "first frame", 120);
    player.moveTo(800, 450);
    takeScreenshot(player, folder, "splash");

    // A key released on the splash opens the main menu.
    player.press(XK_space);
    waitForLog(folder, "screen: main menu", kEventSeconds);
    takeScreenshot(player, folder, "main_menu");

    // The window dragged larger: the device is reset and the new size is kept; then Alt+Enter there and back.
    resizeAndToggle(player, folder, 1700, 960, "main_menu");

    EXPECT_TRUE(x.closeWindowOf(run.pid));
    expectCleanEnd(run.pid, run.stderrFd, folder);
}

TEST(GameProgram, AClickOnTheSplashLoadsTheBattleWhichSurvivesAResizeAndFullScreen) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
    // Real input goes to the window under the display's one pointer: its entry has a display of its own.
    if (!getenv("TESSARIN_REAL_POINTER"))
        GTEST_SKIP() << "drives the real pointer and keyboard: run by its own entry";
    X11 x;
    ASSERT_TRUE(x.canDrive());
    const std::string folder = makeMainFolder("program-battle");
    const std::string config = testsupport::makeScratchSubfolder("program-battle-config");
    Started run = start(folder, config, {"scenario=1904_08_14_Ulsan"});
    ASSERT_GT(run.pid, 0);
    Player player(x, run.pid);
    ASSERT_TRUE(player.findWindow());
    waitForLog(folder, "first frame", 120);
    player.moveTo(800, 450);
    // A press does nothing; the release leaves the splash for the scenario named on the command line.
    player.click(1);
    waitForLog(folder, "screen: loading", kEventSeconds);
    takeScreenshot(player, folder, "loading");
    std::string log = waitForLog(folder, "screen: battle", 300);
    EXPECT_NE(log.find("Start of load and prepare units\n"), std::string::npos);
    waitForLog(folder, "fade into the battle: done", 120);
    takeScreenshot(player, folder, "battle");
    // A minute of the battle with its sounds (on in fresh settings): engines, waves and music mixed on the
    // audio thread while the battle runs; the sound service logs every failure under its own tag.
    plat::sleepMilliseconds(60000);
    takeScreenshot(player, folder, "battle_after_a_minute");
    log = newestLog(folder);
    EXPECT_EQ(log.find("dx_sound::"), std::string::npos) << log;

    resizeAndToggle(player, folder, 1760, 990, "battle");

    EXPECT_TRUE(x.closeWindowOf(run.pid));
    expectCleanEnd(run.pid, run.stderrFd, folder);
}

namespace {

// A click of the left button at a client point of the window, then the log's line it must bring.
void clickFor(Player& player, const std::string& folder, int x, int y, const std::string& line) {
    player.moveTo(x, y);
    plat::sleepMilliseconds(100);
    player.click(1);
    waitForLog(folder, line, kEventSeconds);
}

// The game started on a main folder of its own with the Ulsan battle named on its command line, and taken
// from the splash into the battle. It skips without a display to drive; the caller returns when it skipped
// or failed.
struct UlsanRun {
    X11 x;
    std::string folder;
    Started run;
    std::unique_ptr<Player> player;
    // The window closed as its user would, and a clean end.
    void close() {
        EXPECT_TRUE(x.closeWindowOf(run.pid));
        expectCleanEnd(run.pid, run.stderrFd, folder);
    }
};

void startInUlsan(UlsanRun& u, const std::string& name) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (!getenv("TESSARIN_REAL_POINTER"))
        GTEST_SKIP() << "drives the real pointer and keyboard: run by its own entry";
    ASSERT_TRUE(u.x.canDrive());
    u.folder = makeMainFolder("program-" + name);
    const std::string config = testsupport::makeScratchSubfolder("program-" + name + "-config");
    u.run = start(u.folder, config, {"scenario=1904_08_14_Ulsan"});
    ASSERT_GT(u.run.pid, 0);
    u.player = std::make_unique<Player>(u.x, u.run.pid);
    ASSERT_NO_FATAL_FAILURE(enterBattle(*u.player, u.folder));
}

// Waits until the run's log passes the test, at most the given seconds.
template <class Test> bool waitUntil(const std::string& folder, Test test, double seconds = kEventSeconds) {
    const double end = plat::secondsSinceStart() + seconds;
    while (plat::secondsSinceStart() < end) {
        if (test(newestLog(folder))) return true;
        plat::sleepMilliseconds(100);
    }
    return false;
}

} // namespace

TEST(GameProgram, APlayerFightsTheBattleThroughThePanelsAlone) {
    UlsanRun u;
    startInUlsan(u, "panels");
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
    Player& player = *u.player;
    const std::string& folder = u.folder;

    // The window is 1600 x 900: the timing row under the navigation row at the top centre.
    clickFor(player, folder, 816, 48, "order: game speed 2\n");
    // The ship control window (the bottom panel of a ship that leads no squadron may be up already), and
    // at once its telegraph: right of its hub, four fifths ahead. The window takes the click even when both
    // come in one slow frame.
    player.moveTo(848, 16);
    player.click(1);
    player.moveTo(1032, 804);
    plat::sleepMilliseconds(100);
    player.click(1);
    EXPECT_TRUE(waitUntil(folder, [](const std::string& log) {
        return log.find(" engines 0.8\n") != std::string::npos;
    })) << newestLog(folder);
    // The course dial turns with the camera: presses west and east of its centre order opposite courses.
    const int courses = count(newestLog(folder), " course ");
    for (int x : {750, 850}) {
        player.moveTo(x, 820);
        plat::sleepMilliseconds(100);
        player.click(1);
        plat::sleepMilliseconds(1000);
    }
    EXPECT_TRUE(waitUntil(folder, [&](const std::string& log) { return count(log, " course ") > courses; }))
        << newestLog(folder);
    // Guns allowed is the second switch of the gun row; the rows stack from the bottom edge. Each row is
    // tried once the game has drawn a frame after the click, so an answer belongs to the row clicked.
    bool found = false;
    for (int y = 884; y > 700 && !found; y -= 32) {
        player.moveTo(48, y);
        plat::sleepMilliseconds(100);
        player.click(1);
        plat::dx::Image frame;
        ASSERT_TRUE(screenOfNextFrame(player, folder, frame)) << "no frame after the click at row " << y;
        found = newestLog(folder).find(" guns allowed 0\n") != std::string::npos;
        // The switch answers a second click. While the guns are free the fire control permits their fire
        // again within its period, so that click may find it permitted and stop it once more.
        if (found) {
            const int before = count(newestLog(folder), " guns allowed ");
            player.moveTo(48, y);
            plat::sleepMilliseconds(100);
            player.click(1);
            EXPECT_TRUE(waitUntil(
                folder, [&](const std::string& log) { return count(log, " guns allowed ") > before; }))
                << "the second click on guns allowed changed nothing\n"
                << newestLog(folder);
        }
    }
    EXPECT_TRUE(found) << "no gun row";
    takeScreenshot(player, folder, "ship_control");

    // The squadron command panel: line abreast to port, then the squadron turned by its dial to west.
    clickFor(player, folder, 816, 16, "order: bottom panel 1\n");
    clickFor(player, folder, 736, 744, "order: squadron formation 7\n");
    const int squadCourses = count(newestLog(folder), "order: squadron course ");
    for (int x : {850, 750}) {
        player.moveTo(x, 820);
        plat::sleepMilliseconds(100);
        player.click(1);
        plat::sleepMilliseconds(300);
    }
    EXPECT_TRUE(waitUntil(folder, [&](const std::string& log) {
        return count(log, "order: squadron course ") > squadCourses;
    }));
    plat::sleepMilliseconds(500);
    takeScreenshot(player, folder, "squadron_command");

    u.close();
}

namespace {

// Where the menu screens put their controls in a window of w x h client pixels.
struct MenuLayout {
    int w = 1600, h = 900;
    float c() const { return 0.52f * float(w); }
    std::pair<int, int> options() const { return {int(c()), h - 96}; }
    std::pair<int, int> exit() const { return {int(c() + 256), h - 96}; }
    std::pair<int, int> battleSetup() const { return {int(1.4f * c()), h / 2 - 32}; }
    std::pair<int, int> library() const { return {int(1.4f * c()), h / 2 + 32}; }
    std::pair<int, int> tab(int k) const {
        return {int(c() - 128 + 128 * k), h - 160};
    } // video, sound, effects
    std::pair<int, int> russian() const { return {w - 56, 32}; }
    // The option windows: video 432 x 412, the others 432 x 256, their bottom 32 above the tabs.
    int windowLeft() const { return int(c() - 216); }
    int windowTop(bool video) const { return h - 176 - 32 - (video ? 412 : 256); }
    // A switch of the effects window: the left or right column, rows from the top.
    std::pair<int, int> effectsSwitch(bool right, int row) const {
        return {right ? windowLeft() + 432 - 64 + 16 : windowLeft() + 32 + 16, windowTop(false) + 64 + 32 * row + 16};
    }
    std::pair<int, int> setupOffered() const { return {w / 2, 140}; }
    std::pair<int, int> setupStart() const { return {int(w / 2 + 412.5f), h - 220 + 16}; }
    // The set-up's buttons beside the columns (on a screen 1120 pixels wide or more).
    std::pair<int, int> setupIcon(bool enemy, int row) const {
        const int y0 = (h - 370) / 2 + 24;
        return {int(enemy ? w / 2.0f + 218.75f : w / 2.0f - 234.75f) + 16, y0 + (row == 0 ? 0 : 48) + 16};
    }
    // The message box's one button, and the close cross of an option window centred on the screen.
    std::pair<int, int> boxButton() const { return {w / 2, h / 2 + 88}; }
    std::pair<int, int> centredWindowClose() const { return {w / 2 + 216 - 42 + 16, h / 2 - 128 + 14 + 16}; }
    // The scenario list's start button, under the description (its row depends little on the font).
    std::pair<int, int> scenarioStart() const { return {w / 2 - 161, h - 113}; }
};

// Runs an action and waits until the log has one more line with the text than before it.
template <typename Action>
void expectNewLog(const std::string& folder, const std::string& text, Action action) {
    const int before = count(newestLog(folder), text);
    action();
    const double end = plat::secondsSinceStart() + kEventSeconds;
    while (plat::secondsSinceStart() < end && count(newestLog(folder), text) == before)
        plat::sleepMilliseconds(100);
    EXPECT_GT(count(newestLog(folder), text), before) << "the log never said \"" << text << "\" again";
}

// One left click at a client point, then the one line it must bring: the game takes each click once,
// however slow its frames, so the line comes once and the click is never repeated.
void clickForOneLine(Player& player, const std::string& folder, int x, int y, const std::string& line) {
    const int before = count(newestLog(folder), line);
    player.moveTo(x, y);
    player.click(1);
    const double end = plat::secondsSinceStart() + kEventSeconds;
    while (plat::secondsSinceStart() < end && count(newestLog(folder), line) == before)
        plat::sleepMilliseconds(100);
    const std::string log = newestLog(folder);
    ASSERT_GT(count(log, line), before)
        << "waited " << kEventSeconds << " s for the click at " << x << ", " << y << " to bring \"" << line
        << "\"\n"
        << log;
    EXPECT_EQ(count(log, line), before + 1)
        << "the one click at " << x << ", " << y << " brought \"" << line << "\" more than once\n"
        << log;
}

void clickAt(Player& player, std::pair<int, int> at) {
    player.moveTo(at.first, at.second);
    player.click(1);
    plat::sleepMilliseconds(200);
}

// Esc asks whether to leave the battle; yes (left of the box's centre, below its text) goes to the main
// menu. Both pictured, their names with the prefix.
void leaveBattleByEsc(Player& player, const std::string& folder, const std::string& prefix,
                      const MenuLayout& m = MenuLayout{}) {
    player.press(XK_Escape);
    plat::sleepMilliseconds(1500);
    takeScreenshot(player, folder, prefix + "leave_question");
    expectNewLog(folder, "screen: main menu", [&] { clickAt(player, {m.w / 2 - 80, m.h / 2 + 88}); });
    plat::sleepMilliseconds(1000);
    takeScreenshot(player, folder, prefix + "main_menu_after_battle");
}

} // namespace

// A player selects a ship, gives it a target, opens the unit-state view, shows the statistics page, pauses
// and changes the speed with the keyboard, and leaves the battle by Esc and the question's yes.
TEST(GameProgram, APlayerCommandsTheBattleByMouseAndKeysAndLeavesItByEsc) {
    // The battle opens on the player's ship, in the middle of the window.
    UlsanRun u;
    startInUlsan(u, "input");
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
    Player& player = *u.player;
    const std::string& folder = u.folder;

    // Ctrl+A takes the whole side; a click on the ship in the middle takes it alone.
    player.moveTo(780, 440);
    player.moveTo(800, 450);
    expectNewLog(folder, "input: focused ship", [&] { player.chord(XK_Control_L, XK_a); });
    expectNewLog(folder, ", 1 selected", [&] { player.click(1); });
    // Ship orders (a squadron's leader starts with the squadron's), G, then Tab over the enemy ships: the
    // selected ship's target; G again ends the choice.
    expectNewLog(folder, "order: bottom panel 0", [&] { player.press(XK_F11); });
    expectNewLog(folder, "input: target pick 1", [&] { player.press(XK_g); });
    expectNewLog(folder, " target ", [&] { player.press(XK_Tab); });
    expectNewLog(folder, "input: target pick 0", [&] { player.press(XK_g); });
    // The unit-state view of the mounts, and back.
    expectNewLog(folder, "view: unit state 2", [&] { player.press(XK_F2); });
    plat::sleepMilliseconds(2000);
    takeScreenshot(player, folder, "unit_state_view");
    expectNewLog(folder, "view: unit state 0", [&] { player.press(XK_F2); });
    // The statistics page on and off.
    expectNewLog(folder, "view: statistics page 1", [&] { player.chord(XK_Control_L, XK_F9); });
    plat::sleepMilliseconds(1000);
    takeScreenshot(player, folder, "statistics_page");
    expectNewLog(folder, "view: statistics page 0", [&] { player.chord(XK_Control_L, XK_F9); });
    // Pause, go on, and twice the speed.
    expectNewLog(folder, "order: game speed 0\n", [&] { player.press(XK_Pause); });
    expectNewLog(folder, "order: game speed 1\n", [&] { player.press(XK_Pause); });
    expectNewLog(folder, "order: game speed 2\n", [&] { player.chord(XK_Control_L, XK_Home); });

    leaveBattleByEsc(player, folder, "");

    u.close();
}

namespace {

// The main menu, each option window with a value changed in it, the scenario list, the battle set-up and
// the library, each pictured with the language's suffix, back to the main menu each time.
void tourMenus(Player& player, const std::string& folder, const MenuLayout& m, const std::string& lang) {
    takeScreenshot(player, folder, lang + "_main_menu");
    clickAt(player, m.options());
    // Video: full screen chosen in the window, shown, then put back by reset (stores nothing).
    const int left = m.windowLeft(), videoTop = m.windowTop(true), top = m.windowTop(false);
    clickAt(player, {left + 194 + 16, videoTop + 178 + 16});
    takeScreenshot(player, folder, lang + "_options_video");
    clickAt(player, {left + 432 - 74 + 16, videoTop + 14 + 16});
    // Sound switched over.
    clickAt(player, m.tab(1));
    clickAt(player, {left + 432 - 96 + 16, top + 68 + 16});
    takeScreenshot(player, folder, lang + "_options_sound");
    // Effects: fog switched over, then the window's cross saves the group and closes the area.
    clickAt(player, m.tab(2));
    clickAt(player, {left + 32 + 16, top + 64 + 16});
    takeScreenshot(player, folder, lang + "_options_effects");
    clickAt(player, {left + 432 - 42 + 16, top + 14 + 16});
    // The scenario list by Enter, left by Esc.
    expectNewLog(folder, "screen: scenario list", [&] { player.press(XK_Return); });
    takeScreenshot(player, folder, lang + "_scenario_list");
    expectNewLog(folder, "screen: main menu", [&] { player.press(XK_Escape); });
    // The battle set-up, a ship on each side, left by Esc.
    expectNewLog(folder, "screen: battle set-up", [&] { clickAt(player, m.battleSetup()); });
    player.moveTo(m.setupOffered().first, m.setupOffered().second);
    player.press(XK_Down);
    player.press(XK_Left);
    player.press(XK_Right);
    takeScreenshot(player, folder, lang + "_battle_setup");
    expectNewLog(folder, "screen: main menu", [&] { player.press(XK_Escape); });
    // The library, left by Esc.
    expectNewLog(folder, "screen: library", [&] { clickAt(player, m.library()); });
    takeScreenshot(player, folder, lang + "_library");
    expectNewLog(folder, "screen: main menu", [&] { player.press(XK_Escape); });
}

// The game started on a main folder of its own and taken from the splash to the main menu by a key.
class GameProgramMenus : public ::testing::Test {
  protected:
    void startAtMainMenu(const std::string& name) {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
        if (!getenv("TESSARIN_REAL_POINTER"))
            GTEST_SKIP() << "drives the real pointer and keyboard: run by its own entry";
        ASSERT_TRUE(x.canDrive());
        folder = makeMainFolder("program-" + name);
        config = testsupport::makeScratchSubfolder("program-" + name + "-config");
        run = start(folder, config, {});
        ASSERT_GT(run.pid, 0);
        driver = std::make_unique<Player>(x, run.pid);
        ASSERT_TRUE(driver->findWindow());
        waitForLog(folder, "first frame", 120);
        driver->moveTo(800, 450);
        driver->press(XK_space);
        waitForLog(folder, "screen: main menu", kEventSeconds);
    }
    X11 x;
    std::string folder, config;
    Started run;
    std::unique_ptr<Player> driver;
};

} // namespace

TEST_F(GameProgramMenus, APlayerVisitsEveryMenuScreenInBothLanguagesAndQuitsByTheExitButton) {
    startAtMainMenu("menus");
    if (IsSkipped() || HasFatalFailure()) return;
    Player& player = *driver;
    MenuLayout m;
    tourMenus(player, folder, m, "en");
    clickAt(player, m.russian());
    tourMenus(player, folder, m, "ru");

    // The largest window the screen takes: the menus laid out again for it.
    const int changes = count(newestLog(folder), "video settings changed");
    player.resize(1920, 1080);
    const double end = plat::secondsSinceStart() + kEventSeconds;
    while (plat::secondsSinceStart() < end && count(newestLog(folder), "video settings changed") == changes)
        plat::sleepMilliseconds(200);
    plat::sleepMilliseconds(500);
    m.w = 1920, m.h = 1080;
    takeScreenshot(player, folder, "ru_main_menu_1920x1080");
    expectNewLog(folder, "screen: battle set-up", [&] { clickAt(player, m.battleSetup()); });
    takeScreenshot(player, folder, "ru_battle_setup_1920x1080");
    expectNewLog(folder, "screen: main menu", [&] { player.press(XK_Escape); });

    // Ship markers switched on in the effects window, and the game left at once by Exit, the window still
    // open: the switch is saved when it is made.
    clickAt(player, m.options());
    clickAt(player, m.tab(2));
    clickAt(player, m.effectsSwitch(false, 3));
    takeScreenshot(player, folder, "ru_ship_markers_on");
    clickAt(player, m.exit());
    expectCleanEnd(run.pid, run.stderrFd, folder);
    const std::string settings = testsupport::readWholeFile(config + "Quillmere/settings.cfg");
    EXPECT_NE(settings.find("ShowFog"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"ShowMarkers\" = dword:1"), std::string::npos) << settings;

    // The next start has them on, and the effects window shows them so.
    std::error_code ec;
    std::filesystem::remove_all(folder + "logs", ec);
    run = start(folder, config, {});
    ASSERT_GT(run.pid, 0);
    driver = std::make_unique<Player>(x, run.pid);
    ASSERT_TRUE(driver->findWindow());
    const std::string log = waitForLog(folder, "first frame", 120);
    const std::size_t at = log.find("current settings:");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.substr(at, log.find('\n', at) - at).find(" markers;"), std::string::npos) << log;
    driver->moveTo(800, 450);
    driver->press(XK_space);
    waitForLog(folder, "screen: main menu", kEventSeconds);
    clickAt(*driver, m.options());
    clickAt(*driver, m.tab(2));
    takeScreenshot(*driver, folder, "ru_effects_at_the_next_start");
    clickAt(*driver, m.exit());
    expectCleanEnd(run.pid, run.stderrFd, folder);
}

TEST_F(GameProgramMenus, APlayerStartsTheUlsanBattleFromTheScenarioList) {
    startAtMainMenu("ulsan");
    if (IsSkipped() || HasFatalFailure()) return;
    Player& player = *driver;
    player.press(XK_Return);
    waitForLog(folder, "screen: scenario list", kEventSeconds);
    // The list is sorted by file name: the Yellow Sea, then Ulsan.
    player.press(XK_Down);
    takeScreenshot(player, folder, "scenario_list_ulsan");
    // The window made larger, then full screen: the list is laid out for each size with Ulsan still
    // chosen, and its start button takes the click where it now stands.
    resizeThenFullScreen(player, folder, 1760, 990, "scenario_list");
    const MenuLayout full{1920, 1080};
    expectNewLog(folder, "screen: loading", [&] { clickAt(player, full.scenarioStart()); });
    std::string log = waitForLog(folder, "screen: battle\n", 300);
    EXPECT_NE(log.find("1904_08_14_Ulsan.scn"), std::string::npos);
    waitForLog(folder, "fade into the battle: done", 120);
    takeScreenshot(player, folder, "ulsan_battle");
    leaveBattleByEsc(player, folder, "ulsan_", full);
    EXPECT_TRUE(x.closeWindowOf(run.pid));
    expectCleanEnd(run.pid, run.stderrFd, folder);
}

namespace {

// The class names (English) of the battle set-up's offered list, in its order: every type of the data set
// with names and a model, sorted as the screen sorts them.
std::vector<std::string> offeredClasses() {
    const std::string savedData = sysFiles.dataFolder;
    const std::uint8_t savedLanguage = uiLanguage;
    sysFiles.dataFolder = std::string(TESSARIN_MAIN_DIR) + "data/";
    uiLanguage = 1;
    std::vector<std::int32_t> classes;
    for (const std::string& file : plat::listFiles(sysFiles.dataFolder, "*.dtx")) {
        const std::int32_t index = unitTechLib.getOrLoad(file.substr(0, file.size() - 4));
        if (index >= 0 && !unitTechLib.get(index).classNames.empty() && !unitTechLib.get(index).modelName.empty())
            classes.push_back(index);
    }
    gameScreenChooseSet::sortShipTypes(classes);
    std::vector<std::string> names;
    for (std::int32_t c : classes)
        names.push_back(unitTechLib.get(c).className());
    sysFiles.dataFolder = savedData;
    uiLanguage = savedLanguage;
    return names;
}

// The pixels of a client rectangle that differ between two pictures of the screen.
int differingPixels(const plat::dx::Image& a, const plat::dx::Image& b, int left, int top, int right, int bottom) {
    const auto& pa = a.levels.at(0).bytes;
    const auto& pb = b.levels.at(0).bytes;
    int n = 0;
    for (int y = top; y < bottom && y < int(a.height) && y < int(b.height); ++y)
        for (int x = left; x < right && x < int(a.width) && x < int(b.width); ++x) {
            const std::size_t ia = (std::size_t(y) * a.width + std::size_t(x)) * 4,
                              ib = (std::size_t(y) * b.width + std::size_t(x)) * 4;
            n += std::abs(int(pa[ia]) - int(pb[ib])) + std::abs(int(pa[ia + 1]) - int(pb[ib + 1])) +
                     std::abs(int(pa[ia + 2]) - int(pb[ib + 2])) >
                 60;
        }
    return n;
}

} // namespace

// A player sets a battle up in full screen and in a larger window: the remove button takes out the ship
// the column shows chosen, a start with an empty column is refused with a question, the battle is fought
// with the ships the columns show, its sound options follow a new size and full screen, and the library's
// list answers the mouse.
TEST_F(GameProgramMenus, APlayerSetsUpATwoShipBattleAndStartsIt) {
    startAtMainMenu("setup");
    if (IsSkipped() || HasFatalFailure()) return;
    Player& player = *driver;
    const std::vector<std::string> classes = offeredClasses();
    ASSERT_GE(classes.size(), 3u);
    // The window starts centred on the screen: 1760 x 990 is the largest that stays on it.
    const MenuLayout m, full{1920, 1080}, wide{1760, 990};
    clickAt(player, m.battleSetup());
    waitForLog(folder, "screen: battle set-up", kEventSeconds);
    player.moveTo(800, 450);
    player.chord(XK_Alt_L, XK_Return);
    waitForLog(folder, "to full screen: done", kEventSeconds);
    takeScreenshot(player, folder, "setup_full_screen");

    // The first two offered classes into the player's column by the add button (a click on the first line,
    // Down to the second), then the remove button at once: out goes the second, the line shown chosen.
    clickAt(player, full.setupOffered());
    clickAt(player, full.setupIcon(false, 0));
    player.moveTo(full.setupOffered().first, full.setupOffered().second);
    player.press(XK_Down);
    clickAt(player, full.setupIcon(false, 0));
    takeScreenshot(player, folder, "two_added");
    clickAt(player, full.setupIcon(false, 1));
    takeScreenshot(player, folder, "the_chosen_one_removed");
    // A start with the enemy's column empty is refused with a question, and its button closes it.
    clickAt(player, full.setupStart());
    takeScreenshot(player, folder, "empty_column_question");
    clickAt(player, full.boxButton());

    // In a window made larger the set-up follows: the third class into the enemy's column, and start.
    player.moveTo(800, 450);
    player.chord(XK_Alt_L, XK_Return);
    waitForLog(folder, "to a window: done", kEventSeconds);
    const int changes = count(newestLog(folder), "video settings changed");
    player.resize(wide.w, wide.h);
    EXPECT_TRUE(waitUntil(folder, [&](const std::string& l) { return count(l, "video settings changed") > changes; }));
    takeScreenshot(player, folder, "setup_1760x990");
    player.moveTo(wide.setupOffered().first, wide.setupOffered().second);
    player.press(XK_Down);
    clickAt(player, wide.setupIcon(true, 0));
    takeScreenshot(player, folder, "one_against_one");
    clickAt(player, wide.setupStart());
    waitForLog(folder, "screen: loading", kEventSeconds);
    std::string log = waitForLog(folder, "screen: battle\n", 300);
    auto loaded = [&](const std::string& name) { return log.find("Ship loaded: \"" + name + "\"\n"); };
    EXPECT_NE(loaded(classes[0]), std::string::npos) << classes[0] << "\n" << log;
    EXPECT_NE(loaded(classes[2]), std::string::npos) << classes[2] << "\n" << log;
    EXPECT_EQ(loaded(classes[1]), std::string::npos) << "the ship removed sails: " << classes[1];
    waitForLog(folder, "fade into the battle: done", 120);
    takeScreenshot(player, folder, "two_ship_battle");

    // The sound options over the battle, then the window made smaller and full screen: the options stand
    // in the middle each time, and their cross closes them where it now stands.
    expectNewLog(folder, "view: sound options", [&] { clickAt(player, {wide.w - 16, 48}); });
    resizeThenFullScreen(player, folder, 1700, 960, "sound_options");
    expectNewLog(folder, "view: options closed", [&] { clickAt(player, full.centredWindowClose()); });
    leaveBattleByEsc(player, folder, "two_ship_", full);

    // The library: a click on a line chooses it, drawn in the chosen line's colour.
    clickAt(player, full.library());
    waitForLog(folder, "screen: library", kEventSeconds);
    plat::dx::Image before, after;
    player.moveTo(800, 450);
    ASSERT_TRUE(screenOfNextFrame(player, folder, before));
    clickAt(player, {60, 10 + 18 * 5 + 9});
    player.moveTo(800, 450);
    ASSERT_TRUE(screenOfNextFrame(player, folder, after));
    EXPECT_GT(differingPixels(before, after, 0, 0, 150, 400), 20) << "the list shows the line clicked chosen";
    takeScreenshot(player, folder, "library_line_chosen");
    expectNewLog(folder, "screen: main menu", [&] { player.press(XK_Escape); });
    EXPECT_TRUE(x.closeWindowOf(run.pid));
    expectCleanEnd(run.pid, run.stderrFd, folder);
}

namespace {

// The ship the log's last focus line names; -1 when none does.
int focusedShipIn(const std::string& log) {
    const std::string tag = "input: focused ship ";
    const std::size_t at = log.rfind(tag);
    return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + tag.size());
}

// The game at its main menu, for a player who plays a battle through.
class GameProgramBattle : public GameProgramMenus {};

} // namespace

// A player picks the Ulsan battle in the scenario list, gives his ship a target, raises the game speed to the
// top, orders her course and speed by keys and by the ship window's telegraph, turns the squadron toward the
// enemy by its dial, looks at his ship's state, leaves by the corner button's question, and quits the game by
// the main menu's exit button.
TEST_F(GameProgramBattle, APlayerFightsTheUlsanBattleFromTheScenarioListAndQuits) {
    startAtMainMenu("ulsan-fight");
    if (IsSkipped() || HasFatalFailure()) return;
    Player& player = *driver;
    const MenuLayout m;
    takeScreenshot(player, folder, "01_main_menu");
    expectNewLog(folder, "screen: scenario list", [&] { player.press(XK_Return); });
    // The list is sorted by file name: the Yellow Sea, then Ulsan.
    player.press(XK_Down);
    takeScreenshot(player, folder, "02_scenario_list");
    player.press(XK_Return);
    waitForLog(folder, "screen: loading", kEventSeconds);
    takeScreenshot(player, folder, "03_loading");
    std::string log = waitForLog(folder, "screen: battle\n", 300);
    ASSERT_NE(log.find("1904_08_14_Ulsan.scn"), std::string::npos);
    waitForLog(folder, "fade into the battle: done", 120);
    takeScreenshot(player, folder, "04_battle");

    // The flagship in the middle of the window, taken alone after Ctrl+A took the whole side.
    player.moveTo(780, 440);
    player.moveTo(800, 450);
    expectNewLog(folder, "input: focused ship", [&] { player.chord(XK_Control_L, XK_a); });
    expectNewLog(folder, ", 1 selected", [&] { player.click(1); });
    const int ship = focusedShipIn(newestLog(folder));
    ASSERT_GE(ship, 0);
    const std::string orders = "order: ship " + std::to_string(ship);
    // The ship control window in place of the squadron's, which the leader starts with.
    expectNewLog(folder, "order: bottom panel 0", [&] { player.press(XK_F11); });
    // Her target: G, then Tab over the enemy ships; G again ends the choice.
    expectNewLog(folder, "input: target pick 1", [&] { player.press(XK_g); });
    expectNewLog(folder, orders + " target ", [&] { player.press(XK_Tab); });
    expectNewLog(folder, "input: target pick 0", [&] { player.press(XK_g); });
    // The top game speed, the right-most button of the timing row.
    clickFor(player, folder, 880, 48, "order: game speed 8\n");

    // Her course and speed by keys: a point to starboard and back, a knot less and more. (The order is
    // checked, not the turn: ships answer slowly. Given to a squadron's leader the orders are her squadron's,
    // whose speed stays within what its slowest ship can keep, so a knot more is asked for below that.)
    expectNewLog(folder, orders + " course ", [&] { player.press(XK_Right); });
    expectNewLog(folder, orders + " course ", [&] { player.press(XK_Left); });
    expectNewLog(folder, orders + " engines ", [&] { player.press(XK_Down); });
    expectNewLog(folder, orders + " engines ", [&] { player.press(XK_Up); });
    // By the mouse: the telegraph four fifths ahead (the window is laid out as the key opens it), then stop
    // by 0.
    ASSERT_NO_FATAL_FAILURE(clickForOneLine(player, folder, 1032, 804, orders + " engines 0.8\n"));
    expectNewLog(folder, orders + " engines ", [&] { player.press(XK_0); });
    takeScreenshot(player, folder, "05_ship_orders");
    // The squadron at her target: the squadron panel, E turns the view toward the target (the picture waits
    // for the frame that turned it), and the squadron's dial, which turns with the view, pressed above its
    // centre; then a knot more by the key.
    expectNewLog(folder, "order: bottom panel 1", [&] { player.press(XK_F11); });
    player.moveTo(800, 450);
    player.press(XK_e);
    takeScreenshot(player, folder, "06_view_to_the_enemy");
    expectNewLog(folder, "order: squadron course ", [&] {
        player.moveTo(800, 770);
        plat::sleepMilliseconds(100);
        player.click(1);
    });
    player.moveTo(800, 450);
    expectNewLog(folder, "order: squadron speed ", [&] { player.press(XK_Up); });
    takeScreenshot(player, folder, "07_squadron_orders");

    // Her state: the rooms and their water, then the mounts.
    expectNewLog(folder, "view: unit state 1", [&] { player.press(XK_F1); });
    takeScreenshot(player, folder, "08_unit_state_rooms");
    expectNewLog(folder, "view: unit state 2", [&] { player.press(XK_F2); });
    takeScreenshot(player, folder, "09_unit_state_mounts");
    expectNewLog(folder, "view: unit state 0", [&] { player.press(XK_F2); });

    // The corner button asks to leave (the picture waits for the frame that shows the question); yes, left
    // of the box's centre below its text, ends the battle.
    clickAt(player, {1600 - 48, 16});
    takeScreenshot(player, folder, "10_leave_question");
    expectNewLog(folder, "screen: main menu", [&] { clickAt(player, {800 - 80, 450 + 88}); });
    takeScreenshot(player, folder, "11_main_menu_after_battle");
    log = newestLog(folder);
    EXPECT_NE(log.find("the battle is over; back to the main menu"), std::string::npos);

    clickAt(player, m.exit());
    expectCleanEnd(run.pid, run.stderrFd, folder);
}

namespace {

// What the battle camera showed in the frame of a screenshot, as the game's log line beside it tells.
struct CameraView {
    int preset = -1;
    double nearPlane = 0, farPlane = 0, fieldOfView = 0, eyeHeight = 0, down = 0;
    int middle = -2, inHullBox = -2;
};

CameraView lastCameraView(const std::string& log) {
    CameraView v;
    const std::size_t at = log.rfind("view: camera preset ");
    if (at == std::string::npos) return v;
    std::sscanf(log.c_str() + at,
                "view: camera preset %d, near %lf m, far %lf m, field of view %lf deg, eye %lf m above the sea, "
                "looking %lf deg down, ship %d in the middle, eye in the hull box of ship %d",
                &v.preset, &v.nearPlane, &v.farPlane, &v.fieldOfView, &v.eyeHeight, &v.down, &v.middle,
                &v.inHullBox);
    return v;
}

// The luminance of the pixels of a rectangle of the picture, its edges as fractions of the width and height.
struct Band {
    double mean = 0, spread = 0, dark = 0; // mean and standard deviation 0..255, share of near-black pixels
};

Band bandOf(const plat::dx::Image& image, double top, double bottom, double left = 0, double right = 1) {
    const plat::dx::ImageLevel& level = image.levels.at(0);
    const int y0 = int(top * image.height), y1 = int(bottom * image.height);
    const int x0 = int(left * image.width), x1 = int(right * image.width);
    double sum = 0, sumSq = 0, dark = 0, n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; x += 2) {
            const std::uint8_t* p = &level.bytes[(std::size_t(y) * image.width + std::size_t(x)) * 4];
            const double l = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            sum += l, sumSq += l * l, n += 1;
            if (l < 16) dark += 1;
        }
    Band b;
    if (n == 0) return b;
    b.mean = sum / n;
    b.spread = std::sqrt(std::max(0.0, sumSq / n - b.mean * b.mean));
    b.dark = dark / n;
    return b;
}

// Where a view is judged: between the HUD's rows, or inside the binoculars' mask.
struct ViewArea {
    double top, bottom, left, right;
};
constexpr ViewArea kOpenView{0.1, 0.75, 0, 1}, kThroughGlasses{0.3, 0.7, 0.25, 0.75};

// No black slab over the view: a mast or a plate seen from too near.
void expectNoSlab(const plat::dx::Image& image, const std::string& name, const ViewArea& a = kOpenView) {
    EXPECT_LT(bandOf(image, a.top, a.bottom, a.left, a.right).dark, 0.15) << name << ": a black slab over the view";
}

// A view a player can read: no black slab over it, and a picture with something in it, sky over sea or a
// ship, not the one flat colour of a plate or a funnel seen from inside.
void expectReadableView(const plat::dx::Image& image, const std::string& name, const ViewArea& a = kOpenView) {
    expectNoSlab(image, name, a);
    const double middle = (a.top + a.bottom) / 2;
    const Band whole = bandOf(image, a.top, a.bottom, a.left, a.right),
               top = bandOf(image, a.top, middle, a.left, a.right),
               low = bandOf(image, middle, a.bottom, a.left, a.right);
    EXPECT_TRUE(whole.spread > 8 || std::fabs(top.mean - low.mean) > 8)
        << name << ": one flat colour (mean " << whole.mean << ", spread " << whole.spread << ")";
}

// Binoculars at the horizon: the narrow view looks level with the eye out of every hull. An empty horizon in
// the morning haze is one grey, so the camera's line says what the picture cannot.
void expectHorizonThroughGlasses(const CameraView& v, const plat::dx::Image& image, const std::string& name) {
    EXPECT_EQ(v.preset, 1) << name;
    EXPECT_NEAR(v.fieldOfView, 3.0, 0.1) << name;
    EXPECT_LT(std::fabs(v.down), 1.5) << name << ": the horizon is out of the glasses' view";
    EXPECT_EQ(v.inHullBox, -1) << name;
    expectNoSlab(image, name, kThroughGlasses);
}

// Yellow pixels (the selection frame's colour) in a rectangle of the picture.
int yellowPixels(const plat::dx::Image& image, int x0, int y0, int x1, int y1) {
    const plat::dx::ImageLevel& level = image.levels.at(0);
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(int(image.height), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(int(image.width), x1); ++x) {
            const std::uint8_t* p = &level.bytes[(std::size_t(y) * image.width + std::size_t(x)) * 4];
            if (p[0] > 180 && p[1] > 180 && p[2] < 100) ++n;
        }
    return n;
}

// The picture of the next frame, kept as takeScreenshot keeps it, with the camera line written beside it.
CameraView shoot(Player& player, const std::string& folder, const std::string& name, plat::dx::Image* out = nullptr) {
    plat::dx::Image image;
    EXPECT_TRUE(screenOfNextFrame(player, folder, image)) << name << ": no screenshot";
    if (image.levels.empty()) return {};
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = std::string(TESSARIN_MAIN_DIR) + "../screenshots/" + test->test_suite_name() + "." +
                            test->name() + "/";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(plat::dx::saveImageFile(dir + name + ".png", plat::dx::ImageFileFormat::Png, image.width,
                                        image.height, image.levels[0].bytes.data(), std::size_t(image.width) * 4));
    if (out) *out = std::move(image);
    return lastCameraView(newestLog(folder));
}

// A left click at a client point, a moment after the pointer came there.
void clickOn(Player& player, int x, int y) {
    player.moveTo(x, y);
    plat::sleepMilliseconds(100);
    player.click(1);
}

} // namespace

// A player's camera and the question that holds the battle, driven by real input: the leave question keeps
// the keys until it is answered; "No" after the corner button leaves no button held, so the next click takes
// a ship and draws no frame; riding on board (C, F5 key or button) and leaving it, each camera point, the F7
// switch by key and button, binoculars by Z and the middle button, and Alt+Enter in the unit-state view, on
// board and through binoculars, each keeping its own projection. Every view is pictured and judged by its
// pixels and by the camera line the game writes beside each picture.
TEST(GameProgram, APlayerTurnsTheCameraAndAnswersTheLeaveQuestion) {
    UlsanRun u;
    startInUlsan(u, "camera");
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
    Player& player = *u.player;
    const std::string& folder = u.folder;
    const int w = 1600, h = 900;

    // The question holds the keys: the pause, a course and a speed order and a shot asked behind it change
    // nothing; answered "No", the pause works again.
    player.moveTo(w / 2, h / 2);
    player.press(XK_Escape);
    shoot(player, folder, "01_leave_question");
    const int orders = count(newestLog(folder), "order: ");
    for (KeySym key : {XK_Pause, XK_Right, XK_Up, XK_space})
        player.press(key);
    shoot(player, folder, "02_keys_behind_the_question");
    EXPECT_EQ(count(newestLog(folder), "order: "), orders) << newestLog(folder);
    clickOn(player, w / 2 + 80, h / 2 + 88);
    // The battle stays paused until the binoculars have looked at the target: the views below are judged
    // by their pixels, and a battle running on the wall clock would bring the ships nearer on a slow
    // machine than on a fast one (a near target fills the glasses with her dark hull).
    expectNewLog(folder, "order: game speed 0\n", [&] { player.press(XK_Pause); });

    // The menu corner button and "No": the next move draws no frame from the corner, and a click on the ship
    // in the middle takes her alone.
    player.moveTo(w / 2 - 20, h / 2 - 10);
    player.moveTo(w / 2, h / 2);
    expectNewLog(folder, "input: focused ship", [&] { player.chord(XK_Control_L, XK_a); });
    clickOn(player, w - 48, 16);
    shoot(player, folder, "03_menu_question");
    clickOn(player, w / 2 + 80, h / 2 + 88);
    player.moveTo(w / 2, h / 2);
    plat::dx::Image image;
    const CameraView pointed = shoot(player, folder, "04_pointer_on_the_ship", &image);
    EXPECT_LT(yellowPixels(image, w - 60, 80, w - 36, 420), 20) << "a selection frame from the corner";
    EXPECT_LT(yellowPixels(image, w / 2 + 100, h / 2 - 8, w - 100, h / 2 + 8), 20) << "a selection frame";
    ASSERT_GE(pointed.middle, 0) << "no ship in the middle of the view";
    expectNewLog(folder, ", 1 selected", [&] { player.click(1); });
    const int ship = focusedShipIn(newestLog(folder));
    EXPECT_EQ(ship, pointed.middle);

    // C rides on board: the on-board projection, a view out over the ship; each camera point by "]".
    expectNewLog(folder, "view: follow 1", [&] { player.press(XK_c); });
    CameraView view = shoot(player, folder, "05_on_board", &image);
    EXPECT_EQ(view.preset, 2);
    EXPECT_NEAR(view.nearPlane, 0.01852, 1e-4);
    expectReadableView(image, "on board");
    for (int k = 1; k <= 3; ++k) {
        player.press(XK_bracketright);
        const std::string name = "06_camera_point_" + std::to_string(k);
        view = shoot(player, folder, name, &image);
        EXPECT_EQ(view.preset, 2) << name;
        EXPECT_LT(std::fabs(view.down), 10) << name << ": the horizon is out of the view";
        expectReadableView(image, name);
    }
    // C again pulls back and looks at the ship, not straight down; the eye outside every hull.
    expectNewLog(folder, "view: follow 0", [&] { player.press(XK_c); });
    plat::sleepMilliseconds(1000);
    view = shoot(player, folder, "07_off_board", &image);
    EXPECT_EQ(view.preset, 0);
    EXPECT_GT(view.down, 0);
    EXPECT_LT(view.down, 30) << "the pulled-back view looks down on the ship";
    EXPECT_EQ(view.middle, ship);
    EXPECT_EQ(view.inHullBox, -1);
    expectReadableView(image, "off board");

    // The F5 button does what F5 does: on board with the on-board projection, and back with the pulled-back
    // view; the key likewise.
    const std::pair<int, int> f5Button{48, 16}, f7Button{112, 16};
    for (bool button : {true, false}) {
        const std::string by = button ? "button" : "key";
        auto f5 = [&] {
            if (button)
                clickOn(player, f5Button.first, f5Button.second);
            else
                player.press(XK_F5);
        };
        expectNewLog(folder, "view: follow 1", f5);
        view = shoot(player, folder, "08_f5_" + by + "_on", &image);
        EXPECT_EQ(view.preset, 2) << by;
        EXPECT_NEAR(view.nearPlane, 0.01852, 1e-4) << by;
        expectReadableView(image, "F5 " + by);
        player.moveTo(w / 2, h / 2);
        expectNewLog(folder, "view: follow 0", f5);
        plat::sleepMilliseconds(1000);
        view = shoot(player, folder, "09_f5_" + by + "_off", &image);
        EXPECT_EQ(view.preset, 0) << by;
        EXPECT_LT(view.down, 30) << by;
        EXPECT_EQ(view.middle, ship) << by;
        EXPECT_EQ(view.inHullBox, -1) << by;
    }

    // The F7 switch by key and by button: on, the view goes to the ship's target; off, it turns back to the
    // ship. The target is given first (G, Tab, G), should the battle not have given her one yet.
    player.moveTo(w / 2, h / 2);
    expectNewLog(folder, "input: target pick 1", [&] { player.press(XK_g); });
    player.press(XK_Tab);
    expectNewLog(folder, "input: target pick 0", [&] { player.press(XK_g); });
    // Each press is seen in the picture of the next frame, so the view has moved before the next key.
    auto f7 = [&](bool button) {
        if (button)
            clickOn(player, f7Button.first, f7Button.second);
        else
            player.press(XK_F7);
        player.moveTo(w / 2, h / 2);
    };
    int target = -1;
    auto f7On = [&](bool button) {
        const std::string by = button ? "button" : "key";
        f7(button);
        view = shoot(player, folder, "10_f7_" + by + "_on", &image);
        EXPECT_GE(view.middle, 0) << by << ": no ship in the middle";
        EXPECT_NE(view.middle, ship) << by << ": the view stayed on the ship";
        expectReadableView(image, "F7 on " + by);
        target = view.middle;
    };
    auto f7Off = [&](bool button) {
        const std::string by = button ? "button" : "key";
        f7(button);
        view = shoot(player, folder, "11_f7_" + by + "_off", &image);
        EXPECT_EQ(view.middle, ship) << by << ": the view did not turn back to the ship";
    };
    f7On(false);
    f7Off(false);
    f7On(true);

    // Binoculars by Z on the target in the middle of the view: the narrow view on that ship. Held, they
    // refuse the F5 button as they refuse its key. The battle is still paused: the glasses are held where
    // they were raised, and a running target would steam out of the narrow view's middle.
    expectNewLog(folder, "view: binoculars 1", [&] { player.key(XK_z, true); });
    view = shoot(player, folder, "12_binoculars_z_on_the_target", &image);
    EXPECT_EQ(view.preset, 1);
    EXPECT_NEAR(view.fieldOfView, 3.0, 0.1);
    EXPECT_EQ(view.middle, target) << "the glasses are not on the ship under the pointer";
    expectReadableView(image, "binoculars on the target", kThroughGlasses);
    const int follows = count(newestLog(folder), "view: follow");
    clickOn(player, f5Button.first, f5Button.second);
    player.press(XK_F5);
    shoot(player, folder, "13_f5_under_binoculars");
    EXPECT_EQ(count(newestLog(folder), "view: follow"), follows) << "F5 under the binoculars";
    expectNewLog(folder, "view: binoculars 0", [&] { player.key(XK_z, false); });
    expectNewLog(folder, "order: game speed 1\n", [&] { player.press(XK_Pause); });
    f7Off(true);
    // By the middle button on the open sea beside the ship, looking down at it: the glasses go to the
    // horizon on that bearing, not down into the water.
    player.moveTo(w / 4, h / 2 - 40);
    plat::sleepMilliseconds(100);
    expectNewLog(folder, "view: binoculars 1", [&] { player.button(2, true); });
    view = shoot(player, folder, "14_binoculars_middle_button_on_the_sea", &image);
    expectHorizonThroughGlasses(view, image, "binoculars by the middle button");
    expectNewLog(folder, "view: binoculars 0", [&] { player.button(2, false); });

    // Alt+Enter keeps each mode with its own projection: the unit-state view (where Z changes nothing) to
    // full screen, on board back to the window, the binoculars to full screen and back.
    player.moveTo(w / 2, h / 2);
    expectNewLog(folder, "view: unit state 1", [&] { player.press(XK_F1); });
    player.press(XK_z);
    view = shoot(player, folder, "15_unit_state_view");
    EXPECT_EQ(view.preset, 4);
    EXPECT_NEAR(view.farPlane, 1852, 1);
    player.chord(XK_Alt_L, XK_Return);
    waitForLog(folder, "to full screen: done", kEventSeconds);
    view = shoot(player, folder, "16_unit_state_view_full_screen");
    EXPECT_EQ(view.preset, 4);
    EXPECT_NEAR(view.farPlane, 1852, 1);
    expectNewLog(folder, "view: unit state 0", [&] { player.press(XK_F1); });
    expectNewLog(folder, "view: follow 1", [&] { player.press(XK_c); });
    player.chord(XK_Alt_L, XK_Return);
    waitForLog(folder, "to a window: done", kEventSeconds);
    view = shoot(player, folder, "17_on_board_after_alt_enter", &image);
    EXPECT_EQ(view.preset, 2);
    EXPECT_NEAR(view.nearPlane, 0.01852, 1e-4);
    expectReadableView(image, "on board after Alt+Enter");
    expectNewLog(folder, "view: follow 0", [&] { player.press(XK_c); });
    player.moveTo(w / 4, h / 2 - 40);
    expectNewLog(folder, "view: binoculars 1", [&] { player.key(XK_z, true); });
    const int toFull = count(newestLog(folder), "to full screen: done");
    player.chord(XK_Alt_L, XK_Return);
    EXPECT_TRUE(waitUntil(folder, [&](const std::string& log) { return count(log, "to full screen: done") > toFull; }));
    view = shoot(player, folder, "18_binoculars_full_screen", &image);
    expectHorizonThroughGlasses(view, image, "binoculars full screen");
    expectNewLog(folder, "view: binoculars 0", [&] { player.key(XK_z, false); });
    const int toWindow = count(newestLog(folder), "to a window: done");
    player.chord(XK_Alt_L, XK_Return);
    EXPECT_TRUE(waitUntil(folder, [&](const std::string& log) { return count(log, "to a window: done") > toWindow; }));

    u.close();
}

namespace {

// One line of the ship-state log the game writes when TESSARIN_SHIP_STATE_SECONDS is set.
struct ShipState {
    float time = 0;
    int ship = -1, formation = -1, target = -1;
    std::string name;
    float telegraph = 0, course = 0, heading = 0, speed = 0;
};

std::vector<ShipState> shipStates(const std::string& log, std::size_t from = 0) {
    std::vector<ShipState> out;
    const std::string tag = "ship state ";
    for (std::size_t at = log.find(tag, from); at != std::string::npos; at = log.find(tag, at + 1)) {
        const std::size_t end = log.find('\n', at);
        const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        ShipState s;
        char name[128] = {};
        if (std::sscanf(
                line.c_str(),
                "ship state %f: %d \"%127[^\"]\" formation %d telegraph %f course %f heading %f speed "
                "%f target %d",
                &s.time, &s.ship, name, &s.formation, &s.telegraph, &s.course, &s.heading, &s.speed,
                &s.target) == 9) {
            s.name = name;
            out.push_back(s);
        }
    }
    return out;
}

// The last state line of the ship from the log's offset on; ship -1 when there is none.
ShipState lastStateOf(const std::string& log, int ship, std::size_t from = 0) {
    ShipState last;
    for (const ShipState& s : shipStates(log, from))
        if (s.ship == ship) last = s;
    return last;
}

// The game with its ships' state in its log every few seconds of game time.
class GameProgramSquadron : public GameProgramMenus {
  protected:
    void SetUp() override { setenv("TESSARIN_SHIP_STATE_SECONDS", "5", 1); }
    void TearDown() override { unsetenv("TESSARIN_SHIP_STATE_SECONDS"); }

    // From the main menu into the Ulsan battle by the scenario list; the log's length before it.
    std::size_t startUlsan(const std::string& prefix) {
        Player& player = *driver;
        const std::size_t mark = newestLog(folder).size();
        expectNewLog(folder, "screen: scenario list", [&] { player.press(XK_Return); });
        player.press(XK_Down);
        player.press(XK_Return);
        // Each wait for a line this battle writes anew: the first battle's are in the log already.
        auto more = [&](const std::string& text, double seconds) {
            const int before = count(newestLog(folder).substr(0, mark), text);
            EXPECT_TRUE(waitUntil(
                folder, [&](const std::string& l) { return count(l, text) > before; }, seconds))
                << "the log never said \"" << text << "\" again";
        };
        more("screen: loading", kEventSeconds);
        more("screen: battle\n", 300);
        EXPECT_NE(newestLog(folder).find("1904_08_14_Ulsan.scn", mark), std::string::npos);
        more("fade into the battle: done", 120);
        // The squadron panel, which the battle opens on for the leader, with the names in its rows.
        EXPECT_TRUE(
            waitUntil(folder, [&](const std::string& l) { return lastStateOf(l, 2, mark).ship == 2; }));
        takeScreenshot(player, folder, prefix + "squadron_names");
        return mark;
    }
    // The names the ships of the player's side carry in the state lines from the offset on.
    std::vector<std::string> ownNames(std::size_t from) {
        const std::string log = newestLog(folder);
        return {lastStateOf(log, 0, from).name, lastStateOf(log, 1, from).name,
                lastStateOf(log, 2, from).name};
    }
};

} // namespace

// Off Ulsan the flagship Rossia, played by a ship of the Gromoboi type, carries her own name beside Gromoboi
// and Rurik, in English and in Russian. The player takes Rurik out of the line with her row's toggle and
// orders her astern on a course of her own: a minute of game time later she is still out, on that telegraph
// and course, and has slowed. A target given to the flagship with G holds that minute against her
// squadron's share-out.
TEST_F(GameProgramSquadron, AShipTakenOutOfTheLineKeepsHerOrdersAndATargetGivenByGHolds) {
    startAtMainMenu("squadron");
    if (IsSkipped() || HasFatalFailure()) return;
    Player& player = *driver;
    const MenuLayout m;
    std::size_t mark = startUlsan("en_");
    EXPECT_EQ(ownNames(mark), (std::vector<std::string>{"Rossia", "Gromoboi", "Rurik"}));

    clickFor(player, folder, 880, 48, "order: game speed 8\n");
    // Rurik, the last of the line, is the bottom row: her formation toggle at its left. The game logs the
    // order as it takes the click, and her first state line written after it shows her out.
    ASSERT_NO_FATAL_FAILURE(
        clickForOneLine(player, folder, 16, 900 - 16, "order: ship 2 keeps formation 0\n"));
    const std::size_t outAt = newestLog(folder).rfind("order: ship 2 keeps formation 0\n");
    ASSERT_TRUE(waitUntil(folder, [&](const std::string& l) { return lastStateOf(l, 2, outAt).ship == 2; }))
        << "no state line of Rurik after the order\n"
        << newestLog(folder);
    ASSERT_EQ(lastStateOf(newestLog(folder), 2, outAt).formation, 0)
        << "the toggle did not take Rurik out of formation";

    // Her own orders in the ship control window: the telegraph left of its hub (astern, 0.8), and a course
    // by a press on the dial west of its centre.
    expectNewLog(folder, "order: bottom panel 0", [&] { player.press(XK_F11); });
    for (int i = 0; i < 4 && focusedShipIn(newestLog(folder)) != 2; ++i)
        expectNewLog(folder, "input: focused ship", [&] { player.press(XK_Tab); });
    ASSERT_EQ(focusedShipIn(newestLog(folder)), 2);
    ASSERT_NO_FATAL_FAILURE(
        clickForOneLine(player, folder, 800 + 192 - 40, 900 - 96, "order: ship 2 engines -0.8\n"));
    expectNewLog(folder, "order: ship 2 course ", [&] {
        player.moveTo(750, 820);
        plat::sleepMilliseconds(100);
        player.click(1);
    });
    std::string log = newestLog(folder);
    const float course = float(std::atof(log.c_str() + log.rfind("order: ship 2 course ") + 21));

    // The flagship's target by G and Tab, another than her squadron gives her.
    for (int i = 0; i < 4 && focusedShipIn(newestLog(folder)) != 0; ++i)
        expectNewLog(folder, "input: focused ship", [&] { player.press(XK_Tab); });
    ASSERT_EQ(focusedShipIn(newestLog(folder)), 0);
    const int shared = lastStateOf(newestLog(folder), 1).target;
    expectNewLog(folder, "input: target pick 1", [&] { player.press(XK_g); });
    int target = -1;
    for (int i = 0; i < 4 && (target < 0 || target == shared); ++i) {
        expectNewLog(folder, "order: ship 0 target ", [&] { player.press(XK_Tab); });
        log = newestLog(folder);
        target = std::atoi(log.c_str() + log.rfind("order: ship 0 target ") + 21);
    }
    expectNewLog(folder, "input: target pick 0", [&] { player.press(XK_g); });
    std::printf("Rurik's course %.1f; the flagship's target %d, the squadron's %d\n", double(course), target,
                shared);
    ASSERT_GE(target, 0);

    // A minute of game time.
    const std::size_t from = newestLog(folder).size();
    const float start = lastStateOf(newestLog(folder), 2).time;
    ASSERT_TRUE(waitUntil(
        folder, [&](const std::string& l) { return lastStateOf(l, 2, from).time >= start + 65.0f; }, 900))
        << "a minute of game time did not pass";
    expectNewLog(folder, "order: bottom panel 1", [&] { player.press(XK_F11); });
    takeScreenshot(player, folder, "en_rurik_out_of_the_line_after_a_minute");
    const std::vector<ShipState> states = shipStates(newestLog(folder), from);
    float firstSpeed = 0, lastSpeed = 0;
    bool first = true;
    for (const ShipState& s : states) {
        if (s.ship == 2) {
            EXPECT_EQ(s.formation, 0) << "Rurik back in the line at " << s.time << " s";
            EXPECT_NEAR(s.telegraph, -0.8f, 0.005f) << "Rurik's telegraph at " << s.time << " s";
            EXPECT_NEAR(s.course, course, 0.15f) << "Rurik's course at " << s.time << " s";
            if (first) firstSpeed = s.speed;
            first = false;
            lastSpeed = s.speed;
        }
        if (s.ship == 0) {
            EXPECT_EQ(s.target, target) << "the flagship's target at " << s.time << " s";
        }
    }
    std::printf("Rurik's speed %.1f kn, a minute later %.1f kn\n", double(firstSpeed), double(lastSpeed));
    EXPECT_LT(lastSpeed, firstSpeed - 2.0f) << "Rurik does not answer her telegraph";

    // The same battle in Russian: the names in the language of the game.
    leaveBattleByEsc(player, folder, "en_");
    clickAt(player, m.russian());
    mark = startUlsan("ru_");
    // The log is written in UTF-8.
    EXPECT_EQ(ownNames(mark), (std::vector<std::string>{"Россия", "Громобой", "Рюрик"}));
    EXPECT_TRUE(x.closeWindowOf(run.pid));
    expectCleanEnd(run.pid, run.stderrFd, folder);
}

// A player meets a damaged scenario file: named on the command line it gives a message over the main menu;
// chosen from the list it gives the message and the list stays usable. He then starts Ulsan and resizes the
// window while it loads: the load goes on and finishes once. After Ulsan a set-up battle loads with its own
// title and is fought on its own date, not Ulsan's dawn.
TEST(GameProgram, DamagedScenariosAreToldAndLoadsSurviveAResize) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (!getenv("TESSARIN_REAL_POINTER"))
        GTEST_SKIP() << "drives the real pointer and keyboard: run by its own entry";
    X11 x;
    ASSERT_TRUE(x.canDrive());
    const std::string folder = makeMainFolder("program-damaged");
    const std::string config = testsupport::makeScratchSubfolder("program-damaged-config");
    // The scenarios of the built game, and a damaged copy of Ulsan cut off inside its ships (the list is
    // sorted by name: the Yellow Sea, the damaged copy, Ulsan).
    const std::string scens = folder + "scens/", builtScens = std::string(TESSARIN_MAIN_DIR) + "scens/";
    std::filesystem::remove(std::filesystem::path(folder + "scens"));
    std::filesystem::create_directories(scens);
    for (const std::string& name : plat::listFiles(builtScens, "*.scn"))
        std::filesystem::create_symlink(builtScens + name, scens + name);
    const std::string ulsan = testsupport::readWholeFile(builtScens + "1904_08_14_Ulsan.scn");
    ASSERT_GT(ulsan.size(), 400u);
    testsupport::writeWholeFile(scens + "1904_08_11_Damaged.scn", ulsan.substr(0, ulsan.size() - 300));

    Started run = start(folder, config, {"scenario=1904_08_11_Damaged"});
    ASSERT_GT(run.pid, 0);
    Player player(x, run.pid);
    ASSERT_TRUE(player.findWindow());
    waitForLog(folder, "first frame", 120);
    player.moveTo(800, 450);
    player.click(1);
    std::string log = waitForLog(folder, "screen: main menu", kEventSeconds);
    waitForLog(folder, "1904_08_11_Damaged.scn", kEventSeconds);
    takeScreenshot(player, folder, "01_command_line_damaged");
    log = newestLog(folder);
    EXPECT_NE(log.find("cAppGame::loadFailed"), std::string::npos) << log;
    EXPECT_EQ(log.find("screen: loading"), std::string::npos);
    // The box's button, under its text; then the main menu takes input again.
    clickAt(player, {800, 450 + 88});
    player.moveTo(800, 450);
    expectNewLog(folder, "screen: scenario list", [&] { player.press(XK_Return); });
    player.press(XK_Down);
    const int failures = count(newestLog(folder), "cAppGame::loadFailed");
    player.press(XK_Return);
    waitUntil(folder, [&](const std::string& l) { return count(l, "cAppGame::loadFailed") > failures; });
    takeScreenshot(player, folder, "02_list_damaged");
    log = newestLog(folder);
    EXPECT_EQ(count(log, "cAppGame::loadFailed"), failures + 1);
    EXPECT_EQ(log.find("screen: loading"), std::string::npos) << "the damaged file never loads";
    clickAt(player, {800, 450 + 88});
    // The list is usable: the next line is Ulsan, which starts.
    player.moveTo(800, 450);
    player.press(XK_Down);
    takeScreenshot(player, folder, "03_list_ulsan");
    expectNewLog(folder, "screen: loading", [&] { player.press(XK_Return); });
    // The window resized while the ships load: the device is reset under the load.
    waitForLog(folder, "Start of load and prepare units", kEventSeconds);
    const int changes = count(newestLog(folder), "video settings changed");
    player.resize(1700, 960);
    waitUntil(folder, [&](const std::string& l) { return count(l, "video settings changed") > changes; });
    log = waitForLog(folder, "screen: battle\n", 600);
    waitForLog(folder, "fade into the battle: done", 120);
    log = newestLog(folder);
    EXPECT_GT(count(log, "video settings changed"), changes);
    const std::size_t resized = log.rfind("video settings changed"), built = log.find("screen: battle\n");
    EXPECT_LT(resized, built) << "the resize came while the battle loaded";
    EXPECT_EQ(count(log, "Start of loading scenario data thread"), 1) << "the load finished once";
    EXPECT_EQ(count(log, "Start of load and prepare units"), 1);
    takeScreenshot(player, folder, "04_ulsan_after_resize");
    const std::size_t ulsanDate = log.rfind("battle at ");
    ASSERT_NE(ulsanDate, std::string::npos);
    const std::string ulsanAt = log.substr(ulsanDate, 26);

    // Back to the menu, and a set-up battle of a ship a side.
    player.press(XK_Escape);
    plat::sleepMilliseconds(1500);
    expectNewLog(folder, "screen: main menu", [&] { clickAt(player, {850 - 80, 480 + 88}); });
    MenuLayout m;
    m.w = 1700, m.h = 960;
    expectNewLog(folder, "screen: battle set-up", [&] { clickAt(player, m.battleSetup()); });
    player.moveTo(m.setupOffered().first, m.setupOffered().second);
    player.press(XK_Down);
    player.press(XK_Left);
    player.press(XK_Right);
    const int battles = count(newestLog(folder), "screen: battle\n"),
              fades = count(newestLog(folder), "fade into the battle: done");
    clickAt(player, m.setupStart());
    waitForLog(folder, "screen: loading", kEventSeconds);
    takeScreenshot(player, folder, "05_setup_loading");
    waitUntil(folder, [&](const std::string& l) { return count(l, "screen: battle\n") > battles; }, 300);
    waitUntil(folder, [&](const std::string& l) { return count(l, "fade into the battle: done") > fades; });
    log = newestLog(folder);
    const std::size_t setupDate = log.rfind("battle at ");
    ASSERT_NE(setupDate, ulsanDate);
    EXPECT_EQ(log.substr(setupDate, 26), "battle at 08.02.1904 10:00") << "Ulsan's was " << ulsanAt;
    takeScreenshot(player, folder, "06_setup_battle");

    EXPECT_TRUE(x.closeWindowOf(run.pid));
    expectCleanEnd(run.pid, run.stderrFd, folder);
}
