// The sound service's effects, heard through the mixer: positioned sounds by distance, bearing and motion
// (volume, pan, pitch and the travel time of sound), the settings' volumes, the 2D channels, handles and
// their slots, the origin shift, and a ship's engine that ends with the ship.
#include <gtest/gtest.h>

#include "common/ships/cGameOneUnitData.h"
#include "common/sound/CSound.h"
#include "tests/sound/SoundTestSupport.h"

using soundtest::mixFor;

namespace {

constexpr double kTone = 441.0;
const double kToneRms = 0.5 / std::sqrt(2.0);
const float kEye[3] = {0, 0, 0}, kAhead[3] = {0, 0, 1};

class SoundService : public soundtest::SoundServiceFixture {
  protected:
    // Every family the tests use plays the same tone, so levels and pitch can be read off the output.
    void startWithTones(double seconds = 8.0) {
        for (const char* name :
             {"gunfire0.wav", "shell0.wav", "engine0.wav", "armproj1.wav", "testgfire.wav"})
            writeSound(name, soundtest::toneWave(kTone, 0.5, seconds));
        start();
    }
    // One battle step of the listener, and the mixer's output over the same time.
    soundtest::Output step(float seconds, const float* eye = kEye, const float* forward = kAhead) {
        service.sfx_SetListener(eye, forward, seconds);
        return mixFor(device(), int(seconds * 22050.0f));
    }
};

double gainOf(double hundredthsDb) {
    return hundredthsDb <= -10000 ? 0.0 : std::pow(10.0, hundredthsDb / 2000.0);
}

TEST_F(SoundService, AGunIsHeardLateSoftAndToTheSideByDistanceAndBearing) {
    startWithTones();
    const std::int32_t gun = 1;
    const float size = 0.5f; // variant 0; near 26 m, far 4501 m
    struct Case {
        float x, z, effects;
        double volume; // hundredths of a decibel the distance gives
        int pan;
    };
    auto volumeAt = [](double d, double v) {
        const double f = (d - 26.0) / (4501.0 - 26.0);
        return d <= 26.0 ? -10000.0 * (1.0 - v) : -10000.0 * (1.0 - (1.0 - f) * v);
    };
    const Case cases[] = {
        {0, 10, 1.0f, 0.0, 0},                       // ahead, within the near distance
        {2000, 0, 1.0f, volumeAt(2000, 1), 4000},    // on the right
        {-300, 0, 1.0f, volumeAt(300, 1), -4000},    // on the left
        {0, -100, 0.5f, volumeAt(100, 0.5), 0},      // behind, at half the effects volume
        {300, 300, 1.0f, volumeAt(424.26, 1), 2828}, // ahead to the right
        {0, 5000, 1.0f, -10000.0, 0},                // beyond the far distance: silent
    };
    for (const Case& c : cases) {
        sfxVolume = c.effects;
        const float at[3] = {c.x, 0, c.z}, still[3] = {0, 0, 0};
        service.sfx_Add3DSimple(&gun, at, still, &size);
        const double d = std::sqrt(double(c.x) * c.x + double(c.z) * c.z);
        // It starts when the sound has come the distance at 340 m/s.
        double heard = -1.0, t = 0.0;
        while (t < d / 340.0 + 1.0 && heard < 0.0) {
            t += 0.01;
            if (step(0.01f).peak > 0.0) heard = t;
        }
        const double left = gainOf(c.volume) * (c.pan > 0 ? gainOf(-c.pan) : 1.0);
        const double right = gainOf(c.volume) * (c.pan < 0 ? gainOf(c.pan) : 1.0);
        if (c.volume > -10000.0) {
            EXPECT_NEAR(heard, d / 340.0, 0.0101) << c.x << "," << c.z;
            const auto o = step(1.0f);
            EXPECT_NEAR(o.rmsLeft, left * kToneRms, 0.03 * left * kToneRms + 1e-7) << c.x << "," << c.z;
            EXPECT_NEAR(o.rmsRight, right * kToneRms, 0.03 * right * kToneRms + 1e-7) << c.x << "," << c.z;
            // A random detune of at most half a per cent (and a crossing either way in the count).
            EXPECT_NEAR(o.pitch, kTone, kTone * 0.005 + 1.5) << c.x << "," << c.z;
        } else {
            EXPECT_LT(heard, 0.0);
            EXPECT_EQ(service.createdCount(), 1);
        }
        service.sfx_StopAll3D();
    }
}

TEST_F(SoundService, AShellWhistlesHigherComingOnAndLowerGoingAway) {
    startWithTones();
    const std::int32_t shell = 6;
    const float size = 0.1f; // variant 0; near 1 m, far 101 m
    struct Case {
        float z, motion;
        double factor, volume;
    };
    const Case cases[] = {
        {51, -1, 1.4, -5000},  // half way out, coming on
        {51, 1, 0.6, -5000},   // half way out, going away
        {91, -1, 1.72, -9000}, // nearly out of hearing, coming on
        {0.5f, 1, 1.0, 0},     // within the near distance: its own pitch
    };
    for (const Case& c : cases) {
        const float at[3] = {0, 0, c.z}, velocity[3] = {0, 0, 300 * c.motion};
        std::int32_t handle = -1;
        service.sfx_Add3D(&shell, at, velocity, &size, &handle);
        ASSERT_NE(handle, -1);
        step(0.01f);
        const auto o = step(1.0f);
        EXPECT_NEAR(o.pitch, kTone * c.factor, 2.0) << c.z << " " << c.motion;
        EXPECT_NEAR(o.rmsLeft, gainOf(c.volume) * kToneRms, 0.03 * gainOf(c.volume) * kToneRms) << c.z;
        service.sfx_Stop3D(&handle);
        EXPECT_EQ(handle, -1);
        EXPECT_LT(step(0.01f).peak, 1e-9);
    }
}

TEST_F(SoundService, AnEngineStartsInHearingFollowsItsShipAndFallsSilentOutOfIt) {
    startWithTones();
    const std::int32_t engine = 8;
    const float size = 0.1f; // near 2 m, far 661 m
    const float far[3] = {0, 0, 1000}, none[3] = {0, 0, 0};
    std::int32_t handle = -1;
    service.sfx_Add3D(&engine, far, none, &size, &handle);
    ASSERT_NE(handle, -1);
    EXPECT_LT(step(0.1f).peak, 1e-9);
    EXPECT_EQ(service.slot(handle).playing, 0);
    // The ship comes within hearing, its engine working harder.
    const float near[3] = {0, 0, 331}, factor = 1.2f;
    service.sfx_Move3D(&handle, near, none, &factor);
    step(0.01f);
    auto o = step(1.0f);
    EXPECT_NEAR(o.pitch, kTone * 1.2, 2.0);
    const double level = gainOf(-10000.0 * (331.0 - 2.0) / 659.0) * kToneRms;
    EXPECT_NEAR(o.rmsLeft, level, 0.03 * level);
    // Out of hearing again: a playing engine falls silent rather than keep its last loudness.
    service.sfx_Move3D(&handle, far, none, &factor);
    step(0.01f);
    EXPECT_LT(step(0.5f).peak, 1e-9);
    EXPECT_NE(handle, -1);
    // The sound switched off: the next move ends it and hands the handle back.
    soundOff = 1;
    service.sfx_Move3D(&handle, near, none, &factor);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(service.createdCount(), 0);
}

TEST_F(SoundService, TheSettingsVolumesScaleWhatIsHeard) {
    startWithTones();
    const std::int32_t gun = 1;
    const float size = 0.5f, at[3] = {0, 0, 5}, still[3] = {0, 0, 0};
    double level[2] = {};
    const float volumes[2] = {1.0f, 0.5f};
    for (int i = 0; i < 2; ++i) {
        sfxVolume = volumes[i];
        service.sfx_Add3DSimple(&gun, at, still, &size);
        step(0.05f);
        level[i] = step(0.2f).rmsLeft;
        service.sfx_StopAll3D();
    }
    EXPECT_NEAR(level[0], kToneRms, 0.02 * kToneRms);
    EXPECT_NEAR(level[1] / level[0], gainOf(-5000), 0.03 * gainOf(-5000));

    // The 2D test sound of the options (kind 5) at the effects volume; kinds without a file play nothing.
    sfxVolume = 0.8f;
    service.sfx_Add(5);
    EXPECT_NEAR(mixFor(device(), 4410).rmsLeft, gainOf(-2000) * kToneRms, 0.03 * gainOf(-2000) * kToneRms);
    service.sfx_Add(2); // no sound of its own
    service.sfx_Add(3); // its file is missing
    EXPECT_EQ(soundtest::countOf(log(), "Error: can't play file"), 1);
    EXPECT_NE(log().find("testexpl.wav"), std::string::npos);
    // Nothing at all with the effects volume at 0 or the sound off.
    service.sfx_PauseAll();
    sfxVolume = 0.0f;
    service.sfx_UpdateChannels();
    service.sfx_Add(5);
    service.sfx_Add3DSimple(&gun, at, still, &size);
    sfxVolume = 1.0f;
    soundOff = 1;
    service.sfx_Add(5);
    service.sfx_Add3DSimple(&gun, at, still, &size);
    soundOff = 0;
    EXPECT_EQ(service.createdCount(), 0);
    EXPECT_LT(step(0.5f).peak, 1e-9);
}

TEST_F(SoundService, ALostBufferIsRestoredOrGivenUpWithoutHanging) {
    startWithTones();
    const std::int32_t gun = 1, engine = 8;
    const float size = 0.5f, engineSize = 0.1f, at[3] = {0, 0, 5}, still[3] = {0, 0, 0};
    // Lost for a few tries: restored, filled again and heard.
    plat::audio::testing::loseBuffers(device(), 3);
    service.sfx_Add3DSimple(&gun, at, still, &size);
    plat::audio::testing::loseBuffers(device(), 3);
    step(0.05f);
    EXPECT_NEAR(step(0.2f).rmsLeft, kToneRms, 0.02 * kToneRms);
    service.sfx_StopAll3D();

    // Lost for good: the start is given up in bounded time, and the engine's slot stays its owner's.
    std::int32_t handle = -1;
    service.sfx_Add3D(&engine, at, still, &engineSize, &handle);
    ASSERT_NE(handle, -1);
    constexpr int kForGood = 1 << 30;
    plat::audio::testing::loseBuffers(device(), kForGood);
    step(0.05f);
    // Each restore gives up after its fixed number of tries, whatever the machine's speed.
    const int tries = kForGood - plat::audio::testing::failedRestoresLeft(device());
    EXPECT_GT(tries, 0);
    EXPECT_EQ(tries % CSound::kRestoreAttempts, 0) << tries;
    EXPECT_LE(tries, CSound::kRestoreAttempts * dx_sound::kSlots) << tries;
    EXPECT_NE(log().find("Error RestoreBuffer"), std::string::npos);
    EXPECT_EQ(service.slot(handle).created, 1);
    std::int32_t other = -1;
    service.sfx_Add3D(&engine, at, still, &engineSize, &other);
    EXPECT_NE(other, handle);
    const int kept = handle;
    service.sfx_Stop3D(&handle);
    EXPECT_EQ(service.slot(kept).created, 0);
}

TEST_F(SoundService, HandlesSlotsAndTheOriginShift) {
    startWithTones(0.2);
    const std::int32_t engine = 8, wash = 9, gun = 1, unknown = 5;
    const float here[3] = {10, 0, 20}, ahead[3] = {0, 0, 7}, size = 0.1f;
    std::int32_t handle = 77, second = -1, shot = 5, none = 9;
    service.sfx_Add3D(&engine, here, ahead, &size, &handle);
    ASSERT_GE(handle, 0);
    ASSERT_LT(handle, dx_sound::kSlots);
    EXPECT_EQ(service.slot(handle).kind, 8);
    EXPECT_FLOAT_EQ(service.slot(handle).direction[2], 1.0f);
    service.sfx_Add3D(&wash, here, ahead, &size, &second); // no wake file: nothing, silently
    EXPECT_EQ(second, -1);
    service.sfx_Add3D(&gun, here, ahead, &size, &shot);
    EXPECT_EQ(shot, -1);
    service.sfx_Add3D(&unknown, here, ahead, &size, &none);
    EXPECT_EQ(none, -1);
    // A looping kind has no business in the handle-less call: nobody could stop it. The engine and the
    // gunshot (waiting for the listener) hold their slots.
    service.sfx_Add3DSimple(&engine, here, ahead, &size);
    EXPECT_EQ(service.createdCount(), 2);

    const float shift[3] = {-9260, 0, 9260};
    service.sfx_ShiftAll(shift);
    EXPECT_FLOAT_EQ(service.slot(handle).position[0], 10 - 9260.0f);
    EXPECT_FLOAT_EQ(service.slot(handle).origin[2], 20 + 9260.0f);
    const int kept = handle;
    service.sfx_Stop3D(&handle);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(service.slot(kept).created, 0);
    std::int32_t outside = 5000;
    service.sfx_Stop3D(&outside);
    service.sfx_Move3D(&outside, here, ahead, &size);
    EXPECT_EQ(outside, 5000);

    // Every slot taken: the next sound is refused with its line.
    service.sfx_StopAll3D();
    for (int i = 0; i < dx_sound::kSlots; ++i) {
        std::int32_t h = -1;
        service.sfx_Add3D(&engine, here, ahead, &size, &h);
        ASSERT_EQ(h, i);
    }
    service.sfx_Add3D(&engine, here, ahead, &size, &handle);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(soundtest::countOf(log(), "3d sound buffers array is full"), 1);
    service.ds_Free();
    EXPECT_NE(log().find("dscnt = 1023"), std::string::npos);
    // Freed: every call is harmless.
    service.sfx_Add3D(&engine, here, ahead, &size, &handle);
    service.sfx_SetListener(kEye, kAhead, 0.1f);
    service.sfx_Stop3D(&handle);
    EXPECT_EQ(handle, -1);
}

TEST_F(SoundService, AListenerLookingStraightDownAndASoundAtTheEar) {
    startWithTones();
    const std::int32_t gun = 1;
    const float size = 0.5f, still[3] = {0, 0, 0}, down[3] = {0, -1, 0};
    // The hand weapon fires at the eye: heard at once, centred.
    service.sfx_Add3DSimple(&gun, kEye, still, &size);
    const auto o = step(0.1f, kEye, down);
    EXPECT_GT(o.rmsLeft, 0.5 * kToneRms);
    EXPECT_NEAR(o.rmsLeft, o.rmsRight, 0.01 * o.rmsLeft);
    service.sfx_StopAll3D();
    // Looking down keeps the last right hand: a sound on the right stays on the right.
    const float right[3] = {50, 0, 0};
    service.sfx_Add3DSimple(&gun, right, still, &size);
    step(0.2f, kEye, down);
    const auto side = step(0.2f, kEye, down);
    EXPECT_GT(side.rmsRight, 50.0 * side.rmsLeft);
}

TEST_F(SoundService, AShipsEngineEndsWithTheShip) {
    for (const char* name : {"engine0.wav", "engine1.wav", "engine2.wav", "wake0.wav"})
        writeSound(name, soundtest::toneWave(kTone, 0.5, 4.0));
    ASSERT_EQ(gameSound.ds_Init(nullptr), 0);
    plat::audio::SoundDevice* out = gameSound.manager->GetDirectSound();
    cGameOneUnitData& ship = gameUnits[3];
    const std::int32_t engine = 8;
    const float at[3] = {0, 0, 20}, ahead[3] = {0, 0, 5}, size = 0.5f;
    gameSound.sfx_Add3D(&engine, at, ahead, &size, &ship.soundHandles[0]);
    ASSERT_NE(ship.soundHandles[0], -1);
    gameSound.sfx_SetListener(kEye, kAhead, 0.05f);
    EXPECT_GT(mixFor(out, 2205).rmsLeft, 0.1 * kToneRms);
    // The ship sinks (or the battle is left): its slot is cleared, and with it its engine.
    ship.Clear();
    EXPECT_EQ(ship.soundHandles[0], -1);
    gameSound.sfx_SetListener(kEye, kAhead, 0.05f);
    EXPECT_LT(mixFor(out, 2205).peak, 1e-9);
    EXPECT_EQ(gameSound.createdCount(), 0);
    gameSound.ds_Free();
}

} // namespace

