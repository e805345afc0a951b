// The environment: the sun against published and independently computed positions, the light
// table's joints, the weather's limits and drift, colours and fog, and finite output everywhere.
#include <gtest/gtest.h>

#include <cmath>

#include "common/sea/cGameEnvironment.h"

namespace {

gameDateTime at(int y, int mo, int d, int h, int mi, float s = 0.0f) {
    return {y, mo, d, h, mi, s};
}

// Smallest angle between two bearings in degrees, always in [0, 180]. For example, 359.64 against
// 0.2 gives fmod(359.44, 360) = 359.44, which is over 180, so 0.56 is returned. A NaN input gives
// NaN, which then fails the EXPECT_LE that uses it.
float angleGap(float a, float b) {
    float g = std::fmod(std::fabs(a - b), 360.0f);
    return g > 180.0f ? 360.0f - g : g;
}

// One reference sun position: a UT date-time, the observer's longitude and latitude, and the
// expected altitude and azimuth, all in degrees. The azimuth check allows twice the altitude
// tolerance.
struct SunCase {
    const char* what;
    gameDateTime ut;
    float longitude, latitude;
    float altitude, azimuth, tolerance;
};

// The first three are the figures of the method itself; the rest come from a separate
// implementation of the longer solar algorithm (Julian centuries, equation of time), so the
// tolerance covers the short method's error, mostly its day number without the hour.
const SunCase kSunCases[] = {
    {"midsummer noon at 51.5 N", at(2000, 6, 21, 12, 0), 0.0f, 51.5f, 61.94f, 179.16f, 0.05f},
    {"morning of the empty sea", at(1904, 2, 8, 4, 0), 124.1f, 37.5f, 37.0f, 180.6f, 0.1f},
    {"evening of the empty sea", at(1904, 2, 8, 10, 0), 124.1f, 37.5f, -9.77f, 257.9f, 0.1f},
    {"noon off Tsushima", at(1905, 5, 27, 3, 30), 130.0f, 34.3f, 76.55f, 193.30f, 0.6f},
    {"sunset in the Yellow Sea", at(1904, 8, 10, 10, 46, 35.0f), 122.3f, 38.0f, 0.0f, 290.01f, 0.5f},
    {"midnight sun at 78 N", at(1900, 6, 21, 23, 0), 15.0f, 78.0f, 11.45f, 359.64f, 0.5f},
    {"polar night at 78 N", at(1900, 12, 21, 11, 0), 15.0f, 78.0f, -11.45f, 180.44f, 0.5f},
    {"morning in Manila Bay", at(1898, 5, 1, 0, 0), 120.95f, 14.5f, 33.79f, 81.43f, 0.5f},
    {"winter noon at 33.5 S", at(1908, 8, 20, 2, 0), 151.25f, -33.5f, 43.85f, 359.46f, 0.5f},
    {"equinox morning on the equator", at(1900, 3, 21, 9, 0), 0.0f, 0.0f, 43.15f, 89.83f, 0.6f},
};

// One environment serves every case, so each case calls SetGeoPosition before UpdateSun. Azimuths
// go through angleGap, so a result just past 0 is not read as 360 degrees away from one just below
// 360.
TEST(Environment, SunPosition) {
    cGameEnvironment env;
    for (const SunCase& c : kSunCases) {
        env.SetGeoPosition(c.longitude, c.latitude);
        env.UpdateSun(c.ut);
        EXPECT_NEAR(env.sunAltitude, c.altitude, c.tolerance) << c.what;
        EXPECT_LE(angleGap(env.sunAzimuth, c.azimuth), c.tolerance * 2.0f) << c.what;
    }
}

// The sun stands at -9.77 degrees here, as in the table's evening case: no glow is left, and the
// ambient term sits at the same 0.045 that the fog-end test adds its share to.
TEST(Environment, EveningLightFallsInTheSecondRow) {
    cGameEnvironment env;
    env.SetGeoPosition(124.1f, 37.5f);
    env.UpdateSun(at(1904, 2, 8, 10, 0));
    EXPECT_FLOAT_EQ(env.sunGlow, 0.0f);
    EXPECT_NEAR(env.visibility, 0.316f, 0.002f);
    EXPECT_NEAR(env.ambientTerm, 0.045f, 1e-6f);
}

// applySunAngles takes azimuth, then altitude. The expected vector points to the sun, with x at
// azimuth 90, y up, and z at azimuth 0, so (0, 30) gives z = cos 30 = 0.866. sunDirection must be
// its negation and lightPosition the same vector times 22224, so (180, 0) gives a sunDirection of
// (0, 0, 1) and a lightPosition of (0, 0, -22224).
TEST(Environment, SunDirectionFollowsAzimuthAndAltitude) {
    struct DirCase {
        float az, alt, x, y, z;
    };
    const DirCase cases[] = {
        {90, 0, 1, 0, 0}, {0, 90, 0, 1, 0}, {180, 0, 0, 0, -1}, {0, 30, 0, 0.5f, 0.8660254f}};
    cGameEnvironment env;
    for (const DirCase& c : cases) {
        env.applySunAngles(c.az, c.alt);
        const float expect[3] = {c.x, c.y, c.z};
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(env.sunDirection[i], -expect[i], 1e-5f) << c.az << "/" << c.alt;
            EXPECT_NEAR(env.lightPosition[i], 22224.0f * expect[i], 0.05f) << c.az << "/" << c.alt;
        }
    }
}

