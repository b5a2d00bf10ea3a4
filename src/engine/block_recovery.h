// Moving one block for a sweep, and what follows when the transfer fails.
#pragma once

#include <cstdint>

#include "bios/block_transfer.h"
#include "disks/disk_table.h"
#include "engine/disk_sweep.h"

// Moves one block of `disk`, disk d of the table. A failed transfer is
// counted in the disk's error register at the block's first sector, shown
// with its code, and followed by a reset of the disk; a failed write then
// writes the block's sectors one at a time. True when the block moved whole.
bool moveBlock(const SweepTools& tools, DiskRecord& disk, int16_t d, const BlockRequest& block);
