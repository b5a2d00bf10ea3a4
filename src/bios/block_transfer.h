// Moving one block between a pattern buffer and a disk, and disk resets.
#pragma once

#include <cstdint>

struct Program;

// Transfers the block of the TransferRequest at the sweep's `position` on
// `currentDisk`; on a BIOS failure records the error, shows the code and
// resets the disk. Sets `transferOk`.
void transferBlock(Program& program);

// Resets disk d; a failed reset is shown on the disk's message row.
void resetDisk(Program& program, int16_t d);
