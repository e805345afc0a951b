// The damage update: what the devices' damage shows and does in the battle, at most once per 0.04 s of
// game time per ship.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/core/cSysFiles.h"
#include "common/core/coreUtils.h"
#include "common/core/nameTables.h"
#include "common/core/userSettings.h"
#include "common/engine/gameModelLod.h"
#include "common/gunnery/cShellsArray.h"
#include "common/ships/cGameHistory.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/finiteChecks.h"
#include "common/ships/gameCalendar.h"
#include "common/ships/unitDrawState.h"

namespace dx = plat::dx;

bool finite(const dx::Matrix& m) {
    for (const auto& row : m.m)
        for (float v : row)
            if (!std::isfinite(v)) return false;
    return true;
}

bool finite(const unitFallingPart& p) {
    for (int i = 0; i < 3; ++i)
        for (float v : {p.velocity[i], p.angularRates[i], p.angles[i], p.displacement[i]})
            if (!std::isfinite(v)) return false;
    return true;
}

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 0.5f * kPi;
constexpr float kGravity = 9.80665f;
constexpr float kPeriod = 0.04f;     // s of game time gathered before an update runs
constexpr float kSunkDepth = -10.0f; // m below the ship's origin: a fallen part is gone
constexpr float kHandRange = 1852.0f;

constexpr std::uint8_t kBoiler = 2, kSteamEngine = 3, kMast = 20, kFunnel = 21;
// The system frames that carry the falling parts, and the funnels' smoke outlets.
constexpr std::uint8_t kFunnelSystem = 42, kMastSystem = 43, kCowlSystem = 47, kFunnelTop = 52;

// Knocked off by damage alone: a slow tumble and a throw upwards.
void startFallingFromDamage(unitFallingPart& p) {
    p.angularRates[0] = 0.5f, p.angularRates[1] = 0.0f, p.angularRates[2] = 0.5f;
    p.velocity[0] = 0.0f, p.velocity[1] = kGravity, p.velocity[2] = 0.0f;
    p.falling = 1;
}

bool sunkOrOver(const unitFallingPart& p, float height) {
    return p.displacement[1] + height < kSunkDepth || p.tilted();
}

// Hidden for good (each tree under its own lock), and out of action.
void removePart(gameModelLod& model, unitFallingPart& part, unitDeviceHead& head, std::uint8_t system,
                std::int32_t link) {
    model.HideFramesLocked(system, link, 1, false);
    part.falling = 0;
    head.outOfAction = 1;
}

// One step of the fall multiplied onto the part's system frame in every tree. The lock of a tree is held
// only while its frame is written. False, with nothing written or kept, when the step gave a value that is
// not a number: the caller takes the part away instead.
bool moveFallingPart(gameModelLod& model, unitFallingPart& part, float health, std::uint8_t system,
                     std::int32_t link, float step) {
    const unitFallingPart before = part;
    const dx::Matrix m = part.fallStep(step, health);
    if (!finite(m) || !finite(part)) {
        part = before;
        return false;
    }
    gameMeshFrame* frames[gameModelLod::kLevels] = {};
    model.FindFrameInLods(kFrameSystem, system, link, frames[0], frames[1], frames[2]);
    for (int level = 0; level < gameModelLod::kLevels; ++level) {
        if (!frames[level]) continue;
        plat::CriticalSectionLock guard(model.locks[level]);
        model.SetPartMatrix(frames[level], m, true, true);
    }
    return true;
}

// Parts seen from outside: the first frame, and the three levels' frames unless decals show the damage.
template <class Device> void showOuterCondition(Device& d) {
    const float c = deviceCondition(d.damage, d.health);
    if (c == d.condition) return;
    d.condition = c;
    gameModelLod::SetLeafFlags(d.frames[3], c);
    if (!UseDecals)
        for (int i = 0; i < 3; ++i)
            gameModelLod::SetLeafFlags(d.frames[i], c);
}

