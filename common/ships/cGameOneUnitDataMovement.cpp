// Course, speed and engine orders, and what a ship does every frame to move: rudders and screws
// into the physics, the physics result into the model and the matrices, the helm, the power plant,
// the reports of lost and restored steering and propulsion, the flags and the damage update, the moving
// parts of a ship in view, the squadron check, the autopilot and the two looping sounds.
#include <algorithm>
#include <cmath>

#include "common/core/cSysFiles.h"
#include "common/core/gameUtils.h"
#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/ships/cGameHistory.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/gameCalendar.h"
#include "common/sound/dx_sound.h"
#include "platform/base/CodePage.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kCourseStep = kPi / 16.0f;
constexpr float kHeightLimit = 22224.0f, kHeightReplacement = 11112.0f;
constexpr float kEngineSoundRange2 = 360000.0f; // 600 m
constexpr float kWashSoundRange2 = 640000.0f;   // 800 m
constexpr std::int32_t kEngineSound = 8, kWashSound = 9;
// The helm eases (and a squadron leader's again) in the last seconds of a turn at the rate the ship has, not
// within a fixed angle: a big ship at her true rate takes half a minute over the last 22 degrees, and a
// helm halved from there crept onto the course for minutes.
constexpr float kHelmEaseTime = 5.0f;
constexpr float kHelmFullTime = 10.0f;

float wrapTwoPi(float angle) {
    if (!std::isfinite(angle)) return 0.0f;
    if (angle >= 0.0f && angle < kTwoPi) return angle;
    float r = std::fmod(angle, kTwoPi);
    if (r < 0.0f) r += kTwoPi;
    if (r >= kTwoPi) r -= kTwoPi;
    return r;
}

// The report texts are the game's own, in the program's code page.
const std::string& reportText(int which) {
    static const std::string texts[4] = {
        plat::utf8ToCp1251("потеря управления"), plat::utf8ToCp1251("управление восстановлено"),
        plat::utf8ToCp1251("потеря хода"), plat::utf8ToCp1251("ход восстановлен")};
    return texts[which];
}

} // namespace

void cGameOneUnitData::stepCourseOrder(const float* steps) {
    if (!steps || steeringLost || !std::isfinite(*steps)) return;
    const float x = *steps;
    if (x == 0.0f) return;
    physics.courseOrder =
        wrapTwoPi(physics.courseOrder + std::fabs(x) * (x > 0.0f ? kCourseStep : -kCourseStep));
}

void cGameOneUnitData::setCourseOrder(float course) {
    // A course that is not a number is no order.
    if (steeringLost || !std::isfinite(course)) return;
    const float c = wrapTwoPi(course);
    if (c != physics.courseOrder) physics.courseOrder = c;
}

namespace {

void applyAsternLimit(cUnitPhisic& p) {
    if (!p.canGoAstern && p.maxSpeedAstern < 0.0f) p.maxSpeedAstern = 0.0f;
}

void telegraphFromSpeed(cGameOneUnitData& u, float v) {
    cUnitPhisic& p = u.physics;
    if (v == 0.0f || !std::isfinite(v)) {
        p.speedOrder = 0.0f;
        u.devices.setThrottle(0.0f);
        return;
    }
    const bool ahead = v >= 0.0f;
    const float m = p.getMaxSpeed(&ahead);
    if (!(m > 0.0f) || !std::isfinite(m)) {
        p.speedOrder = 0.0f;
        u.devices.setThrottle(0.0f);
        return;
    }
    u.devices.setThrottle(std::clamp(v, -m, m) / m);
}

} // namespace

void cGameOneUnitData::changeSpeedOrder(const float* step) {
    if (!step) return;
    applyAsternLimit(physics);
    if (*step == 0.0f) {
        physics.speedOrder = 0.0f;
        return;
    }
    telegraphFromSpeed(*this, *step + physics.speedOrder);
}

void cGameOneUnitData::speedOrderFromTelegraph() {
    const bool ahead = devices.engineTelegraph >= 0.0f;
    physics.speedOrder = physics.getMaxSpeed(&ahead) * devices.engineTelegraph;
}

