// The unit viewer as a user meets it: the real program started in the main folder on the virtual display
// and driven with the mouse and keyboard: every ship type of the data set chosen in turn, the unit-state
// views switched, the names of a mount and a room read from under the mouse, the engines and the rudder
// ordered on the sea, the language switched, screenshots of each, the window closed as a window manager
// closes it (exit code 0), and the choices found again at the next start.
#include "common/core/cSysFiles.h"
#include "common/ships/libWeapons.h"
#include "platform/base/CodePage.h"
#include "platform/settings/SettingsStore.h"
#include "tests/editors/ViewerProgram.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kMain = TESSARIN_MAIN_DIR;
const char* const kKey = "Software\\Quillmere\\Tessarin_1\\editors\\Ostrevan";

using namespace viewerprogram;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

class OstrevanProgram : public ::testing::Test, public Viewer {
  protected:
    static void SetUpTestSuite() { config = testsupport::makeScratchSubfolder("ostrevanconfig"); }

    void start() {
        ASSERT_NO_FATAL_FAILURE(Viewer::start(TESSARIN_OSTREVAN, {}, config, "Ovan"));
        ASSERT_TRUE(waitForLog("ship '", 6000, 0)) << log();
        // A smaller window keeps the software renderer's frames short.
        const std::size_t mark = log().size();
        run("xdotool windowsize " + std::to_string(window) + " 1100 720");
        ASSERT_TRUE(waitForLog("view area", 1800, mark));
        ASSERT_TRUE(waitForLog("control 1037 at", 1800, mark));
        ASSERT_TRUE(waitForLog("list entries from", 1800, 0));
        sleepMs(500);
        locate();
    }
    // The text of the first log line after the mark that holds the text, from the text on.
    std::string lineAfter(const std::string& text, std::size_t from) const {
        const std::string l = log();
        const std::size_t at = l.find(text, from);
        if (at == std::string::npos) return {};
        return l.substr(at, l.find('\n', at) - at);
    }
    // Where a control was drawn last.
    Rect control(int id) const {
        const std::string l = log();
        const std::string key = "control " + std::to_string(id) + " at ";
        const std::size_t at = l.rfind(key);
        Rect r;
        if (at != std::string::npos)
            std::sscanf(l.c_str() + at + key.size(), "%d,%d %dx%d", &r.x, &r.y, &r.w, &r.h);
        return r;
    }
    Rect viewArea() const {
        const std::string l = log();
        const std::size_t at = l.rfind("view area ");
        Rect r;
        if (at != std::string::npos)
            std::sscanf(l.c_str() + at, "view area %d,%d %dx%d", &r.x, &r.y, &r.w, &r.h);
        return r;
    }
    void clickAt(int x, int y) {
        run("xdotool mousemove " + std::to_string(windowX + x) + " " + std::to_string(windowY + y) +
            " click 1");
    }
    // Clicks a check box, radio button or button and waits until the viewer has handled it.
    void click(int id) {
        const Rect r = control(id);
        ASSERT_GT(r.w, 0) << "no control " << id;
        const std::size_t mark = log().size();
        clickAt(r.x + 8, r.y + r.h / 2);
        ASSERT_TRUE(waitForLog("control " + std::to_string(id) + " used", 600, mark)) << "control " << id;
    }
    // Chooses a list entry as a user does: a click on it, then Enter; waits for the ship to be built.
    std::string choose(int entry) {
        const std::string l = log();
        const std::size_t at = l.rfind("list entries from ");
        int top = 0;
        float step = 0;
        std::sscanf(l.c_str() + at, "list entries from %d every %f", &top, &step);
        const Rect list = control(1037);
        std::size_t mark = log().size();
        clickAt(list.x + 30, top + int((float(entry) + 0.5f) * step));
        EXPECT_TRUE(waitForLog("list entry " + std::to_string(entry) + " chosen", 600, mark)) << entry;
        mark = log().size();
        run("xdotool key --window " + std::to_string(window) + " Return");
        EXPECT_TRUE(waitForLog("ship '", 6000, mark)) << entry;
        const std::string line = lineAfter("ship '", mark);
        return line.substr(6, line.find('\'', 6) - 6);
    }
    // Moves the mouse across the middle of the view until a hover line the test accepts shows.
    std::string sweepForHover(const std::function<bool(const std::string&)>& accept) {
        const Rect v = viewArea();
        for (int row = 0; row < 9; ++row)
            for (int column = 1; column < 16; ++column) {
                const int y = v.y + v.h / 2 + (row % 2 ? 1 : -1) * ((row + 1) / 2) * v.h / 24;
                const int x = v.x + column * v.w / 16;
                const std::size_t mark = log().size();
                run("xdotool mousemove " + std::to_string(windowX + x) + " " + std::to_string(windowY + y));
                if (!waitForLog("hover: ", 30, mark)) continue;
                const std::string line = lineAfter("hover: ", mark).substr(7);
                if (accept(line)) return line;
            }
        return {};
    }
    // Window pictures: the screenshots of this test show the viewer alone.
    std::string shot(const std::string& name) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string folder =
            kMain + "../screenshots/" + info->test_suite_name() + "." + info->name() + "/";
        fs::create_directories(folder);
        sleepMs(300);
        const std::string path = folder + name + ".png";
        run("import -window " + std::to_string(window) + " '" + path + "' 2>/dev/null");
        return path;
    }

    static std::string config;
};

std::string OstrevanProgram::config;

} // namespace

