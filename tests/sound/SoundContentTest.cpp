// The generated sound and music folders, listened to by measure: every file the service asks for is
// there and readable, nothing clips, and each sound has the character of what it is (a heavy gun deeper
// and longer than a light one, a splash hissing, a shell whistling, an engine beating, loops seamless).
#include <gtest/gtest.h>

#include <complex>
#include <filesystem>
#include <numeric>

#include "platform/audio/WaveFile.h"

namespace {

// The measured values cover only the first channel, scaled so that a 16-bit sample maps into [-1,
// 1).
struct Sound {
    plat::audio::WaveFormat format;
    std::vector<float> samples; // the first channel
    double seconds = 0, peak = 0, rms = 0;
};

// Reads the file's data as 16-bit samples and keeps every channels-th one, which is the first
// channel of each interleaved frame. For example, one second of stereo at 22050 Hz gives 44100 raw
// values, 22050 samples and seconds = 1.0. If the file cannot be opened, it records a test failure
// and returns an all-zero Sound, so the caller's format checks fail as well.
Sound load(const std::string& path) {
    Sound s;
    plat::audio::WaveReader reader;
    std::string error;
    if (!reader.Open(path, error)) {
        ADD_FAILURE() << path << " " << error;
        return s;
    }
    s.format = reader.Format();
    std::vector<std::int16_t> raw(reader.DataSize() / 2);
    std::uint32_t read = 0;
    EXPECT_TRUE(reader.Read(raw.data(), reader.DataSize(), &read, error)) << path;
    const int channels = std::max<int>(1, s.format.channels);
    for (std::size_t i = 0; i < raw.size(); i += std::size_t(channels)) {
        const float v = raw[i] / 32768.0f;
        s.samples.push_back(v);
        s.peak = std::max(s.peak, double(std::fabs(v)));
        s.rms += double(v) * v;
    }
    // The max with 1 keeps an empty sound from dividing by zero; rms and seconds then stay 0.
    s.rms = std::sqrt(s.rms / std::max<std::size_t>(1, s.samples.size()));
    s.seconds = double(s.samples.size()) / std::max<double>(1.0, s.format.samplesPerSec);
    return s;
}

// Computes an in-place radix-2 transform, so n must be a power of two; spectrum always passes
// 4096.
void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    // Reorders the values by bit reversal: j is kept as i with its bits reversed, by adding one
    // from the top bit down. With n = 8, i = 1 gives j = 4 and i = 3 gives j = 6, and those pairs
    // swap.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Butterflies over blocks of doubling length, with the twiddle z stepping by e^(-2πi/len).
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * M_PI / double(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> z = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k, z *= w) {
                const auto u = a[i + k], v = a[i + k + len / 2] * z;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Power by frequency (bins of rate / 4096 Hz) summed over the whole sound.
std::vector<double> spectrum(const Sound& s) {
    // Uses Hann-windowed frames of 4096 samples that overlap by half (a hop of 2048). One second
    // at 22050 Hz gives frames starting at 0 through 16384, nine in all. A sound shorter than 4096
    // samples yields all zeros.
    const std::size_t n = 4096;
    std::vector<double> power(n / 2, 0.0);
    for (std::size_t start = 0; start + n <= s.samples.size(); start += n / 2) {
        std::vector<std::complex<double>> a(n);
        for (std::size_t i = 0; i < n; ++i)
            a[i] = s.samples[start + i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n)));
        fft(a);
        for (std::size_t k = 0; k < n / 2; ++k)
            power[k] += std::norm(a[k]);
    }
    return power;
}

// At 22050 Hz each bin is about 5.38 Hz wide.
double binHz(const Sound& s) {
    return double(s.format.samplesPerSec) / 4096.0;
}

// Gives the power-weighted mean frequency of the whole sound.
double centroid(const Sound& s) {
    const auto p = spectrum(s);
    double weighted = 0, total = 0;
    for (std::size_t k = 0; k < p.size(); ++k) {
        weighted += p[k] * double(k) * binHz(s);
        total += p[k];
    }
    return weighted / total;
}

// Gives the fraction of power in bins whose frequency is at least hz. At 22050 Hz and hz = 200,
// that is bin 38 (about 204.6 Hz) and up.
double shareAbove(const Sound& s, double hz) {
    const auto p = spectrum(s);
    double above = 0, total = 0;
    for (std::size_t k = 0; k < p.size(); ++k) {
        total += p[k];
        if (double(k) * binHz(s) >= hz) above += p[k];
    }
    return above / total;
}

