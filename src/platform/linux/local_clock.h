// The machine's clock as the PC's clock and calendar give it: local time.
#pragma once

#include <ctime>

#include "base/calendar.h"

// The local time of day of `when`, with hundredths of a second.
TimeOfDay timeOfDayAt(const timespec& when);
// The local calendar date of `when`.
CalendarDate dateAt(const timespec& when);

// The same for the present moment.
TimeOfDay localTimeOfDay();
CalendarDate localDate();

// Seconds since midnight of a clock that started at the local time `start`
// and has run `elapsedSeconds` since, in steps of 1/100 s, wrapping at
// midnight.
float runClockSeconds(const TimeOfDay& start, double elapsedSeconds);

// The clock that times a run: the local time of day when it was made, moved
// on by the monotonic clock, so that a step of the local time (daylight
// saving, a correction of the system clock) never moves it.
class RunClock {
  public:
    RunClock();
    float secondsSinceMidnight() const;

  private:
    TimeOfDay start_;
    timespec startMonotonic_{};
};
