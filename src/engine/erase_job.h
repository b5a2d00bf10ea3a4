// What an erase run works on, handed to every sweep.
#pragma once

#include "disks/disk_table.h"
#include "engine/pass_plan.h"
#include "engine/pattern_bank.h"
#include "engine/sweep_display.h"
#include "platform/platform.h"

// The bytes of the run: of all sweeps so far (`bytesBase`), with the sweep in
// progress (`bytesDone`), and of the whole run (`totalBytes`).
struct ByteProgress {
    double totalBytes = 0;
    double bytesBase = 0;
    double bytesDone = 0;
};

// What one erase run works on. Every member outlives the run.
struct EraseJob {
    Platform& platform;
    const PatternBank& bank;
    PassPlan& pass;
    DiskTable& table;
    const EraseSettings& settings;
    ByteProgress& progress;
    // Where a sweep lays out the blocks it hands the platform at once.
    BlockRun& blockRun;
    SweepDisplay& display;
};
