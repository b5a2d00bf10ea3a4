// The progress screen of an erase run: two bars, speed, elapsed and
// remaining time, and the abort question.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "engine/run_operator.h"

// The clock of the run as the monitor keeps it. A reading below the one
// before by more than a few hours means the clock passed midnight.
struct MonitorClock {
    float startTime = 0;
    float lastTime = 0;
    float dayOffset = 0;
};

// The run starts now.
void startMonitorClock(Console& console, MonitorClock& clock);

void drawProgressLabels(Console& console);
// Redraws bars, times and speed, then reads the keyboard: an Esc among the
// keys typed so far asks at once whether to abort, the keys before it
// dropped and those after it answering; without one, the oldest key beeps.
// False when the operator confirmed the abort.
bool updateProgress(Console& console, MonitorClock& clock, const HandOver& progress);
void drawProgressBar(Console& console, int16_t row, double value, double whole);

// The seconds the run has taken at the clock reading `now`; a reading that
// passed midnight since the last one counts on into the next day.
float elapsedRunSeconds(MonitorClock& clock, float now);
// `value` of `whole` as the bars show it, "###.## %"; nothing to do counts as
// done.
Text percentText(double value, double whole);
// The speed of `bytes` in `seconds` as the monitor shows it, "#######.### MB/s".
Text speedText(double bytes, float seconds);
void drawDuration(Console& console, int16_t row, float seconds);
