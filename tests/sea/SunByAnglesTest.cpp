// The viewer tools' sun placed by angles: the light and twilight ramps at their joints, the wrap of
// the azimuth and the limits of the elevation under relative drags, and the direction it gives.
#include <gtest/gtest.h>

#include <cmath>

#include "common/sea/cGameEnvironment.h"

namespace {

struct RampCase {
    float elevation, light, twilight;
};
// Light and twilight at the ramps' joints and inside each piece.
const RampCase kRamps[] = {{-25, 0.0185714f, 0}, {-20, 0.02f, 0},  {-8, 0.1f, 0.01f}, {-4, 0.5f, 0.255f},
                           {0, 0.9f, 0.5f},      {8, 0.94f, 1.0f}, {20, 1.0f, 1.0f},  {60, 1.0f, 1.0f}};

} // namespace

TEST(SunByAngles, LightAndTwilightRamps) {
    for (const RampCase& c : kRamps) {
        cGameEnvironment env;
        env.fogEnd = 22224.0f; // the tools' fog end: the light intensity equals the light value
        env.setSunByAngles(135.0f, c.elevation, true);
        SCOPED_TRACE(c.elevation);
        EXPECT_NEAR(env.lightIntensity, c.light, 1e-5f);
        EXPECT_NEAR(env.sunGlow, c.twilight, 1e-5f);
        EXPECT_NEAR(env.lightLevel, 0.9f * c.light + 0.1f, 1e-5f);
        EXPECT_NEAR(env.visibility, std::min(0.75f * c.light + 0.25f, 1.0f), 1e-5f);
        EXPECT_NEAR(env.ambientTerm, ((c.elevation >= 0 ? c.elevation * 0.01f : 0.0f) + 0.1f) * 0.45f, 1e-5f);
        const float m = std::fabs(c.twilight - 0.5f);
        EXPECT_NEAR(env.sunColor[1], 0.8f + 0.4f * m, 1e-5f);
        EXPECT_NEAR(env.sunColor[2], 0.65f + 0.7f * m, 1e-5f);
    }
}

TEST(SunByAngles, RelativeDragsWrapAndClamp) {
    cGameEnvironment env;
    env.fogEnd = 22224.0f;
    env.setSunByAngles(350.0f, 45.0f, true);
    env.setSunByAngles(20.0f / 57.295776f, 0.0f, false);
    EXPECT_NEAR(env.sunAzimuth, 10.0f, 1e-3f);
    env.setSunByAngles(-30.0f / 57.295776f, 0.0f, false);
    EXPECT_NEAR(env.sunAzimuth, 340.0f, 1e-3f);

    // A drag up the whole view height is 2 rad: from 45 degrees it stops at the zenith.
    env.setSunByAngles(0.0f, 2.0f, false);
    EXPECT_FLOAT_EQ(env.sunAltitude, 90.0f);
    EXPECT_NEAR(env.lightIntensity, 1.0f, 1e-6f);
    EXPECT_NEAR(env.sunGlow, 1.0f, 1e-6f);
    env.setSunByAngles(0.0f, -4.0f, false);
    EXPECT_FLOAT_EQ(env.sunAltitude, -25.0f);
}

TEST(SunByAngles, DirectionPointsFromTheSun) {
    cGameEnvironment env;
    env.fogEnd = 22224.0f;
    env.setSunByAngles(90.0f, 0.0f, true); // due east on the horizon: the sun at +x
    EXPECT_NEAR(env.lightPosition[0], 22224.0f, 0.1f);
    EXPECT_NEAR(env.sunDirection[0], -1.0f, 1e-5f);
    EXPECT_NEAR(env.sunDirection[1], 0.0f, 1e-5f);
    env.setSunByAngles(0.0f, 45.0f, true);
    EXPECT_NEAR(env.sunDirection[1], -std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(env.sunDirection[2], -std::sqrt(0.5f), 1e-5f);
}
