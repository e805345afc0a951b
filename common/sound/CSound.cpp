// Playing one buffer: restore when lost, fill from the wave, set volume, frequency and pan, play.
#include "common/sound/CSound.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "common/core/cSysFiles.h"
#include "common/sound/CWaveFile.h"

using plat::HRESULT;
namespace audio = plat::audio;

// The constructor raises the wave's useCounter, so CWaveFile::Close only counts down while other
// sounds still use the wave. It then fills the buffer at once, without repeating the wave. Any
// failure of that fill is dropped, because a constructor cannot return an HRESULT.
CSound::CSound(audio::SoundBuffer* buffer, std::uint32_t bufferSize, CWaveFile* waveFile,
               std::uint32_t creationFlags, bool ownsWave)
    : buffer(buffer), waveFile(waveFile), bufferSize(bufferSize), creationFlags(creationFlags),
      ownsWave(ownsWave) {
    if (waveFile) ++waveFile->useCounter;
    if (buffer) FillBufferWithSound(buffer, false);
}

CSound::~CSound() {
    // The constructor took over the buffer's reference, and it is given back here. Only an owned
    // wave is deleted. A shared wave stays with its owner, and its use counter is not lowered
    // here.
    if (buffer) buffer->Release();
    if (ownsWave) delete waveFile;
}

