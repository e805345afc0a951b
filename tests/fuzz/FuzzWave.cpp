// Wave files: the sound layer opens the bytes as a file, and what opens is made into a sound, filled,
// played and mixed.
#include "tests/fuzz/FuzzTarget.h"

#include "common/sound/CSound.h"
#include "common/sound/CSoundManager.h"
#include "common/sound/CWaveFile.h"

namespace {
CSoundManager& manager() {
    static CSoundManager* m = [] {
        plat::audio::testing::setManualMixing(true);
        auto* made = new CSoundManager;
        made->Initialize(nullptr, plat::audio::DSSCL_PRIORITY);
        return made;
    }();
    return *m;
}
} // namespace

TESSARIN_FUZZ_TARGET(wave) {
    const std::string path = fuzzsupport::writeInput("data/fuzz.wav", data, size);
    CWaveFile* wave = manager().OpenWave(path.c_str());
    if (!wave) return;
    std::uint8_t chunk[4096];
    std::uint32_t read = 0;
    while (wave->Read(chunk, sizeof(chunk), &read) == 0 && read > 0) {
    }
    CSound* sound = nullptr;
    if (manager().CreateFromWave(&sound, wave, nullptr, 0xE0) >= 0 && sound) {
        sound->Play(0, 1, -600, 30000, 2000);
        float out[2 * 256];
        plat::audio::testing::mix(manager().GetDirectSound(), out, 256);
        delete sound;
    }
    delete wave;
}
