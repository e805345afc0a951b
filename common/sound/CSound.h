// One sound: a secondary buffer filled from one wave file.
#pragma once
#include <cstdint>

#include "platform/audio/SoundDevice.h"

class CWaveFile;

class CSound {
  public:
    // Takes the buffer's reference. A wave made for this sound alone is owned (and deleted with it); a
    // shared wave stays its owner's.
    CSound(plat::audio::SoundBuffer* buffer, std::uint32_t bufferSize, CWaveFile* waveFile,
           std::uint32_t creationFlags, bool ownsWave = false);
    virtual ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    // frequency -1 keeps the buffer's frequency; play flag DSBPLAY_LOOPING repeats.
    plat::HRESULT Play(std::uint32_t priority, std::uint32_t flags, std::int32_t volume,
                       std::int32_t frequency, std::int32_t pan);
    bool IsPlaying();
    plat::HRESULT Reset();
    plat::HRESULT Stop();
    plat::HRESULT SetVolume(std::int32_t volume);
    plat::HRESULT SetPan(std::int32_t pan);
    plat::HRESULT SetFrequency(std::int32_t frequency);
    plat::HRESULT FillBufferWithSound(plat::audio::SoundBuffer* buffer, bool repeatWavIfBufferLarger);
    // A lost buffer is restored; restored tells whether it had been lost (and must be refilled).
    plat::HRESULT RestoreBuffer(plat::audio::SoundBuffer* buffer, bool* restored);

    plat::audio::SoundBuffer* GetBuffer() const { return buffer; }
    CWaveFile* GetWaveFile() const { return waveFile; }

    // A buffer that stays lost is given up after this many tries a millisecond apart.
    static constexpr int kRestoreAttempts = 100;

    plat::audio::SoundBuffer* buffer;
    CWaveFile* waveFile;
    std::uint32_t bufferSize;
    std::uint32_t creationFlags;

  private:
    bool ownsWave;
};
