// The application clock: one timer that can be reset, stopped, started and read, and named readings of it.
#pragma once
#include <cstdint>

// Commands of dxTimer.
enum : int {
    kTimerReset = 0, // application and elapsed time count from now; running
    kTimerStart = 1,
    kTimerStop = 2,
    kTimerAdvance = 3,     // moves the stop time on by 0.1 s
    kTimerAbsolute = 4,    // seconds on the clock, running even while stopped
    kTimerApplication = 5, // seconds since the reset, less the time spent stopped
    kTimerElapsed = 6,     // seconds since the previous elapsed reading
};

// The command's result in seconds; -1 for an unknown command. Stopped from program start until the
// first reset or start. Commands that change the state are issued by the main thread only.
float dxTimer(int command);
// The same in double precision.
double dxTimerDouble(int command);

// Test hook: the clock the timer reads (seconds); null restores the process clock. Resets the timer
// to its program-start state.
void dxTimerSetClockForTests(double (*clock)());

// A named reading of the application time.
struct timeMark {
    timeMark(const char* markName, std::int32_t markId);

    const char* name;
    std::int32_t id;
    double time;
};
