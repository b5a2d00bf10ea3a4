// Moving blocks one at a time: the one way a sweep's blocks go where no run
// of the machine moves them, and the runner of a machine without one.
#pragma once

#include <cstdint>

#include "bios/block_transfer.h"
#include "disks/disk_table.h"
#include "engine/pattern_bank.h"
#include "engine/run_operator.h"
#include "platform/block_runner.h"
#include "platform/machine.h"

// Each block goes through transferBlock (moveBlock), a read is then
// compared with its buffer; every failure and every difference is counted
// in the disk's error register and shown as it is found, in block order.
//
// As a runner, for a machine that moves no runs of its own, it does the
// work as a run starts, so a sweep meets one runner on every machine: what
// it tells and when stays that of the block loop.
class BlockByBlock final : public BlockRunner {
  public:
    // Over the disks of `table`, which the runs name by drive; each outlives
    // this object.
    BlockByBlock(Machine& machine, RunOperator& runOperator, const PatternBank& bank,
                 DiskTable& table)
        : machine_(machine), runOperator_(runOperator), bank_(bank), table_(table) {}

    int16_t maxInFlight() override { return 1; }
    // Moves the run now (move); taken.
    bool start(const BlockRun& run) override;
    // Moved, and nothing differs: everything was told as the run started.
    RunResult finish(uint8_t driveNumber) override;
    // The drive of the run started and not finished, or 0.
    uint8_t await() override { return started_; }

    // Moves the run's blocks one at a time, now. A read block is read into
    // the bank's read-back buffer and compared with the run's buffer.
    // REQUIRES (also of account): the run's drive is one of the table's.
    void move(const BlockRun& run);
    // What became of a run the machine's runner finished: one that did not
    // move goes block by block (move); of one that moved, each block read
    // back different is an error.
    void account(const BlockRun& run, const RunResult& result);
    // Moves one block of `disk`, disk d of the table. A failed transfer is
    // counted in the disk's error register at the block's first sector,
    // shown with its code, and followed by a reset of the disk; a failed
    // write then writes the block's sectors one at a time. True when the
    // block moved whole.
    bool moveBlock(DiskRecord& disk, int16_t d, const BlockRequest& block);

  private:
    // Of a run that moved, `result`; of one to move now, null.
    void tell(const BlockRun& run, const RunResult* result);

    Machine& machine_;
    RunOperator& runOperator_;
    const PatternBank& bank_;
    DiskTable& table_;
    uint8_t started_ = 0;
};
