// The game's sound service: 2D effects on 8 channels, positioned effects in 1024 slots addressed by
// handle (heard with distance, pan, pitch and the travel time of sound), and the music tracks played in
// turn from a loading worker. The sound settings (soundOff, sfxVolume, musicVolume) are its volumes.
#pragma once
#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Result.h"

class CSound;
class CSoundManager;
class CWaveFile;

// One playing sound: a 2D channel, the music, or the base of a positioned slot.
struct oneSound {
    oneSound() = default;
    ~oneSound();
    oneSound(const oneSound&) = delete;
    oneSound& operator=(const oneSound&) = delete;

    // Makes the buffer on the shared wave, or from fileName when there is none: volume control alone, or
    // pan, volume and frequency control when createOnly is set. Unless createOnly is set it then plays
    // from the start at the slot's volume. True on success.
    bool Create(CSoundManager* manager, CWaveFile* sharedWave, bool createOnly);
    // Stops, rewinds and deletes the sound.
    void Release();
    // A one-shot sound that has ended is released.
    void ReleaseIfFinished();

    std::string fileName;
    std::int32_t kind = -1, variant = -1;
    std::unique_ptr<CSound> sound;
    std::uint8_t created = 0, playing = 0, looping = 0;
    // A looping slot whose play failed: silent, but kept for its owner until the owner stops it, so that
    // the owner's handle never reaches a sound started since by someone else.
    std::uint8_t failed = 0;
    std::int32_t volume = 0; // hundredths of a decibel, -10000 .. 0
    std::int32_t nativeFrequency = 0;

  protected:
    // The buffer on the shared wave or from fileName; failures logged. created := 1 on success.
    bool makeSound(CSoundManager* manager, CWaveFile* sharedWave, std::uint32_t flags);
};

struct oneSound3D : oneSound {
    bool Create(CSoundManager* manager, const float position[3], const float velocity[3],
                CWaveFile* sharedWave);
    // Starts, moves on or ends the sound by its state and applies the marked changes.
    void Update();

    std::uint8_t volumeChanged = 0, frequencyChanged = 0, panChanged = 0;
    std::int32_t pan = 0; // the service uses -4000 .. 4000
    std::int32_t currentFrequency = 0;
    // A looping sound's place; for a one-shot sound the travelling sound front.
    float position[3] = {};
    float origin[3] = {};    // where a one-shot sound was made
    float direction[3] = {}; // of motion, unit length (or 0)
    float distance = 0.0f, farDistance = 0.0f, nearDistance = 0.0f;
    float frontProgress = 0.0f; // the front's travel less the origin's distance to the listener
    float elapsed = 0.0f;
    float inverseRange = 0.0f; // 1 / (far - near)
    // The device's frequency range, set by the service: any frequency is played inside it.
    std::uint32_t minFrequency = 100, maxFrequency = 200000;
};

class dx_sound {
  public:
    static constexpr int kSlots = 1024;
    static constexpr int kChannels = 8;
    static constexpr int kCachedWaves = 256;
    // Metres a second.
    static constexpr float kSoundSpeed = 340.0f;

    dx_sound();
    ~dx_sound();
    dx_sound(const dx_sound&) = delete;
    dx_sound& operator=(const dx_sound&) = delete;

    // Creates the slot table, the wave cache and the device (2 channels, 16 bits, 22050 Hz in the
    // device's range). 0 or a failure result.
    plat::HRESULT ds_Init(const void* window);
    // Stops and frees everything: music (after its loader has finished), channels, slots and waves.
    void ds_Free();

    // Plays a 2D effect once: 1 gunfire, 3 explosion, 4 splash, 5 armour strike.
    void sfx_Add(std::int32_t kind);
    // Starts a positioned effect of a kind (1 discharge, 2 armour hit, 3 explosion, 4 splash, 6 shell in
    // flight, 7 and 9 wake, 8 engine) sized by size; the handle is set for looping kinds and -1 otherwise.
    void sfx_Add3D(const std::int32_t* kind, const float position[3], const float velocity[3],
                   const float* size, std::int32_t* handle);
    // The same for one-shot effects, whose handle nobody keeps. A looping kind is refused here: nothing
    // could ever stop it.
    void sfx_Add3DSimple(const std::int32_t* kind, const float position[3], const float velocity[3],
                         const float* size);
    void sfx_Move3D(std::int32_t* handle, const float position[3], const float velocity[3],
                    const float* frequencyFactor);
    void sfx_Stop3D(std::int32_t* handle);
    // Every positioned sound ends: the battle they belong to is over. Owners' handles must be -1 already
    // (the ships' clear does that).
    void sfx_StopAll3D();
    // The per-frame update: the listener's place and view, and the battle time step (0 while paused).
    void sfx_SetListener(const float position[3], const float forward[3], float timeStep);
    void sfx_UpdateChannels();
    // The floating-origin shift: every created slot's position and origin move by the vector.
    void sfx_ShiftAll(const float shift[3]);
    // Stops the music, the channels and the slots where they are; their state stays.
    void sfx_PauseAll();

    // Music.
    void sfx_ListMusic();
    void sfx_PlayMus(std::uint8_t fadeFirst);
    void sfx_PlayMusByName(const std::string& fileName);
    void sfx_SetMusVolume();
    void sfx_UpdateMus(float timeStep);
    // The body of the "loadMus" worker.
    void loadMusThread();

    static bool isLoopingKind(std::int32_t kind) { return kind >= 6 && kind <= 9; }
    // Hundredths of a decibel for a volume setting 0 .. 1.
    static std::int32_t volumeOf(float setting);
    bool initialised() const { return !slots.empty(); }
    const oneSound3D& slot(int handle) const { return slots[std::size_t(handle)]; }
    int createdCount() const;
    // True while the music loader runs.
    bool musicLoaderRunning();
    // Returns once no music loader runs.
    void waitForMusicLoader();

    struct CachedWave {
        std::unique_ptr<CWaveFile> wave;
        std::int32_t kind = -1, variant = -1;
        bool failed = false; // the file could not be opened: said once, not tried again
    };

    // Music fields: the loader writes nextWave, the sound it made and filled from it, and the two flags
    // under musicLock.
    std::unique_ptr<CWaveFile> nextWave;
    std::unique_ptr<CSound> nextSound;
    std::uint32_t nextRate = 0;
    std::uint8_t musicLoading = 0, musicLoaded = 0, musicFading = 0;
    std::vector<CachedWave> waveCache;
    oneSound music;
    std::array<oneSound, kChannels> channels;
    std::vector<oneSound3D> slots;
    std::vector<std::string> musicList;
    std::int32_t currentTrack = 0;
    std::uint32_t minSampleRate = 100, maxSampleRate = 200000;
    float listenerPosition[3] = {};
    float listenerForward[3] = {0, 0, 1};
    float listenerRight[3] = {1, 0, 0};
    std::unique_ptr<CSoundManager> manager;
    std::int32_t highestSlot = 0;

  private:
    static bool validHandle(const std::int32_t* handle) { return handle && *handle >= 0 && *handle < kSlots; }
    void startMusicLoader();
    void releaseMusic();
    bool effectsOff() const;

    std::mutex musicLock;
    std::condition_variable musicLoaderDone;
    bool musicLoaderBusy = false;
    bool musicLoadFailed = false;
    int musicFailures = 0;   // loads failed one after another: each track is tried once
    float fadeVolume = 0.0f; // the fade's volume with its fraction, so short frames still fade
};

extern dx_sound gameSound;
