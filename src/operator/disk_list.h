// The disk list of the start screen: three rows per disk from row 14.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "disks/disk_table.h"

// The two list rows of every disk of the table, each with its selection
// mark. Disks that the BIOS counts as hard disks are white, others grey.
void drawDiskList(Console& console, const DiskTable& table);

// The selection mark of disk d at row 3d+14, column 2.
void drawSelectionMark(Console& console, const DiskTable& table, int16_t d);

// The row of disk d's error and reset messages, below its two list rows.
int16_t errorRow(int16_t d);
