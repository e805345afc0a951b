// One playing sound of the service, and a positioned one: making its buffer, playing, ending.
#include <algorithm>

#include "common/core/cSysFiles.h"
#include "common/sound/CSound.h"
#include "common/sound/CSoundManager.h"
#include "common/sound/dx_sound.h"

namespace audio = plat::audio;

// Stops a playing sound and rewinds it before the unique_ptr member frees it; a sound never marked
// created is left to that member alone.
oneSound::~oneSound() {
    if (created && sound) {
        if (playing) sound->Stop();
        sound->Reset();
    }
}

// With a shared wave the buffer is made from it through CreateFromWave, and otherwise from the
// file named by fileName. On failure, sound, nativeFrequency and the flags keep their earlier
// values, so callers release first.
bool oneSound::makeSound(CSoundManager* manager, CWaveFile* sharedWave, std::uint32_t flags) {
    if (!manager) return false;
    CSound* made = nullptr;
    std::uint32_t rate = 0;
    if (sharedWave) {
        const plat::HRESULT hr = manager->CreateFromWave(&made, sharedWave, &rate, flags);
        if (plat::FAILED(hr)) {
            sysFiles.logError("oneSound::Create", "Error CreateSoundBuffer: %s", plat::resultDescription(hr));
            return false;
        }
    } else if (plat::FAILED(manager->Create(&made, fileName.c_str(), &rate, flags))) {
        sysFiles.logString("DirectSound: Error on create by file " + fileName + "\n");
        return false;
    }
    // The manager reports the wave's sample rate in rate. It becomes nativeFrequency, which Create
    // passes to Play and oneSound3D::Create copies into currentFrequency.
    sound.reset(made);
    nativeFrequency = std::int32_t(rate);
    created = 1;
    failed = 0;
    return true;
}

// Release comes first, so a failed make leaves the slot empty with created 0. A failed play leaves
// created 1 and playing 0, which ReleaseIfFinished then clears for a one-shot sound.
bool oneSound::Create(CSoundManager* manager, CWaveFile* sharedWave, bool createOnly) {
    Release();
    const std::uint32_t flags =
        createOnly ? audio::DSBCAPS_CTRLPAN | audio::DSBCAPS_CTRLVOLUME | audio::DSBCAPS_CTRLFREQUENCY
                   : audio::DSBCAPS_CTRLVOLUME;
    if (!makeSound(manager, sharedWave, flags)) return false;
    if (createOnly) return true;
    sound->Reset();
    // looping must be set by the caller before Create; it picks the looping play flag here.
    if (plat::FAILED(sound->Play(0, looping ? audio::DSBPLAY_LOOPING : 0, volume, nativeFrequency, 0))) {
        sysFiles.logString("DirectSound: Can't play file " + fileName + "\n");
        return false;
    }
    playing = 1;
    return true;
}

void oneSound::Release() {
    if (sound) {
        sound->Stop();
        sound->Reset();
        sound.reset();
    }
    // The flags are cleared even when there is no sound. This is how a failed looping slot becomes
    // free again.
    created = playing = failed = 0;
}

void oneSound::ReleaseIfFinished() {
    // A one-shot sound ends here when it never started (playing 0), has no sound, or the device
    // says it has stopped. Looping sounds are never released here.
    if (created && !looping && (!playing || !sound || !sound->IsPlaying())) Release();
}

bool oneSound3D::Create(CSoundManager* manager, const float at[3], const float velocity[3],
                        CWaveFile* sharedWave) {
    // These values hold a new sound back in Update until the service sets them: a looping sound
    // waits for farDistance > distance, a one-shot sound for frontProgress >= -nearDistance.
    distance = 1e9f;
    frontProgress = -1e9f;
    for (int k = 0; k < 3; ++k) {
        position[k] = origin[k] = at[k];
        // With no velocity given, direction is zero.
        direction[k] = velocity ? velocity[k] : 0.0f;
    }
    volumeChanged = frequencyChanged = panChanged = 0;
    created = playing = 0;
    Release();
    if (!makeSound(manager, sharedWave,
                   audio::DSBCAPS_CTRLPAN | audio::DSBCAPS_CTRLVOLUME | audio::DSBCAPS_CTRLFREQUENCY))
        return false;
    // Frequency changes go through currentFrequency and frequencyChanged, starting from the wave's
    // own rate.
    currentFrequency = nativeFrequency;
    return true;
}

void oneSound3D::Update() {
    if (!created || failed || !sound) return;
    // Frequencies outside the device's range would be refused: they are played at its edge.
    const std::int32_t frequency =
        std::clamp(currentFrequency, std::int32_t(minFrequency), std::int32_t(maxFrequency));
    if (!looping) {
        if (!playing) {
            // The one-shot sound waits for its front: with the origin 500 m from the listener and
            // nearDistance 50, frontProgress is travel - 500, so play begins once the front has
            // gone 450 m.
            if (frontProgress < -nearDistance) return;
            // Play already applies volume, the clamped frequency and pan, so the pending change
            // marks are dropped after it.
            if (plat::FAILED(sound->Play(0, 0, volume, frequency, pan))) {
                sysFiles.logString("DirectSound: Can't play file " + fileName + "\n");
                Release();
                return;
            }
            volumeChanged = frequencyChanged = panChanged = 0;
            playing = 1;
            return;
        }
        // A one-shot sound that has ended releases itself, and its slot counts as free again.
        if (!sound->IsPlaying()) {
            playing = 0;
            Release();
            return;
        }
    } else if (!playing) {
        // The negated comparison also keeps the sound waiting when distance is NaN.
        if (!(farDistance > distance)) return;
        if (plat::FAILED(sound->Play(0, audio::DSBPLAY_LOOPING, volume, frequency, pan))) {
            sysFiles.logString("DirectSound: Can't play file " + fileName + "\n");
            // The slot stays its owner's (silent) until the owner stops it.
            Release();
            // Release has cleared created; setting it again together with failed keeps the slot
            // taken, while the check at the top of Update keeps it silent.
            created = 1;
            failed = 1;
            return;
        }
        volumeChanged = frequencyChanged = panChanged = 0;
        playing = 1;
        return;
    }
    // While playing, only the marked changes reach the device, and the frequency sent is the
    // clamped one.
    if (volumeChanged) sound->SetVolume(volume);
    if (panChanged) sound->SetPan(pan);
    if (frequencyChanged) sound->SetFrequency(frequency);
    volumeChanged = frequencyChanged = panChanged = 0;
}
