#include "engine/disk_sweep.h"

#include "bios/block_transfer.h"
#include "disks/error_register.h"
#include "engine/block_recovery.h"

namespace {
inline constexpr int16_t smallestSectorBytes = 65;

TransferDirection directionOf(SweepKind kind) {
    return kind == SweepKind::write ? TransferDirection::write : TransferDirection::read;
}
}  // namespace

bool hasErasableSectorSize(const DiskRecord& disk) {
    return disk.bytesPerSector >= smallestSectorBytes && disk.bytesPerSector <= blockBytes;
}

int16_t blockSectorsOf(const DiskRecord& disk) {
    return static_cast<int16_t>(blockBytes / disk.bytesPerSector);
}

DiskSweep::DiskSweep(const SweepTools& tools, const PassPlan& pass, DiskRecord& disk, int16_t d,
                     const SweepOperation& operation)
    : tools_(tools),
      pass_(pass),
      disk_(disk),
      d_(d),
      operation_(operation),
      blockSectors_(blockSectorsOf(disk)),
      blockCount_(disk.sectorCount / blockSectors_) {}

bool handOverGoesOn(const SweepTools& tools, const HandOver& progress) {
    const bool goOn = tools.runOperator.handOver(progress);
    return goOn && !tools.machine.stopRequested();
}

void DiskSweep::begin() {
    tools_.runOperator.showOperation(operation_);
}

bool DiskSweep::step(const ByteProgress& run) {
    if (ended_) {
        return false;
    }
    if (blockIndex_ > 0 && !handOver(run)) {
        stop();
        return false;
    }
    moveStretch();
    // The run before this one is done by the next hand-over.
    finishRuns(maxRunsInFlight - 1);
    if (blockIndex_ < blockCount_) {
        return true;
    }
    finishSweep();
    stopsRun_ = !handOver(run);
    return false;
}

bool DiskSweep::handOver(const ByteProgress& run) {
    const double bytesDone = run.bytesBase + static_cast<double>(position_ * disk_.bytesPerSector);
    return handOverGoesOn(tools_,
                          {position_, disk_.sectorCount, bytesDone, run.totalBytes, complete_});
}

int64_t DiskSweep::stretchEnd() const {
    const int64_t end = blockIndex_ < firstHandOverBlock ? firstHandOverBlock
                                                         : blockIndex_ + blocksBetweenHandOvers;
    return end < blockCount_ ? end : blockCount_;
}

// Hands the machine `blocks` whole blocks: started as a run where it takes
// that, else moved now, as one run or one by one.
void DiskSweep::moveBlocks(int16_t blocks) {
    const Stretch stretch{position_, seqIndex_, blocks};
    const TransferDirection direction = directionOf(operation_.kind);
    const BlockRun& run = layOut(stretch);
    blockIndex_ += blocks;
    position_ += int64_t{blocks} * blockSectors_;
    seqIndex_ = static_cast<int16_t>((seqIndex_ + blocks) % pass_.seqLength);
    if (blocks > 1 && startRun(tools_.machine, direction, run)) {
        started_[startedCount_++] = stretch;
        return;
    }
    // Whatever the runs before it find is shown first, as in the block loop.
    finishRuns(0);
    account(stretch, blocks > 1 ? transferRun(tools_.machine, direction, run) : RunResult{});
}

// The stretch's whole blocks as one run, each with the buffer the block loop
// takes for it: a write writes it from there, a read compares it with it.
const BlockRun& DiskSweep::layOut(const Stretch& stretch) {
    BlockRun& run = tools_.blockRun;
    run.direction = directionOf(operation_.kind);
    run.driveNumber = static_cast<uint8_t>(disk_.driveNumber);
    run.firstSector = stretch.position;
    run.blockSectors = static_cast<uint16_t>(blockSectors_);
    run.blockCount = stretch.blocks;
    int16_t seqIndex = stretch.seqIndex;
    for (int16_t i = 0; i < stretch.blocks; ++i) {
        run.blockBuffers[i] = tools_.bank.buffers[pass_.blockSequence[seqIndex]];
        seqIndex = static_cast<int16_t>((seqIndex + 1) % pass_.seqLength);
    }
    return run;
}

// What became of a stretch handed the machine: where its run did not move,
// each block goes again by itself; a block read back different is an error.
void DiskSweep::account(const Stretch& stretch, const RunResult& result) {
    int64_t position = stretch.position;
    int16_t seqIndex = stretch.seqIndex;
    for (int16_t k = 0; k < stretch.blocks; ++k) {
        if (!result.moved) {
            moveAlone(position, blockSectors_, pass_.blockSequence[seqIndex]);
        } else if (result.differing.has(k)) {
            reportMismatch(position);
        }
        seqIndex = static_cast<int16_t>((seqIndex + 1) % pass_.seqLength);
        lastBlock_ = position;
        position += blockSectors_;
    }
}

void DiskSweep::finishRuns(int16_t kept) {
    while (startedCount_ > kept) {
        const Stretch oldest = started_[0];
        started_[0] = started_[1];
        --startedCount_;
        account(oldest, finishRun(tools_.machine, disk_));
    }
}

void DiskSweep::finishSweep() {
    finishRuns(0);
    const auto tailSectors = static_cast<int16_t>(disk_.sectorCount % blockSectors_);
    if (tailSectors > 0) {
        moveAlone(position_, tailSectors, pass_.blockSequence[seqIndex_]);
        lastBlock_ = position_;
    }
    if (operation_.kind == SweepKind::write) {
        flushWrites();
    }
    complete_ = true;
    ended_ = true;
    position_ = disk_.sectorCount;
}

void DiskSweep::stop() {
    finishRuns(0);
    moveBlocks(1);
    if (operation_.kind == SweepKind::write) {
        flushWrites();
    }
    stopsRun_ = true;
    ended_ = true;
}

// Moves `count` sectors at `position` by themselves; a read is compared with
// `source`, the buffer the write sweep of this pass took for the same block.
// Failures are counted and shown; the sweep goes on either way.
void DiskSweep::moveAlone(int64_t position, int16_t count, int16_t source) {
    const PatternBank& bank = tools_.bank;
    const bool write = operation_.kind == SweepKind::write;
    const FarAddress buffer = bank.buffers[write ? source : readBackBuffer];
    if (!moveBlock(tools_, disk_, d_, {directionOf(operation_.kind), position, count, buffer}) ||
        write) {
        return;
    }
    const uint16_t bytes = static_cast<uint16_t>(count * disk_.bytesPerSector);
    if (!tools_.machine.equalFar(bank.buffers[readBackBuffer], bank.buffers[source], bytes)) {
        reportMismatch(position);
    }
}

// A block at `position` read back different from what was written.
void DiskSweep::reportMismatch(int64_t position) {
    recordDiskError(disk_, position);
    tools_.runOperator.showVerifyError(d_, disk_.errorCount, position);
}

// A failure to put the writes on stable storage is one more error of the
// disk, at the sweep's last block.
void DiskSweep::flushWrites() {
    const BiosStatus status = flushDisk(tools_.machine, disk_);
    if (status.failed) {
        recordDiskError(disk_, lastBlock_);
        tools_.runOperator.showTransferError(d_, disk_.errorCount, lastBlock_, status.ax);
    }
}
