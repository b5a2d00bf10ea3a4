// Disk discovery and identification at start-up.
#pragma once

#include <cstdint>

#include "console/text.h"

struct Program;

// Probes drive numbers 80h upwards until four disks are listed, fills the
// disk table and draws two rows per disk from row 14.
void scanDisks(Program& program);

// Swaps each pair of bytes of an ATA identify string; an odd last byte is
// dropped, nothing is trimmed.
Text decodeAtaString(const Text& raw);

// The selection mark of disk d at row 3d+14, column 2.
void drawSelectionMark(Program& program, int16_t d);
