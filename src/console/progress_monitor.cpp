#include "console/progress_monitor.h"

#include "flow/program.h"

void drawProgressLabels(Program& program) { (void)program; }
void updateProgress(Program& program) { (void)program; }
void drawProgressBar(Program& program, int16_t row, double value, double whole) {
    (void)program, (void)row, (void)value, (void)whole;
}
void drawDuration(Program& program, int16_t row, float seconds) {
    (void)program, (void)row, (void)seconds;
}
