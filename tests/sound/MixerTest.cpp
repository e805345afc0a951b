// The platform's sound device: what its mixer sends out for the volume, pan, frequency, loop and format
// of each buffer, the data written into a playing buffer, duplicates, and time going on without an output.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/sound/CSound.h"
#include "tests/sound/SoundTestSupport.h"

namespace audio = plat::audio;
using soundtest::mixFor;

namespace {

struct Device {
    Device() {
        audio::testing::setManualMixing(true);
        EXPECT_EQ(audio::SoundDevice::Create(&device), plat::DS_OK);
    }
    ~Device() { device->Release(); }

    // A buffer holding the samples, 16-bit (or 8-bit) mono (or stereo interleaved), at the rate.
    audio::SoundBuffer* buffer(const std::vector<float>& samples, int channels, int bits, int rate,
                               std::uint32_t flags = audio::DSBCAPS_CTRLVOLUME | audio::DSBCAPS_CTRLPAN |
                                                     audio::DSBCAPS_CTRLFREQUENCY) {
        audio::WaveFormat f;
        f.formatTag = audio::WAVE_FORMAT_PCM;
        f.channels = std::uint16_t(channels);
        f.bitsPerSample = std::uint16_t(bits);
        f.samplesPerSec = std::uint32_t(rate);
        f.blockAlign = std::uint16_t(channels * bits / 8);
        f.avgBytesPerSec = f.samplesPerSec * f.blockAlign;
        audio::BufferDesc d;
        d.flags = flags;
        d.bufferBytes = std::uint32_t(samples.size() * std::size_t(bits / 8));
        d.format = &f;
        audio::SoundBuffer* b = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(d, &b), plat::DS_OK);
        if (!b) return nullptr;
        void* p = nullptr;
        std::uint32_t n = 0;
        EXPECT_EQ(b->Lock(0, 0, &p, &n, nullptr, nullptr, audio::DSBLOCK_ENTIREBUFFER), plat::DS_OK);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (bits == 16)
                static_cast<std::int16_t*>(p)[i] = std::int16_t(std::lround(samples[i] * 32767.0f));
            else
                static_cast<std::uint8_t*>(p)[i] = std::uint8_t(std::lround(128.0f + samples[i] * 127.0f));
        }
        b->Unlock(p, n, nullptr, 0);
        return b;
    }

    audio::SoundDevice* device = nullptr;
};

