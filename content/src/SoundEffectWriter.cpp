// The sound folder: every effect the sound service plays, synthesized. Guns from a light quick-firer's
// crack to a heavy gun's deep boom with its long rolling tail, explosions, armour strikes (struck steel
// ringing), splashes (a slap, then the hiss of the column falling back), shells in flight (a whistle),
// the wake's wash and the rhythmic beat of reciprocating steam engines. 22050 Hz, 16-bit mono.
#include <cstdio>
#include <functional>

#include "Content.h"
#include "SoundSynth.h"

namespace {

using namespace content::synth;
using Kind = Biquad::Kind;

float timeOf(std::size_t i) {
    return float(i) / float(kRate);
}

// Noise through a 4th-order low-pass whose corner glides from corner0 towards corner1, shaped by an
// attack and an exponential decay.
Samples rumble(Noise& noise, float seconds, float corner0, float corner1, float cornerTau, float attack,
               float tau) {
    Samples s = silence(seconds);
    Biquad a(Kind::LowPass, corner0, 0.7f), b(Kind::LowPass, corner0, 0.7f);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = timeOf(i);
        if (i % 16 == 0) {
            const float fc = corner1 + (corner0 - corner1) * std::exp(-t / cornerTau);
            a.set(fc, 0.7f);
            b.set(fc, 0.7f);
        }
        s[i] = b.process(a.process(noise.white())) * attackDecay(t, attack, tau);
    }
    return s;
}

// A slow random swell (0.4 .. 1.6) that makes a rumble roll rather than hiss.
Samples swell(Noise& noise, float seconds, float rate) {
    Samples s = silence(seconds);
    Biquad lp(Kind::LowPass, rate, 0.7f), lp2(Kind::LowPass, rate, 0.7f);
    float peak = 1e-6f;
    for (float& v : s) {
        v = lp2.process(lp.process(noise.white()));
        peak = std::max(peak, std::fabs(v));
    }
    for (float& v : s)
        v = 1.0f + 0.6f * v / peak;
    return s;
}

// A rumble that rolls: its loudness swells and ebbs at random, rate times a second or so.
Samples rollingRumble(Noise& noise, float seconds, float corner, float attack, float tau, float rate) {
    Samples s = rumble(noise, seconds, corner, std::min(corner, 130.0f), 1.0f, attack, tau);
    const Samples roll = swell(noise, seconds, rate);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] *= roll[i];
    return s;
}

// A sine whose pitch falls from f0 to f1 (1/e every glide seconds), decaying: the body's thump.
Samples thump(float seconds, float f0, float f1, float glide, float attack, float tau) {
    Samples s = silence(seconds);
    double phase = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = timeOf(i);
        const float f = f1 + (f0 - f1) * std::exp(-t / glide);
        phase += 2.0 * kPi * f / kRate;
        s[i] = float(std::sin(phase)) * attackDecay(t, attack, tau);
    }
    return s;
}

// Filtered noise bursts: high-passed for a crack, band-passed for a slap.
Samples burst(Noise& noise, float seconds, Kind kind, float corner, float q, float attack, float tau) {
    Samples s = silence(seconds);
    Biquad a(kind, corner, q), b(kind, corner, q);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = b.process(a.process(noise.white())) * attackDecay(timeOf(i), attack, tau);
    return s;
}

// Sparse clicks through a band-pass: debris, crackle, droplets. rate(t) is clicks a second.
Samples crackle(Noise& noise, float seconds, float corner, const std::function<float(float)>& rate) {
    Samples s = silence(seconds);
    Biquad bp(Kind::BandPass, corner, 4.0f);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = timeOf(i);
        const float impulse = noise.uniform() < rate(t) / float(kRate) ? noise.white() * 6.0f : 0.0f;
        s[i] = bp.process(impulse);
    }
    return s;
}

