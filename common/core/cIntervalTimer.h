// A periodic trigger on the application clock's absolute time, which runs on whatever the game speed.
#pragma once

class cIntervalTimer {
  public:
    explicit cIntervalTimer(float periodSeconds);

    // True (and the period starts again from now) when at least one period has passed since the last
    // trigger; "now" is the absolute time the caller read once for the frame.
    bool isDue(float now);

    float period;
    float last;
};
