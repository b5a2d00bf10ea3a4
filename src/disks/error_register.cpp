/*
 * Stores an error's position in the slot its number gives, then counts it without overflowing.
 */
#include "disks/error_register.h"

namespace {
constexpr int64_t largestErrorCount = 0x7FFFFFFFFFFFFFFF;
}  // namespace

void recordDiskError(DiskRecord& disk, int64_t position) {
    // The count before the increment is this error's number from 0: the eleventh, number 10, goes
    // to slot 5.
    disk.errorPositions[errorSlot(disk.errorCount)] = position;
    if (disk.errorCount < largestErrorCount) {
        ++disk.errorCount;
    }
}