Samples gunfire(int variant, std::uint32_t seed) {
    const float g = float(variant) / 7.0f;
    const float seconds = 0.9f + 3.3f * g;
    Noise noise(seed);
    Samples out = silence(seconds);
    // The muzzle's crack: sharp and bright for a quick-firer, softer under a heavy gun's blast.
    mixInto(out, burst(noise, 0.2f, Kind::HighPass, 1800.0f - 1200.0f * g, 0.7f, 0.0004f, 0.007f + 0.02f * g),
            0, 1.1f - 0.5f * g);
    mixInto(out,
            rumble(noise, seconds, 3800.0f - 2800.0f * g, 320.0f - 220.0f * g, 0.04f + 0.25f * g, 0.0015f,
                   0.07f + 0.5f * g),
            0, 1.6f);
    mixInto(
        out,
        thump(seconds, 120.0f - 85.0f * g, 0.55f * (120.0f - 85.0f * g), 0.12f, 0.002f, 0.06f + 0.35f * g), 0,
        0.3f + 0.9f * g);
    // The tail: a low roll that lasts seconds for a heavy gun, with its echoes off the sea.
    const Samples tail =
        rollingRumble(noise, seconds, 260.0f - 100.0f * g, 0.04f + 0.1f * g, 0.25f + 1.3f * g, 4.0f);
    mixInto(out, tail, 0, 0.6f + 1.8f * g);
    if (g > 0.3f) {
        Biquad lp(Kind::LowPass, 200.0f, 0.7f);
        Samples echo = tail;
        for (float& v : echo)
            v = lp.process(v);
        mixInto(out, echo, std::size_t(0.45f * kRate), 0.5f * g);
        mixInto(out, echo, std::size_t(1.1f * kRate), 0.3f * g);
    }
    softEnds(out, 0.0f, 0.25f);
    normalisePeak(out, 0.45f + 0.45f * g);
    return out;
}

Samples explosion(int variant, std::uint32_t seed) {
    const float g = float(variant) / 7.0f;
    const float seconds = 1.2f + 3.3f * g;
    Noise noise(seed);
    Samples out = silence(seconds);
    mixInto(out,
            rumble(noise, seconds, 4500.0f - 2500.0f * g, 260.0f - 140.0f * g, 0.08f + 0.3f * g, 0.002f,
                   0.14f + 0.7f * g),
            0, 1.5f);
    mixInto(out, thump(seconds, 90.0f - 55.0f * g, 30.0f, 0.2f, 0.003f, 0.15f + 0.5f * g), 0,
            0.5f + 0.7f * g);
    // Burning and falling debris: crackle thinning out.
    const float end = seconds;
    mixInto(
        out,
        crackle(noise, seconds, 2500.0f, [end](float t) { return 120.0f * std::max(0.0f, 1.0f - t / end); }),
        0, 0.25f);
    if (g > 0.4f) {
        // A second charge going up a moment later.
        mixInto(out, rumble(noise, seconds, 2500.0f, 200.0f, 0.2f, 0.004f, 0.3f + 0.5f * g),
                std::size_t((0.15f + 0.2f * g) * kRate), 0.8f * g);
    }
    const Samples tail = rollingRumble(noise, seconds, 200.0f, 0.1f, 0.5f + 1.5f * g, 3.0f);
    mixInto(out, tail, 0, 0.8f + 1.5f * g);
    softEnds(out, 0.0f, 0.3f);
    normalisePeak(out, 0.5f + 0.4f * g);
    return out;
}

// A shell striking armour: the plate rings with inharmonic modes over the crunch of the impact.
Samples armourStrike(int variant, std::uint32_t seed) {
    Noise noise(seed);
    const float seconds = 1.3f;
    Samples out = silence(seconds);
    const float base = 210.0f + 55.0f * float(variant) + 30.0f * noise.uniform();
    static const float ratios[] = {1.0f, 1.59f, 2.14f, 2.65f, 3.91f, 5.40f, 6.93f};
    for (int m = 0; m < 7; ++m) {
        const float f = base * ratios[m] * (1.0f + 0.01f * noise.white());
        const float tau = (0.55f - 0.06f * float(m)) * (0.8f + 0.4f * noise.uniform());
        const float amp = 1.0f / (1.0f + 0.5f * float(m));
        const double w = 2.0 * kPi * f / kRate;
        const float phase = noise.uniform() * 6.28f;
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] += amp * float(std::sin(w * double(i) + phase)) * attackDecay(timeOf(i), 0.0005f, tau);
    }
    mixInto(out, burst(noise, 0.15f, Kind::BandPass, 2600.0f, 0.9f, 0.0003f, 0.018f), 0, 6.0f);
    mixInto(out, thump(0.3f, 110.0f, 70.0f, 0.05f, 0.001f, 0.05f), 0, 1.2f);
    softEnds(out, 0.0f, 0.2f);
    normalisePeak(out, 0.6f);
    return out;
}

