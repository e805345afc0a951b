// The battle calendar: leap years, setting a local date-time in a time zone, and advancing the
// universal one with every carry, checked against an independent civil-date count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "common/ships/gameCalendar.h"

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (the usual era arithmetic).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Shifts January and February into the previous year, so the year runs from March and the leap
    // day falls on its last day; for 1970-01-01 the year becomes 1969.
    y -= m <= 2;
    // Floor division by 400 for negative years as well: year -1 gives (-1 - 399) / 400 = -1, not
    // 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    // The year of the era, always from 0 to 399.
    const unsigned yoe = unsigned(y - era * 400);
    // The day counted from 1 March: the month index runs 0 for March to 11 for February, and (153
    // * index + 2) / 5 sums the 31/30 pattern, so March gives 0 and February (index 11) gives 337.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    // Leap days within the era come from yoe / 4 - yoe / 100, and the era term covers the 400-year
    // rule; 1970-01-01 gives 369 * 365 + 92 - 3 + 306 = 135080.
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // With era 4, 4 * 146097 + 135080 = 719468, so 1970-01-01 comes out as day 0.
    return era * 146097 + std::int64_t(doe) - 719468;
}

// A single minute index, so two calendars differ by exactly as many minutes as lie between them,
// across any month or year carry.
std::int64_t minuteCount(std::int64_t y, int mo, int d, int h, int mi) {
    return (daysFromCivil(y, unsigned(mo), unsigned(d)) * 24 + h) * 60 + mi;
}

std::int64_t universalMinutes(const gameCalendar& c) {
    return minuteCount(c.year, c.month, c.day, c.hour, c.minute);
}
std::int64_t localMinutes(const gameCalendar& c) {
    return minuteCount(c.localYear, c.localMonth, c.localDay, c.localHour, c.localMinute);
}

// Checks the universal fields only, with the month length taken from the calendar itself, and the
// seconds in [0, 60).
bool isValid(const gameCalendar& c) {
    return c.month >= 1 && c.month <= 12 && c.day >= 1 && c.day <= c.monthLength(c.month) && c.hour >= 0 &&
           c.hour < 24 && c.minute >= 0 && c.minute < 60 && c.seconds >= 0.0f && c.seconds < 60.0f;
}

// The zone is 0 during set() so the given values land unchanged in the universal fields; then the
// real zone is put back and advance(0) derives the local fields from the universal ones.
gameCalendar universalAt(int y, int mo, int d, int h, int mi, float s, int zone = 0) {
    gameCalendar c;
    c.timeZone = 0;
    c.set(d, mo, y, h, mi);
    c.seconds = s;
    c.timeZone = zone;
    c.advance(0.0f);
    return c;
}

// 1800 and 1900 are divisible by 100 but not by 400 and keep 28 days; 1600 and 2000 are divisible
// by 400 and get 29.
TEST(Calendar, LeapRule) {
    struct LeapCase {
        int year, february;
    };
    const LeapCase cases[] = {{1900, 28}, {1905, 28}, {1904, 29}, {2000, 29}, {1800, 28}, {1600, 29}};
    for (const LeapCase& c : cases) {
        gameCalendar cal;
        cal.year = c.year;
        cal.updateLeapYear();
        EXPECT_EQ(cal.daysPerMonth[1], c.february) << c.year;
        EXPECT_EQ(cal.leapYear, c.february == 29 ? 1 : 0) << c.year;
    }
}

