// Moving one block between a buffer in conventional memory and a disk, and
// resetting a disk. Neither shows anything: the caller looks at the status.
#pragma once

#include <cstdint>

#include "disks/disk_table.h"
#include "platform/far_address.h"
#include "platform/platform.h"

// AX of the extended read and write; AL 0: a write without verification.
inline constexpr uint16_t readFunction = makeWord(disk_function::extendedRead, 0);
inline constexpr uint16_t writeFunction = makeWord(disk_function::extendedWrite, 0);

// The outcome of one BIOS disk call: carry set after the call means failed,
// and `ax` is the whole output AX the operator is shown.
struct BiosStatus {
    bool failed = false;
    uint16_t ax = 0;
};

// One block: `count` sectors of the disk from sector `firstSector` on,
// to or from `buffer`.
struct BlockRequest {
    uint16_t function = readFunction;  // readFunction or writeFunction
    int64_t firstSector = 0;
    int16_t count = 0;
    FarAddress buffer;
};

// Transfers the block by the extended functions 42h/43h when the disk uses
// them, building the Disk Address Packet at `packet`, or else by the
// cylinder/head/sector functions 02h/03h.
// REQUIRES: 1 <= count <= 255 and the block lies on the disk.
BiosStatus transferBlock(Platform& platform, const DiskRecord& disk, FarAddress packet,
                         const BlockRequest& block);

// Function 00h for the disk's drive.
BiosStatus resetDisk(Platform& platform, const DiskRecord& disk);
