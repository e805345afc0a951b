// The sound mixer with every voice the sound service can have at once playing and heard: 1024 positioned
// sounds (each at its own frequency, volume and pan), the 8 effect channels and the music, mixed to the
// service's 22050 Hz stereo output in the output's 512-frame blocks. Reports the mixer's share of one core.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/audio/SoundDevice.h"

namespace {

namespace audio = plat::audio;

constexpr int kRate = 22050;
constexpr int kBlock = 512;

audio::SoundBuffer* makeBuffer(audio::SoundDevice* device, int channels, double seconds, double hz) {
    audio::WaveFormat f{1,
                        std::uint16_t(channels),
                        kRate,
                        std::uint32_t(kRate * channels * 2),
                        std::uint16_t(channels * 2),
                        16,
                        {}};
    const std::uint32_t frames = std::uint32_t(seconds * kRate);
    audio::BufferDesc d{audio::DSBCAPS_CTRLVOLUME | audio::DSBCAPS_CTRLPAN | audio::DSBCAPS_CTRLFREQUENCY,
                        frames * f.blockAlign, &f};
    audio::SoundBuffer* b = nullptr;
    if (device->CreateSoundBuffer(d, &b) != plat::DS_OK) return nullptr;
    void* p = nullptr;
    std::uint32_t n = 0;
    b->Lock(0, 0, &p, &n, nullptr, nullptr, audio::DSBLOCK_ENTIREBUFFER);
    auto* s = static_cast<std::int16_t*>(p);
    for (std::uint32_t i = 0; i < n / 2; ++i)
        s[i] = std::int16_t(8000.0 * std::sin(2.0 * M_PI * hz * double(i / std::uint32_t(channels)) / kRate));
    b->Unlock(p, n, nullptr, 0);
    return b;
}

void BM_MixEveryVoice(benchmark::State& state) {
    audio::testing::setManualMixing(true);
    audio::SoundDevice* device = nullptr;
    audio::SoundDevice::Create(&device);
    std::vector<audio::SoundBuffer*> voices;
    const int positioned = int(state.range(0));
    for (int i = 0; i < positioned + 8; ++i) {
        audio::SoundBuffer* b = makeBuffer(device, 1, 2.0 + (i % 5) * 0.5, 110.0 + 7.0 * (i % 60));
        // Detuned, shifted and placed as the positioned sounds are.
        b->SetFrequency(std::uint32_t(kRate * (0.6 + 0.8 * double(i % 97) / 97.0)));
        b->SetVolume(-(i % 31) * 100);
        b->SetPan((i % 17 - 8) * 500);
        b->Play(0, 0, audio::DSBPLAY_LOOPING);
        voices.push_back(b);
    }
    audio::SoundBuffer* music = makeBuffer(device, 2, 30.0, 440.0);
    music->Play(0, 0, 0);
    voices.push_back(music);

    std::vector<float> out(2 * kBlock);
    // The mixer's own time on its core: the machine may be busy with other work.
    auto cpuSeconds = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
    };
    const double start = cpuSeconds();
    for (auto _ : state) {
        audio::testing::mix(device, out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    const double spent = cpuSeconds() - start;
    const double played = double(state.iterations()) * kBlock / kRate;
    state.counters["voices"] = double(voices.size());
    state.counters["core_share_pct"] = 100.0 * spent / played;
    for (auto* b : voices)
        b->Release();
    device->Release();
}

} // namespace

// The service's largest number: 1024 positioned sounds, plus the 8 channels and the music.
BENCHMARK(BM_MixEveryVoice)->Arg(1024)->Arg(64)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