HRESULT CSound::RestoreBuffer(audio::SoundBuffer* b, bool* restored) {
    if (restored) *restored = false;
    if (!b) return plat::CO_E_NOTINITIALIZED;
    std::uint32_t status = 0;
    HRESULT hr = b->GetStatus(&status);
    if (plat::FAILED(hr)) return hr;
    // A buffer that is not lost returns S_OK at once, and restored stays false.
    if (!(status & audio::DSBSTATUS_BUFFERLOST)) return plat::S_OK;
    // Bounded: a buffer the device keeps lost must not hang the frame.
    for (int attempt = 0; attempt < kRestoreAttempts; ++attempt) {
        // The loop stops on any result other than DSERR_BUFFERLOST, including other failures. At
        // most kRestoreAttempts (100) tries are made, 1 ms apart, so a buffer that stays lost
        // costs about 100 ms. After that the last result is kept.
        hr = b->Restore();
        if (hr != plat::DSERR_BUFFERLOST) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (plat::FAILED(hr)) return hr;
    // restored is set only after Restore succeeds. A true value tells the caller the contents are
    // gone and need a refill, as Play does.
    if (restored) *restored = true;
    return plat::S_OK;
}

HRESULT CSound::FillBufferWithSound(audio::SoundBuffer* b, bool repeatWavIfBufferLarger) {
    static const char* kTag = "CSound::FillBufferWithSound";
    if (!b) return plat::CO_E_NOTINITIALIZED;
    // The buffer is restored first, so a lost buffer is made usable before it is locked.
    HRESULT hr = RestoreBuffer(b, nullptr);
    if (plat::FAILED(hr)) {
        sysFiles.logError(kTag, "Error RestoreBuffer: %s", plat::resultDescription(hr));
        return hr;
    }
    void* data = nullptr;
    std::uint32_t size = 0;
    // This locks bufferSize bytes from offset 0. size gets the length actually locked, and every
    // write below stays inside it.
    hr = b->Lock(0, bufferSize, &data, &size, nullptr, nullptr, 0);
    if (plat::FAILED(hr)) {
        sysFiles.logError(kTag, "Error Lock: %s", plat::resultDescription(hr));
        return hr;
    }
    auto* bytes = static_cast<std::uint8_t*>(data);
    // 8-bit PCM samples are unsigned with their midpoint at 0x80. Wider PCM samples are signed, so
    // their silence is 0.
    const std::uint8_t silence =
        waveFile && waveFile->GetFormat() && waveFile->GetFormat()->bitsPerSample == 8 ? 0x80 : 0;
    // With no wave, or a wave with no data, the whole buffer is made silent and the call succeeds.
    if (!waveFile || waveFile->GetSize() == 0) {
        std::memset(bytes, silence, size);
        b->Unlock(data, size, nullptr, 0);
        return plat::S_OK;
    }
    // The fill always starts at the wave's first sample, whatever earlier reads by other sounds
    // sharing the wave left behind.
    hr = waveFile->ResetFile();
    if (plat::FAILED(hr)) {
        sysFiles.logError(kTag, "Error ResetFile: %s", plat::resultDescription(hr));
        b->Unlock(data, size, nullptr, 0);
        return hr;
    }
    std::uint32_t read = 0;
    hr = waveFile->Read(bytes, size, &read);
    if (plat::FAILED(hr)) {
        sysFiles.logError(kTag, "Error Read: %s", plat::resultDescription(hr));
        // After a failed read the buffer is made silent, so no old contents are left playing.
        std::memset(bytes, silence, size);
        b->Unlock(data, size, nullptr, 0);
        return hr;
    }
    // A short read is handled here. For example, with a 1000-byte buffer and a 300-byte wave and
    // repeating on, the loop rewinds three times and fills 300, 600, 900 and then 1000 bytes.
    // Without repeating, bytes 300 to 999 are made silent.
    if (read < size) {
        if (repeatWavIfBufferLarger && read > 0) {
            std::uint32_t filled = read;
            while (filled < size && plat::SUCCEEDED(hr)) {
                hr = waveFile->ResetFile();
                if (plat::FAILED(hr)) {
                    sysFiles.logError(kTag, "Error ResetFile: %s", plat::resultDescription(hr));
                    break;
                }
                std::uint32_t more = 0;
                hr = waveFile->Read(bytes + filled, size - filled, &more);
                // A failed read is logged, and the SUCCEEDED test then ends the loop. The rest of
                // the buffer is made silent and the failure is returned.
                if (plat::FAILED(hr))
                    sysFiles.logError(kTag, "Error WaveRead: %s", plat::resultDescription(hr));
                // A read that yields nothing after a rewind ends the loop, so it cannot spin
                // forever.
                if (more == 0) break;
                filled += more;
            }
            if (filled < size) std::memset(bytes + filled, silence, size - filled);
        } else {
            std::memset(bytes + read, silence, size - read);
        }
    }
    // The result may be a failure from the repeat loop even though the buffer was left fully
    // written.
    b->Unlock(data, size, nullptr, 0);
    return hr;
}

HRESULT CSound::Play(std::uint32_t priority, std::uint32_t flags, std::int32_t volume, std::int32_t frequency,
                     std::int32_t pan) {
    static const char* kTag = "CSound::Play";
    if (!buffer) return plat::CO_E_NOTINITIALIZED;
    bool restored = false;
    // restored turns true only if the buffer had been lost. Its data is then gone, so it is
    // refilled before playing.
    HRESULT hr = RestoreBuffer(buffer, &restored);
    if (plat::FAILED(hr)) {
        sysFiles.logError(kTag, "Error RestoreBuffer: %s", plat::resultDescription(hr));
        return hr;
    }
    if (restored) {
        hr = FillBufferWithSound(buffer, false);
        if (plat::FAILED(hr)) {
            sysFiles.logError(kTag, "Error FillBufferWithSound: %s", plat::resultDescription(hr));
            return hr;
        }
    }
    // Each control is set only if the buffer was created with the matching capability flag.
    // Otherwise that argument is ignored.
    if (creationFlags & audio::DSBCAPS_CTRLVOLUME) {
        hr = buffer->SetVolume(volume);
        if (plat::FAILED(hr)) {
            sysFiles.logError(kTag, "Error SetVolume: %s", plat::resultDescription(hr));
            return hr;
        }
    }
    if (frequency != -1 && (creationFlags & audio::DSBCAPS_CTRLFREQUENCY)) {
        // The value -1 is skipped above. Other negative values are clamped to 0 before the
        // unsigned cast, so -5 becomes 0.
        hr = buffer->SetFrequency(std::uint32_t(std::max(frequency, 0)));
        if (plat::FAILED(hr)) {
            sysFiles.logError(kTag, "Error SetFrequency: %s", plat::resultDescription(hr));
            return hr;
        }
    }
    if (creationFlags & audio::DSBCAPS_CTRLPAN) {
        hr = buffer->SetPan(pan);
        if (plat::FAILED(hr)) {
            sysFiles.logError(kTag, "Error SetPan: %s", plat::resultDescription(hr));
            return hr;
        }
    }
    // Playback starts wherever the play cursor stands. Reset moves it back to 0.
    return buffer->Play(0, priority, flags);
}

bool CSound::IsPlaying() {
    if (!buffer) return false;
    std::uint32_t status = 0;
    // A failed status query counts as not playing.
    return plat::SUCCEEDED(buffer->GetStatus(&status)) && (status & audio::DSBSTATUS_PLAYING);
}

HRESULT CSound::Reset() {
    return buffer ? buffer->SetCurrentPosition(0) : plat::CO_E_NOTINITIALIZED;
}

HRESULT CSound::Stop() {
    return buffer ? buffer->Stop() : plat::CO_E_NOTINITIALIZED;
}

HRESULT CSound::SetVolume(std::int32_t volume) {
    return buffer ? buffer->SetVolume(volume) : plat::CO_E_NOTINITIALIZED;
}

HRESULT CSound::SetPan(std::int32_t pan) {
    return buffer ? buffer->SetPan(pan) : plat::CO_E_NOTINITIALIZED;
}

HRESULT CSound::SetFrequency(std::int32_t frequency) {
    // Unlike Play, there is no -1 check and no capability check here, so -1 becomes 0.
    return buffer ? buffer->SetFrequency(std::uint32_t(std::max(frequency, 0))) : plat::CO_E_NOTINITIALIZED;
}
