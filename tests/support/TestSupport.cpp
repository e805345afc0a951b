// The main of every test program: settings go to a scratch folder, never to the user's own.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "platform/base/Random.h"
#include "tests/support/LinkedMainFolder.h"
#include "tests/support/PrivateDisplay.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace testsupport {

const std::string& scratchFolder() {
    static const std::string folder = [] {
        std::string base = std::filesystem::temp_directory_path().string() + "/tessarin-test-" +
                           std::to_string(getpid()) + "/";
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base);
        return base;
    }();
    return folder;
}

std::string makeScratchSubfolder(const std::string& name) {
    std::string folder = scratchFolder() + name + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::string makeLinkedMainFolder(const std::string& builtMain, const std::string& name) {
    const std::string folder = makeScratchSubfolder(name);
    for (const auto& e : std::filesystem::directory_iterator(builtMain)) {
        const std::string entry = e.path().filename().string();
        if (entry == "logs" || entry == "screenshots") continue;
        std::filesystem::create_symlink(e.path(), folder + entry);
    }
    return folder;
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string unreachableDisplay() {
    for (int n = 9100;; ++n)
        if (!std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") &&
            !std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)))
            return ":" + std::to_string(n);
}

int runCapturing(const std::string& command, std::string& output) {
    output.clear();
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p))
        output += buffer;
    return pclose(p);
}

} // namespace testsupport

namespace {

// A virtual X server resets when its last client leaves, and a client that connects during the reset is
// cut off: a program the test starts then finds no display, and a short-lived helper (a window search, a
// screenshot) that leaves can set that off. A program holds one connection for its whole run, so the
// server's clients never drop to none while it runs. Taken from the library at run time, so that test
// programs that never draw need no X library in their link.
class HeldDisplay {
  public:
    HeldDisplay() {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name) return;
        lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        open = reinterpret_cast<void* (*)(const char*)>(dlsym(lib, "XOpenDisplay"));
        close = reinterpret_cast<int (*)(void*)>(dlsym(lib, "XCloseDisplay"));
        if (!open || !close) return;
        // Our own first connection may meet a reset that another program's exit set off.
        for (int attempt = 0; attempt < 100 && !display; ++attempt) {
            display = open(nullptr);
            if (!display) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (display && !std::getenv("TESSARIN_REAL_POINTER")) parkPointer();
    }
    ~HeldDisplay() {
        if (display) close(display);
        // The library stays loaded: its exit handlers may still run.
    }
    HeldDisplay(const HeldDisplay&) = delete;
    HeldDisplay& operator=(const HeldDisplay&) = delete;

  private:
    // Test programs share one server, and its pointer starts in the middle of the screen, where the
    // windows open: every window opened or closed over it sends the windows below a real mouse move,
    // which lands between a case's own posted moves and overrides them. Cases that drive the real
    // pointer run on a display of their own and move it themselves; the others keep it in the corner, under
    // no window.
    void parkPointer() {
        using Warp = int (*)(void*, unsigned long, unsigned long, int, int, unsigned, unsigned, int, int);
        auto warp = reinterpret_cast<Warp>(dlsym(lib, "XWarpPointer"));
        auto root = reinterpret_cast<unsigned long (*)(void*)>(dlsym(lib, "XDefaultRootWindow"));
        auto width = reinterpret_cast<int (*)(void*, int)>(dlsym(lib, "XDisplayWidth"));
        auto height = reinterpret_cast<int (*)(void*, int)>(dlsym(lib, "XDisplayHeight"));
        auto flush = reinterpret_cast<int (*)(void*)>(dlsym(lib, "XFlush"));
        if (!warp || !root || !width || !height || !flush) return;
        warp(display, 0, root(display), 0, 0, 0, 0, width(display, 0) - 1, height(display, 0) - 1);
        flush(display);
    }

    void* lib = nullptr;
    void* display = nullptr;
    void* (*open)(const char*) = nullptr;
    int (*close)(void*) = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    const std::string config = testsupport::makeScratchSubfolder("config");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    // The game seeds its generator from the clock when its first environment is built (before main,
    // with the global objects): a case whose outcome rests on the draws would pass or fail by the second.
    plat::seedRandom(1);
    int rc;
    {
        const bool listing = ::testing::GTEST_FLAG(list_tests);
        // Cases that drive the pointer and keyboard get a display of their own, so that they run beside
        // every other test (and two runs of them at once) without one's input landing in another's window.
        std::unique_ptr<testsupport::PrivateDisplay> own;
        if (!listing && std::getenv("TESSARIN_PRIVATE_DISPLAY")) {
            own = std::make_unique<testsupport::PrivateDisplay>();
            if (!own->ok()) {
                std::fprintf(stderr, "no display of our own: %s\n", own->why().c_str());
                return 1;
            }
            own->useInThisProcess();
        }
        std::unique_ptr<HeldDisplay> held(listing ? nullptr : new HeldDisplay);
        rc = RUN_ALL_TESTS();
    }
    std::error_code ec;
    std::filesystem::remove_all(testsupport::scratchFolder(), ec);
#if defined(__SANITIZE_ADDRESS__)
    // Leaks are looked for here, while the GL driver's worker threads sit idle: at exit the driver
    // stops them, and the checker's thread-stopping tracer can crash on a thread that is exiting.
    __lsan_do_leak_check();
#endif
    return rc;
}
