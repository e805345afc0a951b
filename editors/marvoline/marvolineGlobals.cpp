// The model viewer's global objects, in the game's fixed order (see game/gameGlobals.cpp): the rows
// of the shared objects the viewer uses, then its own settings and the view switches of the drawing
// code. Built top to bottom before main runs, torn down bottom to top after it returns.
#include "common/core/CD3DDeviceList.h"
#include "common/core/cSysFiles.h"
#include "common/core/globalRows.h"
#include "common/core/uiTextTable.h"
#include "common/engine/CXFileEntity.h"
#include "common/engine/cDynBufferPool.h"
#include "common/engine/cEffect.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/cShadowMap.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/libMeshMaterial.h"
#include "common/engine/libTex.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cEffectBbds.h"
#include "common/sea/cGameEnvironment.h"
#include "common/sea/cSeaPlane.h"
#include "editors/view/cEditDXview.h"
#include "editors/view/viewerSettings.h"

#include <cstdint>

TESSARIN_GLOBAL("shadow map", cShadowMap, shadowMap);                  // 1
TESSARIN_GLOBAL("game camera", cGameCamera, gameCamera);               // 2
TESSARIN_GLOBAL("effect simple.hlsl", cEffect, effSimple);             // 3
TESSARIN_GLOBAL("effect textured.hlsl", cEffect, effTextured);         // 4
TESSARIN_GLOBAL("effect normalmap.hlsl", cEffect, effNormalMap);       // 5
TESSARIN_GLOBAL("effect shadow.hlsl", cEffect, effShadow);             // 6
TESSARIN_GLOBAL(".x entity list", cXFileEntityLib, xFileEntityLib);    // 7
TESSARIN_GLOBAL("material library", libMeshMaterial, meshMaterialLib); // 8
TESSARIN_GLOBAL("render-state cache", cRenderStates, renderStates);    // 9
// The view's code serves both tools: the unit viewer's billboards and sea are here too, never made.
TESSARIN_GLOBAL("billboard system 0", cBbdSystem, bbdParticles, (0));  // 10
TESSARIN_GLOBAL("billboard system 1", cBbdSystem, bbdFoam, (1));       // 11
TESSARIN_GLOBAL("billboard system 2", cBbdSystem, bbdMarkers, (2));    // 12
TESSARIN_GLOBAL("billboard effect", cEffectBbds, effParticles);        // 13
TESSARIN_GLOBAL("display enumeration", CD3DDeviceList, d3dDeviceList); // 14
TESSARIN_GLOBAL("log and folders", cSysFiles, sysFiles);               // 17
TESSARIN_GLOBAL("sea", cSeaPlane, seaPlane);                           // 21
TESSARIN_GLOBAL("sea effect 1", cEffectSea, effSea);                   // 22
TESSARIN_GLOBAL("sea effect 2", cEffectSea, effSea2);                  // 23
TESSARIN_GLOBAL("UI text table", uiTextTable, textTable);              // 24
TESSARIN_GLOBAL("environment", cGameEnvironment, gameEnvironment);     // 29
TESSARIN_GLOBAL("buffer pools", cDynBufferPool, dynBufferPool);        // 33
TESSARIN_GLOBAL("system-mesh library", cSysMeshLib, sysMeshLib);       // 34
TESSARIN_GLOBAL("texture library", libTex, texLib);                    // 35

// Values before the first read; a first start stores the defaults instead.
std::uint32_t viewerBackColor = 0;
std::int32_t viewerLastSelect = 0;
char viewerLastDir[kViewerLastDirSize] = {};

std::uint8_t unitStateView = 0;
std::uint8_t stateViewModes[4] = {};
std::uint8_t wireframeView = 0;
std::uint8_t currentRenderState = 0;
std::uint8_t viewerShadowsOn = 0;
