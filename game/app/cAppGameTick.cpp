// The battle tick: the frame time and its smoothing, the fade, the start of the loading thread, and one
// step of the whole battle with its six interval timers on real time.
#include "game/app/cAppGame.h"
#include "game/app/shipStateLog.h"

#include "common/core/cSysFiles.h"
#include "common/core/dxTimer.h"
#include "common/core/userSettings.h"
#include "game/ui/gameHandWeapon.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cShadowMap.h"
#include "common/engine/gameModelLod.h"
#include "common/gunnery/battleOrigin.h"
#include "common/gunnery/cShellsArray.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cEmtSystem.h"
#include "common/sea/cGameEnvironment.h"
#include "common/sea/cSeaPlane.h"
#include "common/sea/cSkyPlane.h"
#include "common/ships/cGameHistory.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameCalendar.h"
#include "common/ships/gameSide.h"
#include "common/sound/dx_sound.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>
#include <vector>

namespace dx = plat::dx;

namespace {

int battleSlots() {
    return std::clamp(unitCount, 0, kMaxUnits);
}

// Calls f for every active ship slot of the battle.
template <class F> void forEachActiveShip(F&& f) {
    for (int i = 0; i < battleSlots(); ++i)
        if (gameUnits[i].active) f(i, gameUnits[i]);
}

// Adds the wall time of its scope to a sum, when there is one.
class partTimer {
  public:
    explicit partTimer(double* sum) : sum(sum), start(sum ? plat::secondsSinceStart() : 0.0) {}
    ~partTimer() {
        if (sum) *sum += plat::secondsSinceStart() - start;
    }
    partTimer(const partTimer&) = delete;
    partTimer& operator=(const partTimer&) = delete;

  private:
    double* const sum;
    const double start;
};

} // namespace

HRESULT cAppGame::FrameMove() {
    measureFrameTime();
    runFade();
    finishLoadingHandOver();
    if (showSplash || showMainMenu || showScenarioList || showLibrary) return plat::S_OK;
    if (showLoading) {
        runLoadingStep();
        return plat::S_OK;
    }
    advanceGameTime();

    const float now = frameTimeNow;
    if (shortTimer->isDue(now)) onShortTimer();
    if (hudPageTimer->isDue(now)) onHudPageTimer();
    if (detectionTimer->isDue(now)) onDetectionTimer();
    if (contactsTimer->isDue(now)) onContactsTimer();
    if (originShiftTimer->isDue(now)) onOriginShiftTimer();
    if (weatherTimer->isDue(now)) onWeatherTimer();

    updateShipStates();
    updateHandWeapon();
    checkFocusedShip();
    updateShipEffects();
    updateShipMovement();
    {
        partTimer timer(stepTimes ? &stepTimes->physics : nullptr);
        CheckCollision(&rawStep);
    }
    updateShells();
    updateWind();
    updateCamera();
    fitShadowFrustum();
    updateSea();
    // The rudder gauge's disc turns with the rudder, in game time.
    updatePanels(battleStep);
    miniMap.Update(playerSide);
    updateSoundListener();
    updateSky();
    updateEmitters();
    updateBillboards();
    setViewTransform();
    updateMessageLog();
    return plat::S_OK;
}

void cAppGame::measureFrameTime() {
    frameTimeNow = dxTimer(kTimerAbsolute);
    float raw = frameTimeNow - frameTimeBase;
    // A clock that stood still or went back, or a time base that is not a number, never reaches the world.
    if (!std::isfinite(raw) || raw < 0.0f) raw = 0.0f;
    frameTimeSmoothed = frameTimeSmoothed == 0.0f ? raw : (3.0f * frameTimeSmoothed + raw) * 0.25f;
    if (!std::isfinite(frameTimeSmoothed)) frameTimeSmoothed = 0.0f;
    frameTimeBase = frameTimeNow;
    rawStep = gameSpeed * raw;
    gameSound.sfx_UpdateMus(frameTimeSmoothed);
}

void cAppGame::runFade() {
    const float dt = frameTimeSmoothed;
    switch (fadeState) {
    case 1: {
        float v = fadeValue + fadeRate * dt;
        if (v > 1.0f) {
            v = 1.0f;
            fadeState = 2;
        }
        fadeValue = v;
        fadeRect.SetAlpha(v);
        break;
    }
    case 2: {
        float v = fadeValue - fadeRate * dt;
        if (v < 0.0f) {
            v = 0.0f;
            fadeState = 0;
            fadeVisible = 0;
            // The battle in full view: what the program tests wait for before they picture it.
            if (battleReady) sysFiles.logInfo("cAppGame", "fade into the battle: done");
        }
        fadeValue = v;
        fadeRect.SetAlpha(v);
        break;
    }
    default:
        break;
    }
}

void cAppGame::runLoadingStep() {
    // Only the main thread moves the load on: a worker is started once per load, whatever it is doing.
    if (loadStage == loadState::idle)
        startScenarioLoading();
    else if (loadStage == loadState::loading)
        plat::sleepMilliseconds(1);
}

