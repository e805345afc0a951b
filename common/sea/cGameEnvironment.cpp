// The environment of a battle: low-precision solar position, light from the sun's altitude,
// fog, wind and waves with their slow random drift, and the water colours.
#include "common/sea/cGameEnvironment.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <mutex>

#include "common/core/userSettings.h"
#include "platform/base/Random.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kTwoPi = 6.2831853f;
constexpr double kDeg = kPi / 180.0;

float finiteOr(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}

// Turns a direction towards its target by one step, the short way round.
void turnTowards(float& dir, float target, float step) {
    if (dir == target) return;
    float diff = target - dir;
    // positive is true when the target lies less than half a turn ahead in increasing angle,
    // counting across the 0/2 pi seam: dir 6.2 and target 0.1 give diff -6.1, below -pi, so the
    // turn goes upwards.
    bool positive = (diff >= 0.0f && diff < float(kPi)) || diff < -float(kPi);
    // near means the turn does not cross the seam, so reaching the target is a plain min or max
    // clamp.
    bool near = std::fabs(dir - target) < float(kPi);
    // Across the seam the step is compared with target + 2 pi: with step 0.2, dir 6.2 and target
    // 0.1, next is 6.4, past 6.383, so dir snaps to 0.1. A smaller step leaves dir above 2 pi, and
    // the wrap at the end folds it back.
    if (positive) {
        float next = dir + step;
        if (near)
            dir = std::min(next, target);
        else
            dir = next < target + kTwoPi ? next : target;
    } else {
        float next = dir - step;
        if (near)
            dir = std::max(next, target);
        else
            dir = next + kTwoPi > target ? next : target;
    }
    dir = cGameEnvironment::wrapAngle(dir);
}

// Steps a value around its target by rate x dt, then keeps it within its limits.
void stepTowards(float& value, float target, float delta, float lo, float hi) {
    // A NaN or infinite value restarts at the lower limit.
    if (!std::isfinite(value)) value = lo;
    // There is no dead band: a value at its target still moves by delta each call, so it hovers
    // within one step of the target rather than settling on it.
    if (value > target)
        value -= delta;
    else
        value += delta;
    value = std::clamp(value, lo, hi);
}

void setVector(float out[3], float length, float dir) {
    // The vector is horizontal: direction 0 points along +z and pi/2 along +x, the same convention
    // as the sun's azimuth.
    out[0] = length * std::sin(dir);
    out[1] = 0.0f;
    out[2] = length * std::cos(dir);
}

