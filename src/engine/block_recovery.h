// Moving one block for a sweep, and what follows when the transfer fails.
#pragma once

#include <cstdint>

#include "bios/block_transfer.h"
#include "engine/erase_job.h"

// Moves one block of disk d for a sweep. A failed transfer is counted in
// the disk's error register at the block's first sector, shown with its
// code, and followed by a reset of the disk; a failed write then writes the
// block's sectors one at a time. True when the block moved whole.
bool moveBlock(EraseJob& job, int16_t d, const BlockRequest& block);
