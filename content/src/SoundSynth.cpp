// The effect synthesizer's building blocks and the wave writer.
#include "SoundSynth.h"

#include <algorithm>

namespace content::synth {

void Biquad::set(float frequency, float q) {
    // The corner is held between 10 Hz and 0.45 of the rate (9922.5 Hz at 22050), below half the
    // rate, so w stays under pi.
    const float f = std::clamp(frequency, 10.0f, 0.45f * float(kRate));
    const float w = float(2.0 * kPi) * f / float(kRate);
    // q is floored at 0.05 so that alpha never divides by zero.
    const float c = std::cos(w), alpha = std::sin(w) / (2.0f * std::max(q, 0.05f));
    const float a0 = 1.0f + alpha;
    switch (kind) {
    case Kind::LowPass:
        b0 = b2 = (1.0f - c) * 0.5f / a0;
        b1 = (1.0f - c) / a0;
        break;
    case Kind::HighPass:
        b0 = b2 = (1.0f + c) * 0.5f / a0;
        b1 = -(1.0f + c) / a0;
        break;
    case Kind::BandPass: // peak gain 1
        b0 = alpha / a0;
        b1 = 0.0f;
        b2 = -alpha / a0;
        break;
    }
    // The feedback terms are the same for every kind, and dividing by a0 here keeps process free
    // of divisions.
    a1 = -2.0f * c / a0;
    a2 = (1.0f - alpha) / a0;
}

Samples silence(float seconds) {
    // A negative length gives an empty buffer; 0.5 s gives 11025 samples.
    return Samples(std::size_t(std::max(0.0f, seconds) * float(kRate)), 0.0f);
}

void mixInto(Samples& target, const Samples& source, std::size_t at, float gain) {
    // A start past the end adds nothing, and the source is cut to fit: a target of 100, at 90 and
    // a source of 20 mix 10 samples.
    if (at >= target.size()) return;
    const std::size_t n = std::min(source.size(), target.size() - at);
    for (std::size_t i = 0; i < n; ++i)
        target[at + i] += source[i] * gain;
}

float peakOf(const Samples& s) {
    float p = 0.0f;
    for (float v : s)
        p = std::max(p, std::fabs(v));
    return p;
}

void normalisePeak(Samples& s, float peak) {
    const float p = peakOf(s);
    // Empty or all-zero input is left as it is rather than divided by zero.
    if (p <= 0.0f) return;
    const float k = peak / p;
    for (float& v : s)
        v *= k;
}

void softEnds(Samples& s, float fadeInSeconds, float fadeOutSeconds) {
    // The ramps start at 0, so the first and last samples end at silence; both fade lengths are
    // capped at the buffer size.
    const std::size_t in = std::min(s.size(), std::size_t(fadeInSeconds * float(kRate)));
    const std::size_t out = std::min(s.size(), std::size_t(fadeOutSeconds * float(kRate)));
    for (std::size_t i = 0; i < in; ++i)
        s[i] *= float(i) / float(in);
    for (std::size_t i = 0; i < out; ++i)
        s[s.size() - 1 - i] *= float(i) / float(out);
}

void makeLoop(Samples& s, std::size_t overlap) {
    // With 1000 samples and an overlap of 100, n is 900, so s[0..99] takes in s[900..999] and the
    // result keeps 900 samples.
    if (overlap == 0 || s.size() <= 2 * overlap) return;
    const std::size_t n = s.size() - overlap;
    // Equal-power crossfade: the tail fades out over the start fading in.
    for (std::size_t i = 0; i < overlap; ++i) {
        const float t = (float(i) + 0.5f) / float(overlap);
        const float in = std::sin(0.5f * float(kPi) * t), out = std::cos(0.5f * float(kPi) * t);
        s[i] = s[i] * in + s[n + i] * out;
    }
    s.resize(n);
}

std::string waveFile(const Samples& samples, int channels, int rate) {
    std::string out;
    auto put16 = [&out](std::uint32_t v) {
        out += char(v & 0xFF);
        out += char((v >> 8) & 0xFF);
    };
    auto put32 = [&put16](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    // The count covers every channel, since stereo samples are interleaved, at two bytes each.
    const std::uint32_t dataBytes = std::uint32_t(samples.size() * 2);
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // The RIFF size leaves out the first 8 bytes: 36 header bytes plus the data.
    put32(36 + dataBytes);
    out += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(std::uint32_t(channels));
    put32(std::uint32_t(rate));
    put32(std::uint32_t(rate * channels * 2));
    put16(std::uint32_t(channels * 2));
    put16(16);
    out += "data";
    put32(dataBytes);
    for (float v : samples) {
        // Going through int16 to uint16 writes the two's complement bytes; 0.5 becomes 16384.
        const long q = std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
        put16(std::uint32_t(std::uint16_t(std::int16_t(q))));
    }
    return out;
}

} // namespace content::synth
