// The machine's clock as the PC's clock and calendar give it: local time.
#pragma once

#include <ctime>

#include "platform/platform.h"

// The local time of day of `when`, with hundredths of a second.
TimeOfDay timeOfDayAt(const timespec& when);
// The local calendar date of `when`.
CalendarDate dateAt(const timespec& when);

// The same for the present moment.
TimeOfDay localTimeOfDay();
CalendarDate localDate();
