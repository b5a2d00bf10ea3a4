/*
 * Builds the date and time text from the platform's clock, rounded to the nearest second. The time
 * becomes one count of seconds since midnight, so that rounding up carries into minutes and hours
 * by itself; only the step into the next day needs the calendar.
 */
#include "console/timestamp.h"

#include "console/number_format.h"
#include "flow/program.h"

namespace {
bool isLeapYear(int16_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int16_t daysInMonth(int16_t month, int16_t year) {
    constexpr int16_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1..12, as it indexes the table directly.
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// A time in the last half second before midnight rounds to 00:00:00 of the
// next day, so the date moves on with it.
void advanceOneDay(CalendarDate& date) {
    // The day is raised before the test, so 31.12.2004 goes through day 32 and month 13 to
    // 01.01.2005.
    if (++date.day > daysInMonth(date.month, date.year)) {
        date.day = 1;
        if (++date.month > 12) {
            date.month = 1;
            ++date.year;
        }
    }
}
}  // namespace

TimestampText formatTimestamp(Program& program) {
    CalendarDate date = program.platform.readDate();
    const TimeOfDay time = program.platform.readTimeOfDay();

    int32_t seconds = (static_cast<int32_t>(time.hours) * 60 + time.minutes) * 60 + time.seconds;
    if (time.hundredths >= 50) {
        ++seconds;
    }
    constexpr int32_t secondsPerDay = 86400;
    if (seconds >= secondsPerDay) {
        seconds -= secondsPerDay;
        advanceOneDay(date);
    }

    Text result;
    result.append(formatDecimalPadded(date.day, 2)).append('.');
    result.append(formatDecimalPadded(date.month, 2)).append('.');
    result.append(formatDecimalPadded(date.year, 4)).append(", ");
    // 09:05:06.50 rounds to 32707 seconds, which splits into 9, 545 % 60 = 5 and 7.
    result.append(formatDecimalPadded(seconds / 3600, 2)).append(':');
    result.append(formatDecimalPadded(seconds / 60 % 60, 2)).append(':');
    result.append(formatDecimalPadded(seconds % 60, 2)).append("Uhr");
    return result;
}