// Seconds from the loudest 10 ms until the level stays 40 dB below it.
double tail(const Sound& s) {
    // Uses windows of 10 ms, which is 220 samples at 22050 Hz.
    const std::size_t w = s.format.samplesPerSec / 100;
    std::vector<double> level;
    for (std::size_t i = 0; i + w <= s.samples.size(); i += w) {
        double e = 0;
        for (std::size_t k = 0; k < w; ++k)
            e += double(s.samples[i + k]) * s.samples[i + k];
        level.push_back(std::sqrt(e / double(w)));
    }
    const auto loudest = std::max_element(level.begin(), level.end());
    std::size_t last = std::size_t(loudest - level.begin());
    // last ends as the final window after the loudest that is above 1% of it (-40 dB). For
    // example, loudest at window 5 and last loud window 155 gives 1.5 s; a sound whose loudest
    // window is its last gives 0.
    for (std::size_t i = last; i < level.size(); ++i)
        if (level[i] > *loudest * 0.01) last = i;
    return double(last - std::size_t(loudest - level.begin())) * 0.01;
}

const std::string kSound = std::string(TESSARIN_MAIN_DIR) + "sound/";

// The list holds 45 names, and armproj1.wav is checked twice because it also falls in its family.
// The bounds require mono 16-bit 22050 Hz PCM, between 0.5 and 6 seconds long, with headroom below
// full scale.
TEST(SoundContent, EveryEffectTheServiceAsksForIsThereAndNoneClips) {
    std::vector<std::string> names = {"wake0.wav", "testgfire.wav", "testexpl.wav", "testsplash.wav",
                                      "armproj1.wav"};
    for (const char* family : {"gunfire", "armproj", "explode", "splash"})
        for (int v = 0; v < 8; ++v)
            names.push_back(family + std::to_string(v) + ".wav");
    for (int v = 0; v < 5; ++v)
        names.push_back("shell" + std::to_string(v) + ".wav");
    for (int v = 0; v < 3; ++v)
        names.push_back("engine" + std::to_string(v) + ".wav");
    for (const std::string& name : names) {
        const Sound s = load(kSound + name);
        EXPECT_EQ(s.format.formatTag, 1) << name;
        EXPECT_EQ(s.format.channels, 1) << name;
        EXPECT_EQ(s.format.bitsPerSample, 16) << name;
        EXPECT_EQ(s.format.samplesPerSec, 22050u) << name;
        EXPECT_GT(s.seconds, 0.5) << name;
        EXPECT_LT(s.seconds, 6.0) << name;
        EXPECT_LE(s.peak, 0.92) << name;
        EXPECT_GE(s.peak, 0.25) << name;
        EXPECT_GT(s.rms, 0.01) << name;
    }
}

