// The unit viewer's global objects, in the game's fixed order (see game/gameGlobals.cpp): the rows of the
// shared objects the viewer uses, then its own settings and the view switches of the drawing code. Built
// top to bottom before main runs, torn down bottom to top after it returns.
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
#include "common/engine/libCrew.h"
#include "common/engine/libMeshMaterial.h"
#include "common/engine/libTex.h"
#include "common/gunnery/cShellsArray.h"
#include "common/gunnery/gameCollisionList.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cEffectBbds.h"
#include "common/sea/cEmtSystem.h"
#include "common/sea/cGameEnvironment.h"
#include "common/sea/cSeaPlane.h"
#include "common/sea/cSkyPlane.h"
#include "common/ships/cGameHistory.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameSide.h"
#include "common/ships/libDevice.h"
#include "common/ships/libUnitTech.h"
#include "common/ships/libWeapons.h"
#include "common/ships/unitDrawState.h"
#include "common/sound/dx_sound.h"
#include "editors/view/cEditDXview.h"
#include "editors/view/viewerSettings.h"

#include <cstdint>

// The number after each row is its place in the game's fixed order, and places keep the game's
// numbering even where this program has no object, so a row that is added or moved here must take
// the number the game gives it.
TESSARIN_GLOBAL("shadow map", cShadowMap, shadowMap);                  // 1
// The 3D view's Init fills the camera's viewport presets and first view, and sceneBegin reads its
// view and projection matrices every frame.
TESSARIN_GLOBAL("game camera", cGameCamera, gameCamera);               // 2
// The 3D view loads the simple, textured and normal-map effects from their files in Init; the
// shadow effect is created only when shadows are on at that moment.
TESSARIN_GLOBAL("effect simple.hlsl", cEffect, effSimple);             // 3
TESSARIN_GLOBAL("effect textured.hlsl", cEffect, effTextured);         // 4
TESSARIN_GLOBAL("effect normalmap.hlsl", cEffect, effNormalMap);       // 5
TESSARIN_GLOBAL("effect shadow.hlsl", cEffect, effShadow);             // 6
TESSARIN_GLOBAL(".x entity list", cXFileEntityLib, xFileEntityLib);    // 7
TESSARIN_GLOBAL("material library", libMeshMaterial, meshMaterialLib); // 8
TESSARIN_GLOBAL("render-state cache", cRenderStates, renderStates);    // 9
// The viewer's one billboard system is system 0, which the emitters feed; 1 and 2 stay empty.
TESSARIN_GLOBAL("billboard system 0", cBbdSystem, bbdParticles, (0));  // 10
// The 3D view only ever initialises, updates and draws system 0, so systems 1 and 2 stay as they
// were built.
TESSARIN_GLOBAL("billboard system 1", cBbdSystem, bbdFoam, (1));       // 11
TESSARIN_GLOBAL("billboard system 2", cBbdSystem, bbdMarkers, (2));    // 12
TESSARIN_GLOBAL("billboard effect", cEffectBbds, effParticles);        // 13
TESSARIN_GLOBAL("display enumeration", CD3DDeviceList, d3dDeviceList); // 14
// 15 the hand weapon: the viewer fires nothing.
TESSARIN_GLOBAL("emitter table", cEmtSystem, emtSystem);                  // 16
TESSARIN_GLOBAL("log and folders", cSysFiles, sysFiles);                  // 17
TESSARIN_GLOBAL("battle message log", cGameHistory, gameHistory);         // 18
// One object for each of the gameSide::kSides sides, built together with the rest before main.
TESSARIN_GLOBAL_ARRAY("sides", gameSide, gameSides, gameSide::kSides);    // 19
TESSARIN_GLOBAL("collision list", gameCollisionList, collisionList);      // 20
TESSARIN_GLOBAL("sea", cSeaPlane, seaPlane);                              // 21
TESSARIN_GLOBAL("sea effect 1", cEffectSea, effSea);                      // 22
TESSARIN_GLOBAL("sea effect 2", cEffectSea, effSea2);                     // 23
TESSARIN_GLOBAL("UI text table", uiTextTable, textTable);                 // 24
TESSARIN_GLOBAL("shells array", cShellsArray, ShellSys);                  // 25
TESSARIN_GLOBAL("sky", cSkyPlane, skyPlane);                              // 26
TESSARIN_GLOBAL("sky effect", cEffectSky, effSky);                        // 27
// kMaxUnits unit records, built before main like the single objects above.
TESSARIN_GLOBAL_ARRAY("ships", cGameOneUnitData, gameUnits, kMaxUnits);   // 28
TESSARIN_GLOBAL("environment", cGameEnvironment, gameEnvironment);        // 29
TESSARIN_GLOBAL("scenario", cGameScenario, gameScenario);                 // 30
TESSARIN_GLOBAL("sound service", dx_sound, gameSound);                    // 31
TESSARIN_GLOBAL("crew figure library", libCrew, crewLib);                 // 32
TESSARIN_GLOBAL("buffer pools", cDynBufferPool, dynBufferPool);           // 33
TESSARIN_GLOBAL("system-mesh library", cSysMeshLib, sysMeshLib);          // 34
TESSARIN_GLOBAL("texture library", libTex, texLib);                       // 35
TESSARIN_GLOBAL("device catalogue", libDevice, deviceLib);                // 36
TESSARIN_GLOBAL("ship technical-data library", libUnitTech, unitTechLib); // 37
TESSARIN_GLOBAL("weapons catalogue", libWeapons, weaponLib);              // 38
// The drawing state is the last row, so it is the first object torn down after main returns.
TESSARIN_GLOBAL("ship drawing state", unitDrawState, unitDraw);           // 39

// Values before the first read; a first start stores the defaults instead.
std::uint32_t viewerBackColor = 0;
// The last selection and the last folder start at zero; the folder buffer holds kViewerLastDirSize
// characters and begins zero-filled.
std::int32_t viewerLastSelect = 0;
char viewerLastDir[kViewerLastDirSize] = {};

// The drawing code's switches all start at zero; the 3D view's Init clears unitStateView and the
// four stateViewModes entries again once the device exists.
std::uint8_t unitStateView = 0;
std::uint8_t stateViewModes[4] = {};
std::uint8_t wireframeView = 0;
std::uint8_t currentRenderState = 0;
// The 3D view's Init reads this once: the shadow effect and shadow map are built only if it is
// non-zero at that moment.
std::uint8_t viewerShadowsOn = 0;