void cGameOneUnitData::setSpeedOrder(const float* speed) {
    if (!speed) return;
    applyAsternLimit(physics);
    telegraphFromSpeed(*this, *speed);
}

void cGameOneUnitData::setEngineOrder(const float* ratio) {
    if (!ratio) return;
    applyAsternLimit(physics);
    devices.setThrottle(std::isfinite(*ratio) ? std::clamp(*ratio, -1.0f, 1.0f) : 0.0f);
}

void cGameOneUnitData::setCounterflooding(const bool* on) {
    if (!on || !UseContrflood || !counterfloodingAllowed) return;
    counterfloodingOn = *on;
    if (!*on) physics.closeCounterflooding();
}

namespace {

// The helm towards the ordered course: half-way to its target each frame, the rudders laid over
// until the ship would reach the course in the time they take to come back amidships.
void workHelm(cGameOneUnitData& u, float gameStep) {
    cUnitDevices& d = u.devices;
    const cUnitPhisic& p = u.physics;
    // Wrapped first, so a small error across north counts as small.
    const float U = normalizeAnglePi(p.courseOrder - p.heading, true);
    if (U == 0.0f) {
        d.helmCommand = 0.0f;
        d.applyHelm();
        return;
    }
    if (std::fabs(U) <= kPi / 1000.0f) return;
    const float V = std::fabs(d.rudderPosition / d.rudderRate);
    // The physics cuts every step into equal pieces of at most kLongestStep; the rate of turn is that
    // of one piece.
    const float pieces = std::max(1.0f, std::ceil(gameStep / cUnitPhisic::kLongestStep));
    const float piece = gameStep / pieces;
    const float rate = piece > 0.0f ? std::fabs(p.yawStep / piece) : 0.0f;
    // Without a rate of turn (no way on) the rudders go over at once, ready for the first way.
    const float X = rate > 0.0f ? U / rate : U;
    // The helm comes off hard over within a few seconds' turn of the course at the rate full helm gives her
    // (the rate she has over the rudder she has), not within a fixed quarter turn: a big ship at her true
    // rate, or one following a turning course, eased a quarter turn out lagged it by tens of degrees.
    const float rudder = std::fabs(d.rudderPosition);
    const float fullRate = rudder > 0.05f ? rate / rudder : 0.0f;
    const float easeFrom = fullRate > 0.0f ? fullRate * kHelmFullTime : kPi / 2.0f;
    const float Z = std::min(1.0f, std::sqrt(std::fabs(U) / easeFrom));
    float target;
    if (U > 0.0f)
        target = V >= X ? 0.0f : -Z;
    else
        target = V >= std::fabs(X) ? 0.0f : Z;
    float command = (d.helmCommand + target) * 0.5f;
    const bool easing = rate > 0.0f && std::fabs(X) < kHelmEaseTime;
    if (command != 0.0f && easing) command *= 0.5f;
    if (u.squadLeader && easing) command *= 0.5f;
    sanitizeFloat(command);
    d.helmCommand = std::clamp(command, -1.0f, 1.0f);
    d.applyHelm();
}

void report(cGameOneUnitData& u, int which) {
    const std::string& text = reportText(which);
    const gameDateTime clock = battleCalendar.localTime();
    gameHistory.addMovementEvent(text.c_str(), u.ownIndex, clock, (which & 1) != 0, true);
    sysFiles.logPrintf("%02u:%02u:%02u\t%s - %s\n", unsigned(std::max(0, clock.hour)),
                       unsigned(std::max(0, clock.minute)), unsigned(std::max(0.0f, clock.seconds)),
                       u.name.c_str(), text.c_str());
}

void updateSounds(cGameOneUnitData& u) {
    const plat::dx::Vector3 eye = gameCamera.eye;
    const float dx = u.position.x - eye.x, dy = u.position.y - eye.y, dz = u.position.z - eye.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    const float level = u.devices.engineLoad;
    const float velocity[3] = {u.physics.velocity.x, u.physics.velocity.y, u.physics.velocity.z};
    const plat::dx::Vector3& e = u.devices.enginePointWorld;
    const float engineAt[3] = {e.x, e.y, e.z};
    std::int32_t& engine = u.soundHandles[0];
    if (engine == -1) {
        if (level > 0.0f && d2 < kEngineSoundRange2) {
            const float size = float(u.physics.fixedMass * 0.0001);
            gameSound.sfx_Add3D(&kEngineSound, engineAt, velocity, &size, &engine);
        }
    } else if (d2 >= kEngineSoundRange2 || level == 0.0f) {
        gameSound.sfx_Stop3D(&engine);
    } else {
        const float frequency = level > 0.0f ? std::sqrt(level) : 0.0f;
        gameSound.sfx_Move3D(&engine, engineAt, velocity, &frequency);
    }
    std::int32_t& wash = u.soundHandles[1];
    const float at[3] = {u.position.x, u.position.y, u.position.z};
    const bool moving = u.physics.speed != 0.0f && d2 < kWashSoundRange2;
    if (wash == -1) {
        if (moving) {
            const float still[3] = {0, 0, 0}, size = 1.0f;
            gameSound.sfx_Add3D(&kWashSound, at, still, &size, &wash);
        }
    } else if (moving) {
        const float frequency = 1.0f;
        gameSound.sfx_Move3D(&wash, at, velocity, &frequency);
    } else {
        gameSound.sfx_Stop3D(&wash);
    }
}

} // namespace

