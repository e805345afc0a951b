// The application's globals that the interface, the battle controls and the drawing read: time bases,
// battle modes, the player's side and the view switches. The application writes them; they sit here, below
// the application, so screens and panels can read them without knowing the application.
#pragma once
#include <cstdint>

// Seconds: the absolute time of this frame, the smoothed frame time, the game time of this frame
// (game speed x smoothed frame time, at most 16 s) and the game time since the program started or the
// last battle ended. The previous frame's absolute time is the frame's frameTimeBase.
extern float frameTimeNow;
extern float frameTimeSmoothed;
extern float battleStep;
extern float battleTime;

// Set once the device objects are released; the render then draws nothing until they are made again.
extern std::uint8_t deviceObjectsReleased;
// The next frame is saved as a screenshot (Ctrl+P).
extern std::uint8_t screenshotRequest;

// Battle modes: 0 ship orders and the ship control window, 1 squadron orders and the squadron command
// panel, 2 neither; the next click picks a target, or the squadron the focused ship joins.
extern std::uint8_t navigationMode;
extern std::uint8_t targetPickMode;
extern std::uint8_t squadJoinMode;
// The unit-state view, and which of its four sub-modes is on (exactly one while the view is on).
extern std::uint8_t unitStateView;
extern std::uint8_t stateViewModes[4];
// The player's side, -1 before a battle is built.
extern std::int8_t playerSide;

// View switches: wireframe fill (0 at start); hulls, mounts, device models and the sea drawn (1 at start).
extern std::uint8_t wireframeView;
extern std::uint8_t drawHulls;
extern std::uint8_t drawMounts;
extern std::uint8_t drawDevices;
extern std::uint8_t seaVisible;
// The pass being drawn: 0 main, 1 reflection, 2 refraction, 3 shadow map, 4 sea depth and wakes.
extern std::uint8_t renderPass;
