// The passes of an erase run: which disk is swept when, and what comes
// before the first sweep.
#pragma once

#include <cstdint>

#include "disks/disk_table.h"
#include "engine/disk_sweep.h"
#include "engine/pass_plan.h"
#include "engine/run_operator.h"
#include "platform/disk_control.h"
#include "platform/machine.h"

// How the passes ended. After a stop, `operation` is the operation in
// progress and `position` the sector its sweep had reached.
struct SweepOutcome {
    bool aborted = false;
    SweepOperation operation;
    int64_t position = 0;
};

// True when the disk takes part in the run's sweeps: chosen, of a sector
// size the sweeps can erase, not vetoed at its first write, and not one
// whose own erase failed (it refuses its data).
bool takesPart(const DiskRecord& disk);

// The bytes that all sweeps of a run with these settings move over the
// disks that take part: one write sweep per pass and verifyCount verify
// sweeps per verified pass.
double runBytes(const DiskTable& table, const EraseSettings& settings);

// Whether the disk is swept in the phase of `operation`: it takes part,
// and, right before its first write (the write sweep of pass 1), the
// machine lets it be erased once more. A disk the machine vetoes then is
// never written: its record keeps why, the machine releases it, and the
// run's total loses the bytes of all its sweeps.
bool joinsPhase(const SweepTools& tools, const SweepOperation& operation, DiskRecord& disk,
                ByteProgress& progress);

// Gives up the machine's claim on every listed disk that is not chosen: the
// run never touches them.
void releaseUnchosenDisks(DiskControl& disks, const DiskTable& table);

// Resets every chosen disk once; a failed reset is shown.
void resetChosenDisks(Machine& machine, RunOperator& runOperator, const DiskTable& table);

// One phase of a pass, its write sweeps or one repetition of its verify
// sweeps, over every chosen disk that can be erased: `operation` is the
// phase's, its drive left to the sweeps. Adds the bytes of every sweep that
// completes to `progress`. Sets `outcome` when a sweep ends; once it says
// aborted, the phase has stopped the run.
using PhaseSweep = void (*)(const SweepTools& tools, const PassPlan& pass, DiskTable& table,
                            SweepOperation operation, ByteProgress& progress,
                            SweepOutcome& outcome);

// The phase's disks one after another, in table order; each disk's first
// write comes after the earlier disks' sweeps of the phase. The journal of
// the tools is not told.
void sweepInTurn(const SweepTools& tools, const PassPlan& pass, DiskTable& table,
                 SweepOperation operation, ByteProgress& progress, SweepOutcome& outcome);
// The same, and the journal of the tools, where there is one, learns when
// each disk's sweep begins and when it has ended.
void sweepInTurnWithJournal(const SweepTools& tools, const PassPlan& pass, DiskTable& table,
                            SweepOperation operation, ByteProgress& progress,
                            SweepOutcome& outcome);

// All passes of the run, 1 to passCount, until the operator confirms an
// abort or the machine is asked to end the program: in each, a write sweep
// of every chosen disk, then, for a verified pass, every verify repetition
// over every chosen disk, each phase swept by `sweepPhase`. Each pass is
// prepared in `pass`. `progress` is the run's bytes, set here: the run's
// total, and the bytes of every sweep that completed.
SweepOutcome runPasses(const SweepTools& tools, PassPlan& pass, DiskTable& table,
                       const EraseSettings& settings, ByteProgress& progress,
                       PhaseSweep sweepPhase = sweepInTurn);
