// Moving blocks between buffers in conventional memory and a disk, putting
// a disk's writes on stable storage, and resetting a disk. None of it shows
// anything: the caller looks at the status.
#pragma once

#include <cstdint>

#include "disks/disk_table.h"
#include "platform/block_run.h"
#include "platform/disk_control.h"
#include "platform/far_address.h"
#include "platform/machine.h"

// The outcome of one BIOS disk call: carry set after the call means failed,
// and `ax` is the whole output AX the operator is shown.
struct BiosStatus {
    bool failed = false;
    uint16_t ax = 0;
};

// One block: `count` sectors of the disk from sector `firstSector` on,
// to or from `buffer`.
struct BlockRequest {
    TransferDirection direction = TransferDirection::read;
    int64_t firstSector = 0;
    int16_t count = 0;
    FarAddress buffer;
};

// Transfers the block by the extended functions 42h/43h when the disk uses
// them, building the Disk Address Packet at `packet`, or else by the
// cylinder/head/sector functions 02h/03h. A write is not verified.
// REQUIRES: 1 <= count <= 255 and the block lies on the disk.
BiosStatus transferBlock(Machine& machine, const DiskRecord& disk, FarAddress packet,
                         const BlockRequest& block);

// Puts every write to the disk so far on stable storage; fails with the AX
// the machine gives.
BiosStatus flushDisk(DiskControl& disks, const DiskRecord& disk);

// Function 00h for the disk's drive.
BiosStatus resetDisk(Machine& machine, const DiskRecord& disk);
