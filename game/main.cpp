// The game program's entry point.
#include "game/app/WinMain.h"

int main(int argc, char** argv) { return tessarinMain(argc, argv); }
