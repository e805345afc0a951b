// The game's start: command line, the application object and its run loop.
#pragma once
#include <string>

// True when a token of the command line is "video" (any case): the video modes are chosen anew.
bool commandLineAsksForVideo(int argc, char** argv);

// The scenario named by a token "scenario=NAME" (a file of the scenarios folder without ".scn"): leaving
// the splash loads it at once. Empty when there is none.
std::string commandLineScenario(int argc, char** argv);

int tessarinMain(int argc, char** argv);
