// The application clock in a test's hands: it moves on only when the test steps a frame, by a fixed step,
// so the frame time, the interval timers, the log's ageing and the shells' flights follow the test's frames
// and never how long the machine took to draw them.
#pragma once
#include <atomic>
#include <cmath>
#include <string>

#include "common/core/dxTimer.h"
#include "game/app/cAppGame.h"
#include "platform/base/Clock.h"

namespace gametest {

class FixedStepClock {
  public:
    // Made before the game, so that the game's timer starts on it; one at a time.
    explicit FixedStepClock(double stepSeconds) : step(stepSeconds) {
        now = 1000.0;
        dxTimerSetClockForTests(&read);
    }
    ~FixedStepClock() { dxTimerSetClockForTests(nullptr); }
    FixedStepClock(const FixedStepClock&) = delete;
    FixedStepClock& operator=(const FixedStepClock&) = delete;

    // One frame's time passes; a test that wants a finer frame for a while gives its own.
    void advance() const { advance(step); }
    void advance(double seconds) const { now = now.load() + seconds; }
    // The frames that cover the given seconds of the clock.
    int framesFor(double seconds) const { return int(std::ceil(seconds / step)) + 1; }

    const double step;

  private:
    // The loading thread reads the clock too.
    static inline std::atomic<double> now{1000.0};
    static double read() { return now.load(); }
};

// Frames (each a step of the clock) from a scenario chosen until the battle is in full view: the frames
// while the loading thread builds it are bounded by the thread's seconds, the others (the fades, the
// hand-over) in frames. Empty when the battle is up, else what was waited for.
template <class Frame>
std::string frameIntoBattle(cAppGame& app, const FixedStepClock& clock, Frame frame, double loadSeconds) {
    const double end = plat::secondsSinceStart() + loadSeconds;
    // The fade to black, the hand-over and the fade into the battle.
    int framesLeft = clock.framesFor(1.0 + 3.0) + 20;
    while (app.showLoading || app.loaderRunning() || app.fadeState != 0) {
        if (app.loaderRunning()) {
            if (plat::secondsSinceStart() > end)
                return "the loading thread did not build the battle in " + std::to_string(int(loadSeconds)) + " s";
        } else if (--framesLeft < 0) {
            return "the loading screen and the fades did not end in " +
                   std::to_string(clock.framesFor(1.0 + 3.0) + 20) + " frames";
        }
        frame();
    }
    return "";
}

} // namespace gametest
