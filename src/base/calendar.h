// Dates and times of day as the PC clock gives them, and the calendar rule
// that moves a date on by one day.
#pragma once

#include <cstdint>

// Time of day, local time, 24-hour clock.
struct TimeOfDay {
    int16_t hours = 0;
    int16_t minutes = 0;
    int16_t seconds = 0;
    int16_t hundredths = 0;
};

// Calendar date, local time.
struct CalendarDate {
    int16_t day = 1;
    int16_t month = 1;
    int16_t year = 2000;
};

// Gregorian leap years.
constexpr bool isLeapYear(int16_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// REQUIRES: 1 <= month <= 12.
constexpr int16_t daysInMonth(int16_t month, int16_t year) {
    constexpr int16_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// The day after `date`, across month and year ends.
constexpr void advanceOneDay(CalendarDate& date) {
    if (++date.day > daysInMonth(date.month, date.year)) {
        date.day = 1;
        if (++date.month > 12) {
            date.month = 1;
            ++date.year;
        }
    }
}
