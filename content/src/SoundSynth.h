// A small synthesizer for the game's sound effects: seeded noise, filters, envelopes, resonators, and the
// 16-bit PCM wave writer. Everything is deterministic: the same seed gives the same sound.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace content::synth {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

using Samples = std::vector<float>;

// White noise in -1 .. 1 from a seeded generator.
class Noise {
  public:
    explicit Noise(std::uint32_t seed) : state(seed * 2654435761u + 0x9E3779B9u) {}
    float white() {
        state = state * 1664525u + 1013904223u;
        return float(std::int32_t(state)) * (1.0f / 2147483648.0f);
    }
    // 0 .. 1
    float uniform() { return 0.5f * (white() + 1.0f); }

  private:
    std::uint32_t state;
};

// A second-order filter (the usual audio biquad forms); its corner can move while it runs.
class Biquad {
  public:
    enum class Kind { LowPass, HighPass, BandPass };
    Biquad(Kind kind, float frequency, float q) : kind(kind) { set(frequency, q); }
    void set(float frequency, float q);
    float process(float x) {
        const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

  private:
    Kind kind;
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// A decaying sine: one mode of a struck plate or a thump, with a frequency that can glide.
struct Mode {
    float frequency, amplitude, decay; // Hz, linear, seconds to fall by 1/e
};

inline float expDecay(float t, float tau) {
    return t < 0.0f ? 0.0f : std::exp(-t / tau);
}
// Rises over attack seconds, then falls by 1/e every tau seconds.
inline float attackDecay(float t, float attack, float tau) {
    if (t < 0.0f) return 0.0f;
    const float rise = t < attack ? t / attack : 1.0f;
    return rise * std::exp(-std::max(0.0f, t - attack) / tau);
}

Samples silence(float seconds);
// Adds the source into the target from the given sample on, scaled.
void mixInto(Samples& target, const Samples& source, std::size_t at, float gain);
float peakOf(const Samples& s);
void normalisePeak(Samples& s, float peak);
// Quiet ends: a short fade in and out so that no sound starts or stops with a click.
void softEnds(Samples& s, float fadeInSeconds, float fadeOutSeconds);
// Makes a loop seamless: the last overlap samples are faded into the first ones and cut off.
void makeLoop(Samples& s, std::size_t overlap);
// A 16-bit PCM RIFF WAVE file, mono or stereo (interleaved), clamped to -1 .. 1.
std::string waveFile(const Samples& samples, int channels, int rate);

} // namespace content::synth