// Each joint is a boundary between pieces of the light table. Glow runs from 0 at -20 degrees up
// to 1 at 8 degrees. Intensity and visibility read 1e-4 degrees below a joint must equal those at
// the joint within 1e-4, so the pieces meet without a jump.
TEST(Environment, LightTablePiecesMeet) {
    cGameEnvironment env;
    env.fogEnd = 30000.0f; // beyond every visibility of the table, so nothing is capped
    struct Joint {
        float altitude, glow, visibility;
    };
    const Joint joints[] = {
        {-20, 0, 0.265f}, {-8, 0.01f, 0.325f}, {0, 0.5f, 0.925f}, {8, 1, 0.955f}, {20, 1, 1.0f}};
    for (const Joint& j : joints) {
        // The value below the joint is read first, because the call at the joint overwrites every
        // output.
        env.applySunAngles(180, j.altitude - 1e-4f);
        const float belowI = env.lightIntensity, belowV = env.visibility;
        env.applySunAngles(180, j.altitude);
        EXPECT_NEAR(env.sunGlow, j.glow, 1e-4f) << j.altitude;
        EXPECT_NEAR(env.visibility, j.visibility, 1e-4f) << j.altitude;
        EXPECT_NEAR(env.lightIntensity, belowI, 1e-4f) << j.altitude;
        EXPECT_NEAR(env.visibility, belowV, 1e-4f) << j.altitude;
    }
    // Sunrise and sunset are orange, noon and night white.
    env.applySunAngles(180, 0);
    // At an altitude of 0 the green and blue channels drop to 0.8 and 0.65; at 60 degrees both are
    // 1.
    EXPECT_FLOAT_EQ(env.sunColor[1], 0.8f);
    EXPECT_FLOAT_EQ(env.sunColor[2], 0.65f);
    env.applySunAngles(180, 60);
    EXPECT_FLOAT_EQ(env.sunColor[1], 1.0f);
    EXPECT_FLOAT_EQ(env.sunColor[2], 1.0f);
}

TEST(Environment, FogEndCapsVisibilityAndFeedsLight) {
    cGameEnvironment env;
    env.applySunAngles(180, 45);
    // The default fog end of 18520 m caps visibility at 45 degrees, which lowers the intensity
    // below 1.
    EXPECT_NEAR(env.lightIntensity, 0.979f, 0.001f); // default fog end 18520 m
    // lightLevel never falls below 0.1: it keeps a tenth as a floor and scales intensity into the
    // other 0.9.
    EXPECT_NEAR(env.lightLevel, 0.9f * env.lightIntensity + 0.1f, 1e-6f);
    EXPECT_NEAR(env.ambientTerm, 0.045f + 0.45f * 0.45f, 1e-5f);
    env.fogEnd = 5000.0f;
    env.applySunAngles(180, 45);
    // A capped visibility is the fog end over 22224, so 5000 m gives about 0.225.
    EXPECT_NEAR(env.visibility, 5000.0f / 22224.0f, 1e-5f);
}

