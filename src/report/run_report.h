// The report of a run, appended to KEHRWERK.LOG on request.
#pragma once

#include "console/console.h"
#include "disks/disk_table.h"
#include "engine/sweeps.h"
#include "format/timestamp.h"

// What the report says about the run besides the disks and settings.
struct RunRecord {
    TimestampText startTimestamp;
    TimestampText endTimestamp;
    SweepOutcome outcome;
};

// Asks on row 8 whether to save the report; on Ja appends it to the report
// file, and after a file error offers to try again.
void offerReport(Console& console, const RunRecord& run, const EraseSettings& settings,
                 const DiskTable& table);
