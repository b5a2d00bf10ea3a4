/*
 * Writes date and time of day as one text, rounded to the nearest second.
 */
#include "format/timestamp.h"

#include "format/number_format.h"

TimestampText formatTimestamp(CalendarDate date, const TimeOfDay& time) {
    int32_t seconds = (static_cast<int32_t>(time.hours) * 60 + time.minutes) * 60 + time.seconds;
    // Rounding can cross midnight: 23:59:59.50 becomes 86400 seconds, shown as 00:00:00 on the
    // following day.
    if (time.hundredths >= 50) {
        ++seconds;
    }
    constexpr int32_t secondsPerDay = 86400;
    if (seconds >= secondsPerDay) {
        seconds -= secondsPerDay;
        advanceOneDay(date);
    }

    // With a four-digit year the parts add up to 10 + 2 + 8 + 3 = 23 characters, the size of
    // TimestampText.
    Text result;
    result.append(formatDecimalPadded(date.day, 2)).append('.');
    result.append(formatDecimalPadded(date.month, 2)).append('.');
    result.append(formatDecimalPadded(date.year, 4)).append(", ");
    result.append(formatDecimalPadded(seconds / 3600, 2)).append(':');
    result.append(formatDecimalPadded(seconds / 60 % 60, 2)).append(':');
    result.append(formatDecimalPadded(seconds % 60, 2)).append("Uhr");
    return result;
}