TEST_F(OstrevanProgram, EveryShipTypeIsShownDrivenAndNamedAndTheChoicesAreKept) {
    if (!getenv("TESSARIN_REAL_POINTER"))
        GTEST_SKIP() << "drives the real pointer and keyboard: run by its own entry";
    ASSERT_NO_FATAL_FAILURE(start());
    int types = 0;
    for (const auto& e : fs::directory_iterator(kMain + "data/"))
        types += e.path().extension() == ".dtx" ? 1 : 0;
    ASSERT_GE(types, 2);
    // Every entry of the list in turn: each builds its own type.
    std::map<std::string, int> entryOf;
    for (int entry = 0; entry < types; ++entry) {
        const std::string type = choose(entry);
        SCOPED_TRACE(type);
        ASSERT_FALSE(type.empty());
        EXPECT_EQ(entryOf.count(type), 0u);
        entryOf[type] = entry;
        shot(type);
    }
    EXPECT_EQ(int(entryOf.size()), types);
    EXPECT_EQ(log().find("could not be loaded"), std::string::npos);

    // The colour box lists a type's own paint schemes, in English, wide enough for the longest.
    ASSERT_EQ(entryOf.count("Novik"), 1u);
    std::size_t mark = log().size();
    ASSERT_EQ(choose(entryOf["Novik"]), "Novik");
    EXPECT_EQ(lineAfter("colour schemes: ", mark), "colour schemes: White with yellow funnels, Olive war paint");
    sleepMs(1500);
    EXPECT_GT(control(1068).w, 170) << "the box shows its longest name whole";
    shot("Novik_colour_box");

    // A destroyer in its unit-state views, with the names of a mount and of a room under the mouse.
    ASSERT_EQ(entryOf.count("Buyny"), 1u);
    ASSERT_EQ(choose(entryOf["Buyny"]), "Buyny");
    libWeapons catalogue;
    ASSERT_TRUE(catalogue.LoadData(kMain + "data/"));
    std::set<std::string> weaponNames;
    for (const auto& [id, w] : catalogue.weapons)
        for (const std::string& n : w.names)
            weaponNames.insert(plat::cp1251ToUtf8(n));
    click(1073);
    const std::string mount = sweepForHover([&](const std::string& t) {
        return std::any_of(weaponNames.begin(), weaponNames.end(),
                           [&](const std::string& n) { return t.rfind(n, 0) == 0; });
    });
    EXPECT_FALSE(mount.empty()) << "no mount named under the mouse";
    shot("Buyny_weapons");
    click(1071);
    // "<compartment> No. <n>|Volume, cu. m: <v>"
    const std::string room = sweepForHover([](const std::string& t) {
        return t.find(" No. ") != std::string::npos && t.find("|Volume") != std::string::npos;
    });
    EXPECT_FALSE(room.empty()) << "no room named under the mouse";
    shot("Buyny_rooms");
    click(1064);
    shot("Buyny_armour");
    click(1063);
    shot("Buyny_devices");
    click(1062);
    shot("Buyny_visual");

    // Under way on the sea, then a turn to port.
    click(1075);
    click(1006);
    sleepMs(25000);
    mark = log().size();
    click(1008);
    const std::string order = lineAfter("order port:", mark);
    float x = 0, z = 0, heading = 0, knots = 0;
    ASSERT_EQ(std::sscanf(order.c_str(), "order port: ship at %f, %f heading %f speed %f kn", &x, &z,
                          &heading, &knots),
              4)
        << order;
    EXPECT_GT(knots, 3.0f);
    EXPECT_GT(std::hypot(x, z), 10.0f);
    shot("Buyny_under_way");
    sleepMs(15000);
    shot("Buyny_turning");

    // The language: the box's second entry is English, the first Russian.
    const Rect language = control(1013);
    mark = log().size();
    clickAt(language.x + language.w / 2, language.y + language.h / 2);
    sleepMs(1500);
    clickAt(language.x + 10, language.y + language.h + language.h / 2 + 2);
    ASSERT_TRUE(waitForLog("language RU", 1800, mark));
    // The engine group's caption changes its width with the language: drawn in Russian, then shown.
    EXPECT_TRUE(waitForLog("control 1011 at", 1800, mark));
    sleepMs(1500);
    shot("Buyny_russian");
    // The ship was not built again: she is still under way on the course she was given.
    EXPECT_EQ(log().find("ship 'Buyny' loaded", mark), std::string::npos) << "the language stopped the ship";
    const std::size_t steady = log().size();
    click(1009);
    ASSERT_EQ(std::sscanf(lineAfter("order steady:", steady).c_str(),
                          "order steady: ship at %f, %f heading %f speed %f kn", &x, &z, &heading, &knots),
              4)
        << lineAfter("order steady:", steady);
    EXPECT_GT(knots, 3.0f) << "the engines go on after the language switch";
    EXPECT_EQ(closeAndWait(), 0) << errorOutput();

    // The next start shows the last choice, in Russian.
    plat::settings::SettingsStore settings(config + "Quillmere/settings.cfg");
    ASSERT_TRUE(settings.Open());
    EXPECT_EQ(settings.GetString(kKey, "UI language"), "RU");
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_NE(lineAfter("ship '", 0).find("'Buyny'"), std::string::npos) << log();
    // Her own two schemes in Russian in the colour box, and nothing else in it after the start.
    const std::size_t schemes = log().rfind("colour schemes: ");
    ASSERT_NE(schemes, std::string::npos) << log();
    EXPECT_EQ(lineAfter("colour schemes: ", schemes), "colour schemes: Чёрный, Оливковый");
    shot("second_start");
    EXPECT_EQ(closeAndWait(), 0) << errorOutput();
}