Samples splash(int variant, std::uint32_t seed) {
    const float g = float(variant) / 7.0f;
    const float seconds = 1.0f + 2.6f * g;
    Noise noise(seed);
    Samples out = silence(seconds);
    // The slap of the shell on the water.
    mixInto(out, burst(noise, 0.3f, Kind::BandPass, 500.0f - 200.0f * g, 1.2f, 0.001f, 0.02f + 0.03f * g), 0,
            5.0f);
    mixInto(out, thump(0.4f, 140.0f - 70.0f * g, 60.0f, 0.05f, 0.002f, 0.04f + 0.05f * g), 0, 0.6f);
    // The hiss of the rising column ...
    mixInto(out, burst(noise, seconds, Kind::HighPass, 2200.0f, 0.7f, 0.04f + 0.1f * g, 0.2f + 0.8f * g), 0,
            0.9f);
    // ... and the water falling back, with its droplets.
    const float centre = 0.35f + 0.8f * g, width = 0.25f + 0.55f * g;
    Samples fall = burst(noise, seconds, Kind::LowPass, 1800.0f, 0.7f, 0.0f, 1e6f);
    const Samples drops = crackle(noise, seconds, 3200.0f, [centre, width](float t) {
        const float x = (t - centre) / width;
        return 400.0f * std::exp(-x * x);
    });
    for (std::size_t i = 0; i < fall.size(); ++i) {
        const float x = (timeOf(i) - centre) / width;
        fall[i] = fall[i] * std::exp(-x * x) + 0.3f * drops[i];
    }
    mixInto(out, fall, 0, 0.7f);
    softEnds(out, 0.0f, 0.2f);
    normalisePeak(out, 0.35f + 0.35f * g);
    return out;
}

// A shell in flight: a whistle (narrow band of noise with a faint tone) over the tearing rumble of a
// heavy shell; a seamless loop the service pitches up or down.
Samples shellFlight(int variant, std::uint32_t seed) {
    const float g = float(variant) / 4.0f;
    const float loop = 2.0f, overlap = 0.25f;
    Noise noise(seed);
    Samples out = silence(loop + overlap);
    const float fc = 1500.0f - 1100.0f * g;
    Biquad a(Kind::BandPass, fc, 14.0f), b(Kind::BandPass, fc, 14.0f), lp(Kind::LowPass, 260.0f, 0.7f);
    double phase = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = timeOf(i);
        phase += 2.0 * kPi * fc * (1.0 + 0.004 * std::sin(2.0 * kPi * 5.0 * t)) / kRate;
        const float whistle = b.process(a.process(noise.white())) * 12.0f + 0.25f * float(std::sin(phase));
        const float tearing =
            lp.process(noise.white()) * (1.0f + 0.6f * std::sin(2.0f * float(kPi) * 9.0f * t));
        out[i] = whistle + (0.3f + 1.5f * g) * tearing;
    }
    makeLoop(out, std::size_t(overlap * kRate));
    normalisePeak(out, 0.35f);
    return out;
}

// The wash along a moving hull: a low surge that swells and ebbs, with the hiss of foam on top.
Samples wake(std::uint32_t seed) {
    const float loop = 4.0f, overlap = 0.5f;
    Noise noise(seed);
    Samples out = silence(loop + overlap);
    Biquad lp(Kind::LowPass, 700.0f, 0.7f), lp2(Kind::LowPass, 700.0f, 0.7f),
        hp(Kind::HighPass, 2500.0f, 0.7f);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Two swells in the loop, so the loop's seam falls on the same phase.
        const float surge = 0.6f + 0.4f * std::sin(2.0f * float(kPi) * timeOf(i) / 2.0f);
        out[i] = lp2.process(lp.process(noise.white())) * surge +
                 0.35f * hp.process(noise.white()) * surge * surge;
    }
    makeLoop(out, std::size_t(overlap * kRate));
    normalisePeak(out, 0.3f);
    return out;
}