// Devices inside the hull are only seen in the unit-state view: their frames are left alone elsewhere.
bool innerConditionChanged(unitDeviceHead& d, float& c) {
    c = deviceCondition(d.damage, d.health);
    if (c == d.condition || !d.frame || !unitDraw.unitStateView) return false;
    d.condition = c;
    return true;
}

void showInnerConditionOnFrame(unitDeviceHead& d) {
    float c = 0.0f;
    if (innerConditionChanged(d, c)) gameModelLod::SetLeafFlags(d.frame, c);
}

void leaveStations(cUnitCrew& crew, const std::vector<std::int32_t>& members) {
    for (std::int32_t m : members)
        if (crew.hasFigure(m)) crew.leaveStation(m);
}

// The unit viewer builds this code too, but has no battle message log.
bool keepsBattleLog() {
    return gameModelLod::buildVariant != gameModelLod::BuildVariant::unitViewer;
}

void reportFallen(const cGameOneUnitData& u, std::uint8_t kind, std::int32_t number) {
    const gameDateTime clock = battleCalendar.localTime();
    if (keepsBattleLog()) {
        const std::int32_t noIndex = -1;
        gameHistory.addDeviceEvent(kind, noIndex, u.ownIndex, clock);
    }
    std::string time;
    gameTimeToString(time, clock);
    const std::string name = cSysFiles::logText(u.name);
    if (kind == kFunnel)
        sysFiles.logPrintf("%s\tна %s сбита %s №%i\n", time.c_str(), name.c_str(),
                           cSysFiles::logText(getDeviceKindName(kind)).c_str(), number);
    else
        sysFiles.logPrintf("%s\tна %s сбит рангоут\n", time.c_str(), name.c_str());
}

} // namespace