namespace {

// A minute of battle with the output running on its own thread: the game's sounds and music, guns near
// and far, bursts, splashes and armour hits, shells whistling past, engines and wakes that come and go,
// the listener moving and the origin shifting. Every slot is given back, and nothing is said wrong.
TEST_F(SoundService, AMinuteOfBattleWithTheOutputRunning) {
    sysFiles.soundFolder = std::string(TESSARIN_MAIN_DIR) + "sound/";
    sysFiles.musicFolder = std::string(TESSARIN_MAIN_DIR) + "music/";
    plat::audio::testing::setManualMixing(false);
    start();
    plat::audio::testing::setManualMixing(true);
    service.sfx_ListMusic();
    ASSERT_GE(service.musicList.size(), 3u);
    service.sfx_PlayMusByName("music11march.wav");

    std::uint32_t seed = 12345;
    auto uniform = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / 16777216.0f;
    };
    std::int32_t engines[6], wakes[6], shells[8];
    std::fill(std::begin(engines), std::end(engines), -1);
    std::fill(std::begin(wakes), std::end(wakes), -1);
    std::fill(std::begin(shells), std::end(shells), -1);
    float eye[3] = {0, 20, 0};
    const float dt = 0.02f;
    for (int frame = 0; frame < 3000; ++frame) {
        const float t = float(frame) * dt;
        eye[0] = 3000.0f * std::sin(t * 0.05f);
        eye[2] = 3000.0f * std::cos(t * 0.05f);
        const float forward[3] = {std::cos(t * 0.3f), -0.2f, std::sin(t * 0.3f)};
        for (int i = 0; i < 6; ++i) {
            const float at[3] = {500.0f * float(i) - 1500.0f, 0, 200.0f * std::sin(t + float(i))};
            const float velocity[3] = {0, 0, 6.0f}, factor = 0.8f + 0.05f * float(i), size = 0.2f * float(i);
            const bool heard = std::fabs(at[0] - eye[0]) < 1500.0f;
            const std::int32_t engine = 8, wake = 9;
            if (heard && engines[i] == -1) service.sfx_Add3D(&engine, at, velocity, &size, &engines[i]);
            if (heard && wakes[i] == -1) service.sfx_Add3D(&wake, at, velocity, &size, &wakes[i]);
            if (!heard) {
                service.sfx_Stop3D(&engines[i]);
                service.sfx_Stop3D(&wakes[i]);
            }
            service.sfx_Move3D(&engines[i], at, velocity, &factor);
            service.sfx_Move3D(&wakes[i], at, velocity, &factor);
        }
        if (frame % 7 == 0) {
            const std::int32_t kind = 1 + std::int32_t(uniform() * 4.0f);
            const float at[3] = {eye[0] + (uniform() - 0.5f) * 12000.0f, 0,
                                 eye[2] + (uniform() - 0.5f) * 12000.0f};
            const float still[3] = {0, 0, 0}, size = uniform() * 22.0f;
            service.sfx_Add3DSimple(&kind, at, still, &size);
        }
        const std::int32_t shell = 6;
        std::int32_t& s = shells[frame % 8];
        if (s == -1) {
            const float at[3] = {eye[0] + 400, 100, eye[2]}, velocity[3] = {-500, 0, 0}, size = uniform();
            service.sfx_Add3D(&shell, at, velocity, &size, &s);
        } else if (frame % 40 == 0) {
            service.sfx_Stop3D(&s);
        } else {
            const float at[3] = {eye[0] + 400 - 10.0f * float(frame % 40), 100, eye[2]},
                        velocity[3] = {-500, 0, 0}, factor = 1.0f;
            service.sfx_Move3D(&s, at, velocity, &factor);
        }
        if (frame % 500 == 250) {
            const float shift[3] = {9260, 0, 0};
            service.sfx_ShiftAll(shift);
        }
        // The 2D sounds play in real time while this minute runs faster: a few of them.
        if (frame % 600 == 0) service.sfx_Add(1 + (frame / 600) % 5);
        service.sfx_SetListener(eye, forward, dt);
        service.sfx_UpdateChannels();
        service.sfx_UpdateMus(dt);
    }
    EXPECT_TRUE(service.music.created);
    for (std::int32_t* list : {engines, wakes})
        for (int i = 0; i < 6; ++i)
            service.sfx_Stop3D(&list[i]);
    for (std::int32_t& s : shells)
        service.sfx_Stop3D(&s);
    // The one-shot sounds still in the air belong to no one: the battle's end takes them.
    service.sfx_StopAll3D();
    EXPECT_EQ(service.createdCount(), 0);
    const std::string text = log();
    EXPECT_EQ(text.find("Error"), std::string::npos) << text;
    EXPECT_EQ(text.find("full"), std::string::npos) << text;
}

} // namespace