void negate(float out[3], const float in[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = -in[i];
}

float clamp01(float v) {
    // NaN becomes 0 rather than passing through clamp.
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

// One piece of the light table: value = slope x altitude + intercept.
struct Linear {
    double slope, intercept;
    double at(double a) const { return slope * a + intercept; }
};
struct LightRow {
    double from; // lowest altitude of the row
    Linear glow, k1, k0, visibility;
};
// Rows must stay in ascending 'from' order, because the lookup keeps the last row whose from is
// not above the altitude. The first row's -1e9 catches every altitude.
const LightRow kLightRows[] = {
    {-1e9, {0, 0}, {1.6070142e-9, 1.4463129e-7}, {0.00025, 0.0225}, {0.00021428571, 0.26928571}},
    {-20, {0, 0}, {3.7497e-8, 8.6243091e-7}, {0.0058333334, 0.13416666}, {0.005, 0.365}},
    {-8, {0.06125, 0.5}, {5.62455e-7, 5.0620952e-6}, {0.0875, 0.7875}, {0.075, 0.925}},
    {0, {0.0625, 0.5}, {2.8122752e-8, 5.0620947e-6}, {0.0043750005, 0.78749996}, {0.00375, 0.92499995}},
    {8, {0, 1}, {2.8122752e-8, 5.0620947e-6}, {0.0043750005, 0.78749996}, {0.00375, 0.92499995}},
    {20, {0, 1}, {0, 5.62455e-6}, {0, 0.875}, {0, 1}},
};

double positiveFmod(double v, double m) {
    double r = std::fmod(v, m);
    // Folds fmod's negative results into [0, m): -30 with m 360 gives 330.
    return r < 0.0 ? r + m : r;
}

} // namespace

float cGameEnvironment::wrapAngle(float a) {
    if (!std::isfinite(a)) return 0.0f;
    if (a >= 0.0f && a < kTwoPi) return a;
    float r = std::fmod(a, kTwoPi);
    if (r < 0.0f) r += kTwoPi;
    // Adding 2 pi to a tiny negative remainder (a = -1e-8) can round to exactly 2 pi, which is
    // outside the range, so that case gives 0.
    return r >= kTwoPi ? 0.0f : r;
}

cGameEnvironment::cGameEnvironment() {
    // Seeded once: every scenario record embeds an environment, and seeding again within the
    // same second would repeat the sequence.
    static std::once_flag seeded;
    std::call_once(seeded, [] { plat::seedRandom(std::uint32_t(std::time(nullptr))); });

    float d = float(plat::random15()) * 0.00019174760f;
    waveDirection = waveDirectionTarget = windDirection = windDirectionTarget = d;
    float p = 1.0f + float(plat::random15()) / 32768.0f;
    wavePower = wavePowerTarget = p;
    // The wind speed follows the wave power: p 1.5 gives 3.0.
    windSpeed = windSpeedTarget = 1.0f + p * 1.3333334f;
    setVector(windVector, windSpeed, windDirection);
    negate(windVectorNeg, windVector);
    setVector(waveVector, p, d);
    // Must come after windSpeed is set, because the wave length, period and height all derive from
    // it.
    UpdateWaves();
}

void cGameEnvironment::UpdateWind(float dt) {
    // The negated test also rejects a NaN dt.
    if (!(dt > 0.0f) || !std::isfinite(dt)) return;
    // All four angles are wrapped first, since turnTowards's short-way tests assume inputs in [0,
    // 2 pi) and callers may have written any value.
    windDirection = wrapAngle(windDirection);
    windDirectionTarget = wrapAngle(windDirectionTarget);
    waveDirection = wrapAngle(waveDirection);
    waveDirectionTarget = wrapAngle(waveDirectionTarget);

    stepTowards(windSpeed, windSpeedTarget, dt * windSpeedRate, windMinSpeed, windMaxSpeed);
    // Speeds change by rate times dt, but directions turn a fixed step per call whatever dt is.
    turnTowards(windDirection, windDirectionTarget, windTurnStep);
    setVector(windVector, windSpeed, windDirection);
    negate(windVectorNeg, windVector);

    stepTowards(wavePower, wavePowerTarget, dt * wavePowerRate, waveMinPower, waveMaxPower);
    turnTowards(waveDirection, waveDirectionTarget, waveTurnStep);
    setVector(waveVector, wavePower, waveDirection);
    float len = std::sqrt(waveVector[0] * waveVector[0] + waveVector[2] * waveVector[2]);
    // len is |wavePower|; at zero the previous unit vector is kept rather than dividing by zero.
    if (len > 0.0f) {
        for (int i = 0; i < 3; ++i)
            waveUnit[i] = waveVector[i] / len;
    }
    negate(waveVectorNeg, waveVector);
    UpdateWaves();
}

void cGameEnvironment::ChangeWindTarget() {
    // r falls into three near-equal bands: the lowest lowers the wind target by 0.5, the highest
    // raises it, and the middle leaves it.
    float r = float(plat::random15()) / 32768.0f;
    if (r < 0.33334f)
        windSpeedTarget -= 0.5f;
    else if (r > 0.66665f)
        windSpeedTarget += 0.5f;
    // Waves follow the current wind, not its target: wind 10 gives a wave power target of 7.5,
    // aimed along the current wind direction.
    wavePowerTarget = 0.75f * windSpeed;
    waveDirectionTarget = wrapAngle(windDirection);
    // A target at a limit is pulled half a unit inside, so the wind never sits on its limit.
    windSpeedTarget = finiteOr(windSpeedTarget, windMinSpeed + 0.5f);
    // With the defaults, a wind target of 27 becomes 26.5.
    if (windSpeedTarget >= windMaxSpeed)
        windSpeedTarget = windMaxSpeed - 0.5f;
    else if (windSpeedTarget <= windMinSpeed)
        windSpeedTarget = windMinSpeed + 0.5f;
    wavePowerTarget = finiteOr(wavePowerTarget, waveMinPower + 0.5f);
    // Wind 1 gives a wave target of 0.75, which is below the minimum 2.01, so the target becomes
    // 2.51.
    if (wavePowerTarget >= waveMaxPower)
        wavePowerTarget = waveMaxPower - 0.5f;
    else if (wavePowerTarget <= waveMinPower)
        wavePowerTarget = waveMinPower + 0.5f;
}

void cGameEnvironment::UpdateWaves() {
    // The minimum wind keeps the period's division defined even when a caller wrote 0.
    float u = windSpeed;
    // The negated test also turns a NaN speed into the minimum, so the next line only catches
    // +infinity.
    if (!(u >= windMinSpeed)) u = windMinSpeed;
    if (!std::isfinite(u)) u = windMaxSpeed;
    // Worked through for u = 10: length 74.96 m, period 13.49 s, speed 5.56 m/s (always u / 1.8),
    // wave number 0.0838 and height 23.86 m.
    waveLength = 0.7496267f * u * u;
    wavePeriod = 1.8f * waveLength / u;
    // A zero length or period is reachable only with a non-positive windMinSpeed; it gives speed 0
    // and 1e6 instead of a division by zero.
    waveSpeed = wavePeriod > 0.0f ? waveLength / wavePeriod : 0.0f;
    waveNumber = waveLength > 0.0f ? kTwoPi / waveLength : 1e6f;
    waveFrequency = wavePeriod > 0.0f ? kTwoPi / wavePeriod : 1e6f;
    waveHeight = waveLength * 0.31830987f;
    waveHeightCopy = waveHeight;
}

void cGameEnvironment::UpdateSun(const gameDateTime& date) {
    // Universal time in decimal hours: 14:30 and 0 s give 14.5. A non-finite seconds field counts
    // as 0.
    const double ut = date.hour + date.minute / 60.0 + double(finiteOr(date.seconds, 0.0f)) / 3600.0;
    const double y = date.year, m = date.month, dd = date.day;
    // d is a whole day count that rises by one per calendar day; the time of day enters later
    // through ut, not through d.
    const double d = std::trunc(-1.75 * y - 1.75 * std::trunc(m / 12.0 + 0.75)) + std::trunc(30.555556 * m) +
                     dd + 367.0 * y - 730530.0;

    // Orbital elements drift linearly with d. w, meanAnomaly and meanLongitude are in degrees,
    // while eps is already in radians.
    const double w = 282.9404 + 4.70935e-5 * d;
    const double e = 0.016709 - 1.151e-9 * d;
    const double meanAnomaly = positiveFmod(356.047 + 0.9856002585 * d, 360.0);
    const double eps = 0.40909296 - 6.2186081e-9 * d;
    const double meanLongitude = positiveFmod(meanAnomaly + w, 360.0);

    const double mr = meanAnomaly * kDeg;
    // A one-step approximation of the eccentric anomaly; xv and yv are the position in the orbit's
    // plane and r is its distance.
    const double ecc = mr + e * std::sin(mr) * (1.0 + e * std::cos(mr));
    const double xv = std::cos(ecc) - e;
    const double yv = std::sin(ecc) * std::sqrt(1.0 - e * e);
    const double r = std::sqrt(xv * xv + yv * yv);
    const double lon = positiveFmod(std::atan2(yv, xv) / kDeg + w, 360.0) * kDeg;

    const double xe = r * std::cos(lon), ye = r * std::sin(lon);
    // Tilts ecliptic coordinates by eps into right ascension (radians) and declination. The clamp
    // keeps asin defined when rounding pushes the ratio past 1.
    const double ra = std::atan2(ye * std::cos(eps), xe);
    const double dec = std::asin(std::clamp(ye * std::sin(eps) / r, -1.0, 1.0));

    // Local sidereal time in hours, wrapped into 0..24; longitude adds one hour per 15 degrees.
    const double sidereal = positiveFmod((double(longitude) + meanLongitude) / 15.0 + 12.0 + ut, 24.0);
    // ra times 3.8197186 turns radians into hours before the hour angle is formed; the result is
    // wrapped into 0..360 degrees and then taken to radians.
    const double ha = positiveFmod((sidereal - ra * 3.8197186) * 15.0, 360.0) * kDeg;

    const double phi = double(latitude) * kDeg;
    const double x = std::cos(ha) * std::cos(dec), yh = std::sin(ha) * std::cos(dec), z = std::sin(dec);
    // Rotates the hour-angle frame by the latitude into the horizon frame, where zh is the sine of
    // the altitude.
    const double xh = x * std::sin(phi) - z * std::cos(phi);
    const double zh = x * std::cos(phi) + z * std::sin(phi);
    double az = positiveFmod(std::atan2(yh, xh) / kDeg + 180.0, 360.0);
    double alt = std::asin(std::clamp(zh, -1.0, 1.0)) / kDeg;
    // Dates and places out of every range a scenario allows still give a sun, at the zenith.
    if (!std::isfinite(az) || !std::isfinite(alt)) {
        az = 0.0;
        alt = 90.0;
    }
    applySunAngles(float(az), float(alt));
}

void cGameEnvironment::applySunAngles(float azimuthDeg, float altitudeDeg) {
    double az = std::isfinite(azimuthDeg) ? positiveFmod(azimuthDeg, 360.0) : 0.0;
    double alt = std::isfinite(altitudeDeg) ? std::clamp(double(altitudeDeg), -90.0, 90.0) : 90.0;
    sunAzimuth = float(az);
    sunAltitude = float(alt);

    // Worked for alt 30 with fogEnd 18520: the row from 20 gives glow 1 and visibility 1.
    // Intensity is 18520 x 5.62455e-6 + 0.875 = 0.979, and the light level is 0.981.
    const LightRow* row = &kLightRows[0];
    for (const LightRow& candidate : kLightRows)
        if (alt >= candidate.from) row = &candidate;
    sunGlow = float(row->glow.at(alt));
    float v = float(row->visibility.at(alt));
    // Visibility never exceeds the fog end in units of kUnitRange (4.49964e-5 is 1/22224). At alt
    // 30 that is 22224 m, beyond 18520 m, so v becomes 0.833.
    if (v * kUnitRange > fogEnd) v = fogEnd * 4.49964e-5f;
    visibility = v;
    lightIntensity = float(double(fogEnd) * row->k1.at(alt) + row->k0.at(alt));
    lightLevel = 0.9f * lightIntensity + 0.1f;
    // Ambient grows from 0.045 at and below the horizon to 0.45 at the zenith.
    ambientTerm = 0.045f + 0.45f * (alt >= 0.0 ? float(alt) * 0.01f : 0.0f);

    // The sun whitens as glow moves away from 0.5: glow 0.5 gives (1, 0.8, 0.65), and glow 0 or 1
    // gives (1, 1, 1).
    const float g = std::fabs(sunGlow - 0.5f);
    sunColor[0] = 1.0f;
    sunColor[1] = 0.8f + 0.4f * g;
    sunColor[2] = 0.65f + 0.7f * g;

    const double azr = az * kDeg, altr = alt * kDeg;
    double dir[3] = {std::sin(azr) * std::cos(altr), std::sin(altr), std::cos(azr) * std::cos(altr)};
    const double len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    for (int i = 0; i < 3; ++i) {
        const float c = float(dir[i] / len);
        // lightPosition sits kUnitRange metres towards the sun; sunDirection points the opposite
        // way, from the sun to the scene.
        lightPosition[i] = kUnitRange * c;
        sunDirection[i] = -c;
    }
}

void cGameEnvironment::setSunByAngles(float azimuth, float elevation, bool absolute) {
    constexpr float kDegPerRad = 57.295776f;
    float a = sunAzimuth, e = sunAltitude;
    if (absolute) {
        // Absolute values are neither wrapped nor clamped; only non-finite ones are replaced
        // below.
        a = azimuth;
        e = elevation;
    } else {
        a = std::fmod(a + kDegPerRad * azimuth, 360.0f);
        if (a < 0.0f) a += 360.0f;
        // Radians become degrees first, so 0.1 rad adds 5.73 degrees.
        e = std::clamp(e + kDegPerRad * elevation, -25.0f, 90.0f);
    }
    if (!std::isfinite(a)) a = 0.0f;
    if (!std::isfinite(e)) e = 90.0f;
    sunAzimuth = a;
    sunAltitude = e;

    // Light and twilight follow piecewise ramps: e -8 gives 0.1 and 0.01, e 0 gives 0.9 and 0.5,
    // and e 4 gives 0.92 and 0.75. From 8 degrees twilight keeps its 1, and from 20 degrees light
    // does too.
    float light = 1.0f, twilight = 1.0f;
    if (e < -20.0f) {
        light = (e + 90.0f) * 0.02f / 70.0f;
        twilight = 0.0f;
    } else if (e < -8.0f) {
        light = (e + 20.0f) * 0.08f / 12.0f + 0.02f;
        twilight = 0.0f;
    } else if (e < 0.0f) {
        light = (e + 8.0f) * 0.8f * 0.125f + 0.1f;
        twilight = (e + 8.0f) * 0.49f * 0.125f + 0.01f;
    } else if (e < 8.0f) {
        light = e * 0.1f / 20.0f + 0.9f;
        twilight = e * 0.5f * 0.125f + 0.5f;
    } else if (e < 20.0f) {
        light = e * 0.1f / 20.0f + 0.9f;
    }

    const float v = fogEnd;
    // The same cap as applySunAngles: with fogEnd 18520, visibility never exceeds 0.833.
    visibility = std::min(0.75f * light + 0.25f, v / kUnitRange);
    // With fogEnd 18520 the factor is 0.979, so full light gives the same intensity as
    // applySunAngles at high altitude.
    lightIntensity = (v * 0.125f / kUnitRange + 0.875f) * light;
    lightLevel = 0.9f * lightIntensity + 0.1f;
    ambientTerm = ((e >= 0.0f ? e * 0.9f / 90.0f : 0.0f) + 0.1f) * 0.45f;
    sunGlow = twilight;

    const float m = std::fabs(twilight - 0.5f);
    sunColor[0] = 1.0f;
    sunColor[1] = 0.8f + 0.4f * m;
    sunColor[2] = 0.65f + 0.7f * m;

    const double ar = double(a) * kDeg, er = double(e) * kDeg;
    const double dir[3] = {std::sin(ar) * std::cos(er), std::sin(er), std::cos(ar) * std::cos(er)};
    // dir is already unit length by construction, so it is not normalised here.
    for (int i = 0; i < 3; ++i) {
        lightPosition[i] = kUnitRange * float(dir[i]);
        sunDirection[i] = -float(dir[i]);
    }
}

void cGameEnvironment::SetGeoPosition(float longitudeDeg, float latitudeDeg) {
    longitude = finiteOr(longitudeDeg, 0.0f);
    // Out-of-range longitudes fold into [-180, 180): 190 becomes -170.
    if (longitude < -180.0f || longitude > 180.0f) {
        longitude = std::fmod(longitude + 180.0f, 360.0f);
        if (longitude < 0.0f) longitude += 360.0f;
        longitude -= 180.0f;
    }
    latitude = std::clamp(finiteOr(latitudeDeg, 0.0f), -90.0f, 90.0f);
}

void cGameEnvironment::SetWaterColor(float r, float g, float b, float viewDepth) {
    const float c[3] = {r, g, b};
    for (int i = 0; i < 3; ++i)
        waterColor[i] = std::round(clamp01(c[i]) * 255.0f) / 255.0f;
    waterColor[3] = 1.0f;
    // A negative depth becomes 0, and a non-finite one becomes the default 45.
    waterViewDepth = std::isfinite(viewDepth) ? std::max(viewDepth, 0.0f) : 45.0f;
}

std::uint32_t cGameEnvironment::toD3DColor(float r, float g, float b) {
    // The conversion truncates, so 0.5 gives 127. The clamp keeps each byte at most 255, so the
    // shifted additions never carry into a neighbour.
    auto byte = [](float v) { return std::uint32_t(clamp01(v) * 255.0f); };
    return 0xFF000000u + (byte(r) << 16) + (byte(g) << 8) + byte(b);
}

void cGameEnvironment::GetFogColor(float out[3]) const {
    // Only three channels are used; fogColor's fourth entry is ignored.
    for (int i = 0; i < 3; ++i)
        out[i] = lightIntensity * fogColor[i];
}

std::uint32_t cGameEnvironment::GetFogColorD3D() const {
    float c[3];
    GetFogColor(c);
    return toD3DColor(c[0], c[1], c[2]);
}

void cGameEnvironment::GetFogRange(float& start, float& k, std::uint8_t passKind) const {
    // Any nonzero ShowFog setting means fog on.
    GetFogRange(start, k, ShowFog != 0, passKind);
}

void cGameEnvironment::GetFogRange(float& start, float& k, bool fogOn, std::uint8_t passKind) const {
    // With fog off, the start is kUnitRange and k is 1/22224.
    if (!fogOn) {
        start = kUnitRange;
        k = 4.49964e-5f;
        return;
    }
    float s = fogStart, e = fogEnd;
    // Pass kind 1 scales both ends: the defaults become 37040 and 46300 m, so k is 1/9260 instead
    // of 1/3704.
    if (passKind == 1) {
        s *= fogScale;
        e *= fogScale;
    }
    start = s;
    // Fog start and end come from scenario files; a band under a metre would divide by (almost) zero.
    k = (e - s) >= 1.0f ? 1.0f / (e - s) : 1.0f;
}

void cGameEnvironment::GetWaterColor(float out[3]) const {
    for (int i = 0; i < 3; ++i)
        out[i] = visibility * waterColor[i];
}

void cGameEnvironment::GetWaterColor2(float out[3]) const {
    for (int i = 0; i < 3; ++i)
        out[i] = visibility * waterColor2[i];
}

std::uint32_t cGameEnvironment::GetWaterColorD3D() const {
    float c[3];
    GetWaterColor(c);
    return toD3DColor(c[0], c[1], c[2]);
}

float cGameEnvironment::GetAmbientLevel() const {
    // With light level 0.981 and the default depth 45, this gives 44.1.
    return lightLevel * waterViewDepth;
}

void cGameEnvironment::GetLightColor(float out[3]) const {
    // At glow 0.5 and light level 1, the result is (1, 0.8, 0.65).
    for (int i = 0; i < 3; ++i)
        out[i] = lightLevel * sunColor[i];
}

std::uint32_t cGameEnvironment::GetLightColorD3D() const {
    float c[3];
    GetLightColor(c);
    return toD3DColor(c[0], c[1], c[2]);
}
