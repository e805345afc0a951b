// The sound service: the device, the 2D effect channels and the positioned effects.
#include "common/sound/dx_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "common/core/cSysFiles.h"
#include "common/core/userSettings.h"
#include "common/sound/CSound.h"
#include "common/sound/CSoundManager.h"
#include "common/sound/CWaveFile.h"
#include "platform/base/Random.h"

namespace audio = plat::audio;

namespace {

// This is the lowest volume the code uses. It is used to mute sounds.
constexpr std::int32_t kSilence = -10000;
// This default output rate is clamped into the device's secondary-rate range in ds_Init.
constexpr std::uint32_t kPrimaryRate = 22050;

// Which file of a kind's family to play for a size s (or, for armour hits, a random value), and how far
// the sound carries.
struct KindRow {
    // This is a printf pattern for one unsigned variant number.
    const char* family;
    bool looping;
    // Near and far distances are perSize times the size plus the base. For gunfire with s = 2,
    // near is 101 and far is 18001. For engine with s = 0, near is 1 and far is 601.
    float nearPerSize, nearBase, farPerSize, farBase;
};

const KindRow* kindRow(std::int32_t kind) {
    static const KindRow rows[10] = {
        {nullptr, false, 0, 0, 0, 0},
        {"gunfire%u.wav", false, 50, 1, 9000, 1},
        {"armproj%u.wav", false, 10, 1, 1000, 1},
        {"explode%u.wav", false, 50, 1, 10000, 1},
        {"splash%u.wav", false, 0, 1, 1000, 1},
        {nullptr, false, 0, 0, 0, 0},
        {"shell%u.wav", true, 0, 1, 1000, 1},
        {"wake%u.wav", true, 0, 1, 1000, 1},
        {"engine%u.wav", true, 10, 1, 600, 601},
        {"wake%u.wav", true, 0, 1, 800, 1},
    };
    // Kinds 0 and 5, and any kind outside 0 to 9, give null, so sfx_Add3D ignores them.
    return kind >= 0 && kind < 10 && rows[kind].family ? &rows[kind] : nullptr;
}

// The index of the first bound that s is below, or the number of bounds.
template <std::size_t N> std::int32_t band(float s, const float (&bounds)[N]) {
    // For example, gunfire with s = 4 is first below 5.5, giving index 2 and "gunfire2.wav". With
    // s = 25 no bound is passed, giving 7.
    for (std::size_t i = 0; i < N; ++i)
        if (s < bounds[i]) return std::int32_t(i);
    return std::int32_t(N);
}

std::int32_t variantOf(std::int32_t kind, float s) {
    static const float gunfire[] = {1, 3, 5.5f, 8.5f, 11, 15, 20};
    static const float armour[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f};
    static const float explosion[] = {0.1f, 0.2f, 0.4f, 0.7f, 1.1f, 1.5f, 2};
    static const float splash[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.7f, 0.9f};
    static const float shell[] = {0.2f, 0.4f, 0.6f, 0.8f};
    static const float engine[] = {0.33333f, 0.66667f};
    switch (kind) {
    case 1:
        return band(s, gunfire);
    case 2:
        // The size is ignored here and a scaled random value picks the band. For example, 8192
        // gives 0.2, which is first below 0.3, so the variant is 2.
        return band(float(plat::random15()) * (1.0f / 40960.0f), armour);
    case 3:
        return band(s, explosion);
    case 4:
        return band(s, splash);
    case 6:
        return band(s, shell);
    case 8:
        return band(s, engine);
    default:
        // Kinds 7 and 9 fall through to here, so they always use variant 0.
        return 0;
    }
}

float length3(const float v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Unit vector of v, or zero for a zero (or not finite) vector.
void normalised(const float v[3], float out[3]) {
    const float l = length3(v);
    for (int k = 0; k < 3; ++k)
        out[k] = l > 0.0f && std::isfinite(l) ? v[k] / l : 0.0f;
}

bool finite3(const float v[3]) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

void setIfChanged(std::int32_t& field, std::int32_t value, std::uint8_t& mark) {
    // The mark is set only on a real change. An equal value leaves the mark as it was, so a
    // pending change is never cleared here.
    if (field != value) {
        field = value;
        mark = 1;
    }
}

// The volume between the near and far distances: full effects volume at near, silence at far.
std::int32_t volumeAtDistance(float d, const oneSound3D& s, float effects) {
    if (d >= s.farDistance) return kSilence;
    if (d <= s.nearDistance) return dx_sound::volumeOf(effects);
    // f runs from 0 at near to 1 at far. For example, with near 1, far 601 and d = 301, f is 0.5.
    // At full effects volume this gives -5000, and at effects 0.5 it gives -7500.
    const float f = (d - s.nearDistance) * s.inverseRange;
    return std::int32_t(-10000.0f * (1.0f - (1.0f - f) * effects));
}

} // namespace

std::int32_t dx_sound::volumeOf(float setting) {
    // For example, 0.75 gives -2500. Settings outside 0 to 1 are clamped first, and 0 gives
    // kSilence.
    return std::int32_t(-10000.0f * (1.0f - std::clamp(setting, 0.0f, 1.0f)));
}

dx_sound::dx_sound() = default;

dx_sound::~dx_sound() {
    ds_Free();
    musicList.clear();
}

bool dx_sound::effectsOff() const {
    // A NaN volume also counts as off, because the comparison with 0 fails.
    return soundOff || !(sfxVolume > 0.0f);
}

int dx_sound::createdCount() const {
    int n = 0;
    for (const oneSound3D& s : slots)
        n += s.created ? 1 : 0;
    return n;
}

plat::HRESULT dx_sound::ds_Init(const void* window) {
    static const char* kTag = "dx_sound::ds_Init";
    // A second start frees everything of the first, the wave cache and the music included.
    if (initialised() || manager) ds_Free();
    try {
        // On failure this returns before any manager is created.
        slots = std::vector<oneSound3D>(kSlots);
    } catch (const std::bad_alloc&) {
        sysFiles.logError(kTag, "Error: Can't allocate mmemory for MaxBuffersCount = %u", unsigned(kSlots));
        return plat::E_OUTOFMEMORY;
    }
    try {
        waveCache = std::vector<CachedWave>(kCachedWaves);
    } catch (const std::bad_alloc&) {
        slots.clear();
        sysFiles.logError(kTag, "Error: Can't allocate mmemory for CWave = %u", unsigned(kCachedWaves));
        return plat::E_OUTOFMEMORY;
    }
    manager.reset(new (std::nothrow) CSoundManager);
    if (!manager) {
        sysFiles.logError(kTag, "Error on create manager");
        return plat::E_OUTOFMEMORY;
    }
    plat::HRESULT hr = manager->Initialize(window, audio::DSSCL_PRIORITY);
    if (plat::FAILED(hr)) {
        sysFiles.logError(kTag, "Error on Initialize");
        return hr;
    }
    std::uint32_t rate = kPrimaryRate;
    audio::DeviceCaps caps;
    // If GetCaps fails, the sample-rate range keeps its earlier values and the rate stays 22050.
    // For example, a device maximum of 11025 lowers the rate to 11025.
    if (plat::FAILED(manager->GetDirectSound()->GetCaps(&caps))) {
        sysFiles.logError(kTag, "Error on GetCaps");
    } else {
        minSampleRate = caps.minSecondarySampleRate;
        maxSampleRate = caps.maxSecondarySampleRate;
        if (maxSampleRate < rate) rate = maxSampleRate;
        if (minSampleRate > rate) rate = minSampleRate;
    }
    // Every slot gets the device's frequency range.
    for (oneSound3D& s : slots) {
        s.minFrequency = minSampleRate;
        s.maxFrequency = maxSampleRate;
    }
    // The output is set to stereo, 16-bit, at the clamped rate.
    hr = manager->SetPrimaryBufferFormat(2, rate, 16);
    if (plat::FAILED(hr)) {
        sysFiles.logError(kTag, "Error on SetPrimaryBufferFormat");
        return hr;
    }
    return plat::S_OK;
}

void dx_sound::ds_Free() {
    // The loader reads the manager and the music slot's name: it finishes first.
    waitForMusicLoader();
    // Everything still playing is stopped before anything is released.
    if (music.created && music.playing && music.sound) music.sound->Stop();
    for (oneSound& c : channels)
        if (c.created && c.playing && c.sound) c.sound->Stop();
    for (oneSound3D& s : slots)
        if (s.created && s.playing && s.sound) s.sound->Stop();
    music.Release();
    // Sounds go before the waves they were made from.
    for (oneSound& c : channels)
        c.Release();
    // This is read before the table is cleared, so the log line appears only when a table existed.
    const bool hadTable = initialised();
    slots.clear();
    slots.shrink_to_fit();
    nextSound.reset();
    nextWave.reset();
    musicLoading = musicLoaded = musicFading = 0;
    for (CachedWave& w : waveCache) {
        // The counters the sounds had raised are zeroed before the cached waves are deleted.
        if (w.wave) w.wave->useCounter = 0;
        w.wave.reset();
        w.kind = w.variant = -1;
    }
    waveCache.clear();
    waveCache.shrink_to_fit();
    if (manager) manager.reset();
    // This logs the highest slot index ever used.
    if (hadTable) sysFiles.logPrintf("dscnt = %u\n", unsigned(std::max(highestSlot, 0)));
}

void dx_sound::sfx_Add(std::int32_t kind) {
    if (effectsOff() || !manager) return;
    oneSound* channel = nullptr;
    for (oneSound& c : channels)
        if (!c.created || !c.playing || !c.sound || !c.sound->IsPlaying()) {
            channel = &c;
            break;
        }
    if (!channel) {
        sysFiles.logError("dx_sound::sfx_Add", "sound buffers array is full");
        return;
    }
    // The channel is cleared before the kind is checked, so an unknown kind still leaves it
    // released.
    channel->Release();
    channel->looping = 0;
    channel->volume = volumeOf(sfxVolume);
    const char* name = nullptr;
    switch (kind) {
    case 1:
        name = "testgfire.wav";
        break;
    case 3:
        name = "testexpl.wav";
        break;
    case 4:
        name = "testsplash.wav";
        break;
    case 5:
        name = "armproj1.wav";
        break;
    default:
        return;
    }
    const std::string path = sysFiles.soundFolder + name;
    if (!cSysFiles::fileExists(path)) {
        sysFiles.logError("dx_sound::sfx_Add", "Error: can't play file \"%s\"", path.c_str());
        return;
    }
    channel->fileName = path;
    channel->Create(manager.get(), nullptr, false);
}

void dx_sound::sfx_Add3D(const std::int32_t* kind, const float position[3], const float velocity[3],
                         const float* size, std::int32_t* handle) {
    // Callers get -1 unless a looping sound is started.
    if (handle) *handle = -1;
    if (!kind || !position || effectsOff() || !initialised() || !manager) return;
    const KindRow* row = kindRow(*kind);
    if (!row || !finite3(position)) return;
    // A missing or non-finite size is treated as 0.
    const float s = size && std::isfinite(*size) ? *size : 0.0f;
    const std::int32_t variant = variantOf(*kind, s);

    int index = -1;
    for (int i = 0; i < kSlots; ++i)
        if (!slots[std::size_t(i)].created) {
            index = i;
            break;
        }
    if (index < 0) {
        sysFiles.logError("dx_sound::sfx_Add3D", "3d sound buffers array is full");
        return;
    }
    CachedWave* cached = nullptr;
    for (CachedWave& w : waveCache)
        if (w.kind == *kind && w.variant == variant && (w.wave || w.failed)) {
            cached = &w;
            break;
        }
    if (cached && cached->failed) return;

    char name[32];
    std::snprintf(name, sizeof(name), row->family, unsigned(variant));
    const std::string path = sysFiles.soundFolder + name;
    // A missing file returns before the slot is written.
    if (!cSysFiles::fileExists(path)) return;

    oneSound3D& slot = slots[std::size_t(index)];
    slot.looping = row->looping;
    slot.nearDistance = row->nearPerSize * s + row->nearBase;
    slot.farDistance = row->farPerSize * s + row->farBase;
    slot.kind = *kind;
    slot.variant = variant;
    slot.fileName = path;
    slot.pan = 0;
    // The sound starts silent. sfx_SetListener raises the volume once the sound can be heard.
    slot.volume = kSilence;

    if (!cached) {
        for (CachedWave& w : waveCache)
            if (!w.wave && !w.failed && w.kind == -1) {
                cached = &w;
                break;
            }
        if (!cached) return;
        cached->wave.reset(manager->OpenWave(path.c_str()));
        cached->kind = *kind;
        cached->variant = variant;
        if (!cached->wave) {
            // Said once: the same file is not tried again at every shot.
            cached->failed = true;
            sysFiles.logError("dx_sound::sfx_Add3D", "Error: can't open wave file \"%s\"", path.c_str());
            return;
        }
    }

    if (!slot.Create(manager.get(), position, velocity, cached->wave.get())) return;
    // The multiplier is 1/3276800. A random value of 16384 gives a factor of 1.0, and 0 gives
    // 0.995. With a native frequency of 22050, that is 22050 or 21939.
    const float detune = 0.995f + float(plat::random15()) * 3.0517577e-7f;
    setIfChanged(slot.currentFrequency, std::int32_t(float(slot.nativeFrequency) * detune),
                 slot.frequencyChanged);
    if (velocity && finite3(velocity))
        normalised(velocity, slot.direction);
    else
        slot.direction[0] = slot.direction[1] = slot.direction[2] = 0.0f;
    // The wave front starts far behind, so a one-shot counts as not yet heard until the first
    // listener update.
    slot.frontProgress = -slot.farDistance;
    slot.elapsed = 0.0f;
    // For gunfire with s = 2, this is 1/17900.
    slot.inverseRange = 1.0f / (slot.farDistance - slot.nearDistance);
    // Only looping sounds are started here and given a handle. One-shots wait for sfx_SetListener
    // to start them when their wave front reaches the listener.
    if (slot.looping) {
        slot.Update();
        if (handle) *handle = index;
    }
    highestSlot = std::max(highestSlot, std::int32_t(index));
}

void dx_sound::sfx_Add3DSimple(const std::int32_t* kind, const float position[3], const float velocity[3],
                               const float* size) {
    // A looping sound needs its handle to be moved or stopped, and this call throws the handle
    // away, so looping kinds are refused.
    if (!kind || isLoopingKind(*kind)) return;
    std::int32_t dropped = -1;
    sfx_Add3D(kind, position, velocity, size, &dropped);
}

void dx_sound::sfx_Move3D(std::int32_t* handle, const float position[3], const float velocity[3],
                          const float* frequencyFactor) {
    if (!validHandle(handle) || !initialised()) return;
    oneSound3D& s = slots[std::size_t(*handle)];
    // With effects off, a move releases the sound and clears the handle, so the caller stops using
    // it.
    if (effectsOff()) {
        if (s.created) s.Release();
        *handle = -1;
        return;
    }
    if (!s.created || !s.looping) return;
    if (position && finite3(position))
        for (int k = 0; k < 3; ++k)
            s.position[k] = position[k];
    if (velocity && finite3(velocity)) normalised(velocity, s.direction);
    if (frequencyFactor && std::isfinite(*frequencyFactor)) {
        // The product is taken in double and clamped to 0 to 1e9 before the int cast. For example,
        // 22050 times 1.5 gives 33075.
        const double f = double(s.nativeFrequency) * double(*frequencyFactor);
        setIfChanged(s.currentFrequency, std::int32_t(std::clamp(f, 0.0, 1e9)), s.frequencyChanged);
    }
}

void dx_sound::sfx_Stop3D(std::int32_t* handle) {
    if (!validHandle(handle) || !initialised()) return;
    oneSound3D& s = slots[std::size_t(*handle)];
    // The handle is cleared even when the slot was already released.
    if (s.created) s.Release();
    *handle = -1;
}

void dx_sound::sfx_StopAll3D() {
    for (oneSound3D& s : slots)
        if (s.created) s.Release();
}

void dx_sound::sfx_SetListener(const float position[3], const float forward[3], float timeStep) {
    // timeStep must be positive, and a NaN fails this test.
    if (!position || !forward || effectsOff() || !(timeStep > 0.0f) || !initialised()) return;
    if (!finite3(position) || !finite3(forward)) return;
    for (int k = 0; k < 3; ++k)
        listenerPosition[k] = position[k];
    float f[3];
    normalised(forward, f);
    // A zero forward vector keeps the previous forward direction.
    if (length3(f) > 0.0f)
        for (int k = 0; k < 3; ++k)
            listenerForward[k] = f[k];
    // Looking straight up or down leaves the right hand as it was.
    const float side[3] = {listenerForward[2], 0.0f, -listenerForward[0]};
    // Right is forward turned flat in the horizontal plane. For example, forward (0,0,1) gives
    // right (1,0,0).
    if (length3(side) > 1e-6f) normalised(side, listenerRight);
    const float* P = listenerPosition;
    const float* R = listenerRight;
    const float v = sfxVolume;

    for (oneSound3D& s : slots) {
        if (!s.created) continue;
        if (!s.looping) {
            s.elapsed += timeStep;
            const float toListener[3] = {P[0] - s.origin[0], P[1] - s.origin[1], P[2] - s.origin[2]};
            const float d = length3(toListener);
            float u[3];
            normalised(toListener, u);
            // A one-shot's front spreads from its origin at kSoundSpeed. Its position is the point
            // the front has reached along the line to the listener.
            const float travel = kSoundSpeed * s.elapsed;
            for (int k = 0; k < 3; ++k)
                s.position[k] = s.origin[k] + u[k] * travel;
            const float fromFront[3] = {P[0] - s.position[0], P[1] - s.position[1], P[2] - s.position[2]};
            s.distance = length3(fromFront);
            // A sound made at the listener (d = 0) has arrived at once.
            s.frontProgress = (d > 0.0f ? travel : 0.0f) - d;
            // While travel is less than d, frontProgress is negative and the sound is held silent.
            if (s.frontProgress < 0.0f) {
                setIfChanged(s.volume, kSilence, s.volumeChanged);
                continue;
            }
            // u points from the source to the listener. A source on the listener's right gives a
            // dot product of -1, so the pan is +4000.
            setIfChanged(s.pan, std::int32_t(-4000.0f * (u[0] * R[0] + u[1] * R[1] + u[2] * R[2])),
                         s.panChanged);
            // The volume uses the source's distance d, not the front's remaining distance.
            setIfChanged(s.volume, volumeAtDistance(d, s, v), s.volumeChanged);
            s.Update();
            continue;
        }
        const float toListener[3] = {P[0] - s.position[0], P[1] - s.position[1], P[2] - s.position[2]};
        const float d = length3(toListener);
        s.distance = d;
        // Looping sounds use their current position and go silent beyond the far distance.
        if (d >= s.farDistance) {
            setIfChanged(s.volume, kSilence, s.volumeChanged);
            // Out of hearing: a playing sound falls silent, one not yet started waits.
            if (s.playing) s.Update();
            continue;
        }
        float u[3];
        normalised(toListener, u);
        setIfChanged(s.pan, std::int32_t(-4000.0f * (u[0] * R[0] + u[1] * R[1] + u[2] * R[2])), s.panChanged);
        setIfChanged(s.volume, volumeAtDistance(d, s, v), s.volumeChanged);
        if (d <= s.nearDistance) {
            // Within the near distance the native frequency is restored.
            setIfChanged(s.currentFrequency, s.nativeFrequency, s.frequencyChanged);
        } else if (s.kind == 6) {
            // A shell coming on whistles higher, one going away lower, the more the further off it is.
            const float f = (d - s.nearDistance) * s.inverseRange;
            const bool towards = u[0] * s.direction[0] + u[1] * s.direction[1] + u[2] * s.direction[2] > 0.0f;
            // For example, with near 1, far 1001 and d = 501, f is 0.5. An approaching shell then
            // gets factor 1.4 and a receding one 0.6, so a native 22050 becomes 30870 or 13230.
            const float factor = towards ? 1.0f + 0.8f * f : 1.0f - 0.8f * f;
            setIfChanged(s.currentFrequency, std::int32_t(float(s.nativeFrequency) * factor),
                         s.frequencyChanged);
        }
        s.Update();
    }
}

void dx_sound::sfx_UpdateChannels() {
    // Channels are only released when their sound has finished. With effects off this does
    // nothing.
    if (effectsOff()) return;
    for (oneSound& c : channels)
        c.ReleaseIfFinished();
}

void dx_sound::sfx_ShiftAll(const float shift[3]) {
    if (!shift || soundOff || !initialised() || !finite3(shift)) return;
    for (oneSound3D& s : slots) {
        if (!s.created) continue;
        for (int k = 0; k < 3; ++k) {
            s.position[k] += shift[k];
            // The origin moves too, so the distance a one-shot front has travelled stays the same.
            s.origin[k] += shift[k];
        }
    }
}

void dx_sound::sfx_PauseAll() {
    // This only stops the buffers. The created and playing flags are left as they are.
    if (music.sound && music.sound->IsPlaying()) music.sound->Stop();
    for (oneSound& c : channels)
        if (c.sound && c.sound->IsPlaying()) c.sound->Stop();
    for (oneSound3D& s : slots)
        if (s.sound && s.sound->IsPlaying()) s.sound->Stop();
}
