// The model viewer needs a display it can reach: with none set, or with one named that no server answers,
// it says so and ends with an error, instead of running unseen on SDL's offscreen driver.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>

TEST(MarvolineDisplay, WithoutAReachableDisplaySaysSoAndFails) {
    const std::string folder = testsupport::makeScratchSubfolder("nodisplay");
    const std::string model = std::string(TESSARIN_MAIN_DIR) + "models/units/models/testhull_l1.x";
    const std::string unreachable = testsupport::unreachableDisplay();
    for (const std::string& display : {std::string(), unreachable}) {
        SCOPED_TRACE("DISPLAY=" + display);
        const std::string command = "cd '" + folder + "' && env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " +
                                    (display.empty() ? "-u DISPLAY" : "DISPLAY=" + display) +
                                    " XDG_CONFIG_HOME='" + folder +
                                    "' timeout 120 '" TESSARIN_MARVOLINE "' '" + model + "' 2>&1";
        std::string output;
        const int status = testsupport::runCapturing(command, output);
        ASSERT_TRUE(WIFEXITED(status)) << output;
        EXPECT_NE(WEXITSTATUS(status), 0) << output;
        EXPECT_NE(WEXITSTATUS(status), 124) << "the viewer did not end: " << output;
        EXPECT_NE(output.find("no display"), std::string::npos) << output;
        if (!display.empty()) {
            EXPECT_NE(output.find(unreachable), std::string::npos) << output;
        }
    }
}
