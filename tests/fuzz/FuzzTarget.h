// Fuzz targets: each reader's real entry point fed with arbitrary bytes. Built with clang as one
// libFuzzer program per target; in the normal test build every target registers itself and the replay
// test runs its corpus and regression inputs through the same function.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzsupport {

using TargetFunction = void (*)(const std::uint8_t* data, std::size_t size);

struct Target {
    const char* name;
    TargetFunction run;
};

std::vector<Target>& targets();
bool registerTarget(const char* name, TargetFunction run);

// Log lines cost time and disk at fuzzing speed, and a flood of them hides the fuzzer's own report: every
// log line of the process goes nowhere from the first call on.
void quietLog();
// A scratch main folder for this process (with data/, scens/ and effects/), the game's folders pointed
// at it and the log silenced; the catalogues and ship files of the generated main folder are copied in
// when it can be found, so that scenarios refer to real ships.
const std::string& mainFolder();
// Loads the generated catalogues once, for targets whose files refer to records by id.
void loadGeneratedCatalogues();
// Writes the bytes to a file of the scratch main folder and returns its path.
std::string writeInput(const std::string& relativePath, const std::uint8_t* data, std::size_t size);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

} // namespace fuzzsupport

#ifdef TESSARIN_LIBFUZZER
#define TESSARIN_FUZZ_ENTRY(name)                                                                            \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {                      \
        fuzz_##name(data, size);                                                                             \
        return 0;                                                                                            \
    }
#else
#define TESSARIN_FUZZ_ENTRY(name)                                                                            \
    [[maybe_unused]] static const bool registered_##name = fuzzsupport::registerTarget(#name, fuzz_##name);
#endif

// TESSARIN_FUZZ_TARGET(name) { body using data and size }
#define TESSARIN_FUZZ_TARGET(name)                                                                           \
    static void fuzz_##name(const std::uint8_t* data, std::size_t size);                                     \
    TESSARIN_FUZZ_ENTRY(name)                                                                                \
    static void fuzz_##name(const std::uint8_t* data, std::size_t size)
