// The music of the sound service: the music folder's tracks played one after the other, each opened on
// a short-lived "loadMus" worker, with fades between them.
//
// The worker and the main thread share nextWave and the loading flags under musicLock. Only the main
// thread starts a worker, and only when none runs; it sets the loading flag itself before the start, so
// two workers can never open (and free) the next track at once. The shut-down waits for a running worker.
#include <algorithm>
#include <cmath>

#include "common/core/cSysFiles.h"
#include "common/core/cThread.h"
#include "common/core/userSettings.h"
#include "common/sound/CSound.h"
#include "common/sound/CSoundManager.h"
#include "common/sound/CWaveFile.h"
#include "common/sound/dx_sound.h"
#include "platform/base/Random.h"

namespace audio = plat::audio;

namespace {
constexpr std::int32_t kSilence = -10000;
// Hundredths of a decibel a second.
constexpr float kFadeRate = 3000.0f;
} // namespace

void dx_sound::sfx_ListMusic() {
    musicList.clear();
    listSubfolders(sysFiles.musicFolder, "*.wav", musicList);
}

bool dx_sound::musicLoaderRunning() {
    std::lock_guard<std::mutex> guard(musicLock);
    return musicLoaderBusy;
}

void dx_sound::waitForMusicLoader() {
    std::unique_lock<std::mutex> guard(musicLock);
    musicLoaderDone.wait(guard, [this] { return !musicLoaderBusy; });
}

void dx_sound::releaseMusic() {
    // The sound goes before the wave it was made from.
    music.Release();
}

void dx_sound::loadMusThread() {
    // The whole track is read here, into the sound's buffer, so the main thread only starts it.
    CWaveFile* wave = manager ? manager->OpenWave(music.fileName.c_str()) : nullptr;
    CSound* made = nullptr;
    std::uint32_t rate = 0;
    if (wave) {
        const plat::HRESULT hr = manager->CreateFromWave(&made, wave, &rate, audio::DSBCAPS_CTRLVOLUME);
        if (plat::FAILED(hr)) {
            sysFiles.logError("dx_sound::loadMusThread", "Error CreateSoundBuffer: %s",
                              plat::resultDescription(hr));
            made = nullptr;
        }
    }
    std::lock_guard<std::mutex> guard(musicLock);
    nextWave.reset(wave);
    nextSound.reset(made);
    nextRate = rate;
    musicLoaded = made ? 1 : 0;
    if (!made) {
        // The sound goes before the wave it was made from.
        nextSound.reset();
        nextWave.reset();
        musicLoading = 0;
        musicLoadFailed = true;
    }
    musicLoaderBusy = false;
    musicLoaderDone.notify_all();
}

void dx_sound::startMusicLoader() {
    {
        std::lock_guard<std::mutex> guard(musicLock);
        // No sound refers to the old wave any more: the slot was released before.
        nextSound.reset();
        nextWave.reset();
        musicLoading = 1;
        musicLoaded = 0;
        musicLoadFailed = false;
        musicLoaderBusy = true;
    }
    cThread record("loadMus");
    record.setMethod(this, &dx_sound::loadMusThread);
    record.threadHandle = startThread(&threadTrampoline, &record);
    if (record.threadHandle <= 0) {
        std::lock_guard<std::mutex> guard(musicLock);
        musicLoading = 0;
        musicLoaderBusy = false;
        musicLoaderDone.notify_all();
        return;
    }
    record.waitStarted();
}

void dx_sound::sfx_PlayMus(std::uint8_t fadeFirst) {
    if (soundOff || !manager || musicFading) return;
    std::uint8_t loading, loaded;
    bool busy;
    {
        std::lock_guard<std::mutex> guard(musicLock);
        loading = musicLoading;
        loaded = musicLoaded;
        busy = musicLoaderBusy;
    }
    if (!loading && !busy) {
        music.looping = 0;
        if (musicList.empty()) return;
        if (music.playing) {
            if (fadeFirst) {
                musicFading = 1;
                fadeVolume = float(music.volume);
                return;
            }
        }
        releaseMusic();
        ++currentTrack;
        if (currentTrack >= 10000)
            currentTrack = std::int32_t(float(plat::random15()) / 32768.0f * float(musicList.size() - 1));
        if (currentTrack < 0 || currentTrack >= std::int32_t(musicList.size())) currentTrack = 0;
        const std::string path = sysFiles.musicFolder + musicList[std::size_t(currentTrack)];
        // A missing file plays nothing; the next call moves on to the following track.
        if (!cSysFiles::fileExists(path)) return;
        music.fileName = path;
        music.volume = volumeOf(musicVolume);
        startMusicLoader();
        return;
    }
    if (!loading || !loaded) return;
    // The worker made the sound and filled it: the track only starts here.
    std::unique_ptr<CSound> made;
    std::uint32_t rate = 0;
    {
        std::lock_guard<std::mutex> guard(musicLock);
        musicLoading = 0;
        made = std::move(nextSound);
        rate = nextRate;
    }
    releaseMusic();
    if (!made) return;
    music.sound = std::move(made);
    music.nativeFrequency = std::int32_t(rate);
    music.created = 1;
    music.failed = 0;
    music.sound->Reset();
    musicFailures = 0;
    const plat::HRESULT hr = music.sound->Play(0, 0, music.volume, -1, 0);
    if (plat::FAILED(hr)) {
        sysFiles.logError("dx_sound::sfx_PlayMus", "Error: can't play file \"%s\"", music.fileName.c_str());
        releaseMusic();
        return;
    }
    music.playing = 1;
}

void dx_sound::sfx_PlayMusByName(const std::string& fileName) {
    if (soundOff || !manager || musicList.empty()) return;
    const auto it = std::find(musicList.begin(), musicList.end(), fileName);
    if (it != musicList.end()) {
        const std::int32_t index = std::int32_t(it - musicList.begin());
        currentTrack = index == 0 ? std::int32_t(musicList.size()) - 1 : index - 1;
    }
    sfx_PlayMus(1);
}

void dx_sound::sfx_SetMusVolume() {
    if (soundOff) return;
    music.volume = volumeOf(musicVolume);
    if (musicFading) fadeVolume = float(music.volume);
    if (music.sound) music.sound->SetVolume(music.volume);
}

void dx_sound::sfx_UpdateMus(float timeStep) {
    if (soundOff || !(musicVolume > 0.0f) || !manager) return;
    if (musicFading) {
        // The fraction is kept, so that a fade also ends at frame times far below a millisecond.
        if (std::isfinite(timeStep) && timeStep > 0.0f) fadeVolume -= kFadeRate * timeStep;
        music.volume = std::max(kSilence, std::int32_t(fadeVolume));
        if (fadeVolume < -9999.0f) {
            music.volume = kSilence;
            musicFading = 0;
            sfx_PlayMus(0);
        }
        if (music.sound) music.sound->SetVolume(music.volume);
    }
    bool loading, failed;
    {
        std::lock_guard<std::mutex> guard(musicLock);
        loading = musicLoading != 0;
        failed = musicLoadFailed;
    }
    if (!music.created) {
        if (loading) {
            sfx_PlayMus(0);
        } else if (failed && musicFailures < std::int32_t(musicList.size())) {
            // A track that cannot be read is skipped for the next one; each is tried once in a row.
            ++musicFailures;
            {
                std::lock_guard<std::mutex> guard(musicLock);
                musicLoadFailed = false;
            }
            sfx_PlayMus(0);
        }
        return;
    }
    if (!loading) {
        music.ReleaseIfFinished();
        if (!music.playing) sfx_PlayMus(0);
        return;
    }
    sfx_PlayMus(0);
}
