// One sweep of one disk: a write sweep puts the pass's data on every sector,
// a verify sweep reads every sector back and compares it with what the
// write sweep of the same pass wrote.
#pragma once

#include <cstdint>

#include "disks/disk_table.h"
#include "engine/block_by_block.h"
#include "engine/pass_plan.h"
#include "engine/pattern_bank.h"
#include "engine/run_operator.h"
#include "engine/sweep_journal.h"
#include "platform/block_runner.h"
#include "platform/disk_control.h"
#include "platform/machine.h"

// What every sweep of a run works with; each member outlives the sweeps.
struct SweepTools {
    // The BIOS call, far memory and the stop request.
    Machine& machine;
    // The flush, the veto at a disk's first write, its release, and the
    // machine's runner.
    DiskControl& disks;
    RunOperator& runOperator;
    const PatternBank& bank;
    // Where a sweep lays out the blocks it hands the machine at once.
    BlockRun& blockRun;
    // How blocks move one at a time, and the runner where the machine has
    // none of its own.
    BlockByBlock& blocks;
    // Told when each disk's sweep begins and ends; none where no one keeps
    // a journal.
    SweepJournal* journal = nullptr;
};

// The runner of the sweeps' runs: the machine's own, or else BlockByBlock.
inline BlockRunner& runnerOf(const SweepTools& tools) {
    BlockRunner* own = tools.disks.runner();
    return own != nullptr ? *own : tools.blocks;
}

// The bytes of an erase run: those of the whole run, and those of the
// sweeps completed so far. Written and read bytes count alike. Each disk
// of the run is swept `sweepsPerDisk` times.
struct ByteProgress {
    double totalBytes = 0;
    double bytesBase = 0;
    int16_t sweepsPerDisk = 0;
};

// True when the sweeps can erase the disk: a block of blockBytes then holds
// 1 to 255 of its sectors, as the one-byte count of a transfer needs.
bool hasErasableSectorSize(const DiskRecord& disk);

// The sectors of one block of the disk.
// REQUIRES: hasErasableSectorSize(disk).
int16_t blockSectorsOf(const DiskRecord& disk);

// Hand-overs to the operator come before block 2 of a sweep, then before
// every 300th block after it, and at the sweep's end: a sweep moves the
// stretches between them one at a time.
inline constexpr int64_t firstHandOverBlock = 2;
inline constexpr int16_t blocksBetweenHandOvers = 300;
static_assert(blocksBetweenHandOvers <= maxRunBlocks, "a stretch goes to the machine as one run");

// Asks the operator at a hand-over whether the run goes on; it does not
// once the machine was asked to end the program either.
bool handOverGoesOn(const SweepTools& tools, const HandOver& progress);

// A sweep advances one stretch per step, its counters in the object:
//
//   DiskSweep sweep(tools, pass, disk, d, operation);
//   sweep.begin();
//   while (sweep.step(bytes)) {}
//
// A stretch's whole blocks go to the runner as one run; where it does not
// take them, or any of them failed, they go again one by one (BlockByBlock),
// so that every failure is found, counted and shown in its own block. A
// stop at a hand-over takes effect after the block that was due; a write
// sweep ends with a flush, stopped or not.
//
// Where the runner keeps runs apart in time, a stretch's run is started
// right after the hand-over before it, while the run of the stretch before
// may still be in flight; that one is finished next, and its failures are
// found, shown and moved again one by one before the following hand-over.
// So nothing is moved before the hand-over that precedes it, and the
// errors come in the order of the block loop, a hand-over later at most.
class DiskSweep {
  public:
    // Disk d of the table, swept as `operation` says (its kind and drive are
    // the sweep's).
    // REQUIRES: hasErasableSectorSize(disk); `pass` prepared, and unchanged
    // while the sweep lasts.
    DiskSweep(const SweepTools& tools, const PassPlan& pass, DiskRecord& disk, int16_t d,
              const SweepOperation& operation);

    // Shows the operation; the first step follows.
    void begin();

    // One stretch: the hand-over due before it (none before the first),
    // then its blocks. The step that moves the last whole blocks also moves
    // the tail block, flushes a write sweep's writes and makes the final
    // hand-over. `run` is the run's bytes before this sweep. True while the
    // sweep goes on; false once it has ended, complete or stopped.
    bool step(const ByteProgress& run);

    const SweepOperation& operation() const { return operation_; }
    const DiskRecord& disk() const { return disk_; }
    // Every sector was handled, the final hand-over made.
    bool complete() const { return complete_; }
    // The operator confirmed an abort, or the machine was asked to end the
    // program, at one of the sweep's hand-overs.
    bool stopsRun() const { return stopsRun_; }
    // The first sector the sweep has not handed the machine; the disk's
    // sector count once it is complete.
    int64_t position() const { return next_.position; }

    // The parts of a step, for whoever sweeps several disks at once and
    // makes the hand-overs: a hand-over comes before every stretch but the
    // first; once no stretch is left, finishSweep.
    bool stretchLeft() const { return !ended_ && next_.blockIndex < blockCount_; }
    bool handOverFirst() const { return next_.blockIndex > 0; }
    bool ended() const { return ended_; }
    int16_t runsInFlight() const { return inFlight_; }
    // Starts the next stretch's run, or moves the stretch now where the
    // runner does not take the run.
    // REQUIRES: stretchLeft(); runsInFlight() < runnerOf(tools).maxInFlight().
    void moveStretch() { moveBlocks(stretchBlocks(next_)); }
    // Finishes the runs in flight, the oldest first and each with its
    // failures, until `kept` are left.
    void finishRuns(int16_t kept);
    // Finishes every run in flight, then moves the tail block and flushes a
    // write sweep: the sweep is complete. The final hand-over follows.
    void finishSweep();
    // The run stops at a hand-over: every run in flight is finished, the
    // block that was due is still moved, and a write sweep is flushed.
    // REQUIRES: stretchLeft().
    void stop();

  private:
    // A place of the sweep: a block, its first sector, and the place of
    // its buffer in the pass's block sequence.
    struct Cursor {
        int64_t blockIndex;
        int64_t position;
        int16_t seqIndex;
    };

    // The whole blocks of the stretch that begins at `at`.
    int16_t stretchBlocks(const Cursor& at) const;
    void advance(Cursor& cursor, int16_t blocks) const;
    void moveBlocks(int16_t blocks);
    // `blocks` blocks of `sectors` sectors from `at` on, as one run.
    const BlockRun& layOut(const Cursor& at, int16_t blocks, int16_t sectors);
    bool handOver(const ByteProgress& run);
    void flushWrites(int16_t lastSectors);

    SweepTools tools_;
    BlockRunner& runner_;
    const PassPlan& pass_;
    DiskRecord& disk_;
    const int16_t d_;
    const SweepOperation operation_;

    const int16_t blockSectors_;
    const int64_t blockCount_;
    // The first block not handed to the machine.
    Cursor next_{};
    // The first block whose outcome is not known: the runs in flight are
    // the whole stretches from there on up to next_.
    Cursor finished_{};
    int16_t inFlight_ = 0;
    bool complete_ = false;
    bool stopsRun_ = false;
    bool ended_ = false;
};
