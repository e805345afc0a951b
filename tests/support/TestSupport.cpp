// The main of every test program: settings go to a scratch folder, never to the user's own.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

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

} // namespace testsupport

int main(int argc, char** argv) {
    const std::string config = testsupport::makeScratchSubfolder("config");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(testsupport::scratchFolder(), ec);
#if defined(__SANITIZE_ADDRESS__)
    // Leaks are looked for here, while the GL driver's worker threads sit idle: at exit the driver
    // stops them, and the checker's thread-stopping tracer can crash on a thread that is exiting.
    __lsan_do_leak_check();
#endif
    return rc;
}
