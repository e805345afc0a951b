// What the tests of the two viewer programs share: a viewer started in a main folder of the test's own
// (the built content linked in, the logs its own) with a settings folder of the test's own, its window and
// its log found, shell commands for xdotool and import, and the window closed as a window manager closes it.
#pragma once
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/DeleteWindow.h"
#include "tests/support/LinkedMainFolder.h"
#include "tests/support/TestSupport.h"

extern char** environ;

namespace viewerprogram {

inline std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
    }
    return out;
}

inline void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Closes the window as its user would.
inline void closeWindow(unsigned long window) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    testsupport::sendDeleteWindow(d, window);
    XCloseDisplay(d);
}

// One run of a viewer program.
class Viewer {
  public:
    ~Viewer() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // Starts the program in its main folder with its settings under config; waits for its window and
    // its new log (its file name starting with logPrefix). A second start keeps the main folder.
    void start(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& config, const std::string& logPrefix) {
        prefix = logPrefix;
        if (mainFolder.empty()) mainFolder = testsupport::makeLinkedMainFolder(kMain, prefix + "-main");
        const std::set<std::string> existing = logs();
        std::vector<std::string> env;
        bool leakOptions = false;
        for (char** e = environ; *e; ++e) {
            if (std::string(*e).rfind("XDG_CONFIG_HOME=", 0) != 0) env.push_back(*e);
            leakOptions = leakOptions || std::string(*e).rfind("LSAN_OPTIONS=", 0) == 0;
        }
        env.push_back("XDG_CONFIG_HOME=" + config);
        // The sanitizer's leak check ends the viewer with code 1 for the leaks the system's D-Bus and
        // fontconfig keep at exit; run outside CTest, the viewer gets the project's list of those too.
        if (!leakOptions)
            env.push_back("LSAN_OPTIONS=suppressions=" + std::string(TESSARIN_SOURCE_DIR) +
                          "scripts/lsan.supp:print_suppressions=0");
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args{program};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::filesystem::path cwd = std::filesystem::current_path();
        std::filesystem::current_path(mainFolder);
        // Its error output (sanitizer reports among it) is kept to explain an exit code.
        errorPath = testsupport::scratchFolder() + prefix + "_stderr.txt";
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int spawned = posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&files);
        std::filesystem::current_path(cwd);
        ASSERT_EQ(spawned, 0);
        window = 0;
        // Generous limits: under the sanitizers, with every core busy, a start may take minutes.
        for (int i = 0; i < 1800 && window == 0; ++i) {
            sleepMs(100);
            const std::string found = run("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null");
            if (!found.empty()) window = std::stoul(found);
        }
        ASSERT_NE(window, 0u) << "no window of " << program;
        logPath.clear();
        for (int i = 0; i < 1800 && logPath.empty(); ++i) {
            for (const std::string& l : logs())
                if (!existing.count(l)) logPath = l;
            if (logPath.empty()) sleepMs(100);
        }
        ASSERT_FALSE(logPath.empty());
    }
    // Where the window's client area is on the screen.
    void locate() {
        const std::string geometry = run("xdotool getwindowgeometry --shell " + std::to_string(window));
        windowX = std::atoi(geometry.substr(geometry.find("X=") + 2).c_str());
        windowY = std::atoi(geometry.substr(geometry.find("Y=") + 2).c_str());
    }
    std::string log() const { return testsupport::readWholeFile(logPath); }
    // Waits (tries of 100 ms) for a text in the log after a mark.
    bool waitForLog(const std::string& text, int tries, std::size_t from = 0) const {
        for (int i = 0; i < tries; ++i) {
            if (log().find(text, from) != std::string::npos) return true;
            sleepMs(100);
        }
        return false;
    }
    // The exit code once the program has ended by itself; -2 when it did not within the tries (100 ms).
    int waitForExit(int tries) {
        int status = -1;
        for (int i = 0; i < tries; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            sleepMs(100);
        }
        return -2;
    }
    int closeAndWait() {
        closeWindow(window);
        return waitForExit(1800);
    }
    // The end of the program's error output.
    std::string errorOutput() const {
        const std::string text = testsupport::readWholeFile(errorPath);
        return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
    }
    // The screen as name.png in the current test's screenshot folder, once its first frame is up (until
    // then the screen is one colour).
    std::string shot(const std::string& name) const {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string folder =
            kMain + "../screenshots/" + info->test_suite_name() + "." + info->name() + "/";
        std::filesystem::create_directories(folder);
        sleepMs(200);
        const std::string path = folder + name + ".png";
        for (int i = 0; i < 40; ++i) {
            run("import -window root '" + path + "' 2>/dev/null");
            std::error_code ec;
            if (std::filesystem::file_size(path, ec) > 4096 && !ec) break;
            sleepMs(500);
        }
        return path;
    }

    inline static const std::string kMain = TESSARIN_MAIN_DIR;
    pid_t pid = -1;
    unsigned long window = 0;
    int windowX = 0, windowY = 0;
    std::string mainFolder, logPath, errorPath;

  private:
    std::set<std::string> logs() const {
        std::set<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(mainFolder + "logs/editors/", ec))
            if (e.path().filename().string().rfind(prefix, 0) == 0) out.insert(e.path().string());
        return out;
    }
    std::string prefix;
};

} // namespace viewerprogram
