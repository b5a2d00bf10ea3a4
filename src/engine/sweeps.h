// The write and verify sweeps of an erase run.
#pragma once

#include <cstdint>

struct Program;

// All passes of the run, 1 to passCount; returns soon after an abort.
void runPasses(Program& program);
// One write sweep of `sweep.currentDisk`.
void writeSweep(Program& program);
// One verify sweep of `sweep.currentDisk`, repetition `repetition`.
void verifySweep(Program& program, int16_t repetition);
// `currentOperation` on row 3 from column 23, blank-padded to 57 columns.
void showOperation(Program& program);
