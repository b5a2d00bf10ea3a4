// The write and verify sweeps of an erase run.
#pragma once

#include <cstdint>

#include "disks/disk_table.h"
#include "engine/erase_job.h"
#include "engine/sweep_display.h"

// How a sweep or a run ended. After a stop, `operation` is the operation in
// progress and `position` the sector its sweep had reached.
struct SweepOutcome {
    bool aborted = false;
    OperationText operation;
    int64_t position = 0;
};

// True when the sweeps can erase the disk: a block of blockBytes then holds
// 1 to 255 of its sectors, as the one-byte count of a transfer needs.
bool hasErasableSectorSize(const DiskRecord& disk);

// The sectors of one block of the disk.
// REQUIRES: hasErasableSectorSize(disk).
int16_t blockSectorsOf(const DiskRecord& disk);

// The bytes that all sweeps of a run with these settings move over the
// chosen disks: one write sweep per pass and verifyCount verify sweeps per
// verified pass.
double runBytes(const DiskTable& table, const EraseSettings& settings);

// Gives up the machine's claim on every listed disk that is not chosen: the
// run never touches them.
void releaseUnchosenDisks(EraseJob& job);

// Resets every chosen disk once; a failed reset is shown.
void resetChosenDisks(EraseJob& job);

// All passes of the run, 1 to passCount, until the operator confirms an
// abort or the machine is asked to end the program. Expects
// `progress.bytesBase` at 0 and `progress.totalBytes` set.
SweepOutcome runPasses(EraseJob& job);
// One write sweep of disk d with the pass prepared in `job.pass`; it ends
// by putting the disk's writes on stable storage.
SweepOutcome writeSweep(EraseJob& job, int16_t d);
// One verify sweep of disk d, repetition `repetition` of the pass.
SweepOutcome verifySweep(EraseJob& job, int16_t d, int16_t repetition);
