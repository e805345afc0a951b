// Registry of the fuzz targets and the scratch main folder they read from.
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "common/core/cSysFiles.h"
#include "common/ships/libDevice.h"
#include "common/ships/libWeapons.h"
#include "platform/base/Log.h"

namespace fs = std::filesystem;

namespace fuzzsupport {

// A function-local static, so targets registering from static initialisers in other translation
// units find the vector already constructed whatever order those units initialise in.
std::vector<Target>& targets() {
    static std::vector<Target> all;
    return all;
}

// Returns true only so the call can initialise the static bool the registration macro declares;
// names are not checked, so a name registered twice is listed twice.
bool registerTarget(const char* name, TargetFunction run) {
    targets().push_back({name, run});
    return true;
}

namespace {

// The generated main folder: $TESSARIN_FUZZ_MAIN, else the build's own.
std::string generatedMainFolder() {
    // A variable set but empty gives an empty path, which mainFolder treats as no generated
    // folder.
    if (const char* env = std::getenv("TESSARIN_FUZZ_MAIN")) return env;
#ifdef TESSARIN_MAIN_DIR
    return TESSARIN_MAIN_DIR;
#else
    return {};
#endif
}

} // namespace

void quietLog() {
    // The static initialiser runs the sink swap once per process; later calls do nothing.
    static const bool quiet = [] {
        plat::setLogSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
}

const std::string& mainFolder() {
    static const std::string folder = [] {
        // The process id keeps parallel fuzzing processes apart; anything left under the same name
        // is removed first, and every filesystem error here is swallowed through ec.
        fs::path root = fs::temp_directory_path() / ("tessarin-fuzz-" + std::to_string(::getpid()));
        std::error_code ec;
        fs::remove_all(root, ec);
        for (const char* sub : {"data", "scens", "effects"})
            fs::create_directories(root / sub, ec);
        const std::string generated = generatedMainFolder();
        // Only .dat and .dtx files are copied; without a generated folder data/ stays empty.
        if (!generated.empty() && fs::is_directory(fs::path(generated) / "data", ec)) {
            for (const auto& e : fs::directory_iterator(fs::path(generated) / "data", ec)) {
                const auto ext = e.path().extension().string();
                if (e.is_regular_file() && (ext == ".dat" || ext == ".dtx"))
                    fs::copy_file(e.path(), root / "data" / e.path().filename(),
                                  fs::copy_options::overwrite_existing, ec);
            }
        }
        // The trailing slash matters: writeInput appends its relative path straight onto this
        // string.
        std::string f = root.string() + "/";
        sysFiles.mainFolder = f;
        sysFiles.dataFolder = f + "data/";
        sysFiles.scensFolder = f + "scens/";
        sysFiles.effectsFolder = f + "effects/";
        // The log itself stays closed.
        quietLog();
        // Kept apart from the folder string, which is gone by the time exit handlers run.
        static const char* removeAtExit = strdup(root.c_str());
        std::atexit([] {
            std::error_code e;
            fs::remove_all(fs::path(removeAtExit), e);
        });
        return f;
    }();
    return folder;
}

// mainFolder runs first so the game's folders already point at the scratch copy when the
// catalogues load.
void loadGeneratedCatalogues() {
    static const bool loaded = [] {
        mainFolder();
        deviceLib.LoadDevices();
        weaponLib.LoadData();
        return true;
    }();
    (void)loaded;
}

// The truncating open means each run sees only its own bytes, never the tail of a longer earlier
// input.
std::string writeInput(const std::string& relativePath, const std::uint8_t* data, std::size_t size) {
    const std::string path = mainFolder() + relativePath;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return path;
}

// Reads the whole file as binary; a file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

} // namespace fuzzsupport
