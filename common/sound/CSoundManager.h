// The sound layer's owner of the output device: makes sounds from wave files and opens shared waves.
#pragma once
#include <cstdint>

#include "platform/audio/SoundDevice.h"

class CSound;
class CWaveFile;

class CSoundManager {
  public:
    CSoundManager() = default;
    ~CSoundManager();
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    // Releases a previous device and opens the default output; the window is only recorded.
    plat::HRESULT Initialize(const void* window, std::uint32_t cooperativeLevel);
    plat::HRESULT SetPrimaryBufferFormat(std::uint32_t channels, std::uint32_t samplesPerSec,
                                         std::uint32_t bitsPerSample);
    // A new sound on a wave opened for it (and deleted with it).
    plat::HRESULT Create(CSound** sound, const char* fileName, std::uint32_t* samplesPerSec,
                         std::uint32_t creationFlags);
    // A new sound on an open wave that stays the caller's.
    plat::HRESULT CreateFromWave(CSound** sound, CWaveFile* waveFile, std::uint32_t* samplesPerSec,
                                 std::uint32_t creationFlags);
    // Opens a wave for sharing; null (after a log line) when it cannot be used. Safe on a worker thread.
    CWaveFile* OpenWave(const char* fileName);

    plat::audio::SoundDevice* GetDirectSound() const { return directSound; }

  private:
    plat::HRESULT createBuffer(CSound** sound, CWaveFile* wave, bool ownsWave, std::uint32_t* samplesPerSec,
                               std::uint32_t creationFlags);

    plat::audio::SoundDevice* directSound = nullptr;
};
