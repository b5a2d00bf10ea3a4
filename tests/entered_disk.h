// A disk record as the scan would enter it, for tests that leave the scan out.
#pragma once

#include <cstdint>

#include "disks/disk_table.h"

// Enters disk d of `table` with 512-byte sectors; the geometry is -1 as
// after a failed function 08h unless given.
inline DiskRecord& enterDisk(DiskTable& table, int16_t d, uint16_t drive, bool usesLba,
                             int64_t sectors, int16_t sectorsPerTrack = -1, int16_t heads = -1) {
    DiskRecord& disk = table.records[d];
    disk.driveNumber = drive;
    disk.usesLba = usesLba;
    disk.sectorCount = sectors;
    disk.bytesPerSector = 512;
    disk.sectorsPerTrack = sectorsPerTrack;
    disk.heads = heads;
    if (table.diskCount <= d) {
        table.diskCount = static_cast<int16_t>(d + 1);
    }
    return disk;
}
