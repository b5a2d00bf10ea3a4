// Sweeping every chosen disk of a phase at once.
#pragma once

#include "disks/disk_table.h"
#include "engine/pass_plan.h"
#include "engine/run_operator.h"
#include "engine/sweeps.h"

// The phase's disks all at once, a PhaseSweep for runPasses: each disk is
// swept as by itself, its stretches started as runs and its hand-overs
// where they fall, and the phase ends when the last disk's sweep has. A
// disk whose run is done hands over and starts its next one while the others
// move theirs; one whose runs fail moves their blocks one by one, as by
// itself, and holds up the others for no longer than that.
//
// The operation names the disks at work ("auf 3 Disks"), or the drive once
// one is left; it is shown again whenever a disk's sweep ends. A hand-over
// shows the least advanced disk at work (the smallest share of its sectors
// done) and the bytes of every disk. Every disk has begun before the
// phase's first hand-over, even where that is the end of a disk without
// whole blocks. When a hand-over stops the run, every disk at work stops
// after the block that was due on it (the next whole block, or the tail
// where no whole block is left), and the outcome's position is the
// smallest position among them: below it, every disk of the phase was
// handled.
//
// The write phase of pass 1 asks the machine about each disk (joinsPhase)
// as it begins, before any disk is written. A runner that keeps no more
// than one run of a disk in flight, and a phase of one disk, are swept as
// sweepInTurnWithJournal does. The journal of the tools, where there is
// one, learns when each disk's sweep begins (all as the phase begins) and
// when it has ended.
void sweepTogether(const SweepTools& tools, const PassPlan& pass, DiskTable& table,
                   SweepOperation operation, ByteProgress& progress, SweepOutcome& outcome);
