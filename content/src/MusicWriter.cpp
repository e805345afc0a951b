// The music folder: public-domain tunes of the fleet's day arranged for a military band (trumpets and
// clarinets on the tune, tuba on the beat, horns on the after-beat, side drum and bass drum) and rendered
// through the General MIDI soundfont Debian packages. 22050 Hz, 16-bit stereo.
#include <fluidsynth.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Content.h"
#include "SoundSynth.h"

namespace {

using content::synth::kRate;
using content::synth::Samples;

const char* kSoundFonts[] = {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/default-GM.sf2"};

// General MIDI programs and percussion keys.
enum Program {
    kTrumpet = 56,
    kTrombone = 57,
    kTuba = 58,
    kHorn = 60,
    kClarinet = 71,
    kPiccolo = 72,
    kFlute = 73
};
enum Drum { kBassDrum = 36, kSideStick = 37, kSnare = 38, kCrash = 49 };
constexpr int kDrumChannel = 9;

struct Note {
    int pitch; // MIDI key, 0 for a rest
    float beats;
};

// One chord a bar: "Am", "E7", "C", "Dm", "F", "G".
struct Tune {
    const char* file;
    int beatsPerBar;
    std::vector<float> tempi; // beats a minute of each pass of the tune
    int melodyShift;          // semitones the written melody is played up
    int doubling;             // the second voice of the tune from the second pass on
    std::vector<Note> melody;
    std::vector<const char*> chords;
};

// Notes by name: "E5" is MIDI 76.
constexpr int key(char letter, int octave, int accidental = 0) {
    const int steps[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    return 12 * (octave + 1) + steps[letter - 'A'] + accidental;
}

// Korobeiniki, the peddlers' song (folk tune, printed in the 1860s).
Tune korobeiniki() {
    const float q = 1.0f, e = 0.5f, dq = 1.5f, h = 2.0f;
    return {"music04rus.wav",
            4,
            {112.0f, 126.0f, 144.0f},
            0,
            kClarinet,
            {{key('E', 5), q}, {key('B', 4), e}, {key('C', 5), e},  {key('D', 5), q}, {key('C', 5), e},
             {key('B', 4), e}, {key('A', 4), q}, {key('A', 4), e},  {key('C', 5), e}, {key('E', 5), q},
             {key('D', 5), e}, {key('C', 5), e}, {key('B', 4), dq}, {key('C', 5), e}, {key('D', 5), q},
             {key('E', 5), q}, {key('C', 5), q}, {key('A', 4), q},  {key('A', 4), h}, {key('D', 5), dq},
             {key('F', 5), e}, {key('A', 5), q}, {key('G', 5), e},  {key('F', 5), e}, {key('E', 5), dq},
             {key('C', 5), e}, {key('E', 5), q}, {key('D', 5), e},  {key('C', 5), e}, {key('B', 4), q},
             {key('B', 4), e}, {key('C', 5), e}, {key('D', 5), q},  {key('E', 5), q}, {key('C', 5), q},
             {key('A', 4), q}, {key('A', 4), h}},
            {"E7", "Am", "E", "Am", "Dm", "C", "E", "Am"}};
}

// What Shall We Do with the Drunken Sailor (sea shanty, sung in the sailing navies of the 19th century).
Tune drunkenSailor() {
    const float q = 1.0f, e = 0.5f, h = 2.0f;
    const int A = key('A', 4), G = key('G', 4), D = key('D', 4), F = key('F', 4), C = key('C', 4),
              E = key('E', 4), B = key('B', 4), c = key('C', 5), d = key('D', 5);
    std::vector<Note> verse = {{A, q}, {A, e}, {A, e}, {A, q}, {A, e}, {A, e}, {A, q}, {D, q}, {F, q},
                               {A, q}, {G, q}, {G, e}, {G, e}, {G, q}, {G, e}, {G, e}, {G, q}, {C, q},
                               {E, q}, {G, q}, {A, q}, {A, e}, {A, e}, {A, q}, {A, e}, {A, e}, {A, q},
                               {B, q}, {c, q}, {d, q}, {c, q}, {A, q}, {G, q}, {E, q}, {D, h}, {D, h}};
    const std::vector<Note> chorus = {{A, h}, {A, h}, {A, q}, {D, q}, {F, q}, {A, q}, {G, h}, {G, h},
                                      {G, q}, {C, q}, {E, q}, {G, q}, {A, h}, {A, h}, {A, q}, {B, q},
                                      {c, q}, {d, q}, {c, q}, {A, q}, {G, q}, {E, q}, {D, h}, {D, h}};
    verse.insert(verse.end(), chorus.begin(), chorus.end());
    return {"music01sailor.wav",
            4,
            {126.0f, 138.0f},
            0,
            kPiccolo,
            verse,
            {"Dm", "Dm", "C", "C", "Dm", "Dm", "C", "Dm", "Dm", "Dm", "C", "C", "Dm", "Dm", "C", "Dm"}};
}

// Yankee Doodle, the fife-and-drum march of the 18th century, still a band march of the 1890s.
Tune yankeeDoodle() {
    const float q = 1.0f, e = 0.5f;
    const int C = key('C', 4), D = key('D', 4), E = key('E', 4), F = key('F', 4), g = key('G', 3),
              a = key('A', 3), b = key('B', 3), f = key('F', 3), e3 = key('E', 3);
    return {"music11march.wav",
            2,
            {112.0f, 112.0f, 120.0f},
            12,
            kPiccolo,
            {{C, e}, {C, e}, {D, e}, {E, e}, {C, e}, {E, e}, {D, e},  {g, e}, {C, e}, {C, e}, {D, e},
             {E, e}, {C, q}, {b, q}, {C, e}, {C, e}, {D, e}, {E, e},  {F, e}, {E, e}, {D, e}, {C, e},
             {b, e}, {g, e}, {a, e}, {b, e}, {C, q}, {C, q}, {a, e},  {b, e}, {a, e}, {g, e}, {a, e},
             {b, e}, {C, q}, {g, e}, {a, e}, {g, e}, {f, e}, {e3, q}, {g, q}, {a, e}, {b, e}, {a, e},
             {g, e}, {a, e}, {b, e}, {C, e}, {a, e}, {g, e}, {C, e},  {b, e}, {D, e}, {C, q}, {C, q}},
            {"C", "G", "C", "G", "C", "F", "G", "C", "F", "C", "G", "C", "F", "F", "G", "C"}};
}

struct Chord {
    int root; // pitch class
    bool minor;
    bool seventh;
};

Chord parseChord(const char* name) {
    Chord c{};
    c.root = key(name[0], -1) % 12;
    c.minor = name[1] == 'm';
    c.seventh = name[1] == '7' || (name[1] && name[2] == '7');
    return c;
}

struct Event {
    double seconds;
    int channel, key, velocity; // velocity 0: note off
};

// Writes the arrangement of a tune into timed note events.
class Score {
  public:
    std::vector<Event> events;
    double now = 0.0; // seconds at the start of the bar being written

    void note(double at, double length, int channel, int k, int velocity) {
        events.push_back({at, channel, k, std::clamp(velocity, 1, 127)});
        events.push_back({at + length, channel, k, 0});
    }
    // A small, repeatable unevenness of touch.
    int touch(int velocity) {
        state = state * 1103515245u + 12345u;
        return velocity + int((state >> 16) % 9) - 4;
    }

  private:
    std::uint32_t state = 7;
};

void arrange(const Tune& tune, Score& score) {
    const int bars = int(tune.chords.size());
    const int n = tune.beatsPerBar;
    double t = 0.0;
    // Two bars of drums lead in.
    const double leadBeat = 60.0 / tune.tempi.front();
    for (int beat = 0; beat < 2 * n; ++beat) {
        const double at = t + beat * leadBeat;
        score.note(at, 0.2, kDrumChannel, beat % n == 0 ? kBassDrum : kSnare,
                   score.touch(beat % n == 0 ? 96 : 70));
        score.note(at + 0.5 * leadBeat, 0.1, kDrumChannel, kSnare, score.touch(52));
    }
    t += 2 * n * leadBeat;
    for (std::size_t pass = 0; pass < tune.tempi.size(); ++pass) {
        const double beat = 60.0 / tune.tempi[pass];
        const bool full = pass > 0;
        // The tune.
        double at = t;
        for (const Note& m : tune.melody) {
            const double length = m.beats * beat;
            if (m.pitch) {
                const int k = m.pitch + tune.melodyShift;
                score.note(at, length * 0.92, 0, k, score.touch(full ? 104 : 96));
                if (full)
                    score.note(at, length * 0.92, 1, k + (tune.doubling == kPiccolo ? 12 : 0),
                               score.touch(88));
            }
            at += length;
        }
        // Bass, after-beats and drums, bar by bar.
        for (int bar = 0; bar < bars; ++bar) {
            const Chord c = parseChord(tune.chords[std::size_t(bar)]);
            const double start = t + bar * n * beat;
            const int root = 36 + c.root, fifth = root + 7 - (root + 7 >= 48 ? 12 : 0);
            const int third = c.root + (c.minor ? 3 : 4);
            const int voicing[] = {60 + c.root % 12, 60 + third % 12, 60 + (c.root + 7) % 12,
                                   c.seventh ? 60 + (c.root + 10) % 12 : 0};
            for (int b = 0; b < n; ++b) {
                const double at = start + b * beat;
                const bool strong = b % 2 == 0;
                if (strong) {
                    // Oom: the tuba on root and fifth in turn.
                    score.note(at, 0.8 * beat, 2, (b / 2 + bar) % 2 == 0 ? root : fifth, score.touch(100));
                    score.note(at, 0.2, kDrumChannel, kBassDrum, score.touch(b == 0 ? 92 : 78));
                }
                // Pah: the horns on the after-beat (on the off-beat eighth in two-four).
                const double offAt = n == 2 ? at + 0.5 * beat : at;
                if (!strong || n == 2)
                    for (int v : voicing)
                        if (v) score.note(offAt, 0.45 * beat, 3, v, score.touch(full ? 70 : 60));
                score.note(at + 0.5 * beat, 0.1, kDrumChannel, kSnare, score.touch(full ? 64 : 48));
                if (!strong) score.note(at, 0.1, kDrumChannel, kSnare, score.touch(full ? 82 : 66));
            }
            if (bar % 8 == 0 && full) score.note(start, 1.5, kDrumChannel, kCrash, score.touch(70));
        }
        t += bars * n * beat;
    }
    // The last chord, held, with a roll on the side drum.
    const Chord end = parseChord(tune.chords.back());
    const double beat = 60.0 / tune.tempi.back();
    for (int v : {36 + end.root, 60 + end.root, 64 + end.root - (end.minor ? 1 : 0), 67 + end.root})
        score.note(t, 3.0 * beat, v < 48 ? 2 : 3, v, 96);
    score.note(t, 3.0 * beat, 0, 60 + end.root + tune.melodyShift, 100);
    for (int i = 0; i < 12; ++i)
        score.note(t + i * beat / 4.0, 0.05, kDrumChannel, kSnare, 40 + 4 * i);
    score.note(t + 3.0 * beat, 0.3, kDrumChannel, kBassDrum, 110);
    score.note(t + 3.0 * beat, 2.0, kDrumChannel, kCrash, 96);
    score.now = t + 3.0 * beat + 2.5;
}

// Renders the events through the synthesizer into interleaved stereo samples.
bool render(fluid_synth_t* synth, Score& score, Samples& out) {
    std::stable_sort(score.events.begin(), score.events.end(), [](const Event& a, const Event& b) {
        return a.seconds < b.seconds || (a.seconds == b.seconds && a.velocity < b.velocity);
    });
    const std::size_t frames = std::size_t(score.now * kRate);
    out.assign(frames * 2, 0.0f);
    std::size_t done = 0, next = 0;
    while (done < frames) {
        while (next < score.events.size() && std::size_t(score.events[next].seconds * kRate) <= done) {
            const Event& e = score.events[next++];
            if (e.velocity)
                fluid_synth_noteon(synth, e.channel, e.key, e.velocity);
            else
                fluid_synth_noteoff(synth, e.channel, e.key);
        }
        std::size_t until =
            next < score.events.size() ? std::size_t(score.events[next].seconds * kRate) : frames;
        until = std::clamp(until, done + 1, std::min(frames, done + 4096));
        const int count = int(until - done);
        if (fluid_synth_write_float(synth, count, out.data(), int(2 * done), 2, out.data(), int(2 * done + 1),
                                    2) != FLUID_OK)
            return false;
        done = until;
    }
    return true;
}

bool writeMusic(const content::Context& ctx) {
    const char* font = nullptr;
    for (const char* f : kSoundFonts)
        if (std::FILE* file = std::fopen(f, "rb")) {
            std::fclose(file);
            font = f;
            break;
        }
    if (!font) {
        std::fprintf(stderr,
                     "content: no General MIDI soundfont (Debian's fluid-soundfont-gm) for the music\n");
        return false;
    }
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, nullptr, nullptr);
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", double(kRate));
    fluid_settings_setint(settings, "synth.reverb.active", 1);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    fluid_settings_setnum(settings, "synth.gain", 0.5);
    // One synthesizer for all tunes: the soundfont is read once.
    fluid_synth_t* synth = new_fluid_synth(settings);
    bool ok = synth && fluid_synth_sfload(synth, font, 1) != FLUID_FAILED;
    if (!ok) std::fprintf(stderr, "content: the soundfont %s cannot be loaded\n", font);
    for (Tune (*make)() : {korobeiniki, drunkenSailor, yankeeDoodle}) {
        if (!ok) break;
        const Tune tune = make();
        fluid_synth_system_reset(synth);
        fluid_synth_set_reverb_group_roomsize(synth, -1, 0.55);
        fluid_synth_set_reverb_group_level(synth, -1, 0.5);
        const int programs[] = {kTrumpet, tune.doubling, kTuba, kHorn};
        const int pans[] = {60, 72, 54, 76};
        for (int ch = 0; ch < 4; ++ch) {
            fluid_synth_program_change(synth, ch, programs[ch]);
            fluid_synth_cc(synth, ch, 10, pans[ch]);
            fluid_synth_cc(synth, ch, 91, 48);
        }
        fluid_synth_cc(synth, 3, 7, 84);
        fluid_synth_cc(synth, kDrumChannel, 91, 40);
        Score score;
        arrange(tune, score);
        Samples out;
        ok = render(synth, score, out);
        if (!ok) {
            std::fprintf(stderr, "content: %s could not be rendered\n", tune.file);
            break;
        }
        // Matched levels with headroom: the tracks sit under the effects.
        content::synth::normalisePeak(out, 0.7f);
        ok =
            content::writeFile(ctx.outFolder + "music/" + tune.file, content::synth::waveFile(out, 2, kRate));
    }
    if (synth) delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return ok;
}

content::WriterRegistration reg("music", 51, writeMusic);

} // namespace
