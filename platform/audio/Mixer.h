// Inside the sound device: the mixing state of one buffer and the mixer that adds the playing buffers
// into the output. Everything here is guarded by the device's lock.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/WaveFile.h"

namespace plat::audio {

// Sample bytes, shared between a buffer and its duplicates.
struct SampleData {
    std::vector<std::uint8_t> bytes;
};

struct Voice {
    std::shared_ptr<SampleData> data;
    std::shared_ptr<SampleData> pending; // a locked copy waiting for Unlock
    std::uint32_t flags = 0;
    std::uint16_t channels = 1, bitsPerSample = 16, blockAlign = 2;
    std::uint32_t nativeRate = 22050;
    std::uint32_t frames = 0; // whole frames of the data
    bool playing = false, looping = false, lost = false;
    // Frames played, as 32.32 fixed point so that any rate ratio steps exactly.
    std::uint64_t position = 0;
    std::int32_t volume = 0, pan = 0;
    std::uint32_t frequency = 0; // 0: the native rate
    float gainLeft = 1.0f, gainRight = 1.0f;
};

// Hundredths of a decibel as a gain; -10000 and below are silence.
float gainOf(std::int32_t hundredthsDb);
void updateGains(Voice& v);

// Adds frames of every playing voice into out (stereo interleaved, not cleared here) and moves the
// voices on; with out null the voices only move, as time passes for them.
void mixVoices(const std::vector<Voice*>& voices, float* out, int frames, int outputRate);

} // namespace plat::audio
