// The unit viewer, like the model viewer, says that no display can be reached and ends with an error,
// whether none is set or the one named has no server; it neither runs unseen nor writes its settings.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/wait.h>

TEST(OstrevanDisplay, WithoutAReachableDisplaySaysSoAndFails) {
    const std::string config = testsupport::makeScratchSubfolder("nodisplay-config");
    const std::string unreachable = testsupport::unreachableDisplay();
    for (const std::string& display : {std::string(), unreachable}) {
        SCOPED_TRACE("DISPLAY=" + display);
        const std::string command = "cd '" TESSARIN_MAIN_DIR "' && env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " +
                                    (display.empty() ? std::string("-u DISPLAY") : "DISPLAY=" + display) +
                                    " XDG_CONFIG_HOME='" + config + "' timeout 120 '" TESSARIN_OSTREVAN "' 2>&1";
        std::string output;
        const int status = testsupport::runCapturing(command, output);
        ASSERT_TRUE(WIFEXITED(status)) << output;
        EXPECT_NE(WEXITSTATUS(status), 0) << output;
        EXPECT_NE(WEXITSTATUS(status), 124) << "the viewer did not end: " << output;
        EXPECT_NE(output.find("ostrevan: no display"), std::string::npos) << output;
        if (!display.empty()) {
            EXPECT_NE(output.find(unreachable), std::string::npos) << output;
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(config)) << "settings were written without a display";
}
