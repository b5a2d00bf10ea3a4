#include "engine/disk_sweep.h"

#include "bios/block_transfer.h"
#include "disks/error_register.h"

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
      runner_(runnerOf(tools)),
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
    if (next_.blockIndex > 0 && !handOver(run)) {
        stop();
        return false;
    }
    moveStretch();
    // The run before this one is done by the next hand-over.
    finishRuns(static_cast<int16_t>(runner_.maxInFlight() - 1));
    if (next_.blockIndex < blockCount_) {
        return true;
    }
    finishSweep();
    stopsRun_ = !handOver(run);
    return false;
}

bool DiskSweep::handOver(const ByteProgress& run) {
    const double bytesDone =
        run.bytesBase + static_cast<double>(next_.position * disk_.bytesPerSector);
    return handOverGoesOn(tools_, {next_.position, disk_.sectorCount, bytesDone, run.totalBytes,
                                   complete_, disk_.driveNumber});
}

int16_t DiskSweep::stretchBlocks(const Cursor& at) const {
    const int64_t end = at.blockIndex < firstHandOverBlock ? firstHandOverBlock
                                                           : at.blockIndex + blocksBetweenHandOvers;
    return static_cast<int16_t>((end < blockCount_ ? end : blockCount_) - at.blockIndex);
}

void DiskSweep::advance(Cursor& cursor, int16_t blocks) const {
    cursor.blockIndex += blocks;
    cursor.position += int64_t{blocks} * blockSectors_;
    cursor.seqIndex = static_cast<int16_t>((cursor.seqIndex + blocks) % pass_.seqLength);
}

// Hands the runner `blocks` whole blocks as a run, or moves them now one
// by one where it does not take them.
void DiskSweep::moveBlocks(int16_t blocks) {
    const Cursor at = next_;
    advance(next_, blocks);
    if (blocks > 1 && runner_.start(layOut(at, blocks, blockSectors_))) {
        ++inFlight_;
        return;
    }
    // Whatever the runs before it find is shown first, as in the block loop.
    finishRuns(0);
    // Laid out again, since finishing lays out what it finishes.
    tools_.blocks.move(layOut(at, blocks, blockSectors_));
    finished_ = next_;
}

// Each block with the buffer the block loop takes for it: a write writes it
// from there, a read compares it with it.
const BlockRun& DiskSweep::layOut(const Cursor& at, int16_t blocks, int16_t sectors) {
    BlockRun& run = tools_.blockRun;
    run.direction = directionOf(operation_.kind);
    run.driveNumber = static_cast<uint8_t>(disk_.driveNumber);
    run.firstSector = at.position;
    run.blockSectors = static_cast<uint16_t>(sectors);
    run.blockCount = blocks;
    int16_t seqIndex = at.seqIndex;
    for (int16_t i = 0; i < blocks; ++i) {
        run.blockBuffers[i] = tools_.bank.buffers[pass_.blockSequence[seqIndex]];
        seqIndex = static_cast<int16_t>((seqIndex + 1) % pass_.seqLength);
    }
    return run;
}

void DiskSweep::finishRuns(int16_t kept) {
    while (inFlight_ > kept) {
        const RunResult result = runner_.finish(static_cast<uint8_t>(disk_.driveNumber));
        const Cursor at = finished_;
        const int16_t blocks = stretchBlocks(at);
        advance(finished_, blocks);
        --inFlight_;
        // A run that moved whole has nothing to tell.
        if (!result.moved || !result.differing.empty()) {
            tools_.blocks.account(layOut(at, blocks, blockSectors_), result);
        }
    }
}

void DiskSweep::finishSweep() {
    finishRuns(0);
    const auto tailSectors = static_cast<int16_t>(disk_.sectorCount % blockSectors_);
    if (tailSectors > 0) {
        tools_.blocks.move(layOut(next_, 1, tailSectors));
    }
    next_.position = disk_.sectorCount;
    if (operation_.kind == SweepKind::write) {
        flushWrites(tailSectors > 0 ? tailSectors : blockSectors_);
    }
    complete_ = true;
    ended_ = true;
}

void DiskSweep::stop() {
    finishRuns(0);
    moveBlocks(1);
    if (operation_.kind == SweepKind::write) {
        flushWrites(blockSectors_);
    }
    stopsRun_ = true;
    ended_ = true;
}

// A failure to put the writes on stable storage is one more error of the
// disk, at the sweep's last block, the `lastSectors` before its position
// (at sector 0 on a disk without sectors).
void DiskSweep::flushWrites(int16_t lastSectors) {
    const int64_t lastBlock = next_.position - (next_.position > 0 ? lastSectors : 0);
    const BiosStatus status = flushDisk(tools_.disks, disk_);
    if (status.failed) {
        recordDiskError(disk_, lastBlock);
        tools_.runOperator.showTransferError(d_, disk_.errorCount, lastBlock, status.ax);
    }
}
