/*
 * Turns an instant into the PC's clock and calendar fields in local time, and times a run. The
 * functions for the present moment read CLOCK_REALTIME and pass it to those that take an instant.
 * RunClock reads the local time once, when it is made, and from then on adds only monotonic
 * elapsed time to it.
 */
#include "platform/linux/local_clock.h"

namespace {
constexpr long nanosecondsPerHundredth = 10000000;
constexpr int tmYearBase = 1900;
constexpr int64_t hundredthsPerDay = 24 * 60 * 60 * 100;

std::tm localBreakdown(const timespec& when) {
    std::tm local{};
    const time_t seconds = when.tv_sec;
    localtime_r(&seconds, &local);
    return local;
}

timespec now() {
    timespec when{};
    clock_gettime(CLOCK_REALTIME, &when);
    return when;
}
}  // namespace

TimeOfDay timeOfDayAt(const timespec& when) {
    const std::tm local = localBreakdown(when);
    TimeOfDay time;
    time.hours = static_cast<int16_t>(local.tm_hour);
    time.minutes = static_cast<int16_t>(local.tm_min);
    // A leap second counts as the last second of its minute.
    time.seconds = static_cast<int16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    // Integer division drops the rest: 999999999 ns gives 99, so the field stays within 0 to 99.
    time.hundredths = static_cast<int16_t>(when.tv_nsec / nanosecondsPerHundredth);
    return time;
}

CalendarDate dateAt(const timespec& when) {
    const std::tm local = localBreakdown(when);
    CalendarDate date;
    date.day = static_cast<int16_t>(local.tm_mday);
    date.month = static_cast<int16_t>(local.tm_mon + 1);
    date.year = static_cast<int16_t>(local.tm_year + tmYearBase);
    return date;
}

TimeOfDay localTimeOfDay() {
    return timeOfDayAt(now());
}

CalendarDate localDate() {
    return dateAt(now());
}

// Works in whole hundredths so that the wrap is exact: a start at 23:59:59.50 is 8639950, one
// second more makes 8640050, and the remainder by 8640000 is 50, returned as 0.5.
float runClockSeconds(const TimeOfDay& start, double elapsedSeconds) {
    const int64_t startHundredths =
        ((static_cast<int64_t>(start.hours) * 60 + start.minutes) * 60 + start.seconds) * 100 +
        start.hundredths;
    const auto elapsedHundredths = static_cast<int64_t>(elapsedSeconds * 100.0);
    const int64_t hundredths = (startHundredths + elapsedHundredths) % hundredthsPerDay;
    return static_cast<float>(hundredths) / 100.0f;
}

RunClock::RunClock() : start_(localTimeOfDay()) {
    clock_gettime(CLOCK_MONOTONIC, &startMonotonic_);
}

float RunClock::secondsSinceMidnight() const {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond difference may be negative and the sum still holds: from 5.9 s to 7.1 s it is
    // 2 - 0.8 = 1.2.
    const double elapsed = static_cast<double>(now.tv_sec - startMonotonic_.tv_sec) +
                           static_cast<double>(now.tv_nsec - startMonotonic_.tv_nsec) / 1e9;
    return runClockSeconds(start_, elapsed);
}
