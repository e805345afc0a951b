// The model viewer's own global values: its settings and the view switches of the drawing code.
// The shared objects it uses (camera, effects, render-state cache, libraries, environment, log and
// folders) are still defined beside their classes and join this unit, in the game's order, once the
// libraries only declare them.
#include <cstdint>

#include "editors/view/cEditDXview.h"
#include "editors/view/viewerSettings.h"

// Values before the first read; a first start stores the defaults instead.
std::uint32_t viewerBackColor = 0;
std::int32_t viewerLastSelect = 0;
char viewerLastDir[kViewerLastDirSize] = {};

std::uint8_t unitStateView = 0;
std::uint8_t stateViewModes[4] = {};
std::uint8_t wireframeView = 0;
std::uint8_t currentRenderState = 0;
std::uint8_t viewerShadowsOn = 0;
