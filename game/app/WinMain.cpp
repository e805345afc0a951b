// The game's start: the command line, the application object and its run loop.
#include "game/app/WinMain.h"

#include "common/core/CD3DSettings.h"
#include "game/app/cAppGame.h"
#include "platform/base/Paths.h"
#include "platform/window/Window.h"

#include <cstdio>
#include <string_view>

bool commandLineAsksForVideo(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // Tokens are split at blanks and slashes, as "/video" or "-video /x" would be written.
        std::string_view arg(argv[i]);
        std::size_t start = 0;
        while (start <= arg.size()) {
            std::size_t end = arg.find_first_of(" /", start);
            if (end == std::string_view::npos) end = arg.size();
            std::string_view token = arg.substr(start, end - start);
            while (!token.empty() && token.front() == '-')
                token.remove_prefix(1);
            if (plat::compareNoCase(token, "video") == 0) return true;
            start = end + 1;
        }
    }
    return false;
}

std::string commandLineScenario(int argc, char** argv) {
    std::string name;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg.rfind("scenario=", 0) == 0) name = std::string(arg.substr(9));
    }
    return name;
}

int tessarinMain(int argc, char** argv) {
    chooseBestModes = commandLineAsksForVideo(argc, argv) ? 1 : 0;
    if (!plat::window::initVideo()) {
        std::fprintf(stderr, "Tessarin needs a display to show its window: %s\n",
                     plat::window::videoInitError());
        return 2;
    }
    cAppGame app;
    app.startScenario = commandLineScenario(argc, argv);
    // A frame that could not be created has told why; the run loop is not entered.
    if (plat::FAILED(app.Create())) return app.exitCode ? app.exitCode : 1;
    return app.Run();
}