void cGameOneUnitData::updateDamage(plat::gfx::Device* device, const float* step) {
    if (!active || !step || !(*step > 0.0f)) return;
    damageClock += *step;
    if (damageClock < kPeriod) return;
    const float T = damageClock;
    damageClock = 0.0f;

    for (cUnitDeviceVisual& v : deviceVisuals) {
        const bool manned = std::any_of(v.crewSlots.begin(), v.crewSlots.end(),
                                        [&](const cUnitCrewSlot& s) { return crew.hasFigure(s.member); });
        if (!manned) v.unmanned = 1;
    }

    // A post shot away (or one the array no longer has) measures nothing: the next best is chosen below.
    std::int32_t& chosen = fireControl.rangefinderDevice;
    const std::int32_t posts = std::int32_t(devices.rangefinderPosts.size());
    if (chosen >= posts || (chosen >= 0 && devices.rangefinderPosts[std::size_t(chosen)].outOfAction))
        chosen = -1;
    if (chosen >= 0) {
        const std::int32_t k = devices.rangefinderPosts[std::size_t(chosen)].rangefinderKind;
        const std::uint8_t kind = std::uint8_t(std::clamp(k, 0, 255));
        fireControl.rangefinderError = getRangefinderError(kind);
        fireControl.rangefinderRange = getRangefinderRange(kind);
    } else {
        const std::uint8_t hand = 0;
        fireControl.rangefinderError = getRangefinderError(hand);
        fireControl.rangefinderRange = kHandRange;
    }
    const float range = fireControl.rangefinderRange;
    fireControl.inverseRangeCube = 1.0f / (range * range * range);

    if (!model || !model->model) return;
    gameModelLod& m = *model->model;

    for (std::size_t i = 0; i < devices.boilers.size(); ++i) {
        cUnitBoiler& b = devices.boilers[i];
        const std::int32_t index = std::int32_t(i);
        float c = 0.0f;
        if (innerConditionChanged(b, c)) m.SetStateLevel(kBoiler, kNoCompartmentKind, index, c);
        if (b.exploded) {
            if (!physics.isSinking && keepsBattleLog())
                gameHistory.addDeviceEvent(kBoiler, index, ownIndex, battleCalendar.localTime());
            const dx::Vector3 at =
                dx::Vec3TransformCoord(dx::Vector3(b.position[0], b.position[1], b.position[2]), worldMatrix);
            // A boiler with no wanted level (not fired) adds no share of its own, not a division by zero.
            const float fired = b.wantedLevel > 0.0f ? b.level / b.wantedLevel : 0.0f;
            const float q = (fired + 2.0f) * b.health * 0.02f;
            const float charge = q > 0.0f ? getBoilerBlastFactor(b.boilerType) * std::sqrt(q) : 0.0f;
            const std::uint8_t water = 0, shock = 1, kind = 6, first = 1, second = 0;
            ShellSys.AddExplosionEffects(&at, &water, &shock, &kind, &charge, &first, &second);
            b.exploded = 0;
            if (!b.crew.empty()) {
                const float dose = b.health / float(b.crew.size());
                for (std::int32_t member : b.crew) {
                    crew.wound(member, dose);
                    if (crew.hasFigure(member)) crew.leaveStation(member);
                }
            }
        } else if (b.damage >= b.health) {
            leaveStations(crew, b.crew);
        }
    }

    for (std::size_t i = 0; i < devices.steamEngines.size(); ++i) {
        cUnitSteamEngine& e = devices.steamEngines[i];
        float c = 0.0f;
        if (innerConditionChanged(e, c))
            m.SetStateLevel(kSteamEngine, kNoCompartmentKind, std::int32_t(i), c);
        if (e.damage >= e.health) leaveStations(crew, e.crew);
    }

    for (std::size_t i = 0; i < devices.funnels.size(); ++i) {
        cUnitFunnel& f = devices.funnels[i];
        const std::int32_t index = std::int32_t(i);
        if (f.outOfAction) continue;
        showOuterCondition(f);
        if (!(f.damageRatio >= 1.0f)) continue;
        if (!f.falling) {
            startFallingFromDamage(f);
            f.notYetReported = 1;
            continue;
        }
        const auto smokeFromBase = [&] {
            std::copy(std::begin(f.basePoint), std::end(f.basePoint), f.smokePoint);
        };
        if (sunkOrOver(f, f.smokePoint[1])) {
            removePart(m, f, f, kFunnelSystem, index);
            smokeFromBase();
            continue;
        }
        if (f.notYetReported) {
            m.HideGroup(kFunnelSystem, index);
            f.notYetReported = 0;
            reportFallen(*this, kFunnel, index + 1);
        }
        if (!moveFallingPart(m, f, f.health, kFunnelSystem, index, T)) {
            removePart(m, f, f, kFunnelSystem, index);
            smokeFromBase();
            continue;
        }
        if (std::fabs(f.angles[0]) < kHalfPi && std::fabs(f.angles[2]) < kHalfPi) {
            gameMeshFrame* top = nullptr;
            dx::Matrix at;
            if (m.FindFrame(kFrameCtrlPoint, kFunnelTop, index, top) &&
                gameMeshFrame::GetMatrix(top, false, at))
                f.smokePoint[0] = at._41, f.smokePoint[1] = at._42, f.smokePoint[2] = at._43;
        } else {
            smokeFromBase();
        }
    }

    for (cUnitScrew& s : devices.screws)
        showOuterCondition(s);
    for (cUnitRudder& r : devices.rudders)
        showOuterCondition(r);

    for (cUnitSteeringEngine& d : devices.steeringEngines)
        showInnerConditionOnFrame(d);
    for (cUnitSimpleDevice& d : devices.dynamos)
        showInnerConditionOnFrame(d);
    for (cUnitSimpleDevice& d : devices.coolers)
        showInnerConditionOnFrame(d);

    const auto visualOf = [&](const unitDeviceHead& d) -> cUnitDeviceVisual* {
        const std::int32_t v = d.visualOrFrame;
        return v >= 0 && v < std::int32_t(deviceVisuals.size()) ? &deviceVisuals[std::size_t(v)] : nullptr;
    };
    const auto showOnVisual = [&](unitDeviceHead& d) -> cUnitDeviceVisual* {
        cUnitDeviceVisual* v = visualOf(d);
        if (!v) return nullptr;
        if (d.outOfAction) v->destroyed = 1;
        v->condition = deviceCondition(d.damage, d.health);
        return v;
    };
    // A visual whose place on the hull was shot away goes with it: hidden too, or the placement would
    // draw it, frameless, where it last stood.
    const auto lostPlacement = [](unitDeviceHead& d, cUnitDeviceVisual* v) {
        if (!v || !v->placementFrame || !v->placementFrame->hidden) return;
        v->destroyed = 1;
        v->hidden = 1;
        d.outOfAction = 1;
        v->placementFrame = nullptr;
    };

    for (auto* list : {&devices.rudderPosts, &devices.engineTelegraphs, &devices.compasses})
        for (cUnitDeckDevice& d : *list)
            showOnVisual(d);
    for (cUnitPump& p : devices.pumps)
        showInnerConditionOnFrame(p);
    for (auto* list : {&devices.boats, &devices.launches})
        for (cUnitDeckDevice& d : *list)
            showOnVisual(d);
    for (cUnitSearchlight& s : devices.searchlights)
        lostPlacement(s, showOnVisual(s));

    for (std::int32_t i = 0; i < posts; ++i) {
        cUnitRangefinderPost& r = devices.rangefinderPosts[std::size_t(i)];
        if (!r.outOfAction) {
            // The best rangefinder on board is the one used.
            if (chosen < 0 || (chosen != i && devices.rangefinderPosts[std::size_t(chosen)].rangefinderKind <
                                                  r.rangefinderKind))
                chosen = i;
            float wanted = r.restBearing;
            if (fireControl.target >= 0) {
                wanted = normalizeAnglePi(fireControl.bearing - rotationAngles.x, true);
                r.setTarget(fireControl.target);
            }
            if (wanted != r.wantedBearing) {
                r.wantedBearing = wanted;
                r.onTarget = 0;
            }
            r.train(T);
        }
        // Posts already out of action are visited too, or a post shot away would keep its visual whole.
        if (cUnitDeviceVisual* v = visualOf(r)) {
            if (r.outOfAction)
                v->destroyed = 1;
            else
                v->bearing = r.bearing;
            v->condition = deviceCondition(r.damage, r.health);
            lostPlacement(r, v);
        }
    }

    for (cUnitMast& mast : devices.masts) {
        if (mast.outOfAction) continue;
        const std::int32_t link = mast.visualOrFrame;
        const float c = deviceCondition(mast.damage, mast.health);
        if (c != mast.condition) {
            mast.condition = c;
            m.SetStateLevel(kMast, kNoCompartmentKind, link, c);
        }
        if (!(mast.damage >= mast.health) || !mast.falling) continue;
        if (sunkOrOver(mast, mast.position[1])) {
            removePart(m, mast, mast, kMastSystem, link);
            continue;
        }
        if (mast.notYetReported) {
            m.HideGroup(kMastSystem, link);
            mast.notYetReported = 0;
            reportFallen(*this, kMast, -1);
        }
        if (!moveFallingPart(m, mast, mast.health, kMastSystem, link, T))
            removePart(m, mast, mast, kMastSystem, link);
    }

    if (squadLeader != leaderShown) {
        setCommandFlag(device, squadLeader);
        leaderShown = squadLeader;
    }
    reattachFlags();

    for (std::size_t i = 0; i < devices.deflectors.size(); ++i) {
        cUnitDeflector& d = devices.deflectors[i];
        const std::int32_t index = std::int32_t(i);
        if (d.outOfAction) continue;
        showOuterCondition(d);
        if (!(d.damageRatio >= 1.0f)) continue;
        if (!d.falling)
            startFallingFromDamage(d);
        else if (sunkOrOver(d, d.position[1]) || !moveFallingPart(m, d, d.health, kCowlSystem, index, T))
            removePart(m, d, d, kCowlSystem, index);
    }
}
