// The physics record of one ship: motion, heave, pitch and roll, and the heel, trim and sinkage the
// water in the hull gives.
#include "common/ships/cUnitPhisic.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "common/core/cSysFiles.h"
#include "common/core/gameUtils.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTenDegrees = 0.17453294f;
// The roll rate lost each second. Period extinction trials of bilge-keeled ships found a free roll halved in
// one to two periods; half the rate a second (the pitch's and heave's figure) stopped it within one.
constexpr float kRollDamping = 0.1f;
// The tangent of the list afloat for a heel ratio of 1 (one side's whole submerged volume flooded). A
// weight w at the lever y of a wing room lists a ship of displacement D and metacentric height GM by
// tan(list) = w y / (D GM): with the water a fifth of the beam out and the period's GM (battleships 5 %,
// cruisers 6 %, destroyers 9 % of the beam) that is 1.9, 1.6 and 1.1 times the ratio, a tenth to a sixth
// less once the water's own weight is in D. One figure serves every class: 1.3 lists a battleship about a
// quarter short of that and a destroyer about a quarter beyond it. The rooms' volume below the waterline,
// the ratio's measure, was a sixth to a third too large while it was taken as even over each room's height,
// which 1.6 made up for; pi listed a ship about half as far again.
constexpr float kFloodHeel = 1.3f;
// The way a ship gathers and loses towards her screws' thrust, per second and per unit of length to beam
// and acceleration factor: a battleship takes some six minutes from rest to full speed and carries her way
// about a mile, as in the period's trials. One lag cannot give both ends of those figures; this is the
// middle.
constexpr float kWayGain = 0.0095f;
// The gain the rudder drag was tuned against: the drag is a loss of way against the same inertia.
constexpr float kDragWayGain = 0.3333f;
// The rudders' yaw per metre run and per unit of side force, times the hull length. The side force already
// falls with the rudder's distance aft, so the tactical diameter is a number of lengths set by the rudder's
// area and angle: four to six for a big ship at full helm, as in the period's trials. Over the length to
// draught instead, shallow torpedo craft turned in three times the lengths of a battleship, and a
// battleship in about her own.
constexpr float kYawPerLength = 95.0f;
// A turning hull meets the water at a drift angle (the pivot lies 0.75 hull lengths ahead) and its
// resistance grows with it: the way lost per radian of drift, against the same inertia as the screws' way.
// The rudder drag alone, against a fixed inertia, cost a battleship a sixth of her speed and a torpedo boat a
// twentieth; the period's trials found a battleship at full helm settled at 55-70 % of her speed and torpedo
// craft at 65-80 %.
constexpr float kDriftDrag = 1.1f;

plat::dx::Vector3 turnedBy(const plat::dx::Vector3& v, float heading) {
    // Ship space to world: x to starboard, z forward, the heading from +z towards +x.
    const float c = std::cos(heading), s = std::sin(heading);
    return {v.x * c + v.z * s, v.y, v.z * c - v.x * s};
}

} // namespace

float fastAtan2(float y, float x) {
    const float e = std::fabs(y) + 1e-10f;
    float r, base;
    if (x >= 0.0f) {
        r = (x - e) / (x + e);
        base = kPi / 4.0f;
    } else {
        r = (x + e) / (e - x);
        base = 3.0f * kPi / 4.0f;
    }
    const float angle = (0.1963f * r * r - 0.9817f) * r + base;
    return y < 0.0f ? -angle : angle;
}

cUnitPhisic::cUnitPhisic() {
    for (int i = 0; i < kZones; ++i) {
        zoneCapacity[i] = 1.0f;
        zoneWater[i] = 0.0f;
    }
    reset();
}