TEST(Calendar, SetDerivesUniversalFromLocal) {
    struct SetCase {
        int zone;
        int d, mo, y, h, mi;
        int uy, umo, ud, uh, umi;
    };
    // Zone 9 at 05:00 local on 1 March is 20:00 universal on the day before: 29 February in 1904,
    // 28 February in 1905. Zone -8 at 20:00 on 28 February 1900 is 04:00 on 1 March, because 1900
    // has no leap day.
    const SetCase cases[] = {
        {9, 1, 3, 1904, 5, 0, 1904, 2, 29, 20, 0},    {9, 1, 3, 1905, 5, 0, 1905, 2, 28, 20, 0},
        {9, 1, 1, 1905, 2, 30, 1904, 12, 31, 17, 30}, {-5, 31, 12, 1904, 22, 15, 1905, 1, 1, 3, 15},
        {-8, 28, 2, 1900, 20, 0, 1900, 3, 1, 4, 0},   {0, 8, 2, 1904, 10, 0, 1904, 2, 8, 10, 0},
    };
    for (const SetCase& c : cases) {
        gameCalendar cal;
        cal.timeZone = c.zone;
        cal.set(c.d, c.mo, c.y, c.h, c.mi);
        EXPECT_EQ(cal.localYear, c.y);
        EXPECT_EQ(cal.localMonth, c.mo);
        EXPECT_EQ(cal.localDay, c.d);
        EXPECT_EQ(cal.localHour, c.h);
        EXPECT_EQ(cal.localMinute, c.mi);
        EXPECT_EQ(cal.year, c.uy) << c.zone << " " << c.y;
        EXPECT_EQ(cal.month, c.umo) << c.zone << " " << c.y;
        EXPECT_EQ(cal.day, c.ud) << c.zone << " " << c.y;
        EXPECT_EQ(cal.hour, c.uh);
        EXPECT_EQ(cal.minute, c.umi);
        // The leap flag follows the universal year, not the local one.
        EXPECT_EQ(cal.leapYear, gameCalendar::isLeapYear(cal.year) ? 1 : 0);
    }
}

TEST(Calendar, SetClampsValuesOutOfRange) {
    struct BadCase {
        int d, mo, h, mi;
        int ed, emo, eh, emi;
    };
    // Day 40 of February 1904 clamps to 29 (a leap year), hour 30 to 23 and minute 75 to 59; zero
    // and negative values go to the lowest allowed value; month 13 or 255 goes to 12.
    const BadCase cases[] = {{40, 2, 30, 75, 29, 2, 23, 59},
                             {0, 0, -3, -1, 1, 1, 0, 0},
                             {15, 13, 12, 0, 15, 12, 12, 0},
                             {-100, 255, 12, 0, 1, 12, 12, 0}};
    for (const BadCase& c : cases) {
        gameCalendar cal;
        cal.timeZone = 9;
        cal.set(c.d, c.mo, 1904, c.h, c.mi);
        EXPECT_EQ(cal.localDay, c.ed);
        EXPECT_EQ(cal.localMonth, c.emo);
        EXPECT_EQ(cal.localHour, c.eh);
        EXPECT_EQ(cal.localMinute, c.emi);
        EXPECT_TRUE(isValid(cal));
    }
}

TEST(Calendar, AdvanceCarries) {
    struct StepCase {
        const char* what;
        int y, mo, d, h, mi;
        float s, step;
        int ey, emo, ed, eh, emi;
        float es;
    };
    // 9999 s is 2 h 46 min 39 s, so 23:00 on 31 December becomes 01:46:39 on 1 January. Going back
    // 20 s from 00:00:10 on 1 January 1905 gives 23:59:50 on 31 December 1904.
    const StepCase cases[] = {
        {"into the next day", 1904, 2, 8, 23, 59, 30, 45, 1904, 2, 9, 0, 0, 15},
        {"into 29 February", 1904, 2, 28, 23, 59, 59, 2, 1904, 2, 29, 0, 0, 1},
        {"over 28 February of 1900", 1900, 2, 28, 23, 59, 59, 2, 1900, 3, 1, 0, 0, 1},
        {"into the next year", 1904, 12, 31, 23, 0, 0, 9999, 1905, 1, 1, 1, 46, 39},
        {"a step of 10000 s is dropped", 1904, 2, 8, 10, 0, 12, 10000, 1904, 2, 8, 10, 0, 0},
        {"back into the old year", 1905, 1, 1, 0, 0, 10, -20, 1904, 12, 31, 23, 59, 50},
        {"back over 1 March 1904", 1904, 3, 1, 0, 0, 0, -3600, 1904, 2, 29, 23, 0, 0},
        {"back over 1 March 1905", 1905, 3, 1, 0, 30, 0, -3600, 1905, 2, 28, 23, 30, 0},
        {"nothing", 1904, 6, 30, 12, 0, 5, 0, 1904, 6, 30, 12, 0, 5},
        // The remainder 59.99999994 s is 60 as a float: it must carry, not stand as second 60.
        {"back by a hair over the minute", 1904, 2, 8, 10, 0, 0.5f, -0.50000006f, 1904, 2, 8, 10, 0, 0},
    };
    for (const StepCase& c : cases) {
        gameCalendar cal = universalAt(c.y, c.mo, c.d, c.h, c.mi, c.s);
        cal.advance(c.step);
        EXPECT_EQ(cal.year, c.ey) << c.what;
        EXPECT_EQ(cal.month, c.emo) << c.what;
        EXPECT_EQ(cal.day, c.ed) << c.what;
        EXPECT_EQ(cal.hour, c.eh) << c.what;
        EXPECT_EQ(cal.minute, c.emi) << c.what;
        // The seconds are a float, so they are compared with a tolerance.
        EXPECT_NEAR(cal.seconds, c.es, 1e-3f) << c.what;
        EXPECT_EQ(cal.leapYear, gameCalendar::isLeapYear(cal.year) ? 1 : 0) << c.what;
    }
}

