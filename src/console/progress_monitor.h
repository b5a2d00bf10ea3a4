// The progress screen of an erase run.
#pragma once

#include <cstdint>

struct Program;

void drawProgressLabels(Program& program);
// Redraws bars, times and speed, then polls the keyboard once; Esc asks
// whether to abort.
void updateProgress(Program& program);
void drawProgressBar(Program& program, int16_t row, double value, double whole);
void drawDuration(Program& program, int16_t row, float seconds);
