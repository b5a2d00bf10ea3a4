#include "disks/error_register.h"

void recordDiskError(DiskRecord& disk, int64_t position) {
    disk.errorPositions[errorSlot(disk.errorCount)] = position;
    ++disk.errorCount;
}
