// The progress screen of an erase run: two bars, speed, elapsed and
// remaining time, and the abort question.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "engine/sweep_display.h"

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
// Redraws bars, times and speed, then polls the keyboard once; Esc asks
// whether to abort. False when the operator confirmed the abort.
bool updateProgress(Console& console, MonitorClock& clock, const HandOver& progress);
void drawProgressBar(Console& console, int16_t row, double value, double whole);
void drawDuration(Console& console, int16_t row, float seconds);