void cAppGame::advanceGameTime() {
    battleStep = std::min(kMaxBattleStep, gameSpeed * frameTimeSmoothed);
    if (!std::isfinite(battleStep) || battleStep < 0.0f) battleStep = 0.0f;
    if (battleStep > 0.0f) battleCalendar.advance(battleStep);
    battleTime += battleStep;
    logShipStates(battleTime, playerSide);
}

void cAppGame::onHudPageTimer() {
    buildStatsText();
    if (unitStateView) buildUnitInfoText();
}

void cAppGame::onDetectionTimer() {
    texMemFreeMB = device ? std::int32_t(device->GetAvailableTextureMem() / 1048576u) : 0;
    texMemUsedMB = texMemStartMB - texMemFreeMB;
    if (drawHulls) {
        partTimer timer(stepTimes ? &stepTimes->contacts : nullptr);
        forEachActiveShip([](int, cGameOneUnitData& ship) { ship.updateDetectionLevel(); });
    }
    if (!unitStateView) buildUnitInfoText();
}

void cAppGame::onContactsTimer() {
    double* const fireDirectionTime = stepTimes ? &stepTimes->fireDirection : nullptr;
    double* const contactsTime = stepTimes ? &stepTimes->contacts : nullptr;
    forEachActiveShip([&](int, cGameOneUnitData& ship) {
        if (ship.physics.isSinking) {
            // Anything sinking in the battle is watched at no more than normal speed.
            if (gameSpeed > 1.0f) gameSpeed = 1.0f;
            return;
        }
        unitGunneryFlags& g = ship.gunnery;
        if (g.centralFireAvailable) {
            partTimer timer(fireDirectionTime);
            ship.CheckTargetingCentralDirection();
        }
        if (ship.side != playerSide && !g.allWeaponsFree && (g.usableGuns || g.usableTubes || g.usableKind2))
            g.allWeaponsFree = 1;
        partTimer timer(contactsTime);
        ship.updateContacts();
    });
    for (gameSide& side : gameSides)
        side.updateSquads();
    checkBattleEnd();
}

void cAppGame::onOriginShiftTimer() {
    shiftOriginIfFar();
    gameEnvironment.UpdateSun(battleCalendar.universalTime());
}

void cAppGame::onWeatherTimer() {
    gameEnvironment.ChangeWindTarget();
}

void cAppGame::shiftOriginIfFar() {
    shiftBattleOrigin(battleSlots());
}

void cAppGame::checkBattleEnd() {
    // Before a battle is built, or after it has been torn down, there is nothing to end.
    if (!battleReady) return;
    int own = 0, enemy = 0;
    float nearestSq = FLT_MAX;
    bool paired = false;
    forEachActiveShip([&](int i, const cGameOneUnitData& a) {
        if (a.side != playerSide) {
            ++enemy;
            return;
        }
        ++own;
        forEachActiveShip([&](int j, const cGameOneUnitData& b) {
            if (j == i || b.side == playerSide) return;
            const float d = dx::Vec3LengthSq(a.position - b.position);
            if (d < nearestSq) nearestSq = d;
            paired = true;
        });
    });
    const float distance = paired ? (nearestSq > 0.0f ? std::sqrt(nearestSq) : 0.0f) : FLT_MAX;
    const float limit = 2.0f * gameEnvironment.visibilityDistance;
    if (own > 0 && enemy > 0 && distance <= limit) {
        if (distance < limit) battleOver = 0;
        return;
    }
    enemySideGone = enemy == 0;
    ownSideGone = own == 0;
    if (!battleOver) {
        // The battle pauses once; the player may start it again.
        battleOver = 1;
        gameSpeed = 0.0f;
    }
}

void cAppGame::updateShipStates() {
    if (battleTime < 0.5f || !(battleStep > 0.0f) || !drawHulls) return;
    const float step = battleStep;
    forEachActiveShip([&](int, cGameOneUnitData& ship) { ship.updateState(&step); });
}

void cAppGame::updateHandWeapon() {
    if (ArcadeMode) handWeapon.TickReload(&battleStep);
}

void cAppGame::checkFocusedShip() {
    if (focusedUnit < 0 || focusedUnit >= kMaxUnits || gameUnits[focusedUnit].active || !unitStateView)
        return;
    // The ship shown in the unit-state view is gone: back to the battle.
    bbdMarkers.Clear();
    unitStateView = 0;
    gameCamera.stateViewMode = 0;
    toggleFollowCamera();
}

void cAppGame::updateShipEffects() {
    if (!drawHulls) return;
    const float step = battleStep;
    double* const fireDirectionTime = stepTimes ? &stepTimes->fireDirection : nullptr;
    forEachActiveShip([&](int, cGameOneUnitData& ship) {
        // Spray and smoke only of ships the player can see: his own and those detected.
        if ((ship.side == playerSide || ship.detectionLevel > 0.0f) && ShowParticles) {
            ship.updateBowSpray(&step);
            ship.emitFunnelSmoke(&step);
        }
        if (!ship.physics.isSinking) {
            partTimer timer(fireDirectionTime);
            ship.updateWeapons(&step);
        }
    });
}

