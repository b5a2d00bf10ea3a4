// The date and time of a moment, as "03.01.2005, 09:05:07Uhr".
#pragma once

#include "base/calendar.h"
#include "base/text.h"

using TimestampText = TextOf<23>;

// The time is rounded to the nearest second; the last half second before
// midnight rounds to 00:00:00 of the next day.
TimestampText formatTimestamp(CalendarDate date, const TimeOfDay& time);
