// The per-disk register of errors: how many, and where the first five and
// the last five were.
#pragma once

#include <cstdint>

#include "disks/disk_table.h"

// The slot that error number n (counted from 0) goes to.
constexpr int16_t errorSlot(int32_t n) {
    return static_cast<int16_t>(n < 10 ? n : 5 + n % 5);
}

// Counts one more error of `disk`, at sector `position`.
void recordDiskError(DiskRecord& disk, int64_t position);
