// Start-up of the game program; grows with the application frame.
#include "game/app/WinMain.h"

#include <cstdio>

int tessarinMain(int argc, char** argv) {
    std::printf("Tessarin: the application frame is not built yet\n");
    return 0;
}
