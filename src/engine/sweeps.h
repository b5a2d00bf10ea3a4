// The write and verify sweeps of an erase run.
#pragma once

#include <cstdint>

struct DiskRecord;
struct Program;

// True when the sweeps can erase the disk: a block of 16384 bytes then holds
// 1 to 255 of its sectors, as the one-byte count of a transfer needs.
bool hasErasableSectorSize(const DiskRecord& disk);

// All passes of the run, 1 to passCount; returns soon after an abort.
void runPasses(Program& program);
// One write sweep of `sweep.currentDisk`.
void writeSweep(Program& program);
// One verify sweep of `sweep.currentDisk`, repetition `repetition`.
void verifySweep(Program& program, int16_t repetition);
// `currentOperation` on row 3 from column 23, blank-padded to 57 columns.
void showOperation(Program& program);
