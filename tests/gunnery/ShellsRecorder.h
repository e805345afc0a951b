// The test seam of the shells array: what it told its observer (hits asked of the hit effects, falls of
// shot, sounds, explosion effects), kept since it was last cleared, for the tests to read. One recorder
// serves the whole test program: it is put in place before main, so nothing a test does goes unrecorded,
// and a battle that puts its own observer in front passes everything on to it.
#pragma once
#include <cstddef>
#include <vector>

#include "common/gunnery/cShellsArray.h"

namespace gunnerytest {

class shellsRecorder final : public shellsObserver {
  public:
    // At most this many of each (the earliest) until the shells array is cleared.
    static constexpr std::size_t kKept = 4096;

    void hitEffect(const shellHitEffectCall& call) override {
        if (hitEffectCalls.size() < kKept) hitEffectCalls.push_back(call);
    }
    void fallOfShot(const shellFallOfShot& fall) override {
        if (fallsOfShot.size() < kKept) fallsOfShot.push_back(fall);
    }
    void sound(const shellSoundCall& call) override {
        if (soundCalls.size() < kKept) soundCalls.push_back(call);
    }
    void explosionEffect(const cExplosionEffect& effect) override {
        lastEffect = effect;
        ++effectsRequested;
    }
    void cleared() override {
        hitEffectCalls.clear();
        fallsOfShot.clear();
        soundCalls.clear();
        lastEffect = cExplosionEffect{};
        effectsRequested = 0;
    }

    std::vector<shellHitEffectCall> hitEffectCalls;
    std::vector<shellFallOfShot> fallsOfShot;
    std::vector<shellSoundCall> soundCalls;
    cExplosionEffect lastEffect;
    std::int32_t effectsRequested = 0;
};

// The test program's recorder.
inline shellsRecorder& recorded() {
    static shellsRecorder recorder;
    return recorder;
}

// For its lifetime, the hits asked of the hit effects go to a function of the test's instead.
class hitEffectsHook final : public shellsObserver {
  public:
    explicit hitEffectsHook(void (*onHit)(const shellHitEffectCall&))
        : onHit(onHit), previous(cShellsArray::observer) {
        cShellsArray::observer = this;
    }
    ~hitEffectsHook() override { cShellsArray::observer = previous; }
    hitEffectsHook(const hitEffectsHook&) = delete;
    hitEffectsHook& operator=(const hitEffectsHook&) = delete;
    void hitEffect(const shellHitEffectCall& call) override { onHit(call); }

  private:
    void (*onHit)(const shellHitEffectCall&);
    shellsObserver* previous;
};

// In place before main: the observer's slot is set before any global is built.
inline const bool recorderInPlace = [] {
    cShellsArray::observer = &recorded();
    return true;
}();

} // namespace gunnerytest
