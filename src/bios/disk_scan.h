// Disk discovery and identification at start-up.
#pragma once

#include "base/text.h"
#include "disks/disk_table.h"
#include "platform/disk_control.h"
#include "platform/far_address.h"
#include "platform/machine.h"

// Buffers in conventional memory for the answers of functions 48h and 25h.
struct ScanBuffers {
    FarAddress driveParameters;  // driveParameterBytes
    FarAddress identifyData;     // identifyBytes
};

// Probes drive numbers 80h upwards through the BIOS call until maxDisks are
// listed and fills the table with what each disk reports, the sectors it
// hides and those the BIOS does not reach included (as `disks` tells). It
// keeps facts, such as the extensions' version or the AX of a failed
// identify; the disk list and the report make their texts. Shows nothing.
void scanDisks(Machine& machine, DiskControl& disks, const ScanBuffers& buffers, DiskTable& table);

// Swaps each pair of bytes of an ATA identify string; an odd last byte is
// dropped, nothing is trimmed.
Text decodeAtaString(const Text& raw);
