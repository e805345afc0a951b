// Interval timers polled once per frame.
#include "common/core/cIntervalTimer.h"

#include "common/core/dxTimer.h"

cIntervalTimer::cIntervalTimer(float periodSeconds) : period(periodSeconds), last(dxTimer(kTimerAbsolute)) {}

// Restarting from now rather than last + period lets a late frame push back all later triggers.
bool cIntervalTimer::isDue(float now) {
    if (now - last < period) return false;
    last = now;
    return true;
}