std::vector<float> sine(double hz, double seconds, int rate, float amplitude = 0.5f) {
    std::vector<float> s(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = amplitude * float(std::sin(2.0 * M_PI * hz * double(i) / rate));
    return s;
}

bool playing(audio::SoundBuffer* b) {
    std::uint32_t status = 0;
    b->GetStatus(&status);
    return (status & audio::DSBSTATUS_PLAYING) != 0;
}

TEST(SoundMixer, VolumePanAndFrequencyShapeTheOutput) {
    Device d;
    audio::SoundBuffer* b = d.buffer(sine(441.0, 2.0, 22050), 1, 16, 22050);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->Play(0, 0, audio::DSBPLAY_LOOPING), plat::DS_OK);
    const double full = 0.5 / std::sqrt(2.0);
    struct Case {
        std::int32_t volume, pan;
        std::uint32_t frequency;
        double left, right, pitch;
    };
    // Hundredths of a decibel: -600 is half the amplitude; the pan takes its decibels off the far side.
    const Case cases[] = {
        {0, 0, 0, 1.0, 1.0, 441},       {-600, 0, 0, 0.501, 0.501, 441},
        {-2000, 0, 0, 0.1, 0.1, 441},   {0, 2000, 0, 0.1, 1.0, 441},
        {0, -4000, 0, 1.0, 0.01, 441},  {-600, 600, 44100, 0.251, 0.501, 882},
        {0, 0, 11025, 1.0, 1.0, 220.5}, {-10000, 0, 0, 0.0, 0.0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(b->SetVolume(c.volume), plat::DS_OK);
        ASSERT_EQ(b->SetPan(c.pan), plat::DS_OK);
        ASSERT_EQ(b->SetFrequency(c.frequency), plat::DS_OK);
        const auto o = mixFor(d.device, 22050);
        EXPECT_NEAR(o.rmsLeft, c.left * full, 0.01 * full + 1e-6) << c.volume << " " << c.pan;
        EXPECT_NEAR(o.rmsRight, c.right * full, 0.01 * full + 1e-6) << c.volume << " " << c.pan;
        if (c.pitch > 0) {
            EXPECT_NEAR(o.pitch, c.pitch, 2.0) << c.frequency;
        }
    }
    // Values outside the ranges are refused and change nothing.
    EXPECT_EQ(b->SetVolume(1), plat::DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetPan(-10001), plat::DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetFrequency(50), plat::DSERR_INVALIDPARAM);
    std::int32_t volume = 1;
    b->GetVolume(&volume);
    EXPECT_EQ(volume, -10000);
    b->Release();
}

TEST(SoundMixer, OneShotEndsLoopWrapsAndEveryFormatSounds) {
    Device d;
    // Half a second of each format; a one-shot ends after its last frame, a loop plays on.
    struct Case {
        int channels, bits, rate;
    };
    for (const Case c : {Case{1, 16, 22050}, Case{2, 16, 44100}, Case{1, 8, 11025}, Case{2, 8, 22050}}) {
        std::vector<float> s;
        for (float v : sine(441.0, 0.5, c.rate)) {
            s.push_back(v);
            if (c.channels == 2) s.push_back(v);
        }
        audio::SoundBuffer* b = d.buffer(s, c.channels, c.bits, c.rate);
        ASSERT_TRUE(b);
        b->Play(0, 0, 0);
        auto o = mixFor(d.device, 22050 / 4);
        EXPECT_NEAR(o.pitch, 441.0, 5.0) << c.channels << "x" << c.bits << "@" << c.rate;
        EXPECT_NEAR(o.rmsLeft, 0.5 / std::sqrt(2.0), 0.02);
        EXPECT_TRUE(playing(b));
        mixFor(d.device, 22050 / 4 + 10);
        EXPECT_FALSE(playing(b)) << c.channels << "x" << c.bits << "@" << c.rate;
        EXPECT_LT(mixFor(d.device, 1000).peak, 1e-6);
        std::uint32_t at = 1;
        b->GetCurrentPosition(&at, nullptr);
        EXPECT_EQ(at, 0u);

        b->Play(0, 0, audio::DSBPLAY_LOOPING);
        mixFor(d.device, 22050 * 3);
        EXPECT_TRUE(playing(b));
        EXPECT_NEAR(mixFor(d.device, 22050).pitch, 441.0, 5.0);
        b->Stop();
        EXPECT_LT(mixFor(d.device, 1000).peak, 1e-6);
        b->Release();
    }
}

TEST(SoundMixer, ManyLoudVoicesAreClampedNotWrapped) {
    Device d;
    std::vector<audio::SoundBuffer*> buffers;
    for (int i = 0; i < 8; ++i) {
        buffers.push_back(d.buffer(std::vector<float>(22050, 0.9f), 1, 16, 22050));
        buffers.back()->Play(0, 0, audio::DSBPLAY_LOOPING);
    }
    const auto o = mixFor(d.device, 1000);
    for (float v : o.stereo)
        ASSERT_FLOAT_EQ(v, 1.0f);
    for (auto* b : buffers)
        b->Release();
}

TEST(SoundMixer, WritingAPlayingBufferAndDuplicates) {
    Device d;
    audio::SoundBuffer* b = d.buffer(std::vector<float>(22050, 0.25f), 1, 16, 22050);
    audio::SoundBuffer* twin = nullptr;
    ASSERT_EQ(d.device->DuplicateSoundBuffer(b, &twin), plat::DS_OK);
    b->Play(0, 0, audio::DSBPLAY_LOOPING);
    EXPECT_NEAR(mixFor(d.device, 100).rmsLeft, 0.25, 0.001);
    // Written while it plays: the mixer hears the old data until the write is done.
    void* p = nullptr;
    std::uint32_t n = 0;
    ASSERT_EQ(b->Lock(0, 0, &p, &n, nullptr, nullptr, audio::DSBLOCK_ENTIREBUFFER), plat::DS_OK);
    for (std::uint32_t i = 0; i < n / 2; ++i)
        static_cast<std::int16_t*>(p)[i] = -16384;
    EXPECT_NEAR(mixFor(d.device, 100).rmsLeft, 0.25, 0.001);
    b->Unlock(p, n, nullptr, 0);
    EXPECT_NEAR(mixFor(d.device, 100).stereo[0], -0.5, 0.001);
    // The duplicate kept the data it was made with, with its own position and state.
    EXPECT_FALSE(playing(twin));
    b->Stop();
    twin->Play(0, 0, 0);
    EXPECT_NEAR(mixFor(d.device, 100).stereo[0], 0.25, 0.001);
    // A region past the end wraps to the start.
    void *p1 = nullptr, *p2 = nullptr;
    std::uint32_t n1 = 0, n2 = 0;
    ASSERT_EQ(twin->Lock(44000, 200, &p1, &n1, &p2, &n2, 0), plat::DS_OK);
    EXPECT_EQ(n1, 100u);
    EXPECT_EQ(n2, 100u);
    twin->Unlock(p1, n1, p2, n2);
    twin->Release();
    b->Release();
}

TEST(SoundMixer, BuffersOfUnplayableFormatsAreRefused) {
    Device d;
    audio::WaveFormat f;
    f.formatTag = audio::WAVE_FORMAT_PCM;
    f.channels = 1;
    f.bitsPerSample = 16;
    f.samplesPerSec = 22050;
    f.blockAlign = 2;
    audio::BufferDesc desc;
    desc.flags = audio::DSBCAPS_CTRLVOLUME;
    desc.bufferBytes = 1000;
    desc.format = &f;
    audio::SoundBuffer* b = nullptr;
    struct Case {
        std::uint16_t tag, channels, bits, align;
        std::uint32_t rate;
    };
    for (const Case c : {Case{2, 1, 16, 2, 22050}, Case{1, 6, 16, 12, 22050}, Case{1, 1, 24, 3, 22050},
                         Case{1, 1, 16, 4, 22050}, Case{1, 1, 16, 2, 10}}) {
        f.formatTag = c.tag;
        f.channels = c.channels;
        f.bitsPerSample = c.bits;
        f.blockAlign = c.align;
        f.samplesPerSec = c.rate;
        EXPECT_EQ(d.device->CreateSoundBuffer(desc, &b), plat::DSERR_BADFORMAT) << c.tag << " " << c.bits;
        EXPECT_EQ(b, nullptr);
    }
    // A buffer without a control refuses it.
    f = audio::WaveFormat{1, 1, 22050, 44100, 2, 16, {}};
    ASSERT_EQ(d.device->CreateSoundBuffer(desc, &b), plat::DS_OK);
    EXPECT_EQ(b->SetPan(100), plat::DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(b->SetFrequency(11025), plat::DSERR_CONTROLUNAVAIL);
    b->Release();
}

TEST(SoundMixer, WithoutAnOutputTimeStillPassesForTheBuffers) {
    // No output device at all: the buffers keep their state and a one-shot still ends on time.
    const char* saved = std::getenv("SDL_AUDIODRIVER");
    const std::string savedDriver = saved ? saved : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    audio::testing::setManualMixing(false);
    audio::SoundDevice* device = nullptr;
    ASSERT_EQ(audio::SoundDevice::Create(&device), plat::DS_OK);
    setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1);
    audio::testing::setManualMixing(true);
    audio::DeviceCaps caps;
    device->GetCaps(&caps);
    EXPECT_TRUE(caps.emulated);

    audio::WaveFormat f{1, 1, 22050, 44100, 2, 16, {}};
    audio::BufferDesc desc{audio::DSBCAPS_CTRLVOLUME, 2 * 22050 / 5, &f}; // a fifth of a second
    audio::SoundBuffer* shot = nullptr;
    audio::SoundBuffer* loop = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(desc, &shot), plat::DS_OK);
    ASSERT_EQ(device->CreateSoundBuffer(desc, &loop), plat::DS_OK);
    EXPECT_EQ(shot->SetVolume(-1234), plat::DS_OK);
    // The device's clock moves only with the time that passed: the shot cannot end before its fifth of a
    // second since the start below, and each poll sleeps at least 5 ms, so 60 polls are past its end on
    // any machine.
    const auto start = std::chrono::steady_clock::now();
    shot->Play(0, 0, 0);
    loop->Play(0, 0, audio::DSBPLAY_LOOPING);
    int polls = 0;
    for (; polls < 60 && playing(shot); ++polls)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(playing(shot)) << "still playing after " << took << " s";
    EXPECT_GE(took, 0.19) << "ended before its length";
    EXPECT_TRUE(playing(loop));
    std::int32_t volume = 0;
    shot->GetVolume(&volume);
    EXPECT_EQ(volume, -1234);
    shot->Release();
    loop->Release();
    device->Release();
}

} // namespace
