// For tests of the sound service's callers: sound on at full effects volume, and the game's sound
// service started on the generated sound folder with its mixer left to the test. All put back at the end.
#pragma once
#include <cstdint>
#include <string>

#include "common/core/cSysFiles.h"
#include "common/core/userSettings.h"
#include "common/sound/dx_sound.h"
#include "platform/audio/SoundDevice.h"

namespace testsupport {

class ScopedSoundService {
  public:
    ScopedSoundService() : savedOff(soundOff), savedVolume(sfxVolume), savedFolder(sysFiles.soundFolder) {
        soundOff = 0;
        sfxVolume = 1.0f;
        sysFiles.soundFolder = std::string(TESSARIN_MAIN_DIR) + "sound/";
        plat::audio::testing::setManualMixing(true);
        started = gameSound.ds_Init(nullptr) == 0;
    }
    ~ScopedSoundService() {
        gameSound.ds_Free();
        soundOff = savedOff;
        sfxVolume = savedVolume;
        sysFiles.soundFolder = savedFolder;
    }
    ScopedSoundService(const ScopedSoundService&) = delete;
    ScopedSoundService& operator=(const ScopedSoundService&) = delete;

    bool started = false;

  private:
    std::uint8_t savedOff;
    float savedVolume;
    std::string savedFolder;
};

} // namespace testsupport
