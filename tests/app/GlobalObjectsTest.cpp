// The game's global objects: built in their fixed order before main, and torn down in the exact
// reverse after a whole run of the game, with no teardown reaching an object already gone (the guards
// poison each torn-down row, so AddressSanitizer reports any such touch).
#include "common/core/cSysFiles.h"
#include "common/core/globalRows.h"
#include "common/engine/CXFileEntity.h"
#include "common/engine/libCrew.h"
#include "common/engine/libMeshMaterial.h"
#include "game/app/cAppGame.h"
#include "platform/settings/SettingsStore.h"
#include "platform/window/MessageBox.h"
#include "common/core/userSettings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

// The rows that exist, in the order the game builds them.
const char* const kRowOrder[] = {
    "shadow map",
    "game camera",
    "effect simple.hlsl",
    "effect textured.hlsl",
    "effect normalmap.hlsl",
    "effect shadow.hlsl",
    ".x entity list",
    "material library",
    "render-state cache",
    "billboard system 0",
    "billboard system 1",
    "billboard system 2",
    "billboard effect",
    "display enumeration",
    "hand-weapon state",
    "emitter table",
    "log and folders",
    "battle message log",
    "sides",
    "collision list",
    "sea",
    "sea effect 1",
    "sea effect 2",
    "UI text table",
    "shells array",
    "sky",
    "sky effect",
    "ships",
    "environment",
    "scenario",
    "sound service",
    "crew figure library",
    "buffer pools",
    "system-mesh library",
    "texture library",
    "device catalogue",
    "ship technical-data library",
    "weapons catalogue",
    "ship drawing state",
};

std::string escapeForRegex(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// A whole run of the game in this process, leaving the libraries holding what a battle leaves in them
// (a material with a texture, a crew figure, an .x entity), then the program's normal exit.
void runGameThenExit() {
    if (!plat::window::initVideo()) std::_Exit(3);
    const std::string folder = testsupport::makeScratchSubfolder("globals-main");
    for (const char* sub : {"models", "data", "effects"})
        std::filesystem::create_directory_symlink(std::string(TESSARIN_MAIN_DIR) + sub, folder + sub);
    std::filesystem::current_path(folder);
    plat::settings::SettingsStore store(folder + "settings.cfg");
    store.Open();
    setSettingsStoreForTests(&store);
    plat::window::setMessageBoxHook([](const std::string&, const std::string&, plat::window::MessageBoxIcon,
                                       plat::window::MessageBoxButtons) { return plat::window::kAnswerOk; });
    {
        cAppGame app;
        if (plat::FAILED(app.Create())) std::_Exit(4);
        plat::gfx::Material9 colour{};
        colour.Diffuse = {1, 1, 1, 1};
        if (meshMaterialLib.Add(app.device, 1, colour, "green.tga", -1, 3) < 0) std::_Exit(5);
        if (crewLib.Add(app.device, 10, 1) < 0) std::_Exit(6);
        if (!xFileEntityLib.FindOrLoad(app.device, sysFiles.uiModelsFolder + "course.x")) std::_Exit(7);
        plat::window::Message close;
        close.kind = plat::window::MessageKind::Close;
        app.HandleWindowMessage(close);
        app.Run();
    }
    setSettingsStoreForTests(nullptr);
    plat::window::setMessageBoxHook(nullptr);
    traceGlobalTeardown(2);
    std::exit(0);
}

} // namespace

TEST(GlobalObjects, BuiltInTheirOrderAndTornDownInReverseAfterAWholeRun) {
    std::vector<std::string> built;
    for (int i = 0; i < globalRowsBuilt(); ++i)
        built.push_back(globalRowLabel(i));
    EXPECT_EQ(built, std::vector<std::string>(std::begin(kRowOrder), std::end(kRowOrder)));

    // The child writes one line per row as it is torn down; they must come exactly in reverse, with
    // nothing between them (a sanitizer report would stand there, and its exit code would differ).
    std::string expected;
    for (auto it = built.rbegin(); it != built.rend(); ++it)
        expected += "torn down: " + escapeForRegex(*it) + "\n";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runGameThenExit(), ::testing::ExitedWithCode(0), expected);
}
