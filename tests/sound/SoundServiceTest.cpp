// The sound service's positioned sounds: handles, looping kinds, moving, stopping and the origin shift.
#include <gtest/gtest.h>

#include "common/core/userSettings.h"
#include "common/sound/dx_sound.h"

namespace {

struct SoundOn {
    SoundOn(std::uint8_t off, float volume) : savedOff(soundOff), savedVolume(sfxVolume) {
        soundOff = off;
        sfxVolume = volume;
    }
    ~SoundOn() {
        soundOff = savedOff;
        sfxVolume = savedVolume;
    }
    std::uint8_t savedOff;
    float savedVolume;
};

const float kHere[3] = {10, 0, 20};
const float kAhead[3] = {0, 0, 7};

TEST(SoundService, LoopingKindsGetAHandleOthersDoNot) {
    SoundOn on(0, 0.8f);
    dx_sound service;
    std::int32_t handle = 77;
    const std::int32_t engine = 8, wash = 9, gun = 1;
    service.sfx_Add3D(&engine, kHere, kAhead, nullptr, &handle);
    ASSERT_GE(handle, 0);
    ASSERT_LT(handle, dx_sound::kSlots);
    EXPECT_EQ(service.slot(handle).kind, 8);
    EXPECT_FLOAT_EQ(service.slot(handle).direction[2], 1.0f);
    std::int32_t second = -1;
    service.sfx_Add3D(&wash, kHere, kAhead, nullptr, &second);
    EXPECT_NE(second, handle);
    std::int32_t shot = 5;
    service.sfx_Add3D(&gun, kHere, kAhead, nullptr, &shot);
    EXPECT_EQ(shot, -1);
    EXPECT_EQ(service.createdCount(), 2);
}

TEST(SoundService, MoveStopAndShift) {
    SoundOn on(0, 1.0f);
    dx_sound service;
    std::int32_t handle = -1;
    const std::int32_t engine = 8;
    service.sfx_Add3D(&engine, kHere, kAhead, nullptr, &handle);
    const float there[3] = {1, 2, 3}, sideways[3] = {4, 0, 0}, factor = 1.5f;
    service.sfx_Move3D(&handle, there, sideways, &factor);
    EXPECT_FLOAT_EQ(service.slot(handle).position[2], 3.0f);
    EXPECT_FLOAT_EQ(service.slot(handle).direction[0], 1.0f);
    EXPECT_FLOAT_EQ(service.slot(handle).frequencyFactor, 1.5f);
    const float shift[3] = {-9260, 0, 9260};
    service.sfx_ShiftAll(shift);
    EXPECT_FLOAT_EQ(service.slot(handle).position[0], 1 - 9260.0f);
    EXPECT_FLOAT_EQ(service.slot(handle).origin[2], 20 + 9260.0f);
    const int kept = handle;
    service.sfx_Stop3D(&handle);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(service.slot(kept).created, 0);
    service.sfx_Stop3D(&handle); // -1: nothing
    std::int32_t outside = 5000;
    service.sfx_Stop3D(&outside);
    service.sfx_Move3D(&outside, there, sideways, &factor);
    EXPECT_EQ(outside, 5000);
}

TEST(SoundService, SoundOffStartsNothingAndEndsWhatPlays) {
    dx_sound service;
    const std::int32_t engine = 8;
    std::int32_t handle = 3;
    {
        SoundOn off(1, 1.0f);
        service.sfx_Add3D(&engine, kHere, kAhead, nullptr, &handle);
        EXPECT_EQ(handle, -1);
    }
    {
        SoundOn silent(0, 0.0f);
        service.sfx_Add3D(&engine, kHere, kAhead, nullptr, &handle);
        EXPECT_EQ(handle, -1);
    }
    SoundOn on(0, 1.0f);
    service.sfx_Add3D(&engine, kHere, kAhead, nullptr, &handle);
    ASSERT_NE(handle, -1);
    soundOff = 1;
    const float f = 1.0f;
    service.sfx_Move3D(&handle, kHere, kAhead, &f);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(service.createdCount(), 0);
}

TEST(SoundService, FreeReleasesEverySlot) {
    SoundOn on(0, 1.0f);
    dx_sound service;
    const std::int32_t engine = 8;
    for (int i = 0; i < 10; ++i) {
        std::int32_t h = -1;
        service.sfx_Add3D(&engine, kHere, kAhead, nullptr, &h);
    }
    EXPECT_EQ(service.createdCount(), 10);
    service.ds_Free();
    EXPECT_EQ(service.createdCount(), 0);
    service.ds_Free();
}

} // namespace
