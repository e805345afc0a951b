// The global objects of a program, all defined here in one fixed order. C++ orders the construction of
// globals only within one translation unit, so every object of the battle state and the shared
// libraries is a row of this file: built top to bottom before main runs, torn down bottom to top after
// it returns, whatever order the linker puts the libraries in.
//
// Where this unit lives: the rows span every library from the core services up to the user interface,
// and a library may only see what lies below it, so the unit belongs to the programs, not to a library.
// The libraries only declare their objects (extern, beside their classes). Each program compiles this one
// file as an object library of its own (tessarin_program_globals in cmake/Tessarin.cmake), which it links
// directly so no row is ever left out of a link, choosing the rows it has by two switches:
//   TESSARIN_ROWS_SHIPS        the ships, the gunnery, the sound and the battle (the game, the unit viewer);
//   TESSARIN_ROWS_HAND_WEAPON  the hand weapon of the game's interface (the game).
// With neither, the rows of the engine and the sea that the model viewer draws with are left.
//
// Adding an object: put one TESSARIN_GLOBAL row (TESSARIN_GLOBAL_ARRAY for the sides and the ships) at
// its numbered place below, under the switch of the programs that have its library (the numbers are the
// fixed order), remove its definition from beside its class, and add its label at the same place in the
// order test (tests/app/GlobalObjectsTest.cpp). A teardown may only use rows above its own: those are still
// alive; rows below it are already gone.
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
#if TESSARIN_ROWS_SHIPS
#include "common/engine/libCrew.h"
#include "common/gunnery/cShellsArray.h"
#include "common/gunnery/gameCollisionList.h"
#include "common/sea/cEmtSystem.h"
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
#endif
#if TESSARIN_ROWS_HAND_WEAPON
#include "game/ui/gameHandWeapon.h"
#endif

TESSARIN_GLOBAL("shadow map", cShadowMap, shadowMap);                  // 1
TESSARIN_GLOBAL("game camera", cGameCamera, gameCamera);               // 2
TESSARIN_GLOBAL("effect simple.hlsl", cEffect, effSimple);             // 3
TESSARIN_GLOBAL("effect textured.hlsl", cEffect, effTextured);         // 4
TESSARIN_GLOBAL("effect normalmap.hlsl", cEffect, effNormalMap);       // 5
TESSARIN_GLOBAL("effect shadow.hlsl", cEffect, effShadow);             // 6
TESSARIN_GLOBAL(".x entity list", cXFileEntityLib, xFileEntityLib);    // 7
TESSARIN_GLOBAL("material library", libMeshMaterial, meshMaterialLib); // 8
TESSARIN_GLOBAL("render-state cache", cRenderStates, renderStates);    // 9
// The viewers' one billboard system is system 0, which the emitters feed; 1 and 2 stay empty there. The
// model viewer's view code serves both tools, so it has the billboards and the sea too, never made.
TESSARIN_GLOBAL("billboard system 0", cBbdSystem, bbdParticles, (0));  // 10
TESSARIN_GLOBAL("billboard system 1", cBbdSystem, bbdFoam, (1));       // 11
TESSARIN_GLOBAL("billboard system 2", cBbdSystem, bbdMarkers, (2));    // 12
TESSARIN_GLOBAL("billboard effect", cEffectBbds, effParticles);        // 13
TESSARIN_GLOBAL("display enumeration", CD3DDeviceList, d3dDeviceList); // 14
#if TESSARIN_ROWS_HAND_WEAPON
TESSARIN_GLOBAL("hand-weapon state", gameHandWeapon, handWeapon); // 15
#endif
#if TESSARIN_ROWS_SHIPS
TESSARIN_GLOBAL("emitter table", cEmtSystem, emtSystem); // 16
#endif
TESSARIN_GLOBAL("log and folders", cSysFiles, sysFiles); // 17
#if TESSARIN_ROWS_SHIPS
TESSARIN_GLOBAL("battle message log", cGameHistory, gameHistory);      // 18
TESSARIN_GLOBAL_ARRAY("sides", gameSide, gameSides, gameSide::kSides); // 19
TESSARIN_GLOBAL("collision list", gameCollisionList, collisionList);   // 20
#endif
TESSARIN_GLOBAL("sea", cSeaPlane, seaPlane);              // 21
TESSARIN_GLOBAL("sea effect 1", cEffectSea, effSea);      // 22
TESSARIN_GLOBAL("sea effect 2", cEffectSea, effSea2);     // 23
TESSARIN_GLOBAL("UI text table", uiTextTable, textTable); // 24
#if TESSARIN_ROWS_SHIPS
TESSARIN_GLOBAL("shells array", cShellsArray, ShellSys);                // 25
TESSARIN_GLOBAL("sky", cSkyPlane, skyPlane);                            // 26
TESSARIN_GLOBAL("sky effect", cEffectSky, effSky);                      // 27
TESSARIN_GLOBAL_ARRAY("ships", cGameOneUnitData, gameUnits, kMaxUnits); // 28
#endif
TESSARIN_GLOBAL("environment", cGameEnvironment, gameEnvironment); // 29
#if TESSARIN_ROWS_SHIPS
TESSARIN_GLOBAL("scenario", cGameScenario, gameScenario); // 30
TESSARIN_GLOBAL("sound service", dx_sound, gameSound);    // 31
TESSARIN_GLOBAL("crew figure library", libCrew, crewLib); // 32
#endif
TESSARIN_GLOBAL("buffer pools", cDynBufferPool, dynBufferPool);  // 33
TESSARIN_GLOBAL("system-mesh library", cSysMeshLib, sysMeshLib); // 34
TESSARIN_GLOBAL("texture library", libTex, texLib);              // 35
#if TESSARIN_ROWS_SHIPS
TESSARIN_GLOBAL("device catalogue", libDevice, deviceLib);                // 36
TESSARIN_GLOBAL("ship technical-data library", libUnitTech, unitTechLib); // 37
TESSARIN_GLOBAL("weapons catalogue", libWeapons, weaponLib);              // 38
TESSARIN_GLOBAL("ship drawing state", unitDrawState, unitDraw);           // 39
#endif