TEST(Calendar, AdvanceByZeroDerivesLocalAgain) {
    gameCalendar cal = universalAt(1905, 1, 1, 2, 0, 0);
    // Setting the zone alone changes nothing; only advance(0) turns 02:00 universal on 1 January
    // 1905 into 21:00 local on 31 December 1904.
    cal.timeZone = -5;
    cal.advance(0.0f);
    EXPECT_EQ(cal.year, 1905);
    EXPECT_EQ(cal.localYear, 1904);
    EXPECT_EQ(cal.localMonth, 12);
    EXPECT_EQ(cal.localDay, 31);
    EXPECT_EQ(cal.localHour, 21);
}

// Hour steps forward over five years, then back again: every date against the civil count, the
// local date always a whole time zone away.
TEST(Calendar, LongRunsForwardAndBack) {
    // 20:00 universal on 31 December 1899 at zone 9 is 05:00 local on 1 January 1900. The run
    // crosses 1900, which has no leap day, and 1904, which has one.
    gameCalendar cal = universalAt(1899, 12, 31, 20, 0, 0, 9);
    const std::int64_t start = universalMinutes(cal);
    // 43848 hour steps: five years of 365 days plus one leap day.
    const int hours = 24 * (365 * 5 + 1);
    for (int i = 1; i <= hours; ++i) {
        cal.advance(3600.0f);
        ASSERT_EQ(universalMinutes(cal), start + std::int64_t(i) * 60) << i;
        // The local count stays exactly 540 minutes ahead at every step.
        ASSERT_EQ(localMinutes(cal), universalMinutes(cal) + 9 * 60) << i;
        ASSERT_TRUE(isValid(cal)) << i;
        // The February entry must be refreshed whenever the universal year changes.
        ASSERT_EQ(cal.daysPerMonth[1], gameCalendar::isLeapYear(cal.year) ? 29 : 28);
    }
    // Steps back one hour at a time until the count reaches the start again at i = 0.
    for (int i = hours - 1; i >= 0; --i) {
        cal.advance(-3600.0f);
        ASSERT_EQ(universalMinutes(cal), start + std::int64_t(i) * 60) << i;
        ASSERT_TRUE(isValid(cal)) << i;
    }
}

TEST(Calendar, FrameStepsKeepTheSeconds) {
    gameCalendar cal = universalAt(1904, 2, 8, 10, 0, 0);
    for (int i = 0; i < 60 * 60; ++i)
        cal.advance(1.0f / 60.0f); // one minute of 60 Hz frames
    EXPECT_EQ(cal.hour, 10);
    EXPECT_TRUE((cal.minute == 0 && cal.seconds > 59.9f) || (cal.minute == 1 && cal.seconds < 0.1f));
}

TEST(Calendar, HugeBackStepsEndInAValidDate) {
    gameCalendar cal = universalAt(1904, 2, 8, 10, 0, 0);
    const std::int64_t start = universalMinutes(cal);
    // 400 days is 34560000 s. That number is a multiple of 4, the float spacing at that size, so
    // the step is exact and must come out as exactly 400 days.
    cal.advance(-86400.0f * 400.0f);
    EXPECT_EQ(universalMinutes(cal), start - 400 * 24 * 60);
    const float bad[] = {-1e12f, -INFINITY, NAN, INFINITY};
    for (float b : bad) {
        cal.advance(b);
        EXPECT_TRUE(isValid(cal)) << b;
    }
    // Steps that are not numbers, or endlessly far back, leave the date where it was.
    cal = universalAt(1904, 2, 8, 10, 0, 0);
    // A step of -INFINITY and a NaN step must leave the minute count unchanged.
    cal.advance(-INFINITY);
    cal.advance(NAN);
    EXPECT_EQ(universalMinutes(cal), start);
}

} // namespace
