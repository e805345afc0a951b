// What the battle's keys and mouse changed, one log line per change, so that a battle played by hand can
// be followed afterwards (and a test driving the real window can wait for it).
#pragma once
#include <cstdint>

class cAppGame;

class battleInputLog {
  public:
    explicit battleInputLog(const cAppGame& app);
    ~battleInputLog();
    battleInputLog(const battleInputLog&) = delete;
    battleInputLog& operator=(const battleInputLog&) = delete;

    struct state {
        float speed = 0.0f;
        // The focused ship's course (radians) and telegraph, and its squadron's course and speed.
        float course = 0.0f, engines = 0.0f, squadCourse = 0.0f, squadSpeed = 0.0f;
        const void* squad = nullptr;
        std::int32_t focused = -1, target = -1, selected = 0, view = 0, scroll = 0;
        std::uint8_t follow = 0, binocular = 0, targetPick = 0, statsPage = 0, panel = 0;
    };

  private:
    const cAppGame& app;
    state before;
};
