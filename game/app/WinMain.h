// The game's start: command line, the application object and its run loop.
#pragma once

int tessarinMain(int argc, char** argv);
