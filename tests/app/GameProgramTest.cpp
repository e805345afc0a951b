// The game program as a person starts it: it opens its window, clears it, writes its start to the log
// and ends with exit code 0 when the window is closed the way a window manager closes it; the switch
// "video" chooses the modes again; with no display it says so and fails.
#include "common/core/cSysFiles.h"
#include "platform/base/Clock.h"
#include "platform/base/Paths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kProgram = std::string(TESSARIN_MAIN_DIR) + "../bin/tessarin";

// The few X calls the test needs, taken from the library at run time.
struct X11 {
    void* lib = dlopen("libX11.so.6", RTLD_NOW);
    template <typename F> F get(const char* name) {
        return lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
    }
    decltype(&XOpenDisplay) openDisplay = get<decltype(&XOpenDisplay)>("XOpenDisplay");
    decltype(&XCloseDisplay) closeDisplay = get<decltype(&XCloseDisplay)>("XCloseDisplay");
    decltype(&XInternAtom) internAtom = get<decltype(&XInternAtom)>("XInternAtom");
    decltype(&XQueryTree) queryTree = get<decltype(&XQueryTree)>("XQueryTree");
    decltype(&XGetWindowProperty) getProperty = get<decltype(&XGetWindowProperty)>("XGetWindowProperty");
    decltype(&XSendEvent) sendEvent = get<decltype(&XSendEvent)>("XSendEvent");
    decltype(&XFlush) flush = get<decltype(&XFlush)>("XFlush");
    decltype(&XFree) free = get<decltype(&XFree)>("XFree");
    bool ok() const {
        return openDisplay && closeDisplay && internAtom && queryTree && getProperty && sendEvent && flush &&
               free;
    }
    ~X11() {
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

    // Sends WM_DELETE_WINDOW, as a window manager does when the user closes a window.
    bool closeWindowOf(pid_t pid) {
        Display* d = openDisplay(nullptr);
        if (!d) return false;
        const Window w = findWindow(d, DefaultRootWindow(d), pid, internAtom(d, "_NET_WM_PID", False));
        if (w) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = w;
            e.xclient.message_type = internAtom(d, "WM_PROTOCOLS", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = long(internAtom(d, "WM_DELETE_WINDOW", False));
            e.xclient.data.l[1] = CurrentTime;
            sendEvent(d, w, False, NoEventMask, &e);
            flush(d);
        }
        closeDisplay(d);
        return w != 0;
    }
};

// A main folder of its own that shares the generated content; the logs stay in it.
std::string makeMainFolder(const std::string& name) {
    const std::string folder = testsupport::makeScratchSubfolder(name);
    for (const auto& e : std::filesystem::directory_iterator(TESSARIN_MAIN_DIR)) {
        const std::string entry = e.path().filename().string();
        if (entry == "logs" || entry == "screenshots") continue;
        std::filesystem::create_symlink(e.path(), folder + entry);
    }
    return folder;
}

struct Started {
    pid_t pid = -1;
    int stderrFd = -1;
};

Started start(const std::string& folder, const std::string& config, std::vector<std::string> args,
              bool withDisplay) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        if (chdir(folder.c_str()) != 0) _exit(120);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("TESSARIN_HEADLESS_BOXES", "1", 1);
        if (!withDisplay) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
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

// Starts the game, waits for its first frame, closes its window and returns the run's log.
std::string runUntilClosed(const std::string& folder, const std::string& config,
                           std::vector<std::string> args) {
    X11 x;
    EXPECT_TRUE(x.ok());
    std::error_code ec;
    std::filesystem::remove_all(folder + "logs", ec);
    Started run = start(folder, config, std::move(args), true);
    EXPECT_GT(run.pid, 0);
    std::string log;
    const double end = plat::secondsSinceStart() + 60;
    while (plat::secondsSinceStart() < end && log.find("first frame") == std::string::npos) {
        plat::sleepMilliseconds(100);
        log = newestLog(folder);
    }
    EXPECT_NE(log.find("first frame"), std::string::npos) << log << readAll(run.stderrFd);
    bool closed = false;
    for (int i = 0; i < 50 && !closed; ++i) {
        closed = x.closeWindowOf(run.pid);
        if (!closed) plat::sleepMilliseconds(100);
    }
    EXPECT_TRUE(closed);
    EXPECT_EQ(waitExit(run.pid, 30), 0);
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
    EXPECT_NE(log.find("first frame 1600x900, centre colour FF1E3A5F"), std::string::npos);
    EXPECT_NE(log.find("video settings changed"), std::string::npos);
    EXPECT_NE(log.find("application closed"), std::string::npos);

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
    Started run = start(folder, config, {}, false);
    ASSERT_GT(run.pid, 0);
    const int code = waitExit(run.pid, 30);
    const std::string err = readAll(run.stderrFd);
    EXPECT_NE(code, 0);
    EXPECT_NE(code, -1) << "the program did not end";
    EXPECT_NE(err.find("needs a display"), std::string::npos) << err;
}