// ChangeWindTarget draws at random, so it is sampled 300 times at each end. At a speed of 27 the
// new targets stay at or below 26.5 for wind and 19.5 for waves; at a speed of 0.5 they stay at or
// above 0.51 and 2.51.
TEST(Environment, WindTargetsStayInsideTheirLimits) {
    cGameEnvironment env;
    for (int i = 0; i < 300; ++i) {
        env.windSpeedTarget = 27.0f;
        env.windSpeed = 27.0f;
        env.ChangeWindTarget();
        EXPECT_LE(env.windSpeedTarget, 26.5f);
        EXPECT_LE(env.wavePowerTarget, 19.5f);
        env.windSpeedTarget = 0.01f;
        env.windSpeed = 0.5f;
        env.ChangeWindTarget();
        EXPECT_GE(env.windSpeedTarget, 0.51f);
        EXPECT_GE(env.wavePowerTarget, 2.51f);
    }
    // Targets out of range and a long run: wind and waves never leave their limits.
    env.windSpeedTarget = 1000.0f;
    env.wavePowerTarget = -50.0f;
    // Each of these steps moves speed and power toward targets far outside the limits, so the
    // clamps, not the targets, set the end values.
    for (int i = 0; i < 2000; ++i)
        env.UpdateWind(16.0f);
    EXPECT_LE(env.windSpeed, 27.0f);
    EXPECT_GE(env.wavePower, 2.01f);
    env.windSpeedTarget = -1000.0f;
    env.wavePowerTarget = 1000.0f;
    for (int i = 0; i < 40000; ++i)
        env.UpdateWind(16.0f);
    EXPECT_GE(env.windSpeed, 0.01f);
    EXPECT_LE(env.wavePower, 20.0f);
}

// Speed moves toward its target by a rate of 1e-4 per unit of step: 10 becomes 10.0005 after a
// step of 5. With the target moved below, the next step of the same size brings it back to exactly
// 10.
TEST(Environment, SpeedStepsByRateTimesStep) {
    cGameEnvironment env;
    env.windSpeed = 10.0f;
    env.windSpeedTarget = 12.0f;
    env.UpdateWind(5.0f);
    EXPECT_NEAR(env.windSpeed, 10.0005f, 1e-5f);
    env.windSpeedTarget = 5.0f;
    env.UpdateWind(5.0f);
    EXPECT_NEAR(env.windSpeed, 10.0f, 1e-5f);
}

// A step of zero or below must leave every value untouched, even while the direction and power
// targets differ from the current values.
TEST(Environment, ZeroStepChangesNothing) {
    cGameEnvironment env;
    env.windDirectionTarget = env.windDirection + 1.0f;
    env.wavePowerTarget = env.wavePower + 1.0f;
    const cGameEnvironment before = env;
    env.UpdateWind(0.0f);
    env.UpdateWind(-1.0f);
    EXPECT_EQ(env.windDirection, before.windDirection);
    EXPECT_EQ(env.waveDirection, before.waveDirection);
    EXPECT_EQ(env.windSpeed, before.windSpeed);
    EXPECT_EQ(env.wavePower, before.wavePower);
}

// Directions are in radians. From 6.2 to 0.1 the short way runs upward through 2 pi, a distance of
// 0.1 + 6.2832 - 6.2 = 0.183, so the expected number of steps is that distance over windTurnStep,
// rounded up.
TEST(Environment, DirectionTurnsTheShortWayAcrossZero) {
    cGameEnvironment env;
    env.windDirection = 6.2f;
    env.windDirectionTarget = 0.1f;
    const float step = env.windTurnStep;
    const int expected = int(std::ceil((0.1f + 6.2831853f - 6.2f) / step));
    int n = 0;
    bool wrapped = false;
    // The loop is capped at three times the expected count, so a turn that never lands ends the
    // loop instead of hanging the test.
    while (env.windDirection != 0.1f && n < 3 * expected) {
        const float before = env.windDirection;
        env.UpdateWind(0.016f);
        if (env.windDirection < before) wrapped = true; // only through 2 pi
        if (!wrapped) {
            EXPECT_GT(env.windDirection, before);
        }
        EXPECT_TRUE(env.windDirection >= 0.0f && env.windDirection <= 6.2831853f);
        ++n;
    }
    EXPECT_TRUE(wrapped);
    // Exact equality: the last step must land on the target itself rather than overshoot it.
    EXPECT_EQ(env.windDirection, 0.1f);
    // expected / 50 is integer division, so the allowance is 2 per cent of the steps, rounded
    // down.
    EXPECT_NEAR(n, expected, expected / 50); // float32 steps near 2 pi round by up to a few per cent
}

