// The per-disk register of errors.
#pragma once

#include <cstdint>

struct Program;

// The slot that error number n (counted from 0) goes to.
constexpr int16_t errorSlot(int32_t n) {
    return static_cast<int16_t>(n < 10 ? n : 5 + n % 5);
}

// Counts an error at `sweep.position` for `sweep.currentDisk` and rewrites
// the disk's error line; leaves the cursor after it in colour 12 on 0.
void recordDiskError(Program& program);
