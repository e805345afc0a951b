// The application's globals, with their start values.
#include "game/ui/appGlobals.h"

float frameTimeNow = 0.0f;
float frameTimeSmoothed = 0.0f;
float battleStep = 0.0f;
float battleTime = 0.0f;
std::uint8_t deviceObjectsReleased = 0;
std::uint8_t screenshotRequest = 0;
std::uint8_t navigationMode = 0;
std::uint8_t targetPickMode = 0;
std::uint8_t squadJoinMode = 0;
std::uint8_t unitStateView = 0;
// All four sub-modes start off, which matches the unit-state view being off at start.
std::uint8_t stateViewModes[4] = {};
// Every time base and mode above starts at zero.
std::int8_t playerSide = -1;
std::uint8_t wireframeView = 0;
std::uint8_t drawHulls = 1;
std::uint8_t drawMounts = 1;
std::uint8_t drawDevices = 1;
std::uint8_t seaVisible = 1;
std::uint8_t renderPass = 0;
