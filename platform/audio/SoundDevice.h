// The sound device and its buffers: secondary buffers of 8- or 16-bit PCM (mono or stereo, any rate)
// with volume in hundredths of a decibel, pan, frequency, play, loop, stop, status and position, mixed
// in software in the output's callback. Without an output device the buffers keep their state and time
// goes on for them, silently.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/audio/WaveFile.h"
#include "platform/base/Result.h"

namespace plat::audio {

// Buffer capabilities.
constexpr std::uint32_t DSBCAPS_PRIMARYBUFFER = 0x01;
constexpr std::uint32_t DSBCAPS_STATIC = 0x02;
constexpr std::uint32_t DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr std::uint32_t DSBCAPS_CTRLPAN = 0x40;
constexpr std::uint32_t DSBCAPS_CTRLVOLUME = 0x80;
constexpr std::uint32_t DSBCAPS_GLOBALFOCUS = 0x8000;

constexpr std::uint32_t DSBPLAY_LOOPING = 0x1;

constexpr std::uint32_t DSBSTATUS_PLAYING = 0x1;
constexpr std::uint32_t DSBSTATUS_BUFFERLOST = 0x2;
constexpr std::uint32_t DSBSTATUS_LOOPING = 0x4;

constexpr std::uint32_t DSBLOCK_ENTIREBUFFER = 0x2;

constexpr std::int32_t DSBVOLUME_MIN = -10000;
constexpr std::int32_t DSBVOLUME_MAX = 0;
constexpr std::int32_t DSBPAN_LEFT = -10000;
constexpr std::int32_t DSBPAN_RIGHT = 10000;
constexpr std::uint32_t DSBFREQUENCY_ORIGINAL = 0;
constexpr std::uint32_t DSBFREQUENCY_MIN = 100;
constexpr std::uint32_t DSBFREQUENCY_MAX = 200000;

constexpr std::uint32_t DSSCL_NORMAL = 1;
constexpr std::uint32_t DSSCL_PRIORITY = 2;

struct BufferDesc {
    std::uint32_t flags = 0;
    std::uint32_t bufferBytes = 0;      // 0 for the primary buffer
    const WaveFormat* format = nullptr; // null for the primary buffer
};

struct DeviceCaps {
    std::uint32_t minSecondarySampleRate = 0;
    std::uint32_t maxSecondarySampleRate = 0;
    std::uint32_t primaryChannels = 0;
    std::uint32_t primarySampleRate = 0;
    bool emulated = false; // true when no output device plays what is mixed
};

class SoundDevice;
struct Voice;

class SoundBuffer {
  public:
    unsigned long AddRef() { return static_cast<unsigned long>(++refs); }
    unsigned long Release();

    HRESULT GetStatus(std::uint32_t* status);
    // Starts or goes on from the current position; DSBPLAY_LOOPING repeats until stopped.
    HRESULT Play(std::uint32_t reserved, std::uint32_t priority, std::uint32_t flags);
    // Stops where it is; the position stays.
    HRESULT Stop();
    HRESULT SetCurrentPosition(std::uint32_t bytes);
    HRESULT GetCurrentPosition(std::uint32_t* playCursor, std::uint32_t* writeCursor);
    // -10000 (silence) .. 0 hundredths of a decibel.
    HRESULT SetVolume(std::int32_t volume);
    HRESULT GetVolume(std::int32_t* volume);
    // -10000 (left) .. 10000 (right): hundredths of a decibel taken off the other side.
    HRESULT SetPan(std::int32_t pan);
    HRESULT GetPan(std::int32_t* pan);
    // Samples per second the data is played at; DSBFREQUENCY_ORIGINAL for the wave's own rate.
    HRESULT SetFrequency(std::uint32_t frequency);
    HRESULT GetFrequency(std::uint32_t* frequency);
    // Writing the data: one region (a second only when the range wraps past the end). A buffer that plays
    // or shares its data is written through a copy that Unlock puts in place.
    HRESULT Lock(std::uint32_t offset, std::uint32_t bytes, void** part1, std::uint32_t* bytes1, void** part2,
                 std::uint32_t* bytes2, std::uint32_t flags);
    HRESULT Unlock(void* part1, std::uint32_t bytes1, void* part2, std::uint32_t bytes2);
    HRESULT Restore();
    // The primary buffer only: the output's format (PCM channels, rate and bits).
    HRESULT SetFormat(const WaveFormat& format);
    HRESULT GetFormat(WaveFormat* format);
    std::uint32_t Flags() const;
    std::uint32_t Size() const;

  private:
    friend class SoundDevice;
    SoundBuffer(SoundDevice* device, Voice* voice);
    ~SoundBuffer();

    std::atomic<int> refs{1};
    SoundDevice* device;
    Voice* voice; // null for the primary buffer
};

class SoundDevice {
  public:
    // Opens the default output device. When there is none the device still works: buffers keep their
    // state and their positions follow the clock, and nothing is heard.
    static HRESULT Create(SoundDevice** device);

    unsigned long AddRef() { return static_cast<unsigned long>(++refs); }
    unsigned long Release();

    // The window is not needed on this platform; the level is recorded.
    HRESULT SetCooperativeLevel(const void* window, std::uint32_t level);
    HRESULT GetCaps(DeviceCaps* caps);
    HRESULT CreateSoundBuffer(const BufferDesc& desc, SoundBuffer** buffer);
    // A second buffer on the same data, with its own position, volume, pan and frequency.
    HRESULT DuplicateSoundBuffer(SoundBuffer* original, SoundBuffer** duplicate);

    bool isEmulated() const { return emulated; }

    struct State;

  private:
    friend class SoundBuffer;
    friend struct DeviceAccess;
    SoundDevice();
    ~SoundDevice();

    std::atomic<int> refs{1};
    State* state;
    bool emulated = true;
};

// Entry points for tests and benchmarks: they read what the device would send to the output.
namespace testing {
// Devices created while this is on never mix on their own (their output stays paused and no clock
// moves them): only mix below moves their buffers.
void setManualMixing(bool on);
// Mixes frames of stereo output (interleaved, -1 .. 1) exactly as the output callback does, moving every
// playing buffer on.
void mix(SoundDevice* device, float* stereoOut, int frames);
int outputRate(SoundDevice* device);
// Marks every buffer lost; the next failedRestores calls of Restore fail before one succeeds.
void loseBuffers(SoundDevice* device, int failedRestores);
// The calls of Restore still to fail from the last loseBuffers on.
int failedRestoresLeft(SoundDevice* device);
} // namespace testing

} // namespace plat::audio
