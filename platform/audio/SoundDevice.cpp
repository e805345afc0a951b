// The sound device on SDL's audio output: the callback mixes every playing buffer under the device lock,
// which the game's calls hold only for a few field changes. Without an output the device keeps time
// itself, so sounds still end when they would have.
#include "platform/audio/SoundDevice.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "platform/audio/Mixer.h"
#include "platform/base/Log.h"

namespace plat::audio {

namespace {
// Read once by Create, so it affects only devices made after it is set.
std::atomic<bool> manualMixing{false};

constexpr int kDefaultRate = 22050;
// Frames per callback requested from SDL; it is a request, not a guarantee.
constexpr int kCallbackFrames = 512;
// Time that passes unseen (a stopped output, a paused program) is made up at most this far.
constexpr double kMaxCatchUpSeconds = 60.0;
} // namespace

// Holds all device state behind one pointer; the lock guards the voice list and every voice, and
// the audio callback takes it too.
struct SoundDevice::State {
    std::mutex lock;
    std::vector<Voice*> voices;
    std::vector<float> scratch;
    SDL_AudioDeviceID output = 0;
    bool sdlAudio = false;
    // When set, the output is never unpaused and catchUp does nothing, so voices move only through
    // testing::mix.
    bool manual = false;
    int rate = kDefaultRate;
    int primaryChannels = 2;
    std::uint32_t cooperativeLevel = 0;
    // Number of further Restore calls that fail before a lost buffer comes back.
    int failedRestores = 0;
    // The emulated clock: when time was last made up, and the part of a frame left over.
    std::chrono::steady_clock::time_point clock = std::chrono::steady_clock::now();
    double leftoverFrames = 0.0;
    std::chrono::steady_clock::time_point lastOutputCheck = clock;
    bool outputStopped = false; // the output went away (unplugged): the clock takes over

