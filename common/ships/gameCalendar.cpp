// The battle calendar: leap rule, setting the local date-time and advancing the universal one.
#include "common/ships/gameCalendar.h"

#include <algorithm>
#include <cmath>

gameCalendar battleCalendar;

namespace {

struct DateTime {
    std::int32_t& year;
    std::int32_t& month;
    std::int32_t& day;
    std::int32_t& hour;
    std::int32_t& minute;
    float& seconds;
};

std::int32_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return std::int32_t(q);
}

} // namespace

bool gameCalendar::isLeapYear(std::int32_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

void gameCalendar::updateLeapYear() {
    leapYear = isLeapYear(year) ? 1 : 0;
    daysPerMonth[1] = leapYear ? 29 : 28;
}

std::int32_t gameCalendar::daysInMonth(std::int32_t y, std::int32_t m) {
    static const std::int32_t kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12) return 31;
    return (m == 2 && isLeapYear(y)) ? 29 : kLengths[m - 1];
}

std::int32_t gameCalendar::monthLength(std::int32_t m) const {
    if (m < 1 || m > 12) return 31;
    return daysPerMonth[m - 1];
}

namespace {

// Copies the source into the target and moves the target by a whole number of hours.
// A time zone is less than a day, so the day moves by at most one month; the shift is
// clamped to a day so that a bad zone cannot run the month table out of range.
void shiftDateTime(const gameCalendar& cal, const DateTime& src, const DateTime& dst, std::int32_t shift) {
    dst.year = src.year;
    dst.month = src.month;
    dst.day = src.day;
    dst.hour = src.hour;
    dst.minute = src.minute;
    dst.seconds = src.seconds;
    if (shift == 0) return;
    shift = std::clamp(shift, -23, 23);
    std::int64_t h = std::int64_t(dst.hour) + shift;
    std::int32_t q = floorDiv(h, 24);
    dst.hour = std::int32_t(h - std::int64_t(q) * 24);
    if (q == 0) return;
    dst.day += q;
    if (dst.day > cal.monthLength(dst.month)) {
        dst.day -= cal.monthLength(dst.month);
        if (++dst.month > 12) {
            dst.month = 1;
            ++dst.year;
        }
    } else if (dst.day < 1) {
        if (--dst.month < 1) {
            dst.month = 12;
            --dst.year;
            dst.day += 31;
        } else {
            dst.day += cal.monthLength(dst.month);
        }
    }
}

} // namespace

void gameCalendar::set(std::int32_t d, std::int32_t m, std::int32_t y, std::int32_t h, std::int32_t min) {
    // The month indexes the month table; the others keep the date-time meaningful.
    m = std::clamp(m, 1, 12);
    h = std::clamp(h, 0, 23);
    min = std::clamp(min, 0, 59);
    localYear = y;
    localMonth = m;
    localHour = h;
    localMinute = min;
    localSeconds = 0.0f;
    year = y;
    updateLeapYear();
    localDay = std::clamp(d, 1, monthLength(m));

    DateTime local{localYear, localMonth, localDay, localHour, localMinute, localSeconds};
    DateTime universal{year, month, day, hour, minute, seconds};
    shiftDateTime(*this, local, universal, -timeZone);
    if (year != localYear) updateLeapYear();
}

void gameCalendar::advance(float step) {
    if (step > 0.0f) {
        float t = seconds + step;
        if (t >= 10000.0f) {
            // Such a step, and the seconds already counted, are dropped.
            seconds = 0.0f;
        } else {
            float rem = std::fmod(t, 60.0f);
            seconds = rem;
            minute += std::int32_t((t - rem) / 60.0f);
            if (minute >= 60) {
                hour += minute / 60;
                minute %= 60;
            }
            if (hour >= 24) {
                day += hour / 24;
                hour %= 24;
            }
            while (day > monthLength(month)) {
                day -= monthLength(month);
                if (++month > 12) {
                    month = 1;
                    ++year;
                    updateLeapYear();
                }
            }
        }
    } else if (step < 0.0f && std::isfinite(step)) {
        // Whole minutes, hours and days are carried by division: a float loop of one minute
        // at a time stops making progress once the step outgrows the float's precision.
        double s = double(seconds) + double(std::max(step, -kLargestBackStep));
        if (s < 0.0) {
            double wholeMinutes = std::floor(s / 60.0);
            s -= wholeMinutes * 60.0;
            // A remainder a hair below 60 rounds to 60 as a float: that is the next minute's 0.
            if (float(s) >= 60.0f) {
                s = 0.0;
                wholeMinutes += 1.0;
            }
            minute += std::int32_t(wholeMinutes);
        }
        seconds = float(s);
        if (minute < 0) {
            std::int32_t q = floorDiv(minute, 60);
            minute -= q * 60;
            hour += q;
        }
        if (hour < 0) {
            std::int32_t q = floorDiv(hour, 24);
            hour -= q * 24;
            day += q;
        }
        while (day < 1) {
            if (--month < 1) {
                month = 12;
                --year;
                updateLeapYear();
            }
            day += monthLength(month);
        }
    }
    DateTime universal{year, month, day, hour, minute, seconds};
    DateTime local{localYear, localMonth, localDay, localHour, localMinute, localSeconds};
    shiftDateTime(*this, universal, local, timeZone);
}
