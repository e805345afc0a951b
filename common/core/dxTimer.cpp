// The application clock on the process clock. Times count from the process start in double precision,
// so a float reading keeps millisecond steps however long the machine has been up.
#include "common/core/dxTimer.h"

#include <mutex>

#include "platform/base/Clock.h"

namespace {

struct TimerState {
    double (*clock)() = nullptr;
    double baseTime = 0.0;
    double stopTime = 0.0;
    double lastElapsedTime = 0.0;
    bool stopped = true;
};

// The loading thread reads the timer while the main thread changes it; one lock keeps readings whole.
std::mutex timerMutex;
TimerState timer;

double readClock() {
    return timer.clock ? timer.clock() : plat::secondsSinceStart();
}

} // namespace

double dxTimerDouble(int command) {
    if (command < kTimerReset || command > kTimerElapsed) return -1.0;
    std::lock_guard<std::mutex> lock(timerMutex);
    double now = readClock();
    // While stopped the readings stand at the stop time. A reset counts from the real present, so that
    // a reset of the stopped timer (as at program start) does not measure from the clock's zero.
    if (timer.stopped && command != kTimerReset && command != kTimerStart && command != kTimerAbsolute)
        now = timer.stopTime;
    switch (command) {
    case kTimerReset:
        timer.baseTime = timer.lastElapsedTime = now;
        timer.stopTime = 0.0;
        timer.stopped = false;
        return 0.0;
    case kTimerStart:
        if (timer.stopped) timer.baseTime += now - timer.stopTime;
        timer.stopTime = 0.0;
        timer.lastElapsedTime = now;
        timer.stopped = false;
        return 0.0;
    case kTimerStop:
        if (!timer.stopped) {
            timer.stopTime = timer.lastElapsedTime = now;
            timer.stopped = true;
        }
        return 0.0;
    case kTimerAdvance:
        timer.stopTime += 0.1;
        return 0.0;
    case kTimerAbsolute:
        return now;
    case kTimerApplication:
        return now - timer.baseTime;
    case kTimerElapsed: {
        double elapsed = now - timer.lastElapsedTime;
        timer.lastElapsedTime = now;
        return elapsed;
    }
    }
    return -1.0;
}

float dxTimer(int command) {
    return float(dxTimerDouble(command));
}

void dxTimerSetClockForTests(double (*clock)()) {
    std::lock_guard<std::mutex> lock(timerMutex);
    timer = TimerState{};
    timer.clock = clock;
}

timeMark::timeMark(const char* markName, std::int32_t markId)
    : name(markName), id(markId), time(dxTimerDouble(kTimerApplication)) {}