void cUnitPhisic::reset() {
    canGoAstern = isSinking = false;
    flooding = 1.0f;
    powerFactor = 1.0f;
    maxSpeedAhead = 10.0f;
    maxSpeedAstern = -5.0f;
    speed = speedOrder = yawStep = screwYawRate = 0.0f;
    velocity = motionDirection = bowWaveDirection = {0, 0, 0};
    impulseVelocity = impulseTurn = {0, 0, 0};
    pitch = heave = roll = 0.0f;
    pitchRate = heaveRate = rollRate = 0.0f;
    pitchAcceleration = heaveAcceleration = rollAcceleration = 0.0f;
    damageHeel = damageTrim = damageSinkage = 0.0f;
    waveRoll = wavePitch = waveHeave = 0.0f;
    turnHeel = 0.0f;
    motionMatrix = plat::dx::MatrixIdentity();
    fixedMass = 1000.0;
    hullLength = 75.0f;
    beam = 10.0f;
    hullValueA = hullValueB = 0.75f;
    sineAngle4 = 0.0f;
    angle3 = 0.5f;
    for (int i = 0; i < 4; ++i)
        zoneWater[i] = 0.0f;
    clearCompartments();
    impulses.clear();
}

void cUnitPhisic::initDerived(float aheadSpeed1, float asternSpeed1, float aheadSpeed2, float asternSpeed2) {
    isSinking = false;
    if (canGoAstern) {
        maxSpeedAhead = aheadSpeed2;
        maxSpeedAstern = asternSpeed2;
        if (driveCoefficient == 0.0f)
            driveCoefficient = aheadSpeed2 > 0.0f ? float(2.0 * fixedMass / (3000.0 * aheadSpeed2)) : 0.5f;
        driveCoefficient *= 0.46296296f;
    } else {
        maxSpeedAhead = aheadSpeed1;
        maxSpeedAstern = asternSpeed1;
    }
    massFactor = fixedMass > 0.0 ? float(std::pow(fixedMass, -0.25)) : 1.0f;
    // Zero dimensions give no ratio: a set-up that forgot one must not divide by it.
    lengthToBeam = beam > 0.0f ? hullLength / beam : 1.0f;
    beamToDraught = draught > 0.0f ? beam / draught : 1.0f;
    lengthToDraught = draught > 0.0f ? hullLength / draught : 1.0f;
    const float b = hullValueB * beam, l = hullValueA * hullLength;
    const float points[kSamplePoints][2] = {
        {-0.3f * b, 0.43f * l},  {0.3f * b, 0.43f * l}, {-0.55f * b, 0.2f * l},  {0.55f * b, 0.2f * l},
        {-0.5f * beam, 0.0f},    {0.5f * beam, 0.0f},   {-0.55f * b, -0.2f * l}, {0.55f * b, -0.2f * l},
        {-0.3f * b, -0.43f * l}, {0.3f * b, -0.43f * l}};
    for (int i = 0; i < kSamplePoints; ++i)
        samplePoints[i] = {points[i][0], 0.0f, points[i][1]};
}

float cUnitPhisic::getMaxSpeed(const bool* ahead) const {
    return (ahead && *ahead) ? maxSpeedAhead * speedFactor : -maxSpeedAstern * speedFactor;
}

void cUnitPhisic::addImpulse(const plat::dx::Vector3* point, const plat::dx::Vector3* vector,
                             const float* divisor, const float* magnitude, const float* stepSeconds) {
    if (!point || !vector || !divisor || !magnitude || !stepSeconds) return;
    unitImpulse i;
    i.point = *point;
    i.push = *vector * *stepSeconds;
    i.turning = *divisor != 0.0f ? *vector / *divisor : plat::dx::Vector3{0, 0, 0};
    i.step = *stepSeconds;
    i.divisorStep = *divisor * *stepSeconds;
    i.magnitude = *magnitude;
    impulses.push_back(i);
}

