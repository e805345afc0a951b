// Replays every fuzz target's seed corpus and regression inputs through the target's own function, so
// the normal (GCC, sanitizer) test build keeps each finding fixed.
#include <gtest/gtest.h>

#include <algorithm>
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

// How long an input may take is the fuzzer's check (scripts/fuzz.sh gives it -timeout), not this replay's.
TEST(FuzzReplay, EveryTargetHasInputsAndRunsThemAll) {
    const auto& all = fuzzsupport::targets();
    ASSERT_GE(all.size(), 9u);
    for (const auto& target : all) {
        const auto files = inputsOf(target.name);
        EXPECT_FALSE(files.empty()) << target.name << " has no corpus";
        for (const auto& file : files) {
            const std::string bytes = testsupport::readWholeFile(file.string());
            SCOPED_TRACE(std::string(target.name) + ": " + file.filename().string());
            target.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        }
    }
}