// Each bad value gets a fresh environment. After one update and one new target, both directions
// must be wrapped into [0, 2 pi) and the wind vector must be finite, even for NaN and infinities.
TEST(Environment, DirectionsFromBadValuesStayInRange) {
    const float bad[] = {1e30f, -1e30f, INFINITY, -INFINITY, NAN, 100.0f, -7.0f};
    for (float b : bad) {
        cGameEnvironment env;
        env.windDirection = b;
        env.waveDirectionTarget = b;
        env.UpdateWind(1.0f);
        env.ChangeWindTarget();
        EXPECT_TRUE(env.windDirection >= 0.0f && env.windDirection < 6.2832f) << b;
        EXPECT_TRUE(env.waveDirectionTarget >= 0.0f && env.waveDirectionTarget < 6.2832f) << b;
        for (float v : env.windVector)
            EXPECT_TRUE(std::isfinite(v)) << b;
    }
}

// A wind of 10 gives a wavelength of 74.96. The wave speed is wind / 1.8, the wave number is 2 pi
// over the wavelength, and the wave height is the wavelength over pi. waveHeightCopy must mirror
// waveHeight.
TEST(Environment, WavesFollowTheWind) {
    cGameEnvironment env;
    env.windSpeed = 10.0f;
    env.UpdateWaves();
    EXPECT_NEAR(env.waveLength, 74.96267f, 1e-3f);
    EXPECT_NEAR(env.wavePeriod, 13.493281f, 1e-3f);
    EXPECT_NEAR(env.waveSpeed, 10.0f / 1.8f, 1e-3f);
    EXPECT_NEAR(env.waveNumber, 2.0f * 3.14159265f / 74.96267f, 1e-5f);
    EXPECT_NEAR(env.waveHeight, 74.96267f / 3.14159265f, 1e-3f);
    EXPECT_EQ(env.waveHeightCopy, env.waveHeight);
    // A wind of 0 written from outside still gives a defined sea.
    env.windSpeed = 0.0f;
    env.UpdateWaves();
    EXPECT_TRUE(std::isfinite(env.wavePeriod) && std::isfinite(env.waveSpeed) &&
                std::isfinite(env.waveFrequency));
}

// The constructor starts the sea at random. Waves start in the wind's direction, wave power lies
// in [1, 2), and wind speed is 1 + 4/3 of the power, so a power of 1.5 gives a speed of 3.
// waveVector holds the power times the sine of the direction.
TEST(Environment, RandomStartKeepsItsDistribution) {
    for (int i = 0; i < 50; ++i) {
        cGameEnvironment env;
        EXPECT_TRUE(env.windDirection >= 0.0f && env.windDirection < 6.2832f);
        EXPECT_EQ(env.windDirection, env.waveDirection);
        EXPECT_TRUE(env.wavePower >= 1.0f && env.wavePower < 2.0f);
        EXPECT_NEAR(env.windSpeed, 1.0f + env.wavePower * 1.3333334f, 1e-5f);
        EXPECT_NEAR(env.waveVector[0], env.wavePower * std::sin(env.waveDirection), 1e-5f);
        EXPECT_EQ(env.waveUnit[0], 0.0f); // until the first update
    }
}

