// The battle's date and time: a universal date-time for the sun and a local one a whole-hour
// time zone away for the message log and the information pages.
#pragma once
#include <cstdint>

#include "common/core/coreUtils.h"

class gameCalendar {
  public:
    // January first; February's entry is rewritten by the leap rule.
    std::int32_t daysPerMonth[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::int32_t year = 1904, month = 2, day = 8, hour = 10, minute = 0; // universal
    float seconds = 0.0f;
    std::int32_t localYear = 1904, localMonth = 2, localDay = 8, localHour = 10, localMinute = 0;
    float localSeconds = 0.0f;
    std::uint8_t leapYear = 0;
    std::int32_t timeZone = 0; // hours; local = universal + time zone

    void updateLeapYear();
    // Local date-time; the universal one follows. Values out of range are clamped to the calendar.
    void set(std::int32_t day, std::int32_t month, std::int32_t year, std::int32_t hour, std::int32_t minute);
    // Moves the universal date-time by a step in seconds (may be negative); the local one follows.
    void advance(float step);

    // The two date-times as the sun update and the time texts take them.
    gameDateTime universalTime() const { return {year, month, day, hour, minute, seconds}; }
    gameDateTime localTime() const {
        return {localYear, localMonth, localDay, localHour, localMinute, localSeconds};
    }

    // Length of a month (1..12) of the universal year; 31 for a month out of range.
    std::int32_t monthLength(std::int32_t month) const;
    static bool isLeapYear(std::int32_t year);
    // Length of a month (1..12) of any year by the leap rule; 31 for a month out of range.
    static std::int32_t daysInMonth(std::int32_t year, std::int32_t month);

    // Negative steps are limited to this size so that the carries always make progress.
    static constexpr float kLargestBackStep = 1.0e9f;
};

// The one battle calendar; the scenario reader sets it and the game tick advances it.
extern gameCalendar battleCalendar;