    static void SDLCALL callback(void* user, Uint8* stream, int length);
    void mixOutput(float* out, int frames);
    // Moves the voices on by the time passed since the last call, when nothing else does.
    void catchUp();
};

void SDLCALL SoundDevice::State::callback(void* user, Uint8* stream, int length) {
    auto* s = static_cast<State*>(user);
    // Each stereo float frame takes 8 bytes: 4096 bytes give 512 frames.
    const int frames = length / int(2 * sizeof(float));
    std::lock_guard<std::mutex> guard(s->lock);
    s->mixOutput(reinterpret_cast<float*>(stream), frames);
}

void SoundDevice::State::mixOutput(float* out, int frames) {
    // The mixer adds into out, so the buffer is cleared first; the sum is clamped because
    // overlapping voices can go past full scale.
    std::fill(out, out + 2 * frames, 0.0f);
    mixVoices(voices, out, frames, rate);
    for (int i = 0; i < 2 * frames; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void SoundDevice::State::catchUp() {
    if (manual) return;
    const auto now = std::chrono::steady_clock::now();
    // While the output runs, the callback moves the voices. Here its status is polled at most
    // every 250 ms, and the clock is reset at each poll, so once the output is found stopped only
    // the time after that poll is made up.
    if (output && !outputStopped) {
        if (now - lastOutputCheck < std::chrono::milliseconds(250)) return;
        lastOutputCheck = clock = now;
        leftoverFrames = 0.0;
        if (SDL_GetAudioDeviceStatus(output) != SDL_AUDIO_STOPPED) return;
        outputStopped = true;
        plat::logLine("sound: the audio output stopped; sounds go on silently");
        return;
    }
    double frames = std::chrono::duration<double>(now - clock).count();
    clock = now;
    // Seconds become frames, capped at 60 seconds: 1.5 s at 22050 is 33075 frames; the fraction is
    // kept for the next call.
    frames = std::min(frames, kMaxCatchUpSeconds) * rate + leftoverFrames;
    int whole = int(frames);
    leftoverFrames = frames - whole;
    while (whole > 0) {
        // Time is made up in chunks of at most 1<<20 frames.
        const int part = std::min(whole, 1 << 20);
        mixVoices(voices, nullptr, part, rate);
        whole -= part;
    }
}

namespace {

// Opens the default output for float stereo at the rate; 0 when there is none.
SDL_AudioDeviceID openOutput(SoundDevice::State* state, int rate) {
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kCallbackFrames;
    want.callback = &SoundDevice::State::callback;
    want.userdata = state;
    // SDL converts to whatever the output takes, so the mixer's format and rate stay exact.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) plat::logLine("sound: no audio output (%s); sounds are kept silently", SDL_GetError());
    return id;
}

} // namespace

SoundDevice::SoundDevice() : state(new State) {}

// The device is closed before the state is deleted, so no callback still holds a pointer to it.
SoundDevice::~SoundDevice() {
    // Closing waits for a running callback; the lock must not be held here.
    if (state->output) SDL_CloseAudioDevice(state->output);
    if (state->sdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    delete state;
}

// With no audio subsystem or no output, the device still succeeds but is marked emulated and keeps
// time on its own clock.
HRESULT SoundDevice::Create(SoundDevice** device) {
    if (!device) return DSERR_INVALIDPARAM;
    *device = nullptr;
    auto* d = new (std::nothrow) SoundDevice;
    if (!d) return DSERR_OUTOFMEMORY;
    State& s = *d->state;
    s.manual = manualMixing.load();
    s.sdlAudio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!s.sdlAudio)
        plat::logLine("sound: the audio system did not start (%s); sounds are kept silently", SDL_GetError());
    if (s.sdlAudio) s.output = openOutput(&s, s.rate);
    d->emulated = s.output == 0;
    // The tests' device never runs by itself: its output stays paused.
    if (s.output && !s.manual) SDL_PauseAudioDevice(s.output, 0);
    *device = d;
    return DS_OK;
}

unsigned long SoundDevice::Release() {
    // The object deletes itself when the count reaches zero; calls past zero report 0.
    const int left = --refs;
    if (left == 0) delete this;
    return static_cast<unsigned long>(left < 0 ? 0 : left);
}

HRESULT SoundDevice::SetCooperativeLevel(const void* window, std::uint32_t level) {
    // Only the level is stored; it has no effect on mixing.
    if (level != DSSCL_NORMAL && level != DSSCL_PRIORITY) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(state->lock);
    state->cooperativeLevel = level;
    return DS_OK;
}

HRESULT SoundDevice::GetCaps(DeviceCaps* caps) {
    if (!caps) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(state->lock);
    caps->minSecondarySampleRate = DSBFREQUENCY_MIN;
    caps->maxSecondarySampleRate = DSBFREQUENCY_MAX;
    caps->primaryChannels = std::uint32_t(state->primaryChannels);
    caps->primarySampleRate = std::uint32_t(state->rate);
    caps->emulated = emulated;
    return DS_OK;
}

HRESULT SoundDevice::CreateSoundBuffer(const BufferDesc& desc, SoundBuffer** buffer) {
    if (!buffer) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    // A primary buffer has no voice; it only carries the output format.
    if (desc.flags & DSBCAPS_PRIMARYBUFFER) {
        if (desc.bufferBytes != 0 || desc.format) return DSERR_INVALIDPARAM;
        auto* b = new (std::nothrow) SoundBuffer(this, nullptr);
        if (!b) return DSERR_OUTOFMEMORY;
        *buffer = b;
        return DS_OK;
    }
    const WaveFormat* f = desc.format;
    if (!f || desc.bufferBytes == 0) return DSERR_INVALIDPARAM;
    // Only mono or stereo PCM of 8 or 16 bits is accepted, with a block size that matches and a
    // rate within the frequency limits.
    if (f->formatTag != WAVE_FORMAT_PCM || (f->channels != 1 && f->channels != 2) ||
        (f->bitsPerSample != 8 && f->bitsPerSample != 16) ||
        f->blockAlign != f->channels * f->bitsPerSample / 8 || f->samplesPerSec < DSBFREQUENCY_MIN ||
        f->samplesPerSec > DSBFREQUENCY_MAX)
        return DSERR_BADFORMAT;
    if (desc.bufferBytes < f->blockAlign || desc.bufferBytes > kMaxWaveDataBytes) return DSERR_INVALIDPARAM;

    auto voice = std::make_unique<Voice>();
    try {
        voice->data = std::make_shared<SampleData>();
        // Silence until it is written: the mid value for 8-bit samples.
        voice->data->bytes.assign(desc.bufferBytes, f->bitsPerSample == 8 ? 0x80 : 0);
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    voice->flags = desc.flags;
    voice->channels = f->channels;
    voice->bitsPerSample = f->bitsPerSample;
    voice->blockAlign = f->blockAlign;
    voice->nativeRate = f->samplesPerSec;
    // Trailing bytes that do not fill a whole frame are never played: 1001 bytes at blockAlign 4
    // make 250 frames.
    voice->frames = desc.bufferBytes / f->blockAlign;
    // The Voice stays owned by the unique_ptr until it joins the list, so an early return frees
    // it.
    auto* b = new (std::nothrow) SoundBuffer(this, voice.get());
    if (!b) return DSERR_OUTOFMEMORY;
    {
        std::lock_guard<std::mutex> guard(state->lock);
        // Existing voices are brought up to now before the new one joins, so it is not charged
        // time from before it existed.
        state->catchUp();
        state->voices.push_back(voice.release());
    }
    *buffer = b;
    return DS_OK;
}

HRESULT SoundDevice::DuplicateSoundBuffer(SoundBuffer* original, SoundBuffer** duplicate) {
    if (!original || !duplicate || !original->voice || original->device != this) return DSERR_INVALIDPARAM;
    *duplicate = nullptr;
    auto voice = std::make_unique<Voice>();
    auto* b = new (std::nothrow) SoundBuffer(this, voice.get());
    if (!b) return DSERR_OUTOFMEMORY;
    std::lock_guard<std::mutex> guard(state->lock);
    state->catchUp();
    const Voice& o = *original->voice;
    *voice = o;
    voice->pending.reset();
    voice->playing = voice->looping = false;
    voice->position = 0;
    state->voices.push_back(voice.release());
    *duplicate = b;
    return DS_OK;
}

// ---- buffers

SoundBuffer::SoundBuffer(SoundDevice* device, Voice* voice) : device(device), voice(voice) {
    // Each buffer holds a reference on its device, released in the destructor, so the device
    // outlives its buffers.
    device->AddRef();
}

SoundBuffer::~SoundBuffer() {
    if (voice) {
        SoundDevice::State& s = *device->state;
        {
            std::lock_guard<std::mutex> guard(s.lock);
            // The voice leaves the list under the lock before it is deleted, so the mixer cannot
            // reach a freed voice.
            s.voices.erase(std::remove(s.voices.begin(), s.voices.end(), voice), s.voices.end());
        }
        delete voice;
    }
    device->Release();
}

unsigned long SoundBuffer::Release() {
    const int left = --refs;
    if (left == 0) delete this;
    return static_cast<unsigned long>(left < 0 ? 0 : left);
}

// Opens the lock for the rest of the calling block and first makes up the passed time, so every
// read or change sees up-to-date positions; s and v are declared for the caller.
#define LOCKED_VOICE()                                                                                       \
    if (!voice) return DSERR_INVALIDPARAM;                                                                   \
    SoundDevice::State& s = *device->state;                                                                  \
    std::lock_guard<std::mutex> guard(s.lock);                                                               \
    s.catchUp();                                                                                             \
    Voice& v = *voice

HRESULT SoundBuffer::GetStatus(std::uint32_t* status) {
    if (!status) return DSERR_INVALIDPARAM;
    *status = 0;
    LOCKED_VOICE();
    if (v.lost) *status |= DSBSTATUS_BUFFERLOST;
    if (v.playing) *status |= DSBSTATUS_PLAYING | (v.looping ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
}

HRESULT SoundBuffer::Play(std::uint32_t reserved, std::uint32_t priority, std::uint32_t flags) {
    if (reserved != 0) return DSERR_INVALIDPARAM;
    LOCKED_VOICE();
    if (v.lost) return DSERR_BUFFERLOST;
    // The position is left as it is, so Play after Stop resumes where it stopped.
    v.looping = (flags & DSBPLAY_LOOPING) != 0;
    v.playing = true;
    return DS_OK;
}

HRESULT SoundBuffer::Stop() {
    LOCKED_VOICE();
    v.playing = false;
    return DS_OK;
}

HRESULT SoundBuffer::SetCurrentPosition(std::uint32_t bytes) {
    LOCKED_VOICE();
    // Offset 0 is always accepted; any other offset must fall inside the data.
    if (bytes >= v.frames * std::uint32_t(v.blockAlign) && bytes != 0) return DSERR_INVALIDPARAM;
    // Rounded down to a whole frame: byte 10 with blockAlign 4 is frame 2.
    v.position = std::uint64_t(bytes / v.blockAlign) << 32;
    return DS_OK;
}

HRESULT SoundBuffer::GetCurrentPosition(std::uint32_t* playCursor, std::uint32_t* writeCursor) {
    LOCKED_VOICE();
    // Only whole frames count, and both cursors report the same byte.
    const std::uint32_t at = std::uint32_t(v.position >> 32) * v.blockAlign;
    if (playCursor) *playCursor = at;
    if (writeCursor) *writeCursor = at;
    return DS_OK;
}

HRESULT SoundBuffer::SetVolume(std::int32_t volume) {
    LOCKED_VOICE();
    if (!(v.flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    // The gains are recomputed here, so the mixer reads them without converting decibels per
    // frame.
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    v.volume = volume;
    updateGains(v);
    return DS_OK;
}

HRESULT SoundBuffer::GetVolume(std::int32_t* volume) {
    if (!volume) return DSERR_INVALIDPARAM;
    LOCKED_VOICE();
    if (!(v.flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    *volume = v.volume;
    return DS_OK;
}

HRESULT SoundBuffer::SetPan(std::int32_t pan) {
    LOCKED_VOICE();
    if (!(v.flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    v.pan = pan;
    updateGains(v);
    return DS_OK;
}

HRESULT SoundBuffer::GetPan(std::int32_t* pan) {
    if (!pan) return DSERR_INVALIDPARAM;
    LOCKED_VOICE();
    if (!(v.flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    *pan = v.pan;
    return DS_OK;
}

HRESULT SoundBuffer::SetFrequency(std::uint32_t frequency) {
    LOCKED_VOICE();
    if (!(v.flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
        return DSERR_INVALIDPARAM;
    // Stored as given; GetFrequency and the mixer read 0 as the native rate.
    v.frequency = frequency;
    return DS_OK;
}

HRESULT SoundBuffer::GetFrequency(std::uint32_t* frequency) {
    if (!frequency) return DSERR_INVALIDPARAM;
    LOCKED_VOICE();
    if (!(v.flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    *frequency = v.frequency ? v.frequency : v.nativeRate;
    return DS_OK;
}

HRESULT SoundBuffer::Lock(std::uint32_t offset, std::uint32_t bytes, void** part1, std::uint32_t* bytes1,
                          void** part2, std::uint32_t* bytes2, std::uint32_t flags) {
    if (!part1 || !bytes1) return DSERR_INVALIDPARAM;
    *part1 = nullptr;
    *bytes1 = 0;
    if (part2) *part2 = nullptr;
    if (bytes2) *bytes2 = 0;
    std::shared_ptr<SampleData> target;
    bool copy = false;
    {
        LOCKED_VOICE();
        if (v.lost) return DSERR_BUFFERLOST;
        if (v.pending) return DSERR_INVALIDPARAM; // locked already
        // The mixer may read this data while it is written: then a copy is written and Unlock puts it in
        // place.
        copy = v.playing || v.data.use_count() > 1;
        // The pointer is taken under the lock; the copy itself is made after the lock is released.
        target = v.data;
    }
    const std::uint32_t size = std::uint32_t(target->bytes.size());
    if (flags & DSBLOCK_ENTIREBUFFER) {
        offset = 0;
        bytes = size;
    }
    // Offsets wrap at the end of the data: offset 3000, 2000 bytes, size 4000 give 1000 bytes at
    // 3000 and 1000 at the start.
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    if (copy) {
        try {
            target = std::make_shared<SampleData>(*target);
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        std::lock_guard<std::mutex> guard(device->state->lock);
        // Setting pending marks the buffer as locked until Unlock.
        voice->pending = target;
    }
    std::uint8_t* base = target->bytes.data();
    const std::uint32_t first = std::min(bytes, size - offset);
    *part1 = base + offset;
    *bytes1 = first;
    if (bytes > first) {
        if (!part2 || !bytes2) return DSERR_INVALIDPARAM;
        *part2 = base;
        *bytes2 = bytes - first;
    }
    return DS_OK;
}

HRESULT SoundBuffer::Unlock(void* part1, std::uint32_t bytes1, void* part2, std::uint32_t bytes2) {
    std::shared_ptr<SampleData> old;
    {
        LOCKED_VOICE();
        // The arguments are not read; an unlock with no pending copy leaves the data as it was.
        if (v.pending) {
            // The old data is freed outside the lock.
            old = std::move(v.data);
            v.data = std::move(v.pending);
        }
    }
    return DS_OK;
}

HRESULT SoundBuffer::Restore() {
    LOCKED_VOICE();
    if (!v.lost) return DS_OK;
    // Each call while restores are meant to fail uses one of them up: with 2, the first two calls
    // fail and the third succeeds.
    if (s.failedRestores > 0) {
        --s.failedRestores;
        return DSERR_BUFFERLOST;
    }
    v.lost = false;
    return DS_OK;
}

HRESULT SoundBuffer::SetFormat(const WaveFormat& format) {
    // Only the primary buffer takes a format; it sets the output rate and the channel count
    // reported back.
    if (voice) return DSERR_INVALIDPARAM;
    if (format.formatTag != WAVE_FORMAT_PCM || (format.channels != 1 && format.channels != 2) ||
        (format.bitsPerSample != 8 && format.bitsPerSample != 16) || format.samplesPerSec < 8000 ||
        format.samplesPerSec > 192000)
        return DSERR_BADFORMAT;
    SoundDevice::State& s = *device->state;
    const int rate = int(format.samplesPerSec);
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.catchUp();
        s.primaryChannels = format.channels;
        // The channel count is stored even when the rate stays the same and the output is kept.
        if (rate == s.rate) return DS_OK;
    }
    // The output is opened again at the new rate; the voices keep their places.
    if (s.output) {
        // Closed outside the lock, since closing waits for a running callback that takes the lock.
        SDL_CloseAudioDevice(s.output);
        s.output = 0;
    }
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.rate = rate;
        // The clock restarts here so that time passed before the change is not made up at the new
        // rate.
        s.clock = std::chrono::steady_clock::now();
        s.leftoverFrames = 0.0;
    }
    // Once the device is emulated it never tries to open an output again; a failed reopen switches
    // it to emulated.
    if (s.sdlAudio && !device->emulated) {
        s.output = openOutput(&s, rate);
        if (!s.output) device->emulated = true;
        if (s.output && !s.manual) SDL_PauseAudioDevice(s.output, 0);
    }
    return DS_OK;
}

HRESULT SoundBuffer::GetFormat(WaveFormat* format) {
    if (!format) return DSERR_INVALIDPARAM;
    SoundDevice::State& s = *device->state;
    std::lock_guard<std::mutex> guard(s.lock);
    WaveFormat f;
    f.formatTag = WAVE_FORMAT_PCM;
    if (voice) {
        f.channels = voice->channels;
        f.samplesPerSec = voice->nativeRate;
        f.bitsPerSample = voice->bitsPerSample;
    } else {
        f.channels = std::uint16_t(s.primaryChannels);
        f.samplesPerSec = std::uint32_t(s.rate);
        // The primary buffer always reports 16-bit samples, whatever the mixer uses.
        f.bitsPerSample = 16;
    }
    f.blockAlign = std::uint16_t(f.channels * f.bitsPerSample / 8);
    f.avgBytesPerSec = f.samplesPerSec * f.blockAlign;
    *format = f;
    return DS_OK;
}

std::uint32_t SoundBuffer::Flags() const {
    // A buffer without a voice reports itself as the primary buffer.
    return voice ? voice->flags : DSBCAPS_PRIMARYBUFFER;
}

std::uint32_t SoundBuffer::Size() const {
    if (!voice) return 0;
    std::lock_guard<std::mutex> guard(device->state->lock);
    return std::uint32_t(voice->data->bytes.size());
}

// ---- test entry points

struct DeviceAccess {
    // Gives the test functions below access to the device's private state.
    static SoundDevice::State* state(SoundDevice* d) { return d->state; }
};

namespace testing {

void setManualMixing(bool on) {
    manualMixing = on;
}

void mix(SoundDevice* device, float* stereoOut, int frames) {
    if (!device || !stereoOut || frames <= 0) return;
    SoundDevice::State& s = *DeviceAccess::state(device);
    std::lock_guard<std::mutex> guard(s.lock);
    // Mixes under the same lock and with the same clearing and clamping as the SDL callback.
    s.mixOutput(stereoOut, frames);
}

int outputRate(SoundDevice* device) {
    if (!device) return 0;
    SoundDevice::State& s = *DeviceAccess::state(device);
    std::lock_guard<std::mutex> guard(s.lock);
    return s.rate;
}

void loseBuffers(SoundDevice* device, int failedRestores) {
    if (!device) return;
    SoundDevice::State& s = *DeviceAccess::state(device);
    std::lock_guard<std::mutex> guard(s.lock);
    for (Voice* v : s.voices) {
        // Every buffer of the device is lost and stopped at once; Play and Lock then fail until
        // Restore succeeds.
        v->lost = true;
        v->playing = false;
    }
    s.failedRestores = std::max(0, failedRestores);
}

int failedRestoresLeft(SoundDevice* device) {
    if (!device) return 0;
    SoundDevice::State& s = *DeviceAccess::state(device);
    std::lock_guard<std::mutex> guard(s.lock);
    return s.failedRestores;
}

} // namespace testing

} // namespace plat::audio
