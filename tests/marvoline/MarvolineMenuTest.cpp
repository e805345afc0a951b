// The model viewer's menu used with the mouse on the virtual display: File > Exit ends the viewer
// cleanly, after the frame that drew the menu.
#include "tests/editors/ViewerProgram.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace viewerprogram;

// Viewer supplies start, waitForLog, locate, run, the window position and waitForExit.
class MarvolineMenu : public ::testing::Test, public Viewer {};

} // namespace

TEST_F(MarvolineMenu, FileExitFromTheMenuEndsTheViewer) {
    // xdotool moves the real pointer here, so the test runs only when TESSARIN_REAL_POINTER is
    // set.
    if (!std::getenv("TESSARIN_REAL_POINTER"))
        GTEST_SKIP() << "drives the real pointer: run by its own entry";
    const std::string config = testsupport::makeScratchSubfolder("menuconfig");
    ASSERT_NO_FATAL_FAILURE(
        start(TESSARIN_MARVOLINE, {kMain + "models/units/models/testhull_l1.x"}, config, "Mvol"));
    ASSERT_TRUE(waitForLog("model '", 900)) << log();
    locate();
    // Reads the last "menu <name> at x,y wxh" line of the log; if there is no such line it returns
    // zeros, and the click then goes to the window's corner.
    auto rectOf = [&](const std::string& name) {
        const std::string l = log(), key = "menu " + name + " at ";
        const std::size_t at = l.rfind(key);
        int x = 0, y = 0, w = 0, h = 0;
        if (at != std::string::npos) std::sscanf(l.c_str() + at + key.size(), "%d,%d %dx%d", &x, &y, &w, &h);
        return std::array<int, 4>{x, y, w, h};
    };
    ASSERT_TRUE(waitForLog("menu File at ", 1800));
    const auto file = rectOf("File");
    // The log length before the click, so only an Exit line written after the menu opens counts.
    const std::size_t mark = log().size();
    run("xdotool mousemove " + std::to_string(windowX + file[0] + file[2] / 2) + " " +
        std::to_string(windowY + file[1] + file[3] / 2) + " click 1");
    ASSERT_TRUE(waitForLog("menu Exit at ", 1800, mark)) << log().substr(mark);
    const auto exit = rectOf("Exit");
    // The click lands 10 px in from Exit's left edge, at half its height.
    run("xdotool mousemove " + std::to_string(windowX + exit[0] + 10) + " " +
        std::to_string(windowY + exit[1] + exit[3] / 2) + " click 1");
    EXPECT_EQ(waitForExit(1800), 0) << errorOutput();
}
