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

void DiskSweep::begin() {
    tools_.runOperator.showOperation(operation_);
}

bool DiskSweep::step(const ByteProgress& run) {
    if (ended_) {
        return false;
    }
    if (blockIndex_ > 0) {
        const double bytesDone =
            run.bytesBase + static_cast<double>(position_ * disk_.bytesPerSector);
        if (!handOver({position_, disk_.sectorCount, bytesDone, run.totalBytes})) {
            // After a stop only the block that was due is still moved.
            moveBlocks(1);
            if (operation_.kind == SweepKind::write) {
                flushWrites();
            }
            stopsRun_ = true;
            ended_ = true;
            return false;
        }
    }
    moveBlocks(static_cast<int16_t>(stretchEnd() - blockIndex_));
    if (blockIndex_ < blockCount_) {
        return true;
    }
    finish(run);
    return false;
}

bool DiskSweep::handOver(const HandOver& progress) {
    const bool goOn = tools_.runOperator.handOver(progress);
    return goOn && !tools_.machine.stopRequested();
}

int64_t DiskSweep::stretchEnd() const {
    const int64_t end = blockIndex_ < firstHandOverBlock ? firstHandOverBlock
                                                         : blockIndex_ + blocksBetweenHandOvers;
    return end < blockCount_ ? end : blockCount_;
}

void DiskSweep::moveBlocks(int16_t blocks) {
    const RunResult run = blocks > 1 ? moveRun(blocks) : RunResult{};
    for (int16_t k = 0; k < blocks; ++k) {
        if (!run.moved) {
            moveAlone(position_, blockSectors_, pass_.blockSequence[seqIndex_]);
        } else if (run.differing.has(k)) {
            reportMismatch(position_);
        }
        seqIndex_ = static_cast<int16_t>((seqIndex_ + 1) % pass_.seqLength);
        lastBlock_ = position_;
        position_ += blockSectors_;
        ++blockIndex_;
    }
}

// Hands the machine the next `blocks` whole blocks at once, each with the
// buffer the block loop takes for it: a write writes it from there, a read
// compares it with it.
RunResult DiskSweep::moveRun(int16_t blocks) {
    BlockRun& run = tools_.blockRun;
    run.driveNumber = static_cast<uint8_t>(disk_.driveNumber);
    run.firstSector = position_;
    run.blockSectors = static_cast<uint16_t>(blockSectors_);
    run.blockCount = blocks;
    int16_t seqIndex = seqIndex_;
    for (int16_t i = 0; i < blocks; ++i) {
        run.blockBuffers[i] = tools_.bank.buffers[pass_.blockSequence[seqIndex]];
        seqIndex = static_cast<int16_t>((seqIndex + 1) % pass_.seqLength);
    }
    return transferRun(tools_.machine, directionOf(operation_.kind), run);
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

// The tail block, the flush of a write sweep and the final hand-over.
void DiskSweep::finish(const ByteProgress& run) {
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
    stopsRun_ = !handOver(
        {position_, disk_.sectorCount, run.bytesBase + diskBytes(disk_), run.totalBytes, true});
}