TEST(Environment, ColoursAndFog) {
    cGameEnvironment env;
    // toD3DColor packs alpha, red, green and blue into one word with alpha at FF. Each channel is
    // clamped, so 1.5 gives FF, while -0.5 and NaN give 00.
    EXPECT_EQ(cGameEnvironment::toD3DColor(1, 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(cGameEnvironment::toD3DColor(1.5f, -0.5f, NAN), 0xFFFF0000u); // no carry into a neighbour
    // SetWaterColor clamps red, green and blue into [0, 1], sets alpha to 1, and keeps its last
    // argument as the view depth.
    env.SetWaterColor(19 / 255.0f, 2.0f, -1.0f, 30.0f);
    EXPECT_FLOAT_EQ(env.waterColor[0] * 255.0f, 19.0f);
    EXPECT_FLOAT_EQ(env.waterColor[1], 1.0f);
    EXPECT_FLOAT_EQ(env.waterColor[2], 0.0f);
    EXPECT_FLOAT_EQ(env.waterColor[3], 1.0f);
    EXPECT_FLOAT_EQ(env.waterViewDepth, 30.0f);
    env.applySunAngles(0, 45);
    float w[3];
    // After applySunAngles, the water colour's green follows visibility, the ambient level is
    // lightLevel times the view depth of 30, and the fog's red is intensity times 192/255.
    env.GetWaterColor(w);
    EXPECT_FLOAT_EQ(w[1], env.visibility);
    EXPECT_FLOAT_EQ(env.GetAmbientLevel(), env.lightLevel * 30.0f);
    float f[3];
    env.GetFogColor(f);
    EXPECT_NEAR(f[0], env.lightIntensity * 192.0f / 255.0f, 1e-6f);

    // GetFogRange writes a start distance and a factor k. With false, the start is 22224 and k is
    // about 1/22224. With true, the start is 14816 and k is 1/3704, and 14816 + 3704 is the
    // default fog end of 18520. A last argument of 1 scales both by 2.5.
    float start = 0, k = 0;
    env.GetFogRange(start, k, false, 0);
    EXPECT_FLOAT_EQ(start, 22224.0f);
    EXPECT_FLOAT_EQ(k, 4.49964e-5f);
    env.GetFogRange(start, k, true, 0);
    EXPECT_FLOAT_EQ(start, 14816.0f);
    EXPECT_NEAR(k, 1.0f / 3704.0f, 1e-9f);
    env.GetFogRange(start, k, true, 1);
    EXPECT_FLOAT_EQ(start, 14816.0f * 2.5f);
    EXPECT_NEAR(k, 1.0f / (3704.0f * 2.5f), 1e-9f);
    env.fogStart = env.fogEnd = 5000.0f; // as a careless scenario could give
    env.GetFogRange(start, k, true, 0);
    // A fog start equal to the fog end must still give a finite, positive k.
    EXPECT_TRUE(std::isfinite(k) && k > 0.0f);
}

// 16200 combinations, including years 1 and 9999, day 31 run through every month listed, both
// poles, plus and minus 180 longitude, and a fog end of 0. Each time is 59:59.9, a tenth of a
// second before the hour rolls over.
TEST(Environment, EveryDateAndPlaceGivesFiniteOutput) {
    const int years[] = {1, 1890, 1900, 1904, 2000, 9999};
    const int months[] = {1, 2, 6, 12};
    const int days[] = {1, 29, 31};
    const int hours[] = {0, 11, 23};
    const float longitudes[] = {-180.0f, -0.5f, 0.0f, 124.1f, 180.0f};
    const float latitudes[] = {-90.0f, -33.5f, 0.0f, 66.5f, 90.0f};
    const float fogEnds[] = {0.0f, 18520.0f, 1e6f};
    cGameEnvironment env;
    for (float fogEnd : fogEnds)
        for (int y : years)
            for (int mo : months)
                for (int d : days)
                    for (int h : hours)
                        for (float lon : longitudes)
                            for (float lat : latitudes) {
                                env.fogEnd = fogEnd;
                                env.SetGeoPosition(lon, lat);
                                env.UpdateSun(at(y, mo, d, h, 59, 59.9f));
                                const float scalars[] = {env.sunAzimuth, env.sunAltitude, env.lightIntensity,
                                                         env.visibility, env.sunGlow,     env.ambientTerm,
                                                         env.lightLevel};
                                bool ok = true;
                                for (float v : scalars)
                                    ok = ok && std::isfinite(v);
                                for (int i = 0; i < 3; ++i)
                                    ok = ok && std::isfinite(env.lightPosition[i]) &&
                                         std::isfinite(env.sunDirection[i]) && std::isfinite(env.sunColor[i]);
                                ok = ok && env.sunAltitude >= -90.0f && env.sunAltitude <= 90.0f &&
                                     env.sunAzimuth >= 0.0f && env.sunAzimuth < 360.0f;
                                // ASSERT stops at the first failing combination and prints it,
                                // instead of flooding the log with thousands of repeats.
                                ASSERT_TRUE(ok) << y << "-" << mo << "-" << d << " " << h << "h " << lon
                                                << "/" << lat << " fog end " << fogEnd;
                            }
}

} // namespace