void cUnitPhisic::step(const float* stepSeconds, const float*, const plat::dx::Vector3* previous) {
    if (!stepSeconds || !(*stepSeconds > 0.0f) || !previous) return;
    const float h = std::min(*stepSeconds, 10.0f);
    // Every step, whatever the frame rate and game speed, is cut into equal pieces of at most
    // kLongestStep integrated alike, so a ship's path and roll do not depend on how time is sliced.
    const int count = std::max(1, int(std::ceil(h / kLongestStep)));
    const float part = h / float(count);
    plat::dx::Vector3 at = *previous;
    float dx = 0.0f, dz = 0.0f;
    for (int i = 0; i < count; ++i) {
        stepOnce(part, at);
        dx += motionMatrix._41;
        dz += motionMatrix._43;
        at.x += motionMatrix._41;
        at.z += motionMatrix._43;
        at.y = motionMatrix._42;
    }
    motionMatrix = plat::dx::MatrixTranslation(dx, motionMatrix._42, dz);
}

float cUnitPhisic::wayTime() const {
    const float floodDivisor = 9.0f - 8.0f * flooding;
    const float gain = kWayGain * lengthToBeam * accelerationFactor / floodDivisor;
    return gain > 0.0f ? 1.0f / gain : 1e6f;
}

void cUnitPhisic::stepOnce(float h, const plat::dx::Vector3& previousPosition) {
    const plat::dx::Vector3* previous = &previousPosition;
    const float k = std::min(h, 1.0f);

    float lowWater = 0.0f, lowCapacity = 0.0f;
    for (int z = 8; z < 16; ++z) {
        lowWater += zoneWater[z];
        lowCapacity += zoneCapacity[z];
    }
    flooding = lowCapacity > 0.0f ? 1.0f - 2.0f * lowWater / lowCapacity : 1.0f;

    if (std::fabs(speedOrder) < 0.001f || isSinking) speedOrder = 0.0f;

    float thrust = 0.0f, sumX = 0.0f, sumZ = 0.0f;
    const int screws = std::min<int>(screwCount, kMaxScrews);
    for (int i = 0; i < screws; ++i) {
        const float f = screwThrust[i];
        thrust += f * (f >= 0.0f ? maxSpeedAhead : -maxSpeedAstern);
        sumX += f * screwPositions[i].x;
        sumZ += screwPositions[i].z;
    }
    if (screws > 0 && sumZ != 0.0f) {
        thrust /= float(screws);
        // Halfway to the screws' turn every kLongestStep, however long the piece.
        screwYawRate += (sumX / sumZ - screwYawRate) * (1.0f - std::exp2(-h / kLongestStep));
    }

    const float floodDivisor = 9.0f - 8.0f * flooding;
    speedFactor = powerFactor / floodDivisor;
    accelerationFactor = (4.0f - 3.0f * flooding) * massFactor;
    speed += (thrust - speed) * h / wayTime();
    const float upper = speedFactor * maxSpeedAhead, lower = speedFactor * maxSpeedAstern;
    if (speedOrder > 0.0f && speedOrder > upper) speedOrder = upper;
    if (speedOrder < 0.0f && speedOrder < lower) speedOrder = lower;

    const float s = speed * h;
    float yaw = 0.0f, drag = 0.0f;
    const int rudders = std::min<int>(rudderCount, kMaxRudders);
    if (s != 0.0f && rudders > 0) {
        float f = 0.0f, g = 0.0f;
        for (int i = 0; i < rudders; ++i) {
            f += rudderForces[i];
            g += std::fabs(rudderForces[i]);
        }
        yaw = hullLength > 0.0f ? s * kYawPerLength * f / hullLength : 0.0f;
        drag = s * g;
    }
    turnHeel = yaw * (kPi / 2.0f) / h;
    // The rudder drag was tuned on pieces of kLongestStep: its loss is per second, not per piece.
    speed -= drag * 500.0f * kLongestStep * (kWayGain / kDragWayGain);
    const float drift = s != 0.0f ? 0.75f * hullLength * std::fabs(yaw / s) : 0.0f;
    speed -= speed * h * kDriftDrag * drift / wayTime();
    yawStep = yaw;

    impulseVelocity -= impulseVelocity * k;
    impulseTurn -= impulseTurn * k;
    if (plat::dx::Vec3LengthSq(impulseVelocity) < 1e-7f) impulseVelocity = {0, 0, 0};
    if (plat::dx::Vec3LengthSq(impulseTurn) < 1e-7f) impulseTurn = {0, 0, 0};
    applyImpulses(previous);
    calcKrenDifferentDraftByDamage(&k);
    sampleSea(previous, &k);
    updateAttitude(&k);

    // The stern's swing outward in a turn was tuned on pieces of kLongestStep; the lever is the
    // run of one such piece, so the drift goes with the turn made and not with the square of the piece.
    const float a = 0.75f * hullLength * speed * kLongestStep;
    const plat::dx::Vector3 p1 = turnedBy({0, 0, s + a}, heading);
    heading += yaw + h * screwYawRate + h * impulseTurn.y;
    if (!std::isfinite(heading)) sanitizeFloat(heading);
    heading = std::fmod(heading, 2.0f * kPi);
    if (heading < 0.0f) heading += 2.0f * kPi;
    const plat::dx::Vector3 p2 = turnedBy({0, 0, -a}, heading);
    motionMatrix =
        plat::dx::MatrixTranslation(p1.x + p2.x + h * impulseVelocity.x, heave + h * impulseVelocity.y,
                                    p1.z + p2.z + h * impulseVelocity.z);

    hullBoxMin = {-beam / 2.0f, -draught, -hullLength / 2.0f};
    hullBoxMax = {beam / 2.0f, 5.0f * height, hullLength / 2.0f};

    const plat::dx::Vector3 forward{std::sin(heading), 0.0f, std::cos(heading)};
    velocity = forward * speed + impulseVelocity * h;
    const float moving = plat::dx::Vec3Length(velocity);
    speed = plat::dx::Vec3Dot(velocity, forward) < 0.0f ? -moving : moving;
    motionDirection = plat::dx::Vec3LengthSq(velocity) > 0.1f ? velocity / moving : forward;
    const float bowAngle = kPi / 2.0f - angle3;
    const plat::dx::Vector3& d = motionDirection;
    bowWaveDirection = {d.x * std::cos(bowAngle) + d.z * std::sin(bowAngle), d.y,
                        d.z * std::cos(bowAngle) - d.x * std::sin(bowAngle)};
    if (plat::dx::Vec3LengthSq(bowWaveDirection) > 0.0f)
        bowWaveDirection = plat::dx::Vec3Normalize(bowWaveDirection);

    // Nothing non-finite may reach the ship's matrices.
    sanitizeFloat(speed);
    sanitizeFloat(heave);
    sanitizeFloat(pitch);
    sanitizeFloat(roll);
    for (float* v : {&motionMatrix._41, &motionMatrix._42, &motionMatrix._43})
        sanitizeFloat(*v);
}

