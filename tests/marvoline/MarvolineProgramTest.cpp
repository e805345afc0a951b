// The model viewer as a user meets it: the real program started in a main folder of its own on a
// virtual display of its own with each generated ship model, the mouse moved over a room and an armour
// plate in their views (the hover texts read back from its log), every view switched on and off with its
// keys, screenshots of each, and the window closed as a window manager closes it, with exit code 0.
#include "common/engine/cGameCamera.h"
#include "platform/dx/Image.h"
#include "platform/dx/XFile.h"
#include "platform/settings/SettingsStore.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/CaseName.h"
#include "tests/support/DeleteWindow.h"
#include "tests/support/LinkedMainFolder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace dx = plat::dx;
namespace fs = std::filesystem;

const std::string kMain = TESSARIN_MAIN_DIR;
// The view's background for the test, stored as the viewer's setting before it starts: a blue that no
// grey or painted hull comes near.
constexpr std::uint32_t kBackColour = 0xff1848a0u;

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
    }
    return out;
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Waits for a condition with a generous limit: a loaded machine running the sanitizers may take long, and
// only a fault takes for ever.
template <typename Condition> bool waitFor(Condition done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        sleepMs(100);
    }
    return true;
}

// The ship models of the generated main folder, by stem ("bb_l1.x" gives "bb").
std::vector<std::string> modelStems() {
    std::vector<std::string> models;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(kMain + "models/units/models/", ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() > 5 && name.substr(name.size() - 5) == "_l1.x")
            models.push_back(name.substr(0, name.size() - 5));
    }
    std::sort(models.begin(), models.end());
    return models;
}

// Closes the window as its user would.
void closeWindow(const testsupport::PrivateDisplay& screen, unsigned long window) {
    XSetAuthorization(const_cast<char*>("MIT-MAGIC-COOKIE-1"), 18, const_cast<char*>(screen.cookie().data()),
                      int(screen.cookie().size()));
    Display* d = XOpenDisplay(screen.name().c_str());
    XSetAuthorization(nullptr, 0, nullptr, 0);
    ASSERT_NE(d, nullptr);
    testsupport::sendDeleteWindow(d, window);
    XCloseDisplay(d);
}

// Where to point at a room and at a plate of a model: the centre of the room nearest amidships, and of
// the plate with a make (its blue at least 100/255) that faces the viewer's starboard side best.
struct AimPoints {
    bool room = false, plate = false;
    dx::Vector3 roomPoint, platePoint;
    // Every plate with a make, best facing first: a long hull's best may lie outside the view.
    std::vector<std::pair<float, dx::Vector3>> plates;
};

