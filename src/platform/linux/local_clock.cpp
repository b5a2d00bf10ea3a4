#include "platform/linux/local_clock.h"

namespace {
constexpr long nanosecondsPerHundredth = 10000000;
constexpr int tmYearBase = 1900;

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