void cUnitPhisic::applyImpulses(const plat::dx::Vector3* previous) {
    if (impulses.empty() || !previous) return;
    plat::dx::Vector3 pushSum{0, 0, 0}, turnSum{0, 0, 0};
    for (const unitImpulse& i : impulses) {
        plat::dx::Vector3 u = i.point - *previous;
        const float l = plat::dx::Vec3Length(u);
        u = l > 0.0f ? u / l : plat::dx::Vector3{0, 0, 0};
        const plat::dx::Vector3& f = i.turning;
        const float d = plat::dx::Vec3Dot(f, u);
        pushSum += i.push * i.magnitude;
        turnSum += plat::dx::Vec3Cross(f, u) * (d * accelerationFactor * 0.3f);
    }
    // The impulses of one step are averaged, not added.
    const float n = float(impulses.size());
    impulseVelocity += pushSum / n;
    impulseTurn += turnSum / n;
    impulses.clear();
}

void cUnitPhisic::calcKrenDifferentDraftByDamage(const float*) {
    float w[8], total = 0.0f, capacity = 0.0f;
    for (int i = 0; i < 8; ++i) {
        w[i] = zoneWater[8 + i];
        total += w[i];
        capacity += zoneCapacity[8 + i];
    }
    if (!(capacity > 0.0f)) capacity = 1.0f;
    const float heelRatio =
        2.0f * (w[0] + w[1] + w[4] + w[5]) / capacity - 2.0f * (w[2] + w[3] + w[6] + w[7]) / capacity;
    const float trimRatio =
        2.0f * (w[1] + w[2] + w[5] + w[6]) / capacity - 2.0f * (w[0] + w[3] + w[4] + w[7]) / capacity;
    if (!isSinking) {
        // The tangent of the list goes with the heeling moment: the angle itself, taken as the constant
        // times the ratio, lists a ship further than the moment can, and past 90 degrees above a ratio
        // of 1.2.
        damageHeel = std::atan(kFloodHeel * heelRatio);
        damageTrim = kPi / 16.0f * trimRatio;
        // Without a reserve above the water there is nothing to settle into.
        if (massWithWater == startDisplacement || !(reserveVolume > 0.0))
            damageSinkage = 0.0f;
        else
            damageSinkage = float((startDisplacement - massWithWater) * height / reserveVolume);
        sanitizeFloat(damageSinkage);
        return;
    }
    double sinkage;
    if (massWithWater == startDisplacement || !(reserveVolume > 0.0))
        sinkage = -3.0 * length * std::fabs(total / capacity);
    else
        sinkage = (startDisplacement - massWithWater) * length / reserveVolume;
    damageSinkage = float(sinkage);
    sanitizeFloat(damageSinkage);
    damageHeel = std::fabs(kPi * heelRatio) > kTenDegrees ? kPi * signOf(heelRatio) : kPi * heelRatio;
    damageTrim = std::fabs(trimRatio * kPi / 4.0f) > kTenDegrees ? kPi / 2.0f * signOf(trimRatio)
                                                                 : trimRatio * kPi / 2.0f;
    sanitizeFloat(damageHeel);
    sanitizeFloat(damageTrim);
    sysFiles.logError("cUnitPhisic::calcKrenDifferentDraftByDamage", "kren PI * %0.4f, diff PI_2 * %0.4f",
                      double(heelRatio), double(trimRatio));
}