// Both families compare variant 7 against variant 0. The heavy one's centroid must be under a
// third of the light one's, and its tail must be over twice as long and over 1.5 s.
TEST(SoundContent, HeavyGunsAndBigBurstsAreDeeperLongerAndLouder) {
    for (const char* family : {"gunfire", "explode"}) {
        const Sound light = load(kSound + family + "0.wav"), heavy = load(kSound + family + "7.wav");
        EXPECT_LT(centroid(heavy) * 3.0, centroid(light)) << family;
        EXPECT_GT(tail(heavy), 2.0 * tail(light)) << family;
        EXPECT_GT(tail(heavy), 1.5) << family;
        EXPECT_GT(heavy.peak, light.peak) << family;
        // Deep: most of a heavy gun's power lies below 200 Hz.
        EXPECT_LT(shareAbove(heavy, 200.0), 0.5) << family;
    }
    // A light gun's crack: its onset is sharp, the peak within the first 20 ms.
    const Sound light = load(kSound + "gunfire0.wav");
    // Compares by magnitude, so a negative peak counts; 22050 / 50 samples is 20 ms.
    const auto loudest = std::max_element(light.samples.begin(), light.samples.end(),
                                          [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    EXPECT_LT(loudest - light.samples.begin(), 22050 / 50);
}

TEST(SoundContent, SplashesHissShellsWhistleArmourRingsEnginesBeat) {
    for (int v : {0, 7}) {
        const Sound s = load(kSound + "splash" + std::to_string(v) + ".wav");
        EXPECT_GT(shareAbove(s, 2000.0), 0.3) << v;
    }
    // A shell's whistle: a narrow band carries much of its power, lower for a heavier shell.
    auto whistle = [](const Sound& s, double& hz) {
        // Looks for the peak only from 250 Hz up, so rumble below that cannot be mistaken for the
        // whistle. The band is the peak frequency ±10%; for a peak at 1500 Hz, that is 1350 to
        // 1650 Hz, about 56 bins, compared with all power from 250 Hz up.
        const auto p = spectrum(s);
        // At 22050 Hz this is bin 46.
        const std::size_t from = std::size_t(250.0 / binHz(s));
        const auto top = std::max_element(p.begin() + long(from), p.end());
        hz = double(top - p.begin()) * binHz(s);
        double band = 0, total = 0;
        for (std::size_t k = from; k < p.size(); ++k) {
            total += p[k];
            if (std::fabs(double(k) * binHz(s) - hz) < 0.1 * hz) band += p[k];
        }
        return band / total;
    };
    double light = 0, heavy = 0;
    EXPECT_GT(whistle(load(kSound + "shell0.wav"), light), 0.4);
    whistle(load(kSound + "shell4.wav"), heavy);
    EXPECT_NEAR(light, 1500.0, 150.0);
    EXPECT_LT(heavy, 0.5 * light);
    // Struck steel rings on: a second after the strike it is still heard.
    EXPECT_GT(tail(load(kSound + "armproj3.wav")), 0.8);

    // An engine's beat: its loudness repeats every stroke.
    const double strokes[] = {6.0, 4.0, 2.7};
    // Each level is the summed magnitude of a 110-sample block, which is 5 ms at 22050 Hz, so
    // there are 200 blocks a second, as the lag uses.
    for (int v = 0; v < 3; ++v) {
        const Sound s = load(kSound + "engine" + std::to_string(v) + ".wav");
        std::vector<double> level;
        for (std::size_t i = 0; i + 110 <= s.samples.size(); i += 110) {
            double e = 0;
            for (std::size_t k = 0; k < 110; ++k)
                e += std::fabs(s.samples[i + k]);
            level.push_back(e);
        }
        const double mean = std::accumulate(level.begin(), level.end(), 0.0) / double(level.size());
        // Gives the autocorrelation of the mean-removed envelope at a lag. For 6 strokes a second,
        // the full period is 33 blocks and the half period is 17 blocks; the beat must correlate
        // positively at the period and more than twice as strongly as at half of it.
        auto correlation = [&](double seconds) {
            const std::size_t lag = std::size_t(std::lround(seconds * 200.0));
            double c = 0, n = 0;
            for (std::size_t i = 0; i + lag < level.size(); ++i, ++n)
                c += (level[i] - mean) * (level[i + lag] - mean);
            return c / n;
        };
        EXPECT_GT(correlation(1.0 / strokes[v]), 0.0) << v;
        EXPECT_GT(correlation(1.0 / strokes[v]), 2.0 * correlation(0.5 / strokes[v])) << v;
    }
}

// These files are played as loops, so the last sample is followed by the first.
TEST(SoundContent, LoopsJoinWithoutAClick) {
    for (const char* name :
         {"shell0.wav", "shell4.wav", "wake0.wav", "engine0.wav", "engine1.wav", "engine2.wav"}) {
        const Sound s = load(kSound + name);
        ASSERT_GT(s.samples.size(), 100u) << name;
        std::vector<double> steps;
        for (std::size_t i = 1; i < s.samples.size(); ++i)
            steps.push_back(std::fabs(double(s.samples[i]) - s.samples[i - 1]));
        std::sort(steps.begin(), steps.end());
        const double seam = std::fabs(double(s.samples.front()) - s.samples.back());
        // The step across the seam is an ordinary one, not a jump.
        EXPECT_LE(seam, steps[steps.size() * 99 / 100]) << name;
    }
}

// Every .wav in the music folder is counted and checked, and the level checks use the first
// channel only.
TEST(SoundContent, MusicTracksAreThereInStereoAtMatchedLevels) {
    const std::string music = std::string(TESSARIN_MAIN_DIR) + "music/";
    int tracks = 0;
    for (const auto& entry : std::filesystem::directory_iterator(music)) {
        if (entry.path().extension() != ".wav") continue;
        ++tracks;
        const Sound s = load(entry.path().string());
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(s.format.channels, 2) << name;
        EXPECT_EQ(s.format.samplesPerSec, 22050u) << name;
        EXPECT_GT(s.seconds, 30.0) << name;
        EXPECT_LE(s.peak, 0.9) << name;
        EXPECT_GT(s.rms, 0.05) << name;
        // Notes, not noise: the power gathers in few frequencies.
        const auto p = spectrum(s);
        std::vector<double> sorted(p.begin(), p.end());
        std::sort(sorted.rbegin(), sorted.rend());
        const double total = std::accumulate(p.begin(), p.end(), 0.0);
        // The top twentieth of the 2048 bins is 102 bins, and these must hold over 70% of the
        // power.
        const double top = std::accumulate(sorted.begin(), sorted.begin() + long(sorted.size() / 20), 0.0);
        EXPECT_GT(top / total, 0.7) << name;
    }
    // At least three tracks are required, and the two named tracks must exist among them.
    EXPECT_GE(tracks, 3);
    for (const char* named : {"music11march.wav", "music04rus.wav"})
        EXPECT_TRUE(std::filesystem::exists(music + named)) << named;
}

} // namespace
