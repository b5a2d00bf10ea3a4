// The per-disk register of errors: how many, and where the first five and
// the last five were.
#pragma once

#include <cstdint>

#include "disks/disk_table.h"

// The slot that error number n (counted from 0) goes to: the first five
// keep theirs, the later ones take turns in the last five. Always one of the
// register's slots.
constexpr int16_t errorSlot(int64_t n) {
    return static_cast<int16_t>(n < 0 ? 0 : (n < errorSlots ? n : errorSlots / 2 + n % 5));
}

// Counts one more error of `disk`, at sector `position`. The count stops at
// its largest value.
void recordDiskError(DiskRecord& disk, int64_t position);