void cUnitPhisic::updateAttitude(const float* kPointer) {
    const float k = kPointer ? *kPointer : 0.0f;
    const float c = accelerationFactor;
    float eRoll = (turnHeel + damageHeel + waveRoll - roll) * c;
    float ePitch = (damageTrim + wavePitch - pitch) * c;
    if (!isSinking) {
        eRoll *= 9.869605f;
        ePitch *= 31.006279f;
        heaveAcceleration = (damageSinkage + waveHeave - heave) * c * 4.903325f;
    } else {
        heaveAcceleration = (damageSinkage - heave) * c * 0.04903325f;
    }
    rollAcceleration = eRoll / beamToDraught;
    pitchAcceleration = ePitch / lengthToBeam;
    const float u = std::min(k, 2.0f);
    rollRate += rollAcceleration * u;
    pitchRate += pitchAcceleration * u;
    heaveRate += heaveAcceleration * u;
    heave += heaveRate * k;
    pitch += pitchRate * k;
    roll += rollRate * k;
    rollRate -= rollRate * kRollDamping * u;
    pitchRate -= pitchRate * 0.5f * u;
    heaveRate -= heaveRate * 0.5f * u;
    // On a calm sea the motion dies away towards zero; it stops there instead of sinking through the
    // subnormal range, where the float check would report every step of every ship.
    for (float* v : {&heave, &pitch, &roll, &heaveRate, &pitchRate, &rollRate})
        if (std::fabs(*v) < 1e-20f) *v = 0.0f;
}
