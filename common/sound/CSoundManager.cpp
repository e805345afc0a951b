// The output device and the making of sounds.
#include "common/sound/CSoundManager.h"

#include <new>

#include "common/core/cSysFiles.h"
#include "common/sound/CSound.h"
#include "common/sound/CWaveFile.h"

using plat::HRESULT;
namespace audio = plat::audio;

CSoundManager::~CSoundManager() {
    if (directSound) directSound->Release();
}

HRESULT CSoundManager::Initialize(const void* window, std::uint32_t cooperativeLevel) {
    static const char* kTag = "CSoundManager::Initialize";
    // A second call releases the old device first. If SetCooperativeLevel then fails, directSound
    // keeps the new device. If creation fails, directSound stays null.
    if (directSound) directSound->Release();
    directSound = nullptr;
    HRESULT hr = audio::SoundDevice::Create(&directSound);
    if (plat::FAILED(hr)) {
        sysFiles.logError(kTag, "Error DirectSoundCreate8: %s", plat::resultDescription(hr));
        return hr;
    }
    hr = directSound->SetCooperativeLevel(window, cooperativeLevel);
    if (plat::FAILED(hr)) {
        sysFiles.logError(kTag, "Eroor SetCooperativeLevel: %s", plat::resultDescription(hr));
        return hr;
    }
    return plat::S_OK;
}

HRESULT CSoundManager::SetPrimaryBufferFormat(std::uint32_t channels, std::uint32_t samplesPerSec,
                                              std::uint32_t bitsPerSample) {
    static const char* kTag = "CSoundManager::SetPrimaryBufferFormat";
    if (!directSound) return plat::CO_E_NOTINITIALIZED;
    audio::BufferDesc desc;
    desc.flags = audio::DSBCAPS_PRIMARYBUFFER;
    audio::SoundBuffer* primary = nullptr;
    // The primary buffer is made only to set the output format. It is released right after
    // SetFormat, whether SetFormat succeeded or not.
    HRESULT hr = directSound->CreateSoundBuffer(desc, &primary);
    if (plat::FAILED(hr)) {
        sysFiles.logError(kTag, "Error CreateSoundBuffer: %s", plat::resultDescription(hr));
        return hr;
    }
    audio::WaveFormat f;
    f.formatTag = audio::WAVE_FORMAT_PCM;
    f.channels = std::uint16_t(channels);
    f.samplesPerSec = samplesPerSec;
    f.bitsPerSample = std::uint16_t(bitsPerSample);
    // For example, 2 channels at 16 bits give a blockAlign of 4, and at 22050 Hz an avgBytesPerSec
    // of 88200.
    f.blockAlign = std::uint16_t(f.bitsPerSample / 8 * f.channels);
    f.avgBytesPerSec = f.samplesPerSec * f.blockAlign;
    hr = primary->SetFormat(f);
    primary->Release();
    if (plat::FAILED(hr)) {
        sysFiles.logError(kTag, "Error SetFormat: %s", plat::resultDescription(hr));
        return hr;
    }
    return plat::S_OK;
}

HRESULT CSoundManager::createBuffer(CSound** sound, CWaveFile* wave, bool ownsWave,
                                    std::uint32_t* samplesPerSec, std::uint32_t creationFlags) {
    const audio::WaveFormat* format = wave->GetFormat();
    // A wave with no data or no format is refused before any buffer is made.
    if (wave->GetSize() == 0 || !format) return plat::E_FAIL;
    audio::BufferDesc desc;
    desc.flags = creationFlags;
    // The buffer is sized to the whole wave data, so the fill in CSound can hold the entire sound.
    desc.bufferBytes = wave->GetSize();
    desc.format = format;
    audio::SoundBuffer* buffer = nullptr;
    const HRESULT hr = directSound->CreateSoundBuffer(desc, &buffer);
    if (plat::FAILED(hr)) return hr;
    *sound = new (std::nothrow) CSound(buffer, desc.bufferBytes, wave, creationFlags, ownsWave);
    // If the allocation fails, the new buffer's reference is released so it is not leaked. The
    // wave stays with the caller, and Create deletes it.
    if (!*sound) {
        buffer->Release();
        return plat::E_OUTOFMEMORY;
    }
    if (samplesPerSec) *samplesPerSec = format->samplesPerSec;
    // DS_NO_VIRTUALIZATION is a success code and is passed on. Any other success is reported as
    // S_OK.
    return hr == plat::DS_NO_VIRTUALIZATION ? hr : plat::S_OK;
}

HRESULT CSoundManager::Create(CSound** sound, const char* fileName, std::uint32_t* samplesPerSec,
                              std::uint32_t creationFlags) {
    if (!directSound) return plat::CO_E_NOTINITIALIZED;
    if (!fileName || !*fileName || !sound) return plat::E_INVALIDARG;
    *sound = nullptr;
    auto* wave = new (std::nothrow) CWaveFile;
    if (!wave) return plat::E_OUTOFMEMORY;
    HRESULT hr = wave->Open(fileName, nullptr, WAVEFILE_READ);
    // The sound gets ownsWave true, so it deletes the wave. On any failure here the wave is
    // deleted at once.
    if (plat::SUCCEEDED(hr)) hr = createBuffer(sound, wave, true, samplesPerSec, creationFlags);
    if (plat::FAILED(hr)) delete wave;
    return hr;
}

HRESULT CSoundManager::CreateFromWave(CSound** sound, CWaveFile* waveFile, std::uint32_t* samplesPerSec,
                                      std::uint32_t creationFlags) {
    if (!directSound) return plat::CO_E_NOTINITIALIZED;
    if (!waveFile || !sound) return plat::E_INVALIDARG;
    *sound = nullptr;
    // The wave is not owned. The CSound constructor raises its use counter.
    return createBuffer(sound, waveFile, false, samplesPerSec, creationFlags);
}

CWaveFile* CSoundManager::OpenWave(const char* fileName) {
    static const char* kTag = "CSoundManager::OpenWave";
    if (!directSound) {
        sysFiles.logError(kTag, "Error: %s", plat::resultDescription(plat::CO_E_NOTINITIALIZED));
        return nullptr;
    }
    if (!fileName || !*fileName) {
        sysFiles.logError(kTag, "Error: %s", plat::resultDescription(plat::E_INVALIDARG));
        return nullptr;
    }
    auto* wave = new (std::nothrow) CWaveFile;
    if (!wave) {
        sysFiles.logError(kTag, "Error: %s", plat::resultDescription(plat::E_OUTOFMEMORY));
        return nullptr;
    }
    // A file that cannot be read has said why already.
    if (plat::FAILED(wave->Open(fileName, nullptr, WAVEFILE_READ))) {
        delete wave;
        return nullptr;
    }
    // A header with no data is refused here, so later buffer creation never sees a size of 0.
    if (wave->GetSize() == 0) {
        sysFiles.logError(kTag, "Error: %s", plat::resultDescription(plat::E_FAIL));
        delete wave;
        return nullptr;
    }
    // The caller owns the returned wave.
    return wave;
}