void findAims(const plat::dx::XFrame& frame, const dx::Matrix& parent, AimPoints& aims, float& roomScore,
              float& plateScore, std::set<std::string>& seen) {
    const dx::Matrix world = dx::MatrixMultiply(frame.matrix, parent);
    // A name met again names the frame met first: the model keeps only that one.
    const bool first = seen.insert(frame.name).second;
    const bool room = first && frame.name.rfind("BXR_", 0) == 0,
               plate = first && frame.name.rfind("ARM_", 0) == 0;
    for (const plat::dx::XMeshContainer& m : frame.meshes) {
        if ((!room && !plate) || m.mesh.vertices().empty()) continue;
        dx::Vector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
        for (const auto& v : m.mesh.vertices()) {
            const dx::Vector3 p = dx::Vec3TransformCoord(dx::Vector3(v.position), world);
            lo = dx::Vector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = dx::Vector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        const dx::Vector3 c = (lo + hi) * 0.5f;
        if (room && -std::fabs(c.z) > roomScore) {
            roomScore = -std::fabs(c.z);
            aims.room = true;
            aims.roomPoint = c;
        }
        const bool made = !m.materials.empty() && m.materials.back().diffuse[2] >= 100.0f / 255.0f;
        if (plate && made) aims.plates.emplace_back(c.x - 0.3f * std::fabs(c.z), dx::Vector3(hi.x, c.y, c.z));
        if (plate && made && c.x - 0.3f * std::fabs(c.z) > plateScore) {
            plateScore = c.x - 0.3f * std::fabs(c.z);
            aims.plate = true;
            aims.platePoint = dx::Vector3(hi.x, c.y, c.z);
        }
    }
    for (const plat::dx::XFrame& child : frame.children)
        findAims(child, world, aims, roomScore, plateScore, seen);
}

AimPoints aimPointsOf(const std::string& path) {
    plat::dx::XFileData data;
    std::string error;
    AimPoints aims;
    EXPECT_EQ(plat::dx::loadXFile(path, data, error), plat::D3D_OK) << error;
    float roomScore = -1e30f, plateScore = -1e30f;
    std::set<std::string> seen;
    for (const plat::dx::XFrame& root : data.roots)
        findAims(root, dx::MatrixIdentity(), aims, roomScore, plateScore, seen);
    std::stable_sort(aims.plates.begin(), aims.plates.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    return aims;
}

bool allDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "<compartment> No. <number>"
bool isRoomText(const std::string& t) {
    const std::size_t at = t.rfind(" No. ");
    return at != std::string::npos && at > 0 && allDigits(t.substr(at + 5));
}

// "<kind> (<make> <thickness> mm)"
bool isPlateText(const std::string& t) {
    const std::size_t open = t.find(" (");
    if (open == std::string::npos || open == 0 || t.size() < 6 || t.compare(t.size() - 4, 4, " mm)") != 0)
        return false;
    const std::string inside = t.substr(open + 2, t.size() - 4 - open - 2);
    const std::size_t space = inside.rfind(' ');
    return space != std::string::npos && space > 0 && allDigits(inside.substr(space + 1));
}

class MarvolineProgram : public ::testing::TestWithParam<std::string> {
  protected:
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    void start(const std::string& model) {
        ASSERT_TRUE(screen.ok()) << screen.why();
        mainFolder = testsupport::makeLinkedMainFolder(kMain, "main");
        const std::string config = testsupport::makeScratchSubfolder("config");
        plat::settings::SettingsStore settings(config + "Quillmere/settings.cfg");
        ASSERT_TRUE(settings.Open());
        ASSERT_TRUE(settings.SetDword("Software\\Quillmere\\Tessarin_1\\editors\\Marvoline", "backcolor",
                                      kBackColour));
        std::vector<std::string> env;
        bool leakOptions = false;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            if (entry.rfind("XDG_CONFIG_HOME=", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0 ||
                entry.rfind("XAUTHORITY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0)
                continue;
            env.push_back(entry);
            leakOptions = leakOptions || entry.rfind("LSAN_OPTIONS=", 0) == 0;
        }
        env.push_back("XDG_CONFIG_HOME=" + config);
        env.push_back("DISPLAY=" + screen.name());
        env.push_back("XAUTHORITY=" + screen.authority());
        // The sanitizer's leak check ends the viewer with code 1 for the leaks the system's D-Bus and
        // fontconfig keep at exit; run outside CTest, the viewer gets the project's list of those too.
        if (!leakOptions)
            env.push_back("LSAN_OPTIONS=suppressions=" + std::string(TESSARIN_SOURCE_DIR) +
                          "scripts/lsan.supp:print_suppressions=0");
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = TESSARIN_MARVOLINE, arg = model;
        char* argv[] = {program.data(), arg.data(), nullptr};
        // Its error output (sanitizer reports among it) is kept to explain an exit code.
        errorPath = testsupport::scratchFolder() + "marvoline_stderr.txt";
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&files, mainFolder.c_str());
        const int spawned = posix_spawn(&pid, program.c_str(), &files, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&files);
        ASSERT_EQ(spawned, 0);
        ASSERT_TRUE(waitFor(
            [&] {
                const std::string found = run(screen.shellPrefix() + "xdotool search --pid " +
                                              std::to_string(pid) + " 2>/dev/null");
                if (!found.empty()) window = std::stoul(found);
                return window != 0 || waitpid(pid, nullptr, WNOHANG) == pid;
            },
            180))
            << "no window of the model viewer";
        ASSERT_NE(window, 0u) << "the model viewer ended: " << errorOutput();
        ASSERT_TRUE(waitFor(
            [&] {
                const std::set<std::string> found = logs();
                if (!found.empty()) logPath = *found.begin();
                return !logPath.empty();
            },
            60));
        ASSERT_TRUE(waitForLog("model '", 180)) << log();
        const std::string geometry =
            run(screen.shellPrefix() + "xdotool getwindowgeometry --shell " + std::to_string(window));
        windowX = std::atoi(geometry.substr(geometry.find("X=") + 2).c_str());
        windowY = std::atoi(geometry.substr(geometry.find("Y=") + 2).c_str());
        const std::string l = log();
        const std::size_t at = l.find("view area ");
        ASSERT_NE(at, std::string::npos) << l;
        std::sscanf(l.c_str() + at, "view area %d,%d %dx%d", &viewX, &viewY, &viewW, &viewH);
        ASSERT_GT(viewW, 0);
        // The camera as the viewer places it at the start.
        camera.SetScreenSize(std::uint32_t(viewW), std::uint32_t(viewH));
        camera.SetViewportPreset(0, 0.62831853f, 1.852f, 23150.0f, std::uint32_t(viewW), std::uint32_t(viewH),
                                 0, 0);
        camera.SetViewPreset(0, false);
        camera.SetView(dx::Vector3(100, 25, 0), dx::Vector3(0, 1, 0), dx::Vector3(0, 1, 0));
    }
    std::set<std::string> logs() const {
        std::set<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(mainFolder + "logs/editors/", ec))
            if (e.path().filename().string().rfind("Mvol", 0) == 0) out.insert(e.path().string());
        return out;
    }
    std::string log() const { return testsupport::readWholeFile(logPath); }
    bool waitForLog(const std::string& text, double seconds, std::size_t from = 0) const {
        return waitFor([&] { return log().find(text, from) != std::string::npos; }, seconds);
    }
    void key(const char* name) {
        run(screen.shellPrefix() + "xdotool key --window " + std::to_string(window) + " " + name);
        sleepMs(250);
    }
    // The hover line the program logs when the mouse comes over the point.
    std::string hoverAt(const dx::Vector3& point, int waitTries = 150) {
        int x = 0, y = 0;
        screenOf(point, x, y);
        const std::size_t before = log().size();
        // Off the model first, so that coming back gives a fresh hover line.
        run(screen.shellPrefix() + "xdotool mousemove " + std::to_string(windowX + viewX + 5) + " " +
            std::to_string(windowY + viewY + viewH - 5));
        sleepMs(100);
        run(screen.shellPrefix() + "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
        waitForLog("hover: ", waitTries, before);
        const std::string l = log();
        const std::size_t at = l.find("hover: ", before);
        if (at == std::string::npos) return {};
        return l.substr(at + 7, l.find('\n', at) - at - 7);
    }
    // The screen as a picture, taken into the test's scratch folder and then copied whole to
    // screenshots/<test name>/, where another run of the test may be writing its own at the same time.
    std::string shot(const std::string& name) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string test = std::string(info->test_suite_name()) + "." + info->name();
        std::replace(test.begin(), test.end(), '/', '.');
        const std::string folder = kMain + "../screenshots/" + test + "/";
        fs::create_directories(folder);
        sleepMs(200);
        // Until the first frame is up (its shaders compile at the first draw) the screen is one colour.
        const std::string path = testsupport::scratchFolder() + name + ".png";
        // Under the sanitizers on a loaded machine the first draw may take minutes.
        EXPECT_TRUE(waitFor(
            [&] {
                run(screen.shellPrefix() + "import -window root '" + path + "' 2>/dev/null");
                std::error_code ec;
                return fs::file_size(path, ec) > 4096 && !ec;
            },
            300))
            << "the viewer drew nothing for " << name;
        const std::string partial = folder + name + ".png.part" + std::to_string(getpid());
        std::error_code ec;
        fs::copy_file(path, partial, fs::copy_options::overwrite_existing, ec);
        if (!ec) fs::rename(partial, folder + name + ".png", ec);
        return path;
    }
    // Screen pixel (RGB) of a screenshot.
    static std::uint32_t pixel(const plat::dx::Image& image, int x, int y) {
        const auto& bytes = image.levels[0].bytes;
        const std::size_t i = (std::size_t(y) * image.width + std::size_t(x)) * 4;
        return std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
    }
    static int colourGap(std::uint32_t a, std::uint32_t b) {
        int gap = 0;
        for (int shift : {0, 8, 16})
            gap = std::max(gap, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
        return gap;
    }
    // Where a model point lies on the screen.
    // The first of the points that lies inside the view, else the fallback.
    dx::Vector3 inView(const std::vector<std::pair<float, dx::Vector3>>& points,
                       const dx::Vector3& fallback) const {
        for (const auto& [score, point] : points) {
            int x = 0, y = 0;
            screenOf(point, x, y);
            if (x > windowX + viewX + 2 && x < windowX + viewX + viewW - 2 && y > windowY + viewY + 2 &&
                y < windowY + viewY + viewH - 2)
                return point;
        }
        return fallback;
    }
    void screenOf(const dx::Vector3& point, int& x, int& y) const {
        const dx::Vector3 ndc = dx::Vec3TransformCoord(point, camera.viewProj);
        x = windowX + viewX + int((ndc.x + 1.0f) * 0.5f * float(viewW));
        y = windowY + viewY + int((1.0f - ndc.y) * 0.5f * float(viewH));
    }
    // The exit under the sanitizers' leak check takes seconds of its own on a loaded machine.
    int closeAndWait() {
        closeWindow(screen, window);
        int status = -1;
        if (!waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 120)) return -2;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The end of the viewer's error output.
    std::string errorOutput() const {
        const std::string text = testsupport::readWholeFile(errorPath);
        return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
    }
    testsupport::PrivateDisplay screen{"1024x768x24"};
    pid_t pid = -1;
    std::string mainFolder, errorPath;
    unsigned long window = 0;
    int windowX = 0, windowY = 0, viewX = 0, viewY = 0, viewW = 0, viewH = 0;
    std::string logPath;
    cGameCamera camera;
};

} // namespace

TEST(MarvolineModels, AtLeastTwoShipModelsAreGenerated) {
    // The cases above skip models that are not ships; two of them at least are.
    int ships = 0;
    for (const std::string& stem : modelStems()) {
        ships += aimPointsOf(kMain + "models/units/models/" + stem + "_l1.x").room ? 1 : 0;
        if (ships == 2) break;
    }
    EXPECT_EQ(ships, 2);
}

TEST_P(MarvolineProgram, ShowsTheShipModelsFramesAndNamesThem) {
    const std::string stem = GetParam();
    // Ship models have rooms; the engine's own test models without them are not ships.
    const AimPoints aims = aimPointsOf(kMain + "models/units/models/" + stem + "_l1.x");
    if (!aims.room) GTEST_SKIP() << stem << " is not a ship model";
    ASSERT_NO_FATAL_FAILURE(start(kMain + "models/units/models/" + stem + "_l1.x"));
    // The view shows the background it was given (scaled by the sun's light, high at the start), and the
    // model as it looks stands out from it (the hull in front of a room), textured, not black.
    plat::dx::Image visual;
    ASSERT_TRUE(plat::dx::loadImageFile(shot(stem + "_visual"), visual));
    int mx = 0, my = 0;
    screenOf(aims.roomPoint, mx, my);
    const std::uint32_t background =
        pixel(visual, windowX + viewX + viewW - 20, windowY + viewY + viewH - 20);
    EXPECT_LE(colourGap(background, kBackColour & 0xffffffu), 40) << std::hex << background;
    EXPECT_GT(colourGap(pixel(visual, mx, my), background), 40) << "the model was not drawn";
    // Hulls may be painted black, but their decks and boot-toppings are not: a model drawn without its
    // textures is a silhouette with hardly a bright pixel.
    int bright = 0;
    for (int y = windowY + viewY; y < windowY + viewY + viewH; y += 2)
        for (int x = windowX + viewX; x < windowX + viewX + viewW; x += 2) {
            const std::uint32_t p = pixel(visual, x, y);
            bright += colourGap(p, background) > 40 && colourGap(p, 0) > 80 ? 1 : 0;
        }
    EXPECT_GT(bright, 500) << "a black silhouette: the textures were not found";

    key("F3");
    const std::string room = hoverAt(aims.roomPoint);
    EXPECT_TRUE(isRoomText(room)) << "rooms view: '" << room << "'";
    shot(stem + "_rooms");
    key("F4");
    // A ship without armour has no plate to name.
    if (aims.plate) {
        const std::string plate = hoverAt(inView(aims.plates, aims.platePoint));
        EXPECT_TRUE(isPlateText(plate)) << "armour view: '" << plate << "'";
    }
    shot(stem + "_armor");
    key("F5");
    shot(stem + "_objects");
    key("F2");
    key("F6");
    shot(stem + "_wireframe");
    key("F6");
    EXPECT_EQ(closeAndWait(), 0) << errorOutput();
}

INSTANTIATE_TEST_SUITE_P(Generated, MarvolineProgram, ::testing::ValuesIn(modelStems()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return testsupport::caseName(info.param);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MarvolineProgram);