// A reciprocating steam engine: the exhaust's chuff at every stroke (every third one heavier), the knock
// of the gear, and the low hum of the machinery. A loop of whole strokes, so the beat never stumbles.
Samples engine(int variant, std::uint32_t seed) {
    static const float strokesPerSecond[] = {6.0f, 4.0f, 2.7f};
    const float r = strokesPerSecond[variant];
    const int strokes = std::max(3, int(std::lround(2.4f * r / 3.0f)) * 3);
    const float loop = float(strokes) / r, overlap = 0.3f;
    Noise noise(seed);
    Samples out = silence(loop + overlap);
    const float v = float(variant);
    Samples chuffNoise = burst(noise, loop + overlap, Kind::BandPass, 750.0f - 220.0f * v, 0.8f, 0.0f, 1e6f);
    const std::function<float(float)> strokeAt = [&](float t) {
        float e = 0.0f;
        for (int k = -1; k <= strokes + 2; ++k) {
            const float accent = (k % 3 + 3) % 3 == 0 ? 1.0f : 0.65f;
            e += accent * attackDecay(t - float(k) / r, 0.008f, 0.045f + 0.035f * v);
        }
        return e;
    };
    Biquad knock(Kind::BandPass, 1900.0f - 450.0f * v, 8.0f);
    // Hum partials on whole cycles of the loop.
    const float hum = std::round((48.0f - 9.0f * v) * loop) / loop;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = timeOf(i);
        const float beat = std::fmod(t * r + 0.5f, 1.0f);
        const float click = beat < 0.0025f ? noise.white() * 4.0f : 0.0f;
        out[i] = chuffNoise[i] * strokeAt(t) * 8.0f + 0.4f * knock.process(click) +
                 0.1f * float(std::sin(2.0 * kPi * hum * t) + 0.5 * std::sin(4.0 * kPi * hum * t) +
                              0.25 * std::sin(6.0 * kPi * hum * t));
    }
    makeLoop(out, std::size_t(overlap * kRate));
    normalisePeak(out, 0.4f);
    return out;
}

bool writeSound(const content::Context& ctx, const std::string& name, const Samples& s) {
    return content::writeFile(ctx.outFolder + "sound/" + name, waveFile(s, 1, kRate));
}

bool writeSounds(const content::Context& ctx) {
    char name[32];
    for (int v = 0; v < 8; ++v) {
        std::snprintf(name, sizeof(name), "gunfire%d.wav", v);
        if (!writeSound(ctx, name, gunfire(v, 100 + std::uint32_t(v)))) return false;
        std::snprintf(name, sizeof(name), "explode%d.wav", v);
        if (!writeSound(ctx, name, explosion(v, 200 + std::uint32_t(v)))) return false;
        std::snprintf(name, sizeof(name), "armproj%d.wav", v);
        if (!writeSound(ctx, name, armourStrike(v, 300 + std::uint32_t(v)))) return false;
        std::snprintf(name, sizeof(name), "splash%d.wav", v);
        if (!writeSound(ctx, name, splash(v, 400 + std::uint32_t(v)))) return false;
    }
    for (int v = 0; v < 5; ++v) {
        std::snprintf(name, sizeof(name), "shell%d.wav", v);
        if (!writeSound(ctx, name, shellFlight(v, 500 + std::uint32_t(v)))) return false;
    }
    for (int v = 0; v < 3; ++v) {
        std::snprintf(name, sizeof(name), "engine%d.wav", v);
        if (!writeSound(ctx, name, engine(v, 600 + std::uint32_t(v)))) return false;
    }
    // The sound options' test sounds: a medium gun, explosion and splash heard close by.
    return writeSound(ctx, "wake0.wav", wake(700)) && writeSound(ctx, "testgfire.wav", gunfire(4, 800)) &&
           writeSound(ctx, "testexpl.wav", explosion(4, 801)) &&
           writeSound(ctx, "testsplash.wav", splash(4, 802));
}

content::WriterRegistration reg("sounds", 50, writeSounds);

} // namespace
