// The game's start: command line, the application object and its run loop.
#pragma once

// True when a token of the command line is "video" (any case): the video modes are chosen anew.
bool commandLineAsksForVideo(int argc, char** argv);

int tessarinMain(int argc, char** argv);
