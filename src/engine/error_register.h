// The per-disk register of errors.
#pragma once

#include <cstdint>

struct Program;

// The slot that error number n (counted from 0) goes to.
constexpr int16_t errorSlot(int32_t n) {
    return static_cast<int16_t>(n < 10 ? n : 5 + n % 5);
}

// The row of disk d's error and reset messages, below its two list rows.
int16_t errorRow(int16_t d);

// Counts an error at `sweep.position` for `sweep.currentDisk` and rewrites
// the disk's error line; leaves the cursor after it in colour 12 on 0.
void recordDiskError(Program& program);
