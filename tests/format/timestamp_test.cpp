/*
 * Checks that formatTimestamp turns a date and a time with hundredths into the fixed German text,
 * rounded to the nearest second. A rounded-up second may carry through minutes and hours into the
 * day, month and year.
 */
#include "format/timestamp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TimestampCase {
    int16_t day, month, year;
    int16_t hours, minutes, seconds, hundredths;
    const char* text;
};

// 49 hundredths leave the second alone and 50 raise it. The rows pair month ends with leap years:
// 1900 is divisible by 100 but not by 400, so 28 February is followed by 1 March, while 2000 and
// 2024 have a 29th.
TEST(FormatTimestamp, RoundsToTheNearestSecondCarryingIntoTheDate) {
    const TimestampCase cases[] = {
        {3, 1, 2005, 9, 5, 7, 49, "03.01.2005, 09:05:07Uhr"},
        {3, 1, 2005, 9, 5, 7, 50, "03.01.2005, 09:05:08Uhr"},
        {3, 1, 2005, 9, 5, 59, 50, "03.01.2005, 09:06:00Uhr"},
        {3, 1, 2005, 9, 59, 59, 99, "03.01.2005, 10:00:00Uhr"},
        {31, 12, 2026, 13, 0, 0, 0, "31.12.2026, 13:00:00Uhr"},
        {31, 12, 2026, 23, 59, 59, 49, "31.12.2026, 23:59:59Uhr"},
        // The last half second before midnight belongs to the next day.
        {3, 1, 2005, 23, 59, 59, 50, "04.01.2005, 00:00:00Uhr"},
        {31, 1, 2005, 23, 59, 59, 50, "01.02.2005, 00:00:00Uhr"},
        {28, 2, 2005, 23, 59, 59, 50, "01.03.2005, 00:00:00Uhr"},
        {28, 2, 2024, 23, 59, 59, 50, "29.02.2024, 00:00:00Uhr"},
        {29, 2, 2024, 23, 59, 59, 50, "01.03.2024, 00:00:00Uhr"},
        {28, 2, 1900, 23, 59, 59, 99, "01.03.1900, 00:00:00Uhr"},
        {28, 2, 2000, 23, 59, 59, 99, "29.02.2000, 00:00:00Uhr"},
        {30, 4, 2005, 23, 59, 59, 50, "01.05.2005, 00:00:00Uhr"},
        {31, 12, 2026, 23, 59, 59, 50, "01.01.2027, 00:00:00Uhr"},
    };
    for (const TimestampCase& c : cases) {
        SCOPED_TRACE(c.text);
        const TimestampText text = formatTimestamp({c.day, c.month, c.year},
                                                   {c.hours, c.minutes, c.seconds, c.hundredths});
        EXPECT_EQ(std::string(text.bytes, text.length), c.text);
    }
}

}  // namespace