void cGameOneUnitData::updateMovement(plat::gfx::Device* device, const float* step, const float* gameSpeed) {
    if (!active || !step) return;
    const float h = *step;
    const float speedRate = gameSpeed ? *gameSpeed : 1.0f;
    const plat::dx::Vector3 previous =
        model ? plat::dx::Vector3{model->placement._41, model->placement._42, model->placement._43}
              : position;

    if (h > 0.0f) {
        cUnitPhisic& p = physics;
        p.displacement = double(p.variableLoad) + p.fixedMass;

        const int rudders = std::min<int>(int(devices.rudders.size()), cUnitPhisic::kMaxRudders);
        p.rudderCount = std::uint8_t(rudders);
        for (int i = 0; i < rudders; ++i)
            p.rudderForces[i] = devices.rudders[std::size_t(i)].across;

        const int screws = std::min<int>(int(devices.screws.size()), cUnitPhisic::kMaxScrews);
        p.screwCount = std::uint8_t(screws);
        if (screws > 0) {
            float points[cUnitPhisic::kMaxScrews * 3];
            plat::dx::Vector3 local[cUnitPhisic::kMaxScrews];
            for (int i = 0; i < screws; ++i) {
                const cUnitScrew& s = devices.screws[std::size_t(i)];
                local[i] = {s.position[0], s.position[1], s.position[2]};
                const plat::dx::Vector3 w = plat::dx::Vec3TransformCoord(local[i], worldMatrix);
                points[i * 3] = w.x;
                points[i * 3 + 1] = w.y;
                points[i * 3 + 2] = w.z;
            }
            float heights[cUnitPhisic::kMaxScrews * 3];
            std::copy(points, points + screws * 3, heights);
            if (unitSeaHeights) unitSeaHeights(screws, heights);
            for (int i = 0; i < screws; ++i) {
                cUnitScrew& s = devices.screws[std::size_t(i)];
                const float sea = std::isfinite(heights[i * 3 + 1]) ? heights[i * 3 + 1] : 0.0f;
                const float y = points[i * 3 + 1], d = s.diameter;
                float f;
                if (sea <= y - d / 2.0f)
                    f = d > 0.0f ? 0.0f : 1.0f;
                else if (sea >= y + d / 2.0f)
                    f = 1.0f;
                else
                    f = (sea - (y - d / 2.0f)) / d;
                s.seaHeight = sea;
                s.immersed = f;
                const float rated = s.fullThrottleSpeed;
                p.screwThrust[i] = rated != 0.0f ? (1.0f - s.damageRatio) * f * s.shaftSpeed / rated : 0.0f;
                p.screwPositions[i] = local[i];
            }
        }

        p.step(&h, &speedRate, &previous);
        crew.recount();

        const plat::dx::Matrix& motion = p.motionMatrix;
        plat::dx::Vector3 placed{previous.x + motion._41, motion._42, previous.z + motion._43};
        // A height out of all reason (or not a number) would throw the ship out of the world.
        if (!std::isfinite(placed.y)) placed.y = 0.0f;
        if (placed.y > kHeightLimit) placed.y = kHeightReplacement;
        if (placed.y < -kHeightLimit) placed.y = -kHeightReplacement;
        if (!std::isfinite(placed.x) || !std::isfinite(placed.z)) placed = {previous.x, placed.y, previous.z};
        if (model) {
            model->centre += placed - previous;
            model->placement._41 = placed.x;
            model->placement._42 = placed.y;
            model->placement._43 = placed.z;
        }
        position = placed;
        const float L = p.hullLength;
        boundingBox[0] = position.x - L;
        boundingBox[1] = position.y - L;
        boundingBox[2] = position.z - L;
        boundingBox[3] = position.x + L;
        boundingBox[4] = position.y + L;
        boundingBox[5] = position.z + L;

        heelTrimMatrix = plat::dx::MatrixRotationYawPitchRoll(0.0f, p.pitch, p.roll) *
                         plat::dx::MatrixTranslation(0.0f, position.y, 0.0f);
        rotationAngles = {p.heading, p.pitch, p.roll};
        const plat::dx::Matrix rotation = plat::dx::MatrixRotationYawPitchRoll(p.heading, p.pitch, p.roll);
        if (model) model->rotation = rotation;
        worldMatrix = rotation * plat::dx::MatrixTranslation(position.x, position.y, position.z);
        inverseWorldMatrix = plat::dx::MatrixInverse(worldMatrix);
        hullMatrix =
            plat::dx::MatrixRotationYawPitchRoll(p.heading, p.damageTrim, p.damageHeel + p.turnHeel) *
            plat::dx::MatrixTranslation(position.x, position.y, position.z);
        inverseHullMatrix = plat::dx::MatrixInverse(hullMatrix);

        for (int i = 0; i < 16; ++i)
            hullShape.vertices[i] = plat::dx::Vec3TransformCoord(hullShape.templateVertices[i], worldMatrix);
        if (!p.compartments.empty()) p.updateCompartmentBoxes(worldMatrix);

        if (devices.rudderRate > 0.0f && !steeringLost) workHelm(*this, h);

        if (speedRate != 0.0f) {
            devices.balancePowerPlant();
            p.powerFactor = devices.powerFactor;
            availability[0] = devices.electricPower;
            availability[1] = devices.steamAvailable;
        }

        if (devices.steeringLost != steeringLost) {
            steeringLost = devices.steeringLost;
            if (!p.isSinking && !devices.rudders.empty()) report(*this, steeringLost ? 0 : 1);
        }
        if (devices.propulsionLost != propulsionLost) {
            propulsionLost = devices.propulsionLost;
            if (!p.isSinking && !devices.steamEngines.empty()) report(*this, propulsionLost ? 2 : 3);
        }

        if (speedRate != 0.0f) {
            speedOrderFromTelegraph();
            sanitizeFloat(p.speedOrder);
            devices.update(h, worldMatrix);
        }

        for (cUnitFlag& f : flags)
            if (f.size > 0.0f) f.setWorldMatrix(worldMatrix);

        updateDamage(device, step);
    }

    const float radius = physics.hullLength * 0.5f;
    inView = gameCamera.IsSphereVisible(position, radius);
    nearView = gameCamera.IsSphereVisibleEx(position, radius);
    if (inView) updateMovingParts(device, step, &speedRate);

    if (!weapons.empty()) {
        updateWeaponStates(step);
    } else if (gunnery.hasGuns || gunnery.hasTubes || summaryWords[0] || summaryWords[1]) {
        // A ship without mounts has nothing to show.
        classifyWeapons();
        summaryWords[0] = summaryWords[1] = 0;
    }

    tactic.checkSquadron(ownIndex);
    autopilot(step);
    updateSounds(*this);
}
