// The software mixer: each playing buffer is resampled to the output rate by linear interpolation, scaled
// by its volume and pan, and added into the output.
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace plat::audio {

float gainOf(std::int32_t hundredthsDb) {
    // Silence below the floor and no boost above zero; in between, hundredths of a decibel over
    // 2000 give an amplitude exponent: -600 becomes 10^-0.3, about 0.5.
    if (hundredthsDb <= -10000) return 0.0f;
    if (hundredthsDb >= 0) return 1.0f;
    return std::pow(10.0f, float(hundredthsDb) / 2000.0f);
}

void updateGains(Voice& v) {
    const float g = gainOf(v.volume);
    // The pan takes its hundredths of a decibel off the other side only.
    v.gainLeft = g * (v.pan > 0 ? gainOf(-v.pan) : 1.0f);
    v.gainRight = g * (v.pan < 0 ? gainOf(v.pan) : 1.0f);
}

namespace {

inline float sampleValue(std::int16_t s) {
    // Signed 16-bit samples are centred on 0 and unsigned 8-bit samples on 128; both end up in
    // [-1, 1).
    return float(s) * (1.0f / 32768.0f);
}
inline float sampleValue(std::uint8_t s) {
    return float(int(s) - 128) * (1.0f / 128.0f);
}

// Scales the low 32 bits of a position to a fraction of a frame.
constexpr float kFraction = 1.0f / 4294967296.0f;

template <class S, int C>
inline void addFrame(const S* d, std::uint32_t idx, std::uint32_t next, float frac, float gl, float gr,
                     float* o) {
    if constexpr (C == 1) {
        const float a = sampleValue(d[idx]), b = sampleValue(d[next]);
        // Linear interpolation: with a = 0.2, b = 0.6 and frac = 0.25, s = 0.3.
        const float s = a + (b - a) * frac;
        o[0] += s * gl;
        o[1] += s * gr;
    } else {
        // Stereo frames interleave left and right, so frame idx starts at sample idx * 2.
        const float al = sampleValue(d[idx * 2]), bl = sampleValue(d[next * 2]);
        const float ar = sampleValue(d[idx * 2 + 1]), br = sampleValue(d[next * 2 + 1]);
        o[0] += (al + (bl - al) * frac) * gl;
        o[1] += (ar + (br - ar) * frac) * gr;
    }
}

template <class S, int C> void mixOne(Voice& v, float* out, int frames, std::uint64_t step) {
    const S* d = reinterpret_cast<const S*>(v.data->bytes.data());
    const std::uint32_t n = v.frames;
    // One past the last frame, in the same 32.32 units as position.
    const std::uint64_t end = std::uint64_t(n) << 32;
    // Below this every frame has a following frame to interpolate towards.
    const std::uint64_t inner = n >= 2 ? std::uint64_t(n - 1) << 32 : 0;
    const float gl = v.gainLeft, gr = v.gainRight;
    std::uint64_t pos = v.position;
    int i = 0;
    while (i < frames) {
        if (pos < inner) {
            // Counts the output frames still below inner, rounded up: with pos 0, inner 3<<32 and
            // step 2<<32, steps is 2, covering frames 0 and 2. These frames read idx + 1 with no
            // bounds check.
            const std::uint64_t steps = (inner - pos + step - 1) / step;
            const int count = int(std::min<std::uint64_t>(steps, std::uint64_t(frames - i)));
            float* o = out + 2 * i;
            for (int k = 0; k < count; ++k, o += 2) {
                const std::uint32_t idx = std::uint32_t(pos >> 32);
                addFrame<S, C>(d, idx, idx + 1, float(pos & 0xFFFFFFFFu) * kFraction, gl, gr, o);
                pos += step;
            }
            i += count;
            continue;
        }
        if (pos >= end) {
            // A voice that is not looping stops and rewinds at its end, and adds nothing to the
            // rest of this call; a looping one wraps and goes on.
            if (!v.looping) {
                v.playing = false;
                pos = 0;
                break;
            }
            pos %= end;
            continue;
        }
        // The last frame leads back to the first when looping and holds otherwise.
        const std::uint32_t idx = std::uint32_t(pos >> 32);
        const std::uint32_t next = idx + 1 < n ? idx + 1 : (v.looping ? 0 : idx);
        addFrame<S, C>(d, idx, next, float(pos & 0xFFFFFFFFu) * kFraction, gl, gr, out + 2 * i);
        pos += step;
        ++i;
    }
    // Saved so the next call resumes at the exact fraction.
    v.position = pos;
}

void advance(Voice& v, int frames, std::uint64_t step) {
    const std::uint64_t end = std::uint64_t(v.frames) << 32;
    // Moves the voice on with no sample reads; the end > 0 check keeps the modulo from dividing by
    // zero.
    std::uint64_t pos = v.position + step * std::uint64_t(frames);
    if (pos >= end) {
        if (v.looping && end > 0) {
            pos %= end;
        } else {
            v.playing = false;
            pos = 0;
        }
    }
    v.position = pos;
}

} // namespace

void mixVoices(const std::vector<Voice*>& voices, float* out, int frames, int outputRate) {
    if (frames <= 0 || outputRate <= 0) return;
    for (Voice* vp : voices) {
        Voice& v = *vp;
        // Lost voices keep their place and are neither mixed nor advanced.
        if (!v.playing || v.lost) continue;
        if (v.frames == 0 || !v.data) {
            v.playing = false;
            continue;
        }
        // A frequency of 0 plays at the buffer's own rate.
        const std::uint32_t rate = v.frequency ? v.frequency : v.nativeRate;
        // Source frames per output frame in 32.32: a 44100 buffer on a 22050 output steps 2<<32.
        const std::uint64_t step = (std::uint64_t(rate) << 32) / std::uint64_t(outputRate);
        // Without an output, or at zero gain, the voice only keeps time.
        if (!out || (v.gainLeft == 0.0f && v.gainRight == 0.0f)) {
            advance(v, frames, step);
            continue;
        }
        // Any width but 16 is read as 8-bit, and any channel count but 2 as mono.
        const bool wide = v.bitsPerSample == 16;
        if (v.channels == 2)
            wide ? mixOne<std::int16_t, 2>(v, out, frames, step)
                 : mixOne<std::uint8_t, 2>(v, out, frames, step);
        else
            wide ? mixOne<std::int16_t, 1>(v, out, frames, step)
                 : mixOne<std::uint8_t, 1>(v, out, frames, step);
    }
}

} // namespace plat::audio
