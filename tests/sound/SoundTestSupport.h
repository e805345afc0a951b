// Helpers of the sound tests: wave files made on the spot, a sound service started on a scratch main
// folder with the mixer driven by the test, and measures of what the mixer sends out.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdint>
#include <string>
#include <vector>

#include "common/core/cSysFiles.h"
#include "common/core/userSettings.h"
#include "common/sound/CSoundManager.h"
#include "common/sound/dx_sound.h"
#include "platform/audio/SoundDevice.h"
#include "tests/support/TestSupport.h"

namespace soundtest {

inline void put16(std::string& s, std::uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
inline void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

inline int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A RIFF WAVE file of the given format around raw data bytes.
inline std::string waveBytes(const std::string& data, int channels, int rate, int bits, int formatTag = 1) {
    std::string s = "RIFF";
    put32(s, std::uint32_t(36 + data.size() + (data.size() & 1)));
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, std::uint32_t(formatTag));
    put16(s, std::uint32_t(channels));
    put32(s, std::uint32_t(rate));
    put32(s, std::uint32_t(rate * channels * bits / 8));
    put16(s, std::uint32_t(channels * bits / 8));
    put16(s, std::uint32_t(bits));
    s += "data";
    put32(s, std::uint32_t(data.size()));
    s += data;
    if (data.size() & 1) s += '\0';
    return s;
}

// A mono 16-bit sine of the given pitch, amplitude and length.
inline std::string toneWave(double hz, double amplitude, double seconds, int rate = 22050) {
    std::string data;
    const int n = int(seconds * rate);
    for (int i = 0; i < n; ++i)
        put16(data, std::uint32_t(std::uint16_t(std::int16_t(
                        std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * i / rate))))));
    return waveBytes(data, 1, rate, 16);
}

// What the mixer sent: root mean square of each side and the pitch by zero crossings of the left side.
struct Output {
    std::vector<float> stereo;
    double rmsLeft = 0, rmsRight = 0, pitch = 0, peak = 0;
};

inline Output mixFor(plat::audio::SoundDevice* device, int frames) {
    Output o;
    o.stereo.resize(std::size_t(frames) * 2);
    plat::audio::testing::mix(device, o.stereo.data(), frames);
    int crossings = 0;
    for (int i = 0; i < frames; ++i) {
        const float l = o.stereo[std::size_t(2 * i)], r = o.stereo[std::size_t(2 * i + 1)];
        o.rmsLeft += double(l) * l;
        o.rmsRight += double(r) * r;
        o.peak = std::max(o.peak, double(std::max(std::fabs(l), std::fabs(r))));
        if (i > 0 && (o.stereo[std::size_t(2 * i - 2)] < 0.0f) != (l < 0.0f)) ++crossings;
    }
    o.rmsLeft = std::sqrt(o.rmsLeft / frames);
    o.rmsRight = std::sqrt(o.rmsRight / frames);
    const int rate = plat::audio::testing::outputRate(device);
    o.pitch = crossings / 2.0 / (double(frames) / rate);
    return o;
}

// Sound on at the given volumes, the folders pointed at a scratch main folder with a "sound/" and a
// "music/" folder, and the service started with the test driving its mixer. Everything is put back and
// the service freed at the end.
class SoundServiceFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        savedOff = soundOff;
        savedEffects = sfxVolume;
        savedMusic = musicVolume;
        soundOff = 0;
        sfxVolume = 1.0f;
        musicVolume = 1.0f;
        folder = testsupport::makeScratchSubfolder(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A log of its own for each test.
        sysFiles.reset();
        sysFiles.initFolders(folder);
        std::filesystem::create_directories(sysFiles.soundFolder);
        std::filesystem::create_directories(sysFiles.musicFolder);
        plat::audio::testing::setManualMixing(true);
    }
    void TearDown() override {
        service.ds_Free();
        soundOff = savedOff;
        sfxVolume = savedEffects;
        musicVolume = savedMusic;
    }
    void start() { ASSERT_EQ(service.ds_Init(nullptr), 0); }
    plat::audio::SoundDevice* device() { return service.manager->GetDirectSound(); }
    void writeSound(const std::string& name, const std::string& bytes) {
        testsupport::writeWholeFile(sysFiles.soundFolder + name, bytes);
    }
    std::string log() { return testsupport::readWholeFile(sysFiles.logFilePath); }

    dx_sound service;
    std::string folder;

  private:
    std::uint8_t savedOff = 0;
    float savedEffects = 0, savedMusic = 0;
};

} // namespace soundtest