void cAppGame::updateShipMovement() {
    partTimer timer(stepTimes ? &stepTimes->physics : nullptr);
    const float step = battleStep, speed = gameSpeed;
    forEachActiveShip([&](int i, cGameOneUnitData& ship) {
        ship.updateMovement(device, &step, &speed);
        if (i == focusedUnit) ship.inView = 1;
    });
}

void cAppGame::updateShells() {
    partTimer timer(stepTimes ? &stepTimes->shells : nullptr);
    // The raw step: a stall is flown through whole, in the shells' own sub-steps.
    const float step = rawStep;
    try {
        ShellSys.Update(&step);
    } catch (...) {
        sysFiles.logError("cAppGame::FrameMove", "catch in ShellSys.Update");
    }
}

void cAppGame::updateWind() {
    gameEnvironment.UpdateWind(battleStep);
}

void cAppGame::updateCamera() {
    updateCameraView();
    gameCamera.visibilityFactor = gameEnvironment.visibility;
    gameCamera.Update(frameTimeSmoothed, unitStateView != 0, gameEnvironment.waveHeight);
}

void cAppGame::fitShadowFrustum() {
    if (!ShowShadow || unitStateView) return;
    std::vector<dx::Vector3> points;
    if (drawHulls)
        forEachActiveShip([&](int, const cGameOneUnitData& ship) {
            if (!ship.model) return;
            const gameMeshFrame* root = ship.model->model ? ship.model->model->roots[0] : nullptr;
            if (root) {
                for (const dx::Vector3& corner : root->boxCorners)
                    points.push_back(dx::Vec3TransformCoord(corner, ship.worldMatrix));
                return;
            }
            const float* b = ship.boundingBox;
            for (int k = 0; k < 8; ++k)
                points.push_back({b[(k & 1) ? 3 : 0], b[(k & 2) ? 4 : 1], b[(k & 4) ? 5 : 2]});
        });
    const dx::Vector3 light{gameEnvironment.sunDirection[0], gameEnvironment.sunDirection[1],
                            gameEnvironment.sunDirection[2]};
    const cameraPreset& view =
        gameCamera.presets[std::min<int>(gameCamera.currentPreset, cGameCamera::kPresetCount - 1)];
    shadowMap.FitLightFrustum(light, gameCamera.target, gameCamera.eye, view.nearPlane, view.farPlane,
                              view.fieldOfView, gameCamera.aspectRatio, gameCamera.projection,
                              int(points.size()), points.empty() ? nullptr : points.data());
}

void cAppGame::updateSea() {
    if (!seaVisible || !seaPlane.initialised) return;
    if (!unitStateView) seaPlane.PlaceGrid();
    // The view's close-up grid (370 m across) lies midway between the eye and the ship it looks at: round
    // the eye, 150 m off, its far edge ran along the ship's waterline and the sea ended there.
    const dx::Vector3 between = (gameCamera.eye + gameCamera.target) * 0.5f;
    seaPlane.Update(device, battleStep, unitStateView != 0, unitStateView ? &between : nullptr);
}

void cAppGame::updateSoundListener() {
    const float eye[3] = {gameCamera.eye.x, gameCamera.eye.y, gameCamera.eye.z};
    const float forward[3] = {gameCamera.forward.x, gameCamera.forward.y, gameCamera.forward.z};
    gameSound.sfx_SetListener(eye, forward, battleStep);
}

void cAppGame::updateSky() {
    skyPlane.FollowCamera();
}

void cAppGame::updateEmitters() {
    emtSystem.update(battleStep);
}

void cAppGame::updateBillboards() {
    if (!ShowParticles) return;
    const dx::Vector3 wind{gameEnvironment.windVector[0], gameEnvironment.windVector[1],
                           gameEnvironment.windVector[2]};
    for (cBbdSystem* system : {&bbdParticles, &bbdMarkers, &bbdFoam})
        system->Update(battleStep, wind, gameCamera.forward, gameCamera.eye);
}

void cAppGame::setViewTransform() {
    if (device) device->SetTransform(plat::gfx::TS_VIEW, &gameCamera.view);
}

void cAppGame::updateMessageLog() {
    // The log's lines sit at the left edge, above the order panel once the panels are built; they take at
    // most a quarter of the screen's height and stay below the ship's page.
    float x = 5.0f, y = float(panelLogBaseY());
    const std::int32_t side = playerSide;
    const float frameTime = frameTimeSmoothed;
    plat::CriticalSectionLock lock(frameLock);
    // Without a back buffer (a battle run with no window) nothing is drawn, so nothing crowds the lines.
    const bool drawn = backBufferDesc.height > 0;
    float top = drawn ? y - 0.25f * float(backBufferDesc.height) : -FLT_MAX;
    if (unitPageText && drawn)
        for (int i = 0; i < kHudTextSlots && unitPageText[i].used; ++i)
            top = std::max(top, unitPageText[i].y + 9.0f * uiTextScale);
    gameHistory.update(x, y, side, frameTime, top);
}
