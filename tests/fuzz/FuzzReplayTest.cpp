// Replays every fuzz target's seed corpus and regression inputs through the target's own function, so
// the normal (GCC, sanitizer) test build keeps each finding fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "tests/fuzz/FuzzTarget.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> inputsOf(const std::string& target) {
    std::vector<fs::path> files;
    for (const char* kind : {"corpus", "regressions"}) {
        const fs::path dir = fs::path(TESSARIN_SOURCE_DIR) / "tests/fuzz" / kind / target;
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) continue;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

TEST(FuzzReplay, EveryTargetHasInputsAndEachRunsQuickly) {
    const auto& all = fuzzsupport::targets();
    ASSERT_GE(all.size(), 9u);
    for (const auto& target : all) {
        const auto files = inputsOf(target.name);
        EXPECT_FALSE(files.empty()) << target.name << " has no corpus";
        for (const auto& file : files) {
            const std::string bytes = testsupport::readWholeFile(file.string());
            const auto start = std::chrono::steady_clock::now();
            target.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // Inputs are small: anything slow is work growing faster than the file.
            EXPECT_LT(seconds, 10.0) << target.name << ": " << file.filename().string();
        }
    }
}
